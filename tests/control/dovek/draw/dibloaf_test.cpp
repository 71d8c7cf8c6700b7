/*
 * Checks the raster writers (single-colour and colour run hooks at 1, 4 and 8 bits, span writers,
 * rectangle fill and target set-up) first against raw bottom-up memory, then against the same
 * drawing done through GDI. RawTarget owns guarded memory and makes it the current target in its
 * constructor, and Runs and Rect build the DrawRecord each hook reads. The hooks, GetRasterTarget
 * and the span writers all act on whichever target was set last, so every test sets its target
 * before calling them. GdiSection lets a byte image be compared with one-pixel device lines.
 */
#include "draw/back_buffer.h"
#include "draw/dibloaf.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{

// Bits per pixel for a depth code; any code other than the 1- and 4-bit ones counts as 8.
int BitsPerPixel(int depth)
{
    return depth == RASTER_DEPTH_1 ? 1 : depth == RASTER_DEPTH_4 ? 4 : 8;
}

// Label for SCOPED_TRACE, so a failing loop iteration names its depth.
const char* DepthName(int depth)
{
    return depth == RASTER_DEPTH_1 ? "1 bit" : depth == RASTER_DEPTH_4 ? "4 bits" : "8 bits";
}

// Pixels of a bottom-up target in memory of their own, with guard bytes on
// both sides; every byte starts as `fill`.
class RawTarget
{
public:
    // Bytes before and after the pixels. A stray write that lands in them shows up in
    // ChangedOutsidePixels; one that lands further off does not.
    static constexpr size_t kGuard = 64;

    // Rows are padded to whole 32-bit words: width 10 at 8 bits gives (80 + 31) / 32 * 4 = 12
    // bytes, and at 4 bits (40 + 31) / 32 * 4 = 8.
    RawTarget(int depth, int width, int height, int background, uint8_t fill = 0xA5)
        : depth(depth), width(width), height(height), stride((width * BitsPerPixel(depth) + 31) / 32 * 4),
          m_memory(kGuard + size_t(stride * height) + kGuard, fill)
    {
        // A clear flag of 0 keeps every byte at `fill`, so untouched pixels stay recognisable. The
        // target now points into this object's memory, which must outlive every writer call made
        // against it.
        RasterSetTarget(depth, Bits(), stride, width, height, background, 0);
    }

    // First pixel byte, just past the front guard; the target's bits point here.
    uint8_t* Bits() { return m_memory.data() + kGuard; }
    const std::vector<uint8_t>& Memory() const { return m_memory; }
    // Byte offset of (x, y) from the first pixel byte. Rows are stored bottom-up, so y = 0 is the
    // last row: with height 4 and stride 12, (0, 0) is at 36. x is added as a byte count, so at 4
    // and 1 bits only x = 0 gives a true offset, the row start.
    size_t Offset(int x, int y) const { return size_t((height - 1 - y) * stride) + size_t(x); }
    uint8_t Byte(size_t offset) const { return m_memory[kGuard + offset]; }
    // Reads one pixel's index. At 4 bits an even x is the high nibble and an odd x the low one; at
    // 1 bit, x = 0 is bit 7 of the row's first byte.
    uint32_t At(int x, int y) const
    {
        const uint8_t* row = m_memory.data() + kGuard + size_t((height - 1 - y) * stride);
        switch (depth)
        {
            case RASTER_DEPTH_8:
                return row[x];
            case RASTER_DEPTH_4:
                return x & 1 ? row[x / 2] & 0xF : row[x / 2] >> 4;
            default:
                return (row[x / 8] >> (7 - x % 8)) & 1;
        }
    }
    // The first bit that changed since `before` and belongs to no pixel
    // (guard bytes, row padding), or "".
    std::string ChangedOutsidePixels(const std::vector<uint8_t>& before) const
    {
        // Scans bit by bit, most significant first, which is the order At uses for 1-bit pixels;
        // `before` must be a snapshot of the same size.
        for (size_t bit = 0; bit < m_memory.size() * 8; ++bit)
        {
            size_t byte = bit / 8;
            if (((m_memory[byte] ^ before[byte]) & (0x80 >> bit % 8)) == 0)
                continue;
            // A changed bit is a pixel bit when it lies in the pixel area and its position within
            // the row is below width times bits per pixel. With width 13 at 4 bits the stride is
            // 8, so bits 52 to 63 of each row are padding.
            bool pixel = byte >= kGuard && byte < kGuard + size_t(stride * height) &&
                         (byte - kGuard) % size_t(stride) * 8 + bit % 8 < size_t(width * BitsPerPixel(depth));
            if (!pixel)
                return "bit " + std::to_string(bit % 8) + " of byte " + std::to_string(byte);
        }
        // Empty means every changed bit belongs to a pixel.
        return "";
    }

