// The raster driver's rows: the rows of a Group 4 scan are libtiff's bits
// (ink 1) and a JPEG's the cube entries of libjpeg's pixels, byte for byte;
// the encoded rows the driver hands the kernel are the encodings of those
// rows, and a fax decoder's runs encode as their bits do; and the vector ways of the colour cube give CubeIndex for every
// colour, on every way this processor takes.

#include "raster_sources_p.h"
#include "sample_path.h"

#include <jpeglib.h>
#include <tiffio.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <malloc.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using namespace crvraster;

std::string Scratch(const char* name)
{
    return (std::filesystem::temp_directory_path() / ("raster-rows-" + std::to_string(::getpid()) + name)).string();
}

std::vector<uint8_t> BytesOf(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    std::vector<uint8_t> bytes;
    if (!file)
        return bytes;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(file);
    return bytes;
}

// The file as the driver reads it, from its descriptor.
RasterData ReadAll(const std::string& path)
{
    return RasterDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

// The rows of every page a source reads, plain and encoded.
struct SourceRows
{
    std::vector<std::vector<uint8_t>> rows, encoded;
};

// The rows a source gives, up to its last or to the first it fails on;
// lastError (when asked for) is the source's error after them.
SourceRows RowsOf(const RasterData& data, bool encoded, std::string* lastError = nullptr)
{
    SourceRows out;
    int status = 0;
    std::string error;
    auto source = OpenRaster(FormatOf(*data), data, 0, status, error);
    EXPECT_NE(source, nullptr) << error;
    if (!source)
        return out;
    for (int y = 0; y < source->Layout().height; ++y)
    {
        std::vector<uint8_t> row(source->RowBytes()), bytes;
        bool read = encoded ? source->ReadEncodedRow(bytes) : source->ReadRow(row.data());
        if (!read)
            break;
        (encoded ? out.encoded : out.rows).push_back(encoded ? bytes : row);
    }
    if (lastError)
        *lastError = source->Error();
    return out;
}

// What f gives, run with this thread on one processor of those it may use.
template <class F>
auto OnOneProcessor(F f)
{
    cpu_set_t all, one;
    CPU_ZERO(&all);
    CPU_ZERO(&one);
    EXPECT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &all))
        {
            CPU_SET(c, &one);
            break;
        }
    EXPECT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    auto result = f();
    sched_setaffinity(0, sizeof all, &all);
    return result;
}

