// Colour rows into cube entries and straight on into the colour encoding:
// the work a JPEG photograph's every pixel goes through, done sixteen or
// thirty-two pixels at a time where the processor can.
//
// The vector ways compute CubeIndex without its tables: a level is
// (v + 25) / 51, taken as (v + 25) * 1286 >> 16 or as the rounded
// (v * 642 + 2^14) >> 15, and a grey is
// 216 + (39 s + 382) / 765 of the sum s, the division taken as
// * 43862 >> 25. Both are exact over the values they meet; the tests go
// through all 2^24 colours on every way.

#include "cube_words_avx2_p.h"
#include "raster_sources_p.h"

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace crvraster
{

namespace
{

// Writes the records of a run of an entry, as EncodeColourRow does: each
// written as four bytes, the fourth written over by the next (the room
// for the end's four bytes keeps it within the row's).
inline uint8_t* PutColourRun(uint32_t length, uint32_t entry, uint8_t* at)
{
    for (; length > kLongestEncodedRun; length -= kLongestEncodedRun)
    {
        uint32_t bytes = kLongestEncodedRun | entry << 16;
        std::memcpy(at, &bytes, 4);
        at += 3;
    }
    uint32_t bytes = length | entry << 16;
    std::memcpy(at, &bytes, 4);
    return at + 3;
}

inline uint64_t LoadU64(const void* at)
{
    uint64_t value;
    std::memcpy(&value, at, 8);
    return value;
}

void MarkStarts(const uint8_t* indexes, int from, int width, uint64_t* starts)
{
    for (int k = from < 1 ? 1 : from; k < width; ++k)
        if (indexes[k] != indexes[k - 1])
            starts[size_t(k) >> 6] |= uint64_t(1) << (k & 63);
}

void CubeRowByPixel(const uint8_t* pixels, int width, uint8_t* indexes, uint64_t* starts)
{
    for (int i = 0; i < width; ++i)
        indexes[i] = CubeIndex(pixels[4 * i], pixels[4 * i + 1], pixels[4 * i + 2]);
    if (starts)
        MarkStarts(indexes, 0, width, starts);
}

// The byte shuffles that take one channel of four pixels of a 128-bit lane
// into the 16-bit lanes of its low half, or of its high half.
struct ChannelShuffles
{
    ChannelShuffles()
    {
        for (int c = 0; c < 3; ++c)
            for (int half = 0; half < 2; ++half)
                for (int k = 0; k < 64; ++k)
                {
                    int pixel = k % 16 / 2 - 4 * half;
                    bytes[c][half][k] = int8_t(k % 2 == 0 && pixel >= 0 && pixel < 4 ? 4 * pixel + c : -128);
                }
    }
    alignas(64) int8_t bytes[3][2][64];
};
const ChannelShuffles g_shuffles;

// Sixteen pixels a step: a and b (eight pixels each) become channels in
// 16-bit lanes as a0-3 b0-3 | a4-7 b4-7, the entries are packed back to
// bytes and put in order.
struct CubeStepAvx2
{
    __attribute__((target("avx2"))) CubeStepAvx2()
    {
        auto shuffle = [](int c, int half) { return reinterpret_cast<const __m256i*>(g_shuffles.bytes[c][half]); };
        redLow = _mm256_load_si256(shuffle(0, 0)), redHigh = _mm256_load_si256(shuffle(0, 1));
        greenLow = _mm256_load_si256(shuffle(1, 0)), greenHigh = _mm256_load_si256(shuffle(1, 1));
        blueLow = _mm256_load_si256(shuffle(2, 0)), blueHigh = _mm256_load_si256(shuffle(2, 1));
        plus25 = _mm256_set1_epi16(25), times1286 = _mm256_set1_epi16(1286);
        times36 = _mm256_set1_epi16(36), times6 = _mm256_set1_epi16(6);
        times39 = _mm256_set1_epi16(39), plus382 = _mm256_set1_epi16(382);
        times43862 = _mm256_set1_epi16(int16_t(43862)), plus216 = _mm256_set1_epi16(216);
        twelve = _mm256_set1_epi16(12);
        // After the byte pack the lanes hold a0-3 b0-3 twice | a4-7 b4-7
        // twice: the 32-bit groups 0, 4, 1, 5 give a0-7 b0-7.
        order = _mm256_setr_epi32(0, 4, 1, 5, 2, 3, 6, 7);
    }

    // The entries of the sixteen pixels at p.
    __attribute__((target("avx2"), always_inline)) inline __m128i Entries(const uint8_t* p) const
    {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        __m256i red = _mm256_or_si256(_mm256_shuffle_epi8(a, redLow), _mm256_shuffle_epi8(b, redHigh));
        __m256i green = _mm256_or_si256(_mm256_shuffle_epi8(a, greenLow), _mm256_shuffle_epi8(b, greenHigh));
        __m256i blue = _mm256_or_si256(_mm256_shuffle_epi8(a, blueLow), _mm256_shuffle_epi8(b, blueHigh));
        __m256i high = _mm256_max_epi16(red, _mm256_max_epi16(green, blue));
        __m256i least = _mm256_min_epi16(red, _mm256_min_epi16(green, blue));
        __m256i grey = _mm256_cmpgt_epi16(twelve, _mm256_sub_epi16(high, least));
        __m256i redLevel = _mm256_mulhi_epu16(_mm256_add_epi16(red, plus25), times1286);
        __m256i greenLevel = _mm256_mulhi_epu16(_mm256_add_epi16(green, plus25), times1286);
        __m256i blueLevel = _mm256_mulhi_epu16(_mm256_add_epi16(blue, plus25), times1286);
        __m256i cube = _mm256_add_epi16(
            _mm256_add_epi16(_mm256_mullo_epi16(redLevel, times36), _mm256_mullo_epi16(greenLevel, times6)),
            blueLevel);
        __m256i index = cube;
        if (!_mm256_testz_si256(grey, grey))
        {
            __m256i sum = _mm256_add_epi16(_mm256_add_epi16(red, green), blue);
            __m256i n = _mm256_add_epi16(_mm256_mullo_epi16(sum, times39), plus382);
            __m256i greyIndex =
                _mm256_add_epi16(_mm256_srli_epi16(_mm256_mulhi_epu16(n, times43862), 9), plus216);
            index = _mm256_blendv_epi8(cube, greyIndex, grey);
        }
        __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(index, index), order);
        return _mm256_castsi256_si128(bytes);
    }

    __m256i redLow, redHigh, greenLow, greenHigh, blueLow, blueHigh;
    __m256i plus25, times1286, times36, times6, times39, plus382, times43862, plus216, twelve, order;
};

// The bits of the entries that differ from the one before them.
__attribute__((target("avx2"), always_inline)) inline uint32_t CubeChangesAvx2(__m128i entries, __m128i previous)
{
    __m128i before = _mm_alignr_epi8(entries, previous, 15);
    return uint16_t(~_mm_movemask_epi8(_mm_cmpeq_epi8(entries, before)));
}

__attribute__((target("avx2"))) void CubeRowAvx2(const uint8_t* pixels, int width, uint8_t* indexes,
                                                  uint64_t* starts)
{
    const CubeStepAvx2 step;
    __m128i previous = _mm_setzero_si128();
    int i = 0;
    for (; i + 16 <= width; i += 16)
    {
        __m128i entries = step.Entries(pixels + 4 * i);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(indexes + i), entries);
        if (starts)
        {
            uint64_t differ = CubeChangesAvx2(entries, previous);
            if (i == 0)
                differ &= ~uint64_t(1);
            starts[size_t(i) >> 6] |= differ << (i & 63);
        }
        previous = entries;
    }
    CubeRowByPixel(pixels + 4 * i, width - i, indexes + i, nullptr);
    if (starts)
        MarkStarts(indexes, i, width, starts);
}

