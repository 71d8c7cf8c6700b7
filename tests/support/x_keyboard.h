#pragma once

// The person's real keyboard on an X display: the server set to a keyboard
// layout, and keys pressed through the XTest extension, going where the
// keyboard's focus is as a keyboard's do.

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XKBstr.h>
#include <X11/extensions/XTest.h>

#include <string>
#include <vector>

// Keys by their place on the keyboard, as the server's (evdev) key codes,
// named after what a US keyboard has on them.
constexpr unsigned kShift = 50;
constexpr unsigned kControl = 37;
constexpr unsigned kAlt = 64;
constexpr unsigned kRightAlt = 108; // AltGr where the layout has one
constexpr unsigned kEscape = 9;
constexpr unsigned kReturn = 36;
constexpr unsigned kLeft = 113;
constexpr unsigned kNumLock = 77;
constexpr unsigned kKeypad1 = 87;
constexpr unsigned kBackQuote = 49; // left of 1
constexpr unsigned kSix = 15;
constexpr unsigned kSeven = 16;
constexpr unsigned kMinus = 20;
constexpr unsigned kQ = 24;
constexpr unsigned kE = 26;
constexpr unsigned kO = 32;
constexpr unsigned kP = 33;
constexpr unsigned kBracketLeft = 34;
constexpr unsigned kF = 41;
constexpr unsigned kSemicolon = 47;
constexpr unsigned kA = 38;
constexpr unsigned kM = 58;
constexpr unsigned kPeriod = 60;

// A key pressed with others held about it.
struct Stroke
{
    std::vector<unsigned> held;
    unsigned key;
};

// Sets the server's keyboard layout as setxkbmap does, by the components
// its rules give for a PC keyboard.
inline bool SetLayout(::Display* x, const std::string& layout)
{
    std::string keycodes = "evdev+aliases(qwerty)";
    std::string types = "complete";
    std::string compat = "complete";
    std::string symbols = "pc+" + layout + "+inet(evdev)";
    XkbComponentNamesRec names = {};
    names.keycodes = keycodes.data();
    names.types = types.data();
    names.compat = compat.data();
    names.symbols = symbols.data();
    const unsigned parts = XkbGBN_AllComponentsMask & ~XkbGBN_GeometryMask;
    XkbDescPtr keyboard = XkbGetKeyboardByName(x, XkbUseCoreKbd, &names, parts, parts, True);
    if (keyboard == nullptr)
        return false;
    XkbFreeKeyboard(keyboard, XkbAllComponentsMask, True);
    XSync(x, False);
    return true;
}

// The person's strokes, as the keyboard sends them to the window with the
// keyboard's focus.
inline void Press(::Display* x, const std::vector<Stroke>& strokes)
{
    for (const Stroke& stroke : strokes)
    {
        for (unsigned held : stroke.held)
            XTestFakeKeyEvent(x, held, True, CurrentTime);
        XTestFakeKeyEvent(x, stroke.key, True, CurrentTime);
        XTestFakeKeyEvent(x, stroke.key, False, CurrentTime);
        for (auto held = stroke.held.rbegin(); held != stroke.held.rend(); ++held)
            XTestFakeKeyEvent(x, *held, False, CurrentTime);
    }
    XFlush(x);
}
