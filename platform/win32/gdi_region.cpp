// Regions and clipping. Regions are pixman's banded rectangle lists, in
// device pixels.

#include "gdi_p.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gdi
{

namespace
{

// Allocates a Region and passes it to Register before the caller ever sees a handle for it. Every
// function below that creates a region goes through here.
Region* NewRegion()
{
    auto* region = new Region;
    Register(region);
    return region;
}

HRGN Handle(Region* region)
{
    return static_cast<HRGN>(ToHandle(region));
}

// Puts reversed corners in order, so (10, 5, 2, 1) becomes (2, 1, 10, 5). A zero width or height
// gives an empty region rather than a degenerate rectangle. The region must already be
// initialised, because it is finalised before it is rebuilt.
void SetRect(pixman_region32_t* region, int x1, int y1, int x2, int y2)
{
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    pixman_region32_fini(region);
    if (x1 == x2 || y1 == y2)
        pixman_region32_init(region);
    else
        pixman_region32_init_rect(region, x1, y1, SpanOf(x1, x2), SpanOf(y1, y2));
}

} // namespace

bool EllipseRow(int l, int t, int r, int b, int y, int& x0, int& x1)
{
    if (r <= l || b <= t || y < t || y >= b)
        return false;
    double rx = (r - l) / 2.0, ry = (b - t) / 2.0;
    double cy = (t + b) / 2.0;
    double dy = (y + 0.5 - cy) / ry;
    double u = 1 - dy * dy;
    if (u < 0)
        return false;
    // The tiny bias keeps pixel centres that lie exactly on the boundary inside despite rounding
    // error in sqrt.
    double half = rx * std::sqrt(u) + 1e-9;
    int twiceCentre = l + r;
    if (twiceCentre % 2 == 0)
    {
        // The centre lies between two pixels.
        if (half < 0.5)
            return false;
        // With the centre between pixels, the k-th pixel on each side has its centre k - 0.5 away.
        // It is inside when k - 0.5 <= half, which gives n = floor(half - 0.5) + 1 pixels per
        // side.
        int n = int(std::floor(half - 0.5)) + 1;
        int c = twiceCentre / 2;
        x0 = c - n;
        x1 = c + n - 1;
    }
    else
    {
        // With an odd sum the centre falls in the middle of pixel c, so pixels up to floor(half)
        // away on either side are covered.
        int c = (twiceCentre - 1) / 2; // the pixel whose centre is the centre
        int n = int(std::floor(half));
        x0 = c - n;
        x1 = c + n;
    }
    return true;
}

// Flattens the path into closed polygons and turns their non-horizontal sides into edges sorted by
// top. It then sweeps rows, keeping only the edges that cross each row's centre line. Each row's
// crossings are sorted and paired into spans by the fill rule. Runs of identical rows are merged
// into one band of boxes before the region is built.
void RegionFromPath(pixman_region32_t* out, const DevicePath& path, int fillMode)
{
    // Scan conversion by pixel centres, as Cairo fills: a pixel belongs to the
    // region when its centre is inside (left and top edges included).
    struct Edge
    {
        // After normalisation y0 < y1 always holds and x0 is the x at y0. Slope is dx per unit of
        // y. Direction records whether the side originally ran down (+1) or up (-1), which is what
        // winding counts need.
        double y0, y1, x0, slope;
        int direction;
    };
    std::vector<Edge> edges;
    double top = 1e300, bottom = -1e300;
    for (const FlatFigure& figure : Flatten(path))
    {
        size_t n = figure.x.size();
        for (size_t i = 0; i < n; ++i)
        {
            // The (i + 1) % n wrap closes every figure back to its first point, whether or not the
            // path closed it.
            double ax = figure.x[i], ay = figure.y[i], bx = figure.x[(i + 1) % n], by = figure.y[(i + 1) % n];
            if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(bx) || !std::isfinite(by))
                continue;
            // Horizontal sides are never crossed by a row's centre line, and skipping them here
            // also avoids dividing by zero in the slope.
            if (ay == by)
                continue;
            int direction = by > ay ? 1 : -1;
            if (by < ay)
            {
                std::swap(ax, bx);
                std::swap(ay, by);
            }
            edges.push_back({ay, by, ax, (bx - ax) / (by - ay), direction});
            top = std::min(top, ay);
            bottom = std::max(bottom, by);
        }
    }
    // The output starts empty, so a path with no usable edges, for example all of them non-finite
    // or horizontal, yields an empty region.
    pixman_region32_fini(out);
    pixman_region32_init(out);
    if (edges.empty())
        return;
    // Regions are bounded like Windows' (27-bit coordinates).
    const double limit = 134217728.0;
    // A row is scanned at y + 0.5, so the first row is the first whose centre is at or below top.
    // For top = 2.5 that is ceil(2.0) = 2, and for top = 2.6 it is 3. The same formula on bottom
    // gives an exclusive end, so a centre exactly on the bottom edge is left out.
    int firstRow = int(std::max(-limit, std::ceil(top - 0.5)));
    int lastRow = int(std::min(limit, std::ceil(bottom - 0.5))); // exclusive
    // Sorting by top lets the single cursor next activate edges in order without rescanning the
    // list.
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });
    std::vector<pixman_box32_t> boxes;
    std::vector<const Edge*> active;
    std::vector<std::pair<double, int>> crossings;
    std::vector<std::pair<int, int>> spans, previous;
    size_t band = 0; // first box of the previous row's band
    size_t next = 0;
    for (int y = firstRow; y < lastRow;)
    {
        double yc = y + 0.5;
        // An edge is active over the half-open range y0 <= yc < y1, matching the rule that top
        // edges are included and bottom edges are not.
        while (next < edges.size() && edges[next].y0 <= yc)
            active.push_back(&edges[next++]);
        active.erase(std::remove_if(active.begin(), active.end(), [&](const Edge* e) { return e->y1 <= yc; }),
                     active.end());
        // Rows until the set of edges changes; while every edge is vertical
        // they all look the same and are done in one step.
        double nextEvent = next < edges.size() ? edges[next].y0 : limit;
        bool vertical = true;
        for (const Edge* e : active)
        {
            nextEvent = std::min(nextEvent, e->y1);
            vertical = vertical && e->slope == 0;
        }
        int rows = 1;
        if (vertical)
            rows = std::max(1, int(std::min(limit, std::ceil(nextEvent - 0.5))) - y);
        rows = std::min(rows, lastRow - y);
        spans.clear();
        crossings.clear();
        for (const Edge* e : active)
            crossings.emplace_back(e->x0 + (yc - e->y0) * e->slope, e->direction);
        std::sort(crossings.begin(), crossings.end());
        int winding = 0;
        // The winding count is updated for crossing i before asking whether the gap to crossing i
        // + 1 is filled. ALTERNATE adds 1 at every crossing, so only its parity matters.
        for (size_t i = 0; i + 1 < crossings.size(); ++i)
        {
            winding += fillMode == WINDING ? crossings[i].second : 1;
            bool inside = fillMode == WINDING ? winding != 0 : (winding & 1) != 0;
            if (!inside)
                continue;
            // Columns whose centres lie in [crossing i, crossing i + 1) are kept. Crossings 1.2
            // and 4.5 give a = 1 and b = 4, so pixels 1, 2 and 3. Both ends are clamped to the
            // coordinate limit before the conversion to int.
            int a = int(std::clamp(std::ceil(crossings[i].first - 0.5), -limit, limit));
            int b = int(std::clamp(std::ceil(crossings[i + 1].first - 0.5), -limit, limit));
            if (a >= b)
                continue;
            // Crossings are sorted, so only the last span can touch the new one. Adjacent filled
            // gaps, such as winding going from 1 to 2, are merged into one span.
            if (!spans.empty() && spans.back().second >= a)
                spans.back().second = std::max(spans.back().second, b);
            else
                spans.emplace_back(a, b);
        }
        // Rows that repeat the row above grow its boxes instead of adding new ones.
        if (!spans.empty() && spans == previous && band < boxes.size() && boxes.back().y2 == y)
        {
            for (size_t i = band; i < boxes.size(); ++i)
                boxes[i].y2 = y + rows;
        }
        else
        {
            band = boxes.size();
            for (const auto& span : spans)
                boxes.push_back({span.first, y, span.second, y + rows});
        }
        // The swap hands this row's spans to previous. The old previous vector is reused and
        // cleared at the top of the next pass.
        previous.swap(spans);
        y += rows;
    }
    pixman_region32_fini(out);
    pixman_region32_init_rects(out, boxes.data(), int(boxes.size()));
}

