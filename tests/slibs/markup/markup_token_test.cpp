/*
 * Tests the markup tokenizer by reading tokens from binary string streams and checking each
 * token's kind, stored text, unescaped text, number value and start offset. ReadAll and
 * ExpectTokens drive one CMarkupToken through repeated Read calls until the end token arrives. The
 * cases cover signed and real numbers, identifiers, escapes in quoted strings, counted strings of
 * a set length, the repeated end token, length bounds that stop reading early, and strings that
 * stop at a NUL. A counted string's length comes from the constructor, and the tests reset it with
 * SetFixedLength(0) before reading the next plain token.
 */
#include "markup_exception.h"
#include "markup_token.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace
{

// One expected token. intValue is compared only for number tokens and realValue only for real
// ones, so other kinds carry zeros there. position is the byte offset where the token starts,
// including its sign: "-12" starts at 0 and its end token at 3.
struct ExpectedToken
{
    int kind;
    std::string text;
    int intValue;
    double realValue;
    long position;
};

// Reads every token up to and including the end-of-input token.
std::vector<CMarkupToken> ReadAll(const std::string& input)
{
    // Binary mode, so the positions the tokenizer reports count raw bytes of the input.
    std::istringstream in(input, std::ios::in | std::ios::binary);
    std::vector<CMarkupToken> tokens;
    // One token object is reused. Each push_back stores a copy of its state after that Read.
    CMarkupToken token;
    do
    {
        token.Read(in);
        tokens.push_back(token);
    } while (!token.IsEnd() && tokens.size() < 100);
    return tokens;
}

void ExpectTokens(const std::string& input, const std::vector<ExpectedToken>& expected)
{
    SCOPED_TRACE("input: " + input);
    const auto tokens = ReadAll(input);
    // ASSERT returns from this helper on a count mismatch, so the loop below never indexes past
    // either vector.
    ASSERT_EQ(tokens.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE("token " + std::to_string(i));
        EXPECT_EQ(tokens[i].Kind(), expected[i].kind);
        EXPECT_EQ(tokens[i].Text(), expected[i].text);
        EXPECT_EQ(tokens[i].Position(), expected[i].position);
        // A real token lists an intValue too: 1 for 1e5 and 2 for 2.5E-3, the part before the
        // point or exponent.
        if (tokens[i].IsNumber())
        {
            EXPECT_EQ(tokens[i].Int(), expected[i].intValue);
        }
        if (tokens[i].IsReal())
        {
            EXPECT_DOUBLE_EQ(tokens[i].Real(), expected[i].realValue);
        }
    }
}

// These short names for the token kinds keep each case of the tables below on one line.
constexpr int chr = CMarkupToken::kindCharacter;
constexpr int str = CMarkupToken::kindString;
constexpr int ident = CMarkupToken::kindIdentifier;
constexpr int real = CMarkupToken::kindReal;
constexpr int integer = CMarkupToken::kindInteger;
constexpr int end = CMarkupToken::kindEnd;

TEST(MarkupToken, NumbersKeepTheirDigitsButNotTheirSign)
{
    struct Case
    {
        std::string input;
        std::vector<ExpectedToken> tokens;
    };
    // The sign is kept out of the text but counts in the value and position. A lone minus followed
    // by a space or by the end makes an integer with empty text and value 0. An exponent with no
    // digits, as in "1e ", still makes a real whose value is 1. A leading point is a character
    // token, and a second point ends a real, so "1.2.3" gives 1.2, a point and 3.
    const Case cases[] = {
        {"-12", {{integer, "12", -12, 0, 0}, {end, "", 0, 0, 3}}},
        {"- x", {{integer, "", 0, 0, 0}, {ident, "x", 0, 0, 2}, {end, "", 0, 0, 3}}},
        {"-", {{integer, "", 0, 0, 0}, {end, "", 0, 0, 1}}},
        {"-0.5", {{real, "0.5", 0, -0.5, 0}, {end, "", 0, 0, 4}}},
        {"1e5", {{real, "1e5", 1, 100000.0, 0}, {end, "", 0, 0, 3}}},
        {"1e ", {{real, "1e", 1, 1.0, 0}, {end, "", 0, 0, 3}}},
        {"2.5E-3 7", {{real, "2.5E-3", 2, 0.0025, 0}, {integer, "7", 7, 0, 7}, {end, "", 0, 0, 8}}},
        {".5", {{chr, ".", 0, 0, 0}, {integer, "5", 5, 0, 1}, {end, "", 0, 0, 2}}},
        {"1.2.3",
         {{real, "1.2", 1, 1.2, 0}, {chr, ".", 0, 0, 3}, {integer, "3", 3, 0, 4}, {end, "", 0, 0, 5}}},
        // An unsigned value above the int range reads back as its 32-bit pattern.
        {"4294967295", {{integer, "4294967295", -1, 0, 0}, {end, "", 0, 0, 10}}},
    };
    for (const auto& c : cases)
        ExpectTokens(c.input, c.tokens);
}

TEST(MarkupToken, IdentifiersStartWithALetter)
{
    // An underscore cannot start an identifier, so it is a character token and x starts a new
    // token at offset 1. Inside an identifier, underscores and digits are kept. The two leading
    // spaces are skipped but still counted in the position.
    ExpectTokens("_x", {{chr, "_", 0, 0, 0}, {ident, "x", 0, 0, 1}, {end, "", 0, 0, 2}});
    ExpectTokens("  PAGE_DATA2<",
                 {{ident, "PAGE_DATA2", 0, 0, 2}, {chr, "<", 0, 0, 12}, {end, "", 0, 0, 13}});
}

TEST(MarkupToken, QuotedStringsResolveTheirEscapes)
{
    struct Case
    {
        std::string input;
        std::string text;      // as stored
        std::string unescaped; // as GetUnescapedText gives it
    };
    // \n is stored as a carriage return, the same as \r. An escaped quote or backslash keeps that
    // character, and an unknown escape such as \q keeps just the letter. An angle bracket is
    // stored with a backslash before it, whether it was escaped or not, and only UnescapedText
    // drops that backslash. So '\\<' stores two backslashes and a bracket, and unescapes to one
    // backslash and a bracket. Double quotes work as well, and an unclosed string ends at the end
    // of input.
    const Case cases[] = {
        {R"('a\nb')", "a\rb", "a\rb"},
        {R"('a\rb')", "a\rb", "a\rb"},
        {R"('a\tb')", "a\tb", "a\tb"},
        {R"('O\'Brien')", "O'Brien", "O'Brien"},
        {R"('back\\slash')", "back\\slash", "back\\slash"},
        {R"('\q')", "q", "q"},
        {"'a<b>c'", "a\\<b\\>c", "a<b>c"},
        {R"('a\<b')", "a\\<b", "a<b"},
        {R"('\\<')", "\\\\<", "\\<"},
        {R"("it's")", "it's", "it's"},
        {"'unterminated", "unterminated", "unterminated"},
        {"''", "", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.input);
        const auto tokens = ReadAll(c.input);
        // Every case is one string token followed by the end token, even the unterminated one.
        ASSERT_EQ(tokens.size(), 2u);
        EXPECT_EQ(tokens[0].Kind(), str);
        EXPECT_EQ(tokens[0].Text(), c.text);
        EXPECT_EQ(tokens[0].UnescapedText(), c.unescaped);
        EXPECT_TRUE(tokens[1].IsEnd());
    }
}

TEST(MarkupToken, EndOfInputRepeatsWithAnEmptyText)
{
    // After the 7 at offset 1, only trailing spaces remain. Each later Read gives the end token at
    // offset 4, the input's length, however often it is called.
    std::istringstream in(" 7  ", std::ios::in | std::ios::binary);
    CMarkupToken token;
    token.Read(in);
    EXPECT_EQ(token.Position(), 1);
    for (int i = 0; i < 3; ++i)
    {
        token.Read(in);
        EXPECT_TRUE(token.IsEnd());
        EXPECT_EQ(token.Text(), "");
        EXPECT_EQ(token.Position(), 4);
    }
}

TEST(MarkupToken, CountedStringsCountOnlyPlainCharacters)
{
    struct Case
    {
        std::string input;
        int length;
        std::string text;
        std::string rest; // the next token after the dropped character
    };
    const Case cases[] = {
        {"hello there", 5, "hello", "there"},
        // Quotes mean nothing here; escaped and bracket characters do not count.
        {"'a' b", 3, "'a'", "b"},
        {R"(a\nb\tc x)", 3, "a\rb\tc", "x"},
        {"a<b c", 2, "a\\<b", "c"},
        {R"(a\'b c)", 3, "a'b", "c"},
        // The character after the string is dropped, even a closing bracket.
        {"abc>d", 3, "abc", "d"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.input);
        // The two leading spaces are skipped, so each counted string reports offset 2.
        std::istringstream in("  " + c.input, std::ios::in | std::ios::binary);
        CMarkupToken token(c.length);
        token.Read(in);
        EXPECT_EQ(token.Kind(), str);
        EXPECT_EQ(token.Text(), c.text);
        EXPECT_EQ(token.Position(), 2);
        // With the length cleared, the next Read tokenizes normally from the stream position the
        // counted string left.
        token.SetFixedLength(0);
        token.Read(in);
        EXPECT_EQ(token.Text(), c.rest);
    }
}

TEST(MarkupToken, CountedStringCutShortByTheEndOfInputIsInvalid)
{
    const struct
    {
        std::string input;
        int length;
    } cases[] = {{"  abc", 5}, {"abc\\", 4}, {"", 1}, {"   ", 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.input);
        std::istringstream in(c.input, std::ios::in | std::ios::binary);
        CMarkupToken token(c.length);
        try
        {
            token.Read(in);
            ADD_FAILURE() << "no exception";
        }
        catch (const CMarkupException::EValid& e)
        {
            // The error is placed where the string would begin: at the first non-space byte, or at
            // the input's length when there is none. For "   " with length 2 that is 3.
            EXPECT_EQ(e.Position(), static_cast<long>(c.input.find_first_not_of(' ') == std::string::npos
                                                          ? c.input.size()
                                                          : c.input.find_first_not_of(' ')));
        }
    }
}

TEST(MarkupToken, ExactCountAtTheEndOfInputIsComplete)
{
    std::istringstream in("abc", std::ios::in | std::ios::binary);
    CMarkupToken token(3);
    // Reaching the end of input right after the last counted character is not treated as cut
    // short.
    token.Read(in);
    EXPECT_EQ(token.Text(), "abc");
}

// A word no writer writes is refused at its start once it passes the bound,
// the bytes after it not read: a file of one long word is not taken in
// whole.
TEST(MarkupToken, AWordPastItsBoundIsRefusedBeforeItIsReadWhole)
{
    // bound is the longest word accepted. Every case starts after two spaces, so a refused token
    // is reported at offset 2.
    const std::size_t bound = CMarkupToken::maxWordLength;
    // Inputs of 4 * bound bytes are long enough to show whether the reader stops near the bound or
    // reads everything.
    const std::string many(4 * bound, 'a');
    const std::string digits(4 * bound, '7');
    const struct
    {
        const char* what;
        std::string input;
        bool refused;
    } cases[] = {
        {"a word of the bound", "  " + many.substr(0, bound) + " x", false},
        {"a word past it", "  " + many + " x", true},
        {"an integer of the bound", "  " + digits.substr(0, bound) + " x", false},
        {"an integer past it", "  " + digits, true},
        {"a negative integer past it", "  -" + digits, true},
        {"a fraction past it", "  1." + digits, true},
        {"an exponent past it", "  1e" + digits, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::istringstream in(c.input, std::ios::in | std::ios::binary);
        CMarkupToken token;
        try
        {
            token.Read(in);
            EXPECT_FALSE(c.refused) << "read as " << token.Text().size() << " characters";
            // An accepted word is kept whole, exactly bound characters long.
            EXPECT_EQ(token.Text().size(), bound);
        }
        catch (const CMarkupException::EValid& e)
        {
            EXPECT_TRUE(c.refused);
            EXPECT_EQ(e.Position(), 2);
            // tellg shows how much was consumed: at most bound + 4 bytes of the 4 * bound on
            // offer.
            EXPECT_LE(static_cast<std::size_t>(in.tellg()), bound + 4) << "read past the bound";
        }
    }
}

// A string longer than the longest text is refused at its start once it
// passes the bound, the bytes after it not read: a file of one string
// without end is not taken in whole. Its characters count as its escapes
// read: a bracket, kept escaped, or an escaped line break is one.
TEST(MarkupToken, AStringPastItsBoundIsRefusedBeforeItIsReadWhole)
{
    const std::size_t bound = CMarkupToken::maxStringLength;
    const std::string letters(bound + 1, 'a');
    const std::string brackets(bound + 1, '<');
    std::string breaks;
    for (std::size_t i = 0; i <= bound; ++i)
        breaks += "\\n";
    // A text of 0 means refused; otherwise it is the number of characters kept. Brackets of the
    // bound keep 2 * bound characters, each stored with its backslash, yet are accepted. Line
    // breaks of the bound use 2 * bound input bytes but keep bound characters, which is why
    // refusing them may read up to 2 * bound + 5 bytes. A count of 2000000000 is refused after
    // bound + 1 letters, not when the input runs out.
    const struct
    {
        const char* what;
        std::string input;
        int length;            // a counted string's
        std::size_t text;      // the characters kept; 0: refused
        std::size_t readAtMost; // bytes, when refused
    } cases[] = {
        {"a string of the bound", "  '" + letters.substr(0, bound) + "' x", 0, bound, 0},
        {"a string past it", "  '" + letters + "' x", 0, 0, bound + 4},
        {"a string without end", "  '" + letters + letters, 0, 0, bound + 4},
        {"brackets of the bound", "  '" + brackets.substr(0, bound) + "' x", 0, 2 * bound, 0},
        {"brackets past it", "  '" + brackets + "' x", 0, 0, bound + 4},
        {"line breaks of the bound", "  '" + breaks.substr(0, 2 * bound) + "' x", 0, bound, 0},
        {"line breaks past it", "  '" + breaks + "' x", 0, 0, 2 * bound + 5},
        {"a counted string of the bound", "  " + letters.substr(0, bound) + " x", static_cast<int>(bound), bound,
         0},
        {"a counted string past it", "  " + letters + " x", static_cast<int>(bound) + 1, 0, bound + 3},
        {"a count past it", "  " + letters + letters, 2000000000, 0, bound + 3},
        // Brackets do not count towards the count, but are characters.
        {"a counted string of brackets past it", "  " + brackets + "ab x", 2, 0, bound + 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::istringstream in(c.input, std::ios::in | std::ios::binary);
        CMarkupToken token(c.length);
        try
        {
            token.Read(in);
            EXPECT_NE(c.text, 0u) << "read as " << token.Text().size() << " characters";
            EXPECT_EQ(token.Kind(), CMarkupToken::kindString);
            EXPECT_EQ(token.Text().size(), c.text);
            // An accepted string must also be whole: closed, or filled to its count.
            EXPECT_TRUE(token.IsWellFormed());
        }
        catch (const CMarkupException::EValid& e)
        {
            EXPECT_EQ(c.text, 0u);
            EXPECT_EQ(e.Position(), 2);
            EXPECT_LE(static_cast<std::size_t>(in.tellg()), c.readAtMost) << "read past the bound";
        }
    }
}

// No writer writes a NUL: a string ends at one, which is left for the next
// token, and is not well formed. A string of a file of zero bytes ends at
// once.
TEST(MarkupToken, AStringEndsAtANulAndIsNotWellFormed)
{
    // next is the offset of the token after the string. After a NUL it is the NUL's own offset,
    // because the string stops before it. A backslash just before the NUL is consumed, as in the
    // escaped cases, where the NUL sits at 3 and at 2. A megabyte of zeros shows the string stops
    // at the first one.
    const std::string nul(1, '\0');
    const struct
    {
        const char* what;
        std::string input;
        int length; // a counted string's
        std::string text;
        bool wellFormed;
        long next; // the offset of the next token
    } cases[] = {
        {"a quoted string", "'ab" + nul + "cd'", 0, "ab", false, 3},
        {"zero bytes after a quote", "'" + std::string(1 << 20, '\0'), 0, "", false, 1},
        {"an escaped NUL", "'a\\" + nul + "b'", 0, "a", false, 3},
        {"a counted string", "ab" + nul + "cd ", 4, "ab", false, 2},
        {"an escaped NUL in a counted string", "a\\" + nul + "cd ", 3, "a", false, 2},
        {"a whole quoted string", "'abcd' x", 0, "abcd", true, 7},
        {"a whole counted string", "abcd x", 4, "abcd", true, 5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::istringstream in(c.input, std::ios::in | std::ios::binary);
        CMarkupToken token(c.length);
        token.Read(in);
        EXPECT_EQ(token.Kind(), str);
        EXPECT_EQ(token.Text(), c.text);
        EXPECT_EQ(token.IsWellFormed(), c.wellFormed);
        // A fresh token reads on from where the string left the stream.
        CMarkupToken next;
        next.Read(in);
        EXPECT_EQ(next.Position(), c.next);
        if (!c.wellFormed)
        {
            EXPECT_EQ(next.Text(), nul) << "the NUL is the next token";
        }
    }
}

} // namespace
