#pragma once

// Calls of our own that have no Windows counterpart: settings that Windows
// takes from the hardware or the spooler, and ways to look at what was drawn.

#include "wingdi.h"

#include <cstddef>
#include <string>

// The largest bitmaps the stand-in makes. Widths, heights and depths come
// from files, so sizes are worked out in 64 bits, and CreateDIBSection,
// CreateBitmap, CreateCompatibleBitmap and CreateDIBitmap make no bitmap,
// and SetDIBits, GetDIBits, StretchDIBits and SetDIBitsToDevice take no
// BITMAPINFOHEADER, whose rows (DWORD-aligned) take more than
// kStandInMaxBitmapRowBytes or whose whole image more than
// kStandInMaxBitmapBytes: 256 MiB a row (64 Mi pixels at 32 bits per
// pixel), and less than 2 GiB in all, so that every offset into the pixels
// fits an int.
inline constexpr long long kStandInMaxBitmapRowBytes = 1LL << 28;
inline constexpr long long kStandInMaxBitmapBytes = 0x7FFFFFFFLL;

// Zeroed memory for a large block (a bitmap's pixels, a drawing's display
// list): of half a megabyte or more it is mapped on its own in whole 2 MB
// units the system may back with huge pages, so that it faults in a few
// times instead of once every 4 KB, which on some machines costs more than
// filling it; such a block is at least a quarter used. Smaller blocks come
// from the heap. Null when the memory is not there; given back with
// StandInFreeLargeBlock and the same size (a couple of mapped blocks of up
// to 16 MB are kept, cleared, for the next of their size).
void* StandInAllocateLargeBlock(size_t bytes);
void StandInFreeLargeBlock(void* block, size_t bytes);
// For a program that opens documents of megabytes one after another: the
// heap grows in large steps that are advised for huge pages, blocks of up
// to 8 MB come from it, and up to 64 MB it freed stay with the process
// instead of going back to the system and being faulted in again, 4 KB at
// a time, for the next document. Called once, early; printing keeps to it.
void StandInKeepHeap();
// Sets up the font library (fontconfig's configuration) on a thread of its
// own, for a program that will show text soon and has more to do first.
void StandInPrepareFonts();

// Writes a bitmap (any depth, DIB section or not) as a PNG file; false when
// the handle is no bitmap or the file cannot be written.
BOOL StandInWriteBitmapPng(HBITMAP bitmap, const char* path);

// Writes the bitmap selected in a memory device context as a PNG file.
BOOL StandInWriteDCPng(HDC hdc, const char* path);

// Overrides one GetDeviceCaps value of one device context (LOGPIXELSX,
// HORZRES, RASTERCAPS, ...). False for an unknown context or index.
BOOL StandInSetDeviceCaps(HDC hdc, int index, int value);

// Sets a device capability of the screen: every device context made after
// the call for the screen (or compatible with it) reports the value.
BOOL StandInSetScreenDeviceCaps(int index, int value);

// Makes a printer device context that writes its pages to a PDF file at the
// given resolution and paper size (tenths of a millimetre). The file named
// by the lpszOutput of StartDoc wins over this path; without either, each
// job gets a new file in the output directory.
HDC StandInCreatePrinterDC(const char* pdfPath, int dotsPerInch, int paperWidthTenthMm,
                           int paperHeightTenthMm);

// Where jobs without a file of their own go, each to a new file named after
// the document; null: the temporary directory.
void StandInSetPrinterOutputDirectory(const char* directory);

// Why the last StartDoc, EndPage or EndDoc of a printer context failed, in
// words for a message that name the folder or file ("the folder \"/x\" was
// not found", "\"/x/plan-1.pdf\" could not be written: the disk is full");
// empty when it did not fail or the context is no printer's.
std::string StandInPrintProblem(HDC printer);

// The page setup of the process: the paper, its orientation and the dots
// per inch of the printer contexts that CreateDC and the print dialog make.
// Programs take it from KEPLAN_PRINTER, read once, as words separated by
// commas: "Letter", "A4" or "<width>x<height>mm", "portrait" or
// "landscape", a number of dots per inch, and a directory (starting with
// '/') for the output. The default: Letter, portrait, 300.
struct StandInPageSetup
{
    int paperWidthTenthMm = 2159; // as the paper stands upright
    int paperHeightTenthMm = 2794;
    bool landscape = false;
    int dotsPerInch = 300;
};
inline constexpr StandInPageSetup kStandInLetter{2159, 2794, false, 300};
inline constexpr StandInPageSetup kStandInA4{2100, 2970, false, 300};
// False, and nothing changes, for a size or resolution out of bounds.
BOOL StandInSetPageSetup(const StandInPageSetup& setup);
StandInPageSetup StandInGetPageSetup();

