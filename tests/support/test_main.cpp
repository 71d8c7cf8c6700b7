// The main of the test programs: their windows stay headless, whatever
// display the environment names.

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("KEPLAN_DISPLAY", "headless", 1);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
