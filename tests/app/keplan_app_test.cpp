// The viewer program in the test's process with the real control: its
// commands and their enabling, the document's companion markup, and the
// command line's start-up actions.

#include "keplan_test_support.h"

#include <keplanx_ids.h>
#include <standin_host.h>

using namespace keplantest;

namespace
{

using KeplanApp = KeplanAppTest;

TEST_F(KeplanApp, WithoutADocumentTheMarkupViewAndPageMenusAreGreyed)
{
    Start();
    RunStartUp();
    EXPECT_TRUE(Control().GetFileName().IsEmpty());
    EXPECT_TRUE(MenuGreyed(MENU_POSITION_MARKUP));
    EXPECT_TRUE(MenuGreyed(MENU_POSITION_VIEW));
    EXPECT_TRUE(MenuGreyed(MENU_POSITION_PAGE));
    EXPECT_FALSE(MenuGreyed(0)) << "File";
    EXPECT_EQ(Doc()->GetTitle().str(), "Untitled");
    EXPECT_EQ(::GetWindowTextLengthA(Frame()->m_hWnd), static_cast<int>(strlen("Untitled - Keplan")));
}

} // namespace
