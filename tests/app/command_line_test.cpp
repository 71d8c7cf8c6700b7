// The program's command line and its list file, as tables of cases.

#include "KeplanCommandLineInfo.h"
#include "ListFile.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace
{

// Each row's arguments follow the program's own name, as in a real argument vector, and go through
// ParseCommandLine. The rows show the rules: a switch letter stays in force for every later
// parameter until another switch comes, so the last parameter wins ("-f a.txt b.txt" gives b.txt).
// "-s" sets single instance without taking a parameter. An unknown letter such as "-x" takes every
// parameter after it. A lone "-" sets no letter, so the parameter after it is the document.
TEST(KeplanCommandLine, SwitchLettersNameWhatFollows)
{
    // One row of the table: the arguments after the program's name, and the five values the parse
    // must leave. An empty string means that field stays empty.
    struct Case
    {
        std::vector<std::string> arguments;
        const char* listFile;
        const char* editMarkup;
        const char* reviewMarkup;
        const char* document;
        bool singleInstance;
    } cases[] = {
        {{"-f", "list.txt", "-s", "doc.dwg"}, "list.txt", "", "", "doc.dwg", true},
        {{"-f", "a.txt", "b.txt"}, "b.txt", "", "", "", false},
        {{"-x", "foo", "doc.dwg"}, "", "", "", "", false},
        {{"doc.dwf", "-r", "m.mrk", "-o", "r.mrk"}, "", "m.mrk", "r.mrk", "doc.dwf", false},
        // The letter stays 'o': the last parameter is a review markup.
        {{"-r", "m.mrk", "-o", "r.mrk", "doc.dwf"}, "", "m.mrk", "doc.dwf", "", false},
        // Only '-' marks a flag: an absolute path is a parameter.
        {{"/plans/a.dwf"}, "", "", "", "/plans/a.dwf", false},
        {{"-s"}, "", "", "", "", true},
        {{"-s", "-f", "l.txt", "-s", "d.dwf"}, "l.txt", "", "", "d.dwf", true},
        {{"-", "d.dwf"}, "", "", "", "d.dwf", false},
        {{}, "", "", "", "", false},
    };
    for (const Case& c : cases)
    {
        // A new application and a new info object for each row, so that nothing one row parses can
        // leak into the next.
        CWinApp app("Keplan");
        // The program's name goes first, as argv[0]. The empty row expects no document, so the
        // parse does not read this first argument as a parameter.
        app.m_arguments = {"keplan"};
        app.m_arguments.insert(app.m_arguments.end(), c.arguments.begin(), c.arguments.end());
        CKeplanCommandLineInfo info;
        app.ParseCommandLine(info);
        // The row's arguments joined with blanks, streamed after each expectation, so that a
        // failure names the row that failed.
        std::string line;
        for (const std::string& argument : c.arguments)
        {
            line += argument + " ";
        }
        EXPECT_EQ(info.listFile.str(), c.listFile) << line;
        EXPECT_EQ(info.editMarkup.str(), c.editMarkup) << line;
        EXPECT_EQ(info.reviewMarkup.str(), c.reviewMarkup) << line;
        EXPECT_EQ(info.document.str(), c.document) << line;
        EXPECT_EQ(info.singleInstance, c.singleInstance) << line;
    }
}

// The rows show how ParseListFileFirstLine splits a line: the document is the first
// comma-separated field and the markup to edit is the fourth. A missing field leaves its value
// empty. The fourth field keeps any later commas ("a,b.mrk"). An unclosed quote runs to the end of
// the text.
TEST(KeplanListFile, TheFirstLineNamesTheDocumentAndTheMarkupToEdit)
{
    struct Case
    {
        const char* line;
        const char* document;
        const char* editMarkup;
    } cases[] = {
        {"doc.dwf,x,y,doc.mrk", "doc.dwf", "doc.mrk"},
        // Without a ',' the whole text is the markup.
        {"only.mrk", "", "only.mrk"},
        {"doc.dwf,x,y,", "doc.dwf", ""},
        {"doc.dwf,x", "doc.dwf", ""},
        {"doc.dwf,x,y", "doc.dwf", ""},
        // Fields end at the first blank.
        {"doc.dwf,x,y,doc.mrk trailing words", "doc.dwf", "doc.mrk"},
        {"doc.dwf,x,y,a,b.mrk", "doc.dwf", "a,b.mrk"},
        {"", "", ""},
        // A field in quotes holds blanks and commas; the quotes go.
        {"\"/plans/1 - IRD Addition.dwf\",x,y,\"/marks/my, markup.mrk\" note", "/plans/1 - IRD Addition.dwf",
         "/marks/my, markup.mrk"},
        {"\"a b.mrk\"", "", "a b.mrk"},
        {"\"unclosed, quote.dwf", "", "unclosed, quote.dwf"},
    };
    for (const Case& c : cases)
    {
        CListFileLine1 line = ParseListFileFirstLine(c.line);
        EXPECT_EQ(line.document, c.document) << c.line;
        EXPECT_EQ(line.editMarkup, c.editMarkup) << c.line;
    }
}

// A review line holds one name, running from the start to the first blank. A leading blank
// therefore gives an empty name. Commas belong to the name, and quotes let it hold blanks.
TEST(KeplanListFile, AFurtherLineNamesAMarkupToReview)
{
    struct Case
    {
        const char* line;
        const char* review;
    } cases[] = {
        {"r1.mrk", "r1.mrk"},
        {"r1.mrk and the rest", "r1.mrk"},
        {"", ""},
        {" leading.mrk", ""},
        {"a,b.mrk", "a,b.mrk"},
        {"\"/marks/review 2.mrk\" ignored", "/marks/review 2.mrk"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ParseListFileReviewLine(c.line), c.review) << c.line;
    }
}

// Lines end at each line feed, a carriage return before it dropped; a
// text past a list's size or a line longer than a file name is no list.
TEST(KeplanListFile, ItsLinesAreBoundedByAFileNameAndTheFileBySize)
{
    // A line of PATH_MAX bytes is the longest accepted; the case built one byte longer must be
    // refused with the line's number in the message.
    const std::string longest(PATH_MAX, 'n');
    // 1024 lines of 1024 bytes.
    std::string largest;
    // Each appended line is 1023 bytes plus its line feed, so each adds 1024 bytes. The loop stops
    // at the first multiple of 1024 that is not below kMaxListFileBytes.
    while (largest.size() < kMaxListFileBytes)
        largest += std::string(1023, 'r') + "\n";
    // In the carriage-return row, only one carriage return directly before a line feed is dropped.
    // "b\r\r\n" keeps one "\r", and a lone "\r" at the end of the text stays in its line.
    const struct
    {
        const char* what;
        std::string text;
        std::vector<std::string> lines;
        std::string problem;
    } cases[] = {
        {"empty", "", {}, ""},
        {"one line without its end", "doc.dwf,,,", {"doc.dwf,,,"}, ""},
        {"carriage returns", "a\r\nb\r\r\n\nc\r", {"a", "b\r", "", "c\r"}, ""},
        {"the longest line", "d\n" + longest + "\r\n", {"d", longest}, ""},
        {"a line one byte longer", "d\n" + longest + "n\n", {},
         "its line 2 is longer than a file name may be (" + std::to_string(PATH_MAX) + " bytes)"},
        {"the largest list", largest, std::vector<std::string>(1024, std::string(1023, 'r')), ""},
        {"a byte more", largest + "\n", {},
         "it is larger than a list of files may be (" + std::to_string(kMaxListFileBytes) + " bytes)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<std::string> lines;
        std::string problem;
        // SplitListFile answers true exactly when it leaves no problem. The lines are compared
        // only in that case, because a refused text makes no promise about what lines were kept.
        EXPECT_EQ(SplitListFile(c.text, lines, problem), c.problem.empty());
        EXPECT_EQ(problem, c.problem);
        if (c.problem.empty())
        {
            EXPECT_EQ(lines, c.lines);
        }
    }
}

} // namespace
