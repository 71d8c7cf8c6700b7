/*
 * Implements the markup line: two points plus optional arrowheads, with their heads kept in
 * m_arrowHeads and the shaft's stopping points in m_arrowBases. Every reader sets or resets the
 * arrow state and the points and leaves m_headsValid false. ComputeArrowHeads then shapes the
 * heads on a canvas: at the first Draw after m_geometryChanged is set, inside Move, or in
 * ExportPdf when a canvas is passed. OnPropertiesChanged, which ScaleAbout and RotateAbout also
 * call, clears the kept heads and flags the next Draw to shape them again. Every writer emits
 * nothing while fewer than two points exist.
 */
#include "markup_line.h"

#include "canvas.h"
#include "dxf_groups.h"
#include "entity_bounds_p.h"
#include "entity_container.h"
#include "markup_arrow_heads_p.h"
#include "markup_exception.h"
#include "markup_pdf.h"
#include "markup_persist.h"
#include "markup_points.h"
#include "markup_tag.h"
#include "markup_token.h"
#include "mrk_entity_attributes.h"
#include "mrk_value_writers.h"
#include "page_mapping.h"
#include "pdf_ops.h"
#include "xml_entity_attributes.h"

#include <cmath>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace
{

// Every use of m_points[0] and m_points[1] below is guarded by a size check against this count.
constexpr std::size_t linePoints = 2;

// The older record: nine numbers at fixed places.
enum OldRecord
{
    // Places 0 and 4 of the record are read but never used.
    oldColour = 1,
    oldWidth = 2,
    oldLayer = 3,
    oldStartX = 5,
    oldStartY = 6,
    oldEndX = 7,
    oldEndY = 8,
    oldRecordLength = 9,
};

// A caret is the whole arrow; every other structured head comes with a
// shaft.
constexpr int caret = 2;
// Draw, WriteDxf and ExportPdf draw the shaft only for a size above 1. So a caret, given size 0,
// is heads alone, and every other structured type gets this size and a shaft.
constexpr int structuredShaftSize = 9;

// Throws at the tag's position when "PT" does not yield both reals; the point is mapped onto the
// page and passed through RoundedAsWritten before it is returned.
CDPoint ReadPointTag(CMarkupTag& tag, const CMarkupExtent& mapping)
{
    double x = 0.0;
    double y = 0.0;
    if (!tag.TakeReals("PT", &x, &y))
        throw CMarkupException::EValid(tag.Position());
    CDPoint point(x, y);
    MapPagePoint(point, mapping);
    return RoundedAsWritten(point);
}

} // namespace

// A property value equal to its default yields to the argument. For example,
// properties.ArrowSize() 1 with arrowSize 3 gives 3, but properties.ArrowSize() 5 gives 5. Heads
// are made only for a positive type, one per clamped end, and a line is never filled.
CMarkupLine::CMarkupLine(const CDRect& bounds, const CVectEntityProp& properties, CEntityContainer* container,
                         int arrowType, int arrowSize, int arrowEnds)
    : CMarkupPolyline(bounds, properties, container),
      m_arrowSize(properties.ArrowSize() != 1 ? properties.ArrowSize() : arrowSize),
      m_arrowEnds(ClampedArrowEnds(properties.ArrowEnds() != 1 ? properties.ArrowEnds() : arrowEnds)),
      m_arrowType(properties.ArrowType() != 0 ? properties.ArrowType() : arrowType)
{
    if (m_arrowType > 0)
        MakeArrowHeads(m_arrowEnds);
    m_prop.SetFilled(false);
}

void CMarkupLine::MakeArrowHeads(int count)
{
    m_arrowHeads = NewArrowHeads(m_arrowType, count);
    // One base per head, so index i of m_arrowBases always pairs with index i of m_arrowHeads;
    // ComputeArrowHeads and ShaftEnds index both in step.
    m_arrowBases.assign(m_arrowHeads.size(), CDPoint(0.0, 0.0));
}

CDRect CMarkupLine::PointBounds() const
{
    return m_points.size() < linePoints ? m_bounds : CDRect(m_points[0], m_points[1]);
}

