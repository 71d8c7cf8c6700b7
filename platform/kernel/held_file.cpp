// A document's file held open, and the one held for the load in progress.

#include "held_file_p.h"

#include <libdeflate.h>
#include <standin_names.h>
#include <standin_process.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace crv
{

namespace
{

// What is compared of the bytes: so much at each end, the whole of a file
// up to twice that. A package keeps its directory, with every entry's
// checksum, at its end; reading more would cost every later read of a sheet
// the whole file.
constexpr off_t kEndBytes = 64 << 10;
// The whole file is read for its digest in pieces of this size.
constexpr size_t kDigestPiece = 1 << 20;

thread_local std::shared_ptr<const CHeldFile> t_loadHeld;
// The digests taken in on this thread, the innermost first, and the read
// hook set before the outermost.
thread_local CHeldFile::CDigestOfReads* t_digesting = nullptr;
thread_local StandInReadHook t_hookOutside = nullptr;

bool ReadAt(int descriptor, uint8_t* into, size_t size, off_t at)
{
    return StandInReadAt(descriptor, uint64_t(at), into, size) == size;
}

} // namespace

CHeldFile::CHeldFile(std::string path, int descriptor) : m_path(std::move(path)), m_descriptor(descriptor) {}

CHeldFile::~CHeldFile()
{
    ::close(m_descriptor);
}

std::shared_ptr<CHeldFile> CHeldFile::Open(const std::string& path)
{
    // Not held up by a FIFO's wait, and kept only when it is a regular file.
    int descriptor = ::open(StandInNameToFileSystem(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return nullptr;
    struct stat info;
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode))
    {
        ::close(descriptor);
        return nullptr;
    }
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    std::shared_ptr<CHeldFile> held(new (std::nothrow) CHeldFile(path, descriptor));
    if (!held)
    {
        ::close(descriptor);
        return nullptr;
    }
    held->m_device = info.st_dev;
    held->m_inode = info.st_ino;
    held->m_size = info.st_size;
    held->m_seconds = info.st_mtim.tv_sec;
    held->m_nanoseconds = info.st_mtim.tv_nsec;
    // The digest is of the bytes as the first load reads them, taken in as
    // it reads them, so that a later time on the same bytes is known for
    // what it is.
    if (!held->ReadEnds(info.st_size, held->m_ends))
        return nullptr;
    return held;
}

bool CHeldFile::ReadEnds(off_t size, std::vector<uint8_t>& ends) const
{
    if (size <= 2 * kEndBytes)
    {
        ends.resize(size_t(size));
        return ReadAt(m_descriptor, ends.data(), ends.size(), 0);
    }
    ends.resize(size_t(2 * kEndBytes));
    return ReadAt(m_descriptor, ends.data(), size_t(kEndBytes), 0) &&
           ReadAt(m_descriptor, ends.data() + kEndBytes, size_t(kEndBytes), size - kEndBytes);
}

bool CHeldFile::ReadDigest(off_t size, uint64_t& digest) const
{
    // Two sums of 32 bits, each several times faster than the disk.
    std::vector<uint8_t> piece;
    try
    {
        piece.resize(size_t(std::min<off_t>(size, off_t(kDigestPiece))));
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    uint32_t crc = 0;
    uint32_t adler = 1;
    for (off_t at = 0; at < size;)
    {
        const size_t length = size_t(std::min<off_t>(size - at, off_t(piece.size())));
        if (!ReadAt(m_descriptor, piece.data(), length, at))
            return false;
        crc = libdeflate_crc32(crc, piece.data(), length);
        adler = libdeflate_adler32(adler, piece.data(), length);
        at += off_t(length);
    }
    digest = uint64_t(crc) << 32 | adler;
    return true;
}

bool CHeldFile::Changed()
{
    struct stat info;
    if (::fstat(m_descriptor, &info) != 0 || info.st_size != m_size)
        return true;
    std::vector<uint8_t> ends;
    if (!ReadEnds(info.st_size, ends) || ends != m_ends)
        return true;
    std::lock_guard<std::mutex> lock(m_timeLock);
    if (info.st_mtim.tv_sec == m_seconds && info.st_mtim.tv_nsec == m_nanoseconds)
    {
        // The first read did not take the digest in: taken now, before the
        // file is read again, of the bytes at the time they were read at.
        if (!m_digested && m_read)
            m_digested = ReadDigest(info.st_size, m_digest);
        return false;
    }
    if (m_differed && info.st_mtim.tv_sec == m_differedSeconds && info.st_mtim.tv_nsec == m_differedNanoseconds)
        return true;
    uint64_t digest = 0;
    if (!m_digested || !ReadDigest(info.st_size, digest) || digest != m_digest)
    {
        m_differed = true;
        m_differedSeconds = info.st_mtim.tv_sec;
        m_differedNanoseconds = info.st_mtim.tv_nsec;
        return true;
    }
    m_seconds = info.st_mtim.tv_sec;
    m_nanoseconds = info.st_mtim.tv_nsec;
    return false;
}

CHeldFile::CDigestOfReads::CDigestOfReads(CHeldFile& held) : m_held(held), m_outer(t_digesting)
{
    if (!m_outer)
        t_hookOutside = StandInSetReadHook(&Take);
    t_digesting = this;
}

CHeldFile::CDigestOfReads::~CDigestOfReads()
{
    t_digesting = m_outer;
    if (!m_outer)
        StandInSetReadHook(t_hookOutside);
    std::lock_guard<std::mutex> lock(m_held.m_timeLock);
    if (m_taken == uint64_t(m_held.m_size) && !m_held.m_digested)
    {
        m_held.m_digest = uint64_t(m_crc) << 32 | m_adler;
        m_held.m_digested = true;
    }
}

void CHeldFile::CDigestOfReads::Take(int descriptor, uint64_t offset, const void* bytes, size_t count)
{
    for (CDigestOfReads* digesting = t_digesting; digesting; digesting = digesting->m_outer)
        digesting->TakeIn(descriptor, offset, static_cast<const uint8_t*>(bytes), count);
    if (t_hookOutside)
        t_hookOutside(descriptor, offset, bytes, count);
}

void CHeldFile::CDigestOfReads::TakeIn(int descriptor, uint64_t offset, const uint8_t* bytes, size_t count)
{
    // Only bytes that go on from those taken in, of the held file.
    if (offset > m_taken || offset + count <= m_taken)
        return;
    struct stat info;
    if (::fstat(descriptor, &info) != 0 || info.st_dev != m_held.m_device || info.st_ino != m_held.m_inode)
        return;
    const size_t skip = size_t(m_taken - offset);
    m_crc = libdeflate_crc32(m_crc, bytes + skip, count - skip);
    m_adler = libdeflate_adler32(m_adler, bytes + skip, count - skip);
    m_taken += count - skip;
}

bool CHeldFile::Named() const
{
    struct stat named, held;
    return ::stat(StandInNameToFileSystem(m_path).c_str(), &named) == 0 &&
           ::fstat(m_descriptor, &held) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

std::shared_ptr<const CHeldFile> HeldFileOfLoad(const char* name)
{
    if (name && t_loadHeld && t_loadHeld->Path() == name)
        return t_loadHeld;
    return nullptr;
}

CHeldLoadScope::CHeldLoadScope(std::shared_ptr<const CHeldFile> held) : m_previous(std::move(t_loadHeld))
{
    t_loadHeld = std::move(held);
}

CHeldLoadScope::~CHeldLoadScope()
{
    t_loadHeld = std::move(m_previous);
}

} // namespace crv
