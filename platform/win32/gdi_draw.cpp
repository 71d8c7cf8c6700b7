// Lines, curves and filled shapes, drawn or recorded into the context's path.

#include "gdi_p.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace gdi
{

namespace
{

constexpr double kPi = 3.14159265358979323846;

// A box shape's frame: the shape is laid out in (l, t, r, b) of some space and
// mapped to device pixels by m. In the compatible mode that space is the
// device with the right and bottom edges excluded; in the advanced mode it is
// the logical space, edges included.
struct BoxFrame
{
    Matrix m;
    double l = 0, t = 0, r = 0, b = 0;
};

// In compatible mode, the logical box (10, 10, 20, 15) under an identity mapping gives l 10, t 10,
// r 19, b 14, with the right and bottom edges dropped. A box that rounds to zero width keeps one
// pixel. f.m stays the identity there, since the frame is already in device pixels.
BoxFrame MakeBoxFrame(const Dc& dc, int l, int t, int r, int b)
{
    BoxFrame f;
    if (dc.m_state.graphicsMode == GM_COMPATIBLE)
    {
        double ax, ay, bx, by;
        dc.ToDevice(l, t, ax, ay);
        dc.ToDevice(r, b, bx, by);
        int x0 = RoundToInt(ax), y0 = RoundToInt(ay), x1 = RoundToInt(bx), y1 = RoundToInt(by);
        f.l = std::min(x0, x1);
        f.t = std::min(y0, y1);
        f.r = std::max(x0, x1) - 1;
        f.b = std::max(y0, y1) - 1;
        if (f.r < f.l)
            f.r = f.l;
        if (f.b < f.t)
            f.b = f.t;
        return f;
    }
    // In advanced mode the logical corners are only ordered, and m carries them to the device.
    f.m = dc.LogicalToDevice();
    f.l = std::min(l, r);
    f.r = std::max(l, r);
    f.t = std::min(t, b);
    f.b = std::max(t, b);
    return f;
}

// A point given in logical units, in the frame's space.
void FramePoint(const Dc& dc, const BoxFrame& f, int x, int y, double& ox, double& oy)
{
    // The frame's space is device pixels in compatible mode and logical units in advanced mode, so
    // a point is mapped only in compatible mode.
    if (dc.m_state.graphicsMode == GM_COMPATIBLE)
        dc.ToDevice(x, y, ox, oy);
    else
    {
        ox = x;
        oy = y;
    }
    (void)f;
}

// Gives a point's angle as seen from the box centre, after scaling the box to a unit circle and
// flipping y so that angles turn counter-clockwise on screen. Example: in the box 0..10 x 0..10,
// the point (10, 5) gives 0 and (5, 0) gives pi/2. A zero radius leaves that axis unscaled, and
// the centre itself gives 0.
double AngleOf(const BoxFrame& f, double x, double y)
{
    double cx = (f.l + f.r) / 2, cy = (f.t + f.b) / 2;
    double rx = (f.r - f.l) / 2, ry = (f.b - f.t) / 2;
    double ux = x - cx, uy = cy - y;
    if (rx > 0)
        ux /= rx;
    if (ry > 0)
        uy /= ry;
    if (ux == 0 && uy == 0)
        return 0;
    return std::atan2(uy, ux);
}

// Sweep from a0 to a1 in the arc direction; equal angles make a full turn.
double Sweep(double a0, double a1, bool clockwise)
{
    // Counter-clockwise sweeps end in (0, 2 pi] and clockwise sweeps in [-2 pi, 0). The 1e-12
    // slack makes nearly equal angles a full turn. Example: from 0 to pi/2 clockwise, s = pi/2
    // becomes -3 pi/2.
    double s = a1 - a0;
    if (!clockwise)
    {
        while (s <= 1e-12)
            s += 2 * kPi;
        while (s > 2 * kPi + 1e-12)
            s -= 2 * kPi;
    }
    else
    {
        while (s >= -1e-12)
            s -= 2 * kPi;
        while (s < -2 * kPi - 1e-12)
            s += 2 * kPi;
    }
    return s;
}

bool Clockwise(const Dc& dc)
{
    return dc.m_state.arcDirection == AD_CLOCKWISE;
}

} // namespace

// Appends the arc of the ellipse in box (l, t, r, b) from angle a0 through sweep, as cubic Béziers
// of at most a quarter turn each, mapped by m. The first point is a move when moveFirst is set;
// otherwise it is a line joining the figure so far. Example: a full turn makes 4 pieces of pi/2,
// with control distance k = 4/3 * tan(pi/8), about 0.552 of the radius.
void AppendArc(DevicePath& path, const Matrix& m, double l, double t, double r, double b, double a0,
               double sweep, bool moveFirst)
{
    double cx = (l + r) / 2, cy = (t + b) / 2, rx = (r - l) / 2, ry = (b - t) / 2;
    auto add = [&](double u, double v, BYTE type)
    {
        double x, y;
        // v is subtracted because angles go up the screen while y grows downward.
        m.Apply(cx + rx * u, cy - ry * v, x, y);
        path.Add(x, y, type);
    };
    // The 1e-9 slack keeps an exact quarter turn from rounding up into two pieces.
    int pieces = std::max(1, int(std::ceil(std::fabs(sweep) / (kPi / 2) - 1e-9)));
    double step = sweep / pieces;
    double k = 4.0 / 3.0 * std::tan(step / 4);
    add(std::cos(a0), std::sin(a0), moveFirst ? PT_MOVETO : PT_LINETO);
    for (int i = 0; i < pieces; ++i)
    {
        double s = a0 + step * i, e = s + step;
        double c0 = std::cos(s), s0 = std::sin(s), c1 = std::cos(e), s1 = std::sin(e);
        // The two control points lie on the tangents at the piece's two ends, k radii away from
        // them.
        add(c0 - k * s0, s0 + k * c0, PT_BEZIERTO);
        add(c1 + k * s1, s1 - k * c1, PT_BEZIERTO);
        add(c1, s1, PT_BEZIERTO);
    }
}

void AppendEllipse(DevicePath& path, const Matrix& m, double l, double t, double r, double b, bool clockwise)
{
    // Starts at angle 0, the rightmost point, and closes the figure.
    AppendArc(path, m, l, t, r, b, 0, clockwise ? -2 * kPi : 2 * kPi, true);
    path.Close();
}

bool RecordingPath(const Dc& dc)
{
    return dc.m_state.pathState == PathState::Open;
}

// The added figures are complete, so the next line or curve starts a fresh figure from the current
// position through PathContinue.
static void PathAddFigures(Dc& dc, const DevicePath& figures)
{
    dc.m_state.path.Append(figures);
    dc.m_state.pathFigureOpen = false;
}

// Continues the path's figure from the current position.
static void PathContinue(Dc& dc)
{
    if (dc.m_state.pathFigureOpen)
        return;
    double x, y;
    dc.ToDevice(dc.m_state.position.x, dc.m_state.position.y, x, y);
    dc.m_state.path.MoveTo(x, y);
    dc.m_state.pathFigureOpen = true;
}

// Records a call of points; while a path is open the current position stays
// where it was, for the path to take the figure on from there.
static bool RecordWithPath(Dc& dc, DWORD type, const POINT* pts, const BYTE* types, DWORD count)
{
    const POINT start = dc.m_state.position;
    if (!RecordPolyPoints(dc, type, pts, types, count))
        return false;
    if (RecordingPath(dc))
        dc.m_state.position = start;
    return true;
}

// Draws a closed outline filled with the brush and stroked with the pen.
static void FillAndStroke(Dc& dc, const DevicePath& path)
{
    FillDevicePath(dc, path, dc.m_state.polyFillMode, dc.m_state.brush);
    StrokeDevicePath(dc, path, dc.m_state.pen);
}

// Logical points as device pixels; a line's two, or a small polygon's
// corners (most calls), without taking room from the heap.
class CDevicePoints
{
public:
    CDevicePoints(const Dc& dc, const POINT* pts, size_t count) : CDevicePoints(dc.LogicalToDevice(), pts, count) {}
    CDevicePoints(const Matrix& m, const POINT* pts, size_t count) : m_count(count)
    {
        // More than eight points go to the heap vector, and m_points then points into it.
        if (count > std::size(m_few))
        {
            m_many.resize(count);
            m_points = m_many.data();
        }
        // A shift by whole pixels (the usual map) moves each point by exactly
        // as much: RoundToInt of a whole number is the number, held to its range.
        if (m.m11 == 1 && m.m12 == 0 && m.m21 == 0 && m.m22 == 1 && std::fabs(m.dx) <= 0x40000000 &&
            std::fabs(m.dy) <= 0x40000000 && m.dx == std::trunc(m.dx) && m.dy == std::trunc(m.dy))
        {
            // Each shifted coordinate is clamped to plus or minus 2^30.
            const auto shifted = [](LONG v, double by)
            { return LONG(std::clamp<int64_t>(int64_t{v} + int64_t(by), -0x40000000, 0x40000000)); };
            for (size_t i = 0; i < count; ++i)
                m_points[i] = {shifted(pts[i].x, m.dx), shifted(pts[i].y, m.dy)};
            return;
        }
        for (size_t i = 0; i < count; ++i)
        {
            double x, y;
            m.Apply(pts[i].x, pts[i].y, x, y);
            m_points[i] = {RoundToInt(x), RoundToInt(y)};
        }
    }
    // Copying is deleted because m_points may point into this object's own m_few, and a copy would
    // be left pointing at the original's array.
    CDevicePoints(const CDevicePoints&) = delete;
    CDevicePoints& operator=(const CDevicePoints&) = delete;

    const POINT* data() const { return m_points; }
    size_t size() const { return m_count; }

private:
    POINT m_few[8];
    std::vector<POINT> m_many;
    POINT* m_points = m_few;
    size_t m_count;
};

// Adds a figure of logical points to the path.
static void AddPolyPath(const Dc& dc, const POINT* pts, size_t count, bool closed, DevicePath& path)
{
    // The first point starts the figure with a move and each later point adds a line; closing adds
    // the edge back to the start.
    Matrix m = dc.LogicalToDevice();
    for (size_t i = 0; i < count; ++i)
    {
        double x, y;
        m.Apply(pts[i].x, pts[i].y, x, y);
        path.Add(x, y, i == 0 ? PT_MOVETO : PT_LINETO);
    }
    if (closed)
        path.Close();
}

static DevicePath PolyPath(const Dc& dc, const POINT* pts, size_t count, bool closed)
{
    DevicePath path;
    path.Reserve(count);
    AddPolyPath(dc, pts, count, closed, path);
    return path;
}

// Strokes an open polyline of logical points with the selected pen, the last
// pixel excluded as GDI does.
static void StrokeOpen(Dc& dc, const POINT* pts, size_t count)
{
    const Pen* pen = dc.m_state.pen;
    if (!pen || pen->Kind() == PS_NULL || count < 2)
        return;
    // One transform for the pen's width and the points.
    const Matrix m = dc.LogicalToDevice();
    // A cosmetic pen draws on whole device pixels, so the points are rounded once and passed with
    // the figure left open.
    if (PenIsCosmetic(m, pen))
    {
        const CDevicePoints device(m, pts, count);
        CosmeticPolyline(dc, device.data(), device.size(), false, false, pen);
        return;
    }
    StrokeDevicePath(dc, PolyPath(dc, pts, count, false), pen);
}

// As StrokeOpen strokes each of the polylines in turn, with the pen and the
// transform looked at once: dashes drawn one by one come this way, many at a time.
static void StrokeOpenPolylines(Dc& dc, const POINT* pts, const DWORD* counts, size_t polylines)
{
    const Pen* pen = dc.m_state.pen;
    if (!pen || pen->Kind() == PS_NULL)
        return;
    const Matrix m = dc.LogicalToDevice();
    // All polylines' points are mapped in one CDevicePoints, and their counts tell
    // CosmeticPolylines where each one ends. Wide pens stroke each polyline as its own path.
    size_t total = 0;
    for (size_t i = 0; i < polylines; ++i)
        total += counts[i];
    if (PenIsCosmetic(m, pen))
    {
        const CDevicePoints device(m, pts, total);
        CosmeticPolylines(dc, device.data(), counts, polylines, pen);
        return;
    }
    size_t k = 0;
    for (size_t i = 0; i < polylines; ++i)
    {
        StrokeDevicePath(dc, PolyPath(dc, pts + k, counts[i], false), pen);
        k += counts[i];
    }
}

// l, t, r, b are device pixels, with r and b exclusive. A printer, a context without a target, or
// a styled cosmetic pen goes through paths: a fill over the box, then an outline on the box shrunk
// by one pixel. Otherwise each row is rasterised directly.
static void DrawEllipseBox(Dc& dc, int l, int t, int r, int b)
{
    const Pen* pen = dc.m_state.pen;
    const Brush* brush = dc.m_state.brush;
    bool hasPen = pen && pen->Kind() != PS_NULL;
    bool cosmetic = hasPen && PenIsCosmetic(dc, pen);
    bool solidCosmetic = cosmetic && (pen->Kind() == PS_SOLID || pen->Kind() == PS_INSIDEFRAME);
    if (dc.IsPrinter() || !dc.Target() || (cosmetic && !solidCosmetic))
    {
        DevicePath fill;
        AppendEllipse(fill, Matrix{}, l, t, r, b, Clockwise(dc));
        FillDevicePath(dc, fill, ALTERNATE, brush);
        DevicePath outline;
        AppendEllipse(outline, Matrix{}, l, t, r - 1, b - 1, Clockwise(dc));
        StrokeDevicePath(dc, outline, pen);
        return;
    }
    Paint brushPaint = BrushPaint(dc, dc.Target(), brush);
    Paint penPaint = hasPen ? SolidPaint(dc, dc.Target(), PenColour(dc, pen)) : Paint{};
    RasterContext fill = MakeRaster(dc, brushPaint, dc.m_state.rop2);
    RasterContext edge = MakeRaster(dc, penPaint, dc.m_state.rop2);
    int y0 = std::max(t, fill.clip.y0 - 1), y1 = std::min(b, fill.clip.y1 + 1);
    for (int y = y0; y < y1; ++y)
    {
        int a, c;
        // EllipseRow gives the inclusive columns a..c that the ellipse covers on row y, or false
        // for an empty row.
        if (!EllipseRow(l, t, r, b, y, a, c))
            continue;
        if (!solidCosmetic)
        {
            if (!brushPaint.none)
                RasterSpan(fill, y, a, c + 1);
            continue;
        }
        // Pixels with a neighbour outside the ellipse form the outline.
        int ia = a + 1, ic = c - 1;
        int pa, pc;
        // The interior is where this row, shrunk by one pixel at each end, overlaps both
        // neighbouring rows. An empty neighbour leaves no interior, which makes the whole row
        // outline.
        if (EllipseRow(l, t, r, b, y - 1, pa, pc))
        {
            ia = std::max(ia, pa);
            ic = std::min(ic, pc);
        }
        else
            ic = ia - 1;
        if (EllipseRow(l, t, r, b, y + 1, pa, pc))
        {
            ia = std::max(ia, pa);
            ic = std::min(ic, pc);
        }
        else
            ic = ia - 1;
        // Example: a row spanning 10..30, with 12..28 above and 11..29 below, gives interior
        // 12..28 and outline pixels 10..11 and 29..30.
        if (ia > ic)
        {
            RasterSpan(edge, y, a, c + 1);
            continue;
        }
        if (!brushPaint.none)
            RasterSpan(fill, y, ia, ic + 1);
        RasterSpan(edge, y, a, ia);
        RasterSpan(edge, y, ic + 1, c + 1);
    }
    // Wide pens are stroked after all rows are filled, so the outline lies over the fill.
    if (hasPen && !cosmetic)
    {
        double w = PenDeviceWidth(dc, pen);
        // An inside-frame pen is inset by half its width so that it stays within the box; other
        // pens are inset by half a pixel. A 5-pixel inside-frame pen is inset 2.5.
        double inset = pen->Kind() == PS_INSIDEFRAME ? w / 2 : 0.5;
        DevicePath outline;
        // Stroke geometry is given in pixel-index space (strokes add half a pixel).
        AppendEllipse(outline, Matrix{}, l + inset - 0.5, t + inset - 0.5, r - inset - 0.5, b - inset - 0.5,
                      Clockwise(dc));
        StrokeDevicePath(dc, outline, pen);
    }
}

} // namespace gdi

