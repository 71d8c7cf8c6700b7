#pragma once

// Helpers shared by the sources of the Windows canvas.

#include <windows.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "point_rect.h"
#include "vcolor.h"

namespace win_canvas_detail
{

// Device coordinates from doubles, truncated toward zero; far-away values
// stay at the ends of the LONG range instead of wrapping.
inline LONG TruncToLong(double value)
{
    // Almost every coordinate lies well inside the range: one comparison.
    if (std::fabs(value) < 2147483648.0)
        return static_cast<LONG>(value);
    if (std::isnan(value))
        return 0;
    if (value <= static_cast<double>(std::numeric_limits<LONG>::min()))
        return std::numeric_limits<LONG>::min();
    if (value >= static_cast<double>(std::numeric_limits<LONG>::max()))
        return std::numeric_limits<LONG>::max();
    return static_cast<LONG>(value);
}

// Half-open device rectangle from its raw limits.
inline CLRect DeviceRect(LONG left, LONG top, LONG right, LONG bottom)
{
    return CLRect(CLRange::FromLimits(left, right), CLRange::FromLimits(top, bottom));
}

inline CVColor FromColorRef(COLORREF color)
{
    return CVColor(static_cast<int>(GetRValue(color)), static_cast<int>(GetGValue(color)),
                   static_cast<int>(GetBValue(color)));
}

// The glyph outlines shared by the Windows canvases but layer canvases, which
// keep their own: emptied when a canvas goes, when the face or style changes
// and when the view turns.
void ClearGlyphPathCache();

struct GlyphPathCacheStatistics
{
    size_t entries = 0;
    // Outlines taken in a measuring context since the process began.
    size_t outlinesTaken = 0;
    size_t limit = 0;
};
GlyphPathCacheStatistics GlyphPathCacheState();
// The outlines of a layer canvas, drawn on a thread of its own.
struct CGlyphCache;
CGlyphCache* NewGlyphCache();
void DeleteGlyphCache(CGlyphCache* cache);

// The block transfer behind the merges of off-screen drawing, as BitBlt.
using BlockTransfer = BOOL (*)(HDC dest, int x, int y, int width, int height, HDC source, int sourceX,
                               int sourceY, DWORD rop);
// Puts in another transfer (tests make one that runs out of memory); null
// puts back GDI's. Returns the one it replaced.
BlockTransfer SetBlockTransfer(BlockTransfer transfer);
// A block transfer that, when it fails, is tried again in horizontal bands
// of at most about 4 million pixels, at least two of them.
bool SafeBitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                DWORD rop);

} // namespace win_canvas_detail
