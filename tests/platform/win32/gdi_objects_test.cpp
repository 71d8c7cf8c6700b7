// Handles, stock objects, GetObject records, saved states, coordinate spaces
// and device capabilities.

#include "gdi_test_support.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// The expected sizes and offsets are the Windows ABI values, so these records can be read from and
// written to the same bytes Windows code uses; a field of the wrong width or different packing
// shows up here first.
TEST(GdiLayout, StructuresHaveTheirWindowsSizes)
{
    EXPECT_EQ(sizeof(BITMAPINFOHEADER), 40u);
    EXPECT_EQ(sizeof(RGBQUAD), 4u);
    EXPECT_EQ(sizeof(LOGFONTA), 60u);
    EXPECT_EQ(sizeof(LOGPEN), 16u);
    EXPECT_EQ(sizeof(LOGBRUSH), 16u);
    // BITMAP and DIBSECTION hold a pointer, so 32 and 104 are 64-bit sizes that include the
    // alignment padding before and after that pointer.
    EXPECT_EQ(sizeof(BITMAP), 32u);
    EXPECT_EQ(sizeof(DIBSECTION), 104u);
    EXPECT_EQ(sizeof(XFORM), 24u);
    EXPECT_EQ(sizeof(PALETTEENTRY), 4u);
    EXPECT_EQ(sizeof(TEXTMETRICA), 56u);
    // biSize, biWidth and biHeight take 4 bytes each and biPlanes 2, giving 14; in LOGFONTA five
    // LONGs (20) and eight BYTEs come before the face name, giving 28.
    EXPECT_EQ(offsetof(BITMAPINFOHEADER, biBitCount), 14u);
    EXPECT_EQ(offsetof(LOGFONTA, lfFaceName), 28u);
}

TEST(GdiObjects, StockObjectsAreSharedAndSurviveDeletion)
{
    HGDIOBJ pen = GetStockObject(BLACK_PEN);
    ASSERT_NE(pen, nullptr);
    EXPECT_EQ(GetStockObject(BLACK_PEN), pen);
    // Deleting a stock object reports success but does nothing, as the type check on the same
    // handle shows.
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_EQ(GetObjectType(pen), DWORD(OBJ_PEN));
    EXPECT_EQ(GetObjectType(GetStockObject(NULL_BRUSH)), DWORD(OBJ_BRUSH));
    EXPECT_EQ(GetObjectType(GetStockObject(SYSTEM_FONT)), DWORD(OBJ_FONT));
    EXPECT_EQ(GetObjectType(GetStockObject(DEFAULT_PALETTE)), DWORD(OBJ_PAL));
    // Index 9 has no stock object, so the lookup gives null.
    EXPECT_EQ(GetStockObject(9), nullptr);
    EXPECT_EQ(GetStockObject(HOLLOW_BRUSH), GetStockObject(NULL_BRUSH));
}

// A memory context starts with a black pen, a white brush, the system font and a 1 x 1 monochrome
// bitmap. Each SelectObject hands back whatever it replaced, which is how the pen is later swapped
// out before deletion.
TEST(GdiObjects, NewMemoryContextHoldsDefaultsAndSelectReturnsPrevious)
{
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetObjectType(dc), DWORD(OBJ_MEMDC));
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(BLACK_PEN));
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), GetStockObject(SYSTEM_FONT));
    BITMAP bm{};
    ASSERT_EQ(GetObjectA(GetCurrentObject(dc, OBJ_BITMAP), sizeof(bm), &bm), int(sizeof(bm)));
    EXPECT_EQ(bm.bmWidth, 1);
    EXPECT_EQ(bm.bmHeight, 1);
    EXPECT_EQ(bm.bmBitsPixel, 1);

    HPEN red = CreatePen(PS_SOLID, 3, RGB(255, 0, 0));
    EXPECT_EQ(SelectObject(dc, red), GetStockObject(BLACK_PEN));
    EXPECT_EQ(SelectObject(dc, GetStockObject(WHITE_PEN)), red);
    EXPECT_TRUE(DeleteObject(red));
    // Once deselected and deleted, the handle no longer resolves, so its type reads 0.
    EXPECT_EQ(GetObjectType(red), 0u);
    // Selecting null fails and returns null rather than a previous object.
    EXPECT_EQ(SelectObject(dc, nullptr), nullptr);
    EXPECT_TRUE(DeleteDC(dc));
    // The second delete fails because the context handle is already dead.
    EXPECT_FALSE(DeleteDC(dc));
}

