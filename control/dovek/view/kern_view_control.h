#pragma once

// The control that owns a viewer window, as the window sees it. The control
// object implements it; the window calls back through it to select tools,
// fetch files beside the document, raise the control's events, rebuild or
// remove the tool bars and read the control's settings.

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

class CKernViewDialogs;
class CMarkupFileManagerBase;

class CKernViewControl
{
public:
    virtual ~CKernViewControl() = default;

    // The control's own window (not the view's).
    virtual HWND GetControlWindow() const = 0;

    // The properties the view reads.
    virtual bool GetToolbarEnabled() = 0;
    virtual bool GetScrollbarsEnabled() = 0;
    virtual bool GetHybridLoadEnabled() = 0;
    // The extension of the last name put into FileName, without its dot.
    virtual std::string GetFileExtension() const = 0;
    // Empties the local file name and the FileName string: the document
    // cannot be shown.
    virtual void ClearFileNames() = 0;
    // The document the control names cannot be shown (the kernel or its
    // driver refused it at attach or render); the text says why. Called once
    // per document, before its names are emptied.
    virtual void ReportUndrawnDocument(const std::string&) {}
    // Set once the control has begun to go away.
    virtual bool IsDestroying() const = 0;
    // The container's ambient font name in the system code page; false when
    // the container supplies none.
    virtual bool GetAmbientFontName(std::string& name) = 0;
    // The control's custom popup-menu item of that id exists.
    virtual bool HasCustomMenuItem(int command) const = 0;
    // The custom items of the view's pop-up menu, by ascending id, their
    // texts in the system code page.
    virtual std::vector<std::pair<int, std::string>> GetCustomMenuTexts() const { return {}; }

    // The control's markup-file manager, kept across documents; none before
    // the control's window exists.
    virtual CMarkupFileManagerBase* GetMarkupFileManager() = 0;
    // The dialogs the view runs; none: the commands that need them do
    // nothing.
    virtual CKernViewDialogs* GetViewDialogs() = 0;

    // Selects the view's mouse tool for the command (0: the default zoom
    // window) and sets the tool bars' buttons to match.
    virtual HRESULT SelectTool(int command) = 0;
    // Fetches a file through the URL cache: mode 0 the name as given, mode 1
    // relative to the document. The 260-byte buffer receives the local path
    // on S_OK.
    virtual HRESULT DownloadFile(char* name, int mode) = 0;

    // Tool bars. The button calls do nothing without the top tool bar.
    virtual bool HasToolBar() const = 0;
    virtual void CreateToolBar() = 0;
    virtual void DestroyToolBar() = 0;
    virtual bool HasMarkupToolBar() const = 0;
    virtual void CreateMarkupToolBar(int unused) = 0;
    virtual void DestroyMarkupToolBar() = 0;
    virtual void EnableToolBarButton(int command, bool enable) = 0;
    // TB_SETSTATE of the top tool bar's button.
    virtual void SetToolBarButtonState(int command, int state) = 0;

    // Events. The Pre events hand the names (system code page) to the
    // container, which may edit them, and answer true when it cancelled.
    virtual void FireRedraw() = 0;
    virtual void FireCustomMenuCommand(int command) = 0;
    virtual void FireKeyPress(int key) = 0;
    virtual bool FirePreNewMarkup(std::string& author, std::string& layer) = 0;
    virtual void FireNewMarkupCreated(const std::string& author, const std::string& layer) = 0;
    virtual bool FirePreOpenMarkup(std::string& fileName, bool& editing) = 0;
    virtual void FireMarkupOpened(const std::string& fileName, bool editing, bool localFile) = 0;
    virtual bool FirePreSaveMarkup(std::string& fileName) = 0;
    virtual void FireMarkupSaved(const std::string& fileName) = 0;
    virtual bool FirePreCloseMarkup(bool changed) = 0;
    virtual void FireMarkupClosed() = 0;
    virtual bool FirePrePrintView(int flags) = 0;
    virtual void FireViewPrinted() = 0;
};
