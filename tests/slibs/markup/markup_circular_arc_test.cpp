/*
 * Exercises the circular-arc markup entity, which is defined by three points (start, middle, end)
 * and may carry arrow heads at one or both ends. A fixture adds each arc to a test page and draws
 * onto a 1000 by 1000 recording canvas, so the tests can check the calls made and measure results
 * in pixels. The heads are shaped only by Draw, ComputeArrowHeads or a handle drag; until then,
 * hit testing and the PDF writer have no heads to use, so the tests call one of these first. The
 * tests cover the tag text format (reading, writing and round trips), the refusal of invalid point
 * lists, head shaping, moves, DXF and PDF export, and copying.
 */
#include "markup_circular_arc.h"

#include "entity_format_testing.h"
#include "geometry_print.h"
#include "probe_entity.h"
#include "recording_canvas.h"
#include "test_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using Points = std::vector<CDPoint>;

// The half circle over [0.25, 0.75] x [0.25, 0.75], clockwise over the top
// and counter-clockwise under it.
const CDPoint S(0.25, 0.5);
const CDPoint Top(0.5, 0.75);
const CDPoint Bottom(0.5, 0.25);
// Bottom stands in for Top when a test needs the mirror arc that runs under the centre.
const CDPoint E(0.75, 0.5);

// Every arc is owned by m_page, and the helpers hand back references into it, so an arc lives as
// long as the fixture.
class MarkupCircularArc : public testing::Test
{
protected:
    // The arc starts on the unit box with default properties. The page then takes ownership, and
    // the cast assumes that AddEntity returns the entity just added.
    CMarkupCircularArc& NewArc(int type = 0, int ends = 1, int size = 1)
    {
        auto arc =
            std::make_unique<CMarkupCircularArc>(Box(0, 0, 1, 1), CVectEntityProp(), &m_page, type, ends, size);
        return static_cast<CMarkupCircularArc&>(*m_page.AddEntity(std::move(arc), false, false));
    }

    // Red, fill colour a light grey, width 0.002; bounds from its circle.
    CMarkupCircularArc& Arc(const Points& points, int type = 0, int ends = 1, int size = 1)
    {
        CMarkupCircularArc& arc = NewArc(type, ends, size);
        arc.Points() = points;
        CDRect bounds;
        arc.DrawBounds(bounds);
        CVectEntityProp& prop = arc.Properties();
        // Colour indices refer to the page palette below: 0 is red and 3 is the light grey. The
        // PDF test expects the grey as 230/255 = 0.901961.
        prop.SetColor(0);
        prop.SetFillColor(3);
        prop.SetLineWidth(0.002);
        // A fixed time keeps the written TIME attribute equal to the expected strings.
        prop.SetTime(900000000);
        return arc;
    }

    CMarkupCircularArc& Read(const std::string& text)
    {
        CMarkupCircularArc& arc = NewArc();
        // The default CMarkupExtent is passed so that each test reads the tag as it stands.
        arc.ReadTag(*ParseTag(text), CMarkupExtent());
        return arc;
    }

    // Heads are compared in device pixels, within one pixel, rather than with exact world
    // coordinates.
    CLPoint Device(const CDPoint& point) const { return m_canvas.WorldToDevice(point); }

    // Red, a dark grey, white and a light grey.
    CTestPage m_page{{{255, 0, 0}, {40, 40, 40}, {255, 255, 255}, {230, 230, 230}},
                     {{"markup", "reviewer"}, {"Notes", "reviewer"}}};
    CRecordingCanvas m_canvas{1000, 1000};
};

// These are the attributes the writer puts after any arrow attributes. The EXT box is the upper
// half circle: x from 0.25 to 0.75 and y from 0.5 to 0.75.
const std::string attributes = " < EXT 0.25 0.5 0.75 0.75 > < COLOR 2 > < LWID 0.002 > < LNUM 0 > < TIME 900000000 >";
// This is the multi-line layout the writer uses for the point list, including its indentation and
// the closing of the CARC tag.
const std::string pointBlock =
    "\n            < PTS 3\n               0.25 0.5 0.5 0.75 0.75 0.5\n            >\n         >\n";

