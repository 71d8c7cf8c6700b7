/*
 * Implements the box-shaped markup kinds, the rectangle and the ellipse, along with shared helpers
 * for their tags, structured elements, group layout and page mapping. A rectangle is written
 * directly as a DXF polyline or solid and as a PDF rectangle. The ellipse is turned into a sampled
 * closed polyline, and that polyline's own DXF and PDF writers do the output. Both kinds read and
 * write the fill type in the structured format, and both take their bounds from the shared
 * attribute and extent blocks.
 */
#include "markup_rectangle.h"

#include "dxf_groups.h"
#include "markup_box_p.h"
#include "markup_exception.h"
#include "markup_pdf.h"
#include "markup_persist.h"
#include "markup_tag.h"
#include "mrk_entity_attributes.h"
#include "page_mapping.h"
#include "pdf_ops.h"
#include "sampled_polyline_p.h"
#include "xml_entity_attributes.h"

#include <cmath>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// A box tag holds only the keyword and the attributes, and it closes on the same line with no
// point list.
void WriteMrkBoxTag(std::ostream& out, std::string_view keyword, const CVectorEntity& entity)
{
    out << "         < " << keyword << ' ';
    WriteMrkEntityAttributes(out, entity);
    out << " >\n";
}

// The result is the extents reader's; the fill type is read between the attributes and the extents
// only when asked for.
bool ReadXmlBox(CMarkupPersist& persist, CPersistNode& element, const CMarkupExtent& mapping,
                CVectorEntity& entity, bool fillType)
{
    ReadXmlEntityAttributes(persist, element, mapping, entity);
    if (fillType)
        ReadXmlFillType(persist, element, entity);
    return ReadXmlEntityExtents(persist, element, mapping, entity);
}

void WriteXmlBox(CMarkupPersist& persist, const CPersistNode* previous, CPersistNode& parent,
                 std::unique_ptr<CPersistNode>& element, const CVectorEntity& entity, int typeCode,
                 bool fillType)
{
    element = persist.WriteEntity(parent, previous, typeCode);
    // A missing element leaves nothing written and ends the call.
    if (element == nullptr)
        return;
    if (fillType)
        WriteXmlFillType(persist, *element, entity);
    WriteXmlEntityAttributes(persist, *element, entity);
    WriteXmlEntityExtents(persist, *element, entity);
    persist.EndEntity(*element);
}

void ReadMrkGroupLayout(CMarkupTag& tag, std::string_view child, const CMarkupExtent& mapping,
                        CVectorEntity& entity)
{
    CMarkupTag* layout = nullptr;
    // Only a "GROUP" tag that yields the named child changes anything; any other tag leaves the
    // entity as it was.
    if (tag.Text() != "GROUP" || !tag.TakeChild(child, layout) || layout == nullptr)
        return;
    CVectEntityProp& prop = entity.Properties();
    int colour = 0;
    if (layout->TakeInts("COLOR", &colour))
    {
        // A negative colour is refused, while a colour of zero is kept.
        if (colour < 0)
            throw CMarkupException::EValid(layout->Position());
        prop.SetColor(colour);
    }
    double width = 0.0;
    if (layout->TakeReals("LWID", &width))
    {
        // The width is mapped into page units first, and a result that is not finite is refused.
        width = mapping.MapLength(width);
        if (!std::isfinite(width))
            throw CMarkupException::EValid(layout->Position());
        prop.SetLineWidth(width);
    }
}

void MapBoxFromPage(const CDRect& pageRect, CVectorEntity& entity)
{
    // The page's own origin is not subtracted: imported corners count from 0.
    const PageMapping mapping(0.0, 0.0, pageRect.Width(), pageRect.Height(), 0.0);
    MapEntityFromPage(mapping, entity);
    // The entity is marked as mapped once its coordinates have been mapped from the page.
    entity.SetMapped(true);
}

// The rectangle.

