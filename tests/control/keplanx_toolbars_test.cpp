// The control's tool bars as a container's user meets them: which buttons
// the top bar shows for a document, its pop-ups, background colour and tool
// tips; the markup bar's buttons and tool group; ItemClicked cancelling a
// command; a bar taken away while it handles its own command; and, at the
// control, the view's right button and pop-up menu with the custom items.

#include "keplanx_test_support.h"

#include <commctrl.h>
#include <commdlg.h>
#include <standin.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

namespace keplanxtest
{
namespace
{

using testing::ElementsAre;

// Command ids of the top bar's buttons. Commands, State and Click find buttons by these ids, so an
// id with no button gives State -1, and Click finds no rectangle to aim at.
constexpr int kClose = 32798;
constexpr int kRedlineFile = 32821;
constexpr int kPrint = 32835;
constexpr int kZoomExtents = 32791;
constexpr int kZoomWindow = 32815;
constexpr int kZoomWidth = 32792;
constexpr int kZoomIn = 32793;
constexpr int kZoomOut = 32794;
constexpr int kPan = 32988;
constexpr int kMonochrome = 32795;
constexpr int kColor = 32781;
constexpr int kRasterMode = 32801;
constexpr int kBackground = 32799;
constexpr int kDrawingLayers = 32782;
constexpr int kRotate = 32780;
constexpr int kFirstPage = 32787;
constexpr int kLastPage = 32790;

// Command ids of the markup bar's buttons that the tests name; its other buttons appear only by
// number in the order check.
constexpr int kMarkupLayers = 32832;
constexpr int kSelect = 32803;
constexpr int kLine = 32808;
constexpr int kEllipse = 32805;
constexpr int kText = 32813;
constexpr int kUndo = 32814;
constexpr int kFont = 32987;

// The markup-file pop-up's items.
constexpr int kNew = 32828;
constexpr int kOpen = 32823;
constexpr int kSave = 32824;
constexpr int kSaveAs = 32825;
constexpr int kCloseMarkup = 32826;
constexpr int kReview = 32827;
constexpr int kVisibleLayers = 32829;

// Each test gets a control created in SetUp and a sink that records every ItemClicked. Tests steer
// that sink through cancel and onClick, and read its record in clicked.
class KeplanXToolBars : public KeplanXTest
{
public:
    void SetUp() override
    {
        KeplanXTest::SetUp();
        // A fatal failure here stops SetUp, and gtest then skips the test body, so no test runs
        // against a control that failed to be created.
        ASSERT_EQ(Create(), S_OK);
        // IDispatch passes arguments in reverse, so rgvarg[1] holds the command (the first
        // argument) and rgvarg[0] holds a by-reference long (the second). Storing 1 through plVal
        // tells the control to drop the command.
        ASSERT_EQ(host.OnEvent(u"ItemClicked",
                               [this](DISPPARAMS* params)
                               {
                                   // The command is recorded before onClick runs, so a handler
                                   // that takes the bar away still leaves its command in clicked.
                                   clicked.push_back(params->rgvarg[1].lVal);
                                   if (onClick)
                                       onClick(params->rgvarg[1].lVal);
                                   // Only the low 16 bits are looked up, so cancel holds bare
                                   // command ids. For example, 0x0001801E & 0xFFFF is 0x801E,
                                   // which is 32798 (kClose).
                                   if (cancel.count(params->rgvarg[1].lVal & 0xFFFF))
                                       *params->rgvarg[0].plVal = 1;
                               }),
                  S_OK);
    }

    // A fatal assertion in this void helper returns only from Show, so the calling test goes on
    // after a failure here.
    void Show(const std::string& text)
    {
        // The text is written as sheet.ktd and FileName is pointed at it. The pump lets the load
        // and the view's creation finish before ViewWindow is checked.
        ASSERT_EQ(PutFileName(WriteDocument("sheet.ktd", text)), S_OK);
        Pump();
        ASSERT_NE(ViewWindow(), nullptr);
    }

