// The pixels of a filled polygon without antialiasing, as Cairo's mono scan
// converter finds them, computed here without the path, polygon and
// compositor Cairo builds around it for every fill. The arithmetic is
// Cairo's own: points in 24.8 fixed point, rows sampled a 256th above their
// centre, edges stepped by floored quotient and remainder, spans ended at
// pixel centres and a gap of one pixel between two spans filled, and every
// span kept inside the polygon's bounding box rounded out.

#include "gdi_p.h"

#include <algorithm>
#include <climits>

namespace gdi
{

namespace
{

constexpr int64_t kOne = 256;
constexpr int64_t kHalfBelow = 127; // Cairo's CAIRO_FIXED_FRAC_MASK / 2

struct QuotientRemainder
{
    int64_t quo = 0, rem = 0;
};

// (x * a) / b rounded down, with its remainder.
QuotientRemainder FlooredMulDivRem(int64_t x, int64_t a, int64_t b)
{
    int64_t product = x * a;
    QuotientRemainder qr{product / b, product % b};
    if ((product >= 0) != (b >= 0) && qr.rem != 0)
    {
        qr.quo -= 1;
        qr.rem += b;
    }
    return qr;
}

// The pixel whose centre a fixed coordinate rounds to, halves down.
int RoundDown(int64_t fixed)
{
    return int((fixed + kHalfBelow) >> 8);
}

int64_t ToFixed(double v)
{
    // Cairo's conversion: to the nearest 256th, halves to even.
    return int64_t(std::nearbyint(v * double(kOne)));
}

// Points lie within 10^5 pixels (farther ones go to Cairo): in fixed point
// 32 bits hold every value.
// (The fields of x and of its step interleave: paired, the compiler moves
// them through vector registers and the next read of one waits.)
struct ScanEdge
{
    int32_t x;
    int32_t step;
    int32_t xRemainder; // from -dy up to 0
    int32_t stepRemainder;
    int32_t dy;
    int32_t top, bottom; // rows, bottom exclusive
    int32_t dir;
};

// An edge to the next row: its step, and a pixel more when the remainder
// passes 0. Without a branch: which way that goes is as good as random.
inline void StepEdge(ScanEdge& e)
{
    int32_t remainder = e.xRemainder + e.stepRemainder;
    int32_t carry = remainder >= 0 ? 1 : 0;
    e.x += e.step + carry;
    e.xRemainder = remainder - (e.dy & -carry);
}

// Room for the edges of the usual polygon without a trip to the heap.
constexpr size_t kLocalEdges = 48;

} // namespace

bool ScanPolygon(const DevicePath& path, int fillMode, const Clip& clip, SpanSink sink, void* user)
{
    if (clip.region || path.Empty())
        return false;
    // Curves go to Cairo: known before any edge storage is made.
    for (const BYTE type : path.m_types)
        if ((type & ~PT_CLOSEFIGURE) != PT_MOVETO && (type & ~PT_CLOSEFIGURE) != PT_LINETO)
            return false;
    // Each point makes at most one edge, and each figure one more to close.
    const size_t most = 2 * path.Size() + 1;
    ScanEdge local[kLocalEdges];
    std::vector<ScanEdge> heap;
    ScanEdge* edges = local;
    if (most > kLocalEdges)
    {
        heap.resize(most);
        edges = heap.data();
    }
    size_t count = 0;

    // The figures' edges, each figure closed; a path of only horizontal and
    // vertical edges goes the way of boxes in Cairo, not this one.
    bool slanted = false;
    int64_t boxMinX = INT64_MAX, boxMaxX = INT64_MIN;
    auto addEdge = [&](int64_t x1, int64_t y1, int64_t x2, int64_t y2)
    {
        if (x1 != x2 && y1 != y2)
            slanted = true;
        if (y1 == y2)
            return;
        boxMinX = std::min({boxMinX, x1, x2});
        boxMaxX = std::max({boxMaxX, x1, x2});
        int dir = 1;
        if (y1 > y2)
        {
            std::swap(x1, x2);
            std::swap(y1, y2);
            dir = -1;
        }
        int top = RoundDown(y1), bottom = RoundDown(y2);
        if (bottom <= top)
            return;
        ScanEdge& e = edges[count++];
        e.top = top;
        e.bottom = bottom;
        e.dir = dir;
        int64_t dx = x2 - x1, dy = y2 - y1;
        // A vertical edge steps by nothing: its remainder never reaches 0.
        QuotientRemainder at{x1, 0}, step;
        if (dx != 0)
        {
            step = FlooredMulDivRem(dx, kOne, dy);
            at = FlooredMulDivRem(top * kOne + kHalfBelow - y1, dx, dy);
            at.quo += x1;
        }
        e.x = int32_t(at.quo);
        e.xRemainder = int32_t(at.rem - dy);
        e.step = int32_t(step.quo);
        e.stepRemainder = int32_t(step.rem);
        e.dy = int32_t(dy);
    };
    // Figures as Cairo's path holds them: a line without a current point
    // starts one, a closed figure's next line starts from its first point,
    // and the fill closes every figure. Cairo limits a polygon that reaches
    // out of the clip (and far points go through a guard first); one inside
    // it is taken whole.
    const int64_t left = clip.x0 * kOne, top = clip.y0 * kOne, right = clip.x1 * kOne, bottom = clip.y1 * kOne;
    int64_t startX = 0, startY = 0, x = 0, y = 0;
    for (size_t i = 0; i < path.Size(); ++i)
    {
        BYTE type = path.m_types[i] & ~PT_CLOSEFIGURE;
        if (type != PT_MOVETO && type != PT_LINETO)
            return false;
        double dx = path.m_x[i], dy = path.m_y[i];
        if (!(std::fabs(dx) < 1e5 && std::fabs(dy) < 1e5))
            return false;
        int64_t px = ToFixed(dx), py = ToFixed(dy);
        if (px < left || px > right || py < top || py > bottom)
            return false;
        if (i == 0 || type == PT_MOVETO)
        {
            addEdge(x, y, startX, startY);
            startX = px;
            startY = py;
        }
        else
        {
            addEdge(x, y, px, py);
        }
        x = px;
        y = py;
        if (path.m_types[i] & PT_CLOSEFIGURE)
        {
            addEdge(x, y, startX, startY);
            x = startX;
            y = startY;
        }
    }
    addEdge(x, y, startX, startY);
    if (!slanted)
        return false;
    if (count == 0)
        return true;

    // Spans stay inside the box of the edges' ends, rounded out.
    const int spanMin = int(boxMinX >> 8), spanMax = int((boxMaxX + kOne - 1) >> 8);
    const int mask = fillMode == WINDING ? ~0 : 1;
    std::sort(edges, edges + count, [](const ScanEdge& a, const ScanEdge& b) { return a.top < b.top; });
    // The edges the row crosses, in order of x as Cairo walks them (equal
    // ones in any order give the same spans); from one row to the next the
    // order barely changes. Beside them the row's columns and directions.
    ScanEdge* activeLocal[kLocalEdges];
    int columnsLocal[kLocalEdges], dirsLocal[kLocalEdges];
    std::vector<ScanEdge*> activeHeap;
    std::vector<int> columnsHeap, dirsHeap;
    ScanEdge** active = activeLocal;
    int* columns = columnsLocal;
    int* dirs = dirsLocal;
    if (count > kLocalEdges)
    {
        activeHeap.resize(count);
        columnsHeap.resize(count);
        dirsHeap.resize(count);
        active = activeHeap.data();
        columns = columnsHeap.data();
        dirs = dirsHeap.data();
    }
    size_t activeCount = 0;
    size_t next = 0;
    int row = edges[0].top;
    while (next < count || activeCount > 0)
    {
        if (activeCount == 0)
            row = std::max(row, edges[next].top);
        while (next < count && edges[next].top == row)
            active[activeCount++] = &edges[next++];
        // Two edges until one ends or another starts: their order needs no
        // sort, the span is between their columns whichever comes first.
        if (activeCount == 2)
        {
            ScanEdge& a = *active[0];
            ScanEdge& b = *active[1];
            int stop = std::min(a.bottom, b.bottom);
            if (next < count)
                stop = std::min(stop, edges[next].top);
            const bool filled = ((a.dir + b.dir) & mask) == 0;
            for (; row < stop; ++row)
            {
                if (filled)
                {
                    int ca = RoundDown(a.x), cb = RoundDown(b.x);
                    int from = std::max(std::min(ca, cb), spanMin), to = std::min(std::max(ca, cb), spanMax);
                    if (from < to)
                        sink(user, row, from, to);
                }
                for (ScanEdge* e : {&a, &b})
                {
                    StepEdge(*e);
                }
            }
            activeCount = 0;
            for (ScanEdge* e : {&a, &b})
                if (e->bottom > row)
                    active[activeCount++] = e;
            continue;
        }
        // Until an edge ends or another starts the same edges cross every
        // row; only their order changes where two cross each other.
        int stop = next < count ? edges[next].top : INT_MAX;
        for (size_t i = 0; i < activeCount; ++i)
            stop = std::min(stop, active[i]->bottom);
        const size_t crossings = activeCount;
        for (; row < stop; ++row)
        {
            for (size_t i = 1; i < crossings; ++i)
            {
                if (!(active[i]->x < active[i - 1]->x))
                    continue;
                ScanEdge* e = active[i];
                size_t j = i;
                for (; j > 0 && e->x < active[j - 1]->x; --j)
                    active[j] = active[j - 1];
                active[j] = e;
            }
            // This row's columns, each edge stepped to the next row.
            for (size_t i = 0; i < crossings; ++i)
            {
                ScanEdge* e = active[i];
                columns[i] = RoundDown(e->x);
                dirs[i] = e->dir;
                StepEdge(*e);
            }
            if (mask == 1)
            {
                // Alternate filling is inside after every odd crossing
                // whatever the edges' directions: spans from each even
                // crossing to the odd one after it, joined over a gap of one
                // pixel or less.
                int spanStart = crossings > 0 ? columns[0] : 0;
                for (size_t i = 1; i < crossings; i += 2)
                {
                    int end = columns[i];
                    bool more = i + 1 < crossings;
                    if (more && columns[i + 1] <= end + 1)
                        continue;
                    int a = std::max(spanStart, spanMin), b = std::min(end, spanMax);
                    if (a < b)
                        sink(user, row, a, b);
                    if (more)
                        spanStart = columns[i + 1];
                }
                continue;
            }
            int winding = 0;
            int spanStart = INT_MIN;
            for (size_t i = 0; i < crossings; ++i)
            {
                int end = columns[i];
                winding += dirs[i];
                if ((winding & mask) != 0)
                {
                    if (spanStart == INT_MIN)
                        spanStart = end;
                    continue;
                }
                if (i + 1 < crossings && columns[i + 1] <= end + 1)
                    continue;
                int a = std::max(spanStart, spanMin), b = std::min(end, spanMax);
                if (a < b)
                    sink(user, row, a, b);
                spanStart = INT_MIN;
            }
        }
        // The edges that go on.
        size_t kept = 0;
        for (size_t i = 0; i < crossings; ++i)
            if (active[i]->bottom > row)
                active[kept++] = active[i];
        activeCount = kept;
    }
    return true;
}

} // namespace gdi
