/*
 * Checks the eight resize handles of a vector entity and the bounds derived from them: where each
 * handle sits, which handle is opposite, which cursor it shows under a turned view, how points hit
 * the entity or a handle, how handles are drawn, and how dragging, squaring and scaling reshape
 * the bounds. Every test builds its own entity from Box and ProbeProps and, where needed, a 1000 x
 * 1000 CRecordingCanvas whose recorded calls are counted or read back. ResizedBounds only computes
 * a rectangle, while DragHandle and ScaleByHandle change the entity and repaint through the
 * canvas.
 */
#include "vector_entity.h"

#include "geometry_print.h"
#include "probe_entity.h"
#include "recording_canvas.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{

// A canvas over 1000 x 1000 pixels whose view shows the whole page turned by
// a quarter turn.
void TurnView(CRecordingCanvas& canvas, int degrees)
{
    COrientedRect region;
    switch (degrees)
    {
        case 90:
            region = COrientedRect::FromVectors(CDPoint(0, 1), CDPoint(-1, 0), CDPoint(1, 0));
            break;
        case 180:
            region = COrientedRect::FromVectors(CDPoint(-1, 0), CDPoint(0, -1), CDPoint(1, 1));
            break;
        case 270:
            region = COrientedRect::FromVectors(CDPoint(0, -1), CDPoint(1, 0), CDPoint(0, 1));
            break;
        default:
            // Any angle other than 90, 180 or 270 falls back to the unit rectangle, so the
            // ViewAngle check below then holds only for 0.
            region = COrientedRect().UnitRect();
            break;
    }
    // ASSERT in a void helper returns from the helper alone, so the calling test goes on after a
    // failed view change.
    ASSERT_TRUE(canvas.SetView(region));
    ASSERT_EQ(canvas.ViewAngle().Degrees(), degrees);
}

// Compares edge by edge within a tolerance, because sums such as 0.2 - 0.01 and rotated
// coordinates are not exact in binary; each failure names its edge.
void ExpectHandleRectNear(const CDRect& actual, const CDRect& expected, double tolerance = 1e-12)
{
    EXPECT_NEAR(actual.MinX(), expected.MinX(), tolerance) << "x low";
    EXPECT_NEAR(actual.MaxX(), expected.MaxX(), tolerance) << "x high";
    EXPECT_NEAR(actual.MinY(), expected.MinY(), tolerance) << "y low";
    EXPECT_NEAR(actual.MaxY(), expected.MaxY(), tolerance) << "y high";
}

TEST(EntityHandles, PositionsRunClockwiseFromTheTopLeft)
{
    // Handles 1, 3, 5 and 7 are corners and the even ones are edge midpoints, with y growing
    // upwards: handle 2 sits at x (0.25 + 0.5) / 2 = 0.375 on the top edge, and handle 4 at y
    // (0.125 + 0.75) / 2 = 0.4375 on the right edge.
    const CVectorEntity entity(Box(0.25, 0.125, 0.5, 0.75), ProbeProps(), nullptr);
    const struct
    {
        int handle;
        CDPoint position;
        int opposite;
    } cases[] = {
        {1, CDPoint(0.25, 0.75), 5},
        {2, CDPoint(0.375, 0.75), 6},
        {3, CDPoint(0.5, 0.75), 7},
        {4, CDPoint(0.5, 0.4375), 8},
        {5, CDPoint(0.5, 0.125), 1},
        {6, CDPoint(0.375, 0.125), 2},
        {7, CDPoint(0.25, 0.125), 3},
        {8, CDPoint(0.25, 0.4375), 4},
        // Any other number stands for the top-left corner.
        {0, CDPoint(0.25, 0.75), 4},
        {9, CDPoint(0.25, 0.75), 5},
        {-3, CDPoint(0.25, 0.75), 1},
    };
    EXPECT_EQ(entity.HandleCount(), 8);
    for (const auto& c : cases)
    {
        CDPoint position;
        entity.HandlePosition(position, c.handle);
        EXPECT_EQ(position, c.position) << "handle " << c.handle;
        // Opposite handles are four apart, and the cases pin this down for numbers out of range
        // too: 0 gives 4, 9 gives 5 and -3 gives 1, even though their positions all fall back to
        // the top-left corner.
        EXPECT_EQ(entity.OppositeHandle(c.handle), c.opposite) << "handle " << c.handle;
    }
}

