// The document's file held open: a change on disk is a change of its bytes,
// not of its time.

#include "held_file_p.h"
#include "read_count.h"
#include "scratch_directory.h"

#include <standin_process.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>

namespace
{

std::string Noise(size_t size)
{
    std::mt19937 random(size);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = char(random());
    return bytes;
}

void WriteInPlace(const std::string& path, const std::string& bytes, off_t at = 0, int flags = O_WRONLY)
{
    const int fd = ::open(path.c_str(), flags);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), at), ssize_t(bytes.size()));
    ::close(fd);
}

// The modification time set some seconds from the one given: a write within
// the clock's grain may leave the time as it was.
void SetTime(const std::string& path, const struct stat& from, int seconds)
{
    struct timespec times[2] = {from.st_atim, from.st_mtim};
    times[1].tv_sec += seconds;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A byte of the file turned into another where it lies.
void FlipByte(const std::string& path, off_t at)
{
    const int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    char byte = 0;
    ASSERT_EQ(::pread(fd, &byte, 1, at), 1);
    byte = char(byte ^ 0x20);
    ASSERT_EQ(::pwrite(fd, &byte, 1, at), 1);
    ::close(fd);
}

// How a load has the digest taken: from the bytes its first read reads, or
// at the look after that read, before the file is read again.
enum class Digest
{
    kRead,
    kLook,
};

// The file read as a first read reads it: from its start, in pieces, some
// read twice, by a descriptor of its own.
void ReadInPieces(const std::string& path, off_t from, off_t to)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0) << path;
    std::string piece(70000, '\0');
    for (off_t at = from; at < to; at += 50000)
        StandInReadAt(fd, uint64_t(at), piece.data(), size_t(std::min<off_t>(to - at, off_t(piece.size()))));
    ::close(fd);
}

void TakeDigest(crv::CHeldFile& held, const std::string& path, size_t size, Digest way)
{
    if (way == Digest::kRead)
    {
        crv::CHeldFile::CDigestOfReads digesting(held);
        ReadInPieces(path, 0, off_t(size));
    }
    else
    {
        held.SetRead();
        ASSERT_FALSE(held.Changed());
    }
}

} // namespace

// Small files are compared whole at their ends; past 128 KiB the middle
// bytes are seen only through the digest, when the time changed with them.
TEST(HeldFile, ANewTimeIsAChangeOnlyWhenTheBytesChangedWithIt)
{
    constexpr size_t kSmall = 1000;
    constexpr size_t kLarge = (1 << 20) + 3;
    struct Case
    {
        const char* what;
        size_t size;
        std::function<void(const std::string& path, const std::string& bytes)> change; // time set after
        int seconds; // the time moved on by
        bool changed;
    };
    const auto same = [](const std::string& path, const std::string& bytes) { WriteInPlace(path, bytes); };
    const auto middle = [](const std::string& path, const std::string& bytes)
    { FlipByte(path, off_t(bytes.size() / 2)); };
    const auto last = [](const std::string& path, const std::string& bytes)
    { FlipByte(path, off_t(bytes.size() - 1)); };
    const Case cases[] = {
        {"touched", kSmall, [](const std::string&, const std::string&) {}, 60, false},
        {"touched, large", kLarge, [](const std::string&, const std::string&) {}, 60, false},
        {"the same bytes written again", kSmall, same, 60, false},
        {"the same bytes written again, large", kLarge, same, 60, false},
        {"a middle byte rewritten", kSmall, middle, 60, true},
        {"a middle byte rewritten, large", kLarge, middle, 60, true},
        {"a middle byte rewritten keeping the time", kSmall, middle, 0, true},
        {"the last byte rewritten keeping the time, large", kLarge, last, 0, true},
        {"a byte added", kLarge,
         [](const std::string& path, const std::string& bytes)
         { WriteInPlace(path, "x", off_t(bytes.size())); },
         60, true},
        {"cut short", kLarge,
         [](const std::string& path, const std::string& bytes)
         { ASSERT_EQ(::truncate(path.c_str(), off_t(bytes.size() - 1)), 0); },
         0, true},
    };
    for (const Case& c : cases)
        for (const Digest way : {Digest::kRead, Digest::kLook})
        {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(way == Digest::kRead ? "digest of the first read" : "digest at the look after it");
            ScratchDirectory scratch("held-file");
            const std::string bytes = Noise(c.size);
            const std::string path = scratch.File("document.dwf", bytes);
            const std::shared_ptr<crv::CHeldFile> held = crv::CHeldFile::Open(path);
            ASSERT_TRUE(held);
            struct stat opened = {};
            ASSERT_EQ(::stat(path.c_str(), &opened), 0);
            ASSERT_FALSE(held->Changed());
            TakeDigest(*held, path, bytes.size(), way);

            c.change(path, bytes);
            SetTime(path, opened, c.seconds);
            EXPECT_EQ(held->Changed(), c.changed);
            // Asked again, as each later sheet asks.
            EXPECT_EQ(held->Changed(), c.changed);
        }
}

