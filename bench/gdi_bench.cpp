// Speed of the GDI stand-in against Cairo drawing the same into the same kind
// of surface: 100,000 one-pixel lines and 10,000 filled polygons on a
// 2000 x 2000 32-bit DIB section. Prints the ratio stand-in time / Cairo time.

#include <windows.h>

#include "dib_surface.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace
{

// Both targets are kSize pixels square, and each polygon has kCorners points.
constexpr int kSize = 2000;
constexpr int kLines = 100000;
constexpr int kPolygons = 10000;
constexpr int kCorners = 6;

struct Scene
{
    std::vector<POINT> lines;    // two points per line
    std::vector<POINT> polygons; // kCorners points per polygon

    // The fixed seed gives each run the same scene. Line ends lie in 0..kSize-1, while polygon
    // corners lie within 60 of their centre, so a corner can fall outside the surface: a centre at
    // 0 with offset -60 gives -60.
    Scene()
    {
        std::mt19937 random(2024);
        std::uniform_int_distribution<int> coordinate(0, kSize - 1);
        for (int i = 0; i < 2 * kLines; ++i)
            lines.push_back({coordinate(random), coordinate(random)});
        std::uniform_int_distribution<int> offset(-60, 60);
        for (int i = 0; i < kPolygons; ++i)
        {
            int cx = coordinate(random), cy = coordinate(random);
            for (int k = 0; k < kCorners; ++k)
                polygons.push_back({cx + offset(random), cy + offset(random)});
        }
    }
};

// Built once and shared, so both sides of each ratio draw identical geometry and its generation
// falls outside the timed loops.
const Scene& TheScene()
{
    static Scene scene;
    return scene;
}

struct StandInSurface : CDibSurface
{
    StandInSurface() : CDibSurface(kSize) {}
};

struct CairoSurface
{
    CairoSurface()
    {
        // One uint32_t per pixel, so the stride kSize * 4 = 8000 bytes matches the rows exactly.
        pixels.resize(size_t(kSize) * kSize);
        surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
                                                      CAIRO_FORMAT_RGB24, kSize, kSize, kSize * 4);
        cr = cairo_create(surface);
        // Antialiasing stays off for every drawing made on this context.
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    }
    ~CairoSurface()
    {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    std::vector<uint32_t> pixels;
    cairo_surface_t* surface;
    cairo_t* cr;
};

void StandInLines(benchmark::State& state)
{
    const Scene& scene = TheScene();
    StandInSurface target;
    for (auto _ : state)
    {
        for (int i = 0; i < kLines; ++i)
        {
            // Point 2i is the line's start and point 2i + 1 its end.
            MoveToEx(target.dc, scene.lines[size_t(2 * i)].x, scene.lines[size_t(2 * i)].y, nullptr);
            LineTo(target.dc, scene.lines[size_t(2 * i + 1)].x, scene.lines[size_t(2 * i + 1)].y);
        }
    }
}

void CairoLines(benchmark::State& state)
{
    const Scene& scene = TheScene();
    CairoSurface target;
    cairo_set_source_rgb(target.cr, 0, 0, 0);
    cairo_set_line_width(target.cr, 1.0);
    for (auto _ : state)
    {
        for (int i = 0; i < kLines; ++i)
        {
            const POINT& a = scene.lines[size_t(2 * i)];
            const POINT& b = scene.lines[size_t(2 * i + 1)];
            // The half-pixel offset puts a width-1 stroke through the pixel centres, so it covers
            // one row of pixels rather than half-covering two.
            cairo_move_to(target.cr, a.x + 0.5, a.y + 0.5);
            cairo_line_to(target.cr, b.x + 0.5, b.y + 0.5);
            cairo_stroke(target.cr);
        }
    }
}

void StandInPolygons(benchmark::State& state)
{
    const Scene& scene = TheScene();
    StandInSurface target;
    // NULL_PEN draws no outline, so only the fill is timed, as in CairoPolygons, which fills
    // without stroking.
    SelectObject(target.dc, GetStockObject(NULL_PEN));
    HBRUSH brush = CreateSolidBrush(RGB(30, 120, 200));
    HGDIOBJ old = SelectObject(target.dc, brush);
    for (auto _ : state)
    {
        for (int i = 0; i < kPolygons; ++i)
            Polygon(target.dc, &scene.polygons[size_t(i * kCorners)], kCorners);
    }
    // The brush is deselected first, because a selected object is not to be deleted.
    SelectObject(target.dc, old);
    DeleteObject(brush);
}

void CairoPolygons(benchmark::State& state)
{
    const Scene& scene = TheScene();
    CairoSurface target;
    cairo_set_source_rgb(target.cr, 30 / 255.0, 120 / 255.0, 200 / 255.0);
    cairo_set_fill_rule(target.cr, CAIRO_FILL_RULE_EVEN_ODD);
    for (auto _ : state)
    {
        for (int i = 0; i < kPolygons; ++i)
        {
            const POINT* p = &scene.polygons[size_t(i * kCorners)];
            // Fills cover area rather than centred strokes, so no half-pixel offset is added here.
            cairo_move_to(target.cr, p[0].x, p[0].y);
            for (int k = 1; k < kCorners; ++k)
                cairo_line_to(target.cr, p[k].x, p[k].y);
            cairo_close_path(target.cr);
            cairo_fill(target.cr);
        }
    }
}

// Repeated, so that the ratio can use each one's best time: on a shared
// machine the best time is the least disturbed one.
BENCHMARK(StandInLines)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(CairoLines)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(StandInPolygons)->Unit(benchmark::kMillisecond)->Repetitions(9);
BENCHMARK(CairoPolygons)->Unit(benchmark::kMillisecond)->Repetitions(9);

} // namespace

int main(int argc, char** argv)
{
    // Each entry ends with a bound string for the ratio, such as "<= 0.3" for lines.
    return RunBenchmarksWithRatios(
        argc, argv,
        {{"GDI stand-in / Cairo, one-pixel lines", "StandInLines", "CairoLines", "<= 0.3"},
         {"GDI stand-in / Cairo, filled polygons", "StandInPolygons", "CairoPolygons", "<= 0.8"}});
}
