/*
 * Window-side classes of the framework, from message tables up to documents and dialogs. Each
 * class's message map is a static table of entries built by the BEGIN/ON_/END macros. Each table
 * is chained through pfnGetBaseMap to its base class's table, and the chain ends at CCmdTarget.
 * CWnd wraps one HWND and carries messages from the shared window procedure into those maps.
 * CWinApp owns the document templates and the recent-file list. A template ties a document class
 * to its frame and view classes, a document keeps pointers to its views, and a frame keeps its
 * active view and its control bars. Dialogs move values between controls and members through
 * CDataExchange.
 */
#pragma once

// The program's framework: message maps and command routing, windows,
// menus, device contexts, the application, documents, views and frames,
// and dialogs, over the window layer.

#include "afx.h"

#include <commctrl.h>
#include <wtypes.h>
#include <commdlg.h>
#include <windows.h>

#include <memory>
#include <vector>

#define afx_msg
#ifndef PASCAL
#define PASCAL
#endif

// Declared ahead so that the classes below can point at one another before their definitions.
class CCmdUI;
class CWnd;
class CMenu;
class CDC;
class CDocument;
class CView;
class CFrameWnd;
class CWinApp;
class CDocTemplate;
class CControlBar;
class CDataExchange;
struct CCreateContext;

// An opaque cursor. It is handed out by GetFirstViewPosition or GetFirstDocPosition and advanced
// by the matching GetNext call, so its value means something only to the object that gave it.
typedef void* POSITION;

// Command codes of OnCmdMsg.
#define CN_COMMAND 0
// Stored in the UINT nCode of a map entry but passed to OnCmdMsg as an int, where it reads as -1.
// It cannot clash with CN_COMMAND, which is 0. BN_CLICKED is also 0, so an ON_BN_CLICKED entry
// keys on the same message, code and id as an ON_COMMAND entry.
#define CN_UPDATE_COMMAND_UI ((UINT)(-1))

// Resource and window ids of the framework.
#define AFX_IDW_TOOLBAR 0xE800
// The child id CreateView gives a view when no other is passed.
#define AFX_IDW_PANE_FIRST 0xE900
#define AFX_IDS_APP_TITLE 0xE000
#define AFX_IDS_UNTITLED 0xE001
#define ID_FILE_NEW 0xE100
#define ID_FILE_OPEN 0xE101
#define ID_FILE_CLOSE 0xE102
#define ID_FILE_PRINT 0xE107
// ID_FILE_MRU_FILE1 through ID_FILE_MRU_LAST span 0xE110 to 0xE11F, which is 16 ids. At most 16
// recent files can therefore have a command of their own.
#define ID_FILE_MRU_FILE1 0xE110
#define ID_FILE_MRU_LAST 0xE11F
#define ID_APP_ABOUT 0xE140
#define ID_APP_EXIT 0xE141
#define ID_HELP_FINDER 0xE143
#define ID_HELP 0xE146
// A visible, bordered child window.
#define AFX_WS_DEFAULT_VIEW (WS_CHILD | WS_VISIBLE | WS_BORDER)
// Part of LoadFrame's default style, next to WS_OVERLAPPEDWINDOW.
#define FWS_ADDTOTITLE 0x00008000L

// Control-bar styles.
#define CBRS_ALIGN_LEFT 0x1000L
#define CBRS_ALIGN_TOP 0x2000L
#define CBRS_ALIGN_RIGHT 0x4000L
#define CBRS_ALIGN_BOTTOM 0x8000L
#define CBRS_ALIGN_ANY 0xF000L
// Which edges of a bar get a border, kept apart from the alignment bits.
#define CBRS_BORDER_LEFT 0x0100L
#define CBRS_BORDER_TOP 0x0200L
#define CBRS_BORDER_RIGHT 0x0400L
#define CBRS_BORDER_BOTTOM 0x0800L
#define CBRS_TOOLTIPS 0x0010L
#define CBRS_FLYBY 0x0020L
#define CBRS_FLOAT_MULTI 0x0040L
#define CBRS_SIZE_DYNAMIC 0x0080L
#define CBRS_SIZE_FIXED 0x0004L
#define CBRS_GRIPPER 0x00400000L
// Aligned to the top with a border on its lower edge: 0x2000 | 0x0800 = 0x2800.
#define CBRS_TOP (CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM)

// ---- message maps ----

class CCmdTarget;
// The narrow forms, since TCHAR is char in this build.
typedef CREATESTRUCTA CREATESTRUCT;
typedef CREATESTRUCTA* LPCREATESTRUCT;

