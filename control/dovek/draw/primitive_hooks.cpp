/*
 * Draws each kernel draw record through GDI into the host record's device context: lines,
 * rectangles, arcs and circles, polylines, polygons, triangle strips, polygons in the background
 * colour, patterned highlights, clip regions and runs. Every public hook returns 1 for a missing
 * record or host record, and otherwise the view's status word from HostStatus. CSelectedTools puts
 * the record's pen and brush into the context for the length of one hook and restores the previous
 * ones. Lines, polylines and unfilled arcs and circles switch to the styled generators when the
 * process-wide line style holds lengths. Sums of device coordinates saturate through Offset.
 */
#include "primitive_hooks.h"

#include "dash.h"
#include "draw_numbers_p.h"
#include "hook_record_p.h"
#include "line_style.h"
#include "view_palette.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

using dovekdraw::HostStatus;
using dovekdraw::SaturatedInt;

namespace
{

constexpr double kTenthDegree = 0.0017453292519943296; // pi / 1800
// The largest highlight: the side of the largest back buffer.
constexpr long long kMaxHighlightSide = 32767;

// Sums and differences of device integers that cannot overflow.
int Offset(int value, long long by)
{
    long long sum = static_cast<long long>(value) + by;
    // The sum is worked in 64 bits and clamped: INT_MAX plus 1 gives INT_MAX, and INT_MIN minus 1
    // gives INT_MIN.
    return int(std::clamp<long long>(sum, INT_MIN, INT_MAX));
}

// The record's pen and, when asked, its solid brush selected into the
// target for the length of a hook, then put back.
class CSelectedTools
{
public:
    // Requires record->host to be non-null, which every hook checks first. Without a palette the
    // pen is the stock black pen and the brush colour is 0. An unfilled shape gets NULL_BRUSH, so
    // closed figures keep their inside.
    CSelectedTools(DrawRecord* record, bool brush) : m_dc(record->host->dc)
    {
        CViewPalette* palette = record->host->palette;
        HPEN pen = palette ? palette->GetPen(record->colorIndex, HookPenWidth(record))
                           : static_cast<HPEN>(GetStockObject(BLACK_PEN));
        m_oldPen = SelectObject(m_dc, pen);
        if (brush)
        {
            m_brush = CreateSolidBrush(palette ? palette->GetColor(record->colorIndex) : 0);
            m_oldBrush = SelectObject(m_dc, m_brush);
        }
        else
        {
            m_oldBrush = SelectObject(m_dc, GetStockObject(NULL_BRUSH));
        }
    }
    // The previous objects go back before the brush is deleted, since a GDI object still selected
    // into a context cannot be deleted. The pen came from the palette or the stock objects and is
    // not deleted here.
    ~CSelectedTools()
    {
        SelectObject(m_dc, m_oldPen);
        SelectObject(m_dc, m_oldBrush);
        if (m_brush)
            DeleteObject(m_brush);
    }
    CSelectedTools(const CSelectedTools&) = delete;
    CSelectedTools& operator=(const CSelectedTools&) = delete;

private:
    HDC m_dc;
    HBRUSH m_brush = nullptr;
    HGDIOBJ m_oldPen;
    HGDIOBJ m_oldBrush;
};

bool Dashed()
{
    return CurrentLineStyle().count > 0;
}

void DrawDashed(DrawRecord* record, const POINT* points, int count)
{
    const LineStyle& style = CurrentLineStyle();
    DrawStyledPolyline(record->host->dc, points, count, HookPenWidth(record), style.lengths, style.count,
                       style.generator);
}

// Angles of the record in tenths of a degree, in radians.
double Radians(int tenths)
{
    // The remainder keeps the sign: 4500 tenths becomes 900, a quarter turn, and -900 stays -900,
    // a quarter turn the other way.
    return (tenths % 3600) * kTenthDegree;
}

POINT Radial(int cx, int cy, int r, double angle)
{
    // Device y grows downward, so the sine term is subtracted. For r 100 at a quarter turn, the
    // cosine term truncates to 0 and the point is (cx, cy - 100), straight above the centre.
    return {Offset(cx, SaturatedInt(std::trunc(r * std::cos(angle)))),
            Offset(cy, -static_cast<long long>(SaturatedInt(std::trunc(r * std::sin(angle)))))};
}

// Start and end given as points on the circle.
int DrawArc(DrawRecord* record, POINT start, POINT end, double startAngle, double endAngle)
{
    // The bounding box is the centre plus and minus the radius. A filled record becomes a pie
    // wedge in the record's brush. Otherwise the record goes to Arc, or under a dash pattern to
    // the styled arc generator, which takes the angles rather than the points.
    const auto& arc = record->shape.arc;
    HDC dc = record->host->dc;
    int left = Offset(arc.cx, -static_cast<long long>(arc.radius)),
        top = Offset(arc.cy, -static_cast<long long>(arc.radius));
    int right = Offset(arc.cx, arc.radius), bottom = Offset(arc.cy, arc.radius);
    if (record->fill)
    {
        CSelectedTools tools(record, true);
        Pie(dc, left, top, right, bottom, start.x, start.y, end.x, end.y);
    }
    else if (!Dashed())
    {
        CSelectedTools tools(record, false);
        Arc(dc, left, top, right, bottom, start.x, start.y, end.x, end.y);
    }
    else
    {
        CSelectedTools tools(record, false);
        const LineStyle& style = CurrentLineStyle();
        DrawStyledArc(dc, arc.radius, arc.cx, arc.cy, startAngle, endAngle, HookPenWidth(record),
                      style.lengths, style.count, style.unitKind);
    }
    return HostStatus(record);
}

// A top-down (negative height) 32-bit DIB section made with no reference context; its pixels are
// reached only through the contexts it is selected into.
HBITMAP TrueColorBitmap(int width, int height)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
}

