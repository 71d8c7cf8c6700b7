// The stand-in scans filled polygons itself: every 32-bit word it writes,
// the opaque byte too, is the word Cairo writes filling the same device path
// without antialiasing, for random shapes of every kind the scanner takes
// and those it hands on to Cairo (far, clipped, rectilinear, curved), and
// for a curved shape filled again a whole number of pixels away (the
// scanner keeps the spans of small curved shapes).

#include "gdi_test_support.h"

#include <cairo.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace
{

constexpr int kWidth = 96, kHeight = 80;
constexpr uint32_t kFill = RGB(30, 120, 200);

// A device path point: where, and the stand-in's point type.
struct PathPoint
{
    double x, y;
    // The kind of point, PT_MOVETO, PT_LINETO or PT_BEZIERTO, with PT_CLOSEFIGURE or'ed in when
    // the point ends a closed figure.
    BYTE type;
};

// The same path filled by Cairo alone into a buffer like the DIB section's.
std::vector<uint32_t> CairoFill(const std::vector<PathPoint>& path, int fillMode, const RECT* clip)
{
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight, 0);
    // The stride is kWidth * 4 bytes, so pixel (x, y) is word y * kWidth + x. This is the same
    // order in which StandInFill collects its words.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
                                                                   CAIRO_FORMAT_RGB24, kWidth, kHeight, kWidth * 4);
    cairo_t* cr = cairo_create(surface);
    // Without antialiasing each pixel is either covered or left alone, so the two fills can be
    // compared word for word.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    if (clip)
    {
        cairo_rectangle(cr, clip->left, clip->top, clip->right - clip->left, clip->bottom - clip->top);
        cairo_clip(cr);
    }
    cairo_set_source_rgb(cr, GetRValue(kFill) / 255.0, GetGValue(kFill) / 255.0, GetBValue(kFill) / 255.0);
    // GDI's ALTERNATE mode corresponds to Cairo's even-odd rule.
    cairo_set_fill_rule(cr, fillMode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    for (size_t i = 0; i < path.size(); ++i)
    {
        // The close flag is stripped so the kind can be compared; the flag is tested separately
        // below.
        BYTE type = path[i].type & ~PT_CLOSEFIGURE;
        if (type == PT_MOVETO)
            cairo_move_to(cr, path[i].x, path[i].y);
        else if (type == PT_BEZIERTO && i + 2 < path.size())
        {
            cairo_curve_to(cr, path[i].x, path[i].y, path[i + 1].x, path[i + 1].y, path[i + 2].x, path[i + 2].y);
            // Skipping the two extra points leaves i on the curve's end point, so the close test
            // below reads that point's flag.
            i += 2;
        }
        else
            cairo_line_to(cr, path[i].x, path[i].y);
        if (path[i].type & PT_CLOSEFIGURE)
            cairo_close_path(cr);
    }
    // The fill consumes the path. The context and surface are released before returning, while the
    // vector still owns the pixel memory.
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return pixels;
}

