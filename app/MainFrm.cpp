/*
 * Builds the tool bar, lets the hand-over message through the message filter and shows the splash.
 * A close request is routed through the view's CloseMarkupFirst. A second instance's file arrives
 * as a global atom, whose name is read in full and passed to the active document's OnOpenDocument.
 */
#include "MainFrm.h"

#include "KeplanDoc.h"
#include "KeplanView.h"
#include "Splash.h"
#include "resource.h"

#include <vector>

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
ON_WM_CREATE()
ON_COMMAND(ID_HELP_CONTENTS, &CFrameWnd::OnHelpFinder)
ON_MESSAGE(WM_KEPLAN_OPEN_FILE, &CMainFrame::OnOpenFileMessage)
ON_MESSAGE(WM_CLOSE, &CMainFrame::OnCloseMessage)
END_MESSAGE_MAP()

int CMainFrame::OnCreate(LPCREATESTRUCT cs)
{
    if (CFrameWnd::OnCreate(cs) == -1)
    {
        return -1;
    }
    if (!m_wndToolBar.CreateEx(this, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP, CRect(0, 0, 0, 0),
                               AFX_IDW_TOOLBAR) ||
        !m_wndToolBar.LoadToolBar(IDR_MAINTOOLBAR))
    {
        return -1;
    }
    m_wndToolBar.SetBarStyle(m_wndToolBar.GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC);
    // Lays the frame out again so the tool bar's new style takes effect.
    RecalcLayout();
    // The one message a second instance hands a file over with.
    ChangeWindowMessageFilterEx(m_hWnd, WM_KEPLAN_OPEN_FILE, MSGFLT_ALLOW, nullptr);
    CSplashWnd::ShowSplashScreen(this);
    return 0;
}

void CMainFrame::RemoveMarkupAccess()
{
    if (m_wndToolBar.m_hWnd != nullptr && !m_wndToolBar.GetToolBarCtrl().IsButtonHidden(ID_MARKUP_MENU))
    {
        m_wndToolBar.GetToolBarCtrl().HideButton(ID_MARKUP_MENU);
    }
    CMenu* bar = GetMenu();
    if (bar != nullptr && bar->GetSubMenu(MENU_POSITION_MARKUP) != nullptr)
    {
        // The menu is replaced by position, so MENU_POSITION_MARKUP must still index the Markup
        // menu. A second call finds a separator with no submenu and does nothing.
        bar->ModifyMenu(MENU_POSITION_MARKUP, MF_BYPOSITION | MF_SEPARATOR);
        DrawMenuBar();
    }
}

LRESULT CMainFrame::OnCloseMessage(WPARAM, LPARAM)
{
    CDocument* document = GetActiveDocument();
    CKeplanView* view = document != nullptr && document->IsKindOf(RUNTIME_CLASS(CKeplanDoc))
                            ? static_cast<CKeplanDoc*>(document)->View()
                            : nullptr;
    // Returning 0 without Default leaves the window open.
    if (view != nullptr && !view->CloseMarkupFirst())
    {
        return 0;
    }
    return Default();
}

LRESULT CMainFrame::OnOpenFileMessage(WPARAM, LPARAM lParam)
{
    // The whole name, however long the path the hand-over carried.
    ATOM atom = static_cast<ATOM>(lParam);
    std::vector<char> name(1024);
    UINT length = 0;
    for (;;)
    {
        length = GlobalGetAtomNameA(atom, name.data(), static_cast<int>(name.size()));
        // A copied length that fills the buffer may be truncated, so the buffer grows from 1024 to
        // 4096 to 16384 and onward, stopping at 1 MiB.
        if (length + 1 < name.size() || name.size() >= (1u << 20))
        {
            break;
        }
        name.resize(name.size() * 4);
    }
    // An atom that cannot be read is told as File Open tells a name that
    // names nothing.
    CString path(name.data(), static_cast<int>(length));
    if (CDocument* document = GetActiveDocument())
    {
        document->OnOpenDocument(path);
    }
    // A length of 0 means the atom could not be read, so it is left in place.
    if (length != 0)
    {
        GlobalDeleteAtom(atom);
    }
    return 0;
}
