// Lines, shapes, raster operations and clipping, checked pixel by pixel.

#include "gdi_test_support.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <utility>

namespace
{

// Formats each pair as "x,y", the text form in which the expected pixel lists are compared.
std::vector<std::string> Pixels(std::initializer_list<std::pair<int, int>> list)
{
    std::vector<std::string> out;
    for (auto [x, y] : list)
        out.push_back(std::to_string(x) + "," + std::to_string(y));
    return out;
}

// A picture with every pixel different, so that lost or doubled operations show.
void Scramble(Dib& dib, unsigned seed)
{
    std::mt19937 random(seed);
    // Keeps values within the depth's range: 24 and 32 bits take the low 24 bits as a colour, and
    // lower depths take an index, e.g. up to 0xF at 4 bits.
    uint32_t mask = dib.bpp >= 24 ? 0xFFFFFF : (1u << dib.bpp) - 1;
    for (int y = 0; y < dib.h; ++y)
        for (int x = 0; x < dib.w; ++x)
            dib.Put(x, y, random() & mask);
}

// The pixels of a one-pixel outline on a 32-bit picture and on a 24-bit
// one of the same size, white first, with the clip given (none when empty).
std::pair<std::vector<uint32_t>, std::vector<uint32_t>> OutlineAtBothDepths(const std::vector<POINT>& pts,
                                                                            bool closed, int style, int width,
                                                                            COLORREF colour, const RECT* clip,
                                                                            bool topDown = true)
{
    // Slot 0 holds the 32-bit picture and slot 1 the 24-bit one.
    std::vector<uint32_t> byDepth[2];
    for (const int bpp : {32, 24})
    {
        Dib dib(32, 24, bpp, topDown);
        dib.Clear(kWhite);
        // The clip is set before anything is drawn, so both depths draw under the same clip.
        if (clip != nullptr)
            IntersectClipRect(dib.dc, clip->left, clip->top, clip->right, clip->bottom);
        Selected pen(dib.dc, CreatePen(style, width, colour));
        // The null brush leaves only the outline, so Polygon differs from Polyline only by its
        // closing segment.
        Selected brush(dib.dc, GetStockObject(NULL_BRUSH));
        if (closed)
            Polygon(dib.dc, pts.data(), static_cast<int>(pts.size()));
        else
            Polyline(dib.dc, pts.data(), static_cast<int>(pts.size()));
        byDepth[bpp == 32 ? 0 : 1] = dib.Snapshot();
    }
    return {byDepth[0], byDepth[1]};
}

} // namespace

TEST(GdiLines, OnePixelLinesLeaveOutTheirEndPixel)
{
    struct Case
    {
        POINT from, to;
        std::vector<std::string> pixels;
    };
    // Each expected list is written row by row, top first and left to right, and compared whole.
    // Reversing a line changes which end is dropped: 0,0 to 4,2 loses (4,2), its reverse loses
    // (0,0). A zero-length line draws nothing.
    const Case cases[] = {
        {{2, 2}, {10, 2}, Pixels({{2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 2}, {8, 2}, {9, 2}})},
        {{5, 1}, {5, 4}, Pixels({{5, 1}, {5, 2}, {5, 3}})},
        {{4, 4}, {1, 1}, Pixels({{2, 2}, {3, 3}, {4, 4}})},
        {{0, 0}, {4, 2}, Pixels({{0, 0}, {1, 0}, {2, 1}, {3, 1}})},
        {{4, 2}, {0, 0}, Pixels({{1, 0}, {2, 1}, {3, 1}, {4, 2}})},
        {{0, 3}, {2, -1}, Pixels({{1, 0}, {1, 1}, {0, 2}, {0, 3}})},
        {{3, 3}, {3, 3}, {}},
    };
    for (const Case& c : cases)
    {
        Dib dib(12, 6);
        dib.Clear(kWhite);
        MoveToEx(dib.dc, c.from.x, c.from.y, nullptr);
        LineTo(dib.dc, c.to.x, c.to.y);
        EXPECT_EQ(dib.Where(kBlack), c.pixels)
            << c.from.x << "," << c.from.y << " to " << c.to.x << "," << c.to.y;
        // The current position moves to the end point even though that pixel is not drawn.
        POINT at{};
        GetCurrentPositionEx(dib.dc, &at);
        EXPECT_EQ(at.x, c.to.x);
        EXPECT_EQ(at.y, c.to.y);
    }
}

