/*
 * Tests the mapping from page coordinates to device pixels in CViewMap and its underlying
 * CRegionMap. A parameterised fixture sets up a map as a canvas window does: an extended range of
 * plus and minus M for two values of M, an 800 by 600 visible rectangle, and the unit page as the
 * view. Far from the origin an exact device coordinate c lands on pixel c - 1, halves going down
 * and -1 held at 0; on the origin's side the coordinate is truncated. Views that would push the
 * page outside the extended range are refused without any report. Broken invariants are caught by
 * an InvariantCapture and checked by their texts.
 */
#include "vmap.h"

#include "geometry_print.h"
#include "invariant_capture.h"
#include "param_name.h"
#include "recording_canvas.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
// The whole page, [0, 1] on both axes.
COrientedRect Unit()
{
    return COrientedRect().UnitRect();
}

// An axis-aligned region of the given size whose lower-left corner is at the origin given.
COrientedRect Region(CDPoint origin, double width, double height)
{
    return COrientedRect::FromVectors(CDPoint(width, 0), CDPoint(0, height), origin);
}

// As the canvas sets a window up: the extended rectangle [-M, M) on both
// axes, the visible rectangle [0, width) x [0, height), the origin (0, 0).
CViewMap WindowMap(LONG maxDevice, LONG width, LONG height)
{
    CViewMap map;
    map.SetExtendedMapSize(DeviceRect(-maxDevice, -maxDevice, maxDevice, maxDevice));
    map.SetMapSize(DeviceRect(0, 0, width, height));
    map.SetOrigin(CLPoint(0, 0));
    return map;
}

// The two device ranges a canvas chooses between.
class ViewMapOnWindow : public testing::TestWithParam<LONG>
{
protected:
    // An ASSERT here stops the test before its body runs if the unit page cannot be shown.
    void SetUp() override
    {
        m_map = WindowMap(GetParam(), 800, 600);
        ASSERT_TRUE(m_map.TrySetViewRegion(Unit()));
    }

    CViewMap m_map;
    // Built fresh for each test, so it holds only the reports raised during that test.
    InvariantCapture m_capture;
};
} // namespace

