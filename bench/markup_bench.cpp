// The markup readers on a document of 100,000 entities of every common kind:
// the native read against tokenizing the same bytes with the markup
// tokenizer, with the read's peak resident size against the file's size
// (also on a second document of 100,000 texts, changemarks with notes and
// polylines, whose strings and point lists weigh more);
// and the XML redline read of the same entities as a whole process against
// xmllint validating the file with the same DTD, in time and in peak
// resident size. The processes' sizes come from getrusage (wait4) of a
// small process that starts them.

#include "markup_set.h"
#include "markup_token.h"
#include "xml_redline_io.h"

#include "file_buffer.h"
#include "markup_document.h"
#include "measured_process.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace
{

constexpr int kEntities = 100000;

// Each name lies in the temporary directory under a prefix holding the process id, so runs at the
// same time keep apart; name is the suffix, so ".mrk" gives markup-bench-<pid>.mrk.
std::string Scratch(const char* name)
{
    return (std::filesystem::temp_directory_path() / ("markup-bench-" + std::to_string(::getpid()) + name)).string();
}

// A text read back and saved by the native writer, as a viewer would have
// saved it.
bool WriteMrk(const std::string& path, const std::string& text)
{
    // The generated text is written first, then read back through the same descriptor and saved
    // over it, so the file ends up in the writer's form rather than as generated.
    std::ofstream(path, std::ios::binary) << text;
    CMarkupSet set;
    set.Open("bench.mrk", 0, nullptr);
    int fd = open(path.c_str(), O_RDWR);
    if (fd < 0)
        return false;
    set.LoadFd("bench.mrk", fd, "viewer", "Arial", false);
    const bool saved = set.SaveMrkFd("bench.mrk", fd);
    close(fd);
    return saved;
}

// Three scratch files built once: the main document, the mixed one, and the XML saved from the
// same set as the main one. made is true only when all three were written, and the destructor
// removes them.
struct CFiles
{
    std::string mrk = Scratch(".mrk");
    std::string mixed = Scratch("-mixed.mrk");
    std::string xml = Scratch(".xml");
    bool made = false;

    CFiles()
    {
        std::ofstream(mrk, std::ios::binary) << MarkupDocumentText(kEntities);
        CMarkupSet set;
        set.Open("bench.mrk", 0, nullptr);
        int fd = open(mrk.c_str(), O_RDWR);
        int xmlFd = open(xml.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        // A failed open or XML set-up returns here with made still false, so the benchmarks that
        // check it skip.
        if (fd < 0 || xmlFd < 0 || !InitXmlRedline(KEPLAN_XML_DTD_DIR))
            return;
        set.LoadFd("bench.mrk", fd, "viewer", "Arial", false);
        CXmlRedlineIO writer;
        // The && keeps the XML save from running when the native save fails; both come from the
        // one loaded set, so the native and XML files hold the same entities.
        made = set.SaveMrkFd("bench.mrk", fd) && set.SaveXmlFd(writer, "bench.mrk", xmlFd);
        close(fd);
        close(xmlFd);
        made = made && WriteMrk(mixed, MixedMarkupDocumentText(kEntities));
    }
    ~CFiles()
    {
        std::filesystem::remove(mrk);
        std::filesystem::remove(mixed);
        std::filesystem::remove(xml);
    }
};

const CFiles& Files()
{
    // A function-local static builds the files on first call and removes them at exit; each
    // benchmark reaches it before its timed loop, so the building is not timed.
    static CFiles files;
    return files;
}

void NativeRead(benchmark::State& state)
{
    const std::string& path = Files().mrk;
    // The descriptor is opened once and reused by every iteration's load.
    int fd = open(path.c_str(), O_RDONLY);
    if (!Files().made || fd < 0)
    {
        state.SkipWithError("the document was not made");
        return;
    }
    for (auto _ : state)
    {
        // Held by pointer so that its destruction can be paused out of the timing below: only Open
        // and LoadFd are counted.
        auto set = std::make_unique<CMarkupSet>();
        set->Open("bench.mrk", 0, nullptr);
        set->LoadFd("bench.mrk", fd, "viewer", "Arial", false);
        state.PauseTiming();
        set.reset();
        state.ResumeTiming();
    }
    close(fd);
}

void NativeTokens(benchmark::State& state)
{
    CFileBuffer file(Files().mrk);
    long tokens = 0;
    for (auto _ : state)
    {
        // The file is read again each iteration, so the baseline also pays for reading the bytes.
        file.Read();
        CMarkupBytes in(std::string_view(reinterpret_cast<const char*>(file.Bytes().data()), file.Bytes().size()));
        CMarkupToken token;
        // Counts tokens until the tokenizer reports the end; the total runs over all iterations
        // and goes through DoNotOptimize so the loop is kept.
        for (token.Read(in); !token.IsEnd(); token.Read(in))
            ++tokens;
    }
    benchmark::DoNotOptimize(tokens);
}

// The least peak size seen of each kind of process.
long g_nativePeakKiB = 0, g_mixedPeakKiB = 0, g_xmlPeakKiB = 0, g_xmllintPeakKiB = 0;

// Each iteration runs markup_load measure with the given command and reports the wall time of the
// whole spawn, which the registrations take through UseManualTime. peakKiB keeps the least peak
// seen, with 0 meaning none yet, so runs of 900 then 850 KiB leave 850.
void TimedProcess(benchmark::State& state, const std::vector<std::string>& arguments, long& peakKiB)
{
    if (!Files().made)
    {
        state.SkipWithError("the document was not made");
        return;
    }
    for (auto _ : state)
    {
        CMeasuredRun run = RunMeasured(KEPLAN_MARKUP_LOAD, arguments);
        if (!run.ok)
        {
            // Stops at the first failed run, naming the measured program, and leaves peakKiB as it
            // was.
            state.SkipWithError(("the process failed: " + arguments[0]).c_str());
            return;
        }
        state.SetIterationTime(run.seconds);
        peakKiB = peakKiB == 0 ? run.peakKiB : std::min(peakKiB, run.peakKiB);
    }
}

void NativeProcess(benchmark::State& state)
{
    TimedProcess(state, {KEPLAN_MARKUP_LOAD, "mrk", Files().mrk}, g_nativePeakKiB);
}

void NativeMixedProcess(benchmark::State& state)
{
    TimedProcess(state, {KEPLAN_MARKUP_LOAD, "mrk", Files().mixed}, g_mixedPeakKiB);
}

void XmlProcess(benchmark::State& state)
{
    TimedProcess(state, {KEPLAN_MARKUP_LOAD, "xml", KEPLAN_XML_DTD_DIR, Files().xml}, g_xmlPeakKiB);
}

void XmllintProcess(benchmark::State& state)
{
    // The DTD path is the directory joined by plain concatenation, so the directory must end in a
    // separator.
    TimedProcess(state,
                 {"xmllint", "--noout", "--dtdvalid", std::string(KEPLAN_XML_DTD_DIR) + "ZEMRedline-050101.dtd",
                  Files().xml},
                 g_xmllintPeakKiB);
}

} // namespace

BENCHMARK(NativeRead)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(NativeTokens)->Unit(benchmark::kMillisecond)->Repetitions(3);
// Each process benchmark makes one spawn per repetition, timed by the spawn itself.
BENCHMARK(NativeProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(2);
BENCHMARK(NativeMixedProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(2);
BENCHMARK(XmlProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);
BENCHMARK(XmllintProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("native read / tokenizing the same bytes, 100,000 entities", "NativeRead", "NativeTokens",
                        "<= 5");
    std::error_code error;
    // The error_code overloads report a missing file without throwing. A peak of 0 means the
    // process benchmark was skipped or never ran, so the value is left out. A peak of 4,000 KiB
    // over a 2,048,000-byte file gives 4000 × 1024 / 2048000 = 2.
    auto mrkSize = std::filesystem::file_size(Files().mrk, error);
    if (g_nativePeakKiB > 0 && !error && mrkSize > 0)
        CRatioReporter::PrintValue("native read, peak resident size / file size", g_nativePeakKiB * 1024.0 / mrkSize,
                                   "<= 4");
    auto mixedSize = std::filesystem::file_size(Files().mixed, error);
    if (g_mixedPeakKiB > 0 && !error && mixedSize > 0)
        CRatioReporter::PrintValue("native read of texts, notes and polylines, peak resident size / file size",
                                   g_mixedPeakKiB * 1024.0 / mixedSize, "<= 4");
    reporter.PrintRatio("XML redline read, whole process / xmllint --dtdvalid", "XmlProcess", "XmllintProcess",
                        "<= 1.2");
    if (g_xmlPeakKiB > 0 && g_xmllintPeakKiB > 0)
        CRatioReporter::PrintValue("XML redline read, peak resident size / xmllint's",
                                   double(g_xmlPeakKiB) / g_xmllintPeakKiB, "<= 1");
    benchmark::Shutdown();
    return 0;
}
