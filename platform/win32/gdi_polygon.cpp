// The pixels of a filled polygon without antialiasing, as Cairo's mono scan
// converter finds them, computed here without the path, polygon and
// compositor Cairo builds around it for every fill. The arithmetic is
// Cairo's own: points in 24.8 fixed point, rows sampled a 256th above their
// centre, edges stepped by floored quotient and remainder, spans ended at
// pixel centres and a gap of one pixel between two spans filled, and every
// span kept inside the polygon's bounding box rounded out. Curves are
// flattened as Cairo's filler flattens them, halved in fixed point.

#include "gdi_p.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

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

struct FixedPoint
{
    int64_t x = 0, y = 0;
    bool operator==(const FixedPoint& other) const { return x == other.x && y == other.y; }
};

// A curve's four points, as Cairo halves them.
struct Knots
{
    FixedPoint a, b, c, d;
};

// Curves become the lines Cairo's filler makes of them: each curve halved
// in fixed point until its inner points lie within a tenth of a pixel of
// its chord (Cairo's default tolerance), the start of each piece kept
// unless it repeats the last point, then the curve's end.
class CCairoFlattener
{
public:
    explicit CCairoFlattener(DevicePath& out) : m_out(out) {}

    void Line(const FixedPoint& p)
    {
        m_out.Add(double(p.x) / double(kOne), double(p.y) / double(kOne), PT_LINETO);
        Bound(p);
    }

    void Curve(const FixedPoint& a, const FixedPoint& b, const FixedPoint& c, const FixedPoint& d)
    {
        // Without tangents at both ends, or none at the end, it is its chord.
        if ((a == b && c == d) || (c == d && b == d))
        {
            Line(d);
            return;
        }
        Knots knots{a, b, c, d};
        m_last = a;
        Decompose(knots);
        Line(d);
    }

    // The flattened points' box, to be held against the curves' ends.
    int64_t m_minX = INT64_MAX, m_minY = INT64_MAX, m_maxX = INT64_MIN, m_maxY = INT64_MIN;

private:
    static constexpr double kToleranceSquared = 0.1 * 0.1;

    static double ToDouble(int64_t fixed) { return double(fixed) / double(kOne); }

    static FixedPoint Half(const FixedPoint& a, const FixedPoint& b)
    {
        return {a.x + ((b.x - a.x) >> 1), a.y + ((b.y - a.y) >> 1)};
    }

    // The farther (squared) of the inner points from the chord.
    static double ErrorSquared(const Knots& k)
    {
        double bdx = ToDouble(k.b.x - k.a.x), bdy = ToDouble(k.b.y - k.a.y);
        double cdx = ToDouble(k.c.x - k.a.x), cdy = ToDouble(k.c.y - k.a.y);
        if (!(k.a == k.d))
        {
            const double dx = ToDouble(k.d.x - k.a.x), dy = ToDouble(k.d.y - k.a.y);
            const double v = dx * dx + dy * dy;
            // An inner point's offset from the nearest point of the chord.
            const auto fromChord = [&](double& px, double& py)
            {
                const double u = px * dx + py * dy;
                if (u <= 0)
                    return;
                if (u >= v)
                {
                    px -= dx;
                    py -= dy;
                }
                else
                {
                    px -= u / v * dx;
                    py -= u / v * dy;
                }
            };
            fromChord(bdx, bdy);
            fromChord(cdx, cdy);
        }
        const double berr = bdx * bdx + bdy * bdy;
        const double cerr = cdx * cdx + cdy * cdy;
        return berr > cerr ? berr : cerr;
    }

    void Decompose(Knots& s1)
    {
        if (ErrorSquared(s1) < kToleranceSquared)
        {
            if (!(s1.a == m_last))
            {
                m_last = s1.a;
                Line(s1.a);
            }
            return;
        }
        const FixedPoint ab = Half(s1.a, s1.b), bc = Half(s1.b, s1.c), cd = Half(s1.c, s1.d);
        const FixedPoint abbc = Half(ab, bc), bccd = Half(bc, cd);
        const FixedPoint middle = Half(abbc, bccd);
        Knots s2{middle, bccd, cd, s1.d};
        s1.b = ab;
        s1.c = abbc;
        s1.d = middle;
        Decompose(s1);
        Decompose(s2);
    }

    void Bound(const FixedPoint& p)
    {
        m_minX = std::min(m_minX, p.x);
        m_minY = std::min(m_minY, p.y);
        m_maxX = std::max(m_maxX, p.x);
        m_maxY = std::max(m_maxY, p.y);
    }

