// The built program run as a person runs it, headless, driven by step
// files: the control's registration at start, and a review of a drawing
// with a markup drawn, saved and read back.

#include "keplan_test_support.h"
#include "sample_path.h"
#include "outside_program.h"
#include "param_name.h"
#include "pdf_picture.h"

#include <atlbase.h>
#include <winreg.h>

#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

using namespace keplantest;

namespace
{

// A drawing of black lines only, so that the markup's red stands out.
const char kBlackDrawing[] = "ktd 1\npaper 0 0 4 3\nresolution 100\npage\nimage vector\nwidth 2\n"
                             "rect 0.5 0.5 3.5 2.5\nline 0.5 1.5 3.5 1.5\n";

class KeplanProgram : public testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/keplan-program-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        std::filesystem::create_directories(m_root / "runtime");
        std::filesystem::permissions(m_root / "runtime", std::filesystem::perms::owner_all);
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    // Runs the program with the steps and arguments, in the scratch
    // directory (or another working directory), with a registry, cache and
    // runtime directory of its own, and the environment's further words.
    CProgramRun Run(const std::string& program, const std::string& steps, std::vector<std::string> arguments,
                    std::vector<std::string> more = {}, const std::filesystem::path& working = {})
    {
        const std::filesystem::path directory = working.empty() ? m_root : working;
        std::ofstream(directory / "run.steps") << steps;
        const std::string limit = m_dataLimit > 0 ? "ulimit -d " + std::to_string(m_dataLimit) + " && " : "";
        std::vector<std::string> command = {"/bin/sh", "-c", "cd \"$0\" && " + limit + "exec \"$@\"",
                                            directory.string(), program};
        command.insert(command.end(), arguments.begin(), arguments.end());
        std::vector<std::string> environment = {"KEPLAN_SCRIPT=" + (directory / "run.steps").string(),
                                                "KEPLAN_DISPLAY=headless",
                                                "KEPLAN_REGISTRY=" + (m_root / "registry").string(),
                                                "XDG_CACHE_HOME=" + (m_root / "cache").string(),
                                                "XDG_RUNTIME_DIR=" + (m_root / "runtime").string()};
        environment.insert(environment.end(), more.begin(), more.end());
        return RunProgram(command, environment);
    }

    // Whether the registry the program left has the control's class.
    bool ControlRegistered() const
    {
        StandInSetRegistryRoot((m_root / "registry").c_str());
        HKEY key = nullptr;
        const bool found = RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{D1AED11F-3900-4E0B-AF4C-879466619779}",
                                         0, KEY_READ, &key) == ERROR_SUCCESS;
        if (key != nullptr)
        {
            RegCloseKey(key);
        }
        StandInSetRegistryRoot(nullptr);
        return found;
    }

    std::filesystem::path m_root;
    // The data size Run gives the program, in kilobytes; 0: the shell's.
    long m_dataLimit = 0;
};

// The pixels of a picture that are markup red.
int RedPixels(const CRgbPicture& picture)
{
    int red = 0;
    for (uint32_t pixel : picture.rgb)
    {
        red += ((pixel >> 16) & 0xFF) > 0xC0 && ((pixel >> 8) & 0xFF) < 0x40 && (pixel & 0xFF) < 0x40;
    }
    return red;
}

TEST_F(KeplanProgram, AFreshMachineRegistersTheControlAtStartAndTakesItAwayAtTheEnd)
{
    const std::string scan = std::string(KEPLAN_TEST_DATA) + "/kernel/raster/rgb.png";
    struct Case
    {
        const char* what;
        const char* keplanX;
        const char* library; // beside the program: "control", "none", or a fake's directory
        const char* said;    // in the error output, or null
    } cases[] = {
        {"registering", "ContainerRegister=1", "control", nullptr},
        {"registering without the file types", "ContainerRegister=1\nRegisterMIMETypes=0", "control", nullptr},
        {"not registering", "ContainerRegister=0", "control", "Failed to create empty document."},
        {"no library", "ContainerRegister=1", "none", "keplan: Keplan: Couldn't load keplanx.ocx"},
        {"no entry point", "ContainerRegister=1", FAKE_NO_ENTRY_DIR, "keplan: Keplan: No entry point."},
        {"a failing entry point", "ContainerRegister=1", FAKE_FAILING_DIR,
         "keplan: Keplan: Registering KeplanX failed."},
    };
    for (const Case& c : cases)
    {
        const std::filesystem::path directory = m_root / "program";
        std::filesystem::remove_all(directory);
        std::filesystem::remove_all(m_root / "registry");
        const bool control = std::string(c.library) == "control";
        const std::string program = ProgramDirectory(directory, c.keplanX, control);
        if (!control && std::string(c.library) != "none")
        {
            std::filesystem::create_symlink(std::filesystem::path(c.library) / "libkeplanx.so",
                                            directory / "libkeplanx.so");
        }
        const CProgramRun run = Run(program, "png shot.png\nclose\n", {scan});
        // A start that makes no window is a failure.
        EXPECT_EQ(run.status != 0, c.said != nullptr) << c.what << run.err;
        EXPECT_FALSE(ControlRegistered()) << c.what << ": nothing registered after the end";
        if (c.said != nullptr)
        {
            EXPECT_NE(run.err.find(c.said), std::string::npos) << c.what << run.err;
            EXPECT_FALSE(std::filesystem::exists(m_root / "shot.png")) << c.what << ": no window";
            continue;
        }
        // The control, made after the registration, found its drivers:
        // the scan is shown.
        CRgbPicture picture;
        ASSERT_TRUE(ReadPngPicture((m_root / "shot.png").string(), picture)) << run.err;
        EXPECT_GT(RedPixels(picture), 100) << "the scan's red";
        std::filesystem::remove(m_root / "shot.png");
    }
}

TEST_F(KeplanProgram, AStartAndAnExitWriteTheRegistryAtMostTwiceEach)
{
    const std::string program = ProgramDirectory(m_root / "program", "ContainerRegister=1");
    const std::string scan = std::string(KEPLAN_TEST_DATA) + "/kernel/raster/rgb.png";
    ASSERT_EQ(mkdir((m_root / "registry").c_str(), 0700), 0);
    // The renames into place of the hives, and the picture the step file
    // writes once the window shows, in the order they happened.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    const int registry = inotify_add_watch(watch, (m_root / "registry").c_str(), IN_MOVED_TO);
    ASSERT_GE(inotify_add_watch(watch, m_root.c_str(), IN_CLOSE_WRITE), 0);
    for (int run = 0; run < 2; ++run)
    {
        const CProgramRun ran = Run(program, "png shot.png\nclose\n", {scan});
        EXPECT_EQ(ran.status, 0) << ran.err;
        int atStart = 0;
        int atExit = 0;
        bool shown = false;
        alignas(inotify_event) char buffer[64 * 1024];
        for (ssize_t size; (size = read(watch, buffer, sizeof buffer)) > 0;)
        {
            for (char* at = buffer; at < buffer + size;)
            {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                const std::string name = event->len > 0 ? event->name : "";
                if (event->wd == registry && name.rfind("HKEY_", 0) == 0)
                {
                    ++(shown ? atExit : atStart);
                }
                shown = shown || name == "shot.png";
                at += sizeof(inotify_event) + event->len;
            }
        }
        EXPECT_TRUE(shown) << run;
        EXPECT_GE(atStart, 1) << run << ": the registration is written";
        EXPECT_LE(atStart, 2) << run;
        EXPECT_GE(atExit, 1) << run << ": the unregistration is written";
        EXPECT_LE(atExit, 2) << run;
        EXPECT_FALSE(ControlRegistered()) << run;
    }
    close(watch);
}

class KeplanPrograms : public KeplanProgram, public testing::WithParamInterface<int>
{
};

