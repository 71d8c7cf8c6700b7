// Speed of the W2D reader against the floor of its work: reading the bytes
// of ocean_90.w2d, and reading the IRD package and inflating the entries
// the reader opens with zlib alone, each into buffers made once; and of the kernel loading
// ocean_90.w2d through the DWF driver against the reader's own pass over
// the file, and loading sheets that embed one and ten images past the raster
// readers' limits against reading their bytes. Prints the ratios reader
// time / floor time.

#include "bench_driver_host.h"
#include "standin_whip.h"
#include "whip_toolkit.h"

#include "bench_sample.h"
#include "file_buffer.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <zip.h>
#include <zlib.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

const std::string kOcean = BenchSample("ocean_90.w2d");
const std::string kIrd = BenchSample("1 - IRD Addition.dwf");

// The deflated bytes and inflated size of each entry of the IRD package.
struct CEntry
{
    std::string name;
    std::vector<unsigned char> deflated;
    size_t size = 0;
};

const std::vector<CEntry>& IrdEntries()
{
    static const std::vector<CEntry> entries = []
    {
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
// With a package, a sheet of it is read from the package in memory; without
// one, the package the open read is handed back.
long Pass(const std::string& name, std::shared_ptr<CDwfPackage>* package = nullptr)
{
    WT_File file;
    file.set_filename(name.c_str());
    file.set_file_mode(WT_File::File_Read);
    if (package && *package)
        StandInWhipUsePackage(file, *package);
    long objects = 0;
    if (file.open() == WT_Result_Success)
        while (file.process_next_object() == WT_Result_Success)
            ++objects;
    if (package && !*package)
        *package = StandInWhipOpenedPackage(file);
    file.close();
    return objects;
}

void ParseOcean(benchmark::State& state)
{
    if (!SampleThere(state, kOcean))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(Pass(kOcean));
}

void ReadOcean(benchmark::State& state)
{
    if (!SampleThere(state, kOcean))
        return;
    CFileBuffer ocean(kOcean);
    for (auto _ : state)
        benchmark::DoNotOptimize(ocean.Read());
}

void ParseIrdSheet(benchmark::State& state)
{
    if (!SampleThere(state, kIrd))
        return;
    std::string member = kIrd + "(" + LargestSheet().name + ")";
    for (auto _ : state)
        benchmark::DoNotOptimize(Pass(member));
}

void InflateIrdSheet(benchmark::State& state)
{
    if (!SampleThere(state, kIrd))
        return;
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
    if (!SampleThere(state, kIrd))
        return;
    std::vector<std::string> members;
    {
        WT_File file;
        file.set_filename(kIrd.c_str());
        file.set_file_mode(WT_File::File_Read);
        file.open();
        for (const StandInWhipSheet& sheet : StandInWhipSheets(file))
            members.push_back(kIrd + "(" + sheet.entry + ")");
    }
    // The package is read once, as the driver reads it once per document.
    for (auto _ : state)
    {
        std::shared_ptr<CDwfPackage> package;
        for (const std::string& member : members)
            benchmark::DoNotOptimize(Pass(member, &package));
    }
}

// The entries the reader opens in the package: the manifest, the sheets'
// descriptors and the sheets' W2D streams, as its own listing gives them;
// not the fonts, thumbnails and global entries it never reads.
std::vector<const CEntry*> OpenedEntries()
{
    std::vector<std::string> names = {"manifest.xml"};
    {
        WT_File file;
        file.set_filename(kIrd.c_str());
        file.set_file_mode(WT_File::File_Read);
        file.open();
        for (const StandInWhipSheet& sheet : StandInWhipSheets(file))
        {
            names.push_back(sheet.entry);
            // A sheet's descriptor lies beside its stream.
            names.push_back(sheet.entry.substr(0, sheet.entry.find_last_of('\\') + 1) + "descriptor.xml");
        }
    }
    std::vector<const CEntry*> opened;
    for (const std::string& name : names)
        for (const CEntry& entry : IrdEntries())
            if (entry.name == name)
            {
                opened.push_back(&entry);
                break;
            }
    // Every one of them, or none: a floor short of an entry is no floor.
    if (names.size() < 3 || opened.size() != names.size())
        opened.clear();
    return opened;
}

void InflateIrdPackage(benchmark::State& state)
{
    if (!SampleThere(state, kIrd))
        return;
    CFileBuffer package(kIrd);
    const std::vector<const CEntry*> opened = OpenedEntries();
    if (opened.empty())
        state.SkipWithError("the entries the reader opens in the IRD package were not all found");
    std::vector<unsigned char> out;
    for (const CEntry* entry : opened)
        Inflate(*entry, out);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(package.Read());
        for (const CEntry* entry : opened)
            benchmark::DoNotOptimize(Inflate(*entry, out));
    }
}

// ---- The kernel loading a drawing through the DWF driver ----

// Builds the document in a new kernel and attaches its first page in a
// viewport, as a view's first paint does; true when it loaded.
bool BuildAndAttach(const CDriverSetup& setup, const std::string& file)
{
    VuiHandle folder = 0;
    VuiHandle kernel = setup.NewKernel(&folder);
    char path[VUI_PATH_SIZE] = {};
    std::strncpy(path, file.c_str(), VUI_PATH_SIZE - 1);
    int index = vui_buildAutoDoc(kernel, folder, path, nullptr, nullptr, 0, nullptr, nullptr, "", 0, 0);
    bool attached = false;
    if (index >= 0)
    {
        RECT rect = {0, 0, 1100, 850};
        VuiHandle viewport = vui_new_viewport(kernel, &rect, int(sizeof(HostRecord)));
        int load = 0, markup = 0;
        attached = vui_attachDoc(kernel, viewport, index, -1, &load, &markup, "") == 0;
        vui_close_viewport(kernel, viewport);
    }
    vui_closeFolder(kernel, folder, 0);
    vui_delete(kernel);
    return attached;
}

void KernelLoadOcean(benchmark::State& state)
{
    if (!SampleThere(state, kOcean))
        return;
    CDriverSetup setup(std::filesystem::temp_directory_path() / ("whip-bench-" + std::to_string(::getpid())));
    if (!setup.Ready())
    {
        state.SkipWithError("the DWF driver did not load");
        return;
    }
    for (auto _ : state)
    {
        if (!BuildAndAttach(setup, kOcean))
        {
            state.SkipWithError("ocean_90.w2d did not load through the kernel");
            return;
        }
    }
}

// A sheet embedding count PNG images of 40000 x 40000 pixels, each of size
// bytes of data, and a line; made once, in the temporary directory.
std::string LargeImageSheetPath(int count)
{
    return (std::filesystem::temp_directory_path() /
            ("whip-bench-images-" + std::to_string(count) + "-" + std::to_string(::getpid()) + ".w2d"))
        .string();
}

std::string LargeImageSheet(int count, uint32_t size)
{
    const std::string path = LargeImageSheetPath(count);
    std::ofstream out(path, std::ios::binary);
    out << "(W2D V06.00)(View 0,0 1000,1000)";
    const auto u32 = [&out](uint32_t v)
    {
        const char bytes[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        out.write(bytes, 4);
    };
    const std::string head("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\x9C\x40\0\0\x9C\x40\x01\0\0\0\0CRC!", 33);
    std::string noise(size_t(1) << 20, '\0');
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 2654435761u) >> 13);
    for (int i = 0; i < count; ++i)
    {
        out << "{";
        u32(size + 35);
        out.write("\x0C\0\x40\x9C\x40\x9C", 6);
        for (uint32_t v : {10u * i, 10u, 10u * i + 8, 40u, uint32_t(i), 0u, size})
            u32(v);
        out << head;
        for (size_t left = size - head.size(); left > 0;)
        {
            const size_t piece = std::min(left, noise.size());
            out.write(noise.data(), std::streamsize(piece));
            left -= piece;
        }
        out << "}";
    }
    out << "L 0,0 10,10(EndOfDWF)";
    return path;
}

