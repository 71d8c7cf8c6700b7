// Menus on an X display: pop-up menus and the menu bar worked by the
// person's mouse and keys.

#include "display_support.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

using namespace usertest;

namespace displaytest
{
namespace
{

TEST_F(Display, MenusAndMessageBoxesAreWindowsThePersonAnswers)
{
    HWND owner = CreateWindowExA(0, RecordingClass(), "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 200, 150,
                                 nullptr, nullptr, nullptr, nullptr);
    // The person presses Enter in the box.
    std::thread person(
        []
        {
            ::Window box = FindShown(
                [](::Display* x, ::Window window)
                {
                    char* name = nullptr;
                    bool match = XFetchName(x, window, &name) && name && std::strcmp(name, "Question") == 0;
                    XFree(name);
                    return match;
                });
            if (box == 0)
            {
                return;
            }
            ::Display* x = XOpenDisplay(nullptr);
            PressEnter(x, box);
            XCloseDisplay(x);
        });
    StandInSetMessageWaitLimit(15000);
    EXPECT_EQ(MessageBoxA(owner, "Save the markup?", "Question", MB_YESNO | MB_DEFBUTTON2), IDNO);
    person.join();
    EXPECT_TRUE(IsWindowEnabled(owner));

    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 101, "First");
    AppendMenuA(menu, MF_STRING, 102, "Second");
    std::thread clicker([] { ClickShownPopupItem(1); });
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 60, 60, 0, owner, nullptr), 102);
    clicker.join();
    DestroyMenu(menu);
}

// A command chosen from the menu bar with the mouse leaves the frame the
// active window, its caption drawn so.
TEST_F(Display, AMenuCommandChosenWithTheMouseLeavesTheFrameActive)
{
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuA(file, MF_STRING, 101, "&Open");
    AppendMenuA(file, MF_STRING, 102, "&Close");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
    HWND frame = CreateWindowExA(0, RecordingClass(), "Keplan", WS_OVERLAPPEDWINDOW, 40, 40, 360, 260, nullptr, bar,
                                 nullptr, nullptr);
    ShowWindow(frame, SW_SHOW);
    ASSERT_TRUE(RunUntil([&] { return StandInDisplayWindow(frame) != 0; }));
    RECT window;
    GetWindowRect(frame, &window);
    POINT client = {0, 0};
    ClientToScreen(frame, &client);
    const int menuHeight = GetSystemMetrics(SM_CYMENU);
    auto captionColour = [&]
    {
        HBITMAP picture = StandInWindowPicture(frame);
        HDC hdc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(hdc, picture);
        COLORREF colour = GetPixel(hdc, (window.right - window.left) * 3 / 4, (client.y - window.top - menuHeight) / 2);
        SelectObject(hdc, old);
        DeleteDC(hdc);
        DeleteObject(picture);
        return colour;
    };

    // The person clicks File on the bar, then Open in the menu.
    XEvent press = {};
    press.xbutton.type = ButtonPress;
    press.xbutton.window = StandInDisplayWindow(frame);
    press.xbutton.button = Button1;
    press.xbutton.x_root = client.x + 10;
    press.xbutton.y_root = client.y - menuHeight / 2;
    press.xbutton.same_screen = True;
    Send(press.xbutton.window, press, ButtonPressMask);
    XEvent release = press;
    release.xbutton.type = ButtonRelease;
    Send(release.xbutton.window, release, ButtonReleaseMask);
    std::thread clicker([] { ClickShownPopupItem(0); });
    StandInSetMessageWaitLimit(15000);
    EXPECT_TRUE(RunUntil([&] { return GotCommand(frame, 101); }));
    clicker.join();
    EXPECT_EQ(GetActiveWindow(), frame);
    EXPECT_EQ(captionColour(), GetSysColor(COLOR_ACTIVECAPTION));
    DestroyWindow(frame);
}

// The bar of an X window from its top left to the client area's top, as
// pixels of 0xRRGGBB.
std::vector<uint32_t> ShownBar(::Display* x, HWND frame, RECT* strip)
{
    RECT window;
    GetWindowRect(frame, &window);
    POINT client = {0, 0};
    ClientToScreen(frame, &client);
    *strip = {0, client.y - window.top - GetSystemMetrics(SM_CYMENU), window.right - window.left,
              client.y - window.top};
    std::vector<uint32_t> pixels;
    XSync(x, False);
    XImage* image = XGetImage(x, StandInDisplayWindow(frame), strip->left, strip->top,
                              static_cast<unsigned>(strip->right - strip->left),
                              static_cast<unsigned>(strip->bottom - strip->top), AllPlanes, ZPixmap);
    for (int y = 0; image != nullptr && y < strip->bottom - strip->top; ++y)
        for (int px = 0; px < strip->right - strip->left; ++px)
            pixels.push_back(XGetPixel(image, px, y) & 0xFFFFFF);
    if (image != nullptr)
        XDestroyImage(image);
    return pixels;
}