// Points are consumed in one run across all polygons, so pts must hold the sum of counts. Polygon
// p uses counts[p] points starting where the previous polygon stopped, and each polygon is closed.
void RegionFromPolygons(pixman_region32_t* out, const POINT* pts, const INT* counts, int polygons,
                        int fillMode)
{
    DevicePath path;
    size_t k = 0;
    for (int p = 0; p < polygons; ++p)
    {
        for (int i = 0; i < counts[p]; ++i, ++k)
        {
            if (i == 0)
                path.MoveTo(pts[k].x, pts[k].y);
            else
                path.LineTo(pts[k].x, pts[k].y);
        }
        path.Close();
    }
    RegionFromPath(out, path, fillMode);
}

// Maps the rectangle count to the GDI result kind: 0 gives NULLREGION, 1 gives SIMPLEREGION and
// more gives COMPLEXREGION.
int RegionKind(const pixman_region32_t* region)
{
    int n = pixman_region32_n_rects(const_cast<pixman_region32_t*>(region));
    return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

} // namespace gdi

using namespace gdi;

HRGN CreateRectRgn(int x1, int y1, int x2, int y2)
{
    Region* region = NewRegion();
    SetRect(&region->m_region, x1, y1, x2, y2);
    return Handle(region);
}

HRGN CreateRectRgnIndirect(const RECT* rc)
{
    if (!rc)
        return nullptr;
    return CreateRectRgn(rc->left, rc->top, rc->right, rc->bottom);
}