// Programs sharing one registry, started together: each registers the
// control, shows its window and ends, while others register, start and end.
TEST_P(KeplanPrograms, StartedTogetherAllShowTheirWindowWithoutARegistrationError)
{
    const int count = GetParam();
    const std::string program = ProgramDirectory(m_root / "program", "ContainerRegister=1");
    const std::string scan = std::string(KEPLAN_TEST_DATA) + "/kernel/raster/rgb.png";
    std::vector<CProgramRun> runs(static_cast<size_t>(count));
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
    {
        const std::filesystem::path working = m_root / ("run" + std::to_string(i));
        std::filesystem::create_directories(working);
        std::ofstream(working / "run.steps") << "png shot.png\nclose\n";
    }
    for (int i = 0; i < count; ++i)
    {
        threads.emplace_back([&, i] {
            runs[static_cast<size_t>(i)] = Run(program, "png shot.png\nclose\n", {scan}, {},
                                               m_root / ("run" + std::to_string(i)));
        });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    for (int i = 0; i < count; ++i)
    {
        const CProgramRun& run = runs[static_cast<size_t>(i)];
        EXPECT_EQ(run.status, 0) << i << run.err;
        EXPECT_EQ(run.err, "") << i;
        CRgbPicture picture;
        ASSERT_TRUE(ReadPngPicture((m_root / ("run" + std::to_string(i)) / "shot.png").string(), picture))
            << i << ": no window";
        EXPECT_GT(RedPixels(picture), 100) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Together, KeplanPrograms, testing::Values(2, 4, 8), PrintedParamName());

TEST_F(KeplanProgram, AReviewDrawsALineSavesItAndReadsItBack)
{
    const std::string program = ProgramDirectory(m_root / "program", "ContainerRegister=0");
    RegisterControlClass(m_root / "registry");
    const std::filesystem::path drawing = m_root / "plain.ktd";
    std::ofstream(drawing) << kBlackDrawing;
    std::ifstream steps(KEPLAN_REVIEW_STEPS);
    const std::string review((std::istreambuf_iterator<char>(steps)), std::istreambuf_iterator<char>());
    std::filesystem::create_directories(m_root / "build" / "run");

    const CProgramRun run = Run(program, review, {drawing.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* name : {"review.mrk", "review-read.mrk"})
    {
        std::ifstream file(m_root / "build" / "run" / name);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("< LINE "), std::string::npos) << name << ":\n" << text;
    }
    CRgbPicture picture;
    ASSERT_TRUE(ReadPngPicture((m_root / "build" / "run" / "review.png").string(), picture));
    EXPECT_GT(RedPixels(picture), 150) << "the line read back is drawn";
}

TEST_F(KeplanProgram, LinesDrawnInAMarkupEditedFromTheCommandLineCarryTheUsersName)
{
    const std::string program = ProgramDirectory(m_root / "program", "ContainerRegister=0");
    RegisterControlClass(m_root / "registry");
    const std::filesystem::path drawing = m_root / "plain.ktd";
    std::ofstream(drawing) << kBlackDrawing;
    const std::string markup = (m_root / "edit.mrk").string();
    // A new markup with a line, saved; then the same file edited with -r,
    // a second line drawn and saved.
    const CProgramRun made =
        Run(program,
            "command 32772\nbutton 32808\ndrag 180 150 420 300\npath " + markup + "\ncommand 32771\nclose\n",
            {drawing.string()});
    ASSERT_EQ(made.status, 0) << made.err;
    const CProgramRun edited = Run(program, "button 32808\ndrag 200 100 400 250\ncommand 32774\nclose\n",
                                   {drawing.string(), "-r", markup});
    ASSERT_EQ(edited.status, 0) << edited.err;

    std::ifstream file(markup);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> authors;
    for (size_t at = text.find("< LINE "); at != std::string::npos; at = text.find("< LINE ", at + 1))
    {
        const size_t author = text.find("< AUTHOR '", at);
        ASSERT_NE(author, std::string::npos) << text;
        const size_t start = author + 10;
        authors.push_back(text.substr(start, text.find('\'', start) - start));
    }
    ASSERT_EQ(authors.size(), 2u) << text;
    EXPECT_NE(authors[0], "Unknown") << "a new markup's line has the user's name";
    EXPECT_EQ(authors[1], authors[0]) << text;
}

// A drawing named as users outside the US name theirs (one name with a
// letter the code page lacks): opened by its name typed in the Open dialog
// (a step file is the file system's text), it prints under its name and its
// markup saves beside it under the name typed; the next start opens it from
// the recent files.
TEST_F(KeplanProgram, ADrawingOfAnAccentedNameOpensPrintsAndSavesUnderItsName)
{
    const std::string program = ProgramDirectory(m_root / "program", "ContainerRegister=0");
    RegisterControlClass(m_root / "registry");
    const std::filesystem::path printed = m_root / "printed";
    const std::filesystem::path folder = m_root / "docs";
    // The PDF's title shows the name; a letter the code page lacks shows as
    // the replacement character.
    const struct
    {
        std::string stem;
        const char* title;
    } cases[] = {
        {"\xC3\x9C"
         "berpr\xC3\xBC"
         "fung \xE2\x80\x93 Grundri\xC3\x9F",
         "\xC3\x9C"
         "berpr\xC3\xBC"
         "fung \xE2\x80\x93 Grundri\xC3\x9F"},
        {"\xCE\xA9 \xE4\xB8\xAD Plan \xC3\xA4", "\xEF\xBF\xBD \xEF\xBF\xBD Plan \xC3\xA4"},
    };
    const auto names = [](const std::filesystem::path& in)
    {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(in))
            found.insert(entry.path().filename().string());
        return found;
    };
    for (const auto& [stem, title] : cases)
    {
        SCOPED_TRACE(stem);
        for (const std::filesystem::path& made : {printed, folder})
        {
            std::filesystem::remove_all(made);
            std::filesystem::create_directories(made);
        }
        std::filesystem::copy_file(SamplePath("1 - IRD Addition.dwf"), folder / (stem + ".dwf"));
        const std::string printer = "KEPLAN_PRINTER=A4,landscape,100," + printed.string();
        const CProgramRun run = Run(program,
                                    "path docs/" + stem +
                                        ".dwf\ncommand 57601\nprint pages 1-1\ncommand 57607\n"
                                        "command 32772\nbutton 32808\ndrag 180 150 420 300\npath docs/" +
                                        stem + ".mrk\ncommand 32771\nclose\n",
                                    {}, {printer});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(names(printed), (std::set<std::string>{stem + "-1.pdf"})) << run.err;
        std::string info;
        EXPECT_TRUE(RunOutside({"pdfinfo", (printed / (stem + "-1.pdf")).string()}, &info));
        const size_t at = info.find("Title:");
        ASSERT_NE(at, std::string::npos) << info;
        EXPECT_NE(info.substr(at, info.find('\n', at) - at).find(title), std::string::npos) << info;
        EXPECT_EQ(names(folder), (std::set<std::string>{stem + ".dwf", stem + ".mrk"}));

        const CProgramRun again =
            Run(program, "command 57616\nprint pages 1-1\ncommand 57607\nclose\n", {}, {printer});
        ASSERT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(names(printed), (std::set<std::string>{stem + "-1.pdf", stem + "-2.pdf"}));
    }
}

// How many times the error output holds the text.
int Occurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
    {
        ++count;
    }
    return count;
}

