// Raster overlay entities: the two row encodings decoded into the run
// lists of the run hooks, the walk over the destination in each
// orientation, and the pixels the hooks then draw.

#include "draw/hook_testing.h"
#include "draw/overlay_draw_request.h"
#include "draw/primitive_hooks.h"
#include "overlay/RasterEntity.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

// Joins run values with single spaces so a list compares against one expected string.
std::string Text(const std::vector<int>& runs)
{
    std::string text;
    for (int v : runs)
    {
        if (!text.empty())
            text += ' ';
        text += std::to_string(v);
    }
    return text;
}

// destLow to destHigh is where the whole row lands and visibleLow to visibleHigh the part that may
// be drawn. runs lists half-open spans ending with -1.
struct DecodeCase
{
    const char* name;
    Bytes data;
    int destLow, destHigh, visibleLow, visibleHigh;
    double scale;
    bool backward;
    const char* runs; // "" when nothing is drawn
};

// Each case's row decoded by a scanline of the kind, through the colour map.
template <class Scanline, size_t N>
void ExpectDecoded(const DecodeCase (&cases)[N], const uint8_t* colorMap)
{
    for (const DecodeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Scanline scanline;
        scanline.SetData(c.data.data(), int(c.data.size()));
        std::vector<int> runs;
        // drawn must be true exactly when the case expects some runs. The runs are compared only
        // then.
        bool drawn = c.backward ? scanline.DecodeBackward(colorMap, c.destLow, c.destHigh, c.visibleLow,
                                                          c.visibleHigh, c.scale, runs)
                                : scanline.DecodeForward(colorMap, c.destLow, c.destHigh, c.visibleLow,
                                                         c.visibleHigh, c.scale, runs);
        EXPECT_EQ(drawn, *c.runs != '\0');
        if (drawn)
        {
            EXPECT_EQ(Text(runs), c.runs);
        }
    }
}

TEST(CBiLevelScanline, DecodesRunsIntoSpansOfTheVisibleRange)
{
    // Lengths alternate background and ink, starting from destLow. "two, three, end" skips 2 from
    // 10 and inks 3, giving 12 to 15. A 0-length background joins two spans; 1 keeps them apart.
    // At scale 2, 1 and 2 become 2 to 6. At 0.1, the single ink pixel still gets one device pixel,
    // 2 to 3. Backward lays the row from destHigh leftwards, so 2 background and 3 ink give 95 to
    // 98.
    const DecodeCase cases[] = {
        {"two, three, end", {2, 3, 254, 0xFF, 0xFF}, 10, 100, 10, 100, 1, false, "12 15 -1"},
        {"a run of 300", {254, 0x2C, 0x01, 5, 254, 0xFF, 0xFF}, 0, 1000, 0, 1000, 1, false, "300 305 -1"},
        {"a 32-bit run", {255, 0x2C, 0x01, 0, 0, 5}, 0, 1000, 0, 1000, 1, false, "300 305 -1"},
        {"clipped on the left", {2, 10}, 0, 100, 5, 100, 1, false, "5 12 -1"},
        {"clipped on the right", {2, 10}, 0, 100, 0, 8, 1, false, "2 8 -1"},
        {"touching runs join", {2, 3, 0, 2}, 0, 100, 0, 100, 1, false, "2 7 -1"},
        {"a pixel of background stays", {2, 3, 1, 2}, 0, 100, 0, 100, 1, false, "2 5 6 8 -1"},
        {"a thin run keeps a pixel", {20, 1, 19}, 0, 4, 0, 4, 0.1, false, "2 3 -1"},
        {"doubled", {1, 2}, 0, 100, 0, 100, 2, false, "2 6 -1"},
        {"ends without terminator", {2, 3}, 0, 100, 0, 100, 1, false, "2 5 -1"},
        {"cut inside a length", {2, 3, 4, 254, 0x10}, 0, 100, 0, 100, 1, false, "2 5 -1"},
        {"cut before any ink", {2, 255, 1, 0}, 0, 100, 0, 100, 1, false, ""},
        {"ink beyond the visible range", {50, 3}, 0, 100, 0, 20, 1, false, ""},
        {"the empty row", {}, 0, 100, 0, 100, 1, false, ""},
        {"backward from the right edge", {2, 3}, 10, 100, 10, 100, 1, true, "95 98 -1"},
        {"backward, clipped", {2, 3, 1, 2}, 0, 10, 0, 6, 1, true, "2 4 5 6 -1"},
        {"backward down to the first pixel", {7, 3}, 0, 10, 0, 10, 1, true, "0 3 -1"},
    };
    // Bi-level rows take no colour map.
    ExpectDecoded<CBiLevelScanline>(cases, nullptr);
}