bool HasPoints(const DrawRecord* record, int least)
{
    return record->shape.points.points && record->shape.points.count >= least;
}

// Runs down a column or along a row through the device context, in the
// record's colour: the pen the context holds is whatever the last primitive
// left there, which would draw a two-colour raster in a line's colour.
template <bool Vertical>
int DrawRuns(DrawRecord* record)
{
    // runs holds start and end coordinates along the line in pairs, ended by -1; a lone start
    // before the -1 only moves. For position 5 and {3, 7, 10, 12, -1} in vertical mode, it draws
    // (5,3) to (5,7) and (5,10) to (5,12), each end pixel left out as LineTo does. Without a
    // palette, the context's current pen is used.
    if (!record || !record->host)
        return 1;
    HDC dc = record->host->dc;
    CViewPalette* palette = record->host->palette;
    HGDIOBJ oldPen = palette ? SelectObject(dc, palette->GetPen(record->colorIndex, 1)) : nullptr;
    const int* runs = record->shape.runs.runs;
    int at = record->shape.runs.position;
    auto point = [at](int along) { return Vertical ? POINT{at, along} : POINT{along, at}; };
    for (int i = 0; runs && runs[i] != -1; i += 2)
    {
        POINT start = point(runs[i]);
        MoveToEx(dc, start.x, start.y, nullptr);
        if (runs[i + 1] == -1)
            break;
        POINT end = point(runs[i + 1]);
        LineTo(dc, end.x, end.y);
    }
    if (oldPen)
        SelectObject(dc, oldPen);
    return HostStatus(record);
}

// Here runs is one start followed by colour and end entries: runs[i + 1] is the colour index of
// the segment that ends at runs[i + 2], and each segment starts where the last ended. The -1 is
// looked for only at even indexes from 2. For {0, 4, 10, 7, 15, 9, -1} at row 5, horizontally, it
// draws x 0 to 10 in colour 4 and x 10 to 15 in colour 7. The pen held on entry goes back at the
// end.
template <bool Vertical>
int DrawColorRuns(DrawRecord* record)
{
    if (!record || !record->host)
        return 1;
    HDC dc = record->host->dc;
    CViewPalette* palette = record->host->palette;
    const int* runs = record->shape.runs.runs;
    int at = record->shape.runs.position;
    auto point = [at](int along) { return Vertical ? POINT{at, along} : POINT{along, at}; };
    if (!runs || runs[0] == -1)
        return HostStatus(record);
    HGDIOBJ oldPen = GetCurrentObject(dc, OBJ_PEN);
    POINT start = point(runs[0]);
    MoveToEx(dc, start.x, start.y, nullptr);
    for (int i = 0; runs[i + 2] != -1; i += 2)
    {
        if (palette)
            SelectObject(dc, palette->GetPen(runs[i + 1], 1));
        POINT end = point(runs[i + 2]);
        LineTo(dc, end.x, end.y);
    }
    SelectObject(dc, oldPen);
    return HostStatus(record);
}

} // namespace

// A record width of 0 on a host with minimum 1 draws 1 pixel wide; a null record or host gives 1.
int HookPenWidth(const DrawRecord* record)
{
    if (!record || !record->host)
        return 1;
    return std::max(record->width, record->host->minPenWidth);
}

