/*
 * Checks CEntityContainer's behaviour outside undo. This covers the fixed answers of a bare
 * container and range-checked palette and layer lookups. It covers adding entities with or without
 * an undo record, draw order, picking and searching, and selection with its repaints and notices.
 * It also covers layer insertion and deletion, removal, mapping of imported points through the
 * extents hook, and clearing. The fixture's CContainerHooks carries counting functions that record
 * every hook call in globals. A later CContainerHooks built with nulls stops those calls while it
 * lives. ListContainerFaults is used after most steps to check the page's invariants.
 */
#include "entity_container.h"

#include "container_faults.h"
#include "draw_tool.h"
#include "geometry_print.h"
#include "probe_entity.h"
#include "recording_canvas.h"
#include "test_page.h"
#include "vector_group.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{

using testing::ElementsAre;
using testing::IsEmpty;

// These counters and last-call values are written by the hook functions below. The fixture
// constructor resets the counters and the answer but not g_extentsPage or g_extentsFlag, which
// only hold the latest call.
int g_selectionNotices = 0;
int g_noteNotices = 0;
int g_extentsCalls = 0;
bool g_extentsAnswer = false;
int g_extentsPage = -1;
int g_extentsFlag = -1;

void CountSelection()
{
    ++g_selectionNotices;
}

void CountNote()
{
    ++g_noteNotices;
}

// When g_extentsAnswer is set, this reports extents of 200 by 100 and returns true. Otherwise it
// leaves `extents` untouched and returns false, and the tests read that as the host not knowing
// the page yet.
bool AnswerExtents(int page, CDRect& extents, int flag)
{
    ++g_extentsCalls;
    g_extentsPage = page;
    g_extentsFlag = flag;
    if (g_extentsAnswer)
        extents = Box(0, 0, 200, 100);
    return g_extentsAnswer;
}

class EntityContainer : public testing::Test
{
protected:
    EntityContainer() : m_hooks(AnswerExtents, CountSelection, CountNote)
    {
        g_selectionNotices = 0;
        g_noteNotices = 0;
        g_extentsCalls = 0;
        g_extentsAnswer = false;
    }

    // Builds a page with a three-colour palette (red, green, blue) and `layers` layers named
    // "layer 0", "layer 1" and so on, each with the owner "me".
    CTestPage MakePage(int layers = 3)
    {
        std::vector<CTestPage::Layer> table;
        for (int i = 0; i < layers; ++i)
            table.push_back({"layer " + std::to_string(i), "me"});
        return CTestPage({CVColor(255, 0, 0), CVColor(0, 255, 0), CVColor(0, 0, 255)}, table);
    }

    // A probe added without an undo record.
    CProbeEntity* Add(CEntityContainer& page, const CDRect& bounds, const std::string& name, int layer = 0,
                      bool hide = false, bool highlight = false)
    {
        CVectEntityProp prop = ProbeProps(0.0, false, layer);
        prop.SetHide(hide);
        prop.SetHighlight(highlight);
        auto probe = std::make_unique<CProbeEntity>(bounds, prop, name, &m_log);
        // Both flags are false, so no undo record and no kept number. The returned pointer is the
        // entity as stored in the page.
        return static_cast<CProbeEntity*>(page.AddEntity(std::move(probe), false, false));
    }

    CContainerHooks m_hooks;
    CRecordingCanvas m_canvas{1000, 1000};
    std::vector<std::string> m_log;
    // Eight visible layers, more than any page in this file has, so every layer counts as shown.
    CLayerSet m_all{8, true};
};