TEST_P(ViewMapOnWindow, PageFillingTheWindowMapsCornersToTheEdgePixels)
{
    struct Case
    {
        CDPoint page;
        CLPoint pixel;
    };
    // Page y grows upwards: page y 1 is pixel row 0, and page x 1 is device 800, so pixel 799.
    const Case cases[] = {
        {{0, 1}, {0, 0}},     {{1, 1}, {799, 0}},       {{0, 0}, {0, 599}},
        {{1, 0}, {799, 599}}, {{0.5, 0.5}, {399, 299}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_map.MapPoint(c.page), c.pixel) << c.page.X() << "," << c.page.Y();

    // The exact mapping also subtracts one: page 0.5 is device 400 across and 300 down, so 399 and
    // 299.
    const CDPoint centre = m_map.MapPointExact(CDPoint(0.5, 0.5));
    EXPECT_NEAR(centre.X(), 399, 1e-6);
    EXPECT_NEAR(centre.Y(), 299, 1e-6);
    EXPECT_TRUE(m_capture.Empty()) << m_capture.Texts().front();
}

TEST_P(ViewMapOnWindow, ExactDeviceCoordinatesLandOnThePixelBelowWithHalvesGoingDown)
{
    struct Case
    {
        double device;
        LONG pixel;
    };
    // The pixel is the device coordinate rounded with halves going down, less one: 10.2 gives 10 -
    // 1 = 9, 10.5 gives 9, 10.6 gives 10, and 0.4 gives -1, which is held at 0.
    const Case cases[] = {{10.2, 9}, {10.5, 9}, {10.6, 10}, {0.4, 0}, {0, 0}, {1, 0}, {1.6, 1}, {300, 299}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(m_map.MapPoint(CDPoint(c.device / 800, 0.5)).X(), c.pixel) << "x " << c.device;
        // Device y counts down from the top, so the page y for device c is 1 - c / 600.
        EXPECT_EQ(m_map.MapPoint(CDPoint(0.5, 1 - c.device / 600)).Y(), c.pixel) << "y " << c.device;
    }
}

TEST_P(ViewMapOnWindow, PixelRegionAndDeviceToWorld)
{
    // Pixel (0, 0) covers device x [0, 1] and the top row, so page y from 1 - 1/600 to 1.
    const CDRect cell = m_map.DevicePointRegion(CLPoint(0, 0)).BoundingRect();
    EXPECT_NEAR(cell.MinX(), 0, 1e-9);
    EXPECT_NEAR(cell.MaxX(), 1.0 / 800, 1e-9);
    EXPECT_NEAR(cell.MinY(), 1 - 1.0 / 600, 1e-9);
    EXPECT_NEAR(cell.MaxY(), 1, 1e-9);

    // One pixel beyond on the right and at the bottom.
    const CDRect world = m_map.DeviceToWorld(DeviceRect(0, 0, 800, 600));
    EXPECT_NEAR(world.MinX(), 0, 1e-9);
    EXPECT_NEAR(world.MaxX(), 801.0 / 800, 1e-9);
    EXPECT_NEAR(world.MinY(), -1.0 / 600, 1e-9);
    EXPECT_NEAR(world.MaxY(), 1, 1e-9);
    EXPECT_TRUE(m_capture.Empty());
}

TEST_P(ViewMapOnWindow, CanvasMeasures)
{
    const CDPoint pixel = m_map.PixelSize();
    EXPECT_NEAR(pixel.X(), 1.0 / 800, 1e-9);
    EXPECT_NEAR(pixel.Y(), 1.0 / 600, 1e-9);

    // A tolerance of 2 comes out as the size of 3 pixels on each axis.
    const CDPoint tolerance = m_map.ToleranceWorldSize(2);
    EXPECT_NEAR(tolerance.X(), 3.0 / 800, 1e-9);
    EXPECT_NEAR(tolerance.Y(), 3.0 / 600, 1e-9);

    // Where an exact coordinate c lands on pixel c - 1: pixel 0 is the
    // point at device coordinate 1.
    const CDPoint first = m_map.DeviceToWorld(CLPoint(0, 0));
    EXPECT_NEAR(first.X(), 1.0 / 800, 1e-9);
    EXPECT_NEAR(first.Y(), 1 - 1.0 / 600, 1e-9);

    // Measured from the pixel of the page origin, which sits on the clamped
    // column 0 (device x 0 would be pixel -1): x comes out one short when v
    // lies on the page and one long when it points left of it.
    EXPECT_EQ(m_map.WorldSizeToDevice(CDPoint(0.5, 0.5)), CLPoint(399, 300));
    // x ends at device -200, pixel -201, which is 201 from column 0; y ends at device 900, pixel
    // 899, 300 rows below row 599. Both sizes come out positive.
    EXPECT_EQ(m_map.WorldSizeToDevice(CDPoint(-0.25, -0.5)), CLPoint(201, 300));
    // y 0.25 ends at device 450, pixel 449, 150 rows above row 599; a zero x stays zero.
    EXPECT_EQ(m_map.WorldSizeToDevice(CDPoint(0, 0.25)), CLPoint(0, 150));
    EXPECT_TRUE(m_capture.Empty());
}

TEST_P(ViewMapOnWindow, ZoomCapRefusesViewsThatPushThePageOutOfTheDeviceRange)
{
    const double m = GetParam();
    struct Case
    {
        const char* name;
        COrientedRect region;
        bool accepted;
    };
    // The page is 800 / s pixels wide in a view region s page units wide.
    const Case cases[] = {
        {"four times the page", Region({-1.5, -1.5}, 4, 4), true},
        {"page just fits", Region({0, 0}, 800 / (m - 1), 800 / (m - 1)), true},
        {"page too wide", Region({0, 0}, 800 / (m + 1), 800 / (m + 1)), false},
        {"zoomed far in", Region({0.5, 0.5}, 1e-9, 1e-9), false},
        {"page shifted left but inside", Region({m / 800 - 2, 0}, 1, 1), true},
        {"page shifted out to the left", Region({m / 800 + 1, 0}, 1, 1), false},
        {"page shifted out to the top", Region({0, -(m / 600 + 1)}, 1, 1), false},
    };
    for (const Case& c : cases)
    {
        // A copy, so every case starts from the unit view of the fixture's map.
        CViewMap map = m_map;
        // WouldLeavePage only asks; TrySetViewRegion must give the same answer and take the region
        // only when it is accepted.
        EXPECT_EQ(map.WouldLeavePage(c.region), !c.accepted) << c.name;
        EXPECT_EQ(map.TrySetViewRegion(c.region), c.accepted) << c.name;
        if (c.accepted)
        {
            EXPECT_EQ(map.ViewRegion(), c.region) << c.name;
            EXPECT_FALSE(map.IsOutOfPage()) << c.name;
        }
        else
        {
            // The old view stays in place.
            EXPECT_EQ(map.ViewRegion(), Unit()) << c.name;
            EXPECT_EQ(map.MapPoint(CDPoint(0.5, 0.5)), CLPoint(399, 299)) << c.name;
            EXPECT_EQ(map.RegionMap().MappedRegion(), m_map.RegionMap().MappedRegion()) << c.name;
        }
    }
    // Refusal is silent: it is a result, not a broken invariant.
    EXPECT_TRUE(m_capture.Empty()) << m_capture.Texts().front();
}

TEST_P(ViewMapOnWindow, FourTimesThePageShowsItInTheMiddle)
{
    // The page fills a quarter of the view, 200 by 150 pixels in the middle.
    ASSERT_TRUE(m_map.TrySetViewRegion(Region({-1.5, -1.5}, 4, 4)));
    // Page x 0 is 1.5/4 of 800, device 300, pixel 299; page y 1 is (1 - 2.5/4) of 600, device 225,
    // pixel 224.
    EXPECT_EQ(m_map.MapPoint(CDPoint(0, 1)), CLPoint(299, 224));
    EXPECT_EQ(m_map.MapPoint(CDPoint(1, 0)), CLPoint(499, 374));
    EXPECT_TRUE(m_capture.Empty());
}

TEST_P(ViewMapOnWindow, NewWindowSizeKeepsTheViewRegion)
{
    // The mapping is worked out again for the smaller window with the same region, so the page
    // centre moves to device (200, 150), pixel (199, 149).
    m_map.SetMapSize(DeviceRect(0, 0, 400, 300));
    EXPECT_EQ(m_map.ViewRegion(), Unit());
    EXPECT_EQ(m_map.MapPoint(CDPoint(0.5, 0.5)), CLPoint(199, 149));
    EXPECT_EQ(m_map.MapPoint(CDPoint(1, 0)), CLPoint(399, 299));
    EXPECT_TRUE(m_capture.Empty());
}

TEST_P(ViewMapOnWindow, PointOutsideTheExtendedRegionIsReportedAndClamped)
{
    const double m = GetParam();
    // Device x 2m lies outside the extended range [-m, m).
    const CDPoint far(2 * m / 800, 0.5);

    CLPoint untouched(7, 7);
    // The region map answers false and leaves the output as it was, with no report.
    EXPECT_FALSE(m_map.RegionMap().MapPoint(far, untouched));
    EXPECT_EQ(untouched, CLPoint(7, 7));
    EXPECT_TRUE(m_capture.Empty());

    const CLPoint pixel = m_map.MapPoint(far);
    // The view map reports the failure as a broken invariant, then holds x at m - 1; y 0.5 lands
    // on row 299 as usual.
    EXPECT_EQ(m_capture.Texts(), std::vector<std::string>{"successful == true"});
    EXPECT_EQ(m_capture.Reports().front().file, "vmap.h");
    EXPECT_EQ(pixel, CLPoint(GetParam() - 1, 299));
}

TEST_P(ViewMapOnWindow, PointsMappedTogetherLandWhereEachLandsAlone)
{
    const double m = GetParam();
    // Inside, on the page's edges and corners, fractions on both sides of a
    // pixel's edge, beyond the visible rectangle, and outside the extended
    // region on either side.
    const CDPoint world[] = {{0.5, 0.5},
                             {0, 0},
                             {1, 1},
                             {0.3, 0.7},
                             {399.5 / 800, 0.25},
                             {400.5 / 800, 1 - 299.5 / 600},
                             {-0.25, 1.5},
                             {2 * m / 800, 0.5},
                             {0.125, -2 * m / 600},
                             {1e-9, 1 - 1e-9}};
    constexpr size_t kCount = sizeof(world) / sizeof(world[0]);
    std::vector<CLPoint> alone;
    for (const CDPoint& p : world)
        alone.push_back(m_map.MapPoint(p));
    const std::vector<std::string> reportedAlone = m_capture.Texts();
    ASSERT_EQ(reportedAlone.size(), 2u);
    m_capture.Clear();

    CLPoint together[kCount];
    // Mapping all the points at once must give the same pixels and raise the same reports in the
    // same order.
    m_map.MapPoints(world, together);
    for (size_t i = 0; i < kCount; ++i)
        EXPECT_EQ(together[i], alone[i]) << "point " << i;
    EXPECT_EQ(m_capture.Texts(), reportedAlone);
    for (const InvariantReport& report : m_capture.Reports())
        EXPECT_EQ(report.file, "vmap.h");
}

// A 30-bit and a 16-bit device range; PrintedParamName gives each instance its name.
INSTANTIATE_TEST_SUITE_P(DeviceRanges, ViewMapOnWindow, testing::Values(0x3FFFFFFF, 0x7FFF),
                         PrintedParamName());

TEST(CViewMap, DeviceToWorldOfAPixelMapsBackToThePixel)
{
    // A click turned into a page point, or a head shaped in pixels, must
    // land where it was made when drawn. The device pixel -1 is the one
    // exception: nothing lands there, its coordinates go to pixel 0.
    struct Case
    {
        const char* name;
        LONG maxDevice;
        CLRect window;
        COrientedRect view;
    };
    // A square region of the given size centred on the page centre and turned by the given degrees
    // about that centre.
    const auto turned = [](double degrees, double size)
    {
        const COrientedRect turn = COrientedRect(CDPoint(-0.5, -0.5)) * COrientedRect(CAngle(degrees)) *
                                   COrientedRect(CDPoint(0.5, 0.5));
        return turn * Region({0.5 - size / 2, 0.5 - size / 2}, size, size);
    };
    const Case cases[] = {
        {"page fills 1000 pixels", 0x3FFFFFFF, DeviceRect(0, 0, 1000, 1000), Unit()},
        {"page fills 800 x 600, 16-bit device", 0x7FFF, DeviceRect(0, 0, 800, 600), Unit()},
        {"four times the page", 0x3FFFFFFF, DeviceRect(0, 0, 800, 600), Region({-1.5, -1.5}, 4, 4)},
        {"a thousandth of the page", 0x3FFFFFFF, DeviceRect(0, 0, 1000, 1000),
         Region({0.3, 0.6}, 1e-3, 1e-3)},
        {"near the zoom cap", 0x7FFF, DeviceRect(0, 0, 1000, 1000), Region({0.5, 0.5}, 1000.0 / 65000, 0.02)},
        {"a million pixels a page unit", 0x3FFFFFFF, DeviceRect(0, 0, 997, 991),
         Region({0.25, 0.5}, 1e-3, 1e-3)},
        {"quarter turn", 0x3FFFFFFF, DeviceRect(0, 0, 1000, 700), turned(90, 1.2)},
        {"odd turn", 0x3FFFFFFF, DeviceRect(0, 0, 640, 480), turned(30, 1.5)},
        {"one pixel", 0x3FFFFFFF, DeviceRect(0, 0, 1, 1), Unit()},
        {"printed band", 0x7FFF, DeviceRect(100, 50, 700, 450), Region({0, -0.5}, 1, 2)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CRecordingCanvas canvas;
        canvas.SetMaxDeviceCoordinate(c.maxDevice);
        canvas.SetMapSize(c.window);
        ASSERT_TRUE(canvas.SetView(c.view));
        // Every column and every row of the window, and beyond it.
        const CLRect& w = c.window;
        // Pixels far outside the window on both sides are checked as well as those inside.
        std::vector<LONG> xs = {-1000, -2, w.Right(), w.Right() + 1, 30000};
        std::vector<LONG> ys = {-12345, -2, w.Bottom(), w.Bottom() + 3, 30000};
        for (LONG x = w.Left(); x < w.Right(); ++x)
            xs.push_back(x);
        for (LONG y = w.Top(); y < w.Bottom(); ++y)
            ys.push_back(y);
        const LONG middleX = (w.Left() + w.Right()) / 2;
        const LONG middleY = (w.Top() + w.Bottom()) / 2;
        std::vector<CLPoint> pixels;
        // Every column is checked on the top, middle and bottom rows, and every row on the left,
        // middle and right columns.
        for (const LONG x : xs)
            for (const LONG y : {w.Top(), middleY, w.Bottom() - 1})
                pixels.emplace_back(x, y);
        for (const LONG y : ys)
            for (const LONG x : {w.Left(), middleX, w.Right() - 1})
                pixels.emplace_back(x, y);
        for (const CLPoint& pixel : pixels)
            ASSERT_EQ(canvas.WorldToDevice(canvas.DeviceToWorld(pixel)), pixel);
        // Pixel -1 is checked only for windows starting at column 0, where it is the column next
        // to the window.
        if (c.window.Left() == 0)
        {
            EXPECT_EQ(canvas.WorldToDevice(canvas.DeviceToWorld(CLPoint(-1, 5))).X(), 0);
        }
    }
}

TEST(CRegionMap, RoundingDependsOnTheSideOfTheOrigin)
{
    // A unit region on [0, 1024): device coordinates are exact in doubles.
    struct Case
    {
        LONG origin;
        double device;
        LONG pixel;
    };
    // At origin 0, 1023.5 rounds down to 1023 and so lands on 1022; at origin 1024, 10.9 truncates
    // to 10, and 1024 itself is taken as 1023.
    const Case cases[] = {
        // Far from the origin: rounded from the high edge, halves downwards.
        {0, 10.2, 9},
        {0, 10.5, 9},
        {0, 10.6, 10},
        {0, 0.5, 0}, // -1 becomes 0
        {0, 1024, 1023},
        {0, 1023.5, 1022},
        // On the origin's side: truncated, the width itself becomes W - 1.
        {1024, 10.2, 10},
        {1024, 10.5, 10},
        {1024, 10.9, 10},
        {1024, 0, 0},
        {1024, 1024, 1023},
    };
    for (const Case& c : cases)
    {
        CRegionMap map;
        map.SetMapSize(CLRect(CLRange::FromLimits(0, 1024), CLRange::FromLimits(0, 1024)));
        map.SetMappedRegion(Unit());
        // The origin is set on both axes, so x and y test the same rounding.
        map.SetOrigin(CLPoint(c.origin, c.origin));
        CLPoint pixel;
        // The same device coordinate is used across and down; page y is flipped because device y
        // counts from the top.
        ASSERT_TRUE(map.MapPoint(CDPoint(c.device / 1024, 1 - c.device / 1024), pixel));
        EXPECT_EQ(pixel, CLPoint(c.pixel, c.pixel)) << "origin " << c.origin << " at " << c.device;
    }
}

TEST(CRegionMap, PixelPointLandsOnItsPixelOnEitherSideOfTheOrigin)
{
    // Truncated up to the origin, rounded from the far edge beyond it.
    for (const LONG origin : {0, 300, 1024})
    {
        CRegionMap map;
        // Origins at the start, the middle and the far end of x, with y at half, cover both kinds
        // of rounding on both axes.
        map.SetMapSize(CLRect(CLRange::FromLimits(0, 1024), CLRange::FromLimits(0, 512)));
        map.SetMappedRegion(Region({0.25, -0.5}, 2, 3));
        map.SetOrigin(CLPoint(origin, origin / 2));
        for (LONG i = 0; i < 1024; ++i)
        {
            // Rows are spread over all 512 rows by stepping 7 at a time.
            const CLPoint wanted(i, (i * 7) % 512);
            CLPoint pixel;
            ASSERT_TRUE(map.MapPoint(map.PixelPoint(wanted), pixel));
            ASSERT_EQ(pixel, wanted) << "origin " << origin;
        }
    }
}

TEST(CRegionMap, ExactMappingKeepsFractions)
{
    CRegionMap map;
    map.SetMapSize(CLRect(CLRange::FromLimits(0, 1024), CLRange::FromLimits(0, 512)));
    map.SetMappedRegion(Unit());
    map.SetOrigin(CLPoint(0, 0));
    CDPoint device;
    // At origin 0 the exact mapping subtracts one from both coordinates; at the far corner it
    // leaves them as they are.
    ASSERT_TRUE(map.MapPointExact(CDPoint(10.5 / 1024, 1 - 20.25 / 512), device));
    EXPECT_EQ(device, CDPoint(9.5, 19.25));
    map.SetOrigin(CLPoint(1024, 512));
    ASSERT_TRUE(map.MapPointExact(CDPoint(10.5 / 1024, 1 - 20.25 / 512), device));
    EXPECT_EQ(device, CDPoint(10.5, 20.25));
    const CDPoint before = device;
    // Page x 1.5 falls beyond the mapped range, so the call fails and the output stays unchanged.
    EXPECT_FALSE(map.MapPointExact(CDPoint(1.5, 0.5), device));
    EXPECT_EQ(device, before);
}

TEST(CViewMap, UpdateWaitsForSizesAndViewRegion)
{
    InvariantCapture capture;
    CViewMap map;
    map.SetExtendedMapSize(DeviceRect(-0x7FFF, -0x7FFF, 0x7FFF, 0x7FFF));
    map.SetMapSize(DeviceRect(0, 0, 800, 600));
    // The region map is built only after both sizes and the view region are all set, in whichever
    // order they come.
    EXPECT_FALSE(map.IsViewRegionSet());
    EXPECT_FALSE(map.RegionMap().MappedRegion().IsInitialized());

    CViewMap regionFirst;
    regionFirst.SetViewRegion(Unit());
    regionFirst.SetMapSize(DeviceRect(0, 0, 800, 600));
    EXPECT_FALSE(regionFirst.RegionMap().MappedRegion().IsInitialized());
    // Setting the last of the three, here the extended size, builds the mapping.
    regionFirst.SetExtendedMapSize(DeviceRect(-0x7FFF, -0x7FFF, 0x7FFF, 0x7FFF));
    EXPECT_TRUE(regionFirst.RegionMap().MappedRegion().IsInitialized());
    EXPECT_TRUE(capture.Empty()) << capture.Texts().front();
}

TEST(CViewMap, BrokenInvariantsAreReportedByEveryMappingOperation)
{
    using Texts = std::vector<std::string>;
    const std::string pageText = "m_map.MappedRegion().Encloses(COrientedRect().UnitRect())";
    struct Case
    {
        const char* name;
        CLRect extended;
        CLRect visible;
        COrientedRect region;
        Texts reports;
    };
    const CLRect extended = DeviceRect(-0x7FFF, -0x7FFF, 0x7FFF, 0x7FFF);
    // A visible width of 0x8000 exceeds the 0x7FFF range. A region 0.001 wide makes the page
    // 800000 pixels wide, beyond the extended range. Zero sizes add reports of their own before
    // the page check.
    const Case cases[] = {
        {"sound", extended, DeviceRect(0, 0, 800, 600), Unit(), {}},
        {"visible rectangle not inside the extended one",
         extended,
         DeviceRect(0, 0, 0x8000, 600),
         Region({-1.5, -1.5}, 4, 4),
         {"m_map.MapSize().Encloses(m_mapSize)"}},
        {"page outside the extended region",
         extended,
         DeviceRect(0, 0, 800, 600),
         Region({0, 0}, 0.001, 0.001),
         {pageText}},
        {"empty visible rectangle",
         extended,
         DeviceRect(0, 0, 0, 600),
         Unit(),
         {"m_mapSize.Width() != 0", pageText}},
        {"empty extended rectangle",
         DeviceRect(0, 0, 800, 0),
         DeviceRect(0, 0, 800, 0),
         Unit(),
         {"m_mapSize.Height() != 0", "m_mapSize.Height() != 0", pageText}},
    };
    for (const Case& c : cases)
    {
        CViewMap map;
        map.SetExtendedMapSize(c.extended);
        map.SetMapSize(c.visible);
        map.SetOrigin(CLPoint(0, 0));
        map.SetViewRegion(c.region);
        // Made after the setters, so only reports from AssertValid and from the operations below
        // are counted.
        InvariantCapture capture;
        map.AssertValid();
        EXPECT_EQ(capture.Texts(), c.reports) << c.name;
        for (const InvariantReport& report : capture.Reports())
            EXPECT_EQ(report.file, "vmap.h") << c.name;
        // Every mapping operation checks first, and then goes on.
        const std::function<void()> operations[] = {
            [&] { (void)map.MapPointExact(CDPoint(0.5, 0.5)); },
            [&] { (void)map.DevicePointRegion(CLPoint(0, 0)); },
            [&] { (void)map.DeviceToWorld(DeviceRect(0, 0, 1, 1)); },
            [&] { (void)map.PixelSize(); },
            [&]
            {
                const CDPoint world[2] = {CDPoint(0.25, 0.25), CDPoint(0.75, 0.5)};
                CLPoint device[2];
                map.MapPoints(world, device);
            },
        };
        for (const auto& operation : operations)
        {
            capture.Clear();
            operation();
            const Texts texts = capture.Texts();
            ASSERT_GE(texts.size(), c.reports.size()) << c.name;
            // Each operation must raise the case's reports first; anything after them is allowed,
            // except in the sound case.
            EXPECT_EQ(Texts(texts.begin(), texts.begin() + c.reports.size()), c.reports) << c.name;
            if (c.reports.empty())
            {
                EXPECT_TRUE(texts.empty()) << c.name;
            }
        }
    }
}

TEST(CViewMap, SizeAccessorsCheckInitialisedSizes)
{
    InvariantCapture capture;
    CViewMap map;
    // Sizes never set read as uninitialised and raise no report.
    EXPECT_FALSE(map.MapSize().IsInitialized());
    EXPECT_FALSE(map.ExtendedMapSize().IsInitialized());
    EXPECT_TRUE(capture.Empty());

    map.SetExtendedMapSize(DeviceRect(0, 0, 0, 10));
    map.SetMapSize(DeviceRect(0, 0, 10, 0));
    (void)map.ExtendedMapSize();
    (void)map.MapSize();
    // Once set, a zero extended width and a zero visible height are each reported when read.
    EXPECT_EQ(capture.Texts(),
              (std::vector<std::string>{"m_map.MapSize().Width() != 0", "m_mapSize.Height() != 0"}));
}
