// The DXF reader through the toolkit's records and walks: the samples, the
// written fixtures, refused formats and hostile files.

#include "opendwg_test_support.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>

namespace
{

// Gives the reader's tests their own suite name, with OpenDwgTest's setup.
class DxfReaderTest : public OpenDwgTest
{
};

// ---- the samples, read in place ----

struct SampleCase
{
    // The sample's file name, which SamplePath resolves.
    const char* file;
    // Blocks other than the model-space and paper-space layouts.
    size_t namedBlocks;
    // INSERT entities directly in model space.
    int modelInserts;
    // Only the types listed are checked. A count of 0 asserts that the type does not occur in any
    // named block.
    std::map<int, int> blockEntities; // type -> count over the named blocks
    // POLYLINEs in named blocks whose flags have the low bit set.
    int closedPolylines;
    // The expected value of DwgExtentsStored: 1 when the file's header gave the extents.
    int stored;
    // The expected inch factor of the header: 1/25.4 for the second sample.
    double inchFactor;
};

// In a failure's message, the sample rather than the case's bytes.
void PrintTo(const SampleCase& c, std::ostream* out)
{
    *out << c.file;
}

// Runs ReadsBlocksEntitiesAndHeader once for each SampleCase instantiated below.
class DxfSampleTest : public OpenDwgTest, public ::testing::WithParamInterface<SampleCase>
{
};

TEST_P(DxfSampleTest, ReadsBlocksEntitiesAndHeader)
{
    const SampleCase& c = GetParam();
    DwgDrawing* drawing = Load(SamplePath(c.file));
    ASSERT_NE(drawing, nullptr) << DwgStandInLastMessage();

    size_t named = 0;
    std::map<int, int> counts;
    int closed = 0, inserts = 0;
    // Blocks are sorted by their layout byte: 1 is model space, 2 is paper space, anything else is
    // a named block.
    for (const auto& block : BlockHeaders(drawing))
    {
        std::string name = StringAt(block.data(), kDwgBlockName);
        int layout = At<uint8_t>(block.data(), kDwgBlockLayout);
        auto entities = Entities(drawing, block);
        // The count stored in the block header must agree with the entities the walk actually
        // yields.
        EXPECT_EQ(At<int32_t>(block.data(), kDwgBlockEntityCount), int(entities.size()));
        if (layout == 1)
        {
            EXPECT_EQ(name, "*Model_Space");
            for (const auto& e : entities)
                inserts += e.Type() == kDwgInsert;
            continue;
        }
        if (layout == 2)
        {
            EXPECT_EQ(name, "*Paper_Space");
            continue;
        }
        ++named;
        for (const auto& e : entities)
        {
            ++counts[e.Type()];
            // The low bit of the polyline flags marks a closed polyline.
            if (e.Type() == kDwgPolyline && (At<int16_t>(e.record.data(), kDwgPolylineFlags) & 1))
                ++closed;
        }
    }
    EXPECT_EQ(named, c.namedBlocks);
    EXPECT_EQ(inserts, c.modelInserts);
    // counts[type] gives 0 for a type never seen, so a listed count of 0 passes only when the type
    // is absent.
    for (const auto& [type, count] : c.blockEntities)
        EXPECT_EQ(counts[type], count) << "type " << type;
    EXPECT_EQ(closed, c.closedPolylines);
    EXPECT_EQ(DwgExtentsStored(drawing), c.stored);

    unsigned char header[kDwgHeaderSize];
    ASSERT_EQ(DwgGetHeader(drawing, header), 1);
    EXPECT_DOUBLE_EQ(At<double>(header, kDwgHeaderInchFactor), c.inchFactor);
    // Each extent is two doubles, x at its offset and y 8 bytes after it.
    double minX = At<double>(header, kDwgHeaderModelMin), minY = At<double>(header, kDwgHeaderModelMin + 8);
    double maxX = At<double>(header, kDwgHeaderModelMax), maxY = At<double>(header, kDwgHeaderModelMax + 8);
    // Whether stored or computed, the extents must not be empty and must span less than 1e6.
    EXPECT_LT(minX, maxX);
    EXPECT_LT(minY, maxY);
    EXPECT_LT(maxX - minX, 1e6);
}

// googletest needs a distinct name for each case. The names follow the index, so another case here
// needs its own name.
INSTANTIATE_TEST_SUITE_P(
    Samples, DxfSampleTest,
    ::testing::Values(SampleCase{"demo.dxf", 21, 21,
                                 {{kDwgLine, 579}, {kDwgPolyline, 81}, {kDwgVertex, 277}, {kDwgCircle, 60},
                                  {kDwgArc, 37}, {kDwgEllipse, 0}},
                                 41, 1, 1.0},
                      SampleCase{"Complete-Lib-E.dxf", 15, 15,
                                 {{kDwgLine, 123}, {kDwgArc, 54}, {kDwgCircle, 5}, {kDwgEllipse, 3}, {kDwgPolyline, 0}},
                                 0, 0, 1.0 / 25.4}),
    [](const ::testing::TestParamInfo<SampleCase>& info) { return info.index == 0 ? "Demo" : "CompleteLib"; });

TEST_F(DxfReaderTest, R12SampleKeepsItsStoredExtentsAndLatin1Names)
{
    DwgDrawing* drawing = Load(SamplePath("demo.dxf"));
    ASSERT_NE(drawing, nullptr) << DwgStandInLastMessage();
    unsigned char header[kDwgHeaderSize];
    DwgGetHeader(drawing, header);
    // Compared exactly, because stored extents must come back as the file wrote them, with no
    // arithmetic in between.
    EXPECT_EQ(At<double>(header, kDwgHeaderModelMin), 0.3313683463181007);
    EXPECT_EQ(At<double>(header, kDwgHeaderModelMin + 8), 0.75635853773111);
    EXPECT_EQ(At<double>(header, kDwgHeaderModelMax), 241.86108504018389);
    EXPECT_EQ(At<double>(header, kDwgHeaderModelMax + 8), 179.54317761806359);
    EXPECT_EQ(StringAt(header, kDwgHeaderVersion), "AC1009");
    // The names keep their windows-1252 bytes.
    BlockNamed(drawing, "MIKROWELLENGER\xC4T");
    BlockNamed(drawing, "GESCHIRRSP\xDCLMASCHINE");
}

TEST_F(DxfReaderTest, ComputedExtentsCoverEveryInsertedBlock)
{
    DwgDrawing* drawing = Load(SamplePath("Complete-Lib-E.dxf"));
    ASSERT_NE(drawing, nullptr) << DwgStandInLastMessage();
    // Every INSERT of this file is unscaled and unturned: the drawing's
    // extents are the union of its blocks' extents moved to the inserts.
    double expected[4] = {1e300, 1e300, -1e300, -1e300};
    // The loop assumes model space holds only INSERTs. It asserts this, along with unit scale and
    // no rotation, so the expected union is simply the block extents shifted by each insertion
    // point.
    for (const auto& e : Entities(drawing, BlockNamed(drawing, "*Model_Space")))
    {
        ASSERT_EQ(e.Type(), kDwgInsert);
        ASSERT_EQ(At<double>(e.record.data(), kDwgInsertScale), 1.0);
        ASSERT_EQ(At<double>(e.record.data(), kDwgInsertRotation), 0.0);
        double block[4];
        // The block extents come as minX, minY, maxX, maxY, and are summed with the insertion
        // point in that order.
        ASSERT_EQ(DwgGetBlockExtents(drawing, At<uint64_t>(e.record.data(), kDwgInsertBlock), block), 1);
        double x = At<double>(e.record.data(), kDwgInsertPoint), y = At<double>(e.record.data(), kDwgInsertPoint + 8);
        expected[0] = std::min(expected[0], x + block[0]);
        expected[1] = std::min(expected[1], y + block[1]);
        expected[2] = std::max(expected[2], x + block[2]);
        expected[3] = std::max(expected[3], y + block[3]);
    }
    unsigned char header[kDwgHeaderSize];
    DwgGetHeader(drawing, header);
    // DOUBLE_EQ allows for the rounding of the reader's own sums.
    EXPECT_DOUBLE_EQ(At<double>(header, kDwgHeaderModelMin), expected[0]);
    EXPECT_DOUBLE_EQ(At<double>(header, kDwgHeaderModelMin + 8), expected[1]);
    EXPECT_DOUBLE_EQ(At<double>(header, kDwgHeaderModelMax), expected[2]);
    EXPECT_DOUBLE_EQ(At<double>(header, kDwgHeaderModelMax + 8), expected[3]);
}

// ---- written fixtures: records at their offsets ----

TEST_F(DxfReaderTest, RecordsHoldTheFieldsAtTheirOffsets)
{
    CDxfWriter writer;
    // A negative layer colour marks the layer as off, which is checked further down.
    writer.Extents(0, 0, 100, 50).Units(1).Layer("Walls", -3);
    writer.Block("B", {std::move(DxfLine(1, 2, 3, 4).Layer("Walls").Color(5)), DxfCircle(5, 6, 7),
                       DxfArc(0, 0, 2, 90, 180), DxfText(1, 1, 2.5, "Hello")});
    // An INSERT of B at (10, 20), scaled 2 by 3 and turned 90 degrees.
    writer.Entity(DxfInsert("B", 10, 20, 2, 3, 90));
    DwgDrawing* drawing = LoadWriter(writer);
    ASSERT_NE(drawing, nullptr) << DwgStandInLastMessage();
    // Extents given to the writer count as stored.
    EXPECT_EQ(DwgExtentsStored(drawing), 1);

    auto block = BlockNamed(drawing, "B");
    uint64_t handle = At<uint64_t>(block.data(), kDwgBlockHandle);
    ASSERT_NE(handle, 0u);
    std::vector<unsigned char> again(kDwgBlockHeaderSize);
    // Fetching the header again by its handle must yield the same bytes the block walk gave.
    ASSERT_EQ(DwgGetBlockHeader(drawing, handle, again.data()), 1);
    EXPECT_EQ(again, block);
    EXPECT_EQ(At<uint8_t>(block.data(), kDwgBlockFlags), 0);
    EXPECT_EQ(At<uint8_t>(block.data(), kDwgBlockExternal), 0);

    auto entities = Entities(drawing, block);
    ASSERT_EQ(entities.size(), 4u);
    const WalkedEntity& line = entities[0];
    EXPECT_EQ(line.Type(), kDwgLine);
    // The line's start is at offsets 0 and 8 and its end at 24 and 32; offsets 16 and 40 go
    // unchecked.
    EXPECT_EQ(At<double>(line.record.data(), 0), 1);
    EXPECT_EQ(At<double>(line.record.data(), 8), 2);
    EXPECT_EQ(At<double>(line.record.data(), 24), 3);
    EXPECT_EQ(At<double>(line.record.data(), 32), 4);
    EXPECT_EQ(At<int16_t>(line.header.data(), kDwgEntityColor), 5);
    // Each entity's owner is the handle of the block that holds it.
    EXPECT_EQ(At<uint64_t>(line.header.data(), kDwgEntityOwner), handle);
    int color = 0;
    ASSERT_EQ(DwgGetLayerColor(drawing, At<uint64_t>(line.header.data(), kDwgEntityLayer), &color), 1);
    EXPECT_EQ(color, 3); // the layer is off (-3): its colour's magnitude

    EXPECT_EQ(entities[1].Type(), kDwgCircle);
    EXPECT_EQ(At<double>(entities[1].record.data(), kDwgCircleRadius), 7);
    EXPECT_EQ(entities[2].Type(), kDwgArc);
    // DXF gives arc angles in degrees; the record holds radians, so 90 and 180 become π/2 and π.
    EXPECT_DOUBLE_EQ(At<double>(entities[2].record.data(), kDwgArcStart), M_PI / 2);
    EXPECT_DOUBLE_EQ(At<double>(entities[2].record.data(), kDwgArcEnd), M_PI);
    EXPECT_EQ(entities[3].Type(), kDwgText);
    EXPECT_EQ(StringAt(entities[3].record.data(), kDwgTextString), "Hello");
    EXPECT_EQ(At<double>(entities[3].record.data(), kDwgTextHeight), 2.5);

    auto model = Entities(drawing, BlockNamed(drawing, "*Model_Space"));
    ASSERT_EQ(model.size(), 1u);
    const unsigned char* insert = model[0].record.data();
    // The raw offsets give the insertion point at 8 and 16, the scales at 32 and 40, and the block
    // handle at 84.
    EXPECT_EQ(At<double>(insert, 8), 10);
    EXPECT_EQ(At<double>(insert, 16), 20);
    EXPECT_EQ(At<double>(insert, 32), 2);
    EXPECT_EQ(At<double>(insert, 40), 3);
    EXPECT_DOUBLE_EQ(At<double>(insert, kDwgInsertRotation), M_PI / 2);
    EXPECT_EQ(At<uint64_t>(insert, 84), handle);
    EXPECT_EQ(StringAt(insert, kDwgInsertBlockName), "B");
}

TEST_F(DxfReaderTest, BlockKindsShowInTheirFlags)
{
    CDxfWriter writer;
    // The third argument sets the block flags. *U2 has the same kind of name but no flag, so the
    // anonymous bit comes from the flags and not from the name.
    writer.Block("*U1", {DxfLine(0, 0, 1, 1)}, 1);
    writer.Block("*U2", {DxfLine(0, 0, 1, 1)});
    // Flag 4 with a file path makes the block external.
    writer.Block("XREF", {}, 4, "other.dwg");
    writer.Block("PLAIN", {DxfLine(0, 0, 1, 1)});
    DwgDrawing* drawing = LoadWriter(writer);
    ASSERT_NE(drawing, nullptr) << DwgStandInLastMessage();
    struct
    {
        const char* name;
        int anonymousBit, external;
    } cases[] = {{"*U1", 1, 0}, {"*U2", 0, 0}, {"XREF", 0, 1}, {"PLAIN", 0, 0}};
    for (const auto& c : cases)
    {
        auto block = BlockNamed(drawing, c.name);
        EXPECT_EQ(At<uint8_t>(block.data(), kDwgBlockFlags) & 1, c.anonymousBit) << c.name;
        EXPECT_EQ(At<uint8_t>(block.data(), kDwgBlockExternal), c.external) << c.name;
    }
}

TEST_F(DxfReaderTest, R12WithoutHandlesGetsHandlesAboveAllInTheFile)
{
    CDxfWriter writer(DxfVersion::kR12);
    writer.Block("B", {DxfLine(0, 0, 1, 1)});
    // Group 5 gives this INSERT the handle FF0. Every handle the reader makes up must lie above
    // it.
    writer.Entity(std::move(DxfInsert("B", 0, 0).Text(5, "FF0")));
    writer.Entity(DxfCircle(0, 0, 1));
    DwgDrawing* drawing = LoadWriter(writer);
    ASSERT_NE(drawing, nullptr) << DwgStandInLastMessage();
    std::set<uint64_t> seen;
    for (const auto& block : BlockHeaders(drawing))
    {
        // A block's own handle, its entity list and its end handle each take a handle distinct
        // from all others.
        for (size_t offset : {kDwgBlockHandle, kDwgBlockEntityList, kDwgBlockEndHandle})
        {
            uint64_t handle = At<uint64_t>(block.data(), offset);
            EXPECT_GT(handle, 0xFF0u);
            EXPECT_TRUE(seen.insert(handle).second);
        }
        for (const auto& e : Entities(drawing, block))
        {
            uint64_t handle = At<uint64_t>(e.header.data(), kDwgEntityHandle);
            // The INSERT keeps its given handle FF0; every other entity gets a new one above it.
            EXPECT_TRUE(handle == 0xFF0 || handle > 0xFF0) << handle;
            EXPECT_TRUE(seen.insert(handle).second);
        }
    }
    // Both layout blocks must exist even though an R12 file written this way has no block records
    // for them.
    BlockNamed(drawing, "*Model_Space");
    BlockNamed(drawing, "*Paper_Space");
    // Model space holds the INSERT and the CIRCLE.
    EXPECT_EQ(Entities(drawing, BlockNamed(drawing, "*Model_Space")).size(), 2u);
}

TEST_F(DxfReaderTest, Names2007AreTurnedFromUtf8ToWindows1252)
{
    CDxfWriter writer(DxfVersion::kR2007);
    writer.Block("K\xC3\x84LTE", {DxfLine(0, 0, 1, 1)});     // Ä
    writer.Block("\xE2\x82\xAC\xCE\xA9", {DxfLine(0, 0, 1, 1)}); // euro sign, omega
    writer.Entity(DxfText(0, 0, 1, "\\U+00DC"));
    DwgDrawing* drawing = LoadWriter(writer);
    ASSERT_NE(drawing, nullptr) << DwgStandInLastMessage();
    // The two-byte UTF-8 Ä must come back as its single windows-1252 byte.
    BlockNamed(drawing, "K\xC4LTE");
    // The euro sign has a windows-1252 byte, but omega has none, so it turns into '?'.
    BlockNamed(drawing, "\x80?");
    auto model = Entities(drawing, BlockNamed(drawing, "*Model_Space"));
    ASSERT_EQ(model.size(), 1u);
    // The \U+ escape in the text is also turned into the single windows-1252 byte.
    EXPECT_EQ(StringAt(model[0].record.data(), kDwgTextString), "\xDC");
}

TEST_F(DxfReaderTest, FrozenLayersAndInvisibleEntitiesAreFlagged)
{
    CDxfWriter writer;
    // A layer that is frozen, which the second line is placed on.
    writer.Layer("Frozen", 1, 1);
    writer.Entity(DxfLine(0, 0, 1, 1));
    writer.Entity(std::move(DxfLine(0, 0, 1, 1).Layer("Frozen")));
    // Group 60 with 1 makes the third line invisible.
    writer.Entity(std::move(DxfLine(0, 0, 1, 1).Int(60, 1)));
    DwgDrawing* drawing = LoadWriter(writer);
    ASSERT_NE(drawing, nullptr) << DwgStandInLastMessage();
    auto model = Entities(drawing, BlockNamed(drawing, "*Model_Space"));
    ASSERT_EQ(model.size(), 3u);
    EXPECT_EQ(At<uint8_t>(model[0].header.data(), kDwgEntityFlags), 0);
    // The frozen layer and the invisibility both lead to the same kDwgEntitySkipped flag.
    EXPECT_EQ(At<uint8_t>(model[1].header.data(), kDwgEntityFlags), kDwgEntitySkipped);
    EXPECT_EQ(At<uint8_t>(model[2].header.data(), kDwgEntityFlags), kDwgEntitySkipped);
}

TEST_F(DxfReaderTest, ClassNumbersFollowTheDrawingsClasses)
{
    CDxfWriter writer;
    writer.Entity(DxfLwPolyline({{0, 0}, {1, 0}, {1, 1}}, true));
    writer.Entity(DxfImage(10, 20, 100, 50, 0.5, 0, 0, 0.5, "A0"));
    writer.Object(DxfImageDefinition("A0", "scan.png"));
    std::string text = writer.Text();
    DwgDrawing* plain = LoadText(text);
    ASSERT_NE(plain, nullptr) << DwgStandInLastMessage();
    // With no CLASSES section, the drawable class is numbered 500 and the image class 501.
    EXPECT_EQ(DwgGetDrawableClass(plain), 500);
    EXPECT_EQ(DwgGetImageClass(plain), 501);
    auto model = Entities(plain, BlockNamed(plain, "*Model_Space"));
    ASSERT_EQ(model.size(), 2u);
    // The LWPOLYLINE's type is the drawable class number rather than a fixed constant.
    EXPECT_EQ(model[0].Type(), 500);
    EXPECT_EQ(At<int32_t>(model[0].record.data(), kDwgLwPolylineCount), 3);
    EXPECT_EQ(model[1].Type(), 501);
    EXPECT_EQ(At<double>(model[1].record.data(), kDwgImageInsertion), 10);
    // The image size is width then height, so +8 is the height of 50.
    EXPECT_EQ(At<double>(model[1].record.data(), kDwgImageSize + 8), 50);
    EXPECT_EQ(At<double>(model[1].record.data(), kDwgImageU), 0.5);
    EXPECT_EQ(StringAt(model[1].record.data(), kDwgImageFile), "scan.png");

    // A drawing that lists IMAGE first numbers it so.
    std::string classes = "0\nSECTION\n2\nCLASSES\n0\nCLASS\n1\nIMAGE\n2\nAcDbRasterImage\n0\nCLASS\n1\nWIPEOUT\n0\nENDSEC\n";
    // The classes go just before the TABLES section, which the writer's text must contain.
    text.insert(text.find("0\nSECTION\n2\nTABLES"), classes);
    DwgDrawing* listed = LoadText(text);
    ASSERT_NE(listed, nullptr) << DwgStandInLastMessage();
    // Numbers follow the listed order: IMAGE gets 500 and WIPEOUT 501. The drawable class, which
    // is not listed, comes after them as 502.
    EXPECT_EQ(DwgGetImageClass(listed), 500);
    EXPECT_EQ(DwgGetDrawableClass(listed), 502);
}

TEST_F(DxfReaderTest, ViewportsGiveTheirMatrices)
{
    CDxfWriter writer;
    writer.Entity(DxfViewport(150, 100, 300, 200, 1));
    // The second viewport is centred at (100, 50) on paper, 50 high, and shows a view 100 high
    // centred at (10, 20).
    writer.Entity(DxfViewport(100, 50, 80, 50, 2, 10, 20, 100));
    DwgDrawing* drawing = LoadWriter(writer);
    ASSERT_NE(drawing, nullptr) << DwgStandInLastMessage();
    ASSERT_EQ(DwgGetViewportCount(drawing), 2);
    double m[4][4];
    ASSERT_EQ(DwgGetViewportMatrix(drawing, 0, m), 1);
    EXPECT_EQ(m[0][0], 1.0);
    ASSERT_EQ(DwgGetViewportMatrix(drawing, 1, m), 1);
    // The scale is the paper height over the view height: 50 / 100 = 0.5.
    EXPECT_EQ(m[0][0], 0.5);
    EXPECT_EQ(m[1][1], 0.5);
    // The offset is the paper centre minus the scaled view centre: 100 - 0.5 × 10 = 95, and 50 -
    // 0.5 × 20 = 40.
    EXPECT_EQ(m[0][3], 95.0); // view centre (10, 20) lands on (100, 50)
    EXPECT_EQ(m[1][3], 40.0);
    EXPECT_EQ(m[3][3], 1.0);
    // Indices outside 0 to count-1, at either end, are refused.
    EXPECT_EQ(DwgGetViewportMatrix(drawing, 2, m), 0);
    EXPECT_EQ(DwgGetViewportMatrix(drawing, -1, m), 0);
    // Viewports are entities of paper space, in the order they were written.
    auto paper = Entities(drawing, BlockNamed(drawing, "*Paper_Space"));
    ASSERT_EQ(paper.size(), 2u);
    EXPECT_EQ(At<double>(paper[1].record.data(), kDwgViewportCentre), 100);
    EXPECT_EQ(At<int16_t>(paper[1].record.data(), kDwgViewportNumber), 2);
}

TEST_F(DxfReaderTest, NestedWalksKeepTheirPlaces)
{
    CDxfWriter writer;
    writer.Block("A", {DxfLine(0, 0, 1, 0), DxfInsert("B", 0, 0), DxfCircle(0, 0, 1)});
    writer.Block("B", {DxfPoint(0, 0), DxfPoint(1, 1)});
    DwgDrawing* drawing = LoadWriter(writer);
    ASSERT_NE(drawing, nullptr) << DwgStandInLastMessage();
    auto a = BlockNamed(drawing, "A");
    DwgCursor outer;
    ASSERT_EQ(DwgStartEntities(drawing, At<uint64_t>(a.data(), kDwgBlockEntityList), &outer), 1);
    std::vector<int> types;
    // The header and record buffers are sized as the entity walk expects to fill them.
    WalkedEntity e{std::vector<unsigned char>(kDwgEntityHeaderSize), std::vector<unsigned char>(kDwgEntityRecordSize)};
    while (DwgNextEntity(drawing, &outer, e.header.data(), e.record.data()))
    {
        types.push_back(e.Type());
        if (e.Type() != kDwgInsert)
            continue;
        std::vector<unsigned char> inner(kDwgBlockHeaderSize);
        ASSERT_EQ(DwgGetBlockHeader(drawing, At<uint64_t>(e.record.data(), kDwgInsertBlock), inner.data()), 1);
        // Entities walks B with a cursor of its own. The outer cursor must then go on to A's
        // CIRCLE, so the inner walk cannot disturb its place.
        for (const auto& child : Entities(drawing, inner))
            types.push_back(child.Type());
    }
    EXPECT_EQ(types, (std::vector<int>{kDwgLine, kDwgInsert, kDwgPoint, kDwgPoint, kDwgCircle}));
}

// ---- handles ----

TEST_F(DxfReaderTest, HandlesNotGivenOrFreedAreRefused)
{
    CDxfWriter writer;
    writer.Entity(DxfLine(0, 0, 1, 1));
    std::string path = Save("refused.dxf", writer.Text());
    // Loaded directly, so the test holds the only reference to close.
    DwgDrawing* drawing = DwgLoad(path.c_str(), 1, 1);
    ASSERT_NE(drawing, nullptr);
    unsigned char header[kDwgHeaderSize];
    int stranger = 0;
    // A pointer that DwgLoad never returned must be refused by reading calls and by DwgClose.
    auto* foreign = reinterpret_cast<DwgDrawing*>(&stranger);
    EXPECT_EQ(DwgGetHeader(foreign, header), 0);
    DwgClose(foreign);
    DwgClose(drawing);
    // After DwgClose, every call with that drawing returns its failure value.
    EXPECT_EQ(DwgGetHeader(drawing, header), 0);
    EXPECT_EQ(DwgExtentsStored(drawing), 0);
    DwgCursor cursor;
    EXPECT_EQ(DwgStartBlockHeaders(drawing, &cursor), 0);
    DwgClose(drawing); // twice: refused, no harm

    // A cursor of one drawing does not walk another.
    DwgDrawing* first = LoadText(writer.Text());
    DwgDrawing* second = LoadText(writer.Text());
    ASSERT_TRUE(first && second);
    ASSERT_EQ(DwgStartBlockHeaders(first, &cursor), 1);
    std::vector<unsigned char> block(kDwgBlockHeaderSize);
    // The cursor was started on the first drawing, so the second refuses it.
    EXPECT_EQ(DwgNextBlockHeader(second, &cursor, block.data()), 0);
    // A handle that no record in the drawing has yields 0.
    EXPECT_EQ(DwgGetBlockHeader(first, 0x7FFFFFFF, block.data()), 0);
}

TEST_F(DxfReaderTest, LoadNeedsTheToolkitAndItsReader)
{
    CDxfWriter writer;
    std::string path = Save("plain.dxf", writer.Text());
    DwgShutdown();
    // After shutdown, nothing loads.
    EXPECT_EQ(DwgLoad(path.c_str(), 1, 1), nullptr);
    // Initialising with an ini file that does not exist fails.
    EXPECT_EQ(DwgInitialize(TestFile("missing.ini").c_str()), 0);
    ASSERT_EQ(DwgInitialize(m_initFile.c_str()), 1);
    // The toolkit initialises, but a DXF still needs its reader enabled first.
    EXPECT_EQ(DwgLoad(path.c_str(), 1, 1), nullptr);
    EXPECT_STREQ(DwgStandInLastMessage(), "the DXF reader is not enabled");
    DwgEnableReader(kDwgReaderDxf);
    DwgDrawing* drawing = Load(path);
    EXPECT_NE(drawing, nullptr);
    EXPECT_EQ(Load(TestFile("absent.dxf")), nullptr);
    EXPECT_NE(std::string(DwgStandInLastMessage()).find("cannot be opened"), std::string::npos);
    // The test ends with the toolkit initialised and a vectorizer created.
    ASSERT_EQ(DwgCreateVectorizer(), 1);
}

// ---- formats refused ----

TEST_F(DxfReaderTest, DwgIsRefusedByItsBytesNotItsName)
{
    // The version tag and padding of a DWG. Files are refused by their leading bytes, whatever
    // their extension.
    std::string dwg = std::string("AC1015") + std::string(200, '\0');
    CDxfWriter writer;
    writer.Entity(DxfLine(0, 0, 1, 1));
    struct
    {
        const char* name;
        std::string bytes;
        bool loads;
        const char* message;
    } cases[] = {
        {"drawing.dwg", dwg, false, "DWG drawings cannot be read on this system"},
        {"disguised.dxf", dwg, false, "DWG drawings cannot be read on this system"},
        {"binary.dxf", std::string("AutoCAD Binary DXF\r\n\x1a", 21) + std::string(20, '\0'), false, "binary DXF"},
        {"renamed.dwg", writer.Text(), true, ""},
    };
    for (const auto& c : cases)
    {
        DwgDrawing* drawing = Load(Save(c.name, c.bytes));
        EXPECT_EQ(drawing != nullptr, c.loads) << c.name;
        // Only refusals have a message to check.
        if (!c.loads)
        {
            EXPECT_NE(std::string(DwgStandInLastMessage()).find(c.message), std::string::npos)
                << c.name << ": " << DwgStandInLastMessage();
        }
    }
}

// ---- hostile files: a clear error with the line, never a crash or hang ----

struct HostileCase
{
    const char* name;
    std::string text;
    // Only part of the message has to match; the test searches for it in the reader's message.
    const char* message; // "" when the file loads
};

void PrintTo(const HostileCase& c, std::ostream* out)
{
    *out << c.name;
}

// Puts the groups inside one ENTITIES section and ends the file with EOF.
std::string Wrap(const std::string& entities)
{
    return "0\nSECTION\n2\nENTITIES\n" + entities + "0\nENDSEC\n0\nEOF\n";
}

// A LINE on layer 0 from (0, 0) to (1, 1). The extra groups follow its end point.
std::string Line(const std::string& extra = "")
{
    return "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n1\n21\n1\n" + extra;
}

std::vector<HostileCase> HostileCases()
{
    std::string blocks = "0\nSECTION\n2\nBLOCKS\n";
    return {
        {"OddNumberOfLines", "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0", "line 7: group 0 has no value line"},
        {"CodeNotANumber", "0\nSECTION\nX2\nENTITIES\n", "line 3: group code \"X2\" is not a number"},
        {"CodeOutOfRange", "0\nSECTION\n5000\nENTITIES\n", "line 3: group code 5000 is out of range"},
        {"HugeCount", Wrap("0\nLWPOLYLINE\n90\n2000000000\n10\n0\n20\n0\n"), "does not fit its field"},
        {"CountAboveItsVertices", Wrap("0\nLWPOLYLINE\n90\n16000000\n10\n0\n20\n0\n"), "announces 16000000 vertices"},
        {"HugeHatchLoopCount", Wrap("0\nHATCH\n70\n1\n91\n16000000\n92\n2\n72\n0\n73\n1\n93\n1\n10\n0\n20\n0\n"),
         "HATCH boundary ends early"},
        {"OverlongLine", Wrap("0\nTEXT\n1\n" + std::string(5000, 'x') + "\n"), "line 8: line longer than 4096 bytes"},
        {"NotANumber", Wrap(Line("10\nnan\n")), "is out of range"},
        {"InfiniteCoordinate", Wrap(Line("10\n1e400\n")), "is out of range"},
        {"HugeCoordinate", Wrap(Line("11\n1e300\n")), "is out of range"},
        {"LargeButBoundedCoordinate", Wrap(Line("11\n1e99\n")), ""},
        {"GarbledNumber", Wrap(Line("10\n1.5.5\n")), "is not a number"},
        {"TruncatedSection", "0\nSECTION\n2\nENTITIES\n" + Line(), "the file ends inside the ENTITIES section"},
        {"TruncatedBlocks", blocks + "0\nBLOCK\n2\nA\n" + Line(), "the file ends inside the BLOCKS section"},
        {"BlockWithoutEndblk", blocks + "0\nBLOCK\n2\nA\n" + Line() + "0\nBLOCK\n2\nB\n0\nENDBLK\n0\nENDSEC\n",
         "BLOCK inside the block \"A\" (no ENDBLK)"},
        {"SectionEndsInBlock", blocks + "0\nBLOCK\n2\nA\n0\nENDSEC\n", "BLOCK \"A\" has no ENDBLK"},
        {"InsertOfMissingBlock", Wrap("0\nINSERT\n2\nNOWHERE\n10\n0\n20\n0\n"),
         "line 5: INSERT of the missing block \"NOWHERE\""},
        {"HandleUsedTwice", Wrap(Line("5\n2A\n") + Line("5\n2a\n")), "handle 2A is used twice"},
        {"ColorTooLargeForItsField", Wrap(Line("62\n70000\n")), "does not fit its field (-32768 to 32767)"},
        {"TextTooLargeForItsRecord", Wrap("0\nTEXT\n40\n1\n1\n" + std::string(3000, 'x') + "\n"),
         "text of 3000 bytes does not fit its field (2303 at most)"},
        {"BlobOddDigits", Wrap(Line("5\n30\n310\nABC\n")), "odd number of digits"},
        {"BlobNonHexDigits", Wrap(Line("5\n30\n310\nABCDEFGH\n")), "not hexadecimal"},
        {"VertexOutsidePolyline", Wrap("0\nVERTEX\n10\n0\n20\n0\n"), "VERTEX outside a POLYLINE"},
        {"PolylineWithoutSeqend", Wrap("0\nPOLYLINE\n66\n1\n0\nVERTEX\n10\n0\n20\n0\n" + Line()), "POLYLINE without SEQEND"},
        {"SeqendAlone", Wrap("0\nSEQEND\n"), "SEQEND without POLYLINE or INSERT"},
        {"NoSectionAround", "0\nLINE\n", "expected SECTION"},
        {"EmptyFile", "", "the file holds no DXF section"},
    };
}

class DxfHostileTest : public OpenDwgTest, public ::testing::WithParamInterface<HostileCase>
{
};

TEST_P(DxfHostileTest, FailsWithAClearMessage)
{
    const HostileCase& c = GetParam();
    DwgDrawing* drawing = LoadText(c.text);
    // An empty message means the file must load.
    if (*c.message == 0)
    {
        EXPECT_NE(drawing, nullptr) << DwgStandInLastMessage();
        return;
    }
    EXPECT_EQ(drawing, nullptr);
    EXPECT_NE(std::string(DwgStandInLastMessage()).find(c.message), std::string::npos) << DwgStandInLastMessage();
    // Every refusal must also name a line, including for the empty file.
    EXPECT_NE(std::string(DwgStandInLastMessage()).find(": line "), std::string::npos) << DwgStandInLastMessage();
}

INSTANTIATE_TEST_SUITE_P(Files, DxfHostileTest, ::testing::ValuesIn(HostileCases()),
                         [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

// ---- blobs ----

TEST_F(DxfReaderTest, BlobsGiveTheirBytesWithoutASession)
{
    std::vector<uint8_t> bytes(40000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7 + i / 256);
    CDxfWriter writer;
    writer.Object(DxfBinaryObject("A0", bytes));
    std::string path = Save("blob.dxf", writer.Text());
    // The blob is opened with the toolkit shut down, so reading it needs no session.
    DwgShutdown();

    // A reference is the file path, '#', then the hexadecimal handle of the object.
    DwgBlob* blob = DwgOpenBlob((path + "#A0").c_str());
    ASSERT_NE(blob, nullptr) << DwgStandInLastMessage();
    ASSERT_EQ(DwgGetBlobSize(blob), 40000);
    std::vector<uint8_t> read(40000);
    EXPECT_EQ(DwgReadBlob(blob, read.data(), 40000), 40000);
    EXPECT_EQ(read, bytes);
    // Even after the whole blob has been read, a second read still yields the 10 bytes asked for.
    EXPECT_EQ(DwgReadBlob(blob, read.data(), 10), 10);
    DwgCloseBlob(blob);
    // A closed blob reports -1 for both size and read, and closing it a second time is accepted.
    EXPECT_EQ(DwgGetBlobSize(blob), -1);
    EXPECT_EQ(DwgReadBlob(blob, read.data(), 10), -1);
    DwgCloseBlob(blob);

    struct
    {
        std::string reference;
        const char* message;
    } refused[] = {
        {path, "is named"},
        {path + "#", "is not a handle"},
        {path + "#XYZ", "is not a handle"},
        {path + "#A1", "holds no binary data"},
        {TestFile("absent.dxf") + "#A0", "cannot be opened"},
    };
    for (const auto& c : refused)
    {
        EXPECT_EQ(DwgOpenBlob(c.reference.c_str()), nullptr) << c.reference;
        EXPECT_NE(std::string(DwgStandInLastMessage()).find(c.message), std::string::npos) << DwgStandInLastMessage();
    }
    // Initialises the toolkit again after the shutdown above, and creates its vectorizer.
    ASSERT_EQ(DwgInitialize(m_initFile.c_str()), 1);
    ASSERT_EQ(DwgCreateVectorizer(), 1);
}

} // namespace
