// The Windows canvas: circles, ellipses and arcs. Without world transforms
// the canvas builds them from Bezier quarters, so that a pushed rotation can
// turn them point by point; with a dashed pen it walks them in short lines,
// so that the pattern runs along the curve.

#include "win_canvas.h"

#include "thread_kept.h"
#include "win_canvas_p.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

using win_canvas_detail::DeviceRect;
using win_canvas_detail::TruncToLong;

namespace
{
constexpr double kFullTurn = 2.0 * kPi;

double RectWidth(const CLRect& rect)
{
    return static_cast<double>(rect.Right()) - rect.Left();
}

double RectHeight(const CLRect& rect)
{
    return static_cast<double>(rect.Bottom()) - rect.Top();
}

CDPoint Centre(const CLRect& rect)
{
    return CDPoint((static_cast<double>(rect.Left()) + rect.Right()) / 2.0,
                   (static_cast<double>(rect.Top()) + rect.Bottom()) / 2.0);
}

CDPoint HalfSize(const CLRect& rect)
{
    return CDPoint(RectWidth(rect) / 2.0, RectHeight(rect) / 2.0);
}

// The angle on the ellipse of a point's direction from the centre; `sized`:
// the half size has a length.
CAngle ArcAngle(const CLPoint& point, const CDPoint& centre, const CDPoint& half, bool sized)
{
    CDPoint u = CDPoint(point.X(), point.Y()) - centre;
    const double length = u.Length();
    if (length > 0.0)
        u /= length;
    if (sized)
        u = u / half;
    CAngle angle;
    angle.SetRadians(std::atan2(u.Y(), u.X()));
    return angle;
}

// Where the ray from the origin along d1 meets the line through q along d2.
CDPoint IntersectRayTangent(const CDPoint& d1, const CDPoint& q, const CDPoint& d2)
{
    if (d2.X() == 0.0)
        return CDPoint(q.X(), d1.Y() / d1.X() * q.X());
    const double k2 = d2.Y() / d2.X();
    if (d1.X() == 0.0)
        return CDPoint(0.0, q.Y() - q.X() * k2);
    const double k1 = d1.Y() / d1.X();
    const double x = (q.Y() - q.X() * k2) / (k1 - k2);
    return CDPoint(x, k1 * x);
}

POINT OnEllipse(const CDPoint& centre, const CDPoint& half, const CDPoint& unit)
{
    return POINT{TruncToLong(centre.X() + half.X() * unit.X()),
                 TruncToLong(centre.Y() + half.Y() * unit.Y())};
}

// The unit vector of an angle: its cosine and sine.
CDPoint Direction(const CAngle& angle)
{
    const double radians = angle.Radians();
    return CDPoint(std::cos(radians), std::sin(radians));
}

// Arcs turn through the same directions again and again: the scallops
// along a cloud's edge are alike, and a whole quarter piece always splits
// at the same thirds. The last directions worked out are kept by angle,
// each made by Direction, so that a kept one is the one it would give.
class CKeptDirections
{
public:
    CKeptDirections()
    {
        const CDPoint none = Direction(CAngle(0.0));
        m_degrees.fill(0.0);
        m_directions.fill(none);
        const CLRect empty = DeviceRect(0, 0, 0, 0);
        ArcSlot corner;
        corner.angle = ArcAngle(CLPoint(0, 0), Centre(empty), HalfSize(empty), true);
        m_angles.fill(corner);
    }

