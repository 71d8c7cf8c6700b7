// The forms of pictures the raster readers read beyond the plain ones:
// bitmaps of colour masks, the OS/2 header and run lengths, and pictures
// with transparency, which shows the paper (white) through as viewers show
// it; malformed ones refused with their status; and a progressive JPEG,
// whose coefficients are held whole, read within the raster budget and
// refused past it as too large, never as damage.

#include "driver_test_support.h"
#include "png_file.h"
#include "raster_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>
#include <tiffio.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
// Named: the kernel tests are built as one unit.
namespace forms
{

using crvraster::Rgb;

const Rgb kWhite{255, 255, 255}, kBlack{0, 0, 0}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255};

std::string Le(uint32_t v, int bytes = 4)
{
    std::string s;
    for (int i = 0; i < bytes; ++i)
        s += char(v >> (8 * i));
    return s;
}

std::string Be16(uint32_t v)
{
    return {char(v >> 8), char(v)};
}

struct BmpParts
{
    uint32_t headerSize = 40;
    int32_t width = 0, height = 0; // height below 0: top row first
    int bits = 0;
    uint32_t compression = 0;
    std::vector<uint32_t> masks; // in the header (52 bytes and more) or after a header of 40
    std::string palette;         // the entries as stored
    uint32_t colours = 0;
    std::string pixels;
};

// A bitmap file of the parts, its pixels right after its tables.
std::string Bmp(const BmpParts& p)
{
    std::string info;
    if (p.headerSize == 12)
    {
        info = Le(12) + Le(uint32_t(p.width), 2) + Le(uint32_t(p.height), 2) + Le(1, 2) +
               Le(uint32_t(p.bits), 2);
    }
    else
    {
        info = Le(p.headerSize) + Le(uint32_t(p.width)) + Le(uint32_t(p.height)) + Le(1, 2) +
               Le(uint32_t(p.bits), 2) + Le(p.compression) + Le(uint32_t(p.pixels.size())) + Le(2835) +
               Le(2835) + Le(p.colours) + Le(0);
        std::string masks;
        for (uint32_t mask : p.masks)
            masks += Le(mask);
        if (p.headerSize == 40)
            info += masks;
        else
            info += masks + std::string(p.headerSize - info.size() - masks.size(), '\0');
    }
    const uint32_t offset = uint32_t(14 + info.size() + p.palette.size());
    return "BM" + Le(uint32_t(offset + p.pixels.size())) + Le(0) + Le(offset) + info + p.palette + p.pixels;
}

// Palette entries as a bitmap stores them: blue, green, red (and a byte unused).
std::string Entries(const std::vector<Rgb>& colours, bool core = false)
{
    std::string s;
    for (const Rgb& c : colours)
    {
        s += std::string{char(c.blue), char(c.green), char(c.red)};
        if (!core)
            s += '\0';
    }
    return s;
}

std::string Png(uint32_t width, uint32_t height, int depth, int colourType, const std::string& chunks,
                const std::vector<std::string>& rows)
{
    std::string filtered;
    for (const std::string& row : rows)
        filtered += '\0' + row;
    return png_file::File(width, height, depth, colourType, chunks, filtered, 6);
}

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string TempPath(const std::string& name)
{
    return (std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "-" + name)).string();
}

// A TIFF of samples of 8 bits a pixel, the last an alpha not multiplied in.
std::string TiffWithAlpha(int width, int height, int samples, const std::string& pixels)
{
    const std::string path = TempPath("alpha.tif");
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff)
        return {};
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, samples == 4 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    uint16_t alpha = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &alpha);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    const size_t stride = size_t(width) * size_t(samples);
    for (int y = 0; y < height; ++y)
        TIFFWriteScanline(tiff, const_cast<char*>(pixels.data() + stride * size_t(y)), uint32_t(y), 0);
    TIFFClose(tiff);
    std::string bytes = FileBytes(path);
    std::filesystem::remove(path);
    return bytes;
}

// A JPEG of one colour, progressive or baseline, its chroma at full resolution.
std::string Jpeg(int width, int height, bool progressive, Rgb colour = {0, 102, 204})
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    for (int c = 0; c < 3; ++c)
        info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    if (progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(size_t(width) * 3);
    for (int x = 0; x < width; ++x)
        row[size_t(x) * 3] = colour.red, row[size_t(x) * 3 + 1] = colour.green,
                        row[size_t(x) * 3 + 2] = colour.blue;
    JSAMPROW rows[1] = {row.data()};
    while (info.next_scanline < info.image_height)
        jpeg_write_scanlines(&info, rows, 1);
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string bytes(reinterpret_cast<const char*>(out), size);
    std::free(out);
    return bytes;
}

