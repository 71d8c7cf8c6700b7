/*
 * Shows the editable markup layers of the linked view in a list box and runs New, Rename, Delete
 * and Set Active on the selected row. The dialog's template is built in code and added to the
 * resource module whenever a dialog is constructed. WM_INITDIALOG then fills the list from the
 * view. Each button handler answers whether the view changed a layer, and AfterOperation rebuilds
 * the rows only then. Modal boxes run inside the handlers, so the view is fetched again after each
 * one. Once LinkedView() is null, every message goes to default handling.
 */
#include "EditableLayersDlg.h"

#include "view/KernView.h"
#include "view/kern_view_strings.h"

#include <string>

void AddEditableLayersDlgTemplate(HMODULE module)
{
    using D = StandInDialogItem;
    constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP;
    // The list box has no LBS_SORT, so rows keep the order AddRows adds them in. A row index is
    // therefore also the layer index that the handlers pass to the view.
    StandInAddDialog(
        module, MAKEINTRESOURCEA(CEditableLayersDlg::IDD),
        StandInDialogTemplate::Modal(
            "Editable Markup Layers", 272, 127,
            {D::Control("STATIC", "Active     Layer", kStaticItem, SS_LEFT, 7, 7, 120, 8),
             D::Control("LISTBOX", "", CEditableLayersDlg::kList,
                        LBS_NOTIFY | LBS_USETABSTOPS | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER |
                            WS_TABSTOP,
                        7, 18, 200, 102),
             D::Control("BUTTON", "New", CEditableLayersDlg::kNew, kButton, 215, 18, 50, 14),
             D::Control("BUTTON", "Rename", CEditableLayersDlg::kRename, kButton, 215, 36, 50, 14),
             D::Control("BUTTON", "Delete ", CEditableLayersDlg::kDelete, kButton, 215, 54, 50, 14),
             D::Control("BUTTON", "Set Active", CEditableLayersDlg::kSetActive, kButton, 215, 72, 50, 14),
             D::Control("BUTTON", "Close", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 215, 106, 50, 14)},
            kKernDialogStyle));
}

CEditableLayersDlg::CEditableLayersDlg(CKernView* view) : CKernViewDialog(view)
{
    // The template goes into GetResourceInstance()'s module on each construction, so it is there
    // before a dialog is created from IDD.
    AddEditableLayersDlgTemplate(GetResourceInstance());
}

CEditableLayersDlg::~CEditableLayersDlg() = default;

BOOL CEditableLayersDlg::ProcessWindowMessage(HWND, UINT message, WPARAM wParam, LPARAM, LRESULT& result,
                                              DWORD)
{
    // This also covers WM_INITDIALOG, so no handler below ever runs against a null view.
    if (LinkedView() == nullptr)
        return FALSE;
    switch (message)
    {
        case WM_INITDIALOG:
            result = OnInitDialog();
            return TRUE;
        case WM_CLOSE:
            EndDialog(m_closingResult);
            result = 0;
            return TRUE;
        case WM_COMMAND:
            break;
        default:
            return FALSE;
    }
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    result = 0;
    // Only a change of selection matters from the list: it decides again which row buttons the
    // selected layer allows.
    if (id == kList)
    {
        if (code != LBN_SELCHANGE)
            return FALSE;
        UpdateButtons();
        return TRUE;
    }
    if (code != BN_CLICKED)
        return FALSE;
    switch (id)
    {
        case IDOK:
            EndDialog(IDOK);
            return TRUE;
        case kNew:
            AfterOperation(id, OnNew());
            return TRUE;
        case kDelete:
            AfterOperation(id, OnDelete());
            return TRUE;
        case kRename:
            AfterOperation(id, OnRename());
            return TRUE;
        case kSetActive:
            AfterOperation(id, OnSetActive());
            return TRUE;
        default:
            return FALSE;
    }
}

