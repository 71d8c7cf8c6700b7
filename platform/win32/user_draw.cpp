// The three-dimensional edges and frame controls that windows, scroll bars
// and controls draw themselves with.

#include "user_p.h"

#include <algorithm>

namespace win32user
{

namespace
{

// Draws a one-pixel solid line from (x0, y0) toward (x1, y1) with a pen made for this call. LineTo
// leaves the end point unpainted, so a line drawn to rect.right stops at the rectangle's last
// column. The previous pen is put back before the new one is deleted, so the pen is no longer
// selected into the context when it is deleted.
void Line(HDC hdc, int x0, int y0, int x1, int y1, COLORREF colour)
{
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = SelectObject(hdc, pen);
    MoveToEx(hdc, x0, y0, nullptr);
    LineTo(hdc, x1, y1);
    SelectObject(hdc, old);
    DeleteObject(pen);
}

// One ring of an edge: the top-left and bottom-right colours on the sides
// the flags name; the rectangle shrinks by one on those sides.
void Ring(HDC hdc, RECT& rect, COLORREF topLeft, COLORREF bottomRight, UINT flags)
{
    // An empty or inverted rectangle draws nothing and is not shrunk, so further rings on a
    // collapsed rectangle stop too.
    if (rect.right <= rect.left || rect.bottom <= rect.top)
    {
        return;
    }
    if (flags & BF_TOP)
    {
        Line(hdc, rect.left, rect.top, rect.right, rect.top, topLeft);
    }
    if (flags & BF_LEFT)
    {
        Line(hdc, rect.left, rect.top, rect.left, rect.bottom, topLeft);
    }
    if (flags & BF_BOTTOM)
    {
        // The bottom and right lines sit one pixel inside rect.bottom and rect.right, because
        // those coordinates are exclusive.
        Line(hdc, rect.left, rect.bottom - 1, rect.right, rect.bottom - 1, bottomRight);
    }
    if (flags & BF_RIGHT)
    {
        Line(hdc, rect.right - 1, rect.top, rect.right - 1, rect.bottom, bottomRight);
    }
    // Shrinking after drawing makes the next ring land just inside this one; for example
    // {0,0,10,10} with all four sides becomes {1,1,9,9}.
    rect.left += (flags & BF_LEFT) ? 1 : 0;
    rect.top += (flags & BF_TOP) ? 1 : 0;
    rect.right -= (flags & BF_RIGHT) ? 1 : 0;
    rect.bottom -= (flags & BF_BOTTOM) ? 1 : 0;
}

// Fills with the system colour brush for the index and skips an empty rectangle; the brush comes
// from GetSysColorBrush and is not created here.
void Fill(HDC hdc, const RECT& rect, int colourIndex)
{
    if (rect.right > rect.left && rect.bottom > rect.top)
    {
        FillRect(hdc, &rect, GetSysColorBrush(colourIndex));
    }
}

// A small filled triangle pointing in a direction, centred in the rectangle.
void Arrow(HDC hdc, const RECT& rect, UINT direction, COLORREF colour)
{
    int cx = (rect.left + rect.right) / 2;
    int cy = (rect.top + rect.bottom) / 2;
    // The arrow's half-width is a quarter of the shorter side, at least 2. A 16x14 box gives size
    // 3, so an up arrow spans cx-3 to cx+3 across and cy-2 to cy+1 down.
    int size = std::max(2, std::min(rect.right - rect.left, rect.bottom - rect.top) / 4);
    POINT points[3];
    switch (direction)
    {
        case DFCS_SCROLLUP:
            points[0] = {cx, cy - size / 2 - 1};
            points[1] = {cx - size, cy + size / 2};
            points[2] = {cx + size, cy + size / 2};
            break;
        case DFCS_SCROLLLEFT:
            points[0] = {cx - size / 2 - 1, cy};
            points[1] = {cx + size / 2, cy - size};
            points[2] = {cx + size / 2, cy + size};
            break;
        case DFCS_SCROLLRIGHT:
            points[0] = {cx + size / 2 + 1, cy};
            points[1] = {cx - size / 2, cy - size};
            points[2] = {cx - size / 2, cy + size};
            break;
        // Every direction other than up, left and right, the combo box one included, draws a down
        // arrow.
        default: // down and the combo box button
            points[0] = {cx, cy + size / 2 + 1};
            points[1] = {cx - size, cy - size / 2};
            points[2] = {cx + size, cy - size / 2};
            break;
    }
    HBRUSH brush = CreateSolidBrush(colour);
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ oldBrush = SelectObject(hdc, brush);
    HGDIOBJ oldPen = SelectObject(hdc, pen);
    // The brush fills and the pen outlines in the same colour, so the triangle's edge pixels match
    // its inside.
    Polygon(hdc, points, 3);
    SelectObject(hdc, oldBrush);
    SelectObject(hdc, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
}

// Pushed or checked faces are sunken, flat ones are only filled, and the rest are raised. rect is
// a copy, so BF_ADJUST only narrows the local copy and never the caller's rectangle.
void PushButtonFace(HDC hdc, RECT rect, UINT state)
{
    if (state & (DFCS_PUSHED | DFCS_CHECKED))
    {
        DrawEdge(hdc, &rect, EDGE_SUNKEN, BF_RECT | BF_MIDDLE | BF_ADJUST);
    }
    else if (state & DFCS_FLAT)
    {
        Fill(hdc, rect, COLOR_BTNFACE);
    }
    else
    {
        DrawEdge(hdc, &rect, EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST);
    }
}

} // namespace

} // namespace win32user

using namespace win32user;

// Works on a copy r: it draws the outer ring, then the inner ring, each shrinking r by one on the
// chosen sides, and then fills what is left if BF_MIDDLE asks. The caller's rect is written back
// only with BF_ADJUST. Returns FALSE only for a null context or rectangle.
BOOL WINAPI DrawEdge(HDC hdc, LPRECT rect, UINT edge, UINT flags)
{
    if (hdc == nullptr || rect == nullptr)
    {
        return FALSE;
    }
    RECT r = *rect;
    COLORREF light = GetSysColor(COLOR_3DLIGHT);
    COLORREF highlight = GetSysColor(COLOR_3DHIGHLIGHT);
    COLORREF shadow = GetSysColor(COLOR_3DSHADOW);
    COLORREF dark = GetSysColor(COLOR_3DDKSHADOW);
    // BF_MONO takes precedence over BF_FLAT; each one collapses all four shades to a single
    // colour.
    if (flags & BF_MONO)
    {
        light = highlight = shadow = dark = GetSysColor(COLOR_WINDOWFRAME);
    }
    else if (flags & BF_FLAT)
    {
        light = highlight = shadow = dark = GetSysColor(COLOR_3DSHADOW);
    }
    // Only the side bits of flags reach Ring; the other flags are handled here.
    UINT sides = flags & BF_RECT;
    // The outer ring first, then the inner one.
    if (edge & BDR_RAISEDOUTER)
    {
        // If both the raised and the sunken outer bits are set, raised wins, and the inner ring
        // below works the same way. BF_SOFT swaps which of light and highlight goes on the
        // top-left.
        Ring(hdc, r, (flags & BF_SOFT) ? highlight : light, dark, sides);
    }
    else if (edge & BDR_SUNKENOUTER)
    {
        Ring(hdc, r, shadow, highlight, sides);
    }
    if (edge & BDR_RAISEDINNER)
    {
        Ring(hdc, r, (flags & BF_SOFT) ? light : highlight, shadow, sides);
    }
    else if (edge & BDR_SUNKENINNER)
    {
        Ring(hdc, r, dark, light, sides);
    }
    if (flags & BF_MIDDLE)
    {
        Fill(hdc, r, COLOR_BTNFACE);
    }
    if (flags & BF_ADJUST)
    {
        *rect = r;
    }
    return TRUE;
}

// The type picks the group: buttons (push, radio or check box), scroll arrows, or caption buttons.
// The low byte of state picks the kind, and its higher bits (pushed, checked, inactive, flat) pick
// the look. Drawing uses a copy of rect, so the caller's rectangle never changes. An unknown type
// returns FALSE without drawing.
BOOL WINAPI DrawFrameControl(HDC hdc, LPRECT rect, UINT type, UINT state)
{
    if (hdc == nullptr || rect == nullptr)
    {
        return FALSE;
    }
    RECT r = *rect;
    // Inactive controls draw their dots, ticks, arrows and crosses in the grey text colour, and
    // active ones in the button text colour.
    COLORREF ink = GetSysColor((state & DFCS_INACTIVE) ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
    switch (type)
    {
        case DFC_BUTTON:
        {
            UINT kind = state & 0xFF;
            if (kind == DFCS_BUTTONPUSH)
            {
                PushButtonFace(hdc, r, state);
                return TRUE;
            }
            if (kind == DFCS_BUTTONRADIO)
            {
                // A radio circle is outlined in the shadow colour and filled with the window
                // colour, or with the button face when inactive.
                HBRUSH background = GetSysColorBrush((state & DFCS_INACTIVE) ? COLOR_BTNFACE : COLOR_WINDOW);
                HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_3DSHADOW));
                HGDIOBJ oldPen = SelectObject(hdc, pen);
                HGDIOBJ oldBrush = SelectObject(hdc, background);
                Ellipse(hdc, r.left, r.top, r.right, r.bottom);
                SelectObject(hdc, oldPen);
                DeleteObject(pen);
                if (state & DFCS_CHECKED)
                {
                    // The dot is inset by a third of the width, at least 3 pixels; a 13-pixel box
                    // gives an inset of 4 and a dot about 5 pixels across.
                    int inset = std::max(3, (r.right - r.left) / 3);
                    HBRUSH dot = CreateSolidBrush(ink);
                    HPEN dotPen = CreatePen(PS_SOLID, 1, ink);
                    SelectObject(hdc, dot);
                    oldPen = SelectObject(hdc, dotPen);
                    Ellipse(hdc, r.left + inset, r.top + inset, r.right - inset, r.bottom - inset);
                    SelectObject(hdc, oldPen);
                    DeleteObject(dotPen);
                    SelectObject(hdc, oldBrush);
                    DeleteObject(dot);
                }
                SelectObject(hdc, oldBrush);
                return TRUE;
            }
            // A check box: a sunken square with a tick when checked.
            DrawEdge(hdc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
            // The sunken edge draws two rings, so r is now two pixels inside on each side and only
            // the inside is filled.
            Fill(hdc, r, (state & DFCS_INACTIVE) ? COLOR_BTNFACE : COLOR_WINDOW);
            if (state & DFCS_CHECKED)
            {
                int w = r.right - r.left;
                int h = r.bottom - r.top;
                // The tick is drawn twice, the second copy one pixel lower, to make it two pixels
                // thick. For a 9x9 inside it runs from (1,4) to (3,6) and then up to (7,2),
                // relative to the top-left.
                for (int t = 0; t < 2; ++t)
                {
                    Line(hdc, r.left + w / 5, r.top + h / 2 + t, r.left + w * 2 / 5, r.top + h * 3 / 4 + t, ink);
                    Line(hdc, r.left + w * 2 / 5, r.top + h * 3 / 4 + t, r.left + w * 4 / 5,
                         r.top + h / 4 + t, ink);
                }
            }
            return TRUE;
        }
        case DFC_SCROLL:
        {
            PushButtonFace(hdc, r, state);
            UINT direction = state & 0xFF;
            if (state & DFCS_PUSHED)
            {
                // A pushed arrow moves one pixel down and right so it matches the sunken face.
                OffsetRect(&r, 1, 1);
            }
            Arrow(hdc, r, direction == DFCS_SCROLLCOMBOBOX ? DFCS_SCROLLDOWN : direction, ink);
            return TRUE;
        }
        case DFC_CAPTION:
        {
            PushButtonFace(hdc, r, state);
            if ((state & 0xFF) == DFCS_CAPTIONCLOSE)
            {
                int w = r.right - r.left;
                int h = r.bottom - r.top;
                // The cross is inset by a quarter of the shorter side, at least 3 pixels, and each
                // diagonal is drawn twice, one column apart, to make it two pixels wide. The -1 on
                // the second diagonal accounts for the exclusive right coordinate.
                int inset = std::max(3, std::min(w, h) / 4);
                for (int t = 0; t < 2; ++t)
                {
                    Line(hdc, r.left + inset + t, r.top + inset, r.right - inset + t, r.bottom - inset, ink);
                    Line(hdc, r.right - inset - 1 + t, r.top + inset, r.left + inset - 1 + t, r.bottom - inset,
                         ink);
                }
            }
            return TRUE;
        }
        default:
            return FALSE;
    }
}
