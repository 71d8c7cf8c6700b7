// The viewer program as a reviewer waits on it, run headless with step
// files, each against the kernel doing the same work with the DWF driver
// and the view's drawing tables into a back buffer, measured in the same
// run. Printed only: nothing here fails on time. A picture counts from the
// making of its file, once the window is composed: encoding it as PNG is
// the step files' way of showing it, which no floor pays.
// - Start: from the program's start to a picture of the window with sheet
//   1 of the IRD package, against the kernel's own load and render of the
//   page in one process of its own (this program started again), from its
//   start to the page drawn. Also counts the registry's hive writes of each
//   start and each exit (the program registers the control at its start and
//   unregisters it at its end, as shipped) and prints the most of each.
// - Paging: ten Next Page steps from a picture of sheet 1 to a picture of
//   sheet 11, against the kernel attaching and rendering sheets 2 to 11.
// - Review: the start as above with a markup of 100,000 entities opened for
//   review (-o), as a review holds them (a fifth each of rectangles,
//   ellipses, polylines, changemarks with notes and one-line texts), against
//   the kernel's process above that also reads the markup natively.
// - Printing: every sheet printed to PDF (A4, 300 dots per inch) from a
//   picture of sheet 1 to the PDF written, against rendering the same
//   sheets at the printer's size into a back buffer.
// - Dense printing: the peak memory of the program printing a crafted sheet
//   of 200,000 drawing operations whose colour changes every time (lines,
//   lines each with a small fill, filled triangles, words), against its
//   peak showing the same sheet.

#include "bench_driver_host.h"
#include "draw/draw_functions.h"
#include "draw/view_palette.h"
#include "markup_set.h"
#include "vui_kernel.h"

#include <windows.h>

#include "bench_sample.h"
#include "dib_surface.h"
#include "markup_document.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace
{

const std::string kIrd = BenchSample("1 - IRD Addition.dwf");
constexpr int kSheets = 11;
constexpr int kReviewEntities = 100000;
// A4 at 300 dots per inch, as the printer's context gives it.
constexpr int kPrintWidth = 2480;
constexpr int kPrintHeight = 3508;
constexpr int kNextPageCommand = 32788;
constexpr int kPrintCommand = 57607;

// 34 by 22 inches: 100,000 lines, 50,000 lines each with a small filled
// square, 40,000 filled triangles and 10,000 words, in three colours by
// turns, spread over the sheet.
std::string DenseSheetText()
{
    const char* colours[] = {"colour 255 0 0\n", "colour 0 0 255\n", "colour 0 128 0\n"};
    std::string text = "ktd 1\npaper 0 0 34 22\nresolution 100\npage\nimage vector\n";
    char line[160];
    uint32_t seed = 7;
    const auto next = [&seed](double span)
    {
        seed = seed * 1664525u + 1013904223u;
        return span * (seed >> 8) / double(1u << 24);
    };
    for (int i = 0; i < 200000; ++i)
    {
        const double x = next(33);
        const double y = next(21);
        const double dx = next(2) - 1;
        const double dy = next(2) - 1;
        text += colours[i % 3];
        if (i < 150000)
        {
            std::snprintf(line, sizeof line, "line %.3f %.3f %.3f %.3f\n", x, y, x + dx, y + dy);
            text += line;
        }
        if (i >= 100000 && i < 150000)
        {
            std::snprintf(line, sizeof line, "fill on\nrect %.3f %.3f %.3f %.3f\nfill off\n", x, y, x + 0.05,
                          y + 0.05);
            text += line;
        }
        else if (i >= 150000 && i < 190000)
        {
            std::snprintf(line, sizeof line, "fill on\npolygon %.3f %.3f %.3f %.3f %.3f %.3f\nfill off\n", x, y,
                          x + 0.2, y, x + 0.1, y + 0.2);
            text += line;
        }
        else if (i >= 190000)
        {
            std::snprintf(line, sizeof line, "text %.3f %.3f 0.1 0 \"Room %d\"\n", x, y, i);
            text += line;
        }
    }
    return text;
}

// A scratch directory (0700, as the registry asks) for the program's
// registry, cache, runtime directory, step files, pictures, printed files
// and the review's markup.
struct CScratch
{
    CScratch()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "viewer-start-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            root = pattern;
        for (const char* folder : {"registry", "cache", "runtime", "shots"})
            mkdir((root / folder).c_str(), 0700);
        std::ofstream(Steps("start")) << "png " << Shot("start.png") << "\nclose\n";
        std::ofstream paging(Steps("paging"));
        paging << "png " << Shot("first.png") << '\n';
        for (int step = 1; step < kSheets; ++step)
            paging << "command " << kNextPageCommand << '\n';
        paging << "png " << Shot("last.png") << "\nclose\n";
        std::ofstream(Steps("print")) << "png " << Shot("first.png") << "\nprint all\ncommand " << kPrintCommand
                                      << "\nclose\n";
    }
    ~CScratch()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    // The dense sheet, made on first use.
    const std::string& DenseSheet() const
    {
        static const std::string path = [this]
        {
            const std::string file = (root / "dense.ktd").string();
            std::ofstream(file, std::ios::binary) << DenseSheetText();
            return file;
        }();
        return path;
    }
    std::string Steps(const std::string& name) const { return (root / (name + ".steps")).string(); }
    std::string Shot(const std::string& name) const { return (root / "shots" / name).string(); }
    // The review's markup, made on first use.
    const std::string& Markup() const
    {
        static const std::string path = [this]
        {
            const std::string file = (root / "review.mrk").string();
            std::ofstream(file, std::ios::binary) << ReviewMarkupDocumentText(kReviewEntities);
            return file;
        }();
        return path;
    }

    std::filesystem::path root;
};

