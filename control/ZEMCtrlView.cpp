// The control object, its window and bands, its tool bars and its view.

#include "ZEMCtrlView.h"

#include "CtrlToolBar.h"
#include "MarkupFileManager.h"
#include "MarkupToolBar.h"
#include "ZEMCtrlView_p.h"
#include "bstr_text.h"

#include <control_dialogs.h>

#include <kern.h>
#include <kernel_status_message.h>
#include <view/KernView.h>
#include <view/kern_view_strings.h>

#include <olectl.h>
#include <standin_process.h>
#include <windows.h>

#include <algorithm>
#include <new>

// Loads a control string from the resource instance; a missing ID gives length 0 and so an empty
// string, and a longer text is cut to fit the 512-byte buffer with its terminator.
std::string ControlString(UINT id)
{
    char text[512] = {};
    const int length = ::LoadStringA(_Module.GetResourceInstance(), id, text, sizeof text);
    return std::string(text, length > 0 ? static_cast<size_t>(length) : 0);
}

CZEMCtrlView::CZEMCtrlView()
{
    // Makes ATL always give the control its own window, which the bands and the view are made as
    // children of.
    m_bWindowOnly = TRUE;
}

CZEMCtrlView::~CZEMCtrlView()
{
    // Set first so that DestroyView does not build the top bar again while the object goes.
    m_destroying = 1;
    DestroyView();
    // Whatever was retired during an outside call and not yet deleted by a posted
    // WM_DELETE_RETIRED goes here.
    DeleteRetired();
    DestroyMarkupFileManager();
    m_toolBar.reset();
    m_markupToolBar.reset();
    // A container that let go without closing leaves the window: it must
    // not outlive its object.
    if (::IsWindow(m_hWnd))
        DestroyWindow();
}

HWND CZEMCtrlView::CreateControlWindow(HWND parent, RECT& position)
{
    Create(parent, position, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS);
    if (m_hWnd == nullptr)
        return nullptr;
    // The markup file manager is made with the first window and kept if the window is made again.
    CreateMarkupFileManager();
    // Bars of a window the container closed went with it.
    if (m_toolBar != nullptr && !::IsWindow(m_toolBar->m_hWnd))
        m_toolBar.reset();
    if (m_markupToolBar != nullptr && !::IsWindow(m_markupToolBar->m_hWnd))
        m_markupToolBar.reset();
    // A name put before the window existed is shown now; a view left from
    // a closed window whose document could not be shown goes.
    if (!m_localFileName.empty())
        CreateView();
    else if (m_view != nullptr)
        DestroyView();
    // CreateView and DestroyView above already build the bar when it is enabled; this covers a
    // window with neither a name nor a view.
    if (m_view == nullptr && m_toolBar == nullptr && m_toolbarEnabled)
        CreateToolBar();
    std::string ini;
    CKern::GetIniPath(ini);
    // DisableMarkups=1 in the KeplanX section of the kernel's ini file turns markups off; any
    // other value, or none, leaves them on.
    m_markupEnabled = ::GetPrivateProfileIntA("KeplanX", "DisableMarkups", 0, ini.c_str()) == 1 ? 0 : 1;
    return m_hWnd;
}

// ---- The view ----

namespace
{

// Why the file layer or the kernel would not take the file: the file system
// is asked, so that "not found" is said only of a file that is not there,
// and the format is blamed only when the kernel had a cache folder to open
// it in.
std::string OpenFailureText(const std::string& path)
{
    // An empty cause means the file system found nothing wrong with the path, so the cache folder
    // decides which of the two texts is given.
    std::string cause = StandInFileOpenProblem(path.c_str());
    if (cause.empty())
        cause = CKern::CacheFolderUsable() ? "its format was not recognised"
                                           : "no cache folder of this user's own could be made to open it in";
    return "Can't open \"" + path + "\": " + cause + ".";
}

} // namespace

CKernView* CZEMCtrlView::ShownView() const
{
    // A view left while the control window is gone counts as not shown, so ShownView gives null
    // then.
    return m_view != nullptr && ::IsWindow(m_hWnd) ? m_view.get() : nullptr;
}

CKernView* CZEMCtrlView::MarkupView() const
{
    CKernView* view = ShownView();
    return view != nullptr && view->GetMarkupController() != nullptr ? view : nullptr;
}