TEST_F(MarkupCircularArc, TagsReadTheirArrowsAndWriteThemBack)
{
    struct Case
    {
        std::string arrows;
        std::string written;
        int type, size, ends;
        std::size_t heads, headPoints;
    };
    // As the cases show, ARROWS is written back only when it is not 1, and ARROWN is always
    // written once a type is set. A head list is made only when ARROWN appears in the tag. Its
    // points start at zero, with 2 points for type 1, 3 for types 2 and 4, and 4 for types 6 and
    // 9.
    const Case cases[] = {
        {"", "", 0, 1, 1, 0, 0},
        // Without an arrow its size is not read.
        {"< ARROW 0 > < ARROWS 5 >", "", 0, 1, 1, 0, 0},
        {"< ARROW 3 >", " < ARROW 3 > < ARROWN 1 >", 3, 1, 1, 0, 0},
        {"< ARROW 5 > < ARROWS 2 >", " < ARROW 5 > < ARROWS 2 > < ARROWN 1 >", 5, 2, 1, 0, 0},
        {"< ARROW 2 > < ARROWN 2 >", " < ARROW 2 > < ARROWN 2 >", 2, 1, 2, 2, 3},
        {"< ARROW 4 > < ARROWS 0 > < ARROWN 1 >", " < ARROW 4 > < ARROWS 0 > < ARROWN 1 >", 4, 0, 1, 1, 3},
        {"< ARROW 1 > < ARROWS 1 > < ARROWN 2 >", " < ARROW 1 > < ARROWN 2 >", 1, 1, 2, 2, 2},
        // Damaged counts: no more than both ends.
        {"< ARROW 6 > < ARROWN 2000000000 >", " < ARROW 6 > < ARROWN 2 >", 6, 1, 2, 2, 4},
        {"< ARROW 9 > < ARROWN 1 >", " < ARROW 9 > < ARROWN 1 >", 9, 1, 1, 1, 4},
        // A malformed value counts as absent.
        {"< ARROW 3 > < ARROWS 1.5 > < ARROWN 'x' >", " < ARROW 3 > < ARROWN 1 >", 3, 1, 1, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.arrows);
        CMarkupCircularArc& arc = Read("< CARC " + c.arrows + attributes + " < PTS 3 0.25 0.5 0.5 0.75 0.75 0.5 > >");
        EXPECT_EQ(arc.ArrowType(), c.type);
        EXPECT_EQ(arc.ArrowSize(), c.size);
        EXPECT_EQ(arc.ArrowEnds(), c.ends);
        // Zero-filled heads only reserve their storage; they are shaped later, by drawing.
        ASSERT_EQ(arc.ArrowHeads().size(), c.heads);
        for (const Points& head : arc.ArrowHeads())
            EXPECT_EQ(head, Points(c.headPoints, CDPoint(0, 0)));
        EXPECT_EQ(arc.Points(), (Points{S, Top, E}));
        EXPECT_EQ(arc.Bounds(), Box(0.25, 0.5, 0.75, 0.75));
        const std::string written = WrittenTag(arc);
        EXPECT_EQ(written, "         < CARC " + c.written + attributes + pointBlock);
        // Writing, reading and writing again must give the same text, so the written form is
        // stable.
        EXPECT_EQ(WrittenTag(Read(written)), written);
    }
}

TEST_F(MarkupCircularArc, PointsAreKeptAsTheWriterWritesThem)
{
    // Coordinates are rounded as they are read, so 0.250000049 becomes 0.25 and 0.7500001 becomes
    // 0.75.
    CMarkupCircularArc& arc = Read("< CARC < EXT 0 0 1 1 > < PTS 3 0.250000049 0.5 0.5 0.75 0.7500001 0.5 > >");
    EXPECT_EQ(arc.Points(), (Points{S, Top, E}));
    EXPECT_EQ(WrittenTag(Read(WrittenTag(arc))), WrittenTag(arc));
}

TEST_F(MarkupCircularArc, FillColourAndNoteTravelWithTheTag)
{
    CMarkupCircularArc& arc = Arc({S, Top, E}, 4, 2);
    // The colour is changed after Arc, so the tag carries COLOR 2 while the fill colour stays 3.
    arc.Properties().SetColor(2);
    CEntityNote note = ExampleNote();
    note.m_valid = true;
    arc.SetNote(3, note);
    const std::string written = WrittenTag(arc);
    // Filled heads keep their fill colour, though the arc is not filled.
    EXPECT_NE(written.find("< COLOR 2 > < LWID 0.002 > < LNUM 0 > < FCOLOR 3 >"), std::string::npos);
    EXPECT_NE(written.find("<BMRK  < UID 3 >"), std::string::npos);

    CMarkupCircularArc& copy = NewArc();
    // The note block is written in the current format, so the copy reads it in that format.
    copy.SetCurrentFormat(true);
    copy.ReadTag(*ParseTag(written), CMarkupExtent());
    EXPECT_EQ(copy.Properties().FillColor(), 3);
    EXPECT_FALSE(copy.Properties().IsFilled());
    // GetNote returns true here because the bookmark with UID 3 came back from the tag.
    EXPECT_TRUE(copy.GetNote(nullptr, nullptr));
    EXPECT_EQ(WrittenTag(copy), written);
}