// The handler's signature for each entry. It tells the dispatcher which AfxHandler member to call
// through and how to unpack the message's parameters. AfxSig_end, which is 0, marks the end of a
// table.
enum AfxSig
{
    AfxSig_end = 0,
    AfxSig_vv,     // void ()
    AfxSig_vCmdUI, // void (CCmdUI*)
    AfxSig_lwl,    // LRESULT (WPARAM, LPARAM)
    AfxSig_is,     // int (LPCREATESTRUCT)
    AfxSig_vwii,   // void (UINT, int, int)
    AfxSig_bD,     // BOOL (CDC*)
    AfxSig_vwww,   // void (UINT, UINT, UINT)
    AfxSig_vw,     // void (UINT_PTR)
};

// The handler of an entry, by its signature.
union AfxHandler
{
    void (CCmdTarget::*vv)();
    void (CCmdTarget::*vCmdUI)(CCmdUI*);
    LRESULT (CCmdTarget::*lwl)(WPARAM, LPARAM);
    int (CCmdTarget::*is)(LPCREATESTRUCT);
    void (CCmdTarget::*vwii)(UINT, int, int);
    BOOL (CCmdTarget::*bD)(CDC*);
    void (CCmdTarget::*vwww)(UINT, UINT, UINT);
    void (CCmdTarget::*vw)(UINT_PTR);
};

// One map entry. nMessage is the window message. nCode is the notification or CN_ code, and
// nID..nLastID is the range of ids it serves. The ON_ macros set both ends of the range to one id,
// and they use 0 for code and ids on plain window messages.
struct AFX_MSGMAP_ENTRY
{
    UINT nMessage;
    UINT nCode;
    UINT nID;
    UINT nLastID;
    AfxSig nSig;
    AfxHandler pfn;
};

