/*
 * Sets up each viewer test and records what the view asks of its surroundings. KernViewTest owns
 * one EventLog and hands it to the file manager, dialogs and control fakes, which are declared
 * after it so the log is built first. The control points at the manager and dialogs, and OpenView
 * builds the CKernView over the process's kernel and that control. OpenView then points
 * control.view back at the view, so SelectTool can reach it. SetUp and TearDown run in opposite
 * orders and compare the kernel's live handles, which catches handles a test leaves open. Matching
 * and Count read the shared log afterwards.
 */
#pragma once

// A viewer window in a scratch world, headless: the process's kernel binding
// over a scratch cache and registry, a control window to be the view's
// parent, and recording fakes of what later stands around the view (the
// control, its markup-file manager, the dialogs, the input router and the
// mouse handler). The fakes write what is asked of them into one log, so
// that a test can read the order across them.

#include "kern.h"
#include "view/KernView.h"
#include "view/kern_view_control.h"
#include "view/kern_view_dialogs.h"
#include "view/kern_view_input.h"
#include "view/markup_file_manager_base.h"

#include "scratch_directory.h"

#include <kernel_standin.h>
#include <markup_controller.h>
#include <markup_document.h>
#include <markup_page.h>
#include <markup_rectangle.h>
#include <markup_set.h>
#include <standin_process.h>
#include <standin_user.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kernviewtest
{

using EventLog = std::vector<std::string>;

// Forwards storage to the kernel and owns the markup set the view works with. It logs SetStorage,
// SetView and CloseFiles, and keeps the last background colour. Every markup-file operation
// answers false or does nothing.
class CRecordingFileManager : public CMarkupFileManagerBase
{
public:
    explicit CRecordingFileManager(EventLog& log) : m_log(log) {}

    // As the control's manager does: the interface goes to the kernel.
    void SetStorage(int mode, CVuiStorage* storage) override
    {
        // The suffix records whether the view had created its tools at that moment, so a test can
        // check the order of storage against tool creation.
        m_log.push_back("SetStorage " + std::to_string(mode) +
                        (m_view != nullptr && m_view->AreToolsCreated() ? " after tools" : " before tools"));
        vui_setstorage(mode, storage);
    }
    CMarkupSet& GetMarkupSet() override { return m_set; }
    void SetView(CKernView* view) override
    {
        m_log.push_back(view != nullptr ? "SetView" : "SetView none");
        // Not owned. It serves GetView and the tools check in SetStorage.
        m_view = view;
    }
    CKernView* GetView() const override { return m_view; }
    void SetBackgroundColor(int red, int green, int blue) override
    {
        // Keeps the colour as a COLORREF for tests and also sets it on the markup set, which is
        // where the view's background is read from.
        background = RGB(red, green, blue);
        m_set.SetBackgroundColor(CVColor(red, green, blue));
    }
    void CloseFiles() override { m_log.push_back("CloseFiles"); }
    bool HasEditableFile() const override { return editableFile; }
    // The markup files are the control's manager's: these roads do nothing
    // here.
    bool NewMarkup(const std::string&, const std::string&, std::string&) override { return false; }
    bool OpenMarkup(const std::string&, bool) override { return false; }
    void ReloadEditableMarkup() override {}
    bool SaveMarkup() override { return false; }
    bool SaveMarkupAs(const std::string&) override { return false; }
    bool IsHeldByAnother(const std::string&) const override { return false; }
    void SyncMarkupsWithDocument() override {}
    void AddMarkupName(const std::string&, const std::string&) override {}
    void SetLocalMarkupName(const std::string&) override {}
    bool GetEditableMarkupName(std::string&) const override { return false; }
    void ClearMarkupNames() override {}
    bool GetEditableMarkupPath(std::string& name) const override
    {
        // Zeroed, so a name that fills it short stays terminated. When the set has no editable
        // document, false is returned and name is left unchanged.
        char buffer[VUI_PATH_SIZE] = {};
        if (!m_set.GetEditableName(buffer, sizeof buffer, nullptr))
            return false;
        name = buffer;
        return true;
    }
    bool GetEditableMarkupInfo(std::string& name, bool& unsaved) const override
    {
        // unsaved is written even when no editable path exists and the call returns false.
        unsaved = m_set.IsEditableUnsaved();
        return GetEditableMarkupPath(name);
    }
    bool IsMarkupModified() const override { return m_set.IsModified(); }
    int32_t GetDriverValue() const override { return m_driverValue; }
    void SetDriverValue(int32_t value) override { m_driverValue = value; }
    int RenderOfficePage(const char* fileName, int pageIndex, void* pageResult) override
    {
        // Gives 0 when no test supplied a renderer.
        return renderOfficePage ? renderOfficePage(fileName, pageIndex, pageResult) : 0;
    }

    // CLR_INVALID until the first SetBackgroundColor.
    COLORREF background = CLR_INVALID;
    bool editableFile = false;
    // The office pages, when a test gives them.
    std::function<int(const char*, int, void*)> renderOfficePage;

private:
    EventLog& m_log;
    CMarkupSet m_set;
    CKernView* m_view = nullptr;
    int32_t m_driverValue = 0;
};

// Logs each dialog the view opens and answers without showing one. The note dialog's result comes
// from noteResult; the other dialogs answer IDOK.
class CRecordingDialogs : public CKernViewDialogs
{
public:
    struct NoteRun
    {
        CVectorEntity* entity;
        bool isNew;
        bool editable;
        int flags;
        CKernView* view;
    };

    explicit CRecordingDialogs(EventLog& log) : m_log(log) {}

    INT_PTR RunNoteDialog(CVectorEntity& entity, bool isNew, bool editable, int flags, CKernView& view,
                          HWND) override
    {
        // Logs the flags and keeps every argument in notes, in call order. The entity and view are
        // stored as pointers and are only valid while those objects live.
        m_log.push_back("NoteDialog " + std::to_string(flags));
        notes.push_back({&entity, isNew, editable, flags, &view});
        return noteResult;
    }
    INT_PTR RunMarkupPropertiesDialog(CMarkupController& controller, CKernView&, HWND) override
    {
        m_log.push_back("PropertiesDialog");
        // Keeps the controller the view passed, so a test can compare it with the view's own.
        propertiesController = &controller;
        return IDOK;
    }
    INT_PTR RunEditableLayersDialog(CKernView&, HWND) override
    {
        m_log.push_back("EditableLayersDialog");
        return IDOK;
    }

    std::vector<NoteRun> notes;
    INT_PTR noteResult = IDOK;
    CMarkupController* propertiesController = nullptr;

private:
    EventLog& m_log;
};

// Answers the view's questions from public fields that a test sets, and logs every tool bar, event
// and print call in the shared log.
class CRecordingControl : public CKernViewControl
{
public:
    CRecordingControl(EventLog& log, CRecordingFileManager* manager, CRecordingDialogs* dialogs)
        : m_log(log), m_manager(manager), m_dialogs(dialogs)
    {
    }

    HWND GetControlWindow() const override { return window; }
    bool GetToolbarEnabled() override { return toolbarEnabled; }
    bool GetScrollbarsEnabled() override { return true; }
    bool GetHybridLoadEnabled() override { return hybridLoad; }
    std::string GetFileExtension() const override { return extension; }
    void ClearFileNames() override
    {
        m_log.push_back("ClearFileNames");
        fileNamesCleared = true;
    }
    void ReportUndrawnDocument(const std::string& why) override
    {
        m_log.push_back("ReportUndrawn");
        undrawnText = why;
    }
    bool IsDestroying() const override { return destroying; }
    bool GetAmbientFontName(std::string& name) override
    {
        if (!ambientFont)
            return false;
        name = *ambientFont;
        return true;
    }
    bool HasCustomMenuItem(int command) const override { return customItems.count(command) != 0; }
    std::vector<std::pair<int, std::string>> GetCustomMenuTexts() const override
    {
        // The map is ordered by command, so the texts come back in ascending command order.
        return {customTexts.begin(), customTexts.end()};
    }
    CMarkupFileManagerBase* GetMarkupFileManager() override { return m_manager; }
    CKernViewDialogs* GetViewDialogs() override { return m_dialogs; }

    // As the control does: the view selects the tool.
    HRESULT SelectTool(int command) override
    {
        m_log.push_back("SelectTool " + std::to_string(command));
        // Logs first, so a tool request made while no view is attached is still recorded.
        if (view == nullptr)
            return S_FALSE;
        view->SelectTool(command);
        return S_OK;
    }
    HRESULT DownloadFile(char* name, int mode) override
    {
        m_log.push_back("DownloadFile " + std::string(name) + " " + std::to_string(mode));
        // Overwrites the caller's name only on S_OK with a path set, and bounds the write to
        // VUI_PATH_SIZE, so the caller's buffer must be at least that large.
        if (downloadResult == S_OK && !downloadPath.empty())
            std::snprintf(name, VUI_PATH_SIZE, "%s", downloadPath.c_str());
        return downloadResult;
    }
    bool HasToolBar() const override { return hasToolBar; }
    // Creating and destroying flip the flag that HasToolBar reports, so the view sees its own
    // changes.
    void CreateToolBar() override
    {
        m_log.push_back("CreateToolBar");
        hasToolBar = true;
    }
    void DestroyToolBar() override
    {
        m_log.push_back("DestroyToolBar");
        hasToolBar = false;
    }
    bool HasMarkupToolBar() const override { return hasMarkupToolBar; }
    void CreateMarkupToolBar(int) override
    {
        m_log.push_back("CreateMarkupToolBar");
        hasMarkupToolBar = true;
    }
    void DestroyMarkupToolBar() override
    {
        m_log.push_back("DestroyMarkupToolBar");
        hasMarkupToolBar = false;
    }
    void EnableToolBarButton(int command, bool enable) override
    {
        m_log.push_back("EnableButton " + std::to_string(command) + (enable ? " on" : " off"));
    }
    void SetToolBarButtonState(int command, int state) override
    {
        m_log.push_back("ButtonState " + std::to_string(command) + " " + std::to_string(state));
    }
    void FireRedraw() override { m_log.push_back("Redraw"); }
    void FireCustomMenuCommand(int command) override
    {
        m_log.push_back("CustomMenuCommand " + std::to_string(command));
    }
    void FireKeyPress(int key) override { m_log.push_back("KeyPress " + std::to_string(key)); }
    // The markup pre-events return false and the post-events do nothing, without logging.
    bool FirePreNewMarkup(std::string&, std::string&) override { return false; }
    void FireNewMarkupCreated(const std::string&, const std::string&) override {}
    bool FirePreOpenMarkup(std::string&, bool&) override { return false; }
    void FireMarkupOpened(const std::string&, bool, bool) override {}
    bool FirePreSaveMarkup(std::string&) override { return false; }
    void FireMarkupSaved(const std::string&) override {}
    bool FirePreCloseMarkup(bool) override { return false; }
    void FireMarkupClosed() override {}
    // The order is log, then the test's hook, then the answer. A hook can therefore look at the
    // view before the print goes on or stops.
    bool FirePrePrintView(int flags) override
    {
        m_log.push_back("PrePrintView " + std::to_string(flags));
        if (onPrePrintView)
            onPrePrintView(flags);
        return cancelPrint;
    }
    void FireViewPrinted() override
    {
        m_log.push_back("ViewPrinted");
        if (onViewPrinted)
            onViewPrinted();
    }

    HWND window = nullptr;
    std::string undrawnText;
    CKernView* view = nullptr;
    bool toolbarEnabled = false;
    bool hasToolBar = false;
    bool hasMarkupToolBar = false;
    bool hybridLoad = false;
    bool destroying = false;
    bool fileNamesCleared = false;
    std::string extension;
    std::optional<std::string> ambientFont;
    std::set<int> customItems;
    std::map<int, std::string> customTexts;
    HRESULT downloadResult = S_FALSE;
    std::string downloadPath;
    // What the container does in PrePrintView (with the dialog's flags) and
    // ViewPrinted; Cancel as cancelPrint says.
    std::function<void(int)> onPrePrintView;
    std::function<void()> onViewPrinted;
    bool cancelPrint = false;

private:
    EventLog& m_log;
    CRecordingFileManager* m_manager;
    CRecordingDialogs* m_dialogs;
};

// Every handler logs "input <name>" and returns 0, leaving the handled flag as the caller set it.
class CRecordingInput : public CKernViewInput
{
public:
    explicit CRecordingInput(EventLog& log) : m_log(log) {}

    LRESULT OnKeyDown(UINT, WPARAM, LPARAM, BOOL&) override { return Note("KeyDown"); }
    LRESULT OnChar(UINT, WPARAM, LPARAM, BOOL&) override { return Note("Char"); }
    LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, BOOL&) override { return Note("LButtonDown"); }
    LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL&) override { return Note("LButtonUp"); }
    LRESULT OnLButtonDblClk(UINT, WPARAM, LPARAM, BOOL&) override { return Note("LButtonDblClk"); }
    LRESULT OnRButtonDown(UINT, WPARAM, LPARAM, BOOL&) override { return Note("RButtonDown"); }
    LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL&) override { return Note("MouseMove"); }