bool CZEMCtrlView::CreateView()
{
    // The old view goes first, which also clears a pending page request and builds the top bar
    // again.
    DestroyView();
    // A page shown or asked for on an earlier document is not this one's.
    if (!m_pageRequestForNextDocument)
        m_requestedPage = 1;
    m_pageRequestForNextDocument = false;
    std::unique_ptr<CKernView> view(new (std::nothrow) CKernView(GetKern(), this));
    // If allocation fails, the control is left with no view and its names as they were.
    if (view == nullptr)
        return false;
    m_view = std::move(view);
    int opened = 0;
    {
        // Opened under COutsideCall: while m_outsideCalls is above 0, a view or bar taken away by
        // a sink is hidden and retired rather than deleted beneath this call.
        COutsideCall call(*this);
        opened = m_view->OpenDocument(m_localFileName.c_str());
    }
    if (!opened)
    {
        // No document is shown, and none is named: the container sees the
        // control empty, and the user learns why.
        DestroyView();
        const std::string text = OpenFailureText(m_localFileName);
        m_localFileName.clear();
        m_bstrFileName.Empty();
        m_extension.clear();
        ::MessageBoxA(::IsWindow(m_hWnd) ? m_hWnd : nullptr, text.c_str(), kKernViewCaption,
                      MB_OK | MB_ICONWARNING);
        return false;
    }
    // A sink may have taken the view or the window during OpenDocument; the open still counts, but
    // there is nothing to place.
    if (m_view == nullptr || !::IsWindow(m_hWnd))
        return true;
    RECT client{};
    GetClientRect(&client);
    RECT band = ViewBand(client.right, client.bottom);
    m_view->Create(m_hWnd, band, nullptr, WS_CHILD | WS_VISIBLE);
    m_view->SetBackgroundColor(m_backColor, 1);
    // The view knows its page count only once its first paint has attached
    // the document; a page asked for before then is shown after that.
    if (m_requestedPage >= 1 && m_requestedPage <= m_view->GetPageCount())
        m_view->AttachPage(m_requestedPage);
    else
        m_pageRequestPending = m_requestedPage > 1;
    return true;
}

void CZEMCtrlView::DestroyView()
{
    if (m_view != nullptr)
    {
        DestroyMarkupToolBar();
        DestroyToolBar();
    }
    // m_view is tested again because the bar removals above run DefaultZoomTool and the layout
    // first.
    if (m_view != nullptr)
    {
        // The generation counts the views taken away, which is how CloseMarkupBeforeSwitch sees
        // that its view was replaced during the close.
        ++m_viewGeneration;
        RetireOrDeleteView(std::move(m_view));
    }
    m_pageRequestPending = false;
    // The top bar is built again with the no-view flags, except while the destructor runs.
    if (m_toolbarEnabled && !m_destroying)
        CreateToolBar();
}

bool CZEMCtrlView::CloseMarkupBeforeSwitch()
{
    CKernView* view = m_view.get();
    if (view == nullptr || !view->HasMarkup())
        return true;
    // Remembered before the close, which runs as an outside call in which sinks may replace the
    // view.
    const unsigned generation = m_viewGeneration;
    COutsideCall call(*this);
    const bool closed = view->CloseMarkup(0, 1, -1);
    // A sink may have taken the view, and its markup, away meanwhile.
    return closed || generation != m_viewGeneration;
}

void CZEMCtrlView::RetireOrDeleteView(std::unique_ptr<CKernView> view)
{
    // With no outside call running, the view is destroyed at once.
    if (m_outsideCalls == 0)
    {
        DeleteView(std::move(view));
        return;
    }
    // Hidden so that it neither shows nor takes input until DeleteRetired destroys it.
    if (::IsWindow(view->m_hWnd))
        view->ShowWindow(SW_HIDE);
    m_retiredViews.push_back(std::move(view));
}

void CZEMCtrlView::DeleteView(std::unique_ptr<CKernView> view)
{
    // While this count is above 0, tool bar building and removal, button updates, name clearing
    // and undrawn reports are all skipped.
    ++m_deletingView;
    if (::IsWindow(view->m_hWnd))
        view->DestroyWindow();
    view.reset();
    --m_deletingView;
}

