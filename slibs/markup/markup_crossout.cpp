/*
 * Draws, exports and hit-tests a crossout as the two diagonals of its inherited rectangle bounds.
 * Corners turns m_bounds into four points, and every output path (canvas, DXF, PDF, hit test)
 * joins corner 0 to 2 and corner 1 to 3 from that same array. Tag and XML persistence go through
 * shared box and attribute helpers, the XML ones without a fill type. The type code is
 * MarkupEntityCrossout on both the XML writing path and UpdateTypeCode.
 */
#include "markup_crossout.h"

#include "canvas.h"
#include "dxf_groups.h"
#include "entity_container.h"
#include "markup_box_p.h"
#include "markup_pdf.h"
#include "mrk_entity_attributes.h"
#include "pdf_ops.h"

#include <ostream>
#include <string>
#include <string_view>

std::array<CDPoint, 4> CMarkupCrossout::Corners() const
{
    const double xl = m_bounds.MinX();
    const double xh = m_bounds.MaxX();
    const double yl = m_bounds.MinY();
    const double yh = m_bounds.MaxY();
    // The top edge is MaxY: bounds (0.1,0.2)-(0.5,0.6) give (0.1,0.6), (0.5,0.6), (0.5,0.2),
    // (0.1,0.2), so p[0] to p[2] runs from top left to bottom right.
    return {CDPoint(xl, yh), CDPoint(xh, yh), CDPoint(xh, yl), CDPoint(xl, yl)};
}

void CMarkupCrossout::Draw(CCanvas& canvas, const CDRect* region)
{
    (void)region;
    // Cleared on every draw, so once the crossout has been drawn, HitTest only answers near a
    // diagonal.
    m_prop.SetFilled(false);
    // Without a container there is no palette to resolve the colour index, so nothing is drawn.
    if (m_container == nullptr)
        return;
    const CVColor colour = m_container->LookupPaletteColor(m_prop.Color());
    // No brush is set, so only the two strokes are painted.
    canvas.SetBrush(nullptr, 0, false);
    canvas.SetPen(&colour, m_prop.LineStyle(), m_prop.LineWidth());
    const std::array<CDPoint, 4> p = Corners();
    canvas.DrawLine(p[0], p[2]);
    canvas.DrawLine(p[1], p[3]);
}

void CMarkupCrossout::ReadTag(CMarkupTag& tag, const CMarkupExtent& mapping)
{
    ReadMrkEntityAttributes(tag, mapping, *this);
    ReadMrkGroupLayout(tag, "LINE", mapping, *this);
}

void CMarkupCrossout::WriteTag(std::ostream& out)
{
    WriteMrkBoxTag(out, "XOUT", *this);
}

void CMarkupCrossout::WriteDxf(std::ostream& out, const COrientedRect& transform)
{
    const int colour = ColorToCadIndex();
    const std::string layer = DxfLayerName(*this);
    const std::string_view linetype = DxfLinetype(m_prop);
    const COrientedRect placement = DxfPlacement(transform);
    const std::array<CDPoint, 4> p = Corners();
    // With i = 0 the diagonal runs from corner 0 to corner 2, and with i = 1 from corner 1 to
    // corner 3; each diagonal is its own DXF LINE with points tagged 0 and 1.
    for (int i = 0; i < 2; ++i)
    {
        // The placement from DxfPlacement maps the page-unit corners into drawing coordinates
        // before they are written.
        const CDPoint from = placement.Apply(p[i]);
        const CDPoint to = placement.Apply(p[i + 2]);
        WriteDxfEntityPolyline(out, "LINE", layer, colour, linetype);
        WriteDxfPoint(out, from.X(), from.Y(), 0.0, 0);
        WriteDxfPoint(out, to.X(), to.Y(), 0.0, 1);
        WriteDxfThickness(out, transform);
    }
}

void CMarkupCrossout::ExportPdf(std::string& out, double aspect, const std::list<std::string>& fontNames,
                                CCanvas* canvas, int mode)
{
    (void)aspect;
    (void)fontNames;
    (void)canvas;
    PdfStrokeColor(PdfPaletteColor(*this, m_prop.Color()), out);
    PdfMarkupLineStyle(m_prop.LineStyle(), m_prop.LineWidth(), mode, out);
    const std::array<CDPoint, 4> p = Corners();
    PdfLine(p[0], p[2], out);
    PdfLine(p[1], p[3], out);
}

CVectorEntity* CMarkupCrossout::Clone(CEntityContainer* container) const
{
    return AdoptClone(std::make_unique<CMarkupCrossout>(*this), container);
}

// The source must really be a CMarkupCrossout, because static_cast does no check.
void CMarkupCrossout::Assign(const CVectorEntity& source, CCanvas* canvas)
{
    (void)canvas;
    *this = static_cast<const CMarkupCrossout&>(source);
}

bool CMarkupCrossout::HitTest(const CDPoint& point, CCanvas& canvas) const
{
    // A point outside the base test is never hit. If the base test passes, a filled crossout
    // counts as hit anywhere; otherwise the point must lie within the line width of either
    // diagonal.
    if (!CVectorEntity::HitTest(point, canvas))
        return false;
    if (m_prop.IsFilled())
        return true;
    const std::array<CDPoint, 4> p = Corners();
    const double width = m_prop.LineWidth();
    return canvas.HitTestSegment(p[0], p[2], point, width) || canvas.HitTestSegment(p[1], p[3], point, width);
}

bool CMarkupCrossout::ReadXml(CMarkupPersist& persist, CPersistNode& element, const CMarkupExtent& mapping)
{
    return ReadXmlBox(persist, element, mapping, *this, false);
}

void CMarkupCrossout::WriteXml(CMarkupPersist& persist, const CPersistNode* previous, CPersistNode& parent,
                               std::unique_ptr<CPersistNode>& element)
{
    // The final false matches ReadXml, which reads the box without a fill type.
    WriteXmlBox(persist, previous, parent, element, *this, MarkupEntityCrossout, false);
}

void CMarkupCrossout::UpdateTypeCode()
{
    m_typeCode = MarkupEntityCrossout;
}
