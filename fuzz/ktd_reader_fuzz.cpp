// The .ktd reader, and the pass that draws what it read: every page at every
// orientation and draw mode, at extents and zoomed in, through hooks that
// read all the kernel hands them. Only the reader's own load code may leave.

#include "kernel_fuzz_support.h"
#include "ktd_reader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto document = std::make_shared<crv::Document>();
    std::string message;
    int code = crv::ReadKtd(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.ktd",
                            *document, message);
    if (code != 0)
    {
        if (code != crv::kLoadCorrupt || !document->pages.empty())
            __builtin_trap();
        return 0;
    }
    kernel_fuzz::DrawDocument(document);
    return 0;
}
