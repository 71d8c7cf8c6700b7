// PNG through libpng, a row at a time (interlaced images whole). libpng
// reports errors by a long jump: the functions that set the jump point hold
// nothing that needs destroying.

#include "raster_sources_p.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace crvraster
{

namespace
{

enum class PngRows
{
    Bits,    // bi-level, packed
    Ink,     // bi-level, black and white entries a byte each
    Indexes, // palette or grey entries, a byte each
    Rgb,     // three bytes a pixel, to the cube
    GreyAlpha, // grey and alpha, over the paper to the greys
    RgbAlpha,  // red, green, blue and alpha, over the paper to the cube
};

uint32_t Big32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The file as libpng reads it: the signature and the chunks it decodes
// (the critical ones, the resolution and the transparency), the others passed over unread
// however large, since libpng would only read them through to drop them.
// The file is read through a window, so that a stream of small chunks is
// not a read each.
class CPngStream
{
public:
    explicit CPngStream(RasterData file) : m_file(std::move(file)) {}

    // Whether the chunks run whole from the signature to the end chunk:
    // libpng reads no further than the last row's data, and would take a
    // file cut after it for a whole one.
    bool ChunksEnd()
    {
        uint64_t at = 8;
        uint8_t header[8];
        while (Bytes(at, header, sizeof header))
        {
            const uint32_t length = Big32(header);
            if (length > 0x7FFFFFFFu || m_file->Size() - at < 12 + uint64_t(length))
                return false;
            if (std::memcmp(header + 4, "IEND", 4) == 0)
                return true;
            at += 12 + uint64_t(length);
        }
        return false;
    }

    // The next bytes libpng asks for; false when the file ends first.
    bool Read(uint8_t* out, size_t size)
    {
        while (size > 0)
        {
            if (m_at >= 8 && m_chunkLeft == 0)
            {
                uint8_t header[8];
                if (!Bytes(m_at, header, sizeof header))
                    return false;
                const uint32_t length = Big32(header);
                // An ancillary chunk other than the resolution and the
                // transparency (an alpha for each of at most 256 entries) is passed over.
                const bool used = std::memcmp(header + 4, "pHYs", 4) == 0 ||
                                  (std::memcmp(header + 4, "tRNS", 4) == 0 && length <= 256);
                if ((header[4] & 0x20) != 0 && length <= 0x7FFFFFFFu && !used)
                {
                    m_at += 12 + uint64_t(length);
                    continue;
                }
                // A length libpng refuses is handed to it with nothing after.
                m_chunkLeft = length <= 0x7FFFFFFFu ? 12 + uint64_t(length) : sizeof header;
            }
            const size_t taken = size_t(std::min<uint64_t>(size, m_at < 8 ? 8 - m_at : m_chunkLeft));
            if (!Bytes(m_at, out, taken))
                return false;
            if (m_at >= 8)
                m_chunkLeft -= taken;
            m_at += taken;
            out += taken;
            size -= taken;
        }
        return true;
    }

private:
    static constexpr size_t kWindowBytes = size_t(64) << 10;

    // The bytes at `at`; false when the file ends first.
    bool Bytes(uint64_t at, uint8_t* out, size_t size)
    {
        if (size > kWindowBytes)
            return m_file->ReadAt(at, out, size) == size;
        if (at < m_windowAt || at + size > m_windowAt + m_windowSize)
        {
            if (!m_window)
                m_window = std::make_unique<uint8_t[]>(kWindowBytes);
            m_windowAt = at;
            m_windowSize = m_file->ReadAt(at, m_window.get(), kWindowBytes);
            if (size > m_windowSize)
                return false;
        }
        std::memcpy(out, m_window.get() + (at - m_windowAt), size);
        return true;
    }

    RasterData m_file;
    std::unique_ptr<uint8_t[]> m_window;
    uint64_t m_windowAt = 0;
    size_t m_windowSize = 0;
    uint64_t m_at = 0;        // the next byte handed to libpng
    uint64_t m_chunkLeft = 0; // what is left to hand of the chunk it reads
};

class CPngSource : public CRasterSource
{
public:
    ~CPngSource() override
    {
        if (m_png)
            png_destroy_read_struct(&m_png, &m_info, nullptr);
    }

    bool Open(const RasterData& data, int& status);
    bool ReadRow(uint8_t* row) override;

private:
    static void OnError(png_structp png, png_const_charp message)
    {
        auto* self = static_cast<CPngSource*>(png_get_error_ptr(png));
        std::strncpy(self->m_message, message, sizeof self->m_message - 1);
        png_longjmp(png, 1);
    }
    static void OnWarning(png_structp, png_const_charp) {}
    static void OnRead(png_structp png, png_bytep out, size_t length)
    {
        auto* self = static_cast<CPngSource*>(png_get_io_ptr(png));
        if (!self->m_stream->Read(out, length))
            png_error(png, "the file ends inside the image");
    }

    bool ReadHeader();
    bool Decode(png_bytep row);
    bool DecodeWhole();
    bool Failed(const char* what)
    {
        m_error = std::string(what) + ": " + m_message;
        return false;
    }

    std::unique_ptr<CPngStream> m_stream;
    bool m_sizeRefused = false;
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
    char m_message[256] = {};
    PngRows m_rows = PngRows::Indexes;
    bool m_invertBits = false;
    int m_ink = 0; // the black entry of a black and white palette
    bool m_interlaced = false;
    size_t m_rowBytes = 0;
    std::vector<uint8_t> m_buffer;
    std::vector<uint8_t> m_whole;
    std::vector<png_bytep> m_rowPointers;
    int m_row = 0;
};

bool CPngSource::ReadHeader()
{
    if (setjmp(png_jmpbuf(m_png)))
        return false;
    // Sides past the reader's own limit are refused below, as too large.
    png_set_user_limits(m_png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_set_chunk_malloc_max(m_png, 1 << 24);
    // Of the ancillary chunks only the resolution and the transparency reach libpng (CPngStream).
    static const png_byte kRead[] = "pHYs";
    png_set_keep_unknown_chunks(m_png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_keep_unknown_chunks(m_png, PNG_HANDLE_CHUNK_AS_DEFAULT, kRead, 1);
    png_read_info(m_png, m_info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(m_png, m_info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
    if (!RasterSizeAllowed(width, height))
    {
        m_sizeRefused = true;
        std::snprintf(m_message, sizeof m_message, "a PNG of %u x %u pixels", unsigned(width), unsigned(height));
        return false;
    }
    m_layout.width = int(width);
    m_layout.height = int(height);
    png_uint_32 x = 0, y = 0;
    int unit = 0;
    if (png_get_pHYs(m_png, m_info, &x, &y, &unit) && unit == PNG_RESOLUTION_METER)
    {
        m_layout.dpiX = DotsPerInch(x, 0.0254);
        m_layout.dpiY = DotsPerInch(y, 0.0254);
    }
    png_set_strip_16(m_png);
    const bool transparent = png_get_valid(m_png, m_info, PNG_INFO_tRNS) != 0;
    if (colourType == PNG_COLOR_TYPE_PALETTE)
    {
        png_colorp entries = nullptr;
        int count = 0;
        if (!png_get_PLTE(m_png, m_info, &entries, &count) || count < 1 || count > 256)
            png_error(m_png, "no palette");
        png_bytep alphas = nullptr;
        int alphaCount = 0;
        if (transparent)
            png_get_tRNS(m_png, m_info, &alphas, &alphaCount, nullptr);
        for (int i = 0; i < count; ++i)
        {
            const uint8_t alpha = i < alphaCount ? alphas[i] : 255;
            m_layout.palette.push_back({OverPaper(entries[i].red, alpha), OverPaper(entries[i].green, alpha),
                                        OverPaper(entries[i].blue, alpha)});
        }
        // Black and white at any depth is the same picture as at one bit.
        if (BlackAndWhite(m_layout.palette, m_ink))
        {
            m_rows = depth == 1 ? PngRows::Bits : PngRows::Ink;
            m_invertBits = m_ink == 0;
            m_layout.bilevel = true;
            m_layout.palette.clear();
        }
        if (depth != 1 || !m_layout.bilevel)
            png_set_packing(m_png);
    }
    else if ((colourType & PNG_COLOR_MASK_ALPHA) != 0 || transparent)
    {
        // The transparent colour becomes an alpha channel, greys of fewer bits eight.
        if (transparent)
            png_set_tRNS_to_alpha(m_png);
        const bool grey = (colourType & PNG_COLOR_MASK_COLOR) == 0;
        m_rows = grey ? PngRows::GreyAlpha : PngRows::RgbAlpha;
        m_layout.palette = grey ? GreyPalette(8) : CubePalette();
    }
    else if ((colourType & PNG_COLOR_MASK_COLOR) == 0)
    {
        if (depth == 1)
        {
            // Grey 0 is black: the ink.
            m_rows = PngRows::Bits;
            m_invertBits = true;
            m_layout.bilevel = true;
        }
        else
        {
            m_layout.palette = GreyPalette(depth > 8 ? 8 : depth);
            png_set_packing(m_png);
        }
    }
    else
    {
        m_rows = PngRows::Rgb;
        m_layout.palette = CubePalette();
    }
    m_interlaced = interlace != PNG_INTERLACE_NONE;
    if (m_interlaced)
        png_set_interlace_handling(m_png);
    png_read_update_info(m_png, m_info);
    m_rowBytes = png_get_rowbytes(m_png, m_info);
    return true;
}

bool CPngSource::Decode(png_bytep row)
{
    if (setjmp(png_jmpbuf(m_png)))
        return false;
    png_read_row(m_png, row, nullptr);
    return true;
}

bool CPngSource::DecodeWhole()
{
    if (setjmp(png_jmpbuf(m_png)))
        return false;
    png_read_image(m_png, m_rowPointers.data());
    return true;
}

bool CPngSource::Open(const RasterData& data, int& status)
{
    m_stream = std::make_unique<CPngStream>(data);
    status = kRasterCorrupt;
    m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, &OnError, &OnWarning);
    m_info = m_png ? png_create_info_struct(m_png) : nullptr;
    if (!m_info)
    {
        m_error = "libpng could not start";
        return false;
    }
    if (!m_stream->ChunksEnd())
    {
        m_error = "the PNG: the file ends inside the image";
        return false;
    }
    png_set_read_fn(m_png, this, &OnRead);
    if (!ReadHeader())
    {
        // libpng refuses an empty side itself.
        if (m_sizeRefused)
            status = kRasterTooLarge;
        return Failed("the PNG header");
    }
    const size_t channels = m_rows == PngRows::Rgb         ? 3
                            : m_rows == PngRows::RgbAlpha  ? 4
                            : m_rows == PngRows::GreyAlpha ? 2
                                                           : 1;
    const size_t needed = m_rows == PngRows::Bits ? RowBytes() : channels * size_t(m_layout.width);
    if (m_rowBytes < needed)
    {
        m_error = "the PNG's rows are shorter than its width";
        return false;
    }
    if (m_interlaced)
    {
        if (int64_t(m_layout.width) * m_layout.height > kRasterMaxWholePixels)
        {
            status = kRasterUnsupported;
            m_error = "an interlaced PNG this large is not read";
            return false;
        }
        m_whole.resize(m_rowBytes * size_t(m_layout.height));
        for (int i = 0; i < m_layout.height; ++i)
            m_rowPointers.push_back(m_whole.data() + m_rowBytes * size_t(i));
        if (!DecodeWhole())
            return Failed("the PNG's pixels");
    }
    else
    {
        m_buffer.resize(m_rowBytes);
    }
    return true;
}

bool CPngSource::ReadRow(uint8_t* row)
{
    if (m_row >= m_layout.height)
    {
        m_error = "no more rows";
        return false;
    }
    const uint8_t* decoded = nullptr;
    if (m_interlaced)
    {
        decoded = m_rowPointers[size_t(m_row)];
    }
    else
    {
        if (!Decode(m_buffer.data()))
            return Failed("the PNG's pixels");
        decoded = m_buffer.data();
    }
    ++m_row;
    int width = m_layout.width;
    switch (m_rows)
    {
        case PngRows::Bits:
            std::memcpy(row, decoded, RowBytes());
            if (m_invertBits)
                InvertBits(row, RowBytes());
            break;
        case PngRows::Ink:
            InkOfEntries(decoded, width, m_ink, row);
            break;
        case PngRows::Indexes:
            std::memcpy(row, decoded, size_t(width));
            ClampIndexes(row, width, m_layout.palette.size());
            break;
        case PngRows::Rgb:
            for (int i = 0; i < width; ++i)
                row[i] = CubeIndex(decoded[3 * i], decoded[3 * i + 1], decoded[3 * i + 2]);
            break;
        case PngRows::GreyAlpha:
            for (int i = 0; i < width; ++i)
                row[i] = OverPaper(decoded[2 * i], decoded[2 * i + 1]);
            break;
        case PngRows::RgbAlpha:
            for (int i = 0; i < width; ++i)
            {
                const uint8_t* p = decoded + 4 * i;
                row[i] = CubeIndex(OverPaper(p[0], p[3]), OverPaper(p[1], p[3]), OverPaper(p[2], p[3]));
            }
            break;
    }
    return true;
}

} // namespace

std::unique_ptr<CRasterSource> OpenPng(const RasterData& data, int& status, std::string& error)
{
    return OpenSource<CPngSource>(error, [&](CPngSource& source) { return source.Open(data, status); });
}

} // namespace crvraster
