/*
 * Checks the point, range, rectangle and angle value types. A default-constructed value holds the
 * unset markers, and IsInitialized decides from the first member only. When a later member
 * disagrees, it raises reports that an InvariantCapture collects, leaving the result unchanged.
 * Integer ranges are half-open and double ranges closed, and constructors given unordered values
 * sort them, while FromLimits keeps them raw. Further tests cover clipping and overhang against
 * the unit square, and angle normalisation together with wrapping on arithmetic.
 */
#include "point_rect.h"

#include "geometry_print.h"
#include "invariant_capture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
const double kMarker = kUnsetDouble;

// FromLimits keeps low and high exactly as given, even when low is above high.
CDRange Limits(double low, double high)
{
    return CDRange::FromLimits(low, high);
}

// Takes both x limits and then both y limits, not two corner points.
CDRect Rect(double x0, double x1, double y0, double y1)
{
    return CDRect(Limits(x0, x1), Limits(y0, y1));
}
} // namespace

TEST(UnsetMarkers, AreTheLargestFiniteDoubleAndTheSmallestLong)
{
    // The double marker is the bit pattern of DBL_MAX, and the long marker is the most negative
    // 32-bit value; the initialised checks compare against these.
    EXPECT_EQ(std::bit_cast<uint64_t>(kUnsetDouble), 0x7FEFFFFFFFFFFFFFull);
    EXPECT_EQ(kUnsetDouble, 1.7976931348623157e308);
    EXPECT_EQ(static_cast<uint32_t>(kUnsetLong), 0x80000000u);
    EXPECT_FALSE(IsDoubleInitialized(kUnsetDouble));
    EXPECT_TRUE(IsDoubleInitialized(0.0));
    EXPECT_FALSE(IsLongInitialized(kUnsetLong));
    EXPECT_TRUE(IsLongInitialized(0));
}

TEST(UnsetMarkers, DefaultValuesHoldThemAndReadAsUnsetWithoutReports)
{
    InvariantCapture capture;
    EXPECT_EQ(CDPoint().X(), kMarker);
    EXPECT_EQ(CDPoint().Y(), kMarker);
    EXPECT_FALSE(CDPoint().IsInitialized());
    EXPECT_EQ(CDRange().Low(), kMarker);
    EXPECT_EQ(CDRect().MaxY(), kMarker);
    EXPECT_EQ(CLPoint().X(), kUnsetLong);
    EXPECT_FALSE(CLRange().IsInitialized());
    EXPECT_FALSE(CLRect().IsInitialized());
    EXPECT_FALSE(COrientedRect().IsInitialized());
    EXPECT_EQ(CAngle().Degrees(), kMarker);
    // gtest evaluates the streamed message only on failure, so front() is reached only when the
    // capture holds at least one report.
    EXPECT_TRUE(capture.Empty()) << capture.Texts().front();
}

