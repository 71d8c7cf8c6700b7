/*
 * Builds PDF content-stream text by appending to a caller's string. AppendPdfNumber gives every
 * number the fixed six-decimal form, with a long fallback for very large values. The colour,
 * width, dash, path, rectangle, font and text writers each append one operator. PdfArc converts
 * start and end points into parametric ellipse angles, cuts the sweep at quadrant boundaries, and
 * asks PdfArcSegment for each piece's Bezier points. PdfArcSegment finds its control points
 * through BezierControlPoint.
 */
#include "pdf_ops.h"

#include <array>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <string_view>

namespace
{

// An arc starting inside a quadrant needs that quadrant's rest, three whole
// quadrants and the start quadrant's beginning.
constexpr int kMaxArcPieces = 5;

// Sign, 309 integer digits of the largest double, the point and six
// decimals, with room to spare.
constexpr std::size_t kLongestNumber = 330;

// Each value gets its own leading blank, so n values add n blanks and n numbers.
void AppendNumbers(std::string& out, std::initializer_list<double> values)
{
    for (double value : values)
    {
        out += ' ';
        AppendPdfNumber(value, out);
    }
}

double Quadrant(double degrees)
{
    // Truncation puts 0 to 89.99 in quadrant 0, 90 in 1, and 359 in 3.
    return std::trunc(degrees / 90.0);
}

// The parametric angle of p on the ellipse, in [0, 360); false when p gives
// no direction.
bool EllipseAngle(const CDPoint& centre, const CDPoint& radii, const CDPoint& p, double& degrees)
{
    CDPoint u = p - centre;
    const double length = u.Length();
    if (length == 0.0)
        return false;
    u /= length;
    // Dividing the unit direction by the radii gives the parametric direction. With radii (2, 1)
    // and p one unit right and up of the centre, u becomes (0.354, 0.707) and the angle about
    // 63.4.
    u /= radii;
    double a = std::atan2(u.Y(), u.X()) / kPi * 180.0;
    // A non-finite quotient gives a non-finite atan2 result, which counts as no direction.
    if (!std::isfinite(a))
        return false;
    if (a < 0.0)
        a += 360.0;
    // Adding 360 to a tiny negative angle can round to exactly 360. Truncation catches that and
    // keeps the result in [0, 360).
    if (std::trunc(a) == 360.0)
        a = 0.0;
    degrees = a;
    return true;
}

} // namespace

void AppendPdfNumber(double value, std::string& out)
{
    std::array<char, 32> small;
    auto [end, error] =
        std::to_chars(small.data(), small.data() + small.size(), value, std::chars_format::fixed, 6);
    if (error == std::errc())
    {
        out.append(small.data(), end);
        return;
    }
    // Values beyond about 1e24 need the long form.
    const std::size_t start = out.size();
    // Writes straight into the tail of out, then trims to the written length. On failure out
    // returns to its earlier size, so nothing is appended.
    out.resize(start + kLongestNumber);
    auto [longEnd, longError] =
        std::to_chars(out.data() + start, out.data() + out.size(), value, std::chars_format::fixed, 6);
    out.resize(longError == std::errc() ? static_cast<std::size_t>(longEnd - out.data()) : start);
}

void PdfColorComponents(const CVColor& color, std::string& out)
{
    // Each channel is divided by 255: 255 writes 1.000000 and 128 writes 0.501961.
    AppendNumbers(out, {color.Red() / 255.0, color.Green() / 255.0, color.Blue() / 255.0});
    out += ' ';
}

void PdfFillColor(const CVColor& color, std::string& out)
{
    PdfColorComponents(color, out);
    out += " rg ";
}

void PdfStrokeColor(const CVColor& color, std::string& out)
{
    PdfColorComponents(color, out);
    out += " RG ";
}

void PdfLineWidth(double width, std::string& out)
{
    AppendNumbers(out, {width});
    out += " w ";
}

