/*
 * Drives the Windows common dialogs (Open, Save As, Font and Print) through scripted steps and
 * checks what each call returns and what it leaves behind. Each case first queues its steps with
 * StandInScriptCommonDialog, and any message-box answers, because the dialog call that follows
 * consumes them. It then calls the API and checks the returned flag, CommDlgExtendedError, the
 * filled record, the recorded message boxes and the script report. The fixture gives every test
 * its own temporary folder holding a.mrk, b.txt and an empty plans folder, plus an owner window.
 * Record fills an open-file record aimed at that folder, and FontRecord and PrintRecord fill the
 * font and print records.
 */
#include "dialog_check.h"
#include "file_list_roads.h"
#include "standin_resource.h"
#include "user_test_support.h"

#include <commdlg.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace usertest;

namespace
{

// The handle of the running executable, used as the module that the dialog template is registered
// under and loaded from.
HMODULE TestModule()
{
    return GetModuleHandleA(nullptr);
}

class UserCommonDialog : public UserTest
{
protected:
    // Each test gets a fresh folder, two files and an owner window before any dialog runs.
    void SetUp() override
    {
        UserTest::SetUp();
        // The folder name joins the run's random seed and the test's name, so separate tests never
        // share a folder, and neither do runs with different seeds.
        m_dir = std::filesystem::temp_directory_path() /
                ("keplan-commdlg-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears whatever an earlier run with the same seed and test name left behind, so the file
        // lists start with only the files made here.
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir / "plans");
        // a.mrk matches the first filter and already exists, which the open, default-extension and
        // overwrite cases rely on. b.txt shows only under All Files or a *.txt pattern.
        std::ofstream(m_dir / "a.mrk") << "markup";
        std::ofstream(m_dir / "b.txt") << "text";
        // The owner window passed in every record. The first test checks it is enabled again once
        // each dialog returns.
        m_owner = Popup(0, 0, 300, 300);
    }
    void TearDown() override
    {
        // Runs before the base teardown so the folder goes even when a test has failed.
        std::filesystem::remove_all(m_dir);
        UserTest::TearDown();
    }
    // Builds an open-file record over the caller's buffer, whose size in bytes is given by size.
    // The initial-directory pointer borrows m_dir's storage, so m_dir must not change while the
    // record is in use.
    OPENFILENAMEA Record(char* file, DWORD size, DWORD flags)
    {
        OPENFILENAMEA ofn = {};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = m_owner;
        // Two description/pattern pairs, each part ending in a NUL. The explicit last NUL together
        // with the literal's own terminator closes the list with the double NUL the dialog
        // expects.
        ofn.lpstrFilter = "Markup Files\0*.mrk\0All Files\0*.*\0";
        ofn.lpstrFile = file;
        ofn.nMaxFile = size;
        // With this default extension a typed "a" comes back as a.mrk, and "plans/new" as
        // plans/new.mrk.
        ofn.lpstrDefExt = "mrk";
        ofn.lpstrInitialDir = m_dir.c_str();
        ofn.Flags = flags;
        return ofn;
    }
    std::string Path(const char* name) { return (m_dir / name).string(); }
    std::filesystem::path m_dir;
    HWND m_owner = nullptr;
};

TEST_F(UserCommonDialog, OpenAndSaveTakeAPathOrAreCancelled)
{
    // One Open or Save As run: the steps the script takes, the message-box answers queued for it,
    // and the expected return, path and message-box text.
    struct Case
    {
        const char* name;
        bool save;
        std::vector<StandInStep> steps;
        std::vector<int> answers; // message boxes
        BOOL result;
        std::string path;
        const char* box; // what the one message box said, if any
    };
    // "a missing file, then cancel" gets a File not found box because of OFN_FILEMUSTEXIST. The
    // overwrite cases get an already-exists box because of OFN_OVERWRITEPROMPT, and the queued
    // IDNO or IDYES decides whether the name stands.
    const Case cases[] = {
        {"open a file", false, {StandInPath("a.mrk")}, {}, TRUE, Path("a.mrk"), nullptr},
        {"the default extension", false, {StandInPath("a")}, {}, TRUE, Path("a.mrk"), nullptr},
        {"cancelled", false, {StandInCancel()}, {}, FALSE, "", nullptr},
        {"a missing file, then cancel", false, {StandInPath("none.mrk"), StandInCancel()}, {}, FALSE, "",
         "File not found"},
        {"overwrite refused, then a new name", true, {StandInPath("a.mrk"), StandInPath("c.mrk")}, {IDNO}, TRUE,
         Path("c.mrk"), "already exists"},
        {"overwrite accepted", true, {StandInPath("a.mrk")}, {IDYES}, TRUE, Path("a.mrk"), "already exists"},
        {"save a new file", true, {StandInPath("plans/new")}, {}, TRUE, Path("plans/new.mrk"), nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Records are cleared for each case because the message-box count checked below must cover
        // only this case.
        StandInClearRecords();
        for (int answer : c.answers)
        {
            // Answers are queued before the call, in the order the boxes will appear.
            StandInQueueMessageBoxAnswer(answer);
        }
        StandInScriptCommonDialog(c.save ? StandInCommonDialog::Save : StandInCommonDialog::Open, c.steps);
        char file[260] = "";
        // All cases share the same flags, so whether a prompt appears depends only on the file
        // named and on Open versus Save.
        OPENFILENAMEA ofn = Record(file, sizeof file, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
        BOOL result = c.save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
        EXPECT_EQ(result, c.result);
        // A cancel leaves the extended error at 0, just as a success does. This is what tells a
        // cancel apart from a failure.
        EXPECT_EQ(CommDlgExtendedError(), 0u);
        // ASSERT here keeps the index into the boxes from running past an empty list.
        ASSERT_EQ(StandInMessageBoxes().size(), c.box ? 1u : 0u);
        if (c.box)
        {
            EXPECT_NE(StandInMessageBoxes()[0].text.find(c.box), std::string::npos);
        }
        if (result)
        {
            EXPECT_EQ(std::string(file), c.path);
            // nFileOffset indexes the name part of the returned path. For ".../plans/new.mrk" the
            // text there is "new.mrk", and nFileExtension indexes the "mrk" after the last dot.
            EXPECT_STREQ(file + ofn.nFileOffset, std::filesystem::path(c.path).filename().c_str());
            EXPECT_STREQ(file + ofn.nFileExtension, "mrk");
        }
        EXPECT_TRUE(IsWindowEnabled(m_owner));
    }
}

// A file name that holds a folder and a pattern opens the folder, the
// pattern alone in the field, listing the files it matches; OK on a
// pattern, typed with a folder or not, goes to its folder and lists it.
TEST_F(UserCommonDialog, AFileNameWithAPatternOpensItsFolderAndListsItsMatches)
{
    // plans now holds one file for each filter, so a *.mrk listing there shows c.mrk alone.
    std::ofstream(m_dir / "plans" / "c.mrk") << "markup";
    std::ofstream(m_dir / "plans" / "d.txt") << "text";
    const std::string initial = Path("plans") + "/*.mrk";
    char file[260] = "";
    std::memcpy(file, initial.c_str(), initial.size() + 1);
    // No OFN_OVERWRITEPROMPT is needed because only Open runs here.
    OPENFILENAMEA ofn = Record(file, sizeof file, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY);
    // Without an initial directory, the folder can come only from the path in the file name.
    ofn.lpstrInitialDir = nullptr;
    // Reads a dialog control's text into a string, cut at 1023 characters.
    const auto text = [](HWND dialog, int id)
    {
        char shown[1024] = "";
        GetDlgItemTextA(dialog, id, shown, sizeof shown);
        return std::string(shown);
    };
    // Lists the names in the file list box lst1 in display order.
    const auto files = [](HWND dialog)
    {
        std::vector<std::string> names;
        const LRESULT count = SendDlgItemMessageA(dialog, lst1, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i)
        {
            char name[256] = "";
            SendDlgItemMessageA(dialog, lst1, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(name));
            names.push_back(name);
        }
        return names;
    };
    std::vector<std::string> seen;
    // Records one line per look: the name field, " | ", the folder label stc1, and each listed
    // file after a space. For example: "*.mrk | <folder>/plans c.mrk".
    const auto look = [&](HWND dialog)
    {
        seen.push_back(text(dialog, edt1) + " | " + text(dialog, stc1));
        for (const std::string& name : files(dialog))
            seen.back() += " " + name;
    };
    // The first look happens as the dialog opens. OK on the bare pattern stays in plans and lists
    // it again. The typed folder-and-pattern then moves to the test folder showing only b.txt, and
    // a.mrk finally picked there ends the dialog.
    StandInScriptCommonDialog(StandInCommonDialog::Open,
                              {StandInCall(
                                   [&](HWND dialog)
                                   {
                                       look(dialog);
                                       EXPECT_TRUE(
                                           dialogcheck::FieldShows(GetDlgItem(dialog, edt1), "*.mrk"));
                                   }),
                               StandInClick(IDOK), StandInCall(look), StandInType(edt1, m_dir.string() + "/*.txt"),
                               StandInClick(IDOK), StandInCall(look), StandInPath("a.mrk")});
    EXPECT_TRUE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(std::string(file), Path("a.mrk"));
    // The first two entries match because OK on a pattern re-lists the same folder; only the typed
    // folder changes the third.
    EXPECT_EQ(seen, (std::vector<std::string>{"*.mrk | " + Path("plans") + " c.mrk",
                                              "*.mrk | " + Path("plans") + " c.mrk",
                                              "*.txt | " + m_dir.string() + " b.txt"}));
    // The report is empty when every step ran. BadRecordsAndShortBuffersFail shows it gains an
    // entry when a dialog is called with no script.
    EXPECT_TRUE(StandInScriptReport().empty());
}

// A file name with a folder, given to Open or Save As, opens that folder,
// before the initial directory, and shows the name alone; Return gives the
// whole path back. A name without a folder, or one whose folder is
// missing, stands as it was given, in the initial directory.
TEST_F(UserCommonDialog, AFileNameWithAFolderOpensThereShowingTheNameAlone)
{
    // One run where the file name is given beforehand. An empty path means the check step presses
    // nothing and a Cancel step ends the dialog.
    struct Case
    {
        const char* name;
        bool save;
        std::string file;
        std::string initialDirectory;
        std::string field;
        std::string folder;
        std::string path; // after Return; none: the dialog is cancelled
    };
    // In "a folder that is missing" the field keeps the whole given string and the folder shown is
    // the initial directory. In "a name alone" the initial directory is the only folder.
    const Case cases[] = {
        {"Save As, a name in a folder", true, Path("plans") + "/Untitled.mrk", m_dir.string(), "Untitled.mrk",
         Path("plans"), Path("plans") + "/Untitled.mrk"},
        {"Save As, a name alone", true, "Untitled.mrk", Path("plans"), "Untitled.mrk", Path("plans"),
         Path("plans") + "/Untitled.mrk"},
        {"Open, a file in a folder", false, Path("a.mrk"), Path("plans"), "a.mrk", m_dir.string(),
         Path("a.mrk")},
        {"Open, a pattern in a folder", false, Path("plans") + "/*.mrk", m_dir.string(), "*.mrk",
         Path("plans"), ""},
        {"Open, a folder alone", false, Path("plans") + "/", m_dir.string(), "", Path("plans"), ""},
        {"Open, a folder that is missing", false, Path("none") + "/a.mrk", Path("plans"),
         Path("none") + "/a.mrk", Path("plans"), ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        char file[260] = "";
        // Copies the terminator too. The given names are short enough for the 260-byte buffer.
        std::memcpy(file, c.file.c_str(), c.file.size() + 1);
        OPENFILENAMEA ofn =
            Record(file, sizeof file, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
        // Overrides Record's directory so each case can set it against the folder in the file
        // name.
        ofn.lpstrInitialDir = c.initialDirectory.c_str();
        std::vector<StandInStep> steps = {StandInCall(
            [&](HWND dialog)
            {
                char text[1024] = "";
                GetDlgItemTextA(dialog, edt1, text, sizeof text);
                // Compares the char buffer with the std::string by value.
                EXPECT_EQ(text, c.field);
                // An empty field has nothing to find on screen, so only a non-empty field is
                // checked for showing its text.
                EXPECT_TRUE(c.field.empty() || dialogcheck::FieldShows(GetDlgItem(dialog, edt1), c.field));
                GetDlgItemTextA(dialog, stc1, text, sizeof text);
                EXPECT_EQ(text, c.folder);
                // Return in the field accepts the name shown and joins it to the folder shown to
                // make the path that comes back.
                if (!c.path.empty())
                    dialogcheck::Press(dialog, VK_RETURN);
            })};
        // Without Return the dialog would still be open when the script runs out, so a cancel step
        // closes it.
        if (c.path.empty())
            steps.push_back(StandInCancel());
        StandInScriptCommonDialog(c.save ? StandInCommonDialog::Save : StandInCommonDialog::Open, steps);
        // Cancel returns FALSE and every accepted case returns TRUE. The expected path's emptiness
        // picks which.
        EXPECT_EQ(c.save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn), c.path.empty() ? FALSE : TRUE);
        if (!c.path.empty())
        {
            EXPECT_EQ(file, c.path);
            EXPECT_STREQ(file + ofn.nFileOffset, std::filesystem::path(c.path).filename().c_str());
        }
        EXPECT_TRUE(StandInScriptReport().empty());
    }
}

// The file types of a file dialog: a field that shows the chosen type,
// inside the dialog, and a list over the dialog only while it is opened by
// a click or Alt+Down; a pick or Esc closes it, and Esc leaves the dialog
// open.
TEST_F(UserCommonDialog, TheFileTypesAreAFieldWhoseListDropsOnlyWhenAsked)
{
    // Only OFN_FILEMUSTEXIST is set, so the read-only box stays and the field shows the first
    // filter.
    char file[MAX_PATH] = "";
    OPENFILENAMEA ofn = Record(file, sizeof file, OFN_FILEMUSTEXIST);
    auto field = [](HWND dialog)
    {
        char text[64] = "";
        GetDlgItemTextA(dialog, cmb1, text, sizeof text);
        return std::string(text);
    };
    // Non-zero from CB_GETDROPPEDSTATE means the list is down.
    auto dropped = [](HWND dialog) { return SendDlgItemMessageA(dialog, cmb1, CB_GETDROPPEDSTATE, 0, 0) != 0; };
    // The list is looked up through the helper rather than through the dialog, since it lies
    // outside the dialog while dropped.
    auto list = [](HWND) { return dialogcheck::DroppedList(); };
    StandInScriptCommonDialog(
        StandInCommonDialog::Open,
        {StandInCall(
             [&](HWND dialog)
             {
                 HWND combo = GetDlgItem(dialog, cmb1);
                 EXPECT_EQ(field(dialog), "Markup Files");
                 EXPECT_FALSE(dropped(dialog));
                 EXPECT_EQ(list(dialog), nullptr);
                 // The combo box itself has no scroll bar; any scroll bar belongs to the dropped
                 // list.
                 EXPECT_EQ(GetWindowLongA(combo, GWL_STYLE) & WS_VSCROLL, 0) << "the scroll bar is the list's";
                 EXPECT_TRUE(dialogcheck::ShowsEveryControl(dialog)) << "the field inside the dialog";

                 // Alt+Down opens the list below the field; Down chooses in
                 // it; Esc closes it and leaves the dialog open.
                 SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(combo), TRUE);
                 dialogcheck::Press(dialog, VK_DOWN, true);
                 ASSERT_TRUE(dropped(dialog));
                 HWND open = list(dialog);
                 ASSERT_NE(open, nullptr);
                 RECT fieldRect;
                 RECT listRect;
                 GetWindowRect(combo, &fieldRect);
                 GetWindowRect(open, &listRect);
                 // The list's top edge meets the field's bottom edge and the two share a left
                 // edge, so the list drops directly below.
                 EXPECT_EQ(listRect.top, fieldRect.bottom);
                 EXPECT_EQ(listRect.left, fieldRect.left);
                 // Two items, one for each description/pattern pair in Record's filter.
                 EXPECT_EQ(SendMessageA(open, LB_GETCOUNT, 0, 0), 2);
                 // Down from the first item selects the second; the field follows the selection
                 // while the list is still open.
                 dialogcheck::Press(dialog, VK_DOWN);
                 EXPECT_EQ(field(dialog), "All Files");
                 dialogcheck::Press(dialog, VK_ESCAPE);
                 EXPECT_FALSE(dropped(dialog));
                 EXPECT_FALSE(IsWindow(open));
                 EXPECT_EQ(GetFocus(), combo);

                 // A click opens it, a click on an item picks it and closes it.
                 dialogcheck::Click(dialog, combo, 5, 5);
                 ASSERT_TRUE(dropped(dialog));
                 open = list(dialog);
                 ASSERT_NE(open, nullptr);
                 // Three pixels down lies in the list's first row, so the first filter is picked
                 // again.
                 dialogcheck::Click(dialog, open, 5, 3);
                 EXPECT_FALSE(dropped(dialog));
                 EXPECT_EQ(field(dialog), "Markup Files");
                 EXPECT_EQ(GetFocus(), combo);
                 // A click beside an open list closes it.
                 dialogcheck::Click(dialog, combo, 5, 5);
                 ASSERT_TRUE(dropped(dialog));
                 // The click lands on another control of the dialog, outside both the field and
                 // its list.
                 dialogcheck::Click(dialog, GetDlgItem(dialog, lst2), 5, 5);
                 EXPECT_FALSE(dropped(dialog));
             }),
         StandInCancel()});
    // The final Cancel step makes the call return FALSE without an error.
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
}

// The file list of the Open dialog with 10, 100 and 1,000 names, more than
// it shows: each road a person takes down it reaches the last name, which
// is then picked. The dialog's picture is the one the display test holds
// its picture to.
TEST_F(UserCommonDialog, EveryRoadDownAnOverflowingFileListReachesItsLastName)
{
    HWND current = nullptr;
    // The person's actions are injected as input and then pumped for the dialog in current, so
    // each step has taken effect before the next one.
    filelists::Person person;
    // current is captured by reference, so these callbacks always act on the dialog that the list
    // callback below last stored.
    person.mouse = [&](UINT message, POINT at)
    {
        StandInMouseEvent(message, at.x, at.y);
        dialogcheck::TakeInput(current);
    };
    person.wheel = [&](int delta, POINT at)
    {
        StandInMouseWheel(delta, at.x, at.y);
        dialogcheck::TakeInput(current);
    };
    // Pumps the dialog's input once before asking whether the awaited state has been reached; the
    // caller decides how often to ask.
    person.until = [&](const std::function<bool()>& done)
    {
        dialogcheck::TakeInput(current);
        return done();
    };
    filelists::OpenTheLastNameOfEveryList(
        m_owner,
        [&](HWND dialog, const filelists::Case& c)
        {
            // Stored before taking the road so that the person's callbacks pump this list's
            // dialog.
            current = dialog;
            EXPECT_TRUE(filelists::TakeRoad(dialog, c.road, person));
            // The picture is matched against a reference PNG named for the case. When the match
            // fails, the actual picture goes under a name that includes the road taken.
            EXPECT_TRUE(dialogcheck::MatchesReference(
                dialog, std::string(KEPLAN_TEST_DATA) + "/dialogs/" + c.reference + ".png",
                c.reference + "-headless-" + filelists::NameOf(c.road) + ".png.actual"));
        });
}

TEST_F(UserCommonDialog, BadRecordsAndShortBuffersFail)
{
    char file[260] = "";
    OPENFILENAMEA ofn = Record(file, sizeof file, 0);
    // The call is refused before any dialog starts, so the script report gets no entry.
    ofn.lStructSize = 76; // the size of the record in 32 bits
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
    EXPECT_TRUE(StandInScriptReport().empty()) << "no dialog ran";

    // The shorter record size without the trailing fields is accepted and runs the dialog.
    ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    StandInScriptCommonDialog(StandInCommonDialog::Open, {StandInPath("a.mrk")});
    EXPECT_TRUE(GetOpenFileNameA(&ofn)) << "the older size is taken";

    // Eight bytes cannot hold the full path of a.mrk, so the call fails with FNERR_BUFFERTOOSMALL.
    char small[8] = "";
    ofn = Record(small, sizeof small, 0);
    StandInScriptCommonDialog(StandInCommonDialog::Open, {StandInPath("a.mrk")});
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
    WORD needed = 0;
    // On that error the first two bytes of the buffer hold the size needed as a WORD: the path's
    // length plus one for its terminator.
    std::memcpy(&needed, small, sizeof needed);
    EXPECT_EQ(needed, Path("a.mrk").size() + 1);

    ofn = Record(file, sizeof file, 0);
    // The scripted failure makes the call report CDERR_DIALOGFAILURE as its extended error.
    StandInScriptCommonDialog(StandInCommonDialog::Open, {StandInFail(CDERR_DIALOGFAILURE)});
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_DIALOGFAILURE));

    // The report's size is taken beforehand because earlier entries from this test may already be
    // in it.
    size_t reports = StandInScriptReport().size();
    // With no script the call returns FALSE with error 0, the same as a cancel. It also adds one
    // entry to the report.
    EXPECT_FALSE(GetOpenFileNameA(&ofn)) << "no script";
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(StandInScriptReport().size(), reports + 1);
}

// Hook for the old-style template. At WM_INITDIALOG it hides the name field, the file list, the
// file-type controls and the read-only box, leaving the folder list in use.
UINT_PTR CALLBACK DirectoryHook(HWND dialog, UINT message, WPARAM, LPARAM)
{
    if (message == WM_INITDIALOG)
    {
        for (int id : {stc3, edt1, lst1, stc2, cmb1, chx1})
        {
            ShowWindow(GetDlgItem(dialog, id), SW_HIDE);
        }
        // Returning FALSE from WM_INITDIALOG keeps the dialog from moving the focus off the folder
        // list set here.
        SetFocus(GetDlgItem(dialog, lst2));
        return FALSE;
    }
    // 0 lets the dialog handle every other message itself.
    return 0;
}

TEST_F(UserCommonDialog, AnOldStyleTemplateWithHiddenControlsGivesTheDirectoryAndJunk)
{
    // A template with the standard control ids that the file dialog drives. The hook hides most of
    // them.
    StandInDialogTemplate dialog;
    dialog.style = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    dialog.cx = 200;
    dialog.cy = 120;
    dialog.caption = "Markup Search Directory";
    // Every item is visible and a tab stop. Only the class, id and style change; each is 80 by 12.
    auto item = [](const char* windowClass, WORD id, DWORD style)
    {
        StandInDialogItem i;
        i.windowClass = windowClass;
        i.id = id;
        i.style = style | WS_VISIBLE | WS_TABSTOP;
        i.cx = 80;
        i.cy = 12;
        return i;
    };
    dialog.items = {item("STATIC", stc3, SS_LEFT),     item("EDIT", edt1, WS_BORDER),
                    item("LISTBOX", lst1, LBS_NOTIFY), item("LISTBOX", lst2, LBS_NOTIFY | LBS_SORT),
                    item("STATIC", stc2, SS_LEFT),     item("COMBOBOX", cmb1, CBS_DROPDOWNLIST),
                    item("BUTTON", chx1, BS_AUTOCHECKBOX), item("BUTTON", IDOK, BS_DEFPUSHBUTTON),
                    item("BUTTON", IDCANCEL, BS_PUSHBUTTON)};
    // Registers the template under the test module and id 21000, which the record below names.
    StandInAddDialog(TestModule(), MAKEINTRESOURCE(21000), dialog);

    // "Junk" stays in the hidden name field and comes back joined to whatever folder is chosen.
    char file[260] = "Junk";
    // Without OFN_FILEMUSTEXIST the name need not exist. Without OFN_OVERWRITEPROMPT no prompt can
    // appear.
    OPENFILENAMEA ofn = Record(file, sizeof file, OFN_ENABLETEMPLATE | OFN_ENABLEHOOK | OFN_HIDEREADONLY);
    ofn.hInstance = TestModule();
    ofn.lpTemplateName = MAKEINTRESOURCE(21000);
    ofn.lpfnHook = DirectoryHook;
    // With no default extension, "Junk" comes back with nothing appended.
    ofn.lpstrDefExt = nullptr;
    StandInScriptCommonDialog(
        StandInCommonDialog::Open,
        {StandInCall(
             [](HWND hwnd)
             {
                 EXPECT_EQ(GetFocus(), GetDlgItem(hwnd, lst2));
                 EXPECT_FALSE(IsWindowVisible(GetDlgItem(hwnd, edt1)));
                 char text[16];
                 GetDlgItemTextA(hwnd, edt1, text, sizeof text);
                 EXPECT_STREQ(text, "Junk");
                 // Into the sub-directory, as a double click does.
                 int index = static_cast<int>(
                     SendDlgItemMessageA(hwnd, lst2, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                         reinterpret_cast<LPARAM>("plans")));
                 ASSERT_GE(index, 0);
                 SendDlgItemMessageA(hwnd, lst2, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
                 // The notification carries the list's id and LBN_DBLCLK in wParam and the list's
                 // handle in lParam, as a real double click sends it.
                 SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(lst2, LBN_DBLCLK),
                              reinterpret_cast<LPARAM>(GetDlgItem(hwnd, lst2)));
             }),
         StandInClick(IDOK)});
    EXPECT_TRUE(GetOpenFileNameA(&ofn));
    // The path is the folder entered by the double click, with the hidden field's text appended.
    EXPECT_EQ(std::string(file), Path("plans/Junk"));
}

TEST_F(UserCommonDialog, TheFontDialogGivesTheLogFontAndRefusesWhatItCannotTake)
{
    LOGFONTA font = {};
    // A face of 32 characters with no room for its end.
    std::memcpy(font.lfFaceName, "Arial Arial Arial Arial Arial Ar", LF_FACESIZE);
    // 10 points at 96 dots per inch: MulDiv(10, 96, 72) is 13.33 rounded to 13, so lfHeight is
    // -13. The dialog shows this as size 10.
    font.lfHeight = -MulDiv(10, 96, 72);
    CHOOSEFONTA cf = {};
    cf.lStructSize = sizeof cf;
    cf.hwndOwner = m_owner;
    cf.lpLogFont = &font;
    // CF_LIMITSIZE with nSizeMin 0 and nSizeMax 40 makes a size of 41 refused. CF_FORCEFONTEXIST
    // makes an unknown face refused.
    cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_LIMITSIZE | CF_FORCEFONTEXIST | CF_TTONLY | CF_NOSCRIPTSEL;
    cf.nFontType = SCREEN_FONTTYPE;
    cf.nSizeMin = 0;
    cf.nSizeMax = 40;
    char style[LF_FACESIZE] = "";
    // The chosen style's name is written back into this buffer because CF_USESTYLE is set.
    cf.lpszStyle = style;
    cf.Flags |= CF_USESTYLE;
    StandInScriptCommonDialog(StandInCommonDialog::Font,
                              {StandInCall(
                                   [](HWND hwnd)
                                   {
                                       char text[64];
                                       GetDlgItemTextA(hwnd, cmb1, text, sizeof text);
                                       // Exactly 32 characters shows the face was read no further
                                       // than the array's bytes, despite the missing terminator.
                                       EXPECT_EQ(std::strlen(text), 32u) << "read no further than the face's bytes";
                                       GetDlgItemTextA(hwnd, cmb3, text, sizeof text);
                                       EXPECT_STREQ(text, "10");
                                   }),
                               StandInFontChoice("No Such Face", 12), StandInFontChoice("Arial", 41),
                               StandInFontChoice("arial", 12, true)});
    ASSERT_TRUE(ChooseFontA(&cf));
    HDC screen = GetDC(nullptr);
    // 12 points are turned into a height at the screen's own dots per inch, so the test does not
    // rely on 96.
    EXPECT_EQ(font.lfHeight, -MulDiv(12, GetDeviceCaps(screen, LOGPIXELSY), 72));
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(font.lfWeight, 700);
    EXPECT_EQ(font.lfItalic, 0);
    // The lower-case face comes back with its listed spelling.
    EXPECT_STREQ(font.lfFaceName, "Arial");
    // iPointSize is in tenths of a point: 12 points is 120.
    EXPECT_EQ(cf.iPointSize, 120);
    EXPECT_EQ(cf.nFontType, SCREEN_FONTTYPE | BOLD_FONTTYPE);
    EXPECT_STREQ(style, "Bold");
    ASSERT_EQ(StandInMessageBoxes().size(), 2u);
    EXPECT_NE(StandInMessageBoxes()[0].text.find("no font with that name"), std::string::npos);
    // The message takes its limits from nSizeMin and nSizeMax.
    EXPECT_EQ(StandInMessageBoxes()[1].text, "Size must be between 0 and 40 points.");

    // The same record is reused; a cancel gives FALSE with error 0.
    StandInScriptCommonDialog(StandInCommonDialog::Font, {StandInCancel()});
    EXPECT_FALSE(ChooseFontA(&cf));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    cf.lStructSize = 60;
    EXPECT_FALSE(ChooseFontA(&cf));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
}

namespace
{

// Resets the caller's LOGFONTA to a 10-point face, a height of -13 at 96 dots per inch, and points
// the record at it. The record sets no size limits.
CHOOSEFONTA FontRecord(HWND owner, LOGFONTA* font)
{
    std::memset(font, 0, sizeof *font);
    std::strcpy(font->lfFaceName, "Arial");
    font->lfHeight = -MulDiv(10, 96, 72);
    CHOOSEFONTA cf = {};
    cf.lStructSize = sizeof cf;
    cf.hwndOwner = owner;
    cf.lpLogFont = font;
    cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_FORCEFONTEXIST | CF_TTONLY | CF_NOSCRIPTSEL;
    cf.nFontType = SCREEN_FONTTYPE;
    return cf;
}

// Injects one mouse message at (x, y) and pumps the dialog so that the message is handled before
// returning.
void Mouse(HWND dialog, UINT message, int x, int y)
{
    StandInMouseEvent(message, x, y);
    dialogcheck::TakeInput(dialog);
}

} // namespace

// The Font dialog's dropped lists scroll to every face and size: a wheel
// notch brings the sizes past the first rows, and 20, which the list hid,
// is picked with a click; the face list's down arrow scrolls it a line and
// its thumb dragged down scrolls it to the end, the list staying dropped,
// and the last face is picked.
TEST_F(UserCommonDialog, TheFontDialogsListsScrollToEveryFaceAndSize)
{
    LOGFONTA font;
    CHOOSEFONTA cf = FontRecord(m_owner, &font);
    std::string lastFace;
    StandInScriptCommonDialog(
        StandInCommonDialog::Font,
        {StandInCall(
             [&](HWND dialog)
             {
                 // Drops the size list with a click on the combo box's arrow.
                 dialogcheck::ClickArrow(dialog, GetDlgItem(dialog, cmb3));
                 HWND list = dialogcheck::DroppedList();
                 ASSERT_NE(list, nullptr);
                 const int row = static_cast<int>(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0));
                 RECT client;
                 GetClientRect(list, &client);
                 // The number of whole rows the list shows. For example, a 100-pixel client area
                 // with 16-pixel rows gives 6.
                 const int rows = client.bottom / row;
                 const int twenty = static_cast<int>(SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                                  reinterpret_cast<LPARAM>("20")));
                 ASSERT_GE(twenty, rows) << "20 is past the rows the list shows";
                 SCROLLBARINFO bar = {};
                 bar.cbSize = sizeof bar;
                 ASSERT_TRUE(GetScrollBarInfo(list, OBJID_VSCROLL, &bar));
                 // The first state entry is the scroll bar itself, which must be neither hidden
                 // nor disabled.
                 EXPECT_EQ(bar.rgstate[0] & (STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_UNAVAILABLE), 0u);
                 // One notch down, with the pointer 10 pixels left of the scroll bar and so over
                 // the list's rows.
                 StandInMouseWheel(-WHEEL_DELTA, bar.rcScrollBar.left - 10, bar.rcScrollBar.top + 10);
                 dialogcheck::TakeInput(dialog);
                 const int top = static_cast<int>(SendMessageA(list, LB_GETTOPINDEX, 0, 0));
                 EXPECT_EQ(top, 3) << "three lines a notch";
                 ASSERT_EQ(dialogcheck::DroppedList(), list);
                 // Clicks the middle of the row holding 20, counted from the new top. For example,
                 // with 20 at index 12, top 3 and rows 16 pixels high, y is 9 × 16 + 8 = 152.
                 dialogcheck::Click(dialog, list, 5, (twenty - top) * row + row / 2);
                 EXPECT_EQ(dialogcheck::DroppedList(), nullptr);
                 char text[64] = "";
                 GetDlgItemTextA(dialog, cmb3, text, sizeof text);
                 EXPECT_STREQ(text, "20");

                 HWND faces = GetDlgItem(dialog, cmb1);
                 dialogcheck::ClickArrow(dialog, faces);
                 list = dialogcheck::DroppedList();
                 ASSERT_NE(list, nullptr);
                 const int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
                 GetClientRect(list, &client);
                 // Reuses the size list's row height, so the face list is taken to have rows of
                 // the same height.
                 const int shown = client.bottom / row;
                 ASSERT_GT(count, shown) << "more faces than the list shows";
                 // Starting from the top makes the arrow's one-line scroll read as top index 1.
                 SendMessageA(list, LB_SETTOPINDEX, 0, 0);
                 ASSERT_TRUE(GetScrollBarInfo(list, OBJID_VSCROLL, &bar));
                 const int x = (bar.rcScrollBar.left + bar.rcScrollBar.right) / 2;
                 // Half a button's height above the scroll bar's bottom is the middle of the down
                 // arrow.
                 Mouse(dialog, WM_LBUTTONDOWN, x, bar.rcScrollBar.bottom - bar.dxyLineButton / 2);
                 Mouse(dialog, WM_LBUTTONUP, x, bar.rcScrollBar.bottom - bar.dxyLineButton / 2);
                 EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 1) << "a line";
                 EXPECT_EQ(dialogcheck::DroppedList(), list);
                 // After the arrow press the mouse capture must return to the combo box, which the
                 // dropped list needs to take later clicks.
                 EXPECT_EQ(GetCapture(), faces) << "the mouse is the combo box's again";
                 ASSERT_TRUE(GetScrollBarInfo(list, OBJID_VSCROLL, &bar));
                 // Presses on the middle of the thumb, drags it 40 pixels below the scroll bar and
                 // lets go there.
                 Mouse(dialog, WM_LBUTTONDOWN, x, bar.rcScrollBar.top + (bar.xyThumbTop + bar.xyThumbBottom) / 2);
                 Mouse(dialog, WM_MOUSEMOVE, x, bar.rcScrollBar.bottom + 40);
                 Mouse(dialog, WM_LBUTTONUP, x, bar.rcScrollBar.bottom + 40);
                 // count - shown is the last top index possible, where the final face sits in the
                 // bottom row.
                 EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), count - shown) << "the end";
                 EXPECT_EQ(dialogcheck::DroppedList(), list);
                 char face[LF_FACESIZE] = "";
                 SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(count - 1), reinterpret_cast<LPARAM>(face));
                 lastFace = face;
                 // The bottom visible row, which at this scroll holds the last face.
                 dialogcheck::Click(dialog, list, 5, (shown - 1) * row + row / 2);
                 EXPECT_EQ(dialogcheck::DroppedList(), nullptr);
                 GetDlgItemTextA(dialog, cmb1, text, sizeof text);
                 EXPECT_EQ(lastFace, text);
             }),
         StandInClick(IDOK)});
    ASSERT_TRUE(ChooseFontA(&cf));
    EXPECT_EQ(lastFace, font.lfFaceName);
    // 20 points picked from the size list gives 200 tenths.
    EXPECT_EQ(cf.iPointSize, 200);
}

