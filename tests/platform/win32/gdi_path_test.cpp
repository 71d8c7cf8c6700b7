// Paths: what the drawing calls record, and what is done with a path.

#include "gdi_test_support.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <tuple>

namespace
{

struct PathRecord
{
    std::vector<POINT> points;
    std::vector<BYTE> types;
};

PathRecord ReadPath(HDC dc)
{
    PathRecord r;
    int n = GetPath(dc, nullptr, nullptr, 0);
    if (n <= 0)
        return r;
    r.points.resize(size_t(n));
    r.types.resize(size_t(n));
    EXPECT_EQ(GetPath(dc, r.points.data(), r.types.data(), n), n);
    return r;
}

} // namespace

TEST(GdiPaths, EllipseIsOneClosedFigureOfBeziers)
{
    HDC dc = CreateCompatibleDC(nullptr);
    BeginPath(dc);
    Ellipse(dc, 10, 20, 51, 61);
    EndPath(dc);
    PathRecord p = ReadPath(dc);
    ASSERT_EQ(p.points.size(), 13u);
    EXPECT_EQ(p.types[0], PT_MOVETO);
    for (size_t i = 1; i < 12; ++i)
        EXPECT_EQ(p.types[i], PT_BEZIERTO) << i;
    EXPECT_EQ(p.types[12], PT_BEZIERTO | PT_CLOSEFIGURE);
    // Starts at the right end of the horizontal axis and comes back to it;
    // the right and bottom edges are excluded.
    EXPECT_EQ(p.points[0].x, 50);
    EXPECT_EQ(p.points[0].y, 40);
    EXPECT_EQ(p.points[12].x, 50);
    EXPECT_EQ(p.points[12].y, 40);
    EXPECT_EQ(p.points[3].x, 30) << "counter-clockwise: the top comes first";
    EXPECT_EQ(p.points[3].y, 20);
    for (const POINT& pt : p.points)
    {
        EXPECT_GE(pt.x, 10);
        EXPECT_LE(pt.x, 50);
    }
    DeleteDC(dc);
}

TEST(GdiPaths, LinesRectanglesAndArcs)
{
    HDC dc = CreateCompatibleDC(nullptr);
    BeginPath(dc);
    MoveToEx(dc, 1, 2, nullptr);
    LineTo(dc, 5, 2);
    LineTo(dc, 5, 8);
    Rectangle(dc, 0, 0, 10, 5);
    EndPath(dc);
    PathRecord p = ReadPath(dc);
    std::vector<BYTE> types = {
        PT_MOVETO, PT_LINETO, PT_LINETO, PT_MOVETO, PT_LINETO, PT_LINETO, PT_LINETO | PT_CLOSEFIGURE};
    EXPECT_EQ(p.types, types);
    ASSERT_EQ(p.points.size(), 7u);
    EXPECT_EQ(p.points[0].x, 1);
    EXPECT_EQ(p.points[0].y, 2);
    EXPECT_EQ(p.points[3].x, 9) << "the rectangle starts at its top right corner, right edge excluded";
    EXPECT_EQ(p.points[3].y, 0);
    EXPECT_EQ(p.points[5].x, 0);
    EXPECT_EQ(p.points[5].y, 4);

    BeginPath(dc);
    MoveToEx(dc, 0, 0, nullptr);
    ArcTo(dc, 0, 0, 21, 21, 20, 10, 10, 0); // quarter from 3 o'clock to 12 o'clock
    EndPath(dc);
    p = ReadPath(dc);
    ASSERT_EQ(p.points.size(), 5u);
    EXPECT_EQ(p.types[1], PT_LINETO);
    EXPECT_EQ(p.points[1].x, 20);
    EXPECT_EQ(p.points[1].y, 10);
    EXPECT_EQ(p.points[4].x, 10);
    EXPECT_EQ(p.points[4].y, 0);
    POINT at{};
    GetCurrentPositionEx(dc, &at);
    EXPECT_EQ(at.x, 10);
    EXPECT_EQ(at.y, 0);
    DeleteDC(dc);
}

TEST(GdiPaths, WorldTransformTurnsTheRecordedRectangle)
{
    HDC dc = CreateCompatibleDC(nullptr);
    SetGraphicsMode(dc, GM_ADVANCED);
    XFORM turn{0, 1, -1, 0, 100, 100}; // 90 degrees about the origin, then to (100, 100)
    SetWorldTransform(dc, &turn);
    BeginPath(dc);
    Rectangle(dc, 0, 0, 20, 10);
    EndPath(dc);
    PathRecord logical = ReadPath(dc);
    ASSERT_EQ(logical.points.size(), 4u);
    EXPECT_EQ(logical.points[0].x, 20) << "read back in logical units";
    ModifyWorldTransform(dc, nullptr, MWT_IDENTITY);
    PathRecord device = ReadPath(dc);
    ASSERT_EQ(device.points.size(), 4u);
    // (20, 0) turns to (100, 120); (0, 10) to (90, 100).
    EXPECT_EQ(device.points[0].x, 100);
    EXPECT_EQ(device.points[0].y, 120);
    EXPECT_EQ(device.points[2].x, 90);
    EXPECT_EQ(device.points[2].y, 100);
    DeleteDC(dc);
}

TEST(GdiPaths, FillStrokeFlattenAndRegion)
{
    Dib dib(30, 30);
    dib.Clear(kWhite);
    SelectObject(dib.dc, GetStockObject(BLACK_BRUSH));
    BeginPath(dib.dc);
    Rectangle(dib.dc, 5, 5, 16, 11);
    EndPath(dib.dc);
    EXPECT_TRUE(FillPath(dib.dc));
    EXPECT_EQ(dib.Count(kBlack), 10 * 5);
    EXPECT_EQ(GetPath(dib.dc, nullptr, nullptr, 0), -1) << "filling uses the path up";
    EXPECT_FALSE(StrokePath(dib.dc));

    BeginPath(dib.dc);
    Ellipse(dib.dc, 0, 0, 20, 20);
    EndPath(dib.dc);
    EXPECT_TRUE(FlattenPath(dib.dc));
    int n = GetPath(dib.dc, nullptr, nullptr, 0);
    ASSERT_GT(n, 8);
    std::vector<POINT> pts(static_cast<size_t>(n));
    std::vector<BYTE> types(static_cast<size_t>(n));
    GetPath(dib.dc, pts.data(), types.data(), n);
    for (int i = 1; i < n; ++i)
        EXPECT_EQ(types[size_t(i)] & ~PT_CLOSEFIGURE, PT_LINETO);
    EXPECT_EQ(types.back(), PT_LINETO | PT_CLOSEFIGURE);

    BeginPath(dib.dc);
    POINT tri[] = {{0, 0}, {10, 0}, {0, 10}};
    Polygon(dib.dc, tri, 3);
    EndPath(dib.dc);
    HRGN rgn = PathToRegion(dib.dc);
    ASSERT_NE(rgn, nullptr);
    EXPECT_TRUE(PtInRegion(rgn, 2, 2));
    EXPECT_FALSE(PtInRegion(rgn, 7, 7));
    DeleteObject(rgn);

    dib.Clear(kWhite);
    BeginPath(dib.dc);
    MoveToEx(dib.dc, 2, 20, nullptr);
    LineTo(dib.dc, 12, 20);
    EndPath(dib.dc);
    EXPECT_TRUE(StrokePath(dib.dc));
    EXPECT_EQ(dib.Count(kBlack), 10);
    EXPECT_FALSE(AbortPath(nullptr));
}

