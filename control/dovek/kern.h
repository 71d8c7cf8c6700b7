#pragma once

// The process's one kernel binding, shared by every control in the process:
// it starts the kernel, keeps its document folder open, registers the
// kernel-wide callback tables, finds crvdrv.ini and knows the live viewer
// windows: a kernel-wide callback serves the view that owns what it names,
// the view whose call into the kernel runs, or else the active view.

#include "draw/rubber_band.h"
#include "vui_kernel.h"

#include <keplanx_ids.h> // CLSID_KeplanX: the ini goes to the kernel only while it is registered
#include <windows.h>
#include <wtypes.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CKernHotspot;
class CVuiDocument;
class CVuiViewport;

// What the kernel binding and the format-driver hosts need of a viewer
// window. The viewer window derives from it; it makes itself the active view
// and joins the live views when made (CKern::SetActiveView, CKern::AddView)
// and tells the binding when it goes (CKern::ViewDestroyed).
class CKernViewBase
{
public:
    virtual ~CKernViewBase() = default;

    // The kernel's safe identifier of the shown document; -1 none.
    virtual int GetDocSafeId() const = 0;
    // The control's markup-file manager, and the value a driver keeps in it.
    virtual bool HasMarkupFileManager() const = 0;
    virtual int32_t GetDriverValue() const = 0;
    virtual void SetDriverValue(int32_t value) = 0;
    // One office page through the markup-file manager: 1 or 0. The result
    // record's first 260 bytes receive the path of the page's metafile.
    virtual int RenderOfficePage(const char* fileName, int pageIndex, void* pageResult) = 0;
    // Set while the shown document's pages come from the office viewer.
    virtual int32_t GetOfficeDocument() const = 0;
    virtual void SetOfficeDocument(int32_t flag) = 0;

    // What the drawing hooks need of the view.
    // The window, and the viewport the view's tables are registered with
    // (none before the document is attached).
    virtual HWND GetViewWindow() const = 0;
    virtual CVuiViewport* GetViewport() const = 0;
    // Set while the kernel draws (the begin- and end-draw hooks).
    virtual void SetDrawBusy(int busy) = 0;
    // The view uses the overlay image of the identifier (counted once).
    virtual void RegisterOverlayImage(int id) = 0;
    // Appends a hot spot the kernel drew to the view's list; false for none.
    virtual bool AddHotspot(std::unique_ptr<CKernHotspot> hotspot) = 0;
    // Fetches a file relative to the document's location; the buffer
    // (VUI_PATH_SIZE bytes) then holds the local copy's path. True when
    // fetched.
    virtual bool FetchRelativeFile(char* fileName) = 0;
    // Attaches the page (counted from 1); what a page link leads to.
    virtual int AttachPage(int page) = 0;
};

// The storage interface the kernel hands raster output to while it is in
// storage mode. It holds nothing itself: every call goes to the overlay
// image that has the identifier, in the process's overlay-image registry.
class CKernStorage : public CVuiStorage
{
public:
    int AddImage(const char* fileName, int deleteFlag) override;
    int AddScanline(int id, const uint8_t* data, int length) override;
    void* SetPalette(int id, const void* entries, int count) override;
    int SetRasterSize(int id, int pixelsPerScanline, int scanlineCount) override;
};

// Fills the kernel's display table (VUI_DISPLAY_SLOTS rubber-band hooks),
// which comes to it cleared.
using DisplayTableFill = void (*)(VuiDrawHook* table);

class CKern
{
public:
    // Starts the kernel and its folder and registers the tables; a step that
    // fails leaves the rest undone, without a report. The display table is
    // the rubber band's unless fillDisplay fills it (null: empty).
    explicit CKern(DisplayTableFill fillDisplay = &FillDisplayTable);
    // Cleans the cache, closes the folder, ends the kernel and frees every
    // overlay image.
    virtual ~CKern();
    CKern(const CKern&) = delete;
    CKern& operator=(const CKern&) = delete;

    // crvdrv.ini on the search path, else beside the host program (whether
    // or not it is there). Always 1.
    static int GetIniPath(std::string& path);

    // Whether the cache folder the kernel keeps the documents it opens in
    // can be had (made, or the user's own as it stands): without one, no
    // document opens.
    static bool CacheFolderUsable();

