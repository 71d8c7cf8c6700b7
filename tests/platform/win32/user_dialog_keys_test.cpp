// A dialog by the keyboard: Return presses the default push button wherever
// the focus is (the focused push button itself), the default frame goes
// with the focus among the push buttons, the control with the focus shows
// it, Shift+Tab walks the tab stops back, and Alt and a letter presses the
// button of that letter.

#include "dialog_check.h"
#include "key_names.h"
#include "standin_resource.h"
#include "user_test_support.h"

#include <algorithm>
#include <cstdint>

using namespace usertest;

namespace
{

constexpr int kName = 101;
constexpr int kCheck = 102;
constexpr int kSwatch = 103; // owner-drawn, as the properties dialog's colours
constexpr int kApply = 104;
constexpr int kOption = 105;

StandInDialogTemplate KeysTemplate(bool namedDefault)
{
    using D = StandInDialogItem;
    StandInDialogTemplate dialog = StandInDialogTemplate::Modal(
        "Keys", 220, 90,
        {D::Control("EDIT", "", kName, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 7, 100, 12),
         D::Control("BUTTON", "&Locked", kCheck, BS_AUTOCHECKBOX | WS_TABSTOP, 7, 24, 60, 10),
         D::Control("BUTTON", "&Filled", kOption, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 7, 38, 60, 10),
         D::Control("BUTTON", "", kSwatch, BS_OWNERDRAW | WS_GROUP | WS_TABSTOP, 7, 52, 14, 14),
         D::Control("BUTTON", "&Apply", kApply, BS_PUSHBUTTON | WS_GROUP | WS_TABSTOP, 160, 40, 50, 14),
         D::Control("BUTTON", "OK", IDOK, (namedDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP, 160, 7,
                    50, 14),
         D::Control("BUTTON", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 160, 24, 50, 14)},
        WS_VISIBLE);
    dialog.x = 10;
    dialog.y = 10;
    return dialog;
}

// The states the owner-drawn button was drawn in, oldest first.
std::vector<UINT> swatchStates;

// Ends with the button pressed; draws the owner-drawn one as a plain face.
INT_PTR CALLBACK KeysProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
        return TRUE;
    if (message == WM_DRAWITEM)
    {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        swatchStates.push_back(item->itemState);
        RECT face = item->rcItem;
        FillRect(item->hDC, &face, GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(item->hDC, &face, EDGE_RAISED, BF_RECT);
        return TRUE;
    }
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) != kCheck &&
        LOWORD(wParam) != kOption)
    {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

INT_PTR RunKeys(bool namedDefault, std::vector<StandInStep> steps)
{
    const char* name = namedDefault ? "KEYS" : "KEYS-NO-DEFAULT";
    StandInAddDialog(GetModuleHandleA(nullptr), name, KeysTemplate(namedDefault));
    StandInScriptDialog(GetModuleHandleA(nullptr), name, std::move(steps));
    return DialogBoxParamA(GetModuleHandleA(nullptr), name, nullptr, KeysProc, 0);
}

void FocusOn(HWND dialog, int id)
{
    SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, id)), TRUE);
}