TEST_F(EntityContainer, BareContainerAnswers)
{
    // A bare container with two layers and no palette or layer table. It answers with fixed
    // defaults for every index, including negative and very large ones.
    CEntityContainer bare(2);
    CVectorEntity entity(Box(0, 0, 1, 1), ProbeProps(), nullptr);
    for (int index : {-1, 0, 1, 5, 1024, 1025, 4000})
    {
        std::string name = "x";
        bare.LayerName(name, index);
        EXPECT_EQ(name, "ZEM markup layer");
        CVColor color;
        bare.PaletteColor(color, index);
        EXPECT_EQ(color, CVColor(200, 200, 200));
        EXPECT_EQ(bare.LookupPaletteColor(index), CVColor(200, 200, 200));
    }
    EXPECT_EQ(bare.PaletteSize(), 0);
    // Called twice to show that -1 is a fixed answer and not a counter that moves.
    EXPECT_EQ(bare.NextNoteNumber(), -1);
    EXPECT_EQ(bare.NextNoteNumber(), -1);
    EXPECT_EQ(bare.CreateGroup(ProbeProps(), CEntityList{}), nullptr);
    EXPECT_EQ(bare.ActionNumber(), 0);
    for (bool editable : {false, true})
    {
        // With no entity (nullptr) or any entity, CanEdit follows only the editable flag.
        bare.SetEditable(editable);
        EXPECT_EQ(bare.CanEdit(nullptr), editable);
        EXPECT_EQ(bare.CanEdit(&entity), editable);
    }
    EXPECT_STREQ(bare.Author(), "Unknown");
    EXPECT_EQ(bare.PageRect(), Box(0, 0, 1, 1));
}

TEST_F(EntityContainer, LookupsStayInsideThePaletteAndTheLayerTable)
{
    CTestPage page = MakePage(2);
    page.m_background = CVColor(1, 2, 3);
    // Index 2 is the last palette entry. 1024 gives the page background and 1025 gives black.
    EXPECT_EQ(page.LookupPaletteColor(2), CVColor(0, 0, 255));
    EXPECT_EQ(page.LookupPaletteColor(1024), CVColor(1, 2, 3));
    EXPECT_EQ(page.LookupPaletteColor(1025), CVColor(0, 0, 0));
    // The lookup counter is reset so the test can show that out-of-range indices never reach the
    // page's own palette lookup.
    page.m_paletteLookups = 0;
    for (int index : {3, 127, 1023, 1026, -1})
        EXPECT_EQ(page.LookupPaletteColor(index), CVColor(200, 200, 200)) << "colour index " << index;
    EXPECT_EQ(page.m_paletteLookups, 0);

    EXPECT_EQ(page.LookupLayerName(1), "layer 1");
    // A layer index past a two-layer table, or a negative one, gets the default name.
    EXPECT_EQ(page.LookupLayerName(2), "ZEM markup layer");
    EXPECT_EQ(page.LookupLayerName(-1), "ZEM markup layer");
}

TEST_F(EntityContainer, AddingWithARecordStampsAndNumbersTheAction)
{
    CTestPage page = MakePage();
    // The author is cut to 31 characters: "An author whose name runs past " is 31 characters long,
    // trailing space included.
    page.SetAuthor("An author whose name runs past thirty-one characters");
    EXPECT_STREQ(page.Author(), "An author whose name runs past ");

    CVectEntityProp prop = ProbeProps(0.0, false, 2);
    prop.SetTime(5);
    // Adding with a record stamps a time later than 5 and the page's author. It touches layer 2 by
    // name and takes action number 1. The undo snapshot has number 0 and is a deleted copy, so
    // undoing the addition hides the entity.
    auto* first =
        page.AddEntity(std::make_unique<CVectorEntity>(Box(0, 0, 1, 1), prop, nullptr), true, false);
    EXPECT_EQ(first->Container(), &page);
    EXPECT_GT(first->Properties().Time(), 5);
    EXPECT_STREQ(first->Properties().Author(), page.Author());
    EXPECT_THAT(page.m_touchedLayers, ElementsAre("layer 2"));
    EXPECT_EQ(page.ActionNumber(), 1);
    ASSERT_TRUE(first->HasUndo(0));
    EXPECT_TRUE(first->UndoStack().back()->IsDeleted());
    EXPECT_FALSE(first->IsDeleted());

    // Kept numbers merge additions into one action.
    auto* second =
        page.AddEntity(std::make_unique<CVectorEntity>(Box(0, 0, 1, 1), prop, nullptr), true, true);
    auto* third = page.AddEntity(std::make_unique<CVectorEntity>(Box(0, 0, 1, 1), prop, nullptr), true, true);
    EXPECT_EQ(page.ActionNumber(), 1);
    EXPECT_TRUE(second->HasUndo(1));
    EXPECT_TRUE(third->HasUndo(1));

    // Without a record nothing is stamped.
    auto* plain =
        page.AddEntity(std::make_unique<CVectorEntity>(Box(0, 0, 1, 1), prop, nullptr), false, false);
    EXPECT_EQ(plain->Properties().Time(), 5);
    EXPECT_TRUE(plain->UndoStack().empty());
    EXPECT_EQ(page.ActionNumber(), 1);
    // A null entity is not added and yields null, with no effect on the action number.
    EXPECT_EQ(page.AddEntity(nullptr, true, false), nullptr);
    EXPECT_THAT(ListContainerFaults(page), IsEmpty());
}

