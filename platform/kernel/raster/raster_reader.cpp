// Files in memory and on a descriptor, formats by their first bytes, the
// colour cube, the row encodings, and the Windows bitmap reader.

#include "raster_sources_p.h"

#include "kernel_standin.h"
#include <standin_process.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace crvraster
{

namespace
{

class CMemoryFile : public CRasterFile
{
public:
    explicit CMemoryFile(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    uint64_t Size() const override { return m_bytes.size(); }
    size_t ReadAt(uint64_t offset, void* into, size_t size) const override
    {
        if (offset >= m_bytes.size())
            return 0;
        size = size_t(std::min<uint64_t>(size, m_bytes.size() - offset));
        std::memcpy(into, m_bytes.data() + offset, size);
        return size;
    }

private:
    std::vector<uint8_t> m_bytes;
};

class CDescriptorFile : public CRasterFile
{
public:
    CDescriptorFile(int descriptor, uint64_t size) : m_descriptor(descriptor), m_size(size) {}
    ~CDescriptorFile() override { ::close(m_descriptor); }
    CDescriptorFile(const CDescriptorFile&) = delete;
    CDescriptorFile& operator=(const CDescriptorFile&) = delete;
    uint64_t Size() const override { return m_size; }
    size_t ReadAt(uint64_t offset, void* into, size_t size) const override
    {
        return StandInReadAt(m_descriptor, offset, into, size);
    }

private:
    int m_descriptor;
    uint64_t m_size;
};

} // namespace

namespace
{

std::atomic<int64_t> g_workingBytes{-1};

} // namespace

int64_t RasterWorkingBytes()
{
    const int64_t bytes = g_workingBytes;
    return bytes >= 0 ? bytes : StandInKernelGetLimits()->rasterBytes;
}

void SetRasterWorkingBytes(int64_t bytes)
{
    g_workingBytes = bytes;
}

RasterData RasterBytes(std::vector<uint8_t> bytes)
{
    return std::make_shared<const CMemoryFile>(std::move(bytes));
}

RasterData RasterDescriptor(int descriptor)
{
    struct stat info;
    if (descriptor < 0)
        return nullptr;
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode))
    {
        ::close(descriptor);
        return nullptr;
    }
    return std::make_shared<const CDescriptorFile>(descriptor, uint64_t(info.st_size));
}

RasterFormat FormatOf(const CRasterFile& file)
{
    uint8_t first[32];
    return FormatOf(first, file.ReadAt(0, first, sizeof first));
}

RasterFormat FormatOf(const uint8_t* data, size_t size)
{
    auto starts = [data, size](const char* magic, size_t length)
    { return size >= length && std::memcmp(data, magic, length) == 0; };
    if (starts("\x89PNG\r\n\x1a\n", 8))
        return RasterFormat::Png;
    if (starts("\xFF\xD8\xFF", 3))
        return RasterFormat::Jpeg;
    if (starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) || starts("MM\0+", 4))
        return RasterFormat::Tiff;
    if (starts("BM", 2))
        return RasterFormat::Bmp;
    if (starts("EMBEDDED RTL RASTER", 19))
        return RasterFormat::Rtl;
    return RasterFormat::Unknown;
}

const std::vector<Rgb>& CubePalette()
{
    static const std::vector<Rgb> palette = []
    {
        std::vector<Rgb> entries;
        for (int i = 0; i < 216; ++i)
            entries.push_back({uint8_t(51 * (i / 36)), uint8_t(51 * (i / 6 % 6)), uint8_t(51 * (i % 6))});
        for (int i = 0; i < 40; ++i)
            entries.push_back({uint8_t(255 * i / 39), uint8_t(255 * i / 39), uint8_t(255 * i / 39)});
        return entries;
    }();
    return palette;
}

const CubeTables g_cubeTables;

CubeTables::CubeTables()
{
    for (int v = 0; v < 256; ++v)
        level[v] = uint8_t((v + 25) / 51);
    for (int sum = 0; sum < 766; ++sum)
        grey[sum] = uint8_t(216 + (sum * 39 + 382) / 765);
}

