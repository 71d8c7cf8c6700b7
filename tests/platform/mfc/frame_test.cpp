// Command routing, the state of menu items and tool-bar buttons,
// accelerators, the caption and the frame's picture.

#include "mfc_test_support.h"
#include "standin.h"

#include <filesystem>

using namespace mfctest;

namespace
{

class MfcFrame : public MfcTest
{
protected:
    // Each test gets a fresh, initialised app. The log is cleared so entries from start-up do not
    // count.
    void SetUp() override
    {
        MfcTest::SetUp();
        m_app = std::make_unique<CTestApp>();
        ASSERT_TRUE(m_app->InitApplication());
        ASSERT_TRUE(m_app->InitInstance());
        Log().clear();
    }
    void TearDown() override
    {
        // The app goes before the base fixture's teardown.
        m_app.reset();
        MfcTest::TearDown();
    }
    // Submenu 1 is the View menu.
    CMenu* ViewMenu() { return m_app->Frame()->GetMenu()->GetSubMenu(1); }
    UINT MenuState(UINT id) { return ViewMenu()->GetMenuState(id, MF_BYCOMMAND); }
    void InitViewMenu()
    {
        // The frame answers WM_INITMENUPOPUP by running the update handlers for the View items.
        m_app->Frame()->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(ViewMenu()->m_hMenu), 1);
    }
    CToolBarCtrl& Buttons() { return m_app->Frame()->m_toolBar.GetToolBarCtrl(); }

    std::unique_ptr<CTestApp> m_app;
};

} // namespace

TEST_F(MfcFrame, CommandsGoViewDocumentFrameApplication)
{
    // A command travels view, document, frame, application, and the first handler ends it. Both
    // the view and the frame handle kViewAndFrameCommand, so only "view" is logged. 4242 has no
    // handler and logs nothing.
    struct Case
    {
        UINT command;
        std::vector<std::string> handledBy;
    } cases[] = {
        {kViewCommand, {"view"}},
        {kDocumentCommand, {"document"}},
        {kFrameCommand, {"frame"}},
        {kAppCommand, {"application"}},
        {kViewAndFrameCommand, {"view"}}, // the frame never sees it
        {4242, {}},
    };
    for (const Case& c : cases)
    {
        Log().clear();
        m_app->Frame()->SendMessage(WM_COMMAND, c.command);
        EXPECT_EQ(Log(), c.handledBy) << c.command;
    }
}

TEST_F(MfcFrame, UpdateHandlersGreyAndCheckAMenuItemAndAButtonOfOneCommand)
{
    struct Case
    {
        BOOL enabled;
        int checked;
    } cases[] = {{TRUE, 0}, {FALSE, 0}, {TRUE, 1}, {FALSE, 1}};
    for (const Case& c : cases)
    {
        m_app->View()->m_zoomEnabled = c.enabled;
        m_app->View()->m_zoomChecked = c.checked;
        // The menu is updated through WM_INITMENUPOPUP and the tool bar through OnIdle, both from
        // the view's one update handler.
        InitViewMenu();
        EXPECT_EQ((MenuState(kZoomIn) & MF_GRAYED) != 0, !c.enabled);
        EXPECT_EQ((MenuState(kZoomIn) & MF_CHECKED) != 0, c.checked != 0);
        m_app->OnIdle(0);
        EXPECT_EQ(Buttons().IsButtonEnabled(kZoomIn), c.enabled);
        EXPECT_EQ(Buttons().IsButtonChecked(kZoomIn), c.checked != 0);
    }
}

TEST_F(MfcFrame, AnItemNobodyHandlesIsGreyed)
{
    InitViewMenu();
    // Nobody on the route handles kMonochrome, so it is greyed.
    EXPECT_NE(MenuState(kMonochrome) & MF_GRAYED, 0u) << "no handler on the route";
    EXPECT_EQ(MenuState(kViewCommand) & MF_GRAYED, 0u) << "the view handles it";
    m_app->OnIdle(0);
    // Buttons with no handler are disabled at idle, like menu items.
    EXPECT_FALSE(Buttons().IsButtonEnabled(kBackColor));
    EXPECT_FALSE(Buttons().IsButtonEnabled(kPan));
    EXPECT_TRUE(Buttons().IsButtonEnabled(kFileOpen));
}

