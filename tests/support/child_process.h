#pragma once

// Work a test does in a child process of its own, where a mount namespace
// or a change of user stays and the test's process goes on as it was.

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

// The user the tests become where they run as root: whom a file's mode
// holds back.
constexpr uid_t kNobody = 65534;

// Runs the job in a child process and hands back what it found; "skip: "
// and why when the system does not allow what the job needs.
inline std::string InChild(const std::function<std::string()>& job)
{
    int ends[2];
    if (pipe(ends) != 0)
        return "no pipe";
    const pid_t child = fork();
    if (child == 0)
    {
        close(ends[0]);
        const std::string found = job();
        for (size_t done = 0; done < found.size();)
        {
            const ssize_t written = write(ends[1], found.data() + done, found.size() - done);
            if (written <= 0)
                break;
            done += static_cast<size_t>(written);
        }
        _exit(0);
    }
    close(ends[1]);
    std::string found;
    char buffer[256];
    for (ssize_t count; (count = read(ends[0], buffer, sizeof buffer)) > 0;)
        found.append(buffer, static_cast<size_t>(count));
    close(ends[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        found += "the child did not end by itself";
    return found;
}

inline bool IsSkip(const std::string& found)
{
    return found.rfind("skip: ", 0) == 0;
}

// A mount namespace of the child's own, its mounts seen by nobody else.
inline bool OwnMounts()
{
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

inline bool BecomeNobody()
{
    return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0;
}