TEST(EntityHandles, CursorsTurnWithTheView)
{
    const struct
    {
        int view;
        int cursors[8];
    } cases[] = {
        {0, {4, 5, 7, 6, 4, 5, 7, 6}},
        {90, {7, 6, 4, 5, 7, 6, 4, 5}},
        {180, {4, 5, 7, 6, 4, 5, 7, 6}},
        {270, {7, 6, 4, 5, 7, 6, 4, 5}},
    };
    // Opposite handles share a cursor, so each row repeats after four; a quarter turn swaps the
    // corner cursors 4 and 7 and the edge cursors 5 and 6, and a half turn gives back the 0 degree
    // row.
    const CVectorEntity entity(Box(0.25, 0.25, 0.5, 0.5), ProbeProps(), nullptr);
    for (const auto& c : cases)
    {
        // A fresh canvas for each angle, so no view from an earlier case is left in place.
        CRecordingCanvas canvas(1000, 1000);
        TurnView(canvas, c.view);
        for (int handle = 1; handle <= 8; ++handle)
            EXPECT_EQ(entity.HandleCursor(handle, canvas), c.cursors[handle - 1])
                << "view " << c.view << " handle " << handle;
    }
}

TEST(EntityHandles, HitTestGrowsByHalfTheStrokeAndTheTolerance)
{
    CRecordingCanvas canvas(1000, 1000);
    // The tolerance comes from the canvas in world units, one value per axis; the cases add it to
    // the box edge 0.4 plus half of the 0.02 stroke.
    const CDPoint tolerance = canvas.ToleranceWorldSize();
    const struct
    {
        CDPoint point;
        bool hitUnfilled;
        bool hitFilled;
    } cases[] = {
        {CDPoint(0.3, 0.3), true, true},
        {CDPoint(0.405, 0.3), true, false},
        {CDPoint(0.4 + 0.01 + tolerance.X(), 0.3), true, false},
        {CDPoint(0.4 + 0.01 + tolerance.X() + 1e-9, 0.3), false, false},
        {CDPoint(0.3, 0.4 + tolerance.Y()), true, true},
        {CDPoint(0.2 - 0.01 - tolerance.X() - 1e-9, 0.3), false, false},
    };
    // For the unfilled box the right edge is hit up to 0.4 + 0.01 + tolerance.X and missed 1e-9
    // beyond; the left edge is missed at the same distance past 0.2 - 0.01 - tolerance.X.
    const CVectorEntity unfilled(Box(0.2, 0.2, 0.4, 0.4), ProbeProps(0.02, false), nullptr);
    const CVectorEntity filled(Box(0.2, 0.2, 0.4, 0.4), ProbeProps(0.02, true), nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "point " << c.point.X() << ", " << c.point.Y());
        EXPECT_EQ(unfilled.HitTest(c.point, canvas), c.hitUnfilled);
        EXPECT_EQ(filled.HitTest(c.point, canvas), c.hitFilled);
    }
}

