/*
 * Checks the tooltip control. The areas covered are adding, reading back and removing tools, the
 * three forms of tool text, refusal of a record that is too small, activation and maximum width,
 * relaying of mouse messages, the tip's place among windows, and registration of its class through
 * InitCommonControlsEx. The fixture registers the common controls, makes a popup with a 100 by 100
 * child, and creates the tip with that child as its parent window. Info builds a TOOLINFOA for
 * that child, and Add sends it with TTM_ADDTOOLA. The StandInToolTip calls read the control's
 * records back, and the tests compare them with what was sent.
 */
#include "user_test_support.h"

#include <commctrl.h>
#include <cstring>

using namespace usertest;

namespace
{

class UserToolTip : public UserTest
{
protected:
    void SetUp() override
    {
        UserTest::SetUp();
        INITCOMMONCONTROLSEX init = {sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
        // Without this call the tooltip class is not registered and the creation below fails. The
        // last test depends on exactly that.
        ASSERT_TRUE(InitCommonControlsEx(&init));
        m_view = Popup(0, 0, 200, 200);
        // m_view now holds the child. The popup remains reachable as GetAncestor(m_view, GA_ROOT).
        m_view = Child(m_view, 0, 0, 100, 100);
        // The child is passed as the tip's parent window, but a popup's owner is that window's
        // root, as the owner test checks.
        m_tip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr,
                                WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, m_view, nullptr, nullptr, nullptr);
        ASSERT_NE(m_tip, nullptr);
    }

    TOOLINFOA Info(UINT_PTR id, const char* text = nullptr, RECT rect = {0, 0, 0, 0})
    {
        TOOLINFOA info = {};
        // TTTOOLINFOA_V2_SIZE covers the fields up to lParam, fewer than sizeof(TOOLINFOA).
        info.cbSize = TTTOOLINFOA_V2_SIZE;
        // TTF_SUBCLASS has the tip watch m_view's mouse messages itself, which the relay test
        // relies on.
        info.uFlags = TTF_SUBCLASS;
        info.hwnd = m_view;
        info.uId = id;
        info.rect = rect;
        // lpszText is non-const in the record. A query also uses it as the buffer that receives
        // the text.
        info.lpszText = const_cast<LPSTR>(text);
        return info;
    }

    BOOL Add(UINT_PTR id, const char* text, RECT rect = {0, 0, 0, 0})
    {
        TOOLINFOA info = Info(id, text, rect);
        return static_cast<BOOL>(SendMessageA(m_tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info)));
    }

    HWND m_view = nullptr;
    HWND m_tip = nullptr;
};

TEST_F(UserToolTip, ToolsAreAddedReadBackAndRemoved)
{
    RECT first = {0, 0, 10, 10};
    RECT second = {20, 20, 30, 40};
    ASSERT_TRUE(Add(1, "Zoom in", first));
    ASSERT_TRUE(Add(2, "Pan", second));
    // Both tools are expected, in the order in which they were added.
    EXPECT_EQ(SendMessageA(m_tip, TTM_GETTOOLCOUNT, 0, 0), 2);

    std::vector<StandInToolRecord> tools = StandInToolTipTools(m_tip);
    ASSERT_EQ(tools.size(), 2u);
    EXPECT_EQ(tools[0].id, 1u);
    EXPECT_EQ(tools[0].text, "Zoom in");
    EXPECT_EQ(tools[0].hwnd, m_view);
    // The flags must read back exactly as Info set them.
    EXPECT_EQ(tools[0].flags, static_cast<UINT>(TTF_SUBCLASS));
    EXPECT_TRUE(EqualRect(&tools[1].rect, &second));

    char buffer[80] = {};
    // The tool is found by window and id. Its text is copied into the 80-byte buffer passed as
    // lpszText.
    TOOLINFOA query = Info(2, buffer);
    ASSERT_TRUE(SendMessageA(m_tip, TTM_GETTOOLINFOA, 0, reinterpret_cast<LPARAM>(&query)));
    EXPECT_STREQ(buffer, "Pan");
    EXPECT_TRUE(EqualRect(&query.rect, &second));
    EXPECT_EQ(query.uFlags, static_cast<UINT>(TTF_SUBCLASS));

    // Removal needs only the window and id, so no text is given.
    TOOLINFOA removal = Info(1);
    SendMessageA(m_tip, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&removal));
    TOOLINFOA missing = Info(1);
    // Tool 1 must be gone both from the query and from the records, leaving tool 2 alone.
    EXPECT_FALSE(SendMessageA(m_tip, TTM_GETTOOLINFOA, 0, reinterpret_cast<LPARAM>(&missing)));
    tools = StandInToolTipTools(m_tip);
    ASSERT_EQ(tools.size(), 1u);
    EXPECT_EQ(tools[0].id, 2u);
}

TEST_F(UserToolTip, ToolTextCanBeUpdatedOrComeFromACallbackOrAResource)
{
    Add(1, "old");
    TOOLINFOA update = Info(1, "new text");
    SendMessageA(m_tip, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&update));
    EXPECT_EQ(StandInToolTipTools(m_tip)[0].text, "new text");

    // LPSTR_TEXTCALLBACKA marks text asked for when needed, and MAKEINTRESOURCEA(120) names a
    // string resource. Both are pointer values standing for something other than text.
    Add(2, LPSTR_TEXTCALLBACKA);
    Add(3, MAKEINTRESOURCEA(120));
    std::vector<StandInToolRecord> tools = StandInToolTipTools(m_tip);
    EXPECT_TRUE(tools[1].textCallback);
    EXPECT_EQ(tools[2].textResource, 120u);
    // A resource tool stores only the id, with no text.
    EXPECT_TRUE(tools[2].text.empty());

    // The buffer is prefilled so the test can see that a query about a callback tool leaves it
    // alone and returns the marker in lpszText instead.
    char buffer[80] = "untouched";
    TOOLINFOA query = Info(2, buffer);
    SendMessageA(m_tip, TTM_GETTOOLINFOA, 0, reinterpret_cast<LPARAM>(&query));
    EXPECT_EQ(query.lpszText, LPSTR_TEXTCALLBACKA);
    EXPECT_STREQ(buffer, "untouched");
}