    // 1 when the kernel made the folder and it is now open.
    int CreateFolder(const char* path);
    // Opens the folder when none is open; whether one is open.
    bool OpenFolder();
    void CloseFolder(int flags);

    CVuiKernel* GetKernel() const { return m_kernel.get(); }
    CVuiFolder* GetFolder() const { return m_folder.get(); }
    const std::string& GetFolderPath() const { return m_folderPath; }
    CKernStorage* GetStorage() { return &m_storage; }

    CKernViewBase* GetActiveView() const { return m_activeView; }
    void SetActiveView(CKernViewBase* view) { m_activeView = view; }
    // A view going away clears the active view when it is that view, and
    // leaves the live views.
    void ViewDestroyed(const CKernViewBase* view);

    // Every live view, in order of making: a callback that names a kernel
    // document, viewport or window serves the view that owns it, not merely
    // the one made last. Views join when made and leave when destroyed.
    void AddView(CKernViewBase* view);
    const std::vector<CKernViewBase*>& GetViews() const { return m_views; }
    // The document record a format driver is handed for the view: one per
    // view, kept while the view lives (it holds a kernel handle only while
    // the driver's interface call runs), so that the driver's later calls
    // name the view by the record's address alone.
    CVuiDocument* DriverDocument(const CKernViewBase* view);
    // The view whose driver document the pointer is; the active view for
    // any other pointer, null included. The pointer comes from a driver and
    // is compared as an address only, never read.
    CKernViewBase* ViewOfDriverDocument(const void* document) const;
    // The view whose call into the kernel runs (building or attaching a
    // document, changing its page): what the kernel asks meanwhile without
    // naming a viewport (the fetch of a companion file, a driver's
    // interface) is that view's. Gives the one it replaces, to be
    // set back after the call.
    CKernViewBase* SetCallingView(CKernViewBase* view);
    CKernViewBase* GetCallingView() const { return m_callingView; }
    // What a callback naming no view serves: the calling view, else the
    // active view.
    CKernViewBase* GetServedView() const { return m_callingView != nullptr ? m_callingView : m_activeView; }

    // Ends the set-up that waits on the control's class being registered
    // (the input drivers), when the library was loaded before its
    // registration and kept: as a load after the registration would.
    void StartDrivers();

private:
    void Start(DisplayTableFill fillDisplay);

    std::unique_ptr<CVuiKernel> m_kernel;
    std::unique_ptr<CVuiFolder> m_folder;
    std::string m_folderPath;
    CKernViewBase* m_activeView = nullptr;
    std::vector<CKernViewBase*> m_views;
    std::vector<std::pair<const CKernViewBase*, CVuiDocumentPtr>> m_driverDocuments;
    CKernViewBase* m_callingView = nullptr;
    CKernStorage m_storage;
    bool m_driversPending = false; // the set-up waits on the registration
};

// Marks the view as the one calling the kernel while the scope lasts (see
// CKern::SetCallingView); a binding of none marks nothing.
class CKernCallScope
{
public:
    CKernCallScope(CKern* kern, CKernViewBase* view)
        : m_kern(kern), m_outer(kern != nullptr ? kern->SetCallingView(view) : nullptr)
    {
    }
    ~CKernCallScope()
    {
        if (m_kern != nullptr)
            m_kern->SetCallingView(m_outer);
    }
    CKernCallScope(const CKernCallScope&) = delete;
    CKernCallScope& operator=(const CKernCallScope&) = delete;

private:
    CKern* m_kern;
    CKernViewBase* m_outer;
};

// The process's CKern, or null before CreateKern and after DeleteKern.
CKern* GetKern();
// Run when the control's library is attached to the process and detached
// from it. CreateKern makes the CKern when there is none.
void CreateKern(DisplayTableFill fillDisplay = &FillDisplayTable);
void DeleteKern();

// Where dialogs, bitmaps and strings are loaded from, and the library's own
// module (menus).
HINSTANCE GetResourceInstance();
HINSTANCE GetModuleInstance();

// The sink of the notifying begin- and end-draw hooks (codes 12 and 16 with
// an 8-byte record); it takes note of nothing. Always 6.
int ReportDrawEvent(int code, const void* record, int a, int b, int c);
