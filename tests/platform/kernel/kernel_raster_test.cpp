// Rasters reach the run slots row by row (column by column when the page is
// turned a quarter), cut to the area drawn; the runs are painted here into a
// grid as the control's run writers would paint them (PaintRuns), and
// compared with the picture expected.

#include "kernel_test_support.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

using testing::ElementsAre;

namespace
{

// Source pixels of a 4 x 3 raster, top row first.
const char* const kPattern[3] = {"X...", "XX..", "...X"};
// The same as two-colour scanlines: background run, ink run, ..., terminator.
const char* const kRaster = "ktd 1\npaper 0 0 4 3\npage\nimage bilevel\nraster 0 0 4 3 4 3\n"
                            "row 0001FEFFFF\nrow 0002FEFFFF\nrow 0301FEFFFF\n";

// Whether the device pixel shows ink, found by turning its centre back onto the paper.
bool InkAt(int orientation, int x, int y, int width, int height, int scale)
{
    double u = (x + 0.5) / scale, v = (height - (y + 0.5)) / scale;
    (void)width;
    double px, py;
    switch (orientation)
    {
        case 1:
            px = 4 - v, py = u;
            break;
        case 2:
            px = 4 - u, py = 3 - v;
            break;
        case 3:
            px = v, py = 3 - u;
            break;
        default:
            px = u, py = v;
            break;
    }
    int c = int(std::floor(px)), r = int(std::floor(3 - py));
    return c >= 0 && c < 4 && r >= 0 && r < 3 && kPattern[r][c] == 'X';
}

} // namespace

TEST(KernelRaster, RowsAndColumnsLandInTheirSlotsAtEveryOrientation)
{
    for (int o = 0; o < 4; ++o)
    {
        SCOPED_TRACE(o);
        CKernelSession session;
        CRecordingTables tables;
        int w = o % 2 ? 30 : 40, h = o % 2 ? 40 : 30;
        VuiHandle viewport = session.Open(kRaster, tables, w, h);
        vui_set_orient(viewport, o);
        vui_zoom_extents(viewport);
        ASSERT_EQ(session.Parse(viewport, tables), 1);
        int single = o % 2 ? VUI_DRAW_VERT_RUNS : VUI_DRAW_HORZ_RUNS;
        int other = o % 2 ? VUI_DRAW_HORZ_RUNS : VUI_DRAW_VERT_RUNS;
        EXPECT_FALSE(tables.Of(single).empty());
        EXPECT_TRUE(tables.Of(other).empty());
        int ink = tables.IndexOf(RGB(0, 0, 0));
        Grid grid = PaintRuns(tables, w, h, tables.IndexOf(RGB(255, 255, 255)));
        EXPECT_EQ(grid.outside, 0);
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                wrong += (grid.At(x, y) == ink) != InkAt(o, x, y, w, h, 10);
        EXPECT_EQ(wrong, 0);
    }
}

TEST(KernelRaster, RunsAreCutToTheAreaDrawn)
{
    for (int o = 0; o < 4; ++o)
    {
        SCOPED_TRACE(o);
        CKernelSession session;
        CRecordingTables tables;
        VuiHandle viewport = session.Open(kRaster, tables, 40, 40);
        vui_set_orient(viewport, o);
        vui_zoom_in(viewport, 3);
        RECT paint = {7, 9, 26, 23};
        ASSERT_EQ(session.Parse(viewport, tables, &paint), 1);
        Grid clipped = PaintRuns(tables, 40, 40, -2);
        ASSERT_EQ(session.Parse(viewport, tables), 1);
        Grid whole = PaintRuns(tables, 40, 40, -2);
        EXPECT_EQ(clipped.outside, 0);
        int inside = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
            {
                bool in = x >= paint.left && x < paint.right && y >= paint.top && y < paint.bottom;
                EXPECT_EQ(clipped.At(x, y), in ? whole.At(x, y) : -1) << x << "," << y;
                inside += in && whole.At(x, y) != -1;
            }
        EXPECT_GT(inside, 0);
    }
}

