// The viewer window's keyboard and mouse: who gets the mouse before and
// after the first tool selection, keys and characters with the KeyPress
// event, the key table and what the text tool takes from it, help, the right
// button with its tool bar and pop-up menu, and the double click on a note
// that brings back the note's view.

#include "kern_view_testing.h"

#include "kernel_calls_testing.h"

#include <canvas.h>
#include <draw_tool.h>
#include <entity_note.h>
#include <markup_page.h>
#include <paths.h>
#include <standin_process.h>
#include <vector_entity.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <set>

namespace
{

using namespace kernviewtest;
using testing::ElementsAre;

// Builds count pages on 4 by 3 paper at resolution 100. Page n holds a line from 0,0 to 4,n, so
// each page's drawing differs.
std::string Pages(int count)
{
    std::string text = "ktd 1\npaper 0 0 4 3\nresolution 100\n";
    for (int page = 0; page < count; ++page)
        text += "page\nimage vector\nline 0 0 4 " + std::to_string(page + 1) + "\n";
    return text;
}

// Whether a menu item's state carries MFS_GRAYED.
bool Greyed(UINT state)
{
    return (state & MFS_GRAYED) != 0;
}

// Formats a point as "x,y", the form the expected log entries use.
std::string PointText(LONG x, LONG y)
{
    return std::to_string(x) + "," + std::to_string(y);
}

// A mouse handler that writes down what reaches it.
class CLoggingHandler : public CViewMouseHandler
{
public:
    // The busy flag is only what IsBusy reports; it lets a test act as a handler in the middle of
    // a drag.
    explicit CLoggingHandler(EventLog& log, bool busy = false) : m_log(log), m_busy(busy) {}

    int OnLButtonDown(CKernView&, const CLPoint* point, WPARAM) override
    {
        return Note("LButtonDown", point);
    }
    int OnLButtonUp(CKernView&, const CLPoint* point, WPARAM) override { return Note("LButtonUp", point); }
    int OnLButtonDblClk(CKernView&, const CLPoint* point, WPARAM) override
    {
        return Note("LButtonDblClk", point);
    }
    int OnMouseMove(CKernView&, const CLPoint* point, WPARAM) override { return Note("MouseMove", point); }
    int CancelCommand(CKernView&) override
    {
        // Cancelling is logged and answers 1.
        m_log.push_back("handler CancelCommand");
        return 1;
    }
    bool IsBusy() const override { return m_busy; }

private:
    // Logs the event with its device point and answers 0.
    int Note(const char* what, const CLPoint* point)
    {
        m_log.push_back(std::string("handler ") + what + " " + PointText(point->X(), point->Y()));
        return 0;
    }
    EventLog& m_log;
    bool m_busy;
};

// A markup tool that writes down what reaches it; the page points of its
// double clicks are kept.
class CLoggingTool : public CMouseTool
{
public:
    // Writes "tool ..." entries to the shared log without points, since the controller works in
    // page points.
    explicit CLoggingTool(EventLog& log) : m_log(log) {}

    void OnLButtonDown(CCanvas& canvas, const CDPoint& point) override { Note("LButtonDown", canvas, point); }
    void OnLButtonUp(CCanvas& canvas, const CDPoint& point) override { Note("LButtonUp", canvas, point); }
    void OnMouseMove(CCanvas& canvas, const CDPoint& point) override { Note("MouseMove", canvas, point); }
    void OnLButtonDblClk(CCanvas& canvas, const CDPoint& point) override
    {
        // Keeps the page point of each double click, so a test can compare it with the point it
        // meant.
        doubleClicks.push_back(point);
        Note("LButtonDblClk", canvas, point);
    }
    void OnKeyDown(CCanvas&, int key) override { m_log.push_back("tool KeyDown " + std::to_string(key)); }
    void OnChar(CCanvas&, unsigned int character) override
    {
        m_log.push_back("tool Char " + std::to_string(character));
    }
    // Set by the test; the view leaves navigation keys to a tool that takes characters.
    bool WantsChars() const override { return wantsChars; }

