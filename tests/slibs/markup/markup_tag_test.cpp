/*
 * Exercises the markup tag reader and the Find and Take accessors that entity readers call on its
 * tree. Parse runs one CMarkupTag::Read over a binary string stream. A tag's children are its
 * values and nested tags in file order, and each carries its text, kind and the byte offset of its
 * keyword or token. The Take calls find a direct child by keyword and write whichever outputs are
 * non-null. They remove that child whether or not conversion succeeds, so each occurrence is
 * consumed once. Damaged input throws CMarkupException::EValid carrying an offset into the input.
 */
#include "markup_exception.h"
#include "markup_tag.h"

#include <gtest/gtest.h>

#include <iterator>
#include <list>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// The stream is binary, so the offsets that tags and errors report count raw bytes of the input.
CMarkupTag Parse(const std::string& input)
{
    std::istringstream in(input, std::ios::in | std::ios::binary);
    CMarkupTag tag;
    tag.Read(in);
    return tag;
}

// Joins the children's texts with "|" so that a whole child list compares as one string; a nested
// tag shows only its keyword.
std::string Texts(const CMarkupTagList& list)
{
    std::string texts;
    for (const auto& child : list)
        texts += (texts.empty() ? "" : "|") + child->Text();
    return texts;
}

TEST(MarkupTag, ParsesNestedTagsWithKeywordPositions)
{
    const std::string input =
        "< PAGE 0\n  < LIMITS 1 2.5 >\n  < PAGE_DATA < RECT < EXT 0.1 0.2 0.3 0.4 > > >\n>";
    CMarkupTag page = Parse(input);

    EXPECT_EQ(page.Text(), "PAGE");
    EXPECT_EQ(page.Kind(), CMarkupToken::kindIdentifier);
    EXPECT_EQ(page.Position(), 2); // the keyword, not its "<"
    // The page's number value 0 counts as a child beside the two nested tags.
    EXPECT_EQ(Texts(page.Children()), "0|LIMITS|PAGE_DATA");

    CMarkupTag* limits = page.FindChild("LIMITS");
    ASSERT_NE(limits, nullptr);
    EXPECT_EQ(limits->Position(), static_cast<long>(input.find("LIMITS")));
    EXPECT_EQ(Texts(limits->Children()), "1|2.5");
    // ListElementAt counts from zero and gives null past the end: index 1 is 2.5, and index 2 lies
    // beyond the two values.
    EXPECT_EQ(ListElementAt(limits->Children(), 1)->Kind(), CMarkupToken::kindReal);
    EXPECT_EQ(ListElementAt(limits->Children(), 2), nullptr);

    CMarkupTagList* data = nullptr;
    ASSERT_TRUE(page.FindValues("PAGE_DATA", data));
    ASSERT_EQ(data->size(), 1u);
    CMarkupTag* rect = data->front().get();
    EXPECT_EQ(rect->Text(), "RECT");
    EXPECT_EQ(Texts(rect->FindChild("EXT")->Children()), "0.1|0.2|0.3|0.4");
    EXPECT_FALSE(page.FindValues("EXT", data)); // lookups see direct children only
}

// Read starts from the keyword whether or not the "<" before it is still in the stream, so a
// caller that has consumed the bracket can still parse.
TEST(MarkupTag, ParsesFromTheKeywordWhenTheBracketIsTaken)
{
    std::istringstream in("< A < B 1 > 2 > < C >", std::ios::in | std::ios::binary);
    CMarkupTag tag;
    tag.Read(in);
    EXPECT_EQ(tag.Text(), "A");
    EXPECT_EQ(Texts(tag.Children()), "B|2");
    tag.Read(in); // the next top-level tag follows on
    EXPECT_EQ(tag.Text(), "C");
    EXPECT_TRUE(tag.Children().empty());

    // A stream with no opening bracket at all reads the same way.
    std::istringstream rest("D 5 >", std::ios::in | std::ios::binary);
    tag.Read(rest);
    EXPECT_EQ(tag.Text(), "D");
    EXPECT_EQ(Texts(tag.Children()), "5");
}

