// The application: its one object, the run loop, the command line, the
// profile in the registry and the recent-file list.

#include "mfc_p.h"

#include <standin_names.h>
#include <winreg.h>

#include <algorithm>
#include <cstring>

// Runs the single application object: the constructor records it in a file-wide pointer that the
// Afx accessors read, and AfxWinMain copies the arguments into it, calls InitApplication and then
// InitInstance, and hands control to Run. Run alternates idle work with message dispatch until
// quit, then ends in ExitInstance. Profile values live under HKEY_CURRENT_USER\Software\<registry
// key>\<app name>\<section>, and every profile read or write falls back or fails until
// SetRegistryKey has set the key. The recent-file list stores its entries through that profile and
// receives the commands in its id range through OnCmdMsg.
IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

namespace
{

// Set by the constructor and cleared only by the destructor of that same object, so a later-built
// application replaces an earlier one.
CWinApp* g_app = nullptr;
// When null, resources come from the instance handle (see AfxGetResourceHandle).
HINSTANCE g_resources = nullptr;

// Returns an open key that the caller must close, or null on any failure; create asks for full
// access, open asks for read only.
HKEY OpenSectionKey(const std::string& appKey, LPCTSTR section, bool create)
{
    std::string path = appKey + "\\" + (section != nullptr ? section : "");
    HKEY key = nullptr;
    LSTATUS status = create ? RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                              nullptr, &key, nullptr)
                            : RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key);
    return status == ERROR_SUCCESS ? key : nullptr;
}

} // namespace

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
ON_COMMAND(ID_APP_EXIT, &CWinApp::OnAppExit)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCTSTR appName)
{
    if (appName != nullptr)
    {
        m_appName = appName;
        // The C-string pointer always points into m_appName, so it is set right after each
        // assignment to keep it valid.
        m_pszAppName = m_appName.c_str();
    }
    g_app = this;
}

CWinApp::~CWinApp()
{
    // The documents and their frames go before the application.
    m_templates.clear();
    if (g_app == this)
    {
        g_app = nullptr;
    }
}

CWinApp* AfxGetApp()
{
    return g_app;
}

CWnd* AfxGetMainWnd()
{
    return g_app != nullptr ? g_app->m_pMainWnd : nullptr;
}

HINSTANCE AfxGetInstanceHandle()
{
    // Before InitApplication has set m_hInstance, this falls back to the handle of the running
    // executable.
    return g_app != nullptr && g_app->m_hInstance != nullptr ? g_app->m_hInstance : GetModuleHandleA(nullptr);
}

HINSTANCE AfxGetResourceHandle()
{
    return g_resources != nullptr ? g_resources : AfxGetInstanceHandle();
}

void AfxSetResourceHandle(HINSTANCE instance)
{
    g_resources = instance;
}

int AfxMessageBox(LPCTSTR text, UINT type, UINT)
{
    CWnd* main = AfxGetMainWnd();
    LPCTSTR caption = g_app != nullptr && g_app->m_pszAppName != nullptr ? g_app->m_pszAppName : "";
    // When the caller gave no icon, questions get a question mark and anything else gets an
    // exclamation, e.g. MB_YESNO becomes MB_YESNO|MB_ICONQUESTION and MB_OK becomes
    // MB_OK|MB_ICONEXCLAMATION.
    if ((type & MB_ICONMASK) == 0)
    {
        UINT buttons = type & MB_TYPEMASK;
        type |= buttons == MB_OKCANCEL || buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? MB_ICONQUESTION
                                                                                            : MB_ICONEXCLAMATION;
    }
    return ::MessageBoxA(main != nullptr ? main->m_hWnd : nullptr, text, caption, type);
}

int AfxMessageBox(UINT id, UINT type, UINT helpId)
{
    CString text = AfxLoadString(id);
    // A help id of -1 means "use the string id", but the overload above ignores the help id
    // anyway.
    return AfxMessageBox(text, type, helpId == static_cast<UINT>(-1) ? id : helpId);
}