// An empty bi-level row is stored as its terminator alone. A colour row given length 0 is stored
// as the colour terminator whatever the pointer holds, and one given bytes is stored exactly as
// given.
TEST(CScanline, AnEmptyRowIsStoredAsItsTerminator)
{
    CBiLevelScanline bilevel;
    bilevel.SetData(nullptr, 0);
    EXPECT_EQ(bilevel.GetData(), (Bytes{254, 0xFF, 0xFF}));
    CColorScanline colour;
    const uint8_t some[] = {1, 0, 3};
    colour.SetData(some, 0);
    EXPECT_EQ(colour.GetData(), (Bytes{0xFF, 0xFF, 0, 0}));
    colour.SetData(some, 3);
    EXPECT_EQ(colour.GetData(), (Bytes{1, 0, 3}));
}

TEST(CColorScanline, SegmentsTakeTheColourOfTheRunThatCrossedTheirEnd)
{
    // Entry i maps to i + 10, so entry 1 appears as 11 and entry 2 as 12 in the run lists.
    uint8_t map[256];
    for (int i = 0; i < 256; ++i)
        map[i] = uint8_t(i + 10);
    // Colour lists alternate a position and a colour, close with the end position and colour 0,
    // then -1. "two runs" gives 3 pixels of entry 1 from 0 and 2 of entry 2 from 3. Backward lays
    // them from 10 leftwards: entry 1 over 7 to 10 and entry 2 over 5 to 7, still listed in
    // ascending order.
    const DecodeCase cases[] = {
        {"two runs", {3, 0, 1, 2, 0, 2, 0xFF, 0xFF}, 0, 10, 0, 10, 1, false, "0 11 3 12 5 0 -1"},
        {"half-pixel runs",
         {1, 0, 1, 1, 0, 2, 1, 0, 3, 1, 0, 4},
         0,
         10,
         0,
         10,
         0.5,
         false,
         "0 11 1 13 2 0 -1"},
        {"clipped on both sides", {4, 0, 1, 4, 0, 2, 4, 0, 3}, 0, 12, 2, 6, 1, false, "2 11 4 12 6 0 -1"},
        {"backward", {3, 0, 1, 2, 0, 2}, 0, 10, 0, 10, 1, true, "5 12 7 11 10 0 -1"},
        {"cut inside a record", {3, 0, 1, 2, 0}, 0, 10, 0, 10, 1, false, "0 11 3 0 -1"},
        {"nothing reaches the visible range", {3, 0, 1, 0xFF, 0xFF, 4, 0, 2}, 0, 10, 5, 10, 1, false, ""},
    };
    ExpectDecoded<CColorScanline>(cases, map);
}

// A drawing table whose run hooks write down the lists they get.
struct RunCall
{
    // Which hook slot was called, the row or column position it was given, and its run list as
    // text.
    int slot;
    int position;
    std::string runs;
};
// Shared by every RecordRuns instance. Each test clears it before drawing.
std::vector<RunCall> g_calls;
// When nonzero, the hook sets the host status to 1 once this many calls are logged. It is global,
// so the one test that sets it puts it back to 0.
int g_stopAfter = 0;

// Copies the run list up to its -1, logs it with the slot and position, and returns the host
// status. A nonzero return is what stops the walk.
template <int Slot>
int RecordRuns(DrawRecord* record)
{
    std::vector<int> runs;
    for (const int* r = record->shape.runs.runs; *r != -1; ++r)
        runs.push_back(*r);
    runs.push_back(-1);
    g_calls.push_back({Slot, record->shape.runs.position, Text(runs)});
    if (g_stopAfter != 0 && int(g_calls.size()) >= g_stopAfter)
        *record->host->status = 1;
    return *record->host->status;
}

