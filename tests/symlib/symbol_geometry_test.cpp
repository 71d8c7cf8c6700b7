// The geometry of one symbol and the palette of a drawing.

#include "symlib_test_support.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace
{

using ::testing::IsEmpty;

// The scale every geometry call carries: one over the 16000 device units that the symbol's longer
// side spans.
constexpr double kScale = 1.0 / 16000;

struct Segment
{
    double x0, y0, x1, y1;
};

// Checks that a call is a line stroke with these device end points; the comparison is exact, so
// expected values must be exactly what the mapping gives.
void ExpectSegment(const GeometryCall& call, const Segment& s)
{
    EXPECT_EQ(call.type, kDwgLine);
    EXPECT_EQ(call.isStroke, 1);
    EXPECT_EQ(call.StartX(), s.x0);
    EXPECT_EQ(call.StartY(), s.y0);
    EXPECT_EQ(call.EndX(), s.x1);
    EXPECT_EQ(call.EndY(), s.y1);
}

TEST_F(SymbolLibraryTest, LinesArriveAsStrokesInDeviceUnits)
{
    CDxfWriter writer;
    writer.Block("CROSS", {DxfLine(0, 0, 100, 50), DxfLine(100, 0, 0, 50)});
    writer.Entity(DxfInsert("CROSS", 0, 0));
    int result = 0;
    // 100 x 50 drawing units fit 16000 wide: 160 device units to the drawing unit, so (100, 50)
    // becomes (16000, 8000).
    std::vector<GeometryCall> calls = Geometry(Save(writer), "CROSS", &result);
    EXPECT_EQ(result, 1);
    ASSERT_EQ(calls.size(), 2u);
    // Twice as wide as high: 16000 x 8000.
    ExpectSegment(calls[0], {0, 0, 16000, 8000});
    ExpectSegment(calls[1], {16000, 0, 0, 8000});
    for (const GeometryCall& call : calls)
    {
        EXPECT_EQ(call.scaleX, kScale);
        EXPECT_EQ(call.scaleY, kScale);
        EXPECT_EQ(call.lastOfRun, 0);
        EXPECT_EQ(call.filled, 0);
        EXPECT_EQ(call.isText, 0);
    }
}

TEST_F(SymbolLibraryTest, UnknownNamesCallNothing)
{
    CDxfWriter writer;
    writer.Block("CROSS", {DxfLine(0, 0, 100, 50)});
    writer.Block("*U2", {DxfLine(0, 0, 100, 50)});
    writer.Entity(DxfInsert("CROSS", 0, 0));
    writer.Entity(DxfInsert("*U2", 0, 0));
    std::string drawing = Save(writer);
    // Names match exactly, in case and trailing spaces; the anonymous block "*U2" gives nothing
    // even though it is inserted, and the call still returns 1.
    for (const char* name : {"NOPE", "cross", "CROSS ", "", "*U2"})
    {
        int result = 0;
        EXPECT_THAT(Geometry(drawing, name, &result), IsEmpty()) << name;
        EXPECT_EQ(result, 1);
    }
}

TEST_F(SymbolLibraryTest, CirclesArriveAsTheirRecordMapped)
{
    CDxfWriter writer;
    writer.Layer("0", 3);
    writer.Block("RING", {DxfLine(0, 0, 100, 50), DxfCircle(50, 25, 10), std::move(DxfLine(0, 50, 100, 0).Color(1))});
    writer.Entity(DxfInsert("RING", 0, 0));
    std::vector<GeometryCall> calls = Geometry(Save(writer), "RING");
    ASSERT_EQ(calls.size(), 3u);
    ExpectSegment(calls[0], {0, 0, 16000, 8000});
    // By layer: the colour of the block's layer.
    EXPECT_EQ(calls[0].color, 3);
    const GeometryCall& circle = calls[1];
    EXPECT_EQ(circle.type, kDwgCircle);
    EXPECT_EQ(circle.isStroke, 0);
    EXPECT_EQ(circle.color, 3);
    // The centre (50, 25) times 160 gives (8000, 4000), and the radius 10 gives 1600; points[2] is
    // not checked.
    EXPECT_DOUBLE_EQ(circle.points[0], 8000);
    EXPECT_DOUBLE_EQ(circle.points[1], 4000);
    EXPECT_DOUBLE_EQ(circle.points[3], 1600); // the radius
    // No strokes of the circle: the next call is the last line's.
    ExpectSegment(calls[2], {0, 8000, 16000, 0});
    // An explicit colour 1 wins over the layer's 3.
    EXPECT_EQ(calls[2].color, 1);
}

TEST_F(SymbolLibraryTest, TextArrivesOnceThenAsStrokes)
{
    CDxfWriter writer;
    writer.Block("LABEL", {DxfText(10, 10, 5, "AB"), DxfLine(0, 0, 100, 50)});
    writer.Entity(DxfInsert("LABEL", 0, 0));
    std::vector<GeometryCall> calls = Geometry(Save(writer), "LABEL");
    // One text record, at least one stroke of its glyphs, then the line.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0].type, kDwgText);
    EXPECT_EQ(calls[0].isStroke, 0);
    EXPECT_EQ(calls[0].isText, 1);
    // Only the text record itself is not a stroke.
    size_t texts = std::count_if(calls.begin(), calls.end(), [](const GeometryCall& c) { return !c.isStroke; });
    EXPECT_EQ(texts, 1u);
    // The strokes between the first and last calls all belong to the text; 1500 leaves room below
    // the mapped 1600.
    for (size_t i = 1; i + 1 < calls.size(); ++i)
    {
        EXPECT_EQ(calls[i].isStroke, 1);
        EXPECT_EQ(calls[i].isText, 1);
        // The glyphs stand right of and above (10, 10): device (1600, 1600).
        EXPECT_GE(calls[i].StartX(), 1500);
        EXPECT_GE(calls[i].StartY(), 1500);
    }
    ExpectSegment(calls.back(), {0, 0, 16000, 8000});
    EXPECT_EQ(calls.back().isText, 0);
}

TEST_F(SymbolLibraryTest, OnlyTheFirstInsertOfTheWantedBlockArrives)
{
    CDxfWriter writer;
    writer.Block("OTHER", {DxfLine(0, 0, 50, 0), DxfCircle(0, 0, 5)});
    writer.Block("WANTED", {DxfLine(0, 0, 50, 50)});
    writer.Entity(DxfInsert("OTHER", 50, 0));
    writer.Entity(DxfInsert("WANTED", 0, 0));
    writer.Entity(DxfInsert("OTHER", 0, 50));
    writer.Entity(DxfInsert("WANTED", 50, 50));
    writer.Entity(DxfLine(0, 0, 100, 100));
    writer.Extents(0, 0, 100, 100);
    // Only the WANTED insert at (0, 0) arrives: its 50 units come out as 8000, 160 to the unit;
    // the other inserts and the loose line add no calls.
    std::vector<GeometryCall> calls = Geometry(Save(writer), "WANTED");
    ASSERT_EQ(calls.size(), 1u);
    ExpectSegment(calls[0], {0, 0, 8000, 8000});
}

TEST_F(SymbolLibraryTest, BlocksInsertedInTheSymbolBelongToIt)
{
    CDxfWriter writer;
    writer.Block("PART", {DxfLine(0, 0, 50, 0)});
    writer.Block("WHOLE", {DxfInsert("PART", 0, 0), DxfLine(0, 0, 100, 50), DxfCircle(50, 25, 10)});
    writer.Entity(DxfInsert("WHOLE", 0, 0));
    std::vector<GeometryCall> calls = Geometry(Save(writer), "WHOLE");
    ASSERT_EQ(calls.size(), 3u);
    // The PART line's 50 units give 8000 at the same 160 to the unit as the WHOLE's 100.
    ExpectSegment(calls[0], {0, 0, 8000, 0});
    // What follows the inserted block's end is still the symbol's.
    ExpectSegment(calls[1], {0, 0, 16000, 8000});
    EXPECT_EQ(calls[2].type, kDwgCircle);
}

TEST_F(SymbolLibraryTest, FilledAreasCloseFromTheirLastPoint)
{
    // Each pass draws the same block, first with fill mode on and then off.
    for (int fill : {1, 0})
    {
        SCOPED_TRACE(fill);
        CDxfWriter writer;
        writer.FillMode(fill);
        // A solid alone makes no symbol. Its corners as written: the outline
        // runs 1, 2, 4, 3.
        writer.Block("BOX", {DxfLine(0, 0, 100, 50), DxfSolid(0, 0, 100, 0, 0, 50, 100, 50)});
        writer.Entity(DxfInsert("BOX", 0, 0));
        std::vector<GeometryCall> calls = Geometry(Save(writer), "BOX");
        // The solid gives five strokes after the line: a zero-length start at corner 1, then (0,0)
        // to (16000,0) to (16000,8000) to (0,8000) and back to (0,0).
        const Segment expected[] = {
            {0, 0, 16000, 8000}, // the line
            {0, 0, 0, 0}, {0, 0, 16000, 0}, {16000, 0, 16000, 8000}, {16000, 8000, 0, 8000}, {0, 8000, 0, 0},
        };
        ASSERT_EQ(calls.size(), std::size(expected));
        for (size_t i = 0; i < calls.size(); ++i)
        {
            ExpectSegment(calls[i], expected[i]);
            // Only the final stroke of the run is marked last; the solid's strokes carry the fill
            // mode, the line's never do, and all carry colour 7.
            EXPECT_EQ(calls[i].lastOfRun, i + 1 == calls.size() ? 1 : 0);
            EXPECT_EQ(calls[i].filled, i == 0 ? 0 : fill);
            EXPECT_EQ(calls[i].color, 7);
        }
    }
}

// One block per case, a line and a zero-radius circle, with where each must land in device units.
struct DeviceCase
{
    const char* what;
    Segment line;            // in the drawing
    double circleX, circleY; // a circle of radius 0 in the drawing
    Segment strokes;         // the line in device units
    double deviceX, deviceY; // the circle's mapped centre
};

TEST_F(SymbolLibraryTest, DeviceRectangleKeepsTheAspect)
{
    // The longer side always maps to 16000 and the other in proportion. The block's own least
    // corner becomes the origin, so a flat line at y 5 lands at y 0, and a 32000:1 line keeps one
    // device unit of height.
    const DeviceCase cases[] = {
        {"wide", {0, 0, 100, 50}, 50, 25, {0, 0, 16000, 8000}, 8000, 4000},
        {"tall", {0, 0, 50, 100}, 25, 50, {0, 0, 8000, 16000}, 4000, 8000},
        {"no height", {0, 5, 100, 5}, 50, 5, {0, 0, 16000, 0}, 8000, 0},
        {"no width", {5, 0, 5, 100}, 5, 50, {0, 0, 0, 16000}, 0, 8000},
        // 32000:1 would leave no device height: one unit is kept.
        {"beyond 16000:1", {0, 0, 32000, 1}, 16000, 1, {0, 0, 16000, 1}, 8000, 1},
    };
    for (const DeviceCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        CDxfWriter writer;
        writer.Block("S", {DxfLine(c.line.x0, c.line.y0, c.line.x1, c.line.y1), DxfCircle(c.circleX, c.circleY, 0)});
        writer.Entity(DxfInsert("S", 0, 0));
        std::vector<GeometryCall> calls = Geometry(Save(writer), "S");
        ASSERT_EQ(calls.size(), 2u);
        ExpectSegment(calls[0], c.strokes);
        EXPECT_EQ(calls[1].type, kDwgCircle);
        EXPECT_DOUBLE_EQ(calls[1].points[0], c.deviceX);
        EXPECT_DOUBLE_EQ(calls[1].points[1], c.deviceY);
        // A zero radius stays zero after mapping.
        EXPECT_EQ(calls[1].points[3], 0);
    }
}

TEST_F(SymbolLibraryTest, ABlockNoInsertUsesIsDrawnAlone)
{
    CDxfWriter writer;
    writer.Block("OTHER", {DxfLine(0, 0, 1, 1)});
    writer.Block("LONELY", {DxfLine(0, 0, 10, 5), DxfCircle(5, 2.5, 1)});
    writer.Entity(DxfInsert("OTHER", 100, 100));
    // LONELY is never inserted, yet its geometry still arrives: 10 x 5 maps at 1600 to the unit,
    // so (10, 5) becomes (16000, 8000), the centre (5, 2.5) becomes (8000, 4000) and the radius 1
    // becomes 1600.
    std::vector<GeometryCall> calls = Geometry(Save(writer), "LONELY");
    // Fitted to the block's own extents, strokes and records agree.
    ASSERT_EQ(calls.size(), 2u);
    ExpectSegment(calls[0], {0, 0, 16000, 8000});
    EXPECT_EQ(calls[1].type, kDwgCircle);
    EXPECT_DOUBLE_EQ(calls[1].points[0], 8000);
    EXPECT_DOUBLE_EQ(calls[1].points[1], 4000);
    EXPECT_DOUBLE_EQ(calls[1].points[3], 1600);
}

TEST_F(SymbolLibraryTest, EverySymbolOfTheLibraryLiesInTheDeviceRectangle)
{
    std::string library = SamplePath("Complete-Lib-E.dxf");
    std::vector<std::string> names = Names(library);
    // The sample library is expected to name 15 symbols.
    ASSERT_EQ(names.size(), 15u);
    for (const std::string& name : names)
    {
        SCOPED_TRACE(name);
        std::vector<GeometryCall> calls = Geometry(library, name);
        ASSERT_FALSE(calls.empty());
        double low[2] = {1e300, 1e300}, high[2] = {-1e300, -1e300};
        auto take = [&](double x, double y) {
            // Half a unit of slack either side of 0 and 16000.
            EXPECT_GE(x, -0.5);
            EXPECT_LE(x, 16000.5);
            EXPECT_GE(y, -0.5);
            EXPECT_LE(y, 16000.5);
            low[0] = std::min(low[0], x), low[1] = std::min(low[1], y);
            high[0] = std::max(high[0], x), high[1] = std::max(high[1], y);
        };
        for (const GeometryCall& call : calls)
        {
            // Ellipses are read through their start and end like strokes; circles are read only by
            // their centre.
            if (call.isStroke || call.type == kDwgEllipse)
            {
                take(call.StartX(), call.StartY());
                take(call.EndX(), call.EndY());
            }
            else if (call.type == kDwgCircle)
            {
                take(call.points[0], call.points[1]);
            }
        }
        // A symbol must spread in at least one direction and not collapse to a point.
        EXPECT_TRUE(high[0] > low[0] || high[1] > low[1]);
    }
}

TEST_F(SymbolLibraryTest, DemoSymbolsAllArrive)
{
    std::string demo = SamplePath("demo.dxf");
    for (const std::string& name : Names(demo))
    {
        std::vector<GeometryCall> calls = Geometry(demo, name);
        EXPECT_FALSE(calls.empty()) << name;
        for (const GeometryCall& call : calls)
        {
            // ASSERT ends the test at the first value that is not finite.
            for (double v : call.points)
                ASSERT_TRUE(std::isfinite(v)) << name;
        }
    }
}

// ---- palette ----

uint32_t Rgb(int r, int g, int b)
{
    // Red in the low byte, green in the next, blue in the third; Rgb(255, 128, 0) gives 0x0080FF.
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16;
}

// The entries' indices, in the order the palette gives them.
std::vector<int> Indices(const std::vector<SymbolPaletteEntry>& entries)
{
    std::vector<int> out;
    for (const SymbolPaletteEntry& e : entries)
        out.push_back(e.index);
    return out;
}

TEST_F(SymbolLibraryTest, PaletteListsTheColoursDrawnWith)
{
    CDxfWriter writer;
    writer.Layer("Blue", 5);
    writer.Layer("Grey", 9);
    writer.Entity(std::move(DxfLine(0, 0, 1, 1).Color(30)));
    writer.Entity(std::move(DxfLine(0, 0, 1, 1).Color(1)));
    // By layer, one after the other: the toolkit announces 256 once.
    writer.Entity(std::move(DxfLine(0, 0, 1, 1).Layer("Blue")));
    writer.Entity(std::move(DxfLine(0, 0, 1, 1).Layer("Grey")));
    writer.Entity(std::move(DxfLine(0, 0, 1, 1).Color(250)));
    // No colour index: nothing marked.
    writer.Entity(std::move(DxfLine(0, 0, 1, 1).Color(300)));
    writer.Entity(std::move(DxfLine(0, 0, 1, 1).Color(-1)));
    std::string drawing = Save(writer);

    std::vector<SymbolPaletteEntry> all = Palette(drawing);
    // Each colour used appears once, in rising order: 30, 1, 5 from Blue, 9 from Grey and 250 give
    // 1, 5, 9, 30, 250; 300 and -1 add nothing.
    EXPECT_EQ(Indices(all), (std::vector<int>{1, 5, 9, 30, 250}));
    const uint32_t colors[] = {Rgb(255, 0, 0), Rgb(0, 0, 255), Rgb(192, 192, 192), Rgb(255, 128, 0), Rgb(84, 84, 84)};
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i].color, colors[i]) << all[i].index;
    // Only indices below the maximum.
    EXPECT_EQ(Indices(Palette(drawing, 30)), (std::vector<int>{1, 5, 9}));
    EXPECT_EQ(Indices(Palette(drawing, 2)), (std::vector<int>{1}));
    EXPECT_THAT(Palette(drawing, 1), IsEmpty());
    EXPECT_THAT(Palette(drawing, -5), IsEmpty());
}

