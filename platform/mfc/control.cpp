// The control container: a control made through the COM stand-in's host,
// its window becoming its wrapper's, and late-bound calls of its members.

#include "afxdisp.h"
#include "mfc_p.h"
#include "objbase.h"
#include "standin_host.h"

#include <winnls.h>

#include <algorithm>
#include <cstdarg>
#include <vector>

namespace
{

// The wrappers of controls alive, so that a frame can offer keys to a
// UI-active one.
std::vector<CWnd*>& Controls()
{
    // Each thread keeps its own list. The pointers are not owned: CreateControl adds a wrapper and
    // AfxForgetControl removes it.
    static thread_local std::vector<CWnd*> controls;
    return controls;
}

std::u16string Wide(const char* text)
{
    // Null and empty input return an empty string without calling the converter.
    if (text == nullptr || text[0] == '\0')
    {
        return {};
    }
    // With -1 as the source length, the count includes the terminator. For "abc" this gives 4: the
    // buffer holds 4 units and is cut back to 3. If conversion fails and returns 0, the buffer
    // still has one unit and ends empty.
    int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::u16string wide(static_cast<size_t>(std::max(length, 1)), u'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), length);
    wide.resize(static_cast<size_t>(std::max(length - 1, 0)));
    return wide;
}

CString Narrow(BSTR text)
{
    // The stored length is used instead of scanning for a terminator. The converted bytes fill the
    // CString exactly, with no terminator of their own.
    UINT length = SysStringLen(text);
    if (length == 0)
    {
        return CString();
    }
    int size = WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    CString result;
    WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), result.GetBufferSetLength(size), size, nullptr,
                        nullptr);
    return result;
}

HRESULT CallHost(void* context, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                 UINT* argError)
{
    // The host takes the arguments first to last and clears them; these
    // came last first.
    std::vector<VARIANT> arguments(params->rgvarg, params->rgvarg + params->cArgs);
    std::reverse(arguments.begin(), arguments.end());
    // Zeroing cArgs tells AfxInvokeHelperV's cleanup loop that the host now owns these variants,
    // so none is cleared twice. CallDispatch leaves cArgs alone, so there the caller clears them.
    params->cArgs = 0;
    return static_cast<CStandInControlHost*>(context)->CallId(id, flags, std::move(arguments), result, argError);
}

HRESULT CallDispatch(void* context, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                     EXCEPINFO* exception, UINT* argError)
{
    // The call goes straight to IDispatch::Invoke with no interface id and the user's default
    // locale.
    return static_cast<IDispatch*>(context)->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, params, result,
                                                    exception, argError);
}

} // namespace