TEST_F(EntityContainer, ALayerOutsideTheTableIsNotTouched)
{
    CTestPage page = MakePage(2);
    // Layer 7 lies outside a two-layer table. The entity is still added, but no layer is touched,
    // and the faults list both the entity and its addition snapshot.
    CVectEntityProp prop = ProbeProps(0.0, false, 7);
    page.AddEntity(std::make_unique<CVectorEntity>(Box(0, 0, 1, 1), prop, nullptr), true, false);
    EXPECT_THAT(page.m_touchedLayers, IsEmpty());
    EXPECT_THAT(ListContainerFaults(page),
                ElementsAre("entity 0: layer 7 outside the layer table",
                            "entity 0: undo snapshot 0 on layer 7 outside the layer table"));
}

TEST_F(EntityContainer, DrawsHideThenHighlightThenTheRestThenTheHandles)
{
    CTestPage page = MakePage();
    // Every probe logs its draws. Of these seven, only the four on visible layer 0, inside the
    // region and not deleted, should be drawn.
    Add(page, Box(0.1, 0.1, 0.2, 0.2), "line");
    Add(page, Box(0.1, 0.1, 0.2, 0.2), "highlight", 0, false, true);
    auto* hide = Add(page, Box(0.1, 0.1, 0.2, 0.2), "hide", 0, true);
    Add(page, Box(0.1, 0.1, 0.2, 0.2), "second line");
    Add(page, Box(0.1, 0.1, 0.2, 0.2), "hidden layer", 1);
    Add(page, Box(0.7, 0.7, 0.8, 0.8), "outside the region");
    Add(page, Box(0.1, 0.1, 0.2, 0.2), "deleted")->SetDeleted(true);
    // The selection is made before the canvas is cleared, so only handle drawing from Draw itself
    // is counted below.
    page.AddToSelection(m_canvas, hide);
    m_canvas.Clear();

    CLayerSet layers(3, true);
    layers.Set(1, false);
    page.Draw(m_canvas, Box(0, 0, 0.5, 0.5), layers);
    // Hidden entities are drawn first, then highlights, then the rest in list order. Deleted
    // entities, layer 1 and boxes outside the 0..0.5 region are skipped.
    EXPECT_THAT(m_log, ElementsAre("draw hide", "draw highlight", "draw line", "draw second line"));
    // The single selected entity yields eight InvertPoint calls.
    EXPECT_EQ(m_canvas.CountOf("InvertPoint"), 8) << "the handles of the selection";
    EXPECT_THAT(ListContainerFaults(page), IsEmpty());
}

