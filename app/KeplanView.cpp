/*
 * Hosts the viewer control beside an empty view and routes the frame's menu commands to it. The
 * control is a sibling window of the view, kept at the view's size in OnSize and handed the keys
 * the view receives. After each OnInitialUpdate a one-shot timer finishes start-up. On its first
 * run only, it acts on the command line's list file or markups. On every run, a dropped document
 * loses its title, and the menu bar and saved monochrome mode are applied. Command handlers mostly
 * call one control method; update handlers enable items from the control's loaded state, layer
 * counts and page numbers.
 */
#include "KeplanView.h"

#include "AppPaths.h"
#include "GoToPageDlg.h"
#include "Keplan.h"
#include "KeplanDoc.h"
#include "ListFile.h"
#include "MainFrm.h"
#include "MarkupDirDlg.h"
#include "resource.h"

#include <afxdlgs.h>
#include <afxext.h>

#include <climits>
#include <string>
#include <vector>

IMPLEMENT_DYNCREATE(CKeplanView, CView)

BEGIN_MESSAGE_MAP(CKeplanView, CView)
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_WM_CHAR()
ON_WM_KEYDOWN()
ON_WM_TIMER()
ON_COMMAND(ID_FILE_OPEN_DOCUMENT, &CKeplanView::OnFileOpen)
ON_COMMAND(ID_FILE_CLOSE_DOCUMENT, &CKeplanView::OnFileClose)
ON_COMMAND(ID_FILE_PRINT_DOCUMENT, &CKeplanView::OnFilePrint)
ON_COMMAND(ID_PRINT_VIEW, &CKeplanView::OnPrintView)
ON_COMMAND(ID_MARKUP_DIRECTORY, &CKeplanView::OnMarkupDirectory)
ON_COMMAND(ID_MARKUP_NEW, &CKeplanView::OnMarkupNew)
ON_COMMAND(ID_MARKUP_OPEN, &CKeplanView::OnMarkupOpen)
ON_COMMAND(ID_MARKUP_SAVE, &CKeplanView::OnMarkupSave)
ON_COMMAND(ID_MARKUP_SAVE_AS, &CKeplanView::OnMarkupSaveAs)
ON_COMMAND(ID_MARKUP_CLOSE, &CKeplanView::OnMarkupClose)
ON_COMMAND(ID_MARKUP_REVIEW, &CKeplanView::OnMarkupReview)
ON_COMMAND(ID_MARKUP_SELECT, &CKeplanView::OnMarkupSelect)
ON_COMMAND(ID_MARKUP_VISIBLE_LAYERS, &CKeplanView::OnMarkupVisibleLayers)
ON_COMMAND(ID_MARKUP_EDITABLE_LAYERS, &CKeplanView::OnMarkupEditableLayers)
ON_COMMAND(ID_MARKUP_MENU, &CKeplanView::OnMarkupMenu)
ON_COMMAND(ID_ZOOM_IN, &CKeplanView::OnZoomIn)
ON_COMMAND(ID_ZOOM_OUT, &CKeplanView::OnZoomOut)
ON_COMMAND(ID_ZOOM_WINDOW, &CKeplanView::OnZoomWindow)
ON_COMMAND(ID_ZOOM_EXTENTS, &CKeplanView::OnZoomExtents)
ON_COMMAND(ID_ZOOM_WIDTH, &CKeplanView::OnZoomWidth)
ON_COMMAND(ID_PAN, &CKeplanView::OnPan)
ON_COMMAND(ID_ROTATE, &CKeplanView::OnRotate)
ON_COMMAND(ID_DRAWING_LAYERS, &CKeplanView::OnDrawingLayers)
ON_COMMAND(ID_BACKGROUND_COLOR, &CKeplanView::OnBackgroundColor)
ON_COMMAND(ID_MONOCHROME, &CKeplanView::OnMonochrome)
ON_COMMAND(ID_HYBRID_LOAD, &CKeplanView::OnHybridLoad)
ON_COMMAND(ID_PAGE_FIRST, &CKeplanView::OnPageFirst)
ON_COMMAND(ID_PAGE_PREVIOUS, &CKeplanView::OnPagePrevious)
ON_COMMAND(ID_PAGE_GOTO, &CKeplanView::OnPageGoTo)
ON_COMMAND(ID_PAGE_NEXT, &CKeplanView::OnPageNext)
ON_COMMAND(ID_PAGE_LAST, &CKeplanView::OnPageLast)
ON_UPDATE_COMMAND_UI(ID_FILE_CLOSE_DOCUMENT, &CKeplanView::OnUpdateLoaded)
ON_UPDATE_COMMAND_UI(ID_FILE_PRINT_DOCUMENT, &CKeplanView::OnUpdateLoaded)
ON_UPDATE_COMMAND_UI(ID_PRINT_VIEW, &CKeplanView::OnUpdateLoaded)
ON_UPDATE_COMMAND_UI(ID_MARKUP_NEW, &CKeplanView::OnUpdateMarkupNew)
ON_UPDATE_COMMAND_UI(ID_MARKUP_OPEN, &CKeplanView::OnUpdateMarkupOpen)
ON_UPDATE_COMMAND_UI(ID_MARKUP_SAVE, &CKeplanView::OnUpdateMarkupEditable)
ON_UPDATE_COMMAND_UI(ID_MARKUP_SAVE_AS, &CKeplanView::OnUpdateMarkupEditable)
ON_UPDATE_COMMAND_UI(ID_MARKUP_CLOSE, &CKeplanView::OnUpdateMarkupLayers)
ON_UPDATE_COMMAND_UI(ID_MARKUP_REVIEW, &CKeplanView::OnUpdateLoaded)
ON_UPDATE_COMMAND_UI(ID_MARKUP_SELECT, &CKeplanView::OnUpdateMarkupLayers)
ON_UPDATE_COMMAND_UI(ID_MARKUP_VISIBLE_LAYERS, &CKeplanView::OnUpdateMarkupVisibleLayers)
ON_UPDATE_COMMAND_UI(ID_MARKUP_EDITABLE_LAYERS, &CKeplanView::OnUpdateMarkupEditable)
ON_UPDATE_COMMAND_UI(ID_MARKUP_MENU, &CKeplanView::OnUpdateMarkupMenu)
ON_UPDATE_COMMAND_UI(ID_ZOOM_IN, &CKeplanView::OnUpdateLoaded)
ON_UPDATE_COMMAND_UI(ID_ZOOM_OUT, &CKeplanView::OnUpdateLoaded)
ON_UPDATE_COMMAND_UI(ID_ZOOM_WINDOW, &CKeplanView::OnUpdateLoaded)
ON_UPDATE_COMMAND_UI(ID_ZOOM_EXTENTS, &CKeplanView::OnUpdateLoaded)
ON_UPDATE_COMMAND_UI(ID_ZOOM_WIDTH, &CKeplanView::OnUpdateLoaded)
ON_UPDATE_COMMAND_UI(ID_PAN, &CKeplanView::OnUpdateLoaded)
ON_UPDATE_COMMAND_UI(ID_ROTATE, &CKeplanView::OnUpdateLoaded)
ON_UPDATE_COMMAND_UI(ID_DRAWING_LAYERS, &CKeplanView::OnUpdateDrawingLayers)
ON_UPDATE_COMMAND_UI(ID_BACKGROUND_COLOR, &CKeplanView::OnUpdateLoaded)
ON_UPDATE_COMMAND_UI(ID_MONOCHROME, &CKeplanView::OnUpdateMonochrome)
ON_UPDATE_COMMAND_UI(ID_HYBRID_LOAD, &CKeplanView::OnUpdateHybridLoad)
ON_UPDATE_COMMAND_UI(ID_PAGE_FIRST, &CKeplanView::OnUpdatePageBack)
ON_UPDATE_COMMAND_UI(ID_PAGE_PREVIOUS, &CKeplanView::OnUpdatePageBack)
ON_UPDATE_COMMAND_UI(ID_PAGE_GOTO, &CKeplanView::OnUpdatePageGoTo)
ON_UPDATE_COMMAND_UI(ID_PAGE_NEXT, &CKeplanView::OnUpdatePageForward)
ON_UPDATE_COMMAND_UI(ID_PAGE_LAST, &CKeplanView::OnUpdatePageForward)
END_MESSAGE_MAP()

