/*
 * Tests how markup rectangles and ellipses read their tags, write them back, and export to DXF,
 * PDF and from DAF records. Each test adds entities to the fixture's page. Shape gives each entity
 * fixed bounds and properties. Read builds one from tag text instead. DXF output is checked group
 * by group through a COrientedRect scale. A scale of 100 turns page units into whole numbers, so
 * 0.1 becomes 10. PDF output is checked as operator text for each fill mode. The ellipse is
 * checked only against the closed polyline of its own samples.
 */
#include "markup_rectangle.h"

#include "daf_object.h"
#include "entity_format_testing.h"
#include "geometry_print.h"
#include "markup_polyline.h"
#include "page_mapping.h"
#include "probe_entity.h"
#include "test_page.h"
#include "vector_arc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace
{

using Groups = std::vector<std::pair<int, std::string>>;

class MarkupRectangle : public testing::Test
{
protected:
    // Every shape gets the same bounds and properties. With the default box, a DXF scale of 100
    // gives corners at x 10..50 and y 10..40. Colour 0 is red and fill colour 3 is light grey.
    template <class Kind>
    Kind& Shape(const CDRect& bounds = Box(0.1, 0.1, 0.5, 0.4))
    {
        Kind& shape = AddNewEntity<Kind>(m_page);
        shape.AssignBounds(bounds);
        CVectEntityProp& prop = shape.Properties();
        prop.SetColor(0);
        prop.SetFillColor(3);
        prop.SetLineWidth(0.002);
        prop.SetTime(900000000);
        return shape;
    }

    // The parsed tag is read with an empty markup extent.
    template <class Kind>
    Kind& Read(const std::string& text)
    {
        Kind& shape = AddNewEntity<Kind>(m_page);
        shape.ReadTag(*ParseTag(text), CMarkupExtent());
        return shape;
    }

    // Red, a dark grey, white and a light grey.
    CTestPage m_page{{{255, 0, 0}, {40, 40, 40}, {255, 255, 255}, {230, 230, 230}},
                     {{"markup", "reviewer"}, {"Notes", "reviewer"}}};
};

TEST_F(MarkupRectangle, OlderKeywordsAreWrittenBackAsTheCurrentOnes)
{
    // "FRCT" is a filled rectangle: its fill colour is its colour.
    CMarkupRectangle& filled = Read<CMarkupRectangle>("< FRCT < EXT 0.1 0.2 0.5 0.4 > < COLOR 2 > >");
    EXPECT_TRUE(filled.Properties().IsFilled());
    EXPECT_FALSE(filled.Properties().IsHide());
    EXPECT_FALSE(filled.Properties().IsHighlight());
    const std::string rect =
        "         < RECT  < EXT 0.1 0.2 0.5 0.4 > < COLOR 2 > < LWID 0 > < LNUM 0 > < FCOLOR 2 > < TIME 0 > >\n";
    // The filled shape is written as RECT, with an FCOLOR equal to its colour.
    EXPECT_EQ(WrittenTag(filled), rect);
    // Reading the written text and writing it again must give the same text, so the current form
    // is stable.
    EXPECT_EQ(WrittenTag(Read<CMarkupRectangle>(rect)), rect);

    // A "RECT" without a fill colour stays hollow.
    EXPECT_FALSE(Read<CMarkupRectangle>("< RECT < EXT 0.1 0.2 0.5 0.4 > >").Properties().IsFilled());

    // "CIRC" is an ellipse like any other.
    CMarkupEllipse& circle = Read<CMarkupEllipse>("< CIRC < EXT 0.1 0.2 0.5 0.4 > < COLOR 1 > < HIDE 1 > >");
    EXPECT_TRUE(circle.Properties().IsHide());
    const std::string elps = "         < ELPS  < EXT 0.1 0.2 0.5 0.4 > < COLOR 1 > < LWID 0 > < LNUM 0 > "
                             "< FCOLOR 1 > < HIDE 1 > < TIME 0 > >\n";
    EXPECT_EQ(WrittenTag(circle), elps);
    EXPECT_EQ(WrittenTag(Read<CMarkupEllipse>(elps)), elps);
}

TEST_F(MarkupRectangle, FilledRectangleGoesToDxfAsOneSolid)
{
    CMarkupRectangle& rectangle = Shape<CMarkupRectangle>();
    rectangle.Properties().SetFilled(true);
    rectangle.Properties().SetLineWidth(0.0);
    // The corners (0,0), (1,0), (1,1), (0,1) of the box as groups 10, 11,
    // 13, 12: a solid fills its corners 1, 2, 4, 3.
    const Groups expected = {
        {0, "SOLID"}, {8, "Markup-markup"}, {62, "1"}, //
        {10, "10"},   {20, "10"},           {30, "0"}, //
        {11, "50"},   {21, "10"},           {31, "0"}, //
        {13, "50"},   {23, "40"},           {33, "0"}, //
        {12, "10"},   {22, "40"},           {32, "0"},
    };
    // A scale of 100 maps the box corners 0.1..0.5 by 0.1..0.4 to 10..50 by 10..40.
    EXPECT_EQ(DxfGroups(WrittenDxf(rectangle, COrientedRect(100.0))), expected);
}

TEST_F(MarkupRectangle, HollowRectangleGoesToDxfAsAClosedPolylineWithItsThickness)
{
    CMarkupRectangle& rectangle = Shape<CMarkupRectangle>();
    rectangle.Properties().SetLineStyle(2);
    rectangle.Properties().SetLayer(1);
    const Groups vertexHead = {{0, "VERTEX"}, {8, "Markup-Notes"}, {62, "1"}};
    // This is the polyline header. Line style 2 comes out as DASHED. In DXF, group 66 says
    // vertices follow and group 70 value 1 marks the polyline closed.
    Groups expected = {{0, "POLYLINE"}, {8, "Markup-Notes"}, {62, "1"}, {6, "DASHED"},
                       {66, "1"},       {10, "0.0"},         {20, "0.0"}, {30, "0.0"},
                       {70, "1"}};
    for (const auto& [x, y] : {std::pair{"10", "10"}, {"50", "10"}, {"50", "40"}, {"10", "40"}})
    {
        expected.insert(expected.end(), vertexHead.begin(), vertexHead.end());
        expected.insert(expected.end(), {{10, x}, {20, y}, {30, "0"}});
    }
    // The thickness (0.002, 0.002) scaled by 100 follows the last vertex.
    expected.push_back({39, "0.282843"});
    expected.insert(expected.end(), {{0, "SEQEND"}, {8, "Markup-Notes"}, {62, "1"}});
    EXPECT_EQ(DxfGroups(WrittenDxf(rectangle, COrientedRect(100.0))), expected);

    // Where the drawing sits does not change the thickness.
    const COrientedRect placed = COrientedRect::FromVectors({100, 0}, {0, 100}, {5000, -3000});
    const Groups moved = DxfGroups(WrittenDxf(rectangle, placed));
    ASSERT_EQ(moved.size(), expected.size());
    // The last four groups are the thickness and then the three groups of SEQEND, so index size −
    // 4 is the thickness.
    EXPECT_EQ(moved[moved.size() - 4], (std::pair<int, std::string>(39, "0.282843")));

    // Without a width there is no thickness, solid or not.
    rectangle.Properties().SetLineWidth(0.0);
    for (const bool filled : {false, true})
    {
        rectangle.Properties().SetFilled(filled);
        for (const auto& group : DxfGroups(WrittenDxf(rectangle)))
            EXPECT_NE(group.first, 39);
    }
}

TEST_F(MarkupRectangle, TurnedRectangleStaysAboutItsCentreInDxf)
{
    // Bounds [0.1, 0.5] x [0.1, 0.4], centre (0.3, 0.25), turned a quarter
    // the way the oriented bounds turn.
    CMarkupRectangle& rectangle = Shape<CMarkupRectangle>();
    rectangle.Properties().SetAngle(90);
    std::vector<CDPoint> vertices;
    const Groups groups = DxfGroups(WrittenDxf(rectangle, COrientedRect(100.0)));
    // Each VERTEX is followed by its layer and colour groups, so x and y sit three and four groups
    // after it.
    for (std::size_t i = 0; i + 2 < groups.size(); ++i)
        if (groups[i] == std::pair<int, std::string>(0, "VERTEX"))
            vertices.emplace_back(std::stod(groups[i + 3].second), std::stod(groups[i + 4].second));
    const std::vector<CDPoint> expected = {{15, 45}, {15, 5}, {45, 5}, {45, 45}};
    ASSERT_EQ(vertices.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_NEAR(vertices[i].X(), expected[i].X(), 1e-9) << i;
        EXPECT_NEAR(vertices[i].Y(), expected[i].Y(), 1e-9) << i;
    }
}

const std::string continuous = " [] 0 d ";
const std::string dashed = " [0.026 0.01] 0 d ";
// The operands are x, y, width and height. The box (0.1, 0.1)–(0.5, 0.4) gives 0.1 0.1 0.4 0.3.
const std::string rect = " 0.100000 0.100000 0.400000 0.300000 re ";

// In PDF, RG sets the stroke colour, rg sets the fill colour, S strokes and f* fills by the
// even-odd rule.
TEST_F(MarkupRectangle, PdfFillsOrStrokesByFillMode)
{
    struct Case
    {
        const char* name;
        int mode;
        bool filled;
        bool hide;
        bool highlight;
        int colour;
        std::string expected;
    };
    // Dashed; width 0.002; colour 0 red, 2 white; fill colour 3 light grey.
    const Case cases[] = {
        {"hollow, mode 3: a width is drawn continuous", 3, false, false, false, 0,
         continuous + " 0.002000 w " + " 1.000000 0.000000 0.000000  RG " + rect + " S\n"},
        {"hollow white stays white", 3, false, false, false, 2,
         continuous + " 0.002000 w " + " 1.000000 1.000000 1.000000  RG " + rect + " S\n"},
        {"hollow, mode 5: its pattern", 5, false, false, false, 0,
         dashed + " 0.002000 w " + " 1.000000 0.000000 0.000000  RG " + rect + " S\n"},
        {"filled: the fill colour", 3, true, false, false, 0,
         continuous + " 0.002000 w " + " 0.901961 0.901961 0.901961  rg " + rect + " f*\n"},
        {"hide, mode 4: a hairline that shows the pattern, paper fill", 4, false, true, false, 0,
         dashed + " 0.000800 w " + " 0.996078 0.996078 0.996078  rg " + rect + " f*\n"},
        {"hide, mode 3: no width", 3, false, true, false, 0,
         dashed + " 0.000000 w " + " 0.996078 0.996078 0.996078  rg " + rect + " f*\n"},
        {"highlight: stroked in the fill colour", 3, false, false, true, 0,
         dashed + " 0.000000 w " + " 0.901961 0.901961 0.901961  RG " + rect + " S\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case adds a fresh rectangle to the page, so earlier settings do not carry over.
        CMarkupRectangle& rectangle = Shape<CMarkupRectangle>();
        CVectEntityProp& prop = rectangle.Properties();
        prop.SetLineStyle(2);
        prop.SetColor(c.colour);
        prop.SetFilled(c.filled);
        prop.SetHide(c.hide);
        prop.SetHighlight(c.highlight);
        EXPECT_EQ(WrittenPdf(rectangle, c.mode), c.expected);
    }

    // A continuous hairline at mode 4 stays a hairline.
    CMarkupRectangle& hairline = Shape<CMarkupRectangle>();
    hairline.Properties().SetLineWidth(0.0);
    // rfind with a start position of 0 returns 0 only when the output begins with the continuous,
    // zero-width prefix.
    EXPECT_EQ(WrittenPdf(hairline, 4).rfind(continuous + " 0.000000 w ", 0), 0u);
}

TEST_F(MarkupRectangle, EllipseGoesOutAsTheMarkupPolygonOfItsSamples)
{
    for (const bool hide : {false, true})
    {
        SCOPED_TRACE(hide);
        CMarkupEllipse& ellipse = Shape<CMarkupEllipse>();
        ellipse.Properties().SetAngle(30);
        ellipse.Properties().SetLayer(1);
        ellipse.Properties().SetHide(hide);
        // The polygon takes the ellipse's own bounds and properties, so its angle, layer and hide
        // flag match.
        CMarkupPolyline polygon(ellipse.Bounds(), ellipse.Properties(), &m_page);
        polygon.SetClosed(true);
        // Sampling 0 to 360 degrees gives 360 points, as the next line checks.
        ASSERT_TRUE(SampleEllipseArc(ellipse.Bounds(), polygon.Points(), 0, 360));
        ASSERT_EQ(polygon.PointCount(), 360);

        // Unequal scales of 200 and 100 plus an offset test the match under a non-uniform
        // transform.
        const COrientedRect transform = COrientedRect::FromVectors({200, 0}, {0, 100}, {10, 20});
        const std::string dxf = WrittenDxf(ellipse, transform);
        EXPECT_EQ(dxf, WrittenDxf(polygon, transform));
        // Group 70 with value 1 marks the output as a closed polyline.
        EXPECT_NE(dxf.find(" 70\n1\n"), std::string::npos);
        for (const int mode : {3, 4})
            EXPECT_EQ(WrittenPdf(ellipse, mode), WrittenPdf(polygon, mode));
    }
}

// Across, 100..300 of 1000 gives 0.1..0.3. Down, 50..250 of 500 is measured from the top, so y
// runs from 1 − 0.5 = 0.5 to 1 − 0.1 = 0.9.
TEST_F(MarkupRectangle, DafRedlinesAreMappedFromThePageSize)
{
    // A frame 100..300 across and 50..250 down on a page 1000 by 500 units;
    // where the page rectangle starts does not matter.
    for (const CDRect page : {Box(0, 0, 1000, 500), Box(200, 100, 1200, 600)})
    {
        SCOPED_TRACE(testing::PrintToString(page));
        CDafObject record;
        record.m_frameLeft = 100;
        record.m_frameTop = 50;
        record.m_frameRight = 300;
        record.m_frameBottom = 250;
        record.m_lineWidthIndex = 2;

        CMarkupRectangle& rectangle = AddNewEntity<CMarkupRectangle>(m_page);
        CMarkupEllipse& ellipse = AddNewEntity<CMarkupEllipse>(m_page);
        for (CVectorEntity* shape : {static_cast<CVectorEntity*>(&rectangle), static_cast<CVectorEntity*>(&ellipse)})
        {
            shape->ImportDaf(record);
            // After import the shape holds DAF units and is not yet mapped. Its line width already
            // comes from index 2.
            EXPECT_FALSE(shape->IsMapped());
            EXPECT_EQ(shape->Properties().LineWidth(), DafLineWidth(2));
            shape->MapFromPage(page);
            EXPECT_TRUE(shape->IsMapped());
            EXPECT_EQ(shape->Bounds(), Box(0.1, 0.5, 0.3, 0.9));
        }
    }
}

} // namespace