TEST(GdiObjects, DeletingASelectedPenWaitsForItsDeselection)
{
    // The live-object count taken first lets the last check prove the deferred delete freed the
    // pen once it was deselected.
    int before = StandInLiveObjectCount();
    HDC dc = CreateCompatibleDC(nullptr);
    HPEN pen = CreatePen(PS_DASH, 1, RGB(1, 2, 3));
    SelectObject(dc, pen);
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_EQ(GetObjectType(pen), DWORD(OBJ_PEN)) << "still selected, so still alive";
    SelectObject(dc, GetStockObject(BLACK_PEN));
    EXPECT_EQ(GetObjectType(pen), 0u);
    DeleteDC(dc);
    EXPECT_EQ(StandInLiveObjectCount(), before);
}

TEST(GdiObjects, SelectedBitmapCannotBeDeletedNorSelectedTwice)
{
    // The expectations rely on Dib keeping its bitmap selected into dib.dc, so deletion is refused
    // and a second context cannot take the same bitmap.
    Dib dib(8, 8);
    EXPECT_FALSE(DeleteObject(dib.bitmap));
    HDC other = CreateCompatibleDC(nullptr);
    EXPECT_EQ(SelectObject(other, dib.bitmap), nullptr);
    DeleteDC(other);
}

TEST(GdiObjects, GetObjectDescribesPensAndBrushes)
{
    HPEN pen = CreatePen(PS_DOT, 0, RGB(10, 20, 30));
    LOGPEN lp{};
    EXPECT_EQ(GetObjectA(pen, sizeof(lp), &lp), int(sizeof(lp)));
    EXPECT_EQ(lp.lopnStyle, UINT(PS_DOT));
    EXPECT_EQ(lp.lopnWidth.x, 0);
    EXPECT_EQ(lp.lopnColor, RGB(10, 20, 30));
    // With size 0 and no buffer, GetObjectA reports how many bytes a full record needs.
    EXPECT_EQ(GetObjectA(pen, 0, nullptr), int(sizeof(LOGPEN)));
    DeleteObject(pen);

    LOGBRUSH lb{BS_SOLID, RGB(5, 6, 7), 0};
    HPEN ext = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_MITER, 9, &lb, 0, nullptr);
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(GetObjectType(ext), DWORD(OBJ_EXTPEN));
    EXTLOGPEN elp{};
    // Only a positive result is checked here, not an exact byte count.
    EXPECT_GT(GetObjectA(ext, sizeof(elp), &elp), 0);
    EXPECT_EQ(elp.elpPenStyle, DWORD(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_MITER));
    EXPECT_EQ(elp.elpWidth, 9u);
    EXPECT_EQ(elp.elpColor, RGB(5, 6, 7));
    DeleteObject(ext);
    // A cosmetic extended pen must be one pixel wide and solid-brushed.
    EXPECT_EQ(ExtCreatePen(PS_COSMETIC | PS_SOLID, 3, &lb, 0, nullptr), nullptr);

    HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(1, 1, 1));
    LOGBRUSH out{};
    EXPECT_EQ(GetObjectA(hatch, sizeof(out), &out), int(sizeof(out)));
    EXPECT_EQ(out.lbStyle, UINT(BS_HATCHED));
    EXPECT_EQ(out.lbHatch, ULONG_PTR(HS_CROSS));
    DeleteObject(hatch);
}

