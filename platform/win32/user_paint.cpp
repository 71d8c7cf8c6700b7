// Window surfaces, window device contexts, update regions and painting.

#include "gdi_surface_p.h"
#include "standin.h"
#include "user_p.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace win32user
{

namespace
{

// Backs each window with a 32-bit top-down DIB section sized to its client area, and keeps every
// device context handed out for a window in the global dcs map with the window's current bitmap
// selected into it. ResizeSurface only marks the surface stale and records the pending size and
// how much of the old pixels to keep. WindowSurface then builds the new bitmap lazily, copies the
// kept corner over and reselects it into all of that window's contexts. Invalidation adds client
// rectangles to the window's update region, optionally recursing into children. BeginPaint takes
// and clears that region, clips a context to it and sends WM_ERASEBKGND when an erase was pending.
std::shared_ptr<Surface> MakeSurface(int width, int height)
{
    BITMAPINFO info = TopDownInfo(width, height);
    auto surface = std::make_shared<Surface>();
    surface->bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &surface->bits, nullptr, 0);
    if (surface->bitmap == nullptr || surface->bits == nullptr)
    {
        return nullptr;
    }
    gdi::MarkWindowSurface(surface->bitmap);
    surface->width = width;
    surface->height = height;
    return surface;
}

// Copies rows of 4-byte pixels from the top-left corner, limited by both surfaces and the kept
// size. From 100x50 to 80x60 with kept 80x50, it copies 80 pixels per row for 50 rows. Each row's
// stride is width*4, since rows of 32-bit pixels need no padding.
void CopyPixels(const Surface& from, Surface& to, int keptWidth, int keptHeight)
{
    int width = std::min({from.width, to.width, keptWidth});
    int height = std::min({from.height, to.height, keptHeight});
    for (int y = 0; y < height; ++y)
    {
        std::memcpy(static_cast<BYTE*>(to.bits) + static_cast<size_t>(y) * to.width * 4,
                    static_cast<const BYTE*>(from.bits) + static_cast<size_t>(y) * from.width * 4,
                    static_cast<size_t>(width) * 4);
    }
}

// With no surface (a zero-sized client), the context's original bitmap is selected back, so the
// previous surface bitmap is no longer selected here when its last shared_ptr goes.
void Attach(HDC hdc, WindowDC& record, const std::shared_ptr<Surface>& surface)
{
    SelectObject(hdc, surface ? static_cast<HGDIOBJ>(surface->bitmap) : record.defaultBitmap);
    record.surface = surface;
}

// own marks the class's shared CS_OWNDC context, which ReleaseDC keeps alive; paint marks a
// BeginPaint context, which ReleaseDC refuses and only EndPaint or FreeSurface deletes.
HDC MakeWindowDC(Window& window, bool own, bool paint)
{
    HDC hdc = CreateCompatibleDC(nullptr);
    if (hdc == nullptr)
    {
        return nullptr;
    }
    WindowDC record;
    record.hwnd = window.handle;
    record.own = own;
    record.paint = paint;
    // The context's initial bitmap is saved so Attach and DeleteWindowDC can select it back before
    // a surface bitmap is freed.
    record.defaultBitmap = GetCurrentObject(hdc, OBJ_BITMAP);
    // The record is not yet in dcs, so a rebuild triggered inside WindowSurface cannot attach it;
    // this Attach selects whatever surface results.
    Attach(hdc, record, WindowSurface(window));
    Global().dcs[hdc] = record;
    return hdc;
}

void DeleteWindowDC(HDC hdc)
{
    State& state = Global();
    // Unknown handles are ignored, so a second delete of the same context does nothing.
    auto found = state.dcs.find(hdc);
    if (found == state.dcs.end())
    {
        return;
    }
    // The surface bitmap is deselected before DeleteDC, so it is never deleted while still
    // selected into this context.
    SelectObject(hdc, found->second.defaultBitmap);
    // clip is the region handed over through GetDCEx, which the record owns.
    if (found->second.clip != nullptr)
    {
        DeleteObject(found->second.clip);
    }
    DeleteDC(hdc);
    state.dcs.erase(found); // drops the surface last
}

HDC OwnDC(Window& window)
{
    // Created once on first request and then reused by GetDC and BeginPaint until FreeSurface
    // deletes it.
    if (window.ownDC == nullptr)
    {
        window.ownDC = MakeWindowDC(window, true, false);
    }
    return window.ownDC;
}

// Clips hdc to the pieces of a region given in client coordinates.
void ClipTo(HDC hdc, const UpdateRegion& region)
{
    // Starts from an empty region and ORs each piece in. SelectClipRgn uses a copy, so the
    // combined region can be deleted right away. An empty update region yields an empty clip, so
    // nothing gets drawn.
    HRGN clip = CreateRectRgn(0, 0, 0, 0);
    for (const RECT& r : region.Rects())
    {
        HRGN piece = CreateRectRgnIndirect(&r);
        CombineRgn(clip, clip, piece, RGN_OR);
        DeleteObject(piece);
    }
    SelectClipRgn(hdc, clip);
    DeleteObject(clip);
}

std::vector<RECT> RectsOf(HRGN region)
{
    std::vector<RECT> rects;
    // The first call, with no buffer, asks for the byte size; a size smaller than the header means
    // there is nothing to read, giving an empty list.
    DWORD size = GetRegionData(region, 0, nullptr);
    if (size < sizeof(RGNDATAHEADER))
    {
        return rects;
    }
    std::vector<BYTE> buffer(size);
    auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
    if (GetRegionData(region, size, data) == 0)
    {
        return rects;
    }
    // The count is capped by what the returned buffer can hold, so a header claiming more
    // rectangles than were written cannot push the reads past the buffer.
    DWORD count =
        std::min<DWORD>(data->rdh.nCount, static_cast<DWORD>((size - sizeof(RGNDATAHEADER)) / sizeof(RECT)));
    const BYTE* first = buffer.data() + sizeof(RGNDATAHEADER);
    for (DWORD i = 0; i < count; ++i)
    {
        RECT r;
        std::memcpy(&r, first + i * sizeof(RECT), sizeof r);
        rects.push_back(r);
    }
    return rects;
}

void SendErase(HWND hwnd, const UpdateRegion& region)
{
    Window* window = Find(hwnd);
    if (window == nullptr)
    {
        return;
    }
    // A temporary non-paint context clipped to the region is deleted as soon as the message
    // returns; callers clear erasePending themselves before calling.
    HDC hdc = MakeWindowDC(*window, false, false);
    ClipTo(hdc, region);
    SendMessageA(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0);
    DeleteWindowDC(hdc);
}

Children ChildrenOf(UINT flags)
{
    // RDW_ALLCHILDREN wins when both child flags are set; neither flag gives Unclipped, which
    // stops at windows with WS_CLIPCHILDREN.
    if (flags & RDW_ALLCHILDREN)
    {
        return Children::All;
    }
    return (flags & RDW_NOCHILDREN) ? Children::None : Children::Unclipped;
}

void PaintNow(HWND hwnd, Children children)
{
    Window* window = Find(hwnd);
    if (window == nullptr || !Visible(*window))
    {
        return;
    }
    // WM_PAINT is sent synchronously to the window before its children, so painting goes
    // parent-first, depth-first.
    if (!window->update.Empty())
    {
        SendMessageA(hwnd, WM_PAINT, 0, 0);
    }
    // The window is looked up again because the WM_PAINT handler may have destroyed it, leaving
    // the earlier pointer dangling.
    if ((window = Find(hwnd)) == nullptr || children == Children::None ||
        (children == Children::Unclipped && (window->style & WS_CLIPCHILDREN)))
    {
        return;
    }
    // The child list is copied because painting a child can create or destroy windows and change
    // the vector being walked.
    std::vector<HWND> list = window->children;
    for (HWND child : list)
    {
        PaintNow(child, children);
    }
}

RECT ChildArea(const Window& child, const RECT& area)
{
    RECT r = area;
    // Shifts by the child's rect origin plus its frame offset. With rect.left 10 and frame.left 2,
    // parent x 15 becomes child x 3.
    OffsetRect(&r, -(child.rect.left + child.frame.left), -(child.rect.top + child.frame.top));
    return r;
}

} // namespace

