/*
 * Tests the dashed-line drawing code by reading back pixels from a white picture drawn with the
 * black pen. DrawStyledPolyline is run with three generators: plain carries the pattern across
 * vertices, fit segment restarts and centres it on each segment, and fit whole fits it over the
 * whole polyline. DrawStyledArc is checked by the quadrants it inks and the geometry it refuses.
 * SegmentCollector batches moves and lines into polylines, and SetLineStyle parses a line style
 * article into the shared current style, converting lengths by unit kind.
 */
#include "draw/dash.h"
#include "draw/line_style.h"

#include "article_bytes.h"
#include "win_canvas_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace
{

using wincanvastest::CPicture;

constexpr double kPi = 3.141592653589793;

// A white picture with the black pen selected.
struct Sheet
{
    // The stock black pen makes any drawn pixel differ from white, and Ink counts every non-white
    // pixel as ink.
    explicit Sheet(int width = 64, int height = 48) : picture(width, height)
    {
        SelectObject(picture.DC(), GetStockObject(BLACK_PEN));
    }
    bool Ink(int x, int y) const { return picture.At(x, y) != 0xFFFFFF; }
    // The inked columns of a row from x0 to x1 inclusive, relative to x0.
    std::vector<int> Row(int y, int x0, int x1) const
    {
        std::vector<int> columns;
        for (int x = x0; x <= x1; ++x)
            if (Ink(x, y))
                columns.push_back(x - x0);
        return columns;
    }
    CPicture picture;
};

// The ink along the border of the square from (a, a) to (b, b), walked
// clockwise from (a, a): top, right, bottom, left.
std::vector<bool> Perimeter(const Sheet& sheet, int a, int b)
{
    // Each side is half-open, so every corner is sampled once and the walk holds 4 * (b - a)
    // samples.
    std::vector<bool> ink;
    for (int x = a; x < b; ++x)
        ink.push_back(sheet.Ink(x, a));
    for (int y = a; y < b; ++y)
        ink.push_back(sheet.Ink(b, y));
    for (int x = b; x > a; --x)
        ink.push_back(sheet.Ink(x, b));
    for (int y = b; y > a; --y)
        ink.push_back(sheet.Ink(a, y));
    return ink;
}

// A run starts at an inked sample whose cyclic predecessor is blank, so a run that wraps past the
// start counts once; {1, 0, 1, 1} gives one run.
int CyclicRuns(const std::vector<bool>& ink)
{
    int runs = 0;
    for (size_t i = 0; i < ink.size(); ++i)
        if (ink[i] && !ink[(i + ink.size() - 1) % ink.size()])
            ++runs;
    return runs;
}

TEST(Dash, FitSegmentCentresThePeriodsWithEqualPartDashes)
{
    // Pattern (2, 2) on 20 pixels: five periods, a 1-pixel dash at each end.
    Sheet sheet;
    const POINT line[] = {{5, 10}, {25, 10}};
    const double lengths[] = {2, 2};
    DrawStyledPolyline(sheet.picture.DC(), line, 2, 1, lengths, 2, kDashFitSegment);
    // Pixel 5 and pixel 24 are the 1-pixel half dashes; each two-pixel pair between them is a full
    // dash.
    EXPECT_EQ(sheet.Row(10, 0, 63), (std::vector<int>{5, 8, 9, 12, 13, 16, 17, 20, 21, 24}));
}

TEST(Dash, FitSegmentDotPatternPutsEvenDotsOnBothEnds)
{
    Sheet sheet;
    const POINT line[] = {{5, 10}, {25, 10}};
    const double lengths[] = {1, 4};
    DrawStyledPolyline(sheet.picture.DC(), line, 2, 1, lengths, 2, kDashFitSegment);
    // 20 pixels hold four periods of 5, so five dots fall 5 pixels apart with one on each end.
    EXPECT_EQ(sheet.Row(10, 0, 63), (std::vector<int>{5, 9, 13, 17, 21, 25}));
}

TEST(Dash, FitSegmentRestartsThePatternOnEachSegment)
{
    // Two 20-pixel segments at a right angle: each carries the pattern of a lone one.
    Sheet sheet;
    const POINT corner[] = {{5, 10}, {25, 10}, {25, 30}};
    const double lengths[] = {2, 2};
    DrawStyledPolyline(sheet.picture.DC(), corner, 3, 1, lengths, 2, kDashFitSegment);
    EXPECT_EQ(sheet.Row(10, 0, 24), (std::vector<int>{5, 8, 9, 12, 13, 16, 17, 20, 21, 24}));
    std::vector<int> down;
    for (int y = 10; y <= 30; ++y)
        if (sheet.Ink(25, y))
            down.push_back(y - 10);
    // Counted from the corner at y 10, the vertical segment repeats the horizontal offsets 0, 3, 4
    // and so on, because fit segment starts afresh there.
    EXPECT_EQ(down, (std::vector<int>{0, 3, 4, 7, 8, 11, 12, 15, 16, 19}));
}

TEST(Dash, PlainCarriesThePatternAcrossVertices)
{
    // Pattern (4, 2): the dash begun 2 pixels before the corner goes on 2 after it.
    Sheet sheet;
    const POINT corner[] = {{10, 10}, {18, 10}, {18, 30}};
    const double lengths[] = {4, 2};
    DrawStyledPolyline(sheet.picture.DC(), corner, 3, 1, lengths, 2, kDashPlain);
    // Traced: dash x 10 to 13, gap 14 to 15, then a dash at 16, 17 and the corner 18 whose fourth
    // pixel is y 11 below it; gap y 12 to 13, dash y 14 to 17.
    EXPECT_EQ(sheet.Row(10, 10, 20), (std::vector<int>{0, 1, 2, 3, 6, 7, 8}));
    std::vector<int> down;
    for (int y = 10; y <= 30; ++y)
        if (sheet.Ink(18, y))
            down.push_back(y - 10);
    EXPECT_EQ(down, (std::vector<int>{0, 1, 4, 5, 6, 7, 10, 11, 12, 13, 16, 17, 18, 19}));
}

TEST(Dash, PlainTakesOddPatternsWithTheirPhaseFlipping)
{
    // (3, 2, 4): drawn 3, skipped 2, drawn 4, then skipped 3, drawn 2, skipped 4.
    Sheet sheet;
    const POINT line[] = {{0, 5}, {40, 5}};
    const double lengths[] = {3, 2, 4};
    DrawStyledPolyline(sheet.picture.DC(), line, 2, 1, lengths, 3, kDashPlain);
    EXPECT_EQ(sheet.Row(5, 0, 17), (std::vector<int>{0, 1, 2, 5, 6, 7, 8, 12, 13}));
}

TEST(Dash, FitWholeFitsWholePeriodsOnAClosedPolyline)
{
    // A square of perimeter 120 and pattern (7, 6): nine stretched periods,
    // the last gap ending at the closing corner.
    const POINT square[] = {{10, 10}, {40, 10}, {40, 40}, {10, 40}, {10, 10}};
    const double lengths[] = {7, 6};
    Sheet whole;
    DrawStyledPolyline(whole.picture.DC(), square, 5, 1, lengths, 2, kDashFitWhole);
    // 120 / 13 rounds down to 9 periods, each stretched to about 13.3 pixels, so the last
    // stretched gap covers y 12 to 15 above the closing corner.
    EXPECT_EQ(CyclicRuns(Perimeter(whole, 10, 40)), 9);
    for (int y = 12; y <= 15; ++y)
        EXPECT_FALSE(whole.Ink(10, y)) << "y " << y;

    // Unstretched, a dash starts 117 pixels along, 3 before the corner.
    Sheet plain;
    DrawStyledPolyline(plain.picture.DC(), square, 5, 1, lengths, 2, kDashPlain);
    // Unstretched, nine periods take 117 pixels, so the next dash reaches up the left side past y
    // 12.
    EXPECT_TRUE(plain.Ink(10, 12));
}

TEST(Dash, FitWholeDrawsAClosedPolylineShorterThanAPeriodSolid)
{
    const POINT square[] = {{10, 10}, {15, 10}, {15, 15}, {10, 15}, {10, 10}};
    const double lengths[] = {20, 20};
    Sheet sheet;
    DrawStyledPolyline(sheet.picture.DC(), square, 5, 1, lengths, 2, kDashFitWhole);
    std::vector<bool> ink = Perimeter(sheet, 10, 15);
    // The perimeter of 20 is shorter than the period of 40, so every sample is inked.
    EXPECT_EQ(std::count(ink.begin(), ink.end(), true), long(ink.size()));
}

TEST(Dash, FitWholeCentresOverAnOpenPolylineAndDrawsTheRestSolid)
{
    // 20 + 20 pixels around a corner with (2, 2): ten periods over 40, a
    // 1-pixel dash at each end, the pattern going on around the corner.
    Sheet sheet;
    const POINT corner[] = {{5, 10}, {25, 10}, {25, 30}};
    const double lengths[] = {2, 2};
    DrawStyledPolyline(sheet.picture.DC(), corner, 3, 1, lengths, 2, kDashFitWhole);
    EXPECT_EQ(sheet.Row(10, 0, 24), (std::vector<int>{5, 8, 9, 12, 13, 16, 17, 20, 21, 24}));
    EXPECT_TRUE(sheet.Ink(25, 10)) << "the dash from 19 to 21 turns the corner";
    // The last 1-pixel dash ends the vertical segment at y 29, with the gap before it at y 28.
    EXPECT_TRUE(sheet.Ink(25, 29));
    EXPECT_FALSE(sheet.Ink(25, 28));
}

TEST(Dash, StyledArcWithEqualAnglesIsAFullCircle)
{
    // Quadrants around the centre (30, 24): a upper right, b upper left, c lower left, d lower right.
    const double lengths[] = {4, 2};
    // Draws a radius-15 arc about (30, 24) and reports a letter for each quadrant box whose InkBox
    // has a nonzero right edge, and a dash for each that has none.
    auto quadrants = [&](double start, double end)
    {
        Sheet sheet;
        DrawStyledArc(sheet.picture.DC(), 15, 30, 24, start, end, 1, lengths, 2, 2);
        const RECT areas[] = {{31, 0, 64, 24}, {0, 0, 30, 24}, {0, 25, 30, 48}, {31, 25, 64, 48}};
        std::string seen;
        for (int i = 0; i < 4; ++i)
            seen += wincanvastest::InkBox(sheet.picture, areas[i]).right ? char('a' + i) : '-';
        return seen;
    };
    EXPECT_EQ(quadrants(1.0, 1.0), "abcd");
    EXPECT_EQ(quadrants(0.1, kPi / 2 - 0.1), "a---") << "y up: counter-clockwise from the right goes up";
    EXPECT_EQ(quadrants(7 * kPi / 4, kPi / 4), "a--d") << "through 0";
    // A negative start is brought into one turn, so it draws the same arc as the case before.
    EXPECT_EQ(quadrants(-kPi / 4, kPi / 4), "a--d") << "a negative start comes into a turn";
}

TEST(Dash, StyledArcRefusesANegativeOrUnsetGeometry)
{
    const double lengths[] = {4, 2};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        double r, start, end;
    } cases[] = {{-3, 0, 1}, {nan, 0, 1}, {10, nan, 1}, {10, 0, INFINITY}};
    for (const auto& c : cases)
    {
        Sheet sheet;
        DrawStyledArc(sheet.picture.DC(), c.r, 30, 24, c.start, c.end, 1, lengths, 2, 0);
        EXPECT_EQ(sheet.picture.InkCount(), 0) << c.r << " " << c.start << " " << c.end;
    }
}

