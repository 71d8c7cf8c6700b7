// What the viewer window shows of its page: the zoom commands and their
// record, resizing, the scroll bars and scroll steps, and the markup's view
// of the page in both directions.

#include "kern_view_testing.h"

#include "kernel_calls_testing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace
{

using namespace kernviewtest;
using testing::ElementsAre;

// Keeps, in recorded order, the calls whose text starts with the name followed by "(". Adding the
// parenthesis keeps "vui_zoom" from matching "vui_zoom_in(...)". The result is empty when nothing
// matches.
std::vector<std::string> Named(const std::vector<std::string>& calls, const std::string& name)
{
    std::vector<std::string> found;
    for (const std::string& c : calls)
        if (c.rfind(name + "(", 0) == 0)
            found.push_back(c);
    return found;
}

// Viewport and ClipSize read m_view's viewport, so they need OpenPage, or a view made some other
// way, to have run first.
class KernViewZoomTest : public KernViewTest
{
protected:
    // Shows the text as "page.ktd". By default that is kVectorPage in a kWidth by kHeight window.
    void OpenPage(const std::string& text = kVectorPage, int width = kWidth, int height = kHeight)
    {
        ASSERT_NO_FATAL_FAILURE(ShowDocument("page.ktd", text, width, height));
    }
    VuiHandle Viewport() const { return m_view->GetViewport()->GetHandle(); }
    // The left and top of this rectangle are the scroll offsets, in clip units, that the tests
    // compare. The width shown is right minus left.
    RECT ClipSize() const
    {
        RECT clip = {};
        m_view->GetViewport()->GetClipSize(&clip);
        return clip;
    }
};

// Each case first drives the kernel directly until that zoom can change nothing. The view's own
// zoom must then still set its command and flag, and it must enable no button.
TEST_F(KernViewZoomTest, AZoomThatChangesNothingStillRecordsItself)
{
    OpenPage();
    control.hasToolBar = true;
    struct Case
    {
        const char* what;
        std::function<void()> exhaust; // until the kernel changes nothing
        std::function<void()> zoom;
        int command;
        int flags;
    } cases[] = {
        {"extents", [&] { vui_zoom_extents(Viewport()); }, [&] { m_view->ZoomExtents(); },
         ID_ZOOM_EXTENTS_DONE, CKernView::kZoomExtentsFlag},
        {"in",
         [&]
         {
             // vui_zoom_in returns true while it still zooms, so looping to false leaves the
             // viewport at its limit. The next two cases do the same for zooming out and for the
             // zoom history.
             while (vui_zoom_in(Viewport(), CKernView::kZoomStep))
             {
             }
         },
         [&] { m_view->ZoomIn(); }, ID_ZOOM_IN, CKernView::kZoomInFlag},
        {"out",
         [&]
         {
             while (vui_zoom_out(Viewport(), CKernView::kZoomStep))
             {
             }
         },
         [&] { m_view->ZoomOut(); }, ID_ZOOM_OUT, CKernView::kZoomOutFlag},
        {"previous",
         [&]
         {
             while (vui_zoom_previous(Viewport()))
             {
             }
         },
         [&] { m_view->ZoomPrevious(); }, ID_ZOOM_PREVIOUS_DONE, CKernView::kZoomPreviousFlag},
    };
    for (const Case& c : cases)
    {
        // Exhausting comes before the flags and the log are cleared, so only the view's own zoom
        // is checked.
        c.exhaust();
        m_view->SetZoomFlags(0);
        log.clear();
        c.zoom();
        EXPECT_EQ(m_view->GetCurrentCommand(), c.command) << c.what;
        EXPECT_EQ(m_view->GetZoomFlags(), c.flags) << c.what;
        EXPECT_TRUE(Matching(log, "EnableButton").empty()) << c.what << ": nothing changed";
        // Only the extents case checks the whole log, and SelectTool 0 must be its only entry.
        if (c.command == ID_ZOOM_EXTENTS_DONE)
        {
            EXPECT_THAT(log, ElementsAre("SelectTool 0")) << "zoom extents resets the tool";
        }
    }
}

TEST_F(KernViewZoomTest, ZoomsSetTheToolBarButtons)
{
    // A square page: its width and its extents are two zooms.
    OpenPage("ktd 1\npaper 0 0 4 4\npage\nimage vector\nline 0 0 4 4\n");
    control.hasToolBar = true;
    log.clear();
    m_view->ZoomIn();
    m_view->ZoomWidth();
    m_view->ZoomExtents();
    // Three zooms give six entries, two per zoom, so each zoom sets both buttons. The last two
    // pairs differ because the width and the extents of a square page are different zooms.
    EXPECT_THAT(Matching(log, "EnableButton"),
                ElementsAre("EnableButton 32791 on", "EnableButton 32792 on", "EnableButton 32791 on",
                            "EnableButton 32792 off", "EnableButton 32791 off", "EnableButton 32792 on"));
}

TEST_F(KernViewZoomTest, ResizingWithTheWholePageVisibleFitsItAgain)
{
    OpenPage();
    // The page is wholly visible at this point, so a resize to 400 by 200 refits it by stepping
    // back and then zooming to extents.
    const auto whole = CallsOf([&] { SetWindowPos(m_view->m_hWnd, nullptr, 0, 0, 400, 200, SWP_NOZORDER); });
    const std::vector<std::string> expected = {"vui_zoom_previous", "vui_zoom_extents"};
    std::vector<std::string> zooms;
    // Each call's arguments are cut off at "(" so that only the zoom names are compared.
    for (const std::string& c : whole)
        if (c.rfind("vui_zoom_", 0) == 0)
            zooms.push_back(c.substr(0, c.find('(')));
    EXPECT_EQ(zooms, expected);
    EXPECT_EQ(Named(whole, "vui_resize_viewport").size(), 1u);
    // The client width is the window width less the vertical scroll bar.
    EXPECT_EQ(m_view->GetClientSize().cx, 400 - GetSystemMetrics(SM_CXVSCROLL));
    EXPECT_TRUE(m_view->IsDirty());

    // After two zoom ins only part of the page shows, so the next resize changes the viewport but
    // not the zoom.
    m_view->ZoomIn();
    m_view->ZoomIn();
    const auto part = CallsOf([&] { SetWindowPos(m_view->m_hWnd, nullptr, 0, 0, 300, 220, SWP_NOZORDER); });
    EXPECT_TRUE(Named(part, "vui_zoom_extents").empty()) << "a part of the page stays as it is";
    EXPECT_EQ(Named(part, "vui_resize_viewport").size(), 1u);
}

TEST_F(KernViewZoomTest, ALineScrollAtTheEdgeIsClampedNotRaised)
{
    // 25 raster pixels an inch: after one zoom in, a raster pixel is four
    // device pixels, 100 clip units, the least scroll step.
    OpenPage("ktd 1\npaper 0 0 4 3\nresolution 25\npage\nimage vector\nline 0 0 4 3\n");
    m_view->ZoomIn();
    // Pans by 50 minus the current left, aiming the left edge at 50. The asserts then require it
    // to lie strictly between 0 and the 100-unit least step.
    vui_pan_clip_size(POINT{50 - ClipSize().left, 0}, Viewport());
    m_view->UpdateScrollBars();
    const int left = ClipSize().left;
    ASSERT_GT(left, 0);
    ASSERT_LT(left, 100);
    // A line up from a left under 100 pans by exactly minus left, landing at 0, rather than by the
    // full least step. It also sets kScrolled as the only zoom flag.
    const auto calls = CallsOf([&] { m_view->HScroll(SB_LINEUP, 0); });
    EXPECT_THAT(Named(calls, "vui_pan_clip_size"), ElementsAre("vui_pan_clip_size((" + std::to_string(-left) +
                                                               ",0), " + std::to_string(Viewport()) + ")"));
    EXPECT_EQ(ClipSize().left, 0);
    EXPECT_EQ(m_view->GetZoomFlags(), CKernView::kScrolled);
    // At the edge a further line scroll does nothing.
    const auto again = CallsOf([&] { m_view->HScroll(SB_LINEUP, 0); });
    EXPECT_TRUE(Named(again, "vui_pan_clip_size").empty());
    // Away from the edge a step below the least is raised to it.
    m_view->ZoomIn();
    m_view->ZoomIn();
    m_view->ZoomIn();
    m_view->ZoomIn();
    vui_pan_clip_size(POINT{2000, 0}, Viewport());
    const auto raised = CallsOf([&] { m_view->HScroll(SB_LINEDOWN, 0); });
    ASSERT_EQ(Named(raised, "vui_pan_clip_size").size(), 1u);
    const RECT clip = ClipSize();
    // The least step is the clip units per device pixel times the absolute zoom. The expected step
    // is the larger of that and a tenth of the clip width without the vertical bar's share.
    const int least = static_cast<int>(static_cast<double>(clip.right - clip.left) / kWidth *
                                       vui_get_zoom_absolute(Viewport()));
    const int step = (clip.right - clip.left - m_view->GetVertScrollBarShare(clip)) / 10;
    EXPECT_EQ(Named(raised, "vui_pan_clip_size")[0], "vui_pan_clip_size((" +
                                                         std::to_string(std::max(step, least)) + ",0), " +
                                                         std::to_string(Viewport()) + ")");
}

TEST_F(KernViewZoomTest, APageOfFewerThanTwentyClipUnitsScrollsByOne)
{
    // A large page, zoomed until the window shows under 20 clip units of it
    // but a raster pixel is still less than a unit.
    OpenPage("ktd 1\npaper 0 0 200 150\nresolution 100\npage\nimage vector\nline 0 0 200 150\n");
    RECT clip = ClipSize();
    // Zooms the viewport directly until the clip is narrower than 20 units, stopping early if a
    // zoom fails. The ASSERT_LT then catches that early stop.
    while (clip.right - clip.left >= 20 && m_view->GetViewport()->ZoomIn(CKernView::kZoomStep))
        clip = ClipSize();
    ASSERT_LT(clip.right - clip.left, 20);
    ASSERT_GT(clip.left, 1);
    // Below 20 units a line scroll moves by exactly one unit in either direction.
    m_view->HScroll(SB_LINEDOWN, 0);
    EXPECT_EQ(ClipSize().left, clip.left + 1);
    clip = ClipSize();
    m_view->VScroll(SB_LINEUP, 0);
    EXPECT_EQ(ClipSize().top, clip.top - 1);
}

TEST_F(KernViewZoomTest, AnAxisShownWholeGivesADisabledBarAtTwoOfOneToThree)
{
    // A square page in a wide window: the page's width shows whole with room.
    OpenPage("ktd 1\npaper 0 0 3 3\npage\nimage vector\nline 0 0 3 3\n");
    int low = 0;
    int high = 0;
    GetScrollRange(m_view->m_hWnd, SB_HORZ, &low, &high);
    // When the page's width fits, the horizontal bar has the range 1 to 3 with its position at 2.
    // Both arrow states, indices 1 and 5, are unavailable.
    EXPECT_EQ(low, 1);
    EXPECT_EQ(high, 3);
    EXPECT_EQ(GetScrollPos(m_view->m_hWnd, SB_HORZ), 2);
    SCROLLBARINFO info = {};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetScrollBarInfo(m_view->m_hWnd, OBJID_HSCROLL, &info));
    EXPECT_EQ(info.rgstate[1] & STATE_SYSTEM_UNAVAILABLE, STATE_SYSTEM_UNAVAILABLE);
    EXPECT_EQ(info.rgstate[5] & STATE_SYSTEM_UNAVAILABLE, STATE_SYSTEM_UNAVAILABLE);

    m_view->ZoomIn();
    m_view->ZoomIn();
    Paint();
    const RECT clip = ClipSize();
    GetScrollRange(m_view->m_hWnd, SB_HORZ, &low, &high);
    // Once zoomed in, the range is in clip units: from 0 to kClipSpan less the width shown, with
    // the position equal to the clip's left.
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, CKernView::kClipSpan - (clip.right - clip.left));
    EXPECT_EQ(GetScrollPos(m_view->m_hWnd, SB_HORZ), clip.left);
}