// The Font dialog's sample follows the face, size and style as they are
// chosen and typed, in its box: a size too big for the box is cut at its
// edge, which stays as it was.
TEST_F(UserCommonDialog, TheFontDialogsSampleFollowsTheChosenFaceSizeAndStyle)
{
    // One look at the sample box: the font it was given, its pixels row by row, and the first and
    // last rows holding any pixel unlike the paper. Both rows are -1 when nothing is inked.
    struct Look
    {
        LOGFONTA font = {};
        std::vector<uint32_t> pixels;
        int width = 0;
        int height = 0;
        int inkTop = -1;
        int inkBottom = -1;
        // Pixels are stored row by row, so (x, y) is at y × width + x.
        uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
        // Collects the top and bottom rows and then the left and right columns, in pairs, to
        // compare one look's one-pixel border with another's.
        std::vector<uint32_t> Edge() const
        {
            std::vector<uint32_t> edge;
            for (int x = 0; x < width; ++x)
                edge.insert(edge.end(), {At(x, 0), At(x, height - 1)});
            for (int y = 0; y < height; ++y)
                edge.insert(edge.end(), {At(0, y), At(width - 1, y)});
            return edge;
        }
    };
    std::vector<Look> looks;
    auto look = StandInCall(
        [&](HWND dialog)
        {
            HWND sample = GetDlgItem(dialog, stc5);
            Look l;
            // The sample's font is read back to check the face, height, weight and italic that the
            // dialog chose.
            HFONT font = reinterpret_cast<HFONT>(SendMessageA(sample, WM_GETFONT, 0, 0));
            EXPECT_EQ(GetObjectA(font, sizeof l.font, &l.font), static_cast<int>(sizeof l.font));
            StandInSurface surface;
            ASSERT_TRUE(StandInWindowSurface(sample, &surface));
            l.width = surface.width;
            l.height = surface.height;
            for (int y = 0; y < surface.height; ++y)
                for (int x = 0; x < surface.width; ++x)
                    l.pixels.push_back(dialogcheck::PixelOf(surface, x, y));
            // The paper is the colour at (1, 1) when the middle of that row agrees with it.
            // Otherwise it is taken from halfway down the left column, in case ink reaches the
            // top-left pixel.
            const uint32_t paper = l.At(l.width / 2, 1) == l.At(1, 1) ? l.At(1, 1) : l.At(1, l.height / 2);
            // The border is skipped, so ink rows run from 1 to height - 2 at most.
            for (int y = 1; y < l.height - 1; ++y)
                for (int x = 1; x < l.width - 1; ++x)
                    if (l.At(x, y) != paper)
                    {
                        // Only the first ink row sets inkTop; inkBottom follows every ink row and
                        // ends on the last.
                        l.inkTop = l.inkTop < 0 ? y : l.inkTop;
                        l.inkBottom = y;
                    }
            looks.push_back(l);
        });
    LOGFONTA font;
    CHOOSEFONTA cf = FontRecord(m_owner, &font);
    // A look after each change: size 36, Bold Italic, the face typed, and size 72. The dialog is
    // then cancelled, so only the looks matter.
    StandInScriptCommonDialog(StandInCommonDialog::Font,
                              {look, StandInSelectText(cmb3, "36"), look, StandInSelectText(cmb2, "Bold Italic"),
                               look, StandInType(cmb1, "Courier New"), look, StandInType(cmb3, "72"), look,
                               StandInCancel()});
    EXPECT_FALSE(ChooseFontA(&cf));
    ASSERT_EQ(looks.size(), 5u);
    const Look& ten = looks[0];
    const Look& big = looks[1];
    const Look& bold = looks[2];
    const Look& courier = looks[3];
    const Look& huge = looks[4];
    EXPECT_STREQ(ten.font.lfFaceName, "Arial");
    EXPECT_EQ(ten.font.lfHeight, -MulDiv(10, 96, 72));
    // 36 points at 96 dots per inch is a height of -48.
    EXPECT_EQ(big.font.lfHeight, -MulDiv(36, 96, 72));
    EXPECT_EQ(big.font.lfWeight, FW_NORMAL);
    EXPECT_EQ(bold.font.lfWeight, FW_BOLD);
    EXPECT_EQ(bold.font.lfItalic, 1);
    EXPECT_STREQ(courier.font.lfFaceName, "Courier New");
    // The new face keeps the 36-point size chosen before it.
    EXPECT_EQ(courier.font.lfHeight, -MulDiv(36, 96, 72));
    // 72 points at 96 dots per inch is a height of -96.
    EXPECT_EQ(huge.font.lfHeight, -MulDiv(72, 96, 72));
    // The pixels follow: taller ink at 36 points, other ink in bold italic and
    // in another face.
    ASSERT_GE(ten.inkTop, 0);
    // Ratio of ink heights. 36 over 10 points is 3.6, and the bounds from 2.8 to 4.4 leave room
    // for rounding in the glyphs.
    const double grown = double(big.inkBottom - big.inkTop + 1) / (ten.inkBottom - ten.inkTop + 1);
    EXPECT_GT(grown, 2.8);
    EXPECT_LT(grown, 4.4);
    EXPECT_NE(bold.pixels, big.pixels);
    EXPECT_NE(courier.pixels, bold.pixels);
    // At 72 points the sample fills the box from edge to edge, inside it.
    EXPECT_EQ(huge.inkTop, 1);
    EXPECT_EQ(huge.inkBottom, huge.height - 2);
    EXPECT_EQ(huge.Edge(), ten.Edge()) << "the box's edge is left as it was";
}