TEST(Dash, UnusablePatternsDrawSolid)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        const char* what;
        std::vector<double> lengths;
    } cases[] = {{"NaN", {nan, 2}},        {"infinite", {INFINITY, 2}}, {"negative", {-2, 9}},
                 {"a pixel each", {1, 1}}, {"zeros", {0, 0}},           {"none", {}}};
    const POINT line[] = {{2, 6}, {40, 6}};
    for (const auto& c : cases)
    {
        Sheet sheet;
        for (int generator : {kDashPlain, kDashFitSegment, kDashFitWhole})
            DrawStyledPolyline(sheet.picture.DC(), line, 2, 1, c.lengths.data(), int(c.lengths.size()),
                               generator);
        // Each generator draws x 2 to 39 solid; the end point x 40 is not inked, so the row holds
        // 38 pixels.
        EXPECT_EQ(sheet.Row(6, 0, 63).size(), 38u) << c.what;
    }
}

// A line of billions of pixels, almost all outside the picture, is drawn
// solid at once rather than laid dash by dash.
TEST(Dash, APolylineLongerThanAnyDeviceDrawsSolid)
{
    const double lengths[] = {1, 2};
    const POINT line[] = {{-2000000000, 6}, {2000000000, 6}};
    for (int generator : {kDashPlain, kDashFitSegment, kDashFitWhole})
    {
        Sheet sheet;
        DrawStyledPolyline(sheet.picture.DC(), line, 2, 1, lengths, 2, generator);
        // All 64 columns are inked, so the visible part is drawn solid by each generator.
        EXPECT_EQ(sheet.Row(6, 0, 63).size(), 64u) << generator;
    }
}