bool IsDefault(HWND dialog, int id)
{
    return (SendDlgItemMessageA(dialog, id, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) != 0;
}

// The push buttons that look default, by id.
std::vector<int> DefaultLooking(HWND dialog)
{
    std::vector<int> ids;
    for (int id : {kApply, static_cast<int>(IDOK), static_cast<int>(IDCANCEL)})
        if (IsDefault(dialog, id))
            ids.push_back(id);
    return ids;
}

// What the focus adds to a control's picture, away from its border (where
// a push button's default frame comes and goes with it), is a rectangle's
// outline no fewer than the given pixels across and down, round every dark
// pixel of its label, which lies in the given part of the control.
struct FocusLook
{
    int border;
    int across;
    int down;
    RECT label; // from the control's right and bottom where negative
};

testing::AssertionResult ShowsAFocusRectangle(HWND dialog, int id, const FocusLook& look)
{
    HWND control = GetDlgItem(dialog, id);
    FocusOn(dialog, kName);
    const std::vector<uint32_t> without = dialogcheck::PixelsOf(control);
    FocusOn(dialog, id);
    if (GetFocus() != control)
        return testing::AssertionFailure() << "the control did not take the focus";
    const std::vector<uint32_t> with = dialogcheck::PixelsOf(control);
    RECT size;
    GetClientRect(control, &size);
    if (with.empty() || with.size() != without.size())
        return testing::AssertionFailure() << "no pixels";
    const int width = size.right;
    const int height = size.bottom;
    const auto away = [&](int x, int y)
    { return x >= look.border && y >= look.border && x < width - look.border && y < height - look.border; };
    RECT box = {width, height, -1, -1};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (away(x, y) && with[static_cast<size_t>(y * width + x)] != without[static_cast<size_t>(y * width + x)])
                box = {std::min<LONG>(box.left, x), std::min<LONG>(box.top, y), std::max<LONG>(box.right, x),
                       std::max<LONG>(box.bottom, y)};
    if (box.right < 0)
        return testing::AssertionFailure() << "the focus changes no pixel";
    if (box.right - box.left + 1 < look.across || box.bottom - box.top + 1 < look.down)
        return testing::AssertionFailure() << "the changed pixels are only " << box.right - box.left + 1 << " by "
                                           << box.bottom - box.top + 1;
    const RECT label = {look.label.left, look.label.top, look.label.right < 0 ? width + look.label.right : look.label.right,
                        look.label.bottom < 0 ? height + look.label.bottom : look.label.bottom};
    int ink = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const size_t at = static_cast<size_t>(y * width + x);
            const bool edge = x == box.left || x == box.right || y == box.top || y == box.bottom;
            const bool inside = x > box.left && x < box.right && y > box.top && y < box.bottom;
            if (away(x, y) && with[at] != without[at] && !edge)
                return testing::AssertionFailure() << "a pixel inside the outline changed at " << x << "," << y;
            const POINT point = {x, y};
            if ((without[at] & 0xFFFFFF) == 0 && PtInRect(&label, point))
            {
                ++ink;
                if (!inside)
                    return testing::AssertionFailure() << "label ink outside the outline at " << x << "," << y;
            }
        }
    if (ink == 0)
        return testing::AssertionFailure() << "no label";
    return testing::AssertionSuccess();
}

class UserDialogKeys : public UserTest
{
};

// Return presses the dialog's default button, IDOK where none is named;
// on a push button it presses that one. The owner-drawn button is no push
// button to the dialog (the properties dialog's colours), so Return there
// is OK too.
TEST_F(UserDialogKeys, ReturnPressesTheDefaultButtonWhereverTheFocusIs)
{
    struct Case
    {
        const char* name;
        bool namedDefault;
        int focus;
        int defaultId; // given by DM_SETDEFID, 0 for none
        INT_PTR pressed;
    };
    const Case cases[] = {
        {"in the field", true, kName, 0, IDOK},
        {"on a check box", true, kCheck, 0, IDOK},
        {"on a radio button", true, kOption, 0, IDOK},
        {"on an owner-drawn button", true, kSwatch, 0, IDOK},
        {"on another push button", true, kApply, 0, kApply},
        {"on Cancel", true, IDCANCEL, 0, IDCANCEL},
        {"on OK", true, IDOK, 0, IDOK},
        {"in the field, another default set", true, kName, kApply, kApply},
        {"on an owner-drawn button, another default set", true, kSwatch, kApply, kApply},
        {"in the field, no default named", false, kName, 0, IDOK},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunKeys(c.namedDefault, {StandInCall(
                                              [&](HWND dialog)
                                              {
                                                  if (c.defaultId != 0)
                                                      SendMessageA(dialog, DM_SETDEFID, c.defaultId, 0);
                                                  FocusOn(dialog, c.focus);
                                                  ASSERT_EQ(GetFocus(), GetDlgItem(dialog, c.focus));
                                                  dialogcheck::Press(dialog, VK_RETURN);
                                              })}),
                  c.pressed);
    }
    EXPECT_TRUE(StandInScriptReport().empty());
}

