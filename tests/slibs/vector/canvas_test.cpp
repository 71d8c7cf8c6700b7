/*
 * Tests a canvas that maps page coordinates onto device pixels, using a recording canvas that logs
 * each device call with its name, integer and real arguments, pen, brush and transform depth. Each
 * fixture test draws through the world-coordinate interface and then checks the logged device call
 * or the returned page value. An invariant capture collects assertion reports, and TearDown fails
 * any test that leaves one behind. A test that expects a report must therefore clear the capture
 * before it ends.
 */
#include "canvas.h"

#include "geometry_print.h"
#include "invariant_capture.h"
#include "recording_canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
using Call = CRecordingCanvas::Call;

// While the page fills a 1000 x 1000 window: a page point that lands on the
// pixel (an exact device coordinate c lands on pixel c - 1).
CDPoint AtPixel(double x, double y)
{
    // Inverts the fixture mapping; page y grows upward while pixel y grows downward, hence the
    // flip. For example, AtPixel(100, 200) is page (0.101, 0.799), device (101, 201), which lands
    // on pixel (100, 200).
    return CDPoint((x + 1.0) / 1000.0, 1.0 - (y + 1.0) / 1000.0);
}

// Angles run counter-clockwise from page +x, so 90 degrees is straight up the page from the
// centre.
CDPoint OnCircle(const CDPoint& centre, double radius, double degrees)
{
    const double radians = degrees / 180.0 * kPi;
    return CDPoint(centre.X() + radius * std::cos(radians), centre.Y() + radius * std::sin(radians));
}

// Checks each axis separately against the same absolute tolerance and labels the failing axis.
void ExpectNear(const CDPoint& actual, const CDPoint& expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.X(), expected.X(), tolerance) << "x";
    EXPECT_NEAR(actual.Y(), expected.Y(), tolerance) << "y";
}

// Rectangles match when both corners match within the tolerance.
void ExpectNear(const CDRect& actual, const CDRect& expected, double tolerance = 1e-9)
{
    ExpectNear(actual.LowCorner(), expected.LowCorner(), tolerance);
    ExpectNear(actual.HighCorner(), expected.HighCorner(), tolerance);
}

// The page fills a 1000 x 1000 window: page 0 and 1 land on pixels 0 and
// 999, and an exact device coordinate c on pixel c - 1.
class CanvasTest : public testing::Test
{
protected:
    // The streamed message is evaluated only when the check fails, so front() is never called on
    // an empty capture.
    void TearDown() override { EXPECT_TRUE(m_capture.Empty()) << m_capture.Texts().front(); }

    // Declared before the canvas, so it is constructed first and destroyed last, spanning the
    // canvas's whole lifetime.
    InvariantCapture m_capture;
    // A 1000 by 1000 device with the page filling it; most expected pixel values below follow from
    // this size.
    CRecordingCanvas m_canvas{1000, 1000};
};
} // namespace

TEST_F(CanvasTest, ConstructionSetsTheDocumentedDefaults)
{
    CRecordingCanvas fresh;
    EXPECT_TRUE(fresh.IsMapUnset());
    EXPECT_EQ(fresh.HitTolerance(), 3);
    EXPECT_EQ(fresh.HandleSize(), 3);
    EXPECT_EQ(fresh.BackgroundColor(), CVColor(0, 0, 0));
    EXPECT_EQ(fresh.MinPenWidth(), 0u);
    EXPECT_FALSE(fresh.SolidHalftone());
    EXPECT_FALSE(fresh.IsMonochrome());
    EXPECT_FALSE(fresh.GetStateFlag());
    EXPECT_TRUE(fresh.ContrastColors());
    // Unlike the default-constructed canvas, the fixture's sized canvas does not report its map as
    // unset.
    EXPECT_FALSE(m_canvas.IsMapUnset());
}

TEST_F(CanvasTest, CloneReportsItsMapUnsetButCarriesTheViewAndSettings)
{
    m_canvas.SetBackgroundColor(CVColor(10, 20, 30));
    m_canvas.SetMinPenWidth(2);
    m_canvas.SetSolidHalftone(true);
    m_canvas.SetMonochrome(true);
    m_canvas.SetContrastColors(false);
    m_canvas.SetStateFlag(true);

    // The clone reports an unset map even though it still maps page 0.5 to pixel 499, so the flag
    // is tracked apart from the mapping it carries.
    std::unique_ptr<CCanvas> clone = m_canvas.Clone();
    EXPECT_TRUE(clone->IsMapUnset());
    EXPECT_FALSE(m_canvas.IsMapUnset());
    EXPECT_EQ(clone->WorldToDevice(CDPoint(0.5, 0.5)), CLPoint(499, 499));
    EXPECT_EQ(clone->BackgroundColor(), CVColor(10, 20, 30));
    EXPECT_EQ(clone->MinPenWidth(), 2u);
    EXPECT_TRUE(clone->SolidHalftone());
    EXPECT_TRUE(clone->IsMonochrome());
    EXPECT_FALSE(clone->ContrastColors());
    EXPECT_TRUE(clone->GetStateFlag());

    // Setting a view is what clears the clone's unset flag.
    EXPECT_TRUE(clone->SetView(COrientedRect().UnitRect()));
    EXPECT_FALSE(clone->IsMapUnset());
}

TEST_F(CanvasTest, DeviceSetUpSpansTheDeviceRangeAndClearsUnset)
{
    CRecordingCanvas small;
    // Bounds the extended region to ±0x7FFF; the visible map still covers only the 800 by 600
    // device.
    small.SetMaxDeviceCoordinate(0x7FFF);
    small.SetDeviceSize(CLPoint(800, 600));
    EXPECT_FALSE(small.IsMapUnset());
    EXPECT_EQ(small.Map().ExtendedMapSize(), DeviceRect(-0x7FFF, -0x7FFF, 0x7FFF, 0x7FFF));
    EXPECT_EQ(small.Map().MapSize(), DeviceRect(0, 0, 800, 600));
    EXPECT_EQ(small.Map().RegionMap().Origin(), CLPoint(0, 0));

    CRecordingCanvas part;
    // Without an explicit maximum, the extended region defaults to ±0x3FFFFFFF, and the region
    // origin follows the map's low corner.
    part.SetMapSize(DeviceRect(100, 50, 1100, 1050));
    EXPECT_FALSE(part.IsMapUnset());
    EXPECT_EQ(part.Map().ExtendedMapSize(), DeviceRect(-0x3FFFFFFF, -0x3FFFFFFF, 0x3FFFFFFF, 0x3FFFFFFF));
    EXPECT_EQ(part.Map().MapSize(), DeviceRect(100, 50, 1100, 1050));
    EXPECT_EQ(part.Map().RegionMap().Origin(), CLPoint(100, 50));

    CRecordingCanvas viewOnly;
    // The flag can be set and cleared directly; the last call wins.
    viewOnly.SetMapUnset(false);
    viewOnly.SetMapUnset(true);
    EXPECT_TRUE(viewOnly.IsMapUnset());
}

