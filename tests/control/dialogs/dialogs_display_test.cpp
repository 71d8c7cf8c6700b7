// Every dialog the programs run, opened on an X display as a person meets
// it: each control its template holds is there, shows whole in the
// dialog's picture, and Tab goes round the tab stops in the template's
// order. The pictures are held to references in tests/data/dialogs.

#include "EditableLayersDlg.h"
#include "MarkPropDlg.h"
#include "NoteDlg.h"
#include "dialog_check.h"
#include "resource.h"
#include "xvfb_main.h"

#include <commdlg.h>
#include <dialogs/layer_dialogs.h>
#include <standin_resource.h>
#include <standin_user.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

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
    }
    void TearDown() override
    {
        if (StandInDisplayOpen())
        {
            EXPECT_TRUE(StandInScriptReport().empty());
            StandInResetUser();
        }
    }
    OPENFILENAMEA FileRecord(char* file, DWORD size) const
    {
        OPENFILENAMEA ofn = {};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = m_owner;
        ofn.lpstrFilter = "Markup Files (*.mrk)\0*.mrk\0All Files (*.*)\0*.*\0";
        ofn.lpstrFile = file;
        ofn.nMaxFile = size;
        ofn.lpstrInitialDir = m_dir.c_str();
        return ofn;
    }
    HWND m_owner = nullptr;
    // The folder the file dialogs show, by one name every run and empty; it
    // stays, for another run of the test may be showing it.
    std::filesystem::path m_dir = "/tmp/keplan-dialogs";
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
             OPENFILENAMEA ofn = FileRecord(file, sizeof file);
             ofn.Flags = OFN_FILEMUSTEXIST;
             return GetOpenFileNameA(&ofn);
         }},
        {"save-as", StandInCommonDialog::Save, &StandInOpenFileTemplate(),
         [&]
         {
             OPENFILENAMEA ofn = FileRecord(file, sizeof file);
             ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
             return GetSaveFileNameA(&ofn);
         }},
        {"markup-directory", StandInCommonDialog::Open, &markupDirectory,
         [&]
         {
             OPENFILENAMEA ofn = FileRecord(file, sizeof file);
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

} // namespace

int main(int argc, char** argv)
{
    return RunTestsUnderXvfb(argc, argv);
}