private:
    LRESULT Note(const char* what)
    {
        m_log.push_back(std::string("input ") + what);
        return 0;
    }
    EventLog& m_log;
};

// Logs when it is cancelled and when it is deleted, under its own name, so a test can see which
// handler the view dropped and in what order.
class CRecordingMouseHandler : public CViewMouseHandler
{
public:
    CRecordingMouseHandler(EventLog& log, std::string name, int cancelResult = 1)
        : m_log(log), m_name(std::move(name)), m_cancelResult(cancelResult)
    {
    }
    ~CRecordingMouseHandler() override { m_log.push_back(m_name + " deleted"); }

    int OnLButtonDown(CKernView&, const CLPoint*, WPARAM) override { return 0; }
    int OnLButtonUp(CKernView&, const CLPoint*, WPARAM) override { return 0; }
    int OnRButtonDown(CKernView&, const CLPoint*, WPARAM) override { return 0; }
    int OnRButtonUp(CKernView&, const CLPoint*, WPARAM) override { return 0; }
    int OnLButtonDblClk(CKernView&, const CLPoint*, WPARAM) override { return 0; }
    int OnKey(CKernView&, int, WPARAM) override { return 0; }
    int OnMouseMove(CKernView&, const CLPoint*, WPARAM) override { return 0; }
    int Cancel(CKernView&) override
    {
        m_log.push_back(m_name + " cancelled");
        return m_cancelResult;
    }
    // Routed through Cancel, so both paths log "cancelled" and return the same result.
    int CancelCommand(CKernView& view) override { return Cancel(view); }
    bool IsBusy() const override { return false; }

private:
    EventLog& m_log;
    std::string m_name;
    int m_cancelResult;
};

