// Overlay images read at their first draw: metafiles directly, other files
// by the driver [idrivers] names, in the kernel's storage mode; and a PNG
// overlay of a .ktd page through the raster driver into the back buffer.

#include "draw/back_buffer.h"
#include "draw/overlay_draw_request.h"
#include "draw/view_palette.h"
#include "overlay/RasterEntity.h"
#include "overlay/metafile_entity.h"
#include "overlay_image.h"

#include "draw/draw_session.h"
#include "standin_user.h"
#include "win_canvas_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// The view's drawing switches, written down among the driver's calls.
LRESULT CALLBACK RecordingViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Messages 1801 and 1802 go into the host driver's call log, so tests can check that the
    // driver's calls fall between them. Both return 0 without default handling; any other message
    // goes to DefWindowProcA.
    if (message == 1801 || message == 1802)
    {
        HostDriver()->calls.push_back(std::to_string(message));
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

class OverlayImageLoad : public KernTest
{
protected:
    void SetUp() override
    {
        KernTest::SetUp();
        // Only the directory part of the scratch path is kept, so the link and the ini written by
        // Ini share that one directory.
        m_drivers = Scratch("drivers/x").parent_path();
        // The link's name is the library named in the ini after the "01" prefix.
        fs::create_symlink(HostDriverPath("full"), m_drivers / "libhostdrv_full.so");
        // PATH is replaced by this directory alone, with overwrite set to 1.
        setenv("PATH", m_drivers.c_str(), 1);
        // tst maps to the test driver. emf names a library that is not there, so the first test
        // shows metafiles load without going through this entry.
        Ini("[idrivers]\ntst=01libhostdrv_full.so,Test overlays\nemf=01libnowhere.so,Not this\n");
        CreateKern();
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = RecordingViewProc;
        windowClass.lpszClassName = "OverlayImageLoadView";
        RegisterClassA(&windowClass);
        m_window = CreateWindowExA(0, windowClass.lpszClassName, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                   nullptr, nullptr);
        // Init must report 1, or no test runs with an unusable palette.
        ASSERT_EQ(m_palette.Init(256, 1, 1), 1);
    }
    void TearDown() override
    {
        DestroyWindow(m_window);
        UnregisterClassA("OverlayImageLoadView", nullptr);
        KernTest::TearDown();
    }

    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the next draw reads it.
    void Ini(const std::string& text) { std::ofstream(m_drivers / "crvdrv.ini") << text; }

    // Registers the file and returns its image. FindById is dereferenced without a check, so Add
    // is relied on to give a valid id.
    COverlayImage& Image(const std::string& file)
    {
        COverlayImageRegistry* registry = GetOverlayImageRegistry();
        return *registry->FindById(registry->Add(file.c_str(), 0));
    }

    // Draws into an 8 by 8 picture with the left and top corners left at their defaults and right
    // and bottom set to 8. Each draw is a chance for a pending load to run.
    void Draw(COverlayImage& image)
    {
        wincanvastest::CPicture picture(8, 8);
        COverlayDrawRequest request;
        request.dc = picture.DC();
        request.window = m_window;
        request.palette = &m_palette;
        request.corners[2] = request.corners[3] = 8;
        request.placement = {0, 0, 8, 8};
        image.Draw(request);
        EXPECT_EQ(request.colorMap, nullptr) << "the colour-map slot is given back";
    }

    fs::path m_drivers;
    HWND m_window = nullptr;
    CViewPalette m_palette;
};

// The emf entry would point at a missing library, yet the metafile loads. The palette set before
// Load is dropped, leaving a count of 0, and the only page holds exactly one CMetafileEntity.
TEST_F(OverlayImageLoad, AnEnhancedMetafileLoadsWithoutTheIni)
{
    std::string path = Scratch("PLAN.EMF").string();
    RECT frame = {0, 0, 100, 100};
    HDC dc = CreateEnhMetaFileA(nullptr, path.c_str(), &frame, nullptr);
    Rectangle(dc, 0, 0, 3, 3);
    DeleteEnhMetaFile(CloseEnhMetaFile(dc));
    COverlayImage& image = Image(path);
    OverlayPaletteEntry entry = {1, 2, 3};
    image.SetPalette(&entry, 1);
    EXPECT_TRUE(image.Load());
    EXPECT_EQ(image.GetPaletteCount(), 0);
    ASSERT_EQ(image.GetPage(0)->GetEntities().size(), 1u);
    EXPECT_NE(dynamic_cast<CMetafileEntity*>(image.GetPage(0)->GetEntities()[0].get()), nullptr);
    EXPECT_EQ(image.GetContentFlags(), COverlayImage::kHasPicture);
    EXPECT_FALSE(image.HasIndexedRaster());
}

TEST_F(OverlayImageLoad, TheIdriversValueNamesTheLibraryThatRunsWhileTheViewDrawsNothing)
{
    std::string file = Write("stamp.tst", "stamp");
    COverlayImage& image = Image(file);
    Draw(image);
    EXPECT_TRUE(image.IsLoaded());
    // Driver calls fall strictly between 1801 and 1802. ffInit receives the file path, and ffExit
    // is the last call before 1802.
    std::vector<std::string> expected = {
        "1801",          "ffInit " + file + " 1 0", "ffValid #1",  "ffPages #1",
        "ffHeader #1 0", "ffContext #1 1",          "ffLoad #1 0", "ffExit #1",
        "1802"};
    EXPECT_EQ(HostDriver()->calls, expected);
    HostDriver()->calls.clear();
    // A second draw of a loaded image makes no driver call and sends neither message.
    Draw(image);
    EXPECT_TRUE(HostDriver()->calls.empty()) << "loaded once";
}

TEST_F(OverlayImageLoad, AFileWithoutDriverIsTriedAgainAndAFailingDriverIsNot)
{
    std::string file = Write("stamp.new", "stamp");
    COverlayImage& image = Image(file);
    Draw(image);
    EXPECT_FALSE(image.IsLoaded());
    EXPECT_TRUE(image.IsLoadable());
    EXPECT_EQ(HostDriver()->calls, (std::vector<std::string>{"1801", "1802"}));
    // An empty value, a bare prefix, and a prefix with only a description all leave the image
    // loadable, so it is tried again at the next draw.
    for (const char* value : {"", "01", "01,no library"})
    {
        Ini(std::string("[idrivers]\nnew=") + value + "\n");
        Draw(image);
        EXPECT_TRUE(image.IsLoadable()) << value;
    }

    Ini("[idrivers]\nnew=01libhostdrv_full.so\n");
    // Making ffValid fail turns this into a driver refusal. The image is then marked not loadable,
    // and the failed attempt still ends with ffExit and 1802.
    HostDriver()->statuses["ffValid"] = FF_CANNOT_OPEN;
    HostDriver()->calls.clear();
    Draw(image);
    EXPECT_FALSE(image.IsLoaded());
    EXPECT_FALSE(image.IsLoadable());
    EXPECT_EQ(HostDriver()->calls.back(), "1802");
    // No driver context may stay open after a failed load.
    EXPECT_EQ(HostDriver()->liveContexts, 0) << "ffExit ran";
    HostDriver()->calls.clear();
    Draw(image);
    EXPECT_EQ(HostDriver()->calls, (std::vector<std::string>{"1801", "1802"})) << "not tried again";

    // A library named in the ini that cannot be loaded also makes the image not loadable, unlike a
    // missing ini entry.
    Ini("[idrivers]\nnew=01libnowhere.so\n");
    COverlayImage& missing = Image(Write("other.new", "stamp"));
    Draw(missing);
    EXPECT_FALSE(missing.IsLoadable()) << "a library that does not load";
}

// An image whose driver refuses it for its size (out of image cache space,
// or of memory) tells the view it was drawn for, once, after the draw; a
// driver's other refusals say nothing, as before.
TEST_F(OverlayImageLoad, AnImageRefusedForItsSizeTellsTheViewOnce)
{
    // The step names which driver call is made to fail and the status it returns. told says
    // whether the view must receive that status.
    const struct
    {
        const char* step;
        int status;
        bool told;
    } cases[] = {
        {"ffHeader", FF_OUT_OF_CACHE, true},
        {"ffLoad", FF_OUT_OF_MEMORY, true},
        {"ffLoad", FF_OUT_OF_CACHE, true},
        {"ffValid", FF_CANNOT_OPEN, false},
        {"ffHeader", FF_CORRUPT, false},
    };
    int file = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.step) + " " + std::to_string(c.status));
        HostDriver()->Reset();
        HostDriver()->statuses[c.step] = c.status;
        COverlayImage& image = Image(Write("stamp" + std::to_string(file++) + ".tst", "stamp"));
        // The second draw must add no further message, so "once" is checked across two draws of
        // the same image.
        Draw(image);
        Draw(image);
        EXPECT_FALSE(image.IsLoaded());
        std::vector<WPARAM> told;
        MSG message;
        // PM_REMOVE empties the window's 1804 queue per case, so each case sees only its own
        // messages. The status arrives in wParam.
        while (PeekMessageA(&message, m_window, 1804, 1804, PM_REMOVE))
            told.push_back(message.wParam);
        EXPECT_EQ(told, c.told ? std::vector<WPARAM>{WPARAM(c.status)} : std::vector<WPARAM>{});
    }
}

