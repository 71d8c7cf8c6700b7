#include "dxf_groups.h"

#include "entity_container.h"
#include "vector_entity.h"

#include <cmath>

namespace
{

// A value is one line of the file: a line break inside it would end the
// group early and shift every later one, so CR and LF go out as blanks.
void WriteDxfValue(std::ostream& out, std::string_view value)
{
    for (const char c : value)
        out << (c == '\r' || c == '\n' ? ' ' : c);
    out << '\n';
}

} // namespace

void WriteDxfGroupString(std::ostream& out, int code, std::string_view value)
{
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
    WriteDxfGroupReal(out, codeBase + 10, x);
    WriteDxfGroupReal(out, codeBase + 20, y);
    WriteDxfGroupReal(out, codeBase + 30, z);
}

namespace
{

void WriteDxfLayer(std::ostream& out, std::string_view layerName)
{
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
    if (linetype != "CONTINUOUS")
        WriteDxfGroupString(out, 6, linetype);
}

void WriteDxfPolyline(std::ostream& out, std::string_view layerName, int colour, bool closed,
                      const std::vector<CDPoint>& vertices, std::string_view linetype, double thickness)
{
    if (vertices.size() < 2)
        return;
    WriteDxfEntityPolyline(out, "POLYLINE", layerName, colour, linetype);
    WriteDxfGroupInt(out, 66, 1);
    WriteDxfGroupString(out, 10, "0.0");
    WriteDxfGroupString(out, 20, "0.0");
    WriteDxfGroupString(out, 30, "0.0");
    WriteDxfGroupInt(out, 70, closed ? 1 : 0);
    // Vertices and the closing record carry no linetype of their own.
    for (const CDPoint& vertex : vertices)
    {
        WriteDxfEntityPolyline(out, "VERTEX", layerName, colour, "CONTINUOUS");
        WriteDxfPoint(out, vertex.X(), vertex.Y(), 0.0, 0);
    }
    if (thickness > 0.0)
        WriteDxfGroupReal(out, 39, thickness);
    WriteDxfEntityPolyline(out, "SEQEND", layerName, colour, "CONTINUOUS");
}

std::string DxfLayerName(const CVectorEntity& entity)
{
    const CEntityContainer* container = entity.Container();
    const int layer = entity.Properties().Layer();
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
        point = transform.Apply(point);
    }
    return placed;
}

COrientedRect DxfPlacementAbout(const CDPoint& centre, double angle, const COrientedRect& transform)
{
    if (!(angle > 0.0))
        return transform;
    return COrientedRect(-centre) * COrientedRect(CAngle(angle)) * COrientedRect(centre) * transform;
}

double DxfThickness(double width, const COrientedRect& transform)
{
    const CDPoint x = transform.XVector(), y = transform.YVector();
    return std::hypot(width * (x.X() + y.X()), width * (x.Y() + y.Y()));
}