// Entries of the log that start with the prefix, in order.
inline std::vector<std::string> Matching(const EventLog& log, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& entry : log)
        if (entry.rfind(prefix, 0) == 0)
            found.push_back(entry);
    return found;
}

// Counts entries equal to the whole string: with "Redraw" logged twice, Count(log, "Redraw") gives
// 2. A prefix alone is not counted.
inline int Count(const EventLog& log, const std::string& entry)
{
    int count = 0;
    for (const std::string& e : log)
        count += e == entry ? 1 : 0;
    return count;
}

class KernViewTest : public ::testing::Test
{
protected:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;

    // The registry root must point into the scratch directory before the user is reset and the
    // kernel is made. Live handles are counted before CreateKern, so TearDown can tell which
    // handles the test left behind.
    void SetUp() override
    {
        m_scratch.emplace("keplan-view");
        m_root = m_scratch->root;
        StandInSetRegistryRoot((m_root / "registry").c_str());
        StandInResetUser();
        m_liveHandles = StandInKernelLiveHandles();
        CreateKern();
        m_parent = CreateWindowExA(0, "STATIC", "control", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight,
                                   nullptr, nullptr, nullptr, nullptr);
        control.window = m_parent;
    }

    void TearDown() override
    {
        // The view goes before its parent window and the kernel, and the handle count is compared
        // only once the kernel is deleted.
        CloseView();
        DestroyWindow(m_parent);
        DeleteKern();
        EXPECT_EQ(StandInKernelLiveHandles(), m_liveHandles) << "kernel handles left";
        StandInResetUser();
        StandInSetRegistryRoot(nullptr);
        m_scratch.reset();
    }

