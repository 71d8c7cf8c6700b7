// Pixels: colour matching, binary raster operations, clipped span and pixel
// writers, the exact one-pixel line, and fills and wide strokes through
// Cairo (straight into 32-bit bitmaps, or as a coverage mask combined here).

#include "gdi_p.h"
#include "gdi_surface_p.h"
#include "standin.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

namespace gdi
{

Bitmap::~Bitmap()
{
    if (m_cairo)
        cairo_surface_destroy(m_cairo);
}

cairo_surface_t* Bitmap::CairoSurface()
{
    if (m_bitsPerPixel != 32 || !m_bits)
        return nullptr;
    if (!m_cairo)
    {
        Surface s = SurfaceOf(*this);
        m_cairo =
            cairo_image_surface_create_for_data(s.top, CAIRO_FORMAT_RGB24, m_width, m_height, int(s.pitch));
        if (cairo_surface_status(m_cairo) != CAIRO_STATUS_SUCCESS)
        {
            cairo_surface_destroy(m_cairo);
            m_cairo = nullptr;
        }
    }
    return m_cairo;
}

void Bitmap::DropCairo()
{
    if (m_cairo)
    {
        cairo_surface_destroy(m_cairo);
        m_cairo = nullptr;
    }
}

Surface SurfaceOf(const Bitmap& bitmap)
{
    Surface s;
    s.width = bitmap.m_width;
    s.height = bitmap.m_height;
    s.bpp = bitmap.m_bitsPerPixel;
    if (bitmap.m_topDown)
    {
        s.top = bitmap.m_bits;
        s.pitch = bitmap.m_stride;
    }
    else
    {
        s.top = bitmap.m_bits + ptrdiff_t(bitmap.m_height - 1) * bitmap.m_stride;
        s.pitch = -ptrdiff_t(bitmap.m_stride);
    }
    s.table = bitmap.m_colours.empty() ? nullptr : bitmap.m_colours.data();
    s.tableSize = int(bitmap.m_colours.size());
    return s;
}

uint32_t ValueMask(int bpp)
{
    switch (bpp)
    {
        case 1:
            return 1;
        case 4:
            return 0xF;
        case 8:
            return 0xFF;
        case 16:
            return 0x7FFF;
        default:
            return 0xFFFFFF;
    }
}

uint32_t ReadPixel(const Surface& s, int x, int y)
{
    const uint8_t* row = s.Row(y);
    switch (s.bpp)
    {
        case 32:
            return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
        case 24:
            return uint32_t(row[3 * x]) | uint32_t(row[3 * x + 1]) << 8 | uint32_t(row[3 * x + 2]) << 16;
        case 16:
            return uint32_t(row[2 * x]) | uint32_t(row[2 * x + 1]) << 8;
        case 8:
            return row[x];
        case 4:
            return (x & 1) ? row[x >> 1] & 0xF : row[x >> 1] >> 4;
        case 1:
            return (row[x >> 3] >> (7 - (x & 7))) & 1;
        default:
            return 0;
    }
}

void WritePixel(const Surface& s, int x, int y, uint32_t value)
{
    uint8_t* row = s.Row(y);
    switch (s.bpp)
    {
        case 32:
            reinterpret_cast<uint32_t*>(row)[x] = value & 0xFFFFFF;
            break;
        case 24:
            row[3 * x] = uint8_t(value);
            row[3 * x + 1] = uint8_t(value >> 8);
            row[3 * x + 2] = uint8_t(value >> 16);
            break;
        case 16:
            row[2 * x] = uint8_t(value);
            row[2 * x + 1] = uint8_t((value >> 8) & 0x7F);
            break;
        case 8:
            row[x] = uint8_t(value);
            break;
        case 4:
        {
            uint8_t& b = row[x >> 1];
            b = (x & 1) ? uint8_t((b & 0xF0) | (value & 0xF)) : uint8_t((b & 0x0F) | ((value & 0xF) << 4));
            break;
        }
        case 1:
        {
            uint8_t bit = uint8_t(0x80 >> (x & 7));
            uint8_t& b = row[x >> 3];
            b = (value & 1) ? uint8_t(b | bit) : uint8_t(b & ~bit);
            break;
        }
        default:
            break;
    }
}

COLORREF DeviceToColour(const Surface& s, uint32_t value)
{
    switch (s.bpp)
    {
        case 32:
        case 24:
            return RGB((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
        case 16:
        {
            auto expand = [](uint32_t v) { return BYTE((v << 3) | (v >> 2)); };
            return RGB(expand((value >> 10) & 0x1F), expand((value >> 5) & 0x1F), expand(value & 0x1F));
        }
        default:
            if (s.table && int(value) < s.tableSize)
                return RGB(s.table[value].rgbRed, s.table[value].rgbGreen, s.table[value].rgbBlue);
            if (s.bpp == 1)
                return value ? RGB(255, 255, 255) : 0;
            return 0;
    }
}

uint32_t NearestIndex(const RGBQUAD* table, int count, COLORREF colour)
{
    int r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
    uint32_t best = 0;
    int bestDistance = INT_MAX;
    for (int i = 0; i < count; ++i)
    {
        int dr = table[i].rgbRed - r, dg = table[i].rgbGreen - g, db = table[i].rgbBlue - b;
        int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = uint32_t(i);
            if (distance == 0)
                break;
        }
    }
    return best;
}

COLORREF ResolveColour(const Dc& dc, COLORREF colour)
{
    switch (colour >> 24)
    {
        case 0x01:
        {
            const Palette* palette = dc.m_state.palette;
            size_t index = colour & 0xFFFF;
            if (palette && index < palette->m_entries.size())
            {
                const PALETTEENTRY& e = palette->m_entries[index];
                return RGB(e.peRed, e.peGreen, e.peBlue);
            }
            return 0;
        }
        case 0x10:
            return 0;
        default:
            return colour & 0xFFFFFF;
    }
}

uint32_t ColourToDevice(const Dc& dc, Bitmap& bitmap, COLORREF colour)
{
    int bpp = bitmap.m_bitsPerPixel;
    if ((colour >> 24) == 0x10 && ((colour >> 16) & 0xFF) == 0xFF)
    {
        // DIBINDEX names a colour-table entry directly.
        if (bpp <= 8)
            return (colour & 0xFFFF) & ValueMask(bpp);
        return 0;
    }
    COLORREF rgb = ResolveColour(dc, colour);
    switch (bpp)
    {
        case 32:
        case 24:
            return uint32_t(GetRValue(rgb)) << 16 | uint32_t(GetGValue(rgb)) << 8 | GetBValue(rgb);
        case 16:
            return uint32_t(GetRValue(rgb) >> 3) << 10 | uint32_t(GetGValue(rgb) >> 3) << 5 |
                   (GetBValue(rgb) >> 3);
        default:
        {
            if (bitmap.m_colourCacheKey == rgb)
                return bitmap.m_colourCacheValue;
            uint32_t index = NearestIndex(bitmap.m_colours.data(), int(bitmap.m_colours.size()), rgb);
            bitmap.m_colourCacheKey = rgb;
            bitmap.m_colourCacheValue = index;
            return index;
        }
    }
}

uint32_t ApplyRop2(int rop2, uint32_t pen, uint32_t dst, uint32_t mask)
{
    // The binary operation's code minus one is its truth table over (pen, destination).
    uint32_t table = uint32_t(rop2 - 1);
    uint32_t result = 0;
    if (table & 1)
        result |= ~pen & ~dst;
    if (table & 2)
        result |= ~pen & dst;
    if (table & 4)
        result |= pen & ~dst;
    if (table & 8)
        result |= pen & dst;
    return result & mask;
}

uint32_t ApplyRop3(uint8_t rop, uint32_t p, uint32_t s, uint32_t d)
{
    switch (rop)
    {
        case 0x00:
            return 0;
        case 0xFF:
            return ~0u;
        case 0xCC:
            return s;
        case 0xF0:
            return p;
        case 0xAA:
            return d;
        case 0x55:
            return ~d;
        case 0x33:
            return ~s;
        case 0x88:
            return s & d;
        case 0xEE:
            return s | d;
        case 0x66:
            return s ^ d;
        case 0x5A:
            return p ^ d;
        case 0xE2:
            return (s & p) | (~s & d);
        default:
            break;
    }
    uint32_t result = 0;
    for (int i = 0; i < 8; ++i)
    {
        if ((rop >> i) & 1)
            result |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    }
    return result;
}

// Paints.

Paint SolidPaint(const Dc& dc, Bitmap* target, COLORREF colour)
{
    Paint paint;
    paint.colour = ResolveColour(dc, colour);
    if (target)
        paint.value = ColourToDevice(dc, *target, colour);
    return paint;
}

Paint BrushPaint(const Dc& dc, Bitmap* target, const Brush* brush)
{
    Paint paint;
    if (!brush || brush->m_style == BS_NULL)
    {
        paint.none = true;
        return paint;
    }
    if (brush->m_style == BS_SOLID || !brush->m_pattern)
        return SolidPaint(dc, target, brush->m_dcBrush ? dc.m_state.dcBrushColour : brush->m_colour);
    const Pattern& pattern = *brush->m_pattern;
    paint.solid = false;
    paint.pattern = &pattern;
    paint.originX = dc.m_state.brushOrg.x;
    paint.originY = dc.m_state.brushOrg.y;
    paint.colour = pattern.m_mono ? ResolveColour(dc, pattern.m_transparentBackground ? pattern.m_foreground
                                                                                      : dc.m_state.textColour)
                                  : (pattern.m_colours.empty() ? 0 : pattern.m_colours[0]);
    if (!target)
        return paint;
    size_t n = size_t(pattern.m_width) * size_t(pattern.m_height);
    paint.patternValues.resize(n);
    paint.patternSkip.assign(n, 0);
    if (pattern.m_mono)
    {
        COLORREF foreground = pattern.m_transparentBackground ? pattern.m_foreground : dc.m_state.textColour;
        uint32_t fore = ColourToDevice(dc, *target, foreground);
        uint32_t back = ColourToDevice(dc, *target, dc.m_state.bkColour);
        bool skipBack = pattern.m_transparentBackground && dc.m_state.bkMode == TRANSPARENT;
        for (size_t i = 0; i < n; ++i)
        {
            paint.patternValues[i] = pattern.m_bits[i] ? back : fore;
            paint.patternSkip[i] = pattern.m_bits[i] && skipBack;
        }
    }
    else
    {
        for (size_t i = 0; i < n; ++i)
            paint.patternValues[i] = ColourToDevice(dc, *target, pattern.m_colours[i]);
    }
    return paint;
}

// Clip.

bool Clip::Contains(int x, int y) const
{
    if (x < x0 || x >= x1 || y < y0 || y >= y1)
        return false;
    return !region || pixman_region32_contains_point(const_cast<pixman_region32_t*>(region), x, y, nullptr);
}

const pixman_region32_t* ClipRegion(const Dc& dc)
{
    return dc.m_state.hasClip ? dc.m_state.clip.get() : nullptr;
}

Clip ClipOf(const Dc& dc)
{
    Clip clip;
    if (const Bitmap* target = dc.Target())
    {
        clip.x1 = target->m_width;
        clip.y1 = target->m_height;
    }
    else
    {
        clip.x1 = dc.Caps(HORZRES);
        clip.y1 = dc.Caps(VERTRES);
    }
    if (const pixman_region32_t* region = ClipRegion(dc))
    {
        const pixman_box32_t* box = pixman_region32_extents(const_cast<pixman_region32_t*>(region));
        clip.x0 = std::max(clip.x0, box->x1);
        clip.y0 = std::max(clip.y0, box->y1);
        clip.x1 = std::min(clip.x1, box->x2);
        clip.y1 = std::min(clip.y1, box->y2);
        if (pixman_region32_n_rects(const_cast<pixman_region32_t*>(region)) > 1)
            clip.region = region;
    }
    if (clip.x1 < clip.x0)
        clip.x1 = clip.x0;
    if (clip.y1 < clip.y0)
        clip.y1 = clip.y0;
    return clip;
}

void InvalidateClip(Dc& dc)
{
    dc.m_cairoClipDirty = true;
    if (dc.m_cairo && dc.m_cairoBitmap != dc.m_state.bitmap)
    {
        cairo_destroy(dc.m_cairo);
        dc.m_cairo = nullptr;
        dc.m_cairoBitmap = nullptr;
    }
}

// Raster writers.

RasterContext MakeRaster(Dc& dc, const Paint& paint, int rop2)
{
    if (dc.m_layer && Rop2ReadsDestination(rop2))
        dc.m_layerTainted = true;
    RasterContext rc;
    rc.surface = SurfaceOf(*dc.Target());
    rc.clip = ClipOf(dc);
    rc.rop2 = rop2;
    rc.mask = ValueMask(rc.surface.bpp);
    rc.paint = &paint;
    return rc;
}

static inline size_t PatternIndex(const Paint& paint, int x, int y)
{
    const Pattern& p = *paint.pattern;
    int px = (x - paint.originX) % p.m_width;
    int py = (y - paint.originY) % p.m_height;
    if (px < 0)
        px += p.m_width;
    if (py < 0)
        py += p.m_height;
    return size_t(py) * size_t(p.m_width) + size_t(px);
}

static void WriteSpanUnclipped(const RasterContext& rc, int y, int x0, int x1)
{
    const Surface& s = rc.surface;
    const Paint& paint = *rc.paint;
    if (paint.solid)
    {
        if (rc.rop2 == R2_NOP)
            return;
        if (rc.rop2 == R2_COPYPEN)
        {
            if (s.bpp == 32)
            {
                FillPixels32(reinterpret_cast<uint32_t*>(s.Row(y)) + x0, size_t(x1 - x0), paint.value);
                return;
            }
            if (s.bpp == 8)
            {
                std::memset(s.Row(y) + x0, int(paint.value), size_t(x1 - x0));
                return;
            }
        }
        for (int x = x0; x < x1; ++x)
            WritePixel(s, x, y, ApplyRop2(rc.rop2, paint.value, ReadPixel(s, x, y), rc.mask));
        return;
    }
    for (int x = x0; x < x1; ++x)
    {
        size_t i = PatternIndex(paint, x, y);
        if (paint.patternSkip[i])
            continue;
        WritePixel(s, x, y, ApplyRop2(rc.rop2, paint.patternValues[i], ReadPixel(s, x, y), rc.mask));
    }
}

void RasterSpan(const RasterContext& rc, int y, int x0, int x1)
{
    const Clip& clip = rc.clip;
    if (y < clip.y0 || y >= clip.y1)
        return;
    x0 = std::max(x0, clip.x0);
    x1 = std::min(x1, clip.x1);
    if (x0 >= x1)
        return;
    if (!clip.region)
    {
        WriteSpanUnclipped(rc, y, x0, x1);
        return;
    }
    int count = 0;
    const pixman_box32_t* boxes =
        pixman_region32_rectangles(const_cast<pixman_region32_t*>(clip.region), &count);
    // Boxes are sorted in bands from top to bottom; find the band of row y.
    const pixman_box32_t* end = boxes + count;
    const pixman_box32_t* it =
        std::lower_bound(boxes, end, y, [](const pixman_box32_t& box, int row) { return box.y2 <= row; });
    for (; it != end && it->y1 <= y; ++it)
    {
        int a = std::max(x0, it->x1);
        int b = std::min(x1, it->x2);
        if (a < b)
            WriteSpanUnclipped(rc, y, a, b);
    }
}

void RasterPixel(const RasterContext& rc, int x, int y)
{
    if (!rc.clip.Contains(x, y))
        return;
    WriteSpanUnclipped(rc, y, x, x + 1);
}

void RasterMask(const RasterContext& rc, const uint8_t* mask, int maskStride, int x, int y, int width,
                int height)
{
    for (int row = 0; row < height; ++row)
    {
        const uint8_t* m = mask + ptrdiff_t(row) * maskStride;
        int col = 0;
        while (col < width)
        {
            while (col < width && m[col] < 128)
                ++col;
            int start = col;
            while (col < width && m[col] >= 128)
                ++col;
            if (col > start)
                RasterSpan(rc, y + row, x + start, x + col);
        }
    }
}

// Cairo.

void SetCairoPath(cairo_t* cr, const DevicePath& path, double offset)
{
    cairo_new_path(cr);
    size_t n = path.Size();
    for (size_t i = 0; i < n; ++i)
    {
        BYTE type = path.m_types[i] & ~PT_CLOSEFIGURE;
        double x = path.m_x[i] + offset, y = path.m_y[i] + offset;
        if (type == PT_MOVETO)
            cairo_move_to(cr, x, y);
        else if (type == PT_LINETO)
            cairo_line_to(cr, x, y);
        else if (type == PT_BEZIERTO && i + 2 < n)
        {
            cairo_curve_to(cr, x, y, path.m_x[i + 1] + offset, path.m_y[i + 1] + offset,
                           path.m_x[i + 2] + offset, path.m_y[i + 2] + offset);
            i += 2;
        }
        if (path.m_types[i] & PT_CLOSEFIGURE)
            cairo_close_path(cr);
    }
}

void ApplyClipToCairo(cairo_t* cr, const Dc& dc, double)
{
    cairo_reset_clip(cr);
    const pixman_region32_t* region = ClipRegion(dc);
    if (!region)
        return;
    int count = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(const_cast<pixman_region32_t*>(region), &count);
    cairo_new_path(cr);
    for (int i = 0; i < count; ++i)
        cairo_rectangle(cr, boxes[i].x1, boxes[i].y1, boxes[i].x2 - boxes[i].x1, boxes[i].y2 - boxes[i].y1);
    if (count == 0)
        cairo_rectangle(cr, 0, 0, 0, 0);
    cairo_clip(cr);
}

cairo_t* DirectCairo(Dc& dc)
{
    Bitmap* target = dc.Target();
    if (!target || target->m_bitsPerPixel != 32)
        return nullptr;
    if (dc.m_cairo && dc.m_cairoBitmap != target)
    {
        cairo_destroy(dc.m_cairo);
        dc.m_cairo = nullptr;
    }
    if (!dc.m_cairo)
    {
        cairo_surface_t* surface = target->CairoSurface();
        if (!surface)
            return nullptr;
        dc.m_cairo = cairo_create(surface);
        cairo_set_antialias(dc.m_cairo, CAIRO_ANTIALIAS_NONE);
        dc.m_cairoSource = 0xFFFFFFFF;
        dc.m_cairoBitmap = target;
        dc.m_cairoClipDirty = true;
    }
    if (dc.m_cairoClipDirty)
    {
        ApplyClipToCairo(dc.m_cairo, dc, 0);
        dc.m_cairoClipDirty = false;
    }
    return dc.m_cairo;
}

static void SetSourceColour(cairo_t* cr, COLORREF colour)
{
    cairo_set_source_rgb(cr, GetRValue(colour) / 255.0, GetGValue(colour) / 255.0, GetBValue(colour) / 255.0);
}

static void SetSourceValue(cairo_t* cr, uint32_t value)
{
    cairo_set_source_rgb(cr, ((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0,
                         (value & 0xFF) / 255.0);
}

// Renders coverage into a scratch A8 mask over the clipped extents of the
// shape and hands it to the raster writers.
template <class Draw>
static void RenderThroughMask(Dc& dc, const Paint& paint, int rop2, double ex0, double ey0, double ex1,
                              double ey1, Draw draw)
{
    // Extents that are inverted (an empty shape) or not numbers cover nothing.
    if (!(ex0 <= ex1 && ey0 <= ey1))
        return;
    Clip clip = ClipOf(dc);
    int x0 = std::max(clip.x0, int(std::floor(std::clamp(ex0, -1e9, 1e9))) - 1);
    int y0 = std::max(clip.y0, int(std::floor(std::clamp(ey0, -1e9, 1e9))) - 1);
    int x1 = std::min(clip.x1, int(std::ceil(std::clamp(ex1, -1e9, 1e9))) + 1);
    int y1 = std::min(clip.y1, int(std::ceil(std::clamp(ey1, -1e9, 1e9))) + 1);
    if (x0 >= x1 || y0 >= y1)
        return;
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, x1 - x0, y1 - y0);
    if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(mask);
        return;
    }
    cairo_t* cr = cairo_create(mask);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_translate(cr, -x0, -y0);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    draw(cr);
    cairo_destroy(cr);
    cairo_surface_flush(mask);
    RasterContext rc = MakeRaster(dc, paint, rop2);
    RasterMask(rc, cairo_image_surface_get_data(mask), cairo_image_surface_get_stride(mask), x0, y0, x1 - x0,
               y1 - y0);
    cairo_surface_destroy(mask);
}

static void PathExtents(const DevicePath& path, double& x0, double& y0, double& x1, double& y1)
{
    x0 = y0 = 1e300;
    x1 = y1 = -1e300;
    for (size_t i = 0; i < path.Size(); ++i)
    {
        x0 = std::min(x0, path.m_x[i]);
        y0 = std::min(y0, path.m_y[i]);
        x1 = std::max(x1, path.m_x[i]);
        y1 = std::max(y1, path.m_y[i]);
    }
}

static bool PathIsFinite(const DevicePath& path)
{
    for (size_t i = 0; i < path.Size(); ++i)
    {
        if (!std::isfinite(path.m_x[i]) || !std::isfinite(path.m_y[i]))
            return false;
    }
    return true;
}

namespace
{

// Cairo keeps coordinates in 24.8 fixed point: geometry that reaches far
// outside the surface is cut to a guard box around it first.
constexpr double kGuardLimit = 1 << 20;

bool NeedsGuard(const DevicePath& path)
{
    for (size_t i = 0; i < path.Size(); ++i)
    {
        if (std::fabs(path.m_x[i]) > kGuardLimit || std::fabs(path.m_y[i]) > kGuardLimit)
            return true;
    }
    return false;
}

struct GuardBox
{
    double x0, y0, x1, y1;
};

using Vertex = std::pair<double, double>;

// Sutherland-Hodgman against one edge of the box; winding numbers inside the
// box are kept, so fills are unchanged there.
template <class Inside, class Cut>
std::vector<Vertex> ClipEdge(const std::vector<Vertex>& in, Inside inside, Cut cut)
{
    std::vector<Vertex> out;
    for (size_t i = 0; i < in.size(); ++i)
    {
        Vertex a = in[i], b = in[(i + 1) % in.size()];
        bool ia = inside(a), ib = inside(b);
        if (ia)
            out.push_back(a);
        if (ia != ib)
            out.push_back(cut(a, b));
    }
    return out;
}

DevicePath GuardFill(const DevicePath& path, const GuardBox& g)
{
    auto atX = [](Vertex a, Vertex b, double x)
    { return Vertex(x, a.second + (b.second - a.second) * (x - a.first) / (b.first - a.first)); };
    auto atY = [](Vertex a, Vertex b, double y)
    { return Vertex(a.first + (b.first - a.first) * (y - a.second) / (b.second - a.second), y); };
    DevicePath out;
    for (const FlatFigure& figure : Flatten(path))
    {
        std::vector<Vertex> poly;
        for (size_t i = 0; i < figure.x.size(); ++i)
            poly.emplace_back(figure.x[i], figure.y[i]);
        poly = ClipEdge(
            poly, [&](Vertex p) { return p.first >= g.x0; },
            [&](Vertex a, Vertex b) { return atX(a, b, g.x0); });
        poly = ClipEdge(
            poly, [&](Vertex p) { return p.first <= g.x1; },
            [&](Vertex a, Vertex b) { return atX(a, b, g.x1); });
        poly = ClipEdge(
            poly, [&](Vertex p) { return p.second >= g.y0; },
            [&](Vertex a, Vertex b) { return atY(a, b, g.y0); });
        poly = ClipEdge(
            poly, [&](Vertex p) { return p.second <= g.y1; },
            [&](Vertex a, Vertex b) { return atY(a, b, g.y1); });
        for (size_t i = 0; i < poly.size(); ++i)
            out.Add(poly[i].first, poly[i].second, i == 0 ? PT_MOVETO : PT_LINETO);
        out.Close();
    }
    return out;
}

// Liang-Barsky on every segment; pieces that still meet stay one figure.
DevicePath GuardStroke(const DevicePath& path, const GuardBox& g)
{
    DevicePath out;
    double lastX = 0, lastY = 0;
    for (const FlatFigure& figure : Flatten(path))
    {
        size_t n = figure.x.size();
        size_t segments = figure.closed ? n : n - 1;
        bool joined = false;
        for (size_t i = 0; i < segments && n > 1; ++i)
        {
            double ax = figure.x[i], ay = figure.y[i];
            double bx = figure.x[(i + 1) % n], by = figure.y[(i + 1) % n];
            double t0 = 0, t1 = 1, dx = bx - ax, dy = by - ay;
            const double p[4] = {-dx, dx, -dy, dy};
            const double q[4] = {ax - g.x0, g.x1 - ax, ay - g.y0, g.y1 - ay};
            bool visible = true;
            for (int k = 0; k < 4 && visible; ++k)
            {
                if (p[k] == 0)
                    visible = q[k] >= 0;
                else
                {
                    double t = q[k] / p[k];
                    if (p[k] < 0)
                        t0 = std::max(t0, t);
                    else
                        t1 = std::min(t1, t);
                    visible = t0 <= t1;
                }
            }
            if (!visible)
            {
                joined = false;
                continue;
            }
            double sx = ax + t0 * dx, sy = ay + t0 * dy, ex = ax + t1 * dx, ey = ay + t1 * dy;
            if (!joined || sx != lastX || sy != lastY)
                out.MoveTo(sx, sy);
            out.LineTo(ex, ey);
            lastX = ex;
            lastY = ey;
            joined = t1 == 1;
        }
    }
    return out;
}

GuardBox GuardFor(const Dc& dc, double margin)
{
    Clip clip = ClipOf(dc);
    return GuardBox{clip.x0 - margin, clip.y0 - margin, clip.x1 + margin, clip.y1 + margin};
}

} // namespace

// The printer page's scale from pixels to points when it is the same on
// both axes with nothing else in the transform, and dividing it out gives
// exactly 1 (as Cairo divides it out of a stroke); else 1.
static double PointsPerPixel(cairo_t* cr)
{
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (m.xy != 0 || m.yx != 0 || m.x0 != 0 || m.y0 != 0 || m.xx != m.yy || !(m.xx > 0))
        return 1.0;
    return (1.0 / m.xx) * m.xx == 1.0 ? m.xx : 1.0;
}

// The context's clip set on its printer page, where it is not already.
static void SetPrinterClip(Dc& dc, cairo_t* cr)
{
    std::shared_ptr<pixman_region32_t> clip = dc.m_state.hasClip ? dc.m_state.clip : nullptr;
    if (!dc.m_vectorClipSet || clip != dc.m_vectorClip)
    {
        ApplyClipToCairo(cr, dc, 0);
        dc.m_vectorClip = std::move(clip);
        dc.m_vectorClipSet = true;
    }
}

// A printer page is drawn by Cairo alone, inside the DC's clip.
template <typename Draw>
static void DrawOnPrinter(Dc& dc, COLORREF colour, Draw draw)
{
    cairo_t* cr = PrinterCairo(dc);
    if (!cr)
        return;
    SetPrinterClip(dc, cr);
    if (!TakeVectorCommand(dc))
        return;
    cairo_save(cr);
    SetSourceColour(cr, colour);
    draw(cr);
    cairo_restore(cr);
    AdviseGrownHeap();
}

// Cairo keeps about a kilobyte for every stroke until the page is shown: a
// sheet of millions of lines, a stroke each, takes gigabytes. A page's first
// lines are each a stroke of their own, as a renderer shows them best (a
// lone straight line is fitted to its pixels, lines drawn over each other
// darken); past these, consecutive lines of one colour and clip share a
// stroke of at most kPendingLinePoints points (Cairo copies a stroke's path
// as it records it). The separate strokes take half of what any page may
// make before it goes as a picture (see gdi_print.cpp).
constexpr size_t kSeparateStrokes = 1 << 13;
constexpr size_t kPendingLinePoints = 1 << 14;

void StrokePendingLines(Dc& dc)
{
    Dc::PendingLines& lines = dc.m_pendingLines;
    cairo_t* cr = dc.m_vectorCairo;
    if (lines.figures.empty() || !cr)
        return;
    if (!TakeVectorCommand(dc))
    {
        lines.points.clear();
        lines.figures.clear();
        return;
    }
    cairo_save(cr);
    SetSourceColour(cr, lines.colour);
    // One printer pixel wide. The PDF surface writes a scaled stroke as the
    // same path and width in points with a transform saved and restored
    // around it; where that scale comes out exactly, the points go in scaled
    // as Cairo scales them and the stroke is written without the transform.
    const double scale = PointsPerPixel(cr);
    if (scale != 1.0)
        cairo_identity_matrix(cr);
    cairo_set_line_width(cr, scale);
    cairo_new_path(cr);
    const POINT* p = lines.points.data();
    for (uint32_t figure : lines.figures)
    {
        const uint32_t count = figure & ~Dc::PendingLines::kClosedFigure;
        cairo_move_to(cr, (p[0].x + 0.5) * scale, (p[0].y + 0.5) * scale);
        for (uint32_t i = 1; i < count; ++i)
            cairo_line_to(cr, (p[i].x + 0.5) * scale, (p[i].y + 0.5) * scale);
        if (figure & Dc::PendingLines::kClosedFigure)
            cairo_close_path(cr);
        p += count;
    }
    cairo_stroke(cr);
    cairo_restore(cr);
    lines.points.clear();
    lines.figures.clear();
    AdviseGrownHeap();
}

// A one-pixel line on a printer page, stroked alone or kept to share a
// stroke with the lines after it.
static void AddPendingLine(Dc& dc, const POINT* pts, size_t count, bool closed, COLORREF colour)
{
    cairo_t* cr = dc.m_vectorCairo;
    if (!cr || count >= Dc::PendingLines::kClosedFigure)
        return;
    // A figure that never leaves its first point strokes nothing on its own;
    // in a stroke of many it would still be written out.
    const auto away = [&](const POINT& p) { return p.x != pts[0].x || p.y != pts[0].y; };
    if (std::none_of(pts + 1, pts + count, away))
        return;
    Dc::PendingLines& lines = dc.m_pendingLines;
    const bool sameClip =
        dc.m_vectorClipSet && (dc.m_state.hasClip ? dc.m_state.clip : nullptr) == dc.m_vectorClip;
    if (!lines.figures.empty() &&
        (!sameClip || lines.colour != colour || lines.points.size() + count > kPendingLinePoints))
        StrokePendingLines(dc);
    SetPrinterClip(dc, cr);
    lines.colour = colour;
    lines.points.insert(lines.points.end(), pts, pts + count);
    lines.figures.push_back(uint32_t(count) | (closed ? Dc::PendingLines::kClosedFigure : 0));
    if (++lines.drawn <= kSeparateStrokes)
        StrokePendingLines(dc);
}

static void FillWithPaint(Dc& dc, const DevicePath& path, int fillMode, const Paint& paint, int rop2)
{
    if (paint.none || path.Empty() || rop2 == R2_NOP || !PathIsFinite(path))
        return;
    if (NeedsGuard(path))
    {
        DevicePath guarded = GuardFill(path, GuardFor(dc, 16));
        if (!NeedsGuard(guarded))
            FillWithPaint(dc, guarded, fillMode, paint, rop2);
        return;
    }
    cairo_fill_rule_t rule = fillMode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD;
    if (dc.IsPrinter())
    {
        DrawOnPrinter(dc, paint.colour,
                      [&](cairo_t* cr)
                      {
                          cairo_set_fill_rule(cr, rule);
                          SetCairoPath(cr, path, 0);
                          cairo_fill(cr);
                      });
        return;
    }
    if (!dc.Target())
        return;
    if (paint.solid && rop2 == R2_COPYPEN)
    {
        // A polygon of the direct kind is scanned here, to the same pixels
        // and the same bytes Cairo writes, opaque.
        if (Bitmap* target = dc.Target(); target->m_bitsPerPixel == 32 && target->m_bits)
        {
            struct Fill
            {
                Surface surface;
                uint32_t value;
            } fill{SurfaceOf(*target), 0xFF000000u | (paint.value & 0xFFFFFF)};
            auto span = [](void* user, int y, int x0, int x1)
            {
                auto* f = static_cast<Fill*>(user);
                if (x0 < x1)
                    FillPixels32(reinterpret_cast<uint32_t*>(f->surface.Row(y)) + x0, size_t(x1 - x0), f->value);
            };
            if (ScanPolygon(path, fillMode, ClipOf(dc), span, &fill))
                return;
        }
        if (cairo_t* cr = DirectCairo(dc))
        {
            // Setting a source makes a pattern; keep it while the colour stays.
            if (dc.m_cairoSource != paint.value)
            {
                SetSourceValue(cr, paint.value);
                dc.m_cairoSource = paint.value;
            }
            cairo_set_fill_rule(cr, rule);
            SetCairoPath(cr, path, 0);
            cairo_fill(cr);
            return;
        }
    }
    double x0, y0, x1, y1;
    PathExtents(path, x0, y0, x1, y1);
    RenderThroughMask(dc, paint, rop2, x0, y0, x1, y1,
                      [&](cairo_t* cr)
                      {
                          cairo_set_fill_rule(cr, rule);
                          SetCairoPath(cr, path, 0);
                          cairo_fill(cr);
                      });
}

void FillDevicePath(Dc& dc, const DevicePath& path, int fillMode, const Brush* brush)
{
    Paint paint = BrushPaint(dc, dc.Target(), brush);
    FillWithPaint(dc, path, fillMode, paint, dc.m_state.rop2);
}

void FillDevicePathWithColour(Dc& dc, const DevicePath& path, int fillMode, COLORREF colour, int rop2)
{
    Paint paint = SolidPaint(dc, dc.Target(), colour);
    FillWithPaint(dc, path, fillMode, paint, rop2);
}

void FillDeviceRect(Dc& dc, int x0, int y0, int x1, int y1, const Paint& paint, int rop2)
{
    if (paint.none || x0 >= x1 || y0 >= y1)
        return;
    if (dc.IsPrinter())
    {
        DevicePath path;
        path.MoveTo(x0, y0);
        path.LineTo(x1, y0);
        path.LineTo(x1, y1);
        path.LineTo(x0, y1);
        path.Close();
        FillWithPaint(dc, path, ALTERNATE, paint, rop2);
        return;
    }
    if (!dc.Target())
        return;
    RasterContext rc = MakeRaster(dc, paint, rop2);
    y0 = std::max(y0, rc.clip.y0);
    y1 = std::min(y1, rc.clip.y1);
    for (int y = y0; y < y1; ++y)
        RasterSpan(rc, y, x0, x1);
}

void FillDeviceRegion(Dc& dc, const pixman_region32_t* region, const Paint& paint, int rop2)
{
    int count = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(const_cast<pixman_region32_t*>(region), &count);
    if (dc.IsPrinter())
    {
        DevicePath path;
        for (int i = 0; i < count; ++i)
        {
            path.MoveTo(boxes[i].x1, boxes[i].y1);
            path.LineTo(boxes[i].x2, boxes[i].y1);
            path.LineTo(boxes[i].x2, boxes[i].y2);
            path.LineTo(boxes[i].x1, boxes[i].y2);
            path.Close();
        }
        FillWithPaint(dc, path, WINDING, paint, rop2);
        return;
    }
    for (int i = 0; i < count; ++i)
        FillDeviceRect(dc, boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2, paint, rop2);
}

// Pens.

static double PenWidthThrough(const Matrix& m, const Pen* pen)
{
    if ((pen->m_extended && !pen->Geometric()) || pen->m_width == 0)
        return 1;
    // Width along the transformed x axis; GDI scales pen widths by the
    // horizontal factor of the transform.
    double scale = std::sqrt(m.m11 * m.m11 + m.m12 * m.m12);
    return std::max(1.0, pen->m_width * scale);
}

double PenDeviceWidth(const Dc& dc, const Pen* pen)
{
    if ((pen->m_extended && !pen->Geometric()) || pen->m_width == 0)
        return 1;
    return PenWidthThrough(dc.LogicalToDevice(), pen);
}

bool PenIsCosmetic(const Dc& dc, const Pen* pen)
{
    if (pen->m_extended)
        return !pen->Geometric();
    return PenDeviceWidth(dc, pen) < 1.5;
}

bool PenIsCosmetic(const Matrix& logicalToDevice, const Pen* pen)
{
    if (pen->m_extended)
        return !pen->Geometric();
    return PenWidthThrough(logicalToDevice, pen) < 1.5;
}

namespace
{

struct DashState
{
    std::vector<int> pattern; // pixels, drawn and skipped alternately
    int index = 0;
    int left = 0;
    bool Solid() const { return pattern.empty(); }
    // Advances one pixel; true when the pixel belongs to a drawn element.
    bool Step()
    {
        bool drawn = (index & 1) == 0;
        if (--left <= 0)
        {
            index = (index + 1) % int(pattern.size());
            left = pattern[size_t(index)];
        }
        return drawn;
    }
    // Advances over pixels that are not drawn (cut off by the clip).
    void Skip(long long pixels)
    {
        if (pattern.empty() || pixels <= 0)
            return;
        long long period = 0;
        for (int v : pattern)
            period += v;
        pixels %= period;
        while (pixels-- > 0)
            Step();
    }
};

DashState CosmeticDashes(const Pen* pen)
{
    DashState dash;
    switch (pen->Kind())
    {
        case PS_DASH:
            dash.pattern = {18, 6};
            break;
        case PS_DOT:
            dash.pattern = {3, 3};
            break;
        case PS_DASHDOT:
            dash.pattern = {9, 6, 3, 6};
            break;
        case PS_DASHDOTDOT:
            dash.pattern = {9, 3, 3, 3, 3, 3};
            break;
        case PS_ALTERNATE:
            dash.pattern = {1, 1};
            break;
        case PS_USERSTYLE:
            for (DWORD v : pen->m_userStyle)
                dash.pattern.push_back(int(std::max<DWORD>(1, std::min<DWORD>(v, 1 << 20))));
            if (dash.pattern.size() & 1)
            {
                // An odd count repeats with drawn and skipped swapped.
                std::vector<int> twice = dash.pattern;
                twice.insert(twice.end(), dash.pattern.begin(), dash.pattern.end());
                dash.pattern = twice;
            }
            break;
        default:
            break;
    }
    if (!dash.pattern.empty())
        dash.left = dash.pattern[0];
    return dash;
}

// CosmeticDashes(pen).Solid(), without making the pattern.
bool CosmeticSolid(const Pen* pen)
{
    switch (pen->Kind())
    {
        case PS_DASH:
        case PS_DOT:
        case PS_DASHDOT:
        case PS_DASHDOTDOT:
        case PS_ALTERNATE:
            return false;
        case PS_USERSTYLE:
            return pen->m_userStyle.empty();
        default:
            return true;
    }
}

// One segment of a one-pixel line, without its end point. Points are placed
// exactly: along the major axis every pixel, across it the nearest pixel.
// The steps of a segment along its major axis, those whose major
// coordinate lies outside the clip bounds left out: [first, last).
struct LineSteps
{
    int sx = 1, sy = 1, sMinor = 1;
    bool xMajor = true;
    long long major = 0, first = 0, last = 0;
    long long twoMajor = 0, twoMinor = 0;
    // The minor coordinate's offset from the start at step `first`, and the
    // remainder carried from there.
    long long q = 0, r = 0;
};

// Inline: most segments are a few pixels long, and the steps cost more than
// their pixels when called.
[[gnu::always_inline]] inline LineSteps StepsOf(int x0, int y0, int x1, int y1, const Clip& clip)
{
    LineSteps st;
    const long long dx = std::llabs((long long)x1 - x0), dy = std::llabs((long long)y1 - y0);
    st.sx = x1 >= x0 ? 1 : -1;
    st.sy = y1 >= y0 ? 1 : -1;
    st.xMajor = dx >= dy;
    st.major = st.xMajor ? dx : dy;
    const long long minor = st.xMajor ? dy : dx;
    if (st.major == 0)
        return st;
    st.last = st.major;
    const long long m0 = st.xMajor ? x0 : y0;
    const long long lo = st.xMajor ? clip.x0 : clip.y0, hi = st.xMajor ? clip.x1 : clip.y1;
    if ((st.xMajor ? st.sx : st.sy) > 0)
    {
        st.first = std::max(st.first, lo - m0);
        st.last = std::min(st.last, hi - m0);
    }
    else
    {
        st.first = std::max(st.first, m0 - hi + 1);
        st.last = std::min(st.last, m0 - lo + 1);
    }
    if (st.first >= st.last)
        return st;
    // Halves round towards the smaller minor coordinate, so that a line and
    // its reverse cover the same pixels.
    st.sMinor = st.xMajor ? st.sy : st.sx;
    st.twoMajor = 2 * st.major;
    st.twoMinor = 2 * minor;
    const long long numerator = st.first * st.twoMinor + st.major - (st.sMinor > 0 ? 1 : 0);
    // From the segment's start (most segments) the numerator is below twice
    // the major length: no division.
    if (st.first == 0)
    {
        st.q = 0;
        st.r = numerator;
        return st;
    }
    st.q = numerator / st.twoMajor;
    st.r = numerator % st.twoMajor;
    return st;
}

template <class Plot>
void Bresenham(int x0, int y0, int x1, int y1, const Clip& clip, DashState* dash, Plot plot)
{
    LineSteps st = StepsOf(x0, y0, x1, y1, clip);
    if (st.major == 0)
        return;
    if (st.first >= st.last)
    {
        if (dash)
            dash->Skip(st.major);
        return;
    }
    if (dash)
        dash->Skip(st.first);
    for (long long i = st.first; i < st.last; ++i)
    {
        int x = st.xMajor ? int(x0 + st.sx * i) : int(x0 + st.sx * st.q);
        int y = st.xMajor ? int(y0 + st.sy * st.q) : int(y0 + st.sy * i);
        plot(x, y);
        st.r += st.twoMinor;
        if (st.r >= st.twoMajor)
        {
            ++st.q;
            st.r -= st.twoMajor;
        }
    }
    if (dash)
        dash->Skip(st.major - st.last);
}

// The pixels Bresenham above plots for a solid segment, written as 32-bit
// words along the row: the steps outside the clip across the line skipped,
// those along it not taken at all.
void SolidLine32(int x0, int y0, int x1, int y1, const Clip& clip, const Surface& s, uint32_t value)
{
    const LineSteps st = StepsOf(x0, y0, x1, y1, clip);
    if (st.major == 0 || st.first >= st.last)
        return;
    const bool xMajor = st.xMajor;
    const int sx = st.sx, sy = st.sy, sMinor = st.sMinor;
    const long long first = st.first, last = st.last, twoMajor = st.twoMajor, twoMinor = st.twoMinor;
    const long long q = st.q;
    long long r = st.r;
    // The minor coordinate and its bounds; the byte offset of the pixel.
    long long across = (xMajor ? y0 : x0) + sMinor * q;
    const long long acrossLo = xMajor ? clip.y0 : clip.x0, acrossHi = xMajor ? clip.y1 : clip.x1;
    long long x = xMajor ? x0 + sx * first : across, y = xMajor ? across : y0 + sy * first;
    ptrdiff_t offset = ptrdiff_t(y) * s.pitch + ptrdiff_t(x) * 4;
    const ptrdiff_t alongStep = xMajor ? ptrdiff_t(sx) * 4 : ptrdiff_t(sy) * s.pitch;
    const ptrdiff_t acrossStep = xMajor ? ptrdiff_t(sy) * s.pitch : ptrdiff_t(sx) * 4;
    // The minor coordinate only moves one way: once inside the clip across
    // the line, every step writes until it leaves, and it does not come back.
    const auto inside = [&] { return across >= acrossLo && across < acrossHi; };
    long long i = first;
    while (i < last && !inside())
    {
        if (twoMinor == 0 || (sMinor > 0 ? across >= acrossHi : across < acrossLo))
            return;
        ++i;
        offset += alongStep;
        r += twoMinor;
        if (r >= twoMajor)
        {
            across += sMinor;
            offset += acrossStep;
            r -= twoMajor;
        }
    }
    // Inside, the step at which the line leaves is known: the pixel t steps
    // on is across the clip while r + t * twoMinor < k * twoMajor, k being
    // the minor steps left inside. Lines too long for that in 64 bits, and
    // those that cannot step that often, are watched step by step.
    const long long stepsInside = sMinor > 0 ? acrossHi - across : across - acrossLo + 1;
    if (twoMinor == 0 || stepsInside > twoMinor / 2 || twoMajor < (1LL << 31))
    {
        long long end = last;
        if (i < last && twoMinor != 0 && stepsInside <= twoMinor / 2)
            end = std::min(last, i + (stepsInside * twoMajor - r + twoMinor - 1) / twoMinor);
        // Unrolled: the count and its test are most of a step's work.
#pragma GCC unroll 4
        for (; i < end; ++i)
        {
            *reinterpret_cast<uint32_t*>(s.top + offset) = value;
            offset += alongStep;
            r += twoMinor;
            if (r >= twoMajor)
            {
                offset += acrossStep;
                r -= twoMajor;
            }
        }
        return;
    }
    for (; i < last; ++i)
    {
        *reinterpret_cast<uint32_t*>(s.top + offset) = value;
        offset += alongStep;
        r += twoMinor;
        if (r >= twoMajor)
        {
            across += sMinor;
            offset += acrossStep;
            r -= twoMajor;
            if (!inside())
                return;
        }
    }
}

} // namespace

namespace
{

// Whether every point lies inside the clip's bounds; the pixels of the
// segments between them then do too, as they stay within their ends' box.
bool PointsInside(const POINT* pts, size_t count, const Clip& clip)
{
    int left = pts[0].x, right = pts[0].x, top = pts[0].y, bottom = pts[0].y;
    for (size_t i = 1; i < count; ++i)
    {
        left = std::min(left, int(pts[i].x));
        right = std::max(right, int(pts[i].x));
        top = std::min(top, int(pts[i].y));
        bottom = std::max(bottom, int(pts[i].y));
    }
    return left >= clip.x0 && right < clip.x1 && top >= clip.y0 && bottom < clip.y1;
}

// The pixels SolidLine32 writes for a segment whose ends both lie inside the
// clip: every step from the start, none of them tested against the clip.
// The points lie in the picture, so their differences fit in an int.
[[gnu::always_inline]] inline void SolidLine32Inside(int x0, int y0, int x1, int y1, const Surface& s,
                                                     uint32_t value)
{
    const int dx = x1 >= x0 ? x1 - x0 : x0 - x1, dy = y1 >= y0 ? y1 - y0 : y0 - y1;
    const int sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
    const bool xMajor = dx >= dy;
    const int major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
    const int sMinor = xMajor ? sy : sx;
    const int twoMajor = 2 * major, twoMinor = 2 * minor;
    // SolidLine32's remainder less twice the major length: the step goes
    // across where it reaches 0, as the sign of the sum tells without a
    // comparison of its own. Halves round towards the smaller minor
    // coordinate, as SolidLine32's.
    int beyond = major - (sMinor > 0 ? 1 : 0) - twoMajor;
    uint8_t* at = s.top + ptrdiff_t(y0) * s.pitch + ptrdiff_t(x0) * 4;
    const ptrdiff_t alongStep = xMajor ? ptrdiff_t(sx) * 4 : ptrdiff_t(sy) * s.pitch;
    const ptrdiff_t acrossStep = xMajor ? ptrdiff_t(sy) * s.pitch : ptrdiff_t(sx) * 4;
    const ptrdiff_t bothSteps = alongStep + acrossStep;
    const auto step = [&]
    {
        *reinterpret_cast<uint32_t*>(at) = value;
        beyond += twoMinor;
        const bool across = beyond >= 0;
        at += across ? bothSteps : alongStep;
        beyond -= across ? twoMajor : 0;
    };
    // Long lines unrolled, where the count and its test are much of a
    // step's work; the pieces of curves, a few pixels long, not.
    if (major < 16)
    {
#pragma GCC unroll 1
        for (int left = major; left > 0; --left)
            step();
        return;
    }
#pragma GCC unroll 4
    for (int left = major; left > 0; --left)
        step();
}

// The segments of a polyline wholly inside the clip, each as
// SolidLine32Inside writes it. Out of line, so that the loop keeps its
// values in registers.
[[gnu::noinline]] void SolidPolyline32Inside(const POINT* pts, size_t count, bool closed, const Surface& s,
                                             uint32_t value)
{
    for (size_t i = 0; i + 1 < count; ++i)
        SolidLine32Inside(pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, s, value);
    if (closed)
        SolidLine32Inside(pts[count - 1].x, pts[count - 1].y, pts[0].x, pts[0].y, s, value);
}

// Where CosmeticPolyline writes one-pixel solid lines as words of a 32-bit
// picture in one clip rectangle (most lines), what it writes them with; not
// usable for any other line.
struct SolidLines32
{
    bool usable = false;
    Clip clip;
    Surface surface;
    uint32_t value = 0;

    void Draw(const POINT* pts, size_t count, bool closed) const
    {
        const size_t segments = closed ? count : count - 1;
        // Clouds and curves come as many segments of a few pixels, mostly
        // wholly inside: the clip is then looked at once.
        if (PointsInside(pts, count, clip))
        {
            // A lone segment (a dash, a line of a polyline drawn piece by
            // piece) is written here, without a call of its own.
            if (count == 2 && !closed)
                SolidLine32Inside(pts[0].x, pts[0].y, pts[1].x, pts[1].y, surface, value);
            else
                SolidPolyline32Inside(pts, count, closed, surface, value);
            return;
        }
        for (size_t i = 0; i < segments; ++i)
        {
            const POINT& a = pts[i];
            const POINT& b = i + 1 < count ? pts[i + 1] : pts[0];
            SolidLine32(a.x, a.y, b.x, b.y, clip, surface, value);
        }
    }
};

[[gnu::always_inline]] inline SolidLines32 SolidLines32Of(Dc& dc, const Pen* pen)
{
    SolidLines32 lines;
    Bitmap* target = dc.Target();
    if (dc.IsPrinter() || !target || dc.m_state.rop2 != R2_COPYPEN || target->m_bitsPerPixel != 32 ||
        !CosmeticSolid(pen))
        return lines;
    lines.clip = ClipOf(dc);
    if (lines.clip.region)
        return lines;
    lines.surface = SurfaceOf(*target);
    lines.value = ColourToDevice(dc, *target, PenColour(dc, pen));
    lines.usable = true;
    return lines;
}

} // namespace

void CosmeticPolylines(Dc& dc, const POINT* pts, const DWORD* counts, size_t polylines, const Pen* pen)
{
    if (!pen || pen->Kind() == PS_NULL)
        return;
    const SolidLines32 lines = SolidLines32Of(dc, pen);
    size_t k = 0;
    for (size_t i = 0; i < polylines; ++i)
    {
        if (lines.usable && counts[i] > 1)
            lines.Draw(pts + k, counts[i], false);
        else
            CosmeticPolyline(dc, pts + k, counts[i], false, false, pen);
        k += counts[i];
    }
}

void CosmeticPolyline(Dc& dc, const POINT* pts, size_t count, bool closed, bool lastPixel, const Pen* pen)
{
    if (!pen || pen->Kind() == PS_NULL || count == 0)
        return;
    int rop2 = dc.m_state.rop2;
    COLORREF colour = PenColour(dc, pen);
    if (dc.IsPrinter())
    {
        if (count >= 2)
            AddPendingLine(dc, pts, count, closed, ResolveColour(dc, colour));
        return;
    }
    Bitmap* target = dc.Target();
    if (!target || rop2 == R2_NOP)
        return;
    // Most lines: solid, copied onto a 32-bit picture in one clip rectangle.
    if (count > 1 && !(!closed && lastPixel))
    {
        const SolidLines32 lines = SolidLines32Of(dc, pen);
        if (lines.usable)
        {
            lines.Draw(pts, count, closed);
            return;
        }
    }
    Paint paint = SolidPaint(dc, target, colour);
    RasterContext rc = MakeRaster(dc, paint, rop2);
    DashState dash = CosmeticDashes(pen);
    bool opaqueGaps = dc.m_state.bkMode == OPAQUE;
    // The gaps' colour only where a dashed line fills its gaps.
    Paint gap;
    RasterContext gapRc = rc;
    if (!dash.Solid() && opaqueGaps)
    {
        gap = SolidPaint(dc, target, dc.m_state.bkColour);
        gapRc.paint = &gap;
    }
    const Clip& clip = rc.clip;
    size_t segments = closed ? count : count - 1;
    bool fast = dash.Solid() && rop2 == R2_COPYPEN && rc.surface.bpp == 32 && !clip.region;
    for (size_t i = 0; i < segments; ++i)
    {
        const POINT& a = pts[i];
        const POINT& b = i + 1 < count ? pts[i + 1] : pts[0];
        if (fast)
            SolidLine32(a.x, a.y, b.x, b.y, clip, rc.surface, paint.value);
        else if (dash.Solid())
            Bresenham(a.x, a.y, b.x, b.y, clip, nullptr, [&](int x, int y) { RasterPixel(rc, x, y); });
        else
            Bresenham(a.x, a.y, b.x, b.y, clip, &dash,
                      [&](int x, int y)
                      {
                          if (dash.Step())
                              RasterPixel(rc, x, y);
                          else if (opaqueGaps)
                              RasterPixel(gapRc, x, y);
                      });
    }
    if (!closed && (lastPixel || count == 1))
    {
        const POINT& p = pts[count - 1];
        if (dash.Solid() || dash.Step())
            RasterPixel(rc, p.x, p.y);
        else if (opaqueGaps)
            RasterPixel(gapRc, p.x, p.y);
    }
}

static void StrokeCosmeticPath(Dc& dc, const DevicePath& path, const Pen* pen);

static void StrokeGeometric(Dc& dc, const DevicePath& path, const Pen* pen, double width)
{
    // What the guard box leaves of a shape wholly outside it.
    if (path.Empty())
        return;
    if (NeedsGuard(path))
    {
        if (width > kGuardLimit / 4)
            return;
        double margin = 4 * width * std::max(2.0, double(dc.m_state.miterLimit));
        DevicePath guarded = GuardStroke(path, GuardFor(dc, margin));
        if (!NeedsGuard(guarded))
            StrokeGeometric(dc, guarded, pen, width);
        return;
    }
    DWORD cap = pen->m_style & PS_ENDCAP_MASK;
    DWORD join = pen->m_style & PS_JOIN_MASK;
    std::vector<double> dashes;
    switch (pen->Kind())
    {
        case PS_DASH:
            dashes = {3 * width, width};
            break;
        case PS_DOT:
            dashes = {width, width};
            break;
        case PS_DASHDOT:
            dashes = {3 * width, width, width, width};
            break;
        case PS_DASHDOTDOT:
            dashes = {3 * width, width, width, width, width, width};
            break;
        case PS_USERSTYLE:
        {
            double scale = width / std::max(1, pen->m_width);
            for (DWORD v : pen->m_userStyle)
                dashes.push_back(std::max(0.0, double(v) * scale));
            break;
        }
        default:
            break;
    }
    auto setup = [&](cairo_t* cr)
    {
        cairo_set_line_width(cr, width);
        cairo_set_line_cap(cr, cap == PS_ENDCAP_FLAT     ? CAIRO_LINE_CAP_BUTT
                               : cap == PS_ENDCAP_SQUARE ? CAIRO_LINE_CAP_SQUARE
                                                         : CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, join == PS_JOIN_MITER   ? CAIRO_LINE_JOIN_MITER
                                : join == PS_JOIN_BEVEL ? CAIRO_LINE_JOIN_BEVEL
                                                        : CAIRO_LINE_JOIN_ROUND);
        cairo_set_miter_limit(cr, dc.m_state.miterLimit);
        double total = 0;
        for (double d : dashes)
            total += d;
        if (total > 0)
            cairo_set_dash(cr, dashes.data(), int(dashes.size()), 0);
        else
            cairo_set_dash(cr, nullptr, 0, 0);
        SetCairoPath(cr, path, 0.5);
    };
    COLORREF colour = PenColour(dc, pen);
    int rop2 = dc.m_state.rop2;
    if (dc.IsPrinter())
    {
        DrawOnPrinter(dc, ResolveColour(dc, colour),
                      [&](cairo_t* cr)
                      {
                          setup(cr);
                          cairo_stroke(cr);
                      });
        return;
    }
    Bitmap* target = dc.Target();
    if (!target || rop2 == R2_NOP)
        return;
    Paint paint = SolidPaint(dc, target, colour);
    if (rop2 == R2_COPYPEN)
    {
        if (cairo_t* cr = DirectCairo(dc))
        {
            cairo_save(cr);
            SetSourceValue(cr, paint.value);
            setup(cr);
            cairo_stroke(cr);
            cairo_restore(cr);
            return;
        }
    }
    double x0, y0, x1, y1;
    PathExtents(path, x0, y0, x1, y1);
    double grow = width * std::max(2.0, double(dc.m_state.miterLimit)) + 2;
    RenderThroughMask(dc, paint, rop2, x0 - grow, y0 - grow, x1 + grow, y1 + grow,
                      [&](cairo_t* cr)
                      {
                          setup(cr);
                          cairo_stroke(cr);
                      });
}

void StrokeDevicePath(Dc& dc, const DevicePath& path, const Pen* pen)
{
    if (!pen || pen->Kind() == PS_NULL || path.Empty() || !PathIsFinite(path))
        return;
    if (PenIsCosmetic(dc, pen))
    {
        StrokeCosmeticPath(dc, path, pen);
        return;
    }
    StrokeGeometric(dc, path, pen, PenDeviceWidth(dc, pen));
}

void CloseEveryFigure(DevicePath& path)
{
    for (size_t i = 0; i + 1 < path.Size(); ++i)
    {
        if ((path.m_types[i + 1] & ~PT_CLOSEFIGURE) == PT_MOVETO && path.m_types[i] != PT_MOVETO)
            path.m_types[i] |= PT_CLOSEFIGURE;
    }
    path.Close();
}

namespace
{

// The pixels of small outlines (glyphs, mostly) filled and stroked with a
// solid one-pixel pen, kept by the shape's points relative to its first
// point.
//
// Why the same shape a whole number of pixels away has the same pixels
// moved as far: its points are whole numbers below 2^16, so the curves'
// differences and their pieces are the same. With a power of two pieces
// (at most 512) each point's coefficients have at most 27 bits below the
// point and each product and sum is exact; the coefficients sum to one,
// so every flattened point moves exactly with the shape, and so does its
// rounding, a floor of the point plus a half. With other counts the error
// of the sums stays below 2^-27 of a pixel, so a point further than a
// millionth from a half rounds the same (FlattenInto marks the others, and
// such a shape's stroke is not kept). The one-pixel segments between the
// rounded points depend on their differences only while the clip takes
// them whole. The fill's spans are those ScanPolygon keeps for the shape,
// which hold while the clip takes the points' box.
class CKeptOutlines
{
public:
    struct Run
    {
        int16_t row, x0, x1; // from the first point
    };
    struct Entry
    {
        bool filled = false, stroked = false;
        // Whether its pixels are worked out yet (see Find).
        bool made = false;
        int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;                 // the points' box
        int32_t strokeMinX = 0, strokeMinY = 0, strokeMaxX = 0, strokeMaxY = 0; // the rounded outline's
        std::vector<Run> fill, stroke;
        const std::string* key = nullptr; // the entry's own, in the map
    };

    // The entry of the path's shape; null for a path not of the kind kept.
    // A shape met the first time has its pixels worked out now when the
    // caller holds the entry for drawing it again (a glyph); else only when
    // it comes again, null till then: many shapes (an ellipse turned by the
    // view, say) come once only, and working out their pixels costs more
    // than drawing them. `x` and `y` are set to its first point.
    const Entry* Find(const DevicePath& path, int fillMode, bool held, int& x, int& y)
    {
        const size_t n = path.Size();
        if (n < 2 || n > kMostPoints)
            return nullptr;
        const double fx = path.m_x[0], fy = path.m_y[0];
        if (!WholeFirstPoint(fx, fy, x, y))
            return nullptr;
        // A shape met lately is found by checking the path against its key.
        const size_t slot = Slot(path, fillMode, fx, fy);
        // Two shapes whose slots meet share the pair, the one met last first.
        std::array<Entry*, 2>& pair = m_recent[slot];
        if (pair[0] != nullptr && Matches(*pair[0]->key, path, fillMode, fx, fy))
            return Made(*pair[0], path, fillMode, x, y);
        if (pair[1] != nullptr && Matches(*pair[1]->key, path, fillMode, fx, fy))
        {
            std::swap(pair[0], pair[1]);
            return Made(*pair[0], path, fillMode, x, y);
        }
        std::string& key = m_key;
        key.resize(1 + n + n * 2);
        char* types = key.data();
        *types++ = char(fillMode);
        char* at = types + n;
        bool curved = false;
        int minX = 0, minY = 0, maxX = 0, maxY = 0;
        const double* xs = path.m_x.data();
        const double* ys = path.m_y.data();
        for (size_t i = 0; i < n; ++i)
        {
            const BYTE type = path.m_types[i];
            const BYTE kind = type & ~PT_CLOSEFIGURE;
            curved |= kind == PT_BEZIERTO;
            if (kind != PT_BEZIERTO && kind != PT_MOVETO && kind != PT_LINETO)
                return nullptr;
            types[i] = char(type);
            // The difference from a whole number within the reach is exact:
            // it is whole exactly when the point is.
            const double ex = xs[i] - fx, ey = ys[i] - fy;
            if (!(ex >= -kReach && ex <= kReach && ey >= -kReach && ey <= kReach))
                return nullptr;
            const int dx = int(ex), dy = int(ey);
            if (double(dx) != ex || double(dy) != ey)
                return nullptr;
            minX = std::min(minX, dx);
            minY = std::min(minY, dy);
            maxX = std::max(maxX, dx);
            maxY = std::max(maxY, dy);
            // Within the reach, a byte each.
            *at++ = char(int8_t(dx));
            *at++ = char(int8_t(dy));
        }
        if (!curved)
            return nullptr;
        const size_t before = m_entries.size();
        const auto [kept, isNew] = KeepShape(m_entries, key, minX, minY, maxX, maxY);
        // Started afresh: the slots point at entries gone, and so does what
        // callers hold of the last generation.
        if (m_entries.size() < before)
        {
            m_recent.fill({});
            m_generation = NewGeneration();
        }
        pair = {kept, pair[0]};
        if (isNew)
        {
            kept->key = &m_entries.find(key)->first;
            if (!held)
                return nullptr;
        }
        return Made(*kept, path, fillMode, x, y);
    }

    // The entry a caller holds from this generation of entries, for a
    // shape with its first point at (fx, fy) in device pixels, under the
    // fill mode it was kept for; null when it is gone or the shape would
    // not be kept there. `x` and `y` are set to the first point.
    const Entry* Held(const StandInKeptFigures& held, int fillMode, double fx, double fy, int& x, int& y) const
    {
        if (held.outline == nullptr || held.generation != m_generation)
            return nullptr;
        if (!WholeFirstPoint(fx, fy, x, y))
            return nullptr;
        const auto* entry = static_cast<const Entry*>(held.outline);
        if ((*entry->key)[0] != char(fillMode))
            return nullptr;
        return entry;
    }
    void Hold(const Entry* entry, StandInKeptFigures& held) const
    {
        held.outline = entry;
        held.generation = m_generation;
    }

private:
    // The entry with its pixels, worked out now when they are not yet.
    const Entry* Made(Entry& entry, const DevicePath& path, int fillMode, int x, int y)
    {
        if (!entry.made)
        {
            Make(path, fillMode, x, y, entry);
            // Thousands are kept: no room to spare.
            entry.fill.shrink_to_fit();
            entry.stroke.shrink_to_fit();
            entry.made = true;
        }
        return &entry;
    }

    // Unique to each set of entries of every thread's, so that what a
    // caller holds of one is never taken for another's.
    static unsigned long long NewGeneration()
    {
        static std::atomic<unsigned long long> next{1};
        return next.fetch_add(1, std::memory_order_relaxed);
    }

    static constexpr size_t kMostPoints = 512;
    static constexpr double kMostCoordinate = 32768.0;
    // Two to a slot, as many as the shapes kept: text at a few sizes has
    // hundreds.
    static constexpr size_t kRecentSlots = 2048;

    // The slot of a path by a few of its points, its size and fill mode;
    // any path has one.
    static size_t Slot(const DevicePath& path, int fillMode, double fx, double fy)
    {
        const size_t n = path.Size();
        uint64_t h = uint64_t(n) * 0x9E3779B97F4A7C15ull ^ uint64_t(fillMode);
        for (const size_t i : {size_t(1), n / 2, n - 1})
        {
            const double ex = path.m_x[i] - fx, ey = path.m_y[i] - fy;
            const int64_t dx = ex >= -kReach && ex <= kReach ? int64_t(ex) : kReach + 1;
            const int64_t dy = ey >= -kReach && ey <= kReach ? int64_t(ey) : kReach + 1;
            h = (h ^ uint64_t((dx + 128) * 256 + dy + 128) ^ uint64_t(path.m_types[i]) << 16) * 0x100000001B3ull;
        }
        return size_t(h >> 40) % kRecentSlots;
    }

    // Whether the path makes exactly this key: its fill mode, its types,
    // and each point the first moved by the key's whole numbers.
    static bool Matches(const std::string& key, const DevicePath& path, int fillMode, double fx, double fy)
    {
        const size_t n = path.Size();
        if (key.size() != 1 + 3 * n || key[0] != char(fillMode) ||
            std::memcmp(key.data() + 1, path.m_types.data(), n) != 0)
            return false;
        const auto* moves = reinterpret_cast<const int8_t*>(key.data() + 1 + n);
        const double* xs = path.m_x.data();
        const double* ys = path.m_y.data();
        // Two points at a time: their four moves widened to whole numbers,
        // added to the first point and compared with the path's, as below.
        const __m128d firstX = _mm_set1_pd(fx), firstY = _mm_set1_pd(fy);
        __m128d equal = _mm_castsi128_pd(_mm_set1_epi32(-1));
        size_t i = 0;
        for (; i + 2 <= n; i += 2)
        {
            int32_t four;
            std::memcpy(&four, moves + 2 * i, sizeof four);
            const __m128i bytes = _mm_cvtsi32_si128(four);
            const __m128i words = _mm_srai_epi16(_mm_unpacklo_epi8(bytes, bytes), 8);
            const __m128i wide = _mm_srai_epi32(_mm_unpacklo_epi16(words, words), 16);
            const __m128i byAxis = _mm_shuffle_epi32(wide, _MM_SHUFFLE(3, 1, 2, 0)); // x, x, y, y
            const __m128d wantX = _mm_add_pd(firstX, _mm_cvtepi32_pd(byAxis));
            const __m128d wantY = _mm_add_pd(firstY, _mm_cvtepi32_pd(_mm_unpackhi_epi64(byAxis, byAxis)));
            equal = _mm_and_pd(equal, _mm_and_pd(_mm_cmpeq_pd(_mm_loadu_pd(xs + i), wantX),
                                                 _mm_cmpeq_pd(_mm_loadu_pd(ys + i), wantY)));
        }
        bool same = _mm_movemask_pd(equal) == 3;
        for (; i < n; ++i)
            same &= xs[i] == fx + double(moves[2 * i]) && ys[i] == fy + double(moves[2 * i + 1]);
        return same;
    }
    // Points within 64 pixels of the first; the flattened outline stays in
    // their hull, and it is drawn into a square around it.
    static constexpr int kReach = 64;
    static constexpr int kSide = 2 * kReach + 8;
    static constexpr int kCentre = kReach + 4;

    // The first point of a shape in whole pixels, far enough inside the
    // range that every point within reach of it stays below the most.
    static bool WholeFirstPoint(double fx, double fy, int& x, int& y)
    {
        if (!(std::fabs(fx) < kMostCoordinate - kReach && std::fabs(fy) < kMostCoordinate - kReach))
            return false;
        x = int(fx);
        y = int(fy);
        return double(x) == fx && double(y) == fy;
    }

    // The square's pixels marked so far lie in this box (inclusive), empty
    // when none are.
    struct Marked
    {
        int minRow = INT_MAX, maxRow = INT_MIN, minColumn = INT_MAX, maxColumn = INT_MIN;
        void Take(int row, int column0, int column1)
        {
            minRow = std::min(minRow, row);
            maxRow = std::max(maxRow, row);
            minColumn = std::min(minColumn, column0);
            maxColumn = std::max(maxColumn, column1);
        }
    };

    // The runs of the square's marked pixels, from its centre, emptying it.
    // Only the box that holds them is looked at: most shapes are small.
    void TakeRuns(std::vector<Run>& runs, const Marked& marked)
    {
        runs.clear();
        const int rowEnd = std::min(marked.maxRow + 1, kSide);
        const int columnEnd = std::min(marked.maxColumn + 1, kSide);
        for (int row = std::max(marked.minRow, 0); row < rowEnd; ++row)
        {
            uint32_t* pixels = m_square.data() + size_t(row) * kSide;
            for (int column = std::max(marked.minColumn, 0); column < columnEnd;)
            {
                if (pixels[column] == 0)
                {
                    ++column;
                    continue;
                }
                const int start = column;
                while (column < columnEnd && pixels[column] != 0)
                    pixels[column++] = 0;
                runs.push_back({int16_t(row - kCentre), int16_t(start - kCentre), int16_t(column - kCentre)});
            }
        }
    }

    // Fills and strokes the shape with its first point at the square's
    // centre as StrokeAndFillPath does, and keeps its pixels.
    void Make(const DevicePath& path, int fillMode, int x, int y, Entry& entry)
    {
        DevicePath& moved = m_moved;
        moved.m_types = path.m_types;
        moved.m_x.resize(path.Size());
        moved.m_y.resize(path.Size());
        for (size_t i = 0; i < path.Size(); ++i)
        {
            moved.m_x[i] = path.m_x[i] - x + kCentre;
            moved.m_y[i] = path.m_y[i] - y + kCentre;
        }
        // Left empty by every use.
        if (m_square.empty())
            m_square.assign(size_t(kSide) * kSide, 0);
        Surface square;
        square.top = reinterpret_cast<uint8_t*>(m_square.data());
        square.pitch = ptrdiff_t(kSide) * 4;
        square.width = kSide;
        square.height = kSide;
        const Clip whole{0, 0, kSide, kSide, nullptr};
        struct Filling
        {
            uint32_t* square;
            Marked marked;
        } filling = {m_square.data(), {}};
        entry.filled = ScanPolygon(
            moved, fillMode, whole,
            [](void* user, int row, int x0, int x1)
            {
                auto& into = *static_cast<Filling*>(user);
                uint32_t* pixels = into.square + size_t(row) * kSide;
                std::fill(pixels + x0, pixels + x1, 1u);
                if (x0 < x1)
                    into.marked.Take(row, x0, x1 - 1);
            },
            &filling);
        TakeRuns(entry.fill, filling.marked);
        if (!entry.filled)
            entry.fill.clear();

        CloseEveryFigure(moved);
        bool fragile = false;
        const size_t count = FlattenInto(moved, m_figures, &fragile);
        if (fragile)
            return;
        int minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
        Marked stroked;
        for (size_t k = 0; k < count; ++k)
        {
            const FlatFigure& line = m_figures[k];
            std::vector<POINT>& pts = m_points;
            pts.resize(line.x.size());
            for (size_t i = 0; i < pts.size(); ++i)
            {
                pts[i] = {RoundToInt(line.x[i]), RoundToInt(line.y[i])};
                minX = std::min(minX, int(pts[i].x));
                minY = std::min(minY, int(pts[i].y));
                maxX = std::max(maxX, int(pts[i].x));
                maxY = std::max(maxY, int(pts[i].y));
            }
            if (line.closed && pts.size() > 1 && pts.front().x == pts.back().x && pts.front().y == pts.back().y)
                pts.pop_back();
            // A lone point is drawn as a pixel of its own: not kept.
            if (!line.closed || pts.size() < 2)
            {
                TakeRuns(entry.stroke, stroked);
                entry.stroke.clear();
                return;
            }
            for (size_t i = 0; i < pts.size(); ++i)
            {
                const POINT& a = pts[i];
                const POINT& b = pts[(i + 1) % pts.size()];
                SolidLine32(a.x, a.y, b.x, b.y, whole, square, 1);
            }
            // A line's pixels lie in the box of its ends.
            stroked.Take(minY, minX, maxX);
            stroked.Take(maxY, minX, maxX);
        }
        TakeRuns(entry.stroke, stroked);
        if (count == 0 || minX < 0 || minY < 0 || maxX >= kSide || maxY >= kSide)
        {
            entry.stroke.clear();
            return;
        }
        entry.strokeMinX = minX - kCentre;
        entry.strokeMinY = minY - kCentre;
        entry.strokeMaxX = maxX - kCentre;
        entry.strokeMaxY = maxY - kCentre;
        entry.stroked = true;
    }

    std::unordered_map<std::string, Entry> m_entries;
    unsigned long long m_generation = NewGeneration();
    // Entries met lately, by Slot.
    std::array<std::array<Entry*, 2>, kRecentSlots> m_recent = {};
    // Kept from call to call.
    std::string m_key;
    DevicePath m_moved;
    std::vector<FlatFigure> m_figures;
    std::vector<POINT> m_points;
    std::vector<uint32_t> m_square;
};

void WriteRuns(const Surface& surface, int x, int y, const std::vector<CKeptOutlines::Run>& runs, uint32_t value)
{
    for (const CKeptOutlines::Run& run : runs)
    {
        auto* row = reinterpret_cast<uint32_t*>(surface.Row(y + run.row)) + x;
        std::fill(row + run.x0, row + run.x1, value);
    }
}

} // namespace

// Whether the context is one the kept pixels are drawn into as
// StrokeAndFillPath would draw the shape: a solid one-pixel pen copying into
// a 32-bit bitmap without a clipping region.
static bool KeptOutlineContext(Dc& dc, Bitmap*& target, Clip& clip)
{
    const Pen* pen = dc.m_state.pen;
    if (!pen || pen->Kind() == PS_NULL || dc.IsPrinter() || dc.m_state.rop2 != R2_COPYPEN ||
        !PenIsCosmetic(dc, pen) || !CosmeticSolid(pen))
        return false;
    target = dc.Target();
    if (!target || target->m_bitsPerPixel != 32 || !target->m_bits)
        return false;
    clip = ClipOf(dc);
    return clip.region == nullptr;
}

static CKeptOutlines& KeptOutlines()
{
    thread_local CKeptOutlines outlines;
    return outlines;
}

// Draws the kept pixels with the shape's first point at (x, y) where the
// clip takes them and the brush is solid or none.
static bool DrawKeptOutline(Dc& dc, Bitmap* target, const Clip& clip, const CKeptOutlines::Entry* known, int x, int y)
{
    if (!known || !known->stroked || x + known->strokeMinX < clip.x0 || x + known->strokeMaxX >= clip.x1 ||
        y + known->strokeMinY < clip.y0 || y + known->strokeMaxY >= clip.y1)
        return false;
    const Paint paint = BrushPaint(dc, target, dc.m_state.brush);
    if (!paint.none)
    {
        if (!paint.solid || !known->filled || x + known->minX < clip.x0 || x + known->maxX > clip.x1 ||
            y + known->minY < clip.y0 || y + known->maxY > clip.y1)
            return false;
    }
    const Surface surface = SurfaceOf(*target);
    if (!paint.none)
        WriteRuns(surface, x, y, known->fill, 0xFF000000u | (paint.value & 0xFFFFFF));
    WriteRuns(surface, x, y, known->stroke, SolidPaint(dc, target, PenColour(dc, dc.m_state.pen)).value);
    return true;
}

bool FillAndStrokeKeptOutline(Dc& dc, const DevicePath& path, StandInKeptFigures* kept)
{
    Bitmap* target = nullptr;
    Clip clip{};
    if (path.Empty() || !KeptOutlineContext(dc, target, clip))
        return false;
    CKeptOutlines& outlines = KeptOutlines();
    int x = 0, y = 0;
    const CKeptOutlines::Entry* known = outlines.Find(path, dc.m_state.polyFillMode, kept != nullptr, x, y);
    if (kept)
        outlines.Hold(known, *kept);
    return DrawKeptOutline(dc, target, clip, known, x, y);
}

bool FillAndStrokeKeptFigures(Dc& dc, const StandInKeptFigures& kept, double x, double y)
{
    Bitmap* target = nullptr;
    Clip clip{};
    if (!KeptOutlineContext(dc, target, clip))
        return false;
    int atX = 0, atY = 0;
    const CKeptOutlines::Entry* known = KeptOutlines().Held(kept, dc.m_state.polyFillMode, x, y, atX, atY);
    return DrawKeptOutline(dc, target, clip, known, atX, atY);
}

// Paths.

void DevicePath::Append(const DevicePath& other)
{
    m_x.insert(m_x.end(), other.m_x.begin(), other.m_x.end());
    m_y.insert(m_y.end(), other.m_y.begin(), other.m_y.end());
    m_types.insert(m_types.end(), other.m_types.begin(), other.m_types.end());
}

// The weights of a curve's four points at each step i of n (from 1 to n).
struct BezierWeights
{
    double a, b, c, e;
    BezierWeights(int i, int n)
    {
        double t = double(i) / n, u = 1 - t;
        a = u * u * u;
        b = 3 * u * u * t;
        c = 3 * u * t * t;
        e = t * t * t;
    }
};

// Most curves take a few steps: their weights are worked out once, for
// every count of steps up to this one (2,080 of them, 65 kB), those of n
// steps from n(n-1)/2 on.
constexpr int kKeptBezierSteps = 64;

static const BezierWeights* KeptBezierWeights(int n)
{
    static const std::vector<BezierWeights> kept = []
    {
        std::vector<BezierWeights> made;
        made.reserve(size_t(kKeptBezierSteps) * (kKeptBezierSteps + 1) / 2);
        for (int steps = 1; steps <= kKeptBezierSteps; ++steps)
        {
            for (int i = 1; i <= steps; ++i)
                made.emplace_back(i, steps);
        }
        return made;
    }();
    return kept.data() + size_t(n) * size_t(n - 1) / 2;
}

// The number of segments a curve is flattened into: enough that each
// deviates from the curve by well under a pixel.
[[gnu::always_inline]] inline int BezierSteps(double x0, double y0, double x1, double y1, double x2,
                                              double y2, double x3, double y3)
{
    const double ax = x1 - x0, ay = y1 - y0, bx = x2 - x1, by = y2 - y1, cx = x3 - x2, cy = y3 - y2;
    // The count wants the control polygon's length with hypot, but lengths
    // from squares cost a fraction of it. They differ from hypot's by a few
    // units in the last place (under 1e-15 of the value, squares neither
    // overflowing nor subnormal), so the count is the same unless the root
    // lies within 1e-12 of a whole number; then, and for every doubtful
    // input, hypot decides.
    const double sa = ax * ax + ay * ay, sb = bx * bx + by * by, sc = cx * cx + cy * cy;
    const auto safe = [](double square, double dx, double dy)
    { return (square >= 0x1p-900 && square <= 0x1p900) || (dx == 0.0 && dy == 0.0); };
    const double root = std::sqrt(std::sqrt(sa) + std::sqrt(sb) + std::sqrt(sc)) * 1.5;
    if (safe(sa, ax, ay) && safe(sb, bx, by) && safe(sc, cx, cy) && root > 0.0 && root < 999.0)
    {
        const double below = double(int(root));
        const double margin = root * 1e-12;
        if (root - below > margin && below + 1.0 - root > margin)
            return int(below) + 1;
    }
    double d = std::hypot(ax, ay) + std::hypot(bx, by) + std::hypot(cx, cy);
    // Held in doubles first: a curve from a metafile may span 2^60 pixels.
    double pieces = std::ceil(std::sqrt(d) * 1.5);
    return pieces >= 1 ? int(std::min(pieces, 1000.0)) : 1;
}

// The points of a Bezier after its start, each given to `add` as it is
// worked out; gives their number.
template <class Add>
static int FlattenBezierPoints(double x0, double y0, double x1, double y1, double x2, double y2, double x3,
                               double y3, Add add)
{
    const int n = BezierSteps(x0, y0, x1, y1, x2, y2, x3, y3);
    const auto point = [&](const BezierWeights& w)
    { add(w.a * x0 + w.b * x1 + w.c * x2 + w.e * x3, w.a * y0 + w.b * y1 + w.c * y2 + w.e * y3); };
    if (n <= kKeptBezierSteps)
    {
        const BezierWeights* weights = KeptBezierWeights(n);
        for (int i = 0; i < n; ++i)
            point(weights[i]);
        return n;
    }
    for (int i = 1; i <= n; ++i)
        point(BezierWeights(i, n));
    return n;
}

// With `fragile` given, it is set where a point's coordinate, not exact,
// lies so near a half that the same curve moved by whole pixels might round
// it the other way (see CKeptOutlines).
static void FlattenBezier(FlatFigure& out, double x0, double y0, double x1, double y1, double x2, double y2,
                          double x3, double y3, bool* fragile)
{
    const int n = FlattenBezierPoints(x0, y0, x1, y1, x2, y2, x3, y3,
                                      [&](double x, double y)
                                      {
                                          out.x.push_back(x);
                                          out.y.push_back(y);
                                      });
    // With a power of two pieces every step is exact for whole-pixel points
    // (see CKeptOutlines); otherwise a coordinate within a millionth of
    // a half is one whose rounding a move could change.
    if (fragile && (n & (n - 1)) != 0)
    {
        const size_t from = out.x.size() - size_t(n);
        for (size_t i = from; i < out.x.size(); ++i)
        {
            for (double v : {out.x[i], out.y[i]})
            {
                if (std::fabs(v - std::floor(v) - 0.5) < 1e-6)
                    *fragile = true;
            }
        }
    }
}

namespace
{

struct DevicePathReader
{
    const DevicePath& path;
    size_t Size() const { return path.Size(); }
    double X(size_t i) const { return path.m_x[i]; }
    double Y(size_t i) const { return path.m_y[i]; }
    BYTE Type(size_t i) const { return path.m_types[i]; }
};

} // namespace

// Walks a path's figures as Cairo's path holds them: a move (or a first
// point) starts one, a curve goes on from the point before it, and points
// after a closed figure without a move start one from its first point.
// `figures` hears of each: Begin(x, y, after) starts a figure (`after`: the
// one before it ends there; one of fewer than two points that is not closed
// is nothing), Add(x, y) a point, Curve(x1, y1, x2, y2, x3, y3) a curve
// from the last point, Close() the figure's close, End() the last figure's
// end. `Path` reads a path's points: Size(), X(i), Y(i) and Type(i).
template <class Path, class Figures>
static void WalkFigures(const Path& path, Figures& figures)
{
    bool begun = false;
    double firstX = 0, firstY = 0;
    const size_t n = path.Size();
    for (size_t i = 0; i < n; ++i)
    {
        const BYTE type = path.Type(i) & ~PT_CLOSEFIGURE;
        if (type == PT_MOVETO || !begun)
        {
            firstX = path.X(i);
            firstY = path.Y(i);
            figures.Begin(firstX, firstY, begun);
            begun = true;
        }
        else if (type == PT_BEZIERTO && i + 2 < n)
        {
            figures.Curve(path.X(i), path.Y(i), path.X(i + 1), path.Y(i + 1), path.X(i + 2), path.Y(i + 2));
            i += 2;
        }
        else
        {
            figures.Add(path.X(i), path.Y(i));
        }
        if (path.Type(i) & PT_CLOSEFIGURE)
        {
            figures.Close();
            if (i + 1 < n && (path.Type(i + 1) & ~PT_CLOSEFIGURE) != PT_MOVETO)
                figures.Begin(firstX, firstY, true);
        }
    }
    if (begun)
        figures.End();
}

size_t FlattenInto(const DevicePath& path, std::vector<FlatFigure>& lines, bool* fragile)
{
    // The figures in `lines`, one kept from an earlier call keeping its
    // storage.
    struct CFlatFigures
    {
        std::vector<FlatFigure>& lines;
        bool* fragile;
        size_t used = 0;

        void Begin(double x, double y, bool after)
        {
            if (after && lines[used - 1].x.size() < 2 && !lines[used - 1].closed)
                --used;
            if (used == lines.size())
                lines.emplace_back();
            FlatFigure& figure = lines[used++];
            figure.x.clear();
            figure.y.clear();
            figure.closed = false;
            Add(x, y);
        }
        void Add(double x, double y)
        {
            lines[used - 1].x.push_back(x);
            lines[used - 1].y.push_back(y);
        }
        void Curve(double x1, double y1, double x2, double y2, double x3, double y3)
        {
            FlatFigure& line = lines[used - 1];
            FlattenBezier(line, line.x.back(), line.y.back(), x1, y1, x2, y2, x3, y3, fragile);
        }
        void Close() { lines[used - 1].closed = true; }
        void End() {}
    } figures{lines, fragile};
    WalkFigures(DevicePathReader{path}, figures);
    return figures.used;
}

std::vector<FlatFigure> Flatten(const DevicePath& path)
{
    std::vector<FlatFigure> lines;
    lines.resize(FlattenInto(path, lines));
    return lines;
}

// Kept from stroke to stroke: clouds and text draw thousands of small
// outlines. Out of line, so that a caller holds the address it gives rather
// than looking the thread's storage up again at each point.
[[gnu::noinline]] static std::vector<POINT>& KeptStrokePoints()
{
    thread_local std::vector<POINT> kept;
    return kept;
}

// The figures FlattenInto makes, each rounded to pixels and drawn once it is
// whole, with the same arithmetic in the same order; a figure's points are
// not held as doubles first. A closed figure drops a last point on its
// first.
template <class Path>
static void StrokeCosmeticFigures(Dc& dc, const Path& path, const Pen* pen)
{
    struct CStrokedFigures
    {
        Dc& dc;
        const Pen* pen;
        std::vector<POINT>& pts;
        bool closed = false;
        double lastX = 0, lastY = 0;

        void Draw()
        {
            if (closed && pts.size() > 1 && pts.front().x == pts.back().x && pts.front().y == pts.back().y)
                pts.pop_back();
            CosmeticPolyline(dc, pts.data(), pts.size(), closed && pts.size() > 1, false, pen);
        }
        void Begin(double x, double y, bool after)
        {
            if (after && (pts.size() >= 2 || closed))
                Draw();
            pts.clear();
            closed = false;
            Add(x, y);
        }
        void Add(double x, double y)
        {
            pts.push_back({RoundToInt(x), RoundToInt(y)});
            lastX = x;
            lastY = y;
        }
        void Curve(double x1, double y1, double x2, double y2, double x3, double y3)
        {
            FlattenBezierPoints(lastX, lastY, x1, y1, x2, y2, x3, y3, [this](double x, double y) { Add(x, y); });
        }
        void Close() { closed = true; }
        void End() { Draw(); }
    } figures{dc, pen, KeptStrokePoints()};
    figures.pts.clear();
    WalkFigures(path, figures);
}

namespace
{

// The points of a run of curves as PolyBezier gives them, mapped, and the
// pixels of the polyline made of them; storage kept from run to run.
struct KeptBezierRun
{
    std::vector<double> x, y;
    std::vector<POINT> pixels;
    size_t used = 0;

    // Room for more pixels after those used.
    POINT* Room(size_t more)
    {
        if (pixels.size() < used + more)
            pixels.resize(std::max(used + more, 2 * pixels.size()));
        return pixels.data() + used;
    }
};

[[gnu::noinline]] KeptBezierRun& KeptBezierRunPoints()
{
    thread_local KeptBezierRun kept;
    return kept;
}

} // namespace

static void StrokeCosmeticPath(Dc& dc, const DevicePath& path, const Pen* pen)
{
    StrokeCosmeticFigures(dc, DevicePathReader{path}, pen);
}

namespace
{

// Both coordinates of a point at once, with the arithmetic of
// FlattenBezierPoints and RoundToInt lane by lane: the same doubles, the
// same pixels.
struct BezierLanes
{
    __m128d p0, p1, p2, p3;

    __m128d At(const BezierWeights& w) const
    {
        const __m128d ab = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(w.a), p0), _mm_mul_pd(_mm_set1_pd(w.b), p1));
        return _mm_add_pd(_mm_add_pd(ab, _mm_mul_pd(_mm_set1_pd(w.c), p2)), _mm_mul_pd(_mm_set1_pd(w.e), p3));
    }
};

static_assert(sizeof(POINT) == 8 && offsetof(POINT, y) == 4);

void RoundLanes(__m128d v, POINT& out)
{
    const __m128d h = _mm_add_pd(v, _mm_set1_pd(0.5));
    const __m128d inside =
        _mm_and_pd(_mm_cmpgt_pd(h, _mm_set1_pd(-1073741824.0)), _mm_cmplt_pd(h, _mm_set1_pd(1073741825.0)));
    if (_mm_movemask_pd(inside) != 3)
    {
        out = {RoundToInt(_mm_cvtsd_f64(v)), RoundToInt(_mm_cvtsd_f64(_mm_unpackhi_pd(v, v)))};
        return;
    }
    // Truncated, one less where the truncation went up.
    const __m128i truncated = _mm_cvttpd_epi32(h);
    const __m128d up = _mm_cmpgt_pd(_mm_cvtepi32_pd(truncated), h);
    const __m128i less = _mm_shuffle_epi32(_mm_castpd_si128(up), _MM_SHUFFLE(3, 3, 2, 0));
    // x and y, as a POINT holds them.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&out), _mm_add_epi32(truncated, less));
}

// What StrokeCosmeticFigures makes of the path PolyBezier makes of its
// points: one open figure, the curves flattened from the point each ends
// on, points left over after the last whole curve joined by lines.
void StrokeBezierRun(Dc& dc, KeptBezierRun& run, size_t count, const Pen* pen)
{
    const double* x = run.x.data();
    const double* y = run.y.data();
    run.used = 0;
    *run.Room(1) = {RoundToInt(x[0]), RoundToInt(y[0])};
    run.used = 1;
    const BezierWeights* kept = KeptBezierWeights(1);
    __m128d last = _mm_set_pd(y[0], x[0]);
    size_t i = 1;
    for (; i + 2 < count; i += 3)
    {
        const double x0 = _mm_cvtsd_f64(last), y0 = _mm_cvtsd_f64(_mm_unpackhi_pd(last, last));
        const int n = BezierSteps(x0, y0, x[i], y[i], x[i + 1], y[i + 1], x[i + 2], y[i + 2]);
        const BezierLanes lanes{last, _mm_set_pd(y[i], x[i]), _mm_set_pd(y[i + 1], x[i + 1]),
                                _mm_set_pd(y[i + 2], x[i + 2])};
        POINT* out = run.Room(size_t(n));
        if (n <= kKeptBezierSteps)
        {
            // As KeptBezierWeights(n) gives them.
            const BezierWeights* weights = kept + size_t(n) * size_t(n - 1) / 2;
            for (int k = 0; k < n; ++k)
            {
                last = lanes.At(weights[k]);
                RoundLanes(last, out[k]);
            }
        }
        else
        {
            for (int k = 1; k <= n; ++k)
            {
                last = lanes.At(BezierWeights(k, n));
                RoundLanes(last, out[k - 1]);
            }
        }
        run.used += size_t(n);
    }
    for (; i < count; ++i)
    {
        *run.Room(1) = {RoundToInt(x[i]), RoundToInt(y[i])};
        ++run.used;
    }
    CosmeticPolyline(dc, run.pixels.data(), run.used, false, false, pen);
}

} // namespace

void StrokeCosmeticBeziers(Dc& dc, const Matrix& m, const POINT* pts, size_t count, const Pen* pen)
{
    if (count == 0)
        return;
    KeptBezierRun& run = KeptBezierRunPoints();
    run.x.resize(count);
    run.y.resize(count);
    bool finite = true;
    if (m.IsIdentity())
    {
        // x * 1 + y * 0 + 0 is x, whatever the signs of the zeros.
        for (size_t i = 0; i < count; ++i)
        {
            run.x[i] = pts[i].x;
            run.y[i] = pts[i].y;
        }
    }
    else
    {
        for (size_t i = 0; i < count; ++i)
        {
            m.Apply(pts[i].x, pts[i].y, run.x[i], run.y[i]);
            finite &= std::isfinite(run.x[i]) && std::isfinite(run.y[i]);
        }
    }
    if (finite)
        StrokeBezierRun(dc, run, count, pen);
    // A long curve does not keep its storage.
    if (run.x.capacity() > 4096 || run.pixels.size() > 4096)
        run = KeptBezierRun();
}

} // namespace gdi
