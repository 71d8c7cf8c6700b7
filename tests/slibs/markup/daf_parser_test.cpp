/*
 * Tests CDocuDafParser on hand-written files and inline texts, along with DafNumber and
 * ParseDafDateTime. Shapes copies each parsed object into an ObjectShape, so a whole document
 * compares by value in one EXPECT_EQ; operator== and PrintTo let gtest compare and print these
 * shapes. The Parse helper catches the parser's two exception types, recording either the position
 * or the text, and still collects object kinds from whatever document the parser built. Tests that
 * compare times run under CFixedTimeZone("UTC0"), so local dates map to fixed time_t values.
 */
#include "daf_parser.h"

#include "daf_testing.h"
#include "markup_exception.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// The fields are in the order used by the aggregate initializers in the test cases, so each
// expected object is written as one brace list.
struct ObjectShape
{
    int kind;
    int left, top, right, bottom;
    int color;
    int widthIndex;
    std::string message;
    std::string title;
};

// Adds one inner vector per page, in document order, even for a page with no objects, so a wrong
// page count shows up as a size mismatch.
std::vector<std::vector<ObjectShape>> Shapes(const CDafDocument& document)
{
    std::vector<std::vector<ObjectShape>> pages;
    for (const CDafPage& page : document.m_pages)
    {
        pages.emplace_back();
        for (const CDafObject& o : page.m_objects)
            pages.back().push_back({o.m_kind, o.m_frameLeft, o.m_frameTop, o.m_frameRight, o.m_frameBottom,
                                    o.m_colorValue, o.m_lineWidthIndex, o.m_message, o.m_title});
    }
    return pages;
}

// Declared in the same anonymous namespace as ObjectShape, so the comparison of whole vectors in
// EXPECT_EQ finds it through argument-dependent lookup.
bool operator==(const ObjectShape& a, const ObjectShape& b)
{
    return a.kind == b.kind && a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom &&
           a.color == b.color && a.widthIndex == b.widthIndex && a.message == b.message && a.title == b.title;
}

// gtest calls this for a failing ObjectShape, so a mismatch prints the fields instead of raw
// bytes.
void PrintTo(const ObjectShape& s, std::ostream* os)
{
    *os << "{kind " << s.kind << " frame " << s.left << ' ' << s.top << ' ' << s.right << ' ' << s.bottom
        << " colour " << s.color << " width " << s.widthIndex << " message '" << s.message << "' title '"
        << s.title << "'}";
}

