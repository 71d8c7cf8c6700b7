// The viewer window's life cycle, its message map and its small accessors:
// hot spots, overlay images, the mouse handler.

#include "KernView.h"

#include "draw/back_buffer.h"
#include "draw/draw_functions.h"
#include "draw/view_palette.h"
#include "kern_hotspot.h"
#include "kern_view_control.h"
#include "kern_view_strings.h"
#include "kernel_status_message.h"
#include "markup_file_manager_base.h"
#include "overlay_image.h"
#include "paths.h"
#include "view_input_router.h"

#include <invariant.h>
#include <markup_controller.h>
#include <win_canvas.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <strings.h>

// The view takes the kernel binding's active-view slot and joins its view list during
// construction. Without a binding it stays unregistered, and the destructor then tells no one of
// its end.
CKernView::CKernView(CKern* kern, CKernViewControl* control)
    : m_kern(kern), m_control(control), m_backBuffer(std::make_unique<CBackBuffer>())
{
    m_vertScrollWidth = ::GetSystemMetrics(SM_CXVSCROLL);
    m_horzScrollHeight = ::GetSystemMetrics(SM_CYHSCROLL);
    // GetUserNameA fails when the name does not fit the 128 bytes. In that case, or when the name
    // is empty, the author keeps its default "Unknown".
    char user[128] = {};
    DWORD size = sizeof user;
    if (::GetUserNameA(user, &size) && user[0] != '\0')
        m_author = user;
    // The default handler serves until assignMouseHandler replaces it. The router may likewise be
    // swapped through SetInput.
    m_mouseHandler = std::make_unique<CDefaultViewHandler>();
    m_input = std::make_unique<CViewInputRouter>(*this);
    if (m_kern != nullptr)
    {
        m_kern->SetActiveView(this);
        m_kern->AddView(this);
    }
}

CKernView::~CKernView()
{
    // The open layer dialogs end and forget the view; whoever ran them over
    // it touches it no more.
    DetachLinks();
    // Messages that arrive while the window goes still find a whole view.
    if (::IsWindow(m_hWnd))
        DestroyWindow();

    // The tools, canvas and controller go before the handlers and buffers they may still reach.
    // The viewport is closed through the kernel only while both the binding and its kernel exist;
    // otherwise it is just freed.
    DestroyMarkupTools();
    m_mouseHandler.reset();
    m_input.reset();
    m_drawFunctions.reset();
    m_backBuffer.reset();
    if (m_viewport != nullptr && m_kern != nullptr && m_kern->GetKernel() != nullptr)
        m_kern->GetKernel()->CloseViewport(m_viewport.get());
    m_viewport.reset();
    // A printer context still held by the kept print record is deleted with it.
    if (m_printDialog != nullptr)
    {
        if (m_printDialog->hDC != nullptr)
            ::DeleteDC(m_printDialog->hDC);
        m_printDialog.reset();
    }
    m_palette.reset();
    // This drops the view's use count on each overlay image, so the registry frees those no other
    // view counts.
    ReleaseOverlayImages();
    // The binding hears of the view's end only after the view's own kernel objects are gone.
    if (m_kern != nullptr)
        m_kern->ViewDestroyed(this);
    ::OutputDebugStringA("CKernView deleted\n");
    ClearHotspots();
    ReleaseContexts();
}

// A function-local static, so every window of the class shares one record, and ATL registers the
// class once on the first Create.
CWndClassInfo& CKernView::GetWndClassInfo()
{
    static CWndClassInfo info{"KeplanKernView", nullptr, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, nullptr, 0,
                              nullptr,          {}};
    return info;
}

// The context is fetched lazily and cached until ReleaseContexts. Before the window exists this
// returns null, and a later call fetches it.
HDC CKernView::ViewDC()
{
    if (m_viewDC == nullptr && ::IsWindow(m_hWnd))
        m_viewDC = ::GetDC(m_hWnd);
    return m_viewDC;
}

// Both contexts belong to the view window. The handles are cleared so that a second call releases
// nothing.
void CKernView::ReleaseContexts()
{
    if (m_viewDC != nullptr)
        ::ReleaseDC(m_hWnd, m_viewDC);
    if (m_measureDC != nullptr)
        ::ReleaseDC(m_hWnd, m_measureDC);
    m_viewDC = nullptr;
    m_measureDC = nullptr;
}

// ---- Messages ----