// Builds the region from one-pixel-tall boxes, one per covered row. The right edge is b + 1
// because EllipseRow's x1 is inclusive. When the box is taller than 1e6 rows the loop is skipped,
// and the handle refers to an empty region.
HRGN CreateEllipticRgn(int x1, int y1, int x2, int y2)
{
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    Region* region = NewRegion();
    std::vector<pixman_box32_t> boxes;
    // Rows at most as many as the bitmap limits allow; larger requests are refused.
    if (double(y2 - y1) <= 1e6)
    {
        for (int y = y1; y < y2; ++y)
        {
            int a, b;
            if (EllipseRow(x1, y1, x2, y2, y, a, b))
                boxes.push_back({a, y, b + 1, y + 1});
        }
    }
    pixman_region32_fini(&region->m_region);
    pixman_region32_init_rects(&region->m_region, boxes.data(), int(boxes.size()));
    return Handle(region);
}

HRGN CreateEllipticRgnIndirect(const RECT* rc)
{
    if (!rc)
        return nullptr;
    return CreateEllipticRgn(rc->left, rc->top, rc->right, rc->bottom);
}

// A single polygon is passed on as a one-element counts array holding count.
HRGN CreatePolygonRgn(const POINT* pts, int count, int mode)
{
    if (!pts || count < 2)
        return nullptr;
    return CreatePolyPolygonRgn(pts, &count, 1, mode);
}

HRGN CreatePolyPolygonRgn(const POINT* pts, const INT* counts, int polygons, int mode)
{
    // All arguments are checked before NewRegion, so a rejected call registers no region.
    if (!pts || !counts || polygons <= 0 || (mode != ALTERNATE && mode != WINDING))
        return nullptr;
    for (int i = 0; i < polygons; ++i)
    {
        if (counts[i] < 0)
            return nullptr;
    }
    Region* region = NewRegion();
    RegionFromPolygons(&region->m_region, pts, counts, polygons, mode);
    return Handle(region);
}

BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom)
{
    auto* region = LookupAs<Region>(rgn, OBJ_REGION);
    if (!region)
        return FALSE;
    SetRect(&region->m_region, left, top, right, bottom);
    return TRUE;
}