TEST_F(EntityContainer, PickTopmostTakesTheEntityDrawnOnTop)
{
    CTestPage page = MakePage();
    Add(page, Box(0.1, 0.1, 0.5, 0.5), "plain");
    auto* highlight = Add(page, Box(0.1, 0.1, 0.5, 0.5), "highlight", 0, false, true);
    Add(page, Box(0.1, 0.1, 0.5, 0.5), "hide", 0, true);
    auto* plain = page.Entities().front().get();
    // All three overlap at (0.3, 0.3). The plain one wins because it is drawn after hidden and
    // highlighted ones, and so it is on top.
    EXPECT_EQ(page.PickTopmost(CDPoint(0.3, 0.3), m_all, m_canvas), plain);

    auto* later = Add(page, Box(0.2, 0.2, 0.6, 0.6), "later");
    // A later plain entity is drawn after the first, so it becomes the topmost.
    EXPECT_EQ(page.PickTopmost(CDPoint(0.3, 0.3), m_all, m_canvas), later);
    later->SetDeleted(true);
    plain->SetDeleted(true);
    // With both plain entities deleted, the highlight wins over the hidden one because highlights
    // are drawn after hidden entities.
    EXPECT_EQ(page.PickTopmost(CDPoint(0.3, 0.3), m_all, m_canvas), highlight);
    EXPECT_EQ(page.PickTopmost(CDPoint(0.9, 0.9), m_all, m_canvas), nullptr);
    // PickEntity is the tool-host form and returns null here however entities lie.
    EXPECT_EQ(page.PickEntity(CDPoint(0.3, 0.3)), nullptr) << "the bare tool-host answer";
}

TEST_F(EntityContainer, SearchesSkipDeletedEntitiesAndHiddenLayers)
{
    CTestPage page = MakePage();
    auto* a = Add(page, Box(0.1, 0.1, 0.2, 0.2), "a", 0);
    auto* b = Add(page, Box(0.15, 0.15, 0.3, 0.3), "b", 1);
    auto* c = Add(page, Box(0.12, 0.12, 0.18, 0.18), "c", 2);
    auto* d = Add(page, Box(0.1, 0.1, 0.2, 0.2), "d", 0);
    d->SetDeleted(true);

    CEntityList found;
    // Results come in list order. d covers the point too but is skipped as deleted.
    page.EntitiesAt(found, CDPoint(0.16, 0.16), m_all, m_canvas);
    EXPECT_THAT(found, ElementsAre(a, b, c));
    CLayerSet noMiddle(3, true);
    noMiddle.Set(1, false);
    page.EntitiesAt(found, CDPoint(0.16, 0.16), noMiddle, m_canvas);
    EXPECT_THAT(found, ElementsAre(a, c));

    // EntitiesInside needs full containment: b reaches 0.3, past the 0.25 edge, so only a and c
    // qualify.
    page.EntitiesInside(found, Box(0, 0, 0.25, 0.25), m_all);
    EXPECT_THAT(found, ElementsAre(a, c));
    EXPECT_THAT(page.EntitiesInsideList(Box(0, 0, 0.25, 0.25), noMiddle), ElementsAre(a, c));
    // A two-layer set covers only layers 0 and 1, so c on layer 2 is left out.
    EXPECT_THAT(page.EntitiesInsideList(Box(0, 0, 1, 1), CLayerSet(2, true)), ElementsAre(a, b));
    EXPECT_THAT(page.EntitiesInRect(Box(0, 0, 1, 1)), IsEmpty()) << "the bare tool-host answer";

    page.LiveEntities(found);
    EXPECT_THAT(found, ElementsAre(a, b, c));
    EXPECT_EQ(page.Entities().size(), 4u) << "deleted entities stay for undo";
    EXPECT_THAT(ListContainerFaults(page), IsEmpty());
}