TEST(GdiPaths, PathsKeepThirtyTwoBitCoordinates)
{
    // The probe a canvas makes to learn the device's coordinate range.
    HDC dc = CreateCompatibleDC(nullptr);
    BeginPath(dc);
    MoveToEx(dc, 0xFFFFFF, 0, nullptr);
    LineTo(dc, 0xFFFFFF, 0xFFFFFF);
    EndPath(dc);
    PathRecord p = ReadPath(dc);
    ASSERT_EQ(p.points.size(), 2u);
    EXPECT_EQ(p.points[0].x, 0xFFFFFF);
    EXPECT_EQ(p.points[1].y, 0xFFFFFF);
    DeleteDC(dc);
}

namespace
{

// Every call that adds to a path, text among them, on one context.
PathRecord BuildPath(HDC dc)
{
    HFONT font = CreateFontA(-24, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Liberation Sans");
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    EXPECT_TRUE(BeginPath(dc));
    MoveToEx(dc, 1, 2, nullptr);
    LineTo(dc, 30, 2);
    const POINT to[] = {{30, 20}, {10, 20}};
    PolylineTo(dc, to, 2);
    EXPECT_TRUE(CloseFigure(dc));
    Rectangle(dc, 40, 5, 60, 25);
    Ellipse(dc, 0, 30, 20, 50);
    const POINT curve[] = {{40, 40}, {45, 30}, {55, 50}, {60, 40}};
    PolyBezier(dc, curve, 4);
    Arc(dc, 70, 0, 90, 20, 90, 10, 70, 10);
    const POINT triangle[] = {{70, 30}, {90, 30}, {80, 45}};
    Polygon(dc, triangle, 3);
    EXPECT_TRUE(TextOutA(dc, 5, 55,
                         "Gr\xFC\xDF"
                         "e",
                         5));
    EXPECT_TRUE(EndPath(dc));
    PathRecord path = ReadPath(dc);
    SelectObject(dc, oldFont);
    DeleteObject(font);
    return path;
}

// A closed path that the calls put together: every figure's points and
// types, compared with another context's.
void ExpectSamePath(const PathRecord& actual, const PathRecord& expected)
{
    ASSERT_EQ(actual.types, expected.types);
    ASSERT_EQ(actual.points.size(), expected.points.size());
    for (size_t i = 0; i < actual.points.size(); ++i)
    {
        EXPECT_EQ(actual.points[i].x, expected.points[i].x) << i;
        EXPECT_EQ(actual.points[i].y, expected.points[i].y) << i;
    }
}

int CALLBACK CollectTypes(HDC, HANDLETABLE*, const ENHMETARECORD* record, int, LPARAM data)
{
    reinterpret_cast<std::vector<DWORD>*>(data)->push_back(record->iType);
    return 1;
}

} // namespace

TEST(GdiPaths, RecordingContextsKeepTheirPathsAsAMemoryContext)
{
    HDC memory = CreateCompatibleDC(nullptr);
    const PathRecord expected = BuildPath(memory);
    DeleteDC(memory);
    ASSERT_GT(expected.points.size(), 60u) << "the text's outline is in the path";

    // A printer's page between StartPage and EndPage.
    const std::string pdf = testing::TempDir() + "gdi-paths-printer.pdf";
    HDC printer = StandInCreatePrinterDC(pdf.c_str(), 96, 2540, 2540);
    ASSERT_NE(printer, nullptr);
    DOCINFOA info{sizeof(DOCINFOA), "Paths", nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(printer, &info), 0);
    ASSERT_GT(StartPage(printer), 0);
    {
        SCOPED_TRACE("printer page");
        ExpectSamePath(BuildPath(printer), expected);
        EXPECT_TRUE(StrokeAndFillPath(printer));
        EXPECT_EQ(GetPath(printer, nullptr, nullptr, 0), -1) << "drawing uses the path up";
        EXPECT_FALSE(EndPath(printer)) << "no path is open";
    }
    EXPECT_GT(EndPage(printer), 0);
    EXPECT_GT(EndDoc(printer), 0);
    DeleteDC(printer);
    std::remove(pdf.c_str());

    // A metafile context: the path answers, and the records are all there.
    HDC recorder = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(recorder, nullptr);
    {
        SCOPED_TRACE("metafile");
        ExpectSamePath(BuildPath(recorder), expected);
        EXPECT_TRUE(StrokeAndFillPath(recorder));
    }
    HENHMETAFILE emf = CloseEnhMetaFile(recorder);
    ASSERT_NE(emf, nullptr);
    std::vector<DWORD> types;
    Dib target(100, 80);
    RECT whole{0, 0, 100, 80};
    ASSERT_TRUE(EnumEnhMetaFile(target.dc, emf, CollectTypes, &types, &whole));
    std::vector<DWORD> pathCalls;
    for (DWORD type : types)
        if (type == EMR_BEGINPATH || type == EMR_CLOSEFIGURE || type == EMR_EXTTEXTOUTW ||
            type == EMR_ENDPATH || type == EMR_STROKEANDFILLPATH)
            pathCalls.push_back(type);
    EXPECT_EQ(pathCalls, (std::vector<DWORD>{EMR_BEGINPATH, EMR_CLOSEFIGURE, EMR_EXTTEXTOUTW, EMR_ENDPATH,
                                             EMR_STROKEANDFILLPATH}));
    DeleteEnhMetaFile(emf);
}

namespace
{

// Three figures of curves: a blob, a closed loop and an open hook.
void CurvedFigures(HDC dc, bool together)
{
    const POINT blob[] = {{60, 10}, {110, 10}, {110, 60}, {60, 60}, {10, 60}, {10, 10}, {60, 10}};
    const POINT loop[] = {{30, 80}, {90, 70}, {100, 110}, {40, 100}, {20, 95}, {10, 85}, {30, 80}};
    const POINT hook[] = {{80, 30}, {95, 45}, {70, 55}, {75, 40}};
    for (const auto& [figure, count] : {std::pair{blob, std::size(blob)}, std::pair{loop, std::size(loop)},
                                        std::pair{hook, std::size(hook)}})
    {
        MoveToEx(dc, figure[0].x, figure[0].y, nullptr);
        if (together)
            EXPECT_TRUE(PolyBezierTo(dc, figure + 1, DWORD(count - 1)));
        else
            for (size_t i = 1; i + 2 < count; i += 3)
                EXPECT_TRUE(PolyBezierTo(dc, figure + i, 3));
        if (figure != hook)
            CloseFigure(dc);
    }
}

} // namespace

// Curves given in one call or a curve at a time make the same path, and the
// same pixels stroked and filled; a path drawn after a larger one (whose
// storage the drawing keeps) is drawn as if it came first.
TEST(GdiPaths, CurvesInOneCallOrOneByOneAndAfterALargerPathDrawTheSame)
{
    static constexpr uint32_t kRed = 0xC80000;
    struct Drawn
    {
        PathRecord path;
        std::vector<uint32_t> stroked, filled;
    };
    auto draw = [](bool together, bool largerFirst)
    {
        Dib dib(128, 128);
        Selected pen(dib.dc, CreatePen(PS_SOLID, 0, RGB(200, 0, 0)));
        Selected brush(dib.dc, CreateSolidBrush(RGB(0, 0, 200)));
        if (largerFirst)
        {
            BeginPath(dib.dc);
            for (int k = 0; k < 4; ++k)
                Ellipse(dib.dc, 2 * k, 3 * k, 120 - k, 125 - 2 * k);
            EndPath(dib.dc);
            StrokeAndFillPath(dib.dc);
        }
        Drawn drawn;
        dib.Clear(kWhite);
        BeginPath(dib.dc);
        CurvedFigures(dib.dc, together);
        EndPath(dib.dc);
        drawn.path = ReadPath(dib.dc);
        EXPECT_TRUE(StrokePath(dib.dc));
        drawn.stroked = dib.Snapshot();
        // The hook stays open: nothing joins its ends.
        EXPECT_NE(dib.At(77, 35), kRed);
        EXPECT_NE(dib.At(78, 35), kRed);
        dib.Clear(kWhite);
        BeginPath(dib.dc);
        CurvedFigures(dib.dc, together);
        EndPath(dib.dc);
        EXPECT_TRUE(StrokeAndFillPath(dib.dc));
        drawn.filled = dib.Snapshot();
        return drawn;
    };
    const Drawn first = draw(false, false);
    ASSERT_GE(first.path.points.size(), 17u) << "every point given is in the path";
    EXPECT_GT(std::count(first.filled.begin(), first.filled.end(), 0x0000C8u), 1000);
    EXPECT_GT(std::count(first.stroked.begin(), first.stroked.end(), kRed), 100);
    for (const auto& [together, largerFirst] :
         {std::pair{true, false}, std::pair{false, true}, std::pair{true, true}})
    {
        SCOPED_TRACE(std::string(together ? "in one call" : "a curve at a time") +
                     (largerFirst ? ", after a larger path" : ""));
        const Drawn drawn = draw(together, largerFirst);
        ASSERT_EQ(drawn.path.points.size(), first.path.points.size());
        for (size_t i = 0; i < drawn.path.points.size(); ++i)
        {
            EXPECT_EQ(drawn.path.points[i].x, first.path.points[i].x) << i;
            EXPECT_EQ(drawn.path.points[i].y, first.path.points[i].y) << i;
            EXPECT_EQ(drawn.path.types[i], first.path.types[i]) << i;
        }
        EXPECT_TRUE(drawn.stroked == first.stroked);
        EXPECT_TRUE(drawn.filled == first.filled);
    }
}

namespace
{

// An outline as GetPath gives it, placed by whole logical units.
struct KeptOutlineShape
{
    std::vector<POINT> points;
    std::vector<BYTE> types;
};

// A wobbly loop of four curves around the origin, `size` across and turned
// by `degrees`, with a hole of three curves the other way round: curves
// that reach beyond their end points' box.
KeptOutlineShape WobblyOutline(int size, double degrees)
{
    const double pi = 3.14159265358979323846, turn = degrees * pi / 180;
    KeptOutlineShape shape;
    auto add = [&](double radius, double angle, BYTE type)
    {
        shape.points.push_back({LONG(std::lround(radius * std::cos(angle + turn))),
                                LONG(std::lround(radius * 0.8 * std::sin(angle + turn)))});
        shape.types.push_back(type);
    };
    for (int k = 0; k <= 12; ++k)
        add(size / 2.0 * (k % 3 == 0 ? 1.0 : 1.3 - 0.1 * (k % 4)), k * pi / 6,
            k == 0    ? PT_MOVETO
            : k == 12 ? PT_BEZIERTO | PT_CLOSEFIGURE
                      : PT_BEZIERTO);
    for (int k = 9; k >= 0; --k)
        add(size / 5.0 * (k % 3 == 0 ? 1.0 : 1.4), k * pi / 4.5 + 0.3,
            k == 9   ? PT_MOVETO
            : k == 0 ? PT_BEZIERTO | PT_CLOSEFIGURE
                     : PT_BEZIERTO);
    return shape;
}

// The outline of a character in a font of the height, turned by tenths of
// a degree, as the text drawing takes it.
KeptOutlineShape GlyphOutline(char c, int height, int escapement)
{
    KeptOutlineShape shape;
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontA(height, 0, escapement, escapement, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET,
                             OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Arial");
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    BeginPath(dc);
    TextOutA(dc, 0, 0, &c, 1);
    EndPath(dc);
    const int n = GetPath(dc, nullptr, nullptr, 0);
    if (n > 0)
    {
        shape.points.resize(size_t(n));
        shape.types.resize(size_t(n));
        GetPath(dc, shape.points.data(), shape.types.data(), n);
    }
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    return shape;
}

// Draws the shape into the context's path at (x, y) as the text drawing
// replays it.
void PlaceKeptOutline(HDC dc, const KeptOutlineShape& shape, int x, int y)
{
    for (size_t i = 0; i < shape.points.size(); ++i)
    {
        const BYTE kind = shape.types[i] & ~PT_CLOSEFIGURE;
        if (kind == PT_MOVETO)
            MoveToEx(dc, x + shape.points[i].x, y + shape.points[i].y, nullptr);
        else if (kind == PT_LINETO)
            LineTo(dc, x + shape.points[i].x, y + shape.points[i].y);
        else if (kind == PT_BEZIERTO && i + 2 < shape.points.size())
        {
            const POINT curve[3] = {{x + shape.points[i].x, y + shape.points[i].y},
                                    {x + shape.points[i + 1].x, y + shape.points[i + 1].y},
                                    {x + shape.points[i + 2].x, y + shape.points[i + 2].y}};
            PolyBezierTo(dc, curve, 3);
            i += 2;
        }
        if (shape.types[i] & PT_CLOSEFIGURE)
            CloseFigure(dc);
    }
}

} // namespace

// Small curved outlines stroked and filled together, many of the same shape
// at many places (the drawing keeps the pixels of the shapes it has seen),
// give the pixels of the same outlines filled and then stroked as paths of
// their own: glyphs of several sizes and turns and other curved shapes, at
// whole pixels and between them, inside the bitmap and across its edges and
// the clip, with pens and brushes whose pixels are kept and others.
TEST(GdiPaths, SmallOutlinesStrokedAndFilledAtManyPlacesAreTheirFillThenTheirStroke)
{
    enum Fill
    {
        kNoFill,
        kSolidFill,
        kHatchFill
    };
    struct Case
    {
        int penStyle, penWidth;
        Fill fill;
        int fillMode;
    };
    const Case cases[] = {{PS_SOLID, 0, kSolidFill, ALTERNATE},
                          {PS_SOLID, 1, kSolidFill, WINDING},
                          {PS_SOLID, 0, kNoFill, ALTERNATE},
                          {PS_SOLID, 0, kHatchFill, ALTERNATE},
                          {PS_DOT, 0, kSolidFill, ALTERNATE}};
    std::vector<KeptOutlineShape> shapes;
    for (const int size : {3, 12, 48, 90})
        for (const double degrees : {0.0, 137.0})
            shapes.push_back(WobblyOutline(size, degrees));
    for (const char c : {'g', 'W', '@'})
        for (const int height : {9, 23, 61})
            for (const int escapement : {0, 900, 300})
                shapes.push_back(GlyphOutline(c, height, escapement));
    for (const KeptOutlineShape& shape : shapes)
        ASSERT_GT(shape.points.size(), 3u);
    const double shifts[][2] = {{0, 0}, {0.5, 0.75}, {0.25, 0.5}};
    const int places[][2] = {{-5, 30}, {3, -4}, {40, 40}, {41, 40}, {100, 95}, {116, 50}};
    size_t drawn = 0;
    for (const Case& c : cases)
    {
        for (const auto& shift : shifts)
        {
            for (size_t s = 0; s < shapes.size(); ++s)
            {
                SCOPED_TRACE(testing::Message()
                             << "pen " << c.penStyle << '/' << c.penWidth << " fill " << c.fill << '/'
                             << c.fillMode << " shift " << shift[0] << ',' << shift[1] << " shape " << s);
                auto draw = [&](bool together)
                {
                    Dib dib(120, 100);
                    dib.Clear(kWhite);
                    Selected pen(dib.dc, CreatePen(c.penStyle, c.penWidth, RGB(200, 0, 0)));
                    Selected brush(dib.dc, c.fill == kSolidFill ? CreateSolidBrush(RGB(0, 0, 200))
                                           : c.fill == kHatchFill
                                               ? CreateHatchBrush(HS_CROSS, RGB(0, 150, 0))
                                               : static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
                    SetPolyFillMode(dib.dc, c.fillMode);
                    SetGraphicsMode(dib.dc, GM_ADVANCED);
                    const XFORM move = {1, 0, 0, 1, float(shift[0]), float(shift[1])};
                    SetWorldTransform(dib.dc, &move);
                    // A clip across the later places.
                    HRGN clip = CreateRectRgn(0, 0, 110, 90);
                    SelectClipRgn(dib.dc, clip);
                    DeleteObject(clip);
                    for (const auto& place : places)
                    {
                        BeginPath(dib.dc);
                        PlaceKeptOutline(dib.dc, shapes[s], place[0], place[1]);
                        EndPath(dib.dc);
                        if (together)
                        {
                            EXPECT_TRUE(StrokeAndFillPath(dib.dc));
                            continue;
                        }
                        EXPECT_TRUE(FillPath(dib.dc));
                        BeginPath(dib.dc);
                        PlaceKeptOutline(dib.dc, shapes[s], place[0], place[1]);
                        EndPath(dib.dc);
                        EXPECT_TRUE(StrokePath(dib.dc));
                    }
                    return dib.Snapshot();
                };
                const std::vector<uint32_t> together = draw(true);
                drawn += size_t(std::count(together.begin(), together.end(), 0xC80000u));
                EXPECT_TRUE(together == draw(false));
            }
        }
    }
    EXPECT_GT(drawn, 50000u);
}

// More shapes than are kept, each drawn twice in a row and the first ones
// again once the kept shapes started afresh, and shapes that differ from
// one kept in a single point: each gives the pixels of its own fill and
// stroke.
TEST(GdiPaths, SmallOutlinesBeyondThoseKeptAndNearlyAlikeAreTheirFillThenTheirStroke)
{
    // Loops of four curves whose points move with i: no two alike. Every
    // other one starts with a line, so that it has an odd number of points.
    auto shapeOf = [](int i)
    {
        KeptOutlineShape shape;
        const int a = 3 + i % 17, b = 2 + (i / 17) % 19, c = 1 + (i / 323) % 23;
        const POINT points[] = {{0, 0},     {a, -b},    {a + c, b}, {2 * a, 0}, {2 * a + b, c},
                                {a, 2 * b}, {0, b + c}, {-c, b},    {-a, a},    {0, 0}};
        for (size_t k = 0; k < std::size(points); ++k)
        {
            shape.points.push_back(points[k]);
            shape.types.push_back(k == 0                       ? PT_MOVETO
                                  : k + 1 == std::size(points) ? PT_BEZIERTO | PT_CLOSEFIGURE
                                                               : PT_BEZIERTO);
            if (k == 0 && i % 2 == 1)
            {
                shape.points.push_back({-1, 1 + i % 3});
                shape.types.push_back(PT_LINETO);
            }
        }
        return shape;
    };
    std::vector<KeptOutlineShape> order;
    for (int i = 0; i < 4500; ++i)
        order.push_back(shapeOf(i));
    for (int i = 0; i < 60; ++i)
        order.push_back(shapeOf(i));
    // One point off by a few pixels across or down, either way, then the
    // shape itself again: every point of shapes of odd and even counts in
    // turn.
    for (int i = 100; i < 220; ++i)
    {
        KeptOutlineShape nearly = shapeOf(i);
        POINT& off = nearly.points[static_cast<size_t>(1 + (i / 2) % (nearly.points.size() - 1))];
        (i % 4 < 2 ? off.x : off.y) += i % 8 < 4 ? 3 : -3;
        order.push_back(nearly);
        order.push_back(shapeOf(i));
    }
    const size_t firstNearly = order.size() - 240;
    Dib together(100, 80), apart(100, 80);
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 200));
    for (Dib* dib : {&together, &apart})
    {
        SelectObject(dib->dc, CreatePen(PS_SOLID, 0, RGB(200, 0, 0)));
        SelectObject(dib->dc, blue);
    }
    size_t drawn = 0;
    for (size_t k = 0; k < order.size(); ++k)
    {
        // Of the first ones, only some are looked at.
        const bool compared = k >= 4500 || k % 97 == 0;
        // Half the nearly alike pairs are outlines only: their strokes are
        // kept whatever becomes of their fills.
        const bool hollow = k >= firstNearly && (k - firstNearly) / 2 % 2 == 1;
        for (Dib* dib : {&together, &apart})
            SelectObject(dib->dc, hollow ? GetStockObject(NULL_BRUSH) : blue);
        for (int twice = 0; twice < (compared ? 2 : 1); ++twice)
        {
            const int x = 30 + int(k % 7) + twice, y = 30 + int(k % 5);
            if (compared)
                together.Clear(kWhite);
            BeginPath(together.dc);
            PlaceKeptOutline(together.dc, order[k], x, y);
            EndPath(together.dc);
            ASSERT_TRUE(StrokeAndFillPath(together.dc));
            if (!compared)
                continue;
            apart.Clear(kWhite);
            BeginPath(apart.dc);
            PlaceKeptOutline(apart.dc, order[k], x, y);
            EndPath(apart.dc);
            ASSERT_TRUE(FillPath(apart.dc));
            BeginPath(apart.dc);
            PlaceKeptOutline(apart.dc, order[k], x, y);
            EndPath(apart.dc);
            ASSERT_TRUE(StrokePath(apart.dc));
            const std::vector<uint32_t> pixels = together.Snapshot();
            ASSERT_TRUE(pixels == apart.Snapshot()) << "shape " << k << " draw " << twice;
            drawn += size_t(std::count(pixels.begin(), pixels.end(), 0xC80000u));
        }
    }
    EXPECT_GT(drawn, 20000u);
    for (Dib* dib : {&together, &apart})
    {
        DeleteObject(SelectObject(dib->dc, GetStockObject(BLACK_PEN)));
        SelectObject(dib->dc, GetStockObject(WHITE_BRUSH));
    }
    DeleteObject(blue);
}

namespace
{

// Figures of every kind a stroke meets: open and closed curves, a closed
// figure that lines go on from without a move, a figure of one point that
// another follows, curves of a few pixels and of hundreds, across the
// picture's edges.
void StrokedFiguresPath(HDC dc, int size, int dx, int dy)
{
    auto at = [&](int x, int y) { return POINT{dx + x * size / 100, dy + y * size / 100}; };
    const POINT hook[] = {at(10, 10), at(40, -20), at(70, 60), at(95, 30), at(80, 5), at(60, 90), at(20, 70)};
    MoveToEx(dc, hook[0].x, hook[0].y, nullptr);
    PolyBezierTo(dc, hook + 1, 6);
    const POINT loop[] = {at(30, 40), at(90, 30), at(100, 110), at(40, 100)};
    MoveToEx(dc, at(20, 95).x, at(20, 95).y, nullptr);
    PolyBezierTo(dc, loop + 1, 3);
    LineTo(dc, at(20, 95).x, at(20, 95).y);
    CloseFigure(dc);
    LineTo(dc, at(-10, 50).x, at(-10, 50).y);
    const POINT tiny[] = {at(50, 50), at(51, 49), at(53, 51), at(54, 50)};
    const BYTE tinyTypes[] = {PT_MOVETO, PT_BEZIERTO, PT_BEZIERTO, PT_BEZIERTO};
    PolyDraw(dc, tiny, tinyTypes, 4);
    const POINT lone[] = {at(5, 5), at(60, 10), at(62, 12), at(61, 14), at(55, 12)};
    const BYTE loneTypes[] = {PT_MOVETO, PT_MOVETO, PT_BEZIERTO, PT_BEZIERTO, PT_BEZIERTO | PT_CLOSEFIGURE};
    PolyDraw(dc, lone, loneTypes, 5);
    const POINT wide[] = {at(-20, 120), at(50, -60), at(150, 200), at(120, -10)};
    MoveToEx(dc, wide[0].x, wide[0].y, nullptr);
    PolyBezierTo(dc, wide + 1, 3);
    const POINT last[] = {at(70, 70)};
    const BYTE lastTypes[] = {PT_MOVETO};
    PolyDraw(dc, last, lastTypes, 1);
}

struct StrokeSetting
{
    const char* name;
    int style;
    int rop2;
    int bpp;
    bool clipped;
    bool scaled; // logical points a third larger than pixels, off whole pixels
};

void PrepareStrokeSetting(HDC dc, const StrokeSetting& s)
{
    SetROP2(dc, s.rop2);
    if (s.clipped)
    {
        HRGN clip = CreateRectRgn(13, 17, 97, 88);
        SelectClipRgn(dc, clip);
        DeleteObject(clip);
    }
}

// Logical units of three quarters of a pixel, moved by a fraction of one:
// points that land between pixels.
void MapFractionally(HDC dc)
{
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 3, 3, nullptr);
    SetViewportExtEx(dc, 4, 4, nullptr);
    SetWindowOrgEx(dc, -1, -2, nullptr);
}

// The figures recorded as a path, mapped fractionally when asked.
void RecordStrokedFigures(HDC dc, bool scaled, int size, int dx, int dy)
{
    if (scaled)
        MapFractionally(dc);
    BeginPath(dc);
    StrokedFiguresPath(dc, size, dx, dy);
    EndPath(dc);
}

} // namespace