// A clip only takes pixels away from a one-pixel line: those left are the
// unclipped line's, whether the line starts inside the clip, outside it or
// on its edges, on 32-bit pictures (written along the row) and on 24-bit
// ones (pixel by pixel), which get the same pixels.
TEST(GdiLines, ClippedOnePixelLinesKeepTheirUnclippedPixels)
{
    // The clip covers columns 5 to 26 and rows 4 to 18. The fixed lines start or run on those
    // edges, and also one pixel beyond them (columns 4 and 27, rows 3 and 19).
    const RECT clip = {5, 4, 27, 19};
    std::vector<std::pair<POINT, POINT>> lines = {
        {{0, 0}, {31, 23}},  {{31, 23}, {0, 0}},  {{5, 4}, {26, 18}},  {{26, 18}, {5, 4}},
        {{4, 3}, {27, 19}},  {{0, 10}, {31, 12}}, {{31, 12}, {0, 10}}, {{16, 0}, {18, 23}},
        {{18, 23}, {16, 0}}, {{5, 0}, {5, 23}},   {{26, 23}, {26, 0}}, {{0, 4}, {31, 4}},
        {{31, 18}, {0, 18}}, {{2, 2}, {9, 30}},   {{30, 1}, {1, 22}},  {{6, 5}, {25, 17}},
        {{6, 5}, {40, 40}},  {{-9, 9}, {12, 11}}, {{12, 11}, {-9, 9}}, {{0, 19}, {31, 19}},
        {{27, 0}, {27, 23}}, {{4, 0}, {4, 23}},   {{10, 3}, {12, 4}},  {{12, 4}, {10, 3}},
        {{3, 7}, {5, 8}},
    };
    // A fixed seed gives the same random lines on every run.
    std::mt19937 random(61);
    // Random ends reach six pixels past each side of the 32×24 picture.
    std::uniform_int_distribution<int> x(-6, 37), y(-6, 29);
    for (int i = 0; i < 300; ++i)
        lines.push_back({{x(random), y(random)}, {x(random), y(random)}});
    // Long lines that cross the picture at shallow and steep slopes.
    std::uniform_int_distribution<int> far(-400, 430);
    for (int i = 0; i < 200; ++i)
        lines.push_back({{far(random), y(random)}, {far(random), y(random)}});
    for (int i = 0; i < 200; ++i)
        lines.push_back({{x(random), far(random)}, {x(random), far(random)}});
    for (const auto& [from, to] : lines)
    {
        std::vector<std::string> byDepth[2];
        for (const int bpp : {32, 24})
        {
            Dib whole(32, 24, bpp), clipped(32, 24, bpp);
            whole.Clear(kWhite);
            clipped.Clear(kWhite);
            MoveToEx(whole.dc, from.x, from.y, nullptr);
            LineTo(whole.dc, to.x, to.y);
            IntersectClipRect(clipped.dc, clip.left, clip.top, clip.right, clip.bottom);
            MoveToEx(clipped.dc, from.x, from.y, nullptr);
            LineTo(clipped.dc, to.x, to.y);
            // The expected pixels are the unclipped line's black pixels that fall within the clip.
            // Both lists are sorted, so only the set of pixels is compared.
            std::vector<std::string> inside;
            for (int py = clip.top; py < clip.bottom; ++py)
                for (int px = clip.left; px < clip.right; ++px)
                    if (whole.At(px, py) == kBlack)
                        inside.push_back(std::to_string(px) + "," + std::to_string(py));
            std::sort(inside.begin(), inside.end());
            std::vector<std::string> drawn = clipped.Where(kBlack);
            std::sort(drawn.begin(), drawn.end());
            EXPECT_EQ(drawn, inside) << bpp << " bits, " << from.x << "," << from.y << " to " << to.x << ","
                                     << to.y;
            // The unclipped pixels at both depths are kept, to check that 32 and 24 bits draw the
            // same line.
            byDepth[bpp == 32 ? 0 : 1] = whole.Where(kBlack);
        }
        EXPECT_EQ(byDepth[0], byDepth[1]) << from.x << "," << from.y << " to " << to.x << "," << to.y;
    }
}

// Open and closed one-pixel outlines of several points, solid, on 32-bit
// pictures (written straight into the rows) take the pixels they take on
// 24-bit ones (pixel by pixel), with and without a clip across them.
TEST(GdiLines, SolidOnePixelOutlinesOnThirtyTwoBitPicturesAreThoseOfTwentyFourBitOnes)
{
    std::mt19937 random(6161);
    std::uniform_int_distribution<int> x(-6, 37), y(-6, 29), count(2, 7);
    const COLORREF colour = RGB(10, 200, 30);
    for (int i = 0; i < 120; ++i)
    {
        // Two to seven points, each up to six pixels outside the picture on any side.
        std::vector<POINT> pts(static_cast<size_t>(count(random)));
        for (POINT& p : pts)
            p = {x(random), y(random)};
        for (const bool closed : {false, true})
            for (const bool clipped : {false, true})
                for (const int style : {PS_SOLID, PS_INSIDEFRAME})
                {
                    const RECT clip = {5, 4, 27, 19};
                    // Each outline is drawn eight ways: open or closed, with or without the clip,
                    // PS_SOLID or PS_INSIDEFRAME, always with a width of 1.
                    const auto [at32, at24] =
                        OutlineAtBothDepths(pts, closed, style, 1, colour, clipped ? &clip : nullptr);
                    EXPECT_EQ(at32, at24) << i << (closed ? " closed" : " open")
                                          << (clipped ? " clipped" : "") << " style " << style;
                }
    }
}

// One-pixel outlines whose every point lies inside the clip, up to its
// last row and column (the segments of clouds and curves, of a few pixels,
// and longer ones in every direction), on 32-bit pictures top-down and
// bottom-up, take the pixels they take on 24-bit ones.
TEST(GdiLines, SolidOnePixelOutlinesWhollyInsideTheClipAreThoseOfTwentyFourBitOnes)
{
    std::mt19937 random(6162);
    const COLORREF colour = RGB(200, 20, 90);
    for (const bool clipped : {false, true})
    {
        // The clip's bounds: the picture's, or the rectangle given.
        const int left = clipped ? 5 : 0, top = clipped ? 4 : 0, right = clipped ? 27 : 32,
                  bottom = clipped ? 19 : 24;
        // Points are drawn only within the clip's bounds, its last column and row included.
        std::uniform_int_distribution<int> x(left, right - 1), y(top, bottom - 1), count(2, 16), step(-3, 3);
        for (int i = 0; i < 300; ++i)
        {
            std::vector<POINT> pts(static_cast<size_t>(count(random)));
            // Every other outline wanders in steps of a few pixels, as a
            // flattened curve does; the rest jump anywhere inside.
            pts[0] = {x(random), y(random)};
            for (size_t k = 1; k < pts.size(); ++k)
            {
                // Even outlines step up to 3 pixels from the previous point, clamped to the
                // bounds; odd ones jump anywhere within them.
                if (i % 2 == 0)
                    pts[k] = {std::clamp(int(pts[k - 1].x) + step(random), left, right - 1),
                              std::clamp(int(pts[k - 1].y) + step(random), top, bottom - 1)};
                else
                    pts[k] = {x(random), y(random)};
            }
            // Every seventh outline ends on a corner of the bounds: i = 0 at (left, top), i = 7 at
            // (right-1, bottom-1), i = 14 at (left, bottom-1), and i = 21 at (right-1, top).
            if (i % 7 == 0)
                pts.back() = {i % 2 == 0 ? left : right - 1, i % 3 == 0 ? top : bottom - 1};
            for (const bool closed : {false, true})
                for (const bool topDown : {true, false})
                {
                    const RECT clip = {left, top, right, bottom};
                    // A width of 0 selects the one-pixel cosmetic pen.
                    const auto [at32, at24] = OutlineAtBothDepths(pts, closed, PS_SOLID, 0, colour,
                                                                  clipped ? &clip : nullptr, topDown);
                    EXPECT_EQ(at32, at24) << i << (closed ? " closed" : " open")
                                          << (clipped ? " clipped" : "") << (topDown ? "" : " bottom-up");
                }
        }
    }
}

