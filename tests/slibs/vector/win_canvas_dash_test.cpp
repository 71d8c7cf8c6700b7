// Software dashing of the Windows canvas, on pixels.

#include "win_canvas_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace wincanvastest;

constexpr int kDashSize = 100;
const CVColor kDashRed(255, 0, 0);
const uint32_t kRedPixel = 0xFF0000;

// Runs of ink along a line of count pixels, as [first, last + 1); pixelAt
// reads the pixel at a position on the line.
template <class PixelAt>
std::vector<std::pair<int, int>> RunsAlong(int count, PixelAt pixelAt)
{
    std::vector<std::pair<int, int>> runs;
    for (int i = 0; i < count; ++i)
    {
        if (pixelAt(i) == 0xFFFFFF)
            continue;
        if (!runs.empty() && runs.back().second == i)
            runs.back().second = i + 1;
        else
            runs.emplace_back(i, i + 1);
    }
    return runs;
}

std::vector<std::pair<int, int>> RunsOnRow(const CPicture& picture, int y)
{
    return RunsAlong(picture.Width(), [&](int x) { return picture.At(x, y); });
}

std::vector<std::pair<int, int>> RunsOnColumn(const CPicture& picture, int x)
{
    return RunsAlong(picture.Height(), [&](int y) { return picture.At(x, y); });
}

using Runs = std::vector<std::pair<int, int>>;

class WinCanvasDash : public testing::Test
{
protected:
    void SetUp() override { Wire(m_canvas, m_picture); }

    void Pen(int style, double pixels) { m_canvas.SetPen(&kDashRed, style, PenOfPixels(pixels, kDashSize)); }

    // The reference: plain GDI calls with a pen of the same width.
    struct CReference
    {
        explicit CReference(int width) : pen(CreatePen(PS_SOLID, width, RGB(255, 0, 0)))
        {
            old = SelectObject(picture.DC(), pen);
        }
        ~CReference()
        {
            SelectObject(picture.DC(), old);
            DeleteObject(pen);
        }
        void Line(int x0, int y0, int x1, int y1)
        {
            MoveToEx(picture.DC(), x0, y0, nullptr);
            ::LineTo(picture.DC(), x1, y1);
        }
        CPicture picture{kDashSize, kDashSize};
        HPEN pen;
        HGDIOBJ old;
    };

    CPicture m_picture{kDashSize, kDashSize};
    CWinCanvas m_canvas;
};

TEST_F(WinCanvasDash, StyleTwoAtWidthOneDrawsEightAndSkipsSix)
{
    Pen(2, 1.0);
    m_canvas.MoveTo(CLPoint(0, 5));
    m_canvas.LineTo(CLPoint(60, 5));
    EXPECT_EQ(RunsOnRow(m_picture, 5), (Runs{{0, 8}, {14, 22}, {28, 36}, {42, 50}, {56, 60}}));
    EXPECT_EQ(m_picture.At(0, 5), kRedPixel);
    EXPECT_EQ(m_picture.InkCount(), 8 + 8 + 8 + 8 + 4);
}