// pfnGetBaseMap is a function rather than a pointer, so the base class's table is fetched only
// when the map is searched. It is built as a function-local static on its first call. lpEntries
// runs up to the AfxSig_end entry.
struct AFX_MSGMAP
{
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// Leaves the class in protected access. Members declared after it without a label of their own
// become protected. Because of the override, it can only be used in a class that derives from
// CCmdTarget.
#define DECLARE_MESSAGE_MAP()                                                                                \
protected:                                                                                                   \
    static const AFX_MSGMAP* GetThisMessageMap();                                                           \
    const AFX_MSGMAP* GetMessageMap() const override;

// Defines both map functions and opens the static entry array. The ThisClass and TheBaseClass
// typedefs it makes are what the ON_ macros and END_MESSAGE_MAP refer to, so entries are valid
// only between BEGIN and END. Each ON_ macro ends in a comma.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                               \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); }                       \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                                                         \
    {                                                                                                        \
        typedef theClass ThisClass;                                                                          \
        typedef baseClass TheBaseClass;                                                                      \
        static const AFX_MSGMAP_ENTRY entries[] = {

// Appends the terminator, closes the array, and links this table to the base class's
// GetThisMessageMap. The base class must have that static function, declared by its own
// DECLARE_MESSAGE_MAP or CCmdTarget's.
#define END_MESSAGE_MAP()                                                                                    \
    {0, 0, 0, 0, AfxSig_end, {}}                                                                        \
    }                                                                                                        \
    ;                                                                                                        \
    static const AFX_MSGMAP map = {&TheBaseClass::GetThisMessageMap, entries};                              \
    return &map;                                                                                             \
    }

// A handler of the class's own type, checked against the signature, kept as
// the map's plain member pointer.
#define AFX_HANDLER_(sig, R, A, memberFxn)                                                                   \
    {.sig = static_cast<R(CCmdTarget::*) A>(static_cast<R(ThisClass::*) A>(memberFxn))}

// Both ends of the id range are id, so one entry handles exactly one command.
#define ON_COMMAND(id, memberFxn)                                                                            \
    {WM_COMMAND, CN_COMMAND, (UINT)(id), (UINT)(id), AfxSig_vv,                                              \
     AFX_HANDLER_(vv, void, (), memberFxn)},
// Keyed by CN_UPDATE_COMMAND_UI. The handler is run with the CCmdUI that OnCmdMsg gets in pExtra.
#define ON_UPDATE_COMMAND_UI(id, memberFxn)                                                                  \
    {WM_COMMAND, CN_UPDATE_COMMAND_UI, (UINT)(id), (UINT)(id), AfxSig_vCmdUI,                                \
     AFX_HANDLER_(vCmdUI, void, (CCmdUI*), memberFxn)},
// Takes a void () handler like ON_COMMAND, but is keyed by the button's notification code.
#define ON_BN_CLICKED(id, memberFxn)                                                                         \
    {WM_COMMAND, BN_CLICKED, (UINT)(id), (UINT)(id), AfxSig_vv, AFX_HANDLER_(vv, void, (), memberFxn)},
// Matched on the message alone, with code and ids 0. The handler gets the raw wParam and lParam,
// and its LRESULT is the message's result.
#define ON_MESSAGE(message, memberFxn)                                                                       \
    {(UINT)(message), 0, 0, 0, AfxSig_lwl, AFX_HANDLER_(lwl, LRESULT, (WPARAM, LPARAM), memberFxn)},
// The handler's name is fixed. &ThisClass::OnCreate must resolve, whether declared in the class or
// inherited, to exactly int (LPCREATESTRUCT), or the static_cast in AFX_HANDLER_ does not compile.
#define ON_WM_CREATE()                                                                                       \
    {WM_CREATE, 0, 0, 0, AfxSig_is, AFX_HANDLER_(is, int, (LPCREATESTRUCT), &ThisClass::OnCreate)},
// For example, in CFrameWnd's map &CFrameWnd::OnSize is cast to void (CFrameWnd::*)(UINT, int,
// int), then to void (CCmdTarget::*)(UINT, int, int), and it is stored as the vwii member.
#define ON_WM_SIZE()                                                                                         \
    {WM_SIZE, 0, 0, 0, AfxSig_vwii, AFX_HANDLER_(vwii, void, (UINT, int, int), &ThisClass::OnSize)},
#define ON_WM_ERASEBKGND()                                                                                   \
    {WM_ERASEBKGND, 0, 0, 0, AfxSig_bD, AFX_HANDLER_(bD, BOOL, (CDC*), &ThisClass::OnEraseBkgnd)},
#define ON_WM_CHAR()                                                                                         \
    {WM_CHAR, 0, 0, 0, AfxSig_vwww, AFX_HANDLER_(vwww, void, (UINT, UINT, UINT), &ThisClass::OnChar)},
#define ON_WM_KEYDOWN()                                                                                      \
    {WM_KEYDOWN, 0, 0, 0, AfxSig_vwww, AFX_HANDLER_(vwww, void, (UINT, UINT, UINT), &ThisClass::OnKeyDown)},
// OnTimer takes UINT_PTR, the width of a timer id, which is why it has the signature of its own,
// AfxSig_vw.
#define ON_WM_TIMER()                                                                                        \
    {WM_TIMER, 0, 0, 0, AfxSig_vw, AFX_HANDLER_(vw, void, (UINT_PTR), &ThisClass::OnTimer)},
// Uses the plain void () signature, like a command.
#define ON_WM_PAINT() {WM_PAINT, 0, 0, 0, AfxSig_vv, AFX_HANDLER_(vv, void, (), &ThisClass::OnPaint)},

// What OnCmdMsg reports when asked only whether a handler exists: the object that would run it and
// the member to call.
struct AFX_CMDHANDLERINFO
{
    CCmdTarget* pTarget;
    AfxHandler pmf;
};

// The root of every message map, and the class whose member-pointer type the map entries use.
class CCmdTarget : public CObject
{
    DECLARE_DYNAMIC(CCmdTarget)
public:
    // Runs the handler of a command (nCode CN_COMMAND or a control's
    // notification) or of its user-interface update (CN_UPDATE_COMMAND_UI,
    // pExtra the CCmdUI) from the message map; TRUE when one was found.
    // With handlerInfo, only says whether there is one.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* handlerInfo);

protected:
    // The end of every base-map chain.
    static const AFX_MSGMAP* GetThisMessageMap();
    // Virtual, so a lookup starting from any object begins at the most-derived class's table.
    virtual const AFX_MSGMAP* GetMessageMap() const;
    friend class CWnd;
};

// The state of one menu item or tool-bar button, given to the update
// handlers of its command.
class CCmdUI
{
public:
    // The command id whose handlers are asked for the item's state.
    UINT m_nID = 0;
    UINT m_nIndex = 0;
    CMenu* m_pMenu = nullptr;
    CMenu* m_pSubMenu = nullptr;
    CWnd* m_pOther = nullptr;
    UINT m_nIndexMax = 0;
    BOOL m_bEnableChanged = FALSE;
    // Set by ContinueRouting, so the route can go past a handler that has run.
    BOOL m_bContinueRouting = FALSE;

    virtual ~CCmdUI() = default;
    // Virtual, so a subclass can apply the state to its own kind of item.
    virtual void Enable(BOOL on = TRUE);
    virtual void SetCheck(int check = 1);
    virtual void SetText(LPCTSTR text);
    void ContinueRouting() { m_bContinueRouting = TRUE; }
    // Asks the target's route for the state; an item that no handler on the
    // route knows is greyed when disableIfNoHandler.
    BOOL DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler);
};

// ---- windows ----

class CMenu : public CObject
{
public:
    // The wrapped menu handle, null when no menu is held.
    HMENU m_hMenu = nullptr;

    CMenu() = default;
    ~CMenu() override;
    // Copying is deleted, so two objects never come to hold one handle by copy. Handles change
    // hands only through Attach and Detach.
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    // Lets the object be passed wherever the window layer wants an HMENU.
    operator HMENU() const { return m_hMenu; }
    HMENU GetSafeHmenu() const { return m_hMenu; }
    // A menu object for a handle; one the framework keeps for a while when
    // the handle has no object of its own.
    static CMenu* PASCAL FromHandle(HMENU menu);
    BOOL Attach(HMENU menu);
    HMENU Detach();
    BOOL LoadMenu(UINT id);
    BOOL CreateMenu();
    BOOL CreatePopupMenu();
    BOOL DestroyMenu();

