// Window classes, the window tree, geometry, window longs and the default
// window procedure.

#include "user_p.h"
#include "winbase.h"
#include "winerror.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <strings.h>

namespace win32user
{

namespace
{

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;
// Where the first overlapped window with a default position goes.
constexpr int kDefaultX = 26;
constexpr int kDefaultY = 26;

// Each call adds 4 to state.nextHandle and returns the result as a handle, so handles keep growing
// and this function never gives out the same value twice. The desktop takes the first one in
// MakeState.
HWND NewHandle(State& state)
{
    state.nextHandle += 4;
    return reinterpret_cast<HWND>(state.nextHandle);
}

// Builds the shared state with the desktop as its only window: a visible popup that covers the
// whole screen, stored in state.windows like any other window so that Desktop() can reach it. Find
// refuses its handle; FindOrDesktop maps it, and null, to this window. The cursor starts at the
// screen centre, (640, 512).
State* MakeState()
{
    auto* state = new State;
    auto desktop = std::make_unique<Window>();
    desktop->handle = NewHandle(*state);
    desktop->style = WS_VISIBLE | WS_POPUP | WS_CLIPCHILDREN;
    desktop->rect = {0, 0, kScreenWidth, kScreenHeight};
    desktop->text = "Desktop";
    state->desktop = desktop->handle;
    state->windows[desktop->handle] = std::move(desktop);
    state->cursorPos = {kScreenWidth / 2, kScreenHeight / 2};
    return state;
}

// A null name finds nothing. Names that pass IS_INTRESOURCE are compared with each class's atom,
// and string names are compared without case, so "Button" and "BUTTON" find the same class.
// RegisterSystemClasses runs before every search, so the standard classes can be found even before
// any window exists.
WindowClass* FindClass(LPCSTR name)
{
    if (name == nullptr)
    {
        return nullptr;
    }
    // The classes of the standard controls and dialogs exist from the start.
    RegisterSystemClasses();
    for (auto& windowClass : Global().classes)
    {
        if (IS_INTRESOURCE(name) ? windowClass->atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name))
                                 : strcasecmp(windowClass->name.c_str(), name) == 0)
        {
            return windowClass.get();
        }
    }
    return nullptr;
}

// Returns 0, and registers nothing, for a null or integer name, a class without a procedure, a
// name already taken (compared without case, through FindClass), or a negative extra byte count.
// Otherwise the class gets the next atom from state.nextAtom and zeroed class extra bytes. It is
// stored behind a unique_ptr, so the WindowClass pointers that windows hold stay valid while the
// vector grows.
ATOM AddClass(WindowClass windowClass, LPCSTR name)
{
    if (name == nullptr || IS_INTRESOURCE(name) || windowClass.proc == nullptr ||
        FindClass(name) != nullptr || windowClass.classExtra < 0 || windowClass.windowExtra < 0)
    {
        return 0;
    }
    State& state = Global();
    windowClass.name = name;
    windowClass.atom = state.nextAtom++;
    // Only the class's own extra bytes are made here; each window's extra bytes are sized from
    // windowExtra in CreateWindowExA.
    windowClass.extra.assign(static_cast<size_t>(windowClass.classExtra), 0);
    state.classes.push_back(std::make_unique<WindowClass>(std::move(windowClass)));
    return state.classes.back()->atom;
}

// A window that comes into view is painted whole, with every child.
void InvalidateTree(Window& window)
{
    if (!(window.style & WS_VISIBLE))
    {
        return;
    }
    // Children::None limits this call to the window's own client area; the loop below reaches each
    // child itself. Because it returns at the first hidden window, a hidden window's whole subtree
    // is skipped, even children that carry WS_VISIBLE.
    InvalidateClient(window, nullptr, true, Children::None);
    for (HWND hwnd : window.children)
    {
        if (Window* child = Find(hwnd))
        {
            InvalidateTree(*child);
        }
    }
}

bool IsTopmost(const Window& window)
{
    return (window.exStyle & WS_EX_TOPMOST) != 0;
}

// An owned window stays above its owner, as a dialog above its frame: one
// that has come below its owner goes just above it, several in the order
// they had.
void KeepOwnedAbove(std::vector<HWND>& siblings)
{
    // Each move shifts the indices, so a pass stops at its first move and a fresh pass starts,
    // until one pass moves nothing. Index 0 is the top. For example, with [F, X, D1, D2] and D1
    // and D2 both owned by F, the first pass gives [D1, F, X, D2] and the second gives [D1, D2, F,
    // X], so D1 stays above D2.
    for (bool moved = true; moved;)
    {
        moved = false;
        for (size_t i = 0; i < siblings.size() && !moved; ++i)
        {
            Window* window = Find(siblings[i]);
            if (window == nullptr || window->owner == nullptr)
            {
                continue;
            }
            const auto below = siblings.begin() + static_cast<std::ptrdiff_t>(i);
            // Only the entries above position i are searched: an owner found there means the owned
            // window lies beneath it and must move. The owned window is then inserted at the
            // owner's old index, which puts it just above the owner.
            const auto owner = std::find(siblings.begin(), below, window->owner);
            if (owner != below)
            {
                const HWND owned = siblings[i];
                const auto at = owner - siblings.begin();
                siblings.erase(below);
                siblings.insert(siblings.begin() + at, owned);
                moved = true;
            }
        }
    }
}

// Puts hwnd among its siblings: new windows and HWND_TOP go to the top of
// their band (topmost windows stay above the others).
void PlaceInZOrder(Window& parent, Window& window, HWND insertAfter)
{
    auto& siblings = parent.children;
    // The handle is removed first so that it is never listed twice, and so that a window moving
    // among its current siblings is placed again from scratch. In the children list, index 0 is
    // the top of the z-order.
    siblings.erase(std::remove(siblings.begin(), siblings.end(), window.handle), siblings.end());
    // HWND_TOPMOST sets the topmost flag. HWND_NOTOPMOST and HWND_BOTTOM clear it, so a window
    // sent to the bottom also leaves the topmost band.
    if (insertAfter == HWND_TOPMOST)
    {
        window.exStyle |= WS_EX_TOPMOST;
    }
    else if (insertAfter == HWND_NOTOPMOST || insertAfter == HWND_BOTTOM)
    {
        window.exStyle &= ~static_cast<DWORD>(WS_EX_TOPMOST);
    }

    size_t index = 0;
    if (insertAfter == HWND_BOTTOM)
    {
        index = siblings.size();
    }
    else if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST)
    {
        // A window that is not topmost skips past the run of topmost siblings at the front of the
        // list, while a topmost one stays at index 0. For example, placing N2 with HWND_TOP among
        // [T1, T2, N1], where T1 and T2 are topmost, gives index 2 and the list [T1, T2, N2, N1].
        if (!IsTopmost(window))
        {
            while (index < siblings.size() && Find(siblings[index]) && IsTopmost(*Find(siblings[index])))
            {
                ++index;
            }
        }
    }
    else
    {
        // The window goes just after insertAfter. A handle that is not a sibling gives index 0,
        // the very top, and the topmost band is not checked in this case.
        auto after = std::find(siblings.begin(), siblings.end(), insertAfter);
        index = after == siblings.end() ? 0 : static_cast<size_t>(after - siblings.begin()) + 1;
    }
    siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(index), window.handle);
    // The owner ordering is applied only to the desktop's children, the top-level windows, because
    // only they have owners.
    if (IsDesktop(parent))
    {
        KeepOwnedAbove(siblings);
    }
}

// Climbs parents while the window is a child and its parent is a real window. The desktop is never
// returned, because Find refuses it. A top-level handle returns itself, and an unknown handle
// returns null.
HWND RootOf(HWND hwnd)
{
    Window* window = Find(hwnd);
    while (window != nullptr && (window->style & WS_CHILD) && Find(window->parent) != nullptr)
    {
        window = Find(window->parent);
    }
    return window ? window->handle : nullptr;
}

// Whether hwnd is owner itself or is owned by it, directly or through
// others.
bool OwnedBy(HWND hwnd, HWND owner)
{
    // Each step goes to the top-level root of the current window's owner, so an owner recorded as
    // a child window counts through its top-level ancestor. The loop ends at a window without an
    // owner, because Find(RootOf(nullptr)) is null.
    for (Window* window = Find(hwnd); window != nullptr; window = Find(RootOf(window->owner)))
    {
        if (window->handle == owner)
        {
            return true;
        }
    }
    return false;
}

void NotifyParents(Window& window, UINT event)
{
    // Only child windows notify their parents, and WS_EX_NOPARENTNOTIFY on the child silences the
    // whole chain.
    if (!(window.style & WS_CHILD) || (window.exStyle & WS_EX_NOPARENTNOTIFY))
    {
        return;
    }
    HWND child = window.handle;
    // The low word carries the event (WM_CREATE or WM_DESTROY) and the high word carries the
    // child's id. lParam carries the handle of the window that started the chain, at every level.
    WPARAM wParam = MAKEWPARAM(event, static_cast<WORD>(window.id));
    // The loop runs while the parent is a real window, so the desktop is never notified. A
    // top-level parent is told and then ends the chain, because it is not a child.
    for (HWND parent = window.parent; Window* p = Find(parent);)
    {
        SendMessageA(parent, WM_PARENTNOTIFY, wParam, reinterpret_cast<LPARAM>(child));
        // The handler may have destroyed the parent, so it is looked up again before its style and
        // parent are read.
        p = Find(parent);
        if (p == nullptr || !(p->style & WS_CHILD) || (p->exStyle & WS_EX_NOPARENTNOTIFY))
        {
            break;
        }
        parent = p->parent;
    }
}

// The whole subtree is flagged before any message goes out. A Destroy reached again from a
// WM_DESTROY handler for any of these windows then returns FALSE instead of starting over.
void MarkDestroying(Window& window)
{
    window.destroying = true;
    for (HWND child : window.children)
    {
        if (Window* c = Find(child))
        {
            MarkDestroying(*c);
        }
    }
}

