// TIFF through libtiff, from the file as it reads it: bi-level scans (Group
// 4 and the rest), palette and grey images and 8-bit RGB a row at a time;
// any other layout the library can turn into RGBA is read whole, within a
// stated size.

#include "raster_sources_p.h"

#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace crvraster
{

namespace
{

// The file as libtiff's client procedures see it: read where it seeks, never
// mapped, so that what it does not read (other pages, unused parts) is not
// held.
struct TiffFile
{
    RasterData data;
    toff_t at = 0;
    std::string error;
};

tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* file = static_cast<TiffFile*>(handle);
    if (size < 0)
        return 0;
    size_t n = file->data->ReadAt(file->at, buffer, size_t(size));
    file->at += toff_t(n);
    return tmsize_t(n);
}

tmsize_t WriteProc(thandle_t, void*, tmsize_t)
{
    return -1;
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence)
{
    auto* file = static_cast<TiffFile*>(handle);
    toff_t base = whence == SEEK_CUR ? file->at : whence == SEEK_END ? toff_t(file->data->Size()) : 0;
    file->at = base + offset;
    return file->at;
}

int CloseProc(thandle_t)
{
    return 0;
}

toff_t SizeProc(thandle_t handle)
{
    return toff_t(static_cast<TiffFile*>(handle)->data->Size());
}

int MapProc(thandle_t, void**, toff_t*)
{
    return 0;
}

void UnmapProc(thandle_t, void*, toff_t) {}

int OnError(TIFF*, void* user, const char* module, const char* format, va_list arguments)
{
    auto* file = static_cast<TiffFile*>(user);
    char text[256];
    std::vsnprintf(text, sizeof text, format, arguments);
    if (file->error.empty())
        file->error = std::string(module ? module : "libtiff") + ": " + text;
    return 1;
}

int OnWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

// Opens the file with the error handlers of this file only.
TIFF* OpenFile(TiffFile& file)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return nullptr;
    // A compressed strip is read whole, and may be as large as the file; no
    // other block libtiff takes need be larger than 256 MB.
    const uint64_t size = file.data->Size();
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(std::clamp<uint64_t>(size, uint64_t(1) << 28, INT64_MAX)));
    TIFFOpenOptionsSetErrorHandlerExtR(options, &OnError, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(options, &OnWarning, &file);
    TIFF* tiff = TIFFClientOpenExt("raster", "r", &file, &ReadProc, &WriteProc, &SeekProc, &CloseProc, &SizeProc,
                                   &MapProc, &UnmapProc, options);
    TIFFOpenOptionsFree(options);
    return tiff;
}

// The fax decoders (Group 3, Group 4, CCITT run lengths) find each row's
// runs, white first, and hand them to a fill procedure that sets the black
// ones' bits. A row read for its encoding is encoded from the runs there,
// as they are handed over: the procedure below encodes them for the source
// reading on this thread, and fills bits the library's way for any other read.
using FaxFill = void (*)(unsigned char* row, uint32_t* runs, uint32_t* end, uint32_t width);
std::atomic<FaxFill> g_libraryFill{nullptr};

// The row being read for its encoding on this thread.
struct FaxRow
{
    int width = 0;
    bool blackIsInk = true;
    uint8_t* start = nullptr; // the encoding, once the runs came
    uint8_t* end = nullptr;
};
thread_local FaxRow* t_faxRow = nullptr;

void EncodeFaxRow(unsigned char* row, uint32_t* runs, uint32_t* end, uint32_t width)
{
    if (FaxRow* target = t_faxRow)
    {
        target->start = EncodedRowScratch(FaxRowBytes(target->width));
        target->end = EncodeFaxRunsTo(runs, size_t(end - runs), target->width, target->blackIsInk, target->start);
    }
    else
    {
        g_libraryFill.load()(row, runs, end, width);
    }
}

bool FaxCompressed(TIFF* tiff)
{
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    return compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTRLEW ||
           compression == COMPRESSION_CCITTFAX3 || compression == COMPRESSION_CCITTFAX4;
}