    bool wantsChars = false;
    std::vector<CDPoint> doubleClicks;

private:
    void Note(const char* what, CCanvas&, const CDPoint&) { m_log.push_back(std::string("tool ") + what); }
    EventLog& m_log;
};

class KernViewInputTest : public KernViewTest
{
protected:
    // The document attached with no tool selected: the control does not let
    // the markup side select its default tool.
    void OpenUnselected(int pages = 1)
    {
        ASSERT_EQ(OpenView(WriteDocument("pages.ktd", Pages(pages))), 1);
        control.view = nullptr;
        Paint();
        // The control gets its view back only after the attaching paint, and the attach must have
        // worked with no tool selected.
        control.view = m_view.get();
        ASSERT_TRUE(m_view->IsAttached()) << m_view->GetErrorText();
        ASSERT_FALSE(m_view->IsToolSelected());
    }

    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam = 0)
    {
        // SendMessageA runs the view's window procedure at once and returns its result.
        return SendMessageA(m_view->m_hWnd, message, wParam, lParam);
    }

    // MAKELPARAM puts x in the low word and y in the high word; the flags travel in wParam, as
    // mouse messages carry them.
    void Mouse(UINT message, int x, int y, WPARAM flags = 0) { Send(message, flags, MAKELPARAM(x, y)); }

    // The items of the last menu tracked, by id: its MFS_* state.
    std::map<UINT, UINT> LastMenuStates() const
    {
        // Separators carry no id and are left out. Keying by id lets a test look up one command's
        // state with at.
        std::map<UINT, UINT> states;
        for (const StandInMenuItemState& item : StandInTrackedMenus().back().items)
            if (!item.separator)
                states[item.id] = item.state;
        return states;
    }

    // Shares the fixture's log, so tool and handler entries interleave in one list.
    CLoggingTool tool{log};
};

TEST_F(KernViewInputTest, TheMouseGoesToTheHandlerUntilAToolIsSelectedThenToTheController)
{
    OpenUnselected();
    m_view->assignMouseHandler(std::make_unique<CLoggingHandler>(log));
    // The last event's negative coordinates are stored as 16-bit values, -5 as 0xFFFB, and must
    // come back as -5.
    const struct
    {
        UINT message;
        int x, y;
        const char* what;
    } events[] = {
        {WM_LBUTTONDOWN, 30, 40, "LButtonDown 30,40"},
        {WM_MOUSEMOVE, 35, 45, "MouseMove 35,45"},
        {WM_LBUTTONUP, 36, 46, "LButtonUp 36,46"},
        {WM_LBUTTONDBLCLK, 36, 46, "LButtonDblClk 36,46"},
        // The coordinates are signed 16-bit values.
        {WM_MOUSEMOVE, -5, -7, "MouseMove -5,-7"},
    };
    // The first pass runs with no tool, so events reach the handler. The second selects the
    // logging tool, and the same events must reach only it.
    for (const char* receiver : {"handler ", "tool "})
    {
        if (std::string(receiver) == "tool ")
            m_view->SetControllerTool(&tool);
        log.clear();
        for (const auto& e : events)
            Mouse(e.message, e.x, e.y, e.message == WM_MOUSEMOVE ? 0 : MK_LBUTTON);
        // The controller takes the point as a page point.
        std::vector<std::string> expected;
        for (const auto& e : events)
        {
            const std::string what = e.what;
            // Tool entries carry no point, so only the event name before the space is expected.
            expected.push_back(receiver +
                               (std::string(receiver) == "tool " ? what.substr(0, what.find(' ')) : what));
        }
        EXPECT_EQ(Matching(log, receiver), expected) << receiver;
        // Nothing reached the other receiver in either pass.
        EXPECT_EQ(Matching(log, std::string(receiver) == "tool " ? "handler" : "tool").size(), 0u)
            << receiver;
    }
    EXPECT_EQ(GetFocus(), m_view->m_hWnd) << "a press takes the focus";
}

