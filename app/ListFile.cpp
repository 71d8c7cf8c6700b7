#include "ListFile.h"

namespace
{

bool Blank(char ch)
{
    return ch == ' ' || ch == '\t';
}

// The line up to its first blank outside quotes, cut at the commas outside
// quotes into at most `fields` parts (the last keeps the commas after it);
// whether a comma was met.
std::vector<std::string> Fields(const std::string& line, size_t fields, bool* comma)
{
    std::vector<std::string> parts(1);
    bool quoted = false;
    *comma = false;
    for (char ch : line)
    {
        if (ch == '"')
        {
            quoted = !quoted;
            continue;
        }
        if (!quoted && Blank(ch))
        {
            break;
        }
        if (!quoted && ch == ',' && parts.size() < fields)
        {
            *comma = true;
            parts.emplace_back();
            continue;
        }
        parts.back() += ch;
    }
    return parts;
}

} // namespace

CListFileLine1 ParseListFileFirstLine(const std::string& line)
{
    bool comma = false;
    std::vector<std::string> parts = Fields(line, 4, &comma);
    CListFileLine1 result;
    if (!comma)
    {
        result.editMarkup = parts.front();
        return result;
    }
    result.document = parts.front();
    if (parts.size() == 4)
    {
        result.editMarkup = parts[3];
    }
    return result;
}

std::string ParseListFileReviewLine(const std::string& line)
{
    bool comma = false;
    return Fields(line, 1, &comma).front();
}
