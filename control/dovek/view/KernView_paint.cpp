// The viewer window's document: building it, attaching it to a viewport at
// the first paint, and painting it through the back buffer.

#include "KernView.h"

#include "busy_cursor.h"
#include "draw/back_buffer.h"
#include "draw/common_hooks.h"
#include "draw/draw_functions.h"
#include "draw/view_palette.h"
#include "kern_view_control.h"
#include "kern_view_strings.h"
#include "kernel_status_message.h"
#include "markup_file_manager_base.h"
#include "overlay_image.h"

#include <commctrl.h>
#include <olectl.h>

#include <windows.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{

// The bitmap information of the back buffer's section, for StretchDIBits.
class SectionInfo
{
public:
    // A positive biHeight describes a bottom-up DIB. All 256 colour-table entries are copied,
    // whatever biClrUsed says.
    explicit SectionInfo(const CDibSection& section)
    {
        m_info.header.biSize = sizeof(BITMAPINFOHEADER);
        m_info.header.biWidth = section.GetWidth();
        m_info.header.biHeight = section.GetHeight();
        m_info.header.biPlanes = 1;
        m_info.header.biBitCount = static_cast<WORD>(section.GetBitsPerPixel());
        m_info.header.biCompression = BI_RGB;
        m_info.header.biClrUsed = static_cast<DWORD>(section.GetColorCount());
        std::memcpy(m_info.colors, section.GetColorTable(), sizeof m_info.colors);
    }
    const BITMAPINFO* Get() const { return reinterpret_cast<const BITMAPINFO*>(&m_info); }

private:
    // The colour table directly follows the header, as BITMAPINFO lays it out, so Get can cast the
    // struct.
    struct
    {
        BITMAPINFOHEADER header;
        RGBQUAD colors[256];
    } m_info = {};
};

// snprintf cuts the text to size - 1 characters and always terminates it. A null text gives an
// empty string.
void CopyCut(char* out, size_t size, const char* text)
{
    std::snprintf(out, size, "%s", text != nullptr ? text : "");
}

} // namespace

// Only builds the document. The attach waits for the first Draw with a non-empty rectangle,
// because m_drawable is 1 and m_attached is 0. m_dirty makes that first draw parse. On failure
// m_drawable stays 0, so Draw paints m_errorText.
int CKernView::OpenDocument(const char* path)
{
    m_docSafeId = -1;
    m_attached = 0;
    m_drawable = 0;
    std::string copy = path != nullptr ? path : "";
    CVuiDocumentPtr document = BuildDocument(copy);
    if (document == nullptr)
    {
        m_errorText = KernViewString(IDS_ERROR_BUILDING_DOCUMENT);
        return 0;
    }
    m_dirty = 1;
    m_drawable = 1;
    return 1;
}

// path is both input and output: afterwards it holds the buffer, which is cut to VUI_PATH_SIZE - 1
// characters and may be changed by the kernel.
CVuiDocumentPtr CKernView::BuildDocument(std::string& path)
{
    CBusyCursor busy;
    CVuiKernel* kernel = m_kern != nullptr ? m_kern->GetKernel() : nullptr;
    if (kernel == nullptr)
        return nullptr;
    char buffer[VUI_PATH_SIZE] = {};
    CopyCut(buffer, sizeof buffer, path.c_str());
    // At most four characters, and always its terminator: the kernel reads
    // it as a string.
    std::string extension;
    // The extension is passed only for a path with a dot. Otherwise it stays empty.
    if (path.find('.') != std::string::npos && m_control != nullptr)
        extension = m_control->GetFileExtension().substr(0, 4);

    constexpr int kPageNames = 10;
    // Ten fixed-size name and type buffers are passed to the kernel as arrays of pointers. They
    // are not read afterwards.
    std::vector<std::array<char, VUI_PATH_SIZE>> names(kPageNames, std::array<char, VUI_PATH_SIZE>{});
    std::vector<std::array<char, VUI_TYPE_SIZE>> types(kPageNames, std::array<char, VUI_TYPE_SIZE>{});
    std::array<char*, kPageNames> namePointers{};
    std::array<char*, kPageNames> typePointers{};
    for (int i = 0; i < kPageNames; ++i)
    {
        namePointers[static_cast<size_t>(i)] = names[static_cast<size_t>(i)].data();
        typePointers[static_cast<size_t>(i)] = types[static_cast<size_t>(i)].data();
    }
    int pages = 0;
    char failedName[VUI_PATH_SIZE] = {};
    const int hybrid = m_control != nullptr && m_control->GetHybridLoadEnabled() ? 1 : 0;
    // The scope lasts until return, so it covers BuildAutoDoc.
    CKernCallScope calling(m_kern, this);
    CVuiDocumentPtr document =
        kernel->BuildAutoDoc(m_kern->GetFolder(), buffer, &pages, namePointers.data(), 0, typePointers.data(),
                             failedName, extension.c_str(), hybrid, 0);
    if (document != nullptr)
        m_docSafeId = document->GetDocSafeId();
    path = buffer;
    return document;
}