TEST(MarkupTag, DamageIsRefusedAtItsOffset)
{
    // Each input with the text whose offset the error carries: the keyword
    // of a tag the input ends inside, else the token at fault.
    const struct
    {
        const char* input;
        const char* at;
    } cases[] = {
        {"< A 1 'two' < B 3", "B 3"},
        {"< A 1 'two' < B 3 >", "A 1"},
        {"< A", "A"},
        {"<", "<"},
        {"< PT 0.73 0/182961 >", "0/182961"},
        {"< PT 0.294&93 >", "0.294&"},
        {"< E <(COLOR 12 > >", "(COLOR"},
        {"< E < 5 > >", "5 >"},
        {"< E < > >", "> >"},
        {"< PT 12ab >", "12ab"},
        {"< PT 1-2 >", "1-2"},
        {"< PT 1e >", "1e"},
        {"< PT 1.5.3 >", "1.5.3"},
        {"< PT - 3 >", "- 3"},
        {"< PT 1 , 2 >", ", 2"},
        {"< E < SLNGTH 3x abc > >", "3x"},
        {"'text' 1 >", "'text'"},
    };
    // Each expected offset comes from input.find, so every "at" text must first occur at the
    // faulty spot. For example, in "< A 1 'two' < B 3 >" the outer A is left open at the end,
    // giving offset 2.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.input);
        const std::string input = c.input;
        try
        {
            Parse(input);
            ADD_FAILURE() << "no exception";
        }
        catch (const CMarkupException::EValid& e)
        {
            // The EValid offset is compared with where the text named in the case first appears in
            // the input.
            EXPECT_EQ(e.Position(), static_cast<long>(input.find(c.at)));
        }
    }
}

TEST(MarkupTag, WellFormedTagsOfEveryShapeRead)
{
    // Keywords unknown to the readers, values of every kind, brackets glued
    // to values, negative and exponent numbers, and nothing at all.
    const struct
    {
        const char* input;
        const char* children;
    } cases[] = {
        {"< NEWER_KIND 1 -2 3.5e-1 -.5 1. word 'quoted' < INNER 'x'> >", "1|2|3.5e-1|.5|1.|word|quoted|INNER"},
        {"<A 1<B 2>3>", "1|B|3"},
        {"< ID 'Brandelwick Graphics Markup'< VER 3 3 > >", "Brandelwick Graphics Markup|VER"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.input);
        // A number's text drops its sign, so -2 lists as 2 and -.5 as .5; quoted strings list
        // without their quotes.
        EXPECT_EQ(Texts(Parse(c.input).Children()), c.children);
    }

    // Input of blanks alone gives an end tag with no children rather than an error.
    CMarkupTag empty = Parse("   ");
    EXPECT_TRUE(empty.IsEnd());
    EXPECT_TRUE(empty.Children().empty());
}

TEST(MarkupTag, NestingDeeperThanTheLimitIsInvalid)
{
    // Builds depth + 1 nested T tags, each opener four characters, closed by depth + 1 brackets;
    // for depth 2 this gives "< T < T < T>>>".
    auto nested = [](int depth)
    {
        std::string text = "< T";
        for (int i = 0; i < depth; ++i)
            text += " < T";
        return text + std::string(static_cast<std::size_t>(depth) + 1, '>');
    };
    CMarkupTag deepest = Parse(nested(CMarkupTag::maxDepth));
    EXPECT_EQ(deepest.Text(), "T");

    // The k-th nested " < T" has its "<" at offset 4k, so with maxDepth + 1 nested tags the
    // refused one sits at 4 × (maxDepth + 1).
    const std::string hostile = nested(CMarkupTag::maxDepth + 1);
    try
    {
        Parse(hostile);
        FAIL() << "no exception";
    }
    catch (const CMarkupException::EValid& e)
    {
        // The "<" that opens the tag one level too deep.
        EXPECT_EQ(e.Position(), static_cast<long>(4 * (CMarkupTag::maxDepth + 1)));
    }

    // A file of nothing but "<" must not exhaust the stack either.
    EXPECT_THROW(Parse(std::string(1000000, '<')), CMarkupException::EValid);
}