    DevicePath& m_out;
    FixedPoint m_last;
};

bool ScanLines(const DevicePath& path, int fillMode, const Clip& clip, SpanSink sink, void* user, bool fromCurves);

// The path with its curves made into Cairo's lines. False where Cairo's
// fill could differ from the lines': a point outside the clip or far away,
// or flattened points reaching past the box of the path's own ends rounded
// out to pixels (Cairo limits its polygon to the curves' exact box, which
// is not worked out here).
bool FlattenAsCairo(const DevicePath& path, const Clip& clip, DevicePath& flat)
{
    flat.Clear();
    const int64_t left = clip.x0 * kOne, top = clip.y0 * kOne, right = clip.x1 * kOne, bottom = clip.y1 * kOne;
    const size_t n = path.Size();
    std::array<FixedPoint, 3> points;
    auto fixedAt = [&](size_t i, FixedPoint& p)
    {
        const double x = path.m_x[i], y = path.m_y[i];
        if (!(std::fabs(x) < 1e5 && std::fabs(y) < 1e5))
            return false;
        p = {ToFixed(x), ToFixed(y)};
        return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
    };
    // The box of the points the path passes through.
    int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
    auto bound = [&](const FixedPoint& p)
    {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    };
    CCairoFlattener flattener(flat);
    FixedPoint current, start;
    bool hasCurrent = false;
    for (size_t i = 0; i < n; ++i)
    {
        const BYTE type = path.m_types[i] & ~PT_CLOSEFIGURE;
        if (type == PT_BEZIERTO)
        {
            // A curve without its two other points is left out, as the
            // path handed to Cairo leaves it out.
            if (i + 2 >= n)
                return false;
            for (size_t k = 0; k < 3; ++k)
                if (!fixedAt(i + k, points[k]))
                    return false;
            if (!hasCurrent)
            {
                // A curve without a current point starts at its first.
                current = start = points[0];
                hasCurrent = true;
                flat.Add(double(current.x) / double(kOne), double(current.y) / double(kOne), PT_MOVETO);
            }
            bound(current);
            bound(points[2]);
            flattener.Curve(current, points[0], points[1], points[2]);
            current = points[2];
            i += 2;
        }
        else
        {
            if (!fixedAt(i, points[0]))
                return false;
            if (type == PT_MOVETO || !hasCurrent)
            {
                flat.Add(double(points[0].x) / double(kOne), double(points[0].y) / double(kOne), PT_MOVETO);
                current = start = points[0];
                hasCurrent = true;
            }
            else
            {
                bound(current);
                bound(points[0]);
                flat.Add(double(points[0].x) / double(kOne), double(points[0].y) / double(kOne), PT_LINETO);
                current = points[0];
            }
        }
        if (path.m_types[i] & PT_CLOSEFIGURE)
        {
            flat.m_types.back() |= PT_CLOSEFIGURE;
            current = start;
        }
    }
    if (minX > maxX)
        return false;
    auto floorPixel = [](int64_t v) { return (v >> 8) << 8; };
    auto ceilPixel = [](int64_t v) { return ((v + kOne - 1) >> 8) << 8; };
    return flattener.m_minX >= floorPixel(minX) && flattener.m_maxX <= ceilPixel(maxX) &&
           flattener.m_minY >= floorPixel(minY) && flattener.m_maxY <= ceilPixel(maxY);
}

// The spans of small curved fills (glyphs, mostly), kept by the shape's
// points relative to the pixel corner at or before its first point. A shape
// kept is flattened and scanned once, as if its pixel corner were at the
// origin of a clip that takes it whole; where it is drawn the clip is
// checked against its points' box.
class CCurvedFills
{
public:
    struct Span
    {
        int32_t row, x0, x1;
    };
    struct Entry
    {
        bool scanned = false;
        int64_t minX = 0, minY = 0, maxX = 0, maxY = 0; // the points' box, fixed, from the corner
        std::vector<Span> spans;                       // from the corner
    };