int DotsPerInch(double perUnit, double unitsPerInch)
{
    double dpi = perUnit * unitsPerInch;
    if (!std::isfinite(dpi) || dpi < 10 || dpi > 10000)
        return 0;
    return int(std::lround(dpi));
}

std::vector<Rgb> GreyPalette(int bits)
{
    int levels = 1 << bits;
    std::vector<Rgb> palette;
    for (int i = 0; i < levels; ++i)
    {
        uint8_t v = uint8_t(255 * i / (levels - 1));
        palette.push_back({v, v, v});
    }
    return palette;
}

bool BlackAndWhite(const std::vector<Rgb>& palette, int& ink)
{
    const Rgb black{0, 0, 0}, white{255, 255, 255};
    if (palette.size() != 2)
        return false;
    if (palette[0] == black && palette[1] == white)
        ink = 0;
    else if (palette[0] == white && palette[1] == black)
        ink = 1;
    else
        return false;
    return true;
}

void ClampIndexes(uint8_t* row, int width, size_t entries)
{
    for (int i = 0; i < width; ++i)
        if (row[i] >= entries)
            row[i] = 0;
}

void InvertBits(uint8_t* row, size_t bytes)
{
    for (size_t i = 0; i < bytes; ++i)
        row[i] = uint8_t(~row[i]);
}

void InkOfEntries(const uint8_t* entries, int width, int ink, uint8_t* bits)
{
    std::memset(bits, 0, (size_t(width) + 7) / 8);
    for (int i = 0; i < width; ++i)
        if ((entries[i] < 2 ? entries[i] : 0) == ink)
            bits[i / 8] = uint8_t(bits[i / 8] | 0x80 >> (i % 8));
}

void UnpackIndexes(const uint8_t* packed, int bits, int width, uint8_t* row)
{
    if (bits == 8)
    {
        std::memcpy(row, packed, size_t(width));
        return;
    }
    int perByte = 8 / bits, mask = (1 << bits) - 1;
    for (int i = 0; i < width; ++i)
    {
        int shift = 8 - bits * (i % perByte + 1);
        row[i] = uint8_t(packed[i / perByte] >> shift & mask);
    }
}

namespace
{


// Writes a run length, returns the end of what it wrote.
uint8_t* PutRunLength(uint32_t length, uint8_t* at)
{
    if (length < 254)
    {
        *at++ = uint8_t(length);
    }
    else if (length <= 0xFFFF)
    {
        at[0] = 254, at[1] = uint8_t(length), at[2] = uint8_t(length >> 8);
        at += 3;
    }
    else
    {
        at[0] = 255, at[1] = uint8_t(length), at[2] = uint8_t(length >> 8), at[3] = uint8_t(length >> 16);
        at[4] = uint8_t(length >> 24);
        at += 5;
    }
    return at;
}

uint8_t* PutRun(uint32_t length, uint8_t* at)
{
    // A run of 0xFFFF: its first part, an empty run of the other colour, the rest.
    if (length == 0xFFFF)
    {
        at = PutRunLength(kLongestEncodedRun, at);
        at = PutRunLength(0, at);
        length = 1;
    }
    return PutRunLength(length, at);
}

// The 64 bits from byte on, most significant first; bytes past the row read as `past`.
uint64_t BitsAt(const uint8_t* bits, size_t bytes, size_t byte, uint8_t past)
{
    uint64_t word;
    if (byte + 8 <= bytes)
    {
        std::memcpy(&word, bits + byte, 8);
        return __builtin_bswap64(word);
    }
    word = 0;
    for (size_t k = 0; k < 8; ++k)
        word = word << 8 | (byte + k < bytes ? bits[byte + k] : past);
    return word;
}

// The two-colour encoding of bits whose ink is 1, or 0 when inverted. The
// runs end where a bit differs from the one before it, found 64 bits at a
// time: a row of many short runs costs a step a run.
void EncodeBits(const uint8_t* bits, int width, bool inverted, std::vector<uint8_t>& out)
{
    // Every run of at most 6 bytes (a split one), one run a pixel and one
    // more, and the end.
    uint8_t* start = EncodedRowScratch(6 * (size_t(width) + 1) + 3);
    uint8_t* at = start;
    uint8_t* used = at;
    const size_t bytes = (size_t(width) + 7) >> 3;
    const uint64_t flip = inverted ? ~uint64_t(0) : 0;
    int from = 0;
    bool ink = false;
    for (size_t byte = 0; byte < bytes; byte += 8)
    {
        const uint64_t word = BitsAt(bits, bytes, byte, 0) ^ flip;
        // Each bit against the one before it, the first against the run's colour.
        uint64_t changes = word ^ (word >> 1 | (ink ? uint64_t(1) << 63 : 0));
        while (changes != 0)
        {
            const int k = __builtin_clzll(changes);
            const int p = int(byte * 8) + k;
            if (p >= width)
                break;
            at = PutRun(uint32_t(p - from), at);
            // A trailing background run says nothing.
            if (ink)
                used = at;
            from = p;
            ink = !ink;
            changes &= ~(uint64_t(1) << 63 >> k);
        }
    }
    at = PutRun(uint32_t(width - from), at);
    if (ink)
        used = at;
    used[0] = 254, used[1] = 0xFF, used[2] = 0xFF;
    out.assign(start, used + 3);
}

// The end of the run of entry at p, at most kLongestEncodedRun long, compared
// eight entries at a time.
int EntryRunEnd(const uint8_t* indexes, int width, int p)
{
    const uint8_t entry = indexes[p];
    const uint64_t repeated = 0x0101010101010101ULL * entry;
    const int limit = int(std::min<int64_t>(width, int64_t(p) + kLongestEncodedRun));
    int end = p + 1;
    while (end + 8 <= limit)
    {
        uint64_t word;
        std::memcpy(&word, indexes + end, 8);
        word ^= repeated;
        if (word != 0)
            return end + (__builtin_ctzll(word) >> 3);
        end += 8;
    }
    while (end < limit && indexes[end] == entry)
        ++end;
    return end;
}

} // namespace

