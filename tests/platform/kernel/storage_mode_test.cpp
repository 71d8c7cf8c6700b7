// Storage mode: a driver run directly, as an overlay image runs one, sends
// its raster to the storage object (palette first, size, a row at a time)
// and leaves the documents alone, also from inside a paint.

#include "driver_test_support.h"
#include "raster_reader.h"

#include <gtest/gtest.h>
#include <cstdint>
#include <filesystem>
#include <functional>

namespace
{

// Every storage run in this file goes through this helper. The id defaults to 7, and the first
// test expects that value back on SetRasterSize.
int RunInStorage(CRecordingStorage& storage, const std::string& file, int id = 7)
{
    return DirectDriver().RunInStorage(storage, file, 0, nullptr, id);
}

TEST(StorageMode, ABiLevelRasterGoesToTheStorageObjectWithoutAPalette)
{
    CRecordingStorage storage;
    // The live-handle count is taken before the run and compared at the end, so the run must
    // release every kernel handle it opens.
    int live = StandInKernelLiveHandles();
    ASSERT_EQ(RunInStorage(storage, RasterFixture("bilevel.png")), FF_OK);
    // There are four AddScanline calls below but only one AddScanline entry in Order, so repeated
    // calls show up once there.
    EXPECT_EQ(storage.Order(), (std::vector<std::string>{"SetRasterSize", "AddScanline"}));
    auto size = storage.Of("SetRasterSize");
    ASSERT_EQ(size.size(), 1u);
    EXPECT_EQ(size[0]->id, 7);
    EXPECT_EQ(size[0]->a, 16);
    // b matches the four scanlines checked below.
    EXPECT_EQ(size[0]->b, 4);
    auto rows = storage.Of("AddScanline");
    ASSERT_EQ(rows.size(), 4u);
    const std::vector<uint8_t> expected[] = {
        {254, 0xFF, 0xFF}, {2, 4, 254, 0xFF, 0xFF}, {0, 16, 254, 0xFF, 0xFF}, {15, 1, 254, 0xFF, 0xFF}};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(rows[i]->bytes, expected[i]) << i;
    EXPECT_EQ(StandInKernelLiveHandles(), live);
}

TEST(StorageMode, APaletteRasterSendsItsPaletteFirst)
{
    CRecordingStorage storage;
    ASSERT_EQ(RunInStorage(storage, RasterFixture("palette.png")), FF_OK);
    EXPECT_EQ(storage.Order(), (std::vector<std::string>{"SetPalette", "SetRasterSize", "AddScanline"}));
    EXPECT_EQ(storage.Of("SetPalette")[0]->entries, (std::vector<int32_t>{255, 0, 0, 0, 255, 0, 0, 0, 255}));
    auto rows = storage.Of("AddScanline");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->bytes, (std::vector<uint8_t>{2, 0, 0, 2, 0, 1, 4, 0, 2, 0xFF, 0xFF, 0, 0}));
    EXPECT_EQ(rows[1]->bytes, (std::vector<uint8_t>{8, 0, 2, 0xFF, 0xFF, 0, 0}));
}