TEST_F(EntityContainer, SelectionRepaintsAndNotifies)
{
    CTestPage page = MakePage();
    auto* a = Add(page, Box(0.1, 0.1, 0.2, 0.2), "a", 0);
    auto* b = Add(page, Box(0.3, 0.3, 0.4, 0.4), "b", 1);
    auto* c = Add(page, Box(0.5, 0.5, 0.6, 0.6), "c", 2);

    // Adding to the selection repaints the entity once but sends no selection notice.
    page.AddToSelection(m_canvas, a);
    EXPECT_EQ(g_selectionNotices, 0);
    EXPECT_EQ(m_canvas.CountOf("InvalidateWorldRect"), 1);

    m_canvas.Clear();
    // Select first clears the selection, which notifies and repaints a, then selects a, which
    // notifies and repaints again.
    page.Select(m_canvas, a);
    EXPECT_EQ(g_selectionNotices, 2) << "once from DeselectAll, once more";
    EXPECT_EQ(m_canvas.CountOf("InvalidateWorldRect"), 2);
    EXPECT_THAT(page.GetSelection(), ElementsAre(a));

    g_selectionNotices = 0;
    // The list order is kept (c before b). The bounds are the union of b (0.3..0.4) and c
    // (0.5..0.6).
    page.SelectList(m_canvas, {c, b});
    EXPECT_THAT(page.GetSelection(), ElementsAre(c, b));
    EXPECT_EQ(g_selectionNotices, 2);
    EXPECT_EQ(page.SelectionBounds(), Box(0.3, 0.3, 0.6, 0.6));

    // DeselectAll drops from the last.
    m_canvas.Clear();
    // Entities are dropped from the last one selected, so b repaints before c.
    page.DeselectAll(m_canvas);
    const auto repaints = m_canvas.CallsOf("InvalidateWorldRect");
    ASSERT_EQ(repaints.size(), 2u);
    EXPECT_EQ(repaints[0].WorldRect(), b->Bounds());
    EXPECT_EQ(repaints[1].WorldRect(), c->Bounds());

    g_selectionNotices = 0;
    m_canvas.Clear();
    // a was not selected, so nothing repaints, yet the notice is still sent.
    page.Deselect(m_canvas, a);
    EXPECT_EQ(g_selectionNotices, 1) << "notified even when it was not selected";
    EXPECT_TRUE(m_canvas.Calls().empty());
    EXPECT_THAT(ListContainerFaults(page), IsEmpty());
}

TEST_F(EntityContainer, DeselectHiddenKeepsDeletedEntities)
{
    CTestPage page = MakePage();
    auto* a = Add(page, Box(0.1, 0.1, 0.2, 0.2), "a", 0);
    auto* b = Add(page, Box(0.3, 0.3, 0.4, 0.4), "b", 1);
    auto* c = Add(page, Box(0.5, 0.5, 0.6, 0.6), "c", 1);
    c->SetDeleted(true);
    page.SelectList(m_canvas, {a, b, c});
    m_canvas.Clear();
    g_selectionNotices = 0;

    CLayerSet onlyFirst(1, true);
    // Only layer 0 is in the set. b on layer 1 is dropped, but c, also on layer 1, stays because
    // it is deleted. That gives one repaint and one notice.
    page.DeselectHidden(m_canvas, onlyFirst);
    EXPECT_THAT(page.GetSelection(), ElementsAre(a, c));
    EXPECT_EQ(m_canvas.CountOf("InvalidateWorldRect"), 1);
    EXPECT_EQ(g_selectionNotices, 1);
    EXPECT_THAT(ListContainerFaults(page, {.allowDeletedSelection = true}), IsEmpty());
    // By default a deleted entity in the selection is a fault, and the option
    // allowDeletedSelection silences it.
    EXPECT_THAT(ListContainerFaults(page), ElementsAre("selection holds deleted entity 2"));
}

TEST_F(EntityContainer, InsertLayerMovesTheLayersAbove)
{
    const struct
    {
        int index;
        std::vector<int> layers;
        int count;
    } cases[] = {
        {0, {1, 2, 3}, 4}, {1, {0, 2, 3}, 4}, {2, {0, 1, 3}, 4}, {3, {0, 1, 2}, 4}, {7, {0, 1, 2}, 4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "insert at " << c.index);
        CEntityContainer page(3);
        for (int layer = 0; layer < 3; ++layer)
            Add(page, Box(0.1, 0.1, 0.2, 0.2), "", layer);
        page.InsertLayer(c.index);
        std::vector<int> layers;
        for (const auto& e : page.Entities())
            layers.push_back(e->Properties().Layer());
        EXPECT_EQ(layers, c.layers);
        EXPECT_EQ(page.LayerCount(), c.count);
    }
}