CKeplanDoc* CKeplanView::GetDocument() const
{
    // Unchecked cast: the document template made in InitInstance pairs this view with CKeplanDoc,
    // so m_pDocument is one of those or null.
    return static_cast<CKeplanDoc*>(m_pDocument);
}

BOOL CKeplanView::Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                         UINT id, CCreateContext* context)
{
    // The control is made first, as a child of the view's parent and so a sibling of the view,
    // with the view's rectangle; the view's own window follows.
    if (!m_control.Create("Keplan", WS_VISIBLE, rect, parent, IDC_KEPLANX))
    {
        // Not made: the view goes as one whose window failed goes.
        PostNcDestroy();
        return FALSE;
    }
    // The program has a tool bar of its own.
    m_control.SetToolbarEnabled(0);
    // The command-line document goes straight to the control, not through
    // CKeplanDoc::OnOpenDocument, so no title or recent-file entry is set for it here;
    // RunCommandLine later adds its markups.
    if (CKeplanApp* app = KeplanApp(); app != nullptr && !app->CommandLine().document.IsEmpty())
    {
        m_control.SetFileName(app->CommandLine().document);
    }
    return CView::Create(className, windowName, style, rect, parent, id, context);
}

void CKeplanView::OnDraw(CDC*)
{
    // All drawing is the control's.
}

