// The raster format driver: the nine ff* entry points over the readers,
// handing the kernel one image per page, row by row, through the dui_*
// calls.

#include "crvdrv.h"
#include "crvfile.h"
#include "raster_reader.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

using namespace crvraster;

namespace
{

// The identifier the driver interface manager learns from ffGetDriverID.
constexpr int kRasterDriverId = 4;

struct Capabilities
{
    int32_t count = 0; // this driver asks nothing of the kernel
};
const Capabilities g_capabilities;

FFVersionInfo g_version = {"Raster Image Formats", "", "1.0", &g_capabilities};

// The driver's state behind the context pointer that ffInit hands back and every later entry point
// casts back. The image is created once, by the first successful ffHeader, while the source is
// opened per page by OpenPage and dropped after each load.
struct RasterDriver
{
    DuiWord kernel = 0;
    DuiWord image = 0;
    std::string file;
    RasterData data;
    RasterFormat format = RasterFormat::Unknown;
    int pages = 0;
    // -1 while no source is open, so OpenPage cannot mistake a dropped source for the page it
    // read.
    int page = -1; // the page the source reads
    std::unique_ptr<CRasterSource> source;
    // The palette as three int32 values per entry (red, green, blue). header->colorTable points
    // into it, so each ffHeader call refills it and the pointer handed out before no longer holds.
    std::vector<int32_t> colours;
};

// Through the file layer, which hands a document's file as the kernel
// holds it: kept open, and read as the readers decode it.
RasterData OpenFile(const std::string& path)
{
    FsmFile* file = fsm_open(path.c_str(), 0);
    if (!file)
        return nullptr;
    // The duplicate, marked close-on-exec, outlives fsm_close. RasterDescriptor takes it over,
    // returning null for -1 or for a file that is not regular.
    const int descriptor = ::fcntl(file->handle, F_DUPFD_CLOEXEC, 0);
    fsm_close(file);
    return RasterDescriptor(descriptor);
}

// The source of the page, opened when the header or the load asks for another page.
int OpenPage(RasterDriver& driver, int page)
{
    // Asking again for the open page keeps its source and the rows it has already read.
    if (driver.source && driver.page == page)
        return FF_OK;
    // The old source is dropped before the new one opens. On failure driver.page keeps its old
    // number, but the null source makes the next call open again.
    driver.source.reset();
    int status = FF_OK;
    std::string error;
    driver.source = OpenRaster(driver.format, driver.data, page, status, error);
    if (!driver.source)
        return status;
    driver.page = page;
    return FF_OK;
}

} // namespace

