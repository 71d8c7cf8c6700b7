/*
 * Wraps window handles and routes window messages to C++ objects. CWindow holds a handle without
 * owning it and forwards to the Win32 calls, the ANSI forms for text and messages. The message-map
 * macros generate ProcessWindowMessage, which tries entries in order and returns FALSE to let
 * default handling run. CDialogImpl registers itself as the thread's pending object before the
 * dialog exists, so the shared static procedure can reach it from the first messages.
 * CWindowImplBase keeps the superclass or subclassed procedure for the messages a map leaves.
 */
#pragma once

// The active template library's windows: CWindow over a handle, message
// maps, CWindowImpl (a window class of its own or a superclass of a system
// class, under a generated name unless one is given) and CDialogImpl over a
// dialog template of the module.

#include "atlbase.h"

#include "winuser.h"

#include <string>

// Nothing here destroys the window when a CWindow goes away, and Attach overwrites any earlier
// handle without touching that window.
class CWindow
{
public:
    CWindow(HWND hwnd = nullptr) : m_hWnd(hwnd) {}

    static RECT rcDefault;

    HWND Create(LPCSTR className, HWND parent, const RECT* rect = nullptr, LPCSTR windowName = nullptr,
                DWORD style = 0, DWORD exStyle = 0, UINT id = 0, LPVOID createParam = nullptr);
    void Attach(HWND hwnd) { m_hWnd = hwnd; }
    HWND Detach()
    {
        HWND hwnd = m_hWnd;
        m_hWnd = nullptr;
        return hwnd;
    }
    // Lets a CWindow be passed wherever an HWND is expected.
    operator HWND() const { return m_hWnd; }

    // The handle is cleared only when destruction succeeds; on failure it is kept and FALSE is
    // returned.
    BOOL DestroyWindow()
    {
        if (!::DestroyWindow(m_hWnd))
        {
            return FALSE;
        }
        m_hWnd = nullptr;
        return TRUE;
    }
    BOOL IsWindow() const { return ::IsWindow(m_hWnd); }
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        return ::SendMessageA(m_hWnd, message, wParam, lParam);
    }
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        return ::PostMessageA(m_hWnd, message, wParam, lParam);
    }
    HWND GetParent() const { return ::GetParent(m_hWnd); }
    HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
    // Gives a dialog's control the focus as the keyboard does, an edit's
    // text all selected.
    void GotoDlgCtrl(HWND control) const
    {
        ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
    }
    BOOL SetWindowText(LPCSTR text) { return ::SetWindowTextA(m_hWnd, text); }
    int GetWindowText(LPSTR text, int maxCount) const { return ::GetWindowTextA(m_hWnd, text, maxCount); }
    int GetWindowTextLength() const { return ::GetWindowTextLengthA(m_hWnd); }
    BOOL GetClientRect(LPRECT rect) const { return ::GetClientRect(m_hWnd, rect); }
    BOOL GetWindowRect(LPRECT rect) const { return ::GetWindowRect(m_hWnd, rect); }
    BOOL MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE)
    {
        return ::MoveWindow(m_hWnd, x, y, width, height, repaint);
    }
    // The rectangle's right and bottom become width and height; rect is dereferenced and must not
    // be null.
    BOOL MoveWindow(const RECT* rect, BOOL repaint = TRUE)
    {
        return ::MoveWindow(m_hWnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
                            repaint);
    }
    BOOL SetWindowPos(HWND insertAfter, int x, int y, int width, int height, UINT flags)
    {
        return ::SetWindowPos(m_hWnd, insertAfter, x, y, width, height, flags);
    }
    BOOL ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
    BOOL Invalidate(BOOL erase = TRUE) { return ::InvalidateRect(m_hWnd, nullptr, erase); }
    BOOL InvalidateRect(const RECT* rect, BOOL erase = TRUE) { return ::InvalidateRect(m_hWnd, rect, erase); }
    BOOL UpdateWindow() { return ::UpdateWindow(m_hWnd); }
    HWND SetFocus() { return ::SetFocus(m_hWnd); }
    LONG_PTR GetWindowLongPtr(int index) const { return ::GetWindowLongPtrA(m_hWnd, index); }
    LONG_PTR SetWindowLongPtr(int index, LONG_PTR value) { return ::SetWindowLongPtrA(m_hWnd, index, value); }
    BOOL SetDlgItemText(int id, LPCSTR text) { return ::SetDlgItemTextA(m_hWnd, id, text); }
    UINT GetDlgItemText(int id, LPSTR text, int maxCount) const
    {
        return ::GetDlgItemTextA(m_hWnd, id, text, maxCount);
    }
    // translated, when given, reports whether the text was a number; isSigned lets a leading minus
    // through.
    UINT GetDlgItemInt(int id, BOOL* translated = nullptr, BOOL isSigned = TRUE) const
    {
        return ::GetDlgItemInt(m_hWnd, id, translated, isSigned);
    }
    BOOL CheckDlgButton(int id, UINT check) { return ::CheckDlgButton(m_hWnd, id, check); }
    UINT IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
    // Centres the window over its parent, or over the screen without one.
    BOOL CenterWindow(HWND centreOn = nullptr);

    HWND m_hWnd;
};

