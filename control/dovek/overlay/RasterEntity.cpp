#include "RasterEntity.h"

#include "draw/overlay_draw_request.h"
#include "draw/view_palette.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr uint32_t kEndOfRow = 0xFFFF;

// Reads the run lengths of a bi-level row; false at the end of the row, at
// the end of its bytes, or at a length cut short.
class CBiLevelReader
{
public:
    explicit CBiLevelReader(const std::vector<uint8_t>& data)
        : m_at(data.data()), m_end(data.data() + data.size())
    {
    }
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
    explicit CColorReader(const std::vector<uint8_t>& data)
        : m_at(data.data()), m_end(data.data() + data.size())
    {
    }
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
void BiLevelDistances(const std::vector<uint8_t>& data, Span visible, double scale,
                      std::vector<double>& spans)
{
    CBiLevelReader reader(data);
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
void ColorDistances(const std::vector<uint8_t>& data, const uint8_t* colorMap, Span visible, double scale,
                    std::vector<double>& list)
{
    CColorReader reader(data);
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
    BiLevelDistances(m_data, VisibleDistances(destLow, destHigh, visibleLow, visibleHigh, false), scale,
                     spans);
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
    BiLevelDistances(m_data, VisibleDistances(destLow, destHigh, visibleLow, visibleHigh, true), scale,
                     spans);
    // The last span lies leftmost.
    for (size_t i = spans.size(); i >= 2; i -= 2)
        runs.insert(runs.end(), {BackwardEdge(destHigh, spans[i - 1]), BackwardEdge(destHigh, spans[i - 2])});
    runs.push_back(-1);
    return !spans.empty();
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
    ColorDistances(m_data, colorMap, VisibleDistances(destLow, destHigh, visibleLow, visibleHigh, false),
                   scale, list);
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
    ColorDistances(m_data, colorMap, VisibleDistances(destLow, destHigh, visibleLow, visibleHigh, true),
                   scale, list);
    // Segments from the high edge down, laid out again from the left.
    for (size_t i = list.size() - 1; i >= 2; i -= 2)
        runs.insert(runs.end(), {BackwardEdge(destHigh, list[i]), int(list[i - 1])});
    runs.insert(runs.end(), {BackwardEdge(destHigh, list[0]), 0, -1});
    return list.size() > 1;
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
    std::unique_ptr<CScanline> scanline;
    if (m_mode == kColorRaster)
        scanline = std::make_unique<CColorScanline>();
    else
        scanline = std::make_unique<CBiLevelScanline>();
    scanline->SetData(bytes, length);
    m_scanlines.push_back(std::move(scanline));
}

void CRasterEntity::SetRasterSize(uint32_t pixelsPerScanline, uint32_t scanlineCount)
{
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
        for (int64_t source = from; source < to && source < stored && stop == 0; ++source)
        {
            const CScanline& scanline = *m_scanlines[size_t(source)];
            bool drawn =
                backward
                    ? scanline.DecodeBackward(request.colorMap, along0, along1, low, high, columnScale, runs)
                    : scanline.DecodeForward(request.colorMap, along0, along1, low, high, columnScale, runs);
            if (!drawn)
                continue;
            record.shape.runs.runs = runs.data();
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
