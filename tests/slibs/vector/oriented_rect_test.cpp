/*
 * Tests COrientedRect, an affine map of the plane held as an x vector, a y vector and a
 * displacement. Apply sends p to d + p.x * xv + p.y * yv, and the four corners and the centre are
 * the images of the unit square's corners and centre. The tests cover each construction, member
 * order, composition order, inverse, containment and enclosure. They also pin the two rotation
 * senses and the two-corner bounding rectangle. Small helpers build maps from vectors and compare
 * all six members within a tolerance.
 */
#include "point_rect.h"

#include "geometry_print.h"
#include "invariant_capture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
COrientedRect Vectors(CDPoint xv, CDPoint yv, CDPoint d)
{
    return COrientedRect::FromVectors(xv, yv, d);
}

COrientedRect Unit()
{
    return COrientedRect().UnitRect();
}

// Determinant of the linear part; it is positive when the map does not mirror and zero when the
// map is flat.
double Determinant(const COrientedRect& m)
{
    return m.XVector().X() * m.YVector().Y() - m.XVector().Y() * m.YVector().X();
}

void ExpectNear(const COrientedRect& a, const COrientedRect& b, double tolerance, const char* what)
{
    // CopyTo writes the six members in the order xv, yv, d, each as x then y.
    double x[6], y[6];
    a.CopyTo(x);
    b.CopyTo(y);
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(x[i], y[i], tolerance) << what << " member " << i;
}
} // namespace

TEST(COrientedRect, ConstructionKinds)
{
    struct Case
    {
        const char* name;
        COrientedRect map;
        CDPoint xv, yv, d;
    };
    // The cosine of 90 degrees in doubles is not exactly zero, and the comparisons below are
    // exact, so the rounded value is spelled out.
    const double cos90 = 6.123233995736766e-17;
    const Case cases[] = {
        {"three points", COrientedRect(CDPoint(1, 2), CDPoint(4, 2), CDPoint(1, 7)), {3, 0}, {0, 5}, {1, 2}},
        {"three vectors", Vectors({1, 2}, {3, 4}, {5, 6}), {1, 2}, {3, 4}, {5, 6}},
        {"translation", COrientedRect(CDPoint(0.25, -1)), {1, 0}, {0, 1}, {0.25, -1}},
        {"scale", COrientedRect(2.5), {2.5, 0}, {0, 2.5}, {0, 0}},
        {"unit", Unit(), {1, 0}, {0, 1}, {0, 0}},
        {"rotation 0", COrientedRect(CAngle(0.0)), {1, 0}, {0, 1}, {0, 0}},
        {"rotation 90 (clockwise)", COrientedRect(CAngle(90.0)), {cos90, -1}, {1, cos90}, {0, 0}},
        {"quarter 0", COrientedRect::QuarterTurn(CAngle(0.0)), {1, 0}, {0, 1}, {0, 0}},
        {"quarter 90 (counter-clockwise)", COrientedRect::QuarterTurn(CAngle(90.0)), {0, 1}, {-1, 0}, {0, 0}},
        {"quarter 180", COrientedRect::QuarterTurn(CAngle(180.0)), {-1, 0}, {0, -1}, {0, 0}},
        {"quarter 270", COrientedRect::QuarterTurn(CAngle(270.0)), {0, -1}, {1, 0}, {0, 0}},
        {"quarter of 45 is taken as 270", COrientedRect::QuarterTurn(CAngle(45.0)), {0, -1}, {1, 0}, {0, 0}},
        {"diagonal rising", COrientedRect::FromDiagonal({0, 0}, {1, 1}), {1, 0}, {0, 1}, {0, 0}},
        {"diagonal falling back", COrientedRect::FromDiagonal({1, 1}, {0, 0}), {-1, 0}, {0, -1}, {1, 1}},
        {"diagonal down-right", COrientedRect::FromDiagonal({0, 1}, {1, 0}), {0, -1}, {1, 0}, {0, 1}},
        {"diagonal up-left", COrientedRect::FromDiagonal({1, 0}, {0, 1}), {0, 1}, {-1, 0}, {1, 0}},
        {"rect, no angle",
         COrientedRect::FromRectAndAngle(CDRect(CDPoint(0.75, 1), CDPoint(0.25, 0.5)), CAngle(0.0)),
         {0.5, 0},
         {0, 0.5},
         {0.25, 0.5}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.map.XVector(), c.xv) << c.name;
        EXPECT_EQ(c.map.YVector(), c.yv) << c.name;
        EXPECT_EQ(c.map.Displacement(), c.d) << c.name;
    }
}

