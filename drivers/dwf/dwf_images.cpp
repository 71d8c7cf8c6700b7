// Embedded rasters: each one written to a file of its own in the temporary
// directory, in a form the kernel's raster readers take by extension, and
// placed in the image's rectangle by an external file reference. A raster
// met again in the same sheet names the file of the first: a sheet of
// thousands of copies of one picture makes one file.
//
// A raster larger than the raster readers take is not read: its bytes are
// passed over, and its file is a PNG header that says its size, which the
// readers refuse as they would the whole image.

#include "dwf_driver_p.h"
#include "paths.h"
#include "raster/raster_reader.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace dwf
{

namespace
{

class CByteWriter
{
public:
    void Bytes(const void* data, size_t size)
    {
        auto* p = static_cast<const uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), p, p + size);
    }
    void U16(uint16_t v) { Bytes(&v, 2); }
    void U32(uint32_t v) { Bytes(&v, 4); }
    void Zeros(size_t n) { m_bytes.insert(m_bytes.end(), n, 0); }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// A Windows bitmap, bottom-up: the rows of the data from the last to the
// first, each padded to four bytes. Palette entries are blue, green, red, 0.
// Indexed pixels are one byte; colour pixels come red, green, blue (and
// alpha, dropped) and go out blue, green, red as the bitmap holds them.
bool WriteBitmap(CByteWriter& out, const WT_Image& image, int bitCount, const uint8_t* palette, int entries,
                 int bytesPerPixel)
{
    size_t columns = image.columns(), rows = image.rows();
    size_t rowData = columns * size_t(bytesPerPixel);
    // A raster that holds less than its rows and columns is left out.
    if (size_t(image.data_size()) < rowData * rows)
        return false;
    size_t rowOut = columns * (bytesPerPixel == 1 ? 1 : 3);
    size_t padding = (4 - rowOut % 4) % 4;
    uint32_t offset = 54 + 4 * uint32_t(entries);
    out.Bytes("BM", 2);
    out.U32(uint32_t(offset + rows * (rowOut + padding)));
    out.U16(0);
    out.U16(0);
    out.U32(offset);
    out.U32(40);
    out.U32(uint32_t(columns));
    out.U32(uint32_t(rows));
    out.U16(1);
    out.U16(uint16_t(bitCount));
    out.U32(0);
    out.U32(0);
    out.U32(1);
    out.U32(1);
    out.U32(uint32_t(entries));
    out.U32(0);
    out.Bytes(palette, size_t(entries) * 4);
    for (size_t r = rows; r-- > 0;)
    {
        const uint8_t* row = image.data() + r * rowData;
        if (bytesPerPixel == 1)
            out.Bytes(row, rowOut);
        else
            for (const uint8_t* pixel = row; pixel < row + rowData; pixel += bytesPerPixel)
            {
                const uint8_t bgr[3] = {pixel[2], pixel[1], pixel[0]};
                out.Bytes(bgr, 3);
            }
        out.Zeros(padding);
    }
    return true;
}

// One byte per pixel, so the bitmap says 8 bits whatever the palette's size.
bool WriteIndexed(CByteWriter& out, const WT_Image& image, std::vector<uint8_t> palette)
{
    int entries = int(palette.size() / 4);
    if (entries < 1 || entries > 256)
        return false;
    return WriteBitmap(out, image, 8, palette.data(), entries, 1);
}

bool WriteRtl(CByteWriter& out, const WT_Image& image)
{
    char tag[20] = "EMBEDDED RTL RASTER";
    out.Bytes(tag, sizeof tag);
    for (uint32_t v :
         {9u, 40u, uint32_t(image.columns()), uint32_t(image.rows()), 0u, 0u, 0u, image.data_size()})
        out.U32(v);
    if (image.data())
        out.Bytes(image.data(), image.data_size());
    return true;
}

// A PNG chunk: its length and type big-endian, its data, the checksum of both.
void WritePngChunk(CByteWriter& out, const char* type, const uint8_t* data, uint32_t size)
{
    uint8_t head[8] = {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size)};
    std::memcpy(head + 4, type, 4);
    out.Bytes(head, 8);
    out.Bytes(data, size);
    uLong sum = crc32(crc32(0, nullptr, 0), head + 4, 4);
    sum = crc32(sum, data, size);
    const uint8_t tail[4] = {uint8_t(sum >> 24), uint8_t(sum >> 16), uint8_t(sum >> 8), uint8_t(sum)};
    out.Bytes(tail, 4);
}