    // Public so tests can check the stride; set once in the constructor.
    int depth, width, height, stride;

private:
    std::vector<uint8_t> m_memory;
};

// Builds a run record whose runs pointer refers into `list`, so the vector must stay alive and
// unresized while the record is in use. Lists end at -1. Single-colour writers read (start, end)
// pairs with the end excluded; colour writers read (start, colour) pairs, where each stretch ends
// at the next start. `position` is the row for horizontal writers and the column for vertical
// ones.
DrawRecord Runs(std::vector<int>& list, int position, int color = 0)
{
    DrawRecord record{};
    // Both colour fields get the same value.
    record.colorIndex = record.colorIndexCopy = color;
    record.shape.runs.runs = list.data();
    record.shape.runs.position = position;
    return record;
}

// A filled rectangle record; the corners may come in either order, as the fill test shows.
DrawRecord Rect(int left, int top, int right, int bottom, int color)
{
    DrawRecord record{};
    record.colorIndex = record.colorIndexCopy = color;
    record.fill = 1;
    record.shape.rect = {left, top, right, bottom};
    return record;
}

// One run hook, with a flag telling which kind of run list it reads.
struct Writer
{
    const char* name;
    VuiDrawHook hook;
    bool colourRuns;
};

// All twelve writers, so the fuzz test and the empty-target test cover every depth, direction and
// kind.
const Writer kWriters[] = {
    {"RasterVertRuns8", RasterVertRuns8, false},
    {"RasterHorzRuns8", RasterHorzRuns8, false},
    {"RasterVertColorRuns8", RasterVertColorRuns8, true},
    {"RasterHorzColorRuns8", RasterHorzColorRuns8, true},
    {"RasterVertRuns4", RasterVertRuns4, false},
    {"RasterHorzRuns4", RasterHorzRuns4, false},
    {"RasterVertColorRuns4", RasterVertColorRuns4, true},
    {"RasterHorzColorRuns4", RasterHorzColorRuns4, true},
    {"RasterVertRuns1", RasterVertRuns1, false},
    {"RasterHorzRuns1", RasterHorzRuns1, false},
    {"RasterVertColorRuns1", RasterVertColorRuns1, true},
    {"RasterHorzColorRuns1", RasterHorzColorRuns1, true},
};

} // namespace

// Width 10 at 8 bits gives stride 12, and row 0 of a 4-row bottom-up target starts at (4 - 1 - 0)
// * 12 = 36. The run from 2 up to 5 must therefore write 7 into bytes 38, 39 and 40, and every
// other byte, guards included, must stay 0.
TEST(RasterBackEnd, AHorizontalRunWritesItsBytesInTheTopRowAtTheEndOfABottomUpTarget)
{
    RawTarget target(RASTER_DEPTH_8, 10, 4, 0, 0);
    ASSERT_EQ(target.stride, 12);
    std::vector<int> runs = {2, 5, -1};
    DrawRecord record = Runs(runs, 0, 0x1107);
    EXPECT_EQ(RasterHorzRuns8(&record), 0);
    std::vector<uint8_t> expected(target.Memory().size(), 0);
    for (size_t i : {36u + 2, 36u + 3, 36u + 4})
        expected[RawTarget::kGuard + i] = 7;
    EXPECT_EQ(target.Memory(), expected);
}

TEST(RasterBackEnd, ColourRunsInTheTransparentColourLeaveTheirPixels)
{
    RawTarget target(RASTER_DEPTH_8, 10, 4, 9, 0xEE);
    // Row 2 gets colour 7 on x 0 to 2. Colour 9, the transparent background, on x 3 to 5 leaves
    // 0xEE in place. Colour 0 at 6 has no following start, so it draws nothing.
    std::vector<int> runs = {0, 7, 3, 9, 6, 0, -1};
    DrawRecord record = Runs(runs, 2);
    RasterHorzColorRuns8(&record);
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(target.At(x, 2), x < 3 ? 7u : 0xEEu) << x;
}