TEST_F(MfcFrame, AnAcceleratorGivesItsCommand)
{
    struct Case
    {
        int key;
        bool control;
        std::vector<std::string> handledBy;
    } cases[] = {
        {'O', true, {"open"}},
        {'P', true, {"print"}},
        {'O', false, {}},
    };
    for (const Case& c : cases)
    {
        Log().clear();
        StandInSetKeyState(VK_CONTROL, c.control);
        MSG msg = {m_app->View()->m_hWnd, WM_KEYDOWN, static_cast<WPARAM>(c.key), 1, 0, {0, 0}};
        // Ctrl+O and Ctrl+P are accelerators, but a plain O is not, so PreTranslateMessage answers
        // FALSE and nothing is logged.
        EXPECT_EQ(m_app->PreTranslateMessage(&msg) != FALSE, !c.handledBy.empty()) << c.key;
        EXPECT_EQ(Log(), c.handledBy) << c.key;
    }
    // Releases Ctrl for later tests.
    StandInSetKeyState(VK_CONTROL, false);
}

TEST_F(MfcFrame, TheCaptionFollowsTheTitle)
{
    CString caption;
    m_app->Frame()->GetWindowText(caption);
    EXPECT_STREQ(caption, "Untitled - Keplan");
    for (const char* title : {"a.dwg", "(Single Instance)", ""})
    {
        m_app->Document()->SetTitle(title);
        m_app->Frame()->GetWindowText(caption);
        // The caption is "title - Keplan" for every title, so an empty title gives " - Keplan".
        EXPECT_EQ(caption.str(), std::string(title) + " - Keplan");
    }
}

TEST_F(MfcFrame, TheFrameHasItsViewDocumentMenuAndToolBar)
{
    CTestFrame* frame = m_app->Frame();
    EXPECT_EQ(frame->GetActiveDocument(), m_app->Document());
    EXPECT_EQ(m_app->View()->GetDocument(), m_app->Document());
    // The view's initial update has run exactly once.
    EXPECT_EQ(m_app->View()->m_initialUpdates, 1);
    POSITION position = m_app->Document()->GetFirstViewPosition();
    EXPECT_EQ(m_app->Document()->GetNextView(position), m_app->View());
    // The document has exactly one view.
    EXPECT_EQ(position, nullptr);
    EXPECT_EQ(frame->m_toolBar.GetDlgCtrlID(), AFX_IDW_TOOLBAR);
    EXPECT_EQ(m_app->View()->GetDlgCtrlID(), AFX_IDW_PANE_FIRST);

    // The tool bar sits on top, the view fills the rest.
    CRect client;
    frame->GetClientRect(&client);
    CRect bar;
    frame->m_toolBar.GetWindowRect(&bar);
    CRect view;
    m_app->View()->GetWindowRect(&view);
    int barWidth = bar.Width();
    int barHeight = bar.Height();
    int viewHeight = view.Height();
    // Only the top-left corners are converted, which is why the sizes are read first.
    frame->ScreenToClient(reinterpret_cast<POINT*>(&bar.left));
    frame->ScreenToClient(reinterpret_cast<POINT*>(&view.left));
    EXPECT_EQ(bar.top, 0);
    EXPECT_EQ(barWidth, client.Width());
    EXPECT_GT(barHeight, 15);
    EXPECT_EQ(view.top, barHeight);
    EXPECT_EQ(view.top + viewHeight, client.bottom);

    std::vector<UINT> items;
    for (int i = 0; i < Buttons().GetButtonCount(); ++i)
    {
        items.push_back(frame->m_toolBar.GetItemID(i));
    }
    // The zeros are separators.
    EXPECT_EQ(items, (std::vector<UINT>{kFileOpen, kMarkupMenu, kPrintView, 0, kZoomExtents, kZoomIn, kZoomOut, kPan,
                                        0, kBackColor}));
    EXPECT_NE(frame->m_toolBar.GetBarStyle() & CBRS_TOOLTIPS, 0u);
}

TEST_F(MfcFrame, AShownFrameIsActiveAndItsViewHasTheFocus)
{
    EXPECT_EQ(GetActiveWindow(), m_app->Frame()->m_hWnd);
    EXPECT_EQ(GetFocus(), m_app->View()->m_hWnd);
    // The focus given to the frame goes on to its view.
    SetFocus(nullptr);
    m_app->Frame()->SetFocus();
    EXPECT_EQ(GetFocus(), m_app->View()->m_hWnd);
}

