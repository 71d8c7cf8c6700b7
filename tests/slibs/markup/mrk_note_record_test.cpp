/*
 * Tests the note record of a bookmark: the text WriteMrkNoteRecord builds from a CEntityNote,
 * ReadMrkNoteRecord taking it back, and the NextWord and TrimTrailingZeros helpers. The view form
 * is a set of option words such as -N, -B and -C in segments divided by zero bytes; the PDF form
 * is eleven plain numbers. Reading gets the page rectangle and a flag; when the flag is false, the
 * clip window is set to the whole page instead of being read. Segments splits a record at its zero
 * bytes so that the parts can be compared one by one.
 */
#include "mrk_note_record.h"

#include "entity_format_testing.h"
#include "entity_note.h"
#include "point_rect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

using namespace std::string_literals;

// A default-constructed rectangle serves as the page for every read and write here.
const CDRect page;

std::string Record(const CEntityNote& note)
{
    std::string record;
    WriteMrkNoteRecord(record, note, page);
    return record;
}

std::vector<std::string> Segments(const std::string& record)
{
    // Starting with one empty segment makes N zero bytes give N + 1 parts, and two zeros in a row
    // give the empty third segment of the example.
    std::vector<std::string> segments(1);
    for (const char c : record)
    {
        if (c == '\0')
            segments.emplace_back();
        else
            segments.back() += c;
    }
    return segments;
}

TEST(MrkNoteRecord, ViewFormHasFourZeroSeparatedSegments)
{
    const std::string record = Record(ExampleNote());
    EXPECT_EQ(std::count(record.begin(), record.end(), '\0'), 3);
    const std::vector<std::string> expected = {" -N2 -B255 255 255 -F0 0 0 -D1 -I0 -O90 -P0 -E1",
                                               " -C0.25 0. 1. 0.75", "", " -F0 0 0 -S1f -I1"};
    EXPECT_EQ(Segments(record), expected);
}

TEST(MrkNoteRecord, ColoursAreWrittenRedGreenBlueFromTheStoredBlueGreenRed)
{
    CEntityNote note = ExampleNote();
    note.m_background = {1, 2, 3};
    note.m_foreground = {30, 20, 10};
    note.m_rasterMode = 2;
    note.m_orientation = 2;
    note.m_invert = true;
    note.m_monochrome = true;
    note.m_ccrMode = 1;
    // The stored background {1, 2, 3} is written -B3 2 1. Raster mode 2 is written -D3 and
    // orientation 2 -O180; invert and monochrome give -I1 and -P1, and CCR mode 1 gives -E0.
    EXPECT_EQ(Segments(Record(note))[0], " -N2 -B3 2 1 -F10 20 30 -D3 -I1 -O180 -P1 -E0");

    CEntityNote back;
    EXPECT_TRUE(ReadMrkNoteRecord(Record(note), back, page, true));
    EXPECT_EQ(back.m_background, note.m_background);
    EXPECT_EQ(back.m_foreground, note.m_foreground);
    EXPECT_EQ(back.m_rasterMode, 2);
    EXPECT_EQ(back.m_orientation, 2);
    EXPECT_TRUE(back.m_invert);
    EXPECT_TRUE(back.m_monochrome);
}

TEST(MrkNoteRecord, PdfFormIsElevenNumbersAndReadsBack)
{
    CEntityNote note;
    note.m_isPdfView = true;
    note.m_pageViewLayoutMode = 1;
    note.m_pageViewPageNum = 12;
    note.m_pageViewZoomType = 3;
    note.m_pageViewZoom = 150;
    note.m_pageViewX = -20;
    note.m_pageViewY = 40;
    note.m_overViewMode = 2;
    note.m_overViewPos = 7;
    note.m_overViewX = 100000;
    note.m_overViewY = -5;
    note.m_rot = 270;
    note.m_viewedPage = 9; // not carried by this form
    const std::string record = Record(note);
    // The eleven numbers run layout mode, page, zoom type, zoom, page X and Y, overview mode and
    // position, overview X and Y, then rotation; the viewed page is not among them and reads back
    // as 0.
    EXPECT_EQ(record, "1 12 3 150 -20 40 2 7 100000 -5 270");

    CEntityNote back;
    EXPECT_TRUE(ReadMrkNoteRecord(record, back, page, true));
    EXPECT_TRUE(back.m_isPdfView);
    EXPECT_EQ(Record(back), record);
    EXPECT_EQ(back.m_viewedPage, 0);
}

