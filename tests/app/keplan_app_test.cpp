// The viewer program in the test's process with the real control: its
// commands and their enabling, the document's companion markup, and the
// command line's start-up actions.

#include "dialog_check.h"
#include "file_times.h"
#include "key_names.h"
#include "keplan_test_support.h"
#include "listener_holder.h"
#include "outside_program.h"
#include "pump_until.h"
#include "whip_test_support.h"

#include "ListFile.h"

#include <keplanx_ids.h>
#include <mfc_p.h>
#include <oleauto.h>
#include <standin_host.h>

#include <kernel_standin.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using namespace keplantest;

namespace
{

using KeplanApp = KeplanAppTest;

// A step that keeps the title of the dialog it runs in.
StandInStep TitleInto(std::string* title)
{
    // When the scripted dialog runs this step, it copies the dialog's caption into *title. The
    // 64-byte buffer cuts the caption at 63 bytes.
    return StandInCall(
        [title](HWND dialog)
        {
            char text[64] = "";
            GetWindowTextA(dialog, text, sizeof text);
            *title = text;
        });
}

// A line drawn with the control's line tool across the middle of the page,
// as the person drags it in the control's view, which view receives.
void DrawLine(CKeplanX& control, HWND& view)
{
    // The line tool is chosen through the control's dispatch id before anything else, so that the
    // drag below draws with that tool.
    ASSERT_EQ(control.GetControlHost()->CallId(DISPID_KX_LINETOOL, DISPATCH_METHOD, {}), S_OK);
    view = nullptr;
    // The view is the first direct child of the control that has class "KeplanKernView" and is
    // visible. The loop stops as soon as one is found.
    for (HWND child = GetWindow(control.m_hWnd, GW_CHILD); child != nullptr && view == nullptr;
         child = GetWindow(child, GW_HWNDNEXT))
    {
        char name[64] = "";
        GetClassNameA(child, name, sizeof name);
        if (std::string(name) == "KeplanKernView" && IsWindowVisible(child))
            view = child;
    }
    ASSERT_NE(view, nullptr);
    RECT client = {};
    GetClientRect(view, &client);
    // Worked numbers: for an 800 x 600 client area the drag starts at (300, 225) and moves in four
    // steps of (50, 37), ending at (500, 373).
    const int x0 = client.right * 3 / 8;
    const int y0 = client.bottom * 3 / 8;
    const int dx = client.right / 16;
    const int dy = client.bottom / 16;
    // A move without a button puts the pointer at the start point. The button goes down there,
    // four moves follow with it held, and it is released at the last point.
    StandInMouseEventAt(view, WM_MOUSEMOVE, x0, y0);
    StandInMouseEventAt(view, WM_LBUTTONDOWN, x0, y0);
    for (int step = 1; step <= 4; ++step)
        StandInMouseEventAt(view, WM_MOUSEMOVE, x0 + dx * step, y0 + dy * step);
    StandInMouseEventAt(view, WM_LBUTTONUP, x0 + dx * 4, y0 + dy * 4);
    // Pumping until idle lets the control handle the queued mouse events before the caller looks
    // at what was drawn.
    StandInPumpUntilIdle();
}

// Without a document at start, only the File menu stays usable, and the title is "Untitled".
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
    // Only the caption's length is compared, against the 17 bytes of "Untitled - Keplan".
    EXPECT_EQ(::GetWindowTextLengthA(Frame()->m_hWnd), static_cast<int>(strlen("Untitled - Keplan")));
}

} // namespace

