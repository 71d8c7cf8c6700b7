/*
 * Checks how CMarkupDocument::ReadDaf imports the DAF redline format into documents from
 * NewDocument. The DafImport fixture wraps bytes, which are built with TitledBox (a version-1
 * header) or Untitled (version 0, no header) or taken from sample files, into a binary stream and
 * imports them with a fixed file time and font. The tests then read back the layer, palette, note
 * number, entity kinds and pages. The last test installs page-extent callbacks through
 * CContainerHooks and checks that saving maps the imported entities into unit coordinates.
 */
#include "markup_document_testing.h"

#include "daf_parser.h"
#include "daf_testing.h"
#include "markup_changemark.h"
#include "markup_exception.h"
#include "markup_line.h"
#include "page_mapping.h"
#include "recording_persist.h"
#include "test_page.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace
{

// Handed to every import; the tests expect it as the layer and entity time when the file gives no
// usable date.
constexpr std::time_t fileTime = 1500000000;

// Shared record that follows the header in the built files, or opens them when there is none.
const std::string pageCount1 = "a b c d e 4 Page\n";

// A version-1 file with the title and one box of the colour.
std::string TitledBox(const std::string& title, int color)
{
    // Header order: version, title length, title, date and time. Under the UTC zone of the title
    // test, this date and time read as 946825445.
    return "ZEMDAF 1 " + std::to_string(title.size()) + " " + title + " 1/2/100 3:04:05 PM " + pageCount1 +
           "0 XXX1 list AcRedlineBox o0 10 20 30 40 " + std::to_string(color) + " 1 0 0\n";
}

// A version-0 file: no header.
std::string Untitled(const std::string& objects, int count)
{
    // The number after XXX is the count of objects in the list that follows.
    return pageCount1 + "0 XXX" + std::to_string(count) + " list " + objects + "\n";
}

class DafImport : public MarkupDocumentTest
{
protected:
    // Author may be null, which one case of the first test uses; the font face "Arial" turns up on
    // every imported entity.
    static void Import(CMarkupDocument& document, const std::string& bytes, const char* author = "caller")
    {
        std::istringstream in(bytes, std::ios::in | std::ios::binary);
        document.ReadDaf(in, fileTime, author, "Arial");
    }

    // The kinds, type codes and times of the entities of a page.
    static std::vector<std::string> Kinds(const CMarkupPage& page)
    {
        // Element names in the page's entity order, so tests can compare the order an import
        // produced.
        std::vector<std::string> kinds;
        for (const auto& e : page.Entities())
            kinds.push_back(std::string(MarkupEntityElementName(e->TypeCode())));
        return kinds;
    }
};

// An author with a native-format stream, or a valid DAF file with a null author: both leave the
// probe, the 16-colour palette and the layer name as they were, and the document still reports
// unsaved.
TEST_F(DafImport, AStreamOfTheNativeFormatOrNoAuthorLeavesTheDocument)
{
    for (const char* author : {"caller", static_cast<const char*>(nullptr)})
    {
        const auto document = NewDocument(1);
        document->AddLayer("mine", "me");
        AddProbe(*document->GetPage(0), 0, "kept");
        const std::string bytes = author != nullptr ? "< ID 'x' >" : DafFile("unsigned.daf");
        Import(*document, bytes, author);
        EXPECT_EQ(ProbeLayers(*document->GetPage(0)), std::vector<std::string>{"kept@0"});
        EXPECT_EQ(document->Palette().size(), 16u);
        EXPECT_EQ(document->LayerName(0), "mine");
        EXPECT_TRUE(document->IsUnsaved());
    }
}

// With no title the caller names the layer; with a title the title does, cut to 32 characters when
// longer, as the 40 T's show.
TEST_F(DafImport, TheLayerTakesTheTitleOrTheCaller)
{
    const struct
    {
        const char* what;
        std::string file;
        const char* author;
        int32_t time;
    } cases[] = {
        {"no title", Untitled("AcRedlineBox o0 1 2 3 4 0 0 0 0", 1), "caller", fileTime},
        {"a title", TitledBox("Reviewer", 0), "Reviewer", 946825445},
        {"a long title", TitledBox(std::string(40, 'T'), 0), "TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT", 946825445},
        // A date missing a separator is no date: the file time stands in.
        {"an incomplete date",
         "ZEMDAF 1 1 R 12/31 11:05:09 PM " + pageCount1 + "0 XXX1 list AcRedlineBox o0 1 2 3 4 0 1 0 0", "R",
         fileTime},
    };
    // Pins the zone so the header date yields the same 946825445 on any machine.
    const CFixedTimeZone zone("UTC0");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto document = NewDocument(1);
        Import(*document, c.file);
        ASSERT_EQ(document->LayerCount(), 1);
        const CLayerProp& layer = *document->Layer(0);
        // The name is "Layer 1" whatever the title says.
        EXPECT_EQ(layer.m_name, "Layer 1");
        EXPECT_EQ(layer.m_author, c.author);
        EXPECT_TRUE(layer.m_visible);
        EXPECT_EQ(layer.m_time, c.time);
        // Every entity takes the layer's author and time.
        const auto& entities = document->GetPage(0)->Entities();
        ASSERT_EQ(entities.size(), 1u);
        // An entity keeps at most 31 characters of it.
        EXPECT_EQ(entities[0]->Properties().Author(), std::string(c.author).substr(0, 31));
        EXPECT_EQ(entities[0]->Properties().Time(), c.time);
        EXPECT_STREQ(entities[0]->Properties().FontFace(), "Arial");
        EXPECT_EQ(document->EditLayer(), 0);
        // A finished import counts as neither modified nor unsaved.
        EXPECT_FALSE(document->IsModified());
        EXPECT_FALSE(document->IsUnsaved());
    }
}

