// The raster driver on a 5000 x 7000 Group 4 scan and a 4000 x 3000 JPEG:
// decoding each to encoded rows against the library decoding the same rows
// alone (the photograph on the processors the program may use, and on one
// of them), and painting the scan, loaded as a document through the kernel,
// through the run slots. Prints the ratios.

#include "bench_driver_host.h"
#include "raster_reader.h"
#include "ratio_reporter.h"

#include <fcntl.h>

#include <cstdio>
#include <jpeglib.h>
#include <tiffio.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <sched.h>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int kScanWidth = 5000, kScanHeight = 7000;
constexpr int kPhotoWidth = 4000, kPhotoHeight = 3000;

std::string Scratch(const char* name)
{
    return (std::filesystem::temp_directory_path() / ("raster-bench-" + std::to_string(::getpid()) + name)).string();
}

// A page of text-like marks: short runs in bands of lines.
const std::string& ScanPath()
{
    static const std::string path = []
    {
        std::string file = Scratch(".tif");
        TIFF* tiff = TIFFOpen(file.c_str(), "w");
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kScanWidth);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kScanHeight);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, kScanHeight);
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 400.0);
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 400.0);
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        std::mt19937 random(5);
        std::vector<uint8_t> row((kScanWidth + 7) / 8), marks(row.size());
        for (int y = 0; y < kScanHeight; ++y)
        {
            // A new line of marks every 60 rows, 40 rows high.
            if (y % 60 == 0)
            {
                std::fill(marks.begin(), marks.end(), 0);
                for (int x = 200; x < kScanWidth - 200; x += 6 + int(random() % 20))
                    for (int k = 0; k < 2 + int(random() % 5); ++k)
                        marks[size_t(x + k) / 8] |= uint8_t(0x80 >> ((x + k) % 8));
            }
            bool ink = y % 60 < 40;
            for (size_t i = 0; i < row.size(); ++i)
                row[i] = ink ? uint8_t(marks[i] ^ (random() % 97 == 0 ? 0x10 : 0)) : 0;
            TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0);
        }
        TIFFClose(tiff);
        return file;
    }();
    return path;
}

const std::string& PhotoPath()
{
    static const std::string path = []
    {
        std::string file = Scratch(".jpg");
        FILE* out = std::fopen(file.c_str(), "wb");
        jpeg_compress_struct info;
        jpeg_error_mgr errors;
        info.err = jpeg_std_error(&errors);
        jpeg_create_compress(&info);
        jpeg_stdio_dest(&info, out);
        info.image_width = kPhotoWidth;
        info.image_height = kPhotoHeight;
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, 85, TRUE);
        jpeg_start_compress(&info, TRUE);
        std::mt19937 random(9);
        std::vector<uint8_t> row(3 * kPhotoWidth);
        while (info.next_scanline < info.image_height)
        {
            int y = int(info.next_scanline);
            for (int x = 0; x < kPhotoWidth; ++x)
            {
                row[3 * size_t(x)] = uint8_t(x * 255 / kPhotoWidth);
                row[3 * size_t(x) + 1] = uint8_t(y * 255 / kPhotoHeight);
                row[3 * size_t(x) + 2] = uint8_t((x ^ y) + random() % 8);
            }
            JSAMPROW p = row.data();
            jpeg_write_scanlines(&info, &p, 1);
        }
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
        std::fclose(out);
        return file;
    }();
    return path;
}

using FileBytes = std::shared_ptr<const std::vector<uint8_t>>;

FileBytes Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::make_shared<const std::vector<uint8_t>>(std::istreambuf_iterator<char>(in),
                                                        std::istreambuf_iterator<char>());
}

// The driver's work for the kernel: each row decoded into the encoding the
// kernel keeps, read from the file as it decodes it.
void DriverRows(benchmark::State& state, const std::string& path, crvraster::RasterFormat format)
{
    crvraster::RasterData data = crvraster::RasterDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!data)
    {
        state.SkipWithError("the file did not open");
        return;
    }
    for (auto _ : state)
    {
        int status = 0;
        std::string error;
        auto source = crvraster::OpenRaster(format, data, 0, status, error);
        if (!source)
        {
            state.SkipWithError(error.c_str());
            return;
        }
        std::vector<uint8_t> encoded;
        size_t bytes = 0;
        for (int y = 0; y < source->Layout().height; ++y)
        {
            source->ReadEncodedRow(encoded);
            bytes += encoded.size();
        }
        benchmark::DoNotOptimize(bytes);
    }
}

void ScanRowsByDriver(benchmark::State& state)
{
    DriverRows(state, ScanPath(), crvraster::RasterFormat::Tiff);
}

void PhotoRowsByDriver(benchmark::State& state)
{
    DriverRows(state, PhotoPath(), crvraster::RasterFormat::Jpeg);
}

