// JPEG through libjpeg, a row at a time. libjpeg's errors come back by a
// long jump instead of ending the process; a file that ends inside the
// image is an error, not a grey tail.
//
// Colour rows asked for in the kernel's encoding are encoded as they are
// given, by the caller: encoding takes about a tenth of decoding's time, and
// an encoder thread beside the decoding cost more than that in hand-overs
// and in bands moved between processors, most of all on a busy machine.

#include "raster_sources_p.h"

#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <mutex>

namespace crvraster
{

namespace
{

struct JpegErrors
{
    jpeg_error_mgr manager;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool truncated; // the file ends inside the image
    bool damaged;   // a corrupt-data warning came
    char warning[JMSG_LENGTH_MAX]; // the first of them
};

// The warnings libjpeg gives for data that is not what the image says: it
// goes on with grey or repeated pixels, which are not the image.
bool IsDamageWarning(int code)
{
    switch (code)
    {
        case JWRN_ARITH_BAD_CODE:
        case JWRN_BOGUS_PROGRESSION:
        case JWRN_EXTRANEOUS_DATA:
        case JWRN_HIT_MARKER:
        case JWRN_HUFF_BAD_CODE:
        case JWRN_JPEG_EOF:
        case JWRN_MUST_RESYNC:
        case JWRN_NOT_SEQUENTIAL:
        case JWRN_BOGUS_ICC:
            return true;
        default:
            return false;
    }
}

// A band's memory: a megabyte, which holds a row of the widest image.
constexpr size_t kBandBytes = size_t(1) << 20;
static_assert(kBandBytes >= size_t(kRasterMaxSide) * 4);

// Band memory kept for the next image: given back to the system, the next
// photograph's megabytes would be faulted in again.
class CBandStore
{
public:
    static std::unique_ptr<uint8_t[]> Take()
    {
        CBandStore& store = Store();
        std::lock_guard<std::mutex> lock(store.m_lock);
        if (store.m_kept.empty())
            return std::make_unique_for_overwrite<uint8_t[]>(kBandBytes);
        std::unique_ptr<uint8_t[]> block = std::move(store.m_kept.back());
        store.m_kept.pop_back();
        return block;
    }
    static void Give(std::unique_ptr<uint8_t[]> block)
    {
        if (!block)
            return;
        CBandStore& store = Store();
        std::lock_guard<std::mutex> lock(store.m_lock);
        if (store.m_kept.size() < kKept)
            store.m_kept.push_back(std::move(block));
    }

private:
    static constexpr size_t kKept = 4;
    static CBandStore& Store()
    {
        static CBandStore store;
        return store;
    }
    std::mutex m_lock;
    std::vector<std::unique_ptr<uint8_t[]>> m_kept;
};

class CJpegSource : public CRasterSource
{
public:
    ~CJpegSource() override
    {
        CBandStore::Give(std::move(m_band));
        if (m_started)
            jpeg_destroy_decompress(&m_info);
    }

    bool Open(const RasterData& data, int& status);
    bool ReadRow(uint8_t* row) override;
    bool ReadEncodedRow(std::vector<uint8_t>& out) override;

private:
    static void OnError(j_common_ptr info)
    {
        auto* errors = reinterpret_cast<JpegErrors*>(info->err);
        (*info->err->format_message)(info, errors->message);
        longjmp(errors->jump, 1);
    }
    static void OnMessage(j_common_ptr info, int level)
    {
        auto* errors = reinterpret_cast<JpegErrors*>(info->err);
        if (level >= 0 || !IsDamageWarning(info->err->msg_code))
            return;
        if (info->err->msg_code == JWRN_JPEG_EOF)
            errors->truncated = true;
        if (!errors->damaged)
            (*info->err->format_message)(info, errors->warning);
        errors->damaged = true;
    }

    bool Start();
    bool Decode(uint8_t* row);
    // The next decoded row, or null with Error(). Rows are decoded a band at
    // a time and then converted one by one: the decoder's vector code and
    // the conversion's would slow each other down taking turns at every row.
    const uint8_t* Next();

    RasterData m_data;
    jpeg_decompress_struct m_info{};
    JpegErrors m_errors{};
    bool m_started = false;
    bool m_cmyk = false;
    int m_components = 0;
    size_t m_rowBytes = 0;
    CubeRowScratch m_scratch;
    int m_bandCapacity = 1;

