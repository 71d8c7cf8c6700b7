// The window layer on an X display: an Xvfb server started for the test
// program; the tests skip when there is none.

#include "dialog_check.h"
#include "file_list_roads.h"
#include "outside_program.h"
#include "pdf_picture.h"
#include "standin_resource.h"
#include "user_test_support.h"
#include "window_manager.h"
#include "x_person.h"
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
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>

using namespace usertest;

namespace
{

class Display : public UserTest
{
protected:
    void SetUp() override
    {
        if (!StandInDisplayOpen())
        {
            GTEST_SKIP() << "no X display (Xvfb is not installed)";
        }
        UserTest::SetUp();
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
            UserTest::TearDown();
        }
    }
    // Runs the message loop until the condition holds, for at most a few
    // seconds of real time.
    bool RunUntil(const std::function<bool()>& done,
                  std::chrono::steady_clock::duration longest = std::chrono::seconds(10))
    {
        auto end = std::chrono::steady_clock::now() + longest;
        // A thread's timer is known by the id SetTimer gives it.
        const UINT_PTR timer = SetTimer(nullptr, 0, 20, nullptr);
        MSG msg;
        while (!done() && std::chrono::steady_clock::now() < end && GetMessageA(&msg, nullptr, 0, 0) > 0)
        {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        KillTimer(nullptr, timer);
        return done();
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
bool ShowsPixels(::Display* x, ::Window window, int width, int height,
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
bool ShowsItsPicture(::Display* x, HWND hwnd, const std::function<bool(const std::function<bool()>&)>& until)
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

TEST_F(Display, AFrameShowsItsPictureTakesClicksAndCloses)
{
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    HMENU bar = CreateMenu();
    AppendMenuA(bar, MF_STRING, 1, "&File");
    HWND frame = CreateWindowExA(0, RecordingClass(), "Keplan", WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL,
                                 40, 40, 360, 260, nullptr, bar, nullptr, nullptr);
    const TBBUTTON buttons[] = {{0, 10, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, 0}};
    HWND toolBar = CreateToolbarEx(frame, WS_CHILD | WS_VISIBLE, 100, 0, nullptr, 0, buttons, 1, 24, 22, 16, 15,
                                   sizeof(TBBUTTON));
    HWND child = CreateWindowExA(0, RecordingClass(0, blue, "BlueChild"), "", WS_CHILD | WS_VISIBLE, 30, 60, 80, 50,
                                 frame, nullptr, nullptr, nullptr);
    ASSERT_NE(toolBar, nullptr);
    ShowWindow(frame, SW_SHOW);
    ASSERT_TRUE(RunUntil([&] { return StandInDisplayWindow(frame) != 0; }));
    ::Window window = StandInDisplayWindow(frame);

    // The X window shows the frame's picture, pixel for pixel.
    EXPECT_TRUE(ShowsItsPicture(m_x, frame, [&](const std::function<bool()>& done) { return RunUntil(done); }))
        << "the X window shows the picture";

    // A click there reaches the child.
    POINT at = {20, 20};
    ClientToScreen(child, &at);
    Button(window, ButtonPress, at);
    Button(window, ButtonRelease, at);
    EXPECT_TRUE(RunUntil([&] { return Count(WM_LBUTTONUP, child) > 0; }));
    EXPECT_EQ(Count(WM_LBUTTONDOWN, child), 1u);

    // The person resizes it.
    size_t sizes = Count(WM_SIZE, frame);
    XResizeWindow(m_x, window, 320, 240);
    XFlush(m_x);
    EXPECT_TRUE(RunUntil([&] { return Count(WM_SIZE, frame) > sizes; }));
    RECT resized;
    GetWindowRect(frame, &resized);
    EXPECT_EQ(resized.right - resized.left, 320);
    EXPECT_EQ(resized.bottom - resized.top, 240);

    // Closing it from the window manager's side.
    SendWindowManagerClose(m_x, window);
    EXPECT_TRUE(RunUntil([&] { return Count(WM_CLOSE, frame) > 0; }));
    EXPECT_FALSE(IsWindow(frame));
    DeleteObject(blue);
}

// A top-level X window of the program that the predicate picks, looked for
// over a few seconds from a connection of its own.
::Window FindShown(const std::function<bool(::Display*, ::Window)>& wanted)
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
bool GotCommand(HWND hwnd, WORD command)
{
    for (const Event& event : Log())
        if (event.hwnd == hwnd && event.message == WM_COMMAND && LOWORD(event.wParam) == command)
            return true;
    return false;
}

// The pop-up menu shown on the display, looked for over a few seconds; 0
// for none.
::Window FindShownPopup()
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
void ClickShownPopupItem(int item)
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

// A thread busy with a long job that only peeks at its queue between its
// steps (a print job between its pages) still shows its windows as they
// paint, and a window it took away leaves the screen.
TEST_F(Display, AThreadThatOnlyPeeksStillShowsItsWindows)
{
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    HWND frame = CreateWindowExA(0, RecordingClass(), "Busy", WS_OVERLAPPEDWINDOW, 40, 40, 300, 200, nullptr,
                                 nullptr, nullptr, nullptr);
    HWND child = CreateWindowExA(0, RecordingClass(0, green, "GreenChild"), "", WS_CHILD, 20, 20, 60, 40, frame,
                                 nullptr, nullptr, nullptr);
    HWND dialog = CreateWindowExA(0, RecordingClass(), "Print", WS_POPUP | WS_CAPTION | WS_VISIBLE, 80, 80, 140,
                                  90, frame, nullptr, nullptr, nullptr);
    ShowWindow(frame, SW_SHOW);
    ASSERT_TRUE(RunUntil([&] { return StandInDisplayWindow(frame) != 0 && StandInDisplayWindow(dialog) != 0; }));
    const ::Window shown = StandInDisplayWindow(frame);
    const ::Window gone = StandInDisplayWindow(dialog);

    // From here on the thread never waits.
    DestroyWindow(dialog);
    ShowWindow(child, SW_SHOW);
    RECT frameRect;
    GetWindowRect(frame, &frameRect);
    POINT middle = {30, 20};
    ClientToScreen(child, &middle);
    const int x = middle.x - frameRect.left;
    const int y = middle.y - frameRect.top;
    auto ignore = [](::Display*, XErrorEvent*) { return 0; };
    XErrorHandler previous = XSetErrorHandler(ignore);
    bool painted = false;
    bool away = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(painted && away) && std::chrono::steady_clock::now() < end)
    {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        XSync(m_x, False);
        if (XImage* image = XGetImage(m_x, shown, x, y, 1, 1, AllPlanes, ZPixmap))
        {
            painted = (XGetPixel(image, 0, 0) & 0xFFFFFF) == 0x00FF00;
            XDestroyImage(image);
        }
        away = !Viewable(m_x, gone);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    XSync(m_x, False);
    XSetErrorHandler(previous);
    EXPECT_TRUE(painted) << "the window shows what it painted";
    EXPECT_TRUE(away) << "the window taken away left the screen";
    DestroyWindow(frame);
    DeleteObject(green);
}

// A loop that takes a timer's message each time it looks, the timer due
// again by then, never waits: it still shows what its windows painted.
TEST_F(Display, ALoopWhoseTimerIsAlwaysDueStillShowsItsWindows)
{
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    HWND frame = CreateWindowExA(0, RecordingClass(), "Busy", WS_OVERLAPPEDWINDOW, 40, 40, 300, 200, nullptr,
                                 nullptr, nullptr, nullptr);
    // A class of its own: another test's class of the same name has a brush
    // that test deleted.
    HWND child = CreateWindowExA(0, RecordingClass(0, green, "TimedGreenChild"), "", WS_CHILD, 20, 20, 60, 40,
                                 frame, nullptr, nullptr, nullptr);
    ShowWindow(frame, SW_SHOW);
    ASSERT_TRUE(RunUntil([&] { return StandInDisplayWindow(frame) != 0; }));
    const ::Window shown = StandInDisplayWindow(frame);

    // From here on the timer (of the shortest time a timer takes) is due
    // whenever the loop looks.
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ShowWindow(child, SW_SHOW);
    RECT frameRect;
    GetWindowRect(frame, &frameRect);
    POINT middle = {30, 20};
    ClientToScreen(child, &middle);
    bool painted = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    MSG msg;
    while (!painted && std::chrono::steady_clock::now() < end && GetMessageA(&msg, nullptr, 0, 0) > 0)
    {
        DispatchMessageA(&msg);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        XSync(m_x, False);
        if (XImage* image =
                XGetImage(m_x, shown, middle.x - frameRect.left, middle.y - frameRect.top, 1, 1, AllPlanes, ZPixmap))
        {
            painted = (XGetPixel(image, 0, 0) & 0xFFFFFF) == 0x00FF00;
            XDestroyImage(image);
        }
    }
    KillTimer(nullptr, timer);
    EXPECT_TRUE(painted) << "the window shows what it painted";
    DestroyWindow(frame);
    DeleteObject(green);
}

TEST_F(Display, MenusAndMessageBoxesAreWindowsThePersonAnswers)
{
    HWND owner = CreateWindowExA(0, RecordingClass(), "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 200, 150,
                                 nullptr, nullptr, nullptr, nullptr);
    // The person presses Enter in the box.
    std::thread person(
        []
        {
            ::Window box = FindShown(
                [](::Display* x, ::Window window)
                {
                    char* name = nullptr;
                    bool match = XFetchName(x, window, &name) && name && std::strcmp(name, "Question") == 0;
                    XFree(name);
                    return match;
                });
            if (box == 0)
            {
                return;
            }
            ::Display* x = XOpenDisplay(nullptr);
            PressEnter(x, box);
            XCloseDisplay(x);
        });
    StandInSetMessageWaitLimit(15000);
    EXPECT_EQ(MessageBoxA(owner, "Save the markup?", "Question", MB_YESNO | MB_DEFBUTTON2), IDNO);
    person.join();
    EXPECT_TRUE(IsWindowEnabled(owner));

    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 101, "First");
    AppendMenuA(menu, MF_STRING, 102, "Second");
    std::thread clicker([] { ClickShownPopupItem(1); });
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 60, 60, 0, owner, nullptr), 102);
    clicker.join();
    DestroyMenu(menu);
}

// A message box on the display breaks its text at line feeds (alone or
// after a carriage return) and grows to hold it: each line is a line of
// ink, and the box is as wide as its longest line needs.
TEST_F(Display, AMessageBoxBreaksItsLinesAndGrowsToItsText)
{
    struct Case
    {
        const char* name;
        const char* text;
        int lines;
    };
    const Case cases[] = {
        {"one line", "Save the markup?", 1},
        {"line feeds", "File load error:\n   plan.dwf", 2},
        {"carriage return and line feed", "Selected name invalid.\r\n Operation canceled.\r\nThird line", 3},
        {"wide letters", "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW\nMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM", 2},
    };
    static std::function<void(HWND)> look;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        bool looked = false;
        look = [&](HWND box)
        {
            looked = true;
            HWND label = GetDlgItem(box, 0xFFFF);
            ASSERT_NE(label, nullptr);
            EXPECT_TRUE(dialogcheck::ShowsEveryControl(box)) << "the text and the buttons whole";
            // Rows of the label with ink, in runs: one run per line.
            StandInSurface surface;
            ASSERT_TRUE(StandInWindowSurface(label, &surface));
            const COLORREF face = StandInWindowPixel(label, surface.width - 1, surface.height - 1);
            int runs = 0;
            bool inked = false;
            int rightmost = 0;
            for (int y = 0; y < surface.height; ++y)
            {
                bool row = false;
                for (int x = 0; x < surface.width; ++x)
                    if (StandInWindowPixel(label, x, y) != face)
                    {
                        row = true;
                        rightmost = std::max(rightmost, x);
                    }
                runs += row && !inked ? 1 : 0;
                inked = row;
            }
            EXPECT_EQ(runs, c.lines);
            EXPECT_LT(rightmost, surface.width - 1) << "no line is cut at the right";
            EXPECT_FALSE(inked) << "nor at the bottom";
            EndDialog(box, IDOK);
        };
        HWND owner = CreateWindowExA(0, RecordingClass(), "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 200,
                                     150, nullptr, nullptr, nullptr, nullptr);
        SetTimer(nullptr, 0, 50,
                 [](HWND, UINT, UINT_PTR id, DWORD)
                 {
                     KillTimer(nullptr, id);
                     look(GetActiveWindow());
                 });
        StandInSetMessageWaitLimit(15000);
        EXPECT_EQ(MessageBoxA(owner, c.text, "Keplan", MB_OK), IDOK);
        EXPECT_TRUE(looked);
        DestroyWindow(owner);
    }
}