TEST_F(UserToolTip, ARecordTooSmallIsRefused)
{
    TOOLINFOA info = Info(1, "text");
    info.cbSize = 44; // the size of the record in a 32-bit build
    EXPECT_FALSE(SendMessageA(m_tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info)));
    EXPECT_TRUE(StandInToolTipTools(m_tip).empty());
    // A V1 record, which ends at lpszText, is accepted even though the 44-byte record was not.
    info.cbSize = TTTOOLINFOA_V1_SIZE;
    EXPECT_TRUE(SendMessageA(m_tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info)));
}

TEST_F(UserToolTip, ActivationAndWidth)
{
    // A newly created tip is expected to be active.
    EXPECT_TRUE(StandInToolTipActive(m_tip));
    SendMessageA(m_tip, TTM_ACTIVATE, FALSE, 0);
    EXPECT_FALSE(StandInToolTipActive(m_tip));
    SendMessageA(m_tip, TTM_ACTIVATE, TRUE, 0);
    EXPECT_TRUE(StandInToolTipActive(m_tip));

    // Each call returns the previous width. The first returns -1, meaning no limit set, and the
    // second returns the 300 just set.
    EXPECT_EQ(SendMessageA(m_tip, TTM_SETMAXTIPWIDTH, 0, 300), -1);
    EXPECT_EQ(SendMessageA(m_tip, TTM_SETMAXTIPWIDTH, 0, 150), 300);
    EXPECT_EQ(StandInToolTipMaxWidth(m_tip), 150);
}

TEST_F(UserToolTip, MouseMessagesAreRelayedExplicitlyOrBySubclassing)
{
    // The fields in order are hwnd, message, wParam, lParam, time and pt. The lParam holds x = 3,
    // y = 4.
    MSG relayed = {m_view, WM_MOUSEMOVE, 0, MAKELPARAM(3, 4), 0, {0, 0}};
    // An explicit relay is recorded once, whether or not a tool exists.
    SendMessageA(m_tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
    ASSERT_EQ(StandInToolTipRelayed(m_tip).size(), 1u);

    Add(1, "tip");
    // With a TTF_SUBCLASS tool on m_view, mouse messages sent to the view are relayed without a
    // call. Two more records follow the explicit one at index 0.
    StandInMouseEventAt(m_view, WM_MOUSEMOVE, 5, 6);
    StandInMouseEventAt(m_view, WM_LBUTTONDOWN, 5, 6);
    StandInPumpUntilIdle();
    std::vector<MSG> seen = StandInToolTipRelayed(m_tip);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].message, static_cast<UINT>(WM_MOUSEMOVE));
    EXPECT_EQ(seen[2].message, static_cast<UINT>(WM_LBUTTONDOWN));
    EXPECT_EQ(seen[2].lParam, MAKELPARAM(5, 6));
}

TEST_F(UserToolTip, TheTipIsAnOwnedTopmostPopup)
{
    // The owner is the popup at the root, not the child that was passed at creation.
    EXPECT_EQ(GetWindow(m_tip, GW_OWNER), GetAncestor(m_view, GA_ROOT));
    EXPECT_NE(GetWindowLongA(m_tip, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    EXPECT_FALSE(IsWindowVisible(m_tip));
    RECT rect;
    GetWindowRect(m_tip, &rect);
    // The tip has never been shown or sized, so its rectangle is empty.
    EXPECT_TRUE(IsRectEmpty(&rect));
    char name[32];
    GetClassNameA(m_tip, name, sizeof name);
    EXPECT_STREQ(name, "tooltips_class32");

    HWND root = GetAncestor(m_view, GA_ROOT);
    // Destroying the root also destroys the tip it owns, and the tip's tool records go with it.
    DestroyWindow(root);
    EXPECT_FALSE(IsWindow(m_tip));
    EXPECT_TRUE(StandInToolTipTools(m_tip).empty());
}

TEST_F(UserToolTip, TheClassNeedsTheCommonControls)
{
    DestroyWindow(m_tip);
    // Once the class is unregistered, creating a tip must fail until the class is registered
    // again.
    ASSERT_TRUE(UnregisterClassA(TOOLTIPS_CLASSA, nullptr));
    EXPECT_EQ(CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                              nullptr),
              nullptr);
    INITCOMMONCONTROLSEX wrongSize = {sizeof(INITCOMMONCONTROLSEX) + 1, ICC_WIN95_CLASSES};
    // A size one byte too large is refused.
    EXPECT_FALSE(InitCommonControlsEx(&wrongSize));
    INITCOMMONCONTROLSEX progressOnly = {sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
    // Progress bars alone do not bring the tooltip class back.
    EXPECT_TRUE(InitCommonControlsEx(&progressOnly));
    WNDCLASSA info;
    EXPECT_FALSE(GetClassInfoA(nullptr, TOOLTIPS_CLASSA, &info));
    INITCOMMONCONTROLSEX bars = {sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES};
    // ICC_BAR_CLASSES registers the tooltip class again.
    EXPECT_TRUE(InitCommonControlsEx(&bars));
    EXPECT_TRUE(GetClassInfoA(nullptr, TOOLTIPS_CLASSA, &info));
}

} // namespace
