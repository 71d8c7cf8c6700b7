#pragma once

// The control's modal dialogs: dialog classes of the window framework whose
// templates (T::IDD) the control's resource instance holds.

#include "kern.h"

#include <atlwin.h>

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
