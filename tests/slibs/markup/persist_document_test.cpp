#include "markup_document.h"

#include "markup_document_testing.h"
#include "mrk_document_testing.h"
#include "markup_exception.h"
#include "markup_rectangle.h"
#include "markup_text.h"
#include "markup_token.h"
#include "recording_canvas.h"
#include "recording_persist.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace
{

using testing::ElementsAre;
using testing::ElementsAreArray;

constexpr std::time_t defaultTime = 1600000000;
using Persist = CRecordingPersist;

// A structured markup file in the recording persistence, built part by part:
// a header of version 4.2.7 without cookie, then what a test adds.
class StructuredFile
{
public:
    StructuredFile()
    {
        m_persist.m_root = m_root;
        m_persist.At(m_root).header = Persist::Header{4, 2, 7, 0, "Deutsch", "CH"};
    }

    Persist& persist() { return m_persist; }
    Persist::Element& root() { return m_persist.At(m_root); }

    // Entries "file layer i" by "author i" at time 1000 + i, i below
    // count; the table announces count.
    Persist::Element& Layers(int count, int currentLayer = 0, std::optional<int> announced = {})
    {
        const int table = m_persist.AddElement("LayerTable", m_root);
        Persist::Element& element = m_persist.At(table);
        element.count = announced.value_or(count);
        element.currentLayer = currentLayer;
        for (int i = 0; i < count; ++i)
            element.layers[i] = {"file layer " + std::to_string(i), "author " + std::to_string(i), i % 2 == 0,
                                 1000 + i};
        return m_persist.At(table);
    }
    // Colours (i, 2i, 300 + i).
    Persist::Element& Palette(int count)
    {
        const int palette = m_persist.AddElement("Palette", m_root);
        for (int i = 0; i < count; ++i)
            m_persist.At(palette).colours[i] = {i, 2 * i, 300 + i};
        m_persist.At(palette).count = count;
        return m_persist.At(palette);
    }
    // A page list announcing count, with the elements of the pages given.
    void Pages(int count, std::vector<int> present)
    {
        m_pages = m_persist.AddElement("Pages", m_root);
        m_persist.At(m_pages).count = count;
        for (const int index : present)
        {
            const int page = m_persist.AddElement("Page", m_pages);
            m_persist.At(page).pageIndex = index;
            m_pageIds.push_back(page);
        }
    }
    // The usual file: three layers, two colours, the pages.
    void Usual(int pageCount = 1)
    {
        Layers(3);
        Palette(2);
        std::vector<int> present;
        for (int i = 0; i < pageCount; ++i)
            present.push_back(i);
        Pages(pageCount, present);
    }
    // An entity element on the n-th page element given.
    int Entity(int typeCode, int page = 0)
    {
        return m_persist.AddElement("Entity", m_pageIds.at(static_cast<size_t>(page)), typeCode);
    }
    // A text laid out from its top-left corner, of the height and angle, with
    // a line for each string, under the parent element.
    int Text(int parent, CDPoint corner, double height, double angle, const std::vector<std::string>& texts)
    {
        const int id = m_persist.AddElement("Entity", parent, MarkupEntityText);
        m_persist.At(id).text =
            Persist::TextAttributes{1, 0, 5, "typed by", angle, false, false, false, height, "Arial"};
        m_persist.At(id).point = corner;
        const int lines = m_persist.AddElement("TextLines", id);
        m_persist.At(lines).count = static_cast<int>(texts.size());
        m_persist.At(lines).strings = texts;
        return id;
    }
    // A rectangle on the page at x, on the layer, with the time and author.
    int Rectangle(double x, int layer = 0, std::time_t time = 5, const std::string& author = "drawn by", int page = 0)
    {
        const int id = Entity(MarkupEntityRectangle, page);
        m_persist.At(id).attributes = Persist::Attributes{1, 0.0, 1, layer, time, author};
        m_persist.At(id).extents = Persist::Extents{x, 0.1, x + 0.1, 0.2};
        return id;
    }

    void ReadInto(CMarkupDocument& document)
    {
        document.ReadPersist(m_persist, "file.xml", defaultTime, "Default Face");
    }
    long ErrorReading(CMarkupDocument& document)
    {
        return ErrorOffset([&] { ReadInto(document); });
    }

private:
    Persist m_persist;
    int m_root = m_persist.AddElement("Document");
    int m_pages = -1;
    std::vector<int> m_pageIds;
};

std::vector<std::string> LayerNames(const CMarkupDocument& document)
{
    std::vector<std::string> names;
    for (const CLayerProp& layer : document.Layers())
        names.push_back(layer.m_name);
    return names;
}

// The calls, each with the kind of element it was made on; calls on an
// entity's own element and below it are left out.
std::vector<std::string> WalkCalls(Persist& persist)
{
    std::vector<std::string> calls;
    for (const std::string& call : persist.m_calls)
    {
        const std::size_t blank = call.find(' ');
        if (blank == std::string::npos)
        {
            calls.push_back(call);
            continue;
        }
        const std::string& kind = persist.At(std::stoi(call.substr(blank + 1))).kind;
        if (kind != "Entity" && kind != "TextLines")
            calls.push_back(call.substr(0, blank) + ' ' + kind);
    }
    return calls;
}

class PersistDocument : public MarkupDocumentTest
{
protected:
    // A document of the pages with five layers "doc layer i" by "doc author i"
    // and a rectangle "kept" on each page.
    static std::unique_ptr<CMarkupDocument> FilledDocument(int pages)
    {
        auto document = EmptyDocument(pages);
        for (int i = 0; i < 5; ++i)
            document->AddLayer("doc layer " + std::to_string(i), "doc author " + std::to_string(i));
        for (int i = 0; i < pages; ++i)
            MarkupDocumentTest::AddProbe(*document->GetPage(i), 4, "kept");
        document->SetModified(true);
        return document;
    }
};

TEST_F(PersistDocument, ImportWalksHeaderTablesAndPagesAndReleasesEveryHandle)
{
    StructuredFile file;
    file.Usual(2);
    file.Rectangle(0.1);
    file.Rectangle(0.3);
    file.Rectangle(0.5, 0, 5, "x", 1);
    auto document = EmptyDocument(1);
    file.ReadInto(*document);

    EXPECT_THAT(WalkCalls(file.persist()),
                ElementsAre("OpenRead", "ReadHeader Document", "ReadLayerTable Document",
                            "ReadLayerEntry LayerTable", "ReadLayerEntry LayerTable", "ReadLayerEntry LayerTable",
                            "ReadPalette Document", "ReadPaletteEntry Palette", "ReadPaletteEntry Palette",
                            "ReadPages Document", "ReadPage Pages", "ReadNextEntity Page", "ReadNextEntity Page",
                            "ReadNextEntity Page", "ReadPage Pages", "ReadNextEntity Page",
                            "ReadNextEntity Page"));
    EXPECT_EQ(file.persist().LiveHandles(), 0);
    ASSERT_EQ(document->PageCount(), 2);
    EXPECT_EQ(document->FindPage(0)->EntityCount(), 2);
    EXPECT_EQ(document->FindPage(1)->EntityCount(), 1);
    EXPECT_EQ(document->FindPage(0)->Entities()[1]->Bounds().MinX(), 0.3);
    EXPECT_EQ(document->VersionMajor(), 4);
    EXPECT_EQ(document->VersionMinor(), 2);
    EXPECT_EQ(document->Revision(), 7);
    EXPECT_EQ(document->FindPage(1)->FileVersion(), (std::array<int, 3>{4, 2, 7}));
    EXPECT_EQ(document->FindPage(1)->PageIndex(), 1);
    EXPECT_EQ(document->Palette().size(), 2u);
    // Each component keeps its low 8 bits.
    EXPECT_EQ(document->Palette()[1].Blue(), 301 - 256);
    EXPECT_FALSE(document->IsModified());
    EXPECT_FALSE(document->IsUnsaved());
}

TEST_F(PersistDocument, ImportReplacesTheLayerTableInPlace)
{
    struct Case
    {
        int documentLayers;
        int fileEntries;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {5, 3, {"file layer 0", "file layer 1", "file layer 2"}},
        {1, 3, {"file layer 0", "file layer 1", "file layer 2"}},
        {2, 0, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.documentLayers << " layers, " << c.fileEntries << " entries");
        StructuredFile file;
        file.Layers(c.fileEntries);
        file.Palette(1);
        file.Pages(1, {0});
        auto document = EmptyDocument(1);
        for (int i = 0; i < c.documentLayers; ++i)
            document->AddLayer("doc layer " + std::to_string(i), "");
        const CLayerProp* first = document->Layer(0);
        file.ReadInto(*document);
        EXPECT_THAT(LayerNames(*document), ElementsAreArray(c.expected));
        if (c.documentLayers >= c.fileEntries && c.fileEntries > 0)
        {
            EXPECT_EQ(document->Layer(0), first);
        }
        if (c.fileEntries > 0)
        {
            EXPECT_EQ(document->Layer(2)->m_author, "author 2");
            EXPECT_FALSE(document->Layer(1)->m_visible);
            EXPECT_EQ(document->Layer(1)->m_time, 1001);
        }
        EXPECT_EQ(document->FindPage(0)->LayerCount(), c.fileEntries);
    }
}

TEST_F(PersistDocument, ImportKeepsTheEditLayerInsideTheTable)
{
    struct Case
    {
        int stored;
        int entries;
        int expected;
    };
    const Case cases[] = {{7, 3, 2}, {-1, 3, 2}, {3, 3, 2}, {1, 3, 1}, {0, 3, 0}, {7, 0, 7}, {-4, 0, -4}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "stored " << c.stored << ", " << c.entries << " entries");
        StructuredFile file;
        file.Layers(c.entries, c.stored);
        file.Palette(0);
        file.Pages(1, {0});
        auto document = EmptyDocument(1);
        file.ReadInto(*document);
        EXPECT_EQ(document->EditLayer(), c.expected);
    }
}