namespace
{

TEST_F(KeplanApp, CommandsFollowTheMarkupsThereAre)
{
    // One document and a review markup name, so that the three markup states can be reached in
    // turn: none, one editable, and one review only.
    const std::string doc = WriteDocument("doc.ktd", KernelDocument(1));
    const std::string review = Document("review.mrk");
    Start({doc});
    RunStartUp();
    ASSERT_EQ(Control().GetFileName().str(), doc);
    EXPECT_FALSE(MenuGreyed(MENU_POSITION_MARKUP));
    EXPECT_FALSE(MenuGreyed(MENU_POSITION_VIEW));
    EXPECT_FALSE(MenuGreyed(MENU_POSITION_PAGE));

    // For one command, whether it is enabled with no markup, with an editable markup, and with
    // only a review markup.
    struct Row
    {
        UINT command;
        const char* name;
        bool none;     // no markup
        bool editable; // an editable markup
        bool review;   // a review markup only
    } rows[] = {
        {ID_MARKUP_NEW, "New", true, false, true},
        {ID_MARKUP_OPEN, "Open", true, false, true},
        {ID_MARKUP_SAVE, "Save", false, true, false},
        {ID_MARKUP_SAVE_AS, "Save As", false, true, false},
        {ID_MARKUP_CLOSE, "Close", false, true, true},
        {ID_MARKUP_REVIEW, "Review", true, true, true},
        {ID_MARKUP_SELECT, "Select Tool", false, true, true},
        {ID_MARKUP_EDITABLE_LAYERS, "Editable layers", false, true, false},
        {ID_MARKUP_MENU, "Markup button", true, true, true},
        {ID_FILE_CLOSE_DOCUMENT, "File Close", true, true, true},
        {ID_MARKUP_DIRECTORY, "Markup Search Directory", true, true, true},
    };
    // check takes a pointer to one of Row's bool members. This lets one loop compare every
    // command's enabled state against any of the three columns.
    auto check = [&](const char* state, bool Row::*column)
    {
        for (const Row& row : rows)
        {
            EXPECT_EQ(State(row.command).enabled, row.*column) << row.name << " with " << state;
        }
    };
    check("no markup", &Row::none);
    // New makes the one editable layer the second check expects.
    Command(ID_MARKUP_NEW);
    ASSERT_EQ(Control().TotalEditableLayers(), 1);
    check("an editable markup", &Row::editable);
    // The save dialog is scripted before the command that opens it. Its scripted path becomes Save
    // As's answer, so the markup is written to review.
    StandInScriptCommonDialog(StandInCommonDialog::Save, {StandInPath(review)});
    Command(ID_MARKUP_SAVE_AS);
    // Closing the saved markup leaves no markup layer, so that the file can be opened again, this
    // time through Review.
    Command(ID_MARKUP_CLOSE);
    ASSERT_EQ(Control().TotalMarkupLayers(), 0);
    StandInScriptCommonDialog(StandInCommonDialog::Open, {StandInPath(review)});
    // Review opens the file as one markup layer with no editable layer, which is the review-only
    // state.
    Command(ID_MARKUP_REVIEW);
    ASSERT_EQ(Control().TotalMarkupLayers(), 1);
    ASSERT_EQ(Control().TotalEditableLayers(), 0);
    check("a review markup", &Row::review);
}

TEST_F(KeplanApp, MarkupNewNamesTheFirstLayerAndTakesNoSecond)
{
    // After one editable layer exists, New stays disabled, even when the control itself adds a
    // second editable layer. The first layer is saved under the name "Layer 1".
    const std::string doc = WriteDocument("doc.ktd", KernelDocument(1));
    const std::string saved = Document("saved.mrk");
    Start({doc});
    RunStartUp();
    Command(ID_MARKUP_NEW);
    ASSERT_EQ(Control().TotalEditableLayers(), 1);
    EXPECT_FALSE(State(ID_MARKUP_NEW).enabled);
    // A second editable layer of the control's own.
    ASSERT_EQ(Control().GetControlHost()->CallId(DISPID_KX_NEWEDITABLELAYER, DISPATCH_METHOD,
                                                 {[]
                                                  {
                                                      // The two arguments of the control's method are
                                                      // built in place as BSTR variants: the layer name
                                                      // "Second" and an empty author.
                                                      VARIANT name;
                                                      VariantInit(&name);
                                                      name.vt = VT_BSTR;
                                                      name.bstrVal = SysAllocString(u"Second");
                                                      return name;
                                                  }(),
                                                  []
                                                  {
                                                      VARIANT author;
                                                      VariantInit(&author);
                                                      author.vt = VT_BSTR;
                                                      author.bstrVal = SysAllocString(u"");
                                                      return author;
                                                  }()}),
              S_OK);
    ASSERT_EQ(Control().TotalEditableLayers(), 2);
    EXPECT_FALSE(State(ID_MARKUP_NEW).enabled);

    StandInScriptCommonDialog(StandInCommonDialog::Save, {StandInPath(saved)});
    Command(ID_MARKUP_SAVE_AS);
    // The whole saved markup is read as text. The first layer's name must appear somewhere in it.
    std::ifstream file(saved);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Layer 1"), std::string::npos) << text;
}

TEST_F(KeplanApp, BackgroundColourGoesBlackGreyWhiteAndIsKept)
{
    // The background command cycles through black, grey and white. Each colour is saved at once as
    // LastBackColor, and a later start takes the saved colour.
    const std::string doc = WriteDocument("doc.ktd", KernelDocument(1));
    Start({doc});
    RunStartUp();
    ASSERT_EQ(Control().GetBackColor(), 0xFFFFFFu) << "the default of LastBackColor";
    // Starting from the default white, each press moves to the next colour in the cycle, and the
    // setting follows at once.
    for (COLORREF expected : {0x000000u, 0xC0C0C0u, 0xFFFFFFu})
    {
        Command(ID_BACKGROUND_COLOR);
        EXPECT_EQ(Control().GetBackColor(), expected);
        EXPECT_EQ(static_cast<COLORREF>(SettingInt("LastBackColor")), expected);
    }
    // A later start takes the last colour.
    Command(ID_BACKGROUND_COLOR);
    // After the loop's three presses the colour is white again. The press just above makes it
    // black, so the restart must show 0.
    Stop();
    Start({doc});
    RunStartUp();
    EXPECT_EQ(Control().GetBackColor(), 0u);
}

TEST_F(KeplanApp, MonochromeKeepsItsResultAndEveryNewDocumentTakesIt)
{
    // Monochrome is stored as MonochromeMode, 1 for monochrome and 2 for colour. The menu check
    // follows the mode, and a document opened later takes the stored mode.
    const std::string doc = WriteDocument("doc.ktd", KernelDocument(1));
    const std::string other = WriteDocument("other.ktd", KernelDocument(2));
    Start({doc});
    RunStartUp();
    // A checked state of 0 means the menu item is not checked: the program starts in colour.
    EXPECT_EQ(State(ID_MONOCHROME).checked, 0);
    // The control answers 1 for monochrome, 2 for colour.
    Command(ID_MONOCHROME);
    EXPECT_EQ(SettingInt("MonochromeMode"), 1);
    EXPECT_EQ(State(ID_MONOCHROME).checked, 1);

    // Opened after start: monochrome once its start-up timer has run.
    ASSERT_TRUE(Doc()->OnOpenDocument(other.c_str()));
    // Running the start-up timer of the newly opened document is what applies the stored mode.
    RunStartUp();
    // ToggleMonochrome answers the mode it sets. Getting 2 (colour) proves the document was
    // monochrome before the toggle; the second toggle returns it to 1.
    EXPECT_EQ(Control().ToggleMonochrome(), 2) << "it was monochrome";
    EXPECT_EQ(Control().ToggleMonochrome(), 1);
    // The menu command switches to colour, saves 2 and clears the check.
    Command(ID_MONOCHROME);
    EXPECT_EQ(SettingInt("MonochromeMode"), 2);
    EXPECT_EQ(State(ID_MONOCHROME).checked, 0);

    // And at start.
    Command(ID_MONOCHROME);
    // The press just above stored 1 again, so after the restart the first toggle must answer 2.
    Stop();
    Start({doc});
    RunStartUp();
    EXPECT_EQ(Control().ToggleMonochrome(), 2) << "monochrome from the start";
}

TEST_F(KeplanApp, GoToPageTakesOnlyAPageOfTheDocument)
{
    // With five pages, Go To accepts only 1 to 5. The page commands are disabled at the ends of
    // the document.
    const std::string doc = WriteDocument("five.ktd", KernelDocument(5));
    Start({doc});
    RunStartUp();
    ASSERT_EQ(Control().GetTotalPages(), 5);
    EXPECT_TRUE(State(ID_PAGE_GOTO).enabled);
    EXPECT_FALSE(State(ID_PAGE_FIRST).enabled);
    std::string title;
    // The first refusal as the person sees it: an exclamation mark.
    std::string icon;
    // The message-box script reads the icon of the box it runs in, then presses OK.
    StandInScriptMessageBox({StandInCall([&](HWND box) { icon = dialogcheck::MessageBoxIconOf(box); }),
                             StandInClick(IDOK)});
    // The dialog script types 0 and then 6, each refused with a message box, and then 5, which is
    // taken. The dialog stays open after each refusal, so the next number goes into the same
    // field.
    StandInScriptDialog(GetModuleHandleA(nullptr), MAKEINTRESOURCE(IDD_GOTOPAGE),
                        {TitleInto(&title),
                         StandInType(IDC_PAGE_NUMBER, "0"), StandInClick(IDOK),
                         StandInType(IDC_PAGE_NUMBER, "6"), StandInClick(IDOK),
                         StandInType(IDC_PAGE_NUMBER, "5"), StandInClick(IDOK)});
    Command(ID_PAGE_GOTO);
    EXPECT_EQ(title, "Go to Page (1 - 5)");
    EXPECT_EQ(Control().GetCurrentPage(), 5);
    int refused = 0;
    // Only boxes with the out-of-range text are counted: one for 0 and one for 6. Each must carry
    // MB_ICONEXCLAMATION in its type.
    for (const StandInMessageBoxRecord& box : StandInMessageBoxes())
    {
        if (box.text == "The page number you entered is out of range.")
        {
            ++refused;
            EXPECT_EQ(box.type & MB_ICONMASK, static_cast<UINT>(MB_ICONEXCLAMATION));
        }
    }
    EXPECT_EQ(refused, 2);
    EXPECT_EQ(icon, "exclamation");
    EXPECT_TRUE(StandInScriptReport().empty());

    // The page commands about the ends.
    EXPECT_FALSE(State(ID_PAGE_NEXT).enabled);
    // On page 5 Next is disabled. The moves that follow check both ends: Previous on page 1 stays
    // on 1, and Last goes back to 5.
    Command(ID_PAGE_PREVIOUS);
    EXPECT_EQ(Control().GetCurrentPage(), 4);
    Command(ID_PAGE_FIRST);
    EXPECT_EQ(Control().GetCurrentPage(), 1);
    Command(ID_PAGE_PREVIOUS);
    EXPECT_EQ(Control().GetCurrentPage(), 1);
    Command(ID_PAGE_NEXT);
    EXPECT_EQ(Control().GetCurrentPage(), 2);
    Command(ID_PAGE_LAST);
    EXPECT_EQ(Control().GetCurrentPage(), 5);
}

// A page number Go To refuses, past the last page or past any integer,
// is selected once the message is answered: the page typed next takes its
// place, and Go To goes there.
TEST_F(KeplanApp, GoToSelectsTheRefusedPageForTheNextOne)
{
    // Each round expects one new message box for the refused number and then lands on the number
    // typed next.
    const std::string doc = WriteDocument("five.ktd", KernelDocument(5));
    Start({doc});
    RunStartUp();
    // Pairs of a refused number and the number typed next. 12 is past the five pages, and
    // 99999999999 is beyond 2147483647, the largest 32-bit int.
    const std::pair<const char*, const char*> refused[] = {{"12", "5"}, {"99999999999", "4"}};
    for (const auto& [number, next] : refused)
    {
        SCOPED_TRACE(number);
        // The boxes recorded before this round, so that exactly one more is expected.
        const size_t boxes = StandInMessageBoxes().size();
        StandInScriptMessageBox({StandInClick(IDOK)});
        std::string typed;
        StandInScriptDialog(GetModuleHandleA(nullptr), MAKEINTRESOURCE(IDD_GOTOPAGE),
                            {StandInType(IDC_PAGE_NUMBER, number), StandInClick(IDOK),
                             StandInCall(
                                 [&, next = next](HWND dialog)
                                 {
                                     // The next number is pressed key by key into the field. The
                                     // text read back must be that number alone, which holds only
                                     // if the refused number was selected and the keys replaced
                                     // it. With "12" left unselected and 5 pressed, the field
                                     // would read "125".
                                     dialogcheck::PressEach(dialog, next);
                                     char text[16] = "";
                                     GetDlgItemTextA(dialog, IDC_PAGE_NUMBER, text, sizeof text);
                                     typed = text;
                                 }),
                             StandInClick(IDOK)});
        Command(ID_PAGE_GOTO);
        EXPECT_EQ(StandInMessageBoxes().size(), boxes + 1);
        EXPECT_EQ(typed, next);
        // atoi turns "5" or "4" into the page the control must now show.
        EXPECT_EQ(Control().GetCurrentPage(), std::atoi(next));
        EXPECT_TRUE(StandInScriptReport().empty());
    }
}

TEST_F(KeplanApp, FileCloseLeavesAnUntitledDocumentExceptInSingleInstanceMode)
{
    // Closing the document empties the control in both modes, but the title differs. With "-s" it
    // stays "(Single Instance)"; otherwise it becomes the file name and then "Untitled".
    const std::string doc = WriteDocument("doc.ktd", KernelDocument(1));
    for (bool single : {false, true})
    {
        std::vector<std::string> arguments = {doc};
        if (single)
        {
            // "-s" goes before the document, so the document is still the last parameter.
            arguments.insert(arguments.begin(), "-s");
        }
        Start(arguments);
        RunStartUp();
        ASSERT_TRUE(Doc()->OnOpenDocument(doc.c_str()));
        EXPECT_EQ(Doc()->GetTitle().str(), single ? "(Single Instance)" : "doc.ktd");
        Command(ID_FILE_CLOSE_DOCUMENT);
        EXPECT_TRUE(Control().GetFileName().IsEmpty());
        EXPECT_EQ(Doc()->GetTitle().str(), single ? "(Single Instance)" : "Untitled");
        EXPECT_TRUE(MenuGreyed(MENU_POSITION_VIEW));
        EXPECT_FALSE(State(ID_FILE_CLOSE_DOCUMENT).enabled);
        Stop();
    }
}

TEST_F(KeplanApp, WithMarkupSwitchedOffTheButtonAndTheMarkupMenuGo)
{
    // The ini switch turns markup off. The program must then hide the Markup button and replace
    // the Markup menu.
    WriteIni("DisableMarkups=1");
    const std::string doc = WriteDocument("doc.ktd", KernelDocument(1));
    Start({doc});
    RunStartUp();
    ASSERT_EQ(Control().GetMarkupEnabled(), 0);
    // The idle update is run by hand, so that the tool bar button's state is brought up to date
    // before it is read.
    App().OnIdle(0);
    EXPECT_TRUE(Frame()->ToolBar().GetToolBarCtrl().IsButtonHidden(ID_MARKUP_MENU));
    HMENU bar = ::GetMenu(Frame()->m_hWnd);
    // The Markup position no longer holds a submenu but a separator. The View menu is still found
    // at its own position, as the next check shows.
    EXPECT_EQ(::GetSubMenu(bar, MENU_POSITION_MARKUP), nullptr);
    EXPECT_NE(::GetMenuState(bar, MENU_POSITION_MARKUP, MF_BYPOSITION) & MF_SEPARATOR, 0u);
    EXPECT_NE(::GetSubMenu(bar, MENU_POSITION_VIEW), nullptr) << "the View menu stays";
    // With markup off, the Markup button's command tracks no menu at all.
    Command(ID_MARKUP_MENU);
    EXPECT_TRUE(StandInTrackedMenus().empty());
}

TEST_F(KeplanApp, TheMarkupButtonPopsUpTheMarkupMenu)
{
    // The Markup button pops up the Markup menu with the same enabling as the menu bar, and the
    // item chosen runs.
    const std::string doc = WriteDocument("doc.ktd", KernelDocument(1));
    Start({doc});
    RunStartUp();
    App().OnIdle(0);
    EXPECT_FALSE(Frame()->ToolBar().GetToolBarCtrl().IsButtonHidden(ID_MARKUP_MENU));
    // The menu script chooses New from the popup once it is tracked.
    StandInScriptMenu({StandInChoose(ID_MARKUP_NEW)});
    Command(ID_MARKUP_MENU);
    ASSERT_EQ(StandInTrackedMenus().size(), 1u);
    const StandInMenuRecord& menu = StandInTrackedMenus().front();
    // At least nine items are needed, since the item at position 8 is read below.
    ASSERT_GE(menu.items.size(), 9u);
    // The states are those recorded when the menu was tracked, that is before New ran. So Save,
    // Save As, Close and Select Tool are greyed, because there is no markup yet.
    auto greyed = [&](size_t position) { return (menu.items[position].state & MFS_GRAYED) != 0; };
    EXPECT_FALSE(greyed(0)) << "New";
    EXPECT_FALSE(greyed(1)) << "Open";
    EXPECT_TRUE(greyed(2)) << "Save";
    EXPECT_TRUE(greyed(3)) << "Save As";
    EXPECT_TRUE(greyed(4)) << "Close";
    EXPECT_TRUE(greyed(8)) << "Select Tool";
    // One editable layer shows that New, chosen in the popup, ran after the menu closed.
    EXPECT_EQ(Control().TotalEditableLayers(), 1) << "the command chosen ran";
}

// What the frame's menus named as the person moved through them
// (WM_MENUSELECT), seen by a procedure put before the frame's own.
std::vector<std::pair<WPARAM, LPARAM>>& MenuSelections()
{
    // A function-local static, because the window procedure below has no other way to reach the
    // test's record.
    static std::vector<std::pair<WPARAM, LPARAM>> selections;
    return selections;
}
WNDPROC& FrameProcedure()
{
    // Holds the frame's own procedure, which RecordMenuSelections replaced and calls for every
    // message.
    static WNDPROC procedure = nullptr;
    return procedure;
}
LRESULT CALLBACK RecordMenuSelections(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Only WM_MENUSELECT is recorded. Every message, this one included, is passed on to the
    // frame's procedure, so the menus behave as they would without the hook.
    if (message == WM_MENUSELECT)
        MenuSelections().emplace_back(wParam, lParam);
    return CallWindowProcA(FrameProcedure(), hwnd, message, wParam, lParam);
}

// Every item of every menu of the bar is reached by the keys alone: F10,
// Right to its title, Down to drop the menu and on to the item, which the
// menu then names; two Escapes leave the bar. Alt and P, then G, opens Go
// To, and the page typed there shows.
TEST_F(KeplanApp, TheKeysReachEveryMenuItem)
{
    // A five-page document, so that Go To accepts the 3 typed at the end.
    const std::string doc = WriteDocument("five.ktd", KernelDocument(5));
    Start({doc});
    RunStartUp();
    App().OnIdle(0);
    const HWND frame = Frame()->m_hWnd;
    // SetWindowLongPtrA answers the procedure it replaces. That procedure is kept so
    // RecordMenuSelections can call it, and it is put back after the loop.
    FrameProcedure() = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(frame, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RecordMenuSelections)));
    const HMENU bar = ::GetMenu(frame);
    int reached = 0;
    // The keys for each title are F10, one Right for each earlier title, and Down. For the third
    // title (index 2) this gives "F10 Right Right Down".
    for (int title = 0; title < ::GetMenuItemCount(bar); ++title)
    {
        const HMENU menu = ::GetSubMenu(bar, title);
        ASSERT_NE(menu, nullptr) << title;
        std::string keys = "F10";
        for (int i = 0; i < title; ++i)
            keys += " Right";
        keys += " Down";
        for (int item = 0; item < ::GetMenuItemCount(menu); ++item)
        {
            // Separators are skipped without adding a Down, because the keyboard moves past them.
            // The item reached after the first Down is therefore the first item that is not a
            // separator.
            if (::GetMenuState(menu, static_cast<UINT>(item), MF_BYPOSITION) & MF_SEPARATOR)
                continue;
            // Cleared before each run, so that only this item's selections are searched.
            MenuSelections().clear();
            // Each item gets a run of its own, starting from a closed bar: its keys, one Escape to
            // close the dropped menu, and a second to leave the bar.
            ASSERT_TRUE(PressKeys(keys + " Escape Escape"));
            StandInPumpUntilIdle();
            keys += " Down";
            // The last item named before the menus closed.
            auto closed = std::find_if(MenuSelections().begin(), MenuSelections().end(),
                                       [](const auto& selection) { return HIWORD(selection.first) == 0xFFFF; });
            // A closing report must exist, and at least one item must have been named before it.
            ASSERT_NE(closed, MenuSelections().begin()) << keys;
            ASSERT_NE(closed, MenuSelections().end()) << keys;
            const auto& [wParam, lParam] = *(closed - 1);
            // lParam of the recorded selection is the menu and the low word of wParam is the
            // item's command id. Both must match the item the keys aimed at.
            EXPECT_EQ(reinterpret_cast<HMENU>(lParam), menu) << keys;
            EXPECT_EQ(LOWORD(wParam), static_cast<WORD>(::GetMenuItemID(menu, item))) << keys;
            ++reached;
        }
    }
    EXPECT_GE(reached, 30) << "the items of File, Markup, View, Page and Help";
    // The frame gets its own procedure back before the Go To part, so that part runs without the
    // hook.
    SetWindowLongPtrA(frame, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FrameProcedure()));

    std::string title;
    // Go To's script reads the title and types 3, so the page the keys reached the dialog for is
    // checked below.
    StandInScriptDialog(GetModuleHandleA(nullptr), MAKEINTRESOURCE(IDD_GOTOPAGE),
                        {TitleInto(&title),
                         StandInType(IDC_PAGE_NUMBER, "3"), StandInClick(IDOK)});
    ASSERT_TRUE(PressKeys("Alt+P G"));
    StandInPumpUntilIdle();
    EXPECT_EQ(title, "Go to Page (1 - 5)");
    EXPECT_EQ(Control().GetCurrentPage(), 3);
    EXPECT_TRUE(StandInScriptReport().empty());
}