TEST_F(OverlayImageLoad, PagesEntitiesAndTheStorageOfUnknownImagesAnswerZero)
{
    // A local registry, so the ids and images here stay apart from the global one.
    COverlayImageRegistry registry;
    int id = registry.Add("a.png", 0);
    COverlayImage& image = *registry.FindById(id);
    // An image that has never loaded reports one page. Its raster calls answer 0 or null until a
    // palette is set.
    EXPECT_EQ(image.GetPageCount(), 1);
    EXPECT_EQ(image.CreateRasterEntity(1), nullptr);
    EXPECT_EQ(image.AddScanline(nullptr, 0, 3), 0);
    EXPECT_EQ(image.SetRasterSize(4, 4, 3), 0);
    EXPECT_EQ(image.GetContentFlags(), 0);
    EXPECT_FALSE(image.LoadMetafile("nothing.emf", 0));
    // A palette makes the raster a colour one, drawn from the nearest row.
    OverlayPaletteEntry entries[] = {{255, 0, 0}, {0, 0, 255}};
    image.SetPalette(entries, 2);
    // With a palette set, the raster size is accepted and the image's raster becomes a colour one.
    EXPECT_EQ(image.SetRasterSize(4, 2, 0), 1);
    // In the colour row form built by EncodedRow in the raster tests, these bytes read as a 2-byte
    // length of 4 followed by entry 1.
    const uint8_t row[] = {4, 0, 1};
    EXPECT_EQ(image.AddScanline(row, 3, 0), 1);
    CRasterEntity* raster = image.FindRasterEntity(0);
    ASSERT_NE(raster, nullptr);
    EXPECT_EQ(raster->GetMode(), COverlayEntity::kColorRaster);
    EXPECT_EQ(raster->GetDrawAll(), 0);
    EXPECT_EQ(raster->GetScanlines().size(), 1u);
    EXPECT_TRUE(image.HasIndexedRaster());
    // The palette maps onto the view's, again only when the view's changed.
    CViewPalette palette;
    ASSERT_EQ(palette.Init(256, 1, 1), 1);
    // Blue's view index is looked up before mapping, so entry 1 of the image can be checked
    // against it.
    int blue = palette.FindIndex(RGB(0, 0, 255), 0);
    image.MapPalette(&palette);
    EXPECT_EQ(image.GetIndexMap()[1], blue);
    int red = palette.FindIndex(RGB(255, 0, 0), 0);
    // The second MapPalette follows a FindIndex for red, and entry 0 must then hold red's view
    // index.
    image.MapPalette(&palette);
    EXPECT_EQ(image.GetIndexMap()[0], red);

    // Storage calls for an id no image has answer 0 or null and must not create image 1 in the
    // global registry.
    CKernStorage storage;
    int before = int(GetOverlayImageRegistry()->FindById(1) != nullptr);
    EXPECT_EQ(storage.AddScanline(999, row, 3), 0);
    EXPECT_EQ(storage.SetRasterSize(999, 4, 4), 0);
    EXPECT_EQ(storage.SetPalette(999, entries, 2), nullptr);
    EXPECT_EQ(int(GetOverlayImageRegistry()->FindById(1) != nullptr), before);
}

