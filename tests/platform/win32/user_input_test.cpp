/*
 * Checks the user layer's input behaviour: where mouse messages go and with what point and flags,
 * double clicks, capture, cursors, the caret, key state and focus, beeps, message boxes and the
 * fixed system metrics. Each test builds windows with the UserTest helpers, feeds input through
 * the StandIn calls and reads back the shared message log. The usual order is: clear the log,
 * inject, pump until idle, then inspect, because injected mouse and key messages reach window
 * procedures only when the queue is pumped. SetCapture and SetFocus, and the WM_SETCURSOR a move
 * triggers, show in the log at once.
 */
#include "user_test_support.h"

#include <algorithm>
#include <cstdint>
#include <optional>

using namespace usertest;

namespace
{

// Fixture that only adds a search of the log for the latest mouse message.
class UserInput : public UserTest
{
protected:
    // The last mouse message in the log: its window, message and client point.
    Event LastMouse()
    {
        // Walks from the newest entry back, so after a move followed by a click the click is
        // returned; with no mouse message at all it returns an event whose hwnd is null, which the
        // no-target checks rely on.
        for (auto it = Log().rbegin(); it != Log().rend(); ++it)
        {
            // The WM_MOUSEFIRST..WM_MOUSELAST range holds client-area mouse messages only;
            // non-client ones such as WM_NCMOUSEMOVE lie below it, which is how the caption check
            // finds no client message.
            if (it->message >= WM_MOUSEFIRST && it->message <= WM_MOUSELAST)
            {
                return *it;
            }
        }
        return {nullptr, 0, 0, 0};
    }
};

POINT PointOf(LPARAM lParam)
{
    // Each word is cast to SHORT before widening so negative coordinates keep their sign: a
    // captured point 90 pixels left of the window has LOWORD 0xFFA6, read as -90 rather than
    // 65446.
    return {static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
}

TEST_F(UserInput, MouseGoesToTheCaptureElseToTheWindowUnderThePoint)
{
    // Top's client area is 200 by 100: left covers x 0..49, right x 100..149, both at y 0..49, and
    // the disabled child x 0..49, y 60..79, so x 70 falls in the gap between the children.
    HWND top = Popup(100, 100, 200, 100, WS_VISIBLE | WS_CAPTION);
    HWND left = Child(top, 0, 0, 50, 50, WS_VISIBLE, 1);
    HWND right = Child(top, 100, 0, 50, 50, WS_VISIBLE, 2);
    HWND disabled = Child(top, 0, 60, 50, 20, WS_VISIBLE | WS_DISABLED, 3);
    // Messages queued by the creation are pumped away first so none lands in a case's log.
    StandInPumpUntilIdle();
    // The client origin on the screen, so the cases can name points in top's client coordinates.
    POINT origin = {0, 0};
    ClientToScreen(top, &origin);

    struct Case
    {
        HWND capture;
        int x; // client point of the top window
        int y;
        HWND expected;
        POINT expectedPoint;
    };
    // Traced: (110, 20) hits right, which starts at x 100, giving the point (10, 20); with right
    // captured, (10, 10) still goes to right at (10 - 100, 10) = (-90, 10); left sits at top's
    // client origin, so its captured point equals the case's own; (500, 500) lies off every
    // window, so with no capture nothing gets the move.
    const Case cases[] = {
        {nullptr, 10, 10, left, {10, 10}},
        {nullptr, 110, 20, right, {10, 20}},
        {nullptr, 70, 20, top, {70, 20}},
        {nullptr, 10, 65, top, {10, 65}},   // through the disabled child to its parent
        {nullptr, 500, 500, nullptr, {0, 0}},
        {right, 10, 10, right, {-90, 10}},
        {left, 500, 500, left, {500, 500}},
    };
    for (const Case& c : cases)
    {
        // Capture is set before the event so the routing sees it; ReleaseCapture at the end of
        // each pass leaves the next case uncaptured.
        if (c.capture)
        {
            SetCapture(c.capture);
        }
        Log().clear();
        // The returned window is where the event was routed, checked before the pump delivers
        // anything.
        HWND target = StandInMouseEvent(WM_MOUSEMOVE, origin.x + c.x, origin.y + c.y);
        EXPECT_EQ(target, c.expected) << c.x << "," << c.y;
        StandInPumpUntilIdle();
        if (c.expected)
        {
            Event event = LastMouse();
            EXPECT_EQ(event.hwnd, c.expected);
            EXPECT_EQ(PointOf(event.lParam).x, c.expectedPoint.x);
            EXPECT_EQ(PointOf(event.lParam).y, c.expectedPoint.y);
        }
        else
        {
            EXPECT_EQ(LastMouse().hwnd, nullptr);
        }
        ReleaseCapture();
    }
    (void)disabled;

    // On the caption the window hears of it as a non-client message, with
    // the hit code and the point on the screen.
    Log().clear();
    // Five pixels above the client origin is on the caption WS_CAPTION gives top, so the point is
    // answered as non-client.
    EXPECT_EQ(StandInMouseEvent(WM_MOUSEMOVE, origin.x + 10, origin.y - 5), top);
    StandInPumpUntilIdle();
    EXPECT_EQ(LastMouse().hwnd, nullptr) << "no client message";
    // Exactly one WM_NCHITTEST for the one move, and the move comes back as a single
    // WM_NCMOUSEMOVE.
    EXPECT_EQ(Count(WM_NCHITTEST, top), 1u);
    ASSERT_EQ(Count(WM_NCMOUSEMOVE, top), 1u);
    for (const Event& event : Log())
    {
        if (event.message == WM_NCMOUSEMOVE)
        {
            EXPECT_EQ(event.wParam, static_cast<WPARAM>(HTCAPTION));
            // Unlike the client messages above, the non-client point is in screen coordinates, so
            // it equals the injected one.
            EXPECT_EQ(PointOf(event.lParam).x, origin.x + 10);
            EXPECT_EQ(PointOf(event.lParam).y, origin.y - 5);
        }
    }
}

TEST_F(UserInput, DisabledTopLevelWindowGetsNoMouse)
{
    // A disabled top-level window takes no mouse: the event has no target and nothing is posted.
    HWND top = Popup(0, 0, 50, 50, WS_VISIBLE | WS_DISABLED);
    EXPECT_EQ(StandInMouseEventAt(top, WM_LBUTTONDOWN, 5, 5), nullptr);
    EXPECT_EQ(StandInPostedCount(), 0u);
}

TEST_F(UserInput, MouseKeyFlagsFollowButtonsAndModifiers)
{
    HWND hwnd = Popup(0, 0, 100, 100);
    struct Step
    {
        UINT message;
        bool shift;
        bool control;
        WPARAM expected;
    };
    // Traced: the right press at step four comes while left is still held, so wParam carries both
    // buttons and both modifiers; the left release at step five drops MK_LBUTTON and, with Shift
    // now up, MK_SHIFT, leaving MK_RBUTTON | MK_CONTROL.
    const Step steps[] = {
        {WM_MOUSEMOVE, false, false, 0},
        {WM_LBUTTONDOWN, false, false, MK_LBUTTON},
        {WM_MOUSEMOVE, true, false, MK_LBUTTON | MK_SHIFT},
        {WM_RBUTTONDOWN, true, true, MK_LBUTTON | MK_RBUTTON | MK_SHIFT | MK_CONTROL},
        {WM_LBUTTONUP, false, true, MK_RBUTTON | MK_CONTROL},
        {WM_RBUTTONUP, false, false, 0},
        {WM_MBUTTONDOWN, false, false, MK_MBUTTON},
        {WM_MBUTTONUP, false, false, 0},
    };
    int x = 10;
    for (const Step& step : steps)
    {
        // Both modifiers are set before each event, since the flags come from the key state at the
        // time of the event.
        StandInSetKeyState(VK_SHIFT, step.shift);
        StandInSetKeyState(VK_CONTROL, step.control);
        Log().clear();
        StandInMouseEventAt(hwnd, step.message, x, 10);
        x += 10; // never a double click
        StandInPumpUntilIdle();
        Event event = LastMouse();
        EXPECT_EQ(event.message, step.message);
        EXPECT_EQ(event.wParam, step.expected) << step.message;
    }
    // After every button has gone up, the injected releases have also cleared the asynchronous
    // state of the left button.
    EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON), 0);
}

