#pragma once

// Calls that only the headless window layer has: tests use them to drive
// input, run the message queue, move the clock and read back what a window
// did (cursor, caret, beeps, sleeps, message boxes, tool tips).

#include "commctrl.h"
#include "winuser.h"

#include <string>
#include <vector>

// Destroys every window and returns all window state to that of a fresh
// process: queue, timers, clock, focus, capture, cursor, caret, key state,
// records and scripted answers. Registered classes and cursors stay.
void StandInResetUser();

// Message queue.
//
// Dispatches queued messages, paints and due timers until none is left or
// WM_QUIT is retrieved; does not move the clock. Returns the number of
// messages dispatched, or -1 when the queue did not run dry within
// maxMessages (a window that never validates keeps getting WM_PAINT).
int StandInPumpUntilIdle(int maxMessages = 10000);
// Moves the clock forward by milliseconds in steps to each timer that falls
// due on the way, pumping until idle at each step.
void StandInRunFor(DWORD milliseconds);
// Moves the clock without pumping.
void StandInAdvanceClock(DWORD milliseconds);
// Number of messages waiting in the posted queue (not counting the
// WM_PAINT and WM_TIMER messages that are made when asked for).
size_t StandInPostedCount();
// True when PostQuitMessage was called and the WM_QUIT it asked for has been
// retrieved or is pending; exitCode receives its code.
bool StandInQuitRequested(int* exitCode = nullptr);

// Threads. Each thread has its own queue; a window's messages go to the
// thread that made it, and a message sent from another thread waits there
// until that thread retrieves messages or waits for a send of its own.
// The longest GetMessageA, WaitMessage or a send to another thread waits for
// another thread, in milliseconds of real time (INFINITE, the default, until
// StandInResetUser): beyond it GetMessageA answers -1, WaitMessage FALSE and
// the send 0, each with ERROR_TIMEOUT, so that a test fails instead of
// hanging.
void StandInSetMessageWaitLimit(DWORD milliseconds);

// Input. A mouse message goes to the window with the capture, else to the
// enabled, visible window whose client area holds the point (a point on a
// window's frame or caption is dropped). Button messages set and clear the
// button key state first; the MK_* flags come from the key state. The
// message is posted; StandInPumpUntilIdle delivers it. The result is the
// window it was posted to, or NULL when it was dropped.
HWND StandInMouseEvent(UINT message, int screenX, int screenY);
// The same with a point in the client coordinates of hwnd.
HWND StandInMouseEventAt(HWND hwnd, UINT message, int clientX, int clientY);
// WM_MOUSEWHEEL with the given delta to the focus window.
HWND StandInMouseWheel(int delta, int screenX, int screenY);
// Key press and release for the focus window: sets the key state and posts
// WM_KEYDOWN or WM_KEYUP (WM_SYS* while Alt is held or for F10 and Alt).
// TranslateMessage makes WM_CHAR from a press, with a US keyboard layout.
HWND StandInKeyDown(int virtualKey);
HWND StandInKeyUp(int virtualKey);
// Posts WM_CHAR for each character to the focus window.
HWND StandInTypeText(const char* text);
// Sets the state of a key (down or up) without any message; a toggle key
// (Caps Lock, Num Lock, Scroll Lock) can also be set toggled.
void StandInSetKeyState(int virtualKey, bool down, bool toggled = false);

// Cursors.
// Registers a cursor resource of a module, by number or by name, and
// returns the cursor that LoadCursorA will then give for it.
HCURSOR StandInAddCursorResource(HMODULE module, LPCSTR name);
struct StandInCursorDescription
{
    bool system = false;      // one of the IDC_* cursors
    HMODULE module = nullptr; // module of a resource cursor
    UINT id = 0;              // IDC_* number or resource number (0 for a named one)
    std::string name;         // resource name of a named resource
};
bool StandInDescribeCursor(HCURSOR cursor, StandInCursorDescription* description);
// Number of times ShowCursor has been called with TRUE minus FALSE (0 shown).
int StandInCursorShowCount();

// Modules.
// Returns a module handle that GetModuleHandleA will find under name.
HMODULE StandInRegisterModule(LPCSTR name);

// The caret as the last Create/Set/Show/HideCaret left it.
struct StandInCaretState
{
    bool exists = false;
    HWND owner = nullptr;
    HBITMAP bitmap = nullptr;
    int width = 0;
    int height = 0;
    POINT position = {0, 0};
    int hideCount = 0; // 0 means shown
};
StandInCaretState StandInGetCaret();

// Records.
const std::vector<UINT>& StandInBeeps();
const std::vector<DWORD>& StandInSleeps();
void StandInClearRecords();

// Message boxes: answers are taken first in first out; without one waiting
// a box answers with its default button. Every box shown is recorded.
void StandInQueueMessageBoxAnswer(int answer);
struct StandInMessageBoxRecord
{
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
    int answer;
};
const std::vector<StandInMessageBoxRecord>& StandInMessageBoxes();

// Surfaces. The client area of each window is a top-down 32-bit BGRX
// surface; the pointer stays valid until the window is resized or destroyed.
struct StandInSurface
{
    void* bits = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0; // bytes per row
};
bool StandInWindowSurface(HWND hwnd, StandInSurface* surface);
// The colour at a client point as COLORREF, or CLR_INVALID outside.
COLORREF StandInWindowPixel(HWND hwnd, int x, int y);
// Writes the window's client surface as a PNG file.
bool StandInWriteWindowPng(HWND hwnd, const char* path);

// Tool tips.
struct StandInToolRecord
{
    UINT flags;
    HWND hwnd;
    UINT_PTR id;
    RECT rect;
    HINSTANCE instance;
    std::string text;
    bool textCallback; // LPSTR_TEXTCALLBACKA
    UINT textResource; // string resource number of the instance, or 0
    LPARAM lParam;
};
// The tools of a tool-tip window, in the order they were added.
std::vector<StandInToolRecord> StandInToolTipTools(HWND toolTip);
bool StandInToolTipActive(HWND toolTip);
int StandInToolTipMaxWidth(HWND toolTip);
// Messages relayed with TTM_RELAYEVENT, oldest first.
std::vector<MSG> StandInToolTipRelayed(HWND toolTip);