void CMarkupRectangle::ReadTag(CMarkupTag& tag, const CMarkupExtent& mapping)
{
    ReadMrkEntityAttributes(tag, mapping, *this);
    // "FRCT" forces the fill on; any other keyword leaves the fill that the attributes set.
    if (tag.Text() == "FRCT")
        m_prop.SetFilled(true);
}

void CMarkupRectangle::ImportDaf(const CDafObject& record)
{
    ImportDafRecord(record, *this);
}

void CMarkupRectangle::MapFromPage(const CDRect& pageRect)
{
    MapBoxFromPage(pageRect, *this);
}

void CMarkupRectangle::WriteTag(std::ostream& out)
{
    WriteMrkBoxTag(out, "RECT", *this);
}

COrientedRect CMarkupRectangle::DxfPlacement(const COrientedRect& transform) const
{
    // The rectangle is placed about its centre, turned by its angle, and then put through the
    // output transform.
    return DxfPlacementAbout(m_bounds.Centre(), m_prop.Angle(), transform);
}

double CMarkupRectangle::DxfLineThickness(const COrientedRect& transform) const
{
    const double width = m_prop.LineWidth();
    // A line width of zero or below gives no thickness.
    return width > 0.0 ? DxfThickness(width, transform) : 0.0;
}

void CMarkupRectangle::WriteDxfThickness(std::ostream& out, const COrientedRect& transform) const
{
    // DXF group 39 is written only for a positive line width.
    if (m_prop.LineWidth() > 0.0)
        WriteDxfGroupReal(out, 39, DxfLineThickness(transform));
}

void CMarkupRectangle::WriteDxf(std::ostream& out, const COrientedRect& transform)
{
    const int colour = ColorToCadIndex();
    const std::string layer = DxfLayerName(*this);
    const std::string_view linetype = DxfLinetype(m_prop);
    // The unit box is scaled to the bounds' width and height, moved to the low corner, and then
    // placed.
    const COrientedRect box = COrientedRect::FromVectors(CDPoint(m_bounds.Width(), 0.0),
                                                         CDPoint(0.0, m_bounds.Height()), m_bounds.LowCorner()) *
                              DxfPlacement(transform);
    if (!m_prop.IsFilled())
    {
        // An unfilled rectangle is a closed four-corner polyline, traced corner by corner around
        // the outline.
        WriteDxfPolyline(out, layer, colour, true, {box.Corner00(), box.Corner10(), box.Corner11(), box.Corner01()},
                         linetype, DxfLineThickness(transform));
        return;
    }
    // A solid fills its corners in the order 1, 2, 4, 3.
    WriteDxfEntityPolyline(out, "SOLID", layer, colour, linetype);
    const CDPoint c00 = box.Corner00(), c10 = box.Corner10(), c11 = box.Corner11(), c01 = box.Corner01();
    WriteDxfPoint(out, c00.X(), c00.Y(), 0.0, 0);
    WriteDxfPoint(out, c10.X(), c10.Y(), 0.0, 1);
    // Writing c11 as the fourth vertex and c01 as the third makes the fill order 1, 2, 4, 3 trace
    // c00, c10, c11, c01 around the outline.
    WriteDxfPoint(out, c11.X(), c11.Y(), 0.0, 3);
    WriteDxfPoint(out, c01.X(), c01.Y(), 0.0, 2);
    WriteDxfThickness(out, transform);
}

void CMarkupRectangle::ExportPdf(std::string& out, double aspect, const std::list<std::string>& fontNames,
                                 CCanvas* canvas, int mode)
{
    (void)aspect;
    (void)fontNames;
    (void)canvas;
    const bool hide = m_prop.IsHide();
    const bool highlight = m_prop.IsHighlight();
    // Hide and highlight draw with zero line width.
    PdfMarkupLineStyle(m_prop.LineStyle(), hide || highlight ? 0.0 : m_prop.LineWidth(), mode, out);
    if (hide)
        PdfFillColor(CVColor(254, 254, 254), out);
    else if (highlight)
        PdfStrokeColor(PdfPaletteColor(*this, m_prop.FillColor()), out);
    else if (m_prop.IsFilled())
        PdfFillColor(PdfPaletteColor(*this, m_prop.FillColor()), out);
    else
        PdfStrokeColor(PdfPaletteColor(*this, m_prop.Color()), out);
    PdfRectangle(m_bounds, out);
    // A filled rectangle is filled even-odd unless it is highlighted, and every other case is
    // stroked.
    out += m_prop.IsFilled() && !highlight ? " f*\n" : " S\n";
}