BOOL CKernView::ProcessWindowMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                                     DWORD mapId)
{
    // Only the default message map is handled here.
    if (mapId != 0)
        return FALSE;
    // Handlers may clear handled to pass the message on to default processing.
    BOOL handled = TRUE;
    switch (message)
    {
        // Paint, size and scroll are served before any document is attached, because the attach
        // itself happens during the first paint.
        case WM_PAINT:
            result = OnPaint(message, wParam, lParam, handled);
            return handled;
        case WM_SIZE:
            result = OnSize(message, wParam, lParam, handled);
            return handled;
        case WM_HSCROLL:
            result = OnHScroll(message, wParam, lParam, handled);
            return handled;
        case WM_VSCROLL:
            result = OnVScroll(message, wParam, lParam, handled);
            return handled;
        default:
            break;
    }

    // The rest only once a document is attached.
    if (!m_attached)
        return FALSE;
    // Input, drawing switches, image messages and commands count only once a document is attached;
    // before that they go to default processing.
    switch (message)
    {
        case WM_KEYDOWN:
        case WM_CHAR:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_MOUSEMOVE:
            // Without an input router, these messages fall through to default processing.
            if (m_input == nullptr)
                return FALSE;
            switch (message)
            {
                case WM_KEYDOWN:
                    result = m_input->OnKeyDown(message, wParam, lParam, handled);
                    break;
                case WM_CHAR:
                    result = m_input->OnChar(message, wParam, lParam, handled);
                    break;
                case WM_LBUTTONDOWN:
                    result = m_input->OnLButtonDown(message, wParam, lParam, handled);
                    break;
                case WM_LBUTTONUP:
                    result = m_input->OnLButtonUp(message, wParam, lParam, handled);
                    break;
                case WM_LBUTTONDBLCLK:
                    result = m_input->OnLButtonDblClk(message, wParam, lParam, handled);
                    break;
                case WM_RBUTTONDOWN:
                    result = m_input->OnRButtonDown(message, wParam, lParam, handled);
                    break;
                // The only case left here is WM_MOUSEMOVE.
                default:
                    result = m_input->OnMouseMove(message, wParam, lParam, handled);
                    break;
            }
            return handled;
        case WM_ERASEBKGND:
            // The paint covers the whole client area.
            result = 1;
            return TRUE;
        // This only flips the flag; no repaint is requested.
        case WM_KERNVIEW_DRAWING_OFF:
            m_drawingEnabled = 0;
            result = 0;
            return TRUE;
        case WM_KERNVIEW_DRAWING_ON:
            m_drawingEnabled = 1;
            result = 0;
            return TRUE;
        // These are posted by RemoveDuplicateImages: wParam is the index, and lParam is the number
        // of the pending removal, or 0 for a bare index.
        case WM_KERNVIEW_REMOVE_IMAGE:
            result = OnRemoveImage(message, wParam, lParam, handled);
            return handled;
        case WM_KERNVIEW_IMAGE_REFUSED:
            result = OnImageRefused(message, wParam, lParam, handled);
            return handled;
        case WM_COMMAND:
            // Accelerators and control notifications are not commands of the view.
            if (HIWORD(wParam) != 0)
                return FALSE;
            result = OnCommand(message, wParam, lParam, handled);
            return handled;
        default:
            return FALSE;
    }
}

// Most commands answer 0 and stay handled. Print answers 1, and unknown identifiers are handed to
// OnCustomCommand.
LRESULT CKernView::OnCommand(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    const int command = LOWORD(wParam);
    switch (command)
    {
        case ID_ZOOM_EXTENTS:
            ZoomExtents();
            return 0;
        case ID_ZOOM_WIDTH:
            ZoomWidth();
            return 0;
        case ID_ZOOM_IN:
            ZoomIn();
            return 0;
        case ID_ZOOM_OUT:
            ZoomOut();
            return 0;
        case ID_PREVIOUS_PAGE:
            PrevPage();
            return 0;
        case ID_PRINT:
            // The view may be gone when this returns.
            Print(false, true);
            return 1;
        case ID_NEXT_PAGE:
            NextPage();
            return 0;
        // All tool commands go through SelectTool, which tells the tools apart by the command
        // identifier.
        case ID_ZOOM_WINDOW_TOOL:
        case ID_SELECT_TOOL:
        case ID_ELLIPSE_TOOL:
        case ID_RECTANGLE_TOOL:
        case ID_POLYLINE_TOOL:
        case ID_LINE_TOOL:
        case ID_ARC_TOOL:
        case ID_CROSSOUT_TOOL:
        case ID_CHANGEMARK_TOOL:
        case ID_CLOUD_TOOL:
        case ID_TEXT_TOOL:
        case ID_PAN_TOOL:
            SelectTool(command);
            return 0;
        // Without a controller the undo does nothing, yet the command still counts as handled.
        case ID_MARKUP_UNDO:
            if (m_controller != nullptr)
                m_controller->Undo();
            return 0;
        case ID_MARKUP_PROPERTIES:
            return OnMarkupProperties();
        case ID_VISIBLE_MARKUP_LAYERS:
        case ID_EDIT_MARKUP_LAYERS:
            // The view may be gone when this returns.
            return OnMarkupLayersCommand(command);
        case ID_FONT_SETTINGS:
            return OnFontSettings(reinterpret_cast<HWND>(lParam));
        // An identifier the control's custom commands also reject is left unhandled, so the
        // window's default processing sees it.
        default:
            handled = OnCustomCommand(command) != 0;
            return 0;
    }
}

