/*
 * Draws the rubber-band figures in XOR mode. Each public hook passes a lambda to DrawXor, which
 * gets the host window's device context, selects a new green pen (style and width per figure) with
 * a hollow brush and sets the XOR raster mode. It then draws from the record's line coordinates
 * and restores mode, pen and brush in reverse order before freeing the pen. Because XOR with the
 * same pen undoes itself, drawing a figure again erases it. FillDisplayTable puts the five hooks
 * in their slots; the arrow hook gets its points from BuildArrowPolyline, which places the barbs
 * through PolarPoint.
 */
#include "rubber_band.h"

#include "draw_numbers_p.h"
#include "hook_record_p.h"

#include <cmath>
#include <cstdint>

namespace
{

constexpr COLORREF kRubberBand = RGB(0, 255, 0);
// Each barb leaves the notch at 135 degrees either side of the shaft direction, so it slants back
// away from the tip.
constexpr double kBarbAngle = 2.35619449; // 135 degrees
// Head length in pixels for the arrow figure: the notch sits this far back from the tip, and each
// barb is this long.
constexpr int kArrowHead = 10;

// Draws one figure in XOR on the view window with a new green pen.
template <typename Draw>
int DrawXor(const DrawRecord* record, int penStyle, int penWidth, Draw draw)
{
    // Without a host record there is no window to draw on, so the hook answers 1.
    if (!record || !record->host)
        return 1;
    HWND window = record->host->window;
    HPEN pen = CreatePen(penStyle, penWidth, kRubberBand);
    HDC dc = GetDC(window);
    // A failed GetDC skips drawing, but the pen is still deleted and the host's status is still
    // answered.
    if (dc)
    {
        HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        HGDIOBJ oldPen = SelectObject(dc, pen);
        int oldMode = SetROP2(dc, R2_XORPEN);
        draw(dc, record->shape.line);
        // Restores in the reverse order of selection, so the context is left as it was found.
        SetROP2(dc, oldMode);
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        ReleaseDC(window, dc);
    }
    DeleteObject(pen);
    return dovekdraw::HostStatus(record);
}

using Line = decltype(DrawRecord::Shape::line);

// Rounds, then keeps only the low 16 bits as a signed value: 40000.4 rounds to 40000, which wraps
// to -25536.
int16_t Wrapped16(double value)
{
    return static_cast<int16_t>(static_cast<uint16_t>(dovekdraw::RoundedInt(value)));
}

} // namespace

int DisplayXorArrow(DrawRecord* record)
{
    return DrawXor(record, PS_SOLID, 0,
                   [](HDC dc, const Line& l)
                   {
                       // Six points are enough for the closed head plus the shaft; see
                       // BuildArrowPolyline.
                       POINT arrow[6];
                       BuildArrowPolyline({l.x1, l.y1}, {l.x2, l.y2}, arrow, kArrowHead, false);
                       Polyline(dc, arrow, 6);
                   });
}

int DisplayXorLine(DrawRecord* record)
{
    return DrawXor(record, PS_SOLID, 0,
                   [](HDC dc, const Line& l)
                   {
                       MoveToEx(dc, l.x1, l.y1, nullptr);
                       LineTo(dc, l.x2, l.y2);
                   });
}

int DisplayXorCross(DrawRecord* record)
{
    return DrawXor(record, PS_SOLID, 0,
                   [](HDC dc, const Line& l)
                   {
                       // Two diagonals from 5 pixels up-left to 5 pixels down-right of the first
                       // point, and across.
                       MoveToEx(dc, l.x1 - 5, l.y1 - 5, nullptr);
                       LineTo(dc, l.x1 + 5, l.y1 + 5);
                       MoveToEx(dc, l.x1 + 5, l.y1 - 5, nullptr);
                       LineTo(dc, l.x1 - 5, l.y1 + 5);
                   });
}

int DisplayXorRect(DrawRecord* record)
{
    return DrawXor(record, PS_SOLID, 0, [](HDC dc, const Line& l) { Rectangle(dc, l.x1, l.y1, l.x2, l.y2); });
}

int DisplayXorDashedRect(DrawRecord* record)
{
    return DrawXor(record, PS_DASH, 3, [](HDC dc, const Line& l) { Rectangle(dc, l.x1, l.y1, l.x2, l.y2); });
}

void FillDisplayTable(VuiDrawHook table[VUI_DISPLAY_SLOTS])
{
    // Slots without a figure stay null.
    for (int i = 0; i < VUI_DISPLAY_SLOTS; ++i)
        table[i] = nullptr;
    table[VUI_DISPLAY_ARROW] = &DisplayXorArrow;
    table[VUI_DISPLAY_LINE] = &DisplayXorLine;
    table[VUI_DISPLAY_CROSS] = &DisplayXorCross;
    table[VUI_DISPLAY_RECT] = &DisplayXorRect;
    table[VUI_DISPLAY_DASHED_RECT] = &DisplayXorDashedRect;
}

void BuildArrowPolyline(const POINT& first, const POINT& second, POINT out[6], int size, bool tipFirst)
{
    // With tail (0,0), tip (30,0) and size 10: angle 0, notch (20,0), barbs at about (13,7) and
    // (13,-7), shaft back to (0,0).
    const POINT& tip = tipFirst ? first : second;
    const POINT& tail = tipFirst ? second : first;
    double dx = double(tip.x) - tail.x, dy = double(tip.y) - tail.y;
    // Coincident points give angle 0, so the head still points along +x.
    double angle = dx == 0 && dy == 0 ? 0 : std::atan2(dy, dx);
    POINT notch = PolarPoint(tip, angle, -size);
    // hx and hy are the head's own extent from notch to tip on each axis.
    double hx = double(tip.x) - notch.x, hy = double(tip.y) - notch.y;
    // The span is compared on x, or on y for a vertical line: a tip 8 pixels from the tail with
    // size 10 has no shaft.
    bool noShaft = (dx > 0 && dx <= hx) || (dx < 0 && dx >= hx) || (dx == 0 && dy > 0 && dy <= hy) ||
                   (dx == 0 && dy < 0 && dy >= hy) || (dx == 0 && dy == 0);
    out[0] = notch;
    out[1] = PolarPoint(notch, angle + kBarbAngle, size);
    out[2] = tip;
    out[3] = PolarPoint(notch, angle - kBarbAngle, size);
    out[4] = notch;
    // Without a shaft the last segment has zero length at the notch, so the polyline still has six
    // points.
    out[5] = noShaft ? notch : tail;
}

POINT PolarPoint(const POINT& origin, double angle, double length)
{
    return {Wrapped16(origin.x + length * std::cos(angle)), Wrapped16(origin.y + length * std::sin(angle))};
}
