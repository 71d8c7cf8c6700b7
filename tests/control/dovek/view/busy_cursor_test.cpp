/*
 * Checks that CBusyCursor shows the wait cursor for its scope and that a nested one leaves the
 * wait cursor showing when it ends. It also checks that Restore brings back the earlier cursor,
 * and that after Restore the end of the scope no longer changes the cursor.
 */
#include "view/busy_cursor.h"

#include <standin_user.h>

#include <windows.h>

#include <gtest/gtest.h>

namespace
{

TEST(BusyCursor, HoldsTheWaitCursorForItsScopeAndRestoresOnce)
{
    StandInResetUser();
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    SetCursor(arrow);
    {
        CBusyCursor busy;
        EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_WAIT));
        {
            CBusyCursor inner;
            EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_WAIT));
        }
        EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_WAIT)) << "the inner one gave back the wait cursor";
        busy.Restore();
        EXPECT_EQ(GetCursor(), arrow);
        // Something else takes the cursor; the scope's end leaves it.
        HCURSOR cross = LoadCursorA(nullptr, IDC_CROSS);
        SetCursor(cross);
    }
    // Restore already ran, so the destructor left the cross cursor in place.
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_CROSS));
}

} // namespace
