/*
 * Parses the viewer's plain-text page format into a TextDocument. An optional leading "#pagesize"
 * line sets the page size in twips. The rest is split character by character into lines, and each
 * form feed opens a new page. Input is bounded by byte size and page count, and any failure leaves
 * its reason in error.
 */
#include "text_document.h"

#include <charconv>

namespace sccvw
{

namespace
{

constexpr std::string_view kPageSize = "#pagesize";

// Skips blanks, reads one whole number and advances rest past it. from_chars stops at the first
// non-digit, so "12240x" leaves "x" for the caller's trailing check.
bool ReadTwips(std::string_view& rest, int& value)
{
    size_t start = rest.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return false;
    rest.remove_prefix(start);
    auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (error != std::errc() || value < 1 || value > kMaxPageTwips)
        return false;
    rest.remove_prefix(size_t(end - rest.data()));
    return true;
}

} // namespace

bool ReadTextDocument(std::string_view text, TextDocument& document, std::string& error)
{
    // The reset comes first so that a failed read never keeps fields from an earlier document.
    document = TextDocument();
    if (text.size() > kMaxDocumentBytes)
    {
        error = "the document is larger than " + std::to_string(kMaxDocumentBytes) + " bytes";
        return false;
    }
    if (text.substr(0, kPageSize.size()) == kPageSize)
    {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        std::string_view rest = line.substr(kPageSize.size());
        if (!ReadTwips(rest, document.width) || !ReadTwips(rest, document.height) ||
            rest.find_first_not_of(" \t") != std::string_view::npos)
        {
            error = "line 1: \"#pagesize\" wants a width and a height in twips, 1 to " +
                    std::to_string(kMaxPageTwips);
            return false;
        }
        // Drops the header line and its newline. A header with no newline consumes all the text,
        // which leaves a single empty page.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    document.pages.emplace_back();
    std::string line;
    auto endLine = [&]
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        document.pages.back().push_back(std::move(line));
        line.clear();
    };
    for (char c : text)
    {
        if (c == '\n')
            endLine();
        else if (c == '\f')
        {
            // An empty partial line is not kept, so "a\n\fb" gives the pages {"a"} and {"b"}.
            if (!line.empty())
                endLine();
            // The check comes before emplace_back, so there are never more than kMaxPages pages.
            if (document.pages.size() == kMaxPages)
            {
                error = "more than " + std::to_string(kMaxPages) + " pages";
                return false;
            }
            document.pages.emplace_back();
        }
        else
            line += c;
    }
    if (!line.empty())
        endLine();
    return true;
}

} // namespace sccvw
