// The Windows canvas: pens and brushes, the straight primitives, clipping,
// the coordinate probe, clones and the palette pairing of 8-bit pictures.

#include "win_canvas_support.h"

#include "invariant_capture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
using namespace wincanvastest;

constexpr int kSize = 100;

LOGPEN SelectedPen(HDC dc)
{
    LOGPEN pen = {};
    GetObject(GetCurrentObject(dc, OBJ_PEN), sizeof pen, &pen);
    return pen;
}

LOGBRUSH SelectedBrush(HDC dc)
{
    LOGBRUSH brush = {};
    GetObject(GetCurrentObject(dc, OBJ_BRUSH), sizeof brush, &brush);
    return brush;
}

class WinCanvas : public testing::Test
{
protected:
    void SetUp() override { Wire(m_canvas, m_picture); }
    void TearDown() override { EXPECT_TRUE(m_invariants.Empty()) << m_invariants.Texts().front(); }

    double Pixels(double pixels) const { return PenOfPixels(pixels, kSize); }

    InvariantCapture m_invariants;
    CPicture m_picture{kSize, kSize};
    CWinCanvas m_canvas;
};

// Each call against the pen the previous calls left: a new pen only when
// the colour, the GDI style or the width changes.
TEST_F(WinCanvas, PenIsMadeAnewOnlyWhenItChanges)
{
    const CVColor red(255, 0, 0);
    const CVColor blue(0, 0, 255);
    struct Case
    {
        const char* what;
        const CVColor* color;
        int style;
        double width;
        bool made;
        UINT gdiStyle;
        LONG gdiWidth;
        COLORREF gdiColor;
    };
    const Case cases[] = {
        {"first pen", &red, 1, 1.0, true, PS_SOLID, 1, RGB(255, 0, 0)},
        {"the same again", &red, 1, 1.0, false, PS_SOLID, 1, RGB(255, 0, 0)},
        {"dashed: the same GDI pen", &red, 2, 1.0, false, PS_SOLID, 1, RGB(255, 0, 0)},
        {"wider", &red, 2, 3.0, true, PS_SOLID, 3, RGB(255, 0, 0)},
        {"width rounds", &red, 2, 3.4, false, PS_SOLID, 3, RGB(255, 0, 0)},
        {"another colour", &blue, 1, 3.0, true, PS_SOLID, 3, RGB(0, 0, 255)},
        {"inside frame", &blue, 6, 3.0, true, PS_INSIDEFRAME, 3, RGB(0, 0, 255)},
        {"no colour: no pen", nullptr, 1, 3.0, true, PS_NULL, 0, RGB(0, 0, 255)},
        {"style 0: still no pen", &red, 0, 5.0, false, PS_NULL, 0, RGB(0, 0, 255)},
        {"a pen again", &red, 5, 2.0, true, PS_SOLID, 2, RGB(255, 0, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        HGDIOBJ before = GetCurrentObject(m_picture.DC(), OBJ_PEN);
        EXPECT_EQ(m_canvas.SetPen(c.color, c.style, Pixels(c.width)), c.made);
        EXPECT_EQ(GetCurrentObject(m_picture.DC(), OBJ_PEN) != before, c.made);
        const LOGPEN pen = SelectedPen(m_picture.DC());
        EXPECT_EQ(pen.lopnStyle, c.gdiStyle);
        EXPECT_EQ(pen.lopnWidth.x, c.gdiWidth);
        EXPECT_EQ(pen.lopnColor, c.gdiColor);
        EXPECT_EQ(m_canvas.PenWidth(), c.gdiWidth);
    }
}

// A width read from a file may be any finite number of pages: the pen is
// scaled to the device, held to the range the device reaches, and reports
// nothing.
TEST_F(WinCanvas, HugeWidthsAreScaledToThePen)
{
    const CVColor red(255, 0, 0);
    const struct
    {
        double width;
        LONG pen;
    } cases[] = {{1e7, LONG{10000000} * kSize}, {1e300, 2 * 0x3FFFFFFF}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.width);
        m_canvas.SetPen(&red, 2, c.width);
        EXPECT_EQ(m_canvas.PenWidth(), c.pen);
        EXPECT_TRUE(m_canvas.DrawLine(CDPoint(0.2, 0.5), CDPoint(0.8, 0.5)));
    }
}

TEST_F(WinCanvas, ReplacedPensAndBrushesAreDeleted)
{
    const int before = StandInLiveObjectCount();
    for (int i = 0; i < 20; ++i)
    {
        const CVColor color(i, 0, 0);
        m_canvas.SetPen(&color, 1, Pixels(1.0));
        m_canvas.SetBrush(&color, 1, false);
    }
    // The last pen and brush stay selected.
    EXPECT_EQ(StandInLiveObjectCount(), before + 2);
}

TEST_F(WinCanvas, PenIsRaisedToTheSmallestWidth)
{
    m_canvas.SetMinPenWidth(3);
    const CVColor red(255, 0, 0);
    m_canvas.SetPen(&red, 1, Pixels(1.0));
    EXPECT_EQ(m_canvas.PenWidth(), 3);
    m_canvas.SetPen(&red, 1, Pixels(5.0));
    EXPECT_EQ(m_canvas.PenWidth(), 5);
}

// The canvas colour is never drawn: a pen or brush of that colour is made
// black, or white on a black canvas; monochrome draws black.
TEST_F(WinCanvas, ColoursContrastWithTheCanvas)
{
    struct Case
    {
        const char* what;
        CVColor canvas;
        CVColor color;
        bool contrast;
        bool monochrome;
        COLORREF pen;
        COLORREF brush;      // not exact
        COLORREF exactBrush; // exact
    };
    const COLORREF black = RGB(0, 0, 0);
    const COLORREF white = RGB(255, 255, 255);
    const Case cases[] = {
        {"canvas colour on white", CVColor(255, 255, 255), CVColor(255, 255, 255), true, false, black, black,
         white},
        {"canvas colour on black", CVColor(0, 0, 0), CVColor(0, 0, 0), true, false, white, white, black},
        {"canvas colour on grey", CVColor(9, 9, 9), CVColor(9, 9, 9), true, false, black, black,
         RGB(9, 9, 9)},
        {"another colour", CVColor(255, 255, 255), CVColor(0, 128, 0), true, false, RGB(0, 128, 0),
         RGB(0, 128, 0), RGB(0, 128, 0)},
        {"without contrast", CVColor(255, 255, 255), CVColor(255, 255, 255), false, false, white, white,
         white},
        {"monochrome", CVColor(255, 255, 255), CVColor(0, 128, 0), true, true, black, black, black},
        {"monochrome on black", CVColor(0, 0, 0), CVColor(0, 128, 0), true, true, white, black, black},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_canvas.SetBackgroundColor(c.canvas);
        m_canvas.SetContrastColors(c.contrast);
        m_canvas.SetMonochrome(c.monochrome);
        m_canvas.SetPen(&c.color, 1, Pixels(1.0));
        EXPECT_EQ(SelectedPen(m_picture.DC()).lopnColor, c.pen);
        m_canvas.SetBrush(&c.color, 1, false);
        EXPECT_EQ(SelectedBrush(m_picture.DC()).lbColor, c.brush);
        m_canvas.SetBrush(&c.color, 1, true);
        EXPECT_EQ(SelectedBrush(m_picture.DC()).lbColor, c.exactBrush);
    }
}

TEST_F(WinCanvas, BrushStyles)
{
    const CVColor green(0, 200, 0);
    struct Case
    {
        const char* what;
        const CVColor* color;
        int fill;
        bool made;
        UINT gdiStyle;
    };
    const Case cases[] = {
        {"solid", &green, 1, true, BS_SOLID},
        {"the same again", &green, 1, false, BS_SOLID},
        {"hollow", &green, 0, true, BS_NULL},
        {"no colour: hollow too", nullptr, 1, false, BS_NULL},
        {"solid again", &green, 1, true, BS_SOLID},
        {"an unknown fill keeps the brush", &green, 7, false, BS_SOLID},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        HGDIOBJ before = GetCurrentObject(m_picture.DC(), OBJ_BRUSH);
        EXPECT_EQ(m_canvas.SetBrush(c.color, c.fill, false), c.made);
        EXPECT_EQ(GetCurrentObject(m_picture.DC(), OBJ_BRUSH) != before, c.made);
        EXPECT_EQ(SelectedBrush(m_picture.DC()).lbStyle, c.gdiStyle);
    }
}

TEST_F(WinCanvas, DefaultPenAndBrushGiveTheHostsBack)
{
    HPEN hostPen = CreatePen(PS_DOT, 1, RGB(1, 2, 3));
    HBRUSH hostBrush = CreateSolidBrush(RGB(4, 5, 6));
    HGDIOBJ stockPen = SelectObject(m_picture.DC(), hostPen);
    HGDIOBJ stockBrush = SelectObject(m_picture.DC(), hostBrush);
    const int before = StandInLiveObjectCount();

    m_canvas.SelectDefaultPenBrush();
    const LOGPEN pen = SelectedPen(m_picture.DC());
    EXPECT_EQ(pen.lopnStyle, static_cast<UINT>(PS_SOLID));
    EXPECT_EQ(pen.lopnWidth.x, 0);
    EXPECT_EQ(pen.lopnColor, RGB(0, 0, 0));
    EXPECT_EQ(SelectedBrush(m_picture.DC()).lbColor, RGB(127, 127, 127));
    EXPECT_EQ(GetBkMode(m_picture.DC()), TRANSPARENT);
    const CVColor red(255, 0, 0);
    m_canvas.SetPen(&red, 1, Pixels(2.0));
    m_canvas.SetBrush(&red, 1, false);

    m_canvas.RestorePenBrush();
    EXPECT_EQ(GetCurrentObject(m_picture.DC(), OBJ_PEN), hostPen);
    EXPECT_EQ(GetCurrentObject(m_picture.DC(), OBJ_BRUSH), hostBrush);
    EXPECT_EQ(StandInLiveObjectCount(), before);

    SelectObject(m_picture.DC(), stockPen);
    SelectObject(m_picture.DC(), stockBrush);
    DeleteObject(hostPen);
    DeleteObject(hostBrush);
}

// Between SelectDefaultPenBrush and RestorePenBrush the canvas keeps some
// of the pens and brushes it makes for the next that asks for the same:
// each selection and each pixel is what a canvas without them draws, the
// kept ones stay few, and the end leaves none behind.
TEST_F(WinCanvas, PensAndBrushesAskedForAgainWhileDrawingAreReusedAndFreedAtTheEnd)
{
    struct Ask
    {
        CVColor color;
        int lineStyle;
        double width;
        int fill;
    };
    // More pens and brushes than are kept, in turn and back again.
    constexpr int kKept = static_cast<int>(CWinCanvas::kMostKeptPensOrBrushes);
    std::vector<Ask> asks;
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < kKept + 4; ++i)
            asks.push_back({CVColor(6 * i, 255 - 6 * i, round == 1 ? 0 : 90), 1 + i % 2, 1.0 + i % 3,
                            i % 4 == 3 ? 0 : 1});
    asks.push_back(asks.front());
    asks.push_back(asks.front());

    CPicture drawn(kSize, kSize);
    CWinCanvas bracketed;
    Wire(bracketed, drawn);
    HPEN hostPen = CreatePen(PS_DOT, 1, RGB(1, 2, 3));
    HBRUSH hostBrush = CreateSolidBrush(RGB(4, 5, 6));
    HGDIOBJ stockPen = SelectObject(drawn.DC(), hostPen);
    HGDIOBJ stockBrush = SelectObject(drawn.DC(), hostBrush);
    const int before = StandInLiveObjectCount();
    bracketed.SelectDefaultPenBrush();

    for (size_t k = 0; k < asks.size(); ++k)
    {
        SCOPED_TRACE(k);
        const Ask& ask = asks[k];
        const bool penMade = bracketed.SetPen(&ask.color, ask.lineStyle, Pixels(ask.width));
        const bool brushMade = bracketed.SetBrush(&ask.color, ask.fill, false);
        EXPECT_EQ(m_canvas.SetPen(&ask.color, ask.lineStyle, Pixels(ask.width)), penMade);
        EXPECT_EQ(m_canvas.SetBrush(&ask.color, ask.fill, false), brushMade);
        const LOGPEN pen = SelectedPen(drawn.DC());
        const LOGPEN fresh = SelectedPen(m_picture.DC());
        EXPECT_EQ(pen.lopnStyle, fresh.lopnStyle);
        EXPECT_EQ(pen.lopnWidth.x, fresh.lopnWidth.x);
        EXPECT_EQ(pen.lopnColor, fresh.lopnColor);
        EXPECT_EQ(SelectedBrush(drawn.DC()).lbStyle, SelectedBrush(m_picture.DC()).lbStyle);
        EXPECT_EQ(SelectedBrush(drawn.DC()).lbColor, SelectedBrush(m_picture.DC()).lbColor);
        const LONG at = static_cast<LONG>(k % 30) * 3;
        for (CWinCanvas* canvas : {&bracketed, &m_canvas})
        {
            canvas->DrawRectangle(DeviceRect(at, at / 2, at + 9, at / 2 + 40));
            canvas->DrawLine(CLPoint(0, at), CLPoint(kSize - 1, kSize - 1 - at));
        }
        // The default pair, the kept ones, and the pair the other canvas
        // left selected, at most.
        EXPECT_LE(StandInLiveObjectCount(), before + 2 + 2 * kKept + 2);
    }
    const int others = 2;
    EXPECT_EQ(drawn.Pixels(), m_picture.Pixels());

    bracketed.RestorePenBrush();
    EXPECT_EQ(GetCurrentObject(drawn.DC(), OBJ_PEN), hostPen);
    EXPECT_EQ(GetCurrentObject(drawn.DC(), OBJ_BRUSH), hostBrush);
    EXPECT_EQ(StandInLiveObjectCount(), before + others);
    // After the end nothing is kept: each new pen replaces and deletes.
    const CVColor red(255, 0, 0);
    bracketed.SetPen(&red, 1, Pixels(1.0));
    bracketed.SetPen(&red, 1, Pixels(2.0));
    EXPECT_EQ(StandInLiveObjectCount(), before + others);

    DeleteObject(SelectObject(drawn.DC(), stockPen));
    DeleteObject(SelectObject(drawn.DC(), stockBrush));
}

