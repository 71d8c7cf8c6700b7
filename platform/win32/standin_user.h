#pragma once

// Calls that only the headless window layer has: tests use them to drive
// input, run the message queue, move the clock and read back what a window
// did (cursor, caret, beeps, sleeps, message boxes, tool tips).

#include "commctrl.h"
#include "standin.h"
#include "winuser.h"

#include <functional>
#include <string>
#include <vector>

// Destroys every window and returns all window state to that of a fresh
// process: queue, timers, clock, focus, capture, cursor, caret, key state,
// records, scripts and scripted answers. Registered classes, cursors and
// menus stay.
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
// Whether ChangeWindowMessageFilterEx let other programs send the message
// to the window.
bool StandInMessageAllowedFromOtherPrograms(HWND hwnd, UINT message);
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
// WM_MOUSEWHEEL with the given delta to the window with the capture, else
// to the window under the point (none when it is disabled), else, with no
// window of the program there, to the focus window.
HWND StandInMouseWheel(int delta, int screenX, int screenY);
// Key press and release for the focus window: sets the key state and posts
// WM_KEYDOWN or WM_KEYUP (WM_SYS* while Alt is held or for F10 and Alt).
// TranslateMessage makes WM_CHAR from such a press with a US keyboard
// layout; from a press of the display's keyboard, what the person's own
// layout types (WM_DEADCHAR for a dead key), in the system code page.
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
// Whether the caret shows in its owner's picture now: it is made, not
// hidden, and its blinking has it on.
bool StandInCaretShows();

// Records.
const std::vector<UINT>& StandInBeeps();
const std::vector<DWORD>& StandInSleeps();
void StandInClearRecords();

// Message boxes: answers are taken first in first out; without one waiting
// a box answers with its default button, unless a person answers it (a
// display is open and no step of a step file is left to run). Every box is
// recorded.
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

// Scripts. A modal loop that the program starts (a dialog box, a common
// dialog, a menu) takes the next script queued for it and runs its steps,
// one at a time, as messages through the window's procedure once the loop
// has started; a step may name a control of the dialog by its id or any
// window by its handle. Headless, a modal dialog box or common dialog
// without a script ends as if cancelled (IDCANCEL), and one whose steps ran
// out while nothing else can arrive ends the same way; both are reported,
// as are the steps left when a dialog ended. With a display, the person
// carries on where the script ends.
struct StandInStep
{
    enum class Kind
    {
        Type,   // replaces an edit's text by typing it: each character a WM_CHAR
        Tick,   // clicks a check box or radio button
        Click,  // clicks a button (BM_CLICK)
        Select, // selects a list or combo box item as the user would, by index or text
        Escape, // the Esc key, as IsDialogMessage takes it
        Close,  // the close box
        Path,   // common file dialogs: this file name, then OK
        Font,   // the font dialog: this face, size and style, then OK
        Cancel, // common dialogs and menus: cancelled
        Fail,   // common dialogs: the dialog fails with this CommDlgExtendedError code
        Choose, // menus: this command, as if clicked
        Call,   // runs a test function on the open dialog (or the menu's owner)
        Print,  // the print dialog: these pages (all, a range or the selection) and copies, then OK
        Setup   // the print dialog: this page setup; the dialog stays open
    };
    Kind kind = Kind::Call;
    int control = 0;       // dialog item id, or the command of Choose
    HWND window = nullptr; // instead of a control id
    std::string text;      // Type, Select by text, Path, the face of Font
    int index = -1;        // Select by index
    int points = 0;        // Font
    bool bold = false;
    bool italic = false;
    DWORD error = 0; // Fail
    std::function<void(HWND)> call;
    DWORD pages = 0;    // Print: PD_ALLPAGES, PD_PAGENUMS or PD_SELECTION
    int fromPage = 0;   // Print: the range of PD_PAGENUMS
    int toPage = 0;
    int copies = 1;
    StandInPageSetup setup; // Setup
};
StandInStep StandInType(int control, std::string text);
StandInStep StandInTick(int control);
StandInStep StandInClick(int control);
StandInStep StandInSelect(int control, int index);
StandInStep StandInSelectText(int control, std::string text);
StandInStep StandInEscape();
StandInStep StandInCloseBox();
StandInStep StandInPath(std::string path);
StandInStep StandInFontChoice(std::string face, int points, bool bold = false, bool italic = false);
StandInStep StandInCancel();
StandInStep StandInFail(DWORD error);
StandInStep StandInChoose(UINT command);
StandInStep StandInCall(std::function<void(HWND)> call);
StandInStep StandInPrintAll(int copies = 1);
StandInStep StandInPrintRange(int from, int to, int copies = 1);
StandInStep StandInPrintSelection();
StandInStep StandInPrintSetup(const StandInPageSetup& setup);

// One run of a dialog template of a module (each run of the dialog takes
// the next script queued for it).
void StandInScriptDialog(HMODULE module, LPCSTR name, std::vector<StandInStep> steps);
enum class StandInCommonDialog
{
    Open,
    Save,
    Font,
    Print
};
void StandInScriptCommonDialog(StandInCommonDialog dialog, std::vector<StandInStep> steps);
// One run of a menu: TrackPopupMenu or a click on a menu bar.
void StandInScriptMenu(std::vector<StandInStep> steps);
// The next message box that no queued answer takes: shown as a window,
// headless too, and run as a dialog with these steps; its answer is the
// button they click.
void StandInScriptMessageBox(std::vector<StandInStep> steps);
// What the scripts left to report, oldest first: dialogs that ran without a
// script or ran out of steps, and steps left unused.
const std::vector<std::string>& StandInScriptReport();

