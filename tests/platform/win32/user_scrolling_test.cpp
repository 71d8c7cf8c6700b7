// What a person sees of text and lists longer than their controls: a field
// that scrolls keeps its caret in view, one that does not takes no more
// than it shows; a dropped combo list opens at its item and moves by pages
// and to its ends; the wheel turns the window under the pointer.

#include "dialog_check.h"
#include "user_test_support.h"

#include <commdlg.h>

#include <cstring>
#include <functional>
#include <string>

using namespace usertest;

namespace
{

constexpr int kFieldId = 7;

// A path of exactly 200 characters, as a person types one.
std::string LongPath()
{
    std::string path = "/srv/review";
    for (int folder = 1; path.size() < 196; ++folder)
        path += "/site-" + std::to_string(folder) + "-drawings";
    path.resize(196);
    return path + ".mrk";
}

void Key(int key)
{
    StandInKeyDown(key);
    StandInKeyUp(key);
    StandInPumpUntilIdle();
}

void Mouse(HWND window, UINT message, int x, int y)
{
    StandInMouseEventAt(window, message, x, y);
    StandInPumpUntilIdle();
}

// The caret shows in the field: it is the field's, inside its client area.
testing::AssertionResult CaretInView(HWND field)
{
    const StandInCaretState caret = StandInGetCaret();
    RECT client;
    GetClientRect(field, &client);
    if (!caret.exists || caret.owner != field)
        return testing::AssertionFailure() << "the field has no caret";
    if (caret.position.x < 0 || caret.position.x + caret.width > client.right)
        return testing::AssertionFailure() << "the caret at " << caret.position.x << " is outside 0 to "
                                           << client.right;
    return testing::AssertionSuccess();
}

std::pair<DWORD, DWORD> Selection(HWND field)
{
    DWORD from = 0;
    DWORD to = 0;
    SendMessageA(field, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    return {from, to};
}

std::string TextOf(HWND window)
{
    char text[1024] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

class UserScrolling : public UserTest
{
protected:
    // A field 150 pixels wide in a recording popup, with the focus.
    HWND Field(DWORD style)
    {
        m_parent = Popup(20, 20, 400, 200);
        HWND field = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_BORDER | style, 10, 10, 150, 20,
                                     m_parent, reinterpret_cast<HMENU>(kFieldId), nullptr, nullptr);
        SetFocus(field);
        StandInPumpUntilIdle();
        return field;
    }
    size_t Notifications(WORD code) const
    {
        size_t count = 0;
        for (const Event& event : Log())
            count += event.hwnd == m_parent && event.message == WM_COMMAND && HIWORD(event.wParam) == code;
        return count;
    }
    HWND m_parent = nullptr;
};

// A field with ES_AUTOHSCROLL keeps its caret in view however it moves:
// typed past the right side, Home, End, the arrows with and without Shift,
// the mouse dragged past either side. Text the program sets shows from its
// start; selected whole, as the dialog manager selects a field it moves
// to, it shows its end.
TEST_F(UserScrolling, AFieldThatScrollsKeepsItsCaretInView)
{
    HWND field = Field(ES_AUTOHSCROLL);
    const std::string path = LongPath();
    const DWORD length = static_cast<DWORD>(path.size());
    RECT client;
    GetClientRect(field, &client);
    enum Shows
    {
        Start,  // the first character at the left
        End,    // scrolled, the caret after the last character
        Between // scrolled, short of the end
    };
    struct Step
    {
        const char* name;
        std::function<void()> act;
        Shows shows;
        std::pair<DWORD, DWORD> selection;
    };
    const auto press = [](int key, int times)
    {
        for (int i = 0; i < times; ++i)
            Key(key);
    };
    const Step steps[] = {
        {"200 characters typed",
         [&]
         {
             StandInTypeText(path.c_str());
             StandInPumpUntilIdle();
         },
         End, {length, length}},
        {"Home", [] { Key(VK_HOME); }, Start, {0, 0}},
        {"End", [] { Key(VK_END); }, End, {length, length}},
        {"Left back past the left side", [&] { press(VK_LEFT, 100); }, Between, {length - 100, length - 100}},
        {"Home, then Shift+Right past the right side",
         [&]
         {
             Key(VK_HOME);
             StandInKeyDown(VK_SHIFT);
             press(VK_RIGHT, 60);
             StandInKeyUp(VK_SHIFT);
             StandInPumpUntilIdle();
         },
         Between, {0, 60}},
        {"the mouse dragged past the right side",
         [&]
         {
             Key(VK_HOME);
             Mouse(field, WM_LBUTTONDOWN, 1, 10);
             for (int i = 0; i < 40; ++i)
                 Mouse(field, WM_MOUSEMOVE, client.right + 30, 10);
             Mouse(field, WM_LBUTTONUP, client.right + 30, 10);
         },
         End, {0, length}},
        {"the mouse dragged past the left side",
         [&]
         {
             Key(VK_END);
             Mouse(field, WM_LBUTTONDOWN, client.right - 5, 10);
             for (int i = 0; i < 40; ++i)
                 Mouse(field, WM_MOUSEMOVE, -30, 10);
             Mouse(field, WM_LBUTTONUP, -30, 10);
         },
         Start, {0, length}},
        {"set by the program", [&] { SetWindowTextA(field, path.c_str()); }, Start, {0, 0}},
        {"set, then selected whole", [&] { SendMessageA(field, EM_SETSEL, 0, -1); }, End, {0, length}},
    };
    int firstAtEnd = 0;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(TextOf(field), path);
        EXPECT_EQ(Selection(field), step.selection);
        EXPECT_TRUE(CaretInView(field));
        const int first = dialogcheck::FirstShown(field);
        ASSERT_GE(first, 0) << "the field shows no part of its text from a character's start";
        switch (step.shows)
        {
            case Start:
                EXPECT_EQ(first, 0);
                break;
            case End:
                // The caret after the last character, and in view.
                EXPECT_GT(first, 0);
                EXPECT_EQ(Selection(field).second, length);
                firstAtEnd = first;
                break;
            case Between:
                EXPECT_GT(first, 0);
                EXPECT_LT(first, firstAtEnd);
                break;
        }
    }
}

// A single-line field without ES_AUTOHSCROLL takes typed characters only as
// far as it can show them, and tells its parent (EN_MAXTEXT); the program
// may still set a longer text. A multi-line field takes them all.
TEST_F(UserScrolling, AFieldThatDoesNotScrollRefusesWhatItCannotShow)
{
    const std::string path = LongPath();
    HWND field = Field(0);
    StandInTypeText(path.c_str());
    StandInPumpUntilIdle();
    const std::string taken = TextOf(field);
    EXPECT_GT(taken.size(), 5u);
    EXPECT_LT(taken.size(), path.size());
    EXPECT_EQ(path.compare(0, 5, taken, 0, 5), 0) << taken;
    EXPECT_GE(Notifications(EN_MAXTEXT), 1u);
    EXPECT_EQ(dialogcheck::FirstShown(field), 0);
    EXPECT_TRUE(CaretInView(field));
    StandInTypeText("x");
    StandInPumpUntilIdle();
    EXPECT_EQ(TextOf(field), taken);
    SetWindowTextA(field, path.c_str());
    EXPECT_EQ(TextOf(field), path);

    HWND note = Field(ES_MULTILINE);
    StandInTypeText(path.c_str());
    StandInPumpUntilIdle();
    EXPECT_EQ(TextOf(note), path);
}

// A dropped list opens with its current item selected and in view, and
// Page Up, Page Down, Home and End move the selection as in a list box,
// the field and the parent following each move.
TEST_F(UserScrolling, ADroppedListOpensAtItsItemAndMovesByPagesAndToItsEnds)
{
    struct Case
    {
        const char* name;
        DWORD kind;
    };
    for (const Case& c : {Case{"drop-down list", CBS_DROPDOWNLIST}, Case{"drop-down", CBS_DROPDOWN}})
    {
        SCOPED_TRACE(c.name);
        m_parent = Popup(20, 20, 400, 300);
        HWND combo = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | c.kind, 10, 10, 120,
                                     140, m_parent, reinterpret_cast<HMENU>(kFieldId), nullptr, nullptr);
        for (int i = 1; i <= 30; ++i)
            SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(("Item " + std::to_string(i)).c_str()));
        // A drop-down list's selection; a drop-down's text, as the Font
        // dialog gives its size.
        if (c.kind == CBS_DROPDOWNLIST)
            SendMessageA(combo, CB_SETCURSEL, 20, 0);
        else
            SetWindowTextA(combo, "Item 21");
        SetFocus(combo);
        Key(VK_F4);
        HWND list = dialogcheck::DroppedList();
        ASSERT_NE(list, nullptr);
        const int rows = dialogcheck::RowsOf(list);
        ASSERT_LT(rows, 20) << "item 20 is past the rows the list shows first";
        EXPECT_TRUE(dialogcheck::ShowsHighlighted(list, 20)) << "opened";
        struct Move
        {
            int key;
            int selected;
        };
        const Move moves[] = {{VK_HOME, 0}, {VK_NEXT, rows - 1}, {VK_END, 29}, {VK_PRIOR, 30 - rows}, {VK_HOME, 0}};
        for (const Move& move : moves)
        {
            SCOPED_TRACE(move.key);
            Log().clear();
            Key(move.key);
            ASSERT_EQ(dialogcheck::DroppedList(), list) << "still dropped";
            EXPECT_TRUE(dialogcheck::ShowsHighlighted(list, move.selected));
            EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), move.selected);
            EXPECT_EQ(TextOf(combo), "Item " + std::to_string(move.selected + 1));
            EXPECT_EQ(Notifications(CBN_SELCHANGE), 1u);
        }
        Key(VK_RETURN);
        EXPECT_EQ(dialogcheck::DroppedList(), nullptr);
        EXPECT_EQ(TextOf(combo), "Item 1");
        DestroyWindow(m_parent);
    }
}