// WM_DESTROY goes to the window first and then down to its children, while
// all of them still exist.
void SendDestroy(HWND hwnd)
{
    if (Find(hwnd) == nullptr)
    {
        return;
    }
    SendMessageA(hwnd, WM_DESTROY, 0, 0);
    Window* window = Find(hwnd);
    if (window == nullptr)
    {
        return;
    }
    // The list is copied because a handler can destroy or reparent children while the loop walks
    // them.
    std::vector<HWND> children = window->children;
    for (HWND child : children)
    {
        SendDestroy(child);
    }
}

// WM_NCDESTROY goes to the children before their parent; each window is
// freed right after its own.
void FinishDestroy(HWND hwnd)
{
    Window* window = Find(hwnd);
    if (window == nullptr)
    {
        return;
    }
    // Children are finished first, from a copy of the list, because each one unlinks itself from
    // this window's children as it is freed.
    std::vector<HWND> children = window->children;
    for (HWND child : children)
    {
        FinishDestroy(child);
    }
    KillTimersOf(hwnd);
    ForgetWindowInput(hwnd);
    // WM_NCDESTROY is sent while the window is still in state.windows, so its handler can still
    // reach the window through Find. Timers and input state are dropped just before it.
    SendMessageA(hwnd, WM_NCDESTROY, 0, 0);

    State& state = Global();
    auto found = state.windows.find(hwnd);
    if (found == state.windows.end())
    {
        return;
    }
    // Once erased from the map, the handle no longer resolves, even though the object is still
    // alive in dead.
    std::unique_ptr<Window> dead = std::move(found->second);
    state.windows.erase(found);
    // A window's menu bar goes with it.
    if (!(dead->style & WS_CHILD) && dead->menu != nullptr)
    {
        DestroyMenu(dead->menu);
    }
    DropMessagesFor(hwnd);
    FreeSurface(*dead);
    // FindOrDesktop is used so that a top-level window is also removed from the desktop's
    // children.
    if (Window* parent = FindOrDesktop(dead->parent))
    {
        auto& siblings = parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), hwnd), siblings.end());
    }
    // Windows this one owned are left without an owner instead of holding a handle that no longer
    // resolves. Destroy normally removes them earlier, but the failed-creation path in
    // CreateWindowExA comes straight here.
    for (auto& [handle, other] : state.windows)
    {
        if (other->owner == hwnd)
        {
            other->owner = nullptr;
        }
    }
    dead->destroyed = true;
    dead->children.clear();
    // The object is not freed here. It is kept in destroyedWindows with destroyed set and no
    // children, and in this file only StandInResetUser empties that list.
    state.destroyedWindows.push_back(std::move(dead));
}

// Reads a LONG, which is sign-extended, or a LONG_PTR at any byte offset, using memcpy so the
// offset need not be aligned. A negative offset, or one where the read would pass the end, gives
// 0. For example, with 8 extra bytes a LONG at index 4 is read, but at index 5 the result is 0.
LONG_PTR ReadExtra(const std::vector<BYTE>& extra, int index, size_t size)
{
    if (index < 0 || static_cast<size_t>(index) + size > extra.size())
    {
        return 0;
    }
    if (size == sizeof(LONG))
    {
        LONG value;
        std::memcpy(&value, extra.data() + index, sizeof value);
        return value;
    }
    LONG_PTR value;
    std::memcpy(&value, extra.data() + index, sizeof value);
    return value;
}

// Returns the previous value. When the offset is out of range it writes nothing and returns 0. A
// LONG-sized write stores only the value truncated to LONG, and leaves the bytes after it
// untouched.
LONG_PTR WriteExtra(std::vector<BYTE>& extra, int index, size_t size, LONG_PTR value)
{
    LONG_PTR old = ReadExtra(extra, index, size);
    if (index < 0 || static_cast<size_t>(index) + size > extra.size())
    {
        return 0;
    }
    if (size == sizeof(LONG))
    {
        LONG narrow = static_cast<LONG>(value);
        std::memcpy(extra.data() + index, &narrow, sizeof narrow);
    }
    else
    {
        std::memcpy(extra.data() + index, &value, sizeof value);
    }
    return old;
}

// The caller must pass a live window, because the first lookup is not checked. The handler of
// WM_STYLECHANGING may edit styleNew, and whatever it holds afterwards is stored. WM_STYLECHANGED
// then reports the same structure. The cached frame is not recomputed here, so the client area
// moves only after SetWindowPos with SWP_FRAMECHANGED.
void SetStyle(HWND hwnd, int index, DWORD value)
{
    STYLESTRUCT change;
    Window* window = Find(hwnd);
    change.styleOld = index == GWL_STYLE ? window->style : window->exStyle;
    change.styleNew = value;
    SendMessageA(hwnd, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&change));
    // The window is looked up again because the first handler may have destroyed it.
    window = Find(hwnd);
    if (window == nullptr)
    {
        return;
    }
    (index == GWL_STYLE ? window->style : window->exStyle) = change.styleNew;
    SendMessageA(hwnd, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&change));
}

// Named indices read window fields, and every other index is treated as an offset into the
// window's extra bytes, read at the given width. GWLP_HWNDPARENT gives the parent for a child and
// the owner otherwise. Styles pass through LONG, so a style with its top bit set comes back
// negative from GetWindowLongPtrA.
LONG_PTR GetLong(HWND hwnd, int index, size_t size)
{
    Window* window = Find(hwnd);
    if (window == nullptr)
    {
        return 0;
    }
    switch (index)
    {
        case GWLP_WNDPROC:
            return reinterpret_cast<LONG_PTR>(window->proc);
        case GWLP_HINSTANCE:
            return reinterpret_cast<LONG_PTR>(window->instance);
        case GWLP_HWNDPARENT:
            return reinterpret_cast<LONG_PTR>((window->style & WS_CHILD) ? window->parent : window->owner);
        case GWLP_ID:
            return window->id;
        case GWL_STYLE:
            return static_cast<LONG>(window->style);
        case GWL_EXSTYLE:
            return static_cast<LONG>(window->exStyle);
        case GWLP_USERDATA:
            return window->userData;
        default:
            return ReadExtra(window->extra, index, size);
    }
}

// The return value is the old value, read through GetLong before anything changes. Offsets into
// the extra bytes return WriteExtra's own result instead, which is 0 when the offset is out of
// range.
LONG_PTR SetLong(HWND hwnd, int index, size_t size, LONG_PTR value)
{
    Window* window = Find(hwnd);
    if (window == nullptr)
    {
        return 0;
    }
    LONG_PTR old = GetLong(hwnd, index, size);
    switch (index)
    {
        case GWLP_WNDPROC:
            window->proc = reinterpret_cast<WNDPROC>(value);
            break;
        case GWLP_HINSTANCE:
            window->instance = reinterpret_cast<HINSTANCE>(value);
            break;
        case GWLP_HWNDPARENT:
            // For a child window, GWLP_HWNDPARENT changes nothing and only the old value is
            // returned; SetParent is the way to move a child.
            if (!(window->style & WS_CHILD))
            {
                // The new owner is reduced to its top-level root. For example, passing a control
                // inside dialog D makes D the owner, and passing null clears the owner.
                const HWND owner = RootOf(reinterpret_cast<HWND>(value));
                // OwnedBy also holds when owner is hwnd itself, so a window can never own itself.
                if (OwnedBy(owner, hwnd))
                {
                    // Owners that went round would have no root owner.
                    SetLastError(ERROR_INVALID_PARAMETER);
                    return old;
                }
                window->owner = owner;
            }
            break;
        case GWLP_ID:
            window->id = value;
            break;
        case GWL_STYLE:
        case GWL_EXSTYLE:
            SetStyle(hwnd, index, static_cast<DWORD>(value));
            break;
        case GWLP_USERDATA:
            window->userData = value;
            break;
        default:
            return WriteExtra(window->extra, index, size, value);
    }
    return old;
}

// When the window is top-level, or its parent is gone, the result is left as the caller set it, so
// callers preset the default answer.
void ForwardToParent(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    Window* window = Find(hwnd);
    if (window && (window->style & WS_CHILD) && Find(window->parent))
    {
        *result = SendMessageA(window->parent, message, wParam, lParam);
    }
}

} // namespace

// The state is made on the first call, so the desktop exists before any other function looks at
// windows. Every lookup in this file goes through this function.
State& Global()
{
    static State* state = MakeState();
    return *state;
}

// Returns null for a null handle, for the desktop, and for unknown or destroyed handles. Every
// check of the form Find(x) == nullptr therefore treats the desktop as no window at all.
Window* Find(HWND hwnd)
{
    State& state = Global();
    if (hwnd == nullptr || hwnd == state.desktop)
    {
        return nullptr;
    }
    auto found = state.windows.find(hwnd);
    return found == state.windows.end() ? nullptr : found->second.get();
}

// Null and the desktop's handle both give the desktop; an unknown handle still gives null.
Window* FindOrDesktop(HWND hwnd)
{
    State& state = Global();
    if (hwnd == nullptr || hwnd == state.desktop)
    {
        return &Desktop();
    }
    return Find(hwnd);
}

Window& Desktop()
{
    State& state = Global();
    return *state.windows.at(state.desktop);
}

bool IsDesktop(const Window& window)
{
    return window.handle == Global().desktop;
}

RECT Window::ClientRect() const
{
    return {0, 0, ClientWidth(), ClientHeight()};
}

// The client width is the outer width minus the left and right frame, and never goes below 0. For
// example, a window 200 wide with a left frame of 4 and a right frame of 20 (a border plus a
// scroll bar) has a client width of 176.
int Window::ClientWidth() const
{
    return std::max(0, rect.right - rect.left - frame.left - frame.right);
}

int Window::ClientHeight() const
{
    return std::max(0, rect.bottom - rect.top - frame.top - frame.bottom);
}

