#pragma once

// Group writers of the DXF R12 export. A group is a blank, the group code in
// decimal, a newline, the value and a newline. Reals go out in the stream's
// default form (six significant digits, as "%g"); the writers set no format of
// their own and check no stream state.

#include "point_rect.h"

class CVectorEntity;

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

void WriteDxfGroupString(std::ostream& out, int code, std::string_view value);
void WriteDxfGroupInt(std::ostream& out, int code, int value);
void WriteDxfGroupReal(std::ostream& out, int code, double value);

// The groups base + 10, base + 20 and base + 30 for x, y and z.
void WriteDxfPoint(std::ostream& out, double x, double y, double z, int codeBase);

// The header groups of an entity record: (0, record name), (8, "Markup-" and
// the layer name), (62, colour number) and, unless the linetype is exactly
// "CONTINUOUS", (6, linetype).
void WriteDxfEntityPolyline(std::ostream& out, std::string_view recordName, std::string_view layerName,
                            int colour, std::string_view linetype);

// A POLYLINE record with one VERTEX per point and its SEQEND; nothing at all
// for fewer than two points. The points are in drawing coordinates already.
// A positive thickness goes as group 39 after the last vertex.
void WriteDxfPolyline(std::ostream& out, std::string_view layerName, int colour, bool closed,
                      const std::vector<CDPoint>& vertices, std::string_view linetype, double thickness = 0.0);

// A LINE from a to b, in drawing coordinates; a positive thickness goes as
// group 39.
void WriteDxfLine(std::ostream& out, std::string_view layerName, int colour, std::string_view linetype,
                  const CDPoint& a, const CDPoint& b, double thickness = 0.0);

// A SOLID of three or four corners in drawing coordinates, in the order the
// record keeps them (its outline runs through corners 1, 2, 4, 3). Of three
// corners the third goes again as the fourth: a reader takes a fourth
// corner that is missing as the drawing's origin. A positive thickness goes
// as group 39.
void WriteDxfSolid(std::ostream& out, std::string_view layerName, int colour, std::string_view linetype,
                   const std::vector<CDPoint>& corners, double thickness = 0.0);

// Whether the map takes circles to circles: its axes at right angles and of
// one length, within 1e-9 of that length.
bool KeepsCirclesRound(const COrientedRect& map);

// The arc of the ellipse inscribed in box (the unit square placed in the
// drawing) from start to end, both on the ellipse, the way the box's own
// angle grows (from its x axis towards its y axis). An ARC when the box is a
// circle (KeepsCirclesRound); else, as an ARC would miss its own ends, a
// POLYLINE through the arc whose vertices lie on the ellipse, at most a
// degree of it apart, and whose ends are start and end exactly. Nothing for
// a box without area. A positive thickness goes as group 39.
void WriteDxfBoxArc(std::ostream& out, std::string_view layerName, int colour, std::string_view linetype,
                    const COrientedRect& box, const CDPoint& start, const CDPoint& end,
                    double thickness = 0.0);

// The angle (radians) of the point of the ellipse inscribed in box, from
// the box's x axis towards its y axis.
double BoxAngle(const COrientedRect& box, const CDPoint& point);

// The name of the entity's markup layer, as the "Markup-" layer names go on.
std::string DxfLayerName(const CVectorEntity& entity);

// The entity's points in the drawing: turned by the property angle about the
// centre of the bounds, then mapped by the transform.
std::vector<CDPoint> PlacedDxfPoints(const CVectorEntity& entity, const COrientedRect& transform);

// The map from the page into the drawing of an entity turned by its angle
// about the centre (clockwise, as the oriented rectangle turns): turned about
// the page origin, an angled entity would land away from its place.
COrientedRect DxfPlacementAbout(const CDPoint& centre, double angle, const COrientedRect& transform);

// The thickness (group 39) of a line of the given page width in the drawing:
// the length of the vector (width, width) under the transform's linear part.
// The displacement does not enter, so the thickness does not depend on where
// the drawing sits.
double DxfThickness(double width, const COrientedRect& transform);
