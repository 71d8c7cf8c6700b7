#pragma once

// The point lists of the point-based markup kinds in the file formats: the
// counted "PTS" block of native entity tags and the check that a list read
// from a file has the points its kind is drawn with.

#include <cstddef>
#include <iosfwd>
#include <vector>

#include "markup_extent.h"
#include "point_rect.h"

class CMarkupTag;

// Takes the tag's "PTS" child into the points (their old contents replaced),
// each mapped into the page. Throws CMarkupException::EValid at the tag for
// a mapping that cannot map, a missing or malformed block and a point
// outside the page.
void ReadMrkPointList(CMarkupTag& tag, const CMarkupExtent& mapping, std::vector<CDPoint>& points);

// The "PTS" block on lines of its own after the entity's first line, four
// points a line, ending with a line break; the entity closes its tag after it.
void WriteMrkPointList(std::ostream& out, const std::vector<CDPoint>& points);

// A closed list that ends where it began keeps the closing point once only:
// the closing edge draws it. Every copy of the first point at the end goes,
// so that a list read again loses nothing more (a list of one point over
// and over keeps one). An open list keeps every point: its last segment
// back to the start is drawn only through that point.
void DropClosingPoint(std::vector<CDPoint>& points, bool closed);

// Throws CMarkupException::EValid at the position when a reader leaves
// fewer points than the kind is drawn with.
void RequirePointCount(const std::vector<CDPoint>& points, std::size_t minimum, long position);
