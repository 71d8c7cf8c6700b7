/*
 * Tests the three-point circular arc CVectorArc, the box-bounded CVectorEllipticArc and the
 * SampleEllipseArc helper. Each arc is built on a CTestPage and drawn or hit-tested on a
 * CRecordingCanvas, which records canvas calls by name and maps page points to device points. The
 * tests therefore check both the stored geometry and what reaches the canvas. A circular arc's
 * circle, direction and bounds are not computed until it is first drawn or dragged, so most tests
 * draw once before probing. Edits go through DragHandle, Move, ScaleAbout and RotateAbout, and
 * copies and undo must keep the derived geometry together with the points.
 */
#include "vector_arc.h"

#include "container_faults.h"
#include "geometry_print.h"
#include "probe_entity.h"
#include "recording_canvas.h"
#include "test_page.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace
{

using testing::ElementsAre;
using testing::IsEmpty;

// Colour 0 of the page, which ArcProps selects, so the pens recorded for arcs are expected in red.
const CVColor kRed(255, 0, 0);

CTestPage MakePage()
{
    return CTestPage({kRed, CVColor(0, 0, 255)}, {{"one", "me"}});
}

CVectEntityProp ArcProps()
{
    // A line width of 0.004 and line style 2 both show up in the pen state the canvas records.
    CVectEntityProp prop = ProbeProps(0.004);
    prop.SetColor(0);
    prop.SetLineStyle(2);
    return prop;
}

CDPoint OnCircle(const CDPoint& centre, const CDPoint& radii, double degrees)
{
    // Degrees are turned into radians and the unit-circle point is stretched by radii per axis, so
    // unequal radii trace an ellipse. Angles run counter-clockwise from the positive x axis, with
    // y growing upwards.
    const double t = degrees / 180.0 * kPi;
    return centre + CDPoint(std::cos(t), std::sin(t)) * radii;
}

void ExpectArcNear(const CDRect& actual, const CDRect& expected, double tolerance = 1e-12)
{
    EXPECT_NEAR(actual.MinX(), expected.MinX(), tolerance) << "x low";
    EXPECT_NEAR(actual.MaxX(), expected.MaxX(), tolerance) << "x high";
    EXPECT_NEAR(actual.MinY(), expected.MinY(), tolerance) << "y low";
    EXPECT_NEAR(actual.MaxY(), expected.MaxY(), tolerance) << "y high";
}

void ExpectArcNear(const CDPoint& actual, const CDPoint& expected, double tolerance = 1e-12)
{
    EXPECT_NEAR(actual.X(), expected.X(), tolerance) << "x";
    EXPECT_NEAR(actual.Y(), expected.Y(), tolerance) << "y";
}

std::unique_ptr<CVectorArc> MakeArc(CEntityContainer* page, const std::vector<CDPoint>& points)
{
    auto arc = std::make_unique<CVectorArc>(Box(0.0, 0.0, 1.0, 1.0), ArcProps(), page);
    for (const CDPoint& p : points)
        arc->AddPoint(p);
    return arc;
}

// Points on the circle of centre (0.5, 0.5) and radius 0.25.
std::vector<CDPoint> OnQuarterCircle(double a0, double a1, double a2)
{
    const CDPoint c(0.5, 0.5);
    const CDPoint r(0.25, 0.25);
    return {OnCircle(c, r, a0), OnCircle(c, r, a1), OnCircle(c, r, a2)};
}

TEST(AngleBetween, CounterClockwiseWayWithEndsIncluded)
{
    const struct
    {
        double a, b, c;
        bool between;
    } cases[] = {
        {350, 5, 10, true},    {10, 5, 350, false},  {10, 10, 10, true}, {10, 200, 10, true},
        {0, 0, 90, true},      {0, 90, 90, true},    {0, 91, 90, false}, {270, 0, 90, true},
        {270, 180, 90, false}, {90, 180, 270, true},
    };
    // IsAngleBetween(a, b, c) holds when b lies on the counter-clockwise way from a to c, with
    // both ends included. 5 lies on the way from 350 to 10 across 0, but not on the long way from
    // 10 to 350. Equal ends take in every angle, as the row 10, 200, 10 shows.
    for (const auto& c : cases)
        EXPECT_EQ(IsAngleBetween(CAngle(c.a), CAngle(c.b), CAngle(c.c)), c.between)
            << c.a << " " << c.b << " " << c.c;
}

TEST(VectorArc, CircleDirectionAndBoundsThroughTheExtremes)
{
    // Half the width of the arc between 45 and 135 degrees: 0.25 times sin 45, about 0.177.
    const double s = std::sin(kPi / 4.0) * 0.25;
    const struct
    {
        double a0, a1, a2;
        bool reversed;
        CDRect bounds;
    } cases[] = {
        // Counter-clockwise through the top, and the mirror through the bottom.
        {0, 90, 180, true, Box(0.25, 0.5, 0.75, 0.75)},
        {180, 90, 0, false, Box(0.25, 0.5, 0.75, 0.75)},
        {0, 270, 180, false, Box(0.25, 0.25, 0.75, 0.5)},
        {45, 100, 135, true, Box(0.5 - s, 0.5 + s, 0.5 + s, 0.75)},
        // The long way round from 135 to 45: left, bottom and right.
        {45, 10, 135, false, Box(0.25, 0.25, 0.75, 0.5 + s)},
        // Across 0 degrees: only the right extreme.
        {350, 0, 10, true,
         Box(0.5 + 0.25 * std::cos(kPi / 18.0), 0.5 - 0.25 * std::sin(kPi / 18.0), 0.75,
             0.5 + 0.25 * std::sin(kPi / 18.0))},
        {10, 0, 350, false,
         Box(0.5 + 0.25 * std::cos(kPi / 18.0), 0.5 - 0.25 * std::sin(kPi / 18.0), 0.75,
             0.5 + 0.25 * std::sin(kPi / 18.0))},
    };
    CTestPage page = MakePage();
    for (const auto& c : cases)
    {
        const std::vector<CDPoint> points = OnQuarterCircle(c.a0, c.a1, c.a2);
        auto arc = MakeArc(&page, points);
        // Three points on a circle make a valid arc, but its circle, direction and bounds stay
        // uncomputed until Draw.
        EXPECT_TRUE(arc->IsValidArc());
        EXPECT_FALSE(arc->IsGeometryValid());
        CRecordingCanvas canvas(1000, 1000);
        arc->Draw(canvas, nullptr);
        ASSERT_TRUE(arc->IsGeometryValid());
        // Reversed is true when the points run counter-clockwise from the first, through the
        // middle, to the last, as 0, 90, 180 does.
        EXPECT_EQ(arc->IsReversed(), c.reversed) << c.a0 << " " << c.a1 << " " << c.a2;
        // ArcRect is the square of the whole circle whatever part is drawn. Bounds covers only the
        // drawn part, and takes in an extreme of the circle only where the arc passes it.
        ExpectArcNear(arc->ArcRect(), Box(0.25, 0.25, 0.75, 0.75));
        ExpectArcNear(arc->Bounds(), c.bounds);

        // The canvas gets the end points counter-clockwise, so the arc
        // passes the middle point.
        EXPECT_THAT(canvas.Names(), ElementsAre("SetBrush", "SetPen", "DrawArc"));
        const CRecordingCanvas::Call* call = canvas.LastOf("DrawArc");
        ASSERT_NE(call, nullptr);
        // Points 2 and 3 of the DrawArc call are the start and end handed to the canvas. The first
        // point leads when reversed and the last otherwise, so the canvas always sweeps
        // counter-clockwise through the middle point.
        const CDPoint& first = c.reversed ? points[0] : points[2];
        const CDPoint& second = c.reversed ? points[2] : points[0];
        EXPECT_EQ(call->Point(2), canvas.WorldToDevice(first));
        EXPECT_EQ(call->Point(3), canvas.WorldToDevice(second));
        // The pen comes from ArcProps: colour 0 resolved to red, style 2 and width 0.004. The
        // brush stays at its default.
        EXPECT_EQ(call->pen, (CRecordingCanvas::PenState{true, kRed, 2, 0.004, 4}));
        EXPECT_EQ(call->brush, CRecordingCanvas::BrushState{});
    }
}

TEST(VectorArc, CircularOnTheScreenWhateverThePixelAspect)
{
    // Pixels twice as tall as wide in page units: a circle of 200 pixels is
    // an ellipse of half axes 0.2 and 0.4 on the page.
    CTestPage page = MakePage();
    const CDPoint centre(0.5, 0.5);
    const CDPoint radii(0.2, 0.4);
    auto arc = MakeArc(
        &page, {OnCircle(centre, radii, 200), OnCircle(centre, radii, 300), OnCircle(centre, radii, 30)});
    CRecordingCanvas canvas(1000, 500);
    arc->Draw(canvas, nullptr);
    // The circle is 200 device units across: 0.2 of 1000 in x and 0.4 of 500 in y. ArcRect
    // therefore runs from 0.3 to 0.7 in x and from 0.1 to 0.9 in y, with a looser tolerance
    // because the circle is fitted through points.
    ExpectArcNear(arc->ArcRect(), Box(0.3, 0.1, 0.7, 0.9), 1e-9);
    EXPECT_TRUE(arc->IsReversed());
    // From 200 through 270 and 0 to 30 degrees.
    ExpectArcNear(arc->Bounds(),
               Box(OnCircle(centre, radii, 200).X(), 0.1, 0.7, OnCircle(centre, radii, 30).Y()), 1e-9);

    // The zoom changing the aspect does not reshape the arc.
    CRecordingCanvas square(1000, 1000);
    arc->Draw(square, nullptr);
    ExpectArcNear(arc->ArcRect(), Box(0.3, 0.1, 0.7, 0.9), 1e-9);
}

TEST(VectorArc, PointsWithoutACircleAreNotAnArc)
{
    // target: a drag that leaves the points without a circle.
    const struct
    {
        const char* name;
        std::vector<CDPoint> points;
        CDPoint target;
    } cases[] = {
        {"no points", {}, CDPoint(0.9, 0.9)},
        {"two points", {CDPoint(0.2, 0.2), CDPoint(0.4, 0.5)}, CDPoint(0.9, 0.9)},
        {"on a line", {CDPoint(0.1, 0.1), CDPoint(0.2, 0.2), CDPoint(0.3, 0.3)}, CDPoint(0.4, 0.4)},
        {"on one row", {CDPoint(0.1, 0.4), CDPoint(0.7, 0.4), CDPoint(0.3, 0.4)}, CDPoint(0.9, 0.4)},
        {"start and end coincide",
         {CDPoint(0.2, 0.2), CDPoint(0.4, 0.5), CDPoint(0.2, 0.2)},
         CDPoint(0.9, 0.9)},
        {"middle and end coincide",
         {CDPoint(0.2, 0.2), CDPoint(0.4, 0.5), CDPoint(0.4, 0.5)},
         CDPoint(0.9, 0.9)},
        {"not a number",
         {CDPoint(0.2, 0.2), CDPoint(std::nan(""), 0.5), CDPoint(0.6, 0.2)},
         CDPoint(0.9, 0.9)},
        {"four points",
         {CDPoint(0.25, 0.5), CDPoint(0.5, 0.75), CDPoint(0.75, 0.5), CDPoint(0.5, 0.25)},
         CDPoint(0.9, 0.9)},
    };
    CTestPage page = MakePage();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto arc = MakeArc(&page, c.points);
        EXPECT_FALSE(arc->IsValidArc());
        // These four points lie on one circle, yet four points are never an arc; the row checks
        // only IsValidArc and skips the drawing checks.
        if (c.points.size() == 4)
            continue;
        // NaN never compares equal, so a point list holding one is compared only by size.
        const bool comparable = c.name != std::string("not a number");
        CRecordingCanvas canvas(1000, 1000);
        arc->Draw(canvas, nullptr);
        EXPECT_FALSE(arc->IsGeometryValid());
        EXPECT_EQ(canvas.CountOf("DrawArc"), 0);
        for (const CDPoint& p : c.points)
            EXPECT_FALSE(arc->HitTest(p, canvas));
        // Handles 0 to 4 include numbers outside the three points; none of them may be dragged
        // while there is no circle.
        for (int handle = 0; handle <= 4; ++handle)
        {
            CDPoint position;
            // Called for every handle number, out-of-range ones included; its result is not
            // checked.
            arc->HandlePosition(position, handle);
            EXPECT_FALSE(arc->DragHandle(handle, c.target, canvas)) << handle;
        }
        if (comparable)
        {
            EXPECT_EQ(arc->Points(), c.points);
        }
        // Move, rotate, scale and clone still run on a non-arc. RotateAbout by 10 degrees reports
        // true, and the clone keeps as many points as the original.
        arc->Move(CDPoint(0.01, 0.01), canvas);
        EXPECT_TRUE(arc->RotateAbout(CDPoint(0.5, 0.5), CAngle(10.0)));
        arc->ScaleAbout(CDPoint(0.5, 0.5), CDPoint(0.5, 0.5));
        std::unique_ptr<CVectorEntity> copy = arc->CloneDetached();
        EXPECT_EQ(copy->Points().size(), arc->Points().size());
        if (comparable)
        {
            EXPECT_EQ(copy->Points(), arc->Points());
        }
    }
}

