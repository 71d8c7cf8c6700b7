// Bitmaps (DIB sections and device-dependent bitmaps), colour tables, pixel
// access and block transfers with the 256 ternary raster operations.

#include "gdi_p.h"
#include "gdi_surface_p.h"
#include "standin.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include <sys/mman.h>

namespace
{

// Unit of a mapped block, 2 MiB. Mapped blocks are sized and aligned in whole units so that
// MADV_HUGEPAGE can back them with huge pages.
constexpr size_t kHugePage = 2u << 20;
// Under AddressSanitizer every block comes from the heap, where a write past
// its end is caught.
#if defined(__SANITIZE_ADDRESS__)
#define STANDIN_BLOCKS_FROM_HEAP
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STANDIN_BLOCKS_FROM_HEAP
#endif
#endif
#ifdef STANDIN_BLOCKS_FROM_HEAP
// No request reaches SIZE_MAX, so every block goes through calloc and free.
constexpr size_t kMappedFrom = SIZE_MAX;
#else
// Requests below 512 KiB come from calloc; from 512 KiB up they are mapped in whole units.
constexpr size_t kMappedFrom = kHugePage / 4;
#endif

// Rounds up to whole units: 3 MiB becomes 4 MiB, and 2 MiB stays 2 MiB. The caller keeps bytes far
// enough below SIZE_MAX that this cannot wrap.
size_t MappedBytes(size_t bytes)
{
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

// A few freed blocks kept for the next of the same mapped size: a window's
// surface is made again at each resize (the scroll bars coming inside the
// first paint make three), and a fresh 2 MB page costs far more to fault
// in than the kept one to clear.
constexpr size_t kKeptBlocks = 2;
// Blocks above 16 MiB are unmapped at once instead of being kept.
constexpr size_t kKeptBlockBytes = 16u << 20;

// Two slots, where a null pointer marks an empty one; the mutex guards both against a take and a
// keep running at once.
struct CKeptBlocks
{
    std::mutex mutex;
    std::pair<void*, size_t> blocks[kKeptBlocks] = {};
};

CKeptBlocks& KeptBlocks()
{
    // Made with new and never destroyed, so a block freed during static destruction still finds
    // the slots.
    static CKeptBlocks* kept = new CKeptBlocks;
    return *kept;
}

// Hands out the first kept block of exactly this mapped size and empties its slot. The block keeps
// its old contents, and the caller clears them.
void* TakeKeptBlock(size_t size)
{
    CKeptBlocks& kept = KeptBlocks();
    std::lock_guard<std::mutex> lock(kept.mutex);
    for (auto& [block, bytes] : kept.blocks)
        if (block != nullptr && bytes == size)
            return std::exchange(block, nullptr);
    return nullptr;
}

// False when the block is over the cap or both slots are full; the caller then unmaps it.
bool KeepBlock(void* block, size_t size)
{
    if (size > kKeptBlockBytes)
        return false;
    CKeptBlocks& kept = KeptBlocks();
    std::lock_guard<std::mutex> lock(kept.mutex);
    for (auto& [slot, bytes] : kept.blocks)
        if (slot == nullptr)
        {
            slot = block;
            bytes = size;
            return true;
        }
    return false;
}

} // namespace

// Zeroed block of at least bytes, or null on failure. Small blocks come from calloc, with a
// request of 0 bytes made as 1 so that success gives a non-null pointer. Larger blocks are either
// a reused kept block or a fresh aligned mapping.
void* StandInAllocateLargeBlock(size_t bytes)
{
    if (bytes < kMappedFrom)
        return std::calloc(bytes == 0 ? 1 : bytes, 1);
    // Refuses sizes whose rounding, plus the extra unit mapped below, would wrap past SIZE_MAX.
    if (bytes > SIZE_MAX - 2 * kHugePage)
        return nullptr;
    const size_t size = MappedBytes(bytes);
    if (void* kept = TakeKeptBlock(size))
    {
        // Only the asked bytes are cleared; the rest of the last unit may hold what the block's
        // previous user wrote.
        std::memset(kept, 0, bytes);
        return kept;
    }
    // Mapped a unit more than asked, then cut to start on a unit's edge.
    void* mapped = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    auto* start = static_cast<char*>(mapped);
    // Rounded up to the next unit edge. If the mapping starts 0.5 MiB past an edge, aligned is 1.5
    // MiB in: that head is unmapped here, and the 0.5 MiB left past aligned + size is unmapped
    // just below.
    auto* aligned = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(start) + kHugePage - 1) & ~(kHugePage - 1));
    if (aligned > start)
        munmap(start, size_t(aligned - start));
    // An already aligned mapping has no head and a whole spare unit as its tail.
    if (aligned + size < start + size + kHugePage)
        munmap(aligned + size, size_t(start + size + kHugePage - (aligned + size)));
    // Only advice: without huge pages the block is an ordinary mapping.
    madvise(aligned, size, MADV_HUGEPAGE);
    return aligned;
}

// bytes must be the count given at allocation, because it chooses between free and munmap and sets
// the length that is unmapped or kept. A mapped block of at most 16 MiB goes to a kept slot when
// one is free.
void StandInFreeLargeBlock(void* block, size_t bytes)
{
    if (block == nullptr)
        return;
    if (bytes < kMappedFrom)
        std::free(block);
    else if (!KeepBlock(block, MappedBytes(bytes)))
        munmap(block, MappedBytes(bytes));
}