BITMAPINFO TopDownInfo(int width, int height)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height makes the DIB top-down, so row y starts at bits + y*width*4, as CopyPixels
    // and StandInWindowPixel assume.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

Surface::~Surface()
{
    // Attach and DeleteWindowDC select the default bitmap back first, so the bitmap is not
    // selected in any of their contexts when the last owner releases it.
    if (bitmap != nullptr)
    {
        DeleteObject(bitmap);
    }
}

void ResizeSurface(Window& window)
{
    // Nothing is allocated here; the new size is recorded as pending, and WindowSurface builds it.
    int width = std::max(window.ClientWidth(), 0);
    int height = std::max(window.ClientHeight(), 0);
    // When already stale, the kept size from the first resize is only shrunk. Going 100x100 to
    // 50x50 to 200x200 keeps just the 50x50 corner, because the rest was outside the window at the
    // middle size.
    if (!window.surfaceStale)
    {
        int oldWidth = window.surface ? window.surface->width : 0;
        int oldHeight = window.surface ? window.surface->height : 0;
        // The same size with an existing surface changes nothing. A window without a surface still
        // goes stale, so one gets built.
        if (window.surface && oldWidth == width && oldHeight == height)
        {
            return;
        }
        window.surfaceStale = true;
        window.keptWidth = oldWidth;
        window.keptHeight = oldHeight;
    }
    window.pendingWidth = width;
    window.pendingHeight = height;
    window.keptWidth = std::min(window.keptWidth, width);
    window.keptHeight = std::min(window.keptHeight, height);
    // A context of the window draws on the new surface from now on.
    for (const auto& [hdc, record] : Global().dcs)
    {
        // One match is enough, because WindowSurface reattaches every context of the window.
        if (record.hwnd == window.handle)
        {
            WindowSurface(window);
            return;
        }
    }
}

