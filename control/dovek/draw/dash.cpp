#include "dash.h"

#include "draw_numbers_p.h"

#include <cmath>
#include <cstdlib>
#include <vector>

using dovekdraw::SaturatedInt;

namespace
{

POINT g_batch[kSegmentBatchPoints];

constexpr double kTwoPi = 6.283185307179586;
constexpr int kMaxArcSteps = 1 << 20;
constexpr double kMaxDashedLength = 1 << 22;

// Positions along one segment of the polyline.
struct Segment
{
    Segment(const POINT& p, const POINT& q) : p(p), q(q)
    {
        double dx = std::fabs(double(q.x) - p.x), dy = std::fabs(double(q.y) - p.y);
        length = std::sqrt(dx * dx + dy * dy);
        if (dx >= 1e-7)
            ux = q.x < p.x ? -dx / length : dx / length;
        if (dy >= 1e-7)
            uy = q.y < p.y ? -dy / length : dy / length;
    }
    // Rounded half up: truncating after adding a half would move points of
    // negative coordinates a pixel off the segment.
    POINT At(double s) const
    {
        return {SaturatedInt(std::floor(p.x + ux * s + 0.5)), SaturatedInt(std::floor(p.y + uy * s + 0.5))};
    }

    POINT p, q;
    double length = 0, ux = 0, uy = 0;
};

double PolylineLength(const POINT* points, int count)
{
    double total = 0;
    for (int i = 0; i + 1 < count; ++i)
        total += Segment(points[i], points[i + 1]).length;
    return total;
}

// Whether the generators can lay the pattern: finite lengths, none below 0,
// on average more than a pixel each (so a segment costs no more steps than
// its pixels).
bool Dashable(const double* lengths, int count)
{
    if (count <= 0 || !lengths)
        return false;
    double sum = 0;
    for (int i = 0; i < count; ++i)
    {
        if (!std::isfinite(lengths[i]) || lengths[i] < 0)
            return false;
        sum += lengths[i];
    }
    return std::isfinite(sum) && sum > count;
}

// What every generator checks first: true when it can lay the pattern; a
// pattern it cannot lay draws the polyline solid. So does a polyline longer
// than any device shows: its dashes would cost a step per few pixels of a
// length that can reach billions.
bool DrawnSolidUnlessDashable(SegmentCollector& collector, const POINT* points, int count,
                              const double* lengths, int lengthCount)
{
    if (!points || count < 2)
        return false;
    if (Dashable(lengths, lengthCount) && PolylineLength(points, count) <= kMaxDashedLength)
        return true;
    collector.MoveTo(points[0].x, points[0].y);
    for (int i = 1; i < count; ++i)
        collector.LineTo(points[i].x, points[i].y);
    return false;
}

// Lays drawn and skipped lengths one after the other along a polyline.
class CPathWalker
{
public:
    CPathWalker(SegmentCollector& collector, const POINT* points, int count)
        : m_collector(collector), m_points(points), m_count(count), m_segment(points[0], points[1])
    {
        m_collector.MoveTo(points[0].x, points[0].y);
    }

    bool AtEnd() const { return m_index + 1 >= m_count; }

    // A drawn piece goes through the vertices it passes; one that ends near
    // where it started in its segment is a dot. The polyline's end stops it.
    void Lay(double length, bool drawn)
    {
        if (!(length > 0))
            length = 0;
        while (!AtEnd())
        {
            double room = m_segment.length - m_at;
            if (length <= room)
            {
                POINT start = m_segment.At(m_at);
                m_at += length;
                POINT end = m_segment.At(m_at);
                if (!drawn)
                    m_collector.MoveTo(end.x, end.y);
                else if (IsNearPoint(start.x, start.y, end.x, end.y))
                    m_collector.LineTo(start.x + 1, start.y, true);
                else
                    m_collector.LineTo(end.x, end.y);
                return;
            }
            length -= room;
            if (drawn)
                m_collector.LineTo(m_segment.q.x, m_segment.q.y);
            Next();
        }
    }

    // Drawn to the polyline's end, the last piece a dot when it is that short.
    void Rest()
    {
        while (!AtEnd())
        {
            POINT start = m_segment.At(m_at);
            if (m_index + 2 == m_count && IsNearPoint(start.x, start.y, m_segment.q.x, m_segment.q.y))
                m_collector.LineTo(start.x + 1, start.y, true);
            else
                m_collector.LineTo(m_segment.q.x, m_segment.q.y);
            Next();
        }
    }

