// The viewer window's print job. A page of vector content is drawn by the
// kernel straight onto the printer; a raster page is rendered through the
// back buffer and copied to the printer, whole when it fits one device
// bitmap at its own resolution, else (and always with markup) in bands as
// wide as the page. The markup goes over each band. The job borrows the
// view (its viewport takes the printer's size, the print tables are
// registered) and gives everything back at its end.

#include "KernView.h"

#include "busy_cursor.h"
#include "draw/back_buffer.h"
#include "draw/draw_functions.h"
#include "draw/view_palette.h"
#include "kern_view_control.h"
#include "kern_view_link.h"
#include "kern_view_strings.h"
#include "overlay_image.h"
#include "print_progress.h"

#include <entity_note.h>

#include <commdlg.h>
#include <standin.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <utility>

namespace
{

// Device bitmaps of printers with and without RC_BITMAP64.
constexpr int64_t kLargeDeviceBitmap = 0x100000;
constexpr int64_t kSmallDeviceBitmap = 0xFFFF;

// A raster smaller than this each way is enlarged before it is fitted.
constexpr int kSmallRaster = 100;

// The kernel document's name as the printer's job name.
constexpr size_t kDocumentNameLength = 259;

// Bits per pixel of a bitmap of that many colours.
int BitsForColors(int colors)
{
    if (colors <= 2)
        return 1;
    if (colors <= 16)
        return 4;
    if (colors <= 256)
        return 8;
    if (colors <= 0xFFFF)
        return 16;
    return colors <= 0xFFFF00 ? 24 : 32;
}

int Truncated(double value)
{
    if (!(std::fabs(value) < static_cast<double>(std::numeric_limits<int>::max())))
        return 0;
    return static_cast<int>(value);
}

// A job that could not write its output, and why, naming the folder or
// the file.
std::string PrintFailureText(HDC printer)
{
    const std::string problem = StandInPrintProblem(printer);
    return problem.empty() ? "Print failed." : "Print failed: " + problem + ".";
}

void Trace(const char* format, const RECT& clip)
{
    char text[128];
    std::snprintf(text, sizeof text, format, static_cast<long>(clip.left), static_cast<long>(clip.top),
                  static_cast<long>(clip.right), static_cast<long>(clip.bottom));
    ::OutputDebugStringA(text);
}

} // namespace

int64_t CKernView::DeviceBitmapLimit(HDC printer)
{
    return (::GetDeviceCaps(printer, RASTERCAPS) & RC_BITMAP64) != 0 ? kLargeDeviceBitmap
                                                                     : kSmallDeviceBitmap;
}

bool CKernView::PrintSetup(bool quick, bool currentPageOnly)
{
    if (m_printDialog == nullptr)
    {
        m_printDialog = std::make_unique<PRINTDLGA>();
        *m_printDialog = PRINTDLGA{};
        m_printDialog->lStructSize = sizeof(PRINTDLGA);
        m_printDialog->hwndOwner = m_hWnd;
    }
    PRINTDLGA& dialog = *m_printDialog;
    // Each job makes its own context.
    ReleasePrinter();

    CKernViewLink link(this);
    if (quick)
    {
        dialog.Flags = PD_RETURNDEFAULT | PD_RETURNDC;
        // No default printer to be had: there is nothing to announce.
        if (!::PrintDlgA(&dialog) || dialog.hDC == nullptr)
            return false;
    }
    else
    {
        const int pages = m_pageCount;
        dialog.Flags = PD_RETURNDC;
        dialog.nCopies = 1;
        dialog.nMinPage = 1;
        dialog.nMaxPage = static_cast<WORD>(std::clamp(pages, 0, 0xFFFF));
        dialog.nToPage = dialog.nMaxPage;
        dialog.nFromPage = 1;
        if (currentPageOnly)
        {
            dialog.Flags |= PD_SELECTION;
            if (pages == 1)
                dialog.Flags |= PD_NOPAGENUMS;
            dialog.nFromPage = dialog.nToPage = static_cast<WORD>(std::clamp(GetCurrentPage(), 0, 0xFFFF));
        }
        else if (pages <= 1)
        {
            dialog.Flags |= PD_NOSELECTION | PD_NOPAGENUMS;
        }
        const BOOL chosen = ::PrintDlgA(&dialog);
        if (link.IsViewGone())
            return false;
        if (!chosen)
        {
            FreePrintDialog();
            return false;
        }
    }
    if (link.IsViewGone())
        return false;
    const bool cancelled =
        m_control != nullptr && m_control->FirePrePrintView(static_cast<int>(dialog.Flags));
    return !link.IsViewGone() && !cancelled;
}

