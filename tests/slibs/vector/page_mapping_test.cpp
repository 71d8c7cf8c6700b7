/*
 * Tests the page mapping that brings imported page-unit coordinates into the unit square. It
 * covers point mapping with the turn about the centre, corner clamping with the y axis flipped,
 * and entity bounds taken from the first two corner points. It also checks the DAF line-width
 * table and copying a DAF record into an entity's properties and points. ImportDafRecord only
 * appends page-unit points; bounds come later from MapEntityFromPage once the page extents are
 * known. WriteRect's output format is checked as well.
 */
#include "page_mapping.h"

#include "daf_object.h"
#include "geometry_print.h"
#include "invariant_capture.h"
#include "probe_entity.h"
#include "vector_entity.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{

void ExpectNear(const CDRect& actual, const CDRect& expected)
{
    EXPECT_NEAR(actual.MinX(), expected.MinX(), 1e-12) << "x low";
    EXPECT_NEAR(actual.MaxX(), expected.MaxX(), 1e-12) << "x high";
    EXPECT_NEAR(actual.MinY(), expected.MinY(), 1e-12) << "y low";
    EXPECT_NEAR(actual.MaxY(), expected.MaxY(), 1e-12) << "y high";
}

TEST(PageMapping, PointsOfAPage)
{
    const struct
    {
        // Built as (originX, originY, width, height, angle); the origin is subtracted before
        // dividing by the size.
        PageMapping mapping;
        CDPoint point;
        CDPoint mapped;
    } cases[] = {
        {PageMapping(0, 0, 200, 100, 0), CDPoint(50, 25), CDPoint(0.25, 0.25)},
        {PageMapping(0, 0, 200, 100, 90), CDPoint(100, 50), CDPoint(0.5, 0.5)},
        {PageMapping(0, 0, 200, 100, 233), CDPoint(100, 50), CDPoint(0.5, 0.5)},
        {PageMapping(0, 0, 200, 100, 360), CDPoint(150, 25), CDPoint(0.75, 0.25)},
        {PageMapping(0, 0, 200, 100, -90), CDPoint(150, 25), CDPoint(0.75, 0.25)},
        {PageMapping(10, 20, 200, 100, 0), CDPoint(60, 45), CDPoint(0.25, 0.25)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "angle " << c.mapping.m_angle);
        CDPoint p = c.point;
        MapPagePoint(p, c.mapping);
        EXPECT_NEAR(p.X(), c.mapped.X(), 1e-12);
        EXPECT_NEAR(p.Y(), c.mapped.Y(), 1e-12);
    }
}

TEST(PageMapping, CornerExtentsClampAndTurnY)
{
    const struct
    {
        double in[4];
        double out[4];
    } cases[] = {
        {{-5, 120, 50, 30}, {0, 0, 50, 70}},
        {{250, -1, 200, 100}, {200, 100, 200, 0}},
        {{0, 0, 0, 0}, {0, 100, 0, 100}},
    };
    // The origin plays no part in the clamping.
    const PageMapping mapping(30, 40, 200, 100, 0);
    for (const auto& c : cases)
    {
        double x1 = c.in[0], y1 = c.in[1], x2 = c.in[2], y2 = c.in[3];
        CornerExtents(mapping, x1, y1, x2, y2);
        EXPECT_EQ(x1, c.out[0]);
        EXPECT_EQ(y1, c.out[1]);
        EXPECT_EQ(x2, c.out[2]);
        EXPECT_EQ(y2, c.out[3]);
    }
}

TEST(PageMapping, ImportedEntitiesTakeTheirBoundsFromTheirCorners)
{
    const struct
    {
        CDPoint a;
        CDPoint b;
        CDRect bounds;
    } cases[] = {
        // Covering the page: kept clear of its edges.
        {CDPoint(0, 0), CDPoint(200, 100), Box(0.03, 0.03, 0.97, 0.97)},
        {CDPoint(20, 10), CDPoint(60, 50), Box(0.1, 0.5, 0.3, 0.9)},
        {CDPoint(60, 50), CDPoint(20, 10), Box(0.1, 0.5, 0.3, 0.9)},
        {CDPoint(-40, 10), CDPoint(260, 50), Box(0, 0.5, 1, 0.9)},
        // Wide but not high enough to be shrunk.
        {CDPoint(0, 0), CDPoint(200, 90), Box(0, 0.1, 1, 1)},
    };
    const PageMapping mapping(0, 0, 200, 100, 0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "corners " << c.a.X() << ", " << c.a.Y() << " and " << c.b.X() << ", " << c.b.Y());
        CVectorEntity entity(Box(0.5, 0.5, 0.5, 0.5), ProbeProps(), nullptr);
        entity.Points() = {c.a, c.b};
        // Only the bounds change; the points keep their page-unit values.
        MapEntityFromPage(mapping, entity);
        ExpectNear(entity.Bounds(), c.bounds);
        EXPECT_EQ(entity.Points()[0], c.a) << "the points stay in page units";
    }

    InvariantCapture capture;
    CVectorEntity lonely(Box(0.5, 0.5, 0.5, 0.5), ProbeProps(), nullptr);
    lonely.Points() = {CDPoint(20, 10)};
    MapEntityFromPage(mapping, lonely);
    EXPECT_EQ(lonely.Bounds(), Box(0.5, 0.5, 0.5, 0.5));
    // Fewer than two points fails the invariant and leaves the bounds unchanged.
    EXPECT_EQ(capture.Texts(), std::vector<std::string>{"m_points.size() >= 2"});
}

