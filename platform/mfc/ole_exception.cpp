// Exceptions of calls into controls.

#include "afxdisp.h"

#include <cstdio>

// Builds the text of errors from calls into controls. A plain exception reports its status code in
// hexadecimal. A dispatch exception reports its own description and help context, and falls back
// to the plain text when the description is empty. Both throw helpers throw heap pointers, which
// the catcher must free with Delete.
IMPLEMENT_DYNAMIC(COleException, CException)
IMPLEMENT_DYNAMIC(COleDispatchException, COleException)

BOOL COleException::GetErrorMessage(LPTSTR buffer, UINT maxLength, PUINT helpContext)
{
    // The help context is cleared even when no text can be written.
    if (helpContext != nullptr)
    {
        *helpContext = 0;
    }
    if (buffer == nullptr || maxLength == 0)
    {
        return FALSE;
    }
    snprintf(buffer, maxLength, "The control's call failed (error 0x%08lX).",
             static_cast<unsigned long>(static_cast<ULONG>(m_sc)));
    return TRUE;
}

COleDispatchException::COleDispatchException(LPCTSTR description, UINT helpId, WORD code)
    : m_wCode(code), m_strDescription(description), m_dwHelpContext(helpId)
{
}

BOOL COleDispatchException::GetErrorMessage(LPTSTR buffer, UINT maxLength, PUINT helpContext)
{
    // With an empty description the report is the plain exception's, and the help context is 0.
    if (m_strDescription.IsEmpty())
    {
        return COleException::GetErrorMessage(buffer, maxLength, helpContext);
    }
    if (helpContext != nullptr)
    {
        *helpContext = m_dwHelpContext;
    }
    if (buffer == nullptr || maxLength == 0)
    {
        return FALSE;
    }
    snprintf(buffer, maxLength, "%s", static_cast<LPCTSTR>(m_strDescription));
    return TRUE;
}

void AfxThrowOleException(LONG sc)
{
    throw new COleException(sc);
}

void AfxThrowOleDispatchException(WORD code, LPCTSTR description, UINT helpId)
{
    throw new COleDispatchException(description, helpId, code);
}
