#pragma once

// The symbol library: programs that use a CAD drawing as a library of
// symbols (every named block that draws something) ask it for the names of
// the symbols, the geometry of one, the colours the drawing uses, its
// extents, its factor to inches, where a raster image it references lies,
// and the bytes of a stored binary object.
//
// Every call opens the drawing and closes it before it returns; the last
// drawing loaded stays in memory and serves the next call while its file is
// unchanged (same path, size and modification time, and the same file).
// Calls must not overlap: one call at a time per process.
//
// Records handed to callbacks are the drawing toolkit's (opendwg.h): block
// headers, entity headers and entity records in its byte layout.

#include <cstdint>

#define TAMBLOR_EXPORT __attribute__((visibility("default")))

extern "C" {

struct SymbolPaletteEntry
{
    uint32_t color; // R | G << 8 | B << 16
    int32_t index;  // colour index 0-255
};

// Once per symbol, with its block-header record.
typedef void (*SymbolNameCallback)(const void* blockHeader, void* user);

// Once per entity record of the symbol, or per line segment it was drawn
// with (isStroke 1: a LINE record from start to end in device units). A run
// of a filled area closes with lastOfRun 1; filled carries the drawing's fill
// switch on runs; isText is 1 while the entity is TEXT or MTEXT. The answer
// to an entity record goes back to the toolkit.
typedef int (*SymbolGeometryCallback)(const void* entityHeader, const void* entityRecord, void* user, double scaleX,
                                      double scaleY, int isStroke, int lastOfRun, int filled, int isText);

// Paths are 8-bit strings of at most 255 bytes; the init file is the
// toolkit's own. Each call answers its failure value (0, 1.0 for the
// factor, null for a blob) for a null argument, an empty or longer path, a
// toolkit that does not start or a drawing that does not load.

// 1 when the drawing opened.
TAMBLOR_EXPORT int GetSymbolNames(const char* initFile, const char* drawing, SymbolNameCallback callback,
                                  void* user);

// Streams the named symbol (exact name, at most 255 bytes) in device units of
// a 16000 x 16000 grid fitted to the drawing's extents; 1 when the drawing
// opened, also when no symbol has that name.
TAMBLOR_EXPORT int GetSymbolGeometry(const char* initFile, const char* drawing, const char* name,
                                     SymbolGeometryCallback callback, void* user);

// Fills entries with the colours the drawing draws with, by ascending index,
// only indices below maximum (so at most maximum entries); 1 when at least
// one was written.
TAMBLOR_EXPORT int GetPaletteForLibrary(const char* initFile, const char* drawing, SymbolPaletteEntry* entries,
                                        int* count, int maximum);

// Minimum x, minimum y, maximum x, maximum y of model space; 1 when the
// drawing opened.
TAMBLOR_EXPORT int GetExtents(const char* initFile, const char* drawing, double extents[4]);

// Drawing units to inches; 1.0 when the drawing does not open.
TAMBLOR_EXPORT double GetInchesTranslationFactor(const char* initFile, const char* drawing);

// Where the last raster image generated lies. values[0] says how many values
// are wanted: 3 (pixel vector length, width, height) or 4 (and the
// orientation code: 1.0 for 0 degrees, 0.0 for 90, 3.0 for 180, 2.0 for
// 270); any other count gets the pixel vector length only. *flag is 0 when
// the image was placed through a paper-space viewport, else 1. 1 when an
// image was found; otherwise the outputs are left as they were.
TAMBLOR_EXPORT int GetCadOverlayData(const char* initFile, const char* drawing, double point[2], double values[],
                                     int* flag);

} // extern "C"

// The bytes of a stored binary object named "<drawing path>#<handle in hex>",
// with one zero byte after them; free() it. Null with length 0 when there
// is no such object or it cannot be read whole.
TAMBLOR_EXPORT char* GetBlobData(char* blob, int& length);
