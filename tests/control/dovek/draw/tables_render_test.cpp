// A .ktd page through the kernel stand-in, the screen tables and the back
// buffer, as the view renders one; and the rubber band through the display
// table the kernel binding registered.

#include "draw/back_buffer.h"
#include "draw/line_style.h"
#include "kern_hotspot.h"
#include "overlay_image.h"

#include "draw_session.h"
#include "standin_user.h"
#include "win_canvas_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

constexpr COLORREF kTableWhite = RGB(255, 255, 255);
constexpr COLORREF kTableBlack = RGB(0, 0, 0);
constexpr COLORREF kTableRed = RGB(255, 0, 0);
constexpr COLORREF kTableBlue = RGB(0, 0, 255);
constexpr COLORREF kTableGreen = RGB(0, 128, 0);
constexpr COLORREF kTableMagenta = RGB(255, 0, 255);
constexpr COLORREF kYellow = RGB(255, 255, 0);
constexpr COLORREF kCyan = RGB(0, 255, 255);
constexpr COLORREF kBrown = RGB(128, 64, 0);

// 4 x 3 inches in 400 x 300 pixels: device x = 100 x, y = 100 (3 - y).
const char* const kEveryPrimitive = R"(ktd 1
paper 0 0 4 3
page
image vector
colour 255 0 0
line 0.2 2.8 1.8 2.8
fill on
colour 0 0 255
rect 0.2 2.0 0.8 2.6
fill off
colour 0 128 0
circle 1.5 2.3 0.25
arc 2.3 2.3 0.25 0 90
style 2 0 1 10 10
colour 0 0 0
line 2.0 2.8 2.8 2.8
style solid
colour 255 0 255
polygon 0.2 0.2 0.8 0.2 0.5 0.8
fill on
colour 255 255 0
rect 1.0 0.2 1.8 1.0
hide 1.2 0.4 1.6 0.4 1.6 0.8 1.2 0.8
colour 0 255 255
highlight 2.0 0.2 2.8 0.2 2.8 1.0 2.0 1.0
colour 128 64 0
strip 3.0 0.2 3.0 0.6 3.4 0.2 3.4 0.6 3.8 0.2
colour 0 0 0
text 1.0 1.5 0.25 0 "Plan" "Sans"
hotspot 0 "sheet 2" 1 3.0 1.2 3.8 1.8 "next sheet"
overlay "stamp.png" 0.1 1.2 0.9 1.8
image bilevel 0 0 255
raster 3.0 2.0 3.6 2.6 3 3
row 0003FEFFFF
row 010101FEFFFF
row 0003FEFFFF
page
)";

class TablesRender : public PageWindowTest
{
protected:
    TablesRender() : PageWindowTest("TablesRenderTest") {}

    void SetUp() override
    {
        PageWindowTest::SetUp();
        // The stamp lies elsewhere: the kernel asks for it through the ax table.
        m_stamp = Write("elsewhere/stamp.png", "not read until drawn");
        m_view.fetchedPath = m_stamp;
    }

    int Count(const CBackBuffer& buffer, const RECT& area, COLORREF colour) const
    {
        int n = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                n += Pixel(buffer, x, y) == colour;
        return n;
    }

    std::string m_stamp;
};