// A bi-level PNG of the image's size without pixels: a header, an empty
// data chunk and the end.
void WriteSizeOnly(CByteWriter& out, const WT_Image& image)
{
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.Bytes(kSignature, sizeof kSignature);
    uint8_t header[13] = {};
    for (int k = 0; k < 4; ++k)
    {
        header[k] = uint8_t(uint64_t(image.pixel_columns()) >> (24 - 8 * k));
        header[4 + k] = uint8_t(uint64_t(image.pixel_rows()) >> (24 - 8 * k));
    }
    header[8] = 1;
    WritePngChunk(out, "IHDR", header, sizeof header);
    WritePngChunk(out, "IDAT", nullptr, 0);
    WritePngChunk(out, "IEND", nullptr, 0);
}

const char* ExtensionOf(int format)
{
    switch (format)
    {
        case WT_Image::Group3X_Mapped:
            return "rtl";
        case WT_Image::Indexed:
        case WT_Image::Mapped:
        case WT_Image::RGB:
        case WT_Image::RGBA:
            return "bmp";
        case WT_Image::JPEG:
            return "jpg";
        case WT_Image::Group4:
        case WT_Image::Group4X_Mapped:
            return "cal";
        case WT_Image::PNG:
            return "png";
        default:
            return nullptr;
    }
}

// The bytes of the image's file, made in out; false when the image makes
// no file.
bool Encode(const CDwfDriverState& state, const WT_Image& image, CByteWriter& out)
{
    bool hasData = image.data() && image.data_size() > 0;
    switch (image.format())
    {
        case WT_Image::Group3X_Mapped:
            return WriteRtl(out, image);
        case WT_Image::Indexed:
        {
            if (!hasData)
                return true;
            std::vector<uint8_t> palette;
            for (int i = 0; i < state.m_headerColorCount && i < 256; ++i)
                for (int k : {2, 1, 0, -1})
                    palette.push_back(k < 0 ? 0 : uint8_t(state.m_headerColors[i * 3 + k]));
            return WriteIndexed(out, image, std::move(palette));
        }
        case WT_Image::Mapped:
        {
            const WT_Color_Map* map = image.color_map();
            if (!map || map->size() == 0)
                return false;
            if (!hasData)
                return true;
            std::vector<uint8_t> palette(reinterpret_cast<const uint8_t*>(map->map()),
                                         reinterpret_cast<const uint8_t*>(map->map()) +
                                             size_t(map->size()) * 4);
            return WriteIndexed(out, image, std::move(palette));
        }
        case WT_Image::RGB:
            return !hasData || WriteBitmap(out, image, 24, nullptr, 0, 3);
        case WT_Image::RGBA:
            return !hasData || WriteBitmap(out, image, 24, nullptr, 0, 4);
        default:
            // The file is the image as it stands: taken where it lies.
            return true;
    }
}

// What the file of an image holds: what Encode made, or else the image's
// own bytes (a PNG, a JPEG, a Group 4 scan), which may be as large as the
// sheet's stream and are not copied.
std::span<const uint8_t> FileBytes(const WT_Image& image, const CByteWriter& out)
{
    if (!out.bytes().empty() || !image.data() || image.data_size() <= 0)
        return out.bytes();
    return {reinterpret_cast<const uint8_t*>(image.data()), size_t(image.data_size())};
}

// A new file under a temporary name no one can foresee, made exclusively,
// opened for writing; null when there is none.
FILE* CreateTempFile(const char* extension, char* path)
{
    if (!MakeTempFilePath(260, extension, path))
        return nullptr;
    int fd = ::open(path, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    FILE* file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!file)
    {
        if (fd >= 0)
            ::close(fd);
        ::unlink(path);
    }
    return file;
}

// FNV-1a, taken on over more bytes.
uint64_t AddToHash(uint64_t hash, std::span<const uint8_t> bytes)
{
    for (uint8_t byte : bytes)
        hash = (hash ^ byte) * 1099511628211ULL;
    return hash;
}

// The hash of the extension, with its terminating zero; the bytes follow.
uint64_t ExtensionHash(const char* extension)
{
    return AddToHash(14695981039346656037ULL,
                     {reinterpret_cast<const uint8_t*>(extension), std::strlen(extension) + 1});
}