TEST(GdiObjects, DibSectionKeepsWindowsMemoryLayout)
{
    struct Case
    {
        int bpp;
        bool topDown;
        int width;
        int stride;
    };
    // Rows are padded to a multiple of 4 bytes. For example, 24 bpp x 5 pixels is 15 bytes, padded
    // to 16; 4 bpp x 9 pixels is 36 bits, which rounds up to 5 bytes and pads to 8; 1 bpp x 33
    // pixels is also 5 bytes, padded to 8.
    const Case cases[] = {{32, true, 5, 20}, {32, false, 5, 20}, {24, false, 5, 16},
                          {8, true, 5, 8},   {4, false, 9, 8},   {1, true, 33, 8}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bpp << " bpp, top-down " << c.topDown);
        Dib dib(c.width, 3, c.bpp, c.topDown);
        ASSERT_NE(dib.bits, nullptr);
        DIBSECTION ds{};
        ASSERT_EQ(GetObjectA(dib.bitmap, sizeof(ds), &ds), int(sizeof(ds)));
        EXPECT_EQ(ds.dsBm.bmWidthBytes, c.stride);
        EXPECT_EQ(ds.dsBm.bmBits, dib.bits);
        // A top-down section reports a negative height.
        EXPECT_EQ(ds.dsBmih.biHeight, c.topDown ? -3 : 3);
        EXPECT_EQ(ds.dsBm.bmBitsPixel, c.bpp);
        // The top-left pixel lives in the first row in memory only for top-down bitmaps.
        SetPixelV(dib.dc, 0, 0, RGB(255, 255, 255));
        uint8_t* first = dib.bits;
        // The bitmap is 3 rows high, so the last row starts two strides in.
        uint8_t* last = dib.bits + 2 * c.stride;
        EXPECT_NE((c.topDown ? first : last)[0], 0);
        EXPECT_EQ((c.topDown ? last : first)[0], 0);
    }
}

// Sizes are worked out in 64 bits and held to the limits of standin.h: a row
// of 2^27 pixels at 32 bits took 0 bytes in 32 bits, and one pixel more 4.
TEST(GdiObjects, BitmapsAndHeadersStopAtTheSizeLimits)
{
    struct Case
    {
        LONG width;
        LONG height;
        bool allowed;
    };
    // Each row is width x 4 bytes, capped at 2^28, and the whole image is capped at 0x7FFFFFFF
    // bytes. So 2^26 wide (exactly 2^28 bytes) passes, while 2^26 + 1 and 2^27 fail. 2^14 x (2^15
    // - 1) is 2^31 - 2^16 bytes and passes, while 2^14 x 2^15 reaches 2^31 and fails. Width 4
    // gives 16-byte rows, so height 2^27 - 1 passes and 2^27 fails.
    const Case cases[] = {
        {1 << 27, 1, false},
        {(1 << 27) + 1, 1, false},
        {1 << 26, 1, true},
        {(1 << 26) + 1, 1, false},
        {1 << 14, (1 << 15) - 1, true},
        {1 << 14, 1 << 15, false},
        {4, (1 << 27) - 1, true},
        {4, 1 << 27, false},
        {1 << 20, 1, true},
    };
    // This ties the cases above to the limits they were worked out from; a change in either
    // constant stops the build here.
    static_assert(kStandInMaxBitmapRowBytes == 4LL << 26 && kStandInMaxBitmapBytes == 0x7FFFFFFF);
    Dib target(4, 4, 32);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        BITMAPINFO bmi{};
        bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bmi.bmiHeader.biWidth = c.width;
        // Top-down: the first pixel leads the bits, whatever the height.
        bmi.bmiHeader.biHeight = -c.height;
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = 32;
        bmi.bmiHeader.biCompression = BI_RGB;

        // Only the first pixel of the bits is read.
        const uint32_t red = 0xFF0000;
        target.Clear(0);
        // StretchDIBits writes pixel (0,0) and SetDIBitsToDevice writes (1,0), so an allowed
        // header leaves two red pixels and a refused one leaves none.
        EXPECT_EQ(StretchDIBits(target.dc, 0, 0, 1, 1, 0, 0, 1, 1, &red, &bmi, DIB_RGB_COLORS, SRCCOPY) != 0,
                  c.allowed);
        EXPECT_EQ(SetDIBitsToDevice(target.dc, 1, 0, 1, 1, 0, 0, 0, 1, &red, &bmi, DIB_RGB_COLORS) != 0,
                  c.allowed);
        EXPECT_EQ(target.Count(red), c.allowed ? 2 : 0);

        // GetDIBits takes a header as wide as the bitmap and copies its one row.
        if (c.width <= (1 << 20))
        {
            // The red pixel goes at the far end of the row, so bits.back() only turns red if the
            // whole row was copied. The header keeps the case's height, so one that exceeds the
            // limits makes GetDIBits refuse even though just one line is asked for.
            Dib row(c.width, 1, 32);
            row.Put(c.width - 1, 0, red);
            std::vector<uint32_t> bits(size_t(c.width));
            BITMAPINFO asked = bmi;
            EXPECT_EQ(GetDIBits(row.dc, row.bitmap, 0, 1, bits.data(), &asked, DIB_RGB_COLORS),
                      c.allowed ? 1 : 0);
            EXPECT_EQ(bits.back(), c.allowed ? red : 0u);
        }

        // Sections are made only up to 16 MiB here; the larger allowed ones
        // would be made too.
        const bool small = int64_t{c.width} * c.height <= (4 << 20);
        // Refused cases still go through CreateDIBSection, because it must return null for them.
        if (c.allowed && !small)
            continue;
        void* bits = nullptr;
        HBITMAP section = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
        EXPECT_EQ(section != nullptr, c.allowed);
        if (section == nullptr)
            continue;
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, section);
        // Of the cases, only 2^20 x 1 is both allowed and small enough, so x = 5000 lies inside
        // its single row at y = 0.
        for (const int x : {5000, int(c.width) - 1})
        {
            SetPixelV(dc, x, c.height - 1, RGB(0, 0, 255));
            EXPECT_EQ(GetPixel(dc, x, c.height - 1), RGB(0, 0, 255));
        }
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(section);
    }
}