TEST(PageMapping, DafLineWidths)
{
    const struct
    {
        int index;
        double width;
    } cases[] = {
        {-3, 0.0},    {0, 0.0},     {1, 0.0008}, {2, 0.0069}, {3, 0.0138}, {7, 0.028},
        {10, 0.0384}, {15, 0.0544}, {19, 0.068}, {20, 0.072}, {25, 0.072},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DafLineWidth(c.index), c.width) << "index " << c.index;
}

TEST(PageMapping, ImportDafRecord)
{
    CDafObject record;
    record.m_lineWidthIndex = 3;
    record.m_frameLeft = 20;
    record.m_frameTop = 10;
    record.m_frameRight = 60;
    record.m_frameBottom = 50;

    for (bool highlight : {false, true})
    {
        SCOPED_TRACE(highlight ? "highlight" : "plain");
        CVectEntityProp prop = ProbeProps(0.5, true, 4);
        prop.SetColor(5);
        prop.SetFillColor(6);
        prop.SetLineStyle(3);
        prop.SetAngle(30.0);
        prop.SetAuthor("someone");
        prop.SetHighlight(highlight);
        CVectorEntity entity(Box(0, 0, 1, 1), prop, nullptr);
        entity.Points() = {CDPoint(1, 1)};
        ImportDafRecord(record, entity);

        const CVectEntityProp& p = entity.Properties();
        // Colour, fill colour, layer, time and author are reset, the line style becomes 1, and the
        // width comes from index 3 of the table.
        EXPECT_EQ(p.Color(), 0);
        EXPECT_EQ(p.FillColor(), 0);
        EXPECT_EQ(p.Layer(), 0);
        EXPECT_EQ(p.LineWidth(), 0.0138);
        // Filling follows the highlight flag, while the angle is kept.
        EXPECT_EQ(p.IsFilled(), highlight);
        EXPECT_EQ(p.Time(), 0);
        EXPECT_EQ(p.LineStyle(), 1);
        EXPECT_STREQ(p.Author(), "");
        EXPECT_EQ(p.Angle(), 30.0);
        EXPECT_FALSE(entity.IsMapped());
        // Appended in page units: (left, bottom), then (right, top).
        EXPECT_EQ(entity.Points(), (std::vector<CDPoint>{CDPoint(1, 1), CDPoint(20, 50), CDPoint(60, 10)}));
    }
}

TEST(PageMapping, DafRecordMapsIntoItsBox)
{
    // What an imported box goes through: the record, then the page mapping
    // once the page's extents are known.
    CDafObject record;
    record.m_frameLeft = 20;
    record.m_frameTop = 10;
    record.m_frameRight = 60;
    record.m_frameBottom = 50;
    CVectorEntity entity(Box(0, 0, 1, 1), ProbeProps(), nullptr);
    ImportDafRecord(record, entity);
    // The appended corners (20, 50) and (60, 10) give the same bounds as the corners case above.
    MapEntityFromPage(PageMapping(0, 0, 200, 100, 0), entity);
    ExpectNear(entity.Bounds(), Box(0.1, 0.5, 0.3, 0.9));
}

TEST(PageMapping, WriteRect)
{
    std::ostringstream out;
    // WriteRect returns the stream, so writes chain; the values are separated by single spaces.
    WriteRect(out, Box(0.1, 0.2, 0.5, 0.75)) << "|";
    EXPECT_EQ(out.str(), "0.1 0.2 0.5 0.75|");

    std::ostringstream six;
    six.precision(6);
    // The stream's own precision governs the digits written.
    WriteRect(six, Box(1.0 / 3, 0, 1, 2.0 / 3));
    EXPECT_EQ(six.str(), "0.333333 0 1 0.666667");
}

} // namespace