int HookLine(DrawRecord* record)
{
    if (!record || !record->host)
        return 1;
    const auto& line = record->shape.line;
    POINT points[2] = {{line.x1, line.y1}, {line.x2, line.y2}};
    // A zero-length line is stretched one pixel to the right, since LineTo leaves out its end
    // point and would otherwise draw nothing.
    if (line.x1 == line.x2 && line.y1 == line.y2)
        points[1].x = Offset(points[1].x, 1);
    CSelectedTools tools(record, false);
    if (Dashed())
    {
        DrawDashed(record, points, 2);
    }
    else
    {
        MoveToEx(record->host->dc, points[0].x, points[0].y, nullptr);
        LineTo(record->host->dc, points[1].x, points[1].y);
    }
    return HostStatus(record);
}

int HookRectangle(DrawRecord* record)
{
    if (!record || !record->host)
        return 1;
    const auto& rect = record->shape.rect;
    // Unfilled rectangles get NULL_BRUSH, so only the border is drawn, in the record's pen.
    CSelectedTools tools(record, record->fill != 0);
    Rectangle(record->host->dc, rect.left, rect.top, rect.right, rect.bottom);
    return HostStatus(record);
}

int HookArc(DrawRecord* record)
{
    if (!record || !record->host)
        return 1;
    const auto& arc = record->shape.arc;
    double start = Radians(arc.start), end = Radians(arc.end);
    return DrawArc(record, Radial(arc.cx, arc.cy, arc.radius, start), Radial(arc.cx, arc.cy, arc.radius, end),
                   start, end);
}

int HookArcOutline(DrawRecord* record)
{
    // Clears the caller's fill flag, which stays 0 after the call, so HookArc draws an outline.
    if (record)
        record->fill = 0;
    return HookArc(record);
}

int HookCircle(DrawRecord* record)
{
    if (!record || !record->host)
        return 1;
    const auto& arc = record->shape.arc;
    // When start and end points are equal, GDI's Arc and Pie draw the whole ellipse. (cx + r, cy +
    // r) is the box's corner, and the angles 0 and 0 go to the styled generator.
    POINT on = {Offset(arc.cx, arc.radius), Offset(arc.cy, arc.radius)};
    return DrawArc(record, on, on, 0, 0);
}

int HookCircleOutline(DrawRecord* record)
{
    if (record)
        record->fill = 0;
    return HookCircle(record);
}

int HookPolyline(DrawRecord* record)
{
    if (!record || !record->host)
        return 1;
    if (!HasPoints(record, 1))
        return HostStatus(record);
    const auto& list = record->shape.points;
    CSelectedTools tools(record, false);
    if (Dashed())
    {
        DrawDashed(record, list.points, list.count);
    }
    else
    {
        Polyline(record->host->dc, list.points, list.count);
        // Polyline does not move the current position. Moving to the last point leaves it where
        // the line hook's LineTo would leave it.
        MoveToEx(record->host->dc, list.points[list.count - 1].x, list.points[list.count - 1].y, nullptr);
    }
    return HostStatus(record);
}

int HookPolygon(DrawRecord* record)
{
    if (!record || !record->host)
        return 1;
    if (!HasPoints(record, 1))
        return HostStatus(record);
    CSelectedTools tools(record, true);
    // Under ALTERNATE, areas of a self-crossing polygon that are enclosed an even number of times
    // stay unfilled.
    SetPolyFillMode(record->host->dc, ALTERNATE);
    Polygon(record->host->dc, record->shape.points.points, record->shape.points.count);
    return HostStatus(record);
}

int HookHidePolygon(DrawRecord* record)
{
    if (!record || !record->host)
        return 1;
    // Both colour fields take the background index for the fill, and afterwards both take the
    // value colorIndexCopy had.
    int kept = record->colorIndexCopy;
    record->colorIndex = record->colorIndexCopy = record->host->backgroundIndex;
    int status = HookPolygon(record);
    record->colorIndex = record->colorIndexCopy = kept;
    return status;
}

int HookTriangleStrip(DrawRecord* record)
{
    if (!record || !record->host)
        return 1;
    if (!HasPoints(record, 3))
        return HostStatus(record);
    const POINT* points = record->shape.points.points;
    CSelectedTools tools(record, true);
    SetPolyFillMode(record->host->dc, ALTERNATE);
    // Triangle i is made of points i-2, i-1 and i, so five points give three triangles. Each is
    // filled and outlined on its own, so shared edges are stroked by both triangles.
    for (int i = 2; i < record->shape.points.count; ++i)
        Polygon(record->host->dc, points + i - 2, 3);
    return HostStatus(record);
}