const std::shared_ptr<Surface>& WindowSurface(const Window& window)
{
    if (!window.surfaceStale)
    {
        return window.surface;
    }
    // The flag is lowered before building, so a failed MakeSurface leaves the window with no
    // surface rather than retrying on every call.
    window.surfaceStale = false;
    std::shared_ptr<Surface> surface;
    // A zero width or height leaves surface null, and the window's contexts get their default
    // bitmap back.
    if (window.pendingWidth > 0 && window.pendingHeight > 0)
    {
        surface = MakeSurface(window.pendingWidth, window.pendingHeight);
        // Pixels are copied while the old surface is still held, before the assignment below
        // releases it.
        if (surface && window.surface)
        {
            CopyPixels(*window.surface, *surface, window.keptWidth, window.keptHeight);
        }
    }
    for (auto& [hdc, record] : Global().dcs)
    {
        if (record.hwnd == window.handle)
        {
            Attach(hdc, record, surface);
        }
    }
    // Each context has already been moved to the new surface, so this drops the window's reference
    // to the old one last.
    window.surface = surface;
    return window.surface;
}

void FreeSurface(Window& window)
{
    State& state = Global();
    // The CS_OWNDC context goes first and its handle is cleared, so a later OwnDC makes a fresh
    // one.
    if (window.ownDC != nullptr)
    {
        DeleteWindowDC(window.ownDC);
        window.ownDC = nullptr;
    }
    // Contexts from BeginPaint end with the window; those from GetDC stay
    // usable until released.
    std::vector<HDC> paintDCs;
    // Handles are collected first because DeleteWindowDC erases from the map being walked.
    for (auto& [hdc, record] : state.dcs)
    {
        if (record.hwnd == window.handle && record.paint)
        {
            paintDCs.push_back(hdc);
        }
    }
    for (HDC hdc : paintDCs)
    {
        DeleteWindowDC(hdc);
    }
    // GetDC contexts that remain keep their own reference in record.surface, so the old bitmap
    // stays alive while it is still selected into them.
    window.surface.reset();
    // Clearing the stale flag makes a later WindowSurface return null rather than build from an
    // old pending size.
    window.surfaceStale = false;
}

