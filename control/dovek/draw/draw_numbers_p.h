#pragma once

// Conversions of the drawing hooks: kernel values and what the hooks work
// out from them reach device integers without overflowing.

#include <climits>
#include <cmath>

namespace dovekdraw
{

// Truncation toward zero, saturated at the ends of int; NaN gives 0.
inline int SaturatedInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= double(INT_MAX))
        return INT_MAX;
    if (value <= double(INT_MIN))
        return INT_MIN;
    return int(value);
}

// Half away from zero, then truncated; saturated as above.
inline int RoundedInt(double value)
{
    return SaturatedInt(value >= 0 ? value + 0.5 : value - 0.5);
}

} // namespace dovekdraw