using namespace gdi;

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old)
{
    Dc* dc = LookupDc(hdc);
    if (!dc)
        return FALSE;
    if (old)
        *old = dc->m_state.position;
    // The new position ends any open path figure, so the next line starts a new figure at this
    // point.
    dc->m_state.position = {x, y};
    if (dc->m_record)
        RecordShape(*dc, EMR_MOVETOEX, {x, y}, false);
    if (RecordingPath(*dc))
        dc->m_state.pathFigureOpen = false;
    return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y)
{
    Dc* dc = LookupDc(hdc);
    if (!dc)
        return FALSE;
    POINT pts[2] = {dc->m_state.position, {x, y}};
    if (dc->m_record)
    {
        // While recording without an open path, only the current position moves and nothing is
        // drawn.
        RecordLineTo(*dc, x, y);
        if (!RecordingPath(*dc))
        {
            dc->m_state.position = {x, y};
            return TRUE;
        }
    }
    if (RecordingPath(*dc))
    {
        // PathContinue runs before the position moves, so the figure begins at the old position.
        PathContinue(*dc);
        dc->m_state.position = {x, y};
        double dx, dy;
        dc->ToDevice(x, y, dx, dy);
        dc->m_state.path.LineTo(dx, dy);
        return TRUE;
    }
    dc->m_state.position = {x, y};
    // Strokes from the old position to the new one.
    StrokeOpen(*dc, pts, 2);
    return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* pts, int count)
{
    Dc* dc = LookupDc(hdc);
    // Polyline leaves the current position unchanged.
    if (!dc || !pts || count < 2)
        return FALSE;
    if (dc->m_record)
    {
        RecordPolyline(*dc, false, pts, count);
        if (!RecordingPath(*dc))
            return TRUE;
    }
    if (RecordingPath(*dc))
    {
        // Added as a figure of its own rather than joined to the current one.
        PathAddFigures(*dc, PolyPath(*dc, pts, size_t(count), false));
        return TRUE;
    }
    StrokeOpen(*dc, pts, size_t(count));
    return TRUE;
}

