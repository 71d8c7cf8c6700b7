#pragma once

// The rubber band: the figures the kernel shows on the view window while the
// user drags during its interactive commands, drawn in XOR in green so that
// drawing a figure twice removes it. Its table of five hooks is registered
// once per process (CKern).

#include <crvkrnl.h>

// Slot 0: an arrow from the first point to its tip at the second.
int DisplayXorArrow(DrawRecord* record);
// Slot 1: a line between the two points.
int DisplayXorLine(DrawRecord* record);
// Slot 2: a cross of 10 pixels on the first point.
int DisplayXorCross(DrawRecord* record);
// Slot 3: a rectangle spanned by the two points.
int DisplayXorRect(DrawRecord* record);
// Slot 4: the same with a dashed pen of width 3.
int DisplayXorDashedRect(DrawRecord* record);

// Clears the table, then fills its five slots.
void FillDisplayTable(VuiDrawHook table[VUI_DISPLAY_SLOTS]);

// The six points of an arrow on the line from first to second: the head's
// notch P, one barb end, the tip, the other barb end, P again, the tail.
// The tip is the second point, the first with tipFirst set; a line no longer
// than the head (size pixels) has no shaft (the tail is P).
void BuildArrowPolyline(const POINT& first, const POINT& second, POINT out[6], int size, bool tipFirst);

// The point length away from origin at angle (radians), each coordinate
// rounded half away from zero and wrapped to a signed 16-bit value.
POINT PolarPoint(const POINT& origin, double angle, double length);