TEST_F(TablesRender, EveryPrimitiveAndArticleReachesTheBackBuffer)
{
    Open(kEveryPrimitive, 400, 300, "drawings/every.ktd");
    EXPECT_EQ(m_view.fetched, (std::vector<std::string>{"stamp.png"}))
        << "the overlay is not beside the page";
    CBackBuffer buffer;
    Render(buffer);
    // The first render met the page's colours; the view renders again with them known.
    m_view.hotspots.clear();
    m_view.overlays.clear();
    m_view.drawBusy.clear();
    Render(buffer);

    // Lines: the solid one whole, the dashed one 10 on, 10 off.
    EXPECT_EQ(Count(buffer, {20, 20, 180, 21}, kTableRed), 160);
    std::string dashes;
    for (int x = 200; x < 280; x += 5)
        dashes += Pixel(buffer, x, 20) == kTableBlack ? 'X' : '.';
    EXPECT_EQ(dashes, "XX..XX..XX..XX..");
    // The filled rectangle, the circle and the arc in outline.
    EXPECT_EQ(Count(buffer, {21, 41, 79, 99}, kTableBlue), 58 * 58);
    EXPECT_EQ(Pixel(buffer, 150, 70), kTableWhite);
    EXPECT_EQ(Pixel(buffer, 150, 45), kTableGreen);
    EXPECT_EQ(Pixel(buffer, 174, 70), kTableGreen);
    EXPECT_EQ(Pixel(buffer, 254, 70), kTableGreen) << "the arc starts at 0 degrees";
    EXPECT_GT(Count(buffer, {226, 44, 232, 48}, kTableGreen), 0) << "and ends at 90";
    EXPECT_EQ(Count(buffer, {200, 44, 226, 96}, kTableGreen), 0) << "nothing beyond";
    EXPECT_EQ(Pixel(buffer, 205, 70), kTableWhite);
    // The polygon, the hidden square in the yellow block, the strip.
    EXPECT_EQ(Pixel(buffer, 50, 260), kTableMagenta);
    EXPECT_EQ(Pixel(buffer, 110, 210), kYellow);
    EXPECT_EQ(Count(buffer, {122, 222, 158, 258}, kTableWhite), 36 * 36);
    EXPECT_EQ(Pixel(buffer, 305, 245), kBrown);
    EXPECT_EQ(Pixel(buffer, 335, 275), kBrown);
    EXPECT_EQ(Pixel(buffer, 370, 275), kBrown);
    EXPECT_EQ(Pixel(buffer, 370, 245), kTableWhite);
    // The highlight: a quarter of every other row over the white page.
    int stippled = Count(buffer, {200, 200, 280, 280}, kCyan);
    EXPECT_EQ(stippled, 80 * 80 / 8);
    EXPECT_EQ(Count(buffer, {200, 200, 280, 280}, kTableWhite), 80 * 80 - stippled);
    // The text in black around its start point, nothing else there.
    int ink = Count(buffer, {100, 125, 200, 155}, kTableBlack);
    EXPECT_GT(ink, 100);
    EXPECT_EQ(Count(buffer, {100, 125, 200, 155}, kTableBlack) + Count(buffer, {100, 125, 200, 155}, kTableWhite),
              100 * 30);
    // The raster: 20 pixels a cell, "XXX", ".X.", "XXX" in blue.
    EXPECT_EQ(Count(buffer, {300, 40, 360, 60}, kTableBlue), 60 * 20);
    EXPECT_EQ(Count(buffer, {300, 60, 320, 80}, kTableBlue), 0);
    EXPECT_EQ(Count(buffer, {320, 60, 340, 80}, kTableBlue), 20 * 20);

    // The view: one hot spot, one overlay, busy while drawing.
    ASSERT_EQ(m_view.hotspots.size(), 1u);
    const CKernHotspot& hotspot = *m_view.hotspots[0];
    EXPECT_EQ(hotspot.m_target, "sheet 2");
    EXPECT_EQ(hotspot.m_label, "next sheet");
    EXPECT_EQ(hotspot.m_pageIndex, 1);
    EXPECT_TRUE(hotspot.HitTest(CDPoint(0.85, 0.5)));
    EXPECT_TRUE(m_view.attachedPages.empty());
    ASSERT_EQ(m_view.overlays.size(), 1u);
    COverlayImage* stamp = GetOverlayImageRegistry()->FindById(m_view.overlays[0]);
    ASSERT_NE(stamp, nullptr);
    EXPECT_EQ(stamp->GetFileName(), m_stamp);
    EXPECT_EQ(m_view.drawBusy, (std::vector<int>{1, 0}));
    if (HasFailure())
        StandInWriteBitmapPng(buffer.GetSection()->GetBitmap(), "tables_render.png.actual");
}

TEST_F(TablesRender, TheDisplayTableShowsAndErasesAZoomDragsRubberBand)
{
    Open(kEveryPrimitive, 400, 300, "drawings/every.ktd");
    CBackBuffer buffer;
    Render(buffer);
    HDC dc = GetDC(m_window);
    RECT all = {0, 0, 400, 300};
    buffer.Blit(dc, all);
    ReleaseDC(m_window, dc);
    auto window = [&]
    {
        std::vector<COLORREF> pixels;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x)
                pixels.push_back(StandInWindowPixel(m_window, x, y));
        return pixels;
    };
    const std::vector<COLORREF> before = window();

    VuiHandle command = vui_new_cmd(GetKern()->GetKernel()->GetHandle(), 1);
    ASSERT_NE(command, 0);
    POINT press = {40, 30};
    ASSERT_EQ(vui_start_view_cmd(command, &press, viewport->GetHandle()), 1);
    ASSERT_EQ(vui_zoompan_move(command, POINT{240, 180}, viewport->GetHandle(), 1), 1);
    std::vector<COLORREF> dragged = window();
    EXPECT_NE(dragged, before);
    EXPECT_NE(StandInWindowPixel(m_window, 140, 30), before[30 * 400 + 140]) << "the band's top edge";
    EXPECT_EQ(StandInWindowPixel(m_window, 140, 100), before[100 * 400 + 140]) << "its inside";
    ASSERT_EQ(vui_zoompan_move(command, POINT{300, 250}, viewport->GetHandle(), 1), 1);
    EXPECT_EQ(StandInWindowPixel(m_window, 140, 180), before[180 * 400 + 140]) << "the old band is gone";
    ASSERT_EQ(vui_cancel_cmd(command), 1);
    EXPECT_EQ(window(), before);
    vui_free_cmd(command);
}

} // namespace