// Every pattern, at a width of 1 and of 4 (units of 2 pixels): the pieces
// are the GDI lines of the pattern's dashes, drawn from the start.
TEST_F(WinCanvasDash, PatternsScaleWithThePenWidth)
{
    struct Case
    {
        int style;
        int width;
        std::vector<int> elements; // in units
    };
    const Case cases[] = {
        {2, 1, {8, 6}},
        {2, 4, {8, 6}},
        {3, 1, {2, 6}},
        {3, 4, {2, 6}},
        {4, 1, {8, 6, 2, 6}},
        {4, 4, {8, 6, 2, 6}},
        {5, 1, {8, 6, 2, 6, 2, 6}},
        {5, 4, {8, 6, 2, 6, 2, 6}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("style " + std::to_string(c.style) + " width " + std::to_string(c.width));
        m_picture.Clear(0xFFFFFF);
        Pen(c.style, c.width);
        m_canvas.MoveTo(CLPoint(2, 50));
        m_canvas.LineTo(CLPoint(95, 50)); // no element ends at the end

        CReference reference(c.width);
        const int unit = c.width == 1 ? 1 : c.width / 2;
        int at = 0;
        for (size_t i = 0; at < 93; ++i)
        {
            const int length = c.elements[i % c.elements.size()] * unit;
            if (i % 2 == 0)
                reference.Line(2 + at, 50, 2 + std::min(at + length, 93), 50);
            at += length;
        }
        EXPECT_EQ(m_picture.Pixels(), reference.picture.Pixels());
    }
}

TEST_F(WinCanvasDash, PolylineContinuesADashAroundACorner)
{
    Pen(2, 1.0);
    // The first side ends 4 pixels into the first dash.
    m_canvas.DrawPolyline(std::vector<CLPoint>{CLPoint(0, 5), CLPoint(4, 5), CLPoint(4, 40)});
    EXPECT_EQ(RunsOnRow(m_picture, 5), (Runs{{0, 5}}));
    // The dash goes on for 4 more pixels down, then the gap, then a dash.
    EXPECT_EQ(RunsOnColumn(m_picture, 4), (Runs{{5, 9}, {15, 23}, {29, 37}}));
}

TEST_F(WinCanvasDash, MoveToStartsThePatternAgain)
{
    Pen(2, 1.0);
    m_canvas.MoveTo(CLPoint(0, 5));
    m_canvas.LineTo(CLPoint(11, 5)); // ends inside the first gap
    m_canvas.MoveTo(CLPoint(0, 20));
    m_canvas.LineTo(CLPoint(30, 20));
    EXPECT_EQ(RunsOnRow(m_picture, 20), (Runs{{0, 8}, {14, 22}, {28, 30}}));
}

TEST_F(WinCanvasDash, ElementEndingAtTheEndOfALineIsFinishedThere)
{
    Pen(2, 1.0);
    m_canvas.MoveTo(CLPoint(0, 5));
    m_canvas.LineTo(CLPoint(14, 5)); // dash and gap exactly
    m_canvas.LineTo(CLPoint(40, 5));
    EXPECT_EQ(RunsOnRow(m_picture, 5), (Runs{{0, 8}, {14, 22}, {28, 36}}));
}

TEST_F(WinCanvasDash, ZeroLengthLineWithThePenDownDrawsADot)
{
    for (const int width : {1, 3})
    {
        SCOPED_TRACE("width " + std::to_string(width));
        m_picture.Clear(0xFFFFFF);
        Pen(2, width);
        m_canvas.MoveTo(CLPoint(20, 20));
        m_canvas.LineTo(CLPoint(20, 20));

        CReference reference(width);
        if (width < 2)
        {
            reference.Line(20, 20, 21, 20);
            EXPECT_EQ(m_picture.Ink(), std::vector<std::string>{"20,20"});
        }
        else
        {
            HGDIOBJ old = SelectObject(reference.picture.DC(), GetCurrentObject(m_picture.DC(), OBJ_BRUSH));
            Ellipse(reference.picture.DC(), 19, 19, 21, 21);
            SelectObject(reference.picture.DC(), old);
            EXPECT_GT(m_picture.InkCount(), 1);
        }
        EXPECT_EQ(m_picture.Pixels(), reference.picture.Pixels());
    }
}

TEST_F(WinCanvasDash, PieceShorterThanTwoPixelsIsOnePixel)
{
    Pen(2, 1.0);
    m_canvas.MoveTo(CLPoint(10, 10));
    m_canvas.LineTo(CLPoint(17, 10)); // 7 of the 8 pixels of the dash
    m_canvas.LineTo(CLPoint(17, 40)); // the dash's last pixel, then a gap
    EXPECT_EQ(RunsOnRow(m_picture, 10), (Runs{{10, 18}}));
    EXPECT_EQ(RunsOnColumn(m_picture, 17), (Runs{{10, 11}, {17, 25}, {31, 39}}));
}

// At a deep zoom a line reaches far outside the window on both sides; only
// the few pieces that can show are drawn, in the pattern's own phase: the
// window shows what a line starting a whole number of cycles before it
// shows.
TEST_F(WinCanvasDash, LineFarOutsideTheWindowKeepsThePhase)
{
    struct Case
    {
        int style;
        int cycle; // pixels at width 1
        bool vertical;
    };
    const Case cases[] = {{2, 14, false}, {3, 8, true}, {4, 22, false}, {5, 30, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE("style " + std::to_string(c.style));
        const LONG far = c.cycle * (1300000000 / c.cycle);
        auto at = [&c](LONG along) { return c.vertical ? CLPoint(37, along) : CLPoint(along, 37); };

        m_picture.Clear(0xFFFFFF);
        Pen(c.style, 1.0);
        m_canvas.MoveTo(at(-far));
        m_canvas.LineTo(at(1300000000));
        const std::vector<uint32_t> far_line = m_picture.Pixels();

        m_picture.Clear(0xFFFFFF);
        m_canvas.MoveTo(at(0));
        m_canvas.LineTo(at(kDashSize + 10));
        EXPECT_EQ(far_line, m_picture.Pixels());
        EXPECT_GT(m_picture.InkCount(), 0);
    }
}

// The differential: pieces drawn into a small window that the lines cross
// from far outside, against the same lines drawn into a picture so large
// that every piece of them lies inside it, so that nothing is stepped over.
TEST(WinCanvasDashClipping, PixelsInsideAreThoseOfTheWholeWalk)
{
    constexpr int kSmall = 64;
    constexpr int kLarge = 2400;
    constexpr int kShift = kLarge / 2;
    struct Case
    {
        int style;
        double width;
        std::vector<CLPoint> points;
    };
    const Case cases[] = {
        {2, 1.0, {CLPoint(-1000, -700), CLPoint(1064, 764)}},
        {3, 1.0, {CLPoint(-900, 40), CLPoint(1000, 20)}},
        {4, 3.0, {CLPoint(30, -1000), CLPoint(35, 1000)}},
        {5, 2.6, {CLPoint(1064, -1000), CLPoint(-1000, 1064)}},
        {2, 5.0, {CLPoint(-1000, 10), CLPoint(1000, 60)}},
        // The first side lies wholly outside; the pattern must still run on.
        {2, 1.0, {CLPoint(-1000, -1000), CLPoint(-500, -930), CLPoint(40, 40), CLPoint(1000, -1000)}},
        {4, 2.0, {CLPoint(-1000, 1000), CLPoint(-10, 30), CLPoint(-11, 31), CLPoint(900, 33)}},
        // Along the window's edge, in and out of it.
        {3, 1.0, {CLPoint(-1000, 0), CLPoint(1000, 0), CLPoint(1000, 63), CLPoint(-1000, 63)}},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE("case " + std::to_string(i));
        CPicture small(kSmall, kSmall);
        CPicture large(kLarge, kLarge);
        SetViewportOrgEx(large.DC(), kShift, kShift, nullptr);
        CWinCanvas clipped;
        Wire(clipped, small);
        CWinCanvas whole;
        Wire(whole, large);
        // The same map on both, so that both pens get the same exact width.
        ShowWholePage(whole, kSmall, kSmall);
        clipped.SetPen(&kDashRed, c.style, PenOfPixels(c.width, kSmall));
        whole.SetPen(&kDashRed, c.style, PenOfPixels(c.width, kSmall));
        ASSERT_EQ(clipped.PenWidth(), whole.PenWidth());
        clipped.DrawPolyline(c.points);
        whole.DrawPolyline(c.points);

        int ink = 0;
        for (int y = 0; y < kSmall; ++y)
        {
            for (int x = 0; x < kSmall; ++x)
            {
                ASSERT_EQ(small.At(x, y), large.At(x + kShift, y + kShift)) << "at " << x << "," << y;
                ink += small.At(x, y) != 0xFFFFFF;
            }
        }
        EXPECT_GT(ink, 0);
    }
}

// A picture's context takes the lines of one call together; a metafile
// takes them call by call, as they come. Played back, the metafile gives the
// picture's pixels: dashed and solid, thin and wide, crossing each other
// (where the order of the pieces shows) and leaving the window.
TEST(WinCanvasLinesGathered, PixelsAreThoseOfTheCallsOneByOne)
{
    constexpr int kSize = 80;
    struct Case
    {
        int style;
        double width;
    };
    const Case cases[] = {{1, 1.0}, {2, 1.0}, {3, 1.0}, {4, 1.0}, {5, 1.0}, {2, 2.6}, {3, 4.0}, {1, 3.0}};
    const std::vector<CLPoint> zigzag = {CLPoint(3, 70),  CLPoint(40, 5),  CLPoint(41, 75),
                                         CLPoint(77, 9),  CLPoint(-30, 60), CLPoint(120, 62)};
    const std::vector<CLPoint> star = {CLPoint(40, 2), CLPoint(62, 76), CLPoint(4, 28), CLPoint(76, 28),
                                       CLPoint(18, 76)};
    const auto draw = [&](CWinCanvas& canvas, const Case& c)
    {
        canvas.SetPen(&kDashRed, c.style, PenOfPixels(c.width, kSize));
        canvas.DrawPolyline(zigzag);
        canvas.DrawPolygon(star);
        canvas.DrawLine(CLPoint(0, 0), CLPoint(79, 79));
        canvas.DrawLine(CLPoint(79, 3), CLPoint(2, 77));
        canvas.DrawRectangle(CLRect(CLPoint(10, 12), CLPoint(66, 50)));
        canvas.MoveTo(CLPoint(-50, 40));
        canvas.LineTo(CLPoint(130, 41));
        canvas.LineTo(CLPoint(39, 39));
    };
    HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    const double across = GetDeviceCaps(screen, HORZSIZE) * 100.0 / GetDeviceCaps(screen, HORZRES);
    const double down = GetDeviceCaps(screen, VERTSIZE) * 100.0 / GetDeviceCaps(screen, VERTRES);
    DeleteDC(screen);
    const RECT frame = {0, 0, static_cast<LONG>(std::lround(kSize * across)),
                        static_cast<LONG>(std::lround(kSize * down))};
    for (const Case& c : cases)
    {
        SCOPED_TRACE("style " + std::to_string(c.style) + " width " + std::to_string(c.width));
        CPicture direct(kSize, kSize);
        {
            CWinCanvas canvas;
            Wire(canvas, direct);
            draw(canvas, c);
        }

        HDC recorder = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
        ASSERT_NE(recorder, nullptr);
        {
            CWinCanvas canvas;
            canvas.SetBackgroundColor(CVColor(255, 255, 255));
            canvas.SetDeviceContext(recorder);
            ShowWholePage(canvas, kSize, kSize);
            draw(canvas, c);
        }
        FreeSelectedPenAndBrush(recorder);
        HENHMETAFILE recorded = CloseEnhMetaFile(recorder);
        ASSERT_NE(recorded, nullptr);
        CPicture played(kSize, kSize);
        const RECT whole = {0, 0, kSize, kSize};
        EXPECT_TRUE(PlayEnhMetaFile(played.DC(), recorded, &whole));
        DeleteEnhMetaFile(recorded);

        EXPECT_GT(direct.InkCount(), 0);
        EXPECT_EQ(direct.Pixels(), played.Pixels());
        if (direct.Pixels() != played.Pixels())
        {
            direct.Save("lines_gathered_direct");
            played.Save("lines_gathered_played");
        }
    }
}

// A dashed circle of a radius near the device limit, whose top passes
// through the window: its chords are walked only where they can show.
TEST_F(WinCanvasDash, HugeDashedCircleDrawsOnlyWhatShows)
{
    Pen(2, 1.0);
    constexpr LONG kRadius = 1000000000;
    ASSERT_TRUE(m_canvas.DrawCircle(CLPoint(50, 40 + kRadius), kRadius));
    // The top of the circle crosses the window as a nearly straight dashed
    // line close to row 40.
    const std::vector<std::string> ink = m_picture.Ink();
    ASSERT_FALSE(ink.empty());
    int inked = 0;
    for (int x = 0; x < kDashSize; ++x)
    {
        bool any = false;
        for (int y = 38; y <= 42; ++y)
            any = any || m_picture.At(x, y) != 0xFFFFFF;
        inked += any;
    }
    EXPECT_GT(inked, kDashSize / 2);
    EXPECT_LT(inked, kDashSize);
}

} // namespace
