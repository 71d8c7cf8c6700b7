// Paths, temporary files and the environment.

#include "paths.h"

#include <standin_process.h>
#include <windows.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <initializer_list>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

constexpr char kAddedSeparator = '/';
constexpr size_t kEnvBytes = 1024;
// Names tried before MakeUniqueFileName gives up: only a directory that is
// nearly full of our names, or one we may not write, runs out of them.
constexpr int kNameAttempts = 256;

// The character classes of paths. A NUL counts as in every set (a test of
// the character after the end of a string succeeds); the searches stop
// before it.
struct CharSet
{
    const char* members;

    bool Has(char c) const { return c == '\0' || std::strchr(members, c) != nullptr; }
    // First character of s in the set, or null.
    char* First(char* s) const
    {
        for (; *s != '\0'; ++s)
            if (Has(*s))
                return s;
        return nullptr;
    }
    // Last character of s in the set, or null.
    char* Last(char* s) const
    {
        char* found = nullptr;
        for (; *s != '\0'; ++s)
            if (Has(*s))
                found = s;
        return found;
    }
};

constexpr CharSet kSeparators{"\\/"};
constexpr CharSet kExtensionMark{"."};

// Copies at most size - 1 characters of [begin, begin + length) and
// terminates; false when the text had to be cut.
bool CopyCut(char* out, size_t size, const char* begin, size_t length)
{
    bool fits = length < size;
    if (out == nullptr)
        return fits;
    if (!fits)
        length = size - 1;
    std::memcpy(out, begin, length);
    out[length] = '\0';
    return fits;
}

bool IsDriveLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The '(' that opens the archive member a path names: the last ".zip(" or
// ".dwf(" (any case), when the path ends with ')'. Null for any other path.
char* ArchiveMemberMark(char* path)
{
    size_t length = std::strlen(path);
    if (length == 0 || path[length - 1] != ')')
        return nullptr;
    char* mark = nullptr;
    for (const char* archive : {".zip(", ".dwf("})
        for (const char* at = FindNoCase(path, archive); at != nullptr; at = FindNoCase(at + 1, archive))
            if (mark == nullptr || at + 4 > mark)
                mark = const_cast<char*>(at) + 4;
    return mark;
}

void Clear(char* buffer, size_t size)
{
    if (buffer != nullptr)
        std::memset(buffer, 0, size);
}

// SplitPathEx; false when the path does not fit a working path (every part
// empty) or a part was cut to its buffer.
bool SplitParts(const char* path, char* drive, char* dir, char* name, char* ext)
{
    Clear(drive, kDriveBytes);
    Clear(dir, kDirBytes);
    Clear(name, kNameBytes);
    Clear(ext, kExtBytes);
    if (path == nullptr || *path == '\0')
        return true;
    // A path cut to fit would name another file.
    char work[kPathBytes] = {};
    if (!CopyCut(work, sizeof work, path, std::strlen(path)))
        return false;
    char* rest = work;
    bool fits = true;

    if (IsDriveLetter(rest[0]) && rest[1] == ':')
    {
        fits &= CopyCut(drive, kDriveBytes, rest, 2);
        rest += 2;
    }

    // set.zip(sheet1.dwf): the directory is the archive's, name and
    // extension are those of the member's last part.
    char* file = rest;
    if (char* mark = ArchiveMemberMark(rest))
    {
        rest[std::strlen(rest) - 1] = '\0';
        *mark = '\0';
        file = mark + 1;
        if (char* separator = kSeparators.Last(file))
            file = separator + 1;
    }
    if (char* separator = kSeparators.Last(rest))
    {
        fits &= CopyCut(dir, kDirBytes, rest, size_t(separator - rest) + 1);
        if (file == rest)
            file = separator + 1;
    }

    char* dot = kExtensionMark.Last(file);
    if (dot == nullptr)
        return CopyCut(name, kNameBytes, file, std::strlen(file)) && fits;
    fits &= CopyCut(name, kNameBytes, file, size_t(dot - file));
    return CopyCut(ext, kExtBytes, dot, std::strlen(dot)) && fits;
}

bool EndsWith(const std::string& s, const CharSet& set)
{
    return !s.empty() && set.Has(s.back());
}

bool Fits(const std::string& s, size_t size)
{
    return s.size() < size;
}

} // namespace

int PathEnvInsert(const char* directory, int front)
{
    std::string old;
    DWORD needed = GetEnvironmentVariableA("PATH", nullptr, 0);
    if (needed != 0)
    {
        old.resize(needed);
        DWORD length = GetEnvironmentVariableA("PATH", old.data(), needed);
        old.resize(length < needed ? length : 0);
    }
    std::string value;
    try
    {
        value = front ? std::string(directory) + ";" + old : old + ";" + directory;
    }
    catch (const std::bad_alloc&)
    {
        return 0;
    }
    return SetEnvironmentVariableA("PATH", value.c_str()) ? 1 : 0;
}

void SplitPathEx(const char* path, char* drive, char* dir, char* name, char* ext)
{
    SplitParts(path, drive, dir, name, ext);
}

