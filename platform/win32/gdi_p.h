#pragma once

// Inside of the graphics device interface: the objects behind the handles,
// the state of a device context and the helpers shared by its sources.

#include "wingdi.h"

#include <cairo.h>
#include <pixman.h>

#include <cmath>
#include <cstdint>
#include <cwchar>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

struct StandInKeptFigures;

namespace gdi
{

struct Dc;
struct FontFace;

// Base of everything a GDI handle can name. Objects selected into a device
// context (or kept in one of its saved states) are counted, so that deleting
// one only marks it and the last deselection frees it, as Windows does.
struct Object
{
    explicit Object(DWORD type) : m_type(type) {}
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    DWORD m_type;
    bool m_stock = false;
    int m_useCount = 0;
    bool m_deletePending = false;
};

void Register(Object* object);
Object* Lookup(HGDIOBJ handle);
template <class T>
T* LookupAs(HGDIOBJ handle, DWORD type)
{
    Object* object = Lookup(handle);
    return object && object->m_type == type ? static_cast<T*>(object) : nullptr;
}
void Retain(Object* object);
void Release(Object* object);
void Destroy(Object* object);

inline HGDIOBJ ToHandle(Object* object)
{
    return static_cast<HGDIOBJ>(object);
}

struct Pattern;

struct Pen : Object
{
    Pen() : Object(OBJ_PEN) {}
    DWORD m_style = PS_SOLID; // full style: kind, type, end cap and join
    int m_width = 0;          // logical units
    COLORREF m_colour = 0;
    bool m_extended = false; // made by ExtCreatePen: GetObject answers EXTLOGPEN
    UINT m_brushStyle = BS_SOLID;
    ULONG_PTR m_hatch = 0;
    std::vector<DWORD> m_userStyle;
    bool m_dcPen = false; // the DC_PEN stock object: colour comes from the context

    int Kind() const { return int(m_style & PS_STYLE_MASK); }
    bool Geometric() const { return (m_style & PS_TYPE_MASK) == PS_GEOMETRIC; }
};

// Pixels of a pattern brush, kept apart from the bitmap it was made from.
struct Pattern
{
    int m_width = 0;
    int m_height = 0;
    bool m_mono = false;                  // pixels are 0 (text colour) or 1 (background colour)
    bool m_transparentBackground = false; // hatches: background pixels left alone in TRANSPARENT mode
    std::vector<uint8_t> m_bits;          // mono: one byte per pixel
    std::vector<COLORREF> m_colours;      // colour: one colour per pixel
    COLORREF m_foreground = 0;            // hatches: colour of the hatch lines
};

struct Brush : Object
{
    Brush() : Object(OBJ_BRUSH) {}
    UINT m_style = BS_SOLID;
    COLORREF m_colour = 0;
    ULONG_PTR m_hatch = 0;
    std::shared_ptr<Pattern> m_pattern;
    HBITMAP m_patternBitmap = nullptr; // for GetObject of pattern brushes
    bool m_dcBrush = false;
};

// A bitmap's pixels, zeroed (see StandInAllocateLargeBlock).
struct StorageRelease
{
    size_t bytes = 0;
    void operator()(uint8_t* bits) const noexcept;
};
using BitmapStorage = std::unique_ptr<uint8_t[], StorageRelease>;
// Null when the memory is not there.
BitmapStorage ZeroedStorage(size_t bytes);

struct Bitmap : Object
{
    Bitmap() : Object(OBJ_BITMAP) {}
    ~Bitmap() override;

    int m_width = 0;
    int m_height = 0;
    int m_bitsPerPixel = 1;
    int m_stride = 0;      // bytes per row, rows DWORD aligned
    bool m_dib = false;    // a DIB section: GetObject answers DIBSECTION
    bool m_topDown = true; // row 0 first in memory
    uint8_t* m_bits = nullptr;
    BitmapStorage m_storage;
    std::vector<RGBQUAD> m_colours; // colour table of indexed bitmaps
    BITMAPINFOHEADER m_header{};
    DWORD m_bitfields[3] = {0, 0, 0};
    Dc* m_owner = nullptr; // the one device context the bitmap is selected into
    bool m_windowSurface = false; // selected into every context of its window
    cairo_surface_t* m_cairo = nullptr;
    uint32_t m_colourCacheKey = 0xFFFFFFFF; // last colour matched against the table
    uint32_t m_colourCacheValue = 0;