TEST_F(WinCanvas, FillRectanglePaintsNothing)
{
    const CVColor red(255, 0, 0);
    m_canvas.SetPen(&red, 1, Pixels(4.0));
    m_canvas.SetBrush(&red, 1, false);
    EXPECT_TRUE(m_canvas.FillRectangle(DeviceRect(10, 10, 60, 60)));
    EXPECT_EQ(m_picture.InkCount(), 0);
}

TEST_F(WinCanvas, TextAndBackgroundColoursOfTheContext)
{
    SetBkColor(m_picture.DC(), RGB(10, 20, 30));
    EXPECT_EQ(m_canvas.GetBackgroundColor(), CVColor(10, 20, 30));
    SetTextColor(m_picture.DC(), RGB(1, 2, 3));
    EXPECT_EQ(m_canvas.SetTextColor(CVColor(200, 100, 50)), CVColor(1, 2, 3));
    EXPECT_EQ(GetTextColor(m_picture.DC()), RGB(200, 100, 50));
}

// Where each line operation leaves the pen, and what it reports.
TEST_F(WinCanvas, LinePrimitivesAndThePenPosition)
{
    const CVColor black(0, 0, 0);
    m_canvas.SetPen(&black, 1, Pixels(1.0));
    auto position = [this]
    {
        POINT p = {0, 0};
        GetCurrentPositionEx(m_picture.DC(), &p);
        return CLPoint(p.x, p.y);
    };

    m_canvas.MoveTo(CLPoint(5, 5));
    EXPECT_TRUE(m_canvas.DrawLine(CLPoint(10, 10), CLPoint(30, 10)));
    EXPECT_EQ(position(), CLPoint(5, 5)) << "DrawLine puts the pen back";

    EXPECT_TRUE(m_canvas.DrawLineSegment(CLPoint(10, 20), CLPoint(30, 20)));
    EXPECT_EQ(position(), CLPoint(30, 20)) << "DrawLineSegment leaves it at the end";

    CLPoint previous;
    EXPECT_TRUE(m_canvas.LineSegmentKeep(CLPoint(10, 30), CLPoint(30, 30), &previous));
    EXPECT_EQ(previous, CLPoint(30, 20));
    EXPECT_EQ(position(), CLPoint(30, 30));

    EXPECT_TRUE(m_canvas.DrawLine(CLPoint(50, 50), CLPoint(50, 50))) << "nothing to draw";
    for (int y : {10, 20, 30})
    {
        EXPECT_EQ(m_picture.At(10, y), 0u);
        EXPECT_EQ(m_picture.At(29, y), 0u);
        EXPECT_EQ(m_picture.At(30, y), 0xFFFFFFu) << "the last pixel is left out";
    }
    EXPECT_EQ(m_picture.InkCount(), 60);

    m_canvas.DrawPolyline(std::vector<CLPoint>{CLPoint(70, 70)});
    EXPECT_EQ(m_picture.InkCount(), 60) << "one point draws nothing";
}