// PolyPolyline draws each polyline as Polyline draws it on its own, in
// turn, whatever the pen, the raster operation, the clip and the depth; the
// one-pixel lines it writes into 32-bit pictures, many at a time, are those
// of 24-bit ones (pixel by pixel). The pictures start with every pixel
// different, so that a lost or doubled line shows under XOR.
TEST(GdiLines, PolyPolylineDrawsEachPolylineAsPolylineDoes)
{
    struct Case
    {
        const char* name;
        int style, width, rop2, clip; // clip: 0 none, 1 a rectangle, 2 two rectangles
    };
    const Case cases[] = {
        {"solid", PS_SOLID, 0, R2_COPYPEN, 0},         {"solid clipped", PS_SOLID, 1, R2_COPYPEN, 1},
        {"solid in two boxes", PS_SOLID, 0, R2_COPYPEN, 2}, {"solid xor", PS_SOLID, 0, R2_XORPEN, 0},
        {"dotted", PS_DOT, 0, R2_COPYPEN, 0},          {"dash-dot xor clipped", PS_DASHDOT, 0, R2_XORPEN, 1},
        {"wide", PS_SOLID, 3, R2_COPYPEN, 0},          {"wide xor clipped", PS_SOLID, 4, R2_XORPEN, 1},
    };
    constexpr int kWidth = 64, kHeight = 48;
    std::mt19937 random(919);
    // Pieces of a few pixels, and long lines in every direction, some
    // reaching out of the picture.
    std::uniform_int_distribution<int> x(0, kWidth - 1), y(0, kHeight - 1), far(-30, 90), count(2, 5),
        step(-3, 3);
    for (const Case& c : cases)
    {
        std::vector<POINT> pts;
        std::vector<DWORD> counts;
        // There are forty polylines of two to five points each; the same counts feed PolyPolyline
        // and the Polyline loop.
        for (int i = 0; i < 40; ++i)
        {
            counts.push_back(DWORD(count(random)));
            for (DWORD k = 0; k < counts.back(); ++k)
            {
                // With i%3 == 1 every point is inside, and with i%3 == 2 every point is in the far
                // range -30..90. With i%3 == 0 the first point is in the far range and the rest
                // walk in steps of up to 3, clamped into the picture, so the second point may jump
                // from outside onto an edge.
                if (i % 3 == 0 && k > 0)
                    pts.push_back({std::clamp(int(pts.back().x) + step(random), 0, kWidth - 1),
                                   std::clamp(int(pts.back().y) + step(random), 0, kHeight - 1)});
                else if (i % 3 == 1)
                    pts.push_back({x(random), y(random)});
                else
                    pts.push_back({far(random), far(random)});
            }
        }
        // Pictures 0 and 1 are 32-bit, 2 and 3 are 24-bit; even ones use one PolyPolyline call,
        // odd ones one Polyline call per polyline.
        std::vector<uint32_t> pictures[4];
        for (int k = 0; k < 4; ++k)
        {
            const bool together = k % 2 == 0;
            Dib dib(kWidth, kHeight, k < 2 ? 32 : 24);
            // Scramble's mask is 24 bits at both depths, so the same seed gives all four pictures
            // identical starting pixels.
            Scramble(dib, 77);
            if (c.clip == 1)
                IntersectClipRect(dib.dc, 5, 4, 50, 40);
            if (c.clip == 2)
                SelectTwoBoxes(dib.dc, {3, 2, 30, 20}, {28, 18, 60, 45});
            SetROP2(dib.dc, c.rop2);
            // Transparent background mode leaves the gaps of dotted and dashed pens untouched.
            SetBkMode(dib.dc, TRANSPARENT);
            Selected pen(dib.dc, CreatePen(c.style, c.width, RGB(40, 200, 90)));
            // Neither PolyPolyline nor Polyline may move the current position: afterwards it is
            // checked to still be (7,9).
            MoveToEx(dib.dc, 7, 9, nullptr);
            if (together)
                EXPECT_TRUE(PolyPolyline(dib.dc, pts.data(), counts.data(), DWORD(counts.size())));
            else
            {
                size_t at = 0;
                for (const DWORD n : counts)
                {
                    Polyline(dib.dc, pts.data() + at, int(n));
                    // at steps through pts by each count, so each Polyline call gets exactly its
                    // own points.
                    at += n;
                }
            }
            POINT position{};
            GetCurrentPositionEx(dib.dc, &position);
            EXPECT_EQ(position.x, 7) << c.name;
            EXPECT_EQ(position.y, 9) << c.name;
            pictures[k] = dib.Snapshot();
        }
        EXPECT_EQ(pictures[0], pictures[1]) << c.name << ": PolyPolyline against Polyline, 32 bits";
        EXPECT_EQ(pictures[2], pictures[3]) << c.name << ": PolyPolyline against Polyline, 24 bits";
        // Only the PolyPolyline pictures are compared across depths, since the two checks above
        // already tie each depth's Polyline picture to them.
        EXPECT_EQ(pictures[0], pictures[2]) << c.name << ": 32 bits against 24";
    }
}