TEST_F(MfcFrame, TheToolBarsTipsComeFromTheCommandsStrings)
{
    // The tip control belongs to the tool bar. Each tip is the command's string from the
    // resources.
    HWND tip = reinterpret_cast<HWND>(Buttons().SendMessage(TB_GETTOOLTIPS));
    ASSERT_NE(tip, nullptr);
    struct Case
    {
        UINT command;
        const char* tip;
    } cases[] = {{kFileOpen, "Open"}, {kZoomExtents, "Zoom Extents"}, {kBackColor, "Background Color"}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(StandInToolTipText(tip, Buttons().m_hWnd, c.command), c.tip);
    }
}

TEST_F(MfcFrame, AFrameWithMenuToolBarAndAHiddenButtonIsDrawn)
{
    CTestFrame* frame = m_app->Frame();
    // The frame is made 480 by 200. One button is hidden and zoom is disabled, and OnIdle and the
    // pump let all of it show before the picture is taken.
    frame->SetWindowPos(nullptr, 0, 0, 480, 200, SWP_NOMOVE | SWP_NOZORDER);
    ASSERT_TRUE(Buttons().HideButton(kMarkupMenu));
    EXPECT_TRUE(Buttons().IsButtonHidden(kMarkupMenu));
    m_app->View()->m_zoomEnabled = FALSE;
    m_app->OnIdle(0);
    StandInPumpUntilIdle();

    HBITMAP picture = StandInWindowPicture(frame->m_hWnd);
    ASSERT_NE(picture, nullptr);
    std::string path = (std::filesystem::current_path() / "mfc_frame.png").string();
    // The picture is written to the working directory as mfc_frame.png.
    EXPECT_TRUE(StandInWriteBitmapPng(picture, path.c_str()));
    DeleteObject(picture);

    // The buttons' pictures stand in the bar in the resource's order, the
    // hidden one and the separators taking the room they should.
    auto buttonLeft = [&](UINT command)
    {
        // Returns the button's whole rectangle, not only its left edge.
        RECT rect = {};
        Buttons().SendMessage(TB_GETITEMRECT, static_cast<WPARAM>(Buttons().CommandToIndex(command)),
                              reinterpret_cast<LPARAM>(&rect));
        return rect;
    };
    RECT open = buttonLeft(kFileOpen);
    RECT print = buttonLeft(kPrintView);
    RECT extents = buttonLeft(kZoomExtents);
    // kMarkupMenu stands between open and print. Hidden, it leaves print starting where open ends.
    EXPECT_EQ(print.left, open.right) << "the hidden button takes no room";
    EXPECT_GT(extents.left, print.right) << "a separator's gap";
    // The open button's picture (the first colour) shows; the bar's pixels
    // are the tool bar's own.
    COLORREF centre = StandInWindowPixel(Buttons().m_hWnd, (open.left + open.right) / 2, (open.top + open.bottom) / 2);
    EXPECT_EQ(centre, RGB(0x20, 0x00, 0x40));
}

namespace
{

// A view whose window cannot be made (its class is no class).
class CRefusingView : public CView
{
    // A view that cannot make its window. Its Create passes a window class that no one has
    // registered.
    DECLARE_DYNCREATE(CRefusingView)
public:
    void OnDraw(CDC*) override {}
    BOOL Create(LPCTSTR, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                CCreateContext* context) override
    {
        return CView::Create("NoSuchClass", windowName, style, rect, parent, id, context);
    }
};
IMPLEMENT_DYNCREATE(CRefusingView, CView)

TEST_F(MfcTest, AFrameWhoseViewIsNotMadeGoesAndTheDocumentFails)
{
    // A plain app with this template. Opening a new document fails, leaves no main window and no
    // frame, and shows one box.
    CWinApp app("Keplan");
    ASSERT_TRUE(app.InitApplication());
    auto* docTemplate =
        new CSingleDocTemplate(kResource, RUNTIME_CLASS(CTestDoc), RUNTIME_CLASS(CTestFrame), RUNTIME_CLASS(CRefusingView));
    app.AddDocTemplate(docTemplate);
    EXPECT_EQ(docTemplate->OpenDocumentFile(nullptr), nullptr);
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    ASSERT_EQ(StandInMessageBoxes().size(), 1u);
    EXPECT_EQ(StandInMessageBoxes().front().text, "Failed to create empty document.");
    EXPECT_EQ(FindWindowA(nullptr, "Keplan"), nullptr) << "no frame left";
}

} // namespace
