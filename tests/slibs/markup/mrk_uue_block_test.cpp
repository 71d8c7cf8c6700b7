#include "entity_format_testing.h"
#include "markup_tag.h"
#include "mrk_uue_block.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace
{

const std::string indent(15, ' ');

std::string Block(const std::string& bytes)
{
    std::ostringstream out;
    WriteMrkUueBlock(out, bytes);
    return out.str();
}

// The block inside a bookmark tag, as the attribute reader meets it.
std::string InBookmark(const std::string& block)
{
    return "< BMRK < UID 4 >\n" + block + "            >\n";
}

// Parses the block inside a bookmark tag.
bool ReadBack(const std::string& block, std::string& bytes)
{
    std::istringstream in(InBookmark(block), std::ios::in | std::ios::binary);
    CMarkupTag bookmark;
    bookmark.Read(in);
    return ReadMrkUueBlock(bookmark, bytes);
}

std::string Pattern(std::size_t size)
{
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i)
        bytes.push_back(static_cast<char>((i * 37 + 11) & 0xFF));
    return bytes;
}

TEST(MrkUueBlock, OneGroupEncodesAsFourCharacters)
{
    const unsigned char abc[3] = {'a', 'b', 'c'};
    char encoded[4];
    EXPECT_EQ(UuencodeLine(abc, encoded), 4);
    EXPECT_EQ(std::string(encoded, 4), "86)C");

    unsigned char decoded[3] = {0, 0, 0};
    EXPECT_EQ(UudecodeLine(encoded, decoded, 2), 2);
    EXPECT_EQ(decoded[0], 'a');
    EXPECT_EQ(decoded[1], 'b');
    EXPECT_EQ(decoded[2], 0); // not written
    EXPECT_EQ(UudecodeLine(encoded, decoded, 7), 3);
    EXPECT_EQ(decoded[2], 'c');

    // A blank and a grave accent both stand for zero bits.
    const char zeros[4] = {' ', '`', ' ', '`'};
    EXPECT_EQ(UudecodeLine(zeros, decoded, 3), 3);
    EXPECT_EQ(decoded[0] | decoded[1] | decoded[2], 0);
}

TEST(MrkUueBlock, StringEncodesAsOneLineThatMustFitItsBuffer)
{
    struct Case
    {
        std::string bytes;
        std::size_t bufferSize;
        bool encoded;
        std::string line;
    };
    const Case cases[] = {
        {"", 2, true, " "},
        {"abc", 6, true, "#86)C"},
        {"abc", 5, false, ""},
        {"ab", 6, true, "\"86( "},
        // 45 bytes: the length character, 60 characters and the NUL.
        {Pattern(45), 64, true, ""},
        // 46 and 47 bytes would need 66 characters.
        {Pattern(46), 64, false, ""},
        {Pattern(47), 64, false, ""},
        // The length character holds six bits.
        {Pattern(64), 256, false, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bytes.size());
        std::vector<char> buffer(c.bufferSize + 8, '#');
        EXPECT_EQ(UuencodeString(c.bytes, buffer.data(), c.bufferSize), c.encoded);
        if (!c.encoded)
            EXPECT_EQ(buffer[0], '#');
        else if (!c.line.empty())
            EXPECT_EQ(std::string(buffer.data()), c.line);
        else
            EXPECT_EQ(std::string(buffer.data()).size(), 61u);
        EXPECT_EQ(buffer[c.bufferSize], '#') << "past the buffer";
    }
}

