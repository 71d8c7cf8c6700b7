// The Windows canvas: wiring, pens and brushes, the straight primitives,
// software dashing, clipping, the coordinate probe and the palette pairing.

#include "win_canvas.h"

#include "kept_points_p.h"
#include "win_canvas_p.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

using win_canvas_detail::DeviceRect;
using win_canvas_detail::FromColorRef;
using win_canvas_detail::TruncToLong;

namespace
{
// The largest coordinate of a device that keeps 32-bit coordinates, and of
// one that keeps 16 bits.
constexpr int kWideCoordinate = 0x3FFFFFFF;
constexpr int kNarrowCoordinate = 0x7FFF;
// Beyond 16 bits: a 16-bit device cannot give it back.
constexpr int kProbeCoordinate = 0xFFFFFF;

UINT GdiPenStyle(int lineStyle)
{
    switch (lineStyle)
    {
        case 0:
            return PS_NULL;
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
            return PS_SOLID;
        case 6:
            return PS_INSIDEFRAME;
        default:
            return static_cast<UINT>(-1);
    }
}

UINT GdiBrushStyle(int fillStyle)
{
    switch (fillStyle)
    {
        case 0:
            return BS_NULL;
        case 1:
            return BS_SOLID;
        default:
            return static_cast<UINT>(-1);
    }
}

bool SamePen(const LOGPEN& a, const LOGPEN& b)
{
    return a.lopnStyle == b.lopnStyle && a.lopnWidth.x == b.lopnWidth.x && a.lopnWidth.y == b.lopnWidth.y &&
           a.lopnColor == b.lopnColor;
}

bool SameBrush(const LOGBRUSH& a, const LOGBRUSH& b)
{
    return a.lbStyle == b.lbStyle && a.lbColor == b.lbColor && a.lbHatch == b.lbHatch;
}

// v + by without wrapping at the ends of the LONG range.
LONG Offset(LONG v, int64_t by)
{
    return TruncToLong(static_cast<double>(int64_t{v} + by));
}

// The part [from, to] of the line from origin along the unit direction
// (ex, ey), of the given length, that lies inside the box; false when none.
bool PartInside(double originX, double originY, double ex, double ey, double length, double left, double top,
                double right, double bottom, double& from, double& to)
{
    from = 0.0;
    to = length;
    auto clip = [&from, &to](double origin, double direction, double low, double high)
    {
        if (direction == 0.0)
            return origin >= low && origin <= high;
        double a = (low - origin) / direction;
        double b = (high - origin) / direction;
        if (a > b)
            std::swap(a, b);
        from = std::max(from, a);
        to = std::min(to, b);
        return from <= to;
    };
    return clip(originX, ex, left, right) && clip(originY, ey, top, bottom);
}

// The lines of one drawing call, handed to GDI as they come or, where they
// go into pixels at once and no path takes them, gathered and drawn in one
// PolyPolyline: each as a polyline of its own, as its LineTo draws it, and
// the current position left where the MoveToEx and LineTo calls leave it.
class CWinCanvasLines
{
public:
    CWinCanvasLines(HDC hdc, bool gather) : m_hdc(hdc), m_gather(gather)
    {
        if (!m_gather)
            return;
        m_points = CKeptPoints<POINT>::Take();
        ::GetCurrentPositionEx(m_hdc, &m_position);
    }
    CWinCanvasLines(const CWinCanvasLines&) = delete;
    CWinCanvasLines& operator=(const CWinCanvasLines&) = delete;
    ~CWinCanvasLines()
    {
        if (m_gather)
            CKeptPoints<POINT>::GiveBack(std::move(m_points));
    }

    void MoveTo(LONG x, LONG y)
    {
        if (m_gather)
            m_position = {x, y};
        else
            ::MoveToEx(m_hdc, x, y, nullptr);
    }

    void LineTo(LONG x, LONG y)
    {
        if (!m_gather)
        {
            ::LineTo(m_hdc, x, y);
            return;
        }
        m_points.push_back(m_position);
        m_position = {x, y};
        m_points.push_back(m_position);
    }