    CMenu* GetSubMenu(int position) const;
    UINT GetMenuItemCount() const;
    UINT GetMenuItemID(int position) const;
    UINT GetMenuState(UINT id, UINT flags) const;
    int GetMenuString(UINT id, CString& text, UINT flags) const;
    UINT EnableMenuItem(UINT id, UINT enable);
    UINT CheckMenuItem(UINT id, UINT check);
    BOOL ModifyMenu(UINT position, UINT flags, UINT_PTR idNew = 0, LPCTSTR text = nullptr);
    BOOL InsertMenu(UINT position, UINT flags, UINT_PTR idNew = 0, LPCTSTR text = nullptr);
    BOOL AppendMenu(UINT flags, UINT_PTR idNew = 0, LPCTSTR text = nullptr);
    BOOL DeleteMenu(UINT position, UINT flags);
    BOOL RemoveMenu(UINT position, UINT flags);
    BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT rect = nullptr);
};

class CGdiObject : public CObject
{
public:
    // The wrapped GDI handle, null when none is held.
    HGDIOBJ m_hObject = nullptr;
    ~CGdiObject() override;
    BOOL DeleteObject();
    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    int GetObject(int size, void* buffer) const;
};

class CBitmap : public CGdiObject
{
public:
    BOOL LoadBitmap(UINT id);
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    // Passes sizeof(BITMAP), so GetObject fills exactly one BITMAP.
    int GetBitmap(BITMAP* bitmap) const { return GetObject(sizeof(BITMAP), bitmap); }
    operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
};

class CDC : public CObject
{
public:
    // The wrapped device context, null when none is held.
    HDC m_hDC = nullptr;

    CDC() = default;
    ~CDC() override;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    operator HDC() const { return m_hDC; }
    HDC GetSafeHdc() const { return m_hDC; }
    static CDC* PASCAL FromHandle(HDC hdc);
    BOOL Attach(HDC hdc);
    HDC Detach();
    BOOL CreateCompatibleDC(CDC* dc);
    BOOL DeleteDC();

    // The CBitmap overload returns the object previously selected, and the handle overload returns
    // the previous handle.
    CBitmap* SelectObject(CBitmap* bitmap);
    HGDIOBJ SelectObject(HGDIOBJ object);
    BOOL BitBlt(int x, int y, int width, int height, CDC* source, int xSource, int ySource, DWORD rop);
    void FillSolidRect(LPCRECT rect, COLORREF color);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
    BOOL TextOut(int x, int y, const CString& text);
    COLORREF SetTextColor(COLORREF color);
    COLORREF SetBkColor(COLORREF color);
    int SetBkMode(int mode);

private:
    bool m_owned = false;
};

class CPaintDC : public CDC
{
public:
    // Tied to one window. m_ps is the PAINTSTRUCT of that window's paint.
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC() override;
    PAINTSTRUCT m_ps = {};

protected:
    HWND m_hWnd;
};

class CClientDC : public CDC
{
public:
    explicit CClientDC(CWnd* wnd);
    ~CClientDC() override;

protected:
    HWND m_hWnd;
};

// Derives from RECT, so it can go anywhere a RECT, LPRECT or LPCRECT is taken. Width and Height
// are plain differences. CRect(10, 20, 110, 70) is 100 wide and 50 high, and a rectangle whose
// right lies left of its left gives a negative width.
class CRect : public RECT
{
public:
    CRect() : RECT{0, 0, 0, 0} {}
    CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
    CRect(const RECT& rect) : RECT(rect) {}
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    operator LPRECT() { return this; }
    operator LPCRECT() const { return this; }
};

class CPoint : public POINT
{
public:
    CPoint() : POINT{0, 0} {}
    CPoint(int x0, int y0) : POINT{x0, y0} {}
};

class CSize : public SIZE
{
public:
    CSize() : SIZE{0, 0} {}
    CSize(int x, int y) : SIZE{x, y} {}
};

struct CInstanceLink;
class CStandInControlHost;

// DECLARE_DYNCREATE gives CWnd a create function, so its runtime class can make instances.
class CWnd : public CCmdTarget
{
    DECLARE_DYNCREATE(CWnd)
public:
    HWND m_hWnd = nullptr;

    // Const objects of the type SetWindowPos's insertAfter takes.
    static const CWnd wndTop;
    static const CWnd wndBottom;
    static const CWnd wndTopMost;
    static const CWnd wndNoTopMost;
    static const RECT rectDefault;

    CWnd() = default;
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // Lets the object be passed wherever the window layer wants an HWND.
    operator HWND() const { return m_hWnd; }
    HWND GetSafeHwnd() const { return m_hWnd; }