// The colours of the picture's pixels as the reader gives them, top row first.
std::vector<Rgb> Pixels(const std::string& bytes, int& status, std::string& error, int& width, int& height)
{
    auto data = crvraster::RasterBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    auto source = crvraster::OpenRaster(crvraster::FormatOf(*data), data, 0, status, error);
    std::vector<Rgb> pixels;
    if (!source)
        return pixels;
    const crvraster::RasterLayout& layout = source->Layout();
    width = layout.width, height = layout.height;
    std::vector<uint8_t> row(source->RowBytes());
    for (int y = 0; y < layout.height; ++y)
    {
        if (!source->ReadRow(row.data()))
        {
            error = source->Error();
            return {};
        }
        for (int x = 0; x < layout.width; ++x)
        {
            if (layout.bilevel)
                pixels.push_back(row[size_t(x) / 8] & (0x80 >> (x % 8)) ? kBlack : kWhite);
            else
                pixels.push_back(layout.palette.at(row[size_t(x)]));
        }
    }
    return pixels;
}

std::string Text(const std::vector<Rgb>& pixels)
{
    std::string s;
    for (const Rgb& c : pixels)
        s += "(" + std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue) + ")";
    return s;
}

// Whether each pixel is the one expected: exactly, or within the step of
// the colour cube many-coloured pictures are shown in.
bool Near(const std::vector<Rgb>& got, const std::vector<Rgb>& expected, int within)
{
    if (got.size() != expected.size())
        return false;
    for (size_t i = 0; i < got.size(); ++i)
        if (std::abs(got[i].red - expected[i].red) > within ||
            std::abs(got[i].green - expected[i].green) > within ||
            std::abs(got[i].blue - expected[i].blue) > within)
            return false;
    return true;
}

struct Opens
{
    const char* what;
    std::string bytes;
    int width, height;
    std::vector<Rgb> pixels; // top row first
    int within;              // 0 for palettes, the cube's half step for many colours
};

// Half a step of the cube, and the rounding of a value scaled from fewer bits.
constexpr int kCube = 26;

// Black at half alpha over white.
const Rgb kHalfGrey{127, 127, 127};

