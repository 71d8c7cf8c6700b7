#pragma once

// The common parts of an entity's element in a structured markup format,
// read and written through the persistence interface: attributes (colour,
// line width, line style, layer, time, author), extents, fill type and point
// list. Readers map stored geometry into the page's unit square through the
// page transform and throw CMarkupException::EValid (offset 0) for geometry
// that lands outside the page and for a transform that cannot map (a page of
// no width or height).

#include "markup_extent.h"

class CMarkupPersist;
class CPersistNode;
class CVectorEntity;

// Colour and fill colour, line width (mapped as a length), line style,
// layer, time and author (31 characters at most); the angle becomes 0 and
// the fill modes are cleared, filled kept only when one was set. Nothing
// changes when the element has no attributes. Throws for a negative colour
// or layer, a negative line style and a line width that is not finite.
void ReadXmlEntityAttributes(CMarkupPersist& persist, CPersistNode& element, const PageMapping& mapping,
                             CVectorEntity& entity);

// The stored extents, mapped, shifted into the page where they stick out on
// one side, become the bounds; false, entity unchanged, without extents.
// Throws when the bounds, allowed 0.03 beyond each edge when both sides
// exceed 0.06, do not fit the page (they stay set).
bool ReadXmlEntityExtents(CMarkupPersist& persist, CPersistNode& element, const PageMapping& mapping,
                          CVectorEntity& entity);

// Filled, hide and highlight through the property record's setters, in that
// order; nothing changes when the element has no fill type.
void ReadXmlFillType(CMarkupPersist& persist, CPersistNode& element, CVectorEntity& entity);

// Appends the stored points to the entity's points, each mapped; false
// without a point list. Throws at the first point outside the page. A closed
// shape keeps its closing point implicitly: a last point equal to the first
// is dropped. The bounds are not changed.
bool ReadXmlPointList(CMarkupPersist& persist, CPersistNode& element, const PageMapping& mapping,
                      CVectorEntity& entity, bool closed);

bool WriteXmlEntityAttributes(CMarkupPersist& persist, CPersistNode& element, const CVectorEntity& entity);
// The bounds: x low, y low, x high, y high.
void WriteXmlEntityExtents(CMarkupPersist& persist, CPersistNode& element, const CVectorEntity& entity);
bool WriteXmlFillType(CMarkupPersist& persist, CPersistNode& element, const CVectorEntity& entity);
bool WriteXmlPointList(CMarkupPersist& persist, CPersistNode& element, const CVectorEntity& entity);
