// The walks over the pages of markup documents and sets: the text dump, the
// PDF content and fonts of a page, the note queries with the query sequence,
// the note lists and the numbers notes show.

#include "invariant_capture.h"
#include "markup_changemark.h"
#include "markup_document_testing.h"
#include "markup_rectangle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <list>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using testing::ElementsAre;
using testing::IsEmpty;

// Writes its name as its PDF content and reports it as its font.
class CPdfProbe : public CProbeEntity
{
public:
    using CProbeEntity::CProbeEntity;
    // Appends the probe's name, then the mode it was given, then a space. The output string
    // therefore records which probes were exported, in what order and with which mode, for example
    // "plain4 ".
    void ExportPdf(std::string& out, double aspect, const std::list<std::string>& fontNames, CCanvas* canvas,
                   int mode) override
    {
        (void)aspect;
        (void)fontNames;
        (void)canvas;
        out += m_name + std::to_string(mode) + ' ';
    }
    // Reports the probe's name as a font of height 0.1 and returns the count after adding one.
    // Both the lists and the count show how many probes were visited.
    int CollectPdfFonts(int& count, std::list<std::string>& fontNames, std::list<double>& fontHeights) override
    {
        fontNames.push_back(m_name);
        fontHeights.push_back(0.1);
        return ++count;
    }
};

// Fixture helpers that build pages of probes and notes on numbered layers. The tests use them to
// check which entities each walk visits.
class DocumentTraversal : public MarkupDocumentTest
{
protected:
    // Copies the base properties so a highlight or hide flag set by the caller survives, then
    // overrides only the layer. The cast relies on AddEntity handing back the entity just added.
    static CPdfProbe& AddPdfProbe(CMarkupPage& page, int layer, const std::string& name,
                                  const CVectEntityProp& base = CVectEntityProp())
    {
        CVectEntityProp prop = base;
        prop.SetLayer(layer);
        return static_cast<CPdfProbe&>(
            *page.AddEntity(std::make_unique<CPdfProbe>(Box(0.1, 0.1, 0.2, 0.2), prop, name), false, false));
    }

    // Derives the author and time from the title and layer. A note on layer 1 titled "b0" gets
    // author "by b0" and time 1001, which later tests check.
    static CMarkupChangemark& AddNote(CMarkupPage& page, int layer, const std::string& title)
    {
        CVectEntityProp prop;
        prop.SetLayer(layer);
        prop.SetAuthor(("by " + title).c_str());
        prop.SetTime(1000 + layer);
        auto& note = static_cast<CMarkupChangemark&>(*page.AddEntity(
            std::make_unique<CMarkupChangemark>(Box(0.4, 0.4, 0.5, 0.5), prop, &page), false, false));
        note.SetNoteTexts(title, title + " message", title + " link");
        return note;
    }

    // Gives every opened document layers 0 ("L0") and 1 ("L1"). A note on layer 1 therefore
    // reports the layer name "L1".
    static CMarkupDocument* OpenWithLayers(CMarkupSet& set, const std::string& name, int pages)
    {
        CMarkupDocument* document = set.Open(name, pages, nullptr);
        document->AddLayer("L0", "ann");
        document->AddLayer("L1", "bob");
        return document;
    }

    // Keeps only the sequence numbers, so a whole query result can be compared with one
    // ElementsAre.
    static std::vector<int> Sequences(const std::vector<CEntityQueryRecord>& records)
    {
        std::vector<int> sequences;
        for (const CEntityQueryRecord& r : records)
            sequences.push_back(r.m_sequence);
        return sequences;
    }
};