void CEditableLayersDlg::AddRows()
{
    CKernView* view = LinkedView();
    const int count = view->GetEditableLayerCount();
    // Stopping at the first refused row means later layers go missing rather than landing in rows
    // whose index is not their layer index.
    for (int index = 0; index < count; ++index)
    {
        std::string row;
        view->GetEditableLayerListText(index, row);
        if (!m_list->AddString(row.c_str()))
            break;
    }
}

LRESULT CEditableLayersDlg::OnInitDialog()
{
    // The list wrapper exists only from here on; FillList and GetSelection check it for null
    // before using it.
    m_list = std::make_unique<CDlgListBox>(m_hWnd, kList);
    AddRows();
    UpdateButtons();
    // Returning 1 lets the dialog manager set the default focus.
    return 1;
}

bool CEditableLayersDlg::FillList()
{
    if (LinkedView() == nullptr || m_list == nullptr)
        return false;
    ::SendDlgItemMessageA(m_hWnd, kList, LB_RESETCONTENT, 0, 0);
    // LB_RESETCONTENT has cleared the selection, so UpdateButtons below disables the three row
    // buttons until a row is chosen again.
    AddRows();
    UpdateButtons();
    return true;
}

bool CEditableLayersDlg::GetSelection(int& index) const
{
    bool selected = false;
    // The caret row counts only when it is also selected; without a list the answer is false and
    // index is left as it was.
    return m_list != nullptr && m_list->GetCaretSel(index, selected) && selected;
}

void CEditableLayersDlg::UpdateButtons()
{
    // Stays -1 when nothing is selected, and CheckLayerOwner is then not asked.
    int index = -1;
    // The owner check tells the user when the layer is another's.
    const bool enable = GetSelection(index) && LinkedView()->CheckLayerOwner(index);
    for (int id : {kDelete, kRename, kSetActive})
        ::EnableWindow(GetDlgItem(id), enable ? TRUE : FALSE);
}

bool CEditableLayersDlg::OnNew()
{
    CKernView* view = LinkedView();
    std::string author = view->GetAuthor();
    std::string layerName = KernViewString(IDS_UNTITLED_LAYER);
    // The Layer Name dialog is modal and may edit both strings. The view is fetched again after
    // it, and a cancel or a lost view creates nothing.
    if (!view->LayerNameDialog(layerName, author, 1) || (view = LinkedView()) == nullptr)
        return false;
    return view->NewEditableLayer(layerName.c_str(), author.c_str());
}

bool CEditableLayersDlg::OnRename()
{
    int index = -1;
    if (!GetSelection(index))
        return false;
    CKernView* view = LinkedView();
    // The table's own name: the row's text cannot tell the name from an
    // author or a name that holds ", ".
    char current[CKernView::kLayerNameSize] = {};
    if (!view->GetEditableLayerName(index, current))
        return false;
    std::string layerName = current;
    std::string author = view->GetAuthor();
    // index was read before the modal dialog and is used unchanged afterwards; only the view is
    // fetched again.
    if (!view->LayerNameDialog(layerName, author, 1) || (view = LinkedView()) == nullptr)
        return false;
    return view->RenameEditableLayer(layerName.c_str(), index);
}

bool CEditableLayersDlg::OnDelete()
{
    int index = -1;
    if (!GetSelection(index))
        return false;
    CKernView* view = LinkedView();
    // The active layer cannot be deleted; the user is told, and false means the rows are not
    // rebuilt.
    if (index == view->GetActiveLayer())
    {
        ::MessageBoxA(m_hWnd, kCantDeleteActiveLayer, kKernViewCaption, MB_ICONWARNING);
        return false;
    }
    return view->DeleteEditableLayer(index);
}

bool CEditableLayersDlg::OnSetActive()
{
    int index = -1;
    return GetSelection(index) && LinkedView()->SetActiveLayer(index);
}

void CEditableLayersDlg::AfterOperation(int button, bool changed)
{
    // The view may have gone while a box or the Layer Name dialog was up.
    if (!changed || LinkedView() == nullptr)
        return;
    // With the view already checked, FillList can fail only without a list; the dialog then ends
    // with the button's id as its result.
    if (!FillList())
        EndDialog(button);
}
