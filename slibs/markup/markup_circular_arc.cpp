#include "markup_circular_arc.h"

#include "canvas.h"
#include "dxf_groups.h"
#include "entity_container.h"
#include "markup_arrow_heads_p.h"
#include "markup_exception.h"
#include "markup_pdf.h"
#include "markup_points.h"
#include "markup_tag.h"
#include "mrk_entity_attributes.h"
#include "pdf_ops.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace
{

// At size 1 the tail of a head lies this share of the radius from the tip,
// over 0.3; larger sizes bring it closer.
constexpr double tailShare = 0.3;

} // namespace

CMarkupCircularArc::CMarkupCircularArc(const CDRect& bounds, const CVectEntityProp& properties,
                                       CEntityContainer* container, int arrowType, int arrowEnds, int arrowSize)
    : CVectorArc(bounds, properties, container), m_arrowSize(arrowSize), m_arrowEnds(ClampedArrowEnds(arrowEnds)),
      m_arrowType(arrowType)
{
    if (m_arrowType > 0)
        m_arrowHeads = NewArrowHeads(m_arrowType, m_arrowEnds);
}

bool CMarkupCircularArc::WorkOutCircle(CDRect& circle, bool& reversed) const
{
    if (IsGeometryValid())
    {
        circle = ArcRect();
        reversed = IsReversed();
        return true;
    }
    // Worked out on the arc itself, the circle would stay as this pixel size
    // gives it, whatever the view the arc is drawn in first.
    CVectorArc probe(*this);
    CDRect arcBox;
    probe.DrawBounds(arcBox);
    circle = probe.ArcRect();
    reversed = probe.IsReversed();
    return probe.IsGeometryValid();
}

void CMarkupCircularArc::ReshapeHeads()
{
    m_headsValid = false;
    m_geometryChanged = true;
}

bool CMarkupCircularArc::ComputeArrowHeads(CDRect& bounds, CCanvas& canvas)
{
    m_headsValid = false;
    if (m_points.size() < 3 || m_points[0] == m_points[2])
        return false;
    // Damaged files hold any size: the product must not wrap.
    const std::int64_t needed = std::int64_t{m_arrowSize} * m_arrowEnds;
    if (needed <= 0)
        return false;
    if (!canvas.IsLargeEnough(m_points, static_cast<int>(std::min<std::int64_t>(needed, INT_MAX))))
        return false;
    CDRect circle;
    bool reversed = false;
    if (m_arrowHeads.empty() || m_arrowHeads.front().size() < 2 || !WorkOutCircle(circle, reversed))
        return false;

    // The tangent is taken on the circle as the screen shows it, which in
    // page units is an ellipse of the arc rectangle's half axes.
    const CDPoint centre = circle.Centre();
    const CDPoint radii(circle.Width() / 2.0, circle.Height() / 2.0);
    CDRect grown = m_bounds;
    for (std::size_t i = 0; i < m_arrowHeads.size(); ++i)
    {
        const CDPoint& tip = i == 0 ? m_points[0] : m_points[2];
        const CDPoint radial = (tip - centre) / radii;
        const CDPoint tangent = CDPoint(-radial.Y(), radial.X()) * radii;
        // Counter-clockwise the arc leaves its start and reaches its end
        // along the tangent turned a quarter to the left of the radius; a
        // head's tail lies on the arc's side of its tip.
        const double side = (i == 0) == reversed ? 1.0 : -1.0;
        const double length = (tip - centre).Length() / (tailShare * m_arrowSize);
        const CDPoint tail = tip + tangent * (side * length / tangent.Length());
        // The arc runs on to its end: no shaft stops at a head.
        CDPoint base;
        if (!ShapeArrowHead(canvas, *this, tip, tail, m_arrowType, m_arrowHeads[i], base, grown))
            return false;
    }
    bounds = grown;
    m_headsValid = true;
    return true;
}