TEST(RasterBackEnd, AFourBitRunKeepsTheOtherNibbleOfItsFirstByte)
{
    // Pixels 1 to 3 at 4 bits: byte 0 keeps its high nibble A and takes 5 in its low one, byte 1
    // holds pixels 2 and 3, and byte 2 (pixels 4 and 5) keeps 0xAB.
    RawTarget target(RASTER_DEPTH_4, 10, 4, 0, 0xAB);
    std::vector<int> runs = {1, 4, -1};
    DrawRecord record = Runs(runs, 1, 5);
    RasterHorzRuns4(&record);
    size_t row = target.Offset(0, 1);
    EXPECT_EQ(target.Byte(row), 0xA5);
    EXPECT_EQ(target.Byte(row + 1), 0x55);
    EXPECT_EQ(target.Byte(row + 2), 0xAB);
}

TEST(RasterBackEnd, OneBitRunsWriteInkTheBackgroundDecidesWhichBit)
{
    struct Case
    {
        int background;
        uint8_t fill;
        uint32_t ink;
    };
    // The ink bit is the opposite of the background: background 1 on a 0xFF fill inks 0, and
    // background 0 on a 0x00 fill inks 1.
    for (const Case& c : {Case{1, 0xFF, 0}, Case{0, 0x00, 1}})
    {
        SCOPED_TRACE(c.background);
        RawTarget target(RASTER_DEPTH_1, 20, 3, c.background, c.fill);
        // Row 1 gets x 3 to 11 and x 15. Column 0 gets rows 0 and 1, since the end row 2 is
        // excluded.
        std::vector<int> runs = {3, 12, 15, 16, -1};
        DrawRecord record = Runs(runs, 1, 1 - c.ink); // the record's colour plays no part
        RasterHorzRuns1(&record);
        std::vector<int> column = {0, 2, -1};
        DrawRecord down = Runs(column, 0, 1 - c.ink);
        RasterVertRuns1(&down);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 20; ++x)
            {
                bool inked = (y == 1 && ((x >= 3 && x < 12) || x == 15)) || (x == 0 && y < 2);
                EXPECT_EQ(target.At(x, y), inked ? c.ink : 1 - c.ink) << x << "," << y;
            }
    }
}

TEST(RasterBackEnd, VerticalRunsWalkDownTheirColumnAtEveryDepth)
{
    // Only the 8-bit-named hooks are called, yet the expected pixels must hold at 4 and 1 bits
    // too, so the test relies on the writers following the current target's depth.
    for (int depth : {RASTER_DEPTH_8, RASTER_DEPTH_4, RASTER_DEPTH_1})
    {
        SCOPED_TRACE(DepthName(depth));
        RawTarget target(depth, 9, 6, 0, 0);
        std::vector<int> runs = {1, 3, 4, 5, -1};
        DrawRecord record = Runs(runs, 3, 1);
        RasterVertRuns8(&record);
        // Column 8 gets colour 1 on rows 0 and 1, colour 0 on rows 2 to 4 and colour 1 on row 5;
        // the stretch from row 6 lies below the 6-row target.
        std::vector<int> colours = {0, 1, 2, 0, 5, 1, 6, 0, -1};
        DrawRecord coloured = Runs(colours, 8);
        RasterVertColorRuns8(&coloured);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 9; ++x)
            {
                bool single = x == 3 && (y == 1 || y == 2 || y == 4);
                bool colour = x == 8 && (y < 2 || y == 5);
                EXPECT_EQ(target.At(x, y), single || colour ? 1u : 0u) << x << "," << y;
            }
    }
}