BOOL CKeplanView::OnEraseBkgnd(CDC*)
{
    // Returning FALSE leaves the background unerased; the view draws nothing of its own.
    return FALSE;
}

void CKeplanView::OnSize(UINT type, int cx, int cy)
{
    CView::OnSize(type, cx, cy);
    CWnd* parent = GetParent();
    if (parent == nullptr || m_control.m_hWnd == nullptr)
    {
        return;
    }
    CRect client;
    parent->GetClientRect(&client);
    // The control takes the view's size, with its right and bottom edges 2 pixels inside the
    // parent's client area: an 800 by 600 client with cx 700 and cy 500 puts it at 98, 98.
    m_control.SetWindowPos(&wndTop, client.Width() - cx - 2, client.Height() - cy - 2, cx, cy,
                           SWP_SHOWWINDOW);
}

void CKeplanView::ForwardToControl(UINT message, UINT code, UINT repeat, UINT flags)
{
    // The control is this view's sibling, not its child: it takes the focus
    // and hands it to its own view, which gets the key.
    if (m_control.m_hWnd == nullptr || !m_control.IsLoaded())
    {
        return;
    }
    m_control.SetFocus();
    HWND focus = ::GetFocus();
    // The key is sent only when the focus really landed in the control or one of its windows; if
    // SetFocus did not take, the key is dropped.
    if (focus != nullptr && (focus == m_control.m_hWnd || ::IsChild(m_control.m_hWnd, focus)))
    {
        ::SendMessageA(focus, message, code, MAKELPARAM(repeat, flags));
    }
}

void CKeplanView::OnChar(UINT ch, UINT repeat, UINT flags)
{
    ForwardToControl(WM_CHAR, ch, repeat, flags);
    // The view's own handling still runs after the control has had the key.
    CView::OnChar(ch, repeat, flags);
}

void CKeplanView::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    ForwardToControl(WM_KEYDOWN, key, repeat, flags);
    CView::OnKeyDown(key, repeat, flags);
}