namespace gdi
{

// The deleter carries the byte count, so a bitmap's storage is released the same way it was
// allocated.
void StorageRelease::operator()(uint8_t* bits) const noexcept
{
    StandInFreeLargeBlock(bits, bytes);
}

// Gives empty storage when the allocation fails, and callers test for that.
BitmapStorage ZeroedStorage(size_t bytes)
{
    return BitmapStorage(static_cast<uint8_t*>(StandInAllocateLargeBlock(bytes)), StorageRelease{bytes});
}

// Flags a bitmap as a window's surface; a handle that is not a bitmap is ignored.
void MarkWindowSurface(HBITMAP bitmap)
{
    if (auto* surface = LookupAs<Bitmap>(bitmap, OBJ_BITMAP))
        surface->m_windowSurface = true;
}

// True for positive sizes whose rows fit kStandInMaxBitmapRowBytes and whose whole picture fits
// kStandInMaxBitmapBytes. The height is compared against a quotient, so row times height is never
// computed and cannot overflow. The 64-bit parameters let a negated LONG arrive intact.
bool BitmapSizeAllowed(int64_t width, int64_t height, int bitsPerPixel)
{
    if (width <= 0 || height <= 0 || bitsPerPixel <= 0)
        return false;
    const int64_t row = DibRowBytes(width, bitsPerPixel);
    return row <= kStandInMaxBitmapRowBytes && height <= kStandInMaxBitmapBytes / row;
}

namespace
{

// The only depths a bitmap may have; any other, such as 2 or 64, is refused.
bool ValidDepth(int bpp)
{
    return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}

// Returns a zero-filled, unregistered bitmap, or null for a bad depth, a refused size or a failed
// allocation. Rows are DibRowBytes apart. Only 1-bit bitmaps get a table here, black then white;
// callers give the others theirs.
Bitmap* NewBitmap(int width, int height, int bpp, bool dib, bool topDown)
{
    if (!ValidDepth(bpp) || !BitmapSizeAllowed(width, height, bpp))
        return nullptr;
    const int64_t stride = DibRowBytes(width, bpp);
    auto* bitmap = new Bitmap;
    bitmap->m_width = width;
    bitmap->m_height = height;
    bitmap->m_bitsPerPixel = bpp;
    bitmap->m_stride = int(stride);
    bitmap->m_dib = dib;
    bitmap->m_topDown = topDown;
    bitmap->m_storage = ZeroedStorage(size_t(stride * height));
    if (!bitmap->m_storage)
    {
        delete bitmap;
        return nullptr;
    }
    bitmap->m_bits = bitmap->m_storage.get();
    if (bpp == 1)
        bitmap->m_colours = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    return bitmap;
}

// The header starts from the caller's when one is given, keeping its compression and colour
// counts. Size, width, signed height, planes, depth and image size always come from the bitmap,
// and a top-down bitmap of 50 rows gets a height of -50.
void FillHeader(Bitmap& bitmap, const BITMAPINFOHEADER* from)
{
    BITMAPINFOHEADER& h = bitmap.m_header;
    if (from)
        h = *from;
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = bitmap.m_width;
    h.biHeight = bitmap.m_topDown ? -bitmap.m_height : bitmap.m_height;
    h.biPlanes = 1;
    h.biBitCount = WORD(bitmap.m_bitsPerPixel);
    if (!from)
        h.biCompression = BI_RGB;
    h.biSizeImage = DWORD(bitmap.m_stride) * DWORD(bitmap.m_height);
}

// Colour table of a BITMAPINFO: RGB quads, or palette indices of the context.
bool ReadColourTable(const Dc* dc, const BITMAPINFO* bmi, UINT usage, std::vector<RGBQUAD>& table)
{
    // Fills table only at 8 bits or fewer. The entry count is biClrUsed capped at 2^depth, or
    // 2^depth when it is 0: at 8 bits, 20 gives 20 and 0 gives 256. Entries start biSize bytes
    // after the header's start. With DIB_PAL_COLORS they are WORD indices into the context's
    // palette, giving black when out of range or when there is no palette or context. Any other
    // usage fails.
    const BITMAPINFOHEADER& h = bmi->bmiHeader;
    table.clear();
    if (h.biBitCount > 8)
        return true;
    int max = 1 << h.biBitCount;
    int n = h.biClrUsed ? std::min<int>(int(h.biClrUsed), max) : max;
    const uint8_t* after = reinterpret_cast<const uint8_t*>(bmi) + h.biSize;
    if (usage == DIB_PAL_COLORS)
    {
        const WORD* indices = reinterpret_cast<const WORD*>(after);
        const Palette* palette = dc ? dc->m_state.palette : nullptr;
        for (int i = 0; i < n; ++i)
        {
            PALETTEENTRY e{0, 0, 0, 0};
            if (palette && indices[i] < palette->m_entries.size())
                e = palette->m_entries[indices[i]];
            table.push_back({e.peBlue, e.peGreen, e.peRed, 0});
        }
        return true;
    }
    if (usage != DIB_RGB_COLORS)
        return false;
    const RGBQUAD* quads = reinterpret_cast<const RGBQUAD*>(after);
    table.assign(quads, quads + n);
    return true;
}

// Accepts a header of at least BITMAPINFOHEADER size with a positive width, a non-zero height, a
// known depth and an allowed size. It must be uncompressed, or use bit fields at 16 or 32 bits.
// The height is widened before abs so that the lowest LONG does not overflow.
bool ValidHeader(const BITMAPINFOHEADER& h)
{
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 ||
        !ValidDepth(h.biBitCount) ||
        !BitmapSizeAllowed(h.biWidth, std::abs(int64_t{h.biHeight}), h.biBitCount))
        return false;
    if (h.biCompression == BI_RGB)
        return true;
    return h.biCompression == BI_BITFIELDS && (h.biBitCount == 16 || h.biBitCount == 32);
}

// With BI_BITFIELDS, three DWORD masks follow the header. Only 8-8-8 at 32 bits and 5-5-5 at 16
// bits pass, so a 5-6-5 layout (0xF800, 0x7E0, 0x1F) is refused.
bool StandardBitfields(const BITMAPINFO* bmi)
{
    if (bmi->bmiHeader.biCompression != BI_BITFIELDS)
        return true;
    const DWORD* masks =
        reinterpret_cast<const DWORD*>(reinterpret_cast<const uint8_t*>(bmi) + bmi->bmiHeader.biSize);
    if (bmi->bmiHeader.biBitCount == 32)
        return masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF;
    return masks[0] == 0x7C00 && masks[1] == 0x3E0 && masks[2] == 0x1F;
}

// Table for a bitmap made without one: black and white at 1 bit, sixteen fixed colours at 4 bits,
// and those sixteen followed by a cube at 8 bits. The colours are listed red, green, blue and are
// reversed into RGBQUAD order.
std::vector<RGBQUAD> DefaultTable(int bpp)
{
    std::vector<RGBQUAD> table;
    if (bpp == 1)
        return {{0, 0, 0, 0}, {255, 255, 255, 0}};
    static const BYTE vga[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                    {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                    {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                    {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    for (const auto& c : vga)
        table.push_back({c[2], c[1], c[0], 0});
    if (bpp == 8)
    {
        // A 6x6x6 colour cube fills the rest.
        for (int i = 16; i < 256; ++i)
        {
            int k = i - 16;
            // Each channel steps through 0, 51 and on to 255. For i = 110, k = 94, giving red 2*51
            // = 102, green 3*51 = 153 and blue 4*51 = 204. The cube has 216 entries, so k from 216
            // to 239 wraps round and repeats the cube's first 24.
            BYTE r = BYTE((k / 36 % 6) * 51), g = BYTE((k / 6 % 6) * 51), b = BYTE((k % 6) * 51);
            table.push_back({b, g, r, 0});
        }
    }
    return table;
}

} // namespace

// Converts source pixels into values of the destination bitmap.
struct PixelConverter
{
    // Identity passes values through, and Lookup indexes lookup, giving 0 past its end.
    // ColourToMono gives 1 for the source background and 0 for the rest. Colour converts each
    // pixel through a COLORREF.
    enum class Kind
    {
        Identity,
        Lookup,
        ColourToMono,
        Colour
    } kind = Kind::Identity;
    std::vector<uint32_t> lookup;
    uint32_t sourceBackground = 0;
    // Used only by Kind::Colour. The converter holds these pointers, not copies, so the objects
    // must outlive it.
    const Surface* source = nullptr;
    const Dc* dest = nullptr;
    Bitmap* destBitmap = nullptr;

    uint32_t operator()(uint32_t v) const
    {
        switch (kind)
        {
            case Kind::Identity:
                return v;
            case Kind::Lookup:
                return v < lookup.size() ? lookup[v] : 0;
            case Kind::ColourToMono:
                return v == sourceBackground ? 1 : 0;
            default:
                return ColourToDevice(*dest, *destBitmap, DeviceToColour(*source, v));
        }
    }
};

// True when every entry of a's table matches b's entry at the same index in red, green and blue; b
// may be longer. A missing table on either side gives false, so a lookup gets built.
static bool SameTables(const Surface& a, const Surface& b)
{
    if (!a.table || !b.table || a.tableSize > b.tableSize)
        return false;
    for (int i = 0; i < a.tableSize; ++i)
    {
        if (a.table[i].rgbRed != b.table[i].rgbRed || a.table[i].rgbGreen != b.table[i].rgbGreen ||
            a.table[i].rgbBlue != b.table[i].rgbBlue)
            return false;
    }
    return true;
}

// `fromContext`: the source is a device context (BitBlt, StretchBlt), whose
// monochrome pixels take the text and background colours of the destination
// and whose background colour decides colour-to-monochrome conversion.
static PixelConverter MakeConverter(const Surface& source, const Dc* sourceDc, const Dc& dest,
                                    Bitmap& destBitmap, bool fromContext)
{
    PixelConverter c;
    c.source = &source;
    c.dest = &dest;
    c.destBitmap = &destBitmap;
    Surface target = SurfaceOf(destBitmap);
    // The cases are tried in order, and the first that fits wins. Monochrome to monochrome from a
    // context: the bits pass unchanged.
    if (source.bpp == 1 && target.bpp == 1 && fromContext)
        return c;
    // Same direct-colour depth (16, 24 or 32 bits): the values pass unchanged.
    if (source.bpp == target.bpp && source.bpp >= 16)
        return c;
    // Monochrome from a context: bit 0 becomes the destination's text colour, and bit 1 its
    // background colour.
    if (source.bpp == 1 && fromContext)
    {
        c.kind = PixelConverter::Kind::Lookup;
        c.lookup = {ColourToDevice(dest, destBitmap, dest.m_state.textColour),
                    ColourToDevice(dest, destBitmap, dest.m_state.bkColour)};
        return c;
    }
    // Colour into monochrome from a context: pixels equal to the source context's background
    // become 1, and the rest 0. Without a source context this case is skipped.
    if (target.bpp == 1 && fromContext && sourceDc)
    {
        c.kind = PixelConverter::Kind::ColourToMono;
        Bitmap* sourceBitmap = sourceDc->Target();
        c.sourceBackground = ColourToDevice(*sourceDc, *sourceBitmap, sourceDc->m_state.bkColour);
        return c;
    }
    // An indexed source with the same depth and a matching table copies its indices. Otherwise
    // each of its 2^depth indices is mapped once, 256 of them at 8 bits.
    if (source.bpp <= 8)
    {
        if (source.bpp == target.bpp && SameTables(source, target))
            return c;
        c.kind = PixelConverter::Kind::Lookup;
        int n = 1 << source.bpp;
        for (int i = 0; i < n; ++i)
            c.lookup.push_back(ColourToDevice(dest, destBitmap, DeviceToColour(source, uint32_t(i))));
        return c;
    }
    // A direct-colour source going into a different depth is converted pixel by pixel.
    c.kind = PixelConverter::Kind::Colour;
    return c;
}

// Bit (P<<2 | S<<1 | D) of a ternary code holds the result for those inputs. The source matters
// when flipping S changes some bit, which shows when each bit is compared with the one two places
// lower: 0xCC gives 0x33, and 0xF0 gives 0.
static bool UsesSource(uint8_t rop)
{
    return ((rop >> 2) ^ rop) & 0x33;
}
// The same test for P, whose bits lie four places apart: 0xF0 uses the pattern, and 0xCC does not.
static bool UsesPattern(uint8_t rop)
{
    return ((rop >> 4) ^ rop) & 0x0F;
}

struct BlitRequest
{
    // destination rectangle in device pixels; negative sizes mirror
    int dx = 0, dy = 0, dw = 0, dh = 0;
    // source rectangle in source pixels (top-down rows); negative sizes mirror
    int sx = 0, sy = 0, sw = 0, sh = 0;
    // The source surface and, for BitBlt and StretchBlt, its context; the DIB callers set
    // fromContext to false.
    const Surface* source = nullptr;
    const Dc* sourceDc = nullptr;
    bool fromContext = true;
    // 0xCC copies the source.
    uint8_t rop = 0xCC;
};

// A negative size runs from start back over |size| pixels, start included:
// (x + w - 1, -w) mirrors the pixels [x, x + w).
static void NormaliseAxis(int& start, int& size, bool& flip)
{
    // Start 10 with size -4 becomes start 7 with size 4, covering pixels 7 to 10. flip is toggled,
    // not set, so a mirrored destination and a mirrored source cancel.
    if (size < 0)
    {
        start += size + 1;
        size = -size;
        flip = !flip;
    }
}

// Draws on a printer context through cairo, not into pixels. A code without a source fills the
// rectangle: white for 0xFF, black for 0x00, and the brush's colour for any code that uses the
// pattern; other such codes draw nothing. With a source, its rectangle becomes an RGB image that
// is scaled onto the destination.
static void BlitToPrinter(Dc& dc, const BlitRequest& r)
{
    cairo_t* cr = PrinterCairo(dc);
    if (!cr)
        return;
    int dx = r.dx, dy = r.dy, dw = r.dw, dh = r.dh;
    bool flipX = false, flipY = false;
    NormaliseAxis(dx, dw, flipX);
    NormaliseAxis(dy, dh, flipY);
    if (dw == 0 || dh == 0 || !TakeVectorCommand(dc))
        return;
    cairo_save(cr);
    ApplyClipToCairo(cr, dc, 0);
    if (!UsesSource(r.rop) || !r.source)
    {
        COLORREF colour = 0;
        if (r.rop == 0xFF)
            colour = RGB(255, 255, 255);
        else if (r.rop == 0xF0 || UsesPattern(r.rop))
            colour = BrushPaint(dc, nullptr, dc.m_state.brush).colour;
        else if (r.rop != 0x00)
        {
            cairo_restore(cr);
            return;
        }
        cairo_set_source_rgb(cr, GetRValue(colour) / 255.0, GetGValue(colour) / 255.0,
                             GetBValue(colour) / 255.0);
        cairo_rectangle(cr, dx, dy, dw, dh);
        cairo_fill(cr);
        cairo_restore(cr);
        return;
    }
    int sx = r.sx, sy = r.sy, sw = r.sw, sh = r.sh;
    NormaliseAxis(sx, sw, flipX);
    NormaliseAxis(sy, sh, flipY);
    if (sw == 0 || sh == 0)
    {
        cairo_restore(cr);
        return;
    }
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, sw, sh);
    if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS)
    {
        uint8_t* data = cairo_image_surface_get_data(image);
        int stride = cairo_image_surface_get_stride(image);
        const Surface& s = *r.source;
        COLORREF text = ResolveColour(dc, dc.m_state.textColour),
                 back = ResolveColour(dc, dc.m_state.bkColour);
        for (int y = 0; y < sh; ++y)
        {
            auto* row = reinterpret_cast<uint32_t*>(data + ptrdiff_t(y) * stride);
            for (int x = 0; x < sw; ++x)
            {
                int px = sx + x, py = sy + y;
                // Source pixels outside the source picture print white. A monochrome source from a
                // context takes the background colour for 1 and the text colour for 0.
                COLORREF c = RGB(255, 255, 255);
                if (px >= 0 && py >= 0 && px < s.width && py < s.height)
                {
                    uint32_t v = ReadPixel(s, px, py);
                    c = (s.bpp == 1 && r.fromContext) ? (v ? back : text) : DeviceToColour(s, v);
                }
                row[x] = uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
            }
        }
        cairo_surface_mark_dirty(image);
        // The scale on each axis is dw/sw, so 100 source pixels onto 200 gives 2. A mirrored axis
        // starts at the far edge with a negative scale. The nearest filter keeps pixels square
        // instead of blurring them.
        cairo_translate(cr, dx + (flipX ? dw : 0), dy + (flipY ? dh : 0));
        cairo_scale(cr, (flipX ? -1.0 : 1.0) * dw / sw, (flipY ? -1.0 : 1.0) * dh / sh);
        cairo_set_source_surface(cr, image, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_rectangle(cr, 0, 0, sw, sh);
        cairo_fill(cr);
    }
    cairo_surface_destroy(image);
    cairo_restore(cr);
}

// The one block transfer behind BitBlt, StretchBlt, PatBlt, StretchDIBits
// and SetDIBitsToDevice.
// A transfer's coordinates and sizes as far as a device reaches (Windows
// keeps device space within 2^27 either way); farther ones come only from
// damaged input.
static bool WithinDeviceReach(const BlitRequest& r)
{
    // 2^27 is 134217728; with every value within it, sums such as dx + dw stay far inside int.
    constexpr int kReach = 1 << 27;
    for (int v : {r.dx, r.dy, r.dw, r.dh, r.sx, r.sy, r.sw, r.sh})
        if (v < -kReach || v > kReach)
            return false;
    return true;
}

// A value worked out in 64 bits from outside ones, kept within int: one
// that far is out of reach anyway.
static int ClampedToInt(int64_t v)
{
    return int(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

// The order matters: the reach check guards the arithmetic below, printers take their own path,
// and sizes are normalised before clipping. Returns false for a missing target, or for a needed
// source that is absent or empty, and true when nothing falls inside the clip. A pixel whose
// source lies outside the source picture is left unchanged.
static bool Blit(Dc& dc, BlitRequest r)
{
    // Nothing is drawn past a device's reach, and nothing below overflows.
    if (!WithinDeviceReach(r))
        return false;
    if (dc.IsPrinter())
    {
        BlitToPrinter(dc, r);
        return true;
    }
    Bitmap* target = dc.Target();
    if (!target)
        return false;
    bool needSource = UsesSource(r.rop);
    if (needSource && !r.source)
        return false;
    bool flipX = false, flipY = false;
    NormaliseAxis(r.dx, r.dw, flipX);
    NormaliseAxis(r.dy, r.dh, flipY);
    if (needSource)
    {
        NormaliseAxis(r.sx, r.sw, flipX);
        NormaliseAxis(r.sy, r.sh, flipY);
        if (r.sw == 0 || r.sh == 0)
            return false;
    }
    if (r.dw == 0 || r.dh == 0)
        return true;

    Surface dest = SurfaceOf(*target);
    // A layer takes no operation that reads the pixels under it, nor whole
    // 32-bit pixels copied as they are, whose top byte may be anything.
    if (dc.m_layer && (Rop3ReadsDestination(r.rop) || (needSource && r.source->bpp == 32)))
        dc.m_layerTainted = true;
    // Copy the source first when it is the destination itself, so that
    // overlapping transfers read the picture as it was.
    std::vector<uint8_t> copy;
    Surface source;
    if (needSource)
    {
        source = *r.source;
        // The same top row and pitch mean the source is the destination. The whole picture is
        // copied, not only the rectangle being read.
        if (source.top == dest.top && source.pitch == dest.pitch)
        {
            size_t rowBytes = size_t(std::abs(dest.pitch));
            copy.resize(rowBytes * size_t(dest.height));
            for (int y = 0; y < dest.height; ++y)
                std::memcpy(copy.data() + rowBytes * size_t(y), dest.Row(y), rowBytes);
            source.top = copy.data();
            // The copy is top-down with a positive pitch, whatever the destination's pitch.
            source.pitch = ptrdiff_t(rowBytes);
        }
    }
    PixelConverter convert;
    if (needSource)
        convert = MakeConverter(source, r.sourceDc, dc, *target, r.fromContext);
    Paint paint;
    bool needPattern = UsesPattern(r.rop);
    if (needPattern)
    {
        paint = BrushPaint(dc, target, dc.m_state.brush);
        if (paint.none)
        {
            // A null brush paints as black pattern bits.
            paint.none = false;
            paint.solid = true;
            paint.value = 0;
        }
    }
    // Every value written is ANDed with this mask for the destination's depth.
    uint32_t mask = ValueMask(dest.bpp);
    Clip clip = ClipOf(dc);
    // Clip bounds are half-open: x1 and y1 are excluded.
    int x0 = std::max(r.dx, clip.x0), x1 = std::min(r.dx + r.dw, clip.x1);
    int y0 = std::max(r.dy, clip.y0), y1 = std::min(r.dy + r.dh, clip.y1);
    if (x0 >= x1 || y0 >= y1)
        return true;

    // combine holds when a stretch shrinks an axis in any mode other than COLORONCOLOR, and
    // several source pixels then merge into one. Otherwise each destination pixel takes its
    // nearest source pixel.
    bool stretched = needSource && (r.sw != r.dw || r.sh != r.dh);
    int mode = dc.m_state.stretchMode;
    bool shrinkX = stretched && r.sw > r.dw, shrinkY = stretched && r.sh > r.dh;
    bool combine = (shrinkX || shrinkY) && mode != COLORONCOLOR;

    // Source coordinate of destination column x: nearest source pixel.
    auto sourceRange = [](int d, int dStart, int dSize, int sStart, int sSize, bool flip, int& lo, int& hi)
    {
        // Gives the source span [lo, hi) for a destination pixel, at least one pixel wide.
        // Shrinking 5 to 2: pixel 0 gets [0, 2) and pixel 1 gets [2, 5). When mirrored, the span
        // is measured from the far end as [sSize - b, sSize - a).
        long long k = d - dStart;
        long long a = k * sSize / dSize;
        long long b = std::max(a + 1, (k + 1) * sSize / dSize);
        if (flip)
        {
            long long fa = sSize - b, fb = sSize - a;
            a = fa;
            b = fb;
        }
        lo = int(sStart + a);
        hi = int(sStart + b);
    };
    auto nearest = [](int d, int dStart, int dSize, int sStart, int sSize, bool flip)
    {
        // Maps the centre of the destination pixel. Growing 3 to 6, destination pixels 0 to 5 take
        // source pixels 0, 0, 1, 1, 2, 2.
        long long k = ((2LL * (d - dStart) + 1) * sSize) / (2LL * dSize);
        if (flip)
            k = sSize - 1 - k;
        return int(sStart + k);
    };

    // Source columns are worked out once for the clipped destination columns and reused on every
    // row.
    std::vector<int> columns;
    std::vector<int> columnEnds;
    if (needSource)
    {
        columns.resize(size_t(x1 - x0));
        columnEnds.resize(size_t(x1 - x0));
        for (int x = x0; x < x1; ++x)
        {
            if (combine && shrinkX)
                sourceRange(x, r.dx, r.dw, r.sx, r.sw, flipX, columns[size_t(x - x0)],
                            columnEnds[size_t(x - x0)]);
            else
            {
                columns[size_t(x - x0)] = nearest(x, r.dx, r.dw, r.sx, r.sw, flipX);
                columnEnds[size_t(x - x0)] = columns[size_t(x - x0)] + 1;
            }
        }
    }

    auto fetch = [&](int sxLo, int sxHi, int syLo, int syHi, bool& inside) -> uint32_t
    {
        // The span is clamped to the source picture; inside is false when nothing is left, and the
        // caller then leaves that destination pixel alone.
        sxLo = std::max(sxLo, 0);
        syLo = std::max(syLo, 0);
        sxHi = std::min(sxHi, source.width);
        syHi = std::min(syHi, source.height);
        inside = sxLo < sxHi && syLo < syHi;
        if (!inside)
            return 0;
        if (sxHi - sxLo == 1 && syHi - syLo == 1)
            return convert(ReadPixel(source, sxLo, syLo));
        // HALFTONE averages the pixels' colours with truncation, so 255 and 0 give 127.
        if (mode == HALFTONE)
        {
            int red = 0, green = 0, blue = 0, n = 0;
            for (int sy = syLo; sy < syHi; ++sy)
            {
                for (int sx = sxLo; sx < sxHi; ++sx)
                {
                    COLORREF c = DeviceToColour(source, ReadPixel(source, sx, sy));
                    // A monochrome source from a context is averaged in the colours it maps to,
                    // text and background.
                    if (source.bpp == 1 && r.fromContext)
                        c = DeviceToColour(dest, convert(ReadPixel(source, sx, sy)));
                    red += GetRValue(c);
                    green += GetGValue(c);
                    blue += GetBValue(c);
                    ++n;
                }
            }
            return ColourToDevice(dc, *target, RGB(red / n, green / n, blue / n));
        }
        // BLACKONWHITE keeps black pixels (AND), WHITEONBLACK white ones (OR).
        uint32_t v = mode == WHITEONBLACK ? 0 : mask;
        for (int sy = syLo; sy < syHi; ++sy)
        {
            for (int sx = sxLo; sx < sxHi; ++sx)
            {
                uint32_t p = convert(ReadPixel(source, sx, sy));
                v = mode == WHITEONBLACK ? (v | p) : (v & p);
            }
        }
        return v;
    };

    // Straight row copies need all of these: no stretch, no mirror, the plain copy code, no
    // converter, the same depth of 8 bits or more, and a clip with no region.
    bool fastCopy = needSource && !stretched && !flipX && !flipY && r.rop == 0xCC &&
                    convert.kind == PixelConverter::Kind::Identity && source.bpp == dest.bpp &&
                    dest.bpp >= 8 && !clip.region;
    // A palette picture copied onto the screen (a view's back buffer shown
    // after each paint): each pixel through the colour table, nothing else.
    bool lookupCopy = needSource && !stretched && !flipX && !flipY && r.rop == 0xCC &&
                      convert.kind == PixelConverter::Kind::Lookup && dest.bpp == 32 && !clip.region;
    // Byte pixels read straight from the row through the table already
    // masked: the copy is most of what a page shown costs after its render.
    std::vector<uint32_t> byteTable;
    // Entries past the lookup's size stay 0, and the top byte of each is cleared, as in the
    // general lookup path below.
    if (lookupCopy && source.bpp == 8)
    {
        byteTable.assign(256, 0);
        for (size_t i = 0; i < byteTable.size() && i < convert.lookup.size(); ++i)
            byteTable[i] = convert.lookup[i] & mask & 0xFFFFFF;
    }
    for (int y = y0; y < y1; ++y)
    {
        int syLo = 0, syHi = 0;
        if (needSource)
        {
            if (combine && shrinkY)
                sourceRange(y, r.dy, r.dh, r.sy, r.sh, flipY, syLo, syHi);
            else
            {
                syLo = nearest(y, r.dy, r.dh, r.sy, r.sh, flipY);
                syHi = syLo + 1;
            }
            // Rows whose source lies wholly outside the picture are skipped.
            if (syLo >= source.height || syHi <= 0)
                continue;
        }
        if (fastCopy)
        {
            // Unstretched columns run on one by one from columns[0], so destination columns before
            // source column 0 or past the last source column are dropped. columns[0] = -3 skips
            // the first three, and columns.back() = width + 1 drops the last two.
            int sx0 = columns[0];
            int a = x0, b = x1;
            if (sx0 < 0)
                a += -sx0;
            if (columns.back() >= source.width)
                b -= columns.back() - source.width + 1;
            if (a < b)
            {
                int bytes = dest.bpp / 8;
                std::memcpy(dest.Row(y) + ptrdiff_t(a) * bytes,
                            source.Row(syLo) + ptrdiff_t(columns[size_t(a - x0)]) * bytes,
                            size_t(b - a) * size_t(bytes));
            }
            continue;
        }
        if (lookupCopy && !byteTable.empty())
        {
            // Unstretched and unflipped, the columns run on one by one from
            // the first: only those inside the source are written.
            const int sx0 = columns[0];
            int a = x0, b = x1;
            if (sx0 < 0)
                a += -sx0;
            if (columns.back() >= source.width)
                b -= columns.back() - source.width + 1;
            auto* out = reinterpret_cast<uint32_t*>(dest.Row(y));
            const uint8_t* in = source.Row(syLo);
            // Destination column x reads source column x + shift, because columns[x - x0] = sx0 +
            // (x - x0).
            const ptrdiff_t shift = ptrdiff_t(sx0) - x0;
            const uint32_t* table = byteTable.data();
            for (int x = a; x < b; ++x)
                out[x] = table[in[x + shift]];
            continue;
        }
        if (lookupCopy)
        {
            // Indexed depths other than 8 bits are read pixel by pixel.
            auto* out = reinterpret_cast<uint32_t*>(dest.Row(y));
            const std::vector<uint32_t>& table = convert.lookup;
            for (int x = x0; x < x1; ++x)
            {
                const int sx = columns[size_t(x - x0)];
                if (sx < 0 || sx >= source.width)
                    continue;
                const uint32_t v = ReadPixel(source, sx, syLo);
                out[x] = (v < table.size() ? table[v] : 0) & mask & 0xFFFFFF;
            }
            continue;
        }
        for (int x = x0; x < x1; ++x)
        {
            // With a clip region, each pixel is tested against it.
            if (clip.region && !clip.Contains(x, y))
                continue;
            uint32_t s = 0;
            if (needSource)
            {
                bool inside = false;
                s = fetch(columns[size_t(x - x0)], columnEnds[size_t(x - x0)], syLo, syHi, inside);
                if (!inside)
                    continue;
            }
            uint32_t p = 0;
            if (needPattern)
            {
                if (paint.solid)
                    p = paint.value;
                else
                {
                    const Pattern& pat = *paint.pattern;
                    // Pattern cell taken from the position relative to the brush origin, folded
                    // into range for negative offsets: an offset of -1 in an 8-wide pattern gives
                    // column 7.
                    int px = ((x - paint.originX) % pat.m_width + pat.m_width) % pat.m_width;
                    int py = ((y - paint.originY) % pat.m_height + pat.m_height) % pat.m_height;
                    p = paint.patternValues[size_t(py * pat.m_width + px)];
                }
            }
            uint32_t d = ReadPixel(dest, x, y);
            // The ternary code combines pattern, source and destination, and then the depth mask
            // applies.
            WritePixel(dest, x, y, ApplyRop3(r.rop, p, s, d) & mask);
        }
    }
    return true;
}

// Device rectangle of a logical rectangle; sizes keep their sign after the
// transform (a mirroring map mode mirrors the transfer).
static void DeviceRect(const Dc& dc, int x, int y, int w, int h, int& dx, int& dy, int& dw, int& dh)
{
    // Both corners go through the context's transform, so a mirroring map mode gives negative
    // sizes. The sizes are then clamped to about ±2^30.
    double ax, ay, bx, by;
    dc.ToDevice(x, y, ax, ay);
    dc.ToDevice(double(x) + w, double(y) + h, bx, by);
    dx = RoundToInt(ax);
    dy = RoundToInt(ay);
    // Corners a metafile may put 2^31 apart: sizes are held so that a
    // corner plus a size still fits an int.
    auto size = [](int a, int b) { return int(std::clamp<int64_t>(int64_t(b) - a, -(1 << 30), (1 << 30) - 1)); };
    dw = size(dx, RoundToInt(bx));
    dh = size(dy, RoundToInt(by));
}

} // namespace gdi

using namespace gdi;

// Makes a DIB section from a header and its colour table and returns a pointer to its zeroed bits
// through bits, which is null on every failure. Negative heights give top-down sections, and
// DIB_PAL_COLORS needs a context for its palette. The section handle and offset arguments are
// ignored.
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* bmi, UINT usage, void** bits, HANDLE, DWORD)
{
    if (bits)
        *bits = nullptr;
    if (!bmi || !ValidHeader(bmi->bmiHeader) || !StandardBitfields(bmi))
        return nullptr;
    Dc* dc = LookupDc(hdc);
    if (usage == DIB_PAL_COLORS && !dc)
        return nullptr;
    const BITMAPINFOHEADER& h = bmi->bmiHeader;
    Bitmap* bitmap =
        NewBitmap(h.biWidth, h.biHeight < 0 ? -h.biHeight : h.biHeight, h.biBitCount, true, h.biHeight < 0);
    if (!bitmap)
        return nullptr;
    if (!ReadColourTable(dc, bmi, usage, bitmap->m_colours))
    {
        delete bitmap;
        return nullptr;
    }
    FillHeader(*bitmap, &h);
    // The three masks, already checked by StandardBitfields, are stored with the bitmap.
    if (h.biCompression == BI_BITFIELDS)
    {
        const DWORD* masks = reinterpret_cast<const DWORD*>(reinterpret_cast<const uint8_t*>(bmi) + h.biSize);
        std::copy_n(masks, 3, bitmap->m_bitfields);
    }
    Register(bitmap);
    if (bits)
        *bits = bitmap->m_bits;
    return static_cast<HBITMAP>(ToHandle(bitmap));
}

// A zero size returns StockBitmap()'s handle. A negative size, a plane count other than 1 or an
// unknown depth fails. 4-bit and 8-bit bitmaps get the default table, and any given bits are read
// as rows padded to whole words.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitCount, const void* bits)
{
    if (width == 0 || height == 0)
        return static_cast<HBITMAP>(ToHandle(StockBitmap()));
    if (width < 0 || height < 0 || planes != 1 || !ValidDepth(int(bitCount)))
        return nullptr;
    Bitmap* bitmap = NewBitmap(width, height, int(bitCount), false, true);
    if (!bitmap)
        return nullptr;
    if (bitCount == 4 || bitCount == 8)
        bitmap->m_colours = DefaultTable(int(bitCount));
    Register(bitmap);
    if (bits)
        SetBitmapBits(static_cast<HBITMAP>(ToHandle(bitmap)),
                      DWORD(WordRowBytes(width, int(bitCount)) * height), bits);
    return static_cast<HBITMAP>(ToHandle(bitmap));
}

HBITMAP CreateBitmapIndirect(const BITMAP* bm)
{
    if (!bm)
        return nullptr;
    return CreateBitmap(bm->bmWidth, bm->bmHeight, bm->bmPlanes, bm->bmBitsPixel, bm->bmBits);
}

// The format follows the context's bitmap. A DIB section gives a DIB section with the same depth,
// order, table, header and masks, and a monochrome memory context gives monochrome. Otherwise the
// new bitmap takes the context's depth and table, or 32 bits when no bitmap is selected.
HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy)
{
    Dc* dc = LookupDc(hdc);
    if (!dc || cx < 0 || cy < 0)
        return nullptr;
    if (cx == 0 || cy == 0)
        return static_cast<HBITMAP>(ToHandle(StockBitmap()));
    Bitmap* current = dc->Target();
    Bitmap* bitmap = nullptr;
    if (current && current->m_dib)
    {
        // A context holding a DIB section makes DIB sections of its format.
        bitmap = NewBitmap(cx, cy, current->m_bitsPerPixel, true, current->m_topDown);
        if (bitmap)
        {
            bitmap->m_colours = current->m_colours;
            FillHeader(*bitmap, &current->m_header);
            std::copy_n(current->m_bitfields, 3, bitmap->m_bitfields);
        }
    }
    else if (current && current->m_bitsPerPixel == 1 && dc->m_kind == DcKind::Memory)
        bitmap = NewBitmap(cx, cy, 1, false, true);
    else
    {
        bitmap = NewBitmap(cx, cy, current ? current->m_bitsPerPixel : 32, false, true);
        if (bitmap && current)
            bitmap->m_colours = current->m_colours;
    }
    if (!bitmap)
        return nullptr;
    Register(bitmap);
    return static_cast<HBITMAP>(ToHandle(bitmap));
}

HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* bmih, DWORD init, const void* bits,
                       const BITMAPINFO* bmi, UINT usage)
{
    // The lowest LONG is refused because abs of it overflows.
    if (!bmih || bmih->biWidth <= 0 || bmih->biHeight == 0 || bmih->biHeight == LONG(0x80000000))
        return nullptr;
    // Only the size comes from the header; the format is the context's. With CBM_INIT, SetDIBits
    // converts the bits into that format.
    HBITMAP bitmap = CreateCompatibleBitmap(hdc, bmih->biWidth, std::abs(bmih->biHeight));
    if (bitmap && (init & CBM_INIT) && bits && bmi)
        SetDIBits(hdc, bitmap, 0, UINT(std::abs(bmih->biHeight)), bits, bmi, usage);
    return bitmap;
}

// Copies up to count entries starting at start, stopping at the table's end: with 256 entries,
// start 250 and count 10 copy 6. Only a selected DIB section of 8 bits or fewer has a table to
// read.
UINT GetDIBColorTable(HDC hdc, UINT start, UINT count, RGBQUAD* colors)
{
    Dc* dc = LookupDc(hdc);
    if (!dc || !colors || !dc->Target() || !dc->Target()->m_dib)
        return 0;
    const auto& table = dc->Target()->m_colours;
    if (dc->Target()->m_bitsPerPixel > 8 || start >= table.size())
        return 0;
    UINT n = std::min<UINT>(count, UINT(table.size()) - start);
    std::copy_n(table.begin() + start, n, colors);
    return n;
}

// Writes entries with the same bounds as GetDIBColorTable.
UINT SetDIBColorTable(HDC hdc, UINT start, UINT count, const RGBQUAD* colors)
{
    Dc* dc = LookupDc(hdc);
    if (!dc || !colors || !dc->Target() || !dc->Target()->m_dib)
        return 0;
    Bitmap* bitmap = dc->Target();
    auto& table = bitmap->m_colours;
    if (bitmap->m_bitsPerPixel > 8 || start >= table.size())
        return 0;
    UINT n = std::min<UINT>(count, UINT(table.size()) - start);
    std::copy_n(colors, n, table.begin() + start);
    bitmap->m_colourCacheKey = 0xFFFFFFFF;
    return n;
}

// Copies rows in word-padded form. With null bits it returns the whole size; otherwise it returns
// the bytes copied, cut at count even in the middle of a row.
LONG GetBitmapBits(HBITMAP hbm, LONG count, LPVOID bits)
{
    auto* bitmap = LookupAs<Bitmap>(hbm, OBJ_BITMAP);
    if (!bitmap)
        return 0;
    TaintLayerOf(bitmap);
    const LONG rowBytes = LONG(WordRowBytes(bitmap->m_width, bitmap->m_bitsPerPixel));
    const LONG total = rowBytes * bitmap->m_height;
    if (!bits)
        return total;
    LONG done = 0;
    auto* out = static_cast<uint8_t*>(bits);
    for (int y = 0; y < bitmap->m_height && done < count; ++y)
    {
        LONG n = std::min<LONG>(rowBytes, count - done);
        std::memcpy(out + done, bitmap->Row(y), size_t(n));
        done += n;
    }
    return done;
}

// Fills rows from word-padded data up to count bytes; the stock bitmap is refused.
LONG SetBitmapBits(HBITMAP hbm, DWORD count, const void* bits)
{
    auto* bitmap = LookupAs<Bitmap>(hbm, OBJ_BITMAP);
    if (!bitmap || !bits || bitmap->m_stock)
        return 0;
    TaintLayerOf(bitmap);
    const LONG rowBytes = LONG(WordRowBytes(bitmap->m_width, bitmap->m_bitsPerPixel));
    LONG done = 0;
    const auto* in = static_cast<const uint8_t*>(bits);
    for (int y = 0; y < bitmap->m_height && DWORD(done) < count; ++y)
    {
        LONG n = std::min<LONG>(rowBytes, LONG(count) - done);
        std::memcpy(bitmap->Row(y), in + done, size_t(n));
        done += n;
    }
    return done;
}

// A BITMAPINFO and its bits seen as a source surface (top-down rows).
static bool DibSurface(const Dc* dc, const BITMAPINFO* bmi, UINT usage, const void* bits, int lines,
                       std::vector<RGBQUAD>& table, Surface& s)
{
    // A bottom-up DIB stores its last row first, so top points at the last stored row and pitch is
    // negative: 3 lines of 12 bytes give top = bits + 24 and pitch -12. Only lines rows are
    // described, not the header's full height.
    if (!bmi || !bits || !ValidHeader(bmi->bmiHeader) || !StandardBitfields(bmi))
        return false;
    if (!ReadColourTable(dc, bmi, usage, table))
        return false;
    const BITMAPINFOHEADER& h = bmi->bmiHeader;
    const int stride = int(DibRowBytes(h.biWidth, h.biBitCount));
    s.width = h.biWidth;
    s.height = lines;
    s.bpp = h.biBitCount;
    s.table = table.empty() ? nullptr : table.data();
    s.tableSize = int(table.size());
    auto* base = static_cast<uint8_t*>(const_cast<void*>(bits));
    if (h.biHeight < 0)
    {
        s.top = base;
        s.pitch = stride;
    }
    else
    {
        s.top = base + ptrdiff_t(lines - 1) * stride;
        s.pitch = -stride;
    }
    return true;
}

// Accepts only DIB_RGB_COLORS. With null bits and a zero bit count, it fills the header with the
// bitmap's own format and returns 1. Otherwise it writes a table of 2^depth entries into bmiColors
// for indexed depths, so the caller's BITMAPINFO needs room for them. With null bits it then
// returns min(lines, bitmap height). The widths must match.
int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO bmi, UINT usage)
{
    Dc* dc = LookupDc(hdc);
    auto* bitmap = LookupAs<Bitmap>(hbm, OBJ_BITMAP);
    if (!dc || !bitmap || !bmi || usage != DIB_RGB_COLORS)
        return 0;
    TaintLayerOf(bitmap);
    BITMAPINFOHEADER& h = bmi->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER))
        return 0;
    if (!bits && h.biBitCount == 0)
    {
        h.biWidth = bitmap->m_width;
        h.biHeight = bitmap->m_height;
        h.biPlanes = 1;
        h.biBitCount = WORD(bitmap->m_bitsPerPixel);
        h.biCompression = BI_RGB;
        h.biSizeImage = DWORD(DibRowBytes(bitmap->m_width, bitmap->m_bitsPerPixel) * bitmap->m_height);
        h.biClrUsed = 0;
        h.biClrImportant = 0;
        return 1;
    }
    int bpp = h.biBitCount;
    if (!ValidDepth(bpp) || h.biCompression != BI_RGB || h.biWidth != bitmap->m_width ||
        !BitmapSizeAllowed(h.biWidth, std::abs(int64_t{h.biHeight}), bpp))
        return 0;
    Surface source = SurfaceOf(*bitmap);
    // Indexed results carry the bitmap's own table when the depth matches.
    std::vector<RGBQUAD> table;
    if (bpp <= 8)
    {
        if (bpp == bitmap->m_bitsPerPixel && !bitmap->m_colours.empty())
            table = bitmap->m_colours;
        else
            table = DefaultTable(bpp);
        // Padded with black to the full 2^depth entries.
        table.resize(size_t(1) << bpp, RGBQUAD{0, 0, 0, 0});
        std::copy(table.begin(), table.end(), bmi->bmiColors);
    }
    if (!bits)
        return int(std::min<UINT>(lines, UINT(bitmap->m_height)));
    int height = std::abs(h.biHeight);
    const int stride = int(DibRowBytes(h.biWidth, bpp));
    Surface out;
    out.width = h.biWidth;
    out.height = height;
    out.bpp = bpp;
    out.table = table.empty() ? nullptr : table.data();
    out.tableSize = int(table.size());
    auto* base = static_cast<uint8_t*>(bits);
    bool topDown = h.biHeight < 0;
    int copied = 0;
    for (UINT i = 0; i < lines; ++i)
    {
        // Scan lines count from the bottom of the bitmap for bottom-up results.
        int scan = int(start + i);
        if (scan >= bitmap->m_height || int(i) >= height)
            break;
        // A top-down result counts scans from the top, and a bottom-up one from the bottom: with
        // 100 rows, bottom-up scan 0 reads row 99.
        int sourceRow = topDown ? scan : bitmap->m_height - 1 - scan;
        // Output row i sits i strides in either way, because a bottom-up buffer stores its bottom
        // scan first, so scan order and memory order agree.
        uint8_t* rowOut = topDown ? base + ptrdiff_t(i) * stride : base + ptrdiff_t(i) * stride;
        Surface row = out;
        row.top = rowOut;
        row.pitch = stride;
        for (int x = 0; x < bitmap->m_width; ++x)
        {
            uint32_t v = ReadPixel(source, x, sourceRow);
            uint32_t w = v;
            // Values copy unchanged at the same depth when it is direct or the tables match.
            // Otherwise they go through a COLORREF. 24 and 32 bits pack red, green and blue, and
            // 16 bits keeps the top five bits of each, so red 255 gives 31 << 10. Indexed depths
            // take the nearest table entry.
            if (!(bpp == source.bpp && (bpp > 8 || SameTables(source, out))))
            {
                COLORREF c = DeviceToColour(source, v);
                if (bpp >= 24)
                    w = uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
                else if (bpp == 16)
                    w = uint32_t(GetRValue(c) >> 3) << 10 | uint32_t(GetGValue(c) >> 3) << 5 |
                        (GetBValue(c) >> 3);
                else
                    w = NearestIndex(table.data(), int(table.size()), c);
            }
            WritePixel(row, x, 0, w);
        }
        ++copied;
    }
    return copied;
}

