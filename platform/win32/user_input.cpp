// Focus, capture, cursors, key state, simulated input and the
// small system services: beep, message boxes and metrics.

#include "kernel_p.h"
#include "user_p.h"

#include <algorithm>
#include <bitset>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <string>

namespace win32user
{

namespace
{

using win32kernel::ResourceKey;

// The only ids LoadCursorA will make a cursor for when no module is named. Any other integer name
// there gets null.
const UINT kSystemCursors[] = {32512, 32513, 32514, 32515, 32516, 32640, 32641, 32642,
                               32643, 32644, 32645, 32646, 32648, 32649, 32650, 32651};

// The handle is the address of a Cursor owned by state.cursors, so FindCursor can map it back by
// comparing addresses. Callers store it in cursorResources so the same resource always yields the
// same handle.
HCURSOR MakeCursor(const StandInCursorDescription& description)
{
    State& state = Global();
    state.cursors.push_back(std::make_unique<Cursor>());
    state.cursors.back()->description = description;
    return reinterpret_cast<HCURSOR>(state.cursors.back().get());
}

// A linear scan by address. Any handle that MakeCursor did not give out gets null, which is how
// DestroyCursor and StandInDescribeCursor tell foreign handles apart.
Cursor* FindCursor(HCURSOR cursor)
{
    for (auto& c : Global().cursors)
    {
        if (reinterpret_cast<HCURSOR>(c.get()) == cursor)
        {
            return c.get();
        }
    }
    return nullptr;
}

// Bit 0x80 of a key's byte means down. The generic Shift, Control and Alt count as down when
// either side's entry is. For example, keys[VK_LSHIFT] = 0x80 with keys[VK_SHIFT] = 0 still gives
// true for VK_SHIFT. Keys outside 0..255 are false rather than read past the table.
bool KeyDown(int key)
{
    const BYTE* keys = Global().keys;
    switch (key)
    {
        case VK_SHIFT:
            return ((keys[VK_SHIFT] | keys[VK_LSHIFT] | keys[VK_RSHIFT]) & 0x80) != 0;
        case VK_CONTROL:
            return ((keys[VK_CONTROL] | keys[VK_LCONTROL] | keys[VK_RCONTROL]) & 0x80) != 0;
        case VK_MENU:
            return ((keys[VK_MENU] | keys[VK_LMENU] | keys[VK_RMENU]) & 0x80) != 0;
        default:
            return key >= 0 && key < 256 && (keys[key] & 0x80) != 0;
    }
}

// Builds the MK_ flags of a client mouse message from the key table as it stands.
// StandInMouseEvent presses or releases the button first, so a press carries its own flag.
WPARAM MouseKeyFlags()
{
    WPARAM flags = 0;
    flags |= KeyDown(VK_LBUTTON) ? MK_LBUTTON : 0;
    flags |= KeyDown(VK_RBUTTON) ? MK_RBUTTON : 0;
    flags |= KeyDown(VK_MBUTTON) ? MK_MBUTTON : 0;
    flags |= KeyDown(VK_SHIFT) ? MK_SHIFT : 0;
    flags |= KeyDown(VK_CONTROL) ? MK_CONTROL : 0;
    return flags;
}

// The toggle bit 0x01 flips only when the key goes from up to down, so a repeated press while held
// leaves it alone. Traced: 0x00 becomes 0x81, again stays 0x81, release gives 0x01, the next press
// gives 0x80. Masking with 0xFF keeps any int inside the 256-entry table.
void Press(int key)
{
    BYTE& state = Global().keys[key & 0xFF];
    if (!(state & 0x80))
    {
        state ^= 0x01;
    }
    state |= 0x80;
}

// Clears only the down bit; the toggle bit survives a release.
void Release(int key)
{
    Global().keys[key & 0xFF] &= static_cast<BYTE>(~0x80);
}

// Whether a press is the second of a double click: the same button on the
// same part of the same window, soon after the first and near it. The press
// is kept as the first of the next unless it completes one.
bool DoubleClick(State& state, HWND target, UINT message, LRESULT hit, POINT screen, bool wanted)
{
    // The distance allowed is half the double-click metric on each side. With SM_CXDOUBLECLK at 4,
    // the second press may land up to 2 pixels away in x and 2 in y. The time since the first
    // press must not exceed GetDoubleClickTime().
    const bool doubleClick = wanted && state.lastClickWindow == target && state.lastClickMessage == message &&
                             state.lastClickHit == hit && Now() - state.lastClickTime <= GetDoubleClickTime() &&
                             std::abs(screen.x - state.lastClickPos.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                             std::abs(screen.y - state.lastClickPos.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    // After a completed double click the window is cleared, so a third quick press starts a new
    // pair instead of making another double click. A press is recorded even when wanted is false.
    state.lastClickWindow = doubleClick ? nullptr : target;
    state.lastClickMessage = message;
    state.lastClickHit = hit;
    state.lastClickTime = Now();
    state.lastClickPos = screen;
    return doubleClick;
}

// The buttons of a mouse message: which key, and whether it goes down.
bool ButtonOf(UINT message, int* key, bool* down)
{
    // Double-click messages count as presses here. Moves, wheel and other messages return false
    // and leave the key table alone.
    switch (message)
    {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            *key = VK_LBUTTON;
            *down = true;
            return true;
        case WM_LBUTTONUP:
            *key = VK_LBUTTON;
            *down = false;
            return true;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
            *key = VK_RBUTTON;
            *down = true;
            return true;
        case WM_RBUTTONUP:
            *key = VK_RBUTTON;
            *down = false;
            return true;
        case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK:
            *key = VK_MBUTTON;
            *down = true;
            return true;
        case WM_MBUTTONUP:
            *key = VK_MBUTTON;
            *down = false;
            return true;
        default:
            return false;
    }
}

// The table is indexed by the COLOR_ index given to GetSysColor.
DWORD SystemColor(int index)
{
    static const COLORREF colors[] = {
        RGB(212, 208, 200), RGB(58, 110, 165),  RGB(10, 36, 106),   RGB(128, 128, 128), RGB(212, 208, 200),
        RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
        RGB(212, 208, 200), RGB(212, 208, 200), RGB(128, 128, 128), RGB(10, 36, 106),   RGB(255, 255, 255),
        RGB(212, 208, 200), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(212, 208, 200),
        RGB(255, 255, 255), RGB(64, 64, 64),    RGB(212, 208, 200), RGB(0, 0, 0),       RGB(255, 255, 225),
        RGB(181, 181, 181), RGB(0, 0, 128),     RGB(166, 202, 240), RGB(192, 192, 192), RGB(49, 106, 197),
        RGB(236, 233, 216)};
    // An index outside the table yields 0 rather than reading past it.
    if (index < 0 || index >= static_cast<int>(sizeof colors / sizeof colors[0]))
    {
        return 0;
    }
    return colors[index];
}

// Rows follow the MB_TYPEMASK value, and columns follow the position of the default button within
// that row.
int DefaultAnswer(UINT type)
{
    static const int buttons[][3] = {
        {IDOK, 0, 0},     {IDOK, IDCANCEL, 0},    {IDABORT, IDRETRY, IDIGNORE},      {IDYES, IDNO, IDCANCEL},
        {IDYES, IDNO, 0}, {IDRETRY, IDCANCEL, 0}, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}};
    UINT kind = type & MB_TYPEMASK;
    // An unknown button set falls back to the first row, which has OK only.
    if (kind >= sizeof buttons / sizeof buttons[0])
    {
        kind = 0;
    }
    // The default-button field shifted down gives 0 for the first button, 1 for the second and so
    // on. MB_YESNO | MB_DEFBUTTON2 is row 4, column 1, giving IDNO. MB_OK | MB_DEFBUTTON2 finds a
    // 0 in that slot and so falls back to column 0, giving IDOK.
    UINT index = (type & MB_DEFMASK) >> 8;
    if (index > 2 || buttons[kind][index] == 0)
    {
        index = 0;
    }
    return buttons[kind][index];
}

} // namespace

namespace
{

// True for the root itself or any window IsChild places under it. Null is never in a tree.
bool InTree(HWND root, HWND hwnd)
{
    return hwnd != nullptr && (hwnd == root || IsChild(root, hwnd));
}

// A top-level window just activated takes the keyboard, unless it holds it
// already: the window of its tree that had it last gets it back, else the
// window itself (a frame passes it on to its view).
void GiveFocusBack(HWND root)
{
    Window* window = Find(root);
    // Nothing happens for a window going away or disabled, or when the focus already lies
    // somewhere in its tree.
    if (window == nullptr || window->destroying || !Enabled(*window) || InTree(root, Global().focus))
    {
        return;
    }
    // lastFocus is written by SetFocus each time a window of this tree takes the keyboard.
    HWND target = window->lastFocus;
    Window* last = Find(target);
    // The remembered window may since have gone, been hidden, disabled or moved to another tree.
    // In each case the root itself takes the focus.
    if (last == nullptr || last->destroying || !InTree(root, target) || !Visible(*last) || !Enabled(*last))
    {
        target = root;
    }
    SetFocus(target);
}

} // namespace

// For a child window, only the focus moves: if it lies in hwnd's subtree, the root takes it. For a
// top-level window, activation moves only if hwnd is the active one.
void HandOverInput(HWND hwnd)
{
    State& state = Global();
    Window* window = Find(hwnd);
    if (window == nullptr || window->destroying)
    {
        return;
    }
    HWND root = GetAncestor(hwnd, GA_ROOT);
    if (root != hwnd)
    {
        Window* top = Find(root);
        if (top != nullptr && !top->destroying && InTree(hwnd, state.focus))
        {
            SetFocus(root);
        }
        return;
    }
    // A top-level window that is not active has nothing to hand over.
    if (state.active != hwnd)
    {
        return;
    }
    // A window can take over only if it is another live window of the same thread, visible,
    // enabled and not marked WS_EX_NOACTIVATE.
    auto takes = [&](HWND next)
    {
        Window* other = Find(next);
        return other != nullptr && next != hwnd && !other->destroying && other->thread == window->thread &&
               !(other->exStyle & WS_EX_NOACTIVATE) && Visible(*other) && Enabled(*other);
    };
    // Its owner takes over, else the thread's topmost window that can (a
    // message box without an owner gives the frame back its keyboard).
    HWND next = window->owner != nullptr ? GetAncestor(window->owner, GA_ROOT) : nullptr;
    if (!takes(next))
    {
        next = nullptr;
        // Candidates are tried in the order of the desktop's child list, and the first that
        // qualifies wins.
        for (HWND other : Desktop().children)
        {
            if (takes(other))
            {
                next = other;
                break;
            }
        }
    }
    // With no candidate the active window is left as it was.
    if (next != nullptr)
    {
        SetActiveWindow(next);
    }
}

// Drops every global reference to hwnd (focus, activation, capture, last click and caret) so that
// nothing later is sent to a handle that is gone.
void ForgetWindowInput(HWND hwnd)
{
    State& state = Global();
    if (state.focus == hwnd)
    {
        state.focus = nullptr;
    }
    if (state.active == hwnd)
    {
        // The owner takes over, as a frame does from its menu or dialog.
        Window* window = Find(hwnd);
        Window* owner = window != nullptr && window->owner != nullptr ? Find(GetAncestor(window->owner, GA_ROOT))
                                                                      : nullptr;
        // Activation passes to the owner's root only if it is alive, visible and not hwnd itself;
        // otherwise nothing is active. It is set directly, with no activation messages and no
        // focus handed back.
        state.active = owner != nullptr && owner->handle != hwnd && !owner->destroying && Visible(*owner)
                           ? owner->handle
                           : nullptr;
    }
    if (state.capture == hwnd)
    {
        state.capture = nullptr;
    }
    if (state.lastClickWindow == hwnd)
    {
        state.lastClickWindow = nullptr;
    }
    CaretLeavesWith(hwnd);
}

// Runs when the application loses the foreground: capture is cancelled, the active window is told
// it is inactive, and the focus is dropped.
void LeaveForeground()
{
    State& state = Global();
    const HWND active = state.active;
    if (active == nullptr)
    {
        return;
    }
    if (state.capture != nullptr)
    {
        // WM_CANCELMODE goes first, so a window in a drag or menu loop ends it while it is still
        // active.
        SendMessageA(state.capture, WM_CANCELMODE, 0, 0);
    }
    // The active window is cleared before the messages go out, so a handler that asks for it sees
    // none.
    state.active = nullptr;
    InterruptMenuKey();
    // The handler of WM_CANCELMODE may have destroyed the window, so it is looked up again.
    if (Find(active) != nullptr)
    {
        SendMessageA(active, WM_NCACTIVATE, FALSE, 0);
        SendMessageA(active, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
    }
    if (InTree(active, state.focus))
    {
        SetFocus(nullptr);
    }
}

// held holds the keys the display reports down. Any key the table marks down but the display does
// not is released in the table only; no key-up message is posted.
void KeysHeldOnReturn(const std::bitset<256>& held)
{
    Locked lock;
    bool letGo = false;
    for (int key = 0; key < 256; ++key)
    {
        // The mouse's buttons are no keys: the display tells of them as they go.
        const bool button = key == VK_LBUTTON || key == VK_RBUTTON || key == VK_MBUTTON;
        if (!button && (Global().keys[key] & 0x80) && !held[static_cast<size_t>(key)])
        {
            Release(key);
            letGo = true;
        }
    }
    if (letGo)
    {
        // A key let go this way ends whatever the menu key had under way.
        InterruptMenuKey();
    }
}

namespace
{

// The scan code's place in a key message's lParam.
LPARAM ScanCodeBits(int scanCode)
{
    // Puts the low byte of the scan code in bits 16 to 23. A scan code of 0x1E becomes 0x1E0000.
    return static_cast<LPARAM>(scanCode & 0xFF) << 16;
}

// Posts a key's press to the focus window; the lParam posted goes to
// posted.
HWND PostKeyDown(int virtualKey, int scanCode, LPARAM* posted)
{
    // Keys outside 1..255 are ignored and give no target.
    if (virtualKey <= 0 || virtualKey > 255)
    {
        return nullptr;
    }
    // The state before the press becomes bit 30, so a repeat of a held key says it was already
    // down.
    bool wasDown = (Global().keys[virtualKey] & 0x80) != 0;
    Press(virtualKey);
    bool alt = KeyDown(VK_MENU);
    // Alt without Control makes a system key, so Ctrl+Alt combinations go as ordinary keys. F10 is
    // always a system key.
    bool system = (alt && !KeyDown(VK_CONTROL)) || virtualKey == VK_F10;
    HWND target = Global().focus;
    // The key table is updated even when no window has the focus; only the message is dropped.
    if (Find(target) == nullptr)
    {
        return nullptr;
    }
    // Repeat count 1, the scan code, bit 29 when Alt is down and bit 30 for a repeat. A first
    // press of scan code 0x1E with Alt down gives 0x201E0001.
    LPARAM lParam = 1 | ScanCodeBits(scanCode) | (alt ? (1 << 29) : 0) | (wasDown ? (1 << 30) : 0);
    if (posted != nullptr)
    {
        *posted = lParam;
    }
    PostInput(target, system ? WM_SYSKEYDOWN : WM_KEYDOWN, static_cast<WPARAM>(virtualKey), lParam);
    return target;
}

HWND PostKeyUp(int virtualKey, int scanCode)
{
    if (virtualKey <= 0 || virtualKey > 255)
    {
        return nullptr;
    }
    // Alt is read before the release, so releasing Alt itself goes as WM_SYSKEYUP.
    bool altBefore = KeyDown(VK_MENU);
    Release(virtualKey);
    bool system = (altBefore && !KeyDown(VK_CONTROL)) || virtualKey == VK_F10;
    HWND target = Global().focus;
    if (Find(target) == nullptr)
    {
        return nullptr;
    }
    // Bits 30 and 31 are always set for a release. Bit 29 reflects Alt after the release, so Alt's
    // own release has it clear. LPARAM(1) widens the shift so bit 31 does not overflow an int.
    LPARAM lParam = 1 | ScanCodeBits(scanCode) | (KeyDown(VK_MENU) ? (1 << 29) : 0) | (1 << 30) | (LPARAM(1) << 31);
    PostInput(target, system ? WM_SYSKEYUP : WM_KEYUP, static_cast<WPARAM>(virtualKey), lParam);
    return target;
}

} // namespace

// A release is simply posted. A press is also kept in Global().typed with its characters, dead-key
// flag, wParam, lParam and target, replacing the last one; the target is null when no window took
// the key.
void DisplayKey(const DisplayEvent& event)
{
    if (!event.down)
    {
        PostKeyUp(event.key, event.scanCode);
        return;
    }
    State::Typed typed;
    typed.key = static_cast<WPARAM>(event.key);
    typed.characters = event.characters;
    typed.dead = event.dead;
    typed.hwnd = PostKeyDown(event.key, event.scanCode, &typed.lParam);
    Global().typed = typed;
}

} // namespace win32user

using namespace win32user;

HWND WINAPI SetFocus(HWND hwnd)
{
    Locked lock;
    State& state = Global();
    HWND old = state.focus;
    // A handle that names no window is refused: the result is null and the focus stays.
    if (hwnd != nullptr && Find(hwnd) == nullptr)
    {
        return nullptr;
    }
    // Setting the current focus again sends no messages.
    if (hwnd == old)
    {
        return old;
    }
    if (old != nullptr && Find(old) != nullptr)
    {
        // The loser is told first, with the new window in wParam.
        SendMessageA(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    }
    CaretLeavesWith(old);
    // The WM_KILLFOCUS handler may have destroyed the new window. In that case nothing has the
    // focus and the old one is still returned.
    if (hwnd != nullptr && Find(hwnd) == nullptr)
    {
        state.focus = nullptr;
        return old;
    }
    state.focus = hwnd;
    InterruptMenuKey();
    if (hwnd != nullptr)
    {
        if (Window* root = Find(GetAncestor(hwnd, GA_ROOT)))
        {
            // Recorded so that GiveFocusBack can return the keyboard here when the tree is next
            // activated.
            root->lastFocus = hwnd;
        }
        SendMessageA(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    }
    return old;
}

HWND WINAPI GetFocus()
{
    Locked lock;
    return Global().focus;
}

HWND WINAPI GetActiveWindow()
{
    Locked lock;
    return Global().active;
}

HWND WINAPI SetActiveWindow(HWND hwnd)
{
    Locked lock;
    State& state = Global();
    HWND old = state.active;
    if (hwnd == nullptr || Find(hwnd) != nullptr)
    {
        // Activation is always held by a root, so a child passed in activates its top-level
        // window. An unknown non-null handle changes nothing, but the old window is still
        // returned.
        state.active = hwnd ? GetAncestor(hwnd, GA_ROOT) : nullptr;
        if (state.active != old)
        {
            InterruptMenuKey();
        }
        if (state.active != nullptr && state.active != old)
        {
            // Apart from what GiveFocusBack sends through SetFocus, no activation messages go out
            // from here.
            GiveFocusBack(state.active);
        }
    }
    return old;
}

HWND WINAPI GetForegroundWindow()
{
    Locked lock;
    return Global().active;
}

BOOL WINAPI SetForegroundWindow(HWND hwnd)
{
    Locked lock;
    if (Find(hwnd) == nullptr)
    {
        return FALSE;
    }
    // Any known window may be brought forward, and the result is then TRUE.
    SetActiveWindow(hwnd);
    return TRUE;
}

HWND WINAPI SetCapture(HWND hwnd)
{
    Locked lock;
    State& state = Global();
    HWND old = state.capture;
    // An unknown window leaves the capture unchanged.
    if (hwnd != nullptr && Find(hwnd) == nullptr)
    {
        return old;
    }
    // The capture is set before the old holder is told, so its WM_CAPTURECHANGED handler sees the
    // new holder.
    state.capture = hwnd;
    if (old != nullptr && old != hwnd && Find(old) != nullptr)
    {
        SendMessageA(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    }
    return old;
}

BOOL WINAPI ReleaseCapture()
{
    Locked lock;
    State& state = Global();
    HWND old = state.capture;
    // Returns TRUE even when nothing held the capture.
    state.capture = nullptr;
    if (old != nullptr && Find(old) != nullptr)
    {
        SendMessageA(old, WM_CAPTURECHANGED, 0, 0);
    }
    return TRUE;
}

HWND WINAPI GetCapture()
{
    Locked lock;
    return Global().capture;
}

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name)
{
    Locked lock;
    if (name == nullptr)
    {
        return nullptr;
    }
    State& state = Global();
    std::string key = ResourceKey(name);
    // The cache is searched first under the module and name, so cursors registered by
    // StandInAddCursorResource are found for their module.
    auto found = state.cursorResources.find({instance, key});
    if (found != state.cursorResources.end())
    {
        return found->second;
    }
    if (instance != nullptr || !IS_INTRESOURCE(name))
    {
        return nullptr;
    }
    UINT id = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name));
    if (std::find(std::begin(kSystemCursors), std::end(kSystemCursors), id) == std::end(kSystemCursors))
    {
        return nullptr;
    }
    StandInCursorDescription description;
    description.system = true;
    description.id = id;
    HCURSOR cursor = MakeCursor(description);
    // Cached, so each later load of the same system cursor returns the same handle.
    state.cursorResources[{nullptr, key}] = cursor;
    return cursor;
}

HCURSOR WINAPI SetCursor(HCURSOR cursor)
{
    Locked lock;
    State& state = Global();
    // The old cursor comes from GetCursor, so the first call returns the arrow. After a null
    // cursor is set, GetCursor returns null, not the arrow.
    HCURSOR old = GetCursor();
    state.cursor = cursor;
    state.cursorSet = true;
    return old;
}

HCURSOR WINAPI GetCursor()
{
    Locked lock;
    State& state = Global();
    // Until SetCursor is first called, this is the arrow, loaded and cached on first use.
    return state.cursorSet ? state.cursor : LoadCursorA(nullptr, IDC_ARROW);
}

BOOL WINAPI DestroyCursor(HCURSOR cursor)
{
    Locked lock;
    // Loaded cursors are shared and live as long as the process.
    return FindCursor(cursor) ? TRUE : FALSE;
}

int WINAPI ShowCursor(BOOL show)
{
    Locked lock;
    State& state = Global();
    // The count may go below zero; the caller gets the new value.
    state.cursorShowCount += show ? 1 : -1;
    return state.cursorShowCount;
}

BOOL WINAPI GetCursorPos(LPPOINT point)
{
    Locked lock;
    if (point == nullptr)
    {
        return FALSE;
    }
    *point = Global().cursorPos;
    return TRUE;
}

BOOL WINAPI SetCursorPos(int x, int y)
{
    Locked lock;
    int width = GetSystemMetrics(SM_CXSCREEN);
    int height = GetSystemMetrics(SM_CYSCREEN);
    // Clamped to the screen from GetSystemMetrics: (2000, -5) becomes (1279, 0). Mouse events set
    // the position without clamping.
    Global().cursorPos = {std::clamp(x, 0, width - 1), std::clamp(y, 0, height - 1)};
    return TRUE;
}

SHORT WINAPI GetAsyncKeyState(int virtualKey)
{
    Locked lock;
    // Only the down bit is reported; for the generic modifier keys, either side counts.
    return KeyDown(virtualKey) ? static_cast<SHORT>(0x8000) : 0;
}

SHORT WINAPI GetKeyState(int virtualKey)
{
    Locked lock;
    if (virtualKey < 0 || virtualKey > 255)
    {
        return 0;
    }
    // The toggle bit comes from the key's own entry, while the down bit comes from KeyDown, which
    // looks at both sides for modifiers. Caps Lock toggled and held gives 0x8001, a negative
    // SHORT.
    SHORT toggled = (Global().keys[virtualKey] & 0x01) ? 1 : 0;
    return static_cast<SHORT>((KeyDown(virtualKey) ? 0x8000 : 0) | toggled);
}

BOOL WINAPI GetKeyboardState(LPBYTE keyState)
{
    Locked lock;
    if (keyState == nullptr)
    {
        return FALSE;
    }
    std::copy(std::begin(Global().keys), std::end(Global().keys), keyState);
    return TRUE;
}

BOOL WINAPI SetKeyboardState(LPBYTE keyState)
{
    Locked lock;
    if (keyState == nullptr)
    {
        return FALSE;
    }
    // The caller's buffer must hold 256 bytes; they replace the whole table, and no messages are
    // sent.
    std::copy(keyState, keyState + 256, Global().keys);
    return TRUE;
}

BOOL WINAPI MessageBeep(UINT type)
{
    Locked lock;
    // Only recorded for StandInBeeps; nothing sounds.
    Global().beeps.push_back(type);
    return TRUE;
}

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    Locked lock;
    State& state = Global();
    // Taken at once: what the box runs may free the caller's strings.
    const std::string said = text ? text : "";
    const std::string title = caption ? caption : "Error";
    int answer = DefaultAnswer(type);
    ScriptSteps steps;
    // Queued answers come first. Then a script, then a person, then a pending run of steps; with
    // none of these the default button answers.
    if (!state.messageBoxAnswers.empty())
    {
        answer = state.messageBoxAnswers.front();
        state.messageBoxAnswers.pop_front();
    }
    else if (TakeMessageBoxScript(&steps))
    {
        answer = ShowMessageBox(owner, said, title, type, &steps);
        // A box that comes back with 0 counts as taking its default.
        if (answer == 0)
        {
            answer = DefaultAnswer(type);
        }
    }
    else if (PersonAnswers())
    {
        answer = ShowMessageBox(owner, said, title, type);
        if (answer == 0)
        {
            answer = DefaultAnswer(type);
        }
    }
    else if (StepsPending())
    {
        // No person answers a run of steps: the box says what it says in
        // the run's log and takes its default.
        std::fprintf(stderr, "keplan: %s: %s\n", title.c_str(), said.c_str());
    }
    // Every call is recorded, whichever way it was answered.
    state.messageBoxes.push_back({owner, said, title, type, answer});
    return answer;
}

BOOL WINAPI WinHelpA(HWND hwnd, LPCSTR helpFile, UINT command, ULONG_PTR data)
{
    Locked lock;
    // Recorded only; an absent file is stored as an empty string.
    Global().helpRequests.push_back({hwnd, helpFile ? helpFile : "", command, data});
    return TRUE;
}

const std::vector<StandInHelpRequest>& StandInHelpRequests()
{
    Locked lock;
    // A reference to the live record; StandInClearRecords empties it.
    return Global().helpRequests;
}

int WINAPI GetSystemMetrics(int index)
{
    Locked lock;
    switch (index)
    {
        case SM_CXSCREEN:
        case SM_CXFULLSCREEN:
        case SM_CXMAXIMIZED:
        case SM_CXVIRTUALSCREEN:
            // The screen is a fixed 1280 by 1024. Any index not listed gives 0.
            return 1280;
        case SM_CYSCREEN:
        case SM_CYMAXIMIZED:
        case SM_CYVIRTUALSCREEN:
            return 1024;
        case SM_CYFULLSCREEN:
            // The full-screen height leaves out one caption height of 19.
            return 1024 - 19;
        case SM_CXVSCROLL:
        case SM_CYHSCROLL:
        case SM_CYVSCROLL:
        case SM_CXHSCROLL:
        case SM_CYVTHUMB:
        case SM_CXHTHUMB:
        case SM_CXSMICON:
        case SM_CYSMICON:
            return 16;
        case SM_CYCAPTION:
        case SM_CYMENU:
            return 19;
        case SM_CXBORDER:
        case SM_CYBORDER:
            return 1;
        case SM_CXDLGFRAME:
        case SM_CYDLGFRAME:
            return 3;
        case SM_CXFRAME:
        case SM_CYFRAME:
            return 4;
        case SM_CXEDGE:
        case SM_CYEDGE:
            return 2;
        case SM_CXICON:
        case SM_CYICON:
        case SM_CXCURSOR:
        case SM_CYCURSOR:
            return 32;
        case SM_CXSIZE:
        case SM_CYSIZE:
            return 18;
        case SM_CXMIN:
            return 112;
        case SM_CYMIN:
            return 27;
        case SM_CXMINTRACK:
            return 112;
        case SM_CYMINTRACK:
            return 27;
        case SM_CXDOUBLECLK:
        case SM_CYDOUBLECLK:
        case SM_CXDRAG:
        case SM_CYDRAG:
            return 4;
        case SM_MOUSEPRESENT:
        case SM_CMONITORS:
            return 1;
        default:
            return 0;
    }
}

DWORD WINAPI GetSysColor(int index)
{
    Locked lock;
    return SystemColor(index);
}

HCURSOR StandInAddCursorResource(HMODULE module, LPCSTR name)
{
    Locked lock;
    if (name == nullptr)
    {
        return nullptr;
    }
    State& state = Global();
    std::string key = ResourceKey(name);
    // The same key LoadCursorA looks up, so a registered cursor is what the module then loads.
    // Registering twice gives back the first handle.
    auto found = state.cursorResources.find({module, key});
    if (found != state.cursorResources.end())
    {
        return found->second;
    }
    StandInCursorDescription description;
    description.module = module;
    // An integer name is kept as an id, and any other name as text.
    if (IS_INTRESOURCE(name))
    {
        description.id = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name));
    }
    else
    {
        description.name = name;
    }
    HCURSOR cursor = MakeCursor(description);
    state.cursorResources[{module, key}] = cursor;
    return cursor;
}

