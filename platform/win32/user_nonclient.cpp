// The non-client area: frame, caption, menu bar and the standard scroll
// bars, with their hit testing, tracking and drawing.

#include "user_p.h"

#include <algorithm>
#include <climits>
#include <string>

namespace win32user
{

namespace
{

constexpr RECT kNone = {0, 0, 0, 0};

bool Inside(const RECT& rect, POINT point)
{
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

bool Empty(const RECT& rect)
{
    return rect.right <= rect.left || rect.bottom <= rect.top;
}

// Turns a screen point into window coordinates, with 0,0 at the top-left of the window rect, the
// space LayoutNonClient and the bar geometry work in.
POINT ToWindow(const Window& window, POINT screen)
{
    RECT bounds;
    GetWindowRect(window.handle, &bounds);
    return {screen.x - bounds.left, screen.y - bounds.top};
}

// The parts of a scroll bar along its length, in its own coordinates
// (0 at its top or left end).
struct BarGeometry
{
    int length = 0;
    int arrow = 0;
    int thumbStart = 0; // both 0 when there is no thumb
    int thumbEnd = 0;
    int lastPos = 0; // the largest position the thumb can take
};

// A bar counts as disabled when both its arrows are disabled or the whole window is; either way it
// gets no thumb and cannot be tracked.
bool BarDisabled(const Window& window, int bar)
{
    const ScrollBarState& s = window.scroll[bar];
    return (s.disabled & ESB_DISABLE_BOTH) == ESB_DISABLE_BOTH || (window.style & WS_DISABLED);
}

// Splits a bar of the given rect into arrows, track and thumb. Each arrow is the bar's thickness
// but never more than half its length. The thumb is left empty when the track has no room, the
// range is empty, a nonzero page covers the whole range, the bar is disabled, or the thumb would
// not fit. Example: length 100, thickness 16, min 0, max 99, page 10, pos 45 gives arrow 16, track
// 68, thumb max(8, 68*10/100) = 8, lastPos 90, offset 60*45/90 = 30, so the thumb runs from 46 to
// 54.
BarGeometry Geometry(const Window& window, int bar, const RECT& rect)
{
    BarGeometry g;
    bool vertical = bar == SB_VERT;
    g.length = vertical ? rect.bottom - rect.top : rect.right - rect.left;
    int thickness = vertical ? rect.right - rect.left : rect.bottom - rect.top;
    g.arrow = std::min(thickness, g.length / 2);
    const ScrollBarState& s = window.scroll[bar];
    // Range and page are worked in long long so that a range from INT_MIN to INT_MAX does not
    // overflow.
    long long range = static_cast<long long>(s.max) - s.min + 1;
    long long page = s.page;
    g.lastPos = static_cast<int>(std::max<long long>(s.min, s.max - std::max<long long>(page - 1, 0)));
    int track = g.length - 2 * g.arrow;
    if (track <= 0 || range <= 0 || (page > 0 && page >= range) || BarDisabled(window, bar))
    {
        return g;
    }
    // With no page the thumb has the system's fixed size; otherwise it is proportional to page
    // over range, and never under 8 pixels.
    int thumb = page == 0 ? GetSystemMetrics(vertical ? SM_CYVTHUMB : SM_CXHTHUMB)
                          : static_cast<int>(std::max<long long>(8, track * page / range));
    if (thumb > track)
    {
        return g;
    }
    long long span = static_cast<long long>(g.lastPos) - s.min;
    long long offset = span <= 0 ? 0 : (track - thumb) * (static_cast<long long>(std::clamp(s.pos, s.min, g.lastPos)) - s.min) / span;
    g.thumbStart = g.arrow + static_cast<int>(offset);
    g.thumbEnd = g.thumbStart + thumb;
    return g;
}

// Which part of a bar lies at a distance along it: 0 the first arrow, 1 the
// track before the thumb, 2 the thumb, 3 the track after it, 4 the second
// arrow.
int PartAt(const BarGeometry& g, int along)
{
    if (along < g.arrow)
    {
        return 0;
    }
    if (along >= g.length - g.arrow)
    {
        return 4;
    }
    // Without a thumb the track is split at the middle of the bar, so a press still pages up or
    // down.
    if (g.thumbEnd == 0)
    {
        return along < g.length / 2 ? 1 : 3;
    }
    if (along < g.thumbStart)
    {
        return 1;
    }
    return along < g.thumbEnd ? 2 : 3;
}

// The inverse of Geometry: maps a thumb start along the bar to a position, rounding to the
// nearest. With the example above the free track is 100 - 32 - 8 = 60 and a start of 46 gives
// offset 30, so (90*30 + 30)/60 = 45, the position it came from.
int PositionFor(const Window& window, int bar, const BarGeometry& g, int thumbStart)
{
    const ScrollBarState& s = window.scroll[bar];
    int track = g.length - 2 * g.arrow - (g.thumbEnd - g.thumbStart);
    if (track <= 0)
    {
        return s.min;
    }
    long long span = static_cast<long long>(g.lastPos) - s.min;
    long long offset = std::clamp(thumbStart - g.arrow, 0, track);
    return static_cast<int>(s.min + (span * offset + track / 2) / track);
}

void SendScroll(HWND hwnd, int bar, int code, int pos)
{
    SendMessageA(hwnd, bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL,
                 MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(pos)), 0);
}

// Tracking state is cleared before capture is released, so any message that arrives while
// releasing sees no tracking in progress.
void StopTracking()
{
    State& state = Global();
    HWND hwnd = state.scrollTracking;
    state.scrollTracking = nullptr;
    state.scrollTrackPart = -1;
    if (hwnd != nullptr && GetCapture() == hwnd)
    {
        ReleaseCapture();
    }
}

// Which bars a window shows, as the ones its style names.
bool Shows(const Window& window, int bar)
{
    return (window.style & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL)) != 0;
}

// Only the horizontal and vertical window bars are handled here; any other bar value yields null
// so the API entry points fail.
Window* StandardBar(HWND hwnd, int bar)
{
    if (bar != SB_HORZ && bar != SB_VERT)
    {
        return nullptr;
    }
    return Find(hwnd);
}

// Shows or hides the bars the mask names; the frame and client area follow.
void SetBarsShown(HWND hwnd, DWORD mask, bool show)
{
    // Returns early when the style is unchanged, so the frame is not recalculated needlessly.
    Window* window = Find(hwnd);
    if (window == nullptr)
    {
        return;
    }
    DWORD style = show ? (window->style | mask) : (window->style & ~mask);
    if (style == window->style)
    {
        return;
    }
    window->style = style;
    // SWP_FRAMECHANGED makes the system recalculate the non-client area, so the client rect
    // shrinks or grows to match the new bars.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// Keeps a position between min and the last position a page allows, the same bound Geometry uses:
// max 99 with page 10 allows up to 90, and page 0 allows up to max.
int Clamp(const ScrollBarState& s, int pos)
{
    int last = static_cast<int>(std::max<long long>(s.min, s.max - std::max<long long>(static_cast<long long>(s.page) - 1, 0)));
    return std::clamp(pos, s.min, last);
}

// The caption font is created once and kept in the global state for every later caption; the
// negative height asks for a character height in logical units.
HFONT CaptionFont()
{
    State& state = Global();
    if (state.captionFont == nullptr)
    {
        state.captionFont = CreateFontA(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0,
                                        VARIABLE_PITCH | FF_SWISS, "MS Shell Dlg");
    }
    return state.captionFont;
}

// A caption as it fits a width in the font selected: whole, or cut where
// what is kept and an ellipsis (U+2026, Windows-1252 0x85) fit.
std::string FittedCaption(HDC hdc, const std::string& text, int width)
{
    const auto fits = [&](const std::string& shown)
    {
        SIZE size = {0, 0};
        GetTextExtentPoint32A(hdc, shown.data(), static_cast<int>(shown.size()), &size);
        return size.cx <= width;
    };
    if (fits(text))
    {
        return text;
    }
    const std::string ellipsis = "\x85";
    // Binary search for the longest prefix, in bytes, that fits with the ellipsis; rounding the
    // middle up keeps the loop from stalling when high is low plus one. If no prefix fits, only
    // the ellipsis is returned.
    size_t low = 0;
    size_t high = text.size();
    while (low < high)
    {
        const size_t middle = (low + high + 1) / 2;
        if (fits(text.substr(0, middle) + ellipsis))
        {
            low = middle;
        }
        else
        {
            high = middle - 1;
        }
    }
    return text.substr(0, low) + ellipsis;
}

// Paints one bar into the window DC at its rect in window coordinates: the track fill, the two
// arrow buttons and, when the geometry has one, a raised thumb. An empty rect, as a hidden bar
// gets from LayoutNonClient, paints nothing.
void PaintBar(const Window& window, HDC hdc, int bar, const RECT& rect)
{
    if (Empty(rect))
    {
        return;
    }
    bool vertical = bar == SB_VERT;
    BarGeometry g = Geometry(window, bar, rect);
    const ScrollBarState& s = window.scroll[bar];
    bool disabled = BarDisabled(window, bar);
    RECT first = rect;
    RECT second = rect;
    if (vertical)
    {
        first.bottom = first.top + g.arrow;
        second.top = second.bottom - g.arrow;
    }
    else
    {
        first.right = first.left + g.arrow;
        second.left = second.right - g.arrow;
    }
    RECT track = rect;
    (vertical ? track.top : track.left) += g.arrow;
    (vertical ? track.bottom : track.right) -= g.arrow;
    if (!Empty(track))
    {
        HBRUSH brush = CreateSolidBrush(RGB(234, 234, 230));
        FillRect(hdc, &track, brush);
        DeleteObject(brush);
    }
    State& state = Global();
    bool tracking = state.scrollTracking == window.handle && state.scrollTrackBar == bar;
    // An arrow is drawn inactive when the bar is disabled or that arrow alone is, and pushed while
    // a press on it is being tracked.
    auto arrowState = [&](int part, UINT disableFlag)
    {
        UINT flags = (disabled || (s.disabled & disableFlag)) ? DFCS_INACTIVE : 0;
        if (tracking && state.scrollTrackPart == part)
        {
            flags |= DFCS_PUSHED | DFCS_FLAT;
        }
        return flags;
    };
    DrawFrameControl(hdc, &first, DFC_SCROLL,
                     (vertical ? DFCS_SCROLLUP : DFCS_SCROLLLEFT) | arrowState(0, ESB_DISABLE_LTUP));
    DrawFrameControl(hdc, &second, DFC_SCROLL,
                     (vertical ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT) | arrowState(4, ESB_DISABLE_RTDN));
    if (g.thumbEnd > g.thumbStart)
    {
        RECT thumb = rect;
        if (vertical)
        {
            thumb.top = rect.top + g.thumbStart;
            thumb.bottom = rect.top + g.thumbEnd;
        }
        else
        {
            thumb.left = rect.left + g.thumbStart;
            thumb.right = rect.left + g.thumbEnd;
        }
        DrawEdge(hdc, &thumb, EDGE_RAISED, BF_RECT | BF_MIDDLE);
    }
}

} // namespace

// Lays out the non-client parts in window coordinates from the outside in: frame, caption with its
// close box, menu bar, then the bars, the size box and what is left as client. Parts a window
// lacks stay empty rects, which the hit test and painting skip.
NonClientLayout LayoutNonClient(const Window& window)
{
    NonClientLayout layout = {kNone, kNone, kNone, {kNone, kNone}, kNone, kNone};
    int width = window.rect.right - window.rect.left;
    int height = window.rect.bottom - window.rect.top;
    RECT frame = FrameFor(window.style, window.exStyle);
    bool caption = (window.style & WS_CAPTION) == WS_CAPTION;
    int captionHeight = caption ? GetSystemMetrics(SM_CYCAPTION) : 0;
    // The frame's top is taken to include the caption, so the caption starts a caption height
    // above it.
    RECT inner = {frame.left, frame.top - captionHeight, width - frame.right, height - frame.bottom};
    if (caption)
    {
        layout.caption = {inner.left, inner.top, inner.right, inner.top + captionHeight};
        inner.top = layout.caption.bottom;
        if (window.style & WS_SYSMENU)
        {
            int size = captionHeight - 4;
            layout.closeBox = {layout.caption.right - 2 - size, layout.caption.top + 2, layout.caption.right - 2,
                               layout.caption.top + 2 + size};
        }
    }
    // Only top-level windows with a menu get a menu bar.
    if (!(window.style & WS_CHILD) && window.menu != nullptr)
    {
        layout.menuBar = {inner.left, inner.top, inner.right, inner.top + GetSystemMetrics(SM_CYMENU)};
        inner.top = layout.menuBar.bottom;
    }
    int vertical = (window.style & WS_VSCROLL) ? GetSystemMetrics(SM_CXVSCROLL) : 0;
    int horizontal = (window.style & WS_HSCROLL) ? GetSystemMetrics(SM_CYHSCROLL) : 0;
    if (vertical)
    {
        // The vertical bar stops above the horizontal one; the corner between them is the size
        // box.
        layout.bars[SB_VERT] = {inner.right - vertical, inner.top, inner.right, inner.bottom - horizontal};
    }
    if (horizontal)
    {
        layout.bars[SB_HORZ] = {inner.left, inner.bottom - horizontal, inner.right - vertical, inner.bottom};
    }
    if (vertical && horizontal)
    {
        layout.sizeBox = {inner.right - vertical, inner.bottom - horizontal, inner.right, inner.bottom};
    }
    // The client rect is clamped to zero width or height when the frame and bars leave no room.
    layout.client = {inner.left, inner.top, std::max(inner.left, inner.right - vertical),
                     std::max(inner.top, inner.bottom - horizontal)};
    return layout;
}

// Tests the parts in order and returns the code of the first one holding the point. The close box
// lies inside the caption, so it is tested first; anything outside every part is frame.
LRESULT NonClientHitTest(const Window& window, POINT screen)
{
    POINT point = ToWindow(window, screen);
    RECT outer = {0, 0, window.rect.right - window.rect.left, window.rect.bottom - window.rect.top};
    if (!Inside(outer, point))
    {
        return HTNOWHERE;
    }
    NonClientLayout layout = LayoutNonClient(window);
    if (Inside(layout.client, point))
    {
        return HTCLIENT;
    }
    if (Inside(layout.closeBox, point))
    {
        return HTCLOSE;
    }
    if (Inside(layout.caption, point))
    {
        return HTCAPTION;
    }
    if (Inside(layout.menuBar, point))
    {
        return HTMENU;
    }
    if (Inside(layout.bars[SB_VERT], point))
    {
        return HTVSCROLL;
    }
    if (Inside(layout.bars[SB_HORZ], point))
    {
        return HTHSCROLL;
    }
    if (Inside(layout.sizeBox, point))
    {
        return HTGROWBOX;
    }
    if (window.style & WS_THICKFRAME)
    {
        // The sizing border: its sides, and a caption's height of it at
        // each end for the corners.
        int border = std::max<int>(FrameFor(window.style, window.exStyle).left, 1);
        int corner = GetSystemMetrics(SM_CYCAPTION);
        // On a side edge the top and bottom bands are a caption height tall, and on the top or
        // bottom edge the left and right bands are as wide; e.g. a point on the left border within
        // a caption height of the top gives HTTOPLEFT.
        bool left = point.x < border;
        bool right = point.x >= outer.right - border;
        bool top = point.y < border;
        bool bottom = point.y >= outer.bottom - border;
        if (left || right)
        {
            top = point.y < corner;
            bottom = point.y >= outer.bottom - corner;
        }
        else if (top || bottom)
        {
            left = point.x < corner;
            right = point.x >= outer.right - corner;
        }
        static const LRESULT codes[3][3] = {{HTTOPLEFT, HTTOP, HTTOPRIGHT},
                                            {HTLEFT, HTBORDER, HTRIGHT},
                                            {HTBOTTOMLEFT, HTBOTTOM, HTBOTTOMRIGHT}};
        return codes[top ? 0 : bottom ? 2 : 1][left ? 0 : right ? 2 : 1];
    }
    return HTBORDER;
}

// Begins a press on a bar: finds the part under the point, records it with the offset of the press
// into the thumb, captures the mouse and sends the first scroll code. A press on a disabled arrow
// is ignored.
void StartScrollTracking(HWND hwnd, int bar, POINT screen)
{
    Window* window = Find(hwnd);
    if (window == nullptr || BarDisabled(*window, bar))
    {
        return;
    }
    RECT rect = LayoutNonClient(*window).bars[bar];
    POINT point = ToWindow(*window, screen);
    BarGeometry g = Geometry(*window, bar, rect);
    int along = bar == SB_VERT ? point.y - rect.top : point.x - rect.left;
    int part = PartAt(g, along);
    const ScrollBarState& s = window->scroll[bar];
    if ((part == 0 && (s.disabled & ESB_DISABLE_LTUP)) || (part == 4 && (s.disabled & ESB_DISABLE_RTDN)))
    {
        return;
    }
    State& state = Global();
    state.scrollTracking = hwnd;
    state.scrollTrackBar = bar;
    state.scrollTrackPart = part;
    // The grab offset keeps the same point of the thumb under the cursor while it is dragged.
    state.scrollTrackGrab = along - g.thumbStart;
    window->scroll[bar].trackPos = window->scroll[bar].pos;
    SetCapture(hwnd);
    // Indexed by part; the thumb sends nothing until it moves.
    static const int codes[] = {SB_LINEUP, SB_PAGEUP, -1, SB_PAGEDOWN, SB_LINEDOWN};
    if (codes[part] >= 0)
    {
        SendScroll(hwnd, bar, codes[part], 0);
    }
}

// Handles mouse messages for the window whose bar is being tracked, returning true when it
// consumed one. Losing capture or the window ends tracking. Moves only report a thumb drag; the
// button release ends tracking and sends the final codes; other mouse messages are swallowed while
// tracking.
bool TrackScrollMessage(const MSG& msg)
{
    State& state = Global();
    if (state.scrollTracking == nullptr || msg.hwnd != state.scrollTracking)
    {
        return false;
    }
    if (msg.message < WM_MOUSEFIRST || msg.message > WM_MOUSELAST)
    {
        return false;
    }
    HWND hwnd = msg.hwnd;
    Window* window = Find(hwnd);
    if (window == nullptr || GetCapture() != hwnd)
    {
        StopTracking();
        return false;
    }
    int bar = state.scrollTrackBar;
    // The coordinates are cast through SHORT so that a drag above or left of the client area gives
    // negative values.
    POINT client = {static_cast<SHORT>(LOWORD(msg.lParam)), static_cast<SHORT>(HIWORD(msg.lParam))};
    ClientToScreen(hwnd, &client);
    POINT point = ToWindow(*window, client);
    RECT rect = LayoutNonClient(*window).bars[bar];
    BarGeometry g = Geometry(*window, bar, rect);
    int along = bar == SB_VERT ? point.y - rect.top : point.x - rect.left;
    bool thumb = state.scrollTrackPart == 2;
    if (msg.message == WM_MOUSEMOVE)
    {
        if (thumb)
        {
            int pos = PositionFor(*window, bar, g, along - state.scrollTrackGrab);
            if (pos != window->scroll[bar].trackPos)
            {
                window->scroll[bar].trackPos = pos;
                SendScroll(hwnd, bar, SB_THUMBTRACK, pos);
            }
        }
        return true;
    }
    if (msg.message == WM_LBUTTONUP)
    {
        StopTracking();
        // The window is looked up again because releasing capture sends messages to the window
        // that may run its code.
        if (thumb && (window = Find(hwnd)) != nullptr)
        {
            SendScroll(hwnd, bar, SB_THUMBPOSITION, window->scroll[bar].trackPos);
        }
        SendScroll(hwnd, bar, SB_ENDSCROLL, 0);
    }
    return true;
}

// Paints the whole non-client area: the face colour, the border edge, the caption with its fitted
// text and close box, the menu bar and both bars.
void PaintNonClient(const Window& window, HDC hdc)
{
    NonClientLayout layout = LayoutNonClient(window);
    int width = window.rect.right - window.rect.left;
    int height = window.rect.bottom - window.rect.top;
    RECT outer = {0, 0, width, height};
    // The frame: the face colour under everything that is not client.
    HRGN face = CreateRectRgnIndirect(&outer);
    HRGN client = CreateRectRgnIndirect(&layout.client);
    // The client rect is cut out of the region so the fill never paints over client content.
    CombineRgn(face, face, client, RGN_DIFF);
    FillRgn(hdc, face, GetSysColorBrush(COLOR_BTNFACE));
    DeleteObject(face);
    DeleteObject(client);
    RECT frame = FrameFor(window.style, window.exStyle);
    if (frame.left > 0)
    {
        RECT edge = outer;
        if ((window.style & WS_THICKFRAME) || (window.style & WS_DLGFRAME) ||
            (window.exStyle & WS_EX_DLGMODALFRAME))
        {
            DrawEdge(hdc, &edge, EDGE_RAISED, BF_RECT);
        }
        else if (window.exStyle & WS_EX_CLIENTEDGE)
        {
            DrawEdge(hdc, &edge, EDGE_SUNKEN, BF_RECT);
        }
        else
        {
            FrameRect(hdc, &edge, GetSysColorBrush(COLOR_WINDOWFRAME));
        }
    }
    if (!Empty(layout.caption))
    {
        HWND active = GetActiveWindow();
        bool isActive = active == window.handle;
        FillRect(hdc, &layout.caption, GetSysColorBrush(isActive ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
        RECT text = layout.caption;
        text.left += 4;
        if (!Empty(layout.closeBox))
        {
            text.right = layout.closeBox.left - 2;
        }
        // Font, background mode and text colour are restored afterwards so the DC is left as it
        // was given.
        HGDIOBJ oldFont = SelectObject(hdc, CaptionFont());
        int oldMode = SetBkMode(hdc, TRANSPARENT);
        COLORREF oldColour = SetTextColor(hdc, GetSysColor(isActive ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
        const std::string shown = FittedCaption(hdc, window.text, text.right - text.left);
        DrawTextA(hdc, shown.c_str(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        SetTextColor(hdc, oldColour);
        SetBkMode(hdc, oldMode);
        SelectObject(hdc, oldFont);
        if (!Empty(layout.closeBox))
        {
            RECT box = layout.closeBox;
            DrawFrameControl(hdc, &box, DFC_CAPTION, DFCS_CAPTIONCLOSE);
        }
    }
    if (!Empty(layout.menuBar))
    {
        PaintMenuBar(window.menu, hdc, layout.menuBar, !(window.style & WS_DISABLED));
    }
    PaintBar(window, hdc, SB_HORZ, layout.bars[SB_HORZ]);
    PaintBar(window, hdc, SB_VERT, layout.bars[SB_VERT]);
}

} // namespace win32user

using namespace win32user;

// Stores the clamped position and returns the previous one; the redraw flag is ignored.
int WINAPI SetScrollPos(HWND hwnd, int bar, int pos, BOOL)
{
    Locked lock;
    Window* window = StandardBar(hwnd, bar);
    if (window == nullptr)
    {
        return 0;
    }
    ScrollBarState& s = window->scroll[bar];
    int old = s.pos;
    s.pos = Clamp(s, pos);
    return old;
}

int WINAPI GetScrollPos(HWND hwnd, int bar)
{
    Locked lock;
    Window* window = StandardBar(hwnd, bar);
    return window ? window->scroll[bar].pos : 0;
}

BOOL WINAPI SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw)
{
    Locked lock;
    // Ranges wider than INT_MAX are refused before any state is changed.
    if (static_cast<long long>(maxPos) - minPos > INT_MAX)
    {
        return FALSE;
    }
    SCROLLINFO info = {sizeof info, SIF_RANGE, minPos, maxPos, 0, 0, 0};
    return StandardBar(hwnd, bar) && SetScrollInfo(hwnd, bar, &info, redraw) >= 0;
}

BOOL WINAPI GetScrollRange(HWND hwnd, int bar, LPINT minPos, LPINT maxPos)
{
    Locked lock;
    Window* window = StandardBar(hwnd, bar);
    if (window == nullptr || minPos == nullptr || maxPos == nullptr)
    {
        return FALSE;
    }
    *minPos = window->scroll[bar].min;
    *maxPos = window->scroll[bar].max;
    return TRUE;
}

// Applies the masked fields in order range, page, position, then clamps the position to the
// result, and returns that position. A range with nMin above nMax leaves everything unchanged.
int WINAPI SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL)
{
    Locked lock;
    Window* window = StandardBar(hwnd, bar);
    if (window == nullptr || info == nullptr || info->cbSize != sizeof(SCROLLINFO))
    {
        return 0;
    }
    ScrollBarState& s = window->scroll[bar];
    if (info->fMask & SIF_RANGE)
    {
        if (info->nMin > info->nMax)
        {
            return s.pos;
        }
        s.min = info->nMin;
        s.max = info->nMax;
    }
    if (info->fMask & SIF_PAGE)
    {
        long long range = static_cast<long long>(s.max) - s.min + 1;
        // The page is limited to the size of the range.
        s.page = static_cast<UINT>(std::min<long long>(info->nPage, range));
    }
    if (info->fMask & SIF_POS)
    {
        s.pos = info->nPos;
    }
    s.pos = Clamp(s, s.pos);
    if (info->fMask & (SIF_RANGE | SIF_PAGE))
    {
        // A standard bar shows while there is something to scroll; with
        // SIF_DISABLENOSCROLL it stays and is disabled instead.
        long long range = static_cast<long long>(s.max) - s.min + 1;
        // Example: min 0, max 99 with page 100 is not scrollable, so the bar is hidden, or kept
        // and disabled with SIF_DISABLENOSCROLL; with page 10 it is shown and enabled.
        bool scrollable = range > 1 && (s.page == 0 || s.page < range);
        DWORD mask = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
        if (info->fMask & SIF_DISABLENOSCROLL)
        {
            s.disabled = scrollable ? 0 : ESB_DISABLE_BOTH;
            SetBarsShown(hwnd, mask, true);
        }
        else if (scrollable != Shows(*window, bar))
        {
            SetBarsShown(hwnd, mask, scrollable);
        }
        // The window is looked up again because repositioning the frame sends messages to the
        // window.
        if ((window = Find(hwnd)) == nullptr)
        {
            return 0;
        }
    }
    return window->scroll[bar].pos;
}

BOOL WINAPI GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info)
{
    Locked lock;
    Window* window = StandardBar(hwnd, bar);
    // At least one SIF field must be requested.
    if (window == nullptr || info == nullptr || info->cbSize != sizeof(SCROLLINFO) ||
        !(info->fMask & SIF_ALL))
    {
        return FALSE;
    }
    const ScrollBarState& s = window->scroll[bar];
    if (info->fMask & SIF_RANGE)
    {
        info->nMin = s.min;
        info->nMax = s.max;
    }
    if (info->fMask & SIF_PAGE)
    {
        info->nPage = s.page;
    }
    if (info->fMask & SIF_POS)
    {
        info->nPos = s.pos;
    }
    if (info->fMask & SIF_TRACKPOS)
    {
        State& state = Global();
        bool tracking = state.scrollTracking == hwnd && state.scrollTrackBar == bar;
        // The track position is only distinct while this bar is being dragged; otherwise it
        // reports the position.
        info->nTrackPos = tracking ? s.trackPos : s.pos;
    }
    return TRUE;
}

// Reports a bar's rect in screen coordinates, its arrow size and thumb extent measured from the
// bar's start, and per-part states where entry 0 is the whole bar and entries 1 to 5 are the parts
// of PartAt plus one.
BOOL WINAPI GetScrollBarInfo(HWND hwnd, LONG object, PSCROLLBARINFO info)
{
    Locked lock;
    int bar = object == OBJID_VSCROLL ? SB_VERT : object == OBJID_HSCROLL ? SB_HORZ : -1;
    Window* window = StandardBar(hwnd, bar);
    if (window == nullptr || info == nullptr || info->cbSize != sizeof(SCROLLBARINFO))
    {
        return FALSE;
    }
    NonClientLayout layout = LayoutNonClient(*window);
    RECT rect = layout.bars[bar];
    bool shown = Shows(*window, bar);
    if (!shown)
    {
        // Where the bar would be.
        DWORD style = window->style;
        // The style is changed only for the layout call and then restored.
        window->style |= bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
        rect = LayoutNonClient(*window).bars[bar];
        window->style = style;
    }
    BarGeometry g = Geometry(*window, bar, rect);
    RECT bounds;
    GetWindowRect(hwnd, &bounds);
    info->rcScrollBar = rect;
    OffsetRect(&info->rcScrollBar, bounds.left, bounds.top);
    info->dxyLineButton = g.arrow;
    info->xyThumbTop = g.thumbStart;
    info->xyThumbBottom = g.thumbEnd;
    info->reserved = 0;
    std::fill(std::begin(info->rgstate), std::end(info->rgstate), 0);
    const ScrollBarState& s = window->scroll[bar];
    if (!shown)
    {
        info->rgstate[0] = STATE_SYSTEM_INVISIBLE;
    }
    if (BarDisabled(*window, bar))
    {
        info->rgstate[0] |= STATE_SYSTEM_UNAVAILABLE;
    }
    if (s.disabled & ESB_DISABLE_LTUP)
    {
        info->rgstate[1] = STATE_SYSTEM_UNAVAILABLE;
    }
    if (s.disabled & ESB_DISABLE_RTDN)
    {
        info->rgstate[5] = STATE_SYSTEM_UNAVAILABLE;
    }
    if (g.thumbEnd == 0)
    {
        info->rgstate[3] = STATE_SYSTEM_INVISIBLE;
    }
    State& state = Global();
    if (state.scrollTracking == hwnd && state.scrollTrackBar == bar && state.scrollTrackPart >= 0)
    {
        // The part being pressed maps to its entry by adding one, as in PartAt's numbering.
        info->rgstate[state.scrollTrackPart + 1] |= STATE_SYSTEM_PRESSED;
    }
    return TRUE;
}

// Sets which arrows are disabled on the named bars, keeping only the ESB_DISABLE_BOTH bits, and
// returns TRUE only when some bar's state changed; control bars are refused.
BOOL WINAPI EnableScrollBar(HWND hwnd, UINT bars, UINT arrows)
{
    Locked lock;
    Window* window = Find(hwnd);
    if (window == nullptr || bars > SB_BOTH || bars == SB_CTL)
    {
        return FALSE;
    }
    bool changed = false;
    for (int bar : {SB_HORZ, SB_VERT})
    {
        if (bars == static_cast<UINT>(bar) || bars == SB_BOTH)
        {
            UINT state = arrows & ESB_DISABLE_BOTH;
            changed = changed || window->scroll[bar].disabled != state;
            window->scroll[bar].disabled = state;
        }
    }
    return changed ? TRUE : FALSE;
}

BOOL WINAPI ShowScrollBar(HWND hwnd, int bar, BOOL show)
{
    Locked lock;
    if (Find(hwnd) == nullptr)
    {
        return FALSE;
    }
    switch (bar)
    {
        case SB_HORZ:
            SetBarsShown(hwnd, WS_HSCROLL, show != FALSE);
            return TRUE;
        case SB_VERT:
            SetBarsShown(hwnd, WS_VSCROLL, show != FALSE);
            return TRUE;
        case SB_BOTH:
            SetBarsShown(hwnd, WS_HSCROLL | WS_VSCROLL, show != FALSE);
            return TRUE;
        // A control bar is its own window, so it is shown or hidden as a whole.
        case SB_CTL:
            ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE);
            return TRUE;
        default:
            return FALSE;
    }
}