TEST(RasterBackEnd, SpansAreCutToTheirRowAndRowsOutsideWriteNothing)
{
    for (int depth : {RASTER_DEPTH_8, RASTER_DEPTH_4, RASTER_DEPTH_1})
    {
        SCOPED_TRACE(DepthName(depth));
        RawTarget target(depth, 11, 3, 0, 0);
        DrawRecord colour = Rect(0, 0, 0, 0, 1);
        FillRectInRaster(&colour); // sets the span colour, fills nothing
        const RasterTarget& t = GetRasterTarget();
        ASSERT_NE(t.span, nullptr);
        std::vector<uint8_t> before = target.Memory();
        // Span arguments are (x1, y, x2). Rows -1 and 3 lie outside a 3-row target, so neither
        // call may change a byte.
        t.span(-5, -1, 21);
        t.span(-5, 3, 21);
        EXPECT_EQ(target.Memory(), before);
        t.span(11 + 10, 1, -5); // in reverse order
        // The reversed span from 21 down to -5 is cut to all 11 pixels of row 1.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 11; ++x)
                EXPECT_EQ(target.At(x, y), y == 1 ? 1u : 0u) << x << "," << y;
    }
}

TEST(RasterBackEnd, ARectangleFillLeavesOutItsRightColumnAndBottomRow)
{
    for (int depth : {RASTER_DEPTH_8, RASTER_DEPTH_4, RASTER_DEPTH_1})
    {
        SCOPED_TRACE(DepthName(depth));
        RawTarget target(depth, 10, 4, 0, 0);
        // FillRectInRaster is expected to return the value the host's status points at, here 42.
        int status = 42;
        HostRecord host{};
        host.status = &status;
        DrawRecord record = Rect(4, 2, 0, 0, 1); // corners in either order
        record.host = &host;
        EXPECT_EQ(FillRectInRaster(&record), 42);
        // Corners (4, 2) and (0, 0) fill x 0 to 3 on rows 0 and 1; column 4 and row 2 stay 0.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 10; ++x)
                EXPECT_EQ(target.At(x, y), x < 4 && y < 2 ? 1u : 0u) << x << "," << y;
    }
}

TEST(RasterBackEnd, OneBitColourRunsSkipTheBackgroundIndexAndInkTheOther)
{
    struct Case
    {
        int background;
        uint32_t other;
    };
    for (const Case& c : {Case{1, 0}, Case{0, 1}})
    {
        SCOPED_TRACE(c.background);
        // The fill matches the background index. Skipped stretches therefore read back as the
        // background and inked stretches as the other index, so either way each pixel equals its
        // stretch's index.
        RawTarget target(RASTER_DEPTH_1, 16, 2, c.background, c.background ? 0xFF : 0x00);
        // Alternate stretches in the two indexes; the last start has no extent.
        std::vector<int> runs = {0, 1, 2, 0, 5, 1, 9, 0, 10, 1, 16, 0, -1};
        // Stretches run 0 to 1 in index 1, 2 to 4 in index 0, 5 to 8 in index 1, 9 in index 0 and
        // 10 to 15 in index 1.
        DrawRecord row = Runs(runs, 0);
        RasterHorzColorRuns1(&row);
        // Column 15 gets the background on row 0, which is skipped and keeps the 1 from the
        // horizontal pass, and gets the other index on row 1; the stretch from row 2 lies outside
        // the target.
        std::vector<int> column = {0, c.background, 1, int(c.other), 2, 0, -1};
        DrawRecord down = Runs(column, 15);
        RasterVertColorRuns1(&down);
        for (int x = 0; x < 16; ++x)
        {
            int index = (x >= 2 && x < 5) || x == 9 ? 0 : 1;
            EXPECT_EQ(target.At(x, 0), uint32_t(index)) << x;
            EXPECT_EQ(target.At(x, 1), x == 15 ? c.other : uint32_t(c.background)) << x;
        }
    }
}

TEST(RasterBackEnd, AFourBitRowOfColourRunsAlsoEndsAtASixteenBitMinusOne)
{
    // In a horizontal colour list a colour of 0xFFFF ends the row: x 0 and 1 take 3, and the
    // stretches from 2 on leave 0.
    std::vector<int> runs = {0, 3, 2, 0xFFFF, 4, 0x10006, 8, 0, -1};
    DrawRecord record = Runs(runs, 0);
    RawTarget row(RASTER_DEPTH_4, 8, 1, 0, 0);
    RasterHorzColorRuns4(&record);
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(row.At(x, 0), x < 2 ? 3u : 0u) << x;
    // Down a column it is a colour like any other.
    RawTarget column(RASTER_DEPTH_4, 1, 8, 0, 0);
    RasterVertColorRuns4(&record);
    // Down a column, 0xFFFF is read back as 0xF and 0x10006 as 6. The same record is reused
    // against the new one-column target.
    const uint32_t expected[8] = {3, 3, 0xF, 0xF, 6, 6, 6, 6};
    for (int y = 0; y < 8; ++y)
        EXPECT_EQ(column.At(0, y), expected[y]) << y;
}

