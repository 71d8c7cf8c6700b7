// Documents, views, frames and the single-document template.

#include "afxext.h"
#include "mfc_p.h"
#include "standin_process.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

// Implements the document, view, frame and single-document template layer. The template makes one
// document, then a frame whose creation context carries that document and the view class. The
// frame's OnCreate makes the view, and the view's OnCreate registers itself with the document. A
// document keeps a vector of its views and each view keeps a back-pointer; whichever is destroyed
// first clears the other's link. Views and frames delete themselves in PostNcDestroy, so
// destroying a frame's window is what frees its views, and commands go from view to document to
// frame to application.
IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)
IMPLEMENT_DYNAMIC(CView, CWnd)
IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)
IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CSingleDocTemplate, CDocTemplate)

// ---- documents ----

CDocument::~CDocument()
{
    // Views can outlive the document, so their back-pointers are cleared here; otherwise a later
    // view destructor would call RemoveView on a freed document.
    for (CView* view : m_views)
    {
        view->m_pDocument = nullptr;
    }
    // The template is told so that a single-document template stops handing out this pointer.
    if (m_pDocTemplate != nullptr)
    {
        m_pDocTemplate->RemoveDocument(this);
    }
}

BOOL CDocument::OnNewDocument()
{
    DeleteContents();
    m_strPathName.Empty();
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnOpenDocument(LPCTSTR path)
{
    // A non-empty cause stops the open before DeleteContents, so a file that fails the check
    // leaves the current contents as they were.
    const std::string cause = StandInFileOpenProblem(path);
    if (!cause.empty())
    {
        CString text;
        text.Format("Cannot open the file %s: %s.", path != nullptr ? path : "", cause.c_str());
        AfxMessageBox(text, MB_ICONEXCLAMATION);
        return FALSE;
    }
    DeleteContents();
    CArchive archive(CArchive::load);
    Serialize(archive);
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CDocument::OnCloseDocument()
{
    // The loop works on a copy because destroying a frame deletes its views, and each view's
    // destructor calls RemoveView, which shrinks m_views during the walk.
    std::vector<CView*> views = m_views;
    for (CView* view : views)
    {
        if (CFrameWnd* frame = view->GetParentFrame())
        {
            frame->DestroyWindow();
        }
    }
    DeleteContents();
}

void CDocument::Serialize(CArchive&) {}

void CDocument::SetTitle(LPCTSTR title)
{
    m_strTitle = title;
    UpdateFrameCounts();
}

void CDocument::SetPathName(LPCTSTR path, BOOL addToMru)
{
    m_strPathName = path;
    CString title = m_strPathName;
    // Only the part after the last '/' becomes the title; for example "/tmp/notes.txt" gives
    // "notes.txt", and a path with no slash is used whole.
    int slash = title.ReverseFind('/');
    SetTitle(slash >= 0 ? title.Mid(slash + 1) : title);
    if (addToMru && AfxGetApp() != nullptr)
    {
        AfxGetApp()->AddToRecentFileList(path);
    }
}

// Every frame holding one of the document's views rebuilds its caption, so a renamed document
// shows in each frame.
void CDocument::UpdateFrameCounts()
{
    for (CView* view : m_views)
    {
        if (CFrameWnd* frame = view->GetParentFrame())
        {
            frame->OnUpdateFrameTitle(TRUE);
        }
    }
}

POSITION CDocument::GetFirstViewPosition() const
{
    // A POSITION here is a 1-based index into m_views cast to a pointer, so null marks the end and
    // 1 is the first view.
    return m_views.empty() ? nullptr : reinterpret_cast<POSITION>(static_cast<uintptr_t>(1));
}

CView* CDocument::GetNextView(POSITION& position) const
{
    size_t index = reinterpret_cast<uintptr_t>(position);
    // An index past the end, as when views were removed mid-walk, ends the walk instead of reading
    // out of range.
    if (index == 0 || index > m_views.size())
    {
        position = nullptr;
        return nullptr;
    }
    CView* view = m_views[index - 1];
    // With two views, position 1 returns m_views[0] and becomes 2; position 2 returns m_views[1]
    // and becomes null.
    position = index < m_views.size() ? reinterpret_cast<POSITION>(static_cast<uintptr_t>(index + 1)) : nullptr;
    return view;
}

void CDocument::AddView(CView* view)
{
    // Adding a view twice is ignored, so a view appears at most once and UpdateAllViews never
    // updates it twice.
    if (std::find(m_views.begin(), m_views.end(), view) == m_views.end())
    {
        m_views.push_back(view);
        view->m_pDocument = this;
    }
}

void CDocument::RemoveView(CView* view)
{
    m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
    view->m_pDocument = nullptr;
}

void CDocument::UpdateAllViews(CView* sender, LPARAM hint, CObject* hintObject)
{
    // A null sender matches no view, so every view is updated; otherwise the view that made the
    // change is skipped.
    for (CView* view : m_views)
    {
        if (view != sender)
        {
            view->OnUpdate(sender, hint, hintObject);
        }
    }
}

// ---- views ----

BEGIN_MESSAGE_MAP(CView, CWnd)
ON_WM_CREATE()
ON_WM_PAINT()
END_MESSAGE_MAP()

CView::~CView()
{
    // The view leaves the document's list before it is freed, so the document never holds a
    // dangling pointer.
    if (m_pDocument != nullptr)
    {
        m_pDocument->RemoveView(this);
    }
}

BOOL CView::Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                   CCreateContext* context)
{
    return CWnd::Create(className, windowName, style, rect, parent, id, context);
}

int CView::OnCreate(LPCREATESTRUCT cs)
{
    if (CWnd::OnCreate(cs) == -1)
    {
        return -1;
    }
    // The create context passed through lpCreateParams ties the new view to its document; a view
    // created without one stays unattached.
    auto* context = static_cast<CCreateContext*>(cs->lpCreateParams);
    if (context != nullptr && context->m_pCurrentDoc != nullptr)
    {
        context->m_pCurrentDoc->AddView(this);
    }
    return 0;
}

void CView::OnPaint()
{
    CPaintDC dc(this);
    OnDraw(&dc);
}

void CView::OnInitialUpdate()
{
    // The first update invalidates the whole view, so it paints once it is shown.
    OnUpdate(nullptr, 0, nullptr);
}

void CView::OnUpdate(CView*, LPARAM, CObject*)
{
    Invalidate(TRUE);
}

BOOL CView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* handlerInfo)
{
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, handlerInfo))
    {
        return TRUE;
    }
    // The document gets a command only after the view's own message map declines it.
    return m_pDocument != nullptr && m_pDocument->OnCmdMsg(nID, nCode, pExtra, handlerInfo);
}