bool CMarkupLine::ComputeArrowHeads(CDRect& rect, CCanvas& canvas)
{
    if (m_points.size() < linePoints)
        return false;
    const CDPoint start = m_points[0];
    const CDPoint end = m_points[1];
    // Only the first head is checked for at least two points.
    if (start == end || m_arrowHeads.empty() || m_arrowHeads.front().size() < 2)
        return false;
    // A line shorter than the head width for its line width gets no heads; m_headsValid keeps
    // whatever value it had.
    if ((start - end).Length() < ArrowHeadWidth(m_prop.LineWidth()))
        return false;

    // The heads are marked invalid during shaping, so a failure partway leaves them unusable. rect
    // is untouched because the growing happens on the copy.
    m_headsValid = false;
    CDRect grown = m_bounds;
    for (std::size_t i = 0; i < m_arrowHeads.size(); ++i)
    {
        // Head 0 sits at the start and points away from the end; with one end only the start gets
        // a head, and head 1, when present, sits at the end.
        const CDPoint& tip = i == 0 ? start : end;
        const CDPoint& tail = i == 0 ? end : start;
        CDPoint base;
        if (!ShapeArrowHead(canvas, *this, tip, tail, m_arrowType, m_arrowHeads[i], base, grown))
            return false;
        m_arrowBases[i] = base;
    }
    rect = grown;
    m_headsValid = true;
    return true;
}

void CMarkupLine::ShaftEnds(CDPoint& start, CDPoint& end) const
{
    start = m_points[0];
    end = m_points[1];
    // The bases replace the points only for kept closed heads; open heads let the shaft run on to
    // the tips.
    if (m_arrowType <= 0 || !m_headsValid || !IsClosedArrowHead(m_arrowType) || m_arrowBases.empty())
        return;
    start = m_arrowBases[0];
    // The end moves to the second base only when both ends carry heads.
    if (m_arrowEnds == 2 && m_arrowBases.size() > 1)
        end = m_arrowBases[1];
}

void CMarkupLine::Draw(CCanvas& canvas, const CDRect* region)
{
    (void)region;
    if (m_points.size() < linePoints)
        return;
    // Without a container, every palette index draws black.
    const auto paletteColour = [this](int index)
    { return m_container != nullptr ? m_container->LookupPaletteColor(index) : CVColor(0, 0, 0); };
    const CVColor colour = paletteColour(m_prop.Color());
    canvas.SetBrush(nullptr, 0, false);
    canvas.SetPen(&colour, m_prop.LineStyle(), m_prop.LineWidth());

    if (m_arrowType > 0)
    {
        // The flag is cleared only on success, so a failed shaping is retried at the next Draw; on
        // success m_bounds grows over the heads.
        if (m_geometryChanged && ComputeArrowHeads(m_bounds, canvas))
            m_geometryChanged = false;
        if (m_headsValid)
            DrawArrowHeads(canvas, paletteColour(m_prop.FillColor()), m_arrowHeads, m_arrowType);
    }
    // A line with heads and size 0 or 1, such as a caret, draws no shaft.
    if (m_arrowType <= 0 || m_arrowSize > 1)
    {
        CDPoint start;
        CDPoint end;
        ShaftEnds(start, end);
        canvas.SetBrush(nullptr, 0, false);
        canvas.SetPen(&colour, m_prop.LineStyle(), m_prop.LineWidth());
        canvas.DrawLine(start, end);
    }
}

bool CMarkupLine::Move(const CDPoint& offset, CCanvas& canvas)
{
    return MoveBoundsWith(offset, canvas,
                          [&]
                          {
                              MovePoints(m_points, offset);
                              if (m_arrowType <= 0)
                                  return;
                              // Shaped again on the points as kept, as a
                              // reopened line shapes them; shifted heads
                              // would stray from those by the rounding.
                              CDRect grown;
                              // When shaping fails, the bounds stay as MoveBoundsWith leaves them,
                              // and Draw tries again later.
                              if (ComputeArrowHeads(grown, canvas))
                                  m_bounds = grown;
                              else
                                  m_geometryChanged = true;
                          });
}

void CMarkupLine::ReadTag(CMarkupTag& tag, const CMarkupExtent& mapping)
{
    ReadMrkEntityStroke(tag, mapping, *this);
    const CDPoint start = ReadPointTag(tag, mapping);
    const CDPoint end = ReadPointTag(tag, mapping);
    const CDRect bounds(start, end);
    // The page check runs before the points are stored, so a throw leaves the line's previous
    // points in place.
    if (!FitsPage(bounds))
        throw CMarkupException::EValid(tag.Position());
    m_points = {start, end};
    AssignBounds(bounds);

    // Fill colour and fill mode travel only when set; the filled flag follows
    // the fill mode alone.
    ReadMrkEntityFill(tag, *this);
    // A line is never filled, whatever fill mode was just read.
    m_prop.SetFilled(false);

    int size = 0;
    int headCount = 0;
    // Only a successful read replaces the size and the heads; otherwise the values set at
    // construction stay.
    if (ReadMrkArrowTags(tag, m_arrowType, size, m_arrowEnds, headCount))
    {
        m_arrowSize = size;
        MakeArrowHeads(headCount);
    }
    m_headsValid = false;
    ReadMrkEntityStamp(tag, mapping, *this);
    ReadMrkEntityNote(tag, *this);
}