    uint8_t* Row(int y) const
    {
        return m_topDown ? m_bits + ptrdiff_t(y) * m_stride : m_bits + ptrdiff_t(m_height - 1 - y) * m_stride;
    }
    cairo_surface_t* CairoSurface();
    void DropCairo();
};

struct Palette : Object
{
    Palette() : Object(OBJ_PAL) {}
    std::vector<PALETTEENTRY> m_entries;
};

struct Region : Object
{
    Region() : Object(OBJ_REGION) { pixman_region32_init(&m_region); }
    ~Region() override { pixman_region32_fini(&m_region); }
    pixman_region32_t m_region;
};

struct Font : Object
{
    Font() : Object(OBJ_FONT) {}
    LOGFONTW m_logFont{}; // the face name kept in both forms
    std::string m_faceName;
};

// An affine map x' = x * m11 + y * m21 + dx, y' = x * m12 + y * m22 + dy.
struct Matrix
{
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;

    void Apply(double x, double y, double& ox, double& oy) const
    {
        ox = x * m11 + y * m21 + dx;
        oy = x * m12 + y * m22 + dy;
    }
    bool IsIdentity() const { return m11 == 1 && m12 == 0 && m21 == 0 && m22 == 1 && dx == 0 && dy == 0; }
    bool IsTranslation() const { return m11 == 1 && m12 == 0 && m21 == 0 && m22 == 1; }
    bool AxisAligned() const { return m12 == 0 && m21 == 0; }
    // this first, then other
    Matrix Then(const Matrix& b) const;
    bool Invert(Matrix& out) const;
};

// A path in device coordinates with GDI's point types.
struct DevicePath
{
    std::vector<double> m_x;
    std::vector<double> m_y;
    std::vector<BYTE> m_types;

    void MoveTo(double x, double y) { Add(x, y, PT_MOVETO); }
    void LineTo(double x, double y) { Add(x, y, PT_LINETO); }
    void BezierTo(double x1, double y1, double x2, double y2, double x3, double y3)
    {
        Add(x1, y1, PT_BEZIERTO);
        Add(x2, y2, PT_BEZIERTO);
        Add(x3, y3, PT_BEZIERTO);
    }
    void Add(double x, double y, BYTE type)
    {
        m_x.push_back(x);
        m_y.push_back(y);
        m_types.push_back(type);
    }
    // Points of one type, each mapped through m; the storage grows once.
    void AddMapped(const Matrix& m, const POINT* pts, size_t count, BYTE type)
    {
        const size_t at = Size();
        m_x.resize(at + count);
        m_y.resize(at + count);
        m_types.resize(at + count, type);
        double* x = m_x.data() + at;
        double* y = m_y.data() + at;
        if (m.IsTranslation())
        {
            // The same sums: a whole number times 1 is itself, and adding
            // the other's product by 0 (either zero) leaves it so.
            for (size_t i = 0; i < count; ++i)
            {
                x[i] = double(pts[i].x) + m.dx;
                y[i] = double(pts[i].y) + m.dy;
            }
            return;
        }
        for (size_t i = 0; i < count; ++i)
            m.Apply(pts[i].x, pts[i].y, x[i], y[i]);
    }
    void Close()
    {
        if (!m_types.empty() && m_types.back() != PT_MOVETO)
            m_types.back() |= PT_CLOSEFIGURE;
    }
    void Reserve(size_t n)
    {
        m_x.reserve(n);
        m_y.reserve(n);
        m_types.reserve(n);
    }
    size_t Size() const { return m_types.size(); }
    bool Empty() const { return m_types.empty(); }
    void Clear()
    {
        m_x.clear();
        m_y.clear();
        m_types.clear();
    }
    void Append(const DevicePath& other);
};

// Bezier flattening shared by cosmetic strokes, regions and FlattenPath.
struct FlatFigure
{
    std::vector<double> x, y;
    bool closed = false;
};
std::vector<FlatFigure> Flatten(const DevicePath& path);
// The same into figures kept from an earlier call (their storage reused);
// gives the number of figures made, the first ones of the vector.
// With `fragile` given, it is set when a curve's point could round the other
// way were the path moved by whole pixels.
size_t FlattenInto(const DevicePath& path, std::vector<FlatFigure>& lines, bool* fragile = nullptr);

enum class PathState
{
    None,
    Open,
    Closed
};

enum class DcKind
{
    Memory,
    Screen,
    Printer,
    Metafile
};

struct DcState
{
    Pen* pen = nullptr;
    Brush* brush = nullptr;
    Font* font = nullptr;
    Palette* palette = nullptr;
    Bitmap* bitmap = nullptr;
    COLORREF bkColour = RGB(255, 255, 255);
    COLORREF textColour = RGB(0, 0, 0);
    COLORREF dcBrushColour = RGB(255, 255, 255);
    COLORREF dcPenColour = RGB(0, 0, 0);
    int bkMode = OPAQUE;
    int rop2 = R2_COPYPEN;
    int polyFillMode = ALTERNATE;
    int stretchMode = BLACKONWHITE;
    UINT textAlign = TA_TOP | TA_LEFT | TA_NOUPDATECP;
    int charExtra = 0;
    int graphicsMode = GM_COMPATIBLE;
    Matrix world;
    int mapMode = MM_TEXT;
    POINT windowOrg{0, 0};
    SIZE windowExt{1, 1};
    POINT viewportOrg{0, 0};
    SIZE viewportExt{1, 1};
    POINT brushOrg{0, 0};
    POINT position{0, 0};
    int arcDirection = AD_COUNTERCLOCKWISE;
    FLOAT miterLimit = 10.0f;
    bool hasClip = false;
    std::shared_ptr<pixman_region32_t> clip; // device coordinates
    DevicePath path;
    PathState pathState = PathState::None;
    bool pathFigureOpen = false; // the path's last figure goes on from the current position
};

struct PrintJob;
struct MetaRecorder;
struct MetaRecorderDelete
{
    void operator()(MetaRecorder* recorder) const;
};

struct Dc : Object
{
    explicit Dc(DcKind kind);
    ~Dc() override;

