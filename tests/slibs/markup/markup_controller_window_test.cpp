// The markup controller over a window, as the viewer drives it: painting
// with the Windows canvas, and the window's input handed to the tool.

#include "markup_controller.h"

#include "markup_controller_testing.h"
#include "markup_rectangle.h"
#include "markup_set.h"
#include "standin_user.h"
#include "win_canvas_support.h"

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace controllertest;
using namespace wincanvastest;
using testing::ElementsAre;

constexpr int kSide = 200;
constexpr const char* kClass = "KeplanMarkupView";

// The controller the view's window procedure hands its input to.
CMarkupController* g_viewController = nullptr;

// The viewer's routing: positions as signed 16-bit values.
LRESULT CALLBACK MarkupViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The casts through short keep coordinates left of or above the window negative, as they can
    // be while the mouse is captured; LOWORD alone would turn -1 into 65535.
    const int x = static_cast<short>(LOWORD(lParam));
    const int y = static_cast<short>(HIWORD(lParam));
    // Messages that arrive before SetUp sets the global, or after TearDown clears it (those sent
    // while the window is created or destroyed), skip the controller and go to DefWindowProcA.
    if (g_viewController != nullptr)
    {
        switch (message)
        {
            case WM_LBUTTONDOWN:
                g_viewController->OnLButtonDown(x, y);
                return 0;
            case WM_LBUTTONUP:
                g_viewController->OnLButtonUp(x, y);
                return 0;
            case WM_RBUTTONDOWN:
                g_viewController->OnRButtonDown(x, y);
                return 0;
            case WM_RBUTTONUP:
                g_viewController->OnRButtonUp(x, y);
                return 0;
            case WM_LBUTTONDBLCLK:
                g_viewController->OnLButtonDblClk(x, y);
                return 0;
            case WM_MOUSEMOVE:
                // Whether the left button is still down comes from the message's own key flags.
                // TheWindowsInputReachesTheTool expects that a move without MK_LBUTTON, after a
                // press, reaches the tool as an "lup" followed by a "move" at the same point.
                g_viewController->OnMouseMove(x, y, (wParam & MK_LBUTTON) != 0);
                return 0;
            case WM_KEYDOWN:
                g_viewController->OnKeyDown(static_cast<int>(wParam));
                return 0;
            case WM_KEYUP:
                g_viewController->OnKeyUp(static_cast<int>(wParam));
                return 0;
            // The character arrives as its own message. The test below expects it between the
            // key's down and up entries, as "key 65", "char 97", "keyup 65".
            case WM_CHAR:
                g_viewController->OnChar(static_cast<unsigned int>(wParam));
                return 0;
            default:
                break;
        }
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Like controllertest::At, but for a window kSide pixels square, with the page's y running up
// while pixel rows run down. Pixel (10, 20) gives (10.5 / 200, 1 - 20.5 / 200) = (0.0525, 0.8975).
std::string AtPixel(const char* what, int x, int y)
{
    char line[96];
    std::snprintf(line, sizeof line, "%s %.6f %.6f", what, (x + 0.5) / kSide, 1.0 - (y + 0.5) / kSide);
    return line;
}

class ControllerWindow : public MarkupDocumentTest
{
protected:
    void SetUp() override
    {
        StandInResetUser();
        WNDCLASSA existing;
        // The class is registered once per process, so later tests find it and skip
        // RegisterClassA.
        if (!GetClassInfoA(nullptr, kClass, &existing))
        {
            WNDCLASSA viewClass = {};
            viewClass.lpfnWndProc = MarkupViewProc;
            viewClass.lpszClassName = kClass;
            RegisterClassA(&viewClass);
        }
        m_module = StandInRegisterModule("keplanx");
        m_hwnd = CreateWindowExA(0, kClass, "view", WS_POPUP | WS_VISIBLE, 0, 0, kSide, kSide, nullptr,
                                 nullptr, nullptr, nullptr);
        ASSERT_NE(m_hwnd, nullptr);
        SetFocus(m_hwnd);
        // Two separate device contexts of the same window, one to draw and one to measure, are
        // both handed to the canvas and each released in TearDown.
        m_drawDC = GetDC(m_hwnd);
        m_measureDC = GetDC(m_hwnd);
        m_canvas = std::make_unique<CWinCanvas>();
        m_canvas->AttachToWindow(m_hwnd, m_module, m_drawDC, m_measureDC);
        StandInPumpUntilIdle();
        // The viewer keeps the context's background colour and the set's
        // the same: the highlight's merge keys on it.
        m_set.SetBackgroundColor(CVColor(255, 255, 255));
        SetBkColor(m_drawDC, RGB(255, 255, 255));
        m_controller = std::make_unique<CMarkupController>(m_set, *m_canvas);
        m_controller->SelectPage(0, COrientedRect().UnitRect());
        // If the map failed, every pixel and page point checked below would be meaningless, so the
        // test stops here.
        ASSERT_TRUE(m_controller->SetViewMapFromRect(kSide, kSide, COrientedRect().UnitRect()));
        g_viewController = m_controller.get();
    }
    void TearDown() override
    {
        // TearDown runs in reverse order: the global is cleared first so no late message reaches a
        // destroyed controller, the controller built over the canvas goes before it, and the pen
        // and brush are freed before the context is released.
        g_viewController = nullptr;
        m_controller.reset();
        m_canvas.reset();
        FreeSelectedPenAndBrush(m_drawDC);
        ReleaseDC(m_hwnd, m_drawDC);
        ReleaseDC(m_hwnd, m_measureDC);
        DestroyWindow(m_hwnd);
        StandInResetUser();
    }

    // A rectangle on page 0, added without undo.
    void AddRectangle(CMarkupDocument* document, const CDRect& bounds, CVectEntityProp prop)
    {
        CMarkupPage& page = *document->GetPage(0);
        page.AddEntity(std::make_unique<CMarkupRectangle>(bounds, prop, &page), false, false);
    }
    COLORREF Pixel(int x, int y) const { return StandInWindowPixel(m_hwnd, x, y); }

    CMarkupSet m_set;
    HMODULE m_module = nullptr;
    HWND m_hwnd = nullptr;
    HDC m_drawDC = nullptr;
    HDC m_measureDC = nullptr;
    std::unique_ptr<CWinCanvas> m_canvas;
    std::unique_ptr<CMarkupController> m_controller;
    std::vector<std::string> m_log;
};

TEST_F(ControllerWindow, HideBoxesAndHighlightsDrawBelowTheRest)
{
    CMarkupDocument* document = m_set.Open("edit", 1, nullptr);
    document->AddLayer("L0", "me");
    m_set.SetEditable("edit", true);
    ASSERT_TRUE(m_controller->AttachDocument("edit"));
    // Properties hold colours as indices into the document's colour table, so the colours are
    // looked up first.
    const int black = document->ColorIndex(CVColor(0, 0, 0));
    const int yellow = document->ColorIndex(CVColor(255, 255, 0));

    // In page order: the frame, the highlight, the hide box.
    CVectEntityProp frame;
    frame.SetColor(black);
    frame.SetLineWidth(0.01);
    AddRectangle(document, Box(0.3, 0.3, 0.7, 0.7), frame);
    CVectEntityProp highlight;
    highlight.SetColor(yellow);
    highlight.SetFillColor(yellow);
    highlight.SetHighlight(true);
    AddRectangle(document, Box(0.5, 0.5, 0.9, 0.9), highlight);
    CVectEntityProp hide;
    hide.SetColor(black);
    hide.SetHide(true);
    AddRectangle(document, Box(0.1, 0.1, 0.4, 0.4), hide);

    // The drawing under the markup: paper with two grey lines, one through
    // the highlight, one through the hide box.
    RECT all = {0, 0, kSide, kSide};
    // The white paper and the grey lines are drawn straight onto the window. They play the drawing
    // that the markup is painted over by Paint.
    FillRect(m_drawDC, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
    for (const int y : {30, 150})
    {
        RECT line = {0, y, kSide, y + 1};
        FillRect(m_drawDC, &line, grey);
    }
    DeleteObject(grey);
    m_controller->Paint(nullptr, true);

    const COLORREF paper = RGB(255, 255, 255);
    const COLORREF drawing = RGB(128, 128, 128);
    struct Case
    {
        const char* what;
        int x;
        int y;
        COLORREF color;
    };
    // Page boxes map to pixels as x * 200 across and (1 - y) * 200 down. The hide box (0.1,
    // 0.1)-(0.4, 0.4) covers x 20 to 80 and rows 120 to 180, so (40, 150) lies on a grey line
    // inside it. The highlight covers x 100 to 180 and rows 20 to 100, so row 30 keeps its grey
    // and row 40 turns yellow. The frame's edges run at x 60 and 140 and at rows 60 and 140.
    const Case cases[] = {
        {"the hide box covers the drawing", 40, 150, paper},
        {"inside the hide box", 40, 160, paper},
        {"the frame draws over the hide box", 70, 140, RGB(0, 0, 0)},
        {"the highlight tints the paper", 160, 40, RGB(255, 255, 0)},
        {"the drawing shows through the highlight", 160, 30, drawing},
        {"the frame draws over the highlight", 140, 80, RGB(0, 0, 0)},
        {"the drawing beside the hide box", 190, 150, drawing},
        {"untouched paper", 190, 190, paper},
        {"inside the frame", 100, 110, paper},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Pixel(c.x, c.y), c.color) << c.what;
}

TEST_F(ControllerWindow, TheWindowsInputReachesTheTool)
{
    CMarkupDocument* document = m_set.Open("edit", 1, nullptr);
    document->AddLayer("L0", "me");
    m_set.SetEditable("edit", true);
    ASSERT_TRUE(m_controller->AttachDocument("edit"));
    // The tool takes the controller as its host, and its log shows which page points the
    // controller hands on.
    CRecordingTool tool(m_controller.get(), &m_log);
    m_controller->SetTool(&tool, false);

    StandInMouseEventAt(m_hwnd, WM_LBUTTONDOWN, 10, 20);
    StandInMouseEventAt(m_hwnd, WM_MOUSEMOVE, 12, 22);
    StandInPumpUntilIdle();
    // The button came up outside the window: the next move says so.
    StandInSetKeyState(VK_LBUTTON, false);
    StandInMouseEventAt(m_hwnd, WM_MOUSEMOVE, 50, 60);
    StandInKeyDown('A');
    StandInKeyUp('A');
    StandInPumpUntilIdle();
    EXPECT_THAT(m_log, ElementsAre(AtPixel("ldown", 10, 20), AtPixel("move", 12, 22), AtPixel("lup", 50, 60),
                                   AtPixel("move", 50, 60), "key 65", "char 97", "keyup 65"));
}

} // namespace
