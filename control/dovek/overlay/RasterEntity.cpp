#include "RasterEntity.h"

#include "draw/overlay_draw_request.h"
#include "draw/view_palette.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace
{

constexpr uint32_t kEndOfRow = 0xFFFF;

// Reads the run lengths of a bi-level row; false at the end of the row, at
// the end of its bytes, or at a length cut short.
class CBiLevelReader
{
public:
    explicit CBiLevelReader(const std::vector<uint8_t>& data) : CBiLevelReader(data.data(), data.data() + data.size())
    {
    }
    CBiLevelReader(const uint8_t* at, const uint8_t* end) : m_at(at), m_end(end) {}
    bool Next(uint32_t& length)
    {
        if (m_at == m_end)
            return false;
        length = *m_at++;
        if (length == 254 || length == 255)
        {
            size_t width = length == 254 ? 2 : 4;
            if (size_t(m_end - m_at) < width)
                return false;
            length = 0;
            for (size_t k = 0; k < width; ++k)
                length |= uint32_t(m_at[k]) << (8 * k);
            m_at += width;
        }
        return length != kEndOfRow;
    }

private:
    const uint8_t* m_at;
    const uint8_t* m_end;
};

class CColorReader
{
public:
    explicit CColorReader(const std::vector<uint8_t>& data) : CColorReader(data.data(), data.data() + data.size())
    {
    }
    CColorReader(const uint8_t* at, const uint8_t* end) : m_at(at), m_end(end) {}
    bool Next(uint32_t& length, uint8_t& index)
    {
        if (m_end - m_at < 2)
            return false;
        length = uint32_t(m_at[0]) | uint32_t(m_at[1]) << 8;
        if (length == kEndOfRow || m_end - m_at < 3)
            return false;
        index = m_at[2];
        m_at += 3;
        return true;
    }

private:
    const uint8_t* m_at;
    const uint8_t* m_end;
};

// The 64 bits from byte on, most significant first; bytes past the row read as 0.
uint64_t WordAt(const std::vector<uint8_t>& row, size_t byte)
{
    uint64_t word = 0;
    if (byte + 8 <= row.size())
    {
        std::memcpy(&word, row.data() + byte, 8);
        return __builtin_bswap64(word);
    }
    for (size_t k = 0; k < 8; ++k)
        word = word << 8 | (byte + k < row.size() ? row[byte + k] : 0);
    return word;
}

// Reads a packed bi-level row's run lengths as CBiLevelReader reads an
// encoded row's: background first, alternating, the last ending at the
// width. The runs end where a bit differs, found 64 bits at a time.
class CPackedBiLevelReader
{
public:
    CPackedBiLevelReader(const std::vector<uint8_t>& bits, int width) : m_bits(bits), m_width(width) {}
    bool Next(uint32_t& length)
    {
        if (m_at >= m_width)
            return false;
        const int end = NextChange();
        length = uint32_t(end - m_at);
        m_at = end;
        m_ink = !m_ink;
        return true;
    }

private:
    // The first position from m_at whose bit is not the run's, the width when none.
    int NextChange() const
    {
        const uint64_t flip = m_ink ? ~uint64_t(0) : 0;
        for (int p = m_at; p < m_width;)
        {
            const uint64_t word = (WordAt(m_bits, size_t(p) / 8) ^ flip) << (p % 8);
            const int usable = 64 - p % 8;
            if (word != 0)
                return std::min(m_width, p + std::min(usable, __builtin_clzll(word)));
            p += usable;
        }
        return m_width;
    }

    const std::vector<uint8_t>& m_bits;
    int m_width;
    int m_at = 0;
    bool m_ink = false;
};

// A packed colour row's head: where its runs end.
constexpr size_t kColorRowHead = sizeof(int32_t);

// Reads a packed colour row's runs of one entry as CColorReader reads an
// encoded row's records.
class CPackedColorReader
{
public:
    CPackedColorReader(const std::vector<uint8_t>& row, int bits)
        : m_entries(row.data() + kColorRowHead), m_bits(bits), m_perByte(8 / bits), m_mask((1 << bits) - 1)
    {
        std::memcpy(&m_end, row.data(), kColorRowHead);
    }
    bool Next(uint32_t& length, uint8_t& index)
    {
        if (m_at >= m_end)
            return false;
        index = Entry(m_at);
        int end = m_at + 1;
        while (end < m_end && Entry(end) == index)
            ++end;
        length = uint32_t(end - m_at);
        m_at = end;
        return true;
    }

private:
    uint8_t Entry(int x) const
    {
        return uint8_t(m_entries[x / m_perByte] >> (8 - m_bits * (x % m_perByte + 1)) & m_mask);
    }

    const uint8_t* m_entries;
    int m_bits, m_perByte, m_mask;
    int32_t m_end = 0;
    int m_at = 0;
};

// Where a decoding stands: positions are distances in device pixels from
// the edge it starts at, the visible range [lo, hi) likewise. A run edge at
// source position x lies at floor(0.5 + x * scale), so that a pixel belongs
// to the run that covers its centre, whatever part of the row is visible.
struct Span
{
    double lo, hi;
};

Span VisibleDistances(int destLow, int destHigh, int visibleLow, int visibleHigh, bool backward)
{
    return backward ? Span{double(destHigh) - visibleHigh, double(destHigh) - visibleLow}
                    : Span{double(visibleLow) - destLow, double(visibleHigh) - destLow};
}

// (start, end) pairs in distances; a foreground run covers a pixel at least,
// so that thin lines outlast shrinking, and runs that touch are joined.
template <class Reader>
void BiLevelDistances(Reader reader, Span visible, double scale, std::vector<double>& spans)
{
    double p = 0.5;
    bool ink = false;
    uint32_t length = 0;
    while (reader.Next(length))
    {
        double next = p + length * scale;
        if (ink)
        {
            double start = std::floor(p), end = std::max(std::floor(next), start + 1);
            if (start >= visible.hi)
                break;
            if (end > visible.lo)
            {
                start = std::max(start, visible.lo);
                end = std::min(end, visible.hi);
                if (!spans.empty() && spans.back() >= start)
                    spans.back() = std::max(spans.back(), end);
                else
                    spans.insert(spans.end(), {start, end});
                if (end >= visible.hi)
                    break;
            }
        }
        else if (std::floor(next) >= visible.hi)
        {
            break;
        }
        p = next;
        ink = !ink;
    }
}

// lo, colour, edge, colour, ..., edge in distances: each segment takes the
// colour of the run during which its end passed the next pixel; runs that
// do not reach another pixel are dropped.
template <class Reader>
void ColorDistances(Reader reader, const uint8_t* colorMap, Span visible, double scale, std::vector<double>& list)
{
    double p = 0.5;
    double last = visible.lo;
    list.push_back(visible.lo);
    uint32_t length = 0;
    uint8_t index = 0;
    while (reader.Next(length, index))
    {
        p += length * scale;
        double edge = std::min(std::floor(p), visible.hi);
        if (edge > last)
        {
            list.insert(list.end(), {double(colorMap ? colorMap[index] : index), edge});
            last = edge;
        }
        if (edge >= visible.hi)
            break;
    }
}

// The distances of a row, encoded or packed.
void BiLevelDistancesOf(const CScanline& row, Span visible, double scale, std::vector<double>& spans)
{
    if (row.GetPackedBits() != 0)
        BiLevelDistances(CPackedBiLevelReader(row.GetData(), row.GetPackedWidth()), visible, scale, spans);
    else
        BiLevelDistances(CBiLevelReader(row.GetData()), visible, scale, spans);
}

void ColorDistancesOf(const CScanline& row, const uint8_t* colorMap, Span visible, double scale,
                      std::vector<double>& list)
{
    if (row.GetPackedBits() != 0)
        ColorDistances(CPackedColorReader(row.GetData(), row.GetPackedBits()), colorMap, visible, scale, list);
    else
        ColorDistances(CColorReader(row.GetData()), colorMap, visible, scale, list);
}

// Sets the bits [start, end) of a row, the most significant bit first.
void SetBits(uint8_t* row, size_t start, size_t end)
{
    const size_t first = start / 8, last = (end - 1) / 8;
    const uint8_t head = uint8_t(0xFF >> (start % 8)), tail = uint8_t(0xFF << (7 - (end - 1) % 8));
    if (first == last)
    {
        row[first] |= head & tail;
        return;
    }
    row[first] |= head;
    std::memset(row + first + 1, 0xFF, last - first - 1);
    row[last] |= tail;
}

int Forward(int destLow, double distance)
{
    return int(destLow + distance);
}

// A backward distance d stands for the pixel destHigh - 1 - d; as an edge
// of a half-open range it becomes destHigh - d.
int BackwardEdge(int destHigh, double distance)
{
    return int(destHigh - distance);
}

void Emit(const VuiDrawHook* table, int slot, DrawRecord& record)
{
    if (table != nullptr && table[slot] != nullptr)
        table[slot](&record);
}

} // namespace

