// The Windows canvas: entities drawn off screen and merged into 8-bit and
// 1-bit DIB sections pixel by pixel, or into any other picture through
// monochrome masks.

#include "win_canvas_support.h"

#include "invariant_capture.h"
#include "standin_user.h"
#include "win_canvas_p.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace wincanvastest;

constexpr int kOffscreenSize = 64;
const CVColor kOffscreenRed(255, 0, 0);
const CVColor kOdd(0x12, 0x34, 0x56);

// The world point that lands on the device pixel (x, y), the whole page
// over kSize x kSize pixels: near the pixel's centre, whichever way the map
// rounds.
CDPoint WorldPointOf(const CCanvas& canvas, LONG x, LONG y)
{
    for (const double dx : {0.5, 1.5, -0.5})
    {
        for (const double dy : {0.5, 1.5, -0.5})
        {
            const CDPoint world((x + dx) / kOffscreenSize, 1.0 - (y + dy) / kOffscreenSize);
            if (canvas.WorldToDevice(world) == CLPoint(x, y))
                return world;
        }
    }
    ADD_FAILURE() << "no world point lands on " << x << "," << y;
    return CDPoint(0.0, 0.0);
}

// The world rectangle whose device rectangle is [left, right) x [top,
// bottom).
CDRect WorldOf(const CCanvas& canvas, LONG left, LONG top, LONG right, LONG bottom)
{
    const CDRect world(WorldPointOf(canvas, left, bottom - 1), WorldPointOf(canvas, right - 1, top));
    EXPECT_EQ(canvas.WorldToDevice(world), DeviceRect(left, top, right, bottom));
    return world;
}

