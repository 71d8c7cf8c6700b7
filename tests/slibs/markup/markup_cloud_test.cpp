#include "markup_cloud.h"

#include "entity_format_testing.h"
#include "geometry_print.h"
#include "markup_token.h"
#include "pdf_ops.h"
#include "probe_entity.h"
#include "recording_canvas.h"
#include "test_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{

using Groups = std::vector<std::pair<int, std::string>>;

struct SideCounts
{
    int right = 0, up = 0, left = 0, down = 0;
    bool operator==(const SideCounts&) const = default;
};

void PrintTo(const SideCounts& s, std::ostream* os)
{
    *os << s.right << " right, " << s.up << " up, " << s.left << " left, " << s.down << " down";
}

// The arcs run round the bounds; the steps between their centres, the last
// back to the first included, tell how many lie along each side.
SideCounts CountSides(const std::vector<CDRect>& boxes)
{
    SideCounts sides;
    for (std::size_t i = 0; i < boxes.size(); ++i)
    {
        const CDPoint step = boxes[(i + 1) % boxes.size()].Centre() - boxes[i].Centre();
        if (std::fabs(step.X()) > std::fabs(step.Y()))
            ++(step.X() > 0 ? sides.right : sides.left);
        else
            ++(step.Y() > 0 ? sides.up : sides.down);
    }
    return sides;
}

// The arcs of one outline laid out again at another place.
void ExpectShiftedOutline(const CMarkupCloud& from, const CMarkupCloud& to, const CDPoint& shift)
{
    ASSERT_EQ(from.ArcBoxes().size(), to.ArcBoxes().size());
    EXPECT_NEAR(from.ArcRadius(), to.ArcRadius(), 1e-12);
    for (std::size_t i = 0; i < from.ArcBoxes().size(); ++i)
    {
        const CDRect moved = from.ArcBoxes()[i] + shift;
        const CDRect& other = to.ArcBoxes()[i];
        EXPECT_NEAR(moved.MinX(), other.MinX(), 1e-12) << i;
        EXPECT_NEAR(moved.MinY(), other.MinY(), 1e-12) << i;
        EXPECT_NEAR(moved.Width(), other.Width(), 1e-12) << i;
        EXPECT_NEAR(moved.Height(), other.Height(), 1e-12) << i;
    }
}

class MarkupCloud : public testing::Test
{
protected:
    CMarkupCloud& Cloud(const CDRect& bounds = Box(0.1, 0.2, 0.5, 0.4))
    {
        CMarkupCloud& cloud = AddNewEntity<CMarkupCloud>(m_page);
        cloud.AssignBounds(bounds);
        cloud.Properties().SetColor(0);
        cloud.Properties().SetLineWidth(0.002);
        return cloud;
    }

    CRecordingCanvas m_canvas{1000, 1000};
    // Red, a dark grey, white and a light grey.
    CTestPage m_page{{{255, 0, 0}, {40, 40, 40}, {255, 255, 255}, {230, 230, 230}},
                     {{"markup", "reviewer"}, {"Notes", "reviewer"}}};
};

