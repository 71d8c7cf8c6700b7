/*
 * Drives the dialog manager and the standard controls through dialogs built from in-memory
 * templates. AddDialogs registers the templates with the module before each test. A test queues
 * steps with StandInScriptDialog or StandInScriptMessageBox, and RunDialog opens the dialog that
 * those steps act on. TestDialogProc is the one dialog procedure: it binds each new dialog to the
 * handler RunDialog left in creating, logs every message into dialogLog, and ends the dialog on an
 * unhandled IDOK or IDCANCEL. The fixture counts script reports from SetUp on, so a test can check
 * that its scripts were used up exactly; later tests build controls directly in popups and watch
 * them through Log() and a subclass.
 */
#include "dialog_check.h"
#include "key_names.h"
#include "standin_process.h"
#include "standin_resource.h"
#include "user_test_support.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>

using namespace usertest;

namespace
{

// The executable's own module: every template is registered with it and every dialog is loaded
// from it, so lookups by name or by number find the same templates.
HMODULE DialogTestModule()
{
    return GetModuleHandleA(nullptr);
}

// Builds a modal WS_VISIBLE template at dialog units 10,10. cx and cy default to 200 by 100 units,
// the size the first test converts to pixels.
StandInDialogTemplate Template(const char* caption, std::vector<StandInDialogItem> items, short cx = 200,
                               short cy = 100)
{
    StandInDialogTemplate dialog =
        StandInDialogTemplate::Modal(caption, cx, cy, std::move(items), WS_VISIBLE);
    dialog.x = 10;
    dialog.y = 10;
    return dialog;
}

// The dialogs of the tests: the layer name dialog, the properties dialog's
// radio groups and thickness buttons, a list of layers, and a dialog that
// opens another.
void AddDialogs()
{
    using D = StandInDialogItem;
    // Edit 256 takes text and edit 257 is ES_NUMBER. Both have WS_TABSTOP, so 256 is the first tab
    // stop the Tab test expects focus on. Its rectangle 7,20,150,14 is the one the first test maps
    // to pixels.
    StandInAddDialog(
        DialogTestModule(), MAKEINTRESOURCE(253),
        Template("Layer Name",
                 {D::Control("STATIC", "Author Name:", 0xFFFF, SS_LEFT, 7, 7, 50, 8),
                  D::Control("STATIC", "Unknown", 255, SS_LEFT, 60, 7, 100, 8),
                  D::Control("EDIT", "", 256, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 20, 150, 14),
                  D::Control("EDIT", "", 257, ES_NUMBER | WS_BORDER | WS_TABSTOP, 7, 40, 50, 14),
                  D::Control("BUTTON", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 40, 70, 50, 14),
                  D::Control("BUTTON", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 100, 70, 50, 14)}));
    // WS_GROUP starts each group, so the radios form two groups: 220 and 223, then 227, 229 and
    // 230. The owner-drawn 430 and 431 begin a third group, which ends the walk from 227 in the
    // radio test.
    StandInAddDialog(
        DialogTestModule(), MAKEINTRESOURCE(233),
        Template(
            "Properties",
            {D::Control("BUTTON", "Filled", 220, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 7, 7, 50, 10),
             D::Control("BUTTON", "Unfilled", 223, BS_AUTORADIOBUTTON, 7, 20, 50, 10),
             D::Control("BUTTON", "Plain", 227, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 70, 7, 50, 10),
             D::Control("BUTTON", "Dotted", 229, BS_AUTORADIOBUTTON, 70, 20, 50, 10),
             D::Control("BUTTON", "Dashed", 230, BS_AUTORADIOBUTTON, 70, 33, 50, 10),
             D::Control("BUTTON", "Width1", 430, BS_OWNERDRAW | WS_GROUP, 130, 7, 40, 10),
             D::Control("BUTTON", "Width2", 431, BS_OWNERDRAW, 130, 20, 40, 10),
             D::Control("BUTTON", "OK", IDOK, BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 40, 70, 50, 14),
             D::Control("BUTTON", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 100, 70, 50, 14)}));
    // LBS_MULTIPLESEL makes each select toggle the item under the caret, and LBS_NOTIFY sends the
    // LBN_SELCHANGE codes that the list test records.
    StandInAddDialog(
        DialogTestModule(), MAKEINTRESOURCE(103),
        Template(
            "Set Visible Layers",
            {D::Control("LISTBOX", "", 210,
                        LBS_NOTIFY | LBS_MULTIPLESEL | LBS_USETABSTOPS | WS_BORDER | WS_VSCROLL | WS_TABSTOP,
                        7, 7, 120, 60),
             D::Control("BUTTON", "Set All", 214, BS_PUSHBUTTON | WS_TABSTOP, 140, 7, 50, 14),
             D::Control("BUTTON", "Close", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 140, 70, 50, 14)}));
    // Registered by name rather than by number. Button 300 is the one whose handlers open dialog
    // 253 inside it.
    StandInAddDialog(
        DialogTestModule(), "OUTER",
        Template("Outer", {D::Control("BUTTON", "Inner...", 300, BS_PUSHBUTTON | WS_TABSTOP, 7, 7, 50, 14),
                           D::Control("BUTTON", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 40, 70, 50, 14)}));
}

// The procedure of the dialogs under test: it logs what it gets and runs a
// handler of the test's. The handler of the dialog being made comes first.
using DialogHandler = std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)>;
// Handler of the next dialog to be made. RunDialog sets it just before DialogBoxParamA, and it is
// cleared as soon as a dialog claims it.
DialogHandler* creating = nullptr;
// Every message TestDialogProc gets, from every dialog, in order; SetUp clears it.
std::vector<Event> dialogLog;

INT_PTR CALLBACK TestDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Whichever message a dialog gets first finds DWLP_USER still zero and claims creating. A
    // nested dialog therefore takes the new handler while the outer dialog keeps its own, and
    // later messages skip this branch.
    if (GetWindowLongPtrA(hwnd, DWLP_USER) == 0 && creating != nullptr)
    {
        SetWindowLongPtrA(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(creating));
        creating = nullptr;
    }
    // Logged before dispatch, so the order check in the first test sees every message, including
    // one that a handler ends the dialog on.
    dialogLog.push_back({hwnd, message, wParam, lParam});
    auto* handler = reinterpret_cast<DialogHandler*>(GetWindowLongPtrA(hwnd, DWLP_USER));
    // An empty std::function, as from RunDialog(name, nullptr), is skipped and counts as FALSE.
    INT_PTR handled = handler && *handler ? (*handler)(hwnd, message, wParam, lParam) : FALSE;
    // Only a command the handler left unhandled reaches this default. A handler that returns TRUE
    // for IDCANCEL, as the Escape test's does with 99, keeps its own result. Because of this
    // default, handlers can return FALSE and still close on OK or Cancel.
    if (!handled && message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL))
    {
        EndDialog(hwnd, LOWORD(wParam));
        return TRUE;
    }
    return handled;
}

// Keeps the handler on the heap for the whole modal loop. DialogBoxParamA returns only once the
// dialog has ended, so the delete comes after the last message that could reach the handler. The
// result is the EndDialog value.
INT_PTR RunDialog(LPCSTR name, DialogHandler handler, HWND owner = nullptr)
{
    auto* kept = new DialogHandler(std::move(handler));
    creating = kept;
    INT_PTR result = DialogBoxParamA(DialogTestModule(), name, owner, TestDialogProc, 0);
    delete kept;
    return result;
}

// Fixture of every test here. NewReports gives the script reports made since SetUp, so reports
// from earlier tests never count.
class UserDialog : public UserTest
{
protected:
    void SetUp() override
    {
        UserTest::SetUp();
        AddDialogs();
        dialogLog.clear();
        // StandInScriptReport grows across tests; the size taken here is the baseline that
        // NewReports subtracts.
        m_reported = StandInScriptReport().size();
    }
    size_t NewReports() { return StandInScriptReport().size() - m_reported; }
    size_t m_reported = 0;
};