// paramInfo is a zero-terminated list of type codes, and each code takes one argument from list.
// Only the three codes below are accepted, and the result is written only for VT_I4 or VT_BSTR.
void AfxInvokeHelperV(AfxInvokeFunction invoke, void* context, DISPID id, WORD flags, VARTYPE resultType,
                      void* result, const BYTE* paramInfo, va_list list)
{
    std::vector<VARIANT> arguments; // first to last
    // A null paramInfo means a call with no arguments.
    for (const BYTE* kind = paramInfo; kind != nullptr && *kind != 0; ++kind)
    {
        VARIANT argument;
        VariantInit(&argument);
        switch (*kind)
        {
            case 0x03: // VTS_I4
                argument.vt = VT_I4;
                argument.lVal = va_arg(list, LONG);
                break;
            case 0x08: // VTS_BSTR, from the program's text
            {
                std::u16string wide = Wide(va_arg(list, const char*));
                argument.vt = VT_BSTR;
                // The string is allocated here. Either the cleanup loop below or the host that
                // takes it frees it.
                argument.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
                break;
            }
            case 0x43: // VTS_PI4
                argument.vt = VT_BYREF | VT_I4;
                argument.plVal = va_arg(list, LONG*);
                break;
            default:
                // Strings already built are freed before the throw. The argument being built is
                // still VT_EMPTY from VariantInit, so it holds nothing to free.
                for (VARIANT& made : arguments)
                {
                    VariantClear(&made);
                }
                AfxThrowOleException(DISP_E_BADVARTYPE);
        }
        arguments.push_back(argument);
    }
    // Invoke takes them last first.
    std::vector<VARIANT> reversed(arguments.rbegin(), arguments.rend());
    // A property put must name its single value DISPID_PROPERTYPUT, as IDispatch requires. Other
    // calls pass no named arguments.
    DISPID named = DISPID_PROPERTYPUT;
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    DISPPARAMS params = {reversed.empty() ? nullptr : reversed.data(), put ? &named : nullptr,
                         static_cast<UINT>(reversed.size()), put ? 1u : 0u};
    VARIANT answer;
    VariantInit(&answer);
    EXCEPINFO exception = {};
    UINT argError = 0;
    // An answer variant is offered only when a result type is asked for.
    HRESULT hr = invoke(context, id, flags, &params, resultType != VT_EMPTY ? &answer : nullptr, &exception,
                        &argError);
    // What was made here goes, whoever called.
    for (UINT i = 0; i < params.cArgs; ++i)
    {
        VariantClear(&reversed[i]);
    }
    if (FAILED(hr))
    {
        VariantClear(&answer);
        // For DISP_E_EXCEPTION the callee filled the EXCEPINFO. Its text becomes a
        // COleDispatchException, its scode falls back to hr when zero, and its three strings are
        // freed here because the caller of Invoke owns them.
        if (hr == DISP_E_EXCEPTION)
        {
            CString description = exception.bstrDescription != nullptr ? Narrow(exception.bstrDescription)
                                                                       : CString();
            auto* e = new COleDispatchException(description, static_cast<UINT>(exception.dwHelpContext),
                                                exception.wCode);
            e->m_scError = exception.scode != 0 ? exception.scode : hr;
            e->m_sc = hr;
            if (exception.bstrSource != nullptr)
            {
                e->m_strSource = Narrow(exception.bstrSource);
            }
            SysFreeString(exception.bstrSource);
            SysFreeString(exception.bstrDescription);
            SysFreeString(exception.bstrHelpFile);
            throw e;
        }
        AfxThrowOleException(hr);
    }
    if (resultType == VT_EMPTY)
    {
        return;
    }
    // A different answer type is converted in place. For example, a VT_I2 answer becomes VT_I4
    // when VT_I4 is asked for, and a failed conversion throws DISP_E_TYPEMISMATCH.
    if (answer.vt != resultType && VariantChangeType(&answer, &answer, 0, resultType) != S_OK)
    {
        VariantClear(&answer);
        AfxThrowOleException(DISP_E_TYPEMISMATCH);
    }
    switch (resultType)
    {
        case VT_I4:
            *static_cast<LONG*>(result) = answer.lVal;
            break;
        case VT_BSTR:
            *static_cast<CString*>(result) = Narrow(answer.bstrVal);
            break;
        default:
            VariantClear(&answer);
            AfxThrowOleException(DISP_E_BADVARTYPE);
    }
    // Narrow copied the text, so the answer's string can be freed.
    VariantClear(&answer);
}

void CWnd::ControlHostDeleter::operator()(CStandInControlHost* host) const
{
    // The host is closed before it is deleted, on every path that drops it.
    host->Close();
    delete host;
}

BOOL CWnd::CreateControl(const GUID& clsid, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                         UINT id)
{
    // A braced GUID needs 39 characters with its terminator, so 64 is enough. StringFromGUID2
    // returns 0 if the buffer is too small.
    OLECHAR text[64];
    if (StringFromGUID2(clsid, text, 64) == 0)
    {
        return FALSE;
    }
    std::u16string wide(text);
    // Copying each unit into a char is exact here because GUID text is ASCII.
    std::string narrow(wide.begin(), wide.end());
    return CreateControl(narrow.c_str(), windowName, style, rect, parent, id);
}