    // The object of a window: its own, else one the framework keeps for a
    // while. Null for no window.
    static CWnd* PASCAL FromHandle(HWND hwnd);
    static CWnd* PASCAL FromHandlePermanent(HWND hwnd);
    // A top-level window by class and caption; failing that, the main frame
    // of another running program of this user by caption, as a stand-in
    // whose SetForegroundWindow and PostMessage reach that program.
    static CWnd* PASCAL FindWindow(LPCTSTR className, LPCTSTR windowName);

    // Attach and Detach move a window handle into and out of this object. SubclassWindow and
    // UnsubclassWindow are the pair for a window that already exists.
    BOOL Attach(HWND hwnd);
    HWND Detach();
    BOOL SubclassWindow(HWND hwnd);
    HWND UnsubclassWindow();

    // Virtual so a class can take part in creation. CView overrides it to use the context.
    virtual BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                        CCreateContext* context = nullptr);
    // One overload takes coordinates, a raw parent handle and a menu-or-id handle. The other takes
    // a RECT, a CWnd parent and a UINT id.
    BOOL CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y, int width,
                  int height, HWND parent, HMENU idOrMenu, LPVOID param = nullptr);
    BOOL CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect,
                  CWnd* parent, UINT id, LPVOID param = nullptr);
    virtual BOOL DestroyWindow();
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    virtual BOOL PreTranslateMessage(MSG* msg);
    virtual void PostNcDestroy();

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // Handles the current message as the window would without the framework's handlers.
    LRESULT Default();

    CWnd* GetParent() const;
    CWnd* GetWindow(UINT command) const;
    CWnd* GetDlgItem(int id) const;
    int GetDlgCtrlID() const;
    CFrameWnd* GetParentFrame() const;
    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
    BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int width, int height, UINT flags);
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void MoveWindow(LPCRECT rect, BOOL repaint = TRUE);
    BOOL ShowWindow(int command);
    void UpdateWindow();
    void Invalidate(BOOL erase = TRUE);
    void CenterWindow(CWnd* alternateOwner = nullptr);
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowVisible() const;
    BOOL IsWindowEnabled() const;
    CWnd* SetFocus();
    BOOL SetForegroundWindow();
    void GetClientRect(LPRECT rect) const;
    void GetWindowRect(LPRECT rect) const;
    void ScreenToClient(LPPOINT point) const;
    void ClientToScreen(LPPOINT point) const;
    void SetWindowText(LPCTSTR text);
    void GetWindowText(CString& text) const;
    int GetWindowTextLength() const;
    void SetDlgItemText(int id, LPCTSTR text);
    int GetDlgItemText(int id, CString& text) const;
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC timerProc = nullptr);
    BOOL KillTimer(UINT_PTR id);
    CMenu* GetMenu() const;
    BOOL SetMenu(CMenu* menu);
    void DrawMenuBar();
    int MessageBox(LPCTSTR text, LPCTSTR caption = nullptr, UINT type = MB_OK);
    void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0, BOOL deep = TRUE);
    // saveAndValidate chooses the direction of DoDataExchange, the per-class hook.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    // A control made by its class identifier ("{...}" or a ProgID), active
    // in place as a child of the parent; its window becomes this object's.
    BOOL CreateControl(LPCTSTR classId, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // The same as the string form, with the class given as a GUID.
    BOOL CreateControl(const GUID& clsid, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // Calls a member of the control by DISPID (flags DISPATCH_*): the
    // result (VT_EMPTY, VT_I4 into a long, VT_BSTR into a CString) and the
    // parameters as paramInfo lists them (VTS_*). A failure is thrown as
    // COleException, an exception of the control's as
    // COleDispatchException.
    void InvokeHelper(DISPID id, WORD flags, VARTYPE resultType, void* result, const BYTE* paramInfo, ...);
    // The control's host; null for a window that is no control.
    CStandInControlHost* GetControlHost() const { return m_controlHost.get(); }

    // Message handlers that do what the window would do without them; a
    // derived class maps its own of the same name.
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);
    afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnPaint();

    // The procedure every window of the framework runs.
    static LRESULT CALLBACK WindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    // WindowProc receives each message for this object. OnWndMsg returns whether a handler in the
    // map took it, the handler's value going out through result. DefWindowProc is the virtual
    // fallback.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // wParam is the WM_COMMAND word pair: the id in the low word and the notification code in the
    // high word. 0x0000E101 is ID_FILE_OPEN with code 0, as a menu sends it.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    // lParam carries the NMHDR of a WM_NOTIFY.
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual void DoDataExchange(CDataExchange* dx);

    WNDPROC m_pfnSuper = nullptr;
    std::shared_ptr<CInstanceLink> m_instanceLink; // set on a stand-in for another program's window
    // A deleter of its own, so the unique_ptr can hold a host type that is only declared at this
    // point. Deleting it needs the full type only where operator() is defined.
    struct ControlHostDeleter
    {
        void operator()(CStandInControlHost* host) const;
    };
    std::unique_ptr<CStandInControlHost, ControlHostDeleter> m_controlHost;

    DECLARE_MESSAGE_MAP()
    friend struct CWndState;
};