BOOL AfxEnableControlContainer()
{
    return TRUE;
}

int AfxWinMain(int argc, char** argv)
{
    CWinApp* app = AfxGetApp();
    if (app == nullptr)
    {
        // No application object was constructed, so there is nothing to run.
        return -1;
    }
    // The system's strings are in its code page, the command line's names
    // as the file system has them.
    for (int i = 0; i < argc; ++i)
    {
        app->m_arguments.push_back(StandInNameFromFileSystem(argv[i]));
    }
    // When either init step fails, ExitInstance still runs, so the recent-file list is saved and
    // the profile flushed even on a failed start.
    if (!app->InitApplication() || !app->InitInstance())
    {
        if (app->m_pMainWnd != nullptr)
        {
            app->m_pMainWnd->DestroyWindow();
        }
        return app->ExitInstance();
    }
    return app->Run();
}

BOOL CWinApp::InitApplication()
{
    if (m_hInstance == nullptr)
    {
        m_hInstance = GetModuleHandleA(nullptr);
    }
    // Only the part after the last '/' becomes the exe name, e.g. "/usr/bin/editor" gives
    // "editor".
    std::string program = m_arguments.empty() ? std::string("program") : m_arguments[0];
    size_t slash = program.find_last_of('/');
    m_exeName = slash == std::string::npos ? program : program.substr(slash + 1);
    m_pszExeName = m_exeName.c_str();
    if (m_pszAppName == nullptr)
    {
        CString title = AfxLoadString(AFX_IDS_APP_TITLE);
        // The title string resource wins; with none, the exe name is the application name.
        m_appName = title.IsEmpty() ? m_exeName : title.str();
        m_pszAppName = m_appName.c_str();
    }
    if (m_pszHelpFilePath == nullptr)
    {
        m_helpPath = program;
        size_t dot = m_helpPath.find_last_of('.');
        // The extension is stripped only when the dot comes after the first character of the last
        // path part: "/opt/app.bin" becomes "/opt/app.hlp", while ".app", with no slash, has
        // npos+1 wrap to 0, so its dot at 0 is kept and the result is ".app.hlp".
        if (dot != std::string::npos && dot > m_helpPath.find_last_of('/') + 1)
        {
            m_helpPath.erase(dot);
        }
        m_helpPath += ".hlp";
        m_pszHelpFilePath = m_helpPath.c_str();
    }
    return TRUE;
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::ExitInstance()
{
    // Writes the recent-file list back before the registry flush below.
    SaveStdProfileSettings();
    // The settings of the run are one change set, written once.
    RegFlushKey(HKEY_CURRENT_USER);
    return 0;
}

BOOL CWinApp::PreTranslateMessage(MSG* msg)
{
    // The windows from the message's own up to the main frame, innermost
    // first.
    CWnd* main = m_pMainWnd;
    // A message with no window (a thread message) skips the walk and goes straight to the main
    // window below.
    for (HWND hwnd = msg->hwnd; hwnd != nullptr; hwnd = ::GetParent(hwnd))
    {
        CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
        if (wnd != nullptr && wnd->PreTranslateMessage(msg))
        {
            return TRUE;
        }
        // The main window has already had its turn as wnd on this pass, so the walk stops there
        // instead of climbing to its owner or parent.
        if (main != nullptr && hwnd == main->m_hWnd)
        {
            return FALSE;
        }
    }
    // Reached only when the chain never passed through the main window, e.g. a message for a
    // window outside it.
    return main != nullptr && main->PreTranslateMessage(msg);
}

BOOL CWinApp::OnIdle(LONG count)
{
    // Count 0, the first idle pass after real input, refreshes the control bars and asks for more
    // idle time; any later pass frees temporary window objects and ends idling.
    if (count <= 0)
    {
        CWnd* main = m_pMainWnd;
        if (main != nullptr && main->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
        {
            static_cast<CFrameWnd*>(main)->UpdateControlBars();
        }
        return TRUE;
    }
    CWndState::FreeTemporaries();
    return FALSE;
}

int CWinApp::Run()
{
    LONG idleCount = 0;
    for (;;)
    {
        MSG msg;
        // Idle work runs only while the queue is empty and stops as soon as OnIdle returns FALSE,
        // after which GetMessage blocks.
        while (!::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE))
        {
            if (!OnIdle(idleCount++))
            {
                break;
            }
        }
        BOOL got = ::GetMessageA(&msg, nullptr, 0, 0);
        // Zero means WM_QUIT was retrieved and -1 means GetMessage failed; both end the loop.
        if (got == 0 || got == -1)
        {
            break;
        }
        if (!PreTranslateMessage(&msg))
        {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
        // Paint, timer and mouse-move messages do not reset the count, so they do not trigger
        // another control-bar refresh; for example after idle counts 0 and 1, a WM_TIMER leaves
        // the count at 2 and the next idle pass only frees temporaries.
        if (msg.message != WM_PAINT && msg.message != WM_TIMER && msg.message != WM_MOUSEMOVE)
        {
            idleCount = 0;
        }
    }
    if (m_pMainWnd != nullptr)
    {
        m_pMainWnd->DestroyWindow();
    }
    return ExitInstance();
}

BOOL CWinApp::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* handlerInfo)
{
    // Ids in the recent-file range are handled here only while a list exists; otherwise they go to
    // the normal command routing.
    if (nID >= ID_FILE_MRU_FILE1 && nID <= ID_FILE_MRU_LAST && m_pRecentFileList)
    {
        if (nCode == static_cast<int>(CN_UPDATE_COMMAND_UI))
        {
            m_pRecentFileList->UpdateMenu(static_cast<CCmdUI*>(pExtra));
            return TRUE;
        }
        if (nCode == CN_COMMAND)
        {
            // With handler info the caller only asks who would handle the command, so this reports
            // the application without opening anything.
            if (handlerInfo != nullptr)
            {
                handlerInfo->pTarget = this;
                return TRUE;
            }
            return OnOpenRecentFile(nID);
        }
    }
    return CCmdTarget::OnCmdMsg(nID, nCode, pExtra, handlerInfo);
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info)
{
    // Only '-' marks a flag: every absolute path here begins with '/'.
    size_t count = m_arguments.size();
    // Argument 0 is the program itself and is skipped; the last flag passed is true only for the
    // final argument.
    for (size_t i = 1; i < count; ++i)
    {
        const std::string& argument = m_arguments[i];
        // A lone "-" is too short to be a flag and is treated as a file name.
        bool flag = argument.size() > 1 && argument[0] == '-';
        info.ParseParam(flag ? argument.c_str() + 1 : argument.c_str(), flag, i + 1 == count);
    }
}

void CCommandLineInfo::ParseParam(const TCHAR* param, BOOL flag, BOOL)
{
    if (flag)
    {
        CString name = param;
        if (name.CompareNoCase("nologo") == 0 || name.CompareNoCase("embedding") == 0 ||
            name.CompareNoCase("automation") == 0)
        {
            m_bShowSplash = FALSE;
        }
        if (name.CompareNoCase("regserver") == 0)
        {
            m_nShellCommand = AppRegister;
        }
        else if (name.CompareNoCase("unregserver") == 0)
        {
            m_nShellCommand = AppUnregister;
        }
        return;
    }
    // Only the first plain argument becomes the file name; later ones are ignored, and a register
    // or unregister request is not changed to FileOpen.
    if (m_strFileName.IsEmpty())
    {
        m_strFileName = param;
        if (m_nShellCommand == FileNew)
        {
            m_nShellCommand = FileOpen;
        }
    }
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& info)
{
    switch (info.m_nShellCommand)
    {
        case CCommandLineInfo::FileNew:
            OnFileNew();
            // Success means a document template created a main window.
            return m_pMainWnd != nullptr;
        case CCommandLineInfo::FileOpen:
            return OpenDocumentFile(info.m_strFileName) != nullptr;
        case CCommandLineInfo::FileNothing:
            return TRUE;
        default:
            // Any other shell command, such as a register or unregister request, is reported as
            // not handled.
            return FALSE;
    }
}

void CWinApp::SetRegistryKey(LPCTSTR company)
{
    m_registryKey = company != nullptr ? company : "";
    m_pszRegistryKey = m_registryKey.c_str();
}

UINT CWinApp::GetProfileInt(LPCTSTR section, LPCTSTR entry, int defaultValue)
{
    // Without SetRegistryKey or an app name, no registry access happens and the default is
    // returned.
    if (m_pszRegistryKey == nullptr || m_pszAppName == nullptr)
    {
        return static_cast<UINT>(defaultValue);
    }
    HKEY key = OpenSectionKey(std::string("Software\\") + m_pszRegistryKey + "\\" + m_pszAppName, section, false);
    if (key == nullptr)
    {
        return static_cast<UINT>(defaultValue);
    }
    DWORD value = 0;
    DWORD type = 0;
    DWORD size = sizeof value;
    LSTATUS status = RegQueryValueExA(key, entry, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    // Only a REG_DWORD value counts, and data larger than four bytes makes the query fail, so the
    // default is returned; a negative default comes back as its UINT bit pattern.
    return status == ERROR_SUCCESS && type == REG_DWORD ? value : static_cast<UINT>(defaultValue);
}

BOOL CWinApp::WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value)
{
    if (m_pszRegistryKey == nullptr || m_pszAppName == nullptr)
    {
        return FALSE;
    }
    HKEY key = OpenSectionKey(std::string("Software\\") + m_pszRegistryKey + "\\" + m_pszAppName, section, true);
    if (key == nullptr)
    {
        return FALSE;
    }
    DWORD data = static_cast<DWORD>(value);
    LSTATUS status = RegSetValueExA(key, entry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

CString CWinApp::GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR defaultValue)
{
    CString fallback = defaultValue;
    if (m_pszRegistryKey == nullptr || m_pszAppName == nullptr)
    {
        return fallback;
    }
    HKEY key = OpenSectionKey(std::string("Software\\") + m_pszRegistryKey + "\\" + m_pszAppName, section, false);
    if (key == nullptr)
    {
        return fallback;
    }
    DWORD type = 0;
    DWORD size = 0;
    CString value = fallback;
    // The first query learns the size; only REG_SZ values are read.
    if (RegQueryValueExA(key, entry, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ)
    {
        // One extra zero byte keeps the text terminated even when the stored data lacks its own
        // terminator.
        std::string data(size + 1, '\0');
        if (RegQueryValueExA(key, entry, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) ==
            ERROR_SUCCESS)
        {
            value = data.c_str();
        }
    }
    RegCloseKey(key);
    return value;
}

BOOL CWinApp::WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value)
{
    if (m_pszRegistryKey == nullptr || m_pszAppName == nullptr)
    {
        return FALSE;
    }
    std::string appKey = std::string("Software\\") + m_pszRegistryKey + "\\" + m_pszAppName;
    // A null entry removes the whole section key under the application key.
    if (entry == nullptr)
    {
        HKEY key = OpenSectionKey(appKey, nullptr, false);
        if (key == nullptr)
        {
            return FALSE;
        }
        LSTATUS status = RegDeleteKeyA(key, section);
        RegCloseKey(key);
        return status == ERROR_SUCCESS;
    }
    HKEY key = OpenSectionKey(appKey, section, true);
    if (key == nullptr)
    {
        return FALSE;
    }
    // A null value deletes the entry; otherwise the string is stored with its terminating zero
    // counted in the size.
    LSTATUS status = value == nullptr ? RegDeleteValueA(key, entry)
                                      : RegSetValueExA(key, entry, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                                       static_cast<DWORD>(strlen(value) + 1));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

void CWinApp::LoadStdProfileSettings(UINT maxRecentFiles)
{
    if (maxRecentFiles > 0)
    {
        // The list size is capped by the number of recent-file command ids, and a request of 0
        // leaves the application without a list.
        int size = static_cast<int>(std::min<UINT>(maxRecentFiles, ID_FILE_MRU_LAST - ID_FILE_MRU_FILE1 + 1));
        m_pRecentFileList = std::make_unique<CRecentFileList>("Recent File List", "File%d", size);
        m_pRecentFileList->ReadList();
    }
}

void CWinApp::SaveStdProfileSettings()
{
    if (m_pRecentFileList)
    {
        m_pRecentFileList->WriteList();
    }
}

void CWinApp::AddToRecentFileList(LPCTSTR path)
{
    if (m_pRecentFileList && path != nullptr && path[0] != '\0')
    {
        m_pRecentFileList->Add(path);
        // Each addition is saved at once instead of waiting for ExitInstance.
        m_pRecentFileList->WriteList();
    }
}

BOOL CWinApp::OnOpenRecentFile(UINT id)
{
    int index = static_cast<int>(id - ID_FILE_MRU_FILE1);
    if (!m_pRecentFileList || index < 0 || index >= m_pRecentFileList->GetCount())
    {
        return FALSE;
    }
    CString path = (*m_pRecentFileList)[index];
    // An entry that no longer opens is dropped from the list and the profile, and the command
    // still counts as handled.
    if (OpenDocumentFile(path) == nullptr)
    {
        m_pRecentFileList->Remove(index);
        m_pRecentFileList->WriteList();
    }
    return TRUE;
}

void CWinApp::AddDocTemplate(CDocTemplate* docTemplate)
{
    // The application takes ownership of the template; only the first one added is ever used
    // below.
    m_templates.emplace_back(docTemplate);
}

CDocTemplate* CWinApp::GetDocTemplate() const
{
    return m_templates.empty() ? nullptr : m_templates.front().get();
}

CDocument* CWinApp::OpenDocumentFile(LPCTSTR fileName)
{
    CDocTemplate* docTemplate = GetDocTemplate();
    return docTemplate != nullptr ? docTemplate->OpenDocumentFile(fileName) : nullptr;
}

void CWinApp::OnFileNew()
{
    if (CDocTemplate* docTemplate = GetDocTemplate())
    {
        docTemplate->OpenDocumentFile(nullptr);
    }
}

void CWinApp::OnFileOpen() {}

void CWinApp::OnAppExit()
{
    if (m_pMainWnd != nullptr)
    {
        // Closing goes through the main window's normal WM_CLOSE handling, which is what ends the
        // run loop.
        m_pMainWnd->SendMessage(WM_CLOSE);
    }
}

void CWinApp::WinHelp(DWORD_PTR data, UINT command)
{
    ::WinHelpA(m_pMainWnd != nullptr ? m_pMainWnd->m_hWnd : nullptr, m_pszHelpFilePath, command, data);
}

void CWinApp::OnHelpFinder()
{
    WinHelp(0, HELP_FINDER);
}

// ---- the recent-file list ----

CRecentFileList::CRecentFileList(LPCTSTR section, LPCTSTR entryFormat, int size)
    : m_section(section), m_entryFormat(entryFormat), m_size(std::max(size, 1))
{
}

CString CRecentFileList::operator[](int index) const
{
    // An out-of-range index gives an empty string instead of failing.
    return index >= 0 && index < GetCount() ? m_names[static_cast<size_t>(index)] : CString();
}

void CRecentFileList::Add(LPCTSTR path)
{
    CString name = path;
    // An existing copy is removed first, so a path appears once; with size 3, [a,b,c] plus b gives
    // [b,a,c], and plus d then gives [d,b,a].
    m_names.erase(std::remove(m_names.begin(), m_names.end(), name), m_names.end());
    m_names.insert(m_names.begin(), name);
    if (GetCount() > m_size)
    {
        m_names.resize(static_cast<size_t>(m_size));
    }
}

void CRecentFileList::Remove(int index)
{
    if (index >= 0 && index < GetCount())
    {
        m_names.erase(m_names.begin() + index);
    }
}

void CRecentFileList::ReadList()
{
    m_names.clear();
    CWinApp* app = AfxGetApp();
    if (app == nullptr)
    {
        return;
    }
    // Entries are named by formatting the entry pattern with 1 to m_size; empty and repeated
    // entries are skipped, so gaps close up.
    for (int i = 0; i < m_size; ++i)
    {
        CString entry;
        entry.Format(m_entryFormat, i + 1);
        CString name = app->GetProfileString(m_section, entry);
        if (!name.IsEmpty() && std::find(m_names.begin(), m_names.end(), name) == m_names.end())
        {
            m_names.push_back(name);
        }
    }
}

void CRecentFileList::WriteList()
{
    CWinApp* app = AfxGetApp();
    // Without a registry key, writing would fail for every entry, so nothing is attempted.
    if (app == nullptr || app->m_pszRegistryKey == nullptr)
    {
        return;
    }
    for (int i = 0; i < m_size; ++i)
    {
        CString entry;
        entry.Format(m_entryFormat, i + 1);
        // Slots past the current count get a null value, which deletes any stale entry left from a
        // longer list.
        app->WriteProfileString(m_section, entry, i < GetCount() ? static_cast<LPCTSTR>(m_names[static_cast<size_t>(i)]) : nullptr);
    }
}

void CRecentFileList::UpdateMenu(CCmdUI* cmdUI)
{
    CMenu* menu = cmdUI->m_pMenu;
    if (menu == nullptr)
    {
        // A command UI with no menu, such as a toolbar button, is only enabled when the list has
        // entries.
        cmdUI->Enable(GetCount() > 0);
        return;
    }
    // The list's items stand where the first of them stands.
    for (UINT id = ID_FILE_MRU_FILE1; id <= ID_FILE_MRU_LAST; ++id)
    {
        menu->DeleteMenu(id, MF_BYCOMMAND);
    }
    // The insertion point is the position of the item being updated, taken after all old list
    // items have been deleted.
    UINT position = cmdUI->m_nIndex;
    if (m_names.empty())
    {
        // An empty list shows one grayed placeholder under the first recent-file id, so the menu
        // slot survives for later updates.
        menu->InsertMenu(position, MF_BYPOSITION | MF_STRING | MF_GRAYED, ID_FILE_MRU_FILE1, "Recent File");
        cmdUI->m_nIndexMax = menu->GetMenuItemCount();
        return;
    }
    for (int i = 0; i < GetCount(); ++i)
    {
        CString text;
        // Each item gets a 1-based accelerator, e.g. the second entry shows as "&2 " followed by
        // its path.
        text.Format("&%d %s", i + 1, static_cast<LPCTSTR>(m_names[static_cast<size_t>(i)]));
        menu->InsertMenu(position + static_cast<UINT>(i), MF_BYPOSITION | MF_STRING,
                         ID_FILE_MRU_FILE1 + static_cast<UINT>(i), text);
    }
    // The caller goes on after the last of them.
    cmdUI->m_nIndex = position + static_cast<UINT>(GetCount()) - 1;
    // The item count changed, so the caller's loop bound is refreshed; with 3 names inserted at
    // position 5, m_nIndex becomes 7.
    cmdUI->m_nIndexMax = menu->GetMenuItemCount();
}
