#pragma once

// A directory made for a test under /tmp and removed with all it holds; and
// one that is also the user's cache directory's home while it lives, so that
// the remote file system never touches the real one.

#include "scoped_env.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

struct ScratchDirectory
{
    explicit ScratchDirectory(const std::string& prefix = "keplan-test")
    {
        std::string pattern = "/tmp/" + prefix + "-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr)
            root = pattern;
        else
            ADD_FAILURE() << "no scratch directory";
    }
    ~ScratchDirectory()
    {
        std::error_code ignored;
        if (!root.empty())
            std::filesystem::remove_all(root, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    // A file of the text in the directory: its path.
    std::string File(const std::string& name, const std::string& text) const
    {
        const std::filesystem::path path = root / name;
        std::ofstream(path) << text;
        return path.string();
    }

    std::filesystem::path root;
};

struct CachedScratchDirectory : ScratchDirectory
{
    explicit CachedScratchDirectory(const std::string& prefix)
        : ScratchDirectory(prefix), cache("XDG_CACHE_HOME", (root / "cache").c_str())
    {
    }

    ScopedEnv cache;
};
