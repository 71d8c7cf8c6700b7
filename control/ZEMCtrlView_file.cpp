// The FileName road: a name put into the control becomes a local file
// fetched through the URL cache, with the companions of a hybrid drawing,
// and the view of that file.

#include "ZEMCtrlView.h"

#include "ZEMCtrlView_p.h"
#include "bstr_text.h"

#include <kern.h>
#include <paths.h>
#include <view/busy_cursor.h>
#include <view/kern_view_strings.h>

#include <urlmon.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{

constexpr size_t kNameBuffer = kMaxNameLength + 1;

// Up to four characters after the last dot of the file-name part; empty
// without one.
std::string ExtensionOf(const std::string& path)
{
    char extension[kExtBytes] = {};
    SplitPathEx(path.c_str(), nullptr, nullptr, nullptr, extension);
    if (extension[0] != '.')
        return {};
    return std::string(extension + 1).substr(0, 4);
}

bool EndsWithNoCase(const std::string& text, const char* tail)
{
    const size_t length = std::strlen(tail);
    return text.size() >= length && strcasecmp(text.c_str() + text.size() - length, tail) == 0;
}

} // namespace

HRESULT CZEMCtrlView::PutFileName(BSTR newName)
{
    CBusyCursor busy;
    std::string name;
    // Cut, a longer name would name another file.
    if (!FileNameFromBstr(newName, name))
    {
        TellUnusableName(newName);
        return S_FALSE;
    }
    if (EndsWithNoCase(name, ".mrk"))
    {
        const std::string text = ControlString(IDS_MARKUP_BY_FILENAME);
        ::MessageBoxA(nullptr, text.c_str(), kKernViewCaption, MB_ICONSTOP | MB_TASKMODAL | MB_SETFOREGROUND);
        return S_FALSE;
    }
    if (name.empty() && m_view != nullptr)
        return static_cast<IKeplanX*>(this)->Reset() == S_OK ? S_OK : E_ABORT;
    // The shown document, its markup and the property stay when the markup
    // could not be let go of.
    if (!CloseMarkupBeforeSwitch())
        return E_ABORT;
    if (strcasecmp(name.c_str(), m_localFileName.c_str()) != 0)
        SetDirty(TRUE);

    DestroyView();
    m_localFileName = name;
    SetFileNameValue(newName);
    m_extension = ExtensionOf(name);
    if (!name.empty())
    {
        char local[kNameBuffer] = {};
        std::memcpy(local, name.c_str(), name.size());
        if (SUCCEEDED(DownloadFile(local, 0)))
        {
            m_localFileName = local;
            if (strcasecmp(m_extension.c_str(), "dwg") == 0 && m_hybridLoadEnabled)
                FetchHybridCompanions();
        }
    }
    if (!::IsWindow(m_hWnd))
        FireViewChange();
    else if (!m_localFileName.empty() && !CreateView())
        return S_FALSE;
    return S_OK;
}

void CZEMCtrlView::TellUnusableName(BSTR name) const
{
    const std::string shown = TextFromBstr(name).substr(0, 60);
    const std::string text =
        "Can't open \"" + shown + "...\": the name is too long, or holds a character no file name holds.";
    ::MessageBoxA(::IsWindow(m_hWnd) ? m_hWnd : nullptr, text.c_str(), kKernViewCaption, MB_OK | MB_ICONWARNING);
}

void CZEMCtrlView::FetchHybridCompanions()
{
    std::string ini;
    CKern::GetIniPath(ini);
    for (const std::string& companion : HybridCompanionNames(ini.c_str(), m_localFileName.c_str()))
    {
        if (companion.size() > kMaxNameLength)
            continue;
        char name[kNameBuffer] = {};
        std::memcpy(name, companion.c_str(), companion.size());
        DownloadFile(name, 1);
    }
}

HRESULT CZEMCtrlView::DownloadFile(char* name, int mode)
{
    if (name == nullptr || (mode != 0 && mode != 1))
        return S_FALSE;
    char url[kNameBuffer] = {};
    if (mode == 0)
    {
        std::snprintf(url, sizeof url, "%s", name);
    }
    else
    {
        // Beside the document, as the container named it.
        std::string document;
        if (!FileNameFromBstr(m_bstrFileName, document) || document.empty())
            return S_FALSE;
        char directory[kPathBytes] = {};
        if (!MergePath(directory, document.c_str(), nullptr, nullptr, "", ""))
            return S_FALSE;
        const std::string relative = std::string(directory) + name;
        if (relative.size() > kMaxNameLength)
            return S_FALSE;
        std::memcpy(url, relative.c_str(), relative.size());
    }
    char cache[kNameBuffer] = {};
    const HRESULT hr = ::URLDownloadToCacheFileA(GetUnknown(), url, cache, sizeof cache, 0, nullptr);
    if (hr == S_OK)
        std::memcpy(name, cache, sizeof cache);
    return hr;
}