void CView::PostNcDestroy()
{
    // Views are owned by their windows, so they must be heap-allocated and must not be deleted
    // again after the window is destroyed.
    delete this;
}

// ---- frames ----

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_COMMAND(ID_HELP_FINDER, &CFrameWnd::OnHelpFinder)
END_MESSAGE_MAP()

CFrameWnd::~CFrameWnd()
{
    if (m_hAccelTable != nullptr)
    {
        ::DestroyAcceleratorTable(m_hAccelTable);
    }
}

// Help is handed on to the application, which does nothing when no application exists.
void CFrameWnd::OnHelpFinder()
{
    if (CWinApp* app = AfxGetApp())
    {
        app->OnHelpFinder();
    }
}

BOOL CFrameWnd::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, CCreateContext* context)
{
    HINSTANCE resources = AfxGetResourceHandle();
    CString title = AfxLoadString(resourceId);
    int newline = title.Find('\n');
    // The caption is the resource string up to its first line feed; for example "Editor\nFile"
    // gives "Editor".
    m_strTitle = newline >= 0 ? title.Left(newline) : title;
    m_nIDHelp = resourceId;
    HMENU menu = ::LoadMenuA(resources, MAKEINTRESOURCE(resourceId));
    // A frame that already has an accelerator table keeps it rather than loading a second one.
    if (m_hAccelTable == nullptr)
    {
        m_hAccelTable = ::LoadAcceleratorsA(resources, MAKEINTRESOURCE(resourceId));
    }
    // FWS_ADDTOTITLE is masked off before the style reaches the window; the context travels as the
    // creation parameter to OnCreate.
    if (!CreateEx(0, nullptr, m_strTitle, style & ~FWS_ADDTOTITLE, CW_USEDEFAULT, CW_USEDEFAULT, 640, 480,
                  parent != nullptr ? parent->m_hWnd : nullptr, menu, context))
    {
        // The menu belongs to no window when creation fails, so it is destroyed here.
        if (menu != nullptr)
        {
            ::DestroyMenu(menu);
        }
        return FALSE;
    }
    return TRUE;
}

int CFrameWnd::OnCreate(LPCREATESTRUCT cs)
{
    if (CWnd::OnCreate(cs) == -1)
    {
        return -1;
    }
    auto* context = static_cast<CCreateContext*>(cs->lpCreateParams);
    // The client view must exist before RecalcLayout, which looks it up as the pane to size;
    // returning -1 makes window creation fail.
    if (!OnCreateClient(cs, context))
    {
        return -1;
    }
    RecalcLayout();
    return 0;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* context)
{
    if (context != nullptr && context->m_pNewViewClass != nullptr)
    {
        return CreateView(context) != nullptr;
    }
    return TRUE;
}

