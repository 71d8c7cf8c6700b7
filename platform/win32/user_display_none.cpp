// The display backend of a build without X11: it never opens.

#include "display_p.h"

namespace win32user::display
{

bool Open(std::string* why)
{
    if (why != nullptr)
    {
        *why = "this build has no X11 support";
    }
    return false;
}

void Show(HWND, HWND, const RECT&, const std::string&, bool, const void*, int, int)
{
}

void Hide(HWND)
{
}

void Keep(const std::vector<HWND>&)
{
}

void Stack(const std::vector<HWND>&)
{
}

bool MoveResize(HWND, int, POINT)
{
    return false;
}

unsigned long WindowId(HWND)
{
    return 0;
}

void Focus(HWND)
{
}

} // namespace win32user::display
