#include "descriptor_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace
{

bool WriteAll(int fd, std::string_view bytes)
{
    size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t written =
            pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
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
    // Kept to put back should a write fail half-way; a descriptor that
    // cannot read saves without that.
    std::string old;
    const bool canRestore = ReadDescriptorFile(fd, old);
    const auto length = static_cast<off_t>(contents.size());
    if (length > 0 && !Reserve(fd, length))
        return false;
    if (WriteAll(fd, contents) && ftruncate(fd, length) == 0)
        return true;
    if (canRestore && WriteAll(fd, old))
        (void)ftruncate(fd, static_cast<off_t>(old.size()));
    return false;
}
