/*
 * Checks a toolbar created by CreateToolbarEx from a three-picture bitmap strip and string
 * resources that AddStrip places in the test module. The areas covered are the state messages, a
 * check group, clicks becoming WM_COMMAND to the parent, tooltip text requested from the parent,
 * pictures drawn from the strip, and alignment to the top or bottom edge. The fixture makes a
 * popup band and a toolbar of seven buttons: a separator at index 2 and a check group of 32803,
 * 32808 and 32809. It then pumps until idle and clears the log, so each test sees only its own
 * messages. Commands() picks out of that log the command ids of WM_COMMAND messages sent to the
 * band.
 */
#include "standin_resource.h"
#include "user_test_support.h"

#include <commctrl.h>
#include <optional>

using namespace usertest;

namespace
{

HMODULE ToolbarTestModule()
{
    return GetModuleHandleA(nullptr);
}

// Fields not set here stay zero. The state and style are stored as bytes, as TBBUTTON declares
// them.
TBBUTTON Button(int image, int command, BYTE style = TBSTYLE_BUTTON, BYTE state = TBSTATE_ENABLED)
{
    TBBUTTON button = {};
    button.iBitmap = image;
    button.idCommand = command;
    button.fsState = state;
    button.fsStyle = style;
    return button;
}

TBBUTTON Separator()
{
    // A separator gets image 0, command 0 and no state bits.
    return Button(0, 0, TBSTYLE_SEP, 0);
}

// Three pictures of 20 by 18: red, green, blue.
void AddStrip()
{
    // The strip is 60 by 18 because it holds three pictures of width 20 side by side. Pixel (x, y)
    // is at y * 60 + x, so x = 25 on any row falls in the second picture.
    std::vector<DWORD> pixels(60 * 18);
    for (int y = 0; y < 18; ++y)
    {
        for (int x = 0; x < 60; ++x)
        {
            pixels[static_cast<size_t>(y * 60 + x)] = x < 20 ? 0xFF0000 : x < 40 ? 0x00FF00 : 0x0000FF;
        }
    }
    // Resource 218 is the bitmap id that both CreateToolbarEx calls ask for.
    StandInAddBitmap(ToolbarTestModule(), MAKEINTRESOURCE(218), 60, 18, pixels.data());
    // The string ids equal the first two command ids, so the tip handler can load text with
    // MAKEINTRESOURCE(idFrom).
    static const StandInString strings[] = {{32791, "Zoom Extents"}, {32792, "Zoom Width"}};
    StandInAddStrings(ToolbarTestModule(), strings);
}

class UserToolBar : public UserTest
{
protected:
    void SetUp() override
    {
        UserTest::SetUp();
        AddStrip();
        m_band = Popup(0, 0, 400, 60);
        const TBBUTTON buttons[] = {Button(0, 32791),
                                    Button(1, 32792),
                                    Separator(),
                                    Button(2, 32803, TBSTYLE_CHECKGROUP),
                                    Button(0, 32808, TBSTYLE_CHECKGROUP),
                                    Button(1, 32809, TBSTYLE_CHECKGROUP),
                                    Button(2, 32814)};
        // The arguments give control id 216, 3 pictures in bitmap 218, and 7 buttons. Both the
        // buttons and the pictures are 20 by 18.
        m_bar = CreateToolbarEx(m_band, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | TBSTYLE_TOOLTIPS, 216, 3,
                                ToolbarTestModule(), 218, buttons, 7, 20, 18, 20, 18, sizeof(TBBUTTON));
        ASSERT_NE(m_bar, nullptr);
        // Creation may queue messages. Pumping first, then clearing the log, keeps them out of
        // Commands().
        StandInPumpUntilIdle();
        Log().clear();
    }
    // For an unknown command TB_GETSTATE returns -1, which this cast turns into 0xFF. That is the
    // first row of the state table.
    BYTE State(int command) { return static_cast<BYTE>(SendMessageA(m_bar, TB_GETSTATE, command, 0)); }
    POINT Centre(int command)
    {
        RECT rect = {};
        SendMessageA(m_bar, TB_GETRECT, command, reinterpret_cast<LPARAM>(&rect));
        // The midpoint uses integer division. If TB_GETRECT fails, the rect stays zero and the
        // centre is (0, 0).
        return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    }
    void ClickAt(POINT point)
    {
        // Both events are in the toolbar's client coordinates. The pump after them lets the
        // toolbar's WM_COMMAND reach the band before Commands() reads the log.
        StandInMouseEventAt(m_bar, WM_LBUTTONDOWN, point.x, point.y);
        StandInMouseEventAt(m_bar, WM_LBUTTONUP, point.x, point.y);
        StandInPumpUntilIdle();
    }
    std::vector<WPARAM> Commands()
    {
        std::vector<WPARAM> commands;
        for (const Event& event : Log())
        {
            if (event.hwnd == m_band && event.message == WM_COMMAND)
            {
                // The low word is the command id. The notification code in the high word is
                // dropped.
                commands.push_back(LOWORD(event.wParam));
            }
        }
        return commands;
    }
    HWND m_band = nullptr;
    HWND m_bar = nullptr;
};

TEST_F(UserToolBar, EachStateMessageLeavesItsState)
{
    struct Case
    {
        UINT message;
        int command;
        LPARAM value;
        BYTE state;
    };
    // Rows run in order, each starting from the state the previous row left. For example,
    // TB_ENABLEBUTTON FALSE takes ENABLED away and leaves 0, and TB_PRESSBUTTON adds PRESSED to
    // the CHECKED set by the row before it.
    const Case cases[] = {
        {TB_SETSTATE, 12345, TBSTATE_HIDDEN, 0xFF}, // no such button
        {TB_SETSTATE, 32791, TBSTATE_HIDDEN, TBSTATE_HIDDEN},
        {TB_SETSTATE, 32791, TBSTATE_ENABLED, TBSTATE_ENABLED},
        {TB_ENABLEBUTTON, 32791, FALSE, 0},
        {TB_ENABLEBUTTON, 32791, TRUE, TBSTATE_ENABLED},
        {TB_INDETERMINATE, 32791, TRUE, TBSTATE_ENABLED | TBSTATE_INDETERMINATE},
        {TB_INDETERMINATE, 32791, FALSE, TBSTATE_ENABLED},
        {TB_HIDEBUTTON, 32791, TRUE, TBSTATE_ENABLED | TBSTATE_HIDDEN},
        {TB_HIDEBUTTON, 32791, FALSE, TBSTATE_ENABLED},
        {TB_CHECKBUTTON, 32791, TRUE, TBSTATE_ENABLED | TBSTATE_CHECKED},
        {TB_PRESSBUTTON, 32791, TRUE, TBSTATE_ENABLED | TBSTATE_CHECKED | TBSTATE_PRESSED},
    };
    for (const Case& c : cases)
    {
        SendMessageA(m_bar, c.message, c.command, c.value);
        EXPECT_EQ(State(c.command), c.state) << c.message << " " << c.value;
    }
    // After the table, 32791 is still checked and no longer hidden.
    EXPECT_EQ(SendMessageA(m_bar, TB_ISBUTTONCHECKED, 32791, 0), TRUE);
    EXPECT_EQ(SendMessageA(m_bar, TB_ISBUTTONHIDDEN, 32791, 0), FALSE);
    EXPECT_EQ(SendMessageA(m_bar, TB_BUTTONCOUNT, 0, 0), 7);
    // Index 3 counts the separator at index 2.
    EXPECT_EQ(SendMessageA(m_bar, TB_COMMANDTOINDEX, 32803, 0), 3);
}

TEST_F(UserToolBar, ACheckGroupHoldsOneButtonDown)
{
    // Clicking a check-group button checks it.
    ClickAt(Centre(32808));
    EXPECT_EQ(State(32808) & TBSTATE_CHECKED, TBSTATE_CHECKED);
    ClickAt(Centre(32808));
    EXPECT_EQ(State(32808) & TBSTATE_CHECKED, TBSTATE_CHECKED) << "a second click leaves it down";
    // Checking another member of the group releases the button checked before.
    SendMessageA(m_bar, TB_CHECKBUTTON, 32809, TRUE);
    EXPECT_EQ(State(32808) & TBSTATE_CHECKED, 0);
    EXPECT_EQ(State(32809) & TBSTATE_CHECKED, TBSTATE_CHECKED);
    // Checking Select and letting it go again leaves none down.
    SendMessageA(m_bar, TB_CHECKBUTTON, 32803, TRUE);
    SendMessageA(m_bar, TB_CHECKBUTTON, 32803, FALSE);
    for (int command : {32803, 32808, 32809})
    {
        EXPECT_EQ(State(command) & TBSTATE_CHECKED, 0) << command;
    }
    EXPECT_EQ(State(32791) & TBSTATE_CHECKED, 0) << "outside the group";
}

TEST_F(UserToolBar, ClicksCommandTheParentUnlessDisabledOrIndeterminate)
{
    // Taken before 32791 is hidden, as the position the next button must move left from.
    POINT zoomWidth = Centre(32792);
    // Of the three clicks, only this one, on an enabled and determinate button, is expected to
    // produce a command.
    ClickAt(Centre(32791));
    SendMessageA(m_bar, TB_ENABLEBUTTON, 32791, FALSE);
    ClickAt(Centre(32791));
    SendMessageA(m_bar, TB_ENABLEBUTTON, 32791, TRUE);
    SendMessageA(m_bar, TB_INDETERMINATE, 32791, TRUE);
    ClickAt(Centre(32791));
    EXPECT_EQ(Commands(), (std::vector<WPARAM>{32791}));

    // A hidden button takes no room: the next one moves into its place.
    POINT first = Centre(32791);
    SendMessageA(m_bar, TB_HIDEBUTTON, 32791, TRUE);
    // Hiding 32791 shifts 32792 left until its centre is where 32791's was.
    POINT moved = Centre(32792);
    EXPECT_EQ(moved.x, first.x);
    EXPECT_LT(moved.x, zoomWidth.x);
    Log().clear();
    // A click where the hidden button was now commands the button that moved there.
    ClickAt(first);
    EXPECT_EQ(Commands(), (std::vector<WPARAM>{32792}));
}

TEST_F(UserToolBar, TipsAskTheParentAndMenusItOwnsCommandTheParent)
{
    // The hook answers the tip's need-text request for every button except 32814, naming a string
    // resource in the test module. Every other message is left to default handling.
    CurrentHook() = [](HWND, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT>
    {
        if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == TTN_NEEDTEXTA)
        {
            auto* info = reinterpret_cast<NMTTDISPINFOA*>(lParam);
            if (info->hdr.idFrom != 32814)
            {
                info->hinst = ToolbarTestModule();
                // The string id is the button's command id, which AddStrip registered for 32791
                // and 32792.
                info->lpszText = MAKEINTRESOURCE(info->hdr.idFrom);
            }
            return 0;
        }
        return std::nullopt;
    };
    auto tips = reinterpret_cast<HWND>(SendMessageA(m_bar, TB_GETTOOLTIPS, 0, 0));
    ASSERT_NE(tips, nullptr);
    EXPECT_EQ(StandInToolTipText(tips, m_bar, 32791), "Zoom Extents");
    EXPECT_EQ(StandInToolTipText(tips, m_bar, 32792), "Zoom Width");
    // 32814 gets no text from the hook, so its tip is expected to be empty.
    EXPECT_EQ(StandInToolTipText(tips, m_bar, 32814), "") << "no answer, no tip";

    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 32828, "New");
    StandInScriptMenu({StandInChoose(32828)});
    // The menu is owned by the toolbar, yet the command is expected at the band. The toolbar must
    // pass the menu's WM_COMMAND on to its parent.
    TrackPopupMenu(menu, TPM_LEFTBUTTON, 0, 0, 0, m_bar, nullptr);
    StandInPumpUntilIdle();
    EXPECT_EQ(Commands(), (std::vector<WPARAM>{32828}));
    DestroyMenu(menu);
}

