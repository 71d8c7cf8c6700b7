#pragma once

// What a pixel of a DIB section shows, at any of the back buffer's depths.

#include "draw/back_buffer.h"

#include <windows.h>

// The palette index of a pixel of a section.
inline int PixelIndex(const CDibSection& section, int x, int y)
{
    const uint8_t* row = section.GetBits() + (section.GetHeight() - 1 - y) * section.GetStride();
    switch (section.GetBitsPerPixel())
    {
        case 8:
            return row[x];
        case 4:
            return x & 1 ? row[x / 2] & 0xF : row[x / 2] >> 4;
        default:
            return (row[x / 8] >> (7 - x % 8)) & 1;
    }
}

// The colour a pixel shows through the section's colour table.
inline COLORREF PixelColor(const CDibSection& section, int x, int y)
{
    const RGBQUAD& q = section.GetColorTable()[PixelIndex(section, x, y)];
    return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
}
