/*
 * Tests the rectangle and ellipse entities side by side: the pen and brush each fill mode draws
 * with, palette lookups, the rotation transform of a turned ellipse, hit tests, handle mirroring,
 * rotation of the bounds, and class-preserving copies and undo. Shapes are built directly from a
 * box and a property set made by BoxProps, mostly on a page whose three-colour palette ends in
 * white. Drawing goes to a recording canvas of 1000 by 1000, whose logged calls are checked by
 * name, pen, brush, rectangle and transform depth.
 */
#include "vector_rectangle.h"

#include "container_faults.h"
#include "geometry_print.h"
#include "probe_entity.h"
#include "recording_canvas.h"
#include "test_page.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <typeinfo>

namespace
{

using testing::ElementsAre;
using testing::IsEmpty;
using Pen = CRecordingCanvas::PenState;
using Brush = CRecordingCanvas::BrushState;

const CVColor kRectRed(255, 0, 0);
const CVColor kRectGreen(0, 255, 0);

CTestPage MakeRectPage()
{
    // A palette whose green equals the canvas colour of a white canvas would
    // be replaced by the contrast colour unless the brush is exact.
    return CTestPage({kRectRed, kRectGreen, CVColor(255, 255, 255)}, {{"one", "me"}});
}

// The four drawing modes the tests compare; BoxProps turns each into a single property flag.
enum class Fill
{
    Hollow,
    Filled,
    Hidden,
    Highlighted,
};

// Every mode shares a 0.01 stroke, outline index 0 (red), fill index 1 (green) and line style 2,
// so only the fill mode differs between cases.
CVectEntityProp BoxProps(Fill fill)
{
    CVectEntityProp prop = ProbeProps(0.01);
    prop.SetColor(0);
    prop.SetFillColor(1);
    prop.SetLineStyle(2);
    switch (fill)
    {
        case Fill::Filled:
            prop.SetFilled(true);
            break;
        case Fill::Hidden:
            prop.SetHide(true);
            break;
        case Fill::Highlighted:
            prop.SetHighlight(true);
            break;
        case Fill::Hollow:
            break;
    }
    return prop;
}

// Compares the dynamic type, so a subclass of Shape does not count. A null pointer gives false
// instead of being dereferenced.
template <class Shape>
bool IsExactly(const CVectorEntity* entity)
{
    return entity != nullptr && typeid(*entity) == typeid(Shape);
}

// The tolerance is a parameter because the rotated bounds, which are rounded as written, are only
// close to 1e-6.
void ExpectRectNear(const CDRect& actual, const CDRect& expected, double tolerance = 1e-12)
{
    EXPECT_NEAR(actual.MinX(), expected.MinX(), tolerance) << "x low";
    EXPECT_NEAR(actual.MaxX(), expected.MaxX(), tolerance) << "x high";
    EXPECT_NEAR(actual.MinY(), expected.MinY(), tolerance) << "y low";
    EXPECT_NEAR(actual.MaxY(), expected.MaxY(), tolerance) << "y high";
}

// The rectangle and the ellipse must make the same three calls with the same pen and brush in each
// mode. The final call must cover the box converted to device space, and it must not be drawn off
// screen.
TEST(BoxShapes, PenAndBrushFollowTheFillMode)
{
    const struct
    {
        Fill fill;
        Brush brush;
        Pen pen;
    } cases[] = {
        {Fill::Hollow, {false, {}, 0, false}, {true, kRectRed, 2, 0.01, 10}},
        // A filled box has no outline.
        {Fill::Filled, {true, kRectGreen, 1, false}, {false, {}, 0, 0.0, 0}},
        // Hidden: the fill colour exactly, whatever the canvas colour.
        {Fill::Hidden, {true, kRectGreen, 1, true}, {false, {}, 0, 0.0, 0}},
        // The page merges highlights off screen; the box itself fills.
        {Fill::Highlighted, {true, kRectGreen, 1, false}, {false, {}, 0, 0.0, 0}},
    };
    CTestPage page = MakeRectPage();
    for (const auto& c : cases)
    {
        CVectorRectangle rectangle(Box(0.2, 0.3, 0.6, 0.7), BoxProps(c.fill), &page);
        CVectorEllipse ellipse(Box(0.2, 0.3, 0.6, 0.7), BoxProps(c.fill), &page);
        for (CVectorEntity* shape :
             {static_cast<CVectorEntity*>(&rectangle), static_cast<CVectorEntity*>(&ellipse)})
        {
            CRecordingCanvas canvas(1000, 1000);
            shape->Draw(canvas, nullptr);
            const bool isEllipse = shape == &ellipse;
            const char* drawn = isEllipse ? "DrawEllipse" : "DrawRectangle";
            EXPECT_THAT(canvas.Names(), ElementsAre("SetBrush", "SetPen", drawn))
                << static_cast<int>(c.fill) << (isEllipse ? " ellipse" : " rectangle");
            const CRecordingCanvas::Call* call = canvas.LastOf(drawn);
            ASSERT_NE(call, nullptr);
            EXPECT_EQ(call->brush, c.brush) << static_cast<int>(c.fill);
            EXPECT_EQ(call->pen, c.pen) << static_cast<int>(c.fill);
            EXPECT_EQ(call->Rect(), canvas.WorldToDevice(Box(0.2, 0.3, 0.6, 0.7)));
            EXPECT_FALSE(call->offscreen);
        }
    }
}

TEST(BoxShapes, WithoutAPageNothingIsDrawn)
{
    CRecordingCanvas canvas(1000, 1000);
    CVectorRectangle rectangle(Box(0.2, 0.3, 0.6, 0.7), BoxProps(Fill::Filled), nullptr);
    CVectorEllipse ellipse(Box(0.2, 0.3, 0.6, 0.7), BoxProps(Fill::Hollow), nullptr);
    // Even a turned ellipse, which would otherwise push a rotation, draws nothing without a page.
    ellipse.Properties().SetAngle(30.0);
    rectangle.Draw(canvas, nullptr);
    ellipse.Draw(canvas, nullptr);
    EXPECT_TRUE(canvas.Calls().empty());
}

TEST(BoxShapes, ColourIndicesOutsideThePaletteAreNotLookedUp)
{
    CTestPage page = MakeRectPage();
    CVectEntityProp prop = BoxProps(Fill::Filled);
    // Index 77 is past the three-entry palette, so the brush must fall back to the container's
    // default colour.
    prop.SetFillColor(77);
    CVectorRectangle rectangle(Box(0.2, 0.3, 0.6, 0.7), prop, &page);
    CRecordingCanvas canvas(1000, 1000);
    rectangle.Draw(canvas, nullptr);
    EXPECT_EQ(canvas.CurrentBrush().color, CEntityContainer::DefaultPaletteColor());
}

TEST(BoxShapes, OnlyATurnedEllipsePushesATransform)
{
    CTestPage page = MakeRectPage();
    const struct
    {
        double angle;
        std::vector<std::string> names;
    } cases[] = {
        {0.0, {"SetBrush", "SetPen", "DrawEllipse"}},
        {30.0, {"PushRotation", "SetBrush", "SetPen", "DrawEllipse", "PopTransform"}},
    };
    for (const auto& c : cases)
    {
        CVectEntityProp prop = BoxProps(Fill::Hollow);
        prop.SetAngle(c.angle);
        CVectorEllipse ellipse(Box(0.2, 0.3, 0.6, 0.7), prop, &page);
        CRecordingCanvas canvas(1000, 1000);
        ellipse.Draw(canvas, nullptr);
        EXPECT_EQ(canvas.Names(), c.names) << c.angle;
        if (c.angle != 0.0)
        {
            // The rotation is pushed about the box centre (0.4, 0.5) with the 30-degree angle, and
            // the ellipse is drawn one transform deep inside it. With angle 0, no transform is
            // pushed or popped.
            EXPECT_THAT(canvas.LastOf("PushRotation")->reals, ElementsAre(0.4, 0.5, 30.0, 1.0));
            EXPECT_EQ(canvas.LastOf("DrawEllipse")->transformDepth, 1);
        }
    }
}

// The box is 0.4 by 0.4, so the ellipse is a circle of radius 0.2 about (0.4, 0.5). At x 0.25 the
// circle's top is near y 0.632, far below (0.25, 0.7). The point (0.21, 0.31) is about 0.269 from
// the centre, inside the rectangle but outside the circle. The point (0.4, 0.702) is 0.002 past
// both tops, and (0.4, 0.72) is 0.02 past them.
TEST(BoxShapes, HitTests)
{
    CTestPage page = MakeRectPage();
    const struct
    {
        Fill fill;
        CDPoint point;
        bool rectangleHit;
        bool ellipseHit;
    } cases[] = {
        {Fill::Filled, CDPoint(0.4, 0.5), true, true},
        {Fill::Hollow, CDPoint(0.4, 0.5), false, false},
        // On the top edge: the rectangle's outline, outside the ellipse's.
        {Fill::Hollow, CDPoint(0.25, 0.7), true, false},
        {Fill::Hollow, CDPoint(0.4, 0.702), true, true},
        {Fill::Filled, CDPoint(0.21, 0.31), true, false},
        // Beyond the tolerance and the stroke.
        {Fill::Filled, CDPoint(0.4, 0.72), false, false},
    };
    CRecordingCanvas canvas(1000, 1000);
    for (const auto& c : cases)
    {
        const CVectorRectangle rectangle(Box(0.2, 0.3, 0.6, 0.7), BoxProps(c.fill), &page);
        const CVectorEllipse ellipse(Box(0.2, 0.3, 0.6, 0.7), BoxProps(c.fill), &page);
        EXPECT_EQ(rectangle.HitTest(c.point, canvas), c.rectangleHit) << c.point.X() << ", " << c.point.Y();
        EXPECT_EQ(ellipse.HitTest(c.point, canvas), c.ellipseHit) << c.point.X() << ", " << c.point.Y();
    }
}

// MapHandle returns the handle a drag becomes once the point passes the opposite side or corner.
// Edge handles are 2 (top), 4 (right), 6 (bottom) and 8 (left); for example, handle 2 dragged
// below y 0.3 becomes 6. A corner handle takes the number of the corner in whose quarter, around
// the opposite corner, the point lies. Numbers that name no handle, such as 0 and 10, come back
// unchanged.
TEST(BoxShapes, AHandleDraggedAcrossTheOppositeSideIsMirrored)
{
    // Box [0.2, 0.6] x [0.3, 0.7]; corners 1 (0.2, 0.7), 3 (0.6, 0.7),
    // 5 (0.6, 0.3), 7 (0.2, 0.3).
    const CVectorRectangle box(Box(0.2, 0.3, 0.6, 0.7), BoxProps(Fill::Hollow), nullptr);
    const struct
    {
        int handle;
        CDPoint point;
        int result;
    } cases[] = {
        {2, CDPoint(0.4, 0.3), 2}, // the border counts as inside
        {2, CDPoint(0.4, 0.29), 6},
        {2, CDPoint(0.9, 0.95), 2},
        {4, CDPoint(0.2, 0.5), 4},
        {4, CDPoint(0.19, 0.5), 8},
        {6, CDPoint(0.4, 0.7), 6},
        {6, CDPoint(0.4, 0.71), 2},
        {8, CDPoint(0.6, 0.5), 8},
        {8, CDPoint(0.61, 0.5), 4},
        // Corners: quarters of the page at the opposite corner, tried in the
        // order 1, 3, 5, 7.
        {1, CDPoint(0.1, 0.8), 1},
        {1, CDPoint(0.7, 0.2), 5},
        {1, CDPoint(0.7, 0.5), 3},
        {1, CDPoint(0.5, 0.2), 7},
        {1, CDPoint(0.6, 0.5), 1}, // on the vertical through the anchor, above it
        {1, CDPoint(0.6, 0.3), 1}, // the anchor itself
        {1, CDPoint(0.8, 0.3), 3}, // on the horizontal, to the right
        {3, CDPoint(0.1, 0.5), 1},
        {3, CDPoint(0.3, 0.2), 5},
        {3, CDPoint(0.1, 0.2), 7},
        {5, CDPoint(0.3, 0.6), 5},
        {5, CDPoint(0.1, 0.8), 1},
        {7, CDPoint(0.5, 0.6), 7},
        {7, CDPoint(0.7, 0.8), 3},
        {7, CDPoint(0.5, 0.8), 1},
        {0, CDPoint(0.5, 0.5), 0},
        {10, CDPoint(0.5, 0.5), 10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(box.MapHandle(c.handle, c.point), c.result)
            << "handle " << c.handle << " at " << c.point.X() << ", " << c.point.Y();
}

// The new bounds are the box around the four turned corners. A 0.2 by 0.4 box turned 90 degrees
// about its centre (0.3, 0.3) becomes 0.4 by 0.2. The 0.2 square turned 45 degrees reaches its
// half-diagonal 0.1 × √2 = 0.1 × 2s on every side. About the corner (0.2, 0.2), the far corner
// (0.4, 0.3) moves to (0.1, 0.4).
TEST(BoxShapes, RotationTakesTheBoxOfTheTurnedCorners)
{
    const double s = std::sqrt(0.5);
    const struct
    {
        CDRect bounds;
        CDPoint centre;
        double degrees;
        bool changed;
        CDRect expected;
    } cases[] = {
        {Box(0.2, 0.1, 0.4, 0.5), CDPoint(0.3, 0.3), 90.0, true, Box(0.1, 0.2, 0.5, 0.4)},
        {Box(0.2, 0.1, 0.4, 0.5), CDPoint(0.3, 0.3), 180.0, true, Box(0.2, 0.1, 0.4, 0.5)},
        {Box(0.2, 0.1, 0.4, 0.5), CDPoint(0.3, 0.3), 0.0, false, Box(0.2, 0.1, 0.4, 0.5)},
        // A square turned by 45 degrees about its centre grows to the box of
        // its diagonals.
        {Box(0.4, 0.4, 0.6, 0.6), CDPoint(0.5, 0.5), 45.0, true,
         Box(0.5 - 0.1 * 2 * s, 0.5 - 0.1 * 2 * s, 0.5 + 0.1 * 2 * s, 0.5 + 0.1 * 2 * s)},
        // About a corner.
        {Box(0.2, 0.2, 0.4, 0.3), CDPoint(0.2, 0.2), 90.0, true, Box(0.1, 0.2, 0.2, 0.4)},
    };
    for (const auto& c : cases)
    {
        CVectEntityProp prop = BoxProps(Fill::Hollow);
        // The 15-degree angle shows that turning the bounds leaves the ellipse's own angle
        // property alone.
        prop.SetAngle(15.0);
        CVectorEllipse ellipse(c.bounds, prop, nullptr);
        EXPECT_EQ(ellipse.RotateAbout(c.centre, CAngle(c.degrees)), c.changed) << c.degrees;
        // The turned bounds are kept as the files keep them.
        EXPECT_EQ(ellipse.Bounds(), RoundedAsWritten(ellipse.Bounds()));
        ExpectRectNear(ellipse.Bounds(), c.expected, 1e-6);
        EXPECT_EQ(ellipse.Angle(), 15.0) << "the ellipse keeps its own angle";
    }
}

TEST(BoxShapes, CopiesAndSnapshotsKeepTheirClass)
{
    CTestPage page = MakeRectPage();
    CRecordingCanvas canvas(1000, 1000);
    auto* ellipse = static_cast<CVectorEllipse*>(page.AddEntity(
        std::make_unique<CVectorEllipse>(Box(0.2, 0.3, 0.6, 0.7), BoxProps(Fill::Hollow), nullptr), true,
        false));
    auto* rectangle = static_cast<CVectorRectangle*>(page.AddEntity(
        std::make_unique<CVectorRectangle>(Box(0.1, 0.1, 0.2, 0.2), BoxProps(Fill::Filled), nullptr), true,
        false));

    EXPECT_TRUE(IsExactly<CVectorEllipse>(ellipse->UndoStack().back().get()));
    // A detached clone keeps the class, the bounds and the container, but is not added to the
    // page; the entity count of 3 below includes only the CloneShape(&page) copy.
    std::unique_ptr<CVectorEntity> copy = rectangle->CloneDetached();
    EXPECT_TRUE(IsExactly<CVectorRectangle>(copy.get()));
    EXPECT_EQ(copy->Bounds(), rectangle->Bounds());
    EXPECT_EQ(copy->Container(), &page);

    CVectorEntity* added = ellipse->CloneShape(&page);
    EXPECT_TRUE(IsExactly<CVectorEllipse>(added));
    EXPECT_EQ(page.Entities().back().get(), added);
    // Adding two shapes and then cloning one leaves the page's action number at 3.
    EXPECT_EQ(page.ActionNumber(), 3);
    // CloneShape(nullptr) still sets the page as the container but adds nothing to it, so the test
    // owns the result.
    std::unique_ptr<CVectorEntity> shape(ellipse->CloneShape(nullptr));
    EXPECT_TRUE(IsExactly<CVectorEllipse>(shape.get()));
    EXPECT_EQ(shape->Container(), &page);
    EXPECT_EQ(page.Entities().size(), 3u);

    // A move undone and redone.
    page.RecordUndo(ellipse);
    ASSERT_TRUE(ellipse->Move(CDPoint(0.1, 0.0), canvas));
    page.Undo(canvas);
    EXPECT_EQ(ellipse->Bounds(), Box(0.2, 0.3, 0.6, 0.7));
    page.Redo(canvas);
    ExpectRectNear(ellipse->Bounds(), Box(0.3, 0.3, 0.7, 0.7));
    EXPECT_THAT(ListContainerFaults(page), IsEmpty());
}

} // namespace
