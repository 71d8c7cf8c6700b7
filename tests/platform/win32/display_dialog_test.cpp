// Dialogs and message boxes on an X display: their text, icons and lists
// as the person sees them, and a dialog left for the person.

#include "display_support.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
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

// On the display too a file dialog given a folder and a pattern opens the
// folder, its field showing the pattern alone, and lists the folder's
// matching files.
TEST_F(Display, AFileDialogShowsThePatternItWasGivenInItsFolder)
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
                                       EXPECT_TRUE(
                                           dialogcheck::FieldShows(GetDlgItem(dialog, edt1), "*.mrk"));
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
            SendMotion(m_x, shown, at.x, at.y, Button1Mask);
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

} // namespace
} // namespace displaytest