BOOL PolylineTo(HDC hdc, const POINT* pts, DWORD count)
{
    Dc* dc = LookupDc(hdc);
    if (!dc || !pts)
        return FALSE;
    // Zero points succeed without recording or drawing.
    if (count == 0)
        return TRUE;
    if (dc->m_record && !RecordWithPath(*dc, EMR_POLYLINETO16, pts, nullptr, count))
        return FALSE;
    if (dc->m_record && !RecordingPath(*dc))
        return TRUE;
    if (RecordingPath(*dc))
    {
        PathContinue(*dc);
        dc->m_state.path.AddMapped(dc->LogicalToDevice(), pts, count, PT_LINETO);
        dc->m_state.position = pts[count - 1];
        return TRUE;
    }
    // The current position is put first, so the first segment starts there; the position then
    // moves to the last point.
    std::vector<POINT> all;
    all.push_back(dc->m_state.position);
    all.insert(all.end(), pts, pts + count);
    StrokeOpen(*dc, all.data(), all.size());
    dc->m_state.position = pts[count - 1];
    return TRUE;
}

BOOL PolyPolyline(HDC hdc, const POINT* pts, const DWORD* counts, DWORD polylines)
{
    Dc* dc = LookupDc(hdc);
    if (!dc || !pts || !counts)
        return FALSE;
    // A count beyond an int's range is no polyline Polyline draws.
    bool drawable = true;
    // A single count below 2 fails the whole call before anything is drawn or recorded.
    for (DWORD i = 0; i < polylines; ++i)
    {
        if (counts[i] < 2)
            return FALSE;
        drawable = drawable && counts[i] <= DWORD(INT_MAX);
    }
    // The batched stroke serves only plain drawing. When recording or with an open path, Polyline
    // is called per polyline, so each is recorded and added as its own figure.
    if (drawable && !dc->m_record && !RecordingPath(*dc))
    {
        StrokeOpenPolylines(*dc, pts, counts, polylines);
        return TRUE;
    }
    size_t k = 0;
    for (DWORD i = 0; i < polylines; ++i)
    {
        Polyline(hdc, pts + k, int(counts[i]));
        k += counts[i];
    }
    return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* pts, int count)
{
    // Fewer than two points fail before PolyPolygon is reached.
    if (count < 2)
        return FALSE;
    return PolyPolygon(hdc, pts, &count, 1);
}