// Whether the file holds the bytes more(to, count) gives, count or fewer
// at a time where they end, both taken a piece at a time.
template <typename More>
bool FileHolds(const std::string& path, More more)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    std::vector<uint8_t> piece(1 << 20), expected(piece.size());
    bool same = true;
    for (;;)
    {
        const size_t read = std::fread(piece.data(), 1, piece.size(), file);
        same = more(expected.data(), expected.size()) == read &&
               std::equal(piece.begin(), piece.begin() + read, expected.begin());
        if (!same || read < piece.size())
            break;
    }
    std::fclose(file);
    return same;
}

bool FileHolds(const std::string& path, std::span<const uint8_t> bytes)
{
    return FileHolds(path, [bytes, at = size_t(0)](uint8_t* to, size_t count) mutable {
        count = std::min(count, bytes.size() - at);
        std::memcpy(to, bytes.data() + at, count);
        at += count;
        return count;
    });
}

// Whether the two files hold the same bytes.
bool FilesSame(const std::string& path, const std::string& other)
{
    FILE* file = std::fopen(other.c_str(), "rb");
    if (!file)
        return false;
    const bool same =
        FileHolds(path, [file](uint8_t* to, size_t count) { return std::fread(to, 1, count, file); });
    std::fclose(file);
    return same;
}

// The file this load wrote with the same extension and bytes, or null.
const CWrittenRaster* WrittenBefore(const CDwfDriverState& state, uint64_t hash, std::span<const uint8_t> bytes)
{
    auto [first, last] = state.m_writtenRasters.equal_range(hash);
    for (auto it = first; it != last; ++it)
    {
        const CWrittenRaster& written = it->second;
        if (written.size == bytes.size() &&
            (written.size <= kKeptRasterBytes ? std::equal(bytes.begin(), bytes.end(), written.bytes.begin())
                                              : FileHolds(written.path, bytes)))
            return &written;
    }
    return nullptr;
}

// The image's file: the one this load wrote of the same bytes, else a new
// one. False when there is none, with the status set when the sheet holds
// more rasters than it may.
bool RasterFile(CDwfDriverState& state, const char* extension, std::span<const uint8_t> bytes, char* path)
{
    const uint64_t hash = AddToHash(ExtensionHash(extension), bytes);
    if (const CWrittenRaster* written = WrittenBefore(state, hash, bytes))
    {
        std::strncpy(path, written->path.c_str(), 259);
        path[259] = '\0';
        return true;
    }
    if (state.m_writtenRasters.size() >= kSheetRasterFiles)
    {
        state.m_status = FF_CORRUPT;
        return false;
    }
    FILE* file = CreateTempFile(extension, path);
    if (!file)
        return false;
    bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    written = std::fclose(file) == 0 && written;
    if (!written)
    {
        // A half-written raster would show as a broken picture.
        std::remove(path);
        return false;
    }
    CWrittenRaster kept{path, bytes.size(), {}};
    if (bytes.size() <= kKeptRasterBytes)
        kept.bytes.assign(bytes.begin(), bytes.end());
    state.m_writtenRasters.emplace(hash, std::move(kept));
    return true;
}

// The file the image's data was written to as it was read: the one this
// load wrote of the same bytes, else that one. False when there is none,
// with the status set when the sheet holds more rasters than it may.
bool StreamedRasterFile(CDwfDriverState& state, char* path)
{
    CStreamedRaster& streamed = state.m_streamedRaster;
    if (!streamed.file)
        return false;
    const bool written = std::fclose(streamed.file) == 0 && !streamed.failed;
    streamed.file = nullptr;
    const std::string made = std::move(streamed.path);
    auto [first, last] = state.m_writtenRasters.equal_range(streamed.hash);
    const auto same = std::find_if(first, last, [&](const auto& entry) {
        return entry.second.size == streamed.size && FilesSame(entry.second.path, made);
    });
    const bool full = same == last && state.m_writtenRasters.size() >= kSheetRasterFiles;
    if (!written || same != last || full)
    {
        // A half-written raster would show as a broken picture.
        std::remove(made.c_str());
        if (full)
            state.m_status = FF_CORRUPT;
        if (!written || full)
            return false;
    }
    const std::string& named = same != last ? same->second.path : made;
    std::strncpy(path, named.c_str(), 259);
    path[259] = '\0';
    if (same == last)
        state.m_writtenRasters.emplace(streamed.hash, CWrittenRaster{made, streamed.size, {}});
    return true;
}

