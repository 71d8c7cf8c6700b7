/*
 * Tests for the primitive drawing hooks. Most tests draw into a 64 x 48 white 32-bit picture whose
 * palette holds red, green and blue, by setting a DrawRecord's colour and shape, calling one hook
 * and reading pixels back as exact rows, sets of inked pixels or ink boxes. The line style set by
 * Dash applies to the whole process: it also changes hooks drawing into other pictures. The
 * fixture therefore resets it after every test, and some tests reset it between cases. A hook's
 * return value is the host's status word, so tests set that word first and compare.
 */
#include "draw/line_style.h"
#include "draw/primitive_hooks.h"

#include "article_bytes.h"
#include "hook_testing.h"
#include "kern_test_support.h"
#include "standin_user.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace
{

using wincanvastest::InkBox;

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);
// CHookTarget puts black at 0, white at 1 and then the given colours in order, so Target's red,
// green and blue land at 2, 3 and 4.
constexpr int kRedIndex = 2, kGreenIndex = 3, kBlueIndex = 4;

struct Target : CHookTarget
{
    Target(int width = 64, int height = 48) : CHookTarget(width, height, {kRed, kGreen, kBlue}) {}
};

// Collects every non-white pixel. Being a set of (x, y) pairs, it can be compared directly with an
// expected set.
std::set<std::pair<int, int>> InkSet(const Target& t)
{
    std::set<std::pair<int, int>> ink;
    for (int y = 0; y < t.picture.Height(); ++y)
        for (int x = 0; x < t.picture.Width(); ++x)
            if (t.Ink(x, y))
                ink.insert({x, y});
    return ink;
}

// Sets the process's line style from a type-3 article in device units.
void Dash(int generator, std::vector<uint32_t> lengths, int unit = 2)
{
    // The scratch picture only supplies a device context for SetLineStyle. The style it sets
    // outlives the picture and applies to later hooks drawing into other pictures. A failed
    // ASSERT_TRUE returns only from Dash, not from the calling test.
    CArticleBytes article = LineStyleArticle(unit, generator, 1, lengths);
    wincanvastest::CPicture scratch(2, 2);
    ASSERT_TRUE(SetLineStyle(scratch.DC(), article.Data(), article.Size(), 1));
}

class PrimitiveHooks : public ::testing::Test
{
protected:
    // Resetting here keeps a dash set by one test from reaching the next, even when that test
    // fails before its own reset.
    void TearDown() override { ResetLineStyle(); }
};

TEST_F(PrimitiveHooks, AZeroLengthLineIsOnePixel)
{
    Target t;
    DrawRecord line = t.Coloured(kRedIndex);
    line.shape.line = {10, 12, 10, 12};
    // A status other than 0 or 1 shows that the return value comes from the host's status word.
    t.status = 3;
    EXPECT_EQ(HookLine(&line), 3);
    EXPECT_EQ(InkSet(t), (std::set<std::pair<int, int>>{{10, 12}}));
    EXPECT_EQ(t.At(10, 12), kRed);
}

TEST_F(PrimitiveHooks, LinesFollowTheLineStyle)
{
    Target t;
    DrawRecord line = t.Coloured(kBlueIndex);
    line.shape.line = {5, 10, 25, 10};
    // With this style the row from 5 to 25 inks 5 alone, then pairs 8-9, 12-13 and so on up to 24.
    // The end point 25 stays blank.
    Dash(1, {2, 2});
    HookLine(&line);
    std::vector<int> row;
    for (int x = 0; x < 64; ++x)
        if (t.Ink(x, 10))
            row.push_back(x);
    EXPECT_EQ(row, (std::vector<int>{5, 8, 9, 12, 13, 16, 17, 20, 21, 24}));
    ResetLineStyle();
    HookLine(&line);
    // The solid line redraws the same row. Its ink box therefore runs from 5 to 25, 20 wide, which
    // also covers the dashed pixels left from before.
    EXPECT_EQ(InkBox(t.picture).right - InkBox(t.picture).left, 20) << "solid again";
}

