#include "Keplan.h"

#include "AboutDlg.h"
#include "AppPaths.h"
#include "KeplanDoc.h"
#include "KeplanView.h"
#include "MainFrm.h"
#include "Splash.h"
#include "resource.h"

#include <objbase.h>
#include <standin.h>
#include <standin_process.h>
#include <standin_resource.h>

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#ifndef KEPLAN_COMPANY
#define KEPLAN_COMPANY "Keplan"
#endif

STANDIN_VERSION_INFO("\\VarFileInfo\\Translation=0409 04b0\n"
                     "\\StringFileInfo\\040904b0\\CompanyName=" KEPLAN_COMPANY "\n"
                     "\\StringFileInfo\\040904b0\\FileDescription=Keplan viewer\n"
                     "\\StringFileInfo\\040904b0\\FileVersion=1, 0, 0, 1\n"
                     "\\StringFileInfo\\040904b0\\ProductName=Keplan\n"
                     "\\StringFileInfo\\040904b0\\ProductVersion=1, 0, 0, 1\n");

IMPLEMENT_DYNAMIC(CKeplanApp, CWinApp)

BEGIN_MESSAGE_MAP(CKeplanApp, CWinApp)
ON_COMMAND(ID_APP_ABOUT_BOX, &CKeplanApp::OnAppAbout)
END_MESSAGE_MAP()

namespace
{

// The application title, string IDR_MAINFRAME; the program's resources are
// there from the application's making on.
LPCTSTR ApplicationTitle()
{
    AddKeplanResources(GetModuleHandleA(nullptr));
    static const CString title = []
    {
        CString text = ResourceString(IDR_MAINFRAME);
        int newline = text.Find('\n');
        return newline >= 0 ? text.Left(newline) : text;
    }();
    return title;
}

// Programs that share a registry share the control's registration: each
// holds a shared lock on this file beside the registry while it runs, and
// only the one that ends last takes the registration away, holding the lock
// alone meanwhile, so that a program starting then registers after it.
// Otherwise one program's end would take the control from under another's
// start. -1 when there is no such file; the program then registers and
// unregisters on its own, as it always did. The file is reached through
// the registry folder as the registry checked it, never made in a folder
// it refused.
int HoldRegistration()
{
    const int folder = StandInOpenRegistryFolder();
    if (folder < 0)
    {
        return -1;
    }
    const int fd = StandInOpenOwnFile(folder, "keplanx.users");
    close(folder);
    if (fd < 0)
    {
        return -1;
    }
    int locked;
    while ((locked = flock(fd, LOCK_SH)) != 0 && errno == EINTR)
    {
    }
    if (locked != 0)
    {
        close(fd);
        return -1;
    }
    return fd;
}

// Whether no other program holds the registration.
bool LastToHoldRegistration(int fd)
{
    return fd < 0 || flock(fd, LOCK_EX | LOCK_NB) == 0;
}

} // namespace

CKeplanApp::CKeplanApp() : CWinApp(ApplicationTitle()) {}

CKeplanApp* KeplanApp()
{
    CWinApp* app = AfxGetApp();
    return app != nullptr && app->IsKindOf(RUNTIME_CLASS(CKeplanApp)) ? static_cast<CKeplanApp*>(app)
                                                                      : nullptr;
}

CString CKeplanApp::IniPath()
{
    std::vector<char> program(4096);
    DWORD length = GetModuleFileNameA(nullptr, program.data(), static_cast<DWORD>(program.size()));
    if (length == 0 || length >= program.size())
    {
        return "crvdrv.ini";
    }
    CString path(program.data(), static_cast<int>(length));
    return path.Left(path.ReverseFind('/') + 1) + "crvdrv.ini";
}

bool CKeplanApp::ContainerRegister()
{
    return GetPrivateProfileIntA("KeplanX", "ContainerRegister", 0, IniPath()) != 0;
}

