// The state the host test drivers share (host_test_driver.h).

#include "host_test_driver.h"

extern "C" HostDriverState* HostDriver()
{
    static HostDriverState state;
    return &state;
}