// ---- application ----

class CCommandLineInfo : public CObject
{
public:
    // Starts as FileNew. FileNothing is -1, outside the run of the others.
    enum
    {
        FileNew,
        FileOpen,
        FilePrint,
        FilePrintTo,
        FileDDE,
        AppRegister,
        AppUnregister,
        FileNothing = -1
    } m_nShellCommand = FileNew;
    BOOL m_bShowSplash = TRUE;
    BOOL m_bRunEmbedded = FALSE;
    BOOL m_bRunAutomated = FALSE;
    CString m_strFileName;

    // One argument at a time: its text without the flag's mark, whether it
    // was a flag, whether it is the last.
    virtual void ParseParam(const TCHAR* param, BOOL flag, BOOL last);
};

// Holds up to m_size paths in m_names. GetSize is the capacity and GetCount the number held.
class CRecentFileList
{
public:
    CRecentFileList(LPCTSTR section, LPCTSTR entryFormat, int size);
    int GetSize() const { return m_size; }
    int GetCount() const { return static_cast<int>(m_names.size()); }
    // Returns a copy, so the result stays valid after Add or Remove.
    CString operator[](int index) const;
    // Puts a path first; the same path (case mattering) further down goes.
    void Add(LPCTSTR path);
    void Remove(int index);
    // Reads from and writes to the section in m_section.
    void ReadList();
    void WriteList();
    // Lays the list into the menu at the update's item.
    void UpdateMenu(CCmdUI* cmdUI);

private:
    CString m_section;
    CString m_entryFormat;
    int m_size;
    std::vector<CString> m_names;
};

// The one application object that AfxGetApp gives back.
class CWinApp : public CCmdTarget
{
    DECLARE_DYNAMIC(CWinApp)
public:
    explicit CWinApp(LPCTSTR appName = nullptr);
    ~CWinApp() override;

    LPCTSTR m_pszAppName = nullptr;
    LPCTSTR m_pszRegistryKey = nullptr;
    LPCTSTR m_pszProfileName = nullptr;
    LPCTSTR m_pszHelpFilePath = nullptr;
    LPCTSTR m_pszExeName = nullptr;
    HINSTANCE m_hInstance = nullptr;
    CWnd* m_pMainWnd = nullptr;
    // The show command used when the main window first appears, SW_SHOWNORMAL unless changed.
    int m_nCmdShow = SW_SHOWNORMAL;
    // Owned by the application and freed with it.
    std::unique_ptr<CRecentFileList> m_pRecentFileList;
    // The arguments the program got, the program's name first.
    std::vector<std::string> m_arguments;

    virtual BOOL InitApplication();
    virtual BOOL InitInstance();
    virtual int ExitInstance();
    virtual int Run();
    virtual BOOL PreTranslateMessage(MSG* msg);
    // count is passed in by the caller of OnIdle.
    virtual BOOL OnIdle(LONG count);
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* handlerInfo) override;

    void ParseCommandLine(CCommandLineInfo& info);
    BOOL ProcessShellCommand(CCommandLineInfo& info);
    void SetRegistryKey(LPCTSTR company);
    // maxRecentFiles is 4 when not given. The MRU ids leave room for 16.
    void LoadStdProfileSettings(UINT maxRecentFiles = 4);
    void SaveStdProfileSettings();
    UINT GetProfileInt(LPCTSTR section, LPCTSTR entry, int defaultValue);
    BOOL WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value);
    CString GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR defaultValue = nullptr);
    BOOL WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value);
    virtual void AddToRecentFileList(LPCTSTR path);
    // The templates are kept as unique_ptr in m_templates, so the application owns each one passed
    // here and deletes it.
    void AddDocTemplate(CDocTemplate* docTemplate);
    virtual CDocument* OpenDocumentFile(LPCTSTR fileName);
    CDocTemplate* GetDocTemplate() const;
    virtual void WinHelp(DWORD_PTR data, UINT command = HELP_CONTEXT);
    // Does nothing here.
    void EnableControlContainer() {}
    CWnd* GetMainWnd() const { return m_pMainWnd; }

    afx_msg void OnFileNew();
    afx_msg void OnFileOpen();
    afx_msg void OnAppExit();
    afx_msg void OnHelpFinder();
    afx_msg BOOL OnOpenRecentFile(UINT id);

private:
    // Owns the templates that AddDocTemplate adds.
    std::vector<std::unique_ptr<CDocTemplate>> m_templates;
    std::string m_appName;
    std::string m_registryKey;
    std::string m_helpPath;
    std::string m_exeName;

    DECLARE_MESSAGE_MAP()
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE instance);
int AfxMessageBox(LPCTSTR text, UINT type = MB_OK, UINT helpId = 0);
// Takes a string-resource id. Its helpId default is (UINT)-1, where the text overload's is 0.
int AfxMessageBox(UINT id, UINT type = MB_OK, UINT helpId = (UINT)-1);
BOOL AfxEnableControlContainer();
// Runs the one application: InitInstance, then Run, else ExitInstance.
int AfxWinMain(int argc, char** argv);