// Only the four run slots are set; every other slot stays null.
std::array<VuiDrawHook, VUI_DRAW_SLOTS> RecordingTable()
{
    std::array<VuiDrawHook, VUI_DRAW_SLOTS> table{};
    table[VUI_DRAW_VERT_RUNS] = &RecordRuns<VUI_DRAW_VERT_RUNS>;
    table[VUI_DRAW_HORZ_RUNS] = &RecordRuns<VUI_DRAW_HORZ_RUNS>;
    table[VUI_DRAW_VERT_COLOR_RUNS] = &RecordRuns<VUI_DRAW_VERT_COLOR_RUNS>;
    table[VUI_DRAW_HORZ_COLOR_RUNS] = &RecordRuns<VUI_DRAW_HORZ_COLOR_RUNS>;
    return table;
}

// The clip rectangle goes in placement, and the run hooks are reached through drawTable.
COverlayDrawRequest Request(const void* table, RECT destination, RECT clip, int orientation = 0)
{
    COverlayDrawRequest request;
    request.drawTable = table;
    request.corners[0] = destination.left;
    request.corners[1] = destination.top;
    request.corners[2] = destination.right;
    request.corners[3] = destination.bottom;
    request.placement = clip;
    request.orientation = orientation;
    return request;
}

// Rows of one ink pixel at the start of each row.
void FillRows(CRasterEntity& raster, int rows, int width)
{
    // Each row is 0 background, 1 ink and the terminator, so only column 0 is inked.
    raster.SetRasterSize(uint32_t(width), uint32_t(rows));
    const uint8_t row[] = {0, 1, 254, 0xFF, 0xFF};
    for (int i = 0; i < rows; ++i)
        raster.AddScanline(row, sizeof row);
}

// 1000 rows over 100 device rows put ten source rows on each device row. With drawAll 1, all 1000
// rows are drawn, and calls 9 and 10 fall on device rows 0 and 1. With 0, one call per device row
// at positions 9 and 10. With 2, nothing is drawn.
TEST(CRasterEntity, ShrinkingDrawsEveryRowThatFallsOnADeviceRowOnlyWithDrawAll)
{
    auto table = RecordingTable();
    for (int drawAll : {1, 0, 2})
    {
        SCOPED_TRACE(drawAll);
        CRasterEntity raster;
        FillRows(raster, 1000, 10);
        raster.SetDrawAll(drawAll);
        COverlayDrawRequest request = Request(table.data(), {0, 0, 10, 100}, {0, 0, 200, 200});
        g_calls.clear();
        raster.Draw(request);
        EXPECT_EQ(int(g_calls.size()), drawAll == 1 ? 1000 : drawAll == 0 ? 100 : 0);
        if (g_calls.size() >= 20)
        {
            EXPECT_EQ(g_calls[9].position, drawAll == 1 ? 0 : 9);
            EXPECT_EQ(g_calls[10].position, drawAll == 1 ? 1 : 10);
        }
    }
}

// Destinations are half-open, so a 3-row or 3-column destination gets positions 0 to 2. Sideways
// turns draw columns through the vertical slot. Turns 2 and 3 mirror the ink to 3 to 4.
// Zero-height or zero-width destinations make no call.
TEST(CRasterEntity, RowsAndColumnsStopBeforeTheBottomAndRightEdges)
{
    auto table = RecordingTable();
    struct Case
    {
        int orientation;
        RECT destination;
        int slot;
        std::vector<int> positions;
        const char* runs; // of the first call
    } cases[] = {
        {0, {0, 0, 4, 3}, VUI_DRAW_HORZ_RUNS, {0, 1, 2}, "0 1 -1"},
        {1, {0, 0, 3, 4}, VUI_DRAW_VERT_RUNS, {0, 1, 2}, "0 1 -1"},
        {2, {0, 0, 4, 3}, VUI_DRAW_HORZ_RUNS, {0, 1, 2}, "3 4 -1"},
        {3, {0, 0, 3, 4}, VUI_DRAW_VERT_RUNS, {0, 1, 2}, "3 4 -1"},
        {4, {0, 0, 4, 3}, VUI_DRAW_HORZ_RUNS, {0, 1, 2}, "0 1 -1"},
        {0, {5, 5, 9, 5}, 0, {}, ""},
        {0, {5, 5, 5, 9}, 0, {}, ""},
        {1, {5, 5, 5, 9}, 0, {}, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.orientation);
        CRasterEntity raster;
        FillRows(raster, 3, 4);
        COverlayDrawRequest request = Request(table.data(), c.destination, {0, 0, 100, 100}, c.orientation);
        g_calls.clear();
        raster.Draw(request);
        std::vector<int> positions;
        for (const RunCall& call : g_calls)
        {
            positions.push_back(call.position);
            EXPECT_EQ(call.slot, c.slot);
        }
        EXPECT_EQ(positions, c.positions);
        if (!g_calls.empty())
        {
            EXPECT_EQ(g_calls[0].runs, c.runs);
        }
    }
}