// Each window's rect is relative to its parent's client area, so the offsets are summed up the
// parent chain. Owners play no part. For example, a top-level window at (100, 50) with frame left
// 3 and top 22 has its client at (103, 72), and a frameless child at (10, 10) inside it starts at
// (113, 82).
POINT ClientOriginOnScreen(const Window& window)
{
    if (IsDesktop(window))
    {
        return {0, 0};
    }
    POINT origin = {0, 0};
    if (Window* parent = FindOrDesktop(window.parent))
    {
        origin = ClientOriginOnScreen(*parent);
    }
    return {origin.x + window.rect.left + window.frame.left, origin.y + window.rect.top + window.frame.top};
}

// One border width applies to all four sides. It comes from whichever of thick frame, dialog frame
// or thin border is found first in that order, so only one of them counts. Client and static edges
// add to it. All sides use the SM_CX metrics, and a full caption adds its height to the top only.
RECT FrameFor(DWORD style, DWORD exStyle)
{
    int border = 0;
    if (style & WS_THICKFRAME)
    {
        border = GetSystemMetrics(SM_CXFRAME);
    }
    else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
    {
        border = GetSystemMetrics(SM_CXDLGFRAME);
    }
    else if (style & WS_BORDER)
    {
        border = GetSystemMetrics(SM_CXBORDER);
    }
    if (exStyle & WS_EX_CLIENTEDGE)
    {
        border += GetSystemMetrics(SM_CXEDGE);
    }
    if (exStyle & WS_EX_STATICEDGE)
    {
        border += GetSystemMetrics(SM_CXBORDER);
    }
    RECT frame = {border, border, border, border};
    // WS_CAPTION is WS_BORDER together with WS_DLGFRAME, so both bits must be set. A lone
    // WS_BORDER does not count as a caption.
    if ((style & WS_CAPTION) == WS_CAPTION)
    {
        frame.top += GetSystemMetrics(SM_CYCAPTION);
    }
    return frame;
}

RECT WindowFrame(const Window& window)
{
    RECT frame = FrameFor(window.style, window.exStyle);
    if (!(window.style & WS_CHILD) && window.menu != nullptr)
    {
        frame.top += GetSystemMetrics(SM_CYMENU);
    }
    if (window.style & WS_VSCROLL)
    {
        frame.right += GetSystemMetrics(SM_CXVSCROLL);
    }
    if (window.style & WS_HSCROLL)
    {
        frame.bottom += GetSystemMetrics(SM_CYHSCROLL);
    }
    return frame;
}


// A window counts as visible only if it and every parent up to the desktop carry WS_VISIBLE;
// owners are not checked. If the chain reaches a parent that no longer resolves, the loop ends and
// the answer is true.
bool Visible(const Window& window)
{
    for (const Window* w = &window; w != nullptr && !IsDesktop(*w); w = FindOrDesktop(w->parent))
    {
        if (!(w->style & WS_VISIBLE))
        {
            return false;
        }
    }
    return true;
}

// Walks the same parent chain as Visible, so a child of a disabled window counts as disabled even
// when its own flag is clear.
bool Enabled(const Window& window)
{
    for (const Window* w = &window; w != nullptr && !IsDesktop(*w); w = FindOrDesktop(w->parent))
    {
        if (w->style & WS_DISABLED)
        {
            return false;
        }
    }
    return true;
}

namespace
{

// The deepest visible window under a point given in the client coordinates
// of parent; disabled child windows are passed over.
HWND HitChildren(const Window& parent, POINT point, bool* inClient)
{
    // Children are checked from the top of the z-order down, and the first window that takes the
    // point wins.
    for (HWND hwnd : parent.children)
    {
        const Window* window = Find(hwnd);
        if (window == nullptr || !(window->style & WS_VISIBLE))
        {
            continue;
        }
        // Disabled top-level windows can still be hit; only disabled children are passed over.
        if ((window->style & WS_CHILD) && (window->style & WS_DISABLED))
        {
            continue;
        }
        const RECT& r = window->rect;
        // The rect is in the parent's client coordinates; the left and top edges are inside it,
        // and the right and bottom edges are outside.
        if (point.x < r.left || point.x >= r.right || point.y < r.top || point.y >= r.bottom)
        {
            continue;
        }
        // The point is moved into this window's client coordinates. A point that lies in the rect
        // but outside the client area is on the frame, and the window is returned as a non-client
        // hit.
        POINT client = {point.x - r.left - window->frame.left, point.y - r.top - window->frame.top};
        if (client.x < 0 || client.y < 0 || client.x >= window->ClientWidth() ||
            client.y >= window->ClientHeight())
        {
            *inClient = false;
            return hwnd;
        }
        // Deeper children are tried before the window itself, so the innermost window under the
        // point wins.
        if (HWND child = HitChildren(*window, client, inClient))
        {
            return child;
        }
        // A point inside the window's hollow rectangle, in client coordinates, is not taken by
        // this window. The scan goes on to siblings lower in the z-order.
        if (PtInRect(&window->hollow, client))
        {
            continue;
        }
        *inClient = true;
        return hwnd;
    }
    return nullptr;
}

} // namespace

// The desktop's client origin is (0, 0), so screen coordinates can be used directly as the
// desktop's client coordinates. The result is null when no window is under the point, and inClient
// is then left false.
HWND HitTest(POINT screen, bool* inClient)
{
    *inClient = false;
    return HitChildren(Desktop(), screen, inClient);
}

namespace
{

// WNDCLASSA and WNDCLASSEXA carry these fields under the same names.
template <typename ClassDescription>
WindowClass ClassFrom(const ClassDescription& wndClass)
{
    WindowClass windowClass;
    windowClass.style = wndClass.style;
    windowClass.proc = wndClass.lpfnWndProc;
    windowClass.classExtra = wndClass.cbClsExtra;
    windowClass.windowExtra = wndClass.cbWndExtra;
    windowClass.instance = wndClass.hInstance;
    windowClass.icon = wndClass.hIcon;
    windowClass.cursor = wndClass.hCursor;
    windowClass.background = wndClass.hbrBackground;
    windowClass.menuName = wndClass.lpszMenuName;
    return windowClass;
}

} // namespace

// The steps run in order: owned windows first, the parent notification, the input handover, then
// marking the subtree, WM_DESTROY top-down, WM_NCDESTROY bottom-up with freeing, and finally a
// repaint of the uncovered area. Any handler may destroy hwnd along the way, so after each step
// the window is looked up again. If it is gone, someone else finished the job and the result is
// TRUE; if it is already being destroyed, the result is FALSE.
BOOL Destroy(HWND hwnd)
{
    Locked lock;
    Window* window = Find(hwnd);
    // destroying is set once SendDestroy is about to start, so a nested call made from WM_DESTROY
    // fails here.
    if (window == nullptr || window->destroying)
    {
        return FALSE;
    }
    // Owned windows go before their owner.
    std::vector<HWND> owned;
    // The owned windows are collected first, because each Destroy below changes state.windows
    // while the loop would still be walking it.
    for (auto& [handle, other] : Global().windows)
    {
        if (other->owner == hwnd)
        {
            owned.push_back(handle);
        }
    }
    for (HWND handle : owned)
    {
        Destroy(handle);
    }
    if ((window = Find(hwnd)) == nullptr || window->destroying)
    {
        return window == nullptr ? TRUE : FALSE;
    }
    NotifyParents(*window, WM_DESTROY);
    if ((window = Find(hwnd)) == nullptr || window->destroying)
    {
        return window == nullptr ? TRUE : FALSE;
    }
    HandOverInput(hwnd);
    if ((window = Find(hwnd)) == nullptr || window->destroying)
    {
        return window == nullptr ? TRUE : FALSE;
    }
    // The visibility, area and parent are saved now, because FinishDestroy frees the window.
    bool wasVisible = Visible(*window);
    RECT area = window->rect;
    HWND parent = window->parent;
    MarkDestroying(*window);
    SendDestroy(hwnd);
    FinishDestroy(hwnd);
    if (wasVisible)
    {
        // A top-level window's parent is the desktop, which Find refuses, so only a child repaints
        // its parent here. area is in the parent's client coordinates.
        if (Window* p = Find(parent))
        {
            InvalidateClient(*p, &area, true, Children::Unclipped);
        }
    }
    return TRUE;
}

} // namespace win32user

using namespace win32user;

ATOM WINAPI RegisterClassA(const WNDCLASSA* wndClass)
{
    Locked lock;
    // A null description registers nothing and returns 0.
    if (wndClass == nullptr)
    {
        return 0;
    }
    return AddClass(ClassFrom(*wndClass), wndClass->lpszClassName);
}

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* wndClass)
{
    Locked lock;
    // cbSize must equal sizeof(WNDCLASSEXA) exactly.
    if (wndClass == nullptr || wndClass->cbSize != sizeof(WNDCLASSEXA))
    {
        return 0;
    }
    WindowClass windowClass = ClassFrom(*wndClass);
    windowClass.iconSmall = wndClass->hIconSm;
    return AddClass(std::move(windowClass), wndClass->lpszClassName);
}

// Fails while any live window uses the class, because each window holds a pointer to it. Windows
// already in destroyedWindows are not checked. The instance argument is ignored.
BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE)
{
    Locked lock;
    WindowClass* windowClass = FindClass(className);
    if (windowClass == nullptr)
    {
        return FALSE;
    }
    State& state = Global();
    for (auto& [hwnd, window] : state.windows)
    {
        if (window->windowClass == windowClass)
        {
            return FALSE;
        }
    }
    // Erasing the unique_ptr destroys the class, so pointers to it become invalid.
    std::erase_if(state.classes, [&](const auto& c) { return c.get() == windowClass; });
    return TRUE;
}

