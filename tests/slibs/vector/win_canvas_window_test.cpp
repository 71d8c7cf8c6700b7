// The Windows canvas wired to a window: the wiring, drawing seen in the
// window, invalidation, input and tool tips.

#include "win_canvas_support.h"

#include "invariant_capture.h"
#include "standin_user.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace wincanvastest;

constexpr int kWidth = 200;
constexpr int kHeight = 150;
// The window class is registered only if GetClassInfoA finds it missing, because the class
// outlives each test's window and a second RegisterClassA for the same name would fail.
constexpr const char* kClass = "KeplanCanvasView";

// What the view's window procedure saw.
struct CSeen
{
    // Each entry is a copy of the CDRect that wParam points at, taken when the message is handled,
    // so the vector holds no pointer into the sender's memory.
    std::vector<CDRect> changedRects; // by the user message 1025
    int paints = 0;
    int erases = 0;
};
// A function-local static, so that ViewProc, a free function with no fixture at hand, can record
// into state that SetUp resets before each test.
CSeen& Seen()
{
    static CSeen seen;
    return seen;
}

LRESULT CALLBACK ViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
        // The canvas's change message: wParam is read as a pointer to the changed world rectangle,
        // and the message is answered here without reaching DefWindowProcA.
        case WM_USER + 1:
            Seen().changedRects.push_back(*reinterpret_cast<const CDRect*>(wParam));
            return 0;
        // Paints are only counted, then passed to DefWindowProcA, which validates the update
        // region; without that the window would keep receiving WM_PAINT and the pumps in the tests
        // would not go idle.
        case WM_PAINT:
            ++Seen().paints;
            break;
        // Counted, then handed on so the default erase still happens; InvalidateWorldRect's erase
        // flag is checked through this count.
        case WM_ERASEBKGND:
            ++Seen().erases;
            break;
        default:
            break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

class WinCanvasWindow : public testing::Test
{
protected:
    void SetUp() override
    {
        StandInResetUser();
        Seen() = CSeen();
        WNDCLASSA existing;
        if (!GetClassInfoA(nullptr, kClass, &existing))
        {
            WNDCLASSA viewClass = {};
            viewClass.lpfnWndProc = ViewProc;
            viewClass.lpszClassName = kClass;
            RegisterClassA(&viewClass);
        }
        // The window is created with this module as its instance; CursorTable relies on it for the
        // fallback when the canvas has no resource module.
        m_windowModule = StandInRegisterModule("keplan");
        m_module = StandInRegisterModule("keplanx");
        m_hwnd = CreateWindowExA(0, kClass, "view", WS_POPUP | WS_VISIBLE, 10, 10, kWidth, kHeight, nullptr,
                                 nullptr, m_windowModule, nullptr);
        ASSERT_NE(m_hwnd, nullptr);
        m_drawDC = GetDC(m_hwnd);
        m_measureDC = GetDC(m_hwnd);
        m_canvas = std::make_unique<CWinCanvas>();
        m_canvas->AttachToWindow(m_hwnd, m_module, m_drawDC, m_measureDC);
        // The messages from showing the window are handled first, then the client area is whitened
        // and the records cleared, so each test sees only what it causes itself against a white
        // background.
        StandInPumpUntilIdle();
        PatBlt(m_drawDC, 0, 0, kWidth, kHeight, WHITENESS);
        Seen() = CSeen();
        StandInClearRecords();
    }
    void TearDown() override
    {
        // The canvas goes first, so it is gone before the contexts it was given are released.
        m_canvas.reset();
        FreeSelectedPenAndBrush(m_drawDC);
        ReleaseDC(m_hwnd, m_drawDC);
        ReleaseDC(m_hwnd, m_measureDC);
        StandInResetUser();
        // Any invariant a test tripped and did not clear fails the test here, showing the first
        // text.
        EXPECT_TRUE(m_invariants.Empty()) << m_invariants.Texts().front();
    }

