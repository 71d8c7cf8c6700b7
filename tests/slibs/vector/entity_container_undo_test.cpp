/*
 * Checks undo and redo in CEntityContainer: how action numbers move, and how kept numbers merge
 * additions into one step. It counts the steps taken by grouping, ungrouping and duplicating, and
 * checks how layer insertion and deletion rewrite snapshots so undo never leaves the layer table.
 * Describe and PageState turn entities into comparable strings, so a round of undos and redos can
 * be checked entity by entity. The fixture's destructor clears the page and checks that every
 * probe and snapshot was destroyed. CContainerScript drives seeded random edits over three pages
 * that share one layer table, checking faults after each step before undoing and redoing
 * everything.
 */
#include "entity_container.h"

#include "container_faults.h"
#include "geometry_print.h"
#include "probe_entity.h"
#include "recording_canvas.h"
#include "test_page.h"
#include "vector_group.h"
#include "vector_polyline.h"
#include "vector_rectangle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <sstream>
#include <typeinfo>

namespace
{

using testing::ElementsAre;
using testing::IsEmpty;

// Counts note-hook calls, the only hook this fixture installs.
int g_undoNoteNotices = 0;

void CountUndoNote()
{
    ++g_undoNoteNotices;
}

// Everything an undo step must give back, time stamps aside.
std::string Describe(const CVectorEntity& e)
{
    std::ostringstream s;
    // Seventeen significant digits print a double so that it reads back exactly, so any drift
    // after an undo shows up as a different string.
    s.precision(17);
    const CDRect& b = e.Bounds();
    const CVectEntityProp& prop = e.Properties();
    // The dynamic type name is included, so a snapshot restored as the wrong class differs even
    // with equal geometry. Time stamps are left out because recording changes them.
    s << typeid(e).name() << (e.IsDeleted() ? " deleted" : " live") << " layer " << e.Properties().Layer()
      << " [" << b.MinX() << " " << b.MinY() << " " << b.MaxX() << " " << b.MaxY() << "] colour "
      << prop.Color() << " fill " << prop.FillColor() << " width " << prop.LineWidth() << " filled "
      << prop.IsFilled() << " author " << prop.Author() << " note " << e.HasNote() << " " << e.NoteNumber()
      << " points";
    for (const CDPoint& p : e.Points())
        s << " " << p.X() << "," << p.Y();
    if (const auto* line = dynamic_cast<const CVectorPolyline*>(&e))
        s << (line->IsClosed() ? " closed" : " open");
    // Group members are described recursively, along with the angle, scale and pivot that undo
    // must also restore.
    if (const auto* group = dynamic_cast<const CVectorGroup*>(&e))
    {
        s << " angle " << group->Angle().Degrees() << " scale " << group->Scale() << " pivot "
          << group->Pivot().X() << "," << group->Pivot().Y() << " {";
        for (const auto& member : group->Members())
            s << " (" << Describe(*member) << ")";
        s << " }";
    }
    return s.str();
}

std::vector<std::string> PageState(const CEntityContainer& page)
{
    std::vector<std::string> state;
    for (const auto& e : page.Entities())
        state.push_back(Describe(*e));
    return state;
}

class ContainerUndo : public testing::Test
{
protected:
    // The live count is taken when the fixture is built so the destructor can compare against it.
    ContainerUndo() : m_hooks(nullptr, nullptr, CountUndoNote), m_live(CProbeEntity::s_live)
    {
        g_undoNoteNotices = 0;
    }
    ~ContainerUndo() override
    {
        // Clear destroys entities and snapshots before the count is checked, since the page member
        // itself dies only after this body.
        m_page.Clear();
        EXPECT_EQ(CProbeEntity::s_live, m_live) << "every entity and snapshot died with the page";
    }

    CProbeEntity* AddProbe(const CDRect& bounds, bool record = true, int layer = 0)
    {
        return static_cast<CProbeEntity*>(m_page.AddEntity(
            std::make_unique<CProbeEntity>(bounds, ProbeProps(0.0, false, layer)), record, false));
    }

    std::vector<std::string> Faults(bool allowDeletedSelection = false) const
    {
        return ListContainerFaults(m_page, {allowDeletedSelection});
    }

    // The page and its layer table change together, as in a document.
    void InsertLayer(int index)
    {
        m_page.InsertLayer(index);
        // The insert position is clamped to the table's size because InsertLayer accepts indices
        // past the end.
        m_page.m_layers.insert(m_page.m_layers.begin() + std::min<ptrdiff_t>(index, ssize(m_page.m_layers)),
                               {"new", "me"});
    }
    void DeleteLayer(int index)
    {
        m_page.DeleteLayer(index);
        // No clamp here: callers pass an existing layer.
        m_page.m_layers.erase(m_page.m_layers.begin() + index);
    }
    void ResetLayers(int count)
    {
        // Layers are added and removed only at the end, so entities on lower layers keep their
        // numbers.
        while (m_page.LayerCount() < count)
            InsertLayer(m_page.LayerCount());
        while (m_page.LayerCount() > count)
            DeleteLayer(m_page.LayerCount() - 1);
    }

    // A recorded change of the entity's layer, as the properties dialog
    // makes it.
    void MoveToLayer(CVectorEntity* entity, int layer)
    {
        // The record comes first so the snapshot holds the old layer. The mask limits
        // SetProperties to the layer alone.
        m_page.RecordUndo(entity);
        CVectEntityPropMask layerOnly;
        layerOnly.SetLayer(true);
        entity->SetProperties(ProbeProps(0.0, false, layer), layerOnly, 0);
    }

    static CEntityNote SavedView(int page)
    {
        CEntityNote note;
        note.m_valid = true;
        note.m_viewedPage = page;
        return note;
    }