// The instance is ignored. lpszClassName gets the caller's own pointer back, so an atom passed in
// comes back as an atom.
BOOL WINAPI GetClassInfoA(HINSTANCE, LPCSTR className, LPWNDCLASSA wndClass)
{
    Locked lock;
    WindowClass* windowClass = FindClass(className);
    if (windowClass == nullptr || wndClass == nullptr)
    {
        return FALSE;
    }
    wndClass->style = windowClass->style;
    wndClass->lpfnWndProc = windowClass->proc;
    wndClass->cbClsExtra = windowClass->classExtra;
    wndClass->cbWndExtra = windowClass->windowExtra;
    wndClass->hInstance = windowClass->instance;
    wndClass->hIcon = windowClass->icon;
    wndClass->hCursor = windowClass->cursor;
    wndClass->hbrBackground = windowClass->background;
    wndClass->lpszMenuName = windowClass->menuName;
    wndClass->lpszClassName = className;
    return TRUE;
}

// Fills in the plain fields through GetClassInfoA, then adds the small icon. It returns the class
// atom instead of TRUE, which is nonzero for any class registered through AddClass.
BOOL WINAPI GetClassInfoExA(HINSTANCE instance, LPCSTR className, LPWNDCLASSEXA wndClass)
{
    Locked lock;
    WindowClass* windowClass = FindClass(className);
    if (windowClass == nullptr || wndClass == nullptr)
    {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return FALSE;
    }
    WNDCLASSA plain{};
    GetClassInfoA(instance, className, &plain);
    wndClass->style = plain.style;
    wndClass->lpfnWndProc = plain.lpfnWndProc;
    wndClass->cbClsExtra = plain.cbClsExtra;
    wndClass->cbWndExtra = plain.cbWndExtra;
    wndClass->hInstance = plain.hInstance;
    wndClass->hIcon = plain.hIcon;
    wndClass->hCursor = plain.hCursor;
    wndClass->hbrBackground = plain.hbrBackground;
    wndClass->lpszMenuName = plain.lpszMenuName;
    wndClass->lpszClassName = className;
    wndClass->hIconSm = windowClass->iconSmall;
    // The atom stands for the class, as Windows answers.
    return windowClass->atom;
}

// Copies at most maxCount - 1 characters and always adds a terminator. It returns the number of
// characters copied: for the class "Edit" with maxCount 3, the buffer holds "Ed" and the result is
// 2.
int WINAPI GetClassNameA(HWND hwnd, LPSTR name, int maxCount)
{
    Locked lock;
    Window* window = Find(hwnd);
    if (window == nullptr || name == nullptr || maxCount <= 0)
    {
        return 0;
    }
    size_t count = std::min(window->windowClass->name.size(), static_cast<size_t>(maxCount - 1));
    std::memcpy(name, window->windowClass->name.data(), count);
    name[count] = '\0';
    return static_cast<int>(count);
}

// Named indices read class fields, and other indices are pointer-wide offsets into the class extra
// bytes; an out-of-range offset gives 0. The class is shared, so every window of the class gives
// the same answers.
ULONG_PTR WINAPI GetClassLongPtrA(HWND hwnd, int index)
{
    Locked lock;
    Window* window = Find(hwnd);
    if (window == nullptr)
    {
        return 0;
    }
    WindowClass& c = *window->windowClass;
    switch (index)
    {
        case GCLP_MENUNAME:
            return reinterpret_cast<ULONG_PTR>(c.menuName);
        case GCLP_HBRBACKGROUND:
            return reinterpret_cast<ULONG_PTR>(c.background);
        case GCLP_HCURSOR:
            return reinterpret_cast<ULONG_PTR>(c.cursor);
        case GCLP_HICON:
            return reinterpret_cast<ULONG_PTR>(c.icon);
        case GCLP_HMODULE:
            return reinterpret_cast<ULONG_PTR>(c.instance);
        case GCL_CBWNDEXTRA:
            return static_cast<ULONG_PTR>(c.windowExtra);
        case GCL_CBCLSEXTRA:
            return static_cast<ULONG_PTR>(c.classExtra);
        case GCLP_WNDPROC:
            return reinterpret_cast<ULONG_PTR>(c.proc);
        case GCL_STYLE:
            return c.style;
        case GCLP_HICONSM:
            return reinterpret_cast<ULONG_PTR>(c.iconSmall);
        default:
            return static_cast<ULONG_PTR>(ReadExtra(c.extra, index, sizeof(LONG_PTR)));
    }
}

// Changes land in the shared WindowClass and so affect every window of the class. A new
// GCLP_WNDPROC is used only by windows created afterwards, because CreateWindowExA copies the
// procedure into each window. Negative indices without a case here, which include the menu name,
// module and extra byte counts, change nothing and return 0.
ULONG_PTR WINAPI SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value)
{
    Locked lock;
    Window* window = Find(hwnd);
    if (window == nullptr)
    {
        return 0;
    }
    ULONG_PTR old = GetClassLongPtrA(hwnd, index);
    WindowClass& c = *window->windowClass;
    switch (index)
    {
        case GCLP_HBRBACKGROUND:
            c.background = reinterpret_cast<HBRUSH>(value);
            break;
        case GCLP_HCURSOR:
            c.cursor = reinterpret_cast<HCURSOR>(value);
            break;
        case GCLP_HICON:
            c.icon = reinterpret_cast<HICON>(value);
            break;
        case GCLP_WNDPROC:
            c.proc = reinterpret_cast<WNDPROC>(value);
            break;
        case GCL_STYLE:
            c.style = static_cast<UINT>(value);
            break;
        case GCLP_HICONSM:
            c.iconSmall = reinterpret_cast<HICON>(value);
            break;
        default:
            if (index < 0)
            {
                return 0;
            }
            return static_cast<ULONG_PTR>(WriteExtra(c.extra, index, sizeof(LONG_PTR), value));
    }
    return old;
}

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                            int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    Locked lock;
    State& state = Global();
    // An unknown class fails creation before anything is made.
    WindowClass* windowClass = FindClass(className);
    if (windowClass == nullptr)
    {
        return nullptr;
    }
    // Windows that are not children always live under the desktop. For them, the parent argument
    // names an owner, reduced to that owner's top-level root.
    HWND parentHandle = state.desktop;
    HWND owner = nullptr;
    if (style & WS_CHILD)
    {
        // A child needs a parent handle that is not null; the desktop's handle is accepted and
        // makes a child of the desktop.
        if (FindOrDesktop(parent) == nullptr || parent == nullptr)
        {
            return nullptr;
        }
        parentHandle = parent;
    }
    else if (parent != nullptr && parent != state.desktop)
    {
        owner = RootOf(parent);
        if (owner == nullptr)
        {
            return nullptr;
        }
    }

    // An overlapped window, neither child nor popup, always gets a caption, clip-siblings and a
    // window edge, whatever style was passed.
    bool overlapped = !(style & (WS_CHILD | WS_POPUP));
    if (overlapped)
    {
        style |= WS_CAPTION | WS_CLIPSIBLINGS;
        exStyle |= WS_EX_WINDOWEDGE;
    }
    // CW_USEDEFAULT in x also replaces y, and CW_USEDEFAULT in width also replaces height.
    // Overlapped windows get (26, 26) and 960 by 768, giving the rect 26, 26, 986, 794, while
    // popups and children get 0.
    if (x == CW_USEDEFAULT)
    {
        x = overlapped ? kDefaultX : 0;
        y = overlapped ? kDefaultY : 0;
    }
    if (width == CW_USEDEFAULT)
    {
        width = overlapped ? kScreenWidth * 3 / 4 : 0;
        height = overlapped ? kScreenHeight * 3 / 4 : 0;
    }
    // Negative sizes are clamped to 0.
    width = std::max(width, 0);
    height = std::max(height, 0);

    auto created = std::make_unique<Window>();
    Window& window = *created;
    window.handle = NewHandle(state);
    window.thread = &CurrentQueue();
    window.windowClass = windowClass;
    window.proc = windowClass->proc;
    // WS_VISIBLE is held back until creation has run its messages. ShowWindow at the end sets it,
    // so the window is hidden during WM_NCCREATE and WM_CREATE.
    window.style = style & ~static_cast<DWORD>(WS_VISIBLE);
    window.exStyle = exStyle;
    window.parent = parentHandle;
    window.owner = owner;
    window.rect = {x, y, x + width, y + height};
    window.instance = instance;
    if (style & WS_CHILD)
    {
        // For a child, the HMENU argument is its control id, which GetDlgItem and GetDlgCtrlID
        // read.
        window.id = reinterpret_cast<LONG_PTR>(menu);
    }
    else
    {
        window.menu = menu;
    }
    // The frame is computed after the menu is set, because a top-level menu adds its bar to the
    // frame.
    window.frame = WindowFrame(window);
    window.extra.assign(static_cast<size_t>(windowClass->windowExtra), 0);
    HWND hwnd = window.handle;
    // The window is stored before any message is sent, so Find already resolves it inside
    // WM_NCCREATE.
    state.windows[hwnd] = std::move(created);
    // A child goes below its siblings, so that their z-order is the order
    // they were made in (the tab order of a dialog); a top-level window goes
    // on top.
    PlaceInZOrder(*FindOrDesktop(parentHandle), window, (style & WS_CHILD) ? HWND_BOTTOM : HWND_TOP);
    ResizeSurface(window);

    // The fields follow CREATESTRUCTA's order: params, instance, menu, parent, cy, cx, y, x,
    // style, name, class, exStyle. Position and size are given after defaults are applied, and
    // style still includes WS_VISIBLE and the overlapped additions.
    CREATESTRUCTA create = {
        param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
        windowName, className, exStyle};
    // When WM_NCCREATE returns 0, the window is freed through FinishDestroy directly. It gets
    // WM_NCDESTROY but never WM_DESTROY, and its parent is not notified.
    if (!SendMessageA(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)))
    {
        if (Find(hwnd) != nullptr)
        {
            MarkDestroying(*Find(hwnd));
            FinishDestroy(hwnd);
        }
        return nullptr;
    }
    if (Find(hwnd) == nullptr)
    {
        return nullptr;
    }
    // A WM_CREATE result of -1 goes through the full DestroyWindow, so WM_DESTROY is sent as well.
    if (SendMessageA(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1)
    {
        DestroyWindow(hwnd);
        return nullptr;
    }
    Window* made = Find(hwnd);
    if (made == nullptr)
    {
        return nullptr;
    }
    // Creation ends with WM_SIZE and WM_MOVE, with the client size and the client origin in parent
    // coordinates. The window is looked up again after each send, because handlers can destroy it.
    SendMessageA(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(made->ClientWidth(), made->ClientHeight()));
    if ((made = Find(hwnd)) == nullptr)
    {
        return nullptr;
    }
    SendMessageA(hwnd, WM_MOVE, 0,
                 MAKELPARAM(made->rect.left + made->frame.left, made->rect.top + made->frame.top));
    if ((made = Find(hwnd)) == nullptr)
    {
        return nullptr;
    }
    // The parent chain is told only once creation has succeeded.
    NotifyParents(*made, WM_CREATE);
    if ((style & WS_VISIBLE) && Find(hwnd) != nullptr)
    {
        ShowWindow(hwnd, SW_SHOW);
    }
    // Null also results if anything destroyed the window during ShowWindow.
    return Find(hwnd) ? hwnd : nullptr;
}

