// The Windows canvas: circles, ellipses and arcs.

#include "win_canvas_support.h"

#include "win_canvas_p.h"

#include "invariant_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
using namespace wincanvastest;

constexpr int kSize = 100;
const CVColor kBlack(0, 0, 0);
const CVColor kRed(255, 0, 0);

// Ink in the picture within [left, right) x [top, bottom).
int InkIn(const CPicture& picture, int left, int top, int right, int bottom)
{
    int ink = 0;
    for (int y = std::max(top, 0); y < std::min(bottom, picture.Height()); ++y)
        for (int x = std::max(left, 0); x < std::min(right, picture.Width()); ++x)
            ink += picture.At(x, y) != 0xFFFFFF;
    return ink;
}

// A canvas that notes the points its dashed walk goes through.
class CTracingCanvas : public CWinCanvas
{
public:
    using CWinCanvas::LineTo;
    using CWinCanvas::MoveTo;
    bool MoveTo(const CLPoint& point, CLPoint* previous = nullptr) override
    {
        m_points.push_back(point);
        return CWinCanvas::MoveTo(point, previous);
    }
    bool LineTo(const CLPoint& point) override
    {
        m_points.push_back(point);
        return CWinCanvas::LineTo(point);
    }
    std::vector<CLPoint> m_points;
};

enum class Mode
{
    Compatible,
    Advanced,
    Dashed
};

std::string NameOf(Mode mode)
{
    return mode == Mode::Compatible ? "compatible" : mode == Mode::Advanced ? "advanced" : "dashed";
}

class WinCanvasCurves : public testing::Test
{
protected:
    void TearDown() override { EXPECT_TRUE(m_invariants.Empty()) << m_invariants.Texts().front(); }

    // A canvas on the picture with a black pen of one pixel, solid or
    // dashed, and a red brush.
    static void Prepare(CWinCanvas& canvas, CPicture& picture, Mode mode)
    {
        SetGraphicsMode(picture.DC(), mode == Mode::Advanced ? GM_ADVANCED : GM_COMPATIBLE);
        Wire(canvas, picture);
        canvas.SetPen(&kBlack, mode == Mode::Dashed ? 2 : 1, 0.0);
        canvas.SetBrush(&kRed, 1, false);
    }

    InvariantCapture m_invariants;
};

