// Run lists as the kernel hands them to the raster writers, and rectangles
// and spans of any extent: whatever they hold, nothing outside the target's
// pixels (guard bytes, row padding) may change.

#include "draw/dibloaf.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

// Runs each raster writer or the rectangle fill once on a target of fuzzed depth, size and
// background, surrounded by guard bytes. All memory starts as 0xA5, and after the write and an
// optional span call, every changed bit must belong to a pixel; guards and row padding must keep
// their old bits.
const VuiDrawHook kWriters[] = {
    RasterVertRuns8,      RasterHorzRuns8,      RasterVertColorRuns8, RasterHorzColorRuns8, RasterVertRuns4,
    RasterHorzRuns4,      RasterVertColorRuns4, RasterHorzColorRuns4, RasterVertRuns1,      RasterHorzRuns1,
    RasterVertColorRuns1, RasterHorzColorRuns1, FillRectInRaster,
};
constexpr size_t kWriterCount = sizeof kWriters / sizeof kWriters[0];
constexpr size_t kGuard = 64;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 5)
        return 0;
    int depth = data[0] % 3;
    int width = data[1] % 41, height = data[2] % 41;
    int background = data[3];
    const VuiDrawHook writer = kWriters[data[4] % kWriterCount];
    int bits = depth == RASTER_DEPTH_1 ? 1 : depth == RASTER_DEPTH_4 ? 4 : 8;
    // Rows pad to four bytes: width 5 at 4 bits is 20 bits, giving a stride of 4.
    int stride = (width * bits + 31) / 32 * 4;

    // Leftover bytes become native ints; a trailing partial int is dropped.
    std::vector<int> values((size - 5) / 4);
    if (!values.empty())
        std::memcpy(values.data(), data + 5, values.size() * 4);
    int position = values.empty() ? 0 : values.front();
    // The kernel always ends its lists.
    values.insert(values.end(), {-1, -1, -1});

    std::vector<uint8_t> memory(kGuard + size_t(stride * height) + kGuard, 0xA5);
    const std::vector<uint8_t> before = memory;
    RasterSetTarget(depth, memory.data() + kGuard, stride, width, height, background, 0);
    DrawRecord record{};
    record.colorIndex = record.colorIndexCopy = background ^ 0x5A;
    // With more than four values, the first one is only the position and the list starts after it.
    record.shape.runs.runs = values.data() + (values.size() > 4 ? 1 : 0);
    record.shape.runs.position = position;
    if (writer == FillRectInRaster)
        for (size_t i = 0; i < 4 && i < values.size(); ++i)
            record.shape.words[i] = values[i];
    writer(&record);
    const RasterTarget& target = GetRasterTarget();
    if (target.span && values.size() >= 3)
        target.span(values[0], values[1], values[2]);

    for (size_t bit = 0; bit < memory.size() * 8; ++bit)
    {
        size_t byte = bit / 8;
        if (((memory[byte] ^ before[byte]) & (0x80 >> bit % 8)) == 0)
            continue;
        // Bits count from the high bit, so with width 5 at 4 bits, columns 20 to 31 of each row
        // are padding, and a change there aborts.
        bool pixel = byte >= kGuard && byte < kGuard + size_t(stride * height) &&
                     (byte - kGuard) % size_t(stride) * 8 + bit % 8 < size_t(width * bits);
        if (!pixel)
            std::abort();
    }
    return 0;
}