int JoinPathParts(char* out, const char* drive, const char* dir, const char* name, const char* ext)
{
    std::string path;
    if (drive != nullptr && *drive != '\0')
    {
        path += drive;
        if (path.back() != ':')
            path += ':';
    }
    if (dir != nullptr && *dir != '\0')
    {
        path += dir;
        if (!EndsWith(path, kSeparators))
            path += kAddedSeparator;
    }
    if (name != nullptr && *name != '\0')
        path += kSeparators.Has(name[0]) ? name + 1 : name;
    if (!path.empty() && path.back() == '.')
        path.pop_back();
    if (ext != nullptr && *ext != '\0' && std::strcmp(ext, ".") != 0)
    {
        if (ext[0] != '.')
            path += '.';
        path += ext;
    }
    if (!Fits(path, kPathBytes))
    {
        out[0] = '\0';
        return 0;
    }
    std::memcpy(out, path.c_str(), path.size() + 1);
    return 1;
}

int MergePath(char* out, const char* path, const char* drive, const char* dir, const char* name,
              const char* ext)
{
    char ownDrive[kDriveBytes];
    char ownDir[kDirBytes];
    char ownName[kNameBytes];
    char ownExt[kExtBytes];
    if (!SplitParts(path, ownDrive, ownDir, ownName, ownExt))
    {
        out[0] = '\0';
        return 0;
    }
    return JoinPathParts(out, drive != nullptr ? drive : ownDrive, dir != nullptr ? dir : ownDir,
                         name != nullptr ? name : ownName, ext != nullptr ? ext : ownExt);
}

const char* GetEnvString(const char* name)
{
    static char buffer[kEnvBytes];
    DWORD length = GetEnvironmentVariableA(name, buffer, DWORD(sizeof buffer));
    if (length == 0 || length >= sizeof buffer)
        return nullptr;
    return buffer;
}

int GetTempDirectory(size_t size, char* buffer)
{
    if (size == 0)
        return 0;
    std::memset(buffer, 0, size);
    // A result as large as the buffer is the size it would need, not a path.
    DWORD length = GetTempPathA(DWORD(size), buffer);
    if (length != 0 && length < size)
        return 1;
    std::memset(buffer, 0, size);
    for (const char* variable : {"ZEM_TMP", "TMP", "TEMP"})
        if (const char* value = GetEnvString(variable))
        {
            // A cut value would name another directory.
            if (std::strlen(value) >= size)
                continue;
            std::strcpy(buffer, value);
            return 1;
        }
    return 0;
}

int MakeUniqueFileName(char* out, const char* directory, const char* extension)
{
    out[0] = '\0';
    // The name must stay in the directory.
    if (std::strpbrk(extension, "\\/") != nullptr)
        return 0;
    std::string prefix = directory;
    if (!prefix.empty() && !EndsWith(prefix, kSeparators))
        prefix += kAddedSeparator;

    // Names others cannot foresee, and a file made exclusively, so that no
    // file or link planted under the name is ever written through.
    std::random_device source;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt)
    {
        uint32_t n = uint32_t(source());
        char candidate[kPathBytes];
        int length = std::snprintf(candidate, sizeof candidate, "%s%lx.%s", prefix.c_str(),
                                   static_cast<unsigned long>(n), extension);
        if (length < 0 || size_t(length) >= sizeof candidate)
            return 0;
        int fd = ::open(candidate, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0)
        {
            ::close(fd);
            std::memcpy(out, candidate, size_t(length) + 1);
            return 1;
        }
        if (errno != EEXIST)
            return 0;
    }
    return 0;
}