// Checks dialog units against the font's base units. It also checks that WM_SETFONT comes before
// WM_INITDIALOG and that the controls already exist at WM_INITDIALOG.
TEST_F(UserDialog, UnitsBecomePixelsOfTheFontAndFontComesBeforeInit)
{
    HWND seen = nullptr;
    bool controlsAtInit = false;
    // seen keeps the dialog's handle so that, after RunDialog returns, the test can check the
    // window was destroyed.
    StandInScriptDialog(DialogTestModule(), MAKEINTRESOURCE(253), {StandInCall([&](HWND dialog) { seen = dialog; }),
                                                             StandInClick(IDOK)});
    INT_PTR result = RunDialog(MAKEINTRESOURCE(253), [&](HWND hwnd, UINT message, WPARAM, LPARAM) -> INT_PTR
                         {
                             if (message == WM_INITDIALOG)
                             {
                                 controlsAtInit = GetDlgItem(hwnd, IDOK) != nullptr;
                                 // The edit 256's template rectangle as left, top, right, bottom:
                                 // x 7 and y 20, then x plus cx gives 157 and y plus cy gives 34.
                                 RECT rect = {7, 20, 157, 34};
                                 MapDialogRect(hwnd, &rect);
                                 RECT edit;
                                 GetWindowRect(GetDlgItem(hwnd, 256), &edit);
                                 POINT origin = {0, 0};
                                 ClientToScreen(hwnd, &origin);
                                 // Window rectangles are in screen coordinates. Shifting by the
                                 // client origin puts the edit in the dialog's client coordinates,
                                 // where MapDialogRect's result lies.
                                 OffsetRect(&edit, -origin.x, -origin.y);
                                 EXPECT_TRUE(EqualRect(&rect, &edit));
                                 // The base units of MS Sans Serif at 8 points.
                                 HFONT font = reinterpret_cast<HFONT>(SendMessageA(hwnd, WM_GETFONT, 0, 0));
                                 HDC hdc = CreateCompatibleDC(nullptr);
                                 SelectObject(hdc, font);
                                 SIZE extent;
                                 // All 52 letters are measured at once, so extent.cx / 26 is twice
                                 // the average character width.
                                 GetTextExtentPoint32A(hdc, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52,
                                                       &extent);
                                 TEXTMETRICA metrics;
                                 GetTextMetricsA(hdc, &metrics);
                                 DeleteDC(hdc);
                                 // Rounds the average width half up. For instance, an extent of
                                 // 325 gives 325 / 26 = 12, then (12 + 1) / 2 = 6 pixels for a
                                 // horizontal base unit.
                                 int unitX = (extent.cx / 26 + 1) / 2;
                                 RECT client;
                                 GetClientRect(hwnd, &client);
                                 // A dialog unit is a quarter of the horizontal base unit and an
                                 // eighth of the font height. With unitX 6 and tmHeight 16, the
                                 // 200 by 100 template gives a client area of 300 by 200 pixels.
                                 EXPECT_EQ(client.right, MulDiv(200, unitX, 4));
                                 EXPECT_EQ(client.bottom, MulDiv(100, metrics.tmHeight, 8));
                             }
                             return FALSE;
                         });
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(controlsAtInit);
    // Once RunDialog has returned, the dialog window no longer exists.
    EXPECT_FALSE(IsWindow(seen));
    std::vector<UINT> order;
    for (const Event& event : dialogLog)
    {
        if (event.message == WM_SETFONT || event.message == WM_INITDIALOG)
        {
            order.push_back(event.message);
        }
    }
    // Only these two messages are kept from the log, so other messages between them do not matter.
    // The font must come first.
    EXPECT_EQ(order, (std::vector<UINT>{WM_SETFONT, WM_INITDIALOG}));
    // Both scripted steps were used, with nothing left over and nothing missing.
    EXPECT_EQ(NewReports(), 0u);
}

// Esc and the close box both arrive as IDCANCEL commands, even with the Cancel button hidden.
TEST_F(UserDialog, EscapeAndTheCloseBoxCancelEvenWithCancelHidden)
{
    for (StandInStep step : {StandInEscape(), StandInCloseBox()})
    {
        StandInScriptDialog(DialogTestModule(), MAKEINTRESOURCE(253), {step});
        INT_PTR result = RunDialog(MAKEINTRESOURCE(253), [](HWND hwnd, UINT message, WPARAM wParam, LPARAM) -> INT_PTR
                             {
                                 if (message == WM_INITDIALOG)
                                 {
                                     // The handler returns TRUE, so the dialog manager focuses the
                                     // first tab stop, edit 256. EM_SETSEL from 0 to -1 then
                                     // selects that edit's whole text.
                                     ShowWindow(GetDlgItem(hwnd, IDCANCEL), SW_HIDE);
                                     SendDlgItemMessageA(hwnd, 256, EM_SETSEL, 0, -1);
                                     return TRUE;
                                 }
                                 if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL)
                                 {
                                     EndDialog(hwnd, 99);
                                     return TRUE;
                                 }
                                 return FALSE;
                             });
        // The result is 99, not IDCANCEL: the handler's EndDialog won over TestDialogProc's
        // default.
        EXPECT_EQ(result, 99);
    }
}

// Types into both edits through the script, then reads back with the GetDlgItem helpers. It covers
// a small buffer, signed numbers and text that is not a number.
TEST_F(UserDialog, EditsTypedIntoHonourReadOnlyDigitsAndBuffers)
{
    StandInScriptDialog(DialogTestModule(), MAKEINTRESOURCE(253),
                        {StandInType(256, "Layer one"), StandInType(257, "12a3"),
                         StandInCall(
                             [](HWND dialog)
                             {
                                 // Five bytes hold four characters and the terminator, so 'Layer
                                 // one' comes back as 'Laye' with a length of 4.
                                 char text[5];
                                 EXPECT_EQ(GetDlgItemTextA(dialog, 256, text, sizeof text), 4u);
                                 EXPECT_STREQ(text, "Laye") << "cut to the buffer";
                                 BOOL translated = FALSE;
                                 // The ES_NUMBER edit refused the a of '12a3', leaving 123.
                                 EXPECT_EQ(GetDlgItemInt(dialog, 257, &translated, FALSE), 123u);
                                 EXPECT_TRUE(translated);
                                 // From here on, typing into 256 must change nothing and send no
                                 // EN_CHANGE.
                                 SendDlgItemMessageA(dialog, 256, EM_SETREADONLY, TRUE, 0);
                             }),
                         StandInType(256, "changed"),
                         StandInCall(
                             [](HWND dialog)
                             {
                                 char text[64];
                                 GetDlgItemTextA(dialog, 256, text, sizeof text);
                                 EXPECT_STREQ(text, "Layer one") << "read-only";
                                 // A signed int passes through the UINT parameter. Read back with
                                 // bSigned TRUE and cast to int, it is -42 again.
                                 SetDlgItemInt(dialog, 257, static_cast<UINT>(-42), TRUE);
                                 BOOL translated = FALSE;
                                 EXPECT_EQ(static_cast<int>(GetDlgItemInt(dialog, 257, &translated, TRUE)), -42);
                                 SetDlgItemTextA(dialog, 257, "x1");
                                 // A leading letter means the text is not a number: the result is
                                 // 0 and translated is FALSE.
                                 EXPECT_EQ(GetDlgItemInt(dialog, 257, &translated, TRUE), 0u);
                                 EXPECT_FALSE(translated);
                             }),
                         StandInClick(IDOK)});
    int changes = 0;
    INT_PTR result = RunDialog(MAKEINTRESOURCE(253), [&](HWND, UINT message, WPARAM wParam, LPARAM) -> INT_PTR
                         {
                             // Only changes to 256 count; the SetDlgItemInt and SetDlgItemTextA
                             // calls go to 257.
                             if (message == WM_COMMAND && LOWORD(wParam) == 256 && HIWORD(wParam) == EN_CHANGE)
                             {
                                 ++changes;
                             }
                             return FALSE;
                         });
    EXPECT_EQ(result, IDOK);
    // Nine is the number of characters in 'Layer one', one change for each.
    EXPECT_EQ(changes, 9) << "one for each character typed, none while read-only";
    EXPECT_FALSE(StandInBeeps().empty()) << "the letter refused and the read-only edit beep";
}