TEST(Dash, UnknownGeneratorDrawsNothing)
{
    Sheet sheet;
    const POINT line[] = {{2, 6}, {40, 6}};
    const double lengths[] = {3, 3};
    DrawStyledPolyline(sheet.picture.DC(), line, 2, 1, lengths, 2, 7);
    EXPECT_EQ(sheet.picture.InkCount(), 0);
}

TEST(SegmentCollector, JoinsPiecesWithinAPixel)
{
    Sheet sheet;
    SegmentCollector collector(sheet.picture.DC());
    collector.MoveTo(0, 0);
    collector.LineTo(10, 0);
    // Count holds the points of the current batch: two from the first line plus the continuing
    // point.
    collector.MoveTo(11, 1); // within a pixel: the polyline goes on
    collector.LineTo(20, 1);
    EXPECT_EQ(collector.Count(), 3);
    collector.LineTo(21, 2); // near the last point: dropped
    EXPECT_EQ(collector.Count(), 3);
    collector.MoveTo(30, 5); // apart: the batch is drawn, a new one starts
    EXPECT_EQ(collector.Count(), 1);
    EXPECT_TRUE(sheet.Ink(5, 0));
    EXPECT_TRUE(sheet.Ink(18, 1));
    collector.Flush();
    // With the dot flag, the flush draws the lone point as the single pixel at x 40.
    EXPECT_EQ(sheet.Ink(30, 5), false) << "a lone point without the dot flag draws nothing";

    collector.MoveTo(40, 5);
    collector.LineTo(41, 5, true);
    collector.Flush();
    EXPECT_EQ(sheet.Row(5, 38, 43), (std::vector<int>{2}));
}