    RECT UpdateRect() const
    {
        RECT rect = {0, 0, 0, 0};
        // FALSE asks for no erase; if there is no update region, the zeroed rectangle is returned.
        GetUpdateRect(m_hwnd, &rect, FALSE);
        return rect;
    }
    StandInCursorDescription Cursor() const
    {
        StandInCursorDescription description;
        StandInDescribeCursor(GetCursor(), &description);
        return description;
    }

    InvariantCapture m_invariants;
    HMODULE m_windowModule = nullptr;
    HMODULE m_module = nullptr;
    HWND m_hwnd = nullptr;
    HDC m_drawDC = nullptr;
    HDC m_measureDC = nullptr;
    std::unique_ptr<CWinCanvas> m_canvas;
};

TEST_F(WinCanvasWindow, WiringTakesTheWindowAndItsClientArea)
{
    EXPECT_EQ(m_canvas->Window(), m_hwnd);
    EXPECT_EQ(m_canvas->ResourceModule(), m_module);
    EXPECT_EQ(m_canvas->DeviceContext(), m_drawDC);
    EXPECT_EQ(m_canvas->MeasureContext(), m_measureDC);
    EXPECT_EQ(m_canvas->GraphicsMode(), GetGraphicsMode(m_drawDC));
    EXPECT_TRUE(m_canvas->SolidHalftone());
    // The map is set at attach time from the 200 by 150 client area, with no SetView call.
    EXPECT_FALSE(m_canvas->IsMapUnset());
    EXPECT_EQ(m_canvas->Map().MapSize(),
              CLRect(CLRange::FromLimits(0, kWidth), CLRange::FromLimits(0, kHeight)));
    // The map was sized before the context was there; it has the device's
    // whole range now.
    EXPECT_EQ(m_canvas->Map().ExtendedMapSize().Right(), 0x3FFFFFFF);
    // The whole page fills the client area.
    EXPECT_EQ(m_canvas->WorldToDevice(CDPoint(0.0, 1.0)), CLPoint(0, 0));
    // World y grows upward: page point (0,1) lands on the top-left pixel and (1,0) on the
    // bottom-right, (199,149).
    EXPECT_EQ(m_canvas->WorldToDevice(CDPoint(1.0, 0.0)), CLPoint(kWidth - 1, kHeight - 1));
}

TEST_F(WinCanvasWindow, WindowIsRequired)
{
    // A fresh canvas, not the fixture's: a null window trips the "hWnd" invariant, which is
    // cleared so that TearDown does not report it.
    CWinCanvas canvas;
    canvas.SetWindow(nullptr);
    ASSERT_FALSE(m_invariants.Empty());
    EXPECT_EQ(m_invariants.Texts().front(), "hWnd");
    m_invariants.Clear();
}

