/*
 * Checks the core window layer. The areas covered are the messages of creating and destroying
 * windows, creation refused by the procedure, class registration, client area by style,
 * coordinates across nested windows, window longs, subclassing and superclassing, parents, owners
 * and z-order with owner cycles refused, window text, move and size messages, visibility,
 * disabling, and where focus and activation go when a window is destroyed. Windows of
 * RecordingClass put each message they receive into Log(), which Messages() reduces to message
 * numbers. CurrentHook() lets a test see or answer messages before the usual handling. Popup and
 * Child create windows of that class.
 */
#include "user_test_support.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

using namespace usertest;

namespace
{

class UserWindow : public UserTest
{
};

TEST_F(UserWindow, CreateSendsItsMessagesInOrderAndTellsTheParent)
{
    HWND parent = CreateWindowExA(0, RecordingClass(), "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300,
                                  200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    // Creating a visible top-level window sends NCCREATE, CREATE, SIZE and MOVE. Because of
    // WS_VISIBLE, the showing messages follow.
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW,
                                             WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}));
    Log().clear();

    HWND child = Child(parent, 5, 5, 50, 40);
    ASSERT_NE(child, nullptr);
    // For a child, the parent is told with WM_PARENTNOTIFY after the child's MOVE and before the
    // child is shown.
    std::vector<std::pair<HWND, UINT>> expected = {{child, WM_NCCREATE},
                                                   {child, WM_CREATE},
                                                   {child, WM_SIZE},
                                                   {child, WM_MOVE},
                                                   {parent, WM_PARENTNOTIFY},
                                                   {child, WM_SHOWWINDOW},
                                                   {child, WM_WINDOWPOSCHANGING},
                                                   {child, WM_WINDOWPOSCHANGED}};
    ASSERT_EQ(Log().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(Log()[i].hwnd, expected[i].first) << i;
        EXPECT_EQ(Log()[i].message, expected[i].second) << i;
    }
    // The low word is WM_CREATE and the high word the child's id. That id is 1 here, as this
    // expectation requires.
    EXPECT_EQ(Log()[4].wParam, MAKEWPARAM(WM_CREATE, 1));
    EXPECT_EQ(Log()[4].lParam, reinterpret_cast<LPARAM>(child));
    // The child has no frame, so WM_SIZE carries its full 50 by 40. WM_MOVE carries its 5,5 offset
    // within the parent.
    EXPECT_EQ(Log()[2].lParam, MAKELPARAM(50, 40));
    EXPECT_EQ(Log()[3].lParam, MAKELPARAM(5, 5));
}

TEST_F(UserWindow, DestroyReachesChildrenBeforeTheParentIsGone)
{
    HWND parent = Popup(0, 0, 100, 100);
    HWND first = Child(parent, 0, 0, 10, 10, WS_VISIBLE, 1);
    HWND grandChild = Child(first, 0, 0, 5, 5, WS_VISIBLE, 3);
    HWND second = Child(parent, 20, 0, 10, 10, WS_VISIBLE, 2);
    bool childrenAliveDuringParentDestroy = false;
    CurrentHook() = [&](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT>
    {
        if (hwnd == parent && message == WM_DESTROY)
        {
            // This is checked inside the parent's WM_DESTROY, which comes before any child is torn
            // down.
            childrenAliveDuringParentDestroy = IsWindow(first) && IsWindow(second) && IsWindow(grandChild);
        }
        return std::nullopt;
    };
    Log().clear();

    EXPECT_TRUE(DestroyWindow(parent));

    // Children are ordered top of the z-order first: the one made first.
    std::vector<std::pair<HWND, UINT>> expected = {
        {parent, WM_DESTROY},       {first, WM_DESTROY},   {grandChild, WM_DESTROY},  {second, WM_DESTROY},
        {grandChild, WM_NCDESTROY}, {first, WM_NCDESTROY}, {second, WM_NCDESTROY}, {parent, WM_NCDESTROY}};
    ASSERT_EQ(Log().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(Log()[i].hwnd, expected[i].first) << i;
        EXPECT_EQ(Log()[i].message, expected[i].second) << i;
    }
    EXPECT_TRUE(childrenAliveDuringParentDestroy);
    for (HWND hwnd : {parent, first, second, grandChild})
    {
        EXPECT_FALSE(IsWindow(hwnd));
    }
    // The handle is gone, so a second destroy fails.
    EXPECT_FALSE(DestroyWindow(parent));
}

TEST_F(UserWindow, DestroyingAChildNotifiesTheParentAndUnlinksIt)
{
    HWND parent = Popup(0, 0, 100, 100);
    HWND child = Child(parent, 0, 0, 10, 10, WS_VISIBLE, 7);
    Log().clear();
    EXPECT_TRUE(DestroyWindow(child));
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_PARENTNOTIFY, WM_DESTROY, WM_NCDESTROY}));
    // The parent hears of the child before the child's own WM_DESTROY. The high word carries id 7,
    // passed to Child above.
    EXPECT_EQ(Log()[0].wParam, MAKEWPARAM(WM_DESTROY, 7));
    EXPECT_EQ(GetWindow(parent, GW_CHILD), nullptr);
    EXPECT_TRUE(IsWindow(parent));
}