uint8_t* EncodedRowScratch(size_t bytes)
{
    thread_local std::vector<uint8_t> scratch;
    if (scratch.size() < bytes)
        scratch.resize(bytes);
    return scratch.data();
}

void EncodeTwoColourRow(const uint8_t* bits, int width, std::vector<uint8_t>& out)
{
    EncodeBits(bits, width, false, out);
}

void EncodeColourRow(const uint8_t* indexes, int width, std::vector<uint8_t>& out)
{
    // At most a record a pixel, and the end.
    uint8_t* start = EncodedRowScratch(3 * size_t(width) + 4);
    uint8_t* at = start;
    int p = 0;
    while (p < width)
    {
        int end = EntryRunEnd(indexes, width, p);
        uint32_t length = uint32_t(end - p);
        at[0] = uint8_t(length), at[1] = uint8_t(length >> 8), at[2] = indexes[p];
        at += 3;
        p = end;
    }
    at[0] = 0xFF, at[1] = 0xFF, at[2] = 0, at[3] = 0;
    out.assign(start, at + 4);
}

void EncodeInvertedTwoColourRow(const uint8_t* bits, int width, std::vector<uint8_t>& out)
{
    EncodeBits(bits, width, true, out);
}

namespace
{

// The encoding of a fax decoder's runs as it is written, as EncodeBits
// makes it: the runs of one colour joined, background first. The runs
// alternate colours, so each one but one after an empty run ends the run
// before it; the one being joined is `run`, of the ink when `ink`.
struct FaxRunsWriter
{
    uint8_t* at;
    uint8_t* used; // the end of the last ink run written
    uint32_t left; // columns the runs have not reached
    uint32_t run;
    bool ink;
};

// Starts on a row; gives the first run the loop takes.
inline size_t StartFaxRuns(const uint32_t* runs, size_t count, int width, bool blackIsInk, uint8_t* at,
                           FaxRunsWriter& w)
{
    w = {at, at, uint32_t(width), 0, false};
    // With white the background the first run is the background's,
    // otherwise the background's first run is empty.
    if (!blackIsInk || count == 0)
        return 0;
    w.run = std::min(runs[0], w.left);
    w.left -= w.run;
    return 1;
}

// Takes run i, and the one after it when i is empty; gives the next.
inline size_t TakeFaxRun(const uint32_t* runs, size_t count, size_t i, FaxRunsWriter& w)
{
    uint32_t next = std::min(runs[i], w.left);
    w.left -= next;
    if (__builtin_expect(next == 0, 0))
    {
        // The run after an empty one joins the one before it.
        if (++i == count)
            return i;
        next = std::min(runs[i], w.left);
        w.left -= next;
        w.run += next;
        return i + 1;
    }
    w.at = PutRun(w.run, w.at);
    if (w.ink)
        w.used = w.at;
    w.ink = !w.ink;
    w.run = next;
    return i + 1;
}

uint8_t* EndFaxRuns(bool blackIsInk, FaxRunsWriter& w)
{
    // A row the runs leave short ends white.
    if (w.left != 0)
    {
        bool whiteIsInk = !blackIsInk;
        if (w.ink != whiteIsInk)
        {
            w.at = PutRun(w.run, w.at);
            if (w.ink)
                w.used = w.at;
            w.ink = whiteIsInk;
            w.run = 0;
        }
        w.run += w.left;
    }
    w.at = PutRun(w.run, w.at);
    if (w.ink)
        w.used = w.at;
    w.used[0] = 254, w.used[1] = 0xFF, w.used[2] = 0xFF;
    return w.used + 3;
}

// Writes a run shorter than 254 as its one byte, any other through PutRun.
inline uint8_t* PutShortRun(uint32_t length, uint8_t* at)
{
    if (__builtin_expect(length < 254, 1))
    {
        *at = uint8_t(length);
        return at + 1;
    }
    return PutRun(length, at);
}

// Takes the runs from i on, two a step (an ink run, then a background one,
// the background's run pending before them), while each is neither empty
// nor reaches the columns left: the common case, where no run joins another
// and none is cut, needs no test of the colour. Gives the first run it did
// not take, with the run pending and its colour in w.
inline size_t TakeFaxRunPairs(const uint32_t* runs, size_t count, size_t i, FaxRunsWriter& w)
{
    if (w.ink || w.left == 0)
        return i;
    uint8_t* at = w.at;
    uint8_t* used = w.used;
    uint32_t left = w.left, run = w.run;
    // left stays above 0: a run is taken only when shorter than it, so
    // length - 1 >= left - 1 finds an empty run and one that reaches it.
    for (; i + 1 < count; i += 2)
    {
        const uint32_t ink = runs[i], background = runs[i + 1];
        if (ink - 1 >= left - 1)
            break;
        left -= ink;
        at = PutShortRun(run, at);
        if (background - 1 >= left - 1)
        {
            // The ink run is pending; the next is taken one at a time.
            w = {at, used, left, ink, true};
            return i + 1;
        }
        left -= background;
        at = PutShortRun(ink, at);
        used = at;
        run = background;
    }
    w = {at, used, left, run, false};
    return i;
}

} // namespace