// A path stroked with a one-pixel pen is its flattened figures, each rounded
// to pixels and drawn as a polyline (a closed one back to its start, a lone
// last point or a closed figure of one pixel as that pixel): for pens solid and dotted, copied and xored, on
// 32- and 24-bit pictures, clipped or not, at whole and fractional places.
TEST(GdiPaths, StrokedPathsAreTheirFlattenedFiguresDrawnAsPolylines)
{
    const StrokeSetting settings[] = {
        {"solid", PS_SOLID, R2_COPYPEN, 32, false, false},
        {"solid clipped", PS_SOLID, R2_COPYPEN, 32, true, false},
        {"solid scaled", PS_SOLID, R2_COPYPEN, 32, false, true},
        {"solid 24-bit clipped scaled", PS_SOLID, R2_COPYPEN, 24, true, true},
        {"dotted", PS_DOT, R2_COPYPEN, 32, false, false},
        {"dotted clipped scaled", PS_DOT, R2_COPYPEN, 32, true, true},
        {"xor", PS_SOLID, R2_XORPEN, 32, false, false},
        {"xor clipped scaled", PS_SOLID, R2_XORPEN, 32, true, true},
    };
    for (const StrokeSetting& s : settings)
    {
        for (const auto& [size, dx, dy] : {std::tuple{6, 40, 40}, std::tuple{30, 3, 7}, std::tuple{100, 0, 0},
                                           std::tuple{400, -150, -120}})
        {
            SCOPED_TRACE(std::string(s.name) + " size " + std::to_string(size));
            Dib stroked(110, 100, s.bpp), reference(110, 100, s.bpp);
            stroked.Clear(kWhite);
            reference.Clear(kWhite);
            Selected pen(stroked.dc, CreatePen(s.style, 0, RGB(30, 60, 200)));
            Selected referencePen(reference.dc, CreatePen(s.style, 0, RGB(30, 60, 200)));
            PrepareStrokeSetting(stroked.dc, s);
            PrepareStrokeSetting(reference.dc, s);

            RecordStrokedFigures(stroked.dc, s.scaled, size, dx, dy);
            ASSERT_TRUE(StrokePath(stroked.dc));

            // The same path flattened, read back in pixels.
            Dib scratch(110, 100);
            RecordStrokedFigures(scratch.dc, s.scaled, size, dx, dy);
            ASSERT_TRUE(FlattenPath(scratch.dc));
            SetMapMode(scratch.dc, MM_TEXT);
            SetWindowOrgEx(scratch.dc, 0, 0, nullptr);
            const PathRecord flat = ReadPath(scratch.dc);
            ASSERT_GT(flat.points.size(), 20u);
            size_t figures = 0;
            for (size_t i = 0; i < flat.points.size();)
            {
                size_t end = i + 1;
                while (end < flat.points.size() && flat.types[end] != PT_MOVETO)
                    ++end;
                std::vector<POINT> line(flat.points.begin() + std::ptrdiff_t(i),
                                        flat.points.begin() + std::ptrdiff_t(end));
                // A closed figure ending on its start drops that point; what
                // is left of it is drawn back to its start.
                if ((flat.types[end - 1] & PT_CLOSEFIGURE) && line.size() > 1)
                {
                    if (line.back().x == line.front().x && line.back().y == line.front().y)
                        line.pop_back();
                    if (line.size() > 1)
                        line.push_back(line.front());
                }
                if (line.size() == 1)
                    line.push_back({line[0].x + 1, line[0].y});
                EXPECT_TRUE(Polyline(reference.dc, line.data(), int(line.size())));
                ++figures;
                i = end;
            }
            EXPECT_GE(figures, 5u);
            EXPECT_TRUE(stroked.Snapshot() == reference.Snapshot());
        }
    }
}