// The result is built in a temporary and only then copied into dst, so dst may be one of the
// sources. RGN_COPY ignores src2, which may then be invalid. An unknown mode returns ERROR and
// leaves dst unchanged.
int CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode)
{
    auto* d = LookupAs<Region>(dst, OBJ_REGION);
    auto* a = LookupAs<Region>(src1, OBJ_REGION);
    auto* b = LookupAs<Region>(src2, OBJ_REGION);
    if (!d || !a || (mode != RGN_COPY && !b))
        return ERROR;
    pixman_region32_t result;
    pixman_region32_init(&result);
    switch (mode)
    {
        case RGN_AND:
            pixman_region32_intersect(&result, &a->m_region, &b->m_region);
            break;
        case RGN_OR:
            pixman_region32_union(&result, &a->m_region, &b->m_region);
            break;
        // XOR is formed as (a - b) ∪ (b - a).
        case RGN_XOR:
        {
            pixman_region32_t ab, ba;
            pixman_region32_init(&ab);
            pixman_region32_init(&ba);
            pixman_region32_subtract(&ab, &a->m_region, &b->m_region);
            pixman_region32_subtract(&ba, &b->m_region, &a->m_region);
            pixman_region32_union(&result, &ab, &ba);
            pixman_region32_fini(&ab);
            pixman_region32_fini(&ba);
            break;
        }
        case RGN_DIFF:
            pixman_region32_subtract(&result, &a->m_region, &b->m_region);
            break;
        case RGN_COPY:
            pixman_region32_copy(&result, &a->m_region);
            break;
        default:
            pixman_region32_fini(&result);
            return ERROR;
    }
    pixman_region32_copy(&d->m_region, &result);
    pixman_region32_fini(&result);
    return RegionKind(&d->m_region);
}

BOOL EqualRgn(HRGN rgn1, HRGN rgn2)
{
    auto* a = LookupAs<Region>(rgn1, OBJ_REGION);
    auto* b = LookupAs<Region>(rgn2, OBJ_REGION);
    if (!a || !b)
        return FALSE;
    return pixman_region32_equal(&a->m_region, &b->m_region) ? TRUE : FALSE;
}

int OffsetRgn(HRGN rgn, int x, int y)
{
    auto* region = LookupAs<Region>(rgn, OBJ_REGION);
    if (!region)
        return ERROR;
    pixman_region32_translate(&region->m_region, x, y);
    return RegionKind(&region->m_region);
}

// An empty region reports a zero rectangle rather than whatever extents pixman holds for it.
int GetRgnBox(HRGN rgn, LPRECT rc)
{
    auto* region = LookupAs<Region>(rgn, OBJ_REGION);
    if (!region || !rc)
        return ERROR;
    int kind = RegionKind(&region->m_region);
    if (kind == NULLREGION)
    {
        *rc = RECT{0, 0, 0, 0};
        return kind;
    }
    const pixman_box32_t* box = pixman_region32_extents(&region->m_region);
    *rc = RECT{box->x1, box->y1, box->x2, box->y2};
    return kind;
}

BOOL PtInRegion(HRGN rgn, int x, int y)
{
    auto* region = LookupAs<Region>(rgn, OBJ_REGION);
    if (!region)
        return FALSE;
    return pixman_region32_contains_point(&region->m_region, x, y, nullptr) ? TRUE : FALSE;
}

// The rectangle's corners are put in order first. A zero-area rectangle is never in the region,
// and any partial overlap counts as TRUE.
BOOL RectInRegion(HRGN rgn, const RECT* rc)
{
    auto* region = LookupAs<Region>(rgn, OBJ_REGION);
    if (!region || !rc)
        return FALSE;
    pixman_box32_t box{std::min(rc->left, rc->right), std::min(rc->top, rc->bottom),
                       std::max(rc->left, rc->right), std::max(rc->top, rc->bottom)};
    if (box.x1 == box.x2 || box.y1 == box.y2)
        return FALSE;
    return pixman_region32_contains_rectangle(&region->m_region, &box) != PIXMAN_REGION_OUT ? TRUE : FALSE;
}