TEST_F(PersistDocument, ImportAppendsPagesAndKeepsThoseTheFileDoesNotList)
{
    struct Case
    {
        int documentPages;
        int filePages;
        // Which pages end with the document's rectangle "kept".
        std::vector<bool> kept;
    };
    const Case cases[] = {
        {1, 3, {false, false, false}},
        {4, 2, {false, false, true, true}},
        {2, 2, {false, false}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.documentPages << " pages, " << c.filePages << " in the file");
        StructuredFile file;
        file.Usual(c.filePages);
        auto document = FilledDocument(c.documentPages);
        file.ReadInto(*document);
        ASSERT_EQ(document->PageCount(), static_cast<int>(c.kept.size()));
        for (int i = 0; i < document->PageCount(); ++i)
        {
            EXPECT_EQ(ProbeLayers(*document->FindPage(i)).size(), c.kept[static_cast<size_t>(i)] ? 1u : 0u)
                << "page " << i;
            EXPECT_EQ(document->FindPage(i)->LayerCount(), 3) << "page " << i;
        }
    }
}

TEST_F(PersistDocument, EntitiesOnLayersTheTableLostAreKeptAndAnsweredAsOutsideIt)
{
    // Page 1, which the file does not list, keeps its rectangle on layer 4
    // of a table that now has three entries: nothing reads beyond the table,
    // and the entity belongs to nobody.
    StructuredFile file;
    file.Usual(1);
    auto document = FilledDocument(2);
    document->SetEditable(true);
    file.ReadInto(*document);
    CMarkupPage& page = *document->FindPage(1);
    ASSERT_THAT(ProbeLayers(page), ElementsAre("kept@4"));
    EXPECT_EQ(page.LayerCount(), 3);
    EXPECT_FALSE(page.CanEdit(page.Entities()[0].get()));
    std::string name = "unchanged";
    page.LayerName(name, 4);
    EXPECT_EQ(name, "");
    // The native writer and the text dump go over it as over any entity.
    WrittenDocument(*document);
    std::ostringstream dump;
    document->WriteTextDump(dump);
}