// On the display too a file dialog's field shows the file name it was
// given, a folder and a pattern as they stand, and lists the folder's
// matching files.
TEST_F(Display, AFileDialogShowsTheFileNameItWasGiven)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("display-file-dialog-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "a.mrk") << "markup";
    std::ofstream(dir / "b.txt") << "text";
    const std::string initial = dir.string() + "/*.mrk";
    char file[260] = "";
    std::memcpy(file, initial.c_str(), initial.size() + 1);
    HWND owner = CreateWindowExA(0, RecordingClass(), "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 200, 150,
                                 nullptr, nullptr, nullptr, nullptr);
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = "Markup Files (*.mrk)\0*.mrk\0\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrDefExt = "mrk";
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    bool looked = false;
    StandInScriptCommonDialog(StandInCommonDialog::Open,
                              {StandInCall(
                                   [&](HWND dialog)
                                   {
                                       looked = true;
                                       EXPECT_TRUE(RunUntil([&] { return StandInDisplayWindow(dialog) != 0; }))
                                           << "on the display";
                                       EXPECT_TRUE(dialogcheck::FieldShows(GetDlgItem(dialog, edt1), initial));
                                       EXPECT_EQ(SendDlgItemMessageA(dialog, lst1, LB_GETCOUNT, 0, 0), 1);
                                       EXPECT_TRUE(dialogcheck::ShowsEveryControl(dialog));
                                   }),
                               StandInPath("a.mrk")});
    StandInSetMessageWaitLimit(15000);
    EXPECT_TRUE(GetOpenFileNameA(&ofn));
    EXPECT_TRUE(looked);
    EXPECT_EQ(std::string(file), (dir / "a.mrk").string());
    DestroyWindow(owner);
    std::filesystem::remove_all(dir);
}

// A command chosen from the menu bar with the mouse leaves the frame the
// active window, its caption drawn so.
TEST_F(Display, AMenuCommandChosenWithTheMouseLeavesTheFrameActive)
{
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuA(file, MF_STRING, 101, "&Open");
    AppendMenuA(file, MF_STRING, 102, "&Close");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
    HWND frame = CreateWindowExA(0, RecordingClass(), "Keplan", WS_OVERLAPPEDWINDOW, 40, 40, 360, 260, nullptr, bar,
                                 nullptr, nullptr);
    ShowWindow(frame, SW_SHOW);
    ASSERT_TRUE(RunUntil([&] { return StandInDisplayWindow(frame) != 0; }));
    RECT window;
    GetWindowRect(frame, &window);
    POINT client = {0, 0};
    ClientToScreen(frame, &client);
    const int menuHeight = GetSystemMetrics(SM_CYMENU);
    auto captionColour = [&]
    {
        HBITMAP picture = StandInWindowPicture(frame);
        HDC hdc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(hdc, picture);
        COLORREF colour = GetPixel(hdc, (window.right - window.left) * 3 / 4, (client.y - window.top - menuHeight) / 2);
        SelectObject(hdc, old);
        DeleteDC(hdc);
        DeleteObject(picture);
        return colour;
    };

    // The person clicks File on the bar, then Open in the menu.
    XEvent press = {};
    press.xbutton.type = ButtonPress;
    press.xbutton.window = StandInDisplayWindow(frame);
    press.xbutton.button = Button1;
    press.xbutton.x_root = client.x + 10;
    press.xbutton.y_root = client.y - menuHeight / 2;
    press.xbutton.same_screen = True;
    Send(press.xbutton.window, press, ButtonPressMask);
    XEvent release = press;
    release.xbutton.type = ButtonRelease;
    Send(release.xbutton.window, release, ButtonReleaseMask);
    std::thread clicker([] { ClickShownPopupItem(0); });
    StandInSetMessageWaitLimit(15000);
    EXPECT_TRUE(RunUntil([&] { return GotCommand(frame, 101); }));
    clicker.join();
    EXPECT_EQ(GetActiveWindow(), frame);
    EXPECT_EQ(captionColour(), GetSysColor(COLOR_ACTIVECAPTION));
    DestroyWindow(frame);
}

