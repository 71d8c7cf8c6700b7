/*
 * Tests the polyline entity by building lines point by point through AddPoint, the path the
 * drawing tools use, then checking bounds, hit testing, drawing calls, handle drags, transforms
 * and undo snapshots. A recording canvas of 1000 by 1000 logs each call, and the tests compare the
 * logged names, pens and brushes with tables of expected values. Lines that need a palette are
 * attached to a test page whose palette holds red at index 0 and green at index 1. Each
 * table-driven case streams its flags or name into the failure message, so a failure shows which
 * row broke.
 */
#include "vector_polyline.h"

#include "container_faults.h"
#include "geometry_print.h"
#include "invariant_capture.h"
#include "probe_entity.h"
#include "recording_canvas.h"
#include "test_page.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <typeinfo>

namespace
{

using testing::ElementsAre;
using testing::IsEmpty;

// Palette entries for the test pages; the drawing table expects the outline in red and the fill in
// green.
const CVColor kPolylineRed(255, 0, 0);
const CVColor kPolylineGreen(0, 255, 0);

// Picks palette index 0 (red) for the outline and index 1 (green) for the fill, so the colours the
// drawing test expects follow from the page palette.
CVectEntityProp LineProps(double width = 0.02, bool filled = false)
{
    CVectEntityProp prop = ProbeProps(width, filled);
    prop.SetColor(0);
    prop.SetFillColor(1);
    return prop;
}

// A polyline through the points, built as the drawing tools build it.
std::unique_ptr<CVectorPolyline> MakeLine(const std::vector<CDPoint>& points, bool closed = false,
                                          const CVectEntityProp& prop = LineProps(),
                                          CEntityContainer* container = nullptr)
{
    // The canvas exists only to satisfy AddPoint's signature; it is thrown away with the line's
    // construction.
    CRecordingCanvas canvas(1000, 1000);
    // Starts from an empty rectangle, so the bounds come only from the added points.
    auto line = std::make_unique<CVectorPolyline>(CDRect(), prop, container);
    for (const CDPoint& p : points)
        line->AddPoint(p, canvas);
    // Closing is set after the points are added, so AddPoint never sees a closed line.
    line->SetClosed(closed);
    return line;
}

// Each side is checked on its own, so a failure names the side that is off; 1e-12 allows for the
// rounding in sums such as 0.1 - 0.01.
void ExpectBoundsNear(const CDRect& actual, const CDRect& expected)
{
    EXPECT_NEAR(actual.MinX(), expected.MinX(), 1e-12) << "x low";
    EXPECT_NEAR(actual.MaxX(), expected.MaxX(), 1e-12) << "x high";
    EXPECT_NEAR(actual.MinY(), expected.MinY(), 1e-12) << "y low";
    EXPECT_NEAR(actual.MaxY(), expected.MaxY(), 1e-12) << "y high";
}

// A right triangle whose points span x 0.1 to 0.5 and y 0.1 to 0.4; its third edge, from (0.5,
// 0.4) back to (0.1, 0.1), exists only when the line is closed.
const std::vector<CDPoint> kTriangle = {{0.1, 0.1}, {0.5, 0.1}, {0.5, 0.4}};

// Only the filled open case adds half the 0.02 stroke width to every side: 0.1 - 0.01 = 0.09 and
// 0.5 + 0.01 = 0.51. Every other combination keeps the bare box of the points.
TEST(PolylineShape, BoundsSpanThePointsAndTheStrokeOfAFilledOpenLine)
{
    const struct
    {
        bool filled;
        bool closed;
        CDRect bounds;
    } cases[] = {
        {false, false, Box(0.1, 0.1, 0.5, 0.4)},
        {false, true, Box(0.1, 0.1, 0.5, 0.4)},
        {true, false, Box(0.09, 0.09, 0.51, 0.41)},
        {true, true, Box(0.1, 0.1, 0.5, 0.4)},
    };
    for (const auto& c : cases)
    {
        auto line = MakeLine(kTriangle, c.closed, LineProps(0.02, c.filled));
        CDRect bounds;
        line->DrawBounds(bounds);
        ExpectBoundsNear(bounds, c.bounds);
        // Bounds() must already hold what DrawBounds computes, without any separate update step.
        EXPECT_EQ(line->Bounds(), bounds) << c.filled << c.closed;
    }

    // A single point gives a box of zero size at that point.
    auto single = MakeLine({{0.3, 0.6}});
    EXPECT_EQ(single->Bounds(), Box(0.3, 0.6, 0.3, 0.6));

    // The stroke of a filled open line grows the bounds up to the page edge
    // only, so that a stroke from edge to edge keeps bounds a file can hold.
    const struct
    {
        std::vector<CDPoint> points;
        CDRect bounds;
    } edges[] = {
        {{{0, 0}, {1, 1}}, Box(0, 0, 1, 1)},
        {{{0, 0.5}, {0.5, 0.5}}, Box(0, 0.49, 0.51, 0.51)},
        {{{1, 0.2}, {1, 0.8}}, Box(0.99, 0.19, 1, 0.81)},
    };
    // In the second case the low x stays at 0 while the high x grows to 0.51 and y grows by 0.01
    // both ways. In the third case x grows only down to 0.99, because 1 is already the edge.
    for (const auto& c : edges)
    {
        auto line = MakeLine(c.points, false, LineProps(0.02, true));
        CDRect bounds;
        line->DrawBounds(bounds);
        ExpectBoundsNear(bounds, c.bounds);
    }
}

// Only a point equal to the current last point is refused; the same point may come back after a
// different one. HandleCount follows the number of stored points, and adding points does not draw
// or repaint anything on the canvas.
TEST(PolylineShape, AddPointRefusesARepeatOfTheLastPoint)
{
    CRecordingCanvas canvas(1000, 1000);
    CVectorPolyline line(CDRect(), LineProps(), nullptr);
    EXPECT_TRUE(line.AddPoint(CDPoint(0.2, 0.2), canvas));
    EXPECT_FALSE(line.AddPoint(CDPoint(0.2, 0.2), canvas));
    EXPECT_TRUE(line.AddPoint(CDPoint(0.4, 0.3), canvas));
    EXPECT_TRUE(line.AddPoint(CDPoint(0.2, 0.2), canvas)) << "only the last point counts";
    EXPECT_THAT(line.Points(), ElementsAre(CDPoint(0.2, 0.2), CDPoint(0.4, 0.3), CDPoint(0.2, 0.2)));
    EXPECT_EQ(line.HandleCount(), 3);
    EXPECT_TRUE(canvas.Calls().empty());
}

// The thin 0.002 stroke keeps the pick area narrow. nearClosingEdge sits 0.002 above the closing
// edge, where that edge has y 0.25 at x 0.3. The centroid ((0.1+0.5+0.5)/3, (0.1+0.1+0.4)/3) is
// well inside the triangle, and (0.2, 0.35) is far from every edge.
TEST(PolylineShape, HitTestOpenClosedAndFilled)
{
    CRecordingCanvas canvas(1000, 1000);
    const CDPoint nearClosingEdge(0.3, 0.252);
    const CDPoint centroid(0.3667, 0.2);
    const CDPoint outside(0.2, 0.35);
    const struct
    {
        bool closed;
        bool filled;
        bool closingEdge;
        bool atCentroid;
    } cases[] = {
        {false, false, false, false},
        {true, false, true, false},
        {true, true, true, true},
        // A filled open line is filled as if it were closed, but has no
        // closing edge to hit from outside.
        {false, true, false, true},
    };
    for (const auto& c : cases)
    {
        auto line = MakeLine(kTriangle, c.closed, LineProps(0.002, c.filled));
        EXPECT_EQ(line->HitTest(nearClosingEdge, canvas), c.closingEdge) << c.closed << c.filled;
        EXPECT_EQ(line->HitTest(centroid, canvas), c.atCentroid) << c.closed << c.filled;
        EXPECT_FALSE(line->HitTest(outside, canvas)) << c.closed << c.filled;
        // (0.3, 0.1) lies on the first edge, which every variant has, so every case must hit it.
        EXPECT_TRUE(line->HitTest(CDPoint(0.3, 0.1), canvas)) << "on an edge";
    }
}

// Tests the static even-odd point-in-polygon check directly, and then through HitTest on a filled
// star.
TEST(PolylineShape, EvenOddRule)
{
    // A five-pointed star drawn in one stroke: its centre is covered twice
    // and so lies outside; its points lie inside.
    const std::vector<CDPoint> star = {
        {0.5, 0.9}, {0.735, 0.176}, {0.119, 0.624}, {0.881, 0.624}, {0.265, 0.176},
    };
    // A diamond whose side vertices lie at the height of the test points.
    const std::vector<CDPoint> diamond = {{0.5, 0.1}, {0.9, 0.5}, {0.5, 0.9}, {0.1, 0.5}};
    const struct
    {
        const std::vector<CDPoint>* polygon;
        CDPoint point;
        bool inside;
    } cases[] = {
        {&star, CDPoint(0.5, 0.5), false},     {&star, CDPoint(0.5, 0.8), true},
        {&star, CDPoint(0.25, 0.6), true},     {&star, CDPoint(0.05, 0.5), false},
        {&diamond, CDPoint(0.5, 0.5), true},   {&diamond, CDPoint(0.2, 0.5), true},
        {&diamond, CDPoint(0.05, 0.5), false}, {&diamond, CDPoint(0.95, 0.5), false},
        {&diamond, CDPoint(0.5, 0.95), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CVectorPolyline::PointInPolygon(c.point, *c.polygon), c.inside)
            << c.point.X() << ", " << c.point.Y();
    // An empty list and a single point enclose nothing, so no point counts as inside them.
    EXPECT_FALSE(CVectorPolyline::PointInPolygon(CDPoint(0.5, 0.5), {}));
    EXPECT_FALSE(CVectorPolyline::PointInPolygon(CDPoint(0.5, 0.5), {{0.5, 0.5}}));

    CRecordingCanvas canvas(1000, 1000);
    // With a zero stroke width, the hit results come only from the even-odd fill.
    auto filledStar = MakeLine(star, true, LineProps(0.0, true));
    EXPECT_FALSE(filledStar->HitTest(CDPoint(0.5, 0.5), canvas));
    EXPECT_TRUE(filledStar->HitTest(CDPoint(0.5, 0.8), canvas));
}

// Each row gives the expected order of canvas calls and the pen and brush in force at the final
// draw call. A closed line is drawn as a polygon and an open one as a polyline. Filled and hidden
// lines set the brush and pen a second time, end with no pen, and draw with the green fill brush;
// the hidden row differs only in the brush's last flag. Without a page, the pen colour falls back
// to black.
TEST(PolylineShape, DrawingFollowsTheFillMode)
{
    CTestPage page({kPolylineRed, kPolylineGreen}, {{"one", "me"}});
    using Pen = CRecordingCanvas::PenState;
    using Brush = CRecordingCanvas::BrushState;
    const struct
    {
        const char* name;
        bool closed;
        bool filled;
        bool hide;
        bool highlight;
        CEntityContainer* container;
        std::vector<std::string> names;
        Pen pen;
        Brush brush;
    } cases[] = {
        {"open",
         false,
         false,
         false,
         false,
         &page,
         {"SetBrush", "SetPen", "DrawPolyline"},
         {true, kPolylineRed, 1, 0.02, 20},
         {false, {}, 0, false}},
        {"closed",
         true,
         false,
         false,
         false,
         &page,
         {"SetBrush", "SetPen", "DrawPolygon"},
         {true, kPolylineRed, 1, 0.02, 20},
         {false, {}, 0, false}},
        {"filled",
         true,
         true,
         false,
         false,
         &page,
         {"SetBrush", "SetPen", "SetBrush", "SetPen", "DrawPolygon"},
         {false, {}, 0, 0.0, 0},
         {true, kPolylineGreen, 1, false}},
        {"hidden",
         true,
         false,
         true,
         false,
         &page,
         {"SetBrush", "SetPen", "SetBrush", "SetPen", "DrawPolygon"},
         {false, {}, 0, 0.0, 0},
         {true, kPolylineGreen, 1, true}},
        // An open highlight leaves the page's off-screen drawing for its
        // line, with the thinnest pen, and opens it again.
        {"highlighted open",
         false,
         false,
         false,
         true,
         &page,
         {"SetBrush", "SetPen", "EndOffscreen", "DrawPolyline", "BeginOffscreen"},
         {true, kPolylineRed, 1, 0.0, 0},
         {false, {}, 0, false}},
        {"no page",
         false,
         false,
         false,
         false,
         nullptr,
         {"SetBrush", "SetPen", "DrawPolyline"},
         {true, CVColor(0, 0, 0), 1, 0.02, 20},
         {false, {}, 0, false}},
    };
    for (const auto& c : cases)
    {
        CVectEntityProp prop = LineProps(0.02, c.filled);
        prop.SetLineStyle(1);
        prop.SetHide(c.hide);
        prop.SetHighlight(c.highlight);
        auto line = MakeLine(kTriangle, c.closed, prop, c.container);
        CRecordingCanvas canvas(1000, 1000);
        // Opens an off-screen drawing before clearing the log, the state a page is in when it
        // draws its entities. The highlighted case needs this to have one to end and reopen.
        canvas.BeginOffscreen(line->Bounds());
        canvas.Clear();
        line->Draw(canvas, nullptr);
        EXPECT_EQ(canvas.Names(), c.names) << c.name;
        // For a highlight the last call is BeginOffscreen, so the DrawPolyline call is looked up
        // by name instead.
        const CRecordingCanvas::Call& drawn =
            c.highlight ? *canvas.LastOf("DrawPolyline") : canvas.Calls().back();
        EXPECT_EQ(drawn.pen, c.pen) << c.name;
        EXPECT_EQ(drawn.brush, c.brush) << c.name;
        EXPECT_EQ(drawn.Points().size(), 3u) << c.name;
        if (c.highlight)
        {
            // The highlighted line must be drawn on screen, and the off-screen drawing must reopen
            // over exactly the line's bounds.
            EXPECT_FALSE(drawn.offscreen);
            EXPECT_EQ(canvas.LastOf("BeginOffscreen")->WorldRect(), line->Bounds());
            EXPECT_THAT(canvas.LastOf("EndOffscreen")->ints, ElementsAre(0));
        }
    }

    // Drawn on its own (a tool's pending line) a highlighted open line has
    // no off-screen drawing to step out of, and leaves none open.
    CVectEntityProp prop = LineProps(0.02, false);
    prop.SetHighlight(true);
    auto line = MakeLine(kTriangle, false, prop, &page);
    CRecordingCanvas canvas(1000, 1000);
    line->Draw(canvas, nullptr);
    // The same highlighted line with no off-screen drawing open issues only the plain three calls.
    EXPECT_EQ(canvas.Names(), (std::vector<std::string>{"SetBrush", "SetPen", "DrawPolyline"}));
    EXPECT_FALSE(canvas.IsOffscreen());
}

// Handle numbers start at 1 and follow the point order, so handle 3 is (0.5, 0.4). A drag that
// shrinks the bounds repaints only the old area, which covers the new one. A drag that grows them
// repaints the old area and then the new one. A drag to the same place succeeds without any
// repaint. A point off the page, handle 4 of three points, and handle 0 are all refused, leaving
// the line unchanged.
TEST(PolylineShape, AVertexDragRepaintsOnceInwardAndTwiceOutward)
{
    const struct
    {
        const char* name;
        int handle;
        CDPoint point;
        bool result;
        int repaints;
        CDRect bounds;
    } cases[] = {
        {"inward", 3, CDPoint(0.4, 0.3), true, 1, Box(0.1, 0.1, 0.5, 0.3)},
        {"outward", 3, CDPoint(0.6, 0.5), true, 2, Box(0.1, 0.1, 0.6, 0.5)},
        {"in place", 3, CDPoint(0.5, 0.4), true, 0, Box(0.1, 0.1, 0.5, 0.4)},
        {"off the page", 1, CDPoint(-0.1, 0.1), false, 0, Box(0.1, 0.1, 0.5, 0.4)},
        {"no such handle", 4, CDPoint(0.3, 0.3), false, 0, Box(0.1, 0.1, 0.5, 0.4)},
        {"handle 0", 0, CDPoint(0.3, 0.3), false, 0, Box(0.1, 0.1, 0.5, 0.4)},
    };
    for (const auto& c : cases)
    {
        auto line = MakeLine(kTriangle);
        CRecordingCanvas canvas(1000, 1000);
        EXPECT_EQ(line->DragHandle(c.handle, c.point, canvas), c.result) << c.name;
        EXPECT_EQ(canvas.CountOf("InvalidateWorldRect"), c.repaints) << c.name;
        EXPECT_EQ(line->Bounds(), c.bounds) << c.name;
        if (c.repaints > 0)
        {
            EXPECT_EQ(canvas.CallsOf("InvalidateWorldRect").front().WorldRect(), Box(0.1, 0.1, 0.5, 0.4))
                << "the old area first";
        }
        if (c.repaints > 1)
        {
            EXPECT_EQ(canvas.LastOf("InvalidateWorldRect")->WorldRect(), c.bounds);
        }
        CDPoint position;
        line->HandlePosition(position, 3);
        // After a refused drag the third vertex must still be at its original place.
        EXPECT_EQ(position, c.result && c.handle == 3 ? c.point : CDPoint(0.5, 0.4)) << c.name;
        // Every handle here, including the refused numbers 0 and 4, reports cursor 3.
        EXPECT_EQ(line->HandleCursor(c.handle, canvas), 3);
    }
}

TEST(PolylineShape, MoveScaleAndRotateCarryThePoints)
{
    auto expectPoints = [](const CVectorEntity& line, const std::vector<CDPoint>& expected)
    {
        ASSERT_EQ(line.Points().size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_NEAR(line.Points()[i].X(), expected[i].X(), 1e-12) << "point " << i;
            EXPECT_NEAR(line.Points()[i].Y(), expected[i].Y(), 1e-12) << "point " << i;
        }
    };
    CRecordingCanvas canvas(1000, 1000);
    auto line = MakeLine(kTriangle);
    // A move of 0.6 would take x up to 1.1, beyond the page, so the whole move is refused and
    // nothing is repainted.
    EXPECT_FALSE(line->Move(CDPoint(0.6, 0.0), canvas));
    EXPECT_EQ(line->Points(), kTriangle);
    EXPECT_EQ(canvas.CountOf("InvalidateWorldRect"), 0);
    // Moving by (0.25, 0.5) keeps the top at 0.9 on the page. The bounds shift by the same offset,
    // and the old and new areas are each repainted once.
    EXPECT_TRUE(line->Move(CDPoint(0.25, 0.5), canvas));
    expectPoints(*line, {{0.35, 0.6}, {0.75, 0.6}, {0.75, 0.9}});
    EXPECT_EQ(line->Bounds(), Box(0.1, 0.1, 0.5, 0.4) + CDPoint(0.25, 0.5));
    EXPECT_EQ(canvas.CountOf("InvalidateWorldRect"), 2);

    const CDPoint first = line->Points()[0];
    // Scaling x by 0.5 about (0.35, 0.6) halves each x offset: 0.75 - 0.35 = 0.4 becomes 0.2,
    // giving x = 0.55.
    line->ScaleAbout(first, CDPoint(0.5, 1.0));
    expectPoints(*line, {{0.35, 0.6}, {0.55, 0.6}, {0.55, 0.9}});
    EXPECT_NEAR(line->Bounds().MaxX(), 0.55, 1e-12);

    const CDRect before = line->Bounds();
    // A zero angle reports no change and leaves the bounds alone.
    EXPECT_FALSE(line->RotateAbout(CDPoint(0.5, 0.5), CAngle(0.0)));
    EXPECT_EQ(line->Bounds(), before);
    // Turning 90 degrees about the first point maps an offset (dx, dy) to (-dy, dx). (0.55, 0.9)
    // has offset (0.2, 0.3), becomes (-0.3, 0.2), and lands at (0.05, 0.8).
    EXPECT_TRUE(line->RotateAbout(first, CAngle(90.0)));
    expectPoints(*line, {{0.35, 0.6}, {0.35, 0.8}, {0.05, 0.8}});
    EXPECT_NEAR(line->Bounds().MinX(), 0.05, 1e-12);
    EXPECT_NEAR(line->Bounds().MaxY(), 0.8, 1e-12);
}

// A line with no points, as loading an empty point list leaves it, must keep its stored bounds and
// draw nothing. Rotation, hit tests and drags must all fail on it, even when it is filled and
// highlighted. Its handle position falls back to the centre of the stored box. Move still reports
// success and scaling leaves the list empty.
TEST(PolylineShape, AnEmptyPointListIsNeverIndexed)
{
    // As a file with a point count of 0 leaves it.
    CRecordingCanvas canvas(1000, 1000);
    CTestPage page({kPolylineRed, kPolylineGreen}, {{"one", "me"}});
    const CDRect stored = Box(0.2, 0.2, 0.4, 0.4);
    for (bool closed : {false, true})
    {
        CVectEntityProp prop = LineProps(0.01, true);
        prop.SetHighlight(true);
        CVectorPolyline line(stored, prop, &page);
        line.SetClosed(closed);
        CDRect bounds;
        line.DrawBounds(bounds);
        EXPECT_EQ(bounds, stored);
        canvas.Clear();
        line.Draw(canvas, nullptr);
        EXPECT_TRUE(canvas.Calls().empty());
        EXPECT_FALSE(line.RotateAbout(CDPoint(0.5, 0.5), CAngle(90.0)));
        EXPECT_EQ(line.Bounds(), stored);
        EXPECT_FALSE(line.HitTest(CDPoint(0.3, 0.3), canvas));
        EXPECT_EQ(line.HandleCount(), 0);
        EXPECT_FALSE(line.DragHandle(1, CDPoint(0.3, 0.3), canvas));
        CDPoint position;
        line.HandlePosition(position, 1);
        EXPECT_EQ(position, stored.Centre());
        EXPECT_TRUE(line.Move(CDPoint(0.1, 0.1), canvas));
        line.ScaleAbout(CDPoint(0.0, 0.0), CDPoint(2.0, 2.0));
        EXPECT_TRUE(line.Points().empty());
    }
}

TEST(PolylineShape, CopiesAndSnapshotsKeepThePoints)
{
    CTestPage page({kPolylineRed, kPolylineGreen}, {{"one", "me"}});
    CRecordingCanvas canvas(1000, 1000);
    // The two flags passed to AddEntity are left as the page defines them. The newest undo
    // snapshot must be a polyline copy that keeps both the points and the closed flag.
    auto* line = static_cast<CVectorPolyline*>(page.AddEntity(MakeLine(kTriangle, true), true, false));
    const CVectorEntity* snapshot = line->UndoStack().back().get();
    EXPECT_EQ(typeid(*snapshot), typeid(CVectorPolyline));
    EXPECT_EQ(snapshot->Points(), kTriangle);
    EXPECT_TRUE(static_cast<const CVectorPolyline*>(snapshot)->IsClosed());

    // The snapshot is recorded before both changes, so one Undo must revert the dragged first
    // point and the opening together, and one Redo must restore both.
    page.RecordUndo(line);
    ASSERT_TRUE(line->DragHandle(1, CDPoint(0.2, 0.05), canvas));
    line->SetClosed(false);
    page.Undo(canvas);
    EXPECT_EQ(line->Points(), kTriangle);
    EXPECT_TRUE(line->IsClosed());
    EXPECT_EQ(line->Bounds(), Box(0.1, 0.1, 0.5, 0.4));
    page.Redo(canvas);
    EXPECT_EQ(line->Points()[0], CDPoint(0.2, 0.05));
    EXPECT_FALSE(line->IsClosed());

    // CloneShape with the page appends the copy to the page's entities. The page must still have
    // no container faults afterwards.
    CVectorEntity* copy = line->CloneShape(&page);
    EXPECT_EQ(copy->Points(), line->Points());
    EXPECT_EQ(page.Entities().back().get(), copy);
    EXPECT_THAT(ListContainerFaults(page), IsEmpty());
}

} // namespace