// Closes any earlier viewport and makes a new one with room for a HostRecord as its user data. It
// then sets up the palette, the draw functions and the AX hooks before AttachDoc. Returns 0 with
// m_errorText set on failure.
int CKernView::AttachDocument(const RECT& rect)
{
    CVuiKernel* kernel = m_kern != nullptr ? m_kern->GetKernel() : nullptr;
    if (m_viewport != nullptr && kernel != nullptr)
        kernel->CloseViewport(m_viewport.get());
    m_viewport.reset();
    // The drivers that run while the kernel attaches set it for an office
    // document.
    m_officeDocument = 0;
    if (kernel != nullptr)
        m_viewport = kernel->NewViewport(&rect, static_cast<int>(sizeof(HostRecord)));
    if (m_viewport == nullptr)
    {
        m_errorText = KernViewString(IDS_ERROR_ATTACHING_DOCUMENT);
        return 0;
    }

    m_palette = std::make_unique<CViewPalette>();
    InitPalette();
    // The host record holds a pointer to the palette, which m_palette keeps owning.
    if (HostRecord* host = m_viewport->GetUserData())
        host->palette = m_palette.get();

    CreateDrawFunctions();
    if (m_drawFunctions == nullptr)
    {
        m_errorText = KernViewString(IDS_ERROR_ATTACHING_DOCUMENT);
        return 0;
    }
    m_drawFunctions->SetViewport(m_viewport.get());
    // This is called again after the attach. The later result is the one DrawAttached reads.
    m_directDrawing = m_drawFunctions->SetupAndRegister();
    vui_set_enableCCR(m_viewport->GetHandle(), 1);

    // With no shown document, the kernel gets index -1 and an empty name.
    int index = -1;
    char name[VUI_PATH_SIZE] = {};
    if (CVuiDocumentPtr document = ShownDocument())
    {
        index = document->GetDocIndex();
        CopyCut(name, sizeof name, document->GetDocName());
    }
    RegisterAxFunctions();
    int loadCode = 0;
    int markupCode = 0;
    int status = 0;
    {
        // What the kernel asks while it loads (companion files, a driver's
        // interface) is this view's, not the view made last's.
        CKernCallScope calling(m_kern, this);
        status = kernel->AttachDoc(m_viewport.get(), index, -1, &loadCode, &markupCode, name);
    }
    if (status != 0)
    {
        char trace[160];
        std::snprintf(trace, sizeof trace, "Attaching document to viewport failed, returned %d %d %d...\n",
                      status, markupCode, loadCode);
        ::OutputDebugStringA(trace);
        KernelStatusMessage(m_errorText, status, markupCode, loadCode, name);
        // The failure is reported to the container once, and its file names are cleared.
        ReportUndrawnDocument();
        if (m_control != nullptr)
            m_control->ClearFileNames();
        return 0;
    }

    if (CVuiDocumentPtr document = ShownDocument())
    {
        m_docPageCount = document->GetDocPageCount();
        m_currentPage = 1;
        // The tool bar made again shows the page buttons by it.
        m_pageCount = kernel->GetPageCount(m_viewport.get());
        if (m_control != nullptr && m_control->GetToolbarEnabled())
            m_control->CreateToolBar();
        // Documents whose images include no vector type are set to full draw mode.
        if ((m_viewport->GetImageType(-1) & VUI_IMAGE_VECTOR) == 0)
            m_viewport->SetDrawMode(VUI_DRAW_MODE_FULL);
        m_docSafeId = document->GetDocSafeId();
    }
    m_directDrawing = m_drawFunctions->SetupAndRegister();
    return 1;
}