TEST_F(CanvasTest, SetViewRefusedByTheZoomCapChangesNothing)
{
    // Four page widths starting at -1.5: page 0.5 sits at (0.5 + 1.5) / 4 = 0.5 of the view, so it
    // still lands on pixel 499.
    const COrientedRect large = COrientedRect::FromVectors(CDPoint(4, 0), CDPoint(0, 4), CDPoint(-1.5, -1.5));
    EXPECT_TRUE(m_canvas.SetView(large));
    EXPECT_EQ(m_canvas.WorldToDevice(CDPoint(0.5, 0.5)), CLPoint(499, 499));

    // 2^25 page widths over 1000 pixels: the page would need 3.3e10 pixels.
    const double s = std::ldexp(1.0, -25);
    const COrientedRect tiny = COrientedRect::FromVectors(CDPoint(s, 0), CDPoint(0, s), CDPoint(0.5, 0.5));
    // A canvas marked unset stays unset when its view is refused.
    CRecordingCanvas clone;
    clone.SetDeviceSize(CLPoint(1000, 1000));
    clone.SetMapUnset(true);
    EXPECT_FALSE(clone.SetView(tiny));
    EXPECT_TRUE(clone.IsMapUnset());
    // The refused view must leave the previous transform exactly in place, so mapping is
    // unchanged.
    EXPECT_FALSE(m_canvas.SetView(tiny));
    EXPECT_EQ(m_canvas.ViewTransform(), large);
    EXPECT_EQ(m_canvas.WorldToDevice(CDPoint(0.5, 0.5)), CLPoint(499, 499));
}

TEST_F(CanvasTest, WorldRectanglesMapToHalfOpenDeviceRectangles)
{
    struct Case
    {
        CDRect world;
        CLRect device;
    };
    // High corners are exclusive: page 0.75 is device 750, pixel 749, so the rectangle ends at
    // 750. Page 0 clamps onto pixel 0, giving the full page 0 to 1000.
    const Case cases[] = {
        {CDRect(CDPoint(0, 0), CDPoint(1, 1)), DeviceRect(0, 0, 1000, 1000)},
        {CDRect(CDPoint(0.25, 0.25), CDPoint(0.75, 0.75)), DeviceRect(249, 249, 750, 750)},
        // A point is one pixel.
        {CDRect(CDPoint(0.5, 0.5), CDPoint(0.5, 0.5)), DeviceRect(499, 499, 500, 500)},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(m_canvas.WorldToDevice(c.world), c.device);
        // The recorded device rectangle must equal what WorldToDevice gives for the same page
        // rectangle.
        m_canvas.DrawRectangle(c.world);
        EXPECT_EQ(m_canvas.LastOf("DrawRectangle")->Rect(), c.device);
    }
}

TEST_F(CanvasTest, WorldOperationsReachTheirDeviceForms)
{
    const CDPoint a = AtPixel(100, 200);
    const CDPoint b = AtPixel(300, 400);
    const CDRect box(AtPixel(10, 20), AtPixel(30, 40));
    CCanvas& canvas = m_canvas;
    struct Case
    {
        const char* name;
        std::function<void()> call;
        std::vector<int> ints;
    };
    // Each case names the single device call expected and its integer arguments. Ellipse boxes
    // from AtPixel(10, 20) to (30, 40) record high corners 31 and 41 because they are exclusive. A
    // radius of 0.1 is 100 pixels about pixel 500, giving 400 to 601. Swapped corners and a circle
    // through a point 100 pixels above give the same box.
    const Case cases[] = {
        {"MoveTo", [&] { canvas.MoveTo(a); }, {100, 200}},
        {"LineTo", [&] { canvas.LineTo(b); }, {300, 400}},
        {"DrawLine", [&] { canvas.DrawLine(a, b); }, {100, 200, 300, 400}},
        {"DrawLineSegment", [&] { canvas.DrawLineSegment(b, a); }, {300, 400, 100, 200}},
        {"DrawEllipse", [&] { canvas.DrawEllipse(box); }, {10, 20, 31, 41}},
        {"DrawEllipse",
         [&] { canvas.DrawEllipsePoints(box.HighCorner(), box.LowCorner()); },
         {10, 20, 31, 41}},
        {"DrawEllipse", [&] { canvas.DrawCircle(AtPixel(500, 500), 0.1); }, {400, 400, 601, 601}},
        {"DrawEllipse",
         [&] { canvas.DrawCircleThrough(AtPixel(500, 500), AtPixel(500, 400)); },
         {400, 400, 601, 601}},
        {"FillRectangle", [&] { canvas.FillRectangle(box); }, {10, 20, 31, 41}},
        {"DrawEllipseNullPen", [&] { canvas.DrawEllipseNullPen(box); }, {10, 20, 31, 41}},
        {"InvertRectDevice", [&] { canvas.InvertRect(box); }, {10, 20, 31, 41}},
        {"BeginTextDevice", [&] { canvas.BeginText(box); }, {10, 20, 31, 41}},
        {"SetCaretPosDevice", [&] { canvas.SetCaretPos(a); }, {100, 200}},
        {"DrawTextDevice", [&] { canvas.DrawText(a, "Ab", 2, box); }, {100, 200, 10, 20, 31, 41, 2}},
        {"DrawArc", [&] { canvas.DrawArc(box, a, b); }, {10, 20, 31, 41, 100, 200, 300, 400}},
        {"DrawArcMove", [&] { canvas.DrawArcMove(box, b, a); }, {10, 20, 31, 41, 300, 400, 100, 200}},
        {"DrawPolygon",
         [&] {
             // Several world calls, such as circles and point pairs, arrive at the same device
             // call, which is why names repeat in this table.
             canvas.DrawPolygon(std::vector<CDPoint>{a, b});
         },
         {100, 200, 300, 400}},
        {"DrawPolyline", [&] { canvas.DrawPolyline(std::vector<CDPoint>{b}); }, {300, 400}},
        {"DrawPolyline", [&] { canvas.DrawPolyline(std::vector<CDPoint>{}); }, {}},
    };
    for (const Case& c : cases)
    {
        m_canvas.Clear();
        c.call();
        // Exactly one device call per world operation; the log is cleared before each case.
        ASSERT_EQ(m_canvas.Names(), std::vector<std::string>{c.name}) << c.name;
        EXPECT_EQ(m_canvas.Calls().back().ints, c.ints) << c.name;
    }
    // The last case leaves an empty polyline, which is still recorded, with no points.
    EXPECT_EQ(m_canvas.LastOf("DrawPolyline")->Points().size(), 0u);
}