namespace
{

// When the process started, in clock ticks since boot (field 22 of
// /proc/<pid>/stat): with the pid it names one process, whatever pid is
// given out again later. 0 when the process does not run.
unsigned long long ProcessStart(long pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return 0;
    // The command name in brackets may hold blanks and brackets itself.
    const size_t close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    const char* at = line.c_str() + close + 1;
    // The state is field 3; the start time field 22.
    for (int field = 3; field < 22 && *at != '\0'; ++field)
    {
        while (*at == ' ')
            ++at;
        while (*at != ' ' && *at != '\0')
            ++at;
    }
    char* end = nullptr;
    const unsigned long long start = std::strtoull(at, &end, 10);
    return end != at ? start : 0;
}

// A folder of this user's that no one else may enter, made when missing;
// false when the name is something else, or another's.
bool PrivateDirectory(const std::string& path, bool* made)
{
    *made = ::mkdir(path.c_str(), 0700) == 0;
    if (!*made && errno != EEXIST)
        return false;
    struct stat status = {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::getuid() &&
           (status.st_mode & 077) == 0;
}

// The pid and start time a process folder's name gives; false for any
// other name (the folder holds the single-instance sockets too).
bool ParseProcessFolder(const char* name, long* pid, unsigned long long* start)
{
    if (!std::isdigit(static_cast<unsigned char>(name[0])))
        return false;
    char* end = nullptr;
    *pid = std::strtol(name, &end, 10);
    if (*end != '-' || !std::isdigit(static_cast<unsigned char>(end[1])))
        return false;
    const char* ticks = end + 1;
    *start = std::strtoull(ticks, &end, 10);
    return *end == '\0' && *pid > 0;
}

// Removes the folders of processes that no longer run, with the files
// they left; links are removed, never followed.
void RemoveStaleProcessFolders(const std::string& root)
{
    const int rootFd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (rootFd < 0)
        return;
    DIR* folders = ::fdopendir(rootFd);
    if (folders == nullptr)
    {
        ::close(rootFd);
        return;
    }
    while (const dirent* entry = ::readdir(folders))
    {
        long pid = 0;
        unsigned long long start = 0;
        if (!ParseProcessFolder(entry->d_name, &pid, &start) || ProcessStart(pid) == start)
            continue;
        const int folderFd = ::openat(rootFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folderFd < 0)
            continue;
        struct stat status = {};
        DIR* files =
            ::fstat(folderFd, &status) == 0 && status.st_uid == ::getuid() ? ::fdopendir(folderFd) : nullptr;
        if (files == nullptr)
        {
            ::close(folderFd);
            continue;
        }
        while (const dirent* file = ::readdir(files))
            if (std::strcmp(file->d_name, ".") != 0 && std::strcmp(file->d_name, "..") != 0)
                ::unlinkat(folderFd, file->d_name, 0);
        ::closedir(files);
        ::unlinkat(rootFd, entry->d_name, AT_REMOVEDIR);
    }
    ::closedir(folders);
}

std::string ProcessFolderName()
{
    const long pid = long(::getpid());
    return std::to_string(pid) + "-" + std::to_string(ProcessStart(pid));
}

// The temporary directory (ending with its separator), the user's folder
// in it and this process's folder in that; false when there is no
// temporary directory.
bool ScratchFolders(std::string* directory, std::string* root, std::string* own)
{
    char temporary[kPathBytes];
    if (!GetTempDirectory(sizeof temporary, temporary))
        return false;
    *directory = temporary;
    if (!EndsWith(*directory, kSeparators))
        *directory += kAddedSeparator;
    *root = *directory + StandInUserTempFolderName();
    *own = *root + kAddedSeparator + ProcessFolderName();
    return true;
}

} // namespace

int GetScratchDirectory(size_t size, char* buffer)
{
    if (size == 0)
        return 0;
    // Without a private folder of its own the process uses the temporary
    // directory itself.
    std::string directory, root, own;
    if (!ScratchFolders(&directory, &root, &own))
    {
        std::memset(buffer, 0, size);
        return 0;
    }
    bool made = false;
    if (PrivateDirectory(root, &made) && PrivateDirectory(own, &made) && own.size() + 1 < size)
    {
        if (made)
            RemoveStaleProcessFolders(root);
        directory = own + kAddedSeparator;
    }
    if (directory.size() >= size)
    {
        std::memset(buffer, 0, size);
        return 0;
    }
    std::memcpy(buffer, directory.c_str(), directory.size() + 1);
    return 1;
}

void RemoveEmptyScratchDirectory()
{
    std::string directory, root, own;
    if (ScratchFolders(&directory, &root, &own))
        ::rmdir(own.c_str());
}

int MakeTempFilePath(size_t size, const char* extension, char* out)
{
    if (size == 0)
        return 0;
    std::memset(out, 0, size);
    char directory[kPathBytes];
    if (!GetScratchDirectory(sizeof directory, directory))
        return 0;
    char path[kPathBytes];
    if (!MakeUniqueFileName(path, directory, extension))
        return 0;
    if (std::strlen(path) >= size)
    {
        // The caller could not be told where the file is: take it back.
        ::unlink(path);
        return 0;
    }
    std::strcpy(out, path);
    return 1;
}

const char* FindNoCase(const char* str, const char* text)
{
    size_t textLength = std::strlen(text);
    size_t strLength = std::strlen(str);
    if (textLength > strLength)
        return nullptr;
    for (size_t at = 0; at + textLength <= strLength; ++at)
    {
        size_t i = 0;
        while (i < textLength && std::tolower(static_cast<unsigned char>(str[at + i])) ==
                                     std::tolower(static_cast<unsigned char>(text[i])))
            ++i;
        if (i == textLength)
            return str + at;
    }
    return nullptr;
}

std::vector<std::string> HybridCompanionNames(const char* ini, const char* drawing)
{
    std::string list;
    for (const char* key : {"RCADRef", "CADOvlRes", "CADOverlay"})
    {
        char value[256] = {};
        GetPrivateProfileStringA("CadHybrid", key, "", value, sizeof value, ini);
        if (value[0] == '\0')
            continue;
        if (!list.empty())
            list += ',';
        list += value;
    }
    char base[kNameBytes] = {};
    SplitPathEx(drawing, nullptr, nullptr, base, nullptr);
    // The extensions, each taken whole.
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= list.size())
    {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos)
            comma = list.size();
        const std::string extension = list.substr(start, comma - start);
        start = comma + 1;
        if (!extension.empty())
            names.push_back(std::string(base) + "." + extension);
    }
    return names;
}
