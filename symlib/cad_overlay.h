#pragma once

// Where a raster image that a drawing references lies: watched while the
// toolkit generates the drawing, through paper-space viewports when they
// come before it. The last image generated wins.

#include "opendwg.h"

#include <cstdint>

struct CadOverlayState
{
    double extents[4] = {0, 0, 0, 0}; // the drawing's, for placements through a viewport
    DwgDrawing* drawing = nullptr;
    int16_t imageClass = 0;
    bool found = false;
    bool throughViewport = false;
    double pixelLength = 0, width = 0, height = 0;
    double angle = 0;
    double pointX = 0, pointY = 0;
    int viewportCounter = 1; // 1: the overall paper-space view came last
    double viewportCentreX = 0, viewportCentreY = 0;
};

extern CadOverlayState g_cadOverlay;

// The toolkit's entity-begin callback during the overlay pass.
int OnOverlayEntity(const void* entityHeader, const void* entityRecord);

// The angle of u against the x axis, 0 to 360 degrees; v is not used.
double ImageAngleDegrees(const double u[3], const double v[3]);
