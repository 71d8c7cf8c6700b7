// The review of scripts/run.sh on an X display: the step file drives the
// program there as it does headless, and the picture is the same.

#include "keplan_test_support.h"
#include "sample_path.h"
#include "outside_program.h"
#include "pdf_picture.h"
#include "xvfb_main.h"

#include <unistd.h>

#include <cstdlib>

using namespace keplantest;

namespace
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

} // namespace

int main(int argc, char** argv)
{
    return RunTestsUnderXvfb(argc, argv);
}