TEST_F(DocumentTraversal, TheTextDump)
{
    // Captures the dump of a whole document as one string for exact comparison.
    const auto dump = [](const CMarkupDocument& document)
    {
        std::ostringstream out;
        document.WriteTextDump(out);
        return out.str();
    };
    // With two empty pages, each page writes only its banner, numbered from 1, followed by two
    // blank lines.
    const auto document = NewDocument(2);
    // Six lines: each page's header, an empty line and its own end.
    EXPECT_EQ(dump(*document), "******** 1 ********\n\n\n******** 2 ********\n\n\n");

    document->AddLayer("L0", "ann");
    // Both notes go on page index 1, which is the page whose banner reads "2".
    AddNote(*document->GetPage(1), 0, "kept");
    AddNote(*document->GetPage(1), 0, "gone").SetDeleted(true);
    // The kept note's title, a blank line, its message, a blank line and a dash rule follow banner
    // 2. The deleted note "gone" writes nothing.
    EXPECT_EQ(dump(*document),
              "******** 1 ********\n\n\n******** 2 ********\n\n\nkept\n\nkept message\n\n--------\n\n\n");
}

TEST_F(DocumentTraversal, PdfContentOfShownLayersInDrawingOrder)
{
    const auto document = NewDocument(2);
    document->AddLayer("shown", "ann");
    document->AddLayer("hidden", "ann");
    document->GetPage(1);
    CMarkupPage& page = *document->GetPage(0);
    CVectEntityProp highlight;
    highlight.SetHighlight(true);
    CVectEntityProp hide;
    hide.SetHide(true);
    // Three live probes on the shown layer 0 differ only in their hide and highlight flags.
    AddPdfProbe(page, 0, "plain");
    AddPdfProbe(page, 0, "highlight", highlight);
    AddPdfProbe(page, 0, "deleted").SetDeleted(true);
    // Layer 1 is hidden below, and layer 2 does not exist in a document with two layers.
    AddPdfProbe(page, 1, "hidden");
    AddPdfProbe(page, 2, "outside");
    {
        // As a file may give it.
        InvariantCapture negativeLayer;
        // The negative layer is added inside an InvariantCapture scope.
        AddPdfProbe(page, -1, "negative");
    }
    AddPdfProbe(page, 0, "hide", hide);
    // The layer is hidden by clearing its visible flag directly.
    document->Layer(1)->m_visible = false;

    std::string out;
    document->ExportPdfPage(0, out, 1.0, {}, nullptr, 4);
    // Only the live probes on layer 0 export. They come out in the order of the page's entity
    // list, where "hide", added last, stands first. The mode 4 reaches each probe unchanged.
    EXPECT_EQ(out, "hide4 highlight4 plain4 ");
    // The page keeps the drawing order.
    EXPECT_EQ(static_cast<const CProbeEntity&>(*page.Entities()[0]).m_name, "hide");

    // A page the document does not have exports nothing and is not made.
    out.clear();
    // Index 2 lies past the last page and -1 before the first. Neither produces output, and the
    // page count stays at 2.
    document->ExportPdfPage(2, out, 1.0, {}, nullptr, 4);
    document->ExportPdfPage(-1, out, 1.0, {}, nullptr, 4);
    EXPECT_EQ(out, "");
    EXPECT_EQ(document->PageCount(), 2);
}

TEST_F(DocumentTraversal, AHideBoxIsExportedOnceOnAShownLayerOnly)
{
    CMarkupSet set;
    CMarkupDocument* document = OpenWithLayers(set, "a", 1);
    CVectEntityProp prop;
    prop.SetHide(true);
    prop.SetLayer(1);
    // The rectangle carries the hide flag and sits on layer 1, which is still visible at this
    // point.
    document->GetPage(0)->AddEntity(
        std::make_unique<CMarkupRectangle>(Box(0.25, 0.25, 0.5, 0.5), prop, document->GetPage(0)), false, false);
    std::string shown;
    set.ExportPdfPage(0, shown, 1.0, {}, 4);
    // Exactly one line of PDF content is written, and it contains the " re " rectangle operator.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 1) << shown;
    EXPECT_NE(shown.find(" re "), std::string::npos) << shown;

    document->Layer(1)->m_visible = false;
    std::string hidden;
    set.ExportPdfPage(0, hidden, 1.0, {}, 4);
    // Once the rectangle's layer is hidden, the hide box writes nothing.
    EXPECT_EQ(hidden, "");
}