TEST(MarkupTag, CountedStringTag)
{
    // SLNGTH's first value is a character count. GetCountedText takes that many characters after
    // the count, here "hello", while the child list still shows every word.
    CMarkupTag tag = Parse("< SLNGTH 5 hello two words >");
    EXPECT_EQ(Texts(tag.Children()), "5|hello|two|words");
    std::string text = "old";
    tag.GetCountedText(text);
    EXPECT_EQ(text, "hello");

    // A closing bracket right after the counted characters is dropped with them.
    CMarkupTag glued = Parse("< SLNGTH 3 abc> more > < NEXT >");
    EXPECT_EQ(Texts(glued.Children()), "3|abc|more");
    glued.GetCountedText(text);
    // The count 3 ends exactly at "abc", so the glued ">" is dropped with the counted text.
    EXPECT_EQ(text, "abc");

    // Brackets inside do not count and come back plain.
    CMarkupTag brackets = Parse("< SLNGTH 2 <a> b > >");
    brackets.GetCountedText(text);
    // The count 2 takes "a" and the blank after it, carrying both brackets along uncounted.
    EXPECT_EQ(text, "<a> ");

    CMarkupTag shortTag = Parse("< SLNGTH >");
    // With no count the text is emptied, replacing what it held.
    shortTag.GetCountedText(text);
    EXPECT_EQ(text, "");

    // A counted string inside a value list gives its counted text.
    CMarkupTag entity = Parse("< E < AUTHOR < SLNGTH 3 a b > 'c' > >");
    std::string author;
    // TakeString joins the values without separators: the counted "a b" and then 'c' give "a bc".
    EXPECT_TRUE(entity.TakeString("AUTHOR", author));
    EXPECT_EQ(author, "a bc");
}

TEST(MarkupTag, CountedStringCutShortIsInvalid)
{
    const std::string input = "< E < AUTHOR < SLNGTH 40 abc";
    try
    {
        Parse(input);
        FAIL() << "no exception";
    }
    catch (const CMarkupException::EValid& e)
    {
        // The error points at the first counted character, after which the input ran out.
        EXPECT_EQ(e.Position(), static_cast<long>(input.find("abc")));
    }
    // An absurd count costs nothing before the input runs out.
    EXPECT_THROW(Parse("< SLNGTH 2147483647 x >"), CMarkupException::EValid);
}

TEST(MarkupTag, TakeIntsStoresIntegersAndRemovesTheChild)
{
    struct Case
    {
        const char* input;
        bool useFirst, useSecond, useThird;
        bool result;
        int first, second, third; // -1 = left unwritten
    };
    // A call is true only when every non-null output got an integer. Values go in order to
    // non-null outputs only, extra values are ignored, and filling stops at the first missing or
    // non-integer value, keeping what was already written.
    const Case cases[] = {
        {"< X < VER 3 3 > >", true, true, false, true, 3, 3, -1},
        {"< X < VER 3 > >", true, true, false, false, 3, -1, -1},
        {"< X < VER 0.5 2 > >", true, true, false, false, -1, -1, -1},
        {"< X < VER 'a' 2 > >", true, false, false, false, -1, -1, -1},
        {"< X < VER 4 5 6 7 > >", true, true, true, true, 4, 5, 6},
        {"< X < VER 4 5 > >", false, true, false, true, -1, 4, -1}, // a null output moves nothing
        {"< X < OTHER 4 > >", true, false, false, false, -1, -1, -1},
        {"< X < VER > >", true, false, false, false, -1, -1, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.input);
        CMarkupTag tag = Parse(c.input);
        const bool present = tag.FindChild("VER") != nullptr;
        int a = -1, b = -1, d = -1;
        EXPECT_EQ(tag.TakeInts("VER", c.useFirst ? &a : nullptr, c.useSecond ? &b : nullptr,
                               c.useThird ? &d : nullptr),
                  c.result);
        EXPECT_EQ(a, c.first);
        EXPECT_EQ(b, c.second);
        EXPECT_EQ(d, c.third);
        // The child is gone after every case, success or failure.
        EXPECT_EQ(tag.FindChild("VER"), nullptr);
        if (present)
        {
            EXPECT_FALSE(tag.TakeInts("VER", &a)); // a second reader no longer sees it
        }
    }
}

