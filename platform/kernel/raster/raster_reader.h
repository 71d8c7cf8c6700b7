#pragma once

// The raster driver's readers: PNG (libpng), JPEG (libjpeg), TIFF (libtiff;
// bi-level scans in Group 4 and the driver's "cal" files, which hold the
// same TIFF data) and Windows bitmaps (our own: 1, 4, 8, 16, 24 and 32 bits,
// plain or of colour masks, either row order, the OS/2 header, and run lengths
// of 4 and 8 bits, read whole), known by their first bytes. Transparent
// pixels are given as they show over the paper, white. A reader
// hands out one page's rows, top first: bi-level rows as packed bits (1 is
// ink), others as indexes into a palette of at most 256 entries; more
// colours map to the colour cube below.
//
// Sizes are checked before anything is allocated or read: a side of more
// than kRasterMaxSide pixels, an area of more than kRasterMaxPixels (a few
// bytes of header must not buy seconds of decoding), a size whose rows overflow, a palette of more
// than 256 entries and data shorter than the header says are refused.
//
// A reader reads the file as it decodes it, through a CRasterFile: what it
// passes over (a PNG's chunks it does not use, a JPEG's markers, a TIFF's
// other pages, the bytes past what a refusal needs) is never read or held.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace crvraster
{

constexpr int kRasterMaxSide = 100000;
// 32768 x 32768: a large-format sheet scanned at 600 dpi fits.
constexpr int64_t kRasterMaxPixels = int64_t(1) << 30;
constexpr int64_t kRasterMaxWholePixels = int64_t(1) << 24; // formats read whole (interlaced PNG, unusual TIFF)

// What a reader may hold to decode a page beside its rows (a progressive
// JPEG's coefficients, held whole): the kernel's budget for one raster's
// rows, or what was set.
int64_t RasterWorkingBytes();
// Sets it; below 0, the kernel's budget again.
void SetRasterWorkingBytes(int64_t bytes);

// The statuses a reader gives (the protocol's load codes).
constexpr int kRasterTooLarge = 5; // past the sizes above: out of image cache space
constexpr int kRasterCorrupt = 11;
constexpr int kRasterUnsupported = 12;

enum class RasterFormat
{
    Unknown,
    Png,
    Jpeg,
    Tiff,
    Bmp,
    Rtl, // the RTL form written for group 3X rasters: not read
};

// A raster file's bytes, read where a reader asks.
class CRasterFile
{
public:
    virtual ~CRasterFile() = default;
    // Its size when it was opened.
    virtual uint64_t Size() const = 0;
    // Reads up to size bytes at offset: how many it read, fewer only at
    // the end of the file or where reading fails.
    virtual size_t ReadAt(uint64_t offset, void* into, size_t size) const = 0;
};

using RasterData = std::shared_ptr<const CRasterFile>;

// The bytes in memory.
RasterData RasterBytes(std::vector<uint8_t> bytes);
// An open file, read with pread and closed with the object; null, and the
// descriptor closed, when it is not a regular file.
RasterData RasterDescriptor(int descriptor);

RasterFormat FormatOf(const uint8_t* data, size_t size);
// The format of a file by its first bytes.
RasterFormat FormatOf(const CRasterFile& file);

// Whether a page of that size is read: each side from 1 to kRasterMaxSide,
// the area at most kRasterMaxPixels.
inline bool RasterSizeAllowed(int64_t width, int64_t height)
{
    return width >= 1 && height >= 1 && width <= kRasterMaxSide && height <= kRasterMaxSide &&
           width * height <= kRasterMaxPixels;
}

// The status of a page of that size that is not read: too large, or corrupt
// for a side below 1.
inline int RasterSizeStatus(int64_t width, int64_t height)
{
    return width < 1 || height < 1 ? kRasterCorrupt : kRasterTooLarge;
}

struct Rgb
{
    uint8_t red, green, blue;
    bool operator==(const Rgb&) const = default;
};

// The palette of images with more than 256 colours: the 216 colours of the
// 6 x 6 x 6 cube (levels 0, 51, ..., 255; red slowest), then 40 greys
// (255 i / 39).
const std::vector<Rgb>& CubePalette();

// Cube entries by level, and greys by the sum of the three channels.
struct CubeTables
{
    CubeTables();
    uint8_t level[256];
    uint8_t grey[766];
};
extern const CubeTables g_cubeTables;

inline uint8_t CubeIndex(uint8_t red, uint8_t green, uint8_t blue)
{
    int high = red > green ? red : green, low = red < green ? red : green;
    high = blue > high ? blue : high;
    low = blue < low ? blue : low;
    // Near greys take the finer grey ramp.
    if (high - low < 12)
        return g_cubeTables.grey[red + green + blue];
    return uint8_t(g_cubeTables.level[red] * 36 + g_cubeTables.level[green] * 6 + g_cubeTables.level[blue]);
}

struct RasterLayout
{
    int width = 0;
    int height = 0;
    int dpiX = 0; // 0: the file gives none
    int dpiY = 0;
    bool bilevel = false;     // rows are width bits, most significant first, 1 ink
    std::vector<Rgb> palette; // otherwise rows are width entry indexes
};

// One page of a raster file, read a row at a time.
class CRasterSource
{
public:
    virtual ~CRasterSource() = default;
    const RasterLayout& Layout() const { return m_layout; }
    // The next row into row (RowBytes bytes); false with Error() when the data breaks.
    virtual bool ReadRow(uint8_t* row) = 0;
    // The next row in the scanline encoding the kernel keeps (out is
    // replaced): what EncodeTwoColourRow or EncodeColourRow make of the row
    // ReadRow gives. Readers that can encode the rows as they decode them do.
    virtual bool ReadEncodedRow(std::vector<uint8_t>& out);
    size_t RowBytes() const
    {
        return m_layout.bilevel ? (size_t(m_layout.width) + 7) / 8 : size_t(m_layout.width);
    }
    const std::string& Error() const { return m_error; }

protected:
    RasterLayout m_layout;
    std::string m_error;
    std::vector<uint8_t> m_row; // the row between reading and encoding
};

// The pages of the file (a TIFF's directories, else 1); 0 with the error
// when they cannot be counted.
int RasterPageCount(RasterFormat format, const RasterData& data, std::string& error);

// Opens a page of the file; null with the status and the error.
std::unique_ptr<CRasterSource> OpenRaster(RasterFormat format, const RasterData& data, int page, int& status,
                                          std::string& error);

// A row in the overlay scanline encodings (out is replaced): two-colour run
// lengths, background first (254 + 16 bits, 255 + 32 bits for long runs;
// 254, 0xFF, 0xFF ends), or colour records of a 16-bit length and an entry
// (0xFF, 0xFF, 0, 0 ends).
void EncodeTwoColourRow(const uint8_t* bits, int width, std::vector<uint8_t>& out);
void EncodeColourRow(const uint8_t* indexes, int width, std::vector<uint8_t>& out);

} // namespace crvraster
