#pragma once

// Calls of our own that the outside kernel does not have: a record of the
// calls made to crvkrnl, crvfile and crvrfs and of the dui_* calls drivers
// make, the kernel's last message, its live handles and the limits it works
// within, so that tests can look; and a switch that has the kernel refuse
// registrations, so that drivers can be tried on a refusal.

#include <cstdint>

extern "C" {

// Starts (nonzero) or stops recording the vui_*, fsm_*, fss_*, ifs_* and
// rfs_* calls; starting empties the record. A call is recorded as its name
// and arguments: "vui_zoom_in(3, 1.25)"; out pointers show as "out" or
// "null", strings quoted, rectangles and points in parentheses.
void StandInKernelRecordCalls(int on);
int StandInKernelCallCount(void);
const char* StandInKernelCall(int index); // null outside the record

// Starts (nonzero) or stops recording the dui_* calls; starting empties the
// record. Each call keeps its values in order (words and doubles), its
// result and a copy of its record (the struct its pointer argument names,
// or a scanline's bytes; a polyline's or strip's record is followed by the
// pairs of doubles it points to), taken before the call.
struct StandInDuiValue
{
    int isDouble;
    int64_t word;
    double real;
};
struct StandInDuiCall
{
    const char* name; // "dui_insertArcD"
    int valueCount;
    const StandInDuiValue* values;
    int result;
    int recordSize;
    const unsigned char* record;
};
void StandInDuiRecordCalls(int on);
int StandInDuiCallCount(void);
const StandInDuiCall* StandInDuiGetCall(int index); // null outside the record; valid until recording starts again

// Registrations the kernel refuses (-1) whatever the record holds.
#define STANDIN_DUI_REFUSE_LAYERS 1
#define STANDIN_DUI_REFUSE_LINE_STYLES 2
void StandInDuiRefuse(int what);
// The primitives an image a driver fills may hold (0: the kernel's own limit).
void StandInDuiSetPrimitiveLimit(int primitives);

// The last refusal or load error, with the line number for a bad .ktd line.
const char* StandInKernelLastMessage(void);

// Handles given out and not yet given back or closed, over every kernel.
int StandInKernelLiveHandles(void);

struct StandInKernelLimits
{
    int folderDocuments;    // documents a folder keeps before dropping the oldest unused
    int zoomHistory;        // clips kept for vui_zoom_previous
    double maxRasterZoom;   // device pixels per raster pixel at the deepest zoom
    double maxPagePixels;   // the page's larger side, in device pixels, at the deepest zoom
    double minExtentsShare; // the least scale, as a share of the extents scale
    double resolutionDoc;   // clip units per inch
    int articlePiece;       // bytes per article piece
    // The .ktd reader
    int fileBytes;
    int lineBytes;
    int pages;
    int imagesPerPage;
    int layersPerImage;
    int primitives; // per document
    int pointsPerPrimitive;
    int rasterSide; // pixels
    int paletteEntries;
    int textCharacters;
    int dashLengths;
    double coordinate; // largest absolute coordinate, inches
    double paperSide;  // largest paper width or height, inches
    // What the pages no viewport shows may keep of what their files can give
    // again, in bytes; past it the least recently shown are let go and read
    // again when next attached.
    long long hiddenPageBytes;
    // The most one raster's rows may take, in bytes: kept as runs or, where
    // those take more room, packed; within it, no more than its pixels packed.
    long long rasterBytes;
};
const StandInKernelLimits* StandInKernelGetLimits(void);

// Sets that budget for every kernel (below 0: the kernel's own).
void StandInKernelSetHiddenPageBytes(long long bytes);
// The bytes what was read of a page holds (0 for a page not read or let go),
// the page of a document of the kernel's folder by their indexes; -1 when
// there is no such page.
long long StandInKernelPageBytes(int32_t kernel, int document, int page);

} // extern "C"