TEST(MarkupTag, TakeLongsAndTakeReals)
{
    CMarkupTag tag = Parse("< E < TIME -90000 > < EXT 0.1 -2 3e-1 1 > < LWID 'x' > < PT 1 > >");
    long time = 0;
    EXPECT_TRUE(tag.TakeLongs("TIME", &time));
    EXPECT_EQ(time, -90000);

    double x0 = 9, y0 = 9, x1 = 9, y1 = 9;
    // Integers and exponent forms both read as reals: -2 gives -2.0 and 3e-1 gives 0.3.
    EXPECT_TRUE(tag.TakeReals("EXT", &x0, &y0, &x1, &y1));
    EXPECT_DOUBLE_EQ(x0, 0.1);
    EXPECT_DOUBLE_EQ(y0, -2.0);
    EXPECT_DOUBLE_EQ(x1, 0.3);
    EXPECT_DOUBLE_EQ(y1, 1.0);

    double width = 7;
    // A string value writes nothing, and the short PT list writes what it has (px = 1) before
    // failing.
    EXPECT_FALSE(tag.TakeReals("LWID", &width));
    EXPECT_EQ(width, 7);
    double px = 7, py = 7;
    EXPECT_FALSE(tag.TakeReals("PT", &px, &py));
    EXPECT_EQ(px, 1);
    EXPECT_EQ(py, 7);
    // Failed takes removed their children too, so nothing is left.
    EXPECT_TRUE(tag.Children().empty());
}

TEST(MarkupTag, RepeatedKeywordsAreTakenInFileOrder)
{
    CMarkupTag table = Parse("< LAYERTABLE 3\n"
                             "  < LAYER 'Review' 'reviewer' 1 90000 >\n"
                             "  < LAYER 'Notes' 'o\\'brien' 0 >\n"
                             "  < LAYER 'Third' >\n"
                             ">");
    const struct
    {
        const char* name;
        const char* author;
        const char* visible;
        const char* time;
    } expected[] = {{"Review", "reviewer", "1", "90000"},
                    {"Notes", "o'brien", "0", "keep"},
                    {"Third", "keep", "keep", "keep"}};
    // Each TakeStrings call consumes the first remaining LAYER, so the rows come in file order.
    // Outputs beyond a row's values keep "keep", and the backslash-escaped quote reads as a plain
    // quote.
    for (const auto& row : expected)
    {
        std::string name = "keep", author = "keep", visible = "keep", time = "keep";
        ASSERT_TRUE(table.TakeStrings("LAYER", &name, &author, &visible, &time));
        EXPECT_EQ(name, row.name);
        EXPECT_EQ(author, row.author);
        EXPECT_EQ(visible, row.visible);
        EXPECT_EQ(time, row.time);
    }
    std::string name = "keep";
    EXPECT_FALSE(table.TakeStrings("LAYER", &name));
    EXPECT_EQ(name, "keep");
    // The plain value 3 is untouched by the LAYER takes.
    EXPECT_EQ(Texts(table.Children()), "3");
}

