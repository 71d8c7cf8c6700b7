#include "markup_document.h"

#include "container_faults.h"
#include "markup_document_testing.h"
#include "markup_entity_group.h"
#include "markup_token.h"
#include "mrk_document_testing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace
{

using testing::ElementsAre;
using testing::IsEmpty;

const std::string signature = "Brandelwick Graphics Markup Version 2.0 Rev 1\n";
const std::string headerAndTables = "LIMIT_X 1.0 LIMIT_Y 1.0 EDIT_LAYER 0\nLAYER_COUNT 1 0 1 Markup 1\n"
                                    "PALETTE_CNT 2 255 0 0 0 0 255\nDATA SECTION\n";

// An older file of the signature, the header and tables given, then the
// entity records.
std::string Older(const std::string& records, const std::string& header = headerAndTables)
{
    return signature + header + records;
}

long OffsetOf(const std::string& text, const std::string& token)
{
    return static_cast<long>(text.find(token));
}

class OldMrkDocument : public MarkupDocumentTest
{
};

TEST_F(OldMrkDocument, TheSignature)
{
    const std::pair<const char*, bool> cases[] = {
        {"Brandelwick X Markup Version 2.0 Rev 1", true},
        {"Brandelwick 'any thing' Markup Version 1.5 Rev", true},
        {"Brandelwick X Markup Version -3.0 Rev 7", true},
        {"Brandelwick X Markup Version 2 Rev 1", false},
        {"Brandelwick X Markup Version 2.5 Rev 1", false},
        {"Brandelwick X Markup Version 2.0 Revision 1", false},
        {"brandelwick X Markup Version 2.0 Rev 1", false},
        {"Brandelwick X Markup version 2.0 Rev 1", false},
        {"Brandelwick", false},
        {"", false},
    };
    for (const auto& [text, passes] : cases)
    {
        std::istringstream in(std::string(text) + " NEXT", std::ios::in | std::ios::binary);
        EXPECT_EQ(EmptyDocument()->ReadOldMrkSignature(in), passes) << text;
        if (passes)
        {
            // The stream stands after the revision.
            std::string rest;
            in >> rest;
            EXPECT_EQ(rest, std::string(text).ends_with("Rev") ? "" : "NEXT") << text;
        }
    }
    // A file failing the check is read as native from its start.
    EXPECT_EQ(Refused("Brandelwick X Markup Version 2 Rev 1\n" + headerAndTables), 1);
}

TEST_F(OldMrkDocument, TheFixture)
{
    auto document = EmptyDocument();
    document->SetCookie(CDocumentCookie(55));
    testing::internal::CaptureStderr();
    ReadInto(*document, DocumentFixture("older.txt"), "Ann Author");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Can't read entity type 'FOO'\n");

    EXPECT_EQ(document->EditLayer(), 1);
    ASSERT_EQ(document->LayerCount(), 2);
    const std::string time = std::to_string(kFileTime);
    EXPECT_EQ(LayerEntry(*document->Layer(0)), "Notes 4|Ann Author|shown|" + time);
    EXPECT_EQ(LayerEntry(*document->Layer(1)), "Level 2|Ann Author|hidden|" + time);
    EXPECT_EQ(document->Palette(), (std::vector<CVColor>{{255, 0, 0}, {255, 0, 128}, {0, 0, 255}}));
    // Nothing the older format does not carry changes.
    EXPECT_EQ(document->Cookie().Value(), 55u);
    EXPECT_EQ(document->NextNoteId(), 1);
    EXPECT_FALSE(document->IsModified());
    EXPECT_FALSE(document->IsUnsaved());

    // Every entity lands on the first of the three pages.
    ASSERT_EQ(document->PageCount(), 3);
    const CMarkupPage& page = *document->FindPage(0);
    EXPECT_THAT(TypeCodes(page), ElementsAre(MarkupEntityLine, MarkupEntityEllipse, MarkupEntityPolyline,
                                             MarkupEntityGroup, MarkupEntityText, MarkupEntityCrossout));
    EXPECT_EQ(document->FindPage(1)->EntityCount(), 0);
    EXPECT_EQ(document->FindPage(2)->EntityCount(), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(document->FindPage(i)->LayerCount(), 2);
    EXPECT_EQ(page.ActionNumber(), 0);
    EXPECT_THAT(ListContainerFaults(page), IsEmpty());

    // The page is 1000 by 800 whatever the translation says.
    const auto& entities = page.Entities();
    const CDRect ellipse = entities[1]->Bounds();
    EXPECT_NEAR(ellipse.MinX(), 0.6, 1e-12);
    EXPECT_NEAR(ellipse.MinY(), 0.6, 1e-12);
    EXPECT_NEAR(ellipse.MaxX(), 0.8, 1e-12);
    EXPECT_NEAR(ellipse.MaxY(), 0.8, 1e-12);
    EXPECT_EQ(entities[1]->Properties().Layer(), 1);
    EXPECT_EQ(entities[2]->PointCount(), 3);
    const auto& group = static_cast<const CMarkupEntityGroup&>(*entities[3]);
    ASSERT_EQ(group.Members().size(), 2u);
    EXPECT_EQ(group.Members()[0]->TypeCode(), MarkupEntityChangemark);
    EXPECT_EQ(group.Members()[1]->TypeCode(), MarkupEntityRectangle);
    // Authors come from the layers, font names from the caller.
    for (const auto& entity : entities)
    {
        EXPECT_STREQ(entity->Properties().Author(), "Ann Author");
        EXPECT_STRNE(entity->Properties().FontFace(), "");
    }

    // What the older format gave, the native one keeps.
    const std::string written = WrittenDocument(*document);
    EXPECT_EQ(WrittenDocument(*ReadDocument(written)), written);
}

TEST_F(OldMrkDocument, FailuresBeforeThePages)
{
    const std::string tables = "LAYER_COUNT 1 0 1 Markup 1\nPALETTE_CNT 1 1 2 3\nDATA SECTION\n";
    const auto older = [&](const std::string& header) { return signature + header + tables; };
    const struct
    {
        const char* what;
        std::string text;
        // Where the reader refuses it.
        std::string at;
    } cases[] = {
        {"a page count that is not an integer", older("PAGE_COUNT 2.5 LIMIT_X 1.0 LIMIT_Y 1.0 EDIT_LAYER 0"),
         "2.5"},
        {"a negative page count", older("PAGE_COUNT -1 LIMIT_X 1.0 LIMIT_Y 1.0 EDIT_LAYER 0"), "-1"},
        {"more pages than any drawing", older("PAGE_COUNT 100001 1 0 LIMIT_X 1.0 LIMIT_Y 1.0 EDIT_LAYER 0"),
         "100001"},
        {"a page pair value that is not an integer",
         older("PAGE_COUNT 2 1 0 2 x LIMIT_X 1.0 LIMIT_Y 1.0 EDIT_LAYER 0"), "x LIMIT"},
        {"page pairs running out", signature + "PAGE_COUNT 2 1 0 2", ""},
        {"a header starting with a number", older("7 LIMIT_X 1.0 LIMIT_Y 1.0 EDIT_LAYER 0"), "7 LIMIT"},
        {"no LIMIT_X", older("LIMIT_Y 1.0 EDIT_LAYER 0"), "EDIT_LAYER"},
        {"a LIMIT_X of 0", older("LIMIT_X 0.0 LIMIT_Y 1.0 EDIT_LAYER 0"), "EDIT_LAYER"},
        {"a negative LIMIT_Y", older("LIMIT_X 1.0 LIMIT_Y -1.0 EDIT_LAYER 0"), "EDIT_LAYER"},
        {"an integer LIMIT_X", older("LIMIT_X 1000 LIMIT_Y 1.0 EDIT_LAYER 0"), "1000"},
        {"a real RESOLUTION", older("RESOLUTION 1000.0 LIMIT_X 1.0 LIMIT_Y 1.0 EDIT_LAYER 0"), "1000.0"},
        {"a LIMIT_X no page can have", older("LIMIT_X 1e999 LIMIT_Y 1.0 EDIT_LAYER 0"), "EDIT_LAYER"},
        {"a real edit layer", older("LIMIT_X 1.0 LIMIT_Y 1.0 EDIT_LAYER 0.0"), "0.0"},
        {"a header without its end", signature + "LIMIT_X 1.0 LIMIT_Y 1.0", ""},
        {"no DATA", signature + "LIMIT_X 1.0 LIMIT_Y 1.0 EDIT_LAYER 0 LAYER_COUNT 0 PALETTE_CNT 0 DAT SECTION",
         "DAT "},
        {"no SECTION", signature + "LIMIT_X 1.0 LIMIT_Y 1.0 EDIT_LAYER 0 LAYER_COUNT 0 PALETTE_CNT 0 DATA", ""},
    };
    for (const auto& c : cases)
    {
        const long expected = c.at.empty() ? static_cast<long>(c.text.size()) : OffsetOf(c.text, c.at);
        EXPECT_EQ(Refused(c.text), expected) << c.what;
    }
    EXPECT_EQ(Refused(older("LIMIT_X 1.0 LIMIT_Y 1.0 EDIT_LAYER 0")), -1);
}

TEST_F(OldMrkDocument, FailedTablesPointAtTheEditLayer)
{
    const std::string header = signature + "LIMIT_X 1.0 LIMIT_Y 1.0 EDIT_LAYER 3\n";
    const long editLayer = static_cast<long>(header.size() - 2);
    const std::pair<const char*, std::string> failing[] = {
        {"no layer count", "PALETTE_CNT 1 1 2 3 DATA SECTION"},
        {"neither count an integer", "LAYER_COUNT x PALETTE_CNT y DATA SECTION"},
        {"a negative layer count", "LAYER_COUNT -1 PALETTE_CNT 1 1 2 3 DATA SECTION"},
        {"layer rows running out", "LAYER_COUNT 3 0 1 A 1 0 1 B 2"},
        {"a layer row of a real", "LAYER_COUNT 1 0 1.0 A 1 DATA SECTION"},
        {"a layer row of a string", "LAYER_COUNT 1 0 1 'A' 1 DATA SECTION"},
        {"a negative colour count", "LAYER_COUNT 0 PALETTE_CNT -1 DATA SECTION"},
        // A count beyond the rows fails at the end of input, whatever it says.
        {"colour rows running out", "LAYER_COUNT 0 PALETTE_CNT 2000000000 1 2 3 4 5 6 DATA SECTION"},
    };
    for (const auto& [what, tables] : failing)
        EXPECT_EQ(Refused(header + tables), editLayer) << what;

    // A layer count that is not an integer keeps the table; the colours count.
    auto document = EmptyDocument();
    document->AddLayer("kept", "me");
    ReadInto(*document, header + "LAYER_COUNT x PALETTE_CNT 2 x 2 3 4 y 6 DATA SECTION");
    ASSERT_EQ(document->LayerCount(), 1);
    EXPECT_EQ(document->Layer(0)->m_name, "kept");
    // A component that is not an integer is the previous entry's, 0 on the first.
    EXPECT_EQ(document->Palette(), (std::vector<CVColor>{{0, 2, 3}, {4, 2, 6}}));
    EXPECT_EQ(document->EditLayer(), 3);

    // A colour count of 0 keeps the palette.
    document = ReadDocument(header + "LAYER_COUNT 0 PALETTE_CNT 0 DATA SECTION");
    EXPECT_EQ(document->Palette().size(), 16u);
    EXPECT_EQ(document->LayerCount(), 0);
}

TEST_F(OldMrkDocument, TheTurnOfThePage)
{
    // Clockwise a quarter turn about the centre: (0.75, 0.25) goes to
    // (0.25, 0.25), (0.9, 0.5) to (0.5, 0.1). The translation does nothing.
    const auto document = ReadDocument(
        Older("CIRC 0 0 0.0 0 0 0.75 0.25 0.9 0.5",
              "XLAT_TX 0.5 LIMIT_X 1.0 LIMIT_Y 1.0 MRK_ORIENT 90.0 XLAT_TY 0.5 EDIT_LAYER 0\nLAYER_COUNT 0\n"
              "PALETTE_CNT 0\nDATA SECTION\n"));
    const CDRect bounds = document->FindPage(0)->Entities()[0]->Bounds();
    EXPECT_NEAR(bounds.MinX(), 0.25, 1e-12);
    EXPECT_NEAR(bounds.MinY(), 0.1, 1e-12);
    EXPECT_NEAR(bounds.MaxX(), 0.5, 1e-12);
    EXPECT_NEAR(bounds.MaxY(), 0.25, 1e-12);
}

TEST_F(OldMrkDocument, EntityRecords)
{
    testing::internal::CaptureStderr();
    // A circle of eight numbers takes the line after it as the end of its
    // record; a group's beginning without its type makes nothing.
    const auto swallowed =
        ReadDocument(Older("CIRC 0 0 0.0 0 0 0.1 0.1 0.2\nLINE 0 2 0.0 0 0 0.1 0.1 0.5 0.5\n"
                           "GRPB 0 0 0.0 0 0 0.0 0.0 1.0 1.0 x RECT\nGRPB 0 0 0.0 0 0 0.0 0.0 1.0 1.0 19 GRPE"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Can't read entity type 'GRPB'\n");
    EXPECT_THAT(TypeCodes(*swallowed->FindPage(0)), ElementsAre(MarkupEntityEllipse, MarkupEntityRectangle,
                                                                  MarkupEntityGroup));

    // The value of the latest record goes to the next reader: a polyline
    // takes as many points as it says. Before the first it is 0, and a
    // polyline of no points is refused.
    const std::string points = " 0.1 0.1 0.5 0.1 0.5 0.4\n";
    const auto polylines =
        ReadDocument(Older("LINP 1 1 0.0 0 20 0.1 0.1 0.5 0.4" + points + "MLIN" + points + "MLIN" + points));
    std::vector<int> counts;
    for (const auto& entity : polylines->FindPage(0)->Entities())
        counts.push_back(entity->PointCount());
    EXPECT_THAT(counts, ElementsAre(3, 3, 3));
    EXPECT_NE(Refused(Older("MLIN" + points)), -1);
}

// The text in pieces of seven bytes, as a file comes from a descriptor.
struct CPieces
{
    const std::string& text;
    std::size_t at = 0;

    static bool Next(void* context, std::string& more)
    {
        auto* pieces = static_cast<CPieces*>(context);
        const std::size_t count = std::min<std::size_t>(7, pieces->text.size() - pieces->at);
        more.append(pieces->text, pieces->at, count);
        pieces->at += count;
        return count > 0;
    }
};

// The document written without its time stamps, which an older file's
// entities take from the clock as they are made.
std::string WithoutTimes(std::string written)
{
    static const std::string tag = " < TIME ";
    for (std::size_t at; (at = written.find(tag)) != std::string::npos;)
        written.erase(at, written.find('>', at) + 1 - at);
    return written;
}

// The document read from the text, written again, or the offset it is
// refused at; the same from a stream, from memory and in pieces.
std::string Outcome(const std::string& text)
{
    std::string outcomes[3];
    for (int way = 0; way < 3; ++way)
    {
        const auto document = EmptyDocument();
        const long refused = ErrorOffset(
            [&]
            {
                if (way == 0)
                {
                    ReadInto(*document, text);
                }
                else if (way == 1)
                {
                    document->ReadMrk(std::string_view(text), kFileTime, "viewer", "Arial");
                }
                else
                {
                    CPieces pieces{text};
                    CMarkupBytes in(&CPieces::Next, &pieces);
                    document->ReadMrk(in, kFileTime, "viewer", "Arial");
                }
            });
        outcomes[way] =
            refused >= 0 ? "refused at " + std::to_string(refused) : WithoutTimes(WrittenDocument(*document));
    }
    EXPECT_EQ(outcomes[1], outcomes[0]) << "from memory";
    EXPECT_EQ(outcomes[2], outcomes[0]) << "in pieces";
    return outcomes[0];
}

// No older file holds a NUL, nor a line near the bound: the reader is
// refused where it comes to one, whatever it read before, and does not
// read on through what follows. A line of the bound is read.
TEST_F(OldMrkDocument, ANulOrALineLongerThanAnyIsRefusedWhereTheReaderComesToIt)
{
    const std::string file = DocumentFixture("older.txt");
    const std::string nul(1, '\0');
    const std::size_t bound = CMarkupDocument::kMaxOldLineLength;
    const auto after = [&file](const std::string& text) { return file.find(text) + text.size(); };
    const auto inserted = [&file](std::size_t at, const std::string& text)
    { return file.substr(0, at) + text + file.substr(at); };
    const struct
    {
        const char* what;
        std::size_t at;   // where the text goes in
        std::string text;
        long refusedAt;   // -1: read as the file is
    } cases[] = {
        {"a NUL after the signature", after("Rev 1"), nul, static_cast<long>(after("Rev 1"))},
        {"a NUL in the page count", after("PAGE_COUNT 3"), nul, static_cast<long>(after("PAGE_COUNT 3"))},
        {"a NUL in the header", after("DRAW_COLOR 3"), nul, static_cast<long>(after("DRAW_COLOR 3"))},
        {"a NUL in the layer table", after("LAYER_COUNT 2"), nul, static_cast<long>(after("LAYER_COUNT 2"))},
        {"a NUL in the palette", after("300 -4"), nul, static_cast<long>(after("300 -4"))},
        {"a NUL between DATA and SECTION", after("DATA"), nul, static_cast<long>(after("DATA"))},
        {"a NUL in a record", after("CIRC 1 1"), nul, static_cast<long>(after("CIRC 1 1"))},
        {"a NUL in a group's member", after("POST 2"), nul, static_cast<long>(after("POST 2"))},
        {"a NUL in an unknown record", after("FOO 1"), nul, static_cast<long>(after("FOO 1"))},
        {"a NUL in a text", after("-------------He"), nul, static_cast<long>(after("-------------He"))},
        {"a NUL at the end", file.size(), nul, static_cast<long>(file.size())},
        {"a line of blanks longer than any", after("UNUSED_KEY 42\n"), std::string(bound + 1, ' ') + "\n",
         static_cast<long>(after("UNUSED_KEY 42\n"))},
        {"a text's line longer than any", after("-------------Hello"), std::string(bound, ' '),
         static_cast<long>(file.find("TEXT 2 2"))},
        {"a line of blanks of the bound", after("UNUSED_KEY 42\n"), std::string(bound, ' ') + "\n", -1},
        {"a text's line of the bound", after("-------------Hello"),
         std::string(bound - (after("-------------Hello") - file.find("TEXT 2 2")), ' '), -1},
    };
    testing::internal::CaptureStderr();
    const std::string read = Outcome(file);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string outcome = Outcome(inserted(c.at, c.text));
        EXPECT_EQ(outcome, c.refusedAt < 0 ? read : "refused at " + std::to_string(c.refusedAt));
    }
    testing::internal::GetCapturedStderr();
}

TEST_F(OldMrkDocument, WithoutAUserNameNothingIsRead)
{
    const auto document = ReadDocument(DocumentFixture("older.txt"), nullptr);
    EXPECT_EQ(document->LayerCount(), 0);
    EXPECT_EQ(document->FindPage(0)->EntityCount(), 0);
    EXPECT_TRUE(document->IsUnsaved());
}

} // namespace
