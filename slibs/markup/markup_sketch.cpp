/*
 * Reads and writes the sketch entity in the native tagged format and the structured format,
 * exports it to DXF and PDF, and resizes it through the box handles. Reading fills the polyline
 * base's attributes and points through shared attribute and point-list helpers, and writing goes
 * back out through the matching writers. The handle queries defer to the entity base. DragHandle
 * scales through the base, then checks every point against the unit square of the page, snapping
 * values that lie within a rounding of an edge onto it and undoing the whole drag otherwise.
 */
#include "markup_sketch.h"

#include "dxf_groups.h"
#include "markup_pdf.h"
#include "markup_persist.h"
#include "markup_points.h"
#include "markup_tag.h"
#include "mrk_entity_attributes.h"
#include "pdf_ops.h"
#include "xml_entity_attributes.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace
{

// How far past the page edge the arithmetic of a scaling may leave a
// coordinate that lies on the edge.
constexpr double roundingPastEdge = 1e-9;

// Puts a coordinate that lies a rounding past the page edge on the edge;
// false when one lies further off, which stays where it is.
bool PutOnPageEdge(CDPoint& point)
{
    // Works on one coordinate: -5e-10 becomes 0.0 and 1.0 + 1e-10 becomes 1.0, but -1e-6 is kept,
    // so the unit-square test below fails.
    const auto onEdge = [](double v)
    {
        if (v < 0.0 && v >= -roundingPastEdge)
            return 0.0;
        if (v > 1.0 && v <= 1.0 + roundingPastEdge)
            return 1.0;
        return v;
    };
    // Both coordinates are snapped before the test, so the point may be changed even when the
    // result is false.
    point = CDPoint(onEdge(point.X()), onEdge(point.Y()));
    return point.IsInUnitSquare();
}

} // namespace

CMarkupSketch::CMarkupSketch(const CDRect& bounds, const CVectEntityProp& properties,
                             CEntityContainer* container)
    : CVectorPolyline(bounds, properties, container)
{
}

void CMarkupSketch::ReadTag(CMarkupTag& tag, const CMarkupExtent& mapping)
{
    // The points read are appended after any already held, not put in their place.
    m_closed = false;
    ReadMrkEntityAttributes(tag, mapping, *this);
    std::vector<CDPoint> points;
    ReadMrkPointList(tag, mapping, points);
    m_points.insert(m_points.end(), points.begin(), points.end());
}

void CMarkupSketch::WriteTag(std::ostream& out)
{
    out << "         < SKCH ";
    WriteMrkEntityAttributes(out, *this);
    WriteMrkPointList(out, m_points);
    out << "         >\n";
}

void CMarkupSketch::WriteDxf(std::ostream& out, const COrientedRect& transform)
{
    const std::string layer = DxfLayerName(*this);
    WriteDxfPolyline(out, layer, ColorToCadIndex(), m_closed, PlacedDxfPoints(*this, transform),
                     DxfLinetype(m_prop));
}

void CMarkupSketch::ExportPdf(std::string& out, double aspect, const std::list<std::string>& fontNames,
                              CCanvas* canvas, int mode)
{
    (void)aspect;
    (void)fontNames;
    (void)canvas;
    // Without points not even the colour or line style is emitted.
    if (m_points.empty())
        return;
    PdfMarkupStrokeColor(PdfPaletteColor(*this, m_prop.Color()), out);
    PdfMarkupLineStyle(m_prop.LineStyle(), m_prop.LineWidth(), mode, out);
    PdfPath(m_points, out);
    // The PDF "S" operator only strokes the path, so fill flags have no effect here.
    out += " S \n";
}

CVectorEntity* CMarkupSketch::Clone(CEntityContainer* container) const
{
    return AdoptClone(std::make_unique<CMarkupSketch>(*this), container);
}

void CMarkupSketch::Assign(const CVectorEntity& source, CCanvas* canvas)
{
    (void)canvas;
    *this = static_cast<const CMarkupSketch&>(source);
}

int CMarkupSketch::HandleCount() const
{
    return CVectorEntity::HandleCount();
}

void CMarkupSketch::HandlePosition(CDPoint& position, int handle) const
{
    CVectorEntity::HandlePosition(position, handle);
}

int CMarkupSketch::HandleCursor(int handle, CCanvas& canvas) const
{
    return CVectorEntity::HandleCursor(handle, canvas);
}

bool CMarkupSketch::DragHandle(int handle, const CDPoint& point, CCanvas& canvas)
{
    if (!point.IsInUnitSquare())
        return false;
    // These copies let a refused drag restore bounds and points exactly as they were.
    const CDRect old = m_bounds;
    const std::vector<CDPoint> oldPoints = m_points;
    ScaleByHandle(handle, point, canvas);
    // Scaled towards a point on the page, what lay between it and the
    // opposite handle stays on the page, but for a rounding past its edge
    // that the readers refuse.
    bool onPage = true;
    // The snap comes first in the expression so that every point is snapped; with the operands
    // swapped, the points after the first failure would be skipped.
    for (CDPoint& p : m_points)
        onPage = PutOnPageEdge(p) && onPage;
    if (!onPage)
    {
        m_bounds = old;
        m_points = oldPoints;
        return false;
    }
    // The corners are snapped like the points, but their result is not checked.
    CDPoint low = m_bounds.LowCorner();
    CDPoint high = m_bounds.HighCorner();
    PutOnPageEdge(low);
    PutOnPageEdge(high);
    m_bounds = CDRect(low, high);
    // A scaling that leaves the bounds equal to the old ones reports false, even if points were
    // snapped.
    return !(m_bounds == old);
}

bool CMarkupSketch::ReadXml(CMarkupPersist& persist, CPersistNode& element, const CMarkupExtent& mapping)
{
    ReadXmlEntityAttributes(persist, element, mapping, *this);
    // This is reset after the attributes are read, so nothing they set keeps the sketch closed.
    // The point-list reader is handed m_closed and may change it.
    m_closed = false;
    ReadXmlEntityExtents(persist, element, mapping, *this);
    return ReadXmlPointList(persist, element, mapping, *this, m_closed);
}

void CMarkupSketch::WriteXml(CMarkupPersist& persist, const CPersistNode* previous, CPersistNode& parent,
                             std::unique_ptr<CPersistNode>& element)
{
    element = persist.WriteEntity(parent, previous, MarkupEntitySketch);
    // When the writer gives no node, nothing more is written and element stays null.
    if (element == nullptr)
        return;
    WriteXmlEntityAttributes(persist, *element, *this);
    WriteXmlEntityExtents(persist, *element, *this);
    WriteXmlPointList(persist, *element, *this);
    persist.EndEntity(*element);
}

void CMarkupSketch::UpdateTypeCode()
{
    m_typeCode = MarkupEntitySketch;
}