TEST(GdiObjects, CompatibleBitmapFollowsTheContextsBitmap)
{
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP mono = CreateCompatibleBitmap(mem, 10, 10);
    BITMAP bm{};
    GetObjectA(mono, sizeof(bm), &bm);
    // The expected 1 bpp comes from the 1 x 1 monochrome bitmap a fresh memory context holds.
    EXPECT_EQ(bm.bmBitsPixel, 1) << "a fresh memory context holds a monochrome bitmap";
    DeleteObject(mono);
    DeleteDC(mem);

    std::vector<RGBQUAD> table(256);
    for (int i = 0; i < 256; ++i)
        table[size_t(i)] = {BYTE(i), BYTE(255 - i), BYTE(i / 2), 0};
    Dib eight(4, 4, 8, false, table);
    HBITMAP same = CreateCompatibleBitmap(eight.dc, 6, 5);
    DIBSECTION ds{};
    ASSERT_EQ(GetObjectA(same, sizeof(ds), &ds), int(sizeof(ds)));
    EXPECT_EQ(ds.dsBm.bmBitsPixel, 8);
    HDC dc = CreateCompatibleDC(eight.dc);
    HGDIOBJ old = SelectObject(dc, same);
    RGBQUAD got[256];
    ASSERT_EQ(GetDIBColorTable(dc, 0, 256, got), 256u);
    EXPECT_EQ(std::memcmp(got, table.data(), sizeof(got)), 0);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(same);

    Dib rgb(4, 4, 32);
    HBITMAP deep = CreateCompatibleBitmap(rgb.dc, 3, 3);
    GetObjectA(deep, sizeof(bm), &bm);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    DeleteObject(deep);
}