TEST_F(MarkupCloud, ArcCountsFollowTheShapeInDevicePixels)
{
    struct Case
    {
        const char* name;
        CDRect bounds;
        LONG deviceWidth;
        LONG deviceHeight;
        int arcs; // 0: no outline
        SideCounts sides;
    };
    const Case cases[] = {
        {"square", Box(0.1, 0.1, 0.5, 0.5), 1000, 1000, 20, {5, 5, 5, 5}},
        {"twice as wide", Box(0.1, 0.1, 0.5, 0.3), 1000, 1000, 20, {7, 3, 7, 3}},
        {"twice as high", Box(0.1, 0.1, 0.3, 0.5), 1000, 1000, 20, {3, 7, 3, 7}},
        // Square on the screen where a pixel is twice as high as wide.
        {"square in pixels", Box(0.1, 0.1, 0.3, 0.5), 2000, 1000, 20, {5, 5, 5, 5}},
        {"six to one", Box(0.1, 0.1, 0.7, 0.2), 1000, 1000, 40, {18, 2, 18, 2}},
        {"ten to one", Box(0.0, 0.1, 1.0, 0.2), 1000, 1000, 80, {37, 3, 37, 3}},
        {"eighteen to one", Box(0.05, 0.1, 0.95, 0.15), 1000, 1000, 80, {38, 2, 38, 2}},
        {"eighteen to one upright", Box(0.1, 0.05, 0.15, 0.95), 1000, 1000, 80, {2, 38, 2, 38}},
        // Ten to one in the page, twenty to one on the screen.
        {"too elongated in pixels", Box(0.0, 0.1, 1.0, 0.2), 2000, 1000, 0, {}},
        {"twenty to one", Box(0.0, 0.1, 1.0, 0.15), 1000, 1000, 0, {}},
        {"no height", Box(0.1, 0.1, 0.5, 0.1), 1000, 1000, 0, {}},
        {"no width", Box(0.1, 0.1, 0.1, 0.5), 1000, 1000, 0, {}},
        // Scallops closer than doubles tell apart would meet nowhere.
        {"too small for doubles", Box(0.5, 0.5, 0.5000000000000001, 0.5000000000000001), 1000, 1000, 0, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CRecordingCanvas canvas(c.deviceWidth, c.deviceHeight);
        CMarkupCloud& cloud = Cloud(c.bounds);
        EXPECT_EQ(cloud.BuildOutline(cloud.Bounds(), canvas), c.arcs > 0);
        EXPECT_EQ(cloud.HasOutline(), c.arcs > 0);
        EXPECT_EQ(static_cast<int>(cloud.ArcBoxes().size()), c.arcs);
        EXPECT_EQ(cloud.ArcPoints().size(), cloud.ArcBoxes().size());
        if (c.arcs > 0)
        {
            EXPECT_EQ(CountSides(cloud.ArcBoxes()), c.sides);
        }

        // Drawn, the cloud shows its arcs, or its bounds without an outline.
        canvas.Clear();
        cloud.Draw(canvas, nullptr);
        EXPECT_EQ(canvas.CountOf("DrawArc"), c.arcs);
        EXPECT_EQ(canvas.CountOf("DrawRectangle"), c.arcs > 0 ? 0 : 1);
    }
}

TEST_F(MarkupCloud, EveryScallopIsTheTemplateShrunkByAtMostAQuarter)
{
    double radius = 0.0;
    std::vector<CDRect> boxes;
    std::vector<CDPoint> starts, ends;
    ASSERT_EQ(ComputeCloudArcs(Box(0.05, 0.1, 0.95, 0.15), CDPoint(0.001, 0.001), radius, boxes, starts, ends), 80);
    // On square pixels the template is a square twice the radius wide.
    const double side = 2.0 * radius;
    bool shrunk = false, whole = false;
    for (const CDRect& box : boxes)
    {
        EXPECT_GE(box.Width(), 0.71875 * side - 1e-15);
        EXPECT_LE(box.Width(), side + 1e-15);
        EXPECT_NEAR(box.Height(), box.Width(), 1e-15);
        shrunk = shrunk || box.Width() < side * (1 - 1e-12);
        whole = whole || std::fabs(box.Width() - side) < 1e-15;
    }
    EXPECT_TRUE(shrunk);
    EXPECT_TRUE(whole);

    // Each arc starts where it crosses the arc before it and ends on its own
    // ellipse.
    for (std::size_t i = 0; i < boxes.size(); ++i)
    {
        const CDRect& box = boxes[i];
        const CDPoint c = box.Centre();
        for (const CDPoint& p : {starts[i], ends[i]})
        {
            const double x = (p.X() - c.X()) / (box.Width() / 2), y = (p.Y() - c.Y()) / (box.Height() / 2);
            EXPECT_NEAR(x * x + y * y, 1.0, 1e-9) << i;
        }
    }
}

// The arcs along the bottom end at 340 degrees on their ellipse, those up
// the right at 70, along the top at 160 and down the left at 250: exactly,
// so that an outline laid out again meets the one drawn before.
TEST_F(MarkupCloud, ArcsEndAtTheirSidesAngle)
{
    const CDRect bounds[] = {Box(0.05, 0.1, 0.85, 0.2), Box(0.1, 0.1, 0.5, 0.5), Box(0.1, 0.05, 0.15, 0.95),
                             Box(0.123457, 0.2, 0.654321, 0.31)};
    for (const CDRect& given : bounds)
    {
        double radius = 0.0;
        std::vector<CDRect> boxes;
        std::vector<CDPoint> starts, ends;
        ASSERT_GT(ComputeCloudArcs(given, CDPoint(0.001, 0.0012), radius, boxes, starts, ends), 0);
        SideCounts seen;
        for (std::size_t i = 0; i < boxes.size(); ++i)
        {
            // An arc's side is the way to the next arc's centre.
            const CDPoint step = boxes[(i + 1) % boxes.size()].Centre() - boxes[i].Centre();
            double degrees = 0.0;
            if (std::fabs(step.X()) > std::fabs(step.Y()))
                degrees = step.X() > 0 ? (++seen.right, 340.0) : (++seen.left, 160.0);
            else
                degrees = step.Y() > 0 ? (++seen.up, 70.0) : (++seen.down, 250.0);
            const double t = degrees / 180.0 * kPi;
            const CDPoint c = boxes[i].Centre();
            EXPECT_EQ(ends[i].X(), c.X() + std::cos(t) * boxes[i].Width() / 2.0) << i;
            EXPECT_EQ(ends[i].Y(), c.Y() + std::sin(t) * boxes[i].Height() / 2.0) << i;
        }
        EXPECT_GT(seen.right, 0);
        EXPECT_GT(seen.up, 0);
        EXPECT_GT(seen.left, 0);
        EXPECT_GT(seen.down, 0);
    }
}

TEST_F(MarkupCloud, EqualSizesGiveEqualScallopsWhereverTheCloudIsAndAfterReopening)
{
    // Sizes and places exact in binary, so that both widths come out
    // equal; and sizes of a few decimals: 0.1 × 0.1 scales to the whole
    // seed 20000000, and the height 0.3 - 0.2 comes out a rounding short
    // of it, which drew another seed's scallops.
    const struct
    {
        CDRect first;
        CDRect second;
    } pairs[] = {
        {Box(0.125, 0.25, 0.625, 0.5), Box(0.25, 0.5, 0.75, 0.75)},
        {Box(0.0, 0.0, 0.1, 0.1), Box(0.0, 0.2, 0.1, 0.3)},
    };
    for (const auto& pair : pairs)
    {
        CMarkupCloud& first = Cloud(pair.first);
        CMarkupCloud& second = Cloud(pair.second);
        first.Draw(m_canvas, nullptr);
        second.Draw(m_canvas, nullptr);
        ExpectShiftedOutline(first, second, pair.second.LowCorner() - pair.first.LowCorner());
    }

    // Saved and read back in six digits, the same bounds give the same
    // outline to the last bit; drawing again changes nothing either.
    CMarkupCloud& saved = Cloud(Box(0.1, 0.2, 0.5, 0.4));
    saved.Draw(m_canvas, nullptr);
    CMarkupCloud& reopened = AddNewEntity<CMarkupCloud>(m_page);
    reopened.ReadTag(*ParseTag(WrittenTag(saved)), CMarkupExtent());
    EXPECT_FALSE(reopened.HasOutline());
    reopened.Draw(m_canvas, nullptr);
    EXPECT_EQ(reopened.ArcBoxes(), saved.ArcBoxes());
    EXPECT_EQ(reopened.ArcPoints(), saved.ArcPoints());
    const auto boxes = saved.ArcBoxes();
    saved.Draw(m_canvas, nullptr);
    EXPECT_EQ(saved.ArcBoxes(), boxes);
}

// The layout takes the bounds as the writer puts them, six significant
// digits ("%.6g") read back by strtod: bounds of many digits, ties of the
// seventh digit among them, lay out the scallops of their written form.
TEST_F(MarkupCloud, LayoutTakesTheBoundsInTheirSixDigitsAsPrintedAndReadBack)
{
    const auto printed = [](double value)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.6g", value);
        return std::strtod(text, nullptr);
    };
    std::vector<CDRect> bounds = {Box(0.1234565, 0.2500005, 0.6234575, 0.5000015),
                                  Box(0.0000123456789, 0.1, 0.0987654321, 0.45678901234)};
    for (int i = 0; i < 200; ++i)
    {
        const double x = 0.001 + (i * 0.00731) - std::floor(i * 0.00731), y = 0.002 + i * 0.0041312345;
        bounds.push_back(Box(x * 0.5, y * 0.2, x * 0.5 + 0.05 + i * 0.0013579, y * 0.2 + 0.04 + i * 0.00097531));
    }
    for (const CDRect& given : bounds)
    {
        const CDRect written(CDPoint(printed(given.MinX()), printed(given.MinY())),
                             CDPoint(printed(given.MaxX()), printed(given.MaxY())));
        double radius = 0.0, writtenRadius = 0.0;
        std::vector<CDRect> boxes, writtenBoxes;
        std::vector<CDPoint> starts, ends, writtenStarts, writtenEnds;
        const int count = ComputeCloudArcs(given, CDPoint(0.001, 0.001), radius, boxes, starts, ends);
        EXPECT_EQ(count, ComputeCloudArcs(written, CDPoint(0.001, 0.001), writtenRadius, writtenBoxes,
                                          writtenStarts, writtenEnds));
        EXPECT_GT(count, 0);
        EXPECT_EQ(radius, writtenRadius);
        EXPECT_EQ(boxes, writtenBoxes);
        EXPECT_EQ(starts, writtenStarts);
        EXPECT_EQ(ends, writtenEnds);
    }
}

