#pragma once

// The program's view: it hosts the KeplanX control (a sibling laid over
// it) and turns every menu and tool-bar command into a call of one control
// member. Its first update starts a one-shot timer whose handler runs what
// the command line asked for: a list file, or markups to edit and review.

#include "KeplanXWrapper.h"

#include <afxwin.h>

class CKeplanDoc;

class CKeplanView : public CView
{
    DECLARE_DYNCREATE(CKeplanView)
public:
    CKeplanView() = default;

    CKeplanDoc* GetDocument() const;
    CKeplanX& Control() { return m_control; }

    BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                CCreateContext* context = nullptr) override;
    void OnDraw(CDC* dc) override;
    void OnInitialUpdate() override;

    // The Markup, View and Page menus enabled while a document is loaded.
    void UpdateMenus();
    void OpenListFile(LPCTSTR path);
    // Before the shown document goes: closes its markups, asking Yes, No or
    // Cancel for a modified one. False, the markup left open as it was,
    // when the user cancelled or its save failed or was cancelled.
    bool CloseMarkupFirst();

    // The start-up timer's identifier.
    static constexpr UINT_PTR kStartTimer = 1;
    static constexpr UINT kStartDelay = 1000;

protected:
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);
    afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
    afx_msg void OnTimer(UINT_PTR id);

    afx_msg void OnFileOpen();
    afx_msg void OnFileClose();
    afx_msg void OnFilePrint();
    afx_msg void OnPrintView();
    afx_msg void OnMarkupDirectory();
    afx_msg void OnMarkupNew();
    afx_msg void OnMarkupOpen();
    afx_msg void OnMarkupSave();
    afx_msg void OnMarkupSaveAs();
    afx_msg void OnMarkupClose();
    afx_msg void OnMarkupReview();
    afx_msg void OnMarkupSelect();
    afx_msg void OnMarkupVisibleLayers();
    afx_msg void OnMarkupEditableLayers();
    afx_msg void OnMarkupMenu();
    afx_msg void OnZoomIn();
    afx_msg void OnZoomOut();
    afx_msg void OnZoomWindow();
    afx_msg void OnZoomExtents();
    afx_msg void OnZoomWidth();
    afx_msg void OnPan();
    afx_msg void OnRotate();
    afx_msg void OnDrawingLayers();
    afx_msg void OnBackgroundColor();
    afx_msg void OnMonochrome();
    afx_msg void OnHybridLoad();
    afx_msg void OnPageFirst();
    afx_msg void OnPagePrevious();
    afx_msg void OnPageGoTo();
    afx_msg void OnPageNext();
    afx_msg void OnPageLast();

    afx_msg void OnUpdateLoaded(CCmdUI* cmdUI);
    afx_msg void OnUpdateMarkupNew(CCmdUI* cmdUI);
    afx_msg void OnUpdateMarkupOpen(CCmdUI* cmdUI);
    afx_msg void OnUpdateMarkupEditable(CCmdUI* cmdUI);
    afx_msg void OnUpdateMarkupLayers(CCmdUI* cmdUI);
    afx_msg void OnUpdateMarkupVisibleLayers(CCmdUI* cmdUI);
    afx_msg void OnUpdateMarkupMenu(CCmdUI* cmdUI);
    afx_msg void OnUpdateDrawingLayers(CCmdUI* cmdUI);
    afx_msg void OnUpdateMonochrome(CCmdUI* cmdUI);
    afx_msg void OnUpdateHybridLoad(CCmdUI* cmdUI);
    afx_msg void OnUpdatePageBack(CCmdUI* cmdUI);
    afx_msg void OnUpdatePageGoTo(CCmdUI* cmdUI);
    afx_msg void OnUpdatePageForward(CCmdUI* cmdUI);

private:
    // Where markups are looked for and offered, ending in '/'.
    CString MarkupDirectory();
    // The enabling rules of the Markup menu's commands.
    bool CanNewMarkup();
    bool CanOpenMarkup();
    bool HasEditableMarkup();
    bool HasMarkup();
    // A markup file the person picks to open; empty when cancelled.
    CString ChooseMarkup();
    // Passes a key or character on to the control's view.
    void ForwardToControl(UINT message, UINT code, UINT repeat, UINT flags);
    void RunCommandLine();

    CKeplanX m_control;
    UINT_PTR m_timer = 0;
    bool m_commandLineRun = false;

    DECLARE_MESSAGE_MAP()
};
