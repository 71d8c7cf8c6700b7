// The raster driver's readers: each page of a file (up to two) read row by
// row and encoded, and the encoded rows read back as the kernel reads them,
// which must always succeed within the raster's width. Only the readers'
// documented statuses may refuse a file.

#include "document_model.h"
#include "raster_reader.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto bytes = std::make_shared<const std::vector<uint8_t>>(data, data + size);
    crvraster::RasterFormat format = crvraster::FormatOf(bytes->data(), bytes->size());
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
            if (status != crvraster::kRasterCorrupt && status != crvraster::kRasterUnsupported && status != 19)
                __builtin_trap();
            continue;
        }
        const crvraster::RasterLayout& layout = source->Layout();
        if (!layout.bilevel && (layout.palette.empty() || layout.palette.size() > 256))
            __builtin_trap();
        crv::Raster raster;
        raster.width = layout.width;
        raster.height = layout.height;
        raster.colour = !layout.bilevel;
        raster.palette.assign(layout.palette.size(), 0);
        raster.rowStart.push_back(0);
        std::vector<uint8_t> row(source->RowBytes()), encoded;
        for (int y = 0; y < layout.height && budget > 0; ++y, budget -= layout.width)
        {
            if (!source->ReadRow(row.data()))
                break;
            if (layout.bilevel)
                crvraster::EncodeTwoColourRow(row.data(), layout.width, encoded);
            else
                crvraster::EncodeColourRow(row.data(), layout.width, encoded);
            std::string bad;
            size_t first = raster.runs.size();
            if (!crv::AppendRasterRow(raster, encoded.data(), encoded.size(), bad))
                __builtin_trap();
            for (size_t i = first; i < raster.runs.size(); ++i)
                if (raster.runs[i].start < 0 || raster.runs[i].end > layout.width ||
                    raster.runs[i].start >= raster.runs[i].end)
                    __builtin_trap();
            raster.runs.clear();
        }
    }
    return 0;
}
