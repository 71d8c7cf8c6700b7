#pragma once

// Go to Page: a page number between 1 and the page count.

#include <afxwin.h>

class CGoToPageDlg : public CDialog
{
public:
    CGoToPageDlg(long page, long pageCount, CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;

    int m_page;

protected:
    void DoDataExchange(CDataExchange* dx) override;

private:
    long m_pageCount;
};
