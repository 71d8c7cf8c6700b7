// The view of a viewport: orientation, clip spaces, zoom, pan, resize.

#include "kernel_test_support.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace
{

// Tests how the kernel moves, turns, zooms and resizes the view of a viewport. Each test opens a
// session, builds and shows a one-page .ktd with recording tables, then drives view calls and
// checks the clip size, the clip, the paper clip or the coordinates the draw hooks receive. The
// helpers rebuild from the paper limits and paper clip where a page point or clip fraction should
// land, so the kernel's own mapping is checked against them. Many checks rely on view calls
// answering 1 only when they changed the view.
const std::string kPage = KtdPage("line 1 1 2 1\n");

// The caller's turn of the paper limits by the orientation (x0, y0, x1, y1).
std::array<double, 4> OrientedLimits(const double* l, int orientation)
{
    // Each quarter turn rotates the four limits one place; limits {0, 0, 11, 8.5} at orientation 1
    // give {8.5, 0, 0, 11}.
    switch (orientation)
    {
        case 1:
            return {l[3], l[0], l[1], l[2]};
        case 2:
            return {l[2], l[3], l[0], l[1]};
        case 3:
            return {l[1], l[2], l[3], l[0]};
        default:
            return {l[0], l[1], l[2], l[3]};
    }
}

// The clip, normalised over the page as the saved view does it: (left, bottom, right, top).
std::array<double, 4> NormalisedClip(VuiHandle viewport)
{
    RECT clip;
    // vui_get_clip answers the orientation, and that orientation chooses how the limits are
    // turned.
    int orientation = vui_get_clip(viewport, &clip);
    double limits[4];
    vui_getPaperLimits(viewport, limits);
    auto o = OrientedLimits(limits, orientation);
    double r = vui_get_resolutionDoc(viewport);
    // The limits are scaled by the resolution into clip units; min and fabs keep the width and
    // height positive when a turn leaves x1 below x0, as orientation 1 does.
    double xl = std::min(o[0], o[2]) * r, w = std::fabs(o[2] - o[0]) * r;
    double yl = std::min(o[1], o[3]) * r, h = std::fabs(o[3] - o[1]) * r;
    // The clip's top fills the bottom slot and its bottom the top slot, which gives the (left,
    // bottom, right, top) order; at extents with a window of the page's aspect this yields 0, 0,
    // 1, 1.
    return {(clip.left - xl) / w, (clip.top - yl) / h, (clip.right - xl) / w, (clip.bottom - yl) / h};
}

// Where the control expects a page point (unit square, y up) in the window:
// through its view of the page built from the paper clip and limits.
POINT ExpectedDevice(VuiHandle viewport, double px, double py, int width, int height)
{
    double c[4], l[4];
    vui_getPaperClip(viewport, c);
    vui_getPaperLimits(viewport, l);
    double w = l[2] - l[0], h = l[3] - l[1];
    // a and b are the clip's x fractions of the page, cc and d its y fractions; a paper clip equal
    // to the limits gives 0, 1, 0, 1.
    double a = (c[0] - l[0]) / w, b = (c[2] - l[0]) / w, cc = (c[1] - l[1]) / h, d = (c[3] - l[1]) / h;
    double o[2], xe[2], ye[2];
    // o, xe and ye are where the window's lower-left, lower-right and upper-left corners fall in
    // the unit square; each orientation turns these three corners.
    switch (vui_get_orient(viewport))
    {
        case 1:
            o[0] = 1 - cc, o[1] = a, xe[0] = 1 - cc, xe[1] = b, ye[0] = 1 - d, ye[1] = a;
            break;
        case 2:
            o[0] = 1 - a, o[1] = 1 - cc, xe[0] = 1 - b, xe[1] = 1 - cc, ye[0] = 1 - a, ye[1] = 1 - d;
            break;
        case 3:
            o[0] = cc, o[1] = 1 - a, xe[0] = cc, xe[1] = 1 - b, ye[0] = d, ye[1] = 1 - a;
            break;
        default:
            o[0] = a, o[1] = cc, xe[0] = b, xe[1] = cc, ye[0] = a, ye[1] = d;
            break;
    }
    // Solve o + s (xe - o) + t (ye - o) = p.
    double ux = xe[0] - o[0], uy = xe[1] - o[1], vx = ye[0] - o[0], vy = ye[1] - o[1];
    // Cramer's rule gives s and t. With o = (0, 0), xe = (1, 0), ye = (0, 1), det is 1, s = px and
    // t = py, so page point (5/11, 4/8.5) in a 900 by 700 window lands at (409, 371).
    double det = ux * vy - uy * vx;
    double s = ((px - o[0]) * vy - (py - o[1]) * vx) / det;
    double t = (ux * (py - o[1]) - uy * (px - o[0])) / det;
    // t counts up the page while device y counts down, hence 1 - t.
    return {LONG(std::lround(s * width)), LONG(std::lround((1 - t) * height))};
}

// The tests read this in a frame where the page spans 0 to 10000 on each axis.
RECT ClipSize(VuiHandle viewport)
{
    RECT r{};
    vui_get_clip_size(viewport, &r);
    return r;
}

bool Same(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

} // namespace

// A zoom pushes the previous clip; one zoom_previous pops it, and a second finds nothing left and
// answers 0.
TEST(KernelView, ZoomInThenPreviousGivesTheSameClip)
{
    CKernelSession session;
    CRecordingTables tables;
    VuiHandle viewport = session.Open(kPage, tables);
    RECT before = ClipSize(viewport), clip;
    vui_get_clip(viewport, &clip);
    EXPECT_EQ(vui_zoom_in(viewport, 1.25), 1);
    EXPECT_FALSE(Same(ClipSize(viewport), before));
    EXPECT_EQ(vui_zoom_previous(viewport), 1);
    EXPECT_TRUE(Same(ClipSize(viewport), before));
    RECT after;
    vui_get_clip(viewport, &after);
    EXPECT_TRUE(Same(after, clip));
    EXPECT_EQ(vui_zoom_previous(viewport), 0) << "no clip left";
}

// In a window wider than the page's aspect, the page fills the height and the spare width is split
// evenly, so left + right stays at 10000; 1100 by 850 matches the page exactly, so left may equal
// 0.
TEST(KernelView, ExtentsFitThePageInWideAndTallWindows)
{
    struct Case
    {
        int width, height;
        bool wide;
    };
    for (const Case& c : {Case{2000, 500, true}, Case{500, 2000, false}, Case{1100, 850, true}})
    {
        CKernelSession session;
        CRecordingTables tables;
        VuiHandle viewport = session.Open(kPage, tables, c.width, c.height);
        RECT r = ClipSize(viewport);
        if (c.wide)
        {
            EXPECT_EQ(r.top, 0);
            EXPECT_EQ(r.bottom, 10000);
            EXPECT_LE(r.left, 0);
            EXPECT_NEAR(r.left + r.right, 10000, 1) << "centred";
        }
        else
        {
            EXPECT_EQ(r.left, 0);
            EXPECT_EQ(r.right, 10000);
            EXPECT_LT(r.top, 0);
            EXPECT_NEAR(r.top + r.bottom, 10000, 1);
        }
    }
}

TEST(KernelView, OrientationTurnsInQuarterTurnsAndAnswersOnlyChanges)
{
    CKernelSession session;
    CRecordingTables tables;
    VuiHandle viewport = session.Open(kPage, tables);
    for (int i = 1; i <= 4; ++i)
    {
        // Four next turns wrap 1, 2, 3 back to 0.
        EXPECT_EQ(vui_set_orient_next(viewport), 1);
        EXPECT_EQ(vui_get_orient(viewport), i % 4);
    }
    EXPECT_EQ(vui_set_orient_previous(viewport), 1);
    EXPECT_EQ(vui_get_orient(viewport), 3);
    // Setting the current orientation, or an out-of-range 4 or -1, answers 0 and leaves 3 in
    // place.
    EXPECT_EQ(vui_set_orient(viewport, 3), 0);
    EXPECT_EQ(vui_set_orient(viewport, 4), 0);
    EXPECT_EQ(vui_set_orient(viewport, -1), 0);
    EXPECT_EQ(vui_get_orient(viewport), 3);
}

TEST(KernelView, ClipsRoundTripAndTheWholePageNormalisesToTheUnitSquareAtEveryOrientation)
{
    for (int o = 0; o < 4; ++o)
    {
        SCOPED_TRACE(o);
        CKernelSession session;
        CRecordingTables tables;
        // A window of the shown page's aspect.
        int w = o % 2 ? 850 : 1100, h = o % 2 ? 1100 : 850;
        VuiHandle viewport = session.Open(kPage, tables, w, h);
        vui_set_orient(viewport, o);
        // The swapped window aspect lets the turned page fill the window exactly, so extents
        // normalise to the unit square.
        vui_zoom_extents(viewport);
        auto n = NormalisedClip(viewport);
        EXPECT_DOUBLE_EQ(n[0], 0);
        EXPECT_DOUBLE_EQ(n[1], 0);
        EXPECT_DOUBLE_EQ(n[2], 1);
        EXPECT_DOUBLE_EQ(n[3], 1);

        // A clip taken and given back is no change.
        ASSERT_EQ(vui_zoom_in(viewport, 3), 1);
        // The pan moves the clip off the page centre, so the round trip below is tried on a clip
        // other than extents.
        ASSERT_EQ(vui_pan_clip_size(POINT{700, 900}, viewport), 1);
        RECT clip;
        ASSERT_EQ(vui_get_clip(viewport, &clip), o);
        // Giving back the same clip changes nothing and so answers 0.
        EXPECT_EQ(vui_set_clip(viewport, &clip, o), 0);
        RECT again;
        vui_get_clip(viewport, &again);
        EXPECT_TRUE(Same(clip, again));

        // Another clip of the window's aspect comes back as set.
        // The window shows 1100 by 850 of the page's own frame, turned or not.
        RECT target = {2000, 1000, 4200, 2700};
        // The target is 2200 by 1700, the window's 1100:850 aspect, so it can come back unchanged
        // up to rounding.
        EXPECT_EQ(vui_set_clip(viewport, &target, o), 1);
        vui_get_clip(viewport, &again);
        EXPECT_NEAR(again.left, target.left, 2);
        EXPECT_NEAR(again.top, target.top, 2);
        EXPECT_NEAR(again.right, target.right, 2);
        EXPECT_NEAR(again.bottom, target.bottom, 2);
    }
}

TEST(KernelView, ThePaperClipPlacesThePageWhereTheCallersViewExpectsIt)
{
    for (int o = 0; o < 4; ++o)
    {
        SCOPED_TRACE(o);
        CKernelSession session;
        CRecordingTables tables;
        const int w = 900, h = 700;
        VuiHandle viewport = session.Open(KtdPage("line 5 4 6 5\n"), tables, w, h);
        vui_set_orient(viewport, o);
        vui_zoom_in(viewport, 2);
        vui_pan_clip_size(POINT{-500, 300}, viewport);
        ASSERT_EQ(session.Parse(viewport, tables), 1);
        auto lines = tables.Of(VUI_DRAW_LINE);
        ASSERT_EQ(lines.size(), 1u);
        const auto& line = lines[0]->record.shape.line;
        // The page points are the line's inches divided by the 11 by 8.5 paper.
        POINT start = ExpectedDevice(viewport, 5 / 11.0, 4 / 8.5, w, h);
        POINT end = ExpectedDevice(viewport, 6 / 11.0, 5 / 8.5, w, h);
        EXPECT_NEAR(line.x1, start.x, 1);
        EXPECT_NEAR(line.y1, start.y, 1);
        EXPECT_NEAR(line.x2, end.x, 1);
        EXPECT_NEAR(line.y2, end.y, 1);
    }
}

TEST(KernelView, PansStopAtThePageEdge)
{
    CKernelSession session;
    CRecordingTables tables;
    VuiHandle viewport = session.Open(kPage, tables);
    // At extents the whole page is visible, so there is no room to pan.
    EXPECT_EQ(vui_pan_clip_size(POINT{500, 0}, viewport), 0) << "the whole page is shown";
    ASSERT_EQ(vui_zoom_in(viewport, 4), 1);
    // The huge pan is clamped so the clip's upper-left reaches the page corner, and a further pan
    // that way answers 0.
    EXPECT_EQ(vui_pan_clip_size(POINT{-20000, -20000}, viewport), 1);
    RECT r = ClipSize(viewport);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(vui_pan_clip_size(POINT{-10, -10}, viewport), 0);
    EXPECT_EQ(vui_pan_clip_size(POINT{30000, 30000}, viewport), 1);
    r = ClipSize(viewport);
    EXPECT_EQ(r.right, 10000);
    EXPECT_EQ(r.bottom, 10000);
    // Device pans (printing bands) are not held at the edge.
    RECT step = {0, 100, 0, 0};
    // vui_pan moves by device units and is not clamped, so the bottom goes past 10000.
    EXPECT_EQ(vui_pan(viewport, &step), 1);
    EXPECT_GT(ClipSize(viewport).bottom, 10000);
}

TEST(KernelView, CallsThatChangeNothingAnswerZero)
{
    CKernelSession session;
    CRecordingTables tables;
    VuiHandle viewport = session.Open(kPage, tables);
    EXPECT_EQ(vui_zoom_extents(viewport), 0) << "attached at extents";
    // A factor of 1, 0 or a negative number leaves the view alone and answers 0.
    EXPECT_EQ(vui_zoom_in(viewport, 1), 0);
    EXPECT_EQ(vui_zoom_in(viewport, 0), 0);
    EXPECT_EQ(vui_zoom_in(viewport, -2), 0);
    EXPECT_EQ(vui_zoom_out(viewport, 0), 0);
    RECT before = ClipSize(viewport);
    double clip[4];
    vui_getPaperClip(viewport, clip);
    EXPECT_EQ(vui_setPaperClip(viewport, clip, 1, 1), 0);
    EXPECT_EQ(vui_set_background_rgb(viewport, 255, 255, 255), 0);
    EXPECT_EQ(vui_set_palette_type(viewport, 0), 0);
    EXPECT_EQ(vui_set_draw_mode(viewport, 0), 0);
    RECT size;
    vui_get_viewport_size(viewport, &size);
    EXPECT_EQ(vui_resize_viewport(viewport, &size), 0);
    EXPECT_TRUE(Same(ClipSize(viewport), before));
    // A zero answer here shows that no call above pushed a clip onto the history.
    EXPECT_EQ(vui_zoom_previous(viewport), 0) << "none of these pushed a clip";
}

TEST(KernelView, ZoomsStopAtTheStatedLimitsWithoutOverflow)
{
    CKernelSession session;
    CRecordingTables tables;
    // Far-away primitives, a huge arc and text: at the deepest zoom all of it
    // must reach the hooks cut to the window.
    VuiHandle viewport =
        session.Open(KtdPage("line -90000 -90001.25 90000 89998.75\narc 5.5 -90000 90004.25 0 180\nfill "
                             "on\ncircle 5.5 4.25 90000\n"
                             "fill off\nrect -90000 4 90000 4.5\npolygon -90000 0 90000 8.5 5.5 90000\n"
                             "polyline -90000 4.25 5.5 4.25 90000 4.26\ntext 5.5 4.25 0.2 0 \"deep\"\n"),
                     tables);
    const double maxZoom = StandInKernelGetLimits()->maxRasterZoom;
    int steps = 0;
    // Doubling until refused leaves the zoom within a factor of 2 of maxRasterZoom, which the next
    // two checks bound.
    while (vui_zoom_in(viewport, 2))
        ++steps;
    EXPECT_GT(steps, 5);
    EXPECT_LE(vui_get_zoom_absolute(viewport), maxZoom * (1 + 1e-9));
    EXPECT_GT(vui_get_zoom_absolute(viewport), maxZoom / 2);
    EXPECT_EQ(vui_zoom_point(viewport, POINT{10, 10}, 1), 0);
    ASSERT_EQ(session.Parse(viewport, tables), 1);
    for (const HookCall& c : tables.calls)
    {
        for (const POINT& p : c.points)
        {
            // The window is 1100 by 850, so any coordinate under 4000 shows the primitives were
            // cut near the window rather than passed at the far-off zoomed positions.
            EXPECT_LT(std::abs(p.x), 4000) << c.slot;
            EXPECT_LT(std::abs(p.y), 4000) << c.slot;
        }
        if (c.slot == VUI_DRAW_LINE)
        {
            EXPECT_LT(std::abs(c.record.shape.line.x1), 4000);
            EXPECT_LT(std::abs(c.record.shape.line.y2), 4000);
        }
    }
    EXPECT_FALSE(tables.Of(VUI_DRAW_LINE).empty());
    EXPECT_FALSE(tables.Of(VUI_DRAW_POLYGON).empty()) << "the filled circle and the polygon";
    EXPECT_GE(tables.Of(VUI_DRAW_POLYLINE).size(), 2u) << "the polyline and the arc laid out as one";
    EXPECT_FALSE(tables.Of(VUI_DRAW_RECTANGLE).empty());
    EXPECT_EQ(tables.Of(VUI_DRAW_ARC).size(), 0u) << "no radius beyond the hooks' integers";

    // Zooming out by 2 until refused, then once more, must keep answering 0.
    while (vui_zoom_out(viewport, 2))
        ;
    EXPECT_EQ(vui_zoom_out(viewport, 2), 0);
    vui_zoom_extents(viewport);
    double extents = vui_get_zoom_absolute(viewport);
    // From extents a factor of 20 is refused but 10 is accepted, so the least scale lies between
    // extents/20 and extents/10.
    EXPECT_EQ(vui_zoom_out(viewport, 20), 0) << "past the least scale";
    EXPECT_EQ(vui_zoom_out(viewport, 10), 1);
    EXPECT_NEAR(vui_get_zoom_absolute(viewport), extents / 10, 1e-9);
}

TEST(KernelView, AResizeKeepsTheScaleAndTheUpperLeftCorner)
{
    CKernelSession session;
    CRecordingTables tables;
    VuiHandle viewport = session.Open(kPage, tables, 800, 600);
    vui_zoom_in(viewport, 3);
    double before[4];
    vui_getPaperClip(viewport, before);
    double zoom = vui_get_zoom_absolute(viewport);
    RECT larger = {0, 0, 1000, 900};
    // Resizing answers 1 because the viewport size changed, even though the scale is kept.
    EXPECT_EQ(vui_resize_viewport(viewport, &larger), 1);
    double after[4];
    vui_getPaperClip(viewport, after);
    EXPECT_DOUBLE_EQ(vui_get_zoom_absolute(viewport), zoom);
    EXPECT_NEAR(after[0], before[0], 1e-9);
    // Index 0 is the left and index 3 the top of the paper clip, both held fixed; the width grows
    // by 1000/800, so 4 inches of page width becomes 5.
    EXPECT_NEAR(after[3], before[3], 1e-9);
    EXPECT_NEAR(after[2] - after[0], (before[2] - before[0]) * 1000 / 800, 1e-9);
}

TEST(KernelView, ZoomsAboutAPointKeepOrCentreIt)
{
    CKernelSession session;
    CRecordingTables tables;
    const int w = 1100, h = 850;
    VuiHandle viewport = session.Open(KtdPage("line 3 3 3 3\n"), tables, w, h);
    POINT at = ExpectedDevice(viewport, 3 / 11.0, 3 / 8.5, w, h);
    // Zooming in about the point keeps the page point under the same device pixel.
    EXPECT_EQ(vui_zoom_in_point(viewport, at, 2), 1);
    POINT still = ExpectedDevice(viewport, 3 / 11.0, 3 / 8.5, w, h);
    EXPECT_NEAR(still.x, at.x, 1);
    EXPECT_NEAR(still.y, at.y, 1);
    // With factor 1, zoom_point only recentres, moving the point to (550, 425).
    EXPECT_EQ(vui_zoom_point(viewport, at, 1), 1);
    POINT centred = ExpectedDevice(viewport, 3 / 11.0, 3 / 8.5, w, h);
    EXPECT_NEAR(centred.x, w / 2, 1);
    EXPECT_NEAR(centred.y, h / 2, 1);
    // zoom_width fits the page width to the window, so the clip spans 0 to 10000 across.
    EXPECT_EQ(vui_zoom_width(viewport), 1);
    RECT r = ClipSize(viewport);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 10000);
}