void InvalidateClient(Window& window, const RECT* rect, bool erase, Children children)
{
    // The desktop and hidden windows collect no update area. A null rect means the whole client;
    // otherwise it is clipped to the client, and an empty result adds nothing.
    if (IsDesktop(window) || !Visible(window))
    {
        return;
    }
    RECT client = window.ClientRect();
    RECT area = client;
    if (rect != nullptr && !IntersectRect(&area, rect, &client))
    {
        return;
    }
    if (IsRectEmpty(&area))
    {
        return;
    }
    window.update.Add(area);
    // This only ever raises the erase flag; it is lowered by validation, BeginPaint, RDW_NOERASE
    // or an early erase.
    window.erasePending = window.erasePending || erase;
    if (children == Children::None || (children == Children::Unclipped && (window.style & WS_CLIPCHILDREN)))
    {
        return;
    }
    // Each child gets the area in its own coordinates with the same mode, so Unclipped stops at
    // any descendant that has WS_CLIPCHILDREN.
    for (HWND hwnd : window.children)
    {
        if (Window* child = Find(hwnd))
        {
            RECT childArea = ChildArea(*child, area);
            InvalidateClient(*child, &childArea, erase, children);
        }
    }
}

void ValidateClient(Window& window, const RECT* rect)
{
    if (rect == nullptr)
    {
        window.update.Clear();
    }
    else
    {
        window.update.Subtract(*rect);
    }
    // The erase request is dropped only when nothing is left to paint; a partial validation keeps
    // it.
    if (window.update.Empty())
    {
        window.erasePending = false;
    }
}

void ReleaseOrphanDCs()
{
    std::vector<HDC> orphans;
    for (auto& [hdc, record] : Global().dcs)
    {
        // Screen contexts have no hwnd and are left alone. Others whose window is gone are deleted
        // in a second pass, since deletion erases from dcs.
        if (record.hwnd != nullptr && Find(record.hwnd) == nullptr)
        {
            orphans.push_back(hdc);
        }
    }
    for (HDC hdc : orphans)
    {
        DeleteWindowDC(hdc);
    }
}

} // namespace win32user

using namespace win32user;

HDC WINAPI GetDC(HWND hwnd)
{
    Locked lock;
    if (hwnd == nullptr || hwnd == Global().desktop)
    {
        // The screen: a context with the screen's properties and no pixels.
        HDC hdc = CreateCompatibleDC(nullptr);
        if (hdc != nullptr)
        {
            WindowDC record;
            record.defaultBitmap = GetCurrentObject(hdc, OBJ_BITMAP);
            Global().dcs[hdc] = record;
        }
        return hdc;
    }
    Window* window = Find(hwnd);
    if (window == nullptr)
    {
        return nullptr;
    }
    // CS_OWNDC classes get the same context on every call.
    if (window->windowClass->style & CS_OWNDC)
    {
        return OwnDC(*window);
    }
    return MakeWindowDC(*window, false, false);
}

HDC WINAPI GetDCEx(HWND hwnd, HRGN clip, DWORD flags)
{
    Locked lock;
    HDC hdc = GetDC(hwnd);
    if (hdc == nullptr)
    {
        return nullptr;
    }
    // The region is used only with one of the two flags, and DCX_INTERSECTRGN wins if both are
    // set. For a shared context the record takes the handle, and DeleteWindowDC deletes it. For
    // the CS_OWNDC context it is deleted at once after selection.
    if (clip != nullptr && (flags & (DCX_INTERSECTRGN | DCX_EXCLUDERGN)))
    {
        ExtSelectClipRgn(hdc, clip, (flags & DCX_INTERSECTRGN) ? RGN_AND : RGN_DIFF);
        auto found = Global().dcs.find(hdc);
        if (!found->second.own)
        {
            found->second.clip = clip;
        }
        else
        {
            DeleteObject(clip);
        }
    }
    return hdc;
}