TEST_F(KeplanApp, AFailedSaveAsDialogIsToldACancelledOneIsNot)
{
    // Save As failures are shown to the user, but a cancel is not. A code without a text of its
    // own is shown by number.
    const std::string doc = WriteDocument("doc.ktd", KernelDocument(1));
    Start({doc});
    RunStartUp();
    Command(ID_MARKUP_NEW);
    // Cancelling the save dialog records no message box.
    StandInScriptCommonDialog(StandInCommonDialog::Save, {StandInCancel()});
    Command(ID_MARKUP_SAVE_AS);
    EXPECT_TRUE(StandInMessageBoxes().empty());

    // FNERR_BUFFERTOOSMALL gets its own text, with the exclamation icon.
    StandInScriptCommonDialog(StandInCommonDialog::Save, {StandInFail(FNERR_BUFFERTOOSMALL)});
    Command(ID_MARKUP_SAVE_AS);
    ASSERT_EQ(StandInMessageBoxes().size(), 1u);
    EXPECT_EQ(StandInMessageBoxes().back().text, "The file name is too long.");
    EXPECT_EQ(StandInMessageBoxes().back().type & MB_ICONMASK, static_cast<UINT>(MB_ICONEXCLAMATION));

    // A code the program has no text of is still told.
    StandInScriptCommonDialog(StandInCommonDialog::Save, {StandInFail(0x5555)});
    // The code 0x5555 appears in the message as 21845, its decimal value.
    Command(ID_MARKUP_SAVE_AS);
    ASSERT_EQ(StandInMessageBoxes().size(), 2u);
    EXPECT_EQ(StandInMessageBoxes().back().text, "The file dialog failed (error 21845).");
    // After the cancel and two failures, the editable markup still has no file name.
    EXPECT_EQ(Control().GetEditableMarkupName().GetLength(), 0) << "nothing was saved";
}

TEST_F(KeplanApp, MarkupSaveAsOffersTheDocumentsNameInTheMarkupDirectory)
{
    // The document lies in plans. The name offered for its markup is its stem with ".mrk", without
    // a folder.
    const std::string doc = WriteDocument("plans/a.ktd", KernelDocument(1));
    Start();
    RunStartUp();
    // The document is opened after start, as File Open would do, rather than from the command
    // line.
    ASSERT_TRUE(Doc()->OnOpenDocument(doc.c_str()));
    StandInPumpUntilIdle();
    Command(ID_MARKUP_NEW);
    std::string offered;
    StandInScriptCommonDialog(StandInCommonDialog::Save, {StandInCall(
                                                              [&](HWND dialog)
                                                              {
                                                                  // The file name field (edt1) is read before the
                                                                  // scripted cancel.
                                                                  char text[1024] = "";
                                                                  GetDlgItemTextA(dialog, edt1, text,
                                                                                  sizeof text);
                                                                  offered = text;
                                                              }),
                                                          StandInCancel()});
    Command(ID_MARKUP_SAVE_AS);
    EXPECT_EQ(offered, "a.mrk") << "the name alone, in the markup directory it opened";

    // Markup Save without a file name asks for one.
    const std::string saved = Document("marks/a.mrk");
    // The marks folder must exist for the Save dialog's path to be writable.
    std::filesystem::create_directories(m_root / "docs" / "marks");
    StandInScriptCommonDialog(StandInCommonDialog::Save, {StandInPath(saved)});
    // Save on a markup without a file name opens the save dialog. The path scripted for it becomes
    // the editable markup's name.
    Command(ID_MARKUP_SAVE);
    EXPECT_EQ(Control().GetEditableMarkupName().str(), saved);
    // With one, it saves there.
    std::filesystem::remove(saved);
    Command(ID_MARKUP_SAVE);
    EXPECT_TRUE(std::filesystem::exists(saved));
    EXPECT_TRUE(StandInScriptReport().empty());
    EXPECT_TRUE(StandInMessageBoxes().empty());
}

// Markup Open and Review Markup start in the markup directory, or the
// current one when none is set, with the pattern of markup files alone in
// the file name, as the field shows it.
TEST_F(KeplanApp, MarkupOpenAndReviewStartWithTheMarkupDirectorysPattern)
{
    // Both commands are tried with marks set as the markup directory and with the setting empty.
    // The markup chosen each time must open.
    const std::string doc = WriteDocument("doc.ktd", KernelDocument(1));
    std::filesystem::create_directories(m_root / "docs" / "marks");
    const std::string markup = Document("marks/a.mrk");
    Start({doc});
    RunStartUp();
    MakeMarkup(markup);
    // The expected folders end with '/', to match the folder read from the dialog with '/'
    // appended.
    const std::string marks = (m_root / "docs" / "marks").string() + "/";
    const std::string current = std::filesystem::current_path().string() + "/";
    const struct
    {
        UINT command;
        const char* name;
        std::string directory; // set as the markup directory
        std::string start;
    } cases[] = {
        {ID_MARKUP_OPEN, "Open", marks, marks},
        {ID_MARKUP_REVIEW, "Review Markup", marks, marks},
        {ID_MARKUP_OPEN, "Open without a markup directory", "", current},
        {ID_MARKUP_REVIEW, "Review Markup without a markup directory", "", current},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case writes its own setting before its command. An empty string leaves no markup
        // directory, so the dialog starts in the current directory.
        App().WriteProfileString("Settings", "MarkupDirectory", c.directory.c_str());
        std::string name;
        std::string folder;
        StandInScriptCommonDialog(StandInCommonDialog::Open,
                                  {StandInCall(
                                       [&](HWND dialog)
                                       {
                                           char text[1024] = "";
                                           GetDlgItemTextA(dialog, edt1, text, sizeof text);
                                           name = text;
                                           EXPECT_TRUE(
                                               dialogcheck::FieldShows(GetDlgItem(dialog, edt1), "*.mrk"));
                                           GetDlgItemTextA(dialog, stc1, text, sizeof text);
                                           // stc1 shows the folder the dialog stands in. A '/' is
                                           // appended so it compares with the expected form.
                                           folder = std::string(text) + "/";
                                       }),
                                   StandInPath(markup)});
        Command(c.command);
        EXPECT_EQ(name, "*.mrk");
        EXPECT_EQ(folder, c.start);
        EXPECT_EQ(Control().TotalMarkupLayers(), 1) << "the markup chosen is open";
        // Each case closes its markup, so the next starts with no markup layer and again expects
        // exactly one.
        Command(ID_MARKUP_CLOSE);
        ASSERT_EQ(Control().TotalMarkupLayers(), 0);
    }
    EXPECT_TRUE(StandInScriptReport().empty());
}

TEST_F(KeplanApp, TheMarkupSearchDirectoryIsTheFolderTheDialogStandsIn)
{
    // Folder marks with a subfolder, which the dialog stands in when the path is answered.
    std::filesystem::create_directories(m_root / "marks" / "sub");
    Start();
    RunStartUp();
    std::vector<std::string> hidden;
    HWND focus = nullptr;
    StandInScriptCommonDialog(StandInCommonDialog::Open,
                              {StandInCall(
                                   [&](HWND dialog)
                                   {
                                       // The folder dialog must hide six controls of the standard
                                       // open dialog: the file name label and field, the file
                                       // list, the type label and box, and the read-only box.
                                       for (int id : {stc3, edt1, lst1, stc2, cmb1, chx1})
                                       {
                                           if (!IsWindowVisible(GetDlgItem(dialog, id)))
                                           {
                                               hidden.push_back(std::to_string(id));
                                           }
                                       }
                                       // focus is kept only when the keyboard focus is on lst2,
                                       // the folder list.
                                       focus = GetFocus() == GetDlgItem(dialog, lst2) ? GetFocus() : nullptr;
                                   }),
                               StandInPath((m_root / "marks" / "Junk").string())});
    Command(ID_MARKUP_DIRECTORY);
    EXPECT_EQ(hidden.size(), 6u);
    EXPECT_NE(focus, nullptr) << "the folders have the focus";
    EXPECT_EQ(Setting("MarkupDirectory"), (m_root / "marks").string() + "/");

    // Cancelling leaves the setting as it was.
    StandInScriptCommonDialog(StandInCommonDialog::Open, {StandInCancel()});
    Command(ID_MARKUP_DIRECTORY);
    EXPECT_EQ(Setting("MarkupDirectory"), (m_root / "marks").string() + "/");
    EXPECT_TRUE(StandInScriptReport().empty());
}

} // namespace