// A step file drives a program on the display as it drives it headless:
// no prompt waits for the person, and the pictures are the same.
TEST_F(Display, AStepFileGivesThePicturesItGivesHeadless)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("display-steps-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string steps = (dir / "run.steps").string();
    std::ofstream(steps) << "command 10\n"
                            "drag 60 70 300 180\n"
                            "box no\n"
                            "command 22\n"
                            "type xy\n"
                            "png shown.png\n"
                            "close\n";
    const std::string script = "cd \"$0\" && exec \"$1\"";
    const CProgramRun headless = RunProgram({"/bin/sh", "-c", script, dir.string(), STEP_HOST},
                                            {"KEPLAN_SCRIPT=" + steps, "KEPLAN_DISPLAY=headless"});
    ASSERT_EQ(headless.status, 0) << headless.err;
    std::filesystem::rename(dir / "shown.png", dir / "headless.png");
    const CProgramRun shown =
        RunProgram({"/bin/sh", "-c", script, dir.string(), STEP_HOST}, {"KEPLAN_SCRIPT=" + steps});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out, headless.out);

    CRgbPicture a;
    CRgbPicture b;
    ASSERT_TRUE(ReadPngPicture((dir / "headless.png").string(), a));
    ASSERT_TRUE(ReadPngPicture((dir / "shown.png").string(), b));
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_TRUE(a.rgb == b.rgb) << "the same pixels";
    std::filesystem::remove_all(dir);
}

// The top-level X window of the program with this title.
::Window FindTitled(const char* title)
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
bool StillShown(::Window wanted)
{
    ::Display* x = XOpenDisplay(nullptr);
    const bool shown = FindViewable(x, [wanted](::Display*, ::Window window) { return window == wanted; }) != 0;
    XCloseDisplay(x);
    return shown;
}

// The window manager's close button of an X window.
void CloseShown(::Window window)
{
    ::Display* x = XOpenDisplay(nullptr);
    SendWindowManagerClose(x, window);
    XCloseDisplay(x);
}

// A dialog that the last step of a step file opens is the person's on a
// display (here the test closes it, then the program); headless nobody is
// there to answer it, and the run ends with exit status 3.
TEST_F(Display, ADialogTheLastStepOpensStaysForThePerson)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("display-last-step-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string steps = (dir / "run.steps").string();
    std::ofstream(steps) << "command 10\ncommand 20\n";
    const std::string script = "cd \"$0\" && exec \"$1\"";
    const CProgramRun headless = RunProgram({"/bin/sh", "-c", script, dir.string(), STEP_HOST},
                                            {"KEPLAN_SCRIPT=" + steps, "KEPLAN_DISPLAY=headless"});
    EXPECT_EQ(headless.status, 3) << headless.err;
    EXPECT_NE(headless.err.find("dialog #100 ran without a script"), std::string::npos) << headless.err;

    std::atomic<bool> closed = false;
    std::thread person(
        [&]
        {
            ::Window dialog = FindTitled("Name");
            if (dialog == 0)
            {
                return;
            }
            CloseShown(dialog);
            // The program's own window once the dialog is gone.
            auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (std::chrono::steady_clock::now() < end && StillShown(dialog))
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (::Window main = FindTitled("Step host"))
            {
                CloseShown(main);
                closed = true;
            }
        });
    const CProgramRun shown =
        RunProgram({"/bin/sh", "-c", script, dir.string(), STEP_HOST}, {"KEPLAN_SCRIPT=" + steps});
    person.join();
    EXPECT_TRUE(closed);
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.out.find("command 20\ndialog cancelled \nend\n"), std::string::npos) << shown.out;
    std::filesystem::remove_all(dir);
}

// Where an X window lies on the screen and how big it is.
RECT ShownRect(::Display* x, ::Window window)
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

