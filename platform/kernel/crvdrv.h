#pragma once

// The driver side of the viewing kernel crvkrnl: the format-driver protocol
// (the ff* entry points, the version record and the image header), the
// input-driver execution table through which the kernel has its host run a
// driver, the kernel's message record, the records drivers send, and the
// driver user interface (the dui_* calls a driver makes back into the
// kernel).
//
// This header stands alone: drivers and the driver interface manager
// include it without the Windows layer. Records that hold pointers keep
// their field order with pointer-sized pointers; the records a driver sends
// keep their exact sizes (checked below).

#include <cstddef>
#include <cstdint>

// ---- Statuses of the protocol and load codes of the kernel ----

enum
{
    FF_OK = 2,                // success
    FF_OUT_OF_MEMORY = 3,     // or the kernel refused to start a driver instance
    FF_OUT_OF_CACHE = 5,      // the kernel: a display list or a raster grew past its limit
    FF_CANNOT_OPEN = 6,       // the file, or the driver library
    FF_NOT_FOUND = 7,         // the file is not there
    FF_CORRUPT = 11,          // the file appears to be corrupt
    FF_UNSUPPORTED = 12,      // unsupported file format; also an unserved dui_* call
    FF_NO_IMAGE = 14,         // the header pass failed, or the kernel refused the image
    FF_BAD_LAYER = 16,        // the kernel refused a layer
    FF_NO_LINE_STYLES = 17,   // out of line-style definitions
    FF_BAD_LIMITS = 18,       // the image's extents are not finite or inverted
    FF_BAD_PAGE = 19,         // invalid page
    FF_NO_INTERFACE = 20,     // the driver user interface version is not available
    FF_BAD_LAYER_HANDLE = 21, // an entity on a layer the image does not have
    FF_BAD_ENTITY = 22,       // an entity the kernel cannot take
    FF_NO_ENTRY_POINT = 23,   // host: a required entry point or exec slot is missing
    FF_EXCEPTION = 25,        // host: the driver raised an exception
    FF_CHANGED_ON_DISK = 28,  // the kernel: the file's bytes changed since the document was opened
};

// ---- The format-driver protocol ----

// Returned by ffVersion; the driver owns it while its library is loaded.
struct FFVersionInfo
{
    const char* description;
    const char* pageNames; // names of the file's pages separated by '\n', or ""
    const char* version;
    const void* capabilities; // a 32-bit count, then the driver's capability bytes
};

// Image kinds, as crvkrnl.h has them.
#ifndef VUI_IMAGE_RASTER
#define VUI_IMAGE_RASTER 0x0001
#define VUI_IMAGE_VECTOR 0x0002
#define VUI_IMAGE_HIGHLIGHTS 0x4000
#define VUI_IMAGE_COLORS 0x8000 // more than two colours
#endif

// The kernel's image record: initialised by dui_initImageInfo, filled by
// the driver's ffHeader, handed to dui_createImage.
struct FFImageHeader
{
    uint16_t kind;              // VUI_IMAGE_* bits: one of raster (1) or vector (2), 0x8000 over two colours
    const char* fileName;       // the driver's copy of the file name
    int32_t reserved8;
    int32_t colorCount;         // entries of colorTable, 0 to 256
    const int32_t* colorTable;  // colorCount entries of red, green, blue (0 to 255)
    double extents[4];          // x0, y0, x1, y1 in kernel units, x0 <= x1, y0 <= y1
    double bounds[4];           // the same, as the file has them
    int32_t reserved88[9];      // raster kinds: the words FF_HEADER_* below
    int32_t imageParam;
    int32_t reserved128[3];
    int32_t reserved140;
};

// Words of reserved88 that raster images fill: their size in pixels and
// their resolution (0: 200 pixels per inch). A vector image that gives a
// resolution has it in kernel units per inch; without one its extents are
// fitted to a page of 11 inches on the longer side. A vector image may also
// say about how many coordinates (doubles) and primitives it is about to
// send, so that the kernel makes room for them once (0: unknown); what it
// then sends is taken as ever.
enum
{
    FF_HEADER_PIXEL_WIDTH = 0,
    FF_HEADER_PIXEL_HEIGHT = 1,
    FF_HEADER_RESOLUTION_X = 2,
    FF_HEADER_RESOLUTION_Y = 3,
    FF_HEADER_COORDINATES = 4,
    FF_HEADER_PRIMITIVES = 5,
};