TEST(WinCanvasBezier, QuarterArcPoints)
{
    struct Case
    {
        double from;
        double to;
        POINT expected[4];
    };
    // Centre (100, 100), half size (50, 30); angles grow clockwise on the
    // screen. The control points lie where the rays at a third and two
    // thirds of the arc meet the tangents at its ends.
    const Case cases[] = {
        {0.0, 90.0, {{150, 100}, {150, 117}, {128, 130}, {100, 130}}},
        {90.0, 180.0, {{100, 130}, {71, 130}, {50, 117}, {50, 100}}},
        {0.0, 45.0, {{150, 100}, {150, 108}, {144, 115}, {135, 121}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        POINT points[4];
        CWinCanvas::BezierArcPoints(CDPoint(100.0, 100.0), CDPoint(50.0, 30.0), CAngle(c.from), CAngle(c.to),
                                    points);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(points[i].x, c.expected[i].x) << "point " << i;
            EXPECT_EQ(points[i].y, c.expected[i].y) << "point " << i;
        }
    }
}

// Without world transforms, and with no rotation pushed, the ellipse is the
// path of four Bezier quarters, stroked and filled.
TEST_F(WinCanvasCurves, EllipseOfBezierQuarters)
{
    CPicture picture(kSize, kSize);
    CWinCanvas canvas;
    Prepare(canvas, picture, Mode::Compatible);
    const CLRect rect = DeviceRect(20, 30, 80, 70);
    EXPECT_TRUE(canvas.DrawEllipse(rect));

    CPicture reference(kSize, kSize);
    HGDIOBJ oldPen = SelectObject(reference.DC(), GetStockObject(BLACK_PEN));
    HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ oldBrush = SelectObject(reference.DC(), brush);
    POINT points[13];
    for (int quarter = 0; quarter < 4; ++quarter)
        CWinCanvas::BezierArcPoints(CDPoint(50.0, 50.0), CDPoint(30.0, 20.0), CAngle(quarter * 90.0),
                                    CAngle((quarter + 1) * 90.0), points + 3 * quarter);
    BeginPath(reference.DC());
    PolyBezier(reference.DC(), points, 13);
    EndPath(reference.DC());
    StrokeAndFillPath(reference.DC());
    SelectObject(reference.DC(), oldPen);
    SelectObject(reference.DC(), oldBrush);
    DeleteObject(brush);

    EXPECT_EQ(picture.Pixels(), reference.Pixels());
    EXPECT_EQ(picture.At(50, 50), 0xFF0000u) << "filled";
    EXPECT_EQ(picture.At(20, 50), 0u) << "stroked";
    EXPECT_EQ(picture.At(50, 30), 0u) << "stroked";
}

// GDI's own ellipse without world transforms for a circle, and for every
// ellipse with them (where GDI takes in the right and bottom limits too);
// the Bezier ellipse keeps to the same rectangle within a pixel.
TEST_F(WinCanvasCurves, EllipseAndCircleBoxes)
{
    for (const Mode mode : {Mode::Compatible, Mode::Advanced})
    {
        SCOPED_TRACE(NameOf(mode));
        CPicture picture(kSize, kSize);
        CWinCanvas canvas;
        Prepare(canvas, picture, mode);
        canvas.DrawEllipse(DeviceRect(10, 10, 50, 30));
        canvas.DrawCircle(CLPoint(70, 70), 10);
        EXPECT_EQ(InkIn(picture, 10, 10, 51, 31), InkIn(picture, 0, 0, 55, 35));
        EXPECT_GT(InkIn(picture, 10, 10, 50, 30), 0);
        // The circle's rectangle is [60, 81) both ways.
        const int right = mode == Mode::Advanced ? 81 : 80;
        EXPECT_EQ(InkIn(picture, 60, 60, right + 1, right + 1), InkIn(picture, 55, 55, kSize, kSize));
        EXPECT_EQ(picture.At(60, 70), 0u);
        EXPECT_EQ(picture.At(right, 70), 0u);
        EXPECT_EQ(picture.At(right + 1, 70), 0xFFFFFFu);
        EXPECT_EQ(picture.At(70, 70), 0xFF0000u);
    }
}

// GDI's arc runs counter-clockwise on the screen from the start's
// direction to the end's; so does the canvas's, however it is drawn.
TEST_F(WinCanvasCurves, ArcRunsCounterClockwiseOnTheScreenFromTheStart)
{
    const CLRect rect = DeviceRect(20, 20, 80, 80); // centre (50, 50)
    const CLPoint east(80, 50);
    const CLPoint north(50, 20);
    for (const Mode mode : {Mode::Compatible, Mode::Advanced, Mode::Dashed})
    {
        SCOPED_TRACE(NameOf(mode));
        {
            CPicture picture(kSize, kSize);
            CWinCanvas canvas;
            Prepare(canvas, picture, mode);
            EXPECT_TRUE(canvas.DrawArc(rect, east, north));
            // Only the upper right quarter.
            EXPECT_GT(InkIn(picture, 52, 0, kSize, 48), 20);
            EXPECT_EQ(picture.InkCount(), InkIn(picture, 48, 0, kSize, 52));
        }
        {
            CPicture picture(kSize, kSize);
            CWinCanvas canvas;
            Prepare(canvas, picture, mode);
            EXPECT_TRUE(canvas.DrawArc(rect, north, east));
            // Three quarters: all but the upper right.
            EXPECT_EQ(InkIn(picture, 53, 0, kSize, 47), 0);
            EXPECT_GT(InkIn(picture, 0, 0, 48, 48), 10);
            EXPECT_GT(InkIn(picture, 0, 52, 48, kSize), 10);
            EXPECT_GT(InkIn(picture, 52, 52, kSize, kSize), 10);
        }
    }
}

// The dashed walk begins at the end's angle and goes clockwise on the
// screen to the start's; a circle begins at angle 0, right of the centre.
TEST_F(WinCanvasCurves, DashedCurvesRunClockwiseOnTheScreen)
{
    CPicture picture(kSize, kSize);
    CTracingCanvas canvas;
    Prepare(canvas, picture, Mode::Dashed);
    canvas.DrawCircle(CLPoint(50, 50), 30);
    ASSERT_GT(canvas.m_points.size(), 10u);
    const std::vector<CLPoint> circle = canvas.m_points;
    EXPECT_EQ(circle.front(), CLPoint(81, 50));
    EXPECT_GT(circle[1].Y(), circle[0].Y()) << "downwards first";
    EXPECT_LT(circle[1].X(), circle[0].X());
    EXPECT_EQ(circle.back(), circle.front()) << "a full turn";

    canvas.m_points.clear();
    canvas.DrawArc(DeviceRect(20, 20, 80, 80), CLPoint(50, 80), CLPoint(80, 50)); // south to east
    const std::vector<CLPoint>& arc = canvas.m_points;
    ASSERT_GT(arc.size(), 2u);
    EXPECT_EQ(arc.front(), CLPoint(80, 50)) << "from the end";
    EXPECT_EQ(arc.back(), CLPoint(50, 80)) << "to the start";
    for (size_t i = 1; i < arc.size(); ++i)
        EXPECT_GE(arc[i].Y(), arc[i - 1].Y());
}

// An arc too small to turn by is the two lines end, centre, start.
TEST_F(WinCanvasCurves, SmallArcIsTwoLines)
{
    CPicture picture(kSize, kSize);
    CWinCanvas canvas;
    Prepare(canvas, picture, Mode::Compatible);
    EXPECT_TRUE(canvas.DrawArc(DeviceRect(50, 50, 54, 54), CLPoint(54, 52), CLPoint(52, 50)));
    const std::vector<std::string> expected = {"52,50", "52,51", "52,52", "53,52", "54,53"};
    EXPECT_EQ(picture.Ink(), expected);
}

TEST_F(WinCanvasCurves, ArcMoveLeavesThePenAtTheEnd)
{
    for (const Mode mode : {Mode::Compatible, Mode::Advanced, Mode::Dashed})
    {
        SCOPED_TRACE(NameOf(mode));
        CPicture picture(kSize, kSize);
        CWinCanvas canvas;
        Prepare(canvas, picture, mode);
        EXPECT_TRUE(canvas.DrawArcMove(DeviceRect(20, 20, 80, 80), CLPoint(80, 50), CLPoint(50, 20)));
        POINT position = {0, 0};
        GetCurrentPositionEx(picture.DC(), &position);
        EXPECT_EQ(position.x, 50);
        EXPECT_EQ(position.y, 20);
    }
}

// The arc's points, worked out piece by piece from scratch: each end's angle
// on the ellipse, then a Bezier quarter (or less) at a time from the end's
// angle to the start's.
std::vector<POINT> CurvesTestArcPoints(const CLRect& rect, const CLPoint& start, const CLPoint& end)
{
    const CDPoint centre((double(rect.Left()) + rect.Right()) / 2.0,
                         (double(rect.Top()) + rect.Bottom()) / 2.0);
    const CDPoint half((double(rect.Right()) - rect.Left()) / 2.0,
                       (double(rect.Bottom()) - rect.Top()) / 2.0);
    const auto angleOf = [&](const CLPoint& p)
    {
        CDPoint u = CDPoint(p.X(), p.Y()) - centre;
        const double length = u.Length();
        if (length > 0.0)
            u /= length;
        u = u / half;
        CAngle angle;
        angle.SetRadians(std::atan2(u.Y(), u.X()));
        return angle;
    };
    const CAngle a = angleOf(start);
    CAngle f = angleOf(end);
    std::vector<POINT> points;
    for (int piece = 0; piece < 5; ++piece)
    {
        const CAngle to = f.Quadrant() == a.Quadrant() && a > f ? a : CAngle(f.Quadrant() * 90.0);
        POINT bezier[4];
        CWinCanvas::BezierArcPoints(centre, half, f, to, bezier);
        for (int k = points.empty() ? 0 : 1; k < 4; ++k)
            points.push_back(bezier[k]);
        f = to;
        if (f == a)
            break;
    }
    return points;
}

// The canvas's ellipse in a box, of Bezier quarters worked out from scratch,
// stroked and filled with what is selected.
void CurvesTestEllipse(HDC dc, LONG left, LONG top, LONG right, LONG bottom)
{
    const CDPoint centre((double(left) + right) / 2.0, (double(top) + bottom) / 2.0);
    const CDPoint half((double(right) - left) / 2.0, (double(bottom) - top) / 2.0);
    POINT points[13];
    for (int quarter = 0; quarter < 4; ++quarter)
        CWinCanvas::BezierArcPoints(centre, half, CAngle(quarter * 90.0), CAngle((quarter + 1) * 90.0),
                                    points + 3 * quarter);
    BeginPath(dc);
    PolyBezier(dc, points, 13);
    EndPath(dc);
    StrokeAndFillPath(dc);
}

struct CurvesTestArc
{
    CLRect rect;
    CLPoint start, end;
};

// The i-th of a run of scallop-like arcs at uneven places, boxes from the
// least sizes given up to that and the spans more, ends on all sides.
CurvesTestArc CurvesTestScallop(int i, LONG leastWidth, LONG widthSpan, LONG leastHeight, LONG heightSpan)
{
    const LONG left = (i * 37) % 110 - 10, top = (i * 53) % 110 - 10;
    const LONG width = leastWidth + (i * 7) % widthSpan, height = leastHeight + (i * 11) % heightSpan;
    return {DeviceRect(left, top, left + width, top + height),
            CLPoint(left + (i * 5) % (width + 1), i % 2 == 0 ? top : top + height),
            CLPoint(i % 3 == 0 ? left : left + width, top + (i * 3) % (height + 1))};
}

// Checks that the path the canvas records for the arc is the points given;
// the path is dropped after.
void ExpectRecordedArc(CWinCanvas& canvas, HDC dc, const CurvesTestArc& arc,
                       const std::vector<POINT>& expected)
{
    BeginPath(dc);
    EXPECT_TRUE(canvas.DrawArc(arc.rect, arc.start, arc.end));
    EndPath(dc);
    const int count = GetPath(dc, nullptr, nullptr, 0);
    ASSERT_EQ(count, static_cast<int>(expected.size()));
    std::vector<POINT> recorded(static_cast<size_t>(count));
    std::vector<BYTE> types(static_cast<size_t>(count));
    ASSERT_EQ(GetPath(dc, recorded.data(), types.data(), count), count);
    AbortPath(dc);
    for (size_t p = 0; p < expected.size(); ++p)
    {
        EXPECT_EQ(recorded[p].x, expected[p].x) << "point " << p;
        EXPECT_EQ(recorded[p].y, expected[p].y) << "point " << p;
    }
}

// Arcs of many sizes and turns, ends on and off the quarter turns, wholly
// inside, across the picture's edges and beyond them: each is recorded and
// drawn as the Bezier pieces of its angles worked out from scratch.
TEST_F(WinCanvasCurves, ArcsAreTheirPiecesWorkedOutFromScratch)
{
    struct Case
    {
        CLRect rect;
        CLPoint start, end;
    };
    std::vector<Case> cases = {
        {DeviceRect(20, 20, 80, 80), CLPoint(80, 50), CLPoint(50, 20)},
        {DeviceRect(20, 20, 80, 80), CLPoint(50, 20), CLPoint(80, 50)},
        {DeviceRect(20, 20, 80, 80), CLPoint(20, 50), CLPoint(50, 80)},
        {DeviceRect(20, 30, 81, 70), CLPoint(81, 49), CLPoint(80, 51)},
        {DeviceRect(-40, -10, 30, 45), CLPoint(30, 10), CLPoint(-40, 12)},
        {DeviceRect(70, 80, 140, 125), CLPoint(90, 80), CLPoint(140, 100)},
        {DeviceRect(3, 3, 12, 11), CLPoint(12, 3), CLPoint(3, 11)},
        {DeviceRect(-3000, -2000, 3100, 2200), CLPoint(0, -2000), CLPoint(-3000, 0)},
    };
    // Scallop-sized boxes at sub-pixel-free but uneven places, ends on all
    // sides, as a cloud's outline asks for them.
    for (int i = 0; i < 200; ++i)
    {
        const CurvesTestArc scallop = CurvesTestScallop(i, 8, 23, 8, 19);
        cases.push_back({scallop.rect, scallop.start, scallop.end});
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.rect.Left()) + "," + std::to_string(c.rect.Top()) + " " +
                     std::to_string(c.start.X()) + "," + std::to_string(c.start.Y()) + " to " +
                     std::to_string(c.end.X()) + "," + std::to_string(c.end.Y()));
        if (c.start == c.end)
            continue;
        const std::vector<POINT> expected = CurvesTestArcPoints(c.rect, c.start, c.end);

        CPicture picture(kSize, kSize);
        CWinCanvas canvas;
        Prepare(canvas, picture, Mode::Compatible);
        ExpectRecordedArc(canvas, picture.DC(), {c.rect, c.start, c.end}, expected);

        CPicture drawn(kSize, kSize);
        CWinCanvas drawing;
        Prepare(drawing, drawn, Mode::Compatible);
        EXPECT_TRUE(drawing.DrawArc(c.rect, c.start, c.end));
        CPicture reference(kSize, kSize);
        HGDIOBJ oldPen = SelectObject(reference.DC(), GetStockObject(BLACK_PEN));
        PolyBezier(reference.DC(), expected.data(), static_cast<DWORD>(expected.size()));
        SelectObject(reference.DC(), oldPen);
        EXPECT_EQ(drawn.Pixels(), reference.Pixels());
    }
}

