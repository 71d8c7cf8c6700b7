#pragma once

// The checksum that ties a markup file to the document it marks up: the
// base document's size mixed with the 32-bit words of its first and last
// 512 bytes. It is written into the markup file, so its value must never
// change for a given file.

#include <cstdint>

class CDocumentCookie
{
public:
    static constexpr uint32_t kNone = 0;
    static constexpr uint32_t kNeverComputed = 1;

    CDocumentCookie() = default;
    explicit CDocumentCookie(uint32_t value) : m_value(value) {}
    CDocumentCookie(const CDocumentCookie&) = default;
    CDocumentCookie& operator=(const CDocumentCookie&) = default;
    virtual ~CDocumentCookie() = default;

    // Both compute the value of an open file and return it; a computed value
    // is never below 2. The outside file layer's handle is its descriptor.
    virtual uint32_t FromHandle(int handle);
    // The descriptor's position is left where the last read ended.
    virtual uint32_t FromFd(int descriptor);

    uint32_t Value() const { return m_value; }
    void SetValue(uint32_t value) { m_value = value; }

private:
    uint32_t m_value = kNeverComputed;
};
