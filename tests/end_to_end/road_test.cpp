#include "road_support.h"

#include <standin_user.h>

#include <chrono>

namespace road
{
namespace
{

TEST(Explore, Symbols)
{
    CRoadWorld world;
    ASSERT_TRUE(world.Ready());
    CRoadControl control(600, 400);
    ASSERT_TRUE(control.Created());
    EXPECT_TRUE(control.Open(Sample("UT_Symbols.dwf")));
    StandInWriteWindowPicturePng(control.Container(), "/tmp/sym-a1.png");
    // Page 11 comes first and last, so sym-b11.png is written twice and the second picture
    // replaces the first.
    for (LONG page : {11, 1, 10, 12, 11})
    {
        EXPECT_EQ(control.Put(DISPID_KX_CURRENTPAGE, Long(page)), S_OK);
        // The queue is run so that the redraw from the page change happens before the picture is
        // taken.
        Pump();
        StandInWriteWindowPicturePng(control.Container(), ("/tmp/sym-b" + std::to_string(page) + ".png").c_str());
    }
}

TEST(Explore, Drawings)
{
    CRoadWorld world;
    ASSERT_TRUE(world.Ready());
    CRoadControl control(600, 400);
    ASSERT_TRUE(control.Created());
    for (std::string file : {Sample("content.dwf"), Sample("ocean_90.w2d"), Sample("1 - IRD Addition.dwf"),
                             Sample("UT_Symbols.dwf"), Sample("CorruptedDwf.dwf"), Sample("SpaceShip.dwf"),
                             Sample("Shuttle.w2d"), Fixture("kernel/raster/bilevel.png"), Fixture("kernel/sheet.ktd")})
    {
        auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(control.Open(file));
        LONG pages = -1;
        EXPECT_TRUE(control.GetLong(DISPID_KX_TOTALPAGES, pages));
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        // The name is the text after the last '/'; with no '/', rfind gives npos and npos + 1
        // wraps to 0, so the whole path is kept.
        std::string name = file.substr(file.rfind('/') + 1);
        printf("%s: pages %d, %lld ms\n", name.c_str(), (int)pages, (long long)ms);
        StandInWriteWindowPicturePng(control.Container(), ("/tmp/road-" + name + ".png").c_str());
        // Page 1 is the view Open left, pictured above. If TotalPages failed, pages stays -1 and
        // no page is visited.
        for (LONG page = 2; page <= pages; ++page)
        {
            start = std::chrono::steady_clock::now();
            EXPECT_EQ(control.Put(DISPID_KX_CURRENTPAGE, Long(page)), S_OK);
            Pump();
            ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
            printf("  page %d: %lld ms\n", (int)page, (long long)ms);
            StandInWriteWindowPicturePng(control.Container(), ("/tmp/road-" + name + "-" + std::to_string(page) + ".png").c_str());
        }
    }
    for (const std::string& r : StandInScriptReport()) printf("report: %s\n", r.c_str());
}

} // namespace
} // namespace road