TEST_F(EntityContainer, DeleteLayerDestroysAndDeselectsItsEntities)
{
    // s_live counts live probe objects, snapshots included, so the test can see destruction
    // happen.
    const int before = CProbeEntity::s_live;
    CTestPage page = MakePage();
    auto* a = Add(page, Box(0.1, 0.1, 0.2, 0.2), "a", 0);
    auto* b = Add(page, Box(0.3, 0.3, 0.4, 0.4), "b", 1);
    auto* c = Add(page, Box(0.5, 0.5, 0.6, 0.6), "c", 2);
    // b gets an undo snapshot, so deleting its layer must destroy two objects.
    b->SaveUndo(0);
    page.SelectList(m_canvas, {a, b, c});
    g_selectionNotices = 0;

    // Layer 1 goes. b and its snapshot are destroyed, c drops from layer 2 to 1, and the selection
    // loses b with a single notice.
    page.DeleteLayer(1);
    EXPECT_EQ(page.LayerCount(), 2);
    ASSERT_EQ(page.Entities().size(), 2u);
    EXPECT_EQ(page.Entities()[0].get(), a);
    EXPECT_EQ(page.Entities()[1].get(), c);
    EXPECT_EQ(a->Properties().Layer(), 0);
    EXPECT_EQ(c->Properties().Layer(), 1);
    EXPECT_THAT(page.GetSelection(), ElementsAre(a, c));
    EXPECT_EQ(g_selectionNotices, 1);
    EXPECT_EQ(CProbeEntity::s_live, before + 2) << "the entity and its snapshot are gone";

    // The container does not edit the test page's layer table, so the test removes the name itself
    // to keep the fault check in step.
    page.m_layers.erase(page.m_layers.begin() + 1);
    EXPECT_THAT(ListContainerFaults(page), IsEmpty());

    // An index outside the table changes nothing.
    for (int index : {-1, 2, 9})
    {
        page.DeleteLayer(index);
        EXPECT_EQ(page.LayerCount(), 2);
        EXPECT_EQ(page.Entities().size(), 2u);
        EXPECT_EQ(c->Properties().Layer(), 1);
    }
}

TEST_F(EntityContainer, UndoAfterALayerChangeKeepsTheEntityOnItsLayer)
{
    // Snapshots taken before the layer table changed are renumbered with
    // the entity, so undo does not move it onto a neighbouring layer.
    const struct
    {
        bool insert;
        int index;
        int layerAfter;
    } cases[] = {{true, 0, 3}, {true, 2, 3}, {true, 3, 2}, {false, 0, 1}, {false, 1, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.insert ? "insert " : "delete ") << c.index);
        CTestPage page = MakePage();
        Add(page, Box(0.1, 0.1, 0.2, 0.2), "a", 0);
        Add(page, Box(0.3, 0.3, 0.4, 0.4), "b", 1);
        auto* e = Add(page, Box(0.5, 0.5, 0.6, 0.6), "c", 2);
        // Two undo snapshots and one redo snapshot, numbered 5, 6 and 7, all taken while the
        // entity is on layer 2.
        e->SaveUndo(5);
        e->SaveUndo(6);
        e->PushRedo(7);

        if (c.insert)
            page.InsertLayer(c.index);
        else
            page.DeleteLayer(c.index);
        EXPECT_EQ(e->Properties().Layer(), c.layerAfter);
        for (const auto* stack : {&e->UndoStack(), &e->RedoStack()})
            for (const auto& snapshot : *stack)
                EXPECT_EQ(snapshot->Properties().Layer(), c.layerAfter);

        // Undoing step 6 restores that snapshot, so its layer must already have been renumbered.
        e->Undo(6, &m_canvas);
        EXPECT_EQ(e->Properties().Layer(), c.layerAfter);
    }
}

TEST_F(EntityContainer, RemoveEntityHandsItOverAndDeselectsIt)
{
    CTestPage page = MakePage();
    auto* a = Add(page, Box(0.1, 0.1, 0.2, 0.2), "a");
    auto* b = Add(page, Box(0.3, 0.3, 0.4, 0.4), "b");
    page.SelectList(m_canvas, {a, b});

    // RemoveEntity hands ownership back to the caller and takes the entity out of the selection.
    std::unique_ptr<CVectorEntity> taken = page.RemoveEntity(a);
    EXPECT_EQ(taken.get(), a);
    EXPECT_THAT(page.GetSelection(), ElementsAre(b));
    EXPECT_EQ(page.Entities().size(), 1u);
    // Asking again, or for an entity never added, yields null and changes nothing.
    EXPECT_EQ(page.RemoveEntity(a), nullptr);

    CProbeEntity stranger(Box(0, 0, 1, 1), ProbeProps());
    EXPECT_EQ(page.RemoveEntity(&stranger), nullptr);
    EXPECT_THAT(ListContainerFaults(page), IsEmpty());
}