// What has a message map.
class CMessageMap
{
public:
    // Returns TRUE when the map handled the message and set result, or FALSE to send it to default
    // handling. mapId selects an ALT_MSG_MAP section, 0 the main one.
    virtual BOOL ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                                      DWORD mapId = 0) = 0;

protected:
    // Protected, so a map is never deleted through a CMessageMap pointer.
    ~CMessageMap() = default;
};

// The void casts keep an empty map from warning about unused names. The switch on dwMsgMapID opens
// the main map at case 0, and entries are tried in order; the first whose handler leaves bHandled
// TRUE returns.
#define BEGIN_MSG_MAP(theClass)                                                                                \
public:                                                                                                        \
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,            \
                              DWORD dwMsgMapID = 0) override                                                   \
    {                                                                                                          \
        BOOL bHandled = TRUE;                                                                                  \
        (void)hWnd;                                                                                            \
        (void)uMsg;                                                                                            \
        (void)wParam;                                                                                          \
        (void)lParam;                                                                                          \
        (void)lResult;                                                                                         \
        (void)bHandled;                                                                                        \
        switch (dwMsgMapID)                                                                                    \
        {                                                                                                      \
        case 0:
// Closes the previous section with break and opens section id, reached only when the caller passes
// that map id.
#define ALT_MSG_MAP(id)                                                                                        \
    break;                                                                                                     \
    case id:
// bHandled is reset to TRUE before each handler, so a handler clears it to pass the message on to
// later entries and finally to default handling. lResult is written either way.
#define MESSAGE_HANDLER(msg, func)                                                                             \
    if (uMsg == msg)                                                                                           \
    {                                                                                                          \
        bHandled = TRUE;                                                                                       \
        lResult = func(uMsg, wParam, lParam, bHandled);                                                        \
        if (bHandled)                                                                                          \
            return TRUE;                                                                                       \
    }
// Both bounds are inclusive: 0x400 to 0x4FF catches 256 messages.
#define MESSAGE_RANGE_HANDLER(msgFirst, msgLast, func)                                                         \
    if (uMsg >= msgFirst && uMsg <= msgLast)                                                                   \
    {                                                                                                          \
        bHandled = TRUE;                                                                                       \
        lResult = func(uMsg, wParam, lParam, bHandled);                                                        \
        if (bHandled)                                                                                          \
            return TRUE;                                                                                       \
    }
// wParam's low word is the control id and its high word the notification code. The handler gets
// the code, the id, then the control's window from lParam.
#define COMMAND_HANDLER(id, code, func)                                                                        \
    if (uMsg == WM_COMMAND && id == LOWORD(wParam) && code == HIWORD(wParam))                                  \
    {                                                                                                          \
        bHandled = TRUE;                                                                                       \
        lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);              \
        if (bHandled)                                                                                          \
            return TRUE;                                                                                       \
    }
#define COMMAND_ID_HANDLER(id, func)                                                                           \
    if (uMsg == WM_COMMAND && id == LOWORD(wParam))                                                            \
    {                                                                                                          \
        bHandled = TRUE;                                                                                       \
        lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);              \
        if (bHandled)                                                                                          \
            return TRUE;                                                                                       \
    }