// Ids are given from 1 in the order of Add. Document names match by exact case, so "PLAN.DWF" (id
// 4) is skipped.
TEST(COverlayImageRegistry, NextByDocumentNameWalksTheImagesOfOneDocument)
{
    COverlayImageRegistry registry;
    const char* documents[] = {"plan.dwf", "other.dwf", "plan.dwf", "PLAN.DWF", "plan.dwf"};
    for (const char* document : documents)
        registry.FindById(registry.Add("x.png", 0))->SetDocumentName(document);
    std::vector<int> ids;
    COverlayImage* image = nullptr;
    // NextByDocumentName moves the image cursor forward and returns its id. It returns 0 and
    // leaves the cursor null after the last match.
    while (int id = registry.NextByDocumentName(image, "plan.dwf"))
    {
        EXPECT_EQ(image->GetId(), id);
        ids.push_back(id);
    }
    EXPECT_EQ(ids, (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(image, nullptr);
    int unnamed = registry.AddUnnamed();
    EXPECT_EQ(registry.FindById(unnamed)->GetPageCount(), 0);
    registry.FindById(2)->SetDocumentName("");
    // With two images of one name, FindByName returns id 1, and after RemoveByName deletes that
    // one, it returns id 2.
    EXPECT_EQ(registry.FindByName("x.png")->GetId(), 1);
    registry.RemoveByName("x.png");
    EXPECT_EQ(registry.FindById(1), nullptr);
    EXPECT_EQ(registry.FindByName("x.png")->GetId(), 2);
}

// A .ktd page with a raster overlay read by the raster driver.
class OverlayOnPage : public PageWindowTest
{
protected:
    OverlayOnPage() : PageWindowTest("OverlayOnPageTest") {}

    void SetUp() override
    {
        PageWindowTest::SetUp();
        // The raster driver is taken from the built driver directory rather than a scratch link.
        setenv("PATH", KEPLAN_DRIVER_DIR, 1);
    }
};

TEST_F(OverlayOnPage, APngOverlayLoadsThroughTheRasterDriverAndShows)
{
    // The page's overlay line names the file relative to the scratch directory, where it is
    // copied.
    fs::copy_file(std::string(KEPLAN_TEST_DATA) + "/kernel/raster/bilevel.png", Scratch("bilevel.png"));
    // 4 x 3 inches in 400 x 300 pixels: the 16 x 4 image over 160 x 40 pixels at (100, 160).
    Open("ktd 1\npaper 0 0 4 3\npage\nimage vector\ncolour ink\noverlay \"bilevel.png\" 1.0 1.0 2.6 1.4\n",
         400, 300);
    CBackBuffer buffer;
    Render(buffer);
    ASSERT_EQ(m_view.overlays.size(), 1u);
    COverlayImage* image = GetOverlayImageRegistry()->FindById(m_view.overlays[0]);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->IsLoaded());
    // Ink at columns 2-5 of row 1, all of row 2, column 15 of row 3.
    std::string rows;
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 16; ++column)
            rows += Pixel(buffer, 100 + 10 * column + 5, 160 + 10 * row + 5) == RGB(0, 0, 0) ? 'X' : '.';
        rows += '\n';
    }
    EXPECT_EQ(rows, "................\n"
                    "..XXXX..........\n"
                    "XXXXXXXXXXXXXXXX\n"
                    "...............X\n");
    // Enlarged rows keep their height: ten device rows each.
    for (int y = 160; y < 200; ++y)
        EXPECT_EQ(Pixel(buffer, 130, y), y >= 170 && y < 190 ? RGB(0, 0, 0) : RGB(255, 255, 255)) << y;
    // x 99 is just left of the overlay. x 260 is the first column past its right edge, at 100 +
    // 160.
    EXPECT_EQ(Pixel(buffer, 99, 185), RGB(255, 255, 255));
    EXPECT_EQ(Pixel(buffer, 260, 185), RGB(255, 255, 255)) << "nothing past the right edge";
    // On failure the whole back buffer is written out so the drawing can be examined.
    if (HasFailure())
        StandInWriteBitmapPng(buffer.GetSection()->GetBitmap(), "overlay_on_page.png.actual");
}

