#pragma once

// The control's markup-file manager, made with the control window and kept
// across documents: every view the control shows takes it over. It owns the
// markup set the view's markup side stands on and the open file of the
// editable markup, computes the cookie of the shown document that new
// markups carry, records under which names the editable markup was opened,
// and brings the set into line with the markups the kernel document lists.
// It calls the view back for the author, the default font and the owner of
// its message boxes.
//
// The editable markup's file is opened "r+" (or "w+" when a save makes it)
// and kept open while the markup is edited; a save writes the whole file
// anew through it, so a failed save leaves the old bytes. A save under a
// new name writes the file first and binds the markup to it only when the
// write succeeded.

#include <office/office_pages.h>
#include <view/markup_file_manager_base.h>

#include <document_cookie.h>
#include <markup_set.h>

#include <windows.h>

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

struct FssStream;

class CMarkupFileManager : public CMarkupFileManagerBase, private COfficePagesHost
{
public:
    CMarkupFileManager() = default;
    ~CMarkupFileManager() override;
    CMarkupFileManager(const CMarkupFileManager&) = delete;
    CMarkupFileManager& operator=(const CMarkupFileManager&) = delete;

    void SetStorage(int mode, CVuiStorage* storage) override;
    CMarkupSet& GetMarkupSet() override { return m_markupSet; }
    void SetView(CKernView* view) override { m_view = view; }
    CKernView* GetView() const override { return m_view; }
    void SetBackgroundColor(int red, int green, int blue) override;
    void CloseFiles() override;
    bool HasEditableFile() const override { return m_editFile != nullptr || m_editFileIsNew; }

    // ---- Markup files ----

    bool NewMarkup(const std::string& layerName, const std::string& author, std::string& name) override;
    bool OpenMarkup(const std::string& path, bool editable) override;
    void ReloadEditableMarkup() override;
    bool SaveMarkup() override;
    bool SaveMarkupAs(const std::string& path) override;
    bool IsHeldByAnother(const std::string& path) const override;
    bool EditableFileChanged(const std::string& path) const override;
    void SyncMarkupsWithDocument() override;

    void AddMarkupName(const std::string& localName, const std::string& remoteName) override;
    void SetLocalMarkupName(const std::string& name) override;
    bool GetEditableMarkupName(std::string& name) const override;
    void ClearMarkupNames() override;

    bool GetEditableMarkupPath(std::string& name) const override;
    bool GetEditableMarkupInfo(std::string& name, bool& unsaved) const override;
    bool IsMarkupModified() const override { return m_markupSet.IsModified(); }
    // The view has an editable markup attached.
    bool HasEditableMarkup() const;
    // Closes the view's editable markup, asking Yes, No or Cancel; false
    // without a view or when the user cancelled.
    bool CloseEditableMarkup();

    // The cookie new markups of the shown document get: 1 until one was
    // computed for it.
    const CDocumentCookie& GetCookie() const { return m_cookie; }
    // The names the editable markup was opened under.
    const std::vector<std::string>& GetRemoteNames() const { return m_remoteNames; }
    const std::vector<std::string>& GetLocalNames() const { return m_localNames; }

    // ---- Format drivers and office pages ----

    int32_t GetDriverValue() const override { return m_driverValue; }
    void SetDriverValue(int32_t value) override { m_driverValue = value; }
    // One office page to an enhanced metafile for the input-driver host
    // (MarkupFileManager_office.cpp): the office viewer window is started at
    // the first page, counts the pages and appends them to the document.
    int RenderOfficePage(const char* fileName, int pageIndex, void* pageResult) override;
    COfficePages& GetOfficePages() { return m_officePages; }

private:
    // What the office pages ask of the view.
    HWND GetOfficeMessageOwner() const override { return OwnerWindow(); }
    int GetOfficeDocSafeId() const override;
    void SetOfficePageCount(int count) override;

    // Lets go of the editable markup's file: the stream closed, the mark of
    // a new markup cleared.
    void CloseEditFile();
    // The cookie of the document whose main image is the path; 1 when it
    // cannot be read.
    void UpdateCookie(const std::string& mainImage);
    // What reading a file needs of the view.
    std::string Author() const;
    std::string DefaultFontName() const;
    HWND OwnerWindow() const;
    void Warn(const std::string& text, const char* caption) const;
    // Notes what the editable markup's open file is now, under its path.
    void StampEditFile(const std::string& path);

    // What tells one file from another at a name: its device and inode,
    // size and modification time.
    struct CFileStamp
    {
        uint64_t device = 0;
        uint64_t inode = 0;
        int64_t size = 0;
        int64_t modifiedSeconds = 0;
        int64_t modifiedNanoseconds = 0;
        bool operator==(const CFileStamp&) const = default;

        static CFileStamp Of(const struct stat& status)
        {
            return {uint64_t(status.st_dev), uint64_t(status.st_ino), int64_t(status.st_size),
                    int64_t(status.st_mtim.tv_sec), int64_t(status.st_mtim.tv_nsec)};
        }
    };

    CMarkupSet m_markupSet;
    // The open file of the editable markup; a new markup has none yet.
    FssStream* m_editFile = nullptr;
    bool m_editFileIsNew = false;
    // The editable markup's file as it was read or last saved, and its path
    // (empty when there is none).
    CFileStamp m_editStamp;
    std::string m_editStampPath;
    CDocumentCookie m_cookie;
    // The main image the cookie was computed from.
    std::string m_cookieDocument;
    CKernView* m_view = nullptr;
    std::vector<std::string> m_remoteNames;
    std::vector<std::string> m_localNames;
    int32_t m_driverValue = 0;
    // Goes first, with its window and the count that reports to the view.
    COfficePages m_officePages{*this};
};