TEST_F(MarkupCloud, ScallopsStayWhenTheCloudIsMovedAndReopened)
{
    CMarkupCloud& low = Cloud(Box(0.0, 0.0, 0.1, 0.1));
    low.Draw(m_canvas, nullptr);

    // Moved, the cloud carries its scallops; saved and reopened where it
    // went, it draws them again.
    ASSERT_TRUE(low.Move(CDPoint(0.0, 0.2), m_canvas));
    CMarkupCloud& reopened = AddNewEntity<CMarkupCloud>(m_page);
    reopened.ReadTag(*ParseTag(WrittenTag(low)), CMarkupExtent());
    reopened.Draw(m_canvas, nullptr);
    ExpectShiftedOutline(low, reopened, CDPoint(0.0, 0.0));

    // Bounds finer than the six digits the files keep, drawn with the mouse
    // or read through a page mapping (0.2 / 1.5 is 0.133333 in the file,
    // which made three scallops up where the cloud had four), reopen to the
    // same outline.
    CMarkupCloud& drawn = Cloud(Box(1.0 / 3.0, 0.2 / 3.0, 0.7, 0.2 + 1.0 / 7.0));
    CMarkupCloud& mapped = AddNewEntity<CMarkupCloud>(m_page);
    mapped.ReadTag(*ParseTag("< CLOUD < EXT 0.2 0 0.6 0.2 > >"), CMarkupExtent(0, 0, 2, 1.5, 0));
    for (CMarkupCloud* cloud : {&drawn, &mapped})
    {
        cloud->Draw(m_canvas, nullptr);
        CMarkupCloud& again = AddNewEntity<CMarkupCloud>(m_page);
        again.ReadTag(*ParseTag(WrittenTag(*cloud)), CMarkupExtent());
        again.Draw(m_canvas, nullptr);
        EXPECT_EQ(CountSides(again.ArcBoxes()), CountSides(cloud->ArcBoxes()));
        ExpectShiftedOutline(*cloud, again, CDPoint(0.0, 0.0));
    }
}

