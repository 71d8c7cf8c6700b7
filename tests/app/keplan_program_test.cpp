// The built program run as a person runs it, headless, driven by step
// files: the control's registration at start, and a review of a drawing
// with a markup drawn, saved and read back.

#include "keplan_test_support.h"
#include "outside_program.h"
#include "pdf_picture.h"

#include <atlbase.h>
#include <winreg.h>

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
        EXPECT_EQ(run.status, 0) << c.what << run.err;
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
