#include "markup_document.h"

#include "container_faults.h"
#include "markup_changemark.h"
#include "markup_document_testing.h"
#include "markup_entity_group.h"
#include "markup_text.h"
#include "markup_token.h"
#include "mrk_document_testing.h"
#include "mrk_value_writers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using testing::ElementsAre;
using testing::IsEmpty;

const std::string header = "< ID 'Brandelwick Graphics Markup'< VER 3 3 > < REV 1 > >\n< LANG 'English' 'USA' >\n";
const std::string keys = "< COOKIE 7 > < PAGE_COUNT 2 > < NOTE_ID 3 > < EDIT_LAYER 0 >\n";
const std::string tables =
    "< TABLES < LAYERTABLE 2 < LAYER 'Markup' 'ann' 1 5 > < LAYER 'Notes' 'bob' 1 6 > > "
    "< PALETTE 2 < RGB 1 2 3 > < RGB 4 5 6 > > >\n";

// A file of the header, the keys and the tables given, then the pages.
std::string Native(const std::string& pages, const std::string& keysGiven = keys,
                   const std::string& tablesGiven = tables)
{
    return header + keysGiven + tablesGiven + pages;
}

// A page tag holding the entity tags.
std::string Page(int index, const std::string& entities, const std::string& limits = "< LIMITS 1 1 >")
{
    return "< PAGE " + std::to_string(index) + ' ' + limits + " < PAGE_DATA " + entities + " > >\n";
}

const std::string rect = "< RECT < EXT 0.1 0.2 0.3 0.4 > < TIME 100 > < AUTHOR 'x' > >";

// The offset of the keyword that follows the text's first occurrence of
// the opening.
long OffsetOf(const std::string& text, const std::string& opening)
{
    return static_cast<long>(text.find(opening) + opening.find_first_not_of("< "));
}

class MrkDocument : public MarkupDocumentTest
{
};

TEST_F(MrkDocument, TheExampleByteForByteBothWays)
{
    const std::string example = DocumentFixture("example.mrk");
    auto document = EmptyDocument();
    ReadInto(*document, example);

    EXPECT_EQ(document->VersionMajor(), 3);
    EXPECT_EQ(document->VersionMinor(), 3);
    EXPECT_EQ(document->Revision(), 1);
    EXPECT_EQ(document->Cookie().Value(), 4242u);
    EXPECT_EQ(document->NextNoteId(), 1);
    EXPECT_EQ(document->EditLayer(), 0);
    ASSERT_EQ(document->LayerCount(), 1);
    EXPECT_EQ(LayerEntry(*document->Layer(0)), "Review|reviewer|shown|90000");
    EXPECT_EQ(document->Palette(), (std::vector<CVColor>{{255, 0, 0}, {0, 0, 255}}));
    ASSERT_EQ(document->PageCount(), 2);
    EXPECT_EQ(document->FindPage(1)->EntityCount(), 0);
    ASSERT_EQ(document->FindPage(0)->EntityCount(), 1);
    const CVectorEntity& rectangle = *document->FindPage(0)->Entities()[0];
    EXPECT_EQ(rectangle.TypeCode(), MarkupEntityRectangle);
    EXPECT_EQ(rectangle.Bounds(), CDRect(CDPoint(0.1, 0.2), CDPoint(0.35, 0.4)));
    EXPECT_EQ(rectangle.Properties().Color(), 0);
    EXPECT_EQ(rectangle.Properties().LineWidth(), 0.002);
    EXPECT_EQ(rectangle.Properties().Time(), 90000);
    EXPECT_STREQ(rectangle.Properties().Author(), "reviewer");
    EXPECT_FALSE(document->IsModified());
    EXPECT_FALSE(document->IsUnsaved());

    // Written again after an edit: the flags go.
    document->SetModified(true);
    EXPECT_EQ(WrittenDocument(*document), example);
    EXPECT_FALSE(document->IsModified());
    EXPECT_FALSE(document->IsUnsaved());
}

TEST_F(MrkDocument, EveryKindReadsBackAndWritesTheSameBytes)
{
    const std::string file = DocumentFixture("every_kind.mrk");
    const auto document = ReadDocument(file);
    ASSERT_EQ(document->PageCount(), 3);
    EXPECT_THAT(TypeCodes(*document->FindPage(0)),
                ElementsAre(MarkupEntityRectangle, MarkupEntityEllipse, MarkupEntityCrossout, MarkupEntityCloud,
                            MarkupEntityArc, MarkupEntityArrow, MarkupEntityNone, MarkupEntityPolyline,
                            MarkupEntityPolygon, MarkupEntitySketch, MarkupEntityHyperChangemark,
                            MarkupEntityText, MarkupEntityGroup));
    const auto& group = static_cast<const CMarkupEntityGroup&>(*document->FindPage(0)->Entities().back());
    ASSERT_EQ(group.Members().size(), 2u);
    const auto* nested = dynamic_cast<const CMarkupEntityGroup*>(group.Members()[1].get());
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->Members()[1]->TypeCode(), MarkupEntityText);
    EXPECT_THAT(TypeCodes(*document->FindPage(1)), IsEmpty());
    EXPECT_THAT(TypeCodes(*document->FindPage(2)), ElementsAre(MarkupEntityRectangle));
    for (int i = 0; i < 3; ++i)
        EXPECT_THAT(ListContainerFaults(*document->FindPage(i)), IsEmpty()) << "page " << i;

    EXPECT_EQ(WrittenDocument(*document), file);
    EXPECT_EQ(WrittenDocument(*ReadDocument(file)), file);
}

