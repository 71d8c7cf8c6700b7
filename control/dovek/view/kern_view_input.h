#pragma once

// Where a viewer window's keyboard and mouse go. Once a document is
// attached, the window hands its key, character and mouse messages to its
// input router; the router hands the mouse to the markup controller or to
// the window's current mouse handler, which drives the kernel's interactive
// zoom and pan commands.

#include "view_mouse_handler.h"

#include <windows.h>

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