TEST_F(MarkupCloud, ScallopsNeitherUseNorDisturbTheProcessRandomSequence)
{
    std::srand(1234);
    const int expected[] = {std::rand(), std::rand(), std::rand()};

    std::srand(1234);
    CMarkupCloud& cloud = Cloud();
    ASSERT_TRUE(cloud.BuildOutline(cloud.Bounds(), m_canvas));
    const auto boxes = cloud.ArcBoxes();
    const int drawn[] = {std::rand(), std::rand(), std::rand()};
    EXPECT_EQ(std::vector<int>(std::begin(drawn), std::end(drawn)),
              std::vector<int>(std::begin(expected), std::end(expected)));

    // Whatever the process's sequence stands at, the outline is the same.
    std::srand(99);
    std::rand();
    ASSERT_TRUE(cloud.BuildOutline(cloud.Bounds(), m_canvas));
    EXPECT_EQ(cloud.ArcBoxes(), boxes);
}

TEST_F(MarkupCloud, MovesCarryTheOutlineAndResizesDropIt)
{
    CMarkupCloud& cloud = Cloud();
    cloud.Draw(m_canvas, nullptr);
    ASSERT_TRUE(cloud.HasOutline());
    const auto boxes = cloud.ArcBoxes();
    const auto points = cloud.ArcPoints();

    const CDPoint offset(0.25, 0.125);
    EXPECT_TRUE(cloud.Move(offset, m_canvas));
    EXPECT_TRUE(cloud.HasOutline());
    EXPECT_EQ(cloud.Bounds(), Box(0.35, 0.325, 0.75, 0.525));
    // Laid out again on the bounds moved, the scallops are the old ones
    // moved.
    const auto near = [](const CDPoint& a, const CDPoint& b)
    { return std::fabs(a.X() - b.X()) < 1e-9 && std::fabs(a.Y() - b.Y()) < 1e-9; };
    ASSERT_EQ(cloud.ArcBoxes().size(), boxes.size());
    for (std::size_t i = 0; i < boxes.size(); ++i)
    {
        EXPECT_TRUE(near(cloud.ArcBoxes()[i].LowCorner(), boxes[i].LowCorner() + offset)) << i;
        EXPECT_TRUE(near(cloud.ArcBoxes()[i].HighCorner(), boxes[i].HighCorner() + offset)) << i;
        EXPECT_TRUE(near(cloud.ArcPoints()[i][0], points[i][0] + offset)) << i;
        EXPECT_TRUE(near(cloud.ArcPoints()[i][1], points[i][1] + offset)) << i;
    }

    // A move off the page is refused and changes nothing.
    const CDRect bounds = cloud.Bounds();
    const auto moved = cloud.ArcBoxes();
    EXPECT_FALSE(cloud.Move(CDPoint(0.3, 0.0), m_canvas));
    EXPECT_EQ(cloud.Bounds(), bounds);
    EXPECT_EQ(cloud.ArcBoxes(), moved);
    EXPECT_TRUE(cloud.HasOutline());

    // A handle dragged off the page, or to where it is, keeps the outline.
    EXPECT_FALSE(cloud.DragHandle(3, CDPoint(1.2, 0.6), m_canvas));
    EXPECT_TRUE(cloud.HasOutline());
    cloud.DragHandle(3, CDPoint(0.75, 0.525), m_canvas);
    EXPECT_TRUE(cloud.HasOutline());
    // A resize drops it; the next drawing lays out the new size.
    EXPECT_TRUE(cloud.DragHandle(3, CDPoint(0.8, 0.6), m_canvas));
    EXPECT_FALSE(cloud.HasOutline());
    cloud.Draw(m_canvas, nullptr);
    EXPECT_TRUE(cloud.HasOutline());
    cloud.ScaleAbout(cloud.Bounds().Centre(), CDPoint(0.5, 0.5));
    EXPECT_FALSE(cloud.HasOutline());
}

