// The markup dialogs a control's view runs come from the control's library.

#include "keplanx_test_support.h"

#include <gmock/gmock.h>

namespace keplanxtest
{
namespace
{

TEST_F(KeplanXTest, MarkupSettingsRunsThePropertiesDialogOfTheLibrary)
{
    ASSERT_EQ(Create(), S_OK);
    ASSERT_EQ(PutFileName(WriteDocument("sheet.ktd", Document(1))), S_OK);
    Pump();
    HMODULE library = GetModuleHandleA(KEPLANX_LIBRARY);
    ASSERT_NE(library, nullptr);
    std::string caption;
    int swatches = 0;
    StandInScriptDialog(library, MAKEINTRESOURCEA(233),
                        {StandInCall(
                             [&](HWND dialog)
                             {
                                 char text[64] = {};
                                 GetWindowTextA(dialog, text, sizeof text);
                                 caption = text;
                                 for (int id = 235; id <= 250; ++id)
                                     swatches += GetDlgItem(dialog, id) != nullptr ? 1 : 0;
                             }),
                         StandInClick(IDCANCEL)});
    EXPECT_EQ(Method(DISPID_KX_MARKUPSETTINGS), S_OK);
    EXPECT_EQ(caption, "Properties");
    EXPECT_EQ(swatches, 16);
    EXPECT_THAT(StandInScriptReport(), testing::ElementsAre());
}

} // namespace
} // namespace keplanxtest