// The Font dialog's boxes take what is typed in place of their text when
// the focus comes to them as the dialog opens, by Tab or by their letter:
// the text is selected whole, and shown so. A click in a box's text puts
// the caret there instead, the text no longer selected and the list not
// dropped, and what is typed goes in at the click. The face and size typed
// are those chosen.
TEST_F(UserCommonDialog, TheFontDialogsBoxesTakeTheTypingInPlaceOfTheirText)
{
    // One way of reaching a box: the keys that bring the focus, an optional click after the first
    // character, the selection expected then, what is typed, and the face and size that result.
    struct Case
    {
        const char* name;
        const char* focus; // the keys that bring the focus
        bool click;        // then a click after the first character
        int box;
        DWORD from, to; // the selection then; -1: the end
        const char* typed;
        const char* face;
        int points;
    };
    // -1 in the table stands for the text's length, measured when the case runs.
    const DWORD end = static_cast<DWORD>(-1);
    // In the click case, Alt+S reaches the size box showing 10, and the click puts the caret
    // between 1 and 0. Typing 2 then gives 120 points, an iPointSize of 1200.
    const Case cases[] = {
        {"Font, as the dialog opens", "", false, cmb1, 0, end, "C O U R I E R Space N E W", "Courier New",
         10},
        {"Size, by Tab", "Tab Tab", false, cmb3, 0, end, "1 2", "Arial", 12},
        {"Size, by its letter", "Alt+S", false, cmb3, 0, end, "1 2", "Arial", 12},
        {"Font, by its letter", "Alt+S Alt+F", false, cmb1, 0, end, "C O U R I E R Space N E W",
         "Courier New", 10},
        {"Size, by a click", "Alt+S", true, cmb3, 1, 1, "2", "Arial", 120},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LOGFONTA font;
        CHOOSEFONTA cf = FontRecord(m_owner, &font);
        StandInScriptCommonDialog(
            StandInCommonDialog::Font,
            {StandInCall(
                [&](HWND dialog)
                {
                    // Keys are space-separated names, so "Space" types a blank into the face.
                    dialogcheck::PressEach(dialog, c.focus);
                    HWND box = GetDlgItem(dialog, c.box);
                    if (c.click)
                    {
                        const POINT at = dialogcheck::AfterTheFirstCharacter(box);
                        dialogcheck::Click(dialog, box, at.x, at.y);
                    }
                    // The focus must be in the box itself before the selection is read.
                    ASSERT_EQ(GetFocus(), box);
                    EXPECT_EQ(dialogcheck::DroppedList(), nullptr);
                    // 99 cannot be a valid position in these short texts, so a message that writes
                    // nothing fails the check.
                    DWORD from = 99;
                    DWORD to = 99;
                    SendMessageA(box, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&from),
                                 reinterpret_cast<LPARAM>(&to));
                    const auto length = static_cast<DWORD>(GetWindowTextLengthA(box));
                    EXPECT_EQ(from, c.from == end ? length : c.from);
                    EXPECT_EQ(to, c.to == end ? length : c.to);
                    // Highlight colour must show exactly when the selection is non-empty: the
                    // whole text when reached by keys, none after the click.
                    EXPECT_EQ(dialogcheck::ShowsSystemColour(box, COLOR_HIGHLIGHT), from != to)
                        << "shown selected";
                    dialogcheck::PressEach(dialog, c.typed);
                    // Return accepts what was typed. The test expects no message box, so the
                    // result must be a face and size the dialog takes.
                    dialogcheck::PressEach(dialog, "Return");
                })});
        ASSERT_TRUE(ChooseFontA(&cf));
        EXPECT_TRUE(StandInMessageBoxes().empty());
        EXPECT_STREQ(font.lfFaceName, c.face);
        EXPECT_EQ(cf.iPointSize, c.points * 10);
    }
}

