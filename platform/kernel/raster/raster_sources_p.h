#pragma once

// The readers behind OpenRaster, one per format.

#include "raster_reader.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace crvraster
{

std::unique_ptr<CRasterSource> OpenPng(const RasterData& data, int& status, std::string& error);
std::unique_ptr<CRasterSource> OpenJpeg(const RasterData& data, int& status, std::string& error);
std::unique_ptr<CRasterSource> OpenTiff(const RasterData& data, int page, int& status, std::string& error);
int TiffPageCount(const RasterData& data, std::string& error);
std::unique_ptr<CRasterSource> OpenBmp(const RasterData& data, int& status, std::string& error);

// A reader made and opened by open (the reader): null, with its error, when that fails.
template <class Source, class Open>
std::unique_ptr<CRasterSource> OpenSource(std::string& error, Open open)
{
    auto source = std::make_unique<Source>();
    if (!open(*source))
    {
        error = source->Error();
        return nullptr;
    }
    return source;
}

// Called, when set, by a JPEG reader's encoder thread with each row it took
// to encode, before it encodes it: lets a test hold the encoder up.
extern std::atomic<void (*)()> g_jpegEncoderTookRow;

// Pixels per inch of a resolution, 0 when there is none or it is not a
// resolution a scan could have.
int DotsPerInch(double perUnit, double unitsPerInch);

// The greys of a palette of 2^bits entries, black first.
std::vector<Rgb> GreyPalette(int bits);

// A channel's value of a pixel that lets the paper (white) show through as
// much as its alpha does not cover it: transparency as viewers show it.
inline uint8_t OverPaper(uint8_t value, uint8_t alpha)
{
    return uint8_t((value * alpha + 255 * (255 - alpha) + 127) / 255);
}
// The same of a value already multiplied by its alpha.
inline uint8_t OverPaperMultiplied(uint8_t value, uint8_t alpha)
{
    return uint8_t(std::min(value + 255 - alpha, 255));
}

// Whether a two-entry palette is black and white; ink is the black entry.
bool BlackAndWhite(const std::vector<Rgb>& palette, int& ink);

// A length 0xFFFF ends a row whatever its width: runs are split before it.
constexpr uint32_t kLongestEncodedRun = 0xFFFE;

// Room for an encoded row of at most that many bytes, kept for the thread:
// a row's vector shrunk to one row and grown again for the next would clear
// its bytes every time. The encoders write there, then copy what they made.
uint8_t* EncodedRowScratch(size_t bytes);

// The two-colour encoding of bits whose ink is 0.
void EncodeInvertedTwoColourRow(const uint8_t* bits, int width, std::vector<uint8_t>& out);

// The two-colour encoding of a row given as a fax decoder's runs, white
// first and alternating, any of them empty; ink is the black runs or the
// white ones. Runs past the width are cut, a row they leave short ends white.
void EncodeFaxRuns(const uint32_t* runs, size_t count, int width, bool blackIsInk, std::vector<uint8_t>& out);
// The same written at `at`, which has room for FaxRowBytes(width): gives its end.
uint8_t* EncodeFaxRunsTo(const uint32_t* runs, size_t count, int width, bool blackIsInk, uint8_t* at);
// Every run of at most 6 bytes (a split one), one run a pixel and one more, and the end.
inline size_t FaxRowBytes(int width)
{
    return 6 * (size_t(width) + 1) + 3;
}

// One way of making the cube entries of pixels of four bytes (red, green,
// blue, one unused), each as CubeIndex gives it; with starts (a bit a pixel,
// clear on entry) it also sets the bit of every position after the first
// whose entry differs from the one before: where the runs begin.
using CubeRowWay = void (*)(const uint8_t* pixels, int width, uint8_t* indexes, uint64_t* starts);
// The ways this processor can take, fastest first; the last goes a pixel
// at a time.
const std::vector<CubeRowWay>& CubeRowWays();

// One way of writing the positions of the set bits of starts (bit b of word
// w at w * 64 + b), in order, from at on; it gives the end of what it wrote
// and may write over up to sixteen positions past it.
using StartsWay = uint32_t* (*)(const uint64_t* starts, size_t words, uint32_t* at);
// The ways this processor can take, fastest first; the last goes a bit at a
// time.
const std::vector<StartsWay>& StartsWays();

// The cube entries of such pixels, the fastest way.
void CubeIndexRow(const uint8_t* pixels, int width, uint8_t* indexes);
// Room for encoding colour rows of up to a width, kept from row to row.
struct CubeRowScratch
{
    void Fit(int width);
    std::vector<uint8_t> indexes;    // the cube entries
    std::vector<uint32_t> positions; // where the runs begin
    std::vector<uint8_t> firsts;     // the runs' entries, where a way gathers them
    std::vector<uint32_t> steps;     // steps of pixels a way does again
    std::vector<uint64_t> starts;
    std::vector<uint8_t> records;
    std::vector<int16_t> sums; // a JPEG's chroma columns, summed over two rows
};

// One way of writing EncodeColourRow of such pixels' cube entries at `at`
// (room for CubeRecordsBytes(width)), finding the runs as the entries are made;
// scratch fits the width, and its indexes hold the entries after. It gives
// the end of what it wrote. The ways this processor can take, fastest first.
inline size_t CubeRecordsBytes(int width)
{
    // A record a pixel, the end, and a step of sixteen written whole.
    return 3 * size_t(width) + 4 + 64;
}
using CubeRecordsWay = uint8_t* (*)(const uint8_t* pixels, int width, CubeRowScratch& scratch, uint8_t* at);
const std::vector<CubeRecordsWay>& CubeRecordsWays();
// The same into out, the fastest way.
void EncodeCubeRow(const uint8_t* pixels, int width, CubeRowScratch& scratch, std::vector<uint8_t>& out);
// EncodeColourRow of the entries of a row (scratch fitting its width), on
// a processor with AVX2: what the AVX2 way does once it has the entries.
uint8_t* CubeRecordsOfEntries(const uint8_t* indexes, int width, CubeRowScratch& scratch, uint8_t* at);

// A row of a JPEG of luma and two chroma planes of half its width and
// height (4:2:0), as libjpeg's raw data gives them: the luma row, and for
// each chroma plane the row nearest it and the next nearest, above for an
// even row and below for an odd one (the edge rows standing in past the
// image's).
struct JpegPlaneRow
{
    const uint8_t* luma;
    const uint8_t* blueNear;
    const uint8_t* blueFar;
    const uint8_t* redNear;
    const uint8_t* redFar;
};
// Whether this processor makes rows from planes.
bool JpegPlaneRowsSupported();
// The cube entries of such a row's pixels, the pixels libjpeg would give
// (its fancy upsampling and colour conversion, to the bit), into
// scratch.indexes; scratch fits the width.
void JpegPlaneRowEntries(const JpegPlaneRow& row, int width, CubeRowScratch& scratch);
// EncodeColourRow of those entries, into out.
void EncodeJpegPlaneRow(const JpegPlaneRow& row, int width, CubeRowScratch& scratch, std::vector<uint8_t>& out);

// Row conversions: indexes kept below the palette's size, and packed bits.
void ClampIndexes(uint8_t* row, int width, size_t entries);
void InvertBits(uint8_t* row, size_t bytes);
void UnpackIndexes(const uint8_t* packed, int bits, int width, uint8_t* row);
// The bits of a row of entries of a black and white palette: 1 where the
// entry is the black one, ink; entries past the palette's two take its first.
void InkOfEntries(const uint8_t* entries, int width, int ink, uint8_t* bits);

} // namespace crvraster
