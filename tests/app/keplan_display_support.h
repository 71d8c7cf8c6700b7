#pragma once

// The viewer program on an X display, the test's own under Xvfb, and a
// person there who works it over Xlib.

#include "keplan_test_support.h"
#include "outside_program.h"
#include "sample_path.h"
#include "x_person.h"
#include "xvfb_main.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace keplantest
{

// The program beside its control in a scratch folder with a runtime folder
// of its own; skipped without a display.
class KeplanOnADisplay : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!StandInDisplayOpen())
        {
            GTEST_SKIP() << "no X display (Xvfb is not installed)";
        }
        char pattern[] = "/tmp/keplan-display-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        program = ProgramDirectory(root / "program", "ContainerRegister=0");
        std::filesystem::create_directories(root / "runtime");
        std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all);
    }
    void TearDown() override
    {
        std::error_code ignored;
        if (!root.empty())
            std::filesystem::remove_all(root, ignored);
    }

    std::filesystem::path root;
    std::string program;
};

// A person at the test's X display, from a connection of its own: finds
// the program's windows by their titles, presses keys and clicks in them,
// and looks at their pictures.
class CPerson
{
public:
    CPerson() : m_x(XOpenDisplay(nullptr)) {}
    ~CPerson()
    {
        if (m_x != nullptr)
            XCloseDisplay(m_x);
    }
    CPerson(const CPerson&) = delete;
    CPerson& operator=(const CPerson&) = delete;

    // A shown top-level window whose title ends with the text, looked for
    // for up to half a minute (a drawing loads first), or the seconds
    // given; 0 for none.
    ::Window Find(const std::string& title, int seconds = 30) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end)
        {
            if (::Window found = Shown(title))
                return found;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return 0;
    }
    // Whether the window left the screen within a few seconds.
    bool Gone(::Window window) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end)
        {
            if (!Viewable(m_x, window))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    void Key(::Window window, KeySym symbol, bool shift = false) const
    {
        PressKey(m_x, window, symbol, shift);
    }
    // Alt held about a key, over the window.
    void AltKey(::Window window, KeySym symbol) const { PressKeyWith(m_x, window, XK_Alt_L, symbol); }
    // A modifier (Control, Alt) held about a key, over the window.
    void KeyWith(::Window window, KeySym modifier, KeySym symbol) const
    {
        PressKeyWith(m_x, window, modifier, symbol);
    }
    // Characters of a file name or a number, as keys.
    void Type(::Window window, const std::string& text) const { TypeKeys(m_x, window, text); }
    // A click of the left button at a point of the window.
    void Click(::Window window, int x, int y) const
    {
        const POINT corner = Place(window);
        SendButton(m_x, window, ButtonPress, corner.x + x, corner.y + y);
        SendButton(m_x, window, ButtonRelease, corner.x + x, corner.y + y);
    }
    // The window's pixels; empty when it cannot be read.
    std::vector<unsigned long> Picture(::Window window) const
    {
        std::vector<unsigned long> pixels;
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(m_x, window, &attributes))
            return pixels;
        XImage* image = XGetImage(m_x, window, 0, 0, static_cast<unsigned>(attributes.width),
                                  static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
        if (image == nullptr)
            return pixels;
        for (int y = 0; y < attributes.height; ++y)
            for (int x = 0; x < attributes.width; ++x)
                pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
        XDestroyImage(image);
        return pixels;
    }
    // The window's picture once it has stayed the same for a second: what
    // the program shows when it has done what it was doing.
    std::vector<unsigned long> SettledPicture(::Window window) const
    {
        std::vector<unsigned long> last = Picture(window);
        int same = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (same < 10 && std::chrono::steady_clock::now() < end)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::vector<unsigned long> now = Picture(window);
            same = now == last ? same + 1 : 0;
            last = std::move(now);
        }
        return last;
    }
    // Whether the window's picture turns from the one given within a few
    // seconds.
    bool Changes(::Window window, const std::vector<unsigned long>& from) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end)
        {
            if (Picture(window) != from)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // Where the window's corner lies on the screen.
    POINT Place(::Window window) const
    {
        int x = 0;
        int y = 0;
        ::Window child;
        XSync(m_x, False);
        XTranslateCoordinates(m_x, window, DefaultRootWindow(m_x), 0, 0, &x, &y, &child);
        return {x, y};
    }
    // A drag with the left button from a point of the window by (dx, dy),
    // the pointer moving in two steps.
    void Drag(::Window window, int x, int y, int dx, int dy) const
    {
        const POINT from = Place(window);
        SendButton(m_x, window, ButtonPress, from.x + x, from.y + y);
        for (int step = 1; step <= 2; ++step)
            SendMotion(m_x, window, from.x + x + dx * step / 2, from.y + y + dy * step / 2, Button1Mask);
        SendButton(m_x, window, ButtonRelease, from.x + x + dx, from.y + y + dy);
    }
    // A key pressed and released where the keyboard's focus is: the
    // person types without the pointer over any window.
    void KeyToFocus(KeySym symbol) const
    {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_x, &focus, &revert);
        SendKey(m_x, focus, symbol, true, InputFocus);
        SendKey(m_x, focus, symbol, false, InputFocus);
    }
    // Alt held over a key, where the focus is.
    void AltKeyToFocus(KeySym symbol) const
    {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_x, &focus, &revert);
        SendKey(m_x, focus, XK_Alt_L, true);
        KeyToFocus(symbol);
        SendKey(m_x, focus, XK_Alt_L, false);
    }
    // A drag as Drag's with Alt held about it, Alt going where the focus is.
    void AltDrag(::Window window, int x, int y, int dx, int dy) const
    {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_x, &focus, &revert);
        SendKey(m_x, focus, XK_Alt_L, true, InputFocus);
        Drag(window, x, y, dx, dy);
        SendKey(m_x, focus, XK_Alt_L, false, InputFocus);
    }
    // A shown pop-up of the program (a menu, a dropped list), looked for for
    // a few seconds; 0 for none.
    ::Window FindPopup() const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end)
        {
            if (::Window found = FindViewable(m_x,
                                              [](::Display* x, ::Window window)
                                              {
                                                  XWindowAttributes attributes;
                                                  return XGetWindowAttributes(x, window, &attributes) &&
                                                         attributes.override_redirect;
                                              }))
                return found;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return 0;
    }
    // The window manager's close button.
    void Close(::Window window) const { SendWindowManagerClose(m_x, window); }
    int Width(::Window window) const
    {
        XWindowAttributes attributes;
        return XGetWindowAttributes(m_x, window, &attributes) ? attributes.width : 0;
    }
    int Height(::Window window) const
    {
        XWindowAttributes attributes;
        return XGetWindowAttributes(m_x, window, &attributes) ? attributes.height : 0;
    }