// With data null the function returns the bytes needed, a header plus one RECT per box. A buffer
// smaller than that returns 0 and nothing is written. Rectangles are copied in pixman's band
// order.
DWORD GetRegionData(HRGN rgn, DWORD count, LPRGNDATA data)
{
    auto* region = LookupAs<Region>(rgn, OBJ_REGION);
    if (!region)
        return 0;
    int n = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(&region->m_region, &n);
    DWORD size = DWORD(sizeof(RGNDATAHEADER) + size_t(n) * sizeof(RECT));
    if (!data)
        return size;
    if (count < size)
        return 0;
    data->rdh.dwSize = sizeof(RGNDATAHEADER);
    data->rdh.iType = RDH_RECTANGLES;
    data->rdh.nCount = DWORD(n);
    data->rdh.nRgnSize = DWORD(size_t(n) * sizeof(RECT));
    RECT bound{0, 0, 0, 0};
    if (n > 0)
    {
        const pixman_box32_t* e = pixman_region32_extents(&region->m_region);
        bound = RECT{e->x1, e->y1, e->x2, e->y2};
    }
    data->rdh.rcBound = bound;
    auto* rects = reinterpret_cast<RECT*>(data->Buffer);
    for (int i = 0; i < n; ++i)
    {
        RECT r{boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2};
        // memcpy is used because Buffer is a byte array that need not be aligned for RECT.
        std::memcpy(rects + i, &r, sizeof(r));
    }
    return size;
}

// Regions given to drawing calls are in logical units; map them.
static void RegionToDevice(const Dc& dc, const pixman_region32_t* in, pixman_region32_t* out)
{
    Matrix m = dc.LogicalToDevice();
    pixman_region32_init(out);
    // A pure integer translation keeps the boxes exact and is cheap. Any other mapping turns each
    // box into a transformed quad and scan-converts them with WINDING, so overlapping quads are
    // united. The output is initialised here, so the caller passes an uninitialised region and
    // must finalise it.
    if (m.IsTranslation() && m.dx == std::floor(m.dx) && m.dy == std::floor(m.dy))
    {
        pixman_region32_copy(out, const_cast<pixman_region32_t*>(in));
        pixman_region32_translate(out, int(m.dx), int(m.dy));
        return;
    }
    int n = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(const_cast<pixman_region32_t*>(in), &n);
    DevicePath path;
    for (int i = 0; i < n; ++i)
    {
        double x[4], y[4];
        m.Apply(boxes[i].x1, boxes[i].y1, x[0], y[0]);
        m.Apply(boxes[i].x2, boxes[i].y1, x[1], y[1]);
        m.Apply(boxes[i].x2, boxes[i].y2, x[2], y[2]);
        m.Apply(boxes[i].x1, boxes[i].y2, x[3], y[3]);
        path.MoveTo(x[0], y[0]);
        for (int k = 1; k < 4; ++k)
            path.LineTo(x[k], y[k]);
        path.Close();
    }
    RegionFromPath(out, path, WINDING);
}

static void FillRegion(Dc& dc, const Region& region, const Paint& paint, int rop2)
{
    pixman_region32_t device;
    RegionToDevice(dc, &region.m_region, &device);
    FillDeviceRegion(dc, &device, paint, rop2);
    pixman_region32_fini(&device);
}

BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH hbr)
{
    Dc* dc = UnrecordedDc(hdc, "FillRgn");
    auto* region = LookupAs<Region>(rgn, OBJ_REGION);
    auto* brush = LookupAs<Brush>(hbr, OBJ_BRUSH);
    if (!dc || !region || !brush)
        return FALSE;
    // FillRgn always uses R2_COPYPEN, while PaintRgn uses the DC's selected brush and raster
    // operation.
    FillRegion(*dc, *region, BrushPaint(*dc, dc->Target(), brush), R2_COPYPEN);
    return TRUE;
}

BOOL PaintRgn(HDC hdc, HRGN rgn)
{
    Dc* dc = UnrecordedDc(hdc, "PaintRgn");
    auto* region = LookupAs<Region>(rgn, OBJ_REGION);
    if (!dc || !region)
        return FALSE;
    FillRegion(*dc, *region, BrushPaint(*dc, dc->Target(), dc->m_state.brush), dc->m_state.rop2);
    return TRUE;
}