TEST(DafParser, ReadsTheHandWrittenFiles)
{
    // Document dates are read as local times, so a fixed zone makes m_timeStamp comparable with
    // the literal times below.
    const CFixedTimeZone zone("UTC0");
    const struct
    {
        const char* file;
        int version;
        std::string title;
        std::time_t time;
        int textCount;
        int firstColor;
        // One inner vector per expected page; an empty one means the page exists but has no
        // objects.
        std::vector<std::vector<ObjectShape>> pages;
    } cases[] = {
        // No signature: no header, the page-count words give one page; the
        // word after the array word is skipped when it is not "o0"; an "AC"
        // class word takes its kind from the body's name.
        {"unsigned.daf",
         0,
         "",
         0,
         1,
         255,
         {{{0, 10, 20, 30, 40, 255, 3, "", ""},
           {1, 1, 2, 3, 4, 65280, 1, "", ""},
           {2, 5, 6, 7, 8, 0, 25, "", ""},
           {3, 100, 100, 200, 150, 16711680, 2, "Hello", "Title"}}}},
        // Version 1: title and date, the page count from "AcVString", each
        // page ending in a counted text; "XXX" and its count as two words.
        {"version1.daf",
         1,
         "Review Title",
         946681509,
         1,
         255,
         {{{1, 10, 10, 90, 90, 255, 4, "", ""}}, {{3, 0, 0, 50, 20, 65280, 1, "Hello World", ""}}}},
        // Version 3: three pages whatever the count words say, joined by
        // separators; an empty array has no objects whatever its count; the
        // first colour of an empty first page is 255.
        {"version3.daf", 3, "", 994237200, 0, 255, {{}, {{2, 1, 2, 3, 4, 33554431, 2, "", ""}}, {}}},
        // Counted texts keep blanks and line breaks and end at a NUL.
        {"texts.daf",
         0,
         "",
         0,
         2,
         255,
         {{{3, 0, 0, 10, 10, 255, 0, "ab", ""}, {3, 0, 0, 10, 10, -5, 0, "two\nwords", "T"}}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        std::istringstream in(DafFile(c.file), std::ios::in | std::ios::binary);
        CDocuDafParser parser;
        // An ASSERT inside the loop returns from the whole test, so a failed parse also skips the
        // cases after it.
        ASSERT_TRUE(parser.Parse(in));
        ASSERT_NE(parser.Document(), nullptr);
        EXPECT_EQ(parser.Version(), c.version);
        EXPECT_EQ(parser.Document()->m_title, c.title);
        EXPECT_EQ(parser.Document()->m_timeStamp, c.time);
        EXPECT_EQ(parser.TextCount(), c.textCount);
        EXPECT_EQ(parser.FirstColor(), c.firstColor);
        EXPECT_EQ(parser.PageCount(), static_cast<int>(c.pages.size()));
        // Compares every field of every object on every page at once.
        EXPECT_EQ(Shapes(*parser.Document()), c.pages);
    }
}

// What a parse of the text gives: the pages with their object kinds, or the
// error it raised.
struct ParseResult
{
    // Stays false whenever either exception escapes Parse.
    bool parsed = false;
    std::vector<std::vector<int>> kinds;
    std::optional<long> invalidAt;
    std::optional<std::string> parseError;
    int firstColor = 0;
};

ParseResult Parse(const std::string& text)
{
    ParseResult result;
    std::istringstream in(text, std::ios::in | std::ios::binary);
    CDocuDafParser parser;
    try
    {
        // Only an exception the parser throws is caught here; any other type still fails the test.
        result.parsed = parser.Parse(in);
    }
    catch (const CMarkupException::EValid& error)
    {
        result.invalidAt = error.Position();
    }
    catch (const CDocuDafParser::parseException& error)
    {
        result.parseError = error.what();
    }
    // The document may be partly built after a throw, so kinds are gathered even then, but only
    // when a document exists.
    if (parser.Document() != nullptr)
        for (const CDafPage& page : parser.Document()->m_pages)
        {
            result.kinds.emplace_back();
            for (const CDafObject& o : page.m_objects)
                result.kinds.back().push_back(o.m_kind);
        }
    // Read after any throw as well, so tests can check the colour left behind.
    result.firstColor = parser.FirstColor();
    return result;
}

// A prefix without a signature that the cases below expect to give one page.
const std::string parserPageCount1 = "a b c d e 4 Page\n";
// One box object, which the cases expect as kind 1. Several are appended so the count can fall
// short of them: with "XXX2" and three boxes, two are read and the third is left unread, giving
// {{1, 1}}.
const std::string box = " AcRedlineBox o0 1 2 3 4 7 0 0 0";

TEST(DafParser, PagesAndObjectCounts)
{
    const struct
    {
        const char* what;
        std::string text;
        std::vector<std::vector<int>> kinds;
    } cases[] = {
        {"count glued to XXX", parserPageCount1 + "0 XXX2 list" + box + box + box, {{1, 1}}},
        {"count as its own word", parserPageCount1 + "0 XXX 2 list" + box + box + box, {{1, 1}}},
        {"an empty array whatever the count", parserPageCount1 + "0 XXX7 AcVObjArray o0" + box, {{}}},
        {"an empty array of an AC word", parserPageCount1 + "0 XXX7 ACArray o0 0 " + box, {{}}},
        {"the word after the array word is skipped", parserPageCount1 + "0 XXX1 AcVObjArray o1" + box, {{1}}},
        {"the count stops at the end of input", parserPageCount1 + "0 XXX99999999999 list" + box + box, {{1, 1}}},
        {"a negative count reads no object", parserPageCount1 + "0 XXX-3 list" + box, {{}}},
        {"pages announced but absent are empty", "a b c d e AcVString x y 3\n0 XXX1 list" + box, {{1}, {}, {}}},
        {"a count below one makes no page", "a b c d e AcVString x y -4\n0 XXX1 list" + box, {}},
        {"version 2 pages after separators", "ZEMDAF 2 0 1/1/100 0:0:0 AM a b c d e 1 x 0 XXX1 list" + box +
                                                 " a b c d e 1 x 0 XXX1 list" + box + "\n",
         {{1}, {1}}},
        {"control characters separate words", parserPageCount1 + "0\x01XXX1\x02list\x03" + box, {{1}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const ParseResult result = Parse(c.text);
        // Every case here must parse without either exception.
        EXPECT_TRUE(result.parsed);
        EXPECT_FALSE(result.invalidAt);
        EXPECT_FALSE(result.parseError);
        EXPECT_EQ(result.kinds, c.kinds);
    }
}

TEST(DafParser, FaultsOfTheFile)
{
    // A signed version-2 start with one page holding one box; the fault cases add broken text
    // after it.
    const std::string version2 = "ZEMDAF 2 0 1/1/100 0:0:0 AM a b c d e 1 x 0 XXX1 list" + box;
    const struct
    {
        const char* what;
        std::string text;
        bool parsed;
        // Empty when no EValid is expected; the position is the one the exception reports.
        std::optional<long> invalidAt;
        std::optional<std::string> parseError;
    } cases[] = {
        {"Z without the signature", "ZAP 1 0 x", false, {}, {}},
        // At the stream position, -1 at the end.
        {"no page count before the end", "a b c d e 4 Page", false, -1, {}},
        // At the offset of the last word read.
        {"a page without its object count", parserPageCount1 + "0 one two", false, 23, {}},
        {"a class word not beginning with AC", parserPageCount1 + "0 XXX1 list Box o0 1 2 3 4 0 0 0 0", false, 32, {}},
        {"an unknown body name", parserPageCount1 + "0 XXX1 list ACx o3 Foo 1 2 3 4 0 0 0 0", false, 39, {}},
        {"a body without its o", parserPageCount1 + "0 XXX1 list AcRedlineBox 0 1 2 3 4 0 0 0 0", false, 43, {}},
        {"a line of three points", parserPageCount1 + "0 XXX1 list AcRedlineLine o0 AC o 3 1 2 3 4 0 0 0 0", false, 52,
         {}},
        {"a text without its o", parserPageCount1 + "0 XXX1 list AcRedlineText o0 1 2 3 4 AcVString 5 Hello", false, 64,
         {}},
        {"a separator of 2", version2 + " a b c d e AcVString x y 2 0 XXX0 list", false, 111, {}},
        {"input ending inside a separator", version2 + " a b c", false, {}, "Error In File"},
        {"more pages than any drawing", "a b c d e AcVString x y 100001 0 XXX0 list", false, 30, {}},
        {"a version beyond any drawing", "ZEMDAF 2000000000 0 1/1/100 0:0:0 AM a b c d e 1 x 0 XXX0", false, 50,
         {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const ParseResult result = Parse(c.text);
        EXPECT_EQ(result.parsed, c.parsed);
        EXPECT_EQ(result.invalidAt, c.invalidAt);
        EXPECT_EQ(result.parseError, c.parseError);
    }
}

// Each later parse uses a new parser object. The test therefore checks that a fresh parser reports
// 0 texts and its own first colour, whatever an earlier parser counted.
TEST(DafParser, EveryParseStartsItsCountsAfresh)
{
    CDocuDafParser parser;
    std::istringstream first(DafFile("texts.daf"), std::ios::in | std::ios::binary);
    ASSERT_TRUE(parser.Parse(first));
    EXPECT_EQ(parser.TextCount(), 2);

    std::istringstream coloured(parserPageCount1 + "0 XXX1 list AcRedlineBox o0 1 2 3 4 65280 0 0 0",
                                std::ios::in | std::ios::binary);
    CDocuDafParser second;
    ASSERT_TRUE(second.Parse(coloured));
    EXPECT_EQ(second.TextCount(), 0);
    EXPECT_EQ(second.FirstColor(), 65280);

    // A first page without objects: 255, not the colour of the parse before.
    std::istringstream empty(parserPageCount1 + "0 XXX0 AcVObjArray o0 0 ", std::ios::in | std::ios::binary);
    CDocuDafParser third;
    ASSERT_TRUE(third.Parse(empty));
    // 255 is what an empty first page gives, as in the version3 case above.
    EXPECT_EQ(third.FirstColor(), 255);
}

// A line of -1 leaves out the " at line" suffix while 0 keeps it. Code 7 has no text of its own.
TEST(DafParser, ExceptionTexts)
{
    const struct
    {
        int code;
        int line;
        const char* text;
    } cases[] = {
        {0, -1, "Error In File"},
        {1, -1, "Error In File, bad page"},
        {2, -1, "Error In File, bad entity"},
        {7, -1, "Unspecified Error"},
        {2, 0, "Error In File, bad entity at line 0"},
        {1, 42, "Error In File, bad page at line 42"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(CDocuDafParser::parseException(c.code, c.line).what(), c.text);

    // Each exception keeps its own text.
    const CDocuDafParser::parseException bad(1, 3);
    // The pointer is kept while a second exception is built and read after it, so two exceptions
    // must not share one text buffer.
    const char* text = bad.what();
    const CDocuDafParser::parseException other(2, 9);
    EXPECT_STREQ(other.what(), "Error In File, bad entity at line 9");
    EXPECT_STREQ(text, "Error In File, bad page at line 3");
    // The copy must keep the code, the line and the text.
    const CDocuDafParser::parseException copy = bad;
    EXPECT_EQ(copy.Code(), 1);
    EXPECT_EQ(copy.Line(), 3);
    EXPECT_STREQ(copy.what(), "Error In File, bad page at line 3");
}

// Leading digits are read up to the first non-digit; no digits give 0. Values beyond int clamp to
// INT_MAX or INT_MIN, and a leading blank is skipped.
TEST(DafParser, NumbersSaturate)
{
    const struct
    {
        const char* text;
        int value;
    } cases[] = {
        {"42", 42}, {"-7", -7}, {"12abc", 12}, {"abc", 0}, {"", 0}, {"99999999999999999999", 2147483647},
        {"-99999999999999999999", -2147483647 - 1}, {" 5", 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DafNumber(c.text), c.value) << c.text;
}

// The year is counted from 1900, so 99 is 1999 and 101 is 2001. 12 AM becomes hour 0, 12 PM stays
// 12 and 1 PM becomes 13; without AM or PM the hour is kept as written.
TEST(DafDateTime, FieldsOfTheDate)
{
    const CFixedTimeZone zone("UTC0");
    const struct
    {
        const char* text;
        std::time_t time;
    } cases[] = {
        {"12/31/99 11:05:09 PM", 946681509}, // 31 December 1999 23:05:09
        {"12/31/99 11:05:09 AM", 946638309}, // 11:05:09
        {"7/4/101 9:00:00 AM", 994237200},   // 4 July 2001 09:00
        {"1/1/100 12:30:00 AM", 946686600},  // 00:30
        {"1/1/100 12:30:00 PM", 946729800},  // 12:30
        {"1/1/100 1:00:00 PM", 946731600},   // 13:00
        {"1/1/100 12:30:00", 946729800},     // no AM or PM: as written
        {"1/1/100 23:00:00", 946767600},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseDafDateTime(c.text), c.time) << c.text;
}

TEST(DafDateTime, IncompleteDatesLeaveEveryFieldZero)
{
    const CFixedTimeZone zone("UTC0");
    std::tm zero{};
    zero.tm_isdst = -1;
    // A zeroed tm, with DST left to mktime, gives the expected result for every incomplete date.
    // It is only required not to fall after the epoch.
    const std::time_t none = std::mktime(&zero);
    EXPECT_LE(none, 0);
    for (const char* text : {"", "no date at all", "/1/99 1:00:00 AM", "12/31", "12/31/99", "12/31/99 11",
                             "12/31/99 11:05", "12 31 99 11:05:09 PM"})
        EXPECT_EQ(ParseDafDateTime(text), none) << text;
    // Fields out of every range neither overflow nor crash.
    ParseDafDateTime("-99999999999/99999999999/99999999999 99999999999:1:1 PM");
}

} // namespace