    void Dot()
    {
        POINT here = AtEnd() ? m_points[m_count - 1] : m_segment.At(m_at);
        m_collector.MoveTo(here.x, here.y);
        m_collector.LineTo(here.x + 1, here.y, true);
    }

private:
    void Next()
    {
        ++m_index;
        m_at = 0;
        if (AtEnd())
            return;
        m_segment = Segment(m_points[m_index], m_points[m_index + 1]);
        m_collector.MoveTo(m_segment.p.x, m_segment.p.y);
    }

    SegmentCollector& m_collector;
    const POINT* m_points;
    int m_count;
    int m_index = 0;
    Segment m_segment;
    double m_at = 0;
};

double Period(const double* lengths, int count)
{
    double period = 0;
    for (int i = 0; i < count; ++i)
        period += lengths[i];
    return period;
}

bool IsDotPattern(const double* lengths, int count)
{
    return count == 2 && lengths[0] <= 1;
}

// Whole periods over a length, one more when the rest nearly makes one.
int FittedPeriods(double length, double period, bool dots)
{
    double ratio = length / period;
    double whole = std::trunc(ratio);
    if (ratio - whole > (dots ? 0.9 : 0.95))
        whole += 1;
    return SaturatedInt(whole);
}

// n periods centred on the walk, both ends carrying the same part-dash; then
// the rest drawn.
void LayCentred(CPathWalker& walker, double length, int periods, const double* lengths, int count)
{
    double period = Period(lengths, count);
    walker.Lay(lengths[0] / 2 + (length - periods * period) / 2, true);
    bool drawn = false;
    for (int p = 0; p < periods && !walker.AtEnd(); ++p)
        for (int i = p == 0 ? 1 : 0; i < count && !walker.AtEnd(); ++i, drawn = !drawn)
            walker.Lay(lengths[i], drawn);
    walker.Rest();
}

// A dot at the start, one after each gap (a part of the length), and one at
// the end.
void LayDots(CPathWalker& walker, double length, int gaps)
{
    walker.Dot();
    for (int k = 1; k < gaps && !walker.AtEnd(); ++k)
    {
        walker.Lay(length / gaps, false);
        walker.Dot();
    }
    walker.Lay(length, false);
    walker.Dot();
}

} // namespace

bool IsNearPoint(int x1, int y1, int x2, int y2)
{
    return std::llabs(static_cast<long long>(x2) - x1) < 2 && std::llabs(static_cast<long long>(y2) - y1) < 2;
}

void SegmentCollector::MoveTo(int x, int y)
{
    if (m_count > 0 && IsNearPoint(g_batch[m_count - 1].x, g_batch[m_count - 1].y, x, y))
        return;
    Flush();
    g_batch[0] = {x, y};
    m_count = 1;
}

void SegmentCollector::LineTo(int x, int y, bool dot)
{
    if (dot)
        m_dot = 1;
    if (m_count > 0 && IsNearPoint(g_batch[m_count - 1].x, g_batch[m_count - 1].y, x, y))
        return;
    if (m_count >= kSegmentBatchPoints)
    {
        POINT last = g_batch[m_count - 1];
        Flush();
        g_batch[0] = last;
        m_count = 1;
    }
    g_batch[m_count++] = {x, y};
}

void SegmentCollector::Flush()
{
    if (m_count == 2)
    {
        MoveToEx(m_dc, g_batch[0].x, g_batch[0].y, nullptr);
        ::LineTo(m_dc, g_batch[1].x, g_batch[1].y);
    }
    else if (m_count > 2)
    {
        Polyline(m_dc, g_batch, m_count);
    }
    else if (m_count == 1 && m_dot)
    {
        MoveToEx(m_dc, g_batch[0].x, g_batch[0].y, nullptr);
        ::LineTo(m_dc, g_batch[0].x + 1, g_batch[0].y);
    }
    m_count = 0;
    m_dot = 0;
}

void DashPlain(SegmentCollector& collector, const POINT* points, int count, const double* lengths,
               int lengthCount)
{
    if (!DrawnSolidUnlessDashable(collector, points, count, lengths, lengthCount))
        return;
    CPathWalker walker(collector, points, count);
    bool drawn = true;
    for (int i = 0; !walker.AtEnd(); i = (i + 1) % lengthCount, drawn = !drawn)
        walker.Lay(lengths[i], drawn);
}

