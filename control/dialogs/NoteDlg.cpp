/*
 * Shows and edits a changemark note's name, text and hyperlink. ProcessAsking sends WM_INITDIALOG,
 * OK and Cancel to OnInitDialog, OnOK and OnCancel. Opening fills the edits from an existing
 * entity and restores the view saved with it, or gives a new note default texts. OK writes the
 * texts back and, for a new note, records the current view; Cancel deletes a new entity.
 * ViewDestroyed clears the entity pointer, which IsUsable checks in each handler.
 */
#include "NoteDlg.h"

#include "control_dialog_strings.h"

#include "view/KernView.h"

#include <entity_note.h>
#include <invariant.h>
#include <vector_entity.h>

#include <vector>

void AddNoteDlgTemplate(HMODULE module)
{
    using D = StandInDialogItem;
    constexpr DWORD kEdit = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
    StandInAddDialog(
        module, MAKEINTRESOURCEA(CNoteDlg::IDD),
        StandInDialogTemplate::Modal(
            "Changemark", 221, 155,
            {D::Control("STATIC", "Name:", kStaticItem, SS_LEFT, 7, 9, 26, 8),
             D::Control("EDIT", "", CNoteDlg::kName, kEdit, 34, 7, 180, 14),
             D::Control("STATIC", "Note Text:", kStaticItem, SS_LEFT, 7, 26, 40, 8),
             D::Control("EDIT", "", CNoteDlg::kText,
                        ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL | WS_BORDER | WS_TABSTOP,
                        7, 37, 207, 60),
             D::Control("STATIC", "Hyperlink:", kStaticItem, SS_LEFT, 7, 102, 40, 8),
             D::Control("EDIT", "", CNoteDlg::kHyperlink, kEdit, 7, 113, 207, 14),
             D::Control("BUTTON", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 110, 134, 50, 14),
             D::Control("BUTTON", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 164, 134, 50, 14)},
            kKernDialogStyle));
}

CNoteDlg::CNoteDlg(CVectorEntity* entity, bool isNew, bool editable, int flags, CKernView* owner)
    : CKernViewDialog(owner), m_new(isNew ? 1 : 0), m_editable(editable ? 1 : 0), m_flags(flags),
      m_entity(entity)
{
    // A new note is always opened for editing, so isNew with editable false is rejected.
    VASSERT_TEXT(!(isNew && !editable), "!(isNew && (!isEditable))");
    VASSERT_TEXT(entity != nullptr, "m_postit != NULL");
    VASSERT_TEXT(owner != nullptr, "Owner != NULL");
    // DoModal loads IDD from the resource instance, so the template must be there before it runs.
    AddNoteDlgTemplate(GetResourceInstance());
}

void CNoteDlg::ViewDestroyed()
{
    // The entity may go with the view's markup.
    m_entity = nullptr;
    // The entity is cleared first so IsUsable is already false when the base class ends the
    // dialog.
    CKernViewDialog::ViewDestroyed();
}

BOOL CNoteDlg::ProcessWindowMessage(HWND, UINT message, WPARAM wParam, LPARAM, LRESULT& result, DWORD)
{
    return ProcessAsking(message, wParam, result);
}

LRESULT CNoteDlg::OnInitDialog()
{
    if (!IsUsable())
    {
        EndDialog(IDCANCEL);
        return 1;
    }
    if (m_new)
    {
        SetDlgItemText(kName, ControlDialogString(IDS_UNTITLED_CHANGEMARK).c_str());
        SetDlgItemText(kHyperlink, ControlDialogString(IDS_HYPERLINK_PREFIX).c_str());
    }
    else
    {
        std::string title;
        std::string message;
        std::string hyperlink;
        m_entity->GetNoteTexts(title, message, hyperlink);
        SetDlgItemText(kName, title.c_str());
        SetDlgItemText(kText, message.c_str());
        SetDlgItemText(kHyperlink, hyperlink.c_str());
        CEntityNote note;
        // The view is moved and redrawn only when a view state was saved with the note, and this
        // happens before the dialog shows.
        if (m_entity->GetNote(nullptr, &note))
        {
            CKernView* view = LinkedView();
            view->SetViewState(note);
            view->Refresh();
        }
    }
    for (int id : {kName, kText, kHyperlink})
        ::SendDlgItemMessageA(m_hWnd, id, EM_SETREADONLY, m_editable ? FALSE : TRUE, 0);
    if (m_editable)
    {
        ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(kName)), TRUE);
        // Zero because WM_NEXTDLGCTL has already put the focus on the name edit.
        return 0;
    }
    ::SetWindowTextA(GetDlgItem(IDCANCEL), ControlDialogString(IDS_CLOSE_NOTE).c_str());
    ::ShowWindow(GetDlgItem(IDOK), SW_HIDE);
    // Read-only: OK is hidden and Cancel reads Close, so the dialog can only end with IDCANCEL.
    return 1;
}

std::string CNoteDlg::ReadText(int id) const
{
    // GetDlgItemText copies at most kTextSize - 1 characters and returns the count, so a
    // 1500-character text comes back as its first 1023.
    std::vector<char> buffer(kTextSize);
    const UINT length = GetDlgItemText(id, buffer.data(), kTextSize);
    return std::string(buffer.data(), length);
}

void CNoteDlg::OnOK()
{
    if (!IsUsable())
    {
        EndDialog(IDCANCEL);
        return;
    }
    // A read-only note has no OK; Enter only closes it.
    if (!m_editable)
    {
        EndDialog(IDCANCEL);
        return;
    }
    m_entity->SetNoteTexts(ReadText(kName), ReadText(kText), ReadText(kHyperlink));
    if (m_new)
    {
        CEntityNote note;
        // The view is recorded as it stands at OK; if no state is given, the note stays without
        // one.
        if (LinkedView()->GetViewState(note, 0))
            m_entity->AttachNote(note);
    }
    EndDialog(IDOK);
}

void CNoteDlg::OnCancel()
{
    // Only a new changemark is removed; cancelling an existing note leaves it as it was.
    if (m_new && IsUsable())
    {
        m_entity->SetDeleted(true);
        LinkedView()->Refresh();
    }
    EndDialog(IDCANCEL);
}