bool RegisterControl(bool unregister, HMODULE* keep)
{
    if (FAILED(OleInitialize(nullptr)))
    {
        AfxMessageBox("Couldn't initialize OLE");
        return false;
    }
    SetErrorMode(SEM_FAILCRITICALERRORS);
    bool done = false;
    HMODULE library = LoadLibraryExA("keplanx.ocx", nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (library == nullptr)
    {
        AfxMessageBox("Couldn't load keplanx.ocx");
    }
    else
    {
        auto entry = reinterpret_cast<HRESULT (*)()>(
            GetProcAddress(library, unregister ? "DllUnregisterServer" : "DllRegisterServer"));
        if (entry == nullptr)
        {
            AfxMessageBox("No entry point.");
        }
        else if (FAILED(entry()))
        {
            AfxMessageBox("Registering KeplanX failed.");
        }
        else
        {
            done = true;
        }
        if (done && keep != nullptr)
        {
            *keep = library;
        }
        else
        {
            FreeLibrary(library);
        }
    }
    OleUninitialize();
    return done;
}

bool CKeplanApp::HandOver()
{
    CString caption = ResourceString(IDS_SINGLE_INSTANCE) + " - " + m_pszAppName;
    CWnd* running = CWnd::FindWindow(nullptr, caption);
    if (running == nullptr)
    {
        return false;
    }
    // What the running program does not take, this one does as if none
    // ran: a name too long to hand over, a program that does not answer.
    const BOOL forward = running->SetForegroundWindow();
    if (m_commandLine.document.IsEmpty())
    {
        return forward != FALSE;
    }
    // The running program has a working directory of its own.
    CString document = AbsolutePath(m_commandLine.document);
    ATOM atom = GlobalAddAtomA(document);
    if (atom == 0)
    {
        return false;
    }
    // The receiver deletes the atom; one that went to another program by
    // name stays in this one, which ends now.
    if (running->PostMessage(WM_KEPLAN_OPEN_FILE, 0, atom))
    {
        return true;
    }
    GlobalDeleteAtom(atom);
    return false;
}

BOOL CKeplanApp::InitInstance()
{
    m_commandLine = CKeplanCommandLineInfo();
    ParseCommandLine(m_commandLine);
    if (m_commandLine.singleInstance && HandOver())
    {
        return FALSE;
    }

    // The caption's font is set up meanwhile.
    StandInPrepareFonts();

    CCommandLineInfo plain;
    ParseCommandLine(plain);
    CSplashWnd::EnableSplashScreen(plain.m_bShowSplash);

    // The control container needs COM for this thread.
    m_oleStarted = SUCCEEDED(OleInitialize(nullptr));
    AfxEnableControlContainer();

    if (ContainerRegister())
    {
        m_registrationLock = HoldRegistration();
        // Kept loaded: the view's load of the library is then no second
        // load (relocation, its own set-up) at start.
        m_registered = RegisterControl(false, &m_registeredLibrary);
    }

    SetRegistryKey(KEPLAN_COMPANY);
    GetProfileString("LastSettings", "Directory");
    LoadStdProfileSettings(4);

    AddDocTemplate(new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CKeplanDoc), RUNTIME_CLASS(CMainFrame),
                                          RUNTIME_CLASS(CKeplanView)));
    CCommandLineInfo shell;
    shell.m_nShellCommand = CCommandLineInfo::FileNew;
    if (!ProcessShellCommand(shell))
    {
        m_startFailed = true;
        return FALSE;
    }
    m_pMainWnd->ShowWindow(SW_SHOW);
    m_pMainWnd->UpdateWindow();
    return TRUE;
}

int CKeplanApp::ExitInstance()
{
    // An instance that only handed its document over registered nothing,
    // and must not take the running one's registration away.
    if (m_registered && ContainerRegister() && LastToHoldRegistration(m_registrationLock))
    {
        RegisterControl(true);
    }
    m_registered = false;
    if (m_registrationLock >= 0)
    {
        close(m_registrationLock);
        m_registrationLock = -1;
    }
    if (m_oleStarted)
    {
        OleUninitialize();
        m_oleStarted = false;
    }
    if (m_registeredLibrary != nullptr)
    {
        FreeLibrary(m_registeredLibrary);
        m_registeredLibrary = nullptr;
    }
    const int code = CWinApp::ExitInstance();
    return m_startFailed ? 1 : code;
}

BOOL CKeplanApp::PreTranslateMessage(MSG* msg)
{
    if (CSplashWnd::PreTranslateAppMessage(msg))
    {
        return TRUE;
    }
    return CWinApp::PreTranslateMessage(msg);
}

void CKeplanApp::OnAppAbout()
{
    CAboutDlg about;
    about.DoModal();
}