// The person works the menu bar by the keys alone, the pointer nowhere
// near: Alt and F drops File (its window shown), Down selects Close,
// Return chooses it; Escape backs out a level at a time; and once Alt was
// pressed the bar's letters are underlined, one short line under each
// title's letter and nothing else changed.
TEST_F(Display, TheKeysWorkTheMenuBarAndUnderlineItsLetters)
{
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuA(file, MF_STRING, 101, "&Open");
    AppendMenuA(file, MF_STRING, 102, "&Close");
    HMENU view = CreatePopupMenu();
    AppendMenuA(view, MF_STRING, 201, "Zoom &In");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(view), "&View");
    HWND frame = CreateWindowExA(0, RecordingClass(), "Keys", WS_OVERLAPPEDWINDOW, 40, 40, 360, 260, nullptr, bar,
                                 nullptr, nullptr);
    ShowWindow(frame, SW_SHOW);
    SetActiveWindow(frame);
    ASSERT_TRUE(RunUntil([&] { return StandInDisplayWindow(frame) != 0; }));
    ASSERT_TRUE(ShowsItsPicture(m_x, frame, [&](const std::function<bool()>& done) { return RunUntil(done); }));
    const ::Window window = StandInDisplayWindow(frame);
    RECT strip;
    const std::vector<uint32_t> plain = ShownBar(m_x, frame, &strip);
    auto chosen = [&](WORD id)
    {
        return RunUntil(
            [&]
            {
                for (const Event& event : Log())
                    if (event.hwnd == frame && event.message == WM_COMMAND && LOWORD(event.wParam) == id)
                        return true;
                return false;
            });
    };
    auto key = [](::Display* x, ::Window to, KeySym symbol)
    {
        SendKey(x, to, symbol, true);
        SendKey(x, to, symbol, false);
    };
    StandInSetMessageWaitLimit(15000);

    // The keys go to the frame's X window while the menu is open; the
    // person waits for the menu to show first.
    std::atomic<bool> dropped = false;
    std::thread person(
        [&]
        {
            ::Display* x = XOpenDisplay(nullptr);
            SendKey(x, window, XK_Alt_L, true);
            key(x, window, XK_f);
            SendKey(x, window, XK_Alt_L, false);
            dropped = FindShownPopup() != 0;
            key(x, window, XK_Down);
            key(x, window, XK_Return);
            XCloseDisplay(x);
        });
    EXPECT_TRUE(chosen(102)) << "Close chosen by the keys";
    person.join();
    EXPECT_TRUE(dropped) << "the File menu showed";

    // The underlines, once the menu is closed and the bar shown again.
    ASSERT_TRUE(ShowsItsPicture(m_x, frame, [&](const std::function<bool()>& done) { return RunUntil(done); }));
    const std::vector<uint32_t> underlined = ShownBar(m_x, frame, &strip);
    const int width = strip.right - strip.left;
    std::vector<std::pair<int, int>> runs; // (row, first column) of each run of changed pixels
    for (size_t i = 0; i < plain.size() && i < underlined.size(); ++i)
    {
        if (plain[i] == underlined[i])
            continue;
        EXPECT_EQ(underlined[i], GetSysColor(COLOR_MENUTEXT) & 0xFFFFFF) << "the text's colour";
        const int row = static_cast<int>(i) / width;
        const int column = static_cast<int>(i) % width;
        if (runs.empty() || runs.back().first != row || plain[i - 1] == underlined[i - 1])
            runs.emplace_back(row, column);
    }
    ASSERT_EQ(runs.size(), 2u) << "a line under F and one under V";
    EXPECT_EQ(runs[0].first, runs[1].first) << "on one row";

    // Escape backs out: the View menu dropped by Alt and V, then two
    // Escapes leave the bar, and Return then chooses nothing.
    Log().clear();
    std::thread backOut(
        [&]
        {
            ::Display* x = XOpenDisplay(nullptr);
            SendKey(x, window, XK_Alt_L, true);
            key(x, window, XK_v);
            SendKey(x, window, XK_Alt_L, false);
            FindShownPopup();
            key(x, window, XK_Escape);
            key(x, window, XK_Escape);
            key(x, window, XK_Return);
            key(x, window, XK_F10);
            key(x, window, XK_Right);
            key(x, window, XK_Return);
            key(x, window, XK_Return);
            XCloseDisplay(x);
        });
    EXPECT_TRUE(chosen(201)) << "F10, Right and Return to Zoom In";
    backOut.join();
    EXPECT_EQ(Count(WM_COMMAND, frame), 1u) << "nothing chosen after the Escapes";
    DestroyWindow(frame);
}