// A tick unchecks only members of its own WS_GROUP group, and group navigation wraps at the
// group's bounds. An arrow key moves and checks. A pushed owner-drawn button is redrawn selected.
TEST_F(UserDialog, RadioGroupsFollowWsGroupAndOwnerDrawnButtonsDraw)
{
    std::vector<std::pair<UINT, UINT>> drawn; // control, state
    StandInScriptDialog(
        DialogTestModule(), MAKEINTRESOURCE(233),
        {StandInTick(223), StandInTick(229),
         StandInCall(
             [](HWND dialog)
             {
                 // Ticking 223 unchecked 220 in its group. Ticking 229 left 223 alone because 227
                 // starts another group.
                 EXPECT_EQ(IsDlgButtonChecked(dialog, 220), static_cast<UINT>(BST_UNCHECKED));
                 EXPECT_EQ(IsDlgButtonChecked(dialog, 223), static_cast<UINT>(BST_CHECKED));
                 EXPECT_EQ(IsDlgButtonChecked(dialog, 229), static_cast<UINT>(BST_CHECKED)) << "another group";
                 // The group walked as the properties dialog walks it.
                 int radios = 0;
                 // Counts radio buttons from 227 by WM_GETDLGCODE until the next window with
                 // WS_GROUP, the owner-drawn 430. So 227, 229 and 230 give 3.
                 HWND control = GetDlgItem(dialog, 227);
                 do
                 {
                     radios += (SendMessageA(control, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) != 0;
                     control = GetWindow(control, GW_HWNDNEXT);
                 } while (control != nullptr && !(GetWindowLongA(control, GWL_STYLE) & WS_GROUP));
                 EXPECT_EQ(radios, 3);
                 // Group navigation wraps: after the last member, 230, comes the first, 227, and
                 // before 227 comes 230.
                 EXPECT_EQ(GetNextDlgGroupItem(dialog, GetDlgItem(dialog, 230), FALSE), GetDlgItem(dialog, 227));
                 EXPECT_EQ(GetNextDlgGroupItem(dialog, GetDlgItem(dialog, 227), TRUE), GetDlgItem(dialog, 230));
                 // An arrow key moves within the group and checks.
                 SetFocus(GetDlgItem(dialog, 229));
                 // A key-down is handed to IsDialogMessageA as a message loop would hand it.
                 // VK_DOWN on 229 moves focus to 230, and because the buttons are automatic it
                 // also checks 230 and unchecks 229.
                 MSG msg = {GetDlgItem(dialog, 229), WM_KEYDOWN, VK_DOWN, 1, 0, {0, 0}};
                 EXPECT_TRUE(IsDialogMessageA(dialog, &msg));
                 EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 230));
                 EXPECT_EQ(IsDlgButtonChecked(dialog, 230), static_cast<UINT>(BST_CHECKED));
                 EXPECT_EQ(IsDlgButtonChecked(dialog, 229), static_cast<UINT>(BST_UNCHECKED));
                 // Sets the pushed state of 431, then UpdateWindow forces the paint. Its
                 // WM_DRAWITEM, carrying ODS_SELECTED, is then the last one the handler records.
                 SendDlgItemMessageA(dialog, 431, BM_SETSTATE, TRUE, 0);
                 EXPECT_EQ(SendDlgItemMessageA(dialog, 431, BM_GETSTATE, 0, 0) & BST_PUSHED, BST_PUSHED);
                 UpdateWindow(GetDlgItem(dialog, 431));
             }),
         StandInClick(IDOK)});
    INT_PTR result = RunDialog(MAKEINTRESOURCE(233), [&](HWND, UINT message, WPARAM, LPARAM lParam) -> INT_PTR
                         {
                             if (message == WM_DRAWITEM)
                             {
                                 auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
                                 EXPECT_EQ(item->CtlType, static_cast<UINT>(ODT_BUTTON));
                                 // Returning TRUE tells the button that its parent drew it.
                                 drawn.push_back({item->CtlID, item->itemState});
                                 return TRUE;
                             }
                             return FALSE;
                         });
    EXPECT_EQ(result, IDOK);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.back().first, 431u);
    EXPECT_EQ(drawn.back().second & ODS_SELECTED, static_cast<UINT>(ODS_SELECTED));
    // Button 430 must have been drawn at least once too.
    EXPECT_TRUE(std::count_if(drawn.begin(), drawn.end(), [](auto d) { return d.first == 430; }) > 0);
}

// In a multiple-selection list, each select toggles the item and moves the caret to it. The parent
// sees one LBN_SELCHANGE per toggle, but none for the handler's LB_SETSEL at init.
TEST_F(UserDialog, AMultipleSelectionListTogglesItsCaretItem)
{
    std::vector<int> changes;
    StandInScriptDialog(DialogTestModule(), MAKEINTRESOURCE(103),
                        {StandInSelect(210, 1), StandInSelect(210, 2), StandInSelectText(210, "Bob, Walls"),
                         StandInCall(
                             [](HWND dialog)
                             {
                                 // StandInSelectText found 'Bob, Walls' at index 1 and toggled it
                                 // off. The caret stays at 1, while items 0 and 2 remain selected,
                                 // a count of 2.
                                 EXPECT_EQ(SendDlgItemMessageA(dialog, 210, LB_GETCARETINDEX, 0, 0), 1);
                                 EXPECT_EQ(SendDlgItemMessageA(dialog, 210, LB_GETSEL, 1, 0), 0) << "toggled back";
                                 EXPECT_GT(SendDlgItemMessageA(dialog, 210, LB_GETSEL, 2, 0), 0);
                                 EXPECT_GT(SendDlgItemMessageA(dialog, 210, LB_GETSEL, 0, 0), 0) << "set at init";
                                 EXPECT_EQ(SendDlgItemMessageA(dialog, 210, LB_GETSELCOUNT, 0, 0), 2);
                                 // LB_SETCURSEL belongs to single-selection lists and returns
                                 // LB_ERR here.
                                 EXPECT_EQ(SendDlgItemMessageA(dialog, 210, LB_SETCURSEL, 0, 0), LB_ERR)
                                     << "not for a multiple selection";
                                 SendDlgItemMessageA(dialog, 210, LB_RESETCONTENT, 0, 0);
                                 EXPECT_EQ(SendDlgItemMessageA(dialog, 210, LB_GETCOUNT, 0, 0), 0);
                             }),
                         StandInClick(IDOK)});
    INT_PTR result = RunDialog(MAKEINTRESOURCE(103), [&](HWND hwnd, UINT message, WPARAM wParam, LPARAM) -> INT_PTR
                         {
                             if (message == WM_INITDIALOG)
                             {
                                 // The list is not sorted, so the items keep indices 0, 1 and 2 in
                                 // this order. The tab in the first item is laid out by
                                 // LBS_USETABSTOPS.
                                 for (const char* text : {"Ann, Doors\t1/2/03", "Bob, Walls", "Cid, Roof"})
                                 {
                                     SendDlgItemMessageA(hwnd, 210, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
                                 }
                                 // LB_SETSEL with TRUE and lParam 0 selects item 0.
                                 SendDlgItemMessageA(hwnd, 210, LB_SETSEL, TRUE, 0);
                                 return TRUE;
                             }
                             if (message == WM_COMMAND && LOWORD(wParam) == 210 && HIWORD(wParam) == LBN_SELCHANGE)
                             {
                                 changes.push_back(static_cast<int>(SendDlgItemMessageA(hwnd, 210, LB_GETCARETINDEX, 0, 0)));
                             }
                             return FALSE;
                         });
    EXPECT_EQ(result, IDOK);
    // The caret index after each toggle: 1, then 2, then 1 again.
    EXPECT_EQ(changes, (std::vector<int>{1, 2, 1}));
}

// A modal dialog disables its owner while it runs: the frame under the outer dialog, and the outer
// dialog under the inner one. Each owner is enabled again when the dialog over it ends.
TEST_F(UserDialog, NestedDialogsDisableTheirOwnersAndEnableThemAgain)
{
    HWND frame = Popup(0, 0, 300, 300);
    // The outer dialog's steps: check that the frame is disabled, click 300 to open the inner
    // dialog, then press OK after the inner one has ended.
    StandInScriptDialog(DialogTestModule(), "OUTER",
                        {StandInCall([&](HWND) { EXPECT_FALSE(IsWindowEnabled(frame)); }), StandInClick(300),
                         StandInClick(IDOK)});
    HWND outer = nullptr;
    StandInScriptDialog(DialogTestModule(), MAKEINTRESOURCE(253),
                        {StandInCall(
                             [&](HWND inner)
                             {
                                 // outer was set at the outer dialog's WM_INITDIALOG, before this
                                 // step runs.
                                 EXPECT_FALSE(IsWindowEnabled(outer)) << "the outer dialog waits";
                                 EXPECT_EQ(GetWindow(inner, GW_OWNER), outer);
                             }),
                         StandInType(256, "inner"), StandInClick(IDOK)});
    INT_PTR innerResult = 0;
    INT_PTR result = RunDialog("OUTER",
                         [&](HWND hwnd, UINT message, WPARAM wParam, LPARAM) -> INT_PTR
                         {
                             if (message == WM_INITDIALOG)
                             {
                                 outer = hwnd;
                             }
                             if (message == WM_COMMAND && LOWORD(wParam) == 300)
                             {
                                 // The inner dialog runs with no handler and the outer dialog as
                                 // owner, so TestDialogProc's default ends it on OK. This call
                                 // blocks inside the outer dialog's WM_COMMAND until then.
                                 innerResult = RunDialog(MAKEINTRESOURCE(253), nullptr, hwnd);
                                 // The outer dialog is enabled again as soon as the inner modal
                                 // loop returns, before the outer one ends.
                                 EXPECT_TRUE(IsWindowEnabled(hwnd));
                                 return TRUE;
                             }
                             return FALSE;
                         },
                         frame);
    EXPECT_EQ(innerResult, IDOK);
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(IsWindowEnabled(frame));
    EXPECT_EQ(NewReports(), 0u);
}

// However a modal dialog ends, its owner is the active window again and
// the keyboard is back with the window that had it before the dialog
// opened, so that keys reach it without a click; a dialog opened from
// another gives it back to the control of the outer one.
TEST_F(UserDialog, AnEndedDialogGivesTheKeyboardBackToTheWindowThatHadIt)
{
    struct Case
    {
        const char* ending;
        StandInStep step;
    };
    // Every way a modal dialog can end. Each case gets a fresh frame and view, so focus from one
    // case cannot carry into the next.
    const Case cases[] = {{"OK", StandInClick(IDOK)},
                          {"Cancel", StandInClick(IDCANCEL)},
                          {"Esc", StandInEscape()},
                          {"close box", StandInCloseBox()}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.ending);
        HWND frame = CreateWindowExA(0, RecordingClass(), "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400,
                                     300, nullptr, nullptr, nullptr, nullptr);
        HWND view = Child(frame, 0, 0, 200, 200);
        // The frame is active and its child view has focus: this is the state the dialog has to
        // give back.
        SetActiveWindow(frame);
        SetFocus(view);
        StandInScriptDialog(DialogTestModule(), MAKEINTRESOURCE(253),
                            {StandInCall(
                                 [&](HWND dialog)
                                 {
                                     EXPECT_EQ(GetActiveWindow(), dialog);
                                     EXPECT_TRUE(IsChild(dialog, GetFocus()));
                                 }),
                             c.step});
        // The child view is passed as the owner. The expectations after the call require the frame
        // to be active and the view focused again.
        RunDialog(MAKEINTRESOURCE(253), nullptr, view);
        EXPECT_EQ(GetActiveWindow(), frame);
        EXPECT_EQ(GetFocus(), view);
        // Messages left over from the dialog's end are pumped and then dropped from the log, so
        // only the Page Down key is counted.
        StandInPumpUntilIdle();
        Log().clear();
        StandInKeyDown(VK_NEXT);
        StandInKeyUp(VK_NEXT);
        StandInPumpUntilIdle();
        // Exactly one WM_KEYDOWN for the view shows that the keyboard reached it without a click
        // in between.
        EXPECT_EQ(Count(WM_KEYDOWN, view), 1u) << "the key reaches the view";
        DestroyWindow(frame);
    }

    // The nested case: focus is on the outer dialog's button 300 when it is clicked, and must
    // return there after the inner dialog ends by Esc.
    HWND frame = Popup(0, 0, 300, 300);
    HWND inner = nullptr;
    StandInScriptDialog(DialogTestModule(), "OUTER", {StandInClick(300), StandInClick(IDOK)});
    StandInScriptDialog(DialogTestModule(), MAKEINTRESOURCE(253),
                        {StandInCall([&](HWND dialog) { inner = dialog; }), StandInEscape()});
    RunDialog("OUTER",
              [&](HWND hwnd, UINT message, WPARAM wParam, LPARAM) -> INT_PTR
              {
                  if (message == WM_COMMAND && LOWORD(wParam) == 300)
                  {
                      EXPECT_EQ(GetFocus(), GetDlgItem(hwnd, 300));
                      RunDialog(MAKEINTRESOURCE(253), nullptr, hwnd);
                      // The inner dialog's step ran, so the inner dialog did open.
                      EXPECT_NE(inner, nullptr);
                      EXPECT_EQ(GetActiveWindow(), hwnd);
                      EXPECT_EQ(GetFocus(), GetDlgItem(hwnd, 300)) << "the outer dialog's button again";
                      return TRUE;
                  }
                  return FALSE;
              },
              frame);
    EXPECT_EQ(GetActiveWindow(), frame);
    EXPECT_EQ(NewReports(), 0u);
}