CVectorEntity* CMarkupRectangle::Clone(CEntityContainer* container) const
{
    return AdoptClone(std::make_unique<CMarkupRectangle>(*this), container);
}

void CMarkupRectangle::Assign(const CVectorEntity& source, CCanvas* canvas)
{
    (void)canvas;
    *this = static_cast<const CMarkupRectangle&>(source);
}

bool CMarkupRectangle::ReadXml(CMarkupPersist& persist, CPersistNode& element, const CMarkupExtent& mapping)
{
    return ReadXmlBox(persist, element, mapping, *this, true);
}

void CMarkupRectangle::WriteXml(CMarkupPersist& persist, const CPersistNode* previous, CPersistNode& parent,
                                std::unique_ptr<CPersistNode>& element)
{
    WriteXmlBox(persist, previous, parent, element, *this, MarkupEntityRectangle, true);
}

void CMarkupRectangle::UpdateTypeCode()
{
    m_typeCode = MarkupEntityRectangle;
}

// The ellipse.

void CMarkupEllipse::ReadTag(CMarkupTag& tag, const CMarkupExtent& mapping)
{
    ReadMrkEntityAttributes(tag, mapping, *this);
}

void CMarkupEllipse::ImportDaf(const CDafObject& record)
{
    ImportDafRecord(record, *this);
}

void CMarkupEllipse::MapFromPage(const CDRect& pageRect)
{
    MapBoxFromPage(pageRect, *this);
}

void CMarkupEllipse::WriteTag(std::ostream& out)
{
    WriteMrkBoxTag(out, "ELPS", *this);
}

void CMarkupEllipse::WriteDxf(std::ostream& out, const COrientedRect& transform)
{
    // A full 0 to 360 degree closed sample of the ellipse is written as a polyline; nothing is
    // written when no sample is produced.
    if (const auto polygon = SampledPolyline(*this, 0.0, 360.0, true))
        polygon->WriteDxf(out, transform);
}

void CMarkupEllipse::ExportPdf(std::string& out, double aspect, const std::list<std::string>& fontNames,
                               CCanvas* canvas, int mode)
{
    // The PDF output uses the same sampled polygon, so the ellipse follows the polyline's fill and
    // stroke rules.
    if (const auto polygon = SampledPolyline(*this, 0.0, 360.0, true))
        polygon->ExportPdf(out, aspect, fontNames, canvas, mode);
}

CVectorEntity* CMarkupEllipse::Clone(CEntityContainer* container) const
{
    return AdoptClone(std::make_unique<CMarkupEllipse>(*this), container);
}

void CMarkupEllipse::Assign(const CVectorEntity& source, CCanvas* canvas)
{
    (void)canvas;
    *this = static_cast<const CMarkupEllipse&>(source);
}

bool CMarkupEllipse::ReadXml(CMarkupPersist& persist, CPersistNode& element, const CMarkupExtent& mapping)
{
    // As with the rectangle, the fill type is read along with the attributes and extents.
    return ReadXmlBox(persist, element, mapping, *this, true);
}

void CMarkupEllipse::WriteXml(CMarkupPersist& persist, const CPersistNode* previous, CPersistNode& parent,
                              std::unique_ptr<CPersistNode>& element)
{
    // The ellipse is written with its own type code and with the fill type.
    WriteXmlBox(persist, previous, parent, element, *this, MarkupEntityEllipse, true);
}

void CMarkupEllipse::UpdateTypeCode()
{
    m_typeCode = MarkupEntityEllipse;
}
