#pragma once

// A native markup document of one page holding the given number of entities
// of the kinds a review draws (rectangles, ellipses, cross-outs, clouds,
// arcs, arrowed lines, polylines, polygons, sketches and texts, in turns),
// the same text for the same count: the markup benchmarks' input.

#include <string>

std::string MarkupDocumentText(int entities);

// As many entities of one page as texts of two to eight words, changemarks
// with a title and a message and polylines, in turns.
std::string MixedMarkupDocumentText(int entities);

// As many entities of one page as a review holds them: rectangles, ellipses,
// polylines of six points, changemarks with a title, a message of two lines
// and now and then a hyperlink, and one-line texts, in turns. Changemarks
// are small notes, as the changemark tool places them beside a shape.
std::string ReviewMarkupDocumentText(int entities);

// The changemarks of ReviewMarkupDocumentText (a fifth of the entities), or
// rectangles in their place with the same boxes and attributes.
std::string ReviewNotesDocumentText(int entities, bool asRectangles);