TEST(MrkNoteRecord, PdfFormWithoutNumbersKeepsTheFields)
{
    // An empty record keeps every field. "4 5" sets only the first two numbers, so the page
    // becomes 5 and the rotation stays 90; both records are taken as the PDF form.
    for (const std::string& record : {""s, "4 5"s})
    {
        CEntityNote note;
        note.m_pageViewPageNum = 33;
        note.m_rot = 90;
        EXPECT_TRUE(ReadMrkNoteRecord(record, note, page, true));
        EXPECT_TRUE(note.m_isPdfView);
        EXPECT_EQ(note.m_pageViewPageNum, record.empty() ? 33 : 5);
        EXPECT_EQ(note.m_rot, 90);
    }
}

TEST(MrkNoteRecord, CcrStateReadsBackAsOnOrOff)
{
    for (const int ccr : {0, 1, 2})
    {
        CEntityNote note = ExampleNote();
        note.m_ccrMode = ccr;
        CEntityNote back;
        EXPECT_TRUE(ReadMrkNoteRecord(Record(note), back, page, true));
        // Modes 0 and 1 both read back as 1; only 2 survives as itself.
        EXPECT_EQ(back.m_ccrMode, ccr == 2 ? 2 : 1) << ccr;
    }
}

TEST(MrkNoteRecord, AbsentOptionsKeepTheirFieldsExceptThePage)
{
    CEntityNote note;
    note.m_viewedPage = 5;
    note.m_rasterMode = 2;
    note.m_orientation = 3;
    note.m_ccrMode = 2;
    note.m_clipWindow = {0.1, 0.2, 0.3, 0.4};
    // Only -B and an unknown -X are present: the viewed page is reset to 0, every other field
    // keeps its value, and the background is stored reversed as 3 2 1.
    EXPECT_TRUE(ReadMrkNoteRecord(" -B1 2 3"s + '\0' + " -X", note, page, true));
    EXPECT_EQ(note.m_viewedPage, 0);
    EXPECT_EQ(note.m_rasterMode, 2);
    EXPECT_EQ(note.m_orientation, 3);
    EXPECT_EQ(note.m_ccrMode, 2);
    EXPECT_EQ(note.m_clipWindow, (std::array<double, 4>{0.1, 0.2, 0.3, 0.4}));
    EXPECT_EQ(note.m_background, (std::array<uint8_t, 3>{3, 2, 1}));
    EXPECT_FALSE(note.m_isPdfView);
}

TEST(MrkNoteRecord, ClipWindowOfAnOlderFileIsTheWholePage)
{
    const std::string record = Record(ExampleNote());
    CEntityNote current;
    EXPECT_TRUE(ReadMrkNoteRecord(record, current, page, true));
    EXPECT_EQ(current.m_clipWindow, (std::array<double, 4>{0.25, 0.0, 1.0, 0.75}));
    CEntityNote older;
    // With the older-file flag the window is the whole page, 0 0 1 1, whatever the record holds.
    EXPECT_TRUE(ReadMrkNoteRecord(record, older, page, false));
    EXPECT_EQ(older.m_clipWindow, (std::array<double, 4>{0.0, 0.0, 1.0, 1.0}));
}

TEST(MrkNoteRecord, HugeClipValuesAreWrittenInFull)
{
    CEntityNote note = ExampleNote();
    // Each side of -DBL_MAX or DBL_MAX has 309 digits before the point, so two of them alone pass
    // 620 characters; no side is cut short.
    note.m_clipWindow = {-DBL_MAX, 1e300, DBL_MAX, 0.5};
    const std::string clip = Segments(Record(note))[1];
    // "%f" of the largest double has 309 digits before the point.
    EXPECT_GT(clip.size(), 2 * 310u);
}