    CDPoint Of(const CAngle& angle)
    {
        const double degrees = angle.Degrees();
        const auto bits = std::bit_cast<std::uint64_t>(degrees);
        const auto slot = static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ULL) >> (64 - kSlotBits));
        if (std::bit_cast<std::uint64_t>(m_degrees[slot]) != bits)
        {
            m_degrees[slot] = degrees;
            m_directions[slot] = Direction(angle);
        }
        return m_directions[slot];
    }

    // ArcAngle of a point on a sized ellipse's rectangle. Its differences
    // from the centre are halves of whole numbers, the same wherever the
    // rectangle lies, so the angle depends only on the point's offset from
    // the rectangle's corner and on the rectangle's size: the last angles
    // worked out are kept by those.
    CAngle ArcAngleOf(const CLPoint& point, const CLRect& rect, const CDPoint& centre, const CDPoint& half)
    {
        const int64_t dx = int64_t{point.X()} - rect.Left();
        const int64_t dy = int64_t{point.Y()} - rect.Top();
        const int64_t width = int64_t{rect.Right()} - rect.Left();
        const int64_t height = int64_t{rect.Bottom()} - rect.Top();
        if (!FitsKey(dx) || !FitsKey(dy) || !FitsKey(width) || !FitsKey(height))
            return ArcAngle(point, centre, half, true);
        const ArcKey key{PackKey(dx, dy), PackKey(width, height)};
        const auto slot = static_cast<std::size_t>(
            ((key.offset * 0x9E3779B97F4A7C15ULL) ^ (key.size * 0xC2B2AE3D27D4EB4FULL)) >> (64 - kAngleSlotBits));
        ArcSlot& kept = m_angles[slot];
        if (kept.key.offset != key.offset || kept.key.size != key.size)
        {
            kept.key = key;
            kept.angle = ArcAngle(point, centre, half, true);
        }
        return kept.angle;
    }

private:
    struct ArcKey
    {
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
    };
    struct ArcSlot
    {
        ArcKey key;
        CAngle angle;
    };

    static bool FitsKey(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }
    static std::uint64_t PackKey(int64_t low, int64_t high)
    {
        return std::uint64_t{static_cast<std::uint32_t>(low)} |
               (std::uint64_t{static_cast<std::uint32_t>(high)} << 32);
    }

    // 16,384 directions take 384 kB: a review's clouds turn through more
    // than 4,096 of them, which would push each other out.
    static constexpr int kSlotBits = 14;
    std::array<double, std::size_t{1} << kSlotBits> m_degrees;
    std::array<CDPoint, std::size_t{1} << kSlotBits> m_directions;
    // 16,384 angles take 384 kB; an empty slot holds the angle of a point
    // at the corner of an empty rectangle, which is never asked for.
    static constexpr int kAngleSlotBits = 14;
    std::array<ArcSlot, std::size_t{1} << kAngleSlotBits> m_angles;
};

// The thread's own (canvases draw on several threads), made when the thread
// first draws an arc.
[[gnu::noinline]] CKeptDirections& KeptDirectionsOfThread()
{
    return CThreadKept<CKeptDirections>::Get();
}

// The direction of CAngle(quadrant * 90), quadrant 0 to 4: the quarter turns
// where most arc pieces end. Worked out once by the library at run time as
// every other direction is: a compiler folding the constants might round
// them otherwise.
const CDPoint& QuarterDirection(int quadrant)
{
    static const std::array<CDPoint, 4> directions = []
    {
        volatile double right = 90.0;
        std::array<CDPoint, 4> made;
        for (int q = 0; q < 4; ++q)
            made[static_cast<std::size_t>(q)] = Direction(CAngle(q * right));
        return made;
    }();
    return directions[static_cast<std::size_t>(quadrant & 3)];
}

// The points of BezierArcPoints after the first, with the directions of
// both ends given; `directionOf` gives those of the angles between. A piece
// that follows another starts on the point the other ended on.
template <class DirectionOf>
void ArcPieceFollowing(const CDPoint& centre, const CDPoint& half, const CAngle& from, const CAngle& to,
                       const CDPoint& start, const CDPoint& end, DirectionOf directionOf, POINT points[3])
{
    const CAngle third((to - from).Degrees() / 3.0);
    const CAngle m1 = from + third;
    const CAngle m2 = m1 + third;
    // The control points lie on the tangents at the ends, where the rays at
    // a third and two thirds of the arc meet them.
    const CDPoint k1 = IntersectRayTangent(directionOf(m1), start, CDPoint(-start.Y(), start.X()));
    const CDPoint k2 = IntersectRayTangent(directionOf(m2), end, CDPoint(-end.Y(), end.X()));
    points[0] = OnEllipse(centre, half, k1);
    points[1] = OnEllipse(centre, half, k2);
    points[2] = OnEllipse(centre, half, end);
}