// ---- COverlayEntity ----

void COverlayEntity::Draw(COverlayDrawRequest&) {}

void COverlayEntity::BeginDraw(COverlayDrawRequest&) {}

void COverlayEntity::EndDraw(COverlayDrawRequest&) {}

// ---- CScanline ----

void CScanline::SetData(const uint8_t* bytes, int length)
{
    if (bytes == nullptr || length <= 0)
        m_data = EmptyData();
    else
        m_data.assign(bytes, bytes + length);
    m_packedBits = 0;
    m_packedWidth = 0;
}

// ---- CBiLevelScanline ----

void CBiLevelScanline::EmitHorizontal(const VuiDrawHook* table, DrawRecord& record) const
{
    Emit(table, VUI_DRAW_HORZ_RUNS, record);
}

void CBiLevelScanline::EmitVertical(const VuiDrawHook* table, DrawRecord& record) const
{
    Emit(table, VUI_DRAW_VERT_RUNS, record);
}

bool CBiLevelScanline::DecodeForward(const uint8_t*, int destLow, int destHigh, int visibleLow,
                                     int visibleHigh, double scale, std::vector<int>& runs) const
{
    runs.clear();
    std::vector<double> spans;
    BiLevelDistancesOf(*this, VisibleDistances(destLow, destHigh, visibleLow, visibleHigh, false), scale, spans);
    for (double d : spans)
        runs.push_back(Forward(destLow, d));
    runs.push_back(-1);
    return !spans.empty();
}