// End to end: at a view of part of the page, a dashed rectangle and a
// filled ellipse land where the view puts them.
TEST_F(WinCanvasWindow, DrawingShowsInTheWindow)
{
    // Corner (0.2,0.3), x edge to 0.7 and y edge to 0.8 give a 0.5 by 0.5 view; the frame's left
    // edge at 0.25 maps to (0.25-0.2)/0.5*200 = 20, and its top at 0.75 maps to (0.8-0.75)/0.5*150
    // = 15.
    ASSERT_TRUE(m_canvas->SetView(COrientedRect(CDPoint(0.2, 0.3), CDPoint(0.7, 0.3), CDPoint(0.2, 0.8))));
    const CVColor red(255, 0, 0);
    const CVColor blue(0, 0, 255);
    const CVColor green(0, 255, 0);
    const CDRect frame(CDPoint(0.25, 0.35), CDPoint(0.45, 0.75));
    const CDRect oval(CDPoint(0.5, 0.4), CDPoint(0.65, 0.6));

    m_canvas->SetPen(&red, 2, 0.0);
    // A null brush means no fill, which the pixel inside the frame checks further down.
    m_canvas->SetBrush(nullptr, 0, false);
    EXPECT_TRUE(m_canvas->DrawRectangle(frame));
    m_canvas->SetPen(&blue, 1, 0.0);
    m_canvas->SetBrush(&green, 1, false);
    EXPECT_TRUE(m_canvas->DrawEllipse(oval));

    const CLRect f = m_canvas->WorldToDevice(frame);
    const CLRect o = m_canvas->WorldToDevice(oval);
    // The view is 0.5 wide over 200 pixels and 0.5 high over 150.
    EXPECT_NEAR(f.Left(), 20, 1);
    EXPECT_NEAR(f.Top(), 15, 1);
    // (0.5-0.2)/0.5*200 = 120.
    EXPECT_NEAR(o.Left(), 120, 1);
    const COLORREF white = RGB(255, 255, 255);
    // The frame starts at its top-left corner, down its left side: 8 on,
    // 6 off, 8 on.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(StandInWindowPixel(m_hwnd, f.Left(), f.Top() + i), RGB(255, 0, 0)) << i;
    // Rows 8 to 13 of the left edge are the first gap of the dash.
    for (int i = 8; i < 14; ++i)
        EXPECT_EQ(StandInWindowPixel(m_hwnd, f.Left(), f.Top() + i), white) << i;
    EXPECT_EQ(StandInWindowPixel(m_hwnd, f.Left(), f.Top() + 14), RGB(255, 0, 0));
    EXPECT_EQ(StandInWindowPixel(m_hwnd, f.Left() + 10, f.Top() + 10), white) << "not filled";
    // The ellipse: outline and fill.
    const LONG cx = (o.Left() + o.Right()) / 2;
    const LONG cy = (o.Top() + o.Bottom()) / 2;
    EXPECT_EQ(StandInWindowPixel(m_hwnd, cx, cy), RGB(0, 255, 0));
    EXPECT_EQ(StandInWindowPixel(m_hwnd, o.Left(), cy), RGB(0, 0, 255));
    EXPECT_EQ(StandInWindowPixel(m_hwnd, cx, o.Top()), RGB(0, 0, 255));
    // Two pixels left of the outline is still the white background, so the ellipse is not drawn
    // larger than its box.
    EXPECT_EQ(StandInWindowPixel(m_hwnd, o.Left() - 2, cy), white);
    EXPECT_EQ(StandInWindowPixel(m_hwnd, 5, 5), white);
}

TEST_F(WinCanvasWindow, InvalidatedRectangleTakesInHandlesAndTheLine)
{
    const CDRect rect(CDPoint(0.2, 0.2), CDPoint(0.4, 0.5));
    const CLRect device = m_canvas->WorldToDevice(rect);
    struct Case
    {
        double width;
        LONG grow;
    };
    // A thin line still leaves room for the handles (3 pixels); a line 20
    // pixels wide needs half of it and a pixel.
    const Case cases[] = {{0.0, 3}, {20.0 / kHeight, 10}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.width);
        // Clears what the previous case left, so the update rectangle comes only from this call.
        ValidateRect(m_hwnd, nullptr);
        m_canvas->InvalidateWorldRect(rect, c.width, false, false);
        const RECT update = UpdateRect();
        EXPECT_EQ(update.left, device.Left() - c.grow);
        EXPECT_EQ(update.top, device.Top() - c.grow);
        EXPECT_EQ(update.right, device.Right() + c.grow);
        EXPECT_EQ(update.bottom, device.Bottom() + c.grow);
    }
    // With the last argument false, the canvas sends no change message.
    EXPECT_TRUE(Seen().changedRects.empty());
}

TEST_F(WinCanvasWindow, InvalidationErasesOnRequestAndTellsTheWindow)
{
    const CDRect rect(CDPoint(0.2, 0.2), CDPoint(0.4, 0.5));
    // Width 0.1 grows each side by 0.05: x from 0.2..0.4 to 0.15..0.45, and y from 0.2..0.5 to
    // 0.15..0.55.
    m_canvas->InvalidateWorldRect(rect, 0.1, false, true);
    // Told before the call returned, with the rectangle grown by half the
    // line width.
    ASSERT_EQ(Seen().changedRects.size(), 1u);
    const CDRect& changed = Seen().changedRects[0];
    EXPECT_NEAR(changed.MinX(), 0.15, 1e-12);
    EXPECT_NEAR(changed.MinY(), 0.15, 1e-12);
    EXPECT_NEAR(changed.MaxX(), 0.45, 1e-12);
    EXPECT_NEAR(changed.MaxY(), 0.55, 1e-12);
    StandInPumpUntilIdle();
    // The third argument was false, so pumping paints without an erase.
    EXPECT_EQ(Seen().erases, 0);

    m_canvas->InvalidateWorldRect(rect, 0.0, true, false);
    StandInPumpUntilIdle();
    EXPECT_EQ(Seen().erases, 1);
}