// A flattened curve of n steps has the points of the curve at i/n, rounded:
// for curves of one step to over a hundred.
TEST(GdiPaths, FlattenedCurvesArePointsAtEvenSteps)
{
    for (int size = 1; size < 4000; size = size * 3 / 2 + 1)
    {
        SCOPED_TRACE("size " + std::to_string(size));
        const POINT curve[] = {
            {3, 5}, {3 + size / 3, 5 - size / 2}, {3 + size, 5 + size / 4}, {3 + size / 2, 5 + size}};
        Dib dib(16, 16);
        BeginPath(dib.dc);
        MoveToEx(dib.dc, curve[0].x, curve[0].y, nullptr);
        PolyBezierTo(dib.dc, curve + 1, 3);
        EndPath(dib.dc);
        ASSERT_TRUE(FlattenPath(dib.dc));
        const PathRecord flat = ReadPath(dib.dc);
        ASSERT_GE(flat.points.size(), 2u);
        const int n = int(flat.points.size()) - 1;
        for (int i = 1; i <= n; ++i)
        {
            const double t = double(i) / n, u = 1 - t;
            const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, e = t * t * t;
            const double x = a * curve[0].x + b * curve[1].x + c * curve[2].x + e * curve[3].x;
            const double y = a * curve[0].y + b * curve[1].y + c * curve[2].y + e * curve[3].y;
            EXPECT_EQ(flat.points[size_t(i)].x, int(std::floor(x + 0.5))) << i << " of " << n;
            EXPECT_EQ(flat.points[size_t(i)].y, int(std::floor(y + 0.5))) << i << " of " << n;
        }
    }
}

