#pragma once

// The control's markup tool bar: a band 30 pixels high across the bottom of
// the control window. So far the band holds no buttons; it offers every
// command that reaches it to the container first (ItemClicked).

#include <atlwin.h>

class CZEMCtrlView;

class CMarkupToolBar final : public CWindowImpl<CMarkupToolBar>
{
public:
    DECLARE_WND_CLASS("KeplanXMarkupToolBar")

    explicit CMarkupToolBar(CZEMCtrlView* owner) : m_owner(owner) {}
    ~CMarkupToolBar();
    CMarkupToolBar(const CMarkupToolBar&) = delete;
    CMarkupToolBar& operator=(const CMarkupToolBar&) = delete;

    BEGIN_MSG_MAP(CMarkupToolBar)
    MESSAGE_HANDLER(WM_COMMAND, OfferItemClicked)
    END_MSG_MAP()

    // Builds the buttons; false when that fails.
    bool CreateToolbar();
    // Presses the tool's button; 0 or below: none.
    void PressToolButton(int command);

private:
    LRESULT OfferItemClicked(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);

    CZEMCtrlView* m_owner;
};
