/*
 * Puts the register dialog's template into the resource module on each construction and runs the
 * dialog. Yes or No reads the Apply To All box and ends the dialog with 1 or 0. Esc and the close
 * box are taken and ignored, so only those two buttons close it.
 */
#include "RegisterDlg.h"

#include <dialogs/kern_dialog.h>

void AddRegisterDlgTemplate(HMODULE module)
{
    using D = StandInDialogItem;
    StandInDialogTemplate dialog = StandInDialogTemplate::Modal(
        "KeplanX Register", 294, 74,
        {D::Control("STATIC", "", CRegisterDlg::kMessage, SS_LEFT, 6, 9, 283, 34),
         D::Control("BUTTON", "&Yes", IDYES, BS_DEFPUSHBUTTON | WS_TABSTOP, 54, 54, 53, 14),
         D::Control("BUTTON", "&No", IDNO, BS_PUSHBUTTON | WS_TABSTOP, 183, 54, 53, 14),
         D::Control("BUTTON", "Apply To All", CRegisterDlg::kApplyToAll, BS_AUTOCHECKBOX | WS_TABSTOP, 120,
                    55, 53, 10)},
        kKernDialogStyle);
    // Centring is left to CenterWindow in OnInitDialog, and DS_SETFOREGROUND asks for the dialog
    // to come to the front when it is made.
    dialog.style = (dialog.style & ~DS_CENTER) | DS_SETFOREGROUND;
    StandInAddDialog(module, MAKEINTRESOURCEA(CRegisterDlg::IDD), std::move(dialog));
}

CRegisterDlg::CRegisterDlg()
{
    AddRegisterDlgTemplate(_Module.GetResourceInstance());
}

BOOL CRegisterDlg::ProcessWindowMessage(HWND, UINT message, WPARAM wParam, LPARAM, LRESULT& result, DWORD)
{
    if (message == WM_INITDIALOG)
    {
        result = OnInitDialog();
        return TRUE;
    }
    if (message != WM_COMMAND)
        return FALSE;
    result = 0;
    switch (LOWORD(wParam))
    {
        case IDYES:
            OnAnswer(1);
            return TRUE;
        case IDNO:
            OnAnswer(0);
            return TRUE;
        case IDCANCEL:
            // Esc and the close box answer nothing.
            return TRUE;
        default:
            return FALSE;
    }
}

LRESULT CRegisterDlg::OnInitDialog()
{
    SetDlgItemText(kMessage, m_message.c_str());
    CenterWindow();
    ::SetForegroundWindow(m_hWnd);
    ::BringWindowToTop(m_hWnd);
    ::SetFocus(m_hWnd);
    return 1;
}

void CRegisterDlg::OnAnswer(int result)
{
    // Read before EndDialog, while the box still exists; ReadApplyToAll returns this value after
    // the dialog has ended.
    m_applyToAll = IsDlgButtonChecked(kApplyToAll) == BST_CHECKED ? 1 : 0;
    EndDialog(result);
}
