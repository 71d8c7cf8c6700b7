#pragma once

// Time stamps as the markup readers take them from files: seconds since 1970
// in 32 bits, where a time before 1970 means never (0).

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

// A file's time, or any other count of seconds, as a time stamp.
inline int32_t MrkTimeStamp(long long seconds)
{
    return static_cast<int32_t>(std::clamp<long long>(seconds, 0, std::numeric_limits<int32_t>::max()));
}

// The decimal value at the start of the text, saturating; 0 when there is
// none.
inline int32_t MrkTimeStamp(const std::string& text)
{
    return MrkTimeStamp(std::strtoll(text.c_str(), nullptr, 10));
}
