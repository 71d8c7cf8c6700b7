/*
 * Tests how a markup page decides edit permission, resolves palette colours and layer names,
 * stamps layer times, numbers notes, clones entities into a layer and groups entities, each time
 * against a document built by the fixture. The fixture gives four layers whose authors differ by
 * name or only by letter case, so ownership checks can be told apart. Each test takes pages by
 * index, calls the page, then inspects the page or its document. Clone and group tests also check
 * the undo stacks and action number, and end by asserting that ListContainerFaults finds nothing.
 */
#include "markup_page.h"

#include "container_faults.h"
#include "invariant_capture.h"
#include "markup_changemark.h"
#include "markup_document_testing.h"
#include "markup_entity_group.h"
#include "recording_canvas.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <vector>

namespace
{

using testing::ElementsAre;
using testing::IsEmpty;

// Layers A (ann), B (bob), C (ann), D (Ann); the edit layer is A.
class MarkupPage : public MarkupDocumentTest
{
protected:
    // Layers are added in this order so that indices 0 to 3 match the table above; the document is
    // made editable here, so each test starts with pages that can edit unless it turns one off.
    MarkupPage() : m_document(NewDocument(2))
    {
        m_document->AddLayer("A", "ann");
        m_document->AddLayer("B", "bob");
        m_document->AddLayer("C", "ann");
        m_document->AddLayer("D", "Ann");
        m_document->SetEditable(true);
    }

    CMarkupPage& Page(int index) { return *m_document->GetPage(index); }