    CContainerHooks m_hooks;
    int m_live;
    // A four-layer table named "zero" to "three", so layer indices 0..3 are in range.
    CTestPage m_page{{CVColor(255, 0, 0), CVColor(0, 255, 0), CVColor(0, 0, 255)},
                     {{"zero", "me"}, {"one", "me"}, {"two", "me"}, {"three", "me"}}};
    CRecordingCanvas m_canvas{1000, 1000};
};

TEST_F(ContainerUndo, AnEmptyHistoryStillMovesTheNumber)
{
    CProbeEntity* plain = AddProbe(Box(0.1, 0.1, 0.2, 0.2), false);
    const std::vector<std::string> before = PageState(m_page);
    EXPECT_FALSE(m_page.CanUndo());
    EXPECT_FALSE(m_page.CanRedo());

    // With no history, each undo still lowers the number, from 0 to -2. Nothing else changes and
    // nothing repaints.
    m_page.Undo(m_canvas);
    m_page.Undo(m_canvas);
    EXPECT_EQ(m_page.ActionNumber(), -2);
    EXPECT_EQ(PageState(m_page), before);
    EXPECT_TRUE(m_canvas.Calls().empty());

    // An action recorded below zero undoes and redoes like any other.
    m_page.RecordUndo(plain);
    EXPECT_TRUE(plain->HasUndo(-2));
    EXPECT_EQ(m_page.ActionNumber(), -1);
    // The move shifts the probe by (0.5, 0.5), from 0.1..0.2 to 0.6..0.7.
    ASSERT_TRUE(plain->Move(CDPoint(0.5, 0.5), m_canvas));
    EXPECT_TRUE(m_page.CanUndo());
    EXPECT_THAT(Faults(), IsEmpty());

    m_page.Undo(m_canvas);
    EXPECT_EQ(m_page.ActionNumber(), -2);
    EXPECT_EQ(plain->Bounds(), Box(0.1, 0.1, 0.2, 0.2));
    EXPECT_TRUE(m_page.CanRedo());
    EXPECT_THAT(Faults(), IsEmpty());

    // Each extra undo costs an extra redo before the history is reached.
    m_page.Undo(m_canvas);
    EXPECT_FALSE(m_page.CanRedo());
    // The number is now -3. The first redo only brings it back to -2, and the second reaches the
    // recorded step and redoes the move.
    m_page.Redo(m_canvas);
    EXPECT_EQ(plain->Bounds(), Box(0.1, 0.1, 0.2, 0.2));
    m_page.Redo(m_canvas);
    EXPECT_EQ(plain->Bounds(), Box(0.6, 0.6, 0.7, 0.7));
    EXPECT_EQ(m_page.ActionNumber(), -1);
    EXPECT_THAT(Faults(), IsEmpty());
}

TEST_F(ContainerUndo, UndoingAnAdditionHidesTheEntity)
{
    // The addition with a record takes action number 1.
    CProbeEntity* added = AddProbe(Box(0.1, 0.1, 0.2, 0.2));
    EXPECT_EQ(m_page.ActionNumber(), 1);
    m_page.Undo(m_canvas);
    EXPECT_TRUE(added->IsDeleted());
    EXPECT_EQ(m_page.Entities().size(), 1u);
    EXPECT_TRUE(m_page.CanRedo());
    // Undo repaints twice, and the entity stays in the list flagged deleted, ready for redo.
    EXPECT_EQ(m_canvas.CountOf("InvalidateWorldRect"), 2);
    m_page.Redo(m_canvas);
    EXPECT_FALSE(added->IsDeleted());
    EXPECT_EQ(m_page.ActionNumber(), 1);
    EXPECT_THAT(Faults(), IsEmpty());
}

TEST_F(ContainerUndo, AKeptNumberMergesWithTheNextRecord)
{
    // Two kept-number additions leave the page at 0. Their snapshots wait for the next record,
    // which numbers all three as action 1.
    CProbeEntity* third = AddProbe(Box(0.1, 0.1, 0.2, 0.2), false);
    auto* first = static_cast<CProbeEntity*>(
        m_page.AddEntity(std::make_unique<CProbeEntity>(Box(0.3, 0.3, 0.4, 0.4), ProbeProps()), true, true));
    auto* second = static_cast<CProbeEntity*>(
        m_page.AddEntity(std::make_unique<CProbeEntity>(Box(0.5, 0.5, 0.6, 0.6), ProbeProps()), true, true));
    EXPECT_EQ(m_page.ActionNumber(), 0);
    m_page.RecordUndo(third);
    third->m_shade = 7;
    EXPECT_EQ(m_page.ActionNumber(), 1);

    // One undo reverses both additions and the shade change together.
    m_page.Undo(m_canvas);
    EXPECT_TRUE(first->IsDeleted());
    EXPECT_TRUE(second->IsDeleted());
    EXPECT_EQ(third->m_shade, 0);
    EXPECT_FALSE(m_page.CanUndo());
    m_page.Redo(m_canvas);
    EXPECT_FALSE(first->IsDeleted());
    EXPECT_FALSE(second->IsDeleted());
    EXPECT_EQ(third->m_shade, 7);
    EXPECT_THAT(Faults(), IsEmpty());
}

TEST_F(ContainerUndo, RecordingStampsTouchesAndEndsTheRedoHistory)
{
    m_page.SetAuthor("reviewer");
    CProbeEntity* a = AddProbe(Box(0.1, 0.1, 0.2, 0.2), false, 1);
    CProbeEntity* b = AddProbe(Box(0.3, 0.3, 0.4, 0.4), false, 2);
    a->Properties().SetTime(5);
    // Recording a list stamps time and author on each entity, touches their layers by name and
    // gives both snapshots the number 0.
    m_page.RecordUndo(CEntityList{a, b});
    EXPECT_GT(a->Properties().Time(), 5);
    EXPECT_STREQ(a->Properties().Author(), "reviewer");
    EXPECT_THAT(m_page.m_touchedLayers, ElementsAre("one", "two"));
    EXPECT_TRUE(a->HasUndo(0));
    EXPECT_TRUE(b->HasUndo(0));
    ASSERT_TRUE(a->Move(CDPoint(0.1, 0.0), m_canvas));

    m_page.Undo(m_canvas);
    EXPECT_TRUE(m_page.CanRedo());
    // An empty record ends the redo history without taking a number.
    m_page.RecordUndo(CEntityList{});
    EXPECT_FALSE(m_page.CanRedo());
    EXPECT_TRUE(a->RedoStack().empty());
    // Undo took the number back to 0, and the empty record did not advance it.
    EXPECT_EQ(m_page.ActionNumber(), 0);

    // So does a new action.
    m_page.Redo(m_canvas);
    m_page.RecordUndo(a);
    ASSERT_TRUE(a->Move(CDPoint(0.1, 0.0), m_canvas));
    m_page.Undo(m_canvas);
    m_page.RecordUndo(b);
    EXPECT_FALSE(m_page.CanRedo());
    EXPECT_EQ(a->Bounds(), Box(0.1, 0.1, 0.2, 0.2));
    // A null entity is passed to RecordUndo, and the page must still show no faults after it.
    m_page.RecordUndo(nullptr);
    EXPECT_THAT(Faults(), IsEmpty());
}

TEST_F(ContainerUndo, GroupingIsTwoStepsAndUngroupingOneMoreThanTheMembers)
{
    // k members are grouped and ungrouped for k from 1 to 3, and the counts of numbers taken are
    // checked.
    for (int k : {1, 2, 3})
    {
        m_page.Clear();
        CEntityList members;
        for (int i = 0; i < k; ++i)
            members.push_back(AddProbe(Box(0.1 * (i + 1), 0.1, 0.1 * (i + 1) + 0.05, 0.2)));
        m_page.SelectList(m_canvas, members);
        const int start = m_page.ActionNumber();

        CVectorGroup* group = m_page.GroupSelection(m_canvas, ProbeProps());
        ASSERT_NE(group, nullptr);
        // Grouping takes two actions, and the first undo of it hides the group before the second
        // revives the members.
        EXPECT_EQ(m_page.ActionNumber(), start + 2);
        EXPECT_THAT(m_page.GetSelection(), ElementsAre(group));
        EXPECT_EQ(group->Members().size(), static_cast<size_t>(k));
        EXPECT_EQ(group->Bounds(), Box(0.1, 0.1, 0.1 * k + 0.05, 0.2));
        for (CVectorEntity* e : members)
            EXPECT_TRUE(e->IsDeleted());
        EXPECT_THAT(Faults(), IsEmpty());

        m_page.UngroupSelection(m_canvas);
        // Ungrouping takes k + 1 actions: one per copy plus one for the group. For k = 3 that is
        // four.
        EXPECT_EQ(m_page.ActionNumber(), start + 2 + k + 1) << k;
        EXPECT_TRUE(group->IsDeleted());
        const CEntityList copies = m_page.GetSelection();
        ASSERT_EQ(copies.size(), static_cast<size_t>(k));
        for (int i = 0; i < k; ++i)
        {
            EXPECT_EQ(copies[i]->Bounds(), members[i]->Bounds());
            EXPECT_FALSE(copies[i]->IsDeleted());
            EXPECT_EQ(copies[i]->Container(), &m_page);
        }
        EXPECT_THAT(Faults(), IsEmpty());

        // The copies go one per step, newest first, then the group returns.
        for (int step = 1; step <= k; ++step)
        {
            m_page.Undo(m_canvas);
            for (int i = 0; i < k; ++i)
                EXPECT_EQ(copies[i]->IsDeleted(), i >= k - step) << "k " << k << " step " << step;
            EXPECT_TRUE(group->IsDeleted());
        }
        // The ungroup's first action is undone last, bringing the group back.
        m_page.Undo(m_canvas);
        EXPECT_FALSE(group->IsDeleted());
        // The first undo of the grouping hides the group and leaves the
        // members deleted; the second brings them back.
        m_page.Undo(m_canvas);
        EXPECT_TRUE(group->IsDeleted());
        for (CVectorEntity* e : members)
            EXPECT_TRUE(e->IsDeleted());
        m_page.Undo(m_canvas);
        for (CVectorEntity* e : members)
            EXPECT_FALSE(e->IsDeleted());
        EXPECT_EQ(m_page.ActionNumber(), start);
        // The selection may now hold deleted entities, so that fault is allowed here.
        EXPECT_THAT(Faults(true), IsEmpty());
        // The selection is emptied before the next k.
        m_page.DeselectAll(m_canvas);
    }
}

TEST_F(ContainerUndo, AnEmptyGroupIsNeverMade)
{
    // With nothing selected no group is made and no number is taken.
    EXPECT_EQ(m_page.GroupSelection(m_canvas, ProbeProps()), nullptr);
    EXPECT_EQ(m_page.ActionNumber(), 0);
    EXPECT_TRUE(m_page.Entities().empty());
}

TEST_F(ContainerUndo, DuplicatesGetNotesOfTheirOwn)
{
    CProbeEntity* noted = AddProbe(Box(0.1, 0.1, 0.2, 0.2));
    CProbeEntity* plain = AddProbe(Box(0.3, 0.3, 0.4, 0.4));
    // noted carries note 4 with a saved view of page 2, and the page's next note number is set to
    // 11.
    noted->SetNote(4, SavedView(2));
    noted->m_shade = 3;
    m_page.m_nextNoteNumber = 11;
    m_page.SelectList(m_canvas, {noted, plain});
    const int start = m_page.ActionNumber();

    const CEntityList copies = m_page.DuplicateSelection(m_canvas);
    ASSERT_EQ(copies.size(), 2u);
    // Duplicating two entities takes two actions, one per copy.
    EXPECT_EQ(m_page.ActionNumber(), start + 2);
    EXPECT_EQ(m_page.GetSelection(), copies);
    // The copy of the noted entity gets the next note number, 11, while the original keeps 4. The
    // page's counter then moves on to 12.
    EXPECT_EQ(copies[0]->NoteNumber(), 11);
    EXPECT_EQ(noted->NoteNumber(), 4);
    EXPECT_EQ(m_page.m_nextNoteNumber, 12);
    CEntityNote view;
    ASSERT_TRUE(copies[0]->GetNote(nullptr, &view));
    EXPECT_EQ(view.m_viewedPage, 2);
    EXPECT_EQ(static_cast<CProbeEntity*>(copies[0])->m_shade, 3);
    EXPECT_FALSE(copies[1]->HasNote());
    EXPECT_THAT(Faults(), IsEmpty());

    // The copies are undone one per step, newest first.
    m_page.Undo(m_canvas);
    EXPECT_TRUE(copies[1]->IsDeleted());
    EXPECT_FALSE(copies[0]->IsDeleted());
    m_page.Undo(m_canvas);
    EXPECT_TRUE(copies[0]->IsDeleted());
    EXPECT_THAT(Faults(true), IsEmpty());
}

TEST_F(ContainerUndo, ADeletedEntityIsNeitherDuplicatedNorBroughtBack)
{
    CProbeEntity* live = AddProbe(Box(0.1, 0.1, 0.2, 0.2));
    CProbeEntity* deleted = AddProbe(Box(0.3, 0.3, 0.4, 0.4));
    // The deleted entity stays in the selection, and duplication must skip it.
    m_page.SelectList(m_canvas, {live, deleted});
    m_page.RecordUndo(deleted);
    deleted->Delete(m_canvas);
    const size_t count = m_page.Entities().size();

    const CEntityList copies = m_page.DuplicateSelection(m_canvas);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0]->Bounds(), live->Bounds());
    EXPECT_EQ(m_page.Entities().size(), count + 1);
    EXPECT_TRUE(deleted->IsDeleted());
    EXPECT_THAT(m_page.GetSelection(), ElementsAre(copies[0]));
    EXPECT_THAT(Faults(), IsEmpty());

    // Nor does grouping or ungrouping a selection revive it.
    m_page.SelectList(m_canvas, {deleted});
    // A selection of only a deleted entity yields no group, and ungrouping adds nothing.
    EXPECT_EQ(m_page.GroupSelection(m_canvas, ProbeProps()), nullptr);
    m_page.UngroupSelection(m_canvas);
    EXPECT_EQ(m_page.Entities().size(), count + 1);

    // A copy of a deleted entity added to the page stays deleted.
    CVectorEntity* clone = deleted->Clone(&m_page);
    EXPECT_TRUE(clone->IsDeleted());
    EXPECT_TRUE(clone->UndoStack().back()->IsDeleted());
}