int HookHighlightPolygon(DrawRecord* record)
{
    if (!record || !record->host)
        return 1;
    if (!HasPoints(record, 1))
        return HostStatus(record);
    HostRecord& host = *record->host;
    const int count = record->shape.points.count;
    const POINT* points = record->shape.points.points;

    long long minX = points[0].x, maxX = minX, minY = points[0].y, maxY = minY;
    for (int i = 1; i < count; ++i)
    {
        minX = std::min<long long>(minX, points[i].x), maxX = std::max<long long>(maxX, points[i].x);
        minY = std::min<long long>(minY, points[i].y), maxY = std::max<long long>(maxY, points[i].y);
    }
    const long long w = maxX - minX, h = maxY - minY;
    // A box wider or taller than 32767 is skipped and only the status is returned. The box spans
    // max minus min, so the rightmost column and bottom row of points lie outside it.
    if (w > kMaxHighlightSide || h > kMaxHighlightSide)
        return HostStatus(record);

    std::vector<POINT> moved;
    std::vector<uint8_t> pattern;
    // CreateBitmap wants each row padded to 16 bits: a width of 20 gives (20 + 15) / 16 = 2 words,
    // which is 4 bytes.
    const size_t rowBytes = size_t((w + 15) / 16) * 2;
    try
    {
        moved.resize(size_t(count));
        pattern.resize(rowBytes * size_t(h));
    }
    catch (const std::bad_alloc&)
    {
        return HostStatus(record);
    }
    for (int i = 0; i < count; ++i)
        moved[size_t(i)] = {LONG(points[i].x - minX), LONG(points[i].y - minY)};
    // A 0 bit takes the colour: every fourth pixel on rows 0 and 2 of each
    // four, shifted by two between them.
    for (long long r = 0; r < h; ++r)
    {
        uint8_t fill = r % 4 == 0 ? 0x77 : r % 4 == 2 ? 0xDD : 0xFF;
        std::fill_n(pattern.begin() + ptrdiff_t(size_t(r) * rowBytes), rowBytes, fill);
    }

    // Outside a paint, the host's context is replaced by the window's own for this call; at the
    // end it is released and the saved context is put back.
    const bool borrowed = host.painting == 0;
    HDC savedTarget = host.dc;
    if (borrowed)
        host.dc = GetDC(host.window);
    HDC target = host.dc;
    const int x = int(minX), y = int(minY), width = int(w), height = int(h);

    HBITMAP maskA = CreateBitmap(width, height, 1, 1, pattern.data());
    HBITMAP maskB = CreateBitmap(width, height, 1, 1, nullptr);
    HBITMAP maskC = CreateBitmap(width, height, 1, 1, nullptr);
    // The colours are combined in true colour: on a target of palette
    // indexes (the 8-bit back buffer) the raster operations would work on
    // the indexes, and the mask would become indexes 0 and 1, not all bits.
    HBITMAP filled = TrueColorBitmap(width, height), result = TrueColorBitmap(width, height);
    HDC dcA = CreateCompatibleDC(target), dcB = CreateCompatibleDC(target), dcC = CreateCompatibleDC(target),
        dcD = CreateCompatibleDC(target), dcE = CreateCompatibleDC(target);
    HGDIOBJ oldA = SelectObject(dcA, maskA), oldB = SelectObject(dcB, maskB), oldC = SelectObject(dcC, maskC),
            oldD = SelectObject(dcD, filled), oldE = SelectObject(dcE, result);

    // B: the polygon 0 in 1.
    PatBlt(dcB, 0, 0, width, height, WHITENESS);
    HGDIOBJ oldBrushB = SelectObject(dcB, GetStockObject(BLACK_BRUSH));
    HGDIOBJ oldPenB = SelectObject(dcB, GetStockObject(NULL_PEN));
    SetPolyFillMode(dcB, ALTERNATE);
    Polygon(dcB, moved.data(), count);
    SelectObject(dcB, oldPenB);
    SelectObject(dcB, oldBrushB);
    // C = ((1 xor A) and B) xor A: the pattern inside the polygon, 1 outside; then A = C.
    PatBlt(dcC, 0, 0, width, height, WHITENESS);
    // Per bit: outside the polygon B is 1, and ((1 xor A) and 1) xor A gives 1. Inside, B is 0,
    // and 0 xor A gives A's pattern bit.
    BitBlt(dcC, 0, 0, width, height, dcA, 0, 0, SRCINVERT);
    BitBlt(dcC, 0, 0, width, height, dcB, 0, 0, SRCAND);
    BitBlt(dcC, 0, 0, width, height, dcA, 0, 0, SRCINVERT);
    BitBlt(dcA, 0, 0, width, height, dcC, 0, 0, SRCCOPY);

    // D: the target under the polygon's box, the polygon filled in the colour.
    COLORREF color = host.palette ? host.palette->GetColor(record->colorIndex) : 0;
    BitBlt(dcD, 0, 0, width, height, target, x, y, SRCCOPY);
    HBRUSH brush = CreateSolidBrush(color);
    HPEN pen = CreatePen(PS_NULL, 0, color);
    HGDIOBJ oldBrushD = SelectObject(dcD, brush), oldPenD = SelectObject(dcD, pen);
    SetPolyFillMode(dcD, ALTERNATE);
    Polygon(dcD, moved.data(), count);
    SelectObject(dcD, oldBrushD);
    SelectObject(dcD, oldPenD);

    // ((target xor D) and A) xor D: where A is 0 the target takes D, elsewhere
    // it keeps its own; then the box goes back.
    BitBlt(dcE, 0, 0, width, height, target, x, y, SRCCOPY);
    // A monochrome source blitted into a colour context takes the text colour for 0 bits and the
    // background colour for 1 bits. With black and white set here, A becomes all-zero and all-one
    // pixels.
    SetTextColor(dcE, RGB(0, 0, 0));
    SetBkColor(dcE, RGB(255, 255, 255));
    BitBlt(dcE, 0, 0, width, height, dcD, 0, 0, SRCINVERT);
    // Per pixel: where A is 0, ((T xor D) and 0) xor D gives D; where A is 1, T xor D xor D gives
    // back T.
    BitBlt(dcE, 0, 0, width, height, dcA, 0, 0, SRCAND);
    BitBlt(dcE, 0, 0, width, height, dcD, 0, 0, SRCINVERT);
    BitBlt(target, x, y, width, height, dcE, 0, 0, SRCCOPY);

    // Bitmaps are deselected before anything is deleted, because GDI objects still selected into a
    // context are not deleted.
    SelectObject(dcA, oldA), SelectObject(dcB, oldB), SelectObject(dcC, oldC), SelectObject(dcD, oldD);
    SelectObject(dcE, oldE);
    DeleteDC(dcA), DeleteDC(dcB), DeleteDC(dcC), DeleteDC(dcD), DeleteDC(dcE);
    DeleteObject(maskA), DeleteObject(maskB), DeleteObject(maskC), DeleteObject(filled), DeleteObject(result);
    DeleteObject(brush), DeleteObject(pen);
    if (borrowed)
    {
        ReleaseDC(host.window, target);
        host.dc = savedTarget;
    }
    return HostStatus(record);
}