TEST_F(CanvasTest, WorldOperationsReportTheDeviceResult)
{
    const CDRect box(CDPoint(0.1, 0.1), CDPoint(0.2, 0.2));
    const std::vector<CDPoint> two{CDPoint(0.1, 0.1), CDPoint(0.2, 0.2)};
    CCanvas& canvas = m_canvas;
    // Each world operation must return whatever the recording device reports, for both true and
    // false.
    const std::function<bool()> calls[] = {
        [&] { return canvas.MoveTo(CDPoint(0.1, 0.1)); },
        [&] { return canvas.DrawLine(CDPoint(0.1, 0.1), CDPoint(0.2, 0.2)); },
        [&] { return canvas.DrawRectangle(box); },
        [&] { return canvas.DrawEllipse(box); },
        [&] { return canvas.DrawPolygon(two); },
        [&] { return canvas.DrawArc(box, CDPoint(0.2, 0.15), CDPoint(0.15, 0.2)); },
        [&] { return canvas.DrawText(CDPoint(0.1, 0.1), "x", 1, box); },
    };
    for (bool result : {true, false})
    {
        m_canvas.SetDrawResult(result);
        for (const auto& call : calls)
            EXPECT_EQ(call(), result);
    }
    // Checked after the loop, while the device result is set to false.
    EXPECT_FALSE(canvas.ReservedWorldOp(CDPoint(0.1, 0.1), CDPoint(0.2, 0.2)));
}

TEST_F(CanvasTest, DegenerateShapesDrawNothing)
{
    const CDRect box(CDPoint(0.1, 0.1), CDPoint(0.3, 0.3));
    // Polygons of zero or one point, and arcs whose start equals their end, return false without
    // making any device call.
    EXPECT_FALSE(m_canvas.DrawPolygon(std::vector<CDPoint>{}));
    EXPECT_FALSE(m_canvas.DrawPolygon(std::vector<CDPoint>{CDPoint(0.5, 0.5)}));
    EXPECT_FALSE(m_canvas.DrawArc(box, CDPoint(0.3, 0.2), CDPoint(0.3, 0.2)));
    EXPECT_FALSE(m_canvas.DrawArcMove(box, CDPoint(0.3, 0.2), CDPoint(0.3, 0.2)));
    EXPECT_TRUE(m_canvas.Calls().empty());

    // A polyline of one point still reaches the device, which draws nothing.
    m_canvas.DrawPolyline(std::vector<CDPoint>{CDPoint(0.5, 0.5)});
    // Page 0.5 maps to pixel 499.
    EXPECT_EQ(m_canvas.LastOf("DrawPolyline")->Points(), std::vector<CLPoint>{CLPoint(499, 499)});
}

TEST_F(CanvasTest, AllZeroClipRectangleRemovesTheClip)
{
    struct Case
    {
        CDRect world;
        CLRect device;
    };
    // Only the all-zero page rectangle yields an all-zero device rectangle. A zero-size rectangle
    // elsewhere still covers one pixel, for example 499 to 500.
    const Case cases[] = {
        {CDRect(CDPoint(0, 0), CDPoint(0, 0)), DeviceRect(0, 0, 0, 0)},
        // Zero size elsewhere clips to its one pixel.
        {CDRect(CDPoint(0.5, 0.5), CDPoint(0.5, 0.5)), DeviceRect(499, 499, 500, 500)},
        {CDRect(CDPoint(0, 0), CDPoint(1, 1)), DeviceRect(0, 0, 1000, 1000)},
    };
    for (const Case& c : cases)
    {
        m_canvas.SetClipRect(c.world);
        EXPECT_EQ(m_canvas.ClipRect(), c.device);
    }
}

