/*
 * Runs two dialogs over a view: a multi-select list that shows and hides the view's layers of one
 * kind, and a prompt for a new layer's name. Each constructor adds both templates to the resource
 * instance. The view's layer list keeps an entry 0 that is never shown, so list item i stands for
 * entry i + 1. Visibility changes take effect at once through the view, with the list selection
 * set to match. The list dialog registers itself with the view under its kind.
 */
#include "dialogs/layer_dialogs.h"

#include "view/KernView.h"
#include "view/kern_view_strings.h"

#include <standin_resource.h>

#include <windows.h>

#include <algorithm>
#include <vector>

namespace
{

// Plain tab-stop push button, shared by Set All, Clear All and Cancel.
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP;

} // namespace

void AddLayerDialogTemplates(HMODULE module)
{
    using D = StandInDialogItem;
    // LBS_MULTIPLESEL lets each click toggle one item, and LBS_NOTIFY makes the list send the
    // LBN_SELCHANGE that OnSelChange answers.
    StandInAddDialog(
        module, MAKEINTRESOURCEA(CLayerListDialog::IDD),
        StandInDialogTemplate::Modal(
            "Set Visible Layers", 222, 140,
            {D::Control("LISTBOX", "", CLayerListDialog::kList,
                        LBS_MULTIPLESEL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER |
                            WS_TABSTOP,
                        7, 7, 150, 126),
             D::Control("BUTTON", "Set All", CLayerListDialog::kSetAll, kButton, 165, 7, 50, 14),
             D::Control("BUTTON", "Clear All", CLayerListDialog::kClearAll, kButton, 165, 25, 50, 14),
             D::Control("BUTTON", "Close", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 165, 119, 50, 14)},
            kKernDialogStyle));
    StandInAddDialog(module, MAKEINTRESOURCEA(CLayerNameDialog::IDD),
                     StandInDialogTemplate::Modal(
                         "Layer Name", 200, 76,
                         {D::Control("STATIC", "New Layer Name", kStaticItem, SS_LEFT, 7, 7, 120, 8),
                          D::Control("EDIT", "", CLayerNameDialog::kLayerName,
                                     ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 18, 186, 14),
                          D::Control("STATIC", "Author Name:", kStaticItem, SS_LEFT, 7, 40, 48, 8),
                          D::Control("STATIC", "Unknown", CLayerNameDialog::kAuthor, SS_LEFT, 57, 40, 136, 8),
                          D::Control("BUTTON", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 89, 55, 50, 14),
                          D::Control("BUTTON", "Cancel", IDCANCEL, kButton, 143, 55, 50, 14)},
                         kKernDialogStyle));
}

// ---- Set Visible Layers ----

CLayerListDialog::CLayerListDialog(CKernView* view, int kind) : CKernViewDialog(view), m_kind(kind)
{
    AddLayerDialogTemplates(GetResourceInstance());
    if (view != nullptr)
        view->SetLayerDialog(m_kind, this);
}

CLayerListDialog::~CLayerListDialog()
{
    m_list.reset();
    CKernView* view = LinkedView();
    // The view's slot is cleared only if it still points here, so a dialog registered after this
    // one keeps its place.
    if (view != nullptr && view->GetLayerDialog(m_kind) == this)
        view->SetLayerDialog(m_kind, nullptr);
}

