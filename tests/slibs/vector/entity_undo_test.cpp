/*
 * Checks the undo and redo stacks of a vector entity. Snapshots carry an action number; Undo and
 * Redo exchange the entity's state with the top snapshot while the entity object stays the same,
 * and move a snapshot of the replaced state to the other stack, tagged with the number passed in.
 * A canvas, when given, gets the old and new areas repainted; an addition to a container can be
 * undone into a deleted entity; and CProbeEntity::s_live counts live probes so the tests can see
 * snapshots freed with their stacks.
 */
#include "vector_entity.h"

#include "container_faults.h"
#include "entity_container.h"
#include "geometry_print.h"
#include "invariant_capture.h"
#include "probe_entity.h"
#include "recording_canvas.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <algorithm>

namespace
{

using testing::IsEmpty;

// Action numbers from the bottom of the stack to the top.
std::vector<int> Tags(const CVectorEntity::SnapshotStack& stack)
{
    std::vector<int> tags;
    for (const auto& s : stack)
        tags.push_back(s->ActionId());
    return tags;
}

TEST(EntityUndo, SnapshotsAreTaggedWithTheActionNumber)
{
    CVectorEntity entity(Box(0.25, 0.25, 0.5, 0.5), ProbeProps(), nullptr);
    for (int action : {-1, 0, 1, 5})
    {
        EXPECT_FALSE(entity.HasUndo(action));
        EXPECT_FALSE(entity.HasRedo(action));
    }
    entity.PushUndo(4);
    entity.SaveUndo(5);
    // HasUndo and HasRedo compare against the top snapshot's number alone: after 4 then 5, only 5
    // matches until 5 is popped.
    EXPECT_TRUE(entity.HasUndo(5));
    EXPECT_FALSE(entity.HasUndo(4)) << "only the newest snapshot counts";
    EXPECT_EQ(Tags(entity.UndoStack()), (std::vector<int>{4, 5}));

    std::unique_ptr<CVectorEntity> top = entity.PopUndo();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->ActionId(), 5);
    EXPECT_TRUE(entity.HasUndo(4));

    entity.PushRedo(7);
    EXPECT_TRUE(entity.HasRedo(7));
    EXPECT_EQ(entity.PopRedo()->ActionId(), 7);
    EXPECT_FALSE(entity.HasRedo(7));
}

TEST(EntityUndo, SnapshotsHaveTheClassOfTheirEntity)
{
    CProbeEntity probe(Box(0.25, 0.25, 0.5, 0.5), ProbeProps());
    probe.m_shade = 3;
    probe.PushUndo(0);
    ASSERT_EQ(probe.UndoStack().size(), 1u);
    // The snapshot is a CProbeEntity with the shade copied, and it holds no history of its own.
    const auto* snapshot = dynamic_cast<const CProbeEntity*>(probe.UndoStack().back().get());
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(snapshot->m_shade, 3);
    EXPECT_TRUE(snapshot->UndoStack().empty());
}

TEST(EntityUndo, UndoAndRedoExchangeTheStateAndKeepTheHistories)
{
    CRecordingCanvas canvas(1000, 1000);
    CProbeEntity probe(Box(0.25, 0.25, 0.5, 0.5), ProbeProps(0.01));
    const CProbeEntity* identity = &probe;
    probe.m_shade = 1;
    probe.SaveUndo(5);
    ASSERT_TRUE(probe.Move(CDPoint(0.25, 0.0), canvas));
    probe.m_shade = 2;

    canvas.Clear();
    // The undo snapshot tagged 5 becomes the state again, and the replaced state goes to the redo
    // stack tagged 6, the number given to Undo.
    probe.Undo(6, &canvas);
    EXPECT_EQ(&probe, identity);
    EXPECT_EQ(probe.Bounds(), Box(0.25, 0.25, 0.5, 0.5));
    EXPECT_EQ(probe.m_shade, 1);
    EXPECT_TRUE(probe.UndoStack().empty());
    EXPECT_EQ(Tags(probe.RedoStack()), (std::vector<int>{6}));
    // The old state's area, then the new one's.
    const auto repaints = canvas.CallsOf("InvalidateWorldRect");
    ASSERT_EQ(repaints.size(), 2u);
    EXPECT_EQ(repaints[0].WorldRect(), Box(0.5, 0.25, 0.75, 0.5));
    EXPECT_EQ(repaints[1].WorldRect(), Box(0.25, 0.25, 0.5, 0.5));

    canvas.Clear();
    // Redo reverses the exchange: the moved box and shade 2 come back, and the undo stack gets tag
    // 5.
    probe.Redo(5, &canvas);
    EXPECT_EQ(probe.Bounds(), Box(0.5, 0.25, 0.75, 0.5));
    EXPECT_EQ(probe.m_shade, 2);
    EXPECT_EQ(Tags(probe.UndoStack()), (std::vector<int>{5}));
    EXPECT_TRUE(probe.RedoStack().empty());
    EXPECT_EQ(canvas.CountOf("InvalidateWorldRect"), 2);
}

