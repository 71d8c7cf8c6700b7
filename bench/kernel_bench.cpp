// The viewing kernel on a .ktd page of 100,000 line segments: loading it, and
// rendering it through a draw table whose line hook draws with the GDI
// stand-in, against the same GDI calls made directly for the same device
// lines. Prints the ratio kernel rendering / direct GDI.

#include "crvkrnl.h"

#include <windows.h>

#include "dib_surface.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int kSegments = 100000;
constexpr int kSize = 2000;

// The page, written once into a scratch file.
const std::string& PagePath()
{
    static const std::string path = []
    {
        std::string file =
            (std::filesystem::temp_directory_path() / ("kernel-bench-" + std::to_string(::getpid()) + ".ktd"))
                .string();
        std::mt19937 random(2024);
        std::uniform_real_distribution<double> x(0, 11), y(0, 8.5);
        std::ofstream out(file);
        out << "ktd 1\npaper 0 0 11 8.5\npage\nimage vector\n";
        for (int i = 0; i < kSegments; ++i)
            out << "line " << x(random) << ' ' << y(random) << ' ' << x(random) << ' ' << y(random) << '\n';
        return file;
    }();
    return path;
}

struct Session
{
    Session()
    {
        kernel = vui_create(0);
        std::string folderPath = PagePath() + ".dsf";
        vui_createFolder(kernel, folderPath.c_str(), 0);
        folder = vui_openFolder(kernel);
        RECT rect = {0, 0, kSize, kSize};
        viewport = vui_new_viewport(kernel, &rect, int(sizeof(HostRecord)));
    }
    ~Session()
    {
        vui_close_viewport(kernel, viewport);
        vui_closeFolder(kernel, folder, 0);
        vui_delete(kernel);
    }
    bool Open(const VuiDrawHook* table)
    {
        char path[VUI_PATH_SIZE] = {};
        std::strncpy(path, PagePath().c_str(), VUI_PATH_SIZE - 1);
        int index = vui_buildAutoDoc(kernel, folder, path, nullptr, nullptr, 0, nullptr, nullptr, "", 0, 0);
        vui_set_draw_functions(viewport, table);
        int load = 0, markup = 0;
        return vui_attachDoc(kernel, viewport, index, -1, &load, &markup, "") == 0;
    }
    VuiHandle kernel, folder, viewport;
};

// A DIB section of the benchmark's size with a black pen, as the back buffer holds one.
struct Surface : CDibSurface
{
    Surface() : CDibSurface(kSize) { SelectObject(dc, GetStockObject(BLACK_PEN)); }
};

int Nothing(DrawRecord*)
{
    return 0;
}

int ColourZero(DrawRecord* record)
{
    record->colorIndex = record->colorIndexCopy = 0;
    return 0;
}

int DrawLine(DrawRecord* record)
{
    HDC dc = record->host->dc;
    MoveToEx(dc, record->shape.line.x1, record->shape.line.y1, nullptr);
    LineTo(dc, record->shape.line.x2, record->shape.line.y2);
    return 0;
}

std::vector<DrawRecord>* g_captured;

int CaptureLine(DrawRecord* record)
{
    g_captured->push_back(*record);
    return 0;
}

std::vector<VuiDrawHook> Table(VuiDrawHook line)
{
    std::vector<VuiDrawHook> table(VUI_DRAW_SLOTS, &Nothing);
    table[VUI_DRAW_SET_COLOR] = &ColourZero;
    table[VUI_DRAW_LINE] = line;
    return table;
}

void KernelLoad(benchmark::State& state)
{
    auto table = Table(&Nothing);
    for (auto _ : state)
    {
        Session session;
        if (!session.Open(table.data()))
            state.SkipWithError("the page did not load");
    }
}

void KernelRender(benchmark::State& state)
{
    Session session;
    auto table = Table(&DrawLine);
    if (!session.Open(table.data()))
        state.SkipWithError("the page did not load");
    Surface surface;
    vui_get_user_data(session.viewport)->dc = surface.dc;
    for (auto _ : state)
    {
        int status = 0;
        vui_parse_images(session.viewport, 3, &status, nullptr, 0);
    }
}

void DirectGdi(benchmark::State& state)
{
    // The device lines the kernel hands its hook, drawn without it.
    std::vector<DrawRecord> lines;
    {
        Session session;
        g_captured = &lines;
        auto table = Table(&CaptureLine);
        session.Open(table.data());
        int status = 0;
        vui_parse_images(session.viewport, 3, &status, nullptr, 0);
    }
    if (lines.size() != size_t(kSegments))
        state.SkipWithError("the kernel drew another number of lines");
    Surface surface;
    for (auto _ : state)
    {
        for (const DrawRecord& r : lines)
        {
            MoveToEx(surface.dc, r.shape.line.x1, r.shape.line.y1, nullptr);
            LineTo(surface.dc, r.shape.line.x2, r.shape.line.y2);
        }
    }
}

// Repeated, so that the ratio can use each one's best time.
BENCHMARK(KernelLoad)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(KernelRender)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(DirectGdi)->Unit(benchmark::kMillisecond)->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    int result =
        RunBenchmarksWithRatios(argc, argv,
                                {{"kernel rendering through GDI hooks / the same GDI calls, 100,000 segments",
                                  "KernelRender", "DirectGdi", "<= 1.1"}});
    std::filesystem::remove(PagePath());
    return result;
}
