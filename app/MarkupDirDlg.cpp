/*
 * Shows an open-file dialog on the IDD_MARKUPDIR template with its file items hidden, so only the
 * folder list is used, and stores the folder the user stood in. The constructor takes the start
 * folder from the profile, falling back to the current directory, and DoModal writes it back on
 * OK.
 */
#include "MarkupDirDlg.h"

#include "AppPaths.h"
#include "resource.h"

BEGIN_MESSAGE_MAP(CMarkupDirDlg, CFileDialog)
ON_WM_PAINT()
END_MESSAGE_MAP()

CMarkupDirDlg::CMarkupDirDlg(CWnd* parent)
    : CFileDialog(TRUE, nullptr, "Junk", OFN_HIDEREADONLY | OFN_ENABLETEMPLATE, nullptr, parent)
{
    CWinApp* app = AfxGetApp();
    m_initialDirectory = app != nullptr ? app->GetProfileString("Settings", "MarkupDirectory") : CString();
    if (m_initialDirectory.IsEmpty())
    {
        m_initialDirectory = CurrentDirectory();
    }
    // The dialog keeps only this pointer into m_initialDirectory's buffer, so the member must live
    // as long as the dialog.
    m_ofn.lpstrInitialDir = m_initialDirectory;
    m_ofn.lpTemplateName = MAKEINTRESOURCE(IDD_MARKUPDIR);
    m_ofn.hInstance = AfxGetResourceHandle();
}

INT_PTR CMarkupDirDlg::DoModal()
{
    INT_PTR result = CFileDialog::DoModal();
    if (result == IDOK)
    {
        CString directory = WithSeparator(DirectoryOf(GetPathName()));
        if (CWinApp* app = AfxGetApp())
        {
            app->WriteProfileString("Settings", "MarkupDirectory", directory);
        }
    }
    return result;
}

BOOL CMarkupDirDlg::OnInitDialog()
{
    CFileDialog::OnInitDialog();
    for (int id : {stc3, edt1, lst1, stc2, cmb1, chx1})
    {
        if (CWnd* item = GetDlgItem(id))
        {
            item->ShowWindow(SW_HIDE);
        }
    }
    if (CWnd* folders = GetDlgItem(lst2))
    {
        folders->SetFocus();
    }
    // FALSE keeps the focus just given to the folder list.
    return FALSE;
}

void CMarkupDirDlg::OnPaint()
{
    if (!m_painted)
    {
        m_painted = true;
        // Selects the first folder once, at the first paint.
        SendDlgItemMessageA(m_hWnd, lst2, LB_SETCURSEL, 0, 0);
    }
    Default();
}