void CMarkupLine::ReadOldTag(std::istream& in, const CMarkupExtent& mapping, int value)
{
    (void)value;
    // The older record carries no arrows, so every arrow value is reset.
    m_arrowType = 0;
    m_arrowSize = 0;
    m_arrowEnds = 0;
    MakeArrowHeads(0);
    m_headsValid = false;

    // Each place takes a number of its own kind only; any other leaves 0.
    int integers[oldRecordLength] = {};
    double reals[oldRecordLength] = {};
    CMarkupToken token;
    // Reading stops early at the end of input or at an identifier, and unread places stay 0. A
    // real in an integer place is stored in reals only, so a colour written as 3.0 reads as colour
    // 0.
    for (int position = 0; position < oldRecordLength; ++position)
    {
        token.Read(in);
        if (token.IsEnd() || token.IsIdentifier())
            break;
        if (token.IsInteger())
            integers[position] = token.Int();
        else if (token.IsReal())
            reals[position] = token.Real();
    }

    const auto fail = [&token] { throw CMarkupException::EValid(token.Position()); };
    // The mapping is checked before MapLength and Map use it.
    RequireUsableMapping(mapping, token.Position());
    const int colour = integers[oldColour];
    const int layer = integers[oldLayer];
    const double width = mapping.MapLength(reals[oldWidth]);
    if (colour < 0 || layer < 0 || !std::isfinite(width))
        fail();
    m_prop.SetColor(colour);
    // The fill colour follows the stroke colour, because the record has only one colour.
    m_prop.SetFillColor(colour);
    m_prop.SetLayer(layer);
    m_prop.SetLineWidth(width);
    m_prop.SetFilled(false);

    const CDPoint start = RoundedAsWritten(mapping.Map(CDPoint(reals[oldStartX], reals[oldStartY])));
    const CDPoint end = RoundedAsWritten(mapping.Map(CDPoint(reals[oldEndX], reals[oldEndY])));
    const CDRect bounds(start, end);
    if (!FitsPage(bounds))
        fail();
    m_points = {start, end};
    AssignBounds(bounds);
}

void CMarkupLine::ImportDaf(const CDafObject& record)
{
    m_arrowType = 0;
    m_arrowSize = 0;
    m_arrowEnds = 0;
    MakeArrowHeads(0);
    m_headsValid = false;
    // The points are cleared before ImportDafRecord so nothing from an earlier state survives.
    m_points.clear();
    ImportDafRecord(record, *this);
}

void CMarkupLine::MapFromPage(const CDRect& pageRect)
{
    const double width = pageRect.Width();
    const double height = pageRect.Height();
    // Without page extents there is nowhere to put the line yet.
    if (!(width > 0.0 && height > 0.0))
        return;
    if (m_points.size() >= linePoints)
    {
        const PageMapping mapping(0.0, 0.0, width, height, 0.0);
        MapEntityFromPage(mapping, *this);
        // The corners are divided by the page size to give fractions of the page; for example,
        // width 200 and x0 50 gives 0.25.
        double x0 = m_points[0].X();
        double y0 = m_points[0].Y();
        double x1 = m_points[1].X();
        double y1 = m_points[1].Y();
        CornerExtents(mapping, x0, y0, x1, y1);
        // The corners are the frame's (left, bottom) and (right, top): the
        // line runs from (left, top) to (right, bottom) as the file has it.
        m_points = {CDPoint(x0 / width, y1 / height), CDPoint(x1 / width, y0 / height)};
    }
    // The line is marked mapped even when it has fewer than two points.
    SetMapped(true);
}

void CMarkupLine::WriteTag(std::ostream& out)
{
    if (m_points.size() < linePoints)
        return;
    out << "         < LINE ";
    // Arrow tags come first and only for a positive type; the last argument tells the writer
    // whether the size is positive.
    if (m_arrowType > 0)
        WriteMrkArrowTags(out, m_arrowType, m_arrowSize, m_arrowEnds, m_arrowSize > 0);
    WriteMrkEntityStroke(out, *this);
    WriteMrkEntityFill(out, *this, KeepsFillColour(m_prop));
    WriteMrkEntityStamp(out, *this);
    WriteMrkEntityNote(out, *this);
    // Exactly two points are written; any further points are not written.
    for (std::size_t i = 0; i < linePoints; ++i)
        WriteMrkPointTag(out, "PT", m_points[i].X(), m_points[i].Y());
    out << " >\n";
}