TEST(GdiObjects, ColourTablesAndPalettes)
{
    Dib dib(4, 4, 8);
    RGBQUAD entries[2] = {{1, 2, 3, 0}, {0, 0, 255, 0}};
    // Entries 10 and 11 are replaced, and the count written is returned.
    EXPECT_EQ(SetDIBColorTable(dib.dc, 10, 2, entries), 2u);
    RGBQUAD back[2]{};
    EXPECT_EQ(GetDIBColorTable(dib.dc, 10, 2, back), 2u);
    EXPECT_EQ(back[1].rgbRed, 255);
    // Start 300 lies past the 256 entries of an 8 bpp table, so nothing is read.
    EXPECT_EQ(GetDIBColorTable(dib.dc, 300, 2, back), 0u);

    std::vector<uint8_t> buffer(sizeof(LOGPALETTE) + 3 * sizeof(PALETTEENTRY));
    auto* lp = reinterpret_cast<LOGPALETTE*>(buffer.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = 3;
    lp->palPalEntry[0] = {0, 0, 0, 0};
    lp->palPalEntry[1] = {250, 0, 0, 0};
    lp->palPalEntry[2] = {0, 0, 250, 0};
    HPALETTE pal = CreatePalette(lp);
    ASSERT_NE(pal, nullptr);
    // (200,30,30) is nearest to entry 1, (250,0,0), and (10,10,200) is nearest to entry 2,
    // (0,0,250).
    EXPECT_EQ(GetNearestPaletteIndex(pal, RGB(200, 30, 30)), 1u);
    EXPECT_EQ(GetNearestPaletteIndex(pal, RGB(10, 10, 200)), 2u);
    PALETTEENTRY out[3]{};
    // Five entries are asked for from index 1, but a 3-entry palette has only two left there.
    EXPECT_EQ(GetPaletteEntries(pal, 1, 5, out), 2u);
    EXPECT_EQ(out[0].peRed, 250);
    WORD count = 0;
    // For a palette, GetObjectA writes just the entry count as a WORD, hence 2 bytes.
    EXPECT_EQ(GetObjectA(pal, sizeof(count), &count), 2);
    EXPECT_EQ(count, 3);
    HPALETTE previous = SelectPalette(dib.dc, pal, FALSE);
    EXPECT_EQ(previous, GetStockObject(DEFAULT_PALETTE));
    EXPECT_EQ(RealizePalette(dib.dc), 3u);
    // A palette-relative colour draws the palette entry's colour.
    SetPixelV(dib.dc, 1, 1, PALETTEINDEX(1));
    EXPECT_EQ(dib.At(1, 1), 11u) << "the section's nearest entry to the palette's (250,0,0)";
    SelectPalette(dib.dc, previous, FALSE);
    DeleteObject(pal);
}

TEST(GdiDc, SaveAndRestoreBringBackTheState)
{
    Dib dib(20, 20);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    int level = SaveDC(dib.dc);
    EXPECT_EQ(level, 1);
    HGDIOBJ oldPen = SelectObject(dib.dc, pen);
    SetBkColor(dib.dc, RGB(1, 2, 3));
    SetROP2(dib.dc, R2_XORPEN);
    SetTextAlign(dib.dc, TA_BASELINE | TA_CENTER);
    SetMapMode(dib.dc, MM_LOMETRIC);
    // The clip rectangle is in MM_LOMETRIC logical units, where y grows upward, hence the negative
    // bottom.
    IntersectClipRect(dib.dc, 0, 0, 50, -50);
    EXPECT_EQ(SaveDC(dib.dc), 2);
    SetBkColor(dib.dc, RGB(9, 9, 9));
    // -1 pops the most recent save (level 2), which brings back the first background colour.
    EXPECT_TRUE(RestoreDC(dib.dc, -1));
    EXPECT_EQ(GetBkColor(dib.dc), RGB(1, 2, 3));
    // Restoring level 1 returns to the state before any of the changes, so every setting below
    // reads as a fresh context's default and the clip box covers the whole 20 x 20 bitmap.
    EXPECT_TRUE(RestoreDC(dib.dc, level));
    EXPECT_EQ(GetCurrentObject(dib.dc, OBJ_PEN), oldPen);
    EXPECT_EQ(GetBkColor(dib.dc), RGB(255, 255, 255));
    EXPECT_EQ(GetROP2(dib.dc), R2_COPYPEN);
    EXPECT_EQ(GetTextAlign(dib.dc), UINT(TA_TOP | TA_LEFT));
    EXPECT_EQ(GetMapMode(dib.dc), MM_TEXT);
    RECT box{};
    EXPECT_EQ(GetClipBox(dib.dc, &box), SIMPLEREGION);
    EXPECT_EQ(box.right, 20);
    EXPECT_EQ(box.bottom, 20);
    // Both saves have been consumed, so there is nothing left to restore to.
    EXPECT_FALSE(RestoreDC(dib.dc, 1)) << "nothing saved any more";
    EXPECT_FALSE(RestoreDC(dib.dc, 0));
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_EQ(GetObjectType(pen), 0u) << "the saved state let go of the pen";
}

TEST(GdiDc, WorldTransformsNeedTheAdvancedMode)
{
    HDC dc = CreateCompatibleDC(nullptr);
    XFORM turn{0, 1, -1, 0, 100, 0}; // 90 degrees, then 100 to the right
    // A world transform is refused while the context is still in compatible mode.
    EXPECT_FALSE(SetWorldTransform(dc, &turn));
    EXPECT_EQ(SetGraphicsMode(dc, GM_ADVANCED), GM_COMPATIBLE);
    EXPECT_TRUE(SetWorldTransform(dc, &turn));
    POINT p{10, 0};
    // With x' = x*eM11 + y*eM21 + eDx and y' = x*eM12 + y*eM22 + eDy, the point (10,0) maps to (0
    // + 0 + 100, 10 + 0) = (100,10); DPtoLP inverts this back to (10,0).
    LPtoDP(dc, &p, 1);
    EXPECT_EQ(p.x, 100);
    EXPECT_EQ(p.y, 10);
    DPtoLP(dc, &p, 1);
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 0);
    // Leaving advanced mode is refused while a non-identity transform is set, and the refusal
    // returns 0.
    EXPECT_EQ(SetGraphicsMode(dc, GM_COMPATIBLE), 0) << "a transform is still set";
    XFORM scale{2, 0, 0, 2, 0, 0};
    EXPECT_TRUE(ModifyWorldTransform(dc, &scale, MWT_RIGHTMULTIPLY)); // turn, then scale
    POINT q{1, 0};
    LPtoDP(dc, &q, 1);
    // Right-multiplying applies the turn first and then the scale: (1,0) goes to (100,1) and then
    // to (200,2).
    EXPECT_EQ(q.x, 200);
    EXPECT_EQ(q.y, 2);
    EXPECT_TRUE(ModifyWorldTransform(dc, nullptr, MWT_IDENTITY));
    XFORM got{};
    GetWorldTransform(dc, &got);
    EXPECT_EQ(got.eM11, 1.0f);
    EXPECT_EQ(got.eDx, 0.0f);
    XFORM singular{0, 0, 0, 0, 0, 0};
    // An all-zero matrix cannot be inverted, so it is rejected.
    EXPECT_FALSE(SetWorldTransform(dc, &singular));
    DeleteDC(dc);
}

