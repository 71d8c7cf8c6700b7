// The Windows canvas: pushed rotations, on contexts with and without world
// transforms, and inversion.

#include "win_canvas_support.h"

#include "invariant_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace wincanvastest;

constexpr int kTransformSize = 100;

void ExpectNear(const RECT& actual, const RECT& expected, int tolerance)
{
    EXPECT_NEAR(actual.left, expected.left, tolerance);
    EXPECT_NEAR(actual.top, expected.top, tolerance);
    EXPECT_NEAR(actual.right, expected.right, tolerance);
    EXPECT_NEAR(actual.bottom, expected.bottom, tolerance);
}

class WinCanvasTransform : public testing::Test
{
protected:
    void SetUp() override
    {
        Wire(m_canvas, m_picture);
        m_centre = m_canvas.WorldToDeviceExact(kCentre);
    }
    void TearDown() override { EXPECT_TRUE(m_invariants.Empty()) << m_invariants.Texts().front(); }

    static constexpr CDPoint kCentre{0.5, 0.5};
    InvariantCapture m_invariants;
    CPicture m_picture{kTransformSize, kTransformSize};
    CWinCanvas m_canvas;
    CDPoint m_centre;
};

TEST_F(WinCanvasTransform, RotationsTurnAboutTheirCentreAndCompose)
{
    const LONG cx = std::lround(m_centre.X());
    const LONG cy = std::lround(m_centre.Y());
    const CLRect wide = DeviceRect(cx, cy, cx + 20, cy + 6);
    EXPECT_EQ(m_canvas.TransformDeviceRect(wide), wide);

    // A quarter turn, clockwise on the screen: the wide rectangle stands up
    // on the left of the centre, below it.
    m_canvas.PushRotation(kCentre, CAngle(90.0), 1.0);
    const CLRect quarter = m_canvas.TransformDeviceRect(wide);
    ExpectNear(quarter.ToRECT(), RECT{cx - 6, cy, cx, cy + 20}, 1);
    const CLRect point = m_canvas.TransformDeviceRect(DeviceRect(cx, cy, cx, cy));
    ExpectNear(point.ToRECT(), RECT{cx, cy, cx, cy}, 1);

    // A second quarter turn about the same centre makes a half turn.
    m_canvas.PushRotation(kCentre, CAngle(90.0), 1.0);
    const CLRect half = m_canvas.TransformDeviceRect(wide);
    ExpectNear(half.ToRECT(), RECT{cx - 20, cy - 6, cx, cy}, 1);
    CWinCanvas once;
    Wire(once, m_picture);
    once.PushRotation(kCentre, CAngle(180.0), 1.0);
    EXPECT_EQ(once.TransformDeviceRect(wide), half);

    m_canvas.PopTransform();
    EXPECT_EQ(m_canvas.TransformDeviceRect(wide), quarter);
    m_canvas.PopTransform();
    EXPECT_EQ(m_canvas.TransformDeviceRect(wide), wide);
    m_canvas.PopTransform(); // nothing left: nothing happens
    EXPECT_EQ(m_canvas.TransformDeviceRect(wide), wide);
}

TEST_F(WinCanvasTransform, ScaleGrowsAboutTheCentre)
{
    const LONG cx = std::lround(m_centre.X());
    const LONG cy = std::lround(m_centre.Y());
    m_canvas.PushRotation(kCentre, CAngle(0.0), 2.0);
    ExpectNear(m_canvas.TransformDeviceRect(DeviceRect(cx, cy, cx + 10, cy + 5)).ToRECT(),
               RECT{cx, cy, cx + 20, cy + 10}, 1);
}

