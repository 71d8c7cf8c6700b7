// The display over Xlib: each visible top-level window is an X window that
// shows its picture; a thread of its own reads the X events and hands them
// to the window layer as input of the windows' own threads.

#include "display_p.h"
#include "standin_names.h"
#include "user_p.h"
#include "winnls.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <bitset>
#include <cctype>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <langinfo.h>
#include <map>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>

namespace win32user::display
{

namespace
{

struct Shown
{
    ::Window window = 0;
    RECT rect = {0, 0, 0, 0};
    // Places asked of the server that it may not have answered yet: its
    // answers to them are no move of the person's.
    std::deque<RECT> asked;
    // Where it was when the first of them went out: a window manager may
    // still report that after, from before it took them.
    RECT before = {0, 0, 0, 0};
    std::string title;
    ::Window transientFor = 0;
    // The window a reparenting window manager put it in (its frame); 0
    // while it lies on the root.
    ::Window parent = 0;
    bool mapped = false;
    // Its context of the input method, null without one.
    XIC input = nullptr;
};

struct Connection
{
    Display* display = nullptr;
    bool lost = false; // the server went away: nothing more is shown
    Atom protocols = 0;
    Atom deleteWindow = 0;
    Atom motifHints = 0;
    Atom supported = 0;
    Atom supportingCheck = 0;
    Atom moveResize = 0;
    Atom name = 0; // _NET_WM_NAME
    Atom utf8 = 0;
    Atom pid = 0;
    // Turns keys into characters as the person's layout does: null where
    // none opens, and XLookupString does with the state it keeps.
    XIM inputMethod = nullptr;
    XComposeStatus compose = {};
    // What every window says of whose it is: the program's name and class,
    // the machine it runs on.
    std::string instance;
    std::string className;
    std::string machine;
    std::map<HWND, Shown> windows;
    std::map<::Window, HWND> byId;
    ::Window focused = 0; // the window last given the keyboard focus
    // The window of ours last given the keyboard, until the KeymapNotify
    // the server sends right after (which names no window) tells which keys
    // are held as it comes.
    ::Window keysFor = 0;
    std::vector<HWND> stacked; // the order last given, the top first
};

Connection& X()
{
    static Connection* connection = new Connection; // read by the event thread until the process ends
    return *connection;
}

// The virtual key of a key symbol, on a US keyboard.
int VirtualKey(KeySym symbol)
{
    if (symbol >= XK_a && symbol <= XK_z)
    {
        return static_cast<int>('A' + (symbol - XK_a));
    }
    if (symbol >= XK_A && symbol <= XK_Z)
    {
        return static_cast<int>('A' + (symbol - XK_A));
    }
    if (symbol >= XK_0 && symbol <= XK_9)
    {
        return static_cast<int>('0' + (symbol - XK_0));
    }
    if (symbol >= XK_F1 && symbol <= XK_F12)
    {
        return static_cast<int>(VK_F1 + (symbol - XK_F1));
    }
    if (symbol >= XK_KP_0 && symbol <= XK_KP_9)
    {
        return static_cast<int>(VK_NUMPAD0 + (symbol - XK_KP_0));
    }
    static const std::pair<KeySym, int> keys[] = {
        {XK_Return, VK_RETURN},        {XK_KP_Enter, VK_RETURN},     {XK_Escape, VK_ESCAPE},
        {XK_Tab, VK_TAB},              {XK_ISO_Left_Tab, VK_TAB},    {XK_BackSpace, VK_BACK},
        {XK_Delete, VK_DELETE},        {XK_Insert, VK_INSERT},       {XK_Home, VK_HOME},
        {XK_End, VK_END},              {XK_Prior, VK_PRIOR},         {XK_Next, VK_NEXT},
        {XK_Left, VK_LEFT},            {XK_Right, VK_RIGHT},         {XK_Up, VK_UP},
        {XK_Down, VK_DOWN},            {XK_Shift_L, VK_SHIFT},       {XK_Shift_R, VK_SHIFT},
        {XK_Control_L, VK_CONTROL},    {XK_Control_R, VK_CONTROL},   {XK_Alt_L, VK_MENU},
        {XK_Alt_R, VK_MENU},           {XK_space, VK_SPACE},         {XK_Caps_Lock, VK_CAPITAL},
        {XK_minus, VK_OEM_MINUS},      {XK_underscore, VK_OEM_MINUS}, {XK_equal, VK_OEM_PLUS},
        {XK_plus, VK_OEM_PLUS},        {XK_comma, VK_OEM_COMMA},     {XK_less, VK_OEM_COMMA},
        {XK_period, VK_OEM_PERIOD},    {XK_greater, VK_OEM_PERIOD},  {XK_slash, VK_OEM_2},
        {XK_question, VK_OEM_2},       {XK_semicolon, VK_OEM_1},     {XK_colon, VK_OEM_1},
        {XK_grave, VK_OEM_3},          {XK_asciitilde, VK_OEM_3},    {XK_bracketleft, VK_OEM_4},
        {XK_braceleft, VK_OEM_4},      {XK_backslash, VK_OEM_5},     {XK_bar, VK_OEM_5},
        {XK_bracketright, VK_OEM_6},   {XK_braceright, VK_OEM_6},    {XK_apostrophe, VK_OEM_7},
        {XK_quotedbl, VK_OEM_7},       {XK_KP_Multiply, VK_MULTIPLY}, {XK_KP_Add, VK_ADD},
        {XK_KP_Subtract, VK_SUBTRACT}, {XK_KP_Decimal, VK_DECIMAL},  {XK_KP_Divide, VK_DIVIDE},
    };
    for (const auto& [key, vk] : keys)
    {
        if (key == symbol)
        {
            return vk;
        }
    }
    return 0;
}

// The virtual key of a key at its place on a US keyboard, by its scan code
// (the X key code less 8): the digits and letters, the punctuation keys
// among them.
int VirtualKeyAt(unsigned scanCode)
{
    static const std::pair<unsigned, const char*> rows[] = {
        {0x02, "1234567890"}, {0x10, "QWERTYUIOP"}, {0x1E, "ASDFGHJKL"}, {0x2C, "ZXCVBNM"}};
    for (const auto& [first, keys] : rows)
    {
        if (scanCode >= first && scanCode < first + std::strlen(keys))
        {
            return keys[scanCode - first];
        }
    }
    static const std::pair<unsigned, int> punctuation[] = {
        {0x0C, VK_OEM_MINUS}, {0x0D, VK_OEM_PLUS},  {0x1A, VK_OEM_4},     {0x1B, VK_OEM_6},
        {0x27, VK_OEM_1},     {0x28, VK_OEM_7},     {0x29, VK_OEM_3},     {0x2B, VK_OEM_5},
        {0x33, VK_OEM_COMMA}, {0x34, VK_OEM_PERIOD}, {0x35, VK_OEM_2},    {0x56, VK_OEM_102},
    };
    for (const auto& [code, vk] : punctuation)
    {
        if (code == scanCode)
        {
            return vk;
        }
    }
    return 0;
}

// The virtual key of a key in the layout's group that the state selects:
// the letter the layout has on it (QWERTZ and AZERTY move Y, Z, A, Q, M),
// the digit it has with or without Shift (AZERTY's are shifted), its
// symbol's key; a key of a layout of other letters (Greek, Cyrillic) by
// its place on a US keyboard.
int VirtualKeyOf(Display* display, unsigned keyCode, unsigned state)
{
    const unsigned group = XkbGroupForCoreState(state);
    const auto code = static_cast<KeyCode>(keyCode);
    const KeySym plain = XkbKeycodeToKeysym(display, code, static_cast<int>(group), 0);
    const KeySym shifted = XkbKeycodeToKeysym(display, code, static_cast<int>(group), 1);
    if (int vk = VirtualKey(plain); vk != 0)
    {
        return vk;
    }
    if (shifted >= XK_0 && shifted <= XK_9)
    {
        return static_cast<int>('0' + (shifted - XK_0));
    }
    // The keypad's digits, over its arrows and Home, End.
    if (int vk = VirtualKey(shifted); vk != 0)
    {
        return vk;
    }
    return keyCode >= 8 ? VirtualKeyAt(keyCode - 8) : 0;
}

// The character a dead key shows alone, as Windows has it for its
// WM_DEADCHAR; 0 for a key that is no dead key.
wchar_t DeadCharacter(KeySym symbol)
{
    static const std::pair<KeySym, wchar_t> dead[] = {
        {XK_dead_grave, L'`'},        {XK_dead_acute, L'\u00B4'},     {XK_dead_circumflex, L'^'},
        {XK_dead_tilde, L'~'},        {XK_dead_macron, L'\u00AF'},    {XK_dead_breve, L'\u02D8'},
        {XK_dead_abovedot, L'\u02D9'}, {XK_dead_diaeresis, L'\u00A8'}, {XK_dead_abovering, L'\u00B0'},
        {XK_dead_doubleacute, L'\u02DD'}, {XK_dead_caron, L'\u02C7'}, {XK_dead_cedilla, L'\u00B8'},
        {XK_dead_ogonek, L'\u02DB'},
    };
    for (const auto& [key, character] : dead)
    {
        if (key == symbol)
        {
            return character;
        }
    }
    return 0;
}

// Characters in the system code page, as Windows hands them to a window of
// an ANSI program: one it cannot hold is '?'. Control characters are left
// out: those come of the key.
std::string InCodePage(const std::wstring& typed)
{
    std::wstring printable;
    std::copy_if(typed.begin(), typed.end(), std::back_inserter(printable),
                 [](wchar_t c) { return c >= L' ' && !(c >= 0x7F && c < 0xA0); });
    if (printable.empty())
    {
        return {};
    }
    std::string characters(printable.size() * 4, '\0');
    characters.resize(static_cast<size_t>(WideCharToMultiByte(CP_ACP, 0, printable.data(),
                                                               static_cast<int>(printable.size()), characters.data(),
                                                               static_cast<int>(characters.size()), "?", nullptr)));
    return characters;
}

// What a key press types in the person's layout, with its level (Shift,
// AltGr) and what the input method composed: by the window's input context
// in UTF-8, else by XLookupString in Latin-1. Control keeps the layout's
// characters back, as on Windows.
std::string Typed(Connection& x, XIC input, XKeyEvent& key)
{
    char buffer[64];
    KeySym symbol = NoSymbol;
    std::wstring typed;
    if (input != nullptr)
    {
        Status status = 0;
        const int length = Xutf8LookupString(input, &key, buffer, sizeof buffer, &symbol, &status);
        if ((status == XLookupChars || status == XLookupBoth) && length > 0)
        {
            typed.resize(static_cast<size_t>(length));
            typed.resize(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, buffer, length, typed.data(), length)));
        }
    }
    else
    {
        const int length = XLookupString(&key, buffer, sizeof buffer, &symbol, &x.compose);
        for (int i = 0; i < length; ++i)
        {
            typed += static_cast<wchar_t>(static_cast<unsigned char>(buffer[i]));
        }
    }
    return key.state & ControlMask ? std::string() : InCodePage(typed);
}

