// The review of scripts/run.sh on an X display: the step file drives the
// program there as it does headless, and the picture is the same.

#include "keplan_display_support.h"
#include "keplan_test_support.h"
#include "sample_path.h"
#include "outside_program.h"
#include "pdf_picture.h"
#include "window_manager.h"
#include "x_person.h"
#include "x_properties.h"
#include "xvfb_main.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

using namespace keplantest;

namespace
{

TEST_F(KeplanOnADisplay, AStepFileGivesThePictureItGivesHeadless)
{
    std::ofstream(root / "plain.ktd") << "ktd 1\npaper 0 0 4 3\nresolution 100\npage\nimage vector\nwidth 2\n"
                                         "rect 0.5 0.5 3.5 2.5\nline 0.5 1.5 3.5 1.5\n";
    std::vector<CRgbPicture> pictures;
    for (bool headless : {true, false})
    {
        const std::filesystem::path run = root / (headless ? "headless" : "shown");
        std::filesystem::create_directories(run / "build" / "run");
        RegisterControlClass(run / "registry");
        std::vector<std::string> environment = {"KEPLAN_SCRIPT=" + std::string(KEPLAN_REVIEW_STEPS),
                                                "KEPLAN_REGISTRY=" + (run / "registry").string(),
                                                "XDG_CACHE_HOME=" + (run / "cache").string(),
                                                "XDG_RUNTIME_DIR=" + (root / "runtime").string()};
        if (headless)
        {
            environment.push_back("KEPLAN_DISPLAY=headless");
        }
        const CProgramRun result = RunProgram({"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", run.string(),
                                               program, (root / "plain.ktd").string()},
                                              environment);
        ASSERT_EQ(result.status, 0) << (headless ? "headless" : "shown") << result.err;
        pictures.emplace_back();
        ASSERT_TRUE(ReadPngPicture((run / "build" / "run" / "review.png").string(), pictures.back()));
    }
    EXPECT_EQ(pictures[0].width, pictures[1].width);
    EXPECT_EQ(pictures[0].height, pictures[1].height);
    EXPECT_TRUE(pictures[0].rgb == pictures[1].rgb) << "the same pixels";
}

// File > Print on a display: the dialog answered by the steps, the job
// showing its progress there, the pages asked for printed.
TEST_F(KeplanOnADisplay, AStepFilePrintsThePagesItAsksFor)
{
    std::filesystem::create_directories(root / "printed");
    RegisterControlClass(root / "registry");
    std::ofstream(root / "run.steps") << "print pages 2-3\ncommand 57607\nclose\n";
    const std::string package = SamplePath("1 - IRD Addition.dwf");
    const CProgramRun result =
        RunProgram({"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", root.string(), program, package},
                   {"KEPLAN_SCRIPT=" + (root / "run.steps").string(),
                    "KEPLAN_REGISTRY=" + (root / "registry").string(),
                    "XDG_CACHE_HOME=" + (root / "cache").string(),
                    "XDG_RUNTIME_DIR=" + (root / "runtime").string(),
                    "KEPLAN_PRINTER=A4,landscape,100," + (root / "printed").string()});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string pdf = (root / "printed" / "1 - IRD Addition-1.pdf").string();
    EXPECT_TRUE(RunOutside({"qpdf", "--check", pdf}));
    std::string info;
    ASSERT_TRUE(RunOutside({"pdfinfo", pdf}, &info));
    const size_t at = info.find("Pages:");
    ASSERT_NE(at, std::string::npos) << info;
    EXPECT_EQ(std::atoi(info.c_str() + at + 6), 2) << info;
}

// The person at a display with no window manager works the viewer by the
// keys alone, the pointer over none of its windows: Alt and V drops View
// and two Escapes back out of it to the drawing, whose next sheet Page Down
// then shows; Alt and P, then G, opens Go To, where 3 and Return show the
// third sheet.
TEST_F(KeplanOnADisplay, GoToByTheKeysAlone)
{
    std::string failure;
    bool backedOut = false;
    bool wentTo = false;
    const CProgramRun run = ThePlanWorkedByAPerson(
        root, program,
        [&](const CPerson& at, ::Window frame)
        {
            at.SettledPicture(frame);
            at.AltKeyToFocus(XK_v);
            if (at.FindPopup() == 0)
                failure = "Alt and V dropped no menu";
            at.KeyToFocus(XK_Escape);
            at.KeyToFocus(XK_Escape);
            const std::vector<unsigned long> backOut = at.SettledPicture(frame);
            at.KeyToFocus(XK_Next);
            backedOut = at.Changes(frame, backOut);
            const std::vector<unsigned long> second = at.SettledPicture(frame);
            at.AltKeyToFocus(XK_p);
            at.FindPopup();
            at.KeyToFocus(XK_g);
            const ::Window dialog = at.Find("Go to Page (1 - 11)");
            if (dialog == 0)
            {
                failure = "Go To did not show";
                return;
            }
            at.KeyToFocus(XK_3);
            at.KeyToFocus(XK_Return);
            wentTo = at.Gone(dialog) && at.SettledPicture(frame) != second;
        },
        failure);
    EXPECT_EQ(failure, "") << run.err;
    EXPECT_TRUE(backedOut) << "Page Down after the Escapes";
    EXPECT_TRUE(wentTo) << "the third sheet";
}

// A drag in the view with Alt held is the view's: once the person lets Alt
// go the menu bar is not selected, so Down drops no menu.
TEST_F(KeplanOnADisplay, AnAltDragInTheViewLeavesTheMenuBarBe)
{
    std::string failure;
    bool dropped = true;
    const CProgramRun run = ThePlanWorkedByAPerson(
        root, program,
        [&](const CPerson& at, ::Window frame)
        {
            at.SettledPicture(frame);
            const int width = at.Width(frame);
            at.AltDrag(frame, width / 3, 200, width / 4, 80);
            at.SettledPicture(frame);
            at.KeyToFocus(XK_Down);
            dropped = at.FindPopup() != 0;
            if (dropped)
                at.KeyToFocus(XK_Escape);
        },
        failure);
    EXPECT_EQ(failure, "") << run.err;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(dropped) << "Down dropped a menu of the bar";
}

// Under a window manager that frames the program's window with a title bar
// of its own and leaves moves to the program (twm), the person drags the
// frame by its caption: it moves by the drag exactly, and a click on "File"
// after opens the File menu (a click one title bar low would press the tool
// bar's Open button).
TEST_F(KeplanOnADisplay, UnderTwmAClickAfterACaptionDragOpensTheMenuItIsOn)
{
    if (!CWindowManager::Installed())
        GTEST_SKIP() << "twm is not installed (scripts/packages-test.txt lists it)";
    const CWindowManager manager;
    ASSERT_TRUE(manager.Running()) << "twm did not come up";
    // Where "File" lies in the frame's window: right of its left border, in
    // the middle of the menu bar under the caption.
    RECT client = {0, 0, 100, 100};
    AdjustWindowRectEx(&client, WS_OVERLAPPEDWINDOW, TRUE, 0);
    const POINT file = {-client.left + 10, -client.top - GetSystemMetrics(SM_CYMENU) / 2};
    const POINT by = {100, 100};
    std::string failure;
    POINT moved = {};
    bool menu = false;
    bool dialog = true;
    const CProgramRun run = ThePlanWorkedByAPerson(
        root, program,
        [&](const CPerson& at, ::Window frame)
        {
            at.SettledPicture(frame);
            const POINT before = at.Place(frame);
            at.Drag(frame, 150, -client.left + GetSystemMetrics(SM_CYCAPTION) / 2, by.x, by.y);
            at.SettledPicture(frame);
            const POINT after = at.Place(frame);
            moved = {after.x - before.x, after.y - before.y};
            at.Click(frame, file.x, file.y);
            const ::Window popup = at.FindPopup();
            menu = popup != 0;
            if (popup != 0)
                at.Key(frame, XK_Escape);
            // The Open dialog the tool bar's button brings.
            const ::Window open = at.Find("Open", 1);
            dialog = open != 0;
            if (open != 0)
                at.Key(open, XK_Escape);
        },
        failure);
    EXPECT_EQ(failure, "") << run.err;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(moved.x, by.x);
    EXPECT_EQ(moved.y, by.y);
    EXPECT_TRUE(menu) << "the click on File opened a menu";
    EXPECT_FALSE(dialog) << "and no tool bar button";
}

using KeplanWindows = AloneOrUnderTwm<KeplanOnADisplay>;

// The program's frame, its Go To dialog and the message box Go To gives
// for a page out of range say whose they are, as a task bar or a window
// manager's rules read them: the program's name (as run alone, as
// RESOURCE_NAME names it under twm) and its class, a process that is the
// program, the machine, the title in UTF-8 too; the dialog and the box are
// the frame's transients.
TEST_P(KeplanWindows, EachWindowSaysWhoseItIs)
{
    const std::string instance = GetParam() ? "review" : "keplan";
    char host[HOST_NAME_MAX + 1] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    const std::filesystem::path executable = std::filesystem::canonical(program);
    std::string failure;
    std::vector<std::string> looked;
    const auto look = [&](::Display* x, const char* name, ::Window window, ::Window owner)
    {
        looked.push_back(name);
        SCOPED_TRACE(name);
        EXPECT_EQ(ReadClassNames(x, window), (std::vector<std::string>{instance, "Keplan"}));
        const long process = ReadProcessId(x, window);
        std::error_code error;
        EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(process) + "/exe", error), executable)
            << "_NET_WM_PID " << process;
        EXPECT_EQ(ReadTextProperty(x, window, "WM_CLIENT_MACHINE").bytes, host);
        const CXTextProperty title = ReadTextProperty(x, window, "WM_NAME");
        EXPECT_NE(title.bytes, "");
        EXPECT_EQ(ReadTextProperty(x, window, "_NET_WM_NAME").bytes, title.bytes) << "a title in ASCII";
        EXPECT_EQ(ReadTransientFor(x, window), owner);
    };
    const CProgramRun run = ThePlanWorkedByAPerson(
        root, program,
        [&](const CPerson& at, ::Window frame)
        {
            ::Display* x = XOpenDisplay(nullptr);
            look(x, "the frame", frame, 0);
            at.AltKey(frame, XK_p);
            at.FindPopup();
            at.Key(frame, XK_g);
            const ::Window dialog = at.Find("Go to Page (1 - 11)", 10);
            if (dialog == 0)
                failure = "Go To did not show";
            else
            {
                look(x, "Go To", dialog, frame);
                at.Type(dialog, "99");
                at.Key(dialog, XK_Return);
                // The box has the program's name alone for its title.
                ::Window box = 0;
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (box == 0 && std::chrono::steady_clock::now() < end)
                {
                    box = FindViewable(x,
                                       [](::Display* display, ::Window window)
                                       { return ReadTextProperty(display, window, "WM_NAME").bytes == "Keplan"; });
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
                if (box != 0)
                {
                    look(x, "the message box", box, frame);
                    at.Key(box, XK_Return);
                    at.Gone(box);
                }
                at.Key(dialog, XK_Escape);
                at.Gone(dialog);
            }
            XCloseDisplay(x);
        },
        failure, GetParam() ? std::vector<std::string>{"RESOURCE_NAME=review"} : std::vector<std::string>{});
    EXPECT_EQ(failure, "") << run.err;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(looked, (std::vector<std::string>{"the frame", "Go To", "the message box"}));
}