BOOL WINAPI DestroyWindow(HWND hwnd)
{
    Locked lock;
    Window* window = Find(hwnd);
    // Only the thread whose queue was recorded at creation may destroy a window. An unknown handle
    // passes this check, and Destroy then returns FALSE for it.
    if (window != nullptr && window->thread != &CurrentQueue())
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return Destroy(hwnd);
}

BOOL WINAPI IsWindow(HWND hwnd)
{
    Locked lock;
    // The desktop counts as a window here, though Find refuses it.
    return Find(hwnd) != nullptr || (hwnd != nullptr && hwnd == Global().desktop);
}

// Keeps a per-window list of messages. MSGFLT_RESET empties it, MSGFLT_ALLOW adds a message and
// MSGFLT_DISALLOW removes one. Actions above MSGFLT_DISALLOW, a wrong cbSize or an unknown window
// set ERROR_INVALID_PARAMETER. ExtStatus is always reported as 0.
BOOL WINAPI ChangeWindowMessageFilterEx(HWND hwnd, UINT message, DWORD action, PCHANGEFILTERSTRUCT status)
{
    Locked lock;
    Window* window = Find(hwnd);
    if (window == nullptr || (status != nullptr && status->cbSize != sizeof *status) ||
        action > MSGFLT_DISALLOW)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<UINT>& allowed = window->allowedFromOtherPrograms;
    if (action == MSGFLT_RESET)
    {
        allowed.clear();
    }
    else
    {
        // The message is removed first, so allowing it twice still leaves a single entry.
        allowed.erase(std::remove(allowed.begin(), allowed.end(), message), allowed.end());
        if (action == MSGFLT_ALLOW)
        {
            allowed.push_back(message);
        }
    }
    if (status != nullptr)
    {
        status->ExtStatus = 0;
    }
    return TRUE;
}

// True only for a live window whose list holds the message.
bool StandInMessageAllowedFromOtherPrograms(HWND hwnd, UINT message)
{
    Locked lock;
    Window* window = Find(hwnd);
    return window != nullptr &&
           std::find(window->allowedFromOtherPrograms.begin(), window->allowedFromOtherPrograms.end(),
                     message) != window->allowedFromOtherPrograms.end();
}

// Walks up while each window is a child, so the walk stops at the first top-level window and owned
// windows never count as children. A window is not its own child, unless its stored parent is
// itself.
BOOL WINAPI IsChild(HWND parent, HWND hwnd)
{
    Locked lock;
    Window* window = Find(hwnd);
    while (window != nullptr && (window->style & WS_CHILD))
    {
        if (window->parent == parent)
        {
            return TRUE;
        }
        window = Find(window->parent);
    }
    return FALSE;
}

HWND WINAPI GetParent(HWND hwnd)
{
    Locked lock;
    Window* window = Find(hwnd);
    if (window == nullptr)
    {
        return nullptr;
    }
    // A child's parent is returned only when it resolves, so a child of the desktop gives null. A
    // popup gives its owner, and an overlapped window gives null.
    if (window->style & WS_CHILD)
    {
        return Find(window->parent) ? window->parent : nullptr;
    }
    return (window->style & WS_POPUP) ? window->owner : nullptr;
}

// Refuses an unknown window, an unknown new parent, the window itself, or one of its own
// descendants as the new parent. A null new parent means the desktop. WS_CHILD is not changed, and
// the window goes to the top of its new siblings. The result is the old parent's handle.
HWND WINAPI SetParent(HWND hwnd, HWND newParent)
{
    Locked lock;
    State& state = Global();
    Window* window = Find(hwnd);
    Window* target = FindOrDesktop(newParent);
    if (window == nullptr || target == nullptr || hwnd == newParent || IsChild(hwnd, newParent))
    {
        return nullptr;
    }
    Window* old = FindOrDesktop(window->parent);
    HWND oldParent = window->parent;
    bool wasVisible = Visible(*window);
    if (old != nullptr)
    {
        std::erase(old->children, hwnd);
        // The old area is repainted only when the old parent is not the desktop. rect is kept as
        // it was, so the window keeps the same offset inside the client area of its new parent.
        if (wasVisible && !IsDesktop(*old))
        {
            InvalidateClient(*old, &window->rect, true, Children::Unclipped);
        }
    }
    window->parent = target->handle;
    PlaceInZOrder(*target, *window, HWND_TOP);
    if (Visible(*window))
    {
        InvalidateTree(*window);
    }
    return oldParent == state.desktop ? state.desktop : oldParent;
}

HWND WINAPI GetAncestor(HWND hwnd, UINT flags)
{
    Locked lock;
    Window* window = Find(hwnd);
    if (window == nullptr)
    {
        return nullptr;
    }
    switch (flags)
    {
        // GA_PARENT returns the stored parent, which is the desktop's handle for a top-level
        // window.
        case GA_PARENT:
            return window->parent;
        case GA_ROOT:
            return RootOf(hwnd);
        case GA_ROOTOWNER:
        {
            // GA_ROOTOWNER starts from the top-level root and follows owners, each reduced to its
            // root, until a window has no owner.
            HWND root = RootOf(hwnd);
            while (Window* r = Find(root))
            {
                if (r->owner == nullptr)
                {
                    break;
                }
                root = RootOf(r->owner);
            }
            return root;
        }
        default:
            return nullptr;
    }
}

HWND WINAPI GetWindow(HWND hwnd, UINT command)
{
    Locked lock;
    Window* window = FindOrDesktop(hwnd);
    // A null handle is refused, while the desktop is accepted. GW_CHILD on the desktop gives the
    // top-level window at the top of the z-order.
    if (window == nullptr || hwnd == nullptr)
    {
        return nullptr;
    }
    if (command == GW_CHILD)
    {
        return window->children.empty() ? nullptr : window->children.front();
    }
    if (command == GW_OWNER)
    {
        return window->owner;
    }
    // The desktop has no siblings, so the sibling commands give null for it.
    Window* parent = FindOrDesktop(window->parent);
    if (parent == nullptr || IsDesktop(*window))
    {
        return nullptr;
    }
    const auto& siblings = parent->children;
    auto at = std::find(siblings.begin(), siblings.end(), hwnd);
    switch (command)
    {
        // The front of the list is the top of the z-order and the back is the bottom; GW_HWNDNEXT
        // moves downward.
        case GW_HWNDFIRST:
            return siblings.front();
        case GW_HWNDLAST:
            return siblings.back();
        case GW_HWNDNEXT:
            return at + 1 < siblings.end() ? *(at + 1) : nullptr;
        case GW_HWNDPREV:
            return at > siblings.begin() ? *(at - 1) : nullptr;
        default:
            return nullptr;
    }
}

HWND WINAPI GetTopWindow(HWND hwnd)
{
    Locked lock;
    // A null handle means the desktop, so the result is the top-level window at the top of the
    // z-order.
    return GetWindow(hwnd ? hwnd : Global().desktop, GW_CHILD);
}

HWND WINAPI GetDesktopWindow()
{
    Locked lock;
    return Global().desktop;
}

// Only direct children are searched, in z-order, and the first with a matching id wins. The
// desktop cannot be searched, because Find refuses it.
HWND WINAPI GetDlgItem(HWND dialog, int id)
{
    Locked lock;
    Window* window = Find(dialog);
    if (window == nullptr)
    {
        return nullptr;
    }
    for (HWND child : window->children)
    {
        if (Window* c = Find(child); c && c->id == id)
        {
            return child;
        }
    }
    return nullptr;
}

int WINAPI GetDlgCtrlID(HWND hwnd)
{
    Locked lock;
    Window* window = Find(hwnd);
    // Top-level windows give 0, because their HMENU argument was kept as a menu instead of an id.
    return window && (window->style & WS_CHILD) ? static_cast<int>(window->id) : 0;
}

HWND WINAPI WindowFromPoint(POINT point)
{
    Locked lock;
    bool inClient;
    // Whether the hit was in the client area is thrown away.
    return HitTest(point, &inClient);
}

// The point is in the parent's client coordinates, and a point outside that area gives null.
// Unlike WindowFromPoint, hidden and disabled children count, only one level is searched, and
// hollow areas are ignored. A point on no child gives the parent itself.
HWND WINAPI ChildWindowFromPoint(HWND parent, POINT point)
{
    Locked lock;
    Window* window = Find(parent);
    if (window == nullptr)
    {
        return nullptr;
    }
    if (point.x < 0 || point.y < 0 || point.x >= window->ClientWidth() || point.y >= window->ClientHeight())
    {
        return nullptr;
    }
    for (HWND hwnd : window->children)
    {
        Window* child = Find(hwnd);
        if (child && PtInRect(&child->rect, point))
        {
            return hwnd;
        }
    }
    return parent;
}