template <class Bar>
void CZEMCtrlView::RetireOrDeleteBar(std::unique_ptr<Bar>& bar)
{
    if (bar == nullptr)
        return;
    if (m_outsideCalls == 0)
    {
        bar.reset();
        return;
    }
    if (::IsWindow(bar->m_hWnd))
        bar->ShowWindow(SW_HIDE);
    // Held as shared_ptr so that bars of both classes fit one list; clearing the list deletes
    // them.
    m_retiredBars.push_back(std::shared_ptr<Bar>(std::move(bar)));
}

void CZEMCtrlView::DeleteRetired()
{
    while (!m_retiredViews.empty())
    {
        // Each view leaves the list before DeleteView runs, so whatever that deletion calls sees a
        // list without it.
        std::unique_ptr<CKernView> view = std::move(m_retiredViews.back());
        m_retiredViews.pop_back();
        DeleteView(std::move(view));
    }
    m_retiredBars.clear();
}

void CZEMCtrlView::LeaveOutside()
{
    --m_outsideCalls;
    // Deletion is posted rather than done here, as the caller may still be running inside a
    // retired object; only the last outside call to leave posts, and only when something is
    // retired.
    if (m_outsideCalls == 0 && (!m_retiredViews.empty() || !m_retiredBars.empty()) && ::IsWindow(m_hWnd))
        PostMessage(WM_DELETE_RETIRED);
}

LRESULT CZEMCtrlView::OnDeleteRetired(UINT, WPARAM, LPARAM, BOOL&)
{
    // An outside call begun after the post keeps everything for now; its own LeaveOutside posts
    // again.
    if (m_outsideCalls == 0)
        DeleteRetired();
    return 0;
}

LRESULT CZEMCtrlView::OnShowRequestedPage(UINT, WPARAM, LPARAM, BOOL&)
{
    CKernView* view = ShownView();
    // Nothing is done until the shown view is attached; the pending flag stays set until then.
    if (!m_pageRequestPending || view == nullptr || !view->IsAttached())
        return 0;
    m_pageRequestPending = false;
    m_pageRequestForNextDocument = false;
    // A page beyond the count is dropped: asking for 9 of 4 pages clears the request and attaches
    // nothing, and the page already current is not attached again.
    if (m_requestedPage <= view->GetPageCount() && m_requestedPage != view->GetCurrentPage())
    {
        COutsideCall call(*this);
        view->AttachPage(m_requestedPage);
    }
    return 0;
}

// ---- Bands ----

RECT CZEMCtrlView::ViewBand(int width, int height) const
{
    // With bands of kToolBarBandHeight 30 and a 400×300 client with both bars, the band runs from
    // 0,30 to 400,270; in a client only 40 high the bottom is held at the top, 30, giving an empty
    // band rather than an inverted one.
    const int top = m_toolBar != nullptr ? kToolBarBandHeight : 0;
    const int bottom = std::max(top, m_markupToolBar != nullptr ? height - kToolBarBandHeight : height);
    return RECT{0, top, width, bottom};
}

void CZEMCtrlView::LayOutView()
{
    if (m_view != nullptr && ::IsWindow(m_view->m_hWnd))
    {
        RECT client{};
        GetClientRect(&client);
        RECT band = ViewBand(client.right, client.bottom);
        m_view->MoveWindow(&band);
    }
    // Runs even when there is no view window, so the container redraws the control after any bar
    // change.
    FireViewChange();
}

LRESULT CZEMCtrlView::OnSize(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    const int width = LOWORD(lParam);
    const int height = HIWORD(lParam);
    // The top bar runs along the top and the markup bar along the bottom, each kToolBarBandHeight
    // high, and the view takes what lies between.
    if (m_toolBar != nullptr && ::IsWindow(m_toolBar->m_hWnd))
        m_toolBar->MoveWindow(0, 0, width, kToolBarBandHeight);
    if (m_markupToolBar != nullptr && ::IsWindow(m_markupToolBar->m_hWnd))
        m_markupToolBar->MoveWindow(0, height - kToolBarBandHeight, width, kToolBarBandHeight);
    if (m_view != nullptr && ::IsWindow(m_view->m_hWnd))
    {
        RECT band = ViewBand(width, height);
        m_view->MoveWindow(&band);
    }
    return 0;
}