// ---- Start-up ----

void CKeplanView::OnInitialUpdate()
{
    CView::OnInitialUpdate();
    // Runs again for each document opened through CKeplanDoc::OnOpenDocument: hybrid load goes off
    // and the background returns to the saved LastBackColor, 0xFFFFFF when none is saved or there
    // is no application.
    m_control.SetHybridLoadEnabled(0);
    CWinApp* app = AfxGetApp();
    m_control.SetBackColor(app != nullptr ? app->GetProfileInt("Settings", "LastBackColor", 0xFFFFFF)
                                          : 0xFFFFFF);
    // The rest of start-up waits kStartDelay for OnTimer; each call starts the timer again, and
    // m_timer keeps its id for KillTimer.
    m_timer = SetTimer(kStartTimer, kStartDelay);
}

void CKeplanView::OnTimer(UINT_PTR id)
{
    if (id != kStartTimer)
    {
        CView::OnTimer(id);
        return;
    }
    // Killed first, so the timer fires once per OnInitialUpdate.
    KillTimer(m_timer);
    m_timer = 0;
    // The command line acts once: a document opened later is not replaced
    // by the list file's, nor given its markups again.
    if (!m_commandLineRun)
    {
        m_commandLineRun = true;
        RunCommandLine();
    }
    // A document the control could not draw (a damaged file) has been
    // dropped by its first paint: the title no longer names it.
    CKeplanDoc* document = GetDocument();
    if (!m_control.IsLoaded() && document != nullptr &&
        !(document->GetTitle() == ResourceString(IDS_SINGLE_INSTANCE)))
    {
        document->SetTitle(ResourceString(IDS_UNTITLED));
    }
    UpdateMenus();
    CWinApp* app = AfxGetApp();
    // A saved MonochromeMode of 1 is applied through ToggleMonochrome; any other value leaves the
    // control as it is.
    if (app != nullptr && app->GetProfileInt("Settings", "MonochromeMode", 0) == 1)
    {
        m_control.ToggleMonochrome();
    }
}

void CKeplanView::RunCommandLine()
{
    CKeplanApp* app = KeplanApp();
    if (app == nullptr)
    {
        return;
    }
    const CKeplanCommandLineInfo& line = app->CommandLine();
    // A list file wins: with -f, the command line's document and its -r and -o markups are not
    // used here, and the list file's first line names the document to load.
    if (!line.listFile.IsEmpty())
    {
        OpenListFile(line.listFile);
    }
    else if (!line.document.IsEmpty() && m_control.IsLoaded())
    {
        // Reached only without a list file, and only while the command-line document loaded in
        // Create is still loaded; the view is drawn first when any markup follows.
        if (!line.editMarkup.IsEmpty() || !line.reviewMarkup.IsEmpty())
        {
            m_control.RedrawView();
        }
        if (!line.editMarkup.IsEmpty())
        {
            m_control.OpenMarkup(line.editMarkup);
        }
        if (!line.reviewMarkup.IsEmpty())
        {
            m_control.ViewMarkup(line.reviewMarkup);
        }
    }
}

