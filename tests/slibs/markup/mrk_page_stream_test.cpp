// The native reader takes a page's entities as they come instead of holding
// the page's whole tag tree; it reads every file as the tree reader did. The
// cases are the files where a page tag says late what it holds: its number
// after its entities, its limits after them, a value "PAGE_DATA" before the
// tag, entities and tags that fail, tags that end the file early. Each is
// read from a stream, from memory and in small pieces, and must give the
// document (written again) or the error offset the tree reader gave.

#include "markup_token.h"
#include "mrk_document_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

namespace
{

const std::string kHead = "< ID 'Brandelwick Graphics Markup'< VER 3 3 > < REV 1 > >\n< LANG 'English' 'USA' >\n"
                          "< PAGE_COUNT 4 > < NOTE_ID 1 > < EDIT_LAYER 0 >\n"
                          "< TABLES < LAYERTABLE 1 < LAYER 'Markup' 'ann' 1 1700000000 > >"
                          " < PALETTE 2 < RGB 1 2 3 > < RGB 4 5 6 > > >\n";

const std::string kRect = "< RECT < EXT 0.1 0.1 0.2 0.2 > < COLOR 1 > >";
const std::string kLine = "< LINE < PT 0.1 0.2 > < PT 0.3 0.4 > < COLOR 0 > >";
const std::string kNote = "< ASC < EXT 0.2 0.4 0.6 0.5 > < PT 0.2 0.5 > < SIZE 0 0.02 > < TEXT < SLNGTH 5 a<b>cde > > >";

struct StreamCase
{
    const char* name;
    std::string text;
    // Of the document written again, or of the error, as the tree reader
    // gave them; a tag that names a page it cannot fill, which it passed
    // over, is refused, as are entities under limits of 0 or less.
    uint64_t digest;
};

// What reading the text gives: the document written again, or the error.
std::string Outcome(const std::function<void(CMarkupDocument&)>& read)
{
    auto document = EmptyDocument();
    try
    {
        read(*document);
    }
    catch (const CMarkupException::EValid& error)
    {
        return "error at " + std::to_string(error.Position());
    }
    return WrittenDocument(*document) + "pages " + std::to_string(document->PageCount());
}

uint64_t Digest(const std::string& text)
{
    uint64_t hash = 14695981039346656037ULL;
    for (unsigned char c : text)
        hash = (hash ^ c) * 1099511628211ULL;
    return hash;
}

// The text in pieces of seven bytes, as a file comes from a descriptor.
struct Pieces
{
    const std::string& text;
    size_t at = 0;