TEST(MrkUueBlock, LinesHoldAtMost45Bytes)
{
    const struct
    {
        std::size_t size;
        std::vector<std::string> prefixes; // the length character of each line
        std::vector<std::size_t> lengths;  // the characters between the quotes
    } cases[] = {
        {45, {"M"}, {61}},
        {46, {"M", "!"}, {61, 5}},
        {100, {"M", "M", "*"}, {61, 61, 17}},
        {0, {}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.size);
        const auto lines = Lines(Block(Pattern(c.size)));
        ASSERT_EQ(lines.size(), c.prefixes.size() + 2);
        EXPECT_EQ(lines.front(), indent + "< UUE < COUNT " + std::to_string(c.size) + " >");
        EXPECT_EQ(lines.back(), indent + ">");
        for (std::size_t i = 0; i < c.prefixes.size(); ++i)
        {
            const std::string& line = lines[i + 1];
            ASSERT_EQ(line.compare(0, indent.size() + 1, indent + "'"), 0) << line;
            EXPECT_EQ(line.substr(indent.size() + 1, 1), c.prefixes[i]);
            std::string quoted = line.substr(indent.size() + 1, line.size() - indent.size() - 2);
            std::string unescaped;
            for (std::size_t k = 0; k < quoted.size(); ++k)
                unescaped.push_back(quoted[k] == '\\' ? quoted[++k] : quoted[k]);
            EXPECT_EQ(unescaped.size(), c.lengths[i]);
            EXPECT_EQ(line.back(), '\'');
        }
    }
}

TEST(MrkUueBlock, QuoteAndBackslashAreEscaped)
{
    // 0x1C 0x00 0x3C encodes to a quote, two blanks and a backslash.
    const std::string bytes("\x1C\x00\x3C", 3);
    EXPECT_EQ(Block(bytes), indent + "< UUE < COUNT 3 >\n" + indent + "'#\\'  \\\\'\n" + indent + ">\n");
    std::string back;
    ASSERT_TRUE(ReadBack(Block(bytes), back));
    EXPECT_EQ(back, bytes);

    EXPECT_EQ(Block(std::string(3, '\0')),
              indent + "< UUE < COUNT 3 >\n" + indent + "'#    '\n" + indent + ">\n");
}

TEST(MrkUueBlock, RoundTripKeepsEveryByte)
{
    std::string every;
    for (int i = 0; i < 256; ++i)
        every.push_back(static_cast<char>(i));
    for (const std::string& bytes : {every, Pattern(1), Pattern(2), Pattern(44), Pattern(90), std::string()})
    {
        SCOPED_TRACE(bytes.size());
        std::string back = "prefix:";
        ASSERT_TRUE(ReadBack(Block(bytes), back));
        EXPECT_EQ(back, "prefix:" + bytes); // appended, not replaced
    }
}

// The lines hold the data: a count below their bytes is not used; one
// above them is a block cut short, refused at the block (read, it would be
// saved back with the smaller count), also when it wraps as the writer's
// unsigned count does.
TEST(MrkUueBlock, LinesDecideOverASmallerCountAndALargerOneIsRefused)
{
    const std::string whole = Block("0123456789");
    const struct
    {
        const char* count;
        bool read;
    } cases[] = {
        {"10", true}, {"9", true}, {"0", true}, {"11", false}, {"99", false}, {"-1", false}, {"4294967295", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.count);
        std::string block = whole;
        block.replace(block.find("COUNT 10"), 8, std::string("COUNT ") + c.count);
        std::string back;
        bool read = false;
        const long refused = ErrorOffset([&] { read = ReadBack(block, back); });
        if (c.read)
        {
            EXPECT_EQ(refused, -1);
            EXPECT_TRUE(read);
            EXPECT_EQ(back, "0123456789");
        }
        else
        {
            EXPECT_EQ(refused, static_cast<long>(InBookmark(block).find("< UUE") + 2));
        }
    }

    std::string back;

    std::istringstream noCount("< BMRK < UUE '#86)C' > >", std::ios::in | std::ios::binary);
    CMarkupTag bookmark;
    bookmark.Read(noCount);
    back.clear();
    ASSERT_TRUE(ReadMrkUueBlock(bookmark, back));
    EXPECT_EQ(back, "abc");
    EXPECT_TRUE(bookmark.FindChild("UUE")->Children().empty()); // the lines are taken out
}