// Has the fax decoder of tiff hand its runs to EncodeFaxRow.
bool TakeFaxRuns(TIFF* tiff)
{
    FaxFill fill = nullptr;
    if (!FaxCompressed(tiff) || !TIFFGetField(tiff, TIFFTAG_FAXFILLFUNC, &fill) || fill == nullptr)
        return false;
    if (fill == &EncodeFaxRow)
        return true;
    // Every fax decoder starts with the library's one procedure.
    FaxFill expected = nullptr;
    if (!g_libraryFill.compare_exchange_strong(expected, fill) && expected != fill)
        return false;
    return TIFFSetField(tiff, TIFFTAG_FAXFILLFUNC, &EncodeFaxRow) == 1;
}

enum class TiffRows
{
    Bits,    // bi-level
    Packed,  // 1 to 8 bits a pixel, indexes or greys
    Rgb,     // 8-bit RGB, contiguous
    Whole,   // read whole as RGBA
};

class CTiffSource : public CRasterSource
{
public:
    ~CTiffSource() override
    {
        if (m_tiff)
            TIFFClose(m_tiff);
    }

    bool Open(const RasterData& data, int page, int& status);
    bool ReadRow(uint8_t* row) override;
    bool ReadEncodedRow(std::vector<uint8_t>& out) override;

private:
    bool Fail(const std::string& what)
    {
        m_error = what + (m_file.error.empty() ? "" : ": " + m_file.error);
        return false;
    }
    // The row into m_buffer: libtiff's scanline, or an uncompressed one read
    // from the file here; libtiff would read its whole strip first, however
    // large.
    bool Scanline(int row);

    TiffFile m_file;
    TIFF* m_tiff = nullptr;
    TiffRows m_rows = TiffRows::Whole;
    int m_bits = 0;
    int m_samples = 0;
    bool m_invert = false; // bits or greys stored white first
    bool m_faxRuns = false; // rows' runs from the fax decoder
    uint16_t m_alpha = EXTRASAMPLE_UNSPECIFIED; // what an RGB row's fourth sample is
    bool m_direct = false;  // uncompressed rows read from the file here
    uint32_t m_rowsPerStrip = 0;
    std::vector<uint8_t> m_buffer;
    std::vector<uint32_t> m_whole;
    int m_row = 0;
};