// All four points of BezierArcPoints, with the directions of both ends given.
template <class DirectionOf>
void ArcPiecePoints(const CDPoint& centre, const CDPoint& half, const CAngle& from, const CAngle& to,
                    const CDPoint& start, const CDPoint& end, DirectionOf directionOf, POINT points[4])
{
    points[0] = OnEllipse(centre, half, start);
    ArcPieceFollowing(centre, half, from, to, start, end, directionOf, points + 1);
}

} // namespace

void CWinCanvas::BezierArcPoints(const CDPoint& centre, const CDPoint& half, const CAngle& from,
                                 const CAngle& to, POINT points[4])
{
    // Worked out from scratch, without the kept directions.
    ArcPiecePoints(centre, half, from, to, Direction(from), Direction(to), Direction, points);
}

bool CWinCanvas::DrawEllipseBox(const CLRect& rect)
{
    if (m_dashCount > 0)
    {
        DrawEllipseSegments(rect, 0.0, 0.0);
        return true;
    }
    BeginPathDraw();
    const bool drawn = ::Ellipse(m_hdc, rect.Left(), rect.Top(), rect.Right(), rect.Bottom()) != FALSE;
    return EndPathDraw(true) && drawn;
}

bool CWinCanvas::DrawCircle(const CLPoint& centre, int radius)
{
    auto at = [](LONG c, int64_t offset) { return TruncToLong(static_cast<double>(int64_t{c} + offset)); };
    return DrawEllipseBox(DeviceRect(at(centre.X(), -radius), at(centre.Y(), -radius),
                                     at(centre.X(), int64_t{radius} + 1),
                                     at(centre.Y(), int64_t{radius} + 1)));
}

bool CWinCanvas::DrawEllipsePoints(const CLPoint& corner1, const CLPoint& corner2)
{
    return DrawEllipseBox(CLRect(corner1, corner2));
}

bool CWinCanvas::DrawEllipse(const CLRect& rect)
{
    if (m_dashCount > 0 || m_graphicsMode == GM_ADVANCED)
        return DrawEllipseBox(rect);
    const CDPoint centre = Centre(rect);
    const CDPoint half = HalfSize(rect);
    POINT points[13];
    CKeptDirections& directions = KeptDirectionsOfThread();
    const auto kept = [&directions](const CAngle& angle) { return directions.Of(angle); };
    points[0] = OnEllipse(centre, half, QuarterDirection(0));
    for (int quarter = 0; quarter < 4; ++quarter)
        ArcPieceFollowing(centre, half, CAngle(quarter * 90.0), CAngle((quarter + 1) * 90.0),
                          QuarterDirection(quarter), QuarterDirection(quarter + 1), kept,
                          points + 1 + 3 * quarter);
    ::BeginPath(m_hdc);
    const bool drawn = ::PolyBezier(m_hdc, points, 13) != FALSE;
    if (!m_transformStack.empty())
        return EndPathDraw(true) && drawn;
    ::EndPath(m_hdc);
    return ::StrokeAndFillPath(m_hdc) && drawn;
}

