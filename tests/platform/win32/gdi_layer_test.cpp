// Layers: drawing on a layer and merging it gives the picture drawing on the
// context itself gives; whatever reads the pixels under the layer stops the
// merge.

#include "gdi_test_support.h"

#include <cstdint>
#include <functional>

namespace
{

// Pictures are 48 by 48; several drawings use coordinates outside 0 to 47 so that edge clipping is
// tested as well.
constexpr int kSize = 48;

// Every pixel's whole 32 bits: the merge keeps the top byte Cairo writes.
std::vector<uint32_t> RawPixels(const Dib& dib)
{
    std::vector<uint32_t> all;
    for (int y = 0; y < dib.h; ++y)
    {
        // Row(y) finds each row whatever the row order, so the vector is always in top-to-bottom
        // order; the cast relies on the Dib being 32 bits per pixel.
        const auto* row = reinterpret_cast<const uint32_t*>(dib.Row(y));
        all.insert(all.end(), row, row + dib.w);
    }
    return all;
}

// A picture under the drawing that differs from pixel to pixel, some pixels
// with the top byte Cairo writes, so that a drawing that read it would show.
void PaintUnder(Dib& dib)
{
    for (int y = 0; y < dib.h; ++y)
        for (int x = 0; x < dib.w; ++x)
        {
            // For x 1 and y 2: red (37 + 22) & 0xFF is 0x3B, green 1 * 2 is 2 and blue 1 + 6 is 7;
            // since (1 + 2) % 3 is 0 the top byte is set, giving 0xFF3B0207.
            const uint32_t value = uint32_t((x * 37 + y * 11) & 0xFF) << 16 | uint32_t((x * y) & 0xFF) << 8 |
                                   uint32_t((x + 3 * y) & 0xFF);
            dib.Put(x, y, (x + y) % 3 == 0 ? value | 0xFF000000u : value);
        }
}

// Objects the cases select, deleted after each case.
struct Objects
{
    // Handles are deleted in the destructor, so each one must no longer be selected in any context
    // by the time the Objects go out of scope.
    std::vector<HGDIOBJ> made;
    HGDIOBJ Keep(HGDIOBJ object)
    {
        made.push_back(object);
        return object;
    }
    ~Objects()
    {
        for (HGDIOBJ object : made)
            DeleteObject(object);
    }
};

// The state set on the context before the layer is made, and the drawing.
struct LayerCase
{
    const char* name;
    // Called once for each of the two pictures, so each gets its own pen, brush or font, all kept
    // in the same Objects.
    std::function<void(HDC, Objects&)> setUp;
    std::function<void(HDC)> draw;
};

void SelectPenBrush(HDC dc, Objects& objects, HPEN pen, HBRUSH brush)
{
    SelectObject(dc, objects.Keep(pen));
    SelectObject(dc, objects.Keep(brush));
}

const std::vector<LayerCase>& DrawingCases()
{
    // Built once and shared by both row orders.
    static const std::vector<LayerCase> cases = {
        {"cosmetic lines", [](HDC dc, Objects& o)
         { SelectPenBrush(dc, o, CreatePen(PS_SOLID, 0, RGB(200, 10, 30)), CreateSolidBrush(RGB(1, 2, 3))); },
         [](HDC dc)
         {
             // Two points lie outside the picture, so the line is clipped at the left and right
             // edges.
             const POINT pts[] = {{2, 2}, {40, 9}, {11, 44}, {-5, 30}, {60, 20}};
             Polyline(dc, pts, 5);
         }},
        {"wide pen and filled polygon", [](HDC dc, Objects& o)
         { SelectPenBrush(dc, o, CreatePen(PS_SOLID, 5, RGB(0, 90, 0)), CreateSolidBrush(RGB(250, 250, 0))); },
         [](HDC dc)
         {
             const POINT pts[] = {{4, 6}, {43, 12}, {30, 41}, {9, 35}};
             Polygon(dc, pts, 4);
             Ellipse(dc, 10, 10, 30, 25);
         }},
        {"dashes with transparent gaps", [](HDC dc, Objects& o)
         {
             SelectPenBrush(dc, o, CreatePen(PS_DASHDOT, 0, RGB(0, 0, 255)), CreateSolidBrush(0));
             SetBkMode(dc, TRANSPARENT);
         },
         [](HDC dc)
         {
             MoveToEx(dc, 1, 3, nullptr);
             LineTo(dc, 46, 40);
             Arc(dc, 5, 5, 40, 40, 0, 0, 40, 0);
         }},
        {"dashes with opaque gaps and a hatch", [](HDC dc, Objects& o)
         {
             SelectPenBrush(dc, o, CreatePen(PS_DOT, 0, RGB(10, 20, 30)), CreateHatchBrush(HS_DIAGCROSS, RGB(9, 99, 9)));
             SetBkMode(dc, OPAQUE);
             SetBkColor(dc, RGB(240, 200, 160));
         },
         [](HDC dc) { Rectangle(dc, 3, 4, 44, 30); }},
        {"hatch with a transparent background", [](HDC dc, Objects& o)
         {
             SelectPenBrush(dc, o, CreatePen(PS_NULL, 0, 0), CreateHatchBrush(HS_CROSS, RGB(120, 0, 120)));
             SetBkMode(dc, TRANSPARENT);
         },
         [](HDC dc) { RoundRect(dc, 2, 2, 46, 46, 12, 12); }},
        {"text", [](HDC dc, Objects& o)
         {
             // Text is drawn both directly and as a path, so outlines are stroked with the pen and
             // filled with the brush.
             SelectObject(dc, o.Keep(CreateFontA(18, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Sans")));
             SetTextColor(dc, RGB(128, 0, 64));
             SetBkMode(dc, TRANSPARENT);
         },
         [](HDC dc)
         {
             TextOutA(dc, 1, 2, "Wq", 2);
             BeginPath(dc);
             TextOutA(dc, 3, 22, "Ag", 2);
             EndPath(dc);
             StrokeAndFillPath(dc);
         }},
        {"clipped to two boxes", [](HDC dc, Objects& o)
         {
             SelectPenBrush(dc, o, CreatePen(PS_SOLID, 3, RGB(1, 1, 1)), CreateSolidBrush(RGB(70, 80, 90)));
             // Set up after the pen and brush so that the clip, like the other state, is copied
             // into the layer when it is made.
             SelectTwoBoxes(dc, {0, 0, 20, 20}, {25, 10, 45, 44});
         },
         [](HDC dc)
         {
             Ellipse(dc, 2, 2, 46, 46);
             const POINT pts[] = {{0, 47}, {47, 0}};
             Polyline(dc, pts, 2);
         }},
        {"map mode and world transform", [](HDC dc, Objects& o)
         {
             SelectPenBrush(dc, o, CreatePen(PS_SOLID, 0, RGB(5, 6, 7)), CreateSolidBrush(RGB(200, 100, 50)));
             // Window extent 100 maps to viewport 48 with y flipped around origin row 47, so
             // logical (50, 50) lands on device (24, 23).
             SetMapMode(dc, MM_ANISOTROPIC);
             SetWindowExtEx(dc, 100, 100, nullptr);
             SetViewportExtEx(dc, 48, -48, nullptr);
             SetViewportOrgEx(dc, 0, 47, nullptr);
             // GM_ADVANCED must be set before SetWorldTransform, which is refused in the
             // compatible mode; the transform turns by cos 0.8, sin 0.6 and moves 20 units along x
             // before the map mode applies.
             SetGraphicsMode(dc, GM_ADVANCED);
             const XFORM turn = {0.8f, 0.6f, -0.6f, 0.8f, 20.0f, 0.0f};
             SetWorldTransform(dc, &turn);
         },
         [](HDC dc)
         {
             Rectangle(dc, 10, 10, 60, 50);
             const POINT curve[] = {{0, 0}, {30, 90}, {60, -20}, {90, 60}};
             PolyBezier(dc, curve, 4);
         }},
        {"fills and pattern transfers", [](HDC dc, Objects& o)
         { SelectPenBrush(dc, o, CreatePen(PS_SOLID, 0, 0), CreateSolidBrush(RGB(33, 66, 99))); },
         [](HDC dc)
         {
             const RECT box = {5, 5, 20, 40};
             // The draw function has no Objects, so the brush it makes is deleted within it.
             HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
             FillRect(dc, &box, red);
             DeleteObject(red);
             // PATCOPY paints the selected brush; BLACKNESS ignores it, so both paths through
             // PatBlt are covered.
             PatBlt(dc, 22, 3, 10, 30, PATCOPY);
             PatBlt(dc, 34, 3, 5, 30, BLACKNESS);
             SetPixel(dc, 45, 45, RGB(1, 2, 3));
         }},
    };
    return cases;
}

TEST(GdiLayer, MergedLayerEqualsDrawingOnThePicture)
{
    // Each case runs with top-down and bottom-up pictures, because the merge must address rows in
    // either order.
    for (bool topDown : {true, false})
        for (const LayerCase& c : DrawingCases())
        {
            SCOPED_TRACE(std::string(c.name) + (topDown ? ", top-down" : ", bottom-up"));
            // The live object count before the block must be the same after it, so making, merging
            // and deleting a layer leaves nothing behind.
            const int live = StandInLiveObjectCount();
            {
                Objects objects;
                Dib direct(kSize, kSize, 32, topDown);
                Dib merged(kSize, kSize, 32, topDown);
                PaintUnder(direct);
                PaintUnder(merged);
                c.setUp(direct.dc, objects);
                c.setUp(merged.dc, objects);
                // The layer is made after setUp, so it starts with the picture's pen, brush, font,
                // clip and transforms.
                HDC layer = StandInCreateLayerDC(merged.dc);
                ASSERT_NE(layer, nullptr);
                c.draw(direct.dc);
                c.draw(layer);
                // Read before the merge; it is compared with the direct picture to show the case
                // changes some pixel, without which equal results would prove nothing.
                const std::vector<uint32_t> under = RawPixels(merged);
                EXPECT_EQ(StandInMergeLayerDC(layer, merged.dc), TRUE);
                EXPECT_NE(RawPixels(direct), under) << "the case draws nothing";
                EXPECT_EQ(RawPixels(merged), RawPixels(direct));
                // On a mismatch both pictures are saved so the difference can be looked at.
                if (RawPixels(merged) != RawPixels(direct))
                {
                    direct.Save(std::string("layer_direct_") + c.name);
                    merged.Save(std::string("layer_merged_") + c.name);
                }
                EXPECT_TRUE(DeleteDC(layer));
                // The objects selected in the context stay there.
                SelectObject(direct.dc, GetStockObject(BLACK_PEN));
                SelectObject(merged.dc, GetStockObject(BLACK_PEN));
                SelectObject(direct.dc, GetStockObject(WHITE_BRUSH));
                SelectObject(merged.dc, GetStockObject(WHITE_BRUSH));
                SelectObject(direct.dc, GetStockObject(SYSTEM_FONT));
                SelectObject(merged.dc, GetStockObject(SYSTEM_FONT));
            }
            EXPECT_EQ(StandInLiveObjectCount(), live);
        }
}

// Every case reads or exposes pixels, either the destination's or the layer bitmap's own; after
// any of them the merge must fail and leave the picture as it was.
TEST(GdiLayer, AnythingThatReadsUnderTheLayerStopsTheMerge)
{
    struct TaintCase
    {
        const char* name;
        std::function<void(HDC layer, Dib& other)> use;
    };
    // The bitmap the layer currently has selected, which the read cases below reach directly.
    const auto layerBitmap = [](HDC layer) { return static_cast<HBITMAP>(GetCurrentObject(layer, OBJ_BITMAP)); };
    const std::vector<TaintCase> cases = {
        {"exclusive-or pen", [](HDC layer, Dib&)
         {
             // XOR combines the pen with the pixels already there, so the result depends on what
             // is under the layer.
             SetROP2(layer, R2_XORPEN);
             MoveToEx(layer, 0, 0, nullptr);
             LineTo(layer, 40, 30);
         }},
        {"inverting fill", [](HDC layer, Dib&)
         {
             SetROP2(layer, R2_NOT);
             Rectangle(layer, 2, 2, 20, 20);
         }},
        {"no-op pen over a pattern", [](HDC layer, Dib&)
         {
             HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(1, 2, 3));
             HGDIOBJ old = SelectObject(layer, hatch);
             SetROP2(layer, R2_NOP);
             Rectangle(layer, 2, 2, 20, 20);
             SelectObject(layer, old);
             DeleteObject(hatch);
         }},
        {"inverted rectangle", [](HDC layer, Dib&)
         {
             const RECT box = {1, 1, 9, 9};
             InvertRect(layer, &box);
         }},
        {"focus rectangle", [](HDC layer, Dib&)
         {
             const RECT box = {1, 1, 30, 9};
             DrawFocusRect(layer, &box);
         }},
        {"pattern inverting transfer", [](HDC layer, Dib&) { PatBlt(layer, 0, 0, 10, 10, PATINVERT); }},
        {"source-and transfer", [](HDC layer, Dib& other) { BitBlt(layer, 0, 0, 10, 10, other.dc, 0, 0, SRCAND); }},
        {"whole 32-bit pixels copied", [](HDC layer, Dib& other)
         { BitBlt(layer, 0, 0, 10, 10, other.dc, 0, 0, SRCCOPY); }},
        {"transfer from the layer", [](HDC layer, Dib& other)
         { BitBlt(other.dc, 0, 0, 10, 10, layer, 0, 0, SRCCOPY); }},
        {"transfer within the layer", [](HDC layer, Dib&) { BitBlt(layer, 5, 5, 10, 10, layer, 0, 0, SRCCOPY); }},
        {"pixel read", [](HDC layer, Dib&) { GetPixel(layer, 3, 3); }},
        {"bits read", [layerBitmap](HDC layer, Dib&)
         {
             // A negative height asks for top-down rows in the buffer.
             BITMAPINFO info = {};
             info.bmiHeader.biSize = sizeof info.bmiHeader;
             info.bmiHeader.biWidth = kSize;
             info.bmiHeader.biHeight = -kSize;
             info.bmiHeader.biPlanes = 1;
             info.bmiHeader.biBitCount = 32;
             std::vector<uint32_t> pixels(kSize * kSize);
             GetDIBits(layer, layerBitmap(layer), 0, kSize, pixels.data(), &info, DIB_RGB_COLORS);
         }},
        {"bitmap bits read", [layerBitmap](HDC layer, Dib&)
         {
             std::vector<uint32_t> pixels(kSize * kSize);
             // 48 * 48 pixels of 4 bytes: 9216 bytes.
             GetBitmapBits(layerBitmap(layer), LONG(pixels.size() * 4), pixels.data());
         }},
        {"pixel address asked", [layerBitmap](HDC layer, Dib&)
         {
             // A DIBSECTION filled by GetObject includes the address of the pixels, through which
             // they could be read.
             DIBSECTION section = {};
             GetObject(layerBitmap(layer), sizeof section, &section);
         }},
        {"pattern made of it", [layerBitmap](HDC layer, Dib&) { DeleteObject(CreatePatternBrush(layerBitmap(layer))); }},
        {"picture written out", [layerBitmap](HDC layer, Dib&)
         { StandInWriteBitmapPng(layerBitmap(layer), "/dev/null"); }},
        {"another bitmap selected", [](HDC layer, Dib& other)
         {
             // The layer's own goes; the other is deleted with the layer.
             SelectObject(layer, CreateCompatibleBitmap(other.dc, 4, 4));
         }},
        {"restore past its saved states", [](HDC layer, Dib&) { RestoreDC(layer, -1); }},
    };
    for (const TaintCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int live = StandInLiveObjectCount();
        {
            Dib picture(kSize, kSize);
            Dib other(kSize, kSize);
            PaintUnder(picture);
            PaintUnder(other);
            // Made after the picture is painted, so any read through the layer would find the
            // painted pixels.
            HDC layer = StandInCreateLayerDC(picture.dc);
            ASSERT_NE(layer, nullptr);
            // A plain drawing first, so that a failed merge has pixels it keeps back.
            HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
            const RECT box = {10, 10, 40, 40};
            FillRect(layer, &box, red);
            DeleteObject(red);
            c.use(layer, other);
            // Taken after the case has run, so the check below sees only what the failed merge
            // itself might change.
            const std::vector<uint32_t> before = RawPixels(picture);
            EXPECT_EQ(StandInMergeLayerDC(layer, picture.dc), FALSE);
            EXPECT_EQ(RawPixels(picture), before);
            // Fetched while the layer still exists and deleted after it, so the live count check
            // covers whichever bitmap the case left selected.
            HGDIOBJ bitmap = GetCurrentObject(layer, OBJ_BITMAP);
            EXPECT_TRUE(DeleteDC(layer));
            DeleteObject(bitmap);
        }
        EXPECT_EQ(StandInLiveObjectCount(), live);
    }
}

// Only a memory context holding a 32-bit DIB section gets a layer; each other context below is
// refused with nullptr.
TEST(GdiLayer, OnlyThirtyTwoBitMemoryPicturesHaveLayers)
{
    Dib eight(8, 8, 8);
    EXPECT_EQ(StandInCreateLayerDC(eight.dc), nullptr);
    Dib twentyFour(8, 8, 24);
    EXPECT_EQ(StandInCreateLayerDC(twentyFour.dc), nullptr);

    HDC memory = CreateCompatibleDC(nullptr);
    // A fresh memory context holds only its stock bitmap.
    EXPECT_EQ(StandInCreateLayerDC(memory), nullptr) << "the stock bitmap";
    HBITMAP device = CreateCompatibleBitmap(memory, 8, 8);
    HGDIOBJ old = SelectObject(memory, device);
    EXPECT_EQ(StandInCreateLayerDC(memory), nullptr) << "no DIB section";
    SelectObject(memory, old);
    DeleteObject(device);
    DeleteDC(memory);

    const RECT frame = {0, 0, 100, 100};
    HDC meta = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
    EXPECT_EQ(StandInCreateLayerDC(meta), nullptr);
    DeleteEnhMetaFile(CloseEnhMetaFile(meta));
    HDC printer = StandInCreatePrinterDC("/dev/null", 300, 2100, 2970);
    EXPECT_EQ(StandInCreateLayerDC(printer), nullptr);
    DeleteDC(printer);

    Dib picture(8, 8);
    // An open path refuses a layer; once the path is ended the same picture gets one.
    BeginPath(picture.dc);
    EXPECT_EQ(StandInCreateLayerDC(picture.dc), nullptr) << "a path open";
    EndPath(picture.dc);
    HDC layer = StandInCreateLayerDC(picture.dc);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(StandInCreateLayerDC(layer), nullptr) << "a layer of a layer";
    Dib smaller(4, 8);
    // Merging fails onto a picture of another size, and when the first argument is not a layer.
    EXPECT_EQ(StandInMergeLayerDC(layer, smaller.dc), FALSE);
    EXPECT_EQ(StandInMergeLayerDC(picture.dc, layer), FALSE) << "the picture is no layer";
    DeleteDC(layer);
}

} // namespace

namespace
{

// A change to a context's state after its first layer was made.
struct StateChange
{
    const char* name;
    std::function<void(HDC, Objects&)> change;
    // A drawing that chooses its own pen, brush and starting point draws
    // the same on both layers.
    bool drawsTheSame;
};

TEST(GdiLayer, LayersOfContextsInTheSameStateAreTheSame)
{
    const StateChange changes[] = {
        {"nothing", [](HDC, Objects&) {}, true},
        {"another pen and brush",
         [](HDC dc, Objects& objects)
         { SelectPenBrush(dc, objects, CreatePen(PS_DASH, 3, RGB(9, 9, 9)), CreateSolidBrush(RGB(1, 2, 3))); },
         true},
        {"another current position", [](HDC dc, Objects&) { MoveToEx(dc, 17, 5, nullptr); }, true},
        {"a path ended", [](HDC dc, Objects&) { BeginPath(dc), LineTo(dc, 9, 9), EndPath(dc); }, true},
        {"an equal font of its own",
         [](HDC dc, Objects& objects)
         {
             LOGFONTA font = {};
             // The copy uses the current font's attributes, so the new font is a different handle
             // with equal attributes and must still count as the same.
             GetObjectA(GetCurrentObject(dc, OBJ_FONT), sizeof font, &font);
             SelectObject(dc, objects.Keep(CreateFontIndirectA(&font)));
         },
         true},
        {"another font",
         [](HDC dc, Objects& objects)
         { SelectObject(dc, objects.Keep(CreateFontA(20, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0, "Arial"))); },
         false},
        {"the viewport moved", [](HDC dc, Objects&) { SetViewportOrgEx(dc, 3, 0, nullptr); }, false},
        {"another map mode", [](HDC dc, Objects&) { SetMapMode(dc, MM_LOMETRIC); }, false},
        {"a world transform",
         [](HDC dc, Objects&)
         {
             SetGraphicsMode(dc, GM_ADVANCED);
             const XFORM turn = {0, 1, -1, 0, 0, 0};
             SetWorldTransform(dc, &turn);
         },
         false},
        {"a clip", [](HDC dc, Objects&) { IntersectClipRect(dc, 2, 2, 30, 30); }, false},
        {"another background colour", [](HDC dc, Objects&) { SetBkColor(dc, RGB(0, 0, 255)); }, false},
        {"another text colour", [](HDC dc, Objects&) { SetTextColor(dc, RGB(0, 255, 0)); }, false},
        {"another raster operation", [](HDC dc, Objects&) { SetROP2(dc, R2_XORPEN); }, false},
        {"another fill mode", [](HDC dc, Objects&) { SetPolyFillMode(dc, WINDING); }, false},
    };
    for (const StateChange& c : changes)
    {
        SCOPED_TRACE(c.name);
        Dib picture(kSize, kSize);
        // The first layer records the picture's state before the change; the second is made after
        // it.
        HDC first = StandInCreateLayerDC(picture.dc);
        ASSERT_NE(first, nullptr);
        // A layer always matches itself.
        EXPECT_TRUE(StandInSameDrawingState(first, first));
        {
            Objects objects;
            c.change(picture.dc, objects);
            HDC second = StandInCreateLayerDC(picture.dc);
            ASSERT_NE(second, nullptr);
            // Both argument orders must agree, so the comparison is symmetric.
            EXPECT_EQ(StandInSameDrawingState(first, second) != FALSE, c.drawsTheSame);
            EXPECT_EQ(StandInSameDrawingState(second, first) != FALSE, c.drawsTheSame);
            DeleteDC(second);
        }
        DeleteDC(first);
    }
}

TEST(GdiLayer, OnlyMemoryContextsAreComparedAndAPathOpenIsNotTheSame)
{
    Dib picture(kSize, kSize);
    Dib smaller(kSize, kSize / 2);
    // Pictures of different sizes never share a drawing state, even with default settings.
    EXPECT_FALSE(StandInSameDrawingState(picture.dc, smaller.dc)) << "another picture size";
    Dib same(kSize, kSize);
    // Two fresh pictures of equal size with default state match.
    EXPECT_TRUE(StandInSameDrawingState(picture.dc, same.dc));
    BeginPath(same.dc);
    EXPECT_FALSE(StandInSameDrawingState(picture.dc, same.dc)) << "a path open";
    EndPath(same.dc);
    const RECT frame = {0, 0, 100, 100};
    HDC meta = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
    // A metafile context is not a memory context, so it does not match even itself.
    EXPECT_FALSE(StandInSameDrawingState(meta, meta));
    DeleteEnhMetaFile(CloseEnhMetaFile(meta));
    EXPECT_FALSE(StandInSameDrawingState(nullptr, picture.dc));
}

} // namespace

namespace
{

TEST(GdiLayer, ACopiedContextMeasuresTextAsItsSourceDoes)
{
    Dib picture(kSize, kSize);
    // A negative height asks for a character height of 23 logical units.
    HFONT font = CreateFontA(-23, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    HGDIOBJ old = SelectObject(picture.dc, font);
    SetMapMode(picture.dc, MM_ANISOTROPIC);
    SetWindowExtEx(picture.dc, 100, 100, nullptr);
    // Window 100 to viewport 300 by 200 scales x by three and y by two, so logical (100, 100) maps
    // to device (300, 200).
    SetViewportExtEx(picture.dc, 300, 200, nullptr);
    IntersectClipRect(picture.dc, 1, 1, 2, 2);
    HDC copy = StandInCopyContextDC(picture.dc);
    ASSERT_NE(copy, nullptr);
    SIZE source = {}, copied = {};
    // Extents are in logical units, so they match only if the copy has the same font and the same
    // map mode.
    EXPECT_TRUE(GetTextExtentPoint32A(picture.dc, "Markup", 6, &source));
    EXPECT_TRUE(GetTextExtentPoint32A(copy, "Markup", 6, &copied));
    EXPECT_EQ(copied.cx, source.cx);
    EXPECT_EQ(copied.cy, source.cy);
    POINT corner = {100, 100};
    LPtoDP(copy, &corner, 1);
    EXPECT_EQ(corner.x, 300) << "the map goes with it";
    RECT clip = {};
    EXPECT_EQ(GetClipBox(copy, &clip), SIMPLEREGION) << "its clip does not";
    DeleteDC(copy);
    SelectObject(picture.dc, old);
    DeleteObject(font);

    BeginPath(picture.dc);
    // An open path stops the copy just as it stops a layer.
    EXPECT_EQ(StandInCopyContextDC(picture.dc), nullptr) << "a path open";
    EndPath(picture.dc);
    const RECT frame = {0, 0, 100, 100};
    HDC meta = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
    EXPECT_EQ(StandInCopyContextDC(meta), nullptr);
    DeleteEnhMetaFile(CloseEnhMetaFile(meta));
}

} // namespace