    DcKind m_kind;
    DcState m_state;
    std::vector<DcState> m_saved;
    std::map<int, int> m_caps;
    Bitmap* m_ownSurface = nullptr; // the screen or page bitmap of non-memory contexts
    // cached Cairo context on the selected 32-bit bitmap
    cairo_t* m_cairo = nullptr;
    Bitmap* m_cairoBitmap = nullptr;
    bool m_cairoClipDirty = true;
    uint32_t m_cairoSource = 0xFFFFFFFF; // pixel value of the cached context's source colour
    std::unique_ptr<PrintJob> m_print;
    // Set while the context records into an enhanced metafile (a metafile
    // context, or a printer's page): drawing calls become records.
    std::unique_ptr<MetaRecorder, MetaRecorderDelete> m_record;
    // Metafile playback: the metafile's device space onto this context's.
    Matrix m_playBase;
    int m_playFloor = 0; // saved states of the player's own, which records cannot restore
    // A page replayed as vectors onto a PDF page (printing only).
    cairo_t* m_vectorCairo = nullptr;
    // The clip set on that page outside every drawing's saved state, kept
    // while the context's clip stays the same region (null: none), so that
    // it is not built again for every shape.
    std::shared_ptr<pixman_region32_t> m_vectorClip;
    bool m_vectorClipSet = false;
    // One-pixel lines drawn one after another on that page in one colour and
    // clip, not stroked yet (see AddPendingLine).
    struct PendingLines
    {
        static constexpr uint32_t kClosedFigure = 0x80000000u;
        std::vector<POINT> points;
        std::vector<uint32_t> figures; // points of each, kClosedFigure set where it closes
        COLORREF colour = 0;
        size_t drawn = 0; // lines on the page so far
    };
    PendingLines m_pendingLines;
    // Drawing operations made on that page so far, each of which Cairo keeps
    // until the page is shown (see TakeVectorCommand); a context that only
    // counts them draws nothing.
    size_t m_vectorCommands = 0;
    bool m_vectorCountOnly = false;
    // A layer (StandInCreateLayerDC): its bitmap starts blank, to be laid
    // over another picture. Tainted once anything drawn on it depended on
    // what lay under it, or its pixels were read or replaced: such a layer
    // cannot be merged.
    bool m_layer = false;
    bool m_layerTainted = false;