CWnd* CFrameWnd::CreateView(CCreateContext* context, UINT id)
{
    CObject* object = context->m_pNewViewClass->CreateObject();
    // A class that is not a window cannot be given a window, so its object is freed and no view
    // results.
    if (object == nullptr || !object->IsKindOf(RUNTIME_CLASS(CWnd)))
    {
        delete object;
        return nullptr;
    }
    auto* view = static_cast<CWnd*>(object);
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    // The view starts at the frame's full client area; RecalcLayout later moves it below the
    // control bars.
    if (!view->Create(nullptr, nullptr, AFX_WS_DEFAULT_VIEW, client, this, id, context))
    {
        // A view whose window was made has gone with it (PostNcDestroy).
        return nullptr;
    }
    // Only the first CView becomes active; later views do not replace it.
    if (view->IsKindOf(RUNTIME_CLASS(CView)) && m_pViewActive == nullptr)
    {
        m_pViewActive = static_cast<CView*>(view);
    }
    return view;
}

CDocument* CFrameWnd::GetActiveDocument()
{
    return m_pViewActive != nullptr ? m_pViewActive->GetDocument() : nullptr;
}

void CFrameWnd::AddControlBar(CControlBar* bar)
{
    // A bar is listed at most once, so the layout never stacks it twice.
    if (std::find(m_controlBars.begin(), m_controlBars.end(), bar) == m_controlBars.end())
    {
        m_controlBars.push_back(bar);
    }
}

void CFrameWnd::RemoveControlBar(CControlBar* bar)
{
    m_controlBars.erase(std::remove(m_controlBars.begin(), m_controlBars.end(), bar), m_controlBars.end());
}

void CFrameWnd::UpdateControlBars()
{
    for (CControlBar* bar : m_controlBars)
    {
        if (bar->m_hWnd != nullptr)
        {
            bar->OnUpdateCmdUI(this, TRUE);
        }
    }
}

void CFrameWnd::RecalcLayout(BOOL)
{
    if (m_hWnd == nullptr)
    {
        return;
    }
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    // Visible bars stack downward from the top at full width and the pane takes the rest; with a
    // 480-high client and bars of 24 and 20, the pane sits at 44 and is 436 high.
    int top = client.top;
    for (CControlBar* bar : m_controlBars)
    {
        if (bar->m_hWnd != nullptr && (bar->GetStyle() & WS_VISIBLE) != 0)
        {
            int height = bar->GetHeight();
            ::SetWindowPos(bar->m_hWnd, nullptr, client.left, top, client.right - client.left, height,
                           SWP_NOZORDER | SWP_NOACTIVATE);
            top += height;
        }
    }
    HWND pane = ::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST);
    if (pane != nullptr)
    {
        ::SetWindowPos(pane, nullptr, client.left, top, client.right - client.left,
                       std::max(0, static_cast<int>(client.bottom - top)), SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void CFrameWnd::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    // Layout is skipped while minimized, so the bars and pane keep their sizes from before.
    if (type != SIZE_MINIMIZED)
    {
        RecalcLayout();
    }
}

void CFrameWnd::OnUpdateFrameTitle(BOOL addToTitle)
{
    CDocument* document = GetActiveDocument();
    CString caption = m_strTitle;
    if (addToTitle && document != nullptr)
    {
        // With a document titled "notes.txt" and frame title "Editor" the caption becomes
        // "notes.txt - Editor".
        caption = document->GetTitle() + " - " + m_strTitle;
    }
    CString old;
    GetWindowText(old);
    // The text is set only when it differs, so repeated updates cause no needless caption change.
    if (!(old == caption))
    {
        SetWindowText(caption);
    }
    // The main frame republishes its socket under the new caption, so a second program looking for
    // this caption finds it; an unchanged caption leaves the listener as is.
    if (AfxGetMainWnd() == this)
    {
        AfxPublishMainFrame(m_hWnd, caption);
    }
}

void CFrameWnd::InitialUpdateFrame(CDocument* document, BOOL makeVisible)
{
    if (document != nullptr)
    {
        POSITION position = document->GetFirstViewPosition();
        while (position != nullptr)
        {
            CView* view = document->GetNextView(position);
            // Views of the same document in other frames are not initialised by this frame.
            if (view->GetParentFrame() == this)
            {
                view->OnInitialUpdate();
            }
        }
    }
    // The title is built after the views have their first update, when the active view's document
    // is set.
    OnUpdateFrameTitle(TRUE);
    if (makeVisible)
    {
        ShowWindow(SW_SHOW);
        // Shown is activated, and an activated window takes the focus
        // unless it holds it already: the frame passes it to its view.
        ::SetActiveWindow(m_hWnd);
        HWND focus = ::GetFocus();
        // Focus is moved only when it lies outside the frame and its children, so a view that
        // already holds it keeps it.
        if (focus == nullptr || (focus != m_hWnd && !::IsChild(m_hWnd, focus)))
        {
            ::SetFocus(m_hWnd);
        }
    }
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* handlerInfo)
{
    // The view (and its document) first, then the frame, then the
    // application.
    if (m_pViewActive != nullptr && m_pViewActive->OnCmdMsg(nID, nCode, pExtra, handlerInfo))
    {
        return TRUE;
    }
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, handlerInfo))
    {
        return TRUE;
    }
    CWinApp* app = AfxGetApp();
    return app != nullptr && app->OnCmdMsg(nID, nCode, pExtra, handlerInfo);
}

