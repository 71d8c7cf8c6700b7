// Drawings opened through the kernel binding's input-driver table, and a
// raster run through the direct loader while the kernel is in storage mode.

#include "sample_path.h"
#include "kern_test_support.h"

#include "driver_test_support.h"
#include "kernel_calls_testing.h"
#include "kernel_status_message.h"
#include "overlay_image.h"
#include "pfusrdrv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace
{

namespace fs = std::filesystem;

class KernDriversTest : public KernTest
{
protected:
    // The binding started with crvdrv.ini found in the directory on PATH.
    void Start(const std::string& iniDirectory)
    {
        // The last argument overwrites any PATH already set; the binding looks for crvdrv.ini in
        // this directory.
        setenv("PATH", iniDirectory.c_str(), 1);
        // The driver list is made only once the control class is registered, so it is registered
        // before the binding starts.
        RegisterControlClass();
        CreateKern();
        ASSERT_NE(GetKern()->GetFolder(), nullptr);
    }

    // Builds and attaches the file: the category, with the codes.
    int Attach(const std::string& file, int& loadCode, int& markupCode)
    {
        CVuiKernel* kernel = GetKern()->GetKernel();
        CVuiDocumentPtr document = Build(file);
        // StandInKernelLastMessage tells why the document failed to build.
        EXPECT_NE(document, nullptr) << StandInKernelLastMessage();
        if (!document)
            return -1;
        RECT rect = {0, 0, 800, 600};
        // The viewport carries HostRecord-sized room for the host, and is closed before returning
        // so none outlives the attach.
        std::unique_ptr<CVuiViewport> viewport = kernel->NewViewport(&rect, int(sizeof(HostRecord)));
        // AttachDoc's result is the category, and it writes the load and markup codes through the
        // pointers.
        int category =
            kernel->AttachDoc(viewport.get(), document->GetDocIndex(), -1, &loadCode, &markupCode, "");
        kernel->CloseViewport(viewport.get());
        return category;
    }
};

TEST_F(KernDriversTest, ARasterAndAW2DStreamOpenThroughTheBindingsTable)
{
    Start(KEPLAN_DRIVER_DIR);
    struct Case
    {
        std::string file;
        const char* sent; // what the driver sends the kernel
        int count;
    } cases[] = {
        {RasterFixture("palette.png"), "dui_insertScanline", 2},
        {SamplePath("ocean_90.w2d"), "dui_insertPlineD", 6977},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        int load = -1, markup = -1;
        // Recording of calls the driver sends is turned on only for this attach and off again
        // before the next case.
        StandInDuiRecordCalls(1);
        EXPECT_EQ(Attach(c.file, load, markup), 0) << StandInKernelLastMessage();
        int count = 0;
        for (int i = 0; i < StandInDuiCallCount(); ++i)
            count += std::string(StandInDuiGetCall(i)->name) == c.sent;
        StandInDuiRecordCalls(0);
        EXPECT_EQ(count, c.count);
    }
}

TEST_F(KernDriversTest, ADriverFailingItsLoadLeavesItsCodeInTheMessage)
{
    fs::path drivers =
        fs::path(Write("drivers/crvdrv.ini", "[crvkrnl]\ntst=libkerneltestdriver.so\n")).parent_path();
    fs::create_symlink(KEPLAN_TEST_DRIVER, drivers / "libkerneltestdriver.so");
    Start(drivers.string());
    std::string file = Write("plan.tst", "drawing");
    // The shared driver state outlasts the library, so it is reset before setting a status and
    // again after, so nothing leaks into other tests.
    TestDriver()->Reset();
    TestDriver()->statuses["ffLoad"] = FF_CORRUPT;
    int load = -1, markup = -1;
    int category = 0;
    auto calls = CallsOf([&] { category = Attach(file, load, markup); });
    TestDriver()->Reset();
    EXPECT_EQ(category, 6);
    EXPECT_EQ(load, FF_CORRUPT);
    std::string text;
    // The message is built from the category, markup and load codes, so the driver's load code
    // shows up as the corruption text.
    KernelStatusMessage(text, category, markup, load, file.c_str());
    EXPECT_EQ(text, "File load error:\n   File appears to be corrupt.");
    // The document that failed is marked.
    auto marked =
        std::find_if(calls.begin(), calls.end(),
                     [](const std::string& c) { return c.rfind("vui_setDocImageInvalid(", 0) == 0; });
    ASSERT_NE(marked, calls.end());
    // The call to vui_setDocImageInvalid is found by its prefix, and its last argument is checked
    // to be 0.
    EXPECT_NE(marked->find(", 0)"), std::string::npos) << *marked;
}

TEST_F(KernDriversTest, ADwfOrW2dThatDoesNotOpenSaysWhy)
{
    Start(KEPLAN_DRIVER_DIR);
    std::ifstream in(SamplePath("UT_Symbols.dwf"), std::ios::binary);
    const std::string package((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(package.size(), 1000u);
    struct Case
    {
        const char* what;
        std::string file;
        int load;
        std::string said;
    } cases[] = {
        {"an empty stream", Write("empty.w2d", ""), FF_CORRUPT, "File appears to be corrupt."},
        {"an empty package", Write("empty.dwf", ""), FF_CORRUPT, "File appears to be corrupt."},
        {"a package cut at half", Write("half.dwf", package.substr(0, package.size() / 2)), FF_CORRUPT,
         "File appears to be corrupt."},
        {"a package without its last bytes", Write("cut.dwf", package.substr(0, package.size() - 8)),
         FF_CORRUPT, "File appears to be corrupt."},
        {"a package of bytes that are not one", SamplePath("CorruptedDwf.dwf"), FF_CORRUPT,
         "File appears to be corrupt."},
        {"text", Write("text.dwf", "not a drawing\n"), FF_CORRUPT, "File appears to be corrupt."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        int load = -1, markup = -1;
        const int category = Attach(c.file, load, markup);
        EXPECT_EQ(category, 6);
        EXPECT_EQ(load, c.load) << StandInKernelLastMessage();
        std::string text;
        KernelStatusMessage(text, category, markup, load, c.file.c_str());
        EXPECT_EQ(text, "File load error:\n   " + c.said);
    }
}

TEST_F(KernDriversTest, TheDirectLoaderSendsAPaletteRasterToTheStorage)
{
    CRecordingStorage storage;
    CDirectDriver driver;
    driver.SetLibraryName(std::string(KEPLAN_DRIVER_DIR) + "/libcrvraster.so");
    ASSERT_TRUE(driver.Load());
    // The first argument 1 puts the kernel in storage mode, so the driver's output goes to the
    // recording storage, each call tagged with the handle set next.
    vui_setstorage(1, &storage);
    vui_setstoragehandle(7);
    FFImageHeader header{};
    EXPECT_TRUE(driver.Run(RasterFixture("palette.png").c_str(), &header));
    // Storage mode is turned off before the driver library is unloaded.
    vui_setstorage(0, &storage);
    driver.Unload();
    // The palette is sent before the raster size, and scanlines only after both.
    EXPECT_EQ(storage.Order(), (std::vector<std::string>{"SetPalette", "SetRasterSize", "AddScanline"}));
    EXPECT_EQ(storage.Of("SetPalette")[0]->entries, (std::vector<int32_t>{255, 0, 0, 0, 255, 0, 0, 0, 255}));
    auto size = storage.Of("SetRasterSize");
    ASSERT_EQ(size.size(), 1u);
    EXPECT_EQ(size[0]->id, 7);
    auto rows = storage.Of("AddScanline");
    // One AddScanline arrives per row, as many as SetRasterSize's b.
    EXPECT_EQ(int(rows.size()), size[0]->b);
    for (const auto* row : rows)
        EXPECT_EQ(row->id, 7);
}

TEST_F(KernDriversTest, TheBindingsStorageGivesTheDriversPaletteToItsImage)
{
    CreateKern();
    CKernStorage* storage = GetKern()->GetStorage();
    std::string file = RasterFixture("palette.png");
    // A second argument of 0 keeps the image's file when the image is removed.
    int id = storage->AddImage(file.c_str(), 0);
    CDirectDriver driver;
    driver.SetLibraryName(std::string(KEPLAN_DRIVER_DIR) + "/libcrvraster.so");
    ASSERT_TRUE(driver.Load());
    vui_setstorage(1, storage);
    // The handle is the image's id, so the storage calls the driver makes reach this image.
    vui_setstoragehandle(id);
    FFImageHeader header{};
    EXPECT_TRUE(driver.Run(file.c_str(), &header));
    vui_setstorage(0, storage);
    const COverlayImage* image = GetOverlayImageRegistry()->FindById(id);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->GetPaletteCount(), 3);
    EXPECT_EQ(image->GetPalette()[2].blue, 255);
    EXPECT_TRUE(fs::exists(file)) << "an image not delete-on-close keeps its file";
}

} // namespace