TEST_F(EntityContainer, ImportedEntitiesAreMappedOnceTheHookAnswers)
{
    CTestPage page = MakePage();
    page.SetPageIndex(4);
    auto* imported = Add(page, Box(0, 0, 0, 0), "imported");
    // Two raw points with the entity marked unmapped, which stands for an imported entity waiting
    // for the page's extents.
    imported->Points() = {CDPoint(20, 10), CDPoint(60, 50)};
    imported->SetMapped(false);
    auto* plain = Add(page, Box(0.1, 0.1, 0.2, 0.2), "plain");
    plain->SetMapped(false);

    CEntityList drawable;
    // The hook answers false, so the points stay unmapped and the hook is asked again on the
    // second collection.
    for (int i = 0; i < 2; ++i)
        page.CollectDrawable(drawable, Box(0, 0, 1, 1), m_all);
    EXPECT_EQ(g_extentsCalls, 2) << "asked again at every collection";
    EXPECT_EQ(imported->m_mapCount, 0);
    EXPECT_FALSE(imported->IsMapped());
    EXPECT_TRUE(plain->IsMapped()) << "nothing to map without points";
    EXPECT_EQ(plain->m_mapCount, 0);

    g_extentsAnswer = true;
    // Once the hook answers, the entity is mapped from its extents once. The second collection
    // does not call the hook again, so the total rises from 2 to 3.
    page.CollectDrawable(drawable, Box(0, 0, 1, 1), m_all);
    page.CollectDrawable(drawable, Box(0, 0, 1, 1), m_all);
    EXPECT_EQ(imported->m_mapCount, 1);
    EXPECT_EQ(imported->m_mappedFrom, Box(0, 0, 200, 100));
    EXPECT_TRUE(imported->IsMapped());
    EXPECT_EQ(g_extentsCalls, 3);
    // The hook is passed the page's own index, 4, and the flag 0.
    EXPECT_EQ(g_extentsPage, 4);
    EXPECT_EQ(g_extentsFlag, 0);
    EXPECT_THAT(ListContainerFaults(page), IsEmpty());

    CDRect extents;
    EXPECT_TRUE(page.PageExtents(0, extents, 0));
    // While `none` is alive the hooks are null, so PageExtents reports failure.
    CContainerHooks none(nullptr, nullptr, nullptr);
    EXPECT_FALSE(page.PageExtents(0, extents, 0));
}

TEST_F(EntityContainer, ClearDestroysEverything)
{
    // The inner scope lets the test check the live count again after the page itself is destroyed.
    const int before = CProbeEntity::s_live;
    {
        CTestPage page = MakePage();
        auto* a = Add(page, Box(0.1, 0.1, 0.2, 0.2), "a");
        a->SaveUndo(0);
        a->PushRedo(2);
        page.Select(m_canvas, a);
        Add(page, Box(0.3, 0.3, 0.4, 0.4), "b");
        // Four live objects: a, its undo and redo snapshots, and b.
        EXPECT_EQ(CProbeEntity::s_live, before + 4);
        page.Clear();
        EXPECT_TRUE(page.Entities().empty());
        EXPECT_THAT(page.GetSelection(), IsEmpty());
        EXPECT_EQ(CProbeEntity::s_live, before);
        EXPECT_THAT(ListContainerFaults(page), IsEmpty());
        // c is added after Clear so the page's destructor has something of its own to destroy.
        Add(page, Box(0.1, 0.1, 0.2, 0.2), "c");
    }
    EXPECT_EQ(CProbeEntity::s_live, before) << "the container destroys its entities";
}

