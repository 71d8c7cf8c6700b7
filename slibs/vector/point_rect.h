#pragma once

// Geometry value types of the vector library.
//
// Doubles carry page coordinates: the page is the unit square, y up, lengths
// are fractions of the page. Longs carry device pixels, y down. All of them
// are plain values, copied member by member, and compare doubles exactly.

#include <windef.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "invariant.h"

// A double or long that holds no value holds its marker. Default-constructed
// points, ranges, rectangles, angles and maps hold the markers.
inline constexpr double kUnsetDouble = std::numeric_limits<double>::max();
inline constexpr LONG kUnsetLong = std::numeric_limits<LONG>::min();

inline constexpr double kPi = 3.141592653589793;

inline bool IsDoubleInitialized(double value)
{
    return value != kUnsetDouble;
}

inline bool IsLongInitialized(LONG value)
{
    return value != kUnsetLong;
}

namespace point_rect_detail
{
// Device arithmetic wraps like the 32-bit original instead of overflowing.
inline LONG WrapAdd(LONG a, LONG b)
{
    return static_cast<LONG>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline LONG WrapSub(LONG a, LONG b)
{
    return static_cast<LONG>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// Truncation toward zero that saturates instead of overflowing (unset
// markers and infinities reach it).
inline int64_t TruncSaturated(double value)
{
    if (std::isnan(value))
        return 0;
    if (value <= -9.0e18)
        return INT64_MIN;
    if (value >= 9.0e18)
        return INT64_MAX;
    return static_cast<int64_t>(value);
}
} // namespace point_rect_detail

class COrientedRect;

// A point or a vector in page units.
class CDPoint
{
public:
    CDPoint() = default;
    constexpr CDPoint(double x, double y) : m_x(x), m_y(y) {}

    double X() const { return m_x; }
    double Y() const { return m_y; }
    void SetX(double x) { m_x = x; }
    void SetY(double y) { m_y = y; }
    void SetZero()
    {
        m_x = 0.0;
        m_y = 0.0;
    }

    // Judged by x; an unset x with a set y is reported.
    bool IsInitialized() const
    {
        if (IsDoubleInitialized(m_x))
            return true;
        VASSERT_TEXT(!IsDoubleInitialized(m_y), "!(IsDoubleInitialized( m_y ))");
        return false;
    }
    void AssertValid() const {}

    bool operator==(const CDPoint&) const = default;

    CDPoint operator-() const { return CDPoint(0.0 - m_x, 0.0 - m_y); }

    CDPoint& operator+=(const CDPoint& p)
    {
        m_x += p.m_x;
        m_y += p.m_y;
        return *this;
    }
    CDPoint& operator-=(const CDPoint& p)
    {
        m_x -= p.m_x;
        m_y -= p.m_y;
        return *this;
    }
    CDPoint& operator+=(double s)
    {
        m_x += s;
        m_y += s;
        return *this;
    }
    CDPoint& operator*=(double s)
    {
        m_x *= s;
        m_y *= s;
        return *this;
    }
    CDPoint& operator*=(const CDPoint& q)
    {
        m_x *= q.m_x;
        m_y *= q.m_y;
        return *this;
    }
    CDPoint& operator/=(double s)
    {
        m_x /= s;
        m_y /= s;
        return *this;
    }
    CDPoint& operator/=(const CDPoint& q)
    {
        m_x /= q.m_x;
        m_y /= q.m_y;
        return *this;
    }

    // Replaces the point by its image under m.
    CDPoint& operator*=(const COrientedRect& m);
    // The image under m; the point itself is not changed.
    [[nodiscard]] CDPoint Transform(const COrientedRect& m) const;

    double Length() const
    {
        if (m_y != 0.0 && m_x != 0.0)
            return std::sqrt(m_x * m_x + m_y * m_y);
        if (m_x != 0.0)
            return std::fabs(m_x);
        return std::fabs(m_y);
    }

    bool IsInUnitSquare() const { return m_x >= 0.0 && m_x <= 1.0 && m_y >= 0.0 && m_y <= 1.0; }

    // Moves x by a hair, inward when x sits at the right edge of the page, so
    // that two coincident points become distinct.
    void NudgeX()
    {
        if (m_x < 0.9999999999999)
            m_x += 1e-13;
        else
            m_x -= 1e-13;
    }

private:
    double m_x = kUnsetDouble;
    double m_y = kUnsetDouble;
};

inline CDPoint operator+(CDPoint a, const CDPoint& b)
{
    return a += b;
}
inline CDPoint operator-(CDPoint a, const CDPoint& b)
{
    return a -= b;
}
inline CDPoint operator+(CDPoint p, double s)
{
    return p += s;
}
inline CDPoint operator*(CDPoint p, double s)
{
    return p *= s;
}
inline CDPoint operator*(CDPoint p, const CDPoint& q)
{
    return p *= q;
}
inline CDPoint operator/(CDPoint p, double s)
{
    return p /= s;
}
inline CDPoint operator/(CDPoint p, const CDPoint& q)
{
    return p /= q;
}

// An angle in degrees. Made from a number it is normalised once (a negative
// value gets 360 added once, exactly 360 becomes 0); sums and differences
// wrap by one period, so results stay in [0, 360) for operands in [0, 360).
class CAngle
{
public:
    CAngle() = default;
    explicit CAngle(double degrees) : m_degrees(degrees)
    {
        if (!(m_degrees >= 0.0))
            m_degrees += 360.0;
        if (m_degrees == 360.0)
            m_degrees = 0.0;
    }
    CAngle(const CAngle&) = default;
    CAngle& operator=(const CAngle&) = default;
    // A destroyed angle reads as unset.
    ~CAngle() { m_degrees = kUnsetDouble; }

    double Degrees() const { return m_degrees; }
    double Radians() const { return m_degrees / 180.0 * kPi; }

    // Every value that truncates to 360 becomes 0, so 2π gives 0 while
    // 359.99 stays.
    void SetRadians(double radians)
    {
        m_degrees = radians / kPi * 180.0;
        if (!(m_degrees >= 0.0))
            m_degrees += 360.0;
        if (std::trunc(m_degrees) == 360.0)
            m_degrees = 0.0;
    }

    // 1 for [0, 90), 2 for [90, 180), 3 for [180, 270), 4 for [270, 360).
    int Quadrant() const { return static_cast<int>(point_rect_detail::TruncSaturated(m_degrees / 90.0)) + 1; }

    CAngle& operator+=(const CAngle& b)
    {
        m_degrees += b.m_degrees;
        if (m_degrees >= 360.0)
            m_degrees -= 360.0;
        return *this;
    }
    CAngle& operator-=(const CAngle& b)
    {
        m_degrees -= b.m_degrees;
        if (m_degrees < 0.0)
            m_degrees += 360.0;
        return *this;
    }
    CAngle operator-() const
    {
        CAngle zero(0.0);
        return zero -= *this;
    }

    bool operator==(const CAngle&) const = default;
    auto operator<=>(const CAngle&) const = default;

private:
    double m_degrees = kUnsetDouble;
};

inline CAngle operator+(CAngle a, const CAngle& b)
{
    return a += b;
}
// d is taken as an angle of d degrees, normalised first.
inline CAngle operator+(CAngle a, double d)
{
    return a += CAngle(d);
}
inline CAngle operator-(CAngle a, const CAngle& b)
{
    return a -= b;
}

// A closed interval [low, high] of doubles.
class CDRange
{
public:
    CDRange() = default;
    // Ordered: low is the smaller of the two.
    CDRange(double a, double b) : m_lowLimit(b < a ? b : a), m_highLimit(b < a ? a : b) {}
    // The ends as passed, not reordered.
    static CDRange FromLimits(double low, double high)
    {
        CDRange r;
        r.m_lowLimit = low;
        r.m_highLimit = high;
        return r;
    }
    // (centre - half, centre + half), not reordered.
    static CDRange FromCentre(double centre, double half) { return FromLimits(centre - half, centre + half); }

    double Low() const { return m_lowLimit; }
    double High() const { return m_highLimit; }
    double Width() const { return m_highLimit - m_lowLimit; }
    void AssertValid() const {}

    CDRange& operator+=(double s)
    {
        m_lowLimit += s;
        m_highLimit += s;
        return *this;
    }
    CDRange& operator-=(double s)
    {
        m_lowLimit -= s;
        m_highLimit -= s;
        return *this;
    }

    // A negative factor swaps the ends back into order.
    void Scale(double k)
    {
        m_lowLimit *= k;
        m_highLimit *= k;
        if (!(m_highLimit >= m_lowLimit))
        {
            double low = m_highLimit;
            m_highLimit = m_lowLimit;
            m_lowLimit = low;
        }
    }

    bool operator==(const CDRange&) const = default;

    // Grows to hold the value; a range not set yet becomes [value, value].
    void Include(double value)
    {
        if (!IsDoubleInitialized(m_lowLimit))
        {
            m_lowLimit = value;
            m_highLimit = value;
            return;
        }
        if (value < m_lowLimit)
            m_lowLimit = value;
        if (value > m_highLimit)
            m_highLimit = value;
    }

    bool Encloses(const CDRange& r) const
    {
        return r.m_lowLimit >= m_lowLimit && r.m_highLimit <= m_highLimit;
    }
    // Ranges that only touch intersect.
    bool Intersects(const CDRange& r) const
    {
        return r.m_lowLimit <= m_highLimit && r.m_highLimit >= m_lowLimit;
    }
    bool IsInUnitInterval() const
    {
        return m_lowLimit >= 0.0 && m_lowLimit <= 1.0 && m_highLimit >= 0.0 && m_highLimit <= 1.0;
    }

private:
    double m_lowLimit = kUnsetDouble;
    double m_highLimit = kUnsetDouble;
};

// A range that overlaps the open unit interval is cut down to [0, 1]; any
// other range is returned unchanged.
inline CDRange ClipRangeToUnitInterval(const CDRange& r)
{
    if (r.Low() < 1.0 && r.High() > 0.0)
        return CDRange::FromLimits(r.Low() < 0.0 ? 0.0 : r.Low(), r.High() > 1.0 ? 1.0 : r.High());
    return r;
}

// A closed axis-parallel rectangle of doubles.
class CDRect
{
public:
    CDRect() = default;
    // Spanned by two corners, each axis ordered.
    CDRect(const CDPoint& p1, const CDPoint& p2) : m_xRange(p1.X(), p2.X()), m_yRange(p1.Y(), p2.Y()) {}
    CDRect(const CDRange& xRange, const CDRange& yRange) : m_xRange(xRange), m_yRange(yRange) {}
    // One radius for both axes.
    CDRect(const CDPoint& centre, double radius)
        : m_xRange(CDRange::FromCentre(centre.X(), radius)), m_yRange(CDRange::FromCentre(centre.Y(), radius))
    {
    }
    // The map's BoundingRect.
    explicit CDRect(const COrientedRect& o);

    CDRect& Set(const CDPoint& p1, const CDPoint& p2)
    {
        m_xRange = CDRange(p1.X(), p2.X());
        m_yRange = CDRange(p1.Y(), p2.Y());
        return *this;
    }
    void SetRanges(const CDRange& xRange, const CDRange& yRange)
    {
        m_xRange = xRange;
        m_yRange = yRange;
    }
    void SetXRange(const CDRange& r) { m_xRange = r; }
    void SetYRange(const CDRange& r) { m_yRange = r; }
    CDRange XRange() const { return m_xRange; }
    CDRange YRange() const { return m_yRange; }
    void AssertValid() const {}

    double Width() const { return m_xRange.Width(); }
    double Height() const { return m_yRange.Width(); }
    double MinX() const { return m_xRange.Low(); }
    double MaxX() const { return m_xRange.High(); }
    double MinY() const { return m_yRange.Low(); }
    double MaxY() const { return m_yRange.High(); }
    CDPoint LowCorner() const { return CDPoint(MinX(), MinY()); }
    CDPoint HighCorner() const { return CDPoint(MaxX(), MaxY()); }
    CDPoint Centre() const
    {
        return CDPoint(MinX() + (MaxX() - MinX()) / 2.0, MinY() + (MaxY() - MinY()) / 2.0);
    }

    // Edges included.
    bool Contains(const CDPoint& p) const
    {
        return p.X() >= MinX() && p.X() <= MaxX() && p.Y() >= MinY() && p.Y() <= MaxY();
    }
    bool Encloses(const CDRect& r) const
    {
        return m_xRange.Encloses(r.m_xRange) && m_yRange.Encloses(r.m_yRange);
    }
    // The map's unit corners all lie in the rectangle.
    bool Encloses(const COrientedRect& o) const;
    bool Intersects(const CDRect& r) const
    {
        return m_xRange.Intersects(r.m_xRange) && m_yRange.Intersects(r.m_yRange);
    }

    bool operator==(const CDRect&) const = default;

    // Grows to the smallest rectangle holding both.
    CDRect& operator|=(const CDRect& r)
    {
        m_xRange =
            CDRange::FromLimits(r.MinX() < MinX() ? r.MinX() : MinX(), r.MaxX() > MaxX() ? r.MaxX() : MaxX());
        m_yRange =
            CDRange::FromLimits(r.MinY() < MinY() ? r.MinY() : MinY(), r.MaxY() > MaxY() ? r.MaxY() : MaxY());
        return *this;
    }

    // Grows to hold the point; an unset rectangle becomes the point.
    void Include(const CDPoint& p)
    {
        m_xRange.Include(p.X());
        m_yRange.Include(p.Y());
    }
    // Grows to hold both corners of r.
    void Include(const CDRect& r)
    {
        Include(r.LowCorner());
        Include(r.HighCorner());
    }

    CDRect& operator+=(const CDPoint& v)
    {
        m_xRange += v.X();
        m_yRange += v.Y();
        return *this;
    }
    CDRect& operator-=(const CDPoint& v)
    {
        m_xRange -= v.X();
        m_yRange -= v.Y();
        return *this;
    }

    // Per-axis factors; a negative factor keeps the axis ordered.
    void Scale(const CDPoint& f)
    {
        m_xRange.Scale(f.X());
        m_yRange.Scale(f.Y());
    }

    void Inflate(double d)
    {
        m_xRange = CDRange::FromLimits(MinX() - d, MaxX() + d);
        m_yRange = CDRange::FromLimits(MinY() - d, MaxY() + d);
    }
    void Inflate(const CDPoint& v)
    {
        m_xRange = CDRange::FromLimits(MinX() - v.X(), MaxX() + v.X());
        m_yRange = CDRange::FromLimits(MinY() - v.Y(), MaxY() + v.Y());
    }
    // Shrinks by v.x at both x limits and by v.y at both y limits.
    void Deflate(const CDPoint& v)
    {
        m_xRange = CDRange::FromLimits(MinX() + v.X(), MaxX() - v.X());
        m_yRange = CDRange::FromLimits(MinY() + v.Y(), MaxY() - v.Y());
    }

    void SetUnit()
    {
        m_xRange = CDRange::FromLimits(0.0, 1.0);
        m_yRange = CDRange::FromLimits(0.0, 1.0);
    }
    bool IsInUnitSquare() const { return m_xRange.IsInUnitInterval() && m_yRange.IsInUnitInterval(); }

    // A quarter turn inside the page: (x, y) goes to (y, 1 - x).
    void RotateUnit90()
    {
        CDRange x = m_xRange;
        m_xRange = CDRange(m_yRange.Low(), m_yRange.High());
        m_yRange = CDRange(1.0 - x.High(), 1.0 - x.Low());
    }

private:
    CDRange m_xRange;
    CDRange m_yRange;
};

inline CDRect Union(CDRect r, const CDRect& s)
{
    return r |= s;
}
inline CDRect operator+(CDRect r, const CDPoint& v)
{
    return r += v;
}
inline CDRect operator-(CDRect r, const CDPoint& v)
{
    return r -= v;
}
inline CDRect operator*(CDRect r, const CDPoint& f)
{
    r.Scale(f);
    return r;
}
inline CDRect Inflated(CDRect r, double d)
{
    r.Inflate(d);
    return r;
}

// Each axis clipped by ClipRangeToUnitInterval.
inline CDRect ClipRectToUnitSquare(const CDRect& r)
{
    return CDRect(ClipRangeToUnitInterval(r.XRange()), ClipRangeToUnitInterval(r.YRange()));
}

// How far r sticks out of the page per axis; a range out on both sides
// reports its high side.
inline void OverhangFromUnitSquare(const CDRect& r, CDPoint& overhang)
{
    overhang = CDPoint(0.0, 0.0);
    if (r.MaxX() > 1.0)
        overhang.SetX(r.MaxX() - 1.0);
    else if (r.MinX() < 0.0)
        overhang.SetX(r.MinX());
    if (r.MaxY() > 1.0)
        overhang.SetY(r.MaxY() - 1.0);
    else if (r.MinY() < 0.0)
        overhang.SetY(r.MinY());
}

// In place.
inline void ClampToUnitSquare(CDPoint& p)
{
    if (p.X() > 1.0)
        p.SetX(1.0);
    else if (p.X() < 0.0)
        p.SetX(0.0);
    if (p.Y() > 1.0)
        p.SetY(1.0);
    else if (p.Y() < 0.0)
        p.SetY(0.0);
}

// The direction from `from` to `to` in [0, 360), counter-clockwise from the
// x axis; false, with the angle untouched, for equal points.
bool AngleBetweenPoints(const CDPoint& from, const CDPoint& to, CAngle& angle);

// Turns p counter-clockwise (y up) about the centre, in place, and returns
// the result. An angle of exactly 0 leaves p as it is.
CDPoint RotatePoint(CDPoint& p, const CDPoint& centre, const CAngle& angle);

// A real as the markup files write it (six significant digits, a stream's
// default form and the writers' "%g") and their readers read it back. Page
// points are made so wherever the edits make them: a pixel's centre is where
// the map's rounding turns from one pixel to the next, so a point kept finer
// than the files keep it would be drawn on another pixel once saved and
// reopened.
double RealAsWritten(double value);
CDPoint RoundedAsWritten(const CDPoint& point);
CDRect RoundedAsWritten(const CDRect& rect);

// A device point or offset.
class CLPoint
{
public:
    CLPoint() = default;
    constexpr CLPoint(LONG x, LONG y) : m_x(x), m_y(y) {}

    LONG X() const { return m_x; }
    LONG Y() const { return m_y; }
    void SetX(LONG x) { m_x = x; }
    void SetY(LONG y) { m_y = y; }
    void AssertValid() const {}

    bool operator==(const CLPoint&) const = default;

    CLPoint& operator+=(const CLPoint& p)
    {
        m_x += p.m_x;
        m_y += p.m_y;
        return *this;
    }
    CLPoint& operator-=(const CLPoint& p)
    {
        m_x -= p.m_x;
        m_y -= p.m_y;
        return *this;
    }

private:
    LONG m_x = kUnsetLong;
    LONG m_y = kUnsetLong;
};

inline CLPoint operator+(CLPoint a, const CLPoint& b)
{
    return a += b;
}
inline CLPoint operator-(CLPoint a, const CLPoint& b)
{
    return a -= b;
}

// A half-open interval [low, high) of device coordinates.
class CLRange
{
public:
    CLRange() = default;
    // The smallest range holding both values: [min, max + 1).
    CLRange(LONG a, LONG b)
        : m_lowLimit(b < a ? b : a), m_highLimit(point_rect_detail::WrapAdd(b < a ? a : b, 1))
    {
    }
    // Already half-open limits, stored as passed: [-M, M), [0, width).
    static CLRange FromLimits(LONG low, LONG high)
    {
        CLRange r;
        r.m_lowLimit = low;
        r.m_highLimit = high;
        return r;
    }
    // [centre - half, centre + half + 1).
    static CLRange FromCentre(LONG centre, LONG half)
    {
        using namespace point_rect_detail;
        return FromLimits(WrapSub(centre, half), WrapAdd(WrapAdd(centre, half), 1));
    }

    LONG Low() const { return m_lowLimit; }
    // Excluded.
    LONG High() const { return m_highLimit; }
    LONG Width() const { return point_rect_detail::WrapSub(m_highLimit, m_lowLimit); }
    bool Contains(LONG v) const { return v >= m_lowLimit && v < m_highLimit; }
    bool Encloses(const CLRange& r) const
    {
        return r.m_lowLimit >= m_lowLimit && r.m_highLimit <= m_highLimit;
    }
    void AssertValid() const {}

    bool operator==(const CLRange&) const = default;

    // Judged by low; an unset low with a set high is reported.
    bool IsInitialized() const
    {
        if (IsLongInitialized(m_lowLimit))
            return true;
        VASSERT_TEXT(!IsLongInitialized(m_highLimit), "!(IsLongInitialized( m_highLimit ))");
        return false;
    }

private:
    LONG m_lowLimit = kUnsetLong;
    LONG m_highLimit = kUnsetLong;
};

// A half-open device rectangle: Right and Bottom are excluded.
class CLRect
{
public:
    CLRect() = default;
    CLRect(const CLRange& xRange, const CLRange& yRange) : m_xRange(xRange), m_yRange(yRange) {}
    // The smallest rectangle holding both pixels.
    CLRect(const CLPoint& p1, const CLPoint& p2) : m_xRange(p1.X(), p2.X()), m_yRange(p1.Y(), p2.Y()) {}
    // [cx - r, cx + r + 1) x [cy - r, cy + r + 1).
    CLRect(const CLPoint& centre, LONG radius)
        : m_xRange(CLRange::FromCentre(centre.X(), radius)), m_yRange(CLRange::FromCentre(centre.Y(), radius))
    {
    }
    explicit CLRect(const RECT& r)
        : m_xRange(CLRange::FromLimits(r.left, r.right)), m_yRange(CLRange::FromLimits(r.top, r.bottom))
    {
    }

    RECT ToRECT() const { return RECT{Left(), Top(), Right(), Bottom()}; }

    LONG Left() const { return m_xRange.Low(); }
    LONG Right() const { return m_xRange.High(); }
    LONG Top() const { return m_yRange.Low(); }
    LONG Bottom() const { return m_yRange.High(); }
    LONG Width() const { return m_xRange.Width(); }
    LONG Height() const { return m_yRange.Width(); }
    CLRange XRange() const { return m_xRange; }
    CLRange YRange() const { return m_yRange; }
    CLPoint LowCorner() const { return CLPoint(Left(), Top()); }
    // The first pixel outside.
    CLPoint HighCorner() const { return CLPoint(Right(), Bottom()); }

    bool Contains(const CLPoint& p) const { return m_xRange.Contains(p.X()) && m_yRange.Contains(p.Y()); }
    bool Encloses(const CLRect& r) const
    {
        return m_xRange.Encloses(r.m_xRange) && m_yRange.Encloses(r.m_yRange);
    }

    bool operator==(const CLRect&) const = default;

    // Judged by the x range; an unset x range with a set y range is reported.
    bool IsInitialized() const
    {
        if (m_xRange.IsInitialized())
            return true;
        VASSERT(!(m_yRange.IsInitialized()));
        return false;
    }
    void AssertValid() const {}

private:
    CLRange m_xRange;
    CLRange m_yRange;
};

// An oriented rectangle (the image of the unit square) and the library's one
// 2D affine transform: (u, v) goes to u * xVector + v * yVector + displacement.
class COrientedRect
{
public:
    COrientedRect() = default;
    // The corners that (0, 0), (1, 0) and (0, 1) go to.
    COrientedRect(const CDPoint& origin, const CDPoint& xEnd, const CDPoint& yEnd)
        : m_xVector(xEnd - origin), m_yVector(yEnd - origin), m_displacement(origin)
    {
    }
    static COrientedRect FromVectors(const CDPoint& xVector, const CDPoint& yVector,
                                     const CDPoint& displacement)
    {
        COrientedRect m;
        m.m_xVector = xVector;
        m.m_yVector = yVector;
        m.m_displacement = displacement;
        return m;
    }
    // Translation by t.
    explicit COrientedRect(const CDPoint& t) : m_xVector(1.0, 0.0), m_yVector(0.0, 1.0), m_displacement(t) {}
    // Uniform scale about the origin.
    explicit COrientedRect(double s) : m_xVector(s, 0.0), m_yVector(0.0, s), m_displacement(0.0, 0.0) {}
    // Rotation about the origin, clockwise with y up: 90 takes (1, 0) to
    // (0, -1), up to the rounding of the cosine.
    explicit COrientedRect(const CAngle& a);
    // Exact quarter turn, counter-clockwise with y up (the opposite sense to
    // the rotation constructor): 90 takes (1, 0) to (0, 1). 0, 90 and 180 are
    // recognised; every other angle is taken as 270.
    static COrientedRect QuarterTurn(const CAngle& a);
    // The axis-parallel rectangle with opposite corners a and b; the axes are
    // chosen so that the map never mirrors.
    static COrientedRect FromDiagonal(const CDPoint& a, const CDPoint& b);
    // The rectangle r, then turned by a (rotation constructor) about the page
    // origin, not about the rectangle's centre.
    static COrientedRect FromRectAndAngle(const CDRect& r, const CAngle& a);

    void SetUnit()
    {
        m_xVector = CDPoint(1.0, 0.0);
        m_yVector = CDPoint(0.0, 1.0);
        m_displacement = CDPoint(0.0, 0.0);
    }
    COrientedRect UnitRect()
    {
        SetUnit();
        return *this;
    }

    CDPoint XVector() const { return m_xVector; }
    CDPoint YVector() const { return m_yVector; }
    CDPoint Displacement() const { return m_displacement; }
    void GetTransform(CDPoint& xVector, CDPoint& yVector, CDPoint& displacement) const
    {
        xVector = m_xVector;
        yVector = m_yVector;
        displacement = m_displacement;
    }
    // In the order of a GDI world transform: eM11, eM12, eM21, eM22, eDx, eDy.
    void CopyTo(double (&buffer)[6]) const
    {
        buffer[0] = m_xVector.X();
        buffer[1] = m_xVector.Y();
        buffer[2] = m_yVector.X();
        buffer[3] = m_yVector.Y();
        buffer[4] = m_displacement.X();
        buffer[5] = m_displacement.Y();
    }

    CDPoint Apply(const CDPoint& p) const
    {
        return CDPoint(p.X() * m_xVector.X() + p.Y() * m_yVector.X() + m_displacement.X(),
                       p.X() * m_xVector.Y() + p.Y() * m_yVector.Y() + m_displacement.Y());
    }
    CDPoint Corner00() const { return Apply(CDPoint(0.0, 0.0)); }
    CDPoint Corner10() const { return Apply(CDPoint(1.0, 0.0)); }
    CDPoint Corner01() const { return Apply(CDPoint(0.0, 1.0)); }
    CDPoint Corner11() const { return Apply(CDPoint(1.0, 1.0)); }
    CDPoint Centre() const { return Apply(CDPoint(0.5, 0.5)); }

    // A degenerate map (determinant 0) has no inverse: the result is all NaN,
    // so that it contains no point and maps everything nowhere.
    COrientedRect Inverse() const
    {
        const CDPoint& xv = m_xVector;
        const CDPoint& yv = m_yVector;
        const CDPoint& d = m_displacement;
        double det = xv.X() * yv.Y() - xv.Y() * yv.X();
        if (det == 0.0)
        {
            const double nan = std::numeric_limits<double>::quiet_NaN();
            return FromVectors(CDPoint(nan, nan), CDPoint(nan, nan), CDPoint(nan, nan));
        }
        return FromVectors(
            CDPoint(yv.Y() / det, -xv.Y() / det), CDPoint(-yv.X() / det, xv.X() / det),
            CDPoint((d.Y() * yv.X() - d.X() * yv.Y()) / det, (d.X() * xv.Y() - d.Y() * xv.X()) / det));
    }
    // p in unit coordinates of this map.
    CDPoint ToUnit(const CDPoint& p) const { return Inverse().Apply(p); }
    // Edges included.
    bool Contains(const CDPoint& p) const { return ToUnit(p).IsInUnitSquare(); }
    bool Encloses(const COrientedRect& o) const
    {
        COrientedRect toUnit = Inverse();
        return toUnit.Apply(o.Corner00()).IsInUnitSquare() && toUnit.Apply(o.Corner10()).IsInUnitSquare() &&
               toUnit.Apply(o.Corner01()).IsInUnitSquare() && toUnit.Apply(o.Corner11()).IsInUnitSquare();
    }
    // Spanned by Corner00 and Corner11 only: exact for axis-parallel maps,
    // too small for maps turned by other than quarter turns.
    CDRect BoundingRect() const { return CDRect(Corner00(), Corner11()); }
    // The quarter turn that the x axis points to (0, 90, 180 or 270).
    CAngle Angle() const
    {
        if (m_xVector.X() > 0.0)
            return CAngle(0.0);
        if (m_xVector.Y() > 0.0)
            return CAngle(90.0);
        if (m_xVector.X() < 0.0)
            return CAngle(180.0);
        return CAngle(270.0);
    }

    // This map first, then n.
    COrientedRect& operator*=(const COrientedRect& n)
    {
        const CDPoint& nx = n.m_xVector;
        const CDPoint& ny = n.m_yVector;
        m_xVector = CDPoint(m_xVector.X() * nx.X() + m_xVector.Y() * ny.X(),
                            m_xVector.X() * nx.Y() + m_xVector.Y() * ny.Y());
        m_yVector = CDPoint(m_yVector.X() * nx.X() + m_yVector.Y() * ny.X(),
                            m_yVector.X() * nx.Y() + m_yVector.Y() * ny.Y());
        m_displacement = n.Apply(m_displacement);
        return *this;
    }
    COrientedRect& Compose(const COrientedRect& n) { return *this *= n; }
    // o first, then this map: the rectangle o, given in this map's unit
    // coordinates, in this map's world.
    COrientedRect MapRect(const COrientedRect& o) const;

    bool operator==(const COrientedRect&) const = default;

    // Judged by the x vector; the other two members must then be unset too.
    bool IsInitialized() const
    {
        if (m_xVector.IsInitialized())
            return true;
        VASSERT(!(m_yVector.IsInitialized()));
        VASSERT(!(m_displacement.IsInitialized()));
        return false;
    }
    void AssertValid() const {}

private:
    CDPoint m_xVector;
    CDPoint m_yVector;
    CDPoint m_displacement;
};

// a first, then b.
inline COrientedRect operator*(COrientedRect a, const COrientedRect& b)
{
    return a *= b;
}

inline COrientedRect COrientedRect::MapRect(const COrientedRect& o) const
{
    return o * *this;
}

inline CDPoint& CDPoint::operator*=(const COrientedRect& m)
{
    return *this = m.Apply(*this);
}

inline CDPoint CDPoint::Transform(const COrientedRect& m) const
{
    return m.Apply(*this);
}

inline CDRect::CDRect(const COrientedRect& o) : CDRect(o.BoundingRect()) {}

inline bool CDRect::Encloses(const COrientedRect& o) const
{
    return Contains(o.Corner00()) && Contains(o.Corner10()) && Contains(o.Corner01()) &&
           Contains(o.Corner11());
}