TEST(VectorArc, ADragCanGiveALineOfPointsItsCircle)
{
    CTestPage page = MakePage();
    // Three points on one row have no circle. Dragging the middle one up to (0.5, 0.75) puts all
    // three on the circle of centre (0.5, 0.5) and radius 0.25.
    auto arc = MakeArc(&page, {CDPoint(0.25, 0.5), CDPoint(0.5, 0.5), CDPoint(0.75, 0.5)});
    CRecordingCanvas canvas(1000, 1000);
    arc->Draw(canvas, nullptr);
    // Handle numbers start at 1, so handle 2 is the middle point.
    EXPECT_TRUE(arc->DragHandle(2, CDPoint(0.5, 0.75), canvas));
    EXPECT_TRUE(arc->IsValidArc());
    EXPECT_TRUE(arc->IsGeometryValid());
    ExpectArcNear(arc->ArcRect(), Box(0.25, 0.25, 0.75, 0.75));
}

TEST(VectorArc, RefusedDragsChangeNothing)
{
    // A half circle over the top: (0.25, 0.5), (0.5, 0.75), (0.75, 0.5).
    const std::vector<CDPoint> half = OnQuarterCircle(180, 90, 0);
    // Each row is refused for its own reason: a target off the page, or a target where the handle
    // already is. Others leave the points in line or on top of one another, or give a circle whose
    // long way round leaves the page. The rest use a handle number outside 1 to 3, or start with
    // coinciding points.
    const struct
    {
        const char* name;
        std::vector<CDPoint> points;
        int handle;
        CDPoint target;
    } cases[] = {
        {"outside the page", half, 2, CDPoint(0.5, 1.2)},
        {"handle already there", half, 3, half[2]},
        {"onto the line of the others", half, 2, CDPoint(0.5, 0.5)},
        {"onto another point", half, 2, half[0]},
        {"long way round out of the page", half, 2, CDPoint(0.95, 0.51)},
        {"no such handle", half, 4, CDPoint(0.5, 0.6)},
        {"handle 0", half, 0, CDPoint(0.5, 0.6)},
        {"middle and end coincide", {half[0], half[1], half[1]}, 1, CDPoint(0.3, 0.5)},
        {"start and end coincide", {half[0], half[1], half[0]}, 2, CDPoint(0.5, 0.7)},
    };
    CTestPage page = MakePage();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto arc = MakeArc(&page, c.points);
        CRecordingCanvas canvas(1000, 1000);
        arc->Draw(canvas, nullptr);
        // Everything derived is captured after drawing, so a refused drag can be shown to leave
        // all of it unchanged, not just the points.
        const CDRect bounds = arc->Bounds();
        const CDRect arcRect = arc->ArcRect();
        const bool reversed = arc->IsReversed();
        EXPECT_FALSE(arc->DragHandle(c.handle, c.target, canvas));
        EXPECT_EQ(arc->Points(), c.points);
        EXPECT_EQ(arc->Bounds(), bounds);
        EXPECT_EQ(arc->ArcRect(), arcRect);
        EXPECT_EQ(arc->IsReversed(), reversed);
    }
}