    // A .ktd document written into the scratch directory.
    std::string WriteDocument(const std::string& name, const std::string& text) const
    {
        const std::filesystem::path path = m_root / name;
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before the path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    // The view over the document, its window a client area of the size
    // beside the scroll bars it always shows; 0 when the document was not
    // built (the view is kept for looking at).
    int OpenView(const std::string& path, int width = kWidth, int height = kHeight)
    {
        // A second OpenView destroys the previous view first. control.view is set before
        // OpenDocument, so calls the view makes while opening can reach it.
        CloseView();
        m_view = std::make_unique<CKernView>(GetKern(), &control);
        control.view = m_view.get();
        const int opened = m_view->OpenDocument(path.c_str());
        // Adds the scroll bars' widths, so the client area is width by height. For example, 320
        // plus SM_CXVSCROLL across. The window is created even when opening failed.
        RECT area = {0, 0, width + GetSystemMetrics(SM_CXVSCROLL), height + GetSystemMetrics(SM_CYHSCROLL)};
        m_view->Create(m_parent, area, nullptr, WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL);
        return opened;
    }

    // The view over a .ktd document written into the scratch directory,
    // painted: a failure when the page is not attached.
    void ShowDocument(const std::string& name, const std::string& text, int width = kWidth,
                      int height = kHeight)
    {
        ASSERT_EQ(OpenView(WriteDocument(name, text), width, height), 1);
        Paint();
        ASSERT_TRUE(m_view->IsAttached()) << m_view->GetErrorText();
    }

    // Paints what is invalid, as the message loop does.
    void Paint()
    {
        UpdateWindow(m_view->m_hWnd);
        StandInPumpUntilIdle();
    }

    // Invalidates the whole view and paints it.
    void Repaint()
    {
        InvalidateRect(m_view->m_hWnd, nullptr, FALSE);
        Paint();
    }

    void CloseView()
    {
        if (m_view == nullptr)
            return;
        // The view is destroyed while control.view still points at it; the pointer is cleared
        // afterwards.
        m_view.reset();
        control.view = nullptr;
    }

    COLORREF Pixel(int x, int y) const { return StandInWindowPixel(m_view->m_hWnd, x, y); }

    // An editable markup of one layer in the control's set, attached to the
    // view's controller (which the first paint made), with a rectangle of
    // the colour over the page's unit-square bounds.
    CMarkupDocument* AddMarkupRectangle(const CDRect& bounds, const CVColor& color, bool filled)
    {
        // The first call opens "edit.mrk" with one layer, makes it editable and attaches it to the
        // view's controller. Later calls reuse it and only add a rectangle. This needs a view
        // already painted, because the controller comes from the first paint.
        CMarkupSet& set = manager.GetMarkupSet();
        CMarkupDocument* document = set.Find("edit.mrk");
        if (document == nullptr)
        {
            document = set.Open("edit.mrk", 1, nullptr);
            document->AddLayer("L0", m_view->GetAuthor());
            set.SetEditable("edit.mrk", true);
            EXPECT_TRUE(m_view->GetMarkupController()->AttachDocument("edit.mrk"));
        }
        CVectEntityProp prop;
        // Both stroke and fill take the colour's index in the document's colour table.
        prop.SetColor(document->ColorIndex(color));
        prop.SetFillColor(document->ColorIndex(color));
        prop.SetLineWidth(0.01);
        prop.SetFilled(filled);
        CMarkupPage& page = *document->GetPage(0);
        page.AddEntity(std::make_unique<CMarkupRectangle>(bounds, prop, &page), false, false);
        return document;
    }

    // Optional, so SetUp can make the scratch directory and TearDown can end it explicitly.
    std::optional<CachedScratchDirectory> m_scratch;
    std::filesystem::path m_root;
    int m_liveHandles = 0;
    HWND m_parent = nullptr;
    EventLog log;
    // These fakes keep references to log, and the control keeps pointers to the two fakes above
    // it. This declaration order makes each exist before it is used.
    CRecordingFileManager manager{log};
    CRecordingDialogs dialogs{log};
    CRecordingControl control{log, &manager, &dialogs};
    std::unique_ptr<CKernView> m_view;
};

// A page of vector content: a white sheet with a black frame and a red line.
inline const char* const kVectorPage = "ktd 1\n"
                                       "paper 0 0 4 3\n"
                                       "resolution 100\n"
                                       "page\n"
                                       "image vector\n"
                                       "width 2\n"
                                       "rect 0.5 0.5 3.5 2.5\n"
                                       "colour 255 0 0\n"
                                       "line 0.5 1.5 3.5 1.5\n";

} // namespace kernviewtest