TEST_F(KernViewZoomTest, AThumbPositionScrollsNeitherWayAndRefreshesOnlyTheVerticalBar)
{
    OpenPage();
    m_view->ZoomIn();
    // SB_THUMBPOSITION makes no kernel call horizontally. Vertically it only reads the clip size
    // once.
    const auto horizontal = CallsOf([&] { m_view->HScroll(SB_THUMBPOSITION, 10); });
    EXPECT_TRUE(horizontal.empty());
    const auto vertical = CallsOf([&] { m_view->VScroll(SB_THUMBPOSITION, 10); });
    EXPECT_THAT(vertical, ElementsAre(testing::StartsWith("vui_get_clip_size(")));

    // Tracking the thumb moves to the position, past the other checks.
    const RECT clip = ClipSize();
    // SB_THUMBTRACK sets the left to the given position exactly, with no clamping to a step.
    m_view->HScroll(SB_THUMBTRACK, clip.left + 50);
    EXPECT_EQ(ClipSize().left, clip.left + 50);
}

TEST_F(KernViewZoomTest, ZoomByFactorZoomsInFromOneAndOutFromMinusOne)
{
    OpenPage();
    const std::string h = std::to_string(Viewport());
    struct Case
    {
        double factor;
        std::vector<std::string> calls;
        int command;
        int flags;
    } cases[] = {
        {2.0, {"vui_zoom_in(" + h + ", 2)"}, ID_ZOOM_IN, CKernView::kZoomInFlag},
        {-2.0, {"vui_zoom_out(" + h + ", 2)"}, ID_ZOOM_OUT, CKernView::kZoomOutFlag},
        {-1.0, {"vui_zoom_out(" + h + ", 1)"}, ID_ZOOM_OUT, CKernView::kZoomOutFlag},
        {0.5, {}, -1, -1},
        {-0.5, {}, -1, -1},
    };
    for (const Case& c : cases)
    {
        // The -1 flag value marks "untouched", which the cases for 0.5 and -0.5 expect to survive.
        // Their command is not checked.
        m_view->SetZoomFlags(-1);
        std::vector<std::string> zooms;
        for (const std::string& call : CallsOf([&] { m_view->ZoomByFactor(c.factor); }))
            if (call.rfind("vui_zoom_", 0) == 0)
                zooms.push_back(call);
        EXPECT_EQ(zooms, c.calls) << c.factor;
        EXPECT_EQ(m_view->GetZoomFlags(), c.flags) << c.factor;
        if (c.command != -1)
        {
            EXPECT_EQ(m_view->GetCurrentCommand(), c.command) << c.factor;
        }
    }
}

