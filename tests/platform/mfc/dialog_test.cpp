// Dialogs: data exchange with a resource template, and the file dialogs.

#include "mfc_test_support.h"

#include <cstring>
#include <filesystem>
#include <fstream>

using namespace mfctest;

namespace
{

// DDX_Text ties edit control 1000 to m_page in both directions. The starting value 4 is what the
// dialog shows.
class CGoToDlg : public CDialog
{
public:
    CGoToDlg() : CDialog(kGoToDialog) {}
    int m_page = 4;
    bool m_initialised = false;

protected:
    BOOL OnInitDialog() override
    {
        // The base OnInitDialog runs the data exchange that puts m_page into the edit box.
        CDialog::OnInitDialog();
        m_initialised = true;
        return TRUE;
    }
    void DoDataExchange(CDataExchange* dx) override { DDX_Text(dx, 1000, m_page); }
};

// The markup directory dialog: a file dialog on an old-style template whose
// file controls it hides.
class CDirDlg : public CFileDialog
{
public:
    // An Open dialog with "Junk" as its starting name. OFN_ENABLETEMPLATE makes it build from
    // kDirectoryDialog in this module, as hInstance and lpTemplateName say.
    CDirDlg() : CFileDialog(TRUE, nullptr, "Junk", OFN_HIDEREADONLY)
    {
        m_ofn.Flags |= OFN_ENABLETEMPLATE;
        m_ofn.hInstance = GetModuleHandleA(nullptr);
        m_ofn.lpTemplateName = MAKEINTRESOURCE(kDirectoryDialog);
    }
    int m_refreshes = 0;

protected:
    BOOL OnInitDialog() override
    {
        CFileDialog::OnInitDialog();
        // Hides the file name, list and type controls, leaving the directory list lst2.
        for (int id : {stc3, edt1, lst1, stc2, cmb1, chx1})
        {
            GetDlgItem(id)->ShowWindow(SW_HIDE);
        }
        GetDlgItem(lst2)->SetFocus();
        // FALSE because the focus was set here, on lst2.
        return FALSE;
    }
    // Counts clicks on button 1200, which reach this map through the template.
    afx_msg void OnRefresh() { ++m_refreshes; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDirDlg, CFileDialog)
ON_BN_CLICKED(1200, &CDirDlg::OnRefresh)
END_MESSAGE_MAP()

class MfcDialog : public MfcTest
{
protected:
    void SetUp() override
    {
        MfcTest::SetUp();
        std::filesystem::create_directories(m_dir / "plans");
        // a.mrk is the existing file the open and overwrite cases need. plans is a directory to
        // save into.
        std::ofstream(m_dir / "a.mrk") << "markup";
    }
};

} // namespace

TEST_F(MfcDialog, DataExchangeOfAnIntegerRefusesWhatIsNoNumber)
{
    // Each typed string is followed by OK. A refused one shows one box, the dialog stays open, and
    // the next string is tried. For example, "abc" then "3" gives one box and a page of 3.
    struct Case
    {
        const char* what;
        std::vector<std::string> typed; // each followed by OK
        INT_PTR result;
        int page;
        size_t boxes;
    } cases[] = {
        {"a number", {"7"}, IDOK, 7, 0},
        {"blanks around it", {" 12 "}, IDOK, 12, 0},
        {"a negative number", {"-3"}, IDOK, -3, 0},
        {"letters, then a number", {"abc", "3"}, IDOK, 3, 1},
        {"a number with letters after it", {"5x", "5"}, IDOK, 5, 1},
        {"too large for an int", {"99999999999", "1"}, IDOK, 1, 1},
        {"empty", {"", "2"}, IDOK, 2, 1},
    };
    for (const Case& c : cases)
    {
        StandInResetUser();
        std::vector<StandInStep> steps;
        // Runs before any typing, to check that the initial exchange showed 4.
        steps.push_back(StandInCall(
            [](HWND dialog)
            {
                char text[16];
                GetDlgItemTextA(dialog, 1000, text, sizeof text);
                EXPECT_STREQ(text, "4") << "the value is shown at the start";
            }));
        for (const std::string& typed : c.typed)
        {
            steps.push_back(StandInType(1000, typed));
            steps.push_back(StandInClick(IDOK));
        }
        // The script for the kGoToDialog template is registered before DoModal, which plays it.
        StandInScriptDialog(GetModuleHandleA(nullptr), MAKEINTRESOURCE(kGoToDialog), steps);
        CGoToDlg dialog;
        EXPECT_EQ(dialog.DoModal(), c.result) << c.what;
        EXPECT_TRUE(dialog.m_initialised);
        EXPECT_EQ(dialog.m_page, c.page) << c.what;
        ASSERT_EQ(StandInMessageBoxes().size(), c.boxes) << c.what;
        if (c.boxes > 0)
        {
            EXPECT_EQ(StandInMessageBoxes()[0].text, "Please enter an integer.");
        }
        // The window is gone once DoModal returns.
        EXPECT_EQ(dialog.m_hWnd, nullptr) << "the object lets its window go";
    }
}

TEST_F(MfcDialog, CancelLeavesTheValue)
{
    // Cancel skips the exchange back, so the 9 typed never reaches m_page.
    StandInScriptDialog(GetModuleHandleA(nullptr), MAKEINTRESOURCE(kGoToDialog),
                        {StandInType(1000, "9"), StandInClick(IDCANCEL)});
    CGoToDlg dialog;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.m_page, 4);
}