TEST_F(ContainerUndo, RestoringAnEntityWithANoteTellsTheHost)
{
    CProbeEntity* noted = AddProbe(Box(0.1, 0.1, 0.2, 0.2));
    CProbeEntity* plain = AddProbe(Box(0.3, 0.3, 0.4, 0.4));
    noted->SetNote(1, SavedView(0));
    m_page.RecordUndo(CEntityList{noted, plain});
    m_page.Undo(m_canvas);
    // One notice per undo or redo that restores the noted entity, not one per entity in the step.
    EXPECT_EQ(g_undoNoteNotices, 1);
    m_page.Redo(m_canvas);
    EXPECT_EQ(g_undoNoteNotices, 2);
}

TEST_F(ContainerUndo, UndoThenRedoReturnsEveryEntityToTheSameState)
{
    // Rectangle, ellipse, polyline and a noted probe are all added with records, so every entity
    // is deleted at the start of the history.
    CVectEntityProp prop = ProbeProps(0.01);
    prop.SetColor(0);
    prop.SetFillColor(1);
    auto* rectangle = static_cast<CVectorRectangle*>(m_page.AddEntity(
        std::make_unique<CVectorRectangle>(Box(0.1, 0.1, 0.3, 0.2), prop, nullptr), true, false));
    auto* ellipse = static_cast<CVectorEllipse*>(m_page.AddEntity(
        std::make_unique<CVectorEllipse>(Box(0.4, 0.1, 0.6, 0.3), prop, nullptr), true, false));
    auto polyline = std::make_unique<CVectorPolyline>(CDRect(), prop, nullptr);
    for (const CDPoint& p : {CDPoint(0.1, 0.5), CDPoint(0.3, 0.6), CDPoint(0.2, 0.8)})
        polyline->AddPoint(p, m_canvas);
    auto* line = static_cast<CVectorPolyline*>(m_page.AddEntity(std::move(polyline), true, false));
    CProbeEntity* noted = AddProbe(Box(0.7, 0.7, 0.8, 0.8));
    noted->SetNote(1, SavedView(1));

    // Each entity gets its own kind of recorded change before the later steps: a move, a colour
    // change, and a handle drag followed by closing the line.
    m_page.RecordUndo(rectangle);
    ASSERT_TRUE(rectangle->Move(CDPoint(0.05, 0.05), m_canvas));
    m_page.RecordUndo(ellipse);
    CVectEntityProp blue;
    blue.SetColor(2);
    CVectEntityPropMask colourOnly;
    colourOnly.SetColor(true);
    ellipse->SetProperties(blue, colourOnly, 0);
    m_page.RecordUndo(line);
    ASSERT_TRUE(line->DragHandle(2, CDPoint(0.4, 0.7), m_canvas));
    line->SetClosed(true);

    m_page.SelectList(m_canvas, {rectangle, ellipse});
    CVectorGroup* group = m_page.GroupSelection(m_canvas, prop);
    ASSERT_NE(group, nullptr);
    m_page.RecordUndo(group);
    ASSERT_TRUE(group->Move(CDPoint(0.0, 0.1), m_canvas));
    group->SetAngle(CAngle(30.0));

    // Duplicating group, line and noted probe, then ungrouping the group's copy, adds several
    // actions at once.
    m_page.SelectList(m_canvas, {group, line, noted});
    const CEntityList copies = m_page.DuplicateSelection(m_canvas);
    ASSERT_EQ(copies.size(), 3u);
    m_page.SelectList(m_canvas, {copies[0]});
    m_page.UngroupSelection(m_canvas);

    m_page.RecordUndo(line);
    line->Delete(m_canvas);
    // A kept-number addition merges with the next record, the move of copies[1].
    m_page.AddEntity(std::make_unique<CVectorRectangle>(Box(0.5, 0.5, 0.6, 0.6), prop, nullptr), true, true);
    m_page.RecordUndo(copies[1]);
    ASSERT_TRUE(copies[1]->Move(CDPoint(0.1, 0.0), m_canvas));
    m_page.DeselectAll(m_canvas);
    EXPECT_THAT(Faults(), IsEmpty());

    const int last = m_page.ActionNumber();
    // States are indexed by action number, from 0 to last.
    std::vector<std::vector<std::string>> states(static_cast<size_t>(last) + 1);
    for (int round = 0; round < 2; ++round)
    {
        // Round 0 records the state at each number before undoing it, and round 1 checks that the
        // same states come back.
        for (int n = last; n > 0; --n)
        {
            const std::vector<std::string> state = PageState(m_page);
            if (round == 0)
                states[static_cast<size_t>(n)] = state;
            else
                EXPECT_EQ(state, states[static_cast<size_t>(n)]) << "round " << round << " at " << n;
            m_page.Undo(m_canvas);
            EXPECT_THAT(Faults(true), IsEmpty());
        }
        EXPECT_FALSE(m_page.CanUndo());
        for (const auto& e : m_page.Entities())
            EXPECT_TRUE(e->IsDeleted()) << "every entity was added with a record";
        for (int n = 0; n < last; ++n)
        {
            m_page.Redo(m_canvas);
            // Each redo to number n + 1 must reproduce the state recorded before that number was
            // undone.
            EXPECT_EQ(PageState(m_page), states[static_cast<size_t>(n) + 1]) << "redo to " << n + 1;
            EXPECT_THAT(Faults(true), IsEmpty());
        }
        EXPECT_FALSE(m_page.CanRedo());
    }
}

