// File names through the automation interface: the bytes of every name
// come back whole, UTF-8 as its characters and other bytes as the lone
// surrogates that carry them.

#include <file_name_bstr.h>

#include <gtest/gtest.h>

#include <string>

namespace
{

// Each case is converted both ways, and the bytes must survive the round trip. back starts as
// "unchanged", so a result that never wrote it fails. Bytes outside valid UTF-8 each come back as
// one lone low surrogate: the byte 0xE9 alone becomes U+DCE9.
TEST(FileNameBstr, EveryNameComesBackAsItsBytes)
{
    const struct
    {
        const char* what;
        std::string bytes;
        std::u16string text;
    } cases[] = {
        {"plain", "/plans/sheet.ktd", u"/plans/sheet.ktd"},
        {"UTF-8", "caf\xc3\xa9.dwf", u"caf\u00e9.dwf"},
        {"Latin-1", "caf\xe9.dwf", u"caf\xdce9.dwf"},
        {"four bytes", "\xf0\x9f\x93\x90.ktd", u"\U0001F4D0.ktd"},
        {"an overlong slash", "a\xc0\xaf", u"a\xdcc0\xdcaf"},
        {"an encoded surrogate", "\xed\xa0\x80", u"\xdced\xdca0\xdc80"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", u"\xdcf4\xdc90\xdc80\xdc80"},
        {"a sequence cut short", "x\xe2\x82", u"x\xdce2\xdc82"},
        {"a lone continuation", "\x80", u"\xdc80"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(keplanx::FileNameToUtf16(c.bytes), c.text);
        std::string back = "unchanged";
        ASSERT_TRUE(keplanx::FileNameFromUtf16(c.text, back));
        EXPECT_EQ(back, c.bytes);
    }
}

// A high surrogate with nothing after it, U+DC00 and U+DC7F (below U+DC80, the lowest surrogate
// the table above uses), and a high surrogate followed by another high surrogate are all refused.
// On refusal the output is left as it was.
TEST(FileNameBstr, ALoneSurrogateThatCarriesNoByteIsRefused)
{
    for (const std::u16string& text : {std::u16string(u"a\xd800"), std::u16string(u"\xdc00x"),
                                       std::u16string(u"\xdc7f"), std::u16string(u"\xdbff\xd800")})
    {
        std::string bytes = "unchanged";
        EXPECT_FALSE(keplanx::FileNameFromUtf16(text, bytes));
        EXPECT_EQ(bytes, "unchanged");
    }
}

} // namespace
