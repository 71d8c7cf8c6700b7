/*
 * Shows at most one splash window, sized to the IDB_SPLASH bitmap and centred, and removes it when
 * its timer fires or when PreTranslateAppMessage sees a key or mouse press. EnableSplashScreen
 * must turn it on before ShowSplashScreen does anything, and c_pSplashWnd points at the live
 * window. Once destroyed, the window deletes itself in PostNcDestroy, and the destructor clears
 * c_pSplashWnd.
 */
#include "Splash.h"

#include "resource.h"

BOOL CSplashWnd::c_bShowSplashWnd = FALSE;
CSplashWnd* CSplashWnd::c_pSplashWnd = nullptr;

BEGIN_MESSAGE_MAP(CSplashWnd, CWnd)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_TIMER()
END_MESSAGE_MAP()

CSplashWnd::~CSplashWnd()
{
    if (c_pSplashWnd == this)
    {
        c_pSplashWnd = nullptr;
    }
}

void CSplashWnd::EnableSplashScreen(BOOL enable)
{
    c_bShowSplashWnd = enable;
}

void CSplashWnd::ShowSplashScreen(CWnd* parent)
{
    // A second call while a splash exists returns here, so no second window is made.
    if (!c_bShowSplashWnd || c_pSplashWnd != nullptr)
    {
        return;
    }
    auto* splash = new CSplashWnd;
    c_pSplashWnd = splash;
    if (splash->Create(parent))
    {
        splash->UpdateWindow();
    }
    else if (c_pSplashWnd == splash)
    {
        // No window was made to take it away with it.
        delete splash;
    }
}

BOOL CSplashWnd::PreTranslateAppMessage(MSG* msg)
{
    if (c_pSplashWnd == nullptr || c_pSplashWnd->m_hWnd == nullptr)
    {
        return FALSE;
    }
    switch (msg->message)
    {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_NCLBUTTONDOWN:
        case WM_NCRBUTTONDOWN:
        case WM_NCMBUTTONDOWN:
            c_pSplashWnd->HideSplashScreen();
            // TRUE marks the message as handled, so the key or click that ends the splash goes no
            // further.
            return TRUE;
        default:
            return FALSE;
    }
}

BOOL CSplashWnd::Create(CWnd* parent)
{
    if (!m_bitmap.LoadBitmap(IDB_SPLASH))
    {
        return FALSE;
    }
    BITMAP bitmap = {};
    m_bitmap.GetBitmap(&bitmap);
    // The popup is exactly the bitmap's size; OnCreate then centres it.
    return CreateEx(0, nullptr, nullptr, WS_POPUP | WS_VISIBLE, 0, 0, bitmap.bmWidth, bitmap.bmHeight,
                    parent != nullptr ? parent->m_hWnd : nullptr, nullptr);
}

void CSplashWnd::HideSplashScreen()
{
    // DestroyWindow ends in PostNcDestroy, which deletes this object, so no member may be used
    // after this call.
    DestroyWindow();
    if (CWnd* main = AfxGetMainWnd())
    {
        main->UpdateWindow();
    }
}

void CSplashWnd::PostNcDestroy()
{
    delete this;
}

int CSplashWnd::OnCreate(LPCREATESTRUCT cs)
{
    if (CWnd::OnCreate(cs) == -1)
    {
        return -1;
    }
    CenterWindow();
    SetTimer(kTimer, kDelay);
    return 0;
}

void CSplashWnd::OnPaint()
{
    CPaintDC dc(this);
    CDC memory;
    if (!memory.CreateCompatibleDC(&dc))
    {
        return;
    }
    BITMAP bitmap = {};
    m_bitmap.GetBitmap(&bitmap);
    CBitmap* old = memory.SelectObject(&m_bitmap);
    dc.BitBlt(0, 0, bitmap.bmWidth, bitmap.bmHeight, &memory, 0, 0, SRCCOPY);
    memory.SelectObject(old);
}

void CSplashWnd::OnTimer(UINT_PTR)
{
    HideSplashScreen();
}
