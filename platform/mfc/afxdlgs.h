#pragma once

// The common file dialog.

#include "afxwin.h"

#include <vector>

class CFileDialog : public CDialog
{
    DECLARE_DYNAMIC(CFileDialog)
public:
    // filter: pairs of description and pattern, each ended by '|'.
    explicit CFileDialog(BOOL openFileDialog, LPCTSTR defaultExtension = nullptr, LPCTSTR fileName = nullptr,
                         DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR filter = nullptr,
                         CWnd* parent = nullptr);

    OPENFILENAME m_ofn;

    // IDOK, or IDCANCEL when cancelled or failed (CommDlgExtendedError
    // tells which).
    INT_PTR DoModal() override;
    CString GetPathName() const;
    CString GetFileName() const;
    CString GetFileExt() const;

    void OnOK() override;
    void OnCancel() override;

    // The hook of the framework's file dialogs: joins the dialog to its
    // object, so that its messages reach the object's map.
    static UINT_PTR CALLBACK HookProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    BOOL m_bOpenFileDialog;
    std::vector<char> m_fileBuffer;
    std::vector<char> m_titleBuffer;
    CString m_filter;
    CString m_defaultExtension;
};