uint8_t* EncodeFaxRunsTo(const uint32_t* runs, size_t count, int width, bool blackIsInk, uint8_t* at)
{
    FaxRunsWriter w;
    size_t i = StartFaxRuns(runs, count, width, blackIsInk, at, w);
    while (i < count)
    {
        i = TakeFaxRunPairs(runs, count, i, w);
        if (i < count)
            i = TakeFaxRun(runs, count, i, w);
    }
    return EndFaxRuns(blackIsInk, w);
}

void EncodeFaxRuns(const uint32_t* runs, size_t count, int width, bool blackIsInk, std::vector<uint8_t>& out)
{
    uint8_t* start = EncodedRowScratch(FaxRowBytes(width));
    out.assign(start, EncodeFaxRunsTo(runs, count, width, blackIsInk, start));
}

bool CRasterSource::ReadEncodedRow(std::vector<uint8_t>& out)
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (!m_layout.bilevel && avx2)
    {
        // Entries that change at every pixel cost a step each the plain way.
        thread_local CubeRowScratch scratch;
        scratch.Fit(m_layout.width);
        if (!ReadRow(scratch.indexes.data()))
            return false;
        out.assign(scratch.records.data(),
                   CubeRecordsOfEntries(scratch.indexes.data(), m_layout.width, scratch, scratch.records.data()));
        return true;
    }
    m_row.resize(RowBytes());
    if (!ReadRow(m_row.data()))
        return false;
    if (m_layout.bilevel)
        EncodeTwoColourRow(m_row.data(), m_layout.width, out);
    else
        EncodeColourRow(m_row.data(), m_layout.width, out);
    return true;
}