TEST(UnsetMarkers, IsInitializedJudgesByTheFirstMemberAndReportsDisagreement)
{
    // These named ranges are captured by reference in the rect cases below.
    const CLRange unsetRange;
    const CLRange setRange(0, 9);
    struct Case
    {
        const char* name;
        std::function<bool()> isInitialized;
        bool expected;
        std::vector<std::string> reports;
    };
    const Case cases[] = {
        {"point set", [] { return CDPoint(0.5, 0.5).IsInitialized(); }, true, {}},
        {"point x unset, y set",
         [] { return CDPoint(kMarker, 0.5).IsInitialized(); },
         false,
         {"!(IsDoubleInitialized( m_y ))"}},
        {"point x set, y unset", [] { return CDPoint(0.5, kMarker).IsInitialized(); }, true, {}},
        {"range low unset, high set",
         [] { return CLRange::FromLimits(kUnsetLong, 5).IsInitialized(); },
         false,
         {"!(IsLongInitialized( m_highLimit ))"}},
        {"range low set, high unset",
         [] { return CLRange::FromLimits(5, kUnsetLong).IsInitialized(); },
         true,
         {}},
        {"rect x unset, y set",
         [&] { return CLRect(unsetRange, setRange).IsInitialized(); },
         false,
         {"!(m_yRange.IsInitialized())"}},
        {"rect x half set, y set",
         [&] { return CLRect(CLRange::FromLimits(kUnsetLong, 3), setRange).IsInitialized(); },
         false,
         {"!(IsLongInitialized( m_highLimit ))", "!(m_yRange.IsInitialized())"}},
        {"rect x set, y unset", [&] { return CLRect(setRange, unsetRange).IsInitialized(); }, true, {}},
        {"map x vector unset, y vector set",
         [] { return COrientedRect::FromVectors(CDPoint(), CDPoint(0, 1), CDPoint()).IsInitialized(); },
         false,
         {"!(m_yVector.IsInitialized())"}},
        {"map x vector unset, displacement set",
         [] { return COrientedRect::FromVectors(CDPoint(), CDPoint(), CDPoint(0, 0)).IsInitialized(); },
         false,
         {"!(m_displacement.IsInitialized())"}},
        {"map x vector set",
         [] { return COrientedRect::FromVectors(CDPoint(1, 0), CDPoint(), CDPoint()).IsInitialized(); },
         true,
         {}},
    };
    for (const Case& c : cases)
    {
        // A fresh capture for each case keeps one case's reports out of the next.
        InvariantCapture capture;
        EXPECT_EQ(c.isInitialized(), c.expected) << c.name;
        EXPECT_EQ(capture.Texts(), c.reports) << c.name;
        for (const InvariantReport& report : capture.Reports())
            EXPECT_EQ(report.file, "point_rect.h") << c.name;
    }
}

TEST(CLRange, OrderingConstructorIsHalfOpenAndHoldsBothValues)
{
    struct Case
    {
        LONG a, b, low, high;
    };
    const Case cases[] = {
        {5, 2, 2, 6},
        {2, 5, 2, 6},
        {3, 3, 3, 4},
        {-2, -5, -5, -1},
    };
    for (const Case& c : cases)
    {
        const CLRange r(c.a, c.b);
        EXPECT_EQ(r.Low(), c.low) << c.a << "," << c.b;
        EXPECT_EQ(r.High(), c.high) << c.a << "," << c.b;
        EXPECT_EQ(r.Width(), c.high - c.low);
        EXPECT_TRUE(r.Contains(c.a));
        EXPECT_TRUE(r.Contains(c.b));
        EXPECT_FALSE(r.Contains(r.High()));
        EXPECT_FALSE(r.Contains(r.Low() - 1));
    }
}

TEST(CLRange, RawAndCentreConstruction)
{
    // With m = 0x3FFFFFFF the width 2m = 0x7FFFFFFE still fits in a 32-bit LONG.
    const LONG m = 0x3FFFFFFF;
    const CLRange device = CLRange::FromLimits(-m, m);
    EXPECT_EQ(device.Width(), 2 * m);
    EXPECT_TRUE(device.Contains(-m));
    EXPECT_FALSE(device.Contains(m));

    // FromCentre(10, 2) spans centre ± 2, with the high limit made exclusive: [8, 13).
    EXPECT_EQ(CLRange::FromCentre(10, 2), CLRange::FromLimits(8, 13));
    EXPECT_EQ(CLRange::FromLimits(7, 3).Width(), -4); // raw means raw
}

