// The viewer program's start on sheet 1 of the IRD package, headless, with a
// step file that writes a picture of the window and closes it: from the
// program's start to the picture, against the kernel's own load and render
// of the same page in one process of its own (this program started again:
// the DWF driver, the view's drawing tables, a back buffer of the picture's
// size), from its start to the page drawn. Also counts the registry's
// hive writes of each start and each exit (the program registers the
// control at its start and unregisters it at its end, as shipped) and
// prints the most of each. Printed only: nothing here fails on time.

#include "bench_driver_host.h"
#include "draw/draw_functions.h"
#include "draw/view_palette.h"
#include "vui_kernel.h"

#include <windows.h>

#include "dib_surface.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace
{

const std::string kIrd = std::string(KEPLAN_SAMPLES) + "/1 - IRD Addition.dwf";

// A scratch directory (0700, as the registry asks) for the program's
// registry, cache, runtime directory and picture.
struct CScratch
{
    CScratch()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "viewer-start-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            root = pattern;
        for (const char* folder : {"registry", "cache", "runtime", "shots"})
            mkdir((root / folder).c_str(), 0700);
        steps = (root / "start.steps").string();
        std::ofstream(steps) << "png " << Picture() << "\nclose\n";
    }
    ~CScratch()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    std::string Picture() const { return (root / "shots" / "start.png").string(); }

    std::filesystem::path root;
    std::string steps;
};

const CScratch& Scratch()
{
    static CScratch scratch;
    return scratch;
}

struct CStart
{
    bool ran = false;
    double seconds = 0;  // from the spawn to the picture
    int startWrites = 0; // hive renames before the picture
    int exitWrites = 0;  // and after it
};

