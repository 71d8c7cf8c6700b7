/*
 * Wraps the control's dispatch interface so that each public member maps one DISPID onto one of
 * four helpers. Call, CallLong and PutLong go through MFC's InvokeHelper and drop the
 * COleException it throws, so a refused call does nothing or reads as 0. File-name members go
 * through CallFileName instead. It turns the name into a BSTR, calls the host's CallId, and turns
 * any returned BSTR back. With no host or a failed call, the result stays empty. The wrapper keeps
 * no state of its own beyond its window.
 */
#include "KeplanXWrapper.h"

#include <afxdisp.h>
#include <file_name_bstr.h>
#include <keplanx_ids.h>
#include <standin_host.h>
#include <standin_names.h>
#include <winnls.h>

#include <string>
#include <string_view>
#include <vector>

namespace
{

// File names go as the file system has them, whether UTF-8 or not
// (file_name_bstr.h): the control opens the same file.
BSTR Utf8ToBstr(LPCTSTR text)
{
    // A null text converts as an empty name, so the call still carries a string argument.
    const std::u16string wide =
        keplanx::FileNameToUtf16(StandInNameToFileSystem(text != nullptr ? text : ""));
    // The length is given explicitly, so the copy is made by size and not up to a terminator.
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

CString BstrToUtf8(BSTR text)
{
    std::string bytes;
    const UINT length = SysStringLen(text);
    // An empty BSTR, or one the conversion rejects, gives an empty CString. IsLoaded then reads
    // that as no document loaded.
    if (length == 0 || !keplanx::FileNameFromUtf16(std::u16string_view(text, length), bytes))
    {
        return CString();
    }
    return CString(StandInNameFromFileSystem(bytes));
}

// The VTS_ macros are byte strings listing argument types, and InvokeHelper takes them as const
// BYTE*. VTS_NONE is the empty list.
const BYTE* Params(const char* kinds)
{
    return reinterpret_cast<const BYTE*>(kinds);
}

} // namespace

BOOL CKeplanX::Create(LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CreateControl(CLSID_KeplanX, windowName, style, rect, parent, id);
}

// For members that take no arguments and return nothing.
void CKeplanX::Call(DISPID id, WORD flags)
{
    try
    {
        InvokeHelper(id, flags, VT_EMPTY, nullptr, Params(VTS_NONE));
    }
    catch (COleException* e)
    {
        // The exception is deleted and not rethrown, so the caller never learns the call was
        // refused.
        e->Delete();
    }
}

long CKeplanX::CallLong(DISPID id, WORD flags)
{
    LONG value = 0;
    try
    {
        InvokeHelper(id, flags, VT_I4, &value, Params(VTS_NONE));
    }
    catch (COleException* e)
    {
        e->Delete();
        // A failed call reads as 0, whatever the call left in value.
        value = 0;
    }
    return value;
}

// A property put with one VT_I4 argument and no result.
void CKeplanX::PutLong(DISPID id, long value)
{
    try
    {
        InvokeHelper(id, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, Params(VTS_I4), static_cast<LONG>(value));
    }
    catch (COleException* e)
    {
        e->Delete();
    }
}

void CKeplanX::CallFileName(DISPID id, WORD flags, LPCTSTR argument, CString* result)
{
    if (result != nullptr)
    {
        // Emptied first, so every early return below leaves the result empty.
        result->Empty();
    }
    CStandInControlHost* host = GetControlHost();
    if (host == nullptr)
    {
        // With no host, nothing is sent and the result stays empty.
        return;
    }
    std::vector<VARIANT> arguments;
    // A null argument sends no arguments at all; this is how GetFileName and GetEditableMarkupName
    // call.
    if (argument != nullptr)
    {
        VARIANT name;
        VariantInit(&name);
        name.vt = VT_BSTR;
        name.bstrVal = Utf8ToBstr(argument);
        arguments.push_back(name);
    }
    VARIANT answer;
    VariantInit(&answer);
    // The answer is asked for only when a result is wanted, so puts and plain methods pass null.
    HRESULT hr = host->CallId(id, flags, std::move(arguments), result != nullptr ? &answer : nullptr);
    // The result is taken only from a successful call that answered with a BSTR; any other type
    // leaves it empty.
    if (result != nullptr && SUCCEEDED(hr) && answer.vt == VT_BSTR)
    {
        *result = BstrToUtf8(answer.bstrVal);
    }
    // This frees a BSTR the call returned; while answer is still VT_EMPTY it does nothing.
    VariantClear(&answer);
}

CString CKeplanX::GetFileName()
{
    CString name;
    CallFileName(DISPID_KX_FILENAME, DISPATCH_PROPERTYGET, nullptr, &name);
    return name;
}

void CKeplanX::SetFileName(LPCTSTR fileName)
{
    CallFileName(DISPID_KX_FILENAME, DISPATCH_PROPERTYPUT, fileName, nullptr);
}

void CKeplanX::Reset()
{
    Call(DISPID_KX_RESET, DISPATCH_METHOD);
}

long CKeplanX::GetCurrentPage()
{
    return CallLong(DISPID_KX_CURRENTPAGE, DISPATCH_PROPERTYGET);
}

void CKeplanX::SetCurrentPage(long page)
{
    PutLong(DISPID_KX_CURRENTPAGE, page);
}

long CKeplanX::GetTotalPages()
{
    return CallLong(DISPID_KX_TOTALPAGES, DISPATCH_PROPERTYGET);
}

void CKeplanX::SetToolbarEnabled(long enabled)
{
    PutLong(DISPID_KX_TOOLBARENABLED, enabled);
}

void CKeplanX::ZoomExtents()
{
    Call(DISPID_KX_ZOOMEXTENTS, DISPATCH_METHOD);
}

void CKeplanX::ZoomIn()
{
    Call(DISPID_KX_ZOOMIN, DISPATCH_METHOD);
}

void CKeplanX::ZoomOut()
{
    Call(DISPID_KX_ZOOMOUT, DISPATCH_METHOD);
}

void CKeplanX::ZoomWidth()
{
    Call(DISPID_KX_ZOOMWIDTH, DISPATCH_METHOD);
}

void CKeplanX::RotateOrtho(long* orientation)
{
    // The value goes by reference (VTS_PI4) through a LONG copy and is written back. If the call
    // fails, the copy still holds the input, so 90 in stays 90 out.
    LONG value = static_cast<LONG>(*orientation);
    try
    {
        InvokeHelper(DISPID_KX_ROTATEORTHO, DISPATCH_METHOD, VT_EMPTY, nullptr, Params(VTS_PI4), &value);
    }
    catch (COleException* e)
    {
        e->Delete();
    }
    *orientation = value;
}

long CKeplanX::ToggleMonochrome()
{
    return CallLong(DISPID_KX_TOGGLEMONOCHROME, DISPATCH_METHOD);
}

long CKeplanX::TotalLayers()
{
    return CallLong(DISPID_KX_TOTALLAYERS, DISPATCH_METHOD);
}

long CKeplanX::TotalMarkupLayers()
{
    return CallLong(DISPID_KX_TOTALMARKUPLAYERS, DISPATCH_METHOD);
}

long CKeplanX::TotalEditableLayers()
{
    return CallLong(DISPID_KX_TOTALEDITABLELAYERS, DISPATCH_METHOD);
}

void CKeplanX::DefaultZoomTool()
{
    Call(DISPID_KX_DEFAULTZOOMTOOL, DISPATCH_METHOD);
}

void CKeplanX::NewMarkup(LPCTSTR layerName, LPCTSTR author)
{
    try
    {
        // Layer and author are not file names, so they go through InvokeHelper's own BSTR
        // conversion rather than CallFileName.
        InvokeHelper(DISPID_KX_NEWMARKUP, DISPATCH_METHOD, VT_EMPTY, nullptr, Params(VTS_BSTR VTS_BSTR),
                     layerName, author);
    }
    catch (COleException* e)
    {
        e->Delete();
    }
}

void CKeplanX::OpenMarkup(LPCTSTR fileName)
{
    CallFileName(DISPID_KX_OPENMARKUP, DISPATCH_METHOD, fileName, nullptr);
}

void CKeplanX::ViewMarkup(LPCTSTR fileName)
{
    CallFileName(DISPID_KX_VIEWMARKUP, DISPATCH_METHOD, fileName, nullptr);
}

void CKeplanX::SaveMarkup(LPCTSTR fileName)
{
    CallFileName(DISPID_KX_SAVEMARKUP, DISPATCH_METHOD, fileName, nullptr);
}

void CKeplanX::CloseMarkup(long layer)
{
    try
    {
        // The layer is narrowed to LONG to match VTS_I4.
        InvokeHelper(DISPID_KX_CLOSEMARKUP, DISPATCH_METHOD, VT_EMPTY, nullptr, Params(VTS_I4),
                     static_cast<LONG>(layer));
    }
    catch (COleException* e)
    {
        e->Delete();
    }
}

void CKeplanX::VisibleMarkupLayers()
{
    Call(DISPID_KX_VISIBLEMARKUPLAYERS, DISPATCH_METHOD);
}

void CKeplanX::EditMarkupLayers()
{
    Call(DISPID_KX_EDITMARKUPLAYERS, DISPATCH_METHOD);
}

void CKeplanX::SelectMarkups()
{
    Call(DISPID_KX_SELECTMARKUPS, DISPATCH_METHOD);
}

void CKeplanX::PrintCurrentPage()
{
    Call(DISPID_KX_PRINTCURRENTPAGE, DISPATCH_METHOD);
}

void CKeplanX::Print()
{
    Call(DISPID_KX_PRINT, DISPATCH_METHOD);
}

long CKeplanX::GetMarkupEnabled()
{
    return CallLong(DISPID_KX_MARKUPENABLED, DISPATCH_PROPERTYGET);
}

void CKeplanX::VisibleLayersDlg()
{
    Call(DISPID_KX_VISIBLELAYERSDLG, DISPATCH_METHOD);
}

CString CKeplanX::GetEditableMarkupName()
{
    CString name;
    CallFileName(DISPID_KX_GETEDITABLEMARKUPNAME, DISPATCH_METHOD, nullptr, &name);
    return name;
}

long CKeplanX::GetHybridLoadEnabled()
{
    return CallLong(DISPID_KX_HYBRIDLOADENABLED, DISPATCH_PROPERTYGET);
}

void CKeplanX::SetHybridLoadEnabled(long enabled)
{
    PutLong(DISPID_KX_HYBRIDLOADENABLED, enabled);
}

void CKeplanX::PanTool()
{
    Call(DISPID_KX_PANTOOL, DISPATCH_METHOD);
}

long CKeplanX::DocumentIsOfficeDocument()
{
    return CallLong(DISPID_KX_DOCUMENTISOFFICEDOCUMENT, DISPATCH_METHOD);
}

long CKeplanX::RedrawView()
{
    return CallLong(DISPID_KX_REDRAWVIEW, DISPATCH_METHOD);
}

COLORREF CKeplanX::GetBackColor()
{
    // The colour is read as a long and cast, so a failed read gives 0.
    return static_cast<COLORREF>(CallLong(DISPID_KX_BACKCOLOR, DISPATCH_PROPERTYGET));
}

void CKeplanX::SetBackColor(COLORREF colour)
{
    PutLong(DISPID_KX_BACKCOLOR, static_cast<long>(colour));
}
