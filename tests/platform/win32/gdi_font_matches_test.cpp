// The kept answers of fontconfig: the file reads back as written, and the
// answers count only while every setting and source noted is as it was.

#include "gdi_font_matches_p.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace
{

using gdi::CKeptFontMatches;
using gdi::KeptFontMatch;

class KeptFontMatches : public testing::Test
{
public:
    void SetUp() override
    {
        // The folder name carries the process id so that test runs in separate processes never
        // share it, and anything left from an earlier run with the same id is removed before the
        // folder is made again.
        m_dir = std::filesystem::temp_directory_path() / ("kept-font-matches-" + std::to_string(getpid()));
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir / "fonts");
        std::ofstream(Path("fonts.conf")) << "<fontconfig/>\n";
        // Each test starts with the setting unset, so a value in the caller's environment cannot
        // change what Noted records.
        unsetenv("KEPT_FONT_MATCHES_SETTING");
    }
    void TearDown() override
    {
        // The change test sets the setting, so it is unset again here as well as in SetUp.
        unsetenv("KEPT_FONT_MATCHES_SETTING");
        std::filesystem::remove_all(m_dir);
    }
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }

    // A set noted over a file, a folder, a missing file and a setting.
    CKeptFontMatches Noted() const
    {
        CKeptFontMatches kept;
        // The three paths are an existing file, a folder and a file that does not exist; its
        // absence is noted as state too.
        kept.NoteState({"KEPT_FONT_MATCHES_SETTING"}, {Path("fonts.conf"), Path("fonts"), Path("user.conf")});
        // The space and percent sign in the font path check that such bytes survive the trip
        // through the text form.
        kept.Keep("Liberation Sans|400|r", {"/usr/share/fonts/a b%c.ttf", 0, 80, 0});
        // An empty answer is kept as an answer: Find returns it with an empty file name rather
        // than nullptr.
        kept.Keep("No Such Face|700|i", {});
        return kept;
    }

    std::filesystem::path m_dir;
};

TEST_F(KeptFontMatches, TheTextReadsBackToTheSameAnswersAndState)
{
    CKeptFontMatches kept = Noted();
    // Tab, newline, a literal "%20", non-ASCII bytes in the key and a control byte in the path
    // must all read back unchanged.
    kept.Keep("Face\twith \n odd%20bytes \xC3\xA9|400|r", {"/fonts/\x01 odd\n.ttf", 3, 200, 100});
    const std::string text = kept.Text();
    CKeptFontMatches again;
    ASSERT_TRUE(again.Parse(text)) << text;
    // Writing the parsed set gives the same bytes, so Text depends only on the content it holds.
    EXPECT_EQ(again.Text(), text);
    ASSERT_NE(again.Find("Face\twith \n odd%20bytes \xC3\xA9|400|r"), nullptr);
    EXPECT_EQ(*again.Find("Face\twith \n odd%20bytes \xC3\xA9|400|r"),
              (KeptFontMatch{"/fonts/\x01 odd\n.ttf", 3, 200, 100}));
    EXPECT_EQ(*again.Find("Liberation Sans|400|r"), (KeptFontMatch{"/usr/share/fonts/a b%c.ttf", 0, 80, 0}));
    ASSERT_NE(again.Find("No Such Face|700|i"), nullptr);
    EXPECT_TRUE(again.Find("No Such Face|700|i")->file.empty());
    // A key that differs from a kept one only in its middle field is not found.
    EXPECT_EQ(again.Find("Liberation Sans|700|r"), nullptr);
    // The noted state came through the text intact: nothing in the folder has changed since Noted.
    EXPECT_TRUE(again.StillTrue());
}

