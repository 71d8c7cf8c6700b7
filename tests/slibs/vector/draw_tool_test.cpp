/*
 * Checks the box-drawing tool by sending mouse gestures through the test host and then inspecting
 * the page it draws on. The fixture installs a CBoxTool on m_host. Each test presses, drags or
 * releases through the host, then checks the page's entities, selection, action number and undo,
 * the canvas capture and the expected sound. m_host, m_page and m_canvas are used here without
 * being declared in this fixture, so they come from ToolTest.
 */
#include "draw_tool.h"

#include "tool_testing.h"
#include "vector_rectangle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{

using testing::ElementsAre;
using testing::IsEmpty;

class DrawTool : public ToolTest
{
protected:
    // Members are initialised before this body runs, so m_tool already exists when it is handed to
    // the host. Press, Drag and Release on m_host act through whichever tool was set last.
    DrawTool() { m_host.SetTool(&m_tool); }

    // The entities drawn so far that are not deleted.
    CEntityList Live() const
    {
        // LiveEntities fills the list with entities that are not deleted. Undo only flags entities
        // as deleted, so Entities() alone would still count them.
        CEntityList live;
        m_page.LiveEntities(live);
        return live;
    }

    // The tool keeps the host it was built with, so it must be declared after whatever the host
    // depends on in ToolTest.
    CBoxTool m_tool{&m_host};
};

TEST_F(DrawTool, ADragMakesOneSelectedRectangleAsOneUndoStep)
{
    // The number is captured before the drag so the test can require exactly one new undo step for
    // the whole gesture.
    const int action = m_page.ActionNumber();
    // The press is at (100, 100), the pointer passes (150, 120) and the release is at (300, 200).
    // The expected bounds run from the press to the last point, and the intermediate point plays
    // no part in them.
    m_host.Drag({100, 100}, {{150, 120}, {300, 200}});
    ASSERT_EQ(m_page.Entities().size(), 1u);
    CVectorEntity* made = m_page.Entities().front().get();
    EXPECT_NE(dynamic_cast<CVectorRectangle*>(made), nullptr);
    EXPECT_EQ(made->Bounds(), Span({100, 100}, {300, 200}));
    EXPECT_THAT(m_page.GetSelection(), ElementsAre(made));
    EXPECT_EQ(m_page.ActionNumber(), action + 1);
    EXPECT_EQ(g_editState, kEditIdle);
    EXPECT_FALSE(m_canvas.HasCapture());
    ExpectSound();

    // Undo keeps the rectangle in Entities() and only flags it as deleted, so the pointer `made`
    // is still valid here.
    m_page.Undo(m_canvas);
    EXPECT_TRUE(made->IsDeleted());
}

TEST_F(DrawTool, AClickLeavesADeletedEntityAndNothingToUndoIntoView)
{
    // An empty list of moves means the press and the release fall on the same point, which is a
    // click.
    m_host.Drag({100, 100}, std::vector<CLPoint>{});
    ASSERT_EQ(m_page.Entities().size(), 1u);
    EXPECT_TRUE(m_page.Entities().front()->IsDeleted());
    EXPECT_THAT(m_page.GetSelection(), IsEmpty());
    EXPECT_FALSE(m_canvas.HasCapture());
    ExpectSound();
    // The click's entity is already deleted, so undoing the gesture leaves no live entity behind.
    m_page.Undo(m_canvas);
    EXPECT_THAT(Live(), IsEmpty());
}

TEST_F(DrawTool, ADragWithinSevenPixelsIsAClick)
{
    struct Case
    {
        LONG dx;
        LONG dy;
        bool shape;
    };
    // Six pixels on both axes is still a click, whatever the sign. Seven on either axis makes a
    // shape, so the test is per axis, not by distance.
    for (const Case& c : {Case{6, 6, false}, Case{0, 6, false}, Case{6, -6, false}, Case{7, 0, true},
                          Case{0, 7, true}, Case{-7, 3, true}, Case{3, -7, true}})
    {
        SCOPED_TRACE(std::to_string(c.dx) + ", " + std::to_string(c.dy));
        // The page is cleared between cases so that Live() counts only the shape from this case.
        m_page.Clear();
        m_host.Drag({500, 500}, {{500 + c.dx, 500 + c.dy}});
        EXPECT_EQ(Live().size(), c.shape ? 1u : 0u);
    }

    // On a canvas whose pixels are twice as high as wide, the tolerance is
    // the height of 7 pixels both ways: 13 pixels across are still a click.
    CRecordingCanvas wide(1024, 512);
    // A second host and tool are built over the 1024 by 512 canvas, but they still draw onto
    // m_page, so Live() sees their result.
    CTestToolHost host(m_page, wide);
    CBoxTool tool(&host);
    host.SetTool(&tool);
    m_page.Clear();
    host.Drag({500, 200}, {{513, 200}});
    EXPECT_THAT(Live(), IsEmpty());
    host.Drag({500, 200}, {{514, 200}});
    EXPECT_EQ(Live().size(), 1u);
}