void CKernView::FreePrintDialog()
{
    ReleasePrinter();
    m_printDialog.reset();
}

// What a job holds and what it borrowed of the view, to give back at its end.
struct CKernView::CPrintJob
{
    HDC printer = nullptr;
    int first = 1;
    int last = 0;
    bool selection = false;
    bool currentQuick = false;
    CPrintDrawFunctions tables;
    int direct = 0;
    int drawMode = 0;
    OLE_COLOR background = 0;
    int zoomFlags = 0;
    bool viewMoved = false;
    int command = 0;
    CEntityNote state;
    RECT viewport = {0, 0, 0, 0};
    SIZE client = {0, 0};
    double clip[4] = {};
    bool hasClip = false;
};

bool CKernView::Print(bool quick, bool currentPageOnly)
{
    // The dialog and PrePrintView run modal loops and a container's code:
    // a print started there would run inside this one.
    if (m_printing)
        return true;
    SelectTool(ID_SELECT_TOOL);
    if (m_pageChangePending || m_viewport == nullptr || !m_attached)
        return true;

    CKernViewLink link(this);
    m_printing = 1;
    const bool ready = PrintSetup(quick, currentPageOnly);
    if (link.IsViewGone())
        return true;
    CPrintJob job;
    job.printer = ready && m_printDialog != nullptr ? m_printDialog->hDC : nullptr;
    job.currentQuick = quick && currentPageOnly;
    if (job.printer == nullptr)
    {
        // No printer, or the job was cancelled: nothing printed, nothing
        // changed.
        ReleasePrinter();
        m_printing = 0;
        return true;
    }
    m_printFailure.clear();
    if (!StartPrintDocument(job.printer))
    {
        // An output that cannot be written: nothing printed, nothing
        // changed but the user told why.
        const std::string failure = PrintFailureText(job.printer);
        ReleasePrinter();
        m_printing = 0;
        PrintMessage(failure);
        return false;
    }
    CBusyCursor busy;
    {
        // The dialog is gone from the screen before the first page, and the
        // job says how far it is and can be cancelled between pages and bands.
        CPrintProgress progress(m_hWnd, GetModuleInstance());
        m_printProgress = &progress;
        BeginPrintJob(job);
        const int count = job.last - job.first + 1;
        for (int page = job.first; page <= job.last && !m_printAborted; ++page)
        {
            progress.SetPage(page - job.first + 1, count);
            const bool goOn = progress.Pump();
            if (link.IsViewGone())
                return true;
            if (!goOn)
            {
                AbortPrintDocument(job.printer);
                break;
            }
            if (!PrintPage(job, page))
                return true;
        }
        m_printProgress = nullptr;
    }
    // An aborted document takes no more pages and no end.
    if (!m_printAborted && ::EndDoc(job.printer) <= 0)
        m_printFailure = PrintFailureText(job.printer);
    EndPrintJob(job);
    ::UpdateWindow(m_hWnd);
    if (link.IsViewGone())
        return true;
    ReleasePrinter();
    m_printing = 0;
    if (!m_printFailure.empty())
    {
        PrintMessage(std::exchange(m_printFailure, std::string()));
        return false;
    }
    if (m_control != nullptr)
        m_control->FireViewPrinted();
    return true;
}

bool CKernView::StartPrintDocument(HDC printer)
{
    // The job's name: the document's, as the kernel knows it.
    std::string name;
    GetDocumentName(name);
    if (name.size() > kDocumentNameLength)
        name.resize(kDocumentNameLength);
    DOCINFOA info = {};
    info.cbSize = sizeof(DOCINFOA);
    info.lpszDocName = name.c_str();
    return ::StartDocA(printer, &info) > 0;
}

