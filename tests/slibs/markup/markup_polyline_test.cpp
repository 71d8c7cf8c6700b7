/*
 * Tests a markup polyline, an open line or a closed polygon, in the text tag format, the older
 * length-counted record, the structured persist form, DXF and PDF export, cloning and type code.
 * Every polyline lives on a CTestPage whose four-colour palette and two named layers are set in
 * the fixture. Polyline() builds one from points, and Read() and ReadOld() build one from text.
 * Output is compared byte for byte or group by group. Read paths are checked for what they keep
 * (points, closed flag, fill mode, bounds) and for the offset at which they refuse bad input, as
 * reported by ErrorOffset.
 */
#include "markup_polyline.h"

#include "entity_format_testing.h"
#include "geometry_print.h"
#include "invariant_capture.h"
#include "markup_points.h"
#include "markup_token.h"
#include "old_mrk_attributes.h"
#include "probe_entity.h"
#include "recording_persist.h"
#include "test_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using Points = std::vector<CDPoint>;

// Corners of a rectangle in page units, anticlockwise from the lower left; kPolyA, kPolyB and C
// alone form the triangle used in many cases.
const CDPoint kPolyA(0.1, 0.1);
const CDPoint kPolyB(0.5, 0.1);
const CDPoint C(0.5, 0.4);
const CDPoint D(0.1, 0.4);

class MarkupPolyline : public testing::Test
{
protected:
    // As the page's entity factory makes it: unit square, default
    // properties, empty and open.
    CMarkupPolyline& NewPolyline() { return AddNewEntity<CMarkupPolyline>(m_page); }

    // The points and closed flag are set first, then the colour, width and time spelled out in the
    // expected tag head.
    CMarkupPolyline& Polyline(const Points& points, bool closed)
    {
        CMarkupPolyline& polyline = NewPolyline();
        polyline.Points() = points;
        polyline.SetClosed(closed);
        CDRect bounds;
        polyline.DrawBounds(bounds);
        CVectEntityProp& prop = polyline.Properties();
        prop.SetColor(2);
        prop.SetLineWidth(0.002);
        prop.SetTime(900000000);
        return polyline;
    }

    // With the default extent, tag coordinates come back unchanged, as the keyword cases show; a
    // real mapping is passed only where a test turns or scales the page.
    CMarkupPolyline& Read(const std::string& text, const CMarkupExtent& mapping = CMarkupExtent())
    {
        CMarkupPolyline& polyline = NewPolyline();
        polyline.ReadTag(*ParseTag(text), mapping);
        return polyline;
    }

    struct OldReading
    {
        Points points;
        bool closed = false;
        // Shows how far the old-record reader consumed: a terminating word or integer is taken, so
        // this holds what follows it.
        std::string next; // the token the page reader meets next
    };

    OldReading ReadOld(const std::string& text, int length)
    {
        // The record is read as a binary stream, and the length passed in limits how many points
        // the record may hold.
        std::istringstream in(text, std::ios::in | std::ios::binary);
        CMarkupPolyline& polyline = NewPolyline();
        polyline.ReadOldTag(in, CMarkupExtent(), length);
        CMarkupToken token;
        // Read after the polyline so the test sees where the record reader left the stream.
        token.Read(in);
        return {polyline.Points(), polyline.IsClosed(), token.Text()};
    }

    // Red, a dark grey, white and a light grey.
    CTestPage m_page{{{255, 0, 0}, {40, 40, 40}, {255, 255, 255}, {230, 230, 230}},
                     {{"markup", "reviewer"}, {"Notes", "reviewer"}}};
};

