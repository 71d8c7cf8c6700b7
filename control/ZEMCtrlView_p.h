#pragma once

// What the control's sources share.

#include "ZEMCtrlView.h"

#include <view/KernView.h>

// Counts, while it runs, a call that may reach a container's sink: an
// event, or a call into the view (whose code raises events). A view or tool
// bar destroyed meanwhile is only retired.
class COutsideCall
{
public:
    explicit COutsideCall(CZEMCtrlView& control) : m_control(control) { m_control.EnterOutside(); }
    ~COutsideCall() { m_control.LeaveOutside(); }
    COutsideCall(const COutsideCall&) = delete;
    COutsideCall& operator=(const COutsideCall&) = delete;

private:
    CZEMCtrlView& m_control;
};

// The control's string of that id from its module.
std::string ControlString(UINT id);

// The view window is minimised.
inline bool IsMinimised(const CKernView& view)
{
    return ::IsIconic(view.m_hWnd) != FALSE;
}

// The view's images are vector images (else rasters).
inline bool ShowsVectorImages(const CKernView& view)
{
    CVuiViewport* viewport = view.GetViewport();
    return viewport != nullptr && (viewport->GetImageType(-1) & VUI_IMAGE_VECTOR) != 0;
}
