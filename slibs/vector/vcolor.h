#pragma once

// A colour of three 8-bit components.

#include <windef.h>

#include <cstdint>

#include "invariant.h"

class CVColor
{
public:
    // Black.
    CVColor() = default;
    // Each component keeps the low 8 bits of its argument, unchecked.
    CVColor(int red, int green, int blue) { Set(red, green, blue); }
    // Checked: each component must be below 256; the low 8 bits are kept anyway.
    CVColor(unsigned r, unsigned g, unsigned b)
    {
        VASSERT_TEXT(r < 256 && g < 256 && b < 256, "r<256 && g<256 && b<256");
        m_red = static_cast<uint8_t>(r);
        m_green = static_cast<uint8_t>(g);
        m_blue = static_cast<uint8_t>(b);
    }

    void Set(int red, int green, int blue)
    {
        m_red = static_cast<uint8_t>(red);
        m_green = static_cast<uint8_t>(green);
        m_blue = static_cast<uint8_t>(blue);
    }

    int Red() const { return m_red; }
    int Green() const { return m_green; }
    int Blue() const { return m_blue; }

    // The Windows colour value: red in the low byte, then green, then blue.
    COLORREF ColorRef() const { return RGB(m_red, m_green, m_blue); }

    bool operator==(const CVColor&) const = default;

private:
    uint8_t m_red = 0;
    uint8_t m_green = 0;
    uint8_t m_blue = 0;
};
