/*
 * Tests the zoom-window and pan tools against a fake view, and the XOR rectangle helper they draw
 * bands with. The fixture builds a page, a recording canvas and a test host over them, and a fake
 * view. Each test sets a tool on the host and drives it with Press, Move, Release or Drag. It then
 * checks what the fake view recorded and which drawing calls reached the canvas. The fake view's
 * pan really moves the canvas view, so tests can check that device and page points still agree
 * afterwards.
 */
#include "view_tools.h"

#include "geometry_print.h"
#include "recording_canvas.h"
#include "tool_test_host.h"
#include "win_canvas_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{

using testing::ElementsAre;
using testing::IsEmpty;

// A view that records what the tools ask of it; a pan moves the canvas's
// view as the viewer's does.
class CFakeView : public CToolView
{
public:
    // Holds the canvas by reference, so the canvas must outlive the view; the fixture declares its
    // canvas before its view for this reason.
    explicit CFakeView(CCanvas& canvas) : m_canvas(canvas) {}

    void SetCurrentView(const CDRect& pageRect) override { m_views.push_back(pageRect); }
    void ZoomInAtPoint(int screenX, int screenY) override { m_zoomIns.push_back(CLPoint(screenX, screenY)); }
    void EnableZoomButtons() override { ++m_zoomButtons; }
    void SetZoomFlags(int kind) override { m_zoomKinds.push_back(kind); }
    // After the view's displacement grows by W(from) - W(to), the device point `to` shows W(to) +
    // shift = W(from), so the page point under `from` now sits under `to`.
    void PanByPixels(const CLPoint& from, const CLPoint& to) override
    {
        const COrientedRect region = m_canvas.ViewTransform();
        const CDPoint shift = m_canvas.DeviceToWorld(from) - m_canvas.DeviceToWorld(to);
        // Holds the result of the latest SetView only; each pan overwrites it.
        m_panned = m_canvas.SetView(
            COrientedRect::FromVectors(region.XVector(), region.YVector(), region.Displacement() + shift));
    }
    void UpdateScrollBars() override { ++m_scrollBarUpdates; }

    std::vector<CDRect> m_views;
    std::vector<CLPoint> m_zoomIns;
    int m_zoomButtons = 0;
    std::vector<int> m_zoomKinds;
    bool m_panned = false;
    int m_scrollBarUpdates = 0;

private:
    CCanvas& m_canvas;
};

class ViewTools : public testing::Test
{
protected:
    // Runs after every member is built, so the canvas it sets up is already the one the host and
    // view refer to.
    ViewTools() { ShowWholePage(m_canvas, 1024, 1024); }

    CToolHookRecorder m_hooks;
    CEntityContainer m_page{1};
    CRecordingCanvas m_canvas{1024, 1024};
    // The host and the view take references to the page and canvas, so those members must stay
    // declared above them.
    CTestToolHost m_host{m_page, m_canvas};
    CFakeView m_view{m_canvas};
};

// A move of three pixels on either axis is a click, which zooms in at the screen cursor and not at
// the press point; four pixels make a band from the press point to the release point. Either way
// the tool enables the zoom buttons once, sets the zoom-in kind and releases the capture.
TEST_F(ViewTools, AZoomDragOfThreePixelsIsAClickAndFourZoomToTheBand)
{
    struct Case
    {
        LONG dx;
        LONG dy;
        bool band;
    };
    // Gives the cursor a known place apart from the press point, so a click can be told from a
    // band by where it zooms.
    SetCursorPos(123, 45);
    for (const Case& c : {Case{3, 3, false}, Case{-3, 0, false}, Case{4, 0, true}, Case{0, -4, true}})
    {
        SCOPED_TRACE(std::to_string(c.dx) + ", " + std::to_string(c.dy));
        // A fresh view for each case keeps the recorded lists from carrying over from the one
        // before.
        CFakeView view(m_canvas);
        CZoomWindowTool tool(&m_host, &view);
        m_host.SetTool(&tool);
        m_host.Drag({500, 500}, {{500 + c.dx, 500 + c.dy}});
        if (c.band)
        {
            EXPECT_THAT(view.m_views, ElementsAre(CDRect(m_host.At(500, 500), m_host.At(500 + c.dx, 500 + c.dy))));
            EXPECT_THAT(view.m_zoomIns, IsEmpty());
        }
        else
        {
            EXPECT_THAT(view.m_views, IsEmpty());
            EXPECT_THAT(view.m_zoomIns, ElementsAre(CLPoint(123, 45)));
        }
        EXPECT_EQ(view.m_zoomButtons, 1);
        EXPECT_THAT(view.m_zoomKinds, ElementsAre(CToolView::kZoomIn));
        EXPECT_FALSE(m_canvas.HasCapture());
    }
}

TEST_F(ViewTools, AZoomBandPastThePageEdgeIsTakenAsDragged)
{
    CZoomWindowTool tool(&m_host, &m_view);
    m_host.SetTool(&tool);
    // The release at (1100, 1200) lies outside the 1024-pixel window, yet the band keeps that
    // corner and is not cut to the window.
    m_host.Drag({900, 900}, {{1000, 1000}, {1100, 1200}});
    EXPECT_THAT(m_view.m_views, ElementsAre(CDRect(m_host.At(900, 900), m_host.At(1100, 1200))));
    // The band last drawn, to the last move, is erased.
    const std::vector<CRecordingCanvas::Call> bands = m_canvas.CallsOf("DrawFocusRect");
    // A band drawn in XOR is erased by drawing the same rectangle again, so the last two calls
    // having one rectangle shows the band was erased.
    ASSERT_GE(bands.size(), 2u);
    EXPECT_EQ(bands.back().WorldRect(), bands[bands.size() - 2].WorldRect());
    EXPECT_EQ(bands.back().WorldRect(), CDRect(m_host.At(900, 900), m_host.At(1100, 1200)));
}

