#pragma once

// The viewer window's keyboard and mouse, once its document is attached.
// The mouse goes to the window's mouse handler until the window first hands
// a tool to its markup controller, and to the controller from then on. Keys
// run the window's key table (pages, scrolling, zoom, help) unless the
// current tool takes typed characters, then go to the controller and raise
// the control's KeyPress; so does each character. The right button ends a
// drag, then brings back the tool bar the user closed or opens the pop-up
// menu.

#include "kern_view_input.h"

#include <point_rect.h>

class CKernView;

class CViewInputRouter : public CKernViewInput
{
public:
    explicit CViewInputRouter(CKernView& view) : m_view(view) {}

    LRESULT OnKeyDown(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
    LRESULT OnChar(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
    LRESULT OnLButtonDown(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
    LRESULT OnLButtonUp(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
    LRESULT OnLButtonDblClk(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
    LRESULT OnRButtonDown(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
    LRESULT OnMouseMove(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) override;

    // The client point of a mouse message: signed 16-bit x and y.
    static CLPoint MessagePoint(LPARAM lParam);

private:
    // The markup controller takes the mouse.
    bool MouseToController() const;
    // The view's own keys; the current tool does not take characters.
    void RunKeyTable(int key);

    CKernView& m_view;
};