int HookClipRegion(DrawRecord* record)
{
    if (!record || !record->host)
        return 1;
    HDC dc = record->host->dc;
    std::vector<POINT> points;
    if (HasPoints(record, 1))
        points.assign(record->shape.points.points, record->shape.points.points + record->shape.points.count);
    // For a view, the points are shifted by minus the window origin, since clip regions are given
    // in device units.
    if (record->host->view)
    {
        POINT origin = {};
        GetWindowOrgEx(dc, &origin);
        for (POINT& p : points)
            p = {Offset(p.x, -static_cast<long long>(origin.x)),
                 Offset(p.y, -static_cast<long long>(origin.y))};
    }
    // Fewer than three points give no region.
    HRGN region =
        points.size() > 2 ? CreatePolygonRgn(points.data(), int(points.size()), ALTERNATE) : nullptr;
    int mode = RGN_COPY;
    switch (record->clipMode)
    {
        // Mode 1 drops any region, so ExtSelectClipRgn gets null with RGN_COPY, which removes the
        // clipping.
        case 1:
            if (region)
                DeleteObject(region);
            region = nullptr;
            break;
        case 2:
            mode = RGN_AND;
            break;
        case 3:
            mode = RGN_OR;
            break;
        case 4:
            mode = RGN_XOR;
            break;
        case 5:
            mode = RGN_DIFF;
            break;
        // Mode 0 and values outside 1 to 5 replace the clip with the region.
        default:
            break;
    }
    ExtSelectClipRgn(dc, region, mode);
    // The context keeps its own copy of the clip, so the region can be deleted right away.
    if (region)
        DeleteObject(region);
    return HostStatus(record);
}

int HookVertRuns(DrawRecord* record)
{
    return DrawRuns<true>(record);
}

int HookHorzRuns(DrawRecord* record)
{
    return DrawRuns<false>(record);
}

int HookVertColorRuns(DrawRecord* record)
{
    return DrawColorRuns<true>(record);
}

int HookHorzColorRuns(DrawRecord* record)
{
    return DrawColorRuns<false>(record);
}