LRESULT WINAPI DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Locked lock;
    Window* window = Find(hwnd);
    // Messages for unknown windows, and for any message without a case below, return 0.
    if (window == nullptr)
    {
        return 0;
    }
    switch (message)
    {
        case WM_NCCREATE:
        {
            auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
            // A name given as an integer resource is not text and leaves the text unchanged. TRUE
            // lets creation go on.
            if (create && create->lpszName && !IS_INTRESOURCE(create->lpszName))
            {
                window->text = create->lpszName;
            }
            return TRUE;
        }
        case WM_SETTEXT:
            // A null lParam clears the text.
            window->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
            return TRUE;
        case WM_GETTEXT:
        {
            if (wParam == 0 || lParam == 0)
            {
                return 0;
            }
            // wParam is the buffer size, including the terminator. For example, the text "Hello"
            // with wParam 4 gives "Hel" and returns 3.
            size_t count = std::min(window->text.size(), static_cast<size_t>(wParam) - 1);
            std::memcpy(reinterpret_cast<char*>(lParam), window->text.data(), count);
            reinterpret_cast<char*>(lParam)[count] = '\0';
            return static_cast<LRESULT>(count);
        }
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(window->text.size());
        case WM_CLOSE:
            // Closing goes through DestroyWindow, so its thread check applies.
            DestroyWindow(hwnd);
            return 0;
        case WM_PAINT:
        {
            PAINTSTRUCT paint;
            // BeginPaint and EndPaint are called with nothing drawn between them, so the window's
            // update area is validated without drawing.
            BeginPaint(hwnd, &paint);
            EndPaint(hwnd, &paint);
            return 0;
        }
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
        {
            auto hdc = reinterpret_cast<HDC>(wParam);
            // Edit and list boxes get the window colours, and every other control gets the
            // button-face colours.
            bool field = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
            SetTextColor(hdc, GetSysColor(field ? COLOR_WINDOWTEXT : COLOR_BTNTEXT));
            SetBkColor(hdc, GetSysColor(field ? COLOR_WINDOW : COLOR_BTNFACE));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(field ? COLOR_WINDOW : COLOR_BTNFACE));
        }
        case WM_SETFONT:
            window->font = reinterpret_cast<HFONT>(wParam);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(window->font);
        case WM_ERASEBKGND:
        {
            HBRUSH brush = window->windowClass->background;
            // wParam is the device context; without one, or without a class background, nothing is
            // erased and the result is 0.
            if (brush == nullptr || wParam == 0)
            {
                return 0;
            }
            // Background values up to 31 are read as a system colour index plus one: a class
            // background of 6 paints with GetSysColorBrush(5).
            if (reinterpret_cast<ULONG_PTR>(brush) <= 31)
            {
                brush = GetSysColorBrush(static_cast<int>(reinterpret_cast<ULONG_PTR>(brush)) - 1);
            }
            RECT area = window->ClientRect();
            FillRect(reinterpret_cast<HDC>(wParam), &area, brush);
            return 1;
        }
        case WM_WINDOWPOSCHANGED:
        {
            auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
            // SetWindowPos sets these flags in pos->flags when the client size or the client
            // origin stayed the same, so WM_SIZE and WM_MOVE follow only real changes.
            constexpr UINT kNoClientSize = 0x0800;
            constexpr UINT kNoClientMove = 0x1000;
            if (!(pos->flags & kNoClientSize))
            {
                SendMessageA(hwnd, WM_SIZE, (window->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED,
                             MAKELPARAM(window->ClientWidth(), window->ClientHeight()));
            }
            // The window is looked up again because the WM_SIZE handler may have destroyed it.
            if ((window = Find(hwnd)) != nullptr && !(pos->flags & kNoClientMove))
            {
                SendMessageA(
                    hwnd, WM_MOVE, 0,
                    MAKELPARAM(window->rect.left + window->frame.left, window->rect.top + window->frame.top));
            }
            return 0;
        }
        case WM_SETCURSOR:
        {
            LRESULT handled = FALSE;
            // The parent chain gets the first chance, and any nonzero answer from it ends the
            // message.
            ForwardToParent(hwnd, message, wParam, lParam, &handled);
            if (handled)
            {
                return TRUE;
            }
            if ((window = Find(hwnd)) == nullptr)
            {
                return FALSE;
            }
            // In the client area the class cursor is set; with no class cursor, FALSE is returned
            // and the cursor is left as it is. Any other hit area gets the arrow.
            if (LOWORD(lParam) == HTCLIENT)
            {
                if (window->windowClass->cursor)
                {
                    SetCursor(window->windowClass->cursor);
                    return TRUE;
                }
                return FALSE;
            }
            SetCursor(LoadCursorA(nullptr, IDC_ARROW));
            return TRUE;
        }
        case WM_NCHITTEST:
            // The coordinates are taken as signed 16-bit values, so points left of or above the
            // screen keep their negative sign.
            return NonClientHitTest(*window, {static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))});
        case WM_NCLBUTTONDOWN:
        {
            POINT point = {static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
            switch (wParam)
            {
                case HTVSCROLL:
                    StartScrollTracking(hwnd, SB_VERT, point);
                    break;
                case HTHSCROLL:
                    StartScrollTracking(hwnd, SB_HORZ, point);
                    break;
                case HTMENU:
                    MenuBarClick(hwnd, point);
                    break;
                case HTCLOSE:
                    SendMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, lParam);
                    break;
                case HTCAPTION:
                    SendMessageA(hwnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lParam);
                    break;
                case HTLEFT:
                case HTRIGHT:
                case HTTOP:
                case HTTOPLEFT:
                case HTTOPRIGHT:
                case HTBOTTOM:
                case HTBOTTOMLEFT:
                case HTBOTTOMRIGHT:
                    // HTLEFT through HTBOTTOMRIGHT and WMSZ_LEFT through WMSZ_BOTTOMRIGHT run in
                    // the same order, so the offset maps each border onto its sizing edge, carried
                    // in SC_SIZE's low four bits. For example, HTLEFT gives SC_SIZE | WMSZ_LEFT.
                    SendMessageA(hwnd, WM_SYSCOMMAND, SC_SIZE | (wParam - HTLEFT + WMSZ_LEFT), lParam);
                    break;
                default:
                    break;
            }
            return 0;
        }
        case WM_NCLBUTTONDBLCLK:
            // A double click on the caption toggles maximised state, but only for windows with
            // WS_MAXIMIZEBOX.
            if (wParam == HTCAPTION && (window->style & WS_MAXIMIZEBOX))
            {
                SendMessageA(hwnd, WM_SYSCOMMAND, (window->style & WS_MAXIMIZE) ? SC_RESTORE : SC_MAXIMIZE, lParam);
            }
            else if (wParam == HTVSCROLL || wParam == HTHSCROLL)
            {
                // Quick clicks on an arrow or the track each scroll: the
                // second of two is a press for the bar.
                return DefWindowProcA(hwnd, WM_NCLBUTTONDOWN, wParam, lParam);
            }
            return 0;
        case WM_SYSCOMMAND:
            // The low four bits are masked off for matching. For SC_SIZE they carry the sizing
            // edge read below, and 0 passed to MoveOrSize means a move.
            switch (wParam & 0xFFF0)
            {
                case SC_CLOSE:
                    SendMessageA(hwnd, WM_CLOSE, 0, 0);
                    break;
                case SC_MINIMIZE:
                    ShowWindow(hwnd, SW_MINIMIZE);
                    break;
                case SC_RESTORE:
                    ShowWindow(hwnd, SW_RESTORE);
                    break;
                case SC_MAXIMIZE:
                    ShowWindow(hwnd, SW_MAXIMIZE);
                    break;
                case SC_MOVE:
                case SC_SIZE:
                    MoveOrSize(hwnd, (wParam & 0xFFF0) == SC_MOVE ? 0 : static_cast<int>(wParam & 0x000F),
                               {static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))});
                    break;
                case SC_KEYMENU:
                    KeyMenu(hwnd, lParam);
                    break;
                default:
                    break;
            }
            return 0;
        case WM_SYSKEYDOWN:
            MenuKeys(hwnd, message, wParam, lParam);
            // Bit 29 of lParam is the context code, which is set when Alt is held.
            if (wParam == VK_F4 && (lParam & (1 << 29)))
            {
                // Alt+F4 closes the top-level window, wherever in it the
                // keyboard is.
                SendMessageA(GetAncestor(hwnd, GA_ROOT), WM_SYSCOMMAND, SC_CLOSE, 0);
            }
            return 0;
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYUP:
        case WM_SYSCHAR:
            MenuKeys(hwnd, message, wParam, lParam);
            return 0;
        case WM_CHANGEUISTATE:
        case WM_QUERYUISTATE:
            return KeyboardCueState(hwnd, message, wParam);
        case WM_CANCELMODE:
            // Capture is released only if this window holds it.
            if (GetCapture() == hwnd)
            {
                ReleaseCapture();
            }
            return 0;
        case WM_MOUSEWHEEL:
        case WM_CONTEXTMENU:
        {
            LRESULT result = 0;
            // The wheel and context-menu requests bubble up to the parent. At a top-level window
            // they stop and return 0.
            ForwardToParent(hwnd, message, wParam, lParam, &result);
            return result;
        }
        case WM_RBUTTONUP:
        {
            POINT point = {static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
            // The click point is changed to screen coordinates, because WM_CONTEXTMENU carries
            // screen coordinates.
            ClientToScreen(hwnd, &point);
            SendMessageA(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(point.x, point.y));
            return 0;
        }
        default:
            return 0;
    }
}

LRESULT WINAPI CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // No lock is taken here; the call is handed on to CallWindow as it is.
    return CallWindow(proc, hwnd, message, wParam, lParam);
}

