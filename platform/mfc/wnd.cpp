// Windows: objects found by handle, the framework's window procedure and
// the window calls of CWnd; menus and device contexts.

#include "afxdisp.h"
#include "mfc_p.h"

#include <cstdio>
#include <cstring>
#include <map>

// Keeps per-thread maps from window handles to their objects and runs framework windows through
// one procedure. That procedure joins the object being created to its window at the first message,
// records the current message for Default, and dispatches through WindowProc, OnWndMsg and the
// message maps. At WM_NCDESTROY it detaches the object and calls PostNcDestroy. Handles without an
// object get temporary objects until FreeTemporaries runs. CreateEx tracks nested creations so
// that an object destroyed inside its own creation is not touched afterward. Menus, GDI objects
// and device contexts get similar wrappers that either own their handles or only look at them.
IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)


const CWnd CWnd::wndTop;
// These four windowless objects are markers: SetWindowPos compares its argument with their
// addresses to choose HWND_TOP, HWND_BOTTOM, HWND_TOPMOST or HWND_NOTOPMOST.
const CWnd CWnd::wndBottom;
const CWnd CWnd::wndTopMost;
const CWnd CWnd::wndNoTopMost;
const RECT CWnd::rectDefault = {CW_USEDEFAULT, CW_USEDEFAULT, 0, 0};

namespace
{

// The objects inside CreateEx, innermost first: one whose window fails in
// WM_CREATE may go with it (PostNcDestroy), and is not touched after.
struct CreatingObject
{
    CWnd* wnd;
    // Cleared by the object's destructor, after which CreateEx returns without touching the
    // object.
    bool alive;
    // The entry of the enclosing CreateEx on this thread.
    CreatingObject* outer;
};
// Top of a per-thread stack whose entries live in CreateEx stack frames; each is pushed before
// CreateWindowExA and popped after it.
thread_local CreatingObject* g_creatingObjects = nullptr;

} // namespace

CWndState& CWndState::Get()
{
    // There is one state per thread, and its destructor frees that thread's temporary objects when
    // the thread exits.
    static thread_local CWndState state;
    return state;
}

void CWndState::Attach(CWnd* wnd, HWND hwnd)
{
    CWndState& state = Get();
    wnd->m_hWnd = hwnd;
    // The temporary object is removed before this one becomes permanent, because its destructor
    // would otherwise find the handle permanent and destroy the window.
    state.temporary.erase(hwnd);
    state.permanent[hwnd] = wnd;
}

void CWndState::Detach(CWnd* wnd)
{
    CWndState& state = Get();
    auto found = state.permanent.find(wnd->m_hWnd);
    // The entry is removed only if it names this object, so another object joined to the same
    // handle keeps its entry; the handle is cleared either way.
    if (found != state.permanent.end() && found->second == wnd)
    {
        state.permanent.erase(found);
    }
    wnd->m_hWnd = nullptr;
}

void CWndState::FreeTemporaries(CWndState& state)
{
    // Handles are cleared first, so the destructors run by clear() find no handle and destroy no
    // window or menu.
    for (auto& [hwnd, wnd] : state.temporary)
    {
        wnd->m_hWnd = nullptr;
    }
    for (auto& [menu, object] : state.temporaryMenus)
    {
        object->m_hMenu = nullptr;
    }
    state.temporary.clear();
    state.temporaryMenus.clear();
    state.proxies.clear();
}

const char* AfxWindowClass()
{
    // Registered once per process on first use. CS_DBLCLKS gives the windows double-click
    // messages, and COLOR_WINDOW + 1 is the system's way to name a system-colour brush.
    static const char* name = []
    {
        WNDCLASSA windowClass = {};
        windowClass.style = CS_DBLCLKS;
        windowClass.lpfnWndProc = CWnd::WindowProcedure;
        windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        windowClass.lpszClassName = "AfxWnd";
        RegisterClassA(&windowClass);
        return "AfxWnd";
    }();
    return name;
}

