/*
 * Tests of the polyline tool, driven through a test host that turns pixel presses, moves, drags
 * and double clicks into tool calls on a page, and checked by reading back the first entity on
 * that page. Build drags the first segment, then moves to each further vertex and clicks there, so
 * the rubber vertex is in place when a press fixes it. The cases cover the ways a polyline ends: a
 * double click, a press near the first vertex, FinishEntity and Cancel. They also cover polylines
 * too small to keep, the Shift constraint and presses beside the page. Expected page points come
 * from m_host.At for the same pixels.
 */
#include "polyline_tool.h"

#include "tool_testing.h"
#include "vector_polyline.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{

using testing::ElementsAre;
using testing::IsEmpty;

class PolylineTool : public ToolTest
{
protected:
    // m_tool is a member, so it is built before this body runs and its address can be handed to
    // the host here; every event the host sends later reaches it.
    PolylineTool() { m_host.SetTool(&m_tool); }

    // The first segment dragged from a to b (the rubber vertex follows to
    // b), then a click at every further vertex after moving there: each
    // press fixes the rubber vertex where it is and starts a new one.
    void Build(const CLPoint& a, const CLPoint& b, const std::vector<CLPoint>& clicks)
    {
        m_host.Drag(a, {b});
        for (const CLPoint& p : clicks)
        {
            m_host.Move(p);
            m_host.Press(p);
            m_host.Release(p);
        }
    }

    CVectorPolyline* Made() const
    {
        // Yields null when the page is empty or its first entity is not a polyline, so ASSERT_NE
        // on the result also checks what kind of entity the tool made.
        return m_page.Entities().empty() ? nullptr
                                         : dynamic_cast<CVectorPolyline*>(m_page.Entities().front().get());
    }

    // The tool keeps the host it was built with.
    CPolylineTool m_tool{&m_host};
};

TEST_F(PolylineTool, ADoubleClickEndsAClosedPolylineWithoutADuplicateVertex)
{
    // Taken before the first press, so the check below proves that the whole polyline, from first
    // press to double click, counts as one action.
    const int action = m_page.ActionNumber();
    // Fixes (100, 100), (300, 100) and (300, 300); the rubber vertex then follows the pointer.
    Build({100, 100}, {300, 100}, {{300, 100}, {300, 300}});
    // The double click: its first press fixed (300, 300) and appended the
    // rubber vertex a hair to the right, in the same pixel.
    m_host.DoubleClick({300, 300});
    m_host.Release({300, 300});
    CVectorPolyline* line = Made();
    ASSERT_NE(line, nullptr);
    // Three points, not four: the rubber vertex in the same pixel as (300, 300) was dropped rather
    // than kept as a duplicate.
    EXPECT_THAT(line->Points(), ElementsAre(m_host.At(100, 100), m_host.At(300, 100), m_host.At(300, 300)));
    EXPECT_TRUE(line->IsClosed());
    // Once finished, the tool lets go of the entity and of the mouse, and the new polyline becomes
    // the whole selection.
    EXPECT_EQ(m_tool.Entity(), nullptr);
    EXPECT_FALSE(m_canvas.HasCapture());
    EXPECT_THAT(m_page.GetSelection(), ElementsAre(line));
    EXPECT_EQ(m_page.ActionNumber(), action + 1);
    ExpectSound();

    // Undo marks the polyline deleted but leaves the object in place, so line can still be read
    // here.
    m_page.Undo(m_canvas);
    EXPECT_TRUE(line->IsDeleted());
}

TEST_F(PolylineTool, AnOpenToolLeavesThePolylineOpen)
{
    // The first test leaves this setting alone and gets a closed polyline, so passing 0 here is
    // what turns closing off.
    m_tool.SetClosed(0);
    Build({100, 100}, {300, 100}, {{300, 100}, {300, 300}});
    m_host.DoubleClick({300, 300});
    ASSERT_NE(Made(), nullptr);
    EXPECT_FALSE(Made()->IsClosed());
    // The duplicate rubber vertex is dropped for an open polyline as well.
    EXPECT_EQ(Made()->PointCount(), 3);
}

TEST_F(PolylineTool, ShiftKeepsTheRubberSegmentHorizontalOrVertical)
{
    m_host.Press({100, 100});
    // Only the second flag is set; the test name identifies it as Shift.
    m_canvas.SetKeys(false, true, false);
    m_host.Move({300, 120});
    const CDPoint first = m_host.At(100, 100);
    // From (100, 100) to (300, 120) the pointer moved mostly across, so the rubber vertex takes
    // the pointer's x and keeps the first vertex's y.
    EXPECT_EQ(Made()->Points().back(), CDPoint(m_host.At(300, 120).X(), first.Y()));
    m_host.Move({120, 300});
    // From (100, 100) to (120, 300) it moved mostly down, so the vertex keeps the first x and
    // takes the pointer's y.
    EXPECT_EQ(Made()->Points().back(), CDPoint(first.X(), m_host.At(120, 300).Y()));
    m_host.Release({120, 300});
}