WT_Result EmitImage(CDwfDriverState& state, const WT_Image& image)
{
    if (state.m_preScan)
    {
        state.GrowExtents(image.min_corner().m_x, image.min_corner().m_y);
        state.GrowExtents(image.max_corner().m_x, image.max_corner().m_y);
        return WT_Result_Success;
    }
    DwfFileReference reference{};
    static_assert(sizeof reference.path == 260);
    if (image.streamed())
    {
        if (!StreamedRasterFile(state, reference.path))
            return state.m_status == FF_OK ? WT_Result_Success : kStopAfterRefusal;
    }
    else
    {
        const char* extension = ExtensionOf(image.format());
        if (!extension)
            return WT_Result_Success;
        CByteWriter encoded;
        if (image.too_large())
        {
            extension = "png";
            WriteSizeOnly(encoded, image);
        }
        else if (!Encode(state, image, encoded))
            return WT_Result_Success;
        if (!RasterFile(state, extension, FileBytes(image, encoded), reference.path))
            return state.m_status == FF_OK ? WT_Result_Success : kStopAfterRefusal;
    }
    int32_t x = 0, y = 0;
    state.MapPoint(image.min_corner().m_x, image.min_corner().m_y, x, y);
    reference.x0 = x;
    reference.y0 = y;
    state.MapPoint(image.max_corner().m_x, image.max_corner().m_y, x, y);
    reference.x1 = x;
    reference.y1 = y;
    reference.attributes = state.m_current;
    if (image.format() == WT_Image::Group3X_Mapped)
        reference.attributes.color = 0;
    reference.flag1 = reference.flag2 = 1;
    DuiInsertExternalFileReference(state.m_image, state.m_kernel, &reference);
    return WT_Result_Success;
}

} // namespace

bool ImageSizeHeld(long long columns, long long rows, WT_File&)
{
    // An empty side is the reader's to call damage.
    return columns < 1 || rows < 1 || crvraster::RasterSizeAllowed(columns, rows);
}

bool OnImageData(WT_Image& image, long long size, long long offset, const WT_Byte* piece, size_t count,
                 WT_File& file)
{
    CDwfDriverState& state = StateOf(file);
    // The pre-scan wants the image's corners only.
    if (state.m_preScan)
        return true;
    CStreamedRaster& streamed = state.m_streamedRaster;
    if (offset == 0)
    {
        DropStreamedRaster(state);
        // Small rasters are held, to be matched against those before
        // without a file; rasters made over from their pixels are held.
        const int format = image.format();
        const bool asItIs = format == WT_Image::JPEG || format == WT_Image::PNG || format == WT_Image::Group4 ||
                            format == WT_Image::Group4X_Mapped;
        if (!asItIs || size <= (long long)kKeptRasterBytes)
            return false;
        const char* extension = ExtensionOf(format);
        char path[260];
        streamed.file = CreateTempFile(extension, path);
        if (!streamed.file)
            return false;
        streamed.path = path;
        streamed.hash = ExtensionHash(extension);
        streamed.size = 0;
        streamed.failed = false;
    }
    if (!streamed.file)
        return true;
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(piece), count);
    streamed.hash = AddToHash(streamed.hash, bytes);
    streamed.size += count;
    streamed.failed = streamed.failed || std::fwrite(bytes.data(), 1, count, streamed.file) != count;
    return true;
}

void DropStreamedRaster(CDwfDriverState& state)
{
    CStreamedRaster& streamed = state.m_streamedRaster;
    if (!streamed.file)
        return;
    std::fclose(streamed.file);
    std::remove(streamed.path.c_str());
    streamed = {};
}

WT_Result OnImage(WT_Image& image, WT_File& file)
{
    int format = image.format();
    bool mine = format >= WT_Image::Group3X_Mapped && format <= WT_Image::JPEG;
    return mine || StateOf(file).m_preScan ? EmitImage(StateOf(file), image) : WT_Result_Success;
}

WT_Result OnCompressedImage(WT_PNG_Group4_Image& image, WT_File& file)
{
    int format = image.format();
    bool mine = format == WT_Image::Group4 || format == WT_Image::PNG || format == WT_Image::Group4X_Mapped;
    return mine || StateOf(file).m_preScan ? EmitImage(StateOf(file), image) : WT_Result_Success;
}

} // namespace dwf