TEST(KernelRaster, DrawModesShrinkATwoColourRasterBySamplingInkOrGreys)
{
    // Ink in one pixel of every two by two block, drawn at half size.
    std::string text = "ktd 1\npaper 0 0 8 8\npage\nimage bilevel\nraster 0 0 8 8 8 8\n";
    for (int r = 0; r < 8; ++r)
        text += r % 2 ? "row 08FEFFFF\n" : "row 000101010101010101FEFFFF\n";
    struct Case
    {
        int mode;
        const char* what;
    };
    for (const Case& c : {Case{VUI_DRAW_MODE_SAMPLE, "sample"}, Case{VUI_DRAW_MODE_FULL, "ink wins"},
                          Case{VUI_DRAW_MODE_GRAY, "greys"}})
    {
        SCOPED_TRACE(c.what);
        CKernelSession session;
        CRecordingTables tables;
        VuiHandle viewport = session.Open(text, tables, 4, 4);
        vui_set_draw_mode(viewport, c.mode);
        EXPECT_DOUBLE_EQ(vui_get_zoom_absolute(viewport), 0.5);
        ASSERT_EQ(session.Parse(viewport, tables), 1);
        Grid grid = PaintRuns(tables, 4, 4, tables.IndexOf(RGB(255, 255, 255)));
        int expected = c.mode == VUI_DRAW_MODE_SAMPLE ? -1
                       : c.mode == VUI_DRAW_MODE_FULL
                           ? tables.IndexOf(RGB(0, 0, 0))
                           : tables.IndexOf(RGB(191, 191, 191)); // a quarter of the ink
        if (c.mode == VUI_DRAW_MODE_GRAY)
        {
            EXPECT_FALSE(tables.Of(VUI_DRAW_HORZ_COLOR_RUNS).empty());
        }
        for (int cell : grid.cells)
            EXPECT_EQ(cell, expected);
    }
}

TEST(KernelRaster, ColourRastersGoOutAsColourRunsWithTheBackgroundBetween)
{
    // red, green, green, blue; then a gap the row does not cover.
    const std::string text =
        "ktd 1\npaper 0 0 5 1\npage\nimage colour\nraster 0 0 5 1 5 1\n"
        "palette 255 0 0\npalette 0 255 0\npalette 0 0 255\nrow 010000 020001 010002 FFFF\n";
    for (int o : {0, 2})
    {
        SCOPED_TRACE(o);
        CKernelSession session;
        CRecordingTables tables;
        VuiHandle viewport = session.Open(text, tables, 50, 10);
        vui_set_orient(viewport, o);
        ASSERT_EQ(session.Parse(viewport, tables), 1);
        int red = tables.IndexOf(RGB(255, 0, 0)), green = tables.IndexOf(RGB(0, 255, 0)),
            blue = tables.IndexOf(RGB(0, 0, 255));
        auto rows = tables.Of(VUI_DRAW_HORZ_COLOR_RUNS);
        ASSERT_EQ(rows.size(), 10u);
        if (o == 0)
            EXPECT_THAT(rows[0]->runs, ElementsAre(0, red, 10, green, 30, blue, 40, 0, -1));
        else
            EXPECT_THAT(rows[0]->runs, ElementsAre(10, blue, 20, green, 40, red, 50, 0, -1));
        EXPECT_EQ(vui_get_image_type(viewport, 0), VUI_IMAGE_RASTER | VUI_IMAGE_COLORS);
    }
}

