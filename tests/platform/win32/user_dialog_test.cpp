#include "dialog_check.h"
#include "standin_process.h"
#include "standin_resource.h"
#include "user_test_support.h"

#include <atomic>
#include <cstring>

using namespace usertest;

namespace
{

HMODULE DialogTestModule()
{
    return GetModuleHandleA(nullptr);
}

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
    StandInAddDialog(
        DialogTestModule(), MAKEINTRESOURCE(253),
        Template("Layer Name",
                 {D::Control("STATIC", "Author Name:", 0xFFFF, SS_LEFT, 7, 7, 50, 8),
                  D::Control("STATIC", "Unknown", 255, SS_LEFT, 60, 7, 100, 8),
                  D::Control("EDIT", "", 256, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 20, 150, 14),
                  D::Control("EDIT", "", 257, ES_NUMBER | WS_BORDER | WS_TABSTOP, 7, 40, 50, 14),
                  D::Control("BUTTON", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 40, 70, 50, 14),
                  D::Control("BUTTON", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 100, 70, 50, 14)}));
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
    StandInAddDialog(
        DialogTestModule(), MAKEINTRESOURCE(103),
        Template(
            "Set Visible Layers",
            {D::Control("LISTBOX", "", 210,
                        LBS_NOTIFY | LBS_MULTIPLESEL | LBS_USETABSTOPS | WS_BORDER | WS_VSCROLL | WS_TABSTOP,
                        7, 7, 120, 60),
             D::Control("BUTTON", "Set All", 214, BS_PUSHBUTTON | WS_TABSTOP, 140, 7, 50, 14),
             D::Control("BUTTON", "Close", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 140, 70, 50, 14)}));
    StandInAddDialog(
        DialogTestModule(), "OUTER",
        Template("Outer", {D::Control("BUTTON", "Inner...", 300, BS_PUSHBUTTON | WS_TABSTOP, 7, 7, 50, 14),
                           D::Control("BUTTON", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 40, 70, 50, 14)}));
}

// The procedure of the dialogs under test: it logs what it gets and runs a
// handler of the test's. The handler of the dialog being made comes first.
using DialogHandler = std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)>;
DialogHandler* creating = nullptr;
std::vector<Event> dialogLog;

INT_PTR CALLBACK TestDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (GetWindowLongPtrA(hwnd, DWLP_USER) == 0 && creating != nullptr)
    {
        SetWindowLongPtrA(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(creating));
        creating = nullptr;
    }
    dialogLog.push_back({hwnd, message, wParam, lParam});
    auto* handler = reinterpret_cast<DialogHandler*>(GetWindowLongPtrA(hwnd, DWLP_USER));
    INT_PTR handled = handler && *handler ? (*handler)(hwnd, message, wParam, lParam) : FALSE;
    if (!handled && message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL))
    {
        EndDialog(hwnd, LOWORD(wParam));
        return TRUE;
    }
    return handled;
}

INT_PTR RunDialog(LPCSTR name, DialogHandler handler, HWND owner = nullptr)
{
    auto* kept = new DialogHandler(std::move(handler));
    creating = kept;
    INT_PTR result = DialogBoxParamA(DialogTestModule(), name, owner, TestDialogProc, 0);
    delete kept;
    return result;
}

class UserDialog : public UserTest
{
protected:
    void SetUp() override
    {
        UserTest::SetUp();
        AddDialogs();
        dialogLog.clear();
        m_reported = StandInScriptReport().size();
    }
    size_t NewReports() { return StandInScriptReport().size() - m_reported; }
    size_t m_reported = 0;
};

