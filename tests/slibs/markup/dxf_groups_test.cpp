/*
 * Checks the DXF text writers byte for byte. Each group is its code on one line with one leading
 * blank, then its value on the next line, with reals in six significant digits. Points, entity
 * heads and polylines are built from these groups; a polyline is its head, one VERTEX record per
 * point and a SEQEND carrying the head's layer and colour. DxfThickness is checked against the
 * scale of the transform alone.
 */
#include "dxf_groups.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace
{

TEST(DxfGroups, GroupsCarryOneLeadingBlank)
{
    std::ostringstream out;
    WriteDxfGroupString(out, 0, "SECTION");
    WriteDxfGroupInt(out, 70, -4);
    WriteDxfGroupReal(out, 10, 1.0 / 3.0);
    WriteDxfGroupReal(out, 20, 0.0);
    WriteDxfGroupReal(out, 30, 1e308);
    WriteDxfGroupString(out, 1, " ");
    // 1/3 comes out as 0.333333 and 1e308 as 1e+308, the six-digit default of a stream; a blank
    // value is written as it is.
    EXPECT_EQ(out.str(), " 0\nSECTION\n 70\n-4\n 10\n0.333333\n 20\n0\n 30\n1e+308\n 1\n \n");
}

TEST(DxfGroups, PointGroupsFollowTheCodeBase)
{
    std::ostringstream out;
    WriteDxfPoint(out, 0.5, 0.25, 0, 1);
    WriteDxfPoint(out, -2, 1e-7, 123456789, 0);
    // The last argument is the code base: 1 gives codes 11, 21, 31 and 0 gives 10, 20, 30.
    // 123456789 rounds to 1.23457e+08.
    EXPECT_EQ(out.str(), " 11\n0.5\n 21\n0.25\n 31\n0\n 10\n-2\n 20\n1e-07\n 30\n1.23457e+08\n");
}

TEST(DxfGroups, EntityHeader)
{
    const struct
    {
        const char* record;
        const char* layer;
        int colour;
        const char* linetype;
        const char* written;
    } cases[] = {
        {"LINE", "Review", 1, "DASHED", " 0\nLINE\n 8\nMarkup-Review\n 62\n1\n 6\nDASHED\n"},
        {"POLYLINE", "Review", 0, "CONTINUOUS", " 0\nPOLYLINE\n 8\nMarkup-Review\n 62\n0\n"},
        {"SOLID", "", 255, "Continuous", " 0\nSOLID\n 8\nMarkup-\n 62\n255\n 6\nContinuous\n"},
    };
    // The layer always gets the Markup- prefix, even when empty. The group 6 is dropped only for
    // the exact spelling CONTINUOUS, so Continuous is written.
    for (const auto& c : cases)
    {
        std::ostringstream out;
        WriteDxfEntityPolyline(out, c.record, c.layer, c.colour, c.linetype);
        EXPECT_EQ(out.str(), c.written) << c.record;
    }
}

TEST(DxfGroups, PolylineRecords)
{
    std::ostringstream out;
    WriteDxfPolyline(out, "Review", 1, false, {CDPoint(0.25, 0.5), CDPoint(0.75, 0.5)}, "CONTINUOUS");
    const std::string vertexHead = " 0\nVERTEX\n 8\nMarkup-Review\n 62\n1\n";
    // After the head come 66 1, a base point given as the literal 0.0 rather than the 0 a real
    // group prints, and 70 0 for an open polyline.
    EXPECT_EQ(out.str(), " 0\nPOLYLINE\n 8\nMarkup-Review\n 62\n1\n"
                         " 66\n1\n 10\n0.0\n 20\n0.0\n 30\n0.0\n 70\n0\n" +
                             vertexHead + " 10\n0.25\n 20\n0.5\n 30\n0\n" + vertexHead +
                             " 10\n0.75\n 20\n0.5\n 30\n0\n"
                             " 0\nSEQEND\n 8\nMarkup-Review\n 62\n1\n");
}

TEST(DxfGroups, ClosedPolylineWithALinetype)
{
    std::ostringstream out;
    WriteDxfPolyline(out, "L", 5, true, {CDPoint(0, 0), CDPoint(1, 0), CDPoint(1, 1)}, "DASHED");
    const std::string text = out.str();
    // rfind from position 0 can only match at the start, so this is a starts-with check.
    EXPECT_EQ(text.rfind(" 0\nPOLYLINE\n 8\nMarkup-L\n 62\n5\n 6\nDASHED\n 66\n1\n", 0), 0u);
    EXPECT_NE(text.find(" 70\n1\n"), std::string::npos);
    // Only the head names the linetype.
    EXPECT_EQ(text.find(" 6\n"), text.rfind(" 6\n"));
    std::size_t vertices = 0;
    for (std::size_t at = text.find("VERTEX"); at != std::string::npos; at = text.find("VERTEX", at + 1))
        ++vertices;
    EXPECT_EQ(vertices, 3u);
    EXPECT_TRUE(text.ends_with("1\n 30\n0\n 0\nSEQEND\n 8\nMarkup-L\n 62\n5\n")) << text;
}

TEST(DxfGroups, PolylineOfFewerThanTwoPointsWritesNothing)
{
    for (const std::vector<CDPoint>& points :
         {std::vector<CDPoint>{}, std::vector<CDPoint>{CDPoint(0.5, 0.5)}})
    {
        std::ostringstream out;
        WriteDxfPolyline(out, "Review", 1, true, points, "DASHED");
        EXPECT_EQ(out.str(), "");
    }
}

} // namespace

TEST(DxfGroups, ThicknessIgnoresWhereTheDrawingSits)
{
    const COrientedRect scaled = COrientedRect::FromVectors(CDPoint(10, 0), CDPoint(0, 20), CDPoint(0, 0));
    const COrientedRect moved = COrientedRect::FromVectors(CDPoint(10, 0), CDPoint(0, 20), CDPoint(500, -70));
    // The axes are 10 and 20 long, so a width of 0.1 becomes 1 and 2 along them, and the expected
    // thickness is their hypotenuse, the square root of 5.
    EXPECT_DOUBLE_EQ(DxfThickness(0.1, scaled), std::hypot(1.0, 2.0));
    EXPECT_DOUBLE_EQ(DxfThickness(0.1, moved), DxfThickness(0.1, scaled));
    EXPECT_DOUBLE_EQ(DxfThickness(0.0, moved), 0.0);
}
