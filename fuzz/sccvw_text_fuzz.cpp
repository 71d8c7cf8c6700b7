// The office viewer stand-in's text documents: read, or refused with a
// reason; what is read has a page at least and a size within its bounds.

#include "text_document.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    sccvw::TextDocument document;
    std::string error;
    if (!sccvw::ReadTextDocument(std::string_view(reinterpret_cast<const char*>(data), size), document,
                                 error))
    {
        if (error.empty())
            __builtin_trap();
        return 0;
    }
    if (document.pages.empty() || document.pages.size() > sccvw::kMaxPages || document.width < 1 ||
        document.height < 1 || document.width > sccvw::kMaxPageTwips ||
        document.height > sccvw::kMaxPageTwips)
        __builtin_trap();
    return 0;
}