// Points a map shifts by whole pixels land where a map that also turns
// them by a hair puts them (the same pixels, worked out the long way),
// as far as the device's coordinates reach.
TEST(GdiLines, LinesShiftedByTheMapLandWhereTheTurnedMapPutsThem)
{
    struct Case
    {
        int dx, dy;
        std::vector<POINT> pts;
    };
    const Case cases[] = {
        {0, 0, {{1, 1}, {40, 30}, {3, 29}, {-5, 12}}},
        {-7, 5, {{9, 1}, {2, 25}, {47, 14}}},
        {1000, -2000, {{-990, 2003}, {-960, 2030}, {-1003, 2010}}},
        // Beyond the device's range the points are held at its edge.
        {0, 0, {{-2000000000, 10}, {20, 10}, {2000000000, 12}}},
        {30, 0, {{5, 2000000000}, {5, -2000000000}, {7, 3}}},
        {2, 1, {{-2000000000, -1000000000}, {40, 20}, {2000000000, 1000000000}}},
    };
    for (const Case& c : cases)
    {
        std::vector<uint32_t> pictures[2];
        for (const bool turned : {false, true})
        {
            Dib dib(48, 32);
            dib.Clear(kWhite);
            if (turned)
            {
                SetGraphicsMode(dib.dc, GM_ADVANCED);
                // Off-diagonal terms of 1e-30 turn points by far less than a pixel. With the same
                // dx and dy, this map must put every point on the pixel the shifted viewport does,
                // though it is not a pure shift.
                const XFORM hair = {1.0f, 1e-30f, -1e-30f, 1.0f, FLOAT(c.dx), FLOAT(c.dy)};
                SetWorldTransform(dib.dc, &hair);
            }
            else
                SetViewportOrgEx(dib.dc, c.dx, c.dy, nullptr);
            Polyline(dib.dc, c.pts.data(), int(c.pts.size()));
            pictures[turned ? 1 : 0] = dib.Snapshot();
        }
        EXPECT_EQ(pictures[0], pictures[1]) << c.dx << "," << c.dy;
        // Some black must be drawn, so that the equal pictures are not two blank ones.
        EXPECT_NE(std::count(pictures[0].begin(), pictures[0].end(), kBlack), 0) << c.dx << "," << c.dy;
    }
}

TEST(GdiLines, PolylineJoinsSegmentsWithoutGapsOrDoubles)
{
    Dib dib(10, 10);
    dib.Clear(kBlack);
    // On a black picture a white XOR pen turns each drawn pixel white, and a pixel drawn twice
    // turns black again.
    SetROP2(dib.dc, R2_XORPEN);
    Selected pen(dib.dc, CreatePen(PS_SOLID, 0, RGB(255, 255, 255)));
    // The three sides of 5 pixels each lose their end pixel, giving 5 + 5 + 5 = 15 pixels. Each
    // corner is drawn by the segment that starts there.
    POINT pts[] = {{1, 1}, {6, 1}, {6, 6}, {1, 6}};
    Polyline(dib.dc, pts, 4);
    // XOR shows every pixel drawn once; a doubled corner would be black again.
    EXPECT_EQ(dib.Count(kWhite), 15);
    EXPECT_EQ(dib.At(6, 1), kWhite);
    EXPECT_EQ(dib.At(6, 6), kWhite);
    EXPECT_EQ(dib.At(1, 6), kBlack) << "the last point is left out";
}

TEST(GdiLines, DashedCosmeticPenFollowsItsPatternAcrossSegments)
{
    Dib dib(60, 3);
    dib.Clear(kWhite);
    // Transparent mode leaves the pattern's gaps white.
    SetBkMode(dib.dc, TRANSPARENT);
    Selected pen(dib.dc, CreatePen(PS_DOT, 0, RGB(0, 0, 0)));
    POINT pts[] = {{0, 1}, {4, 1}, {20, 1}};
    Polyline(dib.dc, pts, 3);
    std::string row;
    for (int x = 0; x < 20; ++x)
        row += dib.At(x, 1) == kBlack ? '#' : '.';
    // The dots run three on, three off. The gap at x = 3..5 spans the joint at x = 4, so the
    // pattern carries over into the second segment; restarting it there would have drawn x = 4.
    EXPECT_EQ(row, "###...###...###...##");
}

TEST(GdiLines, WideFlatLineCoversItsWidth)
{
    Dib dib(20, 20);
    dib.Clear(kWhite);
    LOGBRUSH lb{BS_SOLID, RGB(0, 0, 0), 0};
    // Width 5 centred on y = 10 covers rows 8 to 12, and flat caps end the line at x = 4 and x =
    // 14: 10 columns, 50 pixels.
    Selected pen(dib.dc, ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT, 5, &lb, 0, nullptr));
    MoveToEx(dib.dc, 4, 10, nullptr);
    LineTo(dib.dc, 14, 10);
    RECT ink = dib.Ink(kWhite);
    EXPECT_EQ(ink.top, 8);
    EXPECT_EQ(ink.bottom, 13);
    EXPECT_EQ(ink.right - ink.left, 10);
    EXPECT_EQ(dib.Count(kBlack), 50);
}

TEST(GdiShapes, RectangleExcludesRightAndBottomEdges)
{
    Dib dib(8, 6);
    dib.Clear(kWhite);
    Selected pen(dib.dc, CreatePen(PS_SOLID, 0, RGB(255, 0, 0)));
    Selected brush(dib.dc, CreateSolidBrush(RGB(0, 255, 0)));
    // The right and bottom sides at x = 4 and y = 3 are excluded, so the outline covers a 4×3
    // perimeter of 12 - 2 = 10 pixels and leaves (1,1) and (2,1) to the brush.
    Rectangle(dib.dc, 0, 0, 4, 3);
    RECT ink = dib.Ink(kWhite);
    EXPECT_EQ(ink.left, 0);
    EXPECT_EQ(ink.top, 0);
    EXPECT_EQ(ink.right, 4);
    EXPECT_EQ(ink.bottom, 3);
    EXPECT_EQ(dib.Where(0x00FF00), Pixels({{1, 1}, {2, 1}}));
    EXPECT_EQ(dib.Count(0xFF0000), 10);
}