// Writes lines scans starting at start, counted from the top for top-down input and from the
// bottom otherwise. The widths must match exactly, and the stock bitmap is refused. Without a
// context, a scratch memory context converts the colours, and its state is released at the end.
int SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, const void* bits, const BITMAPINFO* bmi,
              UINT usage)
{
    Dc* dc = LookupDc(hdc);
    auto* bitmap = LookupAs<Bitmap>(hbm, OBJ_BITMAP);
    if (!bitmap || bitmap->m_stock || !bmi || !bits)
        return 0;
    TaintLayerOf(bitmap);
    std::vector<RGBQUAD> table;
    Surface source;
    if (!DibSurface(dc, bmi, usage, bits, int(lines), table, source))
        return 0;
    if (bmi->bmiHeader.biWidth != bitmap->m_width)
        return 0;
    bool topDown = bmi->bmiHeader.biHeight < 0;
    Surface dest = SurfaceOf(*bitmap);
    Dc scratch(DcKind::Memory);
    int copied = 0;
    for (UINT i = 0; i < lines; ++i)
    {
        int scan = int(start + i);
        if (scan >= bitmap->m_height)
            break;
        int destRow = topDown ? scan : bitmap->m_height - 1 - scan;
        // The source surface is top-first, so bottom-up scan i is its row lines - 1 - i.
        int sourceRow = topDown ? int(i) : int(lines - 1 - i);
        for (int x = 0; x < bitmap->m_width; ++x)
        {
            uint32_t v = ReadPixel(source, x, sourceRow);
            uint32_t w = v;
            bool same = source.bpp == dest.bpp && (source.bpp > 8 || SameTables(source, dest));
            if (!same)
                w = ColourToDevice(dc ? *dc : scratch, *bitmap, DeviceToColour(source, v));
            WritePixel(dest, x, destRow, w);
        }
        ++copied;
    }
    ReleaseState(scratch.m_state);
    return copied;
}

