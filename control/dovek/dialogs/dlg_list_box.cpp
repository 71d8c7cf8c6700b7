/*
 * Talks to one list box of a dialog by sending each message through SendDlgItemMessageA with the
 * stored identifier.
 */
#include "dlg_list_box.h"

LRESULT CDlgListBox::Send(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::SendDlgItemMessageA(m_dialog, m_id, message, wParam, lParam);
}

bool CDlgListBox::AddString(const char* text)
{
    if (!::IsWindow(m_dialog))
        return false;
    const LRESULT index = Send(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    // Either error code means the string was not added.
    return index != LB_ERR && index != LB_ERRSPACE;
}

void CDlgListBox::SetSel(int index, bool select)
{
    Send(LB_SETSEL, select ? TRUE : FALSE, static_cast<LPARAM>(index));
}

bool CDlgListBox::GetSel(int index) const
{
    // LB_GETSEL gives LB_ERR for a bad index, which reads as not selected.
    return Send(LB_GETSEL, static_cast<WPARAM>(index), 0) > 0;
}

bool CDlgListBox::GetCaretSel(int& index, bool& selected) const
{
    const LRESULT caret = Send(LB_GETCARETINDEX, 0, 0);
    if (caret < 0)
        return false;
    index = static_cast<int>(caret);
    selected = GetSel(index);
    return true;
}