BOOL PolyPolygon(HDC hdc, const POINT* pts, const INT* counts, int polygons)
{
    Dc* dc = LookupDc(hdc);
    if (!dc || !pts || !counts || polygons <= 0)
        return FALSE;
    for (int i = 0; i < polygons; ++i)
    {
        if (counts[i] < 2)
            return FALSE;
    }
    if (dc->m_record)
    {
        // A single polygon is recorded as a closed polyline.
        if (polygons == 1)
            RecordPolyline(*dc, true, pts, counts[0]);
        else
            RecordPolyPolygon(*dc, pts, counts, polygons);
        if (!RecordingPath(*dc))
            return TRUE;
    }
    // Kept from call to call (markup draws thousands of small polygons),
    // unless a large one made it large.
    thread_local DevicePath path;
    path.Clear();
    size_t k = 0;
    for (int i = 0; i < polygons; ++i)
    {
        AddPolyPath(*dc, pts + k, size_t(counts[i]), true, path);
        k += size_t(counts[i]);
    }
    if (RecordingPath(*dc))
    {
        PathAddFigures(*dc, path);
    }
    else
    {
        FillDevicePath(*dc, path, dc->m_state.polyFillMode, dc->m_state.brush);
        const Pen* pen = dc->m_state.pen;
        // With a cosmetic pen, each polygon's outline is drawn as a closed pixel polyline; other
        // pens stroke the shared path.
        if (pen && pen->Kind() != PS_NULL && PenIsCosmetic(*dc, pen))
        {
            k = 0;
            for (int i = 0; i < polygons; ++i)
            {
                const CDevicePoints device(*dc, pts + k, size_t(counts[i]));
                CosmeticPolyline(*dc, device.data(), device.size(), true, false, pen);
                k += size_t(counts[i]);
            }
        }
        else
            StrokeDevicePath(*dc, path, pen);
    }
    // Capacity above 4096 coordinates is released, so one large polygon does not keep its memory
    // in the thread.
    if (path.m_x.capacity() > 4096)
        path = DevicePath();
    return TRUE;
}

