#pragma once

// Exceptions of calls into controls: a failing result of a control's call
// is thrown as COleException, an exception that the control raised as
// COleDispatchException.

#include "afxwin.h"

#include <oaidl.h>
#include <oleauto.h>

#include <cstdarg>

// Parameter kinds of InvokeHelper, one byte each: the argument list holds a
// long, a pointer to a long, or a string of the program's code page.
#define VTS_NONE ""
#define VTS_I4 "\x03"
#define VTS_BSTR "\x08"
#define VTS_PI4 "\x43"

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

// A holder of an IDispatch that calls its members as CWnd::InvokeHelper
// does on a control.
class COleDispatchDriver
{
public:
    COleDispatchDriver() = default;
    explicit COleDispatchDriver(IDispatch* dispatch, BOOL autoRelease = TRUE);
    ~COleDispatchDriver();
    COleDispatchDriver(const COleDispatchDriver&) = delete;
    COleDispatchDriver& operator=(const COleDispatchDriver&) = delete;

    void AttachDispatch(IDispatch* dispatch, BOOL autoRelease = TRUE);
    IDispatch* DetachDispatch();
    void ReleaseDispatch();
    void InvokeHelper(DISPID id, WORD flags, VARTYPE resultType, void* result, const BYTE* paramInfo, ...);

    IDispatch* m_lpDispatch = nullptr;
    BOOL m_bAutoRelease = TRUE;
};

// Builds the arguments of paramInfo from the list, calls through invoke and
// gives the result; a failing result is thrown.
typedef HRESULT (*AfxInvokeFunction)(void* context, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* exception, UINT* argError);
void AfxInvokeHelperV(AfxInvokeFunction invoke, void* context, DISPID id, WORD flags, VARTYPE resultType,
                      void* result, const BYTE* paramInfo, va_list arguments);
