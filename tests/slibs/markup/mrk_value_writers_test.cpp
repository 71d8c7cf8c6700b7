/*
 * Tests that the quoted-string, integer-tag and point-tag writers give the expected text, and that
 * a CMarkupTag parsed from that text yields the same values. Strings are checked twice: first for
 * the escapes written, then through a round trip inside a layer row. Each writer's output is
 * wrapped in an outer tag before parsing, so the written tags are read as its children.
 */
#include "markup_tag.h"
#include "mrk_value_writers.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace
{

// Gives the writer's output alone; it adds no surrounding quotes, which RoundTrip supplies itself.
std::string Quoted(const std::string& text)
{
    std::ostringstream out;
    WriteMrkQuotedString(out, text);
    return out.str();
}

// Writes the text as a layer row writes a name and reads it back.
std::string RoundTrip(const std::string& text)
{
    // The quoted value becomes the row's one child, and GetUnescapedText on that child gives the
    // text with its escapes resolved.
    std::istringstream in("< LAYER '" + Quoted(text) + "' >", std::ios::in | std::ios::binary);
    CMarkupTag row;
    row.Read(in);
    std::string back;
    row.GetCountedText(back); // not a counted tag: empty
    EXPECT_EQ(back, "");
    EXPECT_EQ(row.Children().size(), 1u);
    row.Children().front()->GetUnescapedText(back);
    return back;
}

TEST(MrkValueWriters, QuotedStringEscapes)
{
    // Carriage return and line feed are each written as the same escape, so "\r\n" becomes two of
    // them; double quotes and angle brackets pass unchanged.
    const struct
    {
        std::string text;
        std::string written;
    } cases[] = {
        {"O'Brien", R"(O\'Brien)"},
        {"a\tb", R"(a\tb)"},
        {"a\rb", R"(a\nb)"},
        {"a\nb", R"(a\nb)"},
        {"a\r\nb", R"(a\n\nb)"},
        {"back\\slash", R"(back\\slash)"},
        {"<tag> \"q\"", "<tag> \"q\""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Quoted(c.text), c.written) << c.text;
}

TEST(MrkValueWriters, QuotedStringRoundTrip)
{
    const struct
    {
        std::string text;
        std::string back;
    } cases[] = {
        {"O'Brien \\ <x> \"q\"\t", "O'Brien \\ <x> \"q\"\t"},
        {"line\rbreak", "line\rbreak"},
        // Every line break reads back as a carriage return.
        {"line\nbreak", "line\rbreak"},
        {"line\r\nbreak", "line\r\rbreak"},
        {"\\n", "\\n"},
        {"\\<", "\\<"},
    };
    // Since every escaped line break reads back as a carriage return, "\r\n" returns as "\r\r",
    // which writes and reads unchanged from then on.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        const std::string back = RoundTrip(c.text);
        EXPECT_EQ(back, c.back);
        EXPECT_EQ(RoundTrip(back), back); // stable from the first save on
    }
}

TEST(MrkValueWriters, IntegerTags)
{
    std::ostringstream out;
    WriteMrkIntTag(out, "HIDE", 1);
    WriteMrkIntTag(out, "EDIT_LAYER", -3);
    WriteMrkUnsignedTag(out, "COOKIE", 4294967295u);
    EXPECT_EQ(out.str(), " < HIDE 1 > < EDIT_LAYER -3 > < COOKIE 4294967295 >");

    // The outer tag X makes the three written tags its children, so TakeInts can find each by
    // name.
    std::istringstream in("< X" + out.str() + " >", std::ios::in | std::ios::binary);
    CMarkupTag tag;
    tag.Read(in);
    int hide = 0, layer = 0, cookie = 0;
    EXPECT_TRUE(tag.TakeInts("HIDE", &hide));
    EXPECT_TRUE(tag.TakeInts("EDIT_LAYER", &layer));
    EXPECT_TRUE(tag.TakeInts("COOKIE", &cookie));
    EXPECT_EQ(hide, 1);
    EXPECT_EQ(layer, -3);
    // COOKIE is read into an int, so 4294967295 is kept only as a bit pattern; casting it back to
    // unsigned gives 4294967295 again.
    EXPECT_EQ(static_cast<unsigned>(cookie), 4294967295u);
}

TEST(MrkValueWriters, PointTagsFollowEachOtherWithoutABlank)
{
    std::ostringstream out;
    // Coordinates are written to six significant digits: 0.1234567 becomes 0.123457, and 1 and 0
    // get no decimal point.
    WriteMrkPointTag(out, "PT", 0.1234567, 0.25);
    WriteMrkPointTag(out, "PT", 1, 0);
    EXPECT_EQ(out.str(), "< PT 0.123457 0.25 >< PT 1 0 >");

    std::istringstream in("< X " + out.str() + " >", std::ios::in | std::ios::binary);
    CMarkupTag tag;
    tag.Read(in);
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    EXPECT_TRUE(tag.TakeReals("PT", &x0, &y0));
    EXPECT_TRUE(tag.TakeReals("PT", &x1, &y1));
    EXPECT_EQ(x0, 0.123457);
    EXPECT_EQ(y0, 0.25);
    EXPECT_EQ(x1, 1.0);
    EXPECT_EQ(y1, 0.0);
}

} // namespace