    std::unique_ptr<uint8_t[]> m_band; // the rows decoded together
    int m_count = 0;       // rows in it
    bool m_failed = false; // the row after its last did not decode
    int m_next = 0;        // its next row
    int m_given = 0;       // rows given
};

bool CJpegSource::Start()
{
    if (setjmp(m_errors.jump))
        return false;
    jpeg_create_decompress(&m_info);
    m_started = true;
    m_info.mem->max_memory_to_use = 256L << 20;
    jpeg_mem_src(&m_info, m_data->data(), static_cast<unsigned long>(m_data->size()));
    jpeg_read_header(&m_info, TRUE);
    if (m_errors.damaged)
    {
        std::snprintf(m_errors.message, sizeof m_errors.message, "%s", m_errors.warning);
        return false;
    }
    if (!RasterSizeAllowed(m_info.image_width, m_info.image_height))
    {
        std::snprintf(m_errors.message, sizeof m_errors.message, "a JPEG of %u x %u pixels", m_info.image_width,
                      m_info.image_height);
        return false;
    }
    switch (m_info.jpeg_color_space)
    {
        case JCS_GRAYSCALE:
            m_info.out_color_space = JCS_GRAYSCALE;
            break;
        case JCS_CMYK:
        case JCS_YCCK:
            m_info.out_color_space = JCS_CMYK;
            m_cmyk = true;
            break;
        default:
            // A byte more a pixel: the cube entries come sixteen pixels at a time.
            m_info.out_color_space = JCS_EXT_RGBX;
            break;
    }
    // A progressive image is read whole here, and its damage met.
    jpeg_start_decompress(&m_info);
    if (m_errors.damaged)
    {
        std::snprintf(m_errors.message, sizeof m_errors.message, "%s", m_errors.warning);
        return false;
    }
    return true;
}

bool CJpegSource::Decode(uint8_t* into)
{
    if (setjmp(m_errors.jump))
        return false;
    JSAMPROW row = into;
    if (jpeg_read_scanlines(&m_info, &row, 1) != 1 || m_errors.truncated)
    {
        std::snprintf(m_errors.message, sizeof m_errors.message, "the file ends inside the image");
        return false;
    }
    if (m_errors.damaged)
    {
        std::snprintf(m_errors.message, sizeof m_errors.message, "%s", m_errors.warning);
        return false;
    }
    return true;
}

bool CJpegSource::Open(const RasterData& data, int& status)
{
    m_data = data;
    status = kRasterCorrupt;
    m_info.err = jpeg_std_error(&m_errors.manager);
    m_errors.manager.error_exit = &OnError;
    m_errors.manager.emit_message = &OnMessage;
    if (!Start())
    {
        m_error = std::string("the JPEG header: ") + m_errors.message;
        return false;
    }
    m_layout.width = int(m_info.output_width);
    m_layout.height = int(m_info.output_height);
    m_components = m_info.output_components;
    if (m_info.density_unit == 1)
    {
        m_layout.dpiX = DotsPerInch(m_info.X_density, 1);
        m_layout.dpiY = DotsPerInch(m_info.Y_density, 1);
    }
    else if (m_info.density_unit == 2)
    {
        m_layout.dpiX = DotsPerInch(m_info.X_density, 2.54);
        m_layout.dpiY = DotsPerInch(m_info.Y_density, 2.54);
    }
    m_layout.palette = m_components == 1 ? GreyPalette(8) : CubePalette();
    m_rowBytes = size_t(m_layout.width) * size_t(m_components);
    // Bands of up to 8 rows and a megabyte: decoding and encoding taking
    // turns on smaller bands keep more of each other's work in the cache.
    m_bandCapacity = int(std::min<size_t>(kBandBytes / std::max<size_t>(m_rowBytes, 1), 8));
    return true;
}

const uint8_t* CJpegSource::Next()
{
    while (m_next == m_count)
    {
        if (m_failed)
        {
            m_error = std::string("the JPEG's pixels: ") + m_errors.message;
            return nullptr;
        }
        if (m_given == m_layout.height)
        {
            m_error = "no more rows";
            return nullptr;
        }
        if (!m_band)
            m_band = CBandStore::Take();
        m_count = 0;
        m_next = 0;
        while (m_count < m_bandCapacity && m_info.output_scanline < m_info.output_height)
        {
            if (!Decode(m_band.get() + size_t(m_count) * m_rowBytes))
            {
                m_failed = true;
                break;
            }
            ++m_count;
        }
    }
    ++m_given;
    return m_band.get() + size_t(m_next++) * m_rowBytes;
}

bool CJpegSource::ReadRow(uint8_t* row)
{
    const uint8_t* p = Next();
    if (!p)
        return false;
    int width = m_layout.width;
    if (m_components == 1)
        std::memcpy(row, p, size_t(width));
    else if (m_cmyk)
        // Inverted CMYK, as such files are written.
        for (int i = 0; i < width; ++i, p += 4)
            row[i] = CubeIndex(uint8_t(p[0] * p[3] / 255), uint8_t(p[1] * p[3] / 255), uint8_t(p[2] * p[3] / 255));
    else
        CubeIndexRow(p, width, row);
    return true;
}

bool CJpegSource::ReadEncodedRow(std::vector<uint8_t>& out)
{
    // Greys are their own entries: the decoded row is encoded as it stands;
    // colours are encoded as their entries are made.
    if (m_cmyk)
        return CRasterSource::ReadEncodedRow(out);
    const uint8_t* p = Next();
    if (!p)
        return false;
    if (m_components == 1)
        EncodeColourRow(p, m_layout.width, out);
    else
        EncodeCubeRow(p, m_layout.width, m_scratch, out);
    return true;
}

} // namespace

std::unique_ptr<CRasterSource> OpenJpeg(const RasterData& data, int& status, std::string& error)
{
    return OpenSource<CJpegSource>(error, [&](CJpegSource& source) { return source.Open(data, status); });
}

} // namespace crvraster
