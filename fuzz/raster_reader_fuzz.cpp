// The raster driver's readers: each page of a file (up to two) read row by
// row and encoded, and the encoded rows read back as the kernel reads them,
// which must always succeed within the raster's width. Only the readers'
// documented statuses may refuse a file. Then the file takes the user's
// roads: through the driver's entry points as a document of the kernel,
// attached and drawn into a bitmap through the run slots, and run alone in
// the kernel's storage mode as an overlay image reads it. A JPEG is read
// again on one processor, where a 4:2:0 photograph is made from its planes:
// the same rows, encoded as they are, up to the same error.

#include "document_model.h"
#include "raster_reader.h"
#include "viewing_fuzz_support.h"

#include <sched.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{

// The extension the kernel's driver list sends to the raster driver.
const char* Extension(crvraster::RasterFormat format)
{
    switch (format)
    {
        case crvraster::RasterFormat::Png:
            return "png";
        case crvraster::RasterFormat::Jpeg:
            return "jpg";
        case crvraster::RasterFormat::Tiff:
            return "tif";
        case crvraster::RasterFormat::Bmp:
            return "bmp";
        case crvraster::RasterFormat::Rtl:
            return "rtl";
        default:
            return "cal";
    }
}

void View(const std::uint8_t* data, std::size_t size, crvraster::RasterFormat format)
{
    static const std::string kIni = "[crvkrnl]\npng=libcrvraster.so\njpg=libcrvraster.so\ntif=libcrvraster.so\n"
                                    "bmp=libcrvraster.so\nrtl=libcrvraster.so\ncal=libcrvraster.so\n";
    viewing_fuzz::CInputDirectory directory;
    const std::string ini = directory.Write("crvdrv.ini", kIni.data(), kIni.size());
    const std::string file = directory.Write(std::string("raster.") + Extension(format), data, size);
    if (ini.empty() || file.empty())
        return;
    viewing_fuzz::View(ini, file, 0, int(size % 4), nullptr);
    viewing_fuzz::COverlayStorage storage;
    vui_setstorage(1, &storage);
    vui_setstoragehandle(1);
    viewing_fuzz::CDriverLibrary::Get("libcrvraster.so")->RunDirect(file);
    vui_setstorage(0, nullptr);
}

// The plain rows of page 0 up to the budget, and the error that ended them;
// encoded, each row's encoding must be that of the plain row at its place.
std::vector<std::vector<uint8_t>> JpegRows(const crvraster::RasterData& bytes, const std::vector<std::vector<uint8_t>>* plain,
                                           std::string& error)
{
    std::vector<std::vector<uint8_t>> rows;
    int status = 0;
    auto source = crvraster::OpenRaster(crvraster::RasterFormat::Jpeg, bytes, 0, status, error);
    if (!source)
        return rows;
    const crvraster::RasterLayout& layout = source->Layout();
    std::vector<uint8_t> row(source->RowBytes()), encoded, expected;
    for (int64_t y = 0, budget = int64_t(1) << 22; y < layout.height && budget > 0; ++y, budget -= layout.width)
    {
        if (!plain)
        {
            if (!source->ReadRow(row.data()))
                break;
            rows.push_back(row);
            continue;
        }
        if (!source->ReadEncodedRow(encoded))
            break;
        if (size_t(y) >= plain->size())
            __builtin_trap();
        crvraster::EncodeColourRow((*plain)[size_t(y)].data(), layout.width, expected);
        if (encoded != expected)
            __builtin_trap();
        rows.push_back((*plain)[size_t(y)]);
    }
    error = source->Error();
    return rows;
}

// Page 0 of a JPEG read plainly here and then, on one processor, encoded.
void CompareJpegOnOneProcessor(const crvraster::RasterData& bytes)
{
    cpu_set_t all, one;
    CPU_ZERO(&one);
    if (sched_getaffinity(0, sizeof all, &all) != 0)
        return;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &all))
        {
            CPU_SET(c, &one);
            break;
        }
    std::string error, oneError;
    std::vector<std::vector<uint8_t>> plain = JpegRows(bytes, nullptr, error);
    sched_setaffinity(0, sizeof one, &one);
    std::vector<std::vector<uint8_t>> encoded = JpegRows(bytes, &plain, oneError);
    sched_setaffinity(0, sizeof all, &all);
    if (encoded.size() != plain.size() || oneError != error)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!viewing_fuzz::CDriverLibrary::Get("libcrvraster.so"))
        __builtin_trap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const crvraster::RasterData bytes = crvraster::RasterBytes({data, data + size});
    crvraster::RasterFormat format = crvraster::FormatOf(*bytes);
    std::string error;
    int pages = crvraster::RasterPageCount(format, bytes, error);
    // Rows are cheap to make up: a file may name many more than it holds.
    int64_t budget = int64_t(1) << 22;
    for (int page = 0; page < std::min(pages, 2); ++page)
    {
        int status = 0;
        auto source = crvraster::OpenRaster(format, bytes, page, status, error);
        if (!source)
        {
            if (status != crvraster::kRasterCorrupt && status != crvraster::kRasterUnsupported && status != 19 &&
                status != crvraster::kRasterTooLarge)
                __builtin_trap();
            continue;
        }
        const crvraster::RasterLayout& layout = source->Layout();
        if (!layout.bilevel && (layout.palette.empty() || layout.palette.size() > 256))
            __builtin_trap();
        crv::Raster raster;
        raster.width = layout.width;
        raster.height = 1;
        raster.colour = !layout.bilevel;
        raster.palette.assign(layout.palette.size(), 0);
        std::vector<uint8_t> row(source->RowBytes()), encoded;
        std::vector<crv::RasterRun> scratch;
        for (int y = 0; y < layout.height && budget > 0; ++y, budget -= layout.width)
        {
            if (!source->ReadRow(row.data()))
                break;
            if (layout.bilevel)
                crvraster::EncodeTwoColourRow(row.data(), layout.width, encoded);
            else
                crvraster::EncodeColourRow(row.data(), layout.width, encoded);
            // Each row on its own, kept as runs or packed: its runs give the row back.
            crv::Raster one = raster;
            one.rowStart.assign(1, 0);
            std::string bad;
            if (!crv::AppendRasterRow(one, encoded.data(), encoded.size(), bad))
                __builtin_trap();
            int at = 0;
            for (const crv::RasterRun& run : one.RowRuns(0, scratch))
            {
                if (run.start < at || run.end > layout.width || run.start >= run.end)
                    __builtin_trap();
                for (int x = at; x < run.end; ++x)
                {
                    bool inRun = x >= run.start;
                    if (layout.bilevel ? bool(row[size_t(x) / 8] & (0x80 >> (x % 8))) != inRun
                                       : inRun && row[size_t(x)] != run.index)
                        __builtin_trap();
                }
                at = run.end;
            }
            for (int x = at; layout.bilevel && x < layout.width; ++x)
                if (row[size_t(x) / 8] & (0x80 >> (x % 8)))
                    __builtin_trap();
        }
    }
    if (format == crvraster::RasterFormat::Jpeg)
        CompareJpegOnOneProcessor(bytes);
    View(data, size, format);
    return 0;
}
