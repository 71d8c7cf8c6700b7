/*
 * Checks how a markup document makes, grows and shrinks its pages and layers. It covers a new
 * document's defaults, how the palette is filled in and searched, pages made on demand or added,
 * layer insertion and deletion together with the entities, selections and histories they touch,
 * renaming, and note lookup across pages. Each test builds its own document through the fixture's
 * NewDocument, outside any set. After each layer change, ExpectSoundPages checks that every page
 * reports no container faults and has as many layers as the document.
 */
#include "markup_document.h"

#include "container_faults.h"
#include "markup_changemark.h"
#include "markup_document_testing.h"
#include "recording_canvas.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <ctime>
#include <vector>

namespace
{

using testing::ElementsAre;
using testing::IsEmpty;

// Adds to the shared fixture a soundness check that the layer tests run after each change.
class MarkupDocument : public MarkupDocumentTest
{
protected:
    // Every page of the document is sound.
    static void ExpectSoundPages(const CMarkupDocument& document)
    {
        // The loop is bounded by PageCount, so FindPage is expected to return a page for every
        // index below it.
        for (int i = 0; i < document.PageCount(); ++i)
        {
            const CMarkupPage* page = document.FindPage(i);
            EXPECT_THAT(ListContainerFaults(*page), IsEmpty()) << "page " << i;
            // A page whose layer count differs from the document's shows that an insertion or
            // deletion missed that page.
            EXPECT_EQ(page->LayerCount(), document.LayerCount()) << "page " << i;
        }
    }
};

TEST_F(MarkupDocument, ANewDocument)
{
    // Three pages with no layers. The checks below give the defaults of every page and of the
    // document.
    const auto document = NewDocument(3);
    ASSERT_EQ(document->PageCount(), 3);
    for (int i = 0; i < 3; ++i)
    {
        const CMarkupPage* page = document->FindPage(i);
        EXPECT_EQ(page->PageIndex(), i);
        EXPECT_EQ(&page->Document(), document.get());
        EXPECT_EQ(page->LayerCount(), 0);
        EXPECT_FALSE(page->IsEditable());
        EXPECT_STREQ(page->Author(), "Unknown");
    }
    // One past the last page gives null, because FindPage only looks and, unlike GetPage, makes
    // nothing.
    EXPECT_EQ(document->FindPage(3), nullptr);
    EXPECT_EQ(document->LayerCount(), 0);
    // The sixteen colours a document gets when its template list is empty, in this order.
    // ColorIndex below relies on red being entry 12.
    const std::vector<CVColor> standard = {
        {0, 0, 0},     {0, 0, 128},     {0, 128, 0},     {0, 128, 128}, {128, 0, 0},   {128, 0, 128},
        {128, 128, 0}, {192, 192, 192}, {128, 128, 128}, {0, 0, 255},   {0, 255, 0},   {0, 255, 255},
        {255, 0, 0},   {255, 0, 255},   {255, 255, 0},   {255, 255, 255},
    };
    EXPECT_EQ(document->Palette(), standard);
    EXPECT_EQ(document->NextNoteId(), 1);
    // Unsaved but not modified: a fresh document has no file, yet no edits either.
    EXPECT_TRUE(document->IsUnsaved());
    EXPECT_FALSE(document->IsModified());
    EXPECT_FALSE(document->IsEditable());
    EXPECT_EQ(document->EditLayer(), 0);
    EXPECT_EQ(document->Cookie().Value(), 0u);
    EXPECT_EQ(document->RefCount(), 0);
    EXPECT_EQ(document->VersionMajor(), 3);
    EXPECT_EQ(document->VersionMinor(), 3);
    EXPECT_EQ(document->Revision(), 1);
}

TEST_F(MarkupDocument, PaletteTemplates)
{
    // Eighteen colours, more than the standard sixteen, are kept whole and in order.
    std::vector<CVColor> eighteen;
    for (int i = 0; i < 18; ++i)
        eighteen.emplace_back(i, 2 * i, 3 * i);
    CMarkupDocument large("large", CVColor(), CVColor(), 1, eighteen);
    EXPECT_EQ(large.Palette(), eighteen);

    // Two colours fill only the first two entries. Entries 2 to 15 come from the standard list at
    // the same positions, so entry 2 is its green (0, 128, 0) and entry 15 is white.
    CMarkupDocument small("small", CVColor(), CVColor(), 1, {CVColor(1, 1, 1), CVColor(2, 2, 2)});
    ASSERT_EQ(small.Palette().size(), 16u);
    EXPECT_EQ(small.Palette()[0], CVColor(1, 1, 1));
    EXPECT_EQ(small.Palette()[1], CVColor(2, 2, 2));
    EXPECT_EQ(small.Palette()[2], CVColor(0, 128, 0));
    EXPECT_EQ(small.Palette()[15], CVColor(255, 255, 255));
}

TEST_F(MarkupDocument, ColorIndexFindsOrAppends)
{
    const auto document = NewDocument(1);
    // Red is already entry 12 of the standard palette, so it is found, not added.
    EXPECT_EQ(document->ColorIndex(CVColor(255, 0, 0)), 12);
    // An unknown colour is appended after the sixteen entries at index 16. Asking again finds it
    // there, so the palette grows only once, to 17.
    EXPECT_EQ(document->ColorIndex(CVColor(1, 2, 3)), 16);
    EXPECT_EQ(document->ColorIndex(CVColor(1, 2, 3)), 16);
    EXPECT_EQ(document->Palette().size(), 17u);
}

TEST_F(MarkupDocument, GetPageAppendsPagesThatAreNotEditable)
{
    const auto document = NewDocument(3);
    document->AddLayer("A", "ann");
    document->AddLayer("B", "bob");
    // The document is made editable before growing, so the loop below shows that new pages do not
    // inherit the flag.
    document->SetEditable(true);

    // Index 5 on a three-page document appends pages 3, 4 and 5, each carrying both layers.
    CMarkupPage* page = document->GetPage(5);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page, document->FindPage(5));
    ASSERT_EQ(document->PageCount(), 6);
    for (int i = 0; i < 6; ++i)
    {
        // Only the three original pages take the document's editable flag.
        EXPECT_EQ(document->FindPage(i)->IsEditable(), i < 3) << i;
        EXPECT_EQ(document->FindPage(i)->PageIndex(), i);
        EXPECT_EQ(document->FindPage(i)->LayerCount(), 2);
    }

