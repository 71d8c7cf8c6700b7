#include "toolbar_band.h"

#include "CtrlToolBar.h"
#include "MarkupToolBar.h"
#include "ZEMCtrlView.h"
#include "ZEMCtrlView_p.h"

#include <kern.h>

#include <commctrl.h>

namespace
{

constexpr int kBandHeight = 30;

} // namespace

template <class T>
BOOL CToolBarBand<T>::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                           LRESULT& result, DWORD mapId)
{
    // Only what reaches the band: a container's messages for other windows,
    // offered to the bar on their way, are not the bar's commands.
    if (mapId != 0 || window != this->m_hWnd)
        return FALSE;
    T& band = static_cast<T&>(*this);
    if (message != WM_COMMAND || m_owner == nullptr)
        return band.ProcessBandMessage(message, wParam, lParam, result);
    // What takes the bar away while its command runs only retires it.
    COutsideCall call(*m_owner);
    return band.ProcessBandMessage(message, wParam, lParam, result);
}

template <class T>
void CToolBarBand<T>::FitToolBar(int width)
{
    if (width > 0 && m_toolBar != nullptr)
        ::MoveWindow(m_toolBar, 0, 0, width, kBandHeight, TRUE);
}

template <class T>
BOOL CToolBarBand<T>::OnBandSize(LPARAM lParam)
{
    if (HIWORD(lParam) > 0)
        FitToolBar(LOWORD(lParam));
    return TRUE;
}

template <class T>
BOOL CToolBarBand<T>::OnToolTip(LPARAM lParam, bool (*hasToolTip)(int command))
{
    auto* info = reinterpret_cast<NMTTDISPINFOA*>(lParam);
    if (info == nullptr || info->hdr.code != TTN_NEEDTEXTA || !hasToolTip(static_cast<int>(info->hdr.idFrom)))
        return FALSE;
    info->hinst = GetResourceInstance();
    info->lpszText = MAKEINTRESOURCEA(static_cast<UINT>(info->hdr.idFrom));
    return TRUE;
}

template <class T>
CKernView* CToolBarBand<T>::View() const
{
    return m_owner != nullptr ? m_owner->GetView() : nullptr;
}

template class CToolBarBand<CCtrlToolBar>;
template class CToolBarBand<CMarkupToolBar>;
