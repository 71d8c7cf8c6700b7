// The last error of each thread, the texts of the error codes this layer
// returns, the error mode and trace output.

#include "kernel_p.h"
#include "standin_names.h"
#include "standin_process.h"
#include "winbase.h"
#include "winerror.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

// Each thread has its own last error, which starts at ERROR_SUCCESS.
thread_local DWORD lastError = ERROR_SUCCESS;
// Atomic so that concurrent calls to SetErrorMode each get back a distinct previous mode.
std::atomic<UINT> errorMode{0};

struct ErrorText
{
    DWORD code;
    const char* text;
};

const ErrorText kErrorTexts[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, "The function is not valid here."},
    {ERROR_FILE_NOT_FOUND, "The file cannot be found."},
    {ERROR_PATH_NOT_FOUND, "The path cannot be found."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is not valid."},
    {ERROR_NOT_ENOUGH_MEMORY, "There is not enough memory to complete this command."},
    {ERROR_BAD_FORMAT, "The file is not in the format expected."},
    {ERROR_INVALID_DATA, "The data is not valid."},
    {ERROR_OUTOFMEMORY, "There is not enough memory to complete this operation."},
    {ERROR_WRITE_FAULT, "The device cannot be written to."},
    {ERROR_NOT_SUPPORTED, "The request is not supported."},
    {ERROR_DISK_FULL, "There is not enough space on the disk."},
    {ERROR_INVALID_PARAMETER, "A parameter is not valid."},
    {ERROR_INSUFFICIENT_BUFFER, "The buffer is too small for the data."},
    {ERROR_INVALID_NAME, "The file name, directory name or volume label is not valid."},
    {ERROR_MOD_NOT_FOUND, "The library cannot be found or loaded."},
    {ERROR_PROC_NOT_FOUND, "The library has no entry point of that name."},
    {ERROR_BAD_PATHNAME, "The path is not valid."},
    {ERROR_ENVVAR_NOT_FOUND, "The environment variable is not set."},
    {ERROR_FILENAME_EXCED_RANGE, "The file name is too long."},
    {ERROR_MORE_DATA, "More data is available than the buffer holds."},
    {ERROR_NO_MORE_ITEMS, "There are no more items."},
    {ERROR_MR_MID_NOT_FOUND, "There is no text for this message number."},
    {ERROR_INVALID_FLAGS, "The flags are not valid."},
    {ERROR_BADDB, "The registry file is damaged; it has been left as it is."},
    {ERROR_BADKEY, "The registry key is not valid."},
    {ERROR_CANTOPEN, "The registry file cannot be opened."},
    {ERROR_CANTREAD, "The registry file cannot be read."},
    {ERROR_CANTWRITE, "The registry file cannot be written."},
    {ERROR_REGISTRY_CORRUPT, "The registry is damaged."},
    {ERROR_KEY_DELETED, "The registry key has been deleted."},
    {ERROR_NO_UNICODE_TRANSLATION, "The text holds bytes or characters that the target encoding cannot express."},
    {ERROR_NONE_MAPPED, "No mapping between account names and security IDs was done."},
    {ERROR_INVALID_WINDOW_HANDLE, "The window handle is not valid."},
    {ERROR_INVALID_MENU_HANDLE, "The menu handle is not valid."},
    {ERROR_INVALID_ACCEL_HANDLE, "The accelerator table handle is not valid."},
    {ERROR_CANNOT_FIND_WND_CLASS, "The window class cannot be found."},
    {ERROR_WINDOW_OF_OTHER_THREAD, "The window belongs to another thread."},
    {ERROR_CLASS_ALREADY_EXISTS, "The window class already exists."},
    {ERROR_TIMEOUT, "The wait ended before the operation completed."},
    {ERROR_RESOURCE_DATA_NOT_FOUND, "The file holds no resources of this kind."},
    {ERROR_RESOURCE_TYPE_NOT_FOUND, "The module has no resources of this type."},
    {ERROR_RESOURCE_NAME_NOT_FOUND, "The module has no resource of this name."},
};