// On a display without a window manager (Xvfb alone) the person moves the
// frame by its caption, sizes it by a corner, no smaller than its smallest
// tracking size, and maximises and restores it by double clicks on the
// caption: the window layer's own loop does it, with the messages Windows
// sends, and the X window follows; the view laid over the client area
// fills the new one.
TEST_F(Display, TheCaptionMovesTheFrameAndItsBorderSizesIt)
{
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    HWND frame = CreateWindowExA(0, RecordingClass(), "Keplan", WS_OVERLAPPEDWINDOW, 40, 40, 360, 260, nullptr,
                                 nullptr, nullptr, nullptr);
    RECT client;
    GetClientRect(frame, &client);
    // A class of its own: another test's class keeps the brush it was
    // registered with, deleted by then.
    HWND view = CreateWindowExA(0, RecordingClass(0, green, "GreenView"), "", WS_CHILD | WS_VISIBLE, 0, 0,
                                client.right, client.bottom, frame, nullptr, nullptr, nullptr);
    const POINT smallest = {200, 150};
    CurrentHook() = [&](HWND hwnd, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT>
    {
        if (hwnd == frame && message == WM_SIZE)
            MoveWindow(view, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        if (hwnd == frame && message == WM_GETMINMAXINFO)
            reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = smallest;
        return std::nullopt;
    };
    ShowWindow(frame, SW_SHOW);
    ASSERT_TRUE(RunUntil([&] { return StandInDisplayWindow(frame) != 0; }));
    const ::Window window = StandInDisplayWindow(frame);
    auto drag = [&](POINT from, POINT to)
    {
        Button(window, ButtonPress, from);
        XEvent motion = {};
        motion.xmotion.type = MotionNotify;
        motion.xmotion.window = window;
        motion.xmotion.x_root = (from.x + to.x) / 2;
        motion.xmotion.y_root = (from.y + to.y) / 2;
        motion.xmotion.same_screen = True;
        Send(window, motion, PointerMotionMask);
        motion.xmotion.x_root = to.x;
        motion.xmotion.y_root = to.y;
        Send(window, motion, PointerMotionMask);
        Button(window, ButtonRelease, to);
        return RunUntil([&] { return Count(WM_EXITSIZEMOVE, frame) > 0; });
    };
    // The X window where the frame is, once the loop showed it there.
    auto shownWhereItIs = [&]
    {
        RECT now;
        RECT shown;
        RunUntil(
            [&]
            {
                GetWindowRect(frame, &now);
                shown = ShownRect(m_x, window);
                return EqualRect(&now, &shown) != FALSE;
            });
        return testing::AssertionResult(EqualRect(&now, &shown) != FALSE)
               << "the X window lies at " << shown.left << "," << shown.top << " " << shown.right << ","
               << shown.bottom;
    };
    // The view's colour at the client area's bottom right corner, on the X
    // window.
    auto viewFillsTheClientArea = [&]
    {
        unsigned long pixel = 0;
        POINT at = {0, 0};
        RunUntil(
            [&]
            {
                RECT client;
                GetClientRect(frame, &client);
                POINT corner = {client.right - 1, client.bottom - 1};
                ClientToScreen(frame, &corner);
                const RECT shown = ShownRect(m_x, window);
                at = {corner.x - shown.left, corner.y - shown.top};
                if (XImage* image = XGetImage(m_x, window, at.x, at.y, 1, 1, AllPlanes, ZPixmap))
                {
                    pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
                    XDestroyImage(image);
                }
                return pixel == 0x00FF00;
            });
        return testing::AssertionResult(pixel == 0x00FF00)
               << "the pixel at " << at.x << "," << at.y << " is " << std::hex << pixel;
    };
    StandInSetMessageWaitLimit(15000);

    struct Case
    {
        const char* drag;
        POINT from; // from the window's top left, within it
        POINT by;
        RECT expected; // what the drag adds to each side
        UINT tracking; // WM_MOVING or WM_SIZING
    } cases[] = {
        {"the caption", {100, 12}, {50, 30}, {50, 30, 50, 30}, WM_MOVING},
        {"the bottom right corner", {359, 259}, {80, 60}, {0, 0, 80, 60}, WM_SIZING},
        {"the top left corner", {0, 0}, {-30, -20}, {-30, -20, 0, 0}, WM_SIZING},
        // From 470 x 340 to the smallest, 200 x 150.
        {"the bottom right corner inwards, past the smallest size", {469, 339}, {-400, -400}, {0, 0, -270, -190},
         WM_SIZING},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.drag);
        RECT before;
        GetWindowRect(frame, &before);
        Log().clear();
        const POINT from = {before.left + c.from.x, before.top + c.from.y};
        ASSERT_TRUE(drag(from, {from.x + c.by.x, from.y + c.by.y}));
        const RECT expected = {before.left + c.expected.left, before.top + c.expected.top,
                               before.right + c.expected.right, before.bottom + c.expected.bottom};
        RECT now;
        GetWindowRect(frame, &now);
        EXPECT_TRUE(EqualRect(&now, &expected)) << now.left << "," << now.top << " " << now.right << ","
                                                << now.bottom;
        EXPECT_EQ(Count(WM_ENTERSIZEMOVE, frame), 1u);
        EXPECT_GT(Count(c.tracking, frame), 0u);
        EXPECT_TRUE(shownWhereItIs());
        EXPECT_TRUE(viewFillsTheClientArea());
    }

    // Two clicks on the caption maximise it; two more give back its place.
    RECT normal;
    GetWindowRect(frame, &normal);
    for (bool maximised : {true, false})
    {
        SCOPED_TRACE(maximised ? "maximised" : "restored");
        RECT before;
        GetWindowRect(frame, &before);
        const POINT at = {before.left + 100, before.top + 12};
        for (int press = 0; press < 2; ++press)
        {
            Button(window, ButtonPress, at);
            Button(window, ButtonRelease, at);
        }
        EXPECT_TRUE(RunUntil([&] { return (IsZoomed(frame) != FALSE) == maximised; }));
        RECT now;
        GetWindowRect(frame, &now);
        const RECT screen = {-4, -4, GetSystemMetrics(SM_CXSCREEN) + 4, GetSystemMetrics(SM_CYSCREEN) + 4};
        EXPECT_TRUE(EqualRect(&now, maximised ? &screen : &normal));
        EXPECT_TRUE(shownWhereItIs());
        EXPECT_TRUE(viewFillsTheClientArea());
    }
    CurrentHook() = nullptr;
    DestroyWindow(frame);
    DeleteObject(green);
}

// Whether the X window of a top-level window lies where the window layer
// has the window, once the loop has shown it there and a few more turns
// have passed (a window manager's late answer would move it).
testing::AssertionResult ShownWhereItIs(::Display* x, HWND hwnd,
                                        const std::function<bool(const std::function<bool()>&)>& until)
{
    RECT now = {};
    RECT shown = {};
    auto same = [&]
    {
        GetWindowRect(hwnd, &now);
        shown = ShownRect(x, StandInDisplayWindow(hwnd));
        return EqualRect(&now, &shown) != FALSE;
    };
    until(same);
    const auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    until([&] { return !same() || std::chrono::steady_clock::now() > settled; });
    if (same())
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the window is at " << now.left << "," << now.top << " "
                                       << now.right << "," << now.bottom << ", its X window at " << shown.left
                                       << "," << shown.top << " " << shown.right << "," << shown.bottom;
}

// A person drags the frame by its caption, with no window manager and under
// one that frames the window with a title bar of its own and leaves the
// move to the program (twm): the frame moves by the drag exactly, its X
// window with it, and a click on "File" after opens the File menu, whose
// item it then clicks.
class DisplayUnderAManager : public Display, public testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        Display::SetUp();
        if (IsSkipped() || HasFatalFailure() || !GetParam())
            return;
        if (!CWindowManager::Installed())
            GTEST_SKIP() << "twm is not installed (scripts/packages-test.txt lists it)";
        m_manager.emplace();
        ASSERT_TRUE(m_manager->Running()) << "twm did not come up";
    }
    void TearDown() override
    {
        Display::TearDown();
        m_manager.reset();
    }
    std::optional<CWindowManager> m_manager;
};

TEST_P(DisplayUnderAManager, AClickAfterACaptionDragLandsWhereThePointerIs)
{
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuA(file, MF_STRING, 101, "&Open");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
    HWND frame = CreateWindowExA(0, RecordingClass(), "Keplan", WS_OVERLAPPEDWINDOW, 40, 40, 360, 260,
                                 nullptr, bar, nullptr, nullptr);
    // A tool bar's button right under the menu bar: a click one title bar
    // too low presses it.
    const TBBUTTON buttons[] = {{0, 10, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, 0}};
    CreateToolbarEx(frame, WS_CHILD | WS_VISIBLE, 100, 0, nullptr, 0, buttons, 1, 24, 22, 16, 15,
                    sizeof(TBBUTTON));
    ShowWindow(frame, SW_SHOW);
    StandInSetMessageWaitLimit(15000);
    ASSERT_TRUE(RunUntil([&] { return StandInDisplayWindow(frame) != 0; }));
    auto until = [&](const std::function<bool()>& done) { return RunUntil(done); };
    ASSERT_TRUE(ShownWhereItIs(m_x, frame, until)) << "placed where it was made";
    const ::Window window = StandInDisplayWindow(frame);
    // A drag from a point of the frame (from its top left) by (dx, dy).
    auto drag = [&](POINT from, POINT by)
    {
        RECT rect;
        GetWindowRect(frame, &rect);
        from = {rect.left + from.x, rect.top + from.y};
        const POINT to = {from.x + by.x, from.y + by.y};
        const size_t ended = Count(WM_EXITSIZEMOVE, frame);
        Button(window, ButtonPress, from);
        XEvent motion = {};
        motion.xmotion.type = MotionNotify;
        motion.xmotion.window = window;
        motion.xmotion.same_screen = True;
        for (const POINT at : {POINT{from.x + by.x / 2, from.y + by.y / 2}, to})
        {
            motion.xmotion.x_root = at.x;
            motion.xmotion.y_root = at.y;
            Send(window, motion, PointerMotionMask);
        }
        Button(window, ButtonRelease, to);
        return RunUntil([&] { return Count(WM_EXITSIZEMOVE, frame) > ended; });
    };

    // By the caption, then by the bottom right corner: a window manager's
    // frame took the window, and the server tells of the new size in the
    // frame's coordinates.
    RECT before;
    GetWindowRect(frame, &before);
    const POINT by = {100, 100};
    ASSERT_TRUE(drag({100, 12}, by));
    EXPECT_TRUE(ShownWhereItIs(m_x, frame, until));
    RECT moved = ShownRect(m_x, window);
    EXPECT_EQ(moved.left - before.left, by.x);
    EXPECT_EQ(moved.top - before.top, by.y);
    ASSERT_TRUE(drag({359, 259}, {40, 30}));
    EXPECT_TRUE(ShownWhereItIs(m_x, frame, until));
    moved = ShownRect(m_x, window);
    const RECT sized = {before.left + by.x, before.top + by.y, before.right + by.x + 40,
                        before.bottom + by.y + 30};
    EXPECT_TRUE(EqualRect(&moved, &sized))
        << moved.left << "," << moved.top << " " << moved.right << "," << moved.bottom;

    // "File", found on the screen where the X window shows it.
    POINT client = {0, 0};
    ClientToScreen(frame, &client);
    RECT rect;
    GetWindowRect(frame, &rect);
    const POINT onFile = {moved.left + (client.x - rect.left) + 10,
                          moved.top + (client.y - rect.top) - GetSystemMetrics(SM_CYMENU) / 2};
    Click(frame, onFile);
    std::thread clicker([] { ClickShownPopupItem(0); });
    EXPECT_TRUE(RunUntil([&] { return GotCommand(frame, 101); })) << "the click opened the File menu";
    clicker.join();
    EXPECT_EQ(Count(WM_COMMAND, frame), 1u) << "and pressed nothing else";
    DestroyWindow(frame);
}

