#include "xvfb_main.h"

#include "ctest_skips.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// Starts Xvfb on a display number it chooses and names it in DISPLAY; the
// server's process, or 0 when it cannot run.
pid_t StartServer()
{
    int pipe[2];
    if (::pipe(pipe) != 0)
    {
        return 0;
    }
    pid_t server = fork();
    if (server == 0)
    {
        // The server ends with the test program, however that ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(pipe[0]);
        std::string fd = std::to_string(pipe[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipe[1]);
    if (server < 0)
    {
        close(pipe[0]);
        return 0;
    }
    std::string number;
    pollfd ready = {pipe[0], POLLIN, 0};
    char c;
    while (poll(&ready, 1, 20000) > 0 && read(pipe[0], &c, 1) == 1 && c != '\n')
    {
        number += c;
    }
    close(pipe[0]);
    if (number.empty())
    {
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
        return 0;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return server;
}

} // namespace

int RunTestsUnderXvfb(int argc, char** argv)
{
    // As the tests' main has it: folders made by hand, a registry among
    // them, closed to the writes of their group.
    umask(022);
    testing::InitGoogleTest(&argc, argv);
    bool listing = false;
    for (int i = 1; i < argc; ++i)
    {
        listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
    }
    unsetenv("KEPLAN_DISPLAY");
    unsetenv("KEPLAN_SCRIPT");
    unsetenv("DISPLAY");
    // The server ends with the program, not before it: the window layer's
    // connection would break under its reader, and Xlib ends the process on
    // that with a failure of its own.
    if (!listing)
    {
        StartServer();
    }
    CCTestSkips::Listen();
    return CCTestSkips::Status(RUN_ALL_TESTS());
}
