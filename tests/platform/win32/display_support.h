// What the tests of the window layer on an X display share: the fixture,
// which skips without Xvfb, and looks at what the display shows.

#pragma once

#include "dialog_check.h"
#include "file_list_roads.h"
#include "outside_program.h"
#include "pdf_picture.h"
#include "standin_resource.h"
#include "user_test_support.h"
#include "window_manager.h"
#include "x_person.h"
#include "x_properties.h"
#include "xvfb_main.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <commctrl.h>
#include <commdlg.h>

#include <filesystem>
#include <fstream>

#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>

namespace displaytest
{

// Runs the thread's message loop until the condition holds, for at most a
// few seconds of real time; the messages of the dialog given (null: none)
// go to it first, so that its keys work it as a person's do. The answer is
// the condition's last look: one that held may not hold a moment later (a
// picture with a blinking caret).
inline bool TakeInputUntil(HWND dialog, const std::function<bool()>& done,
                           std::chrono::steady_clock::duration longest = std::chrono::seconds(10))
{
    const auto end = std::chrono::steady_clock::now() + longest;
    // A thread's timer is known by the id SetTimer gives it.
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, nullptr);
    MSG msg;
    bool held = done();
    while (!held && std::chrono::steady_clock::now() < end && GetMessageA(&msg, nullptr, 0, 0) > 0)
    {
        if (dialog == nullptr || !IsDialogMessageA(dialog, &msg))
        {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        held = done();
    }
    KillTimer(nullptr, timer);
    return held;
}

class Display : public usertest::UserTest
{
protected:
    void SetUp() override
    {
        if (!StandInDisplayOpen())
        {
            GTEST_SKIP() << "no X display (Xvfb is not installed)";
        }
        usertest::UserTest::SetUp();
        m_x = XOpenDisplay(nullptr);
        ASSERT_NE(m_x, nullptr);
    }
    void TearDown() override
    {
        if (m_x != nullptr)
        {
            XCloseDisplay(m_x);
        }
        if (StandInDisplayOpen())
        {
            usertest::UserTest::TearDown();
        }
    }
    // Runs the message loop until the condition holds, for at most a few
    // seconds of real time.
    bool RunUntil(const std::function<bool()>& done,
                  std::chrono::steady_clock::duration longest = std::chrono::seconds(10))
    {
        return TakeInputUntil(nullptr, done, longest);
    }
    void Send(::Window window, XEvent event, long mask)
    {
        XSendEvent(m_x, window, False, mask, &event);
        XFlush(m_x);
    }
    // The person's press (ButtonPress) or release (ButtonRelease) of the
    // left button over an X window, at a point of the screen.
    void Button(::Window window, int type, POINT at) { SendButton(m_x, window, type, at.x, at.y); }
    // A click on a window.
    void Click(HWND hwnd, POINT at)
    {
        Button(StandInDisplayWindow(hwnd), ButtonPress, at);
        Button(StandInDisplayWindow(hwnd), ButtonRelease, at);
    }
    ::Display* m_x = nullptr;
};

// Whether an X window shows, from its corner, the pixels of a picture of
// the size, each 0xRRGGBB, pixel for pixel.
inline bool ShowsPixels(::Display* x, ::Window window, int width, int height,
                 const std::function<uint32_t(int x, int y)>& pixel)
{
    XImage* image = XGetImage(x, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    bool equal = image != nullptr;
    for (int y = 0; y < height && equal; ++y)
    {
        for (int px = 0; px < width && equal; ++px)
        {
            equal = (XGetPixel(image, px, y) & 0xFFFFFF) == pixel(px, y);
        }
    }
    if (image != nullptr)
    {
        XDestroyImage(image);
    }
    return equal;
}

// Whether the window's X window shows its picture, pixel for pixel, once
// the loop has shown it. The picture is taken again at each look: what the
// loop still paints (a caption that went active) is part of it.
inline bool ShowsItsPicture(::Display* x, HWND hwnd, const std::function<bool(const std::function<bool()>&)>& until)
{
    return until(
        [&]
        {
            HBITMAP picture = StandInWindowPicture(hwnd);
            DIBSECTION section = {};
            bool same = GetObjectA(picture, sizeof section, &section) == static_cast<int>(sizeof section);
            if (same)
            {
                const int width = section.dsBm.bmWidth;
                const auto* expected = static_cast<const uint32_t*>(section.dsBm.bmBits);
                XSync(x, False);
                same = ShowsPixels(x, StandInDisplayWindow(hwnd), width, section.dsBm.bmHeight,
                                   [&](int px, int y) { return expected[y * width + px] & 0xFFFFFF; });
            }
            DeleteObject(picture);
            return same;
        });
}

// A top-level X window of the program that the predicate picks, looked for
// over a few seconds from a connection of its own.
inline ::Window FindShown(const std::function<bool(::Display*, ::Window)>& wanted)
{
    ::Display* x = XOpenDisplay(nullptr);
    ::Window found = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (found == 0 && std::chrono::steady_clock::now() < end)
    {
        found = FindViewable(x, wanted);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    XCloseDisplay(x);
    return found;
}

// Whether the window got the command (a menu's item chosen).
inline bool GotCommand(HWND hwnd, WORD command)
{
    for (const usertest::Event& event : usertest::Log())
        if (event.hwnd == hwnd && event.message == WM_COMMAND && LOWORD(event.wParam) == command)
            return true;
    return false;
}

// The pop-up menu shown on the display, looked for over a few seconds; 0
// for none.
inline ::Window FindShownPopup()
{
    return FindShown(
        [](::Display* x, ::Window window)
        {
            XWindowAttributes attributes;
            return XGetWindowAttributes(x, window, &attributes) && attributes.override_redirect;
        });
}

// Clicks an item (0 the first) of the pop-up menu shown on the display, as
// the person's mouse would; nothing when no pop-up shows.
inline void ClickShownPopupItem(int item)
{
    ::Window popup = FindShownPopup();
    if (popup == 0)
    {
        return;
    }
    ::Display* x = XOpenDisplay(nullptr);
    XWindowAttributes attributes;
    XGetWindowAttributes(x, popup, &attributes);
    XEvent press = {};
    press.xbutton.type = ButtonPress;
    press.xbutton.window = popup;
    press.xbutton.button = Button1;
    press.xbutton.x_root = attributes.x + 20;
    press.xbutton.y_root = attributes.y + 1 + 2 + 19 * item + 9; // the item's middle
    press.xbutton.same_screen = True;
    XSendEvent(x, popup, False, ButtonPressMask, &press);
    press.xbutton.type = ButtonRelease;
    XSendEvent(x, popup, False, ButtonReleaseMask, &press);
    XCloseDisplay(x);
}

// The top-level X window of the program with this title.
inline ::Window FindTitled(const char* title)
{
    return FindShown(
        [title](::Display* x, ::Window window)
        {
            char* name = nullptr;
            bool match = XFetchName(x, window, &name) && name && std::strcmp(name, title) == 0;
            XFree(name);
            return match;
        });
}

// Whether a top-level X window is still shown.
inline bool StillShown(::Window wanted)
{
    ::Display* x = XOpenDisplay(nullptr);
    const bool shown = FindViewable(x, [wanted](::Display*, ::Window window) { return window == wanted; }) != 0;
    XCloseDisplay(x);
    return shown;
}

// The window manager's close button of an X window.
inline void CloseShown(::Window window)
{
    ::Display* x = XOpenDisplay(nullptr);
    SendWindowManagerClose(x, window);
    XCloseDisplay(x);
}

// Where an X window lies on the screen and how big it is.
inline RECT ShownRect(::Display* x, ::Window window)
{
    XSync(x, False);
    XWindowAttributes attributes = {};
    int left = 0;
    int top = 0;
    ::Window child;
    XGetWindowAttributes(x, window, &attributes);
    XTranslateCoordinates(x, window, DefaultRootWindow(x), 0, 0, &left, &top, &child);
    return {left, top, left + attributes.width, top + attributes.height};
}

// Whether the X window of a top-level window is on the screen where the
// window layer has the window, once the loop has shown it there and a few
// more turns have passed (a window manager's late answer would move it).
// A window manager maps the window in its own time: until then the person
// can neither see it nor give it the keyboard.
inline testing::AssertionResult ShownWhereItIs(::Display* x, HWND hwnd,
                                        const std::function<bool(const std::function<bool()>&)>& until)
{
    RECT now = {};
    RECT shown = {};
    bool viewable = false;
    auto same = [&]
    {
        GetWindowRect(hwnd, &now);
        shown = ShownRect(x, StandInDisplayWindow(hwnd));
        viewable = Viewable(x, StandInDisplayWindow(hwnd));
        return viewable && EqualRect(&now, &shown) != FALSE;
    };
    until(same);
    const auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    until([&] { return !same() || std::chrono::steady_clock::now() > settled; });
    if (same())
        return testing::AssertionSuccess();
    if (!viewable)
        return testing::AssertionFailure() << "the window is not on the screen";
    return testing::AssertionFailure() << "the window is at " << now.left << "," << now.top << " "
                                       << now.right << "," << now.bottom << ", its X window at " << shown.left
                                       << "," << shown.top << " " << shown.right << "," << shown.bottom;
}

// A frame with no window manager (false) and under twm (true).
using DisplayUnderAManager = AloneOrUnderTwm<Display>;

} // namespace displaytest