// The colour reads as blue, green, red bytes from high to low: 0x123456 gives red 0x56, green
// 0x34, blue 0x12. 33554431 gives white and -5 gives black. The palette holds just that one
// colour, and the entity points at index 0.
TEST_F(DafImport, ThePaletteIsTheFirstColour)
{
    const struct
    {
        int value;
        CVColor color;
    } cases[] = {
        {255, {255, 0, 0}},     {65280, {0, 255, 0}},       {16711680, {0, 0, 255}},
        {33554431, {255, 255, 255}}, {-5, {0, 0, 0}}, {0x123456, {0x56, 0x34, 0x12}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        const auto document = NewDocument(1);
        Import(*document, TitledBox("t", c.value));
        EXPECT_EQ(document->Palette(), std::vector<CVColor>{c.color});
        EXPECT_EQ(document->GetPage(0)->Entities().at(0)->Properties().Color(), 0);
    }
}

// Imports of texts.daf and of a green box happen first, so the third import shows that neither
// palette nor note state carries over.
TEST_F(DafImport, ASecondImportInheritsNothingOfTheFirst)
{
    const auto first = NewDocument(1);
    Import(*first, DafFile("texts.daf"));
    const auto green = NewDocument(1);
    Import(*green, Untitled("AcRedlineBox o0 1 2 3 4 65280 0 0 0", 1));
    ASSERT_EQ(green->Palette(), std::vector<CVColor>{CVColor(0, 255, 0)});

    // A first page without objects gives red, not the green of the import
    // before; no text read leaves the note number alone.
    const auto document = NewDocument(1);
    const int noteNumber = document->NextNoteId();
    // A version-2 file of two pages: the first list holds no objects, the second a green box.
    Import(*document, "ZEMDAF 2 0 1/1/100 0:0:0 AM " + pageCount1 +
                          "0 XXX0 AcVObjArray o0 a b c d e 1 x 0 XXX1 list AcRedlineBox o0 1 2 3 4 65280 0 0 0");
    EXPECT_EQ(document->Palette(), std::vector<CVColor>{CVColor(255, 0, 0)});
    EXPECT_EQ(document->NextNoteId(), noteNumber);
    // The box lands on the second page, so the one-page document grows to two.
    EXPECT_EQ(document->GetPage(1)->EntityCount(), 1);
}

// Layer 0 is "first" here; the import trims the list to it and keeps its name, author, time and
// hidden state.
TEST_F(DafImport, OnlyTheFirstLayerStays)
{
    const auto document = NewDocument(1);
    document->AddLayer("first", "one");
    document->AddLayer("second", "two");
    document->AddLayer("third", "three");
    document->Layer(0)->m_time = 77;
    document->Layer(0)->m_visible = false;
    document->SetEditLayer(2);
    Import(*document, TitledBox("Reviewer", 0));
    ASSERT_EQ(document->LayerCount(), 1);
    const CLayerProp& layer = *document->Layer(0);
    EXPECT_EQ(layer.m_name, "first");
    EXPECT_EQ(layer.m_author, "one");
    EXPECT_EQ(layer.m_time, 77);
    EXPECT_FALSE(layer.m_visible);
    // Edit layer 2 no longer exists, so editing falls back to 0.
    EXPECT_EQ(document->EditLayer(), 0);
    EXPECT_EQ(document->GetPage(0)->LayerCount(), 1);
    // The entities take the author of the entry that stays.
    EXPECT_STREQ(document->GetPage(0)->Entities().at(0)->Properties().Author(), "one");
}

// Forty numbers drawn beforehand make no difference: after texts.daf the next note id is 2.
TEST_F(DafImport, TheTextCountIsTheNextNoteNumber)
{
    const auto document = NewDocument(1);
    for (int i = 0; i < 40; ++i)
        document->NextNoteNumber();
    Import(*document, DafFile("texts.daf"));
    EXPECT_EQ(document->NextNoteId(), 2);
}

TEST_F(DafImport, KindsOfTheObjects)
{
    const auto document = NewDocument(1);
    // The probe is replaced: page 0 ends up holding only the file's objects, in file order.
    AddProbe(*document->GetPage(0), 0, "replaced");
    Import(*document, DafFile("unsigned.daf"));
    const CMarkupPage& page = *document->GetPage(0);
    EXPECT_EQ(Kinds(page), (std::vector<std::string>{"Line", "Rectangle", "Ellipse", "Changemark"}));
    // Nothing is mapped yet.
    for (const auto& e : page.Entities())
        EXPECT_FALSE(e->IsMapped());

    const auto* changemark = dynamic_cast<const CMarkupChangemark*>(page.Entities()[3].get());
    ASSERT_NE(changemark, nullptr);
    EXPECT_EQ(changemark->Title(), "Title");
    EXPECT_EQ(changemark->Message(), "Hello");
    const auto* line = dynamic_cast<const CMarkupLine*>(page.Entities()[0].get());
    ASSERT_NE(line, nullptr);
    // The file's width of 3 is stored converted through DafLineWidth.
    EXPECT_EQ(line->Properties().LineWidth(), DafLineWidth(3));
}

// version1.daf holds two pages and so grows a one-page document.
TEST_F(DafImport, PagesAreAppendedAsTheFileHoldsThem)
{
    const auto document = NewDocument(1);
    Import(*document, DafFile("version1.daf"));
    ASSERT_EQ(document->PageCount(), 2);
    EXPECT_EQ(Kinds(*document->GetPage(0)), std::vector<std::string>{"Rectangle"});
    EXPECT_EQ(Kinds(*document->GetPage(1)), std::vector<std::string>{"Changemark"});
    EXPECT_EQ(document->GetPage(1)->PageIndex(), 1);

    // A longer document keeps its later pages.
    const auto longer = NewDocument(4);
    AddProbe(*longer->GetPage(3), 0, "later");
    // version3.daf fills only the leading pages; page 3 and its probe stay.
    Import(*longer, DafFile("version3.daf"));
    EXPECT_EQ(longer->PageCount(), 4);
    EXPECT_EQ(Kinds(*longer->GetPage(1)), std::vector<std::string>{"Ellipse"});
    EXPECT_EQ(ProbeLayers(*longer->GetPage(3)), std::vector<std::string>{"later@0"});
}

// Position is where the error was found. For the bad class word, 17 characters of the page record
// plus 12 of "0 XXX1 list " put "Box" at 29, and it ends at 32.
TEST_F(DafImport, ABadFileChangesNothing)
{
    const struct
    {
        const char* what;
        std::string bytes;
        bool parseError;
        long position;
    } cases[] = {
        {"not the signature", "ZAP 1 0 x", false, 0},
        {"a bad class word", Untitled("Box o0 1 2 3 4 0 0 0 0", 1), false, 32},
        {"the end inside a separator", "ZEMDAF 2 0 1/1/100 0:0:0 AM " + pageCount1 + "0 XXX0 AcVObjArray o0 a b",
         true, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto document = NewDocument(1);
        document->AddLayer("mine", "me");
        AddProbe(*document->GetPage(0), 0, "kept");
        try
        {
            Import(*document, c.bytes);
            ADD_FAILURE() << "no error";
        }
        catch (const CMarkupException::EValid& error)
        {
            EXPECT_FALSE(c.parseError);
            EXPECT_EQ(error.Position(), c.position);
        }
        catch (const CDocuDafParser::parseException& error)
        {
            EXPECT_TRUE(c.parseError);
            // A stream that ends mid-record throws the parser's own exception, not EValid.
            EXPECT_STREQ(error.what(), "Error In File");
        }
        // Whatever the error, the probe, the added layer name and the full palette remain.
        EXPECT_EQ(ProbeLayers(*document->GetPage(0)), std::vector<std::string>{"kept@0"});
        EXPECT_EQ(document->LayerName(0), "mine");
        EXPECT_EQ(document->Palette().size(), 16u);
    }
}

// The page extents the viewer would give: 200 by 100 page units.
bool PageExtents(int, CDRect& extents, int)
{
    // The same 200 by 100 extents whichever page is asked for.
    extents = CDRect(CDPoint(0.0, 0.0), CDPoint(200.0, 100.0));
    return true;
}

bool NoPageExtents(int, CDRect&, int)
{
    // Reporting failure leaves every entity without a place on the page.
    return false;
}

TEST_F(DafImport, SavingMapsTheImportedEntitiesFirst)
{
    // A line from (20, 10) to (120, 60) in page units.
    const std::string file = Untitled("AcRedlineLine o0 AC o 2 20 10 120 60 0 1 0 0", 1);
    {
        const CContainerHooks hooks(&PageExtents, nullptr, nullptr);
        const auto document = NewDocument(1);
        Import(*document, file);
        std::ostringstream saved(std::ios::out | std::ios::binary);
        // Saving does the mapping; straight after import the entities are still unmapped.
        document->WriteMrk(saved);
        const CVectorEntity& line = *document->GetPage(0)->Entities().at(0);
        EXPECT_TRUE(line.IsMapped());
        // Left 20 of 200, top 10 of 100 from the top; right 120, bottom 60.
        EXPECT_EQ(line.Points(), (std::vector<CDPoint>{CDPoint(0.1, 0.9), CDPoint(0.6, 0.4)}));

        const auto reread = NewDocument(1);
        std::istringstream in(saved.str(), std::ios::in | std::ios::binary);
        reread->ReadMrk(in, fileTime, "caller", "Arial");
        ASSERT_EQ(reread->GetPage(0)->EntityCount(), 1);
        // The mapped points survive a write and reread in the native format.
        EXPECT_EQ(reread->GetPage(0)->Entities()[0]->Points(), line.Points());
    }
    {
        // The structured save maps them too.
        const CContainerHooks hooks(&PageExtents, nullptr, nullptr);
        const auto document = NewDocument(1);
        Import(*document, file);
        CRecordingPersist persist;
        std::ostringstream saved;
        // The structured save goes into the recorder, and the reread takes it back under the same
        // key "doc".
        ASSERT_TRUE(document->WritePersist(persist, "doc", saved));
        const auto reread = NewDocument(1);
        reread->ReadPersist(persist, "doc", fileTime, "Arial");
        ASSERT_EQ(reread->GetPage(0)->EntityCount(), 1);
        EXPECT_EQ(reread->GetPage(0)->Entities()[0]->Points(),
                  (std::vector<CDPoint>{CDPoint(0.1, 0.9), CDPoint(0.6, 0.4)}));
    }
    // Without page extents the entity cannot be placed: it is left out of
    // the file, which still reads, and stays in the document unmapped.
    const CContainerHooks hooks(&NoPageExtents, nullptr, nullptr);
    const auto document = NewDocument(1);
    Import(*document, file);
    std::ostringstream saved(std::ios::out | std::ios::binary);
    document->WriteMrk(saved);
    // No page record is written for the unplaceable entity.
    EXPECT_EQ(saved.str().find("< PAGE 0"), std::string::npos);
    EXPECT_FALSE(document->GetPage(0)->Entities().at(0)->IsMapped());
    const auto reread = NewDocument(1);
    std::istringstream in(saved.str(), std::ios::in | std::ios::binary);
    reread->ReadMrk(in, fileTime, "caller", "Arial");
    EXPECT_EQ(reread->GetPage(0)->EntityCount(), 0);

    CRecordingPersist persist;
    std::ostringstream structured;
    // The structured save leaves it out the same way.
    ASSERT_TRUE(document->WritePersist(persist, "doc", structured));
    const auto restructured = NewDocument(1);
    restructured->ReadPersist(persist, "doc", fileTime, "Arial");
    EXPECT_EQ(restructured->GetPage(0)->EntityCount(), 0);
}

} // namespace
