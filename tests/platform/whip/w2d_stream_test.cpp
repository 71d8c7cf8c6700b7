// Reading W2D opcode streams: the samples, small streams written here, and
// hostile data that must end with a clear result and message.

#include "whip_test_support.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace
{

// Compares two point lists in order, coordinate by coordinate. Lists of different lengths differ,
// and two empty lists are equal, so a check against an empty list passes only when nothing was
// read.
bool SamePoints(const std::vector<WT_Logical_Point>& a, const std::vector<WT_Logical_Point>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].m_x != b[i].m_x || a[i].m_y != b[i].m_y)
            return false;
    return true;
}

// Builds the expected points from a braced list of (x, y) pairs, keeping their order, so each
// check reads as the points the drawing should hold.
std::vector<WT_Logical_Point> Points(std::initializer_list<std::pair<int, int>> list)
{
    std::vector<WT_Logical_Point> points;
    for (auto [x, y] : list)
        points.push_back({x, y});
    return points;
}

} // namespace

TEST(W2dSampleTest, OceanReadsToItsEndWithLinesPolylinesColoursAndWeights)
{
    // The sample is read in one pass, and the counts, colours and weights come from what the
    // record's actions gathered.
    const CSampleRead& ocean = ReadSample(SamplePath("ocean_90.w2d"));
    // Open must succeed before any count means anything; when it fails, the message carries the
    // reader's reason.
    ASSERT_EQ(ocean.pass.open, WT_Result_Success) << ocean.pass.message;
    // A pass that reads up to (EndOfDWF) ends with End_Of_File_Error, which is the expected result
    // of a whole read here and in each test below.
    EXPECT_EQ(ocean.pass.end, WT_Result_End_Of_File_Error) << ocean.pass.message;
    EXPECT_EQ(ocean.pass.version, 600);
    // Lines are told apart from polylines by their number of points only: two, or more.
    size_t twoPoint = 0, longer = 0;
    std::set<int> colors, weights;
    for (const CRecord::CLine& line : ocean.record.polylines)
    {
        (line.points.size() == 2 ? twoPoint : longer)++;
        colors.insert(line.color);
        weights.insert(line.weight);
        for (const WT_Logical_Point& p : line.points)
        {
            // Each vertex must fall in 0..70400 by 0..54400, so a point chained from a wrong
            // current point that drifts out of that box shows up here.
            EXPECT_TRUE(p.m_x >= 0 && p.m_x <= 70400 && p.m_y >= 0 && p.m_y <= 54400);
        }
    }
    // 5,280 lines and 1,697 polylines; filled contours have no action.
    EXPECT_EQ(ocean.record.polylines.size(), 5280u + 1697u);
    // This is at least, not equal, because polylines of two points are counted with the lines.
    EXPECT_GE(twoPoint, 5280u);
    EXPECT_GT(longer, 1000u);
    EXPECT_GT(colors.size(), 3u);
    EXPECT_GE(weights.size(), 2u);
    EXPECT_EQ(ocean.pass.fillChanges, 2 * 357);
    ASSERT_EQ(ocean.record.patternScales.size(), 7u);
}

TEST(W2dSampleTest, ShuttleNamesTheMissingPresetDictionary)
{
    CRecord record;
    // ReadPath fills the record and reports the open result, the version, the end result and the
    // message of one pass.
    CPass pass = ReadPath(SamplePath("Shuttle.w2d"), record);
    ASSERT_EQ(pass.open, WT_Result_Success);
    EXPECT_EQ(pass.version, 42);
    // The stream opens and gives its version, but the pass ends as corrupt once it reaches data it
    // cannot inflate.
    EXPECT_EQ(pass.end, WT_Result_Corrupt_File_Error);
    // The message must carry the dictionary's identifier in exactly this hexadecimal form.
    EXPECT_NE(pass.message.find("0x5CBC15B9"), std::string::npos) << pass.message;
}

// One drawing written in readable opcodes and in binary ones.
TEST(W2dStreamTest, ReadableAndBinaryFormsGiveTheSameObjects)
{
    CW2dWriter ascii;
    // The leading line breaks show that blanks before the first opcode are passed over.
    ascii.Text("\r\n(Color 255,0,0,255)\nL 10,20 30,40\nP 3 1,1 5,5 9,1\n(LineWeight 7)\nR 100,100 50\n")
        .Text("T 3 0,0 10,0 0,10\n(Layer 3 walls)\n(Text 5,6 'hi there')\n")
        .End();
    CW2dWriter binary;
    // Binary points are deltas. The 'l' line starts from the current point (0,0), so (10,20) is
    // read first and then (10,20)+(20,20) = (30,40), matching the readable line.
    binary.Byte(0x03).Byte(255).Byte(0).Byte(0).Byte(255);
    binary.Byte('l').Point32(10, 20).Point32(20, 20);
    // These points chain from (30,40): (-29,-39) gives (1,1), then (4,4) gives (5,5) and (4,-4)
    // gives (9,1).
    binary.Byte(0x10).Byte(3).Point16(-29, -39).Point16(4, 4).Point16(4, -4);
    binary.Byte(0x17).U32(7);
    // From (9,1), the delta (91,99) puts the centre at (100,100); the radius of 50 is not a delta.
    binary.Byte('r').Point32(91, 99).U32(50);
    // From the centre (100,100), (-100,-100) gives (0,0); then (10,0) and (-10,10) give (10,0) and
    // (0,10).
    binary.Byte('t').Byte(3).Point32(-100, -100).Point32(10, 0).Point32(-10, 10);
    // A readable opcode placed among binary ones is read the same way.
    binary.Text("(Layer 3 walls)");
    // From (0,10), the delta (5,-4) puts the text at (5,6).
    binary.Byte('x').Point32(5, -4).Text("'hi there'");
    binary.End();

    CRecord a, b;
    CPass passA = ReadBytes(ascii.bytes(), a);
    CPass passB = ReadBytes(binary.bytes(), b);
    ASSERT_EQ(passA.end, WT_Result_End_Of_File_Error) << passA.message;
    ASSERT_EQ(passB.end, WT_Result_End_Of_File_Error) << passB.message;
    for (const CRecord* r : {&a, &b})
    {
        ASSERT_EQ(r->polylines.size(), 2u);
        EXPECT_TRUE(SamePoints(r->polylines[0].points, Points({{10, 20}, {30, 40}})));
        EXPECT_TRUE(SamePoints(r->polylines[1].points, Points({{1, 1}, {5, 5}, {9, 1}})));
        EXPECT_EQ(r->polylines[0].color, 190); // the default map's first pure red
        // Both lines have weight 0 because the weight of 7 is set only after the last of them.
        EXPECT_EQ(r->polylines[0].weight, 0);
        ASSERT_EQ(r->ellipses.size(), 1u);
        EXPECT_EQ(r->ellipses[0].position().m_x, 100);
        EXPECT_EQ(r->ellipses[0].position().m_y, 100);
        EXPECT_EQ(r->ellipses[0].major(), 50);
        // A whole circle runs from 0 to 65536.
        EXPECT_EQ(r->ellipses[0].start(), 0);
        EXPECT_EQ(r->ellipses[0].end(), 65536u);
        ASSERT_EQ(r->polytriangles.size(), 1u);
        EXPECT_TRUE(SamePoints(r->polytriangles[0], Points({{0, 0}, {10, 0}, {0, 10}})));
        ASSERT_EQ(r->layers.size(), 1u);
        EXPECT_EQ(r->layers[0].layer_num(), 3);
        EXPECT_STREQ(r->layers[0].layer_name().ascii(), "walls");
        ASSERT_EQ(r->texts.size(), 1u);
        EXPECT_EQ(r->texts[0], "hi there");
        EXPECT_EQ(r->textObjects[0].position().m_x, 5);
        EXPECT_EQ(r->textObjects[0].position().m_y, 6);
        // A text read without Bounds has no bounds, unlike the one in the skipping test below.
        EXPECT_EQ(r->textObjects[0].bounds(), nullptr);
    }
}