// With world transforms the pushed transform is the context's; popping the
// last one gives the identity back.
TEST_F(WinCanvasTransform, AdvancedModeSetsTheWorldTransform)
{
    CPicture picture(kTransformSize, kTransformSize);
    SetGraphicsMode(picture.DC(), GM_ADVANCED);
    CWinCanvas canvas;
    Wire(canvas, picture);
    canvas.PushRotation(kCentre, CAngle(30.0), 1.5);
    canvas.PushRotation(kCentre, CAngle(60.0), 1.0);
    XFORM world = {};
    ASSERT_TRUE(GetWorldTransform(picture.DC(), &world));
    // A quarter turn scaled by 1.5, the centre staying where it was.
    EXPECT_NEAR(world.eM11, 0.0, 1e-5);
    EXPECT_NEAR(world.eM12, 1.5, 1e-5);
    EXPECT_NEAR(world.eM21, -1.5, 1e-5);
    EXPECT_NEAR(world.eM22, 0.0, 1e-5);
    const double cx = m_centre.X();
    const double cy = m_centre.Y();
    EXPECT_NEAR(cx * world.eM11 + cy * world.eM21 + world.eDx, cx, 1e-3);
    EXPECT_NEAR(cx * world.eM12 + cy * world.eM22 + world.eDy, cy, 1e-3);

    canvas.PopTransform();
    ASSERT_TRUE(GetWorldTransform(picture.DC(), &world));
    EXPECT_NEAR(world.eM11, 1.5 * std::cos(kPi / 6), 1e-5);
    canvas.PopTransform();
    ASSERT_TRUE(GetWorldTransform(picture.DC(), &world));
    EXPECT_EQ(world.eM11, 1.0f);
    EXPECT_EQ(world.eM12, 0.0f);
    EXPECT_EQ(world.eDx, 0.0f);
    EXPECT_EQ(world.eDy, 0.0f);
}