// ---- documents, views and frames ----

struct CCreateContext
{
    // The view's runtime class. Only a class with IMPLEMENT_DYNCREATE has a create function, and
    // for any other CRuntimeClass::CreateObject gives null.
    CRuntimeClass* m_pNewViewClass = nullptr;
    CDocument* m_pCurrentDoc = nullptr;
    CDocTemplate* m_pNewDocTemplate = nullptr;
    CView* m_pLastView = nullptr;
    CFrameWnd* m_pCurrentFrame = nullptr;
};

// The document keeps plain pointers to its views in m_views and does not own them. Each view
// points back through m_pDocument, and AddView and RemoveView keep both sides in step.
class CDocument : public CCmdTarget
{
    DECLARE_DYNAMIC(CDocument)
public:
    CDocument() = default;
    ~CDocument() override;

    virtual BOOL OnNewDocument();
    // By default the file must open for reading; else the user is told and
    // the result is FALSE.
    virtual BOOL OnOpenDocument(LPCTSTR path);
    virtual void OnCloseDocument();
    // Empty by default. A derived document overrides it to clear its own data.
    virtual void DeleteContents() {}
    void Serialize(CArchive& ar) override;

    const CString& GetTitle() const { return m_strTitle; }
    // Also the frames' captions: "title - application".
    virtual void SetTitle(LPCTSTR title);
    const CString& GetPathName() const { return m_strPathName; }
    virtual void SetPathName(LPCTSTR path, BOOL addToMru = TRUE);
    BOOL IsModified() const { return m_bModified; }
    // Only sets the flag, with no other effect.
    void SetModifiedFlag(BOOL modified = TRUE) { m_bModified = modified; }
    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

    // The POSITION walks m_views and is advanced by GetNextView.
    POSITION GetFirstViewPosition() const;
    CView* GetNextView(POSITION& position) const;
    void AddView(CView* view);
    void RemoveView(CView* view);
    // sender, hint and hintObject have the shape of CView::OnUpdate's parameters.
    void UpdateAllViews(CView* sender, LPARAM hint = 0, CObject* hintObject = nullptr);
    void UpdateFrameCounts();

    // Public, so the template that made the document can set it.
    CDocTemplate* m_pDocTemplate = nullptr;

protected:
    CString m_strTitle;
    CString m_strPathName;
    BOOL m_bModified = FALSE;
    std::vector<CView*> m_views;
};

// Abstract because OnDraw is pure, so each view class must draw itself. CDocument and CFrameWnd
// are friends so they can set m_pDocument.
class CView : public CWnd
{
    DECLARE_DYNAMIC(CView)
public:
    CView() = default;
    ~CView() override;

    CDocument* GetDocument() const { return m_pDocument; }
    // Overridden to take a CCreateContext, which carries the document the view belongs to.
    BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                CCreateContext* context = nullptr) override;
    virtual void OnInitialUpdate();
    virtual void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject);
    virtual void OnDraw(CDC* dc) = 0;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* handlerInfo) override;
    void PostNcDestroy() override;

    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnPaint();

protected:
    CDocument* m_pDocument = nullptr;
    friend class CDocument;
    friend class CFrameWnd;

    DECLARE_MESSAGE_MAP()
};

class CFrameWnd : public CWnd
{
    DECLARE_DYNCREATE(CFrameWnd)
public:
    CFrameWnd() = default;
    ~CFrameWnd() override;

    // resourceId names the frame's resources. The default style adds FWS_ADDTOTITLE to
    // WS_OVERLAPPEDWINDOW.
    virtual BOOL LoadFrame(UINT resourceId, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, CWnd* parent = nullptr,
                           CCreateContext* context = nullptr);
    CView* GetActiveView() const { return m_pViewActive; }
    void SetActiveView(CView* view) { m_pViewActive = view; }
    virtual CDocument* GetActiveDocument();
    // Lays out the client area. Control bars take the height their GetHeight gives at the top of
    // the frame.
    virtual void RecalcLayout(BOOL notify = TRUE);
    virtual void OnUpdateFrameTitle(BOOL addToTitle);
    void InitialUpdateFrame(CDocument* document, BOOL makeVisible);
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* handlerInfo) override;
    // Overridden to go with m_hAccelTable, the frame's accelerator table.
    BOOL PreTranslateMessage(MSG* msg) override;
    void PostNcDestroy() override;
    HACCEL GetAccelerators() const { return m_hAccelTable; }
    const CString& GetTitle() const { return m_strTitle; }
    // Only stores the text. The window's caption is not touched.
    void SetTitle(LPCTSTR title) { m_strTitle = title; }
    // The frame keeps plain pointers in m_controlBars and does not own the bars.
    void AddControlBar(CControlBar* bar);
    void RemoveControlBar(CControlBar* bar);
    // Brings the tool bars' buttons up to date with the commands' handlers.
    void UpdateControlBars();

    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnHelpFinder();