TEST_F(UserDialog, UnscriptedDialogsAndLeftStepsAreReported)
{
    // With no script, the dialog ends with IDCANCEL and one report names the template by its
    // number.
    EXPECT_EQ(RunDialog(MAKEINTRESOURCE(253), nullptr), IDCANCEL);
    ASSERT_EQ(NewReports(), 1u);
    EXPECT_NE(StandInScriptReport().back().find("#253"), std::string::npos);

    // The step after OK never runs, and the leftover step adds a second report, counted since
    // SetUp.
    StandInScriptDialog(DialogTestModule(), MAKEINTRESOURCE(253), {StandInClick(IDOK), StandInType(256, "late")});
    EXPECT_EQ(RunDialog(MAKEINTRESOURCE(253), nullptr), IDOK);
    EXPECT_EQ(NewReports(), 2u) << "the step left";

    // A script with no ending step runs out: the dialog is cancelled and a third report is made.
    StandInScriptDialog(DialogTestModule(), MAKEINTRESOURCE(253), {StandInType(256, "no OK")});
    EXPECT_EQ(RunDialog(MAKEINTRESOURCE(253), nullptr), IDCANCEL) << "the script ran out";
    EXPECT_EQ(NewReports(), 3u);

    // Ended before it showed, and from outside its procedure.
    EXPECT_EQ(RunDialog(MAKEINTRESOURCE(253), [](HWND hwnd, UINT message, WPARAM, LPARAM) -> INT_PTR
                  {
                      if (message == WM_INITDIALOG)
                      {
                          // EndDialog during WM_INITDIALOG ends the dialog with 7 before it is
                          // shown.
                          EndDialog(hwnd, 7);
                      }
                      return FALSE;
                  }),
              7);
    // A script step ends the dialog with 8 from outside TestDialogProc.
    StandInScriptDialog(DialogTestModule(), MAKEINTRESOURCE(253), {StandInCall([](HWND dialog) { EndDialog(dialog, 8); })});
    EXPECT_EQ(RunDialog(MAKEINTRESOURCE(253), nullptr), 8);
    // A template that was never registered fails, and DialogBoxParamA returns -1.
    EXPECT_EQ(DialogBoxParamA(DialogTestModule(), MAKEINTRESOURCE(4242), nullptr, TestDialogProc, 0), -1);
}

// Keyboard navigation through IsDialogMessageA and WM_NEXTDLGCTL. Enter in an edit then chooses
// the default button.
TEST_F(UserDialog, TabAndEnterWorkTheDialog)
{
    StandInScriptDialog(DialogTestModule(), MAKEINTRESOURCE(253),
                        {StandInCall(
                            [](HWND dialog)
                            {
                                // The handler returns TRUE for WM_INITDIALOG, so the dialog
                                // manager focuses the first WS_TABSTOP control, edit 256.
                                EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 256)) << "the first tab stop";
                                MSG tab = {GetFocus(), WM_KEYDOWN, VK_TAB, 1, 0, {0, 0}};
                                IsDialogMessageA(dialog, &tab);
                                EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 257));
                                // wParam 0 with lParam FALSE moves to the next tab stop, from 257
                                // to OK.
                                SendMessageA(dialog, WM_NEXTDLGCTL, 0, FALSE);
                                EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDOK));
                                // lParam TRUE makes wParam the control to focus, here straight
                                // back to 256.
                                SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, 256)), TRUE);
                                EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 256));
                                // The default id is IDOK, from BS_DEFPUSHBUTTON, with DC_HASDEFID
                                // in the high word.
                                EXPECT_EQ(SendMessageA(dialog, DM_GETDEFID, 0, 0), MAKELRESULT(IDOK, DC_HASDEFID));
                                MSG enter = {GetFocus(), WM_KEYDOWN, VK_RETURN, 1, 0, {0, 0}};
                                // Enter in a single-line edit sends the default button's command,
                                // IDOK. TestDialogProc's default ends the dialog with it, so the
                                // script needs no click step.
                                IsDialogMessageA(dialog, &enter);
                            })});
    EXPECT_EQ(RunDialog(MAKEINTRESOURCE(253), [](HWND, UINT message, WPARAM, LPARAM) -> INT_PTR
                  { return message == WM_INITDIALOG ? TRUE : FALSE; }),
              IDOK);
}

// A SendMessageA from another thread is served on the dialog's own thread while the modal loop
// runs. The IDOK posted afterwards then ends the dialog.
TEST_F(UserDialog, AWorkersSendIsServedWhileTheDialogRuns)
{
    StandInSetMessageWaitLimit(20000);
    std::atomic<DWORD> servedOn{0};
    std::function<void()> work;
    HANDLE thread = nullptr;
    StandInScriptDialog(DialogTestModule(), MAKEINTRESOURCE(253),
                        {StandInCall(
                            [&](HWND dialog)
                            {
                                // work and thread are locals of this test, and the new thread
                                // reads work through a pointer. StandInWaitForThreads is therefore
                                // called before either goes out of scope.
                                work = [dialog]
                                {
                                    // The send blocks the worker until the dialog's thread has
                                    // served WM_USER + 7. Only then is IDOK posted, so the dialog
                                    // cannot end before serving the send.
                                    SendMessageA(dialog, WM_USER + 7, 0, 0);
                                    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
                                };
                                thread = CreateThread(
                                    nullptr, 0,
                                    [](LPVOID parameter) -> DWORD
                                    {
                                        (*static_cast<std::function<void()>*>(parameter))();
                                        return 0;
                                    },
                                    &work, 0, nullptr);
                            })});
    INT_PTR result = RunDialog(MAKEINTRESOURCE(253), [&](HWND, UINT message, WPARAM, LPARAM) -> INT_PTR
                         {
                             if (message == WM_USER + 7)
                             {
                                 // Recorded inside the handler, so it names the thread that served
                                 // the send, which must be the test's own thread.
                                 servedOn = GetCurrentThreadId();
                                 return TRUE;
                             }
                             return FALSE;
                         });
    StandInWaitForThreads();
    // The handle is closed only after the thread has been waited for.
    CloseHandle(thread);
    EXPECT_EQ(result, IDOK) << "the dialog waited for the worker instead of giving up";
    EXPECT_EQ(servedOn, GetCurrentThreadId());
    EXPECT_EQ(NewReports(), 0u);
}