// Stretches a DIB onto the context through Blit, or records it when the context is recording. A
// printer that refuses RC_STRETCHDIB gets 0.
int StretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* bmi, UINT usage, DWORD rop)
{
    Dc* dc = LookupDc(hdc);
    if (!dc || !bmi || !bits || !ValidHeader(bmi->bmiHeader))
        return 0;
    // Windows answers 0 here, not GDI_ERROR.
    if (!PrinterTransferAllowed(*dc, RC_STRETCHDIB))
        return 0;
    // The rows it says it drew: the source's height, whatever its sign.
    const int rows = ClampedToInt(std::abs(int64_t(srcHeight)));
    if (dc->m_record)
        return RecordStretchDib(*dc, xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight, bits, bmi,
                                usage, rop)
                   ? rows
                   : 0;
    int height = std::abs(bmi->bmiHeader.biHeight);
    std::vector<RGBQUAD> table;
    Surface source;
    if (!DibSurface(dc, bmi, usage, bits, height, table, source))
        return 0;
    BlitRequest r;
    DeviceRect(*dc, xDest, yDest, destWidth, destHeight, r.dx, r.dy, r.dw, r.dh);
    r.sx = xSrc;
    r.sw = srcWidth;
    r.sh = srcHeight;
    // Bottom-up images measure the source rectangle from their lower-left corner.
    r.sy = bmi->bmiHeader.biHeight > 0 ? ClampedToInt(int64_t(height) - ySrc - srcHeight) : ySrc;
    if (bmi->bmiHeader.biHeight > 0 && srcHeight < 0)
        r.sy = ClampedToInt(int64_t(height) - ySrc);
    r.source = &source;
    r.fromContext = false;
    // The ternary code sits in bits 16 to 23 of the raster code: SRCCOPY, 0x00CC0020, gives 0xCC.
    r.rop = uint8_t(rop >> 16);
    if (!Blit(*dc, r))
        return 0;
    return rows;
}