TEST_F(UserInput, DoubleClicksNeedTheClassStyleTimeAndPlace)
{
    struct Case
    {
        UINT classStyle;
        const char* className;
        DWORD pause;
        int dx;
        UINT expectedSecond;
    };
    // The cases bracket the limits: a 500 ms pause still doubles and 501 does not; a 2-pixel move
    // still doubles and 3 does not, which fits a rectangle of the SM_CXDOUBLECLK width 4 centred
    // on the first click; a class without CS_DBLCLKS never gets a double click.
    const Case cases[] = {
        {CS_DBLCLKS, "Doubles", 100, 0, WM_LBUTTONDBLCLK},
        {CS_DBLCLKS, "Doubles", 500, 2, WM_LBUTTONDBLCLK},
        {CS_DBLCLKS, "Doubles", 501, 0, WM_LBUTTONDOWN},
        {CS_DBLCLKS, "Doubles", 100, 3, WM_LBUTTONDOWN},
        {0, "Singles", 100, 0, WM_LBUTTONDOWN},
    };
    for (const Case& c : cases)
    {
        HWND hwnd = Popup(0, 0, 100, 100, WS_VISIBLE, RecordingClass(c.classStyle, nullptr, c.className));
        StandInMouseEventAt(hwnd, WM_LBUTTONDOWN, 20, 20);
        StandInMouseEventAt(hwnd, WM_LBUTTONUP, 20, 20);
        // The advanced clock is the only time that passes between the two clicks, so the pause is
        // exact.
        StandInAdvanceClock(c.pause);
        StandInMouseEventAt(hwnd, WM_LBUTTONDOWN, 20 + c.dx, 20);
        StandInMouseEventAt(hwnd, WM_LBUTTONUP, 20 + c.dx, 20);
        // Cleared after the clicks are injected but before the pump, so the log holds just the
        // delivered messages and none of the window's creation.
        Log().clear();
        StandInPumpUntilIdle();
        std::vector<UINT> mouse;
        for (UINT message : Messages(hwnd))
        {
            if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST)
            {
                mouse.push_back(message);
            }
        }
        // The second press turns into WM_LBUTTONDBLCLK only when class style, time and place all
        // allow it; the releases stay plain.
        EXPECT_EQ(mouse, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, c.expectedSecond, WM_LBUTTONUP}))
            << c.className << " " << c.pause << " " << c.dx;
        DestroyWindow(hwnd);
    }
}

