// Folders of the user's own, checked once and then reached by descriptor.

#include "standin_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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
                     : found == StandInFolder::kLink ? "it is a link, not a folder"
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
    // Only a folder of its own: a link of the user's would lead the
    // removal of left folders into a folder the user keeps other things in.
    StandInFolder found = StandInFolder::kLink;
    struct stat info;
    const bool link = lstat(folder.c_str(), &info) == 0 && S_ISLNK(info.st_mode) && info.st_uid == geteuid();
    const int fd = link ? -1 : StandInOpenOwnFolder(folder.c_str(), 077, &found);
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

// The file in each folder the program makes for a process: its text marks
// the folder as the program's, and the process holds it locked (flock) for
// as long as it runs. The kernel lets the lock go when the process ends, in
// whichever pid namespace it ran, reaped or not.
constexpr char kOwnerFile[] = ".keplan-owner";

// At most so many left folders go at a start, and at most so many entries
// of them: a start after thousands of kills, or beside a huge tree, stays
// short, and what is left goes at the next starts.
constexpr int kRemovedFoldersPerStart = 64;
constexpr long kRemovedEntriesPerStart = 100000;

struct RemovalBudget
{
    int folders = kRemovedFoldersPerStart;
    long entries = kRemovedEntriesPerStart;
};

std::string ProcessFolderName()
{
    const pid_t pid = getpid();
    return std::to_string(pid) + "-" + std::to_string(StandInProcessStartTime(pid));
}

// The owner file's text: the program's words and the machine's name. A
// folder made on another machine that shares the temporary directory is
// left to that machine, whose locks this one may not see.
std::string OwnerMark()
{
    char host[HOST_NAME_MAX + 1] = {};
    gethostname(host, sizeof host - 1);
    return std::string("keplan scratch folder on ") + host + "\n";
}

// Marks a folder the process has just made as its own: the owner file is
// locked before its text is written, so that whoever reads the text finds
// the lock held for as long as the process runs. The locked descriptor, to
// be kept open; -1 when the folder could not be marked, and so is never
// taken for a left one.
int MarkFolder(int folder)
{
    const int fd = openat(folder, kOwnerFile, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        return -1;
    }
    int locked = flock(fd, LOCK_EX);
    while (locked != 0 && errno == EINTR)
    {
        locked = flock(fd, LOCK_EX);
    }
    const std::string mark = OwnerMark();
    if (locked != 0 || write(fd, mark.data(), mark.size()) != static_cast<ssize_t>(mark.size()))
    {
        close(fd);
        return -1;
    }
    return fd;
}

// Whether an open owner file is the user's own and carries this machine's
// mark.
bool CarriesMark(int fd)
{
    const std::string mark = OwnerMark();
    char text[HOST_NAME_MAX + 64];
    struct stat info;
    return fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
           StandInReadAt(fd, 0, text, sizeof text) == mark.size() && std::memcmp(text, mark.data(), mark.size()) == 0;
}