// The scan's bytes as libtiff reads them from memory, mapped in place: the
// least reading them can cost.
struct ScanBytes
{
    FileBytes data;
    toff_t at = 0;
};

tmsize_t ScanRead(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* file = static_cast<ScanBytes*>(handle);
    if (size < 0 || file->at >= file->data->size())
        return 0;
    tmsize_t n = tmsize_t(std::min<toff_t>(toff_t(size), file->data->size() - file->at));
    std::memcpy(buffer, file->data->data() + file->at, size_t(n));
    file->at += toff_t(n);
    return n;
}

tmsize_t ScanWrite(thandle_t, void*, tmsize_t)
{
    return -1;
}

toff_t ScanSeek(thandle_t handle, toff_t offset, int whence)
{
    auto* file = static_cast<ScanBytes*>(handle);
    toff_t base = whence == SEEK_CUR ? file->at : whence == SEEK_END ? toff_t(file->data->size()) : 0;
    return file->at = base + offset;
}

int ScanClose(thandle_t)
{
    return 0;
}

toff_t ScanSize(thandle_t handle)
{
    return toff_t(static_cast<ScanBytes*>(handle)->data->size());
}

int ScanMap(thandle_t handle, void** base, toff_t* size)
{
    auto* file = static_cast<ScanBytes*>(handle);
    *base = const_cast<uint8_t*>(file->data->data());
    *size = toff_t(file->data->size());
    return 1;
}

void ScanUnmap(thandle_t, void*, toff_t) {}

// The least a reader of the decoder's runs does: it looks at every run once.
uint64_t g_scanColumns;

void TakeRuns(unsigned char*, uint32_t* runs, uint32_t* end, uint32_t)
{
    uint64_t columns = 0;
    for (; runs < end; ++runs)
        columns += *runs;
    g_scanColumns += columns;
}

// libtiff reading the scan from memory, its runs handed to the given fill
// procedure (none: libtiff's own, which sets the rows' bits).
using FaxFill = void (*)(unsigned char*, uint32_t*, uint32_t*, uint32_t);

void ScanByLibrary(benchmark::State& state, FaxFill fill)
{
    ScanBytes file{Read(ScanPath())};
    for (auto _ : state)
    {
        file.at = 0;
        TIFF* tiff = TIFFClientOpen("floor", "r", &file, &ScanRead, &ScanWrite, &ScanSeek, &ScanClose, &ScanSize,
                                    &ScanMap, &ScanUnmap);
        if (!tiff || (fill && !TIFFSetField(tiff, TIFFTAG_FAXFILLFUNC, fill)))
        {
            state.SkipWithError("libtiff did not open the scan");
            return;
        }
        std::vector<uint8_t> row(size_t(TIFFScanlineSize(tiff)));
        for (uint32_t y = 0; y < uint32_t(kScanHeight); ++y)
            TIFFReadScanline(tiff, row.data(), y, 0);
        benchmark::DoNotOptimize(row.data());
        benchmark::DoNotOptimize(g_scanColumns);
        TIFFClose(tiff);
    }
}

// The scan's runs handed to a fill procedure that sets no bits: what the
// driver cannot do without.
void ScanRowsByLibrary(benchmark::State& state)
{
    ScanByLibrary(state, &TakeRuns);
    // Every row's runs reached the width.
    if (g_scanColumns % kScanWidth != 0)
        state.SkipWithError("the runs do not fill the rows");
}

// The scan decoded into the bits of its rows: what a paint of the whole
// scan is measured against.
void ScanBitsByLibrary(benchmark::State& state)
{
    ScanByLibrary(state, nullptr);
}

void PhotoRowsByLibrary(benchmark::State& state)
{
    FileBytes data = Read(PhotoPath());
    for (auto _ : state)
    {
        jpeg_decompress_struct info;
        jpeg_error_mgr errors;
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, data->data(), static_cast<unsigned long>(data->size()));
        jpeg_read_header(&info, TRUE);
        // The pixels the driver asks for: four bytes each.
        info.out_color_space = JCS_EXT_RGBX;
        jpeg_start_decompress(&info);
        std::vector<uint8_t> row(size_t(info.output_width) * 4);
        while (info.output_scanline < info.output_height)
        {
            JSAMPROW p = row.data();
            jpeg_read_scanlines(&info, &p, 1);
        }
        benchmark::DoNotOptimize(row.data());
        jpeg_abort_decompress(&info);
        jpeg_destroy_decompress(&info);
    }
}