TEST_F(UserInput, CaptureChangesAreAnnouncedToTheLoser)
{
    HWND a = Popup(0, 0, 10, 10);
    HWND b = Popup(20, 0, 10, 10);
    Log().clear();
    // Taking capture when nobody holds it returns null and sends nothing; taking it from a sends
    // WM_CAPTURECHANGED to a, whose lParam names the winner b.
    EXPECT_EQ(SetCapture(a), nullptr);
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(SetCapture(b), a);
    ASSERT_EQ(Messages(), (std::vector<UINT>{WM_CAPTURECHANGED}));
    EXPECT_EQ(Log()[0].hwnd, a);
    EXPECT_EQ(Log()[0].lParam, reinterpret_cast<LPARAM>(b));
    EXPECT_EQ(GetCapture(), b);
    Log().clear();
    // Releasing notifies the holder with lParam 0, there being no new holder.
    EXPECT_TRUE(ReleaseCapture());
    ASSERT_EQ(Messages(), (std::vector<UINT>{WM_CAPTURECHANGED}));
    EXPECT_EQ(Log()[0].hwnd, b);
    EXPECT_EQ(Log()[0].lParam, 0);
    EXPECT_EQ(GetCapture(), nullptr);

    SetCapture(a);
    // Destroying the window that holds capture clears it without a ReleaseCapture.
    DestroyWindow(a);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(UserInput, MouseMoveSetsTheClassCursorThroughSetCursorMessages)
{
    HCURSOR cross = LoadCursorA(nullptr, IDC_CROSS);
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = RecordingProc;
    windowClass.hCursor = cross;
    windowClass.lpszClassName = "CrossCursor";
    RegisterClassA(&windowClass);
    HWND parent = Popup(0, 0, 100, 100);
    HWND child = Child(parent, 0, 0, 50, 50, WS_VISIBLE, 1, "CrossCursor");
    Log().clear();

    // No pump is needed: WM_SETCURSOR is sent while the move is injected, with HTCLIENT in the low
    // word of lParam and the move in the high word.
    StandInMouseEventAt(child, WM_MOUSEMOVE, 5, 5);
    ASSERT_GE(Log().size(), 2u);
    EXPECT_EQ(Log()[0].hwnd, child);
    EXPECT_EQ(Log()[0].message, static_cast<UINT>(WM_SETCURSOR));
    EXPECT_EQ(Log()[0].lParam, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    // The log records a message as it arrives, so the child's entry comes first, and the parent's
    // follows because the child's default handling hands the message up before choosing the class
    // cursor.
    EXPECT_EQ(Log()[1].hwnd, parent) << "the parent is asked first";
    EXPECT_EQ(Log()[1].message, static_cast<UINT>(WM_SETCURSOR));
    // Neither window answered, so the child's class cursor was set.
    EXPECT_EQ(GetCursor(), cross);

    // A parent that answers TRUE keeps its own choice.
    HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
    // The hook returns TRUE from the parent, which ends the handling there, so the child does not
    // set its class cursor over the wait cursor.
    CurrentHook() = [&](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT>
    {
        if (hwnd == parent && message == WM_SETCURSOR)
        {
            SetCursor(wait);
            return TRUE;
        }
        return std::nullopt;
    };
    StandInMouseEventAt(child, WM_MOUSEMOVE, 6, 6);
    EXPECT_EQ(GetCursor(), wait);
    DestroyWindow(parent);
    // The class can be unregistered because its one window went with its parent just above.
    EXPECT_TRUE(UnregisterClassA("CrossCursor", nullptr));
}

TEST_F(UserInput, SystemCursorsHaveTheirWindowsNumbers)
{
    struct Case
    {
        LPCSTR name;
        UINT id;
    };
    const Case cases[] = {
        {IDC_ARROW, 32512},   {IDC_IBEAM, 32513},    {IDC_WAIT, 32514},     {IDC_CROSS, 32515},
        {IDC_UPARROW, 32516}, {IDC_SIZENWSE, 32642}, {IDC_SIZENESW, 32643}, {IDC_SIZEWE, 32644},
        {IDC_SIZENS, 32645},  {IDC_SIZEALL, 32646},  {IDC_NO, 32648},       {IDC_HAND, 32649},
    };
    std::vector<HCURSOR> seen;
    for (const Case& c : cases)
    {
        // The IDC_ names are integer resource ids cast to LPCSTR; this pins each to its number.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(c.name), c.id);
        HCURSOR cursor = LoadCursorA(nullptr, c.name);
        ASSERT_NE(cursor, nullptr) << c.id;
        // Loading the same system cursor twice gives the same handle, and the count check below
        // keeps each of the twelve distinct.
        EXPECT_EQ(LoadCursorA(nullptr, c.name), cursor) << "system cursors are shared";
        StandInCursorDescription description;
        ASSERT_TRUE(StandInDescribeCursor(cursor, &description));
        EXPECT_TRUE(description.system);
        EXPECT_EQ(description.id, c.id);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), cursor), 0);
        seen.push_back(cursor);
    }
    // Id 400 is no system cursor, so with a null module the load fails.
    EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCE(400)), nullptr);
    // Given a module, the load looks only among that module's resources, where IDC_ARROW was never
    // added.
    EXPECT_EQ(LoadCursorA(GetModuleHandleA(nullptr), IDC_ARROW), nullptr) << "a module has no system cursors";
}

