/*
 * Runs outside programs from tests and turns their outcome into assertion results. A program that
 * cannot be found becomes a failure naming the package to install. `Spawn` starts the program with
 * `posix_spawnp`, reads its standard output and error as they arrive, and waits for it to exit.
 * `Run` reports a nonzero status with the tails of both streams. The ezdxf and librecad wrappers
 * first check their prerequisites. The librecad run gets a scratch `COutsideScratch` directory for
 * its XDG directories, which the directory's destructor removes afterwards.
 */
#include "outside_program.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{

// LibreCAD starts in well under a second; a hung one must not hold the
// suite for long.
constexpr const char* kLibreCadSeconds = "120";
// What a failure message keeps of a program's output.
constexpr std::size_t kShownOutput = 6000;

bool IsExecutable(const std::string& path)
{
    struct stat facts = {};
    // The path must be an existing regular file that the process may execute.
    return stat(path.c_str(), &facts) == 0 && S_ISREG(facts.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool IsInstalled(const std::string& program)
{
    // A name containing a slash is checked as given, as exec lookup would treat it.
    if (program.find('/') != std::string::npos)
        return IsExecutable(program);
    const char* path = std::getenv("PATH");
    // An unset PATH falls back to "/usr/bin:/bin".
    std::string_view rest = path != nullptr ? path : "/usr/bin:/bin";
    while (true)
    {
        const std::size_t colon = rest.find(':');
        const std::string_view directory = rest.substr(0, colon);
        // Empty entries, as in "a::b" or a trailing colon, are skipped.
        if (!directory.empty() && IsExecutable(std::string(directory) + "/" + program))
            return true;
        if (colon == std::string_view::npos)
            return false;
        rest.remove_prefix(colon + 1);
    }
}

testing::AssertionResult Missing(std::string_view program, std::string_view package)
{
    return testing::AssertionFailure()
           << program << " is not installed: install the Debian package " << package;
}

testing::AssertionResult Installed(const std::string& program)
{
    if (IsInstalled(program))
        return testing::AssertionSuccess();
    // With no slash, rfind gives npos and npos + 1 wraps to 0, so the whole name is kept.
    // "/usr/bin/python3" gives "python3".
    const std::string_view name = std::string_view(program).substr(program.rfind('/') + 1);
    const std::string_view package = OutsidePackage(name);
    return Missing(program, package.empty() ? "that brings it" : package);
}

std::string CommandLine(const std::vector<std::string>& command)
{
    std::string line;
    for (const std::string& word : command)
        line += (line.empty() ? "" : " ") + word;
    return line;
}

std::string Tail(const std::string& text)
{
    // A longer output keeps only its last 6000 characters, prefixed with "...".
    return text.size() <= kShownOutput ? text : "..." + text.substr(text.size() - kShownOutput);
}

// The test's environment with the given variables set over it.
std::vector<std::string> Environment(const std::vector<std::string>& extra)
{
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string text = *entry;
        // Keyed by variable name, so an extra "NAME=value" replaces the inherited one. The result
        // comes out sorted by name.
        variables[text.substr(0, text.find('='))] = text;
    }
    for (const std::string& text : extra)
        variables[text.substr(0, text.find('='))] = text;
    std::vector<std::string> all;
    for (const auto& [name, text] : variables)
        all.push_back(text);
    return all;
}

std::vector<char*> Pointers(std::vector<std::string>& strings)
{
    // The pointers point into `strings`, which must outlive them and must not be resized. The
    // trailing null ends argv or envp.
    std::vector<char*> pointers;
    for (std::string& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Both pipes are read as they fill, so that a program that writes much to
// one of them never waits for the other to be read.
CProgramRun Spawn(std::vector<std::string> command, const std::vector<std::string>& extra)
{
    CProgramRun run;
    int out[2];
    int err[2];
    if (pipe(out) != 0)
        return run;
    if (pipe(err) != 0)
    {
        close(out[0]);
        close(out[1]);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input is /dev/null, so a program that reads input gets end of file instead of
    // waiting.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // After the dup2 steps, the child keeps the pipes only as descriptors 1 and 2.
    for (int fd : {out[0], out[1], err[0], err[1]})
        posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<std::string> environment = Environment(extra);
    std::vector<char*> argv = Pointers(command);
    std::vector<char*> envp = Pointers(environment);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write ends, or the reads below would never see end of file and the
    // loop would not end.
    close(out[1]);
    close(err[1]);
    if (spawned == 0)
    {
        run.started = true;
        pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
        std::string* sinks[2] = {&run.out, &run.err};
        int open = 2;
        while (open > 0)
        {
            // A timeout of -1 waits indefinitely; an interrupted poll is simply retried.
            if (poll(fds, 2, -1) < 0)
            {
                if (errno == EINTR)
                    continue;
                break;
            }
            for (int i = 0; i < 2; ++i)
            {
                if (fds[i].fd < 0 || fds[i].revents == 0)
                    continue;
                char buffer[4096];
                const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0)
                    sinks[i]->append(buffer, static_cast<std::size_t>(n));
                else if (n == 0 || errno != EINTR)
                {
                    // A negative descriptor is ignored by poll, which retires this pipe at end of
                    // file or on a read error.
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR)
        {
        }
        // A signal is reported shell-style: a run killed by signal 9 gives 137.
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    close(out[0]);
    close(err[0]);
    return run;
}

testing::AssertionResult Run(const std::vector<std::string>& command, std::string* output,
                             const std::vector<std::string>& environment)
{
    const CProgramRun run = Spawn(command, environment);
    // The output is handed back even when the run fails.
    if (output != nullptr)
        *output = run.out;
    if (!run.started)
        return testing::AssertionFailure() << "`" << CommandLine(command) << "` could not be started";
    if (run.status == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "`" << CommandLine(command) << "` exited with " << run.status << "\n--- its output:\n"
           << Tail(run.out) << "\n--- its errors:\n"
           << Tail(run.err);
}

} // namespace

CProgramRun RunProgram(const std::vector<std::string>& command, const std::vector<std::string>& environment)
{
    return Spawn(command, environment);
}

std::string_view OutsidePackage(std::string_view program)
{
    static const std::map<std::string_view, std::string_view> packages = {
        {"pdfinfo", "poppler-utils"},
        {"pdftoppm", "poppler-utils"},
        {"pdftocairo", "poppler-utils"},
        {"pdftotext", "poppler-utils"},
        {"qpdf", "qpdf"},
        {"xmllint", "libxml2-utils"},
        {"librecad", "librecad"},
        {"python3", "python3"},
        {"timeout", "coreutils"},
    };
    const auto found = packages.find(program);
    return found != packages.end() ? found->second : std::string_view();
}

testing::AssertionResult RunOutside(const std::vector<std::string>& command, std::string* output,
                                    const std::vector<std::string>& environment)
{
    if (command.empty())
        return testing::AssertionFailure() << "no program named";
    if (testing::AssertionResult installed = Installed(command.front()); !installed)
        return installed;
    return Run(command, output, environment);
}

testing::AssertionResult RunEzdxf(const std::string& script, const std::vector<std::string>& arguments,
                                  std::string* output)
{
    const std::string python = "/usr/bin/python3";
    if (testing::AssertionResult installed = Installed(python); !installed)
        return installed;
    // Static, so the import is tried only once per test process.
    static const bool importable = Spawn({python, "-c", "import ezdxf"}, {}).status == 0;
    if (!importable)
        return Missing("ezdxf", "python3-ezdxf");
    std::vector<std::string> command = {python, "-c", script};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return Run(command, output, {});
}

testing::AssertionResult RunLibreCad(const std::vector<std::string>& arguments, std::string* output)
{
    for (const char* program : {"timeout", "librecad"})
        if (testing::AssertionResult installed = Installed(program); !installed)
            return installed;
    // Fresh XDG directories keep the program away from the user's settings. They disappear when
    // `home` is destroyed after the run.
    const COutsideScratch home;
    std::vector<std::string> environment = {"QT_QPA_PLATFORM=offscreen"};
    for (const char* place : {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
    {
        const std::string directory = home.Path(place);
        if (mkdir(directory.c_str(), 0700) != 0)
            return testing::AssertionFailure() << "no directories for LibreCAD under " << home.Directory();
        environment.push_back(place + ("=" + directory));
    }
    // timeout sends TERM after 120 seconds and KILL 5 seconds later, exiting with 124 on a
    // timeout, which `Run` reports as a failure.
    std::vector<std::string> command = {"timeout", "-k", "5", kLibreCadSeconds, "librecad"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return Run(command, output, environment);
}

COutsideScratch::COutsideScratch()
{
    // `mkdtemp` replaces the XXXXXX in place, so `pattern` then holds the created directory's
    // path.
    std::string pattern = (std::filesystem::temp_directory_path() / "keplan-outside-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        ADD_FAILURE() << "no scratch directory: " << std::strerror(errno);
    else
        m_directory = pattern;
}

COutsideScratch::~COutsideScratch()
{
    if (m_directory.empty())
        return;
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing if removal fails.
    std::filesystem::remove_all(m_directory, ignored);
}