CWnd::~CWnd()
{
    // Marks this object dead in every CreateEx still running on the thread, so that call returns
    // without touching it.
    for (CreatingObject* creating = g_creatingObjects; creating != nullptr; creating = creating->outer)
    {
        if (creating->wnd == this)
        {
            creating->alive = false;
        }
    }
    if (m_controlHost)
    {
        AfxForgetControl(this);
        Detach();
        m_controlHost.reset();
    }
    // Only a permanent object destroys its window. A subclassed window gets its original procedure
    // back first, so the destroy messages go to that procedure and not to the framework's, which
    // would no longer find this object.
    if (m_hWnd != nullptr && CWndState::Get().permanent.count(m_hWnd) != 0)
    {
        HWND hwnd = m_hWnd;
        CWndState::Detach(this);
        if (::IsWindow(hwnd))
        {
            if (m_pfnSuper != nullptr)
            {
                ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
            }
            ::DestroyWindow(hwnd);
        }
    }
}

CWnd* PASCAL CWnd::FromHandlePermanent(HWND hwnd)
{
    auto& permanent = CWndState::Get().permanent;
    auto found = permanent.find(hwnd);
    return found != permanent.end() ? found->second : nullptr;
}

CWnd* PASCAL CWnd::FromHandle(HWND hwnd)
{
    if (hwnd == nullptr)
    {
        return nullptr;
    }
    if (CWnd* wnd = FromHandlePermanent(hwnd))
    {
        return wnd;
    }
    auto& temporary = CWndState::Get().temporary;
    // There is one temporary object per handle. It lives until FreeTemporaries runs or an object
    // is attached to the handle, so callers must not keep the pointer beyond that.
    std::unique_ptr<CWnd>& wnd = temporary[hwnd];
    if (!wnd)
    {
        wnd = std::make_unique<CWnd>();
        wnd->m_hWnd = hwnd;
    }
    return wnd.get();
}

BOOL CWnd::Attach(HWND hwnd)
{
    // Fails on a null handle or when the object already has a window.
    if (hwnd == nullptr || m_hWnd != nullptr)
    {
        return FALSE;
    }
    CWndState::Attach(this, hwnd);
    return TRUE;
}

HWND CWnd::Detach()
{
    HWND hwnd = m_hWnd;
    if (hwnd != nullptr)
    {
        CWndState::Detach(this);
    }
    return hwnd;
}

BOOL CWnd::SubclassWindow(HWND hwnd)
{
    if (!Attach(hwnd))
    {
        return FALSE;
    }
    // The window's previous procedure is kept so that DefWindowProc passes unhandled messages on
    // to it.
    m_pfnSuper = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::WindowProcedure)));
    return TRUE;
}

HWND CWnd::UnsubclassWindow()
{
    if (m_pfnSuper != nullptr && m_hWnd != nullptr)
    {
        ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    }
    m_pfnSuper = nullptr;
    return Detach();
}