BOOL CFrameWnd::PreTranslateMessage(MSG* msg)
{
    // Only keyboard messages are tried as accelerators, and an accelerator wins over any control's
    // own handling.
    if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST && m_hAccelTable != nullptr &&
        ::TranslateAcceleratorA(m_hWnd, m_hAccelTable, msg))
    {
        return TRUE;
    }
    if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST && AfxPreTranslateControlMessage(m_hWnd, msg))
    {
        return TRUE;
    }
    return CWnd::PreTranslateMessage(msg);
}

void CFrameWnd::OnInitMenuPopup(CMenu* popup)
{
    CCmdUI state;
    state.m_pMenu = popup;
    // The item count is read again after each update, because an update handler may add or remove
    // menu items.
    state.m_nIndexMax = popup->GetMenuItemCount();
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex)
    {
        state.m_nID = popup->GetMenuItemID(static_cast<int>(state.m_nIndex));
        if (state.m_nID == 0 || state.m_nID == static_cast<UINT>(-1))
        {
            // Separators and pop-ups have no command.
            continue;
        }
        // No submenu is set, so the update treats each item as a plain command.
        state.m_pSubMenu = nullptr;
        state.DoUpdate(this, TRUE);
        state.m_nIndexMax = popup->GetMenuItemCount();
    }
}

BOOL CFrameWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header != nullptr && header->code == TTN_NEEDTEXTA)
    {
        // A tip is the part of the command's string after its line feed.
        auto* info = reinterpret_cast<NMTTDISPINFOA*>(lParam);
        CString text = AfxLoadString(static_cast<UINT>(header->idFrom));
        int newline = text.Find('\n');
        // A string with no line feed gives an empty tip; "Open a file\nOpen" gives "Open".
        text = newline >= 0 ? text.Mid(newline + 1) : CString();
        // snprintf truncates a tip longer than szText and keeps it terminated.
        snprintf(info->szText, sizeof info->szText, "%s", static_cast<LPCTSTR>(text));
        info->lpszText = info->szText;
        *result = 0;
        return TRUE;
    }
    return CWnd::OnNotify(wParam, lParam, result);
}

LRESULT CFrameWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITMENUPOPUP)
    {
        // A nonzero high word of lParam marks the window menu, which gets no command updates here.
        if (!HIWORD(lParam))
        {
            OnInitMenuPopup(CMenu::FromHandle(reinterpret_cast<HMENU>(wParam)));
        }
        return 0;
    }
    // The single-instance listener posts this message, so the frame comes to the front on its own
    // thread.
    if (message == AfxForegroundMessage())
    {
        ::SetForegroundWindow(m_hWnd);
        return 0;
    }
    if (message == WM_SETFOCUS && m_pViewActive != nullptr && ::IsWindow(m_pViewActive->m_hWnd))
    {
        // The frame's focus is its view's.
        m_pViewActive->SetFocus();
        return 0;
    }
    if (message == WM_DESTROY)
    {
        // The socket is withdrawn while the window still exists; Withdraw joins the listener
        // thread, so no request is posted to a destroyed window afterwards.
        AfxWithdrawMainFrame(m_hWnd);
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void CFrameWnd::PostNcDestroy()
{
    delete this;
}

// ---- templates ----

CDocTemplate::CDocTemplate(UINT resourceId, CRuntimeClass* documentClass, CRuntimeClass* frameClass,
                           CRuntimeClass* viewClass)
    : m_nIDResource(resourceId), m_pDocClass(documentClass), m_pFrameClass(frameClass), m_pViewClass(viewClass)
{
}

CDocument* CDocTemplate::CreateNewDocument()
{
    CObject* object = m_pDocClass != nullptr ? m_pDocClass->CreateObject() : nullptr;
    if (object == nullptr || !object->IsKindOf(RUNTIME_CLASS(CDocument)))
    {
        delete object;
        return nullptr;
    }
    auto* document = static_cast<CDocument*>(object);
    // The back-pointer lets the document's destructor call RemoveDocument on this template.
    document->m_pDocTemplate = this;
    return document;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* document, CFrameWnd*)
{
    CObject* object = m_pFrameClass != nullptr ? m_pFrameClass->CreateObject() : nullptr;
    if (object == nullptr || !object->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
    {
        delete object;
        return nullptr;
    }
    auto* frame = static_cast<CFrameWnd*>(object);
    // The context carries the document and view class through LoadFrame, CreateEx, OnCreate and
    // CreateView to the view's OnCreate, where AddView links them.
    CCreateContext context;
    context.m_pCurrentDoc = document;
    context.m_pNewViewClass = m_pViewClass;
    context.m_pNewDocTemplate = this;
    if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context))
    {
        // A frame whose window was made has gone with it (PostNcDestroy).
        return nullptr;
    }
    return frame;
}

