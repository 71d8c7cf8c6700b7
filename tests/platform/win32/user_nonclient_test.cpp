#include "standin_resource.h"
#include "user_test_support.h"

#include <commctrl.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <optional>

using namespace usertest;

namespace
{

class UserNonClient : public UserTest
{
protected:
    // The scroll messages a window got, as (code, position) pairs.
    std::vector<std::pair<int, int>> ScrollCodes(HWND hwnd, UINT message = WM_VSCROLL)
    {
        std::vector<std::pair<int, int>> codes;
        for (const Event& event : Log())
        {
            if (event.hwnd == hwnd && event.message == message)
            {
                // The low word is the scroll code. The high word is a signed position, set only
                // for thumb codes; other codes compare as 0.
                codes.push_back({LOWORD(event.wParam), static_cast<SHORT>(HIWORD(event.wParam))});
            }
        }
        return codes;
    }
    SCROLLBARINFO BarInfo(HWND hwnd, LONG object = OBJID_VSCROLL)
    {
        SCROLLBARINFO info = {};
        // cbSize must be set before the call, or GetScrollBarInfo fails the expectation.
        info.cbSize = sizeof info;
        EXPECT_TRUE(GetScrollBarInfo(hwnd, object, &info));
        return info;
    }
    void Click(int x, int y, int releaseX, int releaseY)
    {
        // A pump after each step lets capture and tracking start before the next event. A move is
        // sent only when the release point differs, so a plain click has no WM_MOUSEMOVE.
        StandInMouseEvent(WM_LBUTTONDOWN, x, y);
        StandInPumpUntilIdle();
        if (releaseX != x || releaseY != y)
        {
            StandInMouseEvent(WM_MOUSEMOVE, releaseX, releaseY);
            StandInPumpUntilIdle();
        }
        StandInMouseEvent(WM_LBUTTONUP, releaseX, releaseY);
        StandInPumpUntilIdle();
    }
};

TEST_F(UserNonClient, EachScrollBarNarrowsTheClientOnce)
{
    HWND hwnd = Popup(10, 10, 200, 100);
    RECT client;
    Log().clear();
    // A range that is not empty shows the bar. This takes SM_CXVSCROLL off the client width and
    // sends exactly one WM_SIZE.
    EXPECT_TRUE(SetScrollRange(hwnd, SB_VERT, 1, 3, TRUE));
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, 200 - GetSystemMetrics(SM_CXVSCROLL));
    EXPECT_EQ(Count(WM_SIZE, hwnd), 1u);

    EXPECT_TRUE(ShowScrollBar(hwnd, SB_VERT, TRUE));
    EXPECT_EQ(Count(WM_SIZE, hwnd), 1u) << "a bar shown again changes nothing";
    // The one WM_WINDOWPOSCHANGED comes from the first showing; showing the bar again adds none.
    EXPECT_EQ(Count(WM_WINDOWPOSCHANGED, hwnd), 1u);

    EXPECT_TRUE(ShowScrollBar(hwnd, SB_HORZ, TRUE));
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.bottom, 100 - GetSystemMetrics(SM_CYHSCROLL));
    EXPECT_EQ(Count(WM_SIZE, hwnd), 2u);
    EXPECT_NE(GetWindowLongA(hwnd, GWL_STYLE) & WS_HSCROLL, 0);

    EXPECT_TRUE(SetScrollRange(hwnd, SB_VERT, 5, 5, TRUE)) << "an empty range hides the bar";
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, 200);
    // Only the horizontal bar is still shown, so this is the fourth client change: two shows and
    // two hides give 4 WM_SIZE.
    EXPECT_TRUE(ShowScrollBar(hwnd, SB_BOTH, FALSE));
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.bottom, 100);
    EXPECT_EQ(Count(WM_SIZE, hwnd), 4u);
}