TEST(MarkupTag, StringValuesOfEveryKind)
{
    CMarkupTag tag =
        Parse("< E < FONT < SLNGTH 5 Arial > -12 'a<b' NESTED 'e' 'f' > < AUTHOR 'Jo' 'hn' 7 > >");
    std::string first, second, third, fourth, unused = "keep";
    // The counted SLNGTH child gives its counted text, a quoted string may hold "<", a bare word
    // gives its text, and the values after the fourth are not read.
    ASSERT_TRUE(tag.TakeStrings("FONT", &first, &second, &third, &fourth));
    EXPECT_EQ(first, "Arial");
    EXPECT_EQ(second, "12"); // a number's text holds no sign
    EXPECT_EQ(third, "a<b");
    EXPECT_EQ(fourth, "NESTED");

    std::string author = "by ";
    // TakeString appends every value, numbers included, to what the string already holds: "by " +
    // "Jo" + "hn" + "7".
    ASSERT_TRUE(tag.TakeString("AUTHOR", author));
    EXPECT_EQ(author, "by John7");
    // The child was consumed by the first call, so the string stays as it was.
    EXPECT_FALSE(tag.TakeString("AUTHOR", author));
    EXPECT_EQ(author, "by John7");
}

TEST(MarkupTag, TakeChildHandsOutOrUnlinks)
{
    CMarkupTag tag = Parse("< POST < HYPERLINK 1 > < DESC 2 > < HYPERLINK 3 > >");
    CMarkupTag* found = nullptr;
    // The raw-pointer overload only finds: the child stays in the list.
    ASSERT_TRUE(tag.TakeChild("DESC", found));
    EXPECT_EQ(found, tag.FindChild("DESC")); // still owned by the tag

    std::unique_ptr<CMarkupTag> taken;
    // The unique_ptr overload unlinks the first match, so repeated calls get the HYPERLINK
    // children in order and then return false.
    ASSERT_TRUE(tag.TakeChild("HYPERLINK", taken));
    EXPECT_EQ(Texts(taken->Children()), "1");
    EXPECT_EQ(Texts(tag.Children()), "DESC|HYPERLINK");
    ASSERT_TRUE(tag.TakeChild("HYPERLINK", taken));
    EXPECT_EQ(Texts(taken->Children()), "3");
    EXPECT_FALSE(tag.TakeChild("HYPERLINK", taken));
    EXPECT_FALSE(tag.TakeChild("HYPERLINK", found));
}

TEST(MarkupTag, NamedAndNumberedLookups)
{
    int value = 42;
    // GetIntIfNamed is true only when the tag's own keyword matches and its first value is an
    // integer; otherwise the value keeps 42.
    EXPECT_TRUE(Parse("< PAGE_COUNT 2 >").GetIntIfNamed("PAGE_COUNT", value));
    EXPECT_EQ(value, 2);
    value = 42;
    EXPECT_FALSE(Parse("< PAGE_COUNT 2 >").GetIntIfNamed("NOTE_ID", value));
    EXPECT_FALSE(Parse("< NOTE_ID 'x' >").GetIntIfNamed("NOTE_ID", value));
    EXPECT_FALSE(Parse("< NOTE_ID >").GetIntIfNamed("NOTE_ID", value));
    EXPECT_EQ(value, 42);

    CMarkupTag page = Parse("< PAGE 3 '-1' < LIMITS 1 1 > >");
    // A child matches when its text reads as the number. The string '-1' matches -1, but a number
    // -1 does not, because a number's text drops its sign.
    EXPECT_TRUE(page.HasNumberedChild(3));
    EXPECT_FALSE(page.HasNumberedChild(1));
    EXPECT_TRUE(page.HasNumberedChild(-1)); // the string value
    EXPECT_FALSE(Parse("< PAGE -1 >").HasNumberedChild(-1));
}

