// The markup dialogs a control's view runs come from the control's library.

#include "keplanx_test_support.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace keplanxtest
{
namespace
{

// The Properties dialog that MarkupSettings runs is scripted from the control's library. The test
// reads its caption and counts its colour controls, then closes it with Cancel.
TEST_F(KeplanXTest, MarkupSettingsRunsThePropertiesDialogOfTheLibrary)
{
    ASSERT_EQ(Create(), S_OK);
    ASSERT_EQ(PutFileName(WriteDocument("sheet.ktd", Document(1))), S_OK);
    Pump();
    // The module is looked up by the name it is already loaded under. A null handle would mean the
    // dialog template could not be matched to the control's library, so the test stops there.
    HMODULE library = GetModuleHandleA(KEPLANX_LIBRARY);
    ASSERT_NE(library, nullptr);
    std::string caption;
    int swatches = 0;
    // The script runs on template 233 of that library. Its first step inspects the live dialog,
    // and its second presses Cancel so that the dialog ends and Method can return.
    StandInScriptDialog(library, MAKEINTRESOURCEA(233),
                        {StandInCall(
                             [&](HWND dialog)
                             {
                                 char text[64] = {};
                                 GetWindowTextA(dialog, text, sizeof text);
                                 caption = text;
                                 // Ids 235 through 250 inclusive are sixteen ids. A count of 16
                                 // therefore holds only if every one of them exists on the dialog.
                                 for (int id = 235; id <= 250; ++id)
                                     swatches += GetDlgItem(dialog, id) != nullptr ? 1 : 0;
                             }),
                         StandInClick(IDCANCEL)});
    EXPECT_EQ(Method(DISPID_KX_MARKUPSETTINGS), S_OK);
    EXPECT_EQ(caption, "Properties");
    EXPECT_EQ(swatches, 16);
    // ElementsAre with no arguments matches only an empty report.
    EXPECT_THAT(StandInScriptReport(), testing::ElementsAre());
}

TEST_F(KeplanXTest, EditMarkupLayersRunsTheEditableLayersDialogOverTheNewMarkup)
{
    ASSERT_EQ(Create(), S_OK);
    ASSERT_EQ(PutFileName(WriteDocument("sheet.ktd", Document(1))), S_OK);
    Pump();
    Bstr layer("L1");
    Bstr author("ann");
    // Creating a markup first gives the editable layers dialog one row to show.
    ASSERT_EQ(Control()->NewMarkup(layer, author), S_OK);
    HMODULE library = GetModuleHandleA(KEPLANX_LIBRARY);
    std::vector<std::string> rows;
    StandInScriptDialog(library, MAKEINTRESOURCEA(258),
                        {StandInCall(
                             [&](HWND dialog)
                             {
                                 // LB_GETTEXT is given no buffer size, so text must hold the
                                 // longest row and its terminator.
                                 const LRESULT count = SendDlgItemMessageA(dialog, 405, LB_GETCOUNT, 0, 0);
                                 char text[512];
                                 for (LRESULT row = 0; row < count; ++row)
                                 {
                                     SendDlgItemMessageA(dialog, 405, LB_GETTEXT, static_cast<WPARAM>(row),
                                                         reinterpret_cast<LPARAM>(text));
                                     rows.push_back(text);
                                 }
                             }),
                         StandInClick(IDOK)});
    EXPECT_EQ(Method(DISPID_KX_EDITMARKUPLAYERS), S_OK);
    ASSERT_EQ(rows.size(), 1u);
    // rfind with position 0 can only match at the start, so this checks that the row begins with
    // the prefix and leaves the rest unchecked.
    EXPECT_EQ(rows[0].rfind(" x     ann, L1", 0), 0u) << rows[0];
    EXPECT_THAT(StandInScriptReport(), testing::ElementsAre());
    // The new markup is not to be saved as the control goes.
    StandInQueueMessageBoxAnswer(IDNO);
}

} // namespace
} // namespace keplanxtest