TEST(VectorArc, DragRecomputesTheGeometry)
{
    CTestPage page = MakePage();
    auto arc = MakeArc(&page, OnQuarterCircle(180, 90, 0));
    CRecordingCanvas canvas(1000, 1000);
    arc->Draw(canvas, nullptr);
    // Clear drops the drawing calls, so only the invalidations made by the drag are counted.
    canvas.Clear();
    // The middle point pulled down: the same circle, now the lower half.
    EXPECT_TRUE(arc->DragHandle(2, CDPoint(0.5, 0.25), canvas));
    EXPECT_EQ(canvas.CountOf("InvalidateWorldRect"), 2);
    // Pulled to (0.5, 0.25), the points run 180, 270, 0 degrees, which is counter-clockwise, so
    // reversed turns true and Bounds drop to the lower half, y from 0.25 to 0.5.
    EXPECT_TRUE(arc->IsReversed());
    ExpectArcNear(arc->ArcRect(), Box(0.25, 0.25, 0.75, 0.75));
    ExpectArcNear(arc->Bounds(), Box(0.25, 0.25, 0.75, 0.5));
    CDPoint handle;
    arc->HandlePosition(handle, 2);
    EXPECT_EQ(handle, CDPoint(0.5, 0.25));
    EXPECT_EQ(arc->HandleCount(), 3);
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(arc->HandleCursor(n, canvas), 3);
}