bool CTiffSource::Open(const RasterData& data, int page, int& status)
{
    status = kRasterCorrupt;
    m_file.data = data;
    m_tiff = OpenFile(m_file);
    if (!m_tiff)
        return Fail("not a TIFF file libtiff can open");
    if (page < 0 || page > 65535 || !TIFFSetDirectory(m_tiff, tdir_t(page)))
    {
        status = 19;
        return Fail("the TIFF has no page " + std::to_string(page));
    }
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISWHITE, planar = PLANARCONFIG_CONTIG;
    if (!TIFFGetField(m_tiff, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(m_tiff, TIFFTAG_IMAGELENGTH, &height))
        return Fail("the TIFF page has no size");
    TIFFGetFieldDefaulted(m_tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(m_tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(m_tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetField(m_tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    if (!RasterSizeAllowed(width, height))
    {
        status = RasterSizeStatus(width, height);
        return Fail("a TIFF page of " + std::to_string(width) + " x " + std::to_string(height) + " pixels");
    }
    m_layout.width = int(width);
    m_layout.height = int(height);
    float x = 0, y = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(m_tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    double perInch = unit == RESUNIT_CENTIMETER ? 2.54 : unit == RESUNIT_INCH ? 1 : 0;
    if (TIFFGetField(m_tiff, TIFFTAG_XRESOLUTION, &x))
        m_layout.dpiX = DotsPerInch(x, perInch);
    if (TIFFGetField(m_tiff, TIFFTAG_YRESOLUTION, &y))
        m_layout.dpiY = DotsPerInch(y, perInch);
    m_bits = bits;
    m_samples = samples;

    bool rows = !TIFFIsTiled(m_tiff) && planar == PLANARCONFIG_CONTIG;
    bool grey = photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK;
    // A palette of black and white is the same picture as a bi-level scan.
    int ink = -1;
    if (rows && samples == 1 && bits == 1 && photometric == PHOTOMETRIC_PALETTE)
    {
        uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        if (TIFFGetField(m_tiff, TIFFTAG_COLORMAP, &red, &green, &blue))
        {
            std::vector<Rgb> entries;
            for (int i = 0; i < 2; ++i)
                entries.push_back({uint8_t(red[i] >> 8), uint8_t(green[i] >> 8), uint8_t(blue[i] >> 8)});
            BlackAndWhite(entries, ink);
        }
    }
    if (rows && samples == 1 && bits == 1 && (grey || ink >= 0))
    {
        m_rows = TiffRows::Bits;
        m_layout.bilevel = true;
        m_invert = grey ? photometric == PHOTOMETRIC_MINISBLACK : ink == 0;
        m_faxRuns = TakeFaxRuns(m_tiff);
    }
    else if (rows && samples == 1 && (bits == 1 || bits == 2 || bits == 4 || bits == 8) &&
             (grey || photometric == PHOTOMETRIC_PALETTE))
    {
        m_rows = TiffRows::Packed;
        if (photometric == PHOTOMETRIC_PALETTE)
        {
            uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
            if (!TIFFGetField(m_tiff, TIFFTAG_COLORMAP, &red, &green, &blue))
                return Fail("a palette TIFF without its colour map");
            for (int i = 0; i < (1 << bits); ++i)
                m_layout.palette.push_back({uint8_t(red[i] >> 8), uint8_t(green[i] >> 8), uint8_t(blue[i] >> 8)});
        }
        else
        {
            m_layout.palette = GreyPalette(bits);
            m_invert = photometric == PHOTOMETRIC_MINISWHITE;
        }
    }
    else if (rows && (samples == 3 || samples == 4) && bits == 8 && photometric == PHOTOMETRIC_RGB)
    {
        m_rows = TiffRows::Rgb;
        m_layout.palette = CubePalette();
        uint16_t extra = 0;
        uint16_t* kinds = nullptr;
        if (samples == 4 && TIFFGetField(m_tiff, TIFFTAG_EXTRASAMPLES, &extra, &kinds) && extra == 1)
            m_alpha = kinds[0];
    }
    else
    {
        m_rows = TiffRows::Whole;
        m_layout.palette = CubePalette();
        if (int64_t(width) * height > kRasterMaxWholePixels)
        {
            status = kRasterUnsupported;
            return Fail("a TIFF page of this layout and size is not read");
        }
        char message[1024] = {};
        if (!TIFFRGBAImageOK(m_tiff, message))
        {
            status = kRasterUnsupported;
            return Fail(std::string("a TIFF layout that is not read (") + message + ")");
        }
        m_whole.resize(size_t(width) * height);
        if (!TIFFReadRGBAImageOriented(m_tiff, width, height, m_whole.data(), ORIENTATION_TOPLEFT, 0))
            return Fail("the TIFF's pixels");
        return true;
    }
    tmsize_t size = TIFFScanlineSize(m_tiff);
    size_t needed = m_rows == TiffRows::Rgb ? size_t(width) * samples : (size_t(width) * bits + 7) / 8;
    if (size <= 0 || size_t(size) < needed)
        return Fail("the TIFF's rows are shorter than its width");
    m_buffer.resize(size_t(size));
    uint16_t compression = COMPRESSION_NONE, order = FILLORDER_MSB2LSB;
    TIFFGetFieldDefaulted(m_tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(m_tiff, TIFFTAG_FILLORDER, &order);
    TIFFGetFieldDefaulted(m_tiff, TIFFTAG_ROWSPERSTRIP, &m_rowsPerStrip);
    // Bits stored least significant first are libtiff's to turn.
    m_direct = compression == COMPRESSION_NONE && (order == FILLORDER_MSB2LSB || bits == 8) && m_rowsPerStrip > 0;
    return true;
}

bool CTiffSource::Scanline(int row)
{
    if (!m_direct)
        return TIFFReadScanline(m_tiff, m_buffer.data(), uint32_t(row), 0) >= 0;
    const uint32_t strip = uint32_t(row) / m_rowsPerStrip;
    const uint64_t at = uint64_t(uint32_t(row) % m_rowsPerStrip) * m_buffer.size();
    int error = 0;
    const uint64_t offset = TIFFGetStrileOffsetWithErr(m_tiff, strip, &error);
    const uint64_t count = TIFFGetStrileByteCountWithErr(m_tiff, strip, &error);
    if (error != 0 || count < at + m_buffer.size() || offset > UINT64_MAX - count ||
        m_file.data->ReadAt(offset + at, m_buffer.data(), m_buffer.size()) != m_buffer.size())
    {
        if (m_file.error.empty())
            m_file.error = "the strip is cut short";
        return false;
    }
    return true;
}

bool CTiffSource::ReadRow(uint8_t* row)
{
    if (m_row >= m_layout.height)
    {
        m_error = "no more rows";
        return false;
    }
    int width = m_layout.width;
    if (m_rows == TiffRows::Whole)
    {
        // libtiff gives the colours multiplied by their alpha.
        const uint32_t* pixels = m_whole.data() + size_t(m_row) * size_t(width);
        for (int i = 0; i < width; ++i)
        {
            const uint8_t alpha = uint8_t(TIFFGetA(pixels[i]));
            row[i] = CubeIndex(OverPaperMultiplied(uint8_t(TIFFGetR(pixels[i])), alpha),
                               OverPaperMultiplied(uint8_t(TIFFGetG(pixels[i])), alpha),
                               OverPaperMultiplied(uint8_t(TIFFGetB(pixels[i])), alpha));
        }
        ++m_row;
        return true;
    }
    if (!Scanline(m_row))
        return Fail("the TIFF's row " + std::to_string(m_row));
    ++m_row;
    const uint8_t* p = m_buffer.data();
    switch (m_rows)
    {
        case TiffRows::Bits:
            std::memcpy(row, p, RowBytes());
            if (m_invert)
                InvertBits(row, RowBytes());
            break;
        case TiffRows::Packed:
            UnpackIndexes(p, m_bits, width, row);
            if (m_invert)
                for (int i = 0; i < width; ++i)
                    row[i] = uint8_t((1 << m_bits) - 1 - row[i]);
            break;
        default:
            if (m_alpha == EXTRASAMPLE_ASSOCALPHA)
                for (int i = 0; i < width; ++i, p += 4)
                    row[i] = CubeIndex(OverPaperMultiplied(p[0], p[3]), OverPaperMultiplied(p[1], p[3]),
                                       OverPaperMultiplied(p[2], p[3]));
            else if (m_alpha == EXTRASAMPLE_UNASSALPHA)
                for (int i = 0; i < width; ++i, p += 4)
                    row[i] = CubeIndex(OverPaper(p[0], p[3]), OverPaper(p[1], p[3]), OverPaper(p[2], p[3]));
            else
                for (int i = 0; i < width; ++i, p += m_samples)
                    row[i] = CubeIndex(p[0], p[1], p[2]);
            break;
    }
    return true;
}

bool CTiffSource::ReadEncodedRow(std::vector<uint8_t>& out)
{
    if (m_rows != TiffRows::Bits || m_row >= m_layout.height)
        return CRasterSource::ReadEncodedRow(out);
    // A scan's runs from the fax decoder, or from the scanline's bits; its
    // ink 1 (black) or 0 as stored.
    FaxRow row{m_layout.width, !m_invert};
    t_faxRow = m_faxRuns ? &row : nullptr;
    const bool read = Scanline(m_row);
    t_faxRow = nullptr;
    if (!read)
        return Fail("the TIFF's row " + std::to_string(m_row));
    ++m_row;
    if (row.end)
        out.assign(row.start, row.end);
    else if (m_invert)
        EncodeInvertedTwoColourRow(m_buffer.data(), m_layout.width, out);
    else
        EncodeTwoColourRow(m_buffer.data(), m_layout.width, out);
    return true;
}

} // namespace

int TiffPageCount(const RasterData& data, std::string& error)
{
    TiffFile file;
    file.data = data;
    TIFF* tiff = OpenFile(file);
    if (!tiff)
    {
        error = "not a TIFF file libtiff can open" + (file.error.empty() ? "" : ": " + file.error);
        return 0;
    }
    // The directories are walked one by one, and any error met on the way,
    // the first directory's too, is damage: counting them alone stops at one
    // that cannot be read as if the chain ended there, and a file cut after
    // its first page would pass for a file of one page. Reading them passes
    // over a link to the next one that is cut off; counting them does not.
    int count = 1;
    while (file.error.empty() && TIFFReadDirectory(tiff))
        ++count;
    if (file.error.empty() && int(TIFFNumberOfDirectories(tiff)) != count)
        file.error = "the directories cannot be counted";
    TIFFClose(tiff);
    if (!file.error.empty())
    {
        error = "the TIFF's directories cannot all be read: " + file.error;
        return 0;
    }
    return count;
}

std::unique_ptr<CRasterSource> OpenTiff(const RasterData& data, int page, int& status, std::string& error)
{
    return OpenSource<CTiffSource>(error, [&](CTiffSource& source) { return source.Open(data, page, status); });
}

} // namespace crvraster