TEST_F(UserInput, ResourceCursorsComeFromTheirModule)
{
    HMODULE module = StandInRegisterModule("keplanx.dll");
    // Module names match without regard to case.
    EXPECT_EQ(GetModuleHandleA("KeplanX.DLL"), module);
    EXPECT_EQ(GetModuleHandleA("other.dll"), nullptr);
    EXPECT_NE(GetModuleHandleA(nullptr), nullptr);

    // Loading fails until the resource is added; afterwards LoadCursorA returns the handle the add
    // gave.
    EXPECT_EQ(LoadCursorA(module, MAKEINTRESOURCE(400)), nullptr);
    HCURSOR added = StandInAddCursorResource(module, MAKEINTRESOURCE(400));
    HCURSOR named = StandInAddCursorResource(module, "PANHAND");
    EXPECT_EQ(LoadCursorA(module, MAKEINTRESOURCE(400)), added);
    // Named resources also match without regard to case, while the description keeps the name as
    // registered.
    EXPECT_EQ(LoadCursorA(module, "panhand"), named);
    EXPECT_EQ(LoadCursorA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(400)), nullptr);

    StandInCursorDescription description;
    ASSERT_TRUE(StandInDescribeCursor(added, &description));
    EXPECT_FALSE(description.system);
    EXPECT_EQ(description.module, module);
    EXPECT_EQ(description.id, 400u);
    ASSERT_TRUE(StandInDescribeCursor(named, &description));
    EXPECT_EQ(description.name, "PANHAND");
}