// The entry points a driver exports, looked up by these names.
typedef FFVersionInfo* (*FFVersionProc)(void);                                       // "ffVersion"
typedef int (*FFGetDriverIDProc)(void);                                               // "ffGetDriverID"
typedef int (*FFInitProc)(int kernelArgument, const char* fileName, void** context, int value); // "ffInit"
typedef int (*FFValidProc)(void* context);                                            // "ffValid"
typedef int (*FFPagesProc)(void* context, int* pageCount);                            // "ffPages"
typedef int (*FFHeaderProc)(void* context, FFImageHeader* header, int value);         // "ffHeader"
typedef int (*FFContextProc)(void* context, int value);                               // "ffContext"
typedef int (*FFLoadProc)(void* context, int value);                                  // "ffLoad"
typedef int (*FFExitProc)(void* context);                                             // "ffExit"
typedef int (*FFIFaceProc)(void* context, void* interfaceRecord);                     // "ffIFace", optional

// ---- The input-driver execution table ----

// The kernel's message to the host (slot 0).
struct VuiKernelMessage
{
    void* driverRecord; // the record the load slot gave out, or null
    int32_t kind;       // VUI_MESSAGE_*
    int32_t status;
    char text[262];
    uint16_t stringId;  // 0: none
    int32_t percent;
};

enum
{
    VUI_MESSAGE_PROGRESS = 0,
    VUI_MESSAGE_ERROR = 1,
    VUI_MESSAGE_TEXT = 3,
    VUI_MESSAGE_RETRIEVING = 4,
};

// Slots of the table registered with vui_setInputDriverExecFuncs. A load
// runs load, version, valid, pages, header, context (1), interface, load
// image, unload; the first status other than 2 stops it, and a record the
// load slot gave out is always unloaded. Slots 1 and 2 are not used.
enum
{
    VUI_EXEC_MESSAGE = 0,
    VUI_EXEC_LOAD = 3,
    VUI_EXEC_CONTEXT = 4,
    VUI_EXEC_VERSION = 5,
    VUI_EXEC_VALID = 6,
    VUI_EXEC_PAGES = 7,
    VUI_EXEC_HEADER = 8,
    VUI_EXEC_LOAD_IMAGE = 9,
    VUI_EXEC_UNLOAD = 10,
    VUI_EXEC_IFACE = 11,
};

typedef void (*VuiExecMessage)(VuiKernelMessage* message);
// (driver library path, 0, the load's token, the file, out record, error
// buffer of 260 bytes, page index) -> status
typedef int (*VuiExecLoad)(const char* driver, int unused, int token, const char* fileName, void** record,
                           char* errorName, int pageIndex);
typedef int (*VuiExecContext)(void* record, int value);
typedef FFVersionInfo* (*VuiExecVersion)(void* record);
typedef int (*VuiExecValid)(void* record);
typedef int (*VuiExecPages)(void* record, int* pageCount);
typedef int (*VuiExecHeader)(void* record, FFImageHeader* header, int pageIndex);
typedef int (*VuiExecLoadImage)(void* record, int pageIndex);
typedef int (*VuiExecUnload)(void* record);
typedef int (*VuiExecIFace)(void* record);

// ---- Records drivers send ----

// The attributes sent with every primitive.
struct DwfAttributes
{
    int32_t layer;     // a handle from dui_registerLayer; 0 the image's first layer
    int32_t color;     // index into the image's colour table
    int32_t lineStyle; // a handle from dui_registerLinestyle; -1 solid
    int32_t reserved;
    double weight;     // line weight in kernel units
};

// dui_registerLayer
struct DwfLayerRecord
{
    char name[128];
    char source[128];
    int32_t flag;
};

// dui_insertPlineD, dui_insertTriStripD
struct DwfPolyRecord
{
    const double* points; // count pairs x, y
    int32_t count;
    DwfAttributes attributes;
};

// dui_insertArcD: angles in tenths of a degree, counter-clockwise
struct DwfArcRecord
{
    double centerX, centerY, radius, startAngle, endAngle;
    DwfAttributes attributes;
};

// dui_registerLinestyle
struct DwfLineStyle
{
    char name[41];
    char picture[59];
    int32_t count; // dash and gap lengths in elements
    double total;
    double elements[12];
};

// dui_insertTextD
struct DwfTextRecord
{
    double x, y;
    double height;
    double width;
    double angle; // degrees
    int32_t length;
    uint8_t reserved44[12];
    double scale;
    uint8_t reserved64[32];
    DwfAttributes attributes;
    char text[256];
};

// dui_insertExternalFileReference
struct DwfFileReference
{
    char path[260];
    int32_t reserved260;
    double x0, y0, x1, y1; // where the file's lower-left and upper-right corners lie
    uint8_t reserved296[8];
    DwfAttributes attributes;
    int32_t flag1, flag2;
};

static_assert(sizeof(DwfAttributes) == 24);
static_assert(sizeof(DwfLineStyle) == 208);
static_assert(sizeof(DwfTextRecord) == 376 && offsetof(DwfTextRecord, scale) == 56 &&
              offsetof(DwfTextRecord, attributes) == 96 && offsetof(DwfTextRecord, text) == 120);
