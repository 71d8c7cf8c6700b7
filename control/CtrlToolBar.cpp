#include "CtrlToolBar.h"

#include "ZEMCtrlView.h"

CCtrlToolBar::~CCtrlToolBar()
{
    if (::IsWindow(m_hWnd))
        DestroyWindow();
}

bool CCtrlToolBar::CreateToolbar(int)
{
    return ::IsWindow(m_hWnd) != FALSE;
}

void CCtrlToolBar::EnableButton(int, bool) {}

void CCtrlToolBar::CheckButton(int, bool) {}

void CCtrlToolBar::SetButtonState(int, int) {}

LRESULT CCtrlToolBar::OfferItemClicked(UINT, WPARAM wParam, LPARAM, BOOL& handled)
{
    handled = m_owner != nullptr && m_owner->FireItemClicked(static_cast<int>(wParam));
    return 0;
}
