#pragma once

// The viewer's own document format: plain text, pages separated by form
// feeds, an optional first line "#pagesize WIDTH HEIGHT" in twips.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sccvw
{

// Bounds of what the viewer reads.
inline constexpr size_t kMaxDocumentBytes = 16u << 20;
inline constexpr size_t kMaxPages = 10000;
inline constexpr int kMaxPageTwips = 1440 * 200; // 200 inches

struct TextDocument
{
    int width = 12240; // twips
    int height = 15840;
    std::vector<std::vector<std::string>> pages; // lines, without their ends
};

// Reads the text into document (at least one page). False, with the reason,
// for text over kMaxDocumentBytes, more than kMaxPages pages, or a
// "#pagesize" line without two whole numbers from 1 to kMaxPageTwips.
bool ReadTextDocument(std::string_view text, TextDocument& document, std::string& error);

} // namespace sccvw
