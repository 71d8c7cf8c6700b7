/*
 * Tests the arc markup entity. They check how its two reference angles are read from a SPAN tag or
 * a structured sweep, and that they are brought to a stable form on the first reading and written
 * back to the same bytes. They also check how the angles place reference points on an ellipse
 * inside the bounds, which inputs are refused, that DXF and PDF export match the open polyline of
 * the arc's samples, and that copies keep lists of their own. Every arc is added to one fixture
 * page, and Degrees turns its stored angles into plain numbers for exact comparison.
 */
#include "markup_arc.h"

#include "entity_format_testing.h"
#include "geometry_print.h"
#include "markup_polyline.h"
#include "probe_entity.h"
#include "recording_canvas.h"
#include "recording_persist.h"
#include "test_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <sstream>
#include <utility>
#include <string>
#include <vector>

namespace
{

class MarkupArc : public testing::Test
{
protected:
    // Adds a fresh arc to m_page and fills it from parsed tag text. The mapping defaults to a
    // default-constructed extent, so the tag's EXT and SPAN values are taken as written unless a
    // test passes a turned extent.
    CMarkupArc& Read(const std::string& text, const CMarkupExtent& mapping = CMarkupExtent())
    {
        CMarkupArc& arc = AddNewEntity<CMarkupArc>(m_page);
        arc.ReadTag(*ParseTag(text), mapping);
        return arc;
    }

    // Bounds [0.2, 0.6] x [0.2, 0.4], red, width 0.002.
    CMarkupArc& Arc(const std::vector<double>& angles)
    {
        // Colour index 0 picks the page's first colour, {255, 0, 0}. Angles are added in the order
        // given, and a test may pass none or one to get an arc without its full pair.
        CMarkupArc& arc = AddNewEntity<CMarkupArc>(m_page);
        arc.AssignBounds(Box(0.2, 0.2, 0.6, 0.4));
        arc.Properties().SetColor(0);
        arc.Properties().SetLineWidth(0.002);
        for (const double angle : angles)
            arc.AddReferenceAngle(CAngle(angle));
        return arc;
    }