std::vector<Opens> OpeningCases()
{
    std::vector<Opens> cases;
    const std::vector<Rgb> rgbw = {kRed, kGreen, kBlue, kWhite};
    // 16 bits, 5-5-5 by default: red, green on top, blue, white below (bottom row first).
    cases.push_back(
        {"a 16-bit bitmap of 5-5-5 pixels",
         Bmp({40, 2, 2, 16, 0, {}, "", 0, Le(0x001F, 2) + Le(0x7FFF, 2) + Le(0x7C00, 2) + Le(0x03E0, 2)}), 2,
         2, rgbw, 0});
    cases.push_back({"a 16-bit bitmap of 5-6-5 masks after its header",
                     Bmp({40,
                          2,
                          -2,
                          16,
                          3,
                          {0xF800, 0x07E0, 0x001F},
                          "",
                          0,
                          Le(0xF800, 2) + Le(0x07E0, 2) + Le(0x001F, 2) + Le(0xFFFF, 2)}),
                     2, 2, rgbw, 0});
    cases.push_back({"a 16-bit bitmap of 4-4-4-4 masks with alpha in a header of 56 bytes",
                     Bmp({56,
                          3,
                          1,
                          16,
                          3,
                          {0x0F00, 0x00F0, 0x000F, 0xF000},
                          "",
                          0,
                          Le(0xFF00, 2) + Le(0x00F0, 2) + Le(0x8000, 2) + std::string(2, '\0')}),
                     3,
                     1,
                     {kRed, kWhite, {119, 119, 119}},
                     kCube});
    // 32 bits with alpha: opaque red, blue wholly transparent, black half covering, opaque green.
    const std::string argb = Le(0xFFFF0000) + Le(0x000000FF) + Le(0x80000000) + Le(0xFF00FF00);
    cases.push_back({"a 32-bit bitmap of masks with alpha in a header of 124 bytes",
                     Bmp({124, 4, -1, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, "", 0, argb}),
                     4,
                     1,
                     {kRed, kWhite, kHalfGrey, kGreen},
                     kCube});
    cases.push_back({"a 32-bit bitmap of masks, blue first, no alpha, in a header of 108 bytes",
                     Bmp({108,
                          3,
                          1,
                          32,
                          3,
                          {0xFF00, 0xFF0000, 0xFF000000, 0},
                          "",
                          0,
                          Le(0x0000FF00) + Le(0x00FF0000) + Le(0xFF000000)}),
                     3,
                     1,
                     {kRed, kGreen, kBlue},
                     0});
    cases.push_back({"a 32-bit bitmap of masks after its header of 40 bytes",
                     Bmp({40, 2, 1, 32, 3, {0xFF0000, 0xFF00, 0xFF}, "", 0, Le(0xFFFF0000) + Le(0x0000FF00)}),
                     2,
                     1,
                     {kRed, kGreen},
                     0});
    cases.push_back({"a 32-bit bitmap without masks, its fourth byte unused",
                     Bmp({40, 2, 1, 32, 0, {}, "", 0, Le(0x00FF0000) + Le(0x000000FF)}),
                     2,
                     1,
                     {kRed, kBlue},
                     0});
    // OS/2: entries of three bytes; rows of 4 bits: 0 1 2 / 3 0 1 (bottom row first).
    std::vector<Rgb> sixteen(16, kBlack);
    sixteen[0] = kWhite, sixteen[1] = kRed, sixteen[2] = kGreen, sixteen[3] = kBlue;
    cases.push_back({"a bitmap of the OS/2 header, 4 bits",
                     Bmp({12,
                          3,
                          2,
                          4,
                          0,
                          {},
                          Entries(sixteen, true),
                          0,
                          std::string("\x30\x10\0\0", 4) + std::string("\x01\x20\0\0", 4)}),
                     3,
                     2,
                     {kWhite, kRed, kGreen, kBlue, kWhite, kRed},
                     0});
    cases.push_back({"a bitmap of the OS/2 header, 24 bits",
                     Bmp({12, 1, 1, 24, 0, {}, "", 0, std::string("\xFF\0\0\0", 4)}),
                     1,
                     1,
                     {kBlue},
                     0});
    const std::string four = Entries({kWhite, kRed, kGreen, kBlue});
    // Bottom row: 4 red, the end of the row. Next: 3 as they stand (padded to an even count), a
    // green, the end of the row. Top: a step of 2 right, 2 blue, the end.
    const std::string rle8 = std::string("\x04\x01\x00\x00", 4) + std::string("\x00\x03\x02\x03\x01\x00", 6) +
                             std::string("\x01\x02\x00\x00", 4) + std::string("\x00\x02\x02\x00", 4) +
                             std::string("\x02\x03\x00\x01", 4);
    cases.push_back({"a run-length bitmap of 8 bits",
                     Bmp({40, 4, 3, 8, 1, {}, four, 4, rle8}),
                     4,
                     3,
                     {kWhite, kWhite, kBlue, kBlue, kGreen, kBlue, kRed, kGreen, kRed, kRed, kRed, kRed},
                     0});
    // Bottom row: 5 pixels alternating red and green, the end of the row.
    // Top: 5 as they stand (three bytes, padded to four), the end.
    const std::string rle4 = std::string("\x05\x12\x00\x00", 4) + std::string("\x00\x05\x31\x23\x10\x00", 6) +
                             std::string("\x00\x01", 2);
    cases.push_back({"a run-length bitmap of 4 bits",
                     Bmp({40, 5, 2, 4, 2, {}, four, 4, rle4}),
                     5,
                     2,
                     {kBlue, kRed, kGreen, kBlue, kRed, kRed, kGreen, kRed, kGreen, kRed},
                     0});
    // A run and a step past the row, a step past the top: what falls outside is dropped.
    const std::string wild =
        std::string("\x09\x01\x00\x02\x7F\x00\x02\x03\x00\x02\x00\x7F\x01\x02\x00\x01", 16);
    cases.push_back({"a run-length bitmap whose runs and steps go past it",
                     Bmp({40, 2, 2, 8, 1, {}, four, 4, wild}),
                     2,
                     2,
                     {kWhite, kWhite, kRed, kRed},
                     0});

    // PNG: red, black wholly transparent, black half covering, green.
    const std::string rgba = std::string("\xFF\0\0\xFF", 4) + std::string(4, '\0') +
                             std::string("\0\0\0\x80", 4) + std::string("\0\xFF\0\xFF", 4);
    cases.push_back(
        {"an RGBA PNG", Png(4, 1, 8, 6, "", {rgba}), 4, 1, {kRed, kWhite, kHalfGrey, kGreen}, kCube});
    std::string rgba16;
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba16 += std::string(2, rgba[i]);
    cases.push_back({"an RGBA PNG of 16 bits",
                     Png(4, 1, 16, 6, "", {rgba16}),
                     4,
                     1,
                     {kRed, kWhite, kHalfGrey, kGreen},
                     kCube});
    cases.push_back({"a grey and alpha PNG",
                     Png(3, 1, 8, 4, "", {std::string("\0\xFF\0\0\0\x80", 6)}),
                     3,
                     1,
                     {kBlack, kWhite, kHalfGrey},
                     1});
    cases.push_back({"a palette PNG with transparent entries",
                     Png(3, 1, 8, 3,
                         png_file::Chunk("PLTE", std::string("\xFF\0\0\0\0\xFF\0\0\0", 9)) +
                             png_file::Chunk("tRNS", std::string("\0\xFF\x80", 3)),
                         {std::string("\0\1\2", 3)}),
                     3,
                     1,
                     {kWhite, kBlue, kHalfGrey},
                     1});
    cases.push_back({"a grey PNG whose black is transparent",
                     Png(3, 1, 8, 0, png_file::Chunk("tRNS", Be16(0)), {std::string("\0\x80\0", 3)}),
                     3,
                     1,
                     {kWhite, {128, 128, 128}, kWhite},
                     0});
    cases.push_back({"a 1-bit grey PNG whose black is transparent",
                     Png(8, 1, 1, 0, png_file::Chunk("tRNS", Be16(0)), {std::string("\x0F", 1)}), 8, 1,
                     std::vector<Rgb>(8, kWhite), 0});
    cases.push_back({"a 16-bit RGB PNG of a transparent colour",
                     Png(2, 1, 16, 2, png_file::Chunk("tRNS", Be16(0x1234) + Be16(0) + Be16(0)),
                         {std::string("\x12\x34\0\0\0\0\x12\x35\0\0\0\0", 12)}),
                     2,
                     1,
                     {kWhite, {18, 0, 0}},
                     kCube});
    // TIFF: the same pixels, alpha not multiplied in: read row by row, and
    // read whole through libtiff's RGBA (grey and alpha).
    cases.push_back(
        {"an RGBA TIFF", TiffWithAlpha(4, 1, 4, rgba), 4, 1, {kRed, kWhite, kHalfGrey, kGreen}, kCube});
    cases.push_back({"a grey and alpha TIFF",
                     TiffWithAlpha(3, 1, 2, std::string("\0\xFF\0\0\0\x80", 6)),
                     3,
                     1,
                     {kBlack, kWhite, kHalfGrey},
                     kCube});
    return cases;
}