void CKeplanView::OpenListFile(LPCTSTR path)
{
    std::vector<std::string> lines;
    std::string problem;
    if (!ReadListFile(path, lines, problem))
    {
        // An empty problem text means the reader gave no reason, so a general message stands for
        // it.
        if (problem.empty())
        {
            AfxMessageBox("Unable to open file");
            return;
        }
        // A name no file can have is shown by its start.
        std::string shown = path;
        // A name of PATH_MAX characters or more is shown as its first 60 characters and "...";
        // shorter names are shown whole.
        if (shown.size() >= PATH_MAX)
        {
            shown = shown.substr(0, 60) + "...";
        }
        CString text;
        text.Format("Can't open the list file \"%s\": %s.", shown.c_str(), problem.c_str());
        AfxMessageBox(text, MB_ICONEXCLAMATION);
        return;
    }
    // An empty list file does nothing and leaves the current document as it is.
    if (lines.empty())
    {
        return;
    }
    // The first line names the document and optionally a markup to edit; every later line may name
    // a markup to review, and lines that yield an empty name are skipped.
    CListFileLine1 first = ParseListFileFirstLine(lines.front());
    m_control.SetFileName(first.document.c_str());
    // A document the control could not show takes no markup.
    if (!m_control.IsLoaded())
    {
        return;
    }
    // The control lays markups only on a document it has drawn, as a
    // companion markup is laid (CKeplanDoc::LoadCompanionMarkup).
    m_control.RedrawView();
    if (!first.editMarkup.empty())
    {
        m_control.OpenMarkup(first.editMarkup.c_str());
    }
    for (size_t i = 1; i < lines.size(); ++i)
    {
        std::string review = ParseListFileReviewLine(lines[i]);
        if (!review.empty())
        {
            m_control.ViewMarkup(review.c_str());
        }
    }
}

void CKeplanView::UpdateMenus()
{
    CFrameWnd* frame = GetParentFrame();
    CMenu* bar = frame != nullptr ? frame->GetMenu() : nullptr;
    if (bar == nullptr)
    {
        return;
    }
    // The Markup, View and Page menus, found by their positions on the bar, are enabled or greyed
    // together by whether the control holds a document; DrawMenuBar makes the change show at once.
    UINT state = m_control.IsLoaded() ? MF_ENABLED : MF_GRAYED;
    for (UINT position : {MENU_POSITION_MARKUP, MENU_POSITION_VIEW, MENU_POSITION_PAGE})
    {
        bar->EnableMenuItem(position, MF_BYPOSITION | state);
    }
    frame->DrawMenuBar();
}

// ---- File ----

void CKeplanView::OnFileOpen()
{
    CWinApp* app = AfxGetApp();
    CString lastDir = app != nullptr ? app->GetProfileString("Settings", "LastDir") : CString();
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, "All Files(*.*)|*.*||",
                       this);
    // lpstrInitialDir points into lastDir, which lives until DoModal returns; with no saved
    // LastDir the dialog picks its own start folder.
    dialog.m_ofn.lpstrInitialDir = lastDir.IsEmpty() ? nullptr : static_cast<LPCTSTR>(lastDir);
    if (dialog.DoModal() == IDOK && GetDocument() != nullptr)
    {
        GetDocument()->OnOpenDocument(dialog.GetPathName());
    }
}

bool CKeplanView::CloseMarkupFirst()
{
    if (!HasMarkup())
    {
        return true;
    }
    // CloseMarkup's result is not used: the layer count afterwards decides, so a close that leaves
    // any markup layer open stops the caller.
    m_control.CloseMarkup(-1);
    return !HasMarkup();
}

void CKeplanView::OnFileClose()
{
    if (!CloseMarkupFirst())
    {
        return;
    }
    // The control is reset only after every markup has closed; OnNewDocument then restores the
    // single-instance title when the program runs as one, while other titles have become
    // IDS_UNTITLED.
    m_control.Reset();
    if (CKeplanDoc* document = GetDocument())
    {
        if (!(document->GetTitle() == ResourceString(IDS_SINGLE_INSTANCE)))
        {
            document->SetTitle(ResourceString(IDS_UNTITLED));
        }
        document->OnNewDocument();
    }
    UpdateMenus();
}

void CKeplanView::OnFilePrint()
{
    m_control.Print();
}

void CKeplanView::OnPrintView()
{
    m_control.PrintCurrentPage();
}

// ---- Markup ----

CString CKeplanView::MarkupDirectory()
{
    CWinApp* app = AfxGetApp();
    CString directory = app != nullptr ? app->GetProfileString("Settings", "MarkupDirectory") : CString();
    // Without a saved MarkupDirectory the working directory serves; either way the result ends in
    // a separator, ready for a file name.
    return WithSeparator(directory.IsEmpty() ? CurrentDirectory() : directory);
}

