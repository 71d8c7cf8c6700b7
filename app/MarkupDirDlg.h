#pragma once

// Markup Search Directory: an old-style open dialog that shows only its
// folders; OK stores the folder it stands in as "Settings"\"MarkupDirectory".

#include <afxdlgs.h>

class CMarkupDirDlg : public CFileDialog
{
public:
    explicit CMarkupDirDlg(CWnd* parent = nullptr);
    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;

protected:
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    CString m_initialDirectory;
    bool m_painted = false;
};
