#pragma once

// A scratch file holding one input, for readers that take a path: made
// afresh for the input and removed when the input is done (libFuzzer ends
// without running exit handlers, so nothing may wait for the exit).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <stdlib.h>
#include <unistd.h>

class CScratchFile
{
public:
    // The suffix (an extension with its dot) ends the file's name.
    CScratchFile(const std::uint8_t* data, std::size_t size, const std::string& suffix = "")
    {
        std::string name = "/tmp/keplan_fuzz_XXXXXX" + suffix;
        int fd = mkstemps(name.data(), int(suffix.size()));
        if (fd < 0)
            return;
        m_path = name;
        std::size_t done = 0;
        while (done < size)
        {
            ssize_t wrote = ::write(fd, data + done, size - done);
            if (wrote <= 0)
                break;
            done += std::size_t(wrote);
        }
        m_written = ::close(fd) == 0 && done == size;
    }
    ~CScratchFile()
    {
        if (!m_path.empty())
            std::remove(m_path.c_str());
    }
    CScratchFile(const CScratchFile&) = delete;
    CScratchFile& operator=(const CScratchFile&) = delete;

    // False when the file could not be written whole.
    bool Written() const { return m_written; }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    bool m_written = false;
};