// The path filled by the stand-in, drawn through a path bracket in units of
// a sixteenth of a pixel, so that fractional points reach the fill as they
// are; the device path it held comes back in `held`. A figure of lines may
// be drawn a line at a time after a move to its first point, which holds
// no point of its own (PolyDraw's path starts at the current position).
std::vector<uint32_t> StandInFill(const std::vector<PathPoint>& path, int fillMode, const RECT* clip,
                                  std::vector<PathPoint>& held, bool byLines = false)
{
    Dib dib(kWidth, kHeight);
    dib.Clear(0);
    // Points a sixteenth of a pixel apart: logical units of 1/16 pixel.
    SetGraphicsMode(dib.dc, GM_ADVANCED);
    // With eM11 and eM22 set to 1/16, 16 logical units make one pixel. For example, a point at 3.5
    // pixels is passed as 56 and lands back at 3.5.
    XFORM sixteenth = {1.0f / 16, 0, 0, 1.0f / 16, 0, 0};
    SetWorldTransform(dib.dc, &sixteenth);
    SetPolyFillMode(dib.dc, fillMode);
    if (clip)
    {
        // SelectClipRgn keeps its own copy of the region, so the handle can be deleted straight
        // away.
        HRGN region = CreateRectRgnIndirect(clip);
        SelectClipRgn(dib.dc, region);
        DeleteObject(region);
    }
    Selected brush(dib.dc, CreateSolidBrush(kFill));
    BeginPath(dib.dc);
    std::vector<POINT> logical;
    for (const PathPoint& p : path)
        logical.push_back({LONG(std::lround(p.x * 16)), LONG(std::lround(p.y * 16))});
    std::vector<BYTE> types;
    for (const PathPoint& p : path)
        types.push_back(p.type);
    if (byLines)
    {
        // Drawing line by line ignores every point's type except the last point's close flag. It
        // therefore suits only figures of lines, such as WholeBox's boxes.
        MoveToEx(dib.dc, logical[0].x, logical[0].y, nullptr);
        for (size_t i = 1; i < logical.size(); ++i)
            LineTo(dib.dc, logical[i].x, logical[i].y);
        if (types.back() & PT_CLOSEFIGURE)
            CloseFigure(dib.dc);
    }
    else
    {
        // PolyDraw takes the types as given, including curves and the close flag on any point.
        PolyDraw(dib.dc, logical.data(), types.data(), int(logical.size()));
    }
    EndPath(dib.dc);
    // Asking with a count of zero returns how many points the path holds. A negative result is
    // clamped to an empty vector, so the test's empty check catches it.
    int count = GetPath(dib.dc, nullptr, nullptr, 0);
    std::vector<POINT> points(size_t(std::max(count, 0)));
    std::vector<BYTE> heldTypes(points.size());
    GetPath(dib.dc, points.data(), heldTypes.data(), count);
    held.clear();
    for (size_t i = 0; i < points.size(); ++i)
        held.push_back({points[i].x / 16.0, points[i].y / 16.0, heldTypes[i]});
    // FillPath closes any open figures, fills, and then discards the path. That is why the path is
    // read with GetPath before this call.
    FillPath(dib.dc);
    std::vector<uint32_t> pixels;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            pixels.push_back(reinterpret_cast<const uint32_t*>(dib.Row(y))[x]);
    return pixels;
}

// Figures of random points on a grid of 1/16 pixel.
std::vector<PathPoint> RandomFigures(std::mt19937& random, int figures, int corners, double low, double high,
                                     bool rectilinear = false)
{
    // The range is inclusive and in sixteenths. For example, low 0 and high 79 give 0..1264, that
    // is 0 to 79 pixels in steps of 1/16.
    std::uniform_int_distribution<int> coordinate(int(low * 16), int(high * 16));
    std::vector<PathPoint> path;
    for (int f = 0; f < figures; ++f)
    {
        double x = coordinate(random) / 16.0, y = coordinate(random) / 16.0;
        path.push_back({x, y, PT_MOVETO});
        for (int k = 1; k < corners; ++k)
        {
            // Odd k moves x and even k moves y, so every edge is horizontal or vertical. With 4
            // corners the moves go x, y, x.
            if (rectilinear)
                (k % 2 ? x : y) = coordinate(random) / 16.0;
            else
                x = coordinate(random) / 16.0, y = coordinate(random) / 16.0;
            path.push_back({x, y, PT_LINETO});
        }
        if (rectilinear)
            path.push_back({path[path.size() - size_t(corners)].x, y, PT_LINETO});
        // Half of the figures are left open, since filling closes them anyway. The fill should not
        // depend on the flag.
        if (random() % 2)
            path.back().type |= PT_CLOSEFIGURE;
    }
    return path;
}

