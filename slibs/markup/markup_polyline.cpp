/*
 * Implements the markup polyline across the native tag format, the older record format, DXF, PDF
 * and the structured format. Readers set m_closed from the keyword, the record's sign mark or the
 * type code, fill m_points, and then check the points against the mapping. Writers pick the
 * keyword, type code or output primitive from m_closed and the fill, hide and highlight
 * properties. UpdateTypeCode keeps the type code in step with m_closed, and both structured
 * readers and writers call it when the type code is not a markup type.
 */
#include "markup_polyline.h"

#include "dxf_groups.h"
#include "entity_bounds_p.h"
#include "markup_exception.h"
#include "markup_pdf.h"
#include "markup_persist.h"
#include "markup_points.h"
#include "markup_tag.h"
#include "markup_token.h"
#include "mrk_entity_attributes.h"
#include "pdf_ops.h"
#include "xml_entity_attributes.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace
{

// The older format's records too short for a point are refused.
constexpr std::size_t fewestOldPoints = 1;

// The older record length counts eight values before the points and four
// per point.
constexpr int oldRecordHead = 8;
constexpr int oldValuesPerPoint = 4;

constexpr int continuousLine = 1;

} // namespace

CMarkupPolyline::CMarkupPolyline(const CDRect& bounds, const CVectEntityProp& properties,
                                 CEntityContainer* container)
    : CVectorPolyline(bounds, properties, container)
{
}

void CMarkupPolyline::ReadTag(CMarkupTag& tag, const CMarkupExtent& mapping)
{
    const std::string& keyword = tag.Text();
    // Any other keyword leaves m_closed as it already stood.
    if (keyword == "PGON" || keyword == "PHID" || keyword == "PHLT")
        m_closed = true;
    else if (keyword == "MLIN" || keyword == "LINP")
        m_closed = false;

    ReadMrkEntityAttributes(tag, mapping, *this);
    // The hide or highlight flag is set after the attributes, so the keyword's flag holds whatever
    // the attributes carried.
    if (keyword == "PHID")
        m_prop.SetHide(true);
    else if (keyword == "PHLT")
        m_prop.SetHighlight(true);

    ReadMrkPointList(tag, mapping, m_points);
    // This runs after m_closed is settled, so only a list read as a polygon loses its repeated
    // closing point.
    DropClosingPoint(m_points, m_closed);
}

// Worked example: length 20 gives (20 - 8) / 4 = 3 points, and length 7 gives 0, so no point is
// read and RequirePointCount throws.
void CMarkupPolyline::ReadOldTag(std::istream& in, const CMarkupExtent& mapping, int length)
{
    // A record too short for any point must not wrap round to a huge count.
    const std::size_t count =
        length >= oldRecordHead ? static_cast<std::size_t>((length - oldRecordHead) / oldValuesPerPoint) : 0;
    std::vector<CDPoint> points;
    CMarkupToken token;
    token.Read(in);
    bool closedMark = false;
    bool closing = false;
    CDPoint first;
    // A first token that is not a real ends the list early; the count check below then decides
    // whether that is refused.
    while (token.IsReal() && points.size() < count)
    {
        double x = token.Real();
        if (points.empty())
        {
            // Only the first x carries the closed mark, and its magnitude is the coordinate.
            closedMark = x < 0.0;
            x = std::fabs(x);
        }
        token.Read(in);
        if (!token.IsReal())
            throw CMarkupException::EValid(token.Position());
        const CDPoint point(x, token.Real());
        if (points.empty())
            first = point;
        // Only a list marked closed ends on a copy of its first point.
        else if (closedMark && points.size() + 1 == count && point == first)
            closing = true;
        points.push_back(point);
        // No token is read after the last expected pair, so errors below are placed at the last
        // token consumed.
        if (points.size() < count)
            token.Read(in);
    }
    // The mapping is checked only after every token is consumed, so the raw values are all taken
    // before any of them is mapped.
    RequireUsableMapping(mapping, token.Position());
    for (CDPoint& point : points)
    {
        MapPagePoint(point, mapping);
        if (!point.IsInUnitSquare())
            throw CMarkupException::EValid(token.Position());
    }
    // Without a closing match m_closed keeps its earlier value, so this reader only ever closes a
    // list.
    if (closing)
    {
        points.pop_back();
        m_closed = true;
    }
    // A marked two-point record whose second point equals the first keeps one point and passes the
    // check.
    RequirePointCount(points, fewestOldPoints, token.Position());
    m_points = std::move(points);
}

void CMarkupPolyline::WriteTag(std::ostream& out)
{
    // Only "PGON" and "MLIN" are written, so "LINP", "PHID" and "PHLT" are read but never
    // produced.
    out << "         < " << (m_closed ? "PGON" : "MLIN") << ' ';
    WriteMrkEntityAttributes(out, *this);
    WriteMrkPointList(out, m_points);
    out << "         >\n";
}