TEST_F(MarkupCloud, IsHitOnItsRingOnly)
{
    // Bounds [0.1, 0.5] x [0.2, 0.4]; the hit tolerance is 3 pixels.
    CMarkupCloud& cloud = Cloud();
    const CDPoint centre(0.3, 0.3), justInside(0.3, 0.399), justOutside(0.3, 0.402), farOut(0.3, 0.45);
    struct Probe
    {
        CDPoint point;
        bool before;
        bool after;
    };
    const Probe probes[] = {
        {centre, false, false},
        {justInside, false, true},
        {justOutside, true, true},
        {farOut, false, false},
    };
    for (const bool drawn : {false, true})
    {
        if (drawn)
        {
            cloud.Draw(m_canvas, nullptr);
            ASSERT_GT(cloud.ArcRadius(), 0.001);
        }
        for (const Probe& probe : probes)
            EXPECT_EQ(cloud.HitTest(probe.point, m_canvas), drawn ? probe.after : probe.before)
                << testing::PrintToString(probe.point) << (drawn ? " drawn" : " not drawn");
    }
    // A point within the scallops' radius inside the left edge hits.
    EXPECT_TRUE(cloud.HitTest(CDPoint(0.1 + cloud.ArcRadius() * 0.9, 0.3), m_canvas));
    EXPECT_FALSE(cloud.HitTest(CDPoint(0.1 + cloud.ArcRadius() * 1.1, 0.3), m_canvas));
}