// A curve is flattened into ceil(1.5 * sqrt(L)) steps, L the length of its
// control polygon by hypot, from one step to a thousand: control polygons
// whose count comes out whole exactly, legs of whole and uneven lengths,
// and curves too long for the cap.
TEST(GdiPaths, FlattenedCurvesTakeTheirStepsFromTheControlPolygon)
{
    std::vector<std::array<POINT, 4>> curves = {
        {{{0, 0}, {0, 0}, {0, 0}, {0, 0}}},
        {{{5, 5}, {6, 5}, {6, 5}, {6, 5}}},
        {{{0, 0}, {4, 0}, {4, 0}, {4, 0}}},
        {{{0, 0}, {0, 16}, {0, 16}, {0, 16}}},
        {{{0, 0}, {3, 4}, {3, 15}, {3, 15}}},
        {{{10, 10}, {10, 46}, {-26, 46}, {-26, 10}}},
        {{{0, 0}, {-36, 0}, {-36, 28}, {0, 28}}},
        {{{7, 9}, {7, 9}, {13, 17}, {13, 17}}},
        {{{0, 0}, {400000, 0}, {400000, 400000}, {0, 400000}}},
        {{{-2000000000, 5}, {2000000000, 5}, {-2000000000, 9}, {2000000000, 9}}},
    };
    // Small curves at uneven places, as scallops and text outlines make them.
    unsigned seed = 12345;
    const auto next = [&seed](int span)
    {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % unsigned(span)) - span / 2;
    };
    for (int i = 0; i < 3000; ++i)
    {
        const int reach = i % 3 == 0 ? 9 : i % 3 == 1 ? 41 : 301;
        const POINT start{next(200), next(200)};
        curves.push_back({{start, {start.x + next(reach), start.y + next(reach)},
                           {start.x + next(reach), start.y + next(reach)},
                           {start.x + next(reach), start.y + next(reach)}}});
    }
    for (const std::array<POINT, 4>& curve : curves)
    {
        SCOPED_TRACE(std::to_string(curve[0].x) + "," + std::to_string(curve[0].y) + " " +
                     std::to_string(curve[1].x) + "," + std::to_string(curve[1].y) + " " +
                     std::to_string(curve[2].x) + "," + std::to_string(curve[2].y) + " " +
                     std::to_string(curve[3].x) + "," + std::to_string(curve[3].y));
        double length = 0.0;
        for (size_t k = 0; k < 3; ++k)
            length += std::hypot(double(curve[k + 1].x) - curve[k].x, double(curve[k + 1].y) - curve[k].y);
        const double steps = std::ceil(std::sqrt(length) * 1.5);
        const size_t expected = steps >= 1 ? size_t(std::min(steps, 1000.0)) : 1;

        Dib dib(16, 16);
        BeginPath(dib.dc);
        MoveToEx(dib.dc, curve[0].x, curve[0].y, nullptr);
        PolyBezierTo(dib.dc, curve.data() + 1, 3);
        EndPath(dib.dc);
        ASSERT_TRUE(FlattenPath(dib.dc));
        EXPECT_EQ(ReadPath(dib.dc).points.size(), expected + 1);
    }
}