UINT ButtonMessage(unsigned int button, bool down)
{
    switch (button)
    {
        case Button1:
            return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        case Button2:
            return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
        case Button3:
            return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        default:
            return 0;
    }
}

// The names a desktop knows the program's windows by: the instance named
// by RESOURCE_NAME or else by the name the program was run by, the class
// that name capitalised; and the machine it runs on.
void NameTheProgram(Connection& x)
{
    const std::string program = program_invocation_short_name;
    const char* resource = std::getenv("RESOURCE_NAME");
    x.instance = resource != nullptr && *resource != '\0' ? resource : program;
    x.className = program;
    if (!x.className.empty())
    {
        x.className[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(x.className[0])));
    }
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof host - 1) == 0)
    {
        x.machine = host;
    }
}

// Tells a new window whose it is: the program's names, its process and
// the machine that process runs on.
void SayWhose(const Connection& x, ::Window window)
{
    XClassHint names = {const_cast<char*>(x.instance.c_str()), const_cast<char*>(x.className.c_str())};
    XSetClassHint(x.display, window, &names);
    long process = static_cast<long>(getpid());
    XChangeProperty(x.display, window, x.pid, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&process), 1);
    char* machine = const_cast<char*>(x.machine.c_str());
    XTextProperty text = {};
    if (!x.machine.empty() && XStringListToTextProperty(&machine, 1, &text))
    {
        XSetWMClientMachine(x.display, window, &text);
        XFree(text.value);
    }
}