TEST(GdiShapes, RectangleWithoutPenIsOnePixelSmaller)
{
    Dib dib(8, 6);
    dib.Clear(kWhite);
    SelectObject(dib.dc, GetStockObject(NULL_PEN));
    SelectObject(dib.dc, GetStockObject(BLACK_BRUSH));
    // With no pen the fill stops one pixel short on the right and bottom: columns 1 to 3, rows 1
    // and 2.
    Rectangle(dib.dc, 1, 1, 5, 4);
    RECT ink = dib.Ink(kWhite);
    EXPECT_EQ(ink.left, 1);
    EXPECT_EQ(ink.top, 1);
    EXPECT_EQ(ink.right, 4);
    EXPECT_EQ(ink.bottom, 3);
}

TEST(GdiShapes, EllipseIsSymmetricAndFillsItsBox)
{
    // The boxes include a 1×1 box and one only 2 pixels wide.
    const RECT boxes[] = {{0, 0, 4, 4}, {2, 3, 19, 10}, {1, 1, 30, 22}, {0, 0, 2, 7}, {5, 5, 6, 6}};
    for (const RECT& b : boxes)
    {
        SCOPED_TRACE(testing::Message() << b.left << "," << b.top << "," << b.right << "," << b.bottom);
        Dib dib(32, 24);
        dib.Clear(kWhite);
        Selected pen(dib.dc, CreatePen(PS_SOLID, 0, RGB(255, 0, 0)));
        Selected brush(dib.dc, CreateSolidBrush(RGB(0, 0, 255)));
        Ellipse(dib.dc, b.left, b.top, b.right, b.bottom);
        RECT ink = dib.Ink(kWhite);
        EXPECT_EQ(ink.left, b.left);
        EXPECT_EQ(ink.top, b.top);
        EXPECT_EQ(ink.right, b.right);
        EXPECT_EQ(ink.bottom, b.bottom);
        for (int y = b.top; y < b.bottom; ++y)
        {
            for (int x = b.left; x < b.right; ++x)
            {
                // The pixel mirrored across the box's centre lines: in box 2,3,19,10, x = 2 pairs
                // with 18 and y = 3 with 9.
                int mx = b.left + b.right - 1 - x, my = b.top + b.bottom - 1 - y;
                ASSERT_EQ(dib.At(x, y), dib.At(mx, y)) << x << "," << y;
                ASSERT_EQ(dib.At(x, y), dib.At(x, my)) << x << "," << y;
            }
        }
        // The outline is closed: no fill pixel touches the outside.
        for (int y = 1; y + 1 < dib.h; ++y)
        {
            // The picture's border is skipped, so every neighbour examined lies inside the
            // picture.
            for (int x = 1; x + 1 < dib.w; ++x)
            {
                if (dib.At(x, y) != 0x0000FF)
                    continue;
                ASSERT_TRUE(dib.At(x - 1, y) != kWhite && dib.At(x + 1, y) != kWhite &&
                            dib.At(x, y - 1) != kWhite && dib.At(x, y + 1) != kWhite)
                    << x << "," << y;
            }
        }
    }
}

TEST(GdiShapes, PolygonFillModes)
{
    // A five-pointed star drawn in one stroke: its centre is inside twice.
    POINT star[] = {{20, 2}, {31, 36}, {2, 14}, {38, 14}, {9, 36}};
    Dib dib(40, 40);
    SelectObject(dib.dc, GetStockObject(NULL_PEN));
    SelectObject(dib.dc, GetStockObject(BLACK_BRUSH));
    dib.Clear(kWhite);
    // ALTERNATE is the default mode; the star's centre is crossed twice and stays white, while
    // WINDING below fills it.
    EXPECT_EQ(GetPolyFillMode(dib.dc), ALTERNATE);
    Polygon(dib.dc, star, 5);
    EXPECT_EQ(dib.At(20, 20), kWhite);
    EXPECT_EQ(dib.At(20, 10), kBlack);
    dib.Clear(kWhite);
    SetPolyFillMode(dib.dc, WINDING);
    Polygon(dib.dc, star, 5);
    EXPECT_EQ(dib.At(20, 20), kBlack);
    // Vertices are pixel corners: a square polygon covers exactly its inside.
    dib.Clear(kWhite);
    // Vertices on pixel corners cover columns 3 to 6 and rows 3 to 5.
    POINT square[] = {{3, 3}, {7, 3}, {7, 6}, {3, 6}};
    Polygon(dib.dc, square, 4);
    RECT ink = dib.Ink(kWhite);
    EXPECT_EQ(ink.left, 3);
    EXPECT_EQ(ink.right, 7);
    EXPECT_EQ(ink.top, 3);
    EXPECT_EQ(ink.bottom, 6);
}

TEST(GdiShapes, PieAndChordFillTheirPart)
{
    Dib dib(40, 40);
    dib.Clear(kWhite);
    SelectObject(dib.dc, GetStockObject(BLACK_BRUSH));
    // Upper right quarter: from 3 o'clock counter-clockwise to 12 o'clock.
    Pie(dib.dc, 0, 0, 40, 40, 40, 20, 20, 0);
    EXPECT_EQ(dib.At(28, 12), kBlack);
    EXPECT_EQ(dib.At(12, 12), kWhite);
    EXPECT_EQ(dib.At(28, 28), kWhite);
    // Clockwise, the same two points bound the other three quarters, so the two check points swap
    // colours.
    SetArcDirection(dib.dc, AD_CLOCKWISE);
    dib.Clear(kWhite);
    Pie(dib.dc, 0, 0, 40, 40, 40, 20, 20, 0);
    EXPECT_EQ(dib.At(28, 12), kWhite);
    EXPECT_EQ(dib.At(12, 12), kBlack);
    EXPECT_EQ(dib.At(28, 28), kBlack);
    SetArcDirection(dib.dc, AD_COUNTERCLOCKWISE);
    dib.Clear(kWhite);
    // The chord is cut off by the straight line from (40,20) to (20,0), on which x - y = 20. Point
    // (33,7) has x - y = 26, beyond the line, while (25,15) has 10, on the centre's side.
    Chord(dib.dc, 0, 0, 40, 40, 40, 20, 20, 0);
    EXPECT_EQ(dib.At(33, 7), kBlack);
    EXPECT_EQ(dib.At(25, 15), kWhite) << "the chord cuts the quarter off along its diagonal";
}