    static bool Next(void* context, std::string& more)
    {
        auto* pieces = static_cast<Pieces*>(context);
        size_t count = std::min<size_t>(7, pieces->text.size() - pieces->at);
        more.append(pieces->text, pieces->at, count);
        pieces->at += count;
        return count > 0;
    }
};

TEST(MrkPageStream, LateAndBrokenPagesReadAsTheTreeReaderReadThem)
{
    const StreamCase cases[] = {
        {"pages in order", kHead + "< PAGE 0 < LIMITS 1 1 > < PAGE_DATA " + kRect + kLine + " > >\n< PAGE 1 < LIMITS 2 1 > < PAGE_DATA " + kNote + " > >\n", 0x3312a15217a331a9ULL},
        {"a page skipped", kHead + "< PAGE 2 < LIMITS 1 1 > < PAGE_DATA " + kRect + " > >\n< PAGE 3 < PAGE_DATA " + kLine + " > >\n", 0x1ae7415d0bf79706ULL},
        {"limits after the entities", kHead + "< PAGE 0 < PAGE_DATA " + kRect + " > < LIMITS 2 4 > >\n", 0x76b4fe6f14df0d6eULL},
        {"a lower number after the entities", kHead + "< PAGE 3 < LIMITS 1 1 > < PAGE_DATA " + kRect + " > 1 >\n< PAGE 2 < LIMITS 1 1 > < PAGE_DATA " + kLine + " > >\n", 0x91148cdfbb588734ULL},
        {"the number only after the entities", kHead + "< PAGE < LIMITS 1 1 > < PAGE_DATA " + kRect + " > 0 >\n", 0x1df39312d01d6606ULL},
        {"no number the document has", kHead + "< PAGE 9 < LIMITS 1 1 > < PAGE_DATA " + kRect + " > >\n< PAGE 0 < PAGE_DATA " + kLine + " > >\n", 0xc870e3460ea9d607ULL},
        {"a value PAGE_DATA before the tag", kHead + "< PAGE 0 < LIMITS 1 1 > PAGE_DATA < PAGE_DATA " + kRect + " > >\n", 0xe103ee5b6906f5efULL},
        {"a second PAGE_DATA", kHead + "< PAGE 0 < LIMITS 1 1 > < PAGE_DATA " + kRect + " > < PAGE_DATA " + kLine + " > >\n", 0x1df39312d01d6606ULL},
        {"a LIMITS value first", kHead + "< PAGE 0 LIMITS < LIMITS 3 3 > < PAGE_DATA " + kRect + " > >\n", 0x1df39312d01d6606ULL},
        {"values among the entities", kHead + "< PAGE 0 < LIMITS 1 1 > < PAGE_DATA RECT 'x' " + kRect + " > >\n", 0xc87b4f460eb2e210ULL},
        {"unknown kinds", kHead + "< PAGE 0 < LIMITS 1 1 > < PAGE_DATA < BLOB 1 > " + kRect + " > >\n", 0x1df39312d01d6606ULL},
        {"a number read twice", kHead + "< PAGE 1 < PAGE_DATA " + kRect + " > >\n< PAGE 1 < PAGE_DATA " + kLine + " > >\n< PAGE 2 < PAGE_DATA " + kLine + " > >\n", 0xd176004613df93a5ULL},
        {"an unusable extent", kHead + "< PAGE 0 < LIMITS 1e999 1 > < PAGE_DATA " + kRect + " > >\n", 0xc87468460eacedddULL},
        {"an entity that fails", kHead + "< PAGE 0 < LIMITS 1 1 > < PAGE_DATA " + kRect + " < MLIN < PTS 1 0.5 > > " + kLine + " > >\n", 0xd172f74613dd4e83ULL},
        {"an entity that fails, then a broken tag", kHead + "< PAGE 0 < LIMITS 1 1 > < PAGE_DATA < MLIN < PTS 1 0.5 > > < TEXT < SLNGTH 50 short", 0xd175fa4613df8973ULL},
        {"a broken tag after the entities", kHead + "< PAGE 0 < LIMITS 1 1 > < PAGE_DATA " + kRect + " > < SLNGTH 9 cut", 0xd16f764613da3d79ULL},
        {"a broken tag after the last page", kHead + "< PAGE 3 < LIMITS 1 1 > < PAGE_DATA " + kRect + " > >\n< X < SLNGTH 9 cut", 0xd16f7c4613da47abULL},
        {"entities under limits 0 0", kHead + "< PAGE 0 < LIMITS 0 0 > < PAGE_DATA " + kRect + " > >\n", 0xc87468460eacedddULL},
        {"limits 0 0 after the entities", kHead + "< PAGE 0 < PAGE_DATA " + kRect + " > < LIMITS 0 0 > >\n", 0xd1797c4613e29c30ULL},
        {"limits -1 1 before an entity that fails", kHead + "< PAGE 0 < LIMITS -1 1 > < PAGE_DATA < MLIN < PTS 1 0.5 > > > >\n", 0xc87468460eacedddULL},
        {"an empty page under limits 0 0", kHead + "< PAGE 0 < LIMITS 0 0 > < PAGE_DATA > >\n< PAGE 1 < PAGE_DATA " + kRect + " > >\n", 0x5c3331e9790383f5ULL},
        {"a later version's tag after the last page", kHead + "< PAGE 0 < PAGE_DATA " + kRect + " > >\n< LATER 'x' < MORE > >\n", 0x1df39312d01d6606ULL},
        {"the file ends inside the page", kHead + "< PAGE 0 < LIMITS 1 1 > < PAGE_DATA " + kRect + kLine, 0xc877d3460eafd985ULL},
        {"nothing after the tables", kHead, 0xe103ee5b6906f5efULL},
    };
    for (const StreamCase& c : cases)
    {
        const std::string fromStream = Outcome([&](CMarkupDocument& d) { ReadInto(d, c.text); });
        const std::string fromMemory =
            Outcome([&](CMarkupDocument& d) { d.ReadMrk(std::string_view(c.text), kFileTime, "viewer", "Arial"); });
        const std::string fromPieces = Outcome(
            [&](CMarkupDocument& d)
            {
                Pieces pieces{c.text};
                CMarkupBytes in(&Pieces::Next, &pieces);
                d.ReadMrk(in, kFileTime, "viewer", "Arial");
            });
        EXPECT_EQ(Digest(fromStream), c.digest) << c.name << "\n" << fromStream;
        EXPECT_EQ(fromMemory, fromStream) << c.name;
        EXPECT_EQ(fromPieces, fromStream) << c.name;
    }
}

} // namespace