void CKernView::InitPalette()
{
    if (m_palette == nullptr)
        return;
    std::string iniPath;
    CKern::GetIniPath(iniPath);
    // ReserveColors defaults to 1, and any nonzero value counts as 1. The palette is set up for
    // 256 colours.
    const int reserve = ::GetPrivateProfileIntA("KeplanX", "ReserveColors", 1, iniPath.c_str()) != 0 ? 1 : 0;
    m_palette->Init(256, 1, reserve);
}

void CKernView::CreateDrawFunctions()
{
    m_drawFunctions = std::make_unique<CDrawFunctions>();
}

void CKernView::RegisterAxFunctions()
{
    // Only slot 0 of the table is set here.
    m_axTable[0] = &HookAxFetchFile;
    if (m_viewport != nullptr)
        m_viewport->SetAxFunctions(m_axTable);
}

bool CKernView::FetchRelativeFile(char* name)
{
    // Returns true only when the control reports S_OK for the download.
    return m_control != nullptr && name != nullptr && m_control->DownloadFile(name, 1) == S_OK;
}

// Always returns 1. A zero flag does nothing.
int CKernView::RegisterPalette(int flag)
{
    if (flag != 0 && m_viewport != nullptr)
        vui_register_palette(m_viewport->GetHandle());
    return 1;
}

// Fills the host record that the draw hooks read during a parse. painting stays 1 until
// ClearDrawTarget. The background palette index is the high 32 bits of GetBackground.
void CKernView::SetDrawTarget(HWND window, HDC dc, const RECT&)
{
    HostRecord* host = m_viewport != nullptr ? m_viewport->GetUserData() : nullptr;
    if (host == nullptr)
        return;
    host->window = window;
    host->dc = dc;
    host->backgroundIndex = static_cast<int>(m_viewport->GetBackground() >> 32);
    host->view = this;
    host->status = &m_callbackStatus;
    host->painting = 1;
    std::memset(host->reserved52, 0, sizeof host->reserved52);
    std::memset(host->reserved68, 0, sizeof host->reserved68);
}

void CKernView::ClearDrawTarget()
{
    HostRecord* host = m_viewport != nullptr ? m_viewport->GetUserData() : nullptr;
    if (host == nullptr)
        return;
    host->painting = 0;
    host->reserved52[0] = 0;
}

// Without a palette it fills white. The old object is selected back before the brush is deleted,
// so the brush is never deleted while selected.
void CKernView::FillBackground(HDC dc, const RECT& rect)
{
    const int index = m_viewport != nullptr ? static_cast<int>(m_viewport->GetBackground() >> 32) : 0;
    const COLORREF color = m_palette != nullptr ? m_palette->GetColor(index) : RGB(255, 255, 255);
    HBRUSH brush = ::CreateSolidBrush(color);
    HGDIOBJ old = ::SelectObject(dc, brush);
    ::PatBlt(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, PATCOPY);
    ::SelectObject(dc, old);
    ::DeleteObject(brush);
}

