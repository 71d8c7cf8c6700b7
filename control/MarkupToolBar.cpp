#include "MarkupToolBar.h"

#include "ZEMCtrlView.h"

CMarkupToolBar::~CMarkupToolBar()
{
    if (::IsWindow(m_hWnd))
        DestroyWindow();
}

bool CMarkupToolBar::CreateToolbar()
{
    return ::IsWindow(m_hWnd) != FALSE;
}

void CMarkupToolBar::PressToolButton(int) {}

LRESULT CMarkupToolBar::OfferItemClicked(UINT, WPARAM wParam, LPARAM, BOOL& handled)
{
    handled = m_owner != nullptr && m_owner->FireItemClicked(static_cast<int>(wParam));
    return 0;
}
