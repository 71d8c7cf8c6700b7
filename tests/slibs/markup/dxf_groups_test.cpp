#include "dxf_groups.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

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
    EXPECT_EQ(out.str(), " 0\nSECTION\n 70\n-4\n 10\n0.333333\n 20\n0\n 30\n1e+308\n 1\n \n");
}

TEST(DxfGroups, PointGroupsFollowTheCodeBase)
{
    std::ostringstream out;
    WriteDxfPoint(out, 0.5, 0.25, 0, 1);
    WriteDxfPoint(out, -2, 1e-7, 123456789, 0);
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
    for (const auto& c : cases)
    {
        std::ostringstream out;
        WriteDxfEntityPolyline(out, c.record, c.layer, c.colour, c.linetype);
        EXPECT_EQ(out.str(), c.written) << c.record;
    }
}

} // namespace