TEST_F(UserDialog, UnitsBecomePixelsOfTheFontAndFontComesBeforeInit)
{
    HWND seen = nullptr;
    bool controlsAtInit = false;
    StandInScriptDialog(DialogTestModule(), MAKEINTRESOURCE(253), {StandInCall([&](HWND dialog) { seen = dialog; }),
                                                             StandInClick(IDOK)});
    INT_PTR result = RunDialog(MAKEINTRESOURCE(253), [&](HWND hwnd, UINT message, WPARAM, LPARAM) -> INT_PTR
                         {
                             if (message == WM_INITDIALOG)
                             {
                                 controlsAtInit = GetDlgItem(hwnd, IDOK) != nullptr;
                                 RECT rect = {7, 20, 157, 34};
                                 MapDialogRect(hwnd, &rect);
                                 RECT edit;
                                 GetWindowRect(GetDlgItem(hwnd, 256), &edit);
                                 POINT origin = {0, 0};
                                 ClientToScreen(hwnd, &origin);
                                 OffsetRect(&edit, -origin.x, -origin.y);
                                 EXPECT_TRUE(EqualRect(&rect, &edit));
                                 // The base units of MS Sans Serif at 8 points.
                                 HFONT font = reinterpret_cast<HFONT>(SendMessageA(hwnd, WM_GETFONT, 0, 0));
                                 HDC hdc = CreateCompatibleDC(nullptr);
                                 SelectObject(hdc, font);
                                 SIZE extent;
                                 GetTextExtentPoint32A(hdc, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52,
                                                       &extent);
                                 TEXTMETRICA metrics;
                                 GetTextMetricsA(hdc, &metrics);
                                 DeleteDC(hdc);
                                 int unitX = (extent.cx / 26 + 1) / 2;
                                 RECT client;
                                 GetClientRect(hwnd, &client);
                                 EXPECT_EQ(client.right, MulDiv(200, unitX, 4));
                                 EXPECT_EQ(client.bottom, MulDiv(100, metrics.tmHeight, 8));
                             }
                             return FALSE;
                         });
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(controlsAtInit);
    EXPECT_FALSE(IsWindow(seen));
    std::vector<UINT> order;
    for (const Event& event : dialogLog)
    {
        if (event.message == WM_SETFONT || event.message == WM_INITDIALOG)
        {
            order.push_back(event.message);
        }
    }
    EXPECT_EQ(order, (std::vector<UINT>{WM_SETFONT, WM_INITDIALOG}));
    EXPECT_EQ(NewReports(), 0u);
}