// Refusals posted in a burst are drained first so the user sees one box. That box gives the reason
// for this message's status only.
LRESULT CKernView::OnImageRefused(UINT, WPARAM wParam, LPARAM, BOOL&)
{
    MSG more;
    while (::PeekMessageA(&more, m_hWnd, WM_KERNVIEW_IMAGE_REFUSED, WM_KERNVIEW_IMAGE_REFUSED, PM_REMOVE))
    {
    }
    std::string why;
    // KernelStatusMessage turns the status carried in wParam into the reason text shown under the
    // headline.
    KernelStatusMessage(why, 6, 0, static_cast<int32_t>(wParam), nullptr);
    ::MessageBoxA(m_hWnd, (std::string(kImageNotShown) + "\n" + why).c_str(), kKernViewCaption,
                  MB_OK | MB_ICONWARNING);
    return 0;
}

// With lParam 0, wParam is used as the index as it stands. Otherwise the pending record says which
// image was meant, and wParam is ignored.
LRESULT CKernView::OnRemoveImage(UINT, WPARAM wParam, LPARAM lParam, BOOL&)
{
    int index = static_cast<int>(wParam);
    std::optional<CPendingRemoval> meant;
    if (lParam != 0)
    {
        const auto pending = m_pendingRemovals.find(lParam);
        // A number with no record, one already used or never made, removes nothing.
        if (pending == m_pendingRemovals.end())
            return 0;
        meant = std::move(pending->second);
        m_pendingRemovals.erase(pending);
    }
    CVuiDocumentPtr document = ShownDocument();
    if (document == nullptr)
        return 0;
    if (meant)
    {
        // The image meant where it stands now, when it is still there.
        if (meant->docSafeId != m_docSafeId)
            return 0;
        CVuiPagePtr page = document->GetPage(0);
        if (page == nullptr)
            return 0;
        // The search starts at 1 because image 0 is the document's own. The first image that
        // matches kind, page index and path wins. Example: duplicates at 2 and 4 are posted; once
        // 2 is gone, the one meant by the second message stands at 3 and is found there by its
        // path.
        index = -1;
        for (int i = 1; i < page->GetImageCount() && index < 0; ++i)
        {
            CVuiImagePtr image = page->GetImage(i);
            if (image != nullptr && image->GetKind() == meant->kind &&
                image->GetPageIndex() == meant->pageIndex && meant->path == image->GetPath())
                index = i;
        }
        if (index < 0)
            return 0;
    }
    char path[VUI_PATH_SIZE] = {};
    vui_removeImageFromDoc(document->GetHandle(), 0, index, 1, path);
    // The document's specs are read again after the removal.
    document->GetSpecsForDoc();
    return 0;
}

// ---- Accessors ----

CVuiFolder* CKernView::GetFolder() const
{
    return m_kern != nullptr ? m_kern->GetFolder() : nullptr;
}

// The document is looked up by safe identifier on each call, not held. A document the folder no
// longer has, or the -1 identifier before any open, yields none.
CVuiDocumentPtr CKernView::ShownDocument() const
{
    CVuiFolder* folder = GetFolder();
    return folder != nullptr ? folder->GetSafeIdDoc(m_docSafeId) : nullptr;
}

// A handler that refuses to cancel is only traced; it is replaced anyway.
void CKernView::assignMouseHandler(std::unique_ptr<CViewMouseHandler> handler)
{
    if (m_mouseHandler != nullptr && m_mouseHandler->Cancel(*this) == 0)
        ::OutputDebugStringA("assignMouseHandler() ~ cancel failed\n");
    m_mouseHandler = std::move(handler);
}

int CKernView::GetOrient()
{
    return m_viewport != nullptr ? vui_get_orient(m_viewport->GetHandle()) : 0;
}