// The DLGC_ flags each standard control class returns for each style; the dialog manager routes
// keys by these flags.
TEST_F(UserDialog, ControlsAnswerWmGetDlgCodeAsWindowsDoes)
{
    HWND parent = Popup(0, 0, 300, 300);
    struct Case
    {
        const char* windowClass;
        DWORD style;
        LRESULT code;
    };
    const Case cases[] = {
        {"BUTTON", BS_PUSHBUTTON, DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON},
        {"BUTTON", BS_DEFPUSHBUTTON, DLGC_BUTTON | DLGC_DEFPUSHBUTTON},
        {"BUTTON", BS_AUTOCHECKBOX, DLGC_BUTTON},
        {"BUTTON", BS_AUTORADIOBUTTON, DLGC_BUTTON | DLGC_RADIOBUTTON},
        {"BUTTON", BS_GROUPBOX, DLGC_STATIC},
        {"BUTTON", BS_OWNERDRAW, DLGC_BUTTON},
        {"STATIC", SS_LEFT, DLGC_STATIC},
        {"EDIT", ES_LEFT, DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS},
        {"EDIT", ES_MULTILINE, DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS | DLGC_WANTALLKEYS},
        {"LISTBOX", LBS_NOTIFY, DLGC_WANTARROWS | DLGC_WANTCHARS},
        {"COMBOBOX", CBS_DROPDOWNLIST, DLGC_WANTARROWS | DLGC_WANTCHARS},
        {"COMBOBOX", CBS_DROPDOWN, DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_HASSETSEL},
    };
    for (const Case& c : cases)
    {
        // Each control is created on its own on the popup, with the case's style added to WS_CHILD
        // and WS_VISIBLE. It is destroyed before the next case.
        HWND control = CreateWindowExA(0, c.windowClass, "x", WS_CHILD | WS_VISIBLE | c.style, 0, 0, 50, 20, parent,
                                       nullptr, nullptr, nullptr);
        ASSERT_NE(control, nullptr) << c.windowClass;
        EXPECT_EQ(SendMessageA(control, WM_GETDLGCODE, 0, 0), c.code) << c.windowClass << " " << c.style;
        DestroyWindow(control);
    }
    // Esc leaves a multi-line edit to the dialog.
    HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | ES_MULTILINE, 0, 0, 50, 20, parent, nullptr, nullptr, nullptr);
    MSG escape = {edit, WM_KEYDOWN, VK_ESCAPE, 1, 0, {0, 0}};
    // WM_GETDLGCODE receives the pending message in lParam. For VK_ESCAPE the answer must leave
    // out DLGC_WANTALLKEYS, which the plain query in the table above includes.
    EXPECT_EQ(SendMessageA(edit, WM_GETDLGCODE, VK_ESCAPE, reinterpret_cast<LPARAM>(&escape)) & DLGC_WANTALLKEYS, 0);
}

// A group box frames its radio buttons and fields whether it was made
// before them (on top of them) or after them: the dialog looks the same,
// and every control in it shows, takes the mouse and takes Tab.
TEST_F(UserDialog, AGroupBoxShowsTheControlsItFramesWhicheverWasMadeFirst)
{
    using D = StandInDialogItem;
    // The group box's rectangle, 6,6 by 150,62, covers every item in inside.
    const D frame = D::Control("BUTTON", "Print range", 400, BS_GROUPBOX, 6, 6, 150, 62);
    const std::vector<D> inside = {
        D::Control("BUTTON", "&All", 401, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 12, 18, 60, 10),
        D::Control("BUTTON", "&Selection", 402, BS_AUTORADIOBUTTON, 12, 32, 60, 10),
        D::Control("BUTTON", "&Pages", 403, BS_AUTORADIOBUTTON, 12, 46, 40, 10),
        D::Control("EDIT", "2", 404, ES_NUMBER | WS_BORDER | WS_TABSTOP, 76, 46, 24, 12),
        D::Control("EDIT", "3", 405, ES_NUMBER | WS_BORDER | WS_TABSTOP, 118, 46, 24, 12)};
    const D ok = D::Control("BUTTON", "OK", IDOK, BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 166, 6, 48, 14);
    std::vector<std::vector<BYTE>> pictures;
    // The same items are registered twice under two names. The only difference is whether the
    // group box is created first or last.
    for (bool frameFirst : {true, false})
    {
        SCOPED_TRACE(frameFirst ? "the frame made first" : "the frame made last");
        // Starts with an empty item list, filled below in this case's order.
        StandInDialogTemplate dialogTemplate = Template("Print", {}, 220, 80);
        if (frameFirst)
            dialogTemplate.items.push_back(frame);
        dialogTemplate.items.insert(dialogTemplate.items.end(), inside.begin(), inside.end());
        dialogTemplate.items.push_back(ok);
        if (!frameFirst)
            dialogTemplate.items.push_back(frame);
        // A separate name for each order, so both templates stay registered side by side.
        const char* name = frameFirst ? "FRAMEFIRST" : "FRAMELAST";
        StandInAddDialog(DialogTestModule(), name, dialogTemplate);
        std::vector<BYTE> picture;
        StandInScriptDialog(
            DialogTestModule(), name,
            {StandInCall(
                 [&](HWND dialog)
                 {
                     EXPECT_TRUE(dialogcheck::HoldsTheTemplate(dialog, dialogTemplate));
                     EXPECT_TRUE(dialogcheck::ShowsEveryControl(dialog));
                     // The controls that Tab visits, in order, must equal the template's tab
                     // stops.
                     EXPECT_EQ(dialogcheck::WalkTheFocus(dialog), dialogcheck::TabStopsOf(dialog, dialogTemplate));
                     HBITMAP bitmap = StandInWindowPicture(dialog);
                     DIBSECTION section = {};
                     ASSERT_EQ(GetObjectA(bitmap, sizeof section, &section), static_cast<int>(sizeof section));
                     const auto* bits = static_cast<const BYTE*>(section.dsBm.bmBits);
                     // The bits are copied out, stride times height bytes, before the bitmap is
                     // deleted.
                     picture.assign(bits, bits + section.dsBm.bmWidthBytes * section.dsBm.bmHeight);
                     DeleteObject(bitmap);
                     // A click on a radio button inside the frame.
                     HWND pages = GetDlgItem(dialog, 403);
                     // A press and release at 5,5 of the Pages radio button make a click on it.
                     StandInMouseEventAt(pages, WM_LBUTTONDOWN, 5, 5);
                     StandInMouseEventAt(pages, WM_LBUTTONUP, 5, 5);
                 }),
             StandInCall(
                 [](HWND dialog)
                 {
                     // Read in a separate step, after the click's messages.
                     EXPECT_EQ(IsDlgButtonChecked(dialog, 403), BST_CHECKED);
                     EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 403));
                 }),
             StandInClick(IDOK)});
        EXPECT_EQ(RunDialog(name, [](HWND dialog, UINT message, WPARAM, LPARAM) -> INT_PTR
                            {
                                if (message == WM_INITDIALOG)
                                    CheckRadioButton(dialog, 401, 403, 401);
                                return message == WM_INITDIALOG ? TRUE : FALSE;
                            }),
                  IDOK);
        pictures.push_back(picture);
    }
    EXPECT_FALSE(pictures[0].empty());
    // The two pictures must match byte for byte, whatever the creation order.
    EXPECT_TRUE(pictures[0] == pictures[1]) << "the same picture whichever was made first";
}

// A sorted drop-down combo: its list order, a case-insensitive exact find, and CBN_DROPDOWN on
// opening. Typing goes into the field, and a pick replaces the field's text.
TEST_F(UserDialog, ADropDownComboTakesItsPicksAndItsTyping)
{
    HWND parent = Popup(0, 0, 300, 300);
    HWND combo = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN | CBS_SORT, 10, 10, 100, 20,
                                 parent, reinterpret_cast<HMENU>(1136), nullptr, nullptr);
    // With CBS_SORT the order becomes Arial, Courier New, Times New Roman.
    for (const char* text : {"Times New Roman", "Arial", "Courier New"})
    {
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    char text[64];
    SendMessageA(combo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "Arial") << "sorted";
    // A start of -1 searches from the beginning. The exact find ignores case, so 'courier new'
    // matches index 1.
    EXPECT_EQ(SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("courier new")), 1);
    Log().clear();
    SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
    EXPECT_TRUE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    StandInScriptDialog(DialogTestModule(), MAKEINTRESOURCE(253), {});
    std::vector<WORD> codes;
    // Of the messages recorded since Log was cleared, only WM_COMMAND codes are kept. There must
    // be exactly one, CBN_DROPDOWN.
    for (const Event& event : Log())
    {
        if (event.message == WM_COMMAND)
        {
            codes.push_back(HIWORD(event.wParam));
        }
    }
    EXPECT_EQ(codes, (std::vector<WORD>{CBN_DROPDOWN}));
    Log().clear();
    SendMessageA(combo, CB_SHOWDROPDOWN, FALSE, 0);
    // Typed into the empty field while the list is closed.
    SendMessageA(combo, WM_CHAR, 'A', 1);
    GetWindowTextA(combo, text, sizeof text);
    EXPECT_STREQ(text, "A");
    // A pick returns its index and puts the item's text in the field; after sorting, index 2 is
    // Times New Roman.
    EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, 2, 0), 2);
    GetWindowTextA(combo, text, sizeof text);
    EXPECT_STREQ(text, "Times New Roman");
}