    // The entry of the path's shape, scanned now when new; null for a path
    // not kept. `origin` is set to the pixel corner, fixed.
    const Entry* Find(const DevicePath& path, int fillMode, FixedPoint& origin)
    {
        const size_t n = path.Size();
        if (n > kMostPoints)
            return nullptr;
        const double x = path.m_x[0], y = path.m_y[0];
        if (!(std::fabs(x) < 1e5 && std::fabs(y) < 1e5))
            return nullptr;
        origin = {(ToFixed(x) >> 8) << 8, (ToFixed(y) >> 8) << 8};
        // The key: the fill mode, the points' types, then their coordinates.
        std::string& key = m_key;
        key.resize(1 + n + n * 2 * sizeof(int32_t));
        char* at = key.data();
        *at++ = char(fillMode);
        std::memcpy(at, path.m_types.data(), n);
        at += n;
        int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
        for (size_t i = 0; i < n; ++i)
        {
            const double px = path.m_x[i], py = path.m_y[i];
            if (!(std::fabs(px) < 1e5 && std::fabs(py) < 1e5))
                return nullptr;
            const int64_t fx = ToFixed(px) - origin.x, fy = ToFixed(py) - origin.y;
            if (fx < -kReach || fx > kReach || fy < -kReach || fy > kReach)
                return nullptr;
            minX = std::min(minX, fx);
            minY = std::min(minY, fy);
            maxX = std::max(maxX, fx);
            maxY = std::max(maxY, fy);
            const int32_t packed[2] = {int32_t(fx), int32_t(fy)};
            std::memcpy(at, packed, sizeof packed);
            at += sizeof packed;
        }
        const auto [kept, isNew] = KeepShape(m_entries, key, minX, minY, maxX, maxY);
        if (!isNew)
            return kept;
        Entry& entry = *kept;
        // The shape with its corner at the origin, in a clip that takes it.
        DevicePath moved;
        moved.m_types = path.m_types;
        moved.m_x.resize(n);
        moved.m_y.resize(n);
        for (size_t i = 0; i < n; ++i)
        {
            // Exact: both are whole 256ths well inside a double's precision.
            moved.m_x[i] = double(ToFixed(path.m_x[i]) - origin.x) / double(kOne);
            moved.m_y[i] = double(ToFixed(path.m_y[i]) - origin.y) / double(kOne);
        }
        const int reach = int(kReach / kOne) + 1;
        const Clip around{-reach, -reach, reach, reach, nullptr};
        DevicePath flat;
        if (FlattenAsCairo(moved, around, flat))
        {
            entry.scanned = ScanLines(
                flat, fillMode, around,
                [](void* spans, int row, int x0, int x1)
                { static_cast<std::vector<Span>*>(spans)->push_back({row, x0, x1}); },
                &entry.spans, true);
        }
        if (!entry.scanned)
            entry.spans.clear();
        return &entry;
    }

private:
    static constexpr size_t kMostPoints = 512;
    // Points within 64 pixels of the corner.
    static constexpr int64_t kReach = 64 * kOne;

    std::unordered_map<std::string, Entry> m_entries;
    std::string m_key; // kept from call to call
};

// A path of one box with whole-pixel corners (four corners, the fifth back
// at the first if given, each side along an axis): Cairo fills exactly the
// pixels inside its corners, within the clip. False for any other path.
bool ScanWholeBox(const DevicePath& path, const Clip& clip, SpanSink sink, void* user)
{
    const size_t n = path.Size();
    if (n != 4 && n != 5)
        return false;
    for (size_t i = 0; i < n; ++i)
    {
        const BYTE type = i + 1 == n ? BYTE(path.m_types[i] & ~PT_CLOSEFIGURE) : path.m_types[i];
        if (type != (i == 0 ? PT_MOVETO : PT_LINETO))
            return false;
    }
    int x[5], y[5];
    for (size_t i = 0; i < n; ++i)
    {
        const double px = path.m_x[i], py = path.m_y[i];
        if (!(std::fabs(px) < 1e5 && std::fabs(py) < 1e5))
            return false;
        x[i] = int(px);
        y[i] = int(py);
        if (double(x[i]) != px || double(y[i]) != py)
            return false;
    }
    if (n == 5 && (x[4] != x[0] || y[4] != y[0]))
        return false;
    const bool downFirst = x[0] == x[1] && y[1] == y[2] && x[2] == x[3] && y[3] == y[0];
    const bool acrossFirst = y[0] == y[1] && x[1] == x[2] && y[2] == y[3] && x[3] == x[0];
    if (!downFirst && !acrossFirst)
        return false;
    const int left = std::max(std::min(x[0], x[2]), clip.x0), right = std::min(std::max(x[0], x[2]), clip.x1);
    const int top = std::max(std::min(y[0], y[2]), clip.y0), bottom = std::min(std::max(y[0], y[2]), clip.y1);
    if (left < right)
        for (int row = top; row < bottom; ++row)
            sink(user, row, left, right);
    return true;
}

} // namespace

