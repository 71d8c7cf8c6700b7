#pragma once

// The ellipse and the elliptic arc have no form of their own in DXF or PDF:
// they go out as the markup polyline through one point per degree of their
// ellipse.

#include <memory>
#include <vector>

#include "markup_polyline.h"
#include "vector_arc.h"

// A polyline with the entity's bounds, properties and page through the
// samples of the ellipse of its bounds from begin to end; none when the arc
// is too short to sample.
inline std::unique_ptr<CMarkupPolyline> SampledPolyline(const CVectorEntity& entity, double begin, double end,
                                                        bool closed)
{
    std::vector<CDPoint> points;
    if (!SampleEllipseArc(entity.Bounds(), points, begin, end))
        return nullptr;
    auto polyline = std::make_unique<CMarkupPolyline>(entity.Bounds(), entity.Properties(), entity.Container());
    polyline->SetClosed(closed);
    polyline->Points() = std::move(points);
    return polyline;
}