int RasterPageCount(RasterFormat format, const RasterData& data, std::string& error)
{
    if (format == RasterFormat::Tiff)
        return TiffPageCount(data, error);
    return 1;
}

std::unique_ptr<CRasterSource> OpenRaster(RasterFormat format, const RasterData& data, int page, int& status,
                                          std::string& error)
{
    status = kRasterUnsupported;
    if (format == RasterFormat::Tiff)
        return OpenTiff(data, page, status, error);
    if (page != 0)
    {
        status = 19;
        error = "the file has one page";
        return nullptr;
    }
    switch (format)
    {
        case RasterFormat::Png:
            return OpenPng(data, status, error);
        case RasterFormat::Jpeg:
            return OpenJpeg(data, status, error);
        case RasterFormat::Bmp:
            return OpenBmp(data, status, error);
        case RasterFormat::Rtl:
            error = "RTL rasters cannot be read";
            return nullptr;
        default:
            error = "not a raster format the driver reads";
            return nullptr;
    }
}

// ---- Windows bitmaps ----

namespace
{

uint32_t U32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t U16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

// Rows are read from the file a band of at most this many bytes at a time.
constexpr size_t kBmpBandBytes = size_t(1) << 20;

// The compressions read.
constexpr uint32_t kBmpRgb = 0, kBmpRle8 = 1, kBmpRle4 = 2, kBmpBitfields = 3;

// A channel of pixels of 16 or 32 bits, by its mask: its value scaled to
// 0-255 through a table of its top eight bits at most.
struct BmpChannel
{
    // False when the mask's bits do not run together.
    bool Set(uint32_t mask)
    {
        shift = mask == 0 ? 0 : __builtin_ctz(mask);
        const uint32_t bits = mask >> shift;
        if ((bits & (bits + 1)) != 0)
            return false;
        const int width = std::popcount(bits);
        if (width > 8)
            shift += width - 8;
        this->mask = mask;
        const uint32_t top = width == 0 ? 0 : (1u << std::min(width, 8)) - 1;
        for (uint32_t v = 0; v <= top; ++v)
            scale[v] = uint8_t(top == 0 ? 0 : (v * 255 + top / 2) / top);
        return true;
    }
    uint8_t Of(uint32_t pixel) const { return scale[(pixel & mask) >> shift]; }

    uint32_t mask = 0;
    int shift = 0;
    uint8_t scale[256] = {};
};

// A file's bytes read in order through a window, as a run-length bitmap is
// decoded.
class CBmpStream
{
public:
    CBmpStream(const RasterData& data, uint64_t at) : m_data(data), m_at(at) {}
    // The next byte; false when the file ends first.
    bool Next(uint8_t& byte)
    {
        if (m_next == m_window.size())
        {
            m_window.resize(kBmpBandBytes);
            m_window.resize(m_data->ReadAt(m_at, m_window.data(), m_window.size()));
            m_at += m_window.size();
            m_next = 0;
            if (m_window.empty())
                return false;
        }
        byte = m_window[m_next++];
        return true;
    }

private:
    const RasterData& m_data;
    uint64_t m_at;
    std::vector<uint8_t> m_window;
    size_t m_next = 0;
};

class CBmpSource : public CRasterSource
{
public:
    bool Open(const RasterData& data, int& status);
    bool ReadRow(uint8_t* row) override;

private:
    // The colour masks of pixels of 16 or 32 bits, from the header or after it.
    bool ReadMasks(const uint8_t* info, uint32_t headerSize, uint32_t compression, uint64_t& at);
    // The palette of entries of the size given, from at on.
    bool ReadPalette(uint32_t colours, size_t entrySize, uint64_t at);
    // Decodes the run-length pixels whole, into m_decoded.
    bool DecodeRuns();
    // The band that holds the file's row, read when it is not the one held.
    const uint8_t* FileRow(int fileRow);