TEST_F(PersistDocument, ImportSkipsElementsOfKindsTheFormatDoesNotKnow)
{
    StructuredFile file;
    file.Usual();
    file.Entity(0);
    file.Rectangle(0.1);
    file.Entity(16);
    file.Entity(-1);
    file.Rectangle(0.3);
    file.Entity(99);
    auto document = EmptyDocument(1);
    file.ReadInto(*document);
    const auto& entities = document->FindPage(0)->Entities();
    ASSERT_EQ(entities.size(), 2u);
    EXPECT_EQ(entities[0]->Bounds().MinX(), 0.1);
    EXPECT_EQ(entities[1]->Bounds().MinX(), 0.3);
    EXPECT_NE(dynamic_cast<const CMarkupRectangle*>(entities[1].get()), nullptr);
    EXPECT_EQ(file.persist().LiveHandles(), 0);
}

TEST_F(PersistDocument, ImportFillsWhatEntitiesLeaveEmpty)
{
    struct Case
    {
        const char* name;
        std::time_t time;
        const char* author;
        int layer;
        const char* font;
        std::time_t expectedTime;
        const char* expectedAuthor;
        const char* expectedFont;
    };
    const Case cases[] = {
        {"all given", 77, "me", 1, "Courier", 77, "me", "Courier"},
        {"no time", 0, "me", 1, "Courier", defaultTime, "me", "Courier"},
        {"no author", 77, "", 1, "Courier", 77, "author 1", "Courier"},
        {"no author, a layer outside the table", 77, "", 3, "Courier", 77, "", "Courier"},
        {"no font", 77, "me", 1, "", 77, "me", "Default Face"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StructuredFile file;
        file.Usual();
        const int text = file.Entity(MarkupEntityText);
        file.persist().At(text).text =
            Persist::TextAttributes{0, c.layer, c.time, c.author, 0.0, false, false, false, 0.05, c.font};
        file.persist().At(text).point = CDPoint(0.1, 0.9);
        file.Rectangle(0.1, c.layer, c.time, c.author);
        auto document = EmptyDocument(1);
        file.ReadInto(*document);
        for (const auto& entity : document->FindPage(0)->Entities())
        {
            EXPECT_EQ(entity->Properties().Time(), c.expectedTime);
            EXPECT_STREQ(entity->Properties().Author(), c.expectedAuthor);
        }
        EXPECT_STREQ(document->FindPage(0)->Entities()[0]->Properties().FontFace(), c.expectedFont);
    }
}

TEST_F(PersistDocument, ImportTakesTheCookieOnlyWhenTheFileHasOne)
{
    for (const unsigned cookie : {0u, 0x12345678u})
    {
        SCOPED_TRACE(cookie);
        StructuredFile file;
        file.Usual();
        file.root().header->cookie = cookie;
        auto document = EmptyDocument(1);
        document->SetCookie(CDocumentCookie(0x0BADF00Du));
        document->NextNoteNumber();
        document->NextNoteNumber();
        file.ReadInto(*document);
        EXPECT_EQ(document->Cookie().Value(), cookie != 0 ? cookie : 0x0BADF00Du);
        EXPECT_EQ(document->NextNoteId(), 1);
    }
}

TEST_F(PersistDocument, FilesWithoutAReadablePageAreRefusedAfterTheHandlesAreReleased)
{
    struct Case
    {
        const char* name;
        void (*build)(StructuredFile&);
        // What the document holds afterwards.
        int layers;
        int pages;
    };
    const Case cases[] = {
        {"no root", [](StructuredFile& f) { f.persist().m_root = -1; }, 5, 1},
        {"no header", [](StructuredFile& f) { f.root().header.reset(); }, 5, 1},
        {"no layer table", [](StructuredFile& f) { f.Palette(1); }, 5, 1},
        {"a layer entry missing", [](StructuredFile& f) { f.Layers(2, 0, 3), f.Palette(1), f.Pages(1, {0}); }, 3,
         1},
        {"a negative layer count", [](StructuredFile& f) { f.Layers(0, 0, -1), f.Palette(1), f.Pages(1, {0}); },
         5, 1},
        {"a layer count beyond the limit",
         [](StructuredFile& f)
         { f.Layers(1, 0, CMarkupDocument::kMaxTableEntries + 1), f.Palette(1), f.Pages(1, {0}); },
         5, 1},
        {"no palette", [](StructuredFile& f) { f.Layers(1), f.Pages(1, {0}); }, 1, 1},
        {"a palette entry missing", [](StructuredFile& f) { f.Layers(1), f.Palette(2).colours.erase(0); }, 1, 1},
        {"a negative palette count", [](StructuredFile& f) { f.Layers(1), f.Palette(0).count = -2; }, 1, 1},
        {"a palette count beyond the limit",
         [](StructuredFile& f) { f.Layers(1), f.Palette(0).count = CMarkupDocument::kMaxTableEntries + 1; }, 1, 1},
        {"no page list", [](StructuredFile& f) { f.Layers(1), f.Palette(1); }, 1, 1},
        {"no pages", [](StructuredFile& f) { f.Layers(1), f.Palette(1), f.Pages(0, {}); }, 1, 1},
        {"a negative page count", [](StructuredFile& f) { f.Layers(1), f.Palette(1), f.Pages(-3, {0}); }, 1, 1},
        {"a page count beyond the limit",
         [](StructuredFile& f) { f.Layers(1), f.Palette(1), f.Pages(CMarkupDocument::kMaxPageCount + 1, {0}); },
         1, 1},
        {"pages counted but not there", [](StructuredFile& f) { f.Layers(1), f.Palette(1), f.Pages(3, {7}); }, 1,
         3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StructuredFile file;
        c.build(file);
        auto document = FilledDocument(1);
        EXPECT_EQ(file.ErrorReading(*document), 0);
        EXPECT_EQ(file.persist().LiveHandles(), 0);
        EXPECT_EQ(document->LayerCount(), c.layers);
        EXPECT_EQ(document->PageCount(), c.pages);
        for (int i = 0; i < document->PageCount(); ++i)
            EXPECT_EQ(document->FindPage(i)->LayerCount(), document->LayerCount());
    }
}

// A layer's name or author longer than a native string holds would be
// saved, but not read back: the table is refused. One of that length is
// read.
TEST_F(PersistDocument, ALayerNameOrAuthorLongerThanANativeStringIsRefused)
{
    const std::size_t longest = CMarkupToken::maxStringLength;
    const struct
    {
        const char* what;
        std::size_t name;
        std::size_t author;
        bool refused;
    } cases[] = {
        {"a name of the longest", longest, 1, false},
        {"an author of the longest", 1, longest, false},
        {"a name past it", longest + 1, 1, true},
        {"an author past it", 1, longest + 1, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        StructuredFile file;
        file.Layers(2).layers[1] = {std::string(c.name, 'n'), std::string(c.author, 'a'), true, 1001};
        file.Palette(1);
        file.Pages(1, {0});
        auto document = FilledDocument(1);
        EXPECT_EQ(file.ErrorReading(*document), c.refused ? 0 : -1);
        ASSERT_EQ(document->LayerCount(), 2);
        EXPECT_EQ(document->Layer(1)->m_name, c.refused ? "doc layer 1" : std::string(c.name, 'n'));
        EXPECT_EQ(document->Layer(1)->m_author, c.refused ? "doc author 1" : std::string(c.author, 'a'));
    }
}

TEST_F(PersistDocument, APageCountOfNoneIsRefusedAfterHeaderTablesAndPaletteWereRead)
{
    StructuredFile file;
    file.Usual(0);
    auto document = FilledDocument(1);
    EXPECT_EQ(file.ErrorReading(*document), 0);
    EXPECT_EQ(document->VersionMajor(), 4);
    EXPECT_EQ(LayerNames(*document), (std::vector<std::string>{"file layer 0", "file layer 1", "file layer 2"}));
    EXPECT_EQ(document->Palette().size(), 2u);
    EXPECT_EQ(ProbeLayers(*document->FindPage(0)), std::vector<std::string>{"kept@4"});
}

TEST_F(PersistDocument, AnEntityReadersErrorLeavesTheEntitiesReadBefore)
{
    StructuredFile file;
    file.Usual(2);
    file.Rectangle(0.1);
    file.Rectangle(0.3);
    // Extents off the page.
    file.persist().At(file.Rectangle(0.0)).extents = Persist::Extents{0.0, 0.0, 2.0, 2.0};
    file.Rectangle(0.5);
    auto document = FilledDocument(2);
    EXPECT_EQ(file.ErrorReading(*document), 0);
    EXPECT_EQ(file.persist().LiveHandles(), 0);
    EXPECT_EQ(document->FindPage(0)->EntityCount(), 2);
    EXPECT_EQ(ProbeLayers(*document->FindPage(1)), std::vector<std::string>{"kept@4"});
}

// A document of two pages with the entities of every kind the walk must
// pass on, one deleted, and two layers and colours.
std::unique_ptr<CMarkupDocument> DocumentToWrite()
{
    auto document = EmptyDocument(2);
    document->AddLayer("first", "ann");
    document->AddLayer("second", "bob");
    document->SetEditLayer(1);
    document->SetCookie(CDocumentCookie(0xCAFEu));
    CMarkupPage& page = *document->GetPage(0);
    for (const double x : {0.1, 0.3, 0.5})
    {
        CVectEntityProp properties;
        properties.SetLayer(1);
        page.AddEntity(std::make_unique<CMarkupRectangle>(CDRect(CDPoint(x, 0.1), CDPoint(x + 0.1, 0.2)),
                                                          properties, &page),
                       false, false);
    }
    page.Entities()[1]->SetDeleted(true);
    document->SetModified(true);
    return document;
}

TEST_F(PersistDocument, ExportWritesVersion511AndTheLiveEntitiesInListOrder)
{
    auto document = DocumentToWrite();
    Persist persist;
    std::ostringstream out;
    ASSERT_TRUE(document->WritePersist(persist, "doc", out));
    EXPECT_EQ(persist.LiveHandles(), 0);
    EXPECT_THAT(WalkCalls(persist),
                ElementsAre("CreateDocument", "WriteHeader Document", "WriteLayerTable Document",
                            "WriteLayerEntry LayerTable", "WriteLayerEntry LayerTable", "EndLayerTable LayerTable",
                            "WritePalette Document", "WritePaletteEntry Palette", "WritePaletteEntry Palette",
                            "WritePaletteEntry Palette", "WritePaletteEntry Palette", "WritePaletteEntry Palette",
                            "WritePaletteEntry Palette", "WritePaletteEntry Palette", "WritePaletteEntry Palette",
                            "WritePaletteEntry Palette", "WritePaletteEntry Palette", "WritePaletteEntry Palette",
                            "WritePaletteEntry Palette", "WritePaletteEntry Palette", "WritePaletteEntry Palette",
                            "WritePaletteEntry Palette", "WritePaletteEntry Palette", "EndPalette Palette",
                            "WritePages Document", "WritePage Pages", "WriteEntities Page", "WriteEntity Entities",
                            "WriteEntity Entities", "EndEntities Entities", "EndPage Page", "WritePage Pages",
                            "WriteEntities Page", "EndEntities Entities", "EndPage Page", "EndPages Pages",
                            "WriteDocument Document"));
    const Persist::Element& root = persist.At(persist.m_root);
    ASSERT_TRUE(root.header);
    EXPECT_EQ(root.header->major, 5);
    EXPECT_EQ(root.header->minor, 1);
    EXPECT_EQ(root.header->revision, 1);
    EXPECT_EQ(root.header->cookie, 0xCAFEu);
    EXPECT_EQ(root.header->language, "English");
    EXPECT_EQ(root.header->region, "USA");
    const Persist::Element& table = persist.At(root.children[0]);
    EXPECT_EQ(table.count, 2);
    EXPECT_EQ(table.currentLayer, 1);
    EXPECT_EQ(table.layers.at(1).author, "bob");
    const Persist::Element& entities = persist.At(persist.At(persist.At(root.children[2]).children[0]).children[0]);
    ASSERT_EQ(entities.children.size(), 2u);
    EXPECT_EQ(persist.At(entities.children[0]).extents->left, 0.1);
    EXPECT_EQ(persist.At(entities.children[1]).extents->left, 0.5);
    EXPECT_FALSE(document->IsModified());
    EXPECT_FALSE(document->IsUnsaved());
}

TEST_F(PersistDocument, ExportOfAReadDocumentStillWritesVersion511)
{
    StructuredFile file;
    file.Usual();
    auto document = EmptyDocument(1);
    file.ReadInto(*document);
    Persist persist;
    std::ostringstream out;
    document->WritePersist(persist, "doc", out);
    EXPECT_EQ(persist.At(persist.m_root).header->major, 5);
    EXPECT_EQ(persist.At(persist.m_root).header->language, "English");
}

TEST_F(PersistDocument, AFailedWriterStillHandsTheRootToWriteDocument)
{
    struct Case
    {
        const char* writer;
        // Header, layer table and palette all written: the flags are cleared.
        bool cleared;
        // Elements of these kinds exist afterwards.
        std::vector<std::string> kinds;
    };
    const Case cases[] = {
        {"WriteHeader", false, {"Document"}},
        {"WriteLayerTable", false, {"Document"}},
        {"WriteLayerEntry", false, {"Document", "LayerTable"}},
        {"WritePalette", false, {"Document", "LayerTable"}},
        {"WritePaletteEntry", false, {"Document", "LayerTable", "Palette"}},
        {"WritePages", true, {"Document", "LayerTable", "Palette"}},
        {"WritePage", true, {"Document", "LayerTable", "Palette", "Pages"}},
        {"WriteEntities", true, {"Document", "LayerTable", "Palette", "Pages", "Page", "Page"}},
        {"WriteEntity", true,
         {"Document", "LayerTable", "Palette", "Pages", "Page", "Entities", "Page", "Entities"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.writer);
        auto document = DocumentToWrite();
        Persist persist;
        persist.m_failingWriters.insert(c.writer);
        std::ostringstream out;
        EXPECT_TRUE(document->WritePersist(persist, "doc", out));
        EXPECT_EQ(persist.LiveHandles(), 0);
        EXPECT_EQ(persist.m_calls.back(), "WriteDocument 0");
        EXPECT_EQ(document->IsModified(), !c.cleared);
        EXPECT_EQ(document->IsUnsaved(), !c.cleared);
        std::vector<std::string> kinds;
        for (int id = 0; id < persist.ElementCount(); ++id)
            kinds.push_back(persist.At(id).kind);
        EXPECT_EQ(kinds, c.kinds);
    }

    // Without a root nothing is written at all.
    auto document = DocumentToWrite();
    Persist persist;
    persist.m_failingWriters.insert("CreateDocument");
    std::ostringstream out;
    EXPECT_FALSE(document->WritePersist(persist, "doc", out));
    EXPECT_EQ(persist.m_calls, std::vector<std::string>{"CreateDocument"});
    EXPECT_TRUE(document->IsModified());
}

// Type code, extents and point of an entity element, -1 for what it lacks.
using ElementGeometry = std::tuple<int, double, double, double, double, double, double>;

// The geometry written of every entity element, in the order written.
std::vector<ElementGeometry> WrittenGeometry(const Persist& persist)
{
    std::vector<ElementGeometry> geometry;
    for (int id = 0; id < persist.ElementCount(); ++id)
    {
        const Persist::Element& element = persist.At(id);
        if (element.kind != "Entity")
            continue;
        const Persist::Extents extents = element.extents.value_or(Persist::Extents{-1, -1, -1, -1});
        const CDPoint point = element.point.value_or(CDPoint(-1, -1));
        geometry.emplace_back(element.typeCode, extents.left, extents.bottom, extents.right, extents.top,
                              point.X(), point.Y());
    }
    return geometry;
}

TEST_F(PersistDocument, WhatAReadDocumentDrawsAndWritesReadsBackTheSame)
{
    // Texts are laid out where they are drawn, from their corner; their
    // lines may run off the page, and a frame read may stick out of it a
    // little.
    struct Case
    {
        const char* what;
        std::function<void(StructuredFile&)> build;
    };
    const auto grouped = [](CDPoint corner, double angle, std::vector<std::string> lines)
    {
        return [=](StructuredFile& file)
        {
            const int group = file.Entity(MarkupEntityGroup);
            file.Text(group, corner, 0.17, angle, lines);
        };
    };
    const auto unformatted = [](double left, double bottom, double right, double top)
    {
        return [=](StructuredFile& file)
        {
            const int text = file.Entity(MarkupEntityUnformattedText);
            file.persist().At(text).text =
                Persist::TextAttributes{1, 0, 5, "typed by", 0.0, false, false, false, 0.05, "Arial"};
            file.persist().At(text).extents = Persist::Extents{left, bottom, right, top};
            file.persist().At(text).strings = {"note"};
        };
    };
    const Case cases[] = {
        // Taller or wider than the page: no move brings the group's box onto it.
        {"a group's text whose lines run past the bottom",
         grouped(CDPoint(0.06, 0.23), 0.0, {"1", "2", "3", "4", "5", "6", "7"})},
        {"a group's text whose line runs past the right",
         grouped(CDPoint(0.8, 0.9), 0.0, {"a line of many words"})},
        {"a group's turned text running past the bottom",
         grouped(CDPoint(0.49, 0.1), 270.0, {"a turned line of words"})},
        {"a text whose frame sticks out at the top", unformatted(0.1, 0.0, 0.5, 1.02)},
        {"a text whose frame sticks out at the left", unformatted(-0.01, 0.4, 1.01, 0.6)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        StructuredFile file;
        file.Usual();
        c.build(file);
        auto document = EmptyDocument(1);
        ASSERT_EQ(file.ErrorReading(*document), -1);
        CRecordingCanvas canvas(1000, 1000);
        for (const auto& entity : document->FindPage(0)->Entities())
            entity->Draw(canvas, nullptr);

        Persist written;
        std::ostringstream first;
        document->WritePersist(written, "doc", first);
        auto copy = EmptyDocument(1);
        const long refused = ErrorOffset([&] { copy->ReadPersist(written, "doc", defaultTime, "Arial"); });
        EXPECT_EQ(refused, -1);
        if (refused != -1)
            continue;
        for (const auto& entity : copy->FindPage(0)->Entities())
            entity->Draw(canvas, nullptr);
        Persist again;
        std::ostringstream second;
        copy->WritePersist(again, "doc", second);
        EXPECT_EQ(second.str(), first.str());
        EXPECT_EQ(WrittenGeometry(again), WrittenGeometry(written));
    }
}

TEST_F(PersistDocument, AWrittenDocumentReadsBackAsItWas)
{
    auto document = DocumentToWrite();
    CMarkupPage& page = *document->GetPage(1);
    auto text = std::make_unique<CMarkupText>(CDRect(CDPoint(0.2, 0.2), CDPoint(0.6, 0.5)), CVectEntityProp(),
                                              &page);
    text->SetText("two\rlines");
    page.AddEntity(std::move(text), false, false);

    Persist persist;
    std::ostringstream first;
    document->WritePersist(persist, "doc", first);
    auto copy = EmptyDocument(1);
    copy->ReadPersist(persist, "doc", defaultTime, "Arial");
    Persist again;
    std::ostringstream second;
    copy->WritePersist(again, "doc", second);
    EXPECT_EQ(second.str(), first.str());
    ASSERT_EQ(copy->FindPage(1)->EntityCount(), 1);
    const auto* copied = dynamic_cast<const CMarkupText*>(copy->FindPage(1)->Entities()[0].get());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->Text(), "two\rlines");
    EXPECT_EQ(copied->Bounds(), CDRect(CDPoint(0.2, 0.2), CDPoint(0.6, 0.5)));
}

} // namespace