TEST_F(KeplanProgram, ADocumentThatCannotBeReadOrDrawnIsToldOnceAndTheProgramGoesOn)
{
    const std::string program = ProgramDirectory(m_root / "program", "ContainerRegister=0");
    RegisterControlClass(m_root / "registry");
    const std::string shown = (m_root / "shown.ktd").string();
    std::ofstream(shown) << KernelDocument(1);
    const std::string damaged = (m_root / "damaged.ktd").string();
    std::ofstream(damaged) << "ktd 1\npage\nimage vector\nline 1 1\n";
    // A TIFF header over nothing a TIFF holds: the raster driver refuses it.
    const std::string tiff = (m_root / "damaged.tif").string();
    std::ofstream(tiff, std::ios::binary) << std::string("II*\0garbage garbage garbage", 28);
    const std::string pipe = (m_root / "pipe.ktd").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string corrupt = "File load error:\n   File appears to be corrupt.";
    const auto drawn = [](const std::string& name, const std::string& why)
    { return "keplan: KeplanX Control: Can't open \"" + name + "\": " + why + "\n"; };
    struct Case
    {
        const char* road;
        std::vector<std::string> arguments;
        std::string steps;
        std::string said;
        bool stays; // the shown drawing is still drawn
    } cases[] = {
        {"a damaged drawing on the command line", {damaged}, "", drawn(damaged, corrupt), false},
        {"a damaged scan on the command line", {tiff}, "", drawn(tiff, corrupt), false},
        {"File Open of a damaged drawing",
         {shown},
         "path " + damaged + "\ncommand 57601\n",
         drawn(damaged, corrupt),
         false},
        // The program's own file layer refuses a pipe before it would wait
        // on it for a writer.
        {"File Open of a pipe",
         {shown},
         "path " + pipe + "\ncommand 57601\n",
         "Cannot open the file " + pipe + ": it is not a regular file.",
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.road);
        std::filesystem::remove(m_root / "first.png");
        std::filesystem::remove(m_root / "again.png");
        // Pictures are paints: the second says nothing more.
        const CProgramRun run = Run(program, c.steps + "png first.png\npng again.png\nclose\n", c.arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Occurrences(run.err, c.said), 1) << run.err;
        EXPECT_EQ(Occurrences(run.err, "keplan: "), 1) << run.err;
        CRgbPicture picture;
        ASSERT_TRUE(ReadPngPicture((m_root / "again.png").string(), picture)) << run.err;
        EXPECT_EQ(RedPixels(picture) > 100, c.stays) << "the shown drawing's red line";
    }
}

TEST_F(KeplanProgram, AStepThatCannotRunOrAnUnscriptedDialogFailsTheRun)
{
    const std::string program = ProgramDirectory(m_root / "program", "ContainerRegister=0");
    RegisterControlClass(m_root / "registry");
    const std::filesystem::path drawing = m_root / "plain.ktd";
    std::ofstream(drawing) << kBlackDrawing;
    struct Case
    {
        const char* steps;
        const char* said;
    } cases[] = {
        {"button 32808\nclose\n", "no tool bar shows an enabled button of command 32808"},
        {"button 4242\nclose\n", "no tool bar shows an enabled button of command 4242"},
        {"command 32772\ncommand 32771\nclose\n", "the Save As dialog ran without a script"},
        {"command 57607\nclose\n", "the Print dialog ran without a script"},
    };
    for (const Case& c : cases)
    {
        const CProgramRun run = Run(program, c.steps, {drawing.string()});
        EXPECT_EQ(run.status, 3) << c.steps << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << c.steps << run.err;
    }
}

