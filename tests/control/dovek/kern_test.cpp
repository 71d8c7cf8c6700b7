/*
 * Tests the kernel binding shared by the controls: where it finds crvdrv.ini, what it starts and
 * registers, and what it ends. It also covers how it tracks the active view and how its storage
 * treats unknown image ids. The driver list is set up only when the control class is registered
 * and the ini has a [crvkrnl] section, and this step can also run later through StartDrivers.
 * Ending the binding cleans the cache, closes the folder, deletes the kernel and removes overlay
 * images marked for deletion. Each test checks calls recorded through CallsOf, or the live kernel
 * handles left.
 */
#include "kern_test_support.h"

#include "kernel_calls_testing.h"
#include "overlay_image.h"
#include "scoped_env.h"

#include <crvrfs.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

namespace
{

namespace fs = std::filesystem;

bool Called(const std::vector<std::string>& calls, const std::string& name)
{
    // A call counts when its text starts with the name followed by "(", so one name does not match
    // another that merely begins with it.
    return std::any_of(calls.begin(), calls.end(),
                       [&](const std::string& c) { return c.rfind(name + "(", 0) == 0; });
}

std::string ProgramDirectory()
{
    char program[4096];
    DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
    std::string path(program, length);
    // Keeps everything up to and including the last '/'; if there is none, find_last_of gives
    // npos, npos + 1 wraps to 0 and the result is empty.
    return path.substr(0, path.find_last_of('/') + 1);
}

std::string Path()
{
    const char* path = std::getenv("PATH");
    // An unset PATH reads as empty, so it can be compared as a string.
    return path != nullptr ? path : "";
}

TEST_F(KernTest, TheIniIsSoughtOnThePathThenBesideTheProgram)
{
    std::string onPath = Write("drivers/crvdrv.ini", "[crvkrnl]\n");
    Write("work/crvdrv.ini", "[crvkrnl]\n");
    struct Case
    {
        const char* what;
        std::string path;
        std::string found;
    } cases[] = {
        {"on the path", Scratch("drivers").string(), onPath},
        {"absent", Scratch("empty").string(), ProgramDirectory() + "crvdrv.ini"},
        {"only in the working directory", "/nowhere", ProgramDirectory() + "crvdrv.ini"},
    };
    // The working directory holds its own crvdrv.ini, which the third case shows is never chosen.
    fs::current_path(m_root / "work");
    for (const Case& c : cases)
    {
        setenv("PATH", c.path.c_str(), 1);
        std::string ini = "stale";
        // GetIniPath answers 1 and overwrites the value passed in, even when the answer is the
        // program directory where no ini was written.
        EXPECT_EQ(CKern::GetIniPath(ini), 1);
        EXPECT_EQ(ini, c.found) << c.what;
    }
}

TEST_F(KernTest, StartOpensTheFolderBesideTheCacheAndRegistersTheTables)
{
    // The lambda captures nothing, so it keeps its counters in statics, reset before each run.
    static int fills = 0;
    static bool cleared = false;
    fills = 0;
    auto fill = [](VuiDrawHook* table)
    {
        ++fills;
        cleared = std::all_of(table, table + VUI_DISPLAY_SLOTS, [](VuiDrawHook h) { return h == nullptr; });
    };
    auto calls = CallsOf([&] { CreateKern(fill); });
    CKern* kern = GetKern();
    ASSERT_NE(kern, nullptr);
    ASSERT_NE(kern->GetKernel(), nullptr);
    ASSERT_NE(kern->GetFolder(), nullptr);
    char cache[VUI_PATH_SIZE];
    ASSERT_EQ(rfs_getDirectFilePath(cache), 1);
    // The folder sits beside the cache: the cache path with ".dsf" appended.
    EXPECT_EQ(kern->GetFolderPath(), std::string(cache) + ".dsf");
    EXPECT_TRUE(fs::path(cache).string().rfind(m_root.string(), 0) == 0) << "the cache is the scratch one";
    EXPECT_EQ(fills, 1);
    EXPECT_TRUE(cleared) << "the display table comes cleared";
    EXPECT_TRUE(Called(calls, "vui_setInputDriverExecFuncs"));
    EXPECT_TRUE(Called(calls, "vui_set_display_func"));
    EXPECT_EQ(kern->GetActiveView(), nullptr);

    // A second control shares the one binding.
    CreateKern();
    EXPECT_EQ(GetKern(), kern);
}

TEST_F(KernTest, TheDriverListNeedsTheRegisteredClassAndAnIniWithDrivers)
{
    std::string withDrivers = Write("drivers/crvdrv.ini", "[crvkrnl]\npng=libcrvraster.so\n");
    Write("bare/crvdrv.ini", "[KeplanX]\nReserveColors=1\n");
    struct Case
    {
        const char* what;
        bool registered;
        std::string directory;
        bool listed;
    } cases[] = {
        {"class key missing", false, Scratch("drivers").string(), false},
        {"class registered", true, Scratch("drivers").string(), true},
        {"ini without [crvkrnl]", true, Scratch("bare").string(), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.registered)
            RegisterControlClass();
        setenv("PATH", c.directory.c_str(), 1);
        // Read after setenv, so oldPath is the case's directory; a listed ini then puts its
        // directory, a '/' and ';' in front of it.
        std::string oldPath = Path();
        std::string ini;
        CKern::GetIniPath(ini);
        auto calls = CallsOf([] { CreateKern(); });
        EXPECT_EQ(Called(calls, "vui_createInputDriverList"), c.registered);
        EXPECT_EQ(Called(calls, "vui_setInputDriverIni"), c.listed);
        if (c.listed)
        {
            EXPECT_NE(std::find(calls.begin(), calls.end(),
                                "vui_setInputDriverIni(" +
                                    std::to_string(GetKern()->GetKernel()->GetHandle()) + ", \"" + ini +
                                    "\")"),
                      calls.end());
            EXPECT_EQ(Path(), c.directory + "/;" + oldPath);
        }
        else
        {
            EXPECT_EQ(Path(), oldPath);
        }
        DeleteKern();
    }
}

TEST_F(KernTest, ABindingMadeBeforeTheRegistrationListsTheDriversWhenItIsEnded)
{
    Write("drivers/crvdrv.ini", "[crvkrnl]\npng=libcrvraster.so\n");
    setenv("PATH", Scratch("drivers").string().c_str(), 1);
    std::string ini;
    CKern::GetIniPath(ini);
    auto calls = CallsOf([] { CreateKern(); });
    EXPECT_FALSE(Called(calls, "vui_createInputDriverList"));
    CKern* kern = GetKern();
    ASSERT_NE(kern, nullptr);

    // StartDrivers does nothing while the class is unregistered, so it can be called again later.
    calls = CallsOf([&] { kern->StartDrivers(); });
    EXPECT_TRUE(calls.empty()) << "still no class registered";

    RegisterControlClass();
    calls = CallsOf([&] { kern->StartDrivers(); });
    EXPECT_TRUE(Called(calls, "vui_createInputDriverList"));
    EXPECT_NE(std::find(calls.begin(), calls.end(),
                        "vui_setInputDriverIni(" + std::to_string(kern->GetKernel()->GetHandle()) + ", \"" + ini +
                            "\")"),
              calls.end());

    // Once the driver list is made, further StartDrivers calls make no kernel calls.
    calls = CallsOf([&] { kern->StartDrivers(); });
    EXPECT_TRUE(calls.empty()) << "the set-up is ended once";
    DeleteKern();
}

TEST_F(KernTest, EndCleansTheCacheEndsTheKernelAndFreesTheOverlayImages)
{
    CreateKern();
    CKern* kern = GetKern();
    std::string temporary = Write("rasters/embedded.png", "raster");
    std::string kept = Write("rasters/overlay.png", "raster");
    CVuiStorage* storage = kern->GetStorage();
    // A second argument of 1 deletes the image's file when the binding ends; ids count from 1.
    EXPECT_EQ(storage->AddImage(temporary.c_str(), 1), 1);
    EXPECT_EQ(storage->AddImage(kept.c_str(), 0), 2);

    auto calls = CallsOf([] { DeleteKern(); });
    EXPECT_EQ(GetKern(), nullptr);
    // The cache is located and cleaned, then the folder closed, then the kernel deleted and remote
    // files ended, in that order.
    EXPECT_EQ(Names(calls), (std::vector<std::string>{"rfs_getDirectFilePath", "rfs_clean", "vui_closeFolder",
                                                      "vui_delete", "rfs_exit"}));
    EXPECT_FALSE(CVuiKernel::RemoteFilesStarted());
    EXPECT_EQ(StandInKernelLiveHandles(), m_liveBefore);
    EXPECT_FALSE(fs::exists(temporary)) << "a raster written for the kernel goes with its image";
    EXPECT_TRUE(fs::exists(kept));
}

TEST_F(KernTest, TheActiveViewIsTheNewestLiveView)
{
    CreateKern();
    CKern* kern = GetKern();
    CFakeKernView first, second;
    kern->SetActiveView(&first);
    EXPECT_EQ(kern->GetActiveView(), &first);
    kern->SetActiveView(&second);
    // Destroying a view that is not active leaves the active view as it was.
    kern->ViewDestroyed(&first);
    EXPECT_EQ(kern->GetActiveView(), &second) << "another view going leaves it";
    kern->ViewDestroyed(&second);
    EXPECT_EQ(kern->GetActiveView(), nullptr);
}

TEST_F(KernTest, StorageCallsForUnknownImagesAnswerNothing)
{
    CreateKern();
    CVuiStorage* storage = GetKern()->GetStorage();
    int id = storage->AddImage("plan.tif", 0);
    const int32_t entries[] = {255, 0, 0, 0, 255, 0};
    const uint8_t row[] = {1, 2, 0xFF, 0xFF};
    // id + 1 was never added, so every storage call for it answers zero or null and changes no
    // image.
    EXPECT_EQ(storage->AddScanline(id + 1, row, sizeof row), 0);
    EXPECT_EQ(storage->SetPalette(id + 1, entries, 2), nullptr);
    EXPECT_EQ(storage->SetRasterSize(id + 1, 10, 10), 0);
    EXPECT_EQ(GetOverlayImageRegistry()->FindById(id)->GetPaletteCount(), 0)
        << "nothing reached another image";

    EXPECT_NE(storage->SetPalette(id, entries, 2), nullptr);
    const COverlayImage* image = GetOverlayImageRegistry()->FindById(id);
    // Six ints give two palette entries, three ints each.
    ASSERT_EQ(image->GetPaletteCount(), 2);
    EXPECT_EQ(image->GetPalette()[1].green, 255);
}

TEST_F(KernTest, WithoutAFolderStartStopsAndEndAsksNothingOfIt)
{
    // The cache directory's parent is a file, and so is the temporary
    // directory that would stand in for it: no cache, so no folder.
    Write("cache", "not a directory");
    // TMPDIR points at a file too, so no fallback cache can be made, and the binding starts
    // without a folder.
    ScopedEnv temporary("TMPDIR", (m_root / "cache").c_str());
    auto made = CallsOf([] { CreateKern(); });
    EXPECT_NE(GetKern()->GetKernel(), nullptr);
    EXPECT_EQ(GetKern()->GetFolder(), nullptr);
    // Without a folder the driver exec functions are not registered, and ending asks nothing of
    // the folder.
    EXPECT_FALSE(Called(made, "vui_setInputDriverExecFuncs"));
    auto ended = CallsOf([] { DeleteKern(); });
    EXPECT_FALSE(Called(ended, "vui_closeFolder"));
    EXPECT_EQ(StandInKernelLiveHandles(), m_liveBefore);
}

TEST(ReportDrawEvent, TakesNoteOfNothing)
{
    const uint32_t record[2] = {0, 7};
    // The answer is 6 whatever the event and record, even a null record.
    EXPECT_EQ(ReportDrawEvent(12, record, 0, 0, 0x10), 6);
    EXPECT_EQ(ReportDrawEvent(16, nullptr, 0, 0, 0), 6);
}

} // namespace
