/*
 * Keeps a count of held library locks in one atomic counter, usable from any thread.
 */
#include "module_lock.h"

#include <atomic>

namespace
{

std::atomic<int> s_moduleLocks{0};

} // namespace

void LockModule()
{
    ++s_moduleLocks;
}

void UnlockModule()
{
    --s_moduleLocks;
}

int ModuleLockCount()
{
    return s_moduleLocks;
}