// Runs the program once; the picture's writing and the hives' renames are
// seen through inotify, in the order they happen.
CStart StartViewer()
{
    const CScratch& scratch = Scratch();
    CStart start;
    std::filesystem::remove(scratch.Picture());
    const int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0)
        return start;
    const int registry = inotify_add_watch(watch, (scratch.root / "registry").c_str(), IN_MOVED_TO);
    const int shots = inotify_add_watch(watch, (scratch.root / "shots").c_str(), IN_CLOSE_WRITE);
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable)
    {
        const std::string text = *variable;
        if (text.rfind("KEPLAN_", 0) != 0 && text.rfind("XDG_", 0) != 0 && text.rfind("DISPLAY=", 0) != 0)
            environment.push_back(text);
    }
    environment.push_back("KEPLAN_SCRIPT=" + scratch.steps);
    environment.push_back("KEPLAN_DISPLAY=headless");
    environment.push_back("KEPLAN_REGISTRY=" + (scratch.root / "registry").string());
    environment.push_back("XDG_CACHE_HOME=" + (scratch.root / "cache").string());
    environment.push_back("XDG_RUNTIME_DIR=" + (scratch.root / "runtime").string());
    std::vector<char*> envp;
    for (std::string& text : environment)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    std::string program = KEPLAN_PROGRAM;
    std::string document = kIrd;
    char* argv[] = {program.data(), document.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto began = std::chrono::steady_clock::now();
    pid_t child = 0;
    const bool spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv, envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    bool shown = false;
    bool ended = !spawned;
    int status = 0;
    alignas(inotify_event) char buffer[16 * 1024];
    // Counts the hive renames waiting (and notes the picture); false when
    // nothing came within the time.
    const auto readEvents = [&](int milliseconds)
    {
        pollfd ready = {watch, POLLIN, 0};
        if (poll(&ready, 1, milliseconds) <= 0)
            return false;
        const ssize_t size = read(watch, buffer, sizeof buffer);
        for (char* at = buffer; size > 0 && at < buffer + size;)
        {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            const std::string name = event->len > 0 ? event->name : "";
            if (event->wd == registry && name.rfind("HKEY_", 0) == 0)
                ++(shown ? start.exitWrites : start.startWrites);
            if (event->wd == shots && name == "start.png" && !shown)
            {
                shown = true;
                start.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
            }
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
        if (waitpid(child, &status, WNOHANG) == child)
        {
            ended = true;
            while (readEvents(0))
            {
            }
        }
    }
    close(watch);
    start.ran = spawned && shown && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return start;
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

void ViewerStart(benchmark::State& state)
{
    for (auto _ : state)
    {
        const CStart start = StartViewer();
        if (!start.ran)
        {
            state.SkipWithError("the viewer did not show the IRD sheet and end well");
            return;
        }
        if (g_pictureWidth == 0)
            ReadPictureSize(Scratch().Picture());
        state.SetIterationTime(start.seconds);
        g_mostStartWrites = std::max(g_mostStartWrites, start.startWrites);
        g_mostExitWrites = std::max(g_mostExitWrites, start.exitWrites);
        state.counters["hive writes at start"] = start.startWrites;
        state.counters["hive writes at exit"] = start.exitWrites;
    }
}

// Builds the IRD package in a new kernel, attaches sheet 1 to a viewport of
// the picture's size through the view's screen tables and renders it into
// a back buffer; true when it drew.
bool KernelLoadAndRender(const CDriverSetup& setup, long* inked = nullptr)
{
    VuiHandle folder = 0;
    VuiHandle kernel = setup.NewKernel(&folder);
    char path[VUI_PATH_SIZE] = {};
    std::strncpy(path, kIrd.c_str(), VUI_PATH_SIZE - 1);
    bool drawn = false;
    {
        RECT rect = {0, 0, g_pictureWidth, g_pictureHeight};
        CVuiViewport viewport(vui_new_viewport(kernel, &rect, int(sizeof(HostRecord))));
        HostRecord* host = viewport.GetUserData();
        CViewPalette palette;
        palette.Init(256, 1, 1);
        int hostStatus = 0;
        host->palette = &palette;
        host->status = &hostStatus;
        host->painting = 1;
        CDrawFunctions tables;
        tables.SetViewport(&viewport);
        tables.SetupScreenTables();
        viewport.SetDrawFunctions(tables.DrawTable());
        const int index = vui_buildAutoDoc(kernel, folder, path, nullptr, nullptr, 0, nullptr, nullptr, "", 0, 0);
        int load = 0, markup = 0;
        if (index >= 0 && vui_attachDoc(kernel, viewport.GetHandle(), index, -1, &load, &markup, "") == 0)
        {
            tables.SetupAndRegister();
            CDibSurface surface(g_pictureWidth, g_pictureHeight);
            host->dc = surface.dc;
            PatBlt(surface.dc, 0, 0, g_pictureWidth, g_pictureHeight, WHITENESS);
            int status = 0;
            vui_parse_images(viewport.GetHandle(), 3, &status, nullptr, 0);
            drawn = true;
            if (inked != nullptr)
            {
                // Read back once, outside the measure, to be sure it drew.
                *inked = 0;
                for (int y = 0; y < g_pictureHeight; y += 2)
                    for (int x = 0; x < g_pictureWidth; x += 2)
                        *inked += (GetPixel(surface.dc, x, y) & 0xFFFFFF) != 0xFFFFFF;
            }
        }
        vui_close_viewport(kernel, viewport.GetHandle());
    }
    vui_closeFolder(kernel, folder, 0);
    vui_delete(kernel);
    return drawn;
}

// The floor as a process of its own, as the viewer is one: this program
// run with "--floor width height", from its start to the line it writes
// once the page is drawn.
double FloorProcessSeconds()
{
    int out[2];
    if (pipe(out) != 0)
        return -1;
    std::string self = "/proc/self/exe";
    std::string flag = "--floor";
    std::string width = std::to_string(g_pictureWidth);
    std::string height = std::to_string(g_pictureHeight);
    char* argv[] = {self.data(), flag.data(), width.data(), height.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    const auto began = std::chrono::steady_clock::now();
    pid_t child = 0;
    const bool spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv, environ) == 0;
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

int RunFloor(int width, int height)
{
    g_pictureWidth = width;
    g_pictureHeight = height;
    CDriverSetup setup(Scratch().root / "floor");
    long inked = 0;
    if (!setup.Ready() || !KernelLoadAndRender(setup, &inked) || inked < 1000)
        return 1;
    std::printf("drawn\n");
    std::fflush(stdout);
    return 0;
}

void KernelLoadRender(benchmark::State& state)
{
    if (g_pictureWidth == 0 && !(StartViewer().ran && ReadPictureSize(Scratch().Picture())))
    {
        state.SkipWithError("the viewer's picture was not written");
        return;
    }
    for (auto _ : state)
    {
        const double seconds = FloorProcessSeconds();
        if (seconds < 0)
        {
            state.SkipWithError("the IRD sheet did not load and draw through the kernel");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

BENCHMARK(ViewerStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);
BENCHMARK(KernelLoadRender)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--floor") == 0)
        return RunFloor(std::atoi(argv[2]), std::atoi(argv[3]));
    const int result = RunBenchmarksWithRatios(
        argc, argv,
        {{"viewer start to the first picture / kernel load and render, IRD sheet 1", "ViewerStart",
          "KernelLoadRender", "<= 1.3"}});
    if (g_mostStartWrites >= 0)
    {
        CRatioReporter::PrintValue("viewer start, most registry hive writes", g_mostStartWrites, "<= 2");
        CRatioReporter::PrintValue("viewer exit, most registry hive writes", g_mostExitWrites, "<= 2");
    }
    return result;
}
