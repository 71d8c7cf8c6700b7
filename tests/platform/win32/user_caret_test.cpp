// The caret on the pixels of a window's picture: where it shows, how it
// blinks, moves, hides while its window paints and goes with the focus;
// and the fields that take typing showing it.

#include "user_test_support.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace usertest;

namespace
{

constexpr uint32_t kWhite = 0xFFFFFF;

// A window's picture and where its client area lies in it.
struct CShown
{
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels; // 0xRRGGBB, top row first
    POINT client = {0, 0};

    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

CShown PictureOf(HWND hwnd)
{
    CShown shown;
    HBITMAP picture = StandInWindowPicture(hwnd);
    DIBSECTION section = {};
    if (picture == nullptr || GetObjectA(picture, sizeof section, &section) != static_cast<int>(sizeof section))
        return shown;
    shown.width = section.dsBm.bmWidth;
    shown.height = section.dsBm.bmHeight;
    const auto* bits = static_cast<const uint32_t*>(section.dsBm.bmBits);
    for (int i = 0; i < shown.width * shown.height; ++i)
        shown.pixels.push_back(bits[i] & 0xFFFFFF);
    DeleteObject(picture);
    RECT window;
    GetWindowRect(hwnd, &window);
    POINT origin = {0, 0};
    ClientToScreen(hwnd, &origin);
    shown.client = {origin.x - window.left, origin.y - window.top};
    return shown;
}

// What the picture of a window shows over its client area that the window
// did not draw there: each client pixel that differs, with what it was
// changed by (picture XOR surface).
struct CMark
{
    POINT at;
    uint32_t change;
};

std::vector<CMark> MarksOn(HWND hwnd)
{
    std::vector<CMark> marks;
    const CShown shown = PictureOf(hwnd);
    StandInSurface surface;
    if (!StandInWindowSurface(hwnd, &surface) || surface.bits == nullptr)
        return marks;
    for (int y = 0; y < surface.height; ++y)
        for (int x = 0; x < surface.width; ++x)
        {
            const uint32_t drawn =
                static_cast<const uint32_t*>(surface.bits)[static_cast<size_t>(y) * (surface.stride / 4) + x] & 0xFFFFFF;
            const int px = shown.client.x + x;
            const int py = shown.client.y + y;
            if (px < shown.width && py < shown.height && shown.At(px, py) != drawn)
                marks.push_back({{x, y}, shown.At(px, py) ^ drawn});
        }
    return marks;
}

// The marks of a solid caret of the size at a client point: its rectangle
// inverted, nothing else.
testing::AssertionResult ShowsSolidCaret(HWND hwnd, POINT at, SIZE size)
{
    const std::vector<CMark> marks = MarksOn(hwnd);
    size_t inside = 0;
    for (const CMark& mark : marks)
    {
        const bool in = mark.at.x >= at.x && mark.at.x < at.x + size.cx && mark.at.y >= at.y &&
                        mark.at.y < at.y + size.cy;
        if (!in || mark.change != kWhite)
            return testing::AssertionFailure() << "a mark at (" << mark.at.x << ", " << mark.at.y << ") of "
                                               << std::hex << mark.change;
        ++inside;
    }
    if (inside != static_cast<size_t>(size.cx * size.cy))
        return testing::AssertionFailure() << inside << " pixels inverted at (" << at.x << ", " << at.y << ") for "
                                           << size.cx * size.cy;
    return testing::AssertionSuccess();
}

testing::AssertionResult ShowsNoCaret(HWND hwnd)
{
    const std::vector<CMark> marks = MarksOn(hwnd);
    if (!marks.empty())
        return testing::AssertionFailure() << marks.size() << " pixels marked, the first at (" << marks[0].at.x
                                           << ", " << marks[0].at.y << ")";
    return testing::AssertionSuccess();
}

class WhiteWindows : public UserTest
{
protected:
    void SetUp() override
    {
        UserTest::SetUp();
        m_white = CreateSolidBrush(RGB(255, 255, 255));
    }
    void TearDown() override
    {
        UserTest::TearDown();
        DeleteObject(m_white);
    }
    // A borderless window painted white, with the focus.
    HWND WhiteWindow(int x, int y)
    {
        HWND hwnd = Popup(x, y, 60, 40, WS_VISIBLE, RecordingClass(0, m_white, "WhiteRecorder"));
        SetFocus(hwnd);
        StandInPumpUntilIdle();
        return hwnd;
    }
    HBRUSH m_white = nullptr;
};

using UserCaret = WhiteWindows;
using UserListBox = WhiteWindows;

// The three shapes a caret is made with, each inverting its own pixels.
TEST_F(UserCaret, EachShapeInvertsItsPixelsOverThePicture)
{
    // A bitmap caret of 3 by 2, each pixel inverting what its bits say.
    const uint32_t bitmapBits[6] = {0xFFFFFF, 0x000000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000};
    struct Case
    {
        const char* name;
        std::function<HBITMAP()> make;
        SIZE asked;
        std::function<uint32_t(int x, int y)> change; // 0 outside the caret
    };
    const Case cases[] = {
        {"solid", [] { return HBITMAP(nullptr); }, {2, 10},
         [](int x, int y) { return x < 2 && y < 10 ? kWhite : 0u; }},
        {"grey", [] { return reinterpret_cast<HBITMAP>(1); }, {4, 4},
         [](int x, int y) { return x < 4 && y < 4 && (x + y) % 2 == 0 ? kWhite : 0u; }},
        {"bitmap",
         [&]
         {
             BITMAPINFO info = {};
             info.bmiHeader = {sizeof(BITMAPINFOHEADER), 3, -2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
             void* bits = nullptr;
             HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
             std::copy(std::begin(bitmapBits), std::end(bitmapBits), static_cast<uint32_t*>(bits));
             return bitmap;
         },
         {50, 50}, // a bitmap caret takes the bitmap's size
         [&](int x, int y) { return x < 3 && y < 2 ? bitmapBits[y * 3 + x] : 0u; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HWND hwnd = WhiteWindow(10, 10);
        HBITMAP shape = c.make();
        ASSERT_TRUE(CreateCaret(hwnd, shape, c.asked.cx, c.asked.cy));
        SetCaretPos(7, 5);
        EXPECT_TRUE(ShowsNoCaret(hwnd)) << "a new caret is hidden";
        ShowCaret(hwnd);
        std::vector<uint32_t> changes(60 * 40, 0);
        for (const CMark& mark : MarksOn(hwnd))
            changes[static_cast<size_t>(mark.at.y) * 60 + mark.at.x] = mark.change;
        int wrong = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x)
                wrong += changes[static_cast<size_t>(y) * 60 + x] !=
                         (x >= 7 && y >= 5 ? c.change(x - 7, y - 5) : 0u);
        EXPECT_EQ(wrong, 0);
        DestroyCaret();
        DestroyWindow(hwnd);
        if (shape != nullptr && shape != reinterpret_cast<HBITMAP>(1))
            DeleteObject(shape);
    }
}

// What the picture shows after each thing that happens to a caret: shown
// at once where it was put, blinking at the blink time from when it last
// showed or moved, hidden by the count of hides, gone with the focus.
TEST_F(UserCaret, ThePictureShowsTheCaretAsItStands)
{
    const DWORD blink = GetCaretBlinkTime();
    ASSERT_GT(blink, 0u);
    const SIZE size = {2, 12};
    struct Case
    {
        const char* name;
        std::function<void(HWND owner, HWND other)> act;
        bool shows;
        POINT at;
    };
    const Case cases[] = {
        {"shown", [](HWND, HWND) {}, true, {4, 3}},
        {"moved", [](HWND, HWND) { SetCaretPos(30, 20); }, true, {30, 20}},
        {"a blink later", [=](HWND, HWND) { StandInAdvanceClock(blink); }, false, {}},
        {"two blinks later", [=](HWND, HWND) { StandInAdvanceClock(2 * blink); }, true, {4, 3}},
        {"moved while blinked off",
         [=](HWND, HWND)
         {
             StandInAdvanceClock(blink + blink / 2);
             SetCaretPos(20, 10);
         },
         true, {20, 10}},
        {"moved, then a blink later",
         [=](HWND, HWND)
         {
             StandInAdvanceClock(blink / 2);
             SetCaretPos(20, 10);
             StandInAdvanceClock(blink - 1);
         },
         true, {20, 10}},
        {"hidden", [](HWND owner, HWND) { HideCaret(owner); }, false, {}},
        {"hidden twice, shown once",
         [](HWND owner, HWND)
         {
             HideCaret(owner);
             HideCaret(owner);
             ShowCaret(owner);
         },
         false, {}},
        {"hidden, shown again after a blink",
         [=](HWND owner, HWND)
         {
             HideCaret(owner);
             StandInAdvanceClock(blink);
             ShowCaret(owner);
         },
         true, {4, 3}},
        {"the focus went to another window", [](HWND, HWND other) { SetFocus(other); }, false, {}},
        {"the focus went away", [](HWND, HWND) { SetFocus(nullptr); }, false, {}},
        {"destroyed", [](HWND, HWND) { DestroyCaret(); }, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HWND other = WhiteWindow(100, 10);
        HWND owner = WhiteWindow(10, 10);
        ASSERT_TRUE(CreateCaret(owner, nullptr, size.cx, size.cy));
        SetCaretPos(4, 3);
        ShowCaret(owner);
        c.act(owner, other);
        if (c.shows)
            EXPECT_TRUE(ShowsSolidCaret(owner, c.at, size));
        else
            EXPECT_TRUE(ShowsNoCaret(owner));
        EXPECT_TRUE(ShowsNoCaret(other));
        DestroyCaret();
        DestroyWindow(owner);
        DestroyWindow(other);
    }
}

// A caret that its owner keeps through a focus change would tell the
// person that typing goes where it does not: it goes with the focus, after
// the owner had its say.
TEST_F(UserCaret, LosingTheFocusDestroysTheCaretAfterTheOwnerIsTold)
{
    HWND other = WhiteWindow(100, 10);
    HWND owner = WhiteWindow(10, 10);
    CreateCaret(owner, nullptr, 2, 12);
    ShowCaret(owner);
    bool existedAtKillFocus = false;
    CurrentHook() = [&](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT>
    {
        if (hwnd == owner && message == WM_KILLFOCUS)
            existedAtKillFocus = StandInGetCaret().exists;
        return std::nullopt;
    };
    SetFocus(other);
    EXPECT_TRUE(existedAtKillFocus);
    EXPECT_FALSE(StandInGetCaret().exists);
    // A caret the window that gets the focus makes as it does stays.
    CurrentHook() = [&](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT>
    {
        if (hwnd == owner && message == WM_SETFOCUS)
        {
            CreateCaret(owner, nullptr, 2, 12);
            ShowCaret(owner);
        }
        return std::nullopt;
    };
    SetFocus(owner);
    EXPECT_TRUE(StandInGetCaret().exists);
    EXPECT_TRUE(ShowsSolidCaret(owner, {0, 0}, {2, 12}));
}

// The window's paint never has the caret in its way, nor leaves it out
// after: the picture taken while it paints has none, the one after has it
// at its place, and the window's own pixels never hold it.
TEST_F(UserCaret, AWindowPaintsWithoutItsCaretAndShowsItAfter)
{
    HWND owner = WhiteWindow(10, 10);
    CreateCaret(owner, nullptr, 2, 12);
    SetCaretPos(8, 6);
    ShowCaret(owner);
    std::optional<testing::AssertionResult> whilePainting;
    CurrentHook() = [&](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT>
    {
        if (hwnd != owner || message != WM_PAINT)
            return std::nullopt;
        PAINTSTRUCT paint;
        HDC hdc = BeginPaint(hwnd, &paint);
        RECT all = {0, 0, 60, 40};
        FillRect(hdc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        whilePainting = ShowsNoCaret(hwnd);
        EndPaint(hwnd, &paint);
        return 0;
    };
    InvalidateRect(owner, nullptr, FALSE);
    StandInPumpUntilIdle();
    ASSERT_TRUE(whilePainting.has_value());
    EXPECT_TRUE(*whilePainting);
    EXPECT_TRUE(ShowsSolidCaret(owner, {8, 6}, {2, 12}));
    EXPECT_EQ(StandInWindowPixel(owner, 8, 6), RGB(255, 255, 255)) << "the caret is not in the window's pixels";
}

// A caret shows only over its owner's client area: not on its frame, nor
// on the parent beside it.
TEST_F(UserCaret, TheCaretIsCutAtItsOwnersClientArea)
{
    HWND parent = WhiteWindow(10, 10);
    HWND child = Child(parent, 10, 10, 30, 20, WS_VISIBLE | WS_BORDER, 1, RecordingClass(0, m_white, "WhiteRecorder"));
    SetFocus(child);
    StandInPumpUntilIdle();
    RECT client;
    GetClientRect(child, &client);
    CreateCaret(child, nullptr, 4, 30);
    SetCaretPos(client.right - 2, -5);
    const CShown before = PictureOf(parent);
    ShowCaret(child);
    const CShown after = PictureOf(parent);
    ASSERT_EQ(after.pixels.size(), before.pixels.size());
    // The child's client area starts inside its border; the caret's two
    // columns there are inverted, and nothing else.
    const RECT inside = {11 + client.right - 2, 11, 11 + client.right, 11 + client.bottom};
    int changed = 0;
    int wrong = 0;
    for (int y = 0; y < after.height; ++y)
        for (int x = 0; x < after.width; ++x)
        {
            const POINT at = {x, y};
            const uint32_t expected = before.At(x, y) ^ (PtInRect(&inside, at) ? kWhite : 0u);
            changed += after.At(x, y) != before.At(x, y);
            wrong += after.At(x, y) != expected;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(changed, 2 * client.bottom);
}

// A field that takes typing has the caret where typing goes while it has
// the focus, and none once the focus is elsewhere; a drop-down list marks
// its selected item instead.
TEST_F(UserCaret, AFieldWithTheFocusShowsWhereTypingGoes)
{
    struct Case
    {
        const char* className;
        DWORD style;
    };
    const Case cases[] = {
        {"EDIT", ES_AUTOHSCROLL | WS_BORDER},
        {"COMBOBOX", CBS_DROPDOWN},
        {"COMBOBOX", CBS_SIMPLE},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.className) + " " + std::to_string(c.style));
        HWND dialog = WhiteWindow(10, 10);
        MoveWindow(dialog, 10, 10, 200, 120, TRUE);
        HWND field = CreateWindowExA(0, c.className, "", WS_CHILD | WS_VISIBLE | c.style, 10, 10, 150, 100, dialog,
                                     reinterpret_cast<HMENU>(1), nullptr, nullptr);
        HWND button = CreateWindowExA(0, "BUTTON", "OK", WS_CHILD | WS_VISIBLE, 10, 90, 50, 20, dialog,
                                      reinterpret_cast<HMENU>(2), nullptr, nullptr);
        SetFocus(field);
        StandInPumpUntilIdle();
        StandInCaretState caret = StandInGetCaret();
        ASSERT_TRUE(caret.exists);
        EXPECT_EQ(caret.owner, field);
        EXPECT_TRUE(ShowsSolidCaret(field, caret.position, {caret.width, caret.height})) << "empty";
        const POINT empty = caret.position;
        StandInTypeText("ab");
        StandInPumpUntilIdle();
        caret = StandInGetCaret();
        EXPECT_GT(caret.position.x, empty.x + 4) << "after two letters";
        EXPECT_EQ(caret.position.y, empty.y);
        EXPECT_TRUE(ShowsSolidCaret(field, caret.position, {caret.width, caret.height})) << "after typing";
        SetFocus(button);
        StandInPumpUntilIdle();
        EXPECT_TRUE(ShowsNoCaret(field)) << "the focus went to a button";
        DestroyWindow(dialog);
    }
}

TEST_F(UserCaret, ADropDownListWithTheFocusShowsItsItemSelected)
{
    HWND dialog = WhiteWindow(10, 10);
    MoveWindow(dialog, 10, 10, 200, 120, TRUE);
    HWND list = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 10, 10, 150, 100, dialog,
                                reinterpret_cast<HMENU>(1), nullptr, nullptr);
    HWND button = CreateWindowExA(0, "BUTTON", "OK", WS_CHILD | WS_VISIBLE, 10, 90, 50, 20, dialog,
                                  reinterpret_cast<HMENU>(2), nullptr, nullptr);
    SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Regular"));
    SendMessageA(list, CB_SETCURSEL, 0, 0);
    RECT client;
    GetClientRect(list, &client);
    // Right of the item's text, left of the arrow's button, inside the
    // focus frame.
    const POINT inside = {client.right - GetSystemMetrics(SM_CXVSCROLL) - 8, client.bottom / 2};
    for (bool focused : {true, false})
    {
        SCOPED_TRACE(focused ? "with the focus" : "without");
        SetFocus(focused ? list : button);
        StandInPumpUntilIdle();
        EXPECT_EQ(StandInWindowPixel(list, inside.x, inside.y) == GetSysColor(COLOR_HIGHLIGHT), focused);
        EXPECT_FALSE(StandInGetCaret().exists);
    }
}

// A list box shows whole rows only: unless its style asks for the height
// exactly, it is made lower to its last whole row, for the height asked
// and again for a new font or row height; the parent shows below it.
TEST_F(UserListBox, ShowsNoPartOfARow)
{
    HFONT big = CreateFontA(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
    struct Case
    {
        const char* name;
        DWORD style;
        std::function<void(HWND)> then;
        bool exact;
    };
    const Case cases[] = {
        {"plain", 0, [](HWND) {}, false},
        {"with a border and a bar", WS_BORDER | WS_VSCROLL, [](HWND) {}, false},
        {"a new font", WS_BORDER, [=](HWND list) { SendMessageA(list, WM_SETFONT, reinterpret_cast<WPARAM>(big), TRUE); },
         false},
        {"a new row height", WS_BORDER, [](HWND list) { SendMessageA(list, LB_SETITEMHEIGHT, 0, 17); }, false},
        {"resized", WS_BORDER, [](HWND list) { SetWindowPos(list, nullptr, 0, 0, 120, 77, SWP_NOMOVE | SWP_NOZORDER); },
         false},
        {"exactly as asked", WS_BORDER | LBS_NOINTEGRALHEIGHT, [](HWND) {}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HWND parent = WhiteWindow(10, 10);
        MoveWindow(parent, 10, 10, 200, 150, TRUE);
        HWND list = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE | LBS_NOTIFY | c.style, 10, 10, 120, 101,
                                    parent, reinterpret_cast<HMENU>(1), nullptr, nullptr);
        for (int i = 0; i < 40; ++i)
            SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(("row " + std::to_string(i)).c_str()));
        c.then(list);
        StandInPumpUntilIdle();
        RECT window;
        GetWindowRect(list, &window);
        RECT client;
        GetClientRect(list, &client);
        const int asked = std::string(c.name) == "resized" ? 77 : 101;
        const int row = static_cast<int>(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0));
        const int frame = (window.bottom - window.top) - client.bottom;
        if (c.exact)
            EXPECT_EQ(window.bottom - window.top, asked);
        else
        {
            EXPECT_EQ(client.bottom % row, 0) << client.bottom << " high for rows of " << row;
            EXPECT_GT(client.bottom + frame, asked - row);
            EXPECT_LE(client.bottom + frame, asked);
        }
        // Just below the list's window: the parent's white.
        const CShown shown = PictureOf(parent);
        EXPECT_EQ(shown.At(30, 10 + (window.bottom - window.top)), kWhite);
        DestroyWindow(parent);
    }
    DeleteObject(big);
}

} // namespace