TEST_F(KernViewZoomTest, ASquareInAWideWindowWidensAboutItsCentre)
{
    // A 4 by 3 page in a 2:1 window. The shares 0.25 to 0.75 are 1 to 3 inches across and 0.75 to
    // 2.25 up, which is 2 by 1.5 inches.
    OpenPage(kVectorPage, 400, 200);
    m_view->SetCurrentView(CDRect(CDPoint(0.25, 0.25), CDPoint(0.75, 0.75)));
    EXPECT_EQ(m_view->GetCurrentCommand(), 0);
    double clip[4] = {};
    ASSERT_TRUE(m_view->GetPaperClip(clip));
    // 2 by 1.5 inches of paper in a window twice as wide as high.
    EXPECT_NEAR(clip[0], 0.5, 1e-6);
    EXPECT_NEAR(clip[1], 0.75, 1e-6);
    EXPECT_NEAR(clip[2], 3.5, 1e-6);
    EXPECT_NEAR(clip[3], 2.25, 1e-6);
    EXPECT_TRUE(m_view->IsDirty());
}

TEST_F(KernViewZoomTest, TheCurrentViewFollowsTheOrientation)
{
    OpenPage();
    // The clip's shares of the shown page are (a, b) across and (c, d) up;
    // the corners the markup's view takes from them by orientation.
    struct Case
    {
        int orientation;
        std::function<CDPoint(double, double, double, double)> origin, xEnd, yEnd;
    } cases[] = {
        {0, [](double a, double, double c, double) { return CDPoint(a, c); },
         [](double, double b, double c, double) { return CDPoint(b, c); },
         [](double a, double, double, double d) { return CDPoint(a, d); }},
        {1, [](double a, double, double c, double) { return CDPoint(1 - c, a); },
         [](double, double b, double c, double) { return CDPoint(1 - c, b); },
         [](double a, double, double, double d) { return CDPoint(1 - d, a); }},
        {2, [](double a, double, double c, double) { return CDPoint(1 - a, 1 - c); },
         [](double, double b, double c, double) { return CDPoint(1 - b, 1 - c); },
         [](double a, double, double, double d) { return CDPoint(1 - a, 1 - d); }},
        {3, [](double a, double, double c, double) { return CDPoint(c, 1 - a); },
         [](double, double b, double c, double) { return CDPoint(c, 1 - b); },
         [](double a, double, double, double d) { return CDPoint(d, 1 - a); }},
    };
    const auto near = [](const CDPoint& p, const CDPoint& q)
    { return std::fabs(p.X() - q.X()) < 1e-9 && std::fabs(p.Y() - q.Y()) < 1e-9; };
    for (const Case& c : cases)
    {
        m_view->SetOrientation(c.orientation);
        ASSERT_EQ(m_view->GetOrient(), c.orientation);
        double limits[4] = {};
        ASSERT_TRUE(m_view->GetPaperLimits(limits));
        const double width = limits[2] - limits[0];
        const double height = limits[3] - limits[1];
        // Asks for the box from 25% to 50% of the limits on each axis. The clip is read back
        // because the view may adjust it.
        const double wanted[4] = {limits[0] + width * 0.25, limits[1] + height * 0.25,
                                  limits[0] + width * 0.5, limits[1] + height * 0.5};
        m_view->SetPaperClip(wanted);
        double clip[4] = {};
        ASSERT_TRUE(m_view->GetPaperClip(clip));
        const double a = (clip[0] - limits[0]) / width;
        const double b = (clip[2] - limits[0]) / width;
        const double cc = (clip[1] - limits[1]) / height;
        const double d = (clip[3] - limits[1]) / height;
        // A clip with area keeps the three corners distinct, so a swapped corner cannot pass by
        // coincidence.
        ASSERT_NE(a, b);
        ASSERT_NE(cc, d);
        const COrientedRect view = m_view->GetCurrentView();
        // For example, at orientation 1 the origin is (1 - c, a), the start of the clip's vertical
        // share measured from the other side.
        EXPECT_TRUE(near(view.Corner00(), c.origin(a, b, cc, d))) << c.orientation;
        EXPECT_TRUE(near(view.Corner10(), c.xEnd(a, b, cc, d))) << c.orientation;
        EXPECT_TRUE(near(view.Corner01(), c.yEnd(a, b, cc, d))) << c.orientation;
    }
}