TEST_F(UserWindow, CreationRefusedByTheWindowProcedure)
{
    struct Case
    {
        UINT refusingMessage;
        LRESULT refusal;
        std::vector<UINT> expected;
    };
    // Refusing WM_NCCREATE with FALSE ends creation without WM_DESTROY. Refusing WM_CREATE with -1
    // also sends WM_DESTROY before WM_NCDESTROY.
    const Case cases[] = {
        {WM_NCCREATE, FALSE, {WM_NCCREATE, WM_NCDESTROY}},
        {WM_CREATE, -1, {WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
    };
    for (const Case& c : cases)
    {
        Log().clear();
        // The hook captures c by reference and is replaced on each pass, so it always refuses the
        // current case's message.
        CurrentHook() = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT>
        {
            if (message == c.refusingMessage)
            {
                return c.refusal;
            }
            return std::nullopt;
        };
        EXPECT_EQ(Popup(0, 0, 10, 10), nullptr);
        EXPECT_EQ(Messages(), c.expected) << c.refusingMessage;
        // The failed window still logged messages, so the handle it had can be read from the first
        // event. That handle must no longer be a window.
        HWND made = Log().front().hwnd;
        EXPECT_FALSE(IsWindow(made));
    }
}

TEST_F(UserWindow, CreateStructCarriesTheArgumentsWhileTheWindowIsStillHidden)
{
    int parameter = 0;
    CREATESTRUCTA seen = {};
    LONG styleDuringCreate = 0;
    std::string title;
    CurrentHook() = [&](HWND hwnd, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT>
    {
        if (message == WM_CREATE)
        {
            // The structure is copied here because it lives only for the duration of the WM_CREATE
            // call.
            seen = *reinterpret_cast<CREATESTRUCTA*>(lParam);
            styleDuringCreate = GetWindowLongA(hwnd, GWL_STYLE);
            char text[32];
            GetWindowTextA(hwnd, text, sizeof text);
            title = text;
        }
        return std::nullopt;
    };
    HWND hwnd = CreateWindowExA(WS_EX_TOOLWINDOW, RecordingClass(), "Title", WS_POPUP | WS_VISIBLE, 3, 4, 30,
                                40, nullptr, nullptr, nullptr, &parameter);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(seen.lpCreateParams, &parameter);
    EXPECT_EQ(seen.x, 3);
    EXPECT_EQ(seen.y, 4);
    EXPECT_EQ(seen.cx, 30);
    EXPECT_EQ(seen.cy, 40);
    EXPECT_EQ(static_cast<DWORD>(seen.style), WS_POPUP | WS_VISIBLE);
    EXPECT_EQ(seen.dwExStyle, static_cast<DWORD>(WS_EX_TOOLWINDOW));
    // WS_VISIBLE is in the requested style but not yet in the window's style during WM_CREATE. It
    // takes effect after creation.
    EXPECT_EQ(static_cast<DWORD>(styleDuringCreate) & WS_VISIBLE, 0u);
    EXPECT_EQ(title, "Title");
    EXPECT_TRUE(IsWindowVisible(hwnd));
}

TEST_F(UserWindow, UnknownClassAndChildWithoutParentAreRefused)
{
    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(Child(nullptr, 0, 0, 1, 1), nullptr);
    // A handle that names no window cannot be a parent.
    EXPECT_EQ(Child(reinterpret_cast<HWND>(0x1234), 0, 0, 1, 1), nullptr);
}

TEST_F(UserWindow, ClassRegistration)
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = RecordingProc;
    windowClass.lpszClassName = "RegistrationTest";
    ATOM atom = RegisterClassA(&windowClass);
    ASSERT_NE(atom, 0);
    EXPECT_EQ(RegisterClassA(&windowClass), 0) << "a second registration of one name";

    HWND byAtom =
        CreateWindowExA(0, MAKEINTATOM(atom), "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(byAtom, nullptr);
    char name[64];
    // 16 is the length of "RegistrationTest" without its terminating NUL.
    EXPECT_EQ(GetClassNameA(byAtom, name, sizeof name), 16);
    EXPECT_STREQ(name, "RegistrationTest");
    // The name is given in lower case, so finding the class ignores case. The refusal comes only
    // from the window still alive.
    EXPECT_FALSE(UnregisterClassA("registrationtest", nullptr)) << "a window of the class still lives";
    DestroyWindow(byAtom);
    EXPECT_TRUE(UnregisterClassA("registrationtest", nullptr));

    WNDCLASSEXA extended = {};
    // A WNDCLASSEXA whose cbSize is one byte short is refused.
    extended.cbSize = sizeof extended - 1;
    extended.lpfnWndProc = RecordingProc;
    extended.lpszClassName = "RegistrationTestEx";
    EXPECT_EQ(RegisterClassExA(&extended), 0);
    extended.cbSize = sizeof extended;
    EXPECT_NE(RegisterClassExA(&extended), 0);
    EXPECT_TRUE(UnregisterClassA("RegistrationTestEx", nullptr));
}

TEST_F(UserWindow, ClientAreaLeavesOutTheFrameOfEachStyle)
{
    struct Case
    {
        DWORD style;
        DWORD exStyle;
        int clientWidth;
        int clientHeight;
    };
    // Each frame part takes its width from both sides. WS_BORDER takes 1 per side, giving 200 - 2
    // = 198 by 100 - 2 = 98. The scroll bars take 16 each, giving 184 by 84, and WS_EX_CLIENTEDGE
    // gives 196 by 96. The captioned rows also lose 19 from the height.
    const Case cases[] = {
        {WS_POPUP, 0, 200, 100},
        {WS_POPUP | WS_BORDER, 0, 198, 98},
        {WS_OVERLAPPEDWINDOW, 0, 192, 100 - 8 - 19},
        {WS_POPUP | WS_CAPTION, 0, 194, 100 - 6 - 19},
        {WS_OVERLAPPED, 0, 194, 100 - 6 - 19}, // always gets a caption
        {WS_POPUP | WS_VSCROLL | WS_HSCROLL, 0, 184, 84},
        {WS_POPUP, WS_EX_CLIENTEDGE, 196, 96},
    };
    for (const Case& c : cases)
    {
        HWND hwnd = CreateWindowExA(c.exStyle, RecordingClass(), "", c.style, 0, 0, 200, 100, nullptr,
                                    nullptr, nullptr, nullptr);
        ASSERT_NE(hwnd, nullptr);
        RECT client;
        ASSERT_TRUE(GetClientRect(hwnd, &client));
        EXPECT_EQ(client.left, 0);
        EXPECT_EQ(client.top, 0);
        EXPECT_EQ(client.right, c.clientWidth) << std::hex << c.style;
        EXPECT_EQ(client.bottom, c.clientHeight) << std::hex << c.style;
        StandInSurface surface;
        // The window's surface must be exactly the size of its client area.
        ASSERT_TRUE(StandInWindowSurface(hwnd, &surface));
        EXPECT_EQ(surface.width, c.clientWidth);
        EXPECT_EQ(surface.height, c.clientHeight);

        // AdjustWindowRectEx does not count scroll bars, so only the other styles must turn the
        // client size back into 200 by 100.
        if (!(c.style & (WS_VSCROLL | WS_HSCROLL)))
        {
            RECT adjusted = client;
            AdjustWindowRectEx(&adjusted, GetWindowLongA(hwnd, GWL_STYLE), FALSE,
                               GetWindowLongA(hwnd, GWL_EXSTYLE));
            EXPECT_EQ(adjusted.right - adjusted.left, 200);
            EXPECT_EQ(adjusted.bottom - adjusted.top, 100);
        }
        DestroyWindow(hwnd);
    }
}

TEST_F(UserWindow, CoordinatesAcrossNestedWindows)
{
    // The parent's 1-pixel border puts its client origin at 101,51 on screen.
    HWND parent = Popup(100, 50, 200, 200, WS_VISIBLE | WS_BORDER);
    HWND child = Child(parent, 10, 20, 50, 50);

    RECT rect;
    GetWindowRect(child, &rect);
    // The child sits at 101 + 10 = 111 and 51 + 20 = 71, and its 50 by 50 size gives a right of
    // 161 and a bottom of 121.
    EXPECT_EQ(rect.left, 111);
    EXPECT_EQ(rect.top, 71);
    EXPECT_EQ(rect.right, 161);
    EXPECT_EQ(rect.bottom, 121);

    POINT point = {1, 2};
    ClientToScreen(child, &point);
    // Point 1,2 in the child becomes 111 + 1 = 112 and 71 + 2 = 73 on screen. In the parent's
    // client area that is 112 - 101 = 11 and 73 - 51 = 22.
    EXPECT_EQ(point.x, 112);
    EXPECT_EQ(point.y, 73);
    ScreenToClient(parent, &point);
    EXPECT_EQ(point.x, 11);
    EXPECT_EQ(point.y, 22);

    POINT points[2] = {{0, 0}, {5, 5}};
    // From the child to the parent, each point moves by the child's 10,20 offset.
    MapWindowPoints(child, parent, points, 2);
    EXPECT_EQ(points[0].x, 10);
    EXPECT_EQ(points[0].y, 20);
    EXPECT_EQ(points[1].x, 15);
    EXPECT_EQ(points[1].y, 25);

    EXPECT_EQ(WindowFromPoint({112, 73}), child);
    // 105,55 is inside the parent's client area but left of and above the child. 5,5 lies outside
    // every window of the test.
    EXPECT_EQ(WindowFromPoint({105, 55}), parent);
    EXPECT_EQ(WindowFromPoint({5, 5}), nullptr);
}

TEST_F(UserWindow, WindowLongsReadBackWhatWasSet)
{
    HWND hwnd = Popup(0, 0, 10, 10);
    struct Case
    {
        int index;
        LONG_PTR value;
    };
    // Indexes 0 and 8 are the window's extra bytes. A LONG_PTR at 8 covers bytes 8 to 15, and the
    // expectations put the end of the extra bytes at 16.
    const Case cases[] = {
        {GWLP_USERDATA, 0x12345678}, {GWLP_ID, 42}, {GWL_EXSTYLE, WS_EX_TOOLWINDOW}, {0, -5}, {8, 77},
    };
    for (const Case& c : cases)
    {
        SetWindowLongPtrA(hwnd, c.index, c.value);
        EXPECT_EQ(GetWindowLongPtrA(hwnd, c.index), c.value) << c.index;
    }
    // 77 fits in the low half, so the 32-bit long at 12 reads 0.
    EXPECT_EQ(GetWindowLongA(hwnd, 12), 0) << "the upper half of the long at 8";
    EXPECT_EQ(GetWindowLongA(hwnd, 16), 0) << "past the extra bytes";
    // A 32-bit long at 14 would run past byte 16, so the write is refused and bytes 14 and 15, the
    // upper half of the long at 12, stay 0.
    EXPECT_EQ(SetWindowLongA(hwnd, 14, 1), 0);
    EXPECT_EQ(GetWindowLongA(hwnd, 12), 0) << "a write that would not fit is refused";

    Log().clear();
    LONG old = SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_VISIBLE | WS_BORDER));
    // SetWindowLongA returns the style as it was before the change, and the window hears of the
    // change before and after it.
    EXPECT_EQ(static_cast<DWORD>(old), WS_POPUP | WS_VISIBLE);
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_STYLECHANGING, WM_STYLECHANGED}));
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)), WS_POPUP | WS_VISIBLE | WS_BORDER);
}

