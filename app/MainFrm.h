#pragma once

// The program's main frame: the tool bar, the splash window, and the
// receiver of the single-instance hand-over.

#include <afxext.h>
#include <afxwin.h>

class CMainFrame : public CFrameWnd
{
    DECLARE_DYNCREATE(CMainFrame)
public:
    CToolBar& ToolBar() { return m_wndToolBar; }
    // With markup switched off: the tool bar's markup button hidden and the
    // Markup menu gone (its place a separator).
    void RemoveMarkupAccess();

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg LRESULT OnOpenFileMessage(WPARAM wParam, LPARAM lParam);
    // The program ends only when the shown markup could be let go of.
    afx_msg LRESULT OnCloseMessage(WPARAM wParam, LPARAM lParam);

    CToolBar m_wndToolBar;

    DECLARE_MESSAGE_MAP()
};