// With the frame maximised each dialog opens wholly on the screen, its X
// window where the window layer has it: one whose template puts it at its
// owner's client area (Go To), the file, Print and Font dialogs, and a
// message box.
TEST_P(DisplayUnderAManager, WithTheFrameMaximisedEachDialogOpensOnTheScreen)
{
    HWND frame = CreateWindowExA(0, RecordingClass(), "Keplan", WS_OVERLAPPEDWINDOW, 40, 40, 360, 260,
                                 nullptr, nullptr, nullptr, nullptr);
    ShowWindow(frame, SW_MAXIMIZE);
    StandInSetMessageWaitLimit(15000);
    auto until = [&](const std::function<bool()>& done) { return RunUntil(done); };
    ASSERT_TRUE(RunUntil([&] { return StandInDisplayWindow(frame) != 0; }));
    ASSERT_TRUE(ShownWhereItIs(m_x, frame, until));
    const RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    std::vector<std::string> looked;
    auto look = [&](const char* name)
    {
        return StandInCall(
            [&, name](HWND dialog)
            {
                looked.push_back(name);
                SCOPED_TRACE(name);
                ASSERT_TRUE(RunUntil([&] { return StandInDisplayWindow(dialog) != 0; }));
                EXPECT_TRUE(ShownWhereItIs(m_x, dialog, until));
                const RECT shown = ShownRect(m_x, StandInDisplayWindow(dialog));
                RECT on;
                IntersectRect(&on, &shown, &screen);
                EXPECT_TRUE(EqualRect(&on, &shown)) << "wholly on the screen: " << shown.left << ","
                                                    << shown.top << " " << shown.right << "," << shown.bottom;
            });
    };

    StandInAddDialog(
        GetModuleHandleA(nullptr), "GO TO",
        StandInDialogTemplate::Modal(
            "Go to Page", 160, 48,
            {StandInDialogItem::Control("BUTTON", "OK", IDOK, BS_DEFPUSHBUTTON, 103, 7, 50, 14),
             StandInDialogItem::Control("BUTTON", "Cancel", IDCANCEL, BS_PUSHBUTTON, 103, 25, 50, 14)}));
    StandInScriptDialog(GetModuleHandleA(nullptr), "GO TO", {look("Go To"), StandInClick(IDCANCEL)});
    DialogBoxParamA(
        GetModuleHandleA(nullptr), "GO TO", frame,
        [](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> INT_PTR
        {
            if (message != WM_COMMAND || (LOWORD(wParam) != IDOK && LOWORD(wParam) != IDCANCEL))
                return FALSE;
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        },
        0);

    char file[260] = "";
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = frame;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    StandInScriptCommonDialog(StandInCommonDialog::Open, {look("Open"), StandInCancel()});
    GetOpenFileNameA(&ofn);
    StandInScriptCommonDialog(StandInCommonDialog::Save, {look("Save As"), StandInCancel()});
    GetSaveFileNameA(&ofn);

    PRINTDLGA pd = {};
    pd.lStructSize = sizeof pd;
    pd.hwndOwner = frame;
    pd.nMinPage = 1;
    pd.nMaxPage = 5;
    StandInScriptCommonDialog(StandInCommonDialog::Print, {look("Print"), StandInCancel()});
    PrintDlgA(&pd);

    LOGFONTA font = {};
    std::strcpy(font.lfFaceName, "Arial");
    font.lfHeight = -13;
    CHOOSEFONTA cf = {};
    cf.lStructSize = sizeof cf;
    cf.hwndOwner = frame;
    cf.lpLogFont = &font;
    cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT;
    StandInScriptCommonDialog(StandInCommonDialog::Font, {look("Font"), StandInCancel()});
    ChooseFontA(&cf);

    StandInScriptMessageBox({look("a message box"), StandInClick(IDOK)});
    MessageBoxA(frame, "The page number you entered is out of range.", "Keplan", MB_OK);
    EXPECT_EQ(looked,
              (std::vector<std::string>{"Go To", "Open", "Save As", "Print", "Font", "a message box"}));
    EXPECT_TRUE(StandInScriptReport().empty());
    DestroyWindow(frame);
}

// A press on the caption asks the window manager to move the frame
// (_NET_WM_MOVERESIZE) only where a live one says it can, in _NET_SUPPORTED
// on the root; else the window layer moves it with the pointer itself.
TEST_F(Display, TheCaptionAsksAManagerToMoveTheFrameOnlyWhereItSaysItCan)
{
    const ::Window root = DefaultRootWindow(m_x);
    const Atom check = XInternAtom(m_x, "_NET_SUPPORTING_WM_CHECK", False);
    const Atom supported = XInternAtom(m_x, "_NET_SUPPORTED", False);
    const Atom moveResize = XInternAtom(m_x, "_NET_WM_MOVERESIZE", False);
    const Atom state = XInternAtom(m_x, "_NET_WM_STATE", False);
    // The manager's own window, which it names from the root.
    const ::Window manager = XCreateSimpleWindow(m_x, root, 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(m_x, root, SubstructureNotifyMask);
    const struct
    {
        const char* name;
        bool names; // the manager's window names itself, as a live manager's does
        Atom offered;
        bool asked;
    } cases[] = {
        {"a manager that offers the move", true, moveResize, true},
        {"a manager that does not", true, state, false},
        {"a manager gone, its root's property left", false, moveResize, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        XChangeProperty(m_x, root, check, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&manager), 1);
        if (c.names)
            XChangeProperty(m_x, manager, check, XA_WINDOW, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&manager), 1);
        else
            XDeleteProperty(m_x, manager, check);
        XChangeProperty(m_x, root, supported, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&c.offered), 1);
        XSync(m_x, False);
        HWND frame = CreateWindowExA(0, RecordingClass(), "Keplan", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40,
                                     360, 260, nullptr, nullptr, nullptr, nullptr);
        StandInSetMessageWaitLimit(15000);
        ASSERT_TRUE(RunUntil([&] { return StandInDisplayWindow(frame) != 0; }));
        const ::Window window = StandInDisplayWindow(frame);
        RECT before;
        GetWindowRect(frame, &before);
        const POINT from = {before.left + 100, before.top + 12};
        const POINT to = {from.x + 60, from.y + 40};
        Button(window, ButtonPress, from);
        XEvent motion = {};
        motion.xmotion.type = MotionNotify;
        motion.xmotion.window = window;
        motion.xmotion.x_root = to.x;
        motion.xmotion.y_root = to.y;
        motion.xmotion.same_screen = True;
        Send(window, motion, PointerMotionMask);
        Button(window, ButtonRelease, to);
        bool asked = false;
        POINT askedAt = {};
        RunUntil(
            [&]
            {
                XEvent event;
                while (XCheckTypedEvent(m_x, ClientMessage, &event))
                    if (event.xclient.message_type == moveResize && event.xclient.window == window)
                    {
                        asked = true;
                        askedAt = {static_cast<LONG>(event.xclient.data.l[0]),
                                   static_cast<LONG>(event.xclient.data.l[1])};
                    }
                return asked || Count(WM_EXITSIZEMOVE, frame) > 0;
            });
        EXPECT_EQ(asked, c.asked);
        RECT after;
        GetWindowRect(frame, &after);
        if (c.asked)
        {
            EXPECT_EQ(askedAt.x, from.x);
            EXPECT_EQ(askedAt.y, from.y);
            EXPECT_EQ(Count(WM_ENTERSIZEMOVE, frame), 0u) << "the manager moves it";
        }
        else
        {
            EXPECT_EQ(after.left - before.left, 60);
            EXPECT_EQ(after.top - before.top, 40);
        }
        DestroyWindow(frame);
        Log().clear();
    }
    XDeleteProperty(m_x, root, check);
    XDeleteProperty(m_x, root, supported);
    XDestroyWindow(m_x, manager);
    XSync(m_x, False);
}