// Directions are kept by angle from arc to arc. Many arcs, more directions
// than are kept, drawn in turn and back again on one canvas, each record and
// draw the Bezier pieces of their angles worked out from scratch: scallops,
// large arcs whose ends lie a pixel apart, ends across the picture's edges,
// and whole ellipses between them.
TEST_F(WinCanvasCurves, ArcsDrawnAfterManyOthersAreTheirPiecesWorkedOutFromScratch)
{
    std::vector<CurvesTestArc> cases;
    for (int i = 0; i < 500; ++i)
    {
        const CurvesTestArc scallop = CurvesTestScallop(i, 6, 41, 6, 37);
        if (scallop.start != scallop.end)
            cases.push_back(scallop);
    }
    for (int i = 0; i < 40; ++i)
    {
        const CLRect rect = DeviceRect(-2950 + i, -2000, 3100 + i, 2200 - i);
        cases.push_back({rect, CLPoint(40 + i % 7, -2000), CLPoint(41 + i % 7, -2000)});
        cases.push_back({rect, CLPoint(-2950 + i, 60 + i % 5), CLPoint(3100 + i, 61 + i % 5)});
    }
    CPicture picture(kSize, kSize);
    CWinCanvas canvas;
    Prepare(canvas, picture, Mode::Compatible);
    CPicture drawn(kSize, kSize);
    CWinCanvas drawing;
    Prepare(drawing, drawn, Mode::Compatible);
    drawing.SetBrush(nullptr, 0, false);
    for (int pass = 0; pass < 2; ++pass)
    {
        for (size_t k = 0; k < cases.size(); ++k)
        {
            const size_t i = pass == 0 ? k : cases.size() - 1 - k;
            const CurvesTestArc& c = cases[i];
            SCOPED_TRACE("arc " + std::to_string(i));
            const std::vector<POINT> expected = CurvesTestArcPoints(c.rect, c.start, c.end);
            ExpectRecordedArc(canvas, picture.DC(), c, expected);

            PatBlt(drawn.DC(), 0, 0, kSize, kSize, WHITENESS);
            drawing.DrawArc(c.rect, c.start, c.end);
            if (i % 4 == 0)
                drawing.DrawEllipse(
                    DeviceRect(c.rect.Left(), c.rect.Top(), c.rect.Right() + 3, c.rect.Bottom()));
            CPicture reference(kSize, kSize);
            HGDIOBJ oldPen = SelectObject(reference.DC(), GetStockObject(BLACK_PEN));
            HGDIOBJ oldBrush = SelectObject(reference.DC(), GetStockObject(NULL_BRUSH));
            PolyBezier(reference.DC(), expected.data(), static_cast<DWORD>(expected.size()));
            if (i % 4 == 0)
                CurvesTestEllipse(reference.DC(), c.rect.Left(), c.rect.Top(), c.rect.Right() + 3,
                                  c.rect.Bottom());
            SelectObject(reference.DC(), oldBrush);
            SelectObject(reference.DC(), oldPen);
            EXPECT_EQ(drawn.Pixels(), reference.Pixels());
        }
    }
}