const char* TextOf(DWORD code)
{
    // A linear search of the table; a code that is not listed gives null.
    for (const ErrorText& entry : kErrorTexts)
    {
        if (entry.code == code)
        {
            return entry.text;
        }
    }
    return nullptr;
}

} // namespace

DWORD WINAPI GetLastError()
{
    return lastError;
}

void WINAPI SetLastError(DWORD errorCode)
{
    lastError = errorCode;
}

// Trace text reaches nobody unless someone listens, as on Windows without a
// debugger: KEPLAN_TRACE set to anything but "" or "0" sends it to the
// standard error stream.
void WINAPI OutputDebugStringA(LPCSTR text)
{
    // The variable is read on every call, so changing it takes effect at once. The text is written
    // as given, with no newline added.
    const char* listener = std::getenv("KEPLAN_TRACE");
    if (text != nullptr && listener != nullptr && *listener != '\0' && std::strcmp(listener, "0") != 0)
        std::fputs(text, stderr);
}

UINT WINAPI SetErrorMode(UINT mode)
{
    return errorMode.exchange(mode);
}

DWORD WINAPI FormatMessageA(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPSTR buffer, DWORD size, void*)
{
    // Only system message texts are served, and source, language and arguments are ignored.
    // FROM_SYSTEM must be set, FROM_STRING and FROM_HMODULE must be clear, and buffer must not be
    // null.
    if ((flags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 || (flags & (FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_HMODULE)) != 0 ||
        buffer == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const char* text = TextOf(messageId);
    if (text == nullptr)
    {
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    // For example, "Access is denied." is 17 characters; with "\r\n" the length is 19, so a
    // caller's buffer needs a size of at least 20.
    std::string message = std::string(text) + "\r\n";
    DWORD length = static_cast<DWORD>(message.size());
    if ((flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0)
    {
        // In this mode, buffer holds the address of the caller's pointer. calloc zeroes the block,
        // which supplies the terminator, and LocalFree releases it.
        size_t bytes = std::max<size_t>(size, length + 1);
        char* copy = static_cast<char*>(std::calloc(bytes, 1));
        if (copy == nullptr)
        {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        std::memcpy(copy, message.data(), length);
        *reinterpret_cast<LPSTR*>(buffer) = copy;
        return length;
    }
    // The size must exceed the length, leaving room for the terminator.
    if (size <= length)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, message.c_str(), length + 1);
    return length;
}

HLOCAL WINAPI LocalFree(HLOCAL memory)
{
    std::free(memory);
    // Returning null reports success.
    return nullptr;
}

std::string StandInFileOpenProblem(const char* path)
{
    struct stat info = {};
    const std::string onDisk = path != nullptr ? StandInNameToFileSystem(path) : std::string();
    if (path != nullptr && ::stat(onDisk.c_str(), &info) == 0)
    {
        // A folder or a pipe is told before it is opened: opening a pipe
        // waits for a writer.
        if (S_ISDIR(info.st_mode))
            return "it is a folder, not a file";
        if (!S_ISREG(info.st_mode))
            return "it is not a regular file";
        // A trial open checks read access and is closed at once. An empty result means the file
        // can be opened.
        if (FILE* file = std::fopen(onDisk.c_str(), "rb"))
        {
            std::fclose(file);
            return std::string();
        }
    }
    else if (path == nullptr || path[0] == '\0')
    {
        // A null or empty path is reported as not found, whatever errno held.
        errno = ENOENT;
    }
    // errno comes from the failed stat or fopen above, and it selects the reason text.
    switch (errno)
    {
        case ENOENT:
        case ENOTDIR:
            return "the file was not found";
        case ENAMETOOLONG:
            return "the name is too long";
        case EACCES:
        case EPERM:
            return "access to the file is denied";
        default:
            return std::strerror(errno);
    }
}