// The screen as the person sees it, written as a PNG into the folder that
// KEPLAN_SCREENSHOTS names, to be looked at; nothing without it.
void KeepScreen(::Display* x, const std::string& name)
{
    const char* folder = std::getenv("KEPLAN_SCREENSHOTS");
    if (folder == nullptr || *folder == '\0')
        return;
    XSync(x, False);
    XWindowAttributes root = {};
    XGetWindowAttributes(x, DefaultRootWindow(x), &root);
    XImage* image = XGetImage(x, DefaultRootWindow(x), 0, 0, static_cast<unsigned>(root.width),
                              static_cast<unsigned>(root.height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return;
    BITMAPINFO info = {};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), root.width, -root.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP picture = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    for (int y = 0; picture != nullptr && y < root.height; ++y)
        for (int px = 0; px < root.width; ++px)
            static_cast<uint32_t*>(bits)[y * root.width + px] = XGetPixel(image, px, y) & 0xFFFFFF;
    XDestroyImage(image);
    StandInWriteBitmapPng(picture, (std::string(folder) + "/" + name + ".png").c_str());
    DeleteObject(picture);
}

// The person at the keys and the mouse of a frame with a menu bar and a
// view over its client area, with no window manager and under twm.
class MenusUnderAManager : public DisplayUnderAManager
{
protected:
    void SetUp() override
    {
        DisplayUnderAManager::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        HMENU bar = CreateMenu();
        HMENU file = CreatePopupMenu();
        AppendMenuA(file, MF_STRING, 101, "&Open");
        AppendMenuA(file, MF_STRING, 102, "&Close");
        AppendMenuA(file, MF_STRING, 103, "E&xit");
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
        m_frame = CreateWindowExA(0, RecordingClass(), "Keplan", WS_OVERLAPPEDWINDOW, 40, 40, 360, 260, nullptr,
                                  bar, nullptr, nullptr);
        RECT client;
        GetClientRect(m_frame, &client);
        m_view = CreateWindowExA(0, RecordingClass(), "", WS_CHILD | WS_VISIBLE, 0, 0, client.right, client.bottom,
                                 m_frame, nullptr, nullptr, nullptr);
        ShowWindow(m_frame, SW_SHOW);
        SetActiveWindow(m_frame);
        SetFocus(m_view);
        StandInSetMessageWaitLimit(15000);
        ASSERT_TRUE(RunUntil([&] { return StandInDisplayWindow(m_frame) != 0; }));
        ASSERT_TRUE(ShownWhereItIs(m_x, m_frame, [&](const std::function<bool()>& done) { return RunUntil(done); }));
        m_window = StandInDisplayWindow(m_frame);
    }
    // The person's key, with Alt held about it.
    static void Key(::Display* x, ::Window window, KeySym symbol, bool alt = false)
    {
        if (alt)
            SendKey(x, window, XK_Alt_L, true);
        SendKey(x, window, symbol, true);
        SendKey(x, window, symbol, false);
        if (alt)
            SendKey(x, window, XK_Alt_L, false);
    }
    // The Down and Return keys the view had as keys without Alt.
    size_t PlainDownAndReturnInTheView() const
    {
        size_t seen = 0;
        for (const Event& event : Log())
            seen += event.hwnd == m_view && event.message == WM_KEYDOWN &&
                    (event.wParam == VK_DOWN || event.wParam == VK_RETURN);
        return seen;
    }
    std::string Name(const char* what) const { return std::string(what) + (GetParam() ? "-twm" : "-alone"); }
    HWND m_frame = nullptr;
    HWND m_view = nullptr;
    ::Window m_window = 0;
};

// Alt held over a drag in the view is the view's: once Alt is let go the
// bar is not selected, and Down and Return reach the view.
TEST_P(MenusUnderAManager, AnAltDragInTheViewLeavesTheBarBe)
{
    POINT from = {40, 40};
    ClientToScreen(m_view, &from);
    std::thread person(
        [&]
        {
            ::Display* x = XOpenDisplay(nullptr);
            SendKey(x, m_window, XK_Alt_L, true);
            SendButton(x, m_window, ButtonPress, from.x, from.y);
            SendMotion(x, m_window, from.x + 60, from.y + 40);
            SendButton(x, m_window, ButtonRelease, from.x + 60, from.y + 40);
            SendKey(x, m_window, XK_Alt_L, false);
            Key(x, m_window, XK_Down);
            Key(x, m_window, XK_Return);
            XCloseDisplay(x);
        });
    EXPECT_TRUE(RunUntil([&] { return PlainDownAndReturnInTheView() == 2; })) << "Down and Return reached the view";
    person.join();
    EXPECT_EQ(Count(WM_LBUTTONDOWN, m_view), 1u);
    EXPECT_EQ(Count(WM_INITMENU, m_frame), 0u) << "the bar was never selected";
    EXPECT_EQ(Count(WM_COMMAND, m_frame), 0u);
    KeepScreen(m_x, Name("alt-drag"));
    DestroyWindow(m_frame);
}

// Alt pressed here and let go in another program's window (the keyboard
// taken by another program, or by a window manager's Alt+Tab) never comes
// back as a release: once the keyboard is back, Alt is up and the bar not
// selected, and Down and Return reach the view as plain keys.
TEST_P(MenusUnderAManager, AnAltLetGoInAnotherProgramsWindowSelectsNoBar)
{
    std::thread person(
        [&]
        {
            ::Display* x = XOpenDisplay(nullptr);
            ::Window other = XCreateSimpleWindow(x, DefaultRootWindow(x), 500, 300, 80, 60, 0, 0, 0);
            XSetWindowAttributes attributes = {};
            attributes.override_redirect = True;
            XChangeWindowAttributes(x, other, CWOverrideRedirect, &attributes);
            XMapWindow(x, other);
            XSync(x, False);
            for (int i = 0; i < 200 && !Viewable(x, other); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            XSetInputFocus(x, m_window, RevertToParent, CurrentTime);
            SendKey(x, m_window, XK_Alt_L, true);
            XSetInputFocus(x, other, RevertToParent, CurrentTime);
            XSync(x, False);
            XSetInputFocus(x, m_window, RevertToParent, CurrentTime);
            Key(x, m_window, XK_Down);
            Key(x, m_window, XK_Return);
            XDestroyWindow(x, other);
            XCloseDisplay(x);
        });
    EXPECT_TRUE(RunUntil([&] { return PlainDownAndReturnInTheView() == 2; }))
        << "Down and Return reached the view without Alt";
    person.join();
    EXPECT_GE(GetKeyState(VK_MENU), 0) << "Alt is up";
    EXPECT_EQ(Count(WM_INITMENU, m_frame), 0u) << "the bar was never selected";
    DestroyWindow(m_frame);
}

// The person answers message boxes by the keys: N alone answers No, Alt+F4
// is the box's Escape (OK where that is its only button); Alt+F4 in the
// view then closes the frame.
TEST_P(MenusUnderAManager, LettersAndAltF4AnswerTheBoxesAndCloseTheFrame)
{
    struct Box
    {
        const char* title;
        UINT type;
        KeySym key;
        bool alt;
        int answer;
    };
    for (const Box& box : {Box{"Save?", MB_YESNOCANCEL | MB_ICONQUESTION, XK_n, false, IDNO},
                           Box{"Saved", MB_OK | MB_ICONINFORMATION, XK_F4, true, IDOK}})
    {
        std::thread person(
            [&]
            {
                ::Window shown = FindTitled(box.title);
                if (shown == 0)
                    return;
                ::Display* x = XOpenDisplay(nullptr);
                KeepScreen(x, Name(box.answer == IDNO ? "box-before-n" : "box-before-alt-f4"));
                Key(x, shown, box.key, box.alt);
                XCloseDisplay(x);
            });
        EXPECT_EQ(MessageBoxA(m_frame, "The markup", box.title, box.type), box.answer) << box.title;
        person.join();
    }
    KeepScreen(m_x, Name("boxes-answered"));
    EXPECT_TRUE(RunUntil([&] { return GetFocus() == m_view; })) << "the keyboard back in the view";
    ::Display* x = XOpenDisplay(nullptr);
    Key(x, m_window, XK_F4, true);
    XCloseDisplay(x);
    EXPECT_TRUE(RunUntil([&] { return !IsWindow(m_frame); })) << "Alt+F4 closed the frame";
    EXPECT_EQ(Count(WM_CLOSE, m_frame), 1u);
    EXPECT_TRUE(RunUntil([&] { return !StillShown(m_window); }));
}

// A frame whose bar lies near the bottom of the screen: Alt and F opens
// File above its title, the bar left uncovered, and Down, Return choose
// from it.
TEST_P(MenusUnderAManager, AMenuNearTheBottomOpensAboveItsTitle)
{
    const int screen = GetSystemMetrics(SM_CYSCREEN);
    SetWindowPos(m_frame, nullptr, 40, screen - 60, 360, 130, SWP_NOZORDER); // partly off the screen
    ASSERT_TRUE(ShownWhereItIs(m_x, m_frame, [&](const std::function<bool()>& done) { return RunUntil(done); }));
    POINT client = {0, 0};
    ClientToScreen(m_frame, &client);
    const int barTop = client.y - GetSystemMetrics(SM_CYMENU);
    std::atomic<bool> shownAbove = false;
    std::thread person(
        [&]
        {
            ::Display* x = XOpenDisplay(nullptr);
            Key(x, m_window, XK_f, true);
            if (::Window popup = FindShownPopup())
            {
                const RECT rect = ShownRect(x, popup);
                shownAbove = rect.bottom == barTop && rect.top >= 0;
                KeepScreen(x, Name("menu-near-bottom"));
            }
            Key(x, m_window, XK_Down);
            Key(x, m_window, XK_Return);
            XCloseDisplay(x);
        });
    EXPECT_TRUE(RunUntil([&] { return GotCommand(m_frame, 102); })) << "Close chosen";
    person.join();
    EXPECT_TRUE(shownAbove) << "File showed above its title, its bottom at the bar's top";
    DestroyWindow(m_frame);
}

// A frame too narrow for its bar, as the person may size it: "File Markup
// Vi" shows. Alt and H drops Help, whose title the frame cuts off whole,
// from the frame's edge below the bar, not where the title would lie on a
// wider bar; a click on what shows of View drops View below its title; a
// click beside the frame, where Help's title would lie, closes the menu and
// drops none. With the frame past the screen's right edge every menu opens
// on the screen.
TEST_P(MenusUnderAManager, AMenuWhoseTitleTheFrameCutsOffOpensAtItsEdge)
{
    HMENU bar = CreateMenu();
    const char* titles[] = {"&File", "&Markup", "&View", "&Help"};
    for (UINT i = 0; i < 4; ++i)
    {
        HMENU menu = CreatePopupMenu();
        AppendMenuA(menu, MF_STRING, 100 * (i + 1) + 1, "&First");
        AppendMenuA(menu, MF_STRING, 100 * (i + 1) + 2, "&Second");
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(menu), titles[i]);
    }
    HMENU old = GetMenu(m_frame);
    SetMenu(m_frame, bar);
    DestroyMenu(old);
    const auto until = [&](const std::function<bool()>& done) { return RunUntil(done); };
    SetWindowPos(m_frame, nullptr, 40, 40, 116, 260, SWP_NOZORDER);
    ASSERT_TRUE(ShownWhereItIs(m_x, m_frame, until));
    POINT corner = {0, 0};
    ClientToScreen(m_frame, &corner);
    RECT client;
    GetClientRect(m_frame, &client);
    const int barEnd = corner.x + client.right;
    RECT view;
    RECT help;
    ASSERT_TRUE(GetMenuItemRect(m_frame, bar, 2, &view));
    ASSERT_TRUE(GetMenuItemRect(m_frame, bar, 3, &help));
    ASSERT_LT(view.left, barEnd) << "some of View shows";
    ASSERT_GT(view.right, barEnd) << "not all";
    ASSERT_GE(help.left, barEnd) << "Help is cut off whole";

    // The menu loops the person has seen end, counted on the program's side.
    std::atomic<int> ended = 0;
    std::atomic<int> helpDropped = 0;
    CurrentHook() = [&](HWND hwnd, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT>
    {
        if (hwnd == m_frame && message == WM_EXITMENULOOP)
            ++ended;
        if (hwnd == m_frame && message == WM_INITMENUPOPUP && reinterpret_cast<HMENU>(wParam) == GetSubMenu(bar, 3))
            ++helpDropped;
        return std::nullopt;
    };
    const auto waitForEnd = [&](int count)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (ended < count && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return ended >= count;
    };
    // The menu shown now, once the one before has left the screen.
    const auto nextPopup = [](::Window before)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (before != 0 && StillShown(before) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return FindShownPopup();
    };
    RECT byKeys = {};
    RECT byClick = {};
    bool closedBeside = false;
    std::atomic<bool> done = false;
    std::thread person(
        [&]
        {
            ::Display* x = XOpenDisplay(nullptr);
            Key(x, m_window, XK_h, true);
            ::Window popup = nextPopup(0);
            if (popup != 0)
            {
                byKeys = ShownRect(x, popup);
                KeepScreen(x, Name("cut-off-title-by-keys"));
            }
            Key(x, m_window, XK_Return);
            waitForEnd(1);
            const int middle = (view.top + view.bottom) / 2;
            SendButton(x, m_window, ButtonPress, barEnd - 3, middle);
            SendButton(x, m_window, ButtonRelease, barEnd - 3, middle);
            popup = nextPopup(popup);
            if (popup != 0)
            {
                byClick = ShownRect(x, popup);
                KeepScreen(x, Name("cut-off-title-by-click"));
                SendButton(x, popup, ButtonPress, (help.left + help.right) / 2, middle);
                SendButton(x, popup, ButtonRelease, (help.left + help.right) / 2, middle);
            }
            closedBeside = waitForEnd(2);
            // Whatever the click opened instead is closed.
            if (ended < 2)
            {
                Key(x, m_window, XK_Escape);
                Key(x, m_window, XK_Escape);
                waitForEnd(2);
            }
            XCloseDisplay(x);
            done = true;
        });
    EXPECT_TRUE(RunUntil([&] { return done.load(); }, std::chrono::seconds(60)));
    person.join();
    EXPECT_TRUE(GotCommand(m_frame, 401)) << "Help's first item chosen";
    EXPECT_EQ(byKeys.right, barEnd) << "Help by the keys ends at the frame's edge";
    EXPECT_EQ(byKeys.top, corner.y) << "below the bar";
    EXPECT_EQ(byClick.left, view.left) << "View below its title";
    EXPECT_EQ(byClick.top, corner.y);
    EXPECT_TRUE(closedBeside) << "the click beside the frame closed View's menu";
    EXPECT_EQ(helpDropped, 1) << "and dropped no Help";

    // Past the screen's right edge.
    const int screen = GetSystemMetrics(SM_CXSCREEN);
    SetWindowPos(m_frame, nullptr, screen - 70, 40, 116, 260, SWP_NOZORDER);
    ASSERT_TRUE(ShownWhereItIs(m_x, m_frame, until));
    const KeySym letters[] = {XK_f, XK_m, XK_v, XK_h};
    std::vector<RECT> shown(4);
    done = false;
    ended = 0;
    std::thread edge(
        [&]
        {
            ::Display* x = XOpenDisplay(nullptr);
            ::Window popup = 0;
            for (size_t i = 0; i < 4; ++i)
            {
                Key(x, m_window, letters[i], true);
                popup = nextPopup(popup);
                if (popup != 0)
                    shown[i] = ShownRect(x, popup);
                if (i == 3)
                    KeepScreen(x, Name("cut-off-title-at-the-screen-edge"));
                Key(x, m_window, XK_Escape);
                Key(x, m_window, XK_Escape);
                waitForEnd(static_cast<int>(i) + 1);
            }
            XCloseDisplay(x);
            done = true;
        });
    EXPECT_TRUE(RunUntil([&] { return done.load(); }, std::chrono::seconds(60)));
    edge.join();
    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(titles[i]);
        EXPECT_GT(shown[i].right, shown[i].left) << "the menu showed";
        EXPECT_GE(shown[i].left, 0);
        EXPECT_LE(shown[i].right, screen) << "on the screen";
    }
    CurrentHook() = nullptr;
    DestroyWindow(m_frame);
}

INSTANTIATE_TEST_SUITE_P(Managers, MenusUnderAManager, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info)
                         { return std::string(info.param ? "Twm" : "NoWindowManager"); });

} // namespace
} // namespace displaytest
