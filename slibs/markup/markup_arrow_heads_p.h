#pragma once

// What the two markup kinds with arrowheads, the line and the circular arc,
// share: the point lists of their heads, kept in page coordinates once the
// canvas has shaped them; the "ARROW", "ARROWS" and "ARROWN" values of their
// tags; and the drawing, hit test and DXF placement of the heads.

#include <iosfwd>
#include <string_view>
#include <vector>

#include "point_rect.h"
#include "vcolor.h"
#include "vect_entity_prop.h"

class CCanvas;
class CMarkupTag;
class CVectorEntity;

// One list per head; the first belongs to the start point, every further one
// to the end point.
using ArrowHeadLists = std::vector<std::vector<CDPoint>>;

// The head types: 0 none, 1 slash, 2 caret, 3 triangle, 4 filled triangle,
// 5 dart, 6 filled dart.
inline bool IsFilledArrowHead(int type)
{
    return type == 4 || type == 6;
}

// Closed heads (triangles and darts) are drawn as polygons and the line's
// shaft stops at their base.
inline bool IsClosedArrowHead(int type)
{
    return type > 2;
}

// The canvas shapes heads up to the filled dart; a larger type, which no
// file this system writes holds, is shaped as the dart.
inline int ArrowHeadShape(int type)
{
    return type > 6 ? 5 : type;
}

// Filled heads are painted in the fill colour whether or not the entity is
// filled; the readers take the colour for it unless "FCOLOR" says otherwise.
inline bool KeepsFillColour(const CVectEntityProp& properties)
{
    return properties.IsFilled() || properties.FillColor() != properties.Color();
}

// The files only ever hold no end, the start, or both ends.
int ClampedArrowEnds(int ends);

// count heads of the type, each with its points (2, 3 or 4) at (0, 0).
ArrowHeadLists NewArrowHeads(int type, int count);

// The width heads are sized by, and the shortest line that carries a head:
// the line width, or a hair for a line drawn without width.
double ArrowHeadWidth(double lineWidth);

// Shapes the head of the type whose tip is at tip and whose line comes from
// tail, sized by the entity's line width, and grows rect over its bounds as
// the entity computes those of a point path; base becomes the point where a
// shaft stops at it. False, rect unchanged, when the head does not fit its
// line or leaves the page.
bool ShapeArrowHead(const CCanvas& canvas, const CVectorEntity& entity, const CDPoint& tip, const CDPoint& tail,
                    int type, std::vector<CDPoint>& head, CDPoint& base, CDRect& rect);

// The point lies in the box of a head (edges included).
bool HitsArrowHead(const CVectorEntity& entity, const ArrowHeadLists& heads, const CDPoint& point);

// Draws every head with the pen in force: closed types as polygons, the
// filled ones with the fill colour and no pen, the others as polylines.
void DrawArrowHeads(CCanvas& canvas, const CVColor& fill, const ArrowHeadLists& heads, int type);

// The heads in the drawing, each point placed by placement: a filled head
// as a SOLID with its tip first (a head of more than four points, which no
// type has, as a closed POLYLINE), another closed one as a closed POLYLINE,
// an open one as an open POLYLINE, a slash as a LINE. A positive thickness
// goes as group 39 of each.
void WriteDxfArrowHeads(std::ostream& out, std::string_view layerName, int colour, std::string_view linetype,
                        int type, const ArrowHeadLists& heads, const COrientedRect& placement,
                        double thickness);

// Reads "ARROW"; only a value above 0 gives heads, and only then are
// "ARROWS" and "ARROWN" read: each present one replaces size or ends (ends
// bounded to 0, 1 or 2), and headCount becomes the number of heads to make
// (the bounded "ARROWN", 0 without it). Returns whether "ARROW" gave heads;
// type, size and ends are untouched otherwise.
bool ReadMrkArrowTags(CMarkupTag& tag, int& type, int& size, int& ends, int& headCount);

// The "ARROW" tags after the keyword of an entity with heads (type above 0):
// "ARROW", "ARROWS" when withSize, "ARROWN" when ends is not 0.
void WriteMrkArrowTags(std::ostream& out, int type, int size, int ends, bool withSize);

// After a handle drag moved a point: shapes the entity's heads again and
// grows its bounds over them; false when they no longer fit.
template <class Kind>
bool ReshapeArrowHeadsAfterDrag(Kind& entity, CCanvas& canvas)
{
    CDRect bounds;
    if (!entity.ComputeArrowHeads(bounds, canvas))
        return false;
    entity.AssignBounds(bounds);
    return entity.Invalidate(canvas);
}