TEST(EntityHandles, HitCodes)
{
    CRecordingCanvas canvas(1000, 1000);
    const CVectorEntity box(Box(0.2, 0.2, 0.4, 0.4), ProbeProps(0.01), nullptr);
    // With handles asked for, (0.4, 0.2) is handle 5, the bottom-right corner, and (0.301, 0.399)
    // lies 0.001 off each axis of handle 2 at (0.3, 0.4); the centre is no handle, and without
    // handles the same point hits the entity itself.
    EXPECT_EQ(box.HitCode(CDPoint(0.4, 0.2), true, canvas), 5);
    EXPECT_EQ(box.HitCode(CDPoint(0.301, 0.399), true, canvas), 2);
    EXPECT_EQ(box.HitCode(CDPoint(0.3, 0.3), true, canvas), kHitNothing);
    EXPECT_EQ(box.HitCode(CDPoint(0.3, 0.3), false, canvas), kHitEntity);
    EXPECT_EQ(box.HitCode(CDPoint(0.6, 0.3), false, canvas), kHitNothing);

    // Handles 1 and 2 of a tiny box are both near: the first wins.
    const CVectorEntity tiny(Box(0.5, 0.5, 0.502, 0.502), ProbeProps(), nullptr);
    // Handle 1 at (0.5, 0.502) and handle 2 at (0.501, 0.502) are each 0.0005 from the point, so
    // the tie goes to the lower number.
    EXPECT_EQ(tiny.HitCode(CDPoint(0.5005, 0.502), true, canvas), 1);

    // A kind narrower than its bounds is inside them without being hit.
    CProbeEntity narrow(Box(0.2, 0.2, 0.4, 0.4), ProbeProps());
    // With m_narrowHit set, the probe is hit at its centre, but (0.25, 0.3), still inside its
    // bounds, only gets kHitInsideBounds; a point outside the bounds gets kHitNothing.
    narrow.m_narrowHit = true;
    EXPECT_EQ(narrow.HitCode(narrow.Bounds().Centre(), false, canvas), kHitEntity);
    EXPECT_EQ(narrow.HitCode(CDPoint(0.25, 0.3), false, canvas), kHitInsideBounds);
    EXPECT_EQ(narrow.HitCode(CDPoint(0.45, 0.3), false, canvas), kHitNothing);
}

TEST(EntityHandles, DrawnAsInvertedSquaresInModesOneAndTwo)
{
    CVectorEntity entity(Box(0.25, 0.25, 0.5, 0.5), ProbeProps(), nullptr);
    for (int mode : {0, 1, 2, 3})
    {
        CRecordingCanvas canvas(1000, 1000);
        entity.DrawHandles(canvas, mode);
        // Read before the mode check; modes 0 and 3 must leave the canvas without any call at all,
        // not just without InvertPoint.
        const auto calls = canvas.CallsOf("InvertPoint");
        if (mode != 1 && mode != 2)
        {
            EXPECT_TRUE(canvas.Calls().empty()) << "mode " << mode;
            continue;
        }
        // Stops the case before calls[handle - 1] could run past the end; the calls must come in
        // handle order 1 to 8, each at its handle's position.
        ASSERT_EQ(calls.size(), 8u);
        for (int handle = 1; handle <= 8; ++handle)
        {
            CDPoint position;
            entity.HandlePosition(position, handle);
            EXPECT_EQ(CDPoint(calls[handle - 1].reals.at(0), calls[handle - 1].reals.at(1)), position);
        }
    }
}

TEST(EntityHandles, ResizedBoundsFlipAcrossTheOppositeEdge)
{
    CRecordingCanvas canvas(1000, 1000);
    // Only the coordinates owned by the dragged handle move and the opposite edges stay; an edge
    // handle ignores the point's other axis. Crossing the opposite edge swaps the range: handle 4
    // (x 0.4) dragged to x 0.1 passes x 0.2 and gives x 0.1 to 0.2, and handle 7 at (0.2, 0.2)
    // dragged to (0.5, 0.5) passes both far edges. Handles 0 and 11 act as handle 1, and the last
    // case shows no clamping to 0..1.
    const CVectorEntity entity(Box(0.2, 0.2, 0.4, 0.4), ProbeProps(), nullptr);
    const struct
    {
        int handle;
        CDPoint point;
        CDRect bounds;
    } cases[] = {
        {1, CDPoint(0.1, 0.5), Box(0.1, 0.2, 0.4, 0.5)},   {2, CDPoint(0.9, 0.5), Box(0.2, 0.2, 0.4, 0.5)},
        {3, CDPoint(0.5, 0.7), Box(0.2, 0.2, 0.5, 0.7)},   {4, CDPoint(0.1, 0.9), Box(0.1, 0.2, 0.2, 0.4)},
        {5, CDPoint(0.5, 0.1), Box(0.2, 0.1, 0.5, 0.4)},   {6, CDPoint(0.3, 0.5), Box(0.2, 0.4, 0.4, 0.5)},
        {7, CDPoint(0.5, 0.5), Box(0.4, 0.4, 0.5, 0.5)},   {8, CDPoint(0.3, 0.1), Box(0.3, 0.2, 0.4, 0.4)},
        {0, CDPoint(0.1, 0.5), Box(0.1, 0.2, 0.4, 0.5)},   {11, CDPoint(0.1, 0.5), Box(0.1, 0.2, 0.4, 0.5)},
        {3, CDPoint(-0.5, 1.5), Box(-0.5, 0.2, 0.2, 1.5)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "handle " << c.handle);
        CDRect r;
        entity.ResizedBounds(r, c.handle, c.point, canvas);
        EXPECT_EQ(r, c.bounds);
    }
    EXPECT_EQ(entity.Bounds(), Box(0.2, 0.2, 0.4, 0.4)) << "ResizedBounds changes nothing";
}

