/*
 * Tests two drawing tools driven through a ToolTest host. The elliptic arc tool makes an arc from
 * one drag over its bounds, and the three-point arc tool builds one from two presses and a drag.
 * Each test feeds presses, moves and releases to m_host, then checks the page's entities,
 * selection and action number, the canvas capture and the sound. A counting arc subclass, made
 * through an overridden CreateEntity, checks that an arc not yet in the page is destroyed by
 * Cancel or with its tool.
 */
#include "arc_tool.h"

#include "tool_testing.h"
#include "vector_arc.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{

using testing::ElementsAre;
using testing::IsEmpty;

class EllipticArcTool : public ToolTest
{
protected:
    // m_tool is built with &m_host before this body runs, so the host gets a complete tool.
    EllipticArcTool() { m_host.SetTool(&m_tool); }

    // The arc of a drag from (200, 200) to (600, 500), selected.
    CVectorEllipticArc& DrawArc(const CLPoint& from = {200, 200}, const CLPoint& to = {600, 500})
    {
        m_host.Drag(from, {{400, 300}, to});
        // The drawn arc is the page's last entity, and the cast assumes the tool made an elliptic
        // arc.
        return *dynamic_cast<CVectorEllipticArc*>(m_page.Entities().back().get());
    }

    CLPoint PixelOf(const CDPoint& point) const { return m_canvas.WorldToDevice(point); }

    CEllipticArcTool m_tool{&m_host};
};

TEST_F(EllipticArcTool, ANewArcRunsFrom45To195DegreesOnItsBounds)
{
    // Taken before drawing so the check below shows that one drag adds exactly one action step.
    const int action = m_page.ActionNumber();
    CVectorEllipticArc& arc = DrawArc();
    EXPECT_EQ(arc.Bounds(), Span({200, 200}, {600, 500}));
    ASSERT_EQ(arc.ReferenceAngles().size(), 2u);
    EXPECT_EQ(arc.ReferenceAngles()[0].Degrees(), 45.0);
    EXPECT_EQ(arc.ReferenceAngles()[1].Degrees(), 195.0);
    CDPoint start;
    CDPoint end;
    // The expected ends are computed the same way from the bounds, so the stored reference points
    // must equal PointAt of the stored angles exactly.
    CVectorEllipticArc::PointAt(arc.Bounds(), CAngle(45.0), start);
    CVectorEllipticArc::PointAt(arc.Bounds(), CAngle(195.0), end);
    EXPECT_THAT(arc.ReferencePoints(), ElementsAre(start, end));
    EXPECT_TRUE(arc.IsValidArc());
    EXPECT_THAT(m_page.GetSelection(), ElementsAre(&arc));
    EXPECT_EQ(m_page.ActionNumber(), action + 1);
    EXPECT_EQ(m_tool.Entity(), nullptr);
    EXPECT_FALSE(m_canvas.HasCapture());
    ExpectSound();
}

TEST_F(EllipticArcTool, AClickLeavesNoArc)
{
    // A drag of only (2, 3) pixels counts as a click: the arc stays in the page, marked deleted
    // and unselected.
    m_host.Drag({300, 300}, {{302, 303}});
    ASSERT_EQ(m_page.Entities().size(), 1u);
    EXPECT_TRUE(m_page.Entities().front()->IsDeleted());
    EXPECT_THAT(m_page.GetSelection(), IsEmpty());
    EXPECT_FALSE(m_canvas.HasCapture());
    ExpectSound();
}

TEST_F(EllipticArcTool, APressOnAHandleAdjustsTheSelectedArcAsOneUndoStep)
{
    CVectorEllipticArc& arc = DrawArc();
    // Another tool's gesture in between leaves the shared state its own.
    CBoxTool box(&m_host);
    m_host.SetTool(&box);
    m_host.Drag({800, 800}, {{900, 900}});
    m_page.Select(m_canvas, &arc);
    m_host.SetTool(&m_tool);

    const size_t count = m_page.Entities().size();
    const int action = m_page.ActionNumber();
    const CDRect before = arc.Bounds();
    // Handle 5, the bottom-right corner.
    m_host.Drag({600, 500}, {{650, 520}, {700, 550}});
    EXPECT_EQ(m_page.Entities().size(), count);
    EXPECT_EQ(arc.Bounds(), Span({200, 200}, {700, 550}));
    EXPECT_EQ(m_page.ActionNumber(), action + 1);
    EXPECT_FALSE(arc.IsDeleted());
    EXPECT_FALSE(arc.IsTracking());
    EXPECT_FALSE(m_canvas.HasCapture());
    ExpectSound();

    // The whole adjustment, with its intermediate move, is undone in one step.
    m_page.Undo(m_canvas);
    EXPECT_EQ(arc.Bounds(), before);
}

