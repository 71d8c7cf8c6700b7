// The DWF driver on a DWF package or W2D stream, by the roads a user's file
// takes: loaded as a document through the kernel's input-driver table,
// attached and drawn into a bitmap, the rasters it writes read back as
// overlay images read them, once by the target's own storage and once by
// the control's (its storage, its overlay images loaded and drawn, the
// sheet let go and read again as paging does); and,
// when the flags ask, run alone in the kernel's storage mode as an overlay
// image runs it. Every load comes back
// with a status of the protocol and leaves the temporary directory as it
// found it.
//
// The input is one byte of flags, then the file:
//   bit 0     UseTTF on: plain text records become TrueType text
//   bit 1     the cdl setting on
//   bits 2-3  the viewport's orientation
//   bit 4     the storage-mode road as well
//   bits 5-7  the sheet (the page of the document, the driver's page)
// New settings take bytes after the flags behind a bit that says they are
// there (none is free), so that older inputs keep their meaning.

#include "draw/overlay_draw_request.h"
#include "kern.h"
#include "overlay_image.h"
#include "standin_whip.h"
#include "viewing_fuzz_support.h"

#include <stdlib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace
{

enum Flags : uint8_t
{
    kUseTrueType = 1 << 0,
    kCdl = 1 << 1,
    kOrientationShift = 2,
    kStorageMode = 1 << 4,
    kSheetShift = 5,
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

std::string DriverIni(uint8_t flags)
{
    return std::string("[crvkrnl]\ndwf=libCorvDwf.so\nw2d=libCorvDwf.so\n[DWF]\nUseTTF=") +
           (flags & kUseTrueType ? "true" : "false") + "\n[cdl_section]\ncdl=" + (flags & kCdl ? "true" : "false") +
           "\n";
}

// The control's storage: every raster the driver hands over becomes an
// overlay image of the process's registry; the identifiers are kept so that
// the images can be drawn and let go after the input.
class CControlStorage : public CKernStorage
{
public:
    int AddImage(const char* fileName, int deleteFlag) override
    {
        const int id = CKernStorage::AddImage(fileName, deleteFlag);
        m_ids.push_back(id);
        return id;
    }
    const std::vector<int>& Ids() const { return m_ids; }

private:
    std::vector<int> m_ids;
};

int AnyRuns(DrawRecord*)
{
    return 0;
}

// Draws each image as a view draws an overlay: the first draw loads it
// through the driver its extension names in [idrivers], in the kernel's
// storage mode, and its raster entity draws the rows; then the image goes,
// and with it the file it was handed over to delete.
void DrawAndRelease(const CControlStorage& storage)
{
    COverlayImageRegistry* registry = GetOverlayImageRegistry();
    std::array<VuiDrawHook, VUI_DRAW_SLOTS> table{};
    table[VUI_DRAW_VERT_RUNS] = table[VUI_DRAW_HORZ_RUNS] = &AnyRuns;
    table[VUI_DRAW_VERT_COLOR_RUNS] = table[VUI_DRAW_HORZ_COLOR_RUNS] = &AnyRuns;
    CViewPalette palette;
    palette.Init(256, 1, 1);
    for (const int id : storage.Ids())
    {
        if (COverlayImage* image = registry->FindById(id))
        {
            COverlayDrawRequest request;
            request.drawTable = table.data();
            request.palette = &palette;
            request.corners[2] = 64;
            request.corners[3] = 48;
            request.placement = {0, 0, 64, 48};
            image->Draw(request);
        }
        registry->RemoveById(id);
    }
}

// The control's kernel and a driver list whose [idrivers] read the rasters
// the DWF driver writes with the raster driver, found on the search path as
// the control finds its crvdrv.ini.
bool StartControlKernel()
{
    char drawn[] = "/tmp/keplan_fuzz_ini_XXXXXX";
    if (!mkdtemp(drawn))
        return false;
    const std::string raster = std::string("01") + KEPLAN_DRIVER_DIR + "/libcrvraster.so,Rasters\n";
    std::ofstream(std::string(drawn) + "/crvdrv.ini") << "[idrivers]\npng=" << raster << "jpg=" << raster
                                                     << "bmp=" << raster;
    const char* path = std::getenv("PATH");
    setenv("PATH", (std::string(drawn) + (path != nullptr ? std::string(":") + path : std::string())).c_str(), 1);
    CreateKern();
    return GetKern() != nullptr;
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
    // Bound before the first input, so that their coverage is there from the start.
    if (!viewing_fuzz::CDriverLibrary::Get("libCorvDwf.so") || !viewing_fuzz::CDriverLibrary::Get("libcrvraster.so"))
        __builtin_trap();
    if (!StartControlKernel())
        __builtin_trap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t flags = data[0];
    const int sheet = flags >> kSheetShift;
    viewing_fuzz::CInputDirectory directory;
    const std::string ini = DriverIni(flags);
    const std::string iniPath = directory.Write("crvdrv.ini", ini.data(), ini.size());
    const std::string file = directory.Write("drawing.dwf", data + 1, size - 1);
    if (iniPath.empty() || file.empty())
        return 0;
    const size_t written = directory.Held().size();
    {
        viewing_fuzz::COverlayStorage storage;
        viewing_fuzz::View(iniPath, file, sheet, (flags >> kOrientationShift) & 3, &storage);
    }
    {
        CControlStorage storage;
        viewing_fuzz::View(iniPath, file, sheet, (flags >> kOrientationShift) & 3, &storage, true);
        DrawAndRelease(storage);
    }
    if (flags & kStorageMode)
    {
        viewing_fuzz::COverlayStorage storage;
        vui_setstorage(1, &storage);
        vui_setstoragehandle(1);
        int status = viewing_fuzz::CDriverLibrary::Get("libCorvDwf.so")->RunDirect(file, sheet);
        vui_setstorage(0, nullptr);
        if (!KnownStatus(status))
            __builtin_trap();
    }
    // The rasters the driver wrote went with the document or the overlay images.
    if (directory.Held().size() != written)
        __builtin_trap();
    return 0;
}
