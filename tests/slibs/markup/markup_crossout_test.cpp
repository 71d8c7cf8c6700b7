/*
 * Tests a crossout markup entity: reading its tag in the older GROUP layout and the current XOUT
 * keyword, drawing it as two diagonals, hit testing, and writing it to DXF and PDF. Every test
 * adds entities to one fixture page, which has a four-colour table and two layers, and draws onto
 * a 1000 x 1000 recording canvas. Crossout() builds the standard entity, so the expected
 * coordinates all follow from its bounds (0.1, 0.1)-(0.5, 0.4).
 */
#include "markup_crossout.h"

#include "entity_format_testing.h"
#include "geometry_print.h"
#include "probe_entity.h"
#include "recording_canvas.h"
#include "test_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace
{

using Groups = std::vector<std::pair<int, std::string>>;

// Bounds [0.1, 0.5] x [0.1, 0.4]: the X runs from (0.1, 0.4) to (0.5, 0.1)
// and from (0.5, 0.4) to (0.1, 0.1).
class MarkupCrossout : public testing::Test
{
protected:
    CMarkupCrossout& Crossout()
    {
        // Colour index 0 is red in the fixture page's table, which is the pen colour
        // DrawsTheDiagonalsOnly expects.
        CMarkupCrossout& crossout = AddNewEntity<CMarkupCrossout>(m_page);
        crossout.AssignBounds(Box(0.1, 0.1, 0.5, 0.4));
        crossout.Properties().SetColor(0);
        crossout.Properties().SetLineWidth(0.002);
        return crossout;
    }

    CRecordingCanvas m_canvas{1000, 1000};
    // Red, a dark grey, white and a light grey.
    CTestPage m_page{{{255, 0, 0}, {40, 40, 40}, {255, 255, 255}, {230, 230, 230}},
                     {{"markup", "reviewer"}, {"Notes", "reviewer"}}};
};

// The EXT values are scaled by the 10 by 20 page extent: 1 2 5 8 gives 1/10, 2/20, 5/10, 8/20,
// which is (0.1, 0.1)-(0.5, 0.4). A line width counts in x, so LWID 0.5 gives 0.05. In the XOUT
// case the LINE child is not read, and the width stays 0.
TEST_F(MarkupCrossout, OlderGroupLayoutTakesColourAndWidthFromItsLine)
{
    struct Case
    {
        const char* name;
        std::string tag;
        int colour;
        double width;
    };
    // A page 10 by 20 units: the width counts in x.
    const Case cases[] = {
        {"line child", "< GROUP < EXT 1 2 5 8 > < COLOR 1 > < LINE < COLOR 3 > < LWID 0.5 > > >", 3, 0.05},
        {"no line child: the attributes alone", "< GROUP < EXT 1 2 5 8 > < COLOR 1 > < LWID 1 > >", 1, 0.1},
        {"a line without colour keeps the attributes'", "< GROUP < EXT 1 2 5 8 > < COLOR 1 > < LINE < LWID 2 > > >",
         1, 0.2},
        {"a line colour that is no integer is left out",
         "< GROUP < EXT 1 2 5 8 > < COLOR 1 > < LWID 1 > < LINE < COLOR 2.5 > > >", 1, 0.1},
        {"the current keyword has no layout", "< XOUT < EXT 1 2 5 8 > < COLOR 1 > < LINE < COLOR 3 > > >", 1, 0.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CMarkupCrossout& crossout = AddNewEntity<CMarkupCrossout>(m_page);
        crossout.ReadTag(*ParseTag(c.tag), CMarkupExtent(0, 0, 10, 20, 0));
        EXPECT_EQ(crossout.Properties().Color(), c.colour);
        EXPECT_DOUBLE_EQ(crossout.Properties().LineWidth(), c.width);
        EXPECT_EQ(crossout.Bounds(), Box(0.1, 0.1, 0.5, 0.4));
        // Never written back in the older layout.
        EXPECT_EQ(WrittenTag(crossout).substr(0, 17), "         < XOUT  ");
    }
}

TEST_F(MarkupCrossout, OlderGroupLayoutRefusesWhatThePropertiesCannotHold)
{
    for (const char* line : {"< LINE < COLOR -3 > >", "< LINE < LWID 1e999 > >", "< LINE < LWID -1e999 > >"})
    {
        SCOPED_TRACE(line);
        // The leading newline and indent place the LINE child later in the text than the group.
        // The error offset must then point at the child, which ASSERT_GT makes a real distinction.
        // The three cases are a negative colour and a width that overflows to either infinity.
        auto tag = ParseTag(std::string("\n< GROUP < EXT 0.1 0.1 0.5 0.4 >\n  ") + line + " >");
        const CMarkupTag* child = tag->FindChild("LINE");
        ASSERT_NE(child, nullptr);
        ASSERT_GT(child->Position(), tag->Position());
        const long expected = child->Position();
        EXPECT_EQ(ErrorOffset([&] { AddNewEntity<CMarkupCrossout>(m_page).ReadTag(*tag, CMarkupExtent()); }),
                  expected);
    }
}

TEST_F(MarkupCrossout, DrawsTheDiagonalsOnly)
{
    CMarkupCrossout& crossout = Crossout();
    // A fill colour and the filled flag are set, yet the brush stays colourless and only the two
    // lines are drawn, in style 2 and red.
    crossout.Properties().SetFillColor(3);
    crossout.Properties().SetFilled(true);
    crossout.Properties().SetLineStyle(2);
    crossout.Draw(m_canvas, nullptr);
    EXPECT_EQ(m_canvas.Names(), (std::vector<std::string>{"SetBrush", "SetPen", "DrawLine", "DrawLine"}));
    const auto lines = m_canvas.CallsOf("DrawLine");
    EXPECT_EQ(lines[0].Point(0), m_canvas.WorldToDevice(CDPoint(0.1, 0.4)));
    EXPECT_EQ(lines[0].Point(1), m_canvas.WorldToDevice(CDPoint(0.5, 0.1)));
    EXPECT_EQ(lines[1].Point(0), m_canvas.WorldToDevice(CDPoint(0.5, 0.4)));
    EXPECT_EQ(lines[1].Point(1), m_canvas.WorldToDevice(CDPoint(0.1, 0.1)));
    const CRecordingCanvas::PenState pen = m_canvas.CurrentPen();
    EXPECT_EQ(pen.color, CVColor(255, 0, 0));
    EXPECT_EQ(pen.style, 2);
    EXPECT_FALSE(m_canvas.CurrentBrush().hasColor);
}

TEST_F(MarkupCrossout, IsHitOnItsDiagonalsOrAnywhereWhenHiddenOrHighlighted)
{
    // At x = 0.3 both diagonals pass through y = 0.25, the centre. nearCorner sits 0.002 from the
    // diagonal's end at (0.1, 0.4). edgeMiddle lies on the top edge, away from both diagonals, so
    // it hits only when the box counts as filled. outside lies above the box.
    const CDPoint centre(0.3, 0.25), nearCorner(0.102, 0.398), edgeMiddle(0.3, 0.4), outside(0.3, 0.45);
    struct Case
    {
        const char* name;
        bool filled;
        bool highlight;
        bool drawn;
        std::vector<bool> hits; // centre, near a corner, middle of an edge, outside
    };
    const Case cases[] = {
        {"plain", false, false, false, {true, true, false, false}},
        {"highlight", false, true, true, {true, true, true, false}},
        // A plain filled flag from a file holds until the first drawing.
        {"filled, not yet drawn", true, false, false, {true, true, true, false}},
        {"filled, drawn", true, false, true, {true, true, false, false}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CMarkupCrossout& crossout = Crossout();
        crossout.Properties().SetFilled(c.filled);
        crossout.Properties().SetHighlight(c.highlight);
        if (c.drawn)
            crossout.Draw(m_canvas, nullptr);
        // A highlight is always filled, but a plain filled flag is cleared by the first Draw. For
        // example, "filled, drawn" expects false here, and then edgeMiddle no longer hits.
        EXPECT_EQ(crossout.Properties().IsFilled(), c.highlight || (c.filled && !c.drawn));
        std::vector<bool> hits;
        for (const CDPoint& p : {centre, nearCorner, edgeMiddle, outside})
            hits.push_back(crossout.HitTest(p, m_canvas));
        EXPECT_EQ(hits, c.hits);
    }
}

TEST_F(MarkupCrossout, GoesToDxfAsTwoLinesTurnedAboutItsCentre)
{
    CMarkupCrossout& crossout = Crossout();
    // COrientedRect(100.0) scales the page by 100, so (0.1, 0.4) becomes (10, 40). Each diagonal
    // is written as its own LINE entity with the same header and thickness.
    const Groups head = {{0, "LINE"}, {8, "Markup-markup"}, {62, "1"}};
    Groups expected;
    for (const auto& [from, to] :
         {std::pair{std::pair{"10", "40"}, std::pair{"50", "10"}}, {std::pair{"50", "40"}, std::pair{"10", "10"}}})
    {
        expected.insert(expected.end(), head.begin(), head.end());
        expected.insert(expected.end(), {{10, from.first}, {20, from.second}, {30, "0"}});
        expected.insert(expected.end(), {{11, to.first}, {21, to.second}, {31, "0"}});
        expected.push_back({39, "0.282843"});
    }
    EXPECT_EQ(DxfGroups(WrittenDxf(crossout, COrientedRect(100.0))), expected);

    // Turned a quarter about (0.3, 0.25), the way the oriented bounds turn;
    // the thickness does not depend on where the drawing sits.
    crossout.Properties().SetAngle(90);
    const Groups turned =
        DxfGroups(WrittenDxf(crossout, COrientedRect::FromVectors({100, 0}, {0, 100}, {1000, 2000})));
    ASSERT_EQ(turned.size(), expected.size());
    // The rectangle maps page units times 100 plus (1000, 2000). (0.1, 0.4) lies (-0.2, 0.15) from
    // the centre and moves to (0.45, 0.45), which gives (1045, 2045). (0.5, 0.1) moves to (0.15,
    // 0.05), which gives (1015, 2005).
    const std::vector<std::pair<int, double>> points = {{10, 1045}, {20, 2045}, {11, 1015}, {21, 2005},
                                                        {10, 1045}, {20, 2005}, {11, 1015}, {21, 2045}};
    std::size_t next = 0;
    // Only the point codes are compared, in order. Code 39 is checked wherever it appears, and
    // every other group is skipped.
    for (const auto& [code, value] : turned)
    {
        if (code == 39)
        {
            EXPECT_EQ(value, "0.282843");
        }
        if (code != 10 && code != 20 && code != 11 && code != 21)
            continue;
        ASSERT_LT(next, points.size());
        EXPECT_EQ(code, points[next].first);
        EXPECT_NEAR(std::stod(value), points[next].second, 1e-9) << next;
        ++next;
    }
    EXPECT_EQ(next, points.size());

    // With zero width, no thickness group is written at all.
    crossout.Properties().SetLineWidth(0.0);
    for (const auto& group : DxfGroups(WrittenDxf(crossout)))
        EXPECT_NE(group.first, 39);
}

TEST_F(MarkupCrossout, PdfStrokesTwoSegmentsInItsLineColour)
{
    // The points are written in page units to six decimals, with one move-to and line-to stroked
    // for each diagonal, after the line colour (index 0, red) and the dash and width settings.
    const std::string segments = " 0.100000 0.400000 m 0.500000 0.100000 l S\n"
                                 " 0.500000 0.400000 m 0.100000 0.100000 l S\n";
    const std::string red = " 1.000000 0.000000 0.000000  RG ";
    struct Case
    {
        const char* name;
        int mode;
        double width;
        bool hide;
        std::string style;
    };
    // Mode 3 writes an empty dash array even though line style 2 is set, while modes 4 and 5 write
    // the style's pattern. A zero width in mode 4 comes out as 0.000800.
    const Case cases[] = {
        {"mode 3 with a width: continuous", 3, 0.002, false, " [] 0 d  0.002000 w "},
        // Hide does not take the width away.
        {"hidden keeps its width", 3, 0.002, true, " [] 0 d  0.002000 w "},
        {"mode 4 hairline: its pattern shows", 4, 0.0, false, " [0.026 0.01] 0 d  0.000800 w "},
        {"mode 5: its pattern", 5, 0.002, false, " [0.026 0.01] 0 d  0.002000 w "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CMarkupCrossout& crossout = Crossout();
        crossout.Properties().SetLineStyle(2);
        crossout.Properties().SetLineWidth(c.width);
        crossout.Properties().SetHide(c.hide);
        EXPECT_EQ(WrittenPdf(crossout, c.mode), red + c.style + segments);
    }
}

} // namespace