LRESULT CALLBACK CWnd::WindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWndState& state = CWndState::Get();
    CWnd* wnd = FromHandlePermanent(hwnd);
    // A window made by CreateEx meets its object here at its first message, which arrives before
    // CreateWindowExA returns. Clearing creating is how CreateEx learns that a message came.
    if (wnd == nullptr && state.creating != nullptr)
    {
        wnd = state.creating;
        state.creating = nullptr;
        CWndState::Attach(wnd, hwnd);
    }
    if (wnd == nullptr)
    {
        // Windows with no object get the system's default handling.
        return ::DefWindowProcA(hwnd, message, wParam, lParam);
    }
    // The previous message is saved and restored afterwards, because handlers may send messages
    // that re-enter here and Default must see the message of its own handler.
    MSG saved = state.current;
    state.current = {hwnd, message, wParam, lParam, 0, {0, 0}};
    LRESULT result = 0;
    try
    {
        result = wnd->WindowProc(message, wParam, lParam);
    }
    catch (COleException* e)
    {
        // A failed call of a control ends the handler, not the program.
        char text[512];
        // The text is copied out before Delete frees the exception, and the handler's result stays
        // 0.
        if (!e->GetErrorMessage(text, sizeof text))
        {
            snprintf(text, sizeof text, "The control's call failed (0x%08lX).", static_cast<unsigned long>(e->m_sc));
        }
        e->Delete();
        AfxMessageBox(text, MB_ICONEXCLAMATION);
    }
    catch (CUserException* e)
    {
        // User exceptions are dropped silently, with a result of 0.
        e->Delete();
    }
    state.current = saved;
    if (message == WM_NCDESTROY)
    {
        // Cleanup runs only if the handlers left this object joined to the window. Closing the
        // main window clears m_pMainWnd and posts the quit message. PostNcDestroy comes last
        // because it may delete the object.
        if (CWnd* still = FromHandlePermanent(hwnd); still == wnd)
        {
            if (wnd->m_pfnSuper != nullptr)
            {
                ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(wnd->m_pfnSuper));
                wnd->m_pfnSuper = nullptr;
            }
            CWndState::Detach(wnd);
            CWinApp* app = AfxGetApp();
            if (app != nullptr && app->m_pMainWnd == wnd)
            {
                app->m_pMainWnd = nullptr;
                ::PostQuitMessage(0);
            }
            wnd->PostNcDestroy();
        }
        // Any temporary object made for the handle is freed, because its window is ending.
        CWndState::Get().temporary.erase(hwnd);
    }
    return result;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
    {
        result = DefWindowProc(message, wParam, lParam);
    }
    return result;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A subclassed window hands messages to its original procedure, and any other window to the
    // system default.
    if (m_pfnSuper != nullptr)
    {
        return ::CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
    }
    return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default()
{
    // Replays the message of the innermost running handler with its original parameters, whatever
    // arguments that handler was called with.
    const MSG& current = CWndState::Get().current;
    return DefWindowProc(current.message, current.wParam, current.lParam);
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    UINT id = LOWORD(wParam);
    // Menus and accelerators give codes 0 and 1; controls their notification.
    int code = lParam == 0 ? CN_COMMAND : HIWORD(wParam);
    // For example, a control with ID 1001 puts its notification code in the high word and its
    // handle in lParam, so OnCmdMsg gets 1001 and that code.
    return OnCmdMsg(id, code, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM, LRESULT*)
{
    return FALSE;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // WM_COMMAND and WM_NOTIFY go to OnCommand and OnNotify and never reach the message maps; a
    // command that is taken gives a result of 1.
    if (message == WM_COMMAND)
    {
        if (OnCommand(wParam, lParam))
        {
            *result = 1;
            return TRUE;
        }
        return FALSE;
    }
    if (message == WM_NOTIFY)
    {
        return OnNotify(wParam, lParam, result);
    }
    // Maps are searched from this class's map up through each base map. The first entry for the
    // message with a known signature handles it, and entries with other signatures are skipped.
    for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr;
         map = map->pfnGetBaseMap != nullptr ? map->pfnGetBaseMap() : nullptr)
    {
        for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->nSig != AfxSig_end; ++entry)
        {
            if (entry->nMessage != message)
            {
                continue;
            }
            switch (entry->nSig)
            {
                case AfxSig_vv:
                    (this->*(entry->pfn.vv))();
                    *result = 0;
                    break;
                case AfxSig_lwl:
                    *result = (this->*entry->pfn.lwl)(wParam,
                                                                                                           lParam);
                    break;
                case AfxSig_is:
                    *result = (this->*entry->pfn.is)(
                        reinterpret_cast<LPCREATESTRUCT>(lParam));
                    break;
                // Two signed 16-bit values are unpacked from lParam, so a low word 0xFFFF arrives
                // as -1.
                case AfxSig_vwii:
                    (this->*entry->pfn.vwii)(
                        static_cast<UINT>(wParam), static_cast<short>(LOWORD(lParam)),
                        static_cast<short>(HIWORD(lParam)));
                    *result = 0;
                    break;
                case AfxSig_bD:
                    *result = (this->*entry->pfn.bD)(
                        CDC::FromHandle(reinterpret_cast<HDC>(wParam)));
                    break;
                // Here the two halves of lParam are passed unsigned.
                case AfxSig_vwww:
                    (this->*entry->pfn.vwww)(
                        static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
                    *result = 0;
                    break;
                case AfxSig_vw:
                    (this->*entry->pfn.vw)(
                        static_cast<UINT_PTR>(wParam));
                    *result = 0;
                    break;
                default:
                    continue;
            }
            return TRUE;
        }
    }
    return FALSE;
}

const AFX_MSGMAP* CWnd::GetThisMessageMap()
{
    typedef CWnd ThisClass;
    typedef CCmdTarget TheBaseClass;
    // This map holds only the end marker and chains to CCmdTarget's map, so a derived class's
    // search passes through here to that map.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, AfxSig_end, {}}};
    (void)sizeof(ThisClass);
    static const AFX_MSGMAP map = {&TheBaseClass::GetThisMessageMap, entries};
    return &map;
}

const AFX_MSGMAP* CWnd::GetMessageMap() const
{
    return GetThisMessageMap();
}