// Closed figures of curves, each ending where the figure reaches farthest
// across or along (as glyph outlines are drawn): ellipses of four quarters
// and outlines of eight curves with their inner points wandering, of about
// the given radius, somewhere on the bitmap.
std::vector<PathPoint> CurvedFigures(std::mt19937& random, int figures, double radius)
{
    // Points are snapped to the 1/16 grid, so PolyDraw's rounding at x16 is exact and both fills
    // see the same coordinates.
    auto grid = [](double v) { return std::round(v * 16) / 16; };
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<PathPoint> path;
    for (int f = 0; f < figures; ++f)
    {
        // Each radius falls between 0.5 and 1.5 times the requested radius.
        const double rx = grid(radius * (0.5 + unit(random))), ry = grid(radius * (0.5 + unit(random)));
        // The centre lies in [rx, kWidth - 1 - rx], which keeps the figure's widest points inside
        // columns 0 to kWidth - 1. The same holds for rows below.
        const double cx = grid(rx + unit(random) * (kWidth - 1 - 2 * rx));
        const double cy = grid(ry + unit(random) * (kHeight - 1 - 2 * ry));
        const int quarters = random() % 2 ? 4 : 8;
        const double kappa = 0.5523;
        auto at = [&](double angle, double scale) { return std::pair(cx + rx * scale * std::cos(angle), cy + ry * scale * std::sin(angle)); };
        // One step spans 2π divided by the number of curves: a quarter turn for 4, an eighth for
        // 8.
        const double step = 2 * std::acos(-1.0) / quarters;
        // Angle 0 is the rightmost point (cx + rx, cy), where the figure reaches farthest across.
        auto [sx, sy] = at(0, 1);
        path.push_back({grid(sx), grid(sy), PT_MOVETO});
        for (int q = 0; q < quarters; ++q)
        {
            const double a0 = q * step, a1 = (q + 1) * step;
            // For 8 curves, each curve's control reach is scaled by a factor between 0.6 and 1.4,
            // so the outline bulges and pinches instead of tracing an ellipse.
            const double wander = quarters == 8 ? 0.6 + 0.8 * unit(random) : 1.0;
            // With 4 curves, reach is 0.5523 times the radius. With 8, it is half of that
            // (0.27615) times the wander factor.
            const double reach = kappa * 4 / quarters * wander;
            auto [x0, y0] = at(a0, 1);
            auto [x3, y3] = at(a1, 1);
            // The control points lie along the ellipse's tangent at each end, because (-sin a, cos
            // a) is the direction of (cos a, sin a). Scaling by rx and ry keeps them on the
            // ellipse's shape.
            const double x1 = x0 - reach * rx * std::sin(a0), y1 = y0 + reach * ry * std::cos(a0);
            const double x2 = x3 + reach * rx * std::sin(a1), y2 = y3 - reach * ry * std::cos(a1);
            path.push_back({grid(x1), grid(y1), PT_BEZIERTO});
            path.push_back({grid(x2), grid(y2), PT_BEZIERTO});
            path.push_back({grid(x3), grid(y3), PT_BEZIERTO});
        }
        // Each figure is closed at its last curve's end, which rounds to the start point because
        // the angle 2π comes back to 0.
        path.back().type |= PT_CLOSEFIGURE;
    }
    return path;
}

// One box with whole-pixel corners, drawn down or across first from any
// corner, closed back at its first corner or not, sometimes of no width or
// height, somewhere between low and high.
std::vector<PathPoint> WholeBox(std::mt19937& random, int low, int high)
{
    // The range is inclusive and in whole pixels, so every corner lands on a pixel boundary.
    std::uniform_int_distribution<int> coordinate(low, high);
    const double x0 = coordinate(random), y0 = coordinate(random);
    // About one box in eight gets no width (x1 = x0). Separately, about one in eight gets no
    // height (y1 = y0).
    const double x1 = random() % 8 == 0 ? x0 : coordinate(random), y1 = random() % 8 == 1 ? y0 : coordinate(random);
    std::vector<PathPoint> path = {{x0, y0, PT_MOVETO}};
    // The box goes down first through (x0, y1), or across first through (x1, y0). This covers both
    // directions of travel around it.
    if (random() % 2)
        path.insert(path.end(), {{x0, y1, PT_LINETO}, {x1, y1, PT_LINETO}, {x1, y0, PT_LINETO}});
    else
        path.insert(path.end(), {{x1, y0, PT_LINETO}, {x1, y1, PT_LINETO}, {x0, y1, PT_LINETO}});
    // The box either returns to its start by an explicit line or leaves that edge to the close or
    // to the fill.
    if (random() % 2)
        path.push_back({x0, y0, PT_LINETO});
    if (random() % 2)
        path.back().type |= PT_CLOSEFIGURE;
    return path;
}

// The same curved figures each time, moved a random whole number of pixels.
std::vector<PathPoint> MovedShape(std::mt19937& random)
{
    // A generator with its own fixed seed gives the same two figures on every call. Only the
    // offset depends on the caller's generator.
    std::mt19937 same(7);
    std::vector<PathPoint> path = CurvedFigures(same, 2, 5);
    // The offset is whole pixels, dx in -20..20 and dy in -15..15, so the points stay on the 1/16
    // grid.
    const double dx = int(random() % 41) - 20, dy = int(random() % 31) - 15;
    for (PathPoint& p : path)
        p.x += dx, p.y += dy;
    return path;
}