TEST_F(ContainerUndo, GroupSnapshotsOwnTheirMembers)
{
    // Sanitizers and the live count watch every member through grouping,
    // undo, redo, deletion and the end of the page.
    CProbeEntity* a = AddProbe(Box(0.1, 0.1, 0.2, 0.2));
    CProbeEntity* b = AddProbe(Box(0.3, 0.3, 0.4, 0.4));
    CVectorGroup* group = m_page.CreateGroup(ProbeProps(), {a, b});
    ASSERT_NE(group, nullptr);
    // The live member is kept to check that no snapshot holds this same object.
    const CVectorEntity* member = group->Members()[0].get();
    for (int i = 0; i < 3; ++i)
    {
        m_page.RecordUndo(group);
        ASSERT_TRUE(group->Move(CDPoint(0.01, 0.0), m_canvas));
    }
    // Snapshots hold members of their own.
    for (const auto& snapshot : group->UndoStack())
    {
        const auto* old = dynamic_cast<const CVectorGroup*>(snapshot.get());
        ASSERT_NE(old, nullptr);
        for (const auto& m : old->Members())
            EXPECT_NE(m.get(), member);
    }
    // Five undos and four redos leave the history one step short, so one of the three moves stays
    // undone.
    for (int i = 0; i < 5; ++i)
        m_page.Undo(m_canvas);
    for (int i = 0; i < 4; ++i)
        m_page.Redo(m_canvas);
    ASSERT_EQ(group->Members().size(), 2u);
    // Each offset is applied and passed through RoundedAsWritten in turn, giving the bounds the
    // first member must hold after two of the three moves.
    CDRect moved = Box(0.1, 0.1, 0.2, 0.2);
    moved = RoundedAsWritten(moved + CDPoint(0.01, 0.0));
    moved = RoundedAsWritten(moved + CDPoint(0.01, 0.0));
    EXPECT_EQ(group->Members()[0]->Bounds(), moved);
    m_page.RecordUndo(group);
    group->Delete(m_canvas);
    m_page.Undo(m_canvas);
    m_page.Redo(m_canvas);
    // An empty record ends the redo history, destroying redo snapshots while the group still owns
    // its members.
    m_page.RecordUndo(CEntityList{});
    EXPECT_THAT(Faults(true), IsEmpty());
}