// A window's title in both the forms a desktop reads: WM_NAME is Latin-1,
// in which a character it lacks reads '?', _NET_WM_NAME UTF-8.
void SetTitle(const Connection& x, ::Window window, const std::string& title)
{
    std::string latin1;
    for (char32_t c : StandInShownCharacters(title))
    {
        latin1 += c < 0x100 && !(c >= 0x80 && c < 0xA0) ? static_cast<char>(c) : '?';
    }
    XStoreName(x.display, window, latin1.c_str());
    const std::string utf8 = StandInShownUtf8(title);
    XChangeProperty(x.display, window, x.name, x.utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
}

// Where a ConfigureNotify puts its window on the root: a window manager's
// own (synthetic) one says so in root coordinates, the server's in those
// of the window's parent, which is the manager's frame once it took the
// window.
bool RootPlace(const XConfigureEvent& event, ::Window parent, int* x, int* y)
{
    if (event.send_event || parent == 0)
    {
        *x = event.x;
        *y = event.y;
        return true;
    }
    ::Window child;
    return XTranslateCoordinates(X().display, parent, DefaultRootWindow(X().display), event.x, event.y, x, y,
                                 &child) != 0;
}

// A key's press or release in a window of ours; taken: the input method
// took the press.
void Key(Connection& x, const XEvent& event, bool taken, DisplayEvent& out)
{
    XKeyEvent key = event.xkey;
    XIC input = x.windows[out.window].input;
    out.kind = DisplayEvent::Kind::Key;
    out.down = event.type == KeyPress;
    out.key = VirtualKeyOf(x.display, key.keycode, key.state);
    out.scanCode = key.keycode >= 8 ? static_cast<int>(key.keycode - 8) : 0;
    if (taken)
    {
        // The key that ends a sequence comes back at once with key code 0
        // and what the method composed; a dead key types its own character,
        // which the next key's takes on. A key in the midst of a sequence
        // the method keeps.
        XEvent next = {};
        if (XEventsQueued(x.display, QueuedAlready) > 0)
        {
            XPeekEvent(x.display, &next);
        }
        KeySym symbol = NoSymbol;
        unsigned modifiers = 0;
        if (next.type == KeyPress && next.xkey.keycode == 0 && next.xkey.window == key.window)
        {
            XNextEvent(x.display, &next);
            out.characters = Typed(x, input, next.xkey);
        }
        else if (XkbLookupKeySym(x.display, static_cast<KeyCode>(key.keycode), key.state, &modifiers, &symbol) &&
                 DeadCharacter(symbol) != 0)
        {
            out.characters = InCodePage(std::wstring(1, DeadCharacter(symbol)));
            out.dead = true;
        }
        else
        {
            return;
        }
    }
    else if (out.down)
    {
        out.characters = Typed(x, input, key);
    }
    if (out.key != 0)
    {
        PostDisplayEvent(out);
    }
    else if (!out.characters.empty())
    {
        // What an input method typed of no key (key code 0) comes as
        // Windows has such text: a press and release of VK_PACKET.
        out.key = VK_PACKET;
        PostDisplayEvent(out);
        out.down = false;
        out.characters.clear();
        PostDisplayEvent(out);
    }
}

// Whether the keyboard is with a window of the program: given to one, or
// following the pointer that lies over one (or over a window manager's
// frame around one).
bool KeyboardStaysWithTheProgram(const Connection& x)
{
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(x.display, &focus, &revert);
    if (focus != PointerRoot)
    {
        return x.byId.count(focus) != 0;
    }
    ::Window root = 0;
    ::Window under = 0;
    int rootX = 0;
    int rootY = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned int buttons = 0;
    if (!XQueryPointer(x.display, DefaultRootWindow(x.display), &root, &under, &rootX, &rootY, &windowX, &windowY,
                       &buttons) ||
        under == 0)
    {
        return false;
    }
    return std::any_of(x.windows.begin(), x.windows.end(), [under](const auto& shown)
                       { return shown.second.window == under || shown.second.parent == under; });
}

void Handle(const XEvent& event)
{
    Connection& x = X();
    if (event.type == MappingNotify)
    {
        // The person changed the layout (setxkbmap).
        XMappingEvent mapping = event.xmapping;
        XRefreshKeyboardMapping(&mapping);
        return;
    }
    // The input method sees every event first.
    XEvent filtered = event;
    const bool taken = XFilterEvent(&filtered, None) != False;
    if (taken && event.type != KeyPress)
    {
        return;
    }
    // The one after a pointer's entering tells nothing new.
    auto found = x.byId.find(event.type == KeymapNotify ? std::exchange(x.keysFor, 0) : event.xany.window);
    if (found == x.byId.end())
    {
        return;
    }
    DisplayEvent out;
    out.window = found->second;
    switch (event.type)
    {
        case ButtonPress:
        case ButtonRelease:
        {
            const XButtonEvent& button = event.xbutton;
            if (button.button == Button4 || button.button == Button5)
            {
                if (event.type == ButtonPress)
                {
                    out.kind = DisplayEvent::Kind::Wheel;
                    out.delta = button.button == Button4 ? WHEEL_DELTA : -WHEEL_DELTA;
                    out.x = button.x_root;
                    out.y = button.y_root;
                    PostDisplayEvent(out);
                }
                return;
            }
            out.message = ButtonMessage(button.button, event.type == ButtonPress);
            if (out.message == 0)
            {
                return;
            }
            out.x = button.x_root;
            out.y = button.y_root;
            PostDisplayEvent(out);
            return;
        }
        case MotionNotify:
            out.message = WM_MOUSEMOVE;
            out.x = event.xmotion.x_root;
            out.y = event.xmotion.y_root;
            PostDisplayEvent(out);
            return;
        case KeyPress:
        case KeyRelease:
            Key(x, event, taken, out);
            return;
        case FocusIn:
        case FocusOut:
        {
            // A focus that follows the pointer (a window manager's) comes
            // and goes as the pointer does, over the program's menus too.
            const XFocusChangeEvent& focus = event.xfocus;
            const bool moved = (focus.mode == NotifyNormal || focus.mode == NotifyWhileGrabbed) &&
                               focus.detail != NotifyInferior &&
                               (event.type == FocusIn || !KeyboardStaysWithTheProgram(x));
            XIC input = x.windows[found->second].input;
            if (event.type == FocusIn)
            {
                x.keysFor = focus.window;
                if (input != nullptr)
                {
                    XSetICFocus(input);
                }
                if (moved)
                {
                    out.kind = DisplayEvent::Kind::Focus;
                    PostDisplayEvent(out);
                }
                return;
            }
            if (input != nullptr)
            {
                XUnsetICFocus(input);
            }
            if (moved)
            {
                // The next window the program activates takes the keyboard
                // again, this one too.
                if (x.focused == focus.window)
                {
                    x.focused = 0;
                }
                out.kind = DisplayEvent::Kind::Unfocused;
                PostDisplayEvent(out);
            }
            return;
        }
        case KeymapNotify:
        {
            out.kind = DisplayEvent::Kind::Keys;
            for (unsigned code = 8; code < 256; ++code)
            {
                if (event.xkeymap.key_vector[code / 8] & (1 << (code % 8)))
                {
                    if (int vk = VirtualKeyOf(x.display, code, 0); vk != 0)
                    {
                        out.held.set(static_cast<size_t>(vk));
                    }
                }
            }
            PostDisplayEvent(out);
            return;
        }
        case ReparentNotify:
            if (auto shown = x.windows.find(found->second); shown != x.windows.end())
            {
                shown->second.parent =
                    event.xreparent.parent == DefaultRootWindow(x.display) ? 0 : event.xreparent.parent;
            }
            return;
        case ConfigureNotify:
        {
            Shown& shown = found->second == nullptr ? x.windows[nullptr] : x.windows[found->second];
            int left = 0;
            int top = 0;
            if (!RootPlace(event.xconfigure, shown.parent, &left, &top))
            {
                return;
            }
            RECT now = {left, top, left + event.xconfigure.width, top + event.xconfigure.height};
            // In a manager's frame the server's own report is sure of the
            // size alone: the place comes from where the frame lies as the
            // report is read, which the manager may move only after.
            const bool sizeOnly = !event.xconfigure.send_event && shown.parent != 0;
            const auto same = [&](const RECT& rect)
            {
                return sizeOnly ? rect.right - rect.left == now.right - now.left &&
                                      rect.bottom - rect.top == now.bottom - now.top
                                : EqualRect(&rect, &now) != FALSE;
            };
            if (same(shown.rect))
            {
                shown.asked.clear();
                return;
            }
            auto answer = std::find_if(shown.asked.begin(), shown.asked.end(), same);
            if (answer != shown.asked.end())
            {
                shown.asked.erase(shown.asked.begin(), answer + 1);
                return;
            }
            if (!shown.asked.empty() && same(shown.before))
            {
                return;
            }
            out.kind = DisplayEvent::Kind::Place;
            out.x = left;
            out.y = top;
            out.width = event.xconfigure.width;
            out.height = event.xconfigure.height;
            shown.rect = now;
            PostDisplayEvent(out);
            return;
        }
        case ClientMessage:
            if (event.xclient.message_type == x.protocols &&
                static_cast<Atom>(event.xclient.data.l[0]) == x.deleteWindow)
            {
                out.kind = DisplayEvent::Kind::Close;
                PostDisplayEvent(out);
            }
            return;
        case Expose:
            // The next idle shows the picture again.
            if (Window* window = Find(found->second); window && window->thread)
            {
                Wake(*window->thread);
            }
            return;
        default:
            return;
    }
}

// Reads what the X server sends, for as long as the process runs. Xlib
// also reads events while it waits for a reply to another thread, and keeps
// them where no poll sees them: the loop looks at its queue now and then.
void ReadEvents(int fd)
{
    for (;;)
    {
        pollfd ready = {fd, POLLIN, 0};
        if (poll(&ready, 1, 50) < 0)
        {
            continue;
        }
        Locked lock;
        if (ready.revents & (POLLHUP | POLLERR))
        {
            // Xlib would end the process on the broken connection.
            X().lost = true;
            return;
        }
        Display* display = X().display;
        while (XPending(display) > 0)
        {
            XEvent event;
            XNextEvent(display, &event);
            Handle(event);
        }
    }
}

// The input method the environment names (XMODIFIERS), else Xlib's own,
// which composes dead keys and Compose sequences by the locale's Compose
// file; null where none opens. Xlib reads both in the terms of a UTF-8
// locale, the person's or else C.UTF-8; the program's own locale stays
// as it was.
XIM OpenInputMethod(Display* display)
{
    const std::string before = std::setlocale(LC_CTYPE, nullptr);
    if (std::setlocale(LC_CTYPE, "") == nullptr || std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
    {
        std::setlocale(LC_CTYPE, "C.UTF-8");
    }
    XIM method = nullptr;
    for (const char* modifiers : {"", "@im=none"})
    {
        if (method == nullptr && XSupportsLocale() && XSetLocaleModifiers(modifiers) != nullptr)
        {
            method = XOpenIM(display, nullptr, nullptr, nullptr);
        }
    }
    std::setlocale(LC_CTYPE, before.c_str());
    return method;
}

// A request about a window the server no longer has (the person closed it,
// a race with its destruction) is no reason to end the program, as Xlib's
// own handler would.
int IgnoreError(Display*, XErrorEvent*)
{
    return 0;
}

} // namespace

bool Open(std::string* why)
{
    XInitThreads();
    XSetErrorHandler(IgnoreError);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
    {
        *why = "the X server does not answer";
        return false;
    }
    XVisualInfo visual;
    if (!XMatchVisualInfo(display, DefaultScreen(display), 24, TrueColor, &visual) ||
        DefaultDepth(display, DefaultScreen(display)) != 24)
    {
        *why = "its screen is not 24-bit true colour";
        XCloseDisplay(display);
        return false;
    }
    Connection& x = X();
    x.display = display;
    x.protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    x.deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    x.motifHints = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    x.supported = XInternAtom(display, "_NET_SUPPORTED", False);
    x.supportingCheck = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    x.moveResize = XInternAtom(display, "_NET_WM_MOVERESIZE", False);
    x.name = XInternAtom(display, "_NET_WM_NAME", False);
    x.utf8 = XInternAtom(display, "UTF8_STRING", False);
    x.pid = XInternAtom(display, "_NET_WM_PID", False);
    x.inputMethod = OpenInputMethod(display);
    NameTheProgram(x);
    std::thread(ReadEvents, ConnectionNumber(display)).detach();
    return true;
}

void Show(HWND hwnd, HWND owner, const RECT& rect, const std::string& title, bool managed, const void* pixels,
          int width, int height)
{
    Connection& x = X();
    Display* display = x.display;
    if (display == nullptr || x.lost || width <= 0 || height <= 0)
    {
        return;
    }
    Shown& shown = x.windows[hwnd];
    if (shown.window == 0)
    {
        XSetWindowAttributes attributes = {};
        attributes.override_redirect = managed ? False : True;
        attributes.event_mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                                KeyReleaseMask | StructureNotifyMask | ExposureMask | FocusChangeMask |
                                KeymapStateMask;
        attributes.background_pixel = WhitePixel(display, DefaultScreen(display));
        shown.window = XCreateWindow(display, DefaultRootWindow(display), rect.left, rect.top,
                                     static_cast<unsigned>(width), static_cast<unsigned>(height), 0, 24, InputOutput,
                                     CopyFromParent, CWOverrideRedirect | CWEventMask | CWBackPixel, &attributes);
        XSetWMProtocols(display, shown.window, &x.deleteWindow, 1);
        SayWhose(x, shown.window);
        if (x.inputMethod != nullptr)
        {
            // The method shows nothing of its own in the window; the events
            // it wants go to it too.
            shown.input = XCreateIC(x.inputMethod, XNInputStyle, XIMPreeditNothing | XIMStatusNothing,
                                    XNClientWindow, shown.window, XNFocusWindow, shown.window, nullptr);
            unsigned long wanted = 0;
            if (shown.input != nullptr && XGetICValues(shown.input, XNFilterEvents, &wanted, nullptr) == nullptr)
            {
                XSelectInput(display, shown.window, attributes.event_mask | static_cast<long>(wanted));
            }
        }
        // The window itself goes where it is asked to, not a reparenting
        // window manager's frame around it: the window layer's rectangle
        // is what the person sees and clicks, under any manager.
        XSizeHints hints = {};
        hints.flags = USPosition | USSize | PWinGravity;
        hints.win_gravity = StaticGravity;
        hints.x = rect.left;
        hints.y = rect.top;
        hints.width = width;
        hints.height = height;
        XSetWMNormalHints(display, shown.window, &hints);
        if (managed)
        {
            // The picture has the caption and border: the window manager's
            // would be a second. Flags (decorations), functions, decorations
            // (none), input mode, status.
            long motif[5] = {2, 0, 0, 0, 0};
            XChangeProperty(display, shown.window, x.motifHints, x.motifHints, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(motif), 5);
        }
        x.byId[shown.window] = hwnd;
        shown.rect = rect;
    }
    // The owner may come on the screen after the window it owns.
    if (auto ownerShown = x.windows.find(owner); ownerShown != x.windows.end() &&
                                                 ownerShown->second.window != 0 &&
                                                 ownerShown->second.window != shown.transientFor)
    {
        shown.transientFor = ownerShown->second.window;
        XSetTransientForHint(display, shown.window, shown.transientFor);
    }
    if (shown.title != title)
    {
        shown.title = title;
        SetTitle(x, shown.window, title);
    }
    if (!EqualRect(&shown.rect, &rect))
    {
        if (shown.asked.empty())
        {
            shown.before = shown.rect;
        }
        shown.rect = rect;
        constexpr size_t kAskedKept = 32;
        if (shown.asked.size() == kAskedKept)
        {
            shown.asked.pop_front();
        }
        shown.asked.push_back(rect);
        XMoveResizeWindow(display, shown.window, rect.left, rect.top, static_cast<unsigned>(width),
                          static_cast<unsigned>(height));
    }
    if (!shown.mapped)
    {
        shown.mapped = true;
        XMapRaised(display, shown.window);
    }
    // The picture's rows are 32-bit BGRX, as a 24-bit true-colour image
    // of 32 bits a pixel keeps them.
    XImage* image = XCreateImage(display, DefaultVisual(display, DefaultScreen(display)), 24, ZPixmap, 0,
                                 static_cast<char*>(const_cast<void*>(pixels)), static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), 32, width * 4);
    if (image != nullptr)
    {
        XPutImage(display, shown.window, DefaultGC(display, DefaultScreen(display)), image, 0, 0, 0, 0,
                  static_cast<unsigned>(width), static_cast<unsigned>(height));
        image->data = nullptr; // the pixels are the caller's
        XDestroyImage(image);
    }
    XFlush(display);
}

