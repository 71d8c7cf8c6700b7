/*
 * Wraps text into lines for a CWordWrapper subclass. Wrap walks the text word by word, builds one
 * line at a time and hands each full line, then the final one, to EmitLine; the stream subclass
 * prints each line it gets.
 */
#include "word_wrapper.h"

#include <algorithm>
#include <ostream>

namespace
{

bool IsWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

void CWordWrapper::Wrap(std::string_view text, int width)
{
    // A width of 0 would take no character and never advance.
    const std::size_t limit = static_cast<std::size_t>(std::max(width, 1));
    const std::size_t size = text.size();
    std::string line;
    std::size_t pos = 0;
    while (pos < size)
    {
        std::size_t word = pos;
        while (word < size && IsWhiteSpace(text[word]))
            ++word;
        // Only trailing white space is left, and it is dropped.
        if (word == size)
            break;
        std::size_t end = word;
        while (end < size && !IsWhiteSpace(text[end]))
            ++end;

        // The piece runs from pos, the white space before the word included.
        std::size_t count = end - pos;
        // The line never grows past limit, so the subtraction cannot wrap around; a piece that
        // does not fit sends the line out first.
        if (!line.empty() && count > limit - line.size())
        {
            EmitLine(line, false);
            line.clear();
        }
        // A fresh line skips the leading white space and cuts a long word: with width 5, "ab
        // cdefgh" gives "ab", then "cdefg", then "h".
        if (line.empty())
        {
            pos = word;
            count = std::min(end - word, limit);
        }
        line.append(text.substr(pos, count));
        pos += count;
    }
    EmitLine(line, true);
}

bool CStreamWordWrapper::EmitLine(const std::string& line, bool last)
{
    (void)last;
    m_out << line << '\n';
    return true;
}
