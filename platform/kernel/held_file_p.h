#pragma once

// The file a document's images are read from, held open from the first
// read for as long as an image may be read again, and what the file layer
// (fsm_open) hands the drivers of a load in its place.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace crv
{

class CHeldFile
{
public:
    // Null unless the path opens as a regular file.
    static std::shared_ptr<CHeldFile> Open(const std::string& path);
    ~CHeldFile();
    CHeldFile(const CHeldFile&) = delete;
    CHeldFile& operator=(const CHeldFile&) = delete;

    // The name it was opened by.
    const std::string& Path() const { return m_path; }
    // Read with pread: the offset is shared with every descriptor the file
    // layer hands out for it.
    int Descriptor() const { return m_descriptor; }
    // Whether the bytes changed since it was opened (the file rewritten or
    // cut short in place): its size is another, or its first and last
    // bytes are, or its modification time is another and so is the digest
    // of the whole. A new time on the same bytes (a touch, or a tool that
    // wrote them again) is no change, and is taken as the file's time; a
    // time whose digest differed is a change without the file read again.
    // The digest is of the bytes the first read took in (CDigestOfReads);
    // where that read did not take in the whole file, it is taken at the
    // first look after that read (Read), while the time is still the one
    // the file was opened at. A new time met with no digest is a change. A
    // rewrite that keeps the size and the time and changes only bytes
    // between the ends is not seen.
    bool Changed();
    // Whether the path still names it.
    bool Named() const;
    // Whether a driver read it whole by its path, which named it then: the
    // reads after that one are of this file, by LocalName.
    bool Read() const { return m_read; }
    void SetRead() { m_read = true; }

    // While it lives, the bytes read on this thread through StandInReadAt
    // from the held file, by any descriptor of it, from its start on in
    // order, make its digest: a first read that reads the file whole leaves
    // the digest taken, without a read of its own.
    class CDigestOfReads
    {
    public:
        explicit CDigestOfReads(CHeldFile& held);
        ~CDigestOfReads();
        CDigestOfReads(const CDigestOfReads&) = delete;
        CDigestOfReads& operator=(const CDigestOfReads&) = delete;

    private:
        static void Take(int descriptor, uint64_t offset, const void* bytes, size_t count);
        void TakeIn(int descriptor, uint64_t offset, const uint8_t* bytes, size_t count);

        CHeldFile& m_held;
        CDigestOfReads* m_outer;
        uint64_t m_taken = 0; // bytes from the start taken in
        uint32_t m_crc = 0;
        uint32_t m_adler = 1;
    };

private:
    CHeldFile(std::string path, int descriptor);
    bool ReadEnds(off_t size, std::vector<uint8_t>& ends) const;
    // Of the whole file as it is now; false when it cannot be read whole.
    bool ReadDigest(off_t size, uint64_t& digest) const;

    std::string m_path;
    int m_descriptor;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    off_t m_size = 0;
    std::mutex m_timeLock; // loads on other threads check the same file
    int64_t m_seconds = 0;
    long m_nanoseconds = 0;
    std::vector<uint8_t> m_ends;
    uint64_t m_digest = 0;
    bool m_digested = false; // m_digest is taken
    // The last new time whose digest differed (or met none): a change.
    bool m_differed = false;
    int64_t m_differedSeconds = 0;
    long m_differedNanoseconds = 0;
    bool m_read = false;
};

// The file held for the driver load in progress on this thread, when it is
// the one the name names; null otherwise.
std::shared_ptr<const CHeldFile> HeldFileOfLoad(const char* name);

// Makes the file the one held for the driver load in progress on this
// thread, for the scope's life.
class CHeldLoadScope
{
public:
    explicit CHeldLoadScope(std::shared_ptr<const CHeldFile> held);
    ~CHeldLoadScope();
    CHeldLoadScope(const CHeldLoadScope&) = delete;
    CHeldLoadScope& operator=(const CHeldLoadScope&) = delete;

private:
    std::shared_ptr<const CHeldFile> m_previous;
};

} // namespace crv