HDC WINAPI GetWindowDC(HWND hwnd)
{
    Locked lock;
    // Gives the same client-surface context as GetDC.
    return GetDC(hwnd);
}

int WINAPI ReleaseDC(HWND, HDC hdc)
{
    Locked lock;
    State& state = Global();
    auto found = state.dcs.find(hdc);
    // The hwnd argument is ignored. BeginPaint contexts return 0 and must go through EndPaint.
    // CS_OWNDC contexts report success but stay alive.
    if (found == state.dcs.end() || found->second.paint)
    {
        return 0;
    }
    if (!found->second.own)
    {
        DeleteWindowDC(hdc);
    }
    return 1;
}

HWND WINAPI WindowFromDC(HDC hdc)
{
    Locked lock;
    State& state = Global();
    auto found = state.dcs.find(hdc);
    // Returns null for screen contexts, which have no hwnd, and for contexts whose window no
    // longer exists.
    if (found == state.dcs.end() || Find(found->second.hwnd) == nullptr)
    {
        return nullptr;
    }
    return found->second.hwnd;
}

HDC WINAPI BeginPaint(HWND hwnd, LPPAINTSTRUCT paint)
{
    Locked lock;
    State& state = Global();
    Window* window = Find(hwnd);
    if (window == nullptr || paint == nullptr)
    {
        return nullptr;
    }
    // The region and erase flag are captured before ValidateClient clears them. The clip and
    // rcPaint show what was pending, while the window's update region is already empty.
    UpdateRegion region = window->update;
    bool erase = window->erasePending;
    ValidateClient(*window, nullptr);

    bool own = (window->windowClass->style & CS_OWNDC) != 0;
    // The CS_OWNDC context is reused, and EndPaint only removes the clip set here.
    HDC hdc = own ? OwnDC(*window) : MakeWindowDC(*window, false, true);
    if (hdc == nullptr)
    {
        return nullptr;
    }
    ClipTo(hdc, region);
    WindowDC& record = state.dcs[hdc];
    // HideCaret is tried only when this window owns the caret, and its success is recorded so
    // EndPaint shows the caret exactly once.
    if (state.caret.exists && state.caret.owner == hwnd && HideCaret(hwnd))
    {
        record.caretHidden = true;
    }

    std::memset(paint, 0, sizeof *paint);
    paint->hdc = hdc;
    paint->rcPaint = region.Bounds();
    paint->fErase = FALSE;
    if (erase)
    {
        // fErase TRUE tells the caller the background still needs erasing; it happens when
        // WM_ERASEBKGND returns zero.
        paint->fErase = SendMessageA(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) ? FALSE : TRUE;
    }
    return hdc;
}

BOOL WINAPI EndPaint(HWND hwnd, const PAINTSTRUCT* paint)
{
    Locked lock;
    State& state = Global();
    if (paint == nullptr)
    {
        return FALSE;
    }
    // The context is found through paint->hdc; hwnd is used only to show the caret again.
    auto found = state.dcs.find(paint->hdc);
    if (found == state.dcs.end())
    {
        return FALSE;
    }
    if (found->second.caretHidden)
    {
        found->second.caretHidden = false;
        ShowCaret(hwnd);
    }
    // A CS_OWNDC context only loses its clip and stays usable. A GetDC context passed here is left
    // registered.
    if (found->second.own)
    {
        SelectClipRgn(paint->hdc, nullptr);
    }
    else if (found->second.paint)
    {
        DeleteWindowDC(paint->hdc);
    }
    return TRUE;
}