TEST_F(PrimitiveHooks, RectanglesFilledAndOutlined)
{
    Target t;
    DrawRecord filled = t.Coloured(kGreenIndex);
    filled.fill = 1;
    filled.shape.rect = {4, 4, 20, 16};
    HookRectangle(&filled);
    DrawRecord outlined = t.Coloured(kRedIndex);
    outlined.shape.rect = {30, 4, 50, 16};
    HookRectangle(&outlined);
    // The filled rectangle {4, 4, 20, 16} covers columns 4-19 and rows 4-15. Its right and bottom
    // edges, 20 and 16, stay white.
    EXPECT_EQ(t.At(12, 10), kGreen);
    EXPECT_EQ(t.At(4, 4), kGreen);
    EXPECT_EQ(t.At(19, 15), kGreen);
    EXPECT_EQ(t.At(20, 16), kWhite);
    EXPECT_EQ(t.At(30, 10), kRed);
    EXPECT_EQ(t.At(49, 10), kRed);
    EXPECT_EQ(t.At(40, 10), kWhite) << "the null brush leaves the inside";
}

TEST_F(PrimitiveHooks, ArcsSweepCounterClockwiseWithYUp)
{
    // 3500 to 100 tenths: 20 degrees through 0, on the right of the centre.
    Target t;
    DrawRecord arc = t.Coloured(kRedIndex);
    // Centre (32, 24), radius 20, angles in tenths of a degree. From 350 to 10 degrees the arc
    // spans about 3.5 pixels above and below the centre row, and its x is at least about 51.7.
    arc.shape.arc = {32, 24, 20, 3500, 100};
    HookArc(&arc);
    RECT box = InkBox(t.picture);
    EXPECT_GE(box.left, 50);
    EXPECT_GE(box.top, 24 - 4);
    EXPECT_LE(box.bottom, 24 + 5);
    EXPECT_TRUE(t.Ink(52, 24) || t.Ink(51, 24));

    // The other way round: the rest of the circle, through the top.
    Target rest;
    arc.host = &rest.host;
    // Swapping the angles sweeps 10 to 350 degrees counter-clockwise. With y up this passes 90
    // degrees, the top point (32, 4), and leaves out 0 degrees at (52, 24).
    arc.shape.arc = {32, 24, 20, 100, 3500};
    HookArc(&arc);
    EXPECT_TRUE(rest.Ink(32, 4) || rest.Ink(32, 5));
    EXPECT_FALSE(rest.Ink(52, 24));
}

TEST_F(PrimitiveHooks, FilledArcIsAPieAndOutlineModeNeverFills)
{
    Target t;
    DrawRecord arc = t.Coloured(kGreenIndex);
    arc.fill = 1;
    // From 0 to 900 tenths is the upper right quarter with y up. (38, 18) lies right of and above
    // the centre and well within radius 16. (26, 30) lies in the opposite quarter.
    arc.shape.arc = {32, 24, 16, 0, 900};
    HookArc(&arc);
    EXPECT_EQ(t.At(38, 18), kGreen) << "inside the upper right quarter";
    EXPECT_EQ(t.At(26, 30), kWhite);

    Target outline;
    arc.host = &outline.host;
    HookArcOutline(&arc);
    // The outline hook clears the record's fill flag before drawing, so the quarter stays white
    // even though fill was 1.
    EXPECT_EQ(arc.fill, 0);
    EXPECT_EQ(outline.At(38, 18), kWhite);
}

