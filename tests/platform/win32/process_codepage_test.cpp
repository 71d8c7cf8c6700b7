#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace
{

template <typename Unit>
void AllBytesRoundTrip()
{
    char bytes[256];
    for (int i = 0; i < 256; ++i)
    {
        bytes[i] = static_cast<char>(i == 0 ? 1 : i);
    }
    Unit wide[256];
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, bytes, 256, wide, 256), 256);
    char back[256];
    BOOL usedDefault = TRUE;
    ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, 256, back, 256, nullptr, &usedDefault), 256);
    EXPECT_FALSE(usedDefault);
    EXPECT_EQ(std::memcmp(bytes, back, 256), 0);
    EXPECT_EQ(static_cast<char32_t>(wide[0x80]), U'\u20AC');
    EXPECT_EQ(static_cast<char32_t>(wide[0x81]), U'\u0081');
    EXPECT_EQ(static_cast<char32_t>(wide[0x9F]), U'\u0178');
    EXPECT_EQ(static_cast<char32_t>(wide[0xE9]), U'\u00E9');
}

TEST(CodePage, EveryByteRoundTripsThroughBothWideForms)
{
    AllBytesRoundTrip<char16_t>();
    AllBytesRoundTrip<WCHAR>();
}

TEST(CodePage, CharactersTheCodePageLacksBecomeTheDefault)
{
    const char16_t text[] = u"a\u4E00b\U0001F600c";
    char out[16];
    BOOL usedDefault = FALSE;
    int length = WideCharToMultiByte(CP_ACP, 0, text, -1, out, sizeof(out), nullptr, &usedDefault);
    EXPECT_EQ(length, 6) << "a surrogate pair is one character";
    EXPECT_STREQ(out, "a?b?c");
    EXPECT_TRUE(usedDefault);
    const WCHAR wide[] = L"\u4E00";
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, 1, out, sizeof(out), "#", &usedDefault), 1);
    EXPECT_EQ(out[0], '#');
}

TEST(CodePage, LengthsAndTerminatorsFollowWindows)
{
    // -1 counts and converts the terminator; a length does not add one.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 3, nullptr, 0), 3);
    char16_t wide[8];
    std::fill(std::begin(wide), std::end(wide), u'x');
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, wide, 8), 4);
    EXPECT_EQ(std::u16string(wide, 5), std::u16string(u"abc\0x", 5));

    // A short buffer gives 0 and is not overrun.
    std::fill(std::begin(wide), std::end(wide), u'x');
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abcdef", -1, wide, 3), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(wide[3], u'x');
    char narrow[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"abcdef", -1, narrow, 3, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(narrow[3], 'x');
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"abcdef", -1, nullptr, 0, nullptr, nullptr), 7);

    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 0, wide, 8), 0) << "an empty source is refused";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(MultiByteToWideChar(437, 0, "abc", 3, wide, 8), 0) << "only the system code page and UTF-8";
}

TEST(CodePage, Utf8BytesThatStartNoSequenceReadAsReplacements)
{
    struct Case
    {
        const char* bytes;
        std::u16string units;
        bool valid;
    } cases[] = {
        {"plan\xC3\xBC.dwf", u"plan\u00FC.dwf", true},
        {"\xE2\x82\xAC", u"\u20AC", true},
        {"\xF0\x9F\x98\x80", u"\U0001F600", true},
        {"a\xFF"
         "b",
         u"a\uFFFDb", false},
        {"\xC3", u"\uFFFD", false}, // cut at the end
        {"\xE2\x82"
         "A",
         u"\uFFFD\uFFFDA", false},                                // cut in the middle
        {"\xC0\xAF", u"\uFFFD\uFFFD", false},                     // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", false},           // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", false}, // past U+10FFFF
    };
    for (const Case& c : cases)
    {
        int length = int(std::strlen(c.bytes));
        char16_t wide[16];
        ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, c.bytes, length, nullptr, 0), int(c.units.size()))
            << c.bytes;
        ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, c.bytes, length, wide, 16), int(c.units.size())) << c.bytes;
        EXPECT_EQ(std::u16string(wide, c.units.size()), c.units) << c.bytes;
        EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, c.bytes, length, wide, 16) != 0, c.valid)
            << c.bytes;
        if (!c.valid)
        {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
        }
    }
    // The wide form of one code point a unit; the terminator with -1.
    WCHAR points[4];
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xF0\x9F\x98\x80", -1, points, 4), 2);
    EXPECT_EQ(static_cast<char32_t>(points[0]), U'\U0001F600');
    EXPECT_EQ(points[1], 0);
    char16_t small[2];
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xF0\x9F\x98\x80", -1, small, 2), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(CodePage, WideTextWritesAsUtf8)
{
    char out[16] = {};
    ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u00FC\U0001F600", -1, out, sizeof out, nullptr, nullptr), 7);
    EXPECT_STREQ(out, "\xC3\xBC\xF0\x9F\x98\x80");
    const char16_t lone[] = {u'a', 0xD800, u'b'};
    ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, 3, out, sizeof out, nullptr, nullptr), 5);
    EXPECT_EQ(std::string(out, 5), "a\xEF\xBF\xBD"
                                   "b");
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, 3, out, sizeof out, nullptr, nullptr),
              0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, out, sizeof out, "?", nullptr), 0)
        << "UTF-8 takes no default character";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u00FC", 1, out, 1, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

} // namespace