const CScratch& Scratch()
{
    static CScratch scratch;
    return scratch;
}

struct CViewerRun
{
    bool ran = false;
    std::map<std::string, double> written; // file in shots -> seconds from the spawn to its last writing
    std::map<std::string, double> made;    // and to its making
    int startWrites = 0;                   // hive renames before the first file written
    int exitWrites = 0;                    // and after it
    long peakKilobytes = 0;                // the most memory the program held

    // Seconds from the spawn to the file's last writing, or to that of the
    // first file ending so; -1 when none was written.
    double At(const std::string& name) const
    {
        for (const auto& [file, seconds] : written)
            if (file == name || (name.front() == '.' && file.size() > name.size() &&
                                 file.compare(file.size() - name.size(), name.size(), name) == 0))
                return seconds;
        return -1;
    }

    // Seconds from the spawn to the picture's making, or -1. A picture file
    // is made once the window is composed; encoding it as PNG is only the
    // step file's way of showing it, which the floors do not pay either.
    double Made(const std::string& name) const
    {
        const auto found = made.find(name);
        return found == made.end() ? -1 : found->second;
    }
};

// Runs the program once on the document (the IRD package unless named)
// with the step file and the arguments after the document; the files
// written into the shots folder and the hives' renames are seen through
// inotify, in the order they happen.
CViewerRun RunViewer(const std::string& steps, const std::vector<std::string>& arguments = {},
                     const std::vector<std::string>& settings = {}, const std::string& document = kIrd)
{
    const CScratch& scratch = Scratch();
    CViewerRun run;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.root / "shots", ignored))
        std::filesystem::remove(entry.path(), ignored);
    const int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0)
        return run;
    const int registry = inotify_add_watch(watch, (scratch.root / "registry").c_str(), IN_MOVED_TO);
    const int shots = inotify_add_watch(watch, (scratch.root / "shots").c_str(), IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO);
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable)
    {
        const std::string text = *variable;
        if (text.rfind("KEPLAN_", 0) != 0 && text.rfind("XDG_", 0) != 0 && text.rfind("DISPLAY=", 0) != 0)
            environment.push_back(text);
    }
    environment.push_back("KEPLAN_SCRIPT=" + steps);
    environment.push_back("KEPLAN_DISPLAY=headless");
    environment.push_back("KEPLAN_REGISTRY=" + (scratch.root / "registry").string());
    environment.push_back("XDG_CACHE_HOME=" + (scratch.root / "cache").string());
    environment.push_back("XDG_RUNTIME_DIR=" + (scratch.root / "runtime").string());
    environment.insert(environment.end(), settings.begin(), settings.end());
    std::vector<char*> envp;
    for (std::string& text : environment)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = {KEPLAN_PROGRAM, document};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto began = std::chrono::steady_clock::now();
    pid_t child = 0;
    const bool spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    bool ended = !spawned;
    int status = 0;
    alignas(inotify_event) char buffer[16 * 1024];
    // Notes the files written and counts the hive renames waiting; false
    // when nothing came within the time.
    const auto readEvents = [&](int milliseconds)
    {
        pollfd ready = {watch, POLLIN, 0};
        if (poll(&ready, 1, milliseconds) <= 0)
            return false;
        const ssize_t size = read(watch, buffer, sizeof buffer);
        const double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        for (char* at = buffer; size > 0 && at < buffer + size;)
        {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            const std::string name = event->len > 0 ? event->name : "";
            if (event->wd == registry && name.rfind("HKEY_", 0) == 0)
                ++(run.written.empty() ? run.startWrites : run.exitWrites);
            // A printed file is made empty first, to hold its name.
            if (event->wd == shots && !name.empty() && (event->mask & IN_CREATE) != 0)
                run.made.emplace(name, now);
            else if (event->wd == shots && !name.empty())
                run.written[name] = now;
            at += sizeof(inotify_event) + event->len;
        }
        return true;
    };
    while (!ended)
    {
        if (readEvents(100))
            continue;
        // Nothing pending: the program may have ended (its last renames are
        // queued before its end, so they are read first).
        rusage usage = {};
        if (wait4(child, &status, WNOHANG, &usage) == child)
        {
            ended = true;
            run.peakKilobytes = usage.ru_maxrss;
            while (readEvents(0))
            {
            }
        }
    }
    close(watch);
    run.ran = spawned && !run.written.empty() && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// The most hive writes seen at a start and at an exit, over every run.