TEST(RasterForms, EachFormOpensWithItsColoursAndTransparencyOverThePaper)
{
    for (const Opens& c : OpeningCases())
    {
        SCOPED_TRACE(c.what);
        int status = 0, width = 0, height = 0;
        std::string error;
        const std::vector<Rgb> pixels = Pixels(c.bytes, status, error, width, height);
        ASSERT_FALSE(pixels.empty()) << status << " " << error;
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_TRUE(Near(pixels, c.pixels, c.within)) << Text(pixels) << " for " << Text(c.pixels);
    }
}

struct Refused
{
    const char* what;
    std::string bytes;
    int status;
};

TEST(RasterForms, MalformedBitmapsAreRefusedWithTheirStatus)
{
    const std::string four = Entries({kWhite, kRed, kGreen, kBlue});
    const std::string pixels = Le(0x00FF0000) + Le(0x000000FF);
    const std::vector<Refused> cases = {
        {"a mask whose bits do not run together",
         Bmp({40, 2, 1, 32, 3, {0xF0F000, 0xFF00, 0xFF}, "", 0, pixels}), crvraster::kRasterCorrupt},
        {"a mask past 16 bits", Bmp({40, 2, 1, 16, 3, {0x1F0000, 0x07E0, 0x1F}, "", 0, pixels}),
         crvraster::kRasterCorrupt},
        {"masks cut off", Bmp({40, 2, 1, 32, 3, {}, "", 0, ""}).substr(0, 14 + 40 + 6),
         crvraster::kRasterCorrupt},
        {"pixels before the masks' end",
         []
         {
             std::string b = Bmp({40, 1, 1, 32, 3, {0xFF0000, 0xFF00, 0xFF}, "", 0, Le(0)});
             b[10] = char(14 + 40);
             return b;
         }(),
         crvraster::kRasterCorrupt},
        {"masks of 8 bits a pixel", Bmp({40, 4, 1, 8, 3, {0xE0, 0x1C, 0x03}, four, 4, Le(0)}),
         crvraster::kRasterUnsupported},
        {"runs of 8 bits at 4 bits a pixel",
         Bmp({40, 2, 1, 4, 1, {}, four, 4, std::string("\x02\x01\x00\x01", 4)}),
         crvraster::kRasterUnsupported},
        {"runs stored top row first", Bmp({40, 2, -1, 8, 1, {}, four, 4, std::string("\x02\x01\x00\x01", 4)}),
         crvraster::kRasterCorrupt},
        {"runs ending before the end of the bitmap",
         Bmp({40, 4, 2, 8, 1, {}, four, 4, std::string("\x04\x01\x00", 3)}), crvraster::kRasterCorrupt},
        {"pixels as they stand cut off",
         Bmp({40, 8, 1, 8, 1, {}, four, 4, std::string("\x00\x06\x01\x02", 4)}), crvraster::kRasterCorrupt},
        {"a step cut off", Bmp({40, 8, 1, 8, 1, {}, four, 4, std::string("\x00\x02\x01", 3)}),
         crvraster::kRasterCorrupt},
        {"runs of more pixels than are read whole",
         Bmp({40, 8192, 4096, 8, 1, {}, four, 4, std::string("\0\1", 2)}), crvraster::kRasterUnsupported},
        {"an OS/2 header cut off", Bmp({12, 1, 1, 24, 0, {}, "", 0, ""}).substr(0, 20),
         crvraster::kRasterCorrupt},
        {"an OS/2 palette cut off",
         Bmp({12, 1, 1, 8, 0, {}, Entries({kWhite, kRed}, true), 0, std::string(4, '\0')}),
         crvraster::kRasterCorrupt},
        {"a header of 64 bytes", Bmp({64, 1, 1, 24, 0, {}, "", 0, std::string(4, '\0')}),
         crvraster::kRasterUnsupported},
        {"16-bit pixels cut short", Bmp({40, 4, 2, 16, 0, {}, "", 0, std::string(12, '\0')}),
         crvraster::kRasterCorrupt},
    };
    for (const Refused& c : cases)
    {
        SCOPED_TRACE(c.what);
        int status = 0, width = 0, height = 0;
        std::string error;
        EXPECT_TRUE(Pixels(c.bytes, status, error, width, height).empty());
        EXPECT_EQ(status, c.status) << error;
        EXPECT_FALSE(error.empty());
    }
}