bool ScanPolygon(const DevicePath& path, int fillMode, const Clip& clip, SpanSink sink, void* user)
{
    if (clip.region || path.Empty())
        return false;
    // Curves are flattened first, as Cairo flattens them: known before any
    // edge storage is made.
    bool curved = false;
    for (const BYTE type : path.m_types)
    {
        const BYTE kind = type & ~PT_CLOSEFIGURE;
        if (kind == PT_BEZIERTO)
            curved = true;
        else if (kind != PT_MOVETO && kind != PT_LINETO)
            return false;
    }
    if (!curved)
        return ScanWholeBox(path, clip, sink, user) || ScanLines(path, fillMode, clip, sink, user, false);
    // Kept from fill to fill: text fills thousands of small outlines.
    thread_local DevicePath flat;
    thread_local CCurvedFills fills;
    FixedPoint origin;
    const CCurvedFills::Entry* known = fills.Find(path, fillMode, origin);
    if (known == nullptr)
    {
        // Not kept: too large or too far to be a glyph's.
        return FlattenAsCairo(path, clip, flat) && ScanLines(flat, fillMode, clip, sink, user, true);
    }
    // The same shape a whole number of pixels away has the same spans
    // moved as far: Cairo's flattening and scan see differences only.
    if (!known->scanned || origin.x + known->minX < clip.x0 * kOne || origin.x + known->maxX > clip.x1 * kOne ||
        origin.y + known->minY < clip.y0 * kOne || origin.y + known->maxY > clip.y1 * kOne)
        return false;
    const int column = int(origin.x >> 8), row = int(origin.y >> 8);
    for (const CCurvedFills::Span& span : known->spans)
        sink(user, row + span.row, column + span.x0, column + span.x1);
    return true;
}