    // Four palette colours make colour indices 0 to 3 valid, and the two layers are the ones other
    // markup tests on this page expect.
    CTestPage m_page{{{255, 0, 0}, {40, 40, 40}, {255, 255, 255}, {230, 230, 230}},
                     {{"markup", "reviewer"}, {"Notes", "reviewer"}}};
};

// Keeps the stored order, so a span of "-90 90" compares as {270, 90}. The comparisons are exact,
// so expected values must be the exact results of the stored arithmetic.
std::vector<double> Degrees(const CMarkupArc& arc)
{
    std::vector<double> degrees;
    for (const CAngle& angle : arc.ReferenceAngles())
        degrees.push_back(angle.Degrees());
    return degrees;
}

TEST_F(MarkupArc, SpanIsStoredNormalisedOnceAndReadBackToTheSameBytes)
{
    struct Case
    {
        std::string span;
        std::vector<double> stored;
        std::string written;
    };
    // "-90 90" stores 270 because -90 + 360 = 270. "0 360" stores 0 0, so equal angles stand for
    // the whole turn. The written form repeats the stored numbers, not the input.
    const Case cases[] = {
        {"30 120", {30, 120}, "30 120"},
        {"-90 90", {270, 90}, "270 90"},
        {"0 360", {0, 0}, "0 0"},
        {"350.5 10", {350.5, 10}, "350.5 10"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.span);
        CMarkupArc& arc = Read("< ARC < EXT 0.2 0.2 0.6 0.4 > < COLOR 1 > < SPAN " + c.span + " > >");
        EXPECT_EQ(Degrees(arc), c.stored);
        EXPECT_TRUE(arc.IsValidArc());
        const std::string written = WrittenTag(arc);
        // The tag only gave EXT, COLOR and SPAN, so the writer adds LWID, LNUM and TIME at their
        // zero values, and SPAN goes on a second, deeper-indented line.
        EXPECT_EQ(written, "         < ARC  < EXT 0.2 0.2 0.6 0.4 > < COLOR 1 > < LWID 0 > < LNUM 0 > < TIME 0 >\n"
                           "            < SPAN " +
                               c.written + " > >\n");
        // Reading the written bytes and writing again must give the same bytes, which shows that a
        // stored angle is not moved a second time.
        EXPECT_EQ(WrittenTag(Read(written)), written);
    }
}

TEST_F(MarkupArc, AnglesMoreThanATurnBackSettleOnTheirFirstReading)
{
    // Stored with a single turn added, such angles stayed negative, were
    // written so and moved on by a turn at every reading: -8280 came back
    // as -7920. Both readers now take them within one turn; angles a turn
    // forward and more are written back as they stand.
    struct Case
    {
        std::pair<double, double> span;
        std::vector<double> stored;
    };
    // Negative angles are lifted by whole turns into [0, 360): -8280 + 23 * 360 = 0, -450 + 720 =
    // 270, -1000 + 1080 = 80, -720.5 + 1080 = 359.5, -360.25 + 720 = 359.75. Positive 500 is kept
    // as it stands.
    const Case cases[] = {
        {{-8280, 355}, {0, 355}},
        {{-450, -1000}, {270, 80}},
        {{-360, -720.5}, {0, 359.5}},
        {{-360.25, 500}, {359.75, 500}},
    };
    for (const Case& c : cases)
    {
        // Default stream formatting prints these values as they appear in the cases, for example
        // -720.5, so the tag text carries the same numbers as the structured sweep below.
        std::ostringstream span;
        span << c.span.first << ' ' << c.span.second;
        SCOPED_TRACE(span.str());
        CMarkupArc& arc = Read("< ARC < EXT 0.2 0.2 0.6 0.4 > < SPAN " + span.str() + " > >");
        EXPECT_EQ(Degrees(arc), c.stored);
        const std::string written = WrittenTag(arc);
        EXPECT_EQ(WrittenTag(Read(written)), written);

        // The same pair goes through the structured reader as a sweep attribute, and it must land
        // on the same stored angles as the tag reader.
        CRecordingPersist persist;
        const int element = persist.AddElement("Entity", -1, MarkupEntityArc);
        persist.At(element).extents = CRecordingPersist::Extents{0.2, 0.2, 0.6, 0.4};
        persist.At(element).sweep = c.span;
        CMarkupArc& structured = AddNewEntity<CMarkupArc>(m_page);
        structured.ReadXml(persist, *persist.Handle(element), CMarkupExtent());
        EXPECT_EQ(Degrees(structured), c.stored);
    }
}

TEST_F(MarkupArc, ReferencePointsLieOnTheInnerEllipseAtTheAnglesAsWritten)
{
    // The page's quarter turn moves the extents but not the angles.
    for (const double turn : {0.0, 90.0})
    {
        SCOPED_TRACE(turn);
        // With a quarter turn the extent mapping changes where the bounds lie, but the stored
        // angles must still read 30 and 120.
        CMarkupArc& arc = Read("< ARC < EXT 0.2 0.2 0.6 0.4 > < SPAN 30 120 > >", CMarkupExtent(0, 0, 1, 1, turn));
        EXPECT_EQ(Degrees(arc), (std::vector<double>{30, 120}));
        if (turn != 0.0)
            continue;
        // Bounds [0.2, 0.6] x [0.2, 0.4] give a centre of (0.4, 0.3) and half-axes of 0.2 and 0.1.
        // The points lie at 0.8 of those, 0.16 and 0.08, so at 30 degrees y = 0.3 + 0.08 * 0.5 =
        // 0.34.
        const double rad = kPi / 180.0;
        ASSERT_EQ(arc.ReferencePoints().size(), 2u);
        EXPECT_NEAR(arc.ReferencePoints()[0].X(), 0.4 + 0.16 * std::cos(30 * rad), 1e-12);
        EXPECT_NEAR(arc.ReferencePoints()[0].Y(), 0.3 + 0.08 * std::sin(30 * rad), 1e-12);
        EXPECT_NEAR(arc.ReferencePoints()[1].X(), 0.4 + 0.16 * std::cos(120 * rad), 1e-12);
        EXPECT_NEAR(arc.ReferencePoints()[1].Y(), 0.3 + 0.08 * std::sin(120 * rad), 1e-12);
    }
}

TEST_F(MarkupArc, TagsWithoutACompleteSpanAreRefused)
{
    // The span is missing, empty, has one number, has a quoted string as its second value, or
    // overflows to infinity with 1e999.
    for (const char* span : {"", "< SPAN >", "< SPAN 30 >", "< SPAN 30 'x' >", "< SPAN 1e999 10 >",
                             "< SPAN 10 -1e999 >"})
    {
        SCOPED_TRACE(span);
        // The two leading newlines put the ARC tag past offset 0, so the check below can tell a
        // reported tag position from a default zero.
        auto tag = ParseTag(std::string("\n\n< ARC < EXT 0.2 0.2 0.6 0.4 > ") + span + " >");
        ASSERT_GT(tag->Position(), 0);
        // The reader must report the error at the ARC tag's own position, whichever part of the
        // span is at fault.
        EXPECT_EQ(ErrorOffset([&] { AddNewEntity<CMarkupArc>(m_page).ReadTag(*tag, CMarkupExtent()); }),
                  tag->Position());
    }
}

TEST_F(MarkupArc, ExportsAsTheOpenPolylineOfItsSamples)
{
    struct Case
    {
        const char* name;
        std::vector<double> angles;
        double begin;
        double end;
        std::size_t samples; // 0: nothing written
        bool closing;
    };
    // 270 to 90 passes through 0 and gives 180 samples. A 3-degree span gives none, so nothing is
    // written, and a 4-degree span gives 4. A whole turn starting at 10.5 already ends on its
    // first point, while the one starting at 0 needs closing by hand.
    const Case cases[] = {
        {"right half, through 0", {270, 90}, 270, 90, 180, false},
        {"three degrees: nothing", {10, 13}, 10, 13, 0, false},
        {"four degrees", {10, 14}, 10, 14, 4, false},
        // Equal angles are the whole ellipse, as it is drawn.
        {"whole turn", {0, 0}, 0, 0, 360, true},
        {"whole turn at a fraction", {10.5, 10.5}, 10.5, 10.5, 361, false},
        // An arc without its two angles is drawn whole and goes out whole.
        {"no angles", {}, 0, 0, 360, true},
        {"one angle", {45}, 0, 0, 360, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CMarkupArc& arc = Arc(c.angles);
        // A non-zero angle and line style are set so that both export paths must carry the same
        // properties, not just the same geometry.
        arc.Properties().SetAngle(20);
        arc.Properties().SetLineStyle(2);
        CMarkupPolyline polyline(arc.Bounds(), arc.Properties(), &m_page);
        // The polyline is sampled with the same bounds and angles as the arc, which makes its
        // export the reference output for the arc's own.
        SampleEllipseArc(arc.Bounds(), polyline.Points(), c.begin, c.end);
        ASSERT_EQ(polyline.Points().size(), c.samples);
        if (c.closing)
            polyline.Points().push_back(polyline.Points().front());
        if (c.samples > 0 && c.begin == c.end)
        {
            EXPECT_EQ(polyline.Points().front(), polyline.Points().back()) << "closed";
        }

        // The same oriented rectangle is passed to both exports, so the DXF text must match byte
        // for byte, and it must be empty exactly when no samples were made.
        const COrientedRect transform = COrientedRect::FromVectors({200, 0}, {0, 100}, {10, 20});
        const std::string dxf = WrittenDxf(arc, transform);
        EXPECT_EQ(dxf, WrittenDxf(polyline, transform));
        EXPECT_EQ(dxf.empty(), c.samples == 0);
        for (const int mode : {3, 4})
        {
            const std::string fromArc = WrittenPdf(arc, mode);
            EXPECT_EQ(fromArc, WrittenPdf(polyline, mode));
            EXPECT_EQ(fromArc.empty(), c.samples == 0);
        }
    }
}

TEST_F(MarkupArc, AnArcWithoutItsAnglesIsSavedAsTheWholeTurn)
{
    for (const std::vector<double>& angles : {std::vector<double>{}, std::vector<double>{45}})
    {
        SCOPED_TRACE(angles.size());
        CMarkupArc& arc = Arc(angles);
        // With fewer than two angles the sweep reports (0, 0), which is the whole turn that
        // drawing and export also use.
        EXPECT_EQ(arc.Sweep(), (std::pair<double, double>(0, 0)));
        const std::string written = WrittenTag(arc);
        EXPECT_NE(written.find("< SPAN 0 0 >"), std::string::npos);
        CMarkupArc& read = Read(written);
        EXPECT_EQ(Degrees(read), (std::vector<double>{0, 0}));
        EXPECT_EQ(WrittenTag(read), written);

        CRecordingPersist persist;
        auto parent = persist.Handle(persist.AddElement("Entities"));
        std::unique_ptr<CPersistNode> element;
        // A structured write under a fresh parent must create the element and carry the same (0,
        // 0) sweep as the tag.
        arc.WriteXml(persist, nullptr, *parent, element);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(persist.At(CRecordingPersist::IdOf(*element)).sweep, (std::pair<double, double>(0, 0)));
    }
}

TEST_F(MarkupArc, StructuredSweepRoundTripsAndIsRequired)
{
    CRecordingPersist persist;
    const int arc = persist.AddElement("Entity", -1, MarkupEntityArc);
    persist.At(arc).extents = CRecordingPersist::Extents{0.2, 0.2, 0.6, 0.4};
    // -90 in the structured sweep becomes 270, as it does in tag text, and the extents come back
    // unchanged.
    persist.At(arc).sweep = std::pair<double, double>(-90, 90);
    CMarkupArc& read = AddNewEntity<CMarkupArc>(m_page);
    EXPECT_TRUE(read.ReadXml(persist, *persist.Handle(arc), CMarkupExtent()));
    EXPECT_EQ(Degrees(read), (std::vector<double>{270, 90}));
    EXPECT_EQ(read.Bounds(), Box(0.2, 0.2, 0.6, 0.4));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A missing sweep, a NaN start and an infinite end must each be refused.
    for (const auto& sweep : {std::optional<std::pair<double, double>>(),
                              std::optional<std::pair<double, double>>({nan, 90}),
                              std::optional<std::pair<double, double>>({0, HUGE_VAL})})
    {
        SCOPED_TRACE(sweep.has_value());
        const int refused = persist.AddElement("Entity", -1, MarkupEntityArc);
        persist.At(refused).extents = CRecordingPersist::Extents{0.2, 0.2, 0.6, 0.4};
        persist.At(refused).sweep = sweep;
        CMarkupArc& arcWithout = AddNewEntity<CMarkupArc>(m_page);
        // A structured source has no text position, so a refusal reports offset 0.
        EXPECT_EQ(ErrorOffset([&] { arcWithout.ReadXml(persist, *persist.Handle(refused), CMarkupExtent()); }), 0);
    }
    // Every handle opened while reading, including those from refused elements, must have been
    // released.
    EXPECT_EQ(persist.LiveHandles(), 0);
}

TEST_F(MarkupArc, ACloneSharesNoListWithItsSource)
{
    CMarkupArc& original = Arc({30, 120});
    // CloneDetached gives an arc that is not on the page. It must start with equal angles and
    // points but share neither list with the source.
    std::unique_ptr<CVectorEntity> detached = original.CloneDetached();
    auto& copy = dynamic_cast<CMarkupArc&>(*detached);
    EXPECT_EQ(copy.ReferenceAngles(), original.ReferenceAngles());
    EXPECT_EQ(copy.ReferencePoints(), original.ReferencePoints());

    const std::vector<CDPoint> points = copy.ReferencePoints();
    // Rotating the original and adding a third angle must leave the copy's angles and points as
    // they were.
    original.RotateAbout(original.Bounds().Centre(), CAngle(10));
    original.AddReferenceAngle(CAngle(200));
    EXPECT_EQ(Degrees(copy), (std::vector<double>{30, 120}));
    EXPECT_EQ(copy.ReferencePoints(), points);

    CMarkupArc& assigned = Arc({});
    // Assign copies the lists into an arc that had none. A later rotation of the original must not
    // reach them.
    assigned.Assign(copy, nullptr);
    original.RotateAbout(original.Bounds().Centre(), CAngle(10));
    EXPECT_EQ(Degrees(assigned), (std::vector<double>{30, 120}));

    // Drawn from its lists: the arc between the two reference points.
    CRecordingCanvas canvas(1000, 1000);
    // With two angles, drawing gives exactly one DrawArc call between the reference points.
    assigned.Draw(canvas, nullptr);
    EXPECT_EQ(canvas.CountOf("DrawArc"), 1);
}

} // namespace