TEST_F(MfcDialog, FileDialogsTakeFiltersDefaultExtensionAndFlags)
{
    const char* filter = "Markup Files (*.mrk)|*.mrk||";
    struct Case
    {
        const char* what;
        bool open;
        DWORD flags;
        std::vector<StandInStep> steps;
        std::vector<int> answers;
        INT_PTR result;
        std::string path;
        DWORD error;
    } cases[] = {
        {"open an existing file", true, OFN_FILEMUSTEXIST, {StandInPath("a")}, {}, IDOK, Path("a.mrk"), 0},
        {"open a missing file, then cancel", true, OFN_FILEMUSTEXIST,
         {StandInPath("none.mrk"), StandInCancel()}, {}, IDCANCEL, "", 0},
        {"save a new file", false, OFN_OVERWRITEPROMPT, {StandInPath("plans/new")}, {}, IDOK, Path("plans/new.mrk"),
         0},
        {"save over a file, refused, then another", false, OFN_OVERWRITEPROMPT,
         {StandInPath("a.mrk"), StandInPath("b")}, {IDNO}, IDOK, Path("b.mrk"), 0},
        {"a failing dialog", true, 0, {StandInFail(CDERR_DIALOGFAILURE)}, {}, IDCANCEL, "", CDERR_DIALOGFAILURE},
    };
    for (const Case& c : cases)
    {
        StandInResetUser();
        for (int answer : c.answers)
        {
            StandInQueueMessageBoxAnswer(answer);
        }
        StandInScriptCommonDialog(c.open ? StandInCommonDialog::Open : StandInCommonDialog::Save, c.steps);
        // The starting name is a pattern in the test directory.
        std::string initial = Path("*.mrk");
        CFileDialog dialog(c.open, ".mrk", initial.c_str(), c.flags, filter);
        EXPECT_EQ(dialog.DoModal(), c.result) << c.what;
        EXPECT_EQ(CommDlgExtendedError(), c.error) << c.what;
        if (c.result == IDOK)
        {
            EXPECT_EQ(dialog.GetPathName().str(), c.path) << c.what;
            EXPECT_STREQ(dialog.GetFileExt(), "mrk");
        }
        // The filter's '|' marks become separate strings: the description, then the pattern.
        EXPECT_STREQ(dialog.m_ofn.lpstrFilter, "Markup Files (*.mrk)");
        EXPECT_STREQ(dialog.m_ofn.lpstrFilter + strlen("Markup Files (*.mrk)") + 1, "*.mrk");
        // The flags given must still be set. Others may be added.
        EXPECT_EQ(dialog.m_ofn.Flags & c.flags, c.flags);
    }
}

TEST_F(MfcDialog, AnOldStyleTemplatesMessagesReachTheDialogsMap)
{
    // The dialog opens in plans. OK on "Junk" gives plans/Junk, with no extension added because
    // the dialog has no default extension.
    std::string start = Path("plans") + "/";
    CDirDlg dialog;
    dialog.m_ofn.lpstrInitialDir = start.c_str();
    StandInScriptCommonDialog(StandInCommonDialog::Open,
                              {StandInCall(
                                   [](HWND hwnd)
                                   {
                                       for (int id : {stc3, edt1, lst1, stc2, cmb1, chx1})
                                       {
                                           EXPECT_FALSE(IsWindowVisible(GetDlgItem(hwnd, id))) << id;
                                       }
                                       EXPECT_TRUE(IsWindowVisible(GetDlgItem(hwnd, lst2)));
                                       EXPECT_EQ(GetFocus(), GetDlgItem(hwnd, lst2));
                                   }),
                               StandInClick(1200), StandInClick(1200), StandInClick(IDOK)});
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_refreshes, 2);
    EXPECT_EQ(dialog.GetPathName().str(), Path("plans/Junk"));
    EXPECT_EQ(dialog.m_hWnd, nullptr);
}