// Copies a band of lines scans, starting at scan startScan, that the bits hold. The destination is
// w by h at the transformed point and is not scaled. The clamped line count is returned whether or
// not Blit draws.
int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT startScan,
                      UINT lines, const void* bits, const BITMAPINFO* bmi, UINT usage)
{
    Dc* dc = UnrecordedDc(hdc, "SetDIBitsToDevice");
    if (!dc || !bmi || !bits || !ValidHeader(bmi->bmiHeader) || lines == 0)
        return 0;
    int height = std::abs(bmi->bmiHeader.biHeight);
    lines = std::min<UINT>(lines, UINT(height));
    std::vector<RGBQUAD> table;
    Surface band;
    if (!DibSurface(dc, bmi, usage, bits, int(lines), table, band))
        return 0;
    BlitRequest r;
    double ax, ay;
    dc->ToDevice(xDest, yDest, ax, ay);
    r.dx = RoundToInt(ax);
    r.dy = RoundToInt(ay);
    r.dw = int(w);
    r.dh = int(h);
    r.sx = xSrc;
    r.sw = int(w);
    r.sh = int(h);
    if (bmi->bmiHeader.biHeight > 0)
    {
        // The band holds scans startScan .. startScan + lines - 1 counted from the bottom.
        int64_t topScan = int64_t(ySrc) + h - 1;
        r.sy = ClampedToInt(int64_t(startScan) + lines - 1 - topScan);
    }
    else
        r.sy = ClampedToInt(int64_t(ySrc) - startScan);
    r.source = &band;
    r.fromContext = false;
    r.rop = 0xCC;
    Blit(*dc, r);
    return int(lines);
}