int g_mostStartWrites = -1;
int g_mostExitWrites = -1;
int g_pictureWidth = 0;
int g_pictureHeight = 0;

// The picture's size, from its PNG header.
bool ReadPictureSize(const std::string& path)
{
    unsigned char header[24] = {};
    std::ifstream in(path, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(header), sizeof header))
        return false;
    auto number = [&](int at)
    { return (header[at] << 24) | (header[at + 1] << 16) | (header[at + 2] << 8) | header[at + 3]; };
    g_pictureWidth = number(16);
    g_pictureHeight = number(20);
    return g_pictureWidth > 0 && g_pictureHeight > 0 && g_pictureWidth <= 8192 && g_pictureHeight <= 8192;
}

// The picture's size, from a start of the viewer when no run gave it yet.
bool KnowPictureSize()
{
    return g_pictureWidth != 0 ||
           (RunViewer(Scratch().Steps("start")).ran && ReadPictureSize(Scratch().Shot("start.png")));
}

// From the spawn to the first picture, with the arguments after the package.
void TimeStart(benchmark::State& state, const std::vector<std::string>& arguments)
{
    for (auto _ : state)
    {
        const CViewerRun run = RunViewer(Scratch().Steps("start"), arguments);
        const double seconds = run.Made("start.png");
        if (!run.ran || seconds < 0)
        {
            state.SkipWithError("the viewer did not show the IRD sheet and end well");
            return;
        }
        if (g_pictureWidth == 0)
            ReadPictureSize(Scratch().Shot("start.png"));
        state.SetIterationTime(seconds);
        g_mostStartWrites = std::max(g_mostStartWrites, run.startWrites);
        g_mostExitWrites = std::max(g_mostExitWrites, run.exitWrites);
        state.counters["hive writes at start"] = run.startWrites;
        state.counters["hive writes at exit"] = run.exitWrites;
    }
}

void ViewerStart(benchmark::State& state)
{
    TimeStart(state, {});
}