// The default handlers pass their message on through Default, so an override that calls the base
// keeps the system's handling.
int CWnd::OnCreate(LPCREATESTRUCT)
{
    return static_cast<int>(Default());
}
void CWnd::OnSize(UINT, int, int)
{
    Default();
}
BOOL CWnd::OnEraseBkgnd(CDC*)
{
    return static_cast<BOOL>(Default());
}
void CWnd::OnChar(UINT, UINT, UINT)
{
    Default();
}
void CWnd::OnKeyDown(UINT, UINT, UINT)
{
    Default();
}
void CWnd::OnTimer(UINT_PTR)
{
    Default();
}
void CWnd::OnPaint()
{
    Default();
}

BOOL CWnd::Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                  CCreateContext* context)
{
    // The window is always a child. The rectangle becomes position and size: {10, 20, 110, 70}
    // gives x 10, y 20, width 100 and height 50. The ID travels as the menu handle.
    return CreateEx(0, className, windowName, style | WS_CHILD, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, parent != nullptr ? parent->m_hWnd : nullptr, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                    context);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect,
                    CWnd* parent, UINT id, LPVOID param)
{
    return CreateEx(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, parent != nullptr ? parent->m_hWnd : nullptr, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                    param);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU idOrMenu, LPVOID param)
{
    // An object can hold only one window at a time.
    if (m_hWnd != nullptr)
    {
        return FALSE;
    }
    CREATESTRUCT cs = {};
    cs.dwExStyle = exStyle;
    // A null class name selects the framework's class, whose procedure is WindowProcedure.
    cs.lpszClass = className != nullptr ? className : AfxWindowClass();
    cs.lpszName = windowName;
    cs.style = style;
    cs.x = x;
    cs.y = y;
    cs.cx = width;
    cs.cy = height;
    cs.hwndParent = parent;
    cs.hMenu = idOrMenu;
    cs.hInstance = AfxGetInstanceHandle();
    cs.lpCreateParams = param;
    // A refusal ends the object the way a destroyed window would, through PostNcDestroy, which may
    // delete it.
    if (!PreCreateWindow(cs))
    {
        PostNcDestroy();
        return FALSE;
    }
    CWndState& state = CWndState::Get();
    // The outer creating object is saved and restored so that nested CreateEx calls on one thread
    // each join their own window.
    CWnd* outer = state.creating;
    state.creating = this;
    CreatingObject creating = {this, true, g_creatingObjects};
    g_creatingObjects = &creating;
    HWND hwnd = ::CreateWindowExA(cs.dwExStyle, cs.lpszClass, cs.lpszName, cs.style, cs.x, cs.y, cs.cx, cs.cy,
                                  cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
    // The entry is popped before anything else, so the stack stays right on every return path.
    g_creatingObjects = creating.outer;
    if (!creating.alive)
    {
        // Gone with its window, which failed in WM_CREATE.
        state.creating = outer;
        return FALSE;
    }
    // No message of the window reached the object: a class of another
    // procedure, or no window at all.
    const bool neverCame = state.creating == this;
    if (neverCame)
    {
        // A class of another procedure: the object takes the window over.
        state.creating = nullptr;
        if (hwnd != nullptr)
        {
            // Subclassing joins the object to the window and routes the window's later messages
            // through WindowProcedure.
            SubclassWindow(hwnd);
        }
    }
    state.creating = outer;
    if (hwnd == nullptr)
    {
        // The window may have been made and failed in WM_CREATE: the object
        // is left without one. One that never had a window goes as it would
        // have gone with one.
        m_hWnd = nullptr;
        if (neverCame)
        {
            PostNcDestroy();
        }
        return FALSE;
    }
    return TRUE;
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT&)
{
    return TRUE;
}

BOOL CWnd::PreTranslateMessage(MSG*)
{
    return FALSE;
}

void CWnd::PostNcDestroy() {}

void CWnd::DoDataExchange(CDataExchange*) {}

BOOL CWnd::DestroyWindow()
{
    if (m_controlHost)
    {
        // The host closes the control, and its window with it.
        AfxForgetControl(this);
        Detach();
        m_controlHost.reset();
        return TRUE;
    }
    if (m_hWnd == nullptr)
    {
        return FALSE;
    }
    // The object's cleanup happens in WindowProcedure at WM_NCDESTROY, not here.
    return ::DestroyWindow(m_hWnd);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::SendMessageA(m_hWnd, message, wParam, lParam);
}

CWnd* CWnd::GetParent() const
{
    // The returned object may be temporary, and it lasts only until FreeTemporaries runs.
    return FromHandle(::GetParent(m_hWnd));
}

CWnd* CWnd::GetWindow(UINT command) const
{
    return FromHandle(::GetWindow(m_hWnd, command));
}

CWnd* CWnd::GetDlgItem(int id) const
{
    return FromHandle(::GetDlgItem(m_hWnd, id));
}

int CWnd::GetDlgCtrlID() const
{
    return ::GetDlgCtrlID(m_hWnd);
}

CFrameWnd* CWnd::GetParentFrame() const
{
    for (HWND hwnd = ::GetParent(m_hWnd); hwnd != nullptr; hwnd = ::GetParent(hwnd))
    {
        // Only windows with permanent objects are checked. The first frame ancestor found is
        // returned, and if there is none the result is null.
        CWnd* wnd = FromHandlePermanent(hwnd);
        if (wnd != nullptr && wnd->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
        {
            return static_cast<CFrameWnd*>(wnd);
        }
    }
    return nullptr;
}

DWORD CWnd::GetStyle() const
{
    return static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_STYLE));
}

