/*
 * Writes pixels straight into one process-wide bitmap target. RasterSetTarget checks and stores
 * the target, then picks a span writer for its depth; rectangle fills call that span writer row by
 * row. The run writers walk a record's run list and cut each run to the target before HorzRun,
 * VertRun or FillRow touch memory. Every writer takes the depth from the target, not from its own
 * name, so the twelve run entry points come down to two routines. GetRasterTarget and
 * RestoreRasterTarget save and put back the whole state, span writer and colour included.
 */
#include "dibloaf.h"

#include <algorithm>
#include <cstring>

namespace
{

// The one target every helper reads, so setting, restoring or forgetting it changes what the next
// call of any writer does.
RasterTarget s_target;

constexpr int kMaxSide = 32767;

// RasterSetTarget calls this only for the three known depths; the row byte count it yields is
// checked against the stride.
int BitsPerPixel(int depth)
{
    return depth == RASTER_DEPTH_1 ? 1 : depth == RASTER_DEPTH_4 ? 4 : 8;
}

// No bounds check: callers cut y to 0..height-1 first. Row 0 is the top of the picture and lies
// last in memory; e.g. height 100 and y 0 give bits + 99 * stride.
uint8_t* Row(int y)
{
    return s_target.bits + ptrdiff_t(s_target.height - 1 - y) * s_target.stride;
}

// At 1 bit, ink is a 1 unless the background is 1.
bool InkSets()
{
    return s_target.transparent == 0;
}

int BackgroundIndex1()
{
    return s_target.transparent != 0 ? 1 : 0;
}

// ---- Pixels x1 to x2 inclusive of one row, already cut to the target ----

void Fill8(uint8_t* row, int x1, int x2, uint8_t value)
{
    std::memset(row + x1, value, size_t(x2 - x1 + 1));
}

void Fill4(uint8_t* row, int x1, int x2, uint8_t nibble)
{
    // Even x is the high nibble. The odd-length ends are written one nibble each, so the memset
    // starts at an even pixel and ends at an odd one. E.g. x1 3, x2 8: pixel 3 goes into the low
    // half of byte 1 and pixel 8 into the high half of byte 4, then bytes 2 and 3 are set by
    // memset ((7 - 4 + 1) >> 1 = 2).
    nibble &= 0xF;
    if (x1 & 1)
    {
        row[x1 >> 1] = uint8_t((row[x1 >> 1] & 0xF0) | nibble);
        ++x1;
    }
    if (x1 <= x2 && !(x2 & 1))
    {
        row[x2 >> 1] = uint8_t((row[x2 >> 1] & 0x0F) | (nibble << 4));
        --x2;
    }
    if (x1 < x2)
        std::memset(row + (x1 >> 1), nibble * 0x11, size_t((x2 - x1 + 1) >> 1));
}

void Fill1(uint8_t* row, int x1, int x2, bool set)
{
    auto apply = [set](uint8_t& byte, uint8_t mask)
    { byte = set ? uint8_t(byte | mask) : uint8_t(byte & ~mask); };
    int first = x1 >> 3, last = x2 >> 3;
    // Bit 7 is the leftmost pixel: head keeps the bits from x1 to the byte's end, tail the bits up
    // to x2. E.g. x1 3, x2 10 gives head 0x1F on byte 0 and tail 0xE0 on byte 1, with no middle
    // bytes.
    uint8_t head = uint8_t(0xFF >> (x1 & 7)), tail = uint8_t(0xFF << (7 - (x2 & 7)));
    if (first == last)
    {
        apply(row[first], uint8_t(head & tail));
        return;
    }
    apply(row[first], head);
    if (last - first > 1)
        std::memset(row + first + 1, set ? 0xFF : 0, size_t(last - first - 1));
    apply(row[last], tail);
}

// What a run writes: a byte at 8 bits, a nibble at 4, ink at 1.
void FillRow(uint8_t* row, int x1, int x2, int color)
{
    switch (s_target.depth)
    {
        case RASTER_DEPTH_8:
            Fill8(row, x1, x2, uint8_t(color));
            break;
        case RASTER_DEPTH_4:
            Fill4(row, x1, x2, uint8_t(color));
            break;
        default:
            // This is the 1-bit case; the colour is ignored there and InkSets alone decides the
            // bit.
            Fill1(row, x1, x2, InkSets());
            break;
    }
}

// ---- Runs: start to end - 1 on a row or down a column, cut here ----

void HorzRun(int y, int start, int end, int color)
{
    // end is exclusive, so clamping it to width keeps the last column; a reversed pair leaves
    // start >= end and writes nothing.
    if (y < 0 || y >= s_target.height)
        return;
    start = std::max(start, 0);
    end = std::min(end, int(s_target.width));
    if (start >= end)
        return;
    FillRow(Row(y), start, end - 1, color);
}

void VertRun(int x, int start, int end, int color)
{
    if (x < 0 || x >= s_target.width)
        return;
    start = std::max(start, 0);
    end = std::min(end, int(s_target.height));
    if (start >= end)
        return;
    // Down the screen is towards lower addresses.
    uint8_t* p = Row(start);
    // Bottom-up rows: one row down the screen is one stride back in memory.
    ptrdiff_t step = -ptrdiff_t(s_target.stride);
    int n = end - start;
    switch (s_target.depth)
    {
        case RASTER_DEPTH_8:
            for (p += x; n-- > 0; p += step)
                *p = uint8_t(color);
            break;
        case RASTER_DEPTH_4:
        {
            bool low = x & 1;
            // Odd x is the low nibble, so the high one is kept and the colour is ORed into the low
            // one; even x is the reverse.
            uint8_t keep = low ? 0xF0 : 0x0F, value = uint8_t(low ? color & 0xF : (color & 0xF) << 4);
            for (p += x >> 1; n-- > 0; p += step)
                *p = uint8_t((*p & keep) | value);
            break;
        }
        default:
        {
            uint8_t mask = uint8_t(0x80 >> (x & 7));
            bool set = InkSets();
            for (p += x >> 3; n-- > 0; p += step)
                *p = set ? uint8_t(*p | mask) : uint8_t(*p & ~mask);
            break;
        }
    }
}

int SingleColourRuns(const DrawRecord* record, bool vertical)
{
    if (!record || !record->shape.runs.runs || !s_target.bits)
        return 0;
    const int* r = record->shape.runs.runs;
    int at = record->shape.runs.position;
    int color = record->colorIndexCopy & 0xFF;
    // Reads two ints at a time as (start, exclusive end); a -1 in either place stops the list.
    for (; r[0] != -1 && r[1] != -1; r += 2)
        vertical ? VertRun(at, r[0], r[1], color) : HorzRun(at, r[0], r[1], color);
    return 0;
}

int ColourRuns(const DrawRecord* record, bool vertical)
{
    if (!record || !record->shape.runs.runs || !s_target.bits)
        return 0;
    const int* r = record->shape.runs.runs;
    int at = record->shape.runs.position;
    int depth = s_target.depth;
    for (; r[0] != -1; r += 2)
    {
        int color = r[1];
        // At 4 bits, and only for horizontal runs, a colour whose low 16 bits are all set ends the
        // list.
        if (depth == RASTER_DEPTH_4 && !vertical && int16_t(color) == -1)
            break;
        // A run ends where the next one starts, so the next start is read before writing; a -1
        // there ends the list without writing this last run.
        int next = r[2];
        if (next == -1)
            break;
        // The background lets what is below show through.
        if ((depth == RASTER_DEPTH_8 && uint8_t(color) == s_target.transparent) ||
            (depth == RASTER_DEPTH_1 && (color & 0xFF) == BackgroundIndex1()))
            continue;
        vertical ? VertRun(at, r[0], next, color) : HorzRun(at, r[0], next, color);
    }
    return 0;
}

// ---- Spans ----

// Cuts the span to the target; false when nothing of it is left.
bool CutSpan(int& x1, int y, int& x2)
{
    if (x1 > x2)
        std::swap(x1, x2);
    // The whole span is rejected before any clamping when its row is off the target or it lies
    // wholly left or right of it; null bits counts as no target.
    if (!s_target.bits || y < 0 || y >= s_target.height || x2 < 0 || x1 >= s_target.width)
        return false;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, s_target.width - 1);
    return x1 <= x2; // nothing is left of a target without columns
}

} // namespace