TEST(COrientedRect, MembersCopyOutInWorldTransformOrder)
{
    const COrientedRect m = Vectors({1, 2}, {3, 4}, {5, 6});
    double buffer[6] = {};
    m.CopyTo(buffer);
    const double expected[6] = {1, 2, 3, 4, 5, 6};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(buffer[i], expected[i]);
    CDPoint xv, yv, d;
    m.GetTransform(xv, yv, d);
    EXPECT_EQ(xv, CDPoint(1, 2));
    EXPECT_EQ(yv, CDPoint(3, 4));
    EXPECT_EQ(d, CDPoint(5, 6));
}

TEST(COrientedRect, MapsPointsAndCorners)
{
    const COrientedRect m = Vectors({2, 0}, {1, 4}, {1, 1});
    // (1, 1) + 1 * (2, 0) + 0.25 * (1, 4) = (3.25, 2).
    EXPECT_EQ(m.Apply(CDPoint(1, 0.25)), CDPoint(3.25, 2));
    EXPECT_EQ(m.Corner00(), CDPoint(1, 1));
    EXPECT_EQ(m.Corner10(), CDPoint(3, 1));
    EXPECT_EQ(m.Corner01(), CDPoint(2, 5));
    EXPECT_EQ(m.Corner11(), CDPoint(4, 5));
    // The centre is the image of (0.5, 0.5): (1, 1) + (1, 0) + (0.5, 2).
    EXPECT_EQ(m.Centre(), CDPoint(2.5, 3));

    CDPoint p(1, 0.25);
    EXPECT_EQ(p.Transform(m), CDPoint(3.25, 2));
    EXPECT_EQ(p, CDPoint(1, 0.25)); // Transform leaves the point alone
    p *= m;
    EXPECT_EQ(p, CDPoint(3.25, 2));

    const CDPoint same[] = {{0, 0}, {0.3, 0.7}, {-5, 12}};
    for (const CDPoint& q : same)
        EXPECT_EQ(Unit().Apply(q), q);
}

TEST(COrientedRect, FromDiagonalSpansTheRectangleAndNeverMirrors)
{
    const CDPoint corners[] = {{0.25, 0.375}, {0.75, 0.875}, {0.25, 0.875}, {0.75, 0.375}};
    for (const CDPoint& a : corners)
        for (const CDPoint& b : corners)
        {
            // Pairs sharing an x or y would give a flat rectangle, so they are skipped; the
            // remaining pairs are exactly the twelve ordered diagonal pairs.
            if (a.X() == b.X() || a.Y() == b.Y())
                continue;
            const COrientedRect m = COrientedRect::FromDiagonal(a, b);
            EXPECT_GT(Determinant(m), 0.0) << a.X() << "," << a.Y() << " to " << b.X() << "," << b.Y();
            EXPECT_EQ(m.Corner00(), a);
            EXPECT_EQ(m.Corner11(), b);
            EXPECT_EQ(m.BoundingRect(), CDRect(a, b));
        }
}

TEST(COrientedRect, CompositionOrder)
{
    const CDPoint t(0.25, 0.5);
    const COrientedRect translation(t);
    const COrientedRect scale(2.0);

    // m *= n: m first, then n.
    COrientedRect m = translation;
    m *= scale;
    // The translation runs first, and then the scale doubles it: the origin goes to t and then to
    // 2t.
    EXPECT_EQ(m.Apply(CDPoint(0, 0)), t * 2.0);
    EXPECT_EQ(m, translation * scale);
    // MapRect(o): o first, then this map.
    EXPECT_EQ(scale.MapRect(translation), translation * scale);
    // The other order translates after scaling.
    EXPECT_EQ((scale * translation).Apply(CDPoint(0, 0)), t);
    EXPECT_NE(translation * scale, scale * translation);

    COrientedRect composed = translation;
    EXPECT_EQ(&composed.Compose(scale), &composed);
    EXPECT_EQ(composed, m);

    // a * b applies a, then b, for maps whose products are exact.
    const COrientedRect maps[] = {Vectors({2, 1}, {-1, 3}, {5, -2}), Vectors({0, 1}, {-1, 0}, {0.5, 0}),
                                  COrientedRect::QuarterTurn(CAngle(180.0)), COrientedRect(CDPoint(-3, 7)),
                                  COrientedRect(0.5)};
    const CDPoint points[] = {{0, 0}, {1, 0}, {0.5, -2}, {3, 4}};
    for (const COrientedRect& a : maps)
        for (const COrientedRect& b : maps)
            for (const CDPoint& p : points)
                EXPECT_EQ((a * b).Apply(p), b.Apply(a.Apply(p)));
}