TEST_F(UserDialog, EscapeAndTheCloseBoxCancelEvenWithCancelHidden)
{
    for (StandInStep step : {StandInEscape(), StandInCloseBox()})
    {
        StandInScriptDialog(DialogTestModule(), MAKEINTRESOURCE(253), {step});
        INT_PTR result = RunDialog(MAKEINTRESOURCE(253), [](HWND hwnd, UINT message, WPARAM wParam, LPARAM) -> INT_PTR
                             {
                                 if (message == WM_INITDIALOG)
                                 {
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
        EXPECT_EQ(result, 99);
    }
}

TEST_F(UserDialog, EditsTypedIntoHonourReadOnlyDigitsAndBuffers)
{
    StandInScriptDialog(DialogTestModule(), MAKEINTRESOURCE(253),
                        {StandInType(256, "Layer one"), StandInType(257, "12a3"),
                         StandInCall(
                             [](HWND dialog)
                             {
                                 char text[5];
                                 EXPECT_EQ(GetDlgItemTextA(dialog, 256, text, sizeof text), 4u);
                                 EXPECT_STREQ(text, "Laye") << "cut to the buffer";
                                 BOOL translated = FALSE;
                                 EXPECT_EQ(GetDlgItemInt(dialog, 257, &translated, FALSE), 123u);
                                 EXPECT_TRUE(translated);
                                 SendDlgItemMessageA(dialog, 256, EM_SETREADONLY, TRUE, 0);
                             }),
                         StandInType(256, "changed"),
                         StandInCall(
                             [](HWND dialog)
                             {
                                 char text[64];
                                 GetDlgItemTextA(dialog, 256, text, sizeof text);
                                 EXPECT_STREQ(text, "Layer one") << "read-only";
                                 SetDlgItemInt(dialog, 257, static_cast<UINT>(-42), TRUE);
                                 BOOL translated = FALSE;
                                 EXPECT_EQ(static_cast<int>(GetDlgItemInt(dialog, 257, &translated, TRUE)), -42);
                                 SetDlgItemTextA(dialog, 257, "x1");
                                 EXPECT_EQ(GetDlgItemInt(dialog, 257, &translated, TRUE), 0u);
                                 EXPECT_FALSE(translated);
                             }),
                         StandInClick(IDOK)});
    int changes = 0;
    INT_PTR result = RunDialog(MAKEINTRESOURCE(253), [&](HWND, UINT message, WPARAM wParam, LPARAM) -> INT_PTR
                         {
                             if (message == WM_COMMAND && LOWORD(wParam) == 256 && HIWORD(wParam) == EN_CHANGE)
                             {
                                 ++changes;
                             }
                             return FALSE;
                         });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(changes, 9) << "one for each character typed, none while read-only";
    EXPECT_FALSE(StandInBeeps().empty()) << "the letter refused and the read-only edit beep";
}

TEST_F(UserDialog, RadioGroupsFollowWsGroupAndOwnerDrawnButtonsDraw)
{
    std::vector<std::pair<UINT, UINT>> drawn; // control, state
    StandInScriptDialog(
        DialogTestModule(), MAKEINTRESOURCE(233),
        {StandInTick(223), StandInTick(229),
         StandInCall(
             [](HWND dialog)
             {
                 EXPECT_EQ(IsDlgButtonChecked(dialog, 220), static_cast<UINT>(BST_UNCHECKED));
                 EXPECT_EQ(IsDlgButtonChecked(dialog, 223), static_cast<UINT>(BST_CHECKED));
                 EXPECT_EQ(IsDlgButtonChecked(dialog, 229), static_cast<UINT>(BST_CHECKED)) << "another group";
                 // The group walked as the properties dialog walks it.
                 int radios = 0;
                 HWND control = GetDlgItem(dialog, 227);
                 do
                 {
                     radios += (SendMessageA(control, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) != 0;
                     control = GetWindow(control, GW_HWNDNEXT);
                 } while (control != nullptr && !(GetWindowLongA(control, GWL_STYLE) & WS_GROUP));
                 EXPECT_EQ(radios, 3);
                 EXPECT_EQ(GetNextDlgGroupItem(dialog, GetDlgItem(dialog, 230), FALSE), GetDlgItem(dialog, 227));
                 EXPECT_EQ(GetNextDlgGroupItem(dialog, GetDlgItem(dialog, 227), TRUE), GetDlgItem(dialog, 230));
                 // An arrow key moves within the group and checks.
                 SetFocus(GetDlgItem(dialog, 229));
                 MSG msg = {GetDlgItem(dialog, 229), WM_KEYDOWN, VK_DOWN, 1, 0, {0, 0}};
                 EXPECT_TRUE(IsDialogMessageA(dialog, &msg));
                 EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 230));
                 EXPECT_EQ(IsDlgButtonChecked(dialog, 230), static_cast<UINT>(BST_CHECKED));
                 EXPECT_EQ(IsDlgButtonChecked(dialog, 229), static_cast<UINT>(BST_UNCHECKED));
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
                                 drawn.push_back({item->CtlID, item->itemState});
                                 return TRUE;
                             }
                             return FALSE;
                         });
    EXPECT_EQ(result, IDOK);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.back().first, 431u);
    EXPECT_EQ(drawn.back().second & ODS_SELECTED, static_cast<UINT>(ODS_SELECTED));
    EXPECT_TRUE(std::count_if(drawn.begin(), drawn.end(), [](auto d) { return d.first == 430; }) > 0);
}

TEST_F(UserDialog, AMultipleSelectionListTogglesItsCaretItem)
{
    std::vector<int> changes;
    StandInScriptDialog(DialogTestModule(), MAKEINTRESOURCE(103),
                        {StandInSelect(210, 1), StandInSelect(210, 2), StandInSelectText(210, "Bob, Walls"),
                         StandInCall(
                             [](HWND dialog)
                             {
                                 EXPECT_EQ(SendDlgItemMessageA(dialog, 210, LB_GETCARETINDEX, 0, 0), 1);
                                 EXPECT_EQ(SendDlgItemMessageA(dialog, 210, LB_GETSEL, 1, 0), 0) << "toggled back";
                                 EXPECT_GT(SendDlgItemMessageA(dialog, 210, LB_GETSEL, 2, 0), 0);
                                 EXPECT_GT(SendDlgItemMessageA(dialog, 210, LB_GETSEL, 0, 0), 0) << "set at init";
                                 EXPECT_EQ(SendDlgItemMessageA(dialog, 210, LB_GETSELCOUNT, 0, 0), 2);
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
                                 for (const char* text : {"Ann, Doors\t1/2/03", "Bob, Walls", "Cid, Roof"})
                                 {
                                     SendDlgItemMessageA(hwnd, 210, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
                                 }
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
    EXPECT_EQ(changes, (std::vector<int>{1, 2, 1}));
}

TEST_F(UserDialog, NestedDialogsDisableTheirOwnersAndEnableThemAgain)
{
    HWND frame = Popup(0, 0, 300, 300);
    StandInScriptDialog(DialogTestModule(), "OUTER",
                        {StandInCall([&](HWND) { EXPECT_FALSE(IsWindowEnabled(frame)); }), StandInClick(300),
                         StandInClick(IDOK)});
    HWND outer = nullptr;
    StandInScriptDialog(DialogTestModule(), MAKEINTRESOURCE(253),
                        {StandInCall(
                             [&](HWND inner)
                             {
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
                                 innerResult = RunDialog(MAKEINTRESOURCE(253), nullptr, hwnd);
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

TEST_F(UserDialog, UnscriptedDialogsAndLeftStepsAreReported)
{
    EXPECT_EQ(RunDialog(MAKEINTRESOURCE(253), nullptr), IDCANCEL);
    ASSERT_EQ(NewReports(), 1u);
    EXPECT_NE(StandInScriptReport().back().find("#253"), std::string::npos);

    StandInScriptDialog(DialogTestModule(), MAKEINTRESOURCE(253), {StandInClick(IDOK), StandInType(256, "late")});
    EXPECT_EQ(RunDialog(MAKEINTRESOURCE(253), nullptr), IDOK);
    EXPECT_EQ(NewReports(), 2u) << "the step left";

    StandInScriptDialog(DialogTestModule(), MAKEINTRESOURCE(253), {StandInType(256, "no OK")});
    EXPECT_EQ(RunDialog(MAKEINTRESOURCE(253), nullptr), IDCANCEL) << "the script ran out";
    EXPECT_EQ(NewReports(), 3u);

    // Ended before it showed, and from outside its procedure.
    EXPECT_EQ(RunDialog(MAKEINTRESOURCE(253), [](HWND hwnd, UINT message, WPARAM, LPARAM) -> INT_PTR
                  {
                      if (message == WM_INITDIALOG)
                      {
                          EndDialog(hwnd, 7);
                      }
                      return FALSE;
                  }),
              7);
    StandInScriptDialog(DialogTestModule(), MAKEINTRESOURCE(253), {StandInCall([](HWND dialog) { EndDialog(dialog, 8); })});
    EXPECT_EQ(RunDialog(MAKEINTRESOURCE(253), nullptr), 8);
    EXPECT_EQ(DialogBoxParamA(DialogTestModule(), MAKEINTRESOURCE(4242), nullptr, TestDialogProc, 0), -1);
}

TEST_F(UserDialog, TabAndEnterWorkTheDialog)
{
    StandInScriptDialog(DialogTestModule(), MAKEINTRESOURCE(253),
                        {StandInCall(
                            [](HWND dialog)
                            {
                                EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 256)) << "the first tab stop";
                                MSG tab = {GetFocus(), WM_KEYDOWN, VK_TAB, 1, 0, {0, 0}};
                                IsDialogMessageA(dialog, &tab);
                                EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 257));
                                SendMessageA(dialog, WM_NEXTDLGCTL, 0, FALSE);
                                EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDOK));
                                SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, 256)), TRUE);
                                EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 256));
                                EXPECT_EQ(SendMessageA(dialog, DM_GETDEFID, 0, 0), MAKELRESULT(IDOK, DC_HASDEFID));
                                MSG enter = {GetFocus(), WM_KEYDOWN, VK_RETURN, 1, 0, {0, 0}};
                                IsDialogMessageA(dialog, &enter);
                            })});
    EXPECT_EQ(RunDialog(MAKEINTRESOURCE(253), [](HWND, UINT message, WPARAM, LPARAM) -> INT_PTR
                  { return message == WM_INITDIALOG ? TRUE : FALSE; }),
              IDOK);
}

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
                                work = [dialog]
                                {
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
                                 servedOn = GetCurrentThreadId();
                                 return TRUE;
                             }
                             return FALSE;
                         });
    StandInWaitForThreads();
    CloseHandle(thread);
    EXPECT_EQ(result, IDOK) << "the dialog waited for the worker instead of giving up";
    EXPECT_EQ(servedOn, GetCurrentThreadId());
    EXPECT_EQ(NewReports(), 0u);
}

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
        {"BUTTON", BS_OWNERDRAW, DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON},
        {"STATIC", SS_LEFT, DLGC_STATIC},
        {"EDIT", ES_LEFT, DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS},
        {"EDIT", ES_MULTILINE, DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS | DLGC_WANTALLKEYS},
        {"LISTBOX", LBS_NOTIFY, DLGC_WANTARROWS | DLGC_WANTCHARS},
        {"COMBOBOX", CBS_DROPDOWNLIST, DLGC_WANTARROWS | DLGC_WANTCHARS},
        {"COMBOBOX", CBS_DROPDOWN, DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_HASSETSEL},
    };
    for (const Case& c : cases)
    {
        HWND control = CreateWindowExA(0, c.windowClass, "x", WS_CHILD | WS_VISIBLE | c.style, 0, 0, 50, 20, parent,
                                       nullptr, nullptr, nullptr);
        ASSERT_NE(control, nullptr) << c.windowClass;
        EXPECT_EQ(SendMessageA(control, WM_GETDLGCODE, 0, 0), c.code) << c.windowClass << " " << c.style;
        DestroyWindow(control);
    }
    // Esc leaves a multi-line edit to the dialog.
    HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | ES_MULTILINE, 0, 0, 50, 20, parent, nullptr, nullptr, nullptr);
    MSG escape = {edit, WM_KEYDOWN, VK_ESCAPE, 1, 0, {0, 0}};
    EXPECT_EQ(SendMessageA(edit, WM_GETDLGCODE, VK_ESCAPE, reinterpret_cast<LPARAM>(&escape)) & DLGC_WANTALLKEYS, 0);
}