TEST(VectorArc, HitOnTheArcOnly)
{
    CTestPage page = MakePage();
    auto arc = MakeArc(&page, OnQuarterCircle(180, 90, 0));
    CRecordingCanvas canvas(1000, 1000);
    // Not drawn yet: no geometry to hit.
    EXPECT_FALSE(arc->HitTest(CDPoint(0.5, 0.75), canvas));
    arc->Draw(canvas, nullptr);
    // (0.5, 0.75) is the top of the arc and the point at 135 degrees lies on it; (0.5, 0.6) is
    // inside the circle but off the line.
    EXPECT_TRUE(arc->HitTest(CDPoint(0.5, 0.75), canvas));
    EXPECT_TRUE(arc->HitTest(OnCircle(CDPoint(0.5, 0.5), CDPoint(0.25, 0.25), 135), canvas));
    EXPECT_FALSE(arc->HitTest(CDPoint(0.5, 0.6), canvas));
    // The lower half of the circle lies outside the bounds.
    EXPECT_FALSE(arc->HitTest(CDPoint(0.5, 0.25), canvas));
}

TEST(VectorArc, MoveScaleAndRotate)
{
    CTestPage page = MakePage();
    CRecordingCanvas canvas(1000, 1000);
    auto arc = MakeArc(&page, OnQuarterCircle(180, 90, 0));
    arc->Draw(canvas, nullptr);

    // Moving up by 0.3 would take the top from 0.75 to 1.05, beyond the page, so the move is
    // refused and the bounds stay.
    EXPECT_FALSE(arc->Move(CDPoint(0.0, 0.3), canvas));
    ExpectArcNear(arc->Bounds(), Box(0.25, 0.5, 0.75, 0.75));
    // Moved by (-0.1, 0.2): x from 0.25–0.75 becomes 0.15–0.65, y from 0.5–0.75 becomes 0.7–0.95,
    // and the centre goes to (0.4, 0.7).
    EXPECT_TRUE(arc->Move(CDPoint(-0.1, 0.2), canvas));
    ExpectArcNear(arc->Bounds(), Box(0.15, 0.7, 0.65, 0.95));
    ExpectArcNear(arc->ArcRect(), Box(0.15, 0.45, 0.65, 0.95));
    ExpectArcNear(arc->Points()[1], CDPoint(0.4, 0.95));
    EXPECT_TRUE(arc->IsGeometryValid());

    // The circle's rectangle scales as it stands: an ellipse until an edit.
    arc->ScaleAbout(CDPoint(0.15, 0.45), CDPoint(2.0, 1.0));
    // Doubling x about the ArcRect corner (0.15, 0.45) takes the right edge 0.65 to 0.15 + 2 × 0.5
    // = 1.15, as it does the last point at (0.65, 0.7); y is unchanged.
    ExpectArcNear(arc->ArcRect(), Box(0.15, 0.45, 1.15, 0.95));
    ExpectArcNear(arc->Points()[2], CDPoint(1.15, 0.7));
    EXPECT_TRUE(arc->IsGeometryValid());

    auto turned = MakeArc(&page, OnQuarterCircle(180, 90, 0));
    turned->Draw(canvas, nullptr);
    // A zero turn changes nothing and returns false.
    EXPECT_FALSE(turned->RotateAbout(CDPoint(0.5, 0.5), CAngle(0.0)));
    EXPECT_TRUE(turned->RotateAbout(CDPoint(0.5, 0.5), CAngle(90.0)));
    EXPECT_TRUE(turned->IsGeometryValid());
    // The upper half turned a quarter counter-clockwise is the left half.
    ExpectArcNear(turned->Bounds(), Box(0.25, 0.25, 0.5, 0.75));
    ExpectArcNear(turned->Points()[1], CDPoint(0.25, 0.5));
}

TEST(VectorArc, CopiesAndUndoKeepTheGeometry)
{
    CTestPage page = MakePage();
    CRecordingCanvas canvas(1000, 1000);
    // AddEntity takes the unique_ptr and returns the stored entity, which the test then drives as
    // a CVectorArc.
    CVectorEntity* added = page.AddEntity(MakeArc(&page, OnQuarterCircle(180, 90, 0)), true, false);
    auto* arc = static_cast<CVectorArc*>(added);
    arc->Draw(canvas, nullptr);

    std::unique_ptr<CVectorEntity> copy = arc->CloneDetached();
    const CVectorEntity& copied = *copy;
    // typeid on the dereferenced copy checks the dynamic type, so the clone is a CVectorArc and
    // not just a CVectorEntity.
    ASSERT_EQ(typeid(copied), typeid(CVectorArc));
    const auto& arcCopy = static_cast<const CVectorArc&>(*copy);
    EXPECT_EQ(arcCopy.Points(), arc->Points());
    EXPECT_EQ(arcCopy.ArcRect(), arc->ArcRect());
    EXPECT_EQ(arcCopy.IsReversed(), arc->IsReversed());
    EXPECT_TRUE(arcCopy.IsGeometryValid());
    EXPECT_FALSE(arcCopy.Properties().IsFilled());

    // The undo record is taken before the drag, so Undo brings back the upper half, its bounds and
    // its direction.
    page.RecordUndo(arc);
    ASSERT_TRUE(arc->DragHandle(2, CDPoint(0.5, 0.25), canvas));
    page.Undo(canvas);
    EXPECT_EQ(arc->Points(), OnQuarterCircle(180, 90, 0));
    ExpectArcNear(arc->Bounds(), Box(0.25, 0.5, 0.75, 0.75));
    EXPECT_EQ(arc->IsReversed(), false);
    EXPECT_THAT(ListContainerFaults(page), IsEmpty());
}

