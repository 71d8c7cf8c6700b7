/*
 * Tests CMarkupLine: how arrow settings are chosen at construction, how heads are shaped on a
 * canvas and kept valid or dropped as the line is drawn, moved, dragged or changed, and how the
 * line is hit, read and written as tags, older records, structured elements, DAF records, DXF and
 * PDF. A fixture owns a test page with a four-colour palette and a 1000 by 1000 recording canvas.
 * Every line is added to that page, which then owns it. Heads exist only once Draw,
 * ComputeArrowHeads or a PDF export with a canvas has shaped them. Many checks therefore draw
 * first and clear the canvas before the call they record.
 */
#include "markup_line.h"

#include "daf_object.h"
#include "entity_format_testing.h"
#include "geometry_print.h"
#include "markup_token.h"
#include "probe_entity.h"
#include "recording_canvas.h"
#include "recording_persist.h"
#include "test_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using Points = std::vector<CDPoint>;

// A horizontal line at mid-height, 0.6 of the page long, is 600 pixels on the canvas. That leaves
// room for a 25 pixel head at each end.
const CDPoint A(0.2, 0.5);
const CDPoint B(0.8, 0.5);

// The canvas shapes a head 25 pixels long on a page of 1000 pixels.
constexpr int headPixels = 25;

// m_page owns every line the helpers make, so their references last for the whole test. m_canvas
// both shapes heads and records each draw call for comparison.
class MarkupLine : public testing::Test
{
protected:
    // As the factories make it, or as the line tool does with its arrows.
    CMarkupLine& NewLine(int type = 0, int size = 1, int ends = 1)
    {
        // The bounds cover the whole page until Line or a read sets the real ones. The page takes
        // ownership, and the reference handed back is cast to the type just made.
        auto line = std::make_unique<CMarkupLine>(Box(0, 0, 1, 1), CVectEntityProp(), &m_page, type, size, ends);
        return static_cast<CMarkupLine&>(*m_page.AddEntity(std::move(line), false, false));
    }

    // Red, fill colour a light grey, width 0.002.
    CMarkupLine& Line(const CDPoint& start, const CDPoint& end, int type = 0, int size = 1, int ends = 1)
    {
        // Palette index 0 is red and index 3 the light grey. The fixed time makes written tags
        // match the expected text exactly.
        CMarkupLine& line = NewLine(type, size, ends);
        line.Points() = {start, end};
        // The bounds are set by hand because assigning the points alone does not set them here.
        line.AssignBounds(CDRect(start, end));
        CVectEntityProp& prop = line.Properties();
        prop.SetColor(0);
        prop.SetFillColor(3);
        prop.SetLineWidth(0.002);
        prop.SetTime(900000000);
        return line;
    }

    // Parses the tag text and reads it into a fresh default line. With the default extent, points
    // are kept as written, as the round-trip cases show.
    CMarkupLine& Read(const std::string& text, const CMarkupExtent& mapping = CMarkupExtent())
    {
        CMarkupLine& line = NewLine();
        line.ReadTag(*ParseTag(text), mapping);
        return line;
    }

    // The line starts with arrows 3, 2, 2 so that the checks can see an older record clear them to
    // 0. The stream is binary, so error offsets count bytes.
    CMarkupLine& ReadOld(const std::string& text)
    {
        std::istringstream in(text, std::ios::in | std::ios::binary);
        CMarkupLine& line = NewLine(3, 2, 2);
        line.ReadOldTag(in, CMarkupExtent(), 0);
        return line;
    }

    CLPoint Device(const CDPoint& point) const { return m_canvas.WorldToDevice(point); }
    // Allows one pixel on each axis, because shaped points pass through device coordinates and
    // come back rounded.
    void ExpectNearPixel(const CDPoint& actual, const CDPoint& expected) const
    {
        EXPECT_NEAR(Device(actual).X(), Device(expected).X(), 1);
        EXPECT_NEAR(Device(actual).Y(), Device(expected).Y(), 1);
    }

    // Red, a dark grey, white and a light grey.
    CTestPage m_page{{{255, 0, 0}, {40, 40, 40}, {255, 255, 255}, {230, 230, 230}},
                     {{"markup", "reviewer"}, {"Notes", "reviewer"}}};
    // One world unit is 1000 pixels on this canvas. So 0.02 is 20 pixels, less than the 25 pixel
    // head.
    CRecordingCanvas m_canvas{1000, 1000};
};

TEST_F(MarkupLine, ConstructionTakesTheRecordsArrowsOverTheDefaults)
{
    struct Case
    {
        int recordType, recordSize, recordEnds;
        int type, size, ends;
        int expectedType, expectedSize, expectedEnds;
        std::size_t heads, headPoints;
    };
    // Worked row: the record says 5, 4, 1 and the arguments say 3, 2, 2. The record's non-default
    // type 5 and size 4 win, and its default ends 1 gives way to 2. That makes two heads of four
    // points each. The last row clamps ends 7 to 2.
    const Case cases[] = {
        // The record's defaults (type 0, size 1, ends 1) give way to the
        // arguments.
        {0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 0},
        {0, 1, 1, 3, 2, 2, 3, 2, 2, 2, 3},
        {5, 4, 1, 3, 2, 2, 5, 4, 2, 2, 4},
        {1, 0, 2, 0, 1, 1, 1, 0, 2, 2, 2},
        {2, 1, 1, 0, 1, 1, 2, 1, 1, 1, 3},
        // No more than both ends.
        {6, 1, 7, 0, 1, 1, 6, 1, 2, 2, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.recordType << ' ' << c.recordSize << ' ' << c.recordEnds);
        CVectEntityProp prop;
        prop.SetArrowType(c.recordType);
        prop.SetArrowSize(c.recordSize);
        prop.SetArrowEnds(c.recordEnds);
        // Highlight makes the properties count as filled, which the last checks expect.
        prop.SetHighlight(true);
        // Built outside the page and never drawn, so nothing is shaped yet.
        const CMarkupLine line(Box(0, 0, 1, 1), prop, &m_page, c.type, c.size, c.ends);
        EXPECT_EQ(line.ArrowType(), c.expectedType);
        EXPECT_EQ(line.ArrowSize(), c.expectedSize);
        EXPECT_EQ(line.ArrowEnds(), c.expectedEnds);
        ASSERT_EQ(line.ArrowHeads().size(), c.heads);
        EXPECT_EQ(line.ArrowBases().size(), c.heads);
        // Heads are sized ahead of time, one per end, with their points at the origin until
        // shaped.
        for (const Points& head : line.ArrowHeads())
            EXPECT_EQ(head, Points(c.headPoints, CDPoint(0, 0)));
        // Unshaped heads with geometry marked changed mean the first Draw shapes them. The given
        // bounds add no points.
        EXPECT_FALSE(line.HeadsValid());
        EXPECT_TRUE(line.GeometryChanged());
        EXPECT_TRUE(line.Properties().IsFilled());
        EXPECT_EQ(line.PointCount(), 0);
    }
}