void CMarkupLine::WriteDxf(std::ostream& out, const COrientedRect& transform)
{
    if (m_points.size() < linePoints)
        return;
    const int colour = ColorToCadIndex();
    const std::string layer = DxfLayerName(*this);
    const std::string_view linetype = DxfLinetype(m_prop);
    // Points are turned about the bounds' centre by the line's angle and then placed by transform;
    // a width of 0 or less gives thickness 0.
    const COrientedRect placement = DxfPlacementAbout(m_bounds.Centre(), Angle(), transform);
    const double thickness = m_prop.LineWidth() > 0.0 ? DxfThickness(m_prop.LineWidth(), transform) : 0.0;
    // WriteDxf never shapes heads, so heads not yet shaped are left out and only the shaft is
    // written.
    if (m_arrowType > 0 && m_headsValid)
        WriteDxfArrowHeads(out, layer, colour, linetype, m_arrowType, m_arrowHeads, placement, thickness);
    if (m_arrowType <= 0 || m_arrowSize > 1)
    {
        CDPoint start;
        CDPoint end;
        ShaftEnds(start, end);
        WriteDxfLine(out, layer, colour, linetype, placement.Apply(start), placement.Apply(end), thickness);
    }
}

void CMarkupLine::ExportPdf(std::string& out, double aspect, const std::list<std::string>& fontNames,
                            CCanvas* canvas, int mode)
{
    (void)aspect;
    (void)fontNames;
    if (m_points.size() < linePoints)
        return;
    // Heads are shaped here only when a canvas is given; without one, unshaped heads are skipped.
    if (canvas != nullptr && m_arrowType > 0 && !m_headsValid)
    {
        CDRect bounds = m_bounds;
        if (ComputeArrowHeads(bounds, *canvas))
            AssignBounds(bounds);
    }
    PdfStrokeColor(PdfPaletteColor(*this, m_prop.Color()), out);
    PdfMarkupLineStyle(m_prop.LineStyle(), m_prop.LineWidth(), mode, out);
    PdfFillColor(PdfPaletteColor(*this, m_prop.FillColor()), out);
    if (m_arrowType > 0 && m_headsValid)
    {
        for (const std::vector<CDPoint>& head : m_arrowHeads)
        {
            PdfPath(head, out);
            // Closed heads have their path closed; filled types are filled with the even-odd rule,
            // and the others are stroked.
            if (IsClosedArrowHead(m_arrowType))
                out += " h ";
            out += IsFilledArrowHead(m_arrowType) ? " f*\n" : " S \n";
        }
    }
    if (m_arrowType <= 0 || m_arrowSize > 1)
    {
        CDPoint start;
        CDPoint end;
        ShaftEnds(start, end);
        PdfLine(start, end, out);
    }
}

CVectorEntity* CMarkupLine::Clone(CEntityContainer* container) const
{
    // The copy constructor carries the kept heads and the validity flag with it.
    return AdoptClone(std::make_unique<CMarkupLine>(*this), container);
}

void CMarkupLine::Assign(const CVectorEntity& source, CCanvas* canvas)
{
    (void)canvas;
    *this = static_cast<const CMarkupLine&>(source);
}

bool CMarkupLine::HitTest(const CDPoint& point, CCanvas& canvas) const
{
    // The base class test must pass before the shaft or the heads are tried.
    if (m_points.size() < linePoints || !CVectorEntity::HitTest(point, canvas))
        return false;
    if (canvas.HitTestSegment(m_points[0], m_points[1], point, m_prop.LineWidth()))
        return true;
    // Heads count only while they are kept as valid.
    return m_arrowType > 0 && m_headsValid && HitsArrowHead(*this, m_arrowHeads, point);
}

int CMarkupLine::HandleCount() const
{
    return static_cast<int>(linePoints);
}

