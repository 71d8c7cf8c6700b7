// The raster driver through the kernel: each format and depth opens as a
// document and paints its pixels through the run slots, gives the same
// rows as scanlines in storage mode, and hostile files are refused with a
// load code.

#include "driver_test_support.h"
#include "document_model.h"
#include "png_file.h"
#include "raster_reader.h"

#include <gtest/gtest.h>

#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <span>
#include <unistd.h>

namespace
{

// Pixels by character: X ink, r g b k red green blue black, . nothing drawn (background).
struct Picture
{
    const char* file;
    int page;
    int dpi;
    std::vector<std::string> rows;
};

const Picture kPictures[] = {
    {"bilevel.png", 0, 300, {"................", "..XXXX..........", "XXXXXXXXXXXXXXXX", "...............X"}},
    {"palette.png", 0, 200, {"rrggbbbb", "bbbbbbbb"}},
    {"rgb.png", 0, 200, {"r.kb", "bk.r"}},
    {"red.jpg", 0, 150, std::vector<std::string>(16, std::string(16, 'r'))},
    {"scan.tif", 0, 200, {"................................", "........XXXXXXXXXXXXXXXX........", std::string(32, 'X')}},
    {"scan.tif", 1, 200, {"XXXX............", "................"}},
    {"scan.cal", 0, 200, {"................................", "........XXXXXXXXXXXXXXXX........", std::string(32, 'X')}},
    {"bilevel-1.bmp", 0, 100, {"................", "..XXXX..........", "XXXXXXXXXXXXXXXX"}},
    {"bilevel-1-topdown.bmp", 0, 100, {"................", "..XXXX..........", "XXXXXXXXXXXXXXXX"}},
    {"palette-4.bmp", 0, 100, {"rrggb", "bbbbb"}},
    {"palette-8.bmp", 0, 100, {"rrggb", "bbbbb"}},
    {"rgb-24.bmp", 0, 100, {"r.k", "bbb"}},
    {"rgb-32.bmp", 0, 100, {"r.k", "bbb"}},
    // Colour masks, the OS/2 header, run lengths; transparent pixels show
    // the paper, half transparent black a grey.
    {"bitfields-alpha.bmp", 0, 72, {"r.?g"}},
    {"os2-core-4.bmp", 0, 200, {".rg", "b.r"}},
    {"palette-rle4.bmp", 0, 72, {"brgbr", "rgrgr"}},
    {"rgba-transparent.png", 0, 200, {"r.bk", "kb.r"}},
    {"palette-transparent.png", 0, 200, {".b?", "?b."}},
};

COLORREF ColourOf(char c)
{
    switch (c)
    {
        case 'r':
            return RGB(255, 0, 0);
        case 'g':
            return RGB(0, 255, 0);
        case 'b':
            return RGB(0, 0, 255);
        default:
            return RGB(0, 0, 0);
    }
}

std::vector<std::string> Picture(const Grid& grid, const CRecordingTables& tables)
{
    std::vector<std::string> rows;
    for (int y = 0; y < grid.h; ++y)
    {
        std::string row;
        for (int x = 0; x < grid.w; ++x)
        {
            int cell = grid.cells[size_t(y * grid.w + x)];
            char c = '?';
            if (cell == -1)
                c = '.';
            for (char k : std::string("rgbk"))
                if (cell != -1 && cell == tables.IndexOf(ColourOf(k)))
                    c = k;
            row += c;
        }
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::string> Expected(const std::vector<std::string>& rows)
{
    std::vector<std::string> out = rows;
    for (auto& row : out)
        for (char& c : row)
            if (c == 'X')
                c = 'k';
    return out;
}

TEST(RasterDriver, EveryFormatPaintsItsPixelsAsADocument)
{
    for (const auto& p : kPictures)
    {
        SCOPED_TRACE(std::string(p.file) + " page " + std::to_string(p.page));
        CDriverSession session;
        std::string path = session.Path(p.file);
        std::filesystem::copy_file(RasterFixture(p.file), path);
        int index = session.Build(path);
        ASSERT_GE(index, 0);
        int width = int(p.rows[0].size()), height = int(p.rows.size());
        VuiHandle viewport = session.NewViewport(width, height);
        CRecordingTables tables;
        vui_set_draw_functions(viewport, tables.draw.data());
        int load = -1, markup = -1;
        ASSERT_EQ(vui_attachDoc(session.kernel, viewport, index, p.page, &load, &markup, ""), 0)
            << load << " " << StandInKernelLastMessage();
        EXPECT_EQ(vui_get_resolution(viewport), p.dpi);
        ASSERT_EQ(session.Parse(viewport, tables), 1);
        Grid grid = PaintRuns(tables, width, height, tables.IndexOf(RGB(255, 255, 255)));
        EXPECT_EQ(grid.outside, 0);
        EXPECT_EQ(Picture(grid, tables), Expected(p.rows));
    }
}

TEST(RasterDriver, AScanOfTwoPagesIsADocumentOfTwoPages)
{
    CDriverSession session;
    std::string path = session.Path("scan.tif");
    std::filesystem::copy_file(RasterFixture("scan.tif"), path);
    CRecordingTables tables;
    VuiHandle viewport = 0;
    int load = -1;
    ASSERT_EQ(session.Attach(path, viewport, tables, load), 0);
    EXPECT_EQ(vui_getPageCount(session.kernel, viewport), 2);
    // The driver's progress reached the host, the last at 100 %.
    int last = -1;
    for (const VuiKernelMessage& message : CTestHost::messages)
        if (message.kind == VUI_MESSAGE_PROGRESS)
            last = message.percent;
    EXPECT_EQ(last, 100);
    EXPECT_EQ(vui_attachPageNumber(session.kernel, viewport, 1, &load, nullptr), 0);
    EXPECT_EQ(vui_get_image_type(viewport, 0), VUI_IMAGE_RASTER);
}

// A scan of two pages replaced by a picture of one after it was opened: a
// page the kernel let go, and one it never read, come from the bytes the
// scan was opened from; when those bytes changed in place they fail with
// the code that says so, never showing the picture.
TEST(RasterDriver, AScansPagesAreReadOnlyFromTheBytesItWasOpenedFrom)
{
    const struct
    {
        const char* what;
        bool inPlace;
    } changes[] = {{"replaced by a rename", false}, {"rewritten in place", true}};
    const struct Picture& first = kPictures[4];  // scan.tif, page 0
    const struct Picture& second = kPictures[5]; // page 1
    ASSERT_EQ(std::string(first.file) + std::string(second.file), "scan.tifscan.tif");
    std::ifstream in(RasterFixture("bilevel.png"), std::ios::binary);
    const std::string picture((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const auto& change : changes)
        for (bool letGo : {true, false})
        {
            SCOPED_TRACE(std::string(change.what) + (letGo ? ", the page let go" : ", the page never read"));
            const CHiddenPageBudget nothing(0);
            CDriverSession session;
            const std::string path = session.Path("scan.tif");
            std::filesystem::copy_file(RasterFixture("scan.tif"), path);
            const int index = session.Build(path);
            ASSERT_GE(index, 0);
            // Shows the page in a viewport of its size: its picture, or the load code.
            const auto show = [&](const struct Picture& page, std::vector<std::string>& rows)
            {
                const int width = int(page.rows[0].size()), height = int(page.rows.size());
                const VuiHandle viewport = session.NewViewport(width, height);
                CRecordingTables tables;
                vui_set_draw_functions(viewport, tables.draw.data());
                int load = -1, markup = -1;
                if (vui_attachDoc(session.kernel, viewport, index, page.page, &load, &markup, "") == 0 &&
                    session.Parse(viewport, tables) == 1)
                    rows = Picture(PaintRuns(tables, width, height, tables.IndexOf(RGB(255, 255, 255))), tables);
                vui_close_viewport(session.kernel, viewport);
                return load;
            };
            std::vector<std::string> rows;
            ASSERT_EQ(show(first, rows), 0) << StandInKernelLastMessage();
            ASSERT_EQ(rows, Expected(first.rows));
            if (letGo)
            {
                // Shown while no viewport shows the first, which goes.
                ASSERT_EQ(show(second, rows), 0) << StandInKernelLastMessage();
                ASSERT_EQ(StandInKernelPageBytes(session.kernel, index, 0), 0);
            }
            if (change.inPlace)
            {
                std::ofstream(path, std::ios::binary | std::ios::in | std::ios::trunc) << picture;
            }
            else
            {
                std::ofstream(path + ".n", std::ios::binary) << picture;
                ASSERT_EQ(std::rename((path + ".n").c_str(), path.c_str()), 0);
            }
            const struct Picture& page = letGo ? first : second;
            rows.clear();
            const int load = show(page, rows);
            if (change.inPlace)
            {
                EXPECT_EQ(load, FF_CHANGED_ON_DISK) << StandInKernelLastMessage();
                EXPECT_TRUE(rows.empty());
            }
            else
            {
                EXPECT_EQ(load, 0) << StandInKernelLastMessage();
                EXPECT_EQ(rows, Expected(page.rows));
            }
        }
}

TEST(RasterDriver, EveryFormatGivesTheSameRowsAsScanlines)
{
    for (const auto& p : kPictures)
    {
        if (p.page != 0)
            continue;
        SCOPED_TRACE(p.file);
        CRecordingStorage storage;
        vui_setstorage(1, &storage);
        vui_setstoragehandle(5);
        ASSERT_EQ(DirectDriver().Run(RasterFixture(p.file)), FF_OK);
        vui_setstorage(0, nullptr);
        // Decoded as the overlay image decodes them.
        crv::Raster raster;
        auto size = storage.Of("SetRasterSize");
        ASSERT_EQ(size.size(), 1u);
        raster.width = size[0]->a;
        raster.height = size[0]->b;
        raster.rowStart.push_back(0);
        auto palette = storage.Of("SetPalette");
        raster.colour = !palette.empty();
        if (raster.colour)
            for (size_t i = 0; i + 2 < palette[0]->entries.size(); i += 3)
                raster.palette.push_back(
                    RGB(palette[0]->entries[i], palette[0]->entries[i + 1], palette[0]->entries[i + 2]));
        std::vector<std::string> rows;
        for (const auto* row : storage.Of("AddScanline"))
        {
            std::string error;
            ASSERT_TRUE(crv::AppendRasterRow(raster, row->bytes.data(), row->bytes.size(), error)) << error;
            std::string pixels(size_t(raster.width), '.');
            std::vector<crv::RasterRun> scratch;
            for (const crv::RasterRun& run : raster.RowRuns(raster.RowsRead() - 1, scratch))
            {
                char c = 'X';
                if (raster.colour)
                {
                    COLORREF colour = raster.palette[size_t(run.index)];
                    c = colour == RGB(255, 255, 255) ? '.' : '?';
                    for (char k : std::string("rgbk"))
                        if (colour == ColourOf(k))
                            c = k;
                }
                for (int x = run.start; x < run.end; ++x)
                    pixels[size_t(x)] = c;
            }
            rows.push_back(pixels);
        }
        std::vector<std::string> expected = p.rows;
        if (raster.colour)
            expected = Expected(expected);
        EXPECT_EQ(rows, expected);
    }
}

std::vector<uint8_t> Bytes(const std::string& file)
{
    std::ifstream in(RasterFixture(file), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// A PNG whose header chunk says another size, its checksum made good.
std::vector<uint8_t> PngOfSize(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> bytes = Bytes("rgb.png");
    auto big = [](uint32_t v) { return std::vector<uint8_t>{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; };
    auto w = big(width), h = big(height);
    std::copy(w.begin(), w.end(), bytes.begin() + 16);
    std::copy(h.begin(), h.end(), bytes.begin() + 20);
    auto crc = big(uint32_t(crc32(0, bytes.data() + 12, 17)));
    std::copy(crc.begin(), crc.end(), bytes.begin() + 29);
    return bytes;
}

TEST(RasterDriver, PixelsNamingEntriesThePaletteLacksTakeItsFirst)
{
    for (const char* file : {"palette-8.bmp", "bilevel-1.bmp"})
    {
        SCOPED_TRACE(file);
        std::vector<uint8_t> bytes = Bytes(file);
        Put32(bytes, 46, 1); // one entry used
        std::string path = (std::filesystem::temp_directory_path() / ("short-palette-" + std::to_string(::getpid()) + ".bmp")).string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        CRecordingStorage storage;
        vui_setstorage(1, &storage);
        EXPECT_EQ(DirectDriver().Run(path), FF_OK);
        vui_setstorage(0, nullptr);
        std::filesystem::remove(path);
        ASSERT_EQ(storage.Of("SetPalette").size(), 1u);
        EXPECT_EQ(storage.Of("SetPalette")[0]->entries.size(), 3u);
        // Every record before the end names entry 0.
        for (const auto* row : storage.Of("AddScanline"))
        {
            for (size_t i = 0; i + 4 < row->bytes.size(); i += 3)
            {
                EXPECT_EQ(row->bytes[i + 2], 0);
            }
        }
    }
}

// A Group 4 scan of that size, its one strip a few bytes.
std::vector<uint8_t> TiffOfSize(uint32_t width, uint32_t height)
{
    const std::string path =
        (std::filesystem::temp_directory_path() / ("tiff-of-size-" + std::to_string(::getpid()) + ".tif")).string();
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    uint8_t strip[16] = {};
    TIFFWriteRawStrip(tiff, 0, strip, sizeof strip);
    TIFFClose(tiff);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    std::filesystem::remove(path);
    return bytes;
}

const uint8_t kSof[] = {0xFF, 0xC0};

TEST(RasterDriver, HostileHeadersAndCutFilesAreRefusedWithALoadCode)
{
    struct Case
    {
        std::string what;
        const char* name;
        std::vector<uint8_t> bytes;
        int load;
    };
    std::vector<Case> cases;
    auto bmp = [](std::function<void(std::vector<uint8_t>&)> change)
    {
        std::vector<uint8_t> bytes = Bytes("palette-8.bmp");
        change(bytes);
        return bytes;
    };
    cases.push_back({"a bitmap too wide", "a.bmp", bmp([](auto& b) { Put32(b, 18, 0x7FFFFFFF); }), 5});
    cases.push_back({"a bitmap of the least height", "a.bmp", bmp([](auto& b) { Put32(b, 22, 0x80000000); }), 5});
    cases.push_back({"a palette of 1000 entries", "a.bmp", bmp([](auto& b) { Put32(b, 46, 1000); }), 11});
    cases.push_back({"pixels past the end", "a.bmp", bmp([](auto& b) { Put32(b, 10, 70); }), 11});
    cases.push_back({"a bitmap cut short", "a.bmp", bmp([](auto& b) { b.resize(b.size() - 3); }), 11});
    cases.push_back({"a bitmap compressed as JPEG", "a.bmp", bmp([](auto& b) { Put32(b, 30, 4); }), 12});
    cases.push_back({"2 bits a pixel", "a.bmp", bmp([](auto& b) { b[28] = 2; }), 12});
    cases.push_back({"16 bits a pixel, the rows cut short", "a.bmp", bmp([](auto& b) { b[28] = 16; }), 11});
    cases.push_back({"a PNG too wide", "a.png", PngOfSize(200000, 2), 5});
    cases.push_back({"a PNG of no width", "a.png", PngOfSize(0, 2), 11});
    auto cut = [](const char* file, size_t keep)
    {
        std::vector<uint8_t> bytes = Bytes(file);
        bytes.resize(std::min(bytes.size(), keep));
        return bytes;
    };
    cases.push_back({"a PNG cut in its pixels", "a.png", cut("palette.png", 60), 11});
    cases.push_back({"a PNG cut in its header", "a.png", cut("palette.png", 20), 11});
    cases.push_back({"a JPEG cut in its pixels", "a.jpg", cut("red.jpg", 500), 11});
    cases.push_back({"a JPEG cut in its header", "a.jpg", cut("red.jpg", 100), 11});
    cases.push_back({"a TIFF cut in its pixels", "a.tif", cut("scan.tif", 200), 11});
    cases.push_back({"a TIFF cut in its header", "a.tif", cut("scan.tif", 6), 11});
    cases.push_back({"a TIFF cut after its first page", "a.tif", cut("scan.tif", 300), 11});
    cases.push_back({"a TIFF cut inside its second directory", "a.tif", cut("scan.tif", 230), 11});
    for (const char* file : {"bilevel.png", "rgb.png", "red.jpg", "scan.tif", "rgb-24.bmp"})
        for (const size_t percent : {10, 50, 90})
        {
            const size_t size = Bytes(file).size();
            cases.push_back({std::string(file) + " cut at " + std::to_string(percent) + " %", file,
                             cut(file, size * percent / 100), 11});
        }
    // A scan that stops after a few bytes under a header of 16,400 x 46,864
    // pixels: the decoder's warning ends the read at the first row.
    cases.push_back({"a JPEG whose data ends at a marker", "a.jpg", Bytes("hit-marker.jpg"), 11});
    auto area = [](const char* file, auto change)
    {
        std::vector<uint8_t> bytes = Bytes(file);
        change(bytes);
        return bytes;
    };
    // 40,000 x 40,000: each side allowed, the area not. Too large is out of
    // image cache space, not damage.
    cases.push_back({"a JPEG too large", "a.jpg", area("red.jpg", [](auto& b)
                     {
                         const size_t sof = size_t(std::search(b.begin(), b.end(), kSof, kSof + 2) - b.begin());
                         b[sof + 5] = b[sof + 7] = 0x9C;
                         b[sof + 6] = b[sof + 8] = 0x40;
                     }), 5});
    cases.push_back({"a TIFF too large", "a.tif", TiffOfSize(40000, 40000), 5});
    cases.push_back({"a PNG too large", "a.png", PngOfSize(40000, 40000), 5});
    cases.push_back({"a bitmap too large", "a.bmp", bmp([](auto& b) { Put32(b, 18, 40000); Put32(b, 22, 40000); }), 5});
    cases.push_back({"an RTL raster", "a.rtl", Bytes("embedded.rtl"), 12});
    cases.push_back({"no format at all", "a.png", {'n', 'o', 'p', 'e'}, 12});
    cases.push_back({"an empty file", "a.png", {}, 12});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CDriverSession session;
        std::string path = session.Path(c.name);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()),
                                                    std::streamsize(c.bytes.size()));
        CRecordingTables tables;
        VuiHandle viewport = 0;
        int load = -1;
        EXPECT_EQ(session.Attach(path, viewport, tables, load), 6);
        EXPECT_EQ(load, c.load) << StandInKernelLastMessage();
        EXPECT_EQ(CTestHost::live, 0);
    }
}

// The rise of the process's resident memory at its peak while the work
// runs, in megabytes; -1 where the system does not let the peak be reset.
long PeakRiseMegabytes(const std::function<void()>& work)
{
    const auto kilobytes = [](const char* field)
    {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind(field, 0) == 0)
                return std::stol(line.substr(std::strlen(field)));
        return -1L;
    };
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5" << std::flush;
    const long before = kilobytes("VmHWM:");
    work();
    return reset && before >= 0 ? (kilobytes("VmHWM:") - before) >> 10 : -1;
}

// A file of the bytes, with a hole of that many (read as zeros, held on no
// disk) before the tail.
void WriteWithHole(const std::string& path, const std::vector<uint8_t>& head, uint64_t hole,
                   const std::vector<uint8_t>& tail)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
    out.seekp(std::streamoff(head.size() + hole));
    out.write(reinterpret_cast<const char*>(tail.data()), std::streamsize(tail.size()));
}

std::vector<uint8_t> Part(const std::vector<uint8_t>& bytes, size_t from, size_t to)
{
    return std::vector<uint8_t>(bytes.begin() + std::ptrdiff_t(from), bytes.begin() + std::ptrdiff_t(to));
}

// Files of well over a gigabyte whose pictures are a few bytes, the rest
// parts the readers do not use (a PNG's private chunk, what follows a
// JPEG's or a TIFF's image, the gap before a bitmap's pixels), cut short, or
// refused from their headers: each opens or is refused as its picture
// alone would be, reading and holding nothing of the rest. (Read whole, a
// file over a gigabyte could not be opened, and one under it was held.)
TEST(RasterDriver, AFilesPartsTheReaderDoesNotUseAreNeitherReadNorHeld)
{
    const uint64_t hole = uint64_t(1200) << 20;
    const std::vector<uint8_t> png = Bytes("bilevel.png");
    const auto big = [](uint32_t v) { return std::vector<uint8_t>{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; };
    // After the signature and the header chunk: a private chunk's length and type.
    std::vector<uint8_t> pngHead = Part(png, 0, 33), cutHead = pngHead;
    for (const auto& part : {big(uint32_t(hole)), std::vector<uint8_t>{'p', 'r', 'V', 't'}})
        pngHead.insert(pngHead.end(), part.begin(), part.end());
    for (const auto& part : {big(0x7FFFFFFF), std::vector<uint8_t>{'p', 'r', 'V', 't'}})
        cutHead.insert(cutHead.end(), part.begin(), part.end());
    std::vector<uint8_t> pngTail = {0, 0, 0, 0}; // the chunk's checksum, unread
    pngTail.insert(pngTail.end(), png.begin() + 33, png.end());
    std::vector<uint8_t> bmp = Bytes("palette-8.bmp"), far = bmp, rle = bmp;
    const uint32_t pixels = uint32_t(bmp[10] | bmp[11] << 8 | bmp[12] << 16 | bmp[13] << 24);
    Put32(far, 10, uint32_t(pixels + hole));
    // The same pixels as runs: five of entry 2 and the end of the row; two
    // of entry 0, two of 1, one of 2 and the end of the bitmap.
    Put32(rle, 30, 1);
    rle.resize(pixels);
    for (uint8_t b : {5, 2, 0, 0, 2, 0, 2, 1, 1, 2, 0, 1})
        rle.push_back(b);
    const struct
    {
        const char* what;
        const char* name;
        const char* picture; // the fixture it shows as, or null when refused
        std::vector<uint8_t> head, tail;
        int status;
    } cases[] = {
        {"a PNG with a private chunk", "a.png", "bilevel.png", pngHead, pngTail, FF_OK},
        {"a PNG cut inside a private chunk", "a.png", nullptr, cutHead, {}, FF_CORRUPT},
        {"a JPEG and what follows its end", "a.jpg", "red.jpg", Bytes("red.jpg"), {1}, FF_OK},
        {"a TIFF and what follows its pages", "a.tif", "scan.tif", Bytes("scan.tif"), {1}, FF_OK},
        {"a bitmap whose pixels lie past a gap", "a.bmp", "palette-8.bmp", Part(far, 0, pixels),
         Part(bmp, pixels, bmp.size()), FF_OK},
        {"a run-length bitmap and what follows its end", "a.bmp", "palette-8.bmp", rle, {1}, FF_OK},
        {"a PNG too large", "a.png", nullptr, PngOfSize(40000, 40000), {1}, FF_OUT_OF_CACHE},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CKernelSession session;
        const std::string path = session.Path(c.name);
        WriteWithHole(path, c.head, hole, c.tail);
        CRecordingStorage storage;
        int status = -1;
        const long rise = PeakRiseMegabytes([&] { status = DirectDriver().RunInStorage(storage, path); });
        std::filesystem::remove(path);
        EXPECT_EQ(status, c.status) << StandInKernelLastMessage();
        if (rise >= 0)
        {
            EXPECT_LT(rise, 64) << "megabytes more at the peak";
        }
        if (!c.picture)
            continue;
        CRecordingStorage alone;
        ASSERT_EQ(DirectDriver().RunInStorage(alone, RasterFixture(c.picture)), FF_OK);
        ASSERT_FALSE(alone.Of("AddScanline").empty());
        ASSERT_EQ(storage.Of("AddScanline").size(), alone.Of("AddScanline").size());
        for (size_t row = 0; row < alone.Of("AddScanline").size(); ++row)
            EXPECT_EQ(storage.Of("AddScanline")[row]->bytes, alone.Of("AddScanline")[row]->bytes) << row;
    }
}

// A picture of rows that break into many runs, or none, as a file the
// raster driver reads: a PNG (zlib by hand) or a Deflate TIFF, of one bit or
// of a palette of 256 entries (the pixels naming the first few).
struct ManyRuns
{
    const char* what;
    const char* name;
    int bits;
    char kind; // c checkerboard, n noise, u uniform
};

uint8_t PixelByte(const ManyRuns& c, int x, int y, std::minstd_rand& random)
{
    if (c.kind == 'c')
        return c.bits == 1 ? uint8_t(y % 2 ? 0xAA : 0x55) : uint8_t((x + y) % 2);
    if (c.kind == 'n')
        return c.bits == 1 ? uint8_t(random()) : uint8_t(random() % 7);
    return 0;
}

void WriteManyRuns(const ManyRuns& c, int side, const std::string& path)
{
    std::minstd_rand random(3);
    const size_t rowBytes = c.bits == 1 ? size_t(side) / 8 : size_t(side);
    if (std::string(c.name).ends_with(".tif"))
    {
        TIFF* tiff = TIFFOpen(path.c_str(), "w");
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, side);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, side);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, c.bits);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 64);
        std::vector<uint16_t> map(256);
        for (size_t i = 0; i < map.size(); ++i)
            map[i] = uint16_t(i * 257);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, c.bits == 1 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_PALETTE);
        if (c.bits == 8)
            TIFFSetField(tiff, TIFFTAG_COLORMAP, map.data(), map.data(), map.data());
        std::vector<uint8_t> row(rowBytes);
        for (int y = 0; y < side; ++y)
        {
            for (size_t x = 0; x < rowBytes; ++x)
                row[x] = PixelByte(c, int(x), y, random);
            TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0);
        }
        TIFFClose(tiff);
        return;
    }
    std::string palette;
    for (int i = 0; i < (c.bits == 1 ? 2 : 256); ++i)
        palette += std::string(3, char(c.bits == 1 ? 255 * i : i));
    std::string raw;
    for (int y = 0; y < side; ++y)
    {
        raw += '\0';
        for (size_t x = 0; x < rowBytes; ++x)
            raw += char(PixelByte(c, int(x), y, random));
    }
    std::ofstream(path, std::ios::binary)
        << png_file::File(uint32_t(side), uint32_t(side), c.bits, 3, png_file::Chunk("PLTE", palette), raw, 1);
}