// The four corners as one closed figure: from the top right, or from the top left when clockwise.
static void AppendBox(DevicePath& path, const Matrix& m, double l, double t, double r, double b,
                      bool clockwise)
{
    double xs[4] = {r, l, l, r}, ys[4] = {t, t, b, b};
    if (clockwise)
    {
        std::swap(xs[0], xs[1]);
        std::swap(xs[2], xs[3]);
    }
    for (int i = 0; i < 4; ++i)
    {
        double x, y;
        m.Apply(xs[i], ys[i], x, y);
        path.Add(x, y, i == 0 ? PT_MOVETO : PT_LINETO);
    }
    path.Close();
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom)
{
    Dc* dc = LookupDc(hdc);
    if (!dc)
        return FALSE;
    if (dc->m_record)
    {
        RecordShape(*dc, EMR_RECTANGLE, {left, top, right, bottom}, true);
        if (!RecordingPath(*dc))
            return TRUE;
    }
    BoxFrame f = MakeBoxFrame(*dc, left, top, right, bottom);
    DevicePath path;
    AppendBox(path, f.m, f.l, f.t, f.r, f.b, Clockwise(*dc));
    if (RecordingPath(*dc))
    {
        PathAddFigures(*dc, path);
        return TRUE;
    }
    Matrix m = dc->LogicalToDevice();
    const Pen* pen = dc->m_state.pen;
    bool hasPen = pen && pen->Kind() != PS_NULL;
    // Rotated or sheared mappings, and printers, draw the box as a path, filled and then stroked.
    if (!m.AxisAligned() || dc->IsPrinter())
    {
        FillAndStroke(*dc, path);
        return TRUE;
    }
    // Axis-aligned: pixels [L, R) x [T, B).
    int L, T, R, B;
    // In compatible mode the frame has already dropped the right and bottom edges, so adding 1
    // restores exclusive bounds. In advanced mode the mapped corners are rounded and 1 is added so
    // both edges are included. Example: Rectangle(0, 0, 10, 10) under identity in compatible mode
    // gives L 0, R 10, and without a pen the fill covers columns 0 to 8.
    if (dc->m_state.graphicsMode == GM_COMPATIBLE)
    {
        L = int(f.l);
        T = int(f.t);
        R = int(f.r) + 1;
        B = int(f.b) + 1;
    }
    else
    {
        double ax, ay, bx, by;
        m.Apply(f.l, f.t, ax, ay);
        m.Apply(f.r, f.b, bx, by);
        L = RoundToInt(std::min(ax, bx));
        T = RoundToInt(std::min(ay, by));
        R = RoundToInt(std::max(ax, bx)) + 1;
        B = RoundToInt(std::max(ay, by)) + 1;
    }
    Paint brush = BrushPaint(*dc, dc->Target(), dc->m_state.brush);
    int rop2 = dc->m_state.rop2;
    if (!hasPen)
    {
        // Without a pen GDI leaves out the right column and the bottom row.
        FillDeviceRect(*dc, L, T, R - 1, B - 1, brush, rop2);
        return TRUE;
    }
    if (PenIsCosmetic(*dc, pen))
    {
        // The brush fills strictly inside the one-pixel outline, which runs through columns L and
        // R - 1 and rows T and B - 1.
        FillDeviceRect(*dc, L + 1, T + 1, R - 1, B - 1, brush, rop2);
        // A box one pixel wide or tall is drawn as an open run through three corners rather than
        // as a closed loop.
        POINT corners[4] = {{L, T}, {R - 1, T}, {R - 1, B - 1}, {L, B - 1}};
        // Sides reach 2^30 either way.
        if (SpanOf(L, R) == 1 || SpanOf(T, B) == 1)
            CosmeticPolyline(*dc, corners, 3, false, true, pen);
        else
            CosmeticPolyline(*dc, corners, 4, true, false, pen);
        return TRUE;
    }
    double w = PenDeviceWidth(*dc, pen);
    // An inside-frame pen is inset so its whole width stays within [L, R) x [T, B); a width of 5
    // gives an inset of 2. Other pens are centred on the outer pixel row and column.
    double inset = pen->Kind() == PS_INSIDEFRAME ? w / 2 - 0.5 : 0;
    double l = L + inset, t = T + inset, r = R - 1 - inset, b = B - 1 - inset;
    DevicePath outline;
    AppendBox(outline, Matrix{}, l, t, r, b, false);
    DevicePath interior;
    // The interior is shifted half a pixel, from pixel-index space to pixel-edge space, to line up
    // with the stroke's half-pixel convention.
    AppendBox(interior, Matrix{}, l + 0.5, t + 0.5, r + 0.5, b + 0.5, false);
    FillDevicePath(*dc, interior, ALTERNATE, dc->m_state.brush);
    StrokeDevicePath(*dc, outline, pen);
    return TRUE;
}

static void RoundRectPath(DevicePath& path, const Matrix& m, double l, double t, double r, double b, double w,
                          double h)
{
    // Corner radii are half the given ellipse width and height, capped at half the box: a width of
    // 20 in a 100-wide box gives rx 10. A zero radius draws a plain box.
    double rx = std::min(std::fabs(w) / 2, (r - l) / 2), ry = std::min(std::fabs(h) / 2, (b - t) / 2);
    if (rx <= 0 || ry <= 0)
    {
        AppendBox(path, m, l, t, r, b, false);
        return;
    }
    const double q = kPi / 2;
    // Quarter arcs go counter-clockwise from the top right, and each arc after the first is joined
    // to the previous one by a straight side.
    AppendArc(path, m, r - 2 * rx, t, r, t + 2 * ry, 0, q, true);      // top right
    AppendArc(path, m, l, t, l + 2 * rx, t + 2 * ry, q, q, false);     // top left
    AppendArc(path, m, l, b - 2 * ry, l + 2 * rx, b, 2 * q, q, false); // bottom left
    AppendArc(path, m, r - 2 * rx, b - 2 * ry, r, b, 3 * q, q, false); // bottom right
    path.Close();
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height)
{
    Dc* dc = UnrecordedDc(hdc, "RoundRect");
    if (!dc)
        return FALSE;
    BoxFrame f = MakeBoxFrame(*dc, left, top, right, bottom);
    Matrix scale = dc->LogicalToDevice();
    double w = width, h = height;
    // In compatible mode the frame is in device pixels, so the corner sizes are scaled by the
    // mapping's axis scales to match.
    if (dc->m_state.graphicsMode == GM_COMPATIBLE)
    {
        w *= std::fabs(scale.m11);
        h *= std::fabs(scale.m22);
    }
    DevicePath path;
    RoundRectPath(path, f.m, f.l, f.t, f.r, f.b, w, h);
    if (RecordingPath(*dc))
    {
        PathAddFigures(*dc, path);
        return TRUE;
    }
    FillAndStroke(*dc, path);
    return TRUE;
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom)
{
    Dc* dc = LookupDc(hdc);
    if (!dc)
        return FALSE;
    if (dc->m_record)
    {
        RecordShape(*dc, EMR_ELLIPSE, {left, top, right, bottom}, true);
        if (!RecordingPath(*dc))
            return TRUE;
    }
    BoxFrame f = MakeBoxFrame(*dc, left, top, right, bottom);
    if (RecordingPath(*dc))
    {
        DevicePath path;
        AppendEllipse(path, f.m, f.l, f.t, f.r, f.b, Clockwise(*dc));
        PathAddFigures(*dc, path);
        return TRUE;
    }
    Matrix m = dc->LogicalToDevice();
    if (dc->m_state.graphicsMode == GM_COMPATIBLE)
    {
        // Adding 1 restores the exclusive right and bottom bounds that MakeBoxFrame dropped.
        DrawEllipseBox(*dc, int(f.l), int(f.t), int(f.r) + 1, int(f.b) + 1);
        return TRUE;
    }
    // In advanced mode, an axis-aligned mapping still rasterises directly: the mapped corners are
    // rounded and both edges included. Any other mapping falls through to a path.
    if (m.AxisAligned())
    {
        double ax, ay, bx, by;
        m.Apply(f.l, f.t, ax, ay);
        m.Apply(f.r, f.b, bx, by);
        DrawEllipseBox(*dc, RoundToInt(std::min(ax, bx)), RoundToInt(std::min(ay, by)),
                       RoundToInt(std::max(ax, bx)) + 1, RoundToInt(std::max(ay, by)) + 1);
        return TRUE;
    }
    DevicePath path;
    AppendEllipse(path, f.m, f.l, f.t, f.r, f.b, Clockwise(*dc));
    FillAndStroke(*dc, path);
    return TRUE;
}