TEST_F(UserNonClient, RangePositionAndDisabledArrowsReadBack)
{
    HWND hwnd = Popup(10, 10, 100, 200, WS_VISIBLE | WS_VSCROLL);
    int low = 0;
    int high = 0;
    EXPECT_TRUE(GetScrollRange(hwnd, SB_VERT, &low, &high));
    // A window made with WS_VSCROLL starts with the range 0 to 100.
    EXPECT_EQ(std::make_pair(low, high), std::make_pair(0, 100)) << "the range a new bar has";

    EXPECT_TRUE(SetScrollRange(hwnd, SB_VERT, 1, 3, FALSE));
    // Position 0 was pulled into the new range 1..3, so the old position returned is 1.
    EXPECT_EQ(SetScrollPos(hwnd, SB_VERT, 2, TRUE), 1) << "the old position, held inside the range";
    EXPECT_TRUE(EnableScrollBar(hwnd, SB_VERT, ESB_DISABLE_BOTH));
    EXPECT_FALSE(EnableScrollBar(hwnd, SB_VERT, ESB_DISABLE_BOTH)) << "already so";
    EXPECT_TRUE(GetScrollRange(hwnd, SB_VERT, &low, &high));
    EXPECT_EQ(std::make_pair(low, high), std::make_pair(1, 3));
    EXPECT_EQ(GetScrollPos(hwnd, SB_VERT), 2);
    SCROLLBARINFO info = BarInfo(hwnd);
    // rgstate holds the whole bar at 0, the first arrow at 1, the thumb at 3 and the second arrow
    // at 5.
    EXPECT_TRUE(info.rgstate[0] & STATE_SYSTEM_UNAVAILABLE);
    EXPECT_TRUE(info.rgstate[1] & STATE_SYSTEM_UNAVAILABLE);
    EXPECT_TRUE(info.rgstate[5] & STATE_SYSTEM_UNAVAILABLE);
    EXPECT_TRUE(info.rgstate[3] & STATE_SYSTEM_INVISIBLE) << "a disabled bar shows no thumb";

    // Positions beyond the range are held to it; the page shortens the last.
    SCROLLINFO scroll = {sizeof scroll, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 500, 0};
    // With range 0..99 and page 10, the highest position is 99 - 10 + 1 = 90, so 500 becomes 90.
    EXPECT_EQ(SetScrollInfo(hwnd, SB_VERT, &scroll, TRUE), 90);
    // The return is the old position, 90; -4 is then held at 0.
    EXPECT_EQ(SetScrollPos(hwnd, SB_VERT, -4, TRUE), 90);
    EXPECT_EQ(GetScrollPos(hwnd, SB_VERT), 0);
    SCROLLINFO read = {sizeof read, SIF_ALL, 0, 0, 0, 0, 0};
    EXPECT_TRUE(GetScrollInfo(hwnd, SB_VERT, &read));
    EXPECT_EQ(read.nPage, 10u);
    EXPECT_EQ(read.nMax, 99);
}