TEST(RasterBackEnd, NoWriterWritesOutsideItsTargetWhateverTheRunsHold)
{
    // Lists with negative, reversed, overlapping and extreme coordinates.
    const std::vector<std::vector<int>> singleLists = {
        {-5, 3, 8, 100, -1}, {7, 2, 3, 3, -1}, {INT_MIN, INT_MAX, -1}, {-100, -2, 14, 40, 13, 14, -1},
        {0, 32767, -7, -1},
    };
    const std::vector<std::vector<int>> colourLists = {
        {-10, 1, 3, 2, 1000, 1, -1},   {9, 1, 2, 3, 5, 4, -1},
        {INT_MIN, 3, INT_MAX, 0, -1},  {0, 0x7FFFFFFF, 4, INT_MIN, 30, 0xF, -1},
        {-3, 0xFFFF, 2, 1, 12, 2, -1},
    };
    // Positions just inside and just outside a 13 x 5 target, at the 16-bit limits and at the int
    // limits.
    const int positions[] = {INT_MIN, -32768, -1, 0, 4, 5, 12, 13, 32767, 32768, INT_MAX};
    for (int depth : {RASTER_DEPTH_8, RASTER_DEPTH_4, RASTER_DEPTH_1})
        for (int background : {0, 1, 9})
            for (const Writer& writer : kWriters)
                for (int position : positions)
                {
                    SCOPED_TRACE(std::string(DepthName(depth)) + " " + writer.name + " at " +
                                 std::to_string(position) + " on " + std::to_string(background));
                    // Copied on each iteration because Runs needs a non-const vector. Each list
                    // gets a fresh target, so one list's bytes cannot mask another's.
                    for (std::vector<int> list : writer.colourRuns ? colourLists : singleLists)
                    {
                        RawTarget target(depth, 13, 5, background);
                        const std::vector<uint8_t> before = target.Memory();
                        DrawRecord record = Runs(list, position, 0x5A);
                        writer.hook(&record);
                        // Pixel bits may change. Any other changed bit stops the test and reports
                        // its location.
                        ASSERT_EQ(target.ChangedOutsidePixels(before), "");
                    }
                }
}

TEST(RasterBackEnd, SpansAndFillsStayInsideTheTargetToo)
{
    for (int depth : {RASTER_DEPTH_8, RASTER_DEPTH_4, RASTER_DEPTH_1})
        for (int background : {0, 1})
        {
            SCOPED_TRACE(DepthName(depth));
            RawTarget target(depth, 13, 5, background);
            const std::vector<uint8_t> before = target.Memory();
            const int values[] = {INT_MIN, -40000, -1, 0, 6, 12, 13, 5, 40000, INT_MAX};
            for (int a : values)
                for (int b : values)
                {
                    // Rect(a, b, b, a) tries both corner orders. Each span writer then runs
                    // whatever the target's depth, and b % 7 gives rows both inside and outside
                    // the 5 rows.
                    DrawRecord record = Rect(a, b, b, a, 3);
                    FillRectInRaster(&record);
                    for (RasterSpanWriter span :
                         {RasterSpanFill8, RasterSpanFill4, RasterSpanSet1, RasterSpanClear1})
                        span(a, b % 7, b);
                }
            // Checked once, after all the calls, because pixel bytes may change freely in between.
            EXPECT_EQ(target.ChangedOutsidePixels(before), "");
        }
}