TEST(StorageMode, RowEncodingsSplitLongRunsAndEndEmptyRows)
{
    std::vector<uint8_t> out;
    // 300 background, then 100 ink.
    std::vector<uint8_t> bits(50, 0);
    // Bits are packed most significant first: x = 300 lands in byte 37 with mask 0x80 >> 4 = 0x08.
    for (int x = 300; x < 400; ++x)
        bits[size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
    crvraster::EncodeTwoColourRow(bits.data(), 400, out);
    EXPECT_EQ(out, (std::vector<uint8_t>{254, 0x2C, 0x01, 100, 254, 0xFF, 0xFF}));
    std::vector<uint8_t> blank(50, 0);
    // The same out vector is reused, so each encode must replace its contents rather than append
    // to them.
    crvraster::EncodeTwoColourRow(blank.data(), 400, out);
    EXPECT_EQ(out, (std::vector<uint8_t>{254, 0xFF, 0xFF}));
    // A colour row with no entries still gets a terminator.
    crvraster::EncodeColourRow(nullptr, 0, out);
    EXPECT_EQ(out, (std::vector<uint8_t>{0xFF, 0xFF, 0, 0}));
    // A run of 0xFFFF would read as the end: it is split around an empty run.
    std::vector<uint8_t> wide(70000 / 8 + 1, 0xFF);
    crvraster::EncodeTwoColourRow(wide.data(), 0xFFFF, out);
    EXPECT_EQ(out, (std::vector<uint8_t>{0, 254, 0xFE, 0xFF, 0, 1, 254, 0xFF, 0xFF}));
    std::vector<uint8_t> entries(70000, 3);
    crvraster::EncodeColourRow(entries.data(), 70000, out);
    EXPECT_EQ(out, (std::vector<uint8_t>{0xFE, 0xFF, 3, 0x72, 0x11, 3, 0xFF, 0xFF, 0, 0}));
}

TEST(StorageMode, DocumentsStayAsTheyWere)
{
    CDriverSession session;
    CRecordingTables tables;
    VuiHandle viewport = 0;
    int load = -1;
    ASSERT_EQ(session.Attach(session.Write("d.tst", "x"), viewport, tables, load), 0);
    VuiHandle document = vui_getDoc(session.folder, 0);
    int pages = vui_getDocPageCount(document);
    // The second parse makes the snapshot reflect the settled tables, so the comparison after the
    // storage runs sees only their effects.
    session.Parse(viewport, tables); // maps the colours once
    session.Parse(viewport, tables);
    auto before = tables.Slots();
    CRecordingStorage storage;
    ASSERT_EQ(RunInStorage(storage, RasterFixture("scan.tif")), FF_OK);
    ASSERT_EQ(RunInStorage(storage, RasterFixture("rgb.png")), FF_OK);
    EXPECT_EQ(vui_getDocPageCount(document), pages);
    EXPECT_EQ(vui_get_imagecount(viewport), 1);
    session.Parse(viewport, tables);
    EXPECT_EQ(tables.Slots(), before);
    // This releases the document taken at vui_getDoc.
    vui_putDoc(document);
}

TEST(StorageMode, AStorageLoadRunsInsideAPaintAndLeavesTheParseAlone)
{
    CKernelSession session;
    // The draw callback is a captureless lambda, so it can reach the storage and the result only
    // through statics.
    static CRecordingStorage* s_storage;
    static int s_status;
    CRecordingStorage storage;
    s_storage = &storage;
    // -1 means the load has not run yet. The callback checks it so that a second article draw does
    // not load the overlay again.
    s_status = -1;
    CRecordingTables tables;
    // The overlay image loads when its article is drawn.
    tables.inside = [](int slot, DrawRecord*)
    {
        if (slot == VUI_DRAW_ARTICLE && s_status == -1)
            s_status = RunInStorage(*s_storage, RasterFixture("scan.cal"), 3);
    };
    std::string overlay = session.Write("scan.cal", "");
    // This replaces the empty file Write created with the real raster, so the overlay path named
    // on the page opens a readable image.
    std::filesystem::copy_file(RasterFixture("scan.cal"), overlay, std::filesystem::copy_options::overwrite_existing);
    // The storage is registered for slot 0 before the page is opened. It is cleared at the end so
    // that no later code is left holding a pointer to this local object.
    vui_setstorage(0, &storage);
    VuiHandle viewport = session.Open(KtdPage("overlay \"scan.cal\" 1 1 5 5\nline 0 0 11 8.5\n"), tables);
    EXPECT_EQ(session.Parse(viewport, tables), 1);
    EXPECT_EQ(session.LastStatus(), 2);
    EXPECT_EQ(s_status, FF_OK);
    EXPECT_EQ(storage.Of("AddScanline").size(), 3u);
    // The id comes from the 3 passed inside the callback, not from the helper's default of 7.
    EXPECT_EQ(storage.Of("AddScanline")[0]->id, 3);
    // The pass went on past the overlay to the line.
    EXPECT_EQ(tables.Of(VUI_DRAW_LINE).size(), 1u);
    vui_setstorage(0, nullptr);
}

} // namespace
