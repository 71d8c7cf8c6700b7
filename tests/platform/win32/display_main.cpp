// The tests of the window layer on an X display run under an Xvfb server
// started for the test program; they skip when there is none.

#include "xvfb_main.h"

int main(int argc, char** argv)
{
    return RunTestsUnderXvfb(argc, argv);
}
