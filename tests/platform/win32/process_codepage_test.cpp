#include <gtest/gtest.h>

#include <standin_names.h>
#include <windows.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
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

// A name as the file system has it, as the system has it, and as it shows.
struct NameCase
{
    const char* onDisk;
    const char* inSystem;
    const char32_t* shown;
};

const NameCase kNames[] = {
    {"plan.dwf", "plan.dwf", U"plan.dwf"},
    {"\xC3\x9C"
     "berpr\xC3\xBC"
     "fung \xE2\x80\x93 Grundri\xC3\x9F.dwf",
     "\xDC"
     "berpr\xFC"
     "fung \x96 Grundri\xDF.dwf",
     U"\u00DCberpr\u00FCfung \u2013 Grundri\u00DF.dwf"},
    // A run with a character the code page lacks stays UTF-8 and shows the
    // replacement for it alone; the runs around it are converted.
    {"\xCE\xA9\xC3\xA4 \xC3\xA4.dwf", "\xCE\xA9\xC3\xA4 \xE4.dwf", U"\uFFFD\u00E4 \u00E4.dwf"},
    {"\xE4\xB8\xAD.dwf", "\xE4\xB8\xAD.dwf", U"\uFFFD.dwf"},
    // No UTF-8 at all (a name written by a program in another code page):
    // its bytes stand, and show as the code page's.
    {"alt \xE4.dwf", "alt \xE4.dwf", U"alt \u00E4.dwf"},
    {"\xC3\xA4\xFF", "\xC3\xA4\xFF", U"\u00C3\u00A4\u00FF"},
    // Valid UTF-8 of the code page's characters that are themselves bytes
    // of UTF-8: converted once, not twice.
    {"\xC3\x83\xC2\xBC", "\xC3\xBC", U"\u00C3\u00BC"},
    // An encoded surrogate and an overlong form are no UTF-8.
    {"\xED\xA0\x80", "\xED\xA0\x80", U"\u00ED\u00A0\u20AC"},
    {"\xC0\xAF", "\xC0\xAF", U"\u00C0\u00AF"},
};

std::string ScratchFolder()
{
    char pattern[] = "/tmp/keplan-names-XXXXXX";
    return mkdtemp(pattern) != nullptr ? pattern : "";
}

// Each name read from a folder's list goes back to the same file.
TEST(FileSystemNames, ConvertRunByRunBothWaysAndShowTheirCharacters)
{
    const std::string folder = ScratchFolder();
    ASSERT_FALSE(folder.empty());
    for (const NameCase& c : kNames)
    {
        SCOPED_TRACE(c.onDisk);
        const std::string file = folder + "/" + c.onDisk;
        std::ofstream(file).close();
        EXPECT_EQ(StandInNameFromFileSystem(file), folder + "/" + c.inSystem);
        EXPECT_EQ(StandInNameToFileSystem(folder + "/" + c.inSystem), file);
        EXPECT_EQ(StandInShownCharacters(c.inSystem), c.shown);
    }
    std::filesystem::remove_all(folder);
}

TEST(FileSystemNames, EverySystemStringComesBackFromTheFileSystemTheSame)
{
    for (int first = 0x80; first < 0x100; ++first)
    {
        for (int second = 0x80; second < 0x100; ++second)
        {
            const std::string name = {'/', static_cast<char>(first), static_cast<char>(second), 'x'};
            ASSERT_EQ(StandInNameFromFileSystem(StandInNameToFileSystem(name)), name)
                << first << " " << second;
        }
    }
}

// Names stored by older builds (the recent files, the last folder) hold the
// code page's bytes as they stand: they still reach their files.
TEST(FileSystemNames, ANameStoredAsItStandsReachesItsFile)
{
    const std::string folder = ScratchFolder();
    ASSERT_FALSE(folder.empty());
    const std::string legacy = folder + "/alt \xE4";
    ASSERT_EQ(mkdir(legacy.c_str(), 0700), 0);
    std::ofstream(legacy + "/plan \xFC.dwf").close();
    // The file of the old name, and a new file in the old folder.
    EXPECT_EQ(StandInNameToFileSystem(legacy + "/plan \xFC.dwf"), legacy + "/plan \xFC.dwf");
    EXPECT_EQ(StandInNameToFileSystem(legacy + "/neu \xFC.mrk"), legacy + "/neu \xFC.mrk");
    // Once the converted name is there, it wins.
    std::ofstream(folder + "/alt \xC3\xA4").close();
    EXPECT_EQ(StandInNameToFileSystem(legacy), folder + "/alt \xC3\xA4");
    // Neither there: the converted name.
    EXPECT_EQ(StandInNameToFileSystem(folder + "/neu \xFC"), folder + "/neu \xC3\xBC");
    std::filesystem::remove_all(folder);
}

} // namespace
