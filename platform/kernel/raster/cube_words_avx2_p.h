#pragma once

// The cube entries of sixteen pixels given as channel words (0..255), the
// arithmetic every AVX2 way of the cube shares: a level is the rounded
// (v * 642 + 2^14) >> 15, an entry 36 red + 6 green + blue, and a near
// grey (highest channel less lowest under 12) takes 216 + (39 s + 382) /
// 765 of its sum s, the division taken as * 43862 >> 25. Both are exact
// over the values they meet; the tests go through all 2^24 colours.

#include <immintrin.h>

namespace crvraster
{

struct CubeWordsAvx2
{
    __attribute__((target("avx2"))) CubeWordsAvx2()
    {
        twelve = _mm256_set1_epi16(12), plus382 = _mm256_set1_epi16(382), plus216 = _mm256_set1_epi16(216);
        times642 = _mm256_set1_epi16(642), times36 = _mm256_set1_epi16(36), times6 = _mm256_set1_epi16(6);
        times39 = _mm256_set1_epi16(39), times43862 = _mm256_set1_epi16(int16_t(43862));
        // Multipliers the compiler cannot see: it would make shifts and
        // adds of them, more operations than the multiplies.
        asm("" : "+x"(times642), "+x"(times36), "+x"(times6), "+x"(times39));
    }

    // The entries in words, with their near greys or (kGreys false) as if
    // none were; spread is each pixel's highest channel less its lowest.
    template <bool kGreys>
    __attribute__((target("avx2"), always_inline)) inline __m256i Entries(__m256i red, __m256i green, __m256i blue,
                                                                          __m256i& spread) const
    {
        const __m256i highest = _mm256_max_epi16(red, _mm256_max_epi16(green, blue));
        const __m256i lowest = _mm256_min_epi16(red, _mm256_min_epi16(green, blue));
        spread = _mm256_sub_epi16(highest, lowest);
        __m256i cube = _mm256_add_epi16(
            _mm256_add_epi16(_mm256_mullo_epi16(_mm256_mulhrs_epi16(red, times642), times36),
                             _mm256_mullo_epi16(_mm256_mulhrs_epi16(green, times642), times6)),
            _mm256_mulhrs_epi16(blue, times642));
        if constexpr (kGreys)
        {
            const __m256i sum = _mm256_add_epi16(_mm256_add_epi16(red, green), blue);
            const __m256i n = _mm256_add_epi16(_mm256_mullo_epi16(sum, times39), plus382);
            const __m256i grey = _mm256_add_epi16(_mm256_srli_epi16(_mm256_mulhi_epu16(n, times43862), 9), plus216);
            cube = _mm256_blendv_epi8(cube, grey, _mm256_cmpgt_epi16(twelve, spread));
        }
        return cube;
    }

    // Set in the words where either spread is of a near grey.
    __attribute__((target("avx2"), always_inline)) inline __m256i NearGreys(__m256i spread, __m256i other) const
    {
        return _mm256_cmpgt_epi16(twelve, _mm256_min_epi16(spread, other));
    }

    __m256i twelve, plus382, plus216, times642, times36, times6, times39, times43862;
};

} // namespace crvraster