// The angles of an arc's ends are kept by the ends' offsets from the box's
// corner and the box's size. Arcs of one shape moved about, of one box with
// other ends, of boxes one pixel wider or taller, of more shapes than are
// kept, each record the Bezier pieces of their angles worked out from
// scratch.
TEST_F(WinCanvasCurves, ArcsOfOneShapeAnywhereAreTheirPiecesWorkedOutFromScratch)
{
    const auto moved = [](const CurvesTestArc& arc, LONG dx, LONG dy)
    {
        const CLPoint by(dx, dy);
        return CurvesTestArc{DeviceRect(arc.rect.Left() + dx, arc.rect.Top() + dy, arc.rect.Right() + dx,
                                        arc.rect.Bottom() + dy),
                             arc.start + by, arc.end + by};
    };
    const CLPoint places[] = {{0, 0},           {1, 0},        {0, -1},       {37, -23},
                              {-1000, 700},     {1 << 20, -3}, {-7, 1 << 24}, {-(1 << 29), (1 << 29) + 5},
                              {(1 << 28) + 3, -11}};
    std::vector<CurvesTestArc> cases;
    for (int i = 0; i < 40; ++i)
    {
        const CurvesTestArc shape = CurvesTestScallop(i, 6, 41, 6, 37);
        if (shape.start == shape.end)
            continue;
        for (const CLPoint& place : places)
            cases.push_back(moved(shape, place.X(), place.Y()));
        // The same box with the ends swapped, and one pixel wider or taller
        // with the same ends.
        cases.push_back({shape.rect, shape.end, shape.start});
        const CLRect r = shape.rect;
        cases.push_back({DeviceRect(r.Left(), r.Top(), r.Right() + 1, r.Bottom()), shape.start, shape.end});
        cases.push_back({DeviceRect(r.Left(), r.Top(), r.Right(), r.Bottom() + 1), shape.start, shape.end});
        cases.push_back({DeviceRect(r.Left() - 1, r.Top(), r.Right(), r.Bottom()), shape.start, shape.end});
    }
    // More ends and directions than are kept.
    for (int i = 0; i < 12000; ++i)
    {
        const CurvesTestArc shape = CurvesTestScallop(i, 6, 97, 6, 89);
        if (shape.start != shape.end)
            cases.push_back(shape);
    }

    CPicture picture(kSize, kSize);
    CWinCanvas canvas;
    Prepare(canvas, picture, Mode::Compatible);
    for (int pass = 0; pass < 2; ++pass)
    {
        for (size_t k = 0; k < cases.size(); ++k)
        {
            const size_t i = pass == 0 ? k : cases.size() - 1 - k;
            const CurvesTestArc& c = cases[i];
            SCOPED_TRACE("arc " + std::to_string(i));
            ExpectRecordedArc(canvas, picture.DC(), c, CurvesTestArcPoints(c.rect, c.start, c.end));
        }
    }
}