// Without world transforms the rectangle is a path of its five corners,
// stroked and filled; with them it is GDI's rectangle, which then takes in
// its right and bottom limits too: the two look alike.
TEST_F(WinCanvas, RectangleInBothGraphicsModes)
{
    const CVColor black(0, 0, 0);
    const CVColor red(255, 0, 0);
    for (const int mode : {GM_COMPATIBLE, GM_ADVANCED})
    {
        SCOPED_TRACE(mode);
        CPicture picture(kSize, kSize);
        SetGraphicsMode(picture.DC(), mode);
        CWinCanvas canvas;
        Wire(canvas, picture);
        ASSERT_EQ(canvas.GraphicsMode(), mode);
        canvas.SetPen(&black, 1, Pixels(1.0));
        canvas.SetBrush(&red, 1, false);
        EXPECT_TRUE(canvas.DrawRectangle(DeviceRect(10, 20, 40, 50)));
        EXPECT_EQ(picture.At(10, 20), 0u);
        EXPECT_EQ(picture.At(40, 50), 0u);
        EXPECT_EQ(picture.At(41, 50), 0xFFFFFFu);
        EXPECT_EQ(picture.At(9, 20), 0xFFFFFFu);
        EXPECT_EQ(picture.At(25, 35), 0xFF0000u);
    }
}