void ViewerReview(benchmark::State& state)
{
    TimeStart(state, {"-o", Scratch().Markup()});
}

// From the picture of sheet 1 written to the file that the steps after it
// end with: to a last picture's making, or to a printed file's last writing.
void TimeFromFirstPicture(benchmark::State& state, const char* steps, const std::vector<std::string>& settings,
                          const std::string& last)
{
    const bool picture = last.size() > 4 && last.compare(last.size() - 4, 4, ".png") == 0;
    for (auto _ : state)
    {
        const CViewerRun run = RunViewer(Scratch().Steps(steps), {}, settings);
        const double first = run.At("first.png");
        const double end = picture ? run.Made(last) : run.At(last);
        if (!run.ran || first < 0 || end < first)
        {
            state.SkipWithError("the viewer did not run its steps and end well");
            return;
        }
        state.SetIterationTime(end - first);
    }
}

void ViewerPaging(benchmark::State& state)
{
    TimeFromFirstPicture(state, "paging", {}, "last.png");
}

void ViewerPrint(benchmark::State& state)
{
    const std::string printer = "KEPLAN_PRINTER=A4,portrait,300," + (Scratch().root / "shots").string();
    TimeFromFirstPicture(state, "print", {printer}, ".pdf");
}

double g_densePeak[2] = {0, 0}; // showing, printing: megabytes

// The peak memory of the program showing the dense sheet (0) or printing it
// (1); a memory, not a time, so it goes into the ratio as a value.
void DensePeak(benchmark::State& state, int printing)
{
    const std::string printer = "KEPLAN_PRINTER=A4,portrait,300," + (Scratch().root / "shots").string();
    for (auto _ : state)
    {
        const CViewerRun run = RunViewer(Scratch().Steps(printing ? "print" : "start"), {}, {printer},
                                         Scratch().DenseSheet());
        if (!run.ran || run.At(printing ? ".pdf" : "start.png") < 0)
        {
            state.SkipWithError("the viewer did not show or print the dense sheet and end well");
            return;
        }
        g_densePeak[printing] = run.peakKilobytes / 1024.0;
        state.counters["peak MB"] = g_densePeak[printing];
    }
}

void ViewerDenseShow(benchmark::State& state)
{
    DensePeak(state, 0);
}

void ViewerDensePrint(benchmark::State& state)
{
    DensePeak(state, 1);
}

// The kernel with the IRD package built and sheet 1 attached to a viewport
// of the given size through the view's screen tables.
class CKernelSheets
{
public:
    CKernelSheets(const CDriverSetup& setup, int width, int height)
        : m_kernel(setup.NewKernel(&m_folder)), m_width(width), m_height(height)
    {
        char path[VUI_PATH_SIZE] = {};
        std::strncpy(path, kIrd.c_str(), VUI_PATH_SIZE - 1);
        RECT rect = {0, 0, width, height};
        m_viewport = std::make_unique<CVuiViewport>(vui_new_viewport(m_kernel, &rect, int(sizeof(HostRecord))));
        HostRecord* host = m_viewport->GetUserData();
        m_palette.Init(256, 1, 1);
        host->palette = &m_palette;
        host->status = &m_hostStatus;
        host->painting = 1;
        m_tables.SetViewport(m_viewport.get());
        m_tables.SetupScreenTables();
        m_viewport->SetDrawFunctions(m_tables.DrawTable());
        const int index = vui_buildAutoDoc(m_kernel, m_folder, path, nullptr, nullptr, 0, nullptr, nullptr, "", 0, 0);
        int load = 0, markup = 0;
        m_attached = index >= 0 && vui_attachDoc(m_kernel, m_viewport->GetHandle(), index, -1, &load, &markup, "") == 0;
        if (m_attached)
            m_tables.SetupAndRegister();
    }
    ~CKernelSheets()
    {
        vui_close_viewport(m_kernel, m_viewport->GetHandle());
        m_viewport.reset();
        vui_closeFolder(m_kernel, m_folder, 0);
        vui_delete(m_kernel);
    }
    CKernelSheets(const CKernelSheets&) = delete;
    CKernelSheets& operator=(const CKernelSheets&) = delete;

