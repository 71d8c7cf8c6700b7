// The main of the test programs: their windows stay headless, whatever
// display the environment names, and no step file of the environment
// drives them. Folders the tests make by hand (a registry among them, which
// is refused when its group may write in it) get the modes a umask of 022
// gives, whatever the user's.

#include "ctest_skips.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    umask(022);
    setenv("KEPLAN_DISPLAY", "headless", 1);
    unsetenv("KEPLAN_SCRIPT");
    testing::InitGoogleTest(&argc, argv);
    CCTestSkips::Listen();
    return CCTestSkips::Status(RUN_ALL_TESTS());
}