#define COMMAND_CODE_HANDLER(code, func)                                                                       \
    if (uMsg == WM_COMMAND && code == HIWORD(wParam))                                                          \
    {                                                                                                          \
        bHandled = TRUE;                                                                                       \
        lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);              \
        if (bHandled)                                                                                          \
            return TRUE;                                                                                       \
    }
#define COMMAND_RANGE_HANDLER(idFirst, idLast, func)                                                           \
    if (uMsg == WM_COMMAND && LOWORD(wParam) >= idFirst && LOWORD(wParam) <= idLast)                           \
    {                                                                                                          \
        bHandled = TRUE;                                                                                       \
        lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);              \
        if (bHandled)                                                                                          \
            return TRUE;                                                                                       \
    }
// The NMHDR is read only after uMsg matched WM_NOTIFY, because && stops at the first false test;
// wParam is passed as the control id.
#define NOTIFY_HANDLER(id, code, func)                                                                         \
    if (uMsg == WM_NOTIFY && id == reinterpret_cast<NMHDR*>(lParam)->idFrom &&                                 \
        code == reinterpret_cast<NMHDR*>(lParam)->code)                                                        \
    {                                                                                                          \
        bHandled = TRUE;                                                                                       \
        lResult = func(static_cast<int>(wParam), reinterpret_cast<NMHDR*>(lParam), bHandled);                  \
        if (bHandled)                                                                                          \
            return TRUE;                                                                                       \
    }
#define NOTIFY_CODE_HANDLER(code, func)                                                                        \
    if (uMsg == WM_NOTIFY && code == reinterpret_cast<NMHDR*>(lParam)->code)                                   \
    {                                                                                                          \
        bHandled = TRUE;                                                                                       \
        lResult = func(static_cast<int>(wParam), reinterpret_cast<NMHDR*>(lParam), bHandled);                  \
        if (bHandled)                                                                                          \
            return TRUE;                                                                                       \
    }
// Passes no map id, so the chained class's main map runs whatever section this map is in, and its
// TRUE ends the search.
#define CHAIN_MSG_MAP(theChainClass)                                                                           \
    if (theChainClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult))                              \
        return TRUE;
#define CHAIN_MSG_MAP_MEMBER(theChainMember)                                                                   \
    if ((theChainMember).ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult))                            \
        return TRUE;
// Closes the last section. Unmatched map ids and unhandled messages return FALSE.
#define END_MSG_MAP()                                                                                          \
    break;                                                                                                     \
    default:                                                                                                   \
        break;                                                                                                 \
        }                                                                                                      \
        return FALSE;                                                                                          \
        }

// The window class of a CWindowImpl: its own, or a superclass of a system
// class (then messages it does not handle go to that class's procedure).
struct CWndClassInfo
{
    const char* className; // null: a name is generated
    const char* superClass; // null: not a superclass
    // Class styles for registration.
    UINT style;
    // The class background brush.
    HBRUSH background;
    ATOM atom;             // once registered
    WNDPROC superProc;     // the system class's procedure
    std::string generated; // the generated name
};

// Each class that expands it gets one static info, so registration happens once per class.
// COLOR_WINDOW + 1 is the Win32 way to give a system colour as a class brush; the styles repaint
// on resize and report double clicks.
#define DECLARE_WND_CLASS(WndClassName)                                                                        \
    static CWndClassInfo& GetWndClassInfo()                                                                    \
    {                                                                                                          \
        static CWndClassInfo info{WndClassName, nullptr, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS,                  \
                                  reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1), 0, nullptr, {}};                 \
        return info;                                                                                           \
    }
// Style and brush are left 0 and null here.
#define DECLARE_WND_SUPERCLASS(WndClassName, OrigWndClassName)                                                 \
    static CWndClassInfo& GetWndClassInfo()                                                                    \
    {                                                                                                          \
        static CWndClassInfo info{WndClassName, OrigWndClassName, 0, nullptr, 0, nullptr, {}};                 \
        return info;                                                                                           \
    }

// What CWindowImpl and CDialogImpl share: the binding of a window to its
// object, the procedure that routes messages to the map, the final
// message.
class CWindowImplBase : public CWindow, public CMessageMap
{
public:
    CWindowImplBase() = default;
    // Copying is deleted because a window is bound to one object, and a copy would hold the same
    // handle without being that object.
    CWindowImplBase(const CWindowImplBase&) = delete;
    CWindowImplBase& operator=(const CWindowImplBase&) = delete;

