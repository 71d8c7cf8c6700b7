#pragma once

// The CAD drawing toolkit: reads a drawing, hands out its header, block
// headers, entities and layers as fixed byte records, and vectorizes it into
// integer device coordinates through the caller's callbacks.
//
// Only ASCII DXF (R12 onwards) is read. A DWG file, known by its first bytes,
// and binary DXF fail to load with a message (see dwg_standin.h).
//
// Records are byte buffers in the toolkit's layout; numbers are little-endian
// and unaligned (copy them out with memcpy), doubles are IEEE 754, handles
// are 8 bytes, strings are NUL-terminated windows-1252. The offsets below
// name every field the toolkit fills; other bytes are zero.
//
// The toolkit keeps one process-wide state (initialisation, vectorizer,
// callbacks, view): calls must not overlap. Drawings and blobs are handles
// the toolkit gave out; any other pointer, or one already freed, is refused.

#include <cstddef>
#include <cstdint>

extern "C" {

typedef uint64_t DwgHandle;
typedef struct DwgDrawing DwgDrawing;
typedef struct DwgBlob DwgBlob;

// ---- sizes of the records ----
enum : size_t
{
    kDwgHeaderSize = 8048,
    kDwgBlockHeaderSize = 576,
    kDwgEntityHeaderSize = 128,
    kDwgEntityRecordSize = 2664,
    kDwgViewRecordSize = 112,
};

// ---- drawing header ----
enum : size_t
{
    kDwgHeaderVersion = 0,         // char[16], $ACADVER ("AC1009")
    kDwgHeaderCodePage = 16,       // int32, 1252 for ANSI_1252; 0 when unnamed
    kDwgHeaderInchFactor = 2632,   // double: drawing units to inches ($INSUNITS; 1.0 when unitless)
    kDwgHeaderUnits = 2640,        // int16, $INSUNITS
    kDwgHeaderModelMin = 2752,     // double x, y, z: model-space extents minimum
    kDwgHeaderModelMax = 2776,     // double x, y, z: model-space extents maximum
    kDwgHeaderFillMode = 2832,     // int16, $FILLMODE (default 1)
    kDwgHeaderPaperMin = 3832,     // double x, y, z: paper-space extents minimum
    kDwgHeaderPaperMax = 3856,     // double x, y, z: paper-space extents maximum
    kDwgHeaderTileMode = 4904,     // int16, $TILEMODE: 1 selects model space (default 1)
};

// ---- block header ----
enum : size_t
{
    kDwgBlockBase = 0,             // double x, y: base point (z at kDwgBlockBaseZ)
    kDwgBlockEntityCount = 16,     // int32: entities in the block, VERTEX, ATTRIB and SEQEND included
    kDwgBlockFlags = 20,           // byte: 1 anonymous, 2 has attributes, 4 external reference,
                                   // 8 overlay, 16 depends on an external reference
    kDwgBlockName = 21,            // char[512]
    kDwgBlockExternal = 533,       // byte: 1 when flags 4, 8 or 16 are set
    kDwgBlockLayout = 534,         // byte: 1 model space, 2 paper space, 0 a block
    kDwgBlockHandle = 536,         // handle of the block header
    kDwgBlockBeginHandle = 544,    // handle of its BLOCK entity
    kDwgBlockEntityList = 552,     // handle of its entity list (for DwgStartEntities)
    kDwgBlockEndHandle = 560,      // handle of its ENDBLK entity
    kDwgBlockBaseZ = 568,          // double
    kDwgBlockNameSize = 512,
};

// ---- entity header ----
enum : size_t
{
    kDwgEntityType = 0,            // int16, a DwgEntityType or a class number (500 and up)
    kDwgEntitySourceLine = 4,      // int32: line of the entity's first group in the file
    kDwgEntityPaperSpace = 8,      // byte: 1 in paper space
    kDwgEntityLayer = 10,          // handle of the layer
    kDwgEntityHandle = 24,         // handle of the entity
    kDwgEntityOwner = 32,          // handle of the block header holding it
    kDwgEntityStyle = 40,          // handle of the text style (text kinds), else 0
    kDwgEntityColor = 48,          // int16: 0 by block, 1-255, 256 by layer
    kDwgEntityLineWeight = 50,     // int16 (-1 by layer)
    kDwgEntityThickness = 56,      // double
    kDwgEntityExtrusion = 64,      // double x, y, z (0, 0, 1 by default)
    kDwgEntityFlags = 88,          // byte: kDwgEntitySkipped
    kDwgEntityLinetypeScale = 96,  // double
};

enum : uint8_t
{
    kDwgEntitySkipped = 4, // invisible, or on a frozen layer: generation leaves it out
};

// Entity type numbers. Class-defined types (LWPOLYLINE, IMAGE and the other
// classes a drawing lists) get 500 + their place in the drawing's classes;
// LWPOLYLINE and IMAGE follow the listed classes when a drawing does not list
// them (DwgGetDrawableClass, DwgGetImageClass).
enum DwgEntityType
{
    kDwgLine = 1,
    kDwgPoint = 2,
    kDwgCircle = 3,
    kDwgShape = 4,
    kDwgEllipse = 5,
    kDwgSpline = 6,
    kDwgText = 7,
    kDwgArc = 8,
    kDwgTrace = 9,
    kDwgRegion = 10,
    kDwgSolid = 11,
    kDwgBlock = 12,
    kDwgEndBlock = 13,
    kDwgInsert = 14,
    kDwgAttributeDefinition = 15,
    kDwgAttribute = 16,
    kDwgSequenceEnd = 17,
    kDwgPolyline = 19,
    kDwgVertex = 20,
    kDwgLine3D = 21,
    kDwgFace3D = 22,
    kDwgDimension = 23,
    kDwgViewport = 24,
    kDwgSolid3D = 25,
    kDwgRay = 26,
    kDwgMText = 28,
    kDwgLeader = 29,
    kDwgTolerance = 30,
    kDwgMLine = 31,
    kDwgHatch = 32,
    kDwgXLine = 33,
    kDwgOtherEntity = 34, // read by its type name only (BODY, OLE2FRAME, ...)
    kDwgFirstClass = 500,
};

// ---- entity records, by type ----
// Points are double x, y, z; angles in radians; ints little-endian.
enum : size_t
{
    // LINE: start, end. POINT: position, then the x axis angle at 24.
    kDwgLineStart = 0,
    kDwgLineEnd = 24,
    kDwgPointAngle = 24,
    // CIRCLE and ARC: centre, radius; ARC: start and end angle.
    kDwgCircleCentre = 0,
    kDwgCircleRadius = 24,
    kDwgArcStart = 32,
    kDwgArcEnd = 40,
    // ELLIPSE: centre, end of the major axis (absolute), minor/major ratio,
    // start and end parameter.
    kDwgEllipseCentre = 0,
    kDwgEllipseMajorEnd = 24,
    kDwgEllipseRatio = 48,
    kDwgEllipseStart = 56,
    kDwgEllipseEnd = 64,
    // TEXT, ATTDEF, ATTRIB, MTEXT
    kDwgTextInsertion = 0,
    kDwgTextHeight = 24,
    kDwgTextRotation = 32,
    kDwgTextWidthFactor = 40,      // MTEXT: the reference width
    kDwgTextOblique = 48,          // MTEXT: the line spacing factor
    kDwgTextAlignment = 56,        // point (TEXT, ATTDEF, ATTRIB)
    kDwgTextHorizontal = 80,       // int16 (MTEXT: the attachment point 1-9)
    kDwgTextVertical = 82,         // int16 (MTEXT: the drawing direction)
    kDwgTextGeneration = 84,       // int16: 2 backwards, 4 upside down
    kDwgTextAttributeFlags = 86,   // int16 (ATTDEF, ATTRIB)
    kDwgTextString = 96,           // char[kDwgTextStringSize]; MTEXT without its formatting,
                                   // paragraphs separated by line feeds
    kDwgTextTag = 2400,            // char[kDwgTextTagSize] (ATTDEF, ATTRIB)
    kDwgTextStringSize = 2304,
    kDwgTextTagSize = 256,
    // SOLID, TRACE, 3DFACE: four corners as written (a SOLID's outline runs
    // 1, 2, 4, 3); 3DFACE: int16 invisible edges at 96.
    kDwgCorners = 0,
    kDwgFaceInvisibleEdges = 96,
    // INSERT
    kDwgInsertColumns = 0,         // int16
    kDwgInsertRows = 2,            // int16
    kDwgInsertHasAttributes = 4,   // int32
    kDwgInsertPoint = 8,
    kDwgInsertScale = 32,          // x, y, z
    kDwgInsertRotation = 56,
    kDwgInsertColumnSpacing = 64,
    kDwgInsertRowSpacing = 72,
    kDwgInsertBlock = 84,          // handle of the inserted block header
    kDwgInsertBlockName = 92,      // char[512]
    // BLOCK
    kDwgBlockEntityBase = 0,
    kDwgBlockEntityName = 24,      // char[512]
    kDwgBlockEntityFlags = 536,    // int16
    kDwgBlockEntityHeader = 544,   // handle of the block header
    // POLYLINE
    kDwgPolylineFlags = 0,         // int16: 1 closed, 8 3-D, 16 mesh, 64 polyface
    kDwgPolylineCurve = 2,         // int16
    kDwgPolylineVertexCount = 4,   // int32
    kDwgPolylineElevation = 8,     // point
    kDwgPolylineStartWidth = 32,
    kDwgPolylineEndWidth = 40,
    kDwgPolylineMeshM = 48,        // int16
    kDwgPolylineMeshN = 50,        // int16
    // VERTEX
    kDwgVertexPoint = 0,
    kDwgVertexBulge = 24,
    kDwgVertexStartWidth = 32,
    kDwgVertexEndWidth = 40,
    kDwgVertexFlags = 48,          // int16
    kDwgVertexFaces = 50,          // int16 x 4: polyface corner indices
    // LWPOLYLINE
    kDwgLwPolylineFlags = 0,       // int16: 1 closed
    kDwgLwPolylineCount = 4,       // int32
    kDwgLwPolylineWidth = 8,
    kDwgLwPolylineElevation = 16,
    // SPLINE
    kDwgSplineFlags = 0,           // int16: 1 closed, 2 periodic, 4 rational
    kDwgSplineDegree = 2,          // int16
    kDwgSplineKnotCount = 4,       // int32
    kDwgSplineControlCount = 8,    // int32
    kDwgSplineFitCount = 12,       // int32
    // HATCH
    kDwgHatchElevation = 0,        // point
    kDwgHatchSolid = 24,           // int16: 1 solid fill
    kDwgHatchAssociative = 26,     // int16
    kDwgHatchLoopCount = 28,       // int32
    kDwgHatchStyle = 32,           // int16
    kDwgHatchPatternType = 34,     // int16
    kDwgHatchAngle = 40,
    kDwgHatchScale = 48,
    kDwgHatchPattern = 96,         // char[256]
    // DIMENSION
    kDwgDimensionDefinition = 0,   // point
    kDwgDimensionTextPoint = 24,   // point
    kDwgDimensionKind = 48,        // int16
    kDwgDimensionMeasurement = 56,
    kDwgDimensionBlock = 84,       // handle of its block header (0 when the file has none)
    kDwgDimensionText = 96,        // char[256]
    // VIEWPORT
    kDwgViewportViewCentre = 0,    // x, y
    kDwgViewportCentre = 16,       // point
    kDwgViewportWidth = 40,
    kDwgViewportHeight = 48,
    kDwgViewportNumber = 56,       // int16: 1 is the overall paper-space view
    kDwgViewportStatus = 58,       // int16
    kDwgViewportViewHeight = 64,
    kDwgViewportTarget = 72,       // point
    kDwgViewportDirection = 96,    // point
    // IMAGE
    kDwgImageInsertion = 8,        // point
    kDwgImageSize = 32,            // pixels along u, along v
    kDwgImageU = 48,               // x, y, z of one pixel along u
    kDwgImageV = 72,               // x, y, z of one pixel along v
    kDwgImageDefinition = 96,      // handle of its IMAGEDEF
    kDwgImageDisplay = 104,        // int16
    kDwgImageClipping = 106,       // int16
    kDwgImageFile = 128,           // char[512]: the IMAGEDEF's file name
};

// ---- view record ----
// Handed to the vectorizer with the device rectangle. A record whose
// direction is (0, 0, 0) is filled in by DwgSetView: a plan view of the
// extents of the space $TILEMODE selects.
enum : size_t
{
    kDwgViewDirection = 0,         // double x, y, z; (0, 0, 1) is a plan view
    kDwgViewCentre = 32,           // double x, y
    kDwgViewWidth = 96,            // double
    kDwgViewHeight = 104,          // double
};

// Readers to enable before loading.
enum
{
    kDwgReaderDwg = 1,
    kDwgReaderDxf = 2,
};

// What the vectorizer leaves behind after each generation; the caller owns
// it and hands it over with the view.
struct DwgViewState
{
    double deviceUnitsPerDrawingUnitX, deviceUnitsPerDrawingUnitY;
    double drawingOriginX, drawingOriginY; // drawing point at device (x0, y0)
    int64_t entitiesReported;
    int64_t pointsDrawn;
    int budgetExceeded;
    int lastEntityAnswer; // the last entity-begin answer
};

// The eight vectorizer slots, in their order. Device points are int32 pairs.
// Entities are reported (entity begin) in block-local coordinates before
// their strokes; strokes arrive in device coordinates. A null slot is not
// called.
typedef void (*DwgMoveToProc)(int x, int y);
typedef void (*DwgLineToProc)(int x, int y);
// A filled area: points[2 * i], points[2 * i + 1] for i from first to last;
// the first point is not repeated at the end.
typedef void (*DwgPolylineProc)(short first, short last, const int* points);
// 1-255, 256 for "by layer"; "by block" comes resolved.
typedef void (*DwgSetColorProc)(short color);
typedef void (*DwgFillBeginProc)(void); // before a filled area's runs
typedef void (*DwgFillEndProc)(void);   // after them
// Copies source, terminator included, into destination (sized for it);
// returns the bytes copied.
typedef int (*DwgCopyStringProc)(const char* source, char* destination);
typedef int (*DwgEntityBeginProc)(const void* entityHeader, const void* entityRecord);

struct DwgVectorizerCallbacks
{
    DwgMoveToProc moveTo;
    DwgLineToProc lineTo;
    DwgPolylineProc polyline;
    DwgSetColorProc setColor;
    DwgFillBeginProc fillBegin;
    DwgFillEndProc fillEnd;
    DwgCopyStringProc copyText;  // each TEXT and MTEXT string, before it is stroked
    DwgEntityBeginProc entityBegin;
};

// A place in a walk; the caller holds it, so walks may nest.
struct DwgCursor
{
    uint64_t drawing, list, position;
};

// ---- session ----
// The init file is only opened: one that does not open fails (0).
int DwgInitialize(const char* initFilePath);
void DwgShutdown(void);
int DwgCreateVectorizer(void);
void DwgFreeVectorizer(void);
// 1 (the default): the toolkit also prints its messages to standard error.
void DwgSetPrintMessages(int on);
void DwgEnableReader(int reader);

// Loads a drawing; null with a message on failure. readEntities 0 reads the
// header and tables only; computeExtents 1 replaces model-space (and
// paper-space) extents that are missing, inverted or not finite by those of
// the geometry.
DwgDrawing* DwgLoad(const char* path, int readEntities, int computeExtents);
// 1 when the drawing's model-space extents came from the file, 0 when load
// computed them (or found them unusable).
int DwgExtentsStored(const DwgDrawing* drawing);
void DwgClose(DwgDrawing* drawing);
// Frees what generation keeps for the drawing (stroked text).
void DwgFreeVectorizerOutput(DwgDrawing* drawing);

// ---- records and walks ----
int DwgGetHeader(const DwgDrawing* drawing, void* header);
int DwgStartBlockHeaders(const DwgDrawing* drawing, DwgCursor* cursor);
int DwgNextBlockHeader(const DwgDrawing* drawing, DwgCursor* cursor, void* blockHeader);
int DwgGetBlockHeader(const DwgDrawing* drawing, DwgHandle block, void* blockHeader);
int DwgStartEntities(const DwgDrawing* drawing, DwgHandle entityList, DwgCursor* cursor);
int DwgNextEntity(const DwgDrawing* drawing, DwgCursor* cursor, void* entityHeader, void* entityRecord);
// The magnitude of the layer's colour (a negative colour marks a layer off).
int DwgGetLayerColor(const DwgDrawing* drawing, DwgHandle layer, int* color);
int DwgGetImageClass(const DwgDrawing* drawing);
int DwgGetDrawableClass(const DwgDrawing* drawing);
int DwgGetViewportCount(const DwgDrawing* drawing);
// The model-to-paper matrix of viewport index (0-based, in file order),
// row-major; [0][0] is its scale.
int DwgGetViewportMatrix(const DwgDrawing* drawing, int index, double matrix[4][4]);
// minimum x, minimum y, maximum x, maximum y of a block's geometry at the
// origin and unit scale; 0 when it draws nothing.
int DwgGetBlockExtents(const DwgDrawing* drawing, DwgHandle block, double extents[4]);

// ---- blobs ----
// The 310 chunks of one object, named "<drawing path>#<handle in hex>" (the
// last '#' separates). No session is needed.
DwgBlob* DwgOpenBlob(const char* reference);
int64_t DwgGetBlobSize(const DwgBlob* blob);
// Copies up to count bytes from the start; returns the bytes copied, -1 for
// a bad handle.
int64_t DwgReadBlob(const DwgBlob* blob, void* destination, int64_t count);
void DwgCloseBlob(DwgBlob* blob);

// ---- generation ----
void DwgSetCallbacks(const DwgVectorizerCallbacks* callbacks);
// Copies the strings the toolkit puts into the records it hands to callbacks;
// null copies them itself.
void DwgSetStringCopy(DwgCopyStringProc copy);
// The view record (kDwgViewRecordSize bytes), the device rectangle (x0, y0,
// x1, y1) and the state stay the caller's; generation reads them each time.
int DwgSetView(const DwgDrawing* drawing, void* viewRecord, int* deviceRectangle, DwgViewState* state);
// Copies the view record last handed over.
int DwgGetView(void* viewRecord);
// Generates the drawing's entity section (both spaces, in file order).
int DwgGenerate(DwgDrawing* drawing);
// Generates one block alone, at the origin with unit scale: its BLOCK, its
// entities, its ENDBLK.
int DwgGenerateBlock(DwgDrawing* drawing, DwgHandle block);

} // extern "C"
