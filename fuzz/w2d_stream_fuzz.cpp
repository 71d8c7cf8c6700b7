// W2D opcode streams, plain and with compressed sections. The reader ends
// every pass with a result and a message; nothing may leave it.

#include "whip_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    whip_fuzz::Run(data, size);
    return 0;
}