    // The procedure windows made by this object use; a derived class can return another.
    virtual WNDPROC GetWindowProc() { return &WindowProc; }
    // After the window's last message (WM_NCDESTROY); the object may delete
    // itself here.
    virtual void OnFinalMessage(HWND) {}

    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Returns 0 without calling any procedure.
    LRESULT DefWindowProc() { return 0; }

    // Takes over a window made elsewhere; its procedure gets the messages
    // this object's map leaves.
    BOOL SubclassWindow(HWND hwnd);
    HWND UnsubclassWindow();

    // Static so they can serve as Win32 callbacks; CDialogImpl passes DialogProc to the dialog
    // functions.
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    // Registers the class (once); its atom, or 0.
    static ATOM RegisterWndClass(CWndClassInfo& info, WNDPROC* superProc);

    // Where messages the map leaves go, for a superclass or a subclassed window; null when there
    // is none.
    WNDPROC m_pfnSuperWindowProc = nullptr;
    // Set by CDialogImpl before the dialog is made.
    bool m_isDialog = false;

protected:
    // Protected, so only derived classes destroy the base.
    ~CWindowImplBase();

    // The object the next window made on this thread binds to.
    static void SetPendingObject(CWindowImplBase* object);
    HWND CreateImpl(CWndClassInfo& info, HWND parent, const RECT* rect, LPCSTR windowName, DWORD style,
                    DWORD exStyle, UINT id, LPVOID createParam);
};

class CWinTraits
{
};

// T names itself so Create finds T::GetWndClassInfo. A T that declares DECLARE_WND_CLASS or
// DECLARE_WND_SUPERCLASS hides the default here, whose null name means a generated one.
template <class T, class TBase = CWindow, class TWinTraits = CWinTraits>
class CWindowImpl : public CWindowImplBase
{
public:
    DECLARE_WND_CLASS(nullptr)

    HWND Create(HWND parent, const RECT* rect = nullptr, LPCSTR windowName = nullptr, DWORD style = 0,
                DWORD exStyle = 0, UINT id = 0, LPVOID createParam = nullptr)
    {
        return CreateImpl(T::GetWndClassInfo(), parent, rect, windowName, style, exStyle, id, createParam);
    }
    // The RECT& overload CComControl calls; it forwards the rectangle's address.
    HWND Create(HWND parent, RECT& rect, LPCSTR windowName = nullptr, DWORD style = 0, DWORD exStyle = 0,
                UINT id = 0, LPVOID createParam = nullptr)
    {
        return Create(parent, &rect, windowName, style, exStyle, id, createParam);
    }
};

// The dialog comes from the template T::IDD in the module's resources, so T must define IDD.
template <class T, class TBase = CWindow>
class CDialogImpl : public CWindowImplBase
{
public:
    // A modal dialog of the template T::IDD of the module; the EndDialog
    // result.
    INT_PTR DoModal(HWND parent = nullptr, LPARAM initParam = 0)
    {
        // The flags and the pending object are set before the call, since DialogProc receives
        // messages, WM_INITDIALOG among them, while DialogBoxParamA runs.
        m_isDialog = true;
        m_modal = true;
        SetPendingObject(this);
        // Blocks until EndDialog, then returns its result; under Win32, a dialog that cannot be
        // created gives -1. initParam reaches WM_INITDIALOG as lParam.
        return ::DialogBoxParamA(_Module.GetResourceInstance(), MAKEINTRESOURCEA(T::IDD), parent, &DialogProc,
                                 initParam);
    }
    // Modeless: returns at once with the window, or null on failure. The caller's message loop
    // serves it, and it stays until DestroyWindow.
    HWND Create(HWND parent, LPARAM initParam = 0)
    {
        m_isDialog = true;
        m_modal = false;
        SetPendingObject(this);
        return ::CreateDialogParamA(_Module.GetResourceInstance(), MAKEINTRESOURCEA(T::IDD), parent, &DialogProc,
                                    initParam);
    }
    // For a modal dialog, makes DoModal return result once the current message is done.
    BOOL EndDialog(INT_PTR result) { return ::EndDialog(m_hWnd, result); }

private:
    // Which of DoModal and Create made the dialog.
    bool m_modal = false;
};