TEST_F(ViewTools, TheZoomBandIsDrawnAgainAfterARepaint)
{
    CZoomWindowTool tool(&m_host, &m_view);
    m_host.SetTool(&tool);
    // Before a press and right after it there is no band to draw, so neither of these repaints
    // draws one.
    tool.DrawFeedback(m_canvas);
    m_host.Press({100, 100});
    tool.DrawFeedback(m_canvas);
    EXPECT_EQ(m_canvas.CountOf("DrawFocusRect"), 0);
    m_host.Move({200, 300});
    m_canvas.Clear();
    tool.DrawFeedback(m_canvas);
    ASSERT_EQ(m_canvas.CountOf("DrawFocusRect"), 1);
    EXPECT_EQ(m_canvas.LastOf("DrawFocusRect")->WorldRect(), CDRect(m_host.At(100, 100), m_host.At(200, 300)));
    // Ends the drag so that the tool releases its capture.
    m_host.Release({200, 300});
}

TEST_F(ViewTools, CursorsOnAndOffThePage)
{
    CZoomWindowTool zoom(&m_host, &m_view);
    CPanTool pan(&m_view);
    struct Case
    {
        CMouseTool* tool;
        bool pressed;
        CLPoint at;
        int cursor;
    };
    // The zoom tool keeps its cursor off the page until a drag is under way; dragging off the page
    // then shows the arrow. The pan tool shows its cursor in every case shown.
    for (const Case& c : {Case{&zoom, false, {500, 500}, kCursorZoom}, Case{&zoom, false, {-50, 500}, kCursorZoom},
                          Case{&zoom, true, {500, 500}, kCursorZoom}, Case{&zoom, true, {-50, 500}, kCursorArrow},
                          Case{&pan, false, {-50, 500}, kCursorPan}, Case{&pan, true, {1500, 500}, kCursorPan}})
    {
        m_host.SetTool(c.tool);
        if (c.pressed)
            m_host.Press({500, 500});
        m_host.Move(c.at);
        EXPECT_EQ(m_canvas.Cursor(), c.cursor) << c.tool->CursorId() << " " << c.pressed << " " << c.at.X();
        // Releasing where the pointer ended leaves the tool unpressed for the next case.
        if (c.pressed)
            m_host.Release(c.at);
    }
}

TEST_F(ViewTools, ThePanKeepsTheGrabbedSpotUnderThePointer)
{
    // Zoomed in, so that the view can move over the page.
    ASSERT_TRUE(m_canvas.SetView(COrientedRect::FromVectors(CDPoint(0.5, 0.0), CDPoint(0.0, 0.5),
                                                           CDPoint(0.25, 0.25))));
    CPanTool pan(&m_view);
    m_host.SetTool(&pan);
    m_host.Press({500, 500});
    // The page point under the press; every later move must keep it under the pointer.
    const CDPoint grabbed = g_pressPoint;
    for (const CLPoint& to : {CLPoint(520, 510), CLPoint(560, 540), CLPoint(480, 470)})
    {
        m_host.Move(to);
        EXPECT_TRUE(m_view.m_panned);
        // The grabbed page point lies in the pointer's pixel.
        EXPECT_EQ(m_canvas.WorldToDevice(grabbed), m_canvas.WorldToDevice(m_host.At(to)));
        // The current point stays on the grabbed point because the view moves with the pointer,
        // not the point over the page.
        EXPECT_EQ(g_currentPoint, grabbed);
    }
    EXPECT_EQ(m_view.m_scrollBarUpdates, 0);
    m_host.Release({480, 470});
    // The scroll bars are updated once, on release, and not on every move.
    EXPECT_EQ(m_view.m_scrollBarUpdates, 1);
    EXPECT_FALSE(m_canvas.HasCapture());
}

TEST(DrawXorRectangle, DrawnTwiceItLeavesThePixelsAsTheyWere)
{
    wincanvastest::CPicture picture(64, 48);
    // A dark pixel on the rectangle's top edge, so the test also sees a non-white pixel come back
    // after two XORs.
    picture.Put(20, 10, 0x123456);
    const std::vector<uint32_t> before = picture.Pixels();
    HDC dc = picture.DC();
    HGDIOBJ pen = GetCurrentObject(dc, OBJ_PEN);
    HGDIOBJ brush = GetCurrentObject(dc, OBJ_BRUSH);
    const int mix = GetROP2(dc);

    DrawXorRectangle(dc, RECT{10, 10, 40, 30});
    // White XOR green.
    EXPECT_EQ(picture.At(25, 10), 0xFF00FFu);
    // Inside the rectangle the pixel stays white, so only the outline is drawn and nothing is
    // filled.
    EXPECT_EQ(picture.At(25, 20), 0xFFFFFFu);
    const RECT ink = wincanvastest::InkBox(picture);
    EXPECT_LE(ink.left, 10);
    EXPECT_GE(ink.right, 41);
    EXPECT_GE(ink.bottom, 31);
    // The helper must put back the pen, brush and mix mode it found in the DC.
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), brush);
    EXPECT_EQ(GetROP2(dc), mix);

    DrawXorRectangle(dc, RECT{10, 10, 40, 30});
    EXPECT_EQ(picture.Pixels(), before);
}

} // namespace