// Restores the readers' working memory to the kernel's budget.
struct WorkingBytes
{
    explicit WorkingBytes(int64_t bytes) { crvraster::SetRasterWorkingBytes(bytes); }
    ~WorkingBytes() { crvraster::SetRasterWorkingBytes(-1); }
};

// A progressive JPEG's coefficients (two bytes each of 64 a block of each
// component) are held whole: within the budget the picture opens, past it
// it is too large, and a baseline one needs none of it.
TEST(RasterForms, AProgressiveJpegOpensWithinTheBudgetAndIsTooLargePastIt)
{
    const int width = 640, height = 480;
    const int64_t coefficients = int64_t(width / 8) * (height / 8) * 64 * 2 * 3;
    const std::string progressive = Jpeg(width, height, true), baseline = Jpeg(width, height, false);
    struct Case
    {
        const char* what;
        const std::string& bytes;
        int64_t budget;
        int status; // 0: opens
    };
    const Case cases[] = {
        {"progressive, the budget twice its coefficients", progressive, 2 * coefficients, 0},
        {"progressive, the budget below its coefficients", progressive, coefficients - 1,
         crvraster::kRasterTooLarge},
        {"progressive, the kernel's budget", progressive, -1, 0},
        {"baseline, the budget below its coefficients", baseline, coefficients / 4, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        WorkingBytes budget(c.budget);
        int status = 0, w = 0, h = 0;
        std::string error;
        const std::vector<Rgb> pixels = Pixels(c.bytes, status, error, w, h);
        if (c.status != 0)
        {
            EXPECT_TRUE(pixels.empty());
            EXPECT_EQ(status, c.status) << error;
            continue;
        }
        ASSERT_EQ(pixels.size(), size_t(width) * height) << status << " " << error;
        EXPECT_TRUE(Near({pixels.front(), pixels.back()}, {{0, 102, 204}, {0, 102, 204}}, kCube))
            << Text({pixels.front(), pixels.back()});
    }
}

// Through the kernel, past the budget the picture is out of image cache
// space (load code 5), not corrupt.
TEST(RasterForms, AProgressiveJpegPastTheBudgetIsOutOfImageCacheSpace)
{
    WorkingBytes budget(1 << 20);
    CDriverSession session;
    const std::string path = session.Path("progressive.jpg");
    const std::string bytes = Jpeg(640, 480, true);
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    CRecordingTables tables;
    VuiHandle viewport = 0;
    int load = -1;
    EXPECT_EQ(session.Attach(path, viewport, tables, load), 6);
    EXPECT_EQ(load, crvraster::kRasterTooLarge) << StandInKernelLastMessage();
}

} // namespace forms
} // namespace