// Whatever its rows hold, a raster takes no more than its pixels packed at
// the file's depth (and a block of room): a row of many runs is kept packed.
TEST(RasterDriver, RastersWhoseRowsBreakIntoManyRunsHoldNoMoreThanTheirPixelsPacked)
{
    const ManyRuns cases[] = {
        {"a one-bit checkerboard PNG", "a.png", 1, 'c'},   {"a palette checkerboard PNG", "a.png", 8, 'c'},
        {"a one-bit checkerboard TIFF", "a.tif", 1, 'c'},  {"a palette checkerboard TIFF", "a.tif", 8, 'c'},
        {"one-bit noise", "a.png", 1, 'n'},                {"palette noise", "a.tif", 8, 'n'},
        {"a uniform one-bit PNG", "a.png", 1, 'u'},        {"a uniform palette TIFF", "a.tif", 8, 'u'},
    };
    const int side = 2048;
    for (const ManyRuns& c : cases)
    {
        SCOPED_TRACE(c.what);
        CDriverSession session;
        std::string path = session.Path(c.name);
        WriteManyRuns(c, side, path);
        CRecordingTables tables;
        VuiHandle viewport = 0;
        int load = -1;
        ASSERT_EQ(session.Attach(path, viewport, tables, load), 0) << load << " " << StandInKernelLastMessage();
        const long long packed = (long long)side * side * c.bits / 8;
        EXPECT_LE(StandInKernelPageBytes(session.kernel, 0, 0), packed + (1 << 20));
        if (c.kind == 'u')
        {
            EXPECT_LT(StandInKernelPageBytes(session.kernel, 0, 0), 1 << 20);
        }
    }
}