    // Inline: every drawing call asks for it, most often of a plain page map.
    Matrix LogicalToDevice() const
    {
        Matrix page;
        // Equal extents (every text-mode context) give exactly 1 without the
        // divisions, which each drawing call would wait on.
        const auto ratio = [](LONG viewport, LONG window)
        { return viewport == window && window != 0 ? 1.0 : double(viewport) / window; };
        page.m11 = ratio(m_state.viewportExt.cx, m_state.windowExt.cx);
        page.m22 = ratio(m_state.viewportExt.cy, m_state.windowExt.cy);
        page.dx = m_state.viewportOrg.x - m_state.windowOrg.x * page.m11;
        page.dy = m_state.viewportOrg.y - m_state.windowOrg.y * page.m22;
        if ((m_state.graphicsMode == GM_ADVANCED && !m_state.world.IsIdentity()) || !m_playBase.IsIdentity())
            return TransformedPage(page);
        return page;
    }
    void ToDevice(double x, double y, double& ox, double& oy) const { LogicalToDevice().Apply(x, y, ox, oy); }
    POINT ToDevicePoint(int x, int y) const;
    bool ToLogical(double x, double y, double& ox, double& oy) const;
    // the bitmap drawing goes into, or null (printer)
    Bitmap* Target() const { return m_state.bitmap; }
    bool IsPrinter() const { return m_kind == DcKind::Printer; }
    void ClipChanged() { m_cairoClipDirty = true; }
    int Caps(int index) const;

private:
    // The page map with the world transform and the playback base.
    Matrix TransformedPage(Matrix page) const;
};

Dc* LookupDc(HDC hdc);
Bitmap* StockBitmap();

// Layers (gdi_layer.cpp). A use that reads or replaces the pixels of the
// bitmap: when it is a layer's, the layer is tainted.
void TaintLayerOf(const Bitmap* bitmap);
// The binary raster operation's result depends on the destination (R2_NOP
// counts: with a pattern it rewrites what it reads).
inline bool Rop2ReadsDestination(int rop2)
{
    const unsigned table = unsigned(rop2 - 1) & 0xF;
    return (((table >> 1) ^ table) & 0x5) != 0 || rop2 < R2_BLACK || rop2 > R2_WHITE;
}
// The ternary raster operation's result depends on the destination.
inline bool Rop3ReadsDestination(uint8_t rop)
{
    return ((rop >> 1) ^ rop) & 0x55;
}
Object* StockObject(int index);

// State transitions that keep use counts right.
void SelectInto(DcState& state, Object* object);
void RetainState(const DcState& state);
void ReleaseState(DcState& state);

// Colours and pixels.
struct Surface
{
    uint8_t* top = nullptr;
    ptrdiff_t pitch = 0;
    int width = 0;
    int height = 0;
    int bpp = 32;
    const RGBQUAD* table = nullptr;
    int tableSize = 0;
    uint8_t* Row(int y) const { return top + ptrdiff_t(y) * pitch; }
};
Surface SurfaceOf(const Bitmap& bitmap);

// Writes `count` copies of a 32-bit pixel value from `pixels` on. Long runs
// go through the C library's wide-character fill, which stores a whole
// vector register at a time (a wide character is a 32-bit value here).
inline void FillPixels32(uint32_t* pixels, size_t count, uint32_t value)
{
    static_assert(sizeof(wchar_t) == sizeof(uint32_t));
    if (count >= 16)
    {
        std::wmemset(reinterpret_cast<wchar_t*>(pixels), static_cast<wchar_t>(value), count);
        return;
    }
    for (size_t i = 0; i < count; ++i)
        pixels[i] = value;
}

uint32_t ReadPixel(const Surface& s, int x, int y);
void WritePixel(const Surface& s, int x, int y, uint32_t value);
COLORREF DeviceToColour(const Surface& s, uint32_t value);
uint32_t NearestIndex(const RGBQUAD* table, int count, COLORREF colour);
// A colour (RGB, PALETTEINDEX, PALETTERGB or DIBINDEX) as a pixel value of the bitmap.
uint32_t ColourToDevice(const Dc& dc, Bitmap& bitmap, COLORREF colour);
COLORREF ResolveColour(const Dc& dc, COLORREF colour);
uint32_t ValueMask(int bpp);
uint32_t ApplyRop2(int rop2, uint32_t pen, uint32_t dst, uint32_t mask);
uint32_t ApplyRop3(uint8_t rop, uint32_t p, uint32_t s, uint32_t d);

// What a fill or a stroke paints: one pixel value or a pattern.
struct Paint
{
    bool none = false;
    bool solid = true;
    uint32_t value = 0;
    const Pattern* pattern = nullptr;
    std::vector<uint32_t> patternValues; // pattern pixels as device values
    std::vector<uint8_t> patternSkip;    // pattern pixels left alone (transparent hatch background)
    int originX = 0;
    int originY = 0;
    COLORREF colour = 0; // for the printer
};
Paint BrushPaint(const Dc& dc, Bitmap* target, const Brush* brush);
Paint SolidPaint(const Dc& dc, Bitmap* target, COLORREF colour);
COLORREF PenColour(const Dc& dc, const Pen* pen);

// Pixel writers over a clip: spans, single pixels and coverage masks.
struct Clip
{
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0; // bounds, exclusive ends
    const pixman_region32_t* region = nullptr;
    bool Contains(int x, int y) const;
};
Clip ClipOf(const Dc& dc);

struct RasterContext
{
    Surface surface;
    Clip clip;
    int rop2 = R2_COPYPEN;
    uint32_t mask = 0;
    const Paint* paint = nullptr;
};
RasterContext MakeRaster(Dc& dc, const Paint& paint, int rop2);
void RasterSpan(const RasterContext& rc, int y, int x0, int x1); // x1 exclusive, clipped
void RasterPixel(const RasterContext& rc, int x, int y);         // clipped
// A8 coverage of `width` by `height` at (x, y): every covered pixel is painted.
void RasterMask(const RasterContext& rc, const uint8_t* mask, int maskStride, int x, int y, int width,
                int height);

// The pixels Cairo fills without antialiasing for a path that lies inside a
// clip of one rectangle: of straight lines with a slanted edge, or with
// curves (flattened as Cairo flattens them) that stay inside the box of the
// path's ends rounded out to pixels. The spans of each row, rows from the
// top, x1 exclusive. False, nothing handed out, for any other path or clip.
using SpanSink = void (*)(void* user, int y, int x0, int x1);
bool ScanPolygon(const DevicePath& path, int fillMode, const Clip& clip, SpanSink sink, void* user);

// Small shapes kept by their points' key, each with its box from the shape's
// corner: the entry kept under the key, or a new one (true) holding only the
// box, for the caller to make. Thousands are kept, then it starts again.
template <class Entry, class Number>
std::pair<Entry*, bool> KeepShape(std::unordered_map<std::string, Entry>& entries, const std::string& key,
                                  Number minX, Number minY, Number maxX, Number maxY)
{
    constexpr size_t kMostShapes = 4096;
    const auto found = entries.find(key);
    if (found != entries.end())
        return {&found->second, false};
    if (entries.size() >= kMostShapes)
        entries.clear();
    Entry& entry = entries[key];
    entry.minX = minX;
    entry.minY = minY;
    entry.maxX = maxX;
    entry.maxY = maxY;
    return {&entry, true};
}

// Fills and strokes in device coordinates, on any kind of context.
void FillDevicePath(Dc& dc, const DevicePath& path, int fillMode, const Brush* brush);
void FillDevicePathWithColour(Dc& dc, const DevicePath& path, int fillMode, COLORREF colour, int rop2);
void StrokeDevicePath(Dc& dc, const DevicePath& path, const Pen* pen);
// As StrokeDevicePath strokes the path PolyBezier makes of logical points
// (the first moves, the rest are curves' points) mapped through m, for a
// cosmetic pen, without making the path.
void StrokeCosmeticBeziers(Dc& dc, const Matrix& m, const POINT* pts, size_t count, const Pen* pen);
// Marks every figure closed, as an outline drawn round a fill is.
void CloseEveryFigure(DevicePath& path);
// Fills a small outline of curves at whole pixels with the context's solid
// brush (or none) and strokes it round with its solid one-pixel pen, into a
// 32-bit bitmap, from the pixels kept for its shape, as StrokeAndFillPath
// would; false, having drawn nothing, for any other.
// With `kept`, it is set to what was found for the path's shape.
bool FillAndStrokeKeptOutline(Dc& dc, const DevicePath& path, StandInKeptFigures* kept = nullptr);
// The same from what `kept` holds, drawn with the shape's first point at
// (x, y) in device pixels: false, having drawn nothing, where the pixels
// are no longer kept or would not be drawn so.
bool FillAndStrokeKeptFigures(Dc& dc, const StandInKeptFigures& kept, double x, double y);
// Cosmetic polyline of integer device points; the last point is drawn when `closed` or `lastPixel`.
void CosmeticPolyline(Dc& dc, const POINT* pts, size_t count, bool closed, bool lastPixel, const Pen* pen);
// Open cosmetic polylines one after another, each as CosmeticPolyline draws it
// on its own; the pen's, the clip's and the picture's facts looked up once.
void CosmeticPolylines(Dc& dc, const POINT* pts, const DWORD* counts, size_t polylines, const Pen* pen);
void FillDeviceRect(Dc& dc, int x0, int y0, int x1, int y1, const Paint& paint, int rop2);
void FillDeviceRegion(Dc& dc, const pixman_region32_t* region, const Paint& paint, int rop2);

// Whole-figure helpers used by the shape functions and the path recorder.
double PenDeviceWidth(const Dc& dc, const Pen* pen);
bool PenIsCosmetic(const Dc& dc, const Pen* pen);
// The same, with the context's logical-to-device transform at hand.
bool PenIsCosmetic(const Matrix& logicalToDevice, const Pen* pen);
void AppendEllipse(DevicePath& path, const Matrix& m, double l, double t, double r, double b, bool clockwise);
void AppendArc(DevicePath& path, const Matrix& m, double l, double t, double r, double b, double a0,
               double sweep, bool moveFirst);
void SetCairoPath(cairo_t* cr, const DevicePath& path, double offset);

// Cairo context on the 32-bit bitmap of a context, clip applied; null when the
// target cannot take direct drawing.
cairo_t* DirectCairo(Dc& dc);
void ApplyClipToCairo(cairo_t* cr, const Dc& dc, double offset);

// Pixel columns of one row of the ellipse inscribed in [l, r) x [t, b), by
// pixel centres; false when the row misses it. Symmetric by construction.
bool EllipseRow(int l, int t, int r, int b, int y, int& x0, int& x1);

// Regions.
void RegionFromPath(pixman_region32_t* out, const DevicePath& path, int fillMode);
void RegionFromPolygons(pixman_region32_t* out, const POINT* pts, const INT* counts, int polygons,
                        int fillMode);
int RegionKind(const pixman_region32_t* region);
// The clip of a context intersected with its bitmap; null when there is no clip region.
const pixman_region32_t* ClipRegion(const Dc& dc);
void InvalidateClip(Dc& dc);
// Combines the region (null: none) into the context's clip, as
// ExtSelectClipRgn does, without recording; answers the clip's kind.
int CombineClip(Dc& dc, const pixman_region32_t* region, int mode);

// Paths in the context.
bool RecordingPath(const Dc& dc);
void PathMoveTo(Dc& dc, double x, double y);

// Text.
void ReleaseFontCaches();

// Printing.
struct PrintJob
{
    std::string outputPath;
    bool outputGiven = false; // named by the context, not chosen per job
    // The file the document is written to, opened once as the job starts:
    // its folder, its name there and the file itself (-1 for none).
    int folder = -1;
    std::string fileName;
    int file = -1;
    cairo_surface_t* surface = nullptr;
    bool inDocument = false;
    bool inPage = false;
    bool aborted = false; // after AbortDoc the job's calls fail until the next StartDoc
    int writeError = 0;   // errno of the first write to the file that failed
    std::string problem;  // why the job's last call failed (StandInPrintProblem)
    int pages = 0;
    double pageWidthPt = 0;
    double pageHeightPt = 0;
    ~PrintJob();
};
// The page of a printer context being played as vectors (null for none),
// its pending lines stroked first so that what is drawn next goes over them.
cairo_t* PrinterCairo(Dc& dc);
void StrokePendingLines(Dc& dc);
// One drawing operation on such a page, counted: false when the context
// only counts and nothing is to be drawn.
bool TakeVectorCommand(Dc& dc);
// A transfer into a printer: false (with the last error set) when the
// printer lacks the capability or a failure was asked for.
bool PrinterTransferAllowed(const Dc& dc, int capability);

// Enhanced metafile recording (gdi_metafile.cpp). Each Record* call adds the
// call's record to the context's metafile; the state calls also keep
// changing the context as usual.
void StartRecording(Dc& dc, const std::string& file, const RECT* frame, const std::string& description);
// The finished metafile bytes (header, records, end); the recorder goes.
std::vector<uint8_t> FinishRecording(Dc& dc, bool* rasterOps = nullptr);
// Records the context's state as it stands, so that playback starts from it.
void RecordCurrentState(Dc& dc);
// Pen and brush selections of a recording kept back until a record needs
// them (a printer's page, played and dropped).
void DeferRecordedSelects(Dc& dc);
// A metafile of bytes that FinishRecording made.
HENHMETAFILE MetafileFromBytes(std::vector<uint8_t> bytes);
// PlayEnhMetaFile that stops as soon as goOn, asked after each record,
// answers false.
void PlayEnhMetaFileWhile(HDC hdc, HENHMETAFILE hemf, const RECT* rect, const std::function<bool()>& goOn);
// A drawing call that has no record: logged, and the caller fails.
bool RefuseUnrecorded(const Dc& dc, const char* call);
// The context of a drawing call that has no record; null (the call fails)
// while the context records.
Dc* UnrecordedDc(HDC hdc, const char* call);
void RecordValues(Dc& dc, DWORD type, std::initializer_list<int32_t> values);
void RecordXform(Dc& dc, DWORD type, const XFORM& xform, int mode);
void RecordSelect(Dc& dc, Object* object);
void RecordPaletteSelect(Dc& dc, Palette* palette);
void RecordDeleted(const Object* object);
void ForgetRecorded(const Object* object);
void RecordShape(Dc& dc, DWORD type, std::initializer_list<int32_t> values, bool filled);
void RecordPolyline(Dc& dc, bool closed, const POINT* pts, int count);
void RecordLineTo(Dc& dc, int x, int y);
// POLYLINETO16, POLYBEZIER16, POLYBEZIERTO16 and POLYDRAW16 (with types);
// false when a point is beyond 16 bits. The current position moves as the
// call moves it.
// FILLPATH, STROKEPATH, STROKEANDFILLPATH.
void RecordPathUse(Dc& dc, DWORD type);
bool RecordPolyPoints(Dc& dc, DWORD type, const POINT* pts, const BYTE* types, DWORD count);
void RecordClipBox(Dc& dc, int left, int top, int right, int bottom);
void RecordPolyPolygon(Dc& dc, const POINT* pts, const INT* counts, int polygons);
void RecordClip(Dc& dc, const pixman_region32_t* region, int mode);
void RecordText(Dc& dc, int x, int y, UINT options, const RECT* rc, const std::u32string& text,
                const INT* dx);
// A transfer: `sourceDc` null for pattern-only operations.
bool RecordBlit(Dc& dc, int x, int y, int w, int h, Dc* sourceDc, int sx, int sy, int sw, int sh, DWORD rop,
                bool stretch);
bool RecordStretchDib(Dc& dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh, const void* bits,
                      const BITMAPINFO* bmi, UINT usage, DWORD rop);

// Bytes of one bitmap row, DWORD-aligned as in DIBs or WORD-aligned as in
// the rows of device-dependent bitmaps callers see; in 64 bits, as widths
// come from files.
inline int64_t DibRowBytes(int64_t width, int bitsPerPixel)
{
    return (width * bitsPerPixel + 31) / 32 * 4;
}
inline int64_t WordRowBytes(int64_t width, int bitsPerPixel)
{
    return (width * bitsPerPixel + 15) / 16 * 2;
}
// A bitmap or DIB header of this size stays within the limits of standin.h.
bool BitmapSizeAllowed(int64_t width, int64_t height, int bitsPerPixel);

// Rounds to the nearest integer; coordinates beyond 2^30 (farther than any
// device reaches) are held there.
// The length from a to b, 0 when b is not past a; a and b anywhere in int's
// range, so that the difference is worked out in 64 bits.
inline unsigned SpanOf(int a, int b)
{
    return b > a ? unsigned(int64_t(b) - a) : 0u;
}

inline int RoundToInt(double v)
{
    const double h = v + 0.5;
    // Inside the range held the floor is the truncation, one less where the
    // truncation went up: no trip to the library's floor for every point.
    if (h > -1073741824.0 && h < 1073741825.0)
    {
        const int t = int(h);
        return double(t) > h ? t - 1 : t;
    }
    double r = std::floor(h);
    if (!(r > -1073741824.0))
        return -1073741824;
    if (r > 1073741824.0)
        return 1073741824;
    return int(r);
}

} // namespace gdi
