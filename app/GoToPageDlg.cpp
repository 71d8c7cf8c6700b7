/*
 * Asks for a page number. The title shows the page count through the IDS_GOTO_TITLE format, DDX
 * moves the edit text into m_page, and OnOK ends with IDOK only for a page from 1 to the count;
 * otherwise it warns and refocuses the field.
 */
#include "GoToPageDlg.h"

#include "resource.h"

CGoToPageDlg::CGoToPageDlg(long page, long pageCount, CWnd* parent)
    : CDialog(IDD_GOTOPAGE, parent), m_page(static_cast<int>(page)), m_pageCount(pageCount)
{
}

BOOL CGoToPageDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    CString title;
    title.Format(ResourceString(IDS_GOTO_TITLE), static_cast<int>(m_pageCount));
    SetWindowText(title);
    return TRUE;
}

void CGoToPageDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_PAGE_NUMBER, m_page);
}

void CGoToPageDlg::OnOK()
{
    if (!UpdateData(TRUE))
    {
        return;
    }
    if (m_page <= 0 || m_page > m_pageCount)
    {
        AfxMessageBox(IDS_GOTO_OUT_OF_RANGE, MB_ICONEXCLAMATION);
        GotoDlgCtrl(GetDlgItem(IDC_PAGE_NUMBER));
        return;
    }
    EndDialog(IDOK);
}
