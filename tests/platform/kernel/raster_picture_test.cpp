// One two-colour picture written in every form the raster driver reads (a
// bitmap either way up and either palette order, PNG of grey or of a
// palette of any depth, TIFF plain, packed and Group 4) draws the same
// pixels through the kernel's run slots at every zoom and orientation, each
// file with a resolution of its own as programs write them; and magnified,
// each of its pixels is a square of the zoom's size.

#include "driver_test_support.h"
#include "png_file.h"

#include <gtest/gtest.h>

#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace
{
// Named: the kernel tests are built as one unit.
namespace pictures
{

// A byte a pixel, 1 for black.
struct Picture
{
    const char* what;
    int width = 0, height = 0;
    std::vector<uint8_t> ink;
    bool At(int x, int y) const { return ink[size_t(y) * size_t(width) + size_t(x)] != 0; }
};

Picture Checkerboard(int width, int height)
{
    Picture p{"a checkerboard", width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.ink.push_back(uint8_t((x + y) % 2));
    return p;
}

// Lines of text-like marks, a rule each way and specks.
Picture Scan(int width, int height)
{
    Picture p{"a scan", width, height, {}};
    std::mt19937 random(11);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.ink.push_back(uint8_t((y % 13 < 8 && (x / 3 + y / 13) % 7 < 3 && (x * 7 + y) % 5 != 0) ||
                                    y == height / 2 || x == width / 3 || random() % 53 == 0));
    return p;
}

using png_file::BigEndian;

std::string LittleEndian(uint32_t v, int bytes = 4)
{
    std::string s;
    for (int i = 0; i < bytes; ++i)
        s += char(v >> (8 * i));
    return s;
}

uint32_t PerMetre(int dpi)
{
    return uint32_t(dpi / 0.0254 + 0.5);
}

// A row at 1, 2, 4 or 8 bits a pixel, the first pixel in the most
// significant bits, black as the entry given and white as the other.
std::string PackedRow(const Picture& p, int y, int bits, int black, size_t stride)
{
    std::string row(stride, '\0');
    const int perByte = 8 / bits;
    for (int x = 0; x < p.width; ++x)
    {
        const int entry = p.At(x, y) ? black : 1 - black;
        char& byte = row[size_t(x / perByte)];
        byte = char(uint8_t(byte) | entry << (8 - bits * (x % perByte + 1)));
    }
    return row;
}

struct BmpForm
{
    int bits;
    bool topDown;
    bool blackFirst;
};

std::string Bmp(const Picture& p, const BmpForm& form, int dpi)
{
    const size_t stride = (size_t(p.width) * size_t(form.bits) + 31) / 32 * 4;
    const uint32_t offset = 14 + 40 + 2 * 4;
    std::string file = "BM" + LittleEndian(uint32_t(offset + stride * size_t(p.height))) + LittleEndian(0) +
                       LittleEndian(offset);
    file += LittleEndian(40) + LittleEndian(uint32_t(p.width)) +
            LittleEndian(uint32_t(form.topDown ? -p.height : p.height)) + LittleEndian(1, 2) +
            LittleEndian(uint32_t(form.bits), 2) + LittleEndian(0) +
            LittleEndian(uint32_t(stride * size_t(p.height))) + LittleEndian(dpi ? PerMetre(dpi) : 0) +
            LittleEndian(dpi ? PerMetre(dpi) : 0) + LittleEndian(2) + LittleEndian(0);
    const std::string black("\0\0\0\0", 4), white("\xFF\xFF\xFF\0", 4);
    file += form.blackFirst ? black + white : white + black;
    for (int row = 0; row < p.height; ++row)
        file += PackedRow(p, form.topDown ? row : p.height - 1 - row, form.bits, form.blackFirst ? 0 : 1, stride);
    return file;
}

struct PngForm
{
    int bits;
    bool palette; // else grey, black 0
    bool blackFirst;
};

std::string Png(const Picture& p, const PngForm& form, int dpi)
{
    const bool blackFirst = !form.palette || form.blackFirst;
    std::string chunks;
    if (form.palette)
        chunks += png_file::Chunk("PLTE", blackFirst ? std::string(3, '\0') + std::string(3, '\xFF')
                                                     : std::string(3, '\xFF') + std::string(3, '\0'));
    if (dpi)
        chunks += png_file::Chunk("pHYs", BigEndian(PerMetre(dpi)) + BigEndian(PerMetre(dpi)) + std::string(1, '\1'));
    std::string rows;
    const size_t stride = (size_t(p.width) * size_t(form.bits) + 7) / 8;
    for (int y = 0; y < p.height; ++y)
        rows += '\0' + PackedRow(p, y, form.bits, blackFirst ? 0 : 1, stride);
    return png_file::File(uint32_t(p.width), uint32_t(p.height), form.bits, form.palette ? 3 : 0, chunks, rows, 9);
}

struct TiffForm
{
    uint16_t photometric; // white is zero, black is zero, or a palette black first
    uint16_t compression;
};

void WriteTiff(const Picture& p, const TiffForm& form, int dpi, const std::string& path)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, p.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, p.height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, form.compression);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, form.photometric);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, float(dpi));
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, float(dpi));
    uint16_t map[2] = {0, 0xFFFF};
    if (form.photometric == PHOTOMETRIC_PALETTE)
        TIFFSetField(tiff, TIFFTAG_COLORMAP, map, map, map);
    const size_t stride = (size_t(p.width) + 7) / 8;
    for (int y = 0; y < p.height; ++y)
    {
        std::string row = PackedRow(p, y, 1, form.photometric == PHOTOMETRIC_MINISWHITE ? 1 : 0, stride);
        ASSERT_EQ(TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0), 1);
    }
    TIFFClose(tiff);
}