void PdfDash(int lineStyle, std::string& out)
{
    // Line styles 2 to 5 have patterns in page units. Every other style, continuous 1 included,
    // clears the dash.
    switch (lineStyle)
    {
        case 2:
            out += " [0.026 0.01] 0 d ";
            break;
        case 3:
            out += " [ 0.003 0.007 ] 0 d ";
            break;
        case 4:
            out += " [0.0125 0.009 0.003 0.009] 0 d ";
            break;
        case 5:
            out += " [0.0125 0.009 0.003 0.009 0.003 0.009] 0 d ";
            break;
        default:
            out += " [] 0 d ";
            break;
    }
}

void PdfLine(const CDPoint& from, const CDPoint& to, std::string& out)
{
    AppendNumbers(out, {from.X(), from.Y()});
    out += " m";
    AppendNumbers(out, {to.X(), to.Y()});
    out += " l S\n";
}

bool PdfPath(const std::vector<CDPoint>& points, std::string& out)
{
    // An empty list writes nothing yet still returns true.
    if (points.empty())
        return true;
    AppendNumbers(out, {points.front().X(), points.front().Y()});
    out += " m\n";
    for (std::size_t i = 1; i < points.size(); ++i)
    {
        // Each later point gets two blanks before it: this one and the one from AppendNumbers.
        out += ' ';
        AppendNumbers(out, {points[i].X(), points[i].Y()});
        out += " l\n";
    }
    return true;
}

void PdfRectangle(const CDRect& rect, std::string& out)
{
    // The low corner, then width and height as high minus low.
    AppendNumbers(out, {rect.MinX(), rect.MinY(), rect.MaxX() - rect.MinX(), rect.MaxY() - rect.MinY()});
    out += " re ";
}

void PdfFontName(std::string& name)
{
    // Only the space character is removed; tabs and other bytes stay.
    std::erase(name, ' ');
}

void PdfFont(const std::string& resourceName, double size, std::string& out)
{
    out += " /";
    out += resourceName;
    AppendNumbers(out, {size});
    out += " Tf ";
}

void PdfTextMatrix(const CDPoint& origin, std::string& out, const std::string& matrixText)
{
    out += ' ';
    out += matrixText;
    AppendNumbers(out, {origin.X(), origin.Y()});
    out += " Tm ";
}

void PdfLeading(double leading, std::string& out)
{
    AppendNumbers(out, {leading});
    out += " TL ";
}