bool CKernView::GetPaperLimits(double* limits)
{
    return m_viewport != nullptr && vui_getPaperLimits(m_viewport->GetHandle(), limits) != 0;
}

bool CKernView::GetPaperClip(double* clip)
{
    return m_viewport != nullptr && vui_getPaperClip(m_viewport->GetHandle(), clip) != 0;
}

void CKernView::SetPaperClip(const double* clip)
{
    // Without a viewport the clip is ignored.
    if (m_viewport != nullptr)
        vui_setPaperClip(m_viewport->GetHandle(), clip, 1, 1);
}

// Nothing happens before the window exists. Both the dirty flag and the back-buffer force are set
// so the next paint renders anew rather than reusing the buffer.
void CKernView::Refresh()
{
    if (!::IsWindow(m_hWnd))
        return;
    m_dirty = 1;
    m_backBufferForce = 1;
    InvalidateRect(nullptr, TRUE);
    UpdateMarkupMapFromClient();
}

void CKernView::SetAuthor(const char* name)
{
    // The assertion speaks in debug builds. Release builds also ignore a null name.
    VASSERT_TEXT(name != nullptr, "csAuthor");
    if (name == nullptr)
        return;
    m_author = name;
    // The markup drawn from now on is the new author's, as the layers made
    // from now on are.
    if (m_controller != nullptr)
    {
        // The controller's current properties are copied, given the author, and written back
        // whole.
        CVectEntityProp properties = m_controller->CurrentProperties();
        properties.SetAuthor(m_author.c_str());
        m_controller->SetProperties(properties);
    }
}

// Stale layer lists are rebuilt once here and the flag is cleared, so later calls read the same
// lists.
bool CKernView::GetMarkupLayerInfo(int index, std::string& text)
{
    if (m_markupLayersStale)
    {
        RefreshMarkupLayerLists();
        m_markupLayersStale = 0;
    }
    // A list of one entry or none answers false for every index. Example: with three entries,
    // index 2 gives its text, but an empty text still answers false.
    if (m_markupLayerTexts.size() <= 1 || index < 0 ||
        static_cast<size_t>(index) >= m_markupLayerTexts.size())
        return false;
    text = m_markupLayerTexts[static_cast<size_t>(index)];
    return !text.empty();
}

// Unlike GetMarkupLayerInfo, this does not rebuild stale lists; it reads them as they are, with
// the same rule of at least two entries.
bool CKernView::GetMarkupLayerVisible(int index, int& visible)
{
    if (m_markupLayerVisible.size() < 2 || index < 0 ||
        static_cast<size_t>(index) >= m_markupLayerVisible.size())
        return false;
    visible = m_markupLayerVisible[static_cast<size_t>(index)];
    return true;
}

// ---- The view base ----

bool CKernView::HasMarkupFileManager() const
{
    return m_fileManager != nullptr;
}

// Without a markup-file manager the driver value reads 0 and writes are dropped.
int32_t CKernView::GetDriverValue() const
{
    return m_fileManager != nullptr ? m_fileManager->GetDriverValue() : 0;
}

void CKernView::SetDriverValue(int32_t value)
{
    if (m_fileManager != nullptr)
        m_fileManager->SetDriverValue(value);
}

int CKernView::RenderOfficePage(const char* fileName, int pageIndex, void* pageResult)
{
    return m_fileManager != nullptr ? m_fileManager->RenderOfficePage(fileName, pageIndex, pageResult) : 0;
}

// ---- Hot spots ----

bool CKernView::AddHotspot(std::unique_ptr<CKernHotspot> record)
{
    // A null record is refused. The view owns every record it accepts until ClearHotspots.
    if (record == nullptr)
        return false;
    m_hotspots.push_back(std::move(record));
    return true;
}

void CKernView::ClearHotspots()
{
    m_hotspots.clear();
}

// Records are tested in the order they were added, so the earliest overlapping one wins.
CKernHotspot* CKernView::FindHotspot(const CDPoint& point)
{
    for (const std::unique_ptr<CKernHotspot>& record : m_hotspots)
        if (record->HitTest(point))
            return record.get();
    return nullptr;
}

// The answer is 0 whether or not a hot spot was hit.
int CKernView::HotspotAction(const CDPoint& point)
{
    if (CKernHotspot* record = FindHotspot(point))
        record->Activate();
    return 0;
}

// ---- Overlay images ----

