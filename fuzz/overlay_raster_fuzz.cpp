// Scanlines of an overlay raster as a format driver sends them, drawn at any
// size, clip, orientation and draw-all value: every run list the hooks get
// must lie inside the visible range, in increasing order.

#include "draw/overlay_draw_request.h"
#include "overlay/RasterEntity.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace
{

// Sends rows of an overlay raster into a CRasterEntity and draws it, and every run list reaching
// the four run hooks is checked against the visible range the test works out here. The 20-byte
// header sets the mode, draw-all value, raster size, orientation, corners and clip; the bytes
// after it become the scanlines. g_low and g_high must be set before Draw, since Check reads them
// inside each hook call. A list holds values in non-decreasing order within [g_low, g_high] and
// ends at -1.
int g_low = 0, g_high = 0;

void Check(const DrawRecord* record, bool colour)
{
    const int* runs = record->shape.runs.runs;
    int last = g_low;
    size_t i = 0;
    // Colour lists hold pairs, so only every other value is checked for order; the entry after
    // each must not be -1. The i limit traps a list that never ends.
    for (; runs[i] != -1; i += colour ? 2 : 1)
    {
        if (runs[i] < last || runs[i] > g_high || i > 100000)
            __builtin_trap();
        last = runs[i];
        if (colour && runs[i + 1] == -1)
            __builtin_trap();
    }
    // Two-colour lists hold start and end pairs, so an odd count traps.
    if (!colour && i % 2 != 0)
        __builtin_trap();
}

int BiLevel(DrawRecord* record)
{
    Check(record, false);
    return 0;
}

int Colour(DrawRecord* record)
{
    Check(record, true);
    return 0;
}

int Int(const uint8_t* p)
{
    // Little-endian signed 16 bits: bytes FF FF give -1, and -1 % 600 stays -1, so corners and
    // clip may be negative.
    return int16_t(p[0] | p[1] << 8);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr size_t kHeader = 20;
    if (size < kHeader)
        return 0;
    CRasterEntity raster;
    if (data[0] & 1)
        raster.SetMode(COverlayEntity::kColorRaster);
    raster.SetDrawAll(data[0] >> 1 & 3);
    raster.SetRasterSize(data[1] | data[2] << 8, data[3]);
    std::array<VuiDrawHook, VUI_DRAW_SLOTS> table{};
    table[VUI_DRAW_VERT_RUNS] = table[VUI_DRAW_HORZ_RUNS] = &BiLevel;
    table[VUI_DRAW_VERT_COLOR_RUNS] = table[VUI_DRAW_HORZ_COLOR_RUNS] = &Colour;
    COverlayDrawRequest request;
    request.drawTable = table.data();
    request.orientation = data[4] % 6;
    for (int i = 0; i < 4; ++i)
        request.corners[i] = Int(data + 5 + 2 * i) % 600;
    request.placement = {Int(data + 13) % 600, 0, 0, 0};
    request.placement.top = int(data[15]) - 20;
    request.placement.right = Int(data + 16) % 600;
    request.placement.bottom = Int(data + 18) % 600;
    uint8_t map[256];
    for (int i = 0; i < 256; ++i)
        map[i] = uint8_t(i);
    request.colorMap = map;
    // Rows: a length byte, then that many bytes.
    for (size_t at = kHeader; at < size;)
    {
        // A length past the end is cut short: a length byte of 9 with two bytes left adds a
        // two-byte row.
        size_t length = std::min<size_t>(data[at], size - at - 1);
        raster.AddScanline(data + at + 1, int(length));
        at += 1 + length;
    }
    bool vertical = request.orientation == 1 || request.orientation == 3;
    const int* c = request.corners;
    const RECT& clip = request.placement;
    // Orientations 1 and 3 run lists along y, so the range uses corners 1 and 3 with the clip's
    // top and bottom; the low end never falls below 0.
    g_low = std::max({vertical ? c[1] : c[0], int(vertical ? clip.top : clip.left), 0});
    g_high = std::min(vertical ? c[3] : c[2], int(vertical ? clip.bottom : clip.right));
    raster.Draw(request);
    return 0;
}
