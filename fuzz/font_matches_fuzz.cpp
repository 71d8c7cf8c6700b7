// The fonts' kept answers: a file that reads must write back in a form that
// reads again to the same text.

#include "gdi_font_matches_p.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    gdi::CKeptFontMatches kept;
    if (!kept.Parse(std::string_view(reinterpret_cast<const char*>(data), size)))
    {
        return 0;
    }
    const std::string written = kept.Text();
    gdi::CKeptFontMatches again;
    if (!again.Parse(written) || again.Text() != written)
    {
        std::abort();
    }
    return 0;
}