    // Draws the lines gathered so far; before any other drawing, and at the end.
    void Flush()
    {
        if (!m_gather)
            return;
        if (!m_points.empty())
        {
            std::vector<DWORD> counts = CKeptPoints<DWORD>::Take();
            counts.resize(m_points.size() / 2, 2);
            ::PolyPolyline(m_hdc, m_points.data(), counts.data(), static_cast<DWORD>(counts.size()));
            CKeptPoints<DWORD>::GiveBack(std::move(counts));
            m_points.clear();
        }
        ::MoveToEx(m_hdc, m_position.x, m_position.y, nullptr);
    }

private:
    HDC m_hdc;
    bool m_gather;
    POINT m_position = {0, 0};
    std::vector<POINT> m_points;
};

} // namespace

// Wiring.

void CWinCanvas::AttachToWindow(HWND hwnd, HMODULE resourceModule, HDC drawContext, HDC measureContext)
{
    SetWindow(hwnd);
    SetResourceModule(resourceModule);
    RECT client = {0, 0, 0, 0};
    ::GetClientRect(hwnd, &client);
    SetDeviceSize(CLPoint(client.right - client.left, client.bottom - client.top));
    SetView(COrientedRect().UnitRect());
    SetSolidHalftone(true);
    SetDeviceContext(drawContext);
    BuildPaletteRemap();
    SetMeasureContext(measureContext);
}

void CWinCanvas::SetWindow(HWND hwnd)
{
    VASSERT_TEXT(hwnd != nullptr, "hWnd");
    m_hwnd = hwnd;
}

void CWinCanvas::SetDeviceContext(HDC hdc)
{
    m_hdc = hdc;
    m_graphicsMode = hdc != nullptr ? ::GetGraphicsMode(hdc) : -1;
    m_drawsAtOnce = hdc != nullptr && ::GetDeviceCaps(hdc, TECHNOLOGY) == DT_RASDISPLAY;
    if (hdc == nullptr)
        return;
    // A map sized before there was a context got the narrow range; the
    // device may keep more, and a wider range only lifts the zoom cap.
    const int max = MaxDeviceCoordinate();
    if (m_map.IsExtendedMapSizeSet() && m_map.ExtendedMapSize().Right() < max)
        m_map.SetExtendedMapSize(DeviceRect(-max, -max, max, max));
}

bool CWinCanvas::DibSection(DIBSECTION& section) const
{
    if (m_hdc == nullptr)
        return false;
    HGDIOBJ bitmap = ::GetCurrentObject(m_hdc, OBJ_BITMAP);
    return bitmap != nullptr &&
           ::GetObject(bitmap, sizeof section, &section) == static_cast<int>(sizeof section);
}

void CWinCanvas::BuildPaletteRemap()
{
    DIBSECTION section;
    if (!DibSection(section) || section.dsBm.bmBitsPixel != 8)
        return;
    RGBQUAD colours[256];
    const int count = static_cast<int>(::GetDIBColorTable(m_hdc, 0, 256, colours));
    const auto unpaired = static_cast<int16_t>(count);
    for (int i = 0; i < count; ++i)
        m_paletteRemap[i] = unpaired;
    auto pair = [this](int a, int b)
    {
        m_paletteRemap[a] = static_cast<int16_t>(b);
        m_paletteRemap[b] = static_cast<int16_t>(a);
    };

    // Each colour goes with one whose components are the complement of its
    // own, first closely, then only by their high bits. A colour taken once
    // is not taken again: the pairing must stay its own inverse, or a handle
    // inverted twice leaves a trace in the picture.
    for (const int mask : {0xFE, 0x80})
    {
        for (int i = 0; i < count; ++i)
        {
            if (m_paletteRemap[i] != unpaired)
                continue;
            const int red = ~colours[i].rgbRed & mask;
            const int green = ~colours[i].rgbGreen & mask;
            const int blue = ~colours[i].rgbBlue & mask;
            for (int k = 0; k < count; ++k)
            {
                if (k != i && m_paletteRemap[k] == unpaired && (colours[k].rgbRed & mask) == red &&
                    (colours[k].rgbGreen & mask) == green && (colours[k].rgbBlue & mask) == blue)
                {
                    pair(i, k);
                    break;
                }
            }
        }
    }

    // The rest go together, a bright colour with a dark one while there are
    // both; a last odd one keeps its colour.
    std::vector<int> bright;
    std::vector<int> dark;
    for (int i = 0; i < count; ++i)
    {
        if (m_paletteRemap[i] != unpaired)
            continue;
        const bool isBright = ((colours[i].rgbRed | colours[i].rgbGreen | colours[i].rgbBlue) & 0xF0) != 0;
        (isBright ? bright : dark).push_back(i);
    }
    size_t b = 0;
    size_t d = 0;
    for (; b < bright.size() && d < dark.size(); ++b, ++d)
        pair(bright[b], dark[d]);
    std::vector<int> rest(bright.begin() + static_cast<ptrdiff_t>(b), bright.end());
    rest.insert(rest.end(), dark.begin() + static_cast<ptrdiff_t>(d), dark.end());
    for (size_t i = 0; i + 1 < rest.size(); i += 2)
        pair(rest[i], rest[i + 1]);
    if (rest.size() % 2 == 1)
        pair(rest.back(), rest.back());
}

