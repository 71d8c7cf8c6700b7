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