    // No index makes pages it cannot count.
    EXPECT_EQ(document->GetPage(-1), nullptr);
    // Neither a negative index nor INT_MAX makes any page, so the count stays at 6.
    EXPECT_EQ(document->GetPage(INT_MAX), nullptr);
    EXPECT_EQ(document->EntityCount(-1), 0);
    EXPECT_EQ(document->PageCount(), 6);

    // Counting the entities of a missing page makes it.
    EXPECT_EQ(document->EntityCount(7), 0);
    EXPECT_EQ(document->PageCount(), 8);
}

TEST_F(MarkupDocument, AnAddedPageIsEditableAndDropsTheCookie)
{
    const auto document = NewDocument(1);
    document->AddLayer("A", "ann");
    // A nonzero cookie is set so that its reset by AddPage can be seen.
    document->SetCookie(CDocumentCookie(1234));
    // The author is cut to its first 31 characters, trailing space kept, as the check below shows.
    CMarkupPage* page = document->AddPage("an author whose name is longer than thirty-one");
    EXPECT_EQ(document->PageCount(), 2);
    EXPECT_EQ(page->PageIndex(), 1);
    EXPECT_TRUE(page->IsEditable());
    EXPECT_FALSE(document->FindPage(0)->IsEditable());
    EXPECT_EQ(page->LayerCount(), 1);
    EXPECT_STREQ(page->Author(), "an author whose name is longer ");
    EXPECT_EQ(document->Cookie().Value(), 0u);
    // A null author falls back to "Unknown", the same default as pages of a new document.
    EXPECT_STREQ(document->AddPage(nullptr)->Author(), "Unknown");
}

TEST_F(MarkupDocument, InsertingLayersKeepsEveryEntityOnItsEntry)
{
    const auto document = NewDocument(2);
    document->AddLayer("A", "ann");
    document->AddLayer("B", "bob");
    AddProbe(*document->GetPage(0), 0, "a");
    AddProbe(*document->GetPage(0), 1, "b");
    AddProbe(*document->GetPage(1), 1, "b1");

    // Inserting at 1 moves every entity on layer 1 or above up by one. b goes from 1 to 2, b1 on
    // page 1 does the same, and a on layer 0 stays.
    document->InsertLayer("C", "cid", 1);
    EXPECT_THAT(ProbeLayers(*document->FindPage(0)), ElementsAre("a@0", "b@2"));
    EXPECT_THAT(ProbeLayers(*document->FindPage(1)), ElementsAre("b1@2"));
    EXPECT_EQ(document->LayerName(1), "C");
    EXPECT_EQ(document->Layers()[1].m_author, "cid");
    EXPECT_TRUE(document->Layers()[1].m_visible);
    EXPECT_EQ(document->Layers()[1].m_time, 0);
    ExpectSoundPages(*document);

    // Position 3 equals the layer count, so D is appended and no entity moves.
    document->InsertLayer("D", "dan", 3);
    EXPECT_EQ(document->LayerName(3), "D");
    EXPECT_THAT(ProbeLayers(*document->FindPage(0)), ElementsAre("a@0", "b@2"));
    ExpectSoundPages(*document);

    // 5 lies past the end and -1 before the start. Both insertions are ignored, leaving four
    // layers.
    for (int outside : {5, -1})
        document->InsertLayer("E", "eve", outside);
    EXPECT_EQ(document->LayerCount(), 4);

    // A new first layer moves every entity up: a from 0 to 1 and b from 2 to 3.
    document->InsertFirstLayer("F", "fay");
    EXPECT_EQ(document->LayerName(0), "F");
    EXPECT_THAT(ProbeLayers(*document->FindPage(0)), ElementsAre("a@1", "b@3"));
    ExpectSoundPages(*document);
    // Insertions leave the document as saved.
    EXPECT_FALSE(document->IsModified());
}