TEST_F(MarkupCloud, FilledOnlyThroughHideOrHighlight)
{
    CVectEntityProp prop;
    prop.SetFilled(true);
    CMarkupCloud plain(Box(0.1, 0.1, 0.5, 0.5), prop, &m_page);
    EXPECT_FALSE(plain.Properties().IsFilled());
    prop.SetHighlight(true);
    CMarkupCloud highlight(Box(0.1, 0.1, 0.5, 0.5), prop, &m_page);
    EXPECT_TRUE(highlight.Properties().IsFilled());

    // Read with a fill colour it stays filled until its properties change.
    CMarkupCloud& read = AddNewEntity<CMarkupCloud>(m_page);
    read.ReadTag(*ParseTag("< CLOUD < EXT 0.1 0.1 0.5 0.5 > < FCOLOR 3 > >"), CMarkupExtent());
    EXPECT_TRUE(read.Properties().IsFilled());
    read.OnPropertiesChanged(0);
    EXPECT_FALSE(read.Properties().IsFilled());

    // Whatever its fill, a cloud is drawn as an outline.
    read.Properties().SetHide(true);
    read.Draw(m_canvas, nullptr);
    EXPECT_FALSE(m_canvas.CurrentBrush().hasColor);
    EXPECT_EQ(m_canvas.CurrentPen().color, CVColor(255, 0, 0));
}

TEST_F(MarkupCloud, GoesToDxfAsItsArcsOrAsItsRectangle)
{
    CMarkupCloud& cloud = Cloud();
    cloud.Properties().SetLineStyle(2);
    // Never drawn: the rectangle's closed polyline, or its solid.
    CMarkupRectangle rectangle(cloud.Bounds(), cloud.Properties(), &m_page);
    EXPECT_EQ(WrittenDxf(cloud), WrittenDxf(rectangle));
    EXPECT_EQ(DxfGroups(WrittenDxf(cloud)).front().second, "POLYLINE");
    cloud.Properties().SetHide(true);
    EXPECT_EQ(DxfGroups(WrittenDxf(cloud)).front().second, "SOLID");
    cloud.Properties().SetHide(false);

    cloud.Draw(m_canvas, nullptr);
    ASSERT_TRUE(cloud.HasOutline());
    const COrientedRect transform = COrientedRect::FromVectors({100, 0}, {0, 100}, {1000, 2000});
    const Groups groups = DxfGroups(WrittenDxf(cloud, transform));
    ASSERT_EQ(groups.size(), cloud.ArcBoxes().size() * 11);
    // The first arc: its box's centre and half its smaller side, from where
    // it starts to where it ends.
    const CDRect box = cloud.ArcBoxes().front();
    const CDPoint centre = transform.Apply(box.Centre());
    CAngle start, end;
    ASSERT_TRUE(AngleBetweenPoints(centre, transform.Apply(cloud.ArcPoints().front()[0]), start));
    ASSERT_TRUE(AngleBetweenPoints(centre, transform.Apply(cloud.ArcPoints().front()[1]), end));
    auto text = [](double value)
    {
        std::ostringstream out;
        out << value;
        return out.str();
    };
    const Groups first = {{0, "ARC"},
                          {8, "Markup-markup"},
                          {62, "1"},
                          {6, "DASHED"},
                          {10, text(centre.X())},
                          {20, text(centre.Y())},
                          {30, "0"},
                          {40, text(std::min(box.Width(), box.Height()) * 100 / 2)},
                          {50, text(start.Degrees())},
                          {51, text(end.Degrees())},
                          {39, "0.282843"}};
    EXPECT_EQ(Groups(groups.begin(), groups.begin() + 11), first);
    EXPECT_EQ(groups[11], (std::pair<int, std::string>(0, "ARC")));
}