TEST_F(UserNonClient, ClicksAndDragsOnABarSendTheirCodes)
{
    struct Case
    {
        const char* name;
        UINT disabled;
        int part; // 1 first arrow, 2 track before the thumb, 3 thumb, 4 track after it, 5 second arrow
        int drag; // pixels along the bar
        std::vector<std::pair<int, int>> codes;
    };
    // A disabled arrow or bar sends nothing. A thumb press without motion reports only
    // SB_THUMBPOSITION at the current position, 30.
    const Case cases[] = {
        {"up arrow", ESB_ENABLE_BOTH, 1, 0, {{SB_LINEUP, 0}, {SB_ENDSCROLL, 0}}},
        {"down arrow", ESB_ENABLE_BOTH, 5, 0, {{SB_LINEDOWN, 0}, {SB_ENDSCROLL, 0}}},
        {"page up", ESB_ENABLE_BOTH, 2, 0, {{SB_PAGEUP, 0}, {SB_ENDSCROLL, 0}}},
        {"page down", ESB_ENABLE_BOTH, 4, 0, {{SB_PAGEDOWN, 0}, {SB_ENDSCROLL, 0}}},
        {"thumb dragged", ESB_ENABLE_BOTH, 3, 40, {{SB_THUMBTRACK, 53}, {SB_THUMBPOSITION, 53}, {SB_ENDSCROLL, 0}}},
        {"thumb pressed and let go", ESB_ENABLE_BOTH, 3, 0, {{SB_THUMBPOSITION, 30}, {SB_ENDSCROLL, 0}}},
        {"disabled up arrow", ESB_DISABLE_UP, 1, 0, {}},
        {"enabled down arrow beside it", ESB_DISABLE_UP, 5, 0, {{SB_LINEDOWN, 0}, {SB_ENDSCROLL, 0}}},
        {"disabled bar", ESB_DISABLE_BOTH, 4, 0, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HWND hwnd = Popup(20, 20, 100, 200, WS_VISIBLE | WS_VSCROLL);
        // Range 0..99, page 10, position 30 places the thumb with track on both sides of it, so
        // each of the five parts can be hit.
        SCROLLINFO scroll = {sizeof scroll, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 30, 0};
        SetScrollInfo(hwnd, SB_VERT, &scroll, TRUE);
        EnableScrollBar(hwnd, SB_VERT, c.disabled);
        // Pending messages from creation are pumped before the log is cleared, so only the click's
        // codes are counted.
        StandInPumpUntilIdle();
        Log().clear();
        SCROLLBARINFO info = BarInfo(hwnd);
        int x = (info.rcScrollBar.left + info.rcScrollBar.right) / 2;
        int top = info.rcScrollBar.top;
        int bottom = info.rcScrollBar.bottom;
        // Indexed by the case's part, 1 to 5, with slot 0 unused. Each entry is the midpoint of
        // its part along the bar; the thumb bounds are offsets from the bar's top.
        int along[] = {0,
                       top + info.dxyLineButton / 2,
                       top + (info.dxyLineButton + info.xyThumbTop) / 2,
                       top + (info.xyThumbTop + info.xyThumbBottom) / 2,
                       top + (info.xyThumbBottom + bottom - top - info.dxyLineButton) / 2,
                       bottom - info.dxyLineButton / 2};
        if (c.disabled == ESB_DISABLE_BOTH)
        {
            // A fully disabled bar shows no thumb, so the thumb bounds cannot be used. A point 4
            // pixels above the second arrow lies in the track instead.
            along[4] = bottom - info.dxyLineButton - 4;
        }
        Click(x, along[c.part], x, along[c.part] + c.drag);
        EXPECT_EQ(ScrollCodes(hwnd), c.codes);
        if (c.part == 1)
        {
            // An arrow press reaches the window as WM_NCLBUTTONDOWN with the HTVSCROLL hit code.
            EXPECT_EQ(Count(WM_NCLBUTTONDOWN, hwnd), 1u);
            for (const Event& event : Log())
            {
                if (event.message == WM_NCLBUTTONDOWN)
                {
                    EXPECT_EQ(event.wParam, static_cast<WPARAM>(HTVSCROLL));
                }
            }
        }
        // By the release, the bar has let go of the mouse capture.
        EXPECT_EQ(GetCapture(), nullptr);
        DestroyWindow(hwnd);
    }
}

TEST_F(UserNonClient, TheFramesPartsAnswerTheirHitCodes)
{
    HWND hwnd = CreateWindowExA(0, RecordingClass(), "Frame", WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL | WS_VISIBLE,
                                100, 100, 300, 200, nullptr, CreateMenu(), nullptr, nullptr);
    // An item is added so that the frame has a menu bar band between the caption and the client
    // area.
    AppendMenuA(GetMenu(hwnd), MF_STRING, 10, "&File");
    RECT window;
    GetWindowRect(hwnd, &window);
    POINT origin = {0, 0};
    // The screen position of the client origin; most cases are measured from it.
    ClientToScreen(hwnd, &origin);
    RECT client;
    GetClientRect(hwnd, &client);
    struct Case
    {
        int x;
        int y;
        LRESULT hit;
    };
    const Case cases[] = {
        {origin.x + 5, origin.y + 5, HTCLIENT},
        {origin.x + 5, origin.y - 5, HTMENU},
        {origin.x + 5, origin.y - GetSystemMetrics(SM_CYMENU) - 5, HTCAPTION},
        {window.right - 10, origin.y - GetSystemMetrics(SM_CYMENU) - 10, HTCLOSE},
        {origin.x + client.right + 3, origin.y + 20, HTVSCROLL},
        {origin.x + 20, origin.y + client.bottom + 3, HTHSCROLL},
        {origin.x + client.right + 3, origin.y + client.bottom + 3, HTGROWBOX},
        // The sizing border: its sides, and a caption's height of it at
        // each end for the corners.
        {window.left + 1, window.top + 60, HTLEFT},
        {window.right - 2, window.top + 60, HTRIGHT},
        {window.left + 60, window.top + 1, HTTOP},
        {window.left + 60, window.bottom - 2, HTBOTTOM},
        {window.left + 1, window.top + 1, HTTOPLEFT},
        {window.left + 10, window.top + 1, HTTOPLEFT},
        {window.left + 1, window.top + 10, HTTOPLEFT},
        {window.right - 1, window.top, HTTOPRIGHT},
        {window.left, window.bottom - 1, HTBOTTOMLEFT},
        {window.right - 1, window.bottom - 10, HTBOTTOMRIGHT},
        {window.right + 5, window.top, HTNOWHERE},
    };
    for (const Case& c : cases)
    {
        // WM_NCHITTEST takes screen coordinates, packed into lParam.
        EXPECT_EQ(SendMessageA(hwnd, WM_NCHITTEST, 0, MAKELPARAM(c.x, c.y)), c.hit) << c.x << "," << c.y;
    }
    // A frame that is not for sizing is a border all round.
    HWND dialog = CreateWindowExA(WS_EX_DLGMODALFRAME, RecordingClass(), "Dialog", WS_POPUP | WS_CAPTION | WS_VISIBLE,
                                  10, 10, 100, 80, nullptr, nullptr, nullptr, nullptr);
    // The window covers 10..110 by 10..90. A point on the left edge, the top left pixel and the
    // bottom right pixel all give HTBORDER, with no sizing side or corner codes.
    for (POINT at : {POINT{11, 40}, POINT{10, 10}, POINT{109, 89}})
    {
        EXPECT_EQ(SendMessageA(dialog, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y)), HTBORDER) << at.x << "," << at.y;
    }
    DestroyWindow(dialog);
    // The client width is the window width less a sizing frame on each side and the vertical bar.
    EXPECT_EQ(client.right, 300 - 2 * GetSystemMetrics(SM_CXFRAME) - GetSystemMetrics(SM_CXVSCROLL));
    EXPECT_EQ(client.bottom, 200 - 2 * GetSystemMetrics(SM_CYFRAME) - GetSystemMetrics(SM_CYCAPTION) -
                                 GetSystemMetrics(SM_CYMENU) - GetSystemMetrics(SM_CYHSCROLL));

    // The close box closes.
    Log().clear();
    // A press on the close box needs no release to send WM_CLOSE; the default handling then
    // destroys the window.
    StandInMouseEvent(WM_LBUTTONDOWN, window.right - 10, origin.y - GetSystemMetrics(SM_CYMENU) - 10);
    StandInPumpUntilIdle();
    EXPECT_EQ(Count(WM_CLOSE, hwnd), 1u);
    EXPECT_FALSE(IsWindow(hwnd));
}