// The rasters the overlay images decoded stay within their budget: past
// it, those least recently drawn are let go and read again from their files
// when next drawn, and the page shows the same pixels.
TEST_F(OverlayOnPage, DecodedOverlaysPastTheirBudgetAreLetGoAndReadAgainWhenDrawn)
{
    // Two separate files, so each overlay holds its own decoded raster and budget.
    for (const char* name : {"a.png", "b.png"})
        fs::copy_file(std::string(KEPLAN_TEST_DATA) + "/kernel/raster/bilevel.png", Scratch(name));
    // a lies over columns 50 to 170 and b over 200 to 320; both span rows 160 to 200.
    Open("ktd 1\npaper 0 0 4 3\npage\nimage vector\ncolour ink\noverlay \"a.png\" 0.5 1.0 1.7 1.4\n"
         "overlay \"b.png\" 2.0 1.0 3.2 1.4\n",
         400, 300);
    CBackBuffer first;
    Render(first);
    ASSERT_EQ(m_view.overlays.size(), 2u);
    COverlayImageRegistry* registry = GetOverlayImageRegistry();
    COverlayImage* a = registry->FindById(m_view.overlays[0]);
    COverlayImage* b = registry->FindById(m_view.overlays[1]);
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(a->IsLoaded() && b->IsLoaded());
    ASSERT_GT(a->GetHeldBytes(), 0u);
    // Row 2 of each is ink.
    ASSERT_EQ(Pixel(first, 100, 185), RGB(0, 0, 0));
    ASSERT_EQ(Pixel(first, 250, 185), RGB(0, 0, 0));
    // Room for one of them.
    registry->SetHeldBudget(a->GetHeldBytes());
    // With a let go, the next render must read it again. Room for one means only b, the one drawn
    // last, remains loaded afterwards.
    a->LetGo();
    CBackBuffer second;
    Render(second);
    EXPECT_EQ(a->IsLoaded() + b->IsLoaded(), 1);
    EXPECT_TRUE(b->IsLoaded()) << "the one drawn last stays";
    CBackBuffer third;
    Render(third);
    EXPECT_EQ(a->IsLoaded() + b->IsLoaded(), 1);
    // Every third pixel of both later renders must match the first, which was drawn with both
    // images held.
    for (const CBackBuffer* buffer : {&second, &third})
        for (int y = 0; y < 300; y += 3)
            for (int x = 0; x < 400; x += 3)
                ASSERT_EQ(Pixel(*buffer, x, y), Pixel(first, x, y)) << x << ", " << y;
    // The registry is global, so the budget is restored to 256 MiB and later tests keep all their
    // images.
    registry->SetHeldBudget(size_t(256) << 20);
}

} // namespace