TEST_F(MrkDocument, DamagedFilesAreRefused)
{
    const std::string file = DocumentFixture("every_kind.mrk");
    const auto cutAt = [&file](std::size_t size) { return file.substr(0, size); };
    const auto percent = [&file](std::size_t p) { return file.size() * p / 100; };
    // The first entity line of the last page and the line after it, its
    // page's closing brackets gone.
    const std::size_t lastRect = file.find("< RECT", file.find("< PAGE 2"));
    const std::size_t afterEntity = file.find('\n', lastRect) + 1;
    const auto replaced = [&file](const std::string& from, const std::string& to)
    {
        std::string text = file;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const struct
    {
        const char* what;
        std::string text;
    } cases[] = {
        {"cut at 10 %", cutAt(percent(10))},
        {"cut at 50 %", cutAt(percent(50))},
        {"cut at 99 %", cutAt(percent(99))},
        {"cut after an entity", cutAt(afterEntity)},
        {"the last 8 bytes cut", cutAt(file.size() - 8)},
        {"the last byte cut", cutAt(file.rfind('>'))},
        {"a number with a character in it", replaced("< EXT 0.1 0.1 0.5 0.8 >", "< EXT 0.1 0.1 0/5 0.8 >")},
        {"a number glued to another", replaced("< EXT 0.1 0.1 0.5 0.8 >", "< EXT 0.1 0.1 0.5&8 >")},
        {"a child that is not a tag", replaced("< COLOR 3 >", "<(COLOR 3 >")},
        {"a value that is a lone character", replaced("< LNUM 1 >", "< LNUM , 1 >")},
    };
    for (const auto& c : cases)
        EXPECT_GE(Refused(c.text), 0) << c.what;

    // Unknown but well-formed keywords are skipped, as files of later
    // versions may hold them; a value list with more values than read is
    // read as far as it goes.
    const std::string later = replaced("< AUTHOR 'O\\'Brien' >", "< AUTHOP 'O\\'Brien' > < LATER 1 'two' < X > >");
    EXPECT_EQ(Refused(later), -1);

    // Empty pages are not written: a file cut just before a page tag is one
    // of fewer pages, which the reader cannot tell from a whole one.
    const std::string fewerPages = cutAt(file.find("   < PAGE 2"));
    const auto document = ReadDocument(fewerPages);
    ASSERT_EQ(document->PageCount(), 3);
    EXPECT_EQ(document->FindPage(0)->EntityCount(), 13);
    EXPECT_EQ(document->FindPage(2)->EntityCount(), 0);
}

// A page tag that names no page the reader can fill, read, would be passed
// over and its entities dropped at the next save; a binary block shorter
// than its count would be saved back cut. Both are refused at their tag.
TEST_F(MrkDocument, PageTagsNamingNoPageAndBlocksShortOfTheirCountAreRefused)
{
    const std::string file = DocumentFixture("every_kind.mrk");
    const auto replaced = [&file](const std::string& from, const std::string& to)
    {
        std::string text = file;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const std::size_t lastPage = file.find("   < PAGE 2");
    const std::string firstPage = file.substr(file.find("   < PAGE 0"), lastPage - file.find("   < PAGE 0"));
    const struct
    {
        const char* what;
        std::string text;
        std::string at; // the tag refused: its last occurrence
    } cases[] = {
        {"page -1", replaced("< PAGE 2", "< PAGE -1"), "< PAGE -1"},
        {"the page count", replaced("< PAGE 2", "< PAGE 3"), "< PAGE 3"},
        {"seven past the page count", replaced("< PAGE 2", "< PAGE 10"), "< PAGE 10"},
        {"a page read already", replaced("< PAGE 2", "< PAGE 0"), "< PAGE 0"},
        {"no number", replaced("< PAGE 2", "< PAGE"), "< PAGE\n"},
        {"a page after the last", file + "   < PAGE 3 < PAGE_DATA " + rect + " > >\n", "< PAGE 3"},
        {"the last page again", file + firstPage, "< PAGE 0"},
        {"a note's block short of its count", replaced("< COUNT 85 >", "< COUNT 86 >"), "< UUE < COUNT 86"},
        {"a hyperlink's block short of its count", replaced("< COUNT 25 >", "< COUNT 44 >"), "< UUE < COUNT 44"},
        {"an empty block with a count", replaced("< COUNT 0 >", "< COUNT 1 >"), "< UUE < COUNT 1"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::size_t at = c.text.rfind(c.at);
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(Refused(c.text), static_cast<long>(at + 2));
    }
    // The page count itself, one page: page 1 is refused, page 0 read.
    const std::string onePage = replaced("< PAGE_COUNT 3 >", "< PAGE_COUNT 1 >");
    EXPECT_EQ(Refused(onePage), static_cast<long>(onePage.find("< PAGE 2") + 2));
    const std::string pageOne = "< COOKIE 7 > < PAGE_COUNT 1 > < NOTE_ID 3 > < EDIT_LAYER 0 >\n";
    const std::string named = Native(Page(1, rect + rect + rect), pageOne);
    EXPECT_EQ(Refused(named), OffsetOf(named, "< PAGE 1"));
    EXPECT_EQ(ReadDocument(Native(Page(0, rect + rect + rect), pageOne))->FindPage(0)->EntityCount(), 3);
}

// Damage that read would lose at the next save is refused at its place:
// entities under limits of 0 or less (the writer always writes 1 by 1), so
// large that the page's unit maps below the smallest normal number, or
// infinite or not a number ("inf", "nan"), a page count past 32 bits (it
// wraps), a binary line shorter than its length character says or with a
// character outside the encoding's, a NUL in a string, an entity's tag
// after the last page. Limits of 0 or less on a
// page without entities lose nothing, nor does a later version's tag after
// the last page that holds no page data, whatever its values: read, and the
// file is saved back whole.
TEST_F(MrkDocument, DamageThatReadWouldLoseIsRefusedAndWhatLosesNothingIsRead)
{
    const std::string file = DocumentFixture("every_kind.mrk");
    const std::size_t lastPage = file.find("   < PAGE 2");
    // The text with the first occurrence of from at or after start replaced.
    const auto replaced = [&file](const std::string& from, const std::string& to, std::size_t start = 0)
    {
        std::string text = file;
        text.replace(text.find(from, start), from.size(), to);
        return text;
    };
    const std::string hyperlink = "'9:\\'1T<#HO+V5X86UP;&4N:6YV86QI9\"]A(   '";
    const std::string nul(1, '\0');
    const struct
    {
        const char* what;
        std::string text;
        std::string at; // the place refused: its last occurrence; empty: read whole
    } cases[] = {
        {"13 entities under limits 0 0", replaced("< LIMITS 1 1 >", "< LIMITS 0 0 >"), "< LIMITS 0 0"},
        {"under limits -1 -1", replaced("< LIMITS 1 1 >", "< LIMITS -1 -1 >"), "< LIMITS -1 -1"},
        {"under limits 1 0", replaced("< LIMITS 1 1 >", "< LIMITS 1 0 >"), "< LIMITS 1 0"},
        {"one entity under limits 0 1", replaced("< LIMITS 1 1 >", "< LIMITS 0 1 >", lastPage), "< LIMITS 0 1"},
        {"a binary line 4 characters short", replaced(hyperlink, "'9:\\'1T<#HO+V5X86UP;&4N:6YV86QI9\"]A'"),
         "'9:\\'1T"},
        {"thirteen bytes announced, three there", replaced("'$3&EN:P  '", "'-3F]T'"), "'-3F]T'"},
        {"a NUL in a layer's name", replaced("'Markup'", "'Mark" + nul + "up'"), "'Mark"},
        {"a NUL in an author", replaced("< AUTHOR 'reviewer'", "< AUTHOR 'ro" + nul + "ot'"), "'ro"},
        {"a NUL in a text", replaced("<TEXT 'two'", "<TEXT 't" + nul + "wo'"), "'t"},
        {"a NUL in a font name", replaced("< FONT 'Arial'", "< FONT 'Ar" + nul + "ial'"), "'Ar"},
        {"a NUL escaped", replaced("<TEXT 'two'", "<TEXT 't\\" + nul + "wo'"), "'t\\"},
        {"entities under limits 1e308", replaced("< LIMITS 1 1 >", "< LIMITS 1e308 1e308 >"), "< LIMITS 1e308"},
        {"under limits 1 5e307", replaced("< LIMITS 1 1 >", "< LIMITS 1 5e307 >"), "< LIMITS 1 5e307"},
        {"under limits 1e-310 1", replaced("< LIMITS 1 1 >", "< LIMITS 1e-310 1 >"), "< LIMITS 1e-310"},
        {"under limits inf 1", replaced("< LIMITS 1 1 >", "< LIMITS inf 1 >"), "< LIMITS inf"},
        {"under limits nan nan", replaced("< LIMITS 1 1 >", "< LIMITS nan nan >"), "< LIMITS nan"},
        {"under limits 1 Infinity", replaced("< LIMITS 1 1 >", "< LIMITS 1 Infinity >", lastPage),
         "< LIMITS 1 Inf"},
        {"a page count wrapping to 3", replaced("< PAGE_COUNT 3 >", "< PAGE_COUNT 4294967299 >"),
         "< PAGE_COUNT"},
        {"a page count wrapping to 0", replaced("< PAGE_COUNT 3 >", "< PAGE_COUNT 42949672960 >"),
         "< PAGE_COUNT"},
        {"a tilde in a binary line", replaced("'$3&EN:P  '", "'$3&E~:P  '"), "'$3&E~"},
        {"a small letter in a binary line", replaced("'$3&EN:P  '", "'$3&EN:P a'"), "'$3&EN:P a"},
        {"a trailing entity tag", file + "   < RECT < EXT 0.1 0.1 0.5 0.8 > < COLOR 3 > >\n", "< RECT"},
        {"a trailing group", file + "   < GROUP < TYPE 19 > < EXT 0.5 0.5 0.8 0.8 > >\n", "< GROUP"},
        {"a trailing tag with page data", file + "   < LATER < PAGE_DATA > >\n", "< LATER <"},
        {"a trailing tag with a word PAGE_DATA", file + "   < LATER PAGE_DATA >\n", "< LATER PAGE"},
        {"an empty page under limits 0 0",
         file + "   < PAGE 9 < LIMITS 0 0 > < PAGE_DATA > >\n", "< PAGE 9"},
        // Read whole.
        {"a trailing tag naming page 3", file + "   < LATER 3 >\n", ""},
        {"a trailing tag naming page -1", file + "   < LATER -1 >\n", ""},
        {"a trailing tag naming page 0 as 00", file + "   < LATER 00 >\n", ""},
        {"a trailing tag naming page 1 read already", file + "   < PAGE 1 < LIMITS 1 1 > >\n", ""},
        {"a trailing tag of a later version", file + "   < LATER 'x' 1.5 < MORE 'y' > >\n", ""},
        {"two trailing tags", file + "   < LATER >\n   < LATER 'z' >\n", ""},
        {"a later tag before the last page", replaced("   < PAGE 2", "   < LATER 'x' >\n   < PAGE 2"), ""},
        {"a page without entities under limits 0 0",
         replaced("   < PAGE 2", "   < PAGE 1 < LIMITS 0 0 > < PAGE_DATA > >\n   < PAGE 2"), ""},
        {"a page without data under limits -1 -1", replaced("   < PAGE 2", "   < PAGE 1 < LIMITS -1 -1 > >\n   < PAGE 2"),
         ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const long refused = Refused(c.text);
        if (!c.at.empty())
        {
            const std::size_t at = c.text.rfind(c.at);
            ASSERT_NE(at, std::string::npos);
            EXPECT_EQ(refused, static_cast<long>(c.at[0] == '<' ? at + 2 : at));
            continue;
        }
        EXPECT_EQ(refused, -1);
        if (refused >= 0)
            continue;
        const auto document = ReadDocument(c.text);
        ASSERT_EQ(document->PageCount(), 3);
        EXPECT_EQ(document->FindPage(0)->EntityCount(), 13);
        EXPECT_EQ(document->FindPage(2)->EntityCount(), 1);
        EXPECT_EQ(WrittenDocument(*document), file);
    }
}

TEST_F(MrkDocument, SeededBitFlipsAreRefusedOrReadBackTheSame)
{
    // A flipped bit either damages the file, or makes another file of the
    // format: that one reads and writes back as any other does.
    const std::string file = DocumentFixture("every_kind.mrk");
    int refused = 0;
    for (unsigned seed = 1; seed <= 200; ++seed)
    {
        std::mt19937 random(seed);
        std::string text = file;
        for (int flip = 0; flip < 6; ++flip)
        {
            const std::size_t at = std::uniform_int_distribution<std::size_t>(0, text.size() - 1)(random);
            text[at] = static_cast<char>(text[at] ^ (1 << std::uniform_int_distribution<int>(0, 7)(random)));
        }
        auto document = EmptyDocument();
        if (ErrorOffset([&] { ReadInto(*document, text); }) >= 0)
        {
            ++refused;
            continue;
        }
        const std::string written = WrittenDocument(*document);
        EXPECT_EQ(WrittenDocument(*ReadDocument(written)), written) << "seed " << seed;
    }
    EXPECT_GT(refused, 100);
}

TEST_F(MrkDocument, EntitiesAreAddedWithoutUndo)
{
    const auto document = ReadDocument(Native(Page(0, rect + rect)));
    const CMarkupPage& page = *document->FindPage(0);
    ASSERT_EQ(page.EntityCount(), 2);
    EXPECT_EQ(page.ActionNumber(), 0);
    for (const auto& entity : page.Entities())
        EXPECT_TRUE(entity->UndoStack().empty());
    EXPECT_FALSE(page.CanUndo());
    EXPECT_FALSE(document->IsModified());
}

TEST_F(MrkDocument, ErrorOffsets)
{
    const std::string pageCountless = header + "< COOKIE 7 > < NOTE_ID 3 > < EDIT_LAYER 0 >\n" + tables;
    const std::string noteless = header + "< COOKIE 7 > < PAGE_COUNT 2 > < EDIT_LAYER 0 >\n" + tables;
    const std::string layerless = header + "< COOKIE 7 > < PAGE_COUNT 2 > < NOTE_ID 3 > < PAGE 0 >\n" + tables;
    // Without "LANG" the second tag skipped is the "COOKIE" or the page count.
    const std::string languageless =
        "< ID 'Brandelwick Graphics Markup'< VER 3 3 > < REV 1 > >\n< PAGE_COUNT 1 > < NOTE_ID 1 > "
        "< EDIT_LAYER 0 >\n" +
        tables;
    const std::string nonInteger = header + "< PAGE_COUNT 2.0 > < NOTE_ID 3 > < EDIT_LAYER 0 >\n" + tables;
    const std::string negative = header + "< PAGE_COUNT -1 > < NOTE_ID 3 > < EDIT_LAYER 0 >\n" + tables;
    const std::string wrapped = header + "< PAGE_COUNT 4294967295 > < NOTE_ID 3 > < EDIT_LAYER 0 >\n" + tables;
    const std::string huge = header + "< PAGE_COUNT 100001 > < NOTE_ID 3 > < EDIT_LAYER 0 >\n" + tables;
    const struct
    {
        const char* what;
        std::string text;
        long offset;
    } cases[] = {
        {"the example", DocumentFixture("example.mrk"), -1},
        {"nothing", "", 1},
        {"no signature", "< ID 'Other Markup'< VER 3 3 > < REV 1 > >", 1},
        {"no VER", "< ID 'Brandelwick Graphics Markup' < REV 1 > >", 1},
        {"VER of one number", "< ID 'Brandelwick Graphics Markup'< VER 3 > < REV 1 > >", 1},
        {"a real revision", "< ID 'Brandelwick Graphics Markup'< VER 3 3 > < REV 1.0 > >", 1},
        {"not ID", "< IDENT 'Brandelwick Graphics Markup'< VER 3 3 > < REV 1 > >", 1},
        {"no page count", pageCountless, OffsetOf(pageCountless, "< NOTE_ID")},
        {"no note number", noteless, OffsetOf(noteless, "< EDIT_LAYER")},
        {"no edit layer", layerless, OffsetOf(layerless, "< PAGE 0")},
        {"no language", languageless, OffsetOf(languageless, "< NOTE_ID")},
        {"a real page count", nonInteger, OffsetOf(nonInteger, "< PAGE_COUNT")},
        {"a negative page count", negative, OffsetOf(negative, "< PAGE_COUNT")},
        {"a page count that wraps", wrapped, OffsetOf(wrapped, "< PAGE_COUNT")},
        {"more pages than any drawing", huge, OffsetOf(huge, "< PAGE_COUNT")},
        {"no tables", Native("", keys, "< PAGE 0 >"), 0},
        {"tables in the wrong order", Native("", keys, "< TABLES < PALETTE 0 > < LAYERTABLE 0 > >"), 0},
        {"a palette missing", Native("", keys, "< TABLES < LAYERTABLE 0 > >"), 0},
        {"empty tables", Native("", keys, "< TABLES < LAYERTABLE 0 > < PALETTE 0 > >"), -1},
        {"tables with more after them", Native("", keys, "< TABLES < LAYERTABLE 0 > < PALETTE 0 > < X > 9 >"), -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Refused(c.text), c.offset) << c.what;
}

TEST_F(MrkDocument, TableCountsAndRowsAreChecked)
{
    const auto withTables = [](const std::string& layerTable, const std::string& palette)
    { return Native("", keys, "< TABLES " + layerTable + ' ' + palette + " >\n"); };
    const std::string palette = "< PALETTE 1 < RGB 1 2 3 > >";
    const std::string layerTable = "< LAYERTABLE 1 < LAYER 'a' 'b' 1 2 > >";
    const struct
    {
        const char* what;
        std::string text;
        // The tag the reader refuses, none when it reads the text.
        const char* at;
    } cases[] = {
        {"a layer count missing", withTables("< LAYERTABLE >", palette), "< LAYERTABLE"},
        {"a layer count negative", withTables("< LAYERTABLE -1 >", palette), "< LAYERTABLE"},
        {"a layer count that wraps", withTables("< LAYERTABLE 4294967295 >", palette), "< LAYERTABLE"},
        {"a real layer count", withTables("< LAYERTABLE 1.0 < LAYER 'a' 'b' 1 2 > >", palette), "< LAYERTABLE"},
        {"a row first", withTables("< LAYERTABLE < LAYER 'a' 'b' 1 2 > >", palette), "< LAYERTABLE"},
        {"rows short of the count", withTables("< LAYERTABLE 3 < LAYER 'a' 'b' 1 2 > 4 5 >", palette),
         "< LAYERTABLE"},
        {"a huge count", withTables("< LAYERTABLE 2000000000 < LAYER 'a' 'b' 1 2 > >", palette), "< LAYERTABLE"},
        {"a row without its time", withTables("< LAYERTABLE 1 < LAYER 'a' 'b' 1 > >", palette), "< LAYER 'a'"},
        {"rows among other values", withTables("< LAYERTABLE 1 x < X > < LAYER 'a' 'b' 1 2 > 7 >", palette),
         nullptr},
        {"a colour count missing", withTables(layerTable, "< PALETTE >"), "< PALETTE"},
        {"a colour count negative", withTables(layerTable, "< PALETTE -2 < RGB 1 2 3 > >"), "< PALETTE"},
        {"colours short of the count", withTables(layerTable, "< PALETTE 2 < RGB 1 2 3 > >"), "< PALETTE"},
        {"a colour of two values", withTables(layerTable, "< PALETTE 1 < RGB 1 2 > >"), "< RGB"},
        {"a colour of a real", withTables(layerTable, "< PALETTE 1 < RGB 1 2 3.5 > >"), "< RGB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Refused(c.text), c.at != nullptr ? OffsetOf(c.text, c.at) : -1) << c.what;
}

TEST_F(MrkDocument, CookieNoteNumberAndEditLayer)
{
    // No cookie keeps the document's.
    auto document = EmptyDocument();
    document->SetCookie(CDocumentCookie(99));
    ReadInto(*document, Native("", "< PAGE_COUNT 1 > < NOTE_ID 12 > < EDIT_LAYER 1 >\n"));
    EXPECT_EQ(document->Cookie().Value(), 99u);
    EXPECT_EQ(document->NextNoteId(), 12);
    EXPECT_EQ(document->EditLayer(), 1);

    // Written unsigned, read back as the same 32 bits.
    document = ReadDocument(Native("", "< COOKIE 4294967295 > < PAGE_COUNT 1 > < NOTE_ID 1 > < EDIT_LAYER 0 >\n"));
    EXPECT_EQ(document->Cookie().Value(), 4294967295u);
    EXPECT_NE(WrittenDocument(*document).find("   < COOKIE 4294967295 >\n"), std::string::npos);

    // An edit layer outside a table that has entries is its last.
    const std::string threeLayers = "< TABLES < LAYERTABLE 3 < LAYER 'a' 'x' 1 0 > < LAYER 'b' 'x' 1 0 > "
                                    "< LAYER 'c' 'x' 1 0 > > < PALETTE 0 > >";
    for (const int layer : {7, 3, -1, -2147483647})
    {
        const std::string text = Native(
            "", "< PAGE_COUNT 1 > < NOTE_ID 1 > < EDIT_LAYER " + std::to_string(layer) + " >\n", threeLayers);
        EXPECT_EQ(ReadDocument(text)->EditLayer(), 2) << layer;
    }
    EXPECT_EQ(ReadDocument(Native("", "< PAGE_COUNT 1 > < NOTE_ID 1 > < EDIT_LAYER 7 >\n",
                                  "< TABLES < LAYERTABLE 0 > < PALETTE 0 > >"))
                  ->EditLayer(),
              7);
}

TEST_F(MrkDocument, LayersAndColours)
{
    const auto document = ReadDocument(Native(
        "", keys,
        "< TABLES < LAYERTABLE 4 < LAYER 'It\\'s\\ta \\\\ <b>\\nc' 'O\\'Brien' 1 1700000000 > "
        "< LAYER 'hidden' 'ann' 0 5 > < LAYER 'no time' 'ann' 10 '' > < LAYER 'times' 'ann' '1' '99999999999' > > "
        "< PALETTE 3 < RGB 300 -5 128 > < RGB 0 255 256 > < RGB -2147483648 2147483647 7 > > >"));
    ASSERT_EQ(document->LayerCount(), 4);
    // A line feed comes back as a carriage return; a missing time is the
    // file's, a time too large for 32 bits the largest.
    EXPECT_EQ(LayerEntry(*document->Layer(0)), "It's\ta \\ <b>\rc|O'Brien|shown|1700000000");
    EXPECT_EQ(LayerEntry(*document->Layer(1)), "hidden|ann|hidden|5");
    EXPECT_EQ(LayerEntry(*document->Layer(2)), "no time|ann|shown|" + std::to_string(kFileTime));
    EXPECT_EQ(LayerEntry(*document->Layer(3)), "times|ann|shown|2147483647");
    EXPECT_EQ(document->Palette(), (std::vector<CVColor>{{255, 0, 128}, {0, 255, 255}, {0, 255, 7}}));

    // The names and the visibility survive a write and a read.
    const std::string written = WrittenDocument(*document);
    EXPECT_NE(written.find("         < LAYER 'It\\'s\\ta \\\\ <b>\\nc' 'O\\'Brien' 1 1700000000 >\n"),
              std::string::npos);
    EXPECT_NE(written.find("         < LAYER 'hidden' 'ann' 0 5 >\n"), std::string::npos);
    const auto again = ReadDocument(written);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(LayerEntry(*again->Layer(i)), LayerEntry(*document->Layer(i)));
    EXPECT_EQ(WrittenDocument(*again), written);
}

TEST_F(MrkDocument, LayerTimesBefore1970AreNever)
{
    const auto document = ReadDocument(Native(
        "", keys, "< TABLES < LAYERTABLE 2 < LAYER 'a' 'b' 1 '-5' > < LAYER 'c' 'd' 1 'x' > > < PALETTE 0 > >"));
    EXPECT_EQ(document->Layer(0)->m_time, 0);
    EXPECT_EQ(document->Layer(1)->m_time, 0);
    EXPECT_EQ(ReadDocument(Native("", keys, "< TABLES < LAYERTABLE 1 < LAYER 'a' 'b' 1 '' > > < PALETTE 0 > >"),
                           "viewer", "Arial", -100)
                  ->Layer(0)
                  ->m_time,
              0);
}

TEST_F(MrkDocument, EntitiesTakeTheFileTimeTheLayerAuthorAndTheDefaultFont)
{
    const auto document = ReadDocument(
        Native(Page(0, "< RECT < EXT 0.1 0.1 0.2 0.2 > < LNUM 1 > > "
                       "< RECT < EXT 0.1 0.1 0.2 0.2 > < LNUM 1 > < TIME 5 > < AUTHOR 'own' > > "
                       "< RECT < EXT 0.1 0.1 0.2 0.2 > < LNUM 2 > > "
                       "< ASC < EXT 0.5 0.5 0.7 0.6 > < PT 0 0 > < SIZE 0 0.03 > < SCHEMA 1 > < TEXT 't' > >")),
        "viewer", "Default Face");
    const auto& entities = document->FindPage(0)->Entities();
    ASSERT_EQ(entities.size(), 4u);
    EXPECT_EQ(entities[0]->Properties().Time(), kFileTime);
    EXPECT_STREQ(entities[0]->Properties().Author(), "bob");
    EXPECT_STREQ(entities[0]->Properties().FontFace(), "Default Face");
    EXPECT_EQ(entities[1]->Properties().Time(), 5);
    EXPECT_STREQ(entities[1]->Properties().Author(), "own");
    // A layer outside the table has no author to give.
    EXPECT_STREQ(entities[2]->Properties().Author(), "");
    EXPECT_STREQ(entities[3]->Properties().FontFace(), "Default Face");
    EXPECT_EQ(entities[3]->TypeCode(), MarkupEntityText);

    // The author of the layer, at most 31 characters of it.
    const auto longAuthor = ReadDocument(Native(
        Page(0, rect.substr(0, rect.find("< AUTHOR")) + ">"), keys,
        "< TABLES < LAYERTABLE 1 < LAYER 'a' '" + std::string(40, 'w') + "' 1 0 > > < PALETTE 0 > >"));
    EXPECT_EQ(std::string(longAuthor->FindPage(0)->Entities()[0]->Properties().Author()), std::string(31, 'w'));
}

// A file of hundreds of megabytes, made a piece at a time as the reader
// asks for it (as a descriptor gives a file): its start, then zero bytes,
// random ones or one byte again and again.
class CLargeFile
{
public:
    enum Fill
    {
        zeros,
        random,
        repeated,
    };
    static constexpr std::uint64_t size = std::uint64_t(400) << 20;
    static constexpr std::size_t pieceSize = 1 << 16;

    CLargeFile(std::string start, Fill fill, unsigned seed = 1, char byte = 'a')
        : m_start(std::move(start)), m_fill(fill), m_random(seed), m_byte(byte)
    {
    }
    std::uint64_t Served() const { return m_served; }

    static bool Next(void* context, std::string& more)
    {
        auto* file = static_cast<CLargeFile*>(context);
        if (file->m_served >= size)
            return false;
        std::string piece = file->m_served == 0 ? file->m_start : std::string();
        while (piece.size() < pieceSize)
        {
            switch (file->m_fill)
            {
                case zeros:
                    piece.push_back('\0');
                    break;
                case random:
                    piece.push_back(static_cast<char>(file->m_random() & 0xFF));
                    break;
                case repeated:
                    piece.push_back(file->m_byte);
                    break;
            }
        }
        more += piece;
        file->m_served += piece.size();
        return true;
    }

private:
    std::string m_start;
    Fill m_fill;
    std::mt19937 m_random;
    char m_byte;
    std::uint64_t m_served = 0;
};

// A file that holds no markup, of zero bytes, random ones, or a word or a
// string without end, is refused at the first thing no markup holds: a NUL,
// a character outside a tag, a word longer than any. Only its first pieces
// are read, whatever its size; of a string, no more than the longest one.
// The older format's signature changes none of it: what follows is read as
// it comes, and refused at a NUL or a line longer than any.
TEST_F(MrkDocument, AFileOfHundredsOfMegabytesThatIsNoMarkupIsRefusedAtItsStart)
{
    const std::string tagsBefore = header + keys + tables;
    const std::string older = "Brandelwick Graphics Markup Version 2.0 Rev 1\n";
    const std::uint64_t pieces = 4 * CLargeFile::pieceSize;
    const std::uint64_t string = CMarkupToken::maxStringLength + pieces;
    const struct
    {
        const char* what;
        std::string start;
        CLargeFile::Fill fill;
        char byte;
        std::uint64_t readAtMost = 4 * CLargeFile::pieceSize;
    } cases[] = {
        {"zero bytes", "", CLargeFile::zeros, 0},
        {"random bytes", "", CLargeFile::random, 0},
        {"random bytes after a bracket", "<", CLargeFile::random, 0},
        {"blanks, then zero bytes", "  \n ", CLargeFile::zeros, 0},
        {"the older signature's start, then zero bytes", "Brandelwick Graphics ", CLargeFile::zeros, 0},
        {"a string of zero bytes", header + "< LANG '", CLargeFile::zeros, 0},
        {"a page's string of zero bytes", tagsBefore + "< PAGE 0 < PAGE_DATA < RECT < AUTHOR '",
         CLargeFile::zeros, 0},
        {"a word without end", header + "< LANG ", CLargeFile::repeated, 'a'},
        {"a number without end", tagsBefore + "< PAGE ", CLargeFile::repeated, '7'},
        {"a word without end first", "", CLargeFile::repeated, 'B'},
        {"a string without end", header + "< LANG '", CLargeFile::repeated, 'a', string},
        {"a string of brackets without end", header + "< LANG \"", CLargeFile::repeated, '<', string},
        {"a counted string without end", header + "< LANG < SLNGTH 2000000000 ", CLargeFile::repeated, 'a',
         string},
        {"a page's string without end", tagsBefore + "< PAGE 0 < LIMITS 1 1 > '", CLargeFile::repeated, 'a',
         string},
        {"an entity's string without end", tagsBefore + "< PAGE 0 < PAGE_DATA < ASC < TEXT '",
         CLargeFile::repeated, 'a', string},
        {"the older signature, then zero bytes", older, CLargeFile::zeros, 0},
        {"the older signature, then random bytes", older, CLargeFile::random, 0},
        {"the older signature, then a word without end", older, CLargeFile::repeated, 'a'},
        {"the older signature, then blanks without a line's end", older, CLargeFile::repeated, ' ',
         CMarkupDocument::kMaxOldLineLength + pieces},
        {"the older signature, then a string without end", older + "'", CLargeFile::repeated, 'a', string},
        {"the older signature's revision a string without end", "Brandelwick X Markup Version 2.0 Rev '",
         CLargeFile::repeated, 'a', string},
        {"the older header, then zero bytes", older + "LIMIT_X 1.0 LIMIT_Y 1.0 ", CLargeFile::zeros, 0},
    };
    for (const auto& c : cases)
    {
        for (unsigned seed = 1; seed <= (c.fill == CLargeFile::random ? 8u : 1u); ++seed)
        {
            SCOPED_TRACE(std::string(c.what) + ", seed " + std::to_string(seed));
            CLargeFile file(c.start, c.fill, seed, c.byte);
            CMarkupBytes in(&CLargeFile::Next, &file);
            const auto document = EmptyDocument();
            EXPECT_GE(ErrorOffset([&] { document->ReadMrk(in, kFileTime, "viewer", "Arial"); }), 0);
            EXPECT_LE(file.Served(), c.readAtMost);
        }
    }
}

// A text as long as the model holds, and a layer's name and author as
// long, all of the characters the writer escapes or the reader keeps
// escaped, are saved and read back whole.
TEST_F(MrkDocument, TheLongestStringsAreSavedAndReadBack)
{
    std::string longest;
    while (longest.size() < CMarkupText::kMaxTextLength)
        longest += "<>'\\\t\ra";
    longest.resize(CMarkupText::kMaxTextLength);
    std::ostringstream escaped;
    WriteMrkQuotedString(escaped, longest);
    const std::string quoted = "'" + escaped.str() + "'";
    const std::string file =
        header + keys + "< TABLES < LAYERTABLE 1 < LAYER " + quoted + ' ' + quoted + " 1 5 > > < PALETTE 0 > >\n" +
        Page(0, "< ASC < EXT 0.1 0.2 0.3 0.4 > < PT 0 0 > < SIZE 0 0.05 > < SCHEMA 1 > < TEXT " + quoted + " > >");
    const auto document = ReadDocument(file);
    const std::string written = WrittenDocument(*document);
    const auto again = ReadDocument(written);
    EXPECT_TRUE(WrittenDocument(*again) == written);
    ASSERT_EQ(again->LayerCount(), 1);
    EXPECT_TRUE(again->Layer(0)->m_name == longest);
    EXPECT_TRUE(again->Layer(0)->m_author == longest);
    ASSERT_EQ(again->FindPage(0)->EntityCount(), 1);
    const auto* text = dynamic_cast<const CMarkupText*>(again->FindPage(0)->Entities()[0].get());
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->Text() == longest);
}

TEST_F(MrkDocument, PageLimitsMapTheEntities)
{
    const auto document =
        ReadDocument(Native(Page(0, "< RECT < EXT 0.2 0.4 1.2 1.6 > < LWID 0.004 > >", "< LIMITS 2 2 > < XLAT 5 5 >") +
                            Page(1, "", "< LIMITS 0 1 >")));
    const CVectorEntity& halved = *document->FindPage(0)->Entities()[0];
    EXPECT_EQ(halved.Bounds(), CDRect(CDPoint(0.1, 0.2), CDPoint(0.6, 0.8)));
    EXPECT_DOUBLE_EQ(halved.Properties().LineWidth(), 0.002);
    EXPECT_EQ(document->FindPage(0)->PageRect(), CDRect(CDPoint(0, 0), CDPoint(1, 1)));
    EXPECT_EQ(document->FindPage(1)->EntityCount(), 0);
    // A size no page can have.
    const std::string infinite = Native(Page(0, rect, "< LIMITS 1e999 1 >"));
    EXPECT_EQ(Refused(infinite), OffsetOf(infinite, "< LIMITS"));
}

// A word where a real stands that names a value no page holds ("inf",
// "nan", as a C library prints them) is damage, as "1e999" is: each real
// of the fixture's pages replaced by one, in turn, is refused at or before
// its place, or, where the reader takes nothing from it, read and saved
// back as the fixture was. Read as a missing value, it would leave the
// default in its place, saved back in place of what the file meant.
TEST_F(MrkDocument, WordsNamingNoFiniteRealAreRefusedWhereARealCounts)
{
    const std::string file = DocumentFixture("every_kind.mrk");
    const std::string reals[] = {"LIMITS", "XLAT",  "PAGE_EXT", "ORIENT", "EXT",   "LWID",
                                 "SPAN",   "PT",    "PTS",      "SLANT",  "SIZE",  "ANGLE", "SCALE"};
    int refused = 0;
    int read = 0;
    for (std::size_t tag = file.find("< PAGE 0"); (tag = file.find('<', tag + 1)) != std::string::npos;)
    {
        const std::size_t keywordStart = file.find_first_not_of(' ', tag + 1);
        const std::size_t keywordEnd = file.find_first_of(" \n>", keywordStart);
        const std::string keyword = file.substr(keywordStart, keywordEnd - keywordStart);
        if (std::find(std::begin(reals), std::end(reals), keyword) == std::end(reals))
            continue;
        // The values up to the tag's end; a point list's count is no real.
        std::size_t at = keywordEnd;
        for (bool first = true;; first = false)
        {
            at = file.find_first_not_of(" \n", at);
            if (file[at] == '>')
                break;
            const std::size_t end = file.find_first_of(" \n>", at);
            if (!(first && keyword == "PTS"))
            {
                for (const char* word : {"inf", "nan", "Infinity", "NAN"})
                {
                    std::string text = file;
                    text.replace(at, end - at, word);
                    SCOPED_TRACE(text.substr(tag, at - tag) + word);
                    const long offset = Refused(text);
                    if (offset >= 0)
                    {
                        EXPECT_LE(offset, static_cast<long>(at));
                        ++refused;
                        continue;
                    }
                    ++read;
                    EXPECT_TRUE(WrittenDocument(*ReadDocument(text)) == file);
                }
            }
            at = end;
        }
    }
    // Every entity's reals and the limits count; the page's other values, a
    // group's own extent, a text's point and the width of its size are not
    // read.
    EXPECT_EQ(refused, 4 * 117);
    EXPECT_EQ(read, 4 * 28);
}

TEST_F(MrkDocument, PagesAreReadByTheirNumbers)
{
    const auto counts = [](const CMarkupDocument& document)
    {
        std::vector<int> counts;
        for (int i = 0; i < document.PageCount(); ++i)
            counts.push_back(document.FindPage(i)->EntityCount());
        return counts;
    };
    const std::string fivePages = "< COOKIE 7 > < PAGE_COUNT 5 > < NOTE_ID 3 > < EDIT_LAYER 0 >\n";
    // Page 3 waits for its turn; page 1 comes before it.
    EXPECT_THAT(counts(*ReadDocument(Native(Page(3, rect) + Page(4, rect + rect), fivePages))),
                ElementsAre(0, 0, 0, 1, 2));
    // A tag read out of turn, or past the count, names no page: refused.
    const std::string outOfTurn = Native(Page(3, rect) + Page(1, rect) + Page(4, rect), fivePages);
    EXPECT_EQ(Refused(outOfTurn), OffsetOf(outOfTurn, "< PAGE 1"));
    const std::string pastTheCount = Native(Page(7, rect) + Page(0, rect), fivePages);
    EXPECT_EQ(Refused(pastTheCount), OffsetOf(pastTheCount, "< PAGE 7"));
    // Any value naming the number in decimal will do; "07" names none.
    EXPECT_THAT(counts(*ReadDocument(Native("< X 07 'a' 2 < PAGE_DATA " + rect + " > >", fivePages))),
                ElementsAre(0, 0, 1, 0, 0));

    // A document of empty pages keeps its page count; pages it does not
    // name keep what they had.
    auto document = EmptyDocument(7);
    MarkupDocumentTest::AddProbe(*document->GetPage(6), 0);
    ReadInto(*document, Native("", fivePages));
    EXPECT_EQ(document->PageCount(), 7);
    EXPECT_EQ(document->FindPage(6)->EntityCount(), 1);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(document->FindPage(i)->LayerCount(), 2);
    const auto empty = EmptyDocument(4);
    const std::string written = WrittenDocument(*empty);
    EXPECT_EQ(written.find("< PAGE "), std::string::npos);
    EXPECT_EQ(ReadDocument(written)->PageCount(), 4);
}

TEST_F(MrkDocument, UnknownKindsAreReportedAndSkipped)
{
    testing::internal::CaptureStderr();
    const auto document = ReadDocument(Native(Page(0, "< FOO < EXT 0 0 1 1 > > " + rect + " < GROUP < TYPE 3 > >")));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Can't read entity type 'FOO'\nCan't read entity type 'GROUP'\n");
    EXPECT_EQ(document->FindPage(0)->EntityCount(), 1);
}

TEST_F(MrkDocument, WhiteSpaceBeforeTheFirstTagIsOfferedToTheOlderFormat)
{
    const std::string text = "  \n" + Native(Page(0, rect));
    EXPECT_EQ(ReadDocument(text)->FindPage(0)->EntityCount(), 1);
    // Without a user name there is no fall-back and nothing is read.
    const auto unread = ReadDocument(text, nullptr);
    EXPECT_EQ(unread->FindPage(0)->EntityCount(), 0);
    EXPECT_TRUE(unread->IsUnsaved());
}

TEST_F(MrkDocument, OlderVersionsDrawWideLinesSolid)
{
    const std::string entities = "< MLIN < EXT 0 0 1 1 > < LWID 0.004 > < LSTYLE 3 > < PTS 2 0 0 1 1 > > "
                                 "< MLIN < EXT 0 0 1 1 > < LWID 0.002 > < LSTYLE 3 > < PTS 2 0 0 1 1 > >";
    for (const auto& [version, styles] :
         {std::pair<std::string, std::vector<int>>{"3 2", {1, 3}}, {"2 9", {3, 3}}, {"3 3", {3, 3}}, {"4 0", {3, 3}}})
    {
        std::string text = Native(Page(0, entities));
        text.replace(text.find("3 3"), 3, version);
        const auto document = ReadDocument(text);
        EXPECT_EQ(document->VersionMajor(), version[0] - '0');
        std::vector<int> read;
        for (const auto& entity : document->FindPage(0)->Entities())
        {
            read.push_back(entity->Properties().LineStyle());
            EXPECT_EQ(entity->IsCurrentFormat(), version == "3 3") << version;
        }
        EXPECT_EQ(read, styles) << version;
    }
}

TEST_F(MrkDocument, ADecimalCommaLocaleChangesNoByte)
{
    struct CommaPunct : std::numpunct<char>
    {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };
    const std::string file = DocumentFixture("every_kind.mrk");
    const std::locale comma(std::locale::classic(), new CommaPunct);
    const std::locale previous = std::locale::global(comma);
    const auto document = ReadDocument(file);
    std::ostringstream out;
    out.imbue(comma);
    out.precision(2);
    document->WriteMrk(out);
    std::locale::global(previous);
    EXPECT_EQ(out.str(), file);
    // The caller's form is given back.
    EXPECT_EQ(out.getloc(), comma);
    EXPECT_EQ(out.precision(), 2);
}

TEST_F(MrkDocument, NoteNumbersWrapAtTheLargestInt)
{
    const auto document = ReadDocument(Native("", "< PAGE_COUNT 1 > < NOTE_ID 2147483647 > < EDIT_LAYER 0 >\n"));
    EXPECT_EQ(document->NextNoteNumber(), 2147483647);
    EXPECT_EQ(document->NextNoteNumber(), -2147483647 - 1);
}

} // namespace

