#pragma once

// A file's modification time set a minute on from what it is, as a touch
// or a tool writing the file again sets it: a write within the clock's
// grain may leave the time as it was.

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

inline void LaterModifiedTime(const std::string& path)
{
    struct stat before = {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0) << path;
    struct timespec times[2] = {before.st_atim, before.st_mtim};
    times[1].tv_sec += 60;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}