// The default frame is on the push button with the focus, and back on the
// dialog's default button once the focus is on a control that is none;
// the dialog's default stays what it was. The frame shows: a dark line
// round the button.
TEST_F(UserDialogKeys, TheDefaultFrameGoesWithTheFocusedPushButton)
{
    struct Step
    {
        int focus;
        std::vector<int> framed;
    };
    const Step steps[] = {
        {kName, {IDOK}},       {kApply, {kApply}},    {IDCANCEL, {IDCANCEL}}, {kCheck, {IDOK}},
        {IDCANCEL, {IDCANCEL}}, {kSwatch, {IDOK}},     {IDOK, {IDOK}},         {kOption, {IDOK}},
    };
    const COLORREF frame = GetSysColor(COLOR_WINDOWFRAME);
    EXPECT_EQ(RunKeys(true, {StandInCall(
                                [&](HWND dialog)
                                {
                                    for (const Step& step : steps)
                                    {
                                        SCOPED_TRACE(step.focus);
                                        FocusOn(dialog, step.focus);
                                        EXPECT_EQ(DefaultLooking(dialog), step.framed);
                                        EXPECT_EQ(SendMessageA(dialog, DM_GETDEFID, 0, 0),
                                                  MAKELRESULT(IDOK, DC_HASDEFID));
                                        for (int id : {kApply, static_cast<int>(IDOK), static_cast<int>(IDCANCEL)})
                                        {
                                            HWND button = GetDlgItem(dialog, id);
                                            UpdateWindow(button);
                                            RECT client;
                                            GetClientRect(button, &client);
                                            const bool framed = std::count(step.framed.begin(), step.framed.end(),
                                                                           id) > 0;
                                            EXPECT_EQ(StandInWindowPixel(button, 0, client.bottom / 2) == frame,
                                                      framed)
                                                << id;
                                        }
                                    }
                                    // A default set by the program takes the frame back.
                                    SendMessageA(dialog, DM_SETDEFID, kApply, 0);
                                    FocusOn(dialog, kCheck);
                                    EXPECT_EQ(DefaultLooking(dialog), std::vector<int>{kApply});
                                    EXPECT_NE(GetWindowLongA(GetDlgItem(dialog, IDOK), GWL_STYLE) & WS_TABSTOP, 0)
                                        << "the other style bits kept";
                                }),
                             StandInClick(IDCANCEL)}),
              IDCANCEL);
}

// A check box, a radio button and a push button with the focus show a
// dotted rectangle round their label; an owner-drawn button is told it has
// the focus.
TEST_F(UserDialogKeys, TheControlWithTheFocusShowsIt)
{
    const FocusLook box = {0, 20, 8, {17, 0, -1, -1}};
    const FocusLook push = {3, 36, 10, {4, 4, -4, -4}};
    swatchStates.clear();
    EXPECT_EQ(RunKeys(true, {StandInCall(
                                [&](HWND dialog)
                                {
                                    EXPECT_TRUE(ShowsAFocusRectangle(dialog, kCheck, box)) << "check box";
                                    EXPECT_TRUE(ShowsAFocusRectangle(dialog, kOption, box)) << "radio button";
                                    EXPECT_TRUE(ShowsAFocusRectangle(dialog, kApply, push)) << "push button";
                                    EXPECT_TRUE(ShowsAFocusRectangle(dialog, IDOK, push)) << "default button";
                                    swatchStates.clear();
                                    FocusOn(dialog, kSwatch);
                                    UpdateWindow(GetDlgItem(dialog, kSwatch));
                                }),
                             StandInClick(IDCANCEL)}),
              IDCANCEL);
    ASSERT_FALSE(swatchStates.empty());
    EXPECT_NE(swatchStates.front() & ODS_FOCUS, 0u);
}

// Shift+Tab walks the tab stops backwards, the way Tab walks them forwards.
TEST_F(UserDialogKeys, ShiftTabWalksTheTabStopsBack)
{
    EXPECT_EQ(RunKeys(true, {StandInCall(
                                [](HWND dialog)
                                {
                                    const std::vector<HWND> forwards = dialogcheck::WalkTheFocus(dialog);
                                    ASSERT_EQ(forwards.size(), 7u);
                                    std::vector<HWND> backwards = {GetFocus()};
                                    StandInKeyDown(VK_SHIFT);
                                    for (size_t i = 1; i < forwards.size(); ++i)
                                    {
                                        dialogcheck::Press(dialog, VK_TAB);
                                        backwards.push_back(GetFocus());
                                    }
                                    StandInKeyUp(VK_SHIFT);
                                    std::reverse(backwards.begin() + 1, backwards.end());
                                    EXPECT_EQ(backwards, forwards);
                                }),
                             StandInClick(IDCANCEL)}),
              IDCANCEL);
}

// Alt and a control's letter presses a button by it: the letter is the one
// after a single '&', a doubled one standing for itself.
TEST_F(UserDialogKeys, AltAndAButtonsLetterPressesIt)
{
    struct Case
    {
        const char* caption; // Apply's, set as the dialog runs
        int letter;
    };
    const Case cases[] = {
        {"&Apply", 'A'},
        {"Save && &Go", 'G'},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(RunKeys(true, {StandInCall(
                                    [&](HWND dialog)
                                    {
                                        SetDlgItemTextA(dialog, kApply, c.caption);
                                        FocusOn(dialog, kName);
                                        dialogcheck::Press(dialog, c.letter, true);
                                    })}),
                  kApply);
    }
    EXPECT_TRUE(StandInScriptReport().empty());
}