TEST(CLRect, EdgesAndConstruction)
{
    // Equal corners make a one-pixel rectangle, since the high limit is one past the corner.
    const CLRect pixel(CLPoint(2, 3), CLPoint(2, 3));
    EXPECT_EQ(pixel.Width(), 1);
    EXPECT_EQ(pixel.Height(), 1);
    EXPECT_TRUE(pixel.Contains(CLPoint(2, 3)));

    const CLRect r(CLRange::FromLimits(0, 800), CLRange::FromLimits(0, 600));
    struct Case
    {
        CLPoint p;
        bool inside;
    };
    const Case cases[] = {
        {{0, 0}, true}, {{799, 599}, true}, {{800, 0}, false}, {{0, 600}, false}, {{-1, 5}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(r.Contains(c.p), c.inside) << c.p.X() << "," << c.p.Y();

    EXPECT_EQ(r.LowCorner(), CLPoint(0, 0));
    EXPECT_EQ(r.HighCorner(), CLPoint(800, 600));
    EXPECT_EQ(CLRect(CLPoint(7, 1), CLPoint(3, 4)),
              CLRect(CLRange::FromLimits(3, 8), CLRange::FromLimits(1, 5)));
    // A centre and a half-size build each axis as FromCentre does.
    EXPECT_EQ(CLRect(CLPoint(10, 20), 2), CLRect(CLRange::FromLimits(8, 13), CLRange::FromLimits(18, 23)));

    // RECT fields map one to one onto Left, Top, Right and Bottom, and ToRECT maps them back.
    const RECT win{10, 20, 30, 40};
    const CLRect fromWin(win);
    EXPECT_EQ(fromWin.Left(), 10);
    EXPECT_EQ(fromWin.Top(), 20);
    EXPECT_EQ(fromWin.Right(), 30);
    EXPECT_EQ(fromWin.Bottom(), 40);
    const RECT back = fromWin.ToRECT();
    EXPECT_EQ(back.left, 10);
    EXPECT_EQ(back.bottom, 40);

    EXPECT_TRUE(r.Encloses(r));
    EXPECT_TRUE(r.Encloses(pixel));
    EXPECT_FALSE(pixel.Encloses(r));
    EXPECT_FALSE(r.Encloses(CLRect(CLRange::FromLimits(0, 801), CLRange::FromLimits(0, 600))));
}

TEST(CLPoint, Arithmetic)
{
    CLPoint p(3, 4);
    p += CLPoint(1, -2);
    EXPECT_EQ(p, CLPoint(4, 2));
    p -= CLPoint(4, 4);
    EXPECT_EQ(p, CLPoint(0, -2));
    EXPECT_EQ(CLPoint(5, 5) - CLPoint(2, 7), CLPoint(3, -2));
    EXPECT_NE(CLPoint(1, 2), CLPoint(2, 1));
}

TEST(CDRange, OrderingScalingAndRelations)
{
    EXPECT_EQ(CDRange(3, 1), Limits(1, 3));
    // A negative half-width gives a range whose low limit is above its high limit, and nothing
    // reorders it.
    const CDRange inverted = CDRange::FromCentre(0.5, -0.1);
    EXPECT_EQ(inverted.Low(), 0.6);
    EXPECT_EQ(inverted.High(), 0.4);

    CDRange r = Limits(1, 4);
    // Scaling by -1 negates both limits and reorders them: [1, 4] becomes [-4, -1].
    r.Scale(-1);
    EXPECT_EQ(r, Limits(-4, -1));
    r.Scale(2);
    EXPECT_EQ(r, Limits(-8, -2));
    r += 10;
    EXPECT_EQ(r, Limits(2, 8));
    r -= 1;
    EXPECT_EQ(r, Limits(1, 7));
    EXPECT_EQ(r.Width(), 6);

    struct Case
    {
        CDRange a, b;
        bool encloses, intersects;
    };
    const Case cases[] = {
        {Limits(0, 1), Limits(0, 1), true, true},     {Limits(0, 1), Limits(0.2, 0.3), true, true},
        {Limits(0, 1), Limits(1, 2), false, true}, // touching
        {Limits(0, 1), Limits(1.5, 2), false, false}, {Limits(0, 1), Limits(-1, 2), false, true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.a.Encloses(c.b), c.encloses);
        EXPECT_EQ(c.a.Intersects(c.b), c.intersects);
        EXPECT_EQ(c.b.Intersects(c.a), c.intersects);
    }
    EXPECT_TRUE(Limits(0, 1).IsInUnitInterval());
    // The unit-interval test includes 0 and 1 but rejects anything past them.
    EXPECT_FALSE(Limits(0, 1.0000001).IsInUnitInterval());
    EXPECT_FALSE(Limits(-0.1, 0.5).IsInUnitInterval());
}

TEST(CDRect, ConstructionAndAccessors)
{
    // Each axis is sorted separately: x from 0.75 and 0.25 becomes [0.25, 0.75], y from 0.125 and
    // 0.5 becomes [0.125, 0.5], and the centre is (0.5, 0.3125).
    const CDRect r(CDPoint(0.75, 0.125), CDPoint(0.25, 0.5));
    EXPECT_EQ(r, Rect(0.25, 0.75, 0.125, 0.5));
    EXPECT_EQ(r.Width(), 0.5);
    EXPECT_EQ(r.Height(), 0.375);
    EXPECT_EQ(r.LowCorner(), CDPoint(0.25, 0.125));
    EXPECT_EQ(r.HighCorner(), CDPoint(0.75, 0.5));
    EXPECT_EQ(r.Centre(), CDPoint(0.5, 0.3125));

    CDRect s;
    // Set returns the rectangle it changed, so it can be compared directly.
    EXPECT_EQ(s.Set(CDPoint(1, 1), CDPoint(0, 0)), Rect(0, 1, 0, 1));
    // A centre and a half-size give centre ± 0.25 on both axes.
    EXPECT_EQ(CDRect(CDPoint(0.5, 0.5), 0.25), Rect(0.25, 0.75, 0.25, 0.75));
    s.SetXRange(Limits(2, 3));
    s.SetYRange(Limits(4, 5));
    EXPECT_EQ(s.XRange(), Limits(2, 3));
    EXPECT_EQ(s.YRange(), Limits(4, 5));
    s.SetRanges(Limits(0, 0.5), Limits(0, 0.25));
    EXPECT_EQ(s, Rect(0, 0.5, 0, 0.25));
    s.SetUnit();
    EXPECT_EQ(s, Rect(0, 1, 0, 1));
    EXPECT_TRUE(s.IsInUnitSquare());
    EXPECT_FALSE(Rect(0, 1, 0, 1.5).IsInUnitSquare());
}

TEST(CDRect, ContainsIncludesEveryEdge)
{
    // Unlike the integer rectangle, every edge including the high ones is inside.
    const CDRect r = Rect(0, 1, 0, 1);
    const CDPoint inside[] = {{0, 0}, {1, 1}, {0, 0.5}, {1, 0.5}, {0.5, 0}, {0.5, 1}};
    for (const CDPoint& p : inside)
        EXPECT_TRUE(r.Contains(p)) << p.X() << "," << p.Y();
    const CDPoint outside[] = {{-1e-9, 0.5}, {1.0000001, 0.5}, {0.5, -1e-9}, {0.5, 1.0000001}};
    for (const CDPoint& p : outside)
        EXPECT_FALSE(r.Contains(p)) << p.X() << "," << p.Y();
}

TEST(CDRect, UnionTranslationScaleAndInflation)
{
    CDRect a = Rect(0, 1, 0, 1);
    const CDRect b = Rect(0.5, 2, -1, 0.5);
    EXPECT_EQ(Union(a, b), Rect(0, 2, -1, 1));
    a |= b;
    EXPECT_EQ(a, Rect(0, 2, -1, 1));
    EXPECT_TRUE(a.Intersects(Rect(2, 3, 1, 2))); // touching corner
    EXPECT_FALSE(a.Intersects(Rect(2.5, 3, 0, 1)));
    EXPECT_TRUE(a.Encloses(b));
    EXPECT_FALSE(b.Encloses(a));

    const CDPoint v(0.25, -0.5);
    EXPECT_EQ(b + v, Rect(0.75, 2.25, -1.5, 0));
    EXPECT_EQ(b - v, Rect(0.25, 1.75, -0.5, 1));
    CDRect c = b;
    c += v;
    c -= v;
    EXPECT_EQ(c, b);

    // Each axis is multiplied by its own factor and reordered: x [1, 2] times -1 becomes [-2, -1],
    // and y [1, 4] times 0.5 becomes [0.5, 2].
    EXPECT_EQ(Rect(1, 2, 1, 4) * CDPoint(-1, 0.5), Rect(-2, -1, 0.5, 2));
    CDRect scaled = Rect(1, 2, 1, 4);
    scaled.Scale(CDPoint(2, -1));
    EXPECT_EQ(scaled, Rect(2, 4, -4, -1));

    EXPECT_EQ(Inflated(Rect(0, 1, 0, 2), 0.5), Rect(-0.5, 1.5, -0.5, 2.5));
    CDRect inflated = Rect(0, 1, 0, 2);
    // A negative inflation shrinks that axis: y [0, 2] less 0.5 on each side becomes [0.5, 1.5].
    inflated.Inflate(CDPoint(0.25, -0.5));
    EXPECT_EQ(inflated, Rect(-0.25, 1.25, 0.5, 1.5));
    inflated.Inflate(-1.0); // not reordered
    // Inflating x [-0.25, 1.25] by -1 gives low 0.75 and high 0.25.
    EXPECT_EQ(inflated, Rect(0.75, 0.25, 1.5, 0.5));

    CDRect deflated = Rect(0, 1, 0, 2);
    deflated.Deflate(CDPoint(0.25, 0.5));
    EXPECT_EQ(deflated, Rect(0.25, 0.75, 0.5, 1.5));
    // Deflating by a negative amount grows the axis, y [0.5, 1.5] becoming [0, 2], while x [0.25,
    // 0.75] deflated by 0.25 collapses to the single value 0.5.
    deflated.Deflate(CDPoint(0.25, -0.5));
    EXPECT_EQ(deflated, Rect(0.5, 0.5, 0, 2));
}

TEST(CDRect, IncludeGrowsByPointsAndCornersAndStartsAnUnsetRectangleAtThePoint)
{
    CDRect grown;
    // Including a point in an unset rectangle makes a zero-size rectangle at that point instead of
    // stretching from the marker values.
    grown.Include(CDPoint(0.25, 0.75));
    EXPECT_EQ(grown, Rect(0.25, 0.25, 0.75, 0.75));
    grown.Include(CDPoint(0.5, 0.5));
    EXPECT_EQ(grown, Rect(0.25, 0.5, 0.5, 0.75));
    grown.Include(Rect(-1, 0, 0.6, 2));
    EXPECT_EQ(grown, Rect(-1, 0.5, 0.5, 2));

    // Ranges follow the same rule: the first value included becomes both limits.
    CDRange range;
    range.Include(3.0);
    EXPECT_EQ(range, Limits(3, 3));
    range.Include(-2.0);
    range.Include(1.0);
    EXPECT_EQ(range, Limits(-2, 3));

    CDPoint p(4, 5);
    p.SetZero();
    EXPECT_EQ(p, CDPoint(0, 0));
}

TEST(CDRect, RotateUnit90TurnsEveryCornerToYAndOneMinusX)
{
    // Binary fractions keep every coordinate exact, so the four turns compare equal to the start.
    const CDRect r = Rect(0.125, 0.375, 0.25, 0.75);
    CDRect turned = r;
    turned.RotateUnit90();
    // (x, y) goes to (y, 1 - x): the new x range is the old y range [0.25, 0.75], and the new y
    // range is 1 minus the old x range, [0.625, 0.875].
    EXPECT_EQ(turned, Rect(0.25, 0.75, 0.625, 0.875));
    const CDPoint corners[] = {r.LowCorner(), r.HighCorner(), {r.MinX(), r.MaxY()}, {r.MaxX(), r.MinY()}};
    for (const CDPoint& p : corners)
        EXPECT_TRUE(turned.Contains(CDPoint(p.Y(), 1 - p.X())));
    // Four quarter turns come back.
    for (int i = 0; i < 3; ++i)
        turned.RotateUnit90();
    EXPECT_EQ(turned, r);
}

TEST(CDRect, ClipAndOverhangAgainstThePage)
{
    struct Case
    {
        CDRange range;
        CDRange clipped;
        double overhang;
    };
    const Case cases[] = {
        {Limits(-0.5, 0.5), Limits(0, 0.5), -0.5},
        {Limits(-1, 2), Limits(0, 1), 1},
        {Limits(1.2, 1.5), Limits(1.2, 1.5), 0.5}, // outside: left as it is
        {Limits(-0.5, 0), Limits(-0.5, 0), -0.5},  // touches only
        {Limits(0.2, 0.4), Limits(0.2, 0.4), 0},
        {Limits(-0.2, 1.3), Limits(0, 1), 1.3 - 1}, // high side first
        {Limits(-0.2, 0.5), Limits(0, 0.5), -0.2},
    };
    for (const Case& c : cases)
    {
        const CDRect xOnly(c.range, Limits(0.25, 0.5));
        EXPECT_EQ(ClipRectToUnitSquare(xOnly), CDRect(c.clipped, Limits(0.25, 0.5)));
        const CDRect yOnly(Limits(0.25, 0.5), c.range);
        EXPECT_EQ(ClipRectToUnitSquare(yOnly), CDRect(Limits(0.25, 0.5), c.clipped));
        // The 9s show that OverhangFromUnitSquare overwrites both coordinates, writing 0 for the
        // axis that stays inside.
        CDPoint overhang(9, 9);
        OverhangFromUnitSquare(xOnly, overhang);
        EXPECT_EQ(overhang, CDPoint(c.overhang, 0));
        OverhangFromUnitSquare(yOnly, overhang);
        EXPECT_EQ(overhang, CDPoint(0, c.overhang));
    }
}

TEST(CDPoint, Arithmetic)
{
    const CDPoint a(1, 2);
    const CDPoint b(3, -4);
    EXPECT_EQ(a + b, CDPoint(4, -2));
    EXPECT_EQ(a - b, CDPoint(-2, 6));
    EXPECT_EQ(-a, CDPoint(-1, -2));
    const CDPoint negatedZero = -CDPoint(0, 0);
    // Negation is computed as 0 - x, so a zero coordinate stays +0 instead of becoming -0.
    EXPECT_FALSE(std::signbit(negatedZero.X())); // 0 - 0, not -0
    EXPECT_EQ(a + 0.5, CDPoint(1.5, 2.5));
    EXPECT_EQ(a * 3.0, CDPoint(3, 6));
    // Multiplying or dividing two points works component by component: (1, 2) * (3, -4) is (3,
    // -8).
    EXPECT_EQ(a * b, CDPoint(3, -8));
    EXPECT_EQ(b / 2.0, CDPoint(1.5, -2));
    EXPECT_EQ(b / CDPoint(3, 8), CDPoint(1, -0.5));

    CDPoint p = a;
    p += b;
    p -= CDPoint(1, 1);
    p += 1.0;
    EXPECT_EQ(p, CDPoint(4, -2));
    p *= CDPoint(0.5, 2);
    EXPECT_EQ(p, CDPoint(2, -4));
    p /= 4.0;
    EXPECT_EQ(p, CDPoint(0.5, -1));
    p /= CDPoint(0.5, -0.5);
    EXPECT_EQ(p, CDPoint(1, 2));
    p *= 2.0;
    EXPECT_EQ(p, CDPoint(2, 4));
    EXPECT_NE(p, a);
    p.SetX(7);
    p.SetY(8);
    EXPECT_EQ(p, CDPoint(7, 8));
}

TEST(CDPoint, LengthNudgeAndUnitSquare)
{
    struct LengthCase
    {
        CDPoint v;
        double length;
    };
    // Length is the Euclidean norm, so the 3-4-5 triangles come out exact.
    const LengthCase lengths[] = {{{3, 4}, 5}, {{0, -2}, 2}, {{-3, 0}, 3}, {{0, 0}, 0}, {{-6, -8}, 10}};
    for (const LengthCase& c : lengths)
        EXPECT_EQ(c.v.Length(), c.length) << c.v.X() << "," << c.v.Y();

    struct NudgeCase
    {
        double x, nudged;
    };
    // NudgeX moves x by 1e-13, downward for 1.0 and for 0.9999999999999, upward for 0.0 and 0.5,
    // and the result stays in the unit square.
    const NudgeCase nudges[] = {
        {1.0, 1.0 - 1e-13}, {0.5, 0.5 + 1e-13}, {0.0, 1e-13}, {0.9999999999999, 0.9999999999999 - 1e-13}};
    for (const NudgeCase& c : nudges)
    {
        CDPoint p(c.x, 0.25);
        p.NudgeX();
        EXPECT_EQ(p, CDPoint(c.nudged, 0.25)) << c.x;
        EXPECT_TRUE(p.IsInUnitSquare());
    }

    EXPECT_TRUE(CDPoint(0, 1).IsInUnitSquare());
    EXPECT_TRUE(CDPoint(1, 0).IsInUnitSquare());
    EXPECT_FALSE(CDPoint(-1e-300, 0.5).IsInUnitSquare());
    EXPECT_FALSE(CDPoint(0.5, 1.0000000001).IsInUnitSquare());
}

TEST(PointFunctions, ClampToUnitSquare)
{
    struct Case
    {
        CDPoint p, clamped;
    };
    // Each coordinate is clamped independently to [0, 1].
    const Case cases[] = {
        {{1.5, -0.5}, {1, 0}}, {{-2, 3}, {0, 1}}, {{0.25, 0.75}, {0.25, 0.75}}, {{1, 0}, {1, 0}}};
    for (const Case& c : cases)
    {
        CDPoint p = c.p;
        ClampToUnitSquare(p);
        EXPECT_EQ(p, c.clamped);
    }
}

TEST(PointFunctions, AngleBetweenPointsCountsCounterClockwiseFromX)
{
    struct Case
    {
        CDPoint to;
        double degrees;
    };
    // Angles run counterclockwise from the +x axis and lie in [0, 360); for example (-1, -1) gives
    // 225, not -135.
    const Case cases[] = {
        {{1, 0}, 0},    {{1, 1}, 45},   {{0, 1}, 90},
        {{-1, 1}, 135}, {{-1, 0}, 180}, {{-1, -1}, 225},
        {{0, -1}, 270}, {{1, -1}, 315}, {{2, 0.5}, std::atan(0.25) * 180 / kPi},
    };
    for (const Case& c : cases)
    {
        CAngle angle;
        ASSERT_TRUE(AngleBetweenPoints(CDPoint(0, 0), c.to, angle));
        EXPECT_DOUBLE_EQ(angle.Degrees(), c.degrees) << c.to.X() << "," << c.to.Y();
        EXPECT_GE(angle.Degrees(), 0.0);
        EXPECT_LT(angle.Degrees(), 360.0);
    }
    CAngle untouched(12.0);
    // Coincident points have no direction, so the call returns false and leaves the angle as it
    // was.
    EXPECT_FALSE(AngleBetweenPoints(CDPoint(0.3, 0.3), CDPoint(0.3, 0.3), untouched));
    EXPECT_EQ(untouched.Degrees(), 12.0);
}

TEST(PointFunctions, RotatePointTurnsCounterClockwiseInPlace)
{
    CDPoint p(1, 0.5);
    // RotatePoint changes its first argument and returns the turned point: (1, 0.5) about (0.5,
    // 0.5) by 90 degrees becomes (0.5, 1).
    const CDPoint result = RotatePoint(p, CDPoint(0.5, 0.5), CAngle(90.0));
    EXPECT_EQ(result, p);
    EXPECT_NEAR(p.X(), 0.5, 1e-15);
    EXPECT_NEAR(p.Y(), 1.0, 1e-15);

    CDPoint q(0.3, 0.7);
    RotatePoint(q, CDPoint(0, 0), CAngle(180.0));
    EXPECT_NEAR(q.X(), -0.3, 1e-15);
    EXPECT_NEAR(q.Y(), -0.7, 1e-15);

    // A turn by exactly 0 leaves the point bit for bit.
    CDPoint r(0.1, 0.2);
    EXPECT_EQ(RotatePoint(r, CDPoint(5, 5), CAngle(0.0)), CDPoint(0.1, 0.2));
    // CAngle(360.0) holds 0, so this turn is exact as well.
    EXPECT_EQ(RotatePoint(r, CDPoint(5, 5), CAngle(360.0)), CDPoint(0.1, 0.2));
}

TEST(CAngle, IsNormalisedOnceWhenMadeFromANumber)
{
    struct Case
    {
        double given, held;
    };
    // According to these cases, a negative value gains 360 once (-400 gives -40), exactly 360
    // becomes 0, and other values of 360 or more are kept (720 and 400 stay).
    const Case cases[] = {
        {-30, 330}, {-400, -40}, {360, 0}, {720, 720}, {-360, 0}, {0, 0}, {359.5, 359.5}, {400, 400},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CAngle(c.given).Degrees(), c.held) << c.given;
}

TEST(CAngle, SumsAndDifferencesWrapByOnePeriod)
{
    struct Case
    {
        double a;
        char op;
        double b;
        double result;
    };
    const Case cases[] = {
        {350, '+', 20, 10}, {350, '+', 400, 390}, {10, '+', 20, 30}, {180, '+', 180, 0},
        {10, '-', 20, 350}, {20, '-', 10, 10},    {0, '-', 359, 1},  {10, '-', 400, -30},
    };
    for (const Case& c : cases)
    {
        CAngle a(c.a);
        const CAngle b(c.b);
        if (c.op == '+')
        {
            EXPECT_EQ((a + b).Degrees(), c.result) << c.a << c.op << c.b;
            // The double operand becomes a CAngle first, so it is normalised before the addition.
            EXPECT_EQ((a + c.b).Degrees(), c.result) << c.a << c.op << c.b;
            a += b;
        }
        else
        {
            EXPECT_EQ((a - b).Degrees(), c.result) << c.a << c.op << c.b;
            a -= b;
        }
        EXPECT_EQ(a.Degrees(), c.result) << c.a << c.op << c.b;
    }
    // A double operand is an angle first: -30 is 330.
    EXPECT_EQ((CAngle(90.0) + -30.0).Degrees(), 60.0);
    // Negation gives 360 minus the angle, except that 0 stays 0.
    EXPECT_EQ((-CAngle(0.0)).Degrees(), 0.0);
    EXPECT_EQ((-CAngle(90.0)).Degrees(), 270.0);
    EXPECT_EQ((-CAngle(270.0)).Degrees(), 90.0);
}

TEST(CAngle, RadiansQuadrantsAndComparison)
{
    struct RadianCase
    {
        double radians, degrees;
    };
    const RadianCase fromRadians[] = {
        {2 * kPi, 0},
        {kPi, 180},
        {-kPi / 2, 270},
        {-2 * kPi, 0},
        {2 * kPi + 0.01, 0}, // in [360, 361): 0
        {359.99 / 180 * kPi, 359.99},
        {0, 0},
    };
    for (const RadianCase& c : fromRadians)
    {
        CAngle a(45.0);
        // SetRadians converts to degrees and normalises, so 2π gives 360, which becomes 0, and
        // -π/2 gives -90, which becomes 270.
        a.SetRadians(c.radians);
        EXPECT_DOUBLE_EQ(a.Degrees(), c.degrees) << c.radians;
    }
    EXPECT_EQ(CAngle(180.0).Radians(), kPi);
    EXPECT_EQ(CAngle(90.0).Radians(), kPi / 2);

    struct QuadrantCase
    {
        double degrees;
        int quadrant;
    };
    // Quadrants are numbered from 1 and begin at each multiple of 90, which belongs to the
    // quadrant after it.
    const QuadrantCase quadrants[] = {{0, 1}, {89.9, 1}, {90, 2}, {179.9, 2}, {180, 3}, {270, 4}, {359.9, 4}};
    for (const QuadrantCase& c : quadrants)
        EXPECT_EQ(CAngle(c.degrees).Quadrant(), c.quadrant) << c.degrees;

    EXPECT_TRUE(CAngle(10.0) > CAngle(5.0));
    EXPECT_TRUE(CAngle(10.0) >= CAngle(10.0));
    EXPECT_TRUE(CAngle(10.0) <= CAngle(10.0));
    EXPECT_FALSE(CAngle(10.0) <= CAngle(5.0));
    // Comparisons use the held degrees, so 370 - 360 equals 10.
    EXPECT_TRUE(CAngle(10.0) == CAngle(370.0 - 360.0));
    EXPECT_TRUE(CAngle(10.0) != CAngle(11.0));
}