std::string FileText(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// A line drawn on a new markup beside a review markup, then each road away
// from it with each answer to the save prompt, as step files: the line is
// in the saved file exactly when the answer saved it; when the markup
// stays, it still holds the line, which a Save As afterwards writes.
// The texts of the markup texts a saved markup holds, in order.
std::vector<std::string> MarkupTexts(const std::string& markup)
{
    std::vector<std::string> texts;
    const std::string tag = "<TEXT '";
    for (size_t at = markup.find(tag); at != std::string::npos; at = markup.find(tag, at + 1))
    {
        const size_t start = at + tag.size();
        texts.push_back(markup.substr(start, markup.find('\'', start) - start));
    }
    return texts;
}

// Typed into a box dragged open with the text tool, long texts are saved
// whole, and after Escape the first Undo takes the last character away.
TEST_F(KeplanProgram, TextsTypedIntoADraggedBoxAreSavedWholeAndUndoneAfterEscape)
{
    const std::string program = ProgramDirectory(m_root / "program", "ContainerRegister=0");
    RegisterControlClass(m_root / "registry");
    std::ofstream(m_root / "plain.ktd") << kBlackDrawing;
    const auto letters = [](size_t count, size_t blankEvery)
    {
        std::string text;
        for (size_t i = 0; i < count; ++i)
            text.push_back(blankEvery != 0 && i % blankEvery == blankEvery - 1 ? ' ' : char('a' + i % 26));
        return text;
    };
    const struct
    {
        const char* what;
        std::string typed;
        const char* after; // steps after the typing
        std::string saved;
    } cases[] = {
        {"one word", letters(3000, 0), "", letters(3000, 0)},
        {"words", letters(2999, 10), "", letters(2999, 10)},
        {"Escape and Undo", "abc", "key escape\nbutton 32814\n", "ab"},
        {"Escape and Undo twice", "abc", "key escape\nbutton 32814\nbutton 32814\n", "a"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(m_root / "typed.mrk");
        // Markup New, the text tool, its font at 10 points, a box of
        // 120 x 60 pixels.
        const std::string steps = "command 32772\nbutton 32813\nfont Arial 10\nbutton 32987\n"
                                  "drag 180 150 300 210\ntype " +
                                  c.typed + "\n" + c.after + "path typed.mrk\ncommand 32771\nclose\n";
        const CProgramRun run = Run(program, steps, {"plain.ktd"});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<std::string> texts = MarkupTexts(FileText(m_root / "typed.mrk"));
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_TRUE(texts[0] == c.saved) << texts[0].size() << " characters: " << texts[0].substr(0, 80);
    }
}

TEST_F(KeplanProgram, EveryRoadAwayFromADrawnMarkupHeedsTheAnswer)
{
    const std::string program = ProgramDirectory(m_root / "program", "ContainerRegister=0");
    RegisterControlClass(m_root / "registry");
    std::ofstream(m_root / "plain.ktd") << kBlackDrawing;
    std::ofstream(m_root / "other.ktd") << kBlackDrawing;
    const CProgramRun made =
        Run(program, "command 32772\npath review.mrk\ncommand 32771\nclose\n", {"plain.ktd"});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string review = FileText(m_root / "review.mrk");
    ASSERT_FALSE(review.empty());

    const struct
    {
        const char* what;
        const char* before; // what the road's own dialogs are given
        const char* road;
    } roads[] = {
        {"File Open", "path other.ktd\n", "command 57601\n"},
        {"File Close", "", "command 57602\n"},
        {"Markup Close", "", "command 32775\n"},
        {"exit", "", "close\n"},
    };
    const struct
    {
        const char* what;
        const char* answer;
        bool saves;
        bool closes;
    } answers[] = {
        {"yes, saved", "box yes\npath saved.mrk\n", true, true},
        {"yes, the save fails", "box yes\npath /proc/keplan-program.mrk\nbox ok\n", false, false},
        {"yes, Save As cancelled", "box yes\ncancel file\n", false, false},
        {"no", "box no\n", false, true},
        {"cancel", "box cancel\n", false, false},
    };
    for (const auto& r : roads)
        for (const auto& a : answers)
        {
            SCOPED_TRACE(std::string(r.what) + ", " + a.what);
            std::filesystem::remove(m_root / "saved.mrk");
            std::filesystem::remove(m_root / "after.mrk");
            std::string steps = "command 32772\nbutton 32808\ndrag 180 150 420 300\n";
            steps += std::string(r.before) + a.answer + r.road;
            if (!a.closes)
                steps += "path after.mrk\ncommand 32771\n";
            if (!a.closes || std::string(r.what) != "exit")
                steps += "close\n";
            const CProgramRun run = Run(program, steps, {"plain.ktd", "-o", "review.mrk"});
            EXPECT_EQ(run.status, 0) << steps << run.err;
            EXPECT_EQ(FileText(m_root / "review.mrk"), review) << "the review markup's file is never written";
            EXPECT_EQ(FileText(m_root / "saved.mrk").find("< LINE ") != std::string::npos, a.saves);
            EXPECT_EQ(FileText(m_root / "after.mrk").find("< LINE ") != std::string::npos, !a.closes)
                << "a markup that stays keeps its line";
        }
}

// A markup closed without saving, a new one, a line drawn where the first
// one's was: the line is saved.
TEST_F(KeplanProgram, ALineDrawnAfterADiscardedMarkupIsSaved)
{
    const std::string program = ProgramDirectory(m_root / "program", "ContainerRegister=0");
    RegisterControlClass(m_root / "registry");
    std::ofstream(m_root / "plain.ktd") << kBlackDrawing;
    const std::string draw = "command 32772\nbutton 32808\ndrag 180 150 420 300\n";
    const std::string steps =
        draw + "box no\ncommand 32775\n" + draw + "path again.mrk\ncommand 32771\nclose\n";
    const CProgramRun run = Run(program, steps, {"plain.ktd"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string text = FileText(m_root / "again.mrk");
    EXPECT_NE(text.find("< LINE "), std::string::npos) << text;
}

// A markup of three lines whose page tag names no page of the document,
// whose note's block is shorter than its count, has a line cut short or a
// character outside the encoding's, whose page's limits hold no entity,
// map its unit below the smallest normal number or are infinite or not a
// number, whose page count wraps, with a NUL in a string, or with an
// entity's tag after its page, opened with -r and saved: refused as
// damaged, and the file left as it was.
// Read, the lines or bytes would be lost at the save. A tag after the page
// that holds no page data loses nothing, whatever its values: read, and
// the markup saved.
TEST_F(KeplanProgram, AMarkupNamingNoPageOrCutInABlockIsRefusedAndLeftWhole)
{
    const std::string program = ProgramDirectory(m_root / "program", "ContainerRegister=0");
    RegisterControlClass(m_root / "registry");
    std::ofstream(m_root / "plain.ktd") << kBlackDrawing;
    const CProgramRun made = Run(program,
                                 "command 32772\nbutton 32808\ndrag 180 150 420 300\ndrag 200 100 400 250\n"
                                 "drag 100 100 300 300\npath made.mrk\ncommand 32771\nclose\n",
                                 {"plain.ktd"});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string three = FileText(m_root / "made.mrk");
    ASSERT_NE(three.find("< PAGE_COUNT 1 >"), std::string::npos) << three;
    const auto replaced = [&three](const std::string& from, const std::string& to)
    {
        std::string text = three;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    // A note's record of 85 bytes, as the project's fixtures hold it.
    const auto noted = [&](int count)
    {
        return replaced("< AUTHOR", "<BMRK  < UID 4 >\n               < UUE < COUNT " + std::to_string(count) +
                                        " >\n"
                                        R"(               'M("U.,B M0C(U-2 R-34@,C4U("U&," P(# @+40Q("U)," M3SDP("U0," M')"
                                        "\n"
                                        R"(               'H13$ ("U#,"XR-2 P+B Q+B P+C<U   @+48P(# @," M4S%F("U),0  ')"
                                        "\n               >\n            > < AUTHOR");
    };
    std::string cutLine = noted(85);
    const std::string lineEnd = R"( M4S%F("U),0  ')";
    cutLine.replace(cutLine.find(lineEnd), lineEnd.size(), "'");
    std::string nul = replaced("< AUTHOR '", "< AUTHOR 'x");
    nul[nul.find("< AUTHOR 'x") + 10] = '\0';
    std::string tilde = noted(85);
    tilde.replace(tilde.find("M0C(U"), 5, "M~C(U");
    const struct
    {
        const char* what;
        std::string text;
        bool refused;
        int notes; // read: the note's blocks saved
    } cases[] = {
        {"page -1", replaced("< PAGE 0", "< PAGE -1"), true, 0},
        {"page 1 of one", replaced("< PAGE 0", "< PAGE 1"), true, 0},
        {"page 8 of one", replaced("< PAGE 0", "< PAGE 8"), true, 0},
        {"a note's block past its bytes", noted(86), true, 0},
        {"limits 0 0", replaced("< LIMITS 1 1 >", "< LIMITS 0 0 >"), true, 0},
        {"limits -1 -1", replaced("< LIMITS 1 1 >", "< LIMITS -1 -1 >"), true, 0},
        {"a note's line cut short", cutLine, true, 0},
        {"a NUL in an author", nul, true, 0},
        {"limits 1e308 1e308", replaced("< LIMITS 1 1 >", "< LIMITS 1e308 1e308 >"), true, 0},
        {"limits inf 1", replaced("< LIMITS 1 1 >", "< LIMITS inf 1 >"), true, 0},
        {"limits nan nan", replaced("< LIMITS 1 1 >", "< LIMITS nan nan >"), true, 0},
        {"a page count wrapping to 1", replaced("< PAGE_COUNT 1 >", "< PAGE_COUNT 4294967297 >"), true, 0},
        {"a tilde in a note's line", tilde, true, 0},
        {"an entity's tag after the last page", three + "   < RECT < EXT 0.1 0.1 0.5 0.8 > >\n", true, 0},
        // The same note whole is read, and the save writes the file again.
        {"a note's block whole", noted(85), false, 1},
        // A later version's tag that names no page is passed over.
        {"a tag after the last page", three + "   < LATER 'x' < MORE 1 > >\n", false, 0},
        {"a tag naming page 3 after the last page", three + "   < LATER 3 >\n", false, 0},
        {"a tag naming page 0 as 00 after the last page", three + "   < LATER 00 >\n", false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::ofstream(m_root / "edit.mrk", std::ios::binary) << c.text;
        const CProgramRun run = Run(program, "command 32774\nclose\n", {"plain.ktd", "-r", "edit.mrk"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Occurrences(run.err, "Markup file line error."), c.refused ? 1 : 0) << run.err;
        const std::string after = FileText(m_root / "edit.mrk");
        if (c.refused)
        {
            EXPECT_EQ(after, c.text) << "the file is untouched";
        }
        else
        {
            EXPECT_NE(after, c.text) << "the markup was saved";
            EXPECT_EQ(Occurrences(after, "< LINE "), 3) << after;
            EXPECT_EQ(Occurrences(after, "< UUE < COUNT 85 >"), c.notes) << after;
        }
    }
}

// A file's bytes, as a number that changes when any of them does.
std::uint64_t FileDigest(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> piece(1 << 20);
    std::uint64_t digest = 0;
    while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0)
    {
        const std::string_view read(piece.data(), static_cast<std::size_t>(in.gcount()));
        digest = digest * 1099511628211ull + std::hash<std::string_view>()(read);
    }
    return digest;
}

#if defined(__SANITIZE_ADDRESS__)
#define KEPLAN_PROGRAM_TEST_SANITIZED
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KEPLAN_PROGRAM_TEST_SANITIZED
#endif
#endif

// Markups of hundreds of megabytes that are no markup, of zero bytes or
// random ones, of a string without end, or of the older format's signature
// and zero bytes, given with -r and saved: refused as damaged, within a
// data size of a fraction of theirs, and left as they were. (The markup
// reader's own test counts the bytes read before the refusal.)
TEST_F(KeplanProgram, AMarkupOfHundredsOfMegabytesThatIsNoMarkupIsRefusedAndLeftWhole)
{
#ifndef KEPLAN_PROGRAM_TEST_SANITIZED
    // A sanitizer's allocator reserves far more for itself.
    m_dataLimit = 256 * 1024;
#endif
    const std::string program = ProgramDirectory(m_root / "program", "ContainerRegister=0");
    RegisterControlClass(m_root / "registry");
    std::ofstream(m_root / "plain.ktd") << kBlackDrawing;
    const std::filesystem::path zeros = m_root / "zeros.mrk";
    std::ofstream(zeros).close();
    std::filesystem::resize_file(zeros, std::uintmax_t(400) << 20);
    const std::filesystem::path random = m_root / "random.mrk";
    {
        std::ofstream out(random, std::ios::binary);
        std::mt19937_64 generator(85);
        std::vector<std::uint64_t> piece((1 << 20) / sizeof(std::uint64_t));
        for (int megabyte = 0; megabyte < 200; ++megabyte)
        {
            for (std::uint64_t& word : piece)
                word = generator();
            out.write(reinterpret_cast<const char*>(piece.data()), 1 << 20);
        }
    }
    const std::filesystem::path string = m_root / "string.mrk";
    {
        std::ofstream out(string, std::ios::binary);
        out << "< ID '";
        const std::string piece(1 << 20, 'a');
        for (int megabyte = 0; megabyte < 300; ++megabyte)
            out << piece;
    }
    const std::filesystem::path older = m_root / "older.mrk";
    std::ofstream(older) << "Brandelwick Graphics Markup Version 2.0 Rev 1\n";
    std::filesystem::resize_file(older, std::uintmax_t(400) << 20);
    for (const std::filesystem::path& markup : {zeros, random, string, older})
    {
        SCOPED_TRACE(markup.filename().string());
        const std::uintmax_t size = std::filesystem::file_size(markup);
        const std::uint64_t digest = FileDigest(markup);
        const CProgramRun run =
            Run(program, "command 32774\nclose\n", {"plain.ktd", "-r", markup.filename().string()});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Occurrences(run.err, "Markup file line error."), 1) << run.err;
        EXPECT_EQ(std::filesystem::file_size(markup), size);
        EXPECT_EQ(FileDigest(markup), digest) << "the file is untouched";
    }
}

// File > Print answered by a step file: the pages asked for, named after
// the document in the printer's folder; a cancelled print writes nothing.
TEST_F(KeplanProgram, AStepFilePrintsThePagesItAsksFor)
{
    const std::string program = ProgramDirectory(m_root / "program", "ContainerRegister=0");
    RegisterControlClass(m_root / "registry");
    const std::string package = SamplePath("1 - IRD Addition.dwf");
    const std::filesystem::path printed = m_root / "printed";
    struct Case
    {
        const char* steps;
        int pages; // of the one file printed; 0: no file
    } cases[] = {
        {"print pages 2-3\ncommand 57607\nclose\n", 2},
        {"cancel print\ncommand 57607\nclose\n", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.steps);
        std::filesystem::remove_all(printed);
        std::filesystem::create_directories(printed);
        const CProgramRun run =
            Run(program, c.steps, {package}, {"KEPLAN_PRINTER=A4,landscape,100," + printed.string()});
        ASSERT_EQ(run.status, 0) << run.err;
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(printed))
            files.push_back(entry.path());
        if (c.pages == 0)
        {
            EXPECT_TRUE(files.empty());
            continue;
        }
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].filename(), "1 - IRD Addition-1.pdf");
        EXPECT_TRUE(RunOutside({"qpdf", "--check", files[0].string()}));
        std::string info;
        ASSERT_TRUE(RunOutside({"pdfinfo", files[0].string()}, &info));
        const size_t at = info.find("Pages:");
        ASSERT_NE(at, std::string::npos) << info;
        EXPECT_EQ(std::atoi(info.c_str() + at + 6), c.pages) << info;
    }
}

// View, Background Color goes black, grey and white: the IRD sheet's black
// lines and a scan's black ink show white on the black; the lines stay black
// on the grey, where the scan keeps the white the black gave it, and both
// are black again on the white. A page printed from the black is the page
// printed from the white.
TEST_F(KeplanProgram, ADrawingShowsOnEveryBackgroundAndPrintsOnWhite)
{
    const std::string program = ProgramDirectory(m_root / "program", "ContainerRegister=0");
    RegisterControlClass(m_root / "registry");
    struct Case
    {
        std::string drawing;
        const char* print; // the answer to the print dialog
        uint32_t onGrey;   // the colour of the ink on the grey
    } cases[] = {
        {SamplePath("1 - IRD Addition.dwf"), "print pages 1-1", 0x000000},
        {std::string(KEPLAN_TEST_DATA) + "/kernel/raster/bilevel.png", "print all", 0xFFFFFF},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.drawing);
        const std::filesystem::path printed = m_root / "printed";
        std::filesystem::remove_all(printed);
        std::filesystem::create_directories(printed);
        const std::string steps = std::string("png white.png\n") + "command 32787\npng black.png\n" +
                                  c.print + "\ncommand 57607\n" + "command 32787\npng grey.png\n" +
                                  "command 32787\n" + c.print + "\ncommand 57607\n" + "close\n";
        const CProgramRun run =
            Run(program, steps, {c.drawing}, {"KEPLAN_PRINTER=A4,landscape,100," + printed.string()});
        ASSERT_EQ(run.status, 0) << run.err;
        CRgbPicture white, black, grey;
        ASSERT_TRUE(ReadPngPicture((m_root / "white.png").string(), white));
        ASSERT_TRUE(ReadPngPicture((m_root / "black.png").string(), black));
        ASSERT_TRUE(ReadPngPicture((m_root / "grey.png").string(), grey));
        ASSERT_EQ(black.rgb.size(), white.rgb.size());
        ASSERT_EQ(grey.rgb.size(), white.rgb.size());
        // Only the view changes: the page takes the background, the ink a
        // colour that stands out on it.
        int ink = 0, otherwise = 0;
        for (size_t i = 0; i < white.rgb.size(); ++i)
        {
            const uint32_t was = white.rgb[i];
            if (black.rgb[i] != was)
            {
                ink += was == 0x000000 && black.rgb[i] == 0xFFFFFF;
                otherwise += !(was == 0xFFFFFF && black.rgb[i] == 0x000000) &&
                             !(was == 0x000000 && black.rgb[i] == 0xFFFFFF);
            }
            if (grey.rgb[i] != was)
                otherwise += !(was == 0xFFFFFF && grey.rgb[i] == 0xC0C0C0) &&
                             !(was == 0x000000 && grey.rgb[i] == c.onGrey);
        }
        EXPECT_GT(ink, 5000) << "the ink white on the black";
        EXPECT_EQ(otherwise, 0);

        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(printed))
            files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        ASSERT_EQ(files.size(), 2u) << "printed from the black, then from the white";
        CRgbPicture fromBlack, fromWhite;
        ASSERT_TRUE(RenderPdfPage(files[0].string(), 50, 1, fromBlack));
        ASSERT_TRUE(RenderPdfPage(files[1].string(), 50, 1, fromWhite));
        EXPECT_GT(std::count(fromWhite.rgb.begin(), fromWhite.rgb.end(), 0xFFFFFFu),
                  int(fromWhite.rgb.size()) / 2)
            << "a white page";
        EXPECT_TRUE(fromBlack.rgb == fromWhite.rgb) << "printed alike";
    }
}

// A print the program cannot write, into an output folder that is not
// there or onto a disk that is full (a tmpfs of 64 KB, filled, in a mount
// namespace of the test's own), says so and why in its message, which a
// run of steps writes to the error output, and leaves no file.
TEST_F(KeplanProgram, APrintThatCannotBeWrittenSaysWhyAndLeavesNoFile)
{
    const std::string program = ProgramDirectory(m_root / "program", "ContainerRegister=0");
    RegisterControlClass(m_root / "registry");
    const std::string package = SamplePath("1 - IRD Addition.dwf");
    const std::filesystem::path missing = m_root / "missing", full = m_root / "full";
    std::filesystem::create_directories(full);
    bool mounted = unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   mount("tmpfs", full.c_str(), "tmpfs", 0, "size=64k") == 0;
    if (mounted)
        std::ofstream(full / "filler", std::ios::binary) << std::string(64 * 1024, 'x');
    else
        std::printf("the full disk is not tried: no tmpfs can be mounted here\n");
    const struct
    {
        std::filesystem::path folder;
        std::string message;
        std::set<std::string> files; // in the folder after, when it is there
    } cases[] = {
        {missing, "Print failed: the folder \"" + missing.string() + "\" was not found.", {}},
        {full,
         "Print failed: \"" + (full / "1 - IRD Addition-1.pdf").string() + "\" could not be written: the disk is full.",
         {"filler"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.folder);
        if (c.folder == full && !mounted)
            continue;
        const CProgramRun run = Run(program, "print all\ncommand 57607\nclose\n", {package},
                                    {"KEPLAN_PRINTER=A4,landscape,100," + c.folder.string()});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Occurrences(run.err, "keplan: KeplanX Control: " + c.message), 1) << run.err;
        std::set<std::string> files;
        if (std::filesystem::exists(c.folder))
            for (const auto& entry : std::filesystem::directory_iterator(c.folder))
                files.insert(entry.path().filename().string());
        EXPECT_EQ(files, c.files);
    }
    EXPECT_FALSE(std::filesystem::exists(missing));
    if (mounted)
        umount(full.c_str());
}

// The rasters a drawing carries are written into a scratch folder of the
// process's own under the temporary directory. A viewer killed while it
// shows such a drawing cannot take its folder away; the next viewer that
// starts does.
TEST_F(KeplanProgram, TheScratchFolderOfAKilledViewerGoesAtTheNextStart)
{
    const std::string program = ProgramDirectory(m_root / "program", "ContainerRegister=0");
    RegisterControlClass(m_root / "registry");
    const std::filesystem::path temporary = m_root / "tmp";
    std::filesystem::create_directories(temporary);
    const std::filesystem::path scratchRoot = temporary / ("keplan-" + std::to_string(::getuid()));
    const std::string drawing = std::string(KEPLAN_TEST_DATA) + "/../../fuzz/seeds/dwf/images.dwf";

    // The first viewer takes a picture of the drawing, then presses Shift
    // for longer than the test waits: it is killed while it does.
    std::string steps = "png shown.png\n";
    for (int i = 0; i < 200000; ++i)
        steps += "key 16\n";
    std::ofstream(m_root / "shown.steps") << steps;
    std::vector<std::string> environment = {"KEPLAN_SCRIPT=" + (m_root / "shown.steps").string(),
                                            "KEPLAN_DISPLAY=headless",
                                            "KEPLAN_REGISTRY=" + (m_root / "registry").string(),
                                            "XDG_CACHE_HOME=" + (m_root / "cache").string(),
                                            "XDG_RUNTIME_DIR=" + (m_root / "runtime").string(),
                                            "TMPDIR=" + temporary.string()};
    // Ours first: the first of a name is the one a program reads.
    std::vector<char*> variables;
    for (std::string& variable : environment)
        variables.push_back(variable.data());
    for (char** variable = environ; *variable != nullptr; ++variable)
        variables.push_back(*variable);
    variables.push_back(nullptr);
    const char* arguments[] = {program.c_str(), drawing.c_str(), nullptr};
    const pid_t viewer = ::fork();
    ASSERT_GE(viewer, 0);
    if (viewer == 0)
    {
        const int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
        if (::chdir(m_root.c_str()) == 0)
            ::execve(program.c_str(), const_cast<char* const*>(arguments), variables.data());
        ::_exit(127);
    }
    // Until the picture is whole (a bound, so that a viewer that never
    // shows the drawing fails the test rather than hangs it).
    bool shown = false;
    int status = 0;
    for (int i = 0; i < 1200 && !shown; ++i)
    {
        if (::waitpid(viewer, &status, WNOHANG) == viewer)
            break;
        CRgbPicture picture;
        shown = ReadPngPicture((m_root / "shown.png").string(), picture);
        if (!shown)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::vector<std::filesystem::path> folders;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(scratchRoot, ignored))
        if (entry.is_directory())
            folders.push_back(entry.path());
    ::kill(viewer, SIGKILL);
    ::waitpid(viewer, &status, 0);
    ASSERT_TRUE(shown) << "the drawing was never shown";

    // Its folder, named after it, holds the drawing's rasters.
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].filename().string().rfind(std::to_string(viewer) + "-", 0), 0u) << folders[0];
    int rasters = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folders[0]))
    {
        const std::string extension = entry.path().extension().string();
        rasters += extension == ".png" || extension == ".jpg" || extension == ".bmp";
    }
    EXPECT_GT(rasters, 0);
    ASSERT_TRUE(std::filesystem::exists(folders[0]));

    // The next viewer, on another document, takes it away.
    const std::string scan = std::string(KEPLAN_TEST_DATA) + "/kernel/raster/rgb.png";
    const CProgramRun run = Run(program, "close\n", {scan}, {"TMPDIR=" + temporary.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(std::filesystem::exists(folders[0]));
}

// A start where /proc is not mounted (a sandbox that leaves it out): the
// program finds its own folder, and the settings and the control beside
// it, through the name the loader was given, and shows the drawing; also
// when that name was relative, or a link to the program. Started by a
// relative name from a folder removed beforehand, nothing tells where it
// is: it says so, and why.
TEST_F(KeplanProgram, AStartWithoutProcFindsTheProgramsOwnFolder)
{
#ifdef KEPLAN_PROGRAM_TEST_SANITIZED
    // The sanitizers' runtime reads its options and ends with its leak check
    // through /proc: without it the check fails whatever the program does.
    GTEST_SKIP() << "a sanitizer's runtime needs /proc";
#endif
    if (RunProgram({"unshare", "--mount", "--map-root-user", "/bin/sh", "-c", "mount -t tmpfs none /proc"}).status !=
        0)
        GTEST_SKIP() << "/proc cannot be hidden here";
    const std::string program = ProgramDirectory(m_root / "program", "ContainerRegister=1");
    std::filesystem::create_directories(m_root / "links");
    std::filesystem::create_symlink(program, m_root / "links" / "keplan");
    const std::string drawing = SamplePath("1 - IRD Addition.dwf");
    const std::string shot = (m_root / "shot.png").string();
    std::ofstream(m_root / "run.steps") << "png " << shot << "\nclose\n";
    const std::string hideProc = "mount -t tmpfs none /proc && ";
    const struct
    {
        const char* what;
        std::string start; // the shell's words, the working folder in $0
        std::string program;
        bool shown;
    } cases[] = {
        {"by its path", hideProc + "cd \"$0\" && exec \"$@\"", program, true},
        {"by a relative name", hideProc + "cd \"$0\" && exec \"$@\"", "program/keplan", true},
        {"by a link", hideProc + "cd \"$0\" && exec \"$@\"", (m_root / "links" / "keplan").string(), true},
        {"by a relative name from a removed folder",
         hideProc + "mkdir \"$0/gone\" && cd \"$0/gone\" && rmdir \"$0/gone\" && exec \"$@\"", "../program/keplan",
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(m_root / "registry");
        std::filesystem::remove(shot);
        const CProgramRun run = RunProgram(
            {"unshare", "--mount", "--map-root-user", "/bin/sh", "-c", c.start, m_root.string(), c.program, drawing},
            {"KEPLAN_SCRIPT=" + (m_root / "run.steps").string(), "KEPLAN_DISPLAY=headless",
             "KEPLAN_REGISTRY=" + (m_root / "registry").string(), "XDG_CACHE_HOME=" + (m_root / "cache").string(),
             "XDG_RUNTIME_DIR=" + (m_root / "runtime").string()});
        if (!c.shown)
        {
            EXPECT_NE(run.status, 0);
            EXPECT_EQ(Occurrences(run.err, "keplan: the program's own folder cannot be found: /proc/self/exe cannot "
                                           "be read and the loader names the program ../program/keplan in a folder "
                                           "that was removed before it started"),
                      1)
                << run.err;
            continue;
        }
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err.find("keplan: "), std::string::npos) << "nothing refused\n" << run.err;
        CRgbPicture picture;
        ASSERT_TRUE(ReadPngPicture(shot, picture)) << "no window\n" << run.err;
        EXPECT_GT(std::count(picture.rgb.begin(), picture.rgb.end(), 0x000000u), 1000) << "the drawing's lines";
    }
}

// An ordinary user, for the tests that run as root: root may make folders
// where an ordinary user may not (a cache in "/", say), and owns no
// folder that another user may.
const uid_t kNobody = 65534;

// The words that run a program as an ordinary user: as the tests' user,
// or as nobody when that is root, with the scratch directory handed over.
std::vector<std::string> AsOrdinaryUser(const std::filesystem::path& root)
{
    if (::geteuid() != 0)
        return {};
    ::lchown(root.c_str(), kNobody, kNobody);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        ::lchown(entry.path().c_str(), kNobody, kNobody);
    return {"setpriv", "--reuid=" + std::to_string(kNobody), "--regid=" + std::to_string(kNobody),
            "--clear-groups"};
}

// Whether the user the words run as can load the program of a stand-alone
// program directory and the libraries beside it: a folder that user may
// not enter fails here, named, not as the program's loader error.
testing::AssertionResult LoadableAs(const std::vector<std::string>& user, const std::filesystem::path& directory,
                                    const std::vector<std::string>& environment)
{
    for (const auto& entry : std::filesystem::directory_iterator(directory))
    {
        if (entry.path().extension() != ".so" && entry.path().filename() != "keplan")
            continue;
        std::vector<std::string> command = user;
        command.insert(command.end(), {"ldd", entry.path().string()});
        const CProgramRun run = RunProgram(command, environment);
        if (run.status != 0 || run.out.find("not found") != std::string::npos)
            return testing::AssertionFailure()
                   << "the user " << (user.empty() ? ::getuid() : kNobody) << " the program runs as cannot load "
                   << entry.path() << " and what it needs from its folder (each folder above it must let "
                   << "that user in):\n"
                   << run.out << run.err;
    }
    return testing::AssertionSuccess();
}

// The program in a folder of its own, with the libraries it loads, and a
// scan beside it: nothing a run reads lies in the checkout, which an
// ordinary user may not enter.
void StandAloneRun(const std::filesystem::path& root, std::string& program,
                   std::vector<std::string>& environment, std::string& scan)
{
    ASSERT_NO_FATAL_FAILURE(
        StandAloneProgramDirectory(root / "program", "ContainerRegister=1", program, environment));
    scan = (root / "rgb.png").string();
    std::filesystem::copy_file(std::string(KEPLAN_TEST_DATA) + "/kernel/raster/rgb.png", scan);
}

// A temporary directory anyone may make folders in, as /tmp is.
std::filesystem::path SharedTemporary(const std::filesystem::path& root)
{
    const std::filesystem::path temporary = root / "tmp";
    std::filesystem::create_directories(temporary);
    std::filesystem::permissions(temporary, std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
    return temporary;
}

// The program run on the document by the steps of root's run.steps, as the
// user, with no XDG_CACHE_HOME, the home given (null: none), that
// temporary directory and what the stand-alone program directory asks.
CProgramRun RunWithoutCacheFolder(const std::filesystem::path& root, const std::vector<std::string>& user,
                                  const std::string& program, const std::string& document, const char* home,
                                  const std::filesystem::path& temporary,
                                  const std::vector<std::string>& extra)
{
    std::vector<std::string> command = user;
    command.insert(command.end(), {"env", "-u", "XDG_CACHE_HOME"});
    if (home == nullptr)
        command.insert(command.end(), {"-u", "HOME"});
    command.insert(command.end(), {program, document});
    std::vector<std::string> environment = {
        "KEPLAN_SCRIPT=" + (root / "run.steps").string(), "KEPLAN_DISPLAY=headless",
        "KEPLAN_REGISTRY=" + (root / "registry").string(), "XDG_RUNTIME_DIR=" + (root / "runtime").string(),
        "TMPDIR=" + temporary.string()};
    environment.insert(environment.end(), extra.begin(), extra.end());
    if (home != nullptr)
        environment.push_back(std::string("HOME=") + home);
    return RunProgram(command, environment);
}

// A user whose home is not there, or is "/", or who has none, keeps the
// kernel's cache in a private folder of the temporary directory, is told so
// once, and sees the document.
TEST_F(KeplanProgram, ADocumentOpensWithoutACacheFolderOfTheUsersOwn)
{
    std::string program;
    std::vector<std::string> standAlone;
    std::string scan;
    ASSERT_NO_FATAL_FAILURE(StandAloneRun(m_root, program, standAlone, scan));
    const std::filesystem::path temporary = SharedTemporary(m_root);
    const std::string shot = (m_root / "shot.png").string();
    std::ofstream(m_root / "run.steps") << "png " << shot << "\nclose\n";
    const bool hadRootCache = std::filesystem::exists("/.cache");
    const std::vector<std::string> user = AsOrdinaryUser(m_root);
    ASSERT_TRUE(LoadableAs(user, m_root / "program", standAlone));
    const uid_t uid = user.empty() ? ::getuid() : kNobody;
    const std::string cache = (temporary / ("keplan-" + std::to_string(uid)) / "rfs").string();
    const std::string instead = "; the private folder " + cache + " is used instead\n";
    const struct
    {
        const char* what;
        const char* home; // null: none
        std::string said;
    } cases[] = {
        {"a home that is not there", "/nonexistent",
         "keplan: the cache folder /nonexistent/.cache/keplan cannot be made or is not this user's own" +
             instead},
        {"the root folder as home", "/",
         "keplan: the cache folder /.cache/keplan cannot be made or is not this user's own" + instead},
        {"an empty home", "", "keplan: neither XDG_CACHE_HOME nor HOME names a cache folder" + instead},
        {"no home", nullptr, "keplan: neither XDG_CACHE_HOME nor HOME names a cache folder" + instead},
    };
    for (const auto& c : cases)
    {
        const CProgramRun run = RunWithoutCacheFolder(m_root, user, program, scan, c.home, temporary, standAlone);
        EXPECT_EQ(run.status, 0) << c.what << "\n" << run.err;
        EXPECT_EQ(Occurrences(run.err, c.said), 1) << c.what << "\n" << run.err;
        EXPECT_EQ(Occurrences(run.err, "keplan: "), 1) << c.what << ": nothing else refused\n" << run.err;
        CRgbPicture picture;
        ASSERT_TRUE(ReadPngPicture(shot, picture)) << c.what << ": no window\n" << run.err;
        EXPECT_GT(RedPixels(picture), 100) << c.what << ": the scan is shown";
        struct stat info;
        ASSERT_EQ(::lstat(cache.c_str(), &info), 0) << c.what;
        EXPECT_TRUE(S_ISDIR(info.st_mode)) << c.what;
        EXPECT_EQ(info.st_uid, uid) << c.what;
        EXPECT_EQ(info.st_mode & 0777, 0700u) << c.what;
        std::filesystem::remove(shot);
    }
    EXPECT_FALSE(std::filesystem::exists("/nonexistent"));
    if (!hadRootCache)
    {
        EXPECT_FALSE(std::filesystem::exists("/.cache")) << "no cache of fonts or documents in /";
    }
}

// A user without a cache folder of their own whose private folder in the
// temporary directory is taken (another user's folder, link or file, made
// first, or the user's own folder open to others, link or file) is
// told once which folder was refused and why, and sees the document: the
// cache goes to a folder the program makes for itself beside it, which it
// removes at its end. What was planted stays as it was.
TEST_F(KeplanProgram, APrivateFolderTakenBeforehandIsToldOnceAndTheDocumentOpens)
{
    std::string program;
    std::vector<std::string> standAlone;
    std::string scan;
    ASSERT_NO_FATAL_FAILURE(StandAloneRun(m_root, program, standAlone, scan));
    const std::filesystem::path temporary = SharedTemporary(m_root);
    const std::string shot = (m_root / "shot.png").string();
    std::ofstream(m_root / "run.steps") << "png " << shot << "\nclose\n";
    const std::vector<std::string> user = AsOrdinaryUser(m_root);
    ASSERT_TRUE(LoadableAs(user, m_root / "program", standAlone));
    const bool root = !user.empty();
    const uid_t uid = root ? kNobody : ::getuid();
    const std::string name = "keplan-" + std::to_string(uid);
    const std::filesystem::path folder = temporary / name;
    const std::string refused = "keplan: the private folder " + folder.string() + " is refused: ";
    const std::string instead =
        "keplan: the cache folder /nonexistent/.cache/keplan cannot be made or is not this user's own; the "
        "private folder " + folder.string() + "-";
    enum Planted
    {
        aFolder,
        aLink,
        aFile,
    };
    const struct
    {
        const char* what;
        bool another; // made by another user (the tests must run as root to give it)
        Planted planted;
        std::string why;
    } cases[] = {
        {"another user's folder", true, aFolder, "it is not this user's own"},
        {"another user's link", true, aLink, "it is not this user's own"},
        {"another user's file", true, aFile, "it is not a folder this user can open"},
        {"the user's folder open to others", false, aFolder,
         "others may enter it (\"chmod go-rwx " + folder.string() + "\" mends that)"},
        {"the user's file", false, aFile, "it is not a folder this user can open"},
        {"the user's own link", false, aLink, "it is a link, not a folder"},
    };
    for (const auto& c : cases)
    {
        if (c.another && !root)
            continue;
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        switch (c.planted)
        {
            case aLink:
                ASSERT_EQ(::symlink(m_root.c_str(), folder.c_str()), 0);
                break;
            case aFolder:
                ASSERT_EQ(::mkdir(folder.c_str(), c.another ? 0700 : 0755), 0);
                break;
            case aFile:
                std::ofstream(folder) << "planted";
                ASSERT_EQ(::chmod(folder.c_str(), 0644), 0);
                break;
        }
        // Made by root, the folder is another's; else handed to the user.
        if (root && !c.another)
        {
            ASSERT_EQ(::lchown(folder.c_str(), kNobody, kNobody), 0);
        }
        const CProgramRun run =
            RunWithoutCacheFolder(m_root, user, program, scan, "/nonexistent", temporary, standAlone);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Occurrences(run.err, refused + c.why + "\n"), 1) << run.err;
        EXPECT_EQ(Occurrences(run.err, folder.string() + " "), 1) << "the refused folder named once\n" << run.err;
        EXPECT_EQ(Occurrences(run.err, instead), 1) << run.err;
        EXPECT_EQ(Occurrences(run.err, "Can't open"), 0) << run.err;
        CRgbPicture picture;
        ASSERT_TRUE(ReadPngPicture(shot, picture)) << "no window\n" << run.err;
        EXPECT_GT(RedPixels(picture), 100) << "the scan is shown";
        std::filesystem::remove(shot);
        struct stat info;
        ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
        EXPECT_EQ(S_ISLNK(info.st_mode), c.planted == aLink) << "the folder is left as it was";
        EXPECT_EQ(S_ISREG(info.st_mode), c.planted == aFile) << "the file is left as it was";
        if (c.planted == aFile)
        {
            EXPECT_EQ(FileText(folder), "planted");
        }
        // The program's own folder went with it.
        for (const auto& entry : std::filesystem::directory_iterator(temporary))
        {
            EXPECT_EQ(entry.path(), folder) << "left in the temporary directory";
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// The names of the files in a folder that were opened, read, written, made,
// moved or removed since the watch began.
class CFolderWatch
{
public:
    explicit CFolderWatch(const std::filesystem::path& folder) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        EXPECT_GE(inotify_add_watch(m_fd, folder.c_str(), IN_ALL_EVENTS), 0) << folder;
    }
    ~CFolderWatch() { close(m_fd); }
    CFolderWatch(const CFolderWatch&) = delete;
    CFolderWatch& operator=(const CFolderWatch&) = delete;

    std::set<std::string> Touched()
    {
        alignas(inotify_event) char buffer[64 * 1024];
        for (ssize_t size; (size = read(m_fd, buffer, sizeof buffer)) > 0;)
        {
            for (char* at = buffer; at < buffer + size;)
            {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len > 0)
                    m_touched.insert(event->name);
                at += sizeof(inotify_event) + event->len;
            }
        }
        return m_touched;
    }

private:
    int m_fd;
    std::set<std::string> m_touched;
};

// Each file of a folder with its bytes.
std::map<std::string, std::string> FolderBytes(const std::filesystem::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files[entry.path().filename().string()] = FileText(entry.path());
    return files;
}

// The registry folder names the libraries the control loads: one its group
// or others may write in, or another user's, is refused with a word on how
// to mend it, and not a byte of it is read or written. The folder is
// opened once: a link at its name turned by another user while the viewer
// starts never leads it to read their hive or write into their folder.
TEST_F(KeplanProgram, ARegistryFolderOthersMayWriteInOrTurnIsNeverReadOrWritten)
{
    const std::string program = ProgramDirectory(m_root / "program", "ContainerRegister=1");
    const std::string scan = std::string(KEPLAN_TEST_DATA) + "/kernel/raster/rgb.png";
    const bool root = ::geteuid() == 0;
    const std::filesystem::path registry = m_root / "registry";
    const struct
    {
        const char* what;
        mode_t mode;
        bool another; // owned by another user (the tests must run as root to give it)
        bool turned;  // a link at the registry's name turned between the user's folder and this one
    } cases[] = {
        {"the user's folder", 0700, false, false},
        {"a folder its group may read", 0750, false, false},
        {"a folder its group may write in", 0770, false, false},
        {"a folder others may write in", 0707, false, false},
        {"another user's folder", 0755, true, false},
        {"a link turned to a folder its group may write in", 0770, false, true},
        {"a link turned to another user's folder", 0755, true, true},
    };
    for (const auto& c : cases)
    {
        if (c.another && !root)
        {
            continue;
        }
        const bool trusted = (c.mode & 022) == 0 && !c.another;
        std::error_code ignored;
        for (const char* name : {"registry", "mine", "theirs"})
        {
            std::filesystem::remove_all(m_root / name, ignored);
        }
        const std::filesystem::path folder = c.turned ? m_root / "theirs" : registry;
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        if (!trusted)
        {
            // A hive of theirs that registers the control, planted.
            RegisterControlClass(folder);
        }
        ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
        if (c.another)
        {
            ASSERT_EQ(lchown(folder.c_str(), kNobody, kNobody), 0);
            for (const auto& entry : std::filesystem::directory_iterator(folder))
            {
                ASSERT_EQ(lchown(entry.path().c_str(), kNobody, kNobody), 0);
            }
        }
        const std::map<std::string, std::string> planted = FolderBytes(folder);
        CFolderWatch watch(folder);
        pid_t turner = -1;
        if (c.turned)
        {
            const std::string mine = (m_root / "mine").string();
            const std::string theirs = folder.string();
            const std::string link = registry.string();
            const std::string turning = link + ".turning";
            ASSERT_EQ(mkdir(mine.c_str(), 0700), 0);
            ASSERT_EQ(symlink(mine.c_str(), link.c_str()), 0);
            const pid_t parent = getpid();
            turner = fork();
            ASSERT_GE(turner, 0);
            if (turner == 0)
            {
                // The turner ends with the test program, however that ends.
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (getppid() != parent)
                {
                    _exit(0);
                }
                for (unsigned turn = 0;; ++turn)
                {
                    ::unlink(turning.c_str());
                    if (::symlink(turn % 2 != 0 ? mine.c_str() : theirs.c_str(), turning.c_str()) == 0)
                    {
                        ::rename(turning.c_str(), link.c_str());
                    }
                }
            }
        }
        const int starts = c.turned ? 8 : 1;
        for (int start = 0; start < starts; ++start)
        {
            const CProgramRun run = Run(program, "png shot.png\nclose\n", {scan});
            EXPECT_LT(run.status, 128) << c.what << "\n" << run.err;
            const std::string refused = "keplan: the registry folder " + registry.string() + " is refused: ";
            const std::string why =
                c.another ? "it is not this user's own\n"
                          : "others may write in it (\"chmod go-w " + registry.string() + "\" mends that)\n";
            CRgbPicture picture;
            const bool shown = run.status == 0 && ReadPngPicture((m_root / "shot.png").string(), picture) &&
                               RedPixels(picture) > 100;
            if (c.turned)
            {
                // Refused when the link led to their folder as the viewer
                // first looked, else shown from the user's own.
                EXPECT_TRUE(shown || Occurrences(run.err, refused + why) == 1) << c.what << "\n" << run.err;
            }
            else if (trusted)
            {
                EXPECT_TRUE(shown) << c.what << "\n" << run.err;
                EXPECT_EQ(Occurrences(run.err, refused), 0) << c.what << "\n" << run.err;
                struct stat users;
                ASSERT_EQ(lstat((folder / "keplanx.users").c_str(), &users), 0) << c.what;
                EXPECT_TRUE(S_ISREG(users.st_mode)) << c.what;
                EXPECT_EQ(users.st_mode & 0777, 0600u) << c.what;
            }
            else
            {
                EXPECT_FALSE(shown) << c.what << ": the planted registration is not used";
                EXPECT_EQ(Occurrences(run.err, refused + why), 1) << c.what << "\n" << run.err;
            }
            std::filesystem::remove(m_root / "shot.png", ignored);
        }
        if (turner > 0)
        {
            ::kill(turner, SIGKILL);
            int status = 0;
            ::waitpid(turner, &status, 0);
        }
        if (!trusted)
        {
            EXPECT_EQ(watch.Touched(), std::set<std::string>()) << c.what;
            EXPECT_EQ(FolderBytes(folder), planted) << c.what;
        }
    }
}

} // namespace