// The third call sets the status, so none of the remaining 47 rows is drawn.
TEST(CRasterEntity, AHookThatStopsThePassStopsTheWalk)
{
    auto table = RecordingTable();
    CRasterEntity raster;
    FillRows(raster, 50, 4);
    COverlayDrawRequest request = Request(table.data(), {0, 0, 4, 50}, {0, 0, 100, 100});
    g_calls.clear();
    g_stopAfter = 3;
    raster.Draw(request);
    g_stopAfter = 0;
    EXPECT_EQ(g_calls.size(), 3u);
}

// A raster with no size draws nothing even though it holds a row. A size of 10 rows with one row
// given draws only that row.
TEST(CRasterEntity, WithoutSizeOrRowsNothingIsDrawn)
{
    auto table = RecordingTable();
    CRasterEntity unsized;
    const uint8_t row[] = {0, 1};
    unsized.AddScanline(row, 2);
    CRasterEntity fewer;
    fewer.SetRasterSize(4, 10);
    fewer.AddScanline(row, 2);
    COverlayDrawRequest request = Request(table.data(), {0, 0, 4, 10}, {0, 0, 100, 100});
    g_calls.clear();
    unsized.Draw(request);
    EXPECT_TRUE(g_calls.empty());
    fewer.Draw(request);
    EXPECT_EQ(g_calls.size(), 1u) << "rows that never came draw nothing";
}

// A 3 by 2 image: ink at (0, 0), (0, 1) and (1, 1); the same in two colours.
const char* const kTurned[] = {
    "X..\n"
    "XX.\n",
    "XX\n"
    "X.\n"
    "..\n",
    ".XX\n"
    "..X\n",
    "..\n"
    ".X\n"
    "XX\n",
    "X..\n"
    "XX.\n",
};

// The destinations below start at (4, 4), so the picture is read from that offset.
std::string Picture(const CHookTarget& target, int width, int height)
{
    std::string text;
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
            text += target.Ink(x + 4, y + 4) ? 'X' : '.';
        text += '\n';
    }
    return text;
}

// The real hooks draw into a 16 by 16 target in every orientation, from a bi-level raster and from
// a colour raster with the same ink.
TEST(CRasterEntity, ASmallImageTurnsClockwiseByItsOrientation)
{
    std::array<VuiDrawHook, VUI_DRAW_SLOTS> table{};
    table[VUI_DRAW_VERT_RUNS] = &HookVertRuns;
    table[VUI_DRAW_HORZ_RUNS] = &HookHorzRuns;
    table[VUI_DRAW_VERT_COLOR_RUNS] = &HookVertColorRuns;
    table[VUI_DRAW_HORZ_COLOR_RUNS] = &HookHorzColorRuns;
    for (bool colour : {false, true})
        for (int q = 0; q <= 4; ++q)
        {
            SCOPED_TRACE(std::string(colour ? "colour " : "bi-level ") + std::to_string(q));
            CHookTarget target(16, 16, {RGB(255, 0, 0)});
            CRasterEntity raster;
            raster.SetRasterSize(3, 2);
            if (colour)
            {
                // Entry 0 white, entry 1 red (view index 2).
                raster.SetMode(COverlayEntity::kColorRaster);
                // Colour rows are 2-byte lengths with an entry: row 0 is 1 pixel of entry 1 and 2
                // of entry 0, and row 1 is 2 of entry 1 and 1 of entry 0.
                const uint8_t row0[] = {1, 0, 1, 2, 0, 0, 0xFF, 0xFF};
                const uint8_t row1[] = {2, 0, 1, 1, 0, 0, 0xFF, 0xFF};
                raster.AddScanline(row0, sizeof row0);
                raster.AddScanline(row1, sizeof row1);
            }
            else
            {
                // The same picture bi-level: row 0 inks 1 pixel from the left, row 1 inks 2.
                const uint8_t row0[] = {0, 1, 254, 0xFF, 0xFF};
                const uint8_t row1[] = {0, 2, 254, 0xFF, 0xFF};
                raster.AddScanline(row0, sizeof row0);
                raster.AddScanline(row1, sizeof row1);
            }
            bool sideways = q == 1 || q == 3;
            int width = sideways ? 2 : 3, height = sideways ? 3 : 2;
            COverlayDrawRequest request =
                Request(table.data(), {4, 4, 4 + width, 4 + height}, {0, 0, 16, 16}, q);
            request.dc = target.picture.DC();
            request.palette = &target.palette;
            request.colorIndexes[0] = 0;
            // The map sends entry 0 to view index 1 and entry 1 to view index 2.
            const uint8_t map[256] = {1, 2};
            request.colorMap = map;
            raster.Draw(request);
            EXPECT_EQ(Picture(target, width, height), kTurned[q]);
            if (colour)
            {
                // One inked cell of each turned picture must be red, so the colour went through
                // the map and did not just count as ink.
                EXPECT_EQ(target.At(4 + (q == 2 ? 2 : 0) + (q == 1 ? 1 : 0), 4 + (q == 3 ? 2 : 0)),
                          RGB(255, 0, 0));
            }
        }
}

