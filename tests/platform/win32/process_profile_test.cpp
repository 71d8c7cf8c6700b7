/*
 * Checks GetPrivateProfileStringA and GetPrivateProfileIntA against a profile that the fixture
 * writes into a scratch folder for each test. The tests cover how sections and keys are matched,
 * how values are trimmed or kept, how integers are parsed, and how short buffers are cut and
 * terminated. They also cover how a null key lists a section's keys and which files give only the
 * defaults. The String helper fills its buffer with 'x' first, so a wrong returned length or a
 * missing terminator fails the comparison.
 */
#include "process_test_support.h"

#include <windows.h>

#include <cstring>

using processtest::ScratchDirectory;

namespace
{

// The profile mixes CRLF and LF line ends. It has a key before any section, comments at line start
// and indented, a value with a trailing blank, a quoted value, a key without '=', a section name
// padded with blanks, and a second section of the same name.
const char kProfile[] = "orphan=before any section\r\n"
                        "; comment=not a key\r\n"
                        "[KeplanX]\r\n"
                        "ContainerRegister = 1 \r\n"
                        "Path=c:\\drivers;d:\\more\r\n"
                        "Quoted=\"  spaced  \"\r\n"
                        "Number=  -42abc\r\n"
                        "Plus=+7\r\n"
                        "Blank=\r\n"
                        "NoEquals\r\n"
                        "   ; indented comment\r\n"
                        "[  Spaced Section  ]\n"
                        "key=value\n"
                        "[KeplanX]\n"
                        "Later=the first section of a name wins\n";

class Profile : public testing::Test
{
protected:
    // Reads one value through a 256-byte buffer. Because of the 'x' fill, a returned length that
    // does not match where the terminator landed fails the EXPECT, so every caller checks the
    // length as well.
    std::string String(const char* section, const char* key, const char* fallback, const std::string& file)
    {
        char buffer[256];
        std::memset(buffer, 'x', sizeof(buffer));
        DWORD length = GetPrivateProfileStringA(section, key, fallback, buffer, sizeof(buffer), file.c_str());
        EXPECT_EQ(length, std::strlen(buffer));
        return buffer;
    }