// On a context without world transforms a primitive drawn under a pushed
// rotation goes through a path that the canvas turns point by point; it
// lands where the world transform would put it.
TEST_F(WinCanvasTransform, TurnedDrawingAgreesInBothModes)
{
    const CVColor black(0, 0, 0);
    const CVColor red(255, 0, 0);
    const LONG cx = std::lround(m_centre.X());
    const LONG cy = std::lround(m_centre.Y());
    struct Case
    {
        const char* what;
        std::function<void(CWinCanvas&)> draw;
    };
    const Case cases[] = {
        {"rectangle", [&](CWinCanvas& c) { c.DrawRectangle(DeviceRect(cx, cy, cx + 30, cy + 8)); }},
        {"line", [&](CWinCanvas& c) { c.DrawLine(CLPoint(cx + 2, cy + 2), CLPoint(cx + 40, cy + 2)); }},
        {"polygon",
         [&](CWinCanvas& c) {
             c.DrawPolygon(
                 std::vector<CLPoint>{CLPoint(cx, cy), CLPoint(cx + 30, cy), CLPoint(cx + 30, cy + 10)});
         }},
        {"polyline",
         [&](CWinCanvas& c) {
             c.DrawPolyline(
                 std::vector<CLPoint>{CLPoint(cx, cy), CLPoint(cx + 30, cy), CLPoint(cx + 30, cy + 10)});
         }},
        {"ellipse", [&](CWinCanvas& c) { c.DrawEllipse(DeviceRect(cx, cy, cx + 40, cy + 10)); }},
        {"ellipse by its corners",
         [&](CWinCanvas& c) { c.DrawEllipsePoints(CLPoint(cx, cy), CLPoint(cx + 40, cy + 10)); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RECT boxes[2];
        for (const int mode : {GM_COMPATIBLE, GM_ADVANCED})
        {
            CPicture picture(kTransformSize, kTransformSize);
            SetGraphicsMode(picture.DC(), mode);
            CWinCanvas canvas;
            Wire(canvas, picture);
            canvas.SetPen(&black, 1, 0.0);
            canvas.SetBrush(&red, 1, false);
            canvas.PushRotation(kCentre, CAngle(90.0), 1.0);
            c.draw(canvas);
            canvas.PopTransform();
            boxes[mode == GM_ADVANCED] = InkBox(picture);
        }
        // Turned a quarter: taller than wide, left of the centre.
        EXPECT_GT(boxes[0].bottom - boxes[0].top, boxes[0].right - boxes[0].left);
        EXPECT_LE(boxes[0].right, cx + 2);
        ExpectNear(boxes[0], boxes[1], 2);
    }
}

TEST_F(WinCanvasTransform, UnturnedDrawingGoesStraightToTheContext)
{
    const CVColor black(0, 0, 0);
    m_canvas.SetPen(&black, 1, 0.0);
    m_canvas.DrawRectangle(DeviceRect(10, 10, 40, 20));
    ExpectNear(InkBox(m_picture), RECT{10, 10, 41, 21}, 0);
}

// A device that keeps 16-bit coordinates gives back the path's coordinates
// in their low 16 bits; the canvas reads them as signed before turning them.
TEST_F(WinCanvasTransform, PathsOfSixteenBitDevicesAreSignExtended)
{
    class CNarrowCanvas : public CWinCanvas
    {
    public:
        int MaxDeviceCoordinate() override { return 0x7FFF; }
    };
    const CVColor black(0, 0, 0);
    for (const bool narrow : {false, true})
    {
        SCOPED_TRACE(narrow ? "16 bits" : "32 bits");
        CPicture picture(kTransformSize, kTransformSize);
        CNarrowCanvas narrowCanvas;
        CWinCanvas wideCanvas;
        CWinCanvas& canvas = narrow ? narrowCanvas : wideCanvas;
        Wire(canvas, picture);
        canvas.SetPen(&black, 1, 0.0);
        canvas.PushRotation(kCentre, CAngle(0.0), 1.0);
        // As the 16-bit device would report x = 10 to 30.
        canvas.DrawRectangle(DeviceRect(0x10000 + 10, 20, 0x10000 + 30, 40));
        canvas.PopTransform();
        if (narrow)
            ExpectNear(InkBox(picture), RECT{10, 20, 31, 41}, 1);
        else
            EXPECT_EQ(picture.InkCount(), 0);
    }
}

// Handles are shown by inverting them; inverting again must leave nothing.
TEST_F(WinCanvasTransform, InvertingAHandleTwiceRestoresThePicture)
{
    const CVColor black(0, 0, 0);
    m_canvas.SetPen(&black, 1, 0.0);
    m_canvas.DrawLineSegment(CLPoint(0, 0), CLPoint(100, 100));
    const std::vector<uint32_t> before = m_picture.Pixels();

    m_canvas.InvertPoint(kCentre);
    int changed = 0;
    const std::vector<uint32_t> inverted = m_picture.Pixels();
    for (size_t i = 0; i < inverted.size(); ++i)
    {
        if (inverted[i] == before[i])
            continue;
        ++changed;
        EXPECT_EQ(inverted[i], ~before[i] & 0xFFFFFF);
    }
    const int side = 2 * m_canvas.HandleSize() + 1;
    EXPECT_EQ(changed, side * side);

    m_canvas.InvertPoint(kCentre);
    EXPECT_EQ(m_picture.Pixels(), before);
}

// The inverted box is turned once, whether or not the context turns what
// is drawn on it.
TEST_F(WinCanvasTransform, InvertedRectangleIsTurned)
{
    const LONG cx = std::lround(m_centre.X());
    const LONG cy = std::lround(m_centre.Y());
    for (const int mode : {GM_COMPATIBLE, GM_ADVANCED})
    {
        SCOPED_TRACE(mode);
        CPicture picture(kTransformSize, kTransformSize);
        SetGraphicsMode(picture.DC(), mode);
        CWinCanvas canvas;
        Wire(canvas, picture);
        canvas.PushRotation(kCentre, CAngle(90.0), 1.0);
        canvas.InvertRectDevice(DeviceRect(cx, cy, cx + 20, cy + 6));
        ExpectNear(InkBox(picture), RECT{cx - 6, cy, cx, cy + 20}, 1);
        canvas.PopTransform();
    }
}

TEST_F(WinCanvasTransform, FocusRectangleOnWhiteAndBackAgain)
{
    SetBkColor(m_picture.DC(), RGB(0, 0, 255));
    const CDRect rect(CDPoint(0.2, 0.2), CDPoint(0.6, 0.5));
    EXPECT_TRUE(m_canvas.DrawFocusRect(rect));
    EXPECT_EQ(GetBkColor(m_picture.DC()), RGB(255, 255, 255));
    EXPECT_GT(m_picture.InkCount(), 0);
    const RECT box = InkBox(m_picture);
    ExpectNear(box, m_canvas.WorldToDevice(rect).ToRECT(), 1);
    EXPECT_TRUE(m_canvas.DrawFocusRect(rect));
    EXPECT_EQ(m_picture.InkCount(), 0);
}

} // namespace