BOOL WINAPI InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase)
{
    Locked lock;
    if (hwnd == nullptr)
    {
        // A null hwnd invalidates the whole client of every top-level window and returns TRUE even
        // when there are none.
        std::vector<HWND> tops = Desktop().children;
        for (HWND top : tops)
        {
            if (Window* window = Find(top))
            {
                InvalidateClient(*window, nullptr, erase != FALSE, Children::Unclipped);
            }
        }
        return TRUE;
    }
    Window* window = Find(hwnd);
    if (window == nullptr)
    {
        return FALSE;
    }
    InvalidateClient(*window, rect, erase != FALSE, Children::Unclipped);
    return TRUE;
}

BOOL WINAPI InvalidateRgn(HWND hwnd, HRGN region, BOOL erase)
{
    Locked lock;
    if (region == nullptr)
    {
        return InvalidateRect(hwnd, nullptr, erase);
    }
    Window* window = Find(hwnd);
    if (window == nullptr)
    {
        return FALSE;
    }
    // Each rectangle of the region is treated as client coordinates and invalidated on its own,
    // together with unclipped children.
    for (const RECT& r : RectsOf(region))
    {
        InvalidateClient(*window, &r, erase != FALSE, Children::Unclipped);
    }
    return TRUE;
}

BOOL WINAPI ValidateRect(HWND hwnd, const RECT* rect)
{
    Locked lock;
    Window* window = Find(hwnd);
    if (window == nullptr)
    {
        return FALSE;
    }
    ValidateClient(*window, rect);
    return TRUE;
}

BOOL WINAPI ValidateRgn(HWND hwnd, HRGN region)
{
    Locked lock;
    Window* window = Find(hwnd);
    if (window == nullptr)
    {
        return FALSE;
    }
    if (region == nullptr)
    {
        ValidateClient(*window, nullptr);
        return TRUE;
    }
    // Each rectangle is subtracted in turn; once the region empties, the erase flag drops.
    for (const RECT& r : RectsOf(region))
    {
        ValidateClient(*window, &r);
    }
    return TRUE;
}

BOOL WINAPI UpdateWindow(HWND hwnd)
{
    Locked lock;
    Window* window = Find(hwnd);
    if (window == nullptr)
    {
        return FALSE;
    }
    // WM_PAINT is sent directly only when the window is visible and has a pending area; TRUE is
    // returned either way.
    if (Visible(*window) && !window->update.Empty())
    {
        SendMessageA(hwnd, WM_PAINT, 0, 0);
    }
    return TRUE;
}

BOOL WINAPI RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags)
{
    Locked lock;
    Window* window = Find(hwnd);
    if (window == nullptr)
    {
        return FALSE;
    }
    // A region wins over a rectangle, and with neither the whole client is used. RDW_INVALIDATE
    // beats RDW_VALIDATE for each rectangle.
    Children children = ChildrenOf(flags);
    std::vector<RECT> areas;
    if (region != nullptr)
    {
        areas = RectsOf(region);
    }
    else if (rect != nullptr)
    {
        areas.push_back(*rect);
    }
    else
    {
        areas.push_back(window->ClientRect());
    }
    for (const RECT& r : areas)
    {
        if (flags & RDW_INVALIDATE)
        {
            InvalidateClient(*window, &r, (flags & RDW_ERASE) != 0, children);
        }
        else if (flags & RDW_VALIDATE)
        {
            ValidateClient(*window, &r);
        }
    }
    // Applied after the loop, so RDW_NOERASE cancels an erase that RDW_ERASE just requested.
    if (flags & RDW_NOERASE)
    {
        window->erasePending = false;
    }
    if (flags & RDW_ERASENOW)
    {
        if (window->erasePending && !window->update.Empty())
        {
            // The flag is cleared before sending, so a WM_ERASEBKGND handler that asks again does
            // not erase twice.
            window->erasePending = false;
            SendErase(hwnd, window->update);
        }
    }
    if (flags & RDW_UPDATENOW)
    {
        PaintNow(hwnd, children);
    }
    return TRUE;
}