bool CKeplanView::CanNewMarkup()
{
    // A new markup, like an opened one, needs a loaded document and no editable layer yet.
    return m_control.IsLoaded() && m_control.TotalEditableLayers() <= 0;
}

bool CKeplanView::CanOpenMarkup()
{
    return m_control.IsLoaded() && m_control.TotalEditableLayers() < 1;
}

bool CKeplanView::HasEditableMarkup()
{
    return m_control.TotalEditableLayers() > 0;
}

bool CKeplanView::HasMarkup()
{
    return m_control.TotalMarkupLayers() > 0;
}

void CKeplanView::OnMarkupDirectory()
{
    CMarkupDirDlg dialog(this);
    dialog.DoModal();
}

void CKeplanView::OnMarkupNew()
{
    CString name;
    // With no editable layer, as the update handler requires, the name is "Layer 1"; each existing
    // editable layer would raise the number by one.
    name.Format("Layer %ld", m_control.TotalEditableLayers() + 1);
    m_control.NewMarkup(name, "");
}

CString CKeplanView::ChooseMarkup()
{
    // The wildcard name opens the dialog in the markup directory with only .mrk files listed.
    CString initial = MarkupDirectory() + "*.mrk";
    CFileDialog dialog(TRUE, ".mrk", initial, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                       "Markup Files (*.mrk)|*.mrk||", this);
    return dialog.DoModal() == IDOK ? dialog.GetPathName() : CString();
}

void CKeplanView::OnMarkupOpen()
{
    CString path = ChooseMarkup();
    if (!path.IsEmpty())
    {
        m_control.OpenMarkup(path);
    }
}

void CKeplanView::OnMarkupReview()
{
    CString path = ChooseMarkup();
    if (!path.IsEmpty())
    {
        m_control.ViewMarkup(path);
    }
}

void CKeplanView::OnMarkupSave()
{
    // A markup without a name yet is saved through Save As, which asks for one.
    if (m_control.GetEditableMarkupName().IsEmpty())
    {
        OnMarkupSaveAs();
        return;
    }
    m_control.SaveMarkup("");
}

void CKeplanView::OnMarkupSaveAs()
{
    CString title = GetDocument() != nullptr ? GetDocument()->GetTitle() : CString();
    // For a document titled site.dwg, the dialog proposes site.mrk in the markup directory.
    CString initial = MarkupDirectory() + BaseName(title) + ".mrk";
    CFileDialog dialog(FALSE, ".mrk", initial, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY,
                       "Markup Files (*.mrk)|*.mrk||", this);
    INT_PTR result = dialog.DoModal();
    if (result == IDOK)
    {
        m_control.SaveMarkup(dialog.GetPathName());
        return;
    }
    // The dialog answers its own failure as a cancel; the error code tells
    // them apart.
    DWORD error = CommDlgExtendedError();
    if (result == IDCANCEL && error == 0)
    {
        return;
    }
    // A string resource whose ID equals the error code is shown when one exists; otherwise
    // IDS_FILE_DIALOG_FAILED is formatted with the code as an unsigned number.
    CString text = ResourceString(static_cast<UINT>(error));
    if (text.IsEmpty())
    {
        text.Format(ResourceString(IDS_FILE_DIALOG_FAILED), static_cast<unsigned long>(error));
    }
    AfxMessageBox(text, MB_ICONEXCLAMATION);
}

void CKeplanView::OnMarkupClose()
{
    m_control.CloseMarkup(-1);
}

void CKeplanView::OnMarkupSelect()
{
    m_control.SelectMarkups();
}

void CKeplanView::OnMarkupVisibleLayers()
{
    m_control.VisibleMarkupLayers();
}

void CKeplanView::OnMarkupEditableLayers()
{
    m_control.EditMarkupLayers();
}