// Shared by BitBlt and StretchBlt. The source rectangle goes through the source context's
// transform. For BitBlt the source then takes the destination's device size while keeping its own
// sign, so a scaling map mode cannot stretch it.
static bool BlitBetween(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc,
                        int ySrc, int wSrc, int hSrc, DWORD rop, bool stretch)
{
    Dc* dc = LookupDc(hdcDest);
    if (!dc || !PrinterTransferAllowed(*dc, RC_BITBLT))
        return false;
    if (UsesSource(uint8_t(rop >> 16)))
        if (const Dc* src = LookupDc(hdcSrc))
            TaintLayerOf(src->Target());
    if (dc->m_record)
    {
        Dc* src = nullptr;
        // Recording a code that uses the source needs a source context.
        if (UsesSource(uint8_t(rop >> 16)) && !(src = LookupDc(hdcSrc)))
            return false;
        return RecordBlit(*dc, xDest, yDest, wDest, hDest, src, xSrc, ySrc, wSrc, hSrc, rop, stretch);
    }
    BlitRequest r;
    r.rop = uint8_t(rop >> 16);
    DeviceRect(*dc, xDest, yDest, wDest, hDest, r.dx, r.dy, r.dw, r.dh);
    Surface source;
    if (UsesSource(r.rop))
    {
        Dc* src = LookupDc(hdcSrc);
        if (!src || !src->Target())
            return false;
        if (!stretch)
        {
            wSrc = wDest;
            hSrc = hDest;
        }
        DeviceRect(*src, xSrc, ySrc, wSrc, hSrc, r.sx, r.sy, r.sw, r.sh);
        if (!stretch)
        {
            // BitBlt copies pixel for pixel at the destination's size.
            r.sw = r.sw < 0 ? -std::abs(r.dw) : std::abs(r.dw);
            r.sh = r.sh < 0 ? -std::abs(r.dh) : std::abs(r.dh);
        }
        source = SurfaceOf(*src->Target());
        r.source = &source;
        r.sourceDc = src;
    }
    return Blit(*dc, r);
}

BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop)
{
    return BlitBetween(hdc, x, y, cx, cy, hdcSrc, x1, y1, cx, cy, rop, false) ? TRUE : FALSE;
}

BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc,
                int wSrc, int hSrc, DWORD rop)
{
    return BlitBetween(hdcDest, xDest, yDest, wDest, hDest, hdcSrc, xSrc, ySrc, wSrc, hSrc, rop, true)
               ? TRUE
               : FALSE;
}

// Codes that read a source are refused.
BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop)
{
    Dc* dc = LookupDc(hdc);
    uint8_t code = uint8_t(rop >> 16);
    if (!dc || UsesSource(code))
        return FALSE;
    if (dc->m_record)
        return RecordBlit(*dc, x, y, w, h, nullptr, 0, 0, 0, 0, rop, false) ? TRUE : FALSE;
    BlitRequest r;
    r.rop = code;
    DeviceRect(*dc, x, y, w, h, r.dx, r.dy, r.dw, r.dh);
    return Blit(*dc, r) ? TRUE : FALSE;
}

// Returns CLR_INVALID outside the clip or when no bitmap is selected.
COLORREF GetPixel(HDC hdc, int x, int y)
{
    Dc* dc = LookupDc(hdc);
    if (!dc || !dc->Target())
        return CLR_INVALID;
    POINT p = dc->ToDevicePoint(x, y);
    if (!ClipOf(*dc).Contains(p.x, p.y))
        return CLR_INVALID;
    TaintLayerOf(dc->Target());
    Surface s = SurfaceOf(*dc->Target());
    return DeviceToColour(s, ReadPixel(s, p.x, p.y));
}

// A printer gets a one-pixel fill and returns the resolved colour. A bitmap returns the colour
// actually stored, which at low depths may differ from the one asked for.
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color)
{
    Dc* dc = UnrecordedDc(hdc, "SetPixel");
    if (!dc)
        return CLR_INVALID;
    POINT p = dc->ToDevicePoint(x, y);
    if (dc->IsPrinter())
    {
        FillDeviceRect(*dc, p.x, p.y, p.x + 1, p.y + 1, SolidPaint(*dc, nullptr, color), R2_COPYPEN);
        return ResolveColour(*dc, color);
    }
    Bitmap* target = dc->Target();
    if (!target || !ClipOf(*dc).Contains(p.x, p.y))
        return CLR_INVALID;
    Surface s = SurfaceOf(*target);
    uint32_t value = ColourToDevice(*dc, *target, color);
    WritePixel(s, p.x, p.y, value);
    return DeviceToColour(s, value);
}

// TRUE unless SetPixel failed.
BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color)
{
    return SetPixel(hdc, x, y, color) != CLR_INVALID;
}