// Enumeration callback that appends each face name with its font type to the vector passed in
// lParam. Returning 1 continues the enumeration.
int CALLBACK CollectFamily(const LOGFONTA* logFont, const TEXTMETRICA*, DWORD type, LPARAM lParam)
{
    auto* families = reinterpret_cast<std::vector<std::pair<std::string, DWORD>>*>(lParam);
    families->push_back({logFont->lfFaceName, type});
    return 1;
}

TEST_F(UserCommonDialog, FontFamiliesIncludeTheStandInsOfTheWindowsFaces)
{
    std::vector<std::pair<std::string, DWORD>> families;
    LOGFONTA all = {};
    // DEFAULT_CHARSET with an empty face enumerates every family once.
    all.lfCharSet = DEFAULT_CHARSET;
    HDC hdc = GetDC(nullptr);
    EnumFontFamiliesExA(hdc, &all, CollectFamily, reinterpret_cast<LPARAM>(&families), 0);
    for (const char* face : {"Arial", "Times New Roman", "Courier New"})
    {
        auto found = std::find_if(families.begin(), families.end(), [&](const auto& f) { return f.first == face; });
        ASSERT_NE(found, families.end()) << face;
        // Each of the three faces must be listed as TrueType.
        EXPECT_EQ(found->second, static_cast<DWORD>(TRUETYPE_FONTTYPE));
    }
    std::vector<std::pair<std::string, DWORD>> styles;
    // Naming a family enumerates the faces within that family, so two or more entries means
    // several styles.
    EnumFontFamiliesA(hdc, "Arial", CollectFamily, reinterpret_cast<LPARAM>(&styles));
    EXPECT_GE(styles.size(), 2u) << "the styles of one family";
    ReleaseDC(nullptr, hdc);
}

} // namespace