TEST_F(KernViewZoomTest, WithoutASizeNothingIsMeasuredByIt)
{
    // A window that never had a size.
    m_view = std::make_unique<CKernView>(GetKern(), &control);
    control.view = m_view.get();
    ASSERT_EQ(m_view->OpenDocument(WriteDocument("page.ktd", kVectorPage).c_str()), 1);
    RECT none = {0, 0, 0, 0};
    // Made with an empty rectangle, the view reports a client width of -1. Draw still attaches the
    // document.
    m_view->Create(m_parent, none, nullptr, WS_CHILD | WS_VISIBLE);
    ASSERT_EQ(m_view->GetClientSize().cx, -1);
    const RECT area = {0, 0, kWidth, kHeight};
    m_view->Draw(m_view->m_hWnd, m_view->ViewDC(), area);
    ASSERT_TRUE(m_view->IsAttached());
    const RECT clip = ClipSize();
    EXPECT_EQ(m_view->GetHorzScrollBarShare(clip), 0);
    EXPECT_EQ(m_view->GetVertScrollBarShare(clip), 0);
    const auto calls = CallsOf(
        [&]
        {
            m_view->PanByPixels(CLPoint(10, 10), CLPoint(30, 40));
            m_view->HScroll(SB_LINEDOWN, 0);
            m_view->VScroll(SB_PAGEUP, 0);
        });
    // With no size, panning and both kinds of scroll make no pan call.
    EXPECT_TRUE(Named(calls, "vui_pan_clip_size").empty());

    // A rectangle without area has no view either.
    const auto empty = CallsOf([&] { m_view->SetCurrentView(CDRect(CDPoint(0.5, 0.5), CDPoint(0.5, 0.5))); });
    // A rectangle of zero area sets no paper clip.
    EXPECT_TRUE(Named(empty, "vui_setPaperClip").empty());
}

TEST_F(KernViewZoomTest, PanningByPixelsMovesTheClipByTheirShare)
{
    OpenPage();
    m_view->ZoomIn();
    const RECT clip = ClipSize();
    // Dragging from (100,100) to (68,124) is -32 by +24 device pixels. The clip's left moves +32
    // pixels' share and its top -24, each share truncated by integer division.
    m_view->PanByPixels(CLPoint(100, 100), CLPoint(68, 124));
    const RECT moved = ClipSize();
    EXPECT_EQ(moved.left - clip.left, 32 * (clip.right - clip.left) / kWidth);
    EXPECT_EQ(moved.top - clip.top, -24 * (clip.bottom - clip.top) / kHeight);
}

} // namespace