DWORD CWnd::GetExStyle() const
{
    return static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_EXSTYLE));
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags)
{
    DWORD style = GetStyle();
    DWORD changed = (style & ~remove) | add;
    // FALSE when the style would not change: style 0x10 with remove 0x10 and add 0x10 stays 0x10.
    if (changed == style)
    {
        return FALSE;
    }
    ::SetWindowLongA(m_hWnd, GWL_STYLE, static_cast<LONG>(changed));
    // Nonzero flags go to a SetWindowPos that neither moves, sizes nor reorders the window, for
    // flags such as SWP_FRAMECHANGED.
    if (flags != 0)
    {
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
    }
    return TRUE;
}

BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int width, int height, UINT flags)
{
    // &wndTop keeps HWND_TOP. A null pointer also keeps HWND_TOP but adds SWP_NOZORDER, so the
    // order does not change. Any other object's window is the one to go after.
    HWND after = HWND_TOP;
    if (insertAfter == &wndBottom)
    {
        after = HWND_BOTTOM;
    }
    else if (insertAfter == &wndTopMost)
    {
        after = HWND_TOPMOST;
    }
    else if (insertAfter == &wndNoTopMost)
    {
        after = HWND_NOTOPMOST;
    }
    else if (insertAfter != nullptr && insertAfter != &wndTop)
    {
        after = insertAfter->m_hWnd;
    }
    else if (insertAfter == nullptr)
    {
        flags |= SWP_NOZORDER;
    }
    return ::SetWindowPos(m_hWnd, after, x, y, width, height, flags);
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint)
{
    ::MoveWindow(m_hWnd, x, y, width, height, repaint);
}

void CWnd::MoveWindow(LPCRECT rect, BOOL repaint)
{
    MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
}

BOOL CWnd::ShowWindow(int command)
{
    return ::ShowWindow(m_hWnd, command);
}

void CWnd::UpdateWindow()
{
    ::UpdateWindow(m_hWnd);
}

void CWnd::Invalidate(BOOL erase)
{
    ::InvalidateRect(m_hWnd, nullptr, erase);
}