struct Form
{
    const char* what;
    const char* name;
    std::function<void(const Picture&, const std::string&)> write;
};

// Resolutions as programs write them: none (the kernel takes 200 dpi), 72,
// 300 and 400, and ones whose inches are no binary fraction.
std::vector<Form> Forms()
{
    auto file = [](const std::string& bytes, const std::string& path)
    { std::ofstream(path, std::ios::binary) << bytes; };
    auto bmp = [file](BmpForm form, int dpi)
    { return [=](const Picture& p, const std::string& path) { file(Bmp(p, form, dpi), path); }; };
    auto png = [file](PngForm form, int dpi)
    { return [=](const Picture& p, const std::string& path) { file(Png(p, form, dpi), path); }; };
    auto tiff = [](TiffForm form, int dpi)
    { return [=](const Picture& p, const std::string& path) { WriteTiff(p, form, dpi, path); }; };
    return {
        {"a 1-bit grey PNG at 300 dpi", "a.png", png({1, false, true}, 300)},
        {"a 1-bit bitmap, bottom-up, black first, of no resolution", "a.bmp", bmp({1, false, true}, 0)},
        {"a 1-bit bitmap, top-down, white first, at 72 dpi", "a.bmp", bmp({1, true, false}, 72)},
        {"a 1-bit bitmap at 300 dpi", "a.bmp", bmp({1, false, true}, 300)},
        {"a 1-bit palette PNG, white first, at 96 dpi", "a.png", png({1, true, false}, 96)},
        {"an 8-bit two-colour palette PNG at 150 dpi", "a.png", png({8, true, true}, 150)},
        {"a 2-bit two-colour palette PNG, white first, of no resolution", "a.png", png({2, true, false}, 0)},
        {"a 4-bit two-colour palette bitmap, white first, at 600 dpi", "a.bmp", bmp({4, false, false}, 600)},
        {"an 8-bit two-colour palette bitmap at 300 dpi", "a.bmp", bmp({8, true, true}, 300)},
        {"a TIFF, white zero, at 300 dpi", "a.tif", tiff({PHOTOMETRIC_MINISWHITE, COMPRESSION_NONE}, 300)},
        {"a packed TIFF, black zero, at 254 dpi", "a.tif", tiff({PHOTOMETRIC_MINISBLACK, COMPRESSION_PACKBITS}, 254)},
        {"a Group 4 TIFF at 400 dpi", "a.tif", tiff({PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4}, 400)},
        {"a 1-bit palette TIFF at 300 dpi", "a.tif", tiff({PHOTOMETRIC_PALETTE, COMPRESSION_LZW}, 300)},
    };
}

// How the picture is looked at; zoom 0 fits it to a window of 331 x 247.
struct View
{
    int mode;
    int orientation;
    double zoom;
};

// The pixels the kernel draws of the file in the view, a row a line: 'k'
// black, '.' nothing; the window a few pixels larger than the picture.
std::vector<std::string> Drawn(CDriverSession& session, int index, const Picture& p, const View& view)
{
    const bool turned = view.orientation % 2 == 1;
    const int pictureWidth = turned ? p.height : p.width, pictureHeight = turned ? p.width : p.height;
    const int width = view.zoom == 0 ? 331 : int(pictureWidth * view.zoom) + 7;
    const int height = view.zoom == 0 ? 247 : int(pictureHeight * view.zoom) + 4;
    VuiHandle viewport = session.NewViewport(width, height);
    CRecordingTables tables;
    int load = -1;
    EXPECT_EQ(session.Show(viewport, index, tables, &load), 0) << load << " " << StandInKernelLastMessage();
    vui_set_draw_mode(viewport, view.mode);
    vui_set_orient(viewport, view.orientation);
    vui_zoom_extents(viewport);
    if (view.zoom != 0)
    {
        vui_zoom_in(viewport, view.zoom / vui_get_zoom_absolute(viewport));
        EXPECT_NEAR(vui_get_zoom_absolute(viewport), view.zoom, 1e-9);
    }
    EXPECT_EQ(session.Parse(viewport, tables), 1);
    const Grid grid = PaintRuns(tables, width, height, tables.IndexOf(RGB(255, 255, 255)));
    EXPECT_EQ(grid.outside, 0);
    const int black = tables.IndexOf(RGB(0, 0, 0));
    std::vector<std::string> rows(size_t(height), std::string(size_t(width), '.'));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const int cell = grid.cells[size_t(y) * size_t(width) + size_t(x)];
            if (cell != -1)
                rows[size_t(y)][size_t(x)] = cell == black ? 'k' : '?';
        }
    vui_close_viewport(session.kernel, viewport);
    return rows;
}