protected:
    // Builds the frame's client content. CreateView makes a view from the context, with
    // AFX_IDW_PANE_FIRST as its id unless another is given.
    virtual BOOL OnCreateClient(LPCREATESTRUCT cs, CCreateContext* context);
    CWnd* CreateView(CCreateContext* context, UINT id = AFX_IDW_PANE_FIRST);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnInitMenuPopup(CMenu* popup);

    CView* m_pViewActive = nullptr;
    HACCEL m_hAccelTable = nullptr;
    CString m_strTitle;
    UINT m_nIDHelp = 0;
    std::vector<CControlBar*> m_controlBars;

    DECLARE_MESSAGE_MAP()
};

// Holds the resource id and the runtime classes of its documents, frames and views. Subclasses
// decide how many documents it keeps.
class CDocTemplate : public CCmdTarget
{
    DECLARE_DYNAMIC(CDocTemplate)
public:
    CDocTemplate(UINT resourceId, CRuntimeClass* documentClass, CRuntimeClass* frameClass, CRuntimeClass* viewClass);
    virtual CDocument* OpenDocumentFile(LPCTSTR path, BOOL makeVisible = TRUE) = 0;
    virtual POSITION GetFirstDocPosition() const = 0;
    virtual CDocument* GetNextDoc(POSITION& position) const = 0;
    virtual void RemoveDocument(CDocument* document) = 0;
    CDocument* CreateNewDocument();
    CFrameWnd* CreateNewFrame(CDocument* document, CFrameWnd* other);
    void SetDefaultTitle(CDocument* document);
    UINT GetResourceId() const { return m_nIDResource; }

protected:
    UINT m_nIDResource;
    CRuntimeClass* m_pDocClass;
    CRuntimeClass* m_pFrameClass;
    CRuntimeClass* m_pViewClass;
};

// Keeps at most one document, m_pOnlyDoc. The POSITION walk and RemoveDocument work on that one.
class CSingleDocTemplate : public CDocTemplate
{
    DECLARE_DYNAMIC(CSingleDocTemplate)
public:
    using CDocTemplate::CDocTemplate;
    ~CSingleDocTemplate() override;
    // With no path: a new (or renewed) document in its frame; with one,
    // the document opens it through OnOpenDocument, which sets its title.
    CDocument* OpenDocumentFile(LPCTSTR path, BOOL makeVisible = TRUE) override;
    POSITION GetFirstDocPosition() const override;
    CDocument* GetNextDoc(POSITION& position) const override;
    void RemoveDocument(CDocument* document) override;

protected:
    CDocument* m_pOnlyDoc = nullptr;
};

// ---- dialogs ----

class CDataExchange
{
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
    // When TRUE, values go from the controls into the members and are checked. When FALSE, they go
    // from the members into the controls.
    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
    // Returns the handle of the dialog's control with this id.
    HWND PrepareCtrl(int id);
    HWND PrepareEditCtrl(int id) { return PrepareCtrl(id); }
    // Puts the focus back on the failing control and throws CUserException.
    [[noreturn]] void Fail();

private:
    // The control Fail gives the focus back to.
    HWND m_failControl = nullptr;
};

// An edit's text as an integer ("Please enter an integer." otherwise) or
// as a string.
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, UINT& value);
void DDX_Text(CDataExchange* dx, int id, long& value);
void DDX_Text(CDataExchange* dx, int id, CString& value);
// Checks value against minimum and maximum. A failure ends in Fail, which throws.
void DDV_MinMaxInt(CDataExchange* dx, int value, int minimum, int maximum);

// A dialog from a template given by id or by name, owned by m_pParentWnd.
class CDialog : public CWnd
{
    DECLARE_DYNAMIC(CDialog)
public:
    CDialog() = default;
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    explicit CDialog(LPCTSTR templateName, CWnd* parent = nullptr);

    // Returns the value passed to EndDialog.
    virtual INT_PTR DoModal();
    virtual BOOL OnInitDialog();
    void EndDialog(int result);
    // Gives a control the focus as the keyboard does, an edit's text all
    // selected.
    void GotoDlgCtrl(CWnd* control);

    // Both virtual and map handlers. CFileDialog overrides both of them.
    afx_msg virtual void OnOK();
    afx_msg virtual void OnCancel();

    // The dialog procedure of the framework's dialogs: joins the window to
    // its object at WM_INITDIALOG.
    static INT_PTR CALLBACK DialogProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    LPCTSTR m_lpszTemplateName = nullptr;
    UINT m_nIDHelp = 0;
    CWnd* m_pParentWnd = nullptr;
    HWND ParentHandle() const;

    DECLARE_MESSAGE_MAP()
};
