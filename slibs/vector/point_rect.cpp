/*
 * Out-of-line geometry helpers. They give the direction between two points and turn a point about
 * a centre. They round reals to the six significant digits the markup files keep. They also build
 * COrientedRect maps from an angle, an exact quarter turn, a diagonal, or a rectangle with a turn.
 */
#include "point_rect.h"

#include <charconv>
#include <cmath>

bool AngleBetweenPoints(const CDPoint& from, const CDPoint& to, CAngle& angle)
{
    if (from == to)
        return false;
    const double dx = to.X() - from.X();
    const double dy = to.Y() - from.Y();
    double degrees;
    if (dx != 0.0 && dy != 0.0)
    {
        // atan covers only half a turn. A positive dx keeps it, wrapping negatives up by 2π; a
        // negative dx adds π. From (0, 0) to (-1, -1), 45 plus 180 gives 225.
        double a = std::atan(dy / dx);
        if (dx > 0.0)
        {
            if (a < 0.0)
                a += 2.0 * kPi;
        }
        else
        {
            a += kPi;
        }
        degrees = a / (2.0 * kPi) * 360.0;
    }
    else if (dx != 0.0)
    {
        // Directions along an axis are set exactly rather than through atan.
        degrees = from.X() > to.X() ? 180.0 : 0.0;
    }
    else
    {
        degrees = from.Y() > to.Y() ? 270.0 : 90.0;
    }
    // The constructor only matters should rounding reach 360 exactly.
    angle = CAngle(degrees);
    return true;
}

CDPoint RotatePoint(CDPoint& p, const CDPoint& centre, const CAngle& angle)
{
    // An angle of exactly zero returns p untouched, skipping sin and cos.
    if (angle.Degrees() == 0.0)
        return p;
    const double s = std::sin(angle.Radians());
    const double c = std::cos(angle.Radians());
    const double dx = p.X() - centre.X();
    const double dy = p.Y() - centre.Y();
    p = CDPoint(dx * c - dy * s + centre.X(), dx * s + dy * c + centre.Y());
    return p;
}

double RealAsWritten(double value)
{
    char text[32];
    // Six significant digits in %g style: 0.123456789 reads back as 0.123457. Should the read-back
    // fail, the value is returned as it was.
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    double back = value;
    std::from_chars(text, written.ptr, back);
    return back;
}

CDPoint RoundedAsWritten(const CDPoint& point)
{
    return CDPoint(RealAsWritten(point.X()), RealAsWritten(point.Y()));
}

CDRect RoundedAsWritten(const CDRect& rect)
{
    return CDRect(RoundedAsWritten(rect.LowCorner()), RoundedAsWritten(rect.HighCorner()));
}

COrientedRect::COrientedRect(const CAngle& a)
{
    const double theta = a.Radians();
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    // With 90 degrees, (1, 0) goes to (cos 90, -1) and (0, 1) to (1, cos 90).
    m_xVector = CDPoint(c, -s);
    m_yVector = CDPoint(s, c);
    m_displacement = CDPoint(0.0, 0.0);
}

COrientedRect COrientedRect::QuarterTurn(const CAngle& a)
{
    const CDPoint zero(0.0, 0.0);
    if (a.Degrees() == 0.0)
        return FromVectors(CDPoint(1.0, 0.0), CDPoint(0.0, 1.0), zero);
    if (a.Degrees() == 90.0)
        return FromVectors(CDPoint(0.0, 1.0), CDPoint(-1.0, 0.0), zero);
    if (a.Degrees() == 180.0)
        return FromVectors(CDPoint(-1.0, 0.0), CDPoint(0.0, -1.0), zero);
    return FromVectors(CDPoint(0.0, -1.0), CDPoint(1.0, 0.0), zero);
}

COrientedRect COrientedRect::FromDiagonal(const CDPoint& a, const CDPoint& b)
{
    // When the diagonal runs against one axis, swapping the axes keeps the
    // determinant from going negative.
    const bool sameSense = (a.X() < b.X() && a.Y() < b.Y()) || (a.X() > b.X() && a.Y() > b.Y());
    // For a = (0, 0) and b = (2, 1), the x axis goes to (2, 0) and the y axis to (0, 1). For b =
    // (2, -1) the axes swap, to (0, -1) and (2, 0), so the determinant is 2 in both cases.
    if (sameSense)
        return COrientedRect(a, CDPoint(b.X(), a.Y()), CDPoint(a.X(), b.Y()));
    return COrientedRect(a, CDPoint(a.X(), b.Y()), CDPoint(b.X(), a.Y()));
}

COrientedRect COrientedRect::FromRectAndAngle(const CDRect& r, const CAngle& a)
{
    COrientedRect m(CDPoint(r.MinX(), r.MinY()), CDPoint(r.MaxX(), r.MinY()), CDPoint(r.MinX(), r.MaxY()));
    // An angle of 0 skips the product. Otherwise the rotation is applied after the rectangle map,
    // so it turns about the page origin.
    if (a > CAngle(0.0))
        m *= COrientedRect(a);
    return m;
}
