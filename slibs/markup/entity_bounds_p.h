#pragma once

// How the entity readers of the tagged and the structured format place
// stored extents on the page, and the pages they refuse to map onto.

#include <cmath>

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

// The box spanned by two mapped corners, moved as a whole so that it lies in
// the page where it can; the low side wins when both stick out. A box larger
// than the page stays where it is: moved to start at one edge it would stick
// out at the other, and its next reading would move it back. Either corner
// may come first (a file may give them so, a turned page mapping swaps
// them): the box is written back low corner first, and read again it must
// not move.
inline CDRect ShiftedIntoPage(const CDPoint& first, const CDPoint& second)
{
    const auto shift = [](double low, double high)
    {
        if (std::fabs(high - low) > 1.0)
            return 0.0;
        if (low < 0.0)
            return -low;
        if (high > 1.0)
            return 1.0 - high;
        return 0.0;
    };
    const CDRect box(first, second);
    return box + CDPoint(shift(box.MinX(), box.MaxX()), shift(box.MinY(), box.MaxY()));
}

// Boxes drawn up to the page edge may stick out a little: a box larger than
// 0.06 both ways is allowed 0.03 beyond each edge.
inline bool FitsPage(CDRect bounds)
{
    constexpr double tolerance = 0.03;
    if (bounds.Width() > 2 * tolerance && bounds.Height() > 2 * tolerance)
        bounds.Inflate(-tolerance);
    return bounds.IsInUnitSquare();
}