void Hide(HWND hwnd)
{
    Connection& x = X();
    auto found = x.windows.find(hwnd);
    if (!x.lost && found != x.windows.end() && found->second.mapped)
    {
        found->second.mapped = false;
        XUnmapWindow(x.display, found->second.window);
        XFlush(x.display);
    }
}

void Keep(const std::vector<HWND>& live)
{
    Connection& x = X();
    if (x.lost)
    {
        return;
    }
    for (auto it = x.windows.begin(); it != x.windows.end();)
    {
        if (std::find(live.begin(), live.end(), it->first) == live.end())
        {
            x.byId.erase(it->second.window);
            if (it->second.input != nullptr)
            {
                XDestroyIC(it->second.input);
            }
            XDestroyWindow(x.display, it->second.window);
            it = x.windows.erase(it);
            XFlush(x.display);
        }
        else
        {
            ++it;
        }
    }
}

namespace
{

// Stacks each shown window of the order last given just below the one
// above it; a window manager's frame is asked for that of the manager.
void StackBelowTheTop(Connection& x)
{
    for (size_t i = 1; i < x.stacked.size(); ++i)
    {
        XWindowChanges changes = {};
        changes.sibling = x.windows[x.stacked[i - 1]].window;
        changes.stack_mode = Below;
        XReconfigureWMWindow(x.display, x.windows[x.stacked[i]].window, DefaultScreen(x.display),
                             CWSibling | CWStackMode, &changes);
    }
}

} // namespace