static_assert(sizeof(DwfFileReference) == 336 && offsetof(DwfFileReference, x0) == 264 &&
              offsetof(DwfFileReference, attributes) == 304 && offsetof(DwfFileReference, flag1) == 328);

// ---- The driver user interface ----
//
// Every call returns a 32-bit value and takes words (integers, handles or
// pointers, each pointer-sized) and doubles in the order the driver
// interface manager passes them. A kernel handle comes from dui_init, an
// image handle from dui_createImage, a text handle from
// dui_startTruetypeTextEx; a handle of another load, or one used after
// dui_exit, is refused. Calls the kernel does not serve answer 12.
//
// Inserts answer 2, or the load code of what they refused: 22 for
// coordinates that are not finite, bad counts, null pointers, unterminated
// texts and overrunning items, 21 for a layer the image does not have, 5
// when the image's display list is full.

typedef intptr_t DuiWord;

extern "C" {

// The load's token (any value in storage mode) -> a kernel handle, 0 refused.
int32_t dui_init(DuiWord token);
int32_t dui_exit(DuiWord kernel);
int32_t dui_updateContext(DuiWord kernel, DuiWord value);
// The type-3 article's scale, unit kind and generator of the styles used after the call.
int32_t dui_setLineStyleScale(DuiWord image, double scale);
int32_t dui_setLineStyleType(DuiWord image, DuiWord type);
int32_t dui_setLineStyleJustificationType(DuiWord image, DuiWord justification);
// (kernel, FFImageHeader*) -> an image handle, 0 refused
int32_t dui_createImage(DuiWord kernel, DuiWord header);
int32_t dui_closeImage(DuiWord image);
int32_t dui_beginLoad(DuiWord kernel);
int32_t dui_endLoad(DuiWord kernel);
int32_t dui_getOutputLimits(DuiWord handle, DuiWord value);
int32_t dui_dontTransform(DuiWord handle);
// (FFImageHeader*): zeroes it
int32_t dui_initImageInfo(DuiWord header);
// (image, bytes, length): one row, top first, in the overlay scanline encodings
int32_t dui_insertScanline(DuiWord image, DuiWord bytes, DuiWord length);
// (image, DwfLayerRecord*) -> a layer handle, -1 refused
int32_t dui_registerLayer(DuiWord image, DuiWord layer);
// (image, DwfLineStyle*) -> a line-style handle, -1 refused
int32_t dui_registerLinestyle(DuiWord image, DuiWord style);
int32_t dui_validLineStyle(DuiWord handle, DuiWord value);
int32_t dui_validLayerHandle(DuiWord handle, DuiWord value);
int32_t dui_beginLoadAttrib(DuiWord handle, DuiWord value, const char* text);
int32_t dui_endLoadAttrib(DuiWord handle, DuiWord value);
// (kernel, percent 0 to 100)
int32_t dui_showPercent(DuiWord kernel, DuiWord percent);
int32_t dui_setExtraMessage(DuiWord handle, const char* text);
int32_t dui_getSupportFile(DuiWord handle, char* text1, char* text2, char* text3, char* text4, char* text5);
// (image, kernel, DwfFileReference*, delete flag)
int32_t dui_insertExternalFileReference(DuiWord image, DuiWord kernel, DuiWord reference, DuiWord flag);
int32_t dui_insertHyperlink(DuiWord handle, DuiWord a, DuiWord b);
// (kernel, section, key, value of 260 bytes) -> 1 found, 0 not
int32_t dui_getConfigParam(DuiWord kernel, const char* section, const char* key, char* value);
int32_t dui_setEndCapStyle(DuiWord handle, DuiWord value);
int32_t dui_insertEndCapStyle(DuiWord handle, DuiWord value);
// (image, double point[2]*, angle as a float in the low half, face, height,
// double box[4]*, DwfAttributes*, character set, vertical alignment,
// horizontal alignment, right-to-left) -> a text handle, 0 refused. The
// short form passes 3, 0, 1, 0 for the last four.
int32_t dui_startTruetypeTextEx(DuiWord image, DuiWord point, DuiWord angle, DuiWord face, double height,
                                DuiWord box, DuiWord attributes, DuiWord characterSet, DuiWord vertical,
                                DuiWord horizontal, DuiWord rightToLeft);
int32_t dui_freeTruetypeText(DuiWord image, DuiWord text);
// (image, text, item kind, b, c, d, e) -> the text handle, 0 refused. Kinds:
// 0 colour index b; 1, 2, 3 height, width, character extra d; 4 weight b;
// 5, 6, 7 italic, underline, strike-out b; 8 face e; 9 c UTF-16 characters
// at e; 10, 11 width and spacing factors d; 12 b advances (doubles) at e.
int32_t dui_addTruetypeTextItem(DuiWord image, DuiWord text, DuiWord kind, DuiWord b, DuiWord c, double d,
                                DuiWord e);
int32_t dui_insertTruetypeText(DuiWord image, DuiWord text);

int32_t dui_insertLineL(DuiWord handle, DuiWord value);
int32_t dui_insertCircL(DuiWord handle, DuiWord value);
int32_t dui_insertFCircL(DuiWord handle, DuiWord value);
int32_t dui_insertArcL(DuiWord handle, DuiWord value);
int32_t dui_insertEllipseL(DuiWord handle, DuiWord value);
int32_t dui_insertFEllipseL(DuiWord handle, DuiWord value);
int32_t dui_insertEllipArcL(DuiWord handle, DuiWord value);
int32_t dui_insertCEllipArcL(DuiWord handle, DuiWord value);
int32_t dui_insertFEllipArcL(DuiWord handle, DuiWord value);
int32_t dui_insertPlineL(DuiWord handle, DuiWord value);
int32_t dui_insertTriStripL(DuiWord handle, DuiWord value);
int32_t dui_insertDjplL(DuiWord handle, DuiWord value);
int32_t dui_insertPgonL(DuiWord handle, DuiWord value);
int32_t dui_insertPgonHideL(DuiWord handle, DuiWord value);
int32_t dui_insertPgonHighlightL(DuiWord handle, DuiWord value);
int32_t dui_insertTextL(DuiWord handle, DuiWord value);
int32_t dui_insertRectL(DuiWord handle, DuiWord value);
int32_t dui_insertFRectL(DuiWord handle, DuiWord value);
int32_t dui_insertGrpBL(DuiWord handle, DuiWord value);
int32_t dui_insertGrpEL(DuiWord handle, DuiWord value);
int32_t dui_insertDescL(DuiWord handle, DuiWord value);
int32_t dui_insertBlobL(DuiWord handle, DuiWord value);
int32_t dui_insertArticleL(DuiWord handle, DuiWord value);
int32_t dui_insertBookmarkL(DuiWord handle, DuiWord value);
int32_t dui_insertGrpAttribBL(DuiWord handle, DuiWord a, DuiWord b, DuiWord c);
int32_t dui_insertGrpAttribEL(DuiWord handle, DuiWord a, DuiWord b);
int32_t dui_insertAttribL(DuiWord handle, DuiWord a, DuiWord b, DuiWord c);

int32_t dui_insertLineD(DuiWord handle, DuiWord value);
int32_t dui_insertCircD(DuiWord handle, DuiWord value);
int32_t dui_insertFCircD(DuiWord handle, DuiWord value);
// (image, DwfArcRecord*)
int32_t dui_insertArcD(DuiWord image, DuiWord arc);
int32_t dui_insertEllipseD(DuiWord handle, DuiWord value);
int32_t dui_insertFEllipseD(DuiWord handle, DuiWord value);
int32_t dui_insertEllipArcD(DuiWord handle, DuiWord value);
int32_t dui_insertCEllipArcD(DuiWord handle, DuiWord value);
int32_t dui_insertFEllipArcD(DuiWord handle, DuiWord value);
// (image, DwfPolyRecord*)
int32_t dui_insertPlineD(DuiWord image, DuiWord poly);
// (image, DwfPolyRecord*): a filled triangle strip
int32_t dui_insertTriStripD(DuiWord image, DuiWord poly);
int32_t dui_insertDjplD(DuiWord handle, DuiWord value);
int32_t dui_insertPgonD(DuiWord handle, DuiWord value);
int32_t dui_insertPgonHideD(DuiWord handle, DuiWord value);
int32_t dui_insertPgonHighlightD(DuiWord handle, DuiWord value);
// (image, DwfTextRecord*)
int32_t dui_insertTextD(DuiWord image, DuiWord text);
int32_t dui_insertRectD(DuiWord handle, DuiWord value);
int32_t dui_insertFRectD(DuiWord handle, DuiWord value);
int32_t dui_insertGrpBD(DuiWord handle, DuiWord value);
int32_t dui_insertGrpED(DuiWord handle, DuiWord value);
int32_t dui_insertDescD(DuiWord handle, DuiWord value);
int32_t dui_insertBlobD(DuiWord handle, DuiWord value);
int32_t dui_insertArticleD(DuiWord handle, DuiWord value);
int32_t dui_insertBookmarkD(DuiWord handle, DuiWord value);
int32_t dui_insertGrpAttribBD(DuiWord handle, DuiWord a, DuiWord b, DuiWord c);
int32_t dui_insertGrpAttribED(DuiWord handle, DuiWord a, DuiWord b);
int32_t dui_insertAttribD(DuiWord handle, DuiWord a, DuiWord b, DuiWord c);
int32_t dui_insertClippingRegionD(DuiWord handle, DuiWord value);

} // extern "C"
