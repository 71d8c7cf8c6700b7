#pragma once

// One scratch file per target run, for readers that take a path: each input
// is written to it, and it is removed at exit.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

inline const std::string& ScratchPath()
{
    static const std::string path = [] {
        char name[] = "/tmp/keplan_fuzz_XXXXXX";
        int fd = mkstemp(name);
        if (fd >= 0)
            close(fd);
        std::atexit([] { std::remove(ScratchPath().c_str()); });
        return std::string(name);
    }();
    return path;
}

// False when the file cannot be written.
inline bool WriteScratch(const std::uint8_t* data, std::size_t size)
{
    FILE* file = std::fopen(ScratchPath().c_str(), "wb");
    if (!file)
        return false;
    bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}