namespace
{

TEST_F(KeplanApp, OpeningADocumentEditsItsCompanionMarkup)
{
    // A companion markup has the document's stem and ".mrk". It is looked for beside the document
    // and in the markup directory.
    const std::string doc = WriteDocument("plans/a.ktd", KernelDocument(1));
    const std::string beside = Document("plans/a.mrk");
    const std::string elsewhere = Document("marks/a.mrk");
    std::filesystem::create_directories(m_root / "docs" / "marks");
    Start();
    RunStartUp();
    ASSERT_TRUE(Doc()->OnOpenDocument(doc.c_str()));
    StandInPumpUntilIdle();
    EXPECT_EQ(Doc()->GetTitle().str(), "a.ktd");
    // Opening a document records its folder, with '/', as LastDir.
    EXPECT_EQ(Setting("LastDir"), (m_root / "docs" / "plans").string() + "/");
    EXPECT_EQ(Control().TotalMarkupLayers(), 0) << "no companion yet";
    // The markup is made after the document is opened, so this open found no companion. The cases
    // below then find it.
    MakeMarkup(beside);
    Command(ID_FILE_CLOSE_DOCUMENT);

    struct Case
    {
        const char* what;
        const char* markupDirectory; // the setting, or null
        bool besideIsThere;
        std::string opened; // the editable markup, or empty
    } cases[] = {
        {"beside the document", nullptr, true, beside},
        {"in the markup directory", "marks", false, elsewhere},
        {"beside wins over the directory", "marks", true, beside},
        {"neither", nullptr, false, ""},
    };
    // The markup is copied into marks and the one beside the document is moved aside. Each case
    // can then put it back or leave it out.
    std::filesystem::copy_file(beside, elsewhere);
    std::filesystem::rename(beside, m_root / "a.mrk.kept");
    for (const Case& c : cases)
    {
        if (c.besideIsThere)
        {
            // overwrite_existing lets the copy succeed whether or not a file is already there.
            std::filesystem::copy_file(m_root / "a.mrk.kept", beside,
                                       std::filesystem::copy_options::overwrite_existing);
        }
        else
        {
            std::filesystem::remove(beside);
        }
        // A null value removes the entry, so those cases run with no markup directory at all.
        App().WriteProfileString("Settings", "MarkupDirectory",
                                 c.markupDirectory ? (m_root / "docs" / c.markupDirectory).c_str() : nullptr);
        ASSERT_TRUE(Doc()->OnOpenDocument(doc.c_str())) << c.what;
        StandInPumpUntilIdle();
        EXPECT_EQ(Control().GetEditableMarkupName().str(), c.opened) << c.what;
        // An editable layer exists exactly when a companion was opened.
        EXPECT_EQ(Control().TotalEditableLayers(), c.opened.empty() ? 0 : 1) << c.what;
        Command(ID_FILE_CLOSE_DOCUMENT);
    }
    // Across all four cases no message box appears, so a missing companion is not reported.
    EXPECT_TRUE(StandInMessageBoxes().empty());
}

TEST_F(KeplanApp, ADocumentOpensWhateverItsNameAndOnlyWhatTheControlTakes)
{
    // The file system names the file in UTF-8, the program in its code page.
    WriteDocument("r\xC3\xA9vision/\xC3\xA9t\xC3\xA9.ktd", KernelDocument(1));
    // The same folder and file name as written above, in the program's code page rather than
    // UTF-8. This is the name the program is handed.
    const std::string accented = (m_root / "docs" / "r\xE9vision" / "\xE9t\xE9.ktd").string();
    // A text file named like a markup, which the control does not take as a document.
    const std::string markup = WriteDocument("x.mrk", "not a drawing");
    Start();
    RunStartUp();
    ASSERT_TRUE(Doc()->OnOpenDocument(accented.c_str()));
    EXPECT_EQ(Control().GetFileName().str(), accented);
    EXPECT_EQ(Doc()->GetTitle().str(), "\xE9t\xE9.ktd");
    EXPECT_EQ(Setting("LastDir"), (m_root / "docs" / "r\xE9vision").string() + "/");
    // The open is recorded in the recent file list under the code-page name.
    ASSERT_GE(App().m_pRecentFileList->GetCount(), 1);
    EXPECT_EQ((*App().m_pRecentFileList)[0].str(), accented);

    // The control refuses a markup as a document: the open fails, and the
    // program records nothing of it.
    EXPECT_FALSE(Doc()->OnOpenDocument(markup.c_str()));
    // After the refused open, the title and the first recent file are still those of the accented
    // document.
    EXPECT_EQ(Doc()->GetTitle().str(), "\xE9t\xE9.ktd");
    EXPECT_EQ((*App().m_pRecentFileList)[0].str(), accented);
    // A name with no file behind it also fails.
    EXPECT_FALSE(Doc()->OnOpenDocument(Document("missing.ktd").c_str()));
}

TEST_F(KeplanApp, ADocumentThatCannotBeOpenedIsToldAndLeavesNoDocument)
{
    // Every way a document can fail to open gives exactly one message, in one of two wordings.
    // Depending on where the failure happens, the shown document either stays or leaves the
    // program empty.
    const std::string shown = WriteDocument("shown.ktd", KernelDocument(1));
    const std::string missing = Document("missing.ktd");
    const std::string folder = Document("plans");
    std::filesystem::create_directories(folder);
    const std::string pipe = Document("pipe.ktd");
    // mkfifo makes a pipe, which is not a regular file.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string tooLong = Document(std::string(5000, 'a') + ".ktd");
    // A list whose first line names the missing document, with its other fields empty.
    const std::string list = WriteDocument("list.txt", missing + ",,,\n");
    const std::string damaged = WriteDocument("damaged.ktd", "ktd 1\npage\nimage vector\nline 1 1\n");
    // cannot quotes the name and takes the cause with its own punctuation. fileLayer leaves the
    // name unquoted and adds the final stop.
    const auto cannot = [](const std::string& name, const std::string& cause)
    { return "Can't open \"" + name + "\": " + cause; };
    const auto fileLayer = [](const std::string& name, const char* cause)
    { return "Cannot open the file " + name + ": " + cause + "."; };
    const std::string corrupt = "File load error:\n   File appears to be corrupt.";
    struct Case
    {
        const char* road;
        std::vector<std::string> arguments;
        std::string name;
        std::string message;
        bool stays;
    } cases[] = {
        {"the command line", {missing}, missing, cannot(missing, "the file was not found."), false},
        {"a folder on the command line",
         {folder},
         folder,
         cannot(folder, "it is a folder, not a file."),
         false},
        {"a list file", {"-f", list}, missing, cannot(missing, "the file was not found."), false},
        // A document built but refused at its first paint: told once, and
        // the program still shows.
        {"a damaged file on the command line", {damaged}, damaged, cannot(damaged, corrupt), false},
        // The program's own file layer cannot read it: the shown document
        // stays.
        {"File Open of a missing file", {shown}, missing, fileLayer(missing, "the file was not found"), true},
        {"File Open of a folder", {shown}, folder, fileLayer(folder, "it is a folder, not a file"), true},
        {"File Open of a pipe", {shown}, pipe, fileLayer(pipe, "it is not a regular file"), true},
        {"File Open of a name too long", {shown}, tooLong, fileLayer(tooLong, "the name is too long"), true},
        {"File Open of a damaged file", {shown}, damaged, cannot(damaged, corrupt), false},
    };
    // Records are cleared before each start, so each case sees only its own messages.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.road);
        StandInClearRecords();
        Start(c.arguments);
        RunStartUp();
        const std::string title = Doc()->GetTitle().str();
        // Cases that start with the shown document first check it is open. Then they clear the
        // records and open the failing name after start.
        if (c.arguments.front() == shown)
        {
            ASSERT_EQ(Control().GetFileName().str(), shown);
            ASSERT_FALSE(MenuGreyed(MENU_POSITION_VIEW));
            StandInClearRecords();
            Doc()->OnOpenDocument(c.name.c_str());
            RunStartUp();
        }
        // Paints that follow say nothing more.
        Control().RedrawView();
        ::RedrawWindow(Frame()->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        StandInPumpUntilIdle();
        std::vector<std::string> said;
        for (const StandInMessageBoxRecord& box : StandInMessageBoxes())
            said.push_back(box.text);
        // Exactly one message per case.
        EXPECT_EQ(said, std::vector<std::string>{c.message});
        // stays decides what remains: the shown document with its title and usable menus, or no
        // document, "Untitled" and greyed menus.
        EXPECT_EQ(Control().GetFileName().str(), c.stays ? shown : "");
        EXPECT_EQ(Doc()->GetTitle().str(), c.stays ? title : "Untitled");
        for (UINT menu : {MENU_POSITION_MARKUP, MENU_POSITION_VIEW, MENU_POSITION_PAGE})
            EXPECT_EQ(MenuGreyed(menu), !c.stays) << menu;
        Stop();
    }
}

TEST_F(KeplanApp, FileOpenOfANameThatIsNotUtf8OpensIt)
{
    // The name on disk holds a single non-UTF-8 byte. It must open with its page and menus, and no
    // message.
    const std::string latin1 = WriteDocument("caf\xe9.ktd", KernelDocument(1));
    Start();
    RunStartUp();
    ASSERT_TRUE(Doc()->OnOpenDocument(latin1.c_str()));
    // The start-up work is run again after the open, so the page count and menus are current when
    // read.
    RunStartUp();
    EXPECT_EQ(Control().GetFileName().str(), latin1);
    EXPECT_EQ(Control().GetTotalPages(), 1);
    EXPECT_FALSE(MenuGreyed(MENU_POSITION_VIEW));
    EXPECT_TRUE(StandInMessageBoxes().empty());
}

TEST_F(KeplanApp, FileOpenStartsInTheLastDirectory)
{
    // After a document in plans is opened, File Open starts there. A name typed without a folder
    // then opens the file in plans.
    const std::string doc = WriteDocument("plans/a.ktd", KernelDocument(1));
    const std::string other = WriteDocument("plans/b.ktd", KernelDocument(2));
    Start();
    RunStartUp();
    ASSERT_TRUE(Doc()->OnOpenDocument(doc.c_str()));
    std::string shown;
    StandInScriptCommonDialog(StandInCommonDialog::Open, {StandInCall(
                                                              [&](HWND dialog)
                                                              {
                                                                  char text[1024] = "";
                                                                  GetDlgItemTextA(dialog, stc1, text,
                                                                                  sizeof text);
                                                                  shown = text;
                                                              }),
                                                          StandInPath("b.ktd")});
    Command(ID_FILE_OPEN_DOCUMENT);
    EXPECT_NE(shown.find("plans"), std::string::npos) << shown;
    EXPECT_EQ(Control().GetFileName().str(), other);
    EXPECT_EQ(Doc()->GetTitle().str(), "b.ktd");
}

// Names the file system holds in UTF-8 are listed by the Open dialog as the
// letters they are, and the one typed opens: the caption, the recent files
// and their entry in the File menu hold it as the system has it. A letter
// the code page lacks keeps its UTF-8 (shown as a replacement), and still
// opens.
TEST_F(KeplanApp, TheOpenDialogListsAccentedNamesAndOpensTheOneTyped)
{
    // The names are written in UTF-8. The literals are split because a hex escape would otherwise
    // take in the hex letters that follow it, such as the 'b' of "berpr".
    WriteDocument("names/\xC3\x9C"
                  "berpr\xC3\xBC"
                  "fung \xE2\x80\x93 Grundri\xC3\x9F.ktd",
                  KernelDocument(1));
    WriteDocument("names/\xCE\xA9 Plan \xC3\xA4.ktd", KernelDocument(2));
    // The names as the program is expected to list and use them, one for each file written above.
    const std::string names[] = {"\xDC"
                                 "berpr\xFC"
                                 "fung \x96 Grundri\xDF.ktd",
                                 "\xCE\xA9 Plan \xE4.ktd"};
    Start();
    RunStartUp();
    for (const std::string& name : names)
    {
        SCOPED_TRACE(name);
        std::vector<std::string> listed;
        // The script types the folder and presses OK, which moves the dialog there. It then reads
        // the file list, types the name and presses OK again.
        StandInScriptCommonDialog(StandInCommonDialog::Open,
                                  {StandInType(edt1, Document("names")), StandInClick(IDOK),
                                   StandInCall(
                                       [&](HWND dialog)
                                       {
                                           HWND list = GetDlgItem(dialog, lst1);
                                           const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
                                           for (LRESULT i = 0; i < count; ++i)
                                           {
                                               char text[256] = "";
                                               SendMessageA(list, LB_GETTEXT, WPARAM(i), LPARAM(text));
                                               listed.push_back(text);
                                           }
                                       }),
                                   StandInType(edt1, name), StandInClick(IDOK)});
        Command(ID_FILE_OPEN_DOCUMENT);
        // Sorted byte by byte, names[1] comes first. Its first byte 0xCE sorts before 0xDC whether
        // char is signed or not.
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, (std::vector<std::string>{names[1], names[0]}));
        const std::string path = Document("names/" + name);
        EXPECT_EQ(Control().GetFileName().str(), path);
        char caption[512] = "";
        GetWindowTextA(Frame()->m_hWnd, caption, sizeof caption);
        EXPECT_EQ(std::string(caption), name + " - Keplan");
        EXPECT_EQ((*App().m_pRecentFileList)[0].str(), path);
        // The File menu as it drops: its recent-file entries filled in.
        HMENU file = GetSubMenu(GetMenu(Frame()->m_hWnd), 0);
        // WM_INITMENUPOPUP makes the frame fill in its recent-file entries before one is read.
        SendMessageA(Frame()->m_hWnd, WM_INITMENUPOPUP, WPARAM(file), 0);
        char entry[512] = "";
        GetMenuStringA(file, ID_FILE_MRU_FILE1, entry, sizeof entry, MF_BYCOMMAND);
        const std::string shown = entry;
        // Only the end of the entry is compared, since the entry may hold more in front of the
        // name. std::min keeps substr from starting before 0 when the entry is shorter than the
        // name.
        EXPECT_EQ(shown.substr(shown.size() - std::min(shown.size(), name.size())), name) << shown;
    }
}

// Start-up actions: what the command line asks for, one second after the
// view's first update.
TEST_F(KeplanApp, AListFileOpensItsDocumentEditsOneMarkupAndReviewsTheRest)
{
    // One document has three markups. The list makes the first the editable markup and the other
    // two review markups.
    const std::string doc = WriteDocument("doc.ktd", KernelDocument(1));
    Start({doc});
    RunStartUp();
    for (const char* name : {"doc.mrk", "r1.mrk", "r2.mrk"})
    {
        MakeMarkup(Document(name));
    }
    Stop();
    // The first line ends with a carriage return and line feed. The empty line between r1 and r2
    // adds no markup, so three layers are expected, one of them editable.
    const std::string list =
        WriteDocument("list.txt", doc + ",x,y," + Document("doc.mrk") + "\r\n" + Document("r1.mrk") + "\n\n" +
                                      Document("r2.mrk") + "\n");
    Start({"-f", list});
    // The list is acted on only when the start-up timer runs, so nothing is open yet.
    EXPECT_TRUE(Control().GetFileName().IsEmpty()) << "nothing before the timer";
    RunStartUp();
    EXPECT_EQ(Control().GetFileName().str(), doc);
    EXPECT_EQ(Control().GetEditableMarkupName().str(), Document("doc.mrk"));
    EXPECT_EQ(Control().TotalEditableLayers(), 1);
    EXPECT_EQ(Control().TotalMarkupLayers(), 3);
    EXPECT_FALSE(MenuGreyed(MENU_POSITION_MARKUP)) << "menus brought up to date";
    EXPECT_TRUE(StandInMessageBoxes().empty());
}

TEST_F(KeplanApp, AQuotedNameInAListFileMayHoldBlanks)
{
    const std::string doc = WriteDocument("1 - IRD Addition/sheet 1.ktd", KernelDocument(1));
    // The fourth field starts with a blank after the third comma. Fields end at the first blank,
    // so the markup field is empty and no markup opens.
    const std::string list = WriteDocument("list.txt", "\"" + doc + "\",,, written by hand\n");
    Start({"-f", list});
    RunStartUp();
    EXPECT_EQ(Control().GetFileName().str(), doc);
    EXPECT_EQ(Control().TotalMarkupLayers(), 0);
}

TEST_F(KeplanApp, AMissingListFileIsTold)
{
    // The program starts with a list file that does not exist.
    Start({"-f", Document("missing.txt")});
    RunStartUp();
    ASSERT_EQ(StandInMessageBoxes().size(), 1u);
    // A list file that does not exist is reported once, with this text, and nothing opens.
    EXPECT_EQ(StandInMessageBoxes().front().text, "Unable to open file");
    EXPECT_TRUE(Control().GetFileName().IsEmpty());
}

// A list names a few files: a device or a pipe that may give bytes without
// end or none ever, a file past any list's size, or a line longer than a
// file name may be, is told by name at once, and nothing opens. So is a
// name no file can have, by its start.
TEST_F(KeplanApp, AListFileThatIsNoListIsToldAndNothingOpens)
{
    // One message per case, in the refused() wording, and no document opens.
    const std::string doc = WriteDocument("doc.ktd", KernelDocument(1));
    const std::string pipe = Document("pipe.txt");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::string huge = doc + ",,,\n";
    // review.mrk lines are added until the text is larger than kMaxListFileBytes, one line past
    // the limit at most.
    while (huge.size() <= kMaxListFileBytes)
        huge += "review.mrk\n";
    const auto refused = [](const std::string& name, const std::string& why)
    { return "Can't open the list file \"" + name + "\": " + why + "."; };
    const std::string lineTooLong =
        "its line 2 is longer than a file name may be (" + std::to_string(PATH_MAX) + " bytes)";
    const std::string tooLong = Document(std::string(5000, 'l') + ".txt");
    const struct
    {
        const char* what;
        std::string list;
        std::string message;
    } cases[] = {
        {"a line longer than a file name", WriteDocument("long.txt", doc + ",,,\n" + std::string(PATH_MAX + 1, 'r')),
         refused(Document("long.txt"), lineTooLong)},
        {"a file past any list", WriteDocument("huge.txt", huge),
         refused(Document("huge.txt"), "it is larger than a list of files may be (" +
                                           std::to_string(kMaxListFileBytes) + " bytes)")},
        {"a folder", Document(""), refused(Document(""), "it is a folder, not a file")},
        {"a pipe no one writes to", pipe, refused(pipe, "it is not a regular file")},
        {"a device without end", "/dev/zero", refused("/dev/zero", "it is not a regular file")},
        {"a name too long", tooLong, refused(tooLong.substr(0, 60) + "...", "the name is too long")},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        StandInClearRecords();
        Start({"-f", c.list});
        RunStartUp();
        std::vector<std::string> said;
        for (const StandInMessageBoxRecord& box : StandInMessageBoxes())
            said.push_back(box.text);
        EXPECT_EQ(said, std::vector<std::string>{c.message});
        EXPECT_TRUE(Control().GetFileName().IsEmpty());
        Stop();
    }
}

