#include "draw/rubber_band.h"

#include "hook_testing.h"
#include "standin_user.h"
#include "win_canvas_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// Joins the points as "(x,y)" with no separators, so one string comparison checks the whole
// polyline in order.
std::string Text(const POINT (&points)[6])
{
    std::ostringstream text;
    for (const POINT& p : points)
        text << '(' << p.x << ',' << p.y << ')';
    return text.str();
}

TEST(ArrowPolyline, HeadAndShaftByDragLength)
{
    const struct
    {
        const char* what;
        POINT first, second;
        // When set, the first point is the tip and the second the tail, which gives the same arrow
        // as the reversed leftward drag.
        bool tipFirst;
        // The points run base, barb, tip, barb, base, tail. For (50,50) to (50,30) the base lies
        // 10 back at (50,40), the barbs 7 to either side and 7 further back, and the tail is the
        // start. When the drag is no longer than the head, the tail repeats the base.
        const char* points;
    } cases[] = {
        {"straight up, longer than the head: the shaft stays",
         {50, 50},
         {50, 30},
         false,
         "(50,40)(57,47)(50,30)(43,47)(50,40)(50,50)"},
        {"straight up, shorter than the head: no shaft",
         {50, 50},
         {50, 45},
         false,
         "(50,55)(57,62)(50,45)(43,62)(50,55)(50,55)"},
        {"straight up by exactly the head: no shaft",
         {50, 50},
         {50, 40},
         false,
         "(50,50)(57,57)(50,40)(43,57)(50,50)(50,50)"},
        {"zero length: points right, no shaft",
         {50, 50},
         {50, 50},
         false,
         "(40,50)(33,57)(50,50)(33,43)(40,50)(40,50)"},
        {"to the left: the barbs lie behind the tip",
         {50, 50},
         {20, 50},
         false,
         "(30,50)(37,43)(20,50)(37,57)(30,50)(50,50)"},
        {"tip first", {20, 50}, {50, 50}, true, "(30,50)(37,43)(20,50)(37,57)(30,50)(50,50)"},
        {"short to the right", {50, 50}, {58, 50}, false, "(48,50)(41,57)(58,50)(41,43)(48,50)(48,50)"},
    };
    for (const auto& c : cases)
    {
        POINT out[6];
        BuildArrowPolyline(c.first, c.second, out, 10, c.tipFirst);
        EXPECT_EQ(Text(out), c.points) << c.what;
    }
}

TEST(ArrowPolyline, PolarPointRoundsAwayFromZeroAndWrapsTo16Bits)
{
    const struct
    {
        POINT origin;
        double angle, length;
        // Each coordinate is the origin plus the rounded offset, cut to 16 bits. So 32768 + 0.4
        // gives 32768, which wraps to -32768, and 65535 wraps to -1. At a right angle, 4.49 moves
        // y from 10 to 14.
        POINT expected;
    } cases[] = {
        {{32768, 0}, 0, 0.4, {-32768, 0}},
        {{0, 0}, 0, -2.5, {-3, 0}},
        {{0, 0}, 0, 2.5, {3, 0}},
        {{10, 10}, 1.5707963267948966, 4.49, {10, 14}},
        {{0, 65535}, 0, 0, {0, -1}},
        {{0, 0}, 0, 1e300, {-1, 0}}, // saturated at the end of int, then wrapped
    };
    for (const auto& c : cases)
    {
        POINT p = PolarPoint(c.origin, c.angle, c.length);
        EXPECT_EQ(p.x, c.expected.x) << c.length;
        EXPECT_EQ(p.y, c.expected.y) << c.length;
    }
}