namespace
{

// A run of curves on a white 100 by 90 picture that `setUp` prepares (map,
// clip, mode), in a new pen: drawn by PolyBezier, or as the path of its
// points stroked.
std::vector<uint32_t> RunOfCurvesPicture(const std::vector<POINT>& run, bool asPath, int style, int width,
                                         COLORREF colour, const std::function<void(HDC)>& setUp)
{
    Dib dib(100, 90);
    dib.Clear(kWhite);
    setUp(dib.dc);
    Selected pen(dib.dc, CreatePen(style, width, colour));
    if (asPath)
    {
        BeginPath(dib.dc);
        MoveToEx(dib.dc, run[0].x, run[0].y, nullptr);
        if (run.size() > 1)
            PolyBezierTo(dib.dc, run.data() + 1, DWORD(run.size() - 1));
        else
        {
            const BYTE lone[] = {PT_MOVETO};
            PolyDraw(dib.dc, run.data(), lone, 1);
        }
        EndPath(dib.dc);
        StrokePath(dib.dc);
    }
    else
    {
        EXPECT_TRUE(PolyBezier(dib.dc, run.data(), DWORD(run.size())));
    }
    return dib.Snapshot();
}

} // namespace

// Many curves of a few pixels in one PolyBezier, as a cloud's scallops come,
// at uneven places inside the picture and across its edges, at whole and
// fractional places: drawn as their stroked path draws them.
TEST(GdiPaths, RunsOfSmallCurvesDrawWhatTheirStrokedPathsDraw)
{
    unsigned seed = 777;
    const auto next = [&seed](int span)
    {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % unsigned(span));
    };
    for (const bool scaled : {false, true})
    {
        for (int i = 0; i < 150; ++i)
        {
            std::vector<POINT> run = {{next(140) - 20, next(130) - 20}};
            const int curves = 1 + next(5);
            for (int k = 0; k < 3 * curves; ++k)
                run.push_back({run.back().x + next(19) - 9, run.back().y + next(19) - 9});
            SCOPED_TRACE(std::string(scaled ? "scaled, " : "") + std::to_string(curves) + " curves from " +
                         std::to_string(run[0].x) + "," + std::to_string(run[0].y));
            std::vector<uint32_t> pictures[2];
            for (const bool asPath : {false, true})
            {
                pictures[asPath ? 1 : 0] = RunOfCurvesPicture(run, asPath, PS_SOLID, 0, RGB(20, 130, 60),
                                                              [scaled](HDC dc)
                                                              {
                                                                  if (!scaled)
                                                                      return;
                                                                  SetMapMode(dc, MM_ANISOTROPIC);
                                                                  SetWindowExtEx(dc, 7, 5, nullptr);
                                                                  SetViewportExtEx(dc, 9, 6, nullptr);
                                                                  SetWindowOrgEx(dc, -3, 1, nullptr);
                                                              });
            }
            EXPECT_TRUE(pictures[0] == pictures[1]);
        }
    }
}

