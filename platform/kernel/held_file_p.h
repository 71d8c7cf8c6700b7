#pragma once

// The file a document's images are read from, held open from the first
// read for as long as an image may be read again, and what the file layer
// (fsm_open) hands the drivers of a load in its place.

#include <sys/types.h>

#include <cstdint>
#include <memory>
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
    int Descriptor() const { return m_descriptor; }
    // A name that opens these bytes, whatever took the path's place since.
    const std::string& LocalName() const { return m_localName; }
    // Whether the bytes changed since it was opened: its size or
    // modification time, or its first and last bytes, are no longer what
    // they were (the file rewritten or cut short in place).
    bool Changed() const;
    // Whether the path still names it.
    bool Named() const;
    // Whether a driver read it whole by its path, which named it then: the
    // reads after that one are of this file, by LocalName.
    bool Read() const { return m_read; }
    void SetRead() { m_read = true; }

private:
    CHeldFile(std::string path, int descriptor);
    bool ReadEnds(off_t size, std::vector<uint8_t>& ends) const;

    std::string m_path;
    int m_descriptor;
    std::string m_localName;
    off_t m_size = 0;
    int64_t m_seconds = 0;
    long m_nanoseconds = 0;
    std::vector<uint8_t> m_ends;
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
