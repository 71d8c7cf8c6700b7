#pragma once

// A process run to its end under markup_load's "measure", which prints its
// peak resident size: started straight from a benchmark, a process would be
// charged the benchmark's own size, which its memory starts from.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

struct CMeasuredRun
{
    double seconds = 0;
    long peakKiB = 0; // from getrusage
    bool ok = false;
};

// measure: the markup_load program; arguments: the program measured and its
// arguments. The measured program's own output goes nowhere.
inline CMeasuredRun RunMeasured(const char* measure, std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), {measure, "measure"});
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    int pipe[2];
    CMeasuredRun run;
    if (::pipe(pipe) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipe[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    bool spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(pipe[1]);
    std::string output;
    char chunk[256];
    ssize_t got;
    while ((got = read(pipe[0], chunk, sizeof chunk)) > 0)
        output.append(chunk, size_t(got));
    close(pipe[0]);
    int status = 0;
    if (spawned && waitpid(child, &status, 0) == child)
        run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The peak is the last line.
    size_t line = output.find_last_of('\n', output.size() > 1 ? output.size() - 2 : 0);
    run.peakKiB = std::atol(output.c_str() + (line == std::string::npos ? 0 : line + 1));
    return run;
}
