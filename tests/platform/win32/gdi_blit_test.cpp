// Block transfers: ternary raster operations, colour conversions, stretching
// and DIB transfers.

#include "gdi_test_support.h"

#include <climits>
#include <cstdint>

namespace
{

// Sums the areas of the rectangles GetRegionData returns. GDI region rectangles do not overlap, so
// the sum is the region's area in pixels, e.g. 175 for two 10×10 squares sharing a 5×5 corner.
int Area(HRGN rgn)
{
    // With a null buffer the call returns only the byte count needed, which sizes the buffer for
    // the second call.
    DWORD size = GetRegionData(rgn, 0, nullptr);
    std::vector<uint8_t> buffer(size);
    auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
    GetRegionData(rgn, size, data);
    int area = 0;
    auto* rects = reinterpret_cast<RECT*>(data->Buffer);
    for (DWORD i = 0; i < data->rdh.nCount; ++i)
        area += (rects[i].right - rects[i].left) * (rects[i].bottom - rects[i].top);
    return area;
}

} // namespace

TEST(GdiBlit, RasterOperationsFollowTheirTruthTables)
{
    // With P = 0xF0, S = 0xCC and D = 0xAA in every channel the result of a
    // raster operation is its own code, in every channel.
    const DWORD rops[] = {0x00E20746,  SRCAND,    SRCINVERT,  SRCPAINT,   SRCCOPY,   NOTSRCCOPY, SRCERASE,
                          NOTSRCERASE, MERGECOPY, MERGEPAINT, PATCOPY,    PATPAINT,  PATINVERT,  DSTINVERT,
                          BLACKNESS,   WHITENESS, 0x001B0000, 0x00B8074A, 0x00690000};
    Dib source(3, 2);
    source.Clear(0xCCCCCC);
    for (DWORD rop : rops)
    {
        Dib dest(3, 2);
        dest.Clear(0xAAAAAA);
        Selected brush(dest.dc, CreateSolidBrush(RGB(0xF0, 0xF0, 0xF0)));
        ASSERT_TRUE(BitBlt(dest.dc, 0, 0, 3, 2, source.dc, 0, 0, rop)) << std::hex << rop;
        // The raster operation's code is its third byte. Worked: SRCAND has code 0x88, and with S
        // = 0xCC and D = 0xAA, S & D = 0x88, so every channel of the result equals the code.
        uint32_t code = (rop >> 16) & 0xFF;
        EXPECT_EQ(dest.At(1, 1), code | code << 8 | code << 16) << std::hex << rop;
    }
}

