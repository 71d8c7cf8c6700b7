// crvrfs: the process's private cache directory.

#include "call_log_p.h"
#include "crvrfs.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using crv::Out;
using crv::Record;
using crv::Str;

namespace
{

constexpr size_t kPathSize = 260;

bool g_started = false;

// The user's cache directory: $XDG_CACHE_HOME when it is absolute, else ~/.cache.
bool CacheBase(std::string& base)
{
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && xdg[0] == '/')
    {
        base = xdg;
        return true;
    }
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/')
        return false;
    base = std::string(home) + "/.cache";
    return true;
}

bool CachePath(std::string& path)
{
    std::string base;
    if (!CacheBase(base))
        return false;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    path = base + "/keplan/rfs";
    return path.size() < kPathSize;
}

// Opens (making it when missing and make is set) a directory of ours under
// parent: never through a link, owned by the user, mode 0700.
int OwnDirectory(int parent, const char* name, bool make)
{
    if (make && ::mkdirat(parent, name, 0700) != 0 && errno != EEXIST)
        return -1;
    int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info;
    if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid() ||
        ((info.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0))
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The cache directory, opened; -1 when it cannot be made or is refused.
int OpenCache(bool make)
{
    std::string base;
    if (!CacheBase(base))
        return -1;
    if (make)
        ::mkdir(base.c_str(), 0700);
    int baseFd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (baseFd < 0)
        return -1;
    int keplan = OwnDirectory(baseFd, "keplan", make);
    ::close(baseFd);
    if (keplan < 0)
        return -1;
    int cache = OwnDirectory(keplan, "rfs", make);
    ::close(keplan);
    return cache;
}

bool IsCachePath(const char* path)
{
    std::string cache;
    return path && CachePath(cache) && cache == path;
}

int CopyPath(char* path, bool make)
{
    std::string cache;
    if (!path || !CachePath(cache))
        return 0;
    if (make)
    {
        int fd = OpenCache(true);
        if (fd < 0)
            return 0;
        ::close(fd);
    }
    std::memcpy(path, cache.c_str(), cache.size() + 1);
    return 1;
}

} // namespace

extern "C" {

int rfs_getDirectFilePath(char* path)
{
    Record("rfs_getDirectFilePath", Out{path});
    return CopyPath(path, false);
}

int rfs_makeDirectFilePath(char* path)
{
    Record("rfs_makeDirectFilePath", Out{path});
    return CopyPath(path, true);
}

int rfs_init(const char* path, int flags)
{
    Record("rfs_init", Str{path}, flags);
    if (!IsCachePath(path))
        return 0;
    int fd = OpenCache(true);
    if (fd < 0)
        return 0;
    ::close(fd);
    g_started = true;
    return 1;
}

int rfs_exit(void)
{
    Record("rfs_exit");
    bool was = g_started;
    g_started = false;
    return was;
}

int rfs_clean(const char* path)
{
    Record("rfs_clean", Str{path});
    if (!IsCachePath(path))
        return 0;
    int fd = OpenCache(false);
    if (fd < 0)
        return 0;
    DIR* directory = ::fdopendir(fd);
    if (!directory)
    {
        ::close(fd);
        return 0;
    }
    // Only our own regular files go; links, directories and others' files stay.
    while (dirent* entry = ::readdir(directory))
    {
        struct stat info;
        if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
            info.st_uid == ::geteuid())
            ::unlinkat(fd, entry->d_name, 0);
    }
    ::closedir(directory);
    return 1;
}

} // extern "C"