TEST_F(UserInput, SetCursorReturnsThePreviousOne)
{
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    HCURSOR cross = LoadCursorA(nullptr, IDC_CROSS);
    // Until SetCursor is first called the current cursor is the arrow; SetCursor returns the one
    // it replaced, and null is accepted and then reported by GetCursor.
    EXPECT_EQ(GetCursor(), arrow) << "the arrow until something else is set";
    EXPECT_EQ(SetCursor(cross), arrow);
    EXPECT_EQ(SetCursor(nullptr), cross);
    EXPECT_EQ(GetCursor(), nullptr);
    // ShowCursor counts from 0: hiding once gives -1, showing again gives 0.
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(ShowCursor(TRUE), 0);

    SetCursorPos(30, 40);
    POINT position;
    GetCursorPos(&position);
    EXPECT_EQ(position.x, 30);
    EXPECT_EQ(position.y, 40);
    HWND hwnd = Popup(0, 0, 100, 100);
    // A mouse event moves the cursor to its point; the popup's client origin is at the screen
    // origin here, so client (7, 8) reads back as screen (7, 8).
    StandInMouseEventAt(hwnd, WM_MOUSEMOVE, 7, 8);
    GetCursorPos(&position);
    EXPECT_EQ(position.x, 7);
    EXPECT_EQ(position.y, 8);
}