TEST(SegmentCollector, FlushesAtFourThousandPointsWithoutABreak)
{
    // A staircase of 4500 points through the collector draws what one Polyline draws.
    std::vector<POINT> stairs;
    // Zigzag points over 130 columns and about 35 rows give more than one batch of points.
    for (int i = 0; i < 4500; ++i)
        stairs.push_back({2 + (i % 130) * 3, 4 + (i / 130) * 3 + (i % 2) * 2});
    Sheet batched(400, 120), direct(400, 120);
    {
        SegmentCollector collector(batched.picture.DC());
        collector.MoveTo(stairs[0].x, stairs[0].y);
        for (size_t i = 1; i < stairs.size(); ++i)
        {
            collector.LineTo(stairs[i].x, stairs[i].y);
            if (i == kSegmentBatchPoints - 1)
            {
                EXPECT_EQ(collector.Count(), kSegmentBatchPoints);
            }
            if (i == kSegmentBatchPoints)
            {
                // The flush keeps the old last point, so the new batch joins the drawn one with no
                // gap.
                EXPECT_EQ(collector.Count(), 2) << "flushed, going on from the old last point";
            }
        }
    }
    Polyline(direct.picture.DC(), stairs.data(), int(stairs.size()));
    EXPECT_EQ(batched.picture.Pixels(), direct.picture.Pixels());
}

