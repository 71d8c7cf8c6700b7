/*
 * Reads and writes the parts that all entity elements share, through CMarkupPersist. Readers do
 * nothing when the element lacks their part. Once something was read, they check the mapping, turn
 * stored coordinates into page coordinates and throw through Reject for values that fail a check.
 * Writers hand the entity's stored properties, bounds and points back to the persistence layer
 * without mapping them.
 */
#include "xml_entity_attributes.h"

#include "entity_bounds_p.h"
#include "markup_exception.h"
#include "markup_persist.h"
#include "markup_points.h"
#include "vector_entity.h"

#include <cmath>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace
{

// Every rejection here throws the same validity exception with offset 0.
[[noreturn]] void Reject()
{
    throw CMarkupException::EValid(0);
}

// This is the closed unit square, edges included: (1.0, 0.0) passes, (1.0001, 0.0) does not.
bool IsOnPage(const CDPoint& point)
{
    return point.X() >= 0.0 && point.X() <= 1.0 && point.Y() >= 0.0 && point.Y() <= 1.0;
}

} // namespace

void ReadXmlEntityAttributes(CMarkupPersist& persist, CPersistNode& element, const PageMapping& mapping,
                             CVectorEntity& entity)
{
    int colour = 0;
    double width = 0.0;
    int lineStyle = 1;
    int layer = 0;
    std::time_t time = 0;
    std::string author;
    // The defaults above are only out-parameters; when this fails, the entity is left untouched.
    if (!persist.ReadEntityAttributes(element, colour, width, lineStyle, layer, time, author))
        return;
    // The mapping is checked only after attributes were found, so an element without them never
    // throws here.
    RequireUsableMapping(mapping, 0);
    width = mapping.MapLength(width);
    if (colour < 0 || layer < 0 || lineStyle < 0 || !std::isfinite(width))
        Reject();

    CVectEntityProp& prop = entity.Properties();
    prop.SetColor(colour);
    prop.SetFillColor(colour);
    prop.SetLayer(layer);
    // The time is narrowed to 32 bits for the property record.
    prop.SetTime(static_cast<int32_t>(time));
    prop.SetLineStyle(lineStyle);
    prop.SetAuthor(author.c_str());
    prop.SetAngle(0.0);
    // Hide or highlight set before this call, for example by ReadXmlFillType, become plain fill.
    // Calling the fill-type reader afterwards keeps its modes instead, so the order of the two
    // calls matters.
    const bool filled = prop.IsHide() || prop.IsHighlight();
    prop.SetHide(false);
    prop.SetHighlight(false);
    prop.SetFilled(filled);
    prop.SetLineWidth(width);
}

bool ReadXmlEntityExtents(CMarkupPersist& persist, CPersistNode& element, const PageMapping& mapping,
                          CVectorEntity& entity)
{
    double left = 0.0, bottom = 0.0, right = 0.0, top = 0.0;
    if (!persist.ReadExtents(element, left, bottom, right, top))
        return false;
    // As with attributes, the mapping is checked only when extents exist.
    RequireUsableMapping(mapping, 0);
    const CDRect bounds =
        ShiftedIntoPage(mapping.Map(CDPoint(left, bottom)), mapping.Map(CDPoint(right, top)));
    // The bounds are assigned before the fit test, so they stay set when Reject throws.
    entity.AssignBounds(bounds);
    if (!FitsPage(bounds))
        Reject();
    return true;
}

void ReadXmlFillType(CMarkupPersist& persist, CPersistNode& element, CVectorEntity& entity)
{
    bool filled = false, hide = false, highlight = false;
    if (!persist.ReadFillType(element, filled, hide, highlight))
        return;
    CVectEntityProp& prop = entity.Properties();
    prop.SetFilled(filled);
    prop.SetHide(hide);
    prop.SetHighlight(highlight);
}

bool ReadXmlPointList(CMarkupPersist& persist, CPersistNode& element, const PageMapping& mapping,
                      CVectorEntity& entity, bool closed)
{
    std::vector<CDPoint>& points = entity.Points();
    const std::size_t first = points.size();
    // A list shorter than its count leaves the points it holds: they are
    // judged as every other point is, or the entity would keep points off
    // the page that no reader takes back.
    const bool read = persist.ReadPointList(element, points);
    // Fails only when nothing was appended. A partly read list is still mapped and checked, and
    // false is then returned.
    if (!read && points.size() == first)
        return false;
    RequireUsableMapping(mapping, 0);
    for (std::size_t i = first; i < points.size(); ++i)
    {
        // Only the newly appended points are mapped; those already held keep their coordinates.
        points[i] = mapping.Map(points[i]);
        if (!IsOnPage(points[i]))
            Reject();
    }
    // This runs after mapping, so the closing point is compared in page coordinates.
    DropClosingPoint(points, closed);
    return read;
}

bool WriteXmlEntityAttributes(CMarkupPersist& persist, CPersistNode& element, const CVectorEntity& entity)
{
    const CVectEntityProp& prop = entity.Properties();
    return persist.WriteEntityAttributes(element, prop.Color(), prop.LineWidth(), prop.LineStyle(),
                                         prop.Layer(), prop.Time(), prop.Author());
}

void WriteXmlEntityExtents(CMarkupPersist& persist, CPersistNode& element, const CVectorEntity& entity)
{
    const CDRect& bounds = entity.Bounds();
    // The bounds are written as they are held, in page coordinates, with no inverse mapping.
    persist.WriteExtents(element, bounds.MinX(), bounds.MinY(), bounds.MaxX(), bounds.MaxY());
}

bool WriteXmlFillType(CMarkupPersist& persist, CPersistNode& element, const CVectorEntity& entity)
{
    const CVectEntityProp& prop = entity.Properties();
    return persist.WriteFillType(element, prop.IsFilled(), prop.IsHide(), prop.IsHighlight());
}

bool WriteXmlPointList(CMarkupPersist& persist, CPersistNode& element, const CVectorEntity& entity)
{
    return persist.WritePointList(element, entity.Points());
}
