// The picture of a window as the screen would show it: its frame, caption,
// menu bar and scroll bars, its client surface with the caret, and its
// children in z-order over it, each clipped to its parent's client area.

#include "standin.h"
#include "user_p.h"

namespace win32user
{

namespace
{

// Renders a window and its visible descendants into a GDI device context, and packages the result
// as a new top-down DIB section or as a PNG file. ComposeWindow paints the frame at the window's
// origin, clips to the client area, copies in the window's stored surface except its hollow
// rectangle, draws the caret, then recurses into the children from the back of the list forward,
// so earlier-listed children land on top. Each level saves and restores the DC, so its clip
// narrowing reaches only its own subtree. The bitmap returned by WindowPicture belongs to the
// caller.
void PutSurface(HDC hdc, const Surface& surface, int x, int y)
{
    BITMAPINFO info = TopDownInfo(surface.width, surface.height);
    StretchDIBits(hdc, x, y, surface.width, surface.height, 0, 0, surface.width, surface.height, surface.bits,
                  &info, DIB_RGB_COLORS, SRCCOPY);
}

} // namespace

// Draws the window with its top-left at origin in device coordinates; a child's rect is taken
// relative to its parent's client corner.
void ComposeWindow(const Window& window, HDC hdc, POINT origin)
{
    int saved = SaveDC(hdc);
    POINT previous;
    // Non-client painting works from the window's own corner, so the viewport origin moves there
    // and is put back before the client steps, which use absolute coordinates.
    SetViewportOrgEx(hdc, origin.x, origin.y, &previous);
    PaintNonClient(window, hdc);
    SetViewportOrgEx(hdc, previous.x, previous.y, nullptr);
    POINT client = {origin.x + window.frame.left, origin.y + window.frame.top};
    // Intersecting narrows the clip the caller's level left, so a child's drawing stays inside
    // every ancestor's client area.
    IntersectClipRect(hdc, client.x, client.y, client.x + window.ClientWidth(), client.y + window.ClientHeight());
    if (const auto& surface = WindowSurface(window))
    {
        // A nested save lets the hollow's exclusion be undone before the caret and children are
        // drawn, so they can still appear inside the hollow.
        int inside = SaveDC(hdc);
        if (!IsRectEmpty(&window.hollow))
        {
            ExcludeClipRect(hdc, client.x + window.hollow.left, client.y + window.hollow.top,
                            client.x + window.hollow.right, client.y + window.hollow.bottom);
        }
        PutSurface(hdc, *surface, client.x, client.y);
        RestoreDC(hdc, inside);
    }
    DrawCaret(window, hdc, client);
    // Walking the list backwards paints the last child first and the first child last, on top.
    for (auto it = window.children.rbegin(); it != window.children.rend(); ++it)
    {
        // Children are held as handles; one that no longer resolves, or lacks WS_VISIBLE, is
        // skipped.
        const Window* child = Find(*it);
        if (child != nullptr && (child->style & WS_VISIBLE))
        {
            ComposeWindow(*child, hdc, {client.x + child->rect.left, client.y + child->rect.top});
        }
    }
    RestoreDC(hdc, saved);
}

// Sized to the whole window rect; null for an empty rect or a failed allocation, and the caller
// must delete a returned bitmap.
HBITMAP WindowPicture(const Window& window)
{
    int width = window.rect.right - window.rect.left;
    int height = window.rect.bottom - window.rect.top;
    if (width <= 0 || height <= 0)
    {
        return nullptr;
    }
    BITMAPINFO info = TopDownInfo(width, height);
    void* bits = nullptr;
    HBITMAP picture = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (picture == nullptr)
    {
        return nullptr;
    }
    HDC hdc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(hdc, picture);
    ComposeWindow(window, hdc, {0, 0});
    // The bitmap is selected back out before the DC is deleted so it can be handed out.
    SelectObject(hdc, old);
    DeleteDC(hdc);
    return picture;
}

} // namespace win32user

using namespace win32user;

HBITMAP StandInWindowPicture(HWND hwnd)
{
    Locked lock;
    Window* window = Find(hwnd);
    return window ? WindowPicture(*window) : nullptr;
}

bool StandInWriteWindowPicturePng(HWND hwnd, const char* path)
{
    Locked lock;
    HBITMAP picture = StandInWindowPicture(hwnd);
    // A bitmap made before a null path is found is deleted, so neither failure leaks a handle.
    if (picture == nullptr || path == nullptr)
    {
        if (picture != nullptr)
        {
            DeleteObject(picture);
        }
        return false;
    }
    bool written = StandInWriteBitmapPng(picture, path) != FALSE;
    DeleteObject(picture);
    return written;
}
