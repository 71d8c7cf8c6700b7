// PNG pictures of bitmaps, so that a person can look at what was drawn.
//
// A picture is written as libpng's simplified writer writes an 8-bit RGB
// image (sRGB chunk, every row filter, zlib's default level with the
// filtered strategy), byte for byte: pictures are compared as files. Most
// of that writer's time went into trying the five row filters byte by byte,
// so each row's filter is chosen here in the same way (the least sum of the
// filtered bytes taken as signed, the first filter on a tie), sixteen bytes
// a step, and libpng only applies the one chosen. Rows are made one at a
// time as libpng takes them: a picture's whole RGB copy cost more in fresh
// pages than in the copying.

#include "gdi_p.h"
#include "standin.h"
#include "standin_names.h"

#include <emmintrin.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace gdi;

namespace
{

// A filtered byte's weight: its distance from 0 taken as a signed byte.
inline unsigned Weight(unsigned v)
{
    return v < 128 ? v : 256 - v;
}

// The same for sixteen bytes at once, summed into two 64-bit lanes.
inline __m128i Weights(__m128i v)
{
    const __m128i weight = _mm_min_epu8(v, _mm_sub_epi8(_mm_setzero_si128(), v));
    return _mm_sad_epu8(weight, _mm_setzero_si128());
}

inline __m128i Load(const uint8_t* at)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// Paeth's predictor for eight bytes held in 16-bit lanes.
inline __m128i PaethPredictor(__m128i a, __m128i b, __m128i c)
{
    const auto absolute = [](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); };
    const __m128i pa = absolute(_mm_sub_epi16(b, c));
    const __m128i pb = absolute(_mm_sub_epi16(a, c));
    const __m128i pc = absolute(_mm_sub_epi16(_mm_add_epi16(a, b), _mm_add_epi16(c, c)));
    // a when pa <= pb and pa <= pc, else b when pb <= pc, else c.
    const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    const __m128i notB = _mm_cmpgt_epi16(pb, pc);
    const __m128i bOrC = _mm_or_si128(_mm_and_si128(notB, c), _mm_andnot_si128(notB, b));
    return _mm_or_si128(_mm_and_si128(notA, bOrC), _mm_andnot_si128(notA, a));
}

inline int Paeth(int a, int b, int c)
{
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    return (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
}

inline size_t Total(__m128i sums)
{
    return size_t(_mm_cvtsi128_si64(sums)) + size_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
}

// The filter libpng's heuristic picks for a row (RGB, 3 bytes a pixel)
// below another: the five filtered rows' weights, sixteen bytes a step.
int ChooseFilter(const uint8_t* row, const uint8_t* above, size_t bytes)
{
    constexpr size_t kPixel = 3;
    size_t none = 0, sub = 0, up = 0, average = 0, paeth = 0;
    // The first pixel has nothing on its left.
    for (size_t i = 0; i < kPixel; ++i)
    {
        none += Weight(row[i]);
        sub += Weight(row[i]);
        up += Weight(uint8_t(row[i] - above[i]));
        average += Weight(uint8_t(row[i] - (above[i] >> 1)));
        paeth += Weight(uint8_t(row[i] - above[i]));
    }
    __m128i noneSums = _mm_setzero_si128(), subSums = noneSums, upSums = noneSums, averageSums = noneSums,
            paethSums = noneSums;
    const __m128i one = _mm_set1_epi8(1);
    size_t i = kPixel;
    for (; i + 16 <= bytes; i += 16)
    {
        const __m128i x = Load(row + i), a = Load(row + i - kPixel), b = Load(above + i),
                      c = Load(above + i - kPixel);
        noneSums = _mm_add_epi64(noneSums, Weights(x));
        subSums = _mm_add_epi64(subSums, Weights(_mm_sub_epi8(x, a)));
        upSums = _mm_add_epi64(upSums, Weights(_mm_sub_epi8(x, b)));
        // The average rounded down: the rounded-up one less the odd bit.
        const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
        averageSums = _mm_add_epi64(averageSums, Weights(_mm_sub_epi8(x, mean)));
        const __m128i zero = _mm_setzero_si128();
        const __m128i low = PaethPredictor(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero),
                                           _mm_unpacklo_epi8(c, zero));
        const __m128i high = PaethPredictor(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero),
                                            _mm_unpackhi_epi8(c, zero));
        paethSums = _mm_add_epi64(paethSums, Weights(_mm_sub_epi8(x, _mm_packus_epi16(low, high))));
    }
    for (; i < bytes; ++i)
    {
        const int a = row[i - kPixel], b = above[i], c = above[i - kPixel];
        none += Weight(row[i]);
        sub += Weight(uint8_t(row[i] - a));
        up += Weight(uint8_t(row[i] - b));
        average += Weight(uint8_t(row[i] - ((a + b) >> 1)));
        paeth += Weight(uint8_t(row[i] - Paeth(a, b, c)));
    }
    none += Total(noneSums);
    sub += Total(subSums);
    up += Total(upSums);
    average += Total(averageSums);
    paeth += Total(paethSums);
    int best = PNG_FILTER_NONE;
    size_t least = none;
    const std::pair<size_t, int> others[] = {
        {sub, PNG_FILTER_SUB}, {up, PNG_FILTER_UP}, {average, PNG_FILTER_AVG}, {paeth, PNG_FILTER_PAETH}};
    for (const auto& [sum, filter] : others)
        if (sum < least)
        {
            least = sum;
            best = filter;
        }
    return best;
}