void CKernView::ReleasePrinter()
{
    if (m_printDialog != nullptr && m_printDialog->hDC != nullptr)
    {
        ::DeleteDC(m_printDialog->hDC);
        m_printDialog->hDC = nullptr;
    }
}

void CKernView::BeginPrintJob(CPrintJob& job)
{
    job.last = m_pageCount;
    // A quick print asks no pages of the user: it prints the current one as
    // the selection would.
    job.selection = (m_printDialog->Flags & PD_SELECTION) != 0 || job.currentQuick;
    if (job.selection)
        job.first = job.last = GetCurrentPage();
    else if ((m_printDialog->Flags & PD_PAGENUMS) != 0)
        job.first = m_printDialog->nFromPage, job.last = m_printDialog->nToPage;
    job.first = std::max(job.first, 1);
    job.last = std::min(job.last, m_pageCount);

    DeselectMarkups();

    job.direct = m_directDrawing;
    const int imageType = m_viewport->GetImageType(-1);
    m_directDrawing = (imageType & VUI_IMAGE_VECTOR) != 0 ? 1 : 0;
    job.background = m_backgroundColor;
    job.drawMode = m_viewport->GetDrawMode();
    m_viewport->SetDrawMode(job.drawMode == VUI_DRAW_MODE_GRAY ? VUI_DRAW_MODE_FULL : job.drawMode);
    job.zoomFlags = m_zoomFlags;
    job.viewMoved = m_viewMoved;
    job.command = m_currentCommand;

    job.tables.SetViewport(m_viewport.get());
    job.tables.SelectRunHooks(m_palette != nullptr ? m_palette->GetUsedCount() : 2);
    job.tables.SetupTables(m_directDrawing);
    m_printWord = 0;
    m_printAborted = 0;
    m_bandRequired = 0;

    // A plain raster without markup prints in two colours: every colour of
    // the images black on white.
    if ((imageType & VUI_IMAGE_RASTER) != 0 && (imageType & VUI_IMAGE_COLORS) == 0 && !HasMarkup() &&
        !HasRasterOverlay() && m_palette != nullptr)
    {
        if (!m_palette->Init(2, 1, 1))
            ::OutputDebugStringA("Failed to initalize the palette object\n");
        MapPrintColorsBlack(job);
        m_printWord = 1;
        SetMonochromeMarkup(true);
    }
    job.tables.RegisterTables();
    SetBackgroundColor(RGB(255, 255, 255), 0);

    GetViewState(job.state, 1);
    vui_get_viewport_size(m_viewport->GetHandle(), &job.viewport);
    job.client = SIZE{m_clientWidth, m_clientHeight};
    job.hasClip = GetAdjustedPaperClip(job.clip);
}

void CKernView::MapPrintColorsBlack(CPrintJob& job)
{
    job.tables.SelectRunHooks(2);
    job.tables.SetMonochromeColorHook(1);
    job.tables.RegisterTables();
    vui_register_palette(m_viewport->GetHandle());
    job.tables.SetMonochromeColorHook(0);
}

bool CKernView::PrintPage(CPrintJob& job, int page)
{
    // The kernel shows a page it attaches whole: the page shown stays as it
    // is, so that the selection prints the current view.
    if (page != GetCurrentPage())
    {
        // A page that fails to load says so in a message box.
        CKernViewLink link(this);
        const bool attached = AttachPage(page) != 0;
        if (link.IsViewGone())
            return false;
        if (!attached)
        {
            // A page the kernel cannot load is not printed: the page it still
            // shows would come out under the other page's number.
            m_pageChangePending = 0;
            return true;
        }
        if (m_printWord == 1)
        {
            // The attach mapped the colours again.
            MapPrintColorsBlack(job);
            job.tables.RegisterTables();
        }
    }
    m_dirty = 1;
    double clip[4] = {};
    const bool pageClip = GetAdjustedPaperClip(clip);

    m_printRect = {0, 0, ::GetDeviceCaps(job.printer, HORZRES), ::GetDeviceCaps(job.printer, VERTRES)};
    m_viewport->ResizeViewport(&m_printRect);
    if (RasterFitsDeviceBitmap(job.printer) && HasMarkup())
        m_bandRequired = 1;
    if (job.selection && pageClip)
        ApplyPaperClip(clip);
    else
        m_viewport->ZoomExtents();

    if (::StartPage(job.printer) <= 0)
    {
        m_pageChangePending = 0;
        FailPrintDocument(job.printer);
        return true;
    }
    if (m_directDrawing)
    {
        job.tables.SetupTables(1);
        if (!RenderPrintBand(job.printer, m_printRect))
            return false;
        job.tables.SetupTables(0);
    }
    else if (!PrintRaster(job.printer))
    {
        return false;
    }
    m_pageChangePending = 0;
    if (!m_printAborted && ::EndPage(job.printer) <= 0)
        FailPrintDocument(job.printer);
    return true;
}

