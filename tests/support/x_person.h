#pragma once

// What a person does to the program's X windows, sent as events from a
// connection of the test's own, for the tests on a display.

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <string>

// The window manager's close button: the message a window manager sends
// the window when the person presses it.
inline void SendWindowManagerClose(::Display* x, ::Window window)
{
    XEvent close = {};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    XSendEvent(x, window, False, NoEventMask, &close);
    XFlush(x);
}

// Whether an X window is on the screen, mapped with its parents.
inline bool Viewable(::Display* x, ::Window window)
{
    XWindowAttributes attributes;
    return XGetWindowAttributes(x, window, &attributes) && attributes.map_state == IsViewable;
}

// The first top-level X window on the screen that the predicate picks, on
// the root or in a window manager's frame; 0 for none.
template <typename Wanted>
::Window FindViewable(::Display* x, const Wanted& wanted, ::Window under = 0, int depth = 0)
{
    ::Window root;
    ::Window parent;
    ::Window* children = nullptr;
    unsigned count = 0;
    ::Window found = 0;
    if (!XQueryTree(x, under != 0 ? under : DefaultRootWindow(x), &root, &parent, &children, &count))
        return 0;
    for (unsigned i = 0; i < count && found == 0; ++i)
        if (wanted(x, children[i]) && Viewable(x, children[i]))
            found = children[i];
    // A reparenting window manager's frame holds the window, maybe in a
    // window of its own.
    for (unsigned i = 0; i < count && found == 0 && depth < 2; ++i)
        found = FindViewable(x, wanted, children[i], depth + 1);
    XFree(children);
    return found;
}

// The person's press (down) or release of a key in a window, with the
// modifiers of the state held (ShiftMask, ControlMask, Mod1Mask); sent to
// the window, or to the destination given (InputFocus: wherever the
// keyboard's focus is).
inline void SendKey(::Display* x, ::Window window, KeySym symbol, bool down, ::Window destination = None,
                    unsigned state = 0)
{
    XEvent key = {};
    key.xkey.type = down ? KeyPress : KeyRelease;
    key.xkey.window = window;
    key.xkey.keycode = XKeysymToKeycode(x, symbol);
    key.xkey.state = state;
    key.xkey.same_screen = True;
    XSendEvent(x, destination != None ? destination : window, False, down ? KeyPressMask : KeyReleaseMask, &key);
    XFlush(x);
}

// The person's key, with Shift held about it for a capital or a character
// of the shifted row.
inline void PressKey(::Display* x, ::Window window, KeySym symbol, bool shift = false)
{
    if (shift)
        SendKey(x, window, XK_Shift_L, true);
    SendKey(x, window, symbol, true, None, shift ? ShiftMask : 0);
    SendKey(x, window, symbol, false, None, shift ? ShiftMask : 0);
    if (shift)
        SendKey(x, window, XK_Shift_L, false, None, ShiftMask);
}

// The person's key with a modifier (Control, Alt, Shift) held about it.
inline void PressKeyWith(::Display* x, ::Window window, KeySym modifier, KeySym symbol)
{
    const unsigned state = modifier == XK_Control_L || modifier == XK_Control_R ? ControlMask
                           : modifier == XK_Alt_L || modifier == XK_Alt_R       ? Mod1Mask
                           : modifier == XK_Shift_L || modifier == XK_Shift_R   ? ShiftMask
                                                                                : 0;
    SendKey(x, window, modifier, true);
    SendKey(x, window, symbol, true, None, state);
    SendKey(x, window, symbol, false, None, state);
    SendKey(x, window, modifier, false, None, state);
}

// The person typing a path, a name or a number: letters, digits, blanks
// and . - / _.
inline void TypeKeys(::Display* x, ::Window window, const std::string& text)
{
    for (char c : text)
    {
        const bool upper = c >= 'A' && c <= 'Z';
        const KeySym symbol = c == '/' ? XK_slash : c == '.' ? XK_period : c == '-' ? XK_minus : c == '_' ? XK_underscore
                             : upper ? static_cast<KeySym>(XK_a + (c - 'A'))
                                     : static_cast<KeySym>(c);
        PressKey(x, window, symbol, upper || c == '_');
    }
}

// The person's Enter.
inline void PressEnter(::Display* x, ::Window window)
{
    SendKey(x, window, XK_Return, true);
    SendKey(x, window, XK_Return, false);
}

// The person's press (ButtonPress) or release (ButtonRelease) of the left
// button over an X window, at a point of the screen.
inline void SendButton(::Display* x, ::Window window, int type, int rootX, int rootY)
{
    XEvent event = {};
    event.xbutton.type = type;
    event.xbutton.window = window;
    event.xbutton.button = Button1;
    event.xbutton.x_root = rootX;
    event.xbutton.y_root = rootY;
    event.xbutton.same_screen = True;
    XSendEvent(x, window, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
    XFlush(x);
}

// The pointer moved over an X window to a point of the screen, with the
// buttons of the state held.
inline void SendMotion(::Display* x, ::Window window, int rootX, int rootY, unsigned state = 0)
{
    XEvent event = {};
    event.xmotion.type = MotionNotify;
    event.xmotion.window = window;
    event.xmotion.x_root = rootX;
    event.xmotion.y_root = rootY;
    event.xmotion.state = state;
    event.xmotion.same_screen = True;
    XSendEvent(x, window, False, PointerMotionMask, &event);
    XFlush(x);
}