bool Inside(int x, int y, const RECT& r)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// A 1-bit DIB section, black at index 0 and white at 1, starting white.
class CMonoPicture
{
public:
    CMonoPicture(int width, int height)
    {
        struct
        {
            BITMAPINFOHEADER header;
            RGBQUAD colours[2];
        } info = {};
        info.header.biSize = sizeof(BITMAPINFOHEADER);
        info.header.biWidth = width;
        info.header.biHeight = -height;
        info.header.biPlanes = 1;
        info.header.biBitCount = 1;
        info.header.biCompression = BI_RGB;
        info.colours[1] = {255, 255, 255, 0};
        m_dc = CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        m_bitmap =
            CreateDIBSection(m_dc, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
        m_bits = static_cast<uint8_t*>(bits);
        m_old = SelectObject(m_dc, m_bitmap);
        m_stride = ((width + 31) / 32) * 4;
        std::memset(m_bits, 0xFF, static_cast<size_t>(m_stride) * height);
    }
    ~CMonoPicture()
    {
        FreeSelectedPenAndBrush(m_dc);
        SelectObject(m_dc, m_old);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    CMonoPicture(const CMonoPicture&) = delete;
    CMonoPicture& operator=(const CMonoPicture&) = delete;

    HDC DC() const { return m_dc; }
    bool White(int x, int y) const
    {
        GdiFlush();
        return (m_bits[y * m_stride + x / 8] >> (7 - x % 8)) & 1;
    }
    void Save(const std::string& name) const
    {
        StandInWriteBitmapPng(m_bitmap, (name + ".png.actual").c_str());
    }

private:
    int m_stride = 0;
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
    uint8_t* m_bits = nullptr;
};

// The client area of a window: a picture that is no DIB section.
class CWindowPicture
{
public:
    CWindowPicture()
    {
        StandInResetUser();
        m_window = CreatePlainWindow("OffscreenTestWindow", kOffscreenSize, kOffscreenSize);
        m_dc = GetDC(m_window);
        PatBlt(m_dc, 0, 0, kOffscreenSize, kOffscreenSize, WHITENESS);
    }
    ~CWindowPicture()
    {
        FreeSelectedPenAndBrush(m_dc);
        ReleaseDC(m_window, m_dc);
        StandInResetUser();
    }
    CWindowPicture(const CWindowPicture&) = delete;
    CWindowPicture& operator=(const CWindowPicture&) = delete;

    HDC DC() const { return m_dc; }
    COLORREF At(int x, int y) const { return GetPixel(m_dc, x, y); }
    void Save(const std::string& name) const
    {
        StandInWriteWindowPng(m_window, (name + ".png.actual").c_str());
    }

private:
    HWND m_window = nullptr;
    HDC m_dc = nullptr;
};

// A 32-bit bitmap that is no DIB section, in a memory context, starting
// white: off-screen drawing merges into it through the masks.
class CDdbPicture
{
public:
    CDdbPicture()
    {
        m_dc = CreateCompatibleDC(nullptr);
        m_bitmap = CreateBitmap(kOffscreenSize, kOffscreenSize, 1, 32, nullptr);
        m_old = SelectObject(m_dc, m_bitmap);
        PatBlt(m_dc, 0, 0, kOffscreenSize, kOffscreenSize, WHITENESS);
    }
    ~CDdbPicture()
    {
        FreeSelectedPenAndBrush(m_dc);
        SelectObject(m_dc, m_old);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    CDdbPicture(const CDdbPicture&) = delete;
    CDdbPicture& operator=(const CDdbPicture&) = delete;

    HDC DC() const { return m_dc; }
    COLORREF At(int x, int y) const { return GetPixel(m_dc, x, y); }
    void Save(const std::string& name) const { StandInWriteBitmapPng(m_bitmap, (name + ".png.actual").c_str()); }

private:
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
};

std::string TestName()
{
    return testing::UnitTest::GetInstance()->current_test_info()->name();
}

class WinCanvasOffscreen : public testing::Test
{
protected:
    void TearDown() override
    {
        win_canvas_detail::SetBlockTransfer(nullptr);
        EXPECT_TRUE(m_invariants.Empty()) << m_invariants.Texts().front();
    }

    // A canvas on the context, the whole page over kSize x kSize pixels,
    // white as the canvas colour; no pen, a brush of the colour.
    static void Prepare(CWinCanvas& canvas, HDC dc, const CVColor& brush)
    {
        canvas.SetBackgroundColor(CVColor(255, 255, 255));
        canvas.SetDeviceContext(dc);
        ShowWholePage(canvas, kOffscreenSize, kOffscreenSize);
        canvas.SetPen(nullptr, 0, 0.0);
        canvas.SetBrush(&brush, 1, false);
    }

    // A highlighted rectangle: drawn off screen over its own bounds.
    static void DrawHighlighted(CWinCanvas& canvas, const CDRect& rect, bool halftone)
    {
        canvas.BeginOffscreen(rect);
        canvas.DrawRectangle(rect);
        canvas.EndOffscreen(halftone);
    }

    InvariantCapture m_invariants;
};

TEST_F(WinCanvasOffscreen, AreaStartsOnMultiplesOfEight)
{
    CPicture picture(kOffscreenSize, kOffscreenSize);
    CWinCanvas canvas;
    Prepare(canvas, picture.DC(), kOffscreenRed);
    const int live = StandInLiveObjectCount();

    canvas.BeginOffscreen(WorldOf(canvas, 13, 21, 40, 50));
    HDC memory = canvas.DeviceContext();
    ASSERT_NE(memory, picture.DC());
    POINT origin = {};
    GetViewportOrgEx(memory, &origin);
    EXPECT_EQ(origin.x, -8);
    EXPECT_EQ(origin.y, -16);
    BITMAP bitmap = {};
    GetObject(GetCurrentObject(memory, OBJ_BITMAP), sizeof bitmap, &bitmap);
    EXPECT_EQ(bitmap.bmWidth, 32);
    EXPECT_EQ(bitmap.bmHeight, 34);
    // The canvas's brush draws there; the window holds parked ones.
    LOGBRUSH brush = {};
    GetObject(GetCurrentObject(memory, OBJ_BRUSH), sizeof brush, &brush);
    EXPECT_EQ(brush.lbColor, RGB(255, 0, 0));

    canvas.EndOffscreen(false);
    EXPECT_EQ(canvas.DeviceContext(), picture.DC());
    GetObject(GetCurrentObject(picture.DC(), OBJ_BRUSH), sizeof brush, &brush);
    EXPECT_EQ(brush.lbColor, RGB(255, 0, 0));
    EXPECT_EQ(StandInLiveObjectCount(), live);
}

TEST_F(WinCanvasOffscreen, EmptyAreaDrawsOnTheWindow)
{
    struct Case
    {
        const char* what;
        RECT rect;
        RECT clip;
    };
    const Case cases[] = {
        {"no width", {10, 10, 10, 30}, {0, 0, 0, 0}},
        {"no height", {10, 10, 30, 10}, {0, 0, 0, 0}},
        {"outside the clip box", {10, 10, 30, 30}, {40, 40, 60, 60}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CPicture picture(kOffscreenSize, kOffscreenSize);
        CWinCanvas canvas;
        Prepare(canvas, picture.DC(), kOffscreenRed);
        canvas.SetClipRectDevice(DeviceRect(c.clip.left, c.clip.top, c.clip.right, c.clip.bottom));
        const int live = StandInLiveObjectCount();
        const CDRect world(CDPoint(c.rect.left / double{kOffscreenSize}, 1.0 - c.rect.bottom / double{kOffscreenSize}),
                           CDPoint(c.rect.right / double{kOffscreenSize}, 1.0 - c.rect.top / double{kOffscreenSize}));
        canvas.BeginOffscreen(world);
        EXPECT_EQ(canvas.DeviceContext(), picture.DC());
        EXPECT_EQ(StandInLiveObjectCount(), live);
        canvas.EndOffscreen(true);
        EXPECT_EQ(canvas.DeviceContext(), picture.DC());
        EXPECT_EQ(StandInLiveObjectCount(), live);
        EXPECT_EQ(picture.InkCount(), 0);
    }
}

// 8-bit pictures take palette indices: without halftone only where the
// picture shows the canvas colour, with halftone in a checkerboard fixed to
// the window, over anything.
TEST_F(WinCanvasOffscreen, EightBitMergeCopiesIndices)
{
    // White, the canvas colour and so the key, is not the first entry.
    const std::vector<RGBQUAD> table = {{0, 0, 0, 0}, {0, 0, 255, 0}, {0, 255, 0, 0}, {255, 255, 255, 0}};
    constexpr uint32_t kBlack = 0;
    constexpr uint32_t kRedIndex = 1;
    constexpr uint32_t kGreen = 2;
    constexpr uint32_t kWhite = 3;
    const RECT drawn = {13, 21, 40, 50};
    for (const bool halftone : {false, true})
    {
        SCOPED_TRACE(halftone ? "halftone" : "behind the lines");
        CPicture picture(kOffscreenSize, kOffscreenSize, table);
        picture.Clear(kWhite);
        for (int y = 0; y < kOffscreenSize; ++y)
            picture.Put(20, y, kBlack);
        for (int x = 0; x < kOffscreenSize; ++x)
            picture.Put(x, 30, kGreen);
        const std::vector<uint32_t> before = picture.Pixels();
        CWinCanvas canvas;
        Prepare(canvas, picture.DC(), kOffscreenRed);
        // The clip box starts on an odd column, and inside the area.
        canvas.SetClipRectDevice(DeviceRect(11, 0, kOffscreenSize, kOffscreenSize));
        DrawHighlighted(canvas, WorldOf(canvas, drawn.left, drawn.top, drawn.right, drawn.bottom), halftone);

        for (int y = 0; y < kOffscreenSize; ++y)
        {
            for (int x = 0; x < kOffscreenSize; ++x)
            {
                const uint32_t was = before[static_cast<size_t>(y * kOffscreenSize + x)];
                uint32_t expected = was;
                if (Inside(x, y, drawn))
                {
                    if (halftone)
                        expected = (x + y) % 2 == 0 ? kRedIndex : was;
                    else
                        expected = was == kWhite ? kRedIndex : was;
                }
                ASSERT_EQ(picture.At(x, y), expected) << x << "," << y;
            }
        }
        if (HasFailure())
            picture.Save(TestName() + (halftone ? "_halftone" : ""));
    }
}

// 1-bit pictures: every other pixel under the drawing turns black, in a
// checkerboard; only inside the area and the clip box.
TEST_F(WinCanvasOffscreen, OneBitMergeDarkensACheckerboard)
{
    CMonoPicture picture(kOffscreenSize, kOffscreenSize);
    CWinCanvas canvas;
    const CVColor black(0, 0, 0);
    Prepare(canvas, picture.DC(), black);
    // Drawn from column 8 in the memory bitmap; the window clips at 11. The
    // area ends at 37, inside a byte.
    canvas.SetClipRectDevice(DeviceRect(11, 0, kOffscreenSize, kOffscreenSize));
    DrawHighlighted(canvas, WorldOf(canvas, 8, 21, 37, 50), false);

    const RECT shown = {11, 21, 37, 50};
    for (int y = 0; y < kOffscreenSize; ++y)
    {
        for (int x = 0; x < kOffscreenSize; ++x)
        {
            const bool white = !Inside(x, y, shown) || (x + y) % 2 == 1;
            ASSERT_EQ(picture.White(x, y), white) << x << "," << y;
        }
    }
    if (HasFailure())
        picture.Save(TestName());
}

// On a picture that is no 8-bit or 1-bit DIB section the merge paints the
// canvas's brush through monochrome masks, with the raster operation that
// takes the brush where the mask is all ones and the window where it is all
// zeros. The window's pixels and the brush pass bit for bit.
TEST_F(WinCanvasOffscreen, MaskMergePaintsTheBrushThroughTheMasks)
{
    const RECT drawn = {13, 21, 40, 50};
    const COLORREF blue = RGB(0, 0, 200);
    const COLORREF brush = kOdd.ColorRef();
    struct Case
    {
        const char* what;
        bool halftone;
        bool solid;
        // The colour at a point inside the drawing, where the window shows
        // the given colour.
        std::function<COLORREF(int x, int y, COLORREF window)> inside;
    };
    const Case cases[] = {
        {"behind the lines", false, true,
         [brush](int, int, COLORREF window) { return window == RGB(255, 255, 255) ? brush : window; }},
        {"solid halftone: over everything", true, true, [brush](int, int, COLORREF) { return brush; }},
        {"sparse halftone: every fourth column", true, false,
         [brush](int x, int, COLORREF window) { return x % 4 == 0 ? brush : window; }},
    };
    auto paint = [](HDC dc)
    {
        HPEN black = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
        HGDIOBJ old = SelectObject(dc, black);
        MoveToEx(dc, 20, 0, nullptr);
        LineTo(dc, 20, kOffscreenSize);
        SelectObject(dc, old);
        DeleteObject(black);
        HBRUSH fill = CreateSolidBrush(blue);
        const RECT block = {30, 30, 36, 36};
        FillRect(dc, &block, fill);
        DeleteObject(fill);
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The window, and a 32-bit DIB section, which merges the same way.
        CWindowPicture window;
        CPicture dib(kOffscreenSize, kOffscreenSize);
        std::vector<std::pair<HDC, std::function<COLORREF(int, int)>>> pictures = {
            {window.DC(), [&window](int x, int y) { return window.At(x, y); }},
            {dib.DC(), [&dib](int x, int y)
             { return RGB(dib.At(x, y) >> 16, (dib.At(x, y) >> 8) & 0xFF, dib.At(x, y) & 0xFF); }},
        };
        for (auto& [dc, at] : pictures)
        {
            paint(dc);
            std::vector<COLORREF> before;
            for (int y = 0; y < kOffscreenSize; ++y)
                for (int x = 0; x < kOffscreenSize; ++x)
                    before.push_back(at(x, y));
            CWinCanvas canvas;
            Prepare(canvas, dc, kOdd);
            canvas.SetSolidHalftone(c.solid);
            DrawHighlighted(canvas, WorldOf(canvas, drawn.left, drawn.top, drawn.right, drawn.bottom),
                            c.halftone);
            for (int y = 0; y < kOffscreenSize; ++y)
            {
                for (int x = 0; x < kOffscreenSize; ++x)
                {
                    const COLORREF was = before[static_cast<size_t>(y * kOffscreenSize + x)];
                    const COLORREF expected = Inside(x, y, drawn) ? c.inside(x, y, was) : was;
                    ASSERT_EQ(at(x, y), expected) << x << "," << y;
                }
            }
        }
        if (HasFailure())
        {
            window.Save(TestName() + "_window");
            dib.Save(TestName() + "_dib");
            return;
        }
    }
}

// A picture shows through a highlighted rectangle merged as a halftone.
TEST_F(WinCanvasOffscreen, PictureShowsThroughTheStipple)
{
    const std::vector<RGBQUAD> table = {{255, 255, 255, 0}, {0, 0, 0, 0}, {0, 0, 255, 0}};
    CPicture picture(kOffscreenSize, kOffscreenSize, table);
    // A black frame of two-pixel lines under the highlight.
    for (int i = 8; i < 56; ++i)
    {
        for (const int d : {0, 1})
        {
            picture.Put(i, 16 + d, 1);
            picture.Put(i, 46 + d, 1);
            picture.Put(16 + d, i, 1);
            picture.Put(46 + d, i, 1);
        }
    }
    CWinCanvas canvas;
    Prepare(canvas, picture.DC(), kOffscreenRed);
    DrawHighlighted(canvas, WorldOf(canvas, 10, 10, 54, 54), true);

    int red = 0;
    int frameShown = 0;
    for (int y = 10; y < 54; ++y)
    {
        for (int x = 10; x < 54; ++x)
        {
            red += picture.At(x, y) == 2 ? 1 : 0;
            frameShown += picture.At(x, y) == 1 ? 1 : 0;
        }
    }
    EXPECT_EQ(red, 44 * 44 / 2);
    // Half of each frame line's pixels under the rectangle.
    EXPECT_EQ(frameShown, (2 * 4 * 44 - 4 * 4) / 2);
    EXPECT_EQ(picture.At(8, 16), 1u) << "the frame outside the rectangle is whole";
    if (HasFailure())
        picture.Save(TestName());
}

// A 32-bit DIB section takes a halftone as fills of the brush over the
// drawn pixels in the pattern: the pixels the masks give a bitmap that is no
// DIB section, for the same drawing, top-down or bottom-up; the pixels it
// leaves keep every bit, the top byte too.
TEST_F(WinCanvasOffscreen, HalftoneOfADibIsFilledAsTheMasksPaintIt)
{
    const CVColor green(0, 200, 0);
    struct Case
    {
        const char* what;
        bool solid;
        RECT area;
        // Drawn in the memory context, the brush of the merge left selected.
        std::function<void(CWinCanvas&)> draw;
        RECT clip = {0, 0, 0, 0};
        // The window's background colour, which the memory context takes:
        // the paper counts as drawn unless it is that colour.
        COLORREF windowBackground = RGB(255, 255, 255);
    };
    const auto box = [](LONG left, LONG top, LONG right, LONG bottom)
    { return DeviceRect(left, top, right, bottom); };
    const Case cases[] = {
        {"a solid rectangle", true, {13, 21, 40, 50}, [&](CWinCanvas& c) { c.DrawRectangle(box(13, 21, 40, 50)); }},
        {"every fourth column from an odd one", false, {13, 21, 40, 50},
         [&](CWinCanvas& c) { c.DrawRectangle(box(13, 21, 40, 50)); }},
        {"an ellipse: runs that change row by row", true, {5, 7, 59, 45},
         [&](CWinCanvas& c) { c.DrawEllipse(box(5, 7, 59, 45)); }},
        {"a stippled ellipse", false, {5, 7, 59, 45}, [&](CWinCanvas& c) { c.DrawEllipse(box(5, 7, 59, 45)); }},
        {"a line and no brush: black", true, {10, 10, 50, 50},
         [&](CWinCanvas& c)
         {
             c.SetPen(&green, 1, 0.0);
             c.SetBrush(nullptr, 0, false);
             c.DrawLine(CLPoint(10, 12), CLPoint(49, 47));
         }},
        {"inside a clip from an odd column", true, {13, 21, 40, 50},
         [&](CWinCanvas& c) { c.DrawRectangle(box(13, 21, 40, 50)); }, {17, 25, 33, 64}},
        {"past the picture's edges", false, {40, 44, 64, 64},
         [&](CWinCanvas& c) { c.DrawRectangle(box(40, 44, 70, 70)); }},
        {"paper of another colour than the background: all drawn", true, {13, 21, 40, 50},
         [&](CWinCanvas& c) { c.DrawRectangle(box(20, 30, 30, 40)); }, {0, 0, 0, 0}, RGB(0, 255, 0)},
        {"a brush of the background colour: nothing drawn", true, {13, 21, 40, 50},
         [&](CWinCanvas& c)
         {
             const CVColor white(255, 255, 255);
             c.SetBrush(&white, 1, true);
             c.DrawRectangle(box(13, 21, 40, 50));
         }},
    };
    // Lines and a block under the drawing, each written as the writer of
    // its kind writes it: Cairo sets the top byte, the raster writers clear it.
    auto paint = [](HDC dc)
    {
        HPEN pen = CreatePen(PS_SOLID, 3, RGB(0, 0, 0));
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, 2, 30, nullptr);
        LineTo(dc, 62, 36);
        SelectObject(dc, old);
        DeleteObject(pen);
        HPEN thin = CreatePen(PS_SOLID, 0, RGB(0, 0, 200));
        old = SelectObject(dc, thin);
        MoveToEx(dc, 20, 0, nullptr);
        LineTo(dc, 20, kOffscreenSize);
        SelectObject(dc, old);
        DeleteObject(thin);
        HBRUSH fill = CreateSolidBrush(RGB(200, 0, 200));
        const RECT block = {30, 30, 36, 52};
        FillRect(dc, &block, fill);
        DeleteObject(fill);
    };
    auto merge = [](const Case& c, HDC dc)
    {
        CWinCanvas canvas;
        Prepare(canvas, dc, kOdd);
        SetBkColor(dc, c.windowBackground);
        canvas.SetSolidHalftone(c.solid);
        if (c.clip.right > c.clip.left)
            canvas.SetClipRectDevice(DeviceRect(c.clip.left, c.clip.top, c.clip.right, c.clip.bottom));
        canvas.BeginOffscreen(WorldOf(canvas, c.area.left, c.area.top, c.area.right, c.area.bottom));
        c.draw(canvas);
        canvas.EndOffscreen(true);
        // GetPixel answers only inside the clip.
        SelectClipRgn(dc, nullptr);
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CDdbPicture masked;
        paint(masked.DC());
        merge(c, masked.DC());
        for (const bool bottomUp : {false, true})
        {
            SCOPED_TRACE(bottomUp ? "bottom-up" : "top-down");
            CPicture dib(kOffscreenSize, kOffscreenSize, {}, bottomUp);
            paint(dib.DC());
            const std::vector<uint32_t> before = dib.AllBits();
            merge(c, dib.DC());
            const std::vector<uint32_t> after = dib.AllBits();
            for (int y = 0; y < kOffscreenSize; ++y)
            {
                for (int x = 0; x < kOffscreenSize; ++x)
                {
                    const size_t at = static_cast<size_t>(y * kOffscreenSize + x);
                    ASSERT_EQ(dib.At(x, y), PixelOf(masked.At(x, y))) << x << "," << y;
                    if ((after[at] & 0xFFFFFF) == (before[at] & 0xFFFFFF) &&
                        (before[at] & 0xFFFFFF) != PixelOf(kOdd.ColorRef()))
                    {
                        ASSERT_EQ(after[at], before[at]) << x << "," << y;
                    }
                }
            }
            if (HasFailure())
            {
                masked.Save(TestName() + "_masked");
                dib.Save(TestName() + "_dib");
                return;
            }
        }
    }
}

// A halftone leaves a layer that can be laid over the picture: it paints
// the same pixels whatever lies under them. A merge behind the lines reads
// the picture, and the layer gives way to drawing on the canvas.
TEST_F(WinCanvasOffscreen, HalftoneLeavesALayerThatCanBeLaidOver)
{
    for (const bool halftone : {true, false})
    {
        SCOPED_TRACE(halftone ? "halftone" : "behind the lines");
        auto draw = [&](bool onLayer, bool& merged)
        {
            CPicture picture(kOffscreenSize, kOffscreenSize);
            CPicture measure(8, 8);
            CWinCanvas canvas;
            Prepare(canvas, picture.DC(), kOffscreenRed);
            canvas.SetMeasureContext(measure.DC());
            canvas.SelectDefaultPenBrush();
            HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
            const RECT stripe = {0, 30, kOffscreenSize, 34};
            FillRect(picture.DC(), &stripe, grey);
            DeleteObject(grey);
            std::unique_ptr<CCanvas> layer = onLayer ? canvas.StartLayer() : nullptr;
            CCanvas& on = onLayer ? *layer : canvas;
            EXPECT_TRUE(!onLayer || layer != nullptr);
            if (onLayer && layer == nullptr)
                return picture.AllBits();
            on.SetPen(nullptr, 0, 0.0);
            on.SetBrush(&kOdd, 1, false);
            DrawHighlighted(static_cast<CWinCanvas&>(on), WorldOf(on, 13, 21, 40, 50), halftone);
            merged = onLayer && canvas.MergeLayer(*layer);
            layer.reset();
            canvas.RestorePenBrush();
            return picture.AllBits();
        };
        bool merged = false;
        const std::vector<uint32_t> straight = draw(false, merged);
        const std::vector<uint32_t> laid = draw(true, merged);
        EXPECT_EQ(merged, halftone);
        if (merged)
        {
            EXPECT_TRUE(laid == straight) << "the layer laid over gives other bytes";
        }
    }
}

// In a paint (pens and brushes kept) the levels share one memory context,
// bitmap, paper brush and parked pen, made at the first level (the bitmap
// made again for a larger area); each level starts from the state the first
// one did and draws what a level of its own draws. The paint's end deletes
// them. A palette picture's levels each make their own: the colour table
// is the window's when the bitmap is made.
TEST_F(WinCanvasOffscreen, PaintKeepsItsOffscreenContextUntilItEnds)
{
    const std::vector<RGBQUAD> table = {{255, 255, 255, 0}, {0, 0, 255, 0}, {0x56, 0x34, 0x12, 0}, {0, 0, 0, 0}};
    auto draw = [&table](bool palette, bool paint)
    {
        CPicture picture(kOffscreenSize, kOffscreenSize, palette ? table : std::vector<RGBQUAD>());
        CWinCanvas canvas;
        Prepare(canvas, picture.DC(), kOffscreenRed);
        const int live = StandInLiveObjectCount();
        if (paint)
            canvas.SelectDefaultPenBrush();
        canvas.SetPen(nullptr, 0, 0.0);
        canvas.SetBrush(&kOffscreenRed, 1, false);
        const int beforeLevels = StandInLiveObjectCount();
        // A level that changes its context's state behind the canvas.
        canvas.BeginOffscreen(WorldOf(canvas, 8, 8, 24, 24));
        HDC memory = canvas.DeviceContext();
        SetROP2(memory, R2_NOT);
        IntersectClipRect(memory, 8, 8, 10, 10);
        SetBkColor(memory, RGB(0, 0, 255));
        canvas.EndOffscreen(true);
        const bool kept = paint && !palette;
        EXPECT_EQ(StandInLiveObjectCount() - beforeLevels, kept ? 4 : 0)
            << "a context, a bitmap, a brush and a pen kept";
        canvas.SetBrush(&kOdd, 1, false);
        const int afterFirst = StandInLiveObjectCount();
        for (const RECT& area : {RECT{16, 16, 40, 40}, RECT{2, 40, 60, 62}, RECT{30, 2, 50, 20}})
        {
            SCOPED_TRACE(area.left);
            canvas.BeginOffscreen(WorldOf(canvas, area.left, area.top, area.right, area.bottom));
            if (kept)
            {
                EXPECT_EQ(canvas.DeviceContext(), memory) << "the same context";
            }
            canvas.DrawRectangle(DeviceRect(area.left, area.top, area.right, area.bottom));
            canvas.EndOffscreen(area.left != 2);
        }
        EXPECT_EQ(StandInLiveObjectCount(), afterFirst);
        if (paint)
        {
            canvas.RestorePenBrush();
            EXPECT_EQ(StandInLiveObjectCount(), live);
        }
        return palette ? picture.Pixels() : picture.AllBits();
    };
    for (const bool palette : {false, true})
    {
        SCOPED_TRACE(palette ? "8 bits" : "32 bits");
        const std::vector<uint32_t> alone = draw(palette, false);
        EXPECT_TRUE(draw(palette, true) == alone) << "the kept context draws other bytes";
    }
}

TEST_F(WinCanvasOffscreen, TransfersThatRunOutOfMemoryAreRetriedInBands)
{
    struct Call
    {
        int y;
        int height;
    };
    static std::vector<Call> calls;
    static int failAbove = 0;
    static bool failAll = false;
    win_canvas_detail::SetBlockTransfer(
        [](HDC, int, int y, int, int height, HDC, int, int sourceY, DWORD) -> BOOL
        {
            EXPECT_EQ(sourceY, y);
            calls.push_back({y, height});
            return !failAll && height <= failAbove;
        });
    struct Case
    {
        const char* what;
        int width;
        int height;
        int failAbove;
        bool failAll;
        bool done;
        std::vector<std::pair<int, int>> bands;
    };
    const Case cases[] = {
        {"no failure", 100, 41, 41, false, true, {{0, 41}}},
        {"at least two bands", 100, 41, 21, false, true, {{0, 41}, {0, 21}, {21, 20}}},
        {"four million pixels a band",
         3000,
         3000,
         1000,
         false,
         true,
         {{0, 3000}, {0, 1000}, {1000, 1000}, {2000, 1000}}},
        {"the last band shorter",
         3000,
         2999,
         1000,
         false,
         true,
         {{0, 2999}, {0, 1000}, {1000, 1000}, {2000, 999}}},
        {"bands that fail too", 100, 41, 0, true, false, {{0, 41}, {0, 21}, {21, 20}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        calls.clear();
        failAbove = c.failAbove;
        failAll = c.failAll;
        EXPECT_EQ(win_canvas_detail::SafeBitBlt(nullptr, 0, 0, c.width, c.height, nullptr, 0, 0, SRCCOPY),
                  c.done);
        std::vector<std::pair<int, int>> made;
        for (const Call& call : calls)
            made.emplace_back(call.y, call.height);
        EXPECT_EQ(made, c.bands);
    }
}

// The mask merge of a picture whose transfers run out of memory unless they
// are small gives the picture of one whose transfers never do. The picture
// is no DIB section: both merges go through the masks.
TEST_F(WinCanvasOffscreen, MergeInBandsGivesTheSamePicture)
{
    auto merge = [](bool halftone)
    {
        CDdbPicture picture;
        CWinCanvas canvas;
        Prepare(canvas, picture.DC(), kOffscreenRed);
        canvas.SetSolidHalftone(false);
        DrawHighlighted(canvas, WorldOf(canvas, 13, 21, 40, 50), halftone);
        std::vector<COLORREF> pixels;
        for (int y = 0; y < kOffscreenSize; ++y)
            for (int x = 0; x < kOffscreenSize; ++x)
                pixels.push_back(picture.At(x, y));
        return pixels;
    };
    for (const bool halftone : {false, true})
    {
        SCOPED_TRACE(halftone);
        const std::vector<COLORREF> whole = merge(halftone);
        static int failed = 0;
        failed = 0;
        win_canvas_detail::SetBlockTransfer(
            [](HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
               DWORD rop) -> BOOL
            {
                if (height > 20)
                {
                    ++failed;
                    return FALSE;
                }
                return BitBlt(dest, x, y, width, height, source, sourceX, sourceY, rop);
            });
        EXPECT_EQ(merge(halftone), whole);
        EXPECT_GT(failed, 0);
        win_canvas_detail::SetBlockTransfer(nullptr);
    }
}

TEST_F(WinCanvasOffscreen, AdvancedModeIsRestoredAfterwards)
{
    struct Case
    {
        const char* what;
        RECT clip;
    };
    const Case cases[] = {{"merged", {0, 0, 0, 0}}, {"no area found", {0, 0, 5, 5}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CPicture picture(kOffscreenSize, kOffscreenSize);
        SetGraphicsMode(picture.DC(), GM_ADVANCED);
        CWinCanvas canvas;
        Prepare(canvas, picture.DC(), kOffscreenRed);
        ASSERT_EQ(canvas.GraphicsMode(), GM_ADVANCED);
        canvas.SetClipRectDevice(DeviceRect(c.clip.left, c.clip.top, c.clip.right, c.clip.bottom));
        canvas.PushRotation(CDPoint(0.5, 0.5), CAngle(30.0), 1.0);
        XFORM pushed = {};
        GetWorldTransform(picture.DC(), &pushed);

        canvas.BeginOffscreen(WorldOf(canvas, 13, 21, 40, 50));
        EXPECT_EQ(GetGraphicsMode(picture.DC()), GM_COMPATIBLE);
        EXPECT_EQ(canvas.GraphicsMode(), GM_COMPATIBLE);
        canvas.EndOffscreen(false);

        EXPECT_EQ(GetGraphicsMode(picture.DC()), GM_ADVANCED);
        EXPECT_EQ(canvas.GraphicsMode(), GM_ADVANCED);
        XFORM restored = {};
        GetWorldTransform(picture.DC(), &restored);
        EXPECT_EQ(std::memcmp(&restored, &pushed, sizeof pushed), 0);
        canvas.PopTransform();
    }
}

// Under a pushed rotation the area covers the turned entity, which is
// merged whole: as the same entity drawn straight on the picture.
TEST_F(WinCanvasOffscreen, TurnedEntityIsMergedWhole)
{
    auto draw = [](bool offscreen)
    {
        CPicture picture(kOffscreenSize, kOffscreenSize);
        CWinCanvas canvas;
        Prepare(canvas, picture.DC(), kOffscreenRed);
        canvas.PushRotation(CDPoint(0.5, 0.5), CAngle(45.0), 1.0);
        const CDRect rect = WorldOf(canvas, 12, 24, 52, 40);
        if (offscreen)
            DrawHighlighted(canvas, rect, false);
        else
            canvas.DrawRectangle(rect);
        canvas.PopTransform();
        if (testing::Test::HasFailure())
            picture.Save(TestName() + (offscreen ? "_offscreen" : "_straight"));
        return picture.Pixels();
    };
    const std::vector<uint32_t> straight = draw(false);
    EXPECT_EQ(draw(true), straight);
}

// One level of off-screen drawing: an inner pair draws into it; an end and
// a begin between a pair step out to the window and back.
TEST_F(WinCanvasOffscreen, OffscreenDrawingDoesNotNest)
{
    CPicture picture(kOffscreenSize, kOffscreenSize);
    CWinCanvas canvas;
    Prepare(canvas, picture.DC(), kOffscreenRed);
    const int live = StandInLiveObjectCount();
    const CDRect outer = WorldOf(canvas, 8, 8, 40, 40);
    const CDRect inner = WorldOf(canvas, 30, 30, 56, 56);

    // A highlighted changemark's own shadow.
    canvas.BeginOffscreen(outer);
    HDC memory = canvas.DeviceContext();
    canvas.BeginOffscreen(inner);
    EXPECT_EQ(canvas.DeviceContext(), memory);
    canvas.DrawRectangle(inner);
    canvas.EndOffscreen(true);
    EXPECT_EQ(canvas.DeviceContext(), memory);
    canvas.DrawRectangle(outer);
    canvas.EndOffscreen(false);
    EXPECT_EQ(canvas.DeviceContext(), picture.DC());
    EXPECT_EQ(StandInLiveObjectCount(), live);
    // Merged once, within the outer area.
    EXPECT_EQ(picture.At(35, 35), 0xFF0000u);
    EXPECT_EQ(picture.At(45, 45), 0xFFFFFFu);
    EXPECT_EQ(picture.InkCount(), 32 * 32);

    // An open highlighted polyline draws its line on the window.
    picture.Clear(0xFFFFFF);
    const CVColor black(0, 0, 0);
    canvas.BeginOffscreen(outer);
    canvas.EndOffscreen(false);
    EXPECT_EQ(canvas.DeviceContext(), picture.DC());
    canvas.SetPen(&black, 1, 0.0);
    canvas.DrawLine(CLPoint(0, 20), CLPoint(kOffscreenSize, 20));
    canvas.SetPen(nullptr, 0, 0.0);
    canvas.BeginOffscreen(outer);
    canvas.DrawRectangle(outer);
    canvas.EndOffscreen(false);
    EXPECT_EQ(canvas.DeviceContext(), picture.DC());
    EXPECT_EQ(picture.At(20, 20), 0x000000u) << "the line lies over the highlight";
    EXPECT_EQ(picture.At(20, 21), 0xFF0000u);
    EXPECT_EQ(picture.At(50, 20), 0x000000u);

    // An end with nothing open changes nothing: every later pair still
    // goes off screen.
    picture.Clear(0xFFFFFF);
    canvas.EndOffscreen(false);
    canvas.EndOffscreen(false);
    EXPECT_FALSE(canvas.IsOffscreen());
    EXPECT_EQ(canvas.DeviceContext(), picture.DC());
    canvas.SetPen(&black, 1, 0.0);
    canvas.DrawLine(CLPoint(0, 20), CLPoint(kOffscreenSize, 20));
    canvas.SetPen(nullptr, 0, 0.0);
    for (int pair = 0; pair < 2; ++pair)
    {
        canvas.BeginOffscreen(outer);
        EXPECT_TRUE(canvas.IsOffscreen());
        EXPECT_NE(canvas.DeviceContext(), picture.DC());
        canvas.DrawRectangle(outer);
        canvas.EndOffscreen(false);
        EXPECT_EQ(canvas.DeviceContext(), picture.DC());
    }
    EXPECT_EQ(picture.At(20, 20), 0x000000u) << "the line lies over the highlight";
    EXPECT_EQ(picture.At(20, 21), 0xFF0000u);
    EXPECT_EQ(StandInLiveObjectCount(), live);
    if (HasFailure())
        picture.Save(TestName());
}

} // namespace