TEST_F(WinCanvas, DashedPolygonCloses)
{
    const CVColor black(0, 0, 0);
    m_canvas.SetPen(&black, 2, Pixels(1.0));
    EXPECT_TRUE(
        m_canvas.DrawPolygon(std::vector<CLPoint>{CLPoint(10, 10), CLPoint(60, 10), CLPoint(60, 60)}));
    // The closing side runs from (60, 60) back to (10, 10), going on with
    // the dash that the second side left unfinished.
    EXPECT_EQ(m_picture.At(59, 59), 0u);
    EXPECT_EQ(m_picture.At(57, 57), 0u);
    EXPECT_EQ(m_picture.At(54, 54), 0xFFFFFFu);
}

TEST_F(WinCanvas, ClipRectangleAndItsRemoval)
{
    const CVColor black(0, 0, 0);
    m_canvas.SetPen(&black, 1, Pixels(1.0));
    m_canvas.SetClipRectDevice(DeviceRect(20, 0, 40, 100));
    m_canvas.DrawLineSegment(CLPoint(0, 50), CLPoint(100, 50));
    EXPECT_EQ(m_picture.InkCount(), 20);
    m_canvas.SetClipRectDevice(DeviceRect(0, 0, 0, 0));
    m_canvas.DrawLineSegment(CLPoint(0, 60), CLPoint(100, 60));
    EXPECT_EQ(m_picture.InkCount(), 120);
    // A rectangle of no width removes the clip as well.
    m_canvas.SetClipRectDevice(DeviceRect(20, 0, 40, 100));
    m_canvas.SetClipRectDevice(DeviceRect(30, 0, 30, 100));
    m_canvas.DrawLineSegment(CLPoint(0, 70), CLPoint(100, 70));
    EXPECT_EQ(m_picture.InkCount(), 220);
}