private:
    ::Window Shown(const std::string& title) const
    {
        return FindViewable(m_x,
                            [&title](::Display* x, ::Window window)
                            {
                                char* name = nullptr;
                                bool match = false;
                                if (XFetchName(x, window, &name) && name != nullptr)
                                {
                                    const std::string text = name;
                                    match =
                                        text.size() >= title.size() &&
                                        text.compare(text.size() - title.size(), title.size(), title) == 0;
                                }
                                XFree(name);
                                return match;
                            });
    }

    ::Display* m_x;
};

// The one PDF file in the folder once its job has written it to its end;
// empty when none is whole within a minute.
inline std::filesystem::path WholePdfIn(const std::filesystem::path& folder)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end)
    {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        {
            std::ifstream file(entry.path(), std::ios::binary);
            const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            if (content.find("%%EOF", content.size() > 16 ? content.size() - 16 : 0) != std::string::npos)
                return entry.path();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
}

// The viewer on the IRD package, without a step file and with the
// environment given beside its own, while a person finds its window, works
// it by the steps and then closes it; `failure` says so when the window
// never shows.
inline CProgramRun ThePlanWorkedByAPerson(const std::filesystem::path& root, const std::string& program,
                                          const std::function<void(const CPerson&, ::Window frame)>& steps,
                                          std::string& failure,
                                          const std::vector<std::string>& environment = {})
{
    RegisterControlClass(root / "registry");
    std::filesystem::create_symlink(SamplePath("1 - IRD Addition.dwf"), root / "plan.dwf");
    std::thread person(
        [&]
        {
            const CPerson at;
            const ::Window frame = at.Find(" - Keplan");
            if (frame == 0)
            {
                failure = "the program's window did not show";
                return;
            }
            steps(at, frame);
            at.Close(frame);
        });
    std::vector<std::string> all = {"KEPLAN_REGISTRY=" + (root / "registry").string(),
                                    "XDG_CACHE_HOME=" + (root / "cache").string(),
                                    "XDG_RUNTIME_DIR=" + (root / "runtime").string()};
    all.insert(all.end(), environment.begin(), environment.end());
    CProgramRun run =
        RunProgram({"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", root.string(), program, "plan.dwf"}, all);
    person.join();
    return run;
}

} // namespace keplantest
