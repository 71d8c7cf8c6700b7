// A 4:2:0 JPEG's rows made from its planes: libjpeg's fancy upsampling and
// its colour conversion done here, thirty-two pixels a step, straight on
// into the cube entries. libjpeg would write every pixel out as four bytes
// for the entries to be read back from; here they never leave the
// registers.
//
// The arithmetic is libjpeg's to the bit. A chroma sample between rows is
// 3 * near + far; between columns, (3 * this + left + 8) >> 4 for an even
// pixel and (3 * this + right + 7) >> 4 for an odd one, the edge columns
// standing in past the ends. With x = chroma - 128:
//   red   = luma + (91881 x + 32768) >> 16
//   green = luma + (-22554 xb - 46802 xr + 32768) >> 16
//   blue  = luma + (116130 x + 32768) >> 16
// each clamped to 0..255. Red's term is xr + ((26345 xr + 32768) >> 16),
// and that last part is the rounding multiply by 13173 over the x a byte
// gives; blue's is 2 xb and the rounding multiply by -7471; green's is
// -xr and (-22554 xb + 18734 xr + 32768) >> 16, a multiply-add of word
// pairs. The tests hold these to libjpeg's own pixels.

#include "cube_words_avx2_p.h"
#include "raster_sources_p.h"

#include <cstdint>
#include <immintrin.h>

namespace crvraster
{

namespace
{

inline int ClampToByte(int v)
{
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

// The entry of pixel x, its chroma from the column sums (the plane's
// first column at 1).
uint8_t PlanePixelEntry(int luma, const int16_t* blue, const int16_t* red, int x)
{
    const int j = x / 2 + 1;
    const int side = x % 2 == 0 ? j - 1 : j + 1, bias = x % 2 == 0 ? 8 : 7;
    const int xb = ((3 * blue[j] + blue[side] + bias) >> 4) - 128;
    const int xr = ((3 * red[j] + red[side] + bias) >> 4) - 128;
    return CubeIndex(uint8_t(ClampToByte(luma + ((91881 * xr + 32768) >> 16))),
                     uint8_t(ClampToByte(luma + ((-22554 * xb - 46802 * xr + 32768) >> 16))),
                     uint8_t(ClampToByte(luma + ((116130 * xb + 32768) >> 16))));
}

// 3 * near + far of each of a plane's columns, at sums + 1 on, with the
// edge columns again before and after them.
__attribute__((target("avx2"))) void ColumnSums(const uint8_t* near, const uint8_t* far, int columns, int16_t* sums)
{
    int j = 0;
    for (; j + 16 <= columns; j += 16)
    {
        const __m256i n = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(near + j)));
        const __m256i f = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(far + j)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + 1 + j),
                            _mm256_add_epi16(_mm256_add_epi16(n, _mm256_add_epi16(n, n)), f));
    }
    for (; j < columns; ++j)
        sums[1 + j] = int16_t(3 * near[j] + far[j]);
    sums[0] = sums[1];
    sums[columns + 1] = sums[columns];
}

struct PlaneStepAvx2
{
    __attribute__((target("avx2"))) PlaneStepAvx2()
    {
        plus8 = _mm256_set1_epi16(8), plus7 = _mm256_set1_epi16(7), centre = _mm256_set1_epi16(128);
        redTerm = _mm256_set1_epi16(13173), blueTerm = _mm256_set1_epi16(-7471);
        greenTerms = _mm256_set1_epi32(int(uint32_t(uint16_t(-22554)) | uint32_t(18734) << 16));
        half = _mm256_set1_epi32(32768), zero = _mm256_setzero_si256(), top = _mm256_set1_epi16(255);
    }

