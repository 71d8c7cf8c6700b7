#pragma once

// What the control's two tool bars share: a band 30 pixels high across the
// control window holding a common-controls tool bar. The band takes only
// its own messages, which T handles in ProcessBandMessage; a command counts
// as an outside call of the owner while it runs, so that a call taking the
// bar away meanwhile only retires it.

#include <atlwin.h>

class CKernView;
class CZEMCtrlView;

template <class T>
class CToolBarBand : public CWindowImpl<T>
{
public:
    explicit CToolBarBand(CZEMCtrlView* owner) : m_owner(owner) {}
    CToolBarBand(const CToolBarBand&) = delete;
    CToolBarBand& operator=(const CToolBarBand&) = delete;

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

    // The common-controls tool bar in the band.
    HWND GetToolBarWindow() const { return m_toolBar; }

protected:
    // The tool bar across the band's width.
    void FitToolBar(int width);
    // WM_SIZE of the band.
    BOOL OnBandSize(LPARAM lParam);
    // WM_NOTIFY of the band: a tool tip of a command the bar has one for,
    // the command's string from the module.
    BOOL OnToolTip(LPARAM lParam, bool (*hasToolTip)(int command));
    // The owner's view, when there is one.
    CKernView* View() const;

    CZEMCtrlView* m_owner;
    HWND m_toolBar = nullptr;
};