TEST(EntityHandles, ShiftAndKeepSquareMakeTheDeviceRectangleSquare)
{
    const struct
    {
        const char* what;
        int handle;
        CDPoint point;
        bool shift;
        bool keepSquare;
        CDPoint anchor;
        double side; // expected, to a pixel
    } cases[] = {
        // The corner drag keeps the opposite corner and takes the shorter side.
        {"corner with shift", 3, CDPoint(0.5, 0.7), true, false, CDPoint(0.2, 0.2), 0.3},
        {"corner kept square", 1, CDPoint(0.1, 0.45), false, true, CDPoint(0.4, 0.2), 0.25},
        // An edge dragged outwards takes the longer side.
        {"edge outwards", 2, CDPoint(0.3, 0.9), true, false, CDPoint(0.2, 0.2), 0.7},
        // An edge dragged inwards takes the shorter side.
        {"edge inwards", 8, CDPoint(0.35, 0.3), true, false, CDPoint(0.4, 0.4), 0.05},
    };
    // Squaring is done in device pixels, 0.001 page units each here, so the side is checked within
    // 0.0021. Handle 3 to (0.5, 0.7) gives 0.3 by 0.5 and keeps 0.3 from corner (0.2, 0.2); handle
    // 1 to (0.1, 0.45) gives 0.3 by 0.25 and keeps 0.25 from (0.4, 0.2); handle 8 to x 0.35 gives
    // 0.05 by 0.2 and keeps 0.05.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CRecordingCanvas canvas(1000, 1000);
        // The second key flag is the one the cases call shift; SetKeepSquare on the entity gives
        // the same squaring without it.
        canvas.SetKeys(false, c.shift, false);
        CVectorEntity entity(Box(0.2, 0.2, 0.4, 0.4), ProbeProps(), nullptr);
        entity.SetKeepSquare(c.keepSquare);
        CDRect r;
        entity.ResizedBounds(r, c.handle, c.point, canvas);
        EXPECT_NEAR(r.Width(), r.Height(), 1e-9);
        EXPECT_NEAR(r.Width(), c.side, 0.0021);
        // Which corner stays fixed depends on the handle, so any of the four corners may equal the
        // anchor.
        const bool anchored = r.LowCorner() == c.anchor || r.HighCorner() == c.anchor ||
                              CDPoint(r.MinX(), r.MaxY()) == c.anchor ||
                              CDPoint(r.MaxX(), r.MinY()) == c.anchor;
        EXPECT_TRUE(anchored);
    }
}

TEST(EntityHandles, NoSquareOnceTheDragCrossesTheOppositeEdge)
{
    CRecordingCanvas canvas(1000, 1000);
    canvas.SetKeys(false, true, false);
    const CVectorEntity entity(Box(0.2, 0.2, 0.4, 0.4), ProbeProps(), nullptr);
    CDRect r;
    // Handle 4 crosses the left edge and gives 0.1 by 0.2; handle 7 crosses only the right edge,
    // in x, yet still gives 0.1 by 0.3, so crossing on one axis is enough to stop squaring with
    // shift held.
    entity.ResizedBounds(r, 4, CDPoint(0.1, 0.3), canvas);
    EXPECT_EQ(r, Box(0.1, 0.2, 0.2, 0.4));
    entity.ResizedBounds(r, 7, CDPoint(0.5, 0.1), canvas);
    EXPECT_EQ(r, Box(0.4, 0.1, 0.5, 0.4));
}

