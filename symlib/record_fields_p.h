#pragma once

// Fields of the toolkit's byte records: unaligned, copied in and out.

#include <cstddef>
#include <cstring>
#include <string_view>

template <class T>
T RecordField(const void* record, size_t offset)
{
    T value;
    std::memcpy(&value, static_cast<const unsigned char*>(record) + offset, sizeof value);
    return value;
}

template <class T>
void SetRecordField(void* record, size_t offset, T value)
{
    std::memcpy(static_cast<unsigned char*>(record) + offset, &value, sizeof value);
}

// A NUL-terminated string field of capacity bytes; a field without its
// terminator ends at its capacity.
inline std::string_view RecordString(const void* record, size_t offset, size_t capacity)
{
    const char* text = static_cast<const char*>(record) + offset;
    return std::string_view(text, strnlen(text, capacity));
}