// Step files. A program started with KEPLAN_SCRIPT naming a file takes
// that file's steps in place of a person. The file is read when the window
// layer first waits; each step runs where the headless main loop
// (GetMessageA) would end: nothing queued, no timer to come, no other
// thread; on a display likewise, for its clock's timers but never for its
// person, so that a run goes as it goes headless. One step a line; blank
// lines and lines starting with '#' are skipped; paths are taken from the
// working directory. "The main window" is the oldest shown top-level
// window without an owner.
//   command ID          WM_COMMAND with the command, posted to the main window
//   button ID           a click on the command's button in a shown tool bar
//                       under the main window; the button must be shown and
//                       enabled
//   drag X0 Y0 X1 Y1    the left button pressed at one point of the main
//                       window's client area, moved in four steps and
//                       released at the other, each to the window under
//                       the point (or the capture)
//   type TEXT           WM_CHAR of each character of the rest of the line
//                       to the focus window
//   key NAME            a key pressed and released in the focus window:
//                       pagedown, pageup, home, end, left, right, up, down,
//                       return, escape, tab, delete, backspace, space,
//                       insert, f1 to f24, or a virtual-key number
//   png FILE            the picture of the main window (as
//                       StandInWriteWindowPicturePng)
//   close               WM_CLOSE posted to the main window
// Steps that prepare what comes next take no turn of their own:
//   box ANSWER          the next message box's answer: ok, cancel, abort,
//                       retry, ignore, yes, no, or its number
//   path FILE           the next file dialog, open or save: this file, then OK
//   print all [copies N]
//   print selection [copies N]
//   print pages FROM-TO [copies N]
//                       the next Print dialog: these pages (FROM-TO from 1,
//                       within the document's pages) and copies (1), then OK
//   font FACE POINTS [bold] [italic]
//                       the next Font dialog: this face (its words), size
//                       and style, then OK
//   cancel file|print|font
//                       the next file dialog (open or save), Print dialog or
//                       Font dialog: cancelled
//   menu ID             the next menu: this command chosen
//   dialog ID           the next run of dialog template ID (a number or a
//                       name) of any module, with the indented lines under
//                       it as its steps: type ID TEXT, tick ID, click ID,
//                       select ID INDEX, pick ID TEXT (select by text),
//                       path FILE, fail CODE, escape, close, cancel
// A step that cannot run, a file that cannot be read or holds a line that
// is no step, a report of the scripts (a dialog or menu nobody scripted, a
// dialog left open when its steps ran out, steps it left), a program that
// ends before its last step, and what the file prepared but nothing used,
// each end the program at once with exit status 3 and the reason on its
// standard error. A message box that no box step answers takes its default
// and writes its caption and text to the standard error; the run goes on.
// On a display the person takes over once the last step has run: a dialog,
// message box or menu that the last step brought on (or that is still open
// when it ran) stays for the person, and the program goes on until the
// person ends it. Headless, the same dialog or menu is a report and ends
// the program with exit status 3, the same box takes its default, and once
// every step ran the loop ends as it would.
//
// Reads a step file's text as a run reads it, running nothing: false, and
// the first line that is no step with its reason, when the run would end
// before its first step.
bool StandInCheckStepFile(const char* text, size_t size, std::string* error);

// Menus that were tracked, with their items as they stood.
struct StandInMenuItemState
{
    std::string text;
    UINT id;
    UINT state; // MFS_* flags
    bool separator;
    bool popup;
};
struct StandInMenuRecord
{
    HMENU menu;
    std::vector<StandInMenuItemState> items;
    POINT point;
    HWND owner;
    UINT flags;
    UINT chosen; // 0 when nothing was chosen
};
const std::vector<StandInMenuRecord>& StandInTrackedMenus();

// The display: true when windows are shown on an X display (DISPLAY set,
// KEPLAN_DISPLAY not "headless", the display opened); the display's own id
// of a top-level window shown there, else 0.
bool StandInDisplayOpen();
unsigned long StandInDisplayWindow(HWND hwnd);

// Requests made of WinHelpA, oldest first; StandInClearRecords empties it.
struct StandInHelpRequest
{
    HWND hwnd;
    std::string file;
    UINT command;
    ULONG_PTR data;
};
const std::vector<StandInHelpRequest>& StandInHelpRequests();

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
// The picture of a whole window as a screen shows it: frame, caption, menu
// bar, scroll bars, client surface and the children in z-order, each
// clipped to its parent. A new 32-bit bitmap the caller deletes.
HBITMAP StandInWindowPicture(HWND hwnd);
bool StandInWriteWindowPicturePng(HWND hwnd, const char* path);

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
// The text the tip of a tool would show: its own, its string resource, or
// what its window answers to TTN_NEEDTEXTA (a string, a string resource).
std::string StandInToolTipText(HWND toolTip, HWND hwnd, UINT_PTR id);