    // The commands of a bar in order, 0 for a separator.
    static std::vector<int> Commands(HWND band)
    {
        // TB_BUTTONCOUNT and then TB_GETBUTTON for each index give the buttons in bar order,
        // hidden ones included. This is why the expected lists hold buttons whose state is
        // TBSTATE_HIDDEN. Separators come back with idCommand 0.
        std::vector<int> commands;
        // All toolbar messages go to the window that Buttons returns for the band, not to the band
        // itself.
        HWND bar = Buttons(band);
        const int count = static_cast<int>(SendMessageA(bar, TB_BUTTONCOUNT, 0, 0));
        for (int i = 0; i < count; ++i)
        {
            TBBUTTON button = {};
            SendMessageA(bar, TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&button));
            commands.push_back(button.idCommand);
        }
        return commands;
    }
    // TB_GETSTATE: the state of the command's button, -1 without one.
    static int State(HWND band, int command)
    {
        // Tests compare this value whole against TBSTATE_ENABLED or TBSTATE_HIDDEN, so any extra
        // state bit fails those checks.
        return static_cast<int>(SendMessageA(Buttons(band), TB_GETSTATE, static_cast<WPARAM>(command), 0));
    }
    // A command with no button gives -1, which has every bit set, so Checked reports true for it.
    static bool Checked(HWND band, int command) { return (State(band, command) & TBSTATE_CHECKED) != 0; }

