// Frames on an X display with and without a window manager: moved, sized
// and maximised, stacked above their owners, and given the keyboard.

#include "display_support.h"
#include "x_properties.h"

#include <X11/extensions/XTest.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>
#include <unistd.h>
#include <utility>

using namespace usertest;

namespace displaytest
{
namespace
{

// A modal Go To dialog over its owner, of a template of OK and Cancel, its
// script's step taken and then Cancel clicked.
void GoToCancelled(HWND owner, StandInStep step)
{
    StandInAddDialog(
        GetModuleHandleA(nullptr), "GO TO",
        StandInDialogTemplate::Modal(
            "Go to Page", 160, 48,
            {StandInDialogItem::Control("BUTTON", "OK", IDOK, BS_DEFPUSHBUTTON, 103, 7, 50, 14),
             StandInDialogItem::Control("BUTTON", "Cancel", IDCANCEL, BS_PUSHBUTTON, 103, 25, 50, 14)}));
    StandInScriptDialog(GetModuleHandleA(nullptr), "GO TO", {std::move(step), StandInClick(IDCANCEL)});
    DialogBoxParamA(
        GetModuleHandleA(nullptr), "GO TO", owner,
        [](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> INT_PTR
        {
            if (message != WM_COMMAND || (LOWORD(wParam) != IDOK && LOWORD(wParam) != IDCANCEL))
                return FALSE;
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        },
        0);
}

// On a display without a window manager (Xvfb alone) the person moves the
// frame by its caption, sizes it by a corner, no smaller than its smallest
// tracking size, and maximises and restores it by double clicks on the
// caption: the window layer's own loop does it, with the messages Windows
// sends, and the X window follows; the view laid over the client area
// fills the new one.
TEST_F(Display, TheCaptionMovesTheFrameAndItsBorderSizesIt)
{
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    HWND frame = CreateWindowExA(0, RecordingClass(), "Keplan", WS_OVERLAPPEDWINDOW, 40, 40, 360, 260, nullptr,
                                 nullptr, nullptr, nullptr);
    RECT client;
    GetClientRect(frame, &client);
    // A class of its own: another test's class keeps the brush it was
    // registered with, deleted by then.
    HWND view = CreateWindowExA(0, RecordingClass(0, green, "GreenView"), "", WS_CHILD | WS_VISIBLE, 0, 0,
                                client.right, client.bottom, frame, nullptr, nullptr, nullptr);
    const POINT smallest = {200, 150};
    CurrentHook() = [&](HWND hwnd, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT>
    {
        if (hwnd == frame && message == WM_SIZE)
            MoveWindow(view, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        if (hwnd == frame && message == WM_GETMINMAXINFO)
            reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = smallest;
        return std::nullopt;
    };
    ShowWindow(frame, SW_SHOW);
    ASSERT_TRUE(RunUntil([&] { return StandInDisplayWindow(frame) != 0; }));
    const ::Window window = StandInDisplayWindow(frame);
    auto drag = [&](POINT from, POINT to)
    {
        Button(window, ButtonPress, from);
        SendMotion(m_x, window, (from.x + to.x) / 2, (from.y + to.y) / 2);
        SendMotion(m_x, window, to.x, to.y);
        Button(window, ButtonRelease, to);
        return RunUntil([&] { return Count(WM_EXITSIZEMOVE, frame) > 0; });
    };
    // The X window where the frame is, once the loop showed it there.
    auto shownWhereItIs = [&]
    {
        RECT now;
        RECT shown;
        RunUntil(
            [&]
            {
                GetWindowRect(frame, &now);
                shown = ShownRect(m_x, window);
                return EqualRect(&now, &shown) != FALSE;
            });
        return testing::AssertionResult(EqualRect(&now, &shown) != FALSE)
               << "the X window lies at " << shown.left << "," << shown.top << " " << shown.right << ","
               << shown.bottom;
    };
    // The view's colour at the client area's bottom right corner, on the X
    // window.
    auto viewFillsTheClientArea = [&]
    {
        unsigned long pixel = 0;
        POINT at = {0, 0};
        RunUntil(
            [&]
            {
                RECT client;
                GetClientRect(frame, &client);
                POINT corner = {client.right - 1, client.bottom - 1};
                ClientToScreen(frame, &corner);
                const RECT shown = ShownRect(m_x, window);
                at = {corner.x - shown.left, corner.y - shown.top};
                if (XImage* image = XGetImage(m_x, window, at.x, at.y, 1, 1, AllPlanes, ZPixmap))
                {
                    pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
                    XDestroyImage(image);
                }
                return pixel == 0x00FF00;
            });
        return testing::AssertionResult(pixel == 0x00FF00)
               << "the pixel at " << at.x << "," << at.y << " is " << std::hex << pixel;
    };
    StandInSetMessageWaitLimit(15000);

    struct Case
    {
        const char* drag;
        POINT from; // from the window's top left, within it
        POINT by;
        RECT expected; // what the drag adds to each side
        UINT tracking; // WM_MOVING or WM_SIZING
    } cases[] = {
        {"the caption", {100, 12}, {50, 30}, {50, 30, 50, 30}, WM_MOVING},
        {"the bottom right corner", {359, 259}, {80, 60}, {0, 0, 80, 60}, WM_SIZING},
        {"the top left corner", {0, 0}, {-30, -20}, {-30, -20, 0, 0}, WM_SIZING},
        // From 470 x 340 to the smallest, 200 x 150.
        {"the bottom right corner inwards, past the smallest size", {469, 339}, {-400, -400}, {0, 0, -270, -190},
         WM_SIZING},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.drag);
        RECT before;
        GetWindowRect(frame, &before);
        Log().clear();
        const POINT from = {before.left + c.from.x, before.top + c.from.y};
        ASSERT_TRUE(drag(from, {from.x + c.by.x, from.y + c.by.y}));
        const RECT expected = {before.left + c.expected.left, before.top + c.expected.top,
                               before.right + c.expected.right, before.bottom + c.expected.bottom};
        RECT now;
        GetWindowRect(frame, &now);
        EXPECT_TRUE(EqualRect(&now, &expected)) << now.left << "," << now.top << " " << now.right << ","
                                                << now.bottom;
        EXPECT_EQ(Count(WM_ENTERSIZEMOVE, frame), 1u);
        EXPECT_GT(Count(c.tracking, frame), 0u);
        EXPECT_TRUE(shownWhereItIs());
        EXPECT_TRUE(viewFillsTheClientArea());
    }

    // Two clicks on the caption maximise it; two more give back its place.
    RECT normal;
    GetWindowRect(frame, &normal);
    for (bool maximised : {true, false})
    {
        SCOPED_TRACE(maximised ? "maximised" : "restored");
        RECT before;
        GetWindowRect(frame, &before);
        const POINT at = {before.left + 100, before.top + 12};
        for (int press = 0; press < 2; ++press)
        {
            Button(window, ButtonPress, at);
            Button(window, ButtonRelease, at);
        }
        EXPECT_TRUE(RunUntil([&] { return (IsZoomed(frame) != FALSE) == maximised; }));
        RECT now;
        GetWindowRect(frame, &now);
        const RECT screen = {-4, -4, GetSystemMetrics(SM_CXSCREEN) + 4, GetSystemMetrics(SM_CYSCREEN) + 4};
        EXPECT_TRUE(EqualRect(&now, maximised ? &screen : &normal));
        EXPECT_TRUE(shownWhereItIs());
        EXPECT_TRUE(viewFillsTheClientArea());
    }
    CurrentHook() = nullptr;
    DestroyWindow(frame);
    DeleteObject(green);
}

// A person drags the frame by its caption, with no window manager and under
// one that frames the window with a title bar of its own and leaves the
// move to the program (twm): the frame moves by the drag exactly, its X
// window with it, and a click on "File" after opens the File menu, whose
// item it then clicks.
TEST_P(DisplayUnderAManager, AClickAfterACaptionDragLandsWhereThePointerIs)
{
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuA(file, MF_STRING, 101, "&Open");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
    HWND frame = CreateWindowExA(0, RecordingClass(), "Keplan", WS_OVERLAPPEDWINDOW, 40, 40, 360, 260,
                                 nullptr, bar, nullptr, nullptr);
    // A tool bar's button right under the menu bar: a click one title bar
    // too low presses it.
    const TBBUTTON buttons[] = {{0, 10, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, 0}};
    CreateToolbarEx(frame, WS_CHILD | WS_VISIBLE, 100, 0, nullptr, 0, buttons, 1, 24, 22, 16, 15,
                    sizeof(TBBUTTON));
    ShowWindow(frame, SW_SHOW);
    StandInSetMessageWaitLimit(15000);
    ASSERT_TRUE(RunUntil([&] { return StandInDisplayWindow(frame) != 0; }));
    auto until = [&](const std::function<bool()>& done) { return RunUntil(done); };
    ASSERT_TRUE(ShownWhereItIs(m_x, frame, until)) << "placed where it was made";
    const ::Window window = StandInDisplayWindow(frame);
    // A drag from a point of the frame (from its top left) by (dx, dy).
    auto drag = [&](POINT from, POINT by)
    {
        RECT rect;
        GetWindowRect(frame, &rect);
        from = {rect.left + from.x, rect.top + from.y};
        const POINT to = {from.x + by.x, from.y + by.y};
        const size_t ended = Count(WM_EXITSIZEMOVE, frame);
        Button(window, ButtonPress, from);
        for (const POINT at : {POINT{from.x + by.x / 2, from.y + by.y / 2}, to})
            SendMotion(m_x, window, at.x, at.y);
        Button(window, ButtonRelease, to);
        return RunUntil([&] { return Count(WM_EXITSIZEMOVE, frame) > ended; });
    };

    // By the caption, then by the bottom right corner: a window manager's
    // frame took the window, and the server tells of the new size in the
    // frame's coordinates.
    RECT before;
    GetWindowRect(frame, &before);
    const POINT by = {100, 100};
    ASSERT_TRUE(drag({100, 12}, by));
    EXPECT_TRUE(ShownWhereItIs(m_x, frame, until));
    RECT moved = ShownRect(m_x, window);
    EXPECT_EQ(moved.left - before.left, by.x);
    EXPECT_EQ(moved.top - before.top, by.y);
    ASSERT_TRUE(drag({359, 259}, {40, 30}));
    EXPECT_TRUE(ShownWhereItIs(m_x, frame, until));
    moved = ShownRect(m_x, window);
    const RECT sized = {before.left + by.x, before.top + by.y, before.right + by.x + 40,
                        before.bottom + by.y + 30};
    EXPECT_TRUE(EqualRect(&moved, &sized))
        << moved.left << "," << moved.top << " " << moved.right << "," << moved.bottom;

    // "File", found on the screen where the X window shows it.
    POINT client = {0, 0};
    ClientToScreen(frame, &client);
    RECT rect;
    GetWindowRect(frame, &rect);
    const POINT onFile = {moved.left + (client.x - rect.left) + 10,
                          moved.top + (client.y - rect.top) - GetSystemMetrics(SM_CYMENU) / 2};
    Click(frame, onFile);
    std::thread clicker([] { ClickShownPopupItem(0); });
    EXPECT_TRUE(RunUntil([&] { return GotCommand(frame, 101); })) << "the click opened the File menu";
    clicker.join();
    EXPECT_EQ(Count(WM_COMMAND, frame), 1u) << "and pressed nothing else";
    DestroyWindow(frame);
}

// With the frame maximised each dialog opens wholly on the screen, its X
// window where the window layer has it: one whose template puts it at its
// owner's client area (Go To), the file, Print and Font dialogs, and a
// message box.
TEST_P(DisplayUnderAManager, WithTheFrameMaximisedEachDialogOpensOnTheScreen)
{
    HWND frame = CreateWindowExA(0, RecordingClass(), "Keplan", WS_OVERLAPPEDWINDOW, 40, 40, 360, 260,
                                 nullptr, nullptr, nullptr, nullptr);
    ShowWindow(frame, SW_MAXIMIZE);
    StandInSetMessageWaitLimit(15000);
    auto until = [&](const std::function<bool()>& done) { return RunUntil(done); };
    ASSERT_TRUE(RunUntil([&] { return StandInDisplayWindow(frame) != 0; }));
    ASSERT_TRUE(ShownWhereItIs(m_x, frame, until));
    const RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    std::vector<std::string> looked;
    auto look = [&](const char* name)
    {
        return StandInCall(
            [&, name](HWND dialog)
            {
                looked.push_back(name);
                SCOPED_TRACE(name);
                ASSERT_TRUE(RunUntil([&] { return StandInDisplayWindow(dialog) != 0; }));
                EXPECT_TRUE(ShownWhereItIs(m_x, dialog, until));
                const RECT shown = ShownRect(m_x, StandInDisplayWindow(dialog));
                RECT on;
                IntersectRect(&on, &shown, &screen);
                EXPECT_TRUE(EqualRect(&on, &shown)) << "wholly on the screen: " << shown.left << ","
                                                    << shown.top << " " << shown.right << "," << shown.bottom;
            });
    };

    GoToCancelled(frame, look("Go To"));

    char file[260] = "";
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = frame;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    StandInScriptCommonDialog(StandInCommonDialog::Open, {look("Open"), StandInCancel()});
    GetOpenFileNameA(&ofn);
    StandInScriptCommonDialog(StandInCommonDialog::Save, {look("Save As"), StandInCancel()});
    GetSaveFileNameA(&ofn);

    PRINTDLGA pd = {};
    pd.lStructSize = sizeof pd;
    pd.hwndOwner = frame;
    pd.nMinPage = 1;
    pd.nMaxPage = 5;
    StandInScriptCommonDialog(StandInCommonDialog::Print, {look("Print"), StandInCancel()});
    PrintDlgA(&pd);

    LOGFONTA font = {};
    std::strcpy(font.lfFaceName, "Arial");
    font.lfHeight = -13;
    CHOOSEFONTA cf = {};
    cf.lStructSize = sizeof cf;
    cf.hwndOwner = frame;
    cf.lpLogFont = &font;
    cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT;
    StandInScriptCommonDialog(StandInCommonDialog::Font, {look("Font"), StandInCancel()});
    ChooseFontA(&cf);

    StandInScriptMessageBox({look("a message box"), StandInClick(IDOK)});
    MessageBoxA(frame, "The page number you entered is out of range.", "Keplan", MB_OK);
    EXPECT_EQ(looked,
              (std::vector<std::string>{"Go To", "Open", "Save As", "Print", "Font", "a message box"}));
    EXPECT_TRUE(StandInScriptReport().empty());
    DestroyWindow(frame);
}

// Each window of the program says whose it is, as a task bar, a window
// manager's rules and a desktop that finds the process of a window read it:
// the program's name and its class, the process and its machine, and the
// title in UTF-8 beside the Latin-1 one, kept in step with the caption; a
// dialog and a message box name the frame they belong to, whichever of its
// windows owns them.
TEST_P(DisplayUnderAManager, EachWindowSaysWhoseItIs)
{
    HWND frame = CreateWindowExA(0, RecordingClass(), "R\xE9vision \x96 Keplan", WS_OVERLAPPEDWINDOW, 40, 40, 360,
                                 260, nullptr, nullptr, nullptr, nullptr);
    RECT client;
    GetClientRect(frame, &client);
    HWND view = CreateWindowExA(0, RecordingClass(), "", WS_CHILD | WS_VISIBLE, 0, 0, client.right, client.bottom,
                                frame, nullptr, nullptr, nullptr);
    ShowWindow(frame, SW_SHOW);
    StandInSetMessageWaitLimit(15000);
    ASSERT_TRUE(RunUntil([&] { return StandInDisplayWindow(frame) != 0; }));
    char host[HOST_NAME_MAX + 1] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    // A property as the server has it once the program's requests reached
    // it.
    const auto reads = [&](const std::function<bool()>& holds)
    {
        return RunUntil(
            [&]
            {
                XSync(m_x, False);
                return holds();
            });
    };
    const auto whose = [&](HWND hwnd, ::Window owner)
    {
        const ::Window window = StandInDisplayWindow(hwnd);
        const std::vector<std::string> names = {"win32_display_tests", "Win32_display_tests"};
        EXPECT_TRUE(reads([&] { return ReadClassNames(m_x, window) == names; }))
            << "WM_CLASS " << testing::PrintToString(ReadClassNames(m_x, window));
        EXPECT_TRUE(reads([&] { return ReadProcessId(m_x, window) == getpid(); }))
            << "_NET_WM_PID " << ReadProcessId(m_x, window);
        const CXTextProperty machine = ReadTextProperty(m_x, window, "WM_CLIENT_MACHINE");
        EXPECT_EQ(machine.type, "STRING");
        EXPECT_EQ(machine.bytes, host);
        EXPECT_TRUE(reads([&] { return ReadTransientFor(m_x, window) == owner; }))
            << "WM_TRANSIENT_FOR " << ReadTransientFor(m_x, window);
    };
    const auto titled = [&](const std::string& latin1, const std::string& utf8)
    {
        const ::Window window = StandInDisplayWindow(frame);
        const auto name = [&] { return ReadTextProperty(m_x, window, "WM_NAME"); };
        const auto wide = [&] { return ReadTextProperty(m_x, window, "_NET_WM_NAME"); };
        EXPECT_TRUE(reads([&] { return name().bytes == latin1 && wide().bytes == utf8; }))
            << "WM_NAME \"" << name().bytes << "\", _NET_WM_NAME \"" << wide().bytes << "\"";
        EXPECT_EQ(name().type, "STRING");
        EXPECT_EQ(wide().type, "UTF8_STRING");
    };
    whose(frame, 0);
    // A dash the Latin-1 name lacks is a question mark there.
    titled("R\xE9vision ? Keplan", "R\xC3\xA9vision \xE2\x80\x93 Keplan");
    SetWindowTextA(frame, "plan.dwf \x85 Keplan");
    titled("plan.dwf ? Keplan", "plan.dwf \xE2\x80\xA6 Keplan");
    // A document's name from the file system: its accented letters are the
    // code page's; a name carried as UTF-8 for a letter the code page lacks
    // shows the replacement for that letter alone.
    SetWindowTextA(frame, "\xDC"
                          "berpr\xFC"
                          "fung \x96 Grundri\xDF.dwf - Keplan");
    titled("\xDC"
           "berpr\xFC"
           "fung ? Grundri\xDF.dwf - Keplan",
           "\xC3\x9C"
           "berpr\xC3\xBC"
           "fung \xE2\x80\x93 Grundri\xC3\x9F.dwf - Keplan");
    SetWindowTextA(frame, "\xCE\xA9\xC3\xA4 \xE4 Plan.dwf - Keplan");
    titled("?\xE4 \xE4 Plan.dwf - Keplan", "\xEF\xBF\xBD\xC3\xA4 \xC3\xA4 Plan.dwf - Keplan");

    const ::Window frameWindow = StandInDisplayWindow(frame);
    std::vector<std::string> looked;
    const auto look = [&](const char* name)
    {
        return StandInCall(
            [&, name](HWND dialog)
            {
                looked.push_back(name);
                SCOPED_TRACE(name);
                ASSERT_TRUE(RunUntil([&] { return StandInDisplayWindow(dialog) != 0; }));
                whose(dialog, frameWindow);
            });
    };
    GoToCancelled(frame, look("Go To"));
    StandInScriptMessageBox({look("a message box of the view"), StandInClick(IDOK)});
    MessageBoxA(view, "The page number you entered is out of range.", "Keplan", MB_OK);
    EXPECT_EQ(looked, (std::vector<std::string>{"Go To", "a message box of the view"}));
    EXPECT_TRUE(StandInScriptReport().empty());
    DestroyWindow(frame);
}

// Reports of a window manager's on its way to a place the program asked
// for are no move by the person, and the frame stays where it was put: a
// late report of the old place, from before the manager took the request
// (twm sends one under load), and, with the window in the manager's frame,
// the server's report of the new size read before the manager moved its
// frame (twm moves it after). The test is the manager here; a close
// request it sends after its reports tells when the program has read them.
TEST_F(Display, AManagersReportsOnTheWayAreNoMove)
{
    const ::Window root = DefaultRootWindow(m_x);
    CurrentHook() = [](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT>
    {
        if (message == WM_CLOSE)
            return 0;
        return std::nullopt;
    };
    for (const bool framed : {false, true})
    {
        SCOPED_TRACE(framed ? "the size before the frame moves" : "a late report of the old place");
        HWND frame = CreateWindowExA(0, RecordingClass(), "Keplan", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 360,
                                     260, nullptr, nullptr, nullptr, nullptr);
        const auto until = [&](const std::function<bool()>& done) { return RunUntil(done); };
        ASSERT_TRUE(RunUntil([&] { return StandInDisplayWindow(frame) != 0; }));
        ASSERT_TRUE(ShownWhereItIs(m_x, frame, until));
        const ::Window window = StandInDisplayWindow(frame);
        XSelectInput(m_x, root, SubstructureRedirectMask);
        // The manager's frame: a title bar above the window and a border.
        ::Window holder = 0;
        if (framed)
        {
            holder = XCreateSimpleWindow(m_x, root, 35, 20, 370, 285, 0, 0, 0);
            XSelectInput(m_x, holder, SubstructureRedirectMask);
            XReparentWindow(m_x, window, holder, 5, 20);
            XMapWindow(m_x, holder);
        }
        XSync(m_x, False);
        Log().clear();
        SetWindowPos(frame, nullptr, 100, 500, 300, 200, SWP_NOZORDER);
        bool granted = false;
        EXPECT_TRUE(RunUntil(
            [&]
            {
                XEvent event;
                while (!granted && XCheckTypedEvent(m_x, ConfigureRequest, &event))
                {
                    const XConfigureRequestEvent& request = event.xconfigurerequest;
                    granted = request.window == window && (request.value_mask & CWX);
                    if (granted && framed)
                    {
                        XResizeWindow(m_x, window, static_cast<unsigned>(request.width),
                                      static_cast<unsigned>(request.height));
                        continue;
                    }
                    if (granted)
                    {
                        XEvent late = {};
                        late.xconfigure.type = ConfigureNotify;
                        late.xconfigure.event = window;
                        late.xconfigure.window = window;
                        late.xconfigure.x = 40;
                        late.xconfigure.y = 40;
                        late.xconfigure.width = 360;
                        late.xconfigure.height = 260;
                        XSendEvent(m_x, window, False, StructureNotifyMask, &late);
                    }
                    XWindowChanges changes = {request.x,     request.y,      request.width, request.height,
                                              request.border_width, request.above, request.detail};
                    XConfigureWindow(m_x, request.window, static_cast<unsigned>(request.value_mask), &changes);
                }
                if (granted)
                    SendWindowManagerClose(m_x, window);
                return granted;
            }));
        ASSERT_TRUE(RunUntil([&] { return Count(WM_CLOSE, frame) > 0; })) << "the program read the reports";
        if (framed)
        {
            XMoveResizeWindow(m_x, holder, 95, 480, 310, 225);
            XSync(m_x, False);
        }
        EXPECT_TRUE(ShownWhereItIs(m_x, frame, until));
        RECT now;
        GetWindowRect(frame, &now);
        EXPECT_EQ(now.left, 100);
        EXPECT_EQ(now.top, 500);
        EXPECT_EQ(Count(WM_MOVE, frame), 1u) << "moved once, where it was put";
        XSelectInput(m_x, root, NoEventMask);
        DestroyWindow(frame);
        if (holder != 0)
            XDestroyWindow(m_x, holder);
        XSync(m_x, False);
    }
}

// A press on the caption asks the window manager to move the frame
// (_NET_WM_MOVERESIZE) only where a live one says it can, in _NET_SUPPORTED
// on the root; else the window layer moves it with the pointer itself.
TEST_F(Display, TheCaptionAsksAManagerToMoveTheFrameOnlyWhereItSaysItCan)
{
    const ::Window root = DefaultRootWindow(m_x);
    const Atom check = XInternAtom(m_x, "_NET_SUPPORTING_WM_CHECK", False);
    const Atom supported = XInternAtom(m_x, "_NET_SUPPORTED", False);
    const Atom moveResize = XInternAtom(m_x, "_NET_WM_MOVERESIZE", False);
    const Atom state = XInternAtom(m_x, "_NET_WM_STATE", False);
    // The manager's own window, which it names from the root.
    const ::Window manager = XCreateSimpleWindow(m_x, root, 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(m_x, root, SubstructureNotifyMask);
    const struct
    {
        const char* name;
        bool names; // the manager's window names itself, as a live manager's does
        Atom offered;
        bool asked;
    } cases[] = {
        {"a manager that offers the move", true, moveResize, true},
        {"a manager that does not", true, state, false},
        {"a manager gone, its root's property left", false, moveResize, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        XChangeProperty(m_x, root, check, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&manager), 1);
        if (c.names)
            XChangeProperty(m_x, manager, check, XA_WINDOW, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&manager), 1);
        else
            XDeleteProperty(m_x, manager, check);
        XChangeProperty(m_x, root, supported, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&c.offered), 1);
        XSync(m_x, False);
        HWND frame = CreateWindowExA(0, RecordingClass(), "Keplan", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40,
                                     360, 260, nullptr, nullptr, nullptr, nullptr);
        StandInSetMessageWaitLimit(15000);
        ASSERT_TRUE(RunUntil([&] { return StandInDisplayWindow(frame) != 0; }));
        const ::Window window = StandInDisplayWindow(frame);
        RECT before;
        GetWindowRect(frame, &before);
        const POINT from = {before.left + 100, before.top + 12};
        const POINT to = {from.x + 60, from.y + 40};
        Button(window, ButtonPress, from);
        SendMotion(m_x, window, to.x, to.y);
        Button(window, ButtonRelease, to);
        bool asked = false;
        POINT askedAt = {};
        RunUntil(
            [&]
            {
                XEvent event;
                while (XCheckTypedEvent(m_x, ClientMessage, &event))
                    if (event.xclient.message_type == moveResize && event.xclient.window == window)
                    {
                        asked = true;
                        askedAt = {static_cast<LONG>(event.xclient.data.l[0]),
                                   static_cast<LONG>(event.xclient.data.l[1])};
                    }
                return asked || Count(WM_EXITSIZEMOVE, frame) > 0;
            });
        EXPECT_EQ(asked, c.asked);
        RECT after;
        GetWindowRect(frame, &after);
        if (c.asked)
        {
            EXPECT_EQ(askedAt.x, from.x);
            EXPECT_EQ(askedAt.y, from.y);
            EXPECT_EQ(Count(WM_ENTERSIZEMOVE, frame), 0u) << "the manager moves it";
        }
        else
        {
            EXPECT_EQ(after.left - before.left, 60);
            EXPECT_EQ(after.top - before.top, 40);
        }
        DestroyWindow(frame);
        Log().clear();
    }
    XDeleteProperty(m_x, root, check);
    XDeleteProperty(m_x, root, supported);
    XDestroyWindow(m_x, manager);
    XSync(m_x, False);
}

INSTANTIATE_TEST_SUITE_P(Managers, DisplayUnderAManager, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info)
                         { return std::string(info.param ? "Twm" : "NoWindowManager"); });

// Where an X window lies among the root's children, the bottom first; -1
// when it is not there.
int StackPlace(::Display* x, ::Window window)
{
    XSync(x, False);
    ::Window root;
    ::Window parent;
    ::Window* children = nullptr;
    unsigned count = 0;
    int place = -1;
    if (window != 0 && XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count))
    {
        for (unsigned i = 0; i < count; ++i)
        {
            if (children[i] == window)
            {
                place = static_cast<int>(i);
            }
        }
        XFree(children);
    }
    return place;
}

// Whether the X windows of the windows given, the top first, are mapped and
// stacked in that order.
bool StackedInOrder(::Display* x, const std::vector<HWND>& topFirst)
{
    int above = std::numeric_limits<int>::max();
    for (HWND hwnd : topFirst)
    {
        const ::Window window = StandInDisplayWindow(hwnd);
        const int place = StackPlace(x, window);
        if (place < 0 || place >= above || !Viewable(x, window))
        {
            return false;
        }
        above = place;
    }
    return true;
}

// A window owned by another (a dialog, a message box over its frame) is
// above its owner on the screen however and in whatever order the two first
// come there, and is the owner's transient for a window manager: its
// picture is what the person sees.
TEST_F(Display, AnOwnedWindowIsAboveItsOwner)
{
    enum class Road
    {
        SameTime,     // both shown before the loop shows either
        OwnerLater,   // the owned one on the screen first (a message box before the frame)
        OwnerToTheTop // both on the screen, then the owner brought to the top
    };
    const struct
    {
        const char* name;
        Road road;
    } cases[] = {
        {"both shown at once", Road::SameTime},
        {"the owner shown after the window it owns", Road::OwnerLater},
        {"the owner brought to the top", Road::OwnerToTheTop},
    };
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        HWND owner = CreateWindowExA(0, RecordingClass(), "Keplan", WS_OVERLAPPEDWINDOW, 20, 20, 400, 300,
                                     nullptr, nullptr, nullptr, nullptr);
        HWND owned = CreateWindowExA(0, RecordingClass(0, green, "GreenDialog"), "Go To",
                                     WS_POPUP | WS_CAPTION | WS_SYSMENU, 80, 80, 200, 120, owner, nullptr,
                                     nullptr, nullptr);
        if (c.road != Road::OwnerLater)
        {
            ShowWindow(owner, SW_SHOW);
        }
        ShowWindow(owned, SW_SHOW);
        if (c.road == Road::OwnerLater)
        {
            ASSERT_TRUE(RunUntil([&] { return StackedInOrder(m_x, {owned}); }));
            ShowWindow(owner, SW_SHOW);
        }
        if (c.road == Road::OwnerToTheTop)
        {
            ASSERT_TRUE(RunUntil([&] { return StackedInOrder(m_x, {owned, owner}); }));
            BringWindowToTop(owner);
        }
        // A few turns of the loop, each showing the windows as they stand.
        SetTimer(owner, 1, 10, nullptr);
        RunUntil([&] { return Count(WM_TIMER, owner) >= 3; });
        KillTimer(owner, 1);
        EXPECT_TRUE(StackedInOrder(m_x, {owned, owner}));
        EXPECT_TRUE(
            ShowsItsPicture(m_x, owned, [&](const std::function<bool()>& done) { return RunUntil(done); }));
        ::Window transientFor = 0;
        EXPECT_TRUE(RunUntil(
            [&]
            {
                XSync(m_x, False);
                return XGetTransientForHint(m_x, StandInDisplayWindow(owned), &transientFor) &&
                       transientFor == StandInDisplayWindow(owner);
            }))
            << "WM_TRANSIENT_FOR names the owner's X window";
        DestroyWindow(owner);
        Log().clear();
    }
    DeleteObject(green);
}

// A click on a window of the program that another covers in part brings it
// forward as it activates it, as the window system does: the person sees
// the window they clicked whole.
TEST_F(Display, AClickBringsItsWindowForward)
{
    HWND back = CreateWindowExA(0, RecordingClass(), "Keplan", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 500, 400,
                                nullptr, nullptr, nullptr, nullptr);
    HWND front = CreateWindowExA(0, RecordingClass(), "Tools", WS_POPUP | WS_CAPTION | WS_VISIBLE, 140, 90, 300,
                                 180, nullptr, nullptr, nullptr, nullptr);
    SetActiveWindow(front);
    ASSERT_TRUE(RunUntil([&] { return StackedInOrder(m_x, {front, back}); }));
    RECT rect;
    GetWindowRect(back, &rect);
    const POINT at = {rect.left + 30, rect.top + 200};
    ASSERT_EQ(WindowFromPoint(at), back);
    Click(back, at);
    EXPECT_TRUE(RunUntil([&] { return GetActiveWindow() == back; }));
    EXPECT_TRUE(RunUntil([&] { return StackedInOrder(m_x, {back, front}); }));
    EXPECT_TRUE(ShowsItsPicture(m_x, back, [&](const std::function<bool()>& done) { return RunUntil(done); }));
    EXPECT_EQ(Count(WM_LBUTTONDOWN, back), 1u);
    DestroyWindow(front);
    DestroyWindow(back);
}

// A press on a window a modal dialog disabled brings forward and activates
// the window that dialog stands for: the dialog, or the message box the
// dialog opened in turn, above a window of the program that had covered
// it, with the keyboard in it.
TEST_F(Display, APressOnADisabledOwnerBringsItsDialogForward)
{
    const struct
    {
        const char* name;
        bool boxOverTheDialog;
        bool pressTheDialog;
    } cases[] = {
        {"the frame under its dialog", false, false},
        {"the frame under its dialog's message box", true, false},
        {"the dialog under its message box", true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        HWND frame = CreateWindowExA(0, RecordingClass(), "Keplan", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20,
                                     500, 400, nullptr, nullptr, nullptr, nullptr);
        HWND dialog = CreateWindowExA(0, RecordingClass(), "Go To", WS_POPUP | WS_CAPTION | WS_VISIBLE, 100,
                                      100, 300, 200, frame, nullptr, nullptr, nullptr);
        HWND field = CreateWindowExA(0, RecordingClass(), "", WS_CHILD | WS_VISIBLE, 10, 10, 100, 20, dialog,
                                     nullptr, nullptr, nullptr);
        HWND box = c.boxOverTheDialog
                       ? CreateWindowExA(0, RecordingClass(), "Keplan", WS_POPUP | WS_CAPTION | WS_VISIBLE,
                                         150, 150, 200, 100, dialog, nullptr, nullptr, nullptr)
                       : nullptr;
        const HWND modal = box != nullptr ? box : dialog;
        EnableWindow(frame, FALSE);
        if (box != nullptr)
        {
            EnableWindow(dialog, FALSE);
        }
        SetActiveWindow(modal);
        SetFocus(box != nullptr ? box : field);
        // Another window of the program over both, active.
        HWND other = CreateWindowExA(0, RecordingClass(), "Tools", WS_POPUP | WS_CAPTION | WS_VISIBLE, 140,
                                     90, 300, 180, nullptr, nullptr, nullptr, nullptr);
        SetActiveWindow(other);
        SetFocus(other);
        ASSERT_TRUE(RunUntil([&] { return StackedInOrder(m_x, {other, modal, frame}); }));

        // The press lands on the frame's left, or the dialog's bottom edge,
        // where nothing covers it.
        HWND pressed = c.pressTheDialog ? dialog : frame;
        RECT rect;
        GetWindowRect(pressed, &rect);
        const POINT at =
            c.pressTheDialog ? POINT{rect.left + 5, rect.bottom - 3} : POINT{rect.left + 30, rect.top + 200};
        ASSERT_EQ(WindowFromPoint(at), pressed);
        Click(pressed, at);

        EXPECT_TRUE(RunUntil([&] { return GetActiveWindow() == modal; }));
        EXPECT_EQ(GetFocus(), box != nullptr ? box : field) << "the keyboard goes back where it was";
        EXPECT_TRUE(RunUntil([&] { return StackedInOrder(m_x, {modal, other}); }));
        EXPECT_TRUE(StackedInOrder(m_x, {modal, frame}));
        EXPECT_TRUE(
            ShowsItsPicture(m_x, modal, [&](const std::function<bool()>& done) { return RunUntil(done); }));
        EXPECT_EQ(Count(WM_LBUTTONDOWN, pressed), 0u) << "the disabled window takes no press";
        DestroyWindow(other);
        DestroyWindow(frame);
        Log().clear();
    }
}

// With no window manager the window the program activates has the X
// keyboard focus, so keys reach it wherever the pointer is; where a window
// manager runs (here the test, redirecting the root's children and mapping
// what it is asked to) the focus is left to it.
TEST_F(Display, WithNoWindowManagerTheActiveWindowHasTheKeyboard)
{
    auto focus = [&]
    {
        ::Window focused = 0;
        int revert = 0;
        XGetInputFocus(m_x, &focused, &revert);
        return focused;
    };
    XSetInputFocus(m_x, PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync(m_x, False);
    HWND first = CreateWindowExA(0, RecordingClass(), "First", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 200, 150,
                                 nullptr, nullptr, nullptr, nullptr);
    SetActiveWindow(first);
    EXPECT_TRUE(RunUntil([&] { return StandInDisplayWindow(first) != 0 && focus() == StandInDisplayWindow(first); }));
    HWND second = CreateWindowExA(0, RecordingClass(), "Second", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 40, 200,
                                  150, nullptr, nullptr, nullptr, nullptr);
    SetActiveWindow(second);
    EXPECT_TRUE(
        RunUntil([&] { return StandInDisplayWindow(second) != 0 && focus() == StandInDisplayWindow(second); }));
    SetActiveWindow(first);
    EXPECT_TRUE(RunUntil([&] { return focus() == StandInDisplayWindow(first); }));

    // A key sent to whichever window has the focus reaches the program.
    XEvent press = {};
    press.xkey.type = KeyPress;
    press.xkey.window = focus();
    press.xkey.keycode = XKeysymToKeycode(m_x, XK_a);
    press.xkey.same_screen = True;
    XSendEvent(m_x, InputFocus, False, KeyPressMask, &press);
    XFlush(m_x);
    EXPECT_TRUE(RunUntil([&] { return Count(WM_KEYDOWN, first) > 0; }));
    DestroyWindow(second);

    // A window manager: a connection of its own takes the root's
    // redirection and maps each window asked of it.
    std::atomic<bool> managing = true;
    std::atomic<bool> redirected = false;
    std::thread manager(
        [&]
        {
            ::Display* x = XOpenDisplay(nullptr);
            XSelectInput(x, DefaultRootWindow(x), SubstructureRedirectMask);
            XSync(x, False);
            redirected = true;
            while (managing)
            {
                while (XPending(x) > 0)
                {
                    XEvent event;
                    XNextEvent(x, &event);
                    if (event.type == MapRequest)
                        XMapWindow(x, event.xmaprequest.window);
                    else if (event.type == ConfigureRequest)
                    {
                        XWindowChanges changes = {};
                        changes.x = event.xconfigurerequest.x;
                        changes.y = event.xconfigurerequest.y;
                        changes.width = event.xconfigurerequest.width;
                        changes.height = event.xconfigurerequest.height;
                        XConfigureWindow(x, event.xconfigurerequest.window,
                                         static_cast<unsigned>(event.xconfigurerequest.value_mask) &
                                             (CWX | CWY | CWWidth | CWHeight),
                                         &changes);
                    }
                }
                XFlush(x);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            XCloseDisplay(x);
        });
    while (!redirected)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    XSetInputFocus(m_x, PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync(m_x, False);
    HWND managed = CreateWindowExA(0, RecordingClass(), "Managed", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 240, 200,
                                   150, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(RunUntil([&] { return Viewable(m_x, StandInDisplayWindow(managed)); }));
    SetActiveWindow(first);
    SetActiveWindow(managed);
    RunUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(focus(), static_cast<::Window>(PointerRoot)) << "the focus is the manager's";
    managing = false;
    manager.join();
    DestroyWindow(managed);
    DestroyWindow(first);
}


// The person at the display with real input (XTest): the pointer moved and
// its button pressed, keys pressed where the keyboard's focus is.
class CRealInput
{
public:
    explicit CRealInput(::Display* x) : m_x(x) {}
    void Move(POINT to) const
    {
        XTestFakeMotionEvent(m_x, -1, to.x, to.y, CurrentTime);
        XFlush(m_x);
    }
    void Click(POINT at) const
    {
        Move(at);
        XTestFakeButtonEvent(m_x, Button1, True, CurrentTime);
        XTestFakeButtonEvent(m_x, Button1, False, CurrentTime);
        XFlush(m_x);
    }
    void Key(KeySym symbol, bool down) const
    {
        XTestFakeKeyEvent(m_x, XKeysymToKeycode(m_x, symbol), down ? True : False, CurrentTime);
        XFlush(m_x);
    }
    void AltKey(KeySym symbol) const
    {
        Key(XK_Alt_L, true);
        Key(symbol, true);
        Key(symbol, false);
        Key(XK_Alt_L, false);
    }

private:
    ::Display* m_x;
};

// Whether the caption of a frame's picture is drawn active.
bool CaptionDrawnActive(HWND frame)
{
    HBITMAP picture = StandInWindowPicture(frame);
    DIBSECTION section = {};
    bool active = false;
    if (GetObjectA(picture, sizeof section, &section) == static_cast<int>(sizeof section))
    {
        const auto* bits = static_cast<const uint32_t*>(section.dsBm.bmBits);
        const uint32_t pixel = bits[static_cast<size_t>(GetSystemMetrics(SM_CYCAPTION) / 2 + 4) *
                                        static_cast<size_t>(section.dsBm.bmWidth) + 6] & 0xFFFFFF;
        const COLORREF colour = GetSysColor(COLOR_ACTIVECAPTION);
        active = pixel == ((static_cast<uint32_t>(GetRValue(colour)) << 16) |
                           (static_cast<uint32_t>(GetGValue(colour)) << 8) | GetBValue(colour));
    }
    DeleteObject(picture);
    return active;
}

// Another program takes the keyboard while the frame's File menu is open:
// the menu closes, the bar's title is let go and the frame's caption is
// drawn inactive. A click on the frame, lying under the other program's
// window, makes it active again; with no window manager the click raises
// it and gives it the keyboard, so that Alt+F drops its menu (under twm the
// stacking and the keyboard stay the manager's).
TEST_P(DisplayUnderAManager, AFrameThatLosesTheKeyboardEndsItsMenuAndDrawsItsCaptionInactive)
{
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(m_x, &event, &error, &major, &minor))
        GTEST_SKIP() << "the X server has no XTEST";
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuA(file, MF_STRING, 101, "&Open");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
    HWND frame = CreateWindowExA(0, RecordingClass(), "Keplan", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 300, 200,
                                 nullptr, bar, nullptr, nullptr);
    SetActiveWindow(frame);
    ASSERT_TRUE(RunUntil([&] { return Viewable(m_x, StandInDisplayWindow(frame)); }));
    const ::Window shown = StandInDisplayWindow(frame);
    // The other program's window over the frame's lower right, given the
    // keyboard when the frame's menu shows.
    ::Window other = XCreateSimpleWindow(m_x, DefaultRootWindow(m_x), 140, 120, 300, 200, 0, 0, 0xFFFFFF);
    XSizeHints hints = {};
    hints.flags = USPosition | USSize;
    hints.x = 140;
    hints.y = 120;
    hints.width = 300;
    hints.height = 200;
    XSetWMNormalHints(m_x, other, &hints);
    XMapRaised(m_x, other);
    XSync(m_x, False);
    const CRealInput person(m_x);
    // The keyboard the frame's: under twm it follows the pointer.
    person.Click({60, 100});
    ASSERT_TRUE(RunUntil([&] { return Viewable(m_x, other) && GetActiveWindow() == frame && GetFocus() != nullptr; }));
    std::atomic<bool> menuShown = false;
    std::thread otherProgram(
        [&, other]
        {
            ::Display* x = XOpenDisplay(nullptr);
            menuShown = FindShownPopup() != 0;
            XSetInputFocus(x, other, RevertToParent, CurrentTime);
            XSync(x, False);
            XCloseDisplay(x);
        });
    person.AltKey(XK_f);
    const bool left = RunUntil([&] { return menuShown && GetActiveWindow() == nullptr; });
    otherProgram.join();
    EXPECT_TRUE(menuShown) << "Alt+F dropped the File menu";
    EXPECT_TRUE(left) << "the frame is active no more";
    EXPECT_TRUE(RunUntil(
        [&]
        {
            return FindViewable(m_x,
                                [](::Display* x, ::Window window)
                                {
                                    XWindowAttributes attributes;
                                    return XGetWindowAttributes(x, window, &attributes) &&
                                           attributes.override_redirect;
                                }) == 0;
        }))
        << "the menu closed";
    EXPECT_TRUE(RunUntil([&] { return !CaptionDrawnActive(frame); }));
    EXPECT_TRUE(ShowsItsPicture(m_x, frame, [&](const std::function<bool()>& done) { return RunUntil(done); }));

    // From the other window, a click where the frame shows beside it (under
    // twm the keyboard follows the pointer there).
    person.Move({300, 250});
    person.Click({60, 180});
    EXPECT_TRUE(RunUntil([&] { return GetActiveWindow() == frame && CaptionDrawnActive(frame); }));
    // Under twm the stacking and the keyboard are the manager's to give.
    if (!GetParam())
    {
        EXPECT_TRUE(RunUntil([&] { return StackPlace(m_x, shown) > StackPlace(m_x, other); }))
            << "the click raised the frame above the other program's window";
        ::Window focus = 0;
        int revert = 0;
        EXPECT_TRUE(RunUntil(
            [&]
            {
                XGetInputFocus(m_x, &focus, &revert);
                return focus == shown;
            }))
            << "and gave it the keyboard";
        std::atomic<bool> dropped = false;
        std::thread looker(
            [&]
            {
                dropped = FindShownPopup() != 0;
                // Escape closes the menu, then lets the bar go.
                ::Display* x = XOpenDisplay(nullptr);
                for (int i = 0; i < 2; ++i)
                {
                    CRealInput(x).Key(XK_Escape, true);
                    CRealInput(x).Key(XK_Escape, false);
                }
                XCloseDisplay(x);
            });
        person.AltKey(XK_f);
        RunUntil([&] { return dropped.load(); });
        looker.join();
        EXPECT_TRUE(dropped) << "Alt+F went to the frame";
    }
    XDestroyWindow(m_x, other);
    XSync(m_x, False);
    DestroyWindow(frame);
}

} // namespace
} // namespace displaytest