TEST_F(WinCanvasWindow, InvalidateAllAndUpdate)
{
    ValidateRect(m_hwnd, nullptr);
    // The update region covers the whole 200 by 150 client area.
    m_canvas->InvalidateAll();
    const RECT update = UpdateRect();
    EXPECT_EQ(update.right - update.left, kWidth);
    EXPECT_EQ(update.bottom - update.top, kHeight);
    const int paints = Seen().paints;
    // The paint count rises before any pump, so Update paints synchronously; the single erase
    // comes from that paint.
    m_canvas->Update();
    EXPECT_EQ(Seen().paints, paints + 1) << "painted at once";
    EXPECT_EQ(Seen().erases, 1);
}

TEST_F(WinCanvasWindow, MouseCapture)
{
    EXPECT_FALSE(m_canvas->HasCapture());
    // The canvas's capture is the window's: GetCapture reports the view.
    m_canvas->SetCapture();
    EXPECT_TRUE(m_canvas->HasCapture());
    EXPECT_EQ(GetCapture(), m_hwnd);
    EXPECT_TRUE(m_canvas->ReleaseCapture());
    EXPECT_FALSE(m_canvas->HasCapture());
}

// Canvas cursor ids 0, 1 and 3 to 7 are system cursors; any other id is a
// cursor resource of the canvas's module, or of the window's.
TEST_F(WinCanvasWindow, CursorTable)
{
    struct Case
    {
        int id;
        bool system;
        UINT number;
    };
    // System ids expect the given system number, and every other id expects a resource with that
    // same number.
    const Case cases[] = {
        {0, true, 32512}, {1, true, 32515}, {3, true, 32646}, {4, true, 32642}, {5, true, 32645},
        {6, true, 32644}, {7, true, 32643}, {2, false, 2},    {8, false, 8},    {400, false, 400},
    };
    for (const Case& c : cases)
    {
        // Resources exist only in the canvas's module, so each lookup below has to find them
        // there.
        if (!c.system)
            StandInAddCursorResource(m_module, MAKEINTRESOURCE(c.id));
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        m_canvas->SetCursor(c.id);
        const StandInCursorDescription cursor = Cursor();
        EXPECT_EQ(cursor.system, c.system);
        EXPECT_EQ(cursor.id, c.number);
        if (!c.system)
        {
            EXPECT_EQ(cursor.module, m_module);
        }
    }

    // 401 exists only in the window's module; with the resource module cleared, SetCursor finds it
    // through the window.
    StandInAddCursorResource(m_windowModule, MAKEINTRESOURCE(401));
    m_canvas->SetResourceModule(nullptr);
    m_canvas->SetCursor(401);
    EXPECT_EQ(Cursor().module, m_windowModule);
    EXPECT_EQ(Cursor().id, 401u);

    // SetSystemCursor takes the system number directly, not a canvas id.
    m_canvas->SetSystemCursor(32649);
    EXPECT_TRUE(Cursor().system);
    EXPECT_EQ(Cursor().id, 32649u);
}