LRESULT CZEMCtrlView::OnRButtonDown(UINT, WPARAM, LPARAM, BOOL&)
{
    // A right click toggles the top bar, which only comes back while ToolbarEnabled is on.
    if (m_toolBar != nullptr)
        DestroyToolBar();
    else if (m_toolbarEnabled)
        CreateToolBar();
    return 0;
}

LRESULT CZEMCtrlView::OnSetFocus(UINT, WPARAM, LPARAM, BOOL&)
{
    if (m_view != nullptr && ::IsWindow(m_view->m_hWnd))
        ::SetFocus(m_view->m_hWnd);
    return 0;
}

// ---- Tool bars ----

void CZEMCtrlView::CreateToolBar()
{
    // Nothing is built without a window or while a view is being deleted; any existing bar is
    // removed first.
    if (!::IsWindow(m_hWnd) || m_deletingView)
        return;
    DestroyToolBar();
    RECT client{};
    GetClientRect(&client);
    auto bar = std::make_unique<CCtrlToolBar>(this);
    RECT band{0, 0, client.right, kToolBarBandHeight};
    if (bar->Create(m_hWnd, band, nullptr, WS_CHILD | WS_VISIBLE) == nullptr)
        return;
    m_toolBar = std::move(bar);
    if (m_markupToolBar != nullptr && ::IsWindow(m_markupToolBar->m_hWnd))
        m_markupToolBar->MoveWindow(0, client.bottom - kToolBarBandHeight, client.right, kToolBarBandHeight);
    // Without a view the bar gets kNoView; with one, it gets kOnePage for a document of at most
    // one page and kMarkupEnabled when markups are on.
    int flags = CCtrlToolBar::kNoView;
    if (m_view != nullptr)
        flags = (m_view->GetPageCount() <= 1 ? CCtrlToolBar::kOnePage : 0) |
                (m_markupEnabled ? CCtrlToolBar::kMarkupEnabled : 0);
    m_toolBar->CreateToolbar(flags);
    m_toolBar->CheckButton(ID_ZOOM_WINDOW_TOOL, true);
    if (m_view != nullptr && ::IsWindow(m_view->m_hWnd))
        LayOutView();
}

void CZEMCtrlView::DestroyToolBar()
{
    if (m_deletingView)
        return;
    RetireOrDeleteBar(m_toolBar);
    LayOutView();
}

void CZEMCtrlView::CreateMarkupToolBar(int)
{
    // Needs a window, a view and enabled markups; the int argument is not used.
    if (!::IsWindow(m_hWnd) || m_view == nullptr || !m_markupEnabled || m_deletingView)
        return;
    if (m_markupToolBar != nullptr)
        DestroyMarkupToolBar();
    RECT client{};
    GetClientRect(&client);
    auto bar = std::make_unique<CMarkupToolBar>(this);
    RECT band{0, client.bottom - kToolBarBandHeight, client.right, client.bottom};
    if (bar->Create(m_hWnd, band, nullptr, WS_CHILD | WS_VISIBLE) == nullptr)
        return;
    m_markupToolBar = std::move(bar);
    m_markupToolBar->CreateToolbar();
    if (m_view != nullptr && ::IsWindow(m_view->m_hWnd))
        LayOutView();
}

void CZEMCtrlView::DestroyMarkupToolBar()
{
    if (m_deletingView)
        return;
    if (m_markupToolBar != nullptr && ::IsWindow(m_markupToolBar->m_hWnd))
    {
        m_markupToolBar->ShowWindow(SW_HIDE);
        static_cast<IKeplanX*>(this)->DefaultZoomTool();
    }
    RetireOrDeleteBar(m_markupToolBar);
    LayOutView();
}

void CZEMCtrlView::EnableToolBarButton(int command, bool enable)
{
    if (m_toolBar != nullptr && !m_deletingView)
        m_toolBar->EnableButton(command, enable);
}

void CZEMCtrlView::SetToolBarButtonState(int command, int state)
{
    if (m_toolBar != nullptr && !m_deletingView)
        m_toolBar->SetButtonState(command, state);
}

