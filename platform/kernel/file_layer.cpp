// crvfile: local paths opened for the viewer.

#include "call_log_p.h"
#include "crvfile.h"
#include "held_file_p.h"

#include <standin_names.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using crv::Out;
using crv::Ptr;
using crv::Record;
using crv::Str;

namespace
{

// Opens without following the path into a FIFO's wait, and keeps it only
// when it is a regular file.
int OpenRegular(const char* path, int flags, mode_t mode, struct stat& info)
{
    int fd = ::open(StandInNameToFileSystem(path).c_str(), flags | O_CLOEXEC | O_NONBLOCK, mode);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

} // namespace

extern "C" {

int ifs_isIFS(const char* name)
{
    Record("ifs_isIFS", Str{name});
    return 0;
}

FsmFile* fsm_open(const char* name, int flags)
{
    Record("fsm_open", Str{name}, flags);
    if (!name || (flags != 0 && flags != FSM_UNTRANSLATED))
        return nullptr;
    size_t length = strnlen(name, sizeof(FsmFileInfo::path));
    if (length == 0 || length == sizeof(FsmFileInfo::path))
        return nullptr;
    struct stat info;
    // A document's file is the one the kernel holds while it reads it: a
    // file that took the name's place since is not the document.
    const std::shared_ptr<const crv::CHeldFile> held = crv::HeldFileOfLoad(name);
    int fd = -1;
    if (held)
    {
        fd = ::fcntl(held->Descriptor(), F_DUPFD_CLOEXEC, 0);
        if (fd >= 0 && ::fstat(fd, &info) != 0)
        {
            ::close(fd);
            fd = -1;
        }
    }
    else
    {
        fd = OpenRegular(name, O_RDONLY, 0, info);
    }
    if (fd < 0)
        return nullptr;
    auto* file = new (std::nothrow) FsmFile{flags, fd, nullptr};
    auto* fileInfo = new (std::nothrow) FsmFileInfo{int64_t(info.st_size), {}};
    if (!file || !fileInfo)
    {
        delete file;
        delete fileInfo;
        ::close(fd);
        return nullptr;
    }
    std::strncpy(fileInfo->path, name, sizeof fileInfo->path - 1);
    file->info = fileInfo;
    return file;
}

int fsm_close(FsmFile* file)
{
    Record("fsm_close", Ptr{file});
    if (!file)
        return 0;
    ::close(file->handle);
    delete file->info;
    delete file;
    return 1;
}

FssStream* fss_fopen(const char* path, const char* mode)
{
    Record("fss_fopen", Str{path}, Str{mode});
    if (!path || !mode)
        return nullptr;
    std::string m = mode;
    int flags;
    if (m == "r")
        flags = O_RDONLY;
    else if (m == "r+")
        flags = O_RDWR;
    else if (m == "w+")
        flags = O_RDWR | O_CREAT;
    else
        return nullptr;
    struct stat info;
    int fd = OpenRegular(path, flags, 0666, info);
    if (fd < 0)
        return nullptr;
    // "w+" empties the file, and only once it is known to be a regular one.
    if (m == "w+" && ::ftruncate(fd, 0) != 0)
    {
        ::close(fd);
        return nullptr;
    }
    FILE* file = ::fdopen(fd, m.c_str());
    if (!file)
    {
        ::close(fd);
        return nullptr;
    }
    auto* stream = new (std::nothrow) FssStream{file};
    if (!stream)
        std::fclose(file);
    return stream;
}

int fss_fclose(FssStream* stream)
{
    Record("fss_fclose", Ptr{stream});
    if (!stream)
        return 0;
    int result = std::fclose(stream->file);
    delete stream;
    return result == 0;
}

} // extern "C"