void CMarkupCircularArc::Draw(CCanvas& canvas, const CDRect* region)
{
    if (m_arrowType <= 0 || m_arrowSize > 1)
        CVectorArc::Draw(canvas, region);
    if (m_arrowType <= 0 || m_container == nullptr)
        return;
    const CVColor colour = m_container->LookupPaletteColor(m_prop.Color());
    canvas.SetBrush(nullptr, 0, false);
    canvas.SetPen(&colour, m_prop.LineStyle(), m_prop.LineWidth());
    if (m_geometryChanged && ComputeArrowHeads(m_bounds, canvas))
        m_geometryChanged = false;
    if (m_headsValid)
        DrawArrowHeads(canvas, m_container->LookupPaletteColor(m_prop.FillColor()), m_arrowHeads, m_arrowType);
}

bool CMarkupCircularArc::Move(const CDPoint& offset, CCanvas& canvas)
{
    if (offset == CDPoint(0.0, 0.0))
        return true;
    if (!CVectorArc::Move(offset, canvas))
        return false;
    // The heads are shaped again on the points as kept.
    if (m_arrowType > 0 && !ReshapeArrowHeadsAfterDrag(*this, canvas))
        ReshapeHeads();
    return true;
}

void CMarkupCircularArc::ReadTag(CMarkupTag& tag, const CMarkupExtent& mapping)
{
    ReadMrkEntityAttributes(tag, mapping, *this);
    // Arcs are never filled; "FCOLOR" only colours filled heads.
    m_prop.SetFilled(false);
    std::vector<CDPoint> points;
    ReadMrkPointList(tag, mapping, points);
    for (CDPoint& point : points)
        point = RoundedAsWritten(point);
    m_points = std::move(points);
    // The arc must stay on the page, as its handles keep it: the bounds of a
    // drawn arc are written as its extents.
    CVectorArc probe(*this);
    CDRect arcBox;
    probe.DrawBounds(arcBox);
    if (!IsValidArc() || !probe.IsGeometryValid() || !arcBox.IsInUnitSquare())
        throw CMarkupException::EValid(tag.Position());

    int headCount = 0;
    if (ReadMrkArrowTags(tag, m_arrowType, m_arrowSize, m_arrowEnds, headCount))
        m_arrowHeads = NewArrowHeads(m_arrowType, headCount);
    m_headsValid = false;
}

void CMarkupCircularArc::ReadOldTag(std::istream& in, const CMarkupExtent& mapping, int value)
{
    (void)mapping;
    (void)value;
    const auto position = static_cast<long>(in.tellg());
    throw CMarkupException::EValid(position > 0 ? position : 0);
}

void CMarkupCircularArc::WriteTag(std::ostream& out)
{
    if (!IsValidArc())
        return;
    out << "         < CARC ";
    if (m_arrowType > 0)
        WriteMrkArrowTags(out, m_arrowType, m_arrowSize, m_arrowEnds, m_arrowSize != 1);
    WriteMrkEntityAttributes(out, *this, KeepsFillColour(m_prop));
    WriteMrkPointList(out, m_points);
    out << "         >\n";
}

