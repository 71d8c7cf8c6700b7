#include "draw/common_hooks.h"
#include "draw/line_style.h"

#include "hook_testing.h"
#include "kern_test_support.h"
#include "standin_user.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr COLORREF kRed = RGB(255, 0, 0);

class CommonHooks : public KernTest
{
protected:
    // A fatal assertion in SetUp skips the test body, so no test runs without a kernel.
    void SetUp() override
    {
        KernTest::SetUp();
        CreateKern();
        ASSERT_NE(GetKern(), nullptr);
    }
    void TearDown() override
    {
        ResetLineStyle();
        StandInResetUser();
        KernTest::TearDown();
    }
    // A count of 2 makes a later reset to 0 by a hook visible.
    static void DashedStyle() { CurrentLineStyle().count = 2; }
};

TEST_F(CommonHooks, BeginAndEndOfDrawingMarkTheActiveViewBusy)
{
    CHookHost h;
    DrawRecord record = h.Record();

    // Without an active view only the line style starts again.
    DashedStyle();
    EXPECT_EQ(HookBeginDraw(&record), 0);
    EXPECT_EQ(CurrentLineStyle().count, 0);
    EXPECT_EQ(HookEndDraw(&record), 0);

    CFakeKernView view;
    GetKern()->SetActiveView(&view);
    DashedStyle();
    h.status = 4;
    // With an active view the hooks answer the host's status word, here 4, and the view records
    // busy 1 on begin and 0 on end.
    EXPECT_EQ(HookBeginDraw(&record), 4);
    EXPECT_EQ(CurrentLineStyle().count, 0);
    EXPECT_EQ(HookEndDraw(&record), 4);
    EXPECT_EQ(view.drawBusy, (std::vector<int>{1, 0}));

    // The notifying pair leaves the line style as it is.
    DashedStyle();
    // The notifying hooks take other arguments; they still mark the view busy but do not touch the
    // line style.
    HookBeginDrawNotify(9, nullptr, 0x10);
    HookEndDrawNotify(9, nullptr, 0x10);
    EXPECT_EQ(CurrentLineStyle().count, 2);
    EXPECT_EQ(view.drawBusy, (std::vector<int>{1, 0, 1, 0}));
    // Unregisters the stack view so the kernel keeps no pointer to it after the test.
    GetKern()->ViewDestroyed(&view);
}

TEST_F(CommonHooks, ColoursMapIntoThePaletteOrToBlack)
{
    CHookTarget t;
    DrawRecord record = t.Record();
    record.shape.color = {0x3FF, 0x100, 0x200}; // low bytes: red
    EXPECT_EQ(HookSetColorRgb(&record), 0);
    // Red lands at palette index 2, and the hook writes both index fields.
    EXPECT_EQ(record.colorIndex, 2);
    EXPECT_EQ(record.colorIndexCopy, 2);
    EXPECT_EQ(t.palette.GetColor(2), kRed);

    // Every colour, white included, gives index 0 in both fields, whatever index was there before.
    for (COLORREF colour : {kRed, RGB(255, 255, 255), RGB(10, 200, 30)})
    {
        record.shape.color = {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
        record.colorIndex = record.colorIndexCopy = 7;
        HookSetColorBlack(&record);
        EXPECT_EQ(record.colorIndex, 0) << colour;
        EXPECT_EQ(record.colorIndexCopy, 0) << colour;
    }

    // Release answers the uses left: red was asked for once.
    record.colorIndex = 2;
    EXPECT_EQ(HookReleaseColor(&record), 0);
    record.colorIndex = 0;
    // The use count is read before the release, so the expected answer is one less than it.
    int blackUses = t.palette.GetEntry(0)->m_uses;
    EXPECT_EQ(HookReleaseColor(&record), blackUses - 1);
    // With no palette, release answers 0 and setting a colour leaves the index it found.
    t.host.palette = nullptr;
    EXPECT_EQ(HookReleaseColor(&record), 0);
    EXPECT_EQ(HookSetColorRgb(&record), 0) << "without a palette the indexes stay";
    EXPECT_EQ(record.colorIndex, 0);
}

TEST_F(CommonHooks, EmptySlotsAnswerTheStatusWord)
{
    CHookHost h;
    DrawRecord record = h.Record();
    h.status = 3;
    EXPECT_EQ(HookNoOp(&record), 3);
    // A null record gives 1 rather than a status word.
    EXPECT_EQ(HookNoOp(nullptr), 1);
}

TEST_F(CommonHooks, TheXorQuadrilateralTwiceLeavesTheWindowAsItWas)
{
    // The window is filled with one known colour and read back in full, so a second XOR can be
    // compared with the first snapshot pixel for pixel.
    HWND window = wincanvastest::CreatePlainWindow("XorQuadTest", 60, 40);
    HDC dc = GetDC(window);
    RECT all = {0, 0, 60, 40};
    HBRUSH paper = CreateSolidBrush(RGB(30, 140, 220));
    FillRect(dc, &all, paper);
    DeleteObject(paper);
    ReleaseDC(window, dc);
    auto pixels = [&]
    {
        std::vector<COLORREF> all;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x)
                all.push_back(StandInWindowPixel(window, x, y));
        return all;
    };
    const std::vector<COLORREF> before = pixels();
    CHookHost h;
    h.host.window = window;
    std::vector<POINT> quad = {{10, 5}, {50, 8}, {45, 35}, {12, 30}};
    DrawRecord record = h.Points(quad);
    // An equal live object count afterwards means the hook releases every GDI object it makes.
    int objects = StandInLiveObjectCount();
    HookXorQuad(&record);
    EXPECT_EQ(StandInWindowPixel(window, 30, 20), RGB(255 - 30, 255 - 140, 255 - 220))
        << "the inside is inverted";
    EXPECT_EQ(StandInWindowPixel(window, 2, 2), RGB(30, 140, 220));
    HookXorQuad(&record);
    EXPECT_EQ(pixels(), before);
    EXPECT_EQ(StandInLiveObjectCount(), objects);
}

