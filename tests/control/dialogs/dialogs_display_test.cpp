// Every dialog the programs run, opened on an X display as a person meets
// it: each control its template holds is there, shows whole in the
// dialog's picture, and Tab goes round the tab stops in the template's
// order; the person's keys, clicks and wheel reach it as X events. The
// pictures are held to references in tests/data/dialogs.

#include "EditableLayersDlg.h"
#include "MarkPropDlg.h"
#include "NoteDlg.h"
#include "dialog_check.h"
#include "display_support.h"
#include "file_list_roads.h"
#include "resource.h"
#include "window_manager.h"
#include "x_person.h"
#include "xvfb_main.h"

#include <commdlg.h>
#include <dialogs/layer_dialogs.h>
#include <standin_resource.h>
#include <standin_user.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{

HMODULE Module()
{
    return GetModuleHandleA(nullptr);
}

// What is checked of an open dialog.
void Check(HWND dialog, const StandInDialogTemplate& dialogTemplate, const std::string& name)
{
    EXPECT_TRUE(dialogcheck::HoldsTheTemplate(dialog, dialogTemplate)) << name;
    EXPECT_TRUE(dialogcheck::ShowsEveryControl(dialog)) << name;
    EXPECT_TRUE(dialogcheck::MatchesReference(dialog, std::string(KEPLAN_TEST_DATA) + "/dialogs/" + name + ".png"));
    const std::vector<HWND> stops = dialogcheck::TabStopsOf(dialog, dialogTemplate);
    EXPECT_FALSE(stops.empty()) << name;
    EXPECT_EQ(dialogcheck::WalkTheFocus(dialog), stops) << name;
}

INT_PTR CALLBACK PlainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG)
        return TRUE;
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL))
    {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

class DialogsOnADisplay : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!StandInDisplayOpen())
            GTEST_SKIP() << "no X display (Xvfb is not installed)";
        StandInResetUser();
        StandInSetMessageWaitLimit(15000);
        AddKeplanResources(Module());
        AddMarkPropDlgTemplate(Module());
        AddNoteDlgTemplate(Module());
        AddEditableLayersDlgTemplate(Module());
        AddLayerDialogTemplates(Module());
        m_owner = CreateWindowExA(0, "STATIC", "Keplan", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 640, 480,
                                  nullptr, nullptr, nullptr, nullptr);
        m_x = XOpenDisplay(nullptr);
        ASSERT_NE(m_x, nullptr);
    }
    void TearDown() override
    {
        if (m_x != nullptr)
            XCloseDisplay(m_x);
        if (StandInDisplayOpen())
        {
            EXPECT_TRUE(StandInScriptReport().empty());
            StandInResetUser();
        }
    }
    // The record of a file dialog that starts in the folder, which must
    // outlive it.
    OPENFILENAMEA FileRecord(char* file, DWORD size, const std::filesystem::path& dir) const
    {
        OPENFILENAMEA ofn = {};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = m_owner;
        ofn.lpstrFilter = "Markup Files (*.mrk)\0*.mrk\0All Files (*.*)\0*.*\0";
        ofn.lpstrFile = file;
        ofn.nMaxFile = size;
        ofn.lpstrInitialDir = dir.c_str();
        return ofn;
    }
    // The dialog's X window, once the loop has put the dialog on the
    // display.
    static ::Window XWindowOf(HWND dialog)
    {
        TakeInputUntil(dialog, [dialog] { return StandInDisplayWindow(dialog) != 0; });
        return StandInDisplayWindow(dialog);
    }
    // The person's key, and typing, on the dialog's X window.
    void Key(HWND dialog, KeySym symbol) { PressKey(m_x, XWindowOf(dialog), symbol); }
    void Type(HWND dialog, const std::string& text) { TypeKeys(m_x, XWindowOf(dialog), text); }
    // A press and release of a mouse button over a client point of a
    // control of the dialog.
    void Click(HWND dialog, HWND control, int x, int y, unsigned button = Button1)
    {
        POINT at = {x, y};
        ClientToScreen(control, &at);
        XEvent event = {};
        event.xbutton.window = XWindowOf(dialog);
        event.xbutton.button = button;
        event.xbutton.x_root = at.x;
        event.xbutton.y_root = at.y;
        event.xbutton.same_screen = True;
        event.xbutton.type = ButtonPress;
        XSendEvent(m_x, event.xbutton.window, False, ButtonPressMask, &event);
        event.xbutton.type = ButtonRelease;
        XSendEvent(m_x, event.xbutton.window, False, ButtonReleaseMask, &event);
        XFlush(m_x);
    }
    // Lets the dialog take what the X server brings until the condition
    // holds, for at most a few seconds.
    static bool TakeInputUntil(HWND dialog, const std::function<bool()>& done)
    {
        return displaytest::TakeInputUntil(dialog, done);
    }
    // The X window shows the dialog's picture, pixel for pixel, once the
    // loop has put it there.
    bool ShowsItsPicture(HWND dialog)
    {
        return displaytest::ShowsItsPicture(m_x, dialog,
                                            [dialog](const std::function<bool()>& done)
                                            { return TakeInputUntil(dialog, done); });
    }
    HWND m_owner = nullptr;
    ::Display* m_x = nullptr;
    // The folder the file dialogs show, by one name every run and empty; it
    // stays, for another run of the test may be showing it.
    std::filesystem::path m_dir = "/tmp/keplan-dialogs";
    // The folder of the files the person types the names of, likewise.
    std::filesystem::path m_typed = "/tmp/keplan-dialogs-typed";
};