void CMarkupCircularArc::WriteDxf(std::ostream& out, const COrientedRect& transform)
{
    CDRect arc;
    bool reversed = false;
    if (m_points.size() < 3 || !WorkOutCircle(arc, reversed))
        return;
    const int colour = ColorToCadIndex();
    const std::string layer = DxfLayerName(*this);
    const std::string_view linetype = DxfLinetype(m_prop);
    const double thickness = m_prop.LineWidth() > 0.0 ? DxfThickness(m_prop.LineWidth(), transform) : 0.0;
    const COrientedRect placement = DxfPlacementAbout(arc.Centre(), Angle(), transform);
    // As drawn: the arc unless heads of size 1 stand alone, then the heads.
    if (m_arrowType <= 0 || m_arrowSize > 1)
    {
        const COrientedRect drawn = COrientedRect::FromVectors(CDPoint(arc.Width(), 0.0),
                                                               CDPoint(0.0, arc.Height()), arc.LowCorner()) *
                                    placement;
        std::array<CDPoint, 3> placed;
        std::array<double, 3> angles;
        for (std::size_t i = 0; i < placed.size(); ++i)
        {
            placed[i] = placement.Apply(m_points[i]);
            angles[i] = BoxAngle(drawn, placed[i]);
        }
        // The arc runs from its start to its end the way the circle's angle
        // grows when the middle point lies on that way, else from its end.
        constexpr double turn = 2.0 * kPi;
        const auto along = [&](double angle)
        { return std::fmod(std::fmod(angle - angles[0], turn) + turn, turn); };
        if (along(angles[1]) > along(angles[2]))
            std::swap(placed[0], placed[2]);
        WriteDxfBoxArc(out, layer, colour, linetype, drawn, placed[0], placed[2], thickness);
    }
    if (m_arrowType > 0 && m_headsValid)
        WriteDxfArrowHeads(out, layer, colour, linetype, m_arrowType, m_arrowHeads, placement, thickness);
}

void CMarkupCircularArc::ExportPdf(std::string& out, double aspect, const std::list<std::string>& fontNames,
                                   CCanvas* canvas, int mode)
{
    (void)aspect;
    (void)fontNames;
    (void)canvas;
    PdfStrokeColor(PdfPaletteColor(*this, m_prop.Color()), out);
    PdfMarkupLineStyle(m_prop.LineStyle(), m_prop.LineWidth(), mode, out);
    PdfFillColor(PdfPaletteColor(*this, m_prop.FillColor()), out);
    CDRect circle;
    bool reversed = false;
    if ((m_arrowType <= 0 || m_arrowSize > 1) && m_points.size() >= 3 && WorkOutCircle(circle, reversed))
    {
        if (reversed)
            PdfArc(circle, m_points[0], m_points[2], out);
        else
            PdfArc(circle, m_points[2], m_points[0], out);
    }
    if (m_arrowType <= 0 || !m_headsValid)
        return;
    for (const std::vector<CDPoint>& head : m_arrowHeads)
    {
        PdfPath(head, out);
        out += IsClosedArrowHead(m_arrowType) ? " h f* \n" : " S \n";
    }
}

CVectorEntity* CMarkupCircularArc::Clone(CEntityContainer* container) const
{
    return AdoptClone(std::make_unique<CMarkupCircularArc>(*this), container);
}

void CMarkupCircularArc::Assign(const CVectorEntity& source, CCanvas* canvas)
{
    (void)canvas;
    *this = static_cast<const CMarkupCircularArc&>(source);
}

bool CMarkupCircularArc::HitTest(const CDPoint& point, CCanvas& canvas) const
{
    if (CVectorArc::HitTest(point, canvas))
        return true;
    return m_arrowType > 0 && m_headsValid && HitsArrowHead(*this, m_arrowHeads, point);
}

bool CMarkupCircularArc::DragHandle(int handle, const CDPoint& point, CCanvas& canvas)
{
    if (!CVectorArc::DragHandle(handle, point, canvas))
        return false;
    return m_arrowType <= 0 || ReshapeArrowHeadsAfterDrag(*this, canvas);
}

void CMarkupCircularArc::OnPropertiesChanged(int flags)
{
    CVectorArc::OnPropertiesChanged(flags);
    ReshapeHeads();
}

void CMarkupCircularArc::ScaleAbout(const CDPoint& centre, const CDPoint& factors)
{
    CVectorArc::ScaleAbout(centre, factors);
    ReshapeHeads();
}

bool CMarkupCircularArc::NeedsLayout() const
{
    return CVectorArc::NeedsLayout() || (m_arrowType > 0 && m_geometryChanged);
}

bool CMarkupCircularArc::RotateAbout(const CDPoint& centre, const CAngle& angle)
{
    const bool turned = CVectorArc::RotateAbout(centre, angle);
    ReshapeHeads();
    return turned;
}