void CKeplanView::OnMarkupMenu()
{
    CFrameWnd* frame = GetParentFrame();
    CMenu* bar = frame != nullptr ? frame->GetMenu() : nullptr;
    CMenu* markup = bar != nullptr ? bar->GetSubMenu(MENU_POSITION_MARKUP) : nullptr;
    if (markup == nullptr)
    {
        return;
    }
    // Items are found by position in the Markup submenu, so their order in the menu resource must
    // match; each is enabled by the same test its update handler uses.
    const struct
    {
        UINT position;
        bool enabled;
    } items[] = {{0, CanNewMarkup()},      {1, CanOpenMarkup()}, {2, HasEditableMarkup()},
                 {3, HasEditableMarkup()}, {4, HasMarkup()},     {8, HasMarkup()}};
    for (const auto& item : items)
    {
        markup->EnableMenuItem(item.position, MF_BYPOSITION | (item.enabled ? MF_ENABLED : MF_GRAYED));
    }
    POINT cursor = {0, 0};
    ::GetCursorPos(&cursor);
    // The popup opens at the mouse pointer and sends its commands to the frame, which routes them
    // to the active view.
    markup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, cursor.x, cursor.y, frame);
}

// ---- View ----

void CKeplanView::OnZoomIn()
{
    m_control.ZoomIn();
}

void CKeplanView::OnZoomOut()
{
    m_control.ZoomOut();
}

void CKeplanView::OnZoomWindow()
{
    m_control.DefaultZoomTool();
}

void CKeplanView::OnZoomExtents()
{
    m_control.ZoomExtents();
    // After fitting the page, the window zoom tool is active again, as after each page change.
    m_control.DefaultZoomTool();
}

void CKeplanView::OnZoomWidth()
{
    m_control.ZoomWidth();
}

void CKeplanView::OnPan()
{
    m_control.PanTool();
}

void CKeplanView::OnRotate()
{
    long orientation = 1;
    m_control.RotateOrtho(&orientation);
}

void CKeplanView::OnDrawingLayers()
{
    m_control.VisibleLayersDlg();
}

void CKeplanView::OnBackgroundColor()
{
    COLORREF colour = m_control.GetBackColor();
    // The background cycles 0, 0xC0C0C0, 0xFFFFFF and back to 0; any other colour goes to 0. The
    // value is saved as LastBackColor for OnInitialUpdate.
    COLORREF next = colour == 0 ? 0xC0C0C0 : colour == 0xC0C0C0 ? 0xFFFFFF : 0;
    m_control.SetBackColor(next);
    if (CWinApp* app = AfxGetApp())
    {
        app->WriteProfileInt("Settings", "LastBackColor", static_cast<int>(next));
    }
}

void CKeplanView::OnMonochrome()
{
    // The mode ToggleMonochrome returns is saved; OnUpdateMonochrome checks the item from this
    // saved value, and OnTimer applies it at start.
    long mode = m_control.ToggleMonochrome();
    if (CWinApp* app = AfxGetApp())
    {
        app->WriteProfileInt("Settings", "MonochromeMode", static_cast<int>(mode));
    }
}

void CKeplanView::OnHybridLoad()
{
    m_control.SetHybridLoadEnabled(m_control.GetHybridLoadEnabled() ? 0 : 1);
}

// ---- Page ----

void CKeplanView::OnPageFirst()
{
    m_control.SetCurrentPage(1);
    m_control.DefaultZoomTool();
}

void CKeplanView::OnPagePrevious()
{
    long page = m_control.GetCurrentPage();
    // Page numbers run from 1; on the first page nothing happens.
    if (page > 1)
    {
        m_control.SetCurrentPage(page - 1);
        m_control.DefaultZoomTool();
    }
}