TEST_F(KeptFontMatches, AChangedSourceOrSettingMakesTheAnswersUntrue)
{
    struct Change
    {
        const char* what;
        void (*make)(const KeptFontMatches& test);
    };
    const Change changes[] = {
        {"a configuration file written again", [](const KeptFontMatches& test)
         { std::ofstream(test.Path("fonts.conf"), std::ios::app) << "<!-- more -->\n"; }},
        {"a font added to a folder", [](const KeptFontMatches& test)
         { std::ofstream(test.Path("fonts/new.ttf")) << "font"; }},
        {"a missing file made", [](const KeptFontMatches& test) { std::ofstream(test.Path("user.conf")) << "x"; }},
        {"a setting set", [](const KeptFontMatches&) { setenv("KEPT_FONT_MATCHES_SETTING", "", 1); }},
        {"a configuration file removed", [](const KeptFontMatches& test)
         { std::filesystem::remove(test.Path("fonts.conf")); }},
    };
    for (const Change& change : changes)
    {
        // SetUp is called again for each change, which rebuilds the folder and unsets the setting,
        // so every change starts from the same noted state and undoes the previous one.
        SetUp();
        const CKeptFontMatches kept = Noted();
        CKeptFontMatches read;
        // The check runs on the set read back from text, so the noted state must survive writing
        // and parsing.
        ASSERT_TRUE(read.Parse(kept.Text()));
        ASSERT_TRUE(read.StillTrue()) << change.what;
        // A later time stamp than the one noted, however coarse the clock.
        usleep(20000);
        // Only the one change is made, so a false StillTrue can come from nothing else.
        change.make(*this);
        EXPECT_FALSE(read.StillTrue()) << change.what;
    }
    // Set to a value and set to none are different states too.
    setenv("KEPT_FONT_MATCHES_SETTING", "", 1);
    const CKeptFontMatches empty = Noted();
    // Setting it to a value and then unsetting it are each a change from the noted empty value.
    setenv("KEPT_FONT_MATCHES_SETTING", "x", 1);
    EXPECT_FALSE(empty.StillTrue());
    unsetenv("KEPT_FONT_MATCHES_SETTING");
    EXPECT_FALSE(empty.StillTrue());
    // Nothing noted is nothing known.
    EXPECT_FALSE(CKeptFontMatches().StillTrue());
}

// Each text below breaks the format in one way: wrong or trailing header text, too few or too many
// fields, a non-number or overflowing number, a repeated key, bad escapes, doubled or trailing
// spaces, an unknown word, a blank line, a missing final newline or a short source line.
TEST_F(KeptFontMatches, AnyLineNotOfTheFileLeavesNothingKept)
{
    const std::string good = Noted().Text();
    const std::string header = "keplan font matches 1\n";
    const std::string cases[] = {
        "",
        "keplan font matches 2\n",
        "keplan font matches 1x\n",
        header + "match a|400|r /a.ttf 0 80\n",
        header + "match a|400|r /a.ttf 0 80 0 1\n",
        header + "match a|400|r /a.ttf 0 80 x\n",
        header + "match a|400|r /a.ttf 0 80 99999999999\n",
        header + "match a|400|r /a.ttf 0 80 0\nmatch a|400|r /b.ttf 0 80 0\n",
        header + "source /a%2 -\n",
        header + "source /a%zz -\n",
        header + "source  /a -\n",
        header + "source /a - \n",
        header + "setting A\n",
        header + "font /a -\n",
        header + "\n",
        good.substr(0, good.size() - 1),
        good + "source /a\n",
    };
    for (const std::string& text : cases)
    {
        CKeptFontMatches kept;
        EXPECT_FALSE(kept.Parse(text)) << text;
        EXPECT_EQ(kept.Find("Liberation Sans|400|r"), nullptr) << text;
        // After a failed parse nothing is kept, and an empty set writes only the header line.
        EXPECT_EQ(kept.Text(), header) << text;
    }
    CKeptFontMatches kept;
    // The good text still parses, so each failure above comes from its own fault.
    EXPECT_TRUE(kept.Parse(good));
}

TEST_F(KeptFontMatches, TheFuzzSeedReadsAndWritesBackAsItIs)
{
    // The macro gives the test data folder; reading in binary keeps every byte as stored.
    std::ifstream in(std::string(KEPLAN_TEST_DATA) + "/font_matches/kept", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CKeptFontMatches kept;
    ASSERT_TRUE(kept.Parse(text));
    // Written back byte for byte, including anything the writer produces in a particular way.
    EXPECT_EQ(kept.Text(), text);
    ASSERT_NE(kept.Find("No Such Face|400|i"), nullptr);
    EXPECT_TRUE(kept.Find("No Such Face|400|i")->file.empty());
    // Its sources are another machine's: not true here.
    EXPECT_FALSE(kept.StillTrue());
}

} // namespace