TEST(COrientedRect, InverseUndoesTheMap)
{
    EXPECT_EQ(Unit().Inverse(), Unit());
    // Inverting a scale gives the reciprocal scale, and inverting a translation negates it.
    EXPECT_EQ(COrientedRect(2.0).Inverse(), COrientedRect(0.5));
    EXPECT_EQ(COrientedRect(CDPoint(0.25, -1)).Inverse(), COrientedRect(CDPoint(-0.25, 1)));

    const COrientedRect maps[] = {Vectors({2, 1}, {-1, 3}, {5, -2}), COrientedRect(CAngle(30.0)),
                                  COrientedRect::FromDiagonal({0.9, 0.1}, {0.2, 0.6}),
                                  COrientedRect::QuarterTurn(CAngle(270.0)) * COrientedRect(3.0)};
    for (const COrientedRect& m : maps)
    {
        ExpectNear(m * m.Inverse(), Unit(), 1e-14, "m then inverse");
        ExpectNear(m.Inverse() * m, Unit(), 1e-14, "inverse then m");
        // ToUnit is the inverse of Apply, bringing a mapped point back to unit coordinates.
        const CDPoint unit = m.ToUnit(m.Apply(CDPoint(0.25, 0.75)));
        EXPECT_NEAR(unit.X(), 0.25, 1e-14);
        EXPECT_NEAR(unit.Y(), 0.75, 1e-14);
    }
}

TEST(COrientedRect, DegenerateMapHasNoInverseAndContainsNothing)
{
    // The y vector is twice the x vector, so the determinant is 1 * 4 - 2 * 2 = 0.
    const COrientedRect flat = Vectors({1, 2}, {2, 4}, {0, 0});
    const CDPoint image = flat.Inverse().Apply(CDPoint(0, 0));
    EXPECT_TRUE(std::isnan(image.X()));
    EXPECT_TRUE(std::isnan(image.Y()));
    EXPECT_FALSE(flat.Contains(CDPoint(0, 0)));
    // (1.5, 3) lies on the image line, 1.5 times the x vector, yet a flat map contains nothing.
    EXPECT_FALSE(flat.Contains(CDPoint(1.5, 3)));
    const COrientedRect point = Vectors({0, 0}, {0, 0}, {0.5, 0.5});
    EXPECT_FALSE(point.Contains(CDPoint(0.5, 0.5)));
    // A map that collapses to a point does not even contain its own displacement or enclose
    // itself.
    EXPECT_FALSE(point.Encloses(point));
}

TEST(COrientedRect, RotationTurnsClockwiseAndQuarterTurnCounterClockwise)
{
    EXPECT_EQ(COrientedRect::QuarterTurn(CAngle(90.0)).Corner10(), CDPoint(0, 1));
    EXPECT_EQ(COrientedRect(CAngle(90.0)).Corner10(), CDPoint(6.123233995736766e-17, -1));
    // Half a turn either way lands in the same place.
    ExpectNear(COrientedRect(CAngle(180.0)), COrientedRect::QuarterTurn(CAngle(180.0)), 1e-15, "180");
    // The two senses cancel.
    ExpectNear(COrientedRect(CAngle(90.0)) * COrientedRect::QuarterTurn(CAngle(90.0)), Unit(), 1e-15,
               "cancel");

    struct Case
    {
        const char* name;
        COrientedRect map;
        double angle;
    };
    const Case cases[] = {
        {"quarter 0", COrientedRect::QuarterTurn(CAngle(0.0)), 0},
        {"quarter 90", COrientedRect::QuarterTurn(CAngle(90.0)), 90},
        {"quarter 180", COrientedRect::QuarterTurn(CAngle(180.0)), 180},
        {"quarter 270", COrientedRect::QuarterTurn(CAngle(270.0)), 270},
        // On rotation maps the rounding of the cosine shows.
        {"rotation 90", COrientedRect(CAngle(90.0)), 0},
        {"rotation 180", COrientedRect(CAngle(180.0)), 180},
        {"rotation 270", COrientedRect(CAngle(270.0)), 90},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.map.Angle().Degrees(), c.angle) << c.name;
}