TEST_F(ContainerUndo, AnAdditionEndsTheRedoHistory)
{
    // Move R, undo, add something, undo, redo: the addition comes back, the
    // undone move does not.
    enum class Addition
    {
        Duplicate,
        Ungroup,
        Add,
        AddKeepingTheNumber,
        Clone,
        CloneShape,
    };
    const struct
    {
        const char* name;
        Addition addition;
    } cases[] = {
        {"duplicate", Addition::Duplicate},
        {"ungroup", Addition::Ungroup},
        {"add", Addition::Add},
        {"add keeping the number", Addition::AddKeepingTheNumber},
        {"clone into the page", Addition::Clone},
        {"clone a group's shape", Addition::CloneShape},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_page.Clear();
        CProbeEntity* r = AddProbe(Box(0.1, 0.1, 0.2, 0.2));
        CVectorGroup* group = m_page.CreateGroup(
            ProbeProps(), {AddProbe(Box(0.5, 0.5, 0.6, 0.6)), AddProbe(Box(0.7, 0.7, 0.8, 0.8))});
        ASSERT_NE(group, nullptr);
        m_page.RecordUndo(r);
        ASSERT_TRUE(r->Move(CDPoint(0.1, 0.0), m_canvas));
        // The move of r is undone so a redo is waiting before each kind of addition.
        m_page.Undo(m_canvas);
        ASSERT_EQ(r->Bounds(), Box(0.1, 0.1, 0.2, 0.2));
        ASSERT_TRUE(m_page.CanRedo());

        CEntityList added;
        switch (c.addition)
        {
            case Addition::Duplicate:
                m_page.Select(m_canvas, r);
                added = m_page.DuplicateSelection(m_canvas);
                break;
            case Addition::Ungroup:
                m_page.Select(m_canvas, group);
                added = m_page.Ungroup(m_canvas, {group});
                // The group is added to the list because the ungroup changes it as well as adding
                // copies.
                added.push_back(group);
                break;
            case Addition::Add:
                added.push_back(AddProbe(Box(0.3, 0.3, 0.4, 0.4)));
                break;
            case Addition::AddKeepingTheNumber:
                added.push_back(m_page.AddEntity(
                    std::make_unique<CProbeEntity>(Box(0.3, 0.3, 0.4, 0.4), ProbeProps()), true, true));
                added.push_back(AddProbe(Box(0.3, 0.5, 0.4, 0.6)));
                break;
            case Addition::Clone:
                added.push_back(r->Clone(&m_page));
                break;
            case Addition::CloneShape:
                added.push_back(group->CloneShape(&m_page));
                break;
        }
        ASSERT_FALSE(added.empty());
        EXPECT_FALSE(m_page.CanRedo());
        // The undone move's snapshot is dropped from r itself, not only hidden from the page.
        EXPECT_TRUE(r->RedoStack().empty());
        EXPECT_THAT(Faults(), IsEmpty());

        const std::vector<std::string> afterAddition = PageState(m_page);
        // Undoing and redoing the addition must give back the same page, without the undone move.
        m_page.Undo(m_canvas);
        m_page.Redo(m_canvas);
        EXPECT_EQ(PageState(m_page), afterAddition);
        EXPECT_EQ(r->Bounds(), Box(0.1, 0.1, 0.2, 0.2)) << "the undone move stays undone";
        EXPECT_FALSE(m_page.CanRedo());
        EXPECT_THAT(Faults(true), IsEmpty());
        m_page.DeselectAll(m_canvas);
    }
}