TEST_F(CanvasTest, TextAndCaretMeasuresComeBackInPageUnits)
{
    // Page units of n device pixels: DeviceToWorld reaches one pixel beyond.
    auto pixels = [](double n) { return n / 1000.0; };

    m_canvas.SetTextMetrics(8, 16);
    CDRect extent;
    m_canvas.TextExtent("Hello", 5, extent);
    // Device text measures come back one pixel larger through DeviceToWorld, so a 16-pixel height
    // reads as 17 pixels in page units.
    ExpectNear(extent, CDRect(CDPoint(0, 0), CDPoint(pixels(41), pixels(17))));

    // A negative font height is taken by its size: 20 pixels reads as 21.
    m_canvas.SetTextMetrics(8, -20);
    EXPECT_NEAR(m_canvas.FontHeight(), pixels(21), 1e-9);

    m_canvas.SetTextMetrics(8, 16);
    double width = 0.0;
    double height = 0.0;
    // Zero requests pass through to the device as zero; the caret size it returns is converted
    // back with the extra pixel.
    m_canvas.CreateCaret(width, height, 0.0);
    EXPECT_EQ(m_canvas.LastOf("CreateCaretDevice")->ints, (std::vector<int>{0, 0}));
    EXPECT_NEAR(width, pixels(3), 1e-9);
    EXPECT_NEAR(height, pixels(17), 1e-9);

    width = 0.01;
    height = 0.02;
    // Width 0.01 becomes 9 pixels because x loses a pixel at the page-0 clamp, while height 0.02
    // stays 20 pixels along y.
    m_canvas.CreateCaret(width, height, 90.0);
    EXPECT_EQ(m_canvas.LastOf("CreateCaretDevice")->ints, (std::vector<int>{9, 20}));
    EXPECT_EQ(m_canvas.LastOf("CreateCaretDevice")->reals, std::vector<double>{90.0});
    // Turned by the device: 20 wide and 9 high.
    EXPECT_NEAR(width, pixels(21), 1e-9);
    EXPECT_NEAR(height, pixels(10), 1e-9);

    // The returned handle is the previously selected font, which the recorder numbers 1.
    const HFONT previous = m_canvas.SelectFont(0.02, "Arial");
    EXPECT_EQ(CRecordingCanvas::FontId(previous), 1);
    const Call* select = m_canvas.LastOf("SelectFontDevice");
    EXPECT_EQ(select->Rect(), DeviceRect(0, 979, 20, 1000));
    EXPECT_EQ(select->text, "Arial");
}

