#pragma once

// OLE controls: colours and the values controls and their containers share.

#include "oaidl.h"
#include "wingdi.h"

// OLE_COLOR to COLORREF by the documented table: 0x00bbggrr an RGB (given
// back palette-relative, 0x02bbggrr, when a palette is given), 0x01000iii a
// palette index (needs the palette and an index inside it), 0x02bbggrr a
// palette-relative RGB (plain RGB without a palette), 0x800000ii the system
// colour ii through GetSysColor. Anything else is E_INVALIDARG. The result
// may be null to check a colour only.
HRESULT OleTranslateColor(OLE_COLOR colour, HPALETTE palette, COLORREF* result);

// The system's stock property page for colour properties.
inline constexpr CLSID CLSID_StockColorPage = {
    0x7ebdaae1, 0x8120, 0x11cf, {0x89, 0x9f, 0x00, 0xaa, 0x00, 0x68, 0x8b, 0x10}};