LONG WINAPI GetWindowLongA(HWND hwnd, int index)
{
    Locked lock;
    // The 32-bit form reads offsets into the extra bytes as a LONG, and named fields such as the
    // procedure are truncated to LONG.
    return static_cast<LONG>(GetLong(hwnd, index, sizeof(LONG)));
}

LONG WINAPI SetWindowLongA(HWND hwnd, int index, LONG value)
{
    Locked lock;
    // The value is widened to LONG_PTR with its sign. A write to the extra bytes stores only LONG
    // width, and the old value comes back truncated.
    return static_cast<LONG>(SetLong(hwnd, index, sizeof(LONG), value));
}

LONG_PTR WINAPI GetWindowLongPtrA(HWND hwnd, int index)
{
    Locked lock;
    return GetLong(hwnd, index, sizeof(LONG_PTR));
}

LONG_PTR WINAPI SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value)
{
    Locked lock;
    return SetLong(hwnd, index, sizeof(LONG_PTR), value);
}

BOOL WINAPI SetWindowTextA(HWND hwnd, LPCSTR text)
{
    Locked lock;
    if (Find(hwnd) == nullptr)
    {
        return FALSE;
    }
    // The text goes through WM_SETTEXT, so a window with its own procedure sees it, and the
    // handler's answer decides the result.
    return SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int WINAPI GetWindowTextA(HWND hwnd, LPSTR text, int maxCount)
{
    Locked lock;
    if (Find(hwnd) == nullptr || text == nullptr || maxCount <= 0)
    {
        return 0;
    }
    // Reads through WM_GETTEXT, so the buffer size rules of that message apply: the result is the
    // number of characters copied, without the terminator.
    return static_cast<int>(
        SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(maxCount), reinterpret_cast<LPARAM>(text)));
}

int WINAPI GetWindowTextLengthA(HWND hwnd)
{
    Locked lock;
    // The length comes from the window's own WM_GETTEXTLENGTH handler.
    return Find(hwnd) ? static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0)) : 0;
}

BOOL WINAPI GetClientRect(HWND hwnd, LPRECT rect)
{
    Locked lock;
    Window* window = FindOrDesktop(hwnd);
    if (window == nullptr || hwnd == nullptr || rect == nullptr)
    {
        return FALSE;
    }
    *rect = IsDesktop(*window) ? window->rect : window->ClientRect();
    return TRUE;
}

BOOL WINAPI GetWindowRect(HWND hwnd, LPRECT rect)
{
    Locked lock;
    Window* window = FindOrDesktop(hwnd);
    if (window == nullptr || hwnd == nullptr || rect == nullptr)
    {
        return FALSE;
    }
    if (IsDesktop(*window))
    {
        *rect = window->rect;
        return TRUE;
    }
    // rect is relative to the parent's client area, so it is shifted by that origin to get screen
    // coordinates. For example, a child at (10, 10, 60, 40) in a client that starts at (103, 72)
    // gives (113, 82, 163, 112).
    POINT origin = ClientOriginOnScreen(*FindOrDesktop(window->parent));
    *rect = window->rect;
    OffsetRect(rect, origin.x, origin.y);
    return TRUE;
}

BOOL WINAPI ClientToScreen(HWND hwnd, LPPOINT point)
{
    Locked lock;
    Window* window = FindOrDesktop(hwnd);
    if (window == nullptr || hwnd == nullptr || point == nullptr)
    {
        return FALSE;
    }
    // A null handle is refused, but the desktop's handle is accepted, and its origin is (0, 0).
    POINT origin = ClientOriginOnScreen(*window);
    point->x += origin.x;
    point->y += origin.y;
    return TRUE;
}

BOOL WINAPI ScreenToClient(HWND hwnd, LPPOINT point)
{
    Locked lock;
    Window* window = FindOrDesktop(hwnd);
    if (window == nullptr || hwnd == nullptr || point == nullptr)
    {
        return FALSE;
    }
    POINT origin = ClientOriginOnScreen(*window);
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

int WINAPI MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count)
{
    Locked lock;
    // A null handle means the desktop, that is, screen coordinates.
    Window* source = FindOrDesktop(from);
    Window* target = FindOrDesktop(to);
    if (source == nullptr || target == nullptr)
    {
        return 0;
    }
    POINT a = ClientOriginOnScreen(*source);
    POINT b = ClientOriginOnScreen(*target);
    // The offset is the difference of the two client origins. Mapping from a client at (103, 72)
    // to the screen gives dx 103 and dy 72, and each point moves by that offset.
    int dx = a.x - b.x;
    int dy = a.y - b.y;
    for (UINT i = 0; points != nullptr && i < count; ++i)
    {
        points[i].x += dx;
        points[i].y += dy;
    }
    // The result packs dx in the low word and dy in the high word, each truncated to 16 bits.
    return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

BOOL WINAPI AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle)
{
    Locked lock;
    if (rect == nullptr)
    {
        return FALSE;
    }
    // Grows a client rectangle to the window rectangle using the same frame as created windows,
    // with the menu bar taken from the flag. Scroll bars are not counted. For example, a frame of
    // 3, 22, 3, 3 turns (0, 0, 200, 100) into (-3, -22, 203, 103).
    RECT frame = FrameFor(style, exStyle);
    if (menu)
    {
        frame.top += GetSystemMetrics(SM_CYMENU);
    }
    rect->left -= frame.left;
    rect->top -= frame.top;
    rect->right += frame.right;
    rect->bottom += frame.bottom;
    return TRUE;
}

BOOL WINAPI AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu)
{
    Locked lock;
    // Same as AdjustWindowRectEx with no extended style.
    return AdjustWindowRectEx(rect, style, menu, 0);
}

BOOL WINAPI MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint)
{
    Locked lock;
    // Z-order and activation are left alone. Passing FALSE for repaint adds SWP_NOREDRAW.
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : static_cast<UINT>(SWP_NOREDRAW)));
}