HRESULT CZEMCtrlView::SelectTool(int command)
{
    CKernView* view = ShownView();
    // S_FALSE when no view is shown; no button is touched then.
    if (view == nullptr)
        return S_FALSE;
    view->SelectTool(command);
    if (m_toolBar != nullptr)
    {
        // Command 0 counts as Zoom Window: the top bar checks zoom, and the markup bar releases
        // every button.
        m_toolBar->CheckButton(ID_ZOOM_WINDOW_TOOL, command == 0 || command == ID_ZOOM_WINDOW_TOOL);
        m_toolBar->CheckButton(ID_PAN_TOOL, command == ID_PAN_TOOL);
    }
    if (m_markupToolBar != nullptr)
    {
        const bool zoomOrPan = command == 0 || command == ID_ZOOM_WINDOW_TOOL || command == ID_PAN_TOOL;
        // Zoom and pan are not markup tools, so the markup bar gets 0 and presses none; any other
        // command presses its own button when that button is enabled.
        m_markupToolBar->PressToolButton(zoomOrPan ? 0 : command);
    }
    return S_OK;
}

// ---- What the view reads ----

bool CZEMCtrlView::GetToolbarEnabled()
{
    LONG value = 0;
    // Read through the control's own IKeplanX getter; if the call fails, value stays 0 and reads
    // as false.
    static_cast<IKeplanX*>(this)->get_ToolbarEnabled(&value);
    return value != 0;
}

bool CZEMCtrlView::GetScrollbarsEnabled()
{
    LONG value = 0;
    static_cast<IKeplanX*>(this)->get_ScrollbarsEnabled(&value);
    return value != 0;
}

bool CZEMCtrlView::GetHybridLoadEnabled()
{
    LONG value = 0;
    static_cast<IKeplanX*>(this)->get_HybridLoadEnabled(&value);
    return value != 0;
}

void CZEMCtrlView::ClearFileNames()
{
    // A view being deleted speaks of the names of its own document, which
    // are no longer the control's.
    if (m_deletingView)
        return;
    m_localFileName.clear();
    m_bstrFileName.Empty();
}

void CZEMCtrlView::ReportUndrawnDocument(const std::string& why)
{
    if (m_deletingView)
        return;
    // The name the container put, a URL as it was given, not its copy in
    // the cache.
    std::string name;
    if (!FileNameFromBstr(m_bstrFileName, name) || name.empty())
        name = m_localFileName;
    std::string text = why;
    if (!name.empty())
        text = "Can't open \"" + name + "\": " + why;
    // A box inside a paint (or a container's draw into a metafile) would run
    // its loop there: it waits for the paint's end.
    if (::IsWindow(m_hWnd))
    {
        m_undrawnReports.push_back(std::move(text));
        // Only the first queued report posts: OnReportUndrawn takes the whole list, so all reports
        // made before it runs share one message.
        if (m_undrawnReports.size() == 1)
            PostMessage(WM_REPORT_UNDRAWN);
        return;
    }
    ::MessageBoxA(nullptr, text.c_str(), kKernViewCaption, MB_OK | MB_ICONWARNING);
}

LRESULT CZEMCtrlView::OnReportUndrawn(UINT, WPARAM, LPARAM, BOOL&)
{
    std::vector<std::string> reports;
    // Swapped out first, so a report made while a box is open finds the list empty and posts its
    // own message.
    reports.swap(m_undrawnReports);
    for (const std::string& text : reports)
        ::MessageBoxA(m_hWnd, text.c_str(), kKernViewCaption, MB_OK | MB_ICONWARNING);
    return 0;
}

bool CZEMCtrlView::GetAmbientFontName(std::string& name)
{
    IFont* font = nullptr;
    if (FAILED(GetAmbientFont(&font)) || font == nullptr)
        return false;
    BSTR face = nullptr;
    const HRESULT hr = font->get_Name(&face);
    font->Release();
    if (FAILED(hr))
        return false;
    // The face text is copied before its BSTR is freed.
    name = TextFromBstr(face);
    SysFreeString(face);
    return true;
}

bool CZEMCtrlView::HasCustomMenuItem(int command) const
{
    return m_customMenuItems.count(command) != 0;
}

std::vector<std::pair<int, std::string>> CZEMCtrlView::GetCustomMenuTexts() const
{
    std::vector<std::pair<int, std::string>> texts;
    for (const auto& [command, text] : m_customMenuItems)
        texts.emplace_back(static_cast<int>(command), TextFromBstr(text));
    return texts;
}

CMarkupFileManagerBase* CZEMCtrlView::GetMarkupFileManager()
{
    return m_fileManager.get();
}