TEST_F(WinCanvas, DeviceCoordinateRangeIsProbedOnTheContext)
{
    EXPECT_EQ(m_canvas.MaxDeviceCoordinate(), 0x3FFFFFFF);
    EXPECT_EQ(m_canvas.Map().ExtendedMapSize(), DeviceRect(-0x3FFFFFFF, -0x3FFFFFFF, 0x3FFFFFFF, 0x3FFFFFFF));
    // A clone keeps what was found.
    EXPECT_EQ(m_canvas.Clone()->MaxDeviceCoordinate(), 0x3FFFFFFF);
}

// A host sizes the map before it has a context: the probe cannot ask the
// device then, and its narrow answer must not stay.
TEST_F(WinCanvas, ProbeWithoutAContextIsNotKept)
{
    CWinCanvas canvas;
    EXPECT_EQ(canvas.MaxDeviceCoordinate(), 0x7FFF);
    ShowWholePage(canvas, kSize, kSize);
    EXPECT_EQ(canvas.Map().ExtendedMapSize(), DeviceRect(-0x7FFF, -0x7FFF, 0x7FFF, 0x7FFF));
    // A view deeper than the narrow range allows is refused for now.
    const COrientedRect deep(CDPoint(0.5, 0.5), CDPoint(0.5 + 1e-6, 0.5), CDPoint(0.5, 0.5 + 1e-6));
    EXPECT_FALSE(canvas.SetView(deep));

    canvas.SetDeviceContext(m_picture.DC());
    EXPECT_EQ(canvas.MaxDeviceCoordinate(), 0x3FFFFFFF);
    EXPECT_EQ(canvas.Map().ExtendedMapSize(), DeviceRect(-0x3FFFFFFF, -0x3FFFFFFF, 0x3FFFFFFF, 0x3FFFFFFF));
    EXPECT_TRUE(canvas.SetView(deep));
}