TEST(MrkNoteRecord, ClipWindowsTheViewCannotShowAreRefused)
{
    struct Case
    {
        std::string clip;
        bool accepted;
    };
    // Sides up to a size of 1000000 are read, while 1000000.5, NaN, infinities and -1e300 are
    // refused; after a refusal the window keeps its earlier value.
    const Case cases[] = {
        {"0.25 0. 1. 0.75", true},
        {"-1000000. -2.5 1000000. 3", true},
        {"nan 0 1 1", false},
        {"0 -nan 1 1", false},
        {"0 0 inf 1", false},
        {"0 0 1 -inf", false},
        {"-1e300 0 1 1", false},
        {"0 0 1000000.5 1", false},
        // The largest double as "%f" writes it.
        {std::to_string(DBL_MAX) + " 0 1 1", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.clip);
        const std::string record = " -N1 -B0 0 0"s + '\0' + " -C" + c.clip;
        CEntityNote note;
        note.m_clipWindow = {0.1, 0.2, 0.3, 0.4};
        EXPECT_EQ(ReadMrkNoteRecord(record, note, page, true), c.accepted);
        if (!c.accepted)
        {
            EXPECT_EQ(note.m_clipWindow, (std::array<double, 4>{0.1, 0.2, 0.3, 0.4}));
        }
        // An older file's window is not read at all.
        CEntityNote older;
        EXPECT_TRUE(ReadMrkNoteRecord(record, older, page, false));
        EXPECT_EQ(older.m_clipWindow, (std::array<double, 4>{0.0, 0.0, 1.0, 1.0}));
    }
}

TEST(MrkNoteRecord, WordsLongerThanTheBufferAreCutAndSkipped)
{
    const std::string longWord(1000, '7');
    char word[kNoteWordSize];
    const std::string text = "  " + longWord + "   next ";
    // NextWord skips leading spaces and copies at most kNoteWordSize - 1 characters, dropping the
    // rest of an overlong word. It returns what follows the word and its trailing spaces; on empty
    // input it gives an empty word.
    std::string_view rest = NextWord(text, word);
    EXPECT_EQ(std::string(word), longWord.substr(0, kNoteWordSize - 1));
    EXPECT_EQ(rest, "next ");
    rest = NextWord(rest, word);
    EXPECT_STREQ(word, "next");
    EXPECT_TRUE(rest.empty());
    rest = NextWord(rest, word);
    EXPECT_STREQ(word, "");

    // A record of overlong numbers reads without harm; a clip side beyond
    // the largest double is refused.
    CEntityNote note;
    // The overlong -N saturates to INT_MAX, and the -B's later numbers still land, with the second
    // stored component read as 1. The overlong clip sides are refused, leaving the default
    // all-zero window.
    EXPECT_FALSE(ReadMrkNoteRecord(" -N" + longWord + " -B" + longWord + " 1 2 -C" + '\0' + " -C" + longWord +
                                       " " + longWord,
                                   note, page, true));
    EXPECT_EQ(note.m_viewedPage, INT_MAX);
    EXPECT_EQ(note.m_background[1], 1);
    EXPECT_EQ(note.m_clipWindow, (std::array<double, 4>{}));
    const std::string longFraction = "0." + longWord;
    // An overlong fraction is cut to the buffer length before parsing, so its value equals strtod
    // of that cut text.
    EXPECT_TRUE(ReadMrkNoteRecord(" -B1 2 3"s + '\0' + " -C" + longFraction + " 0 1 1", note, page, true));
    EXPECT_EQ(note.m_clipWindow[0], std::strtod(longFraction.substr(0, kNoteWordSize - 1).c_str(), nullptr));
}

TEST(MrkNoteRecord, TrailingZerosAreTrimmedDownToThePoint)
{
    // Trimming removes zeros after the point but keeps the point itself, so 1.000000 becomes "1.";
    // text without a point is left as it is.
    const std::pair<std::string, std::string> cases[] = {{"0.500000", "0.5"},
                                                         {"1.000000", "1."},
                                                         {"0.000000", "0."},
                                                         {"100.250000", "100.25"},
                                                         {"100", "100"}};
    for (const auto& [number, trimmed] : cases)
    {
        std::string text = number;
        TrimTrailingZeros(text);
        EXPECT_EQ(text, trimmed) << number;
    }
}

} // namespace