TEST(GdiBlit, MonochromeSourceTakesTextAndBackgroundColours)
{
    // CreateBitmap wants each monochrome row padded to a 16-bit word, hence two bytes a row, of
    // which only the top four bits are used.
    const BYTE rows[2][2] = {{0xA0, 0}, {0x50, 0}}; // word-aligned rows: 1010, 0101
    HBITMAP mono = CreateBitmap(4, 2, 1, 1, rows);
    HDC monoDc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(monoDc, mono);
    Dib dest(4, 2);
    SetTextColor(dest.dc, RGB(255, 0, 0));
    SetBkColor(dest.dc, RGB(0, 0, 255));
    BitBlt(dest.dc, 0, 0, 4, 2, monoDc, 0, 0, SRCCOPY);
    EXPECT_EQ(dest.At(0, 0), 0x0000FFu) << "a set bit is white: background colour";
    EXPECT_EQ(dest.At(1, 0), 0xFF0000u) << "a clear bit is black: text colour";
    EXPECT_EQ(dest.At(0, 1), 0xFF0000u);
    EXPECT_EQ(dest.At(1, 1), 0x0000FFu);

    // Colour to monochrome: the source's background colour becomes white.
    Dib colour(4, 2);
    colour.Clear(0x00FF00);
    colour.Put(2, 1, 0x123456);
    // The colour source's background colour decides which pixels turn white in the monochrome
    // bitmap; every other colour, such as 0x123456 at (2,1), turns black.
    SetBkColor(colour.dc, RGB(0, 255, 0));
    BitBlt(monoDc, 0, 0, 4, 2, colour.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(monoDc, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(monoDc, 2, 1), RGB(0, 0, 0));
    // The original bitmap goes back into the DC before the DC and the bitmap are deleted, so the
    // bitmap is never deleted while selected.
    SelectObject(monoDc, old);
    DeleteDC(monoDc);
    DeleteObject(mono);
}

TEST(GdiBlit, EightBitToEightBitCopiesIndices)
{
    std::vector<RGBQUAD> table(256, RGBQUAD{0, 0, 0, 0});
    // Indices 3 and 4 hold the same red, so a copy that went through colours could land on 3;
    // reading 4 back shows the indices pass through untouched.
    table[3] = table[4] = {0, 0, 255, 0}; // the same red twice
    Dib source(4, 4, 8, false, table), dest(4, 4, 8, true, table);
    source.Clear(4);
    BitBlt(dest.dc, 0, 0, 4, 4, source.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(dest.At(2, 2), 4u);
    SelectObject(dest.dc, GetStockObject(WHITE_BRUSH));
    // SRCINVERT XORs the source's index 4 with the index 4 the copy left in the destination,
    // giving index 0, where XOR on colours would not.
    BitBlt(dest.dc, 0, 0, 4, 4, source.dc, 0, 0, SRCINVERT);
    EXPECT_EQ(dest.At(1, 1), 0u) << "raster operations work on indices";
}

TEST(GdiBlit, PalettePicturesCopyOntoColourThroughTheirTables)
{
    // The source rectangle runs past the source's left and right edges:
    // what lies outside it leaves the destination as it was. (A monochrome
    // source takes the text and background colours instead, above.)
    for (int bpp : {4, 8})
    {
        SCOPED_TRACE(bpp);
        const int colours = 1 << bpp;
        std::vector<RGBQUAD> table;
        // Entries vary with the index in each channel (blue i*7, green 255-i, red i*3+1), with a
        // reserved byte of 0x80, so a wrong index or a copied reserved byte changes the value read
        // back.
        for (int i = 0; i < colours; ++i)
            table.push_back({BYTE(i * 7), BYTE(255 - i), BYTE(i * 3 + 1), BYTE(0x80)});
        Dib source(9, 5, bpp, false, table), dest(12, 6);
        // Each pixel gets index (x*5+y) mod the table size, e.g. 13 at (2,3) with 16 colours.
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 9; ++x)
                source.Put(x, y, uint32_t(x * 5 + y) % uint32_t(colours));
        dest.Clear(0x123456);
        // The source rectangle starts two columns left of the source, so destination columns 1 and
        // 2 have no source pixels and must keep 0x123456.
        ASSERT_TRUE(BitBlt(dest.dc, 1, 1, 11, 4, source.dc, -2, 1, SRCCOPY));
        for (int y = 0; y < 6; ++y)
        {
            for (int x = 0; x < 12; ++x)
            {
                // Destination x maps to source x by subtracting the destination origin 1 and the
                // source offset 2, and y by subtracting 1 and adding 1. Worked: x = 3 reads source
                // column 0, x = 11 reads column 8, the last; x = 1 and 2 fall outside.
                const int sx = x - 1 - 2, sy = y - 1 + 1;
                const bool inside = x >= 1 && y >= 1 && y < 5 && sx >= 0 && sx < 9;
                uint32_t expected = 0x123456;
                if (inside)
                {
                    const RGBQUAD& c = table[source.At(sx, sy)];
                    // Builds 0xRRGGBB from the table entry and drops the reserved 0x80, which the
                    // raw 32-bit read below would show if it had been copied.
                    expected = uint32_t(c.rgbRed) << 16 | uint32_t(c.rgbGreen) << 8 | c.rgbBlue;
                }
                EXPECT_EQ(reinterpret_cast<const uint32_t*>(dest.Row(y))[x], expected) << x << ',' << y;
            }
        }
    }
}

TEST(GdiBlit, StretchingMirroringAndOverlap)
{
    Dib source(2, 2);
    source.Put(0, 0, 0x111111);
    source.Put(1, 0, 0x222222);
    source.Put(0, 1, 0x333333);
    source.Put(1, 1, 0x444444);
    Dib dest(4, 4);
    // Doubling in both directions turns each source pixel into a 2×2 block: destination (1,1)
    // comes from source (0,0), and (2,1) from source (1,0).
    StretchBlt(dest.dc, 0, 0, 4, 4, source.dc, 0, 0, 2, 2, SRCCOPY);
    EXPECT_EQ(dest.At(1, 1), 0x111111u);
    EXPECT_EQ(dest.At(2, 1), 0x222222u);
    EXPECT_EQ(dest.At(3, 3), 0x444444u);
    // With origin x = 3 and width -4 the destination columns run from 3 down to 0, so column 0
    // takes the source's right column and (3,3) takes source (0,1).
    StretchBlt(dest.dc, 3, 0, -4, 4, source.dc, 0, 0, 2, 2, SRCCOPY);
    EXPECT_EQ(dest.At(0, 0), 0x222222u) << "a negative width mirrors";
    EXPECT_EQ(dest.At(3, 3), 0x333333u);

    // Scrolling a picture within itself reads it as it was.
    Dib strip(6, 1);
    for (int x = 0; x < 6; ++x)
        strip.Put(x, 0, uint32_t(x + 1));
    // Source and destination overlap, shifted right by one; a left-to-right copy over itself would
    // spread the first value along the row instead of leaving the value x at each pixel x.
    BitBlt(strip.dc, 1, 0, 5, 1, strip.dc, 0, 0, SRCCOPY);
    for (int x = 1; x < 6; ++x)
        EXPECT_EQ(strip.At(x, 0), uint32_t(x));
}

TEST(GdiBlit, ShrinkingModes)
{
    Dib source(4, 1);
    source.Clear(kWhite);
    source.Put(1, 0, kBlack);
    Dib dest(2, 1);
    // Each destination pixel comes from two source pixels: BLACKONWHITE keeps the black at source
    // x = 1 in destination pixel 0, WHITEONBLACK keeps the white, and HALFTONE averages the pair
    // to 0x7F7F7F.
    SetStretchBltMode(dest.dc, BLACKONWHITE);
    StretchBlt(dest.dc, 0, 0, 2, 1, source.dc, 0, 0, 4, 1, SRCCOPY);
    EXPECT_EQ(dest.At(0, 0), kBlack) << "black pixels survive shrinking";
    SetStretchBltMode(dest.dc, WHITEONBLACK);
    StretchBlt(dest.dc, 0, 0, 2, 1, source.dc, 0, 0, 4, 1, SRCCOPY);
    EXPECT_EQ(dest.At(0, 0), kWhite);
    SetStretchBltMode(dest.dc, HALFTONE);
    StretchBlt(dest.dc, 0, 0, 2, 1, source.dc, 0, 0, 4, 1, SRCCOPY);
    EXPECT_EQ(dest.At(0, 0), 0x7F7F7Fu);
}

TEST(GdiBlit, StretchDIBitsReadsBottomUpImagesWithTheirColourTable)
{
    struct
    {
        BITMAPINFOHEADER header;
        RGBQUAD colours[2];
    } info{};
    // A 1-bit 8×2 image whose positive height stores its rows bottom-up, with a two-entry colour
    // table (biClrUsed = 2).
    info.header = {sizeof(BITMAPINFOHEADER), 8, 2, 1, 1, BI_RGB, 0, 0, 0, 2, 0};
    info.colours[0] = {0, 0, 255, 0};                  // red
    info.colours[1] = {255, 0, 0, 0};                  // blue
    // Each row is padded to four bytes, and the first byte stored holds the row's leftmost eight
    // pixels, most significant bit first.
    const uint32_t rows[2] = {0x000000F0, 0x0000000F}; // bottom row first: 11110000, then 00001111
    Dib dest(8, 2);
    // The text colour is green so that a transfer using it instead of the image's table would
    // show; the checks expect only the table's red and blue.
    SetTextColor(dest.dc, RGB(0, 255, 0));
    // StretchDIBits returns the number of scan lines drawn, 2 here.
    int lines = StretchDIBits(dest.dc, 0, 0, 8, 2, 0, 0, 8, 2, rows, reinterpret_cast<BITMAPINFO*>(&info),
                              DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(lines, 2);
    EXPECT_EQ(dest.At(0, 1), 0x0000FFu) << "bottom row, set bit: colour 1 (blue)";
    EXPECT_EQ(dest.At(7, 1), 0xFF0000u);
    EXPECT_EQ(dest.At(0, 0), 0xFF0000u) << "top row, clear bit: colour 0 (red)";
    EXPECT_EQ(dest.At(7, 0), 0x0000FFu);

    // Stretched to twice the size and placed by the map mode.
    Dib big(20, 6);
    big.Clear(kWhite);
    // The viewport origin maps logical (0,0) to device (2,1), so the 16×4 destination spans device
    // x 2 to 18 and y 1 to 5; every stretched pixel is red or blue, so all of it differs from
    // white.
    SetViewportOrgEx(big.dc, 2, 1, nullptr);
    StretchDIBits(big.dc, 0, 0, 16, 4, 0, 0, 8, 2, rows, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS,
                  SRCCOPY);
    RECT ink = big.Ink(kWhite);
    EXPECT_EQ(ink.left, 2);
    EXPECT_EQ(ink.top, 1);
    EXPECT_EQ(ink.right, 18);
    EXPECT_EQ(ink.bottom, 5);
}

// Source rectangles from damaged metafiles: offsets and heights near the
// ends of int draw nothing and say so, without overflowing on the way.
TEST(GdiBlit, DIBTransfersOfFarRectanglesDrawNothing)
{
    BITMAPINFOHEADER header = {sizeof(BITMAPINFOHEADER), 4, 4, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    const std::vector<uint32_t> pixels(16, 0x00123456);
    const auto* info = reinterpret_cast<const BITMAPINFO*>(&header);
    const struct
    {
        int ySrc, srcHeight;
    } far[] = {{-2147483645, 3}, {2147483647, -2}, {0, INT_MIN}, {INT_MIN, INT_MAX}};
    for (const auto& f : far)
    {
        SCOPED_TRACE(std::to_string(f.ySrc) + ", " + std::to_string(f.srcHeight));
        Dib dest(4, 4);
        dest.Clear(kWhite);
        // Zero lines drawn is the expected answer for every pair.
        EXPECT_EQ(StretchDIBits(dest.dc, 0, 0, 4, 4, 0, f.ySrc, 4, f.srcHeight, pixels.data(), info, DIB_RGB_COLORS,
                                SRCCOPY),
                  0);
        EXPECT_EQ(dest.Ink(kWhite).right, 0) << "nothing drawn";
    }
    Dib dest(4, 4);
    dest.Clear(kWhite);
    // A height near the top of DWORD's range, starting at a scan line near INT_MAX, must also draw
    // nothing.
    SetDIBitsToDevice(dest.dc, 0, 0, 4, 0xFFFFFFF0u, 0, 2147483600, 0, 4, pixels.data(), info, DIB_RGB_COLORS);
    EXPECT_EQ(dest.Ink(kWhite).right, 0);
}

TEST(GdiBlit, PatternAndHatchBrushes)
{
    // Only the top-left bit of the 8×8 pattern is set; each row pads to two bytes as CreateBitmap
    // requires.
    const BYTE rows[8][2] = {{0x80, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}};
    HBITMAP pattern = CreateBitmap(8, 8, 1, 1, rows);
    HBRUSH brush = CreatePatternBrush(pattern);
    DeleteObject(pattern); // the brush keeps its own copy
    Dib dib(16, 16);
    SetTextColor(dib.dc, RGB(0, 0, 0));
    SetBkColor(dib.dc, RGB(255, 255, 255));
    // Set bits take the background colour (white) and clear bits the text colour (black). The
    // brush origin (2,3) moves the set bit's tiles to (2,3), (10,3), (2,11) and (10,11) of the
    // 16×16 picture.
    SetBrushOrgEx(dib.dc, 2, 3, nullptr);
    HGDIOBJ old = SelectObject(dib.dc, brush);
    PatBlt(dib.dc, 0, 0, 16, 16, PATCOPY);
    EXPECT_EQ(dib.Where(kWhite), (std::vector<std::string>{"2,3", "10,3", "2,11", "10,11"}));
    SelectObject(dib.dc, old);
    DeleteObject(brush);

    // In an 8×8 cell at brush origin (0,0) the horizontal hatch covers one row of eight pixels, so
    // filling an 8×8 rectangle leaves 8 red pixels.
    HBRUSH hatch = CreateHatchBrush(HS_HORIZONTAL, RGB(255, 0, 0));
    old = SelectObject(dib.dc, hatch);
    dib.Clear(0x00FF00);
    SetBkMode(dib.dc, TRANSPARENT);
    SetBrushOrgEx(dib.dc, 0, 0, nullptr);
    RECT r{0, 0, 8, 8};
    FillRect(dib.dc, &r, hatch);
    EXPECT_EQ(dib.Count(0xFF0000), 8);
    EXPECT_EQ(dib.Count(0x00FF00), 256 - 8) << "a transparent hatch leaves its gaps alone";
    SetBkMode(dib.dc, OPAQUE);
    FillRect(dib.dc, &r, hatch);
    // When opaque, the hatch's gaps take the background colour, white since the earlier
    // SetBkColor, so 64 - 8 = 56.
    EXPECT_EQ(dib.Count(kWhite), 56);
    SelectObject(dib.dc, old);
    DeleteObject(hatch);
}

TEST(GdiBlit, DIBitsRoundTrip)
{
    Dib dib(5, 3);
    // Only the blue byte varies, as y*16 + x, so each value tells which pixel it came from.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            dib.Put(x, y, uint32_t(y * 16 + x));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    // With a null bits pointer GetDIBits only fills in the header, here the picture's size and its
    // 32-bit depth.
    ASSERT_NE(GetDIBits(dib.dc, dib.bitmap, 0, 3, nullptr, &info, DIB_RGB_COLORS), 0);
    EXPECT_EQ(info.bmiHeader.biWidth, 5);
    EXPECT_EQ(info.bmiHeader.biHeight, 3);
    EXPECT_EQ(info.bmiHeader.biBitCount, 32);
    info.bmiHeader.biBitCount = 24;
    // At 24 bits a 5-pixel row needs 15 bytes, padded to 16, and there are 3 rows.
    std::vector<uint8_t> bits(16 * 3);
    EXPECT_EQ(GetDIBits(dib.dc, dib.bitmap, 0, 3, bits.data(), &info, DIB_RGB_COLORS), 3);
    // bits[0] is the blue byte of pixel (0,2), 2*16 + 0 = 32, and bits[3] is that of the next
    // pixel, 33.
    EXPECT_EQ(bits[0], 32) << "bottom-up: the first row is the picture's last";
    EXPECT_EQ(bits[3], 33);

    Dib other(5, 3);
    // Writing the same 24-bit rows into a second 32-bit bitmap must reproduce the original pixels
    // exactly.
    EXPECT_EQ(SetDIBits(other.dc, other.bitmap, 0, 3, bits.data(), &info, DIB_RGB_COLORS), 3);
    EXPECT_EQ(other.Snapshot(), dib.Snapshot());
}

TEST(GdiRegions, CombineTable)
{
    struct Case
    {
        int mode;
        int kind;
        int area;
    };
    // Squares (0,0)-(10,10) and (5,5)-(15,15) share a 5×5 corner: AND gives 25, OR 100+100-25 =
    // 175, XOR 175-25 = 150, DIFF 100-25 = 75, and COPY copies the first square, 100.
    const Case cases[] = {{RGN_AND, SIMPLEREGION, 25},
                          {RGN_OR, COMPLEXREGION, 175},
                          {RGN_XOR, COMPLEXREGION, 150},
                          {RGN_DIFF, COMPLEXREGION, 75},
                          {RGN_COPY, SIMPLEREGION, 100}};
    for (const Case& c : cases)
    {
        HRGN a = CreateRectRgn(0, 0, 10, 10);
        HRGN b = CreateRectRgn(5, 5, 15, 15);
        HRGN d = CreateRectRgn(0, 0, 0, 0);
        EXPECT_EQ(CombineRgn(d, a, b, c.mode), c.kind) << c.mode;
        EXPECT_EQ(Area(d), c.area) << c.mode;
        DeleteObject(a);
        DeleteObject(b);
        DeleteObject(d);
    }
    HRGN a = CreateRectRgn(0, 0, 2, 2), b = CreateRectRgn(4, 4, 6, 6);
    // Disjoint squares intersect in nothing, and the destination may also be one of the sources.
    EXPECT_EQ(CombineRgn(a, a, b, RGN_AND), NULLREGION);
    // The box starts non-zero, so reading zero afterwards shows GetRgnBox writes an empty box for
    // an empty region.
    RECT box{1, 1, 1, 1};
    EXPECT_EQ(GetRgnBox(a, &box), NULLREGION);
    EXPECT_EQ(box.right, 0);
    // RGN_OR needs a second source; with a null one the call returns ERROR.
    EXPECT_EQ(CombineRgn(a, a, nullptr, RGN_OR), ERROR);
    DeleteObject(a);
    DeleteObject(b);
}

TEST(GdiRegions, ShapesPointsAndOffsets)
{
    POINT tri[] = {{0, 0}, {10, 0}, {0, 10}};
    HRGN t = CreatePolygonRgn(tri, 3, ALTERNATE);
    EXPECT_TRUE(PtInRegion(t, 1, 1));
    EXPECT_FALSE(PtInRegion(t, 8, 8));
    // (10,0) is the triangle's right vertex, and it is not inside the region.
    EXPECT_FALSE(PtInRegion(t, 10, 0));
    EXPECT_EQ(OffsetRgn(t, 100, 50), COMPLEXREGION);
    EXPECT_TRUE(PtInRegion(t, 101, 51));
    RECT box{};
    GetRgnBox(t, &box);
    EXPECT_EQ(box.left, 100);
    EXPECT_EQ(box.top, 50);
    // Pixels whose centres lie inside: the corner pixels on the slanted edge are out.
    EXPECT_EQ(box.right, 109);
    EXPECT_EQ(box.bottom, 59);
    // The probe reaches past the region, and RectInRegion is true when any part of it overlaps.
    RECT probe{103, 53, 120, 70};
    EXPECT_TRUE(RectInRegion(t, &probe));
    DeleteObject(t);

    HRGN e = CreateEllipticRgn(0, 0, 9, 6);
    // Corners given in reverse order make the same ellipse, so the corners are ordered before use.
    HRGN same = CreateEllipticRgn(9, 6, 0, 0);
    EXPECT_TRUE(EqualRgn(e, same));
    GetRgnBox(e, &box);
    EXPECT_EQ(box.right, 9);
    EXPECT_EQ(box.bottom, 6);
    // Symmetry about the centre of the 9×6 box pairs (x,y) with (8-x,5-y), e.g. (0,0) with (8,5).
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(PtInRegion(e, x, y), PtInRegion(e, 8 - x, 5 - y)) << x << "," << y;
    DeleteObject(e);
    DeleteObject(same);
}

TEST(GdiRegions, FillAndFrame)
{
    Dib dib(12, 12);
    dib.Clear(kWhite);
    HRGN r = CreateRectRgn(2, 2, 8, 7);
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    FrameRgn(dib.dc, r, black, 1, 1);
    // A 1-pixel frame around the 6×5 rectangle leaves a 4×3 interior white: 30 - 12 = 18.
    EXPECT_EQ(dib.Count(kBlack), 6 * 5 - 4 * 3);
    FillRgn(dib.dc, r, black);
    EXPECT_EQ(dib.Count(kBlack), 30);
    InvertRgn(dib.dc, r);
    // InvertRgn turns the 30 black pixels inside the region white and leaves the white outside it
    // alone.
    EXPECT_EQ(dib.Count(kBlack), 0);
    DeleteObject(r);
}