struct PolygonCase
{
    const char* name;
    // This builds one path from the shared generator, so each round of a case gets a different
    // path.
    std::function<std::vector<PathPoint>(std::mt19937&)> make;
    bool clipped = false;
    // When set, the path is drawn with MoveToEx and LineTo instead of PolyDraw.
    bool byLines = false;
};

TEST(GdiPolygonFill, EveryWordIsTheWordCairoWrites)
{
    const PolygonCase cases[] = {
        {"hexagons inside", [](std::mt19937& r) { return RandomFigures(r, 1, 6, 0, 79); }},
        {"several figures", [](std::mt19937& r) { return RandomFigures(r, 1 + int(r() % 4), 3 + int(r() % 5), 0, 79); }},
        {"integer corners", [](std::mt19937& r)
         {
             auto path = RandomFigures(r, 2, 5, 0, 79);
             for (PathPoint& p : path)
                 p.x = std::round(p.x), p.y = std::round(p.y);
             return path;
         }},
        {"corners at pixel centres, nearly flat edges", [](std::mt19937& r)
         {
             std::vector<PathPoint> path;
             double y = 10.5 + int(r() % 50);
             // The first corner sits on a pixel centre. The next two differ in y from it by at
             // most 8/16, so the edges between them are nearly horizontal.
             path.push_back({40.5 + int(r() % 20), y, PT_MOVETO});
             path.push_back({2.0 + int(r() % 10), y + (r() % 8) / 16.0, PT_LINETO});
             path.push_back({60.0 + int(r() % 30), y + (1 + r() % 8) / 16.0, PT_LINETO});
             path.push_back({40.0 + int(r() % 20), y + 20, PT_LINETO});
             return path;
         }},
        {"a closed figure and lines on from its start", [](std::mt19937& r)
         {
             auto path = RandomFigures(r, 1, 4, 0, 79);
             path.back().type |= PT_CLOSEFIGURE;
             for (int k = 0; k < 3; ++k)
                 path.push_back({(r() % 1264) / 16.0, (r() % 1264) / 16.0, PT_LINETO});
             return path;
         }},
        {"across the bitmap's edges", [](std::mt19937& r) { return RandomFigures(r, 1, 6, -20, 110); }},
        {"rectilinear", [](std::mt19937& r) { return RandomFigures(r, 1 + int(r() % 2), 4, 0, 79, true); }},
        {"boxes with whole-pixel corners", [](std::mt19937& r) { return WholeBox(r, 0, 79); }, false, true},
        {"boxes with whole-pixel corners across the bitmap's edges", [](std::mt19937& r) { return WholeBox(r, -20, 110); },
         false, true},
        {"boxes with whole-pixel corners across a clip rectangle", [](std::mt19937& r) { return WholeBox(r, 0, 95); },
         true, true},
        {"boxes with whole-pixel corners after a move", [](std::mt19937& r) { return WholeBox(r, 0, 79); }},
        {"with a curve", [](std::mt19937& r)
         {
             auto path = RandomFigures(r, 1, 4, 0, 79);
             for (int k = 0; k < 3; ++k)
                 path.push_back({(r() % 1264) / 16.0, (r() % 1264) / 16.0, PT_BEZIERTO});
             return path;
         }},
        {"closed figures of curves, ends at their extremes as in glyphs", [](std::mt19937& r)
         { return CurvedFigures(r, 1 + int(r() % 3), 1 + int(r() % 12)); }},
        {"small curved figures, as text at a small size", [](std::mt19937& r)
         { return CurvedFigures(r, 1 + int(r() % 4), 0.25 + (r() % 48) / 16.0); }},
        {"curves first, and after a closed figure", [](std::mt19937& r)
         {
             std::vector<PathPoint> path;
             // The path starts with a curve and no move, so the curve begins at the DC's current
             // position.
             for (int k = 0; k < 3; ++k)
                 path.push_back({(r() % 1264) / 16.0, (r() % 1264) / 16.0, PT_BEZIERTO});
             auto more = CurvedFigures(r, 1, 2 + int(r() % 20));
             // The leading curve is closed. The points of `more` after its move then follow on
             // from where that closed figure started.
             path.back().type |= PT_CLOSEFIGURE;
             for (size_t k = 1; k < more.size(); ++k)
                 path.push_back(more[k]);
             for (int k = 0; k < 3; ++k)
                 path.push_back({(r() % 1264) / 16.0, (r() % 1264) / 16.0, PT_BEZIERTO});
             return path;
         }},
        {"curves without a tangent at an end, or of one point", [](std::mt19937& r)
         {
             auto path = CurvedFigures(r, 1, 1 + int(r() % 20));
             for (size_t k = 1; k + 2 < path.size(); k += 3)
             {
                 const PathPoint& from = path[k - 1];
                 switch (r() % 4)
                 {
                     // Case 0 puts the first control point on the start, case 1 puts the second
                     // control point on the end, and case 2 collapses the curve to a single point.
                     case 0: path[k].x = from.x, path[k].y = from.y; break;
                     case 1: path[k + 1].x = path[k + 2].x, path[k + 1].y = path[k + 2].y; break;
                     case 2: path[k].x = path[k + 1].x = path[k + 2].x = from.x;
                             path[k].y = path[k + 1].y = path[k + 2].y = from.y; break;
                     default: break;
                 }
             }
             return path;
         }},
        {"boxes drawn with curves along their sides", [](std::mt19937& r)
         {
             std::vector<PathPoint> path;
             for (int f = 0; f < 1 + int(r() % 3); ++f)
             {
                 const double x0 = (r() % 1264) / 16.0, y0 = (r() % 1264) / 16.0;
                 const double x1 = (r() % 1264) / 16.0, y1 = (r() % 1264) / 16.0;
                 const double xs[] = {x0, x1, x1, x0}, ys[] = {y0, y0, y1, y1};
                 path.push_back({x0, y0, PT_MOVETO});
                 for (int side = 1; side <= 4; ++side)
                 {
                     // The index side % 4 wraps the fourth side back to the first corner.
                     const double ax = xs[side - 1], ay = ys[side - 1], bx = xs[side % 4], by = ys[side % 4];
                     const double t = (r() % 16) / 16.0, u = (r() % 16) / 16.0;
                     // The control points lie on the side itself, possibly out of order or at its
                     // ends, so each curve traces a straight side.
                     path.push_back({std::round((ax + t * (bx - ax)) * 16) / 16, std::round((ay + t * (by - ay)) * 16) / 16, PT_BEZIERTO});
                     path.push_back({std::round((ax + u * (bx - ax)) * 16) / 16, std::round((ay + u * (by - ay)) * 16) / 16, PT_BEZIERTO});
                     path.push_back({bx, by, PT_BEZIERTO});
                 }
                 path.back().type |= PT_CLOSEFIGURE;
             }
             return path;
         }},
        {"one curved shape moved by whole pixels, as a glyph is", [](std::mt19937& r)
         { return MovedShape(r); }},
        {"one curved shape moved by whole pixels, in and across a clip rectangle", [](std::mt19937& r)
         { return MovedShape(r); }, true},
        {"curved figures across a clip rectangle", [](std::mt19937& r) { return CurvedFigures(r, 2, 15); }, true},
        {"inside a clip rectangle", [](std::mt19937& r) { return RandomFigures(r, 1, 6, 22, 60); }, true},
        {"across a clip rectangle", [](std::mt19937& r) { return RandomFigures(r, 1, 6, 0, 79); }, true},
    };
    // The clip rectangle in pixels, 50 by 47. The clipped cases place shapes inside it, across it,
    // or around it.
    const RECT clip = {20, 15, 70, 62};
    for (const PolygonCase& c : cases)
    {
        // The generator is reseeded for each case, so a case's 400 rounds repeat the same way
        // whatever cases come before it.
        std::mt19937 random(52);
        for (int round = 0; round < 400; ++round)
        {
            std::vector<PathPoint> path = c.make(random);
            int mode = round % 2 ? WINDING : ALTERNATE;
            const RECT* clipIf = c.clipped ? &clip : nullptr;
            std::vector<PathPoint> held;
            std::vector<uint32_t> standIn = StandInFill(path, mode, clipIf, held, c.byLines);
            ASSERT_FALSE(held.empty());
            std::vector<uint32_t> cairo = CairoFill(held, mode, clipIf);
            size_t differ = 0;
            // Whole 32-bit words are compared, so a difference in the unused top byte also counts.
            for (size_t i = 0; i < cairo.size(); ++i)
                differ += cairo[i] != standIn[i];
            ASSERT_EQ(differ, 0u) << c.name << ", round " << round;
        }
    }
}

} // namespace
