// DWF 6 packages: the ZIP, the manifest and descriptors, then the first
// sheet's stream. Inputs that do not start as a package are given the
// package header, so that the ZIP reader sees every input.

#include "whip_fuzz_support.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const char kHeader[] = "(DWF V06.00)";
    if (size >= 14 && std::memcmp(data, "(DWF", 4) == 0 && data[12] == 'P' && data[13] == 'K')
    {
        whip_fuzz::Run(data, size);
        return 0;
    }
    std::vector<std::uint8_t> package(kHeader, kHeader + 12);
    package.insert(package.end(), data, data + size);
    whip_fuzz::Run(package.data(), package.size());
    return 0;
}