// GDI's Arc runs counter-clockwise on the screen from the start's direction
// to the end's; the canvas builds the same arc the other way round, from the
// end's angle to the start's, with angles growing clockwise on the screen.
bool CWinCanvas::DrawArc(const CLRect& rect, const CLPoint& start, const CLPoint& end)
{
    const CDPoint centre = Centre(rect);
    const CDPoint half = HalfSize(rect);
    const double halfLength = half.Length();
    if (m_dashCount > 0)
    {
        const CAngle a = ArcAngle(start, centre, half, halfLength > 0.0);
        const CAngle b = ArcAngle(end, centre, half, halfLength > 0.0);
        DrawEllipseSegments(rect, b.Radians(), a.Radians());
        return true;
    }
    BeginPathDraw();
    bool drawn = false;
    if (m_graphicsMode == GM_ADVANCED)
    {
        drawn = ::Arc(m_hdc, rect.Left(), rect.Top(), rect.Right(), rect.Bottom(), start.X(), start.Y(),
                      end.X(), end.Y()) != FALSE;
    }
    else if (CDPoint(start.X(), start.Y()) == centre || CDPoint(end.X(), end.Y()) == centre || start == end ||
             halfLength < 4.0)
    {
        // Too small or without a direction to turn by: end, centre, start.
        drawn = ::MoveToEx(m_hdc, end.X(), end.Y(), nullptr) &&
                ::LineTo(m_hdc, TruncToLong(centre.X()), TruncToLong(centre.Y())) &&
                ::LineTo(m_hdc, TruncToLong(start.X() + 1.0), TruncToLong(start.Y() + 1.0));
    }
    else
    {
        CKeptDirections& directions = KeptDirectionsOfThread();
        const CAngle a = directions.ArcAngleOf(start, rect, centre, half);
        CAngle f = directions.ArcAngleOf(end, rect, centre, half);
        // A piece to the end of each quadrant, the last one to the start's
        // angle; the same angle for both ends goes all the way round.
        // At most five pieces: the start and three points each. Each piece
        // starts in the direction the one before ended in.
        POINT points[1 + 5 * 3];
        DWORD count = 0;
        const auto kept = [&directions](const CAngle& angle) { return directions.Of(angle); };
        CDPoint fromDirection = directions.Of(f);
        for (int piece = 0; piece < 5; ++piece)
        {
            const bool last = f.Quadrant() == a.Quadrant() && a > f;
            const CAngle to = last ? a : CAngle(f.Quadrant() * 90.0);
            const CDPoint toDirection = last ? directions.Of(a) : QuarterDirection(f.Quadrant());
            if (count == 0)
                points[count++] = OnEllipse(centre, half, fromDirection);
            ArcPieceFollowing(centre, half, f, to, fromDirection, toDirection, kept, points + count);
            count += 3;
            f = to;
            fromDirection = toDirection;
            if (f == a)
                break;
        }
        drawn = ::PolyBezier(m_hdc, points, count) != FALSE;
    }
    return EndPathDraw(false) && drawn;
}

bool CWinCanvas::DrawArcMove(const CLRect& rect, const CLPoint& start, const CLPoint& end)
{
    const bool drawn = DrawArc(rect, start, end);
    MoveTo(end);
    return drawn;
}

bool CWinCanvas::DrawEllipseNullPen(const CLRect& rect)
{
    HGDIOBJ nullBrush = ::GetStockObject(NULL_BRUSH);
    HGDIOBJ nullPen = ::GetStockObject(NULL_PEN);
    if (nullBrush == nullptr || nullPen == nullptr || m_hdc == nullptr)
        return false;
    HGDIOBJ oldBrush = ::SelectObject(m_hdc, nullBrush);
    if (oldBrush == nullptr)
        return false;
    HGDIOBJ oldPen = ::SelectObject(m_hdc, nullPen);
    if (oldPen == nullptr)
    {
        ::SelectObject(m_hdc, oldBrush);
        return false;
    }
    const bool drawn = ::Ellipse(m_hdc, rect.Left(), rect.Top(), rect.Right(), rect.Bottom()) != FALSE;
    ::SelectObject(m_hdc, oldPen);
    ::SelectObject(m_hdc, oldBrush);
    return drawn;
}

// Chords through the dashed LineTo, more of them the larger the ellipse,
// starting with a MoveTo that starts the pattern.
void CWinCanvas::DrawEllipseSegments(const CLRect& rect, double from, double to)
{
    const double rx = RectWidth(rect) / 2.0;
    const double ry = RectHeight(rect) / 2.0;
    const double cx = rect.Left() + rx;
    const double cy = rect.Top() + ry;
    double sweep = kFullTurn;
    if (std::fabs(to - from) >= 1e-7)
        sweep = to >= from ? to - from : kFullTurn - (from - to);
    double pieces = std::trunc(sweep * std::sqrt(rx / 2.0));
    if (!(pieces >= 1.0))
        pieces = 1.0;
    const auto count = static_cast<int64_t>(pieces);
    const double step = sweep / pieces;
    double angle = from;
    for (int64_t i = 0; i <= count; ++i)
    {
        const CLPoint p(TruncToLong(std::trunc(std::cos(angle) * rx + 0.5) + cx),
                        TruncToLong(std::trunc(std::sin(angle) * ry + 0.5) + cy));
        if (i == 0)
            MoveTo(p);
        else
            LineTo(p);
        angle += step;
        if (angle > kFullTurn)
            angle -= kFullTurn;
    }
}
