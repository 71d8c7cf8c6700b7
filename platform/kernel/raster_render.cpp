// Rasters as runs: each device row (or column, when the page is turned a
// quarter) takes the source rows that fall on it, cut to the device area,
// and goes to the run slots as a -1-ended list.

#include "render_p.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

namespace crv
{

namespace
{

// Positions a millionth of a device pixel apart are one: a pixel's edge
// that the view puts on a device pixel's edge or centre lands there on
// every raster, whatever its resolution made of the rounding on the way.
double Snapped(double position)
{
    constexpr double kSteps = 1 << 20;
    return std::round(position * kSteps) / kSteps;
}

class CRasterPainter
{
public:
    CRasterPainter(RenderPass& pass, const Image& image, const ImageColours& colours)
        : m_pass(pass), m_raster(*image.raster), m_colours(colours)
    {
        const CViewMapping& m = pass.mapping;
        int o = pass.viewport.orientation;
        m_columns = o == 1 || o == 3;
        // Along a line the device coordinate follows paper x; across lines, paper y.
        double a = m_columns ? m.m21 : m.m11, b = m_columns ? m.m23 : m.m13;
        double c = m_columns ? m.m12 : m.m22, d = m_columns ? m.m13 : m.m23;
        double pw = (m_raster.x1 - m_raster.x0) / m_raster.width;
        double ph = (m_raster.y1 - m_raster.y0) / m_raster.height;
        m_along0 = a * m_raster.x0 + b;
        m_alongStep = a * pw;
        // Source row (top first) at device line coordinate t: (y1 - (t - d) / c) / ph.
        m_row0 = (m_raster.y1 + d / c) / ph;
        m_rowStep = -1 / (c * ph);
        m_across0 = c * m_raster.y0 + d;
        m_across1 = c * m_raster.y1 + d;
        const RECT& area = pass.area;
        m_visibleLow = m_columns ? area.top : area.left;
        m_visibleHigh = m_columns ? area.bottom : area.right;
        m_lineLow = m_columns ? area.left : area.top;
        m_lineHigh = m_columns ? area.right : area.bottom;

        // Each way on its own, a device pixel takes the source pixel under
        // its centre where a source pixel spans a device pixel or more:
        // magnified, a pixel is a square of the zoom's size in every mode.
        // Shrunk, a two-colour raster in full draw gives a device pixel the
        // ink of every source pixel touching it, and in scale to gray the
        // grey of the ink covering it.
        bool full = pass.viewport.drawMode == VUI_DRAW_MODE_FULL;
        bool grey = pass.viewport.drawMode == VUI_DRAW_MODE_GRAY;
        bool samples = m_raster.colour || !(full || grey);
        m_sampleAlong = samples || Snapped(std::fabs(m_alongStep)) >= 1;
        m_sampleAcross = samples || Snapped(std::fabs(c * ph)) >= 1;
        m_grey = grey && !m_raster.colour && !(m_sampleAlong && m_sampleAcross);
        m_invert = pass.viewport.invert && !m_raster.colour;
    }

    void Paint();

private:
    // Device range along a line of source columns [a, b), by the sampling.
    bool Span(double a, double b, bool sample, int& start, int& end) const;
    void Line(int line);
    void TwoColourLine(int line, int firstRow, int lastRow);
    void RowSpans(int firstRow, int lastRow, bool sample, std::vector<std::pair<int, int>>& merged);
    bool AnyPacked(int firstRow, int lastRow) const;
    void InkSpans(int firstRow, int lastRow, std::vector<std::pair<int, int>>& spans);
    void ColourLine(int line, int row);
    void GreyLine(int line, int firstRow, int lastRow);
    bool Emit(int line, bool colour);