BOOL WINAPI GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase)
{
    Locked lock;
    Window* window = Find(hwnd);
    if (window == nullptr)
    {
        return FALSE;
    }
    // The result tells whether anything is pending, whatever the erase argument.
    bool pending = !window->update.Empty();
    if (rect != nullptr)
    {
        *rect = window->update.Bounds();
    }
    if (erase && pending && window->erasePending)
    {
        window->erasePending = false;
        SendErase(hwnd, window->update);
    }
    return pending ? TRUE : FALSE;
}

int WINAPI GetUpdateRgn(HWND hwnd, HRGN region, BOOL erase)
{
    Locked lock;
    Window* window = Find(hwnd);
    if (window == nullptr || region == nullptr)
    {
        return ERROR;
    }
    // The caller's region is emptied first and then receives the union of the update pieces.
    SetRectRgn(region, 0, 0, 0, 0);
    for (const RECT& r : window->update.Rects())
    {
        HRGN piece = CreateRectRgnIndirect(&r);
        CombineRgn(region, region, piece, RGN_OR);
        DeleteObject(piece);
    }
    size_t pieces = window->update.Rects().size();
    if (erase && pieces > 0 && window->erasePending)
    {
        window->erasePending = false;
        SendErase(hwnd, window->update);
    }
    // The kind comes from the piece count: 0 gives NULLREGION, 1 SIMPLEREGION, more COMPLEXREGION.
    return pieces == 0 ? NULLREGION : pieces == 1 ? SIMPLEREGION : COMPLEXREGION;
}

HBRUSH WINAPI GetSysColorBrush(int index)
{
    Locked lock;
    State& state = Global();
    // An index outside the cache array gives null. Brushes are made on first request and the same
    // cached handle is returned afterwards.
    if (index < 0 ||
        index >= static_cast<int>(sizeof state.sysColorBrushes / sizeof state.sysColorBrushes[0]))
    {
        return nullptr;
    }
    if (state.sysColorBrushes[index] == nullptr)
    {
        state.sysColorBrushes[index] = CreateSolidBrush(GetSysColor(index));
    }
    return state.sysColorBrushes[index];
}

bool StandInWindowSurface(HWND hwnd, StandInSurface* surface)
{
    Locked lock;
    Window* window = Find(hwnd);
    if (window == nullptr || surface == nullptr)
    {
        return false;
    }
    *surface = StandInSurface();
    // Calling WindowSurface builds any pending surface first. A window with no surface still
    // returns true, with the fields left zeroed.
    if (const auto& own = WindowSurface(*window))
    {
        surface->bits = own->bits;
        surface->width = own->width;
        surface->height = own->height;
        surface->stride = own->width * 4;
    }
    return true;
}

COLORREF StandInWindowPixel(HWND hwnd, int x, int y)
{
    Locked lock;
    StandInSurface surface;
    if (!StandInWindowSurface(hwnd, &surface) || x < 0 || y < 0 || x >= surface.width || y >= surface.height)
    {
        return CLR_INVALID;
    }
    const BYTE* pixel =
        static_cast<const BYTE*>(surface.bits) + static_cast<size_t>(y) * surface.stride + x * 4;
    // A 32-bit BI_RGB pixel is stored blue, green, red, reserved, so bytes 2, 1, 0 give the red,
    // green and blue of RGB.
    return RGB(pixel[2], pixel[1], pixel[0]);
}

bool StandInWriteWindowPng(HWND hwnd, const char* path)
{
    Locked lock;
    Window* window = Find(hwnd);
    // WindowSurface builds any pending surface, so window->surface is current when its bitmap is
    // written.
    if (window == nullptr || !WindowSurface(*window) || path == nullptr)
    {
        return false;
    }
    return StandInWriteBitmapPng(window->surface->bitmap, path) != FALSE;
}
