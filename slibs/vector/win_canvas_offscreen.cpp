// The Windows canvas: drawing one entity off screen and merging it back.
//
// The memory bitmap and the merges come next; until then everything is
// drawn straight on the window.

#include "win_canvas.h"

void CWinCanvas::BeginOffscreen(const CDRect& rect)
{
    (void)rect;
}

void CWinCanvas::EndOffscreen(bool halftone)
{
    (void)halftone;
}