void CKernView::EndPrintJob(const CPrintJob& job)
{
    m_drawFunctions->SetupTables(0);
    if (m_printWord == 1)
    {
        // The palette as the attach made it, the images' colours in it.
        InitPalette();
        vui_register_palette(m_viewport->GetHandle());
        SetMonochromeMarkup(false);
    }
    SetViewState(job.state);
    SetClientSize(job.client.cx, job.client.cy);
    m_viewport->ResizeViewport(&job.viewport);
    if (job.hasClip)
        vui_setPaperClip(m_viewport->GetHandle(), job.clip, 0, 1);
    m_printWord = 0;
    m_printAborted = 0;
    m_bandRequired = 0;
    m_dirty = 1;
    m_directDrawing = job.direct;
    m_lastBlitGood = 1;
    m_zoomFlags = job.zoomFlags;
    m_viewMoved = job.viewMoved;
    m_currentCommand = job.command;
    SetBackgroundColor(job.background, 0);
    if (job.drawMode == VUI_DRAW_MODE_GRAY)
        m_viewport->SetDrawMode(VUI_DRAW_MODE_GRAY);
    Refresh();
}

bool CKernView::PrintRaster(HDC printer)
{
    if (m_bandRequired == 0 && RasterFitsDeviceBitmap(printer))
        return PrintRasterWhole(printer);
    return PrintRasterBanded(printer);
}

bool CKernView::RasterFitsDeviceBitmap(HDC printer)
{
    if ((m_viewport->GetImageType(-1) & VUI_IMAGE_RASTER) == 0)
        return false;
    double clip[4] = {};
    double limits[4] = {};
    GetPaperClipAndLimits(clip, limits, true);
    const double resolution = vui_get_resolution(m_viewport->GetHandle());
    const double width = Truncated(std::fabs(clip[2] - clip[0]) * resolution);
    const double height = Truncated(std::fabs(clip[3] - clip[1]) * resolution);
    const int bits = BitsForColors(m_palette != nullptr ? m_palette->GetUsedCount() : 2);
    const double bytes = bits / 8.0 * width * height;
    return static_cast<double>(DeviceBitmapLimit(printer)) >= bytes;
}

bool CKernView::GetPaperClipAndLimits(double* clip, double* limits, bool clamp)
{
    vui_getPaperClip(m_viewport->GetHandle(), clip);
    vui_getPaperLimits(m_viewport->GetHandle(), limits);
    if (clamp && (std::fabs(clip[2] - clip[0]) > std::fabs(limits[2] - limits[0]) ||
                  std::fabs(clip[3] - clip[1]) > std::fabs(limits[3] - limits[1])))
    {
        std::copy(limits, limits + 4, clip);
        return true;
    }
    return false;
}