bool CBiLevelScanline::DecodeBackward(const uint8_t*, int destLow, int destHigh, int visibleLow,
                                      int visibleHigh, double scale, std::vector<int>& runs) const
{
    runs.clear();
    std::vector<double> spans;
    BiLevelDistancesOf(*this, VisibleDistances(destLow, destHigh, visibleLow, visibleHigh, true), scale, spans);
    // The last span lies leftmost.
    for (size_t i = spans.size(); i >= 2; i -= 2)
        runs.insert(runs.end(), {BackwardEdge(destHigh, spans[i - 1]), BackwardEdge(destHigh, spans[i - 2])});
    runs.push_back(-1);
    return !spans.empty();
}

bool CBiLevelScanline::SetPacked(const uint8_t* encoded, int length, int width)
{
    const size_t bytes = (size_t(std::max(width, 0)) + 7) / 8;
    if (encoded == nullptr || width <= 0 || size_t(std::max(length, 0)) <= bytes)
        return false;
    // Room past the width for a word written whole.
    thread_local std::vector<uint8_t> room;
    room.assign(bytes + sizeof(uint64_t), 0);
    uint8_t* bits = room.data();
    const auto setRun = [bits](size_t start, size_t count)
    {
        if (start % 8 + count <= 64)
        {
            // A short run, the bulk of a row of many: one word.
            uint64_t word;
            std::memcpy(&word, bits + start / 8, sizeof word);
            word |= __builtin_bswap64(~uint64_t(0) << (64 - count) >> (start % 8));
            std::memcpy(bits + start / 8, &word, sizeof word);
        }
        else
        {
            SetBits(bits, start, start + count);
        }
    };
    const uint8_t* at = encoded;
    const uint8_t* const end = at + length;
    uint64_t p = 0;
    // Pairs of short runs, background then ink, well inside the width.
    while (end - at >= 2 && at[0] < 254 && at[1] < 254 && p + 508 <= uint64_t(width))
    {
        const size_t start = size_t(p) + at[0], count = at[1];
        at += 2;
        p = start + count;
        if (count > 0)
            setRun(start, count);
    }
    CBiLevelReader reader(at, end);
    bool ink = false;
    uint32_t run = 0;
    while (p < uint64_t(width) && reader.Next(run))
    {
        const uint64_t last = std::min(p + run, uint64_t(width));
        if (ink && last > p)
            setRun(size_t(p), size_t(last - p));
        p += run;
        ink = !ink;
    }
    // A vector of its own size: the encoding's room goes.
    m_data = std::vector<uint8_t>(bits, bits + bytes);
    m_packedBits = 1;
    m_packedWidth = width;
    return true;
}