void CDocTemplate::SetDefaultTitle(CDocument* document)
{
    CString title = AfxLoadString(AFX_IDS_UNTITLED);
    // An empty string resource falls back to "Untitled".
    document->SetTitle(title.IsEmpty() ? CString("Untitled") : title);
}

CSingleDocTemplate::~CSingleDocTemplate()
{
    CDocument* document = m_pOnlyDoc;
    // The pointer and the document's back-pointer are cleared first, so the document's destructor
    // does not call RemoveDocument on this template while it is being destroyed.
    m_pOnlyDoc = nullptr;
    if (document != nullptr)
    {
        document->m_pDocTemplate = nullptr;
        document->OnCloseDocument();
        delete document;
    }
}

CDocument* CSingleDocTemplate::OpenDocumentFile(LPCTSTR path, BOOL makeVisible)
{
    CWinApp* app = AfxGetApp();
    // A single-document template reuses its one document: a null path starts a new file in it, and
    // any other path loads into it.
    if (m_pOnlyDoc != nullptr)
    {
        if (path == nullptr)
        {
            SetDefaultTitle(m_pOnlyDoc);
            if (!m_pOnlyDoc->OnNewDocument())
            {
                return nullptr;
            }
            return m_pOnlyDoc;
        }
        return m_pOnlyDoc->OnOpenDocument(path) ? m_pOnlyDoc : nullptr;
    }
    CDocument* document = CreateNewDocument();
    if (document == nullptr)
    {
        AfxMessageBox("Failed to create empty document.");
        return nullptr;
    }
    // The document is held before the frame is made, because frame creation already needs it.
    m_pOnlyDoc = document;
    CFrameWnd* frame = CreateNewFrame(document, nullptr);
    if (frame == nullptr)
    {
        AfxMessageBox("Failed to create empty document.");
        // The document is unlinked before deletion so its destructor does not call back into this
        // template.
        m_pOnlyDoc = nullptr;
        document->m_pDocTemplate = nullptr;
        delete document;
        return nullptr;
    }
    // The first frame made becomes the application's main window.
    if (app != nullptr && app->m_pMainWnd == nullptr)
    {
        app->m_pMainWnd = frame;
    }
    SetDefaultTitle(document);
    BOOL opened = path == nullptr ? document->OnNewDocument() : document->OnOpenDocument(path);
    if (!opened)
    {
        // Destroying the frame also frees its views through PostNcDestroy.
        frame->DestroyWindow();
        return nullptr;
    }
    // The frame is shown only after the document opened, so a failed open never appears on screen.
    frame->InitialUpdateFrame(document, makeVisible);
    return document;
}

POSITION CSingleDocTemplate::GetFirstDocPosition() const
{
    return m_pOnlyDoc != nullptr ? reinterpret_cast<POSITION>(static_cast<uintptr_t>(1)) : nullptr;
}

CDocument* CSingleDocTemplate::GetNextDoc(POSITION& position) const
{
    // The only document is returned once; afterwards the position is null, ending the walk.
    CDocument* document = position != nullptr ? m_pOnlyDoc : nullptr;
    position = nullptr;
    return document;
}

void CSingleDocTemplate::RemoveDocument(CDocument* document)
{
    // Another document's pointer leaves the held one unchanged.
    if (m_pOnlyDoc == document)
    {
        m_pOnlyDoc = nullptr;
    }
}