// Coordinates go toward zero; those beyond the range, infinities among
// them, stay at its ends, and NaN goes to 0.
TEST(WinCanvasTruncToLong, TruncatesTowardZeroAndHoldsToTheRange)
{
    constexpr LONG kMin = std::numeric_limits<LONG>::min();
    constexpr LONG kMax = std::numeric_limits<LONG>::max();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double value;
        LONG expected;
    };
    const Case cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {0.999, 0},
        {-0.999, 0},
        {12.5, 12},
        {-12.5, -12},
        {2147483646.5, 2147483646},
        {2147483647.0, kMax},
        {2147483647.75, kMax},
        {2147483648.0, kMax},
        {2147483648.5, kMax},
        {1e300, kMax},
        {kInf, kMax},
        {-2147483647.5, -2147483647},
        {-2147483648.0, kMin},
        {-2147483648.5, kMin},
        {-2147483649.0, kMin},
        {-1e300, kMin},
        {-kInf, kMin},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {-std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(win_canvas_detail::TruncToLong(c.value), c.expected) << c.value;
}

TEST_F(WinCanvasCurves, EllipseWithoutPenOrBrushLeavesBothSelected)
{
    CPicture picture(kSize, kSize);
    CWinCanvas canvas;
    Prepare(canvas, picture, Mode::Compatible);
    HGDIOBJ pen = GetCurrentObject(picture.DC(), OBJ_PEN);
    HGDIOBJ brush = GetCurrentObject(picture.DC(), OBJ_BRUSH);
    EXPECT_TRUE(canvas.DrawEllipseNullPen(DeviceRect(10, 10, 90, 90)));
    EXPECT_EQ(picture.InkCount(), 0);
    EXPECT_EQ(GetCurrentObject(picture.DC(), OBJ_PEN), pen);
    EXPECT_EQ(GetCurrentObject(picture.DC(), OBJ_BRUSH), brush);
}

} // namespace
