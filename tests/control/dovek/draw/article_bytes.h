/*
 * Builds byte buffers laid out the way the kernel streams articles, each call appending to one
 * growing vector and returning the builder so calls chain. LineStyleArticle uses it to lay out a
 * type-3 line style.
 */
#pragma once

// Article data as the kernel streams it: little-endian ints, floats and
// doubles, fixed text fields, UTF-16 text.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class CArticleBytes
{
public:
    CArticleBytes& Int(int32_t v) { return Raw(&v, 4); }
    CArticleBytes& U32(uint32_t v) { return Raw(&v, 4); }
    CArticleBytes& Float(float v) { return Raw(&v, 4); }
    CArticleBytes& Double(double v) { return Raw(&v, 8); }
    // Writes a fixed field of `field` bytes: it is zero-filled first, then the text is copied up
    // to `field` bytes. "ab" in a field of 4 gives 'a', 'b', 0, 0; a text of `field` bytes or more
    // leaves no terminating zero.
    CArticleBytes& Text(const std::string& text, size_t field)
    {
        size_t at = m_bytes.size();
        m_bytes.resize(at + field, 0);
        std::memcpy(m_bytes.data() + at, text.data(), std::min(text.size(), field));
        return *this;
    }
    // Each code unit becomes two bytes, with no length prefix and no terminator.
    CArticleBytes& Utf16(const std::u16string& text)
    {
        for (char16_t c : text)
            Raw(&c, 2);
        return *this;
    }
    CArticleBytes& Append(const CArticleBytes& other)
    {
        m_bytes.insert(m_bytes.end(), other.m_bytes.begin(), other.m_bytes.end());
        return *this;
    }
    // Overwrites an int already written.
    CArticleBytes& PatchInt(size_t at, int32_t v)
    {
        // The caller must keep at + 4 within Size().
        std::memcpy(m_bytes.data() + at, &v, 4);
        return *this;
    }
    // Grows with zero bytes, or truncates when `size` is below Size().
    CArticleBytes& PadTo(size_t size)
    {
        m_bytes.resize(size, 0);
        return *this;
    }
    size_t Size() const { return m_bytes.size(); }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    const uint8_t* Data() const { return m_bytes.data(); }

private:
    // Appends the n bytes of the value as they lie in memory.
    CArticleBytes& Raw(const void* p, size_t n)
    {
        size_t at = m_bytes.size();
        m_bytes.resize(at + n);
        std::memcpy(m_bytes.data() + at, p, n);
        return *this;
    }
    std::vector<uint8_t> m_bytes;
};

// Marks "use the number of lengths". INT32_MIN leaves every other count, negative ones included,
// free to be written as given.
constexpr int kCountOfLengths = INT32_MIN;

// A type-3 line style: unit kind, generator, scale, count (that of the
// lengths unless given), reserved, lengths.
inline CArticleBytes LineStyleArticle(int unit, int generator, double scale,
                                      const std::vector<uint32_t>& lengths, int count = kCountOfLengths)
{
    // The fixed part is 4 + 4 + 8 + 4 + 4 = 24 bytes, then 4 per length; four lengths give 40
    // bytes.
    CArticleBytes bytes;
    bytes.Int(unit)
        .Int(generator)
        .Double(scale)
        .Int(count == kCountOfLengths ? int(lengths.size()) : count)
        .Int(0);
    for (uint32_t length : lengths)
        bytes.U32(length);
    return bytes;
}
