// Speed of the symbol library: the geometry of every symbol of demo.dxf,
// one call each as a caller asks for them, against one load of the drawing
// by the toolkit. Prints the ratio.

#include "dwg_standin.h"
#include "opendwg.h"
#include "tamblor.h"

#include "bench_sample.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

std::string Demo()
{
    return BenchSample("demo.dxf");
}

void TakeName(const void* blockHeader, void* user)
{
    static_cast<std::vector<std::string>*>(user)->emplace_back(static_cast<const char*>(blockHeader) + kDwgBlockName);
}

int CountCall(const void*, const void*, void* user, double, double, int, int, int, int)
{
    ++*static_cast<long*>(user);
    return 0;
}

void GeometryOfEverySymbol(benchmark::State& state)
{
    // The init file is only opened: any readable file serves.
    std::string demo = Demo();
    if (!SampleThere(state, demo))
        return;
    std::vector<std::string> names;
    if (!GetSymbolNames(demo.c_str(), demo.c_str(), &TakeName, &names) || names.empty())
    {
        state.SkipWithError("demo.dxf lists no symbols");
        return;
    }
    long calls = 0;
    for (auto _ : state)
    {
        for (const std::string& name : names)
            GetSymbolGeometry(demo.c_str(), demo.c_str(), name.c_str(), &CountCall, &calls);
    }
    benchmark::DoNotOptimize(calls);
}

void LoadOnce(benchmark::State& state)
{
    std::string demo = Demo();
    if (!SampleThere(state, demo))
        return;
    DwgSetPrintMessages(0);
    DwgInitialize(demo.c_str());
    DwgEnableReader(kDwgReaderDxf);
    for (auto _ : state)
    {
        DwgDrawing* drawing = DwgLoad(demo.c_str(), 1, 1);
        if (!drawing)
        {
            state.SkipWithError(DwgStandInLastMessage());
            break;
        }
        DwgClose(drawing);
    }
    DwgShutdown();
}

// Repeated, so that the ratio can use each one's best time; one unit for
// both, as the ratio divides their times.
BENCHMARK(GeometryOfEverySymbol)->Unit(benchmark::kMicrosecond)->Repetitions(9);
BENCHMARK(LoadOnce)->Unit(benchmark::kMicrosecond)->Repetitions(9);

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(
        argc, argv, {{"geometry of every symbol / one load, demo.dxf", "GeometryOfEverySymbol", "LoadOnce", "<= 3"}});
}