TEST(VectorArc, NeverFilled)
{
    CVectEntityProp prop = ArcProps();
    // The arc's constructor drops filled on its own. Highlight, which turns filled on with it,
    // keeps the fill set.
    prop.SetFilled(true);
    CVectorArc arc(Box(0.0, 0.0, 1.0, 1.0), prop, nullptr);
    EXPECT_FALSE(arc.Properties().IsFilled());
    prop.SetHighlight(true);
    CVectorArc highlighted(Box(0.0, 0.0, 1.0, 1.0), prop, nullptr);
    EXPECT_TRUE(highlighted.Properties().IsFilled());
}

// The elliptic arc.

std::unique_ptr<CVectorEllipticArc> MakeEllipticArc(CEntityContainer* page, const CDRect& bounds,
                                                    const std::vector<double>& angles)
{
    // Reference angles are stored in the order added; the first two bound the drawn arc.
    auto arc = std::make_unique<CVectorEllipticArc>(bounds, ArcProps(), page);
    for (double a : angles)
        arc->AddReferenceAngle(CAngle(a));
    return arc;
}

TEST(EllipticArc, AngleOfReadsBackPointAt)
{
    const CDRect rects[] = {Box(0.0, 0.0, 1.0, 1.0), Box(0.2, 0.3, 0.6, 0.4), Box(0.1, 0.1, 0.15, 0.9)};
    const double angles[] = {0.0, 1.0, 30.0, 89.5, 90.0, 135.0, 180.0, 225.0, 270.0, 300.0, 359.5};
    for (const CDRect& rect : rects)
        for (double degrees : angles)
        {
            CDPoint p;
            // Each angle becomes a point, which must lie in the rectangle, and it must read back
            // within 1e-9 degrees measured the short way round, so 359.5 matches a result just
            // either side of 0.
            ASSERT_TRUE(CVectorEllipticArc::PointAt(rect, CAngle(degrees), p));
            EXPECT_TRUE(rect.Contains(p));
            CAngle back;
            ASSERT_TRUE(CVectorEllipticArc::AngleOf(rect, p, back));
            double difference = std::fabs(back.Degrees() - degrees);
            difference = std::min(difference, 360.0 - difference);
            EXPECT_LT(difference, 1e-9) << degrees;
        }
}

TEST(EllipticArc, AngleOfOnTheAxesAndTheCentre)
{
    const CDRect unit = Box(0.0, 0.0, 1.0, 1.0);
    // Points on the axes give the right angles, and (0.75, 0.75) on the diagonal of the square
    // gives 45. The centre has no direction and reads as 270.
    const struct
    {
        CDPoint point;
        double degrees;
    } cases[] = {
        {CDPoint(0.9, 0.5), 0.0},   {CDPoint(0.5, 0.9), 90.0},  {CDPoint(0.1, 0.5), 180.0},
        {CDPoint(0.5, 0.1), 270.0}, {CDPoint(0.5, 0.5), 270.0}, {CDPoint(0.75, 0.75), 45.0},
    };
    for (const auto& c : cases)
    {
        CAngle angle(12.0);
        EXPECT_TRUE(CVectorEllipticArc::AngleOf(unit, c.point, angle));
        EXPECT_NEAR(angle.Degrees(), c.degrees, 1e-12) << c.point.X() << ", " << c.point.Y();
    }
    CAngle untouched(12.0);
    // A NaN coordinate makes AngleOf fail and leave its output angle as it was.
    EXPECT_FALSE(CVectorEllipticArc::AngleOf(unit, CDPoint(std::nan(""), 0.2), untouched));
    EXPECT_EQ(untouched.Degrees(), 12.0);

    CDPoint p;
    // PointAt places 0 degrees at (0.9, 0.5), not on the edge at x = 1.0: the point lies at 0.8 of
    // the half width from the centre, 0.5 + 0.8 × 0.5. The same scaling appears for other boxes
    // below.
    CVectorEllipticArc::PointAt(unit, CAngle(0.0), p);
    EXPECT_EQ(p, CDPoint(0.9, 0.5));
}

TEST(EllipticArc, DrawsTheArcBetweenTwoDistinctReferencePoints)
{
    const CDRect bounds = Box(0.2, 0.3, 0.6, 0.7);
    // Only two distinct angles draw a DrawArc. No angles, one angle, three angles, or two equal
    // angles draw the whole ellipse in the bounds.
    const struct
    {
        std::vector<double> angles;
        const char* drawn;
    } cases[] = {
        {{}, "DrawEllipse"},
        {{30}, "DrawEllipse"},
        {{30, 120}, "DrawArc"},
        {{30, 120, 200}, "DrawEllipse"},
        // Equal angles are a whole turn.
        {{40, 40}, "DrawEllipse"},
    };
    CTestPage page = MakePage();
    for (const auto& c : cases)
    {
        auto arc = MakeEllipticArc(&page, bounds, c.angles);
        CRecordingCanvas canvas(1000, 1000);
        arc->Draw(canvas, nullptr);
        EXPECT_THAT(canvas.Names(), ElementsAre("SetBrush", "SetPen", c.drawn)) << c.angles.size();
        const CRecordingCanvas::Call* call = canvas.LastOf(c.drawn);
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(call->Rect(), canvas.WorldToDevice(bounds));
        EXPECT_EQ(call->brush, CRecordingCanvas::BrushState{});
        // For DrawArc, points 2 and 3 of the call are the two reference points in stored order.
        if (std::string(c.drawn) == "DrawArc")
        {
            EXPECT_EQ(call->Point(2), canvas.WorldToDevice(arc->ReferencePoints()[0]));
            EXPECT_EQ(call->Point(3), canvas.WorldToDevice(arc->ReferencePoints()[1]));
        }
    }

    // Turned by the property angle about the centre of the bounds.
    auto turned = MakeEllipticArc(&page, bounds, {30, 120});
    // A non-zero property angle wraps the drawing in a rotation, pushed first and popped last. Its
    // reals are the bounds' centre (0.4, 0.5) and the 25 degrees, followed by 1.0.
    turned->Properties().SetAngle(25.0);
    CRecordingCanvas canvas(1000, 1000);
    turned->Draw(canvas, nullptr);
    EXPECT_THAT(canvas.Names(), ElementsAre("PushRotation", "SetBrush", "SetPen", "DrawArc", "PopTransform"));
    EXPECT_THAT(canvas.LastOf("PushRotation")->reals, ElementsAre(0.4, 0.5, 25.0, 1.0));

    // Without a page the arc records no canvas call at all, not even for pen and brush.
    auto orphan = MakeEllipticArc(nullptr, bounds, {30, 120});
    CRecordingCanvas empty(1000, 1000);
    orphan->Draw(empty, nullptr);
    EXPECT_TRUE(empty.Calls().empty());
}