// Construction.

CWinCanvas::~CWinCanvas()
{
    if (m_ownLayerDC != nullptr)
    {
        EndLayer();
        return;
    }
    // Kept ones still selected stay with the context, as the last ones made do.
    ForgetKept(m_keptPens, m_hdc != nullptr ? ::GetCurrentObject(m_hdc, OBJ_PEN) : nullptr);
    ForgetKept(m_keptBrushes, m_hdc != nullptr ? ::GetCurrentObject(m_hdc, OBJ_BRUSH) : nullptr);
    ForgetKeptFonts();
    ForgetKeptOffscreen();
    win_canvas_detail::ClearGlyphPathCache();
    DestroyToolTips();
}

std::unique_ptr<CCanvas> CWinCanvas::Clone() const
{
    auto clone = std::make_unique<CWinCanvas>(*this);
    clone->SetMapUnset(true);
    clone->m_toolTipIds.clear();
    // A layer's contexts stay the layer's.
    clone->m_ownLayerDC = nullptr;
    clone->m_ownMeasureDC = nullptr;
    clone->m_glyphCache = nullptr;
    clone->m_windowCalls.clear();
    return clone;
}

int CWinCanvas::MaxDeviceCoordinate()
{
    if (m_maxCoordinate != 0)
        return m_maxCoordinate;
    // Nothing to ask yet: the narrow range keeps the zoom cap safe, and is
    // not remembered, so that the device is asked once it is there.
    if (m_hdc == nullptr)
        return kNarrowCoordinate;
    POINT position = {0, 0};
    ::GetCurrentPositionEx(m_hdc, &position);
    POINT points[2] = {{0, 0}, {0, 0}};
    BYTE types[2] = {0, 0};
    const bool probed = ::BeginPath(m_hdc) && ::MoveToEx(m_hdc, kProbeCoordinate, 0, nullptr) &&
                        ::LineTo(m_hdc, kProbeCoordinate, kProbeCoordinate) && ::EndPath(m_hdc) &&
                        ::GetPath(m_hdc, points, types, 2) >= 1;
    ::MoveToEx(m_hdc, position.x, position.y, nullptr);
    if (!probed)
        return kNarrowCoordinate;
    m_maxCoordinate = points[0].x == kProbeCoordinate ? kWideCoordinate : kNarrowCoordinate;
    return m_maxCoordinate;
}

// Pens and brushes.

void CWinCanvas::SelectDefaultPenBrush()
{
    if (m_hdc == nullptr)
        return;
    HPEN pen = ::CreatePen(PS_SOLID, 0, RGB(0, 0, 0));
    HBRUSH brush = ::CreateSolidBrush(RGB(127, 127, 127));
    m_oldPen = pen != nullptr ? ::SelectObject(m_hdc, pen) : nullptr;
    m_oldBrush = brush != nullptr ? ::SelectObject(m_hdc, brush) : nullptr;
    if (m_oldPen == nullptr && pen != nullptr)
        ::DeleteObject(pen);
    if (m_oldBrush == nullptr && brush != nullptr)
        ::DeleteObject(brush);
    m_keptPens.active = m_oldPen != nullptr;
    m_keptBrushes.active = m_oldBrush != nullptr;
    ::SetBkMode(m_hdc, TRANSPARENT);
}