BOOL InvertRgn(HDC hdc, HRGN rgn)
{
    Dc* dc = UnrecordedDc(hdc, "InvertRgn");
    auto* region = LookupAs<Region>(rgn, OBJ_REGION);
    if (!dc || !region)
        return FALSE;
    // R2_NOT inverts the destination, so under the standard binary raster operations the solid
    // colour passed does not affect the result.
    FillRegion(*dc, *region, SolidPaint(*dc, dc->Target(), 0), R2_NOT);
    return TRUE;
}

// w and h are applied in device pixels, after the region is mapped to the device.
BOOL FrameRgn(HDC hdc, HRGN rgn, HBRUSH hbr, int w, int h)
{
    Dc* dc = UnrecordedDc(hdc, "FrameRgn");
    auto* region = LookupAs<Region>(rgn, OBJ_REGION);
    auto* brush = LookupAs<Brush>(hbr, OBJ_BRUSH);
    if (!dc || !region || !brush || w <= 0 || h <= 0)
        return FALSE;
    pixman_region32_t device, inner, moved, frame;
    RegionToDevice(*dc, &region->m_region, &device);
    pixman_region32_init(&inner);
    pixman_region32_init(&moved);
    pixman_region32_init(&frame);
    pixman_region32_copy(&inner, &device);
    // Eroding the region keeps only the pixels whose neighbours w across and h down on both sides
    // are also in it. Subtracting that core leaves the frame. For a 10×10 square with w = 2 and h
    // = 1, the core spans x 2..8 and y 1..9, so the frame is 2 pixels wide at the sides and 1
    // pixel at the top and bottom.
    const int offsets[4][2] = {{w, 0}, {-w, 0}, {0, h}, {0, -h}};
    for (const auto& o : offsets)
    {
        pixman_region32_copy(&moved, &device);
        pixman_region32_translate(&moved, o[0], o[1]);
        pixman_region32_intersect(&inner, &inner, &moved);
    }
    pixman_region32_subtract(&frame, &device, &inner);
    FillDeviceRegion(*dc, &frame, BrushPaint(*dc, dc->Target(), brush), R2_COPYPEN);
    pixman_region32_fini(&device);
    pixman_region32_fini(&inner);
    pixman_region32_fini(&moved);
    pixman_region32_fini(&frame);
    return TRUE;
}

// Clipping.

static std::shared_ptr<pixman_region32_t> NewClip()
{
    // The deleter finalises and frees the region when its last owner releases it. The clip
    // functions below never edit a clip in place; they build a new one and assign it, so any other
    // holder of the old pointer keeps the old region.
    auto* region = new pixman_region32_t;
    pixman_region32_init(region);
    return std::shared_ptr<pixman_region32_t>(region,
                                              [](pixman_region32_t* r)
                                              {
                                                  pixman_region32_fini(r);
                                                  delete r;
                                              });
}

// The clip region, or the whole surface when there is none.
static std::shared_ptr<pixman_region32_t> CurrentClipOrAll(const Dc& dc)
{
    auto clip = NewClip();
    if (dc.m_state.hasClip && dc.m_state.clip)
        pixman_region32_copy(clip.get(), dc.m_state.clip.get());
    else
    {
        Clip bounds = ClipOf(dc);
        pixman_region32_fini(clip.get());
        pixman_region32_init_rect(clip.get(), 0, 0, unsigned(bounds.x1), unsigned(bounds.y1));
    }
    return clip;
}

static int ClipResult(Dc& dc)
{
    // Every clip change ends here, so InvalidateClip runs after each one. Having no clip is
    // reported as SIMPLEREGION, the whole surface.
    InvalidateClip(dc);
    if (!dc.m_state.hasClip)
        return SIMPLEREGION;
    return RegionKind(dc.m_state.clip.get());
}