TEST(EllipticArc, HitTestsWithEveryReferenceCount)
{
    const CDRect bounds = Box(0.2, 0.2, 0.8, 0.8);
    const CDPoint top(0.5, 0.8);
    const CDPoint bottom(0.5, 0.2);
    // Top is 90 degrees and bottom 270. With no angles the whole ellipse hits, while a single
    // angle hits nothing. From 0 to 180 counter-clockwise takes in the top, and 180 to 0 the
    // bottom. With three angles only the first two count here, and two equal angles are the whole
    // turn.
    const struct
    {
        std::vector<double> angles;
        bool topHit;
        bool bottomHit;
    } cases[] = {
        {{}, true, true},        {{0}, false, false},          {{0, 180}, true, false},
        {{180, 0}, false, true}, {{0, 180, 270}, true, false}, {{90, 90}, true, true},
    };
    CTestPage page = MakePage();
    CRecordingCanvas canvas(1000, 1000);
    for (const auto& c : cases)
    {
        auto arc = MakeEllipticArc(&page, bounds, c.angles);
        EXPECT_EQ(arc->HitTest(top, canvas), c.topHit) << c.angles.size();
        EXPECT_EQ(arc->HitTest(bottom, canvas), c.bottomHit) << c.angles.size();
        // The centre is never on the line, whatever the angles.
        EXPECT_FALSE(arc->HitTest(CDPoint(0.5, 0.5), canvas));
    }
}

TEST(EllipticArc, HandlesOfTheBoxAndTheReferencePoints)
{
    CTestPage page = MakePage();
    const CDRect bounds = Box(0.2, 0.2, 0.6, 0.6);
    // 0 degrees lies straight beside the centre: no line for it.
    auto arc = MakeEllipticArc(&page, bounds, {0, 45});
    CRecordingCanvas canvas(1000, 1000);
    // With two reference points there are ten handles, and handles 9 and 10 are the reference
    // points.
    EXPECT_EQ(arc->HandleCount(), 10);
    CDPoint position;
    arc->HandlePosition(position, 9);
    EXPECT_EQ(position, arc->ReferencePoints()[0]);
    arc->HandlePosition(position, 10);
    EXPECT_EQ(position, arc->ReferencePoints()[1]);
    arc->HandlePosition(position, 11);
    EXPECT_EQ(position, CDPoint(0.2, 0.6));
    arc->HandlePosition(position, 3);
    EXPECT_EQ(position, CDPoint(0.6, 0.6));
    EXPECT_EQ(arc->HandleCursor(9, canvas), 3);
    EXPECT_EQ(arc->HandleCursor(2, canvas), kCursorSizeNs);
    EXPECT_EQ(arc->MapHandle(10, CDPoint(0.0, 0.0)), 10);
    EXPECT_EQ(arc->MapHandle(2, CDPoint(0.4, 0.1)), 6);

    // Mode 1 inverts a point at each of the ten handles. The only line runs from the centre (0.4,
    // 0.4) to the reference point at 45 degrees, in the page's contrast colour, with pen style 1
    // and width 0.
    arc->DrawHandles(canvas, 1);
    EXPECT_EQ(canvas.CountOf("InvertPoint"), 10);
    ASSERT_EQ(canvas.CountOf("DrawLine"), 1);
    const CRecordingCanvas::Call* line = canvas.LastOf("DrawLine");
    EXPECT_EQ(line->Point(0), canvas.WorldToDevice(CDPoint(0.4, 0.4)));
    EXPECT_EQ(line->Point(1), canvas.WorldToDevice(arc->ReferencePoints()[1]));
    EXPECT_TRUE(line->pen.hasColor);
    EXPECT_EQ(line->pen.color, page.m_contrast);
    EXPECT_EQ(line->pen.style, 1);
    EXPECT_EQ(line->pen.width, 0.0);

    // Lines are drawn whatever the mode.
    canvas.Clear();
    arc->DrawHandles(canvas, 0);
    EXPECT_EQ(canvas.CountOf("InvertPoint"), 0);
    EXPECT_EQ(canvas.CountOf("DrawLine"), 1);

    canvas.Clear();
    // DrawReferenceHandles inverts only the two reference points.
    arc->DrawReferenceHandles(canvas);
    EXPECT_EQ(canvas.CountOf("InvertPoint"), 2);
}