void CWinCanvas::RestorePenBrush()
{
    HGDIOBJ pen = nullptr;
    HGDIOBJ brush = nullptr;
    if (m_oldPen != nullptr)
    {
        if ((pen = ::SelectObject(m_hdc, m_oldPen)) != nullptr)
            ::DeleteObject(pen);
    }
    if (m_oldBrush != nullptr)
    {
        if ((brush = ::SelectObject(m_hdc, m_oldBrush)) != nullptr)
            ::DeleteObject(brush);
    }
    ForgetKept(m_keptPens, pen);
    ForgetKept(m_keptBrushes, brush);
    ForgetKeptFonts();
    ForgetKeptOffscreen();
    m_oldPen = nullptr;
    m_oldBrush = nullptr;
}

CVColor CWinCanvas::GetBackgroundColor() const
{
    return FromColorRef(::GetBkColor(m_hdc));
}

CVColor CWinCanvas::SetTextColor(const CVColor& color)
{
    return FromColorRef(::SetTextColor(m_hdc, color.ColorRef()));
}

bool CWinCanvas::SetPen(const CVColor* color, int lineStyle, double width)
{
    LOGPEN selected = {0, {0, 0}, 0};
    HGDIOBJ current = m_hdc != nullptr ? ::GetCurrentObject(m_hdc, OBJ_PEN) : nullptr;
    if (const auto* kept = FindKept(m_keptPens, current))
        selected = kept->reported;
    else if (current != nullptr &&
             ::GetObject(current, sizeof selected, &selected) != static_cast<int>(sizeof selected))
        selected = {0, {0, 0}, 0};
    LOGPEN pen = selected;

    COLORREF value = 0;
    if (color != nullptr)
    {
        value = color->ColorRef();
        if (m_contrastColors)
            value = ContrastColor(value);
    }
    m_lineStyle = lineStyle;
    const double exact = WorldToDeviceLengthExact(width);
    m_devicePenWidth = TruncToLong(exact + 0.5);
    SetDashPattern(lineStyle, exact);

    if (color != nullptr && lineStyle != 0)
    {
        pen.lopnColor = value;
        pen.lopnStyle = GdiPenStyle(lineStyle);
        LONG deviceWidth = m_devicePenWidth;
        if (static_cast<unsigned int>(deviceWidth) < m_minPenWidth)
            deviceWidth = TruncToLong(m_minPenWidth);
        pen.lopnWidth.x = deviceWidth;
    }
    else
    {
        pen.lopnStyle = PS_NULL;
        pen.lopnWidth.x = 0;
    }
    if (SamePen(pen, selected))
        return false;
    return SelectNewPen(pen);
}

bool CWinCanvas::SetBrush(const CVColor* color, int fillStyle, bool exact)
{
    LOGBRUSH selected = {0, 0, 0};
    HGDIOBJ current = m_hdc != nullptr ? ::GetCurrentObject(m_hdc, OBJ_BRUSH) : nullptr;
    if (const auto* kept = FindKept(m_keptBrushes, current))
        selected = kept->reported;
    else if (current != nullptr &&
             ::GetObject(current, sizeof selected, &selected) != static_cast<int>(sizeof selected))
        selected = {0, 0, 0};
    LOGBRUSH brush = selected;

    if (color != nullptr && fillStyle != 0)
    {
        COLORREF value = color->ColorRef();
        if (!exact && m_contrastColors)
            value = ContrastColor(value);
        if (IsMonochrome())
            value = 0;
        brush.lbColor = value;
        brush.lbStyle = GdiBrushStyle(fillStyle);
    }
    else
    {
        brush.lbStyle = BS_NULL;
    }
    if (SameBrush(brush, selected))
        return false;
    return SelectNewBrush(brush);
}

template <class Logical>
const typename CWinCanvas::CKeptObjects<Logical>::Entry* CWinCanvas::FindKept(const CKeptObjects<Logical>& kept,
                                                                              HGDIOBJ handle)
{
    for (const auto& entry : kept.entries)
        if (entry.handle == handle)
            return &entry;
    return nullptr;
}