// Records each message SubclassProc sees. The test clears it before it installs the procedure.
std::vector<UINT>& Subclassed()
{
    static std::vector<UINT> seen;
    return seen;
}
// The procedure that SubclassProc forwards to. The test sets it from SetWindowLongPtrA's return
// before any message reaches SubclassProc.
WNDPROC g_original = nullptr;

LRESULT CALLBACK SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Subclassed().push_back(message);
    // WM_USER+1 is answered here and never reaches the original procedure, so only WM_USER+2 shows
    // in Log().
    if (message == WM_USER + 1)
    {
        return 99;
    }
    return CallWindowProcA(g_original, hwnd, message, wParam, lParam);
}

TEST_F(UserWindow, SubclassingThroughTheWindowProcedureLong)
{
    HWND hwnd = Popup(0, 0, 10, 10);
    Subclassed().clear();
    g_original = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassProc)));
    EXPECT_EQ(g_original, &RecordingProc);
    Log().clear();
    EXPECT_EQ(SendMessageA(hwnd, WM_USER + 1, 0, 0), 99);
    EXPECT_EQ(SendMessageA(hwnd, WM_USER + 2, 0, 0), 0);
    EXPECT_EQ(Subclassed(), (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_USER + 2}));
}

TEST_F(UserWindow, ParentsOwnersAndZOrder)
{
    HWND top = Popup(0, 0, 100, 100);
    HWND a = Child(top, 0, 0, 10, 10, WS_VISIBLE, 1);
    HWND b = Child(top, 0, 0, 10, 10, WS_VISIBLE, 2);
    // The given parent is the child a, but a popup's owner becomes a's root, top.
    HWND owned = CreateWindowExA(0, RecordingClass(), "", WS_POPUP, 0, 0, 5, 5, a, nullptr, nullptr, nullptr);
    HWND overlapped =
        CreateWindowExA(0, RecordingClass(), "", WS_OVERLAPPED, 0, 0, 50, 50, top, nullptr, nullptr, nullptr);

    EXPECT_EQ(GetParent(a), top);
    EXPECT_EQ(GetParent(top), nullptr);
    EXPECT_EQ(GetParent(owned), top) << "a pop-up's parent is its owner, the root of the given window";
    EXPECT_EQ(GetWindow(owned, GW_OWNER), top);
    // GetParent returns the owner only for WS_POPUP windows. This overlapped window is owned by
    // top, as its destruction below shows, but has no parent.
    EXPECT_EQ(GetParent(overlapped), nullptr);
    EXPECT_EQ(GetAncestor(a, GA_ROOT), top);
    EXPECT_TRUE(IsChild(top, a));
    EXPECT_FALSE(IsChild(a, top));

    EXPECT_EQ(GetWindow(top, GW_CHILD), a) << "new children go below their siblings: creation order";
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
    EXPECT_EQ(GetWindow(b, GW_HWNDPREV), a);
    EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), nullptr);
    // HWND_TOP moves b above a, so b becomes the first child.
    SetWindowPos(b, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(top, GW_CHILD), b);
    EXPECT_EQ(GetDlgItem(top, 2), b);
    EXPECT_EQ(GetDlgCtrlID(b), 2);

    // SetParent returns the old parent. b now lies under a and is still a descendant of top.
    EXPECT_EQ(SetParent(b, a), top);
    EXPECT_EQ(GetParent(b), a);
    EXPECT_TRUE(IsChild(top, b));
    // b is now a's child, so putting a under b would create a cycle.
    EXPECT_EQ(SetParent(a, b), nullptr) << "a window cannot move under its own child";

    DestroyWindow(top);
    EXPECT_FALSE(IsWindow(owned)) << "owned windows go with their owner";
    EXPECT_FALSE(IsWindow(overlapped));
}