TEST(EntityUndo, WithoutACanvasNothingIsRepainted)
{
    CRecordingCanvas canvas(1000, 1000);
    CVectorEntity entity(Box(0.25, 0.25, 0.5, 0.5), ProbeProps(), nullptr);
    entity.SaveUndo(0);
    entity.AssignBounds(Box(0, 0, 1, 1));
    entity.Undo(1, nullptr);
    EXPECT_EQ(entity.Bounds(), Box(0.25, 0.25, 0.5, 0.5));
    entity.Redo(0, nullptr);
    EXPECT_EQ(entity.Bounds(), Box(0, 0, 1, 1));
    EXPECT_TRUE(canvas.Calls().empty());
}

TEST(EntityUndo, UndoingAnAdditionHidesTheEntity)
{
    CEntityContainer page(1);
    // The true flag makes the addition an undoable action: the page's action number goes to 1 and
    // the entity gets an undo tagged 0.
    auto* added = page.AddEntity(
        std::make_unique<CVectorEntity>(Box(0.25, 0.25, 0.5, 0.5), ProbeProps(), nullptr), true, false);
    EXPECT_EQ(page.ActionNumber(), 1);
    EXPECT_THAT(ListContainerFaults(page), IsEmpty());
    ASSERT_TRUE(added->HasUndo(page.ActionNumber() - 1));

    // Undo marks the entity deleted but keeps it in the page's list.
    added->Undo(page.ActionNumber(), nullptr);
    EXPECT_TRUE(added->IsDeleted());
    EXPECT_EQ(page.Entities().size(), 1u);
    EXPECT_EQ(added->Container(), &page) << "the snapshot carries the page";
    ASSERT_TRUE(added->HasRedo(1));

    // Redo restores it, and the undo it pushes is tagged 0 again.
    added->Redo(0, nullptr);
    EXPECT_FALSE(added->IsDeleted());
    EXPECT_TRUE(added->HasUndo(0));
    EXPECT_THAT(ListContainerFaults(page), IsEmpty());
}

TEST(EntityUndo, UndoWithAnEmptyHistoryChangesNothing)
{
    // InvariantCapture gathers the text of each failed invariant; Undo and Redo on empty stacks
    // each add one, in call order, and change nothing else.
    InvariantCapture capture;
    CRecordingCanvas canvas(1000, 1000);
    CVectorEntity entity(Box(0.25, 0.25, 0.5, 0.5), ProbeProps(), nullptr);
    entity.Undo(3, &canvas);
    entity.Redo(3, &canvas);
    EXPECT_TRUE(entity.UndoStack().empty());
    EXPECT_TRUE(entity.RedoStack().empty());
    EXPECT_TRUE(canvas.Calls().empty());
    EXPECT_EQ(capture.Texts(), (std::vector<std::string>{"!m_undo.empty()", "!m_redo.empty()"}));
}

TEST(EntityUndo, ClearingEmptiesTheStacks)
{
    for (bool destroy : {false, true})
    {
        CVectorEntity entity(Box(0.25, 0.25, 0.5, 0.5), ProbeProps(), nullptr);
        entity.PushUndo(1);
        entity.PushUndo(2);
        entity.PushRedo(4);
        // Both values of destroy empty the stack and report true; clearing redo leaves undo alone.
        EXPECT_TRUE(entity.ClearRedo(destroy));
        EXPECT_TRUE(entity.RedoStack().empty());
        EXPECT_EQ(entity.UndoStack().size(), 2u);
        EXPECT_TRUE(entity.ClearUndo(destroy));
        EXPECT_TRUE(entity.UndoStack().empty());
    }
}

TEST(EntityUndo, SnapshotsDieWithTheirStacksAndNoStateIsShared)
{
    const int before = CProbeEntity::s_live;
    {
        CProbeEntity probe(Box(0.25, 0.25, 0.5, 0.5), ProbeProps());
        probe.Points() = {CDPoint(0.25, 0.25), CDPoint(0.5, 0.5)};
        // Snapshot i holds 2 + i points and the entity ends with 7; the probe plus five snapshots
        // makes six alive.
        for (int i = 0; i < 5; ++i)
        {
            probe.SaveUndo(i);
            probe.Points().push_back(CDPoint(0.1 * i, 0.1));
        }
        EXPECT_EQ(CProbeEntity::s_live, before + 6);
        // Undo(5), Undo(4) and Undo(3) bring back snapshots 4, 3 and 2, so 4 points remain; the
        // undo stack keeps 2 and the redo stack 3, still six in all.
        for (int i = 5; i > 2; --i)
            probe.Undo(i, nullptr);
        // Every undo moved one snapshot over to the redo stack; the shells
        // that gave their state are gone.
        EXPECT_EQ(CProbeEntity::s_live, before + 6);
        EXPECT_EQ(probe.PointCount(), 4);
        // Redo(3) takes the top redo state, saved with 5 points.
        probe.Redo(3, nullptr);
        EXPECT_EQ(probe.PointCount(), 5);
        EXPECT_EQ(CProbeEntity::s_live, before + 6);

        // The state taken over is the entity's own: changing it leaves the
        // snapshots as they were.
        probe.Points().clear();
        // The top undo snapshot still holds 4 points although the entity was just emptied.
        probe.Undo(4, nullptr);
        EXPECT_EQ(probe.PointCount(), 4);
        probe.ClearRedo(true);
        // Destroying the redo snapshots leaves only the probe and its undo stack alive.
        EXPECT_EQ(CProbeEntity::s_live, before + 1 + static_cast<int>(probe.UndoStack().size()));
    }
    EXPECT_EQ(CProbeEntity::s_live, before);
}

} // namespace
