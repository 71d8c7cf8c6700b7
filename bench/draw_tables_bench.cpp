// The kernel benchmark's page of 100,000 line segments rendered through the
// view's drawing tables (palette pens, the line hook, the line style), solid
// and dashed, against the GDI calls of the same device lines made directly.
// Prints the ratios tables / direct GDI.

#include "crvkrnl.h"
#include "draw/draw_functions.h"
#include "draw/view_palette.h"
#include "vui_kernel.h"

#include <windows.h>

#include "dib_surface.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// DirectGdi checks that the kernel handed back exactly kSegments lines, and both surfaces are
// kSize pixels square.
constexpr int kSegments = 100000;
constexpr int kSize = 2000;

// The page, solid or with a dash pattern of 8 and 4 device pixels.
const std::string& PagePath(bool dashed)
{
    // One page per kind, generated on first use and then reused by every Session and by main's
    // cleanup. The process id in the name keeps concurrent runs apart.
    static std::string made[2];
    std::string& path = made[dashed ? 1 : 0];
    if (path.empty())
    {
        path = (std::filesystem::temp_directory_path() / ("draw-tables-bench-" + std::to_string(::getpid()) +
                                                          (dashed ? "-dashed" : "-solid") + ".ktd"))
                   .string();
        // The fixed seed gives every run, and both kinds, the same segments, so the dashed page
        // differs from the solid one only by its style line.
        std::mt19937 random(2024);
        // Coordinates stay within the 11 x 8.5 paper written below.
        std::uniform_real_distribution<double> x(0, 11), y(0, 8.5);
        std::ofstream out(path);
        out << "ktd 1\npaper 0 0 11 8.5\npage\nimage vector\n";
        if (dashed)
            out << "style 2 0 1 8 4\n";
        for (int i = 0; i < kSegments; ++i)
            out << "line " << x(random) << ' ' << y(random) << ' ' << x(random) << ' ' << y(random) << '\n';
    }
    return path;
}

struct Session
{
    // Builds a kernel, a folder file beside the page, a kSize-square viewport whose user data is a
    // HostRecord, and the page's document index. Attach must follow before anything is drawn.
    explicit Session(bool dashed)
    {
        kernel = vui_create(0);
        std::string folderPath = PagePath(dashed) + ".dsf";
        vui_createFolder(kernel, folderPath.c_str(), 0);
        folder = vui_openFolder(kernel);
        RECT rect = {0, 0, kSize, kSize};
        viewport = std::make_unique<CVuiViewport>(vui_new_viewport(kernel, &rect, int(sizeof(HostRecord))));
        host = viewport->GetUserData();
        palette.Init(256, 1, 1);
        host->palette = &palette;
        host->status = &status;
        host->painting = 1;
        char path[VUI_PATH_SIZE] = {};
        // Copying at most VUI_PATH_SIZE - 1 bytes leaves the zeroed last byte, so the path stays
        // terminated even when it is cut.
        std::strncpy(path, PagePath(dashed).c_str(), VUI_PATH_SIZE - 1);
        index = vui_buildAutoDoc(kernel, folder, path, nullptr, nullptr, 0, nullptr, nullptr, "", 0, 0);
    }
    // Closing runs in reverse order of opening: viewport, folder, kernel.
    ~Session()
    {
        vui_close_viewport(kernel, viewport->GetHandle());
        vui_closeFolder(kernel, folder, 0);
        vui_delete(kernel);
    }
    // The draw table is set before vui_attachDoc. The result is true only when the attach returns
    // 0.
    bool Attach(const VuiDrawHook* table)
    {
        viewport->SetDrawFunctions(table);
        int load = 0, markup = 0;
        return vui_attachDoc(kernel, viewport->GetHandle(), index, -1, &load, &markup, "") == 0;
    }
    VuiHandle kernel, folder;
    int index = -1;
    std::unique_ptr<CVuiViewport> viewport;
    HostRecord* host = nullptr;
    CViewPalette palette;
    int status = 0;
};

void Tables(benchmark::State& state, bool dashed)
{
    Session session(dashed);
    CDrawFunctions tables;
    tables.SetViewport(session.viewport.get());
    tables.SetupScreenTables();
    // The screen tables are set up before Attach, which installs their draw table, and
    // SetupAndRegister follows it.
    if (!session.Attach(tables.DrawTable()))
        state.SkipWithError("the page did not load");
    tables.SetupAndRegister();
    CDibSurface surface(kSize);
    // Drawing goes to the DIB through the host record's dc.
    session.host->dc = surface.dc;
    for (auto _ : state)
    {
        int status = 0;
        // Each iteration renders the whole page of kSegments lines once.
        vui_parse_images(session.viewport->GetHandle(), 3, &status, nullptr, 0);
    }
}

void TablesSolid(benchmark::State& state)
{
    Tables(state, false);
}

void TablesDashed(benchmark::State& state)
{
    Tables(state, true);
}

// DirectGdi points this at its vector just before the capture pass.
std::vector<DrawRecord>* g_captured;

int CaptureLine(DrawRecord* record)
{
    g_captured->push_back(*record);
    return 0;
}

int Nothing(DrawRecord*)
{
    return 0;
}

int ColourZero(DrawRecord* record)
{
    record->colorIndex = record->colorIndexCopy = 0;
    return 0;
}

void DirectGdi(benchmark::State& state)
{
    // The device lines the kernel hands the line hook, drawn without the tables.
    std::vector<DrawRecord> lines;
    {
        Session session(false);
        g_captured = &lines;
        // Every slot starts as a no-op, and only the colour and line slots are replaced. The pass
        // records each line's device coordinates and draws nothing.
        std::vector<VuiDrawHook> table(VUI_DRAW_SLOTS, &Nothing);
        table[VUI_DRAW_SET_COLOR] = &ColourZero;
        table[VUI_DRAW_LINE] = &CaptureLine;
        session.Attach(table.data());
        int status = 0;
        vui_parse_images(session.viewport->GetHandle(), 3, &status, nullptr, 0);
    }
    if (lines.size() != size_t(kSegments))
        state.SkipWithError("the kernel drew another number of lines");
    CDibSurface surface(kSize);
    // BLACK_PEN is a solid one-pixel pen, and the ratios in main compare both pages against these
    // solid calls.
    SelectObject(surface.dc, GetStockObject(BLACK_PEN));
    for (auto _ : state)
    {
        for (const DrawRecord& r : lines)
        {
            MoveToEx(surface.dc, r.shape.line.x1, r.shape.line.y1, nullptr);
            LineTo(surface.dc, r.shape.line.x2, r.shape.line.y2);
        }
    }
}

BENCHMARK(TablesSolid)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(TablesDashed)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(DirectGdi)->Unit(benchmark::kMillisecond)->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    // Each entry gives a caption, then the numerator and denominator benchmark names.
    int result = RunBenchmarksWithRatios(
        argc, argv,
        {{"kernel rendering through the drawing tables / the same GDI calls, 100,000 segments", "TablesSolid",
          "DirectGdi"},
         {"the same page dashed (8, 4) through the tables / the solid GDI calls", "TablesDashed",
          "DirectGdi"}});
    // After all benchmarks, removes the generated pages and the .dsf folders made beside them.
    for (bool dashed : {false, true})
    {
        std::error_code ignored;
        std::filesystem::remove(PagePath(dashed), ignored);
        std::filesystem::remove_all(PagePath(dashed) + ".dsf", ignored);
    }
    return result;
}