bool CKernView::PrintRasterWhole(HDC printer)
{
    double clip[4] = {};
    double limits[4] = {};
    GetPaperClipAndLimits(clip, limits, true);
    const double resolution = vui_get_resolution(m_viewport->GetHandle());
    int width = Truncated(std::fabs(clip[2] - clip[0]) * resolution + 0.5);
    int height = Truncated(std::fabs(clip[3] - clip[1]) * resolution + 0.5);
    if (width > 0 && height > 0 && height < kSmallRaster && width < kSmallRaster)
    {
        // A small raster is rendered larger than its pixels, so that the
        // stretch to the page does not show them as blocks. Above about
        // 480 dots per inch the rule gives no height.
        const double ratio = static_cast<double>(height) / width;
        const int enlarged = Truncated(resolution * -1.253 + 601.25);
        if (enlarged > 0)
        {
            height = enlarged;
            width = Truncated(enlarged / ratio);
        }
    }
    if (width <= 0 || height <= 0)
        return true;

    m_printRect = {0, 0, ::GetDeviceCaps(printer, HORZRES), ::GetDeviceCaps(printer, VERTRES)};
    const RECT area = SetClientSize(width, height);
    m_viewport->ResizeViewport(&area);
    vui_setPaperClip(m_viewport->GetHandle(), clip, 1, 1);

    // The raster's aspect, centred on the page.
    const int64_t pageWidth = m_printRect.right - m_printRect.left;
    const int64_t pageHeight = m_printRect.bottom - m_printRect.top;
    RECT target = m_printRect;
    if (width > height)
    {
        target.bottom = static_cast<LONG>(int64_t(target.right) * height / width);
        if (target.bottom > pageHeight)
        {
            target.right = static_cast<LONG>(int64_t(target.right) * pageHeight / target.bottom);
            target.bottom = static_cast<LONG>(pageHeight);
        }
    }
    else if (width == height)
    {
        target.right = target.bottom = std::min(target.right, target.bottom);
    }
    else
    {
        target.right = static_cast<LONG>(int64_t(target.bottom) * width / height);
        if (target.right > pageWidth)
        {
            target.bottom = static_cast<LONG>(int64_t(target.bottom) * pageWidth / target.right);
            target.right = static_cast<LONG>(pageWidth);
        }
    }
    ::OffsetRect(&target, static_cast<int>((pageWidth - (target.right - target.left)) / 2),
                 static_cast<int>((pageHeight - (target.bottom - target.top)) / 2));

    m_backBufferState |= 1;
    return RenderPrintBand(printer, target);
}

bool CKernView::PrintRasterBanded(HDC printer)
{
    RECT whole = {0, 0, 0, 0};
    vui_get_viewport_size(m_viewport->GetHandle(), &whole);
    const int width = whole.right - whole.left;
    const int height = whole.bottom - whole.top;
    SetClientSize(width, height);
    if (width <= 0 || height <= 0)
        return true;

    CDibSection format;
    format.SetFormat(width, height, m_palette != nullptr ? m_palette->GetUsedCount() : 2, nullptr,
                     m_printWord == 1 ? 0 : 1);
    const int64_t limit = DeviceBitmapLimit(printer);
    const int64_t bands = (format.TotalSize() + limit - 1) / limit;
    if (bands >= height)
    {
        AbortPrintDocument(printer);
        return PrintMessage(KernViewString(IDS_PRINT_TOO_LARGE));
    }
    const int bandHeight = static_cast<int>((height + bands - 1) / bands);
    const RECT area = SetClientSize(width, bandHeight);
    m_viewport->ResizeViewport(&area);

    // The kernel's viewport is half-open: the next band starts a band's
    // height further down, not a row more.
    const RECT step = {0, bandHeight, 0, 0};
    RECT band = whole;
    band.bottom = band.top + bandHeight;

    m_lastBlitGood = 1;
    m_backBufferState |= 1;
    for (int64_t index = 0; index < bands; ++index)
    {
        if (index > 0 && m_printProgress != nullptr)
        {
            CKernViewLink link(this);
            const bool goOn = m_printProgress->Pump();
            if (link.IsViewGone())
                return false;
            if (!goOn)
            {
                AbortPrintDocument(printer);
                break;
            }
        }
        if (!RenderPrintBand(printer, band))
            return false;
        if (!m_lastBlitGood || m_printAborted)
            break;
        ::OffsetRect(&band, 0, bandHeight);
        vui_pan(m_viewport->GetHandle(), &step);
    }
    return true;
}