// The region is in device pixels. RGN_COPY with null removes the clip, and any other mode with
// null is an ERROR. Other modes combine with the current clip, or with the whole surface when
// there is none. For example, excluding a rectangle from an unclipped DC leaves the surface
// rectangle minus that box. An unknown mode returns ERROR and leaves the clip unchanged.
int gdi::CombineClip(Dc& dc, const pixman_region32_t* region, int mode)
{
    if (mode == RGN_COPY)
    {
        if (!region)
        {
            dc.m_state.hasClip = false;
            dc.m_state.clip.reset();
            return ClipResult(dc);
        }
        auto clip = NewClip();
        pixman_region32_copy(clip.get(), const_cast<pixman_region32_t*>(region));
        dc.m_state.clip = clip;
        dc.m_state.hasClip = true;
        return ClipResult(dc);
    }
    if (!region)
        return ERROR;
    auto current = CurrentClipOrAll(dc);
    auto result = NewClip();
    pixman_region32_t* r = const_cast<pixman_region32_t*>(region);
    switch (mode)
    {
        case RGN_AND:
            pixman_region32_intersect(result.get(), current.get(), r);
            break;
        case RGN_OR:
            pixman_region32_union(result.get(), current.get(), r);
            break;
        case RGN_DIFF:
            pixman_region32_subtract(result.get(), current.get(), r);
            break;
        case RGN_XOR:
        {
            pixman_region32_t ab, ba;
            pixman_region32_init(&ab);
            pixman_region32_init(&ba);
            pixman_region32_subtract(&ab, current.get(), r);
            pixman_region32_subtract(&ba, r, current.get());
            pixman_region32_union(result.get(), &ab, &ba);
            pixman_region32_fini(&ab);
            pixman_region32_fini(&ba);
            break;
        }
        default:
            return ERROR;
    }
    dc.m_state.clip = result;
    dc.m_state.hasClip = true;
    return ClipResult(dc);
}

int SelectClipRgn(HDC hdc, HRGN rgn)
{
    return ExtSelectClipRgn(hdc, rgn, RGN_COPY);
}

// A null rgn is allowed and clears the clip under RGN_COPY, but a non-null handle that is not a
// region is an ERROR. The region's coordinates are used as device pixels, with no mapping.
// Recording happens before the combine, even if the combine then fails.
int ExtSelectClipRgn(HDC hdc, HRGN rgn, int mode)
{
    Dc* dc = LookupDc(hdc);
    if (!dc)
        return ERROR;
    auto* region = LookupAs<Region>(rgn, OBJ_REGION);
    if (rgn && !region)
        return ERROR;
    if (dc->m_record)
        RecordClip(*dc, region ? &region->m_region : nullptr, mode);
    return CombineClip(*dc, region ? &region->m_region : nullptr, mode);
}

// Maps the two corners to the device, rounds them and puts them in order. A box that rounds to
// zero width or height gives an empty region. The output is initialised here, so the caller must
// finalise it. The function always returns true.
static bool DeviceBox(const Dc& dc, int left, int top, int right, int bottom, pixman_region32_t* out)
{
    double ax, ay, bx, by;
    dc.ToDevice(left, top, ax, ay);
    dc.ToDevice(right, bottom, bx, by);
    int x1 = RoundToInt(std::min(ax, bx)), x2 = RoundToInt(std::max(ax, bx));
    int y1 = RoundToInt(std::min(ay, by)), y2 = RoundToInt(std::max(ay, by));
    pixman_region32_init(out);
    if (x1 < x2 && y1 < y2)
    {
        pixman_region32_fini(out);
        pixman_region32_init_rect(out, x1, y1, SpanOf(x1, x2), SpanOf(y1, y2));
    }
    return true;
}

static int CombineClipBox(HDC hdc, int left, int top, int right, int bottom, int mode)
{
    Dc* dc = LookupDc(hdc);
    if (!dc)
        return ERROR;
    pixman_region32_t box;
    DeviceBox(*dc, left, top, right, bottom, &box);
    int result = CombineClip(*dc, &box, mode);
    pixman_region32_fini(&box);
    return result;
}

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom)
{
    // The rectangle is recorded in logical units before it is combined, when the DC is recording.
    if (Dc* dc = LookupDc(hdc); dc && dc->m_record)
        RecordClipBox(*dc, left, top, right, bottom);
    return CombineClipBox(hdc, left, top, right, bottom, RGN_AND);
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom)
{
    if (!UnrecordedDc(hdc, "ExcludeClipRect"))
        return ERROR;
    return CombineClipBox(hdc, left, top, right, bottom, RGN_DIFF);
}

