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
#include <fcntl.h>
#include <initializer_list>
#include <random>
#include <string>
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

int GetScratchDirectory(size_t size, char* buffer)
{
    if (size == 0)
        return 0;
    std::memset(buffer, 0, size);
    char temporary[kPathBytes];
    if (!GetTempDirectory(sizeof temporary, temporary))
        return 0;
    // Never the temporary directory itself: what a killed process left
    // there could not be told from anyone else's.
    const std::string folder = StandInScratchFolder();
    if (folder.empty() || folder.size() + 1 >= size)
        return 0;
    std::memcpy(buffer, folder.c_str(), folder.size());
    buffer[folder.size()] = kAddedSeparator;
    return 1;
}

void RemoveEmptyScratchDirectory()
{
    StandInRemoveEmptyScratchFolder();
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