TEST_F(EllipticArcTool, ASlightDragOfTheStartingCornerKeepsTheArc)
{
    CVectorEllipticArc& arc = DrawArc();
    // Pressing the corner starts a handle drag rather than a new arc, so even a (2, 1) nudge moves
    // that corner instead of counting as a click.
    m_host.Drag({200, 200}, {{202, 201}});
    EXPECT_FALSE(arc.IsDeleted());
    EXPECT_EQ(arc.Bounds(), Span({202, 201}, {600, 500}));
    EXPECT_THAT(m_page.GetSelection(), ElementsAre(&arc));
}

TEST_F(EllipticArcTool, AReleaseAfterAnIgnoredPressDeletesNothing)
{
    CVectorEllipticArc& arc = DrawArc({2, 200}, {600, 500});
    // The arc's left edge is at x = 2, and the press at x = -2 is ignored by the tool; its release
    // must neither delete nor deselect the arc.
    m_host.Drag({-2, 200}, std::vector<CLPoint>{});
    EXPECT_FALSE(arc.IsDeleted());
    EXPECT_THAT(m_page.GetSelection(), ElementsAre(&arc));
}

TEST_F(EllipticArcTool, AReferenceHandleNeverComesNearTheOther)
{
    CVectorEllipticArc& arc = DrawArc();
    const CLPoint start = PixelOf(arc.ReferencePoints()[0]);
    const CLPoint end = PixelOf(arc.ReferencePoints()[1]);

    // The start handle follows the pointer near its own place: it takes the
    // pointer's angle, as the files keep it, and lies at that angle on the
    // bounds, as it does when the arc is read from a file.
    m_host.Press(start);
    // Pressing the start handle selects drag handle 9, and pressing the end handle below selects
    // 10.
    EXPECT_EQ(g_dragHandle, 9);
    const CLPoint nudged(start.X() - 2, start.Y() + 1);
    m_host.Move(nudged);
    m_host.Release(nudged);
    CAngle angle;
    ASSERT_TRUE(CVectorEllipticArc::AngleOf(arc.Bounds(), m_host.At(nudged), angle));
    // The angle is compared after RealAsWritten, the form a written file keeps.
    EXPECT_EQ(arc.ReferenceAngles()[0].Degrees(), RealAsWritten(angle.Degrees()));
    CDPoint onArc;
    CVectorEllipticArc::PointAt(arc.Bounds(), arc.ReferenceAngles()[0], onArc);
    EXPECT_EQ(arc.ReferencePoints()[0], onArc);

    // The end handle dragged onto the start stays short of it.
    const CLPoint moved = PixelOf(arc.ReferencePoints()[0]);
    m_host.Press(end);
    EXPECT_EQ(g_dragHandle, 10);
    // Integer steps from the end handle toward the moved start, so step 5 is halfway and step 10
    // lands on it.
    for (int step = 1; step <= 10; ++step)
        m_host.Move(CLPoint(end.X() + (moved.X() - end.X()) * step / 10,
                            end.Y() + (moved.Y() - end.Y()) * step / 10));
    m_host.Release(moved);
    // The end handle was held back rather than merged, so it ends away from both the start and its
    // old pixel.
    EXPECT_FALSE(m_canvas.IsNear(arc.ReferencePoints()[0], arc.ReferencePoints()[1]));
    EXPECT_NE(PixelOf(arc.ReferencePoints()[1]), end);
}

// A three-point arc that counts its live instances.
class CCountedArc : public CVectorArc
{
public:
    CCountedArc(const CDRect& bounds, const CVectEntityProp& properties, CEntityContainer* container)
        : CVectorArc(bounds, properties, container)
    {
        // Every constructor, copy included, adds one and the destructor removes one, so s_live
        // counts arcs alive.
        ++s_live;
    }
    CCountedArc(const CCountedArc& source) : CVectorArc(source) { ++s_live; }
    ~CCountedArc() override { --s_live; }