void CWnd::CenterWindow(CWnd* alternateOwner)
{
    RECT own;
    ::GetWindowRect(m_hWnd, &own);
    RECT area;
    HWND around = alternateOwner != nullptr ? alternateOwner->m_hWnd : ::GetWindow(m_hWnd, GW_OWNER);
    // A child is centred in its parent's client area, an owned window on its owner or
    // alternateOwner, and any other window on the primary screen.
    if ((GetStyle() & WS_CHILD) != 0)
    {
        around = ::GetParent(m_hWnd);
        ::GetClientRect(around, &area);
    }
    else if (around != nullptr)
    {
        ::GetWindowRect(around, &area);
    }
    else
    {
        area = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    }
    int width = own.right - own.left;
    int height = own.bottom - own.top;
    // A 200-pixel-wide window over a 1000-pixel area starting at 0 gets x = 0 + (1000 - 200) / 2 =
    // 400.
    int x = area.left + (area.right - area.left - width) / 2;
    int y = area.top + (area.bottom - area.top - height) / 2;
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CWnd::EnableWindow(BOOL enable)
{
    return ::EnableWindow(m_hWnd, enable);
}

BOOL CWnd::IsWindowVisible() const
{
    return ::IsWindowVisible(m_hWnd);
}

BOOL CWnd::IsWindowEnabled() const
{
    return ::IsWindowEnabled(m_hWnd);
}

CWnd* CWnd::SetFocus()
{
    return FromHandle(::SetFocus(m_hWnd));
}

void CWnd::GetClientRect(LPRECT rect) const
{
    ::GetClientRect(m_hWnd, rect);
}

void CWnd::GetWindowRect(LPRECT rect) const
{
    ::GetWindowRect(m_hWnd, rect);
}

void CWnd::ScreenToClient(LPPOINT point) const
{
    ::ScreenToClient(m_hWnd, point);
}

void CWnd::ClientToScreen(LPPOINT point) const
{
    ::ClientToScreen(m_hWnd, point);
}

void CWnd::SetWindowText(LPCTSTR text)
{
    ::SetWindowTextA(m_hWnd, text);
}

void CWnd::GetWindowText(CString& text) const
{
    // The buffer holds the length plus the terminator, and ReleaseBuffer then sets the string's
    // length to what was written.
    int length = ::GetWindowTextLengthA(m_hWnd);
    ::GetWindowTextA(m_hWnd, text.GetBuffer(length), length + 1);
    text.ReleaseBuffer();
}

int CWnd::GetWindowTextLength() const
{
    return ::GetWindowTextLengthA(m_hWnd);
}

void CWnd::SetDlgItemText(int id, LPCTSTR text)
{
    ::SetDlgItemTextA(m_hWnd, id, text);
}

int CWnd::GetDlgItemText(int id, CString& text) const
{
    HWND item = ::GetDlgItem(m_hWnd, id);
    // A missing item gives an empty text.
    int length = item != nullptr ? ::GetWindowTextLengthA(item) : 0;
    ::GetDlgItemTextA(m_hWnd, id, text.GetBuffer(length), length + 1);
    text.ReleaseBuffer();
    return text.GetLength();
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, TIMERPROC timerProc)
{
    return ::SetTimer(m_hWnd, id, elapse, timerProc);
}

BOOL CWnd::KillTimer(UINT_PTR id)
{
    return ::KillTimer(m_hWnd, id);
}

CMenu* CWnd::GetMenu() const
{
    return CMenu::FromHandle(::GetMenu(m_hWnd));
}

BOOL CWnd::SetMenu(CMenu* menu)
{
    return ::SetMenu(m_hWnd, menu != nullptr ? menu->m_hMenu : nullptr);
}

void CWnd::DrawMenuBar()
{
    ::DrawMenuBar(m_hWnd);
}

int CWnd::MessageBox(LPCTSTR text, LPCTSTR caption, UINT type)
{
    if (caption == nullptr && AfxGetApp() != nullptr)
    {
        caption = AfxGetApp()->m_pszAppName;
    }
    return ::MessageBoxA(m_hWnd, text, caption, type);
}

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL deep)
{
    // Each direct child gets the message before its own children. With deep set, the walk goes
    // down through FromHandle, which may make temporary objects.
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT))
    {
        ::SendMessageA(child, message, wParam, lParam);
        if (deep)
        {
            FromHandle(child)->SendMessageToDescendants(message, wParam, lParam, TRUE);
        }
    }
}

// ---- menus ----

CMenu::~CMenu()
{
    // Destroys only a menu this object owns; DestroyMenu leaves the menus of temporary objects
    // alone.
    DestroyMenu();
}

CMenu* PASCAL CMenu::FromHandle(HMENU menu)
{
    if (menu == nullptr)
    {
        return nullptr;
    }
    // Temporary menu objects exist one per handle and last until FreeTemporaries runs; Attach does
    // not register a menu in this map.
    std::unique_ptr<CMenu>& object = CWndState::Get().temporaryMenus[menu];
    if (!object)
    {
        object = std::make_unique<CMenu>();
        object->m_hMenu = menu;
    }
    return object.get();
}

BOOL CMenu::Attach(HMENU menu)
{
    if (menu == nullptr || m_hMenu != nullptr)
    {
        return FALSE;
    }
    m_hMenu = menu;
    return TRUE;
}

HMENU CMenu::Detach()
{
    HMENU menu = m_hMenu;
    m_hMenu = nullptr;
    return menu;
}

BOOL CMenu::LoadMenu(UINT id)
{
    return Attach(::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCE(id)));
}

