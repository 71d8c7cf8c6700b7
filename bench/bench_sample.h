#pragma once

// The sample drawings lie in ../shared/samples beside the checkout. A
// benchmark whose sample is missing ends with an error naming it, and the
// program's other benchmarks run on.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

inline std::string BenchSample(const std::string& name)
{
    return std::string(KEPLAN_SAMPLES) + "/" + name;
}

// True when the sample is there; otherwise the benchmark ends with an error.
inline bool SampleThere(benchmark::State& state, const std::string& path)
{
    if (std::filesystem::is_regular_file(path))
        return true;
    state.SkipWithError(("sample drawing missing: " + path).c_str());
    return false;
}
