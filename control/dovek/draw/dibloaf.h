#pragma once

// Raster runs written straight into the pixels of a bitmap section: the
// process-wide target (the section the last back-buffer preparation or
// section fill pointed it at), the span writers that rectangle fills use,
// and the run writers of draw slots 31-34.
//
// The target is bottom-up: pixel (x, y), y from the top, lies in the row
// at bits + (height - 1 - y) * stride; at 8 bits it is byte x, at 4 bits
// the high nibble of byte x / 2 for even x and the low one for odd x, at 1
// bit bit 7 - x % 8 of byte x / 8. At 1 bit a run writes ink: a 0 bit when
// the background value is 1, a 1 bit otherwise.
//
// Whatever a run list holds (negative values, values past the edges, pairs
// in reverse order, a column or row outside the target), nothing outside
// the target's pixels is written. Each writer writes at the target's own
// depth: one named for another depth writes as the target's own would, so
// a table that lags behind its section never writes past it.

#include <crvkrnl.h>

#include <cstdint>

enum
{
    RASTER_DEPTH_1 = 0, // 1 bit per pixel
    RASTER_DEPTH_4 = 1, // 4 bits
    RASTER_DEPTH_8 = 2, // 8 bits
};

// Writes row y from x1 to x2 inclusive (in either order), cut to the
// target, in the current colour (or the bit its name says). A span writer
// of another depth than the target's writes nothing.
typedef void (*RasterSpanWriter)(int x1, int y, int x2);

struct RasterTarget
{
    uint8_t* bits = nullptr; // the bottom row
    int stride = 0;
    int16_t width = 0; // at most 32767 pixels each way
    int16_t height = 0;
    int depth = RASTER_DEPTH_8;
    uint8_t transparent = 0; // from the background value, for the depth
    uint8_t* end = nullptr;  // bits + stride * height
    RasterSpanWriter span = nullptr;
    uint8_t color = 0;  // what the span writers write at 4 and 8 bits
    int background = 0; // the background value as given
    HBITMAP section = nullptr;
};

// Points the target at a section; 1. A target the back-end cannot hold (no
// bits, an unknown depth, a width or height outside 0-32767, a stride too
// short for the width) becomes an empty one that writes nothing.
int SetRasterTarget(int depth, void* bits, int stride, int width, int height, int background, int clear,
                    HBITMAP section);
// As SetRasterTarget; a clear flag fills the whole target with the
// transparent value.
void RasterSetTarget(int depth, void* bits, int stride, int width, int height, int background, int clear);
// The target as it stands (tests, and fills that put it back).
const RasterTarget& GetRasterTarget();
void RestoreRasterTarget(const RasterTarget& target);
// A section whose pixels are about to be freed stops being the target.
void ForgetRasterTarget(const void* bits);
// Chooses the span writer for the target's depth and transparent value.
void RasterSelectSpan();

void RasterSpanFill8(int x1, int y, int x2);
void RasterSpanFill4(int x1, int y, int x2);
void RasterSpanSet1(int x1, int y, int x2);
void RasterSpanClear1(int x1, int y, int x2);

// Fills rows top to bottom - 1 from left to right - 1 (corners in either
// order) in the record's colour index; the host record's status word (0
// without one).
int FillRectInRaster(DrawRecord* record);

// Run writers; each returns 0. Single-colour runs are (start, end) pairs
// covering start to end - 1 in the record's colorIndexCopy, the list ended
// by -1 in either place. Colour runs are (start, colour) pairs, run i
// covering start i to start i+1 - 1, the list ended by -1 in a start place.
// Vertical writers walk down column shape.runs.position, horizontal ones
// along that row. Colour runs in the background are skipped at 8 and 1 bits
// (what lies below shows through); at 4 bits every run is written.
int RasterVertRuns8(DrawRecord* record);
int RasterHorzRuns8(DrawRecord* record);
int RasterVertColorRuns8(DrawRecord* record);
int RasterHorzColorRuns8(DrawRecord* record);
int RasterVertRuns4(DrawRecord* record);
int RasterHorzRuns4(DrawRecord* record);
int RasterVertColorRuns4(DrawRecord* record);
int RasterHorzColorRuns4(DrawRecord* record); // also ends at a colour of -1 as a 16-bit value
int RasterVertRuns1(DrawRecord* record);
int RasterHorzRuns1(DrawRecord* record);
// Colour runs at 1 bit: a run in the background index is skipped, any
// other writes ink.
int RasterVertColorRuns1(DrawRecord* record);
int RasterHorzColorRuns1(DrawRecord* record);