    RasterData m_data;
    int m_bits = 0;
    uint32_t m_compression = kBmpRgb;
    bool m_topDown = false;
    int m_ink = -1; // bi-level: the black entry
    BmpChannel m_red, m_green, m_blue, m_alpha;
    std::vector<uint8_t> m_entries; // a bi-level row of more bits a pixel
    uint64_t m_offset = 0;
    size_t m_stride = 0;
    int m_row = 0;
    std::vector<uint8_t> m_band;
    int m_bandFirst = 0; // the file's rows the band holds
    int m_bandRows = 0;
    std::vector<uint8_t> m_decoded; // run-length pixels, an entry a byte, bottom row first
};

bool CBmpSource::ReadMasks(const uint8_t* info, uint32_t headerSize, uint32_t compression, uint64_t& at)
{
    uint32_t masks[4] = {};
    if (compression == kBmpRgb)
    {
        // No alpha: the fourth byte of 32 bits is left unused by most writers.
        masks[0] = m_bits == 16 ? 0x7C00 : 0xFF0000;
        masks[1] = m_bits == 16 ? 0x03E0 : 0xFF00;
        masks[2] = m_bits == 16 ? 0x001F : 0xFF;
    }
    else if (headerSize >= 52)
    {
        for (int i = 0; i < (headerSize >= 56 ? 4 : 3); ++i)
            masks[i] = U32(info + 40 + 4 * i);
    }
    else
    {
        // After the header of 40 bytes.
        uint8_t bytes[12];
        if (m_data->ReadAt(at, bytes, sizeof bytes) != sizeof bytes)
        {
            m_error = "the bitmap's colour masks are cut short";
            return false;
        }
        for (int i = 0; i < 3; ++i)
            masks[i] = U32(bytes + 4 * i);
        at += sizeof bytes;
    }
    const uint32_t within = m_bits == 32 ? 0xFFFFFFFFu : 0xFFFFu;
    for (uint32_t mask : masks)
        if ((mask & ~within) != 0)
        {
            m_error = "a colour mask past the pixel's bits";
            return false;
        }
    if (!m_red.Set(masks[0]) || !m_green.Set(masks[1]) || !m_blue.Set(masks[2]) || !m_alpha.Set(masks[3]))
    {
        m_error = "a colour mask whose bits do not run together";
        return false;
    }
    return true;
}

bool CBmpSource::ReadPalette(uint32_t colours, size_t entrySize, uint64_t at)
{
    const uint64_t entries = colours == 0 ? uint64_t(1) << m_bits : colours;
    if (entries > 256 || entries > (uint64_t(1) << m_bits))
    {
        m_error = "a palette of " + std::to_string(entries) + " entries";
        return false;
    }
    const size_t bytes = size_t(entries) * entrySize;
    uint8_t table[4 * 256];
    if (at + bytes > m_data->Size() || at + bytes > m_offset || m_data->ReadAt(at, table, bytes) != bytes)
    {
        m_error = "the bitmap's palette is cut short";
        return false;
    }
    for (uint64_t i = 0; i < entries; ++i)
    {
        const uint8_t* e = table + entrySize * i;
        m_layout.palette.push_back({e[2], e[1], e[0]});
    }
    // Black and white at any depth is the same picture as at one bit.
    if (BlackAndWhite(m_layout.palette, m_ink))
    {
        m_layout.bilevel = true;
        m_layout.palette.clear();
    }
    return true;
}

bool CBmpSource::Open(const RasterData& data, int& status)
{
    m_data = data;
    status = kRasterCorrupt;
    // The file header, and the largest information header read.
    uint8_t head[14 + 124] = {};
    const size_t got = data->ReadAt(0, head, sizeof head);
    if (got < 14 + 12)
    {
        m_error = "the bitmap's headers are cut short";
        return false;
    }
    const uint8_t* info = head + 14;
    const uint32_t headerSize = U32(info);
    // The OS/2 header of 12 bytes, or Windows' of 40 and the ones that grew from it.
    const bool core = headerSize == 12;
    if (!core && headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 && headerSize != 124)
    {
        status = kRasterUnsupported;
        m_error = "a bitmap header of " + std::to_string(headerSize) + " bytes";
        return false;
    }
    if (got < 14 + uint64_t(headerSize))
    {
        m_error = "the bitmap's headers are cut short";
        return false;
    }
    const int32_t width = core ? U16(info + 4) : int32_t(U32(info + 4));
    const int32_t height = core ? U16(info + 6) : int32_t(U32(info + 8));
    const int planes = core ? U16(info + 8) : U16(info + 12);
    m_bits = core ? U16(info + 10) : U16(info + 14);
    m_compression = core ? kBmpRgb : U32(info + 16);
    const uint32_t colours = core ? 0 : U32(info + 32);
    const bool rle = m_compression == kBmpRle8 || m_compression == kBmpRle4;
    const bool known = m_compression == kBmpRgb ? m_bits == 1 || m_bits == 4 || m_bits == 8 || m_bits == 16 ||
                                                      m_bits == 24 || m_bits == 32
                       : m_compression == kBmpRle8      ? m_bits == 8
                       : m_compression == kBmpRle4      ? m_bits == 4
                       : m_compression == kBmpBitfields ? m_bits == 16 || m_bits == 32
                                                        : false;
    if (planes != 1 || !known)
    {
        status = kRasterUnsupported;
        m_error = "a bitmap of " + std::to_string(m_bits) + " bits in compression " + std::to_string(m_compression);
        return false;
    }
    m_topDown = height < 0;
    if (rle && m_topDown)
    {
        m_error = "a run-length bitmap stored top row first";
        return false;
    }
    int64_t rows = m_topDown ? -int64_t(height) : int64_t(height);
    if (!RasterSizeAllowed(width, rows))
    {
        status = RasterSizeStatus(width, rows);
        m_error = "a bitmap of " + std::to_string(width) + " x " + std::to_string(rows) + " pixels";
        return false;
    }
    if (rle && int64_t(width) * rows > kRasterMaxWholePixels)
    {
        status = kRasterUnsupported;
        m_error = "a run-length bitmap this large is not read";
        return false;
    }
    m_layout.width = width;
    m_layout.height = int(rows);
    if (!core)
    {
        // Pixels per metre.
        m_layout.dpiX = DotsPerInch(int32_t(U32(info + 24)), 0.0254);
        m_layout.dpiY = DotsPerInch(int32_t(U32(info + 28)), 0.0254);
    }
    m_stride = (uint64_t(width) * uint64_t(m_bits) + 31) / 32 * 4;
    m_offset = U32(head + 10);
    uint64_t at = 14 + uint64_t(headerSize);
    if (m_bits <= 8)
    {
        if (!ReadPalette(colours, core ? 3 : 4, at))
            return false;
    }
    else
    {
        if ((m_bits == 16 || m_bits == 32) && !ReadMasks(info, headerSize, m_compression, at))
            return false;
        m_layout.palette = CubePalette();
    }
    const uint64_t size = data->Size();
    if (m_offset < at || m_offset > size || (!rle && (size - m_offset) / m_stride < uint64_t(rows)))
    {
        m_error = "the bitmap's pixels are cut short";
        return false;
    }
    return !rle || DecodeRuns();
}

bool CBmpSource::DecodeRuns()
{
    const int width = m_layout.width, height = m_layout.height;
    // Pixels the runs pass over keep the first entry.
    m_decoded.assign(size_t(width) * size_t(height), 0);
    const bool four = m_compression == kBmpRle4;
    CBmpStream stream(m_data, m_offset);
    int x = 0, y = 0;
    // Writes the entry, two entries a byte at four bits, dropping what falls past the row.
    auto put = [&](int count, uint8_t entries)
    {
        const int inside = std::min(count, width - x);
        for (int i = 0; i < inside; ++i)
            m_decoded[size_t(y) * size_t(width) + size_t(x + i)] =
                four ? uint8_t(i % 2 ? entries & 15 : entries >> 4) : entries;
        x += count;
    };
    auto cut = [this]
    {
        m_error = "the bitmap's runs are cut short";
        return false;
    };
    // Runs past the last row are not read: nothing they say is shown.
    while (y < height)
    {
        uint8_t count, value;
        if (!stream.Next(count) || !stream.Next(value))
            return cut();
        if (count > 0)
        {
            put(count, value);
        }
        else if (value == 0)
        {
            x = 0;
            ++y;
        }
        else if (value == 1)
        {
            break;
        }
        else if (value == 2)
        {
            uint8_t right, up;
            if (!stream.Next(right) || !stream.Next(up))
                return cut();
            x += right;
            y += up;
        }
        else
        {
            // The pixels as they stand, padded to a whole number of 16-bit words.
            const int bytes = four ? (value + 1) / 2 : value;
            for (int i = 0, left = value; i < bytes + bytes % 2; ++i)
            {
                uint8_t byte;
                if (!stream.Next(byte))
                    return cut();
                if (i < bytes)
                {
                    const int n = four ? std::min(left, 2) : 1;
                    put(n, byte);
                    left -= n;
                }
            }
        }
        // A step past the row's end stays there: what follows falls outside.
        x = std::min(x, width);
    }
    return true;
}

const uint8_t* CBmpSource::FileRow(int fileRow)
{
    if (!m_decoded.empty())
        return m_decoded.data() + size_t(fileRow) * size_t(m_layout.width);
    if (fileRow < m_bandFirst || fileRow >= m_bandFirst + m_bandRows)
    {
        // The rows from this one on in the order they are asked for.
        const int most = int(std::max<size_t>(kBmpBandBytes / m_stride, 1));
        m_bandRows = m_topDown ? std::min(most, m_layout.height - fileRow) : std::min(most, fileRow + 1);
        m_bandFirst = m_topDown ? fileRow : fileRow - m_bandRows + 1;
        const size_t bytes = size_t(m_bandRows) * m_stride;
        m_band.resize(bytes);
        if (m_data->ReadAt(m_offset + uint64_t(m_bandFirst) * m_stride, m_band.data(), bytes) != bytes)
        {
            m_bandRows = 0;
            m_error = "the bitmap's pixels are cut short";
            return nullptr;
        }
    }
    return m_band.data() + size_t(fileRow - m_bandFirst) * m_stride;
}

bool CBmpSource::ReadRow(uint8_t* row)
{
    if (m_row >= m_layout.height)
    {
        m_error = "no more rows";
        return false;
    }
    int fileRow = m_topDown ? m_row : m_layout.height - 1 - m_row;
    const uint8_t* p = FileRow(fileRow);
    if (!p)
        return false;
    ++m_row;
    const int width = m_layout.width;
    // Run-length pixels are decoded an entry a byte.
    const int bits = m_decoded.empty() ? m_bits : 8;
    if (m_layout.bilevel && bits == 1)
    {
        std::memcpy(row, p, RowBytes());
        // Bits name the entry: ink is set where the entry is black.
        if (m_ink == 0)
            InvertBits(row, RowBytes());
        return true;
    }
    if (m_layout.bilevel)
    {
        m_entries.resize(size_t(width));
        UnpackIndexes(p, bits, width, m_entries.data());
        InkOfEntries(m_entries.data(), width, m_ink, row);
        return true;
    }
    switch (bits)
    {
        case 1:
        case 4:
        case 8:
            UnpackIndexes(p, bits, width, row);
            ClampIndexes(row, width, m_layout.palette.size());
            break;
        case 24:
            for (int i = 0; i < width; ++i, p += 3)
                row[i] = CubeIndex(p[2], p[1], p[0]);
            break;
        default:
        {
            const bool alpha = m_alpha.mask != 0;
            for (int i = 0; i < width; ++i)
            {
                const uint32_t pixel = bits == 16 ? U16(p + 2 * i) : U32(p + 4 * i);
                uint8_t red = m_red.Of(pixel), green = m_green.Of(pixel), blue = m_blue.Of(pixel);
                if (alpha)
                {
                    const uint8_t a = m_alpha.Of(pixel);
                    red = OverPaper(red, a), green = OverPaper(green, a), blue = OverPaper(blue, a);
                }
                row[i] = CubeIndex(red, green, blue);
            }
            break;
        }
    }
    return true;
}

} // namespace

std::unique_ptr<CRasterSource> OpenBmp(const RasterData& data, int& status, std::string& error)
{
    return OpenSource<CBmpSource>(error, [&](CBmpSource& source) { return source.Open(data, status); });
}

} // namespace crvraster
