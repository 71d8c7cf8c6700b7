#pragma once

// A file's bytes read again and again into one buffer sized once: the floor
// "reading the bytes" of a reader. A fresh buffer per pass above the
// allocator's mapping threshold would time page faults, not the read.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

class CFileBuffer
{
public:
    explicit CFileBuffer(std::string path) : m_path(std::move(path))
    {
        std::error_code error;
        auto size = std::filesystem::file_size(m_path, error);
        if (!error)
            m_bytes.resize(size_t(size));
    }

    // The bytes read this pass; 0 when the file is missing or empty.
    size_t Read()
    {
        size_t got = 0;
        if (FILE* file = std::fopen(m_path.c_str(), "rb"))
        {
            got = std::fread(m_bytes.data(), 1, m_bytes.size(), file);
            std::fclose(file);
        }
        return got;
    }

    const std::vector<unsigned char>& Bytes() const { return m_bytes; }

private:
    std::string m_path;
    std::vector<unsigned char> m_bytes;
};