TEST_F(MarkupPolyline, WritesItsTagByteForByte)
{
    // Shared middle of each tag: colour, width, layer and time, as set by Polyline().
    const std::string head = " < COLOR 2 > < LWID 0.002 > < LNUM 0 > < TIME 900000000 >";
    struct Case
    {
        Points points;
        bool closed;
        std::string expected;
    };
    // MLIN marks an open line and PGON a closed one; EXT holds the points' least and greatest x
    // and y, and the list is written four points a line under a PTS count.
    const Case cases[] = {
        {{{0.1, 0.2}, {0.3, 0.4}},
         false,
         "         < MLIN  < EXT 0.1 0.2 0.3 0.4 >" + head +
             "\n            < PTS 2\n               0.1 0.2 0.3 0.4\n            >\n         >\n"},
        // Four points a line; six significant digits.
        {{{0.1234567, 0.2}, {0.3, 0.4}, {0.5, 0.6}, {0.7, 0.8}, {0.9, 1}},
         true,
         "         < PGON  < EXT 0.123457 0.2 0.9 1 >" + head +
             "\n            < PTS 5\n               0.123457 0.2 0.3 0.4 0.5 0.6 0.7 0.8"
             "\n               0.9 1\n            >\n         >\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(WrittenTag(Polyline(c.points, c.closed)), c.expected);
    }
}

TEST_F(MarkupPolyline, TagsReadBackToTheSameBytes)
{
    struct Case
    {
        const char* name;
        bool closed;
        bool hide;
        bool highlight;
        int lineStyle;
    };
    const Case cases[] = {
        {"open line", false, false, false, 1},
        {"dashed polygon", true, false, false, 2},
        // The fill modes travel in the attributes, never as "PHID" or "PHLT".
        {"hide polygon", true, true, false, 1},
        {"highlight polygon", true, false, true, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CMarkupPolyline& original = Polyline({kPolyA, kPolyB, C, D}, c.closed);
        CVectEntityProp& prop = original.Properties();
        prop.SetLayer(1);
        prop.SetLineStyle(c.lineStyle);
        // The apostrophe makes the author a value that has to survive quoting on the way out and
        // back.
        prop.SetAuthor("O'Brien");
        prop.SetFillColor(3);
        prop.SetHide(c.hide);
        prop.SetHighlight(c.highlight);
        const std::string written = WrittenTag(original);
        EXPECT_EQ(written.find("PHID"), std::string::npos);
        EXPECT_EQ(written.find("PHLT"), std::string::npos);

        CMarkupPolyline& copy = Read(written);
        // Writing the copy again must give the same bytes, so nothing is lost or reordered in the
        // round trip.
        EXPECT_EQ(WrittenTag(copy), written);
        EXPECT_EQ(copy.Points(), original.Points());
        EXPECT_EQ(copy.IsClosed(), c.closed);
        EXPECT_EQ(copy.Properties().IsHide(), c.hide);
        EXPECT_EQ(copy.Properties().IsHighlight(), c.highlight);
        // Bounds are compared too, because the reader takes them from EXT rather than from the
        // points.
        EXPECT_EQ(copy.Bounds(), original.Bounds());
    }
}

TEST_F(MarkupPolyline, KeywordsGiveTheShapeAndFillMode)
{
    struct Case
    {
        std::string keyword;
        std::string attributes;
        std::string points;
        Points expected;
        bool closed;
        bool hide;
        bool highlight;
    };
    const Case cases[] = {
        // A polygon keeps a closing point equal to the first once; an open
        // line drawn back to its start keeps its last segment.
        {"PGON", "", "4 0.1 0.1 0.5 0.1 0.5 0.4 0.1 0.1", {kPolyA, kPolyB, C}, true, false, false},
        {"MLIN", "", "3 0.1 0.1 0.5 0.1 0.1 0.1", {kPolyA, kPolyB, kPolyA}, false, false, false},
        {"LINP", "", "2 0.1 0.1 0.5 0.1", {kPolyA, kPolyB}, false, false, false},
        {"MLIN", "", "1 0.1 0.1", {kPolyA}, false, false, false},
        {"MLIN", "", "2 0.1 0.1 0.1 0.1", {kPolyA, kPolyA}, false, false, false},
        {"PGON", "", "2 0.1 0.1 0.1 0.1", {kPolyA}, true, false, false},
        // Every copy of the first point at the end goes, so that the next
        // reading finds nothing more to drop.
        {"PGON", "", "5 0.1 0.1 0.5 0.1 0.5 0.4 0.1 0.1 0.1 0.1", {kPolyA, kPolyB, C}, true, false, false},
        {"PGON", "", "3 0.1 0.1 0.1 0.1 0.1 0.1", {kPolyA}, true, false, false},
        // Nothing to draw, nothing to refuse.
        {"MLIN", "", "0", {}, false, false, false},
        {"PGON", "", "0", {}, true, false, false},
        // The keyword's fill mode wins over the attributes'.
        {"PHID", "< HIGHLT 1 >", "3 0.1 0.1 0.5 0.1 0.5 0.4", {kPolyA, kPolyB, C}, true, true, false},
        {"PHLT", "< HIDE 1 > < FCOLOR 3 >", "3 0.1 0.1 0.5 0.1 0.5 0.4", {kPolyA, kPolyB, C}, true, false, true},
        // Integers are coordinates too; the page's edges are on it.
        {"MLIN", "", "2 0 1 1 0", {{0, 1}, {1, 0}}, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.keyword + " " + c.points);
        // EXT is the same in every case, so the bounds checked below come from the attributes, not
        // from the points.
        CMarkupPolyline& polyline = Read("< " + c.keyword + " < EXT 0.1 0.1 0.5 0.4 > " + c.attributes +
                                         " < PTS " + c.points + " > >");
        EXPECT_EQ(polyline.Points(), c.expected);
        EXPECT_EQ(polyline.IsClosed(), c.closed);
        const CVectEntityProp& prop = polyline.Properties();
        EXPECT_EQ(prop.IsHide(), c.hide);
        EXPECT_EQ(prop.IsHighlight(), c.highlight);
        // A fill mode from the keyword or the attributes makes the polyline filled; with neither
        // it stays unfilled.
        EXPECT_EQ(prop.IsFilled(), c.hide || c.highlight);
        // The bounds are the attributes', not the points'.
        EXPECT_EQ(polyline.Bounds(), Box(0.1, 0.1, 0.5, 0.4));
    }
}

TEST_F(MarkupPolyline, PointsAreMappedThroughThePage)
{
    // A page 2 by 4 units, turned a quarter.
    const CMarkupExtent mapping(0, 0, 2, 4, 90);
    CMarkupPolyline& polyline = Read("< MLIN < EXT 0 0 2 4 > < PTS 2 0 0 1 2 > >", mapping);
    ASSERT_EQ(polyline.PointCount(), 2);
    EXPECT_NEAR(polyline.Points()[0].X(), 0.0, 1e-12);
    EXPECT_NEAR(polyline.Points()[0].Y(), 1.0, 1e-12);
    EXPECT_NEAR(polyline.Points()[1].X(), 0.5, 1e-12);
    EXPECT_NEAR(polyline.Points()[1].Y(), 0.5, 1e-12);
}

TEST_F(MarkupPolyline, MalformedPointListsAreRefusedAtTheTag)
{
    for (const char* points : {
             "",                                // no list
             "< PTS >",                         // no count
             "< PTS 1.5 0.1 0.1 >",             // a count that is not an integer
             "< PTS -1 >",                      // a negative count
             "< PTS 2 0.1 0.1 0.2 >",           // a coordinate missing
             "< PTS 1 0.1 'x' >",               // a coordinate that is no number
             "< PTS 2 0.1 0.1 1.0000001 0.5 >", // a point beyond the page
             "< PTS 1 -0.001 0.5 >",
             "< PTS 2000000000 0.1 0.1 >", // a count far beyond the values given
         })
    {
        SCOPED_TRACE(points);
        // Leading newlines put the tag at a nonzero position, so an error reported at offset 0
        // cannot pass for one at the tag.
        auto tag = ParseTag(std::string("\n\n< MLIN < EXT 0 0 1 1 > ") + points + " >");
        ASSERT_GT(tag->Position(), 0);
        // Every malformed list, from a missing count to a count of two billion, is reported at the
        // start of the MLIN tag.
        EXPECT_EQ(ErrorOffset([&] { NewPolyline().ReadTag(*tag, CMarkupExtent()); }), tag->Position());
    }
}

TEST_F(MarkupPolyline, ReadersRefuseAPageTheyCannotMapOnto)
{
    // Without width or height the page maps nothing: every reader refuses
    // it before it maps, and no check of the mapping has to speak.
    InvariantCapture invariants;
    for (const CMarkupExtent& page :
         {CMarkupExtent(0, 0, 0, 1, 0), CMarkupExtent(0, 0, 2, 0, 0), CMarkupExtent(0, 0, NAN, 1, 0)})
    {
        SCOPED_TRACE(testing::Message() << page.m_width << " by " << page.m_height);
        auto tag = ParseTag("\n< MLIN < EXT 0 0 1 1 > < PTS 1 0 0 > >");
        EXPECT_EQ(ErrorOffset([&] { NewPolyline().ReadTag(*tag, page); }), tag->Position());
        // The points alone, as the line kind reads them after its own values.
        auto points = ParseTag("\n\n< PTS 1 0 0 >");
        std::vector<CDPoint> read;
        // The points tag read on its own is refused at its own position.
        EXPECT_EQ(ErrorOffset([&] { ReadMrkPointList(*points, page, read); }), points->Position());

        std::istringstream attributes("1 1 0.002 0 16 0 0 1 1", std::ios::in | std::ios::binary);
        // The old readers stop at fixed places inside their streams (21 and 12), checking the page
        // where they reach the mapping.
        EXPECT_EQ(ErrorOffset([&] { ReadOldMrkEntityAttributes(attributes, page, &NewPolyline()); }), 21);
        std::istringstream old("0.1 0.1 0.5 0.1", std::ios::in | std::ios::binary);
        EXPECT_EQ(ErrorOffset([&] { NewPolyline().ReadOldTag(old, page, 16); }), 12);

        CRecordingPersist persist;
        // The element carries attributes, extents and one point; each is then removed in turn, and
        // every reading is still refused at offset 0, so the page check comes before any part is
        // needed.
        const int element = persist.AddElement("Entity", -1, MarkupEntityPolyline);
        persist.At(element).attributes = CRecordingPersist::Attributes{};
        persist.At(element).extents = CRecordingPersist::Extents{0, 0, 1, 1};
        persist.At(element).points = Points{kPolyA};
        EXPECT_EQ(ErrorOffset([&] { NewPolyline().ReadXml(persist, *persist.Handle(element), page); }), 0);
        persist.At(element).attributes.reset();
        EXPECT_EQ(ErrorOffset([&] { NewPolyline().ReadXml(persist, *persist.Handle(element), page); }), 0);
        persist.At(element).extents.reset();
        EXPECT_EQ(ErrorOffset([&] { NewPolyline().ReadXml(persist, *persist.Handle(element), page); }), 0);
    }
    // None of the refusals raised an invariant report.
    EXPECT_TRUE(invariants.Empty());
}

TEST_F(MarkupPolyline, OlderRecordsCountTheirPoints)
{
    struct Case
    {
        const char* name;
        int length;
        std::string text;
        Points expected;
        bool closed;
        std::string next;
    };
    // A length of 16 admits two points and 20 admits three; a list ends early at an integer or a
    // word, which is consumed, as "next" shows.
    const Case cases[] = {
        {"two points by the count", 16, "0.1 0.1 0.5 0.1 0.5 0.4", {kPolyA, kPolyB}, false, "0.5"},
        {"an integer ends the list and is consumed", 20, "0.1 0.1 7 LINE", {kPolyA}, false, "LINE"},
        {"a word ends the list and is consumed", 20, "0.1 0.1 0.5 0.1 RECT 3", {kPolyA, kPolyB}, false, "3"},
        // A first x written negative marks a list that ends on its first
        // point: the copy goes and the polyline closes.
        {"marked and closing", 16, "-0.25 0.5 0.25 0.5 X", {{0.25, 0.5}}, true, "X"},
        {"marked, closing at the last place", 20, "-0.1 0.1 0.5 0.1 0.1 0.1", {kPolyA, kPolyB}, true, ""},
        {"marked, the copy not last", 20, "-0.1 0.1 0.1 0.1 0.5 0.1", {kPolyA, kPolyA, kPolyB}, false, ""},
        // Unmarked, a point at the left edge level with the first is a
        // vertex like any other.
        {"unmarked", 16, "0.25 0.5 0.0 0.5 X", {{0.25, 0.5}, {0.0, 0.5}}, false, "X"},
        {"a long record ends with the numbers",
         0x7fffffff,
         "0.1 0.1 0.5 0.1 END NEXT",
         {kPolyA, kPolyB},
         false,
         "NEXT"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const OldReading reading = ReadOld(c.text, c.length);
        EXPECT_EQ(reading.points, c.expected);
        EXPECT_EQ(reading.closed, c.closed);
        EXPECT_EQ(reading.next, c.next);
    }
}

// Short, zero and negative lengths are refused just after the leading spaces; with other bad
// records the offset marks the bad value, such as the integer y "7" at 4 or the end of "0.1" at 3.
TEST_F(MarkupPolyline, OlderRecordsWithoutPointsOrWithBadOnesAreRefused)
{
    struct Case
    {
        const char* name;
        int length;
        std::string text;
        long offset;
    };
    const Case cases[] = {
        // Records too short for a point hold none, whatever numbers follow;
        // the count must not wrap round.
        {"length 8", 8, "   0.1 0.1 0.5 0.1", 3},
        {"length 5", 5, "   0.1 0.1 0.5 0.1", 3},
        {"length 0", 0, "   0.1 0.1", 3},
        {"negative length", -4, "   0.1 0.1", 3},
        {"no numbers", 16, "  LINE", 2},
        {"a y that is an integer", 16, "0.1 7", 4},
        {"a y missing", 16, "0.1", 3},
        {"a point beyond the page", 12, "0.1 1.5 X", 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.text, std::ios::in | std::ios::binary);
        EXPECT_EQ(ErrorOffset([&] { NewPolyline().ReadOldTag(in, CMarkupExtent(), c.length); }), c.offset);
    }
}

TEST_F(MarkupPolyline, FilledShortPolygonsGoToDxfAsSolids)
{
    using Groups = std::vector<std::pair<int, std::string>>;
    CMarkupPolyline& quad = Polyline({kPolyA, kPolyB, C, D}, true);
    quad.Properties().SetFilled(true);
    // A solid fills its corners 1, 2, 4, 3: outline A B C D goes as B A C D.
    const Groups expected = {
        {0, "SOLID"}, {8, "Markup-markup"}, {62, "7"}, //
        {10, "0.5"},  {20, "0.1"},          {30, "0"}, //
        {11, "0.1"},  {21, "0.1"},          {31, "0"}, //
        {12, "0.5"},  {22, "0.4"},          {32, "0"}, //
        {13, "0.1"},  {23, "0.4"},          {33, "0"},
    };
    // Colour 2 is white in the fixture palette and goes to DXF as 62 "7"; layer 0 "markup" is
    // written as "Markup-markup".
    quad.Properties().SetColor(2); // white in the palette
    EXPECT_EQ(DxfGroups(WrittenDxf(quad)), expected);

    CMarkupPolyline& triangle = Polyline({kPolyA, kPolyB, C}, true);
    triangle.Properties().SetHide(true);
    // A reader takes a missing fourth corner as the origin: the third goes
    // again as the fourth.
    const Groups corners = DxfGroups(WrittenDxf(triangle));
    // 3 header groups plus 4 corners of 3 groups each; groups 12 to 14 must repeat the third
    // corner's values held in 9 to 11.
    ASSERT_EQ(corners.size(), 3u + 12u);
    EXPECT_EQ(corners[0].second, "SOLID");
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(corners[12 + i].first, 13 + 10 * static_cast<int>(i));
        EXPECT_EQ(corners[12 + i].second, corners[9 + i].second);
    }

    // A solid takes no mirrored x: the x of a corner left of the origin is
    // written mirrored back.
    const COrientedRect mirror = COrientedRect::FromVectors({-1, 0}, {0, 1}, {0, 0});
    const Groups mirrored = DxfGroups(WrittenDxf(triangle, mirror));
    // Group 3 is the first corner's x, after the entity type, layer and colour.
    EXPECT_EQ(mirrored[3], (std::pair<int, std::string>(10, "0.5")));
}

TEST_F(MarkupPolyline, OtherPolylinesGoToDxfAsPolylines)
{
    struct Case
    {
        const char* name;
        Points points;
        bool closed;
        bool filled;
        std::string closedGroup; // empty: nothing written
    };
    // Only a filled or closed polygon of up to four points becomes a SOLID, so five filled points,
    // unfilled and open shapes go as POLYLINE, with group 70 carrying the closed flag; fewer than
    // two points write nothing.
    const Case cases[] = {
        {"filled, five points", {kPolyA, kPolyB, C, D, {0.2, 0.3}}, true, true, "1"},
        {"unfilled polygon", {kPolyA, kPolyB, C}, true, false, "1"},
        {"open line", {kPolyA, kPolyB, C}, false, false, "0"},
        {"one point", {kPolyA}, true, true, ""},
        {"no point", {}, false, false, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CMarkupPolyline& polyline = Polyline(c.points, c.closed);
        polyline.Properties().SetFilled(c.filled);
        const auto groups = DxfGroups(WrittenDxf(polyline));
        if (c.closedGroup.empty())
        {
            EXPECT_TRUE(groups.empty());
            continue;
        }
        ASSERT_FALSE(groups.empty());
        EXPECT_EQ(groups.front().second, "POLYLINE");
        const auto closedFlag =
            std::find_if(groups.begin(), groups.end(), [](auto& g) { return g.first == 70; });
        ASSERT_NE(closedFlag, groups.end());
        EXPECT_EQ(closedFlag->second, c.closedGroup);
        // Each point gives one VERTEX entity.
        EXPECT_EQ(std::count(groups.begin(), groups.end(), std::pair<int, std::string>(0, "VERTEX")),
                  static_cast<long>(c.points.size()));
    }
}

TEST_F(MarkupPolyline, FilledTwoPointLinesGoToDxfAsLinesInTheirColour)
{
    using Group = std::pair<int, std::string>;
    struct Case
    {
        const char* name;
        bool closed;
        bool hide; // the page writes a hidden entity in the background colour
        std::string colour;
    };
    const Case cases[] = {
        {"highlighted open line", false, false, "7"},
        {"highlighted closed line", true, false, "7"},
        {"hidden line", false, true, "0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CMarkupPolyline& line = Polyline({kPolyA, C}, c.closed);
        if (c.hide)
        {
            line.Properties().SetHide(true);
            // The background colour index is written as DXF colour 0.
            line.Properties().SetColor(CEntityContainer::kBackgroundColorIndex);
        }
        else
        {
            line.Properties().SetHighlight(true);
        }
        // Scaled by 100: kPolyA goes to (10, 10) and C to (50, 40), after the polyline header's
        // own (0.0, 0.0).
        const auto groups = DxfGroups(WrittenDxf(line, COrientedRect(100.0)));
        ASSERT_FALSE(groups.empty());
        EXPECT_EQ(groups.front(), Group(0, "POLYLINE"));
        // A two-point line is never a SOLID, even when filled or closed; its colour appears on the
        // header, on both vertices and on the SEQEND.
        EXPECT_EQ(std::count(groups.begin(), groups.end(), Group(62, c.colour)), 4)
            << "polyline, 2 vertices, seqend";
        std::vector<Group> places;
        std::copy_if(groups.begin(), groups.end(), std::back_inserter(places),
                     [](const Group& g) { return g.first == 10 || g.first == 20; });
        const std::vector<Group> expected = {{10, "0.0"}, {20, "0.0"}, {10, "10"},
                                             {20, "10"},  {10, "50"},  {20, "40"}};
        EXPECT_EQ(places, expected);
    }
}

TEST_F(MarkupPolyline, DxfTurnsPointsByTheAngleAboutTheBoundsCentre)
{
    // Bounds [0.1, 0.5] x [0.1, 0.4], centre (0.3, 0.25); red, on layer
    // "Notes", dashed, scaled by 100 into the drawing.
    CMarkupPolyline& polyline = Polyline({kPolyA, C}, false);
    polyline.Properties().SetColor(0);
    polyline.Properties().SetAngle(90);
    polyline.Properties().SetLayer(1);
    polyline.Properties().SetLineStyle(2);
    const auto groups = DxfGroups(WrittenDxf(polyline, COrientedRect(100.0)));
    const std::vector<std::pair<int, std::string>> head = {
        {0, "POLYLINE"}, {8, "Markup-Notes"}, {62, "1"}, {6, "DASHED"}};
    ASSERT_GT(groups.size(), head.size());
    EXPECT_TRUE(std::equal(head.begin(), head.end(), groups.begin()));
    std::vector<CDPoint> vertices;
    // Collects the 10 and 20 groups that follow each VERTEX, up to the next group with code 0.
    for (std::size_t i = 0; i + 1 < groups.size(); ++i)
        if (groups[i] == std::pair<int, std::string>(0, "VERTEX"))
        {
            double x = 0, y = 0;
            for (std::size_t j = i + 1; j < groups.size() && groups[j].first != 0; ++j)
            {
                if (groups[j].first == 10)
                    x = std::stod(groups[j].second);
                if (groups[j].first == 20)
                    y = std::stod(groups[j].second);
            }
            vertices.emplace_back(x, y);
        }
    // (0.1, 0.1) turns to (0.45, 0.05) and (0.5, 0.4) to (0.15, 0.45).
    ASSERT_EQ(vertices.size(), 2u);
    // About the centre (0.3, 0.25), kPolyA lies at (-0.2, -0.15); a quarter turn gives (0.15,
    // -0.2), back to (0.45, 0.05), and times 100 gives (45, 5).
    EXPECT_NEAR(vertices[0].X(), 45, 1e-9);
    EXPECT_NEAR(vertices[0].Y(), 5, 1e-9);
    EXPECT_NEAR(vertices[1].X(), 15, 1e-9);
    EXPECT_NEAR(vertices[1].Y(), 45, 1e-9);
}

TEST_F(MarkupPolyline, StructuredFormRoundTrips)
{
    struct Case
    {
        const char* name;
        bool closed;
        bool hide;
        bool highlight;
        int typeCode;
        bool fillWritten;
    };
    const Case cases[] = {
        {"polyline", false, false, false, MarkupEntityPolyline, false},
        {"hide polygon", true, true, false, MarkupEntityPolygon, true},
        {"highlight polygon", true, false, true, MarkupEntityPolygon, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CMarkupPolyline& original = Polyline({kPolyA, kPolyB, C}, c.closed);
        CVectEntityProp& prop = original.Properties();
        prop.SetLayer(1);
        prop.SetLineStyle(3);
        prop.SetAuthor("reviewer");
        prop.SetHide(c.hide);
        prop.SetHighlight(c.highlight);

        CRecordingPersist persist;
        const int entities = persist.AddElement("Entities");
        auto parent = persist.Handle(entities);
        std::unique_ptr<CPersistNode> element;
        // The new element comes back through the out-parameter, and its id leads to the recorded
        // copy of what was written.
        original.WriteXml(persist, nullptr, *parent, element);
        ASSERT_NE(element, nullptr);
        const int id = CRecordingPersist::IdOf(*element);
        const CRecordingPersist::Element& written = persist.At(id);
        EXPECT_EQ(written.typeCode, c.typeCode);
        // A fill type is written only for a polygon carrying a fill mode, so a plain polyline has
        // none.
        EXPECT_EQ(written.fill.has_value(), c.fillWritten);
        ASSERT_TRUE(written.points.has_value());
        EXPECT_EQ(*written.points, original.Points());
        const std::string on = ' ' + std::to_string(id);
        std::vector<std::string> calls = {"WriteEntity " + std::to_string(entities)};
        if (c.fillWritten)
            calls.push_back("WriteFillType" + on);
        for (const char* call : {"WriteEntityAttributes", "WriteExtents", "WritePointList", "EndEntity"})
            calls.push_back(call + on);
        // The recorded calls must follow this order exactly: WriteEntity on the parent, the
        // optional fill type, attributes, extents, points, then EndEntity on the new element.
        EXPECT_EQ(persist.m_calls, calls);

        // The structured factory stores the element's type code first.
        CMarkupPolyline& copy = NewPolyline();
        // ReadXml takes the shape from the stored type code, so the copy is given the written one
        // before reading.
        copy.SetTypeCode(written.typeCode);
        EXPECT_TRUE(copy.ReadXml(persist, *element, CMarkupExtent()));
        EXPECT_EQ(copy.Points(), original.Points());
        EXPECT_EQ(copy.IsClosed(), c.closed);
        EXPECT_EQ(copy.Bounds(), original.Bounds());
        EXPECT_EQ(copy.Properties().IsHide(), c.hide);
        EXPECT_EQ(copy.Properties().IsHighlight(), c.highlight);
        EXPECT_EQ(copy.Properties().LineStyle(), 3);
        EXPECT_EQ(copy.Properties().Layer(), 1);
        EXPECT_STREQ(copy.Properties().Author(), "reviewer");
        element.reset();
        parent.reset();
        // Once both handles are released, none may remain live in the recorder.
        EXPECT_EQ(persist.LiveHandles(), 0);
    }
}

TEST_F(MarkupPolyline, StructuredReaderDropsTheClosingPointOfPolygonsOnly)
{
    CRecordingPersist persist;
    const int polygon = persist.AddElement("Entity", -1, MarkupEntityPolygon);
    persist.At(polygon).extents = CRecordingPersist::Extents{0.1, 0.1, 0.5, 0.4};
    persist.At(polygon).points = Points{kPolyA, kPolyB, C, kPolyA};
    CMarkupPolyline& read = NewPolyline();
    read.SetTypeCode(MarkupEntityPolygon);
    EXPECT_TRUE(read.ReadXml(persist, *persist.Handle(polygon), CMarkupExtent()));
    // For a polygon the final point equal to the first is dropped, and the polyline is closed.
    EXPECT_EQ(read.Points(), (Points{kPolyA, kPolyB, C}));
    EXPECT_TRUE(read.IsClosed());

    // A type code the factory could not give reads as an open polyline.
    const int unknown = persist.AddElement("Entity", -1, 0);
    persist.At(unknown).points = Points{kPolyA, kPolyB, kPolyA};
    CMarkupPolyline& open = NewPolyline();
    // Type code 0 becomes an open polyline, and the repeated final point stays as a vertex.
    EXPECT_TRUE(open.ReadXml(persist, *persist.Handle(unknown), CMarkupExtent()));
    EXPECT_EQ(open.TypeCode(), MarkupEntityPolyline);
    EXPECT_EQ(open.Points(), (Points{kPolyA, kPolyB, kPolyA}));
}

std::string Pdf(CVectorEntity& entity, int mode)
{
    std::string out;
    // Scale 1.0 and empty transform arguments leave coordinates as they are, so the path shows the
    // page points directly.
    entity.ExportPdf(out, 1.0, {}, nullptr, mode);
    return out;
}

// Fragments shared by the expected PDF: a black stroke colour, solid and dashed patterns, and the
// triangle's path as a move and two line segments.
const std::string black = " 0.000000 0.000000 0.000000  RG ";
const std::string continuous = " [] 0 d ";
const std::string dashed = " [0.026 0.01] 0 d ";
const std::string triangle = " 0.100000 0.100000 m\n  0.500000 0.100000 l\n  0.500000 0.400000 l\n";

TEST_F(MarkupPolyline, PdfPaintsByFillMode)
{
    struct Case
    {
        const char* name;
        bool closed;
        bool filled;
        bool hide;
        bool highlight;
        int colour;
        std::string expected;
    };
    // Colour 0 is red, 2 white, fill colour 3 a light grey; width 0.002.
    const Case cases[] = {
        {"hide polygon: filled near-white, no outline", true, false, true, false, 0,
         black + continuous + " 0.000000 w " + " 0.996078 0.996078 0.996078  rg " + " 0.000000 w " +
             continuous + triangle + " h f* \n"},
        {"filled polygon: the fill colour", true, true, false, false, 0,
         black + continuous + " 0.002000 w " + " 0.901961 0.901961 0.901961  rg " + " 0.000000 w " +
             continuous + triangle + " h f* \n"},
        {"highlight polygon: stroked in the fill colour", true, false, false, true, 0,
         black + continuous + " 0.000000 w " + " 0.901961 0.901961 0.901961  RG " + triangle + " s \n"},
        {"unfilled polygon", true, false, false, false, 0,
         black + continuous + " 0.002000 w " + " 1.000000 0.000000 0.000000  RG " + triangle + " s \n"},
        {"open line: white goes as black", false, false, false, false, 2,
         black + continuous + " 0.002000 w " + black + triangle + " S \n"},
        {"filled open line: stroked", false, true, false, false, 0,
         black + continuous + " 0.002000 w " + " 0.901961 0.901961 0.901961  rg " + triangle + " S \n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CMarkupPolyline& polyline = Polyline({kPolyA, kPolyB, C}, c.closed);
        CVectEntityProp& prop = polyline.Properties();
        prop.SetColor(c.colour);
        prop.SetFillColor(3);
        prop.SetFilled(c.filled);
        prop.SetHide(c.hide);
        prop.SetHighlight(c.highlight);
        EXPECT_EQ(Pdf(polyline, 3), c.expected);
    }
    // A polygon with no points writes nothing at all.
    EXPECT_EQ(Pdf(Polyline({}, true), 3), "");
}

TEST_F(MarkupPolyline, PdfLineStyleFollowsTheExportMode)
{
    struct Case
    {
        int mode;
        double width;
        int lineStyle;
        std::string style;
    };
    // Only the start of the output, colour, pattern and width, is compared; in mode 4 a dashed
    // hairline is widened to 0.0008, while mode 5 leaves it at 0.
    const Case cases[] = {
        // Below 4 a line with a width is drawn continuous.
        {3, 0.002, 2, continuous + " 0.002000 w "},
        {3, 0.0, 2, dashed + " 0.000000 w "},
        // In 4 a dashed hairline gets a width that shows its pattern.
        {4, 0.0, 2, dashed + " 0.000800 w "},
        {4, 0.0, 1, continuous + " 0.000000 w "},
        {4, 0.002, 2, dashed + " 0.002000 w "},
        {5, 0.0, 2, dashed + " 0.000000 w "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "mode " << c.mode << " width " << c.width << " style " << c.lineStyle);
        CMarkupPolyline& polyline = Polyline({kPolyA, kPolyB, C}, false);
        polyline.Properties().SetLineWidth(c.width);
        polyline.Properties().SetLineStyle(c.lineStyle);
        EXPECT_EQ(Pdf(polyline, c.mode).substr(0, black.size() + c.style.size()), black + c.style);
    }
}

TEST_F(MarkupPolyline, ClonesAndSnapshotsKeepTheKind)
{
    CMarkupPolyline& original = Polyline({kPolyA, kPolyB, C}, true);
    original.Properties().SetHide(true);
    // The detached copy belongs to no page but keeps the kind, points, closed flag and written
    // tag.
    std::unique_ptr<CVectorEntity> detached = original.CloneDetached();
    auto* copy = dynamic_cast<CMarkupPolyline*>(detached.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Points(), original.Points());
    EXPECT_TRUE(copy->IsClosed());
    EXPECT_EQ(WrittenTag(*copy), WrittenTag(original));

    // Clone adds the copy to the given page, which becomes its container.
    CVectorEntity* added = original.Clone(&m_page);
    EXPECT_NE(dynamic_cast<CMarkupPolyline*>(added), nullptr);
    EXPECT_EQ(added->Container(), &m_page);

    CMarkupPolyline& other = Polyline({D}, false);
    // Assign replaces the points, closed flag and properties with the original's.
    other.Assign(original, nullptr);
    EXPECT_EQ(other.Points(), original.Points());
    EXPECT_TRUE(other.IsClosed());
    EXPECT_TRUE(other.Properties().IsHide());
}

TEST_F(MarkupPolyline, TypeCodeFollowsTheClosedFlag)
{
    CMarkupPolyline& polyline = Polyline({kPolyA, kPolyB, C}, true);
    // The type code is set from the closed flag only when UpdateTypeCode is called: polygon when
    // closed, polyline when open.
    polyline.UpdateTypeCode();
    EXPECT_EQ(polyline.TypeCode(), MarkupEntityPolygon);
    polyline.SetClosed(false);
    polyline.UpdateTypeCode();
    EXPECT_EQ(polyline.TypeCode(), MarkupEntityPolyline);
}

} // namespace
