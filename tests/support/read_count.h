#pragma once

// The bytes read of one file through the stand-in's read call, by any
// descriptor of it, on this thread while the count lives.

#include <standin_process.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

class CReadCount
{
public:
    explicit CReadCount(const std::string& path)
    {
        struct stat info = {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        s_device = info.st_dev;
        s_inode = info.st_ino;
        s_bytes = 0;
        m_previous = StandInSetReadHook(&Count);
    }
    ~CReadCount() { StandInSetReadHook(m_previous); }
    CReadCount(const CReadCount&) = delete;
    CReadCount& operator=(const CReadCount&) = delete;

    // Since the count began or was last taken.
    size_t Take()
    {
        const size_t bytes = s_bytes;
        s_bytes = 0;
        return bytes;
    }

private:
    static void Count(int descriptor, uint64_t, const void*, size_t count)
    {
        struct stat info = {};
        if (::fstat(descriptor, &info) == 0 && info.st_dev == s_device && info.st_ino == s_inode)
            s_bytes += count;
    }

    static inline thread_local dev_t s_device = 0;
    static inline thread_local ino_t s_inode = 0;
    static inline thread_local size_t s_bytes = 0;
    StandInReadHook m_previous;
};