    static int s_live;
};

// Shared by every test in the program, so the checks of 1 rely on no other counted arc being alive
// then.
int CCountedArc::s_live = 0;

class CCountedArcTool : public CArcTool
{
public:
    using CArcTool::CArcTool;
    std::unique_ptr<CVectorEntity> CreateEntity(const CDRect& rect) override
    {
        // Uses the tool's own properties and document, as the base tool's entities would.
        return std::make_unique<CCountedArc>(rect, m_properties, m_document);
    }
};

class ArcTool : public ToolTest
{
protected:
    ArcTool() { m_host.SetTool(&m_tool); }

    CCountedArcTool m_tool{&m_host};
};

TEST_F(ArcTool, TwoPressesAndADragMakeAThreePointArc)
{
    m_host.Press({200, 500});
    // The first press only marks the point; no entity exists yet.
    EXPECT_EQ(m_canvas.CountOf("InvertPoint"), 1);
    EXPECT_TRUE(m_page.Entities().empty());
    m_host.Release({200, 500});
    // Between the presses the tool keeps the capture and shows the move cursor.
    EXPECT_EQ(m_canvas.Cursor(), kCursorMoveAll);
    EXPECT_TRUE(m_canvas.HasCapture());

    m_host.Press({400, 400});
    // The second press creates the arc, whose third point starts one pixel right of the second's
    // pixel centre.
    ASSERT_EQ(m_page.Entities().size(), 1u);
    CVectorArc* arc = m_tool.Entity();
    ASSERT_NE(arc, nullptr);
    // The third point: the centre of the pixel right of the second point's.
    const CLPoint right = m_canvas.WorldToDevice(m_host.At(400, 400)) + CLPoint(1, 0);
    EXPECT_THAT(arc->Points(), ElementsAre(m_host.At(200, 500), m_host.At(400, 400),
                                           m_canvas.PixelRegion(right).BoundingRect().Centre()));
    EXPECT_THAT(m_page.GetSelection(), ElementsAre(arc));
    // Handle 3, the third point, is now being dragged.
    EXPECT_EQ(g_dragHandle, 3);

    m_host.Move({350, 250});
    m_host.Move({300, 300});
    m_host.Release({300, 300});
    EXPECT_THAT(arc->Points(), ElementsAre(m_host.At(200, 500), m_host.At(400, 400), m_host.At(300, 300)));
    EXPECT_FALSE(arc->IsDeleted());
    EXPECT_EQ(m_tool.Entity(), nullptr);
    EXPECT_FALSE(m_canvas.HasCapture());
    ExpectSound();

    // The gesture is over: moving on leaves the arc as it is.
    m_host.Move({700, 100});
    EXPECT_EQ(arc->Points().back(), m_host.At(300, 300));
}

TEST_F(ArcTool, AThirdPointLeftNearAnotherDeletesTheArc)
{
    // With no moves, the third point stays one pixel beside the second, near enough to delete the
    // arc.
    m_host.Drag({200, 500}, std::vector<CLPoint>{});
    m_host.Drag({400, 400}, std::vector<CLPoint>{});
    ASSERT_EQ(m_page.Entities().size(), 1u);
    EXPECT_TRUE(m_page.Entities().front()->IsDeleted());
    EXPECT_THAT(m_page.GetSelection(), IsEmpty());
    EXPECT_FALSE(m_canvas.HasCapture());
}

TEST_F(ArcTool, AnArcNotYetInThePageGoesWithCancelOrTheTool)
{
    m_host.Press({200, 500});
    EXPECT_EQ(CCountedArc::s_live, 1);
    // The arc was never added to the page, so Cancel destroys it.
    m_tool.Cancel();
    EXPECT_EQ(CCountedArc::s_live, 0);
    {
        CCountedArcTool tool(&m_host);
        m_host.SetTool(&tool);
        m_host.Press({200, 500});
        EXPECT_EQ(CCountedArc::s_live, 1);
        // The host gets m_tool back before the local tool goes out of scope, and the local tool's
        // destruction takes its unfinished arc with it.
        m_host.SetTool(&m_tool);
    }
    EXPECT_EQ(CCountedArc::s_live, 0);
}

} // namespace
