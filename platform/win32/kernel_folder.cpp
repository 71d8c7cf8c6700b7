// Folders of the user's own, checked once and then reached by descriptor.

#include "standin_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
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

namespace
{

// GetTempPathA's directory, ending with its separator; where that does not
// fit MAX_PATH, the first of the variables the viewer's temporary files
// fall back on that does, as they take it; else /tmp/.
std::string TemporaryDirectory()
{
    char temporary[MAX_PATH] = {};
    const DWORD length = GetTempPathA(sizeof temporary, temporary);
    if (length > 0 && length < sizeof temporary)
    {
        return temporary;
    }
    for (const char* variable : {"ZEM_TMP", "TMP", "TEMP"})
    {
        const DWORD size = GetEnvironmentVariableA(variable, temporary, sizeof temporary);
        if (size > 0 && size + 1 < sizeof temporary)
        {
            std::string directory = temporary;
            if (directory.back() != '/')
            {
                directory += '/';
            }
            return directory;
        }
    }
    return "/tmp/";
}

} // namespace

std::string StandInUserTempFolder()
{
    return TemporaryDirectory() + StandInUserTempFolderName();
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

unsigned long long StandInProcessStartTime(pid_t pid)
{
    char name[64];
    std::snprintf(name, sizeof name, "/proc/%ld/stat", static_cast<long>(pid));
    const int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        return 0;
    }
    // The command name may hold blanks and brackets, but not past 64 bytes:
    // the line up to the start time fits.
    char line[1024];
    const ssize_t size = read(fd, line, sizeof line - 1);
    close(fd);
    if (size <= 0)
    {
        return 0;
    }
    line[size] = '\0';
    const char* at = std::strrchr(line, ')');
    if (at == nullptr)
    {
        return 0;
    }
    ++at;
    // The state is field 3; the start time field 22.
    for (int field = 3; field < 22 && *at != '\0'; ++field)
    {
        while (*at == ' ')
        {
            ++at;
        }
        while (*at != ' ' && *at != '\0')
        {
            ++at;
        }
    }
    while (*at == ' ')
    {
        ++at;
    }
    if (!std::isdigit(static_cast<unsigned char>(*at)))
    {
        return 0;
    }
    return std::strtoull(at, nullptr, 10);
}

namespace
{

// Folders are at most this deep below the one removed: the program makes
// two levels.
constexpr int kRemovedDepth = 8;

std::string ProcessFolderName()
{
    const pid_t pid = getpid();
    return std::to_string(pid) + "-" + std::to_string(StandInProcessStartTime(pid));
}

// Removes the folder of that name in parent with all it holds, through
// descriptors: a link in it is removed, never followed, and nothing outside
// it is reached.
void RemoveTreeAt(int parent, const char* name, int depth)
{
    const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0)
    {
        if (DIR* entries = fdopendir(fd))
        {
            while (const dirent* entry = readdir(entries))
            {
                if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                {
                    continue;
                }
                if (unlinkat(fd, entry->d_name, 0) != 0 && errno == EISDIR && depth > 0)
                {
                    RemoveTreeAt(fd, entry->d_name, depth - 1);
                }
            }
            closedir(entries);
        }
        else
        {
            close(fd);
        }
    }
    unlinkat(parent, name, AT_REMOVEDIR);
}

// "<pid>-<start time>" at the start of text: what follows it, or null.
const char* ParseProcess(const char* text, pid_t* pid, unsigned long long* start)
{
    if (!std::isdigit(static_cast<unsigned char>(text[0])))
    {
        return nullptr;
    }
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(text, &end, 10);
    if (errno != 0 || number <= 0 || number > INT_MAX || *end != '-' ||
        !std::isdigit(static_cast<unsigned char>(end[1])))
    {
        return nullptr;
    }
    const char* ticks = end + 1;
    errno = 0;
    *start = std::strtoull(ticks, &end, 10);
    if (errno != 0)
    {
        return nullptr;
    }
    *pid = static_cast<pid_t>(number);
    return end;
}

// Whether the process of a folder is known to have ended: no process has
// the pid, or the one that has it started at another time. A start time
// that was not known when the folder was made, or cannot be read now (no
// /proc), tells nothing more.
bool ProcessEnded(pid_t pid, unsigned long long start)
{
    if (kill(pid, 0) != 0 && errno == ESRCH)
    {
        return true;
    }
    const unsigned long long now = start != 0 ? StandInProcessStartTime(pid) : 0;
    return now != 0 && now != start;
}

// The six characters mkdtemp puts in place of its XXXXXX.
bool IsMadeSuffix(const char* text)
{
    if (std::strlen(text) != 6)
    {
        return false;
    }
    for (; *text != '\0'; ++text)
    {
        if (!std::isalnum(static_cast<unsigned char>(*text)))
        {
            return false;
        }
    }
    return true;
}