    bool Attached() const { return m_attached; }

    // Attaches the sheet (from 0) in place of the one shown.
    bool Attach(int sheet)
    {
        int load = 0, markup = 0;
        return vui_attachPageNumber(m_kernel, m_viewport->GetHandle(), sheet, &load, &markup) == 0 &&
               vui_getCurrentPage(m_kernel, m_viewport->GetHandle()) == sheet;
    }

    // Renders the sheet shown into the surface, white first.
    void Render(const CDibSurface& surface)
    {
        m_viewport->GetUserData()->dc = surface.dc;
        PatBlt(surface.dc, 0, 0, m_width, m_height, WHITENESS);
        int status = 0;
        vui_parse_images(m_viewport->GetHandle(), 3, &status, nullptr, 0);
    }

    // Dark pixels of every other row and column: read back once, outside
    // the measures, to be sure it drew.
    long Inked(const CDibSurface& surface) const
    {
        // Straight from the bits: the check belongs to neither side, and
        // a pixel call per pixel would cost the floor more than the viewer
        // pays to write its picture.
        GdiFlush();
        const auto* bits = static_cast<const uint32_t*>(surface.bits);
        long inked = 0;
        for (int y = 0; y < m_height; y += 2)
            for (int x = 0; x < m_width; x += 2)
                inked += (bits[size_t(y) * size_t(m_width) + size_t(x)] & 0xFFFFFF) != 0xFFFFFF;
        return inked;
    }

private:
    VuiHandle m_folder = 0;
    VuiHandle m_kernel;
    int m_width;
    int m_height;
    std::unique_ptr<CVuiViewport> m_viewport;
    CViewPalette m_palette;
    int m_hostStatus = 0;
    CDrawFunctions m_tables;
    bool m_attached = false;
};

