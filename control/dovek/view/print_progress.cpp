#include "print_progress.h"

#include <cstdio>

namespace
{

constexpr int kWidth = 240;
constexpr int kHeight = 110;
// Paints of other windows taken at one pump: a window that never validates
// must not hold the job.
constexpr int kMostPaints = 64;

// The class goes with the library: left behind, it would send the windows
// of a library loaded again to a procedure that is no longer there.
struct CProgressClassRegistration
{
    ~CProgressClassRegistration()
    {
        if (registered)
            ::UnregisterClassA(CPrintProgress::kClassName, instance);
    }
    HINSTANCE instance = nullptr;
    bool registered = false;
} s_progressClass;

bool RegisterProgressClass(HINSTANCE instance, WNDPROC proc)
{
    WNDCLASSA existing = {};
    if (::GetClassInfoA(instance, CPrintProgress::kClassName, &existing))
        return true;
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = proc;
    windowClass.hInstance = instance;
    windowClass.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = ::GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = CPrintProgress::kClassName;
    if (::RegisterClassA(&windowClass) == 0)
        return false;
    s_progressClass.instance = instance;
    s_progressClass.registered = true;
    return true;
}

} // namespace

CPrintProgress::CPrintProgress(HWND view, HINSTANCE instance) : m_view(view)
{
    // What the print dialog covered is drawn again first, the view among it
    // (the job has not yet taken it).
    MSG message;
    for (int taken = 0; taken < kMostPaints && ::PeekMessageA(&message, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE);
         ++taken)
        ::DispatchMessageA(&message);
    m_owner = view != nullptr ? ::GetAncestor(view, GA_ROOT) : nullptr;
    m_focus = ::GetFocus();
    if (!RegisterProgressClass(instance, Proc))
        return;
    // Centred over the owner, as a dialog is.
    RECT over = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    if (m_owner != nullptr)
        ::GetWindowRect(m_owner, &over);
    const int x = over.left + (over.right - over.left - kWidth) / 2;
    const int y = over.top + (over.bottom - over.top - kHeight) / 2;
    m_hwnd = ::CreateWindowExA(WS_EX_DLGMODALFRAME, kClassName, "Printing",
                               WS_POPUP | WS_CAPTION | WS_SYSMENU, x, y, kWidth, kHeight, m_owner, nullptr,
                               instance, this);
    if (m_hwnd == nullptr)
        return;
    m_font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    RECT client = {0, 0, 0, 0};
    ::GetClientRect(m_hwnd, &client);
    m_text = ::CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_CENTER, 8, 10,
                               client.right - 16, 16, m_hwnd, nullptr, instance, nullptr);
    HWND cancel = ::CreateWindowExA(0, "BUTTON", "Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                                    (client.right - 80) / 2, client.bottom - 34, 80, 24, m_hwnd,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDCANCEL)), instance, nullptr);
    for (HWND child : {m_text, cancel})
        if (child != nullptr)
            ::SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
    // The job holds the thread: what the user does to the windows behind
    // would only wait for it.
    if (m_owner != nullptr)
        m_ownerWasEnabled = ::EnableWindow(m_owner, FALSE) == FALSE;
    ::ShowWindow(m_hwnd, SW_SHOWNORMAL);
    if (cancel != nullptr)
        ::SetFocus(cancel);
    ::UpdateWindow(m_hwnd);
}

CPrintProgress::~CPrintProgress()
{
    if (m_owner != nullptr && m_ownerWasEnabled && ::IsWindow(m_owner))
        ::EnableWindow(m_owner, TRUE);
    if (m_hwnd != nullptr && ::IsWindow(m_hwnd))
    {
        // Back to the owner before the window goes, so that the activation
        // does not pass to another program's window.
        if (m_owner != nullptr && ::IsWindow(m_owner))
            ::SetActiveWindow(m_owner);
        ::DestroyWindow(m_hwnd);
    }
    if (m_focus != nullptr && ::IsWindow(m_focus) && ::IsWindowEnabled(m_focus))
        ::SetFocus(m_focus);
}

void CPrintProgress::SetPage(int page, int count)
{
    char text[64];
    std::snprintf(text, sizeof text, "Page %d of %d", page, count);
    if (m_text != nullptr)
        ::SetWindowTextA(m_text, text);
}

bool CPrintProgress::Pump()
{
    // The paints first (this window's among them), so that a display shows
    // them when the queue is found empty below.
    MSG message;
    for (int taken = 0; taken < kMostPaints && ::PeekMessageA(&message, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE);
         ++taken)
    {
        if (m_view != nullptr && (message.hwnd == m_view || ::IsChild(m_view, message.hwnd)))
            ::ValidateRect(message.hwnd, nullptr); // painted again when the job gives the view back
        else
            ::DispatchMessageA(&message);
    }
    if (m_hwnd != nullptr)
    {
        while (::IsWindow(m_hwnd) && ::PeekMessageA(&message, m_hwnd, 0, 0, PM_REMOVE))
        {
            if (!::IsDialogMessageA(m_hwnd, &message))
            {
                ::TranslateMessage(&message);
                ::DispatchMessageA(&message);
            }
        }
    }
    return !m_cancelled;
}

LRESULT CALLBACK CPrintProgress::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE)
    {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
        ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<CPrintProgress*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    switch (message)
    {
        case WM_COMMAND:
            if (LOWORD(wParam) == IDCANCEL && self != nullptr)
            {
                self->m_cancelled = true;
                return 0;
            }
            break;
        case WM_CLOSE:
            // The close box cancels, the window stays until the job ends.
            if (self != nullptr)
                self->m_cancelled = true;
            return 0;
        default:
            break;
    }
    return ::DefWindowProcA(hwnd, message, wParam, lParam);
}