TEST_F(KeplanApp, TheCommandLineActsOnceNotOnEveryLaterOpen)
{
    // What the command line asks for is done for the first document only. Later opens get neither
    // the list's document back nor the command line's markups.
    const std::string first = WriteDocument("first.ktd", KernelDocument(1));
    const std::string later = WriteDocument("later.ktd", KernelDocument(2));
    Start({first});
    RunStartUp();
    MakeMarkup(Document("review.mrk"));
    Stop();

    // A list file: its document does not come back over a later one.
    const std::string list = WriteDocument("list.txt", first + ",,,\n");
    Start({"-f", list});
    RunStartUp();
    ASSERT_EQ(Control().GetFileName().str(), first);
    ASSERT_TRUE(Doc()->OnOpenDocument(later.c_str()));
    // Two seconds is more than the one-second start-up delay. A start-up action left waiting would
    // have run by then.
    StandInRunFor(2000);
    EXPECT_EQ(Control().GetFileName().str(), later);
    Stop();

    // Markups of the command line: not laid on a later document.
    Start({first, "-o", Document("review.mrk")});
    RunStartUp();
    ASSERT_EQ(Control().TotalMarkupLayers(), 1);
    ASSERT_TRUE(Doc()->OnOpenDocument(later.c_str()));
    StandInRunFor(2000);
    EXPECT_EQ(Control().GetFileName().str(), later);
    // The later document opens with no markup layers: the review markup given with -o stayed with
    // the first.
    EXPECT_EQ(Control().TotalMarkupLayers(), 0);
    // What the first update sets is still set again.
    Command(ID_HYBRID_LOAD);
    // Hybrid load is checked by its command and then cleared by the next open. Each open's first
    // update therefore still sets it again.
    EXPECT_EQ(State(ID_HYBRID_LOAD).checked, 1);
    ASSERT_TRUE(Doc()->OnOpenDocument(first.c_str()));
    EXPECT_EQ(State(ID_HYBRID_LOAD).checked, 0);
}

TEST_F(KeplanApp, CommandLineMarkupsFollowItsDocument)
{
    // -r gives the markup to edit and -o a review markup. Both are laid on the document named with
    // them.
    const std::string doc = WriteDocument("doc.ktd", KernelDocument(1));
    Start({doc});
    RunStartUp();
    MakeMarkup(Document("edit.mrk"));
    MakeMarkup(Document("review.mrk"));
    Stop();
    Start({doc, "-r", Document("edit.mrk"), "-o", Document("review.mrk")});
    RunStartUp();
    EXPECT_EQ(Control().GetEditableMarkupName().str(), Document("edit.mrk"));
    EXPECT_EQ(Control().TotalMarkupLayers(), 2);
    Stop();
    // Without a document the markups have nothing to lie on.
    Start({"-r", Document("edit.mrk"), "-o", doc});
    RunStartUp();
    EXPECT_TRUE(Control().GetFileName().IsEmpty());
    EXPECT_EQ(Control().TotalMarkupLayers(), 0);
}

// A markup named on the command line by a name no file can have is told,
// as such a document is, not passed over without a word.
TEST_F(KeplanApp, AMarkupNameNoFileCanHaveIsTold)
{
    const std::string doc = WriteDocument("doc.ktd", KernelDocument(1));
    const std::string tooLong = Document(std::string(5000, 'm') + ".mrk");
    // The expected message cuts the name to 60 bytes and names both possible causes.
    const std::string told =
        "Can't open \"" + tooLong.substr(0, 60) + "...\": the name is too long, or holds a character no file name holds.";
    // The same text is expected whether the name comes as the markup to edit (-r) or as a review
    // markup (-o).
    for (const char* letter : {"-r", "-o"})
    {
        SCOPED_TRACE(letter);
        StandInClearRecords();
        Start({doc, letter, tooLong});
        RunStartUp();
        std::vector<std::string> said;
        for (const StandInMessageBoxRecord& box : StandInMessageBoxes())
            said.push_back(box.text);
        EXPECT_EQ(said, std::vector<std::string>{told});
        EXPECT_EQ(Control().GetFileName().str(), doc);
        EXPECT_EQ(Control().TotalMarkupLayers(), 0);
        Stop();
    }
}

} // namespace