// The field of a drop-down combo box edits as an edit control does: what
// is typed goes in place of the selection set by either message, or at the
// caret, which the keys move; Backspace and Delete take the selection or a
// character. A pick shows the item selected whole.
TEST_F(UserDialog, ADropDownCombosFieldEditsAtItsSelection)
{
    // before sets up the selection and keys is the string given to PressKeys. text, from and to
    // are the field's text and selection afterwards.
    struct Case
    {
        const char* name;
        std::function<void(HWND)> before;
        const char* keys;
        const char* text;
        DWORD from, to;
    };
    // Makes a before step that sends EM_SETSEL, with the given range, to the combo itself.
    const auto editSelection = [](WPARAM from, LPARAM to)
    { return [=](HWND combo) { SendMessageA(combo, EM_SETSEL, from, to); }; };
    // Each case starts from 'Arial' with the field focused. Selecting 1 to 3 (r and i) and typing
    // X gives 'A' + 'x' + 'al' = 'Axal', caret 2. The expected values put the caret at the end, 5,
    // before any keys. Left twice moves it to 3, and Delete takes the second a, giving 'Aril'.
    // Home then Right puts it at 1, and Backspace takes the A, giving 'rial' at 0.
    const Case cases[] = {
        {"the whole selected, then a letter", editSelection(0, -1), "X", "x", 1, 1},
        {"a part selected, then a letter",
         [](HWND combo) { SendMessageA(combo, CB_SETEDITSEL, 0, MAKELPARAM(1, 3)); }, "X", "Axal", 2, 2},
        {"the whole selected, then Backspace", editSelection(0, -1), "Backspace", "", 0, 0},
        {"the selection taken away, the caret kept", editSelection(static_cast<WPARAM>(-1), 0), "X", "Arialx",
         6, 6},
        {"Home, then a letter", [](HWND) {}, "Home X", "xArial", 1, 1},
        {"Left twice, then Delete", [](HWND) {}, "Left Left Delete", "Aril", 3, 3},
        {"Home, Right, then Backspace", [](HWND) {}, "Home Right Backspace", "rial", 0, 0},
        {"End after a part selected", editSelection(0, 2), "End", "Arial", 5, 5},
        {"a pick", [](HWND combo) { SendMessageA(combo, CB_SETCURSEL, 1, 0); }, "", "Courier New", 0, 11},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HWND parent = Popup(0, 0, 300, 300);
        HWND combo = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN | CBS_SORT, 10,
                                     10, 100, 100, parent, reinterpret_cast<HMENU>(1136), nullptr, nullptr);
        for (const char* item : {"Arial", "Courier New"})
            SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
        // The same starting text for every case. The sorted list holds Arial at 0 and Courier New
        // at 1, the item the pick case selects.
        SetWindowTextA(combo, "Arial");
        SetFocus(combo);
        c.before(combo);
        // PressKeys returns false when it cannot press the named keys, and the case then stops.
        ASSERT_TRUE(PressKeys(c.keys));
        StandInPumpUntilIdle();
        char text[64] = "";
        GetWindowTextA(combo, text, sizeof text);
        EXPECT_STREQ(text, c.text);
        // Both values start at one no case expects, so a CB_GETEDITSEL that writes nothing fails
        // the checks.
        DWORD from = 99;
        DWORD to = 99;
        SendMessageA(combo, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
        EXPECT_EQ(from, c.from);
        EXPECT_EQ(to, c.to);
        DestroyWindow(parent);
    }
}

} // namespace

namespace
{

// A list box of items "Item 1" on, ten rows tall, in a recording popup.
HWND MakeList(HWND parent, DWORD style, int items)
{
    // Created 40 pixels high, then resized once the row height is known.
    HWND list = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE | WS_BORDER | LBS_NOTIFY | style, 10, 10, 120,
                                40, parent, reinterpret_cast<HMENU>(7), nullptr, nullptr);
    const int row = static_cast<int>(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0));
    // Ten rows plus 2 pixels for WS_BORDER's one-pixel edge on each side. Ten items then fill the
    // client area exactly, and an eleventh overflows.
    SetWindowPos(list, nullptr, 0, 0, 120, 10 * row + 2, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    for (int i = 0; i < items; ++i)
    {
        // Items are numbered from 1: 'Item 1' up to 'Item N'.
        const std::string text = "Item " + std::to_string(i + 1);
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    return list;
}

// The list's vertical bar as SCROLLBARINFO: rcScrollBar is in screen coordinates, and the thumb
// positions are measured from its top. A failed query fails the test.
SCROLLBARINFO BarOf(HWND hwnd)
{
    SCROLLBARINFO info = {};
    info.cbSize = sizeof info;
    EXPECT_TRUE(GetScrollBarInfo(hwnd, OBJID_VSCROLL, &info));
    return info;
}

// Records what a control gets, before its own procedure.
WNDPROC recordedProc = nullptr;
// Logs each message to the shared Log, then passes it to the procedure it replaced. recordedProc
// holds that procedure, so only one window can be subclassed at a time.
LRESULT CALLBACK RecordingSubclass(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Log().push_back({hwnd, message, wParam, lParam});
    return CallWindowProcA(recordedProc, hwnd, message, wParam, lParam);
}

} // namespace