TEST(GdiRop2, EveryModeCombinesPenAndDestination)
{
    // Pen and destination are written as 0xRRGGBB, and m keeps results to 24 bits after ~.
    const uint32_t pen = 0x35A0F3, dst = 0x0F33C6, m = 0xFFFFFF;
    // Entry mode - 1 holds the result of each mode, since R2_BLACK is 1 and R2_WHITE is 16; e.g.
    // R2_XORPEN, 7, is entry 6, dst ^ pen.
    const uint32_t expected[16] = {0,
                                   ~(dst | pen) & m,
                                   dst & ~pen & m,
                                   ~pen & m,
                                   pen & ~dst & m,
                                   ~dst & m,
                                   dst ^ pen,
                                   ~(dst & pen) & m,
                                   dst & pen,
                                   ~(dst ^ pen) & m,
                                   dst,
                                   (dst | ~pen) & m,
                                   pen,
                                   (pen | ~dst) & m,
                                   pen | dst,
                                   m};
    for (int mode = R2_BLACK; mode <= R2_WHITE; ++mode)
    {
        Dib dib(4, 1);
        dib.Clear(dst);
        SetROP2(dib.dc, mode);
        Selected p(dib.dc, CreatePen(PS_SOLID, 0, RGB(0x35, 0xA0, 0xF3)));
        MoveToEx(dib.dc, 0, 0, nullptr);
        LineTo(dib.dc, 3, 0);
        EXPECT_EQ(dib.At(1, 0), expected[mode - 1]) << "mode " << mode;
        // (3,0) is the line's end pixel, which is left out, so it keeps the destination.
        EXPECT_EQ(dib.At(3, 0), dst);
    }
}

TEST(GdiRop2, XorDrawingTwiceRestoresThePicture)
{
    // Lines, outlines and filled shapes, each drawn twice under XOR, must undo themselves pixel
    // for pixel.
    auto drawAll = [](HDC dc)
    {
        MoveToEx(dc, 1, 1, nullptr);
        LineTo(dc, 30, 17);
        Rectangle(dc, 3, 4, 20, 15);
        Ellipse(dc, 10, 2, 31, 20);
        POINT tri[] = {{2, 20}, {15, 5}, {28, 21}};
        Polygon(dc, tri, 3);
        Pie(dc, 0, 0, 24, 24, 24, 12, 0, 12);
    };
    // The test also runs at 8 and 4 bits, where Scramble fills pixels with indices.
    for (int bpp : {32, 24, 8, 4})
    {
        SCOPED_TRACE(testing::Message() << bpp << " bpp");
        Dib dib(32, 24, bpp);
        Scramble(dib, 7);
        std::vector<uint32_t> before = dib.Snapshot();
        SetROP2(dib.dc, R2_XORPEN);
        Selected pen(dib.dc, CreatePen(PS_SOLID, 0, RGB(200, 100, 50)));
        Selected brush(dib.dc, CreateSolidBrush(RGB(30, 60, 90)));
        drawAll(dib.dc);
        // The first pass must change something, or the second check would prove nothing.
        EXPECT_NE(dib.Snapshot(), before);
        drawAll(dib.dc);
        EXPECT_EQ(dib.Snapshot(), before);
        // A wide pen, too.
        LOGBRUSH lb{BS_SOLID, RGB(255, 255, 255), 0};
        // A 4-pixel geometric pen with square caps repeats the check for wide outlines.
        Selected wide(dib.dc, ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_SQUARE, 4, &lb, 0, nullptr));
        drawAll(dib.dc);
        drawAll(dib.dc);
        EXPECT_EQ(dib.Snapshot(), before);
    }
}

TEST(GdiRop2, InversionsAreTheirOwnInverse)
{
    for (int bpp : {32, 8, 4, 1})
    {
        SCOPED_TRACE(testing::Message() << bpp << " bpp");
        Dib dib(17, 13, bpp);
        Scramble(dib, 3);
        std::vector<uint32_t> before = dib.Snapshot();
        // DSTINVERT uses only the destination, so applying it twice restores it.
        PatBlt(dib.dc, 2, 3, 10, 7, DSTINVERT);
        EXPECT_NE(dib.Snapshot(), before);
        PatBlt(dib.dc, 2, 3, 10, 7, DSTINVERT);
        EXPECT_EQ(dib.Snapshot(), before);
        RECT r{1, 1, 15, 12};
        SetBkColor(dib.dc, RGB(255, 255, 255));
        // Drawing it twice must also restore the picture, so the focus rectangle inverts pixels
        // rather than painting them.
        DrawFocusRect(dib.dc, &r);
        std::vector<uint32_t> focused = dib.Snapshot();
        EXPECT_NE(focused, before);
        DrawFocusRect(dib.dc, &r);
        EXPECT_EQ(dib.Snapshot(), before);
        InvertRect(dib.dc, &r);
        InvertRect(dib.dc, &r);
        EXPECT_EQ(dib.Snapshot(), before);
    }
}

TEST(GdiRop2, FocusRectangleIsDotted)
{
    Dib dib(10, 6);
    dib.Clear(kBlack);
    RECT r{0, 0, 10, 6};
    // Along the top row every other pixel, starting at x = 0, flips from black to white.
    DrawFocusRect(dib.dc, &r);
    std::string top;
    for (int x = 0; x < 10; ++x)
        top += dib.At(x, 0) == kWhite ? '#' : '.';
    EXPECT_EQ(top, "#.#.#.#.#.");
    EXPECT_EQ(dib.At(4, 3), kBlack) << "the inside is left alone";
}