TEST_F(ContainerUndo, UndoAfterALayerIsDeletedNeverLeavesTheTable)
{
    // The entity starts on a layer (added with a record), is moved to
    // another, moved by an offset or undone as the case says, then a layer
    // goes. A snapshot on the deleted layer goes with the history beyond it:
    // the entity's undo stops at the step that took it off that layer.
    enum class Then
    {
        Nothing,
        Move,
        Undo,
    };
    const struct
    {
        const char* name;
        int addedOn;
        int movedTo;
        Then then;
        int deleted;
        int layerAfter;
        size_t undoKept;
        size_t redoKept;
        int layerUndone;
        bool deletedUndone;
    } cases[] = {
        // Before, undo put the entity on the layer that took the deleted
        // one's number.
        {"moved off a middle layer", 1, 0, Then::Nothing, 1, 0, 0, 0, 0, false},
        // Before, undo put it past the end of the table.
        {"moved off the last layer", 3, 0, Then::Nothing, 3, 0, 0, 0, 0, false},
        {"moved on after leaving it", 0, 2, Then::Move, 0, 1, 1, 0, 1, false},
        {"a redo onto the deleted layer", 1, 2, Then::Undo, 2, 1, 1, 0, 1, true},
        {"the entity back on the deleted layer", 1, 2, Then::Undo, 1, 0, 0, 0, 0, false},
        {"a layer below every step", 2, 3, Then::Nothing, 0, 2, 2, 0, 1, true},
        {"a layer above every step", 0, 1, Then::Move, 3, 1, 3, 0, 0, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_page.Clear();
        ResetLayers(4);
        // The bystander sits on a layer that survives: layer 1 when layer 0 goes, otherwise layer
        // 0.
        CProbeEntity* bystander = AddProbe(Box(0.6, 0.6, 0.7, 0.7), true, c.deleted == 0 ? 1 : 0);
        CProbeEntity* e = AddProbe(Box(0.1, 0.1, 0.2, 0.2), true, c.addedOn);
        MoveToLayer(e, c.movedTo);
        if (c.then == Then::Move)
        {
            m_page.RecordUndo(e);
            ASSERT_TRUE(e->Move(CDPoint(0.1, 0.0), m_canvas));
        }
        if (c.then == Then::Undo)
            m_page.Undo(m_canvas);
        // The entity's current layer is addedOn after an undo and movedTo otherwise. When that
        // layer goes, the entity goes with it and only the bystander remains.
        if (c.deleted == (c.then == Then::Undo ? c.addedOn : c.movedTo))
        {
            // The entity itself is on the deleted layer.
            DeleteLayer(c.deleted);
            EXPECT_EQ(m_page.Entities().size(), 1u);
            EXPECT_THAT(Faults(true), IsEmpty());
            continue;
        }

        DeleteLayer(c.deleted);
        EXPECT_THAT(Faults(true), IsEmpty());
        // For "a layer below every step", the entity went from 2 to 3 and layer 0 is deleted. It
        // now sits on 2, keeps both undo snapshots renumbered, and a full undo leaves it deleted
        // on layer 1.
        EXPECT_EQ(e->Properties().Layer(), c.layerAfter);
        EXPECT_EQ(e->UndoStack().size(), c.undoKept);
        EXPECT_EQ(e->RedoStack().size(), c.redoKept);
        const std::string after = Describe(*e);

        // Four undos are more than this history holds, so the page reaches its start.
        for (int i = 0; i < 4; ++i)
        {
            m_page.Undo(m_canvas);
            EXPECT_THAT(Faults(true), IsEmpty());
        }
        EXPECT_EQ(e->Properties().Layer(), c.layerUndone);
        EXPECT_EQ(e->IsDeleted(), c.deletedUndone);
        // The bystander was added with a record, so it is deleted at the start of the history.
        EXPECT_TRUE(bystander->IsDeleted()) << "the rest of the page still steps back";
        EXPECT_EQ(e->Bounds(), Box(0.1, 0.1, 0.2, 0.2));
        for (int i = 0; i < 4; ++i)
        {
            m_page.Redo(m_canvas);
            EXPECT_THAT(Faults(true), IsEmpty());
        }
        // Redoing everything returns the entity to its state just after the layer change.
        EXPECT_EQ(Describe(*e), after);
    }
}

TEST_F(ContainerUndo, GroupMembersKeepTheirLayersThroughALayerChange)
{
    // A group on layer 2 of members on layers 1 and 3 is moved with a
    // record; after the layer change the move is undone, which brings back
    // the snapshot's members, and the group is dissolved.
    const struct
    {
        bool insert;
        int index;
        int groupLayer;
        std::vector<int> memberLayers;
    } cases[] = {
        {true, 0, 3, {2, 4}},
        {true, 2, 3, {1, 4}},
        {true, 4, 2, {1, 3}},
        {false, 0, 1, {0, 2}},
        {false, 3, 2, {1, 2}},
        {false, 1, 1, {1, 2}},
        // The group goes with its layer.
        {false, 2, -1, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.insert ? "insert " : "delete ") << c.index);
        m_page.Clear();
        ResetLayers(4);
        CProbeEntity* a = AddProbe(Box(0.1, 0.1, 0.2, 0.2), true, 1);
        CProbeEntity* b = AddProbe(Box(0.3, 0.3, 0.4, 0.4), true, 3);
        CVectorGroup* group = m_page.CreateGroup(ProbeProps(0.0, false, 2), {a, b});
        ASSERT_NE(group, nullptr);
        m_page.RecordUndo(group);
        ASSERT_TRUE(group->Move(CDPoint(0.1, 0.0), m_canvas));

        if (c.insert)
            InsertLayer(c.index);
        else
            DeleteLayer(c.index);
        EXPECT_THAT(Faults(), IsEmpty());
        // A group whose own layer is deleted is destroyed with its members.
        const bool groupStays = c.groupLayer >= 0;
        ASSERT_EQ(std::find_if(m_page.Entities().begin(), m_page.Entities().end(),
                               [group](const auto& e)
                               { return e.get() == group; }) != m_page.Entities().end(),
                  groupStays);
        if (!groupStays)
            continue;

        // Undoing the move brings back the snapshot's members, whose layers must have been
        // renumbered along with the live ones.
        m_page.Undo(m_canvas);
        EXPECT_THAT(Faults(), IsEmpty());
        EXPECT_EQ(group->Properties().Layer(), c.groupLayer);
        std::vector<int> layers;
        for (const auto& member : group->Members())
            layers.push_back(member->Properties().Layer());
        EXPECT_EQ(layers, c.memberLayers);

        m_page.Select(m_canvas, group);
        m_page.UngroupSelection(m_canvas);
        layers.clear();
        for (const CVectorEntity* copy : m_page.GetSelection())
            layers.push_back(copy->Properties().Layer());
        // Ungrouping copies the members, and the copies must land on the same renumbered layers.
        EXPECT_EQ(layers, c.memberLayers) << "the copies land where the members were";
        EXPECT_THAT(Faults(), IsEmpty());
        m_page.DeselectAll(m_canvas);
    }
}

