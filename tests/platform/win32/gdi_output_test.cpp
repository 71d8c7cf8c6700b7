// What leaves the stand-in: printed pages as PDF files and bitmaps as PNG files.

#include "gdi_test_support.h"

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace
{

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty string, which the aborted-document check below
    // relies on.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int CountPages(const std::string& pdf)
{
    int pages = 0;
    // Each search restarts one past the last match. "/Type /Pages" also begins with "/Type /Page",
    // so a match whose 12 characters spell the Pages tree is skipped.
    for (size_t at = pdf.find("/Type /Page"); at != std::string::npos; at = pdf.find("/Type /Page", at + 1))
    {
        if (pdf.compare(at, 12, "/Type /Pages") != 0)
            ++pages;
    }
    return pages;
}

} // namespace

TEST(GdiPrinting, PagesBecomeAPdfFile)
{
    std::string path = GdiTempPath("gdi-print.pdf");
    // The sizes work as tenths of a millimetre: 2159 x 600 / 254 = 5100 dots and 2794 x 600 / 254
    // = 6600 dots, which is Letter at 600 dpi.
    HDC printer = StandInCreatePrinterDC(path.c_str(), 600, 2159, 2794);
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(GetDeviceCaps(printer, TECHNOLOGY), DT_RASPRINTER);
    EXPECT_EQ(GetDeviceCaps(printer, LOGPIXELSX), 600);
    EXPECT_EQ(GetDeviceCaps(printer, HORZRES), 5100);
    EXPECT_EQ(GetDeviceCaps(printer, VERTRES), 6600);
    EXPECT_NE(GetDeviceCaps(printer, RASTERCAPS) & RC_BITMAP64, 0);
    // Pages are refused until a document is started.
    EXPECT_EQ(StartPage(printer), SP_ERROR) << "no document yet";
    Rectangle(printer, 0, 0, 100, 100); // before a page: nothing to draw on, and no harm

    DOCINFOA info{sizeof(DOCINFOA), "Plan 7", nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(printer, &info), 0);
    EXPECT_EQ(StartDocA(printer, &info), SP_ERROR) << "one document at a time";
    for (int page = 0; page < 2; ++page)
    {
        ASSERT_GT(StartPage(printer), 0);
        Selected pen(printer, CreatePen(PS_SOLID, 20, RGB(255, 0, 0)));
        Rectangle(printer, 600, 600, 3000, 2000);
        Ellipse(printer, 600, 2500, 3000, 4000);
        MoveToEx(printer, 0, 0, nullptr);
        LineTo(printer, 5100, 6600);
        Selected font(printer, CreateFontA(-120, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial"));
        TextOutA(printer, 600, 4500, "Printed page", 12);
        const uint32_t pixels[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
        BITMAPINFO bmi{};
        // A positive height of 2 makes this a bottom-up 2 x 2 image.
        bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        StretchDIBits(printer, 3500, 600, 1000, 1000, 0, 0, 2, 2, pixels, &bmi, DIB_RGB_COLORS, SRCCOPY);
        ASSERT_GT(EndPage(printer), 0);
    }
    ASSERT_GT(EndDoc(printer), 0);
    std::string pdf = ReadFile(path);
    EXPECT_EQ(pdf.compare(0, 5, "%PDF-"), 0);
    EXPECT_EQ(CountPages(pdf), 2);
    // Letter is 8.5 x 11 inches, which at 72 points per inch is 612 x 792.
    EXPECT_NE(pdf.find("/MediaBox [ 0 0 612 792 ]"), std::string::npos) << "Letter in points";
    std::remove(path.c_str());

    // The document's own output file wins; an aborted document leaves none.
    std::string other = GdiTempPath("gdi-print-other.pdf");
    // lpszOutput names a different path, and it takes precedence over the one the context was
    // created with.
    DOCINFOA named{sizeof(DOCINFOA), "Plan 8", other.c_str(), nullptr, 0};
    ASSERT_GT(StartDocA(printer, &named), 0);
    StartPage(printer);
    EXPECT_GT(AbortDoc(printer), 0);
    // Since ReadFile gives an empty string for a missing file, this shows the aborted document
    // wrote nothing.
    EXPECT_TRUE(ReadFile(other).empty());
    DeleteDC(printer);
}

TEST(GdiPrinting, WinspoolContextsFollowTheDeviceMode)
{
    DEVMODEA mode{};
    mode.dmSize = sizeof(mode);
    mode.dmFields = DM_PAPERSIZE | DM_ORIENTATION | DM_PRINTQUALITY;
    mode.dmPaperSize = DMPAPER_A4;
    mode.dmOrientation = DMORIENT_LANDSCAPE;
    mode.dmPrintQuality = 300;
    HDC printer = CreateDCA("WINSPOOL", "Any printer", nullptr, &mode);
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(GetDeviceCaps(printer, LOGPIXELSY), 300);
    // A4 landscape at 300 dpi gives 297 mm x 300 / 25.4 = 3507.9, rounded to 3508, across and 210
    // mm x 300 / 25.4 = 2480.3, rounded to 2480, down; HORZSIZE reports the 297 mm width.
    EXPECT_EQ(GetDeviceCaps(printer, HORZRES), 3508);
    EXPECT_EQ(GetDeviceCaps(printer, VERTRES), 2480);
    EXPECT_EQ(GetDeviceCaps(printer, HORZSIZE), 297);
    HDC memory = CreateCompatibleDC(printer);
    EXPECT_EQ(GetDeviceCaps(memory, LOGPIXELSX), 300) << "a memory context takes its device's resolution";
    DeleteDC(memory);
    DeleteDC(printer);
}

TEST(GdiPng, BitmapsOfEveryDepthBecomePictures)
{
    std::vector<RGBQUAD> table(256, RGBQUAD{0, 0, 0, 0});
    // RGBQUAD stores blue, green, red, so entry 7 is red 30, green 20, blue 10.
    table[7] = {10, 20, 30, 0};
    for (int bpp : {32, 24, 8, 1})
    {
        SCOPED_TRACE(testing::Message() << bpp << " bpp");
        // The 8 bpp case is bottom-up and uses the table, while the other depths are top-down, so
        // both row orders get written.
        Dib dib(5, 4, bpp, bpp != 8, bpp == 8 ? table : std::vector<RGBQUAD>{});
        dib.Clear(0);
        // Each depth writes the same colour, red 30, green 20, blue 10, at (3,1): as table index
        // 7, as the packed value 0x1E140A, or, at 1 bpp, as index 1, which is expected to come out
        // white.
        dib.Put(3, 1, bpp == 8 ? 7 : bpp == 1 ? 1 : 0x1E140A);
        std::string path = GdiTempPath("gdi-picture.png");
        ASSERT_TRUE(StandInWriteBitmapPng(dib.bitmap, path.c_str()));
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
        image.format = PNG_FORMAT_RGB;
        std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
        EXPECT_EQ(image.width, 5u);
        EXPECT_EQ(image.height, 4u);
        // The offset is (row 1 x 5 + column 3) x 3 bytes, since the pixels are read back as packed
        // RGB.
        const uint8_t* p = rgb.data() + (1 * 5 + 3) * 3;
        if (bpp == 1)
            EXPECT_EQ(p[0] + p[1] + p[2], 3 * 255);
        else
        {
            EXPECT_EQ(p[0], 30);
            EXPECT_EQ(p[1], 20);
            EXPECT_EQ(p[2], 10);
        }
        // Pixel (0,0) was cleared, so its red byte must be 0.
        EXPECT_EQ(rgb[0], 0);
        std::remove(path.c_str());
    }
    EXPECT_FALSE(StandInWriteBitmapPng(nullptr, "/tmp/never.png"));
}

// The picture files are byte for byte what libpng's simplified writer makes
// of the same pixels, whatever the rows hold and whichever filters win.
TEST(GdiPng, FilesAreThoseOfLibpngsOwnWriter)
{
    struct Case
    {
        const char* what;
        int width;
        int height;
        int bpp;
        uint32_t (*pixel)(int x, int y);
    };
    static const Case cases[] = {
        {"noise", 97, 61, 32,
         [](int x, int y) { return uint32_t((x * 2654435761u) ^ (y * 40503u) ^ (x * y * 97u)) & 0xFFFFFF; }},
        {"across", 203, 40, 32, [](int x, int) { return uint32_t(x * 3 % 256) * 0x010101u; }},
        {"down", 40, 203, 32, [](int, int y) { return uint32_t(y * 5 % 256) << 8 | 0x800000u; }},
        {"slope", 150, 150, 32, [](int x, int y) { return uint32_t((x + 2 * y) % 256) << 16 | uint32_t(x * y % 256); }},
        {"drawing", 640, 480, 32,
         [](int x, int y) { return (x % 37 == 0 || y % 23 == 0 || x == y) ? 0x000000u : 0xFFFFFFu; }},
        {"flat", 33, 17, 32, [](int, int) { return 0x7F80FFu; }},
        {"bottom-up", 31, 29, 24, [](int x, int y) { return uint32_t(x * 8 + y) * 0x010203u & 0xFFFFFF; }},
        {"one row", 9, 1, 32, [](int x, int) { return uint32_t(x) * 0x1C1C1Cu; }},
        {"one column", 1, 9, 32, [](int, int y) { return uint32_t(y) * 0x1C1C1Cu; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Only the 24 bpp case is bottom-up, so the writer has to flip the rows to match the
        // top-first reference.
        Dib dib(c.width, c.height, c.bpp, c.bpp == 32);
        std::vector<uint8_t> rgb;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
            {
                const uint32_t value = c.pixel(x, y);
                dib.Put(x, y, value);
                // The reference is built top row first in R, G, B order, which is what
                // PNG_FORMAT_RGB with a zero row stride expects.
                rgb.insert(rgb.end(), {uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)});
            }
        const std::string ours = GdiTempPath("gdi-ours.png"), theirs = GdiTempPath("gdi-theirs.png");
        ASSERT_TRUE(StandInWriteBitmapPng(dib.bitmap, ours.c_str()));
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = png_uint_32(c.width);
        image.height = png_uint_32(c.height);
        image.format = PNG_FORMAT_RGB;
        // A row stride of 0 tells libpng's simplified writer that the rows are packed at width x 3
        // bytes.
        ASSERT_TRUE(png_image_write_to_file(&image, theirs.c_str(), 0, rgb.data(), 0, nullptr));
        png_image_free(&image);
        const std::string written = ReadFile(ours);
        EXPECT_FALSE(written.empty());
        // The whole file, headers and compressed data alike, must match byte for byte.
        EXPECT_TRUE(written == ReadFile(theirs));
        std::remove(ours.c_str());
        std::remove(theirs.c_str());
    }
}
