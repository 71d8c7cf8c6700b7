// The environment, search paths, the temporary and working directories, and
// the small file helpers of the C run-time library.

#include "kernel_p.h"
#include "msvcrt.h"
#include "standin_names.h"
#include "standin_process.h"
#include "winbase.h"
#include "winerror.h"

#include <pwd.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfenv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

namespace win32kernel
{

namespace
{

// Built on first use so it exists before any caller locks it. It is shared by GetEnv and
// SetEnvironmentVariableA, so a read never overlaps a setenv or unsetenv.
std::mutex& EnvironmentMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

std::optional<std::string> GetEnv(const char* name)
{
    // The value is copied into a std::string while the lock is held, because a later setenv may
    // replace the text that getenv's pointer refers to. An unset variable gives nullopt; a
    // variable set to "" gives an empty string.
    std::lock_guard<std::mutex> lock(EnvironmentMutex());
    const char* value = std::getenv(name);
    if (value == nullptr)
    {
        return std::nullopt;
    }
    return std::string(value);
}

namespace
{

// Where the process started, taken before anything could move it: the
// loader's name of the program may be relative to it.
const std::string g_startDirectory = []
{
    char directory[PATH_MAX];
    // Empty when getcwd fails, for example when the folder was removed. LoaderProgramPath checks
    // for that before joining a relative name.
    return getcwd(directory, sizeof directory) != nullptr ? std::string(directory) : std::string();
}();

// The program's file as the loader was given it (AT_EXECFN), made absolute
// against the start's directory, its links resolved as /proc/self/exe
// resolves them; empty, with why in reason, when it leads to no file.
std::string LoaderProgramPath(std::string& reason)
{
    // getauxval returns 0 when the entry is absent, and that arrives here as a null pointer.
    const char* given = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    if (given == nullptr || given[0] == '\0')
    {
        reason = "the loader names no program file";
        return std::string();
    }
    std::string path = given;
    if (path[0] != '/')
    {
        if (g_startDirectory.empty())
        {
            reason = "the loader names the program " + path + " in a folder that was removed before it started";
            return std::string();
        }
        // A relative loader name is joined to the start folder. For example, "bin/app" started in
        // "/home/u" becomes "/home/u/bin/app".
        path = g_startDirectory + "/" + path;
    }
    // Given a null second argument, realpath allocates its result with malloc, which is why it is
    // freed after being copied.
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
    {
        reason = "the program file the loader names, " + path + ", is gone";
        return std::string();
    }
    path = resolved;
    std::free(resolved);
    return path;
}

} // namespace

std::string ProgramPath()
{
    std::string path(4096, '\0');
    ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    // readlink adds no terminator and cuts silently at the buffer's size. A length equal to 4096
    // may be cut off, so only a length strictly below it is trusted.
    if (length > 0 && static_cast<size_t>(length) < path.size())
    {
        path.resize(static_cast<size_t>(length));
        return path;
    }
    // No /proc (a sandbox that does not mount it, say).
    std::string reason;
    path = LoaderProgramPath(reason);
    // The static flag means the warning is printed at most once per process, even though
    // ProgramDirectory and StandardSearchDirectories call this again on each use.
    static std::once_flag said;
    if (path.empty())
    {
        std::call_once(said,
                       [&]
                       {
                           std::fprintf(stderr,
                                        "keplan: the program's own folder cannot be found: /proc/self/exe "
                                        "cannot be read and %s; the settings and libraries beside the "
                                        "program are not found\n",
                                        reason.c_str());
                           std::fflush(stderr);
                       });
    }
    return path;
}

std::string ProgramDirectory()
{
    std::string path = ProgramPath();
    size_t slash = path.rfind('/');
    // The trailing slash is kept so that a file name can be appended directly. For example,
    // "/opt/app/bin/viewer" gives "/opt/app/bin/". An empty program path gives "".
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::vector<std::string> AbsoluteDirectories(const std::string& list)
{
    std::vector<std::string> directories;
    size_t start = 0;
    // Both ';' and ':' split entries. Only absolute entries are kept, each ending with '/'.
    // Looping while start <= size lets a trailing separator produce a last, empty entry, which is
    // dropped. For example, "/usr/bin:rel;/opt/x/" gives "/usr/bin/" and "/opt/x/".
    while (start <= list.size())
    {
        size_t end = list.find_first_of(";:", start);
        if (end == std::string::npos)
        {
            end = list.size();
        }
        std::string entry = list.substr(start, end - start);
        if (!entry.empty() && entry[0] == '/')
        {
            if (entry.back() != '/')
            {
                entry += '/';
            }
            directories.push_back(entry);
        }
        start = end + 1;
    }
    return directories;
}

std::vector<std::string> StandardSearchDirectories()
{
    // The order sets search priority in SearchPathA: the program's own folder comes first, then
    // each absolute PATH entry in turn.
    std::vector<std::string> directories;
    std::string program = ProgramDirectory();
    if (!program.empty())
    {
        directories.push_back(program);
    }
    for (std::string& directory : AbsoluteDirectories(GetEnv("PATH").value_or(std::string())))
    {
        directories.push_back(std::move(directory));
    }
    return directories;
}

bool IsFile(const std::string& path)
{
    struct stat info;
    // stat follows links, and anything that is not a directory counts as a file, devices and pipes
    // included.
    return stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool ReadFileAt(int fd, uint64_t offset, void* out, size_t count)
{
    // True only when every requested byte was read. A short read at end of file counts as failure.
    return StandInReadAt(fd, offset, out, count) == count;
}

DWORD CopyOrMeasure(const std::string& text, LPSTR buffer, DWORD size)
{
    // On success this returns the length without the terminator; when the buffer is missing or too
    // small, it returns the size needed including the terminator. For example, "abc" with size 3
    // returns 4 and writes nothing; with size 4 it writes 4 bytes and returns 3.
    if (buffer == nullptr || text.size() >= size)
    {
        return static_cast<DWORD>(text.size() + 1);
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

DWORD CopyCut(const std::string& text, LPSTR buffer, DWORD size)
{
    if (buffer == nullptr || size == 0)
    {
        return 0;
    }
    // The copy is cut to fit and always terminated. For example, "hello" with size 3 gives "he"
    // and returns 2.
    size_t count = std::min<size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
    return static_cast<DWORD>(count);
}

std::string Lower(std::string text)
{
    for (char& c : text)
    {
        // Each char is cast to unsigned char first, because passing a negative char to tolower is
        // undefined.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

bool EqualNoCase(const std::string& a, const std::string& b)
{
    // Unequal lengths return at once, without lowering either string.
    return a.size() == b.size() && Lower(a) == Lower(b);
}

} // namespace win32kernel

namespace
{

// Per thread: a hook set on one thread sees only the reads made on that thread.
thread_local StandInReadHook t_readHook = nullptr;

} // namespace

StandInReadHook StandInSetReadHook(StandInReadHook hook)
{
    // The previous hook is returned so that the caller can put it back once finished, which lets
    // hooks nest.
    const StandInReadHook previous = t_readHook;
    t_readHook = hook;
    return previous;
}

size_t StandInReadAt(int descriptor, uint64_t offset, void* into, size_t count)
{
    size_t done = 0;
    // An offset past what off_t holds reads nothing.
    while (done < count && offset + done < uint64_t(INT64_MAX))
    {
        // pread may return fewer bytes than asked. The loop goes on from offset + done until count
        // is reached.
        const ssize_t got = pread(descriptor, static_cast<char*>(into) + done, count - done,
                                  static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
        {
            continue;
        }
        // 0 marks end of file and a negative value any error other than EINTR. Either way the
        // bytes read so far are returned.
        if (got <= 0)
        {
            break;
        }
        done += static_cast<size_t>(got);
    }
    if (t_readHook != nullptr && done > 0)
    {
        // The hook receives the starting offset and only the bytes actually read.
        t_readHook(descriptor, offset, into, done);
    }
    return done;
}

using namespace win32kernel;

DWORD WINAPI GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size)
{
    if (name == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::optional<std::string> value = GetEnv(name);
    if (!value)
    {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    // The success code is set explicitly so a caller can tell an empty value from a missing one.
    // With a nonzero size, an empty value returns 0, just as a missing one does.
    SetLastError(ERROR_SUCCESS);
    return CopyOrMeasure(*value, buffer, size);
}

BOOL WINAPI SetEnvironmentVariableA(LPCSTR name, LPCSTR value)
{
    // Empty names and names holding '=' are rejected here, since setenv would refuse them too.
    if (name == nullptr || *name == '\0' || std::strchr(name, '=') != nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(EnvironmentMutex());
    // A null value removes the variable. The final 1 makes setenv replace an existing value.
    int result = value == nullptr ? unsetenv(name) : setenv(name, value, 1);
    if (result != 0)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    return TRUE;
}

DWORD WINAPI SearchPathA(LPCSTR path, LPCSTR fileName, LPCSTR extension, DWORD bufferLength, LPSTR buffer,
                         LPSTR* filePart)
{
    if (fileName == nullptr || *fileName == '\0')
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string name = fileName;
    // The extension is added only when the last path component has no dot. For example,
    // "a.b/readme" with ".txt" becomes "a.b/readme.txt", while "lib.dll" is left as it is.
    size_t nameStart = name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1;
    if (extension != nullptr && name.find('.', nameStart) == std::string::npos)
    {
        name += extension;
    }
    std::vector<std::string> candidates;
    if (name[0] == '/')
    {
        candidates.push_back(name);
    }
    else
    {
        // A null path searches the program folder and then PATH. Each directory ends with '/', so
        // it can be joined directly to the name.
        std::vector<std::string> directories =
            path == nullptr ? StandardSearchDirectories() : AbsoluteDirectories(path);
        for (const std::string& directory : directories)
        {
            candidates.push_back(directory + name);
        }
    }
    for (const std::string& candidate : candidates)
    {
        // The first candidate that exists and is not a directory wins.
        if (!IsFile(candidate))
        {
            continue;
        }
        DWORD result = CopyOrMeasure(candidate, buffer, bufferLength);
        // filePart is set only when the full name was copied, and it points into the caller's
        // buffer just after the last slash.
        if (filePart != nullptr && result == candidate.size())
        {
            *filePart = buffer + candidate.rfind('/') + 1;
        }
        SetLastError(ERROR_SUCCESS);
        return result;
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
}

DWORD WINAPI GetTempPathA(DWORD bufferLength, LPSTR buffer)
{
    std::string directory = GetEnv("TMPDIR").value_or(std::string());
    // TMPDIR is used only when it is absolute; otherwise /tmp. The result always ends with '/', so
    // "/var/tmp" gives "/var/tmp/".
    if (directory.empty() || directory[0] != '/')
    {
        directory = "/tmp";
    }
    if (directory.back() != '/')
    {
        directory += '/';
    }
    return CopyOrMeasure(directory, buffer, bufferLength);
}

DWORD WINAPI GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer)
{
    // Given a null buffer and size 0, getcwd allocates a buffer of the needed size, which is freed
    // below.
    char* current = getcwd(nullptr, 0);
    if (current == nullptr)
    {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    std::string directory = StandInNameFromFileSystem(current);
    std::free(current);
    return CopyOrMeasure(directory, buffer, bufferLength);
}

// Unlike CopyOrMeasure, both success and a too-small buffer store the length including the
// terminator in *size.
BOOL WINAPI GetUserNameA(LPSTR buffer, LPDWORD size)
{
    if (size == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    long bufferSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when no limit is set, so 16384 bytes are used instead.
    std::vector<char> record(bufferSize > 0 ? static_cast<size_t>(bufferSize) : 16384);
    passwd entry;
    passwd* found = nullptr;
    // getpwuid_r returns 0 with found null when no entry exists for the user, so both cases are
    // checked.
    if (getpwuid_r(geteuid(), &entry, record.data(), record.size(), &found) != 0 || found == nullptr ||
        found->pw_name == nullptr)
    {
        SetLastError(ERROR_NONE_MAPPED);
        return FALSE;
    }
    const std::string name = found->pw_name;
    if (buffer == nullptr || name.size() >= *size)
    {
        *size = static_cast<DWORD>(name.size() + 1);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *size = static_cast<DWORD>(name.size() + 1);
    return TRUE;
}

namespace
{

void CopyPart(const char* begin, const char* end, char* out, size_t size)
{
    // A null out means the caller does not want that part. Text is cut to size - 1 and always
    // terminated.
    if (out == nullptr)
    {
        return;
    }
    size_t count = std::min<size_t>(static_cast<size_t>(end - begin), size - 1);
    std::memcpy(out, begin, count);
    out[count] = '\0';
}

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

} // namespace

void _splitpath(const char* path, char* drive, char* directory, char* name, char* extension)
{
    // For example, "C:\dir/sub\file.tar.gz" splits into "C:", "\dir/sub\", "file.tar" and ".gz".
    // The extension starts at the last dot after the last separator, so ".profile" gives an empty
    // name and ".profile" as the extension.
    const char* p = path == nullptr ? "" : path;
    const char* driveEnd = p;
    if (std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':')
    {
        driveEnd = p + 2;
    }
    CopyPart(p, driveEnd, drive, _MAX_DRIVE);
    const char* end = driveEnd + std::strlen(driveEnd);
    const char* nameStart = driveEnd;
    for (const char* c = driveEnd; c < end; ++c)
    {
        if (IsSeparator(*c))
        {
            nameStart = c + 1;
        }
    }
    CopyPart(driveEnd, nameStart, directory, _MAX_DIR);
    // With no dot, the extension is empty and the whole last component becomes the name.
    const char* dot = end;
    for (const char* c = nameStart; c < end; ++c)
    {
        if (*c == '.')
        {
            dot = c;
        }
    }
    CopyPart(nameStart, dot, name, _MAX_FNAME);
    CopyPart(dot, end, extension, _MAX_EXT);
}

void _makepath(char* path, const char* drive, const char* directory, const char* name, const char* extension)
{
    if (path == nullptr)
    {
        return;
    }
    std::string out;
    if (drive != nullptr && *drive != '\0')
    {
        // Only the drive's first character is used. For example, drive "c", directory "x", name
        // "f" and extension "txt" give "c:x/f.txt".
        out += drive[0];
        out += ':';
    }
    if (directory != nullptr && *directory != '\0')
    {
        out += directory;
        if (!IsSeparator(out.back()))
        {
            out += '/';
        }
    }
    if (name != nullptr)
    {
        out += name;
    }
    if (extension != nullptr && *extension != '\0')
    {
        if (extension[0] != '.')
        {
            out += '.';
        }
        out += extension;
    }
    CopyPart(out.data(), out.data() + out.size(), path, _MAX_PATH);
}

int _access(const char* path, int mode)
{
    // Only bits 2 (write) and 4 (read) are accepted, and 0 asks only whether the file exists. Any
    // other bit, 1 for example, fails with EINVAL.
    if (path == nullptr || (mode & ~6) != 0)
    {
        errno = EINVAL;
        return -1;
    }
    int how = F_OK;
    if ((mode & 2) != 0)
    {
        how |= W_OK;
    }
    if ((mode & 4) != 0)
    {
        how |= R_OK;
    }
    return access(StandInNameToFileSystem(path).c_str(), how);
}

int _unlink(const char* path)
{
    if (path == nullptr)
    {
        errno = EINVAL;
        return -1;
    }
    return unlink(StandInNameToFileSystem(path).c_str());
}

int _fileno(FILE* stream)
{
    return fileno(stream);
}

double _hypot(double x, double y)
{
    return std::hypot(x, y);
}

void _fpreset()
{
    // This restores the default floating-point environment: rounding mode, exception flags and
    // traps.
    std::fesetenv(FE_DFL_ENV);
}
