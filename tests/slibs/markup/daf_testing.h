#pragma once

// Helpers of the DAF tests: the hand-written files of tests/data/markup/daf
// and local time in a fixed zone, since DAF dates are local times.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

inline std::string DafFile(const std::string& name)
{
    std::ifstream file(KEPLAN_TEST_DATA "/markup/daf/" + name, std::ios::in | std::ios::binary);
    EXPECT_TRUE(file) << name;
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The zone for the life of the object; the one before comes back after.
class CFixedTimeZone
{
public:
    explicit CFixedTimeZone(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~CFixedTimeZone()
    {
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    CFixedTimeZone(const CFixedTimeZone&) = delete;
    CFixedTimeZone& operator=(const CFixedTimeZone&) = delete;

private:
    std::optional<std::string> m_old;
};
