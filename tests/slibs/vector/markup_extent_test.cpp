/*
 * Tests CMarkupExtent, which maps page-file coordinates into the unit square. A point has the
 * origin subtracted and is divided by the width and height. The result is then turned about the
 * square's centre when the angle lies strictly between 0 and 360. The tests also cover how line
 * widths scale with the page and which extents count as usable.
 */
#include "markup_extent.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{

TEST(MarkupExtent, MapsFileCoordinatesIntoTheUnitSquare)
{
    const struct
    {
        // Constructed as (originX, originY, width, height, angle), or from two corner points and
        // an angle.
        CMarkupExtent extent;
        CDPoint point;
        CDPoint mapped;
    } cases[] = {
        {CMarkupExtent(), CDPoint(0.25, 0.75), CDPoint(0.25, 0.75)},
        {CMarkupExtent(1, 2, 4, 2, 0), CDPoint(3, 3), CDPoint(0.5, 0.5)},
        {CMarkupExtent(CDPoint(1, 2), CDPoint(5, 4), 0), CDPoint(5, 2), CDPoint(1, 0)},
        {CMarkupExtent(0, 0, 2, 2, 0), CDPoint(-1, 4), CDPoint(-0.5, 2)},
        // The page centre stays where it is under any turn.
        {CMarkupExtent(0, 0, 1, 1, 90), CDPoint(0.5, 0.5), CDPoint(0.5, 0.5)},
        {CMarkupExtent(0, 0, 2, 2, 37), CDPoint(1, 1), CDPoint(0.5, 0.5)},
        // Turned with the rotation map of the angle (clockwise with y up).
        {CMarkupExtent(0, 0, 1, 1, 90), CDPoint(1, 0.5), CDPoint(0.5, 0)},
        {CMarkupExtent(0, 0, 1, 1, 180), CDPoint(1, 0.25), CDPoint(0, 0.75)},
        {CMarkupExtent(0, 0, 2, 1, 270), CDPoint(2, 0.5), CDPoint(0.5, 1)},
        // Only angles strictly between 0 and 360 turn.
        {CMarkupExtent(0, 0, 1, 1, 360), CDPoint(1, 0.5), CDPoint(1, 0.5)},
        {CMarkupExtent(0, 0, 1, 1, -90), CDPoint(1, 0.5), CDPoint(1, 0.5)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "angle " << c.extent.m_angle << " point " << c.point.X() << ", " << c.point.Y());
        const CDPoint mapped = c.extent.Map(c.point);
        EXPECT_NEAR(mapped.X(), c.mapped.X(), 1e-12);
        EXPECT_NEAR(mapped.Y(), c.mapped.Y(), 1e-12);

        CDPoint inPlace = c.point;
        MapPagePoint(inPlace, c.extent);
        // The free function must give bit-for-bit the same result as Map, not just a near one.
        EXPECT_EQ(inPlace, mapped);
    }
}

TEST(MarkupExtent, LineWidthsScaleWithThePage)
{
    EXPECT_DOUBLE_EQ(CMarkupExtent().MapLength(0.01), 0.01);
    // A width is divided by the page width: 0.004 / 2 = 0.002.
    EXPECT_DOUBLE_EQ(CMarkupExtent(0, 0, 2, 2, 0).MapLength(0.004), 0.002);
    EXPECT_NEAR(CMarkupExtent(5, 5, 2, 4, 0).MapLength(0.01), 0.005, 1e-15); // the origin plays no part
    // A quarter turn measures the width along the page's height.
    EXPECT_NEAR(CMarkupExtent(0, 0, 2, 4, 90).MapLength(0.01), 0.0025, 1e-15);
}

TEST(MarkupExtent, OnlyAPageWithAnAreaCanMap)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        CMarkupExtent extent;
        bool usable;
    } cases[] = {
        {CMarkupExtent(), true},
        {CMarkupExtent(-3, 2, -2, 0.5, 720), true}, // any turn; a negative size mirrors
        {CMarkupExtent(0, 0, 0, 1, 0), false},
        {CMarkupExtent(0, 0, 1, 0, 0), false},
        {CMarkupExtent(0, 0, -0.0, 1, 0), false},
        {CMarkupExtent(0, 0, inf, 1, 0), false},
        {CMarkupExtent(0, 0, 1, nan, 0), false},
        {CMarkupExtent(nan, 0, 1, 1, 0), false},
        {CMarkupExtent(0, -inf, 1, 1, 0), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.extent.IsUsable(), c.usable) << c.extent.m_originX << ' ' << c.extent.m_originY << ' '
                                                 << c.extent.m_width << ' ' << c.extent.m_height;
}

} // namespace
