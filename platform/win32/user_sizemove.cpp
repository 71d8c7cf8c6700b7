// Moving and sizing a top-level window with the mouse, as its caption and
// sizing border ask: the window manager does it where one runs; else a
// loop of the window layer's own moves the window with the pointer.

#include "display_p.h"
#include "user_p.h"

#include <algorithm>

namespace win32user
{

namespace
{

// The direction of a window manager's move or resize by sizing edge
// (WMSZ_*, 0 for a move), as _NET_WM_MOVERESIZE numbers them.
int Direction(int edge)
{
    static const int directions[] = {8, 7, 3, 1, 0, 2, 5, 6, 4};
    return edge >= 0 && edge <= WMSZ_BOTTOMRIGHT ? directions[edge] : 8;
}

// The rectangle a drag by (dx, dy) makes of the start: moved whole, or the
// edges the sizing edge names, within the tracking sizes.
RECT Dragged(const RECT& start, int edge, int dx, int dy, const MINMAXINFO& limits)
{
    RECT rect = start;
    if (edge == 0)
    {
        OffsetRect(&rect, dx, dy);
        return rect;
    }
    const LONG minWidth = limits.ptMinTrackSize.x;
    const LONG maxWidth = std::max(limits.ptMaxTrackSize.x, minWidth);
    const LONG minHeight = limits.ptMinTrackSize.y;
    const LONG maxHeight = std::max(limits.ptMaxTrackSize.y, minHeight);
    if (edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT)
    {
        rect.left = std::clamp(start.left + dx, start.right - maxWidth, start.right - minWidth);
    }
    if (edge == WMSZ_RIGHT || edge == WMSZ_TOPRIGHT || edge == WMSZ_BOTTOMRIGHT)
    {
        rect.right = std::clamp(start.right + dx, start.left + minWidth, start.left + maxWidth);
    }
    if (edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT)
    {
        rect.top = std::clamp(start.top + dy, start.bottom - maxHeight, start.bottom - minHeight);
    }
    if (edge == WMSZ_BOTTOM || edge == WMSZ_BOTTOMLEFT || edge == WMSZ_BOTTOMRIGHT)
    {
        rect.bottom = std::clamp(start.bottom + dy, start.top + minHeight, start.top + maxHeight);
    }
    return rect;
}

bool IsMouse(UINT message)
{
    return (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
           (message >= WM_NCMOUSEMOVE && message <= WM_NCMBUTTONDBLCLK);
}

} // namespace

MINMAXINFO MinMaxInfo(HWND hwnd)
{
    MINMAXINFO info = {};
    Window* window = Find(hwnd);
    if (window == nullptr)
    {
        return info;
    }
    // Maximised, the sizing border lies just off the screen.
    const int border = FrameFor(window->style, window->exStyle).left;
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    info.ptMaxSize = {screenWidth + 2 * border, screenHeight + 2 * border};
    info.ptMaxPosition = {-border, -border};
    info.ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    info.ptMaxTrackSize = {screenWidth + 2 * border, screenHeight + 2 * border};
    SendMessageA(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    return info;
}

void MoveOrSize(HWND hwnd, int edge, POINT start)
{
    Window* window = Find(hwnd);
    if (window == nullptr || (window->style & (WS_CHILD | WS_MAXIMIZE | WS_MINIMIZE)) ||
        (edge != 0 && !(window->style & WS_THICKFRAME)))
    {
        return;
    }
    if (DisplayActive() && display::MoveResize(hwnd, Direction(edge), start))
    {
        // The manager has the pointer now; its release never comes here.
        StandInSetKeyState(VK_LBUTTON, false, false);
        return;
    }
    RECT original;
    GetWindowRect(hwnd, &original);
    const MINMAXINFO limits = edge != 0 ? MinMaxInfo(hwnd) : MINMAXINFO{};
    SetCapture(hwnd);
    SendMessageA(hwnd, WM_ENTERSIZEMOVE, 0, 0);
    ThreadQueue& self = CurrentQueue();
    bool cancelled = false;
    // Every mouse message is the loop's until the left button goes up; Esc
    // puts the window back, Enter keeps it where it is.
    while (IsWindow(hwnd) && GetCapture() == hwnd)
    {
        MSG msg;
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            if (WaitForInput(self, nullptr, 0, 0, false) != Waited::Again)
            {
                break;
            }
            continue;
        }
        if (msg.message == WM_QUIT)
        {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (msg.message == WM_KEYDOWN && (msg.wParam == VK_ESCAPE || msg.wParam == VK_RETURN))
        {
            cancelled = msg.wParam == VK_ESCAPE;
            break;
        }
        if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST)
        {
            continue;
        }
        if (!IsMouse(msg.message))
        {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            continue;
        }
        RECT rect = Dragged(original, edge, msg.pt.x - start.x, msg.pt.y - start.y, limits);
        SendMessageA(hwnd, edge != 0 ? WM_SIZING : WM_MOVING, static_cast<WPARAM>(edge),
                     reinterpret_cast<LPARAM>(&rect));
        SetWindowPos(hwnd, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                     SWP_NOZORDER | SWP_NOACTIVATE | (edge == 0 ? SWP_NOSIZE : 0));
        if (msg.message == WM_LBUTTONUP || msg.message == WM_NCLBUTTONUP)
        {
            break;
        }
    }
    if (cancelled)
    {
        SetWindowPos(hwnd, nullptr, original.left, original.top, original.right - original.left,
                     original.bottom - original.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (GetCapture() == hwnd)
    {
        ReleaseCapture();
    }
    if (IsWindow(hwnd))
    {
        SendMessageA(hwnd, WM_EXITSIZEMOVE, 0, 0);
    }
}

} // namespace win32user