    RenderPass& m_pass;
    const Raster& m_raster;
    const ImageColours& m_colours;
    bool m_columns;
    double m_along0, m_alongStep, m_row0, m_rowStep, m_across0, m_across1;
    int m_visibleLow, m_visibleHigh, m_lineLow, m_lineHigh;
    bool m_sampleAlong, m_sampleAcross, m_grey;
    bool m_invert;
    std::vector<std::pair<int, int>> m_spans, m_merged, m_union;
    std::vector<int> m_runs;
    std::vector<double> m_cover;
    std::vector<RasterRun> m_rowRuns; // a packed row's runs
    std::vector<uint64_t> m_ink;      // the ink of rows joined, a bit a column
};

bool CRasterPainter::Span(double a, double b, bool sample, int& start, int& end) const
{
    double e1 = Snapped(m_along0 + a * m_alongStep), e2 = Snapped(m_along0 + b * m_alongStep);
    double lo = std::min(e1, e2), hi = std::max(e1, e2);
    lo = sample ? std::ceil(lo - 0.5) : std::floor(lo);
    hi = sample ? std::ceil(hi - 0.5) : std::ceil(hi);
    lo = std::max(lo, double(m_visibleLow));
    hi = std::min(hi, double(m_visibleHigh));
    if (!(hi > lo))
        return false;
    start = int(lo);
    end = int(hi);
    return true;
}

bool CRasterPainter::Emit(int line, bool colour)
{
    m_runs.push_back(-1);
    DrawRecord r = m_pass.NewRecord();
    r.colorIndex = r.colorIndexCopy = m_colours.ink;
    r.shape.runs.runs = m_runs.data();
    r.shape.runs.position = line;
    int slot = colour ? (m_columns ? VUI_DRAW_VERT_COLOR_RUNS : VUI_DRAW_HORZ_COLOR_RUNS)
                      : (m_columns ? VUI_DRAW_VERT_RUNS : VUI_DRAW_HORZ_RUNS);
    return m_pass.Call(slot, r);
}

void CRasterPainter::RowSpans(int firstRow, int lastRow, bool sample,
                              std::vector<std::pair<int, int>>& merged)
{
    // The union of the rows' spans, touching ones joined: each row's runs
    // come in order along the line (backwards when the line runs against
    // the raster), so the rows merge into the union one after the other.
    bool reversed = m_alongStep < 0;
    for (int row = firstRow; row <= lastRow; ++row)
    {
        std::span<const RasterRun> runs = m_raster.RowRuns(row, m_rowRuns);
        m_spans.clear();
        for (size_t k = 0; k < runs.size(); ++k)
        {
            const RasterRun& run = runs[reversed ? runs.size() - 1 - k : k];
            int start, end;
            if (!Span(run.start, run.end, sample, start, end))
                continue;
            if (!m_spans.empty() && start <= m_spans.back().second)
                m_spans.back().second = std::max(m_spans.back().second, end);
            else
                m_spans.emplace_back(start, end);
        }
        if (m_spans.empty())
            continue;
        if (merged.empty())
        {
            merged.swap(m_spans);
            continue;
        }
        m_union.clear();
        size_t a = 0, b = 0;
        while (a < merged.size() || b < m_spans.size())
        {
            const auto& next = b == m_spans.size() || (a < merged.size() && merged[a] < m_spans[b]) ? merged[a++]
                                                                                                  : m_spans[b++];
            if (!m_union.empty() && next.first <= m_union.back().second)
                m_union.back().second = std::max(m_union.back().second, next.second);
            else
                m_union.push_back(next);
        }
        merged.swap(m_union);
    }
}

void CRasterPainter::TwoColourLine(int line, int firstRow, int lastRow)
{
    bool sample = m_sampleAlong;
    std::vector<std::pair<int, int>>& merged = m_merged;
    merged.clear();
    if (!sample && firstRow < lastRow && AnyPacked(firstRow, lastRow))
        InkSpans(firstRow, lastRow, merged);
    else
        RowSpans(firstRow, lastRow, sample, merged);
    // Turned inside out within the raster when inverted.
    if (m_invert)
    {
        int low, high;
        if (!Span(0, m_raster.width, sample, low, high))
            return;
        m_union.clear();
        int at = low;
        for (const auto& span : merged)
        {
            if (span.first > at)
                m_union.emplace_back(at, span.first);
            at = std::max(at, span.second);
        }
        if (high > at)
            m_union.emplace_back(at, high);
        merged.swap(m_union);
    }
    if (merged.empty())
        return;
    m_runs.clear();
    for (const auto& span : merged)
    {
        m_runs.push_back(span.first);
        m_runs.push_back(span.second);
    }
    Emit(line, false);
}

bool CRasterPainter::AnyPacked(int firstRow, int lastRow) const
{
    int bits;
    for (int row = firstRow; row <= lastRow; ++row)
        if (m_raster.PackedRow(row, bits))
            return true;
    return false;
}

namespace
{

// The first column from p on, below end, whose bit is set (or clear); end when none.
size_t NextColumn(const uint64_t* words, size_t p, size_t end, bool set)
{
    const uint64_t flip = set ? 0 : ~uint64_t(0);
    while (p < end)
    {
        uint64_t word = (words[p / 64] ^ flip) << (p % 64);
        if (word != 0)
            return std::min(end, p + size_t(__builtin_clzll(word)));
        p += 64 - p % 64;
    }
    return end;
}

} // namespace

// The spans of the rows' ink, as TwoColourLine joins them, the rows' ink
// joined column by column first: rows kept packed are not broken into runs.
// A span covers whole pixels, so the runs of the joined ink give the union
// of the rows' spans.
void CRasterPainter::InkSpans(int firstRow, int lastRow, std::vector<std::pair<int, int>>& spans)
{
    // The columns that can reach the visible range, two to spare on each side.
    double a = (m_visibleLow - m_along0) / m_alongStep, b = (m_visibleHigh - m_along0) / m_alongStep;
    double low = 0, high = m_raster.width;
    if (std::isfinite(a) && std::isfinite(b))
    {
        low = std::clamp(std::floor(std::min(a, b)) - 2, 0.0, high);
        high = std::clamp(std::ceil(std::max(a, b)) + 2, 0.0, high);
    }
    if (!(high > low))
        return;
    const size_t first = size_t(low) / 64, last = (size_t(high) + 63) / 64;
    m_ink.assign(last - first, 0);
    for (int row = firstRow; row <= lastRow; ++row)
        m_raster.AddRowInk(row, m_ink.data(), first, last);
    const size_t end = std::min(last * 64, size_t(m_raster.width)) - first * 64;
    m_spans.clear();
    for (size_t p = NextColumn(m_ink.data(), 0, end, true); p < end;
         p = NextColumn(m_ink.data(), p, end, true))
    {
        size_t stop = NextColumn(m_ink.data(), p, end, false);
        int start, finish;
        if (Span(double(first * 64 + p), double(first * 64 + stop), false, start, finish))
            m_spans.emplace_back(start, finish);
        p = stop;
    }
    if (m_alongStep < 0)
        std::reverse(m_spans.begin(), m_spans.end());
    for (const auto& span : m_spans)
        if (!spans.empty() && span.first <= spans.back().second)
            spans.back().second = std::max(spans.back().second, span.second);
        else
            spans.push_back(span);
}

void CRasterPainter::ColourLine(int line, int row)
{
    // Runs in device order; stretches between them show the background.
    std::span<const RasterRun> runs = m_raster.RowRuns(row, m_rowRuns);
    bool reversed = m_alongStep < 0;
    m_runs.clear();
    int end = 0;
    for (size_t k = 0; k < runs.size(); ++k)
    {
        const RasterRun& run = runs[reversed ? runs.size() - 1 - k : k];
        int start, stop;
        if (!Span(run.start, run.end, true, start, stop))
            continue;
        int colour = m_colours.palette[size_t(run.index)];
        if (m_runs.empty() || start > end)
        {
            if (!m_runs.empty())
                m_runs.push_back(end), m_runs.push_back(m_colours.background);
            m_runs.push_back(start), m_runs.push_back(colour);
        }
        else if (m_runs.back() != colour)
        {
            m_runs.push_back(std::max(start, end)), m_runs.push_back(colour);
        }
        end = std::max(end, stop);
    }
    if (m_runs.empty())
        return;
    m_runs.push_back(end);
    m_runs.push_back(0);
    Emit(line, true);
}

void CRasterPainter::GreyLine(int line, int firstRow, int lastRow)
{
    int low, high;
    if (!Span(0, m_raster.width, false, low, high))
        return;
    m_cover.assign(size_t(high - low), 0.0);
    for (int row = firstRow; row <= lastRow; ++row)
        for (const RasterRun& run : m_raster.RowRuns(row, m_rowRuns))
        {
            double e1 = Snapped(m_along0 + run.start * m_alongStep);
            double e2 = Snapped(m_along0 + run.end * m_alongStep);
            double lo = std::max(std::min(e1, e2), double(low)),
                   hi = std::min(std::max(e1, e2), double(high));
            for (double p = std::floor(lo); p < hi; ++p)
                m_cover[size_t(p) - size_t(low)] += std::min(hi, p + 1) - std::max(lo, p);
        }
    int rows = lastRow - firstRow + 1;
    m_runs.clear();
    int previous = -1;
    for (int p = low; p < high; ++p)
    {
        int level = std::clamp(int(std::lround(4 * m_cover[size_t(p - low)] / rows)), 0, 4);
        if (m_invert)
            level = 4 - level;
        if (level != previous)
        {
            m_runs.push_back(p);
            m_runs.push_back(level == 0 ? m_colours.background : m_colours.greys[level]);
            previous = level;
        }
    }
    m_runs.push_back(high);
    m_runs.push_back(0);
    Emit(line, true);
}

void CRasterPainter::Line(int line)
{
    int first, last;
    if (m_sampleAcross)
    {
        double row = std::floor(Snapped(m_row0 + (line + 0.5) * m_rowStep));
        if (row < 0 || row >= m_raster.height)
            return;
        first = last = int(row);
    }
    else
    {
        double a = Snapped(m_row0 + line * m_rowStep), b = Snapped(m_row0 + (line + 1) * m_rowStep);
        double low = std::max(0.0, std::floor(std::min(a, b)));
        double high = std::min(double(m_raster.height - 1), std::ceil(std::max(a, b)) - 1);
        if (high < low)
            return;
        first = int(low), last = int(high);
    }
    if (m_raster.colour)
        ColourLine(line, first);
    else if (m_grey)
        GreyLine(line, first, last);
    else
        TwoColourLine(line, first, last);
}

void CRasterPainter::Paint()
{
    double lo = Snapped(std::min(m_across0, m_across1)), hi = Snapped(std::max(m_across0, m_across1));
    lo = std::max(m_sampleAcross ? std::ceil(lo - 0.5) : std::floor(lo), double(m_lineLow));
    hi = std::min(m_sampleAcross ? std::ceil(hi - 0.5) : std::ceil(hi), double(m_lineHigh));
    for (int line = int(lo); line < hi && !m_pass.stopped; ++line)
        Line(line);
}

} // namespace

void RenderRaster(RenderPass& pass, const Image& image, const ImageColours& colours)
{
    if (image.raster->width <= 0 || image.raster->height <= 0)
        return;
    CRasterPainter(pass, image, colours).Paint();
}

} // namespace crv
