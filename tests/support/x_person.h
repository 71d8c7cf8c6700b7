#pragma once

// What a person does to the program's X windows, sent as events from a
// connection of the test's own, for the tests on a display.

#include <X11/Xlib.h>
#include <X11/keysym.h>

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

// The person's Enter.
inline void PressEnter(::Display* x, ::Window window)
{
    XEvent key = {};
    key.xkey.type = KeyPress;
    key.xkey.window = window;
    key.xkey.keycode = XKeysymToKeycode(x, XK_Return);
    key.xkey.same_screen = True;
    XSendEvent(x, window, False, KeyPressMask, &key);
    key.xkey.type = KeyRelease;
    XSendEvent(x, window, False, KeyReleaseMask, &key);
    XFlush(x);
}