TEST_F(DocumentTraversal, FontsAndContentsOverTheSet)
{
    CMarkupSet set;
    CMarkupDocument* a = OpenWithLayers(set, "a", 1);
    CMarkupDocument* b = OpenWithLayers(set, "b", 2);
    AddPdfProbe(*a->GetPage(0), 0, "a0");
    AddPdfProbe(*a->GetPage(0), 1, "gone").SetDeleted(true);
    AddPdfProbe(*b->GetPage(0), 1, "b0");
    AddPdfProbe(*b->GetPage(1), 0, "b1");
    b->Layer(1)->m_visible = false;

    int count = 0;
    std::list<std::string> names;
    std::list<double> heights;
    // Collecting fonts for page 0 walks every document of the set. "b0" is collected although its
    // layer is hidden, while the deleted "gone" is skipped.
    set.CollectPdfFonts(0, count, names, heights);
    // Hidden layers count.
    EXPECT_THAT(names, ElementsAre("a0", "b0"));
    EXPECT_EQ(count, 2);
    // Page 1 adds only "b1", from the second page of b. Page 5 exists in neither document and adds
    // nothing.
    set.CollectPdfFonts(1, count, names, heights);
    set.CollectPdfFonts(5, count, names, heights);
    EXPECT_THAT(names, ElementsAre("a0", "b0", "b1"));

    // A deleted entity is still on its page; asking makes missing pages.
    EXPECT_TRUE(set.HasEntitiesOnPage(0));
    // True through b's second page. Asking also grows a from one page to two, as the next line
    // checks.
    EXPECT_TRUE(set.HasEntitiesOnPage(1));
    EXPECT_EQ(a->PageCount(), 2);
    // Neither document has entities on page 2.
    EXPECT_FALSE(set.HasEntitiesOnPage(2));
}

TEST_F(DocumentTraversal, TheQuerySequence)
{
    // The test expects a fresh sequence to begin at 2 and count up by one.
    EXPECT_EQ(NextQuerySequence(), 2u);
    EXPECT_EQ(NextQuerySequence(), 3u);
    // A current value inside the new range stays.
    SetQuerySequenceRange(1, 100);
    // The current value 3 lies inside 1..100, so counting continues at 4.
    EXPECT_EQ(NextQuerySequence(), 4u);
    SetQuerySequenceRange(10, 12);
    std::vector<uint32_t> numbers;
    for (int i = 0; i < 4; ++i)
        numbers.push_back(NextQuerySequence());
    // The current value 4 lies outside 10..12, so numbering restarts at 11. After 12 it wraps back
    // to 11.
    EXPECT_THAT(numbers, ElementsAre(11u, 12u, 11u, 12u));
}

TEST_F(DocumentTraversal, AQueryNumbersNotesInPageThenEntityOrder)
{
    CMarkupSet set;
    CMarkupDocument* a = OpenWithLayers(set, "a", 2);
    CMarkupDocument* b = OpenWithLayers(set, "b", 1);
    CMarkupChangemark& a1 = AddNote(*a->GetPage(1), 1, "a1");
    AddPdfProbe(*a->GetPage(0), 0, "no note");
    // Neither the probe without a note nor the deleted note is added to the query, leaving three
    // records.
    CMarkupChangemark& a0 = AddNote(*a->GetPage(0), 0, "a0");
    AddNote(*a->GetPage(0), 0, "deleted").SetDeleted(true);
    CMarkupChangemark& b0 = AddNote(*b->GetPage(0), 1, "b0");
    b0.SetDisplayNumber(9);

    std::vector<CEntityQueryRecord> records;
    set.QueryEntities(0, records);
    ASSERT_EQ(records.size(), 3u);
    // Documents are taken in the order they were opened, and pages in order within each. a0 (a,
    // page 0) gets 2, a1 (a, page 1) gets 3 and b0 gets 4.
    EXPECT_THAT(Sequences(records), ElementsAre(2, 3, 4));
    EXPECT_EQ(a0.QueryKey(), 2);
    EXPECT_EQ(a1.QueryKey(), 3);
    EXPECT_EQ(b0.QueryKey(), 4);
    const CEntityQueryRecord& last = records[2];
    EXPECT_EQ(last.m_title, "b0");
    EXPECT_EQ(last.m_message, "b0 message");
    EXPECT_EQ(last.m_hyperlink, "b0 link");
    EXPECT_EQ(last.m_author, "by b0");
    EXPECT_EQ(last.m_page, 0);
    EXPECT_EQ(last.m_layer, 1);
    EXPECT_EQ(last.m_layerName, "L1");
    EXPECT_EQ(last.m_time, 1001);
    // A display number set earlier is carried into the record.
    EXPECT_EQ(last.m_displayNumber, 9);
    EXPECT_EQ(records[1].m_page, 1);

    // The records vector is appended to, not cleared. A second query numbers the same three notes
    // 5, 6 and 7 and updates each note's query key to its latest number.
    set.QueryEntities(0, records);
    EXPECT_THAT(Sequences(records), ElementsAre(2, 3, 4, 5, 6, 7));
    EXPECT_EQ(b0.QueryKey(), 7);
}

