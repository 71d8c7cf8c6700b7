#pragma once

// From page units to page coordinates: what the entity readers and the DAF
// import share to bring file coordinates into the unit square, and the
// native format's way of writing a rectangle. The page mapping itself and
// MapPagePoint are in markup_extent.h.

#include <iosfwd>

#include "markup_extent.h"
#include "point_rect.h"

class CDafObject;
class CVectorEntity;

// Clamps two imported corners to the page [0, width] x [0, height] (the
// origin is not consulted) and turns their y upside down: imported y grows
// downwards, page y upwards.
void CornerExtents(const PageMapping& mapping, double& x1, double& y1, double& x2, double& y2);

// Sets the bounds of an imported entity from its first two points, the
// corners of its box in page units. A box covering the whole page is kept
// 0.03 clear of the page's edges. The points stay as they are; an entity
// with fewer than two points is left unchanged.
void MapEntityFromPage(const PageMapping& mapping, CVectorEntity& entity);

// The line width of a DAF line-width index, clamped to 0..20.
double DafLineWidth(int index);

// Fills an entity from a DAF object record: default colours and layer, the
// record's line width, continuous line, no time or author, and the corners of
// the record's frame appended to the points in page units. The entity stays
// unmapped until its container maps it.
void ImportDafRecord(const CDafObject& record, CVectorEntity& entity);

// x low, y low, x high, y high in the stream's format, one blank between.
std::ostream& WriteRect(std::ostream& out, const CDRect& rect);