TEST_F(KernViewInputTest, AKeyRaisesKeyPressWithItsVirtualKeyAndEachCharacterAgain)
{
    OpenUnselected();
    m_view->SetControllerTool(&tool);
    // WM_CHAR repeats its character by the repeat count in lParam's low word, so MAKELPARAM(2,
    // 0xFFFF) gives 2 repeats. A character 0 or a count of 0 raises nothing.
    const struct
    {
        const char* what;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        std::vector<std::string> expected;
    } cases[] = {
        {"a key", WM_KEYDOWN, 'A', 1, {"tool KeyDown 65", "KeyPress 65"}},
        {"a character", WM_CHAR, 'a', 1, {"tool Char 97", "KeyPress 97"}},
        {"a character repeated three times",
         WM_CHAR,
         'b',
         3,
         {"tool Char 98", "KeyPress 98", "tool Char 98", "KeyPress 98", "tool Char 98", "KeyPress 98"}},
        {"character 0", WM_CHAR, 0, 1, {}},
        {"character 0 repeated", WM_CHAR, 0, 4, {}},
        {"a repeat count of 0", WM_CHAR, 'c', 0, {}},
        {"the repeat count is the low word only",
         WM_CHAR,
         'd',
         MAKELPARAM(2, 0xFFFF),
         {"tool Char 100", "KeyPress 100", "tool Char 100", "KeyPress 100"}},
    };
    for (const auto& c : cases)
    {
        log.clear();
        // Both key messages answer 0, as handled.
        EXPECT_EQ(Send(c.message, c.wParam, c.lParam), 0) << c.what;
        std::vector<std::string> got;
        // Only tool and KeyPress entries are compared; anything else the view logs is ignored.
        for (const std::string& entry : log)
            if (entry.rfind("tool", 0) == 0 || entry.rfind("KeyPress", 0) == 0)
                got.push_back(entry);
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST_F(KernViewInputTest, ATypedKeyActsOnceThroughTheMessageLoop)
{
    OpenUnselected();
    m_view->SetControllerTool(&tool);
    // The focus is set and the queue drained first, so only the key's own messages are pumped
    // below.
    SetFocus(m_view->m_hWnd);
    StandInPumpUntilIdle();
    log.clear();
    // TranslateMessage adds a WM_CHAR to the posted WM_KEYDOWN, so 'Q' gives key 81 and then
    // character 113, each with one KeyPress.
    StandInKeyDown('Q');
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
    {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    // Releasing the key and draining the queue must add no further KeyPress.
    StandInKeyUp('Q');
    StandInPumpUntilIdle();
    EXPECT_THAT(Matching(log, "KeyPress"), ElementsAre("KeyPress 81", "KeyPress 113"));
    EXPECT_THAT(Matching(log, "tool"), ElementsAre("tool KeyDown 81", "tool Char 113"));
}

class KernViewKeyTableTest : public KernViewInputTest
{
protected:
    // Page 2 of 3, zoomed in twice from the extents: every key can act.
    void Settle()
    {
        // A page change waits for its paint.
        Paint();
        // AttachPage runs only when the view is not already on page 2; the paints around it let
        // the page change finish.
        if (m_view->GetCurrentPage() != 2)
            m_view->AttachPage(2);
        Paint();
        // Extents followed by two zoom-ins leave room to scroll every way and to zoom both in and
        // out.
        m_view->ZoomExtents();
        m_view->ZoomIn();
        m_view->ZoomIn();
        // Zoom extents selected the control's default tool.
        m_view->SetControllerTool(&tool);
        Paint();
    }
};

TEST_F(KernViewKeyTableTest, EachKeyMakesTheKernelCallsOfItsViewCommand)
{
    OpenUnselected(3);
    m_view->SetControllerTool(&tool);
    // The zoom commands leave the logging tool in place.
    control.view = nullptr;
    // Each key, with or without Shift, is paired with the view command it stands for. Shift turns
    // the arrows from line scrolls into page scrolls, while 6 and 8 act the same with it.
    const struct
    {
        const char* what;
        int key;
        bool shift;
        std::function<void()> command;
    } cases[] = {
        {"Page Up", VK_PRIOR, false, [&] { m_view->PrevPage(); }},
        {"Page Down", VK_NEXT, false, [&] { m_view->NextPage(); }},
        {"End", VK_END, false, [&] { m_view->LastPage(); }},
        {"Home", VK_HOME, false, [&] { m_view->FirstPage(); }},
        {"Left", VK_LEFT, false, [&] { m_view->HScroll(SB_LINELEFT, 0); }},
        {"Shift Left", VK_LEFT, true, [&] { m_view->HScroll(SB_PAGELEFT, 0); }},
        {"Up", VK_UP, false, [&] { m_view->VScroll(SB_LINEUP, 0); }},
        {"Shift Up", VK_UP, true, [&] { m_view->VScroll(SB_PAGEUP, 0); }},
        {"Right", VK_RIGHT, false, [&] { m_view->HScroll(SB_LINERIGHT, 0); }},
        {"Shift Right", VK_RIGHT, true, [&] { m_view->HScroll(SB_PAGERIGHT, 0); }},
        {"Down", VK_DOWN, false, [&] { m_view->VScroll(SB_LINEDOWN, 0); }},
        {"Shift Down", VK_DOWN, true, [&] { m_view->VScroll(SB_PAGEDOWN, 0); }},
        {"6", '6', false, [&] { m_view->ZoomWidth(); }},
        {"Shift 6", '6', true, [&] { m_view->ZoomWidth(); }},
        {"8", '8', false, [&] { m_view->ZoomExtents(); }},
        {"Shift 8", '8', true, [&] { m_view->ZoomExtents(); }},
        {"pad *", VK_MULTIPLY, false, [&] { m_view->ZoomExtents(); }},
        {"pad +", VK_ADD, false, [&] { m_view->ZoomIn(); }},
        {"pad -", VK_SUBTRACT, false, [&] { m_view->ZoomOut(); }},
        {"=", VK_OEM_PLUS, false, [&] { m_view->ZoomIn(); }},
        {"-", VK_OEM_MINUS, false, [&] { m_view->ZoomOut(); }},
    };
    for (const auto& c : cases)
    {
        // Shift is held through the settling, the command and the key, and released before the
        // checks.
        StandInSetKeyState(VK_SHIFT, c.shift);
        Settle();
        // The command and the key each start from a freshly settled view, so their kernel calls
        // can be compared.
        const auto byCommand = CallsOf(c.command);
        Settle();
        log.clear();
        const auto byKey = CallsOf([&] { Send(WM_KEYDOWN, static_cast<WPARAM>(c.key)); });
        StandInSetKeyState(VK_SHIFT, false);
        // The command must make calls, or two equal empty lists would prove nothing.
        EXPECT_FALSE(byCommand.empty()) << c.what;
        EXPECT_EQ(byKey, byCommand) << c.what;
        // The key still raises KeyPress and reaches the tool.
        EXPECT_THAT(log, testing::Contains("KeyPress " + std::to_string(c.key))) << c.what;
        EXPECT_THAT(log, testing::Contains("tool KeyDown " + std::to_string(c.key))) << c.what;
    }
}

TEST_F(KernViewKeyTableTest, WhileATextIsTypedItsToolAloneTakesTheNavigationKeys)
{
    OpenUnselected(3);
    // The tool takes characters, as while a text is being typed.
    tool.wantsChars = true;
    m_view->SetControllerTool(&tool);
    // With the handler in place, Escape would log a CancelCommand if it went past the tool.
    m_view->assignMouseHandler(std::make_unique<CLoggingHandler>(log));
    for (int key : {VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN, VK_PRIOR, VK_NEXT, VK_HOME, VK_END, VK_ADD,
                    VK_SUBTRACT, VK_OEM_PLUS, VK_OEM_MINUS, VK_ESCAPE, VK_F1, int('6'), int('8')})
    {
        Settle();
        StandInClearShellRequests();
        log.clear();
        const auto calls = CallsOf([&] { Send(WM_KEYDOWN, static_cast<WPARAM>(key)); });
        // None of the paging, panning or zooming calls may happen.
        for (const char* moving : {"vui_attachPageNumber", "vui_pan_clip_size", "vui_zoom_in", "vui_zoom_out",
                                   "vui_zoom_extents", "vui_zoom_width"})
            EXPECT_EQ(CountOf(calls, moving), 0) << key << " " << moving;
        // Exactly two entries, so the handler saw nothing, not even on Escape.
        EXPECT_THAT(log,
                    ElementsAre("tool KeyDown " + std::to_string(key), "KeyPress " + std::to_string(key)))
            << key;
        // F1 does not reach the help viewer here.
        EXPECT_TRUE(StandInShellRequests().empty()) << key;
    }
}

TEST_F(KernViewInputTest, EscCancelsTheHandlersCommandWhateverTakesTheMouse)
{
    OpenUnselected();
    m_view->assignMouseHandler(std::make_unique<CLoggingHandler>(log));
    // Escape is sent once with only the handler and once after a tool is selected, and both reach
    // the handler.
    Send(WM_KEYDOWN, VK_ESCAPE);
    m_view->SetControllerTool(&tool);
    Send(WM_KEYDOWN, VK_ESCAPE);
    EXPECT_EQ(Count(log, "handler CancelCommand"), 2);
}

TEST_F(KernViewInputTest, F1HandsTheHelpFileBesideTheIniToTheHelpViewer)
{
    OpenUnselected();
    StandInClearShellRequests();
    Send(WM_KEYDOWN, VK_F1);
    std::string ini;
    // The ini's drive and folder, where the help file must lie.
    CKern::GetIniPath(ini);
    char drive[kDriveBytes] = {};
    char directory[kDirBytes] = {};
    SplitPathEx(ini.c_str(), drive, directory, nullptr, nullptr);
    const auto requests = StandInShellRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].owner, control.window);
    EXPECT_EQ(requests[0].operation, "open");
    EXPECT_EQ(requests[0].file, "HH.EXE");
    // The help file's path is the parameter, opened with HH.EXE and owned by the control's window.
    EXPECT_EQ(requests[0].parameters, std::string(drive) + directory + "KeplanX.CHM");
    EXPECT_EQ(requests[0].directory, "");
    EXPECT_EQ(requests[0].showCommand, SW_SHOWNORMAL);
    EXPECT_THAT(log, testing::Contains("KeyPress " + std::to_string(VK_F1)));
}

// ---- The right button ----

TEST_F(KernViewInputTest, ARightClickDuringAZoomDragEndsTheDragThenOpensTheMenu)
{
    // Opening unselected leaves the default mouse handler, for which a press and drag is a zoom
    // drag.
    OpenUnselected();
    const size_t menusBefore = StandInTrackedMenus().size();
    // Press at 100,80 and move to 160,130 with the button down, so the handler is mid-drag.
    Mouse(WM_LBUTTONDOWN, 100, 80, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, 160, 130, MK_LBUTTON);
    ASSERT_TRUE(m_view->GetMouseHandler()->IsBusy());
    const auto calls = CallsOf([&] { Mouse(WM_RBUTTONDOWN, 160, 130, MK_LBUTTON | MK_RBUTTON); });
    ASSERT_EQ(CountOf(calls, "vui_zoompan_end"), 1);
    // The only zoom comes from ending the drag: one vui_zoompan_end and no vui_set_clip.
    EXPECT_EQ(CountOf(calls, "vui_zoompan_end") + CountOf(calls, "vui_set_clip"), 1)
        << "the drag's end zooms; nothing else does";
    EXPECT_TRUE(m_view->IsDirty()) << "the zoom repaints";
    EXPECT_FALSE(m_view->GetMouseHandler()->IsBusy());
    ASSERT_EQ(StandInTrackedMenus().size(), menusBefore + 1);
    EXPECT_EQ(StandInTrackedMenus().back().owner, m_view->m_hWnd);
    EXPECT_EQ(StandInTrackedMenus().back().flags & TPM_RIGHTBUTTON, UINT(TPM_RIGHTBUTTON));
    // The menu opens at the click point converted to screen coordinates.
    POINT screen = {160, 130};
    ClientToScreen(m_view->m_hWnd, &screen);
    EXPECT_EQ(StandInTrackedMenus().back().point.x, screen.x);
    EXPECT_EQ(StandInTrackedMenus().back().point.y, screen.y);
}

TEST_F(KernViewInputTest, ABusyHandlerGetsNoMenu)
{
    OpenUnselected();
    m_view->assignMouseHandler(std::make_unique<CLoggingHandler>(log, true));
    const size_t menusBefore = StandInTrackedMenus().size();
    // The right press first runs the left button-up handling at its point. The handler then still
    // reports busy, so no menu is tracked.
    Mouse(WM_RBUTTONDOWN, 20, 20, MK_RBUTTON);
    EXPECT_EQ(StandInTrackedMenus().size(), menusBefore);
    EXPECT_THAT(log, testing::Contains("handler LButtonUp 20,20")) << "the button-up handling runs first";
}

TEST_F(KernViewInputTest, AfterTheUserClosedTheToolBarTheRightButtonBringsItBack)
{
    OpenUnselected();
    // When the user has closed the tool bar and bars are enabled, the right press recreates it
    // instead of opening the menu. It also recreates the markup tool bar when an editable markup
    // is open. A shown tool bar, or bars switched off, give the menu.
    const struct
    {
        const char* what;
        bool toolbarEnabled;
        bool hasToolBar;
        bool editable;
        std::vector<std::string> bars;
        bool menu;
    } cases[] = {
        {"closed, enabled", true, false, false, {"CreateToolBar"}, false},
        {"closed, enabled, an editable markup open",
         true,
         false,
         true,
         {"CreateToolBar", "CreateMarkupToolBar"},
         false},
        {"shown", true, true, true, {}, true},
        {"switched off", false, false, true, {}, true},
    };
    for (const auto& c : cases)
    {
        if (c.editable)
            AddMarkupRectangle(CDRect(CDPoint(0.1, 0.1), CDPoint(0.2, 0.2)), CVColor(255, 0, 0), false);
        control.toolbarEnabled = c.toolbarEnabled;
        control.hasToolBar = c.hasToolBar;
        const size_t menusBefore = StandInTrackedMenus().size();
        log.clear();
        Mouse(WM_RBUTTONDOWN, 20, 20, MK_RBUTTON);
        std::vector<std::string> bars;
        // Only log entries naming a tool bar are compared.
        for (const std::string& entry : log)
            if (entry.find("ToolBar") != std::string::npos)
                bars.push_back(entry);
        EXPECT_EQ(bars, c.bars) << c.what;
        EXPECT_EQ(StandInTrackedMenus().size(), menusBefore + (c.menu ? 1 : 0)) << c.what;
    }
}

TEST_F(KernViewInputTest, ThePageItemsAreGreyedByThePagesAroundTheCurrentOne)
{
    // The first page greys Previous and the last greys Next, so a single page greys both; the zoom
    // items are never greyed.
    const struct
    {
        int pages;
        int page;
        bool previous;
        bool next;
    } cases[] = {
        {1, 1, false, false},
        {3, 1, false, true},
        {3, 2, true, true},
        {3, 3, true, false},
    };
    for (const auto& c : cases)
    {
        // Each case opens a fresh view with its own page count.
        OpenUnselected(c.pages);
        if (c.page != 1)
        {
            m_view->AttachPage(c.page);
            Paint();
        }
        Mouse(WM_RBUTTONDOWN, 20, 20, MK_RBUTTON);
        const auto states = LastMenuStates();
        const std::string what = std::to_string(c.page) + " of " + std::to_string(c.pages);
        EXPECT_EQ(Greyed(states.at(ID_PREVIOUS_PAGE)), !c.previous) << what;
        EXPECT_EQ(Greyed(states.at(ID_NEXT_PAGE)), !c.next) << what;
        for (UINT other : {ID_ZOOM_EXTENTS, ID_ZOOM_WIDTH, ID_ZOOM_IN, ID_ZOOM_OUT})
            EXPECT_FALSE(Greyed(states.at(other))) << what << " " << other;
    }
}

TEST_F(KernViewInputTest, PanIsOfferedOnlyAfterZoomExtentsWithAnotherToolCurrent)
{
    OpenUnselected();
    // Pan is enabled only with the extents flag and a current tool other than pan; after a zoom-in
    // or a scroll it is greyed.
    const struct
    {
        const char* what;
        int zoomFlags;
        int tool;
        bool enabled;
    } cases[] = {
        {"extents, zoom window", CKernView::kZoomExtentsFlag, ID_ZOOM_WINDOW_TOOL, true},
        {"extents, select", CKernView::kZoomExtentsFlag, ID_SELECT_TOOL, true},
        {"extents, pan", CKernView::kZoomExtentsFlag, ID_PAN_TOOL, false},
        {"zoomed in, zoom window", CKernView::kZoomInFlag, ID_ZOOM_WINDOW_TOOL, false},
        {"scrolled, zoom window", CKernView::kScrolled, ID_ZOOM_WINDOW_TOOL, false},
    };
    for (const auto& c : cases)
    {
        m_view->SelectTool(c.tool);
        m_view->SetZoomFlags(c.zoomFlags);
        Mouse(WM_RBUTTONDOWN, 20, 20, MK_RBUTTON);
        EXPECT_EQ(Greyed(LastMenuStates().at(ID_PAN_TOOL)), !c.enabled) << c.what;
    }
}

TEST_F(KernViewInputTest, TheMenuListsTheViewCommandsThenTheCustomItems)
{
    OpenUnselected();
    // The custom ids follow the view commands in the order customItems lists them, each with its
    // text as given.
    control.customTexts = {{40001, "First"}, {40007, "Caf\xe9"}};
    control.customItems = {40001, 40007};
    Mouse(WM_RBUTTONDOWN, 20, 20, MK_RBUTTON);
    std::vector<std::string> items;
    for (const StandInMenuItemState& item : StandInTrackedMenus().back().items)
        items.push_back(item.separator ? "-" : item.text + " " + std::to_string(item.id));
    EXPECT_THAT(items,
                ElementsAre("P&an 32988", "-", "Zoom &Extent\t* 32774", "Zoom &Width\t^ 32772",
                            "Zoom &In\t+ 32778", "Zoom &Out\t- 32779", "-", "&Previous Page\tPgUp 32770",
                            "&Next Page\tPgDn 32771", "First 40001", "Caf\xe9 40007"));
}

TEST_F(KernViewInputTest, AChosenItemReachesTheViewsCommands)
{
    OpenUnselected();
    control.customTexts = {{40001, "Custom"}};
    control.customItems = {40001};
    const struct
    {
        UINT command;
        std::string call;
        std::string logged;
    } cases[] = {
        {ID_ZOOM_IN, "vui_zoom_in", ""},
        {ID_ZOOM_WIDTH, "vui_zoom_width", ""},
        {40001, "", "CustomMenuCommand 40001"},
    };
    for (const auto& c : cases)
    {
        StandInScriptMenu({StandInChoose(c.command)});
        log.clear();
        const auto calls = CallsOf(
            [&]
            {
                Mouse(WM_RBUTTONDOWN, 20, 20, MK_RBUTTON);
                // Pumping lets a chosen command that arrives as a message be handled while the
                // calls are still being collected.
                StandInPumpUntilIdle();
            });
        EXPECT_EQ(StandInTrackedMenus().back().chosen, c.command);
        if (!c.call.empty())
        {
            EXPECT_EQ(CountOf(calls, c.call), 1) << c.command;
        }
        if (!c.logged.empty())
        {
            EXPECT_THAT(log, testing::Contains(c.logged));
        }
    }
}

TEST_F(KernViewInputTest, NoTrackedMenuOutlivesItsRightClick)
{
    OpenUnselected();
    const size_t first = StandInTrackedMenus().size();
    // Fifty right clicks, each tracking one menu.
    for (int i = 0; i < 50; ++i)
        Mouse(WM_RBUTTONDOWN, 20 + i, 20, MK_RBUTTON);
    const auto& menus = StandInTrackedMenus();
    ASSERT_EQ(menus.size(), first + 50);
    // Every tracked menu handle is destroyed once its click is over.
    for (size_t i = first; i < menus.size(); ++i)
        EXPECT_FALSE(IsMenu(menus[i].menu)) << i;
}

// ---- The double click on a note ----

TEST_F(KernViewInputTest, ADoubleClickOnANoteShowsItsViewAndClicksThereAtTheSamePagePoint)
{
    OpenUnselected();
    m_view->SetControllerTool(&tool);
    // A rectangle around page point 0.6,0.6; it gets a note below.
    const CDRect bounds(CDPoint(0.55, 0.55), CDPoint(0.65, 0.65));
    CMarkupDocument* document = AddMarkupRectangle(bounds, CVColor(0, 0, 255), true);
    CVectorEntity* entity = document->GetPage(0)->Entities().front().get();
    ASSERT_NE(entity, nullptr);

    // The note keeps a view zoomed in on the upper right of the page.
    m_view->ZoomIn();
    m_view->ZoomIn();
    m_view->HScroll(SB_PAGERIGHT, 0);
    m_view->VScroll(SB_PAGEUP, 0);
    Paint();
    CEntityNote note;
    // GetViewState fills the note with the zoomed-in view and answers 1. The note goes on the
    // entity, and its clip is kept for the comparison after the double click.
    ASSERT_EQ(m_view->GetViewState(note, 1), 1);
    entity->SetNote(1, note);
    RECT noteClip = {};
    m_view->GetViewport()->GetClipSize(&noteClip);
    // Back to extents, where the double click happens.
    m_view->ZoomExtents();
    m_view->SetControllerTool(&tool);
    Paint();

    const CCanvas& extents = m_view->GetMarkupController()->CurrentCanvas(); // as the click finds it
    // The device point of 0.6,0.6 in the extents view.
    const CLPoint clicked = extents.WorldToDevice(CDPoint(0.6, 0.6));
    // The page point the click means: the middle of its pixel.
    const CDPoint target = extents.PixelRegion(clicked).BoundingRect().Centre();
    // One extents pixel's width in page units, used later to show that the note's view has smaller
    // pixels.
    const double extentsPixel = extents.PixelRegion(clicked).BoundingRect().Width();
    log.clear();
    // The control selects the view's tool again after the view changed; here
    // it leaves the logging tool in place.
    control.view = nullptr;
    Mouse(WM_LBUTTONDBLCLK, clicked.X(), clicked.Y(), MK_LBUTTON);
    // The control gets its view back once the double click has been handled.
    control.view = m_view.get();

    RECT clip = {};
    m_view->GetViewport()->GetClipSize(&clip);
    // After the double click the clip is the note's clip.
    EXPECT_EQ(clip.left, noteClip.left);
    EXPECT_EQ(clip.top, noteClip.top);
    EXPECT_EQ(clip.right, noteClip.right);
    EXPECT_EQ(clip.bottom, noteClip.bottom);
    EXPECT_FALSE(m_view->IsDirty()) << "the note's view was painted at once";
    ASSERT_EQ(tool.doubleClicks.size(), 1u);
    const CCanvas& canvas = m_view->GetMarkupController()->CurrentCanvas();
    // Where the target page point lands in the restored note view.
    const CLPoint there = canvas.WorldToDevice(target);
    EXPECT_NE(there, clicked) << "the view moved";
    // The same page point, to within a pixel of the restored view.
    const double pixel = canvas.PixelRegion(there).BoundingRect().Width();
    ASSERT_LT(pixel, extentsPixel) << "the note's view is zoomed in";
    // The tool's double click is at the target to within one pixel of the new view.
    EXPECT_NEAR(tool.doubleClicks[0].X(), target.X(), pixel);
    EXPECT_NEAR(tool.doubleClicks[0].Y(), target.Y(), pixel);
}

TEST_F(KernViewInputTest, ADoubleClickBesideANoteLeavesTheView)
{
    OpenUnselected();
    m_view->SetControllerTool(&tool);
    CMarkupDocument* document =
        AddMarkupRectangle(CDRect(CDPoint(0.55, 0.55), CDPoint(0.65, 0.65)), CVColor(0, 0, 255), true);
    CEntityNote note;
    m_view->ZoomIn();
    m_view->GetViewState(note, 1);
    document->GetPage(0)->Entities().front().get()->SetNote(1, note);
    m_view->ZoomExtents();
    m_view->SetControllerTool(&tool);
    Paint();
    log.clear();
    RECT before = {};
    m_view->GetViewport()->GetClipSize(&before);
    // Device point 5,5 lies outside the note's rectangle. The clip stays, no vui_set_clip is made,
    // and the tool gets the double click as usual.
    const auto calls = CallsOf([&] { Mouse(WM_LBUTTONDBLCLK, 5, 5, MK_LBUTTON); });
    RECT after = {};
    m_view->GetViewport()->GetClipSize(&after);
    EXPECT_TRUE(EqualRect(&before, &after));
    EXPECT_EQ(CountOf(calls, "vui_set_clip"), 0);
    EXPECT_THAT(Matching(log, "tool"), ElementsAre("tool LButtonDblClk"));
}

} // namespace