TEST_F(DialogsOnADisplay, EveryControlOfTheCommonDialogsShowsAndTakesTab)
{
    struct Case
    {
        const char* name;
        StandInCommonDialog kind;
        const StandInDialogTemplate* dialogTemplate;
        std::function<BOOL()> run;
    };
    std::filesystem::create_directories(m_dir);
    char file[MAX_PATH] = "";
    StandInDialogTemplate markupDirectory;
    ASSERT_TRUE(StandInFindDialog(Module(), MAKEINTRESOURCEA(IDD_MARKUPDIR), &markupDirectory));
    const Case cases[] = {
        {"print", StandInCommonDialog::Print, &StandInPrintTemplate(),
         [&]
         {
             PRINTDLGA pd = {};
             pd.lStructSize = sizeof pd;
             pd.hwndOwner = m_owner;
             pd.Flags = PD_RETURNDC;
             pd.nCopies = 1;
             pd.nMinPage = 1;
             pd.nMaxPage = 11;
             pd.nFromPage = 1;
             pd.nToPage = 11;
             return PrintDlgA(&pd);
         }},
        {"open", StandInCommonDialog::Open, &StandInOpenFileTemplate(),
         [&]
         {
             OPENFILENAMEA ofn = FileRecord(file, sizeof file, m_dir);
             ofn.Flags = OFN_FILEMUSTEXIST;
             return GetOpenFileNameA(&ofn);
         }},
        {"save-as", StandInCommonDialog::Save, &StandInOpenFileTemplate(),
         [&]
         {
             OPENFILENAMEA ofn = FileRecord(file, sizeof file, m_dir);
             ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
             return GetSaveFileNameA(&ofn);
         }},
        {"markup-directory", StandInCommonDialog::Open, &markupDirectory,
         [&]
         {
             OPENFILENAMEA ofn = FileRecord(file, sizeof file, m_dir);
             ofn.Flags = OFN_ENABLETEMPLATE | OFN_HIDEREADONLY;
             ofn.hInstance = Module();
             ofn.lpTemplateName = MAKEINTRESOURCEA(IDD_MARKUPDIR);
             return GetOpenFileNameA(&ofn);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        bool looked = false;
        StandInScriptCommonDialog(c.kind, {StandInCall(
                                               [&](HWND dialog)
                                               {
                                                   looked = true;
                                                   Check(dialog, *c.dialogTemplate, c.name);
                                               }),
                                           StandInCancel()});
        EXPECT_FALSE(c.run());
        EXPECT_TRUE(looked);
    }
}

TEST_F(DialogsOnADisplay, EveryControlOfTheProgramsDialogsShowsAndTakesTab)
{
    struct Case
    {
        const char* name;
        int id;
    };
    const Case cases[] = {
        {"go-to-page", IDD_GOTOPAGE},
        {"about", IDD_ABOUTBOX},
        {"markup-properties", CMarkPropDlg::IDD},
        {"note", CNoteDlg::IDD},
        {"editable-layers", CEditableLayersDlg::IDD},
        {"visible-layers", CLayerListDialog::IDD},
        {"layer-name", CLayerNameDialog::IDD},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StandInDialogTemplate dialogTemplate;
        ASSERT_TRUE(StandInFindDialog(Module(), MAKEINTRESOURCEA(c.id), &dialogTemplate));
        bool looked = false;
        StandInScriptDialog(Module(), MAKEINTRESOURCEA(c.id),
                            {StandInCall(
                                 [&](HWND dialog)
                                 {
                                     looked = true;
                                     Check(dialog, dialogTemplate, c.name);
                                 }),
                             StandInEscape()});
        EXPECT_EQ(DialogBoxParamA(Module(), MAKEINTRESOURCEA(c.id), m_owner, PlainDialogProc, 0), IDCANCEL);
        EXPECT_TRUE(looked);
    }
}

// Return, as the person presses it on the display, ends each dialog with
// OK: the markup Properties dialog with the keyboard on a colour, there
// first or after Tab; Go To; the Font and Print dialogs; Open and Save As
// with a file name typed.
TEST_F(DialogsOnADisplay, ReturnEndsEveryDialogWithOk)
{
    std::filesystem::create_directories(m_typed);
    const std::string existing = "existing.mrk";
    std::ofstream(m_typed / existing) << "";
    std::filesystem::remove(m_typed / "new.mrk");
    char file[MAX_PATH] = "";
    LOGFONTA font;
    CHOOSEFONTA cf = dialogcheck::FontRecord(m_owner, &font, 15);
    struct Case
    {
        const char* name;
        std::function<void(HWND)> keys; // before Return
        std::function<bool()> run;      // true for OK
        std::function<void(std::vector<StandInStep>)> script;
    };
    const auto dialog = [&](int id)
    {
        return [this, id] { return DialogBoxParamA(Module(), MAKEINTRESOURCEA(id), m_owner, PlainDialogProc, 0) == IDOK; };
    };
    const auto scriptDialog = [](int id)
    {
        return [id](std::vector<StandInStep> steps) { StandInScriptDialog(Module(), MAKEINTRESOURCEA(id), std::move(steps)); };
    };
    const auto scriptCommon = [](StandInCommonDialog kind)
    { return [kind](std::vector<StandInStep> steps) { StandInScriptCommonDialog(kind, std::move(steps)); }; };
    const auto none = [](HWND) {};
    const Case cases[] = {
        {"Properties", none, dialog(CMarkPropDlg::IDD), scriptDialog(CMarkPropDlg::IDD)},
        {"Properties after Tab", [this](HWND d) { Key(d, XK_Tab); }, dialog(CMarkPropDlg::IDD),
         scriptDialog(CMarkPropDlg::IDD)},
        {"Go To", [this](HWND d) { Type(d, "3"); }, dialog(IDD_GOTOPAGE), scriptDialog(IDD_GOTOPAGE)},
        {"Font", none,
         [&] { return ChooseFontA(&cf) != FALSE; },
         scriptCommon(StandInCommonDialog::Font)},
        {"Print", none,
         [&]
         {
             PRINTDLGA pd = {};
             pd.lStructSize = sizeof pd;
             pd.hwndOwner = m_owner;
             pd.nCopies = 1;
             return PrintDlgA(&pd) != FALSE;
         },
         scriptCommon(StandInCommonDialog::Print)},
        {"Open", [&](HWND d) { Type(d, existing); },
         [&]
         {
             file[0] = '\0';
             OPENFILENAMEA ofn = FileRecord(file, sizeof file, m_typed);
             ofn.Flags = OFN_FILEMUSTEXIST;
             return GetOpenFileNameA(&ofn) && (m_typed / existing).string() == file;
         },
         scriptCommon(StandInCommonDialog::Open)},
        {"Save As", [&](HWND d) { Type(d, "new.mrk"); },
         [&]
         {
             file[0] = '\0';
             OPENFILENAMEA ofn = FileRecord(file, sizeof file, m_typed);
             ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
             return GetSaveFileNameA(&ofn) && (m_typed / "new.mrk").string() == file;
         },
         scriptCommon(StandInCommonDialog::Save)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The person carries on where the script ends: the keys come from
        // the X server once the dialog waits for them.
        c.script({StandInCall(
            [&](HWND d)
            {
                c.keys(d);
                Key(d, XK_Return);
            })});
        EXPECT_TRUE(c.run());
    }
}

// A path of 200 characters typed into the Open dialog's File name shows
// its end, and a long folder with a pattern given to the dialog (as Markup
// Open gives the markup folder and *.mrk) opens the folder, the pattern
// alone in the field, whole; the dialog's picture with the long path is
// held to a reference and is what the X window shows.
TEST_F(DialogsOnADisplay, AFileNameLongerThanItsFieldShowsItsEnd)
{
    // A folder deep enough that the path of a file in it is 200 characters.
    std::string folder = m_typed.string() + "/long";
    for (int level = 1; folder.size() < 170; ++level)
        folder += "/drawings-of-site-" + std::to_string(level);
    std::filesystem::create_directories(folder);
    std::string path = folder + "/";
    path += std::string(200 - path.size() - 4, 'r') + ".mrk";
    ASSERT_EQ(path.size(), 200u);
    std::ofstream(path) << "";
    const std::filesystem::path start = folder;
    const auto showsTheEnd = [](HWND field)
    {
        char text[512] = "";
        GetWindowTextA(field, text, sizeof text);
        DWORD from = 0;
        DWORD to = 0;
        SendMessageA(field, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
        const StandInCaretState caret = StandInGetCaret();
        RECT client;
        GetClientRect(field, &client);
        return dialogcheck::FirstShown(field) > 0 && to == std::strlen(text) && caret.owner == field &&
               caret.position.x >= 0 && caret.position.x + caret.width <= client.right;
    };

    char file[MAX_PATH] = "";
    OPENFILENAMEA ofn = FileRecord(file, sizeof file, start);
    ofn.Flags = OFN_FILEMUSTEXIST;
    StandInScriptCommonDialog(StandInCommonDialog::Open,
                              {StandInCall(
                                  [&](HWND dialog)
                                  {
                                      HWND field = GetDlgItem(dialog, edt1);
                                      Type(dialog, path);
                                      ASSERT_TRUE(TakeInputUntil(dialog, [&] { return GetWindowTextLengthA(field) == 200; }));
                                      EXPECT_TRUE(showsTheEnd(field));
                                      EXPECT_TRUE(dialogcheck::MatchesReference(
                                          dialog, std::string(KEPLAN_TEST_DATA) + "/dialogs/open-long-file-name.png"));
                                      EXPECT_TRUE(ShowsItsPicture(dialog));
                                      Key(dialog, XK_Return);
                                  })});
    EXPECT_TRUE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(path, file);

    std::strcpy(file, (folder + "/*.mrk").c_str());
    ofn = FileRecord(file, sizeof file, start);
    StandInScriptCommonDialog(StandInCommonDialog::Open,
                              {StandInCall(
                                  [&](HWND dialog)
                                  {
                                      HWND field = GetDlgItem(dialog, edt1);
                                      ASSERT_EQ(GetFocus(), field);
                                      EXPECT_TRUE(dialogcheck::FieldShows(field, "*.mrk"));
                                      EXPECT_EQ(dialogcheck::FirstShown(field), 0);
                                      char shown[512] = "";
                                      GetDlgItemTextA(dialog, stc1, shown, sizeof shown);
                                      EXPECT_EQ(shown, folder);
                                  }),
                               StandInCancel()});
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
}

// The Font dialog's Size list, dropped by a click, opens at the size the
// dialog was given (20), shown and highlighted; Page Up and Home move it.
TEST_F(DialogsOnADisplay, TheSizeListDropsShowingTheSize)
{
    LOGFONTA font;
    CHOOSEFONTA cf = dialogcheck::FontRecord(m_owner, &font, 20);
    StandInScriptCommonDialog(
        StandInCommonDialog::Font,
        {StandInCall(
             [&](HWND dialog)
             {
                 HWND size = GetDlgItem(dialog, cmb3);
                 RECT field;
                 GetClientRect(size, &field);
                 Click(dialog, size, field.right - 4, field.bottom / 2);
                 ASSERT_TRUE(TakeInputUntil(dialog, [] { return dialogcheck::DroppedList() != nullptr; }));
                 HWND list = dialogcheck::DroppedList();
                 const int twenty = static_cast<int>(
                     SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("20")));
                 ASSERT_GE(twenty, dialogcheck::RowsOf(list)) << "20 is past the first rows";
                 EXPECT_TRUE(dialogcheck::ShowsHighlighted(list, twenty));
                 Key(dialog, XK_Home);
                 EXPECT_TRUE(TakeInputUntil(dialog, [&] { return dialogcheck::ShowsHighlighted(list, 0); }));
                 Key(dialog, XK_End);
                 const int last = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0)) - 1;
                 EXPECT_TRUE(TakeInputUntil(dialog, [&] { return dialogcheck::ShowsHighlighted(list, last); }));
             }),
         StandInCancel()});
    EXPECT_FALSE(ChooseFontA(&cf));
}

// The wheel over the Open dialog's file list scrolls it while the keyboard
// stays in File name: three lines a notch.
TEST_F(DialogsOnADisplay, TheWheelTurnsTheListUnderThePointer)
{
    char file[MAX_PATH] = "";
    const std::filesystem::path folder = filelists::Folder(100);
    OPENFILENAMEA ofn = FileRecord(file, sizeof file, folder);
    ofn.nFilterIndex = 2; // all files
    StandInScriptCommonDialog(StandInCommonDialog::Open,
                              {StandInCall(
                                   [&](HWND dialog)
                                   {
                                       HWND list = GetDlgItem(dialog, lst1);
                                       HWND field = GetDlgItem(dialog, edt1);
                                       ASSERT_EQ(GetFocus(), field);
                                       ASSERT_EQ(filelists::TopOf(list), 0);
                                       for (int notch = 0; notch < 5; ++notch)
                                           Click(dialog, list, 20, 20, Button5);
                                       EXPECT_TRUE(TakeInputUntil(dialog, [&] { return filelists::TopOf(list) == 15; }))
                                           << filelists::TopOf(list);
                                       EXPECT_EQ(GetFocus(), field);
                                   }),
                               StandInCancel()});
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
}

// Tab to Cancel in Go To: Cancel shows the focus rectangle and the default
// frame, OK no longer the frame; the display shows it, and Return presses
// Cancel.
TEST_F(DialogsOnADisplay, TheFocusAndTheDefaultFrameShow)
{
    const COLORREF frame = GetSysColor(COLOR_WINDOWFRAME);
    StandInScriptDialog(Module(), MAKEINTRESOURCEA(IDD_GOTOPAGE),
                        {StandInCall(
                            [&](HWND dialog)
                            {
                                HWND ok = GetDlgItem(dialog, IDOK);
                                HWND cancel = GetDlgItem(dialog, IDCANCEL);
                                Key(dialog, XK_Tab);
                                Key(dialog, XK_Tab);
                                ASSERT_TRUE(TakeInputUntil(dialog, [&] { return GetFocus() == cancel; }));
                                UpdateWindow(ok);
                                UpdateWindow(cancel);
                                RECT client;
                                GetClientRect(cancel, &client);
                                EXPECT_EQ(StandInWindowPixel(cancel, 0, client.bottom / 2), frame);
                                EXPECT_NE(StandInWindowPixel(ok, 0, client.bottom / 2), frame);
                                EXPECT_TRUE(dialogcheck::MatchesReference(
                                    dialog, std::string(KEPLAN_TEST_DATA) + "/dialogs/go-to-page-cancel-focused.png"));
                                EXPECT_TRUE(ShowsItsPicture(dialog));
                                Key(dialog, XK_Return);
                            })});
    EXPECT_EQ(DialogBoxParamA(Module(), MAKEINTRESOURCEA(IDD_GOTOPAGE), m_owner, PlainDialogProc, 0), IDCANCEL);
}

class DialogsUnderAManager : public AloneOrUnderTwm<DialogsOnADisplay>
{
protected:
    // Works the dialog, then the person's Return ends it; where the work
    // failed the dialog is cancelled instead, not left for a person.
    void EndWith(HWND dialog, const std::function<void(HWND)>& work)
    {
        work(dialog);
        if (HasFailure())
            EndDialog(dialog, IDCANCEL);
        else
            Key(dialog, XK_Return);
    }
};

// The text of a control, as GetWindowText gives it.
std::string TextOf(HWND control)
{
    char text[1024] = "";
    GetWindowTextA(control, text, sizeof text);
    return text;
}

// Whether the field has the focus with its selection from one offset to
// another; -1 for the end of its text.
bool FocusedWithSelection(HWND field, int from, int to)
{
    DWORD start = 1;
    DWORD end = 0;
    SendMessageA(field, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    const DWORD length = static_cast<DWORD>(GetWindowTextLengthA(field));
    return GetFocus() == field && start == (from < 0 ? length : static_cast<DWORD>(from)) &&
           end == (to < 0 ? length : static_cast<DWORD>(to));
}

// On the display, alone and under twm, the Font dialog's boxes take the
// person's typing in place of their text when the focus comes to them as
// the dialog opens, by Tab or by their letter: the box shows its text
// selected, and the X window shows it so. A click in Size's text puts the
// caret there instead. Return chooses the face and size typed.
TEST_P(DialogsUnderAManager, TheFontBoxesTakeTheTypingInPlaceOfTheirText)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<KeySym, bool>> keys; // to the box; with Alt or not
        bool click;                                // between Size's digits instead
        int box;
        int from, to; // the selection the box has then
        const char* typed;
        const char* face;
        int points;
    };
    const Case cases[] = {
        {"Font, as the dialog opens", {}, false, cmb1, 0, -1, "courier new", "Courier New", 20},
        {"Size, by Tab", {{XK_Tab, false}, {XK_Tab, false}}, false, cmb3, 0, -1, "12", "Arial", 12},
        {"Size, by its letter", {{XK_s, true}}, false, cmb3, 0, -1, "12", "Arial", 12},
        {"Font, by its letter",
         {{XK_s, true}, {XK_f, true}},
         false,
         cmb1,
         0,
         -1,
         "courier new",
         "Courier New",
         20},
        {"Size, by a click", {{XK_s, true}}, true, cmb3, 1, 1, "5", "Arial", 250},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LOGFONTA font;
        CHOOSEFONTA cf = dialogcheck::FontRecord(m_owner, &font, 20);
        const std::string before = c.box == cmb1 ? "Arial" : "20";
        const std::string after =
            c.from == 0 ? std::string(c.typed) : before.substr(0, 1) + c.typed + before.substr(1);
        const auto work = [&](HWND dialog)
        {
            HWND box = GetDlgItem(dialog, c.box);
            ASSERT_EQ(TextOf(box), before);
            for (const auto& [key, alt] : c.keys)
                alt ? PressKeyWith(m_x, XWindowOf(dialog), XK_Alt_L, key) : Key(dialog, key);
            if (c.click)
            {
                ASSERT_TRUE(TakeInputUntil(dialog, [&] { return GetFocus() == box; }));
                const POINT at = dialogcheck::AfterTheFirstCharacter(box);
                Click(dialog, box, at.x, at.y);
            }
            ASSERT_TRUE(TakeInputUntil(dialog, [&] { return FocusedWithSelection(box, c.from, c.to); }));
            EXPECT_EQ(dialogcheck::DroppedList(), nullptr);
            EXPECT_EQ(dialogcheck::ShowsSystemColour(box, COLOR_HIGHLIGHT), c.from != c.to)
                << "the selection shows";
            EXPECT_TRUE(ShowsItsPicture(dialog));
            Type(dialog, c.typed);
            ASSERT_TRUE(TakeInputUntil(dialog, [&] { return TextOf(box) == after; })) << TextOf(box);
        };
        StandInScriptCommonDialog(StandInCommonDialog::Font,
                                  {StandInCall([&](HWND dialog) { EndWith(dialog, work); })});
        ASSERT_TRUE(ChooseFontA(&cf));
        EXPECT_STREQ(font.lfFaceName, c.face);
        EXPECT_EQ(cf.iPointSize, c.points * 10);
    }
}