BOOL CWnd::CreateControl(LPCTSTR classId, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    // The call is refused when the wrapper already has a window, when no class is given, or when
    // the parent has no window.
    if (m_hWnd != nullptr || classId == nullptr || parent == nullptr || parent->m_hWnd == nullptr)
    {
        return FALSE;
    }
    // The deleter closes and deletes the host on every early return. Ownership moves to
    // m_controlHost only on full success.
    std::unique_ptr<CStandInControlHost, ControlHostDeleter> host(new CStandInControlHost);
    std::u16string name = Wide(classId);
    if (FAILED(host->Create(name.c_str(), parent->m_hWnd, rect)))
    {
        return FALSE;
    }
    HWND hwnd = host->ControlWindow();
    if (hwnd == nullptr || !Attach(hwnd))
    {
        return FALSE;
    }
    ::SetWindowLongPtrA(hwnd, GWLP_ID, static_cast<LONG_PTR>(id));
    if (windowName != nullptr)
    {
        ::SetWindowTextA(hwnd, windowName);
    }
    ::ShowWindow(hwnd, (style & WS_VISIBLE) ? SW_SHOWNA : SW_HIDE);
    m_controlHost = std::move(host);
    // Only a wrapper that is fully set up is offered keys by AfxPreTranslateControlMessage.
    Controls().push_back(this);
    return TRUE;
}

void CWnd::InvokeHelper(DISPID id, WORD flags, VARTYPE resultType, void* result, const BYTE* paramInfo, ...)
{
    if (!m_controlHost)
    {
        // No control, or one that is gone: refused as the host refuses.
        AfxThrowOleException(E_UNEXPECTED);
    }
    va_list list;
    va_start(list, paramInfo);
    // va_end runs on both the normal and the throwing path, and the exception is rethrown
    // unchanged.
    try
    {
        AfxInvokeHelperV(&CallHost, m_controlHost.get(), id, flags, resultType, result, paramInfo, list);
    }
    catch (...)
    {
        va_end(list);
        throw;
    }
    va_end(list);
}

BOOL AfxPreTranslateControlMessage(HWND frame, MSG* msg)
{
    // The first UI-active control that takes the message ends the search. A null frame accepts a
    // control anywhere; otherwise the control must be a child of frame.
    for (CWnd* control : Controls())
    {
        CStandInControlHost* host = control->GetControlHost();
        if (host != nullptr && host->IsUIActive() && control->m_hWnd != nullptr &&
            (frame == nullptr || ::IsChild(frame, control->m_hWnd)) && host->PreTranslateMessage(msg))
        {
            return TRUE;
        }
    }
    return FALSE;
}

void AfxForgetControl(CWnd* wnd)
{
    auto& controls = Controls();
    // Every copy of the pointer is removed. AfxPreTranslateControlMessage dereferences each listed
    // wrapper, so a wrapper must be removed before it is destroyed.
    controls.erase(std::remove(controls.begin(), controls.end(), wnd), controls.end());
}

COleDispatchDriver::COleDispatchDriver(IDispatch* dispatch, BOOL autoRelease)
{
    AttachDispatch(dispatch, autoRelease);
}

COleDispatchDriver::~COleDispatchDriver()
{
    ReleaseDispatch();
}

void COleDispatchDriver::AttachDispatch(IDispatch* dispatch, BOOL autoRelease)
{
    // The previous interface is released first, so attaching a new one never leaks the old one.
    ReleaseDispatch();
    m_lpDispatch = dispatch;
    m_bAutoRelease = autoRelease;
}

IDispatch* COleDispatchDriver::DetachDispatch()
{
    // The reference passes to the caller without Release, and the driver is left empty.
    IDispatch* dispatch = m_lpDispatch;
    m_lpDispatch = nullptr;
    return dispatch;
}

void COleDispatchDriver::ReleaseDispatch()
{
    // Release is called only when the driver was told to own the reference. The pointer is cleared
    // either way.
    if (m_lpDispatch != nullptr && m_bAutoRelease)
    {
        m_lpDispatch->Release();
    }
    m_lpDispatch = nullptr;
}

void COleDispatchDriver::InvokeHelper(DISPID id, WORD flags, VARTYPE resultType, void* result,
                                      const BYTE* paramInfo, ...)
{
    // An empty driver is refused with E_UNEXPECTED, as the control wrapper does.
    if (m_lpDispatch == nullptr)
    {
        AfxThrowOleException(E_UNEXPECTED);
    }
    va_list list;
    va_start(list, paramInfo);
    try
    {
        AfxInvokeHelperV(&CallDispatch, m_lpDispatch, id, flags, resultType, result, paramInfo, list);
    }
    catch (...)
    {
        va_end(list);
        throw;
    }
    va_end(list);
}