namespace
{

// A second program started by a person; it finds the control registered
// where the first one's is.
CProgramRun RunSecond(const std::filesystem::path& root, std::vector<std::string> arguments,
                      const std::string& steps = "")
{
    // The second copy lives in root/second. The first call builds it with ContainerRegister=0;
    // later calls reuse the program already there.
    const std::filesystem::path directory = root / "second";
    const std::string program = std::filesystem::exists(directory / "keplan")
                                    ? (directory / "keplan").string()
                                    : ProgramDirectory(directory, "ContainerRegister=0");
    // The steps file is always written. When there are no steps, KEPLAN_SCRIPT is set empty and
    // the file goes unused.
    std::ofstream(directory / "run.steps") << steps;
    arguments.insert(arguments.begin(), program);
    // Sharing KEPLAN_REGISTRY with the running program lets the second find it. The second gets
    // its own cache folder and runs headless.
    return RunProgram(
        arguments, {"KEPLAN_REGISTRY=" + (root / "registry").string(),
                    "XDG_CACHE_HOME=" + (directory / "cache").string(), "KEPLAN_DISPLAY=headless",
                    "KEPLAN_SCRIPT=" + (steps.empty() ? std::string() : (directory / "run.steps").string())});
}

// How a second start's hand-over of name ended. The running program opens
// it once the listener's post arrives, which may be after the second has
// ended; where the second gave up waiting for the running program's answer
// (a busy machine), it opens the document itself, and its picture says so.
// Either is sound; both, or neither, is not.
enum class HandOver
{
    // The running program opened the document.
    Taken,
    // The second opened the document itself; its picture exists.
    SelfOpened,
};
testing::AssertionResult OpenedOnce(const CProgramRun& second, const std::filesystem::path& picture,
                                    const std::function<bool()>& taken, HandOver* how = nullptr)
{
    // A second that did not exit with 0 fails at once, with its error output.
    if (second.status != 0)
        return testing::AssertionFailure() << "the second ended with " << second.status << ": " << second.err;
    // The picture exists only when the second showed its own window, which means it opened the
    // document itself.
    const bool self = std::filesystem::exists(picture);
    // Without a picture, the running program gets up to ten seconds to show the document. With
    // one, no waiting time is given.
    const bool first = PumpUntil(taken, self ? std::chrono::milliseconds(0) : std::chrono::seconds(10));
    // first equal to self means the document was opened by both programs or by neither, and either
    // is a failure.
    if (first == self)
        return testing::AssertionFailure() << (self ? "opened by both programs" : "opened by neither program");
    if (how)
        *how = self ? HandOver::SelfOpened : HandOver::Taken;
    return testing::AssertionSuccess();
}

std::vector<std::string> MessageBoxTexts()
{
    // The texts of every message box recorded so far, in order.
    std::vector<std::string> texts;
    for (const StandInMessageBoxRecord& box : StandInMessageBoxes())
        texts.push_back(box.text);
    return texts;
}

// As OpenedOnce, for a document that does not open: why is said once, by
// the running program in a message box or by the second, which gave up
// waiting, on its own window.
testing::AssertionResult SaidOnce(const CProgramRun& second, const std::filesystem::path& picture,
                                  const std::string& reason, HandOver* how = nullptr)
{
    // The second must have exited with 0.
    if (second.status != 0)
        return testing::AssertionFailure() << "the second ended with " << second.status << ": " << second.err;
    const bool self = std::filesystem::exists(picture);
    std::vector<std::string> said;
    // With no picture, the running program gets up to ten seconds to show a message box. With one,
    // no waiting time is given.
    PumpUntil([&] { return !(said = MessageBoxTexts()).empty(); },
              self ? std::chrono::milliseconds(0) : std::chrono::seconds(10));
    // A second that opened its own window must give the reason on its error output.
    if (self && second.err.find(reason) == std::string::npos)
        return testing::AssertionFailure() << "the second opened its document but did not say " << reason << ": "
                                           << second.err;
    // The reason must not also be given by the running program.
    if (self && !said.empty())
        return testing::AssertionFailure() << "said by both programs: " << said.front();
    // When the running program took the name, it must show exactly one box containing the reason.
    if (!self && (said.size() != 1 || said.front().find(reason) == std::string::npos))
        return testing::AssertionFailure() << "the running program said " << testing::PrintToString(said)
                                           << ", not once " << reason;
    if (how)
        *how = self ? HandOver::SelfOpened : HandOver::Taken;
    return testing::AssertionSuccess();
}

TEST_F(KeplanApp, ASecondSingleInstanceHandsItsDocumentToTheFirst)
{
    // The running program starts in single instance mode with no document.
    Start({"-s"});
    RunStartUp();
    ASSERT_EQ(Doc()->GetTitle().str(), "(Single Instance)");
    // A window brought to the foreground. When the running program takes the document, it must
    // bring its frame to the front over this window.
    HWND other = CreateWindowExA(0, "STATIC", "other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 50, 50,
                                 nullptr, nullptr, nullptr, nullptr);
    SetForegroundWindow(other);

    const std::string doc = WriteDocument("plans/doc.ktd", KernelDocument(2));
    const std::filesystem::path picture = m_root / "second.png";
    // The second's script saves a picture of its window, which only exists if it opened the
    // document itself.
    const CProgramRun second = RunSecond(m_root, {"-s", doc}, "png " + picture.string() + "\n");
    HandOver how = HandOver::Taken;
    EXPECT_TRUE(OpenedOnce(second, picture, [&] { return Control().GetFileName().str() == doc; }, &how));
    // The title and foreground checks apply only when the running program took the document.
    if (how == HandOver::Taken)
    {
        EXPECT_EQ(Doc()->GetTitle().str(), "(Single Instance)");
        EXPECT_EQ(GetForegroundWindow(), Frame()->m_hWnd);
    }

    // A relative name means the second's working directory.
    const std::string near = WriteDocument("near.ktd", KernelDocument(1));
    std::filesystem::remove(picture);
    std::ofstream(m_root / "relative.steps") << "png " + picture.string() + "\n";
    // The shell changes to docs, then runs the second with the relative name near.ktd. $0 and $1
    // are the two words after the script.
    const CProgramRun relative =
        RunProgram({"/bin/sh", "-c", "cd \"$0\" && exec \"$1\" -s near.ktd", (m_root / "docs").string(),
                    (m_root / "second" / "keplan").string()},
                   {"KEPLAN_REGISTRY=" + (m_root / "registry").string(), "KEPLAN_DISPLAY=headless",
                    "KEPLAN_SCRIPT=" + (m_root / "relative.steps").string()});
    EXPECT_TRUE(OpenedOnce(relative, picture, [&] { return Control().GetFileName().str() == near; }, &how));
    if (how == HandOver::SelfOpened)
        return; // the rest is the running program's

    // A path longer than the 260 characters the receiver once read arrives
    // whole: not the drawing its first 259 characters name (the control
    // takes no name that long and says so; the shown document stays).
    std::string folder = "long/";
    // The folder grows in 27-byte parts from the 5 bytes of "long/", stopping at 221 bytes, the
    // first length not below 200.
    while (folder.size() < 200)
    {
        folder += "folder-name-of-some-length/";
    }
    const std::string stem = Document(folder + "sheet");
    // cut is stem padded with 'x' to 259 bytes. whole extends cut with 'y' to 296 bytes and ends
    // in ".ktd", making 300.
    const std::string cut = stem + std::string(259 - stem.size(), 'x');
    const std::string whole = cut + std::string(300 - cut.size() - 4, 'y') + ".ktd";
    ASSERT_EQ(whole.size(), 300u);
    // WriteDocument takes names below docs, so the docs folder and its '/' are removed. Both files
    // exist, so only the refusal, not a missing file, keeps near shown.
    WriteDocument(cut.substr((m_root / "docs").string().size() + 1), KernelDocument(1));
    WriteDocument(whole.substr((m_root / "docs").string().size() + 1), KernelDocument(1));
    std::filesystem::remove(picture);
    const CProgramRun longer = RunSecond(m_root, {"-s", whole}, "png " + picture.string() + "\n");
    // The running program must refuse the whole 300-byte name as too long, while near.ktd stays
    // shown.
    EXPECT_TRUE(SaidOnce(longer, picture, "the name is too long"));
    EXPECT_EQ(Control().GetFileName().str(), near);
    DestroyWindow(other);
}

TEST_F(KeplanApp, ARunningInstanceTakesNoMessageButTheHandOversFromAnotherProgram)
{
    // Requests written straight to the running program's socket are dropped unanswered. The
    // program keeps running with its caption unchanged, and a real hand-over still opens its file.
    Start({"-s"});
    RunStartUp();
    const std::string doc = WriteDocument("plans/doc.ktd", KernelDocument(1));
    const std::string socketPath = AfxInstanceSocketPath("(Single Instance) - Keplan");
    // A request is fixed fields followed by textLength bytes of name.
    struct Request
    {
        uint32_t magic = 0x4B504C4E;
        uint32_t kind = 2;
        uint32_t message = 0;
        uint32_t textLength = 0;
        uint64_t wParam = 0;
        uint64_t lParam = 0;
    };
    struct Case
    {
        const char* what;
        Request request;
        std::string name;
    } cases[] = {
        {"the title set from a wild pointer", {.message = WM_SETTEXT, .lParam = 0x4141414141}, ""},
        {"a hand-over of a raw parameter", {.message = WM_KEPLAN_OPEN_FILE, .lParam = 0x4141414141}, ""},
        {"a command", {.message = WM_COMMAND, .wParam = ID_APP_EXIT}, ""},
        {"a close", {.message = WM_CLOSE}, ""},
        {"a hand-over with a NUL in the name", {.message = WM_KEPLAN_OPEN_FILE}, {"/a\0bc", 5}},
    };
    for (Case c : cases)
    {
        // textLength is taken from the name. The last case's name was built with an explicit
        // length of 5, so its NUL stays in the name.
        c.request.textLength = static_cast<uint32_t>(c.name.size());
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        // snprintf cuts the socket path to fit sun_path and terminates it.
        snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << c.what;
        const std::string bytes =
            std::string(reinterpret_cast<const char*>(&c.request), sizeof c.request) + c.name;
        // MSG_NOSIGNAL turns a peer that has already closed into an error from send, instead of a
        // SIGPIPE that would end the test.
        send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        // Shutting down the writing side tells the listener the request is complete.
        shutdown(fd, SHUT_WR);
        char answer = 0;
        // recv answering 0 means the listener closed the connection without sending a byte.
        EXPECT_EQ(recv(fd, &answer, 1, 0), 0) << c.what << ": dropped unanswered";
        close(fd);
        StandInPumpUntilIdle();
        // After each request the frame still exists, no quit was asked for, and the caption is
        // unchanged. WM_SETTEXT, the exit command and WM_CLOSE were therefore all ignored.
        ASSERT_NE(Frame(), nullptr) << c.what;
        EXPECT_FALSE(StandInQuitRequested()) << c.what;
        CString caption;
        Frame()->GetWindowText(caption);
        EXPECT_EQ(caption.str(), "(Single Instance) - Keplan") << c.what;
    }

    // The hand-over itself still opens the file.
    const std::filesystem::path picture = m_root / "second.png";
    const CProgramRun second = RunSecond(m_root, {"-s", doc}, "png " + picture.string() + "\n");
    EXPECT_TRUE(OpenedOnce(second, picture, [&] { return Control().GetFileName().str() == doc; }));
}

TEST_F(KeplanApp, AFirstInstanceWithoutTheSwitchIsNotFound)
{
    // The running program has no "-s", so the second must start for itself instead of handing
    // over.
    const std::string doc = WriteDocument("doc.ktd", KernelDocument(1));
    Start();
    RunStartUp();
    // The second saves its picture and then closes itself with the script's close step.
    const CProgramRun second =
        RunSecond(m_root, {"-s", doc}, "png " + (m_root / "second.png").string() + "\nclose\n");
    EXPECT_EQ(second.status, 0) << second.err;
    StandInPumpUntilIdle();
    // The running program received nothing.
    EXPECT_TRUE(Control().GetFileName().IsEmpty());
    EXPECT_TRUE(std::filesystem::exists(m_root / "second.png")) << "the second started for itself";
}

// A name of the given length under folder (an absolute path), in folders
// no longer than a file system takes a name.
std::string NameOfLength(std::string folder, size_t length)
{
    // Folders of 150 bytes are added while more than 200 bytes remain. Worked: a 40-byte folder
    // and length 259 get one such folder, reaching 191. The name is then 63 bytes of 'f' plus
    // ".ktd", and with the '/' the total is 259.
    while (length - folder.size() > 200)
    {
        folder += "/" + std::string(150, 'd');
    }
    // The 5 subtracted covers the '/' and ".ktd".
    return folder + "/" + std::string(length - folder.size() - 5, 'f') + ".ktd";
}

// Every second start ends with its document opened, by the running program
// or, when that does not take it, by itself, or with the reason said; none
// ends with success and nothing done.
TEST_F(KeplanApp, ASecondStartsDocumentIsOpenedOrWhyNotIsSaid)
{
    // The running program stands in single instance mode. Its socket is found from the caption.
    Start({"-s"});
    RunStartUp();
    const std::string socketPath = AfxInstanceSocketPath("(Single Instance) - Keplan");
    enum class Running
    {
        // The running program is idle when the second starts.
        Idle,
        // The second starts from inside the About box's script, so the running program is in a
        // modal loop when the request arrives.
        Modal, // showing the About box
        // Silent, Dripping and Garbage each have a CListenerHolder client of that kind connected
        // to the socket while the second runs.
        Silent,
        Dripping,
        Garbage,
    };
    enum class Outcome
    {
        Opened,   // by the running program
        Said,     // by the running program
        SelfSaid, // by the second, started as if none ran
    };
    const std::string docs = Document("");
    const std::string tooLong = "the name is too long";
    struct Row
    {
        const char* what;
        Running running;
        std::string name;
        bool exists;
        Outcome outcome;
        std::string said;
    } rows[] = {
        {"a plain path", Running::Idle, docs + "plain.ktd", true, Outcome::Opened, ""},
        {"259 bytes", Running::Idle, NameOfLength(docs + "259", 259), true, Outcome::Opened, ""},
        {"4095 bytes", Running::Idle, NameOfLength(docs + "4095", 4095), true, Outcome::Said, tooLong},
        {"5000 bytes", Running::Idle, NameOfLength(docs + "5000", 5000), false, Outcome::SelfSaid, tooLong},
        {"a newline and %n", Running::Idle, docs + "line\nbreak %n%s.ktd", true, Outcome::Opened, ""},
        {"no such file", Running::Idle, docs + "missing.ktd", false, Outcome::Said, "the file was not found"},
        {"a modal dialog", Running::Modal, docs + "modal.ktd", true, Outcome::Opened, ""},
        {"5000 bytes, a modal dialog", Running::Modal, NameOfLength(docs + "5000m", 5000), false,
         Outcome::SelfSaid, tooLong},
        {"a silent client", Running::Silent, docs + "silent.ktd", true, Outcome::Opened, ""},
        {"a dripping client", Running::Dripping, docs + "dripping.ktd", true, Outcome::Opened, ""},
        {"a garbage client", Running::Garbage, docs + "garbage.ktd", true, Outcome::Opened, ""},
        {"no such file, a dripping client", Running::Dripping, docs + "gone.ktd", false, Outcome::Said,
         "the file was not found"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Only rows whose document should exist get a file. The others test names that are missing
        // or too long.
        if (row.exists)
        {
            WriteDocument(row.name.substr(docs.size()), KernelDocument(1));
        }
        // What the control shows before the second starts, so the rows that open nothing can check
        // it stays.
        const std::string shown = Control().GetFileName().str();
        const std::filesystem::path picture = m_root / "second.png";
        // The picture from the previous row is removed, so its presence speaks only for this row.
        std::filesystem::remove(picture);
        StandInClearRecords();
        CProgramRun second;
        // run starts the second. Each branch below decides when run is called and what holds the
        // listener meanwhile.
        const auto run = [&] { second = RunSecond(m_root, {"-s", row.name}, "png " + picture.string() + "\n"); };
        bool letGo = true;
        if (row.running == Running::Idle)
        {
            run();
        }
        else if (row.running == Running::Modal)
        {
            StandInScriptDialog(GetModuleHandleA(nullptr), MAKEINTRESOURCE(IDD_ABOUTBOX),
                                {StandInCall([&](HWND) { run(); }), StandInClick(IDOK)});
            Command(ID_APP_ABOUT_BOX);
        }
        else
        {
            CListenerHolder holder(socketPath, row.running == Running::Silent     ? CListenerHolder::Silent
                                               : row.running == Running::Dripping ? CListenerHolder::Dripping
                                                                                  : CListenerHolder::Garbage);
            ASSERT_TRUE(holder.Connected());
            run();
            // Stop answers whether the listener let the holding client go.
            letGo = holder.Stop();
        }
        EXPECT_TRUE(letGo) << "the listener let the holding client go";
        EXPECT_EQ(second.status, 0) << second.err;
        HandOver how = HandOver::Taken;
        switch (row.outcome)
        {
            case Outcome::Opened:
                EXPECT_TRUE(
                    OpenedOnce(second, picture, [&] { return Control().GetFileName().str() == row.name; }, &how));
                EXPECT_EQ(MessageBoxTexts(), std::vector<std::string>{});
                break;
            case Outcome::Said:
                EXPECT_TRUE(SaidOnce(second, picture, row.said, &how));
                EXPECT_EQ(Control().GetFileName().str(), shown);
                break;
            case Outcome::SelfSaid:
                // The second said why itself. The running program must show nothing new and must
                // have its error output hold the reason.
                StandInPumpUntilIdle();
                EXPECT_EQ(Control().GetFileName().str(), shown);
                EXPECT_EQ(MessageBoxTexts(), std::vector<std::string>{});
                EXPECT_NE(second.err.find(row.said), std::string::npos) << second.err;
                break;
        }
        // The second showed a window only when it opened the document itself or gave the reason
        // itself.
        EXPECT_EQ(std::filesystem::exists(picture), row.outcome == Outcome::SelfSaid || how == HandOver::SelfOpened)
            << "the second showed a window only when it opened its document itself";
        EXPECT_TRUE(StandInScriptReport().empty());
    }
}

// A hand-over whose atom names nothing any more is told as File Open tells
// a name that names nothing; the shown document stays.
TEST_F(KeplanApp, AHandOverOfAnAtomThatCannotBeReadIsTold)
{
    const std::string doc = WriteDocument("doc.ktd", KernelDocument(1));
    Start({"-s", doc});
    RunStartUp();
    ASSERT_EQ(Control().GetFileName().str(), doc);
    // GlobalDeleteAtom answers 0 when it deletes the atom, so the posted value names no atom any
    // more.
    const ATOM atom = GlobalAddAtomA("/plans/gone.ktd");
    ASSERT_EQ(GlobalDeleteAtom(atom), 0);
    Frame()->PostMessage(WM_KEPLAN_OPEN_FILE, 0, atom);
    StandInPumpUntilIdle();
    std::vector<std::string> said;
    for (const StandInMessageBoxRecord& box : StandInMessageBoxes())
        said.push_back(box.text);
    // The unreadable atom gives an empty name in the File Open wording.
    EXPECT_EQ(said, std::vector<std::string>{"Cannot open the file : the file was not found."});
    EXPECT_EQ(Control().GetFileName().str(), doc);
}

// What the frame of the program in the test's process was handed, and
// whether its control showed each name just after.
struct CHandOverRecord
{
    // The frame's own procedure, which RecordHandOvers calls for every message.
    WNDPROC frameProcedure = nullptr;
    // The control whose shown name is checked after each hand-over.
    CKeplanX* control = nullptr;
    // Each name handed over, paired with whether the control showed it right after the frame
    // handled it.
    std::vector<std::pair<std::string, bool>> opened;
};
CHandOverRecord& HandOvers()
{
    // A function-local static, reached by the window procedure, which has no other route to the
    // test's data.
    static CHandOverRecord record;
    return record;
}

LRESULT CALLBACK RecordHandOvers(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CHandOverRecord& record = HandOvers();
    // Messages other than the hand-over go straight to the frame's own procedure.
    if (message != WM_KEPLAN_OPEN_FILE)
        return CallWindowProcA(record.frameProcedure, hwnd, message, wParam, lParam);
    char name[PATH_MAX] = "";
    // The name is read before the frame handles the message. length is 0 when the atom cannot be
    // read, which gives an empty name below.
    const UINT length = GlobalGetAtomNameA(static_cast<ATOM>(lParam), name, sizeof name);
    const LRESULT result = CallWindowProcA(record.frameProcedure, hwnd, message, wParam, lParam);
    // Comparing the shown file name with the atom's name right after the frame's procedure
    // returned shows whether the hand-over was opened in that call.
    record.opened.emplace_back(std::string(name, length), record.control->GetFileName().str() == name);
    return result;
}

TEST_F(KeplanApp, FortySecondStartsAtOnceOpenFortyDocuments)
{
    // Forty seconds start at once. Every one must exit with 0, and each document not opened by its
    // own second must be handed to and shown by the running program, once.
    Start({"-s"});
    RunStartUp();
    // Each start that opens its document itself (not answered in time on a
    // busy machine) writes its picture beside it.
    std::vector<std::string> command = {"/bin/sh", "-c",
                                        "program=$1; shift; for name; do (printf 'png %s.png\\n' \"$name\" > "
                                        "\"$name.steps\"; KEPLAN_SCRIPT=\"$name.steps\" \"$program\" -s \"$name\"; "
                                        "echo \"status $?\") & done; wait",
                                        "sh", ProgramDirectory(m_root / "second", "ContainerRegister=0")};
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i)
    {
        // Each document's path is both an argument of the shell loop and an expected name.
        command.push_back(WriteDocument("forty/doc-" + std::to_string(i) + ".ktd", KernelDocument(1)));
        names.push_back(command.back());
    }
    HWND frame = Frame()->m_hWnd;
    // The record is reset, so only this test's hand-overs are counted.
    HandOvers() = {};
    HandOvers().control = &Control();
    HandOvers().frameProcedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(frame, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RecordHandOvers)));
    // The shell runs all forty starts in the background, waits for them, and prints one "status"
    // line per start.
    const CProgramRun starts = RunProgram(command, {"KEPLAN_REGISTRY=" + (m_root / "registry").string(),
                                                    "KEPLAN_DISPLAY=headless"});
    // Documents without a picture beside them were not opened by their own second. Each must
    // arrive as a hand-over that the control showed.
    std::vector<std::pair<std::string, bool>> expected;
    for (const std::string& name : names)
    {
        if (!std::filesystem::exists(name + ".png"))
            expected.emplace_back(name, true);
    }
    // Waits until as many hand-overs are recorded as are expected. The hook is removed afterwards.
    PumpUntil([&] { return HandOvers().opened.size() >= expected.size(); });
    SetWindowLongPtrA(frame, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(HandOvers().frameProcedure));
    // Forty identical lines are expected, so the order the starts finish in does not matter.
    EXPECT_EQ(starts.out, [] {
        std::string all;
        for (int i = 0; i < 40; ++i)
            all += "status 0\n";
        return all;
    }()) << starts.err;
    // Both lists are sorted, because the hand-overs arrive in no fixed order.
    std::sort(expected.begin(), expected.end());
    std::sort(HandOvers().opened.begin(), HandOvers().opened.end());
    EXPECT_EQ(HandOvers().opened, expected);
    EXPECT_TRUE(StandInMessageBoxes().empty());
}

