#include "formatter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iterator>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace
{

const double kSlack = 0.0006;

// Glyphs of the text, each 0.1 wide (line breaks 0) and 0.02 high; the
// characters of wide, when given, are 0.4 wide.
CTextElementList Glyphs(const std::string& text, const std::string& wide = {})
{
    CTextElementList list;
    for (char c : text)
    {
        auto glyph = std::make_unique<CTextGlyph>(c);
        double w = wide.find(c) != std::string::npos ? 0.4 : 0.1;
        if (c == '\n' || c == '\r')
            w = 0.0;
        glyph->SetExtent(CDRect(CDPoint(0, 0), CDPoint(w, 0.02)));
        list.push_back(std::move(glyph));
    }
    return list;
}

std::vector<std::string> Lines(const CTextRunList& runs)
{
    std::vector<std::string> lines;
    for (const CTextRun& run : runs)
        lines.push_back(run.Text());
    return lines;
}

// The bound whose line limit (bound - slack for character breaking, bound +
// slack for word wrapping) comes out exactly as wanted.
double BoundFor(double limit, double sign)
{
    double bound = limit - sign * kSlack;
    for (int i = 0; i < 8 && bound + sign * kSlack != limit; ++i)
        bound = std::nextafter(bound, bound + sign * kSlack > limit ? -1.0 : 2.0);
    return bound;
}

template <class Formatter>
std::vector<std::string> Format(CTextElementList& elements, double bound, double angle = 0.0)
{
    CTextRunList runs;
    Formatter().Format(bound, elements.begin(), elements.end(), runs, nullptr, angle);
    return Lines(runs);
}

using Text = std::vector<std::string>;

TEST(CharacterFormatter, BreaksWhereTheNextCharacterNoLongerFitsWithinBoundLessSlack)
{
    const struct
    {
        const char* name;
        std::string text;
        std::string wide;
        double limit;
        Text expected;
    } cases[] = {
        {"exactly at the limit", "abcdef", "", 0.3, {"abc", "def"}},
        {"above it by less than epsilon", "abcdef", "", std::nextafter(0.3, 0.0), {"abc", "def"}},
        {"above it by more", "abcdef", "", 0.3 - 4 * DBL_EPSILON, {"ab", "cd", "ef"}},
        {"a wider character on a line of its own", "aWb", "W", 0.3, {"a", "W", "b"}},
        {"a line break starts its line", "ab\ncd", "", 0.9, {"ab", "\ncd"}},
        {"two breaks: a line of the first alone", "a\n\nb", "", 0.9, {"a", "\n", "\nb"}},
        {"carriage return and line feed are two breaks", "a\r\nb", "", 0.9, {"a", "\r", "\nb"}},
        {"nothing", "", "", 0.9, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CTextElementList elements = Glyphs(c.text, c.wide);
        EXPECT_EQ(Format<CFormatter>(elements, BoundFor(c.limit, -1.0)), c.expected);
    }
}

TEST(WordWrapFormatter, BreaksBetweenWordsWithinBoundPlusSlack)
{
    const double fits = BoundFor(0.5, 1.0);
    ASSERT_EQ(fits + kSlack, 0.5);
    const struct
    {
        const char* name;
        std::string text;
        double bound;
        double angle;
        Text expected;
    } cases[] = {
        {"a word exactly bound + slack long fits", "abcde", fits, 0.0, {"abcde"}},
        {"a longer first word: the whole text by characters",
         "ab abcdefg",
         fits - 1e-9,
         0.0,
         {"ab a", "bcde", "fg"}},
        {"blanks between words stay with the first line", "ab   cd", 0.35, 0.0, {"ab   ", "cd"}},
        {"blanks after the last word stay on its line", "ab        ", 0.25, 0.0, {"ab        "}},
        {"leading blanks and breaks go with the first word", " \n ab cd", 0.45, 0.0, {" \n ab ", "cd"}},
        {"a line break ends the line and starts the next", "ab\ncd ef", 0.55, 0.0, {"ab", "\ncd ef"}},
        {"two breaks: a line of the first alone", "ab\n\ncd", 0.55, 0.0, {"ab", "\n", "\ncd"}},
        {"at 90 degrees every character counts one height", "ab cd", 0.06, 90.0, {"ab ", "cd"}},
        {"at 180 degrees the widths count", "ab cd", 0.25, 180.0, {"ab ", "cd"}},
        {"nothing", "", 0.5, 0.0, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CTextElementList elements = Glyphs(c.text);
        EXPECT_EQ(Format<CWordWrapFormatter>(elements, c.bound, c.angle), c.expected);
    }
}

TEST(Formatters, MeasureAndPlaceEveryRunOneBelowTheOther)
{
    CTextElementList elements = Glyphs("ab cd");
    CTextRunList runs;
    CWordWrapFormatter().Format(0.25, elements.begin(), elements.end(), runs, nullptr, 0.0);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs.front().Extent(), CDRect(CDPoint(0, 0), CDPoint(0.30000000000000004, 0.02)));
    EXPECT_EQ(runs.front().Position(), CDPoint(0, -0.02));
    EXPECT_EQ(runs.back().Position(), CDPoint(0, -0.04));
    EXPECT_EQ(elements.back()->Position(), CDPoint(0.1, 0));
}

TEST(Formatters, KeepRunsWhoseRangeHoldsAndReportTheChangedStretch)
{
    CTextElementList elements = Glyphs("aa bb cc");
    CTextRunList runs;
    const auto format = [&](double bound, TextRunPos& firstChanged) {
        return CWordWrapFormatter().Format(bound, elements.begin(), elements.end(), runs, &firstChanged, 0.0);
    };
    TextRunPos firstChanged;

    // One word a line: three runs, all new.
    TextRunPos tail = format(0.35, firstChanged);
    EXPECT_EQ(Lines(runs), (Text{"aa ", "bb ", "cc"}));
    EXPECT_EQ(firstChanged, runs.begin());
    EXPECT_EQ(tail, runs.end());
    const CTextRun* third = &runs.back();

    // The same again: nothing changed, every run kept.
    tail = format(0.35, firstChanged);
    EXPECT_EQ(firstChanged, runs.end());
    EXPECT_EQ(tail, runs.begin());

    // A glyph before "bb" changes the first two lines only.
    elements.insert(std::next(elements.begin(), 3), Glyphs("x").front()->Clone());
    tail = format(0.35, firstChanged);
    EXPECT_EQ(Lines(runs), (Text{"aa ", "xbb ", "cc"}));
    EXPECT_EQ(firstChanged, runs.begin());
    EXPECT_EQ(&*tail, third);
    EXPECT_EQ(&runs.back(), third);

    // A wider bound: the runs left over are erased.
    tail = format(0.95, firstChanged);
    EXPECT_EQ(Lines(runs), (Text{"aa xbb cc"}));
    EXPECT_EQ(tail, runs.end());

    // An empty text leaves no run.
    elements.clear();
    tail = format(0.95, firstChanged);
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(firstChanged, runs.end());
}

TEST(WordWrapFormatter, FallingBackReportsChangesAgainstTheRunsItWasGiven)
{
    // Sixteen two-letter words, one a line.
    std::string text = "ab";
    for (int i = 1; i < 16; ++i)
        text += " ab";
    CTextElementList elements = Glyphs(text);
    CTextRunList runs;
    CWordWrapFormatter().Format(0.45, elements.begin(), elements.end(), runs, nullptr, 0.0);
    ASSERT_EQ(runs.size(), 16u);

    // A word too long for a line: word wrapping re-ranges only the last line
    // before it gives up, and breaking by characters, four to a line, needs
    // fewer lines than there were. The first changed run is one that is
    // still there.
    for (auto& glyph : Glyphs(" abcde"))
        elements.push_back(std::move(glyph));
    TextRunPos firstChanged;
    const TextRunPos tail =
        CWordWrapFormatter().Format(0.45, elements.begin(), elements.end(), runs, &firstChanged, 0.0);
    ASSERT_EQ(runs.size(), 14u);
    EXPECT_EQ(runs.front().Text(), "ab a");
    EXPECT_EQ(runs.back().Text(), "e");
    EXPECT_EQ(firstChanged, runs.begin());
    EXPECT_EQ(tail, runs.end());
}

TEST(Formatters, CloneKeepsTheClassAndTheTolerance)
{
    const std::unique_ptr<CFormatter> wrap = CWordWrapFormatter().Clone();
    EXPECT_NE(dynamic_cast<CWordWrapFormatter*>(wrap.get()), nullptr);
    EXPECT_EQ(wrap->Tolerance(), 0.0003);
    EXPECT_EQ(wrap->Slack(), kSlack);
    const std::unique_ptr<CFormatter> plain = CFormatter().Clone();
    EXPECT_EQ(dynamic_cast<CWordWrapFormatter*>(plain.get()), nullptr);
}

} // namespace

// What a pass left: each run as the indices of its first and past-the-last
// element, its position and extent; the first run changed and the tail
// start as indices (the run count for none).
struct PassResult
{
    std::vector<std::vector<double>> runs;
    long firstChanged = 0;
    long tail = 0;
    bool operator==(const PassResult&) const = default;
};

PassResult Described(CTextElementList& elements, CTextRunList& runs, TextRunPos firstChanged, TextRunPos tail)
{
    const auto index = [&elements](TextElementPos at)
    { return static_cast<double>(std::distance(elements.begin(), at)); };
    PassResult result;
    for (const CTextRun& run : runs)
        result.runs.push_back({index(run.Begin()), index(run.End()), run.Position().X(), run.Position().Y(),
                               run.Width(), run.Height()});
    result.firstChanged = std::distance(runs.begin(), firstChanged);
    result.tail = std::distance(runs.begin(), tail);
    return result;
}

// Typed at its end a character at a time, a text is laid out by
// FormatAppended exactly as a whole pass over the same runs lays it out:
// the lines, where they stand and the changes reported, whichever way the
// formatter breaks it, along widths or heights, into lines of a few or of
// many characters. Glyphs are of three widths; "W" is wider than some
// lines.
TEST(Formatters, TypingAtTheEndLaysOutAsAWholePassDoes)
{
    const std::string texts[] = {
        "one word growing longer than any line can hold and then some more",
        "short words on a line, then more short words wrapping line after line",
        "Wide Words Wrap Where They Will",
        "  leading blanks, then   runs of blanks   and trailing ones      ",
        "lines\nbroken\r\nby hand\n\nand a  longwordlongwordlongword after them\r",
        "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa then words that fit again",
        "\n\n  starting with breaks",
    };
    for (const std::string& text : texts)
    {
        for (const double bound : {0.05, 0.25, 0.55, 1.0, 2.5})
        {
            for (const double angle : {0.0, 90.0})
            {
                for (const bool wrap : {true, false})
                {
                    SCOPED_TRACE(text + " in " + std::to_string(bound) + (wrap ? " by words" : " by characters") +
                                 " at " + std::to_string(angle));
                    const CTextElementList glyphs = Glyphs(text, "W");
                    CTextElementList typed;
                    CTextRunList typedRuns;
                    std::unique_ptr<CFormatter> typing = wrap ? std::make_unique<CWordWrapFormatter>()
                                                              : std::make_unique<CFormatter>();
                    for (const auto& glyph : glyphs)
                    {
                        // The whole pass starts from the runs as typing found
                        // them too.
                        CTextRunList wholeRuns = CopyRuns(typedRuns, typed, typed);
                        typed.push_back(glyph->Clone());
                        TextRunPos firstChanged;
                        const TextRunPos tail = typing->FormatAppended(bound, typed.begin(), typed.end(), typedRuns,
                                                                       &firstChanged, angle);
                        std::unique_ptr<CFormatter> whole = wrap ? std::make_unique<CWordWrapFormatter>()
                                                                 : std::make_unique<CFormatter>();
                        TextRunPos wholeChanged;
                        const TextRunPos wholeTail =
                            whole->Format(bound, typed.begin(), typed.end(), wholeRuns, &wholeChanged, angle);
                        ASSERT_EQ(Described(typed, typedRuns, firstChanged, tail),
                                  Described(typed, wholeRuns, wholeChanged, wholeTail))
                            << typed.size() << " characters";
                    }
                }
            }
        }
    }
}