// PolyBezier draws what stroking the path of its points draws: one-pixel
// pens solid and dotted, copied and xored, a wide pen, a lone point, curves
// of a few pixels and across the picture's edges, with and without a clip,
// at whole and fractional places.
TEST(GdiPaths, PolyBezierDrawsWhatItsStrokedPathDraws)
{
    const std::vector<std::vector<POINT>> runs = {
        {{20, 20}},
        {{10, 10}, {14, 6}, {18, 14}, {22, 10}},
        {{50, 50}, {51, 48}, {53, 49}, {54, 50}, {55, 52}, {53, 54}, {50, 53}},
        {{-30, 40}, {40, -50}, {150, 150}, {90, 20}, {60, 0}, {30, 120}, {5, 60}},
        {{60, 60}, {60, 60}, {60, 60}, {60, 60}},
    };
    struct Setting
    {
        const char* name;
        int style;
        int width;
        int rop2;
        bool clipped;
        bool scaled;
    };
    const Setting settings[] = {
        {"solid", PS_SOLID, 0, R2_COPYPEN, false, false},
        {"solid clipped scaled", PS_SOLID, 0, R2_COPYPEN, true, true},
        {"dotted scaled", PS_DOT, 0, R2_COPYPEN, false, true},
        {"xor clipped", PS_SOLID, 1, R2_XORPEN, true, false},
        {"wide", PS_SOLID, 3, R2_COPYPEN, false, false},
    };
    for (const Setting& s : settings)
    {
        for (const std::vector<POINT>& run : runs)
        {
            SCOPED_TRACE(std::string(s.name) + ", " + std::to_string(run.size()) + " points from " +
                         std::to_string(run[0].x) + "," + std::to_string(run[0].y));
            std::vector<uint32_t> pictures[2];
            for (const bool asPath : {false, true})
            {
                pictures[asPath ? 1 : 0] = RunOfCurvesPicture(run, asPath, s.style, s.width, RGB(140, 30, 220),
                                                              [&s](HDC dc)
                                                              {
                                                                  SetROP2(dc, s.rop2);
                                                                  if (s.clipped)
                                                                      IntersectClipRect(dc, 12, 9, 83, 71);
                                                                  if (!s.scaled)
                                                                      return;
                                                                  SetMapMode(dc, MM_ANISOTROPIC);
                                                                  SetWindowExtEx(dc, 3, 3, nullptr);
                                                                  SetViewportExtEx(dc, 4, 4, nullptr);
                                                                  SetWindowOrgEx(dc, -1, -2, nullptr);
                                                              });
            }
            EXPECT_TRUE(pictures[0] == pictures[1]);
            if (run.size() > 1 && run[1].x != run[0].x && s.style == PS_SOLID && s.rop2 == R2_COPYPEN &&
                !s.clipped)
            {
                EXPECT_LT(std::count(pictures[0].begin(), pictures[0].end(), kWhite), 100 * 90);
            }
        }
    }
}

namespace
{

// Two loops of curves the same way round, one inside the other: a hole
// under one fill mode, filled under the other.
KeptOutlineShape NestedLoops(int size)
{
    KeptOutlineShape shape;
    for (const int radius : {size, size / 2})
    {
        const POINT loop[] = {{radius, 1},          {radius + 2, radius + 1}, {-radius + 1, radius},
                              {-radius, 2},         {-radius - 1, -radius},   {radius - 1, -radius - 2},
                              {radius, 1}};
        for (size_t i = 0; i < std::size(loop); ++i)
        {
            shape.points.push_back(loop[i]);
            shape.types.push_back(i == 0 ? PT_MOVETO : i + 1 == std::size(loop) ? PT_BEZIERTO | PT_CLOSEFIGURE
                                                                                  : PT_BEZIERTO);
        }
    }
    return shape;
}

std::vector<POINT> PlacedPoints(const KeptOutlineShape& shape, int x, int y)
{
    std::vector<POINT> placed = shape.points;
    for (POINT& p : placed)
        p = {p.x + x, p.y + y};
    return placed;
}

// What a context of the drawing below is set up as before a shape is drawn.
struct FiguresContext
{
    const char* what;
    int fillMode;
    bool solidBrush;
    int viewportScale;    // the page map's, 1 for none
    double worldShift;    // a world transform's move, 0 for none
    bool clipRegion;
};

void SetUpFiguresContext(HDC dc, const FiguresContext& c)
{
    SetPolyFillMode(dc, c.fillMode);
    if (c.viewportScale != 1)
    {
        SetMapMode(dc, MM_ANISOTROPIC);
        SetWindowExtEx(dc, 1, 1, nullptr);
        SetViewportExtEx(dc, c.viewportScale, c.viewportScale, nullptr);
    }
    if (c.worldShift != 0)
    {
        SetGraphicsMode(dc, GM_ADVANCED);
        const XFORM move = {1, 0, 0, 1, float(c.worldShift), float(c.worldShift)};
        SetWorldTransform(dc, &move);
    }
    if (c.clipRegion)
    {
        HRGN clip = CreateRectRgn(0, 0, 100, 70);
        SelectClipRgn(dc, clip);
        DeleteObject(clip);
    }
}

} // namespace