// A list that asks for a vertical scroll bar shows it while its items
// overflow it, the thumb their visible share, and hides it while they fit;
// with LBS_DISABLENOSCROLL it stays then, disabled. Items added after the
// list was made bring the bar, items taken away take it again.
TEST_F(UserDialog, AListShowsTheScrollBarItAsksForWhileItsItemsOverflow)
{
    // shown and enabled give the expected bar state; enabled also turns on the thumb checks.
    struct Case
    {
        const char* name;
        DWORD style;
        int items;
        bool shown;
        bool enabled;
    };
    const Case cases[] = {
        {"overflowing", WS_VSCROLL, 30, true, true},
        {"fitting", WS_VSCROLL, 10, false, false},
        {"empty", WS_VSCROLL, 0, false, false},
        {"fitting, kept disabled", WS_VSCROLL | LBS_DISABLENOSCROLL, 10, true, false},
        {"overflowing, kept", WS_VSCROLL | LBS_DISABLENOSCROLL, 30, true, true},
        {"overflowing, no bar asked for", 0, 30, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HWND parent = Popup(0, 0, 300, 400);
        HWND list = MakeList(parent, c.style, c.items);
        SCROLLBARINFO bar = BarOf(list);
        // rgstate[0] is the state of the bar as a whole.
        EXPECT_EQ((bar.rgstate[0] & STATE_SYSTEM_INVISIBLE) == 0, c.shown);
        RECT client;
        GetClientRect(list, &client);
        // The client width is 120 less the 2 border pixels. It narrows by the bar's width while
        // the bar shows, whether the bar is enabled or not.
        EXPECT_EQ(client.right, 118 - (c.shown ? GetSystemMetrics(SM_CXVSCROLL) : 0)) << "the bar narrows the items";
        if (c.shown)
        {
            EXPECT_EQ((bar.rgstate[0] & STATE_SYSTEM_UNAVAILABLE) == 0, c.enabled);
        }
        if (c.enabled)
        {
            // The track is the bar's length less its two arrow buttons, and the thumb takes the
            // visible share of ten rows. With a track of 300 and 30 items the thumb is 100 pixels,
            // within 1.
            const int track = bar.rcScrollBar.bottom - bar.rcScrollBar.top - 2 * bar.dxyLineButton;
            EXPECT_EQ(bar.xyThumbTop, bar.dxyLineButton) << "at the top";
            EXPECT_NEAR(bar.xyThumbBottom - bar.xyThumbTop, track * 10 / c.items, 1) << "ten rows of thirty";
        }
        SendMessageA(list, LB_RESETCONTENT, 0, 0);
        bar = BarOf(list);
        // Once emptied, the bar stays only where LBS_DISABLENOSCROLL asks for it.
        EXPECT_EQ((bar.rgstate[0] & STATE_SYSTEM_INVISIBLE) == 0, (c.style & LBS_DISABLENOSCROLL) != 0)
            << "emptied";
        DestroyWindow(parent);
    }
}

// A list scrolls by its bar (arrow, track, thumb), by the wheel (three
// lines a notch, half notches adding up) and by the keys that move its
// selection, which they bring into view. The list gets the bar's WM_VSCROLL
// codes; its parent gets LBN_SELCHANGE only when the selection changes.
TEST_F(UserDialog, AListScrollsByItsBarTheWheelAndItsKeys)
{
    // Where on the bar the click lands; None means no click.
    enum Part
    {
        None,
        DownArrow,
        TrackBelow,
        ThumbToEnd
    };
    // top and selection are LB_GETTOPINDEX and LB_GETCURSEL afterwards. changes counts the
    // parent's LBN_SELCHANGE, and codes lists the list's WM_VSCROLL codes in order.
    struct Case
    {
        const char* name;
        int selected; // before
        Part part;
        std::vector<int> wheel;
        std::vector<int> keys;
        int top;
        int selection;
        int changes;
        std::vector<WORD> codes;
    };
    // With 30 items and 10 visible, the top index runs from 0 to 20. Page Down from 0 selects the
    // last visible row, 9, without scrolling; a second Page Down selects 18 with the top at 9.
    // Eight notches ask for 24 lines but stop at 20. Four notches put the top at 12, leaving item
    // 0 out of view; Down then selects 1 and scrolls it back up to the top.
    const Case cases[] = {
        {"down arrow", 0, DownArrow, {}, {}, 1, 0, 0, {SB_LINEDOWN, SB_ENDSCROLL}},
        {"track below the thumb", 0, TrackBelow, {}, {}, 10, 0, 0, {SB_PAGEDOWN, SB_ENDSCROLL}},
        {"thumb to the end", 0, ThumbToEnd, {}, {}, 20, 0, 0, {SB_THUMBTRACK, SB_THUMBPOSITION, SB_ENDSCROLL}},
        {"a notch down", 0, None, {-WHEEL_DELTA}, {}, 3, 0, 0, {SB_LINEDOWN, SB_LINEDOWN, SB_LINEDOWN}},
        {"two half notches", 0, None, {-WHEEL_DELTA / 2, -WHEEL_DELTA / 2}, {}, 3, 0, 0,
         {SB_LINEDOWN, SB_LINEDOWN, SB_LINEDOWN}},
        {"eight notches, held at the end", 0, None, std::vector<int>(8, -WHEEL_DELTA), {}, 20, 0, 0,
         std::vector<WORD>(24, SB_LINEDOWN)},
        {"a notch up at the top", 0, None, {WHEEL_DELTA}, {}, 0, 0, 0, {SB_LINEUP, SB_LINEUP, SB_LINEUP}},
        {"Page Down", 0, None, {}, {VK_NEXT}, 0, 9, 1, {}},
        {"Page Down twice", 0, None, {}, {VK_NEXT, VK_NEXT}, 9, 18, 2, {}},
        {"Page Up from the end", 29, None, {}, {VK_PRIOR}, 20, 20, 1, {}},
        {"End", 0, None, {}, {VK_END}, 20, 29, 1, {}},
        {"Down on the last item", 29, None, {}, {VK_DOWN}, 20, 29, 0, {}},
        {"Up on the first item", 0, None, {}, {VK_UP}, 0, 0, 0, {}},
        {"Down after the wheel took the selection away", 0, None, std::vector<int>(4, -WHEEL_DELTA), {VK_DOWN}, 1,
         1, 1, std::vector<WORD>(12, SB_LINEDOWN)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HWND parent = Popup(0, 0, 300, 400);
        HWND list = MakeList(parent, WS_VSCROLL, 30);
        // The selection is set before the subclass goes in, so its messages are not logged.
        SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(c.selected), 0);
        SetFocus(list);
        // The list's own messages reach Log through the subclass; the count of changes below also
        // reads the parent's WM_COMMAND messages from Log.
        recordedProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RecordingSubclass)));
        StandInPumpUntilIdle();
        Log().clear();
        const SCROLLBARINFO bar = BarOf(list);
        // The middle column of the bar in screen coordinates, used for every click and for the
        // wheel.
        const int x = (bar.rcScrollBar.left + bar.rcScrollBar.right) / 2;
        // Press, move to releaseY, release, pumping after each so it is handled before the next.
        auto click = [](int px, int py, int releaseY)
        {
            StandInMouseEvent(WM_LBUTTONDOWN, px, py);
            StandInPumpUntilIdle();
            StandInMouseEvent(WM_MOUSEMOVE, px, releaseY);
            StandInPumpUntilIdle();
            StandInMouseEvent(WM_LBUTTONUP, px, releaseY);
            StandInPumpUntilIdle();
        };
        switch (c.part)
        {
            case DownArrow:
                // The middle of the down arrow button at the bar's bottom.
                click(x, bar.rcScrollBar.bottom - bar.dxyLineButton / 2, bar.rcScrollBar.bottom - bar.dxyLineButton / 2);
                break;
            case TrackBelow:
                // One pixel above the down arrow: the track below the thumb, which sits at the
                // top.
                click(x, bar.rcScrollBar.bottom - bar.dxyLineButton - 1, bar.rcScrollBar.bottom - bar.dxyLineButton - 1);
                break;
            case ThumbToEnd:
                // Grabs the thumb 2 pixels into it and drags to 20 pixels below the bar, past its
                // end, which gives the last top, 20.
                click(x, bar.rcScrollBar.top + bar.xyThumbTop + 2, bar.rcScrollBar.bottom + 20);
                break;
            case None:
                break;
        }
        for (int delta : c.wheel)
        {
            // Each notch is sent at the top of the bar, over the list.
            StandInMouseWheel(delta, x, bar.rcScrollBar.top);
            StandInPumpUntilIdle();
        }
        for (int key : c.keys)
        {
            StandInKeyDown(key);
            StandInKeyUp(key);
            StandInPumpUntilIdle();
        }
        EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), c.top);
        EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), c.selection);
        // The scroll position must follow the top index.
        EXPECT_EQ(GetScrollPos(list, SB_VERT), c.top) << "the thumb where the items are";
        size_t changes = 0;
        std::vector<WORD> codes;
        for (const Event& event : Log())
        {
            // Counted only from the parent's WM_COMMAND. A key that leaves the selection
            // unchanged, such as Down on the last item, adds nothing.
            changes += event.hwnd == parent && event.message == WM_COMMAND && HIWORD(event.wParam) == LBN_SELCHANGE;
            if (event.hwnd == list && event.message == WM_VSCROLL)
            {
                codes.push_back(LOWORD(event.wParam));
            }
        }
        EXPECT_EQ(changes, static_cast<size_t>(c.changes));
        EXPECT_EQ(codes, c.codes);
        DestroyWindow(parent);
    }
}

namespace
{

// The icon each style of message box shows, and the box's whole picture for
// one style of each icon (the references, made once and looked at).
struct IconStyle
{
    UINT style;
    const char* icon;
    const char* reference; // none: an alias of a style before it
};
// MB_ICONWARNING, MB_ICONSTOP, MB_ICONERROR and MB_ICONINFORMATION have the same values as styles
// listed before them. They share those icons and need no reference of their own; style 0 shows no
// icon.
const IconStyle kIconStyles[] = {
    {MB_ICONEXCLAMATION, "exclamation", "message-box-exclamation"},
    {MB_ICONWARNING, "exclamation", nullptr},
    {MB_ICONHAND, "stop", "message-box-stop"},
    {MB_ICONSTOP, "stop", nullptr},
    {MB_ICONERROR, "stop", nullptr},
    {MB_ICONQUESTION, "question", "message-box-question"},
    {MB_ICONASTERISK, "information", "message-box-information"},
    {MB_ICONINFORMATION, "information", nullptr},
    {0, "none", "message-box-plain"},
};

// How many of the control's pixels are near a colour.
int PixelsNear(HWND control, COLORREF colour)
{
    // Counts pixels whose red, green and blue differences add up to under 96. For instance, (200,
    // 40, 40) is 12 + 8 + 8 = 28 from (212, 32, 32) and counts. Returns 0 when no surface can be
    // had for the control.
    StandInSurface surface;
    if (!StandInWindowSurface(control, &surface))
        return 0;
    int count = 0;
    for (int y = 0; y < surface.height; ++y)
        for (int x = 0; x < surface.width; ++x)
        {
            const COLORREF p = StandInWindowPixel(control, x, y);
            count += std::abs(GetRValue(p) - GetRValue(colour)) + std::abs(GetGValue(p) - GetGValue(colour)) +
                                 std::abs(GetBValue(p) - GetBValue(colour)) <
                             96
                         ? 1
                         : 0;
        }
    return count;
}

} // namespace