BOOL CMenu::CreateMenu()
{
    return Attach(::CreateMenu());
}

BOOL CMenu::CreatePopupMenu()
{
    return Attach(::CreatePopupMenu());
}

BOOL CMenu::DestroyMenu()
{
    // A temporary object only looks at its menu.
    if (m_hMenu == nullptr)
    {
        return FALSE;
    }
    auto& temporary = CWndState::Get().temporaryMenus;
    auto found = temporary.find(m_hMenu);
    // A temporary object found under its own handle does not own the menu, so the menu is kept.
    if (found != temporary.end() && found->second.get() == this)
    {
        return FALSE;
    }
    return ::DestroyMenu(Detach());
}

CMenu* CMenu::GetSubMenu(int position) const
{
    return FromHandle(::GetSubMenu(m_hMenu, position));
}

UINT CMenu::GetMenuItemCount() const
{
    return static_cast<UINT>(::GetMenuItemCount(m_hMenu));
}

UINT CMenu::GetMenuItemID(int position) const
{
    return ::GetMenuItemID(m_hMenu, position);
}

UINT CMenu::GetMenuState(UINT id, UINT flags) const
{
    return ::GetMenuState(m_hMenu, id, flags);
}

int CMenu::GetMenuString(UINT id, CString& text, UINT flags) const
{
    char buffer[1024];
    // Texts longer than 1023 characters are cut to fit the buffer, and a failure gives an empty
    // string.
    int length = ::GetMenuStringA(m_hMenu, id, buffer, sizeof buffer, flags);
    text = length > 0 ? buffer : "";
    return text.GetLength();
}

UINT CMenu::EnableMenuItem(UINT id, UINT enable)
{
    return ::EnableMenuItem(m_hMenu, id, enable);
}

UINT CMenu::CheckMenuItem(UINT id, UINT check)
{
    return ::CheckMenuItem(m_hMenu, id, check);
}

BOOL CMenu::ModifyMenu(UINT position, UINT flags, UINT_PTR idNew, LPCTSTR text)
{
    return ::ModifyMenuA(m_hMenu, position, flags, idNew, text);
}

BOOL CMenu::InsertMenu(UINT position, UINT flags, UINT_PTR idNew, LPCTSTR text)
{
    return ::InsertMenuA(m_hMenu, position, flags, idNew, text);
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR idNew, LPCTSTR text)
{
    return ::AppendMenuA(m_hMenu, flags, idNew, text);
}

BOOL CMenu::DeleteMenu(UINT position, UINT flags)
{
    return ::DeleteMenu(m_hMenu, position, flags);
}

BOOL CMenu::RemoveMenu(UINT position, UINT flags)
{
    return ::RemoveMenu(m_hMenu, position, flags);
}

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT rect)
{
    return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner != nullptr ? owner->m_hWnd : nullptr, rect);
}

// ---- device contexts and bitmaps ----

CGdiObject::~CGdiObject()
{
    DeleteObject();
}

BOOL CGdiObject::DeleteObject()
{
    // The object owns its handle. Deleting clears the handle, so a second call or the destructor
    // returns FALSE.
    if (m_hObject == nullptr)
    {
        return FALSE;
    }
    BOOL deleted = ::DeleteObject(m_hObject);
    m_hObject = nullptr;
    return deleted;
}

int CGdiObject::GetObject(int size, void* buffer) const
{
    return ::GetObjectA(m_hObject, size, buffer);
}

BOOL CBitmap::LoadBitmap(UINT id)
{
    // Any bitmap held before is deleted first.
    DeleteObject();
    m_hObject = ::LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCE(id));
    return m_hObject != nullptr;
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height)
{
    DeleteObject();
    m_hObject = ::CreateCompatibleBitmap(dc->m_hDC, width, height);
    return m_hObject != nullptr;
}

CDC::~CDC()
{
    // Only a context made by CreateCompatibleDC is deleted; attached or looked-up contexts are
    // left to their makers.
    if (m_owned)
    {
        DeleteDC();
    }
}

CDC* PASCAL CDC::FromHandle(HDC hdc)
{
    if (hdc == nullptr)
    {
        return nullptr;
    }
    static thread_local std::map<HDC, std::unique_ptr<CDC>> objects;
    // Pointers from this function are meant for the current handler only, because once more than
    // 64 contexts are cached the whole per-thread cache is freed.
    if (objects.size() > 64)
    {
        objects.clear();
    }
    std::unique_ptr<CDC>& dc = objects[hdc];
    if (!dc)
    {
        dc = std::make_unique<CDC>();
        dc->m_hDC = hdc;
    }
    return dc.get();
}