// Figures stroked and filled in one call draw what the same path drawn call
// by call and stroked and filled draws, with what was kept for the shape
// held from draw to draw or not, under every page map, world transform, fill
// mode and clip, and with the kept pixels held while the kept shapes start
// afresh; and they leave the context as that path does.
TEST(GdiPaths, FiguresStrokedAndFilledInOneCallDrawAsTheirPath)
{
    const FiguresContext contexts[] = {
        {"plain", ALTERNATE, true, 1, 0, false},
        {"winding", WINDING, true, 1, 0, false},
        {"no brush", ALTERNATE, false, 1, 0, false},
        {"a page map twice as large", ALTERNATE, true, 2, 0, false},
        {"a world move of half a pixel", ALTERNATE, true, 1, 0.5, false},
        {"a clipping region", ALTERNATE, true, 1, 0, true},
    };
    const KeptOutlineShape shapes[] = {NestedLoops(11), NestedLoops(17), WobblyOutline(23, 20.0), WobblyOutline(40, 0.0), GlyphOutline('g', 40, 0)};
    const int places[][2] = {{20, 25}, {21, 25}, {60, 60}, {-3, 40}, {110, 10}};
    const std::vector<uint32_t> blank(size_t(120) * 100, kWhite);
    int inked = 0;
    for (const KeptOutlineShape& shape : shapes)
    {
        // Held across contexts: a map or fill mode of another context must
        // not draw what was kept under this one.
        StandInKeptFigures kept;
        for (const FiguresContext& c : contexts)
        {
            for (const auto& place : places)
            {
                SCOPED_TRACE(testing::Message() << c.what << " shape of " << shape.points.size() << " points at "
                                                << place[0] << ',' << place[1]);
                const std::vector<POINT> points = PlacedPoints(shape, place[0], place[1]);
                const int count = int(points.size());
                const auto draw = [&](int road)
                {
                    Dib dib(120, 100);
                    dib.Clear(kWhite);
                    Selected pen(dib.dc, CreatePen(PS_SOLID, 0, RGB(200, 0, 0)));
                    Selected brush(dib.dc, c.solidBrush ? CreateSolidBrush(RGB(0, 0, 200))
                                                        : static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
                    SetUpFiguresContext(dib.dc, c);
                    if (road == 0)
                    {
                        BeginPath(dib.dc);
                        PlaceKeptOutline(dib.dc, shape, place[0], place[1]);
                        EndPath(dib.dc);
                        EXPECT_EQ(ReadPath(dib.dc).types, shape.types);
                        EXPECT_TRUE(StrokeAndFillPath(dib.dc));
                    }
                    else
                    {
                        // A path begun before is dropped, as BeginPath drops it.
                        BeginPath(dib.dc);
                        LineTo(dib.dc, 5, 5);
                        // Placed by the caller, or moved by the context.
                        if (road == 1)
                            EXPECT_TRUE(StandInStrokeAndFillFigures(dib.dc, points.data(), shape.types.data(),
                                                                    count, POINT{0, 0}));
                        else
                            EXPECT_TRUE(StandInStrokeAndFillFigures(dib.dc, shape.points.data(),
                                                                    shape.types.data(), count,
                                                                    POINT{place[0], place[1]}, &kept));
                    }
                    POINT position = {0, 0};
                    MoveToEx(dib.dc, 0, 0, &position);
                    EXPECT_EQ(position.x, points.back().x);
                    EXPECT_EQ(position.y, points.back().y);
                    EXPECT_EQ(GetPath(dib.dc, nullptr, nullptr, 0), -1) << "the path is used up";
                    return dib.Snapshot();
                };
                const std::vector<uint32_t> path = draw(0);
                inked += path != blank ? 1 : 0;
                EXPECT_TRUE(draw(1) == path);
                EXPECT_TRUE(draw(2) == path) << "with the kept pixels held";
                EXPECT_TRUE(draw(2) == path) << "with the kept pixels held again";
            }
        }
        // The kept shapes start afresh: the pixels held are gone.
        Dib other(120, 100);
        Selected pen(other.dc, CreatePen(PS_SOLID, 0, RGB(200, 0, 0)));
        for (int k = 0; k < 5000; ++k)
        {
            const POINT curve[] = {{10, 10}, {12 + k % 50, 10}, {12, 12 + k / 50 % 50}, {10 + k / 2500, 30}};
            BeginPath(other.dc);
            MoveToEx(other.dc, curve[0].x, curve[0].y, nullptr);
            PolyBezierTo(other.dc, curve + 1, 3);
            CloseFigure(other.dc);
            EndPath(other.dc);
            StrokeAndFillPath(other.dc);
        }
        const std::vector<POINT> points = PlacedPoints(shape, 30, 30);
        const auto draw = [&](bool together)
        {
            Dib dib(120, 100);
            dib.Clear(kWhite);
            Selected pen(dib.dc, CreatePen(PS_SOLID, 0, RGB(200, 0, 0)));
            Selected brush(dib.dc, CreateSolidBrush(RGB(0, 0, 200)));
            if (together)
                EXPECT_TRUE(StandInStrokeAndFillFigures(dib.dc, shape.points.data(), shape.types.data(),
                                                        int(points.size()), POINT{30, 30}, &kept));
            else
            {
                BeginPath(dib.dc);
                PlaceKeptOutline(dib.dc, shape, 30, 30);
                EndPath(dib.dc);
                StrokeAndFillPath(dib.dc);
            }
            return dib.Snapshot();
        };
        EXPECT_TRUE(draw(true) == draw(false)) << "after the kept shapes started afresh";
    }
    // Some places lie beyond the clip or, on the larger map, the bitmap.
    EXPECT_GT(inked, 75);
}

// A context that records its calls, and points that are no path, are left
// to the path calls: nothing is drawn or recorded.
TEST(GdiPaths, FiguresInOneCallRefuseRecordingContextsAndBadTypes)
{
    const KeptOutlineShape shape = WobblyOutline(30, 0.0);
    const std::vector<POINT> points = PlacedPoints(shape, 40, 40);
    const int count = int(points.size());
    struct Case
    {
        const char* what;
        std::vector<BYTE> types;
        POINT move;
    };
    const LONG most = std::numeric_limits<LONG>::max(), least = std::numeric_limits<LONG>::min();
    std::vector<Case> cases = {{"a line first", shape.types, {0, 0}},
                               {"an unknown type", shape.types, {0, 0}},
                               {"a curve cut short", shape.types, {0, 0}},
                               {"no points", {}, {0, 0}},
                               {"moved beyond the largest coordinate", shape.types, {most - 1, 0}},
                               {"moved below the least coordinate", shape.types, {0, least + 1}}};
    cases[0].types[0] = PT_LINETO;
    cases[1].types[5] = 3;
    cases[2].types[2] = PT_LINETO;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Dib dib(120, 100);
        dib.Clear(kWhite);
        Selected pen(dib.dc, CreatePen(PS_SOLID, 0, RGB(200, 0, 0)));
        StandInKeptFigures kept;
        // The points lie about the origin, some on either side of it.
        EXPECT_FALSE(StandInStrokeAndFillFigures(dib.dc, shape.points.data(), c.types.data(),
                                                 c.types.empty() ? 0 : count, c.move, &kept));
        EXPECT_EQ(dib.Where(0xC80000u).size(), 0u);
    }
    HDC metafile = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(metafile, nullptr);
    EXPECT_FALSE(StandInStrokeAndFillFigures(metafile, points.data(), shape.types.data(), count, POINT{0, 0}));
    HENHMETAFILE made = CloseEnhMetaFile(metafile);
    ENHMETAHEADER header = {};
    ASSERT_TRUE(GetEnhMetaFileHeader(made, sizeof header, &header));
    EXPECT_EQ(header.nRecords, 2u) << "the header and the end only";
    DeleteEnhMetaFile(made);
    EXPECT_FALSE(StandInStrokeAndFillFigures(nullptr, points.data(), shape.types.data(), count, POINT{0, 0}));
}
