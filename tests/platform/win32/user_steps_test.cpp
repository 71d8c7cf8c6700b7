// Step files: a program run headless with KEPLAN_SCRIPT takes its steps at
// each point where its main loop would end, and a step that cannot run or
// a prompt nobody scripted ends it non-zero.

#include "outside_program.h"
#include "pdf_picture.h"
#include "standin_user.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// Each test gets its own folder under the system's temporary directory. SetUp empties and makes
// it, and TearDown removes it with everything the host wrote there: the steps file, pictures,
// saved files and the font cache.
class StepFile : public testing::Test
{
protected:
    void SetUp() override
    {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        // The folder's name joins the process id and the test's name, so two test processes
        // running at once, or two tests of one run, do not share a steps file or a cache.
        m_dir = std::filesystem::temp_directory_path() /
                ("steps-" + std::to_string(getpid()) + "-" + info->name());
        // remove_all first, so a folder left behind by an earlier run with the same id and name
        // starts empty.
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // A file inside the test's folder, as a full path string for the environment, the expected
    // output and stat.
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }

    // Runs the host with the steps; the working directory is the test's.
    CProgramRun Run(const std::string& steps, const std::vector<std::string>& settings = {})
    {
        // The temporary ofstream is closed at the end of this statement, so the steps file is
        // complete before the host starts.
        std::ofstream(Path("run.steps")) << steps;
        // KEPLAN_SCRIPT names the steps file and KEPLAN_DISPLAY=headless runs the host without a
        // display; the caller's settings are added after these, e.g. XDG_CACHE_HOME.
        std::vector<std::string> environment = {"KEPLAN_SCRIPT=" + Path("run.steps"), "KEPLAN_DISPLAY=headless"};
        environment.insert(environment.end(), settings.begin(), settings.end());
        // For sh -c the folder becomes $0 and STEP_HOST becomes $1: the shell changes into the
        // folder, then exec replaces it with the host. The run's status and output are therefore
        // the host's, and relative names in steps, such as picture.png or out/../saved.mrk,
        // resolve inside the folder.
        return RunProgram({"/bin/sh", "-c", "cd \"$0\" && exec \"$1\"", m_dir.string(), STEP_HOST}, environment);
    }

    std::filesystem::path m_dir;
};

TEST_F(StepFile, StepsRunInTurnAfterTheTimersAndLeaveAPicture)
{
    // One step of each kind, in turn. The dialog's indented steps may have a blank line between
    // them; "path" answers the Save As of command 21, "box no" the box of command 22, and "menu
    // 31" the menu of command 23.
    const CProgramRun run = Run("# every kind of step\n"
                                "command 10\n"
                                "button 10\n"
                                "drag 100 80 300 160\n"
                                "type ab\n"
                                "key pagedown\n"
                                "dialog 100\n"
                                "    type 1000 hello there\n"
                                "\n"
                                "    click 1\n"
                                "command 20\n"
                                "path out/../saved.mrk\n"
                                "command 21\n"
                                "box no\n"
                                "command 22\n"
                                "menu 31\n"
                                "command 23\n"
                                "png picture.png\n"
                                "close\n");
    ASSERT_EQ(run.status, 0) << run.err;
    // The output begins with "timer", so steps run only after the timers. Both "command 10" and
    // "button 10" report command 10. The drag keeps its x and arrives 40 pixels higher, 80 as 40
    // and 160 as 120. "pagedown" is key 34, "no" is box 7, and out/../saved.mrk is reported as the
    // folder's saved.mrk.
    EXPECT_EQ(run.out, "timer\n"
                       "command 10\n"
                       "command 10\n"
                       "down 100 40\n"
                       "up 300 120\n"
                       "char a\n"
                       "char b\n"
                       "key 34\n"
                       "command 20\n"
                       "dialog ok hello there\n"
                       "command 21\n"
                       "saved " +
                           Path("saved.mrk") +
                           "\n"
                           "command 22\n"
                           "box 7\n"
                           "command 23\n"
                           "menu 31\n"
                           "end\n");

    // The whole window, frame and caption included: the drag's line lies
    // in the canvas, 40 pixels below the client's top.
    CRgbPicture picture;
    ASSERT_TRUE(ReadPngPicture(Path("picture.png"), picture));
    // 400 by 300 is the whole window, not only its client area.
    EXPECT_EQ(picture.width, 400);
    EXPECT_EQ(picture.height, 300);
    int red = 0;
    for (uint32_t pixel : picture.rgb)
    {
        // Pure red, packed as 0xRRGGBB.
        red += pixel == 0xFF0000;
    }
    // The drag runs 200 pixels across, from x 100 to 300, so more than three red pixels for each
    // of those columns shows that its line was drawn.
    EXPECT_GT(red, 3 * 200);
}