// Binary points are deltas from the current point, which every point moves.
TEST(W2dStreamTest, RelativePointsOfBothWidthsChainFromTheCurrentPoint)
{
    // The absolute move comes first, so every delta after it has a known current point.
    CW2dWriter w;
    w.Byte('O').U32(1000).U32(2000);                           // absolute
    w.Byte(0x0C).Point16(-10, 5).Point16(20, 0);               // (990,2005) (1010,2005)
    // Each pair of points is one line chained from the last point. From (1010,2005), (0,1) and
    // (1,0) give (1010,2006) and (1011,2006); then (-1,-1) and (0,2) give (1010,2005) and
    // (1010,2007).
    w.Byte(0x8C).Byte(2).Point16(0, 1).Point16(1, 0).Point16(-1, -1).Point16(0, 2); // two lines
    // From (1010,2007), the delta (-10,-6) gives the centre (1000,2001). The radius 7 and both
    // angles are taken as they stand.
    w.Byte(0x92).Point32(-10, -6).U32(7).U16(16384).U16(0);    // arc at (1000,2001)
    // Start and end are both 5 here, and they are read back as 0 and 65536, as the checks below
    // show.
    w.Byte('e').Point32(0, 0).U32(9).U32(4).U16(5).U16(5).U16(100);
    w.End();
    CRecord r;
    CPass pass = ReadBytes(w.bytes(), r);
    ASSERT_EQ(pass.end, WT_Result_End_Of_File_Error) << pass.message;
    ASSERT_EQ(r.polylines.size(), 3u);
    EXPECT_TRUE(SamePoints(r.polylines[0].points, Points({{990, 2005}, {1010, 2005}})));
    EXPECT_TRUE(SamePoints(r.polylines[1].points, Points({{1010, 2006}, {1011, 2006}})));
    EXPECT_TRUE(SamePoints(r.polylines[2].points, Points({{1010, 2005}, {1010, 2007}})));
    ASSERT_EQ(r.ellipses.size(), 2u);
    EXPECT_EQ(r.ellipses[0].position().m_x, 1000);
    EXPECT_EQ(r.ellipses[0].position().m_y, 2001);
    EXPECT_EQ(r.ellipses[0].start(), 16384);
    EXPECT_EQ(r.ellipses[0].end(), 65536u); // an end of 0 closes the turn
    EXPECT_EQ(r.ellipses[1].major(), 9);
    EXPECT_EQ(r.ellipses[1].minor(), 4);
    EXPECT_EQ(r.ellipses[1].start(), 0); // equal start and end: the whole ellipse
    EXPECT_EQ(r.ellipses[1].end(), 65536u);
    EXPECT_EQ(r.ellipses[1].tilt(), 100);
}

