#pragma once

// How the entity readers of the tagged and the structured format place
// stored extents on the page.

#include "point_rect.h"

// The box spanned by two mapped corners, moved as a whole so that it lies in
// the page where it can; the low side wins when both stick out.
inline CDRect ShiftedIntoPage(const CDPoint& first, const CDPoint& second)
{
    const auto shift = [](double low, double high)
    {
        if (low < 0.0)
            return -low;
        if (high > 1.0)
            return 1.0 - high;
        return 0.0;
    };
    const CDPoint offset(shift(first.X(), second.X()), shift(first.Y(), second.Y()));
    return CDRect(CDPoint(first.X() + offset.X(), first.Y() + offset.Y()),
                  CDPoint(second.X() + offset.X(), second.Y() + offset.Y()));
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