TEST_F(DocumentTraversal, AQueryOfNoteHoldersKeepsTheCallersValues)
{
    CMarkupSet set;
    CMarkupDocument* a = OpenWithLayers(set, "a", 1);
    CEntityNote view = SavedView();
    view.m_viewedPage = 4;
    AddNote(*a->GetPage(0), 0, "without");
    CMarkupChangemark& with = AddNote(*a->GetPage(0), 0, "with");
    with.SetNote(12, view);

    std::vector<CEntityQueryRecord> records;
    CEntityQueryRecord record;
    record.m_reserved = -1;
    record.m_document = 3;
    // The name "A" finds the document opened as "a". With the last flag true, only the note given
    // a note number through SetNote is reported.
    set.QueryDocumentEntities("A", records, record, true);
    // An unknown document name adds nothing, so one record remains.
    set.QueryDocumentEntities("nowhere", records, record, true);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].m_title, "with");
    EXPECT_EQ(records[0].m_noteNumber, 12);
    EXPECT_EQ(records[0].m_note.m_viewedPage, 4);
    EXPECT_TRUE(records[0].m_note.m_valid);
    // Fields the walk does not fill keep the values from the caller's template record.
    EXPECT_EQ(records[0].m_reserved, -1);
    EXPECT_EQ(records[0].m_document, 3);
    EXPECT_EQ(with.QueryKey(), 2);
}

TEST_F(DocumentTraversal, RecordsSortByCallerDocumentAndNoteNumber)
{
    // Builds a record that differs only in the three fields the ordering compares.
    const auto record = [](int reserved, int document, int noteNumber)
    {
        CEntityQueryRecord r;
        r.m_reserved = reserved;
        r.m_document = document;
        r.m_noteNumber = noteNumber;
        return r;
    };
    struct Case
    {
        CEntityQueryRecord lower;
        CEntityQueryRecord higher;
    };
    // The caller's value is compared first, then the document, then the note number. As unsigned,
    // -1 becomes 4294967295 and sorts above 5.
    const Case cases[] = {
        // The caller's value is unsigned: -1 comes last.
        {record(0, 9, 9), record(1, 0, 0)},
        {record(5, 0, 0), record(-1, 0, 0)},
        // The document is signed.
        {record(0, -1, 9), record(0, 0, 0)},
        // The note number is unsigned.
        {record(0, 0, 5), record(0, 0, -1)},
    };
    for (const Case& c : cases)
    {
        EXPECT_TRUE(c.lower < c.higher);
        EXPECT_FALSE(c.higher < c.lower);
    }
    // Equal records are not less than each other, so the ordering is strict.
    EXPECT_FALSE(record(1, 2, 3) < record(1, 2, 3));
}

