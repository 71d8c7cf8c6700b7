#pragma once

// One rendering pass of a viewport, shared by the vector and raster halves.

#include "crvkrnl_p.h"

namespace crv
{

struct RenderPass
{
    RenderPass(Viewport& viewport, const RECT& area);

    Viewport& viewport;
    // A copy taken when the pass starts: a hook cannot swap it under the pass.
    std::array<VuiDrawHook, VUI_DRAW_SLOTS> table;
    CViewMapping mapping;
    RECT area;            // device pixels drawn in this pass
    bool stopped = false; // a hook set the status word

    DrawRecord NewRecord() const { return viewport.NewRecord(); }
    // Calls the slot when it is filled; false once a hook asked to stop.
    bool Call(int slot, DrawRecord& record);
    // The calls a pass owes its caller however it ended: the clip taken off, the end.
    void Close(int slot, DrawRecord& record);
};

// Palette indexes of one image in this pass.
struct ImageColours
{
    int ink = 0;
    int background = 0;
    std::vector<int> colours; // the image's colour table
    std::vector<int> palette; // a colour raster's entries
    int greys[5] = {};        // coverage levels 0 (background) to 4 (ink), for shrunk two-colour rasters
};

// The grey of a coverage level between the background and the ink.
COLORREF GreyLevel(COLORREF background, COLORREF ink, int level);

void RenderRaster(RenderPass& pass, const Image& image, const ImageColours& colours);

} // namespace crv
