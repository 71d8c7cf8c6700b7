#pragma once

// What the window layer asks of GDI beyond the Windows calls.

#include "wingdi.h"

namespace gdi
{

// Makes the bitmap a window's surface: every context of the window selects
// it at once (a window's contexts all draw on the window), where any other
// bitmap goes into one memory context at a time.
void MarkWindowSurface(HBITMAP bitmap);

// While a document prints, or always once the program keeps its heap
// (StandInKeepHeap): advises the room the heap grew by since the last call
// for huge pages. Cheap when it did not grow: the window layer calls it for
// every message.
void AdviseGrownHeap();

} // namespace gdi