// Where the focused control takes no characters (a button), a letter alone
// presses the control of that letter as Alt and the letter do: in a
// message box of each kind, whichever button has the focus. A letter no
// button has, or one in the box's text (shown with its '&' as it stands),
// does nothing: the keys after it answer.
TEST_F(UserDialogKeys, ALetterAloneAnswersAMessageBox)
{
    struct Case
    {
        UINT type;
        const char* text;
        const char* keys;
        int answer;
    };
    const Case cases[] = {
        {MB_YESNOCANCEL, "Save?", "N", IDNO},
        {MB_YESNOCANCEL, "Save?", "Y", IDYES},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, "Save?", "Y", IDYES},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, "Save?", "Alt+N", IDNO},
        {MB_YESNOCANCEL, "Save?", "X Escape", IDCANCEL},
        {MB_YESNOCANCEL | MB_DEFBUTTON2, "Save R&D?", "D Return", IDNO},
        {MB_YESNO, "Save?", "N", IDNO},
        {MB_YESNO | MB_DEFBUTTON2, "Save?", "Y", IDYES},
        {MB_ABORTRETRYIGNORE, "Failed", "A", IDABORT},
        {MB_ABORTRETRYIGNORE, "Failed", "R", IDRETRY},
        {MB_ABORTRETRYIGNORE, "Failed", "I", IDIGNORE},
        {MB_RETRYCANCEL, "Failed", "R", IDRETRY},
        {MB_CANCELTRYCONTINUE, "Failed", "T", IDTRYAGAIN},
        {MB_CANCELTRYCONTINUE, "Failed", "C", IDCONTINUE},
        {MB_OK, "Done", "O Y N Return", IDOK},
        {MB_OKCANCEL, "Go on?", "C Escape", IDCANCEL},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.text + ": " + c.keys);
        StandInScriptMessageBox({StandInCall([&](HWND box) { dialogcheck::PressEach(box, c.keys); })});
        EXPECT_EQ(MessageBoxA(nullptr, c.text, "Keys", c.type), c.answer);
        EXPECT_TRUE(StandInScriptReport().empty()) << StandInScriptReport().front();
    }
}

// A field with the focus keeps the letters typed in it; a check box with
// the focus takes none, so there a letter presses its control.
TEST_F(UserDialogKeys, AFieldKeepsItsLettersAButtonPassesThemOn)
{
    EXPECT_EQ(RunKeys(true, {StandInCall(
                                [&](HWND dialog)
                                {
                                    FocusOn(dialog, kName);
                                    dialogcheck::Press(dialog, 'A');
                                    dialogcheck::Press(dialog, 'L');
                                    char text[16] = "";
                                    GetDlgItemTextA(dialog, kName, text, sizeof text);
                                    EXPECT_STREQ(text, "al");
                                    EXPECT_EQ(IsDlgButtonChecked(dialog, kCheck), BST_UNCHECKED);
                                    FocusOn(dialog, kCheck);
                                    dialogcheck::Press(dialog, 'L');
                                    EXPECT_EQ(IsDlgButtonChecked(dialog, kCheck), BST_CHECKED);
                                    dialogcheck::Press(dialog, 'A');
                                })}),
              kApply);
    EXPECT_TRUE(StandInScriptReport().empty());
}

// Alt+F4 is the dialog's Cancel wherever its focus is; a message box takes
// it as its Escape: Cancel, OK where that is its only button, nothing
// where it has no Cancel (the keys after it answer).
TEST_F(UserDialogKeys, AltF4CancelsADialogAndAMessageBox)
{
    for (int focus : {kName, kCheck, kApply, static_cast<int>(IDOK)})
    {
        SCOPED_TRACE(focus);
        EXPECT_EQ(RunKeys(true, {StandInCall(
                                    [&](HWND dialog)
                                    {
                                        FocusOn(dialog, focus);
                                        dialogcheck::Press(dialog, VK_F4, true);
                                    })}),
                  IDCANCEL);
    }
    struct Case
    {
        UINT type;
        const char* keys;
        int answer;
    };
    const Case cases[] = {
        {MB_OK, "", IDOK},
        {MB_OKCANCEL, "", IDCANCEL},
        {MB_YESNOCANCEL, "", IDCANCEL},
        {MB_RETRYCANCEL, "", IDCANCEL},
        {MB_CANCELTRYCONTINUE, "", IDCANCEL},
        {MB_YESNO, "N", IDNO},
        {MB_ABORTRETRYIGNORE, "I", IDIGNORE},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        StandInScriptMessageBox({StandInCall(
            [&](HWND box)
            {
                PressKey(VK_F4, true);
                dialogcheck::TakeInput(box);
                dialogcheck::PressEach(box, c.keys);
            })});
        EXPECT_EQ(MessageBoxA(nullptr, "Close?", "Keys", c.type), c.answer);
        EXPECT_TRUE(StandInScriptReport().empty()) << StandInScriptReport().front();
    }
}

} // namespace