// Point sets are read the same whether their bytes come in one read or a
// few at a time, the vertex colours of shaded sets stepped over; a point
// that leaves 32 bits ends the pass at the same offset either way.
TEST(W2dStreamTest, PointSetsReadTheSameWhateverTheReadsBring)
{
    CW2dWriter w;
    w.Byte(0x10).Byte(3).Point16(5, 7).Point16(-3, 2).Point16(100, -200);  // (5,7) (2,9) (102,-191)
    // A four-byte colour follows each point of this set and must be stepped over. The set still
    // moves the current point: (102,-191) plus (1,1) twice is (104,-189). It adds nothing to the
    // record's polylines or triangles.
    w.Byte(0x11).Byte(2).Point16(1, 1).U32(0x11223344).Point16(1, 1).U32(0x55667788); // to (104,-189)
    w.Byte(0x0C).Point16(-4, -9).Point16(0, 2);                             // (100,-198) (100,-196)
    // The strip chains from (100,-196) to (101,-196), (101,-195) and (100,-195), and it is the
    // record's only triangle set.
    w.Byte(0x14).Byte(3).Point16(1, 0).Point16(0, 1).Point16(-1, 0);       // strip
    // Each 32-bit delta here is followed by a colour word. (1000,1000) gives (1100,805), then
    // (-100,-5) gives (1000,800); like the set above, this adds no polyline.
    w.Byte('g').Byte(2).Point32(1000, 1000).U32(1).Point32(-100, -5).U32(2); // to (1000,800)
    w.Byte(0x10).Byte(2).Point16(0, 0).Point16(24, -800);                   // (1000,800) (1024,0)
    // The copy holds the three polylines above, so the failing stream built on from w starts the
    // same way as the good one.
    CW2dWriter edge = w; // near the edge of 32 bits, within it
    // From (0x7FFF0000,5), (1,0) gives (0x7FFF0001,5) and (0x7FFE,-1) gives (0x7FFF7FFF,4). Both
    // stay within 32 bits.
    edge.Byte('O').U32(0x7FFF0000).U32(5).Byte(0x10).Byte(2).Point16(1, 0).Point16(0x7FFE, -1);
    // Lines read at once as far from the edge as two steps reach, and point by point nearer.
    edge.Byte('O').U32(0x7FFEFFFF).U32(5).Byte(0x0C).Point16(0x7FFF, -1).Point16(0x7FFF, 1);
    // These are the same points as the set two opcodes back, now read as a line, so both forms
    // must agree.
    edge.Byte('O').U32(0x7FFF0000).U32(5).Byte(0x0C).Point16(1, 0).Point16(0x7FFE, -1);
    // A set after a longer one holds its own points only.
    edge.Byte(0x10).Byte(3).Point16(1, 1).Point16(1, 1).Point16(1, 1);
    // These two points chain back down from (0x7FFF8002,7). No point from the three-point set
    // before may be left over in this set.
    edge.Byte(0x10).Byte(2).Point16(-1, -1).Point16(-1, -1);
    const Bytes good = edge.End().bytes();
    // From (0x7FFFFFF0,0), (1,0) gives 0x7FFFFFF1, and then (0x7FFF,0) passes the largest 32-bit
    // value, so the pass must fail on this set.
    w.Byte('O').U32(0x7FFFFFF0).U32(0).Byte(0x10).Byte(2).Point16(1, 0).Point16(0x7FFF, 0);
    const Bytes leaving = w.bytes();
    std::string leftAt;
    // The stream is read whole in one read, then seven bytes a read, then one byte a read.
    for (int chunk : {1 << 30, 7, 1})
    {
        SCOPED_TRACE(chunk);
        CRecord r;
        CPass pass = ReadBytes(good, r, "points.w2d", chunk);
        // The good stream must read to its end with the same points for each read size.
        ASSERT_EQ(pass.end, WT_Result_End_Of_File_Error) << pass.message;
        ASSERT_EQ(r.polylines.size(), 8u);
        EXPECT_TRUE(SamePoints(r.polylines[0].points, Points({{5, 7}, {2, 9}, {102, -191}})));
        EXPECT_TRUE(SamePoints(r.polylines[1].points, Points({{100, -198}, {100, -196}})));
        EXPECT_TRUE(SamePoints(r.polylines[2].points, Points({{1000, 800}, {1024, 0}})));
        EXPECT_TRUE(SamePoints(r.polylines[3].points, Points({{0x7FFF0001, 5}, {0x7FFF7FFF, 4}})));
        EXPECT_TRUE(SamePoints(r.polylines[4].points, Points({{0x7FFF7FFE, 4}, {0x7FFFFFFD, 5}})));
        EXPECT_TRUE(SamePoints(r.polylines[5].points, Points({{0x7FFF0001, 5}, {0x7FFF7FFF, 4}})));
        EXPECT_TRUE(
            SamePoints(r.polylines[6].points, Points({{0x7FFF8000, 5}, {0x7FFF8001, 6}, {0x7FFF8002, 7}})));
        EXPECT_TRUE(SamePoints(r.polylines[7].points, Points({{0x7FFF8001, 6}, {0x7FFF8000, 5}})));
        ASSERT_EQ(r.polytriangles.size(), 1u);
        EXPECT_TRUE(SamePoints(r.polytriangles[0], Points({{101, -196}, {101, -195}, {100, -195}})));

        CRecord before;
        CPass failed = ReadBytes(leaving, before, "points.w2d", chunk);
        EXPECT_EQ(failed.end, WT_Result_Corrupt_File_Error);
        EXPECT_NE(failed.message.find("32-bit range"), std::string::npos) << failed.message;
        // Only the three polylines before the failing set are kept; the set that left the range
        // adds none.
        EXPECT_EQ(before.polylines.size(), 3u);
        // The first message is kept so that each later read size must give the very same text,
        // offset included.
        if (leftAt.empty())
            leftAt = failed.message;
        EXPECT_EQ(failed.message, leftAt);
    }
}