TEST(MarkupTag, TakePointsReadsACountedList)
{
    const struct
    {
        const char* input;
        bool result;
        std::vector<CDPoint> points;
    } cases[] = {
        {"< L < PTS 2 0.1 0.2 1 0 > >", true, {CDPoint(0.1, 0.2), CDPoint(1, 0)}},
        {"< L < PTS 0 > >", true, {}},
        {"< L < PTS 1 0.5 0.5 0.7 > >", true, {CDPoint(0.5, 0.5)}}, // values past the count are ignored
        {"< L < PTS 3 0.1 0.2 0.3 0.4 > >", false, {CDPoint(0.1, 0.2), CDPoint(0.3, 0.4)}},
        {"< L < PTS 2 0.1 0.2 0.3 'y' > >", false, {CDPoint(0.1, 0.2)}},
        {"< L < PTS 2.0 0.1 0.2 > >", false, {}},
        {"< L < PTS > >", false, {}},
        {"< L < PTS -1 0.1 0.2 > >", false, {}},
        {"< L < OTHER 1 0.1 0.2 > >", false, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.input);
        // The vector starts with one stale point, which every case clears. A count that is not a
        // non-negative integer gives false and no points. Values that run out or turn non-numeric
        // end the list with the pairs read so far.
        CMarkupTag tag = Parse(c.input);
        std::vector<CDPoint> points = {CDPoint(9, 9)};
        EXPECT_EQ(tag.TakePoints("PTS", points), c.result);
        EXPECT_EQ(points, c.points);
        EXPECT_EQ(tag.FindChild("PTS"), nullptr);
    }
}

TEST(MarkupTag, TakePointsReservesOnlyWhatTheValuesHold)
{
    // The huge count must not reserve storage up front: only the two pairs present are stored.
    CMarkupTag tag = Parse("< L < PTS 2147483647 0.1 0.2 0.3 0.4 > >");
    std::vector<CDPoint> points;
    EXPECT_FALSE(tag.TakePoints("PTS", points));
    EXPECT_EQ(points.size(), 2u);
    EXPECT_LE(points.capacity(), 4u);
}

// Garbled files end in a tree or in EValid, never in a crash or a hang.
TEST(MarkupTag, GarbledInputEndsOrIsInvalid)
{
    // Fragments that make brackets, quotes, escapes, counted-string keywords, signs, exponents,
    // dots and a byte above 0x7F.
    const char* const pieces[] = {"<", ">", " ",  "'", "\"", "\\", "SLNGTH",
                                  "3", "-", "1e", ".", "x",  "\n", "\xff"};
    // A fixed seed makes every run draw the same inputs.
    std::mt19937 random(20240601);
    int invalid = 0;
    for (int round = 0; round < 3000; ++round)
    {
        std::string input;
        const int length = static_cast<int>(random() % 60);
        for (int i = 0; i < length; ++i)
            input += pieces[random() % std::size(pieces)];
        std::istringstream in(input, std::ios::in | std::ios::binary);
        try
        {
            CMarkupTag tag;
            // Reads tags until the stream fails. More than 1000 reads from at most 59 fragments
            // would mean Read returned without advancing.
            for (int tags = 0; in.good(); ++tags)
            {
                ASSERT_LT(tags, 1000) << input;
                tag.Read(in);
            }
        }
        catch (const CMarkupException::EValid& e)
        {
            ++invalid;
            EXPECT_GE(e.Position(), 0);
            // An error offset must lie within the input, with its end included.
            EXPECT_LE(e.Position(), static_cast<long>(input.size())) << input;
        }
    }
    EXPECT_GT(invalid, 0); // the mix does reach the cut-short counted strings
}

TEST(MarkupTag, ClearKeepsTheValueFields)
{
    CMarkupTag tag = Parse("  < A 1 2 >");
    tag.Clear();
    EXPECT_EQ(tag.Text(), "");
    EXPECT_TRUE(tag.Children().empty());
    // The position stays at the keyword's offset 4 (two blanks, "<", a blank) and the kind stays
    // identifier; only the text and children are cleared.
    EXPECT_EQ(tag.Position(), 4);
    EXPECT_EQ(tag.Kind(), CMarkupToken::kindIdentifier);
}

} // namespace