// The Font dialog's Size list, dropped by a click on its arrow, opens at
// the size the dialog was given (20), shown and highlighted.
TEST_F(UserScrolling, TheFontDialogsSizeListDropsAtItsSize)
{
    LOGFONTA font;
    CHOOSEFONTA cf = dialogcheck::FontRecord(Popup(20, 20, 400, 300), &font, 20);
    StandInScriptCommonDialog(StandInCommonDialog::Font,
                              {StandInCall(
                                   [&](HWND dialog)
                                   {
                                       EXPECT_EQ(TextOf(GetDlgItem(dialog, cmb3)), "20");
                                       dialogcheck::ClickArrow(dialog, GetDlgItem(dialog, cmb3));
                                       HWND list = dialogcheck::DroppedList();
                                       ASSERT_NE(list, nullptr);
                                       const int twenty = static_cast<int>(SendMessageA(
                                           list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                           reinterpret_cast<LPARAM>("20")));
                                       ASSERT_GE(twenty, dialogcheck::RowsOf(list)) << "20 is past the first rows";
                                       EXPECT_TRUE(dialogcheck::ShowsHighlighted(list, twenty));
                                   }),
                               StandInCancel()});
    EXPECT_FALSE(ChooseFontA(&cf));
}

// The wheel turns the window under the pointer, whichever has the focus;
// a window that does not scroll hands it to its parent. Beneath a modal
// dialog (a disabled window) it turns nothing, and off the program's
// windows it goes to the focus.
TEST_F(UserScrolling, TheWheelTurnsTheWindowUnderThePointer)
{
    struct Case
    {
        const char* name;
        std::function<POINT(HWND, HWND, HWND)> at; // the screen point, given the lists and the label
        bool disabled;
        int focusTop;
        int otherTop;
        size_t toParent;
    };
    const auto middle = [](HWND window)
    {
        RECT rect;
        GetWindowRect(window, &rect);
        return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    };
    const Case cases[] = {
        {"over the other list", [&](HWND, HWND other, HWND) { return middle(other); }, false, 0, 3, 0},
        {"over the other list's bar",
         [&](HWND, HWND other, HWND)
         {
             RECT rect;
             GetWindowRect(other, &rect);
             return POINT{rect.right - 3, rect.top + 30};
         },
         false, 0, 3, 0},
        {"over the focus list", [&](HWND focus, HWND, HWND) { return middle(focus); }, false, 3, 0, 0},
        {"over a label", [&](HWND, HWND, HWND label) { return middle(label); }, false, 0, 0, 1},
        {"off the program's windows", [](HWND, HWND, HWND) { return POINT{1000, 700}; }, false, 3, 0, 0},
        {"over the other list, its window disabled", [&](HWND, HWND other, HWND) { return middle(other); }, true, 0,
         0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_parent = Popup(20, 20, 400, 300);
        HWND lists[2];
        for (int i = 0; i < 2; ++i)
        {
            lists[i] = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL, 10 + 150 * i,
                                       10, 120, 150, m_parent, nullptr, nullptr, nullptr);
            for (int item = 1; item <= 30; ++item)
                SendMessageA(lists[i], LB_ADDSTRING, 0,
                             reinterpret_cast<LPARAM>(("Item " + std::to_string(item)).c_str()));
        }
        HWND label = CreateWindowExA(0, "STATIC", "Layers", WS_CHILD | WS_VISIBLE, 10, 200, 100, 20, m_parent,
                                     nullptr, nullptr, nullptr);
        SetFocus(lists[0]);
        if (c.disabled)
            EnableWindow(m_parent, FALSE);
        StandInPumpUntilIdle();
        Log().clear();
        const POINT at = c.at(lists[0], lists[1], label);
        StandInMouseWheel(-WHEEL_DELTA, at.x, at.y);
        StandInPumpUntilIdle();
        EXPECT_EQ(SendMessageA(lists[0], LB_GETTOPINDEX, 0, 0), c.focusTop);
        EXPECT_EQ(SendMessageA(lists[1], LB_GETTOPINDEX, 0, 0), c.otherTop);
        EXPECT_EQ(Count(WM_MOUSEWHEEL, m_parent), c.toParent);
        DestroyWindow(m_parent);
    }
}

} // namespace