// The tables of the thirty-two pixel steps below. In each 128-bit lane of
// four pixels: the red of the four as words, then their green; their blue
// as words in the low half, or in the high half. For each byte of run
// starts: the positions of its set bits as words, and as byte shuffles
// that put the entries there in the top byte of each word.
struct RunTables
{
    RunTables()
    {
        for (int lane = 0; lane < 2; ++lane)
            for (int k = 0; k < 16; ++k)
            {
                const int word = k / 2;
                const bool low = k % 2 == 0;
                redGreen[16 * lane + k] = int8_t(low ? 4 * (word % 4) + word / 4 : -128);
                blueLow[16 * lane + k] = int8_t(low && word < 4 ? 4 * word + 2 : -128);
                blueHigh[16 * lane + k] = int8_t(low && word >= 4 ? 4 * (word - 4) + 2 : -128);
            }
        for (int bits = 0; bits < 256; ++bits)
        {
            int n = 0;
            for (int k = 0; k < 8; ++k)
                if (bits >> k & 1)
                {
                    starts[bits].positions[n] = uint32_t(k);
                    starts[bits].entries[n] = uint32_t(k) << 24 | 0x808080;
                    ++n;
                }
            for (; n < 8; ++n)
                starts[bits].entries[n] = 0x80808080;
        }
    }
    alignas(32) int8_t redGreen[32];
    alignas(32) int8_t blueLow[32];
    alignas(32) int8_t blueHigh[32];
    struct Starts
    {
        uint32_t positions[8];
        uint32_t entries[8];
    };
    alignas(64) Starts starts[256] = {};
};
const RunTables g_runs;

// A run's start and entry in one word: the start below, the entry in the top byte.
static_assert(kRasterMaxSide < (1 << 24));

// Writes the words of the runs that begin at the set bits of eight (the
// starts of the pixels from base on, whose entries are at entries), eight
// words whatever their count, and gives how many begin there.
__attribute__((target("avx2"), always_inline)) inline int PutRunWords(uint32_t eight, __m256i base,
                                                                     const uint8_t* entries, uint32_t* at)
{
    const RunTables::Starts& starts = g_runs.starts[eight];
    const __m256i words = _mm256_or_si256(
        _mm256_add_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(starts.positions)), base),
        _mm256_shuffle_epi8(_mm256_set1_epi64x(int64_t(LoadU64(entries))),
                            _mm256_load_si256(reinterpret_cast<const __m256i*>(starts.entries))));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), words);
    return __builtin_popcount(eight);
}