// Headless as on a display, a press on the caption or the sizing border
// runs the loop that moves or sizes the window with the mouse, between
// WM_ENTERSIZEMOVE and WM_EXITSIZEMOVE, no smaller than WM_GETMINMAXINFO
// allows; Esc puts it back; a double click on the caption maximises and a
// second restores.
TEST_F(UserNonClient, ThePersonMovesSizesAndMaximisesAFrame)
{
    HWND frame = CreateWindowExA(0, RecordingClass(), "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200,
                                 nullptr, nullptr, nullptr, nullptr);
    SetActiveWindow(frame);
    // The hook sets the smallest track size to 150 by 100, which limits the last case.
    CurrentHook() = [](HWND, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT>
    {
        if (message == WM_GETMINMAXINFO)
            reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {150, 100};
        return std::nullopt;
    };
    // Headless the mouse goes to the window under it until the loop holds
    // it: each drag ends inside the window as it was.
    struct Case
    {
        const char* name;
        POINT from; // from the window's top left
        POINT by;
        bool escape;
        RECT expected;
        UINT tracking;
    } cases[] = {
        {"a caption drag", {150, 12}, {40, 25}, false, {140, 125, 440, 325}, WM_MOVING},
        {"a caption drag given up with Esc", {150, 12}, {-70, 90}, true, {140, 125, 440, 325}, WM_MOVING},
        {"a right border drag", {299, 100}, {-60, 30}, false, {140, 125, 380, 325}, WM_SIZING},
        {"a top left corner drag", {0, 0}, {40, 25}, false, {180, 150, 380, 325}, WM_SIZING},
        {"a bottom right corner drag past the smallest size", {199, 174}, {-150, -150}, false,
         {180, 150, 330, 250}, WM_SIZING},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RECT before;
        GetWindowRect(frame, &before);
        Log().clear();
        const POINT from = {before.left + c.from.x, before.top + c.from.y};
        // Two moves, half and then full distance, give at least two WM_MOVING or WM_SIZING
        // messages.
        StandInMouseEvent(WM_LBUTTONDOWN, from.x, from.y);
        StandInMouseEvent(WM_MOUSEMOVE, from.x + c.by.x / 2, from.y + c.by.y / 2);
        StandInMouseEvent(WM_MOUSEMOVE, from.x + c.by.x, from.y + c.by.y);
        if (c.escape)
        {
            // Focus makes the Esc key reach the frame while its loop runs.
            SetFocus(frame);
            StandInKeyDown(VK_ESCAPE);
            StandInKeyUp(VK_ESCAPE);
        }
        StandInMouseEvent(WM_LBUTTONUP, from.x + c.by.x, from.y + c.by.y);
        // All events are given before one pump; the expected results show that the loop takes the
        // later moves and the release from the queue.
        StandInPumpUntilIdle();
        RECT now;
        GetWindowRect(frame, &now);
        EXPECT_TRUE(EqualRect(&now, &c.expected)) << now.left << "," << now.top << " " << now.right << ","
                                                  << now.bottom;
        EXPECT_EQ(Count(WM_ENTERSIZEMOVE, frame), 1u);
        EXPECT_GE(Count(c.tracking, frame), 2u) << "one for each move";
        EXPECT_EQ(Count(WM_EXITSIZEMOVE, frame), 1u);
        EXPECT_EQ(GetCapture(), nullptr);
    }

    RECT normal;
    GetWindowRect(frame, &normal);
    // A maximised frame reaches past the screen by one frame width on each side, so its borders
    // lie off screen.
    const RECT screen = {-GetSystemMetrics(SM_CXFRAME), -GetSystemMetrics(SM_CYFRAME),
                         GetSystemMetrics(SM_CXSCREEN) + GetSystemMetrics(SM_CXFRAME),
                         GetSystemMetrics(SM_CYSCREEN) + GetSystemMetrics(SM_CYFRAME)};
    for (bool maximised : {true, false})
    {
        SCOPED_TRACE(maximised ? "maximised" : "restored");
        RECT before;
        GetWindowRect(frame, &before);
        Log().clear();
        // Two presses at the same point make one WM_NCLBUTTONDBLCLK. The first round maximises,
        // and the second puts back the rect from before.
        for (int press = 0; press < 2; ++press)
        {
            StandInMouseEvent(WM_LBUTTONDOWN, before.left + 50, before.top + 12);
            StandInMouseEvent(WM_LBUTTONUP, before.left + 50, before.top + 12);
        }
        StandInPumpUntilIdle();
        EXPECT_EQ(Count(WM_NCLBUTTONDBLCLK, frame), 1u);
        EXPECT_EQ(IsZoomed(frame) != FALSE, maximised);
        RECT now;
        GetWindowRect(frame, &now);
        EXPECT_TRUE(EqualRect(&now, maximised ? &screen : &normal));
        bool sized = false;
        for (const Event& event : Log())
            sized = sized || (event.hwnd == frame && event.message == WM_SIZE &&
                              event.wParam == static_cast<WPARAM>(maximised ? SIZE_MAXIMIZED : SIZE_RESTORED));
        EXPECT_TRUE(sized);
    }
    CurrentHook() = nullptr;
    DestroyWindow(frame);
}

TEST_F(UserNonClient, APictureHoldsTheFrameClientAndChildrenClippedToTheirParent)
{
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    // A class with a red background brush; the child's class has a blue one, so each area's colour
    // shows which window painted it.
    HWND parent = CreateWindowExA(0, RecordingClass(0, red, "RedBack"), "Picture", WS_POPUP | WS_BORDER | WS_VSCROLL | WS_VISIBLE,
                                  0, 0, 120, 80, nullptr, nullptr, nullptr, nullptr);
    // Half of the child lies beyond its parent's client area.
    HWND child = CreateWindowExA(0, RecordingClass(0, blue, "BlueBack"), "", WS_CHILD | WS_VISIBLE, 80, 10, 60, 20,
                                 parent, nullptr, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    StandInPumpUntilIdle();
    // The picture covers the whole window, frame included, so client point x lies at border + x.
    HBITMAP picture = StandInWindowPicture(parent);
    ASSERT_NE(picture, nullptr);
    HDC hdc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(hdc, picture);
    int border = GetSystemMetrics(SM_CXBORDER);
    int bar = GetSystemMetrics(SM_CXVSCROLL);
    EXPECT_EQ(GetPixel(hdc, 0, 0), GetSysColor(COLOR_WINDOWFRAME));
    EXPECT_EQ(GetPixel(hdc, border + 5, border + 5), RGB(255, 0, 0));
    // The child covers client columns 80..140, so border + 85 lies inside it.
    EXPECT_EQ(GetPixel(hdc, border + 85, border + 15), RGB(0, 0, 255));
    // The child runs past the client area into the bar, but the picture shows the bar there, since
    // the child is clipped to its parent.
    EXPECT_NE(GetPixel(hdc, 120 - border - bar / 2, border + 15), RGB(0, 0, 255)) << "the bar, not the child";
    // The last client column before the bar still shows the child.
    EXPECT_EQ(GetPixel(hdc, 120 - border - bar - 1, border + 15), RGB(0, 0, 255));
    SelectObject(hdc, old);
    DeleteDC(hdc);
    DeleteObject(picture);
    DeleteObject(red);
    DeleteObject(blue);
}

TEST_F(UserNonClient, AFrameWithMenuToolBarScrollBarsAndChildIsWrittenAsPng)
{
    // A 16 by 15 strip of green pixels is registered under a resource id; the same id is given to
    // CreateToolbarEx, so the button's image is plain green.
    std::vector<DWORD> strip(16 * 15, 0x00FF00);
    StandInAddBitmap(GetModuleHandleA(nullptr), MAKEINTRESOURCE(4218), 16, 15, strip.data());
    HMENU bar = CreateMenu();
    AppendMenuA(bar, MF_STRING, 1, "&File");
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    HWND frame = CreateWindowExA(0, RecordingClass(), "Keplan", WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL | WS_VISIBLE,
                                 0, 0, 300, 220, nullptr, bar, nullptr, nullptr);
    // One enabled button, using image 0 with command 10.
    const TBBUTTON buttons[] = {{0, 10, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, 0}};
    HWND toolBar = CreateToolbarEx(frame, WS_CHILD | WS_VISIBLE, 100, 1, GetModuleHandleA(nullptr), 4218, buttons, 1,
                                   24, 22, 16, 15, sizeof(TBBUTTON));
    HWND child = CreateWindowExA(0, RecordingClass(0, blue, "BlueChild"), "", WS_CHILD | WS_VISIBLE, 30, 60, 80, 50,
                                 frame, nullptr, nullptr, nullptr);
    StandInPumpUntilIdle();
    const char* path = "frame_picture.png";
    ASSERT_TRUE(StandInWriteWindowPicturePng(frame, path));

    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path));
    // BGRA is asked for so that each PNG pixel has the same byte order as the DIB section's bits.
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
    ASSERT_EQ(image.width, 300u);
    ASSERT_EQ(image.height, 220u);
    HBITMAP picture = StandInWindowPicture(frame);
    DIBSECTION section = {};
    GetObjectA(picture, sizeof section, &section);
    auto* expected = static_cast<const uint8_t*>(section.dsBm.bmBits);
    bool same = true;
    // The first three bytes of each pixel are compared, and alpha is skipped. The loop stops at
    // the first mismatch.
    for (size_t i = 0; i < 300u * 220u && same; ++i)
    {
        same = std::equal(pixels.begin() + static_cast<std::ptrdiff_t>(i * 4),
                          pixels.begin() + static_cast<std::ptrdiff_t>(i * 4 + 3), expected + i * 4);
    }
    DeleteObject(picture);
    EXPECT_TRUE(same) << "the PNG holds the picture";

    // Where each part lies, a pixel of it.
    auto at = [&](POINT p)
    {
        // Rows of 300 pixels of 4 bytes each; the B, G, R bytes are swapped into a COLORREF.
        const uint8_t* b = &pixels[(static_cast<size_t>(p.y) * 300 + static_cast<size_t>(p.x)) * 4];
        return RGB(b[2], b[1], b[0]);
    };
    RECT window;
    GetWindowRect(frame, &window);
    auto local = [&](HWND hwnd, int x, int y)
    {
        POINT p = {x, y};
        ClientToScreen(hwnd, &p);
        // Client coordinates of any window are turned into offsets inside the frame's picture.
        return POINT{p.x - window.left, p.y - window.top};
    };
    EXPECT_EQ(at(local(child, 40, 25)), RGB(0, 0, 255)) << "the child";
    RECT button;
    SendMessageA(toolBar, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&button));
    EXPECT_EQ(at(local(toolBar, (button.left + button.right) / 2, (button.top + button.bottom) / 2)), RGB(0, 255, 0))
        << "the tool bar's button picture";
    // Half a menu height above the client origin lies in the menu bar; the caption lies above the
    // menu.
    POINT menu = local(frame, 2, -GetSystemMetrics(SM_CYMENU) / 2);
    EXPECT_EQ(at(menu), GetSysColor(COLOR_MENU)) << "the menu bar";
    POINT caption = local(frame, 2, -GetSystemMetrics(SM_CYMENU) - GetSystemMetrics(SM_CYCAPTION) / 2);
    // The caption's colour depends on whether the frame is the active window.
    EXPECT_EQ(at(caption), GetSysColor(GetActiveWindow() == frame ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
    RECT client;
    GetClientRect(frame, &client);
    // Just past both client edges lies the box where the two scroll bars meet.
    POINT corner = local(frame, client.right + 2, client.bottom + 2);
    EXPECT_EQ(at(corner), GetSysColor(COLOR_BTNFACE)) << "the size box between the scroll bars";
    DeleteObject(blue);
}

} // namespace