TEST_F(MarkupDocument, DeletingALayerTakesItsEntitiesOffEveryPage)
{
    CRecordingCanvas canvas(1000, 1000);
    // Live probes are counted first so that the count after the document is destroyed can be
    // compared.
    const int liveBefore = CProbeEntity::s_live;
    {
        const auto document = NewDocument(3);
        document->AddLayer("A", "ann");
        document->AddLayer("B", "bob");
        document->AddLayer("C", "cid");
        for (int i = 0; i < 3; ++i)
        {
            CMarkupPage& page = *document->GetPage(i);
            CProbeEntity& a = AddProbe(page, 0, "a");
            CProbeEntity& b = AddProbe(page, 1, "b");
            AddProbe(page, 2, "c");
            // Selected, with histories that mention the layer going away.
            page.SelectList(canvas, {&a, &b});
            page.RecordUndo(CEntityList{&a, &b});
            // b is moved to layer 0 only for the second record, so both undo steps hold a state on
            // the layer about to be deleted. It returns to layer 1 right after.
            b.Properties().SetLayer(0);
            page.RecordUndo(&b);
            b.Properties().SetLayer(1);
        }
        // Cleared so that the flag seen after DeleteLayer comes from the deletion alone.
        document->SetModified(false);

        // Deleting layer 0 removes a from each page, moves b and c down from 1 and 2 to 0 and 1,
        // and leaves only b selected.
        document->DeleteLayer(0);
        EXPECT_TRUE(document->IsModified());
        EXPECT_EQ(document->LayerCount(), 2);
        EXPECT_EQ(document->LayerName(0), "B");
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_THAT(ProbeLayers(*document->FindPage(i)), ElementsAre("b@0", "c@1"));
            EXPECT_EQ(document->FindPage(i)->GetSelection().size(), 1u);
        }
        ExpectSoundPages(*document);
        // b and c on each of three pages leave six probes alive. The three a probes were
        // destroyed.
        EXPECT_EQ(CProbeEntity::s_live - liveBefore, 6);

        // Undo brings back no state of the deleted layer.
        for (int i = 0; i < 3; ++i)
        {
            // Two undos per page replay both recorded steps, and afterwards the pages must still
            // pass the soundness check.
            document->FindPage(i)->Undo(canvas);
            document->FindPage(i)->Undo(canvas);
        }
        ExpectSoundPages(*document);

        // Outside the table nothing happens, the flag included.
        document->SetModified(false);
        // After the deletion 2 equals the layer count, so it lies outside the table like -1 and
        // 100.
        for (int outside : {-1, 2, 100})
            document->DeleteLayer(outside);
        EXPECT_EQ(document->LayerCount(), 2);
        EXPECT_FALSE(document->IsModified());
        ExpectSoundPages(*document);
    }
    // Once the document is destroyed, every probe it held is destroyed with it.
    EXPECT_EQ(CProbeEntity::s_live, liveBefore);
}

TEST_F(MarkupDocument, RenamingAndNamingLayers)
{
    const auto document = NewDocument(1);
    document->AddLayer("A", "ann");
    document->AddLayer("B", "bob");
    for (int outside : {2, -1})
    {
        // Outside the table the rename fails and the name read back is empty.
        EXPECT_FALSE(document->RenameLayer(outside, "X"));
        EXPECT_EQ(document->LayerName(outside), "");
    }
    // Failed renames leave the modified flag clear.
    EXPECT_FALSE(document->IsModified());
    EXPECT_TRUE(document->RenameLayer(1, "Z"));
    EXPECT_EQ(document->LayerName(1), "Z");
    EXPECT_TRUE(document->IsModified());
}

TEST_F(MarkupDocument, FindNoteLooksForNoteEntitiesOnly)
{
    const auto document = NewDocument(2);
    document->AddLayer("A", "ann");
    CMarkupPage& page1 = *document->GetPage(1);
    const CEntityNote saved = SavedView();
    // A probe holding the number first: it is no note entity.
    AddProbe(page1, 0).SetNote(7, saved);
    // A changemark, the one expected to be found as note 7, is added on page 1 after the probe.
    auto& note = static_cast<CMarkupChangemark&>(*page1.AddEntity(
        std::make_unique<CMarkupChangemark>(Box(0.1, 0.1, 0.2, 0.2), CVectEntityProp(), &page1), false, false));
    note.SetNote(7, saved);
    // A deleted changemark is still found by its note number.
    note.SetDeleted(true);
    EXPECT_EQ(document->FindNote(7), &note);
    EXPECT_EQ(page1.FindNote(7), &note);
    // Page 0 holds no note, so looking there gives null.
    EXPECT_EQ(document->FindPage(0)->FindNote(7), nullptr);
    EXPECT_EQ(document->FindNote(8), nullptr);
}

} // namespace