// A page of text-like marks, ink 1 (MINISWHITE) or 0 (MINISBLACK).
std::string WriteScan(int width, int height, bool inkIsZero, std::vector<std::vector<uint8_t>>& ink,
                      uint16_t compression = COMPRESSION_CCITTFAX4)
{
    std::string name = (inkIsZero ? "-black-" : "-white-") + std::to_string(compression) + ".tif";
    std::string path = Scratch(name.c_str());
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, inkIsZero ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    std::mt19937 random(7);
    size_t bytes = (size_t(width) + 7) / 8;
    ink.clear();
    for (int y = 0; y < height; ++y)
    {
        std::vector<uint8_t> row(bytes, 0);
        for (int x = 0; x < width; ++x)
            if ((y % 9 < 6 && (x / 3 + y / 9) % 5 < 2) || random() % 41 == 0 || (y == 3 && x > 7))
                row[size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
        ink.push_back(row);
        std::vector<uint8_t> stored = row;
        if (inkIsZero)
            for (uint8_t& b : stored)
                b = uint8_t(~b);
        TIFFWriteScanline(tiff, stored.data(), uint32_t(y), 0);
    }
    TIFFClose(tiff);
    return path;
}

// How a photograph is stored: its chroma's sampling (luma columns and rows
// per chroma sample), and whether it is progressive.
struct PhotoKind
{
    int across = 2, down = 2;
    bool progressive = false;
    int restartRows = 0; // rows of MCUs between restart markers; 0 for none
};

// A photograph with smooth and noisy parts, and greys.
std::string WritePhoto(int width, int height, int components, const char* name, size_t cutTo = 0,
                       PhotoKind kind = {})
{
    std::string path = Scratch(name);
    FILE* out = std::fopen(path.c_str(), "wb");
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    info.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    if (components == 3)
        info.comp_info[0].h_samp_factor = kind.across, info.comp_info[0].v_samp_factor = kind.down;
    if (kind.progressive)
        jpeg_simple_progression(&info);
    info.restart_in_rows = kind.restartRows;
    jpeg_start_compress(&info, TRUE);
    std::mt19937 random(3);
    std::vector<uint8_t> row(size_t(width) * size_t(components));
    while (info.next_scanline < info.image_height)
    {
        int y = int(info.next_scanline);
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
            {
                int v = x < width / 3 ? (x * 7 + y * 3 + c * 40) % 256 : x < 2 * width / 3 ? 128 + (y % 7) : int(random() % 256);
                row[size_t(x) * size_t(components) + size_t(c)] = uint8_t(v);
            }
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&info, &p, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(out);
    if (cutTo)
        std::filesystem::resize_file(path, cutTo);
    return path;
}

// libjpeg's own pixels of the file, in the cube's entries or as greys.
std::vector<std::vector<uint8_t>> LibjpegRows(const std::vector<uint8_t>& bytes)
{
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    bool grey = info.jpeg_color_space == JCS_GRAYSCALE;
    info.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&info);
    std::vector<std::vector<uint8_t>> rows;
    std::vector<uint8_t> pixels(size_t(info.output_width) * size_t(info.output_components));
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW p = pixels.data();
        jpeg_read_scanlines(&info, &p, 1);
        std::vector<uint8_t> row(info.output_width);
        for (size_t x = 0; x < row.size(); ++x)
            row[x] = grey ? pixels[x] : CubeIndex(pixels[3 * x], pixels[3 * x + 1], pixels[3 * x + 2]);
        rows.push_back(row);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return rows;
}

void ExpectEncodedAsRows(const SourceRows& plain, const SourceRows& encoded, bool bilevel, int width)
{
    ASSERT_EQ(plain.rows.size(), encoded.encoded.size());
    for (size_t y = 0; y < plain.rows.size(); ++y)
    {
        std::vector<uint8_t> expected;
        if (bilevel)
            EncodeTwoColourRow(plain.rows[y].data(), width, expected);
        else
            EncodeColourRow(plain.rows[y].data(), width, expected);
        ASSERT_EQ(encoded.encoded[y], expected) << "row " << y;
    }
}

// The fax decoders hand the encoding their runs; uncompressed scans go
// through the bits.
TEST(RasterRows, ScansAreLibtiffsBitsInkOne)
{
    for (uint16_t compression : {COMPRESSION_CCITTFAX4, COMPRESSION_CCITTFAX3, COMPRESSION_NONE})
        for (bool inkIsZero : {false, true})
        {
            SCOPED_TRACE("compression " + std::to_string(compression) +
                         (inkIsZero ? ", ink stored as 0" : ", ink stored as 1"));
            std::vector<std::vector<uint8_t>> ink;
            std::string path = WriteScan(1003, 61, inkIsZero, ink, compression);
            RasterData data = ReadAll(path);
            std::filesystem::remove(path);
            SourceRows plain = RowsOf(data, false), encoded = RowsOf(data, true);
            ASSERT_EQ(plain.rows.size(), ink.size());
            // The bits past the row's end are not the row's.
            for (size_t y = 0; y < ink.size(); ++y)
            {
                plain.rows[y].back() &= uint8_t(0xFF << (8 - 1003 % 8));
                ASSERT_EQ(plain.rows[y], ink[y]) << "row " << y;
            }
            ExpectEncodedAsRows(plain, encoded, true, 1003);
        }
}

// A damaged Group 4 stream: whatever rows libtiff makes of it, the encoding
// of each is that of its bits.
TEST(RasterRows, ADamagedGroupFourScanEncodesAsItsBits)
{
    std::vector<std::vector<uint8_t>> ink;
    std::string path = WriteScan(1003, 61, false, ink);
    std::vector<uint8_t> bytes = BytesOf(path);
    std::filesystem::remove(path);
    std::mt19937 random(11);
    // The strip follows the 8-byte header; the directory is at its end.
    for (size_t i = 0; i < 40; ++i)
        bytes[8 + 200 + random() % 400] ^= uint8_t(1 << (random() % 8));
    RasterData data = RasterBytes(bytes);
    SourceRows plain = RowsOf(data, false), encoded = RowsOf(data, true);
    ASSERT_EQ(plain.rows.size(), encoded.encoded.size());
    for (std::vector<uint8_t>& row : plain.rows)
        row.back() &= uint8_t(0xFF << (8 - 1003 % 8));
    ExpectEncodedAsRows(plain, encoded, true, 1003);
}

TEST(RasterRows, JpegRowsAreTheCubeEntriesOfLibjpegsPixels)
{
    const struct
    {
        const char* name;
        int width, height, components;
        PhotoKind kind;
    } cases[] = {
        {"-photo.jpg", 1001, 40, 3, {}},
        {"-narrow.jpg", 7, 30, 3, {}},
        {"-grey.jpg", 333, 20, 1, {}},
        // Several bands of rows, encoded while the next is decoded.
        {"-tall.jpg", 1001, 700, 3, {}},
        {"-narrow-tall.jpg", 7, 600, 3, {}},
        // On one processor, made from the planes: the edges of steps of
        // thirty-two pixels and of sixteen rows, odd sides, one pixel.
        {"-dot.jpg", 1, 1, 3, {}},
        {"-four.jpg", 2, 2, 3, {}},
        {"-steps.jpg", 95, 47, 3, {}},
        {"-even-steps.jpg", 64, 33, 3, {}},
        {"-progressive.jpg", 333, 50, 3, {2, 2, true}},
        // Not 4:2:0: libjpeg's pixels as ever.
        {"-full-chroma.jpg", 333, 50, 3, {1, 1, false}},
        {"-half-across.jpg", 333, 50, 3, {2, 1, false}},
        {"-half-down.jpg", 333, 50, 3, {1, 2, false}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string path = WritePhoto(c.width, c.height, c.components, c.name, 0, c.kind);
        RasterData data = ReadAll(path);
        const std::vector<uint8_t> bytes = BytesOf(path);
        std::filesystem::remove(path);
        SourceRows plain = RowsOf(data, false), encoded = RowsOf(data, true);
        EXPECT_EQ(plain.rows, LibjpegRows(bytes));
        ExpectEncodedAsRows(plain, encoded, false, c.width);
        // On one processor the rows are encoded as they are given.
        EXPECT_EQ(OnOneProcessor([&] { return RowsOf(data, false); }).rows, plain.rows);
        ExpectEncodedAsRows(plain, OnOneProcessor([&] { return RowsOf(data, true); }), false, c.width);
    }
}

TEST(RasterRows, ACutOrDamagedJpegFailsAtTheSameRowEveryWay)
{
    // In the first band, and in a later one with the band after it decoded
    // ahead; on one processor at every row of the sixteen a 4:2:0 photograph
    // decodes together, whose last two wait for the next sixteen.
    for (int height : {200, 1200})
        for (int cut = 0; cut < 6; ++cut)
        {
            SCOPED_TRACE(std::to_string(height) + " rows, cut " + std::to_string(cut));
            std::string whole = WritePhoto(640, height, 3, "-whole.jpg");
            std::vector<uint8_t> bytes = BytesOf(whole);
            std::filesystem::remove(whole);
            if (cut < 5)
                bytes.resize(bytes.size() * (3 + 2 * size_t(cut)) / 13 + size_t(cut) * 311);
            else
                // A marker inside the entropy-coded data.
                bytes[bytes.size() / 3] = 0xFF, bytes[bytes.size() / 3 + 1] = 0xD3;
            RasterData data = RasterBytes(bytes);
            std::string error, oneError, encodedError, oneEncodedError;
            SourceRows plain = RowsOf(data, false, &error);
            SourceRows encoded = RowsOf(data, true, &encodedError);
            SourceRows one = OnOneProcessor([&] { return RowsOf(data, false, &oneError); });
            SourceRows oneEncoded = OnOneProcessor([&] { return RowsOf(data, true, &oneEncodedError); });
            EXPECT_GT(plain.rows.size(), 0u);
            EXPECT_LT(plain.rows.size(), size_t(height));
            EXPECT_NE(error, "no more rows");
            ExpectEncodedAsRows(plain, encoded, false, 640);
            EXPECT_EQ(one.rows, plain.rows);
            ExpectEncodedAsRows(plain, oneEncoded, false, 640);
            EXPECT_EQ(encodedError, error);
            EXPECT_EQ(oneError, error);
            EXPECT_EQ(oneEncodedError, error);
        }
}

// How each road reads a JPEG: the rows it gives before it stops, and its
// error then (-1 rows when the file does not open).
struct JpegReading
{
    int rows = -1;
    std::string error;
    bool operator==(const JpegReading&) const = default;
};

JpegReading ReadingOf(const RasterData& data, bool encoded)
{
    JpegReading reading;
    int status = 0;
    auto source = OpenRaster(RasterFormat::Jpeg, data, 0, status, reading.error);
    if (!source)
        return reading;
    std::vector<uint8_t> row(source->RowBytes()), bytes;
    for (reading.rows = 0; reading.rows < source->Layout().height; ++reading.rows)
        if (!(encoded ? source->ReadEncodedRow(bytes) : source->ReadRow(row.data())))
        {
            reading.error = source->Error();
            break;
        }
    return reading;
}

// Where a marker (0xFF, code) first stands at or after from.
size_t MarkerAt(const std::vector<uint8_t>& bytes, uint8_t code, size_t from = 2)
{
    for (size_t i = from; i + 1 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == code)
            return i;
    ADD_FAILURE() << "no marker " << int(code);
    return bytes.size();
}

std::vector<uint8_t> Inserted(std::vector<uint8_t> bytes, size_t at, std::vector<uint8_t> more)
{
    bytes.insert(bytes.begin() + long(at), more.begin(), more.end());
    return bytes;
}

// Bytes between a JPEG's markers before its first scan, where libjpeg
// passes over them with a warning, leave its pixels whole: they are the
// clean file's, on every road. Inside a scan and after one they stand for
// data the decoding did not take, and are refused as the other damage
// inside a scan is: a marker hit, a bad Huffman code, the file's end, a
// restart marker lost; each road stops at the same row with the same error.
TEST(RasterRows, StrayBytesBetweenAJpegsHeaderMarkersAreReadAndDamageInAScanIsNot)
{
    const std::vector<uint8_t> stray = {0x12, 0x34};
    const auto photo = [](const char* name, PhotoKind kind)
    {
        const std::string path = WritePhoto(640, 200, 3, name, 0, kind);
        const std::vector<uint8_t> bytes = BytesOf(path);
        std::filesystem::remove(path);
        return bytes;
    };
    const std::vector<uint8_t> baseline = photo("-baseline.jpg", {});
    const std::vector<uint8_t> progressive = photo("-progressive.jpg", {2, 2, true});
    const std::vector<uint8_t> restarts = photo("-restarts.jpg", {2, 2, false, 1});
    const size_t firstScan = MarkerAt(progressive, 0xDA);
    const struct
    {
        const char* what;
        std::vector<uint8_t> clean, bytes;
    } whole[] = {
        {"before the quantization tables", baseline, Inserted(baseline, MarkerAt(baseline, 0xDB), stray)},
        {"before the Huffman tables", baseline, Inserted(baseline, MarkerAt(baseline, 0xC4), stray)},
        {"before the frame", baseline, Inserted(baseline, MarkerAt(baseline, 0xC0), stray)},
        {"before the scan", baseline, Inserted(baseline, MarkerAt(baseline, 0xDA), stray)},
        {"before the scan, a hundred", baseline,
         Inserted(baseline, MarkerAt(baseline, 0xDA), std::vector<uint8_t>(100, 0x55))},
        {"before a progressive file's first scan", progressive, Inserted(progressive, firstScan, stray)},
        {"before a file's scan with restart markers", restarts, Inserted(restarts, MarkerAt(restarts, 0xDA), stray)},
    };
    for (const auto& c : whole)
    {
        SCOPED_TRACE(c.what);
        const RasterData clean = RasterBytes(c.clean);
        const RasterData data = RasterBytes(c.bytes);
        const std::vector<std::vector<uint8_t>> expected = LibjpegRows(c.clean);
        ASSERT_EQ(expected.size(), 200u);
        const SourceRows plain = RowsOf(data, false);
        EXPECT_EQ(plain.rows, expected);
        ExpectEncodedAsRows(plain, RowsOf(data, true), false, 640);
        EXPECT_EQ(OnOneProcessor([&] { return RowsOf(data, false); }).rows, expected);
        ExpectEncodedAsRows(plain, OnOneProcessor([&] { return RowsOf(data, true); }), false, 640);
    }

    // The second restart marker, and where the progressive file's first
    // scan's data ends.
    const size_t secondRestart = MarkerAt(restarts, 0xD1, MarkerAt(restarts, 0xDA));
    size_t afterFirstScan = firstScan + 2;
    while (!(progressive[afterFirstScan] == 0xFF && progressive[afterFirstScan + 1] != 0 &&
             (progressive[afterFirstScan + 1] < 0xD0 || progressive[afterFirstScan + 1] > 0xD7)))
        ++afterFirstScan;
    std::vector<uint8_t> wrongRestart = restarts, badCodes = baseline;
    wrongRestart[secondRestart + 1] = 0xD5;
    // Stuffed 0xFF bytes: runs of one bits no Huffman code has. libjpeg
    // tells them near the end of its input only, where it decodes a bit at
    // a time.
    for (size_t i = badCodes.size() - 1000; i < badCodes.size() - 980; i += 2)
        badCodes[i] = 0xFF, badCodes[i + 1] = 0;
    std::vector<uint8_t> cut = baseline;
    cut.resize(cut.size() * 2 / 3);
    const std::vector<uint8_t> hitMarker = BytesOf(RegressionPath("jpeg-hit-marker.bin"));
    ASSERT_FALSE(hitMarker.empty());
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
    } damaged[] = {
        {"stray bytes before a restart marker", Inserted(restarts, secondRestart, stray)},
        // More than the decoding reads ahead of the scan's data.
        {"stray bytes after a progressive scan's data",
         Inserted(progressive, afterFirstScan, std::vector<uint8_t>(100, 0x55))},
        {"a restart marker lost", wrongRestart},
        {"bad Huffman codes", badCodes},
        {"a marker inside the scan", Inserted(baseline, MarkerAt(baseline, 0xDA) + 400, {0xFF, 0xD3})},
        {"the file cut", cut},
        {"a scan that hits a marker under a huge header", hitMarker},
    };
    for (const auto& c : damaged)
    {
        SCOPED_TRACE(c.what);
        const RasterData data = RasterBytes(c.bytes);
        const JpegReading plain = ReadingOf(data, false);
        EXPECT_LT(plain.rows, 200);
        EXPECT_FALSE(plain.error.empty());
        EXPECT_NE(plain.error, "no more rows");
        EXPECT_EQ(ReadingOf(data, true), plain);
        EXPECT_EQ(OnOneProcessor([&] { return ReadingOf(data, false); }), plain);
        EXPECT_EQ(OnOneProcessor([&] { return ReadingOf(data, true); }), plain);
    }
}

// A reader closed halfway, its next band being encoded: the rows it gave
// are the image's, and closing stops the encoding before the bands go.
TEST(RasterRows, AJpegClosedHalfwayGaveItsRows)
{
    std::string path = WritePhoto(1500, 900, 3, "-half.jpg");
    RasterData data = ReadAll(path);
    std::filesystem::remove(path);
    SourceRows plain = RowsOf(data, false);
    ASSERT_EQ(plain.rows.size(), 900u);
    for (int rows : {1, 170, 450})
    {
        int status = 0;
        std::string error;
        auto source = OpenRaster(RasterFormat::Jpeg, data, 0, status, error);
        ASSERT_NE(source, nullptr) << error;
        std::vector<uint8_t> bytes, expected;
        for (int y = 0; y < rows; ++y)
        {
            ASSERT_TRUE(source->ReadEncodedRow(bytes)) << source->Error();
            EncodeColourRow(plain.rows[size_t(y)].data(), 1500, expected);
            ASSERT_EQ(bytes, expected) << "row " << y;
        }
    }
}

// ---- PNG chunks the driver does not read ----

std::vector<uint8_t> PngChunk(const char* kind, const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> chunk;
    const auto put32 = [&chunk](uint32_t v)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            chunk.push_back(uint8_t(v >> shift));
    };
    put32(uint32_t(body.size()));
    chunk.insert(chunk.end(), kind, kind + 4);
    chunk.insert(chunk.end(), body.begin(), body.end());
    put32(uint32_t(crc32(crc32(0, reinterpret_cast<const Bytef*>(kind), 4), body.data(), uInt(body.size()))));
    return chunk;
}

