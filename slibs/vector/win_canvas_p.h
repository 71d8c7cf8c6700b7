#pragma once

// Helpers shared by the sources of the Windows canvas.

#include <windows.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "point_rect.h"
#include "vcolor.h"

namespace win_canvas_detail
{

// Device coordinates from doubles, truncated toward zero; far-away values
// stay at the ends of the LONG range instead of wrapping.
inline LONG TruncToLong(double value)
{
    if (std::isnan(value))
        return 0;
    if (value <= static_cast<double>(std::numeric_limits<LONG>::min()))
        return std::numeric_limits<LONG>::min();
    if (value >= static_cast<double>(std::numeric_limits<LONG>::max()))
        return std::numeric_limits<LONG>::max();
    return static_cast<LONG>(value);
}

// Half-open device rectangle from its raw limits.
inline CLRect DeviceRect(LONG left, LONG top, LONG right, LONG bottom)
{
    return CLRect(CLRange::FromLimits(left, right), CLRange::FromLimits(top, bottom));
}

inline CVColor FromColorRef(COLORREF color)
{
    return CVColor(static_cast<int>(GetRValue(color)), static_cast<int>(GetGValue(color)),
                   static_cast<int>(GetBValue(color)));
}

} // namespace win_canvas_detail