// When on, each printed page is also written as a PNG of exactly what was
// drawn, beside the job's PDF: "<pdf>.<page>.png", pages from 1.
void StandInKeepPrintedPages(BOOL keep);

// Called with the path of each job's file as the job takes it, before a
// byte is written, so that a test can act on the name meanwhile (as another
// user who may write in the folder could). Null for none.
void StandInSetPrintFileHook(void (*hook)(const char* path));

// The next `count` printer contexts asked of CreateDC (the print dialog's
// among them) are not made, as when the printer cannot be reached.
void StandInFailPrinterContexts(int count);

// The next `count` transfers into a printer (BitBlt, StretchBlt,
// StretchDIBits) fail with `error` as the last error.
void StandInFailPrinterTransfers(int count, DWORD error);

// The pixels StandInStrokeAndFillFigures kept for an outline's shape, as
// it last found them; empty at first.
struct StandInKeptFigures
{
    const void* outline = nullptr;
    unsigned long long generation = 0;
};

// BeginPath, the figures drawn, EndPath and StrokeAndFillPath in one call,
// for outlines drawn by the thousand: the path is the points, each moved by
// `move`, with their types as GetPath gives them back (logical points,
// curves in threes, a figure's last point marked where it is closed), and
// the current position moves to the last point. FALSE, with nothing done,
// for a context that records its calls (a metafile's, a printer's page),
// types that do not start with a figure or are not path types, or a point
// moved out of the range of a coordinate.
// With `kept`, given back each time with the same types and points (one
// character at one size) and any whole-number move, the outline's pixels
// are found again through it, without its points being compared, where the
// context maps them by whole pixels; a `kept` never filled or since given
// up draws as without it, and is filled.
BOOL StandInStrokeAndFillFigures(HDC hdc, const POINT* pts, const BYTE* types, int count, POINT move,
                                 StandInKeptFigures* kept = nullptr);

// Layers: a picture drawn by two threads at once. A layer is a memory
// context made from a memory context that draws into a 32-bit DIB section
// (not recording a metafile): it takes over the context's whole state (map,
// transform, clip, colours, modes, the objects selected) and draws into a
// bitmap of its own, of the picture's size and orientation, whose pixels
// start blank, a value that no drawing writes. Null when the context cannot
// have one. A layer is drawn on by one thread, while the context it was made
// from may be drawn on by another; DeleteDC ends it. A context recording a
// path has no layer.
HDC StandInCreateLayerDC(HDC hdc);

// A memory context in the whole state of the context given (map, transform,
// font, colours, modes, current position, device capabilities) but its
// clip, over the one-pixel stock bitmap: text measured in it (extents, glyph
// outlines) measures as in that context, and another thread may use it.
// Null for a context that records a metafile or has a path open.
HDC StandInCopyContextDC(HDC hdc);

// Copies every pixel drawn on the layer onto the picture of the context
// (of the layer's size); the others stay as they are, so that the picture is
// the one the same drawing made on the context itself after what the
// context drew. False, and nothing changes, once anything drawn on the layer
// depended on the pixels under it (a raster operation that reads the
// destination, a transfer of whole 32-bit pixels), its pixels were read
// (a transfer from it, GetPixel, GetDIBits, GetObject, a pattern made of it,
// ...), its bitmap was replaced or a restore reached past its saved states.
BOOL StandInMergeLayerDC(HDC layer, HDC hdc);

// True when drawings that each choose their own pen and brush and start
// from a point of their own draw the same on the two memory contexts: the
// same state besides the pen, the brush, the current position and a path
// ended (map, transform, clip, colours, modes, device capabilities), fonts
// and palettes alike if not the same handles, no path open, and pictures of
// the same size, depth and orientation (their pixels aside). False for
// anything else, a metafile's context among them.
BOOL StandInSameDrawingState(HDC a, HDC b);

// Number of GDI objects and device contexts alive (stock objects excluded),
// so that tests can find leaks.
int StandInLiveObjectCount();