TEST_F(UserInput, CaretState)
{
    HWND hwnd = Popup(0, 0, 100, 100);
    HWND other = Popup(0, 0, 10, 10);
    // With no caret, showing or moving it fails.
    EXPECT_FALSE(ShowCaret(hwnd)) << "no caret yet";
    EXPECT_FALSE(SetCaretPos(1, 1));

    ASSERT_TRUE(CreateCaret(hwnd, nullptr, 2, 14));
    StandInCaretState caret = StandInGetCaret();
    EXPECT_TRUE(caret.exists);
    EXPECT_EQ(caret.owner, hwnd);
    EXPECT_EQ(caret.width, 2);
    EXPECT_EQ(caret.height, 14);
    // hideCount counts outstanding hides: a caret starts at 1, ShowCaret lowers it but never below
    // 0, and each HideCaret raises it by one.
    EXPECT_EQ(caret.hideCount, 1) << "a new caret is hidden";

    EXPECT_TRUE(ShowCaret(hwnd));
    EXPECT_EQ(StandInGetCaret().hideCount, 0);
    // ShowCaret with a null window acts on the caret whoever owns it, so this succeeds.
    EXPECT_TRUE(ShowCaret(nullptr));
    EXPECT_EQ(StandInGetCaret().hideCount, 0) << "showing a shown caret keeps it shown";
    // Only the owner can hide the caret; another window's call fails and changes nothing.
    EXPECT_FALSE(HideCaret(other));
    EXPECT_TRUE(HideCaret(hwnd));
    EXPECT_TRUE(HideCaret(hwnd));
    EXPECT_EQ(StandInGetCaret().hideCount, 2);
    EXPECT_TRUE(ShowCaret(hwnd));
    EXPECT_EQ(StandInGetCaret().hideCount, 1) << "hiding is cumulative";

    EXPECT_TRUE(SetCaretPos(12, 34));
    POINT position;
    ASSERT_TRUE(GetCaretPos(&position));
    EXPECT_EQ(position.x, 12);
    EXPECT_EQ(position.y, 34);

    // Painting hides the caret only while it lasts.
    ShowCaret(hwnd);
    // Invalidating queues a WM_PAINT for the pump; the hook's BeginPaint hides the caret, taking
    // the count from 0 to 1, and EndPaint shows it again, so after the pump it is back to 0.
    InvalidateRect(hwnd, nullptr, FALSE);
    int hiddenWhilePainting = -1;
    CurrentHook() = [&](HWND window, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT>
    {
        if (message == WM_PAINT && window == hwnd)
        {
            PAINTSTRUCT paint;
            BeginPaint(window, &paint);
            hiddenWhilePainting = StandInGetCaret().hideCount;
            EndPaint(window, &paint);
            return 0;
        }
        return std::nullopt;
    };
    StandInPumpUntilIdle();
    EXPECT_EQ(hiddenWhilePainting, 1);
    EXPECT_EQ(StandInGetCaret().hideCount, 0);

    // A width and height of 0 take the border metrics, and creating a caret for another window
    // moves the single caret over to it.
    CreateCaret(other, nullptr, 0, 0);
    caret = StandInGetCaret();
    EXPECT_EQ(caret.owner, other) << "one caret per thread: the new one replaces the old";
    EXPECT_EQ(caret.width, GetSystemMetrics(SM_CXBORDER));
    EXPECT_EQ(caret.height, GetSystemMetrics(SM_CYBORDER));
    DestroyWindow(other);
    // Destroying the owner takes the caret with it, so DestroyCaret then has nothing to destroy
    // and fails.
    EXPECT_FALSE(StandInGetCaret().exists) << "the caret goes with its window";
    EXPECT_FALSE(DestroyCaret());
}

TEST_F(UserInput, KeyStateIsWhatTheTestSets)
{
    struct Case
    {
        int key;
        bool down;
        bool toggled;
        int queried;
        SHORT async;
        SHORT state;
    };
    // GetAsyncKeyState reports down in bit 15 (0x8000); GetKeyState adds the toggle in bit 0, so
    // Caps Lock down and toggled reads 0x8001. Setting a left or right key, as VK_LSHIFT or
    // VK_RMENU, also shows in the plain VK_SHIFT or VK_MENU.
    const Case cases[] = {
        {VK_CONTROL, true, false, VK_CONTROL, SHORT(0x8000), SHORT(0x8000)},
        {VK_CONTROL, false, false, VK_CONTROL, 0, 0},
        {VK_LSHIFT, true, false, VK_SHIFT, SHORT(0x8000), SHORT(0x8000)},
        {VK_RMENU, true, false, VK_MENU, SHORT(0x8000), SHORT(0x8000)},
        {VK_CAPITAL, false, true, VK_CAPITAL, 0, 1},
        {VK_CAPITAL, true, true, VK_CAPITAL, SHORT(0x8000), SHORT(0x8001)},
    };
    for (const Case& c : cases)
    {
        // Each case starts from a reset user state so no key set earlier carries over.
        StandInResetUser();
        StandInSetKeyState(c.key, c.down, c.toggled);
        EXPECT_EQ(GetAsyncKeyState(c.queried), c.async) << c.key;
        EXPECT_EQ(GetKeyState(c.queried), c.state) << c.key;
    }
    BYTE keys[256];
    GetKeyboardState(keys);
    // The last case left Caps Lock down and toggled, which the keyboard array holds as 0x80 |
    // 0x01.
    EXPECT_EQ(keys[VK_CAPITAL], 0x81);
}

TEST_F(UserInput, KeysGoToTheFocusWindow)
{
    HWND a = Popup(0, 0, 10, 10);
    HWND b = Popup(0, 0, 10, 10);
    // Without a focus window the key is delivered to nobody; the matching up is injected so the
    // key is not left held.
    EXPECT_EQ(StandInKeyDown('X'), nullptr) << "no focus, no key message";
    StandInKeyUp('X');
    Log().clear();

    EXPECT_EQ(SetFocus(a), nullptr);
    EXPECT_EQ(SetFocus(b), a);
    // The first focus change sends WM_SETFOCUS to a; the second sends WM_KILLFOCUS to a naming b
    // in wParam, then WM_SETFOCUS to b naming a.
    ASSERT_EQ(Log().size(), 3u);
    EXPECT_EQ(Log()[0].hwnd, a);
    EXPECT_EQ(Log()[0].message, static_cast<UINT>(WM_SETFOCUS));
    EXPECT_EQ(Log()[1].hwnd, a);
    EXPECT_EQ(Log()[1].message, static_cast<UINT>(WM_KILLFOCUS));
    EXPECT_EQ(Log()[1].wParam, reinterpret_cast<WPARAM>(b));
    EXPECT_EQ(Log()[2].hwnd, b);
    EXPECT_EQ(Log()[2].message, static_cast<UINT>(WM_SETFOCUS));
    EXPECT_EQ(Log()[2].wParam, reinterpret_cast<WPARAM>(a));

    StandInPumpUntilIdle();
    Log().clear();
    EXPECT_EQ(StandInKeyDown(VK_DELETE), b);
    // A second down with no up between is an auto-repeat.
    StandInKeyDown(VK_DELETE);
    StandInKeyUp(VK_DELETE);
    // Typed text arrives as WM_CHAR only, one per character.
    StandInTypeText("hi");
    StandInPumpUntilIdle();
    EXPECT_EQ(Messages(b), (std::vector<UINT>{WM_KEYDOWN, WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_CHAR}));
    // Bit 30 of lParam is the key's previous state, clear on a first press and set on a repeat;
    // bit 31 is set on a release.
    EXPECT_EQ(Log()[0].lParam & (1 << 30), 0) << "first press";
    EXPECT_NE(Log()[1].lParam & (1 << 30), 0) << "auto-repeat";
    EXPECT_NE(Log()[2].lParam & (LPARAM(1) << 31), 0) << "release";
    EXPECT_EQ(Log()[3].wParam, static_cast<WPARAM>('h'));

    Log().clear();
    // With Alt held both keys come as system keys, F gets a WM_SYSCHAR, and a WM_SYSCOMMAND is
    // sent before F's release.
    StandInKeyDown(VK_MENU);
    StandInKeyDown('F');
    StandInKeyUp('F');
    StandInKeyUp(VK_MENU);
    StandInPumpUntilIdle();
    // Alt and a letter asks for the menu of that letter, which a window
    // without a menu bar has not; Alt shows the letters underlined.
    std::vector<UINT> keys;
    for (UINT message : Messages(b))
        if ((message >= WM_KEYFIRST && message <= WM_KEYLAST) || message == WM_SYSCOMMAND)
            keys.push_back(message);
    EXPECT_EQ(keys, (std::vector<UINT>{WM_SYSKEYDOWN, WM_SYSKEYDOWN, WM_SYSCHAR, WM_SYSCOMMAND, WM_SYSKEYUP,
                                       WM_SYSKEYUP}));
    EXPECT_EQ(SendMessageA(b, WM_QUERYUISTATE, 0, 0), 0);
    // a never held the focus while Alt went down, so it still hides the accelerator underlines.
    EXPECT_EQ(SendMessageA(a, WM_QUERYUISTATE, 0, 0), UISF_HIDEACCEL);
}

TEST_F(UserInput, BeepsAreRecorded)
{
    // Beeps are kept in order with their arguments as given, and StandInClearRecords empties the
    // list.
    MessageBeep(0xFFFFFFFF);
    MessageBeep(MB_ICONEXCLAMATION);
    EXPECT_EQ(StandInBeeps(), (std::vector<UINT>{0xFFFFFFFF, MB_ICONEXCLAMATION}));
    StandInClearRecords();
    EXPECT_TRUE(StandInBeeps().empty());
}

TEST_F(UserInput, MessageBoxesAnswerFromTheScriptElseWithTheirDefault)
{
    struct Case
    {
        UINT type;
        int expected;
    };
    // With no scripted answer a box returns the id of its default button: MB_DEFBUTTON2 of
    // OK/Cancel is Cancel, MB_DEFBUTTON2 of Abort/Retry/Ignore is Retry, and a default beyond the
    // buttons falls back to the first.
    const Case cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL | MB_ICONQUESTION, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO, IDYES},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
        {MB_RETRYCANCEL, IDRETRY},
        {MB_YESNO | MB_DEFBUTTON3, IDYES}, // no third button
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", c.type), c.expected) << std::hex << c.type;
    }

    HWND owner = Popup(0, 0, 10, 10);
    StandInClearRecords();
    // Queued answers are taken in order, one per box; the third box finds the queue empty and
    // returns its default, OK.
    StandInQueueMessageBoxAnswer(IDNO);
    StandInQueueMessageBoxAnswer(IDCANCEL);
    EXPECT_EQ(MessageBoxA(owner, "Save changes?", "KeplanX Control", MB_YESNO), IDNO);
    EXPECT_EQ(MessageBoxA(owner, "Again?", nullptr, MB_YESNOCANCEL), IDCANCEL);
    EXPECT_EQ(MessageBoxA(owner, "Done.", "KeplanX Control", MB_OK), IDOK);
    const auto& boxes = StandInMessageBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].owner, owner);
    EXPECT_EQ(boxes[0].text, "Save changes?");
    EXPECT_EQ(boxes[0].caption, "KeplanX Control");
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_YESNO));
    EXPECT_EQ(boxes[0].answer, IDNO);
    // A null caption is recorded as "Error".
    EXPECT_EQ(boxes[1].caption, "Error");
    EXPECT_EQ(boxes[2].answer, IDOK);
}

TEST_F(UserInput, SystemMetricsDescribeAFixedScreen)
{
    struct Case
    {
        int index;
        int value;
    };
    // Any index not described, such as 9999, returns 0.
    const Case cases[] = {
        {SM_CXSCREEN, 1280}, {SM_CYSCREEN, 1024}, {SM_CXVSCROLL, 16},  {SM_CYHSCROLL, 16}, {SM_CYCAPTION, 19},
        {SM_CXBORDER, 1},    {SM_CXFRAME, 4},     {SM_CXDOUBLECLK, 4}, {SM_CMONITORS, 1},  {9999, 0}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(GetSystemMetrics(c.index), c.value) << c.index;
    }
    RECT desktop;
    // The desktop's client area has the screen's size.
    GetClientRect(GetDesktopWindow(), &desktop);
    EXPECT_EQ(desktop.right, 1280);
    EXPECT_EQ(desktop.bottom, 1024);
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
    EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), RGB(0, 0, 0));
}

} // namespace
