/*
 * Tests of the select tool. The fixture places three probe boxes, two on the user's layer and one
 * on another author's, and installs the tool on the host. Each case drives presses, moves, drags
 * and the Control and Shift keys through the host. It then checks the selection, the bounds, the
 * page's action number and undo, the global edit state and drag handle, mouse capture, the calls
 * the recording canvas logged, and what the hooks recorded. Moved bounds are compared after
 * RoundedAsWritten, because a move leaves them rounded as the files keep them. A last test checks
 * that the idle tool only records the pointer.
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

// Bounds as the files keep them (six significant digits), within a unit of
// the last digit kept of the expected ones.
void ExpectKeptNear(const CDRect& actual, const CDRect& expected)
{
    // Rounding must leave the bounds unchanged, which shows the move stored values already
    // rounded; the tolerances then allow for that rounding of each corner.
    EXPECT_EQ(actual, RoundedAsWritten(actual));
    EXPECT_NEAR(actual.MinX(), expected.MinX(), 2e-6);
    EXPECT_NEAR(actual.MaxX(), expected.MaxX(), 2e-6);
    EXPECT_NEAR(actual.MinY(), expected.MinY(), 2e-6);
    EXPECT_NEAR(actual.MaxY(), expected.MaxY(), 2e-6);
}

// Boxes in pixels: a (100..200), b (300..400) on the user's layer, c
// (600..700) on another author's.
class SelectTool : public ToolTest
{
protected:
    SelectTool()
    {
        m_host.SetTool(&m_tool);
        // Corners are given top-left then bottom-right in pixels. The second argument puts a and b
        // on layer 0 and c on layer 1, and the third names each box for the band test.
        m_a = &AddProbe(CDRect(Corner(100, 200), Corner(200, 100)), 0, "a");
        m_b = &AddProbe(CDRect(Corner(300, 400), Corner(400, 300)), 0, "b");
        m_c = &AddProbe(CDRect(Corner(600, 700), Corner(700, 600)), 1, "c");
    }

    CSelectTool m_tool{&m_host};
    CProbeEntity* m_a;
    CProbeEntity* m_b;
    CProbeEntity* m_c;
};

TEST_F(SelectTool, AClickSelectsAndAClickOnTheSelectionKeepsItWithoutUndo)
{
    // An empty path makes this a plain click at (150, 150), inside a.
    m_host.Drag({150, 150}, std::vector<CLPoint>{});
    EXPECT_THAT(m_page.GetSelection(), ElementsAre(m_a));
    // With Shift, a click on b adds it to the selection instead of replacing a.
    m_canvas.SetKeys(false, true, false);
    m_host.Drag({350, 350}, std::vector<CLPoint>{});
    EXPECT_THAT(m_page.GetSelection(), ElementsAre(m_a, m_b));

    m_canvas.SetKeys(false, false, false);
    // Without Shift, a click on an entity that is already selected keeps the whole selection. No
    // action is recorded, nothing moves, the edit state returns to idle and the mouse is released.
    const int action = m_page.ActionNumber();
    const CDRect before = m_a->Bounds();
    m_host.Drag({150, 150}, std::vector<CLPoint>{});
    EXPECT_THAT(m_page.GetSelection(), ElementsAre(m_a, m_b));
    EXPECT_EQ(m_page.ActionNumber(), action);
    EXPECT_EQ(m_a->Bounds(), before);
    EXPECT_EQ(g_editState, kEditIdle);
    EXPECT_FALSE(m_canvas.HasCapture());
    ExpectSound();
}

TEST_F(SelectTool, ADragMovesTheSelectionAsOneUndoStep)
{
    m_page.SelectList(m_canvas, {m_a, m_b});
    const CDRect a = m_a->Bounds();
    const CDRect b = m_b->Bounds();
    const int action = m_page.ActionNumber();
    // The step runs from the press to the last point, (32, -20) pixels; the points in between must
    // not add to it.
    m_host.Drag({150, 150}, {{160, 150}, {170, 140}, {182, 130}});
    const CDPoint step = m_host.At(182, 130) - m_host.At(150, 150);
    // Moved bounds are kept as the files keep them, each step's.
    ExpectKeptNear(m_a->Bounds(), a + step);
    ExpectKeptNear(m_b->Bounds(), b + step);
    // Three moves over two entities still count as a single action.
    EXPECT_EQ(m_page.ActionNumber(), action + 1);
    ExpectSound();

    // Undo gives back the exact bounds from before the move, not rounded ones.
    m_page.Undo(m_canvas);
    EXPECT_EQ(m_a->Bounds(), a);
    EXPECT_EQ(m_b->Bounds(), b);
}

TEST_F(SelectTool, ShiftClickDropsAnEntityAndTheDragMovesTheRest)
{
    m_page.SelectList(m_canvas, {m_a, m_b});
    const CDRect a = m_a->Bounds();
    const CDRect b = m_b->Bounds();
    m_canvas.SetKeys(false, true, false);
    // The Shift press on an entity already selected drops it at once, before any move.
    m_host.Press({150, 150});
    EXPECT_THAT(m_page.GetSelection(), ElementsAre(m_b));
    m_host.Move({170, 150});
    m_host.Release({170, 150});
    EXPECT_EQ(m_a->Bounds(), a);
    // Only b follows the 20-pixel move to the right, rounded as the files keep it.
    EXPECT_EQ(m_b->Bounds(), RoundedAsWritten(b + (m_host.At(170, 150) - m_host.At(150, 150))));
    ExpectSound();
}

TEST_F(SelectTool, AControlDragMovesCopiesAndLeavesTheOriginals)
{
    // The note is marked valid so that the copy of a has one to take over.
    CEntityNote view;
    view.m_valid = true;
    m_a->AttachNote(view);
    m_page.SelectList(m_canvas, {m_a, m_b});
    const CDRect a = m_a->Bounds();
    const CDRect b = m_b->Bounds();
    // The first flag is Control; here a drag makes copies.
    m_canvas.SetKeys(true, false, false);
    m_host.Drag({150, 150}, {{150, 170}});
    const CDPoint step = m_host.At(150, 170) - m_host.At(150, 150);

    // The originals keep their places. The selection becomes the two copies, in the order of the
    // originals, moved by the step.
    EXPECT_EQ(m_a->Bounds(), a);
    EXPECT_EQ(m_b->Bounds(), b);
    const CEntityList copies = m_page.GetSelection();
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0]->Bounds(), RoundedAsWritten(a + step));
    EXPECT_EQ(copies[1]->Bounds(), RoundedAsWritten(b + step));
    EXPECT_TRUE(copies[0]->HasNote());
    // The copy gets a note of its own, with a number other than the original's, and the host's
    // note list is reported once.
    EXPECT_NE(copies[0]->NoteNumber(), m_a->NoteNumber());
    EXPECT_THAT(m_hooks.m_noteLists, ElementsAre(&m_host));
    ExpectSound();
}

TEST_F(SelectTool, ADragStopsExactlyAtThePageEdgeKeepingTheLayout)
{
    // The selection's box runs from pixel 100 to 400: dragged far right,
    // left, up and down it meets each edge.
    for (const CLPoint& to : {CLPoint(1020, 150), CLPoint(-500, 150), CLPoint(150, -900), CLPoint(150, 1023)})
    {
        SCOPED_TRACE(std::to_string(to.X()) + ", " + std::to_string(to.Y()));
        // Each pass restores the boxes and the selection, because the pass before moved them.
        m_a->AssignBounds(CDRect(Corner(100, 200), Corner(200, 100)));
        m_b->AssignBounds(CDRect(Corner(300, 400), Corner(400, 300)));
        m_page.SelectList(m_canvas, {m_a, m_b});
        const CDPoint offset = m_b->Bounds().LowCorner() - m_a->Bounds().LowCorner();
        // The drag passes (170, 170) before going far out, so the clamp applies to a drag already
        // under way.
        m_host.Drag({150, 150}, {{170, 170}, to});
        const CDRect box = m_page.SelectionBounds();
        EXPECT_TRUE(box.IsInUnitSquare());
        // At least one edge of the selection's box lies exactly on the page's border.
        EXPECT_TRUE(box.MinX() == 0.0 || box.MaxX() == 1.0 || box.MinY() == 0.0 || box.MaxY() == 1.0);
        // Within what the files keep of each corner.
        const CDPoint kept = m_b->Bounds().LowCorner() - m_a->Bounds().LowCorner();
        EXPECT_NEAR(kept.X(), offset.X(), 2e-6);
        EXPECT_NEAR(kept.Y(), offset.Y(), 2e-6);
    }
}

TEST_F(SelectTool, ABandSelectsTheEditableEntitiesInsideIt)
{
    struct Case
    {
        const char* name;
        bool shift;
        CLPoint from;
        CLPoint to;
        std::vector<std::string> selected;
    };
    // Boxes on another author's layer are never taken by a band: c is left out even when the band
    // holds it.
    const std::vector<Case> cases = {
        {"around a and b", false, {50, 50}, {450, 450}, {"a", "b"}},
        // Shift does not keep what was selected before: the band's contents
        // are the whole selection.
        {"with shift", true, {250, 250}, {450, 450}, {"b"}},
        {"over another author's layer", false, {550, 550}, {750, 750}, {}},
        {"around all", false, {50, 50}, {800, 800}, {"a", "b"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // a is selected before each case, so the Shift case shows that the earlier selection is
        // not kept.
        m_page.Select(m_canvas, m_a);
        m_canvas.SetKeys(false, c.shift, false);
        m_host.Drag(c.from, {c.to});
        std::vector<std::string> names;
        for (const CVectorEntity* e : m_page.GetSelection())
            names.push_back(static_cast<const CProbeEntity*>(e)->m_name);
        EXPECT_EQ(names, c.selected);
        // The band was drawn and erased: an even count of focus rectangles.
        EXPECT_EQ(m_canvas.CountOf("DrawFocusRect") % 2, 0);
        // Clearing the canvas makes each case count only its own focus rectangles.
        m_canvas.Clear();
    }
}

TEST_F(SelectTool, APressBesideThePageDoesNothing)
{
    m_page.Select(m_canvas, m_a);
    m_canvas.Clear();
    // x = -5 lies beside the page. No capture is taken, SetCapture is never called, and the button
    // is not recorded as down.
    m_host.Press({-5, 150});
    EXPECT_FALSE(m_canvas.HasCapture());
    EXPECT_FALSE(m_tool.IsLButtonDown());
    EXPECT_THAT(m_page.GetSelection(), ElementsAre(m_a));
    EXPECT_EQ(m_canvas.CountOf("SetCapture"), 0);
    // The release that follows changes nothing either.
    m_host.Release({-5, 150});
    EXPECT_THAT(m_page.GetSelection(), ElementsAre(m_a));
}

TEST_F(SelectTool, ABandReleasedBesideThePageEndsAtTheLastPointInside)
{
    m_host.Press({250, 250});
    m_host.Move({1023, 450});
    // Here x = 1100 is clamped to the right edge; x = 1023 came before it.
    m_host.Move({1100, 450});
    // The moves were clamped into the page, the release is beside it.
    m_host.Release({1500, 900});
    EXPECT_THAT(m_page.GetSelection(), ElementsAre(m_b));
    const CRecordingCanvas::Call* last = m_canvas.LastOf("DrawFocusRect");
    ASSERT_NE(last, nullptr);
    // The last band runs from the press to the right edge, x = 1.0, at the y of pixel 450. The
    // release at (1500, 900) did not move it. Only b, pixels 300 to 400, lies inside.
    EXPECT_EQ(last->WorldRect(), CDRect(m_host.At(250, 250), CDPoint(1.0, m_host.At(0, 450).Y())));
}

TEST_F(SelectTool, AHandleDragResizesTheOneSelectedEntityAcrossItsOppositeCorner)
{
    // A rectangle stands in for b because the probe boxes are not resized; it lies exactly over b
    // and becomes the only selection.
    auto rectangle = std::make_unique<CVectorRectangle>(m_b->Bounds(), ProbeProps(), nullptr);
    CVectorEntity* box = m_page.AddEntity(std::move(rectangle), false, false);
    m_page.Select(m_canvas, box);
    const int action = m_page.ActionNumber();
    // Handle 5, the bottom-right corner at pixel (400, 400), dragged inwards
    // and on past the top-left corner: the drag goes on with handle 1.
    m_host.Press({400, 400});
    EXPECT_EQ(g_editState, kEditHandle);
    EXPECT_EQ(g_dragHandle, 5);
    m_host.Move({350, 350});
    EXPECT_EQ(g_dragHandle, 5);
    // The opposite corner, pixel (300, 300), stays put while the dragged corner follows the
    // pointer.
    EXPECT_EQ(box->Bounds(), CDRect(Corner(300, 300), m_host.At(350, 350)));
    m_host.Move({250, 250});
    // At (250, 250) the pointer has passed the opposite corner, so the drag switches to handle 1.
    EXPECT_EQ(g_dragHandle, 1);
    m_host.Release({250, 250});
    // The box ends flipped but upright, from 250 to 350, and the resize is a single action.
    EXPECT_EQ(box->Bounds(), Span({250, 250}, {350, 350}));
    EXPECT_EQ(m_page.ActionNumber(), action + 1);
    EXPECT_FALSE(box->IsTracking());
    ExpectSound();
}

TEST_F(SelectTool, WithTwoSelectedAPressOnAHandleMovesBoth)
{
    m_page.SelectList(m_canvas, {m_a, m_b});
    const CDRect a = m_a->Bounds();
    const CDRect b = m_b->Bounds();
    // (400, 400) is a corner of b, but with two entities selected there is no resize, so the press
    // starts a move of both.
    m_host.Drag({400, 400}, {{420, 410}});
    const CDPoint step = m_host.At(420, 410) - m_host.At(400, 400);
    EXPECT_EQ(m_a->Bounds(), RoundedAsWritten(a + step));
    EXPECT_EQ(m_b->Bounds(), RoundedAsWritten(b + step));
}

TEST_F(SelectTool, TheHoverHooksNameWhatLiesUnderThePointer)
{
    m_a->Properties().SetAuthor("ann");
    m_a->Properties().SetTime(77);
    // (150, 150) lies over a, which is on the user's layer, so the hook reports it and the hover
    // cursor is shown.
    m_host.Move({150, 150});
    ASSERT_EQ(m_hooks.m_hovers.size(), 1u);
    EXPECT_EQ(m_hooks.m_hovers[0].layerName, "mine");
    EXPECT_EQ(m_hooks.m_hovers[0].author, "ann");
    EXPECT_EQ(m_hooks.m_hovers[0].time, 77);
    EXPECT_EQ(m_canvas.Cursor(), m_tool.HoverCursorId());

    // Another author's entity is reported but not offered for editing.
    m_host.Move({650, 650});
    EXPECT_EQ(m_hooks.m_hovers.back().layerName, "theirs");
    EXPECT_EQ(m_canvas.Cursor(), m_tool.CursorId());

    // Moving over empty page ends the hover once.
    m_host.Move({500, 900});
    EXPECT_EQ(m_hooks.m_hoverEnds, 1);

    // A layer index outside the table is named by the checked lookup.
    m_c->Properties().SetLayer(5);
    m_host.Move({650, 650});
    EXPECT_EQ(m_hooks.m_hovers.back().layerName, CEntityContainer::DefaultLayerName());
}

TEST_F(SelectTool, TheHandleUnderThePointerShowsItsCursor)
{
    m_page.Select(m_canvas, m_b);
    // (400, 300) is b's corner that takes handle number 3, so its handle cursor is shown.
    m_host.Move({400, 300});
    EXPECT_EQ(m_canvas.Cursor(), m_b->HandleCursor(3, m_canvas));
}

TEST(IdleTool, OnlyFollowsThePointer)
{
    CRecordingCanvas canvas(100, 100);
    CToolHookRecorder hooks;
    // Built with no host; the pointer move alone must not need one.
    CIdleTool tool(nullptr);
    tool.OnMouseMove(canvas, CDPoint(0.25, 0.75));
    // The point is recorded as given, and the cursor is left alone.
    EXPECT_EQ(g_currentPoint, CDPoint(0.25, 0.75));
    EXPECT_EQ(canvas.CountOf("SetCursor"), 0);
}

} // namespace