// A group box frames its radio buttons and fields whether it was made
// before them (on top of them) or after them: the dialog looks the same,
// and every control in it shows, takes the mouse and takes Tab.
TEST_F(UserDialog, AGroupBoxShowsTheControlsItFramesWhicheverWasMadeFirst)
{
    using D = StandInDialogItem;
    const D frame = D::Control("BUTTON", "Print range", 400, BS_GROUPBOX, 6, 6, 150, 62);
    const std::vector<D> inside = {
        D::Control("BUTTON", "&All", 401, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 12, 18, 60, 10),
        D::Control("BUTTON", "&Selection", 402, BS_AUTORADIOBUTTON, 12, 32, 60, 10),
        D::Control("BUTTON", "&Pages", 403, BS_AUTORADIOBUTTON, 12, 46, 40, 10),
        D::Control("EDIT", "2", 404, ES_NUMBER | WS_BORDER | WS_TABSTOP, 76, 46, 24, 12),
        D::Control("EDIT", "3", 405, ES_NUMBER | WS_BORDER | WS_TABSTOP, 118, 46, 24, 12)};
    const D ok = D::Control("BUTTON", "OK", IDOK, BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 166, 6, 48, 14);
    std::vector<std::vector<BYTE>> pictures;
    for (bool frameFirst : {true, false})
    {
        SCOPED_TRACE(frameFirst ? "the frame made first" : "the frame made last");
        StandInDialogTemplate dialogTemplate = Template("Print", {}, 220, 80);
        if (frameFirst)
            dialogTemplate.items.push_back(frame);
        dialogTemplate.items.insert(dialogTemplate.items.end(), inside.begin(), inside.end());
        dialogTemplate.items.push_back(ok);
        if (!frameFirst)
            dialogTemplate.items.push_back(frame);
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
                     EXPECT_EQ(dialogcheck::WalkTheFocus(dialog), dialogcheck::TabStopsOf(dialog, dialogTemplate));
                     HBITMAP bitmap = StandInWindowPicture(dialog);
                     DIBSECTION section = {};
                     ASSERT_EQ(GetObjectA(bitmap, sizeof section, &section), static_cast<int>(sizeof section));
                     const auto* bits = static_cast<const BYTE*>(section.dsBm.bmBits);
                     picture.assign(bits, bits + section.dsBm.bmWidthBytes * section.dsBm.bmHeight);
                     DeleteObject(bitmap);
                     // A click on a radio button inside the frame.
                     HWND pages = GetDlgItem(dialog, 403);
                     StandInMouseEventAt(pages, WM_LBUTTONDOWN, 5, 5);
                     StandInMouseEventAt(pages, WM_LBUTTONUP, 5, 5);
                 }),
             StandInCall(
                 [](HWND dialog)
                 {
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
    EXPECT_TRUE(pictures[0] == pictures[1]) << "the same picture whichever was made first";
}

TEST_F(UserDialog, ADropDownComboTakesItsPicksAndItsTyping)
{
    HWND parent = Popup(0, 0, 300, 300);
    HWND combo = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN | CBS_SORT, 10, 10, 100, 20,
                                 parent, reinterpret_cast<HMENU>(1136), nullptr, nullptr);
    for (const char* text : {"Times New Roman", "Arial", "Courier New"})
    {
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    char text[64];
    SendMessageA(combo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "Arial") << "sorted";
    EXPECT_EQ(SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("courier new")), 1);
    Log().clear();
    SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
    EXPECT_TRUE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    StandInScriptDialog(DialogTestModule(), MAKEINTRESOURCE(253), {});
    std::vector<WORD> codes;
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
    SendMessageA(combo, WM_CHAR, 'A', 1);
    GetWindowTextA(combo, text, sizeof text);
    EXPECT_STREQ(text, "A");
    EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, 2, 0), 2);
    GetWindowTextA(combo, text, sizeof text);
    EXPECT_STREQ(text, "Times New Roman");
}

} // namespace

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
        StandInScriptMessageBox({StandInCall(
                                     [&](HWND box)
                                     {
                                         looked = true;
                                         EXPECT_EQ(dialogcheck::MessageBoxIconOf(box), c.icon);
                                         EXPECT_TRUE(dialogcheck::ShowsEveryControl(box));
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
                                                     EXPECT_GT(PixelsNear(icon, colour.sign), 200);
                                                     EXPECT_GT(PixelsNear(icon, colour.mark), 30);
                                                 }
                                             }
                                         }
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
        ASSERT_FALSE(StandInMessageBoxes().empty());
        EXPECT_EQ(StandInMessageBoxes().back().answer, IDOK);
    }
    EXPECT_EQ(NewReports(), 0u);
    DestroyWindow(owner);
}
