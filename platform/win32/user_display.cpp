// The display: headless unless a display backend is open.

#include "user_p.h"

namespace win32user
{

bool DisplayActive()
{
    return false;
}

WaitResult WaitForDisplay(ThreadQueue& self)
{
    return WaitForWake(self, 0);
}

} // namespace win32user