TEST(RasterBackEnd, ATargetTheWritersCannotHoldWritesNothing)
{
    struct Case
    {
        const char* what;
        int depth, width, height, stride;
    };
    // Each of these targets must be rejected: SetRasterTarget returns 1, the bits stay null, and
    // no writer touches the 64 bytes around where the target would start.
    const Case cases[] = {
        {"wider than 16 bits", RASTER_DEPTH_8, 40000, 1, 40000},
        {"higher than 16 bits", RASTER_DEPTH_1, 8, 40000, 4},
        {"a stride short of the width", RASTER_DEPTH_8, 10, 2, 8},
        {"a negative stride", RASTER_DEPTH_4, 0, 2, -4},
        {"an unknown depth", 3, 4, 2, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> memory(64, 0x33);
        EXPECT_EQ(SetRasterTarget(c.depth, memory.data() + 16, c.stride, c.width, c.height, 0, 1, nullptr),
                  1);
        EXPECT_EQ(GetRasterTarget().bits, nullptr);
        std::vector<int> runs = {0, 4, -1};
        DrawRecord record = Runs(runs, 0, 1);
        RasterHorzRuns8(&record);
        RasterVertColorRuns8(&record);
        DrawRecord fill = Rect(0, 0, 4, 2, 1);
        FillRectInRaster(&fill);
        EXPECT_EQ(memory, std::vector<uint8_t>(64, 0x33));
    }
}

TEST(RasterBackEnd, ATargetWithoutColumnsOrRowsWritesNothing)
{
    for (int depth : {RASTER_DEPTH_8, RASTER_DEPTH_4, RASTER_DEPTH_1})
        for (auto [width, height] : {std::pair{0, 3}, std::pair{5, 0}})
        {
            SCOPED_TRACE(std::string(DepthName(depth)) + ", " + std::to_string(width) + " x " +
                         std::to_string(height));
            // Height 0 leaves only the guard bytes, and width 0 gives stride 0. Spans, all twelve
            // writers and a fill across the whole area must still write nothing.
            RawTarget target(depth, width, height, 0);
            const std::vector<uint8_t> before = target.Memory();
            GetRasterTarget().span(-1, 0, 100);
            GetRasterTarget().span(0, 0, 0);
            std::vector<int> runs = {-1000, 1000, -1};
            for (const Writer& writer : kWriters)
                for (int position : {-1, 0, 1})
                {
                    DrawRecord record = Runs(runs, position, 1);
                    writer.hook(&record);
                }
            DrawRecord fill = Rect(-10, -10, 10, 10, 1);
            FillRectInRaster(&fill);
            EXPECT_EQ(target.Memory(), before);
        }
}

TEST(RasterBackEnd, TheClearFlagFillsTheTargetWithTheTransparentValue)
{
    struct Case
    {
        int depth, background;
        uint8_t value;
    };
    // With the clear flag 1, every byte of the three 8-byte rows takes the transparent value. At 1
    // bit that is 0xFF for background 1 and 0x00 for background 3; at 4 bits, 0x17 gives 0x77; at
    // 8 bits, 0x17 stays 0x17.
    for (const Case& c : {Case{RASTER_DEPTH_1, 1, 0xFF}, Case{RASTER_DEPTH_1, 3, 0x00},
                          Case{RASTER_DEPTH_4, 0x17, 0x77}, Case{RASTER_DEPTH_8, 0x17, 0x17}})
    {
        // 24 pixel bytes lie between one guard byte at each end, and both guards must keep 0x5C.
        std::vector<uint8_t> memory(3 * 8 + 2, 0x5C);
        RasterSetTarget(c.depth, memory.data() + 1, 8, 5, 3, c.background, 1);
        EXPECT_EQ(GetRasterTarget().transparent, c.value);
        EXPECT_EQ(memory.front(), 0x5C);
        EXPECT_EQ(memory.back(), 0x5C);
        for (size_t i = 1; i + 1 < memory.size(); ++i)
            ASSERT_EQ(memory[i], c.value) << i;
    }
}

TEST(RasterBackEnd, AFreedSectionStopsBeingTheTarget)
{
    CDibSection section;
    section.SetFormat(8, 8, 256, nullptr, 1);
    ASSERT_EQ(section.Create(nullptr), 1);
    // The target is tied to the section's bitmap handle. Destroying the section is expected to
    // clear the target's bits, after which a writer returns 0.
    SetRasterTarget(RASTER_DEPTH_8, section.GetBits(), 8, 8, 8, 0, 0, section.GetBitmap());
    EXPECT_EQ(GetRasterTarget().bits, section.GetBits());
    section.Destroy();
    EXPECT_EQ(GetRasterTarget().bits, nullptr);
    std::vector<int> runs = {0, 8, -1};
    DrawRecord record = Runs(runs, 0, 1);
    EXPECT_EQ(RasterHorzRuns8(&record), 0);
}

// ---- The writers against the graphics device interface ----

namespace
{

// A bitmap section of the depth with a colour table whose colours are all
// different, selected into a memory device context.
class GdiSection
{
public:
    GdiSection(int depth, int width, int height)
    {
        // Entry i is (i * 37, 255 - i, i), so the entries are all different because their second
        // component differs; the 2-entry table is black and white.
        int n = depth == RASTER_DEPTH_1 ? 2 : depth == RASTER_DEPTH_4 ? 16 : 256;
        for (int i = 0; i < n; ++i)
            m_table.push_back({BYTE((i * 37) & 0xFF), BYTE(255 - i), BYTE(i), 0});
        if (n == 2)
            m_table = {{0, 0, 0, 0}, {255, 255, 255, 0}};
        section.SetFormat(width, height, n, m_table.data(), depth == RASTER_DEPTH_8);
        EXPECT_EQ(section.GetDepthCode(), depth);
        // Both sections start from the same state, so later differences come only from drawing.
        EXPECT_EQ(section.Create(nullptr), 1);
        m_dc = CreateCompatibleDC(nullptr);
        m_old = SelectObject(m_dc, section.GetBitmap());
        // Every byte, padding included, starts from the same pattern in both sections, so bytes
        // that neither side writes compare equal.
        uint8_t* bits = section.GetBits();
        for (int64_t i = 0; i < section.BitsSize(); ++i)
            bits[i] = uint8_t(i * 29 + 11);
    }
    // The section's bitmap is selected back out before the device context is deleted.
    ~GdiSection()
    {
        SelectObject(m_dc, m_old);
        DeleteDC(m_dc);
    }
    GdiSection(const GdiSection&) = delete;
    GdiSection& operator=(const GdiSection&) = delete;

    // Makes this section's bits the current target; clear flag 0 keeps the pattern.
    void Target(int background)
    {
        SetRasterTarget(section.GetDepthCode(), section.GetBits(), int(section.GetStride()),
                        section.GetWidth(), section.GetHeight(), background, 0, section.GetBitmap());
    }
    // A one-pixel line from (x1, y1) up to, not including, (x2, y2).
    void Line(int x1, int y1, int x2, int y2, int index)
    {
        // The pen takes the table entry's colour, and with all entries distinct GDI writes exactly
        // `index`. LineTo leaves out the end point, just as runs exclude their end.
        const RGBQUAD& q = m_table[size_t(index)];
        HPEN pen = CreatePen(PS_SOLID, 1, RGB(q.rgbRed, q.rgbGreen, q.rgbBlue));
        HGDIOBJ old = SelectObject(m_dc, pen);
        MoveToEx(m_dc, x1, y1, nullptr);
        LineTo(m_dc, x2, y2);
        SelectObject(m_dc, old);
        DeleteObject(pen);
    }
    // All the bits, row padding included.
    std::vector<uint8_t> Bytes() const
    {
        return std::vector<uint8_t>(section.GetBits(), section.GetBits() + section.BitsSize());
    }

    CDibSection section;

private:
    std::vector<RGBQUAD> m_table;
    HDC m_dc = nullptr;
    HGDIOBJ m_old = nullptr;
};

} // namespace

TEST(RasterBackEnd, RunsGiveTheSameBytesAsOnePixelLinesDrawnThroughTheDeviceInterface)
{
    const int w = 23, h = 9;
    for (int depth : {RASTER_DEPTH_8, RASTER_DEPTH_4, RASTER_DEPTH_1})
        for (int background : {0, 1})
        {
            SCOPED_TRACE(std::string(DepthName(depth)) + " on background " + std::to_string(background));
            GdiSection written(depth, w, h), drawn(depth, w, h);
            written.Target(background);
            // max is the largest index at the depth. At 1 bit, single-colour runs draw the ink bit
            // (the opposite of the background) whatever colour the record holds, so `colour` draws
            // with that ink.
            int max = depth == RASTER_DEPTH_1 ? 1 : depth == RASTER_DEPTH_4 ? 15 : 255;
            int ink = background == 1 ? 0 : 1;
            auto colour = [&](int k) { return depth == RASTER_DEPTH_1 ? ink : k; };
            // Each line of the section gets runs, some hanging over its ends.
            for (int y = 0; y < h; ++y)
            {
                int c = (y * 5 + 3) % (max + 1);
                // Runs start at -4 + y and the last ends at w + 3, so both ends hang over; GDI
                // clips the lines to the same pixels the writers keep.
                std::vector<int> runs = {-4 + y, 2 + y, 4 + y, 5 + y, 9 + 2 * y, w + 3, -1};
                DrawRecord record = Runs(runs, y, c);
                RasterHorzRuns8(&record);
                for (size_t i = 0; runs[i] != -1; i += 2)
                    drawn.Line(runs[i], y, runs[i + 1], y, colour(c));
            }
            for (int x = 0; x < w; x += 3)
            {
                int c = (x * 7 + 1) % (max + 1);
                std::vector<int> runs = {-2, 1 + x % 4, 3 + x % 5, h + 1, -1};
                DrawRecord record = Runs(runs, x, c);
                RasterVertRuns4(&record);
                for (size_t i = 0; runs[i] != -1; i += 2)
                    drawn.Line(x, runs[i], x, runs[i + 1], colour(c));
            }
            // Colour runs: 8 bits skip the transparent colour, 1 bit the background.
            auto skipped = [&](int k) {
                // At 4 bits no index is skipped.
                return (depth == RASTER_DEPTH_8 && k == background) ||
                       (depth == RASTER_DEPTH_1 && k == background);
            };
            // Stretches start at -3, 2, 6 and 7 + y, and the start at w + 2 has no extent. `% (max
            // + 1)` keeps the indexes inside the table, so 2 and 3 become 0 and 1 at 1 bit.
            for (int y = 1; y < h; y += 2)
            {
                std::vector<int> runs = {-3,    1 % (max + 1), 2,     background, 6, 2 % (max + 1),
                                         7 + y, 3 % (max + 1), w + 2, 0,          -1};
                DrawRecord record = Runs(runs, y);
                RasterHorzColorRuns1(&record);
                // Stops before the last start, since that start draws nothing.
                for (size_t i = 0; runs[i + 2] != -1; i += 2)
                    if (!skipped(runs[i + 1]))
                        drawn.Line(runs[i], y, runs[i + 2], y, runs[i + 1]);
            }
            for (int x = 1; x < w; x += 4)
            {
                std::vector<int> runs = {0, (x + 2) % (max + 1), 3, background, 5, (x + 5) % (max + 1), h, 0,
                                         -1};
                DrawRecord record = Runs(runs, x);
                RasterVertColorRuns8(&record);
                for (size_t i = 0; runs[i + 2] != -1; i += 2)
                    if (!skipped(runs[i + 1]))
                        drawn.Line(x, runs[i], x, runs[i + 2], runs[i + 1]);
            }
            EXPECT_EQ(written.Bytes(), drawn.Bytes());
        }
}

TEST(RasterBackEnd, RunsWrittenBetweenTwoDeviceLinesKeepAllThree)
{
    for (int depth : {RASTER_DEPTH_8, RASTER_DEPTH_4, RASTER_DEPTH_1})
    {
        SCOPED_TRACE(DepthName(depth));
        // A GDI line, then a run written into the bits, then another GDI line. The result must
        // match three lines drawn through GDI alone, so no write from either side may be lost.
        GdiSection section(depth, 12, 3), model(depth, 12, 3);
        section.Target(0);
        section.Line(0, 0, 12, 0, 1);
        std::vector<int> runs = {2, 9, -1};
        DrawRecord record = Runs(runs, 1, 1);
        RasterHorzRuns8(&record);
        section.Line(0, 2, 12, 2, 1);
        for (int y = 0; y < 3; ++y)
            model.Line(y == 1 ? 2 : 0, y, y == 1 ? 9 : 12, y, 1);
        EXPECT_EQ(section.Bytes(), model.Bytes());
    }
}