TEST_F(MarkupCircularArc, ArcsWithoutTheirThreePointsAreRefused)
{
    for (const char* points : {
             "",                                        // no list
             "< PTS 2 0.25 0.5 0.75 0.5 >",             // too few
             "< PTS 4 0.25 0.5 0.5 0.75 0.75 0.5 0 0 >", // too many
             "< PTS 3 0.25 0.5 0.5 0.5 0.75 0.5 >",     // on one line
             "< PTS 3 0.25 0.5 0.25 0.5 0.75 0.5 >",    // two coinciding
             "< PTS 3 0.25 0.5 0.5 1.25 0.75 0.5 >",    // off the page
             // From the start over the middle to the end the long way round:
             // most of the circle lies below the page.
             "< PTS 3 0.4045 0.0416 0.5955 0.0416 0.4521 0.0479 >",
             // Two points that coincide as the writer writes them.
             "< PTS 3 0.25 0.5 0.2500001 0.5 0.75 0.5 >",
         })
    {
        SCOPED_TRACE(points);
        // The two leading newlines put the tag at a nonzero offset, so the ASSERT rules out an
        // error that merely reports offset 0.
        auto tag = ParseTag(std::string("\n\n< CARC < EXT 0 0 1 1 > ") + points + " >");
        ASSERT_GT(tag->Position(), 0);
        // Each bad list must raise an error at the start of the CARC tag, not at the PTS entry.
        EXPECT_EQ(ErrorOffset([&] { NewArc().ReadTag(*tag, CMarkupExtent()); }), tag->Position());
    }

    // The older format has none; an entry of one is refused where it stands.
    std::istringstream in("CARC 0 1 2", std::ios::in | std::ios::binary);
    // Position 4 is just after "CARC", where the entry stands.
    in.seekg(4);
    EXPECT_EQ(ErrorOffset([&] { NewArc().ReadOldTag(in, CMarkupExtent(), 0); }), 4);

    // Nor is one written.
    CMarkupCircularArc& straight = Arc({S, {0.5, 0.5}, E});
    // An arc whose three points lie on one line writes nothing at all.
    EXPECT_EQ(WrittenTag(straight), "");
}

