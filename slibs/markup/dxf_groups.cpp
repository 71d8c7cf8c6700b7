/*
 * Writes DXF R12 entity records onto a stream as pairs of group code and value. The group writers
 * format single groups. WriteDxfEntityPolyline writes the header that each record opens with, and
 * the POLYLINE, LINE, SOLID and arc writers build on it with points already in drawing
 * coordinates. WriteDxfBoxArc tests the box with KeepsCirclesRound to choose between an ARC and a
 * sampled POLYLINE, and uses BoxAngle for the sample angles. The last helpers turn a markup entity
 * into inputs for these writers: its layer name, its placed points, its placement map and its line
 * thickness.
 */
#include "dxf_groups.h"

#include "entity_container.h"
#include "vector_entity.h"

#include <algorithm>
#include <cmath>

namespace
{

// A value is one line of the file: a line break inside it would end the
// group early and shift every later one, so CR and LF go out as blanks.
void WriteDxfValue(std::ostream& out, std::string_view value)
{
    // Each character is copied as it is except CR and LF. An empty value still gets its own empty
    // line, so the group keeps both of its lines.
    for (const char c : value)
        out << (c == '\r' || c == '\n' ? ' ' : c);
    out << '\n';
}

} // namespace

void WriteDxfGroupString(std::ostream& out, int code, std::string_view value)
{
    // Only the value goes through WriteDxfValue, since a decimal code can hold no line break.
    out << ' ' << code << '\n';
    WriteDxfValue(out, value);
}

void WriteDxfGroupInt(std::ostream& out, int code, int value)
{
    out << ' ' << code << '\n' << value << '\n';
}

void WriteDxfGroupReal(std::ostream& out, int code, double value)
{
    out << ' ' << code << '\n' << value << '\n';
}

void WriteDxfPoint(std::ostream& out, double x, double y, double z, int codeBase)
{
    // With codeBase 0 this writes groups 10, 20 and 30 for a first point; with 1 it writes 11, 21
    // and 31, which WriteDxfLine uses for its second end.
    WriteDxfGroupReal(out, codeBase + 10, x);
    WriteDxfGroupReal(out, codeBase + 20, y);
    WriteDxfGroupReal(out, codeBase + 30, z);
}

namespace
{

void WriteDxfLayer(std::ostream& out, std::string_view layerName)
{
    // Code 8 is written by hand so the "Markup-" prefix and the name share one value line; only
    // the name needs its line breaks blanked.
    out << ' ' << 8 << '\n' << "Markup-";
    WriteDxfValue(out, layerName);
}

} // namespace

void WriteDxfEntityPolyline(std::ostream& out, std::string_view recordName, std::string_view layerName,
                            int colour, std::string_view linetype)
{
    WriteDxfGroupString(out, 0, recordName);
    WriteDxfLayer(out, layerName);
    WriteDxfGroupInt(out, 62, colour);
    // The comparison is exact, so "continuous" in another case still gets a group 6.
    if (linetype != "CONTINUOUS")
        WriteDxfGroupString(out, 6, linetype);
}

void WriteDxfPolyline(std::ostream& out, std::string_view layerName, int colour, bool closed,
                      const std::vector<CDPoint>& vertices, std::string_view linetype, double thickness)
{
    // With one point or none no record is started, so no POLYLINE is ever left without its
    // vertices and SEQEND.
    if (vertices.size() < 2)
        return;
    WriteDxfEntityPolyline(out, "POLYLINE", layerName, colour, linetype);
    // Group 66 set to 1 tells a reader that VERTEX records follow; the 10/20/30 groups after it
    // are the polyline's base point, written as the text "0.0".
    WriteDxfGroupInt(out, 66, 1);
    WriteDxfGroupString(out, 10, "0.0");
    WriteDxfGroupString(out, 20, "0.0");
    WriteDxfGroupString(out, 30, "0.0");
    // Group 70 holds the polyline flags; 1 marks it closed, so the last vertex joins the first
    // without being repeated.
    WriteDxfGroupInt(out, 70, closed ? 1 : 0);
    // Vertices and the closing record carry no linetype of their own.
    for (const CDPoint& vertex : vertices)
    {
        WriteDxfEntityPolyline(out, "VERTEX", layerName, colour, "CONTINUOUS");
        WriteDxfPoint(out, vertex.X(), vertex.Y(), 0.0, 0);
    }
    // The thickness follows the point groups of the last vertex, just ahead of the SEQEND record.
    if (thickness > 0.0)
        WriteDxfGroupReal(out, 39, thickness);
    // SEQEND ends the vertex sequence that group 66 announced.
    WriteDxfEntityPolyline(out, "SEQEND", layerName, colour, "CONTINUOUS");
}