namespace
{

// Open is a stand-alone arc. OpenFromPosition joins the arc to the current position and moves that
// position to the arc's end. Pie adds a line to the centre. Chord closes the arc straight across.
enum class ArcKind
{
    Open,
    OpenFromPosition,
    Pie,
    Chord
};

BOOL ArcShape(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye, ArcKind kind)
{
    Dc* dc = LookupDc(hdc);
    if (!dc)
        return FALSE;
    BoxFrame f = MakeBoxFrame(*dc, l, t, r, b);
    double sx, sy, ex, ey;
    FramePoint(*dc, f, xs, ys, sx, sy);
    FramePoint(*dc, f, xe, ye, ex, ey);
    // Only the direction of the start and end points from the centre matters, not their distance
    // from it.
    double a0 = AngleOf(f, sx, sy), a1 = AngleOf(f, ex, ey);
    double sweep = Sweep(a0, a1, Clockwise(*dc));
    DevicePath path;
    bool fromPosition = kind == ArcKind::OpenFromPosition;
    if (fromPosition)
    {
        // A recorded figure gets its start from PathContinue below.
        double px, py;
        dc->ToDevice(dc->m_state.position.x, dc->m_state.position.y, px, py);
        // Outside a path, the figure starts with a move to the current position, so the arc is
        // joined to it by a line.
        if (!RecordingPath(*dc))
            path.MoveTo(px, py);
    }
    AppendArc(path, f.m, f.l, f.t, f.r, f.b, a0, sweep, !fromPosition);
    if (kind == ArcKind::Pie)
    {
        double cx, cy;
        f.m.Apply((f.l + f.r) / 2, (f.t + f.b) / 2, cx, cy);
        path.LineTo(cx, cy);
    }
    if (kind == ArcKind::Pie || kind == ArcKind::Chord)
        path.Close();
    // Only OpenFromPosition moves the current position. If the arc's end cannot be mapped back to
    // logical units, the position stays where it was.
    POINT end = dc->m_state.position;
    if (fromPosition)
    {
        // The current position moves to the arc's end.
        double x, y, lx, ly;
        f.m.Apply((f.l + f.r) / 2 + (f.r - f.l) / 2 * std::cos(a0 + sweep),
                  (f.t + f.b) / 2 - (f.b - f.t) / 2 * std::sin(a0 + sweep), x, y);
        if (dc->ToLogical(x, y, lx, ly))
            end = {RoundToInt(lx), RoundToInt(ly)};
    }
    if (RecordingPath(*dc))
    {
        if (fromPosition)
        {
            PathContinue(*dc);
            dc->m_state.path.Append(path);
            dc->m_state.pathFigureOpen = true;
        }
        else
            PathAddFigures(*dc, path);
        dc->m_state.position = end;
        return TRUE;
    }
    dc->m_state.position = end;
    if (kind == ArcKind::Pie || kind == ArcKind::Chord)
        FillAndStroke(*dc, path);
    else
        StrokeDevicePath(*dc, path, dc->m_state.pen);
    return TRUE;
}

} // namespace

BOOL Arc(HDC hdc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4)
{
    // When recording without an open path, the shape is recorded and nothing is drawn.
    if (Dc* dc = LookupDc(hdc); dc && dc->m_record)
    {
        RecordShape(*dc, EMR_ARC, {x1, y1, x2, y2, x3, y3, x4, y4}, false);
        if (!RecordingPath(*dc))
            return TRUE;
    }
    return ArcShape(hdc, x1, y1, x2, y2, x3, y3, x4, y4, ArcKind::Open);
}

BOOL ArcTo(HDC hdc, int left, int top, int right, int bottom, int xr1, int yr1, int xr2, int yr2)
{
    if (!UnrecordedDc(hdc, "ArcTo"))
        return FALSE;
    return ArcShape(hdc, left, top, right, bottom, xr1, yr1, xr2, yr2, ArcKind::OpenFromPosition);
}

BOOL Pie(HDC hdc, int left, int top, int right, int bottom, int xr1, int yr1, int xr2, int yr2)
{
    if (Dc* dc = LookupDc(hdc); dc && dc->m_record)
    {
        RecordShape(*dc, EMR_PIE, {left, top, right, bottom, xr1, yr1, xr2, yr2}, true);
        if (!RecordingPath(*dc))
            return TRUE;
    }
    return ArcShape(hdc, left, top, right, bottom, xr1, yr1, xr2, yr2, ArcKind::Pie);
}

BOOL Chord(HDC hdc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4)
{
    if (!UnrecordedDc(hdc, "Chord"))
        return FALSE;
    return ArcShape(hdc, x1, y1, x2, y2, x3, y3, x4, y4, ArcKind::Chord);
}

BOOL AngleArc(HDC hdc, int x, int y, DWORD r, FLOAT startAngle, FLOAT sweepAngle)
{
    Dc* dc = UnrecordedDc(hdc, "AngleArc");
    if (!dc || r > 0x7FFFFFF)
        return FALSE;
    // Converts degrees to radians. Positive angles turn counter-clockwise on screen, because the
    // end point subtracts the sine from y.
    double a0 = startAngle * kPi / 180, sweep = sweepAngle * kPi / 180;
    Matrix m = dc->LogicalToDevice();
    DevicePath path;
    double px, py;
    dc->ToDevice(dc->m_state.position.x, dc->m_state.position.y, px, py);
    bool recording = RecordingPath(*dc);
    if (!recording)
        path.MoveTo(px, py);
    if (sweep != 0)
        AppendArc(path, m, x - double(r), y - double(r), x + double(r), y + double(r), a0, sweep, false);
    // Example: centre (0, 0), radius 10, start 0 and sweep 90 end at (0, -10), which becomes the
    // current position.
    double ex = x + r * std::cos(a0 + sweep), ey = y - r * std::sin(a0 + sweep);
    // A zero sweep draws only the line from the current position to the point where the arc would
    // start.
    if (sweep == 0)
    {
        double dx, dy;
        m.Apply(ex, ey, dx, dy);
        path.LineTo(dx, dy);
    }
    if (recording)
    {
        PathContinue(*dc);
        dc->m_state.path.Append(path);
        dc->m_state.pathFigureOpen = true;
        dc->m_state.position = {RoundToInt(ex), RoundToInt(ey)};
        return TRUE;
    }
    dc->m_state.position = {RoundToInt(ex), RoundToInt(ey)};
    StrokeDevicePath(*dc, path, dc->m_state.pen);
    return TRUE;
}