BOOL CLayerListDialog::ProcessWindowMessage(HWND, UINT message, WPARAM wParam, LPARAM, LRESULT& result, DWORD)
{
    // With the view gone, every message falls to default handling.
    if (LinkedView() == nullptr)
        return FALSE;
    switch (message)
    {
        case WM_INITDIALOG:
            result = OnInitDialog();
            return TRUE;
        case WM_CLOSE:
            // The close box ends with IDOK like the Close button: changes are already applied, so
            // there is nothing to cancel.
            EndDialog(IDOK);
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
    if ((id == kSetAll || id == kClearAll) && code == BN_CLICKED)
        SetAllLayers(id == kSetAll ? 1 : 0);
    else if (id == kList && code == LBN_SELCHANGE)
        OnSelChange();
    else if (id == IDOK && code == BN_CLICKED)
        EndDialog(IDOK);
    else
        return FALSE;
    return TRUE;
}

LRESULT CLayerListDialog::OnInitDialog()
{
    CKernView* view = LinkedView();
    m_list = std::make_unique<CDlgListBox>(m_hWnd, kList);
    const std::vector<std::string>& texts = view->LayerListTexts(m_kind);
    const std::vector<int>& visibility = view->LayerListVisibility(m_kind);
    // Entries start at 1, e.g. four visibility entries list items 0 to 2; the loop also stops at
    // the end of the texts.
    if (visibility.size() > 1)
    {
        for (size_t entry = 1; entry < visibility.size() && entry < texts.size(); ++entry)
        {
            m_list->AddString(texts[entry].c_str());
            if (visibility[entry] != 0)
                m_list->SetSel(static_cast<int>(entry - 1), true);
        }
        // One layer: all is that layer.
        if (visibility.size() == 2)
        {
            ::EnableWindow(GetDlgItem(kSetAll), FALSE);
            ::EnableWindow(GetDlgItem(kClearAll), FALSE);
        }
    }
    // The caption depends on the kind: markup layers or drawing layers.
    SetWindowText(
        KernViewString(m_kind == CKernView::kMarkupLayers ? IDS_VISIBLE_MARKUP_LAYERS : IDS_DRAWING_LAYERS)
            .c_str());
    return 1;
}

int CLayerListDialog::ActiveItem() const
{
    // Only markup lists have an active layer.
    if (m_kind != CKernView::kMarkupLayers)
        return -1;
    const int entry = LinkedView()->ActiveEditableListIndex();
    // The view's entry becomes a list item, e.g. entry 3 is item 2; entry 0 or below means no
    // active item.
    return entry > 0 ? entry - 1 : -1;
}

void CLayerListDialog::SetEntryVisible(int entry, int visible)
{
    CKernView* view = LinkedView();
    std::vector<int>& visibility = view->LayerListVisibility(m_kind);
    // The stored flag changes only for entries 1 to size - 1, while the view's setter is called
    // for any entry.
    if (entry > 0 && static_cast<size_t>(entry) < visibility.size())
        visibility[static_cast<size_t>(entry)] = visible;
    if (m_kind == CKernView::kMarkupLayers)
        view->SetMarkupLayerVisible(visible, entry);
    else
        view->SetImageLayer(visible, entry);
}

void CLayerListDialog::SetAllLayers(int visible)
{
    CKernView* view = LinkedView();
    if (view->LayerListVisibility(m_kind).size() > 1)
    {
        // The active item is skipped, so Set All and Clear All leave it as it is.
        const int active = ActiveItem();
        // The list is read again at each item: the view may rebuild it.
        for (int item = 0; static_cast<size_t>(item) + 1 < view->LayerListVisibility(m_kind).size(); ++item)
        {
            if (item == active)
                continue;
            SetEntryVisible(item + 1, visible);
            m_list->SetSel(item, visible != 0);
        }
    }
    // The view is redrawn even when the list has no layers.
    view->Refresh();
}

void CLayerListDialog::OnSelChange()
{
    int item = -1;
    bool selected = false;
    // In a multi-select list the caret item is the one the user toggled, and its selection is the
    // wanted visibility.
    if (m_list == nullptr || !m_list->GetCaretSel(item, selected))
        return;
    CKernView* view = LinkedView();
    const size_t entries = view->LayerListVisibility(m_kind).size();
    // Items beyond the view's current entries are ignored, e.g. with three entries only items 0
    // and 1 count.
    if (entries > 1 && static_cast<size_t>(item) + 1 < entries)
    {
        if (item == ActiveItem())
        {
            // The active layer cannot be hidden: its item is selected again and the user is told
            // why.
            m_list->SetSel(item, true);
            ::MessageBoxA(m_hWnd, KernViewString(IDS_ACTIVE_LAYER_VISIBLE).c_str(), kKernViewCaption,
                          MB_ICONINFORMATION);
            // The view may have gone while the box was up.
            if ((view = LinkedView()) == nullptr)
                return;
        }
        else
        {
            // E.g. item 2 deselected hides entry 3.
            SetEntryVisible(item + 1, selected ? 1 : 0);
        }
    }
    view->Refresh();
}

// ---- Layer Name ----

CLayerNameDialog::CLayerNameDialog(CKernView* view, std::string layerName, std::string author)
    : CKernViewDialog(view), m_layerName(std::move(layerName)), m_author(std::move(author))
{
    AddLayerDialogTemplates(GetResourceInstance());
}

BOOL CLayerNameDialog::ProcessWindowMessage(HWND, UINT message, WPARAM wParam, LPARAM, LRESULT& result, DWORD)
{
    return ProcessAsking(message, wParam, result);
}

LRESULT CLayerNameDialog::OnInitDialog()
{
    SetDlgItemText(kAuthor, m_author.c_str());
    SetDlgItemText(kLayerName, m_layerName.c_str());
    // Esc and the close box still cancel.
    ::ShowWindow(GetDlgItem(IDCANCEL), SW_HIDE);
    ::SendDlgItemMessageA(m_hWnd, kLayerName, EM_SETSEL, 0, -1);
    // Returning 1 lets the system focus the name edit, the first tab stop, with its whole text
    // selected so typing replaces it.
    return 1;
}

void CLayerNameDialog::OnOK()
{
    const int nameLength = ::GetWindowTextLengthA(GetDlgItem(kLayerName));
    const int authorLength = ::GetWindowTextLengthA(GetDlgItem(kAuthor));
    // One buffer, sized for the longer text plus its terminator, serves both reads; e.g. a
    // 5-character name and 7-character author give 8.
    std::vector<char> buffer(static_cast<size_t>(std::max(nameLength, authorLength)) + 1);
    const int size = static_cast<int>(buffer.size());
    m_layerName.assign(buffer.data(), GetDlgItemText(kLayerName, buffer.data(), size));
    m_author.assign(buffer.data(), GetDlgItemText(kAuthor, buffer.data(), size));
    // Only a non-empty name ends the dialog; otherwise a warning shows and focus returns to the
    // name edit.
    if (!m_layerName.empty())
    {
        EndDialog(IDOK);
        return;
    }
    ::MessageBoxA(m_hWnd, KernViewString(IDS_NO_LAYER_NAME).c_str(), kKernViewCaption, MB_ICONWARNING);
    GotoDlgCtrl(GetDlgItem(kLayerName));
}
