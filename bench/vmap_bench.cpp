// Cost of mapping page points to pixels, the inner loop of all world drawing.

#include "vmap.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{
CViewMap WindowMap()
{
    const LONG m = 0x3FFFFFFF;
    CViewMap map;
    map.SetExtendedMapSize(CLRect(CLRange::FromLimits(-m, m), CLRange::FromLimits(-m, m)));
    map.SetMapSize(CLRect(CLRange::FromLimits(0, 1280), CLRange::FromLimits(0, 1024)));
    map.SetOrigin(CLPoint(0, 0));
    map.SetViewRegion(COrientedRect::FromVectors(CDPoint(0.5, 0), CDPoint(0, 0.4), CDPoint(0.25, 0.3)));
    return map;
}

// Page points spread over the unit square: x takes 97 steps and y takes 89, and since 97 and 89
// share no factor no pair repeats within 1024 points; for example, i = 100 gives (3/96, 11/88).
std::vector<CDPoint> PagePoints()
{
    std::vector<CDPoint> points;
    for (int i = 0; i < 1024; ++i)
        points.emplace_back((i % 97) / 96.0, (i % 89) / 88.0);
    return points;
}
} // namespace

static void MapPoint(benchmark::State& state)
{
    const CViewMap map = WindowMap();
    const std::vector<CDPoint> points = PagePoints();
    for (auto _ : state)
        for (const CDPoint& p : points)
            benchmark::DoNotOptimize(map.MapPoint(p));
    // Counts each point as one item, so the rate reads as points mapped per second.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}
BENCHMARK(MapPoint);

static void MapPointExact(benchmark::State& state)
{
    // Uses the same map and points as MapPoint, so the two rates compare only the mapping calls.
    const CViewMap map = WindowMap();
    const std::vector<CDPoint> points = PagePoints();
    for (auto _ : state)
        for (const CDPoint& p : points)
            benchmark::DoNotOptimize(map.MapPointExact(p));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}
BENCHMARK(MapPointExact);