extern "C" {

FFVersionInfo* ffVersion(void)
{
    return &g_version;
}

int ffGetDriverID(void)
{
    return kRasterDriverId;
}

// Each failure undoes what was already made, dui_exit before delete. *context is set only on
// success, so the kernel gets no half-built driver.
int ffInit(int kernelArgument, const char* fileName, void** context, int)
{
    if (!fileName || !context)
        return FF_CANNOT_OPEN;
    auto* driver = new (std::nothrow) RasterDriver;
    if (!driver)
        return FF_OUT_OF_MEMORY;
    driver->kernel = dui_init(kernelArgument);
    if (driver->kernel == 0)
    {
        delete driver;
        return FF_OUT_OF_MEMORY;
    }
    driver->file = fileName;
    driver->data = OpenFile(driver->file);
    if (!driver->data)
    {
        dui_exit(driver->kernel);
        delete driver;
        return FF_CANNOT_OPEN;
    }
    // Judged from at most the file's first 32 bytes.
    driver->format = FormatOf(*driver->data);
    *context = driver;
    return FF_OK;
}

int ffValid(void* context)
{
    auto* driver = static_cast<RasterDriver*>(context);
    if (!driver)
        return FF_UNSUPPORTED;
    // The RTL form has no reader here.
    return driver->format == RasterFormat::Unknown || driver->format == RasterFormat::Rtl ? FF_UNSUPPORTED : FF_OK;
}

int ffPages(void* context, int* pageCount)
{
    auto* driver = static_cast<RasterDriver*>(context);
    if (!driver || !pageCount)
        return FF_UNSUPPORTED;
    std::string error;
    driver->pages = RasterPageCount(driver->format, driver->data, error);
    // Any count below one, including a TIFF whose count fails, is reported as a corrupt file.
    if (driver->pages < 1)
        return kRasterCorrupt;
    *pageCount = driver->pages;
    return FF_OK;
}

int ffHeader(void* context, FFImageHeader* header, int page)
{
    auto* driver = static_cast<RasterDriver*>(context);
    if (!driver || !header)
        return FF_NO_IMAGE;
    int status = OpenPage(*driver, page);
    if (status != FF_OK)
        return status;
    const RasterLayout& layout = driver->source->Layout();
    dui_initImageInfo(DuiWord(header));
    header->kind = VUI_IMAGE_RASTER;
    header->fileName = driver->file.c_str();
    driver->colours.clear();
    for (const Rgb& c : layout.palette)
        driver->colours.insert(driver->colours.end(), {c.red, c.green, c.blue});
    // A bi-level image is given no colour table. A palette of more than two entries also marks the
    // header as colour.
    if (!layout.bilevel)
    {
        header->colorCount = int32_t(layout.palette.size());
        header->colorTable = driver->colours.data();
        if (layout.palette.size() > 2)
            header->kind |= VUI_IMAGE_COLORS;
    }
    double extents[4] = {0, 0, double(layout.width), double(layout.height)};
    std::copy(extents, extents + 4, header->extents);
    std::copy(extents, extents + 4, header->bounds);
    header->reserved88[FF_HEADER_PIXEL_WIDTH] = layout.width;
    header->reserved88[FF_HEADER_PIXEL_HEIGHT] = layout.height;
    header->reserved88[FF_HEADER_RESOLUTION_X] = layout.dpiX;
    header->reserved88[FF_HEADER_RESOLUTION_Y] = layout.dpiY;
    // Only the first header creates the image. Headers for later pages fill in the same header but
    // reuse it.
    if (driver->image == 0)
        driver->image = dui_createImage(driver->kernel, DuiWord(header));
    return driver->image != 0 ? FF_OK : FF_NO_IMAGE;
}

int ffContext(void* context, int value)
{
    auto* driver = static_cast<RasterDriver*>(context);
    if (!driver)
        return FF_UNSUPPORTED;
    dui_updateContext(driver->kernel, value);
    return FF_OK;
}

int ffLoad(void* context, int page)
{
    auto* driver = static_cast<RasterDriver*>(context);
    // ffHeader must have created the image first.
    if (!driver || driver->image == 0)
        return FF_NO_IMAGE;
    int status = OpenPage(*driver, page);
    if (status != FF_OK)
        return status;
    CRasterSource& source = *driver->source;
    const RasterLayout& layout = source.Layout();
    std::vector<uint8_t> encoded;
    dui_beginLoad(driver->kernel);
    int percent = -1;
    // The loop stops at the first failed row or the first nonzero status from dui_insertScanline,
    // and that status is returned.
    for (int y = 0; y < layout.height && status == FF_OK; ++y)
    {
        if (!source.ReadEncodedRow(encoded))
        {
            status = kRasterCorrupt;
            break;
        }
        status = dui_insertScanline(driver->image, DuiWord(encoded.data()), DuiWord(encoded.size()));
        // The percentage is shown when its tens digit changes. With a height of 250, row 24 gives
        // 25 * 100 / 250 = 10, the first value shown. Starting at -1, a first 0 matches -1 / 10 ==
        // 0 and is not shown.
        int now = int(int64_t(y + 1) * 100 / layout.height);
        if (now / 10 != percent / 10)
        {
            percent = now;
            dui_showPercent(driver->kernel, percent);
        }
    }
    dui_endLoad(driver->kernel);
    // The rows are read once; another load of the page starts again.
    driver->source.reset();
    driver->page = -1;
    return status;
}

int ffExit(void* context)
{
    auto* driver = static_cast<RasterDriver*>(context);
    if (!driver)
        return FF_OK;
    // The image is closed before the kernel session it was made in.
    if (driver->image)
        dui_closeImage(driver->image);
    if (driver->kernel)
        dui_exit(driver->kernel);
    delete driver;
    return FF_OK;
}

} // extern "C"