std::vector<uint8_t> Zlib(const std::vector<uint8_t>& bytes)
{
    uLongf size = compressBound(uLong(bytes.size()));
    std::vector<uint8_t> out(size);
    EXPECT_EQ(compress2(out.data(), &size, bytes.data(), uLong(bytes.size()), 9), Z_OK);
    out.resize(size);
    return out;
}

std::vector<uint8_t> Joined(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const std::vector<uint8_t>& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A colour photograph of 37 x 11 pixels, with the chunks given before its
// pixels.
RasterData PngWithChunks(const std::vector<uint8_t>& chunks)
{
    const int width = 37, height = 11;
    std::vector<uint8_t> pixels;
    for (int y = 0; y < height; ++y)
    {
        pixels.push_back(0);
        for (int x = 0; x < width * 3; ++x)
            pixels.push_back(uint8_t(x * 29 + y * 71 + (x * y) % 13));
    }
    const std::vector<uint8_t> header = {0, 0, 0, uint8_t(width), 0, 0, 0, uint8_t(height), 8, 2, 0, 0, 0};
    return RasterBytes(
        Joined({{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, PngChunk("IHDR", header), chunks,
                PngChunk("IDAT", Zlib(pixels)), PngChunk("IEND", {})}));
}

// The megabytes the process holds allocated (in the heap and mapped).
long AllocatedMegabytes()
{
    const struct mallinfo2 info = mallinfo2();
    return long((info.uordblks + info.hblkhd) >> 20);
}

// Text, ICC profiles and chunks libpng does not know: the picture is the
// same without them, and opening it inflates and keeps none of them (read,
// a few kilobytes of text chunks held hundreds of megabytes and took tens
// of seconds).
TEST(RasterRows, APngsChunksTheDriverDoesNotReadLeaveItsRowsAndAreNotHeld)
{
    std::vector<uint8_t> text;
    const std::vector<uint8_t> keyword = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0};
    const std::vector<uint8_t> fourMegabytes = Zlib(std::vector<uint8_t>(size_t(4) << 20, 'x'));
    for (int i = 0; i < 200; ++i)
        text = Joined({text, PngChunk("tEXt", Joined({keyword, {'a', 'b', 'c'}}))});
    for (int i = 0; i < 24; ++i)
        text = Joined({text, PngChunk("zTXt", Joined({keyword, {0}, fourMegabytes})),
                       PngChunk("iTXt", Joined({keyword, {1, 0, 0, 0}, fourMegabytes}))});
    // A profile of 15 MiB whose header holds, then zeros.
    std::vector<uint8_t> profile(size_t(15) << 20, 0);
    const auto put = [&profile](size_t at, std::initializer_list<uint8_t> bytes)
    { std::copy(bytes.begin(), bytes.end(), profile.begin() + long(at)); };
    put(0, {uint8_t(profile.size() >> 24), uint8_t(profile.size() >> 16), 0, 0});
    put(8, {0x02, 0x10, 0, 0});
    put(12, {'m', 'n', 't', 'r', 'R', 'G', 'B', ' ', 'X', 'Y', 'Z', ' '});
    put(36, {'a', 'c', 's', 'p'});
    put(68, {0, 0, 0xF6, 0xD6, 0, 1, 0, 0, 0, 0, 0xD3, 0x2D}); // D50
    const std::vector<uint8_t> icc = PngChunk("iCCP", Joined({{'i', 'c', 'c', 0, 0}, Zlib(profile)}));
    const struct
    {
        const char* what;
        std::vector<uint8_t> chunks;
    } cases[] = {
        {"many text chunks", text},
        {"a huge ICC profile", icc},
        {"a huge unknown chunk", PngChunk("prVt", std::vector<uint8_t>(size_t(20) << 20, 7))},
        {"an unknown chunk within the chunk bound", PngChunk("prVt", std::vector<uint8_t>(size_t(12) << 20, 7))},
        {"colour space and background",
         Joined({PngChunk("gAMA", {0, 0, 0xB1, 0x8F}), PngChunk("sRGB", {0}), PngChunk("sBIT", {5, 6, 5}),
                 PngChunk("bKGD", {0, 1, 0, 2, 0, 3}), PngChunk("tIME", {0x07, 0xE8, 1, 2, 3, 4, 5})})},
    };
    const RasterData clean = PngWithChunks({});
    const SourceRows expected = RowsOf(clean, false), expectedEncoded = RowsOf(clean, true);
    ASSERT_EQ(expected.rows.size(), 11u);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const RasterData data = PngWithChunks(c.chunks);
        EXPECT_EQ(RowsOf(data, false).rows, expected.rows);
        EXPECT_EQ(RowsOf(data, true).encoded, expectedEncoded.encoded);
        const long before = AllocatedMegabytes();
        int status = 0;
        std::string error;
        const auto source = OpenRaster(RasterFormat::Png, data, 0, status, error);
        ASSERT_NE(source, nullptr) << error;
        EXPECT_LT(AllocatedMegabytes() - before, 8) << "megabytes held by the open source";
    }
}