class RubberBand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_window = wincanvastest::CreatePlainWindow("RubberBandTest", 80, 60);
        HDC dc = GetDC(m_window);
        // Stripes, so that XOR meets more than one colour.
        for (int y = 0; y < 60; y += 4)
        {
            RECT stripe = {0, y, 80, y + 2};
            HBRUSH brush = CreateSolidBrush(RGB(200, 30 + y, 90));
            FillRect(dc, &stripe, brush);
            DeleteObject(brush);
        }
        ReleaseDC(m_window, dc);
        // The hooks reach the window only through this host record; the last test draws with no
        // host and expects nothing.
        m_records.host.window = m_window;
    }
    void TearDown() override { StandInResetUser(); }

    std::vector<COLORREF> Pixels() const
    {
        std::vector<COLORREF> pixels;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 80; ++x)
                pixels.push_back(StandInWindowPixel(m_window, x, y));
        return pixels;
    }

    HWND m_window = nullptr;
    CHookHost m_records;
};

TEST_F(RubberBand, EachFigureDrawnTwiceLeavesTheWindowAsItWas)
{
    VuiDrawHook table[VUI_DISPLAY_SLOTS];
    FillDisplayTable(table);
    const std::vector<COLORREF> before = Pixels();
    // Taken before any drawing, so the final check catches any object a hook creates and leaves
    // alive.
    int objects = StandInLiveObjectCount();
    for (int slot = 0; slot < VUI_DISPLAY_SLOTS; ++slot)
    {
        ASSERT_NE(table[slot], nullptr);
        DrawRecord record = m_records.Line(20, 15, 60, 45);
        // The hooks answer with the host's status word; 5 differs from the 1 they return when
        // there is no host.
        m_records.status = 5;
        EXPECT_EQ(table[slot](&record), 5) << "the hooks answer the status word";
        EXPECT_NE(Pixels(), before) << "slot " << slot;
        // XOR twice with the same figure cancels, so this call must bring back every striped
        // pixel.
        table[slot](&record);
        EXPECT_EQ(Pixels(), before) << "slot " << slot;
    }
    EXPECT_EQ(StandInLiveObjectCount(), objects);
}

TEST_F(RubberBand, FiguresAreGreenInXor)
{
    // Over black, XOR with green shows green.
    HDC dc = GetDC(m_window);
    RECT all = {0, 0, 80, 60};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(m_window, dc);
    DrawRecord line = m_records.Line(10, 10, 30, 10);
    DisplayXorLine(&line);
    EXPECT_EQ(StandInWindowPixel(m_window, 20, 10), RGB(0, 255, 0));
    // The line ends at x = 30 and that last pixel stays black.
    EXPECT_EQ(StandInWindowPixel(m_window, 30, 10), RGB(0, 0, 0));
    DrawRecord cross = m_records.Line(50, 30, 0, 0);
    // (45,25) and (54,26) lie on the diagonals through the record's first point (50,30), while
    // (50,31) directly below stays black.
    DisplayXorCross(&cross);
    EXPECT_EQ(StandInWindowPixel(m_window, 45, 25), RGB(0, 255, 0));
    EXPECT_EQ(StandInWindowPixel(m_window, 54, 26), RGB(0, 255, 0));
    EXPECT_EQ(StandInWindowPixel(m_window, 50, 31), RGB(0, 0, 0));
    DrawRecord rect = m_records.Line(5, 40, 25, 55);
    DisplayXorRect(&rect);
    EXPECT_EQ(StandInWindowPixel(m_window, 5, 45), RGB(0, 255, 0));
    EXPECT_EQ(StandInWindowPixel(m_window, 15, 47), RGB(0, 0, 0)) << "the null brush leaves the inside";
}

TEST_F(RubberBand, WithoutAHostRecordNothingIsDrawn)
{
    const std::vector<COLORREF> before = Pixels();
    VuiDrawHook table[VUI_DISPLAY_SLOTS];
    FillDisplayTable(table);
    for (VuiDrawHook hook : table)
    {
        // Zero-initialised, so there is no host: each hook must still return 1 and leave the
        // window unchanged.
        DrawRecord record{};
        record.shape.line = {1, 1, 40, 40};
        EXPECT_EQ(hook(&record), 1);
    }
    EXPECT_EQ(Pixels(), before);
}

} // namespace
