// crvrfs: the process's private cache directory.
//
// It lies in the user's cache folder. A user with no cache folder of their
// own (no home, a home that does not exist or is not theirs, as system
// accounts and containers have) gets a private folder in the temporary
// directory instead, as the scratch files do: without a cache the kernel
// has no document folder, and no document would open. When another user
// took that folder's name first, the cache lies in the folder the process
// makes for itself there, beside its scratch files.

#include "call_log_p.h"
#include "crvrfs.h"

#include <standin_process.h>

#include <cerrno>
#include <cstdio>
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

// The user's cache folder (its base) that could not be made, so that the
// temporary folder stands in for it; empty for none.
std::string g_unusableBase;
bool g_said = false;

// The cache in the folder the process made for itself where the private
// folder was refused; empty when it made none (and make is false).
std::string ProcessCachePath(bool make)
{
    const std::string own = StandInProcessTempFolder(make);
    const std::string path = own + "/rfs";
    return !own.empty() && path.size() < kPathSize ? path : std::string();
}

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
    base = home;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    base += "/.cache";
    return true;
}

bool UserCachePath(const std::string& base, std::string& path)
{
    std::string trimmed = base;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    path = trimmed + "/keplan/rfs";
    return path.size() < kPathSize;
}

bool TemporaryCachePath(std::string& path)
{
    path = StandInUserTempFolder() + "/rfs";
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

// The user's cache directory, opened; -1 when it cannot be made or is refused.
int OpenUserCache(const std::string& base, bool make)
{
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

// The temporary directory's cache, opened; -1 when it cannot be made or is refused.
int OpenTemporaryCache(bool make)
{
    int rootFd = StandInOpenUserTempFolder(nullptr, make);
    if (rootFd < 0)
        return -1;
    int cache = OwnDirectory(rootFd, "rfs", make);
    ::close(rootFd);
    return cache;
}

void SayTemporaryCache(bool hasBase, const std::string& base, const std::string& path)
{
    if (g_said)
        return;
    g_said = true;
    if (hasBase)
        std::fprintf(
            stderr,
            "keplan: the cache folder %s/keplan cannot be made or is not this user's own; the private "
            "folder %s is used instead\n",
            base.c_str(), path.c_str());
    else
        std::fprintf(
            stderr,
            "keplan: neither XDG_CACHE_HOME nor HOME names a cache folder; the private folder %s is used "
            "instead\n",
            path.c_str());
    std::fflush(stderr);
}

// The cache directory's path: the user's, unless this process found that
// it could not be made.
bool CachePath(std::string& path)
{
    std::string base;
    if (CacheBase(base) && g_unusableBase != base && UserCachePath(base, path))
        return true;
    path = ProcessCachePath(false);
    return !path.empty() || TemporaryCachePath(path);
}

// The cache directory at CachePath, opened (made when missing and make is
// set; the temporary directory's when the user's cannot be made, and the
// process's own when that is refused); -1 when it cannot be opened. path
// is where it is.
int OpenCache(bool make, std::string& path)
{
    std::string base;
    const bool hasBase = CacheBase(base);
    if (hasBase && g_unusableBase != base && UserCachePath(base, path))
    {
        int fd = OpenUserCache(base, make);
        if (fd >= 0 || !make)
            return fd;
    }
    int fd = -1;
    path = ProcessCachePath(false);
    if (!path.empty())
    {
        fd = OwnDirectory(AT_FDCWD, path.c_str(), make);
    }
    else
    {
        if (!TemporaryCachePath(path))
            return -1;
        fd = OpenTemporaryCache(make);
        // Refused (said once with why), or not to be made there.
        if (fd < 0 && make)
        {
            path = ProcessCachePath(true);
            fd = path.empty() ? -1 : OwnDirectory(AT_FDCWD, path.c_str(), true);
        }
    }
    if (fd >= 0 && make)
    {
        g_unusableBase = hasBase ? base : std::string();
        SayTemporaryCache(hasBase, base, path);
    }
    return fd;
}

bool IsCachePath(const char* path)
{
    std::string cache;
    return path && CachePath(cache) && cache == path;
}

int CopyPath(char* path, bool make)
{
    std::string cache;
    if (!path)
        return 0;
    if (make)
    {
        int fd = OpenCache(true, cache);
        if (fd < 0)
            return 0;
        ::close(fd);
    }
    else if (!CachePath(cache))
        return 0;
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
    std::string cache;
    if (!IsCachePath(path))
        return 0;
    int fd = OpenCache(true, cache);
    if (fd >= 0)
        ::close(fd);
    // Not the cache asked for: the user's could not be made meanwhile.
    if (fd < 0 || cache != path)
        return 0;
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
    std::string cache;
    if (!IsCachePath(path))
        return 0;
    int fd = OpenCache(false, cache);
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