TEST_F(MarkupLine, HeadsAreNotShapedOnLinesThatCannotCarryThem)
{
    struct Case
    {
        const char* name;
        Points points;
        double width;
        int type;
        // Type 0 lines never have valid heads, whatever this says.
        bool validAfter; // a failure before the shaping keeps the heads as they were
    };
    // The line lengths are 0.0005, half a pixel; 0.008, under the width 0.01; and 0.02, 20 pixels,
    // under a 25 pixel head. Only the last fails after shaping began, so it loses the heads it
    // had.
    const Case cases[] = {
        {"equal points", {A, A}, 0.0, 3, true},
        {"no list", {A, B}, 0.0, 0, true},
        {"shorter than a hair", {A, {0.2005, 0.5}}, 0.0, 3, true},
        {"shorter than its width", {A, {0.208, 0.5}}, 0.01, 3, true},
        {"a head longer than the line", {A, {0.22, 0.5}}, 0.0, 3, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CMarkupLine& line = Line(A, B, c.type);
        if (c.type != 0)
        {
            // Shape the heads first so each case can show whether the failure keeps them.
            line.Draw(m_canvas, nullptr);
            ASSERT_TRUE(line.HeadsValid());
        }
        line.Points() = c.points;
        line.Properties().SetLineWidth(c.width);
        CDRect rect = Box(0.1, 0.1, 0.2, 0.2);
        // A refused shaping leaves the caller's rectangle as it was.
        EXPECT_FALSE(line.ComputeArrowHeads(rect, m_canvas));
        EXPECT_EQ(rect, Box(0.1, 0.1, 0.2, 0.2));
        EXPECT_EQ(line.HeadsValid(), c.type != 0 && c.validAfter);
    }
}

TEST_F(MarkupLine, HeadsSitAtTheStartThenTheEndAndTheShaftStopsByType)
{
    for (int type = 1; type <= 6; ++type)
    {
        SCOPED_TRACE(type);
        CMarkupLine& line = Line(A, B, type, 2, 2);
        // ComputeArrowHeads grows this copy of the bounds over the heads but leaves the line's own
        // bounds alone.
        CDRect rect = line.Bounds();
        ASSERT_TRUE(line.ComputeArrowHeads(rect, m_canvas));
        // The bounds grow over the heads, across the horizontal line.
        EXPECT_LT(rect.MinY(), 0.5);
        EXPECT_GT(rect.MaxY(), 0.5);
        EXPECT_EQ(line.Bounds(), CDRect(A, B));

        ASSERT_EQ(line.ArrowHeads().size(), 2u);
        const Points& first = line.ArrowHeads()[0];
        const Points& second = line.ArrowHeads()[1];
        // Type 1 heads are strokes, and their first two points span a box that holds A's pixel.
        if (type == 1)
        {
            // A stroke through the tip.
            EXPECT_EQ(m_canvas.WorldToDevice(CDRect(first[0], first[1])).Encloses(CLRect(Device(A), Device(A))),
                      true);
        }
        else
        {
            // For the other types the second point of each head is its tip, at the line's start
            // and end.
            ExpectNearPixel(first[1], A);
            ExpectNearPixel(second[1], B);
        }

        // Keep the grown bounds, then mark the properties changed so that the Draw below shapes
        // the heads afresh and records the shaft.
        line.AssignBounds(rect);
        m_canvas.Clear();
        line.SetGeometryChanged(false);
        line.OnPropertiesChanged(0);
        line.Draw(m_canvas, nullptr);
        const CRecordingCanvas::Call* shaft = m_canvas.LastOf("DrawLine");
        ASSERT_NE(shaft, nullptr);
        // Open heads keep the line's points; triangles stop it at their
        // base, darts at their notch. Shaped points come back from the
        // device up to a pixel off.
        const int inset = type <= 2 ? 0 : (type <= 4 ? headPixels : headPixels - headPixels / 3);
        EXPECT_NEAR(shaft->Point(0).X() - Device(A).X(), inset, type <= 2 ? 0 : 2);
        EXPECT_NEAR(Device(B).X() - shaft->Point(1).X(), inset, type <= 2 ? 0 : 2);
        EXPECT_NEAR(shaft->Point(0).Y(), Device(A).Y(), 1);
    }
}

TEST_F(MarkupLine, DrawsTheShaftByItsSizeAndFilledHeadsWithoutPen)
{
    struct Case
    {
        int type, size;
        std::vector<std::string> names;
    };
    // In these rows the arrow types record no DrawLine at sizes 0 and 1, and do at sizes 2 and 9.
    // Types 4 and 6 set brush and pen once more before their polygon.
    const Case cases[] = {
        // The shaft takes its pen afresh after the heads, heads or not.
        {0, 1, {"SetBrush", "SetPen", "SetBrush", "SetPen", "DrawLine"}},
        {-1, 0, {"SetBrush", "SetPen", "SetBrush", "SetPen", "DrawLine"}},
        {1, 1, {"SetBrush", "SetPen", "DrawPolyline"}},
        {2, 2, {"SetBrush", "SetPen", "DrawPolyline", "SetBrush", "SetPen", "DrawLine"}},
        {3, 0, {"SetBrush", "SetPen", "DrawPolygon"}},
        {4, 9, {"SetBrush", "SetPen", "SetBrush", "SetPen", "DrawPolygon", "SetBrush", "SetPen", "DrawLine"}},
        {5, 1, {"SetBrush", "SetPen", "DrawPolygon"}},
        {6, 1, {"SetBrush", "SetPen", "SetBrush", "SetPen", "DrawPolygon"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " size " << c.size);
        CMarkupLine& line = Line(A, B, c.type, c.size, 1);
        m_canvas.Clear();
        line.Draw(m_canvas, nullptr);
        EXPECT_EQ(m_canvas.Names(), c.names);
        for (const CRecordingCanvas::Call& call : m_canvas.CallsOf("DrawPolygon"))
        {
            // Filled heads take the light grey fill, 230 in each channel, and no pen colour.
            // Outlined heads take a pen and no brush colour.
            const bool filled = c.type == 4 || c.type == 6;
            EXPECT_EQ(call.brush.hasColor, filled);
            EXPECT_EQ(call.brush.color, filled ? CVColor(230, 230, 230) : CVColor());
            EXPECT_EQ(call.pen.hasColor, !filled);
        }
        // Shafts and open heads are drawn in the red pen with no brush.
        for (const char* drawn : {"DrawLine", "DrawPolyline"})
            for (const CRecordingCanvas::Call& call : m_canvas.CallsOf(drawn))
            {
                EXPECT_EQ(call.pen.color, CVColor(255, 0, 0));
                EXPECT_FALSE(call.brush.hasColor);
            }
    }

    // A line of one point records no calls at all, even with a head type set.
    CMarkupLine& single = NewLine(3);
    single.Points() = {A};
    m_canvas.Clear();
    single.Draw(m_canvas, nullptr);
    EXPECT_TRUE(m_canvas.Calls().empty());
}

TEST_F(MarkupLine, HeadStateFollowsTheEvents)
{
    struct State
    {
        bool changed;
        bool valid;
    };
    // Snapshots both flags, so the reads below can compare against what was written.
    const auto state = [](const CMarkupLine& line) { return State{line.GeometryChanged(), line.HeadsValid()}; };
    const auto expect = [&](const CMarkupLine& line, State s, const char* event)
    {
        EXPECT_EQ(line.GeometryChanged(), s.changed) << event;
        EXPECT_EQ(line.HeadsValid(), s.valid) << event;
    };

    CMarkupLine& line = Line(A, B, 3, 2, 2);
    expect(line, {true, false}, "construction");
    line.Draw(m_canvas, nullptr);
    expect(line, {false, true}, "drawn");
    // A move shapes the heads again on the moved points, so they stay valid without a geometry
    // change.
    EXPECT_TRUE(line.Move(CDPoint(0.05, 0.0), m_canvas));
    expect(line, {false, true}, "moved");
    // Each event starts from a drawn line with valid heads. Each one then marks the geometry
    // changed and drops the heads.
    for (const char* event : {"properties", "scale", "rotate"})
    {
        line.Draw(m_canvas, nullptr);
        if (event == std::string("properties"))
            line.OnPropertiesChanged(0);
        else if (event == std::string("scale"))
            line.ScaleAbout(CDPoint(0.5, 0.5), CDPoint(1.0, 1.0));
        else
            line.RotateAbout(CDPoint(0.5, 0.5), CAngle(10.0));
        expect(line, {true, false}, event);
    }
    line.Draw(m_canvas, nullptr);
    expect(line, {false, true}, "drawn again");

    // A drag that leaves no room for the heads.
    EXPECT_FALSE(line.DragHandle(2, line.Points()[0] + CDPoint(0.02, 0.0), m_canvas));
    expect(line, {false, false}, "failed drag");
    EXPECT_TRUE(line.DragHandle(2, B, m_canvas));
    expect(line, {false, true}, "drag");

    // A draw that cannot shape leaves the geometry marked changed, so the next draw tries again.
    line.OnPropertiesChanged(0);
    line.Points()[1] = line.Points()[0] + CDPoint(0.02, 0.0);
    line.Draw(m_canvas, nullptr);
    expect(line, {true, false}, "failed draw: tried again next time");
    line.Points()[1] = B;
    std::string pdf;
    // A PDF export with a canvas shapes the heads but leaves the change mark set.
    line.ExportPdf(pdf, 1.0, {}, &m_canvas, 3);
    expect(line, {true, true}, "PDF with a canvas");

    // Reading a tag drops the heads and leaves the change mark as it was before the read.
    const std::string text = WrittenTag(line);
    const State written = state(line);
    line.ReadTag(*ParseTag(text), CMarkupExtent());
    expect(line, {written.changed, false}, "read");
    CRecordingPersist persist;
    const int element = persist.AddElement("Entity", -1, MarkupEntityArrow);
    persist.At(element).points = Points{A, B};
    persist.At(element).arrows = std::make_pair(3, 2);
    // The type code is set to arrow because a line whose code says line reads no arrows from the
    // structured form.
    line.SetTypeCode(MarkupEntityArrow);
    line.Draw(m_canvas, nullptr);
    line.ReadXml(persist, *persist.Handle(element), CMarkupExtent());
    expect(line, {false, false}, "structured read");
    line.Draw(m_canvas, nullptr);
    // Importing a default DAF record drops the heads as well.
    line.ImportDaf(CDafObject());
    EXPECT_FALSE(line.HeadsValid());
}

TEST_F(MarkupLine, MovesCarryTheHeadsAndStopAtThePageEdge)
{
    // The line runs 20 pixels below the top edge, close enough for the edge test further down.
    CMarkupLine& line = Line({0.2, 0.02}, {0.8, 0.02}, 3, 2, 2);
    line.Draw(m_canvas, nullptr);
    ASSERT_TRUE(line.HeadsValid());
    const auto heads = line.ArrowHeads();
    const auto bases = line.ArrowBases();
    // Shaped again on the points moved, the heads are the old ones moved.
    EXPECT_TRUE(line.Move(CDPoint(0.1, 0.001), m_canvas));
    // Moved heads are compared with a tolerance, since shaping on moved points may differ from a
    // plain shift by rounding.
    const auto near = [](const CDPoint& a, const CDPoint& b)
    { return std::fabs(a.X() - b.X()) < 1e-9 && std::fabs(a.Y() - b.Y()) < 1e-9; };
    ASSERT_TRUE(line.HeadsValid());
    ASSERT_EQ(line.ArrowHeads().size(), heads.size());
    for (std::size_t i = 0; i < heads.size(); ++i)
    {
        EXPECT_TRUE(near(line.ArrowBases()[i], bases[i] + CDPoint(0.1, 0.001))) << i;
        for (std::size_t j = 0; j < heads[i].size(); ++j)
            EXPECT_TRUE(near(line.ArrowHeads()[i][j], heads[i][j] + CDPoint(0.1, 0.001))) << i << ' ' << j;
    }

    // The shaft would stay on the page, the heads' barbs would not.
    const CMarkupLine before = line;
    // After the first move the shaft sits at y 0.021, and 0.015 higher leaves it at 0.006, still
    // on the page. The heads' barbs would cross the edge, so the move is refused and the points,
    // heads and bounds stay as they were.
    EXPECT_FALSE(line.Move(CDPoint(0.0, -0.015), m_canvas));
    EXPECT_EQ(line.Points(), before.Points());
    EXPECT_EQ(line.ArrowHeads(), before.ArrowHeads());
    EXPECT_EQ(line.Bounds(), before.Bounds());
}

TEST_F(MarkupLine, ShiftKeepsTheDraggedEndLevelOrPlumb)
{
    struct Case
    {
        int handle;
        CDPoint dragged;
        Points expected;
    };
    const CDPoint start(0.25, 0.25);
    const CDPoint end(0.75, 0.5);
    // From (0.25, 0.25), a drag of (0.25, 0.25) has equal distances and goes level. A drag of
    // (0.05, 0.5) goes plumb. Handle 1 moves the start relative to the end at (0.75, 0.5).
    const Case cases[] = {
        // Equal distances give a level line.
        {2, {0.5, 0.5}, {start, {0.5, 0.25}}},
        {2, {0.3, 0.75}, {start, {0.25, 0.75}}},
        {1, {0.5, 0.75}, {{0.5, 0.5}, end}},
    };
    // One key state serves all three cases, and a fresh line is made for each.
    m_canvas.SetKeys(false, true, false);
    for (const Case& c : cases)
    {
        CMarkupLine& line = Line(start, end);
        EXPECT_TRUE(line.DragHandle(c.handle, c.dragged, m_canvas));
        EXPECT_EQ(line.Points(), c.expected);
    }
}

TEST_F(MarkupLine, HitsTheShaftAndTheBoxesOfKeptHeads)
{
    // Size 0 with two triangle ends gives two heads and no shaft.
    CMarkupLine& line = Line(A, B, 3, 0, 2);
    // 10 pixels in from A and 6 pixels off the axis: inside the first triangle, but outside the
    // shaft's reach.
    const CDPoint inHead(0.21, 0.506);
    EXPECT_TRUE(line.HitTest(CDPoint(0.5, 0.5), m_canvas));
    EXPECT_FALSE(line.HitTest(inHead, m_canvas)); // heads not shaped yet
    line.Draw(m_canvas, nullptr);
    EXPECT_TRUE(line.HitTest(inHead, m_canvas));
    // The same 6 pixel offset at the shaft's middle is not a hit.
    EXPECT_FALSE(line.HitTest(CDPoint(0.5, 0.506), m_canvas));
    // Heads waiting to be shaped again are not hit, though the bounds still
    // cover them.
    line.OnPropertiesChanged(0);
    EXPECT_FALSE(line.HitTest(inHead, m_canvas));
}

// Pieces of the tag text: the indentation and opening word, the stroke settings, the stamp, and
// the points with the closing brackets and newline.
const std::string head = "         < LINE ";
const std::string stroke = " < COLOR 2 > < LWID 0.002 > < LNUM 0 >";
const std::string stamp = " < TIME 900000000 >";
const std::string points = "< PT 0.1 0.1 >< PT 0.5 0.5 > >\n";

TEST_F(MarkupLine, TagsReadAndWriteBackByteForByte)
{
    struct Case
    {
        std::string arrows; // as read
        std::string fill;   // as read
        std::string written;
        int type, size, ends;
        std::size_t heads;
    };
    // Worked row: ARROWN 2000000000 is clamped to 2 ends. With no ARROWS the size is 0, so ARROWS
    // is left out when written. ARROWN -4 gives 0 ends, which is written without ARROWN.
    const Case cases[] = {
        {"", "", head + stroke + stamp + points, 0, 1, 1, 0},
        // No "ARROWS": no shaft, and none written back.
        {"< ARROW 3 > < ARROWN 2 >", "", head + " < ARROW 3 > < ARROWN 2 >" + stroke + stamp + points, 3, 0, 2, 2},
        // No "ARROWN": no head is made, yet one end is written.
        {"< ARROW 3 >", "", head + " < ARROW 3 > < ARROWN 1 >" + stroke + stamp + points, 3, 0, 1, 0},
        {"< ARROW 6 > < ARROWS 2 > < ARROWN 1 >", "",
         head + " < ARROW 6 > < ARROWS 2 > < ARROWN 1 >" + stroke + stamp + points, 6, 2, 1, 1},
        // Without an arrow its size and ends are not read.
        {"< ARROW 0 > < ARROWS 5 > < ARROWN 2 >", "", head + stroke + stamp + points, 0, 1, 1, 0},
        // Damaged counts: no more than both ends, none below 0.
        {"< ARROW 2 > < ARROWN 2000000000 >", "", head + " < ARROW 2 > < ARROWN 2 >" + stroke + stamp + points, 2,
         0, 2, 2},
        // No end is not written, so it reads back as one end without a head.
        {"< ARROW 2 > < ARROWN -4 >", "", head + " < ARROW 2 >" + stroke + stamp + points, 2, 0, 0, 0},
        // Fill colour and fill mode.
        {"", "< FCOLOR 3 >", head + stroke + " < FCOLOR 3 >" + stamp + points, 0, 1, 1, 0},
        {"", "< FCOLOR 3 > < HIDE 1 >", head + stroke + " < FCOLOR 3 > < HIDE 1 >" + stamp + points, 0, 1, 1, 0},
        {"", "< HIGHLT 1 >", head + stroke + " < FCOLOR 2 > < HIGHLT 1 >" + stamp + points, 0, 1, 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.arrows + c.fill);
        CMarkupLine& line = Read("< LINE " + c.arrows + " < COLOR 2 > < LWID 0.002 > < LNUM 0 > " + c.fill +
                                 " < TIME 900000000 > < PT 0.1 0.1 > < PT 0.5 0.5 > >");
        EXPECT_EQ(line.ArrowType(), c.type);
        EXPECT_EQ(line.ArrowSize(), c.size);
        EXPECT_EQ(line.ArrowEnds(), c.ends);
        EXPECT_EQ(line.ArrowHeads().size(), c.heads);
        EXPECT_EQ(line.ArrowBases().size(), c.heads);
        EXPECT_EQ(line.Points(), (Points{{0.1, 0.1}, {0.5, 0.5}}));
        EXPECT_EQ(line.Bounds(), Box(0.1, 0.1, 0.5, 0.5));
        const CVectEntityProp& prop = line.Properties();
        // Only hide or highlight make the line filled. Without FCOLOR the fill colour falls back
        // to COLOR's 2, and HIGHLT writes that 2 out as FCOLOR.
        EXPECT_EQ(prop.IsFilled(), prop.IsHide() || prop.IsHighlight());
        EXPECT_EQ(prop.FillColor(), c.fill.find("FCOLOR") != std::string::npos ? 3 : 2);
        // The type code follows the arrow type: arrow for types above 0, line otherwise.
        line.UpdateTypeCode();
        EXPECT_EQ(line.TypeCode(), c.type > 0 ? MarkupEntityArrow : MarkupEntityLine);
        const std::string written = WrittenTag(line);
        EXPECT_EQ(written, c.written);
        // A tag with 0 ends reads back as 1 end, so the second round trip is checked only for the
        // others.
        if (c.ends != 0)
        {
            EXPECT_EQ(WrittenTag(Read(written)), written);
        }
    }
}

TEST_F(MarkupLine, TagsKeepTheNote)
{
    CMarkupLine& line = Line({0.1, 0.1}, {0.5, 0.5}, 4, 2, 2);
    line.Properties().SetColor(2);
    CEntityNote note = ExampleNote();
    note.m_valid = true;
    line.SetNote(5, note);
    const std::string written = WrittenTag(line);
    // The note goes right after the stamp and before the points, which still end the tag.
    EXPECT_NE(written.find(stamp + "\n            <BMRK  < UID 5 >\n"), std::string::npos);
    EXPECT_EQ(written.substr(written.size() - points.size()), points);

    CMarkupLine& copy = NewLine();
    // The copy is put in the current format before it reads the tag carrying the note.
    copy.SetCurrentFormat(true);
    copy.ReadTag(*ParseTag(written), CMarkupExtent());
    int number = 0;
    CEntityNote back;
    ASSERT_TRUE(copy.GetNote(&number, &back));
    EXPECT_EQ(number, 5);
    // The note's viewed page and the fill colour 3 come through the round trip, and the copy
    // writes the same text.
    EXPECT_EQ(back.m_viewedPage, 2);
    EXPECT_EQ(copy.Properties().FillColor(), 3);
    EXPECT_EQ(WrittenTag(copy), written);
}

TEST_F(MarkupLine, TagsMapThroughThePage)
{
    // A page 10 by 20 units.
    CMarkupLine& line = Read("< LINE < LWID 0.5 > < PT 1 2 > < PT 5 10 > >", CMarkupExtent(0, 0, 10, 20, 0));
    // On a page 10 by 20, (1, 2) maps to (0.1, 0.1) and (5, 10) to (0.5, 0.5). The width 0.5 comes
    // out at a tenth, 0.05.
    EXPECT_EQ(line.Points(), (Points{{0.1, 0.1}, {0.5, 0.5}}));
    EXPECT_DOUBLE_EQ(line.Properties().LineWidth(), 0.05);
}

TEST_F(MarkupLine, DamagedTagsAreRefusedAtTheTag)
{
    for (const char* text : {
             "< LINE < PT 0.5 0.5 > >",             // one point
             "< LINE < PT 0.1 0.1 > < PT 0.5 > >",  // a coordinate missing
             "< LINE < PT 0.1 'x' > < PT 0.5 0.5 > >",
             "< LINE < COLOR -1 > < PT 0.1 0.1 > < PT 0.5 0.5 > >",
             "< LINE < LNUM -2 > < PT 0.1 0.1 > < PT 0.5 0.5 > >",
             "< LINE < LWID 1e999 > < PT 0.1 0.1 > < PT 0.5 0.5 > >",
             "< LINE < FCOLOR -3 > < PT 0.1 0.1 > < PT 0.5 0.5 > >",
             "< LINE < PT 0.1 0.1 > < PT 1.5 0.5 > >", // off the page
             "< LINE < PT 0.1 0.1 > < PT 0.15 -0.02 > >", // too small for the edge's tolerance
         })
    {
        SCOPED_TRACE(text);
        // Two newlines push the tag past offset 0, so an error reported at the tag's own position
        // cannot be mistaken for a default 0.
        auto tag = ParseTag(std::string("\n\n") + text);
        ASSERT_GT(tag->Position(), 0);
        EXPECT_EQ(ErrorOffset([&] { NewLine().ReadTag(*tag, CMarkupExtent()); }), tag->Position());
    }
    // A line drawn up to the edge may stick out a little.
    EXPECT_EQ(Read("< LINE < PT 0.1 0.1 > < PT 1.02 0.5 > >").Points()[1], CDPoint(1.02, 0.5));
    // Points are kept as the writer writes them, so that the edge's
    // tolerance judges them as it will when the file is read again.
    EXPECT_EQ(Read("< LINE < PT 0.123456789 0.1 > < PT 0.5 0.5 > >").Points()[0], CDPoint(0.123457, 0.1));
}

TEST_F(MarkupLine, OlderRecordsTakeNumbersOfTheirKindAtTheirPlace)
{
    // The record gives colour 5, width 0.002, layer 1 and then the two points. The fill colour
    // copies the colour, and the arrows the helper set are cleared to 0.
    CMarkupLine& line = ReadOld("0 5 0.002 1 0 0.1 0.1 0.5 0.5 NEXT");
    const CVectEntityProp& prop = line.Properties();
    EXPECT_EQ(prop.Color(), 5);
    EXPECT_EQ(prop.FillColor(), 5);
    EXPECT_DOUBLE_EQ(prop.LineWidth(), 0.002);
    EXPECT_EQ(prop.Layer(), 1);
    EXPECT_EQ(line.Points(), (Points{{0.1, 0.1}, {0.5, 0.5}}));
    EXPECT_EQ(line.Bounds(), Box(0.1, 0.1, 0.5, 0.5));
    EXPECT_EQ(line.ArrowType(), 0);
    EXPECT_EQ(line.ArrowSize(), 0);
    EXPECT_EQ(line.ArrowEnds(), 0);
    EXPECT_TRUE(line.ArrowHeads().empty());

    struct Case
    {
        const char* text;
        Points points;
        int colour;
    };
    // A value of the wrong kind leaves its field 0, so 1 at a coordinate gives x 0 and 5.0 at the
    // colour gives colour 0. The last row spans 0.52 by 0.92, so its points may lie up to 0.03 off
    // the page.
    const Case cases[] = {
        // An integer at a coordinate leaves it 0, a real at a colour too.
        {"0 5 0.002 1 0 0.1 0.1 1 0.5", {{0.1, 0.1}, {0, 0.5}}, 5},
        {"0 5.0 0.002 1 0 0.1 0.1 0.5 0.5", {{0.1, 0.1}, {0.5, 0.5}}, 0},
        // A word ends the record early.
        {"0 5 0.002 1 0 0.1 0.1 LINE 0.5 0.5", {{0.1, 0.1}, {0, 0}}, 5},
        // Larger than 0.06 both ways it may reach 0.03 beyond the page.
        {"0 5 0 0 0 -0.02 0.1 0.5 1.02", {{-0.02, 0.1}, {0.5, 1.02}}, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        CMarkupLine& read = ReadOld(c.text);
        EXPECT_EQ(read.Points(), c.points);
        EXPECT_EQ(read.Properties().Color(), c.colour);
    }
}

TEST_F(MarkupLine, OlderRecordsOffThePageOrDamagedAreRefused)
{
    struct Case
    {
        const char* text;
        long offset; // of the last token read
    };
    // Every offset is that of the last coordinate, so the record is judged only once all of it is
    // read and the X is never reached. For example, 25 is where the final 0.5 begins in the first
    // row. That row spans only 0.05, under 0.06, so its -0.02 gets no tolerance.
    const Case cases[] = {
        {"0 5 0 0 0 -0.02 0.1 0.03 0.5 X", 25},  // narrower than 0.06
        {"0 5 0 0 0 -0.04 0.1 0.5 0.5 X", 24},   // beyond the tolerance
        {"0 -5 0 0 0 0.1 0.1 0.5 0.5 X", 23},    // negative colour
        {"0 5 0 -1 0 0.1 0.1 0.5 0.5 X", 23},    // negative layer
        {"0 5 1e999 0 0 0.1 0.1 0.5 0.5 X", 26}, // width not finite
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        std::istringstream in(c.text, std::ios::in | std::ios::binary);
        EXPECT_EQ(ErrorOffset([&] { NewLine().ReadOldTag(in, CMarkupExtent(), 0); }), c.offset);
    }
}

// A structured format that knows a word the line does not.
class CUnknownArrowsPersist : public CRecordingPersist
{
public:
    // A value of -1 leaves the caller's type or ends untouched, which acts as a word the line does
    // not know.
    bool ReadArrows(CPersistNode&, int& type, int& ends) override
    {
        if (m_type >= 0)
            type = m_type;
        if (m_ends >= 0)
            ends = m_ends;
        return true;
    }
    int m_type = -1;
    int m_ends = -1;
};

TEST_F(MarkupLine, StructuredArrowsGiveTheirSizeByType)
{
    struct Case
    {
        const char* name;
        int typeCode;
        int readType, readEnds; // -1: a word the line does not know
        int type, size, ends;
        std::size_t heads;
    };
    // Worked row: type 2 gives size 0, the whole arrow drawn as the head, while types 3 and 4 give
    // size 9 and keep a shaft. Unknown ends fall to the first end only, and 40 ends are clamped to
    // 2.
    const Case cases[] = {
        {"caret: the whole arrow", MarkupEntityArrow, 2, 2, 2, 0, 2, 2},
        {"triangle: with its shaft", MarkupEntityArrow, 3, 1, 3, 9, 1, 1},
        {"a line reads no arrows", MarkupEntityLine, 3, 1, 0, 1, 1, 0},
        {"unknown type: no head", MarkupEntityArrow, -1, 2, 0, 9, 2, 0},
        {"unknown ends: the first end", MarkupEntityArrow, 4, -1, 4, 9, 1, 1},
        {"damaged ends", MarkupEntityArrow, 4, 40, 4, 9, 2, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CUnknownArrowsPersist persist;
        persist.m_type = c.readType;
        persist.m_ends = c.readEnds;
        const int element = persist.AddElement("Entity", -1, c.typeCode);
        // Three points are offered, and only the first two are kept, which fix the bounds.
        persist.At(element).points = Points{{0.1, 0.1}, {0.5, 0.5}, {0.9, 0.1}};
        CMarkupLine& line = NewLine();
        line.SetTypeCode(c.typeCode);
        EXPECT_TRUE(line.ReadXml(persist, *persist.Handle(element), CMarkupExtent()));
        EXPECT_EQ(line.ArrowType(), c.type);
        EXPECT_EQ(line.ArrowSize(), c.size);
        EXPECT_EQ(line.ArrowEnds(), c.ends);
        EXPECT_EQ(line.ArrowHeads().size(), c.heads);
        // Of more points the first two are kept.
        EXPECT_EQ(line.Points(), (Points{{0.1, 0.1}, {0.5, 0.5}}));
        EXPECT_EQ(line.Bounds(), Box(0.1, 0.1, 0.5, 0.5));
    }
}

TEST_F(MarkupLine, StructuredFormRoundTripsAndRefusesLinesWithoutTwoPoints)
{
    for (const int type : {0, 4})
    {
        SCOPED_TRACE(type);
        CMarkupLine& original = Line({0.1, 0.1}, {0.5, 0.5}, type, 2, 2);
        original.UpdateTypeCode();
        CRecordingPersist persist;
        const int entities = persist.AddElement("Entities");
        auto parent = persist.Handle(entities);
        std::unique_ptr<CPersistNode> element;
        // Writes a child element under the parent and hands it back through element.
        original.WriteXml(persist, nullptr, *parent, element);
        ASSERT_NE(element, nullptr);
        const CRecordingPersist::Element& written = persist.At(CRecordingPersist::IdOf(*element));
        EXPECT_EQ(written.typeCode, type > 0 ? MarkupEntityArrow : MarkupEntityLine);
        // Arrows are written only for types above 0, so a plain line reads back with 1 end.
        EXPECT_EQ(written.arrows.has_value(), type > 0);
        EXPECT_EQ(written.points, original.Points());

        CMarkupLine& copy = NewLine();
        copy.SetTypeCode(written.typeCode);
        copy.ReadXml(persist, *element, CMarkupExtent());
        EXPECT_EQ(copy.Points(), original.Points());
        EXPECT_EQ(copy.ArrowType(), type);
        EXPECT_EQ(copy.ArrowEnds(), type > 0 ? 2 : 1);
    }

    // Drawn up to the page's edge, a line passes from one format to another.
    {
        // Both points lie just off the page, which is allowed for a line this large, and they must
        // survive the structured write and read.
        CMarkupLine& edge = Line({-0.02, 0.1}, {0.5, 1.02});
        edge.UpdateTypeCode();
        CRecordingPersist persist;
        auto parent = persist.Handle(persist.AddElement("Entities"));
        std::unique_ptr<CPersistNode> element;
        edge.WriteXml(persist, nullptr, *parent, element);
        ASSERT_NE(element, nullptr);
        CMarkupLine& copy = NewLine();
        copy.SetTypeCode(MarkupEntityLine);
        copy.ReadXml(persist, *element, CMarkupExtent());
        EXPECT_EQ(copy.Points(), edge.Points());
    }

    // No points, one point, and a line only 0.05 wide that reaches 0.02 off the page are all
    // refused with error offset 0.
    for (const Points& points : {Points{}, Points{{0.1, 0.1}}, Points{{-0.02, 0.1}, {0.03, 0.5}}})
    {
        CRecordingPersist persist;
        const int element = persist.AddElement("Entity", -1, MarkupEntityLine);
        persist.At(element).points = points;
        CMarkupLine& line = NewLine();
        line.SetTypeCode(MarkupEntityLine);
        EXPECT_EQ(ErrorOffset([&] { line.ReadXml(persist, *persist.Handle(element), CMarkupExtent()); }), 0);
    }
}

TEST_F(MarkupLine, DafLinesRunBetweenTheFramesCorners)
{
    CVectEntityProp prop;
    prop.SetArrowType(3);
    // Built without arrow arguments, the record's type 3 alone gives one head.
    auto created = std::make_unique<CMarkupLine>(Box(0, 0, 1, 1), prop, &m_page);
    CMarkupLine& line = static_cast<CMarkupLine&>(*m_page.AddEntity(std::move(created), false, false));
    ASSERT_EQ(line.ArrowHeads().size(), 1u);

    CDafObject record;
    record.m_frameLeft = 10;
    record.m_frameTop = 20;
    record.m_frameRight = 110;
    record.m_frameBottom = 70;
    record.m_lineWidthIndex = 3;
    // A DAF import clears the arrows and heads and takes its width from the index. The points stay
    // unmapped until MapFromPage.
    line.ImportDaf(record);
    EXPECT_FALSE(line.IsMapped());
    EXPECT_EQ(line.ArrowType(), 0);
    EXPECT_EQ(line.ArrowSize(), 0);
    EXPECT_EQ(line.ArrowEnds(), 0);
    EXPECT_TRUE(line.ArrowHeads().empty());
    EXPECT_DOUBLE_EQ(line.Properties().LineWidth(), 0.0138);

    // A page 200 by 100 units, y down.
    line.MapFromPage(Box(0, 0, 200, 100));
    EXPECT_TRUE(line.IsMapped());
    // The frame's corners on a 200 by 100 page with y down: x 10/200 = 0.05 and 110/200 = 0.55, y
    // 1 - 20/100 = 0.8 and 1 - 70/100 = 0.3.
    EXPECT_EQ(line.Points(), (Points{{0.05, 0.8}, {0.55, 0.3}}));
    EXPECT_EQ(line.Bounds(), Box(0.05, 0.3, 0.55, 0.8));
}

using Groups = std::vector<std::pair<int, std::string>>;

// The records of the DXF text in order, each as its name and groups.
std::vector<Groups> DxfRecords(const std::string& text)
{
    // Each group with code 0 opens a new record, and the groups after it join that record.
    std::vector<Groups> records;
    for (const auto& group : DxfGroups(text))
    {
        if (group.first == 0)
            records.emplace_back();
        records.back().push_back(group);
    }
    return records;
}

TEST_F(MarkupLine, DxfWritesKeptHeadsByTheirPointsAndTheShaft)
{
    struct Case
    {
        int type;
        int size;
        std::vector<std::string> records;
    };
    // Types 2 and 3 write their three head points as a polyline, closed only for type 3. Type 1
    // writes its head as a second LINE. The size 1 rows write no shaft.
    const Case cases[] = {
        {0, 1, {"LINE"}},
        {1, 2, {"LINE", "LINE"}},
        {2, 1, {"POLYLINE", "VERTEX", "VERTEX", "VERTEX", "SEQEND"}},
        {3, 1, {"POLYLINE", "VERTEX", "VERTEX", "VERTEX", "SEQEND"}},
        {4, 2, {"SOLID", "LINE"}},
        {6, 1, {"SOLID"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        CMarkupLine& line = Line(A, B, c.type, c.size, 1);
        line.Draw(m_canvas, nullptr);
        std::vector<std::string> names;
        const auto records = DxfRecords(WrittenDxf(line));
        for (const Groups& record : records)
            names.push_back(record.front().second);
        EXPECT_EQ(names, c.records);
        for (const Groups& record : records)
        {
            if (record.front().second == "POLYLINE")
            {
                EXPECT_EQ(record.back(), (std::pair<int, std::string>(70, c.type > 2 ? "1" : "0")));
            }
            if (record.front().second == "SOLID")
            {
                // The tip first.
                ASSERT_GE(record.size(), 6u);
                EXPECT_EQ(record[3].first, 10);
                EXPECT_EQ(record[4].first, 20);
                ExpectNearPixel(CDPoint(std::stod(record[3].second), std::stod(record[4].second)), A);
                // Four corners always: a reader takes a missing one as the
                // origin. The triangle's third goes again as the fourth.
                ASSERT_GE(record.size(), 15u);
                EXPECT_EQ(record[12].first, 13);
                EXPECT_EQ(record[13].first, 23);
                EXPECT_EQ(record[14].first, 33);
                EXPECT_EQ(record[12].second == record[9].second && record[13].second == record[10].second,
                          c.type == 4);
            }
        }
    }

    // Heads that were never shaped are not written.
    CMarkupLine& unshaped = Line(A, B, 4, 2, 1);
    EXPECT_EQ(DxfRecords(WrittenDxf(unshaped)).size(), 1u);
}

TEST_F(MarkupLine, DxfTurnsClockwiseAboutTheBoundsAndWritesTheThickness)
{
    CMarkupLine& line = Line({0.2, 0.5}, {0.6, 0.5});
    line.Properties().SetAngle(90);
    line.Properties().SetLineWidth(0.01);
    // Scaled by 100 and moved: the thickness takes no part of the move.
    const COrientedRect transform = COrientedRect::FromVectors({100, 0}, {0, 100}, {1000, 2000});
    // Turned 90 degrees clockwise about the bounds' centre (0.4, 0.5), the ends become (0.4, 0.7)
    // and (0.4, 0.3). Scaled by 100 and moved by (1000, 2000), that gives 1040, 2070 and 1040,
    // 2030.
    const Groups expected = {
        {0, "LINE"},  {8, "Markup-markup"}, {62, "1"},  //
        {10, "1040"}, {20, "2070"},         {30, "0"},  //
        {11, "1040"}, {21, "2030"},         {31, "0"},  //
        {39, "1.41421"},
    };
    EXPECT_EQ(DxfGroups(WrittenDxf(line, transform)), expected);
}

// A scale of 1.0, no extra options, and an optional canvas that can shape heads during export.
std::string Pdf(CVectorEntity& entity, CCanvas* canvas = nullptr)
{
    std::string out;
    entity.ExportPdf(out, 1.0, {}, canvas, 3);
    return out;
}

TEST_F(MarkupLine, PdfClosesAndFillsHeadsByType)
{
    // Red stroke, solid dash, width 0.002, then the fill 230/255 = 0.901961 in each channel.
    const std::string style = " 1.000000 0.000000 0.000000  RG  [] 0 d  0.002000 w "
                              " 0.901961 0.901961 0.901961  rg ";
    struct Case
    {
        int type;
        std::string paint;
    };
    const Case cases[] = {
        {1, " S \n"}, {2, " S \n"}, {3, " h  S \n"}, {4, " h  f*\n"}, {5, " h  S \n"}, {6, " h  f*\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        CMarkupLine& line = Line(A, B, c.type, 1, 1);
        // Without a canvas unshaped heads are left out.
        EXPECT_EQ(Pdf(line), style);
        const std::string out = Pdf(line, &m_canvas);
        ASSERT_TRUE(line.HeadsValid());
        EXPECT_EQ(out.substr(0, style.size()), style);
        EXPECT_EQ(out.substr(out.size() - c.paint.size()), c.paint);
        // Size 1 writes no shaft segment even once the heads are shaped.
        EXPECT_EQ(out.find(" l S\n"), std::string::npos);
    }
    CMarkupLine& plain = Line(A, B);
    // A plain line writes its points in page units: a move to the start, a line to the end, and a
    // stroke.
    EXPECT_EQ(Pdf(plain), style + " 0.200000 0.500000 m 0.800000 0.500000 l S\n");
}

TEST_F(MarkupLine, ClonesAndCopiesOwnTheirHeads)
{
    CMarkupLine& original = Line(A, B, 5, 2, 2);
    original.Draw(m_canvas, nullptr);
    // The detached clone carries its own copies of the heads, still valid and written the same.
    std::unique_ptr<CVectorEntity> detached = original.CloneDetached();
    auto* copy = dynamic_cast<CMarkupLine*>(detached.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->ArrowHeads(), original.ArrowHeads());
    EXPECT_EQ(copy->ArrowBases(), original.ArrowBases());
    EXPECT_TRUE(copy->HeadsValid());
    EXPECT_EQ(WrittenTag(*copy), WrittenTag(original));
    // Moving the copy reshapes its heads alone and leaves the original's as they were.
    copy->Move(CDPoint(0.01, 0.01), m_canvas);
    EXPECT_NE(copy->ArrowHeads(), original.ArrowHeads());

    CMarkupLine& other = Line(B, A);
    // Assign takes the heads and arrow type from the original, even onto a line drawn the other
    // way.
    other.Assign(original, nullptr);
    EXPECT_EQ(other.ArrowHeads(), original.ArrowHeads());
    EXPECT_EQ(other.ArrowType(), 5);
    EXPECT_NE(dynamic_cast<CMarkupLine*>(original.Clone(&m_page)), nullptr);
}

} // namespace