TEST_F(PrimitiveHooks, CirclesAreWholeFilledOrOutlinedOrDashed)
{
    const struct
    {
        const char* what;
        int fill;
        bool outlineHook;
        bool dashed;
        COLORREF centre;
    } cases[] = {
        {"outlined", 0, false, false, kWhite},
        {"filled", 1, false, false, kBlue},
        {"outline mode", 1, true, false, kWhite},
        {"dashed", 0, false, true, kWhite},
    };
    for (const auto& c : cases)
    {
        Target t;
        DrawRecord circle = t.Coloured(kBlueIndex);
        circle.fill = c.fill;
        // Equal zero angles, radius 12 about (32, 24). Every case must reach about 20-44 across
        // and 12-36 down. Only the filled case colours the centre.
        circle.shape.arc = {32, 24, 12, 0, 0};
        if (c.dashed)
            Dash(0, {5, 2});
        if (c.outlineHook)
            HookCircleOutline(&circle);
        else
            HookCircle(&circle);
        // Reset before the next case so that only the dashed case draws with a dash.
        ResetLineStyle();
        EXPECT_EQ(t.At(32, 24), c.centre) << c.what;
        RECT box = InkBox(t.picture);
        EXPECT_LE(box.left, 21) << c.what;
        EXPECT_GE(box.right, 44) << c.what;
        EXPECT_LE(box.top, 13) << c.what;
        EXPECT_GE(box.bottom, 36) << c.what;
    }
}

TEST_F(PrimitiveHooks, ADashedArcWithEqualAnglesIsAFullCircle)
{
    Target t;
    DrawRecord arc = t.Coloured(kRedIndex);
    // Equal angles under a dash still give a whole circle, with the same bounds as a radius-12
    // circle.
    arc.shape.arc = {32, 24, 12, 450, 450};
    Dash(0, {4, 2});
    HookArc(&arc);
    RECT box = InkBox(t.picture);
    EXPECT_LE(box.left, 21);
    EXPECT_GE(box.right, 44);
    EXPECT_LE(box.top, 13);
    EXPECT_GE(box.bottom, 36);
}

TEST_F(PrimitiveHooks, PolylinesSolidAndDashed)
{
    std::vector<POINT> points = {{4, 4}, {40, 4}, {40, 30}};
    Target solid;
    DrawRecord record = solid.Coloured(kRedIndex);
    record.shape.points = {3, points.data()};
    HookPolyline(&record);
    POINT current = {};
    GetCurrentPositionEx(solid.picture.DC(), &current);
    // The polyline leaves the current position at its last point, (40, 30).
    EXPECT_EQ(current.x, 40);
    EXPECT_EQ(current.y, 30);
    EXPECT_TRUE(solid.Ink(20, 4));
    EXPECT_TRUE(solid.Ink(40, 20));

    Target dashed;
    record.host = &dashed.host;
    Dash(0, {4, 4});
    HookPolyline(&record);
    int top = 0;
    for (int x = 4; x < 40; ++x)
        top += dashed.Ink(x, 4);
    // Columns 4-39 are 36 pixels. Dashes of 4 with gaps of 4 ink 4-7, 12-15, 20-23, 28-31 and
    // 36-39, which is 20 pixels.
    EXPECT_EQ(top, 20) << "half of the top edge, in dashes of 4";
}

TEST_F(PrimitiveHooks, ASelfCrossingPolygonFillsAlternately)
{
    // A five-pointed star: its centre pentagon is crossed twice and stays empty.
    Target t(80, 80);
    std::vector<POINT> star = {{40, 4}, {61, 70}, {5, 28}, {75, 28}, {19, 70}};
    DrawRecord record = t.Coloured(kGreenIndex);
    record.shape.points = {5, star.data()};
    // The alternate fill rule leaves regions that are crossed an even number of times unfilled.
    HookPolygon(&record);
    EXPECT_EQ(t.At(40, 42), kWhite) << "the centre";
    EXPECT_EQ(t.At(40, 12), kGreen) << "the top point";
    EXPECT_EQ(t.At(12, 30), kGreen) << "the left point";
}

