// The DWF driver's load of a DWF package or W2D stream, through its ff*
// entry points in the kernel's storage mode: every input must come back
// with a status of the protocol, and the rasters it writes out are removed.

#include "crvdrv.h"
#include "crvkrnl.h"
#include "scratch_file.h"
#include "standin_whip.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern "C"
{
    FFVersionInfo* ffVersion(void);
    int ffInit(int kernelArgument, const char* fileName, void** context, int value);
    int ffValid(void* context);
    int ffPages(void* context, int* pageCount);
    int ffHeader(void* context, FFImageHeader* header, int value);
    int ffContext(void* context, int value);
    int ffLoad(void* context, int value);
    int ffExit(void* context);
}

namespace
{

// The driver's rasters go to a directory of the target's own, emptied after each input.
std::string g_rasterDirectory;

void EmptyRasterDirectory()
{
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(g_rasterDirectory, ignored))
        std::filesystem::remove(entry.path(), ignored);
}

// Takes the overlay files the driver hands over, and removes them.
class CDiscardingStorage : public CVuiStorage
{
public:
    int AddImage(const char* fileName, int) override
    {
        std::remove(fileName);
        return ++m_next;
    }
    int AddScanline(int, const uint8_t*, int) override { return 1; }
    void* SetPalette(int, const void*, int) override { return this; }
    int SetRasterSize(int, int, int) override { return 1; }

private:
    int m_next = 0;
};

bool KnownStatus(int status)
{
    switch (status)
    {
        case FF_OK:
        case FF_OUT_OF_MEMORY:
        case FF_OUT_OF_CACHE:
        case FF_CANNOT_OPEN:
        case FF_CORRUPT:
        case FF_UNSUPPORTED:
        case FF_NO_IMAGE:
        case FF_BAD_LAYER:
        case FF_BAD_PAGE:
        case FF_BAD_LAYER_HANDLE:
        case FF_BAD_ENTITY:
        case FF_BAD_LIMITS:
        case FF_NO_LINE_STYLES:
            return true;
        default:
            return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Small enough that one input cannot hold the fuzzer for long.
    StandInWhipLimits limits;
    limits.maxPackageBytes = 8 << 20;
    limits.maxEntryBytes = 8 << 20;
    limits.maxInflatedBytes = 16 << 20;
    limits.maxPoints = 1 << 16;
    limits.maxRasterBytes = 1 << 20;
    StandInWhipSetLimits(limits);
    char directory[] = "/tmp/keplan_dwf_fuzz_XXXXXX";
    if (!mkdtemp(directory))
        std::abort();
    g_rasterDirectory = directory;
    setenv("TMPDIR", directory, 1);
    std::atexit(
        []
        {
            std::error_code ignored;
            std::filesystem::remove_all(g_rasterDirectory, ignored);
        });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!WriteScratch(data, size))
        return 0;
    static CDiscardingStorage storage;
    vui_setstorage(1, &storage);
    vui_setstoragehandle(1);
    // The last byte's high half picks the sheet: the samples' last bytes (a
    // line end, a package's zero) pick the first.
    int sheet = size > 0 ? data[size - 1] >> 4 : 0;
    void* context = nullptr;
    int status = ffInit(1, ScratchPath().c_str(), &context, sheet);
    int pages = 0;
    FFImageHeader header{};
    if (status == FF_OK)
        status = ffValid(context);
    if (status == FF_OK)
        status = ffPages(context, &pages);
    if (status == FF_OK)
        status = ffHeader(context, &header, 0);
    if (status == FF_OK &&
        !(header.extents[0] <= header.extents[2] && header.extents[1] <= header.extents[3]))
        __builtin_trap();
    if (status == FF_OK)
        status = ffContext(context, 1);
    if (status == FF_OK)
        status = ffLoad(context, 0);
    if (context)
        ffExit(context);
    vui_setstorage(0, nullptr);
    EmptyRasterDirectory();
    if (!KnownStatus(status))
        __builtin_trap();
    return 0;
}