TEST_F(PolylineTool, APressNearTheFirstVertexClosesThePolyline)
{
    Build({100, 100}, {300, 100}, {{300, 100}, {300, 300}});
    // Two pixels right of the first vertex and one below it, close enough that the press closes
    // the polyline instead of adding a vertex.
    m_host.Move({102, 101});
    m_host.Press({102, 101});
    m_host.Release({102, 101});
    CVectorPolyline* line = Made();
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(line->IsDeleted());
    EXPECT_TRUE(line->IsClosed());
    // Neither (102, 101) nor the rubber vertex was added.
    EXPECT_THAT(line->Points(), ElementsAre(m_host.At(100, 100), m_host.At(300, 100), m_host.At(300, 300)));
    EXPECT_EQ(m_tool.Entity(), nullptr);
    EXPECT_FALSE(m_canvas.HasCapture());
}

TEST_F(PolylineTool, ClosingAfterOneFixedVertexRemovesThePolyline)
{
    // Only the start is fixed, and the rubber vertex follows to (300, 100).
    m_host.Drag({100, 100}, {{300, 100}});
    m_host.Move({101, 101});
    m_host.Press({101, 101});
    m_host.Release({101, 101});
    ASSERT_NE(Made(), nullptr);
    // Closing with a single fixed vertex leaves nothing to keep, so the polyline is marked deleted
    // and nothing is selected.
    EXPECT_TRUE(Made()->IsDeleted());
    EXPECT_THAT(m_page.GetSelection(), IsEmpty());
    EXPECT_EQ(m_tool.Entity(), nullptr);
    EXPECT_FALSE(m_canvas.HasCapture());
    ExpectSound();
}

TEST_F(PolylineTool, AFirstSegmentWithinTheClickToleranceIsRemoved)
{
    // The end lies 3 and 4 pixels off the start, 5 pixels away, which is within the tolerance, so
    // the segment is dropped at release.
    m_host.Drag({100, 100}, {{103, 104}});
    ASSERT_NE(Made(), nullptr);
    EXPECT_TRUE(Made()->IsDeleted());
    EXPECT_EQ(m_tool.Entity(), nullptr);
    // Nothing is being built: the mouse is free again.
    EXPECT_FALSE(m_canvas.HasCapture());
    ExpectSound();
}

TEST_F(PolylineTool, APressBesideThePageNeitherStartsNorContinues)
{
    // x = -4 lies left of the page, so no entity is started.
    m_host.Press({-4, 100});
    EXPECT_TRUE(m_page.Entities().empty());
    m_host.Release({-4, 100});

    m_host.Drag({100, 100}, {{300, 100}});
    // x = 1100 lies beyond the right edge, so this press does not add a vertex and the count stays
    // at two.
    m_host.Move({1100, 300});
    m_host.Press({1100, 300});
    m_host.Release({1100, 300});
    ASSERT_NE(Made(), nullptr);
    EXPECT_EQ(Made()->PointCount(), 2);
    // The rubber vertex was clamped to the edge.
    EXPECT_EQ(Made()->Points().back().X(), 1.0);
}

TEST_F(PolylineTool, FinishDropsTheRubberVertex)
{
    Build({100, 100}, {300, 100}, {{300, 100}, {300, 300}});
    // The pointer moves the rubber vertex away, to a place that FinishEntity must not keep.
    m_host.Move({500, 500});
    m_tool.FinishEntity(m_canvas);
    ASSERT_NE(Made(), nullptr);
    EXPECT_THAT(Made()->Points(), ElementsAre(m_host.At(100, 100), m_host.At(300, 100), m_host.At(300, 300)));
    EXPECT_TRUE(Made()->IsClosed());
    EXPECT_FALSE(m_canvas.HasCapture());
    // The bounds span only the fixed vertices, not (500, 500).
    EXPECT_EQ(Made()->Bounds(), Span({100, 100}, {300, 300}));
}

TEST_F(PolylineTool, CancelForgetsThePolylineAsBuilt)
{
    // Only the first segment is built, so the tool still holds an unfinished polyline.
    Build({100, 100}, {300, 100}, {});
    m_tool.Cancel();
    // Cancel drops the tool's hold on the polyline and its button state, but leaves the entity and
    // its two points on the page.
    EXPECT_EQ(m_tool.Entity(), nullptr);
    EXPECT_FALSE(m_tool.IsLButtonDown());
    ASSERT_NE(Made(), nullptr);
    EXPECT_EQ(Made()->PointCount(), 2);
}

} // namespace