bool StandInDescribeCursor(HCURSOR cursor, StandInCursorDescription* description)
{
    Locked lock;
    Cursor* found = FindCursor(cursor);
    // Unknown handles and a null output both give false, with nothing written.
    if (found == nullptr || description == nullptr)
    {
        return false;
    }
    *description = found->description;
    return true;
}

int StandInCursorShowCount()
{
    Locked lock;
    return Global().cursorShowCount;
}

const std::vector<UINT>& StandInBeeps()
{
    Locked lock;
    return Global().beeps;
}

const std::vector<DWORD>& StandInSleeps()
{
    Locked lock;
    return Global().sleeps;
}

void StandInClearRecords()
{
    Locked lock;
    State& state = Global();
    // Queued answers and the key table are left as they are.
    state.beeps.clear();
    state.sleeps.clear();
    state.messageBoxes.clear();
    state.helpRequests.clear();
}

void StandInQueueMessageBoxAnswer(int answer)
{
    Locked lock;
    // Answers are taken first in, first out by MessageBoxA, ahead of any script.
    Global().messageBoxAnswers.push_back(answer);
}

const std::vector<StandInMessageBoxRecord>& StandInMessageBoxes()
{
    Locked lock;
    return Global().messageBoxes;
}

void StandInSetKeyState(int virtualKey, bool down, bool toggled)
{
    Locked lock;
    if (virtualKey < 0 || virtualKey > 255)
    {
        return;
    }
    // The whole byte is replaced and no messages are posted.
    Global().keys[virtualKey] = static_cast<BYTE>((down ? 0x80 : 0) | (toggled ? 0x01 : 0));
}

