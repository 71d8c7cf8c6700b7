#pragma once

// File names across the control's automation interface. A name is the bytes
// the file system holds, which need not be UTF-8. Its valid UTF-8 sequences
// travel as the characters they encode; every other byte (0x80 to 0xFF)
// travels as the lone low surrogate U+DC00 + byte, which no valid sequence
// gives, so that every name comes back as the bytes it was. The control and
// the viewer program both read and write names this way.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace keplanx
{

namespace filename_detail
{

// The length of the valid UTF-8 sequence at the start of the bytes, 0 when
// none starts there (overlong forms, encoded surrogates and values past
// U+10FFFF are not valid).
inline size_t ValidSequence(std::string_view bytes, char32_t& value)
{
    const auto at = [&bytes](size_t i) { return static_cast<uint8_t>(bytes[i]); };
    const uint8_t lead = at(0);
    if (lead < 0x80)
    {
        value = lead;
        return 1;
    }
    size_t length = 0;
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    }
    if (length == 0 || bytes.size() < length || at(1) < low || at(1) > high)
        return 0;
    value = lead & (0xFF >> (length + 1));
    for (size_t i = 1; i < length; ++i)
    {
        if (at(i) < 0x80 || at(i) > 0xBF)
            return 0;
        value = (value << 6) | (at(i) & 0x3F);
    }
    return length;
}

inline void AppendUtf8(std::string& out, char32_t value)
{
    if (value < 0x80)
    {
        out += static_cast<char>(value);
    }
    else if (value < 0x800)
    {
        out += static_cast<char>(0xC0 | (value >> 6));
        out += static_cast<char>(0x80 | (value & 0x3F));
    }
    else if (value < 0x10000)
    {
        out += static_cast<char>(0xE0 | (value >> 12));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (value >> 18));
        out += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    }
}

} // namespace filename_detail

// The characters that carry the name's bytes.
inline std::u16string FileNameToUtf16(std::string_view bytes)
{
    std::u16string text;
    text.reserve(bytes.size());
    while (!bytes.empty())
    {
        char32_t value = 0;
        size_t length = filename_detail::ValidSequence(bytes, value);
        if (length == 0)
        {
            value = 0xDC00 + static_cast<uint8_t>(bytes[0]);
            length = 1;
        }
        if (value >= 0x10000)
        {
            text += static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10));
            text += static_cast<char16_t>(0xDC00 + ((value - 0x10000) & 0x3FF));
        }
        else
        {
            text += static_cast<char16_t>(value);
        }
        bytes.remove_prefix(length);
    }
    return text;
}

// The name's bytes; false (the bytes unchanged) when the text holds a lone
// surrogate that stands for no byte.
inline bool FileNameFromUtf16(std::u16string_view text, std::string& bytes)
{
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
        {
            const char32_t value = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
            filename_detail::AppendUtf8(result, value);
            ++i;
        }
        else if (unit >= 0xDC80 && unit <= 0xDCFF)
        {
            result += static_cast<char>(unit - 0xDC00);
        }
        else if (unit >= 0xD800 && unit <= 0xDFFF)
        {
            return false;
        }
        else
        {
            filename_detail::AppendUtf8(result, unit);
        }
    }
    bytes = std::move(result);
    return true;
}

} // namespace keplanx
