// Speed of the W2D reader against the floor of its work: reading the bytes
// of ocean_90.w2d, and reading the IRD package and inflating its entries
// with zlib alone, each into buffers made once. Prints the ratios reader
// time / floor time.

#include "standin_whip.h"
#include "whip_toolkit.h"

#include "file_buffer.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <zip.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{

const std::string kOcean = std::string(KEPLAN_SAMPLES) + "/ocean_90.w2d";
const std::string kIrd = std::string(KEPLAN_SAMPLES) + "/1 - IRD Addition.dwf";

// The deflated bytes and inflated size of each entry of the IRD package.
struct CEntry
{
    std::string name;
    std::vector<unsigned char> deflated;
    size_t size = 0;
};

const std::vector<CEntry>& IrdEntries()
{
    static const std::vector<CEntry> entries = [] {
        std::vector<CEntry> list;
        int error = 0;
        zip_t* archive = zip_open(kIrd.c_str(), ZIP_RDONLY, &error);
        if (archive == nullptr)
            return list;
        for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
        {
            zip_stat_t stat;
            zip_stat_index(archive, zip_uint64_t(i), ZIP_FL_ENC_RAW, &stat);
            CEntry entry{stat.name, std::vector<unsigned char>(stat.comp_size), size_t(stat.size)};
            zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), ZIP_FL_COMPRESSED);
            zip_fread(file, entry.deflated.data(), entry.deflated.size());
            zip_fclose(file);
            list.push_back(std::move(entry));
        }
        zip_discard(archive);
        return list;
    }();
    return entries;
}

// Into out, grown only when an entry needs more: the passes allocate nothing.
size_t Inflate(const CEntry& entry, std::vector<unsigned char>& out)
{
    if (out.size() < entry.size)
        out.resize(entry.size);
    z_stream stream{};
    inflateInit2(&stream, -MAX_WBITS);
    stream.next_in = const_cast<unsigned char*>(entry.deflated.data());
    stream.avail_in = uInt(entry.deflated.size());
    stream.next_out = out.data();
    stream.avail_out = uInt(entry.size);
    inflate(&stream, Z_FINISH);
    size_t made = stream.total_out;
    inflateEnd(&stream);
    return made;
}

const CEntry& LargestSheet()
{
    const CEntry* largest = &IrdEntries().front();
    for (const CEntry& entry : IrdEntries())
        if (entry.name.size() > 4 && entry.name.compare(entry.name.size() - 4, 4, ".w2d") == 0 &&
            entry.size > largest->size)
            largest = &entry;
    return *largest;
}

// One pass over a file or sheet with the default actions; the objects read.
long Pass(const std::string& name)
{
    WT_File file;
    file.set_filename(name.c_str());
    file.set_file_mode(WT_File::File_Read);
    long objects = 0;
    if (file.open() == WT_Result_Success)
        while (file.process_next_object() == WT_Result_Success)
            ++objects;
    file.close();
    return objects;
}

void ParseOcean(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Pass(kOcean));
}

void ReadOcean(benchmark::State& state)
{
    CFileBuffer ocean(kOcean);
    if (ocean.Bytes().empty())
        state.SkipWithError("ocean_90.w2d is missing");
    for (auto _ : state)
        benchmark::DoNotOptimize(ocean.Read());
}

void ParseIrdSheet(benchmark::State& state)
{
    std::string member = kIrd + "(" + LargestSheet().name + ")";
    for (auto _ : state)
        benchmark::DoNotOptimize(Pass(member));
}

void InflateIrdSheet(benchmark::State& state)
{
    CFileBuffer package(kIrd);
    std::vector<unsigned char> out;
    Inflate(LargestSheet(), out);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(package.Read());
        benchmark::DoNotOptimize(Inflate(LargestSheet(), out));
    }
}

void ParseIrdPackage(benchmark::State& state)
{
    std::vector<std::string> members;
    {
        WT_File file;
        file.set_filename(kIrd.c_str());
        file.set_file_mode(WT_File::File_Read);
        file.open();
        for (const StandInWhipSheet& sheet : StandInWhipSheets(file))
            members.push_back(kIrd + "(" + sheet.entry + ")");
    }
    for (auto _ : state)
        for (const std::string& member : members)
            benchmark::DoNotOptimize(Pass(member));
}

void InflateIrdPackage(benchmark::State& state)
{
    CFileBuffer package(kIrd);
    std::vector<unsigned char> out;
    for (const CEntry& entry : IrdEntries())
        Inflate(entry, out);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(package.Read());
        for (const CEntry& entry : IrdEntries())
            benchmark::DoNotOptimize(Inflate(entry, out));
    }
}

} // namespace

BENCHMARK(ParseOcean)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(ReadOcean)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(ParseIrdSheet)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(InflateIrdSheet)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(ParseIrdPackage)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(InflateIrdPackage)->Unit(benchmark::kMillisecond)->Repetitions(3);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("W2D reader / reading the bytes, ocean_90.w2d", "ParseOcean", "ReadOcean");
    reporter.PrintRatio("W2D reader / reading and inflating with zlib, largest IRD sheet", "ParseIrdSheet",
                        "InflateIrdSheet");
    reporter.PrintRatio("W2D reader (sheet by sheet) / reading and inflating every entry with zlib, IRD package",
                        "ParseIrdPackage", "InflateIrdPackage");
    benchmark::Shutdown();
    return 0;
}