TEST(EllipticArc, ReferenceDragsStayInTheBounds)
{
    CTestPage page = MakePage();
    CRecordingCanvas canvas(1000, 1000);
    auto arc = MakeEllipticArc(&page, Box(0.2, 0.2, 0.6, 0.6), {0, 90});
    const std::vector<CDPoint> before = arc->ReferencePoints();

    // (0.7, 0.5) and (0.4, 1.5) lie outside the bounds, and 11 and -1 are refused as handle
    // numbers, so the points stay as they were.
    EXPECT_FALSE(arc->DragHandle(10, CDPoint(0.7, 0.5), canvas));
    EXPECT_FALSE(arc->DragHandle(10, CDPoint(0.4, 1.5), canvas));
    EXPECT_FALSE(arc->DragHandle(11, CDPoint(0.3, 0.3), canvas));
    EXPECT_FALSE(arc->DragHandle(-1, CDPoint(0.3, 0.3), canvas));
    EXPECT_EQ(arc->ReferencePoints(), before);

    // The point dragged to gives the angle; the handle lies at that angle
    // on the bounds, as it does when the arc is read from a file.
    EXPECT_TRUE(arc->DragHandle(10, CDPoint(0.2, 0.4), canvas));
    // The drag to (0.2, 0.4), left of the centre (0.4, 0.4), gives 180 degrees; the point is
    // placed at 0.4 − 0.8 × 0.2 = 0.24.
    ExpectArcNear(arc->ReferencePoints()[1], CDPoint(0.24, 0.4));
    EXPECT_EQ(arc->ReferenceAngles()[1].Degrees(), 180.0);

    // A box handle re-places the points at their angles on the new bounds.
    EXPECT_TRUE(arc->DragHandle(3, CDPoint(1.0, 1.0), canvas));
    // The new bounds run from 0.2 to 1.0, with centre (0.6, 0.6) and half width 0.4. 0 degrees
    // therefore goes to 0.6 + 0.32 = 0.92 and 180 degrees to 0.28. Dragging the corner to y = 1.2
    // would leave the page and is refused.
    EXPECT_EQ(arc->Bounds(), Box(0.2, 0.2, 1.0, 1.0));
    ExpectArcNear(arc->ReferencePoints()[0], CDPoint(0.92, 0.6));
    ExpectArcNear(arc->ReferencePoints()[1], CDPoint(0.28, 0.6));
    EXPECT_FALSE(arc->DragHandle(3, CDPoint(1.0, 1.2), canvas));
}

TEST(EllipticArc, RotationWithEveryReferenceCount)
{
    const CDRect bounds = Box(0.3, 0.4, 0.7, 0.6);
    // Turning 90 degrees about (0.5, 0.5) swaps the box's width and height and adds 90 to each
    // angle modulo a turn, so 300 becomes 30. With three angles, only the first two survive the
    // turn.
    const struct
    {
        std::vector<double> angles;
        std::vector<double> turned;
    } cases[] = {
        {{}, {}},
        {{30}, {120}},
        {{30, 300}, {120, 30}},
        {{30, 300, 10}, {120, 30}},
    };
    CTestPage page = MakePage();
    for (const auto& c : cases)
    {
        auto arc = MakeEllipticArc(&page, bounds, c.angles);
        // A zero turn changes nothing, the number of angles included.
        EXPECT_FALSE(arc->RotateAbout(CDPoint(0.5, 0.5), CAngle(0.0)));
        EXPECT_EQ(arc->ReferenceAngles().size(), c.angles.size());
        EXPECT_TRUE(arc->RotateAbout(CDPoint(0.5, 0.5), CAngle(90.0)));
        ExpectArcNear(arc->Bounds(), Box(0.4, 0.3, 0.6, 0.7));
        ASSERT_EQ(arc->ReferenceAngles().size(), c.turned.size());
        ASSERT_EQ(arc->ReferencePoints().size(), c.turned.size());
        for (size_t i = 0; i < c.turned.size(); ++i)
        {
            EXPECT_NEAR(arc->ReferenceAngles()[i].Degrees(), c.turned[i], 1e-12);
            CDPoint expected;
            // Each turned point sits exactly at PointAt of its new angle on the turned bounds.
            CVectorEllipticArc::PointAt(arc->Bounds(), arc->ReferenceAngles()[i], expected);
            EXPECT_EQ(arc->ReferencePoints()[i], expected);
        }
        EXPECT_EQ(arc->IsValidArc(), c.turned.size() == 2);
    }
}

TEST(EllipticArc, MoveAndScaleCarryTheReferencePoints)
{
    CTestPage page = MakePage();
    CRecordingCanvas canvas(1000, 1000);
    auto arc = MakeEllipticArc(&page, Box(0.2, 0.2, 0.6, 0.6), {45, 180});
    const std::vector<CDPoint> before = arc->ReferencePoints();
    // Moving right by 0.5 would push the right edge from 0.6 to 1.1, off the page, so nothing
    // moves.
    EXPECT_FALSE(arc->Move(CDPoint(0.5, 0.0), canvas));
    EXPECT_EQ(arc->ReferencePoints(), before);
    // A move shifts the points with the bounds and leaves the angles as they are.
    EXPECT_TRUE(arc->Move(CDPoint(0.1, -0.1), canvas));
    ExpectArcNear(arc->ReferencePoints()[0], before[0] + CDPoint(0.1, -0.1));
    EXPECT_EQ(arc->ReferenceAngles()[0].Degrees(), 45.0);

    // Scaled in x only: the point at 45 degrees keeps its place on the
    // stretched ellipse, and its angle is read again from the new bounds.
    arc->ScaleAbout(CDPoint(0.3, 0.1), CDPoint(2.0, 1.0));
    // After the move the bounds run 0.3 to 0.7 by 0.1 to 0.5. Doubling x about (0.3, 0.1) takes
    // the right edge to 0.3 + 2 × 0.4 = 1.1.
    ExpectArcNear(arc->Bounds(), Box(0.3, 0.1, 1.1, 0.5));
    CAngle expected;
    CVectorEllipticArc::AngleOf(arc->Bounds(), arc->ReferencePoints()[0], expected);
    EXPECT_EQ(arc->ReferenceAngles()[0], expected);
    EXPECT_NEAR(expected.Degrees(), 45.0, 1e-9);
}

