// The registry's files: a file that reads must write back in a form that
// reads again to the same text.

#include "registry_p.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    win32registry::Key root;
    if (!win32registry::ParseHive(std::string(reinterpret_cast<const char*>(data), size), root))
    {
        return 0;
    }
    std::string written = win32registry::WriteHive(root);
    win32registry::Key again;
    if (!win32registry::ParseHive(written, again) || win32registry::WriteHive(again) != written)
    {
        std::abort();
    }
    return 0;
}