// The bits of the thirty-two entries at `at` that differ from the one before them.
__attribute__((target("avx2"), always_inline)) inline uint32_t EntryChangesAvx2(const uint8_t* at, __m256i before)
{
    const __m256i entries = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    return ~uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(entries, before)));
}

// Thirty-two pixels a step: channels in words, a0-3 b0-3 | a4-7 b4-7 for
// each sixteen, the entries packed back to bytes in order.
struct CubeSteps32Avx2
{
    __attribute__((target("avx2"))) CubeSteps32Avx2()
    {
        redGreen = _mm256_load_si256(reinterpret_cast<const __m256i*>(g_runs.redGreen));
        blueLow = _mm256_load_si256(reinterpret_cast<const __m256i*>(g_runs.blueLow));
        blueHigh = _mm256_load_si256(reinterpret_cast<const __m256i*>(g_runs.blueHigh));
        order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    }

    // The entries of the thirty-two pixels at p, with their near greys or
    // (kGreys false) as if none were; nearGrey is set in the words of the
    // near greys of either sixteen.
    template <bool kGreys>
    __attribute__((target("avx2"), always_inline)) inline __m256i Entries(const uint8_t* p, __m256i& nearGrey) const
    {
        __m256i cube[2], spread[2];
        for (int half = 0; half < 2; ++half)
        {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 64 * half));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 64 * half + 32));
            const __m256i aRedGreen = _mm256_shuffle_epi8(a, redGreen), bRedGreen = _mm256_shuffle_epi8(b, redGreen);
            const __m256i red = _mm256_unpacklo_epi64(aRedGreen, bRedGreen);
            const __m256i green = _mm256_unpackhi_epi64(aRedGreen, bRedGreen);
            const __m256i blue =
                _mm256_blend_epi32(_mm256_shuffle_epi8(a, blueLow), _mm256_shuffle_epi8(b, blueHigh), 0xCC);
            cube[half] = words.Entries<kGreys>(red, green, blue, spread[half]);
        }
        nearGrey = words.NearGreys(spread[0], spread[1]);
        return _mm256_permutevar8x32_epi32(_mm256_packus_epi16(cube[0], cube[1]), order);
    }

    CubeWordsAvx2 words;
    __m256i redGreen, blueLow, blueHigh, order;
};

// The entries thirty-two pixels a step, then their runs and records. A
// photograph's near greys come in few steps and at no steady rate: a branch
// on them would often be mispredicted, so the steps are made without them,
// those that have any listed, and these made again after with them.
__attribute__((target("avx2"))) uint8_t* CubeRunsAvx2(const uint8_t* pixels, int width, CubeRowScratch& scratch,
                                                       uint8_t* at)
{
    uint8_t* indexes = scratch.indexes.data();
    uint32_t* nearGreys = scratch.steps.data();
    size_t nearGreyCount = 0;
    const CubeSteps32Avx2 step;
    for (int i = 0; i + 32 <= width; i += 32)
    {
        __m256i nearGrey;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(indexes + i),
                            step.Entries<false>(pixels + 4 * size_t(i), nearGrey));
        nearGreys[nearGreyCount] = uint32_t(i);
        nearGreyCount += _mm256_testz_si256(nearGrey, nearGrey) ? 0 : 1;
    }
    for (size_t k = 0; k < nearGreyCount; ++k)
    {
        const uint32_t i = nearGreys[k];
        __m256i nearGrey;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(indexes + i),
                            step.Entries<true>(pixels + 4 * size_t(i), nearGrey));
    }
    const int whole = width / 32 * 32;
    CubeRowByPixel(pixels + 4 * size_t(whole), width - whole, indexes + whole, nullptr);
    return CubeRecordsOfEntries(indexes, width, scratch, at);
}

} // namespace