namespace
{

// A print record for a five-page document: range 1 to 5, all pages selected, one copy.
PRINTDLGA PrintRecord(HWND owner, DWORD flags)
{
    PRINTDLGA pd = {};
    pd.lStructSize = sizeof pd;
    pd.hwndOwner = owner;
    pd.Flags = flags;
    pd.nCopies = 1;
    pd.nMinPage = 1;
    pd.nMaxPage = 5;
    pd.nFromPage = 1;
    pd.nToPage = 5;
    return pd;
}

} // namespace

TEST_F(UserCommonDialog, ThePrintDialogGivesPagesCopiesAndAPrinter)
{
    // One Print run: its flags and steps, the expected return and error, the page choice, range
    // and copies after OK, and how many message boxes appeared.
    struct Case
    {
        const char* name;
        DWORD flags;
        std::vector<StandInStep> steps;
        BOOL result;
        DWORD error;
        // 0 here is PD_ALLPAGES, whose value is 0.
        DWORD pages; // PD_SELECTION or PD_PAGENUMS after OK
        WORD from, to, copies;
        size_t boxes;
    };
    // The two refused ranges each raise one box and return FALSE. Offering the selection or pages
    // where the flags withhold them also returns FALSE, without a box.
    const Case cases[] = {
        {"all pages", PD_RETURNDC, {StandInPrintAll(2)}, TRUE, 0, 0, 1, 5, 2, 0},
        {"a range", PD_RETURNDC, {StandInPrintRange(2, 4)}, TRUE, 0, PD_PAGENUMS, 2, 4, 1, 0},
        {"a range outside the limits", PD_RETURNDC, {StandInPrintRange(0, 9)}, FALSE, 0, 0, 1, 5, 1, 1},
        {"a range the wrong way round", PD_RETURNDC, {StandInPrintRange(4, 2)}, FALSE, 0, 0, 1, 5, 1, 1},
        {"the selection, offered", PD_RETURNDC | PD_SELECTION, {StandInPrintSelection()}, TRUE, 0, PD_SELECTION, 1, 5,
         1, 0},
        {"the selection, not offered", PD_RETURNDC | PD_NOSELECTION, {StandInPrintSelection()}, FALSE, 0, 0, 1, 5, 1,
         0},
        {"pages, not offered", PD_RETURNDC | PD_NOPAGENUMS, {StandInPrintRange(1, 1)}, FALSE, 0, 0, 1, 5, 1, 0},
        {"cancelled", PD_RETURNDC, {StandInCancel()}, FALSE, 0, 0, 1, 5, 1, 0},
        {"failed", PD_RETURNDC, {StandInFail(PDERR_PRINTERNOTFOUND)}, FALSE, PDERR_PRINTERNOTFOUND, 0, 1, 5, 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Resets the user state for each case, so this case's message boxes are the only ones
        // counted.
        StandInResetUser();
        PRINTDLGA pd = PrintRecord(nullptr, c.flags);
        StandInScriptCommonDialog(StandInCommonDialog::Print, c.steps);
        EXPECT_EQ(PrintDlgA(&pd), c.result);
        EXPECT_EQ(CommDlgExtendedError(), c.error);
        EXPECT_EQ(StandInMessageBoxes().size(), c.boxes);
        if (!c.result)
        {
            // A failed or cancelled call leaves no device context to free.
            EXPECT_EQ(pd.hDC, nullptr);
            continue;
        }
        EXPECT_EQ(pd.Flags & (PD_SELECTION | PD_PAGENUMS), c.pages);
        EXPECT_EQ(pd.nFromPage, c.from);
        EXPECT_EQ(pd.nToPage, c.to);
        EXPECT_EQ(pd.nCopies, c.copies);
        // The test expects no DEVMODE or DEVNAMES handles back, so only the DC needs freeing.
        EXPECT_EQ(pd.hDevMode, nullptr);
        EXPECT_EQ(pd.hDevNames, nullptr);
        ASSERT_NE(pd.hDC, nullptr);
        // The returned context belongs to a raster printer.
        EXPECT_EQ(GetDeviceCaps(pd.hDC, TECHNOLOGY), DT_RASPRINTER);
        DeleteDC(pd.hDC);
    }
}

// A page typed in either page field, reached by its letter or by Tab,
// selects Pages, and the pages printed are those typed; the fields filled
// as the dialog opens, and the copies typed, leave All or the selection
// chosen, and where no range is offered the letters reach no field.
TEST_F(UserCommonDialog, APageTypedSelectsPages)
{
    // One key sequence typed in the Print dialog, with the page choice, range and copies expected
    // after Return.
    struct Case
    {
        const char* name;
        DWORD flags;
        const char* keys;
        DWORD pages; // PD_SELECTION or PD_PAGENUMS
        WORD from, to, copies;
    };
    // Typing into a page field switches to Pages, even over an offered selection. Copies alone, or
    // nothing typed, leaves the first choice as it was.
    const Case cases[] = {
        {"nothing typed", PD_RETURNDC, "Return", 0, 1, 5, 1},
        {"to, by its letter", PD_RETURNDC, "Alt+T 3 Return", PD_PAGENUMS, 1, 3, 1},
        {"from, by its letter", PD_RETURNDC, "Alt+F 2 Return", PD_PAGENUMS, 2, 5, 1},
        {"both, by Tab", PD_RETURNDC, "Tab 4 Tab 4 Return", PD_PAGENUMS, 4, 4, 1},
        {"to, over the selection", PD_RETURNDC | PD_SELECTION, "Alt+T 2 Return", PD_PAGENUMS, 1, 2, 1},
        {"the selection kept", PD_RETURNDC | PD_SELECTION, "Return", PD_SELECTION, 1, 5, 1},
        {"copies alone", PD_RETURNDC, "Alt+C 2 Return", 0, 1, 5, 2},
        {"no range offered", PD_RETURNDC | PD_NOPAGENUMS, "Alt+F 3 Return", 0, 1, 5, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StandInResetUser();
        PRINTDLGA pd = PrintRecord(nullptr, c.flags);
        StandInScriptCommonDialog(
            StandInCommonDialog::Print,
            {StandInCall([&](HWND dialog) { dialogcheck::PressEach(dialog, c.keys); })});
        ASSERT_TRUE(PrintDlgA(&pd));
        EXPECT_TRUE(StandInMessageBoxes().empty());
        EXPECT_EQ(pd.Flags & (PD_SELECTION | PD_PAGENUMS), c.pages);
        EXPECT_EQ(pd.nFromPage, c.from);
        EXPECT_EQ(pd.nToPage, c.to);
        EXPECT_EQ(pd.nCopies, c.copies);
        DeleteDC(pd.hDC);
        EXPECT_TRUE(StandInScriptReport().empty());
    }
}

TEST_F(UserCommonDialog, ThePrintDialogsDefaultAndSetup)
{
    // The default printer comes without a dialog, a new context each time.
    size_t reports = StandInScriptReport().size();
    // PD_RETURNDEFAULT returns the default printer without showing a dialog, so the report's size
    // must not change.
    PRINTDLGA pd = PrintRecord(m_owner, PD_RETURNDEFAULT | PD_RETURNDC);
    ASSERT_TRUE(PrintDlgA(&pd));
    HDC first = pd.hDC;
    ASSERT_TRUE(PrintDlgA(&pd));
    // A second call gives a different context; first stays valid and is freed later.
    EXPECT_NE(pd.hDC, first);
    EXPECT_EQ(StandInScriptReport().size(), reports) << "no dialog ran";
    EXPECT_EQ(GetDeviceCaps(first, LOGPIXELSX), 300);
    // 8.5 by 11 inches at 300 dots per inch is 2550 by 3300 dots.
    EXPECT_EQ(GetDeviceCaps(first, HORZRES), 2550) << "Letter at 300 dots per inch";
    EXPECT_EQ(GetDeviceCaps(first, VERTRES), 3300);
    DeleteDC(first);
    DeleteDC(pd.hDC);

    pd.lStructSize = 66;
    EXPECT_FALSE(PrintDlgA(&pd));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));

    // A page setup answered in the dialog holds for the process.
    struct Case
    {
        bool landscape;
        int width, height;
    };
    // Landscape swaps width and height, and HORZSIZE in millimetres follows the side that runs
    // across.
    for (Case c : {Case{true, 3508, 2480}, Case{false, 2480, 3508}})
    {
        StandInPageSetup a4 = kStandInA4;
        a4.landscape = c.landscape;
        PRINTDLGA setup = PrintRecord(m_owner, PD_RETURNDC);
        StandInScriptCommonDialog(StandInCommonDialog::Print, {StandInPrintSetup(a4), StandInPrintAll()});
        ASSERT_TRUE(PrintDlgA(&setup));
        EXPECT_EQ(GetDeviceCaps(setup.hDC, HORZRES), c.width);
        EXPECT_EQ(GetDeviceCaps(setup.hDC, VERTRES), c.height);
        EXPECT_EQ(GetDeviceCaps(setup.hDC, HORZSIZE), c.landscape ? 297 : 210);
        DeleteDC(setup.hDC);
        // A context made directly for the same printer afterwards gets the same page size as the
        // dialog gave.
        HDC created = CreateDCA("WINSPOOL", "Keplan PDF", nullptr, nullptr);
        EXPECT_EQ(GetDeviceCaps(created, HORZRES), c.width) << "CreateDC follows the page setup";
        DeleteDC(created);
    }
    StandInPageSetup bad = kStandInLetter;
    // A setup at 10 dots per inch is refused.
    bad.dotsPerInch = 10;
    EXPECT_FALSE(StandInSetPageSetup(bad));
    // The Letter setup is put back because a page setup lasts for the whole process, and later
    // tests expect Letter.
    EXPECT_TRUE(StandInSetPageSetup(kStandInLetter));
}