int SetRasterTarget(int depth, void* bits, int stride, int width, int height, int background, int clear,
                    HBITMAP section)
{
    RasterSetTarget(depth, bits, stride, width, height, background, clear);
    // The section is kept only when the target was accepted, so a rejected target leaves no
    // section behind.
    s_target.section = s_target.bits ? section : nullptr;
    return 1;
}

void RasterSetTarget(int depth, void* bits, int stride, int width, int height, int background, int clear)
{
    RasterTarget t;
    t.depth = depth;
    t.background = background;
    // At 4 bits the background nibble fills both halves of the byte, and at 1 bit 0xFF or 0 fills
    // every bit, so a memset of transparent makes every pixel background.
    switch (depth)
    {
        case RASTER_DEPTH_1:
            t.transparent = background == 1 ? 0xFF : 0;
            break;
        case RASTER_DEPTH_4:
            t.transparent = uint8_t((background & 0xF) * 0x11);
            break;
        default:
            t.transparent = uint8_t(background);
            break;
    }
    bool known = depth == RASTER_DEPTH_1 || depth == RASTER_DEPTH_4 || depth == RASTER_DEPTH_8;
    // The bytes one row needs, rounded up: width 10 gives (40 + 7) / 8 = 5 at 4 bits and 2 at 1
    // bit. When any check fails, bits stays null and width and height stay 0, but depth is kept as
    // given.
    long long rowBytes = known ? (static_cast<long long>(width) * BitsPerPixel(depth) + 7) / 8 : 0;
    if (bits && known && width >= 0 && width <= kMaxSide && height >= 0 && height <= kMaxSide &&
        stride >= rowBytes && stride >= 0)
    {
        t.bits = static_cast<uint8_t*>(bits);
        t.stride = stride;
        t.width = int16_t(width);
        t.height = int16_t(height);
        t.end = t.bits + ptrdiff_t(stride) * height;
    }
    // Only the current colour carries over from the previous target; everything else starts fresh.
    t.color = s_target.color;
    s_target = t;
    // Runs after s_target is replaced because it reads the new depth and transparent value.
    RasterSelectSpan();
    if (clear && s_target.bits)
        std::memset(s_target.bits, s_target.transparent, size_t(s_target.end - s_target.bits));
}