TEST_F(PrimitiveHooks, AStripOfFivePointsIsThreeTriangles)
{
    // Each consecutive three points form a triangle. The first four points make two triangles
    // covering the square 10-30. The fifth adds (30,10), (30,30), (50,10), under the line x + y =
    // 60. (44, 12) lies inside it; (44, 28) lies outside for either count.
    std::vector<POINT> strip = {{10, 10}, {10, 30}, {30, 10}, {30, 30}, {50, 10}};
    for (int count : {4, 5})
    {
        Target t;
        DrawRecord record = t.Coloured(kBlueIndex);
        record.shape.points = {count, strip.data()};
        HookTriangleStrip(&record);
        EXPECT_EQ(t.At(15, 25), kBlue) << count;
        EXPECT_EQ(t.At(25, 15), kBlue) << count;
        EXPECT_EQ(t.At(44, 12), count == 5 ? kBlue : kWhite) << count;
        EXPECT_EQ(t.At(44, 28), kWhite) << count;
    }
}

TEST_F(PrimitiveHooks, HidePolygonFillsInTheBackgroundThenBothIndexesHoldTheSecondCopy)
{
    Target t;
    t.host.backgroundIndex = kGreenIndex;
    std::vector<POINT> square = {{8, 8}, {24, 8}, {24, 24}, {8, 24}};
    DrawRecord record = t.Points(square);
    record.colorIndex = kRedIndex;
    record.colorIndexCopy = kBlueIndex;
    // The square is filled in the host's background index, green here, rather than in the record's
    // red. The hook then writes the copy's index into both colour fields.
    HookHidePolygon(&record);
    EXPECT_EQ(t.At(16, 16), kGreen);
    EXPECT_EQ(record.colorIndex, kBlueIndex);
    EXPECT_EQ(record.colorIndexCopy, kBlueIndex);
}

// The stipple: a pixel of the box takes the colour on rows 0 and 2 of each
// four, every fourth column, shifted by two between them.
bool Stippled(int x, int y)
{
    // The stipple is taken relative to the polygon's first point. Callers therefore subtract its x
    // and y.
    return (y % 4 == 0 && x % 4 == 0) || (y % 4 == 2 && x % 4 == 2);
}

TEST_F(PrimitiveHooks, HighlightStipplesTheColourInsideThePolygonOnly)
{
    const struct
    {
        const char* what;
        std::vector<POINT> points;
    } cases[] = {
        {"a rectangle 20 wide", {{10, 6}, {30, 6}, {30, 22}, {10, 22}}},
        {"a rectangle under 16 wide", {{10, 6}, {21, 6}, {21, 22}, {10, 22}}},
        {"a triangle", {{10, 6}, {40, 6}, {10, 36}}},
    };
    const COLORREF under = RGB(200, 200, 120);
    for (auto c : cases)
    {
        Target t;
        // The picture stores 0xRRGGBB, as At shows, so this is the same colour as under.
        t.picture.Clear(0xC8C878);
        DrawRecord record = t.Coloured(kRedIndex);
        record.shape.points = {int(c.points.size()), c.points.data()};
        HookHighlightPolygon(&record);
        // The polygon filled without a pen shows which pixels are inside.
        Target inside;
        // GDI's own fill of the same points without a pen marks which pixels count as inside. Each
        // pixel must then be red exactly where it is inside and stippled, and keep the colour
        // under it everywhere else.
        SelectObject(inside.picture.DC(), GetStockObject(NULL_PEN));
        SelectObject(inside.picture.DC(), GetStockObject(BLACK_BRUSH));
        Polygon(inside.picture.DC(), c.points.data(), int(c.points.size()));
        int wrong = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
            {
                bool in = inside.Ink(x, y);
                COLORREF expected = in && Stippled(x - 10, y - 6) ? kRed : under;
                wrong += t.At(x, y) != expected;
            }
        EXPECT_EQ(wrong, 0) << c.what;
    }
}