TEST(EntityHandles, DragHandleRefusesToLeaveThePage)
{
    CRecordingCanvas canvas(1000, 1000);
    CVectorEntity entity(Box(0.2, 0.2, 0.4, 0.4), ProbeProps(0.01), nullptr);
    // (1.1, 0.1) is past the page on x; the drag returns false before touching the bounds or
    // repainting.
    EXPECT_FALSE(entity.DragHandle(5, CDPoint(1.1, 0.1), canvas));
    EXPECT_EQ(entity.Bounds(), Box(0.2, 0.2, 0.4, 0.4));
    EXPECT_EQ(canvas.CountOf("InvalidateWorldRect"), 0);

    // Squared on the longer side, an outward edge drag can reach past the page.
    canvas.SetKeys(false, true, false);
    EXPECT_FALSE(entity.DragHandle(4, CDPoint(0.7, 0.3), canvas));
    EXPECT_EQ(entity.Bounds(), Box(0.2, 0.2, 0.4, 0.4));
    EXPECT_EQ(canvas.CountOf("InvalidateWorldRect"), 0);

    canvas.SetKeys(false, false, false);
    // Coordinates of exactly 1.0 and 0.0 are on the page, so the drag succeeds and records two
    // repaints.
    EXPECT_TRUE(entity.DragHandle(5, CDPoint(1.0, 0.0), canvas));
    EXPECT_EQ(entity.Bounds(), Box(0.2, 0.0, 1.0, 0.4));
    EXPECT_EQ(canvas.CountOf("InvalidateWorldRect"), 2);
    EXPECT_EQ(entity.MapHandle(5, CDPoint(0.1, 0.9)), 5);
}

TEST(EntityHandles, DrawBoundsTakeTheStrokeAndTheTurn)
{
    CVectorEntity entity(Box(0.2, 0.1, 0.4, 0.3), ProbeProps(0.02, true), nullptr);
    CDRect r;
    entity.DrawBounds(r);
    // Half of the 0.02 stroke, 0.01, is added on each side: 0.2 to 0.4 becomes 0.19 to 0.41.
    ExpectHandleRectNear(r, Box(0.19, 0.09, 0.41, 0.31));

    entity.Properties().SetAngle(90.0);
    entity.DrawBounds(r);
    // Turned clockwise about the page origin: (x, y) goes to (y, -x).
    ExpectHandleRectNear(r, Box(0.09, -0.41, 0.31, -0.19));
}

TEST(EntityHandles, OrientedBounds)
{
    CVectorEntity entity(Box(0.2, 0.1, 0.4, 0.3), ProbeProps(), nullptr);
    COrientedRect o;
    entity.OrientedBounds(o);
    // Unturned, corner 00 is the low corner, 11 the high one, and 10 is (max x, min y).
    EXPECT_EQ(o.Corner00(), CDPoint(0.2, 0.1));
    EXPECT_EQ(o.Corner11(), CDPoint(0.4, 0.3));
    EXPECT_EQ(o.Corner10(), CDPoint(0.4, 0.1));

    entity.Properties().SetAngle(90.0);
    entity.OrientedBounds(o);
    // Under 90 degrees corner 00 at (0.2, 0.1) becomes (0.1, -0.2), the same (x, y) to (y, -x)
    // turn that DrawBounds shows.
    EXPECT_NEAR(o.Corner00().X(), 0.1, 1e-12);
    EXPECT_NEAR(o.Corner00().Y(), -0.2, 1e-12);
    EXPECT_NEAR(o.Corner11().X(), 0.3, 1e-12);
    EXPECT_NEAR(o.Corner11().Y(), -0.4, 1e-12);
    // Bounds itself stays the unturned box; the angle is held in the properties and applied only
    // to the derived rectangles.
    EXPECT_EQ(o, COrientedRect::FromRectAndAngle(entity.Bounds(), CAngle(90.0)));
}