TEST(GdiIndexed, DrawingIntoAnEightBitSectionWritesPaletteIndices)
{
    std::vector<RGBQUAD> table(256, RGBQUAD{0, 0, 0, 0});
    table[5] = {0, 0, 255, 0};   // red
    table[9] = {255, 0, 0, 0};   // blue
    table[200] = {0, 255, 0, 0}; // green
    // Only entries 5, 9 and 200 are non-black; the rest are all zero.
    Dib dib(16, 16, 8, false, table);
    Selected brush(dib.dc, CreateSolidBrush(RGB(250, 10, 0)));
    Selected pen(dib.dc, CreatePen(PS_SOLID, 0, RGB(0, 0, 240)));
    Rectangle(dib.dc, 2, 2, 10, 10);
    // Brush RGB(250,10,0) maps to the red entry 5, its nearest, and pen RGB(0,0,240) to the blue
    // entry 9.
    EXPECT_EQ(dib.At(5, 5), 5u);
    EXPECT_EQ(dib.At(2, 2), 9u);
    SetPixelV(dib.dc, 12, 12, RGB(0, 255, 0));
    EXPECT_EQ(dib.At(12, 12), 200u);
    // DIBINDEX writes index 77 itself, though its entry is black.
    SetPixelV(dib.dc, 13, 13, DIBINDEX(77));
    EXPECT_EQ(dib.At(13, 13), 77u);
    // GetPixel reads back the table's red, not the brush's RGB(250,10,0).
    EXPECT_EQ(GetPixel(dib.dc, 5, 5), RGB(255, 0, 0));
}