INSTANTIATE_TEST_SUITE_P(Managers, DisplayUnderAManager, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info)
                         { return std::string(info.param ? "Twm" : "NoWindowManager"); });

// Where an X window lies among the root's children, the bottom first; -1
// when it is not there.
int StackPlace(::Display* x, ::Window window)
{
    XSync(x, False);
    ::Window root;
    ::Window parent;
    ::Window* children = nullptr;
    unsigned count = 0;
    int place = -1;
    if (window != 0 && XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count))
    {
        for (unsigned i = 0; i < count; ++i)
        {
            if (children[i] == window)
            {
                place = static_cast<int>(i);
            }
        }
        XFree(children);
    }
    return place;
}

// Whether the X windows of the windows given, the top first, are mapped and
// stacked in that order.
bool StackedInOrder(::Display* x, const std::vector<HWND>& topFirst)
{
    int above = std::numeric_limits<int>::max();
    for (HWND hwnd : topFirst)
    {
        const ::Window window = StandInDisplayWindow(hwnd);
        const int place = StackPlace(x, window);
        if (place < 0 || place >= above || !Viewable(x, window))
        {
            return false;
        }
        above = place;
    }
    return true;
}

// A window owned by another (a dialog, a message box over its frame) is
// above its owner on the screen however and in whatever order the two first
// come there, and is the owner's transient for a window manager: its
// picture is what the person sees.
TEST_F(Display, AnOwnedWindowIsAboveItsOwner)
{
    enum class Road
    {
        SameTime,     // both shown before the loop shows either
        OwnerLater,   // the owned one on the screen first (a message box before the frame)
        OwnerToTheTop // both on the screen, then the owner brought to the top
    };
    const struct
    {
        const char* name;
        Road road;
    } cases[] = {
        {"both shown at once", Road::SameTime},
        {"the owner shown after the window it owns", Road::OwnerLater},
        {"the owner brought to the top", Road::OwnerToTheTop},
    };
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        HWND owner = CreateWindowExA(0, RecordingClass(), "Keplan", WS_OVERLAPPEDWINDOW, 20, 20, 400, 300,
                                     nullptr, nullptr, nullptr, nullptr);
        HWND owned = CreateWindowExA(0, RecordingClass(0, green, "GreenDialog"), "Go To",
                                     WS_POPUP | WS_CAPTION | WS_SYSMENU, 80, 80, 200, 120, owner, nullptr,
                                     nullptr, nullptr);
        if (c.road != Road::OwnerLater)
        {
            ShowWindow(owner, SW_SHOW);
        }
        ShowWindow(owned, SW_SHOW);
        if (c.road == Road::OwnerLater)
        {
            ASSERT_TRUE(RunUntil([&] { return StackedInOrder(m_x, {owned}); }));
            ShowWindow(owner, SW_SHOW);
        }
        if (c.road == Road::OwnerToTheTop)
        {
            ASSERT_TRUE(RunUntil([&] { return StackedInOrder(m_x, {owned, owner}); }));
            BringWindowToTop(owner);
        }
        // A few turns of the loop, each showing the windows as they stand.
        SetTimer(owner, 1, 10, nullptr);
        RunUntil([&] { return Count(WM_TIMER, owner) >= 3; });
        KillTimer(owner, 1);
        EXPECT_TRUE(StackedInOrder(m_x, {owned, owner}));
        EXPECT_TRUE(
            ShowsItsPicture(m_x, owned, [&](const std::function<bool()>& done) { return RunUntil(done); }));
        ::Window transientFor = 0;
        EXPECT_TRUE(RunUntil(
            [&]
            {
                XSync(m_x, False);
                return XGetTransientForHint(m_x, StandInDisplayWindow(owned), &transientFor) &&
                       transientFor == StandInDisplayWindow(owner);
            }))
            << "WM_TRANSIENT_FOR names the owner's X window";
        DestroyWindow(owner);
        Log().clear();
    }
    DeleteObject(green);
}

// A click on a window of the program that another covers in part brings it
// forward as it activates it, as the window system does: the person sees
// the window they clicked whole.
TEST_F(Display, AClickBringsItsWindowForward)
{
    HWND back = CreateWindowExA(0, RecordingClass(), "Keplan", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 500, 400,
                                nullptr, nullptr, nullptr, nullptr);
    HWND front = CreateWindowExA(0, RecordingClass(), "Tools", WS_POPUP | WS_CAPTION | WS_VISIBLE, 140, 90, 300,
                                 180, nullptr, nullptr, nullptr, nullptr);
    SetActiveWindow(front);
    ASSERT_TRUE(RunUntil([&] { return StackedInOrder(m_x, {front, back}); }));
    RECT rect;
    GetWindowRect(back, &rect);
    const POINT at = {rect.left + 30, rect.top + 200};
    ASSERT_EQ(WindowFromPoint(at), back);
    Click(back, at);
    EXPECT_TRUE(RunUntil([&] { return GetActiveWindow() == back; }));
    EXPECT_TRUE(RunUntil([&] { return StackedInOrder(m_x, {back, front}); }));
    EXPECT_TRUE(ShowsItsPicture(m_x, back, [&](const std::function<bool()>& done) { return RunUntil(done); }));
    EXPECT_EQ(Count(WM_LBUTTONDOWN, back), 1u);
    DestroyWindow(front);
    DestroyWindow(back);
}