TEST_F(CommonHooks, TheFileFetchGoesThroughTheActiveView)
{
    char name[VUI_PATH_SIZE] = "stamp.png";
    // With no view to ask, the name is left and 0 is answered.
    EXPECT_EQ(HookAxFetchFile(name), 0) << "no active view";

    CFakeKernView view;
    GetKern()->SetActiveView(&view);
    EXPECT_EQ(HookAxFetchFile(name), 0) << "the view could not fetch it";
    view.fetchedPath = "/cache/stamp.png";
    // On success the name buffer is rewritten in place with the view's path.
    EXPECT_EQ(HookAxFetchFile(name), 1);
    EXPECT_STREQ(name, "/cache/stamp.png");
    // Only two requests are recorded, so the null name is refused before any view is asked.
    EXPECT_EQ(view.fetched, (std::vector<std::string>{"stamp.png", "stamp.png"}));
    EXPECT_EQ(HookAxFetchFile(nullptr), 0);
    GetKern()->ViewDestroyed(&view);
}

TEST_F(CommonHooks, TheFileFetchGoesThroughTheViewWhoseKernelCallRuns)
{
    CFakeKernView calling;
    CFakeKernView active;
    calling.fetchedPath = "/cache/calling.png";
    active.fetchedPath = "/cache/active.png";
    GetKern()->SetActiveView(&active);
    // SetCallingView answers the view it replaces, none here; the calling view then wins over the
    // active one.
    EXPECT_EQ(GetKern()->SetCallingView(&calling), nullptr);
    char name[VUI_PATH_SIZE] = "stamp.png";
    EXPECT_EQ(HookAxFetchFile(name), 1);
    EXPECT_STREQ(name, "/cache/calling.png");
    EXPECT_TRUE(active.fetched.empty());
    // The calling view going ends its call: the active view is asked again.
    GetKern()->ViewDestroyed(&calling);
    EXPECT_EQ(GetKern()->GetCallingView(), nullptr);
    std::strcpy(name, "stamp.png");
    EXPECT_EQ(HookAxFetchFile(name), 1);
    EXPECT_STREQ(name, "/cache/active.png");
    GetKern()->ViewDestroyed(&active);
}

TEST_F(CommonHooks, TheOverlayFontIsFixedPitchOfTheAskedSize)
{
    // Size flag 0 with no face yields a zero height and width and an empty face name; flag 1 with
    // a face yields the listed size and keeps the face.
    const struct
    {
        int sizeFlag;
        const char* face;
        LONG height, width;
        const char* faceName;
    } cases[] = {{0, nullptr, 0, 0, ""}, {1, "Mono", 400, 147, "Mono"}};
    for (const auto& c : cases)
    {
        HFONT font = CreateHookFont(nullptr, c.sizeFlag, c.face);
        ASSERT_NE(font, nullptr);
        LOGFONTA logFont = {};
        ASSERT_GT(GetObjectA(font, sizeof logFont, &logFont), 0);
        EXPECT_EQ(logFont.lfHeight, c.height);
        EXPECT_EQ(logFont.lfWidth, c.width);
        EXPECT_STREQ(logFont.lfFaceName, c.faceName);
        EXPECT_EQ(logFont.lfPitchAndFamily, FIXED_PITCH);
        EXPECT_EQ(logFont.lfQuality, PROOF_QUALITY);
        EXPECT_EQ(logFont.lfWeight, FW_NORMAL);
        DeleteObject(font);
    }
}

} // namespace