// The top-level windows of the test among all, the top first.
std::vector<HWND> ZOrderOf(const std::vector<HWND>& windows)
{
    std::vector<HWND> order;
    for (HWND hwnd = GetTopWindow(nullptr); hwnd != nullptr; hwnd = GetWindow(hwnd, GW_HWNDNEXT))
    {
        if (std::find(windows.begin(), windows.end(), hwnd) != windows.end())
        {
            order.push_back(hwnd);
        }
    }
    return order;
}

// An owned window stays above its owner however either is moved in the
// z-order, as a dialog over its frame: the owner brought to the top takes
// the windows it owns (and theirs) up with it in their order, an owned one
// sent to the bottom stops just above its owner, and a point where they
// overlap is the owned window's.
TEST_F(UserWindow, OwnedWindowsStayAboveTheirOwner)
{
    HWND owner = CreateWindowExA(0, RecordingClass(), "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400,
                                 300, nullptr, nullptr, nullptr, nullptr);
    auto owned = [&](HWND by, int x)
    {
        return CreateWindowExA(0, RecordingClass(), "Dialog", WS_POPUP | WS_CAPTION | WS_VISIBLE, x, 50, 100,
                               80, by, nullptr, nullptr, nullptr);
    };
    HWND first = owned(owner, 20);
    HWND second = owned(owner, 140);
    HWND box = owned(second, 160);
    HWND other = Popup(260, 50, 100, 80);
    const std::vector<HWND> all = {owner, first, second, box, other};
    // Each new window starts above the ones before it, so the order is the reverse of creation.
    ASSERT_EQ(ZOrderOf(all), (std::vector<HWND>{other, box, second, first, owner}));

    struct Case
    {
        const char* name;
        std::function<void()> move;
        std::vector<HWND> order;
    } cases[] = {
        {"the owner brought to the top",
         [&] { BringWindowToTop(owner); },
         {box, second, first, owner, other}},
        {"an owned one sent to the bottom",
         [&] { SetWindowPos(first, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE); },
         {box, second, first, owner, other}},
        {"another window brought to the top",
         [&] { BringWindowToTop(other); },
         {other, box, second, first, owner}},
        {"the owner of the box brought to the top",
         [&] { BringWindowToTop(second); },
         {box, second, other, first, owner}},
        {"the owner brought to the top again",
         [&] { BringWindowToTop(owner); },
         {box, second, first, owner, other}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.move();
        EXPECT_EQ(ZOrderOf(all), c.order);
    }
    // first covers x 20 to 120 and y 50 to 130 above owner. At 200,100, box (x 160 to 260) lies
    // above second (x 140 to 240).
    EXPECT_EQ(WindowFromPoint({60, 100}), first);
    EXPECT_EQ(WindowFromPoint({200, 100}), box);

    // An owner that would make owners go round (the frame owned by the box
    // it owns through another, or by itself) is refused, so the z-order,
    // the root owner and destroying each come to an end.
    const struct
    {
        HWND window;
        HWND by;
        HWND was;
    } refused[] = {{owner, box, nullptr}, {owner, owner, nullptr}, {second, box, owner}};
    for (const auto& r : refused)
    {
        SetLastError(0);
        EXPECT_EQ(SetWindowLongPtrA(r.window, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(r.by)),
                  reinterpret_cast<LONG_PTR>(r.was));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        EXPECT_EQ(GetWindow(r.window, GW_OWNER), r.was);
    }
    // The root owner is still found after the refused changes.
    EXPECT_EQ(GetAncestor(box, GA_ROOTOWNER), owner);
    EXPECT_TRUE(BringWindowToTop(owner));
    // After the refusals, bringing the owner to the top still lists each window once.
    EXPECT_EQ(ZOrderOf(all).size(), all.size());
    SetWindowLongPtrA(owner, GWLP_HWNDPARENT, 0);
    DestroyWindow(owner);
    DestroyWindow(other);
}

TEST_F(UserWindow, WindowText)
{
    HWND hwnd = Popup(0, 0, 10, 10);
    // The Popup helper gives a title of 5 characters, as this expectation requires.
    EXPECT_EQ(GetWindowTextLengthA(hwnd), 5);
    EXPECT_TRUE(SetWindowTextA(hwnd, "a longer title"));
    char buffer[8];
    // An 8-byte buffer takes 7 characters and the NUL, so the text is cut to "a longe" while the
    // full length stays 14.
    EXPECT_EQ(GetWindowTextA(hwnd, buffer, sizeof buffer), 7);
    EXPECT_STREQ(buffer, "a longe");
    EXPECT_EQ(GetWindowTextLengthA(hwnd), 14);
    EXPECT_EQ(GetWindowTextA(hwnd, buffer, 0), 0);
}

TEST_F(UserWindow, MovingAndSizingSendSizeAndMoveOnlyWhenTheyChange)
{
    struct Case
    {
        RECT to;
        std::vector<UINT> expected;
    };
    // Cases run in order from the popup at 10,10 sized 50 by 30. The first row asks for the same
    // rectangle and sends neither WM_SIZE nor WM_MOVE. The second changes only the place, the
    // third only the width (70 instead of 50), and the fourth both.
    const Case cases[] = {
        {{10, 10, 60, 40}, {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}},
        {{20, 15, 70, 45}, {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE}},
        {{20, 15, 90, 45}, {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_SIZE}},
        {{0, 0, 10, 10}, {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_SIZE, WM_MOVE}},
    };
    HWND hwnd = Popup(10, 10, 50, 30);
    for (const Case& c : cases)
    {
        Log().clear();
        EXPECT_TRUE(
            MoveWindow(hwnd, c.to.left, c.to.top, c.to.right - c.to.left, c.to.bottom - c.to.top, TRUE));
        EXPECT_EQ(Messages(), c.expected) << c.to.left << "," << c.to.top;
        RECT rect;
        GetWindowRect(hwnd, &rect);
        EXPECT_TRUE(EqualRect(&rect, &c.to));
        for (const Event& event : Log())
        {
            if (event.message == WM_SIZE)
            {
                EXPECT_EQ(event.lParam, MAKELPARAM(c.to.right - c.to.left, c.to.bottom - c.to.top));
            }
            if (event.message == WM_MOVE)
            {
                EXPECT_EQ(event.lParam, MAKELPARAM(c.to.left, c.to.top));
            }
        }
    }
}

TEST_F(UserWindow, WindowPosChangingMayAlterTheMove)
{
    HWND hwnd = Popup(0, 0, 50, 50);
    CurrentHook() = [](HWND, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT>
    {
        if (message == WM_WINDOWPOSCHANGING)
        {
            // The hook narrows the move while it is under way. Only the width is changed, so the
            // requested height of 80 stands.
            reinterpret_cast<WINDOWPOS*>(lParam)->cx = 20;
        }
        return std::nullopt;
    };
    SetWindowPos(hwnd, nullptr, 0, 0, 80, 80, SWP_NOMOVE | SWP_NOZORDER);
    RECT client;
    GetClientRect(hwnd, &client);
    // The popup has no frame, so the client area has the window's altered 20 by 80.
    EXPECT_EQ(client.right, 20);
    EXPECT_EQ(client.bottom, 80);
}

TEST_F(UserWindow, VisibilityFollowsTheAncestors)
{
    // A style of 0 leaves the popup hidden, and its child is then not visible either.
    HWND parent = Popup(0, 0, 100, 100, 0);
    HWND child = Child(parent, 0, 0, 10, 10);
    EXPECT_FALSE(IsWindowVisible(child)) << "the parent is hidden";
    // ShowWindow returns the previous visibility: FALSE here, TRUE for the second call.
    EXPECT_FALSE(ShowWindow(parent, SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(child));
    Log().clear();
    EXPECT_TRUE(ShowWindow(parent, SW_SHOW));
    EXPECT_TRUE(Log().empty()) << "showing a shown window sends nothing";
    EXPECT_TRUE(ShowWindow(child, SW_HIDE));
    EXPECT_EQ(Messages(child), (std::vector<UINT>{WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}));
    EXPECT_FALSE(IsWindowVisible(child));
    EXPECT_TRUE(IsWindowVisible(parent));
}

TEST_F(UserWindow, DisablingCancelsModesAndTakesTheFocus)
{
    HWND hwnd = Popup(0, 0, 10, 10);
    SetFocus(hwnd);
    SetCapture(hwnd);
    Log().clear();
    // EnableWindow returns whether the window was disabled before. The modes are cancelled before
    // WM_ENABLE, in the order checked next.
    EXPECT_FALSE(EnableWindow(hwnd, FALSE)) << "was enabled";
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_CANCELMODE, WM_CAPTURECHANGED, WM_KILLFOCUS, WM_ENABLE}));
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_FALSE(IsWindowEnabled(hwnd));
    EXPECT_TRUE(EnableWindow(hwnd, FALSE)) << "was disabled";
    EXPECT_TRUE(EnableWindow(hwnd, TRUE));
    EXPECT_TRUE(IsWindowEnabled(hwnd));
}

