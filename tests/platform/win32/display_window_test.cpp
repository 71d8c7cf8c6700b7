// The window layer on an X display: a frame's picture shown, clicks and
// closing, and loops that show their windows however they wait.

#include "display_support.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <unistd.h>

using namespace usertest;

namespace displaytest
{
namespace
{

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

} // namespace
} // namespace displaytest
