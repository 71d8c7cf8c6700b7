/*
 * Shared arrowhead helpers for the markup line and circular arc. They size heads by line width,
 * shape them through the canvas, hit test their boxes, draw them, place them in DXF, and read or
 * write their tag values. NewArrowHeads allocates one point list per head, its length fixed by the
 * type. ShapeArrowHead then has the canvas fill a list, and the draw, hit and DXF helpers read the
 * lists. Every head count taken from a file passes through ClampedArrowEnds, so no more than two
 * lists are ever made.
 */
#include "markup_arrow_heads_p.h"

#include "canvas.h"
#include "dxf_groups.h"
#include "markup_tag.h"
#include "mrk_value_writers.h"
#include "vector_entity.h"

#include <algorithm>
#include <ostream>
#include <string_view>
#include <utility>

namespace
{

// Upper bound of the ends and head counts: a head at the start and one at the end.
constexpr int mostEnds = 2;

// A line without width still needs some length for a head.
constexpr double hairWidth = 0.0007;

// Points per head by type: 2 up to type 1, 3 for types 2 to 4, and 4 from type 5 up. For example,
// type 3 gives 2 + 1 + 0 = 3 and type 6 gives 2 + 1 + 1 = 4.
std::size_t ArrowHeadPointCount(int type)
{
    return 2 + (type > 1 ? 1 : 0) + (type > 4 ? 1 : 0);
}

} // namespace

int ClampedArrowEnds(int ends)
{
    // A count of 7 becomes 2, and -1 becomes 0.
    return std::clamp(ends, 0, mostEnds);
}

ArrowHeadLists NewArrowHeads(int type, int count)
{
    // Every head of one call has the same point count because the type is shared. A count above 2
    // still makes only 2 lists.
    return ArrowHeadLists(static_cast<std::size_t>(ClampedArrowEnds(count)),
                          std::vector<CDPoint>(ArrowHeadPointCount(type), CDPoint(0.0, 0.0)));
}

double ArrowHeadWidth(double lineWidth)
{
    // Only an exact zero is replaced by the hair width; any other value is used as it is.
    return lineWidth == 0.0 ? hairWidth : lineWidth;
}

bool ShapeArrowHead(const CCanvas& canvas, const CVectorEntity& entity, const CDPoint& tip, const CDPoint& tail,
                    int type, std::vector<CDPoint>& head, CDPoint& base, CDRect& rect)
{
    // base starts at the tail and is handed to the canvas, which sets where the shaft stops.
    base = tail;
    const double width = ArrowHeadWidth(entity.Properties().LineWidth());
    CDRect box;
    // The head's box comes from the entity's own point-path bounds, so it matches how the entity
    // bounds its other paths. Either failure returns before rect is grown.
    if (!canvas.ComputeArrowHead(tip, tail, width, base, ArrowHeadShape(type), head) ||
        !entity.BoundsOfPoints(box, head))
        return false;
    rect |= box;
    return true;
}

bool HitsArrowHead(const CVectorEntity& entity, const ArrowHeadLists& heads, const CDPoint& point)
{
    // Only each head's bounding box is tested, not its outline, so a point beside a caret's
    // strokes but inside its box still hits. A head whose bounds cannot be computed never hits.
    return std::any_of(heads.begin(), heads.end(),
                       [&](const std::vector<CDPoint>& head)
                       {
                           CDRect box;
                           return entity.BoundsOfPoints(box, head) && box.Contains(point);
                       });
}

void DrawArrowHeads(CCanvas& canvas, const CVColor& fill, const ArrowHeadLists& heads, int type)
{
    // The fill brush and null pen are set once before the loop, so they serve every filled head.
    // For other types the caller's pen and brush stay in force.
    if (IsFilledArrowHead(type))
    {
        canvas.SetBrush(&fill, 1, false);
        canvas.SetPen(nullptr, 0, 0.0);
    }
    for (const std::vector<CDPoint>& head : heads)
    {
        if (IsClosedArrowHead(type))
            canvas.DrawPolygon(head);
        else
            canvas.DrawPolyline(head);
    }
}

void WriteDxfArrowHeads(std::ostream& out, std::string_view layerName, int colour, std::string_view linetype,
                        int type, const ArrowHeadLists& heads, const COrientedRect& placement,
                        double thickness)
{
    for (const std::vector<CDPoint>& head : heads)
    {
        std::vector<CDPoint> placed;
        placed.reserve(head.size());
        for (const CDPoint& point : head)
            placed.push_back(placement.Apply(point));
        // Filled heads of 3 or 4 points go out as a SOLID with 3 or 4 corners. Lists of 3 or more
        // points otherwise go out as a POLYLINE, 2 points as a LINE, and shorter lists write
        // nothing.
        if (placed.size() > 2 && placed.size() <= 4 && IsFilledArrowHead(type))
        {
            // The tip first.
            std::swap(placed[0], placed[1]);
            WriteDxfSolid(out, layerName, colour, linetype, placed, thickness);
        }
        else if (placed.size() > 2)
            WriteDxfPolyline(out, layerName, colour, IsClosedArrowHead(type), placed, linetype, thickness);
        else if (placed.size() == 2)
            WriteDxfLine(out, layerName, colour, linetype, placed[0], placed[1], thickness);
    }
}

bool ReadMrkArrowTags(CMarkupTag& tag, int& type, int& size, int& ends, int& headCount)
{
    int arrow = 0;
    // A missing "ARROW", or a value of 0 or below, leaves type, size, ends and headCount as the
    // caller had them.
    if (!tag.TakeInts("ARROW", &arrow) || arrow <= 0)
        return false;
    type = arrow;
    // "ARROWS" is optional; when it is absent, size keeps its value.
    tag.TakeInts("ARROWS", &size);
    // A damaged file must not ask for a head per unit of a huge count.
    int count = 0;
    // count stays 0 without "ARROWN". In that case ends keeps its old value while headCount
    // becomes 0.
    if (tag.TakeInts("ARROWN", &count))
        ends = ClampedArrowEnds(count);
    headCount = ClampedArrowEnds(count);
    return true;
}

void WriteMrkArrowTags(std::ostream& out, int type, int size, int ends, bool withSize)
{
    WriteMrkIntTag(out, "ARROW", type);
    if (withSize)
        WriteMrkIntTag(out, "ARROWS", size);
    // An ends of 0 is not written; on reading, the missing "ARROWN" gives 0 heads.
    if (ends != 0)
        WriteMrkIntTag(out, "ARROWN", ends);
}