TEST(GdiDc, MapModesScaleAndFlip)
{
    HDC dc = CreateCompatibleDC(nullptr);
    SetMapMode(dc, MM_LOENGLISH); // 0.01 inch, y up
    POINT p{100, -200};
    LPtoDP(dc, &p, 1);
    // At 96 dpi, 100 hundredths of an inch is 96 pixels, and y = -200 flips to +192.
    EXPECT_EQ(p.x, 96);
    EXPECT_EQ(p.y, 192);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 10, 10, nullptr);
    SetViewportExtEx(dc, 30, -20, nullptr);
    SetViewportOrgEx(dc, 5, 100, nullptr);
    POINT q{10, 10};
    LPtoDP(dc, &q, 1);
    // Anisotropic mapping gives x = 10 * 30 / 10 + 5 = 35 and y = 10 * (-20) / 10 + 100 = 80.
    EXPECT_EQ(q.x, 35);
    EXPECT_EQ(q.y, 80);
    SetMapMode(dc, MM_ISOTROPIC);
    SetWindowExtEx(dc, 10, 10, nullptr);
    SetViewportExtEx(dc, 40, 20, nullptr);
    SIZE ext{};
    GetViewportExtEx(dc, &ext);
    // Window 10 x 10 against viewport 40 x 20 would give scales of 4 and 2, so the smaller one, 2,
    // is applied to both axes, making the viewport 20 x 20.
    EXPECT_EQ(ext.cx, 20) << "isotropic keeps one scale on both axes";
    EXPECT_EQ(ext.cy, 20);
    DeleteDC(dc);
}

TEST(GdiDc, DeviceCapsAreSettablePerContext)
{
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
    EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASDISPLAY);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
    EXPECT_EQ(GetDeviceCaps(dc, PLANES), 1);
    EXPECT_NE(GetDeviceCaps(dc, RASTERCAPS) & RC_STRETCHDIB, 0);
    EXPECT_TRUE(StandInSetDeviceCaps(dc, LOGPIXELSY, 120));
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 120);
    // An unknown capability index is refused, and the change at 120 stays local to dc, as the
    // second context shows.
    EXPECT_FALSE(StandInSetDeviceCaps(dc, 9999, 1));
    HDC other = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(other, LOGPIXELSY), 96);
    DeleteDC(other);
    DeleteDC(dc);
}