// The runs thirty-two entries a step, against the ones before them: the
// words of the runs that begin there written eight entries at a time
// through the tables; then the records eight runs at a time, each run's
// length the difference of its start and the next one's.
__attribute__((target("avx2"))) uint8_t* CubeRecordsOfEntries(const uint8_t* indexes, int width,
                                                               CubeRowScratch& scratch, uint8_t* at)
{
    const int whole = width / 32 * 32;
    uint32_t* words = scratch.positions.data();
    uint32_t* last = words;
    const __m256i eight = _mm256_set1_epi32(8);
    if (whole > 0)
    {
        // The first pixel begins a run.
        const __m256i entries = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(indexes));
        const __m256i before = _mm256_alignr_epi8(entries, _mm256_permute2x128_si256(entries, entries, 0x08), 15);
        const uint32_t starts = EntryChangesAvx2(indexes, before) | 1;
        __m256i base = _mm256_setzero_si256();
        for (int k = 0; k < 32; k += 8, base = _mm256_add_epi32(base, eight))
            last += PutRunWords(starts >> k & 0xFF, base, indexes + k, last);
    }
    for (int i = 32; i < whole; i += 32)
    {
        const uint32_t starts =
            EntryChangesAvx2(indexes + i, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(indexes + i - 1)));
        __m256i base = _mm256_set1_epi32(i);
        for (int k = 0; k < 32; k += 8, base = _mm256_add_epi32(base, eight))
            last += PutRunWords(starts >> k & 0xFF, base, indexes + i + k, last);
    }
    for (int k = whole; k < width; ++k)
        if (k == 0 || indexes[k] != indexes[k - 1])
            *last++ = uint32_t(k) | uint32_t(indexes[k]) << 24;
    *last = uint32_t(width);
    const size_t runs = size_t(last - words);

    // Eight records a step: each run's length beside its entry in a word,
    // the words' first three bytes packed in each lane, the lanes written
    // one after the other (the second's last four bytes written over by the
    // next step or lying in the room past the row's records). Runs too
    // long for a record go one by one.
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8,
                                          9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i startBits = _mm256_set1_epi32(0xFFFFFF), entryBits = _mm256_set1_epi32(0xFF0000);
    const __m256i longest = _mm256_set1_epi32(int(kLongestEncodedRun));
    auto length = [&](size_t k) { return (words[k + 1] - words[k]) & 0xFFFFFF; };
    size_t k = 0;
    for (; k + 8 <= runs; k += 8)
    {
        const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + k));
        const __m256i lengths = _mm256_and_si256(
            _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + k + 1)), first), startBits);
        const __m256i tooLong = _mm256_cmpgt_epi32(lengths, longest);
        if (!_mm256_testz_si256(tooLong, tooLong))
        {
            for (size_t r = k; r < k + 8; ++r)
                at = PutColourRun(length(r), words[r] >> 24, at);
            continue;
        }
        const __m256i records = _mm256_shuffle_epi8(
            _mm256_or_si256(lengths, _mm256_and_si256(_mm256_srli_epi32(first, 8), entryBits)), pack);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm256_castsi256_si128(records));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 12), _mm256_extracti128_si256(records, 1));
        at += 24;
    }
    for (; k < runs; ++k)
        at = PutColourRun(length(k), words[k] >> 24, at);
    at[0] = 0xFF, at[1] = 0xFF, at[2] = 0, at[3] = 0;
    return at + 4;
}

namespace
{

// Thirty-two pixels a step, as above with four 128-bit lanes: a0-3 b0-3 |
// a4-7 b4-7 | a8-11 b8-11 | a12-15 b12-15 in 16-bit lanes, so the 32-bit
// groups of the bytes go in the order 0, 2, 4, 6, 1, 3, 5, 7.
__attribute__((target("avx512f,avx512bw"))) void CubeRowAvx512(const uint8_t* pixels, int width,
                                                               uint8_t* indexes, uint64_t* starts)
{
    auto shuffle = [](int c, int half) { return static_cast<const void*>(g_shuffles.bytes[c][half]); };
    const __m512i redLow = _mm512_load_si512(shuffle(0, 0)), redHigh = _mm512_load_si512(shuffle(0, 1));
    const __m512i greenLow = _mm512_load_si512(shuffle(1, 0)), greenHigh = _mm512_load_si512(shuffle(1, 1));
    const __m512i blueLow = _mm512_load_si512(shuffle(2, 0)), blueHigh = _mm512_load_si512(shuffle(2, 1));
    const __m512i plus25 = _mm512_set1_epi16(25), times1286 = _mm512_set1_epi16(1286);
    const __m512i times36 = _mm512_set1_epi16(36), times6 = _mm512_set1_epi16(6);
    const __m512i times39 = _mm512_set1_epi16(39), plus382 = _mm512_set1_epi16(382);
    const __m512i times43862 = _mm512_set1_epi16(int16_t(43862)), plus216 = _mm512_set1_epi16(216);
    const __m512i twelve = _mm512_set1_epi16(12);
    const __m256i order = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    __m256i previous = _mm256_setzero_si256();
    int i = 0;
    for (; i + 32 <= width; i += 32)
    {
        __m512i a = _mm512_loadu_si512(pixels + 4 * i);
        __m512i b = _mm512_loadu_si512(pixels + 4 * i + 64);
        __m512i red = _mm512_or_si512(_mm512_shuffle_epi8(a, redLow), _mm512_shuffle_epi8(b, redHigh));
        __m512i green = _mm512_or_si512(_mm512_shuffle_epi8(a, greenLow), _mm512_shuffle_epi8(b, greenHigh));
        __m512i blue = _mm512_or_si512(_mm512_shuffle_epi8(a, blueLow), _mm512_shuffle_epi8(b, blueHigh));
        __m512i high = _mm512_max_epi16(red, _mm512_max_epi16(green, blue));
        __m512i least = _mm512_min_epi16(red, _mm512_min_epi16(green, blue));
        __mmask32 grey = _mm512_cmplt_epi16_mask(_mm512_sub_epi16(high, least), twelve);
        __m512i redLevel = _mm512_mulhi_epu16(_mm512_add_epi16(red, plus25), times1286);
        __m512i greenLevel = _mm512_mulhi_epu16(_mm512_add_epi16(green, plus25), times1286);
        __m512i blueLevel = _mm512_mulhi_epu16(_mm512_add_epi16(blue, plus25), times1286);
        __m512i cube = _mm512_add_epi16(
            _mm512_add_epi16(_mm512_mullo_epi16(redLevel, times36), _mm512_mullo_epi16(greenLevel, times6)),
            blueLevel);
        // A photograph's colours are seldom grey: the greys only where some are.
        __m512i index = cube;
        if (grey != 0)
        {
            __m512i sum = _mm512_add_epi16(_mm512_add_epi16(red, green), blue);
            __m512i n = _mm512_add_epi16(_mm512_mullo_epi16(sum, times39), plus382);
            __m512i greyIndex =
                _mm512_add_epi16(_mm512_srli_epi16(_mm512_mulhi_epu16(n, times43862), 9), plus216);
            index = _mm512_mask_blend_epi16(grey, cube, greyIndex);
        }
        __m256i entries = _mm256_permutevar8x32_epi32(_mm512_maskz_cvtepi16_epi8(~__mmask32(0), index), order);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(indexes + i), entries);
        if (starts)
        {
            // The entries moved on by one, the last of the step before first.
            __m256i before = _mm256_alignr_epi8(entries, _mm256_permute2x128_si256(previous, entries, 0x21), 15);
            uint64_t differ = uint32_t(~_mm256_movemask_epi8(_mm256_cmpeq_epi8(entries, before)));
            if (i == 0)
                differ &= ~uint64_t(1);
            starts[size_t(i) >> 6] |= differ << (i & 63);
        }
        previous = entries;
    }
    CubeRowByPixel(pixels + 4 * i, width - i, indexes + i, nullptr);
    if (starts)
        MarkStarts(indexes, i, width, starts);
}