TEST(KernelRaster, InvertDrawsTheBackgroundOfATwoColourRasterInInk)
{
    CKernelSession session;
    CRecordingTables tables;
    VuiHandle viewport = session.Open(kRaster, tables, 40, 30);
    vui_set_invert(viewport, 1);
    ASSERT_EQ(session.Parse(viewport, tables), 1);
    int ink = tables.IndexOf(RGB(0, 0, 0));
    Grid grid = PaintRuns(tables, 40, 30, tables.IndexOf(RGB(255, 255, 255)));
    int wrong = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            wrong += (grid.At(x, y) == ink) == InkAt(0, x, y, 40, 30, 10);
    EXPECT_EQ(wrong, 0);
}

namespace
{

// Hashes the run lists a parse hands the run slots (FNV-1a, 64 bits).
uint64_t RunsDigest(const CRecordingTables& tables)
{
    uint64_t hash = 14695981039346656037ULL;
    auto add = [&](int value)
    {
        for (int k = 0; k < 4; ++k)
        {
            hash ^= uint8_t(value >> (8 * k));
            hash *= 1099511628211ULL;
        }
    };
    for (const HookCall& c : tables.calls)
    {
        if (c.slot != VUI_DRAW_HORZ_RUNS && c.slot != VUI_DRAW_VERT_RUNS && c.slot != VUI_DRAW_HORZ_COLOR_RUNS &&
            c.slot != VUI_DRAW_VERT_COLOR_RUNS)
            continue;
        add(c.slot);
        add(c.record.shape.runs.position);
        add(c.record.colorIndexCopy);
        for (int run : c.runs)
            add(run);
    }
    return hash;
}

} // namespace

TEST(KernelRaster, AScanPaintsTheSameRunsAtEveryViewAsItAlwaysHas)
{
    // 300 x 200 pixels of marks in bands, with noise, as two-colour rows.
    std::string rows;
    uint32_t seed = 1;
    for (int y = 0; y < 200; ++y)
    {
        std::string row = "row ";
        char hex[8];
        bool ink = false;
        for (int x = 0; x < 300;)
        {
            seed = seed * 1103515245 + 12345;
            int length = std::min(300 - x, int(1 + (seed >> 16) % (ink ? 5 : (y % 12 < 8 ? 9 : 80))));
            std::snprintf(hex, sizeof hex, "%02X", length);
            row += hex;
            x += length;
            ink = !ink;
        }
        rows += row + "FEFFFF\n";
    }
    // The same pixels at 100 dpi and at 142.857...: the views show them as
    // large, and the rounding of a resolution that is no binary fraction
    // moves no pixel.
    for (const char* paper : {"3 2", "2.1 1.4"})
    {
        SCOPED_TRACE(paper);
        const std::string text = std::string("ktd 1\npaper 0 0 ") + paper + "\npage\nimage bilevel\nraster 0 0 " +
                                 paper + " 300 200\n" + rows;
        uint64_t digest = 14695981039346656037ULL;
        for (int orientation = 0; orientation < 4; ++orientation)
            for (int mode : {VUI_DRAW_MODE_SAMPLE, VUI_DRAW_MODE_FULL, VUI_DRAW_MODE_GRAY})
                for (int invert : {0, 1})
                    for (int zoom : {0, 2, 8, -3})
                    {
                        CKernelSession session;
                        CRecordingTables tables;
                        VuiHandle viewport = session.Open(text, tables, 70, 50);
                        vui_set_orient(viewport, orientation);
                        vui_set_draw_mode(viewport, mode);
                        vui_set_invert(viewport, invert);
                        vui_zoom_extents(viewport);
                        if (zoom > 0)
                            vui_zoom_in(viewport, zoom);
                        else if (zoom < 0)
                            vui_zoom_out(viewport, -zoom);
                        ASSERT_EQ(session.Parse(viewport, tables), 1);
                        digest = (digest ^ RunsDigest(tables)) * 1099511628211ULL;
                    }
        // As the painter gave them once pixel edges that fall on a device
        // pixel's edge or centre were put there whatever the rounding.
        EXPECT_EQ(digest, 0x5a80b80e9925b099ULL);
    }
}