    // A click on the button as the user makes it.
    static void Click(HWND band, int command)
    {
        HWND bar = Buttons(band);
        // TB_COMMANDTOINDEX maps the id to the button's position; the rectangle is looked up by
        // that position, not by the id.
        const LRESULT index = SendMessageA(bar, TB_COMMANDTOINDEX, static_cast<WPARAM>(command), 0);
        RECT item = {};
        SendMessageA(bar, TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
        // The press lands at the centre of the button. For example, a rectangle from 23 to 46
        // across and 0 to 22 down gives (34, 11).
        const int x = (item.left + item.right) / 2;
        const int y = (item.top + item.bottom) / 2;
        StandInMouseEventAt(bar, WM_LBUTTONDOWN, x, y);
        StandInMouseEventAt(bar, WM_LBUTTONUP, x, y);
        // The pump runs whatever the press and release set off, such as the bar's command,
        // ItemClicked or a pop-up, before the test checks the result.
        Pump();
    }
    // A command reaching the band as a chosen menu item does.
    static void Command(HWND band, int command)
    {
        // The message is sent, not posted, so the band handles it before Command returns. The high
        // word of wParam is 0, as for a menu choice.
        SendMessageA(band, WM_COMMAND, static_cast<WPARAM>(command), 0);
    }

    // The items of the last menu tracked: id and whether greyed, checked.
    static std::map<UINT, UINT> LastMenu()
    {
        // Reads the most recent tracked menu, skipping separators. The map is keyed by id, so at()
        // throws for an id that is absent, and gtest counts that as a failure.
        std::map<UINT, UINT> states;
        for (const StandInMenuItemState& item : StandInTrackedMenus().back().items)
            if (!item.separator)
                states[item.id] = item.state;
        return states;
    }
    static bool Greyed(UINT state) { return (state & MFS_GRAYED) != 0; }

    // The view window's pixel.
    COLORREF ViewPixel(int x, int y) { return StandInWindowPixel(ViewWindow(), x, y); }

    // Every command that ItemClicked reported, in order. Each test starts with an empty record
    // because each gets a fresh fixture.
    std::vector<LONG> clicked;
    // Command ids whose ItemClicked the sink cancels by setting the by-reference flag to 1.
    std::set<LONG> cancel;
    // An optional hook run on each ItemClicked after the command is recorded; an empty function
    // means no hook.
    std::function<void(LONG)> onClick;
};

// ---- The top bar ----

TEST_F(KeplanXToolBars, TheTopBarShowsTheButtonsOfTheDocument)
{
    // The full button list for a document of more than one page, with 0 at each separator.
    const std::vector<int> all = {kClose,
                                  kRedlineFile,
                                  kPrint,
                                  0,
                                  kZoomExtents,
                                  kZoomWindow,
                                  kZoomWidth,
                                  kZoomIn,
                                  kZoomOut,
                                  kPan,
                                  0,
                                  kMonochrome,
                                  kColor,
                                  kRasterMode,
                                  kBackground,
                                  kDrawingLayers,
                                  kRotate,
                                  0,
                                  0,
                                  kFirstPage,
                                  32788,
                                  32789,
                                  kLastPage,
                                  0};
    // Drops the last five entries: kFirstPage, 32788, 32789, kLastPage and the trailing separator.
    // The list then ends kRotate, 0, 0.
    const std::vector<int> onePage(all.begin(), all.end() - 5);

    // No document: every button but Close indeterminate, no page, colour,
    // raster or layer buttons, and no Redline File.
    HWND bar = TopBar();
    // TopBar is read before any FileName is set, so these checks cover the bar with no document
    // loaded.
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(Commands(bar), onePage);
    EXPECT_EQ(State(bar, kClose), TBSTATE_ENABLED);
    // The check bit is masked off, so a checked button still passes; only the indeterminate bit
    // may be left.
    for (int command : {kPrint, kZoomExtents, kZoomWidth, kZoomIn, kZoomOut, kPan, kBackground, kRotate})
        EXPECT_EQ(State(bar, command) & ~TBSTATE_CHECKED, TBSTATE_INDETERMINATE) << command;
    for (int command : {kRedlineFile, kMonochrome, kColor, kRasterMode, kDrawingLayers})
        EXPECT_EQ(State(bar, command), TBSTATE_HIDDEN) << command;
    // The page buttons are not merely hidden here; they have no button at all, so TB_GETSTATE
    // gives -1.
    for (int command : {kFirstPage, kLastPage})
        EXPECT_EQ(State(bar, command), -1) << command;
    // Zoom Window is pressed even when there is no document.
    EXPECT_TRUE(Checked(bar, kZoomWindow));

    // Each case gives the MarkupEnabled value, the expected button order, the buttons whose state
    // must be exactly enabled, and those that must be exactly hidden.
    const struct
    {
        const char* what;
        std::string document;
        LONG markupEnabled;
        std::vector<int> commands;
        std::vector<int> shown;
        std::vector<int> hidden;
    } cases[] = {
        {"one vector page",
         Document(1),
         1,
         onePage,
         {kRedlineFile, kMonochrome, kDrawingLayers},
         {kColor, kRasterMode}},
        {"two vector pages",
         Document(2),
         1,
         all,
         {kMonochrome, kFirstPage, kLastPage},
         {kColor, kRasterMode}},
        {"a raster page", Document(0, 1), 1, onePage, {kRasterMode}, {kMonochrome, kColor, kDrawingLayers}},
        {"markups off", Document(1), 0, onePage, {kMonochrome}, {kRedlineFile}},
        {"two layers",
         "ktd 1\npaper 0 0 4 3\nresolution 100\npage\nimage vector\nline 0 0 4 3\n"
         "layer walls\nline 0 0 4 2\n",
         1,
         onePage,
         {kDrawingLayers},
         {}},
    };
    // All cases run on one control; each Show replaces the previous document.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // MarkupEnabled is set before Show, so the value is in place when the next document loads.
        // Case "markups off" expects Redline File hidden.
        Put(DISPID_KX_MARKUPENABLED, Long(c.markupEnabled));
        Show(c.document);
        // The bar is fetched again rather than reusing the earlier handle, since it is checked
        // after each new document.
        bar = TopBar();
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(Commands(bar), c.commands);
        for (int command : c.shown)
            EXPECT_EQ(State(bar, command), TBSTATE_ENABLED) << command;
        for (int command : c.hidden)
            EXPECT_EQ(State(bar, command), TBSTATE_HIDDEN) << command;
        // Print is enabled for every document in the table.
        EXPECT_EQ(State(bar, kPrint), TBSTATE_ENABLED);
    }
}

TEST_F(KeplanXToolBars, MonochromeAndColorTakeTurns)
{
    // Monochrome and Color take one place in turn: each click hides the clicked button and shows
    // the other, and both clicks reach ItemClicked.
    Show(Document(1));
    HWND bar = TopBar();
    Click(bar, kMonochrome);
    EXPECT_EQ(State(bar, kMonochrome), TBSTATE_HIDDEN);
    EXPECT_EQ(State(bar, kColor), TBSTATE_ENABLED);
    Click(bar, kColor);
    EXPECT_EQ(State(bar, kMonochrome), TBSTATE_ENABLED);
    EXPECT_EQ(State(bar, kColor), TBSTATE_HIDDEN);
    EXPECT_THAT(clicked, ElementsAre(kMonochrome, kColor));
}

TEST_F(KeplanXToolBars, TheBackgroundButtonGoesBlackGreyWhite)
{
    Show(Document(1));
    // The first value is read before any click, so the sequence checks the start value as well as
    // each step.
    std::vector<LONG> colours = {GetLong(DISPID_KX_BACKCOLOR)};
    for (int i = 0; i < 3; ++i)
    {
        Click(TopBar(), kBackground);
        colours.push_back(GetLong(DISPID_KX_BACKCOLOR));
    }
    // Each click moves white to black to grey (0xC0C0C0), and the third click wraps back to white.
    EXPECT_THAT(colours, ElementsAre(0xFFFFFF, 0x000000, 0xC0C0C0, 0xFFFFFF));
}

TEST_F(KeplanXToolBars, ThePageAndZoomButtonsActOnTheView)
{
    // With three pages, Last Page must give page 3 and First Page page 1.
    Show(Document(3));
    Click(TopBar(), kLastPage);
    EXPECT_EQ(GetLong(DISPID_KX_CURRENTPAGE), 3);
    Click(TopBar(), kFirstPage);
    EXPECT_EQ(GetLong(DISPID_KX_CURRENTPAGE), 1);
    // Kernel calls are recorded from here, so KernelCalls counts only the calls made by the zoom
    // and rotate clicks, each expected exactly once.
    StandInKernelRecordCalls(1);
    Click(TopBar(), kZoomIn);
    Click(TopBar(), kRotate);
    EXPECT_EQ(KernelCalls("vui_zoom_in("), 1);
    EXPECT_EQ(KernelCalls("vui_set_orient_next("), 1);
    // Recording is switched off again once the counts are taken.
    StandInKernelRecordCalls(0);
}

TEST_F(KeplanXToolBars, TheRedlineFileMenuGreysByTheMarkupState)
{
    Show(Document(1));
    // The cases build on each other: each before() runs on the markup state left by the previous
    // one, so their order matters.
    const struct
    {
        const char* what;
        std::function<void()> before;
        std::vector<int> greyed;
    } cases[] = {
        {"no markup", [] {}, {kSave, kSaveAs, kCloseMarkup, kVisibleLayers}},
        {"a new markup",
         [&]
         {
             // NewMarkup with layer "Checks" and an empty author opens an editable markup, so New
             // and Open become greyed.
             Bstr layer("Checks");
             Bstr author("");
             ASSERT_EQ(Control()->NewMarkup(layer, author), S_OK);
             Pump();
         },
         {kNew, kOpen, kSave}},
        {"the markup edited",
         [&]
         {
             // A rectangle dragged from (150, 50) to (250, 70) edits the markup; after the edit
             // only New and Open stay greyed.
             ASSERT_EQ(Control()->RectangleTool(), S_OK);
             HWND view = ViewWindow();
             SendMessageA(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(150, 50));
             SendMessageA(view, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(250, 70));
             SendMessageA(view, WM_LBUTTONUP, 0, MAKELPARAM(250, 70));
             Pump();
         },
         {kNew, kOpen}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.before();
        Click(TopBar(), kRedlineFile);
        ASSERT_FALSE(StandInTrackedMenus().empty());
        // The menu belongs to the top bar's button window, the same window Click pressed.
        EXPECT_EQ(StandInTrackedMenus().back().owner, Buttons(TopBar()));
        std::vector<int> greyed;
        for (const auto& [id, state] : LastMenu())
            if (Greyed(state))
                greyed.push_back(static_cast<int>(id));
        // Both lists are sorted, so the order of items in the menu does not affect the comparison.
        std::sort(greyed.begin(), greyed.end());
        std::vector<int> expected = c.greyed;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(greyed, expected);
        // Review is never greyed in any of the three states.
        EXPECT_FALSE(Greyed(LastMenu().at(kReview)));
    }
}

TEST_F(KeplanXToolBars, TheRasterMenuChecksTheModeAndSetsTheChosenOne)
{
    Show(Document(0, 1));
    const struct
    {
        UINT choose;
        // Each step chooses an item from the menu the click brings up. The item checked in that
        // menu is the one chosen in the step before.
        int checkedNext;
    } steps[] = {{32802, 32802}, {32776, 32776}, {32775, 32775}};
    // A raster is shown in full draw at first.
    int checked = 32775;
    for (const auto& step : steps)
    {
        // The next tracked menu returns this item as its choice.
        StandInScriptMenu({StandInChoose(step.choose)});
        Click(TopBar(), kRasterMode);
        Pump();
        for (UINT item : {32802u, 32775u, 32776u})
            EXPECT_EQ((LastMenu().at(item) & MFS_CHECKED) != 0, static_cast<int>(item) == checked) << item;
        checked = step.checkedNext;
        EXPECT_EQ(State(TopBar(), kRasterMode), TBSTATE_ENABLED);
    }
    // One more click, with no choice scripted, shows the result of the last step.
    Click(TopBar(), kRasterMode);
    EXPECT_NE(LastMenu().at(32775) & MFS_CHECKED, 0u) << "full draw chosen last";
    // IsSupersetOf allows for other entries in clicked; the items chosen from the menu come back
    // as ItemClicked commands, just as the button does.
    EXPECT_THAT(clicked, testing::IsSupersetOf({kRasterMode, 32802, 32776, 32775}))
        << "a chosen item comes back to the bar as a command, offered to the container";
}

TEST_F(KeplanXToolBars, ToolTipsComeFromTheStringTable)
{
    Show(Document(2));
    HWND bar = Buttons(TopBar());
    // The tips window is read from the toolbar, and each tip is looked up by its command id as the
    // tool id.
    HWND tips = reinterpret_cast<HWND>(SendMessageA(bar, TB_GETTOOLTIPS, 0, 0));
    ASSERT_NE(tips, nullptr);
    const struct
    {
        int command;
        const char* text;
    } cases[] = {
        {kClose, "Close Toolbar"},          {kRedlineFile, "Redline File"},
        {kPrint, "Print Document Page"},    {kZoomWindow, "Zoom Window"},
        {kMonochrome, "Monochrome"},        {kBackground, "Change Background Color"},
        {kDrawingLayers, "Drawing Layers"}, {kRotate, "Rotate Document View +90"},
        {kLastPage, "Last Page"},           {kPan, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StandInToolTipText(tips, bar, static_cast<UINT_PTR>(c.command)), c.text) << c.command;

    // The markup bar is created directly, so its tips can be read without opening a markup.
    Seam().CreateMarkupToolBar(1);
    HWND markup = Buttons(MarkupBar());
    HWND markupTips = reinterpret_cast<HWND>(SendMessageA(markup, TB_GETTOOLTIPS, 0, 0));
    EXPECT_EQ(StandInToolTipText(markupTips, markup, kFont), "Font settings for Text Tool");
    EXPECT_EQ(StandInToolTipText(markupTips, markup, kMarkupLayers), "Markup Layers");
}

TEST_F(KeplanXToolBars, PrintPrintsTheCurrentPageUnlessTheContainerCancels)
{
    // The printer writes into a folder under the test root, so a print that goes through leaves
    // files there, not on a real printer.
    const std::filesystem::path output = m_root / "printed";
    std::filesystem::create_directories(output);
    StandInSetPrinterOutputDirectory(output.c_str());
    Show(Document(2));
    std::vector<std::string> seen;
    for (const char16_t* event : {u"PrePrintView", u"ViewPrinted"})
        ASSERT_EQ(host.OnEvent(event,
                               [&seen, event](DISPPARAMS* params)
                               {
                                   // The first character tells the two events apart: PrePrintView
                                   // starts with 'P' and ViewPrinted with 'V'. Only PrePrintView
                                   // records an argument, its rgvarg[1].
                                   seen.push_back(event[0] == u'P'
                                                      ? "PrePrintView " +
                                                            std::to_string(params->rgvarg[1].lVal)
                                                      : "ViewPrinted");
                               }),
                  S_OK);
    // The cancelled round runs first. Cancelling must stop Print before any print event fires, so
    // no dialog is scripted for it.
    for (bool cancelled : {true, false})
    {
        SCOPED_TRACE(cancelled ? "cancelled" : "let through");
        seen.clear();
        cancel.clear();
        if (cancelled)
            cancel = {kPrint};
        else
            StandInScriptCommonDialog(StandInCommonDialog::Print, {StandInPrintSelection()});
        Click(TopBar(), kPrint);
        if (cancelled)
            EXPECT_TRUE(seen.empty());
        else
            EXPECT_THAT(seen, ElementsAre("PrePrintView " + std::to_string(PD_RETURNDC | PD_SELECTION),
                                          "ViewPrinted"))
                << "the dialog for the current page";
    }
    // The printer's output folder is cleared so that it does not outlast this test.
    StandInSetPrinterOutputDirectory(nullptr);
}

// ---- Closing the bar, and a container that takes it away ----

TEST_F(KeplanXToolBars, ACancelledCloseKeepsTheBarAnAllowedOneRemovesIt)
{
    Show(Document(1));
    // With kClose cancelled, the bar must stay and stay visible; the second click, not cancelled,
    // removes it.
    cancel = {kClose};
    Click(TopBar(), kClose);
    ASSERT_NE(TopBar(), nullptr) << "cancelled";
    EXPECT_TRUE(IsWindowVisible(TopBar()));
    cancel.clear();
    Click(TopBar(), kClose);
    EXPECT_EQ(TopBar(), nullptr) << "closed, and deleted once its command returned";
    // Closing the bar does not change the ToolbarEnabled property, which still reads 1.
    EXPECT_EQ(GetLong(DISPID_KX_TOOLBARENABLED), 1) << "the switch stays";
    // With no bar, the view fills the whole control, from (0, 0) to kWidth by kHeight.
    EXPECT_EQ(ChildRect(ViewWindow()), RectText({0, 0, kWidth, kHeight})) << "the view takes the band";
    EXPECT_THAT(clicked, ElementsAre(kClose, kClose));
}

TEST_F(KeplanXToolBars, ASinkThatTakesTheBarAwayEndsTheCommandWithIt)
{
    Show(Document(1));
    const struct
    {
        const char* what;
        std::function<void()> takeAway;
    } cases[] = {
        {"ToolbarEnabled 0", [&] { Put(DISPID_KX_TOOLBARENABLED, Long(0)); }},
        {"Reset", [&] { Method(DISPID_KX_RESET); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case loads a fresh document and turns ToolbarEnabled back on, because the previous
        // case took the bar away.
        Show(Document(1));
        Put(DISPID_KX_TOOLBARENABLED, Long(1));
        // The hook takes the bar away from inside ItemClicked, while the bar is still handling its
        // Zoom In click. It captures c by reference, which stays valid for this iteration only,
        // and it is cleared before the next one.
        onClick = [&](LONG) { c.takeAway(); };
        StandInKernelRecordCalls(1);
        Click(TopBar(), kZoomIn);
        // Zoom In never reaches the kernel, because the command ends with its bar.
        EXPECT_EQ(KernelCalls("vui_zoom_in("), 0) << "the command went with its bar";
        StandInKernelRecordCalls(0);
        onClick = nullptr;
        Pump();
        // Any bands left must be visible; a hidden leftover would be the old bar, not yet deleted.
        for (HWND band : Children("KeplanXCtrlToolBar"))
            EXPECT_TRUE(IsWindowVisible(band)) << "the old bar was deleted";
    }
}

// ---- The markup bar ----

TEST_F(KeplanXToolBars, OpenedForReviewOnlyMarkupLayersAndSelectAreEnabled)
{
    Show(Document(1));
    // A markup saved by an editing session, then opened for review.
    const std::string markup = (m_root / "docs" / "review.mrk").string();
    {
        Bstr layer("Checks");
        Bstr author("");
        ASSERT_EQ(Control()->NewMarkup(layer, author), S_OK);
        Bstr path(markup);
        ASSERT_EQ(Control()->SaveMarkup(path), S_OK);
        ASSERT_EQ(Control()->CloseMarkup(0), S_OK);
        Pump();
    }
    Bstr path(markup);
    ASSERT_EQ(Control()->ViewMarkup(path), S_OK);
    Pump();
    HWND bar = MarkupBar();
    ASSERT_NE(bar, nullptr);
    // Twelve buttons in this order; all are present even when most are disabled.
    EXPECT_EQ(Commands(bar), (std::vector<int>{kMarkupLayers, kSelect, kLine, 32809, 32806, kEllipse, 32812,
                                               32811, kText, kUndo, 32804, kFont}));
    // In review only Markup Layers and Select are enabled.
    for (int command : Commands(bar))
        EXPECT_EQ((State(bar, command) & TBSTATE_ENABLED) != 0,
                  command == kMarkupLayers || command == kSelect)
            << command;

    // A tool whose button is disabled presses nothing.
    ASSERT_EQ(Control()->EllipseTool(), S_OK);
    for (int command : Commands(bar))
        EXPECT_FALSE(Checked(bar, command)) << command;
    ASSERT_EQ(Control()->SelectMarkups(), S_OK);
    // Select, which is enabled, is pressed by SelectMarkups.
    EXPECT_TRUE(Checked(bar, kSelect));

    // Editable Markup Layers waits for an editable markup.
    Click(bar, kMarkupLayers);
    // 32829 is kVisibleLayers, which stays available in review; 32830 is greyed.
    EXPECT_TRUE(Greyed(LastMenu().at(32830)));
    EXPECT_FALSE(Greyed(LastMenu().at(32829)));
}

TEST_F(KeplanXToolBars, TheToolGroupShowsTheCurrentTool)
{
    Show(Document(1));
    Bstr layer("Checks");
    Bstr author("");
    ASSERT_EQ(Control()->NewMarkup(layer, author), S_OK);
    Pump();
    HWND bar = MarkupBar();
    ASSERT_NE(bar, nullptr);
    // With an editable markup open, every button of the bar is enabled.
    for (int command : Commands(bar))
        EXPECT_NE(State(bar, command) & TBSTATE_ENABLED, 0) << command;
    const struct
    {
        const char* what;
        std::function<HRESULT()> select;
        int pressed;
    } cases[] = {
        {"LineTool", [&] { return Control()->LineTool(); }, kLine},
        {"DefaultZoomTool", [&] { return Control()->DefaultZoomTool(); }, 0},
        {"TextTool", [&] { return Control()->TextTool(); }, kText},
        {"PanTool", [&] { return Control()->PanTool(); }, 0},
        {"EllipseTool", [&] { return Control()->EllipseTool(); }, kEllipse},
    };
    for (const auto& c : cases)
    {
        ASSERT_EQ(c.select(), S_OK) << c.what;
        std::vector<int> pressed;
        for (int command : Commands(bar))
            if (Checked(bar, command))
                pressed.push_back(command);
        // Here 0 stands for an empty list of pressed buttons.
        EXPECT_EQ(pressed, c.pressed != 0 ? std::vector<int>{c.pressed} : std::vector<int>{}) << c.what;
    }
    // The bar's own button selects the tool through the view.
    Click(bar, kLine);
    EXPECT_TRUE(Checked(bar, kLine));
}

TEST_F(KeplanXToolBars, ACancelledUndoLeavesTheMarkup)
{
    Show(Document(1));
    Bstr layer("Checks");
    Bstr author("");
    ASSERT_EQ(Control()->NewMarkup(layer, author), S_OK);
    ASSERT_EQ(Control()->RectangleTool(), S_OK);
    Pump();
    HWND view = ViewWindow();
    // (200, 60) lies inside the rectangle dragged from (150, 50) to (250, 70). The pixel is read
    // before and after drawing, and the two values are compared.
    const COLORREF paper = ViewPixel(200, 60);
    SendMessageA(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(150, 50));
    SendMessageA(view, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(250, 70));
    SendMessageA(view, WM_LBUTTONUP, 0, MAKELPARAM(250, 70));
    // Invalidating the view makes the pump repaint it, so ViewPixel reads the new drawing.
    InvalidateRect(view, nullptr, FALSE);
    Pump();
    const COLORREF drawn = ViewPixel(200, 60);
    ASSERT_NE(drawn, paper) << "the rectangle covers the point";

    // With Undo cancelled the pixel keeps the drawn colour; once cancel is cleared, the same click
    // brings back the paper colour.
    cancel = {kUndo};
    Click(MarkupBar(), kUndo);
    InvalidateRect(view, nullptr, FALSE);
    Pump();
    EXPECT_EQ(ViewPixel(200, 60), drawn) << "cancelled: no undo";
    cancel.clear();
    Click(MarkupBar(), kUndo);
    InvalidateRect(view, nullptr, FALSE);
    Pump();
    EXPECT_EQ(ViewPixel(200, 60), paper) << "undone";
}

// ---- The view's right button and pop-up menu, at the control ----

TEST_F(KeplanXToolBars, TheRightButtonBringsBackTheBarsTheUserClosed)
{
    Show(Document(1));
    Bstr layer("Checks");
    Bstr author("");
    ASSERT_EQ(Control()->NewMarkup(layer, author), S_OK);
    Pump();
    // The top bar is closed by its own button and the markup bar is destroyed directly, so both
    // are gone before the right click.
    Click(TopBar(), kClose);
    Seam().DestroyMarkupToolBar();
    ASSERT_EQ(TopBar(), nullptr);
    ASSERT_EQ(MarkupBar(), nullptr);
    // Menus tracked so far; later counts are compared with this baseline.
    const size_t menus = StandInTrackedMenus().size();
    // The first right press brings back both bars and tracks no menu; the markup bar returns
    // because an editable markup is open.
    SendMessageA(ViewWindow(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(100, 100));
    Pump();
    EXPECT_NE(TopBar(), nullptr);
    EXPECT_NE(MarkupBar(), nullptr) << "an editable markup is open";
    EXPECT_EQ(StandInTrackedMenus().size(), menus) << "no menu this time";
    // No pump is needed here: the message is sent, and the menu is tracked while it is handled.
    SendMessageA(ViewWindow(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(100, 100));
    EXPECT_EQ(StandInTrackedMenus().size(), menus + 1) << "the menu now";
}

TEST_F(KeplanXToolBars, TheViewMenuListsTheCustomItemsByIdAndRaisesTheirCommand)
{
    Show(Document(1));
    std::vector<LONG> commands;
    ASSERT_EQ(host.OnEvent(u"CustomMenuCommand",
                           [&](DISPPARAMS* params) { commands.push_back(params->rgvarg[0].lVal); }),
              S_OK);
    Bstr cafe(u"Caf\u00e9 \u20ac");
    Bstr first("First");
    // The items are inserted with 40007 first, but the menu lists them in ascending id order.
    ASSERT_EQ(Control()->InsertCustomMenuItem(cafe, 40007), S_OK);
    ASSERT_EQ(Control()->InsertCustomMenuItem(first, 40001), S_OK);
    StandInScriptMenu({StandInChoose(40007)});
    SendMessageA(ViewWindow(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(100, 100));
    Pump();
    std::vector<std::string> custom;
    // Ids from 40000 up pick out the custom items this test inserted.
    for (const StandInMenuItemState& item : StandInTrackedMenus().back().items)
        if (item.id >= 40000)
            custom.push_back(item.text + " " + std::to_string(item.id));
    // Windows-1252: e acute and the euro sign.
    EXPECT_THAT(custom, ElementsAre("First 40001", "Caf\xe9 \x80 40007"));
    // Choosing 40007 raises CustomMenuCommand with that id.
    EXPECT_THAT(commands, ElementsAre(40007));
    // The tracked menu is destroyed once the choice is made, so IsMenu reports false for it.
    EXPECT_FALSE(IsMenu(StandInTrackedMenus().back().menu));
}

TEST_F(KeplanXToolBars, AMenuChoiceThroughTheContainersLoopIsNoToolBarCommand)
{
    Show(Document(1));
    ASSERT_EQ(host.UIActivate(), S_OK);
    std::vector<LONG> commands;
    ASSERT_EQ(host.OnEvent(u"CustomMenuCommand",
                           [&](DISPPARAMS* params) { commands.push_back(params->rgvarg[0].lVal); }),
              S_OK);
    Bstr item("Custom");
    ASSERT_EQ(Control()->InsertCustomMenuItem(item, 40001), S_OK);
    // One custom item and one tool bar command, kPan, are chosen in turn through the same path.
    for (UINT choice : {40001u, static_cast<UINT>(kPan)})
    {
        StandInScriptMenu({StandInChoose(choice)});
        SendMessageA(ViewWindow(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(100, 100));
        // The chosen command is posted to the view; the container offers
        // each message to the control before it dispatches it.
        MSG message;
        // The loop works as a container's message loop: each message is offered to
        // PreTranslateMessage and dispatched only if the control does not take it.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        {
            if (!host.PreTranslateMessage(&message))
            {
                TranslateMessage(&message);
                DispatchMessageA(&message);
            }
        }
        Pump();
    }
    // Only the custom item raises CustomMenuCommand, and choosing kPan from the menu raises no
    // ItemClicked.
    EXPECT_THAT(commands, ElementsAre(40001));
    EXPECT_TRUE(clicked.empty()) << "no tool bar command was clicked";
}

TEST_F(KeplanXToolBars, AKeyOfferedByTheContainerActsOnce)
{
    Show(Document(1));
    ASSERT_EQ(host.UIActivate(), S_OK);
    std::vector<LONG> keys;
    ASSERT_EQ(host.OnEvent(u"KeyPress", [&](DISPPARAMS* params) { keys.push_back(params->rgvarg[0].lVal); }),
              S_OK);
    // The same key goes once to the view and once to the control window.
    for (HWND target : {ViewWindow(), ControlWindow()})
    {
        keys.clear();
        MSG message{};
        message.hwnd = target;
        message.message = WM_KEYDOWN;
        message.wParam = VK_F2;
        // A repeat count of 1, in lParam's low word.
        message.lParam = 1;
        // PreTranslateMessage's result is ignored, and the message is dispatched as well, so both
        // paths run; KeyPress must still fire only once.
        host.PreTranslateMessage(&message);
        DispatchMessageA(&message);
        Pump();
        EXPECT_THAT(keys, ElementsAre(VK_F2)) << (target == ViewWindow() ? "to the view" : "to the control");
    }
}

} // namespace
} // namespace keplanxtest