    ScratchDirectory m_scratch;
    // Initialized after m_scratch because members are built in declaration order; m_file keeps the
    // path that Write returns.
    std::string m_file = m_scratch.Write("crvdrv.ini", kProfile);
};

TEST_F(Profile, FindsValuesAsWindowsDoes)
{
    struct Case
    {
        const char* section;
        const char* key;
        const char* expected;
    };
    // Sections and keys match without regard to case. Every "default" expectation comes from the
    // passed "default  ", so trailing blanks of the default are dropped. Quotes are stripped but
    // inner blanks kept. A key without '=', a commented line, a key placed before any section, and
    // a key of the second section of the same name all count as missing.
    const Case cases[] = {
        {"keplanx", "CONTAINERREGISTER", "1"},
        {"KeplanX", "Path", "c:\\drivers;d:\\more"},
        {"KeplanX", "Quoted", "  spaced  "},
        {"KeplanX", "Blank", ""},
        {"KeplanX", "NoEquals", "default"},
        {"KeplanX", "Missing", "default"},
        {"KeplanX", "; comment", "default"},
        {"KeplanX", "Later", "default"},
        {"Spaced Section", "KEY", "value"},
        {"Missing", "key", "default"},
        {"orphan", "orphan", "default"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(String(c.section, c.key, "default  ", m_file), c.expected) << c.section << " / " << c.key;
    }
}

TEST_F(Profile, ReadsIntegersWithBlanksSignsAndTrailingText)
{
    struct Case
    {
        const char* key;
        INT fallback;
        UINT expected;
    };
    // An optional sign and the leading digits are read, and the text after them is ignored. "
    // -42abc" gives -42, compared as its UINT bit pattern, and "+7" gives 7. The Path value has no
    // leading digit and gives 0, not the fallback. Only an empty or missing value returns the
    // fallback.
    const Case cases[] = {
        {"ContainerRegister", 9, 1},
        {"Number", 9, static_cast<UINT>(-42)},
        {"Plus", 9, 7},
        {"Path", 9, 0},
        {"Blank", 9, 9},
        {"Missing", 5, 5},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(GetPrivateProfileIntA("KeplanX", c.key, c.fallback, m_file.c_str()), c.expected) << c.key;
    }
}

TEST_F(Profile, CutsTheCopyToTheBufferAndTerminatesIt)
{
    char buffer[8];
    std::memset(buffer, 'x', sizeof(buffer));
    // With a stated size of 5, four characters "c:\d" fit plus the terminator, and the return
    // counts only those four.
    EXPECT_EQ(GetPrivateProfileStringA("KeplanX", "Path", "", buffer, 5, m_file.c_str()), 4u);
    EXPECT_STREQ(buffer, "c:\\d");
    EXPECT_EQ(buffer[5], 'x') << "nothing past the stated size";
}

TEST_F(Profile, ListsTheKeysOfASectionWhenTheKeyIsNull)
{
    char buffer[128];
    // A null key gives the section's key names, each with its own terminator, and one more
    // terminator after the list. The returned length stops before that last one, so length + 1
    // takes in "key\0" plus the final zero.
    DWORD length = GetPrivateProfileStringA("spaced section", nullptr, "ignored", buffer, sizeof(buffer),
                                            m_file.c_str());
    EXPECT_EQ(std::string(buffer, length + 1), std::string("key\0", 5));

    // Keys come in file order. Blank and NoEquals are listed even though a lookup of NoEquals
    // gives the default, while Later from the second same-named section is not. Subtracting 1 from
    // sizeof drops the literal's implicit terminator, leaving one terminator per name.
    const char kKeys[] = "ContainerRegister\0Path\0Quoted\0Number\0Plus\0Blank\0NoEquals\0";
    const std::string keys(kKeys, sizeof(kKeys) - 1);
    length = GetPrivateProfileStringA("KeplanX", nullptr, "", buffer, sizeof(buffer), m_file.c_str());
    EXPECT_EQ(std::string(buffer, length), keys);
    EXPECT_EQ(buffer[length], '\0');

    std::memset(buffer, 'x', sizeof(buffer));
    // With room for 12, the 10 characters "ContainerR" are kept and bytes 10 and 11 hold two
    // terminators. The return is 10, the size minus 2, and byte 12 keeps its 'x'.
    length = GetPrivateProfileStringA("KeplanX", nullptr, "", buffer, 12, m_file.c_str());
    EXPECT_EQ(length, 10u) << "a cut list ends in two terminators";
    EXPECT_EQ(std::string(buffer, 12), std::string("ContainerR\0\0", 12));
    EXPECT_EQ(buffer[12], 'x');
}

TEST_F(Profile, GivesDefaultsForFilesItCannotOrMustNotRead)
{
    // A NUL byte inside the file, or a 5000-character line, makes the whole file yield defaults,
    // even for the ReserveColors key that comes before the bad part.
    const std::string nul = m_scratch.Write("nul.ini", std::string("[KeplanX]\nReserveColors=0\0\n", 28));
    const std::string longLine =
        m_scratch.Write("long.ini", "[KeplanX]\nReserveColors=0\nText=" + std::string(5000, 'a') + "\n");
    // The missing file is never written. The bare "crvdrv.ini" gives the default however the name
    // is resolved, since the scratch profile has no ReserveColors key.
    const std::string files[] = {m_scratch.File("missing.ini"), "crvdrv.ini", nul, longLine};
    for (const std::string& file : files)
    {
        EXPECT_EQ(GetPrivateProfileIntA("KeplanX", "ReserveColors", 1, file.c_str()), 1u) << file;
        EXPECT_EQ(String("KeplanX", "ReserveColors", "1", file), "1") << file;
    }
}

} // namespace