// The offset is in logical units and is scaled only by the mapping's diagonal, m11 and m22, then
// rounded to whole pixels. Without a clip nothing moves, SIMPLEREGION is returned and
// InvalidateClip is not called.
int OffsetClipRgn(HDC hdc, int x, int y)
{
    Dc* dc = UnrecordedDc(hdc, "OffsetClipRgn");
    if (!dc)
        return ERROR;
    if (!dc->m_state.hasClip)
        return SIMPLEREGION;
    Matrix m = dc->LogicalToDevice();
    auto clip = NewClip();
    pixman_region32_copy(clip.get(), dc->m_state.clip.get());
    pixman_region32_translate(clip.get(), RoundToInt(x * m.m11), RoundToInt(y * m.m22));
    dc->m_state.clip = clip;
    return ClipResult(*dc);
}

// The kind comes from the clip region cut to [0, x1) × [0, y1), while the box itself is ClipOf's
// bounds mapped back to logical units. Empty bounds give NULLREGION with a zero rectangle. If
// either corner cannot be mapped back, the result is ERROR.
int GetClipBox(HDC hdc, LPRECT rc)
{
    Dc* dc = LookupDc(hdc);
    if (!dc || !rc)
        return ERROR;
    Clip clip = ClipOf(*dc);
    int kind = SIMPLEREGION;
    if (dc->m_state.hasClip)
    {
        pixman_region32_t visible;
        pixman_region32_init_rect(&visible, 0, 0, unsigned(std::max(clip.x1, 0)),
                                  unsigned(std::max(clip.y1, 0)));
        pixman_region32_intersect(&visible, &visible, dc->m_state.clip.get());
        kind = RegionKind(&visible);
        pixman_region32_fini(&visible);
    }
    if (clip.x0 >= clip.x1 || clip.y0 >= clip.y1)
    {
        *rc = RECT{0, 0, 0, 0};
        return NULLREGION;
    }
    double ax, ay, bx, by;
    if (!dc->ToLogical(clip.x0, clip.y0, ax, ay) || !dc->ToLogical(clip.x1, clip.y1, bx, by))
        return ERROR;
    *rc = RECT{RoundToInt(std::min(ax, bx)), RoundToInt(std::min(ay, by)), RoundToInt(std::max(ax, bx)),
               RoundToInt(std::max(ay, by))};
    return kind;
}

// Returns -1 for a bad handle. It returns 0 with rgn untouched when there is no clip, and 1 after
// copying the clip in device pixels.
int GetClipRgn(HDC hdc, HRGN rgn)
{
    Dc* dc = LookupDc(hdc);
    auto* region = LookupAs<Region>(rgn, OBJ_REGION);
    if (!dc || !region)
        return -1;
    if (!dc->m_state.hasClip)
        return 0;
    pixman_region32_copy(&region->m_region, dc->m_state.clip.get());
    return 1;
}

BOOL PtVisible(HDC hdc, int x, int y)
{
    Dc* dc = LookupDc(hdc);
    if (!dc)
        return FALSE;
    POINT p = dc->ToDevicePoint(x, y);
    // The point is tested only against ClipOf's box, through Contains, and not against the shape
    // of the clip region.
    return ClipOf(*dc).Contains(p.x, p.y) ? TRUE : FALSE;
}

BOOL RectVisible(HDC hdc, const RECT* rc)
{
    Dc* dc = LookupDc(hdc);
    if (!dc || !rc)
        return FALSE;
    pixman_region32_t box;
    DeviceBox(*dc, rc->left, rc->top, rc->right, rc->bottom, &box);
    Clip clip = ClipOf(*dc);
    pixman_region32_t visible;
    // The visible area is ClipOf's rectangle, cut by the clip region when there is one, then by
    // the device box. Any overlap at all gives TRUE.
    pixman_region32_init_rect(&visible, clip.x0, clip.y0, unsigned(std::max(0, clip.x1 - clip.x0)),
                              unsigned(std::max(0, clip.y1 - clip.y0)));
    if (dc->m_state.hasClip)
        pixman_region32_intersect(&visible, &visible, dc->m_state.clip.get());
    pixman_region32_intersect(&visible, &visible, &box);
    BOOL result = pixman_region32_not_empty(&visible) ? TRUE : FALSE;
    pixman_region32_fini(&visible);
    pixman_region32_fini(&box);
    return result;
}