HWND StandInMouseEvent(UINT message, int screenX, int screenY)
{
    Locked lock;
    State& state = Global();
    state.cursorPos = {screenX, screenY};
    int key;
    bool down;
    // The button is pressed or released before the target is found, so MouseKeyFlags includes this
    // press and drops this release.
    if (ButtonOf(message, &key, &down))
    {
        down ? Press(key) : Release(key);
    }

    // The window holding the capture gets every event in client form, even outside its client
    // area, without hit testing or WM_SETCURSOR.
    HWND target = state.capture;
    if (target == nullptr || Find(target) == nullptr)
    {
        bool inClient = false;
        target = HitTest({screenX, screenY}, &inClient);
        Window* window = Find(target);
        // A disabled window under the pointer, as beneath a modal dialog, takes nothing.
        if (window == nullptr || !Enabled(*window))
        {
            return nullptr;
        }
        LPARAM screen = MAKELPARAM(screenX, screenY);
        LRESULT hit = HTCLIENT;
        if (!inClient)
        {
            // The frame, caption, menu bar and scroll bars: the window says
            // what lies there, and the message goes as its non-client form.
            hit = SendMessageA(target, WM_NCHITTEST, 0, screen);
            // The handler may have destroyed the window. Transparent, empty and error areas take
            // nothing.
            if (Find(target) == nullptr || hit == HTNOWHERE || hit == HTERROR || hit == HTTRANSPARENT)
            {
                return nullptr;
            }
        }
        // The hit code goes in the low word of lParam and the mouse message in the high word.
        SendMessageA(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target),
                     MAKELPARAM(static_cast<WORD>(hit), message));
        if (Find(target) == nullptr)
        {
            return nullptr;
        }
        if (hit != HTCLIENT)
        {
            // The wheel has no non-client form and is dropped over the frame.
            if (message == WM_MOUSEWHEEL)
            {
                return nullptr;
            }
            // Both message families keep the same order, so the offset maps one onto the other:
            // WM_LBUTTONDOWN becomes WM_NCLBUTTONDOWN, and WM_MOUSEMOVE becomes WM_NCMOUSEMOVE.
            UINT nonClient = message - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
            if (message == WM_LBUTTONDOWN)
            {
                // A second press at the same part of the frame soon after the
                // first is a double click, whatever the class.
                if (DoubleClick(state, target, WM_NCLBUTTONDOWN, hit, {screenX, screenY}, true))
                {
                    nonClient = WM_NCLBUTTONDBLCLK;
                }
            }
            PostInput(target, nonClient, static_cast<WPARAM>(hit), screen);
            return target;
        }
    }
    POINT client = {screenX, screenY};
    ScreenToClient(target, &client);

    // Press messages only. A press is still recorded as the first of a pair when the class has no
    // CS_DBLCLKS.
    if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN)
    {
        // Only a class that asks for them has double clicks in its client area.
        if (DoubleClick(state, target, message, HTCLIENT, {screenX, screenY},
                        (Find(target)->windowClass->style & CS_DBLCLKS) != 0))
        {
            // Each button's double-click message lies two above its press, so WM_RBUTTONDOWN
            // becomes WM_RBUTTONDBLCLK. The key table already holds the press.
            message += WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
        }
    }
    // Client coordinates are packed into 16-bit halves.
    PostInput(target, message, MouseKeyFlags(), MAKELPARAM(client.x, client.y));
    return target;
}