TEST_F(KeplanApp, TheAboutBoxShowsBothVersions)
{
    Start();
    RunStartUp();
    std::string program;
    std::string control;
    // The About box shows both versions. Its two buttons give one shell request and one help
    // request.
    StandInScriptDialog(GetModuleHandleA(nullptr), MAKEINTRESOURCE(IDD_ABOUTBOX),
                        {StandInCall(
                             [&](HWND dialog)
                             {
                                 char text[256] = "";
                                 GetDlgItemTextA(dialog, IDC_CONTAINER_VERSION, text, sizeof text);
                                 program = text;
                                 GetDlgItemTextA(dialog, IDC_CONTROL_VERSION, text, sizeof text);
                                 control = text;
                             }),
                         StandInClick(IDC_WEB_SITE), StandInClick(IDC_SUPPORT), StandInClick(IDOK)});
    Command(ID_APP_ABOUT_BOX);
    EXPECT_EQ(program, "Keplan Container Version 1, 0, 0, 1");
    EXPECT_EQ(control, "KeplanX Control Version 1, 0, 0, 1");
    ASSERT_EQ(StandInShellRequests().size(), 1u);
    EXPECT_EQ(StandInShellRequests().front().file, "https://www.example.org/keplan/");
    ASSERT_FALSE(StandInHelpRequests().empty());
    // The last help request, from the Support button, must carry the data 20001.
    EXPECT_EQ(StandInHelpRequests().back().data, 20001u);
    EXPECT_TRUE(StandInScriptReport().empty());
}

TEST_F(KeplanApp, PageDownInTheProgramsViewTurnsTheControlsPage)
{
    // With focus on the program's view, Page Down turns the control's page and moves the focus
    // into the control. Without a document the key stays with the view.
    const std::string doc = WriteDocument("three.ktd", KernelDocument(3));
    Start({doc});
    RunStartUp();
    ASSERT_EQ(Control().GetCurrentPage(), 1);
    View()->SetFocus();
    ASSERT_EQ(GetFocus(), View()->m_hWnd);
    StandInKeyDown(VK_NEXT);
    StandInKeyUp(VK_NEXT);
    StandInPumpUntilIdle();
    EXPECT_EQ(Control().GetCurrentPage(), 2);
    // After the key, the focus is on a window inside the control.
    EXPECT_TRUE(IsChild(Control().m_hWnd, GetFocus())) << "the control's view took the focus";

    // Without a document the key stays with the program's view.
    Command(ID_FILE_CLOSE_DOCUMENT);
    View()->SetFocus();
    StandInKeyDown(VK_NEXT);
    StandInKeyUp(VK_NEXT);
    StandInPumpUntilIdle();
    EXPECT_EQ(GetFocus(), View()->m_hWnd);
}

} // namespace

namespace
{

TEST_F(KeplanApp, TheSplashGoesAtItsTimerOrAtTheFirstKeyOrButton)
{
    Start();
    ASSERT_NE(CSplashWnd::Shown(), nullptr);
    HWND splash = CSplashWnd::Shown()->m_hWnd;
    EXPECT_TRUE(IsWindowVisible(splash));
    EXPECT_EQ(GetWindow(splash, GW_OWNER), Frame()->m_hWnd);
    // 10 ms before kDelay the splash is still there; 10 ms after, it is gone and Shown() is null.
    StandInRunFor(CSplashWnd::kDelay - 10);
    EXPECT_TRUE(IsWindow(splash));
    StandInRunFor(20);
    EXPECT_FALSE(IsWindow(splash));
    EXPECT_EQ(CSplashWnd::Shown(), nullptr);
    Stop();

    struct Case
    {
        UINT message;
        bool hides;
    } cases[] = {{WM_KEYDOWN, true},     {WM_SYSKEYDOWN, true},  {WM_LBUTTONDOWN, true},
                 {WM_RBUTTONDOWN, true}, {WM_MBUTTONDOWN, true}, {WM_NCLBUTTONDOWN, true},
                 {WM_MOUSEMOVE, false},  {WM_CHAR, false},       {WM_LBUTTONUP, false}};
    for (const Case& c : cases)
    {
        Start();
        ASSERT_NE(CSplashWnd::Shown(), nullptr);
        // The message is built directly and given to PreTranslateMessage. A key down or button
        // down, in the client or non-client area, hides the splash and is eaten (TRUE). Moves,
        // characters and button ups pass on and leave it shown.
        MSG msg = {View()->m_hWnd, c.message, 0, 0, 0, {0, 0}};
        EXPECT_EQ(App().PreTranslateMessage(&msg) != FALSE, c.hides) << std::hex << c.message;
        EXPECT_EQ(CSplashWnd::Shown() == nullptr, c.hides) << std::hex << c.message;
        Stop();
    }
    // Without it the program starts without a splash.
    Start({"-nologo"});
    EXPECT_EQ(CSplashWnd::Shown(), nullptr);
}

} // namespace

namespace
{

std::string FileBytes(const std::string& path)
{
    // Read as binary. A file that does not exist gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A modified markup never saved, beside a review markup, and each road of
// the program that would let go of it, with every answer to the save
// prompt: the road goes on exactly when the markup closed; otherwise the
// document, the markup and its edit stay.
TEST_F(KeplanApp, EveryRoadAwayFromAModifiedMarkupHeedsTheAnswer)
{
    // Each of the six roads is tried with each of the six answers, 36 runs in all, each with a
    // fresh start.
    const std::string doc = WriteDocument("doc.ktd", KernelDocument(1));
    const std::string other = WriteDocument("other.ktd", KernelDocument(2));
    const std::string review = Document("review.mrk");
    enum class Road
    {
        FileOpen,
        HandOver,
        FileClose,
        MarkupClose,
        Exit,
        AltF4
    };
    const struct
    {
        const char* what;
        Road road;
    } roads[] = {{"File Open", Road::FileOpen},
                 {"hand-over", Road::HandOver},
                 {"File Close", Road::FileClose},
                 {"Markup Close", Road::MarkupClose},
                 {"exit", Road::Exit},
                 {"Alt+F4", Road::AltF4}};
    enum class Answer
    {
        YesSaved,
        YesRefused,
        YesSaveAsCancelled,
        No,
        NoByItsLetter,
        Cancel
    };
    const struct
    {
        const char* what;
        Answer answer;
        bool closes;
    } answers[] = {
        {"yes, saved", Answer::YesSaved, true},
        {"yes, the save refused", Answer::YesRefused, false},
        {"yes, Save As cancelled", Answer::YesSaveAsCancelled, false},
        {"no", Answer::No, true},
        {"no, N pressed in the box", Answer::NoByItsLetter, true},
        {"cancel", Answer::Cancel, false},
    };
    // The review markup is made once, and its bytes are kept to prove no run writes to it.
    Start({doc});
    RunStartUp();
    MakeMarkup(review);
    const std::string reviewBytes = FileBytes(review);
    Stop();
    int run = 0;
    for (const auto& r : roads)
        for (const auto& a : answers)
        {
            SCOPED_TRACE(std::string(r.what) + ", " + a.what);
            ++run;
            // Each run opens the document with the review markup, adds a new editable markup, and
            // draws a line on it so the markup is modified.
            Start({doc, "-o", review});
            RunStartUp();
            ASSERT_EQ(Control().TotalMarkupLayers(), 1);
            Command(ID_MARKUP_NEW);
            ASSERT_EQ(Control().TotalEditableLayers(), 1);
            HWND view = nullptr;
            ASSERT_NO_FATAL_FAILURE(DrawLine(Control(), view));
            // The save path is numbered per run, so no run's saved file is confused with
            // another's.
            const std::string saved = Document("saved" + std::to_string(run) + ".mrk");
            StandInClearRecords();
            // File Open's own dialog is scripted to pick the other document.
            if (r.road == Road::FileOpen)
                StandInScriptCommonDialog(StandInCommonDialog::Open, {StandInPath(other)});
            // "No by its letter" presses N inside the box. The other answers are queued as the
            // box's result: Yes is queued for all three Yes variants.
            if (a.answer == Answer::NoByItsLetter)
                StandInScriptMessageBox({StandInCall([](HWND) { PressKey('N'); })});
            else
                StandInQueueMessageBoxAnswer(a.answer == Answer::No       ? IDNO
                                             : a.answer == Answer::Cancel ? IDCANCEL
                                                                          : IDYES);
            // After Yes, the save dialog is answered by one of three scripts. A new path saves.
            // The review markup's path must be refused, since that file is never written. A cancel
            // leaves the markup unsaved.
            if (a.answer == Answer::YesSaved)
                StandInScriptCommonDialog(StandInCommonDialog::Save, {StandInPath(saved)});
            if (a.answer == Answer::YesRefused)
                StandInScriptCommonDialog(StandInCommonDialog::Save, {StandInPath(review)});
            if (a.answer == Answer::YesSaveAsCancelled)
                StandInScriptCommonDialog(StandInCommonDialog::Save, {StandInCancel()});
            HWND frame = Frame()->m_hWnd;
            switch (r.road)
            {
                case Road::FileOpen:
                    Command(ID_FILE_OPEN_DOCUMENT);
                    break;
                case Road::HandOver:
                    // The hand-over is posted as the running program receives it from a second
                    // start: an atom naming the other document.
                    Frame()->PostMessage(WM_KEPLAN_OPEN_FILE, 0, GlobalAddAtomA(other.c_str()));
                    StandInPumpUntilIdle();
                    break;
                case Road::FileClose:
                    Command(ID_FILE_CLOSE_DOCUMENT);
                    break;
                case Road::MarkupClose:
                    Command(ID_MARKUP_CLOSE);
                    break;
                case Road::Exit:
                    Frame()->SendMessage(WM_CLOSE);
                    StandInPumpUntilIdle();
                    break;
                case Road::AltF4:
                    // Where the keyboard is after the drawing: the view.
                    EXPECT_EQ(GetFocus(), view);
                    StandInKeyDown(VK_MENU);
                    StandInKeyDown(VK_F4);
                    StandInKeyUp(VK_F4);
                    StandInKeyUp(VK_MENU);
                    StandInPumpUntilIdle();
                    break;
            }
            EXPECT_TRUE(StandInScriptReport().empty()) << StandInScriptReport().front();
            EXPECT_EQ(FileBytes(review), reviewBytes) << "the review markup's file is never written";
            // The saved path holds a LINE only after a saved Yes. For the other answers it stays
            // missing, and FileBytes gives an empty text.
            EXPECT_EQ(FileBytes(saved).find("< LINE ") != std::string::npos, a.answer == Answer::YesSaved);
            const bool ends = r.road == Road::Exit || r.road == Road::AltF4;
            // The frame is gone only when the road ends the program and the answer let the markup
            // close.
            EXPECT_EQ(::IsWindow(frame) != FALSE, !ends || !a.closes) << "the program ends";
            if (!::IsWindow(frame))
            {
                Stop();
                continue;
            }
            EXPECT_EQ(Control().TotalEditableLayers(), a.closes ? 0 : 1);
            const std::string shown = Control().GetFileName().str();
            if (!a.closes)
            {
                EXPECT_EQ(shown, doc) << "the document stays";
                // Two markup layers remain: the edited markup and the review markup.
                EXPECT_EQ(Control().TotalMarkupLayers(), 2) << "with its review markup";
                // What stays is the edited markup: saved now, the edit is
                // in the file.
                const std::string after = Document("after" + std::to_string(run) + ".mrk");
                StandInScriptCommonDialog(StandInCommonDialog::Save, {StandInPath(after)});
                Command(ID_MARKUP_SAVE_AS);
                EXPECT_NE(FileBytes(after).find("< LINE "), std::string::npos);
            }
            else
            {
                const bool switched = r.road == Road::FileOpen || r.road == Road::HandOver;
                // When the markup closed, File Open and the hand-over show the other document,
                // File Close shows none, and Markup Close keeps doc.
                EXPECT_EQ(shown, switched ? other : r.road == Road::FileClose ? "" : doc);
            }
            Stop();
        }
}

// Alt+F4 with no markup to save ends the program without a question,
// wherever the keyboard is.
TEST_F(KeplanApp, AltF4WithNothingToSaveEndsTheProgram)
{
    // No markup, so Alt+F4 should end the program without a message box.
    const std::string doc = WriteDocument("doc.ktd", KernelDocument(1));
    Start({doc});
    RunStartUp();
    HWND frame = Frame()->m_hWnd;
    ASSERT_NE(GetFocus(), nullptr);
    StandInClearRecords();
    StandInKeyDown(VK_MENU);
    StandInKeyDown(VK_F4);
    StandInKeyUp(VK_F4);
    StandInKeyUp(VK_MENU);
    StandInPumpUntilIdle();
    EXPECT_FALSE(::IsWindow(frame));
    EXPECT_TRUE(StandInMessageBoxes().empty());
    Stop();
}

} // namespace

namespace
{

// The shown tool bar under a window with the command's button, and the
// button's index; null for none.
HWND FindToolBarButton(HWND parent, UINT command, int* index)
{
    // The search is depth first over every child window. TB_COMMANDTOINDEX answers -1 when the bar
    // has no button for the command, so the search goes on past such bars.
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
    {
        char name[64] = "";
        GetClassNameA(child, name, sizeof name);
        if (std::string(name) == TOOLBARCLASSNAMEA && IsWindowVisible(child) &&
            (*index = static_cast<int>(SendMessageA(child, TB_COMMANDTOINDEX, command, 0))) >= 0)
            return child;
        if (HWND found = FindToolBarButton(child, command, index))
            return found;
    }
    return nullptr;
}

// A click on the command's button in a tool bar of the frame, as a person's.
bool ClickToolBarButton(HWND frame, UINT command)
{
    int index = -1;
    // index is set by the search to the button's place in the tool bar found.
    HWND toolBar = FindToolBarButton(frame, command, &index);
    RECT rect = {};
    if (toolBar == nullptr ||
        !SendMessageA(toolBar, TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&rect)))
        return false;
    // The click lands in the middle of the button's rectangle.
    const POINT middle = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    StandInMouseEventAt(toolBar, WM_LBUTTONDOWN, middle.x, middle.y);
    StandInMouseEventAt(toolBar, WM_LBUTTONUP, middle.x, middle.y);
    StandInPumpUntilIdle();
    return true;
}

// With the frame maximised every dialog of the program opens wholly on the
// screen: its own (Go To), the file, Print and Font dialogs, and the
// control's markup Properties.
TEST_F(KeplanApp, WithTheFrameMaximisedEveryDialogOpensOnTheScreen)
{
    // Three pages, so Go To has a range, and the frame is maximised before any dialog opens.
    const std::string doc = WriteDocument("three.ktd", KernelDocument(3));
    Start({doc});
    RunStartUp();
    HWND frame = Frame()->m_hWnd;
    ShowWindow(frame, SW_MAXIMIZE);
    StandInPumpUntilIdle();
    ASSERT_TRUE(IsZoomed(frame));
    // The screen rectangle, from the system metrics, that each dialog must lie within.
    const RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    std::map<std::string, RECT> placed;
    // look makes a step that records the dialog's window rectangle under its name.
    auto look = [&](const char* name)
    { return StandInCall([&placed, name](HWND dialog) { GetWindowRect(dialog, &placed[name]); }); };
    // The control's library, which holds the Properties dialog resource.
    const HMODULE library = GetModuleHandleA(KEPLANX_LIBRARY);
    ASSERT_NE(library, nullptr);

    StandInScriptDialog(GetModuleHandleA(nullptr), MAKEINTRESOURCE(IDD_GOTOPAGE),
                        {look("Go To"), StandInClick(IDCANCEL)});
    Command(ID_PAGE_GOTO);
    StandInScriptCommonDialog(StandInCommonDialog::Open, {look("Open"), StandInCancel()});
    Command(ID_FILE_OPEN_DOCUMENT);
    StandInScriptCommonDialog(StandInCommonDialog::Print, {look("Print"), StandInCancel()});
    Command(ID_FILE_PRINT_DOCUMENT);
    Command(ID_MARKUP_NEW);
    StandInScriptCommonDialog(StandInCommonDialog::Save, {look("Save As"), StandInCancel()});
    Command(ID_MARKUP_SAVE_AS);
    // The Properties dialog is resource 233 of the control's library. It is opened through tool
    // bar command 32804, and the Font dialog through 32987.
    StandInScriptDialog(library, MAKEINTRESOURCEA(233), {look("Properties"), StandInClick(IDCANCEL)});
    EXPECT_TRUE(ClickToolBarButton(frame, 32804)) << "the Properties button";
    StandInScriptCommonDialog(StandInCommonDialog::Font, {look("Font"), StandInCancel()});
    EXPECT_TRUE(ClickToolBarButton(frame, 32987)) << "the Font button";

    for (const char* name : {"Go To", "Open", "Print", "Save As", "Properties", "Font"})
    {
        SCOPED_TRACE(name);
        ASSERT_EQ(placed.count(name), 1u) << "the dialog opened";
        const RECT& rect = placed[name];
        RECT on;
        // The intersection equals the dialog's rectangle exactly when the dialog lies wholly on
        // the screen.
        IntersectRect(&on, &rect, &screen);
        EXPECT_TRUE(EqualRect(&on, &rect))
            << rect.left << "," << rect.top << " " << rect.right << "," << rect.bottom;
    }
    EXPECT_TRUE(StandInScriptReport().empty());
    // The new markup is not to be saved as the program ends.
    StandInQueueMessageBoxAnswer(IDNO);
}

} // namespace