TEST_F(MarkupCircularArc, HeadsAreNotShapedWhereTheyCannotBe)
{
    struct Case
    {
        const char* name;
        Points points;
        int type, ends, size;
    };
    const Case cases[] = {
        {"start and end coincide", {S, Top, S}, 3, 1, 1},
        {"size 0", {S, Top, E}, 3, 1, 0},
        {"negative size", {S, Top, E}, 3, 1, -2},
        // The product of a damaged size and the ends must not wrap.
        {"huge size", {S, Top, E}, 3, 2, 2000000000},
        // 12 pixels in width plus height, 16 asked for by two heads of size 2.
        {"start and middle closer than 4 pixels per head", {{0.3, 0.5}, {0.305, 0.505}, {0.7, 0.5}}, 3, 2, 2},
        {"no head", {S, Top, E}, 0, 1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CMarkupCircularArc& arc = Arc(c.points, c.type, c.ends, c.size);
        // The bounds start as a marker box, so the test can show that a refusal leaves the
        // caller's rectangle untouched.
        CDRect bounds = Box(0.1, 0.1, 0.2, 0.2);
        EXPECT_FALSE(arc.ComputeArrowHeads(bounds, m_canvas));
        EXPECT_EQ(bounds, Box(0.1, 0.1, 0.2, 0.2));
        EXPECT_FALSE(arc.HeadsValid());
    }
    // A head that does not fit its arc.
    CMarkupCircularArc& small = Arc({{0.5, 0.5}, {0.505, 0.505}, {0.51, 0.5}}, 3, 1, 1);
    CDRect bounds;
    EXPECT_FALSE(small.ComputeArrowHeads(bounds, m_canvas));
}

TEST_F(MarkupCircularArc, HeadsSitAtTheEndsAndPointAwayFromTheArc)
{
    struct Case
    {
        const char* name;
        Points points;
        // S and E are the leftmost and rightmost points of their circle, so the tangent there is
        // vertical and the barbs sit straight above or below the tip.
        bool barbsAbove; // the arc's side of the ends
    };
    const Case cases[] = {
        {"clockwise over the top", {S, Top, E}, true},
        {"counter-clockwise under it", {S, Bottom, E}, false},
        // The tail of the start's head lies below the page: only its
        // direction counts.
        {"at the bottom edge", {{0.05, 0.1}, {0.1, 0.05}, {0.15, 0.1}}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CMarkupCircularArc& arc = Arc(c.points, 3, 2);
        const CDRect arcBounds = arc.Bounds();
        CDRect bounds;
        // Type 3 heads at both ends, with the default size 1.
        ASSERT_TRUE(arc.ComputeArrowHeads(bounds, m_canvas));
        ASSERT_EQ(arc.ArrowHeads().size(), 2u);
        for (std::size_t i = 0; i < 2; ++i)
        {
            const Points& head = arc.ArrowHeads()[i];
            const CDPoint& tip = i == 0 ? c.points[0] : c.points[2];
            // head[1] is the tip, and it must fall on the arc's start or end.
            EXPECT_NEAR(Device(head[1]).X(), Device(tip).X(), 1);
            EXPECT_NEAR(Device(head[1]).Y(), Device(tip).Y(), 1);
            // The barbs lie back along the arc, level with its tangent.
            for (const CDPoint& barb : {head[0], head[2]})
            {
                EXPECT_EQ(barb.Y() > tip.Y(), c.barbsAbove);
                // About 0.025 back along the tangent, with a tolerance of 0.003.
                EXPECT_NEAR(std::fabs(barb.Y() - tip.Y()), 0.025, 0.003);
            }
        }
        // The bounds that are returned take in the heads, while the arc's own Bounds stay the
        // same.
        EXPECT_TRUE(bounds.Encloses(arcBounds));
        EXPECT_EQ(arc.Bounds(), arcBounds);
    }
}

TEST_F(MarkupCircularArc, DrawsTheArcByItsSizeAndTheHeadsOnceShaped)
{
    struct Case
    {
        int type, ends, size;
        std::vector<std::string> names;
    };
    // As the cases show, a head type with size 1 draws the heads in place of the arc, and size 2
    // draws both. Type 4 sets its own brush and pen for a filled head.
    const Case cases[] = {
        {0, 1, 1, {"SetBrush", "SetPen", "DrawArc"}},
        {3, 1, 1, {"SetBrush", "SetPen", "DrawPolygon"}},
        {3, 2, 2, {"SetBrush", "SetPen", "DrawArc", "SetBrush", "SetPen", "DrawPolygon", "DrawPolygon"}},
        {1, 1, 1, {"SetBrush", "SetPen", "DrawPolyline"}},
        {4, 1, 1, {"SetBrush", "SetPen", "SetBrush", "SetPen", "DrawPolygon"}},
        // Shaped as the dart, unfilled.
        {9, 1, 1, {"SetBrush", "SetPen", "DrawPolygon"}},
        // No head list: nothing to draw but the pen.
        {3, 0, 1, {"SetBrush", "SetPen"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " ends " << c.ends << " size " << c.size);
        CMarkupCircularArc& arc = Arc({S, Top, E}, c.type, c.ends, c.size);
        m_canvas.Clear();
        arc.Draw(m_canvas, nullptr);
        EXPECT_EQ(m_canvas.Names(), c.names);
        for (const CRecordingCanvas::Call& call : m_canvas.CallsOf("DrawPolygon"))
        {
            // Each point takes two ints, so 6 ints make a triangle and type 9 uses 8 ints, which
            // make four points.
            EXPECT_EQ(call.ints.size(), c.type == 9 ? 8u : 6u);
            EXPECT_EQ(call.brush.hasColor, c.type == 4);
            EXPECT_EQ(call.pen.hasColor, c.type != 4);
        }
        if (c.type > 0)
        {
            EXPECT_EQ(arc.HeadsValid(), c.ends > 0);
            // With no ends, nothing is shaped, so the geometry stays marked as changed for a later
            // drawing.
            EXPECT_EQ(arc.GeometryChanged(), c.ends == 0);
        }
    }
}

TEST_F(MarkupCircularArc, HitsTheArcAndTheBoxesOfKeptHeads)
{
    CMarkupCircularArc& arc = Arc({S, Top, E}, 3, 2, 2);
    const CDPoint nearStart(0.245, 0.51);
    EXPECT_TRUE(arc.HitTest(Top, m_canvas));
    // Before any drawing there are no kept heads, and a point just outside the arc misses.
    EXPECT_FALSE(arc.HitTest(nearStart, m_canvas));
    arc.Draw(m_canvas, nullptr);
    // Drawing shapes the heads, and their boxes now take the hit.
    EXPECT_TRUE(arc.HitTest(nearStart, m_canvas));

    CMarkupCircularArc& plain = Arc({S, Top, E});
    plain.AssignBounds(arc.Bounds());
    // With the same bounds but no heads, the point still misses, so the earlier hit came from the
    // heads and not from the bounds.
    EXPECT_FALSE(plain.HitTest(nearStart, m_canvas));
}

TEST_F(MarkupCircularArc, MovesCarryTheHeadsAndChangesShapeThemAgain)
{
    CMarkupCircularArc& arc = Arc({S, Top, E}, 5, 2, 2);
    arc.Draw(m_canvas, nullptr);
    ASSERT_TRUE(arc.HeadsValid());
    const auto heads = arc.ArrowHeads();
    // A move by zero is accepted and leaves the heads exactly as they were.
    EXPECT_TRUE(arc.Move(CDPoint(0.0, 0.0), m_canvas));
    EXPECT_EQ(arc.ArrowHeads(), heads);
    // Shaped again on the points moved, the heads are the old ones moved.
    EXPECT_TRUE(arc.Move(CDPoint(0.125, -0.25), m_canvas));
    ASSERT_EQ(arc.ArrowHeads().size(), heads.size());
    for (std::size_t i = 0; i < heads.size(); ++i)
        for (std::size_t j = 0; j < heads[i].size(); ++j)
        {
            // Moving the arc moves every head point by the same offset.
            const CDPoint expected = heads[i][j] + CDPoint(0.125, -0.25);
            EXPECT_NEAR(arc.ArrowHeads()[i][j].X(), expected.X(), 1e-9);
            EXPECT_NEAR(arc.ArrowHeads()[i][j].Y(), expected.Y(), 1e-9);
        }
    EXPECT_TRUE(arc.HeadsValid());

    const auto moved = arc.ArrowHeads();
    const CDRect bounds = arc.Bounds();
    // After the earlier move, E sits at x = 0.875, and another 0.5 would put it at 1.375, off the
    // page. The move is refused and nothing changes.
    EXPECT_FALSE(arc.Move(CDPoint(0.5, 0.0), m_canvas));
    EXPECT_EQ(arc.ArrowHeads(), moved);
    EXPECT_EQ(arc.Bounds(), bounds);

    // Turning, scaling and new properties leave the kept heads behind:
    // they are shaped again at the next drawing.
    for (int change = 0; change < 3; ++change)
    {
        SCOPED_TRACE(change);
        // Each change must drop the kept heads, and the next Draw must shape them again with the
        // tip on the start.
        if (change == 0)
            arc.RotateAbout(arc.Bounds().Centre(), CAngle(90.0));
        else if (change == 1)
            arc.ScaleAbout(arc.Bounds().Centre(), CDPoint(0.5, 0.5));
        else
            arc.OnPropertiesChanged(0);
        EXPECT_FALSE(arc.HeadsValid());
        arc.Draw(m_canvas, nullptr);
        ASSERT_TRUE(arc.HeadsValid());
        EXPECT_NEAR(Device(arc.ArrowHeads()[0][1]).X(), Device(arc.Points()[0]).X(), 1);
        EXPECT_NEAR(Device(arc.ArrowHeads()[0][1]).Y(), Device(arc.Points()[0]).Y(), 1);
    }
}

TEST_F(MarkupCircularArc, DraggedHandlesShapeTheHeadsAgain)
{
    CMarkupCircularArc& arc = Arc({S, Top, E}, 3, 2, 2);
    // Handle 3 moves the end, and the second head's tip follows the dragged point.
    EXPECT_TRUE(arc.DragHandle(3, CDPoint(0.7, 0.3), m_canvas));
    EXPECT_TRUE(arc.HeadsValid());
    EXPECT_NEAR(Device(arc.ArrowHeads()[1][1]).X(), Device(CDPoint(0.7, 0.3)).X(), 1);
    EXPECT_TRUE(arc.Bounds().Encloses(CDRect(arc.ArrowHeads()[1][0], arc.ArrowHeads()[1][2])));

    // The arc refuses a point off the page; with the start on the middle's
    // doorstep the heads no longer fit.
    EXPECT_FALSE(arc.DragHandle(1, CDPoint(1.5, 0.5), m_canvas));
    // This puts the start one thousandth from the middle point, and the heads are then left
    // invalid.
    EXPECT_FALSE(arc.DragHandle(1, Top + CDPoint(-0.001, -0.001), m_canvas));
    EXPECT_FALSE(arc.HeadsValid());
}

using Groups = std::vector<std::pair<int, std::string>>;

// The point of the circle about (0.5, 0.5) of radius 0.25 at the angle.
CDPoint OnCircle(double degrees)
{
    const double a = degrees / 180.0 * kPi;
    // Gives points on the same circle that S, Top and E lie on.
    return CDPoint(0.5 + 0.25 * std::cos(a), 0.5 + 0.25 * std::sin(a));
}

std::string Group(const Groups& groups, int code)
{
    // Returns the value of the first group with the code, or an empty string when none has it.
    const auto found = std::find_if(groups.begin(), groups.end(), [code](auto& g) { return g.first == code; });
    return found == groups.end() ? "" : found->second;
}

TEST_F(MarkupCircularArc, DxfRunsCounterClockwiseFromStartToEnd)
{
    struct Case
    {
        Points points;
        std::string start, end;
    };
    // Whatever order the points come in, the DXF arc runs counter-clockwise through the middle
    // point. For example, 60 then 10 then 300 is written from 300 to 60.
    const Case cases[] = {
        {{OnCircle(60), OnCircle(10), OnCircle(300)}, "300", "60"},
        {{OnCircle(300), OnCircle(10), OnCircle(60)}, "300", "60"},
        {{OnCircle(10), OnCircle(60), OnCircle(300)}, "10", "300"},
        // The half circle: 180, 90, 0 exchanged.
        {{S, Top, E}, "0", "180"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.start + " " + c.end);
        CMarkupCircularArc& arc = Arc(c.points);
        // These are standard DXF group codes: 10, 20 and 30 for the centre, 40 for the radius, 50
        // and 51 for the angles in degrees, and 39 for the thickness. The thickness is 0.002 times
        // √2, which is 0.00282843.
        const Groups expected = {
            {0, "ARC"},  {8, "Markup-markup"}, {62, "1"},       //
            {10, "0.5"}, {20, "0.5"},          {30, "0"},       //
            {40, "0.25"}, {50, c.start},       {51, c.end}, //
            {39, "0.00282843"},
        };
        EXPECT_EQ(DxfGroups(WrittenDxf(arc)), expected);
    }
}

TEST_F(MarkupCircularArc, DxfTurnsAboutTheArcsCentre)
{
    CMarkupCircularArc& arc = Arc({S, Top, E});
    arc.Properties().SetAngle(90);
    arc.Properties().SetLineWidth(0.01);
    // Scaled by 100 and moved: the thickness takes no part of the move.
    const COrientedRect transform = COrientedRect::FromVectors({100, 0}, {0, 100}, {1000, 2000});
    const Groups groups = DxfGroups(WrittenDxf(arc, transform));
    // The centre (0.5, 0.5) becomes 1050 and 2050, and the radius 0.25 becomes 25.
    EXPECT_EQ(Group(groups, 10), "1050");
    EXPECT_EQ(Group(groups, 20), "2050");
    EXPECT_EQ(Group(groups, 40), "25");
    // A quarter turn clockwise: the top of the arc now points along x.
    EXPECT_EQ(Group(groups, 50), "270");
    EXPECT_EQ(Group(groups, 51), "90");
    // The width 0.01 times 100 times √2 gives 1.41421.
    EXPECT_EQ(Group(groups, 39), "1.41421");

    // Drawn to nothing, the arc has no direction to write.
    EXPECT_EQ(WrittenDxf(arc, COrientedRect(0.0)), "");
}

// The ends of the first ARC or POLYLINE of the groups, in file order: an
// ARC's from its centre, radius and angles, a POLYLINE's first and last
// vertex; and whether every vertex lies on the ellipse of the centre and
// half axes given.
struct WrittenArc
{
    std::string record;
    CDPoint from;
    CDPoint to;
    bool onEllipse = true;
};

// A group with code 10 or 20 goes to the latest VERTEX once one has appeared, and otherwise to the
// centre. Angles are converted from degrees to radians.
WrittenArc ArcEnds(const Groups& groups, const CDPoint& centre, const CDPoint& halfAxes)
{
    WrittenArc arc;
    std::vector<CDPoint> vertices;
    double cx = 0.0, cy = 0.0, radius = 0.0, start = 0.0, end = 0.0;
    for (std::size_t i = 0; i < groups.size(); ++i)
    {
        const auto& [code, value] = groups[i];
        const double number = std::atof(value.c_str());
        if (code == 0 && arc.record.empty() && (value == "ARC" || value == "POLYLINE"))
            arc.record = value;
        else if (code == 0 && value == "VERTEX")
            vertices.emplace_back();
        else if (code == 10 && !vertices.empty())
            vertices.back().SetX(number);
        else if (code == 20 && !vertices.empty())
            vertices.back().SetY(number);
        else if (code == 10)
            cx = number;
        else if (code == 20)
            cy = number;
        else if (code == 40)
            radius = number;
        else if (code == 50)
            start = number / 180.0 * kPi;
        else if (code == 51)
            end = number / 180.0 * kPi;
    }
    if (arc.record == "ARC")
    {
        // For an ARC, the ends come from the centre, the radius and the two angles.
        arc.from = CDPoint(cx + radius * std::cos(start), cy + radius * std::sin(start));
        arc.to = CDPoint(cx + radius * std::cos(end), cy + radius * std::sin(end));
        return arc;
    }
    if (vertices.empty())
        return arc;
    arc.from = vertices.front();
    arc.to = vertices.back();
    for (const CDPoint& v : vertices)
    {
        // Each vertex, taken relative to the centre and divided by the half axes, must lie at
        // distance 1 within 1e-5.
        const CDPoint u = (v - centre) / halfAxes;
        arc.onEllipse = arc.onEllipse && std::fabs(u.Length() - 1.0) < 1e-5;
    }
    return arc;
}

TEST_F(MarkupCircularArc, DxfWritesAnArcOnlyWhereTheDrawingKeepsItsCircleRound)
{
    // The half circle through S, Top and E, and a quarter through points
    // the drawings hold exactly.
    struct Case
    {
        const char* name;
        COrientedRect transform;
        Points points;
        const char* record;
    };
    // Uneven scaling turns the circle into an ellipse, which a DXF ARC cannot hold, so a POLYLINE
    // of vertices on it is written instead.
    const Case cases[] = {
        {"a square drawing", COrientedRect(1000.0), {S, Top, E}, "ARC"},
        {"a square drawing, moved",
         COrientedRect::FromVectors({1000, 0}, {0, 1000}, {30, 20}),
         {E, Bottom, S},
         "ARC"},
        {"a drawing of 1000 by 700",
         COrientedRect::FromVectors({1000, 0}, {0, 700}, {0, 0}),
         {S, Top, E},
         "POLYLINE"},
        {"a drawing of 1000 by 700, a quarter",
         COrientedRect::FromVectors({1000, 0}, {0, 700}, {0, 0}),
         {E, OnCircle(45), Top},
         "POLYLINE"},
        {"a drawing of 700 by 1000, under the centre",
         COrientedRect::FromVectors({700, 0}, {0, 1000}, {10, 10}),
         {S, Bottom, E},
         "POLYLINE"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CMarkupCircularArc& arc = Arc(c.points);
        const CDPoint centre = c.transform.Apply(CDPoint(0.5, 0.5));
        // With a scale of 1000 by 700, the half axes are (250, 175).
        const CDPoint halfAxes = c.transform.Apply(CDPoint(0.75, 0.75)) - centre;
        const WrittenArc written = ArcEnds(DxfGroups(WrittenDxf(arc, c.transform)), centre, halfAxes);
        EXPECT_EQ(written.record, c.record);
        // Whichever way the record runs, its ends are the arc's.
        const CDPoint start = c.transform.Apply(c.points[0]);
        const CDPoint end = c.transform.Apply(c.points[2]);
        // An ARC may run from end to start, so the nearer end decides which way the record is
        // compared.
        const bool forward = (written.from - start).Length() < (written.from - end).Length();
        EXPECT_LT(((forward ? start : end) - written.from).Length(), 1e-6);
        EXPECT_LT(((forward ? end : start) - written.to).Length(), 1e-6);
        EXPECT_TRUE(written.onEllipse);
    }
}

TEST_F(MarkupCircularArc, DxfWritesTheKeptHeadsAsTheScreenShowsThem)
{
    struct Case
    {
        int type;
        int size;
        std::vector<std::string> records;
    };
    // As in drawing, heads of size 1 replace the ARC record, while size 2 writes the ARC as well.
    // Filled types write SOLID records, and the outlined types write POLYLINE or LINE records.
    const Case cases[] = {
        // Heads of size 1 stand alone, as on the screen.
        {4, 1, {"SOLID", "SOLID"}},       {4, 2, {"ARC", "SOLID", "SOLID"}}, {6, 1, {"SOLID", "SOLID"}},
        {3, 1, {"POLYLINE", "POLYLINE"}}, {1, 1, {"LINE", "LINE"}},          {0, 1, {"ARC"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        CMarkupCircularArc& arc = Arc({S, Top, E}, c.type, 2, c.size);
        if (c.type > 0)
        {
            CDRect bounds;
            // Heads must be shaped first, because the DXF writer uses only kept heads.
            ASSERT_TRUE(arc.ComputeArrowHeads(bounds, m_canvas));
        }
        const Groups groups = DxfGroups(WrittenDxf(arc));
        std::vector<std::string> records;
        for (const auto& [code, value] : groups)
            if (code == 0 && value != "VERTEX" && value != "SEQEND")
                records.push_back(value);
        EXPECT_EQ(records, c.records);
        // A filled head has its four corners, a triangle's third written
        // again as the fourth; its tip comes first.
        for (std::size_t i = 0; i < groups.size(); ++i)
        {
            if (groups[i] != Groups::value_type(0, "SOLID"))
                continue;
            // The groups after SOLID are layer, colour, and then the four corners with codes
            // 10/20/30 through 13/23/33. So i+9 and i+10 hold the third corner, and i+12 and i+13
            // hold the fourth.
            ASSERT_LT(i + 14, groups.size());
            EXPECT_EQ(groups[i + 12].first, 13);
            // For type 4, a triangle, the fourth corner repeats the third; type 6 has four
            // distinct corners.
            EXPECT_EQ(groups[i + 12].second == groups[i + 9].second, c.type == 4);
            EXPECT_EQ(groups[i + 13].second == groups[i + 10].second, c.type == 4);
            const CDPoint tip(std::atof(groups[i + 3].second.c_str()),
                              std::atof(groups[i + 4].second.c_str()));
            // The first corner is the tip, and it lies on S or E in page coordinates.
            EXPECT_TRUE((tip - S).Length() < 1e-6 || (tip - E).Length() < 1e-6);
        }
    }
}

std::string Pdf(CVectorEntity& entity)
{
    std::string out;
    entity.ExportPdf(out, 1.0, {}, nullptr, 3);
    return out;
}

std::size_t Count(const std::string& text, const std::string& piece)
{
    std::size_t count = 0;
    // The search resumes one character after each match, so overlapping matches are counted too.
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

TEST_F(MarkupCircularArc, PdfWritesTheArcAndTheKeptHeads)
{
    struct Case
    {
        int type, size;
        std::size_t arcs, closed, open;
    };
    const Case cases[] = {
        {0, 1, 1, 0, 0},
        {1, 1, 0, 0, 2},
        // Closed heads are filled in the PDF, also those drawn as outlines.
        {3, 1, 0, 2, 0},
        {3, 2, 1, 2, 0},
        {9, 1, 0, 2, 0},
    };
    // These are standard PDF operators: RG sets the stroke colour, d the dash pattern, w the width
    // and rg the fill colour. Red here is 1 0 0, and the fill is the light grey of the palette.
    const std::string style = " 1.000000 0.000000 0.000000  RG  [] 0 d  0.002000 w "
                              " 0.901961 0.901961 0.901961  rg ";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " size " << c.size);
        CMarkupCircularArc& arc = Arc({S, Top, E}, c.type, 2, c.size);
        // Heads not shaped yet are left out.
        EXPECT_EQ(Count(Pdf(arc), " h f* \n"), 0u);
        arc.Draw(m_canvas, nullptr);
        const std::string out = Pdf(arc);
        EXPECT_EQ(out.substr(0, style.size()), style);
        // A curve segment "c" appears only when the arc itself is written.
        EXPECT_EQ(Count(out, " c\n") > 0, c.arcs > 0);
        EXPECT_EQ(Count(out, " h f* \n"), c.closed);
        // The arc and each open head end with a stroke "S"; closed heads are filled and not
        // stroked.
        EXPECT_EQ(Count(out, " S \n"), c.open + c.arcs);
    }
}

TEST_F(MarkupCircularArc, ClonesAndCopiesOwnTheirHeads)
{
    CMarkupCircularArc& original = Arc({S, Top, E}, 6, 2, 2);
    original.Draw(m_canvas, nullptr);
    std::unique_ptr<CVectorEntity> detached = original.CloneDetached();
    auto* copy = dynamic_cast<CMarkupCircularArc*>(detached.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->ArrowHeads(), original.ArrowHeads());
    EXPECT_TRUE(copy->HeadsValid());
    EXPECT_EQ(copy->ArcRect(), original.ArcRect());
    EXPECT_EQ(WrittenTag(*copy), WrittenTag(original));
    // Moving the clone changes only its own heads, so the two arcs do not share head storage.
    copy->Move(CDPoint(0.01, 0.01), m_canvas);
    EXPECT_NE(copy->ArrowHeads(), original.ArrowHeads());

    CMarkupCircularArc& other = Arc({S, Bottom, E});
    // Assign carries over the kept heads, the arrow type and the points.
    other.Assign(original, nullptr);
    EXPECT_EQ(other.ArrowHeads(), original.ArrowHeads());
    EXPECT_EQ(other.ArrowType(), 6);
    EXPECT_EQ(other.Points(), original.Points());
    EXPECT_NE(dynamic_cast<CMarkupCircularArc*>(original.Clone(&m_page)), nullptr);
    // After UpdateTypeCode, this arc reports MarkupEntityNone.
    original.UpdateTypeCode();
    EXPECT_EQ(original.TypeCode(), MarkupEntityNone);
}

} // namespace