template <class Logical, class Make, class Same>
bool CWinCanvas::SelectMadeObject(CKeptObjects<Logical>& kept, const Logical& logical, Make make, Same same)
{
    if (m_hdc == nullptr)
        return false;
    HGDIOBJ object = nullptr;
    if (kept.active)
    {
        for (const auto& entry : kept.entries)
            if (same(entry.made, logical))
                object = entry.handle;
    }
    const bool made = object == nullptr;
    if (made && (object = make(logical)) == nullptr)
        return false;
    HGDIOBJ replaced = ::SelectObject(m_hdc, object);
    if (replaced == nullptr)
    {
        if (made)
            ::DeleteObject(object);
        return false;
    }
    if (FindKept(kept, replaced) == nullptr)
        ::DeleteObject(replaced);
    if (made && kept.active)
    {
        // What the object reports is what the next call compares with.
        Logical reported = {};
        if (::GetObject(object, sizeof reported, &reported) == static_cast<int>(sizeof reported))
        {
            typename CKeptObjects<Logical>::Entry entry = {logical, reported, object};
            if (kept.entries.size() < CKeptObjects<Logical>::kMost)
                kept.entries.push_back(entry);
            else
            {
                // The oldest goes: only the new one is selected.
                std::swap(kept.entries[kept.next], entry);
                kept.next = (kept.next + 1) % CKeptObjects<Logical>::kMost;
                ::DeleteObject(entry.handle);
            }
        }
    }
    return true;
}

template <class Logical>
void CWinCanvas::ForgetKept(CKeptObjects<Logical>& kept, HGDIOBJ except)
{
    for (const auto& entry : kept.entries)
        if (entry.handle != except)
            ::DeleteObject(entry.handle);
    kept.entries.clear();
    kept.next = 0;
    kept.active = false;
}

bool CWinCanvas::SelectNewPen(const LOGPEN& logPen)
{
    return SelectMadeObject(
        m_keptPens, logPen, [](const LOGPEN& pen) -> HGDIOBJ { return ::CreatePenIndirect(&pen); }, SamePen);
}

bool CWinCanvas::SelectNewBrush(const LOGBRUSH& logBrush)
{
    return SelectMadeObject(
        m_keptBrushes, logBrush, [](const LOGBRUSH& brush) -> HGDIOBJ { return ::CreateBrushIndirect(&brush); },
        SameBrush);
}

int CWinCanvas::PenWidth() const
{
    LOGPEN pen = {0, {0, 0}, 0};
    HGDIOBJ current = m_hdc != nullptr ? ::GetCurrentObject(m_hdc, OBJ_PEN) : nullptr;
    if (current == nullptr || ::GetObject(current, sizeof pen, &pen) != static_cast<int>(sizeof pen))
        return 0;
    return pen.lopnWidth.x;
}

COLORREF CWinCanvas::ContrastColor(COLORREF color) const
{
    const COLORREF background = m_backgroundColor.ColorRef();
    if (IsMonochrome())
        color = 0;
    if (color != background)
        return color;
    return background != RGB(0, 0, 0) ? RGB(0, 0, 0) : RGB(255, 255, 255);
}

void CWinCanvas::SetDashPattern(int lineStyle, double deviceWidth)
{
    double unit = deviceWidth * 0.5;
    if (!(unit >= 1.0))
        unit = 1.0;
    auto set = [this, unit](std::initializer_list<double> pattern)
    {
        m_dashCount = 0;
        for (const double element : pattern)
            m_dashLengths[m_dashCount++] = element * unit;
    };
    switch (lineStyle)
    {
        case 2:
            set({8, 6});
            break;
        case 3:
            set({2, 6});
            break;
        case 4:
            set({8, 6, 2, 6});
            break;
        case 5:
            set({8, 6, 2, 6, 2, 6});
            break;
        default:
            m_dashCount = 0;
            break;
    }
}

// Straight primitives.

