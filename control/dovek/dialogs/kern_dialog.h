#pragma once

// The control's modal dialogs: dialog classes of the window framework whose
// templates (T::IDD) the control's resource instance holds.

#include "kern.h"
#include "view/kern_view_link.h"

#include <atlwin.h>
#include <standin_resource.h>

template <class T>
class CKernDialogImpl : public CDialogImpl<T>
{
public:
    // The result the dialog ended with; -1 when it could not be made.
    INT_PTR DoModal(HWND parent)
    {
        this->m_isDialog = true;
        CWindowImplBase::SetPendingObject(this);
        const INT_PTR result = ::DialogBoxParamA(GetResourceInstance(), MAKEINTRESOURCEA(T::IDD), parent,
                                                 &CWindowImplBase::DialogProc, 0);
        // A dialog that was never made leaves nothing to bind to.
        CWindowImplBase::SetPendingObject(nullptr);
        return result;
    }
};

// A dialog over a view: it ends (IDCANCEL) when the view goes.
template <class T>
class CKernViewDialog : public CKernDialogImpl<T>, public CKernViewLink
{
public:
    explicit CKernViewDialog(CKernView* view) : CKernViewLink(view) {}

    void ViewDestroyed() override
    {
        CKernViewLink::ViewDestroyed();
        if (::IsWindow(this->m_hWnd))
            this->EndDialog(IDCANCEL);
    }

    void OnCancel() { this->EndDialog(IDCANCEL); }

protected:
    // The messages of a dialog that only asks: WM_INITDIALOG, then OK and
    // Cancel to T's OnOK and OnCancel.
    BOOL ProcessAsking(UINT message, WPARAM wParam, LRESULT& result)
    {
        T& dialog = static_cast<T&>(*this);
        if (message == WM_INITDIALOG)
        {
            result = dialog.OnInitDialog();
            return TRUE;
        }
        if (message != WM_COMMAND || (LOWORD(wParam) != IDOK && LOWORD(wParam) != IDCANCEL))
            return FALSE;
        result = 0;
        if (LOWORD(wParam) == IDOK)
            dialog.OnOK();
        else
            dialog.OnCancel();
        return TRUE;
    }
};

// What the control's dialogs add to a modal frame: centred, shown.
inline constexpr DWORD kKernDialogStyle = DS_CENTER | WS_VISIBLE;

// An identifier for the controls a dialog never names (labels, frames).
inline constexpr WORD kStaticItem = 0xFFFF;
