#pragma once

// The sample drawings lie in ../shared/samples beside the checkout. A test
// whose sample is not there fails naming the file, rather than reading
// nothing and going on with empty bytes.

#include <filesystem>
#include <stdexcept>
#include <string>

inline std::string SamplePath(const std::string& name)
{
    std::string path = std::string(KEPLAN_SAMPLES) + "/" + name;
    if (!std::filesystem::is_regular_file(path))
        throw std::runtime_error("sample drawing missing: " + path +
                                 " (the samples lie in ../shared/samples beside the checkout)");
    return path;
}

// The files of bugs once found lie in ../shared/regressions beside them.
inline std::string RegressionPath(const std::string& name)
{
    std::string path = std::string(KEPLAN_SAMPLES) + "/../regressions/" + name;
    if (!std::filesystem::is_regular_file(path))
        throw std::runtime_error("regression file missing: " + path +
                                 " (the regression files lie in ../shared/regressions beside the checkout)");
    return path;
}