// The byte tables of the sixty-four pixels a step below: a channel's bytes
// gathered from two registers of pixels, each channel's level times its
// weight in the cube, and the entries moved on by one.
struct ByteTables
{
    ByteTables()
    {
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 64; ++k)
                gather[c][k] = uint8_t(4 * (k % 32) + c);
        const int weights[3] = {36, 6, 1};
        for (int c = 0; c < 3; ++c)
            for (int v = 0; v < 256; ++v)
                levels[c][v] = uint8_t((v + 25) / 51 * weights[c]);
        for (int k = 0; k < 64; ++k)
            before[k] = uint8_t(63 + k);
        for (int k = 0; k < 64; ++k)
            pack[k] = uint8_t(k < 48 ? 4 * (k / 3) + k % 3 : 0);
        for (int k = 0; k < 64; ++k)
        {
            ascending[k] = uint8_t(k);
            following[k] = uint8_t(std::min(k + 1, 63));
            // Record j's bytes: its length, a zero high byte, its entry.
            record[k] = uint8_t(k % 3 == 0 ? k / 3 : 64 + k / 3);
            if (k % 3 != 1 && k < 63)
                recordBytes |= uint64_t(1) << k;
        }
    }
    alignas(64) uint8_t gather[3][64];
    alignas(64) uint8_t levels[3][256];
    alignas(64) uint8_t before[64];
    alignas(64) uint8_t pack[64]; // the first three bytes of each of sixteen words
    alignas(64) uint8_t ascending[64];
    alignas(64) uint8_t following[64]; // each byte's next, the last its own
    alignas(64) uint8_t record[64];    // 21 records from lengths and entries
    uint64_t recordBytes = 0;          // the bytes of those that are not zero
};
const ByteTables g_bytes;

// Sixty-four pixels a step in byte lanes: each channel's bytes gathered, its
// weighted level looked up in 256 bytes (two lookups of 128, chosen by the
// value's top bit), the grey test on bytes; the greys' sums in 16-bit lanes
// only where some pixel is grey.
// With records, where the runs begin is written as it is found, and the
// records of the runs after: at records, the end of them given. Compressed
// (VBMI2), each step also packs the entries its runs begin with together,
// and the records take them from there; otherwise they are gathered by
// position. (Packing the positions too was slower than writing them a bit
// at a time.) Fused (VBMI2), each step writes the records of the runs
// that begin in it, their lengths from their packed positions; the last
// run's record waits for the step where the next run begins.
enum class CubeSteps
{
    Starts,
    Records,
    CompressedRecords,
    FusedRecords,
};