// Where the rows come from: each asked for in turn, top to bottom, and
// given with the filter chosen for it.
struct RowSource
{
    const uint8_t* (*next)(void* context, png_uint_32 y, int* filter);
    void* context;
};

// Writes the rows as the source gives them; false on any libpng error.
// Only plain data lives in this frame, as libpng's errors jump out of it.
bool WriteRgbPng(FILE* file, png_uint_32 width, png_uint_32 height, RowSource source)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_benign_errors(png, 0);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);
    // The first row goes with every filter allowed, as the writer sets up
    // its buffers (the row above among them) for the filters allowed then;
    // the strategy is the one it picks when rows are filtered.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_set_compression_strategy(png, Z_FILTERED);
    for (png_uint_32 y = 0; y < height; ++y)
    {
        int filter = PNG_ALL_FILTERS;
        const uint8_t* row = source.next(source.context, y, &filter);
        if (y > 0)
            png_set_filter(png, PNG_FILTER_TYPE_BASE, filter);
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// A bitmap's rows as RGB bytes, made one at a time into two rows that take
// turns, so that a row and the one above it are at hand for the filter.
struct BitmapRows
{
    Bitmap* bitmap;
    Surface surface;
    size_t rowBytes;
    uint8_t* rows[2];

    void Convert(int y, uint8_t* out) const
    {
        const int width = bitmap->m_width;
        if (surface.bpp == 32)
        {
            const uint8_t* in = surface.Row(y);
            for (int x = 0; x < width; ++x)
            {
                out[3 * x] = in[4 * x + 2];
                out[3 * x + 1] = in[4 * x + 1];
                out[3 * x + 2] = in[4 * x];
            }
            return;
        }
        for (int x = 0; x < width; ++x)
        {
            COLORREF c = DeviceToColour(surface, ReadPixel(surface, x, y));
            out[3 * x] = GetRValue(c);
            out[3 * x + 1] = GetGValue(c);
            out[3 * x + 2] = GetBValue(c);
        }
    }

    static const uint8_t* Next(void* context, png_uint_32 y, int* filter)
    {
        auto* self = static_cast<BitmapRows*>(context);
        uint8_t* row = self->rows[y & 1];
        self->Convert(int(y), row);
        // The first row's filter is libpng's own choice.
        if (y > 0)
            *filter = ChooseFilter(row, self->rows[(y - 1) & 1], self->rowBytes);
        return row;
    }
};

// Through libpng's simplified writer: pictures a pixel wide or high, where
// the writer leaves out filters that need a neighbour.
bool WriteSimplePng(const char* path, const uint8_t* rgb, int width, int height)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGB;
    int ok = png_image_write_to_file(&image, path, 0, rgb, 0, nullptr);
    png_image_free(&image);
    return ok != 0;
}

} // namespace

BOOL StandInWriteBitmapPng(HBITMAP bitmap, const char* path)
{
    auto* b = LookupAs<Bitmap>(bitmap, OBJ_BITMAP);
    if (!b || !path)
        return FALSE;
    const std::string onDisk = StandInNameToFileSystem(path);
    TaintLayerOf(b);
    const size_t rowBytes = size_t(b->m_width) * 3;
    BitmapRows rows = {b, SurfaceOf(*b), rowBytes, {nullptr, nullptr}};
    if (b->m_width < 2 || b->m_height < 2)
    {
        std::vector<uint8_t> rgb(rowBytes * size_t(b->m_height));
        for (int y = 0; y < b->m_height; ++y)
            rows.Convert(y, rgb.data() + size_t(y) * rowBytes);
        return WriteSimplePng(onDisk.c_str(), rgb.data(), b->m_width, b->m_height) ? TRUE : FALSE;
    }
    std::vector<uint8_t> twoRows(2 * rowBytes);
    rows.rows[0] = twoRows.data();
    rows.rows[1] = twoRows.data() + rowBytes;
    FILE* file = std::fopen(onDisk.c_str(), "wb");
    if (file == nullptr)
        return FALSE;
    bool written =
        WriteRgbPng(file, png_uint_32(b->m_width), png_uint_32(b->m_height), {&BitmapRows::Next, &rows});
    written = std::fflush(file) == 0 && written;
    written = std::fclose(file) == 0 && written;
    if (!written)
        std::remove(onDisk.c_str());
    return written ? TRUE : FALSE;
}

BOOL StandInWriteDCPng(HDC hdc, const char* path)
{
    Dc* dc = LookupDc(hdc);
    if (!dc || !dc->Target())
        return FALSE;
    return StandInWriteBitmapPng(static_cast<HBITMAP>(ToHandle(dc->Target())), path);
}