// Into a path emptied first, which keeps its storage.
static void BezierPathInto(const Dc& dc, const POINT* pts, DWORD count, bool fromPosition, DevicePath& path)
{
    path.Clear();
    path.Reserve(size_t{count} + 1);
    Matrix m = dc.LogicalToDevice();
    double x, y;
    DWORD i = 0;
    if (fromPosition)
    {
        m.Apply(dc.m_state.position.x, dc.m_state.position.y, x, y);
        path.MoveTo(x, y);
    }
    else
    {
        m.Apply(pts[0].x, pts[0].y, x, y);
        path.MoveTo(x, y);
        i = 1;
    }
    // Points are taken in threes; any trailing points short of a full curve are ignored.
    for (; i + 2 < count; i += 3)
    {
        double x1, y1, x2, y2, x3, y3;
        m.Apply(pts[i].x, pts[i].y, x1, y1);
        m.Apply(pts[i + 1].x, pts[i + 1].y, x2, y2);
        m.Apply(pts[i + 2].x, pts[i + 2].y, x3, y3);
        path.BezierTo(x1, y1, x2, y2, x3, y3);
    }
}

static DevicePath BezierPath(const Dc& dc, const POINT* pts, DWORD count, bool fromPosition)
{
    DevicePath path;
    BezierPathInto(dc, pts, count, fromPosition, path);
    return path;
}

BOOL PolyBezier(HDC hdc, const POINT* pts, DWORD count)
{
    Dc* dc = LookupDc(hdc);
    // The count must be one start point plus whole curves: 1, 4, 7 and so on. The current position
    // is left unchanged.
    if (!dc || !pts || count < 1 || (count - 1) % 3 != 0)
        return FALSE;
    if (dc->m_record && !RecordWithPath(*dc, EMR_POLYBEZIER16, pts, nullptr, count))
        return FALSE;
    if (dc->m_record && !RecordingPath(*dc))
        return TRUE;
    // A one-pixel pen strokes the points as they are mapped (a cloud draws
    // its scallops an arc at a time).
    const Pen* pen = dc->m_state.pen;
    if (!RecordingPath(*dc) && pen && pen->Kind() != PS_NULL)
    {
        const Matrix m = dc->LogicalToDevice();
        if (PenIsCosmetic(m, pen))
        {
            StrokeCosmeticBeziers(*dc, m, pts, count, pen);
            return TRUE;
        }
    }
    // Kept from call to call, unless a long curve made it large.
    thread_local DevicePath path;
    BezierPathInto(*dc, pts, count, false, path);
    if (RecordingPath(*dc))
        PathAddFigures(*dc, path);
    else
        StrokeDevicePath(*dc, path, dc->m_state.pen);
    // Capacity above 4096 coordinates is released, so one long curve does not keep its memory in
    // the thread.
    if (path.m_x.capacity() > 4096)
        path = DevicePath();
    return TRUE;
}

BOOL PolyBezierTo(HDC hdc, const POINT* pts, DWORD count)
{
    Dc* dc = LookupDc(hdc);
    // The count must be whole curves: the first starts at the current position and each later one
    // starts where the previous ended.
    if (!dc || !pts || count % 3 != 0)
        return FALSE;
    if (count == 0)
        return TRUE;
    if (dc->m_record && !RecordWithPath(*dc, EMR_POLYBEZIERTO16, pts, nullptr, count))
        return FALSE;
    if (dc->m_record && !RecordingPath(*dc))
        return TRUE;
    if (RecordingPath(*dc))
    {
        // Straight into the path: text outlines come here a curve at a time.
        PathContinue(*dc);
        dc->m_state.path.AddMapped(dc->LogicalToDevice(), pts, count, PT_BEZIERTO);
        dc->m_state.position = pts[count - 1];
        return TRUE;
    }
    DevicePath path = BezierPath(*dc, pts, count, true);
    // The current position moves to the last end point.
    dc->m_state.position = pts[count - 1];
    StrokeDevicePath(*dc, path, dc->m_state.pen);
    return TRUE;
}

BOOL PolyDraw(HDC hdc, const POINT* pts, const BYTE* types, int count)
{
    Dc* dc = LookupDc(hdc);
    if (!dc || !pts || !types || count < 0)
        return FALSE;
    // Check the types first: a bad one draws nothing.
    for (int i = 0; i < count; ++i)
    {
        // The close flag is masked off for the check. Each Bézier point must be followed by two
        // more Bézier points, and the three are consumed together.
        BYTE type = types[i] & ~PT_CLOSEFIGURE;
        if (type == PT_BEZIERTO)
        {
            if (i + 2 >= count || (types[i + 1] & ~PT_CLOSEFIGURE) != PT_BEZIERTO ||
                (types[i + 2] & ~PT_CLOSEFIGURE) != PT_BEZIERTO)
                return FALSE;
            i += 2;
        }
        else if (type != PT_MOVETO && type != PT_LINETO)
            return FALSE;
    }
    if (dc->m_record && count != 0 && !RecordWithPath(*dc, EMR_POLYDRAW16, pts, types, DWORD(count)))
        return FALSE;
    if (dc->m_record && !RecordingPath(*dc))
        return TRUE;
    Matrix m = dc->LogicalToDevice();
    DevicePath path;
    double x, y;
    // Drawing begins at the current position, which then moves with every point.
    m.Apply(dc->m_state.position.x, dc->m_state.position.y, x, y);
    bool recording = RecordingPath(*dc);
    if (!recording)
        path.MoveTo(x, y);
    else
        PathContinue(*dc);
    double startX = x, startY = y;
    for (int i = 0; i < count; ++i)
    {
        BYTE type = types[i] & ~PT_CLOSEFIGURE;
        m.Apply(pts[i].x, pts[i].y, x, y);
        if (type == PT_MOVETO)
        {
            path.MoveTo(x, y);
            startX = x;
            startY = y;
        }
        else if (type == PT_LINETO)
            path.LineTo(x, y);
        else
        {
            double x2, y2, x3, y3;
            m.Apply(pts[i + 1].x, pts[i + 1].y, x2, y2);
            m.Apply(pts[i + 2].x, pts[i + 2].y, x3, y3);
            path.BezierTo(x, y, x2, y2, x3, y3);
            i += 2;
        }
        dc->m_state.position = pts[i];
        // A close flag closes the figure after that point. When drawing, a move back to the
        // figure's start lets later lines continue from there. The start is the current position
        // or the last move.
        if (types[i] & PT_CLOSEFIGURE)
        {
            path.Close();
            if (!recording)
            {
                // Drawing goes on from the figure's start.
                path.MoveTo(startX, startY);
            }
        }
    }
    if (recording)
    {
        dc->m_state.path.Append(path);
        // The path's figure stays open unless the last point carried the close flag.
        dc->m_state.pathFigureOpen = !(count > 0 && (types[count - 1] & PT_CLOSEFIGURE));
        return TRUE;
    }
    StrokeDevicePath(*dc, path, dc->m_state.pen);
    return TRUE;
}