void CKernView::DrawErrorText(HDC dc, const RECT& rect)
{
    RECT area = rect;
    if (m_errorText.find_first_of("\r\n") == std::string::npos)
    {
        ::DrawTextA(dc, m_errorText.c_str(), -1, &area, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
        return;
    }
    // The kernel's messages run over lines ("File load error:\n   ..."):
    // each is drawn on a line of its own, the block centred as one line is.
    RECT measured = rect;
    // DT_CALCRECT only measures the text and returns its height. For a rectangle from 0 to 300 and
    // a height of 48, the block spans 126 to 174.
    const int height = ::DrawTextA(dc, m_errorText.c_str(), -1, &measured, DT_CALCRECT | DT_CENTER | DT_NOPREFIX);
    area.top = rect.top + (rect.bottom - rect.top - height) / 2;
    area.bottom = area.top + height;
    ::DrawTextA(dc, m_errorText.c_str(), -1, &area, DT_CENTER | DT_NOPREFIX | DT_NOCLIP);
}

LRESULT CKernView::OnPaint(UINT, WPARAM, LPARAM, BOOL&)
{
    RECT client = {0, 0, 0, 0};
    GetClientRect(&client);
    PAINTSTRUCT paint;
    // The whole client rectangle is drawn, not only the invalid region.
    HDC dc = ::BeginPaint(m_hWnd, &paint);
    if (dc != nullptr)
    {
        Draw(m_hWnd, dc, client);
        ::EndPaint(m_hWnd, &paint);
    }
    return 0;
}

// Returns DrawAttached's result, or 0 when drawing is off, nothing is attached or the document is
// undrawable.
int CKernView::Draw(HWND window, HDC dc, const RECT& rect)
{
    if (!m_drawingEnabled)
        return 0;
    int result = 0;
    // A container may draw into an empty rectangle before the first paint:
    // the viewport needs an area, so the attach waits for a real one.
    if (m_drawable && !m_attached && (rect.right <= rect.left || rect.bottom <= rect.top))
        return 0;
    if (m_drawable)
    {
        // The attach is tried once. A failure sets m_drawable to 0, so later paints take the error
        // branch below.
        if (!m_attached && m_kern != nullptr)
        {
            CBusyCursor busy;
            if (!m_toolsCreated)
                CreateMarkupTools(window);
            if (m_fileManager != nullptr)
                m_fileManager->SetStorage(0, m_kern->GetStorage());
            if (AttachDocument(rect))
            {
                m_attached = 1;
                RefreshScrollBars();
                SetBackgroundColor(m_backgroundColor, 0);
                m_pageCount = m_kern->GetKernel()->GetPageCount(m_viewport.get());
            }
            else
            {
                m_drawable = 0;
            }
        }
        if (m_attached)
            result = DrawAttached(window, dc, rect);
    }
    // Fills with the OLE background colour, white if it is not translated, then draws the error
    // text. The report and the clearing of file names happen once per view or repeat harmlessly.
    if (!m_drawable)
    {
        COLORREF background = RGB(255, 255, 255);
        ::OleTranslateColor(m_backgroundColor, nullptr, &background);
        HBRUSH brush = ::CreateSolidBrush(background);
        HGDIOBJ old = ::SelectObject(dc, brush);
        ::PatBlt(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, PATCOPY);
        ::SelectObject(dc, old);
        ::DeleteObject(brush);
        DrawErrorText(dc, rect);
        ReportUndrawnDocument();
        if (m_control != nullptr)
        {
            m_control->ClearFileNames();
            // The flag makes the tool bar be destroyed only once.
            if (!m_toolBarDestroyed)
            {
                m_toolBarDestroyed = 1;
                m_control->DestroyToolBar();
            }
        }
    }
    // The two early returns above skip this, so a Draw that leaves early keeps a page change
    // pending.
    m_pageChangePending = 0;
    return result;
}

int CKernView::RenderParsed(const RECT& rect, int* parseStatus, bool takeNewColours)
{
    // The kernel's hot-spot articles add their records anew on every render.
    ClearHotspots();
    return m_backBuffer->Render(rect, parseStatus, 1, takeNewColours);
}

int CKernView::ParseDirect(HDC target, const RECT& rect, int* parseStatus)
{
    ClearHotspots();
    FillBackground(target, rect);
    // Parses straight into target after filling the background, with no back buffer.
    return m_viewport->ParseImages(3, parseStatus, &rect, 0);
}

void CKernView::ReportUndrawnDocument()
{
    // Reports at most once per view, and never while the control is being destroyed.
    if (m_undrawnReported || m_control == nullptr || m_control->IsDestroying())
        return;
    m_undrawnReported = 1;
    m_control->ReportUndrawnDocument(m_errorText);
}

void CKernView::SetFileLoadError(int parseStatus)
{
    // The parse status goes into the message as the load code, with kernel status 6.
    KernelStatusMessage(m_errorText, 6, 0, parseStatus, nullptr);
}

int CKernView::DrawAttached(HWND window, HDC dc, const RECT& rect)
{
    const COverlayDrawing overlays;
    SetBackgroundColor(m_backgroundColor, 0);
    int parseStatus = 2;
    // A metafile DC is drawn into directly, and the markup overlay is skipped for it.
    const bool metafile = (::GetObjectType(dc) & OBJ_METADC) != 0;
    UpdateScrollBars();
    SetDrawTarget(window, dc, rect);
    HDC target = metafile ? dc : ViewDC();
    HPALETTE oldPalette = SelectViewPalette(target);
    bool direct = m_directDrawing != 0;
    bool switchedToDirect = false;
    // A device without BitBlt forces direct drawing for this call only. The tables are set back at
    // the end.
    if (!direct && (::GetDeviceCaps(dc, RASTERCAPS) & RC_BITBLT) == 0)
    {
        m_drawFunctions->SetupTables(1);
        switchedToDirect = true;
        direct = true;
    }

    if (m_dirty)
    {
        ::OutputDebugStringA(">>> dirty draw\n");
        // Bit 0 of m_backBufferState marks whether the buffer has been prepared. The first dirty
        // draw prepares with mode 1, and later ones with mode 3.
        const bool firstDirty = (m_backBufferState & 1) == 0;
        if (firstDirty)
            m_backBufferState = 1;
        if (!direct)
        {
            const int parseMode = m_backBufferState;
            m_backBuffer->Prepare(m_viewport.get(), target, rect, parseMode, 1, m_backBufferForce, 0, 1);
            m_backBufferState = 3;
            if (firstDirty)
            {
                // The colours the kernel meets go into the section that the
                // preparation below makes; the render after it shows. It
                // meets them all before it draws, so nothing is drawn here.
                m_drawable = m_drawFunctions->MeetColours(parseMode, rect, &parseStatus);
                m_backBuffer->Prepare(m_viewport.get(), target, rect, m_backBufferState, 1, m_backBufferForce,
                                      m_directDrawing, 1);
                RECT aligned = rect;
                vui_align_device_viewport(m_viewport->GetHandle(), &aligned);
                ::IntersectClipRect(m_backBuffer->GetDC(), aligned.left, aligned.top, aligned.right,
                                    aligned.bottom);
            }
            // Only a result of exactly 1 blits and clears m_dirty, so a dirty buffer is parsed
            // again on the next draw.
            if (m_drawable)
            {
                m_drawable = RenderParsed(rect, &parseStatus);
                if (m_drawable == 1)
                {
                    m_backBuffer->Blit(target, rect);
                    m_backBufferForce = 0;
                    FindLayerImage();
                    if (m_control != nullptr && m_control->HasToolBar())
                        m_control->SetToolBarButtonState(
                            ID_DRAWING_LAYERS, GetImageLayerCount() < 2 ? TBSTATE_HIDDEN : TBSTATE_ENABLED);
                    m_dirty = 0;
                }
            }
            if (!m_drawable)
            {
                SetFileLoadError(parseStatus);
                // Repaints so that Draw takes its undrawable branch and shows the error text.
                Invalidate(TRUE);
            }
        }
        else
        {
            m_drawable = ParseDirect(target, rect, &parseStatus);
            if (!m_drawable)
                SetFileLoadError(parseStatus);
        }
    }
    else
    {
        ::OutputDebugStringA("<<< clean draw\n");
        if (!direct)
        {
            // A clean draw copies the cached buffer without parsing.
            m_backBuffer->Blit(target, rect);
        }
        else
        {
            m_drawable = ParseDirect(target, rect, &parseStatus);
            if (!m_drawable)
                SetFileLoadError(parseStatus);
        }
    }
    if (switchedToDirect)
        m_drawFunctions->SetupTables(0);

    // The record is cleared before the overlay, so the hooks see painting as 0 outside the parse.
    ClearDrawTarget();
    if (!metafile)
        DrawMarkupOverlay(target, rect);
    if (oldPalette != nullptr)
        ::SelectPalette(target, oldPalette, TRUE);
    if (m_control != nullptr)
        m_control->FireRedraw();
    return 1;
}

HPALETTE CKernView::SelectViewPalette(HDC dc)
{
    if (m_palette == nullptr || m_palette->GetPalette() == nullptr)
        return nullptr;
    // FALSE selects the palette as a foreground palette. The old palette is returned so the caller
    // can restore it.
    HPALETTE old = ::SelectPalette(dc, m_palette->GetPalette(), FALSE);
    ::RealizePalette(dc);
    return old;
}

void CKernView::FindLayerImage()
{
    // m_layerImage becomes the first image whose type is above 1, or the image count when there is
    // none. GetImageLayerCount passes it to the viewport.
    const int count = m_viewport->GetImageCount();
    m_layerImage = count;
    for (int image = 0; image < count; ++image)
    {
        if (m_viewport->GetImageType(image) > 1)
        {
            m_layerImage = image;
            break;
        }
    }
}

bool CKernView::BlitPrintBand(HDC printer, const RECT& target, const RECT& source)
{
    CDibSection* section = m_backBuffer != nullptr ? m_backBuffer->GetSection() : nullptr;
    const int width = target.right - target.left;
    int height = target.bottom - target.top;
    const int pageBottom = ::GetDeviceCaps(printer, VERTRES);
    // The band is cut at the printer page's bottom. A top of 3000, a height of 400 and VERTRES of
    // 3300 give a height of 300.
    if (target.top + height > pageBottom)
        height = pageBottom - target.top;
    // A band wholly below the page copies nothing, and that is no failure.
    int result = 1;
    if (height > 0 && width > 0)
    {
        if (section == nullptr || section->GetBitmap() == nullptr)
        {
            result = -1;
        }
        else if ((::GetDeviceCaps(printer, RASTERCAPS) & RC_STRETCHDIB) != 0)
        {
            SectionInfo info(*section);
            result = ::StretchDIBits(printer, target.left, target.top, width, height, source.left, source.top,
                                     source.right - source.left, source.bottom - source.top,
                                     section->GetBits(), info.Get(), DIB_RGB_COLORS, SRCCOPY);
        }
        else
        {
            HDC memory = ::CreateCompatibleDC(printer);
            HGDIOBJ old = ::SelectObject(memory, section->GetBitmap());
            result = ::BitBlt(printer, target.left, target.top, width, height, memory, source.left,
                              source.top, SRCCOPY)
                         ? 1
                         : -1;
            ::SelectObject(memory, old);
            ::DeleteDC(memory);
        }
    }
    // StretchDIBits fails with 0, a failed BitBlt counts as -1.
    if (result <= 0)
    {
        char trace[96];
        std::snprintf(trace, sizeof trace, "*****BitBlt FAILED***** - GetLastError = %lu\n",
                      static_cast<unsigned long>(::GetLastError()));
        ::OutputDebugStringA(trace);
    }
    // m_lastBlitGood records whether the last band copied, or was skipped as lying below the page.
    m_lastBlitGood = result > 0 ? 1 : 0;
    return m_lastBlitGood != 0;
}