TEST_F(MarkupCloud, TurnedCloudStaysAboutItsCentreInDxf)
{
    CMarkupCloud& cloud = Cloud();
    cloud.Draw(m_canvas, nullptr);
    cloud.Properties().SetAngle(90);
    // The scallops lie symmetrically round the centre of the bounds, so
    // their centres average to it however the cloud is turned.
    CDPoint sum(0.0, 0.0);
    int arcs = 0;
    const Groups groups = DxfGroups(WrittenDxf(cloud, COrientedRect(100.0)));
    for (std::size_t i = 0; i + 1 < groups.size(); ++i)
        if (groups[i].first == 10 && groups[i + 1].first == 20)
        {
            sum += CDPoint(std::stod(groups[i].second), std::stod(groups[i + 1].second));
            ++arcs;
        }
    ASSERT_EQ(arcs, 20);
    EXPECT_NEAR(sum.X() / arcs, 30.0, 1e-3);
    EXPECT_NEAR(sum.Y() / arcs, 30.0, 1e-3);
}

TEST_F(MarkupCloud, ScallopsThatAreNoCirclesInTheDrawingGoAsPolylinesThroughTheirEnds)
{
    CMarkupCloud& cloud = Cloud();
    cloud.Draw(m_canvas, nullptr);
    ASSERT_TRUE(cloud.HasOutline());
    // Round on a square screen, the scallops are ellipses in a drawing of
    // 1000 by 700: an ARC of either radius would miss their ends.
    const COrientedRect transform = COrientedRect::FromVectors({1000, 0}, {0, 700}, {0, 0});
    std::vector<std::vector<CDPoint>> polylines;
    for (const auto& [code, value] : DxfGroups(WrittenDxf(cloud, transform)))
    {
        ASSERT_NE(value, "ARC");
        if (code == 0 && value == "POLYLINE")
            polylines.emplace_back();
        else if (code == 0 && value == "VERTEX")
            polylines.back().emplace_back();
        else if (code == 10 && !polylines.empty() && !polylines.back().empty())
            polylines.back().back().SetX(std::stod(value));
        else if (code == 20 && !polylines.empty() && !polylines.back().empty())
            polylines.back().back().SetY(std::stod(value));
    }
    ASSERT_EQ(polylines.size(), cloud.ArcBoxes().size());
    for (std::size_t i = 0; i < polylines.size(); ++i)
    {
        SCOPED_TRACE(i);
        ASSERT_GE(polylines[i].size(), 3u);
        // Six significant digits of coordinates in the hundreds.
        EXPECT_LT((polylines[i].front() - transform.Apply(cloud.ArcPoints()[i][0])).Length(), 1e-3);
        EXPECT_LT((polylines[i].back() - transform.Apply(cloud.ArcPoints()[i][1])).Length(), 1e-3);
        const CDRect box = cloud.ArcBoxes()[i];
        const CDPoint centre = transform.Apply(box.Centre());
        const CDPoint half(box.Width() * 500, box.Height() * 350);
        for (const CDPoint& vertex : polylines[i])
            EXPECT_NEAR(((vertex - centre) / half).Length(), 1.0, 1e-4);
    }
}

