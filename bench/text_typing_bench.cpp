// Typing with the viewer's text tool, character by character with the
// repaint of each before the next, as whole processes (text_typing): one
// word, and words of nine characters and a blank, of 1,000, 10,000 and
// 100,000 characters into a text that grows with them, and of 1,000 and
// 10,000 characters into a box dragged open, which grows with one word up
// to the page edge and breaks it there, against the same texts handed to
// a text at once. A key's cost may grow with the text's length at most;
// here it stays about the same, so typing ten times as many characters
// takes about ten times as long, and the peak resident size grows with
// the undo step each key keeps, not with the text again at every key.
// Prints the ratios.

#include "measured_process.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace
{

// The least time and peak size seen of each run, by name.
struct CBest
{
    double seconds = 0.0;
    long peakKiB = 0;
};
std::map<std::string, CBest>& Best()
{
    static std::map<std::string, CBest> best;
    return best;
}

void Typing(benchmark::State& state, const std::string& name, const char* mode, long characters, long blankEvery)
{
    for (auto _ : state)
    {
        const CMeasuredRun run = RunMeasured(KEPLAN_MARKUP_LOAD, {KEPLAN_TEXT_TYPING, mode, std::to_string(characters),
                                                                 std::to_string(blankEvery)});
        if (!run.ok)
        {
            state.SkipWithError("the text did not read back whole");
            return;
        }
        state.SetIterationTime(run.seconds);
        CBest& best = Best()[name];
        best.seconds = best.seconds == 0.0 ? run.seconds : std::min(best.seconds, run.seconds);
        best.peakKiB = best.peakKiB == 0 ? run.peakKiB : std::min(best.peakKiB, run.peakKiB);
    }
    state.counters["peak MiB"] = Best()[name].peakKiB / 1024.0;
    state.SetItemsProcessed(state.iterations() * characters);
}

struct CCase
{
    const char* name;
    const char* mode;
    long characters;
    long blankEvery;
    int repetitions;
};

const CCase kCases[] = {
    {"TypeWord1000", "type", 1000, 0, 3},      {"TypeWord10000", "type", 10000, 0, 2},
    {"TypeWord100000", "type", 100000, 0, 1},  {"TypeWords1000", "type", 1000, 10, 3},
    {"TypeWords10000", "type", 10000, 10, 2},  {"TypeWords100000", "type", 100000, 10, 1},
    {"SetWord10000", "set", 10000, 0, 2},      {"SetWords10000", "set", 10000, 10, 2},
    {"DragWord1000", "drag", 1000, 0, 3},      {"DragWord10000", "drag", 10000, 0, 2},
    {"DragWords1000", "drag", 1000, 10, 3},    {"DragWords10000", "drag", 10000, 10, 2},
};

// Time per character at the larger count over that at the smaller one.
void PrintPerCharacter(const char* what, const char* larger, const char* smaller, double factor)
{
    const CBest& a = Best()[larger];
    const CBest& b = Best()[smaller];
    if (a.seconds > 0.0 && b.seconds > 0.0)
        CRatioReporter::PrintValue(what, a.seconds / b.seconds / factor, "<= 10");
}

void PrintPeaks(const char* what, const char* measured, const char* floor, const char* goal)
{
    const CBest& a = Best()[measured];
    const CBest& b = Best()[floor];
    if (a.peakKiB > 0 && b.peakKiB > 0)
        CRatioReporter::PrintValue(what, double(a.peakKiB) / b.peakKiB, goal);
}

} // namespace

int main(int argc, char** argv)
{
    for (const CCase& c : kCases)
        benchmark::RegisterBenchmark(c.name,
                                     [c](benchmark::State& state)
                                     { Typing(state, c.name, c.mode, c.characters, c.blankEvery); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(c.repetitions);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintPerCharacter("typing one word, time a character at 100,000 characters / at 10,000", "TypeWord100000",
                      "TypeWord10000", 10.0);
    PrintPerCharacter("typing words, time a character at 100,000 characters / at 10,000", "TypeWords100000",
                      "TypeWords10000", 10.0);
    PrintPerCharacter("typing one word into a dragged box, time a character at 10,000 characters / at 1,000",
                      "DragWord10000", "DragWord1000", 10.0);
    PrintPerCharacter("typing words into a dragged box, time a character at 10,000 characters / at 1,000",
                      "DragWords10000", "DragWords1000", 10.0);
    PrintPeaks("typing one word of 10,000 characters, peak resident size / the same text set at once",
               "TypeWord10000", "SetWord10000", "<= 2");
    PrintPeaks("typing words, 10,000 characters, peak resident size / the same text set at once", "TypeWords10000",
               "SetWords10000", "<= 2");
    PrintPeaks("typing one word, peak resident size at 100,000 characters / at 10,000", "TypeWord100000",
               "TypeWord10000", "<= 10");
    PrintPeaks("typing words, peak resident size at 100,000 characters / at 10,000", "TypeWords100000",
               "TypeWords10000", "<= 10");
    benchmark::Shutdown();
    return 0;
}
