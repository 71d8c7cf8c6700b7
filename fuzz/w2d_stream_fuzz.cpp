// W2D opcode streams, plain and with compressed sections. The reader ends
// every pass with a result and a message; nothing may leave it.

#include "whip_fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Small enough that one input cannot hold the fuzzer for long: a stream
    // of many compressed sections reaches the bound of their sum in a few.
    StandInWhipLimits limits;
    limits.maxPackageBytes = 8 << 20;
    limits.maxEntryBytes = 8 << 20;
    limits.maxInflatedBytes = 16 << 20;
    StandInWhipSetLimits(limits);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    whip_fuzz::Run(data, size);
    return 0;
}
