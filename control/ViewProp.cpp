/*
 * Provides the View property page. Constructing it adds the dialog template and three strings to
 * the resource module, and user edits to its three fields mark it dirty. Apply reads the fields
 * and converts the file name to a BSTR from the system code page. It then writes the name, page
 * and toolbar setting into each object the page holds that answers IKeplanX.
 */
#include "ViewProp.h"

#include <dialogs/kern_dialog.h>

#include <winnls.h>

#include <string>
#include <vector>

namespace
{

const StandInString kStrings[] = {
    {CViewProp::IDS_TITLE, "View"},
    {CViewProp::IDS_HELP_FILE, " "},
    {CViewProp::IDS_DOC_STRING, "View Properties"},
};

// The text as a BSTR, from the system code page.
BSTR BstrFromCodePage(const std::string& text)
{
    // The first call, with no buffer, only measures: for the 5 bytes of a.pdf in a single-byte
    // code page it returns 5, and the second call fills the 5 characters reserved.
    const int length =
        ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    // Empty text, or a failed measure, gives an empty BSTR rather than null, unless the allocation
    // itself fails.
    BSTR result = ::SysAllocStringLen(nullptr, static_cast<UINT>(length > 0 ? length : 0));
    if (result != nullptr && length > 0)
        ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), result, length);
    return result;
}

} // namespace

void AddViewPropResources(HMODULE module)
{
    using D = StandInDialogItem;
    StandInDialogTemplate page;
    page.style = DS_SETFONT | WS_CHILD;
    page.cx = 250;
    page.cy = 110;
    page.fontName = "MS Sans Serif";
    page.pointSize = 8;
    page.items = {
        D::Control("STATIC", "File Name", kStaticItem, SS_LEFT, 8, 10, 32, 8),
        D::Control("EDIT", "", CViewProp::kFileName, WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP, 58, 7, 161, 15),
        D::Control("STATIC", "Current Page", kStaticItem, SS_LEFT, 8, 34, 42, 8),
        D::Control("EDIT", "", CViewProp::kCurrentPage, WS_BORDER | ES_AUTOHSCROLL | ES_NUMBER | WS_TABSTOP,
                   58, 31, 55, 14),
        D::Control("BUTTON", "Toolbar Enabled", CViewProp::kToolbarEnabled, BS_AUTOCHECKBOX | WS_TABSTOP, 13,
                   57, 68, 10),
    };
    StandInAddDialog(module, MAKEINTRESOURCEA(CViewProp::IDD), std::move(page));
    StandInAddStrings(module, kStrings);
}

CViewProp::CViewProp()
{
    m_dwTitleID = IDS_TITLE;
    m_dwHelpFileID = IDS_HELP_FILE;
    m_dwDocStringID = IDS_DOC_STRING;
    AddViewPropResources(_Module.GetResourceInstance());
}

BOOL CViewProp::ProcessWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                                     DWORD mapId)
{
    if (message == WM_COMMAND)
    {
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        // Only user changes count; other edit and button notifications go on to the base page.
        if (((id == kFileName || id == kCurrentPage) && code == EN_CHANGE) ||
            (id == kToolbarEnabled && code == BN_CLICKED))
        {
            SetDirty(TRUE);
            result = 0;
            return TRUE;
        }
    }
    return IPropertyPageImpl<CViewProp>::ProcessWindowMessage(hWnd, message, wParam, lParam, result, mapId);
}

STDMETHODIMP CViewProp::Apply()
{
    BOOL isNumber = FALSE;
    const int number = static_cast<int>(GetDlgItemInt(kCurrentPage, &isNumber, TRUE));
    // A blank field reads as not a number and becomes 0, which skips put_CurrentPage below.
    const LONG page = isNumber ? number : 0;
    const LONG toolbar = IsDlgButtonChecked(kToolbarEnabled) == BST_CHECKED ? 1 : 0;
    // The whole name: a name cut short would name another file.
    std::vector<char> buffer(static_cast<size_t>(::GetWindowTextLengthA(GetDlgItem(kFileName))) + 1);
    // GetDlgItemText returns the count it copied, so the string holds the text without its
    // terminator.
    const std::string fileName(buffer.data(),
                               GetDlgItemText(kFileName, buffer.data(), static_cast<int>(buffer.size())));
    if (fileName.empty())
        return S_OK;

    BSTR name = BstrFromCodePage(fileName);
    for (ULONG i = 0; i < m_nObjects; ++i)
    {
        IKeplanX* control = nullptr;
        if (m_ppUnk[i] == nullptr ||
            FAILED(m_ppUnk[i]->QueryInterface(IID_IKeplanX, reinterpret_cast<void**>(&control))) ||
            control == nullptr)
            continue;
        // Each object gets its own copy, freed after the call, so name stays whole for the next
        // object.
        BSTR copy = ::SysAllocStringLen(name, ::SysStringLen(name));
        control->put_FileName(copy);
        ::SysFreeString(copy);
        // Put after the name, the page is the named document's: put before,
        // it would be the page of the document it replaces.
        if (page > 0)
            control->put_CurrentPage(page);
        control->put_ToolbarEnabled(toolbar);
        control->Release();
    }
    ::SysFreeString(name);
    // Marked clean only once every object has been written.
    m_bDirty = FALSE;
    return S_OK;
}
