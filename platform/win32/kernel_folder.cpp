// Folders of the user's own, checked once and then reached by descriptor.

#include "standin_process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>

int StandInOpenOwnFolder(const char* path, mode_t closed, StandInFolder* found)
{
    StandInFolder result = StandInFolder::kUnusable;
    int fd = -1;
    struct stat info;
    if (path == nullptr || lstat(path, &info) != 0)
    {
        result = path != nullptr && errno == ENOENT ? StandInFolder::kMissing : StandInFolder::kUnusable;
    }
    else if (S_ISLNK(info.st_mode) && info.st_uid != geteuid())
    {
        // Another's link may be turned elsewhere at any time.
        result = StandInFolder::kNotOwn;
    }
    else
    {
        const int follow = S_ISLNK(info.st_mode) ? 0 : O_NOFOLLOW;
        fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | follow);
        if (fd < 0)
        {
            // A link put there since the look above, or another's folder
            // closed to this user.
            const bool theirs = (errno == EACCES || errno == EPERM) && info.st_uid != geteuid();
            result = errno == ENOENT            ? StandInFolder::kMissing
                     : errno == ELOOP || theirs ? StandInFolder::kNotOwn
                                                : StandInFolder::kUnusable;
        }
        else if (fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode))
        {
            result = StandInFolder::kUnusable;
        }
        else if (info.st_uid != geteuid())
        {
            result = StandInFolder::kNotOwn;
        }
        else
        {
            result = (info.st_mode & closed) != 0 ? StandInFolder::kOpenToOthers : StandInFolder::kOwn;
        }
    }
    if (result != StandInFolder::kOwn && fd >= 0)
    {
        close(fd);
        fd = -1;
    }
    if (found != nullptr)
    {
        *found = result;
    }
    return fd;
}

int StandInOpenOwnFile(int folder, const char* name)
{
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        int fd = openat(folder, name, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT)
        {
            fd = openat(folder, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0 && errno == EEXIST)
            {
                continue; // another process made it first
            }
        }
        if (fd < 0)
        {
            return -1;
        }
        struct stat info;
        if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid())
        {
            close(fd);
            return -1;
        }
        return fd;
    }
    return -1;
}

std::string StandInUserTempFolderName()
{
    return "keplan-" + std::to_string(getuid());
}

std::string StandInUserTempFolder()
{
    char temporary[MAX_PATH] = {};
    const DWORD length = GetTempPathA(sizeof temporary, temporary);
    const std::string directory = length > 0 && length < sizeof temporary ? temporary : "/tmp/";
    return directory + StandInUserTempFolderName();
}

void StandInSayRefusedFolder(const char* kind, const std::string& folder, StandInFolder found, mode_t closed)
{
    if (found == StandInFolder::kOpenToOthers)
    {
        const bool entered = (closed & 055) != 0;
        std::fprintf(stderr, "keplan: the %s folder %s is refused: others may %s it (\"chmod %s %s\" mends that)\n",
                     kind, folder.c_str(), entered ? "enter" : "write in", entered ? "go-rwx" : "go-w",
                     folder.c_str());
    }
    else
    {
        std::fprintf(stderr, "keplan: the %s folder %s is refused: %s\n", kind, folder.c_str(),
                     found == StandInFolder::kNotOwn ? "it is not this user's own"
                                                     : "it is not a folder this user can open");
    }
    std::fflush(stderr);
}

int StandInOpenUserTempFolder(std::string* path, bool make)
{
    const std::string folder = StandInUserTempFolder();
    if (path != nullptr)
    {
        *path = folder;
    }
    if (make)
    {
        // Made already, or not to be made: the check below says which.
        mkdir(folder.c_str(), 0700);
    }
    StandInFolder found = StandInFolder::kUnusable;
    const int fd = StandInOpenOwnFolder(folder.c_str(), 077, &found);
    if (fd < 0 && found != StandInFolder::kMissing)
    {
        // Said once: the cache and the single-instance sockets both ask.
        static std::mutex* mutex = new std::mutex;
        static std::set<std::string>* said = new std::set<std::string>;
        std::lock_guard<std::mutex> lock(*mutex);
        if (said->insert(folder).second)
        {
            StandInSayRefusedFolder("private", folder, found, 077);
        }
    }
    return fd;
}
