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
#include <strings.h>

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

} // namespace