TEST(GdiDc, MulDivRoundsHalfAwayFromZero)
{
    struct Case
    {
        int a, b, c, expected;
    };
    // Halves round away from zero: 30/4 = 7.5 gives 8, 10/4 = 2.5 gives 3, -2.5 gives -3, and
    // 14/-4 = -3.5 gives -4. Division by zero gives -1. 0x7FFFFFFF * 2 / 2 survives through a wide
    // intermediate, but 0x7FFFFFFF * 2 / 1 does not fit an int and gives -1.
    const Case cases[] = {
        {10, 3, 4, 8},          {10, 1, 4, 3},   {-10, 1, 4, -3}, {5, 1, 2, 3},
        {-5, 1, 2, -3},         {7, 2, -4, -4},  {1, 1, 0, -1},   {0x7FFFFFFF, 2, 2, 0x7FFFFFFF},
        {0x7FFFFFFF, 2, 1, -1}, {12, 96, 72, 16}};
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << " * " << c.b << " / " << c.c;
}

TEST(GdiDc, DisplayContextIsAScreenSizedSurface)
{
    HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(GetObjectType(screen), DWORD(OBJ_DC));
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 8, 8);
    BITMAP bm{};
    GetObjectA(bitmap, sizeof(bm), &bm);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    EXPECT_EQ(SelectObject(screen, bitmap), nullptr) << "only memory contexts take bitmaps";
    // (1919,1079) is the last pixel of a 1920 x 1080 surface, and x = 1920 falls just outside it.
    EXPECT_EQ(SetPixel(screen, 1919, 1079, RGB(1, 2, 3)), RGB(1, 2, 3));
    EXPECT_EQ(GetPixel(screen, 1920, 0), CLR_INVALID);
    DeleteObject(bitmap);
    EXPECT_TRUE(DeleteDC(screen));
}

// Pixels of bitmaps small and large (the large mapped on their own) start
// blank, take every pixel, and go back when the bitmap is deleted; the
// large blocks themselves start on huge-page edges.
TEST(GdiObjects, BitmapsOfEverySizeStartBlankAndHoldTheirPixels)
{
    // 362 x 362 x 4 = 524,176 bytes and 363 x 363 x 4 = 527,076 bytes, so this pair straddles 512
    // KiB; the larger sides go well beyond it.
    for (int side : {1, 100, 362, 363, 1024, 1500})
    {
        SCOPED_TRACE(side);
        BITMAPINFO bmi = {};
        bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bmi.bmiHeader.biWidth = side;
        bmi.bmiHeader.biHeight = -side;
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HBITMAP section = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
        ASSERT_NE(section, nullptr);
        auto* pixels = static_cast<uint32_t*>(bits);
        const size_t count = size_t(side) * size_t(side);
        for (size_t i = 0; i < count; ++i)
            ASSERT_EQ(pixels[i], 0u) << i;
        for (size_t i = 0; i < count; ++i)
            pixels[i] = uint32_t(i * 2654435761u);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, section);
        // A DIB pixel keeps blue in its low byte while a COLORREF keeps red there, so the lambda
        // swaps bytes 0 and 2 before comparing, and the top byte is masked off.
        EXPECT_EQ(GetPixel(dc, side - 1, side - 1) & 0xFFFFFF,
                  [&] {
                      uint32_t p = pixels[count - 1];
                      return COLORREF(((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF));
                  }());
        SelectObject(dc, old);
        DeleteDC(dc);
        EXPECT_TRUE(DeleteObject(section));
    }
    // Even a zero-byte request must return a block. One byte per 4096 bytes is checked for zero,
    // and the last byte is written to reach the block's end.
    for (size_t bytes : {size_t(0), size_t(1000), size_t(512u << 10), size_t(3u << 20)})
    {
        auto* block = static_cast<unsigned char*>(StandInAllocateLargeBlock(bytes));
        ASSERT_NE(block, nullptr) << bytes;
        for (size_t i = 0; i < bytes; i += 4096)
            ASSERT_EQ(block[i], 0) << i;
        if (bytes > 0)
            block[bytes - 1] = 1;
        StandInFreeLargeBlock(block, bytes);
    }
}

