/*
 * Tests menus loaded from resources or built in code: how they answer queries and edits, how
 * TrackPopupMenu plays a scripted choice, how accelerators turn keys into WM_COMMAND, and how a
 * menu bar is worked by mouse and by keys. For every UserMenu test, AddMenus registers two menu
 * resources and an accelerator table under the program's own module. MenuKeys instead builds a
 * three-title bar (File, Markup with a Layers pop-up, View) in code and hands it to a focused
 * frame. Both fixtures read results from the shared message log: Commands collects a window's
 * WM_COMMAND, and Chosen clears the log, presses a key string, pumps and returns the command ids.
 */
#include "standin_resource.h"
#include "key_names.h"
#include "user_test_support.h"

#include <algorithm>
#include <functional>
#include <optional>

using namespace usertest;

namespace
{

// Every resource in these tests is added to and loaded from the module this returns, the program's
// own, so adds and loads meet only through this one call.
HMODULE MenuTestModule()
{
    return GetModuleHandleA(nullptr);
}

// The view's pop-up menu and a program's menu bar, as resources of the test
// program.
void AddMenus()
{
    using Item = StandInMenuItem;
    // Menu 143's first pop-up holds nine items, by position: Pan, a separator, four zoom commands,
    // a separator, Previous Page and Next Page; its second holds one. Text after a tab is the
    // shortcut shown, and & marks the mnemonic letter.
    StandInAddMenu(MenuTestModule(), MAKEINTRESOURCE(143),
                   {Item::Popup("StdViewPopUp", {Item::Command("P&an", 32988), Item::Separator(),
                                                  Item::Command("Zoom &Extent\t*", 32774),
                                                  Item::Command("Zoom &Width\t^", 32772),
                                                  Item::Command("Zoom &In\t+", 32778),
                                                  Item::Command("Zoom &Out\t-", 32779), Item::Separator(),
                                                  Item::Command("&Previous Page\tPgUp", 32770),
                                                  Item::Command("&Next Page\tPgDn", 32771)}),
                    Item::Popup("RasterModePopupForToolbar", {Item::Command("Sample Draw", 32802)})});
    // Menu 128 is a three-title bar; its Open and Print ids equal those of the accelerators below,
    // which is how a key finds its menu item.
    StandInAddMenu(MenuTestModule(), MAKEINTRESOURCE(128),
                   {Item::Popup("&File", {Item::Command("&Open...\tCtrl+O", 57601),
                                          Item::Command("&Print...\tCtrl+P", 57607)}),
                    Item::Popup("&Markup", {Item::Command("&New", 32772)}),
                    Item::Popup("&View", {Item::Command("Zoom &In", 32798)})});
    const ACCEL accelerators[] = {{FVIRTKEY | FCONTROL, 'O', 57601}, {FVIRTKEY | FCONTROL, 'P', 57607}};
    // The count passed must match the array's two entries.
    StandInAddAccelerators(MenuTestModule(), MAKEINTRESOURCE(128), accelerators, 2);
}

class UserMenu : public UserTest
{
protected:
    // The base setup runs first, then the menus and accelerators are added so each test can load
    // them.
    void SetUp() override
    {
        UserTest::SetUp();
        AddMenus();
    }
    // Keeps the whole wParam, so an accelerator's command shows its high word of 1.
    std::vector<WPARAM> Commands(HWND hwnd)
    {
        std::vector<WPARAM> commands;
        for (const Event& event : Log())
        {
            if (event.hwnd == hwnd && event.message == WM_COMMAND)
            {
                commands.push_back(event.wParam);
            }
        }
        return commands;
    }
};

TEST_F(UserMenu, ALoadedMenuAnswersByCommandAndByPosition)
{
    HMENU menu = LoadMenuA(MenuTestModule(), MAKEINTRESOURCE(143));
    ASSERT_NE(menu, nullptr);
    // The bar has two items and the pop-up nine; GetMenuItemID gives 0 for a separator and -1 for
    // an item that opens a pop-up.
    EXPECT_EQ(GetMenuItemCount(menu), 2);
    HMENU popup = GetSubMenu(menu, 0);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(GetMenuItemCount(popup), 9);
    EXPECT_EQ(GetMenuItemID(popup, 1), 0u) << "a separator";
    EXPECT_EQ(GetMenuItemID(menu, 0), static_cast<UINT>(-1)) << "a pop-up";
    EXPECT_EQ(GetMenuItemID(popup, 8), 32771u);
    char text[64];
    // The count excludes the terminator: "Zoom &Extent\t*" is 14 characters. With a buffer of 4
    // the text is cut to 3 characters and terminated.
    EXPECT_EQ(GetMenuStringA(popup, 32774, text, sizeof text, MF_BYCOMMAND), 14);
    EXPECT_STREQ(text, "Zoom &Extent\t*");
    EXPECT_EQ(GetMenuStringA(popup, 0, text, 4, MF_BYPOSITION), 3);
    EXPECT_STREQ(text, "P&a");

    // EnableMenuItem returns the state the item had; position 8 is Next Page, 32771, so greying it
    // by position makes the re-enable by command return MF_GRAYED.
    EXPECT_EQ(EnableMenuItem(popup, 32770, MF_BYCOMMAND | MF_GRAYED), static_cast<UINT>(MF_ENABLED));
    EXPECT_EQ(EnableMenuItem(popup, 8, MF_BYPOSITION | MF_GRAYED), static_cast<UINT>(MF_ENABLED));
    EXPECT_EQ(EnableMenuItem(popup, 32771, MF_BYCOMMAND | MF_ENABLED), static_cast<UINT>(MF_GRAYED));
    EXPECT_EQ(GetMenuState(popup, 7, MF_BYPOSITION) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));
    // A by-command lookup on the top menu finds 32770 inside its pop-up.
    EXPECT_EQ(GetMenuState(menu, 32770, MF_BYCOMMAND) & MF_GRAYED, static_cast<UINT>(MF_GRAYED))
        << "commands are found in the sub-menus";
    EXPECT_EQ(GetMenuState(popup, 1, MF_BYPOSITION) & MF_SEPARATOR, static_cast<UINT>(MF_SEPARATOR));
    // For a pop-up item, GetMenuState puts the sub-menu's item count in the high byte: MF_POPUP |
    // (9 << 8).
    EXPECT_EQ(GetMenuState(menu, 0, MF_BYPOSITION), static_cast<UINT>(MF_POPUP | (9 << 8)));
    EXPECT_EQ(CheckMenuItem(popup, 32988, MF_BYCOMMAND | MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));
    EXPECT_EQ(GetMenuState(popup, 0, MF_BYPOSITION) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
    // An id that no item has returns -1.
    EXPECT_EQ(EnableMenuItem(popup, 12345, MF_BYCOMMAND), static_cast<UINT>(-1));

    // Append puts Custom at position 9; inserting First at 0 moves it to 10, and deleting First
    // brings Pan back to 0.
    EXPECT_TRUE(AppendMenuA(popup, MF_STRING, 40000, "Custom"));
    EXPECT_TRUE(InsertMenuA(popup, 0, MF_BYPOSITION | MF_STRING, 40001, "First"));
    EXPECT_EQ(GetMenuItemID(popup, 0), 40001u);
    EXPECT_EQ(GetMenuItemID(popup, 10), 40000u);
    EXPECT_TRUE(DeleteMenu(popup, 40001, MF_BYCOMMAND));
    EXPECT_EQ(GetMenuItemID(popup, 0), 32988u);
    EXPECT_TRUE(DestroyMenu(menu));
    // Destroying the menu destroys its pop-ups, so the pop-up handle is no longer a menu.
    EXPECT_FALSE(IsMenu(popup)) << "sub-menus go with their menu";
    EXPECT_EQ(LoadMenuA(MenuTestModule(), MAKEINTRESOURCE(999)), nullptr);
}

TEST_F(UserMenu, ABarItemMadeASeparatorTakesItsPopUpWithIt)
{
    HMENU bar = LoadMenuA(MenuTestModule(), MAKEINTRESOURCE(128));
    HWND frame = CreateWindowExA(0, RecordingClass(), "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200,
                                 nullptr, bar, nullptr, nullptr);
    HMENU markup = GetSubMenu(bar, 1);
    // Turning a pop-up title into a separator destroys its pop-up; the bar keeps three items and
    // the View title after it stays enabled.
    EXPECT_TRUE(ModifyMenuA(bar, 1, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr));
    EXPECT_TRUE(DrawMenuBar(frame));
    EXPECT_EQ(GetMenuState(bar, 1, MF_BYPOSITION) & MF_SEPARATOR, static_cast<UINT>(MF_SEPARATOR));
    EXPECT_EQ(GetSubMenu(bar, 1), nullptr);
    EXPECT_FALSE(IsMenu(markup));
    EXPECT_EQ(GetMenuItemCount(bar), 3);
    EXPECT_EQ(EnableMenuItem(bar, 2, MF_BYPOSITION | MF_GRAYED), static_cast<UINT>(MF_ENABLED));
    DestroyWindow(frame);
    // A menu set as a window's bar is destroyed with the window.
    EXPECT_FALSE(IsMenu(bar)) << "a window's menu bar goes with it";
}

TEST_F(UserMenu, AScriptedChoiceArrivesAfterTrackPopupMenuReturns)
{
    HWND owner = Popup(0, 0, 200, 200);
    HMENU menu = LoadMenuA(MenuTestModule(), MAKEINTRESOURCE(143));
    HMENU popup = GetSubMenu(menu, 0);
    // The owner greys Previous Page as the menu opens.
    CurrentHook() = [&](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT>
    {
        if (message == WM_INITMENUPOPUP)
        {
            EnableMenuItem(reinterpret_cast<HMENU>(wParam), 32770, MF_BYCOMMAND | MF_GRAYED);
            return 0;
        }
        return std::nullopt;
    };
    // The script gives the choice that would otherwise come from the user; TrackPopupMenu plays it
    // and returns.
    StandInScriptMenu({StandInChoose(32774)});
    Log().clear();
    // Without TPM_RETURNCMD it returns TRUE and posts the WM_COMMAND, so the log shows only the
    // menu loop messages until the pump delivers 32774.
    EXPECT_TRUE(TrackPopupMenu(popup, TPM_RIGHTBUTTON, 50, 60, 0, owner, nullptr));
    EXPECT_TRUE(Commands(owner).empty()) << "the command is posted";
    EXPECT_EQ(Messages(owner), (std::vector<UINT>{WM_ENTERMENULOOP, WM_INITMENUPOPUP, WM_EXITMENULOOP}));
    StandInPumpUntilIdle();
    EXPECT_EQ(Commands(owner), (std::vector<WPARAM>{32774}));

    // The record is the last tracked menu; its item list was taken after the owner's
    // WM_INITMENUPOPUP, so position 7, Previous Page, shows greyed.
    const StandInMenuRecord& record = StandInTrackedMenus().back();
    EXPECT_EQ(record.owner, owner);
    EXPECT_EQ(record.point.x, 50);
    EXPECT_EQ(record.point.y, 60);
    EXPECT_EQ(record.flags, static_cast<UINT>(TPM_RIGHTBUTTON));
    EXPECT_EQ(record.chosen, 32774u);
    ASSERT_EQ(record.items.size(), 9u);
    EXPECT_EQ(record.items[7].state & MF_GRAYED, static_cast<UINT>(MF_GRAYED));
    EXPECT_EQ(record.items[2].text, "Zoom &Extent\t*");

    struct Case
    {
        const char* name;
        std::vector<StandInStep> steps;
        UINT flags;
        BOOL result;
        std::vector<WPARAM> commands;
    };
    // The hook is still installed, so Previous Page, 32770, is greyed each time the menu opens.
    // Choosing it chooses nothing: with TPM_RETURNCMD the call returns 0, and when another step
    // follows, that step's command is posted instead. A cancel ends the menu with nothing chosen
    // and TRUE returned, and leaves its later step unused.
    const Case cases[] = {
        {"returned, not posted", {StandInChoose(32778)}, TPM_RETURNCMD, 32778, {}},
        {"a greyed item", {StandInChoose(32770)}, TPM_RETURNCMD, 0, {}},
        {"a greyed item, then another", {StandInChoose(32770), StandInChoose(32779)}, 0, TRUE, {32779}},
        {"cancelled", {StandInCancel(), StandInChoose(32779)}, 0, TRUE, {}},
        {"no script", {}, TPM_RETURNCMD, 0, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The last case sets no script; it returns 0 and posts nothing, and the check after the
        // loop expects the one step left from the cancel case still to be reported.
        if (!c.steps.empty())
        {
            StandInScriptMenu(c.steps);
        }
        Log().clear();
        EXPECT_EQ(TrackPopupMenu(popup, c.flags, 0, 0, 0, owner, nullptr), c.result);
        StandInPumpUntilIdle();
        EXPECT_EQ(Commands(owner), c.commands);
    }
    EXPECT_EQ(StandInScriptReport().size(), 1u) << "the step left after the cancel";
    DestroyMenu(menu);
}

TEST_F(UserMenu, AcceleratorsSendCommandsOnlyForItemsNotGreyed)
{
    HMENU bar = LoadMenuA(MenuTestModule(), MAKEINTRESOURCE(128));
    HACCEL accelerators = LoadAcceleratorsA(MenuTestModule(), MAKEINTRESOURCE(128));
    ASSERT_NE(accelerators, nullptr);
    // A null buffer makes CopyAcceleratorTableA return the number of entries.
    EXPECT_EQ(CopyAcceleratorTableA(accelerators, nullptr, 0), 2);
    HWND frame = CreateWindowExA(0, RecordingClass(), "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200,
                                 nullptr, bar, nullptr, nullptr);
    SetFocus(frame);
    // The hook greys or enables Print in WM_INITMENUPOPUP only, so the second press can send
    // nothing only if translating the key sends that message for Print's pop-up before the item's
    // state is checked.
    bool grey = false;
    CurrentHook() = [&](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT>
    {
        if (message == WM_INITMENUPOPUP)
        {
            EnableMenuItem(reinterpret_cast<HMENU>(wParam), 57607, MF_BYCOMMAND | (grey ? MF_GRAYED : MF_ENABLED));
        }
        return std::nullopt;
    };
    // The program's loop, run after each key as the keys come.
    int translated = 0;
    // Each message is first offered to TranslateAcceleratorA; a translated one is counted and not
    // dispatched, as a program's loop would do.
    auto loop = [&]
    {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            if (TranslateAcceleratorA(frame, accelerators, &msg))
            {
                ++translated;
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    };
    auto press = [&](int key)
    {
        translated = 0;
        // The loop runs after each of the four key events, so at each translation the key state is
        // that of the moment: Ctrl is down for the P press.
        for (auto [k, down] : {std::pair{VK_CONTROL, true}, {key, true}, {key, false}, {VK_CONTROL, false}})
        {
            down ? StandInKeyDown(k) : StandInKeyUp(k);
            loop();
        }
        // Only P's key-down is translated, so a press that matches returns 1.
        return translated;
    };
    Log().clear();
    EXPECT_EQ(press('P'), 1);
    // The command carries 1 in its high word, which marks it as coming from an accelerator, and
    // WM_INITMENU is sent before it.
    EXPECT_EQ(Commands(frame), (std::vector<WPARAM>{MAKEWPARAM(57607, 1)}));
    EXPECT_EQ(Count(WM_INITMENU, frame), 1u);
    // A translated key is not dispatched, so no WM_CHAR follows it.
    EXPECT_EQ(Count(WM_CHAR, frame), 0u) << "the key was taken";

    grey = true;
    Log().clear();
    // A greyed item still takes its key: TranslateAcceleratorA reports it translated but sends no
    // command.
    EXPECT_EQ(press('P'), 1) << "the key is still taken";
    EXPECT_TRUE(Commands(frame).empty());

    Log().clear();
    StandInKeyDown('P');
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    // Without Ctrl, P matches no entry and is left for normal handling.
    EXPECT_EQ(TranslateAcceleratorA(frame, accelerators, &msg), 0) << "P without Ctrl";
    // The up and the pump leave P released and nothing queued.
    StandInKeyUp('P');
    StandInPumpUntilIdle();
    EXPECT_TRUE(DestroyAcceleratorTable(accelerators));
}

TEST_F(UserMenu, AClickOnTheMenuBarOpensItsPopUp)
{
    HMENU bar = LoadMenuA(MenuTestModule(), MAKEINTRESOURCE(128));
    HWND frame = CreateWindowExA(0, RecordingClass(), "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 300, 200,
                                 nullptr, bar, nullptr, nullptr);
    POINT origin = {0, 0};
    ClientToScreen(frame, &origin);
    StandInScriptMenu({StandInChoose(57601)});
    Log().clear();
    // Half a bar height above the client origin, at x 10, is on the File title in the bar.
    StandInMouseEvent(WM_LBUTTONDOWN, origin.x + 10, origin.y - GetSystemMetrics(SM_CYMENU) / 2);
    StandInPumpUntilIdle();
    std::vector<UINT> expected = {WM_INITMENU, WM_ENTERMENULOOP, WM_INITMENUPOPUP, WM_EXITMENULOOP, WM_COMMAND};
    std::vector<UINT> seen;
    // Only the menu messages are kept, in their order, since the log holds others too.
    for (UINT message : Messages(frame))
    {
        if (std::find(expected.begin(), expected.end(), message) != expected.end())
        {
            seen.push_back(message);
        }
    }
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(Commands(frame), (std::vector<WPARAM>{57601}));
    // The menu tracked is File's pop-up, the bar's first.
    EXPECT_EQ(StandInTrackedMenus().back().menu, GetSubMenu(bar, 0));
}

// A program's bar worked by the keys alone.
class MenuKeys : public UserTest
{
protected:
    // The bar is built in code: File has Open, Print, a separator, a greyed Recent File and Exit;
    // Markup has New and a Layers pop-up; View has Pan, Zoom In and Invert, two of them on the
    // letter I. The frame gets the focus and the log is cleared so the tests see only the keys'
    // effects.
    void SetUp() override
    {
        UserTest::SetUp();
        HMENU file = CreatePopupMenu();
        AppendMenuA(file, MF_STRING, 101, "&Open...\tCtrl+O");
        AppendMenuA(file, MF_STRING, 102, "&Print...");
        AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(file, MF_STRING | MF_GRAYED, 103, "&Recent File");
        AppendMenuA(file, MF_STRING, 104, "E&xit");
        HMENU layers = CreatePopupMenu();
        AppendMenuA(layers, MF_STRING, 211, "&Visible");
        AppendMenuA(layers, MF_STRING, 212, "&Editable");
        HMENU markup = CreatePopupMenu();
        AppendMenuA(markup, MF_STRING, 201, "&New");
        AppendMenuA(markup, MF_POPUP, reinterpret_cast<UINT_PTR>(layers), "&Layers");
        HMENU view = CreatePopupMenu();
        AppendMenuA(view, MF_STRING, 302, "&Pan");
        AppendMenuA(view, MF_STRING, 301, "Zoom &In");
        AppendMenuA(view, MF_STRING, 303, "&Invert");
        bar = CreateMenu();
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(markup), "&Markup");
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(view), "&View");
        frame = CreateWindowExA(0, RecordingClass(), "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 300, 200,
                                nullptr, bar, nullptr, nullptr);
        SetFocus(frame);
        Log().clear();
    }
    // The commands the keys chose.
    std::vector<WPARAM> Chosen(const std::string& keys)
    {
        // Each call starts from a cleared log, so the commands returned are those of this key
        // string alone.
        Log().clear();
        EXPECT_TRUE(PressKeys(keys)) << keys;
        StandInPumpUntilIdle();
        return Commands();
    }
    // The commands chosen since the log was cleared.
    std::vector<WPARAM> Commands()
    {
        std::vector<WPARAM> commands;
        for (const Event& event : Log())
            if (event.hwnd == frame && event.message == WM_COMMAND)
                commands.push_back(LOWORD(event.wParam));
        return commands;
    }
    HMENU bar = nullptr;
    HWND frame = nullptr;
};

TEST_F(MenuKeys, TheKeysReachEveryItem)
{
    struct Case
    {
        const char* keys;
        std::vector<WPARAM> chosen;
    };
    // Traced: "Alt Left Return Down Return" selects File on the bar, Left wraps round to View,
    // Return drops it with Pan selected, and Down moves to Zoom In, 301; "F10 Return Return"
    // selects the bar, drops File, then chooses Open.
    const Case cases[] = {
        {"Alt+F Return", {101}},
        {"Alt+F Down Return", {102}},
        {"Alt+F Down Down Down Return", {104}}, // past the separator and the greyed item
        {"Alt+F Down Down Return", {}},         // a greyed item is selected, not chosen
        {"Alt+F Up Return", {104}},             // round from the top
        {"Alt+F End Home Return", {101}},
        {"Alt+F P", {102}},
        {"Alt+F x", {104}},
        {"Alt+F R Return", {}},
        {"Alt+f O", {101}},
        {"F10 Return Return", {101}},
        {"F10 Down Down Return", {102}},
        {"Alt Right Down Return", {201}},
        {"Alt Left Return Down Return", {301}}, // round the bar to View
        {"Alt M Return", {201}},
        {"Alt+F Right Return", {201}},
        {"Alt+F Left Return", {302}},
        {"Alt+M Down Right Return", {211}},
        {"Alt+M Down Right Down Return", {212}},
        {"Alt+M Down Right Left Up Return", {201}},
        {"Alt+M Down Right Right Return", {302}}, // past the sub-menu's end to the next title
        {"Alt+M L E", {212}},
        {"Alt+V I Return", {301}}, // two items of one letter: the next is selected
        {"Alt+V I I Return", {303}},
        {"Alt+V I I I Return", {301}},
        {"Alt+F Escape Down Return", {101}}, // Escape goes back to the bar
        {"Alt+F Escape Escape Return", {}},
        {"Alt+F Escape Right Return", {}}, // the next title selected, not dropped
        {"Alt+F Escape Right Return Return", {201}},
        {"Alt Escape Down Return", {}},
        {"F10 F10 Down Return", {}},
        {"Alt+F Alt Down Return", {}},
        {"Alt+Q Down Return", {}}, // no title of that letter
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Chosen(c.keys), c.chosen) << c.keys;
        // No capture is left after any case, so the menu loop ended each time.
        EXPECT_EQ(GetCapture(), nullptr) << c.keys;
    }
}

TEST_F(MenuKeys, AltAndALetterNotOnTheBarBeeps)
{
    // Counts are taken relative to the beeps already recorded.
    size_t beeps = StandInBeeps().size();
    Chosen("Alt+Q");
    EXPECT_EQ(StandInBeeps().size(), beeps + 1);
    // A letter no item of the open menu has beeps too; Escape then goes back to the bar.
    Chosen("Alt+F Q Escape");
    EXPECT_EQ(StandInBeeps().size(), beeps + 2);
}

// The messages of a menu worked by the keys are those of one worked by the
// mouse, with each selected item named.
TEST_F(MenuKeys, TheKeysSendTheMessagesOfTheMouse)
{
    EXPECT_EQ(Chosen("Alt+F Down Return"), (std::vector<WPARAM>{102}));
    std::vector<std::pair<UINT, WPARAM>> seen;
    for (const Event& event : Log())
    {
        if (event.hwnd == frame && (event.message == WM_INITMENU || event.message == WM_ENTERMENULOOP ||
                                    event.message == WM_INITMENUPOPUP || event.message == WM_MENUSELECT ||
                                    event.message == WM_EXITMENULOOP || event.message == WM_COMMAND ||
                                    event.message == WM_SYSCOMMAND))
        {
            // The pop-up message's wParam is a handle; it is zeroed so the list compares that
            // entry by message alone.
            seen.emplace_back(event.message, event.message == WM_INITMENUPOPUP ? 0 : event.wParam);
        }
    }
    // The key menu starts as a WM_SYSCOMMAND with SC_KEYMENU; a WM_MENUSELECT names each selection
    // in turn, the title as position 0 with MF_POPUP, then Open and Print by id; the one with
    // 0xFFFF flags comes as the menu closes, before WM_EXITMENULOOP and the command.
    const std::vector<std::pair<UINT, WPARAM>> expected = {
        {WM_SYSCOMMAND, SC_KEYMENU},
        {WM_INITMENU, reinterpret_cast<WPARAM>(bar)},
        {WM_ENTERMENULOOP, FALSE},
        {WM_MENUSELECT, MAKEWPARAM(0, MF_POPUP | MF_HILITE)},
        {WM_INITMENUPOPUP, 0},
        {WM_MENUSELECT, MAKEWPARAM(101, MF_HILITE)},
        {WM_MENUSELECT, MAKEWPARAM(102, MF_HILITE)},
        {WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF)},
        {WM_EXITMENULOOP, FALSE},
        {WM_COMMAND, 102},
    };
    EXPECT_EQ(seen, expected);
}

// A program that takes WM_SYSCOMMAND SC_KEYMENU itself keeps the menu shut.
TEST_F(MenuKeys, AProgramCanTakeTheMenuKeys)
{
    CurrentHook() = [](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT>
    {
        // The low four bits of the command are masked off before comparing; returning 0 in place
        // of the default handling means no menu opens, so no WM_INITMENU is seen.
        if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_KEYMENU)
            return 0;
        return std::nullopt;
    };
    EXPECT_EQ(Chosen("Alt+F Return"), std::vector<WPARAM>{});
    EXPECT_EQ(Chosen("F10 Down Return"), std::vector<WPARAM>{});
    EXPECT_EQ(Count(WM_INITMENU, frame), 0u);
}

// With the focus in a child window the keys work the bar of its frame.
TEST_F(MenuKeys, TheFocusInAChildWorksTheFramesBar)
{
    HWND child = Child(frame, 10, 10, 50, 50);
    SetFocus(child);
    // Pan by its letter in View; then F10 selects the bar, Right moves to Markup, and two Returns
    // drop it and choose New.
    EXPECT_EQ(Chosen("Alt+V P"), (std::vector<WPARAM>{302}));
    EXPECT_EQ(Chosen("F10 Right Return Return"), (std::vector<WPARAM>{201}));
}

// The owner answers a letter no item has with WM_MENUCHAR.
TEST_F(MenuKeys, TheOwnerMayAnswerALetterNoItemHas)
{
    CurrentHook() = [](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT>
    {
        // WM_MENUCHAR's answer packs the item's position in the low word and the action in the
        // high word. In View's menu position 2 is Invert, 303; on the bar it is the View title.
        if (message == WM_MENUCHAR && LOWORD(wParam) == 'z')
            return MAKELRESULT(2, MNC_EXECUTE);
        return std::nullopt;
    };
    EXPECT_EQ(Chosen("Alt+V Z"), (std::vector<WPARAM>{303}));
    EXPECT_EQ(Chosen("Alt+Z Return"), (std::vector<WPARAM>{302})); // the third title, View, dropped
}

// A press of a mouse button while Alt is down is the window's own gesture
// (Alt and a drag in a view): Alt's release leaves the bar be, so the keys
// after it reach the window. Only a press counts, whichever button and
// wherever its release falls; a release alone does not.
TEST_F(MenuKeys, APressWhileAltIsDownLeavesTheBarBe)
{
    // The release message is press + 1: WM_LBUTTONUP follows WM_LBUTTONDOWN, and the same holds
    // for the right and middle buttons.
    HWND view = Child(frame, 10, 10, 200, 100);
    SetFocus(view);
    enum Step
    {
        AltDown,
        AltUp,
        Press,
        Release
    };
    struct Case
    {
        const char* what;
        UINT press;
        std::vector<Step> steps;
        bool barSelected;
    };
    // In the "pressed before Alt" case the press comes while Alt is up, so it does not count and
    // Alt's release still selects the bar; the "none" case never uses its press message.
    const Case cases[] = {
        {"left, within Alt", WM_LBUTTONDOWN, {AltDown, Press, Release, AltUp}, false},
        {"right, within Alt", WM_RBUTTONDOWN, {AltDown, Press, Release, AltUp}, false},
        {"middle, within Alt", WM_MBUTTONDOWN, {AltDown, Press, Release, AltUp}, false},
        {"left, released after Alt", WM_LBUTTONDOWN, {AltDown, Press, AltUp, Release}, false},
        {"right, released after Alt", WM_RBUTTONDOWN, {AltDown, Press, AltUp, Release}, false},
        {"middle, released after Alt", WM_MBUTTONDOWN, {AltDown, Press, AltUp, Release}, false},
        {"left, pressed before Alt", WM_LBUTTONDOWN, {Press, AltDown, Release, AltUp}, true},
        {"none", 0, {AltDown, AltUp}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Log().clear();
        for (Step step : c.steps)
        {
            switch (step)
            {
                case AltDown:
                    StandInKeyDown(VK_MENU);
                    break;
                case AltUp:
                    StandInKeyUp(VK_MENU);
                    break;
                case Press:
                    StandInMouseEventAt(view, c.press, 20, 20);
                    break;
                case Release:
                    StandInMouseEventAt(view, c.press + 1, 60, 40);
                    break;
            }
        }
        // Down then drops File from a selected bar, and Return chooses Open.
        PressKeys("Down Return");
        StandInPumpUntilIdle();
        // A selected bar gets one WM_INITMENU, when Down drops File; a bar left be gets none.
        EXPECT_EQ(Count(WM_INITMENU, frame), c.barSelected ? 1u : 0u);
        EXPECT_EQ(Commands(), c.barSelected ? std::vector<WPARAM>{101} : std::vector<WPARAM>{});
        if (!c.barSelected)
        {
            EXPECT_EQ(Count(WM_KEYDOWN, view), 2u) << "Down and Return reach the view";
        }
    }
}

// A change of the focus or of the active window while Alt is down leaves
// the bar be when Alt goes up.
TEST_F(MenuKeys, AChangeOfFocusWhileAltIsDownLeavesTheBarBe)
{
    HWND view = Child(frame, 10, 10, 200, 100);
    HWND other = Popup(400, 40, 100, 100);
    struct Case
    {
        const char* what;
        std::function<void()> change;
        bool barSelected;
    };
    const Case cases[] = {
        {"the focus to another child and back", [&] { SetFocus(frame); SetFocus(view); }, false},
        {"another window active and back", [&] { SetActiveWindow(other); SetActiveWindow(frame); SetFocus(view); }, false},
        {"no change", [] {}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Active window and focus are restored at the start of each case, since the changes can
        // leave them elsewhere.
        SetActiveWindow(frame);
        SetFocus(view);
        StandInKeyDown(VK_MENU);
        // Alt's down is pumped before the change so the change comes strictly while Alt is held.
        StandInPumpUntilIdle();
        c.change();
        // Cleared after the change so only Alt's release and the keys after it are judged.
        Log().clear();
        StandInKeyUp(VK_MENU);
        PressKeys("Down Return");
        StandInPumpUntilIdle();
        EXPECT_EQ(Commands(), c.barSelected ? std::vector<WPARAM>{101} : std::vector<WPARAM>{});
    }
}

// Alt+F4 closes the top-level window wherever in it the keyboard is; F4
// alone does not.
TEST_F(MenuKeys, AltF4ClosesTheFrameFromAnyOfItsWindows)
{
    HWND view = Child(frame, 10, 10, 200, 100);
    HWND inner = Child(view, 5, 5, 50, 50);
    // WM_CLOSE is swallowed so the frame survives to be tried from the next window.
    CurrentHook() = [](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT>
    {
        if (message == WM_CLOSE)
            return 0;
        return std::nullopt;
    };
    for (HWND focus : {frame, view, inner})
    {
        SetFocus(focus);
        // The log is cleared once per window, so the counts after the second press include the
        // first; WM_CLOSE reaching 1 only then shows that F4 alone sent none.
        Log().clear();
        PressKey(VK_F4);
        StandInPumpUntilIdle();
        EXPECT_EQ(Count(WM_CLOSE, frame), 0u) << "F4 alone";
        // The press with its flag set is the Alt+F4 one; it reaches the frame as one WM_SYSCOMMAND
        // and one WM_CLOSE, even with the focus two levels down.
        PressKey(VK_F4, true);
        StandInPumpUntilIdle();
        EXPECT_EQ(Count(WM_CLOSE, frame), 1u);
        EXPECT_EQ(Count(WM_SYSCOMMAND, frame), 1u);
    }
    EXPECT_TRUE(IsWindow(frame)) << "the hook kept it";
}

// Near the bottom of the screen a menu of the bar opens above its title,
// not over the bar; with room below it opens below.
TEST_F(MenuKeys, AMenuWithoutRoomBelowItsTitleOpensAbove)
{
    const int screen = GetSystemMetrics(SM_CYSCREEN);
    RECT shown = {};
    // The window found by that class name is taken as the open menu while it is selecting, and its
    // rectangle is kept.
    CurrentHook() = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT>
    {
        if (message == WM_MENUSELECT)
            if (HWND menu = FindWindowA("#32768", nullptr))
                GetWindowRect(menu, &shown);
        return std::nullopt;
    };
    // With a 1024-pixel screen, a frame at 40 leaves room below; at screen - 80 and screen - 40
    // the bar's top lies within 200 pixels of the bottom, so the menu must open above.
    for (int top : {40, screen - 80, screen - 40})
    {
        SCOPED_TRACE(top);
        SetWindowPos(frame, nullptr, 40, top, 300, 200, SWP_NOZORDER);
        POINT client = {0, 0};
        ClientToScreen(frame, &client);
        const int barTop = client.y - GetSystemMetrics(SM_CYMENU);
        shown = {};
        EXPECT_EQ(Chosen("Alt+F Down Return"), (std::vector<WPARAM>{102}));
        ASSERT_GT(shown.bottom, shown.top) << "the menu window was seen";
        // 200 is the room the test allows for File's menu below the bar; where that room is
        // lacking, the menu's bottom meets the bar's top.
        if (barTop + 200 < screen)
        {
            EXPECT_EQ(shown.top, client.y) << "below the bar";
        }
        else
        {
            EXPECT_EQ(shown.bottom, barTop) << "above its title";
        }
    }
}

// A frame too narrow for its bar: a menu drops below its title where any
// of the title shows, and where the frame cuts its title off whole, from
// the end of the bar, not from where the title would lie on a wider one;
// near the screen's right edge each stays on the screen. A title selected
// is cut off at the bar's end, the frame's border drawn over by none.
TEST_F(MenuKeys, AMenuWhoseTitleIsCutOffDropsFromTheBarsEnd)
{
    RECT window;
    GetWindowRect(frame, &window);
    RECT file;
    RECT markup;
    ASSERT_TRUE(GetMenuItemRect(frame, bar, 0, &file));
    ASSERT_TRUE(GetMenuItemRect(frame, bar, 1, &markup));
    POINT corner = {0, 0};
    ClientToScreen(frame, &corner);
    RECT client;
    GetClientRect(frame, &client);
    // The bar's end halfway along Markup: View lies past it whole.
    const int frameWidth = window.right - (corner.x + client.right);
    // The client, and so the bar, ends at Markup's midpoint: say the frame's left is 40, Markup
    // spans 70..130 and the border is 4; then width is 100 - 40 + 4 = 64, and the client's right
    // edge lies at 40 + 64 - 4 = 100.
    const int width = (markup.left + markup.right) / 2 - window.left + frameWidth;
    const int screen = GetSystemMetrics(SM_CXSCREEN);
    // The frame's picture right of the bar's end, over the bar's rows: its
    // border, which a title cut off there leaves be even when selected.
    const auto borderRight = [&]
    {
        // Returns no pixels when the window picture is missing or not a DIB section; otherwise it
        // reads the geometry afresh, since the frame moves per case, and collects the bar's rows
        // from the client's right edge to the window's, with each pixel's top byte masked off.
        std::vector<uint32_t> strip;
        HBITMAP picture = StandInWindowPicture(frame);
        DIBSECTION section = {};
        if (picture == nullptr || GetObjectA(picture, sizeof section, &section) != static_cast<int>(sizeof section))
            return strip;
        GetWindowRect(frame, &window);
        corner = {0, 0};
        ClientToScreen(frame, &corner);
        GetClientRect(frame, &client);
        // Pixels are read as 32-bit values, indexed by offset from the window's top-left corner in
        // rows of bmWidth.
        const auto* bits = static_cast<const uint32_t*>(section.dsBm.bmBits);
        for (int y = corner.y - GetSystemMetrics(SM_CYMENU); y < corner.y; ++y)
            for (int x = corner.x + client.right; x < window.right; ++x)
                strip.push_back(bits[(y - window.top) * section.dsBm.bmWidth + (x - window.left)] & 0xFFFFFF);
        DeleteObject(picture);
        return strip;
    };
    RECT shown = {};
    std::vector<uint32_t> borderShown;
    // The menu's rectangle and the border are both taken while the menu is up and its title
    // selected, so the border check sees the selection drawn.
    CurrentHook() = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT>
    {
        if (message == WM_MENUSELECT)
            if (HWND menu = FindWindowA("#32768", nullptr))
            {
                GetWindowRect(menu, &shown);
                borderShown = borderRight();
            }
        return std::nullopt;
    };
    enum class Edge
    {
        TitleLeft,  // the menu's left edge under its title's
        BarEnd,     // its right edge at the end of the bar
        ScreenRight // its right edge at the screen's
    };
    struct Case
    {
        int left; // of the frame
        const char* keys;
        WPARAM chosen;
        Edge edge;
        UINT title;
    };
    // At left 40, File shows whole and Markup in part, so their menus drop under their titles;
    // View lies past the bar's end, so its menu's right edge meets the bar's end, whether it is
    // reached by Alt+V or by Left from File. At screen - width / 2, half the frame is off the
    // screen, and menus stop at the screen's right edge.
    const Case cases[] = {
        {40, "Alt+F Return", 101, Edge::TitleLeft, 0},
        {40, "Alt+M Return", 201, Edge::TitleLeft, 1}, // cut off in part
        {40, "Alt+V Return", 302, Edge::BarEnd, 2},
        {40, "Alt+F Left Return", 302, Edge::BarEnd, 2},
        {40, "Alt+V Left Return", 201, Edge::TitleLeft, 1},
        {screen - width / 2, "Alt+V Return", 302, Edge::ScreenRight, 2},
        {screen - width / 2, "Alt+M Return", 201, Edge::ScreenRight, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.keys) + " with the frame at " + std::to_string(c.left));
        // The frame is moved and sized for the case, then the geometry is read again.
        SetWindowPos(frame, nullptr, c.left, 40, width, 200, SWP_NOZORDER);
        corner = {0, 0};
        ClientToScreen(frame, &corner);
        GetClientRect(frame, &client);
        RECT title;
        ASSERT_TRUE(GetMenuItemRect(frame, bar, c.title, &title));
        // The bar ends where the client area does, in screen coordinates.
        const int barEnd = corner.x + client.right;
        const std::vector<uint32_t> borderBefore = borderRight();
        shown = {};
        EXPECT_EQ(Chosen(c.keys), std::vector<WPARAM>{c.chosen});
        ASSERT_GT(shown.right, shown.left) << "the menu window was seen";
        EXPECT_EQ(shown.top, corner.y) << "below the bar";
        EXPECT_FALSE(borderBefore.empty());
        // The border beside the bar is the same before the menu opens and while the title is
        // selected.
        EXPECT_TRUE(borderShown == borderBefore) << "the border right of the bar unchanged";
        switch (c.edge)
        {
            case Edge::TitleLeft:
                ASSERT_LT(title.left, barEnd) << "some of the title shows";
                EXPECT_EQ(shown.left, title.left);
                break;
            case Edge::BarEnd:
                ASSERT_GE(title.left, barEnd) << "the title lies past the bar's end";
                EXPECT_EQ(shown.right, barEnd);
                break;
            case Edge::ScreenRight:
                ASSERT_GT(barEnd, screen) << "the bar reaches past the screen";
                EXPECT_EQ(shown.right, screen);
                break;
        }
    }
}

// The owner's answer to a letter naming an item the menu has not is no
// answer: a beep, the selection kept, and the keys after it go on from
// there (Right from an item with no sub-menu to the next title).
TEST_F(MenuKeys, AnOwnersAnswerPastTheItemsIsNoAnswer)
{
    CurrentHook() = [](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT>
    {
        // Both answers name positions no menu here has: the bar and each pop-up on it have at most
        // five items.
        if (message == WM_MENUCHAR && LOWORD(wParam) == 'z')
            return MAKELRESULT(7, MNC_SELECT);
        if (message == WM_MENUCHAR && LOWORD(wParam) == 'q')
            return MAKELRESULT(9, MNC_EXECUTE);
        return std::nullopt;
    };
    struct Case
    {
        const char* keys;
        std::vector<WPARAM> chosen;
    };
    // In "Alt+V Q Return" the execute answer is ignored, Pan stays selected and Return chooses it;
    // in "Alt+Q Down Return" the answer on the bar is ignored too and the keys after it choose
    // nothing; each case beeps exactly once.
    const Case cases[] = {
        {"Alt+V Z Right Return", {101}}, // View's Pan kept, then File
        {"Alt+V Q Return", {302}},
        {"Alt+Q Down Return", {}},
        {"Alt Z Down Return", {101}}, // the bar's first title kept
    };
    for (const Case& c : cases)
    {
        const size_t beeps = StandInBeeps().size();
        EXPECT_EQ(Chosen(c.keys), c.chosen) << c.keys;
        EXPECT_EQ(StandInBeeps().size(), beeps + 1) << c.keys;
    }
}

// A bar the window no longer shows, because the program set another while
// one of its menus was open, drops no more menus.
TEST_F(MenuKeys, ABarReplacedWhileItsMenuIsOpenDropsNoMore)
{
    HMENU small = CreateMenu();
    HMENU help = CreatePopupMenu();
    AppendMenuA(help, MF_STRING, 901, "&About");
    AppendMenuA(small, MF_POPUP, reinterpret_cast<UINT_PTR>(help), "&Help");
    // The hook swaps in the one-title bar when the first pop-up opens; the check on GetMenu keeps
    // it from doing so again.
    CurrentHook() = [&](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT>
    {
        if (message == WM_INITMENUPOPUP && GetMenu(hwnd) == bar)
            SetMenu(hwnd, small);
        return std::nullopt;
    };
    // Right would drop Markup from the old bar, which the window no longer shows, so the loop ends
    // with nothing chosen.
    EXPECT_EQ(Chosen("Alt+F Right Return"), std::vector<WPARAM>{});
    EXPECT_EQ(Count(WM_INITMENUPOPUP, frame), 1u) << "Markup's menu never dropped";
    EXPECT_EQ(Count(WM_EXITMENULOOP, frame), 1u);
    // Cleared so the new bar is worked with no hook.
    CurrentHook() = nullptr;
    EXPECT_EQ(Chosen("Alt+H Return"), std::vector<WPARAM>{901}) << "the new bar works";
    // The old bar is set back before small is destroyed, so the destroyed menu is no longer the
    // frame's and the fixture's bar stays in place.
    SetMenu(frame, bar);
    DestroyMenu(small);
}

} // namespace