// A fixed-seed run of every edit over a few pages that share one layer
// table, the page checked after every step; then each page is undone to the
// start of its history and redone, twice, every entity compared at every
// step.
class CContainerScript
{
public:
    static constexpr int kPages = 3;
    // The largest size the shared table may grow to.
    static constexpr int kMostLayers = 6;

    explicit CContainerScript(uint32_t seed) : m_random(seed)
    {
        for (int i = 0; i < kPages; ++i)
        {
            m_pages.push_back(std::make_unique<CTestPage>(
                std::vector<CVColor>{CVColor(255, 0, 0), CVColor(0, 0, 255)},
                std::vector<CTestPage::Layer>{{"zero", "me"}, {"one", "me"}, {"two", "me"}}));
            m_pages.back()->SetPageIndex(i);
        }
    }

    // One random edit; returns what it did, for the trace.
    std::string Step()
    {
        CTestPage& page = *m_pages[Pick(kPages)];
        const std::string where = "page " + std::to_string(page.PageIndex()) + ": ";
        // Outcomes 0..11: 0-1 add, 2 move, 3 change layer, 4 group, 5 ungroup, 6 duplicate, 7
        // insert a layer, 8 delete a layer, 9-10 undo and 11 redo.
        switch (Pick(12))
        {
            case 0:
            case 1:
                if (Pick(4) == 0)
                {
                    // Kept numbers merge with the record that follows.
                    page.AddEntity(MakeEntity(), true, true);
                    page.AddEntity(MakeEntity(), true, false);
                    return where + "add two as one action";
                }
                page.AddEntity(MakeEntity(), true, false);
                return where + "add";
            case 2:
                if (CVectorEntity* e = PickLive(page))
                {
                    page.RecordUndo(e);
                    // Pick(21) gives 0..20, so each offset ranges from -0.1 to 0.1 in steps of
                    // 0.01.
                    e->Move(CDPoint(Pick(21) * 0.01 - 0.1, Pick(21) * 0.01 - 0.1), m_canvas);
                    return where + "move";
                }
                return where + "no move";
            case 3:
                if (CVectorEntity* e = PickLive(page))
                {
                    page.RecordUndo(e);
                    CVectEntityPropMask layerOnly;
                    layerOnly.SetLayer(true);
                    // The new layer is drawn from this page's count, which always equals the
                    // shared table's.
                    e->SetProperties(ProbeProps(0.0, false, Pick(page.LayerCount())), layerOnly, 0);
                    return where + "change layer";
                }
                return where + "no layer change";
            case 4:
                page.SelectList(m_canvas, PickSome(page, 1 + Pick(3)));
                page.GroupSelection(m_canvas, ProbeProps(0.0, false, Pick(page.LayerCount())));
                return where + "group";
            case 5:
            {
                CEntityList groups;
                for (const auto& e : page.Entities())
                    if (!e->IsDeleted() && e->AsGroup() != nullptr)
                        groups.push_back(e.get());
                // With no live group the selection is emptied, so the ungroup has nothing to act
                // on.
                page.SelectList(m_canvas, groups.empty() ? groups : CEntityList{groups[Pick(ssize(groups))]});
                page.UngroupSelection(m_canvas);
                return where + "ungroup";
            }
            case 6:
                page.SelectList(m_canvas, PickSome(page, 1 + Pick(2)));
                page.DuplicateSelection(m_canvas);
                return where + "duplicate";
            case 7:
                if (m_layers.size() < kMostLayers)
                {
                    // The layer is inserted at the same index on every page and in its name table.
                    // m_layers mirrors the size, so all pages keep one table.
                    const int index = Pick(ssize(m_layers) + 1);
                    for (auto& p : m_pages)
                    {
                        p->InsertLayer(index);
                        p->m_layers.insert(p->m_layers.begin() + index, {"new", "me"});
                    }
                    m_layers.insert(m_layers.begin() + index, true);
                    return "insert layer " + std::to_string(index);
                }
                return "no layer inserted";
            case 8:
                // At least one layer is always kept.
                if (m_layers.size() > 1)
                {
                    const int index = Pick(ssize(m_layers));
                    for (auto& p : m_pages)
                    {
                        p->DeleteLayer(index);
                        p->m_layers.erase(p->m_layers.begin() + index);
                    }
                    m_layers.erase(m_layers.begin() + index);
                    return "delete layer " + std::to_string(index);
                }
                return "no layer deleted";
            case 9:
            case 10:
                page.Undo(m_canvas);
                return where + "undo";
            default:
                page.Redo(m_canvas);
                return where + "redo";
        }
    }

