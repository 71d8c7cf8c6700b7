#pragma once

// The kernel's documents: pages of images, each image with its named layers
// and display list or its raster; and the loaders that fill a document from
// its file. A loader knows formats by their type, the file's extension in
// capitals; the .ktd reader is one, format drivers can be others.

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace crv
{

struct Kernel;
class CHeldFile;

// Blocks for an image's display list: large ones on their own, open to huge
// pages (StandInAllocateLargeBlock).
void* AllocateRoom(size_t bytes);
void FreeRoom(void* block, size_t bytes) noexcept;

template <class T>
struct CRoomAllocator
{
    using value_type = T;

    CRoomAllocator() = default;
    template <class U>
    CRoomAllocator(const CRoomAllocator<U>&) noexcept
    {
    }

    T* allocate(size_t count)
    {
        if (count > SIZE_MAX / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(AllocateRoom(count * sizeof(T)));
    }
    void deallocate(T* block, size_t count) noexcept { FreeRoom(block, count * sizeof(T)); }

    template <class U>
    bool operator==(const CRoomAllocator<U>&) const noexcept
    {
        return true;
    }
};

struct PaperLimits
{
    double x0 = 0, y0 = 0, x1 = 11, y1 = 8.5; // inches, y up
    double Width() const { return x1 - x0; }
    double Height() const { return y1 - y0; }
};

enum class PrimitiveKind : uint8_t
{
    Line,      // x1 y1 x2 y2
    Rectangle, // x0 y0 x1 y1
    Arc,       // cx cy r start end (degrees, counter-clockwise)
    Circle,    // cx cy r
    Polyline,  // points
    Polygon,
    Hide,
    Highlight,
    Strip,
    Text,    // item: the image's texts
    Hotspot, // item: the image's hot spots
    Overlay, // item: the image's overlays
};

constexpr int kInk = -1;   // a primitive in the image's own colour
constexpr int kSolid = -1; // a primitive without a dash pattern

struct Primitive
{
    PrimitiveKind kind;
    uint8_t fill;   // rectangles, arcs, circles
    uint8_t cap;    // 0 round, 1 flat
    uint8_t width;  // device pixels
    int32_t colour; // index into the image's colours, or kInk
    int32_t style;  // index into the document's line styles, or kSolid
    uint32_t first; // first coordinate, or the item's index
    uint32_t count; // coordinates
};

struct LineStyle
{
    int unit = 0;      // 0 points, 1 drawing units, other device pixels
    int generator = 0; // dash generator
    double scale = 1;
    int reserved = 0;
    std::vector<uint32_t> lengths;
};

struct TextItem
{
    double x, y, height, angle; // inches, degrees
    std::u16string text;
    std::string face;
    // The type-8 article's header values and, from drivers, its items (in
    // article form, lengths in thousandths of an inch) after the colour item;
    // without items the text is one text item.
    int vertical = 0;
    int horizontal = 1;
    int rightToLeft = 0;
    int characterSet = 3;
    int itemCount = 0;
    std::vector<uint8_t> items;
};

struct Hotspot
{
    int kind; // 0 page link
    std::string target, label;
    int page;
    double x0, y0, x1, y1;
};

// A temporary file a driver wrote and handed over with delete-on-close,
// while the kernel keeps it: removed when it goes.
class TemporaryFile
{
public:
    TemporaryFile() = default;
    explicit TemporaryFile(std::string path) : m_path(std::move(path)) {}
    TemporaryFile(TemporaryFile&& other) noexcept : m_path(std::exchange(other.m_path, {})) {}
    TemporaryFile& operator=(TemporaryFile&& other) noexcept;
    ~TemporaryFile() { Remove(); }

    bool Held() const { return !m_path.empty(); }
    // Hands the file on: it is no longer removed here.
    void Release() { m_path.clear(); }

private:
    void Remove();
    std::string m_path;
};

struct OverlayReference
{
    std::string file;
    double x0, y0, x1, y1; // where its lower-left and upper-right corners lie
    int turns;             // quarter turns of its own
    int value1, value2;
    int id = 0;            // the storage object's identifier, 0 until registered
    bool resolved = false; // registration was tried
    TemporaryFile owned;   // no storage object took it: it goes with the image
};

struct Layer
{
    std::string name;
    bool visible = true;
    std::vector<Primitive, CRoomAllocator<Primitive>> primitives;
};

// A raster's scanlines, row 0 the top. A row is kept as its runs (ink runs
// of a two-colour raster, runs of palette entries of a colour raster) or,
// where the runs would take more room, as its pixels packed (one bit, or
// the fewest of 1, 2, 4 and 8 bits that hold its entries): a raster holds
// no more than its packed size, however finely its rows break up. Both go
// into blocks of a megabyte, so that a raster never copies what it holds
// to grow.
struct RasterRun
{
    int32_t start, end; // source columns, end excluded
    int32_t index;      // palette entry (colour rasters)
};

struct Raster
{
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0; // inches
    int width = 0, height = 0;
    bool colour = false;
    std::vector<COLORREF> palette;
    // Rows read + 1 indexes of the runs (none for a packed row), counted
    // through the blocks.
    std::vector<uint32_t> rowStart;
    std::vector<std::vector<RasterRun>> runBlocks;
    // Up to the last packed row: 0 for a row of runs, else where its pixels
    // lie in the blocks (block << 20 | offset) << 4 | bits a pixel.
    std::vector<uint64_t> packedAt;
    std::vector<std::vector<uint8_t>> packedBlocks;
    size_t blockBytes = 0; // the room of the blocks of both kinds

    int RowsRead() const { return int(rowStart.size()) - 1; }
    // The runs of the rows read.
    size_t RunCount() const;
    // Ends the rows at the height: those not read are empty.
    void PadRows();
    // The runs of a row read: those kept, or those of its packed pixels,
    // made in scratch.
    std::span<const RasterRun> RowRuns(int row, std::vector<RasterRun>& scratch) const;
    // The packed pixels of a row read and their bits a pixel; null for a row of runs.
    const uint8_t* PackedRow(int row, int& bits) const;
    // Adds the ink of a two-colour row read to words [first, last) of 64
    // columns each, column 0 the most significant bit of word 0.
    void AddRowInk(int row, uint64_t* words, size_t first, size_t last) const;
    // The memory the rows take.
    size_t HeldBytes() const;
    // The most they may take: every row packed at the bits its palette
    // needs, with its tables, a block of each kind, and never more than
    // kRasterBytes.
    size_t MostBytes() const;
};

struct Image
{
    Image() = default;
    Image(Image&&) = default;
    Image& operator=(Image&&) = default;
    // Leaves the room of its coordinates and of its largest layer's
    // primitives to the next image a driver fills (ReserveCoordinates,
    // ReservePrimitives).
    ~Image();

    std::string path;
    std::string type; // the format's extension in capitals; "MRK" for a review markup
    int kind = 0;     // VUI_IMAGE_* bits; 0 holds nothing to draw
    COLORREF colour = 0;    // as the viewer sets it
    COLORREF ownColour = 0; // as the document gave it
    bool on = true;
    int pageIndex = 0; // the page of the file the image shows
    bool pending = false; // listed, not read yet: read when its page is attached
    bool invalid = false;
    bool removed = false;
    std::vector<Layer> layers;
    std::vector<COLORREF> colours;
    std::vector<double, CRoomAllocator<double>> coords;
    std::vector<TextItem> texts;
    std::vector<Hotspot> hotspots;
    std::vector<OverlayReference> overlays;
    std::unique_ptr<Raster> raster;
    // The file a driver reads it from, held from its first read on: it is
    // read again from those bytes, or not at all.
    std::shared_ptr<CHeldFile> source;

    bool Drawn() const { return kind != 0 && type != "MRK"; }
    // The memory what was read holds.
    size_t HeldBytes() const;
    // Lets what was read go, to be read again when its page is next
    // attached (pending). The layers keep their names and visibility, which
    // the reading carries over, and the overlays their storage identifiers,
    // which the reading takes back (the storage object sees each file
    // once); kind, colour and state stay as they are.
    void LetGo();
};

// Room for count coordinates or primitives, taken from what an image freed
// before when it fits: a drawing closed and opened again, or one page freed
// and another loaded, then writes into memory it has already touched instead
// of memory the system must hand out afresh.
void ReserveCoordinates(std::vector<double, CRoomAllocator<double>>& coords, size_t count);
void ReservePrimitives(std::vector<Primitive, CRoomAllocator<Primitive>>& primitives, size_t count);

struct Page
{
    PaperLimits paper;
    double resolution = 200; // raster pixels per inch
    std::vector<std::shared_ptr<Image>> images;
    bool removed = false;
    // When a viewport last showed or left the page (a count that only grows),
    // 0 when none has: the page least recently shown is let go first.
    uint64_t lastShown = 0;
};

struct Document
{
    int safeId = 0;
    std::string path;
    std::string type;
    std::string markupPath;
    int hybrid = 0;
    bool loaded = false;
    std::vector<std::shared_ptr<Page>> pages;
    std::vector<LineStyle> styles;
    int holds = 0; // live handles that reach the document
    int shows = 0; // viewports that show it
    bool dropped = false;

    int Kinds() const;
};

class CDocumentLoader
{
public:
    virtual ~CDocumentLoader() = default;
    // Whether the loader reads the type for the kernel (its input-driver list).
    virtual bool Reads(const Kernel& kernel, const std::string& type) const = 0;
    // Fills the document's pages and styles from its file for the kernel
    // that attaches it (its input-driver table and list): 0, or a load code
    // (the details of "File load error") with a message. Pages may be left
    // holding pending images.
    virtual int Load(Kernel& kernel, Document& document, std::string& message) = 0;
    // Reads a pending image of the document's page: 0 (the image no longer
    // pending), or a load code with a message. Loaders that read whole
    // documents have nothing more to read.
    virtual int LoadImage(Kernel& kernel, Document& document, Page& page, Image& image, std::string& message)
    {
        (void)kernel, (void)document, (void)page, (void)message;
        image.pending = false;
        return 0;
    }
    // Whether LoadImage reads the image again, whole, once it was let go
    // (Image::LetGo).
    virtual bool ReadsAgain(const Kernel& kernel, const Image& image) const
    {
        (void)kernel, (void)image;
        return false;
    }
};

// Loaders added later are asked first.
void AddDocumentLoader(std::unique_ptr<CDocumentLoader> loader);
CDocumentLoader* FindDocumentLoader(const Kernel& kernel, const std::string& type);

// Appends one scanline in the overlay scanline encodings to the raster:
// two-colour run lengths (background first; bytes 0-253, 254 + 16 bits,
// 255 + 32 bits; 0xFFFF ends) or colour records (16-bit length, 8-bit
// palette entry; 0xFFFF ends). False, with the reason, for data that ends
// inside a length or a record or names a missing palette entry, and for a
// row that would take the raster past its MostBytes (then full is set).
bool AppendRasterRow(Raster& raster, const uint8_t* bytes, size_t size, std::string& error, bool* full = nullptr);

// The file's extension in capitals, "" when it has none or one too long for a type.
std::string TypeOfExtension(const std::string& extension);
std::string ExtensionOfPath(const std::string& path);

} // namespace crv