int Differences(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    if (a.size() != b.size())
        return -1;
    int count = 0;
    for (size_t y = 0; y < a.size(); ++y)
    {
        if (a[y].size() != b[y].size())
            return -1;
        for (size_t x = 0; x < a[y].size(); ++x)
            count += a[y][x] != b[y][x];
    }
    return count;
}

// Whether the drawing is the picture upright with each pixel a square of
// zoom pixels, its corner within the margin of the window's corner.
bool PixelsAreSquares(const std::vector<std::string>& drawn, const Picture& p, int zoom)
{
    for (int top = 0; top <= 4; ++top)
        for (int left = 0; left <= 7; ++left)
        {
            bool same = true;
            for (int y = 0; same && y < int(drawn.size()); ++y)
                for (int x = 0; same && x < int(drawn[size_t(y)].size()); ++x)
                {
                    const int u = x - left, v = y - top;
                    const bool ink = u >= 0 && v >= 0 && u < p.width * zoom && v < p.height * zoom &&
                                     p.At(u / zoom, v / zoom);
                    same = (drawn[size_t(y)][size_t(x)] == 'k') == ink;
                }
            if (same)
                return true;
        }
    return false;
}

// Draws the picture in every form in each view: every form as the first.
void EveryFormDrawsAlike(const Picture& picture, const std::vector<View>& views)
{
    CDriverSession session;
    std::vector<std::string> names;
    std::vector<int> indexes;
    for (const Form& form : Forms())
    {
        const std::string path = session.Path(std::to_string(indexes.size()) + "-" + form.name);
        form.write(picture, path);
        indexes.push_back(session.Build(path));
        ASSERT_GE(indexes.back(), 0) << form.what;
        names.push_back(form.what);
    }
    for (const View& view : views)
    {
        SCOPED_TRACE("draw mode " + std::to_string(view.mode) + ", orientation " + std::to_string(view.orientation) +
                     ", zoom " + std::to_string(view.zoom));
        const std::vector<std::string> first = Drawn(session, indexes[0], picture, view);
        // Full draw keeps ink however small (sampling may miss every black square).
        if (view.mode == VUI_DRAW_MODE_FULL)
        {
            ASSERT_TRUE(std::any_of(first.begin(), first.end(),
                                    [](const std::string& row) { return row.find('k') != std::string::npos; }));
        }
        for (size_t i = 1; i < indexes.size(); ++i)
            EXPECT_EQ(Differences(Drawn(session, indexes[i], picture, view), first), 0) << names[i];
    }
}

std::vector<View> AllViews()
{
    std::vector<View> views;
    for (int mode : {VUI_DRAW_MODE_FULL, VUI_DRAW_MODE_SAMPLE, VUI_DRAW_MODE_GRAY})
        for (double zoom : {0.25, 1.0, 2.0, 8.0, 0.0})
            views.push_back({mode, 0, zoom});
    // Turned, in the mode a raster opens in.
    for (int orientation : {1, 2, 3})
        for (double zoom : {0.25, 2.0, 0.0})
            views.push_back({VUI_DRAW_MODE_FULL, orientation, zoom});
    return views;
}

} // namespace pictures

TEST(RasterPicture, ACheckerboardDrawsAlikeInEveryForm)
{
    pictures::EveryFormDrawsAlike(pictures::Checkerboard(37, 29), pictures::AllViews());
}

TEST(RasterPicture, AScanDrawsAlikeInEveryForm)
{
    pictures::EveryFormDrawsAlike(pictures::Scan(73, 57), pictures::AllViews());
}

// Magnified, a two-colour raster draws each pixel as a square of the zoom's
// size in every draw mode: full draw does not widen its ink by a pixel.
TEST(RasterPicture, MagnifiedPixelsAreSquaresOfTheZoomsSize)
{
    for (const pictures::Picture& picture : {pictures::Checkerboard(37, 29), pictures::Scan(73, 57)})
    {
        CDriverSession session;
        const std::string path = session.Path("a.png");
        pictures::Forms()[0].write(picture, path);
        const int index = session.Build(path);
        ASSERT_GE(index, 0);
        for (int mode : {VUI_DRAW_MODE_FULL, VUI_DRAW_MODE_SAMPLE, VUI_DRAW_MODE_GRAY})
            for (int zoom : {1, 2, 3, 8})
            {
                SCOPED_TRACE(std::string(picture.what) + ", draw mode " + std::to_string(mode) + ", zoom " +
                             std::to_string(zoom));
                EXPECT_TRUE(pictures::PixelsAreSquares(
                    pictures::Drawn(session, index, picture, {mode, 0, double(zoom)}), picture, zoom));
            }
    }
}

} // namespace
