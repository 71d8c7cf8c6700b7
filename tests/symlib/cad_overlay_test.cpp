// Where a drawing's raster image lies.

#include "symlib_test_support.h"

#include <cmath>
#include <limits>

namespace
{

using ::testing::ElementsAre;

// A value no output of GetCadOverlayData is expected to hold, so any slot that still holds it
// after a call was not written by that call.
constexpr double kUntouched = -99;

// The outputs of one GetCadOverlayData call, each preset so a test can tell which ones the call
// wrote; flag starts at -1 for the same reason.
struct Overlay
{
    int result = 0;
    double point[2] = {kUntouched, kUntouched};
    double values[5] = {kUntouched, kUntouched, kUntouched, kUntouched, kUntouched};
    int flag = -1;
};

class CadOverlayTest : public SymbolLibraryTest
{
protected:
    Overlay Query(const std::string& drawing, double wanted = 4.0)
    {
        Overlay o;
        // values[0] goes in as the number of values wanted and comes back as the first value the
        // call writes.
        o.values[0] = wanted;
        o.result = GetCadOverlayData(m_initFile.c_str(), drawing.c_str(), o.point, o.values, &o.flag);
        return o;
    }
    // An image of 100 x 50 pixels at (x, y), one pixel's vectors u and v.
    static CDxfWriter& Image(CDxfWriter& writer, double x, double y, double ux, double uy, double vx, double vy)
    {
        // The entity names its definition "A0", and the object written with that name gives the
        // image's file.
        writer.Entity(DxfImage(x, y, 100, 50, ux, uy, vx, vy, "A0"));
        writer.Object(DxfImageDefinition("A0", "scan.png"));
        return writer;
    }
};

TEST_F(CadOverlayTest, AnImageInModelSpace)
{
    CDxfWriter writer;
    std::string drawing = Save(Image(writer, 10, 20, 0.5, 0, 0, 0.5));
    Overlay o = Query(drawing);
    EXPECT_EQ(o.result, 1);
    EXPECT_THAT(o.point, ElementsAre(10, 20));
    // 100 x 50 pixels of 0.5 each: 0.5, then 50 and 25, then 1.0; only four were asked, so the
    // fifth slot keeps its preset.
    EXPECT_THAT(o.values, ElementsAre(0.5, 50, 25, 1.0, kUntouched));
    EXPECT_EQ(o.flag, 1);
}

TEST_F(CadOverlayTest, TheCallerSaysHowManyValues)
{
    CDxfWriter writer;
    std::string drawing = Save(Image(writer, 10, 20, 0.5, 0, 0, 0.5));
    // The wanted count against how many values are written: 3 and 4 write that many, and 3.9
    // counts as 3; any other request, including 2, 5, zero, negatives, NaN, infinities and huge
    // values, writes only the first.
    const std::pair<double, int> cases[] = {
        {3.0, 3}, {4.0, 4}, {3.9, 3}, {2.0, 1}, {5.0, 1}, {0.0, 1}, {-4.0, 1},
        {std::numeric_limits<double>::quiet_NaN(), 1}, {1e300, 1}, {-1e300, 1},
        {std::numeric_limits<double>::infinity(), 1},
    };
    const double all[4] = {0.5, 50, 25, 1.0};
    for (const auto& [wanted, written] : cases)
    {
        SCOPED_TRACE(wanted);
        Overlay o = Query(drawing, wanted);
        EXPECT_EQ(o.result, 1);
        // values[0] is checked as well: on a one-value answer it must hold 0.5 and no longer the
        // request.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(o.values[i], i < written ? all[i] : kUntouched) << i;
    }
}

// One image turn: u and v are a pixel's vectors, and the last four fields are the expected
// values[0] to values[3].
struct TurnCase
{
    const char* what;
    double ux, uy, vx, vy;
    double length, width, height, orientation;
};

TEST_F(CadOverlayTest, TurnedImages)
{
    // c and s are the parts of a half-unit vector at 30 degrees; u = (c, -s) gives the 330-degree
    // case, whose sizes are 100 * c and 50 * c.
    const double c = 0.5 * std::cos(30 * M_PI / 180), s = 0.5 * std::sin(30 * M_PI / 180);
    const TurnCase cases[] = {
        {"0 degrees", 0.5, 0, 0, 0.5, 0.5, 50, 25, 1.0},
        // u.x just below 0: the width comes from u.y.
        {"90 degrees", -1e-12, 0.5, -0.5, 0, -0.5, 50, -25, 0.0},
        {"180 degrees", -0.5, 0, 0, -0.5, -0.5, -50, -25, 3.0},
        {"270 degrees", 0, -0.5, 0.5, 0, 0.5, 50, 25, 2.0},
        {"330 degrees", c, -s, s, c, c, 100 * c, 50 * c, 1.0},
    };
    for (const TurnCase& t : cases)
    {
        SCOPED_TRACE(t.what);
        CDxfWriter writer;
        Overlay o = Query(Save(Image(writer, 10, 20, t.ux, t.uy, t.vx, t.vy)));
        ASSERT_EQ(o.result, 1);
        EXPECT_DOUBLE_EQ(o.values[0], t.length);
        EXPECT_DOUBLE_EQ(o.values[1], t.width);
        EXPECT_DOUBLE_EQ(o.values[2], t.height);
        // The orientation is compared exactly, as a code; the sizes are compared as doubles
        // because they come from cos and sin.
        EXPECT_EQ(o.values[3], t.orientation);
        EXPECT_THAT(o.point, ElementsAre(10, 20));
    }
}

TEST_F(CadOverlayTest, TheLastImageWins)
{
    CDxfWriter writer;
    writer.Entity(DxfImage(10, 20, 100, 50, 0.5, 0, 0, 0.5, "A0"));
    writer.Entity(DxfImage(30, 40, 10, 10, 2, 0, 0, 2, "A1"));
    writer.Object(DxfImageDefinition("A0", "first.png"));
    writer.Object(DxfImageDefinition("A1", "second.png"));
    // Both images are written; the answer is the second's: at (30, 40), 10 x 10 pixels of 2, so 20
    // x 20.
    Overlay o = Query(Save(writer));
    EXPECT_THAT(o.point, ElementsAre(30, 40));
    EXPECT_THAT(o.values, ElementsAre(2, 20, 20, 1.0, kUntouched));
}

TEST_F(CadOverlayTest, AnImageThroughAPaperSpaceViewport)
{
    CDxfWriter writer;
    writer.Extents(0, 0, 200, 100);
    // The overall view at scale 1, then a viewport showing model space at
    // half size centred on (100, 50) of the paper.
    writer.Entity(DxfViewport(150, 100, 300, 200, 1));
    writer.Entity(DxfViewport(100, 50, 80, 50, 2, 10, 20, 100));
    Overlay o = Query(Save(Image(writer, 10, 20, 0.5, 0, 0, 0.5)));
    EXPECT_EQ(o.result, 1);
    // Placed through a viewport, flag is 0; in model space it is 1.
    EXPECT_EQ(o.flag, 0);
    // 50 x 25 at half size, its corner from the viewport's centre.
    EXPECT_THAT(o.values, ElementsAre(0.5, 25, 12.5, 1.0, kUntouched));
    // x = 100 - 12.5 + 5 = 92.5 and y = 50 - 6.25 + 10 = 53.75.
    EXPECT_DOUBLE_EQ(o.point[0], 100 - 12.5 + 10 * 0.5);
    EXPECT_DOUBLE_EQ(o.point[1], 50 - 6.25 + 20 * 0.5);
}

TEST_F(CadOverlayTest, ViewportsOfAnEarlierDrawingDoNotCarryOver)
{
    CDxfWriter first;
    Image(first, 10, 20, 0.5, 0, 0, 0.5);
    first.Entity(DxfViewport(150, 100, 300, 200, 1));
    first.Entity(DxfViewport(100, 50, 80, 50, 2, 10, 20, 100));
    first.Entity(DxfViewport(100, 50, 80, 50, 3, 10, 20, 100));
    // Separate file names keep the two drawings apart; with viewports 2 and 3 together the first
    // still answers flag 1.
    Overlay before = Query(Save(first, "first.dxf"));
    EXPECT_EQ(before.flag, 1);
    CDxfWriter second;
    // The second drawing has no viewport, so it must answer as plain model space, untouched by the
    // first's viewports.
    Overlay after = Query(Save(Image(second, 10, 20, 0.5, 0, 0, 0.5), "second.dxf"));
    EXPECT_EQ(after.result, 1);
    EXPECT_EQ(after.flag, 1);
    EXPECT_THAT(after.point, ElementsAre(10, 20));
    EXPECT_THAT(after.values, ElementsAre(0.5, 50, 25, 1.0, kUntouched));
}

TEST_F(CadOverlayTest, NoImageLeavesTheOutputs)
{
    CDxfWriter writer;
    writer.Entity(DxfLine(0, 0, 10, 10));
    writer.Entity(DxfViewport(100, 50, 80, 50, 2));
    // A drawing with a line and a viewport but no image, and a file that does not exist, both
    // return 0 and write none of the outputs, so values[0] still holds the requested 4.
    for (const std::string& drawing : {Save(writer), std::string("/nonexistent/drawing.dxf")})
    {
        Overlay o = Query(drawing);
        EXPECT_EQ(o.result, 0);
        EXPECT_THAT(o.point, ElementsAre(kUntouched, kUntouched));
        EXPECT_THAT(o.values, ElementsAre(4.0, kUntouched, kUntouched, kUntouched, kUntouched));
        EXPECT_EQ(o.flag, -1);
    }
}

} // namespace