namespace
{

// The caption's band of a window's picture, as rows of pixels.
std::vector<uint32_t> CaptionBand(HWND hwnd)
{
    HBITMAP picture = StandInWindowPicture(hwnd);
    DIBSECTION section = {};
    std::vector<uint32_t> band;
    // Only a DIB section fills the whole DIBSECTION; for anything else the band stays empty.
    if (GetObjectA(picture, sizeof section, &section) == static_cast<int>(sizeof section))
    {
        const auto* bits = static_cast<const uint32_t*>(section.dsBm.bmBits);
        // The first width × (caption height + 4) pixels of the bits are copied.
        band.assign(bits, bits + static_cast<size_t>(section.dsBm.bmWidth) *
                                     static_cast<size_t>(GetSystemMetrics(SM_CYCAPTION) + 4));
    }
    // The picture is deleted whether or not its bits were read.
    DeleteObject(picture);
    return band;
}

// A caption too long for its bar is drawn as its start and an ellipsis
// (0x85, U+2026), short of the close box, not the whole text run into it.
TEST_F(UserNonClient, ALongCaptionEndsInAnEllipsisBeforeTheCloseBox)
{
    const std::string title = "Sheet 1 of the drawings of the north wing - Keplan";
    HWND frame = CreateWindowExA(0, RecordingClass(), title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 180,
                                 120, nullptr, nullptr, nullptr, nullptr);
    // A second window of the same size and place draws its caption the same way, so only the text
    // makes the bands differ.
    HWND other = CreateWindowExA(0, RecordingClass(), "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 180, 120,
                                 nullptr, nullptr, nullptr, nullptr);
    SetActiveWindow(frame);
    const std::vector<uint32_t> drawn = CaptionBand(frame);
    SetActiveWindow(other);
    std::optional<size_t> cut;
    // Prefixes of growing length, each followed by the ellipsis, are drawn in the other window
    // until one gives the same band as the long title.
    for (size_t kept = 1; kept < title.size() && !cut; ++kept)
    {
        SetWindowTextA(other, (title.substr(0, kept) + "\x85").c_str());
        SetActiveWindow(other);
        if (CaptionBand(other) == drawn)
            cut = kept;
    }
    ASSERT_TRUE(cut.has_value()) << "the caption is drawn as its start and an ellipsis";
    // More than five characters must be kept, so the text is shortened only as far as the close
    // box needs.
    EXPECT_GT(*cut, 5u);
    // The same prefix without the ellipsis must look different, so the match came from the
    // ellipsis.
    SetWindowTextA(other, title.substr(0, *cut).c_str());
    SetActiveWindow(other);
    EXPECT_NE(CaptionBand(other), drawn) << "the ellipsis shows, not a clipped end of the text";
    DestroyWindow(other);
    DestroyWindow(frame);
}

} // namespace