void DashFitSegment(SegmentCollector& collector, const POINT* points, int count, const double* lengths,
                    int lengthCount)
{
    if (!DrawnSolidUnlessDashable(collector, points, count, lengths, lengthCount))
        return;
    double period = Period(lengths, lengthCount);
    bool dots = IsDotPattern(lengths, lengthCount);
    for (int s = 0; s + 1 < count; ++s)
    {
        CPathWalker walker(collector, points + s, 2);
        double length = Segment(points[s], points[s + 1]).length;
        int periods = FittedPeriods(length, period, dots);
        if (periods == 0)
        {
            const POINT &p = points[s], &q = points[s + 1];
            if (IsNearPoint(p.x, p.y, q.x, q.y))
                collector.LineTo(p.x + 1, p.y, true);
            else
                collector.LineTo(q.x, q.y);
        }
        else if (dots)
        {
            LayDots(walker, length, periods + 1);
        }
        else
        {
            LayCentred(walker, length, periods, lengths, lengthCount);
        }
    }
}

void DashFitWhole(SegmentCollector& collector, const POINT* points, int count, const double* lengths,
                  int lengthCount)
{
    if (!DrawnSolidUnlessDashable(collector, points, count, lengths, lengthCount))
        return;
    double period = Period(lengths, lengthCount);
    double total = PolylineLength(points, count);
    const POINT &first = points[0], &last = points[count - 1];
    if (IsNearPoint(first.x, first.y, last.x, last.y))
    {
        // Closed: the pattern stretched to a whole number of periods.
        int periods = SaturatedInt(std::trunc(total / period));
        if (total > 0 && periods > 0)
        {
            double stretch = total / (periods * period);
            std::vector<double> scaled(lengths, lengths + lengthCount);
            for (double& length : scaled)
                length *= stretch;
            DashPlain(collector, points, count, scaled.data(), lengthCount);
        }
        else
        {
            collector.Flush();
            Polyline(collector.DC(), points, count);
        }
        return;
    }
    bool dots = IsDotPattern(lengths, lengthCount);
    int periods = FittedPeriods(total, period, dots);
    CPathWalker walker(collector, points, count);
    if (periods == 0)
    {
        walker.Rest();
    }
    else if (dots)
    {
        LayDots(walker, total, periods);
    }
    else
    {
        LayCentred(walker, total, periods, lengths, lengthCount);
    }
}

void DrawStyledPolyline(HDC dc, const POINT* points, int count, int width, const double* lengths,
                        int lengthCount, int generator)
{
    (void)width; // the hook selected a pen of that width
    if (!points || count < 2)
        return;
    if (!Dashable(lengths, lengthCount))
    {
        Polyline(dc, points, count);
        return;
    }
    SegmentCollector collector(dc);
    switch (generator)
    {
        case kDashPlain:
            DashPlain(collector, points, count, lengths, lengthCount);
            break;
        case kDashFitSegment:
            DashFitSegment(collector, points, count, lengths, lengthCount);
            break;
        case kDashFitWhole:
            DashFitWhole(collector, points, count, lengths, lengthCount);
            break;
        default:
            break;
    }
    collector.Flush();
}

void DrawStyledArc(HDC dc, double r, int cx, int cy, double start, double end, int width,
                   const double* lengths, int lengthCount, int unitKind)
{
    if (!(r >= 0) || !std::isfinite(r) || !std::isfinite(start) || !std::isfinite(end))
        return;
    start = std::fmod(start, kTwoPi);
    if (start < 0)
        start += kTwoPi;
    end = std::fmod(end, kTwoPi);
    if (end < 0)
        end += kTwoPi;
    double sweep = end >= start ? end - start : kTwoPi - (start - end);
    if (std::fabs(end - start) < 1e-7)
        sweep = kTwoPi;
    // A radius past the device's integers gains nothing from more points.
    int n = SaturatedInt(sweep * std::sqrt(r));
    if (n < 1)
        n = 1;
    if (n > kMaxArcSteps)
        n = kMaxArcSteps;
    std::vector<POINT> points(size_t(n) + 1);
    for (int k = 0; k <= n; ++k)
    {
        double a = start + k * sweep / n;
        while (a > kTwoPi)
            a -= kTwoPi;
        points[size_t(k)] = {SaturatedInt(cx + std::trunc(r * std::cos(a) + 0.5)),
                             SaturatedInt(cy + std::trunc(0.5 - r * std::sin(a)))};
    }
    DrawStyledPolyline(dc, points.data(), n + 1, width, lengths, lengthCount,
                       unitKind == 1 ? kDashFitWhole : kDashPlain);
}