    // A plane's chroma of thirty-two pixels from the sums of their sixteen
    // columns at s: pixels 0-7 | 16-23 in low, 8-15 | 24-31 in high, as
    // the luma's bytes unpack.
    __attribute__((target("avx2"), always_inline)) inline void Chroma(const int16_t* s, __m256i& low,
                                                                      __m256i& high) const
    {
        const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 1));
        const __m256i left = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
        const __m256i right = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 2));
        const __m256i three = _mm256_add_epi16(at, _mm256_add_epi16(at, at));
        const __m256i even = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(three, left), plus8), 4);
        const __m256i odd = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(three, right), plus7), 4);
        low = _mm256_unpacklo_epi16(even, odd);
        high = _mm256_unpackhi_epi16(even, odd);
    }

    // The entries of sixteen pixels in words from their luma and chroma, as
    // CubeWordsAvx2 gives them.
    template <bool kGreys>
    __attribute__((target("avx2"), always_inline)) inline __m256i Entries(__m256i luma, __m256i blueChroma,
                                                                          __m256i redChroma, __m256i& spread) const
    {
        const __m256i xb = _mm256_sub_epi16(blueChroma, centre), xr = _mm256_sub_epi16(redChroma, centre);
        __m256i red = _mm256_add_epi16(_mm256_add_epi16(luma, xr), _mm256_mulhrs_epi16(xr, redTerm));
        __m256i blue =
            _mm256_add_epi16(_mm256_add_epi16(luma, _mm256_add_epi16(xb, xb)), _mm256_mulhrs_epi16(xb, blueTerm));
        const __m256i greenLow = _mm256_srai_epi32(
            _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(xb, xr), greenTerms), half), 16);
        const __m256i greenHigh = _mm256_srai_epi32(
            _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(xb, xr), greenTerms), half), 16);
        __m256i green = _mm256_add_epi16(_mm256_sub_epi16(luma, xr), _mm256_packs_epi32(greenLow, greenHigh));
        red = _mm256_min_epi16(_mm256_max_epi16(red, zero), top);
        green = _mm256_min_epi16(_mm256_max_epi16(green, zero), top);
        blue = _mm256_min_epi16(_mm256_max_epi16(blue, zero), top);
        return words.Entries<kGreys>(red, green, blue, spread);
    }

    // The entries of the thirty-two pixels at luma, their chroma from the
    // column sums at blue and red; nearGrey is set in the words of the near
    // greys of either sixteen.
    template <bool kGreys>
    __attribute__((target("avx2"), always_inline)) inline __m256i Step(const uint8_t* luma, const int16_t* blue,
                                                                       const int16_t* red, __m256i& nearGrey) const
    {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma));
        __m256i blueLow, blueHigh, redLow, redHigh, spreadLow, spreadHigh;
        Chroma(blue, blueLow, blueHigh);
        Chroma(red, redLow, redHigh);
        const __m256i low = Entries<kGreys>(_mm256_unpacklo_epi8(bytes, zero), blueLow, redLow, spreadLow);
        const __m256i high = Entries<kGreys>(_mm256_unpackhi_epi8(bytes, zero), blueHigh, redHigh, spreadHigh);
        nearGrey = words.NearGreys(spreadLow, spreadHigh);
        // Pixels 0-7 8-15 | 16-23 24-31: in order.
        return _mm256_packus_epi16(low, high);
    }

    CubeWordsAvx2 words;
    __m256i plus8, plus7, centre, redTerm, blueTerm, greenTerms, half, zero, top;
};

// A step with near greys is made again with them: a photograph has few,
// and a branch taken that seldom costs less here than listing them.
__attribute__((target("avx2"))) void PlaneRowEntriesAvx2(const JpegPlaneRow& row, int width,
                                                         CubeRowScratch& scratch)
{
    const int columns = (width + 1) / 2;
    int16_t* blue = scratch.sums.data();
    int16_t* red = blue + width / 2 + 3;
    ColumnSums(row.blueNear, row.blueFar, columns, blue);
    ColumnSums(row.redNear, row.redFar, columns, red);
    uint8_t* indexes = scratch.indexes.data();
    const PlaneStepAvx2 step;
    int x = 0;
    for (; x + 32 <= width; x += 32)
    {
        __m256i nearGrey;
        __m256i entries = step.Step<false>(row.luma + x, blue + x / 2, red + x / 2, nearGrey);
        if (__builtin_expect(!_mm256_testz_si256(nearGrey, nearGrey), 0))
            entries = step.Step<true>(row.luma + x, blue + x / 2, red + x / 2, nearGrey);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(indexes + x), entries);
    }
    for (; x < width; ++x)
        indexes[x] = PlanePixelEntry(row.luma[x], blue, red, x);
}

} // namespace

bool JpegPlaneRowsSupported()
{
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
}

void JpegPlaneRowEntries(const JpegPlaneRow& row, int width, CubeRowScratch& scratch)
{
    scratch.Fit(width);
    PlaneRowEntriesAvx2(row, width, scratch);
}

void EncodeJpegPlaneRow(const JpegPlaneRow& row, int width, CubeRowScratch& scratch, std::vector<uint8_t>& out)
{
    JpegPlaneRowEntries(row, width, scratch);
    out.assign(scratch.records.data(),
               CubeRecordsOfEntries(scratch.indexes.data(), width, scratch, scratch.records.data()));
}

} // namespace crvraster