TEST_F(StepFile, EveryCommonDialogIsAnsweredOrCancelled)
{
    // Each answer step comes before the command that opens its dialog: 24 the Print dialog, 25 the
    // Font dialog and 21 Save As. The expected text shows that copies default to 1, and that a
    // cancelled Save As reports "save failed 0".
    struct Case
    {
        const char* steps;
        const char* said;
    } cases[] = {
        {"print all\ncommand 24\nclose\n", "print all copies 1\n"},
        {"print pages 2-3\ncommand 24\nclose\n", "print 2-3 copies 1\n"},
        {"print pages 4-4 copies 3\ncommand 24\nclose\n", "print 4-4 copies 3\n"},
        {"print selection copies 2\ncommand 24\nclose\n", "print selection copies 2\n"},
        {"cancel print\ncommand 24\nclose\n", "print cancelled\n"},
        {"font Courier New 12 bold italic\ncommand 25\nclose\n", "font Courier New 12 bold italic\n"},
        {"font Arial 9\ncommand 25\nclose\n", "font Arial 9\n"},
        {"cancel font\ncommand 25\nclose\n", "font cancelled\n"},
        {"cancel file\ncommand 21\nclose\n", "save failed 0\n"},
    };
    for (const Case& c : cases)
    {
        const CProgramRun run = Run(c.steps);
        EXPECT_EQ(run.status, 0) << c.steps << run.err;
        // A search, not equality, because the output also holds the timer and end lines.
        EXPECT_NE(run.out.find(c.said), std::string::npos) << c.steps << run.out;
    }
}

TEST_F(StepFile, AStepThatCannotRunOrAnUnscriptedPromptEndsTheRun)
{
    struct Case
    {
        const char* steps;
        const char* said; // in the error output
    } cases[] = {
        {"button 11\nclose\n", "no tool bar shows an enabled button of command 11"},
        {"button 12\nclose\n", "no tool bar shows an enabled button of command 12"},
        {"button 99\nclose\n", "no tool bar shows an enabled button of command 99"},
        {"command 20\nclose\n", "dialog #100 ran without a script"},
        {"command 21\nclose\n", "the Save As dialog ran without a script"},
        {"command 23\nclose\n", "a menu was opened without a script"},
        {"dialog 100\n    click 1\n    click 1\ncommand 20\nclose\n", "step(s) of a script"},
        {"drag 900 80 100 80\nclose\n", "no window takes the mouse at 900, 80"},
        {"close\ncommand 10\n", "the program ended before this step: command 10"},
        {"path never.mrk\nclose\n", "a file name was never asked for"},
        {"box yes\nclose\n", "a message box answer was never used"},
        {"print all\nclose\n", "a Print dialog answer was never used"},
        {"cancel font\nclose\n", "a Font dialog answer was never used"},
        {"command 24\nclose\n", "the Print dialog ran without a script"},
        {"print pages 4-9\ncommand 24\nclose\n", "not within the page range"},
        {"command 10\nbogus 1\n", "run.steps:2: not a step: bogus 1"},
        {"png /nonexistent/folder/a.png\n", "cannot write /nonexistent/folder/a.png"},
    };
    for (const Case& c : cases)
    {
        const CProgramRun run = Run(c.steps);
        // Status 3 is the host's failure status, with the reason on the error output. The cases
        // cover answers left unused as well as dialogs that ran without one.
        EXPECT_EQ(run.status, 3) << c.steps << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << c.steps << run.err;
        // No "end" means the run stopped at the failing step instead of finishing its loop.
        EXPECT_EQ(run.out.find("end\n"), std::string::npos) << c.steps << "the program was ended at once";
    }
}