// The floor as a process of its own, as the viewer is one: this program
// run with "--floor width height [markup]", from its start to the line it
// writes once the page is drawn (and the markup read).
double FloorProcessSeconds(const std::string& markup = "")
{
    int out[2];
    if (pipe(out) != 0)
        return -1;
    std::vector<std::string> words = {"/proc/self/exe", "--floor", std::to_string(g_pictureWidth),
                                      std::to_string(g_pictureHeight)};
    if (!markup.empty())
        words.push_back(markup);
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    const auto began = std::chrono::steady_clock::now();
    pid_t child = 0;
    const bool spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    double seconds = -1;
    char line[16] = {};
    if (spawned && read(out[0], line, sizeof line - 1) > 0 && std::strncmp(line, "drawn", 5) == 0)
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    close(out[0]);
    int status = 0;
    if (spawned)
        waitpid(child, &status, 0);
    return spawned && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

// The floor process: sheet 1 loaded and drawn, then the markup (when
// named) read natively as the viewer reads one. The line goes out before
// the kernel and the markup are let go: the viewer's picture does not wait
// for that either.
int RunFloor(int width, int height, const char* markup)
{
    CDriverSetup setup(Scratch().root / ("floor-" + std::to_string(getpid())));
    if (!setup.Ready())
        return 1;
    CDibSurface surface(width, height);
    CKernelSheets sheets(setup, width, height);
    if (!sheets.Attached())
        return 1;
    sheets.Render(surface);
    CMarkupSet set;
    if (markup != nullptr)
    {
        const int fd = open(markup, O_RDONLY);
        if (fd < 0)
            return 1;
        set.Open(markup, 0, nullptr);
        set.LoadFd(markup, fd, "viewer", "Arial", false);
        close(fd);
    }
    if (sheets.Inked(surface) < 1000)
        return 1;
    std::printf("drawn\n");
    std::fflush(stdout);
    return 0;
}

void TimeFloorProcess(benchmark::State& state, const std::string& markup)
{
    if (!KnowPictureSize())
    {
        state.SkipWithError("the viewer's picture was not written");
        return;
    }
    for (auto _ : state)
    {
        const double seconds = FloorProcessSeconds(markup);
        if (seconds < 0)
        {
            state.SkipWithError("the IRD sheet did not load and draw through the kernel");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

void KernelLoadRender(benchmark::State& state)
{
    TimeFloorProcess(state, "");
}

void KernelLoadRenderMarkupRead(benchmark::State& state)
{
    TimeFloorProcess(state, Scratch().Markup());
}

// Sheet 1 attached and drawn in a new kernel each time (outside the
// measure, so that no sheet is loaded already), then the sheets from
// `first` on attached and rendered into a back buffer made once; sheet 1
// drawn again first when `first` is 0, as a print starts on the sheet shown.
void TimeSheets(benchmark::State& state, const char* folder, int width, int height, int first)
{
    CDriverSetup setup(Scratch().root / folder);
    CDibSurface surface(width, height);
    for (auto _ : state)
    {
        CKernelSheets sheets(setup, width, height);
        if (!setup.Ready() || !sheets.Attached())
        {
            state.SkipWithError("the IRD package did not load through the kernel");
            return;
        }
        sheets.Render(surface);
        const auto began = std::chrono::steady_clock::now();
        for (int sheet = first; sheet < kSheets; ++sheet)
        {
            if (sheet > 0 && !sheets.Attach(sheet))
            {
                state.SkipWithError("an IRD sheet did not attach");
                return;
            }
            sheets.Render(surface);
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
        if (sheets.Inked(surface) < 1000)
        {
            state.SkipWithError("the last IRD sheet did not draw");
            return;
        }
    }
}

void KernelPaging(benchmark::State& state)
{
    if (!KnowPictureSize())
    {
        state.SkipWithError("the viewer's picture was not written");
        return;
    }
    TimeSheets(state, "paging", g_pictureWidth, g_pictureHeight, 1);
}

void KernelPrintRender(benchmark::State& state)
{
    TimeSheets(state, "print", kPrintWidth, kPrintHeight, 0);
}

BENCHMARK(ViewerStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);
BENCHMARK(KernelLoadRender)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);
BENCHMARK(ViewerPaging)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(KernelPaging)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(ViewerReview)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(2);
BENCHMARK(KernelLoadRenderMarkupRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(2);
BENCHMARK(ViewerPrint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(KernelPrintRender)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(ViewerDenseShow)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ViewerDensePrint)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "--floor") == 0)
        return RunFloor(std::atoi(argv[2]), std::atoi(argv[3]), argc == 5 ? argv[4] : nullptr);
    // Every benchmark here opens the IRD package.
    if (!std::filesystem::is_regular_file(kIrd))
    {
        std::fprintf(stderr, "sample drawing missing: %s\n", kIrd.c_str());
        return 1;
    }
    const int result = RunBenchmarksWithRatios(
        argc, argv,
        {{"viewer start to the first picture / kernel load and render, IRD sheet 1", "ViewerStart",
          "KernelLoadRender", "<= 1.3"},
         {"viewer, ten Next Page steps to sheet 11 / kernel attaching and rendering sheets 2-11", "ViewerPaging",
          "KernelPaging", "<= 1.3"},
         {"viewer start with a 100,000-entity markup for review / kernel load and render and the markup's native "
          "read",
          "ViewerReview", "KernelLoadRenderMarkupRead", "<= 1.5"},
         {"viewer printing the 11 IRD sheets to PDF (A4, 300 dpi) / kernel rendering them at that size",
          "ViewerPrint", "KernelPrintRender", "<= 1.5"}});
    if (g_densePeak[0] > 0 && g_densePeak[1] > 0)
        CRatioReporter::PrintValue("viewer printing a dense sheet (A4, 300 dpi), peak memory / showing it",
                                   g_densePeak[1] / g_densePeak[0], "<= 2");
    if (g_mostStartWrites >= 0)
    {
        CRatioReporter::PrintValue("viewer start, most registry hive writes", g_mostStartWrites, "<= 2");
        CRatioReporter::PrintValue("viewer exit, most registry hive writes", g_mostExitWrites, "<= 2");
    }
    return result;
}