void CMarkupPolyline::WriteDxf(std::ostream& out, const COrientedRect& transform)
{
    if (m_points.size() < 2)
        return;
    const int colour = ColorToCadIndex();
    const std::string layer = DxfLayerName(*this);
    const std::string_view linetype = DxfLinetype(m_prop);
    std::vector<CDPoint> placed = PlacedDxfPoints(*this, transform);
    // Two points fill nothing: they go as the line between them, which a
    // solid of fewer than three corners could not show.
    if (!m_prop.IsFilled() || placed.size() > 4 || placed.size() < 3)
    {
        WriteDxfPolyline(out, layer, colour, m_closed, placed, linetype);
        return;
    }
    // A solid fills its corners in the order 1, 2, 4, 3.
    std::swap(placed[0], placed[1]);
    for (CDPoint& corner : placed)
        corner.SetX(std::fabs(corner.X()));
    WriteDxfSolid(out, layer, colour, linetype, placed);
}

void CMarkupPolyline::ExportPdf(std::string& out, double aspect, const std::list<std::string>& fontNames,
                                CCanvas* canvas, int mode)
{
    (void)aspect;
    (void)fontNames;
    (void)canvas;
    if (m_points.empty())
        return;
    const bool hide = m_prop.IsHide();
    const bool highlight = m_prop.IsHighlight();
    // Hide and highlight draw with zero line width.
    const double width = hide || highlight ? 0.0 : m_prop.LineWidth();
    PdfStrokeColor(CVColor(0, 0, 0), out);
    PdfMarkupLineStyle(m_prop.LineStyle(), width, mode, out);
    if (hide)
        PdfFillColor(CVColor(254, 254, 254), out);
    else if (highlight)
        PdfMarkupStrokeColor(PdfPaletteColor(*this, m_prop.FillColor()), out);
    else if (m_prop.IsFilled())
        PdfFillColor(PdfPaletteColor(*this, m_prop.FillColor()), out);
    else
        PdfMarkupStrokeColor(PdfPaletteColor(*this, m_prop.Color()), out);

    // A highlighted polygon never takes this fill branch: it is stroked in its fill colour below.
    if (m_closed && (m_prop.IsFilled() || hide) && !highlight)
    {
        // Zero width and a continuous dash make the fill carry no outline; " h f* " closes the
        // path and fills it even-odd.
        PdfLineWidth(0.0, out);
        PdfDash(continuousLine, out);
        PdfPath(m_points, out);
        out += " h f* \n";
        return;
    }
    PdfPath(m_points, out);
    // " s " closes and strokes the path, while " S " strokes it open.
    out += m_closed ? " s \n" : " S \n";
}

CVectorEntity* CMarkupPolyline::Clone(CEntityContainer* container) const
{
    return AdoptClone(std::make_unique<CMarkupPolyline>(*this), container);
}

void CMarkupPolyline::Assign(const CVectorEntity& source, CCanvas* canvas)
{
    (void)canvas;
    *this = static_cast<const CMarkupPolyline&>(source);
}

bool CMarkupPolyline::ReadXml(CMarkupPersist& persist, CPersistNode& element, const CMarkupExtent& mapping)
{
    ReadXmlEntityAttributes(persist, element, mapping, *this);
    if (!IsMarkupEntityType(m_typeCode))
        UpdateTypeCode();
    // Closedness comes only from the type code here, so any type other than the polygon reads as
    // open.
    m_closed = m_typeCode == MarkupEntityPolygon;
    if (m_closed)
        ReadXmlFillType(persist, element, *this);
    ReadXmlEntityExtents(persist, element, mapping, *this);
    return ReadXmlPointList(persist, element, mapping, *this, m_closed);
}

void CMarkupPolyline::WriteXml(CMarkupPersist& persist, const CPersistNode* previous, CPersistNode& parent,
                               std::unique_ptr<CPersistNode>& element)
{
    if (!IsMarkupEntityType(m_typeCode))
        UpdateTypeCode();
    // Without an element nothing more is written.
    element = persist.WriteEntity(parent, previous, m_typeCode);
    if (element == nullptr)
        return;
    if (m_typeCode == MarkupEntityPolygon)
        WriteXmlFillType(persist, *element, *this);
    WriteXmlEntityAttributes(persist, *element, *this);
    WriteXmlEntityExtents(persist, *element, *this);
    WriteXmlPointList(persist, *element, *this);
    persist.EndEntity(*element);
}

void CMarkupPolyline::UpdateTypeCode()
{
    m_typeCode = m_closed ? MarkupEntityPolygon : MarkupEntityPolyline;
}