TEST(GdiObjects, LargeBlocksGivenBackAndTakenAgainStartBlank)
{
    // Sizes of a window's surface, of two mapped units and past what is
    // kept; each freed full, then the same sizes taken again, in turn.
    const size_t sizes[] = {size_t(512u << 10), size_t(1200u << 10), size_t(3u << 20), size_t(17u << 20)};
    for (int round = 0; round < 3; ++round)
    {
        std::vector<unsigned char*> blocks;
        for (size_t bytes : sizes)
        {
            auto* block = static_cast<unsigned char*>(StandInAllocateLargeBlock(bytes));
            ASSERT_NE(block, nullptr) << bytes;
            // Every byte is counted, so a block reused with the previous round's 0xA5 fill still
            // in place fails here.
            EXPECT_EQ(std::count(block, block + bytes, 0), std::ptrdiff_t(bytes)) << bytes << " round " << round;
            std::memset(block, 0xA5, bytes);
            blocks.push_back(block);
        }
        for (size_t i = 0; i < blocks.size(); ++i)
            StandInFreeLargeBlock(blocks[i], sizes[i]);
    }
}

// A handle found again and again (as every drawing call finds its context,
// pen and brush) is refused once deleted, on this thread and after another
// thread deleted it; a new object, wherever it lies, is found as its kind.
TEST(GdiObjects, AHandleFoundOftenIsRefusedOnceDeleted)
{
    const struct
    {
        const char* name;
        HGDIOBJ (*make)();
        DWORD type;
    } kinds[] = {
        {"pen", [] { return HGDIOBJ(CreatePen(PS_SOLID, 1, RGB(1, 2, 3))); }, DWORD(OBJ_PEN)},
        {"brush", [] { return HGDIOBJ(CreateSolidBrush(RGB(4, 5, 6))); }, DWORD(OBJ_BRUSH)},
        {"region", [] { return HGDIOBJ(CreateRectRgn(0, 0, 4, 4)); }, DWORD(OBJ_REGION)},
        {"context", [] { return HGDIOBJ(CreateCompatibleDC(nullptr)); }, DWORD(OBJ_MEMDC)},
    };
    // Contexts must go through DeleteDC, while every other kind goes through DeleteObject.
    const auto remove = [](HGDIOBJ handle, DWORD type)
    { return type == DWORD(OBJ_MEMDC) ? DeleteDC(static_cast<HDC>(handle)) : DeleteObject(handle); };
    for (const auto& kind : kinds)
    {
        for (const auto& next : kinds)
        {
            SCOPED_TRACE(std::string(kind.name) + " then " + next.name);
            HGDIOBJ first = kind.make();
            HGDIOBJ keep = GetStockObject(BLACK_PEN);
            // Repeated lookups of both a new handle and a stock one must not keep a deleted handle
            // resolvable afterwards.
            for (int i = 0; i < 8; ++i)
            {
                ASSERT_EQ(GetObjectType(first), kind.type);
                ASSERT_EQ(GetObjectType(keep), DWORD(OBJ_PEN));
            }
            EXPECT_TRUE(remove(first, kind.type));
            EXPECT_EQ(GetObjectType(first), 0u);
            EXPECT_EQ(GetObjectType(keep), DWORD(OBJ_PEN));
            HGDIOBJ second = next.make();
            EXPECT_EQ(GetObjectType(second), next.type);
            // The new object may take over the freed handle value, and then the old handle rightly
            // reports the new kind.
            EXPECT_EQ(GetObjectType(first), first == second ? next.type : 0u);
            EXPECT_TRUE(remove(second, next.type));
            EXPECT_EQ(GetObjectType(second), 0u);
        }
    }

    HPEN pen = CreatePen(PS_SOLID, 1, RGB(7, 8, 9));
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(GetObjectType(pen), DWORD(OBJ_PEN));
    // The pen is deleted on another thread and the thread is joined before the checks, so this
    // thread must see the handle as dead.
    std::thread([pen] { EXPECT_TRUE(DeleteObject(pen)); }).join();
    EXPECT_EQ(GetObjectType(pen), 0u);
    HDC dc = CreateCompatibleDC(nullptr);
    // A deleted pen cannot be selected, so SelectObject returns null.
    EXPECT_EQ(SelectObject(dc, pen), nullptr);
    DeleteDC(dc);
}
