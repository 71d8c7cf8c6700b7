#pragma once

// Where a viewer window's keyboard and mouse go. Once a document is
// attached, the window hands its key, character and mouse messages to its
// input router; the router hands the mouse to the markup controller or to
// the window's current mouse handler, which drives the kernel's interactive
// zoom and pan commands.

#include <windows.h>

class CKernView;
class CLPoint;

class CKernViewInput
{
public:
    virtual ~CKernViewInput() = default;

    // Each message with its arguments as the window got it; bHandled as the
    // message map's.
    virtual LRESULT OnKeyDown(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) = 0;
    virtual LRESULT OnChar(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) = 0;
    virtual LRESULT OnLButtonDown(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) = 0;
    virtual LRESULT OnLButtonUp(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) = 0;
    virtual LRESULT OnLButtonDblClk(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) = 0;
    virtual LRESULT OnRButtonDown(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) = 0;
    virtual LRESULT OnMouseMove(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) = 0;
};

// The handler of the mouse input that does not go to the markup
// controller. The view owns exactly one at a time.
class CViewMouseHandler
{
public:
    virtual ~CViewMouseHandler() = default;

    // Points in the view's client pixels; flags as the message's wParam.
    virtual int OnLButtonDown(CKernView& view, const CLPoint* point, WPARAM flags) = 0;
    virtual int OnLButtonUp(CKernView& view, const CLPoint* point, WPARAM flags) = 0;
    virtual int OnRButtonDown(CKernView& view, const CLPoint* point, WPARAM flags) = 0;
    virtual int OnRButtonUp(CKernView& view, const CLPoint* point, WPARAM flags) = 0;
    virtual int OnLButtonDblClk(CKernView& view, const CLPoint* point, WPARAM flags) = 0;
    virtual int OnKey(CKernView& view, int key, WPARAM flags) = 0;
    virtual int OnMouseMove(CKernView& view, const CLPoint* point, WPARAM flags) = 0;
    // Ends what the handler was doing; 0 when it could not.
    virtual int Cancel(CKernView& view) = 0;
    virtual int CancelCommand(CKernView& view) = 0;
    // The left button is held or a kernel command runs.
    virtual bool IsBusy() const = 0;
};