TEST_F(WinCanvas, CloneSharesTheContextWithAnUnsetMap)
{
    std::unique_ptr<CCanvas> clone = m_canvas.Clone();
    auto* windows = dynamic_cast<CWinCanvas*>(clone.get());
    ASSERT_NE(windows, nullptr);
    EXPECT_TRUE(clone->IsMapUnset());
    EXPECT_FALSE(m_canvas.IsMapUnset());
    EXPECT_EQ(windows->DeviceContext(), m_picture.DC());
    const CVColor black(0, 0, 0);
    clone->SetPen(&black, 1, 0.0);
    clone->DrawLineSegment(CLPoint(0, 0), CLPoint(10, 0));
    EXPECT_EQ(m_picture.InkCount(), 10);
}

// 8-bit pictures are inverted through the palette: every colour goes to
// the one paired with it, and inverting twice gives the picture back.
class WinCanvasPalette : public testing::Test
{
protected:
    static RGBQUAD Colour(int red, int green, int blue)
    {
        return RGBQUAD{static_cast<BYTE>(blue), static_cast<BYTE>(green), static_cast<BYTE>(red), 0};
    }
    static std::vector<RGBQUAD> Vga()
    {
        return {Colour(0, 0, 0),       Colour(128, 0, 0),   Colour(0, 128, 0),   Colour(128, 128, 0),
                Colour(0, 0, 128),     Colour(128, 0, 128), Colour(0, 128, 128), Colour(192, 192, 192),
                Colour(128, 128, 128), Colour(255, 0, 0),   Colour(0, 255, 0),   Colour(255, 255, 0),
                Colour(0, 0, 255),     Colour(255, 0, 255), Colour(0, 255, 255), Colour(255, 255, 255)};
    }
    static std::vector<RGBQUAD> Greys()
    {
        std::vector<RGBQUAD> table;
        for (int i = 0; i < 256; ++i)
            table.push_back(Colour(i, i, i));
        return table;
    }
    // A cube of 6 levels, then greys, with some colours twice.
    static std::vector<RGBQUAD> CubeWithRepeats()
    {
        std::vector<RGBQUAD> table;
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    table.push_back(Colour(r * 51, g * 51, b * 51));
        for (int i = 0; i < 20; ++i)
            table.push_back(Colour(i * 13, i * 13, i * 13));
        table.push_back(Colour(0, 0, 0));
        table.push_back(Colour(255, 255, 255));
        table.push_back(Colour(7, 200, 90));
        return table;
    }