void WriteDxfLine(std::ostream& out, std::string_view layerName, int colour, std::string_view linetype,
                  const CDPoint& a, const CDPoint& b, double thickness)
{
    WriteDxfEntityPolyline(out, "LINE", layerName, colour, linetype);
    WriteDxfPoint(out, a.X(), a.Y(), 0.0, 0);
    WriteDxfPoint(out, b.X(), b.Y(), 0.0, 1);
    if (thickness > 0.0)
        WriteDxfGroupReal(out, 39, thickness);
}

void WriteDxfSolid(std::ostream& out, std::string_view layerName, int colour, std::string_view linetype,
                   const std::vector<CDPoint>& corners, double thickness)
{
    if (corners.size() < 3)
        return;
    WriteDxfEntityPolyline(out, "SOLID", layerName, colour, linetype);
    // Four corners are always written. With three, index min(3, 2) = 2 repeats the third corner as
    // the fourth; corners past the fourth are not written.
    for (std::size_t i = 0; i < 4; ++i)
    {
        const CDPoint& corner = corners[std::min(i, corners.size() - 1)];
        WriteDxfPoint(out, corner.X(), corner.Y(), 0.0, static_cast<int>(i));
    }
    if (thickness > 0.0)
        WriteDxfGroupReal(out, 39, thickness);
}

bool KeepsCirclesRound(const COrientedRect& map)
{
    // Both tests scale with the axes: for axes of length 100 the lengths may differ by 1e-7, and
    // the dot product may reach 1e-9 × 100 × 100 = 1e-5.
    constexpr double tolerance = 1e-9;
    const CDPoint x = map.XVector();
    const CDPoint y = map.YVector();
    const double xLength = x.Length();
    const double yLength = y.Length();
    const double longer = std::max(xLength, yLength);
    // Two zero-length axes fail the longer > 0 test, so a map that collapses everything never
    // counts as round.
    return longer > 0.0 && std::fabs(xLength - yLength) <= tolerance * longer &&
           std::fabs(x.X() * y.X() + x.Y() * y.Y()) <= tolerance * xLength * yLength;
}

double BoxAngle(const COrientedRect& box, const CDPoint& point)
{
    const CDPoint unit = box.ToUnit(point);
    // ToUnit takes the point into the unit square, and 2u − 1 moves the inscribed ellipse onto the
    // unit circle about the origin: unit (1, 0.5) gives atan2(0, 1) = 0, and unit (0.5, 1) gives
    // π/2.
    return std::atan2(2.0 * unit.Y() - 1.0, 2.0 * unit.X() - 1.0);
}