TEST(StepFileText, EachLineIsAStepOrTheFileIsRefused)
{
    using namespace std::string_literals;
    // The cases show these rules. CRLF and a last line without a newline are accepted. Command
    // numbers stop at 65535, and drag coordinates may be negative but not 40000. The keys go up to
    // f12 and are not refused there, while f25 is. Page ranges need 1 <= from <= to, and copies
    // must be at least 1. Step words are lowercase. Indented lines go only under a dialog step.
    struct Case
    {
        std::string text;
        const char* error; // empty for a good file
    } cases[] = {
        {"", ""},
        {"# nothing but a comment\n\n   \n", ""},
        {"command 32772\r\nbutton 32808\r\ndrag 10 20 -5 400\r\n", ""},
        {"type any text at all, # included\nkey pagedown\nkey f12\nkey 34\npng a b.png\nclose", ""},
        {"box yes\nbox 7\npath /a/b c.mrk\nmenu 32773\n", ""},
        {"dialog 130\n  type 1000 5\n\n  tick 1001\n  select 1002 3\n  pick 1003 Layer 2\n  click 1\n"
         "dialog NAMED\n  path x.mrk\n  fail 12291\n  escape\n  close\n  cancel\ncommand 1\n",
         ""},
        {"print all\nprint selection copies 9999\nprint pages 1-65535 copies 2\nfont Times New Roman 10\n"
         "font Arial 8 italic\ncancel file\ncancel print\ncancel font\n",
         ""},
        {"command ten\n", "steps:1: not a step: command ten"},
        {"print\n", "steps:1: not a step"},
        {"print some\n", "steps:1: not a step"},
        {"print pages 3-2\n", "steps:1: not a step"},
        {"print pages 0-2\n", "steps:1: not a step"},
        {"print pages 2\n", "steps:1: not a step"},
        {"print all 2\n", "steps:1: not a step"},
        {"print all copies 0\n", "steps:1: not a step"},
        {"print all copies\n", "steps:1: not a step"},
        {"font Arial\n", "steps:1: not a step"},
        {"font 12\n", "steps:1: not a step"},
        {"font Arial 12 heavy\n", "steps:1: not a step"},
        {"cancel\n", "steps:1: not a step"},
        {"cancel box\n", "steps:1: not a step"},
        {"command 65536\n", "steps:1: not a step"},
        {"command 1 2\n", "steps:1: not a step"},
        {"drag 1 2 3\n", "steps:1: not a step"},
        {"drag 1 2 3 40000\n", "steps:1: not a step"},
        {"type\n", "steps:1: not a step"},
        {"type \n", "steps:1: not a step"},
        {"key nokey\n", "steps:1: not a step"},
        {"key f25\n", "steps:1: not a step"},
        {"box maybe\n", "steps:1: not a step"},
        {"box 12\n", "steps:1: not a step"},
        {"close now\n", "steps:1: not a step"},
        {"Command 1\n", "steps:1: not a step"},
        {"  type a\n", "steps:1: an indented line belongs under a `dialog` step"},
        {"dialog 100\n    press 1\n", "steps:2: not a dialog step:     press 1"},
        {"dialog\n", "steps:1: not a step"},
        {"dialog 100\n  select 1 x\n", "steps:2: not a dialog step"},
        {"close\n\n\0command 1\n"s, "steps:3: a line holds a NUL"},
    };
    for (const Case& c : cases)
    {
        std::string error;
        const bool good = StandInCheckStepFile(c.text.data(), c.text.size(), &error);
        EXPECT_EQ(good, c.error[0] == '\0') << c.text << error;
        // The error must begin with the expected text; for a refused file that is "steps:" and the
        // 1-based line number.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << error;
    }
}