// A 7 by 7 diagonal stretched by an uneven factor, drawn whole and through a clip of 6 by 7
// pixels. The clipped target must hold exactly the whole drawing's ink inside the clip and nothing
// outside it.
TEST(CRasterEntity, AClippedDrawingIsTheWholeDrawingInsideTheClip)
{
    std::array<VuiDrawHook, VUI_DRAW_SLOTS> table{};
    table[VUI_DRAW_VERT_RUNS] = &HookVertRuns;
    table[VUI_DRAW_HORZ_RUNS] = &HookHorzRuns;
    // A diagonal of 7 by 7 source pixels stretched over 17 by 13.
    CRasterEntity raster;
    raster.SetRasterSize(7, 7);
    for (uint8_t i = 0; i < 7; ++i)
    {
        // Row i has i background pixels and then one ink pixel, which makes the diagonal.
        const uint8_t row[] = {i, 1, 254, 0xFF, 0xFF};
        raster.AddScanline(row, sizeof row);
    }
    for (int q = 0; q <= 3; ++q)
    {
        SCOPED_TRACE(q);
        bool sideways = q == 1 || q == 3;
        RECT destination = {2, 3, 2 + (sideways ? 13 : 17), 3 + (sideways ? 17 : 13)};
        CHookTarget whole(24, 24), clipped(24, 24);
        for (CHookTarget* target : {&whole, &clipped})
        {
            RECT clip = target == &whole ? RECT{0, 0, 24, 24} : RECT{5, 6, 11, 13};
            COverlayDrawRequest request = Request(table.data(), destination, clip, q);
            request.dc = target->picture.DC();
            request.palette = &target->palette;
            raster.Draw(request);
        }
        int inkInside = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x)
            {
                bool inside = x >= 5 && x < 11 && y >= 6 && y < 13;
                inkInside += inside && whole.Ink(x, y);
                ASSERT_EQ(clipped.Ink(x, y), inside && whole.Ink(x, y)) << x << "," << y;
            }
        // At least 6 inked pixels inside keeps the comparison from passing on a clip that contains
        // no ink at all.
        EXPECT_GE(inkInside, 6);
    }
}

// Rows as a driver encodes them: a pixel's value (ink 0 or 1, or its
// entry) for each column; runs of one value, two-colour lengths from the
// background on, colour records of at most 0xFFFE pixels; the end.
Bytes EncodedRow(const std::vector<uint8_t>& pixels, bool colour)
{
    Bytes out;
    const auto length = [&out](uint32_t n)
    {
        if (n < 254)
            out.push_back(uint8_t(n));
        else
            out.insert(out.end(), {255, uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)});
    };
    size_t x = 0;
    uint8_t current = 0;
    while (x < pixels.size())
    {
        size_t end = x;
        const uint8_t value = pixels[x];
        // Colour runs are cut at 0xFFFE pixels, so no record's length reads as FF FF, which begins
        // the colour terminator.
        while (end < pixels.size() && pixels[end] == value && (!colour || end - x < 0xFFFE))
            ++end;
        if (colour)
            out.insert(out.end(), {uint8_t(end - x), uint8_t((end - x) >> 8), value});
        else if (value == current)
            length(uint32_t(end - x));
        else
        {
            // A run of the other colour first, empty.
            length(0);
            length(uint32_t(end - x));
        }
        // After a bi-level run the next expected value is its opposite. Adjacent runs always
        // differ, so the empty run is only ever written first.
        current = colour ? 0 : uint8_t(!value);
        x = end;
    }
    if (colour)
        out.insert(out.end(), {0xFF, 0xFF, 0, 0});
    else
        out.insert(out.end(), {254, 0xFF, 0xFF});
    return out;
}

