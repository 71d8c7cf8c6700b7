// The built program run as a person runs it, headless, driven by step
// files: the control's registration at start, and a review of a drawing
// with a markup drawn, saved and read back.

#include "keplan_test_support.h"
#include "outside_program.h"
#include "pdf_picture.h"

#include <atlbase.h>
#include <winreg.h>

#include <sys/stat.h>
#include <unistd.h>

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
    // directory, with a registry, cache and runtime directory of its own.
    CProgramRun Run(const std::string& program, const std::string& steps, std::vector<std::string> arguments)
    {
        std::ofstream(m_root / "run.steps") << steps;
        std::vector<std::string> command = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", m_root.string(),
                                            program};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return RunProgram(command,
                          {"KEPLAN_SCRIPT=" + (m_root / "run.steps").string(), "KEPLAN_DISPLAY=headless",
                           "KEPLAN_REGISTRY=" + (m_root / "registry").string(),
                           "XDG_CACHE_HOME=" + (m_root / "cache").string(),
                           "XDG_RUNTIME_DIR=" + (m_root / "runtime").string()});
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
        // (The file types are not registered: they are many slow writes.)
        {"registering", "ContainerRegister=1\nRegisterMIMETypes=0", "control", nullptr},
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
    };
    for (const Case& c : cases)
    {
        const CProgramRun run = Run(program, c.steps, {drawing.string()});
        EXPECT_EQ(run.status, 3) << c.steps << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << c.steps << run.err;
    }
}

} // namespace
