/*
 * Hooks that the kernel calls around drawing. The begin and end hooks mark the record's view, or
 * the active view, as busy drawing, and the notify forms also report a draw event. The colour
 * hooks turn an RGB value into a palette index on the record. Other hooks draw an inverted quad on
 * the window, fetch files for the view being served, and make fonts.
 */
#include "common_hooks.h"

#include "hook_record_p.h"
#include "kern.h"
#include "line_style.h"
#include "view_palette.h"
#include "vui_kernel.h"

#include <cassert>
#include <cstdint>
#include <cstring>

using dovekdraw::HostStatus;

namespace
{

CKernViewBase* ActiveView()
{
    CKern* kern = GetKern();
    return kern ? kern->GetActiveView() : nullptr;
}

// The view whose host record the kernel hands over; the active view for a
// record without one.
CKernViewBase* ViewOf(const DrawRecord* record)
{
    if (record && record->host && record->host->view)
        return record->host->view;
    return ActiveView();
}

void NotifyDrawEvent(int code, int value, int flags)
{
    CKernViewBase* view = ActiveView();
    CVuiViewport* viewport = view ? view->GetViewport() : nullptr;
    // Events go out only when the flags ask for them and the active viewport holds one of
    // kDrawEventImageKinds.
    if (!viewport || !(flags & kDrawEventFlag) || !viewport->HasImageType(kDrawEventImageKinds))
        return;
    const int32_t event[2] = {0, value};
    ReportDrawEvent(code, event, 0, 0, 0);
}

int SetColorIndex(DrawRecord* record, COLORREF color)
{
    if (!record || !record->host)
        return 1;
    // With no palette, both indexes stay as they were.
    if (CViewPalette* palette = record->host->palette)
        record->colorIndex = record->colorIndexCopy = palette->FindIndex(color, 0);
    return HostStatus(record);
}

} // namespace

int HookBeginDraw(DrawRecord* record)
{
    if (CKernViewBase* view = ViewOf(record))
        view->SetDrawBusy(1);
    // Each drawing starts from a reset line style, so a style set by an article does not carry
    // into the next drawing.
    ResetLineStyle();
    return HostStatus(record);
}

int HookEndDraw(DrawRecord* record)
{
    if (CKernViewBase* view = ViewOf(record))
        view->SetDrawBusy(0);
    return HostStatus(record);
}

int HookBeginDrawNotify(int value, void* record, int flags)
{
    (void)record;
    if (CKernViewBase* view = ActiveView())
        view->SetDrawBusy(1);
    NotifyDrawEvent(kDrawEventBegin, value, flags);
    return 0;
}

int HookEndDrawNotify(int value, void* record, int flags)
{
    (void)record;
    if (CKernViewBase* view = ActiveView())
        view->SetDrawBusy(0);
    NotifyDrawEvent(kDrawEventEnd, value, flags);
    return 0;
}

int HookNoOp(DrawRecord* record)
{
    return HostStatus(record);
}

int HookSetColorRgb(DrawRecord* record)
{
    if (!record)
        return 1;
    const auto& c = record->shape.color;
    // Each component is masked to its low byte before RGB packs them.
    return SetColorIndex(record, RGB(c.red & 0xFF, c.green & 0xFF, c.blue & 0xFF));
}

int HookSetColorBlack(DrawRecord* record)
{
    return SetColorIndex(record, RGB(0, 0, 0));
}

int HookReleaseColor(DrawRecord* record)
{
    if (!record || !record->host || !record->host->palette)
        return 0;
    return record->host->palette->Release(record->colorIndex);
}

int HookXorQuad(DrawRecord* record)
{
    if (!record || !record->host)
        return 1;
    if (!record->shape.points.points)
        return HostStatus(record);
    HWND window = record->host->window;
    // Draws on the window's own device context, not on the back buffer.
    HDC dc = GetDC(window);
    if (dc)
    {
        HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
        HGDIOBJ oldPen = SelectObject(dc, pen);
        // R2_NOT inverts the pixels under the outline, so drawing the same quad twice restores
        // them and the pen colour has no effect.
        int oldMode = SetROP2(dc, R2_NOT);
        Polygon(dc, record->shape.points.points, 4);
        SetROP2(dc, oldMode);
        SelectObject(dc, oldPen);
        DeleteObject(pen);
        ReleaseDC(window, dc);
    }
    return HostStatus(record);
}

int HookAxFetchFile(char* fileName)
{
    // The kernel fetches while a view builds or attaches its document: that
    // view's.
    CKern* kern = GetKern();
    CKernViewBase* view = kern != nullptr ? kern->GetServedView() : nullptr;
    return fileName && view && view->FetchRelativeFile(fileName) ? 1 : 0;
}

HFONT CreateHookFont(HDC dc, int sizeFlag, const char* face)
{
    (void)dc;
    LOGFONTA logFont = {};
    if (sizeFlag)
    {
        // With sizeFlag set, the font is 400 logical units tall (a positive height selects the
        // cell height) and 147 wide. Otherwise both stay 0 and the font mapper picks its default
        // size.
        logFont.lfHeight = 400;
        logFont.lfWidth = 147;
    }
    if (face)
    {
        // Face names longer than LF_FACESIZE - 1 characters are cut and always terminated.
        std::strncpy(logFont.lfFaceName, face, LF_FACESIZE - 1);
        logFont.lfFaceName[LF_FACESIZE - 1] = '\0';
    }
    logFont.lfWeight = FW_NORMAL;
    logFont.lfCharSet = DEFAULT_CHARSET;
    logFont.lfOutPrecision = OUT_DEFAULT_PRECIS;
    logFont.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    logFont.lfQuality = PROOF_QUALITY;
    logFont.lfPitchAndFamily = FIXED_PITCH;
    HFONT font = CreateFontIndirectA(&logFont);
    assert(font && "font");
    return font;
}
