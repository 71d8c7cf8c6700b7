#pragma once

// The hooks that draw the kernel's vector primitives with the graphics
// device interface, on the host record's device context (the back buffer's
// memory context on the screen, a printer's or a window's otherwise), with
// pens and brushes of the view palette's entries. Lines, polylines, arcs
// and circles follow the current line style. Each restores the pen and
// brush it replaced, and answers the view's status word (1 without a host
// record).

#include <crvkrnl.h>

// The record's width, raised to the host record's least pen width; 1
// without a record or host record.
int HookPenWidth(const DrawRecord* record);

int HookLine(DrawRecord* record);             // draw 2
int HookRectangle(DrawRecord* record);        // draw 3
int HookArc(DrawRecord* record);              // draw 4 (angles in tenths, counter-clockwise, y up)
int HookArcOutline(DrawRecord* record);       // draw 4 in outline mode: never filled
int HookCircle(DrawRecord* record);           // draw 5
int HookCircleOutline(DrawRecord* record);    // draw 5 in outline mode
int HookPolyline(DrawRecord* record);         // draw 6 (7 and 19 in outline mode)
int HookPolygon(DrawRecord* record);          // draw 7 (and 9 without highlights)
int HookHidePolygon(DrawRecord* record);      // draw 8: covered in the background colour
int HookHighlightPolygon(DrawRecord* record); // draw 9, markup draw 7: a stipple of the colour
int HookTriangleStrip(DrawRecord* record);    // draw 19
int HookClipRegion(DrawRecord* record);       // draw 20

// Raster runs through the device context (direct mode, draw 31-34).
int HookVertRuns(DrawRecord* record);
int HookHorzRuns(DrawRecord* record);
int HookVertColorRuns(DrawRecord* record);
int HookHorzColorRuns(DrawRecord* record);