bool CMarkupLine::DragHandle(int handle, const CDPoint& point, CCanvas& canvas)
{
    if (m_points.size() < linePoints)
        return false;
    CDPoint dragged = point;
    if (canvas.IsShiftDown())
    {
        // With two points, handle 1 keeps m_points[1] fixed, and any other handle keeps
        // m_points[0].
        const CDPoint& fixed = handle == 1 ? m_points.back() : m_points[m_points.size() - 2];
        const double dx = std::fabs(fixed.X() - point.X());
        const double dy = std::fabs(fixed.Y() - point.Y());
        // The longer offset decides the direction. For example, fixed (0, 0) and point (3, 10)
        // gives (0, 10), a plumb line.
        dragged = dy > dx ? CDPoint(fixed.X(), point.Y()) : CDPoint(point.X(), fixed.Y());
    }
    if (!CVectorPolyline::DragHandle(handle, dragged, canvas))
        return false;
    // Lines without heads succeed whenever the base drag does.
    return m_arrowType <= 0 || ReshapeArrowHeadsAfterDrag(*this, canvas);
}

void CMarkupLine::OnPropertiesChanged(int flags)
{
    (void)flags;
    m_prop.SetFilled(false);
    // Clearing both flags makes Draw shape the heads again.
    m_headsValid = false;
    m_geometryChanged = true;
}

void CMarkupLine::ScaleAbout(const CDPoint& centre, const CDPoint& factors)
{
    // The base class moves the points first; then the kept heads are cleared so they are shaped
    // again.
    CMarkupPolyline::ScaleAbout(centre, factors);
    OnPropertiesChanged(0);
}

bool CMarkupLine::RotateAbout(const CDPoint& centre, const CAngle& angle)
{
    const bool turned = CMarkupPolyline::RotateAbout(centre, angle);
    OnPropertiesChanged(0);
    return turned;
}

bool CMarkupLine::ReadXml(CMarkupPersist& persist, CPersistNode& element, const CMarkupExtent& mapping)
{
    ReadXmlEntityAttributes(persist, element, mapping, *this);
    m_prop.SetFilled(false);
    // A type code with no element name is replaced from the arrow type.
    if (MarkupEntityElementName(m_typeCode).empty())
        UpdateTypeCode();
    if (m_typeCode == MarkupEntityArrow)
    {
        // A word the format does not know leaves the value the line has.
        int type = m_arrowType;
        int ends = m_arrowEnds;
        if (persist.ReadArrows(element, type, ends))
        {
            m_arrowType = type;
            // A caret gets size 0 and so no shaft; every other known type gets
            // structuredShaftSize.
            m_arrowSize = type == caret ? 0 : structuredShaftSize;
            m_arrowEnds = ClampedArrowEnds(ends);
            // Heads are made only for a positive type; a zero or negative type keeps none.
            MakeArrowHeads(m_arrowType > 0 ? m_arrowEnds : 0);
        }
    }
    // The two points are judged as the other formats judge them, so that a
    // line drawn up to the page's edge passes from one format to another.
    std::vector<CDPoint> points;
    // The result of the read is returned, but the checks below throw whatever it is.
    const bool read = persist.ReadPointList(element, points);
    RequireUsableMapping(mapping, 0);
    RequirePointCount(points, linePoints, 0);
    const CDPoint start = mapping.Map(points[0]);
    const CDPoint end = mapping.Map(points[1]);
    const CDRect bounds(start, end);
    if (!FitsPage(bounds))
        throw CMarkupException::EValid(0);
    m_points = {start, end};
    AssignBounds(bounds);
    m_headsValid = false;
    return read;
}

void CMarkupLine::WriteXml(CMarkupPersist& persist, const CPersistNode* previous, CPersistNode& parent,
                           std::unique_ptr<CPersistNode>& element)
{
    if (m_points.size() < linePoints)
        return;
    // A type code with no element name is refreshed before writing.
    if (MarkupEntityElementName(m_typeCode).empty())
        UpdateTypeCode();
    element = persist.WriteEntity(parent, previous, m_typeCode);
    // When the persist layer gives no element, nothing is written.
    if (element == nullptr)
        return;
    if (m_typeCode == MarkupEntityArrow)
        persist.WriteArrows(*element, m_arrowType, m_arrowEnds);
    WriteXmlEntityAttributes(persist, *element, *this);
    WriteXmlPointList(persist, *element, *this);
    persist.EndEntity(*element);
}

bool CMarkupLine::NeedsLayout() const
{
    // Lines without heads never need layout.
    return m_arrowType > 0 && m_geometryChanged;
}

void CMarkupLine::UpdateTypeCode()
{
    // Any non-zero type, a negative one too, counts as an arrow here.
    m_typeCode = m_arrowType != 0 ? MarkupEntityArrow : MarkupEntityLine;
}