TEST_F(WinCanvasWindow, KeyStateBeepAndSleep)
{
    struct Case
    {
        int key;
        bool control;
        bool shift;
        bool alt;
    };
    const Case cases[] = {
        {VK_CONTROL, true, false, false}, {VK_SHIFT, false, true, false}, {VK_MENU, false, false, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        // One modifier at a time, released again before the next case, so each case shows that
        // only its own query answers true.
        StandInSetKeyState(c.key, true);
        EXPECT_EQ(m_canvas->IsControlDown(), c.control);
        EXPECT_EQ(m_canvas->IsShiftDown(), c.shift);
        EXPECT_EQ(m_canvas->IsAltDown(), c.alt);
        StandInSetKeyState(c.key, false);
    }
    EXPECT_FALSE(m_canvas->IsControlDown() || m_canvas->IsShiftDown() || m_canvas->IsAltDown());

    // The two delete-key checks accept different codes, and each rejects the other's.
    EXPECT_TRUE(m_canvas->IsDeleteKey(46));
    EXPECT_FALSE(m_canvas->IsDeleteKey(99));
    EXPECT_TRUE(m_canvas->IsDeleteKey2(99));
    EXPECT_FALSE(m_canvas->IsDeleteKey2(46));

    m_canvas->Beep();
    EXPECT_EQ(StandInBeeps(), std::vector<UINT>{0xFFFFFFFF});
    m_canvas->Sleep(25);
    EXPECT_EQ(StandInSleeps(), std::vector<DWORD>{25});
}

TEST_F(WinCanvasWindow, ToolTipsAreAddedAndRemoved)
{
    const CDRect first(CDPoint(0.1, 0.1), CDPoint(0.2, 0.3));
    const CDRect second(CDPoint(0.5, 0.5), CDPoint(0.6, 0.6));
    // Before CreateToolTips there is no tool-tip window, and AddToolTip neither creates one nor
    // fails.
    m_canvas->AddToolTip(1, first, "nothing yet"); // no tool-tip window: ignored
    EXPECT_FALSE(m_canvas->HasToolTips());

    m_canvas->CreateToolTips();
    ASSERT_TRUE(m_canvas->HasToolTips());
    HWND tips = m_canvas->ToolTipWindow();
    ASSERT_NE(tips, nullptr);
    EXPECT_EQ(GetWindow(tips, GW_OWNER), m_hwnd);
    char className[64] = {};
    GetClassNameA(tips, className, sizeof className);
    EXPECT_STREQ(className, "tooltips_class32");
    EXPECT_NE(GetWindowLongA(tips, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    EXPECT_EQ(GetWindowLongA(tips, GWL_STYLE) & (TTS_NOPREFIX | TTS_ALWAYSTIP), TTS_NOPREFIX | TTS_ALWAYSTIP);
    // The tool-tip window is made with the canvas's module, not the window's.
    EXPECT_EQ(reinterpret_cast<HMODULE>(GetWindowLongPtrA(tips, GWLP_HINSTANCE)), m_module);

    m_canvas->AddToolTip(7, first, "Note 7");
    m_canvas->AddToolTip(8, second, "Note 8");
    std::vector<StandInToolRecord> tools = StandInToolTipTools(tips);
    ASSERT_EQ(tools.size(), 2u);
    EXPECT_EQ(tools[0].flags, static_cast<UINT>(TTF_SUBCLASS));
    EXPECT_EQ(tools[0].hwnd, m_hwnd);
    EXPECT_EQ(tools[0].id, 7u);
    // A tool's rectangle is the device rectangle of its world rectangle under the current view.
    const RECT expected = m_canvas->WorldToDevice(first).ToRECT();
    EXPECT_EQ(tools[0].rect.left, expected.left);
    EXPECT_EQ(tools[0].rect.bottom, expected.bottom);
    EXPECT_EQ(tools[0].instance, m_module);
    EXPECT_EQ(tools[0].text, "Note 7");

    // Only the tool with this id leaves the tool-tip window.
    m_canvas->RemoveToolTip(7);
    tools = StandInToolTipTools(tips);
    ASSERT_EQ(tools.size(), 1u);
    EXPECT_EQ(tools[0].id, 8u);
    // 7 stays listed: removing them all asks for it again, finds nothing.
    m_canvas->RemoveAllToolTips();
    EXPECT_TRUE(StandInToolTipTools(tips).empty());

    m_canvas->ActivateToolTips(false);
    EXPECT_FALSE(StandInToolTipActive(tips));
    m_canvas->ActivateToolTips(true);
    EXPECT_TRUE(StandInToolTipActive(tips));

    m_canvas->AddToolTip(9, second, "Note 9");
    // Destroying the canvas destroys its tool-tip window but leaves the view alone.
    m_canvas.reset(); // the canvas takes its tool tips with it
    EXPECT_FALSE(IsWindow(tips));
    EXPECT_TRUE(IsWindow(m_hwnd));
}

// A layer canvas draws on another thread: what it does to the window waits
// for the merge, and goes with a layer that cannot be merged.
TEST_F(WinCanvasWindow, ALayerPassesOnWhatItDidToTheWindowWhenItIsMerged)
{
    const CDRect first(CDPoint(0.1, 0.1), CDPoint(0.2, 0.3));
    m_canvas->CreateToolTips();
    HWND tips = m_canvas->ToolTipWindow();
    for (const bool spoiled : {false, true})
    {
        SCOPED_TRACE(spoiled ? "spoiled" : "clean");
        ValidateRect(m_hwnd, nullptr);
        // Each pass starts from an empty update region and an empty tool list, so anything seen
        // after the merge came from the layer.
        std::unique_ptr<CCanvas> layer = m_canvas->StartLayer();
        ASSERT_NE(layer, nullptr);
        layer->AddToolTip(5, first, "Note 5");
        layer->InvalidateWorldRect(first, 0.0, false, false);
        RECT update = {0, 0, 0, 0};
        // The layer's tool tip and invalidation have not reached the window yet.
        EXPECT_TRUE(StandInToolTipTools(tips).empty());
        EXPECT_FALSE(GetUpdateRect(m_hwnd, &update, FALSE));
        if (spoiled)
            layer->InvertRect(first);
        EXPECT_EQ(m_canvas->MergeLayer(*layer), !spoiled);
        EXPECT_EQ(StandInToolTipTools(tips).size(), spoiled ? 0U : 1U);
        EXPECT_EQ(GetUpdateRect(m_hwnd, &update, FALSE) != FALSE, !spoiled);
        // Clears the merged tool so that the next pass starts with none.
        m_canvas->RemoveAllToolTips();
    }
}

// Two layers of the canvas draw alike while the canvas and its context are
// in the same state, whatever pen and point the drawing between them left.
TEST_F(WinCanvasWindow, LayersAreTheSameWhileTheCanvasAndItsContextAre)
{
    // The whole page as the view, used to undo the zoomed-in case.
    const COrientedRect page = COrientedRect().UnitRect();
    struct Case
    {
        const char* name;
        std::function<void(CWinCanvas&)> change;
        std::function<void(CWinCanvas&)> undo;
        bool same;
    };
    // Each change is followed by its undo before the next case, so every case is compared against
    // the state the first layer started from.
    const Case cases[] = {
        {"nothing", [](CWinCanvas&) {}, [](CWinCanvas&) {}, true},
        {"a dashed line drawn",
         [](CWinCanvas& canvas)
         {
             const CVColor red(255, 0, 0);
             canvas.SetPen(&red, 2, 0.01);
             canvas.DrawLine(CDPoint(0.1, 0.1), CDPoint(0.8, 0.3));
         },
         [](CWinCanvas&) {}, true},
        {"monochrome", [](CWinCanvas& canvas) { canvas.SetMonochrome(true); },
         [](CWinCanvas& canvas) { canvas.SetMonochrome(false); }, false},
        {"another background", [](CWinCanvas& canvas) { canvas.SetBackgroundColor(CVColor(0, 0, 0)); },
         [](CWinCanvas& canvas) { canvas.SetBackgroundColor(CVColor(255, 255, 255)); }, false},
        {"no contrast colours", [](CWinCanvas& canvas) { canvas.SetContrastColors(false); },
         [](CWinCanvas& canvas) { canvas.SetContrastColors(true); }, false},
        {"zoomed in", [](CWinCanvas& canvas)
         { EXPECT_TRUE(canvas.SetView(COrientedRect(CDPoint(0.2, 0.2), CDPoint(0.7, 0.2), CDPoint(0.2, 0.7)))); },
         [&page](CWinCanvas& canvas) { EXPECT_TRUE(canvas.SetView(page)); }, false},
        {"a clip on the context",
         [](CWinCanvas& canvas) { IntersectClipRect(canvas.DeviceContext(), 5, 5, 50, 50); },
         [](CWinCanvas& canvas) { SelectClipRgn(canvas.DeviceContext(), nullptr); }, false},
    };
    // A known background, pen and brush before the first layer, so the "nothing" case matches it.
    m_canvas->SetBackgroundColor(CVColor(255, 255, 255));
    m_canvas->SelectDefaultPenBrush();
    const std::unique_ptr<CCanvas> first = m_canvas->StartLayer();
    ASSERT_NE(first, nullptr);
    // Only layers compare as the same start; the canvas itself never does.
    EXPECT_FALSE(m_canvas->SameLayerStart(*first)) << "the canvas is no layer";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.change(*m_canvas);
        const std::unique_ptr<CCanvas> second = m_canvas->StartLayer();
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->SameLayerStart(*first), c.same);
        EXPECT_EQ(first->SameLayerStart(*second), c.same);
        c.undo(*m_canvas);
    }
    // The line alone would not matter; the tool tip is a call waiting for the window, and that is
    // what makes a fresh layer differ.
    first->DrawLine(CDPoint(0.1, 0.1), CDPoint(0.8, 0.3));
    first->AddToolTip(7, CDRect(CDPoint(0.1, 0.1), CDPoint(0.2, 0.2)), "Note 7");
    EXPECT_FALSE(m_canvas->StartLayer()->SameLayerStart(*first)) << "a layer that kept a call on the window";
    // Pairs with SelectDefaultPenBrush above.
    m_canvas->RestorePenBrush();
}

// The markup controller keeps a clone per page and deletes them: the
// tool-tip window stays while any canvas uses it, and each canvas takes
// only the tools it added.
TEST_F(WinCanvasWindow, ToolTipsOutliveTheClonesThatShareThem)
{
    const CDRect first(CDPoint(0.1, 0.1), CDPoint(0.2, 0.3));
    const CDRect second(CDPoint(0.5, 0.5), CDPoint(0.6, 0.6));
    m_canvas->CreateToolTips();
    HWND tips = m_canvas->ToolTipWindow();
    m_canvas->AddToolTip(1, first, "Note 1");
    // Both clones share the canvas's tool-tip window rather than making their own.
    std::unique_ptr<CCanvas> page1 = m_canvas->Clone();
    std::unique_ptr<CCanvas> page2 = m_canvas->Clone();
    page1->AddToolTip(2, first, "Note 2");

    // Destroying page1 removes only its tool 2; the window stays because the other canvases still
    // use it.
    page1.reset();
    ASSERT_TRUE(IsWindow(tips));
    ASSERT_TRUE(page2->HasToolTips());
    page2->AddToolTip(3, second, "Note 3");
    std::vector<unsigned> ids;
    for (const StandInToolRecord& tool : StandInToolTipTools(tips))
        ids.push_back(static_cast<unsigned>(tool.id));
    EXPECT_EQ(ids, (std::vector<unsigned>{1, 3}));
    // The tip watches the mouse over the view.
    const RECT tool = page2->WorldToDevice(second).ToRECT();
    // TTF_SUBCLASS lets the tool-tip window watch the view's mouse messages, so a move inside tool
    // 3 is relayed once.
    StandInMouseEventAt(m_hwnd, WM_MOUSEMOVE, tool.left + 1, tool.top + 1);
    StandInPumpUntilIdle();
    EXPECT_EQ(StandInToolTipRelayed(tips).size(), 1u);

    // The original going away is not enough; the window is destroyed only when page2, its last
    // user, goes.
    m_canvas.reset();
    EXPECT_TRUE(IsWindow(tips));
    page2.reset();
    EXPECT_FALSE(IsWindow(tips));
}

} // namespace