void Stack(const std::vector<HWND>& topFirst)
{
    Connection& x = X();
    if (x.display == nullptr || x.lost)
    {
        return;
    }
    std::vector<HWND> order;
    for (HWND hwnd : topFirst)
    {
        if (auto found = x.windows.find(hwnd); found != x.windows.end() && found->second.mapped)
        {
            order.push_back(hwnd);
        }
    }
    if (order == x.stacked)
    {
        return;
    }
    x.stacked = order;
    StackBelowTheTop(x);
    XFlush(x.display);
}

namespace
{

// The window a window's _NET_SUPPORTING_WM_CHECK names; 0 for none.
::Window SupportingCheck(::Window window)
{
    Connection& x = X();
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    ::Window named = 0;
    if (XGetWindowProperty(x.display, window, x.supportingCheck, 0, 1, False, XA_WINDOW, &type, &format,
                           &count, &left, &data) == Success &&
        data != nullptr && count == 1 && format == 32)
    {
        named = *reinterpret_cast<const ::Window*>(data);
    }
    XFree(data);
    return named;
}

// Whether a window manager runs that moves and sizes windows when asked: a
// live one names a window of its own from the root, which names itself (a
// manager that ended may leave the root's property behind).
bool ManagerMovesWindows()
{
    Connection& x = X();
    Display* display = x.display;
    const ::Window check = SupportingCheck(DefaultRootWindow(display));
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    if (check == 0 || SupportingCheck(check) != check ||
        XGetWindowProperty(display, DefaultRootWindow(display), x.supported, 0, 4096, False, XA_ATOM, &type,
                           &format, &count, &left, &data) != Success)
    {
        return false;
    }
    bool moves = false;
    const Atom* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; data != nullptr && format == 32 && i < count && !moves; ++i)
    {
        moves = atoms[i] == x.moveResize;
    }
    XFree(data);
    return moves;
}

} // namespace