TEST_F(MarkupCloud, PdfIsAlwaysContinuousArcsOrTheBounds)
{
    const std::string head = " 1.000000 0.000000 0.000000  RG  [] 0 d  0.002000 w ";
    CMarkupCloud& cloud = Cloud();
    cloud.Properties().SetLineStyle(2);
    // Without a canvas and an outline: the bounds, stroked.
    EXPECT_EQ(WrittenPdf(cloud, 4), head + " 0.100000 0.200000 0.400000 0.200000 re " + " S\n");
    EXPECT_FALSE(cloud.HasOutline());

    // A canvas lays the outline out.
    const std::string out = WrittenPdf(cloud, 3, &m_canvas);
    ASSERT_TRUE(cloud.HasOutline());
    std::string arcs;
    for (std::size_t i = 0; i < cloud.ArcBoxes().size(); ++i)
        PdfArc(cloud.ArcBoxes()[i], cloud.ArcPoints()[i][0], cloud.ArcPoints()[i][1], arcs);
    EXPECT_EQ(out, head + arcs);
}

TEST_F(MarkupCloud, OlderGroupLayoutTakesColourAndWidthFromItsArc)
{
    CMarkupCloud& cloud = Cloud();
    cloud.Draw(m_canvas, nullptr);
    cloud.ReadTag(*ParseTag("< GROUP < EXT 1 4 5 8 > < COLOR 1 > < ARC < COLOR 3 > < LWID 0.5 > > >"),
                  CMarkupExtent(0, 0, 10, 20, 0));
    EXPECT_EQ(cloud.Properties().Color(), 3);
    EXPECT_DOUBLE_EQ(cloud.Properties().LineWidth(), 0.05);
    EXPECT_EQ(cloud.Bounds(), Box(0.1, 0.2, 0.5, 0.4));
    EXPECT_FALSE(cloud.HasOutline());
    EXPECT_EQ(WrittenTag(cloud).substr(0, 18), "         < CLOUD  ");

    auto tag = ParseTag("< GROUP < EXT 0.1 0.1 0.5 0.4 > < ARC < COLOR -1 > > >");
    EXPECT_EQ(ErrorOffset([&] { Cloud().ReadTag(*tag, CMarkupExtent()); }), tag->FindChild("ARC")->Position());
}

TEST_F(MarkupCloud, OlderTextFormatSkipsThePiecesAndGrowsWhereThePageHasRoom)
{
    struct Case
    {
        const char* name;
        std::string text;
        CDRect bounds;
        std::string next; // what the page reader meets next
    };
    const Case cases[] = {
        {"grown by a tenth", "ARC 1 2 0.3 GRPE 3 3 0.01 1 0 0.2 0.2 0.6 0.4 LINE", Box(0.16, 0.18, 0.64, 0.42),
         "LINE"},
        {"at the page edge: as read", "GRPE 3 3 0.01 1 0 0.0 0.2 0.6 0.4 LINE", Box(0.0, 0.2, 0.6, 0.4), "LINE"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.text, std::ios::in | std::ios::binary);
        CMarkupCloud& cloud = Cloud();
        cloud.Draw(m_canvas, nullptr);
        cloud.ReadOldTag(in, CMarkupExtent(), 0);
        EXPECT_EQ(cloud.Properties().Color(), 3);
        EXPECT_EQ(cloud.Properties().Layer(), 1);
        EXPECT_DOUBLE_EQ(cloud.Properties().LineWidth(), 0.01);
        EXPECT_NEAR(cloud.Bounds().MinX(), c.bounds.MinX(), 1e-15);
        EXPECT_NEAR(cloud.Bounds().MinY(), c.bounds.MinY(), 1e-15);
        EXPECT_NEAR(cloud.Bounds().MaxX(), c.bounds.MaxX(), 1e-15);
        EXPECT_NEAR(cloud.Bounds().MaxY(), c.bounds.MaxY(), 1e-15);
        EXPECT_FALSE(cloud.HasOutline());
        CMarkupToken token;
        token.Read(in);
        EXPECT_EQ(token.Text(), c.next);
    }

    // Without "GRPE" the reader stops at the end of input.
    const std::string truncated = "ARC 1 2 0.3 3 3 0.01 1 0 0.2 0.2 0.6 0.4";
    std::istringstream in(truncated, std::ios::in | std::ios::binary);
    EXPECT_EQ(ErrorOffset([&] { Cloud().ReadOldTag(in, CMarkupExtent(), 0); }),
              static_cast<long>(truncated.size()));
}

} // namespace