template <CubeSteps kSteps>
__attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi"))) uint8_t*
CubeStepsVbmi(const uint8_t* pixels, int width, uint8_t* indexes, uint64_t* starts, uint32_t* positions,
              uint8_t* firsts, uint8_t* records)
{
    constexpr bool kRecords = kSteps == CubeSteps::Records || kSteps == CubeSteps::CompressedRecords;
    constexpr bool kCompressed = kSteps == CubeSteps::CompressedRecords;
    constexpr bool kFused = kSteps == CubeSteps::FusedRecords;
    const __m512i ascending = _mm512_load_si512(g_bytes.ascending);
    const __m512i following = _mm512_load_si512(g_bytes.following);
    const __m512i record = _mm512_load_si512(g_bytes.record);
    // The run whose record is still to be written.
    uint32_t runStart = 0, runEntry = 0;
    __m512i gather[3], low[3], high[3], lowHigh[3], highHigh[3];
    for (int c = 0; c < 3; ++c)
    {
        gather[c] = _mm512_load_si512(g_bytes.gather[c]);
        low[c] = _mm512_load_si512(g_bytes.levels[c]);
        lowHigh[c] = _mm512_load_si512(g_bytes.levels[c] + 64);
        high[c] = _mm512_load_si512(g_bytes.levels[c] + 128);
        highHigh[c] = _mm512_load_si512(g_bytes.levels[c] + 192);
    }
    const __m512i before = _mm512_load_si512(g_bytes.before);
    const __m512i twelve = _mm512_set1_epi8(12);
    const __m512i times39 = _mm512_set1_epi16(39), plus382 = _mm512_set1_epi16(382);
    const __m512i times43862 = _mm512_set1_epi16(int16_t(43862)), plus216 = _mm512_set1_epi16(216);
    const __mmask64 upper = ~uint64_t(0) << 32;
    __m512i previous = _mm512_setzero_si512();
    // The first run begins at the first pixel.
    uint32_t* found = positions;
    if constexpr (kSteps == CubeSteps::Records)
        *found++ = 0;
    uint8_t* firstsAt = firsts;
    int i = 0;
    for (; i < width; i += 64)
    {
        // The last step of a row may have fewer pixels: the bytes past the
        // row are neither read nor written. Whole steps load and store
        // without masks, which cost some processors as much again.
        const bool whole = width - i >= 64;
        __mmask64 valid = ~__mmask64(0);
        const uint8_t* at = pixels + 4 * size_t(i);
        __m512i p0, p1, p2, p3;
        if (whole)
        {
            p0 = _mm512_loadu_si512(at), p1 = _mm512_loadu_si512(at + 64);
            p2 = _mm512_loadu_si512(at + 128), p3 = _mm512_loadu_si512(at + 192);
        }
        else
        {
            __mmask64 loads[4];
            int bytes = 4 * (width - i);
            for (int k = 0; k < 4; ++k)
            {
                int part = std::clamp(bytes - 64 * k, 0, 64);
                loads[k] = part == 64 ? ~__mmask64(0) : (__mmask64(1) << part) - 1;
            }
            valid = (__mmask64(1) << (width - i)) - 1;
            p0 = _mm512_maskz_loadu_epi8(loads[0], at), p1 = _mm512_maskz_loadu_epi8(loads[1], at + 64);
            p2 = _mm512_maskz_loadu_epi8(loads[2], at + 128), p3 = _mm512_maskz_loadu_epi8(loads[3], at + 192);
        }
        __m512i channel[3], cube = _mm512_setzero_si512();
        for (int c = 0; c < 3; ++c)
        {
            channel[c] = _mm512_mask_blend_epi8(upper, _mm512_permutex2var_epi8(p0, gather[c], p1),
                                                _mm512_permutex2var_epi8(p2, gather[c], p3));
            __mmask64 top = _mm512_movepi8_mask(channel[c]);
            __m512i weighted = _mm512_mask_blend_epi8(top, _mm512_permutex2var_epi8(low[c], channel[c], lowHigh[c]),
                                                      _mm512_permutex2var_epi8(high[c], channel[c], highHigh[c]));
            cube = _mm512_add_epi8(cube, weighted);
        }
        __m512i most = _mm512_max_epu8(channel[0], _mm512_max_epu8(channel[1], channel[2]));
        __m512i least = _mm512_min_epu8(channel[0], _mm512_min_epu8(channel[1], channel[2]));
        __mmask64 grey = _mm512_cmplt_epu8_mask(_mm512_sub_epi8(most, least), twelve);
        __m512i entries = cube;
        if (grey != 0)
        {
            // Bytes 0-7 and 8-15 of each 128-bit lane as words; packing
            // the two back puts them in their order again.
            const __m512i zero = _mm512_setzero_si512();
            __m512i half[2];
            for (int h = 0; h < 2; ++h)
            {
                __m512i sum = zero;
                for (int c = 0; c < 3; ++c)
                    sum = _mm512_add_epi16(sum, h == 0 ? _mm512_unpacklo_epi8(channel[c], zero)
                                                       : _mm512_unpackhi_epi8(channel[c], zero));
                __m512i n = _mm512_add_epi16(_mm512_mullo_epi16(sum, times39), plus382);
                half[h] = _mm512_add_epi16(_mm512_srli_epi16(_mm512_mulhi_epu16(n, times43862), 9), plus216);
            }
            __m512i greys = _mm512_packus_epi16(half[0], half[1]);
            entries = _mm512_mask_blend_epi8(grey, cube, greys);
        }
        if (whole)
            _mm512_storeu_si512(indexes + i, entries);
        else
            _mm512_mask_storeu_epi8(indexes + i, valid, entries);
        if (kRecords || kFused || starts)
        {
            // Each entry against the one before it, the last of the step before first.
            uint64_t differ = _mm512_cmpneq_epi8_mask(entries, _mm512_permutex2var_epi8(previous, before, entries));
            if (i == 0)
                differ = kCompressed ? differ | 1 : differ & ~uint64_t(1);
            differ &= valid;
            if constexpr (kFused)
            {
                if (i == 0)
                    runEntry = indexes[0];
                if (differ != 0)
                {
                    // The run before ends where the first one here begins.
                    records = PutColourRun(uint32_t(i) + uint32_t(_tzcnt_u64(differ)) - runStart, runEntry, records);
                    const __m512i at = _mm512_maskz_compress_epi8(differ, ascending);
                    const __m512i firsts = _mm512_maskz_compress_epi8(differ, entries);
                    const __m512i lengths = _mm512_sub_epi8(_mm512_maskz_permutexvar_epi8(~__mmask64(0), following, at), at);
                    const int ended = __builtin_popcountll(differ) - 1;
                    for (int j = 0; j < ended; j += 21)
                    {
                        const __m512i which = _mm512_add_epi8(record, _mm512_set1_epi8(char(j)));
                        _mm512_storeu_si512(records,
                                            _mm512_maskz_permutex2var_epi8(g_bytes.recordBytes, lengths, which, firsts));
                        records += 3 * std::min(21, ended - j);
                    }
                    runStart = uint32_t(i) + 63 - uint32_t(__builtin_clzll(differ));
                    runEntry = indexes[runStart];
                }
            }
            if constexpr (kCompressed)
            {
                // The entries where runs begin, packed together.
                _mm512_storeu_si512(firstsAt, _mm512_maskz_compress_epi8(differ, entries));
                firstsAt += __builtin_popcountll(differ);
            }
            if constexpr (kRecords)
            {
                // The positions of the set bits, eight written whatever
                // their count (a step seldom has more), the rest after.
                const uint32_t count = uint32_t(__builtin_popcountll(differ));
                for (int k = 0; k < 8; ++k, differ = _blsr_u64(differ))
                    found[k] = uint32_t(i) + uint32_t(_tzcnt_u64(differ));
                for (uint32_t k = 8; k < count; ++k, differ = _blsr_u64(differ))
                    found[k] = uint32_t(i) + uint32_t(_tzcnt_u64(differ));
                found += count;
            }
            else if constexpr (!kFused)
            {
                starts[size_t(i) >> 6] |= differ;
            }
        }
        previous = entries;
    }
    if constexpr (kFused)
    {
        if (width > 0)
            records = PutColourRun(uint32_t(width) - runStart, runEntry, records);
        records[0] = 0xFF, records[1] = 0xFF, records[2] = 0, records[3] = 0;
        records += 4;
    }
    if constexpr (kRecords)
    {
        *found = uint32_t(width);
        const size_t runs = width > 0 ? size_t(found - positions) : 0;
        // Sixteen records a step, each the run's length and its first
        // entry, packed from four bytes to three: a step writes 64 bytes,
        // the last 16 written over by the next step or lying in the room
        // past the row's records. Runs too long for a record go one by one.
        const __m512i pack = _mm512_load_si512(g_bytes.pack);
        const __m512i longest = _mm512_set1_epi32(int(kLongestEncodedRun)), low = _mm512_set1_epi32(0xFF);
        size_t k = 0;
        for (; k + 16 <= runs; k += 16)
        {
            __m512i first = _mm512_loadu_si512(positions + k);
            __m512i lengths = _mm512_sub_epi32(_mm512_loadu_si512(positions + k + 1), first);
            if (_mm512_cmpgt_epu32_mask(lengths, longest) != 0)
            {
                for (size_t r = k; r < k + 16; ++r)
                    records = PutColourRun(positions[r + 1] - positions[r], indexes[positions[r]], records);
                continue;
            }
            __m512i entries;
            if constexpr (kCompressed)
                entries = _mm512_maskz_cvtepu8_epi32(
                    __mmask16(0xFFFF), _mm_loadu_si128(reinterpret_cast<const __m128i*>(firsts + k)));
            else
                entries = _mm512_and_si512(
                    _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), __mmask16(0xFFFF), first, indexes, 1), low);
            __m512i words = _mm512_or_si512(lengths, _mm512_maskz_slli_epi32(__mmask16(0xFFFF), entries, 16));
            _mm512_storeu_si512(records, _mm512_maskz_permutexvar_epi8(~__mmask64(0), pack, words));
            records += 48;
        }
        for (; k < runs; ++k)
            records = PutColourRun(positions[k + 1] - positions[k], indexes[positions[k]], records);
        records[0] = 0xFF, records[1] = 0xFF, records[2] = 0, records[3] = 0;
        records += 4;
    }
    return records;
}