// A press on a window a modal dialog disabled brings forward and activates
// the window that dialog stands for: the dialog, or the message box the
// dialog opened in turn, above a window of the program that had covered
// it, with the keyboard in it.
TEST_F(Display, APressOnADisabledOwnerBringsItsDialogForward)
{
    const struct
    {
        const char* name;
        bool boxOverTheDialog;
        bool pressTheDialog;
    } cases[] = {
        {"the frame under its dialog", false, false},
        {"the frame under its dialog's message box", true, false},
        {"the dialog under its message box", true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        HWND frame = CreateWindowExA(0, RecordingClass(), "Keplan", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20,
                                     500, 400, nullptr, nullptr, nullptr, nullptr);
        HWND dialog = CreateWindowExA(0, RecordingClass(), "Go To", WS_POPUP | WS_CAPTION | WS_VISIBLE, 100,
                                      100, 300, 200, frame, nullptr, nullptr, nullptr);
        HWND field = CreateWindowExA(0, RecordingClass(), "", WS_CHILD | WS_VISIBLE, 10, 10, 100, 20, dialog,
                                     nullptr, nullptr, nullptr);
        HWND box = c.boxOverTheDialog
                       ? CreateWindowExA(0, RecordingClass(), "Keplan", WS_POPUP | WS_CAPTION | WS_VISIBLE,
                                         150, 150, 200, 100, dialog, nullptr, nullptr, nullptr)
                       : nullptr;
        const HWND modal = box != nullptr ? box : dialog;
        EnableWindow(frame, FALSE);
        if (box != nullptr)
        {
            EnableWindow(dialog, FALSE);
        }
        SetActiveWindow(modal);
        SetFocus(box != nullptr ? box : field);
        // Another window of the program over both, active.
        HWND other = CreateWindowExA(0, RecordingClass(), "Tools", WS_POPUP | WS_CAPTION | WS_VISIBLE, 140,
                                     90, 300, 180, nullptr, nullptr, nullptr, nullptr);
        SetActiveWindow(other);
        SetFocus(other);
        ASSERT_TRUE(RunUntil([&] { return StackedInOrder(m_x, {other, modal, frame}); }));

        // The press lands on the frame's left, or the dialog's bottom edge,
        // where nothing covers it.
        HWND pressed = c.pressTheDialog ? dialog : frame;
        RECT rect;
        GetWindowRect(pressed, &rect);
        const POINT at =
            c.pressTheDialog ? POINT{rect.left + 5, rect.bottom - 3} : POINT{rect.left + 30, rect.top + 200};
        ASSERT_EQ(WindowFromPoint(at), pressed);
        Click(pressed, at);

        EXPECT_TRUE(RunUntil([&] { return GetActiveWindow() == modal; }));
        EXPECT_EQ(GetFocus(), box != nullptr ? box : field) << "the keyboard goes back where it was";
        EXPECT_TRUE(RunUntil([&] { return StackedInOrder(m_x, {modal, other}); }));
        EXPECT_TRUE(StackedInOrder(m_x, {modal, frame}));
        EXPECT_TRUE(
            ShowsItsPicture(m_x, modal, [&](const std::function<bool()>& done) { return RunUntil(done); }));
        EXPECT_EQ(Count(WM_LBUTTONDOWN, pressed), 0u) << "the disabled window takes no press";
        DestroyWindow(other);
        DestroyWindow(frame);
        Log().clear();
    }
}

// The file list of the Open dialog on the display with 10, 100 and 1,000
// names, more than it shows: each road the person takes down it with the
// mouse (the wheel, the bar's arrow, its thumb, its track) reaches the last
// name, which is then picked. The display shows the picture the headless
// test holds to the same reference.
TEST_F(Display, EveryRoadDownAnOverflowingFileListReachesItsLastName)
{
    HWND owner = CreateWindowExA(0, RecordingClass(), "Keplan", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 640, 480,
                                 nullptr, nullptr, nullptr, nullptr);
    ::Window shown = 0;
    filelists::Person person;
    person.mouse = [&](UINT message, POINT at)
    {
        if (message == WM_MOUSEMOVE)
        {
            XEvent event = {};
            event.xmotion.type = MotionNotify;
            event.xmotion.window = shown;
            event.xmotion.x_root = at.x;
            event.xmotion.y_root = at.y;
            event.xmotion.state = Button1Mask;
            event.xmotion.same_screen = True;
            Send(shown, event, PointerMotionMask);
            return;
        }
        Button(shown, message == WM_LBUTTONDOWN ? ButtonPress : ButtonRelease, at);
    };
    person.wheel = [&](int delta, POINT at)
    {
        XEvent event = {};
        event.xbutton.type = ButtonPress;
        event.xbutton.window = shown;
        event.xbutton.button = delta > 0 ? Button4 : Button5;
        event.xbutton.x_root = at.x;
        event.xbutton.y_root = at.y;
        event.xbutton.same_screen = True;
        Send(shown, event, ButtonPressMask);
        event.xbutton.type = ButtonRelease;
        Send(shown, event, ButtonReleaseMask);
    };
    person.until = [&](const std::function<bool()>& done) { return RunUntil(done); };
    StandInSetMessageWaitLimit(15000);
    filelists::OpenTheLastNameOfEveryList(
        owner,
        [&](HWND dialog, const filelists::Case& c)
        {
            ASSERT_TRUE(RunUntil([&] { return (shown = StandInDisplayWindow(dialog)) != 0; }));
            const testing::AssertionResult reached = filelists::TakeRoad(dialog, c.road, person);
            EXPECT_TRUE(reached);
            if (!reached)
            {
                EndDialog(dialog, IDCANCEL); // no name for OK to take
                return;
            }
            EXPECT_TRUE(dialogcheck::MatchesReference(
                dialog, std::string(KEPLAN_TEST_DATA) + "/dialogs/" + c.reference + ".png",
                c.reference + "-display-" + filelists::NameOf(c.road) + ".png.actual"));
            EXPECT_TRUE(ShowsItsPicture(m_x, dialog, person.until));
        });
    DestroyWindow(owner);
}

// On the display a message box shows the icon of its style: the X window
// holds the very picture the box gives headless, and the person's Enter
// answers it.
TEST_F(Display, AMessageBoxShowsTheIconOfItsStyle)
{
    const struct
    {
        UINT style;
        const char* reference;
    } cases[] = {
        {MB_ICONEXCLAMATION, "message-box-exclamation"},
        {MB_ICONSTOP, "message-box-stop"},
        {MB_ICONQUESTION, "message-box-question"},
        {MB_ICONINFORMATION, "message-box-information"},
    };
    HWND owner = CreateWindowExA(0, RecordingClass(), "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 300, 200,
                                 nullptr, nullptr, nullptr, nullptr);
    // On the screen before the boxes, which then come over it.
    ASSERT_TRUE(RunUntil([&] { return StandInDisplayWindow(owner) != 0; }));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.reference);
        CRgbPicture want;
        ASSERT_TRUE(ReadPngPicture(std::string(KEPLAN_TEST_DATA) + "/dialogs/" + c.reference + ".png", want));
        std::atomic<bool> same = false;
        ::Window box = 0;
        std::thread person(
            [&]
            {
                box = FindTitled("Keplan");
                if (box == 0)
                {
                    return;
                }
                ::Display* x = XOpenDisplay(nullptr);
                auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (!same && std::chrono::steady_clock::now() < end)
                {
                    same = ShowsPixels(x, box, want.width, want.height,
                                       [&](int px, int y) { return want.At(px, y); });
                    if (!same)
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
                PressEnter(x, box);
                XCloseDisplay(x);
            });
        StandInSetMessageWaitLimit(15000);
        EXPECT_EQ(MessageBoxA(owner, "The page number you entered is out of range.", "Keplan", MB_OK | c.style),
                  IDOK);
        person.join();
        EXPECT_TRUE(same) << "the X window shows the headless picture";
        // The next box is not taken for this one while it leaves.
        RunUntil([&] { return box == 0 || !StillShown(box); });
    }
    DestroyWindow(owner);
}

// The bar of an X window from its top left to the client area's top, as
// pixels of 0xRRGGBB.
std::vector<uint32_t> ShownBar(::Display* x, HWND frame, RECT* strip)
{
    RECT window;
    GetWindowRect(frame, &window);
    POINT client = {0, 0};
    ClientToScreen(frame, &client);
    *strip = {0, client.y - window.top - GetSystemMetrics(SM_CYMENU), window.right - window.left,
              client.y - window.top};
    std::vector<uint32_t> pixels;
    XSync(x, False);
    XImage* image = XGetImage(x, StandInDisplayWindow(frame), strip->left, strip->top,
                              static_cast<unsigned>(strip->right - strip->left),
                              static_cast<unsigned>(strip->bottom - strip->top), AllPlanes, ZPixmap);
    for (int y = 0; image != nullptr && y < strip->bottom - strip->top; ++y)
        for (int px = 0; px < strip->right - strip->left; ++px)
            pixels.push_back(XGetPixel(image, px, y) & 0xFFFFFF);
    if (image != nullptr)
        XDestroyImage(image);
    return pixels;
}

