#pragma once

// The sample drawings lie in ../shared/samples beside the checkout. A test
// whose sample is not there fails naming the file, rather than reading
// nothing and going on with empty bytes. A sample is looked up only by the
// test that reads it (its body, fixture or suite set-up): looked up before
// main, a missing one would end the program before any test ran, and CTest
// could not even list them. So a lookup outside a test fails whether the
// sample is there or not.

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

inline std::string SamplePath(const std::string& name)
{
    std::string path = std::string(KEPLAN_SAMPLES) + "/" + name;
    if (testing::UnitTest::GetInstance()->current_test_suite() == nullptr)
        throw std::logic_error("sample drawing " + name +
                               " looked up outside a test: look it up in the test that reads it");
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