// This thread kept on the processor it runs on while it lives: the
// photograph decoded with no other processor for the driver or the library
// to lean on.
class COneProcessor
{
public:
    COneProcessor()
    {
        CPU_ZERO(&m_all);
        sched_getaffinity(0, sizeof m_all, &m_all);
        cpu_set_t one;
        CPU_ZERO(&one);
        int cpu = sched_getcpu();
        CPU_SET(cpu >= 0 ? cpu : 0, &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    ~COneProcessor() { sched_setaffinity(0, sizeof m_all, &m_all); }

private:
    cpu_set_t m_all;
};

void PhotoRowsByDriverOnOne(benchmark::State& state)
{
    COneProcessor one;
    PhotoRowsByDriver(state);
}

void PhotoRowsByLibraryOnOne(benchmark::State& state)
{
    COneProcessor one;
    PhotoRowsByLibrary(state);
}

// ---- The scan as a document, loaded through a host of the driver linked in ----

extern "C" int ffInit(int, const char*, void**, int);
extern "C" FFVersionInfo* ffVersion();
extern "C" int ffValid(void*);
extern "C" int ffPages(void*, int*);
extern "C" int ffHeader(void*, FFImageHeader*, int);
extern "C" int ffContext(void*, int);
extern "C" int ffLoad(void*, int);
extern "C" int ffExit(void*);

long g_runs;

int CountRuns(DrawRecord* record)
{
    for (const int* r = record->shape.runs.runs; *r != -1; r += 2)
        g_runs += r[1] - r[0];
    return 0;
}

int Nothing(DrawRecord*)
{
    return 0;
}

void ScanPaint(benchmark::State& state)
{
    std::string ini = Scratch(".ini");
    std::ofstream(ini) << "[crvkrnl]\ntif=libcrvraster.so\n";
    VuiHandle kernel = vui_create(0);
    vui_createFolder(kernel, (ini + ".dsf").c_str(), 0);
    VuiHandle folder = vui_openFolder(kernel);
    g_benchDriver = {&ffInit, &ffVersion, &ffValid, &ffPages, &ffHeader, &ffContext, &ffLoad, &ffExit};
    SetBenchDriverHost(kernel, ini.c_str());
    char path[VUI_PATH_SIZE] = {};
    std::strncpy(path, ScanPath().c_str(), VUI_PATH_SIZE - 1);
    int index = vui_buildAutoDoc(kernel, folder, path, nullptr, nullptr, 0, nullptr, nullptr, "", 0, 0);
    RECT rect = {0, 0, 1000, 1400};
    VuiHandle viewport = vui_new_viewport(kernel, &rect, int(sizeof(HostRecord)));
    std::vector<VuiDrawHook> table(VUI_DRAW_SLOTS, &Nothing);
    table[VUI_DRAW_HORZ_RUNS] = table[VUI_DRAW_VERT_RUNS] = &CountRuns;
    vui_set_draw_functions(viewport, table.data());
    vui_set_draw_mode(viewport, VUI_DRAW_MODE_FULL);
    int load = 0, markup = 0;
    if (vui_attachDoc(kernel, viewport, index, -1, &load, &markup, "") != 0)
        state.SkipWithError("the scan did not load");
    for (auto _ : state)
    {
        int status = 0;
        vui_parse_images(viewport, 3, &status, nullptr, 0);
    }
    benchmark::DoNotOptimize(g_runs);
    vui_close_viewport(kernel, viewport);
    vui_closeFolder(kernel, folder, 0);
    vui_delete(kernel);
    std::filesystem::remove(ini);
}

BENCHMARK(ScanRowsByDriver)->Unit(benchmark::kMillisecond)->Repetitions(9);
BENCHMARK(ScanRowsByLibrary)->Unit(benchmark::kMillisecond)->Repetitions(9);
BENCHMARK(PhotoRowsByDriver)->Unit(benchmark::kMillisecond)->Repetitions(9);
BENCHMARK(PhotoRowsByLibrary)->Unit(benchmark::kMillisecond)->Repetitions(9);
BENCHMARK(PhotoRowsByDriverOnOne)->Unit(benchmark::kMillisecond)->Repetitions(9)->MinTime(0.2);
BENCHMARK(PhotoRowsByLibraryOnOne)->Unit(benchmark::kMillisecond)->Repetitions(9)->MinTime(0.2);
BENCHMARK(ScanBitsByLibrary)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(ScanPaint)->Unit(benchmark::kMillisecond)->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    int result = RunBenchmarksWithRatios(argc, argv,
                                         {{"G4 scan to rows, driver / libtiff", "ScanRowsByDriver", "ScanRowsByLibrary", "<= 1.3"},
                                          {"JPEG to rows, driver / libjpeg", "PhotoRowsByDriver", "PhotoRowsByLibrary",
                                           "<= 1.2"},
                                          {"JPEG to rows on one processor, driver / libjpeg", "PhotoRowsByDriverOnOne",
                                           "PhotoRowsByLibraryOnOne", "<= 1.2"},
                                          {"scan paint through the run slots / libtiff decode into row bits",
                                           "ScanPaint", "ScanBitsByLibrary", "<= 1.3"}});
    std::filesystem::remove(ScanPath());
    std::filesystem::remove(PhotoPath());
    return result;
}
