#include <gtest/gtest.h>

#include <windows.h>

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
    EXPECT_EQ(MultiByteToWideChar(65001, 0, "abc", 3, wide, 8), 0) << "only the system code page";
}

} // namespace