// A window destroyed while it or one of its children has the focus hands
// the focus to its top-level window; an active top-level window destroyed
// hands the activation to its owner, else to the thread's topmost window,
// and that window's keyboard comes back to the child that had it.
TEST_F(UserWindow, ADestroyedWindowHandsTheFocusAndTheActivationOn)
{
    enum class Gone
    {
        FocusedChild,
        ParentOfTheFocus,
        OwnedPopup,
        PopupWithoutOwner
    };
    struct Case
    {
        const char* name;
        Gone gone;
        // When true, focus comes back to view in the frame. When false, it goes to the frame
        // itself.
        bool viewKeepsIt; // else the frame has it
    } cases[] = {
        {"the focused child", Gone::FocusedChild, false},
        {"the parent of the focused child", Gone::ParentOfTheFocus, false},
        {"an owned pop-up", Gone::OwnedPopup, true},
        {"a pop-up without an owner", Gone::PopupWithoutOwner, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HWND frame = CreateWindowExA(0, RecordingClass(), "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400,
                                     300, nullptr, nullptr, nullptr, nullptr);
        HWND pane = Child(frame, 0, 0, 300, 200);
        HWND view = Child(pane, 0, 0, 200, 100);
        SetActiveWindow(frame);
        SetFocus(view);
        HWND gone = view;
        // Destroying pane also takes view, the focused window, with it.
        if (c.gone == Gone::ParentOfTheFocus)
        {
            gone = pane;
        }
        else if (c.gone == Gone::OwnedPopup || c.gone == Gone::PopupWithoutOwner)
        {
            // The popup takes activation and its field takes the focus, so destroying it must hand
            // both back.
            gone = CreateWindowExA(0, RecordingClass(), "Pop-up", WS_POPUP | WS_CAPTION | WS_VISIBLE, 20, 20, 100,
                                   80, c.gone == Gone::OwnedPopup ? frame : nullptr, nullptr, nullptr, nullptr);
            HWND field = Child(gone, 0, 0, 50, 20);
            SetActiveWindow(gone);
            SetFocus(field);
        }
        Log().clear();
        DestroyWindow(gone);
        EXPECT_EQ(GetActiveWindow(), frame);
        EXPECT_EQ(GetFocus(), c.viewKeepsIt ? view : frame);
        // The window that gets the focus hears WM_SETFOCUS exactly once.
        EXPECT_EQ(Count(WM_SETFOCUS, c.viewKeepsIt ? view : frame), 1u);
        DestroyWindow(frame);
        EXPECT_EQ(GetFocus(), nullptr) << "nothing left to take it";
        EXPECT_EQ(GetActiveWindow(), nullptr);
    }
}

TEST_F(UserWindow, RectangleHelpers)
{
    RECT a = {0, 0, 10, 10};
    RECT b = {5, 5, 15, 15};
    RECT r;
    // The overlap of a and b is 5,5 to 10,10.
    EXPECT_TRUE(IntersectRect(&r, &a, &b));
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.bottom, 10);
    EXPECT_TRUE(UnionRect(&r, &a, &b));
    EXPECT_EQ(r.right, 15);
    RECT far = {20, 20, 30, 30};
    // A and far do not overlap, so r is left empty.
    EXPECT_FALSE(IntersectRect(&r, &a, &far));
    EXPECT_TRUE(IsRectEmpty(&r));

    struct Case
    {
        RECT cut;
        RECT expected;
    };
    // SubtractRect shrinks the rectangle only when the cut spans a whole side. The left band
    // covers the full height up to x = 3, so 3,0,10,10 remains, while a hole inside leaves the
    // rectangle as it was.
    const Case cases[] = {
        {{0, 0, 10, 4}, {0, 4, 10, 10}},   // top band
        {{0, 6, 10, 12}, {0, 0, 10, 6}},   // bottom band
        {{-1, -1, 3, 11}, {3, 0, 10, 10}}, // left band
        {{2, 2, 4, 4}, {0, 0, 10, 10}},    // a hole leaves the rectangle
    };
    for (const Case& c : cases)
    {
        EXPECT_TRUE(SubtractRect(&r, &a, &c.cut));
        EXPECT_TRUE(EqualRect(&r, &c.expected))
            << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
    EXPECT_TRUE(PtInRect(&a, {0, 0}));
    // Right and bottom edges lie outside, so x = 10 misses a rectangle ending at 10.
    EXPECT_FALSE(PtInRect(&a, {10, 5})) << "right edge is outside";
}

} // namespace

