// The values of crvdrv.ini as the kernel binding reads them: the driver
// list of [crvkrnl] (extensions to driver libraries beside the ini) and the
// values a driver asks the kernel for (any section). Each input is a
// crvdrv.ini; a small document of a known format, under an extension the
// input picks, is then loaded as a document of a kernel bound to that list
// and rendered as a view paints (the libraries are bound by file name from
// the build's driver folder only, as the host binds them); rasters a driver
// writes are read back as overlay images read them.
//
// In the control's mode the values are also read as the control reads them:
// the rasters a driver writes and the document itself become overlay
// images of the control's registry, each read through the driver its
// extension names in [idrivers]; and the companions of a CAD drawing are
// named from [CadHybrid].
//
// Input: a byte picking the document and its extension (its top bit the
// control's mode), then the ini text.

#include "kern.h"
#include "overlay_image.h"
#include "paths.h"
#include "viewing_fuzz_support.h"

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

struct Document
{
    const char* seed; // under fuzz/seeds
    const char* extension;
    std::vector<char> bytes;
};

std::vector<Document>& Documents()
{
    static std::vector<Document> documents = {
        {"raster/bilevel.png", "png", {}}, {"raster/two-pages.tif", "tif", {}},
        {"raster/rgb-24.bmp", "bmp", {}},  {"w2d/circles.w2d", "w2d", {}},
        {"w2d/images.w2d", "dwf", {}},     {"raster/palette.png", "xyz", {}},
    };
    return documents;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    for (Document& document : Documents())
    {
        std::ifstream in(std::string(KEPLAN_FUZZ_SEED_DIR) + "/" + document.seed, std::ios::binary);
        document.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (document.bytes.empty())
            __builtin_trap();
    }
    // The control finds crvdrv.ini on the search path: an input's directory
    // comes first there, then the driver folder, whose libraries [idrivers]
    // names by bare name.
    {
        viewing_fuzz::CInputDirectory directory;
        const char* path = std::getenv("PATH");
        const std::string ini = directory.Write("crvdrv.ini", "", 0);
        if (ini.empty())
            __builtin_trap();
        const std::string searched =
            ini.substr(0, ini.rfind('/')) + ":" + KEPLAN_DRIVER_DIR + ":" + (path != nullptr ? path : "");
        setenv("PATH", searched.c_str(), 1);
        CreateKern(nullptr);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The reader does not depend on the length of its lines past a few
    // hundred bytes: small files keep the runs fast.
    if (size < 1 || size > 16384)
        return 0;
    const bool control = (data[0] & 0x80) != 0;
    const Document& document = Documents()[(data[0] & 0x7F) % Documents().size()];
    viewing_fuzz::CInputDirectory directory;
    const std::string ini = directory.Write("crvdrv.ini", data + 1, size - 1);
    const std::string file = directory.Write(std::string("document.") + document.extension,
                                             document.bytes.data(), document.bytes.size());
    if (ini.empty() || file.empty())
        return 0;
    if (!control)
    {
        viewing_fuzz::COverlayStorage storage;
        viewing_fuzz::View(ini, file, 0, 0, &storage);
        return 0;
    }
    CKernStorage storage;
    viewing_fuzz::View(ini, file, 0, 0, &storage);
    COverlayImageRegistry* registry = GetOverlayImageRegistry();
    registry->Add(file.c_str(), 0);
    for (int id = 1; COverlayImage* image = registry->FindById(id); ++id)
        viewing_fuzz::g_sink = image->Load() + image->GetPageCount();
    DeleteOverlayImageRegistry();
    for (const std::string& name : HybridCompanionNames(ini.c_str(), file.c_str()))
        viewing_fuzz::g_sink = long(name.size());
    return 0;
}