const std::string& OneLargeImage()
{
    static const std::string path = LargeImageSheet(1, 200u << 20);
    return path;
}

const std::string& TenLargeImages()
{
    static const std::string path = LargeImageSheet(10, 20u << 20);
    return path;
}

void KernelLoadSheet(benchmark::State& state, const std::string& sheet)
{
    CDriverSetup setup(std::filesystem::temp_directory_path() / ("whip-bench-" + std::to_string(::getpid())));
    if (!setup.Ready())
    {
        state.SkipWithError("the DWF driver did not load");
        return;
    }
    for (auto _ : state)
    {
        if (!BuildAndAttach(setup, sheet))
        {
            state.SkipWithError("the sheet of large images did not load through the kernel");
            return;
        }
    }
}

void ReadSheet(benchmark::State& state, const std::string& sheet)
{
    CFileBuffer bytes(sheet);
    for (auto _ : state)
        benchmark::DoNotOptimize(bytes.Read());
}

void KernelLoadOneLargeImage(benchmark::State& state)
{
    KernelLoadSheet(state, OneLargeImage());
}

void ReadOneLargeImage(benchmark::State& state)
{
    ReadSheet(state, OneLargeImage());
}

void KernelLoadTenLargeImages(benchmark::State& state)
{
    KernelLoadSheet(state, TenLargeImages());
}

void ReadTenLargeImages(benchmark::State& state)
{
    ReadSheet(state, TenLargeImages());
}

} // namespace

BENCHMARK(ParseOcean)->Unit(benchmark::kMillisecond)->Repetitions(9);
BENCHMARK(ReadOcean)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(ParseIrdSheet)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(InflateIrdSheet)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(ParseIrdPackage)->Unit(benchmark::kMillisecond)->Repetitions(9);
BENCHMARK(InflateIrdPackage)->Unit(benchmark::kMillisecond)->Repetitions(9);
BENCHMARK(KernelLoadOcean)->Unit(benchmark::kMillisecond)->Repetitions(9);
BENCHMARK(KernelLoadOneLargeImage)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(ReadOneLargeImage)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(KernelLoadTenLargeImages)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(ReadTenLargeImages)->Unit(benchmark::kMillisecond)->Repetitions(5);

int main(int argc, char** argv)
{
    const int status = RunBenchmarksWithRatios(
        argc, argv,
        {{"W2D reader / reading the bytes, ocean_90.w2d", "ParseOcean", "ReadOcean"},
         {"W2D reader / reading and inflating with zlib, largest IRD sheet", "ParseIrdSheet", "InflateIrdSheet"},
         {"W2D reader (every sheet, the package read once) / reading and inflating the entries it opens with "
          "zlib, IRD package",
          "ParseIrdPackage", "InflateIrdPackage", "<= 2"},
         {"kernel load through the DWF driver (build and attach) / W2D reader, ocean_90.w2d", "KernelLoadOcean",
          "ParseOcean", "<= 2"},
         {"kernel load through the DWF driver / reading the bytes, a sheet embedding a 40000-square PNG",
          "KernelLoadOneLargeImage", "ReadOneLargeImage"},
         {"kernel load through the DWF driver / reading the bytes, a sheet embedding ten 40000-square PNGs",
          "KernelLoadTenLargeImages", "ReadTenLargeImages"}});
    std::error_code ignored;
    for (int count : {1, 10})
        std::filesystem::remove(LargeImageSheetPath(count), ignored);
    return status;
}