INSTANTIATE_TEST_SUITE_P(Managers, KeplanWindows, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "UnderTwm" : "Alone"; });

// How a person ends a dialog or a message box.
enum class Ending
{
    Ok, // typing what it asks for (if anything) and Enter
    Cancel,
    Escape,
    CloseBox
};

const char* EndingName(Ending ending)
{
    switch (ending)
    {
        case Ending::Ok:
            return "OK";
        case Ending::Cancel:
            return "Cancel";
        case Ending::Escape:
            return "Esc";
        case Ending::CloseBox:
            return "the close box";
    }
    return "";
}

// A road from the viewer to a modal dialog or a message box: the steps
// whose last one opens it, the title it shows, what OK wants typed, where
// its Cancel button lies in its window (none for a box without one), its
// OK button where Enter is a dialog's own key (none: Enter is OK), and
// whether OK prints the drawing.
struct CDialogRoad
{
    const char* name;
    const char* steps;
    const char* title;
    const char* typed;
    POINT cancel;
    POINT ok;
    bool prints = false;
};

void PrintTo(const CDialogRoad& road, std::ostream* out)
{
    *out << road.name;
}

class KeysAfterADialog : public KeplanOnADisplay, public testing::WithParamInterface<CDialogRoad>
{
};

// Keys after a dialog: however the person ends it, Page Down shows the next
// sheet of a drawing of many without a click in the view first.
TEST_P(KeysAfterADialog, PageDownTurnsTheSheetWithoutAClick)
{
    const CDialogRoad& road = GetParam();
    RegisterControlClass(root / "registry");
    std::filesystem::create_symlink(SamplePath("1 - IRD Addition.dwf"), root / "plan.dwf");
    std::ofstream(root / "plan.mrk") << "not a drawing\n";
    std::vector<Ending> endings = {Ending::Ok, Ending::Escape, Ending::CloseBox};
    if (road.cancel.x != 0)
        endings.push_back(Ending::Cancel);
    for (Ending ending : endings)
    {
        SCOPED_TRACE(EndingName(ending));
        std::ofstream(root / "run.steps") << road.steps;
        for (const char* made : {"first.mrk", "second.mrk", "keplan.pid"})
            std::filesystem::remove(root / made);
        std::filesystem::remove_all(root / "printed");
        std::filesystem::create_directories(root / "printed");
        bool turned = false;
        std::string failure;
        const auto endProgram = [&](const CPerson& at, ::Window frame)
        {
            if (frame != 0)
                at.Close(frame);
            // A question about the markup would keep it: the program ends
            // here whatever it asks.
            if (frame != 0 && at.Gone(frame))
                return;
            std::ifstream pid(root / "keplan.pid");
            int id = 0;
            if (pid >> id && id > 0)
                kill(id, SIGTERM);
        };
        std::thread person(
            [&]
            {
                const CPerson at;
                const ::Window dialog = at.Find(road.title);
                const ::Window frame = at.Find(" - Keplan");
                if (dialog == 0 || frame == 0)
                {
                    failure = "the dialog or the program's window did not show";
                    return endProgram(at, frame);
                }
                switch (ending)
                {
                    case Ending::Ok:
                        at.Type(dialog, road.typed);
                        if (road.ok.x != 0)
                            at.Click(dialog, road.ok.x, road.ok.y);
                        else
                            at.Key(dialog, XK_Return);
                        break;
                    case Ending::Cancel:
                        at.Click(dialog, road.cancel.x, road.cancel.y);
                        break;
                    case Ending::Escape:
                        at.Key(dialog, XK_Escape);
                        break;
                    case Ending::CloseBox:
                        at.Click(dialog, at.Width(dialog) - 12, 12);
                        break;
                }
                if (!at.Gone(dialog))
                {
                    failure = "the dialog stayed";
                    return endProgram(at, frame);
                }
                // While the job prints, the keys are its progress window's.
                if (road.prints && ending == Ending::Ok && WholePdfIn(root / "printed").empty())
                {
                    failure = "nothing was printed";
                    return endProgram(at, frame);
                }
                const std::vector<unsigned long> before = at.SettledPicture(frame);
                at.Key(frame, XK_Next);
                turned = at.Changes(frame, before);
                endProgram(at, frame);
            });
        const CProgramRun run = RunProgram(
            {"/bin/sh", "-c", "cd \"$0\" && echo $$ > keplan.pid && exec \"$@\"", root.string(), program, "plan.dwf"},
            {"KEPLAN_SCRIPT=" + (root / "run.steps").string(), "KEPLAN_REGISTRY=" + (root / "registry").string(),
             "XDG_CACHE_HOME=" + (root / "cache").string(), "XDG_RUNTIME_DIR=" + (root / "runtime").string(),
             "KEPLAN_PRINTER=A4,landscape,50," + (root / "printed").string()});
        person.join();
        EXPECT_EQ(failure, "") << run.err;
        EXPECT_TRUE(turned) << "Page Down after " << road.name << " ended with " << EndingName(ending);
    }
}