BOOL CDC::Attach(HDC hdc)
{
    if (hdc == nullptr || m_hDC != nullptr)
    {
        return FALSE;
    }
    m_hDC = hdc;
    return TRUE;
}

HDC CDC::Detach()
{
    HDC hdc = m_hDC;
    m_hDC = nullptr;
    // Letting go of the handle also drops ownership, so the destructor never deletes a detached
    // context.
    m_owned = false;
    return hdc;
}

BOOL CDC::CreateCompatibleDC(CDC* dc)
{
    if (m_hDC != nullptr)
    {
        return FALSE;
    }
    m_hDC = ::CreateCompatibleDC(dc != nullptr ? dc->m_hDC : nullptr);
    // Ownership follows success, so only a context made here is deleted later.
    m_owned = m_hDC != nullptr;
    return m_owned;
}

BOOL CDC::DeleteDC()
{
    if (m_hDC == nullptr || !m_owned)
    {
        return FALSE;
    }
    m_owned = false;
    return ::DeleteDC(Detach());
}

namespace
{

// Objects that only look at a bitmap that a context had selected.
struct BitmapView
{
    void operator()(CBitmap* view) const
    {
        // The handle is cleared before delete, so the CGdiObject destructor does not delete the
        // bitmap, which is still in use.
        view->m_hObject = nullptr;
        delete view;
    }
};

} // namespace

CBitmap* CDC::SelectObject(CBitmap* bitmap)
{
    HGDIOBJ old = ::SelectObject(m_hDC, bitmap != nullptr ? bitmap->m_hObject : nullptr);
    // A failed select, including one with a null bitmap, gives null.
    if (old == nullptr)
    {
        return nullptr;
    }
    // One lasting view is kept per previously selected handle per thread, so the pointer stays
    // valid for putting the old bitmap back.
    static thread_local std::map<HGDIOBJ, std::unique_ptr<CBitmap, BitmapView>> views;
    std::unique_ptr<CBitmap, BitmapView>& view = views[old];
    if (!view)
    {
        view.reset(new CBitmap);
        view->m_hObject = old;
    }
    return view.get();
}

HGDIOBJ CDC::SelectObject(HGDIOBJ object)
{
    return ::SelectObject(m_hDC, object);
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* source, int xSource, int ySource, DWORD rop)
{
    return ::BitBlt(m_hDC, x, y, width, height, source != nullptr ? source->m_hDC : nullptr, xSource, ySource, rop);
}

void CDC::FillSolidRect(LPCRECT rect, COLORREF color)
{
    // ExtTextOut with ETO_OPAQUE and no text fills the rectangle with the background colour, which
    // is then restored.
    COLORREF old = ::SetBkColor(m_hDC, color);
    ::ExtTextOutA(m_hDC, 0, 0, ETO_OPAQUE, rect, nullptr, 0, nullptr);
    ::SetBkColor(m_hDC, old);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color)
{
    // Size becomes corners: 5, 5, 10, 20 gives {5, 5, 15, 25}.
    RECT rect = {x, y, x + cx, y + cy};
    FillSolidRect(&rect, color);
}

BOOL CDC::TextOut(int x, int y, const CString& text)
{
    return ::TextOutA(m_hDC, x, y, text, text.GetLength());
}

COLORREF CDC::SetTextColor(COLORREF color)
{
    return ::SetTextColor(m_hDC, color);
}

COLORREF CDC::SetBkColor(COLORREF color)
{
    return ::SetBkColor(m_hDC, color);
}

int CDC::SetBkMode(int mode)
{
    return ::SetBkMode(m_hDC, mode);
}

CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd->m_hWnd)
{
    // BeginPaint here and EndPaint in the destructor bracket the painting. The context is attached
    // unowned, so it is never deleted.
    Attach(::BeginPaint(m_hWnd, &m_ps));
}

CPaintDC::~CPaintDC()
{
    ::EndPaint(m_hWnd, &m_ps);
    Detach();
}

CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd->GetSafeHwnd())
{
    // The context from GetDC is given back with ReleaseDC in the destructor, not deleted.
    Attach(::GetDC(m_hWnd));
}

CClientDC::~CClientDC()
{
    ::ReleaseDC(m_hWnd, Detach());
}