TEST_F(DrawTool, ADragUpAndLeftSpansFromThePointerToThePress)
{
    // The release is up and to the left of the press. The bounds are still ordered minimum to
    // maximum, spanning (200, 100) to (400, 400).
    m_host.Drag({400, 400}, {{300, 350}, {200, 100}});
    ASSERT_EQ(Live().size(), 1u);
    EXPECT_EQ(Live().front()->Bounds(), Span({200, 100}, {400, 400}));
}

TEST_F(DrawTool, ADragPastTheEdgeStopsTheShapeThere)
{
    // The pointer ends at (1300, -200), past the right and top edges. The expected rectangle runs
    // from the world point of the press to (1.0, 1.0), so the shape is stopped at the page's
    // corner.
    m_host.Drag({900, 100}, {{1000, 50}, {1300, -200}});
    ASSERT_EQ(Live().size(), 1u);
    EXPECT_EQ(Live().front()->Bounds(), CDRect(m_host.At(900, 100), CDPoint(1.0, 1.0)));
    ExpectSound();
}

TEST_F(DrawTool, TheLayerIsShownAndTouchedBeforeTheShapeIsMade)
{
    CVectEntityProp properties;
    properties.SetLayer(1);
    m_host.SetProperties(properties);
    // Layer 1 is hidden in the host's shown set before the press, so the test can see the press
    // ask for it to be shown.
    m_host.m_shown.Set(1, false);
    m_host.Press({100, 100});
    // One request is recorded, for this page and layer 1, with the flag asking to show it.
    EXPECT_THAT(m_host.m_layerRequests, ElementsAre(CTestToolHost::LayerRequest{&m_page, 1, true}));
    EXPECT_TRUE(m_host.m_shown.Contains(1));
    ASSERT_FALSE(m_page.m_touchedLayers.empty());
    // The page records touched layers by name, and the name expected for the fixture page's layer
    // 1 is "theirs".
    EXPECT_EQ(m_page.m_touchedLayers.front(), "theirs");
    m_host.Release({100, 100});
}

TEST_F(DrawTool, TheRedoHistoryEndsWhenADrawGestureStarts)
{
    // A recorded change to the probe followed by an undo leaves one redo step. A bare press must
    // then be enough to discard it.
    CProbeEntity& probe = AddProbe(Box(0.5, 0.5, 0.6, 0.6));
    m_page.RecordUndo(&probe);
    probe.AssignBounds(Box(0.5, 0.5, 0.7, 0.7));
    m_page.Undo(m_canvas);
    ASSERT_TRUE(m_page.CanRedo());
    m_host.Press({100, 100});
    EXPECT_FALSE(m_page.CanRedo());
    m_host.Release({100, 100});
    ExpectSound();
}

TEST_F(DrawTool, AClickOfTheSelectToolAddsNoUndoStepToTheNextShape)
{
    CProbeEntity& probe = AddProbe(CDRect(Corner(600, 700), Corner(700, 600)));
    // The select tool is swapped in so that a click on the probe's middle, (650, 650), selects it.
    CSelectTool select(&m_host);
    m_host.SetTool(&select);
    m_host.Drag({650, 650}, std::vector<CLPoint>{});
    ASSERT_THAT(m_page.GetSelection(), ElementsAre(&probe));

    m_host.SetTool(&m_tool);
    const int action = m_page.ActionNumber();
    // Switching back to the box tool, the drag must add one action only. This shows the select
    // click left no pending undo step that merges with or adds to the shape.
    m_host.Drag({100, 100}, {{200, 200}, {300, 300}});
    EXPECT_EQ(m_page.ActionNumber(), action + 1);
    ExpectSound();
    m_page.Undo(m_canvas);
    // Undoing the shape leaves exactly the probe live, so nothing from the select click was undone
    // along with it.
    EXPECT_THAT(Live(), ElementsAre(&probe));
}

TEST_F(DrawTool, APressBesideThePageDoesNothing)
{
    CProbeEntity& probe = AddProbe(Box(0.5, 0.5, 0.6, 0.6));
    m_page.Select(m_canvas, &probe);
    // x = -3 lies left of the page. The press takes no capture and keeps the selection, and the
    // release then adds no entity and deletes nothing.
    m_host.Press({-3, 100});
    EXPECT_FALSE(m_canvas.HasCapture());
    EXPECT_THAT(m_page.GetSelection(), ElementsAre(&probe));
    m_host.Release({-3, 100});
    EXPECT_EQ(m_page.Entities().size(), 1u);
    EXPECT_FALSE(probe.IsDeleted());
}

} // namespace
