// The viewer program's list file: split into lines as the view reads it,
// every line read into the names it holds, none longer than the line, no
// quote kept. A list that is taken holds no line longer than a file name.

#include "ListFile.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    std::string problem;
    if (!SplitListFile(text, lines, problem))
    {
        if (problem.empty() || !lines.empty())
        {
            std::abort();
        }
        return 0;
    }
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
        if (line.size() > PATH_MAX || names.size() > line.size() || names.find('"') != std::string::npos)
        {
            std::abort();
        }
    }
    return 0;
}
