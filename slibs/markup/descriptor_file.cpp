#include "descriptor_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace
{

DescriptorWriter g_writer = pwrite;

bool WriteAll(int fd, std::string_view bytes)
{
    size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t written =
            g_writer(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

bool Reserve(int fd, off_t length)
{
    int error = 0;
    do
        error = posix_fallocate(fd, 0, length);
    while (error == EINTR);
    return error == 0;
}

bool SameFile(const struct stat& one, const struct stat& other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

class OwnedDescriptor
{
public:
    explicit OwnedDescriptor(int fd) : m_fd(fd) {}
    OwnedDescriptor(const OwnedDescriptor&) = delete;
    OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
    ~OwnedDescriptor()
    {
        if (m_fd >= 0)
            close(m_fd);
    }

    int Get() const { return m_fd; }

private:
    int m_fd;
};

// The new file beside the old one; it goes again unless it was renamed over
// the old name.
class ScratchFile
{
public:
    ScratchFile(int directory, std::string name, int fd)
        : m_directory(directory), m_name(std::move(name)), m_fd(fd)
    {
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    ~ScratchFile()
    {
        if (!m_renamed)
            unlinkat(m_directory, m_name.c_str(), 0);
        Close();
    }

    int Get() const { return m_fd; }
    const std::string& Name() const { return m_name; }
    void Renamed() { m_renamed = true; }
    void Close()
    {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
    }

private:
    int m_directory;
    std::string m_name;
    int m_fd;
    bool m_renamed = false;
};

enum class Outcome
{
    Replaced,
    Failed,
    NoName, // the in-place road's turn
};

// A lock the holder has through its descriptor.
struct HeldLock
{
    enum class Kind
    {
        Whole,    // flock
        OpenFile, // a record lock of the open file
        Process,  // a record lock of the process
    };
    Kind kind;
    bool exclusive;
    off_t start;
    off_t length; // 0: to the end of the file
};

// The locks as the kernel lists them beside the descriptor:
// "lock:	1: FLOCK  ADVISORY  WRITE 123 fe:00:456 0 EOF", a lock waited for
// with "->" before its kind.
std::vector<HeldLock> HeldLocks(int fd)
{
    std::vector<HeldLock> locks;
    std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd));
    for (std::string line; std::getline(info, line);)
    {
        if (line.rfind("lock:", 0) != 0)
            continue;
        std::istringstream fields(line.substr(5));
        std::string number, kind, mode, access, pid, device, start, end;
        fields >> number >> kind >> mode >> access >> pid >> device >> start >> end;
        HeldLock lock = {};
        if (kind == "FLOCK")
            lock.kind = HeldLock::Kind::Whole;
        else if (kind == "OFDLCK")
            lock.kind = HeldLock::Kind::OpenFile;
        else if (kind == "POSIX")
            lock.kind = HeldLock::Kind::Process;
        else
            continue;
        lock.exclusive = access == "WRITE";
        lock.start = std::strtoll(start.c_str(), nullptr, 10);
        lock.length = end == "EOF" ? 0 : std::strtoll(end.c_str(), nullptr, 10) - lock.start + 1;
        locks.push_back(lock);
    }
    return locks;
}

bool TakeLock(int fd, const HeldLock& lock)
{
    if (lock.kind == HeldLock::Kind::Whole)
        return flock(fd, (lock.exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
    struct flock range = {};
    range.l_type = lock.exclusive ? F_WRLCK : F_RDLCK;
    range.l_whence = SEEK_SET;
    range.l_start = lock.start;
    range.l_len = lock.length;
    return fcntl(fd, lock.kind == HeldLock::Kind::OpenFile ? F_OFD_SETLK : F_SETLK, &range) == 0;
}

// Extended attributes, access lists among them, go with the bytes; security
// labels are the system's to give.
bool CopyAttributes(int from, int to)
{
    std::string names(4096, '\0');
    ssize_t size = 0;
    while ((size = flistxattr(from, names.data(), names.size())) < 0 && errno == ERANGE)
        names.resize(names.size() * 2);
    if (size < 0)
        return errno == ENOTSUP;
    names.resize(static_cast<size_t>(size));
    for (size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1)
    {
        const char* name = names.c_str() + at;
        if (std::string_view(name).starts_with("security."))
            continue;
        const ssize_t length = fgetxattr(from, name, nullptr, 0);
        std::string value(length > 0 ? static_cast<size_t>(length) : 0, '\0');
        if (length < 0 || fgetxattr(from, name, value.data(), value.size()) != length ||
            fsetxattr(to, name, value.data(), value.size(), 0) != 0)
            return false;
    }
    return true;
}

// The path the descriptor was opened by, as the kernel keeps it; empty when
// there is none.
std::string DescriptorPath(int fd)
{
    char path[PATH_MAX];
    const ssize_t length = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path);
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof path) || path[0] != '/')
        return {};
    return std::string(path, static_cast<size_t>(length));
}

// What a save killed before its rename left under the scratch name is a file
// nobody holds locked; a locked one is a save under way.
bool ClearLeftover(int directory, const std::string& name, Outcome& failure)
{
    const OwnedDescriptor file(
        openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened = {};
    struct stat named = {};
    failure = Outcome::NoName;
    if (file.Get() < 0 || fstat(file.Get(), &opened) != 0 || !S_ISREG(opened.st_mode))
        return false;
    if (flock(file.Get(), LOCK_EX | LOCK_NB) != 0)
    {
        if (errno == EWOULDBLOCK)
            failure = Outcome::Failed;
        return false;
    }
    // Gone or made again meanwhile: another save cleared it.
    if (fstatat(directory, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(opened, named))
        return true;
    return unlinkat(directory, name.c_str(), 0) == 0;
}

// The scratch file, made new and locked, so that no other save takes it for
// a leftover. -1 and the save's outcome when it cannot be made.
int CreateScratch(int directory, const std::string& name, int accessMode, Outcome& failure)
{
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        // Made new, so never through a link (and no O_NOFOLLOW: it would
        // show in the caller's status flags).
        const int fd = openat(directory, name.c_str(), accessMode | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
        {
            if (!ClearLeftover(directory, name, failure))
                return -1;
            continue;
        }
        if (fd < 0)
        {
            const bool unwritable =
                errno == EACCES || errno == EPERM || errno == EROFS || errno == ENAMETOOLONG;
            failure = unwritable ? Outcome::NoName : Outcome::Failed;
            return -1;
        }
        struct stat made = {};
        struct stat named = {};
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &made) == 0 &&
            fstatat(directory, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(made, named))
            return fd;
        // Another save took it for a leftover before it was locked.
        close(fd);
    }
    failure = Outcome::Failed;
    return -1;
}

Outcome ReplaceByRename(int fd, int statusFlags, std::string_view contents)
{
    struct stat old = {};
    const std::string path = DescriptorPath(fd);
    if (path.empty() || fstat(fd, &old) != 0 || !S_ISREG(old.st_mode))
        return Outcome::NoName;
    const size_t slash = path.rfind('/');
    const std::string name = path.substr(slash + 1);
    const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    const OwnedDescriptor directory(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat named = {};
    // A deleted file's path ends in " (deleted)" and names nothing, or
    // another file.
    if (directory.Get() < 0 || fstatat(directory.Get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !SameFile(old, named))
        return Outcome::NoName;

    Outcome failure = Outcome::Failed;
    const std::string scratchName = "." + name + ".saving";
    const int made = CreateScratch(directory.Get(), scratchName, statusFlags & O_ACCMODE, failure);
    if (made < 0)
        return failure;
    ScratchFile scratch(directory.Get(), scratchName, made);
    struct stat created = {};
    if (fstat(scratch.Get(), &created) != 0)
        return Outcome::Failed;
    // A file that changed hands or lost its access list on a save would be
    // worse than one saved in place.
    if ((created.st_uid != old.st_uid || created.st_gid != old.st_gid) &&
        fchown(scratch.Get(), old.st_uid, old.st_gid) != 0)
        return Outcome::NoName;
    if (!CopyAttributes(fd, scratch.Get()))
        return Outcome::NoName;
    // The old mode only once the bytes are in: a leftover of a killed save
    // stays one its owner can open and clear.
    if (!WriteAll(scratch.Get(), contents) || fchmod(scratch.Get(), old.st_mode & 07777) != 0 ||
        fsync(scratch.Get()) != 0)
        return Outcome::Failed;

    // The holder's locks of the open file are on the new one before it has
    // the name; a flock taken as well converts the scratch file's own.
    const std::vector<HeldLock> locks = HeldLocks(fd);
    bool wholeLock = false;
    for (const HeldLock& lock : locks)
    {
        if (lock.kind == HeldLock::Kind::Process)
            continue;
        if (!TakeLock(scratch.Get(), lock))
            return Outcome::Failed;
        wholeLock = wholeLock || lock.kind == HeldLock::Kind::Whole;
    }
    const off_t offset = lseek(fd, 0, SEEK_CUR);
    const int descriptorFlags = fcntl(fd, F_GETFD);
    if (offset < 0 || descriptorFlags < 0 || lseek(scratch.Get(), offset, SEEK_SET) != offset ||
        fcntl(scratch.Get(), F_SETFL, statusFlags) != 0)
        return Outcome::Failed;

    if (renameat(directory.Get(), scratchName.c_str(), directory.Get(), name.c_str()) != 0)
        return errno == EXDEV || errno == EBUSY ? Outcome::NoName : Outcome::Failed;
    scratch.Renamed();
    // The name holds the new bytes from here on; a directory that cannot be
    // flushed leaves only the rename's own lasting through a power loss open.
    (void)fsync(directory.Get());
    if (!wholeLock)
        (void)flock(scratch.Get(), LOCK_UN);
    int moved = 0;
    do
        moved = dup2(scratch.Get(), fd);
    while (moved < 0 && (errno == EINTR || errno == EBUSY));
    (void)fcntl(fd, F_SETFD, descriptorFlags);
    // A record lock of the process goes when any of its descriptors of the
    // file closes, the scratch one as well: taken again after that. Another
    // process can take the new file first; the bytes are saved all the same.
    scratch.Close();
    for (const HeldLock& lock : locks)
        if (lock.kind == HeldLock::Kind::Process)
            (void)TakeLock(fd, lock);
    return Outcome::Replaced;
}

// For a file with no name to rename over.
bool ReplaceInPlace(int fd, std::string_view contents)
{
    // Kept to put back should a write fail half-way; a descriptor that
    // cannot read saves without that.
    std::string old;
    const bool canRestore = ReadDescriptorFile(fd, old);
    const auto length = static_cast<off_t>(contents.size());
    if (length > 0 && !Reserve(fd, length))
        return false;
    if (WriteAll(fd, contents) && ftruncate(fd, length) == 0)
        return fsync(fd) == 0;
    if (canRestore && WriteAll(fd, old))
        (void)ftruncate(fd, static_cast<off_t>(old.size()));
    return false;
}

} // namespace

bool ReadDescriptorFile(int fd, std::string& contents)
{
    contents.clear();
    char buffer[65536];
    for (;;)
    {
        const ssize_t count = pread(fd, buffer, sizeof buffer, static_cast<off_t>(contents.size()));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return false;
        if (count == 0)
            return true;
        contents.append(buffer, static_cast<size_t>(count));
    }
}

bool ReplaceDescriptorFile(int fd, std::string_view contents)
{
    const int statusFlags = fcntl(fd, F_GETFL);
    if (statusFlags < 0 || (statusFlags & O_ACCMODE) == O_RDONLY)
        return false;
    switch (ReplaceByRename(fd, statusFlags, contents))
    {
        case Outcome::Replaced:
            return true;
        case Outcome::Failed:
            return false;
        case Outcome::NoName:
            break;
    }
    return ReplaceInPlace(fd, contents);
}

void SetDescriptorWriter(DescriptorWriter writer)
{
    g_writer = writer != nullptr ? writer : pwrite;
}
