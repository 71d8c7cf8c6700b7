// Temporary file names, as the viewer makes them: random hexadecimal names
// in the system's temporary directory, else the one ZEM_TMP, TMP or TEMP
// names.

#include "temp_files.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <unistd.h>

namespace dwf
{

namespace
{
constexpr size_t kEnvBytes = 1024;
constexpr size_t kPathBytes = 260;
} // namespace

const char* GetEnvString(const char* name)
{
    static char buffer[kEnvBytes];
    // When the buffer is too small, the API returns the size it needs, counting the terminator. A
    // length of 1024 or more therefore means the value did not fit.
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
    // The API returns the path length, or the size it needs when the buffer is too small. Only a
    // path that fits is taken.
    DWORD length = GetTempPathA(DWORD(size), buffer);
    if (length != 0 && length < size)
        return 1;
    std::memset(buffer, 0, size);
    // Otherwise the first set variable, in this order, is copied. The zeroed buffer and the size
    // minus 1 keep it terminated and cut long values.
    for (const char* name : {"ZEM_TMP", "TMP", "TEMP"})
        if (const char* value = GetEnvString(name))
        {
            std::strncpy(buffer, value, size - 1);
            return 1;
        }
    return 0;
}

void MakeUniqueFileName(char* out, const char* directory, const char* extension)
{
    // The generator is reseeded from the clock on each call, so calls within the same second draw
    // the same sequence.
    std::srand(unsigned(std::time(nullptr)));
    do
    {
        uint32_t first = uint32_t(std::rand());
        // The name is the product of two draws, printed in lowercase hex after the directory. New
        // draws are made while a file of that name exists.
        uint32_t n = first * uint32_t(std::rand());
        std::snprintf(out, kPathBytes, "%s%lx.%s", directory, static_cast<unsigned long>(n), extension);
    } while (::access(out, F_OK) == 0);
}

int MakeTempFilePath(size_t size, const char* extension, char* out)
{
    std::memset(out, 0, size);
    char directory[kPathBytes];
    if (!GetTempDirectory(sizeof directory, directory))
        return 0;
    char path[kPathBytes];
    MakeUniqueFileName(path, directory, extension);
    // The copy is cut to size minus 1 characters and stays terminated, because out was zeroed
    // first.
    std::strncpy(out, path, size - 1);
    return 1;
}

} // namespace dwf