TEST_F(DocumentTraversal, NoteListsOfOnePageOrOfEvery)
{
    CMarkupSet set;
    CMarkupDocument* a = OpenWithLayers(set, "a", 2);
    AddNote(*a->GetPage(0), 0, "p0");
    CMarkupChangemark& held = AddNote(*a->GetPage(1), 1, "p1");
    held.SetNote(5, SavedView());
    AddNote(*a->GetPage(1), 0, "gone").SetDeleted(true);

    std::vector<CNoteListEntry> entries;
    CNoteListEntry entry;
    // With the flag false and page -1, every page is listed, including the note that also holds a
    // note number. The deleted note is skipped.
    set.ListNotes("a", entries, entry, false, -1);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].m_title, "p0");
    EXPECT_EQ(entries[0].m_page, 0);
    EXPECT_EQ(entries[1].m_title, "p1");
    EXPECT_EQ(entries[1].m_page, 1);
    EXPECT_EQ(entries[1].m_layerName, "L1");
    EXPECT_EQ(entries[1].m_author, "by p1");
    EXPECT_EQ(entries[1].m_time, 1001);
    EXPECT_EQ(entries[1].m_bounds, Box(0.4, 0.4, 0.5, 0.5));
    // Listing leaves query keys untouched; the held note's key is still 0.
    EXPECT_EQ(held.QueryKey(), 0);

    entries.clear();
    CNoteListEntry onePage;
    onePage.m_page = 42;
    // With the flag true and page 1, only notes holding a note number are listed. The page comes
    // from the template entry, so 42 is reported instead of 1.
    set.ListNotes("a", entries, onePage, true, 1);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].m_noteNumber, 5);
    EXPECT_EQ(entries[0].m_page, 42);

    // A page the document lacks is made, and lists nothing.
    set.ListNotes("a", entries, onePage, false, 3);
    set.ListNotes("nowhere", entries, onePage, false, -1);
    EXPECT_EQ(entries.size(), 1u);
    EXPECT_EQ(a->PageCount(), 4);
}

TEST_F(DocumentTraversal, NotesAreNumberedPageByPageAcrossDocuments)
{
    CMarkupSet set;
    CMarkupDocument* a = OpenWithLayers(set, "a", 2);
    CMarkupDocument* b = OpenWithLayers(set, "b", 1);
    CMarkupChangemark& a0 = AddNote(*a->GetPage(0), 0, "a0");
    CMarkupChangemark& a1 = AddNote(*a->GetPage(1), 0, "a1");
    CMarkupChangemark& b0 = AddNote(*b->GetPage(0), 0, "b0");
    CMarkupChangemark& gone = AddNote(*b->GetPage(0), 0, "gone");
    gone.SetDeleted(true);
    CMarkupChangemark& b0second = AddNote(*b->GetPage(0), 0, "b0 second");

    // Numbers run page by page across documents: page 0 of a, then page 0 of b, then page 1 of a.
    // The deleted note is skipped and its number stays 0.
    set.NumberNotes(1, 1);
    EXPECT_EQ(a0.DisplayNumber(), 1u);
    EXPECT_EQ(b0.DisplayNumber(), 2u);
    EXPECT_EQ(b0second.DisplayNumber(), 3u);
    EXPECT_EQ(a1.DisplayNumber(), 4u);
    EXPECT_EQ(gone.DisplayNumber(), 0u);

    // Clearing resets every note's display number to 0.
    set.ClearNoteNumbers();
    for (const CMarkupChangemark* note : {&a0, &a1, &b0, &b0second})
        EXPECT_EQ(note->DisplayNumber(), 0u);
}

TEST_F(DocumentTraversal, ADisplayNumberGoesToTheNoteTheQueryNumbered)
{
    CMarkupSet set;
    CMarkupDocument* a = OpenWithLayers(set, "a", 2);
    CMarkupChangemark& first = AddNote(*a->GetPage(0), 0, "first");
    CMarkupChangemark& second = AddNote(*a->GetPage(1), 0, "second");
    std::vector<CEntityQueryRecord> records;
    // The query numbers first 2 and second 3, and these become their query keys.
    set.QueryEntities(0, records);

    // A key that no note holds changes nothing.
    set.SetNoteDisplayNumber(99, 7);
    EXPECT_EQ(first.DisplayNumber(), 0u);
    EXPECT_EQ(second.DisplayNumber(), 0u);
    // Only the note whose query key matches receives the number.
    set.SetNoteDisplayNumber(second.QueryKey(), 7);
    EXPECT_EQ(first.DisplayNumber(), 0u);
    EXPECT_EQ(second.DisplayNumber(), 7u);
}

} // namespace
