#pragma once

// The viewer program's application: start-up with the command line, the
// single-instance hand-over, the control's registration when crvdrv.ini
// beside the program asks for it, the settings in the registry, and the
// About box.

#include "KeplanCommandLineInfo.h"

#include <afxwin.h>

class CKeplanApp : public CWinApp
{
    DECLARE_DYNAMIC(CKeplanApp)
public:
    CKeplanApp();

    BOOL InitInstance() override;
    int ExitInstance() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    const CKeplanCommandLineInfo& CommandLine() const { return m_commandLine; }
    bool SingleInstance() const { return m_commandLine.singleInstance; }

    // The program's crvdrv.ini: beside the program file.
    static CString IniPath();
    // Whether crvdrv.ini asks the program to register the control at start
    // and unregister it at exit.
    static bool ContainerRegister();

    afx_msg void OnAppAbout();

private:
    // Hands the document to a running single instance; true when one took
    // it.
    bool HandOver();

    CKeplanCommandLineInfo m_commandLine;
    bool m_oleStarted = false;
    bool m_registered = false;
    // The first window and document could not be made: the program ends
    // with a failure.
    bool m_startFailed = false;
    int m_registrationLock = -1; // see HoldRegistration
    // The control's library as its registration left it loaded, so that
    // the view's load of it finds it there; freed at the end.
    HMODULE m_registeredLibrary = nullptr;

    DECLARE_MESSAGE_MAP()
};

// The application as the program's own, or null.
CKeplanApp* KeplanApp();

// Registers the control's library ("keplanx.ocx") or unregisters it;
// failures are told in message boxes. True when the library's entry point
// succeeded. With `keep`, a library that registered stays loaded and its
// handle is put there, for the caller to free.
bool RegisterControl(bool unregister, HMODULE* keep = nullptr);
