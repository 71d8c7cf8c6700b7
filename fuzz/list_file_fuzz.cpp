// The viewer program's list file: every line read into the names it holds,
// none longer than the line, no quote kept.

#include "ListFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    bool first = true;
    for (size_t start = 0; start <= text.size();)
    {
        size_t end = text.find('\n', start);
        const std::string line =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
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
        if (names.size() > line.size() || names.find('"') != std::string::npos)
        {
            std::abort();
        }
        if (end == std::string::npos)
        {
            break;
        }
        start = end + 1;
    }
    return 0;
}
