#pragma once

// How the entity readers of the tagged and the structured format place
// stored extents on the page, and the pages they refuse to map onto.

#include <algorithm>

#include "markup_exception.h"
#include "markup_extent.h"
#include "point_rect.h"

// Throws CMarkupException::EValid at the position for a page mapping that
// cannot map (a page of no width or height), before any point is mapped
// through it.
inline void RequireUsableMapping(const CMarkupExtent& mapping, long position)
{
    if (!mapping.IsUsable())
        throw CMarkupException::EValid(position);
}

// The box spanned by two mapped corners, moved as a whole as little as
// brings it onto the page: a box no larger than the page into it, a larger
// one over all of it (moved to start at 0, it would stick out at the other
// side, and its next reading would move it back). The move grows with the
// box's size without a jump at the page size: a box a hair larger than the
// page is written with six digits as one exactly its size, and read again
// it must not move. Either corner may come first (a file may give them so,
// a turned page mapping swaps them): the box is written back low corner
// first, and read again it must not move either.
inline CDRect ShiftedIntoPage(const CDPoint& first, const CDPoint& second)
{
    // The shifts that put the low side at 0 and the high side at 1: those
    // between them bring the box into the page, or over all of it.
    const auto shift = [](double low, double high)
    {
        const double toLow = -low;
        const double toHigh = 1.0 - high;
        return std::clamp(0.0, std::min(toLow, toHigh), std::max(toLow, toHigh));
    };
    const CDRect box(first, second);
    return box + CDPoint(shift(box.MinX(), box.MaxX()), shift(box.MinY(), box.MaxY()));
}

// How far beyond each edge a box drawn up to the page edge may stick out.
inline constexpr double pageEdgeTolerance = 0.03;

// Boxes drawn up to the page edge may stick out a little: a box larger than
// 0.06 both ways is allowed 0.03 beyond each edge.
inline bool FitsPage(CDRect bounds)
{
    if (bounds.Width() > 2 * pageEdgeTolerance && bounds.Height() > 2 * pageEdgeTolerance)
        bounds.Inflate(-pageEdgeTolerance);
    return bounds.IsInUnitSquare();
}

// Whether the point may be a corner of a box FitsPage takes.
inline bool IsNearPage(const CDPoint& corner)
{
    return corner.X() + pageEdgeTolerance >= 0.0 && corner.X() - pageEdgeTolerance <= 1.0 &&
           corner.Y() + pageEdgeTolerance >= 0.0 && corner.Y() - pageEdgeTolerance <= 1.0;
}
