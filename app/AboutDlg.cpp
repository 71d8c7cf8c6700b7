/*
 * Fills the About box with two version lines: the running program's, and that of keplanx.ocx when
 * that library loads. Each line is a fixed label followed by the FileVersion string of the
 * module's first version translation, appended by GetFileVersionString. The two buttons open
 * KEPLAN_WEB_SITE through the shell and help topic kSupportTopic through the application.
 */
#include "AboutDlg.h"

#include "resource.h"

#include <shellapi.h>
#include <winver.h>

#include <vector>

#ifndef KEPLAN_WEB_SITE
#define KEPLAN_WEB_SITE "https://www.example.org/keplan/"
#endif

namespace
{

// The help topic of the support pages.
constexpr DWORD kSupportTopic = 20001;

} // namespace

BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
ON_BN_CLICKED(IDC_WEB_SITE, &CAboutDlg::OnWebSite)
ON_BN_CLICKED(IDC_SUPPORT, &CAboutDlg::OnSupport)
END_MESSAGE_MAP()

bool GetFileVersionString(HMODULE module, CString& text)
{
    std::vector<char> file(4096);
    DWORD length = GetModuleFileNameA(module, file.data(), static_cast<DWORD>(file.size()));
    // GetModuleFileNameA returns the buffer size when it cuts the name short, so a length of 4096
    // or more means the path is incomplete.
    if (length == 0 || length >= file.size())
    {
        return false;
    }
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(file.data(), &handle);
    if (size == 0)
    {
        return false;
    }
    std::vector<char> block(size);
    if (!GetFileVersionInfoA(file.data(), handle, size, block.data()))
    {
        return false;
    }
    WORD* translation = nullptr;
    UINT translationSize = 0;
    if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                        &translationSize) ||
        translationSize < 2 * sizeof(WORD))
    {
        return false;
    }
    CString query;
    // With a first pair of 0x0409 and 0x04b0 the query is \StringFileInfo\040904b0\FileVersion,
    // each WORD printed as four hex digits.
    query.Format("\\StringFileInfo\\%04x%04x\\FileVersion", translation[0], translation[1]);
    char* version = nullptr;
    UINT versionSize = 0;
    if (!VerQueryValueA(block.data(), query, reinterpret_cast<void**>(&version), &versionSize) ||
        version == nullptr)
    {
        return false;
    }
    text += version;
    return true;
}

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX) {}

BOOL CAboutDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    CString program = "Keplan Container Version ";
    // The result is ignored: when no version can be read, the line shows the label alone.
    GetFileVersionString(GetModuleHandleA(nullptr), program);
    SetDlgItemText(IDC_CONTAINER_VERSION, program);
    CString control;
    if (HMODULE library = LoadLibraryA("keplanx.ocx"))
    {
        control = "KeplanX Control Version ";
        GetFileVersionString(library, control);
        FreeLibrary(library);
    }
    SetDlgItemText(IDC_CONTROL_VERSION, control);
    return TRUE;
}

void CAboutDlg::OnWebSite()
{
    ShellExecuteA(m_hWnd, "open", KEPLAN_WEB_SITE, nullptr, nullptr, SW_SHOWNORMAL);
}

void CAboutDlg::OnSupport()
{
    if (CWinApp* app = AfxGetApp())
    {
        app->WinHelp(kSupportTopic);
    }
}