CKernViewDialogs* CZEMCtrlView::GetViewDialogs()
{
    // One dialogs object serves every control in the process and is made on first use.
    static CControlDialogs dialogs;
    return &dialogs;
}

void CZEMCtrlView::CreateMarkupFileManager()
{
    // The manager is kept across documents, and across a window made again.
    if (m_fileManager == nullptr)
        m_fileManager = std::make_unique<CMarkupFileManager>();
}

void CZEMCtrlView::DestroyMarkupFileManager()
{
    if (m_fileManager == nullptr)
        return;
    // Files the manager holds open are closed before it goes.
    m_fileManager->CloseFiles();
    m_fileManager.reset();
}

// ---- FileName value ----

void CZEMCtrlView::SetFileNameValue(BSTR name)
{
    m_bstrFileName.Empty();
    // A private copy of the caller's BSTR, so the caller keeps ownership of its own; a null name
    // stays null.
    m_bstrFileName.m_str = name != nullptr ? SysAllocStringLen(name, SysStringLen(name)) : nullptr;
}

BSTR CZEMCtrlView::GetFileNameValue()
{
    return m_bstrFileName.Copy();
}

// ---- Drawing and keys ----

HRESULT CZEMCtrlView::OnDraw(ATL_DRAWINFO& info)
{
    FireRedraw();
    if (info.hdcDraw == nullptr || info.prcBounds == nullptr)
        return S_OK;
    RECT bounds = *info.prcBounds;
    std::string text;
    // No name gives the no-file text, and a name without a view gives the not-shown text; with a
    // view, a metafile is drawn by the view, and a screen DC is left to the view window.
    if (m_localFileName.empty())
        text = ControlString(IDS_NO_FILENAME);
    else if (m_view == nullptr)
        text = ControlString(IDS_DOCUMENT_NOT_SHOWN);
    else if (::GetDeviceCaps(info.hdcDraw, TECHNOLOGY) == DT_METAFILE)
    {
        // Not every container gives window bounds.
        if (info.prcWBounds != nullptr)
            bounds = *info.prcWBounds;
        int drawn = 0;
        {
            COutsideCall call(*this);
            if (m_view != nullptr)
                drawn = m_view->Draw(m_hWnd, info.hdcDraw, bounds);
        }
        if (drawn)
            return S_OK;
        // A failed metafile draw shows the view's error text, or the not-shown text if the view
        // went during the draw.
        text = m_view != nullptr ? m_view->GetErrorText() : ControlString(IDS_DOCUMENT_NOT_SHOWN);
    }
    else
        return S_OK; // the view window paints itself
    DrawFallback(info.hdcDraw, bounds, text);
    return S_OK;
}

void CZEMCtrlView::DrawFallback(HDC dc, const RECT& bounds, const std::string& text)
{
    COLORREF colour = RGB(255, 255, 255);
    // m_backColor may be an OLE system colour; it is translated to RGB, and white is kept if the
    // translation fails.
    OleTranslateColor(m_backColor, nullptr, &colour);
    HBRUSH brush = ::CreateSolidBrush(colour);
    ::FillRect(dc, &bounds, brush);
    ::DeleteObject(brush);
    RECT area = bounds;
    // Transparent, so that the text lies on the filled background.
    const int oldMode = ::SetBkMode(dc, TRANSPARENT);
    ::DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &area,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    ::SetBkMode(dc, oldMode);
}

STDMETHODIMP CZEMCtrlView::TranslateAccelerator(MSG* message)
{
    if (message == nullptr)
        return S_FALSE;
    // A window's own messages reach it when the container dispatches them;
    // offered here as well, they would act twice.
    LRESULT result = 0;
    if (m_toolBar != nullptr && message->hwnd != m_toolBar->m_hWnd)
        m_toolBar->ProcessWindowMessage(message->hwnd, message->message, message->wParam, message->lParam,
                                        result);
    if (m_view != nullptr && ::IsWindow(m_view->m_hWnd) && message->hwnd != m_view->m_hWnd)
    {
        COutsideCall call(*this);
        m_view->ProcessWindowMessage(message->hwnd, message->message, message->wParam, message->lParam,
                                     result);
    }
    // S_FALSE in every case: the message is never reported as handled, so the container goes on
    // with it.
    return S_FALSE;
}