bool MoveResize(HWND hwnd, int direction, POINT start)
{
    Connection& x = X();
    auto found = x.windows.find(hwnd);
    if (x.display == nullptr || x.lost || found == x.windows.end() || !found->second.mapped ||
        !ManagerMovesWindows())
    {
        return false;
    }
    // The press's grab is ours until let go: the manager takes the pointer.
    XUngrabPointer(x.display, CurrentTime);
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = found->second.window;
    event.xclient.message_type = x.moveResize;
    event.xclient.format = 32;
    event.xclient.data.l[0] = start.x;
    event.xclient.data.l[1] = start.y;
    event.xclient.data.l[2] = direction;
    event.xclient.data.l[3] = Button1;
    event.xclient.data.l[4] = 1; // asked by an application
    XSendEvent(x.display, DefaultRootWindow(x.display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XFlush(x.display);
    return true;
}

unsigned long WindowId(HWND hwnd)
{
    auto found = X().windows.find(hwnd);
    return found == X().windows.end() ? 0 : found->second.window;
}

void Focus(HWND hwnd)
{
    Connection& x = X();
    auto found = x.windows.find(hwnd);
    if (x.display == nullptr || x.lost || found == x.windows.end() || !found->second.mapped ||
        found->second.window == x.focused)
    {
        return;
    }
    x.focused = found->second.window;
    // A window manager is the one client that redirects the root's
    // children: where one runs, the keyboard and the stacking are its to
    // give. Without one the program's windows come above the other
    // programs', in their order, with the keyboard.
    XWindowAttributes root = {};
    if (XGetWindowAttributes(x.display, DefaultRootWindow(x.display), &root) &&
        !(root.all_event_masks & SubstructureRedirectMask))
    {
        if (!x.stacked.empty())
        {
            XRaiseWindow(x.display, x.windows[x.stacked.front()].window);
            StackBelowTheTop(x);
        }
        XSetInputFocus(x.display, x.focused, RevertToParent, CurrentTime);
        XFlush(x.display);
    }
}

} // namespace win32user::display