namespace
{

// The base class's procedure, read from GetClassInfoExA before SuperProc replaces it in the copied
// record.
WNDPROC baseProc = nullptr;
// Counts WM_USER+3 messages passing through SuperProc. The test expects exactly one.
int superCalls = 0;

LRESULT CALLBACK SuperProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_USER + 3)
    {
        ++superCalls;
    }
    // Every message goes on to the base procedure, so the base still logs it.
    return CallWindowProcA(baseProc, hwnd, message, wParam, lParam);
}

TEST_F(UserWindow, SuperclassingFindingAndWindowStates)
{
    // A superclass made as a framework makes one: the base class's record
    // under a new name with a procedure that calls the base one.
    const char* base = RecordingClass(CS_DBLCLKS, nullptr, "SCCVIEWER");
    WNDCLASSEXA info = {};
    info.cbSize = sizeof info;
    // GetClassInfoExA returns the class atom as its result. The filled record is then reused, with
    // its style and instance, for the new class.
    ATOM atom = static_cast<ATOM>(GetClassInfoExA(nullptr, base, &info));
    EXPECT_NE(atom, 0);
    EXPECT_EQ(info.style, static_cast<UINT>(CS_DBLCLKS));
    baseProc = info.lpfnWndProc;
    info.lpfnWndProc = SuperProc;
    info.lpszClassName = "ATL:SCCVIEWER1";
    ASSERT_NE(RegisterClassExA(&info), 0);
    HWND viewer = CreateWindowExA(0, "ATL:SCCVIEWER1", "InsoWindow", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr,
                                  nullptr, nullptr, nullptr);
    Log().clear();
    SendMessageA(viewer, WM_USER + 3, 0, 0);
    EXPECT_EQ(superCalls, 1);
    // The message passed through SuperProc and was also logged once by the base procedure.
    EXPECT_EQ(Count(WM_USER + 3, viewer), 1u) << "the base procedure too";
    EXPECT_FALSE(GetClassInfoExA(nullptr, "NoSuchClass", &info));

    HWND frame = CreateWindowExA(0, RecordingClass(), "(Single Instance) - Keplan", WS_OVERLAPPEDWINDOW, 0, 0, 50,
                                 50, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(FindWindowA(nullptr, "(Single Instance) - Keplan"), frame);
    EXPECT_EQ(FindWindowA("ATL:SCCVIEWER1", nullptr), viewer);
    // FindWindowA matches the whole title, so a part of it finds nothing.
    EXPECT_EQ(FindWindowA(nullptr, "Keplan"), nullptr);

    // frame was created after viewer, so it is on top even though it is not visible.
    EXPECT_EQ(GetTopWindow(nullptr), frame);
    EXPECT_TRUE(BringWindowToTop(viewer));
    EXPECT_EQ(GetTopWindow(nullptr), viewer);

    EXPECT_FALSE(IsIconic(frame));
    ShowWindow(frame, SW_MINIMIZE);
    // Minimizing and restoring turn IsIconic on and off.
    EXPECT_TRUE(IsIconic(frame));
    ShowWindow(frame, SW_RESTORE);
    EXPECT_FALSE(IsIconic(frame));

    EXPECT_TRUE(WinHelpA(frame, "KeplanX.hlp", HELP_CONTEXT, 20001));
    // The one help request is read back with the file and the context number given to WinHelpA.
    ASSERT_EQ(StandInHelpRequests().size(), 1u);
    EXPECT_EQ(StandInHelpRequests()[0].file, "KeplanX.hlp");
    EXPECT_EQ(StandInHelpRequests()[0].data, 20001u);
}

} // namespace