TEST_F(StepFile, AnUnanswerableBoxTakesItsDefaultAndSaysWhatItSaid)
{
    // With no box step, command 22's message box is answered with its default, 6, and its text is
    // written to the error output.
    const CProgramRun run = Run("command 22\nclose\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("box 6\n"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("Step host: Go on?"), std::string::npos) << run.err;
}

TEST_F(StepFile, WithoutStepsTheHeadlessLoopEndsOnceTheTimersRan)
{
    // An empty KEPLAN_SCRIPT means no steps, so the loop ends after the timers with status 0. A
    // name whose file is missing fails with status 3.
    const CProgramRun run = RunProgram({STEP_HOST}, {"KEPLAN_DISPLAY=headless", "KEPLAN_SCRIPT="});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "timer\nend\n");
    EXPECT_EQ(
        RunProgram({STEP_HOST}, {"KEPLAN_DISPLAY=headless", "KEPLAN_SCRIPT=" + Path("missing.steps")}).status,
        3);
}

// The faces a start asks fontconfig for are kept in the cache folder; a
// start that finds them still true writes its caption with them and no
// set-up of fontconfig, and one whose kept faces no longer open asks
// fontconfig again: the window is the same picture each time.
TEST_F(StepFile, AWindowsTextFromTheKeptFaceAnswersIsTheTextFontconfigsAnswersWrote)
{
    // The cache goes into the test's folder, so the kept answers are in cache/keplan, in a file
    // whose name begins font-matches-.
    const std::vector<std::string> cache = {"XDG_CACHE_HOME=" + Path("cache")};
    const auto picture = [this](const std::string& name)
    {
        std::ifstream in(Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // The first file whose name begins font-matches-, or an empty string when there is none.
    const auto keptFile = [this]
    {
        for (const auto& entry : std::filesystem::directory_iterator(Path("cache/keplan")))
            if (entry.path().filename().string().rfind("font-matches-", 0) == 0)
                return entry.path().string();
        return std::string();
    };

    CProgramRun run = Run("png asked.png\nclose\n", cache);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string kept = keptFile();
    ASSERT_FALSE(kept.empty());
    std::ifstream in(kept);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The caption's face (bold), as fontconfig answered.
    EXPECT_NE(text.find("\nmatch Liberation%20Sans|700|r /"), std::string::npos) << text;

    // Read, not written again: the answers held.
    struct stat before = {};
    ASSERT_EQ(stat(kept.c_str(), &before), 0);
    run = Run("png kept.png\nclose\n", cache);
    ASSERT_EQ(run.status, 0) << run.err;
    struct stat after = {};
    ASSERT_EQ(stat(kept.c_str(), &after), 0);
    // The same inode shows that the second start did not replace the file.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_FALSE(picture("asked.png").empty());
    EXPECT_EQ(picture("kept.png"), picture("asked.png"));

    // Every kept face moved away: each is asked for again.
    std::ofstream(kept) << std::regex_replace(text, std::regex("(\nmatch \\S+ )/"), "$1/gone/");
    run = Run("png again.png\nclose\n", cache);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(picture("again.png"), picture("asked.png"));
    std::ifstream rewritten(kept);
    // After asking again, the file holds exactly the first start's answers.
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(rewritten)), std::istreambuf_iterator<char>()), text);

    // A file others may write is not taken: fontconfig answers and the
    // file is made again, the user's alone.
    ASSERT_EQ(chmod(kept.c_str(), 0666), 0);
    ASSERT_EQ(stat(kept.c_str(), &before), 0);
    run = Run("png shared.png\nclose\n", cache);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(picture("shared.png"), picture("asked.png"));
    ASSERT_EQ(stat(kept.c_str(), &after), 0);
    // World-writable (0666) answers are not used: a new file, with a new inode and mode 0600, is
    // made in their place.
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 0777, 0600u);
}

} // namespace
