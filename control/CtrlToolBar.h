#pragma once

// The control's top tool bar: a band 30 pixels high across the top of the
// control window. So far the band holds no buttons; it offers every command
// that reaches it to the container first (ItemClicked).

#include <atlwin.h>

class CZEMCtrlView;

class CCtrlToolBar final : public CWindowImpl<CCtrlToolBar>
{
public:
    // What CreateToolbar builds for.
    static constexpr int kNoView = 1;
    static constexpr int kOnePage = 2;
    static constexpr int kMarkupEnabled = 4;

    DECLARE_WND_CLASS("KeplanXCtrlToolBar")

    explicit CCtrlToolBar(CZEMCtrlView* owner) : m_owner(owner) {}
    ~CCtrlToolBar();
    CCtrlToolBar(const CCtrlToolBar&) = delete;
    CCtrlToolBar& operator=(const CCtrlToolBar&) = delete;

    BEGIN_MSG_MAP(CCtrlToolBar)
    MESSAGE_HANDLER(WM_COMMAND, OfferItemClicked)
    END_MSG_MAP()

    // Builds the buttons for the flags above; true when the bar exists.
    bool CreateToolbar(int flags);
    // Enabled, or indeterminate.
    void EnableButton(int command, bool enable);
    void CheckButton(int command, bool check);
    // TB_SETSTATE of the button.
    void SetButtonState(int command, int state);

private:
    // Handled, so dropped, when the container cancels the command.
    LRESULT OfferItemClicked(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);

    CZEMCtrlView* m_owner;
};