// Lengths are scaled, not mapped as points: beyond the extended region
// (1e6 pages reach 1e9 pixels, 2^30 away) a length keeps growing until it
// spans the whole device, and none is reported.
TEST_F(CanvasTest, LengthsAreScaledAndHeldToTheDevice)
{
    // The full width of the default extended region, 2 × 0x3FFFFFFF, which still fits in an int.
    const double whole = 2.0 * 0x3FFFFFFF;
    const struct
    {
        double length;
        int device;
        double exact;
    } cases[] = {
        {0.1, 99, 100.0},
        {-0.1, 100, 100.0},
        {1e6, 999999999, 1e9},
        {2e6, 2000000000, 2e9},
        {1e7, int(whole), whole},
        {1e300, int(whole), whole},
        {INFINITY, int(whole), whole},
        {NAN, 0, 0.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(m_canvas.WorldToDeviceLength(c.length), c.device);
        EXPECT_NEAR(m_canvas.WorldToDeviceLengthExact(c.length), c.exact, c.exact * 1e-12);
        const CVColor black(0, 0, 0);
        m_canvas.SetPen(&black, 1, c.length);
        // The pen width is the exact length rounded half up and capped at whole; for example, 0.1
        // gives 100.5, stored as 100.
        EXPECT_EQ(m_canvas.CurrentPen().deviceWidth, int(std::min(c.exact + 0.5, whole)));
    }
}

TEST_F(CanvasTest, HandleSquareAndConversions)
{
    // 7 pixels around the centre pixel, one more for the pixel beyond.
    ExpectNear(m_canvas.HandleWorldRect(), CDRect(CDPoint(0, 0), CDPoint(0.008, 0.008)));
    // An 11-pixel box from 494 to 504 inclusive, centred on pixel 499.
    EXPECT_EQ(m_canvas.DeviceRectAround(CDPoint(0.5, 0.5), 2), DeviceRect(494, 494, 505, 505));

    // Page 0 sits on pixel 0 after the clamp, so whole lengths lose a pixel
    // along x; the exact form does not round.
    EXPECT_EQ(m_canvas.WorldToDeviceLength(0.1), 99);
    // 0.025 is 25 pixels exactly, minus the clamp pixel.
    EXPECT_EQ(m_canvas.WorldToDeviceLength(0.025), 24);
    EXPECT_DOUBLE_EQ(m_canvas.WorldToDeviceLengthExact(0.1), 100.0);
    ExpectNear(m_canvas.WorldToDeviceExact(CDPoint(0.5, 0.5)), CDPoint(499, 499));
    // A tolerance of 3 pixels plus the pixel beyond makes 4 pixels, or 0.004 page units.
    ExpectNear(m_canvas.ToleranceWorldSize(), CDPoint(0.004, 0.004));
    ExpectNear(m_canvas.PixelSize(), CDPoint(0.001, 0.001));
    // Pixel (0, 0) is the top-left pixel, reached at page (0.001, 0.999).
    ExpectNear(m_canvas.DeviceToWorld(CLPoint(0, 0)), AtPixel(0, 0));
    // Converting a pixel to page units and back must return the same pixel.
    EXPECT_EQ(m_canvas.WorldToDevice(m_canvas.DeviceToWorld(CLPoint(199, 801))), CLPoint(199, 801));
    // Only x loses the clamp pixel: 0.1 gives 99 but 0.2 along y gives 200.
    EXPECT_EQ(m_canvas.WorldSizeToDevice(CDPoint(0.1, 0.2)), CLPoint(99, 200));
    // The top-left pixel covers page x 0 to 0.001 and y 0.999 to 1.0.
    ExpectNear(m_canvas.PixelRegion(CLPoint(0, 0)).BoundingRect(),
               CDRect(CDPoint(0, 0.999), CDPoint(0.001, 1.0)));

    // TransformRect goes through the device; the recorder transforms nothing.
    const CDRect r(CDPoint(0.1, 0.1), CDPoint(0.2, 0.2));
    // The rectangle passes through device pixels 99 to 101 unchanged, so it comes back grown by
    // one pixel (0.001) on each side.
    ExpectNear(m_canvas.TransformRect(r), CDRect(CDPoint(0.099, 0.099), CDPoint(0.201, 0.201)));
    EXPECT_EQ(m_canvas.LastOf("TransformDeviceRect")->Rect(), m_canvas.WorldToDevice(r));
}

TEST_F(CanvasTest, DeviceRectangleOutsideTheDeviceRangeIsReported)
{
    CRecordingCanvas small;
    small.SetMaxDeviceCoordinate(0x7FFF);
    ASSERT_TRUE(ShowWholePage(small));
    (void)small.DeviceToWorld(DeviceRect(0, 0, 0x8000, 10));
    EXPECT_EQ(m_capture.Texts(), std::vector<std::string>{"m_map.ExtendedMapSize().Encloses(rect)"});
    EXPECT_EQ(m_capture.Reports().front().file, "canvas.h");
    // Clearing the expected report keeps TearDown from failing the test.
    m_capture.Clear();
}

TEST_F(CanvasTest, DeviceAspectIsTheSameUnderAQuarterTurnedView)
{
    // Page x over 1000 pixels, page y over 2000, upright and turned.
    const COrientedRect upright = COrientedRect::FromVectors(CDPoint(1, 0), CDPoint(0, 0.5), CDPoint(0, 0));
    // The same half-page-high view turned a quarter turn; the device aspect must not depend on the
    // turn.
    const COrientedRect turned = COrientedRect::FromVectors(CDPoint(0, 0.5), CDPoint(-1, 0), CDPoint(1, 0));
    ASSERT_TRUE(m_canvas.SetView(upright));
    EXPECT_EQ(m_canvas.ViewAngle(), CAngle(0.0));
    const double uprightAspect = m_canvas.DeviceAspect();
    // Page y spans 2000 pixels against 1000 for x, so the aspect is about 0.5.
    EXPECT_NEAR(uprightAspect, 0.5, 1e-3);

    ASSERT_TRUE(m_canvas.SetView(turned));
    EXPECT_EQ(m_canvas.ViewAngle(), CAngle(90.0));
    EXPECT_NEAR(m_canvas.DeviceAspect(), uprightAspect, 1e-3);

    ASSERT_TRUE(m_canvas.SetView(COrientedRect().UnitRect()));
    EXPECT_NEAR(m_canvas.DeviceAspect(), 1.0, 1e-12);
}

TEST_F(CanvasTest, UpVectorPointsToTheTopOfTheScreenAlsoInAViewOnePixelHigh)
{
    struct Case
    {
        COrientedRect view;
        CDPoint up;
    };
    // In each case the expected up vector equals the view's second vector, so it follows the
    // view's turn.
    const Case cases[] = {
        {COrientedRect().UnitRect(), CDPoint(0, 1)},
        {COrientedRect::FromVectors(CDPoint(0, 1), CDPoint(-1, 0), CDPoint(1, 0)), CDPoint(-1, 0)},
        {COrientedRect::FromVectors(CDPoint(-1, 0), CDPoint(0, -1), CDPoint(1, 1)), CDPoint(0, -1)},
        {COrientedRect::FromVectors(CDPoint(0, -1), CDPoint(1, 0), CDPoint(0, 1)), CDPoint(1, 0)},
    };
    for (const Case& c : cases)
    {
        for (const LONG height : {1000, 1})
        {
            // A device one pixel high is checked as well, so the up vector must not depend on
            // having room vertically.
            m_canvas.SetDeviceSize(CLPoint(1000, height));
            ASSERT_TRUE(m_canvas.SetView(c.view));
            const CDPoint up = m_canvas.UpVector();
            SCOPED_TRACE(height);
            ExpectNear(up, c.up, 1e-12);
        }
    }
}

TEST_F(CanvasTest, EllipseIsHitOnItsRingOrInsideWhenFilled)
{
    // Radius 0.25 about the centre; the tolerance is 4 pixels of 0.001, so
    // the ring reaches 0.002 (plus half the width) each side of the outline.
    const CDRect rect(CDPoint(0.25, 0.25), CDPoint(0.75, 0.75));
    const CDPoint centre(0.5, 0.5);
    struct Case
    {
        double distance;
        double degrees;
        double width;
        bool unfilled;
        bool filled;
    };
    // The centre is a hit only when filled. 0.0015 off the ring is within the 0.002 reach and
    // 0.0025 is not. With width 0.01, 0.005 inside or 0.0065 outside is still a hit.
    const Case cases[] = {
        {0.0, 0, 0.0, false, true},      {0.25, 0, 0.0, true, true},        {0.25, 45, 0.0, true, true},
        {0.2515, 90, 0.0, true, true},   {0.2525, 90, 0.0, false, false},   {0.2485, 180, 0.0, true, true},
        {0.2475, 180, 0.0, false, true}, {0.245, 270, 0.0, false, true},    {0.245, 270, 0.01, true, true},
        {0.2565, 270, 0.01, true, true}, {0.2575, 270, 0.01, false, false},
    };
    for (const Case& c : cases)
    {
        const CDPoint p = OnCircle(centre, c.distance, c.degrees);
        EXPECT_EQ(m_canvas.HitTestEllipse(p, rect, false, c.width), c.unfilled)
            << c.distance << " at " << c.degrees << " width " << c.width;
        EXPECT_EQ(m_canvas.HitTestEllipse(p, rect, true, c.width), c.filled)
            << c.distance << " at " << c.degrees << " width " << c.width;
    }
}

TEST_F(CanvasTest, ArcIsHitOnlyBetweenItsEnds)
{
    const CDPoint centre(0.5, 0.5);
    const CDRect rect(CDPoint(0.25, 0.25), CDPoint(0.75, 0.75));
    struct Case
    {
        double start;
        double end;
        double at;
        bool hit;
    };
    // The arc runs counter-clockwise from its start to its end: 300 to 60 covers 0 degrees, and 60
    // to 300 covers 180.
    const Case cases[] = {
        // Through 0 degrees.
        {300, 60, 0, true},
        {300, 60, 330, true},
        {300, 60, 30, true},
        {300, 60, 180, false},
        {300, 60, 90, false},
        // The other way round.
        {60, 300, 180, true},
        {60, 300, 0, false},
        {60, 300, 45, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_canvas.HitTestArc(OnCircle(centre, 0.25, c.at), rect, OnCircle(centre, 0.25, c.start),
                                      OnCircle(centre, 0.25, c.end), 0.0),
                  c.hit)
            << c.start << " to " << c.end << " at " << c.at;

    // Off the ring, and an arc whose ends coincide.
    EXPECT_FALSE(m_canvas.HitTestArc(OnCircle(centre, 0.1, 0), rect, OnCircle(centre, 0.25, 300),
                                     OnCircle(centre, 0.25, 60), 0.0));
    // Coinciding ends give no arc to hit, even on the ring.
    EXPECT_FALSE(m_canvas.HitTestArc(OnCircle(centre, 0.25, 0), rect, OnCircle(centre, 0.25, 0),
                                     OnCircle(centre, 0.25, 0), 0.0));
}

TEST(CanvasPointSegmentDistance, MeasuresAcrossAndBeyondTheSegment)
{
    struct Case
    {
        int x1, y1, x2, y2;
        int distance;
    };
    // Each case is a segment from the origin to (x1, y1) and a point (x2, y2). A point on the line
    // gives -1 and an offset of n gives n - 1. Past the far end the overshoot is returned, for
    // example 15 against 10 gives 5. Extreme inputs saturate at INT_MAX.
    const Case cases[] = {
        // A segment of one point: the larger offset.
        {0, 0, 3, -5, 5},
        {0, 0, -7, 2, 7},
        // Horizontal, rightwards.
        {10, 0, 15, 0, 5},
        {10, 0, -4, 0, 4},
        {10, 0, 5, 1, 0},
        {10, 0, 5, 0, -1},
        {10, 0, 5, 3, 2},
        // Leftwards.
        {-10, 0, -15, 0, 5},
        {-10, 0, -5, 2, 1},
        // Diagonal: the offset is measured along the minor axis.
        {10, 10, 0, 5, 4},
        {10, 5, 4, 2, -1},
        // Deltas of a page at the zoom cap: the products leave 32 bits.
        {2000000000, 2000000000, 1000000000, 1000000000, -1},
        {2000000000, 2000000000, 2000000000, 0, 1999999999},
        {2000000000, -1999999999, 1000000000, -999999999, -1},
        {2000000000, -1999999999, 1000000000, -999999998, 0},
        {INT_MIN, 0, 0, INT_MIN, INT_MAX},
        {0, 0, INT_MIN, 0, INT_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CCanvas::PointSegmentDistance(c.x1, c.y1, c.x2, c.y2), c.distance)
            << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
}

TEST_F(CanvasTest, SegmentIsHitWithinTheToleranceAndHalfTheWidth)
{
    // A 200-pixel horizontal segment along pixel row 500.
    const CDPoint start = AtPixel(100, 500);
    const CDPoint end = AtPixel(300, 500);
    struct Case
    {
        CDPoint from;
        CDPoint to;
        CDPoint point;
        double width;
        bool hit;
    };
    // A hit needs a distance below the tolerance of 3 (plus half the width). Offset 3 gives
    // distance 2, a hit; offset 4 gives 3, a miss. Overshoot past an end counts the same way, so 2
    // pixels hits and 3 misses.
    const Case cases[] = {
        // One pixel off the line is distance 0.
        {start, end, AtPixel(200, 503), 0.0, true},
        {start, end, AtPixel(200, 504), 0.0, false},
        // 0.01 is 9 pixels wide: half of it, 4, is added.
        {start, end, AtPixel(200, 507), 0.01, true},
        {start, end, AtPixel(200, 508), 0.01, false},
        {start, end, AtPixel(302, 500), 0.0, true},
        {start, end, AtPixel(303, 500), 0.0, false},
        {start, end, AtPixel(97, 500), 0.0, false},
        // Vertical: the major axis is y.
        {AtPixel(500, 100), AtPixel(500, 300), AtPixel(497, 200), 0.0, true},
        {AtPixel(500, 100), AtPixel(500, 300), AtPixel(496, 200), 0.0, false},
        // Both ends on one pixel.
        {start, start, AtPixel(102, 498), 0.0, true},
        {start, start, AtPixel(100, 503), 0.0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_canvas.HitTestSegment(c.from, c.to, c.point, c.width), c.hit)
            << c.point.X() << "," << c.point.Y() << " width " << c.width;
}

TEST_F(CanvasTest, SegmentHitTestHoldsAtTheZoomCap)
{
    // About 2^30 pixels per page: the page diagonal spans a billion pixels.
    const double s = std::ldexp(1.0, -20);
    // The view is s page units wide, so one page spans 1000 / s, about 2^30 pixels, at the cap.
    ASSERT_TRUE(m_canvas.SetView(
        COrientedRect::FromVectors(CDPoint(s, 0), CDPoint(0, s), CDPoint(0.5 - s / 2, 0.5 - s / 2))));
    const CDPoint pixel = m_canvas.DeviceToWorld(CLPoint(500, 500));
    // The point has equal coordinates, so it lies on the page diagonal being tested.
    const CDPoint onLine(pixel.X(), pixel.X());
    EXPECT_TRUE(m_canvas.HitTestSegment(CDPoint(0, 0), CDPoint(1, 1), onLine, 0.0));
    // 50 pixels at this zoom, well beyond the tolerance.
    const CDPoint off(onLine.X() + 50 * s / 1000, onLine.Y());
    EXPECT_FALSE(m_canvas.HitTestSegment(CDPoint(0, 0), CDPoint(1, 1), off, 0.0));
}

TEST_F(CanvasTest, IsNearCoversTheHandleSquareGrownByTheTolerance)
{
    const CDPoint a(0.5, 0.5); // pixel (499, 499)
    struct Case
    {
        int dx, dy;
        bool near;
    };
    // A handle of size 3 covers ±3 pixels, and the tolerance of 3 grows it to ±6, so 7 pixels off
    // in either direction is a miss.
    const Case cases[] = {{0, 0, true},  {6, 6, true},  {-6, -6, true}, {6, -6, true},
                          {7, 0, false}, {0, 7, false}, {-7, 0, false}, {0, -7, false}};
    for (const Case& c : cases)
        EXPECT_EQ(m_canvas.IsNear(a, AtPixel(499 + c.dx, 499 + c.dy)), c.near) << c.dx << "," << c.dy;
}

TEST_F(CanvasTest, ArrowHeadPointsByType)
{
    // A line of 600 pixels pointing right, tip on pixel (799, 499). Without
    // a width the head is the 24 pixels of 0.025 page units, its barbs
    // 24 / 3 = 8 pixels off the line.
    const CDPoint tip = AtPixel(799, 499);
    const CDPoint from = AtPixel(199, 499);
    struct Case
    {
        int type;
        double width;
        std::vector<CDPoint> points;
        CDPoint lineEnd;
    };
    // Type 1 is a slash through the tip with the line ending 24 pixels back. Type 2 is a caret at
    // 0.9 of the 600-pixel line (540 pixels, barbs 180 off). Types 3 and 4 are a triangle whose
    // base is the line end. Types 5 and 6 add a notch point 16 pixels back, where the line then
    // ends.
    const Case cases[] = {
        {1, 0.0, {AtPixel(791, 507), AtPixel(807, 491)}, AtPixel(775, 499)},
        {2, 0.0, {AtPixel(259, 679), AtPixel(799, 499), AtPixel(259, 319)}, AtPixel(259, 499)},
        {3, 0.0, {AtPixel(775, 507), AtPixel(799, 499), AtPixel(775, 491)}, AtPixel(775, 499)},
        {4, 0.0, {AtPixel(775, 507), AtPixel(799, 499), AtPixel(775, 491)}, AtPixel(775, 499)},
        {5,
         0.0,
         {AtPixel(775, 507), AtPixel(799, 499), AtPixel(775, 491), AtPixel(783, 499)},
         AtPixel(783, 499)},
        {6,
         0.0,
         {AtPixel(775, 507), AtPixel(799, 499), AtPixel(775, 491), AtPixel(783, 499)},
         AtPixel(783, 499)},
        // 9 pixels of width make a head of 54.
        {3, 0.01, {AtPixel(745, 517), AtPixel(799, 499), AtPixel(745, 481)}, AtPixel(745, 499)},
    };
    for (const Case& c : cases)
    {
        // The number of points supplied decides how many head points are written; the filler
        // values must all be overwritten.
        std::vector<CDPoint> points(c.points.size(), CDPoint(0.5, 0.5));
        CDPoint lineEnd = from;
        ASSERT_TRUE(m_canvas.ComputeArrowHead(tip, from, c.width, lineEnd, c.type, points)) << c.type;
        ASSERT_EQ(points.size(), c.points.size());
        for (size_t i = 0; i < points.size(); ++i)
        {
            SCOPED_TRACE(testing::Message() << "type " << c.type << " point " << i);
            ExpectNear(points[i], c.points[i]);
        }
        ExpectNear(lineEnd, c.lineEnd);
    }
}

TEST_F(CanvasTest, ArrowHeadFailures)
{
    const CDPoint tip = AtPixel(799, 499);
    const CDPoint from = AtPixel(199, 499);
    const CDPoint unchanged(0.123, 0.456);

    struct Case
    {
        const char* what;
        CDPoint tip;
        CDPoint from;
        int type;
        size_t count;
    };
    const Case untouched[] = {
        {"no points", tip, from, 3, 0},
        {"type 0", tip, from, 0, 3},
        {"line shorter than the head", tip, AtPixel(789, 499), 3, 3},
    };
    for (const Case& c : untouched)
    {
        std::vector<CDPoint> points(c.count, unchanged);
        CDPoint lineEnd = unchanged;
        EXPECT_FALSE(m_canvas.ComputeArrowHead(c.tip, c.from, 0.0, lineEnd, c.type, points)) << c.what;
        EXPECT_EQ(lineEnd, unchanged) << c.what;
        EXPECT_EQ(points, std::vector<CDPoint>(c.count, unchanged)) << c.what;
    }

    // The caret is 0.9 of the line, so it fits any line.
    std::vector<CDPoint> caret(3, unchanged);
    CDPoint lineEnd = unchanged;
    // 0.9 of a 10-pixel line still leaves a caret, so this succeeds where the triangle failed.
    EXPECT_TRUE(m_canvas.ComputeArrowHead(tip, AtPixel(789, 499), 0.0, lineEnd, 2, caret));

    // A slash through a tip on the page's right edge sticks out of the page:
    // written all the same, but a failure.
    std::vector<CDPoint> slash(2, unchanged);
    lineEnd = unchanged;
    // The slash point at x 1007 lies beyond pixel 999, the page's last.
    EXPECT_FALSE(m_canvas.ComputeArrowHead(AtPixel(999, 499), from, 0.0, lineEnd, 1, slash));
    ExpectNear(slash[0], AtPixel(991, 507));
    ExpectNear(slash[1], AtPixel(1007, 491));
    ExpectNear(lineEnd, AtPixel(975, 499));
}

TEST_F(CanvasTest, ArrowHeadSurvivesATipScrolledPastTheWindowEdge)
{
    // The window shows the right half of the page, or its bottom half; the
    // tip lies left of (above) the window, at negative device coordinates.
    struct Case
    {
        const char* what;
        COrientedRect view;
        CDPoint tip;
        CDPoint from;
        CDPoint back; // page direction from the tip toward the line
    };
    const Case cases[] = {
        {"left", COrientedRect::FromVectors(CDPoint(0.5, 0), CDPoint(0, 1), CDPoint(0.5, 0)),
         CDPoint(0.3, 0.5), CDPoint(0.9, 0.5), CDPoint(1, 0)},
        {"top", COrientedRect::FromVectors(CDPoint(1, 0), CDPoint(0, 0.5), CDPoint(0, 0)), CDPoint(0.5, 0.8),
         CDPoint(0.5, 0.2), CDPoint(0, -1)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(m_canvas.SetView(c.view));
        for (int type = 1; type <= 6; ++type)
        {
            // Point counts per type: 2 for the slash, 3 for types 2 to 4, 4 for types 5 and 6.
            std::vector<CDPoint> points(type == 1 ? 2 : type <= 4 ? 3 : 4, CDPoint(0.5, 0.5));
            CDPoint lineEnd = c.from;
            ASSERT_TRUE(m_canvas.ComputeArrowHead(c.tip, c.from, 0.0, lineEnd, type, points)) << type;
            // The line end lies between tip and tail, within a pixel of the line.
            const CDPoint along = lineEnd - c.tip;
            // A dot product with the back direction checks that the line end lies on the tail side
            // of the tip.
            EXPECT_GT(along.X() * c.back.X() + along.Y() * c.back.Y(), 0.005) << type;
            // A cross product with the back direction checks that the line end stays within a
            // pixel's width of the line itself.
            EXPECT_LT(std::fabs(along.X() * c.back.Y() - along.Y() * c.back.X()), 0.001) << type;
            // For every type except the slash, the second head point is the tip.
            if (type > 1)
                ExpectNear(points[1], c.tip, 0.001);
        }
    }
}

TEST_F(CanvasTest, ArrowHeadSkipsHeadPointsTheListDoesNotHold)
{
    std::vector<CDPoint> points(2, CDPoint(0.5, 0.5));
    CDPoint lineEnd(0.5, 0.5);
    // Type 6 with only two slots still succeeds, filling just the first barb and the tip.
    EXPECT_TRUE(m_canvas.ComputeArrowHead(AtPixel(799, 499), AtPixel(199, 499), 0.0, lineEnd, 6, points));
    ASSERT_EQ(points.size(), 2u);
    ExpectNear(points[0], AtPixel(775, 507));
    ExpectNear(points[1], AtPixel(799, 499));
}

TEST_F(CanvasTest, ConstrainSquareTakesTheLongerOrShorterSide)
{
    const CDPoint first(0.2, 0.2);
    struct Case
    {
        CDPoint second;
        bool longer;
        CDPoint result;
    };
    // Device sides of 301 and 101 pixels; the square is mapped back one
    // pixel larger.
    const Case cases[] = {
        {CDPoint(0.5, 0.3), true, CDPoint(0.502, 0.502)},  {CDPoint(0.5, 0.3), false, CDPoint(0.302, 0.302)},
        {CDPoint(0.1, 0.5), true, CDPoint(-0.102, 0.502)}, {CDPoint(0.1, 0.5), false, CDPoint(0.098, 0.302)},
        {CDPoint(0.1, 0.1), true, CDPoint(0.098, 0.098)},
    };
    for (const Case& c : cases)
    {
        CDPoint second = c.second;
        m_canvas.ConstrainSquare(first, second, c.longer);
        ExpectNear(second, c.result);
    }
}

TEST_F(CanvasTest, IsLargeEnoughComparesWidthPlusHeight)
{
    // 11 by 1 pixels.
    const std::vector<CDPoint> points{CDPoint(0.2, 0.2), CDPoint(0.21, 0.2), CDPoint(0.9, 0.9)};
    EXPECT_TRUE(m_canvas.IsLargeEnough(points, 3));
    EXPECT_FALSE(m_canvas.IsLargeEnough(points, 4));
    // A single point is never large enough, even against zero.
    EXPECT_FALSE(m_canvas.IsLargeEnough(std::vector<CDPoint>{CDPoint(0.2, 0.2)}, 0));
}

TEST_F(CanvasTest, RecordingCanvasKeepsPenBrushAndDeviceState)
{
    const CVColor red(255, 0, 0);
    // Setting the same pen twice returns false the second time, yet both calls are recorded, as
    // the count at the end shows.
    EXPECT_TRUE(m_canvas.SetPen(&red, 2, 0.01));
    EXPECT_FALSE(m_canvas.SetPen(&red, 2, 0.01));
    EXPECT_TRUE(m_canvas.SetBrush(&red, 1, false));
    EXPECT_TRUE(m_canvas.SetBrush(nullptr, 0, false));
    m_canvas.DrawLine(CDPoint(0.1, 0.1), CDPoint(0.2, 0.2));

    const Call* line = m_canvas.LastOf("DrawLine");
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->pen.hasColor);
    EXPECT_EQ(line->pen.color, red);
    EXPECT_EQ(line->pen.style, 2);
    // Page width 0.01 is 10 device pixels in the recorded pen.
    EXPECT_EQ(line->pen.deviceWidth, 10);
    EXPECT_FALSE(line->brush.hasColor);
    EXPECT_EQ(m_canvas.PenWidth(), 10);
    // The recorded SetPen arguments are the colour flag, the RGB values and the style.
    EXPECT_EQ(m_canvas.LastOf("SetPen")->ints, (std::vector<int>{1, 255, 0, 0, 2}));

    m_canvas.SelectDefaultPenBrush();
    EXPECT_EQ(m_canvas.CurrentPen().style, 1);
    // Restoring brings back the pen that was in force before the defaults were selected.
    m_canvas.RestorePenBrush();
    EXPECT_EQ(m_canvas.CurrentPen().color, red);

    m_canvas.SetKeys(true, false, true);
    EXPECT_TRUE(m_canvas.IsControlDown());
    EXPECT_FALSE(m_canvas.IsShiftDown());
    EXPECT_TRUE(m_canvas.IsAltDown());
    EXPECT_TRUE(m_canvas.IsDeleteKey(46));
    EXPECT_TRUE(m_canvas.IsDeleteKey2(99));
    EXPECT_FALSE(m_canvas.IsDeleteKey(99));

    // A clone draws on the same device and into the same recording.
    std::unique_ptr<CCanvas> clone = m_canvas.Clone();
    // Capture set through the clone is seen by the original, since both share one device.
    clone->SetCapture();
    EXPECT_TRUE(m_canvas.HasCapture());
    // The clone starts with its map unset, so a view is set on it before it draws.
    ASSERT_TRUE(ShowWholePage(*clone));
    clone->PushRotation(CDPoint(0.5, 0.5), CAngle(90.0), 1.0);
    clone->DrawRectangle(CDRect(CDPoint(0.1, 0.1), CDPoint(0.2, 0.2)));
    clone->PopTransform();
    // The rectangle was drawn while one rotation was pushed; popping returns the depth to 0.
    EXPECT_EQ(m_canvas.LastOf("DrawRectangle")->transformDepth, 1);
    EXPECT_EQ(m_canvas.TransformDepth(), 0);

    // The shared recording also logs the Clone call itself, between the pen and brush calls and
    // the clone's own calls.
    EXPECT_EQ(m_canvas.Names(),
              (std::vector<std::string>{"SetPen", "SetPen", "SetBrush", "SetBrush", "DrawLine",
                                        "SelectDefaultPenBrush", "RestorePenBrush", "Clone", "SetCapture",
                                        "PushRotation", "DrawRectangle", "PopTransform"}));
    EXPECT_EQ(m_canvas.CountOf("SetPen"), 2);
    m_canvas.Clear();
    EXPECT_TRUE(m_canvas.Calls().empty());
}
