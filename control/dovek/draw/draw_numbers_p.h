#pragma once

// Conversions of the drawing hooks: values read from the kernel's records,
// and what the hooks work out from them reaching device integers without
// overflowing.

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace dovekdraw
{

// A value of the record's bytes at that offset, whatever its alignment; the
// caller has checked that the bytes hold it.
template <typename T>
T Read(std::span<const uint8_t> bytes, size_t at)
{
    T value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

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