// ---- CColorScanline ----

void CColorScanline::EmitHorizontal(const VuiDrawHook* table, DrawRecord& record) const
{
    Emit(table, VUI_DRAW_HORZ_COLOR_RUNS, record);
}

void CColorScanline::EmitVertical(const VuiDrawHook* table, DrawRecord& record) const
{
    Emit(table, VUI_DRAW_VERT_COLOR_RUNS, record);
}

bool CColorScanline::DecodeForward(const uint8_t* colorMap, int destLow, int destHigh, int visibleLow,
                                   int visibleHigh, double scale, std::vector<int>& runs) const
{
    runs.clear();
    std::vector<double> list;
    ColorDistancesOf(*this, colorMap, VisibleDistances(destLow, destHigh, visibleLow, visibleHigh, false), scale,
                     list);
    for (size_t i = 0; i < list.size(); ++i)
        runs.push_back(i % 2 == 0 ? Forward(destLow, list[i]) : int(list[i]));
    runs.insert(runs.end(), {0, -1});
    return list.size() > 1;
}

bool CColorScanline::DecodeBackward(const uint8_t* colorMap, int destLow, int destHigh, int visibleLow,
                                    int visibleHigh, double scale, std::vector<int>& runs) const
{
    runs.clear();
    std::vector<double> list;
    ColorDistancesOf(*this, colorMap, VisibleDistances(destLow, destHigh, visibleLow, visibleHigh, true), scale,
                     list);
    // Segments from the high edge down, laid out again from the left.
    for (size_t i = list.size() - 1; i >= 2; i -= 2)
        runs.insert(runs.end(), {BackwardEdge(destHigh, list[i]), int(list[i - 1])});
    runs.insert(runs.end(), {BackwardEdge(destHigh, list[0]), 0, -1});
    return list.size() > 1;
}