TEST(EntityHandles, BoundsOfPoints)
{
    // This entity's stroke is 0.1, so each result grows by 0.05 on every side.
    const CVectorEntity entity(Box(0, 0, 1, 1), ProbeProps(0.1), nullptr);
    CDRect r = Box(0.5, 0.5, 0.5, 0.5);
    // An empty list gives false and leaves r as it was.
    EXPECT_FALSE(entity.BoundsOfPoints(r, {}));
    EXPECT_EQ(r, Box(0.5, 0.5, 0.5, 0.5));

    EXPECT_TRUE(entity.BoundsOfPoints(r, {CDPoint(0.5, 0.5)}));
    ExpectHandleRectNear(r, Box(0.45, 0.45, 0.55, 0.55));

    // The points span 0.25 to 0.75 on both axes; with 0.05 added that is 0.2 to 0.8.
    EXPECT_TRUE(entity.BoundsOfPoints(r, {CDPoint(0.5, 0.5), CDPoint(0.25, 0.75), CDPoint(0.75, 0.25)}));
    ExpectHandleRectNear(r, Box(0.2, 0.2, 0.8, 0.8));

    const CDRect before = r;
    // 0.97 + 0.05 = 1.02 passes 1, so the call fails and r keeps the previous result.
    EXPECT_FALSE(entity.BoundsOfPoints(r, {CDPoint(0.5, 0.5), CDPoint(0.97, 0.5)}));
    EXPECT_EQ(r, before);
}

TEST(EntityHandles, ScaleAboutReordersMirroredRanges)
{
    CVectorEntity entity(Box(0.25, 0.25, 0.5, 0.75), ProbeProps(), nullptr);
    // About (0.5, 0.5), x 0.25 maps to 0.5 + 2 * (0.25 - 0.5) = 0.0 and x 0.5 stays; y 0.25 and
    // 0.75 trade places under -1, and the bounds are stored low to high again.
    entity.ScaleAbout(CDPoint(0.5, 0.5), CDPoint(2.0, -1.0));
    EXPECT_EQ(entity.Bounds(), Box(0.0, 0.25, 0.5, 0.75));
}

TEST(EntityHandles, ScaleByHandleKeepsTheOppositeHandle)
{
    CRecordingCanvas canvas(1000, 1000);
    CVectorEntity entity(Box(0.25, 0.25, 0.5, 0.5), ProbeProps(), nullptr);
    // Handle 5 is the bottom-right corner (0.5, 0.25); the opposite handle 1 at (0.25, 0.5) stays,
    // so dragging to (0.75, 0.0) gives x 0.25 to 0.75 and y 0 to 0.5.
    entity.ScaleByHandle(5, CDPoint(0.75, 0.0), canvas);
    EXPECT_EQ(entity.Bounds(), Box(0.25, 0.0, 0.75, 0.5));
    EXPECT_EQ(canvas.CountOf("InvalidateWorldRect"), 2);

    // Beyond the opposite handle on either axis: repainted once, unchanged.
    for (const CDPoint& across : {CDPoint(0.1, 0.1), CDPoint(0.6, 0.6)})
    {
        // Handle 1 is now at (0.25, 0.5): (0.1, 0.1) lies left of it and (0.6, 0.6) above it, so
        // both are refused, with a single repaint each.
        canvas.Clear();
        entity.ScaleByHandle(5, across, canvas);
        EXPECT_EQ(entity.Bounds(), Box(0.25, 0.0, 0.75, 0.5));
        EXPECT_EQ(canvas.CountOf("InvalidateWorldRect"), 1);
    }

    // An edge handle scales one axis only.
    canvas.Clear();
    // Handle 4 is the right edge at x 0.75; only x moves, to 1.0, and the 0.9 in y is ignored.
    entity.ScaleByHandle(4, CDPoint(1.0, 0.9), canvas);
    EXPECT_EQ(entity.Bounds(), Box(0.25, 0.0, 1.0, 0.5));
}

} // namespace