TEST(LineStyle, ConvertsLengthsByUnitKind)
{
    CPicture picture(8, 8);
    // 144 pixels per inch gives points a factor of 2 pixels each: 36 * 1.5 * 144 / 72 = 108.
    StandInSetDeviceCaps(picture.DC(), LOGPIXELSX, 144);
    const struct
    {
        int unit;
        double scale, drawingScale;
        double first;
    } cases[] = {
        {0, 1.5, 9, 36 * 1.5 * 144 / 72}, // points at the device's pixels per inch
        {1, 2, 0.25, 36 * 2 * 0.25},      // drawing units at the record's scale
        {2, 5, 9, 36},                    // device pixels, the scale not used
        {7, 5, 9, 36},
    };
    for (const auto& c : cases)
    {
        CArticleBytes article = LineStyleArticle(c.unit, 1, c.scale, {36, 12});
        ASSERT_TRUE(SetLineStyle(picture.DC(), article.Data(), article.Size(), c.drawingScale));
        const LineStyle& style = CurrentLineStyle();
        EXPECT_EQ(style.unitKind, c.unit);
        EXPECT_EQ(style.generator, 1);
        EXPECT_EQ(style.count, 2);
        EXPECT_DOUBLE_EQ(style.lengths[0], c.first) << "unit " << c.unit;
        // The second length was 12, a third of 36, so it converts to a third of the first.
        EXPECT_DOUBLE_EQ(style.lengths[1], c.first / 3) << "unit " << c.unit;
    }
    ResetLineStyle();
    EXPECT_EQ(CurrentLineStyle().count, 0);
}

TEST(LineStyle, BoundsTheCountAndFallsBackToSolid)
{
    CPicture picture(8, 8);
    std::vector<uint32_t> fourteen(14, 5);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        const char* what;
        CArticleBytes article;
        int count;
    } cases[] = {
        {"14 lengths keep 12", LineStyleArticle(2, 0, 1, fourteen), 12},
        {"a count past the article takes what it holds", LineStyleArticle(2, 0, 1, {5, 5, 5}, 40), 3},
        {"a negative count is solid", LineStyleArticle(2, 0, 1, {5, 5}, -4), 0},
        {"lengths summing to their count are solid", LineStyleArticle(2, 0, 1, {1, 1}), 0},
        {"one more pixel dashes", LineStyleArticle(2, 0, 1, {1, 2}), 2},
        {"a NaN scale is solid", LineStyleArticle(0, 0, nan, {5, 5}), 0},
        {"an infinite scale is solid", LineStyleArticle(1, 0, INFINITY, {5, 5}), 0},
        {"a NaN scale of device units is solid", LineStyleArticle(2, 0, nan, {5, 5}), 0},
        {"lengths overflowing are solid", LineStyleArticle(0, 0, 1e308, {5, 5}), 0},
    };
    for (const auto& c : cases)
    {
        // Presetting 9 shows that each parse overwrites the count, even when it falls back to
        // solid.
        CurrentLineStyle().count = 9;
        ASSERT_TRUE(SetLineStyle(picture.DC(), c.article.Data(), c.article.Size(), 1)) << c.what;
        EXPECT_EQ(CurrentLineStyle().count, c.count) << c.what;
    }
    CArticleBytes shortArticle = LineStyleArticle(2, 0, 1, {});
    // A size of 23 bytes is refused, and SetLineStyle answers false.
    EXPECT_FALSE(SetLineStyle(picture.DC(), shortArticle.Data(), 23, 1));
    ResetLineStyle();
}

} // namespace
