// Speed of the drawing toolkit on the DXF samples: loading each against
// reading its bytes, and generating demo.dxf through empty callbacks against
// the same floor (the bytes read into a buffer made once). Prints the ratios.

#include "dwg_standin.h"
#include "opendwg.h"

#include "bench_sample.h"
#include "file_buffer.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{

// The sample and demo.dxf, the session's init file.
bool SamplesThere(benchmark::State& state, const char* name)
{
    return SampleThere(state, BenchSample("demo.dxf")) && SampleThere(state, BenchSample(name));
}

struct Session
{
    Session()
    {
        // The init file is only opened: any readable file serves.
        DwgSetPrintMessages(0);
        DwgInitialize(BenchSample("demo.dxf").c_str());
        DwgCreateVectorizer();
        DwgEnableReader(kDwgReaderDxf);
        DwgVectorizerCallbacks callbacks{};
        callbacks.moveTo = [](int, int) {};
        callbacks.lineTo = [](int, int) {};
        callbacks.entityBegin = [](const void*, const void*) { return 0; };
        DwgSetCallbacks(&callbacks);
    }
    ~Session()
    {
        DwgFreeVectorizer();
        DwgShutdown();
    }
};

void ReadBytes(benchmark::State& state, const char* name)
{
    if (!SampleThere(state, BenchSample(name)))
        return;
    CFileBuffer file(BenchSample(name));
    for (auto _ : state)
        benchmark::DoNotOptimize(file.Read());
}

void Load(benchmark::State& state, const char* name)
{
    if (!SamplesThere(state, name))
        return;
    Session session;
    std::string path = BenchSample(name);
    for (auto _ : state)
    {
        DwgDrawing* drawing = DwgLoad(path.c_str(), 1, 1);
        if (!drawing)
        {
            state.SkipWithError(DwgStandInLastMessage());
            break;
        }
        DwgClose(drawing);
    }
}

void Generate(benchmark::State& state, const char* name)
{
    if (!SamplesThere(state, name))
        return;
    Session session;
    DwgDrawing* drawing = DwgLoad(BenchSample(name).c_str(), 1, 1);
    if (!drawing)
    {
        state.SkipWithError(DwgStandInLastMessage());
        return;
    }
    unsigned char view[kDwgViewRecordSize] = {};
    int device[4] = {0, 0, 16000, 16000};
    DwgViewState viewState{};
    DwgSetView(drawing, view, device, &viewState);
    for (auto _ : state)
        benchmark::DoNotOptimize(DwgGenerate(drawing));
    DwgClose(drawing);
}

void ReadDemo(benchmark::State& state) { ReadBytes(state, "demo.dxf"); }
void LoadDemo(benchmark::State& state) { Load(state, "demo.dxf"); }
void GenerateDemo(benchmark::State& state) { Generate(state, "demo.dxf"); }
void ReadLibrary(benchmark::State& state) { ReadBytes(state, "Complete-Lib-E.dxf"); }
void LoadLibrary(benchmark::State& state) { Load(state, "Complete-Lib-E.dxf"); }

// Repeated, so that the ratio can use each one's best time.
BENCHMARK(ReadDemo)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(LoadDemo)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(GenerateDemo)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(ReadLibrary)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(LoadLibrary)->Unit(benchmark::kMicrosecond)->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv,
                                   {{"DXF load / byte read, demo.dxf", "LoadDemo", "ReadDemo"},
                                    {"DXF load / byte read, Complete-Lib-E.dxf", "LoadLibrary", "ReadLibrary"},
                                    {"generate / byte read, demo.dxf", "GenerateDemo", "ReadDemo"}});
}