void CKernView::RegisterOverlayImage(int id)
{
    // Each identifier is counted once per view. A repeated registration returns before the use
    // count is raised again.
    if (std::find(m_overlayIds.begin(), m_overlayIds.end(), id) != m_overlayIds.end())
        return;
    // The identifier is kept even when the registry lacks it. Release then skips it.
    m_overlayIds.push_back(id);
    COverlayImage* image = GetOverlayImageRegistry()->FindById(id);
    if (image == nullptr)
        return;
    image->IncrementUseCount();
    CVuiDocumentPtr document = ShownDocument();
    if (document != nullptr)
    {
        char mainImage[VUI_PATH_SIZE] = {};
        char type[VUI_TYPE_SIZE] = {};
        vui_getMainImageForDoc(document->GetHandle(), mainImage, type);
        // The image is tagged with the document's main image, which is the name
        // CollectOverlayImages matches on.
        image->SetDocumentName(mainImage);
    }
    RemoveDuplicateImages(image->GetFileName());
}

namespace
{

// Name and extension, without drive and directory.
std::string FileNamePart(const std::string& path)
{
    // Only the name and extension are kept, so images in different directories with the same file
    // name count as the same file.
    char name[kNameBytes] = {};
    char extension[kExtBytes] = {};
    SplitPathEx(path.c_str(), nullptr, nullptr, name, extension);
    return std::string(name) + extension;
}

} // namespace

void CKernView::RemoveDuplicateImages(const std::string& overlayFile)
{
    if (m_viewport == nullptr)
        return;
    const int imageCount = m_viewport->GetImageCount();
    // With one image or none, there is only the document's own and nothing can be a duplicate.
    if (imageCount <= 1)
        return;
    CVuiDocumentPtr document = ShownDocument();
    if (document == nullptr)
        return;
    // Message 1803 removes from page 0: the images compared are page 0's.
    CVuiPagePtr page = document->GetPage(0);
    if (page == nullptr)
        return;
    const std::string overlayName = FileNamePart(overlayFile);
    // Without a file name, there is nothing to compare.
    if (overlayName.empty())
        return;
    // Image 0 is the document's own: it stays even when the overlay shows
    // the same file.
    for (int index = 1; index < imageCount && index < page->GetImageCount(); ++index)
    {
        CVuiImagePtr image = page->GetImage(index);
        if (image == nullptr)
            continue;
        // The comparison ignores case.
        if (strcasecmp(FileNamePart(image->GetPath()).c_str(), overlayName.c_str()) != 0)
            continue;
        // The message names the image, not just its index: the removal of
        // one image moves those after it down.
        const LPARAM removal = ++m_lastRemoval;
        // Example: with images 0 to 3, where 1 and 3 match, messages carry numbers n and n+1.
        // After 1 goes, the image meant by n+1 stands at 2 and is found again by its path.
        m_pendingRemovals[removal] = {m_docSafeId, image->GetPath(), image->GetKind(), image->GetPageIndex()};
        // The removal is posted rather than done here, so the indices this loop walks stay valid
        // until it ends.
        PostMessage(WM_KERNVIEW_REMOVE_IMAGE, static_cast<WPARAM>(index), removal);
    }
}

void CKernView::ReleaseOverlayImages()
{
    COverlayImageRegistry* registry = GetOverlayImageRegistry();
    for (int id : m_overlayIds)
    {
        COverlayImage* image = registry->FindById(id);
        // An image is dropped from the registry when its count falls to 0 or below. Identifiers
        // the registry no longer has are simply forgotten.
        if (image != nullptr && image->DecrementUseCount() <= 0)
            registry->RemoveById(id);
    }
    m_overlayIds.clear();
}

void CKernView::CollectOverlayImages()
{
    // This adopts the registered images tagged with the shown document's main image, counting each
    // once, as RegisterOverlayImage would.
    CVuiDocumentPtr document = ShownDocument();
    if (document == nullptr)
        return;
    char mainImage[VUI_PATH_SIZE] = {};
    char type[VUI_TYPE_SIZE] = {};
    vui_getMainImageForDoc(document->GetHandle(), mainImage, type);
    COverlayImageRegistry* registry = GetOverlayImageRegistry();
    COverlayImage* image = nullptr;
    // The image pointer serves as the cursor: it starts null, and the loop runs while the registry
    // finds another image with that document name.
    while (registry->NextByDocumentName(image, mainImage) != 0)
    {
        if (std::find(m_overlayIds.begin(), m_overlayIds.end(), image->GetId()) != m_overlayIds.end())
            continue;
        m_overlayIds.push_back(image->GetId());
        image->IncrementUseCount();
    }
}