    // Every index once, from the top-left corner, row by row.
    static void FillWithIndices(CPicture& picture, int count)
    {
        for (int i = 0; i < count; ++i)
            picture.Put(i % 16, i / 16, static_cast<uint32_t>(i));
    }
};

TEST_F(WinCanvasPalette, InvertingTwiceGivesThePictureBack)
{
    struct Case
    {
        const char* what;
        std::vector<RGBQUAD> table;
        bool bottomUp;
    };
    const Case cases[] = {
        {"16 colours", Vga(), false},
        {"grey ramp", Greys(), true},
        {"cube with repeats", CubeWithRepeats(), false},
        {"two colours", {Colour(0, 0, 0), Colour(255, 255, 255)}, true},
        {"three dark colours", {Colour(0, 0, 0), Colour(1, 1, 1), Colour(2, 2, 2)}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int count = static_cast<int>(c.table.size());
        CPicture picture(16, 16, c.table, c.bottomUp);
        FillWithIndices(picture, count);
        CWinCanvas canvas;
        Wire(canvas, picture);
        canvas.BuildPaletteRemap();
        const std::vector<uint32_t> original = picture.Pixels();

        canvas.InvertRectDevice(DeviceRect(0, 0, 16, 16));
        int changed = 0;
        for (int i = 0; i < count; ++i)
            changed += picture.At(i % 16, i / 16) != static_cast<uint32_t>(i);
        // At most one colour can be left without a partner.
        EXPECT_GE(changed, count - 1);
        canvas.InvertRectDevice(DeviceRect(0, 0, 16, 16));
        EXPECT_EQ(picture.Pixels(), original);
    }
}

TEST_F(WinCanvasPalette, ComplementaryColoursArePaired)
{
    CPicture picture(16, 16, Vga());
    FillWithIndices(picture, 16);
    CWinCanvas canvas;
    Wire(canvas, picture);
    canvas.BuildPaletteRemap();
    canvas.InvertRectDevice(DeviceRect(0, 0, 16, 16));
    struct Pair
    {
        int index;
        uint32_t inverted;
    };
    // black and white, red and cyan, green and magenta, blue and yellow,
    // and the dark colours by their high bits.
    const Pair pairs[] = {{0, 15}, {15, 0}, {9, 14}, {10, 13}, {12, 11}, {1, 6}, {2, 5}, {3, 4}};
    for (const Pair& p : pairs)
        EXPECT_EQ(picture.At(p.index, 0), p.inverted) << "index " << p.index;
}

TEST_F(WinCanvasPalette, InversionStaysInsideTheClipAndThePicture)
{
    CPicture picture(16, 16, Greys(), true);
    CWinCanvas canvas;
    Wire(canvas, picture);
    canvas.BuildPaletteRemap();
    canvas.SetClipRectDevice(DeviceRect(4, 4, 8, 8));
    canvas.InvertRectDevice(DeviceRect(-100, -100, 100, 100));
    EXPECT_EQ(picture.InkCount(), 16);
    EXPECT_NE(picture.At(4, 4), 0u);
    EXPECT_NE(picture.At(7, 7), 0u);
    EXPECT_EQ(picture.At(8, 8), 0u);
}

// On a picture of more than 8 bits the pixels are inverted by GDI.
TEST_F(WinCanvasPalette, DeeperPicturesAreInvertedByTheirBits)
{
    CPicture picture(16, 16);
    picture.Put(3, 3, 0x123456);
    CWinCanvas canvas;
    Wire(canvas, picture);
    canvas.BuildPaletteRemap();
    canvas.InvertRectDevice(DeviceRect(0, 0, 8, 8));
    EXPECT_EQ(picture.At(3, 3), 0xEDCBA9u);
    EXPECT_EQ(picture.At(0, 0), 0u);
    EXPECT_EQ(picture.At(8, 8), 0xFFFFFFu);
}

} // namespace
