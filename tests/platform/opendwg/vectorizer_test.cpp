// Generation: entities reported, then stroked in device integers.

#include "opendwg_test_support.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace
{

// The recorder member is built with the fixture, after SetUp has not yet run but before any test
// body, so every generation in a test is logged.
class VectorizerTest : public OpenDwgTest
{
protected:
    // Generates the drawing through a view of (0, 0)-(200, 100) onto
    // 16000 x 8000 device units: 80 device units a drawing unit.
    bool Generate(DwgDrawing* drawing)
    {
        // The view is handed over on every call, so each drawing has one before DwgGenerate.
        EXPECT_TRUE(m_view.HandTo(drawing));
        return DwgGenerate(drawing) == 1;
    }
    static const std::vector<VectorizerEvent>& Events() { return CVectorizerRecorder::Events(); }
    // The strokes (move-to and line-to points) after the entity at position i.
    static std::vector<std::pair<int, int>> StrokesAfter(size_t entity)
    {
        std::vector<std::pair<int, int>> out;
        const auto& events = CVectorizerRecorder::Events();
        // Scans from the event after the given index up to the next entity event, so an insert's
        // strokes end where its block is reported; polyline, colour and fill events are skipped.
        for (size_t i = entity + 1; i < events.size() && events[i].kind != VectorizerEvent::kEntity; ++i)
        {
            if (events[i].kind == VectorizerEvent::kMoveTo || events[i].kind == VectorizerEvent::kLineTo)
                out.emplace_back(events[i].x, events[i].y);
        }
        return out;
    }
    // Finds the index of the nth entity event of the type, counting from zero.
    static size_t EntityEvent(int type, size_t nth = 0)
    {
        const auto& events = CVectorizerRecorder::Events();
        for (size_t i = 0; i < events.size(); ++i)
        {
            // nth-- runs only once kind and type match, so it counts matching entities alone.
            if (events[i].kind == VectorizerEvent::kEntity && events[i].Type() == type && nth-- == 0)
                return i;
        }
        ADD_FAILURE() << "no entity of type " << type;
        // events.size() is returned on failure, so callers can assert the index is below the size
        // before using it.
        return events.size();
    }

    CVectorizerRecorder m_recorder;
    TestView m_view{0, 0, 200, 100, 16000, 8000};
};

TEST_F(VectorizerTest, LineStrokesAgreeWithItsRecordMapped)
{
    CDxfWriter writer;
    writer.Entity(DxfLine(10, 20, 110, 70));
    DwgDrawing* drawing = LoadWriter(writer);
    ASSERT_NE(drawing, nullptr) << DwgStandInLastMessage();
    ASSERT_TRUE(Generate(drawing)) << DwgStandInLastMessage();
    size_t line = EntityEvent(kDwgLine);
    ASSERT_LT(line, Events().size());
    auto strokes = StrokesAfter(line);
    ASSERT_EQ(strokes.size(), 2u);
    // No flip: y grows upwards in device units as in the drawing.
    EXPECT_EQ(strokes[0], std::make_pair(800, 1600));
    EXPECT_EQ(strokes[1], std::make_pair(8800, 5600));
    // The record, mapped by drawing units per device unit, gives the same.
    const unsigned char* record = Events()[line].entity.record.data();
    // Drawing units per device unit: 200 / 16000 and 100 / 8000 are both 0.0125, so (10, 20) maps
    // to (800, 1600) and (110, 70) maps to (8800, 5600).
    double unitsX = 200.0 / 16000, unitsY = 100.0 / 8000;
    // Doubles at offsets 0, 8 and 24, 32 of the record must map onto the start and end strokes.
    EXPECT_EQ(int(At<double>(record, 0) / unitsX), strokes[0].first);
    EXPECT_EQ(int(At<double>(record, 8) / unitsY), strokes[0].second);
    EXPECT_EQ(int(At<double>(record, 24) / unitsX), strokes[1].first);
    EXPECT_EQ(int(At<double>(record, 32) / unitsY), strokes[1].second);
    // One entity was reported, and the recorder answered 1.
    EXPECT_EQ(m_view.state.entitiesReported, 1);
    EXPECT_EQ(m_view.state.lastEntityAnswer, 1);
}

TEST_F(VectorizerTest, CircleIsReportedOnceThenTessellated)
{
    CDxfWriter writer;
    writer.Entity(DxfCircle(100, 50, 25));
    DwgDrawing* drawing = LoadWriter(writer);
    ASSERT_NE(drawing, nullptr) << DwgStandInLastMessage();
    ASSERT_TRUE(Generate(drawing));
    EXPECT_EQ(CVectorizerRecorder::EntityTypes(), std::vector<int>{kDwgCircle});
    auto strokes = StrokesAfter(EntityEvent(kDwgCircle));
    // Radius 25 at 80 device units a unit is 2000, centred on (8000, 4000); 1.5 units allow for
    // rounding to integers.
    ASSERT_GT(strokes.size(), 32u);
    EXPECT_EQ(strokes.front(), strokes.back()); // closed
    for (const auto& [x, y] : strokes)
        EXPECT_NEAR(std::hypot(x - 8000.0, y - 4000.0), 2000.0, 1.5);
}

TEST_F(VectorizerTest, InsertReportsItsBlockUnderTheTransform)
{
    CDxfWriter writer;
    writer.Block("INNER", {DxfLine(0, 0, 1, 0)});
    writer.Block("OUTER", {DxfInsert("INNER", 0, 0)});
    // Scale 10 and a 90 degree turn take the line (0, 0)-(1, 0) to (0, 0)-(0, 10), and placing it
    // at (50, 50) gives (50, 50)-(50, 60), which is (4000, 4000)-(4000, 4800) in device units.
    writer.Entity(DxfInsert("OUTER", 50, 50, 10, 10, 90));
    DwgDrawing* drawing = LoadWriter(writer);
    ASSERT_NE(drawing, nullptr) << DwgStandInLastMessage();
    ASSERT_TRUE(Generate(drawing));
    // Each insert is followed by its block, the block's contents and an end marker, so INNER's
    // pair nests inside OUTER's.
    EXPECT_EQ(CVectorizerRecorder::EntityTypes(),
              (std::vector<int>{kDwgInsert, kDwgBlock, kDwgInsert, kDwgBlock, kDwgLine, kDwgEndBlock, kDwgEndBlock}));
    EXPECT_EQ(StringAt(Events()[EntityEvent(kDwgBlock, 0)].entity.record.data(), kDwgBlockEntityName), "OUTER");
    EXPECT_EQ(StringAt(Events()[EntityEvent(kDwgBlock, 1)].entity.record.data(), kDwgBlockEntityName), "INNER");
    size_t line = EntityEvent(kDwgLine);
    // Reported in the block's own coordinates ...
    EXPECT_EQ(At<double>(Events()[line].entity.record.data(), 24), 1.0);
    // ... drawn turned by 90 degrees and scaled by 10 at (50, 50).
    auto strokes = StrokesAfter(line);
    ASSERT_EQ(strokes.size(), 2u);
    EXPECT_EQ(strokes[0], std::make_pair(4000, 4000));
    EXPECT_EQ(strokes[1], std::make_pair(4000, 4800));
}

TEST_F(VectorizerTest, ColoursComeOnChangeByLayerAsIsByBlockResolved)
{
    CDxfWriter writer;
    writer.Layer("Red", 1);
    writer.Block("B", {std::move(DxfLine(0, 0, 1, 1).Color(0)), std::move(DxfLine(0, 0, 1, 1).Color(0))});
    writer.Entity(std::move(DxfLine(0, 0, 1, 1).Layer("Red")));
    writer.Entity(std::move(DxfLine(0, 0, 1, 1).Layer("Red")));
    writer.Entity(std::move(DxfInsert("B", 0, 0).Color(3)));
    writer.Entity(std::move(DxfLine(0, 0, 1, 1).Color(5)));
    DwgDrawing* drawing = LoadWriter(writer);
    ASSERT_NE(drawing, nullptr) << DwgStandInLastMessage();
    ASSERT_TRUE(Generate(drawing));
    std::vector<int> colors;
    for (const auto& e : Events())
    {
        if (e.kind == VectorizerEvent::kColor)
            colors.push_back(e.x);
    }
    // Colours come only on change. The two Red-layer lines give 256 once, the block's two colour-0
    // lines take the insert's 3, and the last line gives 5.
    EXPECT_EQ(colors, (std::vector<int>{256, 3, 5}));
    const unsigned char* header = Events()[EntityEvent(kDwgLine)].entity.header.data();
    int layerColor = 0;
    // The layer handle in the first line's header leads to the layer's own colour, 1.
    ASSERT_EQ(DwgGetLayerColor(drawing, At<uint64_t>(header, kDwgEntityLayer), &layerColor), 1);
    EXPECT_EQ(layerColor, 1);
}

TEST_F(VectorizerTest, FlaggedEntitiesAreLeftOut)
{
    CDxfWriter writer;
    writer.Layer("Frozen", 1, 1);
    writer.Block("B", {DxfCircle(0, 0, 1)});
    writer.Entity(std::move(DxfLine(0, 0, 1, 1).Layer("Frozen")));
    writer.Entity(std::move(DxfLine(0, 0, 1, 1).Int(60, 1)));
    writer.Entity(std::move(DxfInsert("B", 0, 0).Layer("Frozen")));
    writer.Entity(DxfPoint(5, 5));
    DwgDrawing* drawing = LoadWriter(writer);
    ASSERT_NE(drawing, nullptr) << DwgStandInLastMessage();
    ASSERT_TRUE(Generate(drawing));
    // Only the point is left: the line on the frozen layer, the line with group 60 set to 1, and
    // the insert on the frozen layer together with its circle are all skipped.
    EXPECT_EQ(CVectorizerRecorder::EntityTypes(), std::vector<int>{kDwgPoint});
    // The point (5, 5) becomes a zero-length stroke at 5 * 80 = 400; StrokesAfter(0) relies on the
    // point's event being the first one logged.
    EXPECT_EQ(StrokesAfter(0), (std::vector<std::pair<int, int>>{{400, 400}, {400, 400}}));
}

TEST_F(VectorizerTest, TextIsStrokedFromItsGlyphs)
{
    CDxfWriter writer;
    writer.Entity(DxfText(10, 10, 20, "HI"));
    writer.Entity(DxfMText(10, 80, 10, "{\\fArial;A}\\PB"));
    DwgDrawing* drawing = LoadWriter(writer);
    ASSERT_NE(drawing, nullptr) << DwgStandInLastMessage();
    ASSERT_TRUE(Generate(drawing));
    EXPECT_EQ(CVectorizerRecorder::EntityTypes(), (std::vector<int>{kDwgText, kDwgMText}));
    auto strokes = StrokesAfter(EntityEvent(kDwgText));
    ASSERT_GT(strokes.size(), 8u);
    // Pairs compare by x first, so this finds the strokes with the smallest and the largest x.
    auto [minX, maxX] = std::minmax_element(strokes.begin(), strokes.end());
    // Starting values lie beyond any device coordinate, so the first stroke sets both.
    int low = 1 << 30, high = -(1 << 30);
    for (const auto& s : strokes)
    {
        low = std::min(low, s.second);
        high = std::max(high, s.second);
    }
    // Capitals stand on the baseline (y 10) and reach the height (20).
    EXPECT_NEAR(low, 800, 8);
    EXPECT_NEAR(high, 2400, 8);
    EXPECT_GE(minX->first, 800 - 8);
    // Height 20 is 1600 device units, so the two letters must reach past 800 + 1600.
    EXPECT_GT(maxX->first, 800 + 1600); // two letters are wider than one height
    // The font code is stripped from the reported string, and \P becomes a newline.
    EXPECT_EQ(StringAt(Events()[EntityEvent(kDwgMText)].entity.record.data(), kDwgTextString), "A\nB");
    auto mtext = StrokesAfter(EntityEvent(kDwgMText));
    ASSERT_FALSE(mtext.empty());
    // Attached top centre at y 80: both lines hang below it.
    for (const auto& s : mtext)
        EXPECT_LE(s.second, 6400 + 8);
}

TEST_F(VectorizerTest, FilledAreasComeAsRunsInOutlineOrder)
{
    CDxfWriter writer;
    writer.Entity(DxfSolid(0, 0, 10, 0, 0, 10, 10, 10));
    writer.Entity(DxfSolid(20, 0, 30, 0, 20, 10, 20, 10)); // a triangle: corner 4 repeats 3
    // A solid hatch whose one polyline boundary has the three vertices (40, 0), (50, 0) and (50,
    // 10), given by the group 10 and 20 pairs.
    writer.Entity(std::move(CDxfEntity("HATCH")
                                .Layer("0")
                                .Point(10, 0, 0)
                                .Text(2, "SOLID")
                                .Int(70, 1)
                                .Int(71, 0)
                                .Int(91, 1)
                                .Int(92, 2)
                                .Int(72, 0)
                                .Int(73, 1)
                                .Int(93, 3)
                                .Real(10, 40)
                                .Real(20, 0)
                                .Real(10, 50)
                                .Real(20, 0)
                                .Real(10, 50)
                                .Real(20, 10)
                                .Int(97, 0)
                                .Int(75, 0)
                                .Int(76, 1)
                                .Int(98, 0)));
    DwgDrawing* drawing = LoadWriter(writer);
    ASSERT_NE(drawing, nullptr) << DwgStandInLastMessage();
    ASSERT_TRUE(Generate(drawing));
    std::vector<std::vector<int>> runs;
    int begins = 0, ends = 0;
    for (const auto& e : Events())
    {
        // Inserts e.points once for a polyline event and no times for any other event.
        runs.insert(runs.end(), e.kind == VectorizerEvent::kPolyline ? 1 : 0, e.points);
        begins += e.kind == VectorizerEvent::kFillBegin;
        ends += e.kind == VectorizerEvent::kFillEnd;
        // Filled areas are never stroked with line-to.
        EXPECT_NE(e.kind, VectorizerEvent::kLineTo);
    }
    ASSERT_EQ(runs.size(), 3u);
    // The solid's corners 3 and 4 are swapped into outline order, so (0,0), (10,0), (0,10),
    // (10,10) becomes (0,0), (10,0), (10,10), (0,10), at 80 units each.
    EXPECT_EQ(runs[0], (std::vector<int>{0, 0, 800, 0, 800, 800, 0, 800}));
    // The repeated fourth corner is dropped, leaving three points.
    EXPECT_EQ(runs[1], (std::vector<int>{1600, 0, 2400, 0, 1600, 800}));
    EXPECT_EQ(runs[2], (std::vector<int>{3200, 0, 4000, 0, 4000, 800}));
    EXPECT_EQ(begins, 3);
    EXPECT_EQ(ends, 3);
}

TEST_F(VectorizerTest, SelfAndMutualInsertionStop)
{
    CDxfWriter writer;
    writer.Block("SELF", {DxfLine(0, 0, 1, 0), DxfInsert("SELF", 1, 1)});
    writer.Block("A", {DxfInsert("B", 0, 0)});
    writer.Block("B", {DxfPoint(0, 0), DxfInsert("A", 0, 0)});
    writer.Entity(DxfInsert("SELF", 0, 0));
    writer.Entity(DxfInsert("A", 0, 0));
    DwgDrawing* drawing = LoadWriter(writer);
    ASSERT_NE(drawing, nullptr) << DwgStandInLastMessage();
    ASSERT_TRUE(Generate(drawing));
    // SELF draws its line, and its insert of itself is reported but not entered; A enters B, and
    // B's insert of A is reported but not entered again.
    EXPECT_EQ(CVectorizerRecorder::EntityTypes(),
              (std::vector<int>{kDwgInsert, kDwgBlock, kDwgLine, kDwgInsert, kDwgEndBlock,      // SELF
                                kDwgInsert, kDwgBlock, kDwgInsert, kDwgBlock, kDwgPoint, kDwgInsert, // A, B
                                kDwgEndBlock, kDwgEndBlock}));
    EXPECT_NE(std::string(DwgStandInLastMessage()).find("inserts itself"), std::string::npos);

    // An array of a billion cells of itself is refused once, not per cell.
    CDxfWriter grid;
    // Groups 70 and 71 give 32767 columns and 32767 rows at spacing 1, about 1.07 billion cells.
    grid.Block("GRID", {std::move(DxfInsert("GRID", 0, 0).Int(70, 32767).Int(71, 32767).Real(44, 1).Real(45, 1))});
    grid.Entity(DxfInsert("GRID", 0, 0));
    DwgDrawing* gridDrawing = LoadWriter(grid);
    ASSERT_NE(gridDrawing, nullptr) << DwgStandInLastMessage();
    // The log still holds the first drawing's events, so it is cleared before this drawing is
    // generated.
    CVectorizerRecorder::Events().clear();
    ASSERT_TRUE(Generate(gridDrawing));
    // The grid's insert of itself is reported once and not entered, not once for every cell.
    EXPECT_EQ(CVectorizerRecorder::EntityTypes(), (std::vector<int>{kDwgInsert, kDwgBlock, kDwgInsert, kDwgEndBlock}));
}

TEST_F(VectorizerTest, FanOutStopsAtTheEntityBudget)
{
    CDxfWriter writer;
    writer.Block("B5", {DxfLine(0, 0, 1, 0)});
    for (int level = 4; level >= 0; --level)
    {
        std::vector<CDxfEntity> inserts;
        // name is B<level> and inner is B<level+1>, so level 4 fills B4 with inserts of B5 and
        // level 0 fills B0 with inserts of B1: 100^5 line copies in all.
        const char inner[3] = {'B', char('1' + level), 0}, name[3] = {'B', char('0' + level), 0};
        for (int i = 0; i < 100; ++i)
            inserts.push_back(DxfInsert(inner, i, 0));
        writer.Block(name, std::move(inserts));
    }
    writer.Entity(DxfInsert("B0", 0, 0));
    DwgDrawing* drawing = LoadWriter(writer); // its extents are computed under the same budget
    ASSERT_NE(drawing, nullptr) << DwgStandInLastMessage();
    // Without callbacks, the recorder does not store the up to a million reported entities.
    DwgSetCallbacks(nullptr);
    EXPECT_FALSE(Generate(drawing));
    // Generation stops once the count reaches kDwgEntityBudget, and the state records the overrun.
    EXPECT_EQ(m_view.state.entitiesReported, kDwgEntityBudget);
    EXPECT_EQ(m_view.state.budgetExceeded, 1);
    EXPECT_NE(std::string(DwgStandInLastMessage()).find("more than 1000000 entities"), std::string::npos);
}

TEST_F(VectorizerTest, OneBlockAloneAtTheOrigin)
{
    CDxfWriter writer;
    writer.Block("B", {DxfLine(1, 1, 2, 1), DxfCircle(0, 0, 1)}, 0, "", 5, 5);
    writer.Block("UNUSED", {DxfPoint(0, 0)});
    writer.Entity(DxfInsert("B", 100, 50, 3, 3));
    DwgDrawing* drawing = LoadWriter(writer);
    ASSERT_NE(drawing, nullptr) << DwgStandInLastMessage();
    EXPECT_TRUE(m_view.HandTo(drawing));
    auto block = BlockNamed(drawing, "B");
    ASSERT_EQ(DwgGenerateBlock(drawing, At<uint64_t>(block.data(), kDwgBlockHandle)), 1);
    // Only B is generated, with no insert around it; UNUSED is not.
    EXPECT_EQ(CVectorizerRecorder::EntityTypes(), (std::vector<int>{kDwgBlock, kDwgLine, kDwgCircle, kDwgEndBlock}));
    // The line is drawn in the block's own coordinates: (1, 1)-(2, 1) gives (80, 80)-(160, 80),
    // unaffected by the insert at (100, 50) scaled by 3.
    EXPECT_EQ(StrokesAfter(EntityEvent(kDwgLine)), (std::vector<std::pair<int, int>>{{80, 80}, {160, 80}}));
    // A handle that names no block generates nothing and returns 0.
    EXPECT_EQ(DwgGenerateBlock(drawing, 0x7FFFFFFF), 0);

    double extents[4];
    ASSERT_EQ(DwgGetBlockExtents(drawing, At<uint64_t>(block.data(), kDwgBlockHandle), extents), 1);
    // The extents cover the circle (-1, -1)-(1, 1) and the line out to x 2; y is checked only to
    // within 1e-3.
    EXPECT_NEAR(extents[0], -1, 1e-9);
    EXPECT_NEAR(extents[1], -1, 1e-3);
    EXPECT_NEAR(extents[2], 2, 1e-9);
    EXPECT_NEAR(extents[3], 1, 1e-3);
    auto empty = BlockNamed(drawing, "*Paper_Space");
    // No entities were written into *Paper_Space, so it has no extents and the call returns 0.
    EXPECT_EQ(DwgGetBlockExtents(drawing, At<uint64_t>(empty.data(), kDwgBlockHandle), extents), 0);
}

TEST_F(VectorizerTest, FarPointsAreClamped)
{
    CDxfWriter writer;
    writer.Entity(DxfLine(0, 0, 1e99, -1e99));
    DwgDrawing* drawing = LoadWriter(writer);
    ASSERT_NE(drawing, nullptr) << DwgStandInLastMessage();
    ASSERT_TRUE(Generate(drawing));
    // The far end maps to about 8e100 device units; it is clamped to ±1000000000, while the start
    // (0, 0) stays as it is.
    EXPECT_EQ(StrokesAfter(0), (std::vector<std::pair<int, int>>{{0, 0}, {1000000000, -1000000000}}));
}

TEST_F(VectorizerTest, MirroredExtrusionAndCurves)
{
    CDxfWriter writer;
    // An arc under the extrusion (0, 0, -1) runs mirrored: centre x -50 lies at 50.
    writer.Entity(std::move(DxfArc(-50, 50, 10, 0, 90).Point(210, 0, 0, -1)));
    writer.Entity(DxfLwPolyline({{100, 0, 1}, {120, 0}}, false)); // a half circle below the chord
    writer.Entity(DxfEllipse(150, 50, 20, 0, 0.5));
    DwgDrawing* drawing = LoadWriter(writer);
    ASSERT_NE(drawing, nullptr) << DwgStandInLastMessage();
    ASSERT_TRUE(Generate(drawing));
    auto arc = StrokesAfter(EntityEvent(kDwgArc));
    ASSERT_GT(arc.size(), 2u);
    // The arc starts at angle 0 on the centre (-50, 50), that is at (-40, 50); mirrored in x this
    // is (40, 50).
    EXPECT_EQ(arc.front(), std::make_pair(3200, 4000)); // (40, 50)
    EXPECT_EQ(arc.back(), std::make_pair(4000, 4800));  // (50, 60)
    // The light polyline is looked up by the drawable class number the drawing reports, not by a
    // fixed type.
    auto bulge = StrokesAfter(EntityEvent(DwgGetDrawableClass(drawing)));
    ASSERT_GT(bulge.size(), 2u);
    for (const auto& [x, y] : bulge)
    {
        EXPECT_LE(y, 0);
        // Bulge 1 is a half circle on the 20-unit chord: centre (110, 0) and radius 10, which are
        // 8800 and 800 in device units.
        EXPECT_NEAR(std::hypot(x - 8800.0, double(y)), 800.0, 1.5);
    }
    auto ellipse = StrokesAfter(EntityEvent(kDwgEllipse));
    for (const auto& [x, y] : ellipse)
    {
        // Centre (150, 50), a major axis of 20 and ratio 0.5 give semi-axes of 1600 and 800 device
        // units about (12000, 4000).
        double u = (x - 12000.0) / 1600, v = (y - 4000.0) / 800;
        EXPECT_NEAR(u * u + v * v, 1.0, 0.01);
    }
}

TEST_F(VectorizerTest, ViewDefaultsAndStringCopies)
{
    CDxfWriter writer;
    writer.Extents(0, 0, 40, 20);
    writer.Entity(DxfText(0, 0, 1, "copied"));
    DwgDrawing* drawing = LoadWriter(writer);
    ASSERT_NE(drawing, nullptr) << DwgStandInLastMessage();
    unsigned char view[kDwgViewRecordSize] = {};
    int device[4] = {0, 0, 16000, 8000};
    DwgViewState state{};
    // A zeroed view record is filled from the drawing extents (0, 0)-(40, 20): centre (20, 10),
    // size 40 x 20 and z direction 1.
    ASSERT_EQ(DwgSetView(drawing, view, device, &state), 1);
    EXPECT_EQ(At<double>(view, kDwgViewDirection + 16), 1.0);
    EXPECT_EQ(At<double>(view, kDwgViewCentre), 20.0);
    EXPECT_EQ(At<double>(view, kDwgViewCentre + 8), 10.0);
    EXPECT_EQ(At<double>(view, kDwgViewWidth), 40.0);
    EXPECT_EQ(At<double>(view, kDwgViewHeight), 20.0);

    // Static, so the lambda can count its calls while capturing nothing and still convert to a
    // function pointer.
    static int copies;
    copies = 0;
    DwgSetStringCopy([](const char* source, char* destination) {
        ++copies;
        std::strcpy(destination, source);
        return int(std::strlen(source) + 1);
    });
    ASSERT_EQ(DwgGenerate(drawing), 1);
    DwgSetStringCopy(nullptr);
    // The one text string was copied exactly once, through the function set above.
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(StringAt(Events()[EntityEvent(kDwgText)].entity.record.data(), kDwgTextString), "copied");
    // 16000 device units across 40 drawing units is 400.
    EXPECT_EQ(state.deviceUnitsPerDrawingUnitX, 400.0);
    unsigned char copy[kDwgViewRecordSize];
    // Gives back the record exactly as DwgSetView filled it in.
    ASSERT_EQ(DwgGetView(copy), 1);
    EXPECT_EQ(std::memcmp(copy, view, sizeof copy), 0);
}

TEST_F(VectorizerTest, GenerationNeedsAVectorizerAndAView)
{
    CDxfWriter writer;
    DwgDrawing* drawing = LoadWriter(writer);
    ASSERT_NE(drawing, nullptr);
    // After a shutdown and a fresh initialize there is no vectorizer, so generation fails. Once
    // one is created it fails again for want of a view, until Generate hands one over.
    DwgShutdown();
    ASSERT_EQ(DwgInitialize(m_initFile.c_str()), 1);
    EXPECT_EQ(DwgGenerate(drawing), 0);
    ASSERT_EQ(DwgCreateVectorizer(), 1);
    EXPECT_EQ(DwgGenerate(drawing), 0);
    EXPECT_NE(std::string(DwgStandInLastMessage()).find("needs a view"), std::string::npos);
    EXPECT_TRUE(Generate(drawing));
}

// The fixtures that also seed the fuzz target: every entity kind the reader
// knows, in R12, 2000 and 2007 form.
TEST_F(VectorizerTest, FixturesLoadAndGenerateCleanly)
{
    int files = 0;
    // KEPLAN_DXF_FIXTURES names the directory of fixtures; exactly three files are expected in it.
    for (const auto& entry : std::filesystem::directory_iterator(KEPLAN_DXF_FIXTURES))
    {
        ++files;
        // The message is cleared for each file, so any message is tied to the file that raised it.
        DwgStandInClearMessage();
        DwgDrawing* drawing = Load(entry.path().string());
        ASSERT_NE(drawing, nullptr) << DwgStandInLastMessage();
        // A zeroed view record is filled from each drawing's extents, so strokes stay within the
        // 16000-unit device, with one unit allowed for rounding.
        unsigned char view[kDwgViewRecordSize] = {};
        int device[4] = {0, 0, 16000, 16000};
        DwgViewState state{};
        ASSERT_EQ(DwgSetView(drawing, view, device, &state), 1);
        CVectorizerRecorder::Events().clear();
        EXPECT_EQ(DwgGenerate(drawing), 1) << entry.path();
        EXPECT_STREQ(DwgStandInLastMessage(), "") << entry.path();
        EXPECT_GT(state.entitiesReported, 2) << entry.path();
        for (const auto& e : Events())
        {
            if (e.kind == VectorizerEvent::kMoveTo || e.kind == VectorizerEvent::kLineTo)
            {
                EXPECT_GE(e.x, -1) << entry.path();
                EXPECT_LE(e.x, 16001) << entry.path();
            }
        }
    }
    EXPECT_EQ(files, 3);
}

} // namespace
