#pragma once

// Exceptions of calls into controls: a failing result of a control's call
// is thrown as COleException, an exception that the control raised as
// COleDispatchException.

#include "afxwin.h"

class COleException : public CException
{
    DECLARE_DYNAMIC(COleException)
public:
    explicit COleException(LONG sc = 0) : m_sc(sc) {}
    LONG m_sc;
    BOOL GetErrorMessage(LPTSTR buffer, UINT maxLength, PUINT helpContext = nullptr) override;
};

class COleDispatchException : public COleException
{
    DECLARE_DYNAMIC(COleDispatchException)
public:
    COleDispatchException(LPCTSTR description, UINT helpId, WORD code);
    WORD m_wCode = 0;
    LONG m_scError = 0;
    CString m_strSource;
    CString m_strDescription;
    DWORD m_dwHelpContext = 0;
    BOOL GetErrorMessage(LPTSTR buffer, UINT maxLength, PUINT helpContext = nullptr) override;
};

void AfxThrowOleException(LONG sc);
void AfxThrowOleDispatchException(WORD code, LPCTSTR description, UINT helpId = 0);