struct ManyRuns
{
    const char* what;
    bool colour;
    // For example, 1 for two-valued pixels and 8 for 256 entries.
    int bits; // what a packed row of its pixels takes a pixel
    std::function<uint8_t(int x, int y, std::minstd_rand& random)> pixel;
};

// Each picture changes value every pixel or every few pixels, so its encoding has at least one run
// per change.
const ManyRuns kManyRuns[] = {
    {"a one-bit checkerboard", false, 1, [](int x, int y, std::minstd_rand&) { return uint8_t((x + y) % 2); }},
    {"one-bit noise", false, 1, [](int, int, std::minstd_rand& random) { return uint8_t(random() % 2); }},
    {"a checkerboard of two entries", true, 1,
     [](int x, int y, std::minstd_rand&) { return uint8_t((x + y) % 2); }},
    {"noise of 256 entries", true, 8, [](int, int, std::minstd_rand& random) { return uint8_t(random()); }},
    {"runs of three pixels of 16 entries", true, 4,
     [](int x, int y, std::minstd_rand&) { return uint8_t((x / 3 + y) % 16); }},
};

// The pixels of a picture's rows, as many rows as asked.
std::vector<std::vector<uint8_t>> RowsOf(const ManyRuns& c, int width, int height)
{
    // A fixed seed gives the same noise each call, so each test sees deterministic rows.
    std::minstd_rand random(5);
    auto rows = std::vector<std::vector<uint8_t>>(size_t(height), std::vector<uint8_t>(size_t(width)));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rows[size_t(y)][size_t(x)] = c.pixel(x, y, random);
    return rows;
}

// A raster whose rows break into a run at every pixel or few holds them
// packed: no more than its pixels packed and the rows' own objects, where
// their encodings take up to eight times that.
TEST(CRasterEntity, RowsOfManyRunsAreHeldWithinTheirPixelsPacked)
{
    const int width = 4096, height = 256;
    for (const ManyRuns& c : kManyRuns)
    {
        SCOPED_TRACE(c.what);
        CRasterEntity raster;
        raster.SetMode(c.colour ? COverlayEntity::kColorRaster : COverlayEntity::kBiLevelRaster);
        raster.SetRasterSize(width, height);
        for (const std::vector<uint8_t>& pixels : RowsOf(c, width, height))
        {
            const Bytes row = EncodedRow(pixels, c.colour);
            raster.AddScanline(row.data(), int(row.size()));
        }
        ASSERT_EQ(raster.GetScanlines().size(), size_t(height));
        // Packed bits rounded up to whole bytes, plus 4 for a colour row. At 4096 wide that is 512
        // bytes at 1 bit and 4100 at 8 bits. Each row is allowed 64 more bytes.
        const size_t packedRow = (size_t(width) * size_t(c.bits) + 7) / 8 + (c.colour ? 4 : 0);
        EXPECT_LE(raster.HeldBytes(), size_t(height) * (packedRow + 64));
    }
    // Rows of few runs stay as they came.
    CRasterEntity lines;
    lines.SetRasterSize(width, 2);
    // 100 background, 3 ink and the terminator: few runs, so the row keeps its bytes and has 0
    // packed bits.
    const uint8_t row[] = {100, 3, 254, 0xFF, 0xFF};
    lines.AddScanline(row, sizeof row);
    lines.AddScanline(row, sizeof row);
    EXPECT_EQ(lines.GetScanlines()[1]->GetData(), Bytes(row, row + sizeof row));
    EXPECT_EQ(lines.GetScanlines()[1]->GetPackedBits(), 0);
}