// Every point of a 16-bit set is the one before it plus its step, for sets
// of every length from one to a few dozen points read several at a time, the
// longest ones a read may take at once and longer, near the middle of the
// 32-bit range with steps to the ends of 16 bits and near its edge; whether
// the bytes come at once or one at a time.
TEST(W2dStreamTest, LongPointSetsChainEveryStep)
{
    // Every count from 1 to 37 is used, then counts around 256 and 4096, which take the longer
    // count form below.
    std::vector<uint32_t> counts;
    for (uint32_t count = 1; count <= 37; ++count)
        counts.push_back(count);
    counts.insert(counts.end(), {255, 256, 301, 4096, 4097});
    struct CStart
    {
        uint32_t x, y;
        int reach; // the largest step either way
    };
    // One start lies near the middle, with steps out to the 16-bit ends; at most 4097 steps of
    // 32768 from 0x20000000 stay far inside 32 bits. The other lies near the largest 32-bit value,
    // with steps of at most 100.
    const CStart starts[] = {{0x20000000u, 0x1000u, 32767}, {0x7FFF0000u, 0x7FFFFF00u, 100}};
    uint32_t seed = 12345;
    // This is a fixed linear congruential sequence, so the same seed gives the same steps on every
    // run and a failing set can be found again. The multiply wraps in 32 bits. The shifted seed
    // modulo 2*reach+1, less reach, falls in -reach..reach, for example -100..100 when reach is
    // 100.
    const auto nextStep = [&seed](int reach)
    {
        seed = seed * 1103515245u + 12345u;
        const int span = 2 * reach + 1;
        return int((seed >> 8) % uint32_t(span)) - reach;
    };
    CW2dWriter w;
    std::vector<std::vector<WT_Logical_Point>> expected;
    int kind = 0;
    for (const CStart& start : starts)
        for (uint32_t count : counts)
        {
            // Polylines and strips by turns; the point carries on from set to set.
            w.Byte('O').U32(start.x).U32(start.y).Byte(kind % 2 == 0 ? 0x10 : 0x14);
            // A count below 256 takes one byte. A larger count writes a zero byte and then the
            // count less 256 in 16 bits, so 256 is written as 0,0 and 4097 as 0 then 3841.
            if (count < 256)
                w.Byte(int(count));
            else
                w.Byte(0).U16(int(count - 256));
            // The expected points are summed in 64 bits and narrowed only when stored, so the
            // reference cannot overflow while it chains.
            long long x = start.x, y = start.y;
            std::vector<WT_Logical_Point> points;
            for (uint32_t i = 0; i < count; ++i)
            {
                // The edge is neared from below: its steps mostly go down.
                int dx = nextStep(start.reach), dy = nextStep(start.reach);
                // Near the edge each step is made zero or negative, so from x 0x7FFF0000 and y
                // 0x7FFFFF00 no point can pass the largest 32-bit value.
                if (start.reach < 32767)
                {
                    dx = -std::abs(dx);
                    dy = -std::abs(dy);
                }
                // In the middle, every seventh step from the fourth is forced to a 16-bit end:
                // 32767 at odd indices (3, 17, ...) and -32768 at even ones (10, 24, ...). Near
                // the edge, the drawn step stands.
                if (i % 7 == 3)
                    dx = start.reach == 32767 ? (i % 2 ? 32767 : -32768) : dx;
                w.Point16(dx, dy);
                x += dx;
                y += dy;
                points.push_back({int32_t(x), int32_t(y)});
            }
            expected.push_back(std::move(points));
            // kind carries on across both starts. Each start has 42 counts, an even number, so
            // polylines stay at even set indices and strips at odd ones.
            ++kind;
        }
    const Bytes bytes = w.End().bytes();
    for (int chunk : {1 << 30, 1})
    {
        SCOPED_TRACE(chunk);
        CRecord r;
        CPass pass = ReadBytes(bytes, r, "long-points.w2d", chunk);
        ASSERT_EQ(pass.end, WT_Result_End_Of_File_Error) << pass.message;
        ASSERT_EQ(r.polylines.size() + r.polytriangles.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
        {
            // Because the sets alternate, set i is polyline i/2 when i is even and strip i/2 when
            // i is odd.
            const std::vector<WT_Logical_Point>& got =
                i % 2 == 0 ? r.polylines[i / 2].points : r.polytriangles[i / 2];
            EXPECT_TRUE(SamePoints(got, expected[i])) << "set " << i << " of " << expected[i].size() << " points";
        }
    }
}

TEST(W2dStreamTest, UnknownExtendedOpcodesAndQuotedParenthesesAreSteppedOver)
{
    CW2dWriter w;
    // The ')' inside the quotes must not close the opcode, and the Bounds corners are read
    // together with the text.
    w.Text("(Text 1,2 'x)y' (Bounds 0,0 4,0 4,2 0,2))");
    // This unknown opcode holds quotes with parentheses inside, nested parentheses, and a binary
    // block. The block's size of 5 covers its bytes up to and including its closing brace, so the
    // '))' inside it are not counted.
    w.Text("(Comment 'smile :)' (nested (deeper 'a(b') 2) {").U32(5).Text("\x01\x02))}").Text(")");
    // This is an unknown binary extended opcode. Its size of 7 counts the two-byte opcode and the
    // five bytes "})(}}" through the final brace, so those bytes are skipped by size rather than
    // scanned.
    w.Text("{").U32(7).U16(0x0999).Text("})(}}");
    // A line after all of these must still be read, which shows each skip ended on the right byte.
    w.Text("L 1,1 2,2");
    w.End();
    CRecord r;
    CPass pass = ReadBytes(w.bytes(), r);
    ASSERT_EQ(pass.end, WT_Result_End_Of_File_Error) << pass.message;
    ASSERT_EQ(r.texts.size(), 1u);
    EXPECT_EQ(r.texts[0], "x)y");
    ASSERT_NE(r.textObjects[0].bounds(), nullptr);
    // The third corner is (4,2).
    EXPECT_EQ(r.textObjects[0].bounds()[2].m_x, 4);
    ASSERT_EQ(r.polylines.size(), 1u);
}

// Names and quoted strings are held to the longest a string may be, as
// they run on over the reads that bring them: one at the limit reads whole
// (escapes taken), one past it ends the pass at the same offset with the
// same message whatever the reads bring; what a skipped opcode quotes is
// stepped over to its own quote.
TEST(W2dStreamTest, NamesAndStringsAreHeldToTheirLimitWhateverTheReadsBring)
{
    // The string limit is lowered to 12 by a scope object that lives until the test ends.
    StandInWhipLimits limits = StandInWhipGetLimits();
    limits.maxStringLength = 12;
    const CLimitScope scope(limits);
    // Each case gives a stream, the layer name expected when the pass succeeds, and the phrase the
    // message must hold when the pass fails. The escaped name holds 14 characters between its
    // quotes but reads as 12.
    struct
    {
        const char* name;
        std::string text;
        const char* layer; // read, or null where the pass fails
        const char* says;
    } cases[] = {
        {"a quoted name at the limit", "(Layer 3 'abcdefghijkl')", "abcdefghijkl", nullptr},
        {"a quoted name with escapes at the limit", "(Layer 3 'ab\\'cd\\\\efghij')", "ab'cd\\efghij", nullptr},
        {"a quoted name past the limit", "(Layer 3 'abcdefghijklm')", nullptr, "a string too long"},
        {"a bare name at the limit", "(Layer 3 abcdefghijkl)", "abcdefghijkl", nullptr},
        {"a bare name past the limit", "(Layer 3 abcdefghijklm)", nullptr, "a name too long"},
        {"an opcode name past the limit", "(LineStyleOfMine 1)(Layer 3 x)", nullptr, "a name too long"},
        {"quotes in a skipped opcode",
         "(Comment 'a\\'b)c' \"d\\\"e(\" (x 'y)' \"\\\\\"))(Layer 3 'after')", "after", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Bytes bytes = CW2dWriter().Text(c.text).End().bytes();
        std::string firstMessage;
        // The stream is read whole, then five bytes a read, then one byte a read, so each name and
        // string is cut across reads at many places.
        for (int chunk : {1 << 30, 5, 1})
        {
            SCOPED_TRACE(chunk);
            CRecord r;
            CPass pass = ReadBytes(bytes, r, "names.w2d", chunk);
            if (c.layer != nullptr)
            {
                ASSERT_EQ(pass.end, WT_Result_End_Of_File_Error) << pass.message;
                ASSERT_EQ(r.layers.size(), 1u);
                ASSERT_TRUE(r.layers[0].layer_name().is_ascii());
                EXPECT_STREQ(r.layers[0].layer_name().ascii(), c.layer);
                continue;
            }
            // A failure must name its cause and an offset, and every read size must give the same
            // message.
            EXPECT_EQ(pass.end, WT_Result_Corrupt_File_Error);
            EXPECT_NE(pass.message.find(c.says), std::string::npos) << pass.message;
            EXPECT_NE(pass.message.find("offset"), std::string::npos) << pass.message;
            if (firstMessage.empty())
                firstMessage = pass.message;
            EXPECT_EQ(pass.message, firstMessage);
        }
    }
}

TEST(W2dStreamTest, CompressedSectionsContinueTheStream)
{
    // The same text goes into each form. Weight 9 falls between the two lines, so it must carry
    // over to the second line.
    Bytes body = BytesOf("L 1,2 3,4\n(LineWeight 9)\nL 5,6 7,8 ");
    Bytes zlib = Deflate(body);
    Bytes lz = LzLiterals(body);
    // LZ with a copy: "L 5,5 " then 4 bytes from 3 back of the newest.
    Bytes lzCopy = {0x16, 'L', ' ', '5', ',', '5', ' ', 3, 0, 0};
    // Each section's size counts the two-byte opcode, the compressed bytes and the closing brace,
    // hence the +3. The zlib case with size 0 is accepted, and it is followed by a line break that
    // must be passed over.
    struct
    {
        const char* name;
        Bytes stream;
        size_t lines;
    } cases[] = {
        {"zlib", CW2dWriter().Text("{").U32(uint32_t(zlib.size() + 3)).U16(0x11).Raw(zlib).Text("}").End().bytes(), 2},
        {"zlib of unknown size", CW2dWriter().Text("{").U32(0).U16(0x11).Raw(zlib).Text("}\r\n").End().bytes(), 2},
        {"lz", CW2dWriter().Text("{").U32(uint32_t(lz.size() + 3)).U16(0x10).Raw(lz).Text("}").End().bytes(), 2},
        {"lz copy", CW2dWriter().Text("{").U32(uint32_t(lzCopy.size() + 3)).U16(0x10).Raw(lzCopy).Text("}").End().bytes(), 1},
    };
    for (auto& c : cases)
    {
        // Each section is read whole and then three bytes a read, so the compressed bytes are
        // split across reads.
        for (int chunk : {1 << 20, 3})
        {
            SCOPED_TRACE(std::string(c.name) + " in reads of " + std::to_string(chunk));
            WT_File file;
            // UseMemoryStream hands this stream to the file, and chunk sets how many bytes each
            // read brings.
            CMemoryStream stream{c.stream};
            stream.chunk = chunk;
            UseMemoryStream(file, stream);
            CRecord r;
            CPass pass = ReadPass(file, r);
            ASSERT_EQ(pass.end, WT_Result_End_Of_File_Error) << pass.message;
            ASSERT_EQ(r.polylines.size(), c.lines);
            if (c.lines == 2)
            {
                EXPECT_TRUE(SamePoints(r.polylines[1].points, Points({{5, 6}, {7, 8}})));
                // The weight set inside the section applies to the line that follows it in the
                // same section.
                EXPECT_EQ(r.polylines[1].weight, 9);
            }
            else
            {
                EXPECT_TRUE(SamePoints(r.polylines[0].points, Points({{5, 5}, {5, 5}})));
            }
        }
    }
}

// These opcodes draw nothing for an action to record, so only the file's rendition after the pass
// is checked.
TEST(W2dStreamTest, AttributesWithoutActionsStillUpdateTheRendition)
{
    CW2dWriter w;
    // The readable Font sets name, height, style and rotation; F and LineWeight follow it.
    w.Text("(Font (Name 'Courier New') (Height 30) (Style bold) (Rotation 16384))F(LineWeight 12)");
    // After its flags word, this binary font change carries the charset 0xCC and the width scale
    // 512. The checks below read both back, while the fields set by the readable Font stay as they
    // were.
    w.Byte(0x06).U16(0x0080 | 0x0002).Byte(0xCC).U16(512);
    w.Text("(LineStyle (LinePatternScale 2.5))(LinePattern Dotted)C 7");
    // As with long point counts, a zero byte followed by 4 gives 256 + 4 = 260.
    w.Byte(0xCC).Byte(0).U16(4); // pattern 260
    w.End();
    WT_File file;
    CMemoryStream stream{w.bytes()};
    UseMemoryStream(file, stream);
    file.set_file_mode(WT_File::File_Read);
    ASSERT_EQ(file.open(), WT_Result_Success);
    WT_Result result;
    // Objects are read one at a time until a result other than success comes back.
    while ((result = file.process_next_object()) == WT_Result_Success)
    {
    }
    EXPECT_EQ(result, WT_Result_End_Of_File_Error);
    const WT_Rendition& r = file.rendition();
    EXPECT_STREQ(r.font().font_name().ascii(), "Courier New");
    EXPECT_EQ(r.font().height(), 30);
    EXPECT_TRUE(r.font().bold());
    EXPECT_FALSE(r.font().italic());
    EXPECT_EQ(r.font().rotation(), 16384);
    EXPECT_EQ(r.font().charset(), 0xCC);
    EXPECT_EQ(r.font().width_scale(), 512);
    EXPECT_EQ(r.font().spacing(), 1024);
    EXPECT_TRUE(r.fill());
    EXPECT_EQ(r.line_weight(), 12);
    EXPECT_EQ(r.line_style().pattern_scale(), 2.5);
    EXPECT_EQ(r.line_pattern().pattern_id(), 260);
    EXPECT_EQ(r.color().index(), 7);
    EXPECT_EQ(r.color().rgba().m_r, 192);
    file.close();
}

TEST(W2dStreamTest, AnActionAnsweringStopEndsThePassWithIt)
{
    CW2dWriter w;
    w.Text("L 1,1 2,2 L 3,3 4,4 L 5,5 6,6").End();
    CRecord r;
    // The record's action answers stop after its first polyline, so the second and third lines are
    // never recorded.
    r.abortAfter = 1;
    CPass pass = ReadBytes(w.bytes(), r);
    EXPECT_EQ(pass.end, WT_Result_User_Requested_Abort);
    EXPECT_EQ(r.polylines.size(), 1u);
}

TEST(W2dStreamTest, OlderStreamsUseTheOlderDefaultColourMap)
{
    CRecord older, newer;
    // The older stream picks colour index 1 directly. The newer one gives an RGBA colour, which
    // the reader matches against its own map.
    ReadBytes(CW2dWriter("(DWF V00.30)").Text("c\x01L 1,1 2,2").End().bytes(), older);
    ReadBytes(CW2dWriter("(DWF V00.42)").Text("(Color 255,255,0,255)L 1,1 2,2").End().bytes(), newer);
    ASSERT_EQ(older.polylines.size(), 1u);
    ASSERT_EQ(newer.polylines.size(), 1u);
    EXPECT_EQ(older.polylines[0].color, 1);
    EXPECT_EQ(newer.polylines[0].color, 220); // first nearest entry of the newer map
}

// Every cut of a stream with one opcode of each form ends cleanly.
TEST(W2dHostileTest, TruncationInsideEveryOpcodeFormEndsWithAMessage)
{
    Bytes zlib = Deflate(BytesOf("L 1,2 3,4 "));
    CW2dWriter w;
    // One opcode of each binary, readable and extended form follows, so cuts land inside every
    // kind of field.
    w.Byte(0x03).Byte(1).Byte(2).Byte(3).Byte(4);
    w.Byte(0x06).U16(0x07FF).Text("'Arial'").Byte(0).Byte(1).Byte(0x20).Byte(3).U32(40).U16(1).U16(1024).U16(1024)
        .U16(0).U32(0);
    w.Byte(0x07).Byte(3).Point16(1, 1).U32(0).Point16(1, 1).U32(0).Point16(1, 1).U32(0);
    w.Byte(0x0B).Byte(1).Byte(3).Point16(1, 1).Point16(1, 1).Point16(1, 1);
    w.Byte(0x0C).Point16(1, 1).Point16(1, 1).Byte(0x0E);
    w.Byte(0x10).Byte(2).Point16(1, 1).Point16(1, 1);
    w.Byte(0x12).Point16(1, 1).U16(5).Byte(0x14).Byte(3).Point16(1, 1).Point16(1, 1).Point16(1, 1);
    w.Byte(0x17).U32(3).Byte(0x18).Point32(1, 1).Text("'t'").Byte(1).Byte(1).Point32(1, 1).Point32(1, 1)
        .Point32(1, 1).Point32(1, 1).Byte(1);
    w.Text("C 3 E 1,1 2,2 F G 1 L 1,1 2,2 M 1 3,3 ").Byte('N').U32(4).Byte('O').U32(9).U32(9);
    w.Text("P 2 1,1 2,2 R 1,1 3 S 2 T 3 1,1 2,2 3,3 V");
    w.Byte('b').Byte(1).Point32(1, 1).Point32(1, 1).Point32(1, 1).Point32(1, 1).Byte('c').Byte(2);
    w.Byte('e').Point32(1, 1).U32(1).U32(1).U16(0).U16(0).U16(0).Byte('f');
    w.Byte('g').Byte(1).Point32(1, 1).U32(0).Byte('k').Byte(1).Byte(1).Point32(1, 1);
    w.Byte('l').Point32(1, 1).Point32(1, 1).Byte('m').Byte(1).Point32(1, 1).Byte('n').U16(1);
    w.Byte('p').Byte(1).Point32(1, 1).Byte('q').Byte(1).Point32(1, 1).U32(0).Byte('r').Point32(1, 1).U32(2);
    w.Byte('s').U32(1).Byte('t').Byte(1).Point32(1, 1).Byte('v').Byte('w').Byte(1).Point32(1, 1);
    w.Byte('x').Point32(1, 1).Text("'u'").Byte(0x87).U16(1).Byte(0x8C).Byte(1).Point16(1, 1).Point16(1, 1);
    w.Byte(0x8D).Byte(1).Point16(1, 1).Byte(0x92).Point32(1, 1).U32(1).U16(0).U16(0);
    w.Byte(0xAC).Byte(0).U16(1).Byte(0xCC).Byte(2);
    w.Text("(ColorMap 2 1,2,3,4 5,6,7,8)(Font (Name 'A') (Height 3))(Text 1,1 'z' (Bounds 0,0 1,0 1,1 0,1))");
    w.Text("(Image 'RGB' 1 1,1 0,0 9,9 (3 A1B2C3))(Units 'm' ((1 0 0 0)(0 1 0 0)(0 0 1 0)(0 0 0 1)))");
    w.Text("(View 0,0 5,5)(LineStyle (LineJoin round))(LinePattern Dashed)");
    w.Text("{").U32(8).U16(1).Byte(1).U32(0x01020304).Text("}");
    // The size counts the opcode, the two 16-bit words, two 32-bit points, two 32-bit words, three
    // data bytes and the closing brace: 2+2+2+16+4+4+3+1 = 34.
    w.Text("{").U32(3 + 2 + 2 + 16 + 4 + 4 + 3).U16(6).U16(1).U16(1).Point32(0, 0).Point32(1, 1).U32(0).U32(3)
        .Byte(1).Byte(2).Byte(3).Text("}");
    w.Text("{").U32(uint32_t(zlib.size() + 3)).U16(0x11).Raw(zlib).Text("}");
    w.End();
    const Bytes& full = w.bytes();
    CRecord whole;
    CPass complete = ReadBytes(full, whole);
    // The uncut stream must read cleanly first, so any failure below comes from the cut alone.
    ASSERT_EQ(complete.end, WT_Result_End_Of_File_Error) << complete.message;
    // Every prefix is tried, from 12 bytes up to one byte short of the whole stream.
    for (size_t cut = 12; cut < full.size(); ++cut)
    {
        CRecord r;
        CPass pass = ReadBytes(Bytes(full.begin(), full.begin() + long(cut)), r);
        // A cut may end with either result but not with success, and each result must name an
        // offset.
        ASSERT_TRUE(pass.end == WT_Result_Corrupt_File_Error || pass.end == WT_Result_End_Of_File_Error)
            << "cut at " << cut << ": " << pass.end;
        ASSERT_NE(pass.message.find("offset"), std::string::npos) << "cut at " << cut << ": " << pass.message;
    }
}

// An image's hex digits in either case, with blanks between pairs or
// within one, give the same bytes.
TEST(W2dStreamTest, ImageHexDataReadsTheSameBytesHoweverItIsSpaced)
{
    std::string plain;
    // The 3000 digits cycle through 0..F and give 1500 bytes: 0x01, 0x23, ... 0xEF, then the same
    // again.
    for (int i = 0; i < 3000; ++i)
        plain += "0123456789ABCDEF"[i % 16];
    const std::vector<uint8_t> want = [&]
    {
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i < plain.size(); i += 2)
            bytes.push_back(uint8_t(std::stoi(plain.substr(i, 2), nullptr, 16)));
        return bytes;
    }();
    std::string lower = plain, blanks, split = plain;
    for (char& c : lower)
        c = char(std::tolower(uint8_t(c)));
    for (size_t i = 0; i < plain.size(); i += 2)
        blanks += plain.substr(i, 2) + (i % 7 == 0 ? "\n" : " ");
    // The blank goes before digit 1001, inside the pair 1000-1001. After that shift, the line
    // break goes before the original digit 2499, inside the pair 2498-2499.
    split.insert(1001, " ");
    split.insert(2500, "\r\n");
    for (const std::string& digits : {plain, lower, blanks, split})
    {
        SCOPED_TRACE(digits.substr(0, 40));
        CRecord r;
        // A 500 by 1 RGB image takes 1500 bytes, the size given before the digits.
        CPass pass = ReadBytes(CW2dWriter()
                                   .Text("(Image 'RGB' 0 500,1 0,0 1,1 (1500 " + digits + "))")
                                   .End()
                                   .bytes(),
                               r);
        ASSERT_EQ(pass.end, WT_Result_End_Of_File_Error) << pass.message;
        ASSERT_EQ(r.images.size(), 1u);
        ASSERT_EQ(r.images[0].data_size(), want.size());
        EXPECT_TRUE(std::equal(want.begin(), want.end(), r.images[0].data()));
    }
}

TEST(W2dHostileTest, BrokenStreamsEndWithAClearResultAndMessage)
{
    // This compressed section inflates to bytes that open another compressed section, and the
    // reader must refuse the inner one.
    Bytes nestedSection = Deflate(CW2dWriter("").Text("{").U32(0).U16(0x11).Raw(Deflate(BytesOf("L 1,1 2,2"))).bytes());
    // Two hundred open parentheses reach past the nesting limit.
    std::string deep(200, '(');
    // Each case pairs a broken stream with a phrase its message must hold. In the first, the count
    // is 256 + 0xFFFF points but only one point follows, so the stream ends inside the set.
    struct
    {
        const char* name;
        Bytes stream;
        const char* says;
    } cases[] = {
        {"count beyond the data", CW2dWriter().Byte(0x10).Byte(0).U16(0xFFFF).Point16(1, 1).bytes(), "ends inside"},
        {"readable count beyond the data", CW2dWriter().Text("P 2000000000 1,1 2,2").bytes(), "points"},
        {"image size beyond the data", CW2dWriter().Text("{").U32(0xFFFFFFF0u).U16(6).U16(1).bytes(), "ends inside"},
        {"extended binary of size 2", CW2dWriter().Text("{").U32(2).U16(1).Text("}").End().bytes(), "size 2"},
        {"size 0 outside compression", CW2dWriter().Text("{").U32(0).U16(1).Text("}").End().bytes(), "unknown size"},
        {"nesting past the limit", CW2dWriter().Text("(Deep " + deep).bytes(), "nest deeper"},
        {"a section inside another",
         CW2dWriter().Text("{").U32(0).U16(0x11).Raw(nestedSection).Text("}").End().bytes(), "inside another"},
        {"an LZ copy before its history", CW2dWriter().Text("{").U32(0).U16(0x10).Byte(0x10).U16(0).bytes(),
         "before the start"},
        {"a relative point leaving 32 bits",
         CW2dWriter().Byte('O').U32(0x7FFFFFF0).U32(0).Byte('l').Point32(0x10, 0).Point32(0x10, 0).bytes(),
         "32-bit range"},
        {"a line leaving 32 bits",
         CW2dWriter().Byte('O').U32(0x7FFFFFF0).U32(0).Byte(0x0C).Point16(0x10, 0).Point16(0, 0).bytes(),
         "32-bit range"},
        {"most negative relative points",
         CW2dWriter().Byte('l').Point32(INT32_MIN, INT32_MIN).Point32(INT32_MIN, INT32_MIN).bytes(), "32-bit range"},
        {"hex data of odd digits", CW2dWriter().Text("(Image 'RGB' 0 1,1 0,0 1,1 (3 A1B2C))").End().bytes(), "odd"},
        {"hex data of other characters", CW2dWriter().Text("(Image 'RGB' 0 1,1 0,0 1,1 (3 A1B2GG))").End().bytes(),
         "no hex"},
        {"hex data longer than its size", CW2dWriter().Text("(Image 'RGB' 0 1,1 0,0 1,1 (3 A1B2C3D4))").End().bytes(),
         "longer than its size"},
        {"hex data shorter than its size", CW2dWriter().Text("(Image 'RGB' 0 1,1 0,0 1,1 (3 A1B2))").End().bytes(),
         "shorter than its size"},
        {"columns beyond 16 bits", CW2dWriter().Text("(Image 'RGB' 0 70000,1 0,0 1,1 (3 A1B2C3))").End().bytes(),
         "16 bits"},
        {"pixels short of rows and columns", CW2dWriter().Text("(Image 'RGB' 0 2,2 0,0 1,1 (3 A1B2C3))").End().bytes(),
         "shorter than its rows"},
        {"an unknown single-byte opcode", CW2dWriter().Byte(0x01).End().bytes(), "unknown opcode 0x01"},
        {"a colour index beyond the map", CW2dWriter().Text("(ColorMap 2 0,0,0,255 1,1,1,255) C 5").End().bytes(),
         "outside the colour map"},
        {"a broken zlib section", CW2dWriter().Text("{").U32(8).U16(0x11).Text("abcde}").End().bytes(), "zlib"},
        {"a number beyond 32 bits", CW2dWriter().Text("L 99999999999,1 2,2").End().bytes(), "beyond 32 bits"},
        {"no end", CW2dWriter().Text("L 1,1 2,2 ").bytes(), "without (EndOfDWF)"},
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CRecord r;
        CPass pass = ReadBytes(c.stream, r);
        // Every case opens, so each fault is found while reading rather than at the header.
        ASSERT_EQ(pass.open, WT_Result_Success) << pass.message;
        // Any result other than success is accepted here; the message carries the real check.
        EXPECT_NE(pass.end, WT_Result_Success);
        EXPECT_NE(pass.message.find(c.says), std::string::npos) << pass.message;
        EXPECT_NE(pass.message.find("offset"), std::string::npos) << pass.message;
    }
}

// A compressed section of the stream: spaces, then a line at its end, so
// that the lines handed out count the sections inflated whole. Deflated a
// piece at a time: the spaces are never held.
Bytes ZlibSection(long long size)
{
    // size counts every inflated byte, with spaces first and then this ten-byte line, so a size of
    // 1 << 20 holds 1048566 spaces.
    const Bytes line = BytesOf("L 1,2 3,4 ");
    const Bytes spaces(64 << 10, ' ');
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, Z_DEFAULT_COMPRESSION), Z_OK);
    Bytes zlib;
    uint8_t out[64 << 10];
    // Spaces go in pieces of at most 64 KiB. Once none are left, the line goes in with left set to
    // -1, so its deflate call finishes the stream. For 1 << 20 that means fifteen full pieces, one
    // piece of 65526 and then the line.
    for (long long left = size - (long long)line.size(); left >= 0;)
    {
        const Bytes& piece = left > 0 ? spaces : line;
        const size_t count = left > 0 ? size_t(std::min<long long>(left, (long long)spaces.size())) : line.size();
        z.next_in = const_cast<Bytef*>(piece.data());
        z.avail_in = uInt(count);
        left = left > 0 ? left - (long long)count : -1;
        const int flush = left < 0 ? Z_FINISH : Z_NO_FLUSH;
        // Output is drained in 64 KiB buffers until a call leaves room in the buffer.
        do
        {
            z.next_out = out;
            z.avail_out = sizeof out;
            deflate(&z, flush);
            zlib.insert(zlib.end(), out, out + (sizeof out - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    // The section has no header, so it can be appended raw to a writer that has one; its size adds
    // 3 for the opcode and the closing brace.
    return CW2dWriter("").Text("{").U32(uint32_t(zlib.size() + 3)).U16(0x11).Raw(zlib).Text("}").bytes();
}

// A stream may hold any number of compressed sections, each held to the
// bound of an entry: together they are held to it too, so that a small file
// cannot have the reader inflate without end. A sequence of sections,
// small or each as large as one may be, is refused as soon as it passes the
// bound, with no further section read; one that reaches it is read whole.
TEST(W2dHostileTest, CompressedSectionsInflateNoFurtherTogetherThanOneEntry)
{
    StandInWhipLimits limits = StandInWhipGetLimits();
    // The bound is lowered to 1 MiB for as long as the scope lives.
    limits.maxEntryBytes = 1 << 20;
    const CLimitScope scope(limits);
    const long long bound = limits.maxEntryBytes;
    // A small section inflates to bound/8+1 = 131073 bytes, so seven fit (917511 bytes) and the
    // eighth passes the bound. A huge section reaches the bound by itself, so the second one
    // passes it.
    const struct
    {
        const char* kind;
        long long each;
        Bytes (*section)(long long);
    } sizes[] = {
        {"small", bound / 8 + 1, ZlibSection},
        {"huge", bound, ZlibSection},
        {"huge LZ", bound, LzSection},
    };
    for (const auto& size : sizes)
    {
        const Bytes section = size.section(size.each);
        for (long long count : {10, 100, 1000})
        {
            SCOPED_TRACE(std::to_string(count) + " " + size.kind + " sections");
            CW2dWriter w;
            for (long long i = 0; i < count; ++i)
                w.Raw(section);
            WT_File file;
            CMemoryStream stream{w.End().bytes()};
            UseMemoryStream(file, stream);
            CRecord r;
            CPass pass = ReadPass(file, r);
            EXPECT_EQ(pass.end, WT_Result_Corrupt_File_Error);
            EXPECT_NE(pass.message.find("compressed sections inflate past 1048576 bytes"), std::string::npos)
                << pass.message;
            // The sections within the bound, and no more, were inflated whole.
            EXPECT_EQ((long long)r.polylines.size(), bound / size.each);
            // The reader may have taken the sections within the bound, the one that passed it and
            // 64 KiB more, but none of the sections after those.
            EXPECT_LE(stream.pos, 12 + size_t(bound / size.each + 1) * section.size() + (64 << 10));
        }
        // Up to the bound, the sections are read to the end.
        CW2dWriter w;
        // This stream reaches the bound without passing it. The small case gives 7 sections of
        // bound/7 = 149796 bytes, 1048572 in all; the huge cases give one section of the full
        // bound.
        for (long long i = 0; i < bound / size.each; ++i)
            w.Raw(size.section(bound / (bound / size.each)));
        CRecord r;
        CPass pass = ReadBytes(w.End().bytes(), r);
        EXPECT_EQ(pass.end, WT_Result_End_Of_File_Error) << size.kind << ": " << pass.message;
        EXPECT_EQ((long long)r.polylines.size(), bound / size.each) << size.kind;
    }

    // In a package, the sheet's stream is held the same.
    const Bytes largest = ZlibSection(bound);
    CW2dWriter sheet;
    for (int i = 0; i < 100; ++i)
        sheet.Raw(largest);
    CRecord r;
    CPass pass = ReadBytes(MakePackage(SheetEntries({{"Only", "s\\only.w2d", 1.0}}, {sheet.End().bytes()})), r,
                           "memory.dwf");
    EXPECT_EQ(pass.open, WT_Result_Success) << pass.message;
    EXPECT_EQ(pass.end, WT_Result_Corrupt_File_Error);
    EXPECT_NE(pass.message.find("inflate past 1048576 bytes"), std::string::npos) << pass.message;
    // Only the first section's line is read.
    EXPECT_EQ(r.polylines.size(), 1u);
}

// At the bounds in force, sections of a megabyte: a hundred of them, a
// drawing of 100 MiB, are read; of a thousand, those past the bound are not.
TEST(W2dHostileTest, ADrawingOfAHundredMegabytesInflatesWholeAndABombDoesNot)
{
    // This test uses the bound in force, not a lowered one.
    const long long bound = StandInWhipGetLimits().maxEntryBytes;
    const Bytes megabyte = ZlibSection(1 << 20);
    for (int count : {100, 1000})
    {
        SCOPED_TRACE(count);
        CW2dWriter w;
        for (int i = 0; i < count; ++i)
            w.Raw(megabyte);
        WT_File file;
        CMemoryStream stream{w.End().bytes()};
        UseMemoryStream(file, stream);
        CRecord r;
        CPass pass = ReadPass(file, r);
        // read is the number of whole megabyte sections within the bound; a hundred are expected
        // to fit and a thousand are not.
        const long long read = std::min<long long>(count, bound >> 20);
        EXPECT_EQ((long long)r.polylines.size(), read);
        if (read == count)
        {
            EXPECT_EQ(pass.end, WT_Result_End_Of_File_Error) << pass.message;
            continue;
        }
        EXPECT_EQ(pass.end, WT_Result_Corrupt_File_Error);
        EXPECT_NE(pass.message.find("inflate past"), std::string::npos) << pass.message;
        EXPECT_LE(stream.pos, 12 + size_t(read + 1) * megabyte.size() + (64 << 10));
    }
}

// A stream that ends early is named at the offset where it ends, however
// many bytes each read brought (the offset once counted the last read's
// bytes twice).
TEST(W2dHostileTest, AStreamCutShortEndsAtItsLastByteWhateverItsReads)
{
    // Half of the sample is kept, so the cut falls inside its data.
    const Bytes ocean = ReadFileBytes(SamplePath("ocean_90.w2d"));
    const Bytes cut(ocean.begin(), ocean.begin() + long(ocean.size() / 2));
    for (int chunk : {1 << 30, 65536, 4096, 1000})
    {
        SCOPED_TRACE(chunk);
        // The stream starts at position 0, and each read brings at most chunk bytes.
        CMemoryStream stream{cut, 0, chunk};
        WT_File file;
        file.set_filename("cut.w2d");
        file.set_file_mode(WT_File::File_Read);
        UseMemoryStream(file, stream);
        ASSERT_EQ(file.open(), WT_Result_Success);
        WT_Result result = WT_Result_Success;
        while (result == WT_Result_Success)
            result = file.process_next_object();
        // The offset must equal the length of the cut for every read size.
        EXPECT_EQ(std::string(StandInWhipMessage(file)),
                  "the stream ends without (EndOfDWF) at offset " + std::to_string(cut.size()));
    }
}

TEST(W2dHostileTest, HeadersThatAreNotReadAreRefusedAtOpen)
{
    // Each case gives a header with the open result and phrase it must produce. A newer version,
    // an unknown tag, a header cut short and an empty stream are all refused at open.
    struct
    {
        const char* bytes;
        WT_Result result;
        const char* says;
    } cases[] = {
        {"(W2D V07.00)(EndOfDWF)", WT_Result_Corrupt_File_Error, "newer"},
        {"(XYZ V06.00)(EndOfDWF)", WT_Result_Corrupt_File_Error, "header"},
        {"(W2D", WT_Result_Corrupt_File_Error, "header"},
        {"", WT_Result_Corrupt_File_Error, "header"},
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE(c.bytes);
        CRecord r;
        CPass pass = ReadBytes(BytesOf(c.bytes), r);
        EXPECT_EQ(pass.open, c.result);
        EXPECT_NE(pass.message.find(c.says), std::string::npos) << pass.message;
    }
    // A path that cannot be opened gives File_Open_Error and a message of its own, not a corrupt
    // result.
    WT_File missing;
    missing.set_filename("/nonexistent/drawing.w2d");
    missing.set_file_mode(WT_File::File_Read);
    EXPECT_EQ(missing.open(), WT_Result_File_Open_Error);
    EXPECT_NE(std::string(StandInWhipMessage(missing)).find("cannot open"), std::string::npos);
}
