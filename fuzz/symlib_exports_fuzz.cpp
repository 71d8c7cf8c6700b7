// The symbol library's calls on each input: its symbols listed and the first
// few streamed, the palette, extents, inch factor, overlay placement and the
// binary data of the first objects. A drawing that does not load is the
// calls' documented answer (their failure values).

#include "opendwg.h"
#include "scratch_file.h"
#include "tamblor.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

long long g_sum = 0;

void TakeName(const void* blockHeader, void* user)
{
    auto* names = static_cast<std::vector<std::string>*>(user);
    if (names->size() < 3)
        names->emplace_back(static_cast<const char*>(blockHeader) + kDwgBlockName);
}

int TakeGeometry(const void* header, const void* record, void*, double scaleX, double scaleY, int isStroke,
                 int lastOfRun, int filled, int isText)
{
    double x;
    std::memcpy(&x, record, sizeof x);
    g_sum += static_cast<const unsigned char*>(header)[0] + (std::isnan(x) ? 0 : 1) + isStroke + lastOfRun + filled + isText +
             (scaleX == scaleY ? 1 : 0);
    return 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const CScratchFile scratch(data, size);
    if (!scratch.Written())
        return 0;
    const std::string& path = scratch.Path();
    // The toolkit only opens its init file: the input serves.
    const char* init = path.c_str();

    std::vector<std::string> names;
    if (!GetSymbolNames(init, path.c_str(), &TakeName, &names))
        return 0;
    for (const std::string& name : names)
        GetSymbolGeometry(init, path.c_str(), name.c_str(), &TakeGeometry, nullptr);

    SymbolPaletteEntry entries[256];
    int count = 0;
    GetPaletteForLibrary(init, path.c_str(), entries, &count, 256);
    double extents[4];
    GetExtents(init, path.c_str(), extents);
    GetInchesTranslationFactor(init, path.c_str());
    double point[2], values[4] = {4.0, 0, 0, 0};
    int flag = 0;
    GetCadOverlayData(init, path.c_str(), point, values, &flag);

    for (const char* handle : {"#30", "#A0"})
    {
        std::string reference = path + handle;
        int length = 0;
        std::free(GetBlobData(reference.data(), length));
    }
    return 0;
}
