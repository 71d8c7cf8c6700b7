#pragma once

// The one display backend the window layer can show windows on. Built over
// Xlib when the X11 headers were found, else a backend that never opens.
// Every call is made with the window layer's lock held.

#include "windef.h"
#include "winuser.h"

#include <string>
#include <vector>

namespace win32user::display
{

// Opens the display the environment names; false (with the reason) when
// there is none to open.
bool Open(std::string* why);
// Shows a top-level window at a screen rectangle with its picture: 32-bit
// pixels, top row first. A window with a caption is managed (placed by the
// window manager, which is asked to draw no frame of its own around the one
// the picture holds); pop-ups (menus, lists) are not. A window with an
// owner is the owner's transient for the window manager.
void Show(HWND hwnd, HWND owner, const RECT& rect, const std::string& title, bool managed, const void* pixels,
          int width, int height);
void Hide(HWND hwnd);
// Forgets the windows that are no longer among the live ones.
void Keep(const std::vector<HWND>& live);
// Stacks the shown windows in the order of the window layer, given the top
// first, when it is not the order last given.
void Stack(const std::vector<HWND>& topFirst);
// Asks the window manager to move or size a shown window with the pointer,
// from a press at a screen point, in a direction of _NET_WM_MOVERESIZE;
// false where no window manager does that.
bool MoveResize(HWND hwnd, int direction, POINT start);
// The display's own identifier of a window, 0 for none.
unsigned long WindowId(HWND hwnd);
// The window the program activated, shown: with no window manager, which
// would give it the keyboard and stack it itself, it takes the display's
// keyboard focus and the program's windows come above the others'.
void Focus(HWND hwnd);

} // namespace win32user::display