bool CColorScanline::SetPacked(const uint8_t* encoded, int length, int width)
{
    // No packed row is smaller than one of a bit a pixel.
    if (encoded == nullptr || width <= 0 || size_t(std::max(length, 0)) <= kColorRowHead + (size_t(width) + 7) / 8)
        return false;
    thread_local std::vector<uint8_t> room;
    room.assign(size_t(width), 0);
    uint8_t* const entries = room.data();
    CColorReader reader(encoded, encoded + length);
    uint64_t p = 0;
    uint32_t run = 0;
    uint8_t index = 0, highest = 0;
    while (p < uint64_t(width) && reader.Next(run, index))
    {
        const uint64_t end = std::min(p + run, uint64_t(width));
        if (end > p)
        {
            std::memset(entries + p, index, size_t(end - p));
            highest = std::max(highest, index);
        }
        p += run;
    }
    const int32_t end = int32_t(std::min(p, uint64_t(width)));
    const int bits = highest < 2 ? 1 : highest < 4 ? 2 : highest < 16 ? 4 : 8;
    const int perByte = 8 / bits;
    const size_t bytes = kColorRowHead + (size_t(end) + size_t(perByte) - 1) / size_t(perByte);
    if (size_t(length) <= bytes)
        return false;
    std::vector<uint8_t> packed(bytes, 0);
    std::memcpy(packed.data(), &end, kColorRowHead);
    uint8_t* out = packed.data() + kColorRowHead;
    if (bits == 8)
        std::memcpy(out, entries, size_t(end));
    else
        for (int32_t x = 0; x < end; ++x)
            out[x / perByte] |= uint8_t(entries[x] << (8 - bits * (x % perByte + 1)));
    m_data = std::move(packed);
    m_packedBits = uint8_t(bits);
    m_packedWidth = width;
    return true;
}

// ---- CRasterEntity ----

CRasterEntity::CRasterEntity()
{
    m_mode = kBiLevelRaster;
}

size_t CRasterEntity::HeldBytes() const
{
    size_t bytes = m_scanlines.capacity() * sizeof(m_scanlines[0]);
    for (const auto& scanline : m_scanlines)
        bytes += sizeof(CBiLevelScanline) + scanline->GetData().capacity();
    return bytes;
}

void CRasterEntity::AddScanline(const uint8_t* bytes, int length)
{
    if (m_refused || m_scanlines.size() >= m_NumScanlines)
        return;
    if (m_scanlines.capacity() < m_NumScanlines)
        m_scanlines.reserve(m_NumScanlines);
    std::unique_ptr<CScanline> scanline;
    if (m_mode == kColorRaster)
        scanline = std::make_unique<CColorScanline>();
    else
        scanline = std::make_unique<CBiLevelScanline>();
    if (!scanline->SetPacked(bytes, length, int(m_ScanlinePixelLength)))
        scanline->SetData(bytes, length);
    m_scanlines.push_back(std::move(scanline));
}

void CRasterEntity::SetRasterSize(uint32_t pixelsPerScanline, uint32_t scanlineCount)
{
    m_refused = pixelsPerScanline > kMaxSide || scanlineCount > kMaxSide ||
                uint64_t(pixelsPerScanline) * scanlineCount > kMaxPixels;
    if (m_refused)
    {
        pixelsPerScanline = scanlineCount = 0;
        std::vector<std::unique_ptr<CScanline>>().swap(m_scanlines);
    }
    m_ScanlinePixelLength = pixelsPerScanline;
    m_NumScanlines = scanlineCount;
}