// Fills a WINDOWPOS, lets WM_WINDOWPOSCHANGING edit it, applies the result, repaints what changed,
// then reports the final rectangle in WM_WINDOWPOSCHANGED. Activation flags are carried along but
// never acted on here.
BOOL WINAPI SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags)
{
    Locked lock;
    Window* window = Find(hwnd);
    if (window == nullptr)
    {
        return FALSE;
    }
    // Negative sizes are clamped to 0.
    WINDOWPOS pos = {hwnd, insertAfter, x, y, std::max(width, 0), std::max(height, 0), flags};
    // With SWP_NOMOVE or SWP_NOSIZE, the current values are filled in, so the handler of
    // WM_WINDOWPOSCHANGING sees the real geometry.
    if (flags & SWP_NOMOVE)
    {
        pos.x = window->rect.left;
        pos.y = window->rect.top;
    }
    if (flags & SWP_NOSIZE)
    {
        pos.cx = window->rect.right - window->rect.left;
        pos.cy = window->rect.bottom - window->rect.top;
    }
    if (!(flags & SWP_NOSENDCHANGING))
    {
        SendMessageA(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
        if ((window = Find(hwnd)) == nullptr)
        {
            return FALSE;
        }
    }
    // The handler may have changed the flags as well as the position and size, and its changes are
    // what get applied.
    flags = pos.flags;

    RECT oldRect = window->rect;
    int oldWidth = window->ClientWidth();
    int oldHeight = window->ClientHeight();
    // The old client origin is kept in the parent's coordinates, to tell later whether the client
    // actually moved.
    POINT oldOrigin = {oldRect.left + window->frame.left, oldRect.top + window->frame.top};
    bool wasVisible = Visible(*window);

    if (!(flags & SWP_NOMOVE))
    {
        OffsetRect(&window->rect, pos.x - window->rect.left, pos.y - window->rect.top);
    }
    if (!(flags & SWP_NOSIZE))
    {
        window->rect.right = window->rect.left + std::max(pos.cx, 0);
        window->rect.bottom = window->rect.top + std::max(pos.cy, 0);
    }
    bool frameChanged = false;
    // The frame is recomputed only on SWP_FRAMECHANGED, so a style change alone does not move the
    // client area.
    if (flags & SWP_FRAMECHANGED)
    {
        RECT frame = WindowFrame(*window);
        frameChanged = !EqualRect(&frame, &window->frame);
        window->frame = frame;
    }
    if (!(flags & SWP_NOZORDER))
    {
        // The handler's choice of pos.hwndInsertAfter is the one used.
        PlaceInZOrder(*FindOrDesktop(window->parent), *window, pos.hwndInsertAfter);
    }
    if (flags & SWP_SHOWWINDOW)
    {
        window->style |= WS_VISIBLE;
    }
    if (flags & SWP_HIDEWINDOW)
    {
        window->style &= ~static_cast<DWORD>(WS_VISIBLE);
    }

    int newWidth = window->ClientWidth();
    int newHeight = window->ClientHeight();
    // These compare the client size and the client origin, not the outer rectangle. A frame change
    // that keeps the client the same therefore sends no WM_SIZE.
    bool sized = newWidth != oldWidth || newHeight != oldHeight;
    bool moved = window->rect.left + window->frame.left != oldOrigin.x ||
                 window->rect.top + window->frame.top != oldOrigin.y;
    if (sized)
    {
        ResizeSurface(*window);
    }

    bool visible = Visible(*window);
    if (!(flags & SWP_NOREDRAW))
    {
        Window* parent = Find(window->parent);
        // A top-level window's parent is the desktop, which Find refuses, so only children repaint
        // their parent here.
        if (parent != nullptr && wasVisible && (!visible || !EqualRect(&oldRect, &window->rect)))
        {
            // The part of the parent that the window no longer covers.
            UpdateRegion uncovered;
            uncovered.Add(oldRect);
            if (visible)
            {
                // Only the part of the old area that the new position does not cover is repainted
                // in the parent. For example, moving from (0, 0, 100, 100) to (50, 0, 150, 100)
                // repaints (0, 0, 50, 100).
                uncovered.Subtract(window->rect);
            }
            for (const RECT& r : uncovered.Rects())
            {
                InvalidateClient(*parent, &r, true, Children::Unclipped);
            }
        }
        // A window that has just become visible is painted whole, together with every child.
        if (visible && !wasVisible)
        {
            InvalidateTree(*window);
        }
        else if (visible && (sized || frameChanged))
        {
            UINT classStyle = window->windowClass->style;
            // With a frame change, or with CS_HREDRAW or CS_VREDRAW matching the direction that
            // changed, the whole client is repainted. Otherwise only the newly exposed strips are:
            // growing from 100 by 80 to 120 by 80 repaints (100, 0, 120, 80).
            if (frameChanged || ((classStyle & CS_HREDRAW) && newWidth != oldWidth) ||
                ((classStyle & CS_VREDRAW) && newHeight != oldHeight))
            {
                InvalidateClient(*window, nullptr, true, Children::Unclipped);
            }
            else
            {
                UpdateRegion exposed;
                exposed.Add(window->ClientRect());
                exposed.Subtract({0, 0, oldWidth, oldHeight});
                for (const RECT& r : exposed.Rects())
                {
                    InvalidateClient(*window, &r, true, Children::Unclipped);
                }
            }
        }
    }

    // The final rectangle is reported, not the one requested.
    pos.x = window->rect.left;
    pos.y = window->rect.top;
    pos.cx = window->rect.right - window->rect.left;
    pos.cy = window->rect.bottom - window->rect.top;
    // These are the values DefWindowProcA tests as kNoClientSize and kNoClientMove. They are added
    // when the client size or the client origin stayed the same.
    pos.flags = flags | (sized ? 0u : 0x0800u) | (moved ? 0u : 0x1000u);
    SendMessageA(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    return TRUE;
}

// The result is whether the window's own WS_VISIBLE was set before the call. Ancestors are not
// considered.
BOOL WINAPI ShowWindow(HWND hwnd, int command)
{
    Locked lock;
    Window* window = Find(hwnd);
    if (window == nullptr)
    {
        return FALSE;
    }
    bool was = (window->style & WS_VISIBLE) != 0;
    // Minimised is a state of the style only: the window keeps its size. A
    // top-level window maximised fills the screen, and a restore gives it
    // back the rectangle it had.
    bool wasMaximised = (window->style & WS_MAXIMIZE) != 0;
    bool topLevel = !(window->style & WS_CHILD);
    switch (command)
    {
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
        case SW_SHOWMINNOACTIVE:
        case SW_FORCEMINIMIZE:
            window->style = (window->style | WS_MINIMIZE) & ~static_cast<DWORD>(WS_MAXIMIZE);
            break;
        case SW_SHOWMAXIMIZED:
            // The rectangle to restore is saved only when the window was not already maximised, so
            // maximising twice keeps the first one.
            if (!wasMaximised && topLevel)
            {
                window->restored = window->rect;
            }
            window->style = (window->style | WS_MAXIMIZE) & ~static_cast<DWORD>(WS_MINIMIZE);
            if (topLevel)
            {
                // The maximised position and size come from MinMaxInfo, and children are only
                // flagged.
                MINMAXINFO limits = MinMaxInfo(hwnd);
                SetWindowPos(hwnd, nullptr, limits.ptMaxPosition.x, limits.ptMaxPosition.y, limits.ptMaxSize.x,
                             limits.ptMaxSize.y, SWP_NOZORDER | SWP_NOACTIVATE);
            }
            break;
        case SW_RESTORE:
        case SW_SHOWNORMAL:
            window->style &= ~static_cast<DWORD>(WS_MINIMIZE | WS_MAXIMIZE);
            if (wasMaximised && topLevel)
            {
                const RECT back = window->restored;
                SetWindowPos(hwnd, nullptr, back.left, back.top, back.right - back.left, back.bottom - back.top,
                             SWP_NOZORDER | SWP_NOACTIVATE);
            }
            break;
        default:
            break;
    }
    if ((window = Find(hwnd)) == nullptr)
    {
        return was ? TRUE : FALSE;
    }
    // Every command except SW_HIDE shows the window, so the minimise commands also make a hidden
    // window visible.
    bool show = command != SW_HIDE;
    // When visibility does not change, no WM_SHOWWINDOW is sent.
    if (show == was)
    {
        return was ? TRUE : FALSE;
    }
    SendMessageA(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    if (Find(hwnd) == nullptr)
    {
        return was ? TRUE : FALSE;
    }
    UINT flags =
        SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW);
    // The change goes through SetWindowPos, so the repaint and WM_WINDOWPOSCHANGED follow as for
    // any other change.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, flags);
    return was ? TRUE : FALSE;
}

BOOL WINAPI IsWindowVisible(HWND hwnd)
{
    Locked lock;
    Window* window = Find(hwnd);
    // Checks the whole parent chain, not only the window's own flag.
    return window && Visible(*window) ? TRUE : FALSE;
}

// The result is whether the window was disabled before the call, and WM_ENABLE is sent only on a
// real change. Disabling sends WM_CANCELMODE first, so that capture is released, and then clears
// focus if it was on the window or inside it.
BOOL WINAPI EnableWindow(HWND hwnd, BOOL enable)
{
    Locked lock;
    Window* window = Find(hwnd);
    if (window == nullptr)
    {
        return FALSE;
    }
    bool wasDisabled = (window->style & WS_DISABLED) != 0;
    // Any nonzero enable counts as TRUE, so this detects a call that would change nothing.
    if (wasDisabled == !enable)
    {
        return wasDisabled ? TRUE : FALSE;
    }
    if (!enable)
    {
        SendMessageA(hwnd, WM_CANCELMODE, 0, 0);
        if ((window = Find(hwnd)) == nullptr)
        {
            return FALSE;
        }
        window->style |= WS_DISABLED;
        HWND focus = GetFocus();
        if (focus == hwnd || IsChild(hwnd, focus))
        {
            SetFocus(nullptr);
        }
    }
    else
    {
        window->style &= ~static_cast<DWORD>(WS_DISABLED);
    }
    if (Find(hwnd) != nullptr)
    {
        SendMessageA(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    }
    return wasDisabled ? TRUE : FALSE;
}

BOOL WINAPI IsIconic(HWND hwnd)
{
    Locked lock;
    Window* window = Find(hwnd);
    return window && (window->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL WINAPI IsZoomed(HWND hwnd)
{
    Locked lock;
    Window* window = Find(hwnd);
    return window && (window->style & WS_MAXIMIZE) ? TRUE : FALSE;
}

BOOL WINAPI BringWindowToTop(HWND hwnd)
{
    Locked lock;
    // HWND_TOP keeps the topmost band, so a window that is not topmost stays under the topmost
    // ones.
    return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// An unknown class name ends the search at once. Titles are compared exactly, with case, and a
// null title matches any. Only top-level windows are searched, from the top of the z-order down,
// so with both arguments null the result is the window at the top.
HWND WINAPI FindWindowA(LPCSTR className, LPCSTR windowName)
{
    Locked lock;
    WindowClass* wanted = className ? FindClass(className) : nullptr;
    if (className != nullptr && wanted == nullptr)
    {
        return nullptr;
    }
    // Top-level windows of this process, the top of the z-order first.
    for (HWND hwnd : Desktop().children)
    {
        Window* window = Find(hwnd);
        if (window == nullptr || window->destroying)
        {
            continue;
        }
        if ((wanted == nullptr || window->windowClass == wanted) &&
            (windowName == nullptr || window->text == windowName))
        {
            return hwnd;
        }
    }
    return nullptr;
}

BOOL WINAPI IsWindowEnabled(HWND hwnd)
{
    Locked lock;
    Window* window = Find(hwnd);
    // Only the window's own flag is read, unlike Enabled, which also checks the parents.
    return window && !(window->style & WS_DISABLED) ? TRUE : FALSE;
}

// Destroys every top-level window, working from a copy because Destroy edits the list. It then
// drops destroyed windows and resets queues, timers, input, cursor, caret and every recorded or
// scripted item. Classes, atoms and the handle counter are kept, so later handles go on growing.
void StandInResetUser()
{
    Locked lock;
    State& state = Global();
    std::vector<HWND> topLevel = Desktop().children;
    for (HWND hwnd : topLevel)
    {
        Destroy(hwnd);
    }
    ReleaseOrphanDCs();
    state.destroyedWindows.clear();
    for (const std::unique_ptr<ThreadQueue>& queue : state.queues)
    {
        queue->posted.clear();
        queue->input.clear();
        queue->quitPending = false;
        queue->quitRetrieved = false;
        queue->quitCode = 0;
        queue->lastMessageTime = 0;
        queue->lastMessagePos = {0, 0};
    }
    state.waitLimit = INFINITE;
    state.timers.clear();
    state.nextThreadTimer = 1;
    state.clock = 1000;
    state.focus = nullptr;
    state.active = nullptr;
    state.capture = nullptr;
    state.cursorPos = {kScreenWidth / 2, kScreenHeight / 2};
    state.cursor = nullptr;
    state.cursorSet = false;
    state.cursorShowCount = 0;
    ResetCaret();
    std::fill(std::begin(state.keys), std::end(state.keys), BYTE(0));
    state.lastClickWindow = nullptr;
    state.lastClickMessage = 0;
    state.lastClickTime = 0;
    state.lastClickPos = {0, 0};
    state.beeps.clear();
    state.sleeps.clear();
    state.messageBoxAnswers.clear();
    state.messageBoxes.clear();
    state.helpRequests.clear();
    state.trackedMenus.clear();
    state.dialogScripts.clear();
    state.commonDialogScripts.clear();
    state.menuScripts.clear();
    state.messageBoxScripts.clear();
    state.stepDialogScripts.clear();
    state.fileDialogScripts.clear();
    state.scriptReport.clear();
}