// Rectangle helpers of the window side (FillRect and its kin work on
// logical rectangles and ignore the binary raster operation).

static bool DeviceRectOf(const Dc& dc, const RECT* rc, int& l, int& t, int& r, int& b)
{
    // Maps both corners to the device and orders them. Returns false for an empty or inverted
    // logical rectangle, and callers then draw nothing.
    if (!rc)
        return false;
    double ax, ay, bx, by;
    dc.ToDevice(rc->left, rc->top, ax, ay);
    dc.ToDevice(rc->right, rc->bottom, bx, by);
    l = RoundToInt(std::min(ax, bx));
    r = RoundToInt(std::max(ax, bx));
    t = RoundToInt(std::min(ay, by));
    b = RoundToInt(std::max(ay, by));
    return rc->left < rc->right && rc->top < rc->bottom;
}

static const Brush* BrushOf(HBRUSH hbr)
{
    return LookupAs<Brush>(hbr, OBJ_BRUSH);
}

int FillRect(HDC hdc, const RECT* rc, HBRUSH hbr)
{
    Dc* dc = LookupDc(hdc);
    const Brush* brush = BrushOf(hbr);
    if (!dc || !brush || !rc)
        return 0;
    // Uses R2_COPYPEN whatever the context's binary raster operation is.
    if (dc->m_record)
    {
        // Recorded as the brush selected and a pattern copy.
        HGDIOBJ previous = SelectObject(hdc, ToHandle(const_cast<Brush*>(brush)));
        PatBlt(hdc, rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top, PATCOPY);
        SelectObject(hdc, previous);
        return 1;
    }
    int l, t, r, b;
    if (DeviceRectOf(*dc, rc, l, t, r, b))
        FillDeviceRect(*dc, l, t, r, b, BrushPaint(*dc, dc->Target(), brush), R2_COPYPEN);
    return 1;
}

int FrameRect(HDC hdc, const RECT* rc, HBRUSH hbr)
{
    Dc* dc = UnrecordedDc(hdc, "FrameRect");
    const Brush* brush = BrushOf(hbr);
    if (!dc || !brush || !rc)
        return 0;
    int l, t, r, b;
    if (!DeviceRectOf(*dc, rc, l, t, r, b))
        return 1;
    Paint paint = BrushPaint(*dc, dc->Target(), brush);
    // The top and bottom rows span the full width and the side columns fill only the rows between
    // them, so no pixel is painted twice.
    FillDeviceRect(*dc, l, t, r, t + 1, paint, R2_COPYPEN);
    FillDeviceRect(*dc, l, b - 1, r, b, paint, R2_COPYPEN);
    FillDeviceRect(*dc, l, t + 1, l + 1, b - 1, paint, R2_COPYPEN);
    FillDeviceRect(*dc, r - 1, t + 1, r, b - 1, paint, R2_COPYPEN);
    return 1;
}

BOOL InvertRect(HDC hdc, const RECT* rc)
{
    Dc* dc = UnrecordedDc(hdc, "InvertRect");
    if (!dc || !rc)
        return FALSE;
    int l, t, r, b;
    if (DeviceRectOf(*dc, rc, l, t, r, b))
        FillDeviceRect(*dc, l, t, r, b, SolidPaint(*dc, dc->Target(), 0), R2_NOT);
    return TRUE;
}

BOOL DrawFocusRect(HDC hdc, const RECT* rc)
{
    Dc* dc = UnrecordedDc(hdc, "DrawFocusRect");
    if (!dc || !rc)
        return FALSE;
    int l, t, r, b;
    if (!DeviceRectOf(*dc, rc, l, t, r, b) || dc->IsPrinter() || !dc->Target())
        return TRUE;
    // Every other pixel of the frame is XORed with the background colour
    // (the text colour on the others), so that drawing it again removes it.
    Pattern dots;
    // A 2 x 2 checkerboard, so every other pixel of the frame is touched.
    dots.m_width = 2;
    dots.m_height = 2;
    dots.m_mono = true;
    dots.m_bits = {1, 0, 0, 1};
    Brush brush;
    brush.m_style = BS_PATTERN;
    // The no-op deleter is needed because dots lives on the stack, and the shared pointer must not
    // free it.
    brush.m_pattern = std::shared_ptr<Pattern>(&dots, [](Pattern*) {});
    Paint paint = BrushPaint(*dc, dc->Target(), &brush);
    // The origin is fixed at 0, so the dots line up with device pixels whatever the brush origin
    // is.
    paint.originX = 0;
    paint.originY = 0;
    FillDeviceRect(*dc, l, t, r, t + 1, paint, R2_XORPEN);
    // The bottom row and the right column are skipped when the box is one pixel tall or wide, so
    // no pixel is XORed twice and cancelled out.
    if (b - 1 > t)
        FillDeviceRect(*dc, l, b - 1, r, b, paint, R2_XORPEN);
    FillDeviceRect(*dc, l, t + 1, l + 1, b - 1, paint, R2_XORPEN);
    if (r - 1 > l)
        FillDeviceRect(*dc, r - 1, t + 1, r, b - 1, paint, R2_XORPEN);
    return TRUE;
}