TEST(EllipticArc, CopiesAndUndoKeepTheReferencePoints)
{
    CTestPage page = MakePage();
    CRecordingCanvas canvas(1000, 1000);
    auto* arc = static_cast<CVectorEllipticArc*>(
        page.AddEntity(MakeEllipticArc(&page, Box(0.2, 0.2, 0.6, 0.6), {10, 100}), true, false));
    std::unique_ptr<CVectorEntity> copy = arc->CloneDetached();
    const CVectorEntity& copied = *copy;
    ASSERT_EQ(typeid(copied), typeid(CVectorEllipticArc));
    EXPECT_EQ(static_cast<const CVectorEllipticArc&>(*copy).ReferencePoints(), arc->ReferencePoints());
    EXPECT_TRUE(copy->IsEllipticArc());

    const std::vector<CDPoint> before = arc->ReferencePoints();
    // Recorded before reference handle 9 is dragged, so Undo restores both the points and the
    // stored angle of 10.
    page.RecordUndo(arc);
    ASSERT_TRUE(arc->DragHandle(9, CDPoint(0.4, 0.25), canvas));
    page.Undo(canvas);
    EXPECT_EQ(arc->ReferencePoints(), before);
    EXPECT_EQ(arc->ReferenceAngles()[0].Degrees(), 10.0);
    EXPECT_THAT(ListContainerFaults(page), IsEmpty());
}

TEST(EllipticArc, ValidOnlyWithTwoFiniteReferencePoints)
{
    // Exactly two angles make a valid arc, equal ones included; a NaN angle among them does not.
    const struct
    {
        std::vector<double> angles;
        bool valid;
    } cases[] = {
        {{}, false},      {{10}, false},         {{10, 20}, true},
        {{10, 10}, true}, {{10, 20, 30}, false}, {{std::nan(""), 20}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeEllipticArc(nullptr, Box(0.2, 0.2, 0.6, 0.6), c.angles)->IsValidArc(), c.valid)
            << c.angles.size();
}

// Sampling.

TEST(SampleEllipseArc, WholeDegreesCountedAcrossZero)
{
    // SampleEllipseArc appends points one whole degree apart, counter-clockwise, on the ellipse
    // filling rect. Short arcs are refused: 10 to 13 adds nothing, while 10 to 14 adds 10, 11, 12
    // and 13. A fractional start begins at the whole degree below it, so 10.7 to 14.2 gives 10
    // through 14. Equal or full-turn ends give all 360 degrees.
    const struct
    {
        double start;
        double end;
        bool sampled;
        size_t count;
        int first;
    } cases[] = {
        {0, 360, true, 360, 0},
        {0, 0, true, 360, 0},
        {10, 12.5, false, 0, 0},
        {10, 13, false, 0, 0},
        {10, 14, true, 4, 10},
        {10.7, 14.2, true, 5, 10},
        {350, 20, true, 30, 350},
        // Three degrees long across 0.
        {358, 1, false, 0, 0},
        // 358.5 degrees long across 0.
        {2, 0.5, true, 359, 2},
        {10.2, 10.7, false, 0, 0},
        {10.7, 10.2, true, 361, 10},
        // Outside [0, 360): modulo a turn.
        {-90, 90, true, 180, 270},
        {720, 45, true, 45, 0},
        {1e300, 5, true, 0, -1},
        {std::nan(""), 5, false, 0, 0},
        {5, INFINITY, false, 0, 0},
    };
    const CDRect rect = Box(0.2, 0.4, 0.6, 0.6);
    for (const auto& c : cases)
    {
        // The vector starts with a marker point, which every row expects to survive: samples are
        // appended after it, and a refusal adds nothing.
        std::vector<CDPoint> points = {CDPoint(-1.0, -1.0)};
        EXPECT_EQ(SampleEllipseArc(rect, points, c.start, c.end), c.sampled) << c.start << " " << c.end;
        ASSERT_FALSE(points.empty());
        EXPECT_EQ(points.front(), CDPoint(-1.0, -1.0));
        if (!c.sampled)
        {
            EXPECT_EQ(points.size(), 1u) << c.start << " " << c.end;
            continue;
        }
        // A negative first degree marks the 1e300 row, whose start is not pinned down; only the
        // count is bounded, by 361.
        if (c.first < 0)
        {
            EXPECT_LE(points.size(), 361u);
            continue;
        }
        ASSERT_EQ(points.size(), c.count + 1) << c.start << " " << c.end;
        // Samples lie on the ellipse filling the whole rect, with centre (0.4, 0.5) and half axes
        // 0.2 and 0.1, unlike the 0.8 scaling of PointAt.
        ExpectArcNear(points[1], OnCircle(CDPoint(0.4, 0.5), CDPoint(0.2, 0.1), c.first), 1e-15);
        // One degree apart, counter-clockwise.
        for (size_t i = 2; i < points.size(); ++i)
        {
            // fmod wraps the expected degree, so a run from 350 continues at 0.
            const double expected = std::fmod(c.first + static_cast<double>(i - 1), 360.0);
            ExpectArcNear(points[i], OnCircle(CDPoint(0.4, 0.5), CDPoint(0.2, 0.1), expected), 1e-15);
        }
    }
}

TEST(SampleEllipseArc, QuadrantPointsLieOnTheAxes)
{
    std::vector<CDPoint> points;
    // Starting from an empty vector, index i holds degree i, so 90, 180 and 270 land on the top,
    // left and bottom of the unit box.
    ASSERT_TRUE(SampleEllipseArc(Box(0.0, 0.0, 1.0, 1.0), points, 0, 360));
    ExpectArcNear(points[90], CDPoint(0.5, 1.0), 1e-15);
    ExpectArcNear(points[180], CDPoint(0.0, 0.5), 1e-15);
    ExpectArcNear(points[270], CDPoint(0.5, 0.0), 1e-15);
}

} // namespace