TEST_F(UserCommonDialog, APrinterThatCannotBeReachedGivesNoContext)
{
    // The next two printer contexts fail; the quick default call and the dialog call each use up
    // one.
    StandInFailPrinterContexts(2);
    PRINTDLGA quick = PrintRecord(m_owner, PD_RETURNDEFAULT | PD_RETURNDC);
    EXPECT_FALSE(PrintDlgA(&quick));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(PDERR_CREATEICFAILURE));
    EXPECT_EQ(quick.hDC, nullptr);

    PRINTDLGA chosen = PrintRecord(m_owner, PD_RETURNDC);
    StandInScriptCommonDialog(StandInCommonDialog::Print, {StandInPrintAll()});
    EXPECT_FALSE(PrintDlgA(&chosen));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(PDERR_CREATEICFAILURE));
    EXPECT_EQ(chosen.hDC, nullptr);
    // The third printer context is made once the two failures are spent.
    HDC third = CreateDCA("WINSPOOL", "Keplan PDF", nullptr, nullptr);
    EXPECT_NE(third, nullptr) << "the two refused, the third made";
    DeleteDC(third);

    StandInFailPrinterContexts(1);
    EXPECT_EQ(CreateDCA("WINSPOOL", "Keplan PDF", nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
    // A display context leaves the failure count alone, so the quick call below still succeeds.
    HDC display = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    EXPECT_NE(display, nullptr) << "the screen is no printer";
    DeleteDC(display);
    ASSERT_TRUE(PrintDlgA(&quick));
    EXPECT_NE(quick.hDC, nullptr);
    DeleteDC(quick.hDC);
}

// A value a common dialog refuses leaves its field with the focus and its
// whole text selected once the message is answered: what the person types
// next takes the place of the refused value.
TEST_F(UserCommonDialog, ARefusedFieldHasItsTextSelectedForWhatIsTypedNext)
{
    // One refused value: the dialog, the keys that enter it and press Return, the field holding
    // it, and the keys typed once the box is answered.
    struct Case
    {
        const char* name;
        StandInCommonDialog kind;
        const char* refused; // the keys of the refused value, Return included
        int field;
        const char* typed;
    };
    const Case cases[] = {
        {"Print, from 0", StandInCommonDialog::Print, "Alt+F 0 Return", edt1, "2"},
        {"Print, to past the last page", StandInCommonDialog::Print, "Alt+T 9 Return", edt2, "4"},
        {"Print, no copies", StandInCommonDialog::Print, "Alt+C 0 Return", edt3, "3"},
        {"Font, a face it lacks", StandInCommonDialog::Font, "Alt+F Q Return", cmb1, "z"},
        {"Font, a size of no points", StandInCommonDialog::Font, "Alt+S 0 Return", cmb3, "9"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StandInResetUser();
        // One message box is expected; it is answered with OK, and the focus then returns to the
        // dialog.
        StandInScriptMessageBox({StandInClick(IDOK)});
        std::string text;
        bool focused = false;
        StandInScriptCommonDialog(c.kind,
                                  {StandInCall([&](HWND dialog) { dialogcheck::PressEach(dialog, c.refused); }),
                                   StandInCall(
                                       [&](HWND dialog)
                                       {
                                           dialogcheck::PressEach(dialog, c.typed);
                                           HWND field = GetDlgItem(dialog, c.field);
                                           // A combo box's typing goes to an edit child inside it,
                                           // so focus on any child counts as focus on the field.
                                           focused = GetFocus() == field || IsChild(field, GetFocus());
                                           char typed[64] = "";
                                           GetWindowTextA(field, typed, sizeof typed);
                                           // Text equal to the typed keys alone shows the whole
                                           // refused value was selected and replaced.
                                           text = typed;
                                       }),
                                   StandInCancel()});
        if (c.kind == StandInCommonDialog::Print)
        {
            // With no owner, so this case does not depend on the fixture's window.
            PRINTDLGA pd = PrintRecord(nullptr, PD_RETURNDC);
            EXPECT_FALSE(PrintDlgA(&pd));
        }
        else
        {
            LOGFONTA font;
            CHOOSEFONTA cf = dialogcheck::FontRecord(nullptr, &font, 10);
            // CF_FORCEFONTEXIST makes a face the dialog lacks into a refused value.
            cf.Flags |= CF_FORCEFONTEXIST;
            EXPECT_FALSE(ChooseFontA(&cf));
        }
        EXPECT_EQ(StandInMessageBoxes().size(), 1u);
        EXPECT_TRUE(focused) << "the refused field has the focus";
        // A cancel after the check means the call returns FALSE; the check rests on the captured
        // text.
        EXPECT_EQ(text, c.typed);
        EXPECT_TRUE(StandInScriptReport().empty());
    }
}
