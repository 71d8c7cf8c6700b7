#pragma once

// What the framework's parts share: the objects of windows and menus by
// handle, the message being handled, and the application's state.

#include "afxwin.h"

#include <map>
#include <string>

struct CWndState
{
    // Windows with objects of their own, and objects made for handles that
    // had none (freed when idle or when their window goes).
    std::map<HWND, CWnd*> permanent;
    std::map<HWND, std::unique_ptr<CWnd>> temporary;
    std::map<HMENU, std::unique_ptr<CMenu>> temporaryMenus;
    std::vector<std::unique_ptr<CWnd>> proxies;
    // The object whose window is being made: it joins its window at the
    // window's first message.
    CWnd* creating = nullptr;
    // The message the innermost handler is running for, for Default.
    MSG current = {};

    CWndState() = default;
    ~CWndState() { FreeTemporaries(*this); }
    CWndState(const CWndState&) = delete;
    CWndState& operator=(const CWndState&) = delete;

    static CWndState& Get();
    static void Attach(CWnd* wnd, HWND hwnd);
    static void Detach(CWnd* wnd);
    static void FreeTemporaries() { FreeTemporaries(Get()); }
    // Temporary objects let go of their handles before they go, so that
    // they never look the state up while it is changing.
    static void FreeTemporaries(CWndState& state);
};

// The window class of the framework's own windows.
const char* AfxWindowClass();

// Makes the file-open and help messages' box text of a string resource.
CString AfxLoadString(UINT id);

// Other programs' main frames, over a local socket: the main frame of this
// program answers on a socket named after its caption.
void AfxPublishMainFrame(HWND frame, const char* caption);
void AfxWithdrawMainFrame(HWND frame);
// Where the main frame of the given caption answers; empty when there is
// no directory of this user's for it.
std::string AfxInstanceSocketPath(const char* caption);
// The registered message that brings a frame to the front.
UINT AfxForegroundMessage();
// Reads one request of another program from the connection and acts on it
// for the frame: true when it was one the hand-over makes and the frame
// took it.
bool AfxServeInstanceRequest(int client, HWND frame);

// Offers a key message to a UI-active control inside the frame; TRUE when
// the control kept it.
BOOL AfxPreTranslateControlMessage(HWND frame, MSG* msg);
// A control's wrapper that lets its control go.
void AfxForgetControl(CWnd* wnd);