TEST_F(UserToolBar, PicturesComeFromTheStripAndBarsAlignToTheirEdge)
{
    // Pumping first lets the toolbar paint before its pixels are read.
    StandInPumpUntilIdle();
    POINT zoom = Centre(32792);
    // Button 32792 uses picture 1, the strip's middle third.
    EXPECT_EQ(StandInWindowPixel(m_bar, zoom.x, zoom.y), RGB(0, 255, 0)) << "picture 1 of the strip";
    POINT undo = Centre(32814);
    // Button 32814 uses picture 2, the last third.
    EXPECT_EQ(StandInWindowPixel(m_bar, undo.x, undo.y), RGB(0, 0, 255));

    RECT band;
    GetClientRect(m_band, &band);
    RECT top;
    GetWindowRect(m_bar, &top);
    POINT origin = {0, 0};
    // The band's client origin in screen coordinates. A toolbar at the top edge must start there.
    ClientToScreen(m_band, &origin);
    EXPECT_EQ(top.top, origin.y);
    // The band's client left is 0, so band.right is its client width, and the top toolbar must
    // span all of it.
    EXPECT_EQ(top.right - top.left, band.right);
    const TBBUTTON one[] = {Button(0, 1)};
    // CCS_BOTTOM asks for the bottom edge. Its lower edge should then be the band's client origin
    // plus the client height.
    HWND bottom = CreateToolbarEx(m_band, WS_CHILD | WS_VISIBLE | CCS_BOTTOM, 264, 3, ToolbarTestModule(), 218, one, 1, 19,
                                  18, 19, 18, sizeof(TBBUTTON));
    RECT low;
    GetWindowRect(bottom, &low);
    EXPECT_EQ(low.bottom, origin.y + band.bottom);
}

} // namespace