void CubeRowAvx512Vbmi(const uint8_t* pixels, int width, uint8_t* indexes, uint64_t* starts)
{
    CubeStepsVbmi<CubeSteps::Starts>(pixels, width, indexes, starts, nullptr, nullptr, nullptr);
}

uint8_t* CubeRecordsAvx512Vbmi(const uint8_t* pixels, int width, CubeRowScratch& scratch, uint8_t* at)
{
    return CubeStepsVbmi<CubeSteps::Records>(pixels, width, scratch.indexes.data(), nullptr,
                                             scratch.positions.data(), nullptr, at);
}

uint8_t* CubeRecordsFused(const uint8_t* pixels, int width, CubeRowScratch& scratch, uint8_t* at)
{
    return CubeStepsVbmi<CubeSteps::FusedRecords>(pixels, width, scratch.indexes.data(), nullptr, nullptr, nullptr,
                                                  at);
}

uint8_t* CubeRecordsAvx512Vbmi2(const uint8_t* pixels, int width, CubeRowScratch& scratch, uint8_t* at)
{
    return CubeStepsVbmi<CubeSteps::CompressedRecords>(pixels, width, scratch.indexes.data(), nullptr,
                                                       scratch.positions.data(), scratch.firsts.data(), at);
}

// Whether the processor has what the sixty-four pixel steps take.
bool Vbmi2()
{
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
           __builtin_cpu_supports("bmi");
}

} // namespace