// The open reads no more than the ends, and the digest the first read takes
// in costs no read of its own; a first read that did not read the file
// whole from its start leaves none, and a new time is then a change.
TEST(HeldFile, TheDigestIsTakenFromTheFirstReadWhenItReadsTheWholeFile)
{
    constexpr size_t kSize = (1 << 20) + 3;
    const struct
    {
        const char* what;
        off_t skipFrom, skipTo; // not read
        bool digest;
    } cases[] = {
        {"read whole", 0, 0, true},
        {"a piece in the middle not read", 300000, 400000, false},
        {"the end not read", off_t(kSize) - 10, off_t(kSize), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ScratchDirectory scratch("held-file");
        const std::string path = scratch.File("document.dwf", Noise(kSize));
        struct stat opened = {};
        ASSERT_EQ(::stat(path.c_str(), &opened), 0);
        CReadCount count(path);
        const std::shared_ptr<crv::CHeldFile> held = crv::CHeldFile::Open(path);
        ASSERT_TRUE(held);
        EXPECT_LE(count.Take(), size_t(128 << 10)) << "the open";
        {
            crv::CHeldFile::CDigestOfReads digesting(*held);
            ReadInPieces(path, 0, c.skipFrom);
            ReadInPieces(path, c.skipTo, off_t(kSize));
            // Another file's bytes are none of its own.
            ReadInPieces(scratch.File("other", Noise(1000)), 0, 1000);
        }
        count.Take();
        EXPECT_FALSE(held->Changed());
        held->SetRead();
        SetTime(path, opened, 60);
        EXPECT_EQ(held->Changed(), !c.digest);
        EXPECT_LT(count.Take(), 2 * kSize) << "the ends, and the file once for its digest";
    }
}

// A new time whose digest differed is a change at every later look without
// the file read whole again; another time is looked at again.
TEST(HeldFile, ADigestThatDifferedIsNotTakenAgainForTheSameTime)
{
    constexpr size_t kSize = (1 << 20) + 3;
    ScratchDirectory scratch("held-file");
    const std::string path = scratch.File("document.dwf", Noise(kSize));
    const std::shared_ptr<crv::CHeldFile> held = crv::CHeldFile::Open(path);
    ASSERT_TRUE(held);
    TakeDigest(*held, path, kSize, Digest::kRead);
    struct stat opened = {};
    ASSERT_EQ(::stat(path.c_str(), &opened), 0);
    CReadCount count(path);
    FlipByte(path, off_t(kSize / 2));
    SetTime(path, opened, 60);
    EXPECT_TRUE(held->Changed());
    EXPECT_GE(count.Take(), kSize) << "the digest";
    for (int look = 0; look < 3; ++look)
    {
        EXPECT_TRUE(held->Changed());
        EXPECT_LE(count.Take(), size_t(128 << 10)) << "the ends only";
    }
    // The bytes put back, at another time: the same bytes.
    FlipByte(path, off_t(kSize / 2));
    SetTime(path, opened, 120);
    EXPECT_FALSE(held->Changed());
}

// A touch taken for no change leaves the file's later changes seen: the
// digest is still of the bytes first read.
TEST(HeldFile, BytesChangedAfterATouchAreAChange)
{
    ScratchDirectory scratch("held-file");
    const std::string bytes = Noise((1 << 20) + 3);
    const std::string path = scratch.File("document.dwf", bytes);
    const std::shared_ptr<crv::CHeldFile> held = crv::CHeldFile::Open(path);
    ASSERT_TRUE(held);
    TakeDigest(*held, path, bytes.size(), Digest::kRead);
    struct stat opened = {};
    ASSERT_EQ(::stat(path.c_str(), &opened), 0);
    SetTime(path, opened, 60);
    ASSERT_FALSE(held->Changed());
    FlipByte(path, off_t(bytes.size() / 2));
    SetTime(path, opened, 120);
    EXPECT_TRUE(held->Changed());
}