void CRasterEntity::Draw(COverlayDrawRequest& request)
{
    if (m_NumScanlines == 0 || m_ScanlinePixelLength == 0 || (m_drawAll != 0 && m_drawAll != 1))
        return;
    const int left = request.corners[0], top = request.corners[1], right = request.corners[2],
              bottom = request.corners[3];
    if (right <= left || bottom <= top)
        return;
    // Orientation 1 and 3 lay source rows along device columns; 1 and 2
    // start at the far edge (right, bottom); 2 and 3 decode from the high
    // end of the row.
    const int q = request.orientation;
    const bool vertical = q == 1 || q == 3;
    const bool fromFar = q == 1 || q == 2;
    const bool backward = q == 2 || q == 3;
    const RECT& clip = request.placement;
    // Across: the lines walked; along: the axis of the runs.
    const int across0 = vertical ? left : top, across1 = vertical ? right : bottom;
    const int along0 = vertical ? top : left, along1 = vertical ? bottom : right;
    const int first = std::max({across0, int(vertical ? clip.left : clip.top), 0});
    const int last = std::min(across1, int(vertical ? clip.right : clip.bottom));
    const int low = std::max({along0, int(vertical ? clip.top : clip.left), 0});
    const int high = std::min(along1, int(vertical ? clip.bottom : clip.right));
    if (first >= last || high - low < 1)
        return;
    const double rowScale = double(m_NumScanlines) / (double(across1) - across0);
    const double columnScale = (double(along1) - along0) / m_ScanlinePixelLength;

    HDC dc = request.dc;
    const int colorIndex = request.colorIndexes[0];
    HGDIOBJ oldPen = nullptr;
    if (request.palette != nullptr && dc != nullptr)
        oldPen = SelectObject(dc, request.palette->GetPen(colorIndex, 1));
    int stop = 0;
    HostRecord host{};
    host.dc = dc;
    host.palette = request.palette;
    host.status = &stop;
    DrawRecord record{};
    record.colorIndex = record.colorIndexCopy = colorIndex;
    record.host = &host;
    std::vector<int> runs;
    runs.reserve(size_t(high - low) * 2 + 3);
    const auto* table = static_cast<const VuiDrawHook*>(request.drawTable);
    const int64_t count = int64_t(m_NumScanlines);
    const int64_t stored = int64_t(m_scanlines.size());
    // A device line covers the source rows [d, d + 1) x rowScale: all of
    // those that it touches are drawn, or the one under its centre, so that
    // rows fall where the columns do (half-pixel edges) also when enlarged.
    constexpr double kSlack = 1e-9;

    struct DecodedRow
    {
        const CScanline* row = nullptr;
        std::vector<int> runs;
        bool drawn = false;
    };
    std::array<DecodedRow, 4> decodedRows;
    for (int line = first; line < last && stop == 0; ++line)
    {
        double d = fromFar ? double(across1) - 1 - line : double(line) - across0;
        int64_t from = 0, to = 0;
        if (m_drawAll == 1)
        {
            from = std::clamp<int64_t>(int64_t(std::floor(d * rowScale + kSlack)), 0, count - 1);
            to = std::clamp<int64_t>(int64_t(std::ceil((d + 1) * rowScale - kSlack)), from + 1, count);
        }
        else
        {
            from = std::clamp<int64_t>(int64_t(std::floor((d + 0.5) * rowScale)), 0, count - 1);
            to = from + 1;
        }
        // A packed row the same as one decoded for this device row before it
        // gives the same runs, which would cost a step a run again: a
        // checkerboard shrunk decodes two rows, not the dozens that fall on
        // a device row, and still draws each of them.
        size_t repeats = 0;
        for (int64_t source = from; source < to && source < stored && stop == 0; ++source)
        {
            const CScanline& scanline = *m_scanlines[size_t(source)];
            std::vector<int>* list = &runs;
            bool drawn = false;
            DecodedRow* same = nullptr;
            if (scanline.GetPackedBits() != 0)
                for (size_t k = 0; k < repeats && !same; ++k)
                    if (decodedRows[k].row->GetPackedBits() == scanline.GetPackedBits() &&
                        decodedRows[k].row->GetData() == scanline.GetData())
                        same = &decodedRows[k];
            if (same)
            {
                list = &same->runs;
                drawn = same->drawn;
            }
            else
            {
                DecodedRow* kept = scanline.GetPackedBits() != 0 && repeats < decodedRows.size()
                                       ? &decodedRows[repeats++]
                                       : nullptr;
                std::vector<int>& into = kept ? kept->runs : runs;
                drawn = backward
                            ? scanline.DecodeBackward(request.colorMap, along0, along1, low, high, columnScale, into)
                            : scanline.DecodeForward(request.colorMap, along0, along1, low, high, columnScale, into);
                if (kept)
                {
                    kept->row = &scanline;
                    kept->drawn = drawn;
                    list = &kept->runs;
                }
            }
            if (!drawn)
                continue;
            record.shape.runs.runs = list->data();
            record.shape.runs.position = line;
            if (vertical)
                scanline.EmitVertical(table, record);
            else
                scanline.EmitHorizontal(table, record);
        }
    }
    if (oldPen != nullptr)
        SelectObject(dc, oldPen);
}