namespace
{

// A DWF package of count sheets, each a line on a layer named after the
// package and the sheet ("first3"): the image layers the view lists tell
// whose sheet it shows.
std::string SheetPackage(const std::string& name, int count)
{
    // Worked example: sheet 3 of "first" is named "Sheet 3", its stream is "s3.w2d", its number is
    // 3.0, and it draws a line from 300,100 to 900,900 on layer "first3".
    std::vector<StandInWhipSheet> sheets;
    std::vector<Bytes> streams;
    for (int sheet = 1; sheet <= count; ++sheet)
    {
        const std::string number = std::to_string(sheet);
        sheets.push_back({"Sheet " + number, "s" + number + ".w2d", double(sheet)});
        streams.push_back(CW2dWriter()
                              .Text("(View 0,0 1000,1000)(Layer 1 " + name + number + ")L " +
                                    std::to_string(100 * sheet) + ",100 900,900")
                              .End()
                              .bytes());
    }
    // The sheets and their streams are packed, and the bytes are returned as a string.
    const Bytes package = MakePackage(SheetEntries(sheets, streams));
    return std::string(package.begin(), package.end());
}

void WriteBytes(const std::string& path, const std::string& bytes, int flags = O_WRONLY | O_CREAT | O_TRUNC)
{
    // The default flags truncate the file. Passing O_WRONLY alone overwrites in place, so bytes of
    // the same length keep the file's size.
    const int fd = ::open(path.c_str(), flags, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    ::close(fd);
}

// The reviewer's document replaced or changed on disk while its sheets are
// paged through, those no viewport shows let go: a sheet shown again, or
// shown first, comes from the bytes the document was opened from; when
// those bytes changed the page stays and the user is told, never another
// file's sheet under the markup; a new time on the same bytes (a touch, a
// sync tool writing them again) is no change. The markup saves whole with
// the document's page count.
TEST_F(KeplanApp, ASheetIsReadOnlyFromTheBytesTheDocumentWasOpenedFrom)
{
    // Each case changes the open eight-sheet document in one way. changed says whether the bytes
    // the document was opened from are now different.
    const struct
    {
        const char* what;
        int otherSheets;
        std::function<void(const std::string& path, const std::string& other)> change;
        bool changed; // the document's own bytes
    } cases[] = {
        {"touched", 2, [](const std::string& path, const std::string&) { LaterModifiedTime(path); }, false},
        {"rewritten in place with the same bytes", 2,
         [](const std::string& path, const std::string&)
         {
             WriteBytes(path, FileBytes(path));
             LaterModifiedTime(path);
         },
         false},
        {"replaced by a rename", 2,
         [](const std::string& path, const std::string& other)
         {
             WriteBytes(path + ".n", other);
             ASSERT_EQ(::rename((path + ".n").c_str(), path.c_str()), 0);
         },
         false},
        {"replaced by a rename with one sheet", 1,
         [](const std::string& path, const std::string& other)
         {
             WriteBytes(path + ".n", other);
             ASSERT_EQ(::rename((path + ".n").c_str(), path.c_str()), 0);
         },
         false},
        {"deleted", 2, [](const std::string& path, const std::string&) { ASSERT_EQ(::unlink(path.c_str()), 0); },
         false},
        {"rewritten in place", 2, [](const std::string& path, const std::string& other) { WriteBytes(path, other); },
         true},
        {"rewritten in place with one sheet", 1,
         [](const std::string& path, const std::string& other) { WriteBytes(path, other); }, true},
        {"rewritten in place at its size and time", 2,
         [](const std::string& path, const std::string&)
         {
             struct stat before = {};
             ASSERT_EQ(::stat(path.c_str(), &before), 0);
             std::string bytes = FileBytes(path);
             // The middle byte has its 0x20 bit flipped. Written in place and given back its old
             // access and modification times, the file differs from before in its bytes alone.
             bytes[bytes.size() / 2] ^= 0x20;
             WriteBytes(path, bytes, O_WRONLY);
             const struct timespec times[2] = {before.st_atim, before.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
         },
         true},
        {"cut short", 2,
         [](const std::string& path, const std::string&)
         { ASSERT_EQ(::truncate(path.c_str(), off_t(FileBytes(path).size() / 2)), 0); },
         true},
    };
    // layer asks the control for the name of layer 1 and narrows each UTF-16 unit to a char. This
    // serves the ASCII layer names used here.
    const auto layer = [this]
    {
        VARIANT index;
        VariantInit(&index);
        index.vt = VT_I4;
        index.lVal = 1;
        VARIANT name;
        VariantInit(&name);
        EXPECT_EQ(Control().GetControlHost()->CallId(DISPID_KX_LAYERNAME, DISPATCH_METHOD, {index}, &name), S_OK);
        std::string text;
        if (name.vt == VT_BSTR && name.bstrVal != nullptr)
            for (const char16_t* c = name.bstrVal; *c != 0; ++c)
                text += char(*c);
        VariantClear(&name);
        return text;
    };
    // page sets the current page and pumps until idle, so the control has acted on the change
    // before it is checked.
    const auto page = [this](int number)
    {
        Control().SetCurrentPage(number);
        StandInPumpUntilIdle();
    };
    int run = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ++run;
        // Each case gets its own document, D1.dwf, D2.dwf and so on, so no change from one case
        // remains for the next.
        const std::string doc = WriteDocument("D" + std::to_string(run) + ".dwf", SheetPackage("first", 8));
        const std::string other = SheetPackage("other", c.otherSheets);
        // Every sheet no viewport shows is let go.
        const struct CNoHiddenPages
        {
            // The case runs with hidden page bytes set to 0, per the struct's own name keeping no
            // sheet that no viewport shows. The destructor sets -1 when the case ends.
            CNoHiddenPages() { StandInKernelSetHiddenPageBytes(0); }
            ~CNoHiddenPages() { StandInKernelSetHiddenPageBytes(-1); }
        } noHiddenPages;
        Start({doc});
        RunStartUp();
        ASSERT_EQ(Control().GetTotalPages(), 8);
        ASSERT_EQ(layer(), "first1");
        Command(ID_MARKUP_NEW);
        ASSERT_EQ(Control().TotalEditableLayers(), 1);
        HWND view = nullptr;
        // A line drawn on sheet 1 makes the markup carry an edit, which must still be saved at the
        // end.
        ASSERT_NO_FATAL_FAILURE(DrawLine(Control(), view));
        // Showing sheets 2 and 3 moves away from sheet 1, so it is let go.
        page(2);
        page(3);
        ASSERT_EQ(Control().GetCurrentPage(), 3);
        ASSERT_EQ(layer(), "first3");

        // The change is made while sheet 3 is shown.
        c.change(doc, other);
        StandInClearRecords();
        // The first sheet, let go; then one never shown.
        for (int number : {1, 6})
        {
            SCOPED_TRACE(number);
            page(number);
            // When the bytes changed, the page stays on 3 with layer first3, and exactly one
            // message saying "changed on disk" appears. Otherwise the sheet asked for shows with
            // its own "first" layer and no message.
            if (c.changed)
            {
                EXPECT_EQ(Control().GetCurrentPage(), 3) << "the page shown stays";
                EXPECT_EQ(layer(), "first3");
                ASSERT_EQ(StandInMessageBoxes().size(), 1u);
                EXPECT_NE(StandInMessageBoxes().back().text.find("changed on disk"), std::string::npos)
                    << StandInMessageBoxes().back().text;
                StandInClearRecords();
            }
            else
            {
                EXPECT_EQ(Control().GetCurrentPage(), number);
                EXPECT_EQ(layer(), "first" + std::to_string(number));
                EXPECT_TRUE(StandInMessageBoxes().empty()) << StandInMessageBoxes().front().text;
            }
        }
        // The page count stays 8 even when the file now holds one or two sheets.
        EXPECT_EQ(Control().GetTotalPages(), 8);
        const std::string saved = Document("review" + std::to_string(run) + ".mrk");
        StandInScriptCommonDialog(StandInCommonDialog::Save, {StandInPath(saved)});
        Command(ID_MARKUP_SAVE_AS);
        const std::string markup = FileBytes(saved);
        // The saved markup records the document's page count of 8 and holds the drawn line.
        EXPECT_NE(markup.find("< PAGE_COUNT 8 >"), std::string::npos) << markup.substr(0, 400);
        EXPECT_NE(markup.find("< LINE "), std::string::npos);
        Stop();
    }
}

} // namespace