// On the display, alone and under twm, Open and Save As given a name with
// a folder open that folder and show the name alone, selected, so that
// the person's typing replaces it; given a name alone they show it in the
// initial directory. Return gives the whole path.
TEST_P(DialogsUnderAManager, AFileNameWithAFolderShowsTheNameAlone)
{
    std::filesystem::create_directories(m_dir);
    std::filesystem::create_directories(m_typed);
    std::ofstream(m_typed / "existing.mrk") << "";
    std::filesystem::remove(m_typed / "Untitled.mrk");
    struct Case
    {
        const char* name;
        bool save;
        std::string given;
        std::filesystem::path initialDirectory;
        const char* field;
        const char* typed; // before Return
        std::filesystem::path path;
    };
    const Case cases[] = {
        {"Open, a pattern in a folder", false, (m_typed / "*.mrk").string(), m_dir, "*.mrk", "existing.mrk",
         m_typed / "existing.mrk"},
        {"Open, a pattern alone", false, "*.mrk", m_typed, "*.mrk", "existing.mrk", m_typed / "existing.mrk"},
        {"Save As, a name in a folder", true, (m_typed / "Untitled.mrk").string(), m_dir, "Untitled.mrk", "",
         m_typed / "Untitled.mrk"},
        {"Save As, a name alone", true, "Untitled.mrk", m_typed, "Untitled.mrk", "",
         m_typed / "Untitled.mrk"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        char file[MAX_PATH] = "";
        std::strcpy(file, c.given.c_str());
        OPENFILENAMEA ofn = FileRecord(file, sizeof file, c.initialDirectory);
        ofn.Flags = c.save ? OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY : OFN_FILEMUSTEXIST;
        const auto work = [&](HWND dialog)
        {
            HWND field = GetDlgItem(dialog, edt1);
            EXPECT_EQ(TextOf(field), c.field);
            EXPECT_EQ(TextOf(GetDlgItem(dialog, stc1)), m_typed.string());
            ASSERT_TRUE(TakeInputUntil(dialog, [&] { return FocusedWithSelection(field, 0, -1); }));
            EXPECT_TRUE(dialogcheck::FieldShows(field, c.field));
            EXPECT_TRUE(ShowsItsPicture(dialog));
            Type(dialog, c.typed);
            const std::string typed = *c.typed != '\0' ? c.typed : c.field;
            ASSERT_TRUE(TakeInputUntil(dialog, [&] { return TextOf(field) == typed; }));
        };
        StandInScriptCommonDialog(c.save ? StandInCommonDialog::Save : StandInCommonDialog::Open,
                                  {StandInCall([&](HWND dialog) { EndWith(dialog, work); })});
        EXPECT_TRUE(c.save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn));
        EXPECT_EQ(file, c.path.string());
    }
}

INSTANTIATE_TEST_SUITE_P(Managers, DialogsUnderAManager, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info)
                         { return info.param ? "UnderTwm" : "Alone"; });

} // namespace

int main(int argc, char** argv)
{
    return RunTestsUnderXvfb(argc, argv);
}