void CKeplanView::OnPageGoTo()
{
    CGoToPageDlg dialog(m_control.GetCurrentPage(), m_control.GetTotalPages(), this);
    if (dialog.DoModal() == IDOK)
    {
        // CGoToPageDlg has already kept the number between 1 and the total.
        m_control.SetCurrentPage(dialog.m_page);
        m_control.DefaultZoomTool();
    }
}

void CKeplanView::OnPageNext()
{
    long page = m_control.GetCurrentPage();
    // Beyond the last page nothing happens.
    if (page < m_control.GetTotalPages())
    {
        m_control.SetCurrentPage(page + 1);
        m_control.DefaultZoomTool();
    }
}

void CKeplanView::OnPageLast()
{
    m_control.SetCurrentPage(m_control.GetTotalPages());
    m_control.DefaultZoomTool();
}

// ---- Enabling ----

void CKeplanView::OnUpdateLoaded(CCmdUI* cmdUI)
{
    cmdUI->Enable(m_control.IsLoaded());
}

void CKeplanView::OnUpdateMarkupNew(CCmdUI* cmdUI)
{
    cmdUI->Enable(CanNewMarkup());
}

void CKeplanView::OnUpdateMarkupOpen(CCmdUI* cmdUI)
{
    cmdUI->Enable(CanOpenMarkup());
}

void CKeplanView::OnUpdateMarkupEditable(CCmdUI* cmdUI)
{
    cmdUI->Enable(HasEditableMarkup());
}

void CKeplanView::OnUpdateMarkupLayers(CCmdUI* cmdUI)
{
    cmdUI->Enable(HasMarkup());
}

void CKeplanView::OnUpdateMarkupVisibleLayers(CCmdUI* cmdUI)
{
    cmdUI->Enable(m_control.TotalLayers() > 0);
}

void CKeplanView::OnUpdateMarkupMenu(CCmdUI* cmdUI)
{
    // With markup enabled, the button follows whether a document is loaded.
    if (m_control.GetMarkupEnabled())
    {
        cmdUI->Enable(m_control.IsLoaded());
        return;
    }
    // Markup switched off: no button, and no Markup menu.
    CFrameWnd* frame = GetParentFrame();
    if (frame != nullptr && frame->IsKindOf(RUNTIME_CLASS(CMainFrame)))
    {
        // Runs on each update pass while markup is off, taking the markup menu and button away
        // through the main frame.
        static_cast<CMainFrame*>(frame)->RemoveMarkupAccess();
    }
    cmdUI->Enable(FALSE);
}

void CKeplanView::OnUpdateDrawingLayers(CCmdUI* cmdUI)
{
    // Drawing layers need at least two layers and a document the control does not report as an
    // office document.
    cmdUI->Enable(m_control.TotalLayers() >= 2 && !m_control.DocumentIsOfficeDocument());
}

void CKeplanView::OnUpdateMonochrome(CCmdUI* cmdUI)
{
    cmdUI->Enable(m_control.IsLoaded() && !m_control.DocumentIsOfficeDocument());
    CWinApp* app = AfxGetApp();
    // The check follows the saved MonochromeMode, not the control's own state.
    cmdUI->SetCheck(app != nullptr && app->GetProfileInt("Settings", "MonochromeMode", 0) == 1 ? 1 : 0);
}

void CKeplanView::OnUpdateHybridLoad(CCmdUI* cmdUI)
{
    cmdUI->SetCheck(m_control.GetHybridLoadEnabled() ? 1 : 0);
}

void CKeplanView::OnUpdatePageBack(CCmdUI* cmdUI)
{
    cmdUI->Enable(m_control.GetCurrentPage() > 1);
}

void CKeplanView::OnUpdatePageGoTo(CCmdUI* cmdUI)
{
    cmdUI->Enable(m_control.GetTotalPages() > 1);
}

void CKeplanView::OnUpdatePageForward(CCmdUI* cmdUI)
{
    // Enabled only below the last page; Go To needs more than one page.
    cmdUI->Enable(m_control.GetCurrentPage() < m_control.GetTotalPages());
}