const std::vector<CubeRowWay>& CubeRowWays()
{
    static const std::vector<CubeRowWay> ways = []
    {
        std::vector<CubeRowWay> found;
        if (Vbmi2())
            found.push_back(&CubeRowAvx512Vbmi);
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"))
            found.push_back(&CubeRowAvx512);
        if (__builtin_cpu_supports("avx2"))
            found.push_back(&CubeRowAvx2);
        found.push_back(&CubeRowByPixel);
        return found;
    }();
    return ways;
}

void CubeIndexRow(const uint8_t* pixels, int width, uint8_t* indexes)
{
    CubeRowWays().front()(pixels, width, indexes, nullptr);
}

namespace
{

uint32_t* StartsByBit(const uint64_t* starts, size_t words, uint32_t* at)
{
    for (size_t word = 0; word < words; ++word)
        for (uint64_t bits = starts[word]; bits != 0; bits &= bits - 1)
            *at++ = uint32_t(word * 64) + uint32_t(__builtin_ctzll(bits));
    return at;
}

// Sixteen bits a step without a branch on them: their positions packed
// together, the pointer moved on by their count.
__attribute__((target("avx512f"))) uint32_t* StartsAvx512(const uint64_t* starts, size_t words, uint32_t* at)
{
    const __m512i sixteen = _mm512_set1_epi32(16);
    __m512i positions = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    for (size_t word = 0; word < words; ++word)
    {
        uint64_t bits = starts[word];
        for (int part = 0; part < 4; ++part, bits >>= 16, positions = _mm512_add_epi32(positions, sixteen))
        {
            __mmask16 mask = __mmask16(bits);
            _mm512_storeu_si512(at, _mm512_maskz_compress_epi32(mask, positions));
            at += __builtin_popcount(mask);
        }
    }
    return at;
}

} // namespace

const std::vector<StartsWay>& StartsWays()
{
    static const std::vector<StartsWay> ways = []
    {
        std::vector<StartsWay> found;
        if (__builtin_cpu_supports("avx512f"))
            found.push_back(&StartsAvx512);
        found.push_back(&StartsByBit);
        return found;
    }();
    return ways;
}

namespace
{

// The records through the fastest cube way, its starts and their positions.
uint8_t* CubeRecordsBySteps(const uint8_t* pixels, int width, CubeRowScratch& scratch, uint8_t* at)
{
    scratch.starts.assign((size_t(width) + 63) / 64, 0);
    CubeRowWays().front()(pixels, width, scratch.indexes.data(), scratch.starts.data());
    uint32_t* positions = scratch.positions.data();
    positions[0] = 0;
    uint32_t* last = StartsWays().front()(scratch.starts.data(), scratch.starts.size(), positions + 1);
    *last = uint32_t(width);
    const size_t runs = width > 0 ? size_t(last - positions) : 0;
    for (size_t k = 0; k < runs; ++k)
        at = PutColourRun(positions[k + 1] - positions[k], scratch.indexes[positions[k]], at);
    at[0] = 0xFF, at[1] = 0xFF, at[2] = 0, at[3] = 0;
    return at + 4;
}

} // namespace

const std::vector<CubeRecordsWay>& CubeRecordsWays()
{
    static const std::vector<CubeRecordsWay> ways = []
    {
        std::vector<CubeRecordsWay> found;
        if (Vbmi2())
        {
            found.push_back(&CubeRecordsFused);
            found.push_back(&CubeRecordsAvx512Vbmi2);
            found.push_back(&CubeRecordsAvx512Vbmi);
        }
        if (__builtin_cpu_supports("avx2"))
            found.push_back(&CubeRunsAvx2);
        found.push_back(&CubeRecordsBySteps);
        return found;
    }();
    return ways;
}

void CubeRowScratch::Fit(int width)
{
    // Room for what the ways read or write past the row's entries, its
    // last position and its records.
    if (indexes.size() < size_t(width) + 4)
        indexes.resize(size_t(width) + 4);
    if (positions.size() < size_t(width) + 18)
        positions.resize(size_t(width) + 18);
    if (firsts.size() < size_t(width) + 64)
        firsts.resize(size_t(width) + 64);
    if (steps.size() < size_t(width) / 32 + 1)
        steps.resize(size_t(width) / 32 + 1);
    if (records.size() < CubeRecordsBytes(width))
        records.resize(CubeRecordsBytes(width));
    // Two planes' columns, each with one more at either end.
    if (sums.size() < 2 * (size_t(width) / 2 + 3))
        sums.resize(2 * (size_t(width) / 2 + 3));
}

void EncodeCubeRow(const uint8_t* pixels, int width, CubeRowScratch& scratch, std::vector<uint8_t>& out)
{
    static const CubeRecordsWay way = CubeRecordsWays().front();
    scratch.Fit(width);
    out.assign(scratch.records.data(), way(pixels, width, scratch, scratch.records.data()));
}

} // namespace crvraster