TEST_F(EntityContainer, InvalidateLayerRepaintsDeletedEntitiesToo)
{
    CTestPage page = MakePage();
    Add(page, Box(0.1, 0.1, 0.2, 0.2), "a", 1);
    Add(page, Box(0.3, 0.3, 0.4, 0.4), "b", 1)->SetDeleted(true);
    Add(page, Box(0.5, 0.5, 0.6, 0.6), "c", 0);
    // Both layer-1 entities are repainted, the deleted one too, and c on layer 0 is not.
    page.InvalidateLayer(m_canvas, 1);
    const auto repaints = m_canvas.CallsOf("InvalidateWorldRect");
    ASSERT_EQ(repaints.size(), 2u);
    EXPECT_EQ(repaints[0].WorldRect(), Box(0.1, 0.1, 0.2, 0.2));
    EXPECT_EQ(repaints[1].WorldRect(), Box(0.3, 0.3, 0.4, 0.4));
}

TEST_F(EntityContainer, NoteHookIsCalledWhenSet)
{
    CTestPage page = MakePage();
    page.NotifyNoteHook();
    EXPECT_EQ(g_noteNotices, 1);
    // The note and selection calls made while `none` lives must reach no counter.
    CContainerHooks none(nullptr, nullptr, nullptr);
    page.NotifyNoteHook();
    page.NotifySelection();
    EXPECT_EQ(g_noteNotices, 1);
}

TEST_F(EntityContainer, FaultListNamesWhatIsBroken)
{
    CTestPage page = MakePage(2);
    auto* a = Add(page, Box(0.1, 0.1, 0.2, 0.2), "a");
    // Colour 9 lies outside the three-entry palette. The fill 1025 is a special index and raises
    // no fault.
    a->Properties().SetColor(9);
    a->Properties().SetFillColor(1025);
    // An undo snapshot numbered 3 is above the action number 0, and a redo snapshot numbered 0 is
    // not above it. Both are faults.
    a->PushUndo(3);
    a->PushRedo(0);
    CProbeEntity stranger(Box(0, 0, 1, 1), ProbeProps());
    page.AddToSelection(m_canvas, &stranger);
    EXPECT_THAT(ListContainerFaults(page), ElementsAre("entity 0: colour index 9 outside the palette",
                                                       "entity 0: undo snapshot 3 above action number 0",
                                                       "entity 0: redo snapshot 0 not above action number 0",
                                                       "selection holds an entity outside the page"));

    // Layers that undo or ungrouping would bring back count too.
    CTestPage layers = MakePage(2);
    // b lies on layer 3 of a two-layer table when its undo snapshot is taken, then moves to layer
    // 1. Only the snapshot is then out of range.
    auto* b = Add(layers, Box(0.1, 0.1, 0.2, 0.2), "b", 3);
    b->PushUndo(0);
    b->Properties().SetLayer(1);
    auto* group = static_cast<CVectorGroup*>(layers.AddEntity(
        std::make_unique<CVectorGroup>(ProbeProps(), nullptr, CEntityList{b}), false, false));
    // The group snapshot taken next holds a member on layer 3. The live member is then moved to 4,
    // so both are reported.
    group->Members()[0]->Properties().SetLayer(3);
    group->PushUndo(0);
    group->Members()[0]->Properties().SetLayer(4);
    EXPECT_THAT(ListContainerFaults(layers),
                ElementsAre("entity 0: undo snapshot 0 on layer 3 outside the layer table",
                            "entity 1: member on layer 4 outside the layer table",
                            "entity 1: undo snapshot 0: member on layer 3 outside the layer table"));
}

TEST_F(EntityContainer, ToolsGetThePropertiesAndThePage)
{
    CTestPage page = MakePage();
    CVectEntityProp current;
    current.SetColor(2);
    page.SetProperties(current);

    CMouseTool tool;
    // Setting the tool hands it the page and the page's current properties.
    page.SetTool(&tool);
    EXPECT_EQ(page.CurrentTool(), &tool);
    EXPECT_EQ(tool.Document(), &page);
    EXPECT_EQ(tool.GetProperties().Color(), 2);

    CVectEntityProp next;
    next.SetColor(1);
    // A later SetProperties on the page reaches the installed tool.
    page.SetProperties(next);
    EXPECT_EQ(tool.GetProperties().Color(), 1);
    EXPECT_EQ(page.CurrentProperties().Color(), 1);
}

} // namespace
