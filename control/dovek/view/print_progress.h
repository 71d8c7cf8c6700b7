#pragma once

// What a running print job shows the user: a small window owned by the
// view's top-level window that says which page prints ("Page 2 of 11") and
// offers Cancel. The job calls Pump between pages and bands, so that this
// window and the windows around it keep painting while the job holds the
// thread; the view's own paints wait for the job's end (its viewport is the
// printer's meanwhile), and input to the other windows waits in the queue.

#include <windows.h>

#include <string>

class CPrintProgress
{
public:
    // The window's class name, for those that look for it.
    static constexpr const char* kClassName = "KeplanPrintProgress";

    // Shows the window over the view's top-level window, which is disabled
    // until the job ends.
    CPrintProgress(HWND view, HINSTANCE instance);
    ~CPrintProgress();
    CPrintProgress(const CPrintProgress&) = delete;
    CPrintProgress& operator=(const CPrintProgress&) = delete;

    // "Page page of count".
    void SetPage(int page, int count);
    // Runs the window's messages and the waiting paints of the other
    // windows; false once the user cancelled.
    bool Pump();
    bool Cancelled() const { return m_cancelled; }
    HWND Window() const { return m_hwnd; }

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_view;
    HWND m_owner = nullptr;
    HWND m_focus = nullptr;
    bool m_ownerWasEnabled = false;
    HWND m_hwnd = nullptr;
    HWND m_text = nullptr;
    HFONT m_font = nullptr;
    bool m_cancelled = false;
};