bool CKernView::RenderPrintBand(HDC printer, const RECT& band)
{
    if (!m_drawable)
    {
        AbortPrintDocument(printer);
        return true;
    }
    if (!m_attached)
    {
        ClearDrawTarget();
        return true;
    }

    HPALETTE oldPalette = nullptr;
    if (m_palette != nullptr)
    {
        if (m_palette->GetPalette() == nullptr)
            m_palette->CreatePalette();
        oldPalette = SelectViewPalette(printer);
    }
    auto selectOldPalette = [&]
    {
        if (oldPalette != nullptr)
            ::SelectPalette(printer, oldPalette, TRUE);
    };
    RECT size = {0, 0, 0, 0};
    vui_get_viewport_size(m_viewport->GetHandle(), &size);
    RECT clip = {0, 0, 0, 0};
    m_viewport->GetClipSize(&clip);
    const bool outside =
        (clip.left < 0 && clip.right < 0) || (clip.left > kClipSpan && clip.right > kClipSpan) ||
        (clip.top < 0 && clip.bottom < 0) || (clip.top > kClipSpan && clip.bottom > kClipSpan);
    if (outside)
    {
        Trace("parse viewport(), clipRect = (%ld,%ld) (%ld, %ld) SKIPPED\n", clip);
        selectOldPalette();
        return true;
    }
    Trace("parse viewport(), clipRect = (%ld,%ld) (%ld, %ld)\n", clip);

    SetDrawTarget(m_hWnd, printer, band);
    int status = 0;
    bool copied = true;
    if (m_directDrawing)
    {
        FillBackground(printer, band);
        m_drawable = m_viewport->ParseImages(m_backBufferState, &status, nullptr, 1);
    }
    else
    {
        copied = m_backBuffer->Prepare(m_viewport.get(), printer, size, m_backBufferState, 1, 1, 0,
                                       m_printWord == 1 ? 0 : 1) != 0;
        if (copied)
        {
            m_drawable = m_backBuffer->Render(size, &status, 1);
            m_backBuffer->EndRender();
            copied = BlitPrintBand(printer, band, size);
        }
        else
        {
            m_lastBlitGood = 0;
        }
    }
    if (copied)
    {
        // The markup over this band only; the printer's clip as it was.
        const int saved = ::SaveDC(printer);
        ::IntersectClipRect(printer, band.left, band.top, band.right, band.bottom);
        DrawMarkupOverlay(printer, band);
        ::RestoreDC(printer, saved);
    }
    ClearDrawTarget();
    selectOldPalette();
    if (!copied)
    {
        AbortPrintDocument(printer);
        return PrintMessage("File to big for printing.");
    }
    return true;
}

void CKernView::AbortPrintDocument(HDC printer)
{
    if (!m_printAborted)
        ::AbortDoc(printer);
    m_printAborted = 1;
}

void CKernView::FailPrintDocument(HDC printer)
{
    if (m_printFailure.empty())
        m_printFailure = PrintFailureText(printer);
    AbortPrintDocument(printer);
}

bool CKernView::PrintMessage(const std::string& text)
{
    CKernViewLink link(this);
    ::MessageBoxA(m_hWnd, text.c_str(), kKernViewCaption, MB_OK);
    return !link.IsViewGone();
}

bool CKernView::GetAdjustedPaperClip(double* clip)
{
    return GetPaperClip(clip);
}

void CKernView::ApplyPaperClip(const double* clip)
{
    if (m_currentCommand == ID_ZOOM_EXTENTS_DONE)
        m_viewport->ZoomExtents();
    else
        SetPaperClip(clip);
}

RECT CKernView::SetClientSize(int width, int height)
{
    m_clientWidth = width;
    m_clientHeight = height;
    return RECT{0, 0, width, height};
}

bool CKernView::GetPageExtents(int, CDRect& extents, double* resolution)
{
    if (m_viewport == nullptr)
        return false;
    if (resolution == nullptr)
        return GetPageExtentsInClipUnits(extents);
    *resolution = vui_get_resolution(m_viewport->GetHandle());
    double limits[4] = {};
    vui_get_limits_dbrect(m_viewport->GetHandle(), limits);
    const double left = std::min(limits[0], limits[2]);
    const double low = std::min(limits[1], limits[3]);
    extents = CDRect(CDPoint(limits[0] - left, limits[1] - low), CDPoint(limits[2] - left, limits[3] - low));
    return true;
}

bool CKernView::HasRasterOverlay()
{
    COverlayImageRegistry* registry = GetOverlayImageRegistry();
    for (int id : m_overlayIds)
        if (COverlayImage* image = registry->FindById(id))
            return image->HasIndexedRaster();
    return false;
}