bool IsDots(const char* name)
{
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// Moves the folder of that name in folder into top, under a name of its
// own there.
bool MoveAside(int folder, const char* name, int top, unsigned& aside)
{
    for (int attempt = 0; attempt < 64; ++attempt)
    {
        const std::string target = ".aside-" + std::to_string(aside++);
        if (renameat2(folder, name, top, target.c_str(), RENAME_NOREPLACE) == 0)
        {
            return true;
        }
        // A file system without the flag: the name is looked at first, in
        // a folder only this process is removing.
        struct stat info;
        if (errno == EINVAL && fstatat(top, target.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
        {
            return renameat(folder, name, top, target.c_str()) == 0;
        }
        if (errno != EEXIST)
        {
            return false;
        }
    }
    return false;
}

// Removes the entry of that name in top: a file or a link at once, a
// folder with what it holds, its own folders moved up into top to go in
// turn, so that a tree of any depth goes a level at a time with no more
// than two folders open. A folder on another file system than device is
// not entered. Each entry looked at costs one of budget. Whether anything
// went.
bool RemoveEntryAt(int top, const char* name, dev_t device, unsigned& aside, long& budget)
{
    if (unlinkat(top, name, 0) == 0 || unlinkat(top, name, AT_REMOVEDIR) == 0)
    {
        return true;
    }
    if (errno != ENOTEMPTY && errno != EEXIST)
    {
        return false;
    }
    const int inner = openat(top, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info;
    if (inner < 0 || fstat(inner, &info) != 0 || info.st_dev != device)
    {
        if (inner >= 0)
        {
            close(inner);
        }
        return false;
    }
    DIR* entries = fdopendir(inner);
    if (entries == nullptr)
    {
        close(inner);
        return false;
    }
    bool removed = false;
    while (const dirent* entry = readdir(entries))
    {
        if (IsDots(entry->d_name))
        {
            continue;
        }
        if (--budget < 0)
        {
            break;
        }
        if (unlinkat(inner, entry->d_name, 0) == 0 || unlinkat(inner, entry->d_name, AT_REMOVEDIR) == 0 ||
            ((errno == ENOTEMPTY || errno == EEXIST) && MoveAside(inner, entry->d_name, top, aside)))
        {
            removed = true;
        }
    }
    closedir(entries);
    return unlinkat(top, name, AT_REMOVEDIR) == 0 || removed;
}

// Removes what the open folder holds but its owner file, within budget;
// whether all of it went.
bool EmptyFolder(int folder, dev_t device, long& budget)
{
    unsigned aside = 0;
    for (;;)
    {
        const int listed = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* entries = listed >= 0 ? fdopendir(listed) : nullptr;
        if (entries == nullptr)
        {
            if (listed >= 0)
            {
                close(listed);
            }
            return false;
        }
        bool left = false;
        bool removed = false;
        while (const dirent* entry = readdir(entries))
        {
            if (IsDots(entry->d_name) || std::strcmp(entry->d_name, kOwnerFile) == 0)
            {
                continue;
            }
            left = true;
            if (--budget < 0)
            {
                break;
            }
            removed = RemoveEntryAt(folder, entry->d_name, device, aside, budget) || removed;
        }
        closedir(entries);
        if (!left)
        {
            return true;
        }
        if (!removed || budget < 0)
        {
            return false;
        }
    }
}

// Removes the open folder, the one of that name in parent, with all it
// holds, its owner file last: a removal cut short by the budget or a kill
// is taken up again by a later start.
void RemoveOpenFolder(int parent, const char* name, int folder, dev_t device, long& budget)
{
    if (EmptyFolder(folder, device, budget))
    {
        unlinkat(folder, kOwnerFile, 0);
        unlinkat(parent, name, AT_REMOVEDIR);
    }
}

// Removes the folder of that name in parent when the program made it for a
// process that has ended: a folder of the user's own on parent's file
// system (device), reached without a link, whose owner file carries this
// machine's mark and is locked by no one. The lock, taken, is held while
// the folder goes. Whether it was one.
bool RemoveWhenLeft(int parent, const char* name, dev_t device, long& budget)
{
    const int folder = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
    {
        return false;
    }
    struct stat info;
    const int owner = fstat(folder, &info) == 0 && info.st_uid == geteuid() && info.st_dev == device
                          ? openat(folder, kOwnerFile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)
                          : -1;
    // The text is read once the lock is taken: its maker locks before it
    // writes. A lock that cannot be judged (no locks on the file system)
    // keeps the folder.
    const bool left = owner >= 0 && flock(owner, LOCK_EX | LOCK_NB) == 0 && CarriesMark(owner);
    if (left)
    {
        RemoveOpenFolder(parent, name, folder, device, budget);
    }
    if (owner >= 0)
    {
        close(owner);
    }
    close(folder);
    return left;
}

// "<pid>-<start time>" at the start of text: what follows it, or null.
const char* SkipProcess(const char* text)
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
    errno = 0;
    std::strtoull(end + 1, &end, 10);
    return errno != 0 ? nullptr : end;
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

// Removes, within budget, the folders in folder named prefix + "<pid>-<start
// time>" (and "-XXXXXX" when own, the processes' own folders) that
// processes that ended left, when they are the user's own (and, own, closed
// to others).
void RemoveEndedFolders(int folder, const std::string& prefix, bool own, RemovalBudget& budget)
{
    struct stat parent;
    const int listed = fstat(folder, &parent) == 0 ? fcntl(folder, F_DUPFD_CLOEXEC, 0) : -1;
    DIR* entries = listed >= 0 ? fdopendir(listed) : nullptr;
    if (entries == nullptr)
    {
        if (listed >= 0)
        {
            close(listed);
        }
        return;
    }
    while (budget.folders > 0 && budget.entries > 0)
    {
        const dirent* entry = readdir(entries);
        if (entry == nullptr)
        {
            break;
        }
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0)
        {
            continue;
        }
        const char* rest = SkipProcess(entry->d_name + prefix.size());
        if (rest == nullptr || (own ? rest[0] != '-' || !IsMadeSuffix(rest + 1) : rest[0] != '\0'))
        {
            continue;
        }
        struct stat info;
        if (fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != geteuid() || info.st_dev != parent.st_dev || (own && (info.st_mode & 077) != 0))
        {
            continue;
        }
        if (RemoveWhenLeft(folder, entry->d_name, parent.st_dev, budget.entries))
        {
            --budget.folders;
        }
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
                const int folder = open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                m_owner = folder >= 0 ? MarkFolder(folder) : -1;
                if (folder >= 0)
                {
                    close(folder);
                }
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
        const int parent = !m_path.empty() && m_maker == getpid()
                               ? open(m_temporary.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                               : -1;
        if (parent >= 0)
        {
            const std::string name = m_path.substr(m_temporary.size());
            const int folder = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            struct stat info;
            if (folder >= 0 && fstat(folder, &info) == 0)
            {
                long budget = LONG_MAX;
                RemoveOpenFolder(parent, name.c_str(), folder, info.st_dev, budget);
            }
            if (folder >= 0)
            {
                close(folder);
            }
            close(parent);
        }
        if (m_owner >= 0)
        {
            close(m_owner);
            m_owner = -1;
        }
        m_path.clear();
    }

    std::mutex m_lock;
    std::string m_path;
    std::string m_temporary; // where it was made
    pid_t m_maker = -1;
    int m_owner = -1; // the owner file, locked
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

// The scratch folder the process made in the private folder, and holds
// locked while it runs; see StandInScratchFolder.
class CScratchFolder
{
public:
    // Whether the process has its folder in the private folder opened as
    // root (at rootPath), made now when missing and make is set; made says
    // whether it was made now. A name taken by what an ended process of
    // the same pid and start time left (in another pid namespace, or
    // without /proc) is cleared first; one taken otherwise is not used.
    bool Hold(int root, const std::string& rootPath, bool make, bool* made)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        *made = false;
        if (Held(root, rootPath))
        {
            return true;
        }
        Forget();
        const std::string name = ProcessFolderName();
        struct stat info;
        long budget = kRemovedEntriesPerStart;
        if (!make || fstat(root, &info) != 0 ||
            (mkdirat(root, name.c_str(), 0700) != 0 &&
             (errno != EEXIST || !RemoveWhenLeft(root, name.c_str(), info.st_dev, budget) ||
              mkdirat(root, name.c_str(), 0700) != 0)))
        {
            return false;
        }
        const int folder = openat(root, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0 || fstat(folder, &info) != 0 || info.st_uid != geteuid() || (info.st_mode & 077) != 0)
        {
            if (folder >= 0)
            {
                close(folder);
            }
            return false;
        }
        m_owner = MarkFolder(folder);
        close(folder);
        m_maker = getpid();
        m_root = rootPath;
        m_name = name;
        m_device = info.st_dev;
        m_inode = info.st_ino;
        *made = true;
        return true;
    }

    // Removes the folder when nothing but its owner file is in it.
    void RemoveWhenEmpty(int root, const std::string& rootPath)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!Held(root, rootPath))
        {
            return;
        }
        const int folder = openat(root, m_name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0)
        {
            return;
        }
        unlinkat(folder, kOwnerFile, 0);
        if (unlinkat(root, m_name.c_str(), AT_REMOVEDIR) == 0)
        {
            Forget();
        }
        else
        {
            // Files came meanwhile: the folder is marked again.
            close(m_owner);
            m_owner = MarkFolder(folder);
        }
        close(folder);
    }

private:
    bool Held(int root, const std::string& rootPath) const
    {
        struct stat info;
        return m_maker == getpid() && m_root == rootPath &&
               fstatat(root, m_name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && info.st_dev == m_device &&
               info.st_ino == m_inode;
    }

    // A folder gone, or held by the process this one was forked from.
    void Forget()
    {
        if (m_owner >= 0)
        {
            close(m_owner);
            m_owner = -1;
        }
        m_maker = -1;
    }

    std::mutex m_lock;
    pid_t m_maker = -1;
    std::string m_root;
    std::string m_name;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    int m_owner = -1; // the owner file, locked
};

CScratchFolder& ScratchFolder()
{
    static CScratchFolder* folder = new CScratchFolder;
    return *folder;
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
    bool made = false;
    const bool own = ScratchFolder().Hold(rootFd, root, make, &made);
    close(rootFd);
    if (made)
    {
        StandInRemoveLeftTempFolders();
    }
    return own ? root + "/" + ProcessFolderName() : StandInProcessTempFolder(make);
}

void StandInRemoveEmptyScratchFolder()
{
    std::string root;
    const int rootFd = StandInOpenUserTempFolder(&root, false);
    if (rootFd >= 0)
    {
        ScratchFolder().RemoveWhenEmpty(rootFd, root);
        close(rootFd);
    }
}

void StandInRemoveLeftTempFolders()
{
    RemovalBudget budget;
    const int rootFd = StandInOpenUserTempFolder(nullptr, false);
    if (rootFd >= 0)
    {
        RemoveEndedFolders(rootFd, "", false, budget);
        close(rootFd);
    }
    const int temporary = open(TemporaryDirectory().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (temporary >= 0)
    {
        RemoveEndedFolders(temporary, StandInUserTempFolderName() + "-", true, budget);
        close(temporary);
    }
}
