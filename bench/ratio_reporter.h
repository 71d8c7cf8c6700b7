#pragma once

// Keeps the best time per iteration of every benchmark, so that a benchmark
// program can print its speed as a ratio to its floor at the end. On a shared
// machine the best time is the least disturbed one, so benchmarks that feed a
// ratio run with repetitions.
//
// Every ratio line starts with "ratio: "; scripts/bench.sh prints those lines
// of every benchmark CI runs. A ratio with a goal prints it beside the value.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

class CRatioReporter : public benchmark::ConsoleReporter
{
public:
    CRatioReporter() : benchmark::ConsoleReporter(OO_None) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0)
                continue;
            std::string name = run.benchmark_name();
            name = name.substr(0, name.find('/'));
            double time = run.GetAdjustedRealTime();
            auto it = m_times.find(name);
            if (it == m_times.end() || time < it->second)
                m_times[name] = time;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Prints "ratio: <what> = <measured time / floor time>", then the goal
    // when there is one, as "(goal <= 2)".
    void PrintRatio(const char* what, const std::string& measured, const std::string& floor,
                    const char* goal = nullptr) const
    {
        auto a = m_times.find(measured), b = m_times.find(floor);
        if (a == m_times.end() || b == m_times.end() || b->second <= 0)
            return;
        PrintValue(what, a->second / b->second, goal);
    }

    // The same line for a ratio measured otherwise (a size against a size).
    static void PrintValue(const char* what, double value, const char* goal = nullptr)
    {
        if (goal != nullptr)
            std::printf("ratio: %s = %.3f (goal %s)\n", what, value, goal);
        else
            std::printf("ratio: %s = %.3f\n", what, value);
        std::fflush(stdout);
    }

private:
    std::map<std::string, double> m_times;
};

struct CBenchRatio
{
    const char* what;
    const char* measured;
    const char* floor;
    const char* goal = nullptr;
};

// The main of a RATIO benchmark: runs the benchmarks, then prints the ratios.
inline int RunBenchmarksWithRatios(int argc, char** argv, std::initializer_list<CBenchRatio> ratios)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const CBenchRatio& ratio : ratios)
        reporter.PrintRatio(ratio.what, ratio.measured, ratio.floor, ratio.goal);
    benchmark::Shutdown();
    return 0;
}