TEST_F(SymbolLibraryTest, PaletteTableSpotChecks)
{
    CDxfWriter writer;
    writer.Layer("Black", 0);
    writer.Entity(std::move(DxfLine(0, 0, 1, 1).Layer("Black")));
    // Index 0 comes from the Black layer and 1 to 255 are set directly, so all 256 indices are
    // used.
    for (int color = 1; color < 256; ++color)
        writer.Entity(std::move(DxfLine(0, 0, 1, 1).Color(color)));
    std::vector<SymbolPaletteEntry> palette = Palette(Save(writer));
    ASSERT_EQ(palette.size(), 256u);
    const std::pair<int, uint32_t> expected[] = {
        {0, Rgb(0, 0, 0)},       {1, Rgb(255, 0, 0)},     {2, Rgb(255, 255, 0)},   {3, Rgb(0, 255, 0)},
        {4, Rgb(0, 255, 255)},   {5, Rgb(0, 0, 255)},     {6, Rgb(255, 0, 255)},   {7, Rgb(255, 255, 255)},
        {8, Rgb(128, 128, 128)}, {9, Rgb(192, 192, 192)}, {20, Rgb(255, 64, 0)},   {21, Rgb(255, 159, 128)},
        {22, Rgb(166, 41, 0)},   {23, Rgb(166, 104, 83)}, {24, Rgb(128, 32, 0)},   {25, Rgb(128, 80, 64)},
        {26, Rgb(76, 19, 0)},    {27, Rgb(76, 48, 38)},   {28, Rgb(38, 10, 0)},    {29, Rgb(38, 24, 19)},
        {10, Rgb(255, 0, 0)},    {50, Rgb(255, 255, 0)},  {90, Rgb(0, 255, 0)},    {130, Rgb(0, 255, 255)},
        {170, Rgb(0, 0, 255)},   {210, Rgb(255, 0, 255)}, {250, Rgb(84, 84, 84)},  {251, Rgb(118, 118, 118)},
        {252, Rgb(152, 152, 152)}, {253, Rgb(187, 187, 187)}, {254, Rgb(221, 221, 221)}, {255, Rgb(255, 255, 255)},
    };
    for (const auto& [index, color] : expected)
    {
        // Indexing the palette by colour works because every index is present once, in rising
        // order.
        EXPECT_EQ(palette[size_t(index)].index, index);
        EXPECT_EQ(palette[size_t(index)].color, color) << index;
    }
}

// Each drawing is saved under its own name and must answer only for the colours it uses.
TEST_F(SymbolLibraryTest, EachDrawingGivesItsOwnPalette)
{
    CDxfWriter first, second;
    first.Entity(std::move(DxfLine(0, 0, 1, 1).Color(1)));
    first.Entity(std::move(DxfLine(0, 0, 1, 1).Color(2)));
    second.Entity(std::move(DxfLine(0, 0, 1, 1).Color(3)));
    std::string a = Save(first, "first.dxf"), b = Save(second, "second.dxf");
    EXPECT_EQ(Indices(Palette(a)), (std::vector<int>{1, 2}));
    // A geometry call between marks colours too; the next palette starts afresh.
    Geometry(SamplePath("demo.dxf"), "HERD");
    EXPECT_EQ(Indices(Palette(b)), (std::vector<int>{3}));
}

} // namespace
