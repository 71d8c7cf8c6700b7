// Windows bound to their objects: class registration, message routing to
// the message maps, subclassing and the final message.

#include "atlwin.h"

#include <cstdint>
#include <cstdio>
#include <unordered_map>

// A left or top of CW_USEDEFAULT makes Width and Height pass CW_USEDEFAULT too, so CreateWindowExA
// chooses both place and size.
RECT CWindow::rcDefault = {CW_USEDEFAULT, CW_USEDEFAULT, 0, 0};

namespace
{

// Maps each bound window to its object, shared by every class registered here.
std::unordered_map<HWND, CWindowImplBase*>& Bound()
{
    static std::unordered_map<HWND, CWindowImplBase*> bound;
    return bound;
}

// The object whose window is being created. It is set just before CreateWindowExA and cleared by
// the first message, or when creation returns.
CWindowImplBase*& Pending()
{
    static CWindowImplBase* pending = nullptr;
    return pending;
}

// The object of a window, binding the pending one to a window it has not
// seen yet (its first message arrives inside CreateWindowExA).
CWindowImplBase* ObjectOf(HWND hwnd)
{
    auto found = Bound().find(hwnd);
    if (found != Bound().end())
    {
        return found->second;
    }
    // Any window not yet bound takes the pending object, so the slot must be cleared once its
    // window exists.
    CWindowImplBase* object = Pending();
    if (object == nullptr)
    {
        return nullptr;
    }
    Pending() = nullptr;
    object->m_hWnd = hwnd;
    Bound()[hwnd] = object;
    return object;
}

// For these messages a dialog procedure returns the result itself instead of storing it in
// DWLP_MSGRESULT.
bool ReturnsDirectly(UINT message)
{
    switch (message)
    {
    case WM_INITDIALOG:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        return true;
    default:
        return false;
    }
}

// The default rectangle asks for the default place and size.
int Width(const RECT& r)
{
    // Computed in 64 bits so extreme coordinates cannot overflow the subtraction; left 100 and
    // right 400 give 300.
    return r.left == CW_USEDEFAULT ? CW_USEDEFAULT : static_cast<int>(int64_t{r.right} - r.left);
}
int Height(const RECT& r)
{
    return r.top == CW_USEDEFAULT ? CW_USEDEFAULT : static_cast<int>(int64_t{r.bottom} - r.top);
}

} // namespace

HWND CWindow::Create(LPCSTR className, HWND parent, const RECT* rect, LPCSTR windowName, DWORD style,
                     DWORD exStyle, UINT id, LPVOID createParam)
{
    // A plain window: no object is bound, so its messages go to the class's own procedure.
    const RECT& r = rect != nullptr ? *rect : rcDefault;
    m_hWnd = ::CreateWindowExA(exStyle, className, windowName, style, r.left, r.top, Width(r), Height(r), parent,
                               reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                               nullptr, createParam);
    return m_hWnd;
}