// The buttons lie where the dialogs' templates put them; Enter in the
// Properties dialog picks the colour that has the keyboard.
INSTANTIATE_TEST_SUITE_P(
    Roads, KeysAfterADialog,
    testing::Values(CDialogRoad{"Go To", "command 32790\n", "Go to Page (1 - 11)", "3", {195, 70}, {}},
                    CDialogRoad{"Print", "command 57607\n", "Print", "", {288, 68}, {}, true},
                    CDialogRoad{"Open", "command 57601\n", "Open", "plan.dwf", {355, 68}, {}},
                    CDialogRoad{"Markup Open",
                                "command 32772\npath first.mrk\ncommand 32771\ncommand 32775\ncommand 32773\n", "Open",
                                "first.mrk", {355, 68}, {}},
                    CDialogRoad{"Markup Save As", "command 32772\ncommand 32771\n", "Save As", "second.mrk",
                                {355, 68}, {}},
                    CDialogRoad{"Properties", "command 32772\nbutton 32804\n", "Properties", "", {135, 224},
                                {51, 224}},
                    CDialogRoad{"a load error", "path plan.mrk\ncommand 57601\n", "KeplanX Control", "", {}, {}}),
    [](const testing::TestParamInfo<CDialogRoad>& info)
    {
        std::string name;
        for (const char* c = info.param.name; *c != '\0'; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c)))
                name += *c;
        return name;
    });

} // namespace

int main(int argc, char** argv)
{
    return RunTestsUnderXvfb(argc, argv);
}
