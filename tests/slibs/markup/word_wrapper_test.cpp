/*
 * Checks how CWordWrapper splits text into lines. A recorder subclass collects each line handed to
 * EmitLine along with its last-line flag, and table cases compare the collected lines for a given
 * width. A second test checks that CStreamWordWrapper writes each line followed by a newline.
 */
#include "word_wrapper.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace
{

// Keeps every emitted line in order and fails the running test if any line arrives after one
// flagged as last.
class CLineRecorder : public CWordWrapper
{
public:
    bool EmitLine(const std::string& line, bool last) override
    {
        EXPECT_FALSE(m_sawLast) << "a line after the last one";
        m_sawLast = last;
        m_lines.push_back(line);
        return true;
    }

    std::vector<std::string> m_lines;
    bool m_sawLast = false;
};

TEST(WordWrapper, BreaksBetweenWordsAndCutsLongWords)
{
    struct Case
    {
        std::string text;
        int width;
        std::vector<std::string> lines;
    };
    // Worked case: "abcdefghij" at width 4 has no space to break at, so it is cut every 4
    // characters into "abcd", "efgh" and a shorter tail "ij".
    const Case cases[] = {
        {"abc def", 3, {"abc", "def"}},
        {"abc def", 7, {"abc def"}},
        {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
        {"", 72, {""}},
        // Only white space: one empty line.
        {" \t\r\n \r\n\n", 72, {""}},
        // White space between words stays as it is and counts.
        {"ab \t cd", 7, {"ab \t cd"}},
        {"ab \t cd", 6, {"ab", "cd"}},
        {"ab\ncd ef", 5, {"ab\ncd", "ef"}},
        {"  lead", 72, {"lead"}},
        // A width below 1 takes one character a line rather than none.
        {"ab", 0, {"a", "b"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        CLineRecorder recorder;
        recorder.Wrap(c.text, c.width);
        EXPECT_EQ(recorder.m_lines, c.lines);
        // The final emitted line must carry the last flag, even for empty or all-space input that
        // yields one empty line.
        EXPECT_TRUE(recorder.m_sawLast);
    }
}

TEST(WordWrapper, StreamWrapperWritesEachLineWithALineBreak)
{
    std::ostringstream out;
    CStreamWordWrapper wrapper(out);
    wrapper.Wrap("one two three", 7);
    EXPECT_EQ(out.str(), "one two\nthree\n");
}

} // namespace