// A line may lack only the characters that carry no bit of its bytes; a
// line shorter than that is cut short, refused at the line (read, it would
// be saved back as the whole of it).
TEST(MrkUueBlock, MalformedLinesStayInsideTheirCharacters)
{
    const struct
    {
        const char* line;
        std::string bytes;
        bool refused;
    } cases[] = {
        {"' '", "", false},                 // length 0
        {"'`86)C'", "", false},             // length 0 written as a grave accent
        {"''", "", false},                  // empty line
        {"'!86)C'", "a", false},            // surplus characters are ignored
        {"'\"86('", "ab", false},          // the last group without its padding character
        {"'!80'", "a", false},              // two characters carry one byte
        {"'!8'", "", true},                 // one does not
        {"'#'", "", true},                  // no data at all
        {"'&86)'", "", true},               // four characters for six bytes
        {"'#86)'", "", true},               // a bit of the third byte missing
        {"'-3F]T'", "", true},              // thirteen bytes announced, three there
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        const std::string text = std::string("< BMRK < UUE < COUNT 0 > ") + c.line + " > >";
        std::istringstream in(text, std::ios::in | std::ios::binary);
        CMarkupTag bookmark;
        bookmark.Read(in);
        std::string back;
        bool read = false;
        const long refused = ErrorOffset([&] { read = ReadMrkUueBlock(bookmark, back); });
        if (c.refused)
        {
            EXPECT_EQ(refused, static_cast<long>(text.find(c.line)));
            continue;
        }
        EXPECT_EQ(refused, -1);
        EXPECT_TRUE(read);
        EXPECT_EQ(back, c.bytes);
    }
}

// The encoding's characters are the blank to the underscore, and the grave
// accent for 0. Any other stands for the bits of one of them, and would be
// written back as that one: refused at the line, wherever it stands.
TEST(MrkUueBlock, CharactersOutsideTheEncodingAreRefused)
{
    const struct
    {
        std::string line;
        std::string bytes;
        bool refused;
    } cases[] = {
        {"'#86)C'", "abc", false},
        {"'#86)_'", "ab\x7F", false},
        {"'!``  '", std::string(1, '\0'), false},
        {"'#86)~'", "", true},
        {"'#~6)C'", "", true},
        {"'~86)C'", "", true},             // the length character
        {"'#86)C~'", "", true},            // past the bytes
        {"'#86)c'", "", true},             // a small letter
        {"'#86)C\\n'", "", true},          // a carriage return, escaped
        {"'#86)\x7F'", "", true},
        {"'#86)\x80'", "", true},
        {"'#86)\t'", "", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        const std::string text = "< BMRK < UUE < COUNT 0 > '#86)C' " + c.line + " > >";
        std::istringstream in(text, std::ios::in | std::ios::binary);
        CMarkupTag bookmark;
        bookmark.Read(in);
        std::string back;
        const long refused = ErrorOffset([&] { ReadMrkUueBlock(bookmark, back); });
        if (c.refused)
        {
            EXPECT_EQ(refused, static_cast<long>(text.rfind(c.line)));
            continue;
        }
        EXPECT_EQ(refused, -1);
        EXPECT_EQ(back, "abc" + c.bytes);
    }
}

TEST(MrkUueBlock, ParentWithoutBlock)
{
    // Words are values, not blocks, whatever their text.
    for (const char* text : {"< BMRK < UID 4 > 'UUEX' >", "< BMRK < UID 4 > UUE >", "< BMRK 'UUE' '!86)C' >"})
    {
        SCOPED_TRACE(text);
        std::istringstream in(text, std::ios::in | std::ios::binary);
        CMarkupTag bookmark;
        bookmark.Read(in);
        std::string bytes = "kept";
        EXPECT_FALSE(ReadMrkUueBlock(bookmark, bytes));
        EXPECT_EQ(bytes, "kept");
    }
    // A block after such a word is the one read.
    std::istringstream in("< BMRK UUE < UUE < COUNT 3 > '#86)C' > >", std::ios::in | std::ios::binary);
    CMarkupTag bookmark;
    bookmark.Read(in);
    std::string bytes;
    EXPECT_TRUE(ReadMrkUueBlock(bookmark, bytes));
    EXPECT_EQ(bytes, "abc");
}

} // namespace