TEST(COrientedRect, FromRectAndAngleTurnsAboutThePageOrigin)
{
    const CDRect r(CDPoint(0, 0), CDPoint(0.5, 0.25));
    const COrientedRect m = COrientedRect::FromRectAndAngle(r, CAngle(90.0));
    // (x, y) goes to (y, -x) by the clockwise rotation.
    const CDPoint centre = m.Centre();
    // The rect's centre (0.25, 0.125) goes to (0.125, -0.25) under (x, y) to (y, -x).
    EXPECT_NEAR(centre.X(), 0.125, 1e-15);
    EXPECT_NEAR(centre.Y(), -0.25, 1e-15);
    EXPECT_NEAR(m.Corner10().X(), 0, 1e-15);
    EXPECT_NEAR(m.Corner10().Y(), -0.5, 1e-15);
}

TEST(COrientedRect, ContainsEdgesAndEncloses)
{
    const COrientedRect m = Vectors({2, 0}, {1, 4}, {1, 1});
    struct Case
    {
        CDPoint unit;
        bool inside;
    };
    // Unit coordinates on the closed square [0, 1] x [0, 1], edges included, are inside; anything
    // beyond is outside.
    const Case cases[] = {
        {{0, 0}, true},      {{1, 1}, true},       {{1, 0.25}, true},     {{0, 0.5}, true},
        {{0.5, 1}, true},    {{0.5, 0.5}, true},   {{1.125, 0.5}, false}, {{0.5, -0.125}, false},
        {{-0.25, 0}, false}, {{0.5, 1.25}, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(m.Contains(m.Apply(c.unit)), c.inside) << c.unit.X() << "," << c.unit.Y();
        EXPECT_EQ(m.ToUnit(m.Apply(c.unit)), c.unit);
    }

    EXPECT_TRUE(m.Encloses(m));
    // MapRect places the sub-square [0.25, 0.75] x [0.25, 0.75] of m's unit square inside m.
    const COrientedRect inner = m.MapRect(Vectors({0.5, 0}, {0, 0.5}, {0.25, 0.25}));
    EXPECT_TRUE(m.Encloses(inner));
    EXPECT_FALSE(inner.Encloses(m));
    // Shifted to x from 0.75 to 1.25 in unit coordinates, the sub-square pokes out of m.
    EXPECT_FALSE(m.Encloses(m.MapRect(Vectors({0.5, 0}, {0, 0.5}, {0.75, 0.25}))));

    const CDRect box(CDPoint(1, 1), CDPoint(4, 5));
    EXPECT_TRUE(box.Encloses(m));
    // m's corners reach x = 4 at Corner11 (4, 5), so a box ending at 3.9 misses it.
    EXPECT_FALSE(CDRect(CDPoint(1, 1), CDPoint(3.9, 5)).Encloses(m));
    EXPECT_EQ(CDRect(m), box);
}

TEST(COrientedRect, BoundingRectReadsOnlyTwoCorners)
{
    const COrientedRect turned = Unit() * COrientedRect(CAngle(45.0));
    // Built from Corner00 (0, 0) and Corner11 only. Turned by 45 degrees, Corner11 is (cos + sin,
    // cos - sin), about (sqrt 2, 0).
    const CDRect bound = turned.BoundingRect();
    // The true box of the turned square is sqrt(2) wide and high.
    EXPECT_NEAR(bound.Width(), std::sqrt(2.0), 1e-15);
    EXPECT_LT(bound.Height(), 1e-15);
    EXPECT_FALSE(bound.Encloses(turned));

    // Corner11 of the counter-clockwise quarter turn is (0, 1) + (-1, 0) = (-1, 1), so the box
    // spans (-1, 0) to (0, 1).
    EXPECT_EQ(COrientedRect::QuarterTurn(CAngle(90.0)).BoundingRect(), CDRect(CDPoint(-1, 0), CDPoint(0, 1)));
}