// Centres on the given window, else on the parent, else on the whole primary screen. Example: a
// window 400 pixels wide on a 1920-pixel screen gets x = (1920 - 400) / 2 = 760.
BOOL CWindow::CenterWindow(HWND centreOn)
{
    RECT window{};
    if (!::GetWindowRect(m_hWnd, &window))
    {
        return FALSE;
    }
    const bool child = (::GetWindowLongPtrA(m_hWnd, GWL_STYLE) & WS_CHILD) != 0;
    if (centreOn == nullptr)
    {
        centreOn = ::GetParent(m_hWnd);
    }
    RECT area{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    if (centreOn != nullptr)
    {
        ::GetWindowRect(centreOn, &area);
    }
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    POINT origin{area.left + (area.right - area.left - width) / 2, area.top + (area.bottom - area.top - height) / 2};
    // A child is moved in its parent's client coordinates, so the screen point is converted first.
    if (child && ::GetParent(m_hWnd) != nullptr)
    {
        ::ScreenToClient(::GetParent(m_hWnd), &origin);
    }
    return ::MoveWindow(m_hWnd, origin.x, origin.y, width, height, TRUE);
}

CWindowImplBase::~CWindowImplBase()
{
    // The pending slot and the binding are cleared only where they still name this object, so
    // later messages for the window reach DefWindowProcA instead of a destroyed object.
    if (Pending() == this)
    {
        Pending() = nullptr;
    }
    if (m_hWnd != nullptr)
    {
        auto found = Bound().find(m_hWnd);
        if (found != Bound().end() && found->second == this)
        {
            Bound().erase(found);
        }
    }
}

void CWindowImplBase::SetPendingObject(CWindowImplBase* object)
{
    Pending() = object;
}

LRESULT CWindowImplBase::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Unhandled messages go to the procedure replaced by subclassing or taken from the superclass,
    // and otherwise to the default procedure.
    if (m_pfnSuperWindowProc != nullptr)
    {
        return ::CallWindowProcA(m_pfnSuperWindowProc, m_hWnd, message, wParam, lParam);
    }
    return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

ATOM CWindowImplBase::RegisterWndClass(CWndClassInfo& info, WNDPROC* superProc)
{
    // Each info registers once; later calls reuse its atom and super procedure.
    if (info.atom != 0)
    {
        *superProc = info.superProc;
        return info.atom;
    }
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    if (info.superClass != nullptr)
    {
        // A superclass copies an existing class's settings and keeps its procedure so that
        // unhandled messages reach it.
        if (!::GetClassInfoExA(nullptr, info.superClass, &windowClass))
        {
            return 0;
        }
        info.superProc = windowClass.lpfnWndProc;
    }
    else
    {
        windowClass.style = info.style;
        windowClass.hbrBackground = info.background;
        windowClass.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    }
    if (info.className == nullptr)
    {
        // A module loaded again may sit at the same address: a counter keeps
        // the name of each registration its own.
        static unsigned serial = 0;
        char name[48];
        // The name joins the info's address with a counter, so two registrations here never share
        // a name.
        std::snprintf(name, sizeof name, "ATL:%p:%u", static_cast<void*>(&info), ++serial);
        info.generated = name;
    }
    else
    {
        info.generated = info.className;
    }
    windowClass.lpszClassName = info.generated.c_str();
    windowClass.lpfnWndProc = &WindowProc;
    windowClass.hInstance = nullptr;
    info.atom = ::RegisterClassExA(&windowClass);
    // If a named class fails to register, a class of that name is unregistered and registration is
    // tried once more.
    if (info.atom == 0 && info.className != nullptr)
    {
        // A class of that name left by a module since unloaded.
        ::UnregisterClassA(info.generated.c_str(), nullptr);
        info.atom = ::RegisterClassExA(&windowClass);
    }
    *superProc = info.superProc;
    return info.atom;
}

HWND CWindowImplBase::CreateImpl(CWndClassInfo& info, HWND parent, const RECT* rect, LPCSTR windowName,
                                 DWORD style, DWORD exStyle, UINT id, LPVOID createParam)
{
    if (RegisterWndClass(info, &m_pfnSuperWindowProc) == 0)
    {
        return nullptr;
    }
    const RECT& r = rect != nullptr ? *rect : rcDefault;
    // This must be set before CreateWindowExA, because the first messages arrive inside the call.
    // ObjectOf then binds this object and sets m_hWnd.
    SetPendingObject(this);
    HWND hwnd = ::CreateWindowExA(exStyle, info.generated.c_str(), windowName, style, r.left, r.top, Width(r),
                                  Height(r), parent,
                                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, createParam);
    // If no message took the pending slot, it is cleared so that a later window is not bound to
    // this object.
    if (Pending() == this)
    {
        Pending() = nullptr;
    }
    if (hwnd == nullptr)
    {
        m_hWnd = nullptr;
    }
    return hwnd;
}

BOOL CWindowImplBase::SubclassWindow(HWND hwnd)
{
    // Refused when this object already has a window, the handle is not a window, or another object
    // is bound to it.
    if (m_hWnd != nullptr || !::IsWindow(hwnd) || Bound().count(hwnd) != 0)
    {
        return FALSE;
    }
    // The old procedure is kept so that DefWindowProc forwards unhandled messages to it.
    m_pfnSuperWindowProc =
        reinterpret_cast<WNDPROC>(::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(GetWindowProc())));
    m_hWnd = hwnd;
    Bound()[hwnd] = this;
    return TRUE;
}

HWND CWindowImplBase::UnsubclassWindow()
{
    HWND hwnd = m_hWnd;
    // Only a subclassed window can be released. A window of this module's own, non-superclassed
    // class has no super procedure and gives null.
    if (hwnd == nullptr || m_pfnSuperWindowProc == nullptr)
    {
        return nullptr;
    }
    ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuperWindowProc));
    m_pfnSuperWindowProc = nullptr;
    Bound().erase(hwnd);
    m_hWnd = nullptr;
    return hwnd;
}

LRESULT CALLBACK CWindowImplBase::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWindowImplBase* object = ObjectOf(hwnd);
    if (object == nullptr)
    {
        return ::DefWindowProcA(hwnd, message, wParam, lParam);
    }
    LRESULT result = 0;
    if (!object->ProcessWindowMessage(hwnd, message, wParam, lParam, result, 0))
    {
        result = object->DefWindowProc(message, wParam, lParam);
    }
    // WM_NCDESTROY is the last message. The binding and m_hWnd are cleared before OnFinalMessage,
    // so it may delete the object, which is not touched afterwards.
    if (message == WM_NCDESTROY)
    {
        Bound().erase(hwnd);
        object->m_hWnd = nullptr;
        object->OnFinalMessage(hwnd);
    }
    return result;
}

INT_PTR CALLBACK CWindowImplBase::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWindowImplBase* object = ObjectOf(hwnd);
    if (object == nullptr)
    {
        // FALSE lets the dialog manager handle messages for an unbound window.
        return FALSE;
    }
    LRESULT result = 0;
    const BOOL handled = object->ProcessWindowMessage(hwnd, message, wParam, lParam, result, 0);
    if (message == WM_NCDESTROY)
    {
        Bound().erase(hwnd);
        object->m_hWnd = nullptr;
        object->OnFinalMessage(hwnd);
        return handled;
    }
    if (!handled)
    {
        return FALSE;
    }
    // Other handled messages pass their result through DWLP_MSGRESULT and return TRUE.
    if (ReturnsDirectly(message))
    {
        return result;
    }
    ::SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, result);
    return TRUE;
}