void WriteDxfBoxArc(std::ostream& out, std::string_view layerName, int colour, std::string_view linetype,
                    const COrientedRect& box, const CDPoint& start, const CDPoint& end, double thickness)
{
    const CDPoint x = box.XVector();
    const CDPoint y = box.YVector();
    const double determinant = x.X() * y.Y() - x.Y() * y.X();
    // The negated comparison also turns away a NaN determinant; a zero or non-finite one means the
    // box has no area, and nothing is written.
    if (!(std::fabs(determinant) > 0.0) || !std::isfinite(determinant))
        return;
    // The box's angle grows counter-clockwise in the drawing unless the box
    // is mirrored.
    const bool mirrored = determinant < 0.0;
    if (KeepsCirclesRound(box))
    {
        const CDPoint centre = box.Centre();
        CAngle from(0.0);
        CAngle to(0.0);
        // If either angle cannot be found, no record is written rather than one with an unset
        // angle.
        if (!AngleBetweenPoints(centre, start, from) || !AngleBetweenPoints(centre, end, to))
            return;
        WriteDxfEntityPolyline(out, "ARC", layerName, colour, linetype);
        WriteDxfPoint(out, centre.X(), centre.Y(), 0.0, 0);
        // Both axes of a round box have the same length, so half the x axis is the radius.
        WriteDxfGroupReal(out, 40, x.Length() / 2.0);
        // An ARC runs counter-clockwise from group 50 to group 51, so in a mirrored box, whose
        // angle grows the other way, the ends are swapped to give the same piece.
        WriteDxfGroupReal(out, 50, (mirrored ? to : from).Degrees());
        WriteDxfGroupReal(out, 51, (mirrored ? from : to).Degrees());
        if (thickness > 0.0)
            WriteDxfGroupReal(out, 39, thickness);
        return;
    }
    constexpr double turn = 2.0 * kPi;
    const double first = BoxAngle(box, start);
    // fmod keeps the sign of the difference; a result of zero or below gets a turn added, so the
    // sweep lies in (0, 2π] and equal ends sweep the whole ellipse.
    double sweep = std::fmod(BoxAngle(box, end) - first, turn);
    if (sweep <= 0.0)
        sweep += turn;
    // One step per started degree, with at least two: a 90.5° sweep gives ceil(90.5) = 91 steps
    // and 92 vertices.
    const int steps = std::max(2, static_cast<int>(std::ceil(sweep / turn * 360.0)));
    std::vector<CDPoint> vertices;
    vertices.reserve(static_cast<std::size_t>(steps) + 1);
    // The end vertices are the given points themselves, not recomputed from their angles, so the
    // polyline meets its ends exactly.
    vertices.push_back(start);
    for (int i = 1; i < steps; ++i)
    {
        const double angle = first + sweep * i / steps;
        // The point on the centred unit circle goes back into the unit square before Apply maps it
        // into the drawing.
        vertices.push_back(box.Apply(CDPoint(0.5 + 0.5 * std::cos(angle), 0.5 + 0.5 * std::sin(angle))));
    }
    vertices.push_back(end);
    WriteDxfPolyline(out, layerName, colour, false, vertices, linetype, thickness);
}

std::string DxfLayerName(const CVectorEntity& entity)
{
    const CEntityContainer* container = entity.Container();
    const int layer = entity.Properties().Layer();
    // An entity outside a container gets the default layer name instead of one looked up by its
    // layer number.
    return container != nullptr ? container->LookupLayerName(layer) : CEntityContainer::DefaultLayerName();
}

std::vector<CDPoint> PlacedDxfPoints(const CVectorEntity& entity, const COrientedRect& transform)
{
    std::vector<CDPoint> placed = entity.Points();
    const double angle = entity.Angle();
    const CDPoint centre = entity.Bounds().Centre();
    for (CDPoint& point : placed)
    {
        if (angle > 0.0)
            RotatePoint(point, centre, CAngle(angle));
        // Each point is turned about the centre of the bounds before the transform, so the turn
        // happens in page coordinates.
        point = transform.Apply(point);
    }
    return placed;
}

COrientedRect DxfPlacementAbout(const CDPoint& centre, double angle, const COrientedRect& transform)
{
    // An angle of zero, a negative angle or NaN fails this test, and the transform is returned as
    // it is.
    if (!(angle > 0.0))
        return transform;
    // The translations by -centre and by centre around the rotation make the turn happen about the
    // centre instead of the page origin.
    return COrientedRect(-centre) * COrientedRect(CAngle(angle)) * COrientedRect(centre) * transform;
}

double DxfThickness(double width, const COrientedRect& transform)
{
    const CDPoint x = transform.XVector(), y = transform.YVector();
    // Only the axes enter, not the displacement: for a uniform scale of 2 and width 0.5 this gives
    // hypot(0.5·2, 0.5·2) ≈ 1.414.
    return std::hypot(width * (x.X() + y.X()), width * (x.Y() + y.Y()));
}
