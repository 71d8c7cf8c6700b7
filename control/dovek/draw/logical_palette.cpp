/*
 * Copies an RGBQUAD colour table into a LOGPALETTE built in a byte buffer and creates the GDI
 * palette from it.
 */
#include "logical_palette_p.h"

#include <vector>

HPALETTE CreateLogicalPalette(const RGBQUAD* colors, int count)
{
    // palNumEntries is a WORD, so counts above 0xFFFF are refused.
    if (!colors || count <= 0 || count > 0xFFFF)
        return nullptr;
    // The header's one entry is the first of `count`.
    std::vector<unsigned char> storage(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * size_t(count - 1));
    auto* palette = reinterpret_cast<LOGPALETTE*>(storage.data());
    palette->palVersion = 0x300;
    palette->palNumEntries = WORD(count);
    PALETTEENTRY* entries = palette->palPalEntry;
    for (int i = 0; i < count; ++i)
        entries[i] = {colors[i].rgbRed, colors[i].rgbGreen, colors[i].rgbBlue, 0};
    return ::CreatePalette(palette);
}
