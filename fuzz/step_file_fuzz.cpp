// Step files (KEPLAN_SCRIPT): any text is read into steps or refused with
// the line and its reason, never more.

#include "standin_user.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string error;
    const bool good = StandInCheckStepFile(reinterpret_cast<const char*>(data), size, &error);
    if (good != error.empty() || (!good && error.rfind("steps:", 0) != 0))
    {
        std::abort();
    }
    return 0;
}