// Whatever its rows hold, a raster takes no more than its pixels packed at
// the bits its palette needs, with its row tables and a block of room of
// each kind: rows of runs that each just fit their packed room are kept in
// blocks, not in room grown ahead of them, and a colour scan of a large
// sheet keeps every row.
TEST(RasterRows, ARasterHoldsNoMoreThanItsPixelsPackedWhateverItsRows)
{
    struct Case
    {
        const char* what;
        int width, height;
        int entries; // 0: two colours
        int bits;    // what the palette needs
        // The entry of a pixel (the ink, for two colours); rows repeat every four.
        std::function<uint8_t(int x, int y)> pixel;
    };
    const Case cases[] = {
        {"an E-size sheet scanned in colour at 300 dpi, every pixel another entry", 10800, 14400, 256, 8,
         [](int x, int y) { return uint8_t(x * 37 + y); }},
        {"runs of 24 pixels, which just fit the room of 4 bits", 16384, 4096, 16, 4,
         [](int x, int y) { return uint8_t((x / 24 + y) % 16); }},
        {"rows of runs and packed rows in turn", 12000, 3000, 256, 8,
         [](int x, int y) { return uint8_t(y % 2 ? x / 13 : x * 7); }},
        {"two colours in runs that just fit their room", 32768, 2048, 0, 1,
         [](int x, int y) { return uint8_t((x + 24 * y) % 97 < 48); }},
        {"a checkerboard of a palette of two", 8000, 2000, 2, 1, [](int x, int y) { return uint8_t((x + y) % 2); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        crv::Raster raster;
        raster.width = c.width;
        raster.height = c.height;
        raster.colour = c.entries > 0;
        raster.palette.assign(size_t(c.entries), 0);
        raster.rowStart.push_back(0);
        std::vector<std::vector<uint8_t>> pixels(4), encoded(4);
        for (int y = 0; y < 4; ++y)
        {
            pixels[size_t(y)].assign(raster.colour ? size_t(c.width) : (size_t(c.width) + 7) / 8, 0);
            for (int x = 0; x < c.width; ++x)
            {
                const uint8_t entry = c.pixel(x, y);
                if (raster.colour)
                    pixels[size_t(y)][size_t(x)] = entry;
                else if (entry)
                    pixels[size_t(y)][size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
            }
            if (raster.colour)
                crvraster::EncodeColourRow(pixels[size_t(y)].data(), c.width, encoded[size_t(y)]);
            else
                crvraster::EncodeTwoColourRow(pixels[size_t(y)].data(), c.width, encoded[size_t(y)]);
        }
        for (int y = 0; y < c.height; ++y)
        {
            std::string error;
            const std::vector<uint8_t>& row = encoded[size_t(y % 4)];
            ASSERT_TRUE(crv::AppendRasterRow(raster, row.data(), row.size(), error)) << "row " << y << ": " << error;
        }
        const size_t packedRow = (size_t(c.width) * size_t(c.bits) + 7) / 8 + (raster.colour ? 4 : 0);
        EXPECT_LE(raster.HeldBytes(), size_t(c.height) * (packedRow + 16) + (3 << 20));
        EXPECT_LE(raster.HeldBytes(), raster.MostBytes());
        // The last rows give their pixels back.
        std::vector<crv::RasterRun> scratch;
        for (int y = c.height - 4; y < c.height; ++y)
        {
            std::vector<uint8_t> row(size_t(c.width), 0);
            for (const crv::RasterRun& run : raster.RowRuns(y, scratch))
                for (int x = run.start; x < run.end; ++x)
                    row[size_t(x)] = raster.colour ? uint8_t(run.index) : 1;
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(row[size_t(x)], c.pixel(x, y % 4)) << x << ", " << y;
        }
    }
}

} // namespace

// An image's display list grows from heap blocks into blocks mapped on
// their own and back, keeping every value on the way.
TEST(ImageRoom, ValuesStayAsTheBlocksGrowAndShrink)
{
    std::vector<double, crv::CRoomAllocator<double>> coords;
    const size_t count = (5u << 20) / sizeof(double);
    for (size_t i = 0; i < count; ++i)
        coords.push_back(double(i) * 0.5);
    for (size_t i = 0; i < count; i += 997)
        ASSERT_EQ(coords[i], double(i) * 0.5) << i;
    coords.resize(1000);
    coords.shrink_to_fit();
    for (size_t i = 0; i < coords.size(); ++i)
        ASSERT_EQ(coords[i], double(i) * 0.5) << i;
    std::vector<crv::Primitive, crv::CRoomAllocator<crv::Primitive>> primitives(100000);
    primitives.back().count = 7;
    auto moved = std::move(primitives);
    EXPECT_EQ(moved.back().count, 7u);
}