HWND StandInMouseEventAt(HWND hwnd, UINT message, int clientX, int clientY)
{
    Locked lock;
    POINT point = {clientX, clientY};
    // A window that cannot convert its point takes no event.
    if (!ClientToScreen(hwnd, &point))
    {
        return nullptr;
    }
    return StandInMouseEvent(message, point.x, point.y);
}

HWND StandInMouseWheel(int delta, int screenX, int screenY)
{
    Locked lock;
    State& state = Global();
    state.cursorPos = {screenX, screenY};
    // The window under the pointer turns, focused or not, as current
    // desktops have it; the window holding the mouse wherever the pointer
    // is. One that does not scroll hands the wheel on to its parent.
    HWND target = state.capture;
    // Without a live capture, the window under the pointer takes the wheel. When nothing is under
    // the pointer, the focus takes it.
    if (Find(target) == nullptr)
    {
        bool inClient = false;
        target = HitTest({screenX, screenY}, &inClient);
        if (Window* window = Find(target); window != nullptr && !Enabled(*window))
        {
            // Beneath a modal dialog.
            return nullptr;
        }
        if (target == nullptr)
        {
            target = state.focus;
        }
    }
    // Catches a capture or focus handle that names no window.
    if (Find(target) == nullptr)
    {
        return nullptr;
    }
    // The key flags go in the low word and the delta in the high word; lParam holds the screen
    // position.
    PostInput(target, WM_MOUSEWHEEL, MAKEWPARAM(MouseKeyFlags(), static_cast<WORD>(delta)),
              MAKELPARAM(screenX, screenY));
    return target;
}

HWND StandInKeyDown(int virtualKey)
{
    Locked lock;
    // Simulated keys carry a scan code of 0.
    return PostKeyDown(virtualKey, 0, nullptr);
}

HWND StandInKeyUp(int virtualKey)
{
    Locked lock;
    return PostKeyUp(virtualKey, 0);
}

HWND StandInTypeText(const char* text)
{
    Locked lock;
    HWND target = Global().focus;
    if (Find(target) == nullptr || text == nullptr)
    {
        return nullptr;
    }
    // Each byte becomes one WM_CHAR with repeat count 1, and bytes above 0x7F go unsigned. No key
    // messages are posted and the key table is untouched.
    for (const char* c = text; *c != '\0'; ++c)
    {
        PostInput(target, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(*c)), 1);
    }
    return target;
}