const RasterTarget& GetRasterTarget()
{
    return s_target;
}

void RestoreRasterTarget(const RasterTarget& target)
{
    s_target = target;
}

void ForgetRasterTarget(const void* bits)
{
    // Resets to the default empty target: depth 8, no span writer, colour 0. A null pointer never
    // matches.
    if (bits && s_target.bits == bits)
        s_target = RasterTarget{};
}

void RasterSelectSpan()
{
    switch (s_target.depth)
    {
        case RASTER_DEPTH_1:
            // At 1 bit the ink is a 0 when transparent is set, so the writer clears bits. An
            // unknown depth gets RasterSpanFill8, whose depth check then writes nothing.
            s_target.span = s_target.transparent ? RasterSpanClear1 : RasterSpanSet1;
            break;
        case RASTER_DEPTH_4:
            s_target.span = RasterSpanFill4;
            break;
        default:
            s_target.span = RasterSpanFill8;
            break;
    }
}

void RasterSpanFill8(int x1, int y, int x2)
{
    if (s_target.depth == RASTER_DEPTH_8 && CutSpan(x1, y, x2))
        Fill8(Row(y), x1, x2, s_target.color);
}

void RasterSpanFill4(int x1, int y, int x2)
{
    if (s_target.depth == RASTER_DEPTH_4 && CutSpan(x1, y, x2))
        Fill4(Row(y), x1, x2, s_target.color);
}

void RasterSpanSet1(int x1, int y, int x2)
{
    if (s_target.depth == RASTER_DEPTH_1 && CutSpan(x1, y, x2))
        Fill1(Row(y), x1, x2, true);
}

void RasterSpanClear1(int x1, int y, int x2)
{
    if (s_target.depth == RASTER_DEPTH_1 && CutSpan(x1, y, x2))
        Fill1(Row(y), x1, x2, false);
}

int FillRectInRaster(DrawRecord* record)
{
    if (!record)
        return 0;
    // The colour is also set at 1 bit, where the span writers ignore it. Only rows are clamped
    // here; CutSpan cuts the columns, and right is exclusive, so right - 1 is the last pixel
    // passed.
    s_target.color = uint8_t(record->colorIndex);
    const auto& r = record->shape.rect;
    int left = std::min(r.left, r.right), right = std::max(r.left, r.right);
    int top = std::max(std::min(r.top, r.bottom), 0);
    int bottom = std::min(std::max(r.top, r.bottom), int(s_target.height));
    if (s_target.span && left < right)
        for (int y = top; y < bottom; ++y)
            s_target.span(left, y, right - 1);
    // The result comes from the host record, not from the fill.
    return record->host && record->host->status ? *record->host->status : 0;
}

int RasterVertRuns8(DrawRecord* record)
{
    // Each run writer only forwards to SingleColourRuns or ColourRuns; the target's depth, not the
    // depth in the name, decides what is written.
    return SingleColourRuns(record, true);
}

int RasterHorzRuns8(DrawRecord* record)
{
    return SingleColourRuns(record, false);
}

int RasterVertColorRuns8(DrawRecord* record)
{
    return ColourRuns(record, true);
}

int RasterHorzColorRuns8(DrawRecord* record)
{
    return ColourRuns(record, false);
}

int RasterVertRuns4(DrawRecord* record)
{
    return SingleColourRuns(record, true);
}

int RasterHorzRuns4(DrawRecord* record)
{
    return SingleColourRuns(record, false);
}

int RasterVertColorRuns4(DrawRecord* record)
{
    return ColourRuns(record, true);
}

int RasterHorzColorRuns4(DrawRecord* record)
{
    return ColourRuns(record, false);
}

int RasterVertRuns1(DrawRecord* record)
{
    return SingleColourRuns(record, true);
}

int RasterHorzRuns1(DrawRecord* record)
{
    return SingleColourRuns(record, false);
}

int RasterVertColorRuns1(DrawRecord* record)
{
    return ColourRuns(record, true);
}

int RasterHorzColorRuns1(DrawRecord* record)
{
    return ColourRuns(record, false);
}