// A message box draws the icon of its style at its left, the text beside
// it: a red stop sign with a white cross, a yellow triangle with a black
// exclamation mark, a blue disc with a white question mark or a white i.
TEST_F(UserDialog, AMessageBoxShowsTheIconOfItsStyle)
{
    HWND owner = CreateWindowExA(0, RecordingClass(), "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 300, 200,
                                 nullptr, nullptr, nullptr, nullptr);
    // The colours that each icon's sign and mark should be near; question and information share
    // theirs.
    const struct
    {
        const char* icon;
        COLORREF sign;
        COLORREF mark;
    } colours[] = {{"stop", RGB(212, 32, 32), RGB(255, 255, 255)},
                   {"exclamation", RGB(255, 204, 0), RGB(0, 0, 0)},
                   {"question", RGB(32, 96, 200), RGB(255, 255, 255)},
                   {"information", RGB(32, 96, 200), RGB(255, 255, 255)}};
    for (const IconStyle& c : kIconStyles)
    {
        SCOPED_TRACE(c.icon);
        bool looked = false;
        // looked shows that the step ran inside the box before the box was answered.
        StandInScriptMessageBox({StandInCall(
                                     [&](HWND box)
                                     {
                                         looked = true;
                                         EXPECT_EQ(dialogcheck::MessageBoxIconOf(box), c.icon);
                                         EXPECT_TRUE(dialogcheck::ShowsEveryControl(box));
                                         // The icon is the control with id 20 and the text is the
                                         // one with id 0xFFFF. A box with no icon has no control
                                         // 20, and its pixel checks are skipped.
                                         HWND icon = GetDlgItem(box, 20);
                                         HWND text = GetDlgItem(box, 0xFFFF);
                                         ASSERT_NE(text, nullptr);
                                         if (icon != nullptr)
                                         {
                                             RECT iconRect;
                                             RECT textRect;
                                             GetWindowRect(icon, &iconRect);
                                             GetWindowRect(text, &textRect);
                                             EXPECT_GT(textRect.left, iconRect.right) << "the text beside the icon";
                                             for (const auto& colour : colours)
                                             {
                                                 if (std::string(colour.icon) == c.icon)
                                                 {
                                                     // More than 200 pixels must be near the sign's
                                                     // colour and more than 30 near the mark's.
                                                     EXPECT_GT(PixelsNear(icon, colour.sign), 200);
                                                     EXPECT_GT(PixelsNear(icon, colour.mark), 30);
                                                 }
                                             }
                                         }
                                         // Only the first style of each icon is matched against a
                                         // stored reference image in the test data's dialogs
                                         // folder.
                                         if (c.reference != nullptr)
                                         {
                                             EXPECT_TRUE(dialogcheck::MatchesReference(
                                                 box, std::string(KEPLAN_TEST_DATA) + "/dialogs/" + c.reference +
                                                          ".png"));
                                         }
                                     }),
                                 StandInClick(IDOK)});
        EXPECT_EQ(MessageBoxA(owner, "The page number you entered is out of range.", "Keplan", MB_OK | c.style),
                  IDOK);
        EXPECT_TRUE(looked);
        // StandInMessageBoxes records each box with the answer given, here the scripted IDOK.
        ASSERT_FALSE(StandInMessageBoxes().empty());
        EXPECT_EQ(StandInMessageBoxes().back().answer, IDOK);
    }
    EXPECT_EQ(NewReports(), 0u);
    DestroyWindow(owner);
}

// A dialog goes where the dialog manager puts it: its client area at the
// template's point from its owner's client area (the screen's with
// DS_ABSALIGN), centred on the screen with DS_CENTER, and then wholly onto
// the screen, its top left kept there when it is larger. A message box
// over an owner partly off the screen is on it too.
TEST_F(UserDialog, ADialogOpensWhereItsTemplateSaysAndWhollyOnTheScreen)
{
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    enum class Where
    {
        TemplatePoint, // the client area at the template's point from the owner's client area
        ScreenPoint,   // the client area at the template's point on the screen
        Centred,       // in the screen's middle
        RightEdge,     // its right and bottom edges on those of the screen
        LeftEdge,      // its left edge on the screen's, the client area's row as the template says
        TopLeft,       // its top left on the screen's (the caption kept there)
    };
    // owner is a screen rectangle, empty for a maximised owner. x, y and cx are the template's
    // point and width in dialog units.
    const struct
    {
        const char* name;
        RECT owner; // maximised when empty
        DWORD style;
        short x;
        short y;
        short cx;
        Where where;
    } cases[] = {
        {"the owner's client area", {100, 80, 700, 480}, 0, 10, 10, 200, Where::TemplatePoint},
        {"a maximised owner's client area", {}, 0, 0, 20, 200, Where::LeftEdge},
        {"an owner near the bottom right", {1100, 900, 1500, 1200}, 0, 10, 10, 200, Where::RightEdge},
        {"an owner off the top left", {-300, -200, 100, 100}, 0, 0, 0, 200, Where::TopLeft},
        {"the screen, with DS_ABSALIGN", {100, 80, 700, 480}, DS_ABSALIGN, 20, 30, 200, Where::ScreenPoint},
        {"the screen's middle, with DS_CENTER", {0, 0, 300, 200}, DS_CENTER, 10, 10, 200, Where::Centred},
        {"wider than the screen", {100, 80, 700, 480}, 0, 10, 10, 1000, Where::LeftEdge},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        HWND owner = CreateWindowExA(0, RecordingClass(), "Keplan", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                     c.owner.left, c.owner.top, c.owner.right - c.owner.left,
                                     c.owner.bottom - c.owner.top, nullptr, nullptr, nullptr, nullptr);
        // An empty rectangle gives a zero-sized owner, which is then maximised.
        if (IsRectEmpty(&c.owner))
        {
            ShowWindow(owner, SW_MAXIMIZE);
        }
        StandInDialogTemplate placed = StandInDialogTemplate::Modal(
            "Placed", c.cx, 60,
            {StandInDialogItem::Control("BUTTON", "OK", IDOK, BS_DEFPUSHBUTTON, 10, 40, 50, 14)}, c.style);
        placed.x = c.x;
        placed.y = c.y;
        // A name of its own: a module keeps the template first given a name.
        const std::string name = std::string("PLACED ") + c.name;
        StandInAddDialog(DialogTestModule(), name.c_str(), placed);
        // Modeless, so the window can be measured straight away and destroyed afterwards.
        HWND dialog = CreateDialogParamA(DialogTestModule(), name.c_str(), owner, TestDialogProc, 0);
        ASSERT_NE(dialog, nullptr);
        RECT rect;
        GetWindowRect(dialog, &rect);
        POINT client = {0, 0};
        ClientToScreen(dialog, &client);
        // Maps the template point to pixels using the dialog's own font. The rectangle is empty,
        // and its left and top are the offsets.
        RECT point = {c.x, c.y, c.x, c.y};
        MapDialogRect(dialog, &point);
        POINT ownerClient = {0, 0};
        ClientToScreen(owner, &ownerClient);
        switch (c.where)
        {
            case Where::TemplatePoint:
                EXPECT_EQ(client.x, ownerClient.x + point.left);
                EXPECT_EQ(client.y, ownerClient.y + point.top);
                break;
            case Where::ScreenPoint:
                EXPECT_EQ(client.x, point.left);
                EXPECT_EQ(client.y, point.top);
                break;
            case Where::Centred:
                // Centred: on a 1024-pixel screen a 300-pixel dialog has left (1024 - 300) / 2 =
                // 362.
                EXPECT_EQ(rect.left, (screenWidth - (rect.right - rect.left)) / 2);
                EXPECT_EQ(rect.top, (screenHeight - (rect.bottom - rect.top)) / 2);
                break;
            case Where::RightEdge:
                EXPECT_EQ(rect.right, screenWidth);
                EXPECT_EQ(rect.bottom, screenHeight);
                break;
            case Where::LeftEdge:
                EXPECT_EQ(rect.left, 0);
                EXPECT_EQ(client.y, ownerClient.y + point.top);
                break;
            case Where::TopLeft:
                EXPECT_EQ(rect.left, 0);
                EXPECT_EQ(rect.top, 0);
                break;
        }
        // A 1000-unit dialog cannot fit on the screen, so only its left edge at 0 is checked.
        if (c.cx < 1000)
        {
            const RECT screen = {0, 0, screenWidth, screenHeight};
            RECT on;
            IntersectRect(&on, &rect, &screen);
            EXPECT_TRUE(EqualRect(&on, &rect)) << "wholly on the screen: " << rect.left << "," << rect.top
                                               << " " << rect.right << "," << rect.bottom;
        }
        DestroyWindow(dialog);
        DestroyWindow(owner);
    }

    // An owner mostly above and to the left of the screen; the message box over it must still lie
    // wholly on the screen.
    HWND owner = CreateWindowExA(0, RecordingClass(), "Keplan", WS_OVERLAPPEDWINDOW | WS_VISIBLE, -500, -400,
                                 600, 450, nullptr, nullptr, nullptr, nullptr);
    RECT box = {};
    StandInScriptMessageBox({StandInCall([&](HWND hwnd) { GetWindowRect(hwnd, &box); }), StandInClick(IDOK)});
    EXPECT_EQ(MessageBoxA(owner, "The page number you entered is out of range.", "Keplan", MB_OK), IDOK);
    EXPECT_GE(box.left, 0);
    EXPECT_GE(box.top, 0);
    EXPECT_LE(box.right, screenWidth);
    EXPECT_LE(box.bottom, screenHeight);
    DestroyWindow(owner);
}