// The person works the menu bar by the keys alone, the pointer nowhere
// near: Alt and F drops File (its window shown), Down selects Close,
// Return chooses it; Escape backs out a level at a time; and once Alt was
// pressed the bar's letters are underlined, one short line under each
// title's letter and nothing else changed.
TEST_F(Display, TheKeysWorkTheMenuBarAndUnderlineItsLetters)
{
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuA(file, MF_STRING, 101, "&Open");
    AppendMenuA(file, MF_STRING, 102, "&Close");
    HMENU view = CreatePopupMenu();
    AppendMenuA(view, MF_STRING, 201, "Zoom &In");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(view), "&View");
    HWND frame = CreateWindowExA(0, RecordingClass(), "Keys", WS_OVERLAPPEDWINDOW, 40, 40, 360, 260, nullptr, bar,
                                 nullptr, nullptr);
    ShowWindow(frame, SW_SHOW);
    SetActiveWindow(frame);
    ASSERT_TRUE(RunUntil([&] { return StandInDisplayWindow(frame) != 0; }));
    ASSERT_TRUE(ShowsItsPicture(m_x, frame, [&](const std::function<bool()>& done) { return RunUntil(done); }));
    const ::Window window = StandInDisplayWindow(frame);
    RECT strip;
    const std::vector<uint32_t> plain = ShownBar(m_x, frame, &strip);
    auto chosen = [&](WORD id)
    {
        return RunUntil(
            [&]
            {
                for (const Event& event : Log())
                    if (event.hwnd == frame && event.message == WM_COMMAND && LOWORD(event.wParam) == id)
                        return true;
                return false;
            });
    };
    auto key = [](::Display* x, ::Window to, KeySym symbol)
    {
        SendKey(x, to, symbol, true);
        SendKey(x, to, symbol, false);
    };
    StandInSetMessageWaitLimit(15000);

    // The keys go to the frame's X window while the menu is open; the
    // person waits for the menu to show first.
    std::atomic<bool> dropped = false;
    std::thread person(
        [&]
        {
            ::Display* x = XOpenDisplay(nullptr);
            SendKey(x, window, XK_Alt_L, true);
            key(x, window, XK_f);
            SendKey(x, window, XK_Alt_L, false);
            dropped = FindShownPopup() != 0;
            key(x, window, XK_Down);
            key(x, window, XK_Return);
            XCloseDisplay(x);
        });
    EXPECT_TRUE(chosen(102)) << "Close chosen by the keys";
    person.join();
    EXPECT_TRUE(dropped) << "the File menu showed";

    // The underlines, once the menu is closed and the bar shown again.
    ASSERT_TRUE(ShowsItsPicture(m_x, frame, [&](const std::function<bool()>& done) { return RunUntil(done); }));
    const std::vector<uint32_t> underlined = ShownBar(m_x, frame, &strip);
    const int width = strip.right - strip.left;
    std::vector<std::pair<int, int>> runs; // (row, first column) of each run of changed pixels
    for (size_t i = 0; i < plain.size() && i < underlined.size(); ++i)
    {
        if (plain[i] == underlined[i])
            continue;
        EXPECT_EQ(underlined[i], GetSysColor(COLOR_MENUTEXT) & 0xFFFFFF) << "the text's colour";
        const int row = static_cast<int>(i) / width;
        const int column = static_cast<int>(i) % width;
        if (runs.empty() || runs.back().first != row || plain[i - 1] == underlined[i - 1])
            runs.emplace_back(row, column);
    }
    ASSERT_EQ(runs.size(), 2u) << "a line under F and one under V";
    EXPECT_EQ(runs[0].first, runs[1].first) << "on one row";

    // Escape backs out: the View menu dropped by Alt and V, then two
    // Escapes leave the bar, and Return then chooses nothing.
    Log().clear();
    std::thread backOut(
        [&]
        {
            ::Display* x = XOpenDisplay(nullptr);
            SendKey(x, window, XK_Alt_L, true);
            key(x, window, XK_v);
            SendKey(x, window, XK_Alt_L, false);
            FindShownPopup();
            key(x, window, XK_Escape);
            key(x, window, XK_Escape);
            key(x, window, XK_Return);
            key(x, window, XK_F10);
            key(x, window, XK_Right);
            key(x, window, XK_Return);
            key(x, window, XK_Return);
            XCloseDisplay(x);
        });
    EXPECT_TRUE(chosen(201)) << "F10, Right and Return to Zoom In";
    backOut.join();
    EXPECT_EQ(Count(WM_COMMAND, frame), 1u) << "nothing chosen after the Escapes";
    DestroyWindow(frame);
}

// With no window manager the window the program activates has the X
// keyboard focus, so keys reach it wherever the pointer is; where a window
// manager runs (here the test, redirecting the root's children and mapping
// what it is asked to) the focus is left to it.
TEST_F(Display, WithNoWindowManagerTheActiveWindowHasTheKeyboard)
{
    auto focus = [&]
    {
        ::Window focused = 0;
        int revert = 0;
        XGetInputFocus(m_x, &focused, &revert);
        return focused;
    };
    XSetInputFocus(m_x, PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync(m_x, False);
    HWND first = CreateWindowExA(0, RecordingClass(), "First", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 200, 150,
                                 nullptr, nullptr, nullptr, nullptr);
    SetActiveWindow(first);
    EXPECT_TRUE(RunUntil([&] { return StandInDisplayWindow(first) != 0 && focus() == StandInDisplayWindow(first); }));
    HWND second = CreateWindowExA(0, RecordingClass(), "Second", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 40, 200,
                                  150, nullptr, nullptr, nullptr, nullptr);
    SetActiveWindow(second);
    EXPECT_TRUE(
        RunUntil([&] { return StandInDisplayWindow(second) != 0 && focus() == StandInDisplayWindow(second); }));
    SetActiveWindow(first);
    EXPECT_TRUE(RunUntil([&] { return focus() == StandInDisplayWindow(first); }));

    // A key sent to whichever window has the focus reaches the program.
    XEvent press = {};
    press.xkey.type = KeyPress;
    press.xkey.window = focus();
    press.xkey.keycode = XKeysymToKeycode(m_x, XK_a);
    press.xkey.same_screen = True;
    XSendEvent(m_x, InputFocus, False, KeyPressMask, &press);
    XFlush(m_x);
    EXPECT_TRUE(RunUntil([&] { return Count(WM_KEYDOWN, first) > 0; }));
    DestroyWindow(second);

    // A window manager: a connection of its own takes the root's
    // redirection and maps each window asked of it.
    std::atomic<bool> managing = true;
    std::atomic<bool> redirected = false;
    std::thread manager(
        [&]
        {
            ::Display* x = XOpenDisplay(nullptr);
            XSelectInput(x, DefaultRootWindow(x), SubstructureRedirectMask);
            XSync(x, False);
            redirected = true;
            while (managing)
            {
                while (XPending(x) > 0)
                {
                    XEvent event;
                    XNextEvent(x, &event);
                    if (event.type == MapRequest)
                        XMapWindow(x, event.xmaprequest.window);
                    else if (event.type == ConfigureRequest)
                    {
                        XWindowChanges changes = {};
                        changes.x = event.xconfigurerequest.x;
                        changes.y = event.xconfigurerequest.y;
                        changes.width = event.xconfigurerequest.width;
                        changes.height = event.xconfigurerequest.height;
                        XConfigureWindow(x, event.xconfigurerequest.window,
                                         static_cast<unsigned>(event.xconfigurerequest.value_mask) &
                                             (CWX | CWY | CWWidth | CWHeight),
                                         &changes);
                    }
                }
                XFlush(x);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            XCloseDisplay(x);
        });
    while (!redirected)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    XSetInputFocus(m_x, PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync(m_x, False);
    HWND managed = CreateWindowExA(0, RecordingClass(), "Managed", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 240, 200,
                                   150, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(RunUntil([&] { return Viewable(m_x, StandInDisplayWindow(managed)); }));
    SetActiveWindow(first);
    SetActiveWindow(managed);
    RunUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(focus(), static_cast<::Window>(PointerRoot)) << "the focus is the manager's";
    managing = false;
    manager.join();
    DestroyWindow(managed);
    DestroyWindow(first);
}

} // namespace

int main(int argc, char** argv)
{
    return RunTestsUnderXvfb(argc, argv);
}
