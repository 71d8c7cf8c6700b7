/*
 * Bridges world coordinates, in which the page is the unit square, and the pixels of the device
 * drawing primitives through m_map. The map setters fill m_map and clear m_mapUnset; text, font,
 * caret, clip and shape calls map their arguments to device space, call the device form and map
 * any size back. Hit tests and geometry helpers work in device pixels against m_hitTolerance, with
 * 64-bit sums and SaturateToInt so far-off points clamp instead of overflowing. Point buffers for
 * polygons and polylines come from CKeptPoints and are given back after each draw.
 */
#include "canvas.h"
#include "kept_points_p.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

namespace
{
CLRect DeviceRect(LONG left, LONG top, LONG right, LONG bottom)
{
    return CLRect(CLRange::FromLimits(left, right), CLRange::FromLimits(top, bottom));
}

// Clamps to the int range instead of wrapping: 3000000000 becomes 2147483647 and -3000000000
// becomes -2147483648.
int SaturateToInt(int64_t value)
{
    return static_cast<int>(
        std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Device arithmetic of the arrowhead in 64 bits: its points may lie outside
// the window, and near the zoom cap sums of two coordinates leave 32 bits.
CLPoint DevicePoint(int64_t x, int64_t y)
{
    return CLPoint(SaturateToInt(x), SaturateToInt(y));
}

// A world arc with coinciding ends draws nothing, however it is drawn.
template <class DrawDeviceArc>
bool DrawWorldArc(const CCanvas& canvas, const CDRect& rect, const CDPoint& start, const CDPoint& end,
                  DrawDeviceArc drawDeviceArc)
{
    if (start == end)
        return false;
    CLRect deviceRect;
    CLPoint deviceStart;
    CLPoint deviceEnd;
    // Box and ends are mapped in one call, so the drawer receives the arc's device box together
    // with its device ends.
    canvas.MapArcToDevice(rect, start, end, deviceRect, deviceStart, deviceEnd);
    return drawDeviceArc(deviceRect, deviceStart, deviceEnd);
}
} // namespace

void CCanvas::CreateCaret(double& width, double& height, double angle)
{
    const CLPoint wanted = WorldSizeToDevice(CDPoint(width, height));
    // The device may make a caret of another size; the size actually made is mapped back and
    // written into width and height.
    const CLPoint made = CreateCaretDevice(wanted, angle);
    const CDRect world = DeviceToWorld(DeviceRect(0, 0, made.X(), made.Y()));
    width = world.Width();
    height = world.Height();
}

bool CCanvas::DrawText(const CDPoint& point, const char* text, int count, const CDRect& box)
{
    const CLPoint device = WorldToDevice(point);
    return DrawTextDevice(device.X(), device.Y(), text, count, WorldToDevice(box));
}

HFONT CCanvas::SelectFont(double height, const char* face)
{
    // The height becomes a world square at the origin, so the device font size follows the map's
    // scale.
    return SelectFontDevice(WorldToDevice(CDRect(CDPoint(0.0, 0.0), CDPoint(height, height))), face);
}

double CCanvas::FontHeight() const
{
    int height = 0;
    FontHeightDevice(height);
    // A negative reported height still yields a positive world height.
    height = std::abs(height);
    return DeviceToWorld(DeviceRect(0, 0, height, height)).Height();
}

void CCanvas::TextExtent(const char* text, int count, CDRect& extent) const
{
    CLRect device;
    TextExtentDevice(text, count, device);
    CDRect world = DeviceToWorld(device);
    // Moving the box's low corner to the origin leaves only the text's size.
    world -= world.LowCorner();
    extent = world;
}

CDRect CCanvas::HandleWorldRect() const
{
    // The world size of a device square built around (0.5, 0.5) with no margin, placed at the
    // origin.
    const CDRect square = DeviceToWorld(DeviceRectAround(CDPoint(0.5, 0.5), 0));
    return CDRect(CDPoint(0.0, 0.0), CDPoint(square.Width(), square.Height()));
}

void CCanvas::SetClipRect(const CDRect& rect)
{
    // An all-zero world box is sent as an all-zero device box rather than mapped, since mapping
    // would move it to wherever the world origin lands.
    if (rect == CDRect(CDPoint(0.0, 0.0), CDPoint(0.0, 0.0)))
        SetClipRectDevice(DeviceRect(0, 0, 0, 0));
    else
        SetClipRectDevice(WorldToDevice(rect));
}

void CCanvas::SetDeviceSize(const CLPoint& size)
{
    const LONG max = MaxDeviceCoordinate();
    // The extended map spans the device's whole coordinate range both ways, while the visible map
    // starts at pixel (0, 0).
    m_map.SetExtendedMapSize(DeviceRect(-max, -max, max, max));
    m_map.SetMapSize(DeviceRect(0, 0, size.X(), size.Y()));
    m_map.SetOrigin(CLPoint(0, 0));
    m_mapUnset = false;
}

void CCanvas::SetMapSize(const CLRect& rect)
{
    const LONG max = MaxDeviceCoordinate();
    m_map.SetExtendedMapSize(DeviceRect(-max, -max, max, max));
    m_map.SetMapSize(rect);
    m_map.SetOrigin(rect.LowCorner());
    m_mapUnset = false;
}

bool CCanvas::SetView(const COrientedRect& region)
{
    // On failure false is returned and m_mapUnset keeps its value.
    if (!m_map.TrySetViewRegion(region))
        return false;
    m_mapUnset = false;
    return true;
}

bool CCanvas::DrawPolygon(const std::vector<CDPoint>& points)
{
    // Fewer than two points draws nothing and returns false; DrawPolyline below has no such check.
    if (points.size() < 2)
        return false;
    // The buffer is given back after the device draw, whatever that draw returned.
    std::vector<CLPoint> device = CKeptPoints<CLPoint>::Take();
    for (const CDPoint& p : points)
        device.push_back(WorldToDevice(p));
    const bool drawn = DrawPolygon(device);
    CKeptPoints<CLPoint>::GiveBack(std::move(device));
    return drawn;
}

void CCanvas::DrawPolyline(const std::vector<CDPoint>& points)
{
    std::vector<CLPoint> device = CKeptPoints<CLPoint>::Take();
    for (const CDPoint& p : points)
        device.push_back(WorldToDevice(p));
    DrawPolyline(device);
    CKeptPoints<CLPoint>::GiveBack(std::move(device));
}

bool CCanvas::DrawArc(const CDRect& rect, const CDPoint& start, const CDPoint& end)
{
    // The lambda calls the device overload; DrawArcMove below differs only in which device call it
    // makes.
    return DrawWorldArc(*this, rect, start, end,
                        [this](const CLRect& r, const CLPoint& s, const CLPoint& e)
                        { return DrawArc(r, s, e); });
}

bool CCanvas::DrawArcMove(const CDRect& rect, const CDPoint& start, const CDPoint& end)
{
    return DrawWorldArc(*this, rect, start, end,
                        [this](const CLRect& r, const CLPoint& s, const CLPoint& e)
                        { return DrawArcMove(r, s, e); });
}

// A length is no point: a width read from a file (1e7 pages) lies far
// outside the mapped region, where points have no pixel. Within the region
// a length spans the pixels its ends land on, as drawing puts them; beyond
// it, and in the exact form, it is scaled by the map, and held to the
// device's whole range.
int CCanvas::WorldToDeviceLength(double length) const
{
    m_map.AssertValid();
    CLPoint a;
    CLPoint b;
    // MapPoint fails for points outside the mapped region, which sends the length to the exact
    // form. Example: if (0, 0) maps to (0, 0) and (0.5, 0.5) to (400, 300), the result is 300, the
    // smaller span.
    if (m_map.RegionMap().MapPoint(CDPoint(0.0, 0.0), a) &&
        m_map.RegionMap().MapPoint(CDPoint(length, length), b))
    {
        const int64_t dx = std::abs(int64_t{b.X()} - a.X());
        const int64_t dy = std::abs(int64_t{b.Y()} - a.Y());
        return SaturateToInt(std::min(dx, dy));
    }
    // The exact form never exceeds the extended map's larger side, so the cast to 64 bits stays in
    // range.
    return SaturateToInt(static_cast<int64_t>(WorldToDeviceLengthExact(length)));
}

double CCanvas::WorldToDeviceLengthExact(double length) const
{
    // The page's corners always lie inside the region: the zoom cap keeps them.
    const CDPoint a = WorldToDeviceExact(CDPoint(0.0, 0.0));
    const CDPoint b = WorldToDeviceExact(CDPoint(1.0, 1.0));
    // The smaller of the two axis scales is used, so the result fits the narrower scale of the
    // map.
    const double perUnit = std::min(std::fabs(b.X() - a.X()), std::fabs(b.Y() - a.Y()));
    const double scaled = std::fabs(length) * perUnit;
    // A NaN length yields 0; an infinite one yields the cap below.
    if (std::isnan(scaled))
        return 0.0;
    const CLRect extended = m_map.ExtendedMapSize();
    return std::min(scaled, static_cast<double>(std::max(extended.Width(), extended.Height())));
}

CDPoint CCanvas::UpVector() const
{
    const CLRect device = m_map.MapSize();
    // Left ends of the first and last device rows, mapped back; their difference points up the
    // screen in world terms and is scaled to unit length.
    const CDPoint top = DeviceToWorld(CLPoint(device.Left(), device.Top()));
    const CDPoint bottom = DeviceToWorld(CLPoint(device.Left(), device.Bottom() - 1));
    const CDPoint up = top - bottom;
    const double length = up.Length();
    if (length > 0.0 && std::isfinite(length))
        return up / length;
    // A view one pixel high has no height to measure: its turn tells.
    return COrientedRect::QuarterTurn(ViewAngle()).Apply(CDPoint(0.0, 1.0));
}

double CCanvas::DeviceAspect() const
{
    const CLPoint a = WorldToDevice(CDPoint(0.0, 0.0));
    const CLPoint b = WorldToDevice(CDPoint(1.0, 1.0));
    double width = std::fabs(static_cast<double>(b.X()) - a.X());
    double height = std::fabs(static_cast<double>(b.Y()) - a.Y());
    const double angle = ViewAngle().Degrees();
    // At a quarter or three-quarter turn world x runs along device y, so the two spans trade
    // places before dividing.
    if (angle == 90.0 || angle == 270.0)
        std::swap(width, height);
    return width / height;
}

bool CCanvas::HitTestEllipse(const CDPoint& point, const CDRect& rect, bool filled, double width) const
{
    // Tolerance and pen width are added to the growth on both axes.
    const CDPoint grow = ToleranceWorldSize() + width;
    CDRect outer = rect;
    outer.Inflate(grow / 2.0);
    CDPoint semiAxes(outer.Width() / 2.0, outer.Height() / 2.0);
    const CDPoint offset = point - outer.Centre();
    // Example: a box 1 wide with growth 0.1 gives an outer semi-axis of 0.55 and an inner one of
    // 0.45 along x, so a point 0.5 right of the centre lies between them and hits.
    if ((offset / semiAxes).Length() > 1.0)
        return false;
    if (filled)
        return true;
    // The inner ellipse lies half the growth inside the outline.
    semiAxes -= grow;
    return (offset / semiAxes).Length() >= 1.0;
}

bool CCanvas::HitTestArc(const CDPoint& point, const CDRect& rect, const CDPoint& start, const CDPoint& end,
                         double width) const
{
    if (start == end)
        return false;
    // The ring test runs first; the angle test then keeps only the part between the ends.
    if (!HitTestEllipse(point, rect, false, width))
        return false;
    const CDPoint centre = rect.Centre();
    // Angles are measured from the box centre in world coordinates, from the points themselves.
    auto direction = [&centre](const CDPoint& p)
    {
        const CDPoint v = p - centre;
        CAngle angle;
        angle.SetRadians(std::atan2(v.Y(), v.X()));
        return angle;
    };
    const CAngle a = direction(start);
    const CAngle b = direction(end);
    const CAngle p = direction(point);
    // Example: start at 350 and end at 10 degrees puts b below a, so a point at 5 degrees passes
    // through p <= b.
    if (b > a)
        return a <= p && p <= b;
    // The arc runs through 0 degrees.
    return p >= a || p <= b;
}

bool CCanvas::IsNear(const CDPoint& a, const CDPoint& b) const
{
    // The tolerance box is built around a in device space, and only b is mapped as a point into
    // it.
    return DeviceRectAround(a, m_hitTolerance).Contains(WorldToDevice(b));
}

bool CCanvas::HitTestSegment(const CDPoint& start, const CDPoint& end, const CDPoint& point,
                             double width) const
{
    // Half the pen width in pixels comes off the distance, so a wide line is hit across its whole
    // width.
    const int half = WorldToDeviceLength(width) / 2;
    const CLPoint s = WorldToDevice(start);
    const CLPoint e = WorldToDevice(end);
    const CLPoint p = WorldToDevice(point);
    const int ax = SaturateToInt(int64_t{e.X()} - s.X());
    const int ay = SaturateToInt(int64_t{e.Y()} - s.Y());
    const int bx = SaturateToInt(int64_t{p.X()} - s.X());
    const int by = SaturateToInt(int64_t{p.Y()} - s.Y());
    // The larger delta goes first, with x and y swapped when needed, so PointSegmentDistance
    // divides by the segment's major component.
    const int distance = std::abs(int64_t{ax}) > std::abs(int64_t{ay}) ? PointSegmentDistance(ax, ay, bx, by)
                                                                       : PointSegmentDistance(ay, ax, by, bx);
    // Done in 64 bits, so subtracting half from a saturated distance cannot overflow.
    return int64_t{distance} - half < m_hitTolerance;
}

int CCanvas::PointSegmentDistance(int x1, int y1, int x2, int y2)
{
    // In 64 bits: at the zoom cap device deltas reach 2^31, and their
    // products overflow 32 bits.
    const int64_t X1 = x1;
    const int64_t Y1 = y1;
    const int64_t X2 = x2;
    const int64_t Y2 = y2;
    // From HitTestSegment only a zero-length segment reaches here, and the distance is then the
    // larger of the point's offsets.
    if (X1 == 0)
        return SaturateToInt(std::max(std::abs(X2), std::abs(Y2)));
    // offset is the point's distance from the line across the major axis, with truncating
    // division; along is how far it lies past either end, negative inside. Example: segment (10,
    // 0) and point (5, 3) give across 2, along -5, so 2; point (15, 0) gives across -1, along 5,
    // so 5.
    const int64_t offset = (X2 * -Y1) / X1 + Y2;
    const int64_t across = std::abs(offset) - 1;
    const int64_t along = X1 > 0 ? std::max(-X2, X2 - X1) : std::max(X2, X1 - X2);
    return SaturateToInt(std::max(across, along));
}

bool CCanvas::ComputeArrowHead(const CDPoint& tip, const CDPoint& from, double width, CDPoint& lineEnd,
                               int type, std::vector<CDPoint>& points) const
{
    // Empty points or type 0 leaves both points and lineEnd untouched.
    if (points.empty() || type == 0)
        return false;
    const int deviceWidth = WorldToDeviceLength(width);
    const int minLength = WorldToDeviceLength(0.025);

    const CLPoint d1 = WorldToDevice(tip);
    const CLPoint d2 = WorldToDevice(from);
    const double dx = static_cast<double>(d1.X()) - d2.X();
    const double dy = static_cast<double>(d1.Y()) - d2.Y();
    const double angle = std::atan2(dy, dx);
    const double length = std::sqrt(dx * dx + dy * dy);

    // Type 2's head takes 90 percent of the shaft; every other type takes six pen widths, but at
    // least the device length of 0.025.
    const int64_t head = type == 2 ? point_rect_detail::TruncSaturated(length * 0.9)
                                   : std::max<int64_t>(int64_t{6} * deviceWidth, minLength);

    std::vector<CLPoint> device;
    device.reserve(points.size());
    for (const CDPoint& p : points)
        device.push_back(WorldToDevice(p));

    // A head longer than the shaft returns false with points and lineEnd unchanged.
    if (static_cast<double>(head) > length)
        return false;

    const double cosine = std::cos(angle);
    const double sine = std::sin(angle);
    // The base lies head pixels back from the tip along the shaft.
    const CLPoint base = DevicePoint(d1.X() - point_rect_detail::TruncSaturated(cosine * head),
                                     d1.Y() - point_rect_detail::TruncSaturated(sine * head));
    CDPoint end = DeviceToWorld(base);
    if (end.IsInUnitSquare())
        lineEnd = end;

    // Example: a 30-pixel head on a shaft pointing along +x gives c = 10 and s = 0, so barbs at
    // the base plus and minus (0, 10), and for types 5 and 6 the notch at the base plus (10, 0).
    const int64_t third = head / 3;
    const int64_t c = point_rect_detail::TruncSaturated(cosine * static_cast<double>(third));
    const int64_t s = point_rect_detail::TruncSaturated(sine * static_cast<double>(third));
    const int64_t tx = d1.X();
    const int64_t ty = d1.Y();
    const int64_t bx = base.X();
    const int64_t by = base.Y();

    // A head point that the list does not hold is the caller's mistake; it
    // is skipped rather than written past the list.
    auto set = [&device](size_t index, const CLPoint& p)
    {
        if (index < device.size())
            device[index] = p;
    };
    // Types 3 to 6 place the same barbs and tip as type 2 and differ from it in head length, with
    // 5 and 6 adding the notch; types above 6 set no points.
    if (type == 1)
    {
        // A stroke through the tip at 45 degrees to the line.
        set(0, DevicePoint(tx - c - s, ty - s + c));
        set(1, DevicePoint(tx + c + s, ty + s - c));
    }
    else if (type >= 2 && type <= 6)
    {
        set(0, DevicePoint(bx - s, by + c));
        set(1, d1);
        set(2, DevicePoint(bx + s, by - c));
        if (type >= 5)
        {
            // The notch: the shaft stops there instead of at the base.
            const CLPoint notch = DevicePoint(bx + c, by + s);
            set(3, notch);
            end = DeviceToWorld(notch);
            if (end.IsInUnitSquare())
                lineEnd = end;
        }
    }

    // Every entry goes back through device space, including those no branch set, so they return
    // snapped to pixels; all are written even when one leaves the page and false is returned.
    bool inPage = true;
    for (size_t i = 0; i < points.size(); ++i)
    {
        points[i] = DeviceToWorld(device[i]);
        if (!points[i].IsInUnitSquare())
            inPage = false;
    }
    return inPage;
}

void CCanvas::ConstrainSquare(const CDPoint& first, CDPoint& second, bool longer) const
{
    const CLRect device = WorldToDevice(CDRect(first, second));
    // longer picks the greater device side, otherwise the lesser: a box 40 wide and 25 high
    // becomes 40 by 40 pixels, or 25 by 25.
    const CLRange side = (device.Height() >= device.Width()) == longer ? device.YRange() : device.XRange();
    const CDRect square = DeviceToWorld(CLRect(side, side));
    const double w = square.Width();
    const double h = square.Height();
    // second keeps its direction from first on each axis; the result is square in pixels, not
    // necessarily in world units.
    second = CDPoint(first.X() > second.X() ? first.X() - w : first.X() + w,
                     first.Y() > second.Y() ? first.Y() - h : first.Y() + h);
}

bool CCanvas::IsLargeEnough(const std::vector<CDPoint>& points, int minimum) const
{
    // Only the first two points are measured; fewer than two fails.
    if (points.size() < 2)
        return false;
    const CLRect device = WorldToDevice(CDRect(points[0], points[1]));
    // Example with minimum 3: width plus height must reach 12, so a 5 by 6 box fails.
    return int64_t{device.Width()} + device.Height() >= int64_t{4} * minimum;
}

bool CCanvas::SameSettings(const CCanvas& other) const
{
    // Only these fields are compared; any other state of the canvas does not affect the result.
    return m_map == other.m_map && m_mapUnset == other.m_mapUnset && m_hitTolerance == other.m_hitTolerance &&
           m_handleSize == other.m_handleSize && m_backgroundColor == other.m_backgroundColor &&
           m_minPenWidth == other.m_minPenWidth && m_solidHalftone == other.m_solidHalftone &&
           m_monochrome == other.m_monochrome && m_stateFlag == other.m_stateFlag &&
           m_contrastColors == other.m_contrastColors;
}