TEST_F(PrimitiveHooks, HighlightStipplesAnEightBitTargetOfPaletteIndexes)
{
    // The back buffer's kind of target: raster operations there would work
    // on indexes (white is 1, not all bits).
    CHookHost h;
    CViewPalette palette;
    palette.Init(256, 1, 1);
    for (COLORREF colour : {RGB(200, 200, 120), kGreen, kBlue, RGB(9, 9, 9), kRed})
        palette.FindIndex(colour, 0);
    const RGBQUAD* quads = palette.GetRgbQuads();
    // The picture's colour table holds the palette's first seven quads. These are black, white and
    // the five colours in order, so red ends at index 6.
    wincanvastest::CPicture picture(48, 32, std::vector<RGBQUAD>(quads, quads + 7));
    picture.Clear(1);
    h.host.dc = picture.DC();
    h.host.palette = &palette;
    h.host.painting = 1;
    std::vector<POINT> square = {{8, 4}, {28, 4}, {28, 24}, {8, 24}};
    DrawRecord record = h.Points(square);
    record.colorIndex = record.colorIndexCopy = 6;
    HookHighlightPolygon(&record);
    int wrong = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x)
        {
            bool inside = x >= 8 && x < 28 && y >= 4 && y < 24;
            // Pixel values are palette indexes. The square covers columns 8-27 and rows 4-23, and
            // the background index 1 must remain outside the stipple.
            wrong += picture.At(x, y) != (inside && Stippled(x - 8, y - 4) ? 6u : 1u);
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(PrimitiveHooks, HighlightOnTheWindowOutsideAPaint)
{
    HWND window = wincanvastest::CreatePlainWindow("HighlightTest", 64, 48);
    Target t;
    HDC target = t.host.dc;
    // With painting 0 the hook draws on the window itself. It must leave the host record's picture
    // untouched and restore its target afterwards.
    t.host.painting = 0;
    t.host.window = window;
    std::vector<POINT> square = {{4, 4}, {12, 4}, {12, 12}, {4, 12}};
    DrawRecord record = t.Coloured(kBlueIndex);
    record.shape.points = {4, square.data()};
    HookHighlightPolygon(&record);
    EXPECT_EQ(StandInWindowPixel(window, 4, 4), kBlue);
    // (4, 4) is the stipple's origin, so it takes the colour. (5, 4) is off the stipple.
    EXPECT_NE(StandInWindowPixel(window, 5, 4), kBlue);
    EXPECT_EQ(t.host.dc, target) << "the host record's target is put back";
    EXPECT_EQ(t.picture.InkCount(), 0);
    StandInResetUser();
}

TEST_F(PrimitiveHooks, ClipModesCombineWithTheClipInPlace)
{
    // In place: columns 0-31. The hook's region: columns 16-47.
    const struct
    {
        int mode;
        int from, to; // columns painted, to excluded
        // The gap is a span left unpainted inside from-to. 0, 0 means none.
        int gapFrom, gapTo;
    } cases[] = {
        {0, 16, 48, 0, 0},  {1, 0, 64, 0, 0}, {2, 16, 32, 0, 0}, {3, 0, 48, 0, 0},
        {4, 0, 48, 16, 32}, {5, 0, 16, 0, 0}, {7, 16, 48, 0, 0},
    };
    for (const auto& c : cases)
    {
        Target t;
        HRGN inPlace = CreateRectRgn(0, 0, 32, 48);
        SelectClipRgn(t.picture.DC(), inPlace);
        DeleteObject(inPlace);
        std::vector<POINT> region = {{16, 0}, {48, 0}, {48, 48}, {16, 48}};
        DrawRecord record = t.Points(region);
        record.clipMode = c.mode;
        HookClipRegion(&record);
        RECT all = {0, 0, 64, 48};
        // Blackening the whole picture through the clip then in force shows on row 20 which
        // columns it lets through.
        FillRect(t.picture.DC(), &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        std::string row, expected;
        for (int x = 0; x < 64; ++x)
        {
            row += t.Ink(x, 20) ? 'X' : '.';
            expected += x >= c.from && x < c.to && !(x >= c.gapFrom && x < c.gapTo) ? 'X' : '.';
        }
        EXPECT_EQ(row, expected) << "mode " << c.mode;
    }
}

TEST_F(PrimitiveHooks, ClipModeOneRemovesTheClipWhateverThePoints)
{
    Target t;
    HRGN inPlace = CreateRectRgn(0, 0, 8, 8);
    SelectClipRgn(t.picture.DC(), inPlace);
    DeleteObject(inPlace);
    // Mode 1 removes the clip whether the list is empty, holds two points or holds three.
    for (std::vector<POINT> points : {std::vector<POINT>{}, std::vector<POINT>{{1, 1}, {2, 2}},
                                      std::vector<POINT>{{0, 0}, {4, 0}, {4, 4}}})
    {
        DrawRecord record = t.Points(points);
        record.clipMode = 1;
        HookClipRegion(&record);
        RECT box = {};
        EXPECT_EQ(GetClipBox(t.picture.DC(), &box), SIMPLEREGION);
        // After mode 1 the clip box is the whole 64-wide picture again.
        EXPECT_EQ(box.right, 64) << points.size();
    }
}

TEST_F(PrimitiveHooks, ClipPointsOfAViewComeIntoDeviceCoordinates)
{
    CFakeKernView view;
    for (bool named : {false, true})
    {
        Target t;
        // With the window origin at 5, a view named in the host record makes the hook treat the
        // points as logical. 20-30 then becomes 15-25 in device coordinates. Without a view the
        // points are used as given.
        SetWindowOrgEx(t.picture.DC(), 5, 0, nullptr);
        t.host.view = named ? &view : nullptr;
        std::vector<POINT> region = {{20, 0}, {30, 0}, {30, 48}, {20, 48}};
        DrawRecord record = t.Points(region);
        HookClipRegion(&record);
        // The origin is reset before filling so that the fill covers the whole picture and only
        // the clip limits it.
        SetWindowOrgEx(t.picture.DC(), 0, 0, nullptr);
        RECT all = {0, 0, 64, 48};
        FillRect(t.picture.DC(), &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        RECT box = InkBox(t.picture);
        EXPECT_EQ(box.left, named ? 15 : 20) << named;
        EXPECT_EQ(box.right, named ? 25 : 30) << named;
    }
}

TEST_F(PrimitiveHooks, DirectRunsDrawInTheRecordsColourAndColourRunsWithThePalette)
{
    Target t;
    // A line's pen left in place draws no run.
    HPEN pen = CreatePen(PS_SOLID, 1, kRed);
    HGDIOBJ old = SelectObject(t.picture.DC(), pen);
    // Start and end pairs, end excluded: 2-5 inks 2-4 and 8-9 inks 8. The -1 ends the list, so 12
    // is never drawn. The second field of runs is the row or column, 3 here and 40 for the
    // vertical runs.
    std::vector<int> runs = {2, 5, 8, 9, 12, -1};
    DrawRecord record = t.Coloured(kBlueIndex);
    record.shape.runs = {runs.data(), 3};
    HookHorzRuns(&record);
    record.shape.runs.position = 40;
    HookVertRuns(&record);
    std::string row, column;
    for (int i = 0; i < 14; ++i)
    {
        row += t.At(i, 3) == kBlue ? 'X' : '.';
        column += t.At(40, i) == kBlue ? 'X' : '.';
    }
    EXPECT_EQ(row, "..XXX...X.....");
    EXPECT_EQ(column, row);

    // The expected row shows green on 1-3 and blue on 4-5. Each colour runs from its start to the
    // next start, and its index is looked up in the palette. Nothing is drawn from 6 on.
    std::vector<int> colours = {1, kGreenIndex, 4, kBlueIndex, 6, 0, -1};
    record.shape.runs = {colours.data(), 10};
    HookHorzColorRuns(&record);
    record.shape.runs.position = 50;
    HookVertColorRuns(&record);
    std::string across, down;
    auto letter = [](COLORREF c) { return c == kGreen ? 'G' : c == kBlue ? 'B' : c == kWhite ? '.' : '?'; };
    for (int i = 0; i < 8; ++i)
    {
        across += letter(t.At(i, 10));
        down += letter(t.At(50, i));
    }
    EXPECT_EQ(across, ".GGGBB..");
    EXPECT_EQ(down, across);
    EXPECT_EQ(GetCurrentObject(t.picture.DC(), OBJ_PEN), pen) << "the pen in place is put back";
    SelectObject(t.picture.DC(), old);
    DeleteObject(pen);
}

TEST_F(PrimitiveHooks, EveryHookPutsBackThePenAndBrushAndWithoutAHostDrawsNothing)
{
    std::vector<POINT> points = {{4, 4}, {30, 6}, {12, 30}, {40, 40}};
    std::vector<int> runs = {1, 4, -1};
    const std::pair<const char*, int (*)(DrawRecord*)> hooks[] = {
        {"line", HookLine},
        {"rectangle", HookRectangle},
        {"arc", HookArc},
        {"circle", HookCircle},
        {"polyline", HookPolyline},
        {"polygon", HookPolygon},
        {"hide", HookHidePolygon},
        {"highlight", HookHighlightPolygon},
        {"strip", HookTriangleStrip},
        {"clip", HookClipRegion},
        {"vertical runs", HookVertRuns},
        {"horizontal runs", HookHorzRuns},
        {"vertical colour runs", HookVertColorRuns},
        {"horizontal colour runs", HookHorzColorRuns},
    };
    for (const auto& [name, hook] : hooks)
    {
        Target t;
        HGDIOBJ pen = GetCurrentObject(t.picture.DC(), OBJ_PEN);
        HGDIOBJ brush = GetCurrentObject(t.picture.DC(), OBJ_BRUSH);
        // Width 5 and fill 1 make the hooks select pens and brushes of their own. The check after
        // the call shows that the originals are back.
        DrawRecord record = t.Coloured(kRedIndex, 5);
        record.fill = 1;
        std::string_view n(name);
        // Run hooks get the runs. The four shape hooks get the arc values, and the rest read the
        // points.
        if (n.find("runs") != std::string_view::npos)
            record.shape.runs = {runs.data(), 4};
        else if (n == "line" || n == "rectangle" || n == "arc" || n == "circle")
            record.shape.arc = {20, 20, 10, 0, 900};
        else
            record.shape.points = {int(points.size()), points.data()};
        t.status = 7;
        EXPECT_EQ(hook(&record), 7) << name;
        EXPECT_EQ(GetCurrentObject(t.picture.DC(), OBJ_PEN), pen) << name;
        EXPECT_EQ(GetCurrentObject(t.picture.DC(), OBJ_BRUSH), brush) << name;

        DrawRecord orphan = record;
        orphan.host = nullptr;
        // Without a host, or without a record, every hook returns 1 and draws nothing.
        EXPECT_EQ(hook(&orphan), 1) << name;
        EXPECT_EQ(hook(nullptr), 1) << name;
    }
}

TEST_F(PrimitiveHooks, PenWidthIsRaisedToTheLeastWidth)
{
    CHookHost h;
    DrawRecord record = h.Record();
    record.width = 2;
    // The result is the record's width raised to the host's minPenWidth: 2 stays 2, 2 under a
    // minimum of 5 gives 5, and 9 stays 9.
    EXPECT_EQ(HookPenWidth(&record), 2);
    h.host.minPenWidth = 5;
    EXPECT_EQ(HookPenWidth(&record), 5);
    record.width = 9;
    EXPECT_EQ(HookPenWidth(&record), 9);
    record.host = nullptr;
    // With no host or no record the result is 1.
    EXPECT_EQ(HookPenWidth(&record), 1);
    EXPECT_EQ(HookPenWidth(nullptr), 1);
}

} // namespace