// The encoder thread held up on a row it took, as by another process
// using its processor: the reader still gives every row of the image, the
// held one and the rest encoded by itself, without waiting for it.
std::atomic<int> g_heldEncoderRows{0};
std::atomic<bool> g_holdEncoder{false};

void HoldTheJpegEncoder()
{
    ++g_heldEncoderRows;
    while (g_holdEncoder.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(RasterRows, AJpegReaderDoesNotWaitForAHeldEncoder)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    if (CPU_COUNT(&set) < 2)
        GTEST_SKIP() << "one processor: the rows are encoded without a thread";
    std::string path = WritePhoto(1500, 900, 3, "-held.jpg");
    RasterData data = ReadAll(path);
    std::filesystem::remove(path);
    SourceRows plain = RowsOf(data, false);
    ASSERT_EQ(plain.rows.size(), 900u);

    g_heldEncoderRows = 0;
    g_holdEncoder = true;
    g_jpegEncoderTookRow = &HoldTheJpegEncoder;
    // Let go after a long while whatever happens, so that a reader that
    // waits fails instead of hanging.
    std::atomic<bool> read{false}, letGoUnread{false};
    std::thread watch(
        [&]
        {
            for (int k = 0; k < 60000 && !read; ++k)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            letGoUnread = !read;
            g_holdEncoder = false;
        });
    int status = 0;
    std::string error;
    auto source = OpenRaster(RasterFormat::Jpeg, data, 0, status, error);
    int given = 0;
    [&]
    {
        ASSERT_NE(source, nullptr) << error;
        std::vector<uint8_t> bytes, expected;
        for (; given < 900; ++given)
        {
            ASSERT_TRUE(source->ReadEncodedRow(bytes)) << source->Error();
            EncodeColourRow(plain.rows[size_t(given)].data(), 1500, expected);
            ASSERT_EQ(bytes, expected) << "row " << given;
            // The first bands are handed over by the first row: wait until
            // the encoder holds one of their rows.
            while (given == 0 && g_heldEncoderRows == 0 && !letGoUnread)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }();
    read = true;
    watch.join();
    // The encoder let go only now; closing finds it done.
    source.reset();
    g_jpegEncoderTookRow = nullptr;
    EXPECT_EQ(given, 900);
    EXPECT_FALSE(letGoUnread);
    EXPECT_EQ(g_heldEncoderRows, 1);
}

// The 65,536 colours of one red level as four-byte pixels (the fourth byte
// anything), and their cube entries.
void FillColourPlane(int red, std::vector<uint8_t>& pixels, std::vector<uint8_t>& expected)
{
    for (size_t i = 0; i < expected.size(); ++i)
    {
        uint8_t green = uint8_t(i >> 8), blue = uint8_t(i);
        pixels[4 * i] = uint8_t(red), pixels[4 * i + 1] = green, pixels[4 * i + 2] = blue;
        pixels[4 * i + 3] = uint8_t(i * 13);
        expected[i] = CubeIndex(uint8_t(red), green, blue);
    }
}

TEST(RasterRows, EveryCubeWayGivesCubeIndexForEveryColour)
{
    std::vector<uint8_t> pixels(size_t(4) << 16), indexes(size_t(1) << 16);
    std::vector<uint64_t> starts(((size_t(1) << 16) + 63) / 64);
    std::vector<uint8_t> expected(indexes.size());
    for (CubeRowWay way : CubeRowWays())
    {
        for (int red = 0; red < 256; ++red)
        {
            FillColourPlane(red, pixels, expected);
            // Rows of every length modulo 64; entries past the row stay as they were.
            const size_t width = expected.size() - size_t(red % 64);
            std::fill(starts.begin(), starts.end(), 0);
            std::fill(indexes.begin(), indexes.end(), 0xAB);
            way(pixels.data(), int(width), indexes.data(), starts.data());
            for (size_t i = 0; i < expected.size(); ++i)
            {
                ASSERT_EQ(indexes[i], i < width ? expected[i] : 0xAB) << "red " << red << ", " << i;
                ASSERT_EQ((starts[i / 64] >> (i % 64)) & 1, i > 0 && i < width && expected[i] != expected[i - 1])
                    << "red " << red << ", " << i;
            }
        }
    }
}

// The ways that encode as they make the entries, on the same rows: steps of
// greys, of colours and of both, and a tail past the last whole step.
TEST(RasterRows, EveryRecordsWayEncodesEveryColour)
{
    std::vector<uint8_t> pixels(size_t(4) << 16), expected(size_t(1) << 16), encoded;
    for (size_t w = 0; w < CubeRecordsWays().size(); ++w)
    {
        CubeRowScratch scratch;
        scratch.Fit(int(expected.size()));
        std::vector<uint8_t> room(CubeRecordsBytes(int(expected.size())));
        for (int red = 0; red < 256; ++red)
        {
            FillColourPlane(red, pixels, expected);
            const int width = int(expected.size()) - red % 64;
            uint8_t* end = CubeRecordsWays()[w](pixels.data(), width, scratch, room.data());
            ASSERT_TRUE(std::equal(expected.begin(), expected.begin() + width, scratch.indexes.begin()))
                << "red " << red << ", way " << w;
            EncodeColourRow(expected.data(), width, encoded);
            ASSERT_TRUE(std::equal(encoded.begin(), encoded.end(), room.data(), end)) << "red " << red << ", way " << w;
        }
    }
}

TEST(RasterRows, EveryStartsWayGivesThePositionsOfTheSetBits)
{
    std::mt19937 random(13);
    for (size_t words : {size_t(0), size_t(1), size_t(3), size_t(40)})
        for (int density : {0, 1, 8, 64})
        {
            std::vector<uint64_t> starts(words);
            std::vector<uint32_t> expected;
            for (size_t w = 0; w < words; ++w)
                for (int b = 0; b < 64; ++b)
                    if (density == 64 || (density > 0 && int(random() % 64) < density))
                    {
                        starts[w] |= uint64_t(1) << b;
                        expected.push_back(uint32_t(w * 64 + size_t(b)));
                    }
            for (StartsWay way : StartsWays())
            {
                std::vector<uint32_t> positions(words * 64 + 16, 0xDEADu);
                uint32_t* end = way(starts.data(), words, positions.data());
                positions.resize(size_t(end - positions.data()));
                EXPECT_EQ(positions, expected) << words << " words, density " << density;
            }
        }
}

// A fax decoder's runs, white first, as bits whose ink is the black runs or
// the white ones: cut at the width, a row they leave short ending white.
std::vector<uint8_t> BitsOfRuns(const std::vector<uint32_t>& runs, int width, bool blackIsInk)
{
    std::vector<uint8_t> bits((size_t(width) + 7) / 8, 0);
    auto mark = [&](int from, int to, bool black)
    {
        if (black == blackIsInk)
            for (int x = from; x < to; ++x)
                bits[size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
    };
    int x = 0;
    for (size_t i = 0; i < runs.size() && x < width; ++i)
    {
        int end = int(std::min<int64_t>(width, int64_t(x) + runs[i]));
        mark(x, end, i % 2 == 1);
        x = end;
    }
    mark(x, width, false);
    return bits;
}

TEST(RasterRows, FaxRunsEncodeAsTheRunsBits)
{
    std::mt19937 random(17);
    struct Case
    {
        const char* what;
        int width;
        std::vector<uint32_t> runs;
    };
    std::vector<Case> cases = {
        {"no runs", 100, {}},
        {"one white run", 100, {100}},
        {"black first", 100, {0, 30, 70}},
        {"ending black", 100, {40, 60}},
        {"empty runs inside", 100, {10, 5, 0, 5, 20, 0, 0, 30, 30}},
        {"short of the width", 100, {10, 20, 30}},
        {"past the width", 100, {50, 30, 40, 9, 9}},
        {"runs after the width", 100, {50, 50, 7, 8}},
        {"a run of 0xFFFF", 0x20000, {3, 0xFFFF, 5, 0xFFFF, 1}},
        {"long runs", 0x30000, {300, 70000, 253, 254, 255, 1}},
        // Runs taken two at a time until one is empty or reaches the width.
        {"an empty background run", 100, {10, 5, 6, 7, 8, 0, 9, 10, 45}},
        {"an empty ink run", 100, {10, 5, 6, 7, 0, 8, 9, 10, 45}},
        {"an ink run reaching the width", 100, {10, 5, 6, 7, 72, 3}},
        {"a background run reaching the width", 100, {10, 5, 6, 7, 8, 64, 1}},
        {"long runs among short ones", 2000, {10, 300, 5, 1000, 254, 253, 7, 171}},
    };
    // Rows of many short runs, the kind a page of text has, with empty and
    // long ones among them, and a tail the width cuts.
    for (int k = 0; k < 40; ++k)
    {
        Case c{"short runs", 5000, {}};
        uint32_t total = 0;
        while (total < uint32_t(c.width) + (k % 4 == 0 ? 50u : 0u))
        {
            uint32_t run = random() % 53 == 0 ? 0 : random() % 97 == 0 ? 254 + random() % 500 : 1 + random() % 30;
            c.runs.push_back(run);
            total += run;
        }
        if (k % 3 == 0)
            c.runs.resize(c.runs.size() - 20);
        cases.push_back(c);
    }
    std::vector<uint8_t> expected, out;
    for (const Case& c : cases)
        for (bool blackIsInk : {true, false})
        {
            EncodeTwoColourRow(BitsOfRuns(c.runs, c.width, blackIsInk).data(), c.width, expected);
            std::vector<uint8_t> room(FaxRowBytes(c.width), 0xAB);
            uint8_t* end = EncodeFaxRunsTo(c.runs.data(), c.runs.size(), c.width, blackIsInk, room.data());
            room.resize(size_t(end - room.data()));
            EXPECT_EQ(room, expected) << c.what << (blackIsInk ? ", black ink" : ", white ink");
            EncodeFaxRuns(c.runs.data(), c.runs.size(), c.width, blackIsInk, out);
            EXPECT_EQ(out, expected) << c.what;
        }
}

TEST(RasterRows, CubeRowsEncodeAsTheirEntriesDo)
{
    std::mt19937 random(11);
    std::vector<uint8_t> out, expected, entries;
    for (int width : {0, 1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 127, 129, 4000, 70000, 131077})
    {
        std::vector<uint8_t> pixels(4 * size_t(width));
        for (int x = 0; x < width; ++x)
        {
            // Long runs of one colour, smooth parts and noise.
            bool flat = x < 66000 || x % 1000 < 300;
            for (int c = 0; c < 3; ++c)
                pixels[4 * size_t(x) + size_t(c)] = uint8_t(flat ? 40 * c : x % 512 < 256 ? x + c : random());
        }
        entries.resize(size_t(width));
        for (int x = 0; x < width; ++x)
            entries[size_t(x)] = CubeIndex(pixels[4 * size_t(x)], pixels[4 * size_t(x) + 1], pixels[4 * size_t(x) + 2]);
        EncodeColourRow(entries.data(), width, expected);
        for (size_t w = 0; w < CubeRecordsWays().size(); ++w)
        {
            std::vector<uint8_t> room(CubeRecordsBytes(width), 0xAB);
            CubeRowScratch scratch;
            scratch.Fit(width);
            uint8_t* end = CubeRecordsWays()[w](pixels.data(), width, scratch, room.data());
            room.resize(size_t(end - room.data()));
            EXPECT_EQ(room, expected) << width << ", way " << w;
            scratch.indexes.resize(size_t(width));
            EXPECT_EQ(scratch.indexes, entries) << width << ", way " << w;
        }
        CubeRowScratch scratch;
        EncodeCubeRow(pixels.data(), width, scratch, out);
        EXPECT_EQ(out, expected) << width;
    }
}

// The two-colour encoding a bit at a time, as the format says.
std::vector<uint8_t> TwoColourByBit(const std::vector<uint8_t>& bits, int width)
{
    std::vector<uint8_t> out;
    auto put = [&](uint32_t length)
    {
        if (length < 254)
            out.push_back(uint8_t(length));
        else if (length <= 0xFFFF)
            out.insert(out.end(), {254, uint8_t(length), uint8_t(length >> 8)});
        else
            out.insert(out.end(), {255, uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24)});
    };
    size_t used = 0;
    bool ink = false;
    for (int p = 0; p < width;)
    {
        int end = p;
        while (end < width && bool(bits[size_t(end) / 8] & (0x80 >> (end % 8))) == ink)
            ++end;
        uint32_t length = uint32_t(end - p);
        if (length == 0xFFFF)
        {
            put(0xFFFE);
            put(0);
            length = 1;
        }
        put(length);
        if (ink)
            used = out.size();
        p = end;
        ink = !ink;
    }
    out.resize(used);
    out.insert(out.end(), {254, 0xFF, 0xFF});
    return out;
}

TEST(RasterRows, TwoColourRowsEncodeAsBitByBit)
{
    std::mt19937 random(5);
    std::vector<uint8_t> out;
    for (int width : {0, 1, 7, 8, 9, 63, 64, 65, 1000, 0xFFFF, 70001})
    {
        for (int kind = 0; kind < 3; ++kind)
        {
            std::vector<uint8_t> bits((size_t(width) + 7) / 8);
            for (int x = 0; x < width; ++x)
            {
                bool set = kind == 0 ? random() % 3 == 0 : kind == 1 ? (x / 37) % 2 == 1 : x >= 5;
                if (set)
                    bits[size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
            }
            // Bits past the row say nothing.
            if (width % 8)
                bits.back() |= uint8_t(0xFF >> (width % 8));
            std::vector<uint8_t> clean = bits;
            if (width % 8)
                clean.back() &= uint8_t(0xFF << (8 - width % 8));
            EncodeTwoColourRow(bits.data(), width, out);
            EXPECT_EQ(out, TwoColourByBit(clean, width)) << width << " " << kind;
            std::vector<uint8_t> inverted = bits;
            for (uint8_t& b : inverted)
                b = uint8_t(~b);
            EncodeInvertedTwoColourRow(inverted.data(), width, out);
            EXPECT_EQ(out, TwoColourByBit(clean, width)) << width << " " << kind << " inverted";
        }
    }
}

} // namespace