// Removes the folders in folder named prefix + "<pid>-<start time>" (and
// "-XXXXXX" when own, the process's own folders) of ended processes, when
// they are the user's own (and, own, closed to others).
void RemoveEndedFolders(int folder, const std::string& prefix, bool own)
{
    const int listed = fcntl(folder, F_DUPFD_CLOEXEC, 0);
    DIR* entries = listed >= 0 ? fdopendir(listed) : nullptr;
    if (entries == nullptr)
    {
        if (listed >= 0)
        {
            close(listed);
        }
        return;
    }
    while (const dirent* entry = readdir(entries))
    {
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0)
        {
            continue;
        }
        pid_t pid = 0;
        unsigned long long start = 0;
        const char* rest = ParseProcess(entry->d_name + prefix.size(), &pid, &start);
        if (rest == nullptr || (own ? rest[0] != '-' || !IsMadeSuffix(rest + 1) : rest[0] != '\0'))
        {
            continue;
        }
        struct stat info;
        if (fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != geteuid() || (own && (info.st_mode & 077) != 0) || !ProcessEnded(pid, start))
        {
            continue;
        }
        RemoveTreeAt(folder, entry->d_name, kRemovedDepth);
    }
    closedir(entries);
}

// The folder the process made for itself; see StandInProcessTempFolder.
class CProcessTempFolder
{
public:
    // The path, made when missing and make is set; whether it was made now.
    std::string Path(bool make, bool* made)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        *made = false;
        const std::string temporary = TemporaryDirectory();
        if (!m_path.empty() && (m_maker != getpid() || m_temporary != temporary))
        {
            RemoveLocked();
        }
        if (m_path.empty() && make)
        {
            std::string name = temporary + StandInUserTempFolderName() + "-" + ProcessFolderName() + "-XXXXXX";
            if (name.size() < MAX_PATH && mkdtemp(name.data()) != nullptr)
            {
                m_path = name;
                m_temporary = temporary;
                m_maker = getpid();
                *made = true;
            }
        }
        return m_path;
    }

    void Remove()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        RemoveLocked();
    }

private:
    void RemoveLocked()
    {
        // Only by its maker, not by a child it forked.
        if (!m_path.empty() && m_maker == getpid())
        {
            RemoveTreeAt(AT_FDCWD, m_path.c_str(), kRemovedDepth);
        }
        m_path.clear();
    }

    std::mutex m_lock;
    std::string m_path;
    std::string m_temporary; // where it was made
    pid_t m_maker = -1;
};

// Never destroyed, so that a call from another library's exit finds it;
// emptied when the process ends.
CProcessTempFolder& ProcessTempFolder()
{
    static CProcessTempFolder* folder = new CProcessTempFolder;
    return *folder;
}

struct CRemoveAtExit
{
    ~CRemoveAtExit() { ProcessTempFolder().Remove(); }
} g_removeAtExit;

// The scratch folder's place in the private folder opened as root.
std::string ScratchFolderIn(const std::string& root)
{
    return root + "/" + ProcessFolderName();
}

} // namespace

std::string StandInProcessTempFolder(bool make)
{
    bool made = false;
    std::string path = ProcessTempFolder().Path(make, &made);
    if (made)
    {
        StandInRemoveLeftTempFolders();
    }
    return path;
}

std::string StandInScratchFolder(bool make)
{
    std::string root;
    const int rootFd = StandInOpenUserTempFolder(&root, make);
    if (rootFd < 0)
    {
        return StandInProcessTempFolder(make);
    }
    const std::string name = ProcessFolderName();
    const bool made = make && mkdirat(rootFd, name.c_str(), 0700) == 0;
    struct stat info;
    const bool own = fstatat(rootFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode) &&
                     info.st_uid == geteuid() && (info.st_mode & 077) == 0;
    close(rootFd);
    if (made)
    {
        StandInRemoveLeftTempFolders();
    }
    // A name taken by something else in the user's own folder: no one else
    // put it there, but it is not this process's folder.
    return own ? ScratchFolderIn(root) : StandInProcessTempFolder(make);
}

void StandInRemoveEmptyScratchFolder()
{
    const int rootFd = StandInOpenUserTempFolder(nullptr, false);
    if (rootFd >= 0)
    {
        unlinkat(rootFd, ProcessFolderName().c_str(), AT_REMOVEDIR);
        close(rootFd);
    }
}

void StandInRemoveLeftTempFolders()
{
    const int rootFd = StandInOpenUserTempFolder(nullptr, false);
    if (rootFd >= 0)
    {
        RemoveEndedFolders(rootFd, "", false);
        close(rootFd);
    }
    const int temporary = open(TemporaryDirectory().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (temporary >= 0)
    {
        RemoveEndedFolders(temporary, StandInUserTempFolderName() + "-", true);
        close(temporary);
    }
}