namespace
{

bool ScanLines(const DevicePath& path, int fillMode, const Clip& clip, SpanSink sink, void* user, bool fromCurves)
{
    // Each point makes at most one edge, and each figure one more to close.
    const size_t most = 2 * path.Size() + 1;
    ScanEdge local[kLocalEdges];
    // Kept from fill to fill: a glyph's flattened outline often needs more.
    thread_local std::vector<ScanEdge> heap;
    ScanEdge* edges = local;
    if (most > kLocalEdges)
    {
        if (heap.size() < most)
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
    // A path with curves takes the polygon's way in Cairo whatever edges
    // its curves flatten to.
    if (!slanted && !fromCurves)
        return false;
    if (count == 0)
        return true;

    // Spans stay inside the box of the edges' ends, rounded out.
    const int spanMin = int(boxMinX >> 8), spanMax = int((boxMaxX + kOne - 1) >> 8);
    const int mask = fillMode == WINDING ? ~0 : 1;
    std::sort(edges, edges + count, [](const ScanEdge& a, const ScanEdge& b) { return a.top < b.top; });
    // The edges the row crosses, in order of x as Cairo walks them (equal
    // ones in any order give the same spans); from one row to the next the
    // order barely changes. Held here by value, side by side: each row reads
    // and steps every one of them, and only a crossing moves one.
    ScanEdge activeLocal[kLocalEdges];
    thread_local std::vector<ScanEdge> activeHeap;
    ScanEdge* active = activeLocal;
    if (count > kLocalEdges)
    {
        if (activeHeap.size() < count)
            activeHeap.resize(count);
        active = activeHeap.data();
    }
    // Rows of more than two edges hold them field by field, seven fields.
    int32_t fieldsLocal[7 * kLocalEdges];
    thread_local std::vector<int32_t> fieldsHeap;
    int32_t* fields = fieldsLocal;
    if (count > kLocalEdges)
    {
        if (fieldsHeap.size() < 7 * count)
            fieldsHeap.resize(7 * count);
        fields = fieldsHeap.data();
    }
    size_t activeCount = 0;
    size_t next = 0;
    int row = edges[0].top;
    while (next < count || activeCount > 0)
    {
        if (activeCount == 0)
            row = std::max(row, edges[next].top);
        while (next < count && edges[next].top == row)
            active[activeCount++] = edges[next++];
        // Two edges until one ends or another starts: their order needs no
        // sort, the span is between their columns whichever comes first.
        if (activeCount == 2)
        {
            ScanEdge a = active[0];
            ScanEdge b = active[1];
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
                StepEdge(a);
                StepEdge(b);
            }
            activeCount = 0;
            if (a.bottom > row)
                active[activeCount++] = a;
            if (b.bottom > row)
                active[activeCount++] = b;
            continue;
        }
        // Until an edge ends or another starts the same edges cross every
        // row; only their order changes where two cross each other. Held
        // field by field meanwhile: each row steps every one, and side by
        // side they are stepped several at a time.
        int stop = next < count ? edges[next].top : INT_MAX;
        for (size_t i = 0; i < activeCount; ++i)
            stop = std::min(stop, active[i].bottom);
        const size_t crossings = activeCount;
        int32_t* const xs = fields;
        int32_t* const remainders = fields + count;
        int32_t* const steps = fields + 2 * count;
        int32_t* const stepRemainders = fields + 3 * count;
        int32_t* const dys = fields + 4 * count;
        int32_t* const dirs = fields + 5 * count;
        int32_t* const bottoms = fields + 6 * count;
        for (size_t i = 0; i < crossings; ++i)
        {
            xs[i] = active[i].x;
            remainders[i] = active[i].xRemainder;
            steps[i] = active[i].step;
            stepRemainders[i] = active[i].stepRemainder;
            dys[i] = active[i].dy;
            dirs[i] = active[i].dir;
            bottoms[i] = active[i].bottom;
        }
        for (; row < stop; ++row)
        {
            for (size_t i = 1; i < crossings; ++i)
            {
                if (!(xs[i] < xs[i - 1]))
                    continue;
                const int32_t x = xs[i], remainder = remainders[i], step = steps[i];
                const int32_t stepRemainder = stepRemainders[i], dy = dys[i], dir = dirs[i], bottom = bottoms[i];
                size_t j = i;
                for (; j > 0 && x < xs[j - 1]; --j)
                {
                    xs[j] = xs[j - 1];
                    remainders[j] = remainders[j - 1];
                    steps[j] = steps[j - 1];
                    stepRemainders[j] = stepRemainders[j - 1];
                    dys[j] = dys[j - 1];
                    dirs[j] = dirs[j - 1];
                    bottoms[j] = bottoms[j - 1];
                }
                xs[j] = x;
                remainders[j] = remainder;
                steps[j] = step;
                stepRemainders[j] = stepRemainder;
                dys[j] = dy;
                dirs[j] = dir;
                bottoms[j] = bottom;
            }
            // This row's spans from the edges' columns, then each edge
            // stepped to the next row.
            if (mask == 1)
            {
                // Alternate filling is inside after every odd crossing
                // whatever the edges' directions: spans from each even
                // crossing to the odd one after it, joined over a gap of one
                // pixel or less.
                int spanStart = crossings > 0 ? RoundDown(xs[0]) : 0;
                for (size_t i = 1; i < crossings; i += 2)
                {
                    const int end = RoundDown(xs[i]);
                    const bool more = i + 1 < crossings;
                    const int after = more ? RoundDown(xs[i + 1]) : 0;
                    if (more && after <= end + 1)
                        continue;
                    int a = std::max(spanStart, spanMin), b = std::min(end, spanMax);
                    if (a < b)
                        sink(user, row, a, b);
                    spanStart = after;
                }
            }
            else
            {
                int winding = 0;
                int spanStart = INT_MIN;
                for (size_t i = 0; i < crossings; ++i)
                {
                    const int end = RoundDown(xs[i]);
                    winding += dirs[i];
                    if ((winding & mask) != 0)
                    {
                        if (spanStart == INT_MIN)
                            spanStart = end;
                        continue;
                    }
                    if (i + 1 < crossings && RoundDown(xs[i + 1]) <= end + 1)
                        continue;
                    int a = std::max(spanStart, spanMin), b = std::min(end, spanMax);
                    if (a < b)
                        sink(user, row, a, b);
                    spanStart = INT_MIN;
                }
            }
            // As StepEdge steps one.
            for (size_t i = 0; i < crossings; ++i)
            {
                const int32_t remainder = remainders[i] + stepRemainders[i];
                const int32_t carry = remainder >= 0 ? 1 : 0;
                xs[i] += steps[i] + carry;
                remainders[i] = remainder - (dys[i] & -carry);
            }
        }
        // Back into the edges in their new order (the rows they start at
        // are no longer asked for).
        for (size_t i = 0; i < crossings; ++i)
        {
            active[i].x = xs[i];
            active[i].xRemainder = remainders[i];
            active[i].step = steps[i];
            active[i].stepRemainder = stepRemainders[i];
            active[i].dy = dys[i];
            active[i].dir = dirs[i];
            active[i].bottom = bottoms[i];
        }
        // The edges that go on.
        size_t kept = 0;
        for (size_t i = 0; i < crossings; ++i)
            if (active[i].bottom > row)
                active[kept++] = active[i];
        activeCount = kept;
    }
    return true;
}

} // namespace

} // namespace gdi