TEST(GdiClip, ClipRegionsLimitEveryOperation)
{
    Dib dib(20, 20);
    dib.Clear(kWhite);
    EXPECT_EQ(IntersectClipRect(dib.dc, 5, 5, 15, 15), SIMPLEREGION);
    // Intersecting gives a simple 10×10 region, and excluding 8..12 punches a 4×4 hole that makes
    // it complex, leaving 100 - 16 pixels.
    EXPECT_EQ(ExcludeClipRect(dib.dc, 8, 8, 12, 12), COMPLEXREGION);
    RECT all{0, 0, 20, 20};
    FillRect(dib.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(dib.Count(kBlack), 100 - 16);
    EXPECT_EQ(dib.At(4, 4), kWhite);
    EXPECT_EQ(dib.At(10, 10), kWhite);
    EXPECT_EQ(dib.At(5, 5), kBlack);
    RECT box{};
    EXPECT_EQ(GetClipBox(dib.dc, &box), COMPLEXREGION);
    EXPECT_EQ(box.left, 5);
    EXPECT_EQ(box.right, 15);

    dib.Clear(kWhite);
    MoveToEx(dib.dc, 0, 10, nullptr);
    LineTo(dib.dc, 20, 10);
    // Row 10 within the clip spans x = 5..14, less the hole's x = 8..11: 10 - 4 = 6.
    EXPECT_EQ(dib.Count(kBlack), 6);
    Ellipse(dib.dc, 0, 0, 20, 20);
    // BLACKNESS ignores the source, and (0,0), outside the clip, stays white.
    StretchBlt(dib.dc, 0, 0, 20, 20, dib.dc, 0, 0, 20, 20, BLACKNESS);
    EXPECT_EQ(dib.At(0, 0), kWhite);

    // A null region removes the clip, and the call reports SIMPLEREGION.
    EXPECT_EQ(SelectClipRgn(dib.dc, nullptr), SIMPLEREGION);
    dib.Clear(kWhite);
    FillRect(dib.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(dib.Count(kBlack), 400);

    SelectTwoBoxes(dib.dc, {0, 0, 3, 3}, {10, 10, 12, 13});
    dib.Clear(kWhite);
    SelectObject(dib.dc, GetStockObject(BLACK_BRUSH));
    SelectObject(dib.dc, GetStockObject(NULL_PEN));
    Rectangle(dib.dc, -5, -5, 30, 30);
    // Only the two boxes fill: 3×3 + 2×3 = 9 + 6.
    EXPECT_EQ(dib.Count(kBlack), 9 + 6);
}

TEST(GdiDifferential, DirectAndMaskedFillsAgree)
{
    // Copying onto white and XOR onto black (the masked path) must set the
    // same pixels.
    std::mt19937 random(11);
    for (int round = 0; round < 30; ++round)
    {
        // Three to eight points, x from -5 to 54 and y from -5 to 44, so some lie outside the
        // 50×40 pictures.
        std::vector<POINT> pts(3 + random() % 6);
        for (POINT& p : pts)
            p = {LONG(random() % 60) - 5, LONG(random() % 50) - 5};
        // Rounds alternate between WINDING and ALTERNATE.
        int mode = round % 2 ? WINDING : ALTERNATE;
        Dib direct(50, 40), masked(50, 40, 32, false);
        direct.Clear(kWhite);
        masked.Clear(kBlack);
        for (Dib* d : {&direct, &masked})
        {
            SetPolyFillMode(d->dc, mode);
            SelectObject(d->dc, GetStockObject(NULL_PEN));
        }
        Selected b1(direct.dc, CreateSolidBrush(RGB(0, 0, 0)));
        Selected b2(masked.dc, CreateSolidBrush(RGB(255, 255, 255)));
        SetROP2(masked.dc, R2_XORPEN);
        Polygon(direct.dc, pts.data(), int(pts.size()));
        Polygon(masked.dc, pts.data(), int(pts.size()));
        // The pixels copied black onto white must be exactly those that XOR turned from black to
        // white.
        ASSERT_EQ(direct.Where(kBlack), masked.Where(kWhite)) << "round " << round;
    }
}

// A cosmetic frame whose sides reach past what device coordinates hold:
// its interior fills the picture, and a frame one row high is its edge.
TEST(GdiRobustness, ARectangleAcrossTheWholeRangeDrawsItsVisiblePart)
{
    Dib dib(20, 20);
    dib.Clear(kWhite);
    Selected pen(dib.dc, CreatePen(PS_SOLID, 0, RGB(255, 0, 0)));
    SelectObject(dib.dc, GetStockObject(BLACK_BRUSH));
    // The fill covers every pixel and the red outline lies far outside, so all 400 pixels are
    // black.
    Rectangle(dib.dc, -2000000000, -2000000000, 2000000000, 2000000000);
    EXPECT_EQ(dib.Count(kBlack), 20 * 20);
    dib.Clear(kWhite);
    // Only the pen's row 5 is drawn, 20 pixels, and the other 380 stay white.
    Rectangle(dib.dc, -2000000000, 5, 2000000000, 6);
    EXPECT_EQ(dib.Where(0xFF0000).size(), 20u);
    EXPECT_EQ(dib.Count(kWhite), 20 * 19);
}

// Clip boxes whose sides lie anywhere in int's range, as a metafile may
// give them, keep the whole picture.
TEST(GdiRobustness, ClipBoxesAcrossTheWholeRangeKeepThePicture)
{
    Dib dib(20, 20);
    dib.Clear(kWhite);
    HRGN all = CreateRectRgn(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    EXPECT_EQ(SelectClipRgn(dib.dc, all), SIMPLEREGION);
    // Intersecting with another huge box keeps the clip simple and whole.
    EXPECT_EQ(IntersectClipRect(dib.dc, -2000000000, -2000000000, 2000000000, 2000000000), SIMPLEREGION);
    SelectObject(dib.dc, GetStockObject(NULL_PEN));
    SelectObject(dib.dc, GetStockObject(BLACK_BRUSH));
    // With no pen the fill stops one short of 21, covering exactly the 20×20 picture.
    Rectangle(dib.dc, 0, 0, 21, 21);
    EXPECT_EQ(dib.Count(kBlack), 20 * 20);
    DeleteObject(all);
}

TEST(GdiRobustness, FarAwayCoordinatesDrawTheirVisiblePart)
{
    Dib dib(20, 20);
    dib.Clear(kWhite);
    SelectObject(dib.dc, GetStockObject(NULL_PEN));
    SelectObject(dib.dc, GetStockObject(BLACK_BRUSH));
    // The quad reaches down to y = 10, so rows 0 to 9 fill: 20 × 10.
    POINT huge[] = {{-500000000, -500000000}, {500000000, -500000000}, {500000000, 10}, {-500000000, 10}};
    Polygon(dib.dc, huge, 4);
    EXPECT_EQ(dib.Count(kBlack), 20 * 10);

    dib.Clear(kWhite);
    LOGBRUSH lb{BS_SOLID, RGB(0, 0, 0), 0};
    // Width 3 centred on y = 5 covers rows 4 to 6: 20 × 3.
    Selected wide(dib.dc, ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT, 3, &lb, 0, nullptr));
    MoveToEx(dib.dc, -1000000000, 5, nullptr);
    LineTo(dib.dc, 1000000000, 5);
    EXPECT_EQ(dib.Count(kBlack), 20 * 3);

    dib.Clear(kWhite);
    SetBkMode(dib.dc, TRANSPARENT);
    // A dashed line across the row marks some pixels, but not all of them.
    Selected dashed(dib.dc, CreatePen(PS_DASH, 0, RGB(0, 0, 0)));
    MoveToEx(dib.dc, -2000000000, 7, nullptr);
    LineTo(dib.dc, 2000000000, 7);
    EXPECT_GT(dib.Count(kBlack), 0);
    EXPECT_LT(dib.Count(kBlack), 20);

    // Wholly outside the guard box, a wide pen draws nothing under any mix
    // (the masked road as well as the direct one); across the picture it
    // draws its visible part under every one.
    Selected widest(dib.dc, ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT, 40, &lb, 0, nullptr));
    // The outline lies millions of pixels away and the 40-wide line runs at y = -5000000, so under
    // every mix no pixel may change.
    for (int rop2 = R2_BLACK; rop2 <= R2_WHITE; ++rop2)
    {
        SCOPED_TRACE(rop2);
        dib.Clear(kWhite);
        SetROP2(dib.dc, rop2);
        // The null brush makes Rectangle stroke only its outline.
        SelectObject(dib.dc, GetStockObject(NULL_BRUSH));
        Rectangle(dib.dc, 3000000, 3000000, 4000000, 4000000);
        MoveToEx(dib.dc, -900000000, -5000000, nullptr);
        LineTo(dib.dc, 900000000, -5000000);
        EXPECT_EQ(dib.Count(kWhite), 20 * 20);
    }
    // R2_NOT inverts whatever is drawn, so the 3-row line turns 60 white pixels black.
    SetROP2(dib.dc, R2_NOT);
    dib.Clear(kWhite);
    Selected across(dib.dc, ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT, 3, &lb, 0, nullptr));
    MoveToEx(dib.dc, -1000000000, 5, nullptr);
    LineTo(dib.dc, 1000000000, 5);
    EXPECT_EQ(dib.Count(kBlack), 20 * 3);
    // The copy mix is restored before the path below.
    SetROP2(dib.dc, R2_COPYPEN);

    HRGN far = CreateRectRgn(0, 0, 0, 0);
    // The same huge quad recorded as a path must yield a region that holds (0,0) and excludes
    // (0,11), below its bottom edge at y = 10.
    BeginPath(dib.dc);
    Polygon(dib.dc, huge, 4);
    EndPath(dib.dc);
    HRGN rgn = PathToRegion(dib.dc);
    EXPECT_TRUE(PtInRegion(rgn, 0, 0));
    EXPECT_FALSE(PtInRegion(rgn, 0, 11));
    DeleteObject(rgn);
    DeleteObject(far);
}