bool CWinCanvas::MoveTo(const CLPoint& point, CLPoint* previous)
{
    if (m_dashCount > 0)
    {
        m_dashIndex = 0;
        m_dashCarry = 0.0;
        m_penDown = true;
        m_lastPoint = point;
    }
    POINT old = {0, 0};
    if (!::MoveToEx(m_hdc, point.X(), point.Y(), &old))
        return false;
    if (previous != nullptr)
        *previous = CLPoint(old.x, old.y);
    return true;
}

bool CWinCanvas::LineSegmentKeep(const CLPoint& start, const CLPoint& end, CLPoint* previous)
{
    if (start == end)
        return true;
    CLPoint before;
    if (!MoveTo(start, &before))
        return false;
    if (!LineTo(end))
    {
        MoveTo(before);
        return false;
    }
    if (previous != nullptr)
        *previous = before;
    return true;
}

bool CWinCanvas::LineTo(const CLPoint& point)
{
    if (m_dashCount > 0)
        return DashedLineTo(point);
    return ::LineTo(m_hdc, point.X(), point.Y()) != FALSE;
}

bool CWinCanvas::DrawLine(const CLPoint& start, const CLPoint& end)
{
    if (start == end)
        return true;
    BeginPathDraw();
    POINT position = {0, 0};
    ::GetCurrentPositionEx(m_hdc, &position);
    CLPoint previous(position.x, position.y);
    bool drawn = MoveTo(start, &previous);
    if (drawn)
        drawn = LineTo(end);
    MoveTo(previous);
    EndPathDraw(false);
    return drawn;
}

bool CWinCanvas::DrawLineSegment(const CLPoint& start, const CLPoint& end)
{
    return LineSegmentKeep(start, end, nullptr);
}

bool CWinCanvas::DrawRectangle(const CLRect& rect)
{
    const LONG left = rect.Left();
    const LONG top = rect.Top();
    const LONG right = rect.Right();
    const LONG bottom = rect.Bottom();
    if (m_dashCount > 0)
    {
        MoveTo(CLPoint(left, top));
        LineTo(CLPoint(left, bottom));
        LineTo(CLPoint(right, bottom));
        LineTo(CLPoint(right, top));
        LineTo(CLPoint(left, top));
        return true;
    }
    if (m_graphicsMode == GM_ADVANCED)
    {
        BeginPathDraw();
        const bool drawn = ::Rectangle(m_hdc, left, top, right, bottom) != FALSE;
        return EndPathDraw(true) && drawn;
    }
    ::BeginPath(m_hdc);
    ::MoveToEx(m_hdc, left, top, nullptr);
    ::LineTo(m_hdc, left, bottom);
    ::LineTo(m_hdc, right, bottom);
    ::LineTo(m_hdc, right, top);
    ::LineTo(m_hdc, left, top);
    if (!m_transformStack.empty())
        return EndPathDraw(true);
    ::EndPath(m_hdc);
    // Off screen the outline would stand out against the merge key.
    return (m_offscreenActive ? ::FillPath(m_hdc) : ::StrokeAndFillPath(m_hdc)) != FALSE;
}

void CWinCanvas::DrawPolyline(const std::vector<CLPoint>& points)
{
    if (points.size() < 2)
        return;
    if (m_dashCount > 0)
    {
        MoveTo(points.front());
        for (size_t i = 1; i < points.size(); ++i)
            LineTo(points[i]);
        return;
    }
    BeginPathDraw();
    CWinCanvasLines lines(m_hdc, GathersLines());
    lines.MoveTo(points.front().X(), points.front().Y());
    for (size_t i = 1; i < points.size(); ++i)
        lines.LineTo(points[i].X(), points[i].Y());
    lines.Flush();
    EndPathDraw(false);
}

bool CWinCanvas::DrawPolygon(const std::vector<CLPoint>& points)
{
    if (points.empty())
        return false;
    if (m_dashCount > 0)
    {
        MoveTo(points.front());
        for (size_t i = 1; i < points.size(); ++i)
            LineTo(points[i]);
        return LineTo(points.front());
    }
    std::vector<POINT> corners = CKeptPoints<POINT>::Take();
    for (const CLPoint& p : points)
        corners.push_back(POINT{p.X(), p.Y()});
    BeginPathDraw();
    const bool drawn = ::Polygon(m_hdc, corners.data(), static_cast<int>(corners.size())) != FALSE;
    CKeptPoints<POINT>::GiveBack(std::move(corners));
    return EndPathDraw(true) && drawn;
}

