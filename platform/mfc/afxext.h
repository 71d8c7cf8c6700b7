#pragma once

// Control bars: the tool bar of a frame.

#include "afxwin.h"

#ifndef RT_TOOLBAR
#define RT_TOOLBAR MAKEINTRESOURCE(241)
#endif

class CToolBarCtrl : public CWnd
{
public:
    BOOL HideButton(int id, BOOL hide = TRUE);
    BOOL EnableButton(int id, BOOL enable = TRUE);
    BOOL CheckButton(int id, BOOL check = TRUE);
    BOOL IsButtonHidden(int id) const;
    BOOL IsButtonEnabled(int id) const;
    BOOL IsButtonChecked(int id) const;
    int GetButtonCount() const;
    int CommandToIndex(UINT id) const;
};

class CControlBar : public CWnd
{
    DECLARE_DYNAMIC(CControlBar)
public:
    ~CControlBar() override;
    DWORD GetBarStyle() const { return m_dwStyle; }
    void SetBarStyle(DWORD style);
    // Brings the bar's items up to date with their commands' handlers on
    // the route of target.
    virtual void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) = 0;
    // The height the bar takes at the top of its frame.
    virtual int GetHeight() const;

protected:
    DWORD m_dwStyle = 0;
    CFrameWnd* m_pDockSite = nullptr;
};

class CToolBar : public CControlBar
{
    DECLARE_DYNAMIC(CToolBar)
public:
    using CWnd::Create;
    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT id = AFX_IDW_TOOLBAR);
    BOOL CreateEx(CWnd* parent, DWORD ctrlStyle = TBSTYLE_FLAT, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP,
                  CRect borders = CRect(0, 0, 0, 0), UINT id = AFX_IDW_TOOLBAR);
    // The buttons of a tool-bar resource and its bitmap of the same id.
    BOOL LoadToolBar(UINT id);
    CToolBarCtrl& GetToolBarCtrl();
    UINT GetItemID(int index) const;
    int CommandToIndex(UINT id) const;
    void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override;
    int GetHeight() const override;

private:
    CToolBarCtrl m_control;
};
