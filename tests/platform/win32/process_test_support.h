/*
 * Gives each test a fresh, uniquely named directory under the system temp directory, deletes it
 * with all its contents when the object goes out of scope, and offers helpers to build paths in it
 * and to write and read whole files as raw bytes.
 */
#pragma once

// A scratch directory per test, removed with everything in it afterwards.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace processtest
{

class ScratchDirectory
{
public:
    ScratchDirectory()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "keplan-process-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place inside the string's own buffer, so on
        // success pattern holds the name of the directory it created.
        if (mkdtemp(pattern.data()) == nullptr)
        {
            ADD_FAILURE() << "no scratch directory";
        }
        m_path = pattern;
    }
    ~ScratchDirectory()
    {
        std::error_code ignored;
        // The error_code overload is used so a failed removal cannot throw out of the destructor.
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

    std::string Write(const std::string& name, const std::string& bytes) const
    {
        std::string path = File(name);
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete when its path is returned; an existing file is truncated.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

private:
    std::string m_path;
};

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads every byte up to end of file; a file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace processtest