    std::unique_ptr<CMarkupDocument> m_document;
    // Serves only as the target that Undo draws to in the grouping test.
    CRecordingCanvas m_canvas{1000, 1000};
};

TEST_F(MarkupPage, EditPermissionFollowsTheOwnerOfTheEditLayer)
{
    // Layers as files may give them.
    InvariantCapture negativeLayers;
    CMarkupPage& page = Page(0);
    struct Case
    {
        int layer;
        int editLayer;
        bool editable;
    };
    // With edit layer 0 (author "ann"), layer 2 shares the author and is editable, layer 1 belongs
    // to "bob" and layer 3 to "Ann", so neither is; with edit layer 1 "bob" owns layer 1.
    const Case cases[] = {
        {0, 0, true},
        // Any layer of the same author.
        {2, 0, true},
        {1, 0, false},
        // Letter case counts.
        {3, 0, false},
        {1, 1, true},
        // Layers and edit layers outside the table belong to nobody.
        {4, 0, false},
        {-1, 0, false},
        {0, 4, false},
        {0, -1, false},
    };
    for (const Case& c : cases)
    {
        // A fresh probe is added on each pass, and the edit layer is set after it, so the answer
        // depends only on the case's pair.
        CProbeEntity& probe = AddProbe(page, c.layer);
        m_document->SetEditLayer(c.editLayer);
        EXPECT_EQ(page.CanEdit(&probe), c.editable) << "layer " << c.layer << ", edit layer " << c.editLayer;
        // A page that is not editable refuses every entity, whatever layer owns it; editing is
        // switched back on before the next case.
        page.SetEditable(false);
        EXPECT_FALSE(page.CanEdit(&probe)) << "layer " << c.layer;
        page.SetEditable(true);
    }

    // With no entity there is no owner to compare, so only the page's own editable flag decides.
    EXPECT_TRUE(page.CanEdit(nullptr));
    page.SetEditable(false);
    EXPECT_FALSE(page.CanEdit(nullptr));
}

TEST_F(MarkupPage, AnEntityOfAnotherPageIsThatPagesToAnswer)
{
    CMarkupPage& first = Page(0);
    CMarkupPage& second = Page(1);
    CProbeEntity& onSecond = AddProbe(second, 0);
    first.SetEditable(false);
    // The first page's flag is off, yet the answer is yes: the entity's own page, which is still
    // editable, decides.
    EXPECT_TRUE(first.CanEdit(&onSecond));
    first.SetEditable(true);
    second.SetEditable(false);
    // Once the owning page is locked, asking through the first page also refuses.
    EXPECT_FALSE(first.CanEdit(&onSecond));
}

TEST_F(MarkupPage, PaletteColours)
{
    std::vector<CVColor> palette;
    // 1030 entries reach past index 1025, so the palette itself holds entries at the indices
    // tested below.
    for (int i = 0; i < 1030; ++i)
        palette.emplace_back(i, i / 2, i / 3);
    CMarkupDocument document("big", CVColor(10, 20, 30), CVColor(40, 50, 60), 1, palette);
    const CMarkupPage& page = *document.FindPage(0);
    const CMarkupPage& small = Page(0);
    struct Case
    {
        const CMarkupPage* page;
        int index;
        CVColor color;
    };
    // Every index with no colour of its own resolves to this default grey, on either page.
    const CVColor grey = CEntityContainer::DefaultPaletteColor();
    // On both pages index 1024 gives the first and 1025 the second colour passed to the document,
    // and 1026 falls back to the palette entry; indices past the palette's size or negative give
    // grey.
    const Case cases[] = {
        // The window's colours, whatever the palette holds there.
        {&page, 1024, CVColor(10, 20, 30)},
        {&page, 1025, CVColor(40, 50, 60)},
        {&page, 1026, palette[1026]},
        {&page, 5, palette[5]},
        {&page, 1030, grey},
        {&page, -1, grey},
        {&small, 1024, CVColor(255, 255, 255)},
        {&small, 1025, CVColor(0, 0, 0)},
        {&small, 12, CVColor(255, 0, 0)},
        {&small, 16, grey},
        {&small, 1000, grey},
        {&small, -1024, grey},
    };
    for (const Case& c : cases)
    {
        // Seeded with a value no case expects, so each check shows that PaletteColor wrote the
        // colour, grey included.
        CVColor color(1, 2, 3);
        c.page->PaletteColor(color, c.index);
        EXPECT_EQ(color, c.color) << c.index;
    }
    // PaletteSize counts only the palette's entries, not the two special indices.
    EXPECT_EQ(page.PaletteSize(), 1030);
    EXPECT_EQ(small.PaletteSize(), 16);
}

TEST_F(MarkupPage, LayerNamesOutsideTheTableAreEmpty)
{
    std::string name;
    for (int layer : {4, -1, 1000})
    {
        // Reset on each pass, so an empty result shows that LayerName cleared the string rather
        // than leaving it as it was.
        name = "stale";
        Page(0).LayerName(name, layer);
        EXPECT_EQ(name, "") << layer;
    }
    // A layer inside the table gives its name: index 3 is the fourth layer added, "D".
    Page(0).LayerName(name, 3);
    EXPECT_EQ(name, "D");
}

TEST_F(MarkupPage, ATouchedLayerTakesTheTime)
{
    CMarkupPage& page = Page(1);
    for (int outside : {4, -1})
    {
        // A layer outside the table still marks the document modified; the flag is cleared after
        // each call so the next check stands alone.
        page.LayerTouched(outside);
        EXPECT_TRUE(m_document->IsModified());
        m_document->SetModified(false);
    }
    // Whole seconds read before and after the call bound the time stamp the touched layer must
    // hold.
    const int32_t before = static_cast<int32_t>(std::time(nullptr));
    page.LayerTouched(1);
    const int32_t after = static_cast<int32_t>(std::time(nullptr));
    EXPECT_TRUE(m_document->IsModified());
    // Only layer 1 carries a time; the others stay at 0, including after the two calls with layers
    // outside the table.
    for (int i = 0; i < 4; ++i)
    {
        const int32_t time = m_document->Layers()[static_cast<size_t>(i)].m_time;
        if (i == 1)
        {
            EXPECT_GE(time, before);
            EXPECT_LE(time, after);
        }
        else
        {
            EXPECT_EQ(time, 0) << i;
        }
    }

    // Every recorded change touches its layer.
    m_document->SetModified(false);
    // The probe's properties put it on layer 2, so adding it must stamp layer 2's time, which the
    // check below reads.
    page.AddEntity(std::make_unique<CProbeEntity>(Box(0, 0, 1, 1), ProbeProps(0.0, false, 2)), true, false);
    EXPECT_TRUE(m_document->IsModified());
    EXPECT_GE(m_document->Layers()[2].m_time, before);
}

TEST_F(MarkupPage, NoteNumbersComeFromTheDocument)
{
    // Each page draws from one counter kept by the document: page 0 gets 1 and page 1 then gets 2.
    EXPECT_EQ(Page(0).NextNoteNumber(), 1);
    EXPECT_EQ(Page(1).NextNoteNumber(), 2);
    // NextNoteId reports 3 without taking it, since the note attached next is still numbered 3.
    EXPECT_EQ(m_document->NextNoteId(), 3);
    EXPECT_EQ(AddProbe(Page(0), 0).AttachNote(CEntityNote()), 3);
}

TEST_F(MarkupPage, ClonesGoToTheLayerWithItsAuthorAndNoUndo)
{
    CMarkupPage& page = Page(0);
    CProbeEntity& p = AddProbe(page, 0, "p");
    p.m_shade = 5;
    CProbeEntity& q = AddProbe(page, 1, "q");
    // Saved so the test can show that cloning records no undoable action.
    const int action = page.ActionNumber();

    // An empty list and target layers outside the table (4 and -1) add nothing and leave the
    // document unmodified.
    page.AddClones(2, {});
    EXPECT_FALSE(m_document->IsModified());
    page.AddClones(4, {&p});
    page.AddClones(-1, {&p});
    EXPECT_EQ(page.EntityCount(), 2);
    EXPECT_FALSE(m_document->IsModified());

    // Clones are appended after the originals in list order, all on layer 2, giving "p@2" then
    // "q@2".
    page.AddClones(2, {&p, &q});
    EXPECT_TRUE(m_document->IsModified());
    EXPECT_THAT(ProbeLayers(page), ElementsAre("p@0", "q@1", "p@2", "q@2"));
    const auto& clone = static_cast<const CProbeEntity&>(*page.Entities()[2]);
    // The clone keeps the source's own fields (shade 5) but takes its author from the target layer
    // (layer 2 is "ann"), while the original's author stays empty.
    EXPECT_EQ(clone.m_shade, 5);
    EXPECT_STREQ(clone.Properties().Author(), "ann");
    EXPECT_STREQ(p.Properties().Author(), "");
    for (const auto& e : page.Entities())
        EXPECT_THAT(e->UndoStack(), IsEmpty());
    EXPECT_EQ(page.ActionNumber(), action);
    // Clones come with empty undo stacks, and the page's action number is unchanged.
    EXPECT_THAT(ListContainerFaults(page), IsEmpty());
}

TEST_F(MarkupPage, ClonesOfAnotherDocumentKeepNothingOfItsTables)
{
    // The source has more layers than the target and numbers notes apart.
    const auto source = NewDocument(1);
    for (const char* name : {"S0", "S1", "S2", "S3", "S4", "S5"})
        source->AddLayer(name, "sue");
    CMarkupPage& from = *source->GetPage(0);
    // The group and its members sit on layers 5 and 4, which the target's four-layer table lacks.
    auto members = std::make_unique<CMarkupEntityGroup>(ProbeProps(0.0, false, 5), &from, CEntityList());
    members->AddMember(std::make_unique<CProbeEntity>(Box(0.1, 0.1, 0.2, 0.2), ProbeProps(0.0, false, 5)));
    members->AddMember(std::make_unique<CProbeEntity>(Box(0.3, 0.3, 0.4, 0.4), ProbeProps(0.0, false, 4)));
    CVectorEntity* group = from.AddEntity(std::move(members), false, false);
    CVectorEntity* note = from.AddEntity(
        std::make_unique<CMarkupChangemark>(Box(0.5, 0.5, 0.6, 0.6), ProbeProps(0.0, false, 5), &from), false,
        false);
    note->AttachNote(SavedView());

    CMarkupPage& page = Page(0);
    // Gives the target a note of its own first, so the cloned note must take the target's next
    // number.
    AddProbe(page, 0).AttachNote(SavedView());
    page.AddClones(1, {group, note});
    // The target's probe plus the two clones, with the group at index 1 and the changemark at
    // index 2.
    ASSERT_EQ(page.EntityCount(), 3);
    const auto* copy = dynamic_cast<const CMarkupEntityGroup*>(page.Entities()[1].get());
    ASSERT_NE(copy, nullptr);
    for (const auto& member : copy->Members())
        EXPECT_EQ(member->Properties().Layer(), 1);
    int number = 0;
    ASSERT_TRUE(page.Entities()[2]->GetNote(&number, nullptr));
    // The cloned note is numbered 2, the next number after the target's own first note.
    EXPECT_EQ(number, 2);
    EXPECT_THAT(ListContainerFaults(page), IsEmpty());
}

TEST_F(MarkupPage, GroupingMakesAMarkupGroupInTwoSteps)
{
    CMarkupPage& page = Page(0);
    // An empty list gives no group and records no action.
    EXPECT_EQ(page.CreateGroup(ProbeProps(), {}), nullptr);
    EXPECT_EQ(page.ActionNumber(), 0);

    CProbeEntity& a = AddProbe(page, 0, "a");
    CProbeEntity& b = AddProbe(page, 2, "b");
    // The group's properties place it on layer 2; the page must still build a CMarkupEntityGroup
    // and give it the page as container.
    CVectorGroup* group = page.CreateGroup(ProbeProps(0.0, false, 2), {&a, &b});
    ASSERT_NE(dynamic_cast<CMarkupEntityGroup*>(group), nullptr);
    EXPECT_EQ(group->Container(), &page);
    EXPECT_EQ(group->Members().size(), 2u);
    EXPECT_TRUE(a.IsDeleted());
    EXPECT_TRUE(b.IsDeleted());
    // The two steps are counted as two actions: the members are deleted, and the group is added.
    EXPECT_EQ(page.ActionNumber(), 2);
    EXPECT_THAT(ListContainerFaults(page), IsEmpty());

    // Undo takes the steps back in reverse: first the group goes, then the members return.
    page.Undo(m_canvas);
    EXPECT_TRUE(group->IsDeleted());
    page.Undo(m_canvas);
    EXPECT_FALSE(a.IsDeleted());
    EXPECT_FALSE(b.IsDeleted());
    EXPECT_THAT(ListContainerFaults(page), IsEmpty());
}

} // namespace