void PdfEscape(const std::string& input, std::string& output)
{
    // Built in a local string and moved in at the end, so input and output may be the same string.
    std::string escaped;
    escaped.reserve(input.size());
    for (char c : input)
    {
        if (c == '(' || c == ')' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    output = std::move(escaped);
}

bool BezierControlPoint(double dx, double dy, double px, double py, double tx, double ty, CDPoint& result)
{
    // Both lines are vertical, so they are parallel.
    if (dx == 0.0 && tx == 0.0)
        return false;
    // The first line is x = 0, so the result is where the second line crosses the y axis.
    if (dx == 0.0)
    {
        const double s2 = ty / tx;
        result = CDPoint(0.0, py - s2 * px);
        return true;
    }
    const double s1 = dy / dx;
    // The second line is x = px; the result lies on the first line's slope there.
    if (tx == 0.0)
    {
        result = CDPoint(px, s1 * px);
        return true;
    }
    const double s2 = ty / tx;
    if (s1 - s2 == 0.0)
        return false;
    // Solves s1 x = py + s2 (x - px). Direction (1, 1) with point (1, 0) and tangent (-1, 1) gives
    // x = 1 / 2, so the result is (0.5, 0.5).
    const double x = (py - s2 * px) / (s1 - s2);
    result = CDPoint(x, s1 * x);
    return true;
}

void PdfArcSegment(const CDPoint& centre, const CDPoint& radii, double fromDegrees, double toDegrees,
                   std::span<CDPoint, 4> points)
{
    const double a = fromDegrees / 180.0 * kPi;
    const double b = toDegrees / 180.0 * kPi;
    const CDPoint p0 = centre + CDPoint(std::cos(a), std::sin(a)) * radii;
    const CDPoint p3 = centre + CDPoint(std::cos(b), std::sin(b)) * radii;
    const CDPoint q0 = (p0 - centre) / radii;
    // The same end points on the unit circle, where the tangent at angle t is (-sin t, cos t).
    const CDPoint q3 = (p3 - centre) / radii;

    // CAngle subtraction wraps, so a piece from 270 to 0 sweeps 90, not -270. Each control point
    // is where the line from the centre at one or two thirds of the sweep meets the end's tangent.
    // For 0 to 90 on a unit circle, m1 is 30 and c1 is (1, tan 30), about (1, 0.577).
    const CAngle third((CAngle(toDegrees) - CAngle(fromDegrees)).Degrees() / 3.0);
    const CAngle m1 = CAngle(fromDegrees) + third;
    const CAngle m2 = m1 + third;

    // Pieces of at most a quarter turn never meet parallel lines; the end
    // points stand in should one ever do.
    CDPoint c1 = q0;
    BezierControlPoint(std::cos(m1.Radians()), std::sin(m1.Radians()), q0.X(), q0.Y(), -std::sin(a),
                       std::cos(a), c1);
    CDPoint c2 = q3;
    BezierControlPoint(std::cos(m2.Radians()), std::sin(m2.Radians()), q3.X(), q3.Y(), -std::sin(b),
                       std::cos(b), c2);

    points[0] = p0;
    // Control points are found on the unit circle and scaled back by the radii.
    points[1] = centre + c1 * radii;
    points[2] = centre + c2 * radii;
    points[3] = p3;
}

void PdfArc(const CDRect& rect, const CDPoint& start, const CDPoint& end, std::string& out)
{
    // The ellipse is the one inscribed in rect, with these half sizes as radii.
    const CDPoint centre((rect.MinX() + rect.MaxX()) / 2.0, (rect.MinY() + rect.MaxY()) / 2.0);
    const CDPoint radii((rect.MaxX() - rect.MinX()) / 2.0, (rect.MaxY() - rect.MinY()) / 2.0);
    double startAngle = 0.0;
    double endAngle = 0.0;
    // A zero radius stops before EllipseAngle divides by it. Any failure leaves count at 0, so
    // only the stroke is written.
    const bool hasAngles = radii.X() != 0.0 && radii.Y() != 0.0 &&
                           EllipseAngle(centre, radii, start, startAngle) &&
                           EllipseAngle(centre, radii, end, endAngle);

    // Consecutive pieces share end points: three new points per piece plus the first start.
    std::array<CDPoint, 3 * kMaxArcPieces + 1> points;
    int count = 0;
    if (hasAngles)
    {
        double current = startAngle;
        int pieces = 0;
        // Each step goes to the end angle if it lies later in the same quadrant, otherwise to the
        // next quadrant boundary, with 360 wrapping to 0. From 45 to 30 the steps are 45, 90, 180,
        // 270, 0, 30: five pieces, the cap.
        while (current != endAngle && pieces < kMaxArcPieces)
        {
            double next = 0.0;
            if (Quadrant(current) == Quadrant(endAngle) && current < endAngle)
                next = endAngle;
            else
            {
                next = (Quadrant(current) + 1.0) * 90.0;
                if (next < 0.0)
                    next += 360.0;
                if (next == 360.0)
                    next = 0.0;
            }
            // A piece writes four points from index count. Its first point overwrites the previous
            // piece's last with the same angle.
            PdfArcSegment(centre, radii, current, next, std::span<CDPoint, 4>(points.data() + count, 4));
            current = next;
            count += 3;
            ++pieces;
        }
    }

    // Each piece becomes its own move-to and curve-to subpath; the single S after the loop strokes
    // them all.
    for (int i = 0; i < count; i += 3)
    {
        AppendNumbers(out, {points[i].X(), points[i].Y()});
        out += " m";
        AppendNumbers(out, {points[i + 1].X(), points[i + 1].Y(), points[i + 2].X(), points[i + 2].Y(),
                            points[i + 3].X(), points[i + 3].Y()});
        out += " c\n";
    }
    out += " S \n";
}
