#pragma once

// The splash window: the picture shown for a moment over the starting
// program, gone at its timer or at the first key or mouse button that
// reaches the application (which that message does not pass).

#include <afxwin.h>

class CSplashWnd : public CWnd
{
public:
    static void EnableSplashScreen(BOOL enable);
    static void ShowSplashScreen(CWnd* parent);
    static BOOL PreTranslateAppMessage(MSG* msg);
    // The window while it is shown.
    static CSplashWnd* Shown() { return c_pSplashWnd; }

    static constexpr UINT_PTR kTimer = 1;
    static constexpr UINT kDelay = 750;

protected:
    CSplashWnd() = default;
    ~CSplashWnd() override;
    using CWnd::Create;
    BOOL Create(CWnd* parent);
    void HideSplashScreen();
    void PostNcDestroy() override;

    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnPaint();
    afx_msg void OnTimer(UINT_PTR id);

    CBitmap m_bitmap;

    static BOOL c_bShowSplashWnd;
    static CSplashWnd* c_pSplashWnd;

    DECLARE_MESSAGE_MAP()
};
