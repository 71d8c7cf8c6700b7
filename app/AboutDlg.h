#pragma once

// The About box: the versions of the program and of the control's library.

#include <afxwin.h>

class CAboutDlg : public CDialog
{
public:
    CAboutDlg();
    BOOL OnInitDialog() override;

protected:
    afx_msg void OnWebSite();
    afx_msg void OnSupport();
    DECLARE_MESSAGE_MAP()
};

// Appends the module's file version ("1, 0, 0, 1") to text: from the
// module's version block, the first translation's FileVersion. False, and
// text unchanged, when the module has none.
bool GetFileVersionString(HMODULE module, CString& text);
