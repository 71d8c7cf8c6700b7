/*
 * Checks the sketch markup entity through a fixture that adds every sketch to one test page, whose
 * colour table holds red and white and whose layer table holds one layer. Sketch sets the points,
 * draws the bounds and then sets width and time. Read parses tag text into a new entity. Both go
 * through NewSketch, so all sketches of a test share the page. The tests cover the written tag
 * read back, the older PLIN keyword, refused point lists, box-handle resizing, the structured
 * persist form, DXF and PDF export, and cloning.
 */
#include "markup_sketch.h"

#include "entity_format_testing.h"
#include "geometry_print.h"
#include "probe_entity.h"
#include "recording_canvas.h"
#include "recording_persist.h"
#include "test_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace
{

using Points = std::vector<CDPoint>;

// Together these span the box (0.2, 0.2) to (0.6, 0.6), the extent that both the written EXT tag
// and handle 3 show.
const CDPoint A(0.2, 0.2);
const CDPoint B(0.6, 0.3);
const CDPoint C(0.4, 0.6);

class MarkupSketch : public testing::Test
{
protected:
    CMarkupSketch& NewSketch() { return AddNewEntity<CMarkupSketch>(m_page); }

    CMarkupSketch& Sketch(const Points& points)
    {
        CMarkupSketch& sketch = NewSketch();
        sketch.Points() = points;
        CDRect bounds;
        sketch.DrawBounds(bounds);
        // These are the LWID 0.004 and TIME 900000000 values that the expected tag text in
        // TagReadsBackToTheSameBytes spells out.
        sketch.Properties().SetLineWidth(0.004);
        sketch.Properties().SetTime(900000000);
        return sketch;
    }

    CMarkupSketch& Read(const std::string& text)
    {
        CMarkupSketch& sketch = NewSketch();
        sketch.ReadTag(*ParseTag(text), CMarkupExtent());
        return sketch;
    }

    // Colour 0 is red and colour 1 white, as the PDF cases rely on; the DXF test expects this
    // layer to appear as Markup-markup.
    CTestPage m_page{{{255, 0, 0}, {255, 255, 255}}, {{"markup", "reviewer"}}};
};

TEST_F(MarkupSketch, TagReadsBackToTheSameBytes)
{
    CMarkupSketch& original = Sketch({A, B, C, A});
    original.Properties().SetAuthor("reviewer");
    const std::string written = WrittenTag(original);
    EXPECT_EQ(written, "         < SKCH  < EXT 0.2 0.2 0.6 0.6 > < COLOR 0 > < LWID 0.004 > < LNUM 0 >"
                       " < TIME 900000000 > < AUTHOR 'reviewer' >"
                       "\n            < PTS 4\n               0.2 0.2 0.6 0.3 0.4 0.6 0.2 0.2"
                       "\n            >\n         >\n");
    // Reading the written text and writing it again must give identical bytes, including the
    // indentation and the PTS count of 4.
    CMarkupSketch& copy = Read(written);
    EXPECT_EQ(WrittenTag(copy), written);
    // A sketch that ends where it began keeps both ends.
    EXPECT_EQ(copy.Points(), (Points{A, B, C, A}));
}

TEST_F(MarkupSketch, OlderKeywordReadsTheSameAndNeverCloses)
{
    const std::string body = " < EXT 0.2 0.2 0.6 0.6 > < PTS 3 0.2 0.2 0.6 0.3 0.4 0.6 > >";
    CMarkupSketch& sketch = Read("< SKCH" + body);
    CMarkupSketch& older = NewSketch();
    // Closed is set first, so the check below shows that ReadTag clears it for PLIN rather than
    // merely keeping a default.
    older.SetClosed(true);
    older.ReadTag(*ParseTag("< PLIN" + body), CMarkupExtent());
    EXPECT_FALSE(older.IsClosed());
    EXPECT_EQ(older.Points(), sketch.Points());
    EXPECT_EQ(older.Points(), (Points{A, B, C}));
    EXPECT_EQ(WrittenTag(older), WrittenTag(sketch));
}

TEST_F(MarkupSketch, MalformedPointListsAreRefusedAtTheTag)
{
    // Three inputs: no PTS child, a count of 2 with one point's values, and a point whose y is
    // 1.5; each must be refused at the offset of the SKCH keyword.
    for (const char* points : {"", "< PTS 2 0.2 0.2 >", "< PTS 1 0.2 1.5 >"})
    {
        SCOPED_TRACE(points);
        // The leading newline moves the keyword off offset 0, so the offset check cannot pass by
        // chance.
        auto tag = ParseTag(std::string("\n< SKCH < EXT 0 0 1 1 > ") + points + " >");
        ASSERT_GT(tag->Position(), 0);
        EXPECT_EQ(ErrorOffset([&] { NewSketch().ReadTag(*tag, CMarkupExtent()); }), tag->Position());
    }
}

TEST_F(MarkupSketch, ResizesThroughTheBoxHandles)
{
    CRecordingCanvas canvas(1000, 1000);
    CMarkupSketch& sketch = Sketch({A, B, C});
    sketch.Properties().SetLineWidth(0.0);
    EXPECT_EQ(sketch.HandleCount(), 8);
    CDPoint corner;
    // Handle 3 is the top-right corner, at the largest x and y of the three points.
    sketch.HandlePosition(corner, 3);
    EXPECT_EQ(corner, CDPoint(0.6, 0.6));
    EXPECT_NE(sketch.HandleCursor(3, canvas), sketch.HandleCursor(2, canvas));

    // Handle 3 (top right) dragged to (1, 1) doubles the sketch about the
    // bottom-left corner (0.2, 0.2).
    EXPECT_TRUE(sketch.DragHandle(3, CDPoint(1.0, 1.0), canvas));
    // Scaling by 2 about (0.2, 0.2): B (0.6, 0.3) becomes (1.0, 0.4), C (0.4, 0.6) becomes (0.6,
    // 1.0), and A stays put.
    ASSERT_EQ(sketch.PointCount(), 3);
    EXPECT_NEAR(sketch.Points()[1].X(), 1.0, 1e-12);
    EXPECT_NEAR(sketch.Points()[1].Y(), 0.4, 1e-12);
    EXPECT_NEAR(sketch.Points()[2].Y(), 1.0, 1e-12);
    EXPECT_NEAR(sketch.Bounds().MaxX(), 1.0, 1e-12);

    const CDRect bounds = sketch.Bounds();
    const Points points = sketch.Points();
    // Off the page, or across the opposite corner: nothing changes.
    EXPECT_FALSE(sketch.DragHandle(3, CDPoint(1.2, 0.9), canvas));
    EXPECT_FALSE(sketch.DragHandle(3, CDPoint(0.1, 0.9), canvas));
    EXPECT_EQ(sketch.Bounds(), bounds);
    EXPECT_EQ(sketch.Points(), points);
}

TEST_F(MarkupSketch, StructuredFormIsAlwaysASketchWithoutFill)
{
    CMarkupSketch& original = Sketch({A, B, C, A});
    original.Properties().SetFilled(true);
    // Fill and a polygon type code are set so the test shows that WriteXml writes a sketch without
    // fill regardless.
    original.SetTypeCode(MarkupEntityPolygon);

    CRecordingPersist persist;
    auto parent = persist.Handle(persist.AddElement("Entities"));
    std::unique_ptr<CPersistNode> element;
    original.WriteXml(persist, nullptr, *parent, element);
    ASSERT_NE(element, nullptr);
    const CRecordingPersist::Element& written = persist.At(CRecordingPersist::IdOf(*element));
    EXPECT_EQ(written.typeCode, MarkupEntitySketch);
    EXPECT_FALSE(written.fill.has_value());
    EXPECT_EQ(persist.m_calls.back(), "EndEntity " + std::to_string(CRecordingPersist::IdOf(*element)));

    CMarkupSketch& copy = NewSketch();
    // Closed is set first, so the check shows that ReadXml clears it.
    copy.SetClosed(true);
    EXPECT_TRUE(copy.ReadXml(persist, *element, CMarkupExtent()));
    EXPECT_FALSE(copy.IsClosed());
    EXPECT_EQ(copy.Points(), (Points{A, B, C, A}));
    EXPECT_EQ(copy.Bounds(), original.Bounds());
    EXPECT_DOUBLE_EQ(copy.Properties().LineWidth(), 0.004);
}

TEST_F(MarkupSketch, GoesToDxfAsAnOpenPolyline)
{
    CMarkupSketch& sketch = Sketch({A, B, C});
    sketch.Properties().SetFilled(true);
    const auto groups = DxfGroups(WrittenDxf(sketch));
    ASSERT_GE(groups.size(), 4u);
    EXPECT_EQ(groups[0].second, "POLYLINE");
    EXPECT_EQ(groups[1].second, "Markup-markup");
    // Group code 70 holds the polyline flags; "0" means open, even though fill is on.
    const auto closedFlag = std::find_if(groups.begin(), groups.end(), [](auto& g) { return g.first == 70; });
    ASSERT_NE(closedFlag, groups.end());
    EXPECT_EQ(closedFlag->second, "0");
    EXPECT_EQ(std::count(groups.begin(), groups.end(), std::pair<int, std::string>(0, "VERTEX")), 3);

    // A one-point sketch writes no DXF groups at all.
    EXPECT_TRUE(DxfGroups(WrittenDxf(Sketch({A}))).empty());
}

TEST_F(MarkupSketch, PdfStrokesInItsColourWhateverItsFill)
{
    // Points A and B at scale 1.0 give one moveto and one lineto.
    const std::string path = " 0.200000 0.200000 m\n  0.600000 0.300000 l\n";
    struct Case
    {
        const char* name;
        int colour;
        bool hide;
        int mode;
        int lineStyle;
        std::string expected;
    };
    // Colour 0 is red, 1 white; width 0.004.
    const Case cases[] = {
        {"red", 0, false, 3, 2, " 1.000000 0.000000 0.000000  RG  [] 0 d  0.004000 w " + path + " S \n"},
        {"hide is not looked at", 0, true, 4, 2,
         " 1.000000 0.000000 0.000000  RG  [0.026 0.01] 0 d  0.004000 w " + path + " S \n"},
        {"white goes as black", 1, false, 3, 1,
         " 0.000000 0.000000 0.000000  RG  [] 0 d  0.004000 w " + path + " S \n"},
    };
    // Each case checks the stroke colour (RG), dash array (d), width (w), path and the S stroke.
    // With line style 2, mode 3 wrote no dash and mode 4 wrote [0.026 0.01], whatever hide held.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CMarkupSketch& sketch = Sketch({A, B});
        sketch.Properties().SetColor(c.colour);
        sketch.Properties().SetHide(c.hide);
        sketch.Properties().SetLineStyle(c.lineStyle);
        std::string out;
        sketch.ExportPdf(out, 1.0, {}, nullptr, c.mode);
        EXPECT_EQ(out, c.expected);
    }

    // Without a page the sketch is black.
    CMarkupSketch detached(Box(0, 0, 1, 1), CVectEntityProp(), nullptr);
    detached.Points() = {A, B};
    std::string out;
    detached.ExportPdf(out, 1.0, {}, nullptr, 3);
    const std::string black = " 0.000000 0.000000 0.000000  RG ";
    EXPECT_EQ(out.substr(0, black.size()), black);
}

TEST_F(MarkupSketch, ClonesKeepTheKindAndTypeCodeIsSketch)
{
    CMarkupSketch& original = Sketch({A, B, C});
    // CloneDetached returns the base type; the cast shows the copy is still a sketch, with the
    // same points and eight handles.
    std::unique_ptr<CVectorEntity> copy = original.CloneDetached();
    ASSERT_NE(dynamic_cast<CMarkupSketch*>(copy.get()), nullptr);
    EXPECT_EQ(copy->Points(), original.Points());
    EXPECT_EQ(copy->HandleCount(), 8);

    CMarkupSketch& other = Sketch({C});
    // Assign replaces the one-point list with the original's three points.
    other.Assign(original, nullptr);
    EXPECT_EQ(other.Points(), original.Points());

    original.UpdateTypeCode();
    EXPECT_EQ(original.TypeCode(), MarkupEntitySketch);
}

} // namespace
