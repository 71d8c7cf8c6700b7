// The viewer program's command line: arguments (NUL between them) parsed
// into its switches, and the list file it names (the text after the first
// empty argument) split into lines and read into names, as the view reads it.
// Every name the line gives is one of its arguments; -s is seen exactly
// when given; no list-file name is longer than its line or keeps a quote.

#include "KeplanCommandLineInfo.h"
#include "ListFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

void Check(bool good)
{
    if (!good)
    {
        std::abort();
    }
}

void ReadList(const std::string& text)
{
    std::vector<std::string> lines;
    std::string problem;
    Check(SplitListFile(text, lines, problem) == problem.empty());
    bool first = true;
    for (const std::string& line : lines)
    {
        std::string names;
        if (first)
        {
            const CListFileLine1 parsed = ParseListFileFirstLine(line);
            names = parsed.document + parsed.editMarkup;
            first = false;
        }
        else
        {
            names = ParseListFileReviewLine(line);
        }
        Check(names.size() <= line.size() && names.find('"') == std::string::npos);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> arguments = {"keplan"};
    std::string listText;
    for (size_t start = 0; start <= input.size();)
    {
        size_t end = std::min(input.find('\0', start), input.size());
        std::string argument = input.substr(start, end - start);
        if (argument.empty() && end < input.size())
        {
            listText = input.substr(end + 1);
            break;
        }
        arguments.push_back(argument);
        start = end + 1;
    }

    CWinApp app("Keplan");
    app.m_arguments = arguments;
    CKeplanCommandLineInfo line;
    app.ParseCommandLine(line);
    CCommandLineInfo plain;
    app.ParseCommandLine(plain);

    const auto given = [&](const CString& name)
    {
        return name.IsEmpty() ||
               std::find(arguments.begin() + 1, arguments.end(), name.str()) != arguments.end();
    };
    Check(given(line.listFile) && given(line.editMarkup) && given(line.reviewMarkup) && given(line.document));
    const bool single =
        std::any_of(arguments.begin() + 1, arguments.end(),
                    [](const std::string& argument)
                    { return argument.size() > 1 && argument[0] == '-' && argument[1] == 's'; });
    Check(line.singleInstance == single);
    Check(given(plain.m_strFileName));

    if (!line.listFile.IsEmpty())
    {
        ReadList(listText);
    }
    return 0;
}
