// JPEG through libjpeg, a row at a time. libjpeg's errors come back by a
// long jump instead of ending the process; a file that ends inside the
// image is an error, not a grey tail.
//
// Colour rows asked for in the kernel's encoding are encoded on a thread of
// the reader's own, a band behind the decoding: the caller decodes the next
// band while that thread encodes the one about to be given out. Encoding
// takes a sixth of decoding's time, and would otherwise add to it. With one
// processor to run on, the caller encodes every row itself: a thread that
// cannot run beside the decoding only adds its hand-overs. A row the thread
// has not finished when it is wanted is encoded by the caller too, so that a
// thread held up by the rest of the machine never holds up the reading.
//
// With one processor, a 4:2:0 colour photograph is read as libjpeg's planes
// instead, and each row's pixels made from them straight into the cube
// entries (jpeg_planes.cpp): libjpeg's own upsampling and conversion would
// take about a third as long again as the rest of its decoding.

#include "raster_sources_p.h"

#include <sched.h>

#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace crvraster
{

namespace
{

// Whether this process may run on a second processor: without one, an
// encoder thread could only take turns with the decoding, and its hand-overs
// would add to both.
bool SecondProcessor()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return std::thread::hardware_concurrency() > 1;
    return CPU_COUNT(&set) > 1;
}

struct JpegErrors
{
    jpeg_error_mgr manager;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool truncated; // the file ends inside the image
    bool damaged;   // a corrupt-data warning came
    char warning[JMSG_LENGTH_MAX]; // the first of them
    bool header;    // the markers before the first scan are being read
};

// The warnings libjpeg gives for data that is not what the image says: it
// goes on with grey or repeated pixels, which are not the image. Bytes
// between markers are such data in or after a scan, where they stand for
// entropy-coded data the decoding did not take; between the header's
// markers they are passed over and leave the pixels whole.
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

// The file as libjpeg reads it, a piece at a time; what it passes over
// (markers it does not use) is not read. Past the end it is given an end
// marker with the warning jpeg_mem_src gives, which reads as a file cut short.
struct JpegFileSource
{
    static constexpr size_t kPieceBytes = size_t(64) << 10;

    jpeg_source_mgr manager;
    RasterData file;
    uint64_t at; // the file's next byte after the piece
    uint8_t piece[kPieceBytes];

    static JpegFileSource* Of(j_decompress_ptr info) { return static_cast<JpegFileSource*>(info->client_data); }

    void Attach(j_decompress_ptr info)
    {
        at = 0;
        manager = {};
        manager.init_source = [](j_decompress_ptr) {};
        manager.fill_input_buffer = &Fill;
        manager.skip_input_data = &Skip;
        manager.resync_to_restart = &jpeg_resync_to_restart;
        manager.term_source = [](j_decompress_ptr) {};
        info->src = &manager;
        info->client_data = this;
    }

    static boolean Fill(j_decompress_ptr info)
    {
        JpegFileSource* self = Of(info);
        size_t read = self->file->ReadAt(self->at, self->piece, kPieceBytes);
        self->at += read;
        if (read == 0)
        {
            WARNMS(info, JWRN_JPEG_EOF);
            self->piece[0] = 0xFF;
            self->piece[1] = JPEG_EOI;
            read = 2;
        }
        self->manager.next_input_byte = self->piece;
        self->manager.bytes_in_buffer = read;
        return TRUE;
    }

    static void Skip(j_decompress_ptr info, long count)
    {
        JpegFileSource* self = Of(info);
        if (count <= 0)
            return;
        if (size_t(count) <= self->manager.bytes_in_buffer)
        {
            self->manager.next_input_byte += count;
            self->manager.bytes_in_buffer -= size_t(count);
            return;
        }
        self->at += uint64_t(count) - self->manager.bytes_in_buffer;
        self->manager.bytes_in_buffer = 0;
    }
};

// A band's memory: a megabyte, which holds a row of the widest image.
constexpr size_t kBandBytes = size_t(1) << 20;
static_assert(kBandBytes >= size_t(kRasterMaxSide) * 4);

// Rows begin 16 bytes past a 32-byte boundary, a whole number of such steps
// apart: libjpeg-turbo writes a row that begins on one with non-temporal
// stores, which leave it in memory instead of in the cache the encoding
// reads it from next.
constexpr size_t kRowAlignment = 32, kRowOffset = 16;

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
            return std::make_unique_for_overwrite<uint8_t[]>(kBandBytes + kRowAlignment + kRowOffset);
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

// Rows decoded together, and the encodings the encoder thread made of them.
// Rows are taken to encode one at a time, front first, by the encoder or by
// the caller when it needs a row the encoder has not finished: the caller
// never waits on the encoder, which may be held up by another process.
struct JpegBand
{
    explicit JpegBand(int capacity = 0)
        : pixels(CBandStore::Take()), encoded(size_t(capacity)),
          done(std::make_unique<std::atomic<bool>[]>(size_t(std::max(capacity, 1))))
    {
    }
    ~JpegBand() { CBandStore::Give(std::move(pixels)); }
    JpegBand(const JpegBand&) = delete;
    JpegBand& operator=(const JpegBand&) = delete;

    // The first row.
    uint8_t* Rows() const
    {
        const uintptr_t at = reinterpret_cast<uintptr_t>(pixels.get());
        return pixels.get() + ((kRowAlignment - at % kRowAlignment) % kRowAlignment + kRowOffset);
    }

    std::unique_ptr<uint8_t[]> pixels;
    std::vector<std::vector<uint8_t>> encoded;
    std::unique_ptr<std::atomic<bool>[]> done; // encoded[r] is made
    std::atomic<int> next{0};                  // the first row no one took to encode
    int count = 0;
    bool failed = false; // the row after the band's last did not decode
    bool held = false;   // the encoder works on it, under the reader's lock
};

class CJpegSource : public CRasterSource
{
public:
    ~CJpegSource() override
    {
        if (m_encoder.joinable())
        {
            {
                std::lock_guard<std::mutex> lock(m_lock);
                m_stop = true;
            }
            m_changed.notify_all();
            m_encoder.join();
        }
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
        if (level >= 0 || !IsDamageWarning(info->err->msg_code) ||
            (info->err->msg_code == JWRN_EXTRANEOUS_DATA && errors->header))
            return;
        if (info->err->msg_code == JWRN_JPEG_EOF)
            errors->truncated = true;
        if (!errors->damaged)
            (*info->err->format_message)(info, errors->warning);
        errors->damaged = true;
    }

    bool Start();
    bool Decode(uint8_t* row);
    // Starts the encoder for an image of more than one band, before any row
    // is read; without a thread to be had, rows are encoded as they are given.
    void StartEncoder();
    // Decodes the band after the last one decoded into its place, and hands
    // it to the encoder.
    void DecodeBand();
    // The encoder: encodes each band handed to it that the caller did not
    // take first, in turn.
    void EncodeBands();
    // Encodes band k, and says so.
    void EncodeBand(int k, CubeRowScratch& scratch);
    // Whether the image is read as planes: a 4:2:0 colour photograph, on
    // one processor, where this processor makes rows from planes.
    bool PlanesApply() const;
    // Decodes the next iMCU row of planes into its place, sixteen rows of
    // luma and eight of each chroma plane.
    bool DecodePlanes();
    // The planes of the next row, or false with Error(). As libjpeg does, the
    // iMCU row after a row's own is decoded from its fifteenth row on, where
    // odd rows take their chroma from the next one.
    bool NextPlaneRow(JpegPlaneRow& row);
    // The next decoded row, or null with Error(). Rows are decoded a band at
    // a time and then converted one by one: the decoder's vector code and
    // the conversion's would slow each other down taking turns at every row.
    // With an encoder, the band after the one given out is decoded as soon
    // as that one is given out.
    const uint8_t* Next();

    std::unique_ptr<JpegFileSource> m_source;
    jpeg_decompress_struct m_info{};
    JpegErrors m_errors{};
    bool m_started = false;
    bool m_tooLarge = false; // the size refused
    bool m_cmyk = false;
    int m_components = 0;
    size_t m_rowStride = 0; // from a row of a band to the next
    CubeRowScratch m_scratch; // for rows encoded as they are given
    int m_bandCapacity = 1;

    // Band k is m_bands[k % 2]: with an encoder, the caller decodes into one
    // while the encoder encodes the other.
    std::shared_ptr<JpegBand> m_bands[2];
    int m_decoded = 0;  // bands decoded
    int m_current = -1; // the band rows are given from
    int m_next = 0;     // its next row
    int m_given = 0;    // rows given

    // Read as planes: two iMCU rows of them, the one rows are given from and
    // the one after it (or before it, until that one is wanted).
    bool m_planes = false;
    std::vector<uint8_t> m_planeBytes[2]; // luma rows, then blue's, then red's
    size_t m_lumaStride = 0, m_chromaStride = 0;
    int m_planeRowsDecoded = 0;
    bool m_planesFailed = false;

    std::thread m_encoder;
    bool m_encoding = false; // the encoder runs
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::shared_ptr<JpegBand> m_handed; // the band the encoder is to take up, under m_lock
    bool m_stop = false;                // under m_lock
};

bool CJpegSource::Start()
{
    if (setjmp(m_errors.jump))
        return false;
    jpeg_create_decompress(&m_info);
    m_started = true;
    // A progressive image's coefficients are held whole while it decodes.
    m_info.mem->max_memory_to_use = long(std::max<int64_t>(RasterWorkingBytes(), 1));
    m_source->Attach(&m_info);
    m_errors.header = true;
    jpeg_read_header(&m_info, TRUE);
    m_errors.header = false;
    if (m_errors.damaged)
    {
        std::snprintf(m_errors.message, sizeof m_errors.message, "%s", m_errors.warning);
        return false;
    }
    if (!RasterSizeAllowed(m_info.image_width, m_info.image_height))
    {
        m_tooLarge = RasterSizeStatus(m_info.image_width, m_info.image_height) == kRasterTooLarge;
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
            m_planes = PlanesApply();
            if (m_planes)
                m_info.raw_data_out = TRUE;
            else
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
    m_source = std::make_unique<JpegFileSource>();
    m_source->file = data;
    status = kRasterCorrupt;
    m_info.err = jpeg_std_error(&m_errors.manager);
    m_errors.manager.error_exit = &OnError;
    m_errors.manager.emit_message = &OnMessage;
    if (!Start())
    {
        // libjpeg refuses a side past its own limit before the reader's.
        if (m_tooLarge || (m_started && m_info.err->msg_code == JERR_IMAGE_TOO_BIG))
            status = kRasterTooLarge;
        // Memory past the budget is no damage: libjpeg would need to hold
        // more than a raster may take.
        if (m_started &&
            (m_info.err->msg_code == JERR_OUT_OF_MEMORY || m_info.err->msg_code == JERR_NO_BACKING_STORE))
        {
            status = kRasterTooLarge;
            m_error = "a JPEG whose decoding needs more memory than a raster may take: " +
                      std::string(m_errors.message);
            return false;
        }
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
    if (m_planes)
    {
        m_components = 3;
        m_lumaStride = size_t(m_info.comp_info[0].width_in_blocks) * DCTSIZE;
        m_chromaStride =
            size_t(std::max(m_info.comp_info[1].width_in_blocks, m_info.comp_info[2].width_in_blocks)) * DCTSIZE;
        for (std::vector<uint8_t>& bytes : m_planeBytes)
            bytes.resize(2 * DCTSIZE * (m_lumaStride + m_chromaStride));
    }
    m_layout.palette = m_components == 1 ? GreyPalette(8) : CubePalette();
    const size_t rowBytes = size_t(m_layout.width) * size_t(m_components);
    m_rowStride = (rowBytes + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
    // Bands of up to 8 rows and a megabyte: decoding and encoding taking
    // turns on smaller bands keep more of each other's work in the cache.
    m_bandCapacity = int(std::min<size_t>(kBandBytes / std::max<size_t>(m_rowStride, 1), 8));
    return true;
}

void CJpegSource::StartEncoder()
{
    if (m_planes || !SecondProcessor())
        return;
    // Bands of a megabyte and at most 256 rows: fewer hand-overs, each of
    // which may wake the encoder.
    const int capacity = int(std::min<size_t>(kBandBytes / std::max<size_t>(m_rowStride, 1), 256));
    if (m_layout.height <= capacity)
        return;
    try
    {
        m_bandCapacity = capacity;
        m_encoder = std::thread(&CJpegSource::EncodeBands, this);
        m_encoding = true;
    }
    catch (const std::system_error&)
    {
    }
}

void CJpegSource::DecodeBand()
{
    std::shared_ptr<JpegBand>& band = m_bands[m_decoded++ % 2];
    if (m_encoding && band)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (band->held || band == m_handed)
            band.reset();
    }
    if (!band)
        band = std::make_shared<JpegBand>(m_encoding ? m_bandCapacity : 0);
    band->count = 0;
    band->failed = false;
    while (band->count < m_bandCapacity && m_info.output_scanline < m_info.output_height)
    {
        if (!Decode(band->Rows() + size_t(band->count) * m_rowStride))
        {
            band->failed = true;
            break;
        }
        ++band->count;
    }
    if (m_encoding)
    {
        for (int r = 0; r < band->count; ++r)
            band->done[r].store(false, std::memory_order_relaxed);
        band->next.store(0, std::memory_order_relaxed);
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_handed = band;
        }
        m_changed.notify_one();
    }
}

void CJpegSource::EncodeBands()
{
    CubeRowScratch scratch;
    for (;;)
    {
        std::shared_ptr<JpegBand> band;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_changed.wait(lock, [&] { return m_stop || m_handed; });
            if (m_stop)
                return;
            band = std::move(m_handed);
            band->held = true;
        }
        for (int r; (r = band->next.fetch_add(1, std::memory_order_relaxed)) < band->count;)
        {
            if (auto took = g_jpegEncoderTookRow.load(std::memory_order_relaxed))
                took();
            EncodeCubeRow(band->Rows() + size_t(r) * m_rowStride, m_layout.width, scratch,
                          band->encoded[size_t(r)]);
            band->done[r].store(true, std::memory_order_release);
        }
        std::lock_guard<std::mutex> lock(m_lock);
        band->held = false;
    }
}

bool CJpegSource::PlanesApply() const
{
    const jpeg_component_info* c = m_info.comp_info;
    return m_info.jpeg_color_space == JCS_YCbCr && m_info.num_components == 3 && c[0].h_samp_factor == 2 &&
           c[0].v_samp_factor == 2 && c[1].h_samp_factor == 1 && c[1].v_samp_factor == 1 &&
           c[2].h_samp_factor == 1 && c[2].v_samp_factor == 1 && JpegPlaneRowsSupported() && !SecondProcessor();
}

bool CJpegSource::DecodePlanes()
{
    uint8_t* at = m_planeBytes[m_planeRowsDecoded % 2].data();
    JSAMPROW luma[2 * DCTSIZE], blue[DCTSIZE], red[DCTSIZE];
    for (int r = 0; r < 2 * DCTSIZE; ++r, at += m_lumaStride)
        luma[r] = at;
    for (int r = 0; r < DCTSIZE; ++r, at += m_chromaStride)
        blue[r] = at;
    for (int r = 0; r < DCTSIZE; ++r, at += m_chromaStride)
        red[r] = at;
    JSAMPARRAY planes[3] = {luma, blue, red};
    if (setjmp(m_errors.jump))
        return false;
    if (jpeg_read_raw_data(&m_info, planes, 2 * DCTSIZE) != 2 * DCTSIZE || m_errors.truncated)
    {
        std::snprintf(m_errors.message, sizeof m_errors.message, "the file ends inside the image");
        return false;
    }
    if (m_errors.damaged)
    {
        std::snprintf(m_errors.message, sizeof m_errors.message, "%s", m_errors.warning);
        return false;
    }
    ++m_planeRowsDecoded;
    return true;
}

bool CJpegSource::NextPlaneRow(JpegPlaneRow& row)
{
    if (m_given == m_layout.height)
    {
        m_error = "no more rows";
        return false;
    }
    const int y = m_given, own = y / (2 * DCTSIZE);
    const int wanted = std::min<int>(y % (2 * DCTSIZE) >= 2 * DCTSIZE - 2 ? own + 2 : own + 1,
                                     int(m_info.total_iMCU_rows));
    while (!m_planesFailed && m_planeRowsDecoded < wanted)
        m_planesFailed = !DecodePlanes();
    if (m_planesFailed)
    {
        m_error = std::string("the JPEG's pixels: ") + m_errors.message;
        return false;
    }
    auto chroma = [&](int r, int plane)
    {
        const int slot = r / DCTSIZE % 2;
        return m_planeBytes[slot].data() + 2 * DCTSIZE * m_lumaStride +
               (size_t(plane) * DCTSIZE + size_t(r % DCTSIZE)) * m_chromaStride;
    };
    const int near = y / 2, rows = int(m_info.comp_info[1].downsampled_height);
    const int far = y % 2 == 0 ? std::max(near - 1, 0) : std::min(near + 1, rows - 1);
    row.luma = m_planeBytes[own % 2].data() + size_t(y % (2 * DCTSIZE)) * m_lumaStride;
    row.blueNear = chroma(near, 0), row.blueFar = chroma(far, 0);
    row.redNear = chroma(near, 1), row.redFar = chroma(far, 1);
    ++m_given;
    return true;
}

const uint8_t* CJpegSource::Next()
{
    while (m_current < 0 || m_next == m_bands[m_current % 2]->count)
    {
        if (m_current >= 0 && m_bands[m_current % 2]->failed)
        {
            m_error = std::string("the JPEG's pixels: ") + m_errors.message;
            return nullptr;
        }
        if (m_given == m_layout.height)
        {
            m_error = "no more rows";
            return nullptr;
        }
        if (m_decoded == ++m_current)
            DecodeBand();
        m_next = 0;
        // No band follows one that failed, the last one decoded.
        if (m_encoding && !m_bands[(m_decoded - 1) % 2]->failed && m_info.output_scanline < m_info.output_height)
            DecodeBand();
    }
    ++m_given;
    return m_bands[m_current % 2]->Rows() + size_t(m_next++) * m_rowStride;
}

bool CJpegSource::ReadRow(uint8_t* row)
{
    if (m_planes)
    {
        JpegPlaneRow planes;
        if (!NextPlaneRow(planes))
            return false;
        JpegPlaneRowEntries(planes, m_layout.width, m_scratch);
        std::memcpy(row, m_scratch.indexes.data(), size_t(m_layout.width));
        return true;
    }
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
    if (m_planes)
    {
        JpegPlaneRow planes;
        if (!NextPlaneRow(planes))
            return false;
        EncodeJpegPlaneRow(planes, m_layout.width, m_scratch, out);
        return true;
    }
    if (m_components != 1 && m_current < 0 && !m_encoding)
        StartEncoder();
    const uint8_t* p = Next();
    if (!p)
        return false;
    if (m_components == 1)
        EncodeColourRow(p, m_layout.width, out);
    else if (!m_encoding)
        EncodeCubeRow(p, m_layout.width, m_scratch, out);
    else
    {
        // A row the encoder has not finished is encoded here, and the
        // encoder moves on past it: waiting for it would add whatever holds
        // it up.
        JpegBand& band = *m_bands[m_current % 2];
        const int r = m_next - 1;
        if (band.done[r].load(std::memory_order_acquire))
        {
            out.swap(band.encoded[size_t(r)]);
        }
        else
        {
            int next = band.next.load(std::memory_order_relaxed);
            while (next <= r && !band.next.compare_exchange_weak(next, r + 1, std::memory_order_relaxed))
            {
            }
            EncodeCubeRow(p, m_layout.width, m_scratch, out);
        }
    }
    return true;
}

} // namespace

std::atomic<void (*)()> g_jpegEncoderTookRow{nullptr};

std::unique_ptr<CRasterSource> OpenJpeg(const RasterData& data, int& status, std::string& error)
{
    return OpenSource<CJpegSource>(error, [&](CJpegSource& source) { return source.Open(data, status); });
}

} // namespace crvraster