// A row kept packed gives the hooks the run lists its encoding gives, at
// every scale, either way along, seen through any part of the row; so does
// a colour row whose runs end before the width, and a two-colour row whose
// runs go past it.
TEST(CRasterEntity, PackedRowsDecodeAsTheirEncodingsDo)
{
    const int width = 300, height = 6;
    std::vector<std::pair<std::string, std::vector<std::pair<bool, Bytes>>>> pictures;
    for (const ManyRuns& c : kManyRuns)
    {
        std::vector<std::pair<bool, Bytes>> rows;
        for (const std::vector<uint8_t>& pixels : RowsOf(c, width, height))
            rows.push_back({c.colour, EncodedRow(pixels, c.colour)});
        pictures.push_back({c.what, rows});
    }
    // 283 colour pixels, 17 short of the width, whose values step by 7 truncated to a byte.
    std::vector<uint8_t> early(width - 17);
    for (size_t x = 0; x < early.size(); ++x)
        early[x] = uint8_t(x * 7);
    // 340 pixels, 40 past the width, inked at every third column.
    std::vector<uint8_t> past(width + 40);
    for (size_t x = 0; x < past.size(); ++x)
        past[x] = uint8_t(x % 3 == 0);
    pictures.push_back({"colour runs that end early", {{true, EncodedRow(early, true)}}});
    pictures.push_back({"two-colour runs past the width", {{false, EncodedRow(past, false)}}});
    uint8_t map[256];
    // A reversing map, so a packed row that skipped the map would not match.
    for (int i = 0; i < 256; ++i)
        map[i] = uint8_t(255 - i);
    struct View
    {
        int destLow, destHigh, visibleLow, visibleHigh;
    };
    // Views include the whole row, shrunk, exact, shifted left of 0 and cut, enlarged and offset,
    // and a one-pixel window at 333.
    const View views[] = {
        {0, 9, 0, 9}, {0, 111, 0, 111}, {0, 300, 0, 300}, {-40, 260, 0, 200}, {5, 755, 100, 400}, {0, 900, 333, 334},
    };
    for (const auto& [what, rows] : pictures)
        for (const auto& [colour, bytes] : rows)
        {
            SCOPED_TRACE(what);
            std::unique_ptr<CScanline> encoded, packed;
            if (colour)
                encoded = std::make_unique<CColorScanline>(), packed = std::make_unique<CColorScanline>();
            else
                encoded = std::make_unique<CBiLevelScanline>(), packed = std::make_unique<CBiLevelScanline>();
            encoded->SetData(bytes.data(), int(bytes.size()));
            // Packing must succeed and take fewer bytes than the encoding. Both rows must then
            // agree in return value and run text for every view and direction.
            ASSERT_TRUE(packed->SetPacked(bytes.data(), int(bytes.size()), width));
            EXPECT_LT(packed->GetData().size(), bytes.size());
            for (const View& v : views)
                for (bool backward : {false, true})
                {
                    SCOPED_TRACE(std::to_string(v.destLow) + " " + std::to_string(v.destHigh) + " " +
                                 std::to_string(v.visibleLow) + " " + std::to_string(backward));
                    // The scale fills the destination with the 300 pixels; for example, 0 to 111
                    // gives 0.37.
                    const double scale = double(v.destHigh - v.destLow) / width;
                    std::vector<int> fromEncoded, fromPacked;
                    const auto decode = [&](const CScanline& row, std::vector<int>& runs)
                    {
                        return backward ? row.DecodeBackward(map, v.destLow, v.destHigh, v.visibleLow,
                                                             v.visibleHigh, scale, runs)
                                        : row.DecodeForward(map, v.destLow, v.destHigh, v.visibleLow,
                                                            v.visibleHigh, scale, runs);
                    };
                    EXPECT_EQ(decode(*packed, fromPacked), decode(*encoded, fromEncoded));
                    EXPECT_EQ(Text(fromPacked), Text(fromEncoded));
                }
        }
}

// A size past the raster driver's limits is refused and keeps no row; the
// largest within them is not.
TEST(CRasterEntity, ASizePastTheLimitsIsRefusedAndKeepsNoRow)
{
    // Each side may reach 100000 but not 100001. The accepted sizes hold 1,073,700,000 and
    // 1,073,741,824 pixels; the refused square holds 1,600,000,000.
    const struct
    {
        uint32_t width, height;
        bool refused;
    } cases[] = {
        {40000, 40000, true}, {100001, 1, true}, {1, 100001, true}, {100000, 10737, false}, {32768, 32768, false},
    };
    const uint8_t row[] = {0, 1, 254, 0xFF, 0xFF};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        CRasterEntity raster;
        raster.SetRasterSize(c.width, c.height);
        // A row added after a refused size must not be kept.
        raster.AddScanline(row, sizeof row);
        EXPECT_EQ(raster.IsRefused(), c.refused);
        EXPECT_EQ(raster.GetScanlines().size(), c.refused ? 0u : 1u);
    }
}

} // namespace
