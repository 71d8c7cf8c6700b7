// The main of the test programs: their windows stay headless, whatever
// display the environment names, and no step file of the environment
// drives them.

#include "ctest_skips.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("KEPLAN_DISPLAY", "headless", 1);
    unsetenv("KEPLAN_SCRIPT");
    testing::InitGoogleTest(&argc, argv);
    CCTestSkips::Listen();
    return CCTestSkips::Status(RUN_ALL_TESTS());
}