    const std::vector<std::unique_ptr<CTestPage>>& Pages() const { return m_pages; }
    CCanvas& Canvas() { return m_canvas; }

private:
    // Returns the next generator output modulo count, in the range 0..count-1, and count must be
    // positive.
    int Pick(ptrdiff_t count) { return static_cast<int>(m_random() % static_cast<uint32_t>(count)); }

    std::unique_ptr<CVectorEntity> MakeEntity()
    {
        // Corners fall between 0.05 and 0.64, and sides are 0.02 to 0.11 long, so every box lies
        // inside the unit page.
        const double x = 0.05 + Pick(60) * 0.01;
        const double y = 0.05 + Pick(60) * 0.01;
        const CDRect box(CDPoint(x, y), CDPoint(x + 0.02 + Pick(10) * 0.01, y + 0.02 + Pick(10) * 0.01));
        // The layer index is drawn from the shared table's size, so a new entity is always in
        // range.
        CVectEntityProp prop = ProbeProps(Pick(3) * 0.005, Pick(3) == 0, Pick(ssize(m_layers)));
        prop.SetColor(Pick(2));
        switch (Pick(4))
        {
            case 0:
                return std::make_unique<CVectorRectangle>(box, prop, nullptr);
            case 1:
                return std::make_unique<CVectorEllipse>(box, prop, nullptr);
            case 2:
            {
                auto line = std::make_unique<CVectorPolyline>(CDRect(), prop, nullptr);
                line->AddPoint(CDPoint(box.MinX(), box.MinY()), m_canvas);
                line->AddPoint(CDPoint(box.MaxX(), box.MaxY()), m_canvas);
                line->AddPoint(CDPoint(box.MinX(), box.MaxY()), m_canvas);
                line->SetClosed(Pick(2) == 0);
                return line;
            }
            default:
                return std::make_unique<CProbeEntity>(box, prop);
        }
    }

    CVectorEntity* PickLive(const CTestPage& page)
    {
        CEntityList live;
        page.LiveEntities(live);
        return live.empty() ? nullptr : live[Pick(ssize(live))];
    }

    CEntityList PickSome(const CTestPage& page, int count)
    {
        CEntityList live;
        page.LiveEntities(live);
        CEntityList some;
        // Entities are drawn without repeats, and the loop stops early when fewer live entities
        // exist than asked for.
        for (int i = 0; i < count && !live.empty(); ++i)
        {
            const int k = Pick(ssize(live));
            some.push_back(live[k]);
            live.erase(live.begin() + k);
        }
        return some;
    }

    std::mt19937 m_random;
    std::vector<std::unique_ptr<CTestPage>> m_pages;
    // One entry per layer of the shared table.
    std::vector<bool> m_layers = {true, true, true};
    CRecordingCanvas m_canvas{1000, 1000};
};

// The lowest and the highest action number that undo and redo can reach.
std::pair<int, int> HistorySpan(const CEntityContainer& page)
{
    // The number starts from the current one and is widened by the front of each undo stack for
    // the lowest and each redo stack for the highest.
    int start = page.ActionNumber();
    int end = start;
    for (const auto& e : page.Entities())
    {
        if (!e->UndoStack().empty())
            start = std::min(start, e->UndoStack().front()->ActionId());
        if (!e->RedoStack().empty())
            end = std::max(end, e->RedoStack().front()->ActionId());
    }
    return {start, end};
}

TEST(ContainerScript, EveryStepLeavesThePagesSoundAndUndoAllRedoAllComesBack)
{
    const int live = CProbeEntity::s_live;
    for (uint32_t seed : {1u, 2u, 3u, 4u})
    {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        CContainerScript script(seed);
        // Three hundred steps per seed, with faults checked on every page after each step. A
        // deleted entity in the selection is allowed at this stage.
        for (int step = 0; step < 300; ++step)
        {
            const std::string did = script.Step();
            for (const auto& page : script.Pages())
                ASSERT_THAT(ListContainerFaults(*page, {true}), IsEmpty()) << "step " << step << ": " << did;
        }

        for (const auto& page : script.Pages())
        {
            SCOPED_TRACE(testing::Message() << "page " << page->PageIndex());
            // The selection is emptied so that the strict fault checks below do not trip on
            // deleted entities left selected.
            page->DeselectAll(script.Canvas());
            const auto [start, top] = HistorySpan(*page);
            // The script may end with steps undone: redo them first.
            while (page->ActionNumber() < top)
            {
                page->Redo(script.Canvas());
                ASSERT_THAT(ListContainerFaults(*page), IsEmpty());
            }
            // States are keyed by action number, which may be negative after extra undos.
            std::map<int, std::vector<std::string>> states;
            for (int round = 0; round < 2; ++round)
            {
                for (int n = top; n > start; --n)
                {
                    if (round == 0)
                        states[n] = PageState(*page);
                    else
                        ASSERT_EQ(PageState(*page), states[n]) << "undo round " << round << " at " << n;
                    page->Undo(script.Canvas());
                    ASSERT_THAT(ListContainerFaults(*page), IsEmpty());
                }
                EXPECT_FALSE(page->CanUndo());
                // The state at the start is recorded after the first full undo, and the redo loop
                // checks from there.
                if (round == 0)
                    states[start] = PageState(*page);
                for (int n = start; n < top; ++n)
                {
                    ASSERT_EQ(PageState(*page), states[n]) << "redo round " << round << " at " << n;
                    page->Redo(script.Canvas());
                    ASSERT_THAT(ListContainerFaults(*page), IsEmpty());
                }
                EXPECT_EQ(PageState(*page), states[top]);
                EXPECT_FALSE(page->CanRedo());
            }
        }
    }
    EXPECT_EQ(CProbeEntity::s_live, live) << "every entity and snapshot died with its page";
}

} // namespace