bool CWinCanvas::FillRectangle(const CLRect& rect)
{
    const int grow = PenWidth();
    const RECT area = {Offset(rect.Left(), -grow), Offset(rect.Top(), -grow), Offset(rect.Right(), grow),
                       Offset(rect.Bottom(), grow)};
    return ::FillRect(m_hdc, &area, static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH))) != 0;
}

bool CWinCanvas::ReservedDeviceOp(const CLPoint& first, const CLPoint& second)
{
    (void)first;
    (void)second;
    return false;
}

void CWinCanvas::SetClipRectDevice(const CLRect& rect)
{
    if (rect == DeviceRect(0, 0, 0, 0) || rect.Width() == 0 || rect.Height() == 0)
    {
        ::SelectClipRgn(m_hdc, nullptr);
        return;
    }
    POINT corners[2] = {{rect.Left(), rect.Top()}, {rect.Right(), rect.Bottom()}};
    ::LPtoDP(m_hdc, corners, 2);
    HRGN region = ::CreateRectRgn(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
    ::SelectClipRgn(m_hdc, region);
    ::DeleteObject(region);
}

// Software dashing.

bool CWinCanvas::DashClipBox(double& left, double& top, double& right, double& bottom)
{
    if (m_hdc == nullptr)
        return false;
    const bool transformed = !m_transformStack.empty();
    RECT clip = {0, 0, 0, 0};
    int kind = ERROR;
    if (transformed && m_graphicsMode == GM_ADVANCED)
    {
        // The box where the turned pieces land, not the world box of it.
        ::ModifyWorldTransform(m_hdc, nullptr, MWT_IDENTITY);
        kind = ::GetClipBox(m_hdc, &clip);
        ::SetWorldTransform(m_hdc, &m_transformStack.back());
    }
    else
    {
        kind = ::GetClipBox(m_hdc, &clip);
    }
    if (kind == ERROR || kind == NULLREGION)
        return false;

    // Far enough for the widest pen, the dots and the rounding of the
    // pieces' ends, even when a transform scales them up.
    double scale = 1.0;
    if (transformed)
    {
        const XFORM& x = m_transformStack.back();
        scale = std::max(1.0, std::hypot(double{x.eM11}, double{x.eM12}) +
                                  std::hypot(double{x.eM21}, double{x.eM22}));
    }
    const double pen = std::max(static_cast<double>(m_devicePenWidth), static_cast<double>(m_minPenWidth));
    const double margin = (pen + 4.0) * scale;
    left = clip.left - margin;
    top = clip.top - margin;
    right = clip.right + margin;
    bottom = clip.bottom + margin;
    if (!transformed)
        return true;

    // Back through the transform: the box of the points that land there.
    const XFORM& x = m_transformStack.back();
    const double det = double{x.eM11} * x.eM22 - double{x.eM12} * x.eM21;
    if (!std::isfinite(det) || det == 0.0)
    {
        const double far = std::numeric_limits<double>::infinity();
        left = top = -far;
        right = bottom = far;
        return true;
    }
    const double corners[4][2] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
    double minX = std::numeric_limits<double>::infinity();
    double minY = minX;
    double maxX = -minX;
    double maxY = -minX;
    for (const auto& corner : corners)
    {
        const double u = corner[0] - x.eDx;
        const double v = corner[1] - x.eDy;
        const double px = (u * x.eM22 - v * x.eM21) / det;
        const double py = (v * x.eM11 - u * x.eM12) / det;
        minX = std::min(minX, px);
        maxX = std::max(maxX, px);
        minY = std::min(minY, py);
        maxY = std::max(maxY, py);
    }
    left = minX;
    top = minY;
    right = maxX;
    bottom = maxY;
    return true;
}

// The pattern runs on from the last dashed line: an element left unfinished
// there is finished first. Pieces are drawn from pixel to pixel of the line,
// so that the same line is always dashed alike. Only the stretch of the line
// that can show is walked piece by piece: whole cycles of the pattern before
// and after it are stepped over, and pieces beside it only move the pen, so
// that a line that runs far outside the window (at a deep zoom, most of
// them) costs no more than the part of it that shows.
bool CWinCanvas::DashedLineTo(const CLPoint& point)
{
    const double lastX = m_lastPoint.X();
    const double lastY = m_lastPoint.Y();
    const double dx = std::fabs(point.X() - lastX);
    const double dy = std::fabs(point.Y() - lastY);
    const double length = std::sqrt(dx * dx + dy * dy);
    double ex = dx >= 1e-7 ? dx / length : 0.0;
    if (point.X() < lastX)
        ex = -ex;
    double ey = dy >= 1e-7 ? dy / length : 0.0;
    if (point.Y() < lastY)
        ey = -ey;
    auto at = [&](double distance)
    { return CLPoint(TruncToLong(ex * distance + lastX + 0.5), TruncToLong(ey * distance + lastY + 0.5)); };

    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
    double from = 0.0;
    double to = -1.0;
    const bool shows = DashClipBox(left, top, right, bottom) &&
                       PartInside(lastX, lastY, ex, ey, length, left, top, right, bottom, from, to);
    double cycle = 0.0;
    for (int i = 0; i < m_dashCount; ++i)
        cycle += m_dashLengths[i];

    CLPoint start = m_lastPoint;
    double distance = 0.0;
    bool done = false;
    CWinCanvasLines lines(m_hdc, GathersLines());
    // Ends the element that began at begin and ends at distance.
    auto finish = [&](double begin)
    {
        const CLPoint end = at(distance);
        if (m_penDown)
        {
            const bool dot =
                std::abs(int64_t{end.X()} - start.X()) < 2 && std::abs(int64_t{end.Y()} - start.Y()) < 2;
            if (!shows || distance < from || begin > to)
            {
                // Nothing of it shows: only the pen goes where drawing would
                // have left it.
                if (!dot)
                    lines.MoveTo(end.X(), end.Y());
                else if (m_devicePenWidth < 2)
                    lines.MoveTo(Offset(start.X(), 1), start.Y());
            }
            else if (!dot)
                lines.LineTo(end.X(), end.Y());
            else if (m_devicePenWidth >= 2)
            {
                lines.Flush();
                ::Ellipse(m_hdc, Offset(start.X(), -1), Offset(start.Y(), -1), Offset(start.X(), 1),
                          Offset(start.Y(), 1));
            }
            else
                lines.LineTo(Offset(start.X(), 1), start.Y());
        }
        else if (!done)
        {
            lines.MoveTo(end.X(), end.Y());
            start = end;
        }
        if (!done)
        {
            m_penDown = !m_penDown;
            m_dashIndex = (m_dashIndex + 1) % m_dashCount;
        }
    };

    if (m_dashCarry > 0.0)
    {
        if (m_dashCarry > length)
        {
            m_dashCarry -= length;
            distance = length;
            done = true;
        }
        else
        {
            distance = m_dashCarry;
            m_dashCarry = 0.0;
        }
        finish(0.0);
    }
    while (!done)
    {
        // Cycles are stepped over from the start of a dash, where the walk
        // would have moved the pen to after a gap.
        if (m_penDown && cycle > 0.0)
        {
            double target = -1.0;
            if (!shows || distance > to)
                target = length;
            else if (distance + cycle < from)
                target = from;
            double cycles = target > distance ? std::floor((target - distance) / cycle) : 0.0;
            if (cycles >= 1.0 && distance + cycles * cycle > target)
                cycles -= 1.0;
            if (cycles >= 1.0)
            {
                distance += cycles * cycle;
                start = at(distance);
                lines.MoveTo(start.X(), start.Y());
            }
        }
        const double begin = distance;
        distance += m_dashLengths[m_dashIndex];
        // An element that ends exactly at the end of the line is finished.
        if (distance > length)
        {
            m_dashCarry = distance - length;
            distance = length;
            done = true;
        }
        finish(begin);
    }
    lines.Flush();
    m_lastPoint = point;
    return true;
}
