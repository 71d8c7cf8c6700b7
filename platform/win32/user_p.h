#pragma once

// State of the headless window layer, shared by its source files.

#include "standin_resource.h"
#include "standin_user.h"
#include "winuser.h"

#include <bitset>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace win32user
{

// The one lock of the window layer. Every call into the layer holds it;
// window procedures, timer procedures and every other callback run with it
// released, so that a procedure may block (on a send to another thread, in
// a modal loop) without holding up the other threads. It may be taken again
// by its holder.
class Locked
{
public:
    Locked();
    ~Locked();
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

// Gives the lock up entirely for the life of the object, however deep the
// calling thread holds it, and takes it back as deep as before.
class Unlocked
{
public:
    Unlocked();
    ~Unlocked();
    Unlocked(const Unlocked&) = delete;
    Unlocked& operator=(const Unlocked&) = delete;

private:
    int m_depth = 0;
};

// Calls a window procedure with the lock given up.
LRESULT CallWindow(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

struct ThreadQueue;

// What the display reports of a top-level window, turned into input on the
// window's own thread as the test calls of standin_user.h would make it.
struct DisplayEvent
{
    enum class Kind
    {
        Mouse, // a mouse message at a screen point
        Wheel,
        Key,
        Place, // the person moved or resized the window
        Close, // the window manager's close button
        Keys,     // the keys held down as the keyboard came to the window
        Focus,    // the display gave the window the keyboard
        Unfocused // the keyboard went from the window to one not of the program
    };
    Kind kind = Kind::Mouse;
    HWND window = nullptr;
    UINT message = 0; // Mouse
    int x = 0;        // Mouse, Wheel, Place: screen
    int y = 0;
    int width = 0; // Place
    int height = 0;
    int delta = 0; // Wheel
    int key = 0;   // Key: virtual key
    int scanCode = 0;
    bool down = false;
    // Key, a press: what the person's keyboard layout types with it, in the
    // system code page; a dead key's own character when dead.
    std::string characters;
    bool dead = false;
    std::bitset<256> held; // Keys: by virtual key
};

// A message sent to a window of another thread, waiting for that thread.
struct SentMessage
{
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    LRESULT result = 0;
    bool done = false;
    bool abandoned = false; // the sender stopped waiting
    ThreadQueue* sender = nullptr;
};

// The message queue of one thread: what was posted to its windows or to
// itself, the input for its windows, and what other threads sent and wait
// for. A thread's queue is made at its first call into the window layer (or
// when CreateThread starts it) and ends with the thread.
struct ThreadQueue
{
    std::deque<MSG> posted;
    std::deque<MSG> input; // mouse and keyboard, retrieved after the posted messages
    std::deque<std::shared_ptr<SentMessage>> sent;
    bool quitPending = false;
    bool quitRetrieved = false;
    int quitCode = 0;
    DWORD lastMessageTime = 0;
    POINT lastMessagePos = {0, 0};
    bool ended = false;
    std::deque<DisplayEvent> displayEvents;

    // Waking: a counter under the lock's own mutex, so that a wake between
    // a look at the queue and the wait is never lost.
    std::condition_variable wake;
    uint64_t wakeups = 0;
};

ThreadQueue& CurrentQueue();
void Wake(ThreadQueue& queue);
void WakeAll();
enum class WaitResult
{
    Woken,
    Deadline,
    Limit // longer than StandInSetMessageWaitLimit allows
};
// Waits, with the lock given up, until the queue is woken or the real-time
// deadline (milliseconds of RealTime(), 0 for none) passes.
WaitResult WaitForWake(ThreadQueue& queue, uint64_t deadline);
// Waits for what may come to the thread next: a timer, the person, another
// thread. Headless, a due timer only moves the virtual clock, and only when
// advanceClock is set: a modal loop whose script ran out ends instead of
// running timers for ever.
enum class Waited
{
    Again,   // look at the queue again
    Nothing, // nothing can ever arrive
    Limit    // the wait went beyond the limit of StandInSetMessageWaitLimit
};
Waited WaitForInput(ThreadQueue& self, HWND hwnd, UINT filterMin, UINT filterMax, bool advanceClock);
// Runs the messages other threads sent to this one; true when there were any.
bool ServeSentMessages(ThreadQueue& queue);
// Whether a thread other than the caller's could still post or send.
bool OtherThreadsAlive(const ThreadQueue& self);
// Milliseconds of a steady clock.
uint64_t RealTime();

// A set of pixels as a list of rectangles that may overlap; enough for
// update regions, which are only grown, cut, bounded and tested for empty.
class UpdateRegion
{
public:
    void Add(const RECT& rect);
    void Subtract(const RECT& rect);
    void Intersect(const RECT& rect);
    void Offset(int dx, int dy);
    void Clear() { m_rects.clear(); }
    bool Empty() const { return m_rects.empty(); }
    RECT Bounds() const;
    const std::vector<RECT>& Rects() const { return m_rects; }

private:
    std::vector<RECT> m_rects;
};

// The pixels of a client area: a top-down 32-bit DIB section.
struct Surface
{
    HBITMAP bitmap = nullptr;
    void* bits = nullptr;
    int width = 0;
    int height = 0;
    Surface() = default;
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    ~Surface();
};

// A device context handed out for a window. It keeps its surface alive, so
// that a context still held after its window was destroyed stays usable
// until it is released.
struct WindowDC
{
    HWND hwnd = nullptr;
    std::shared_ptr<Surface> surface;
    HGDIOBJ defaultBitmap = nullptr;
    HRGN clip = nullptr; // given to GetDCEx, deleted on release
    bool own = false;    // CS_OWNDC: released only with the window
    bool paint = false;  // made by BeginPaint
    bool caretHidden = false;
};

struct WindowClass
{
    std::string name;
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int classExtra = 0;
    int windowExtra = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HICON iconSmall = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    LPCSTR menuName = nullptr;
    std::vector<BYTE> extra;
};

// A window's standard scroll bar (SB_HORZ or SB_VERT).
struct ScrollBarState
{
    int min = 0;
    int max = 100;
    UINT page = 0;
    int pos = 0;
    int trackPos = 0;
    UINT disabled = 0; // ESB_DISABLE_LTUP and ESB_DISABLE_RTDN
};

// What a control keeps beside its window.
struct ControlData
{
    virtual ~ControlData() = default;
};

struct Window
{
    HWND handle = nullptr;
    ThreadQueue* thread = nullptr; // the thread that made it; none for the desktop
    WindowClass* windowClass = nullptr;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND parent = nullptr; // the desktop for a top-level window
    HWND owner = nullptr;
    std::vector<HWND> children; // top of the z-order first
    RECT rect = {0, 0, 0, 0};   // window rectangle in the parent's client coordinates
    RECT frame = {0, 0, 0, 0};  // widths of the non-client parts: left, top, right, bottom
    LONG_PTR id = 0;
    LONG_PTR userData = 0;
    HINSTANCE instance = nullptr;
    HMENU menu = nullptr;
    std::string text;
    std::vector<BYTE> extra;
    std::vector<UINT> allowedFromOtherPrograms; // ChangeWindowMessageFilterEx
    bool destroying = false;
    bool destroyed = false;

    UpdateRegion update;
    bool erasePending = false;
    int painting = 0;

    // The client area's pixels, none while it is empty. Made when first
    // needed after a resize (see WindowSurface): a window laid out several
    // times before it is drawn makes one surface, not one per size.
    mutable std::shared_ptr<Surface> surface;
    mutable bool surfaceStale = false; // the client area was resized since
    mutable int pendingWidth = 0;      // its size at the last resize
    mutable int pendingHeight = 0;
    mutable int keptWidth = 0; // what the new surface keeps of the old one,
    mutable int keptHeight = 0; // from the top left
    // A part of the client area that shows what lies below the window, as
    // the inside of a group box does: the picture leaves it out and the
    // mouse passes through it.
    RECT hollow = {0, 0, 0, 0};
    HDC ownDC = nullptr;              // CS_OWNDC

    ScrollBarState scroll[2]; // SB_HORZ, SB_VERT

    HFONT font = nullptr; // WM_SETFONT
    std::unique_ptr<ControlData> control;

    // Of a top-level window: the window of its tree that last had the
    // keyboard focus, which gets it back when the window is activated again.
    HWND lastFocus = nullptr;
    // Of a maximised window: its rectangle before, which a restore gives back.
    RECT restored = {0, 0, 0, 0};
    // Of a top-level window: the letters of its menus and controls are
    // underlined, since the keyboard worked them (Alt, F10).
    bool keyboardCues = false;

    RECT ClientRect() const;
    int ClientWidth() const;
    int ClientHeight() const;
};

struct Timer
{
    ThreadQueue* thread = nullptr; // the thread its WM_TIMER goes to
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    UINT elapse = 0;
    TIMERPROC proc = nullptr;
    uint64_t due = 0;
};

struct Cursor
{
    StandInCursorDescription description;
};

struct ToolTipState
{
    std::vector<StandInToolRecord> tools;
    bool active = true;
    int maxWidth = -1;
    std::vector<MSG> relayed;
    DWORD delays[4] = {0, 0, 0, 0};
};

// Menus.
struct MenuItem
{
    UINT type = MFT_STRING; // MFT_*
    UINT state = 0;         // MFS_*
    UINT id = 0;
    HMENU sub = nullptr;
    std::string text;
    ULONG_PTR data = 0;
};
struct Menu
{
    std::vector<MenuItem> items;
    bool bar = false; // made by CreateMenu or as the top of a loaded menu
    int hot = -1;     // of a bar: the title selected or dropped, none for -1
};
Menu* FindMenu(HMENU menu);

// Scripts (user_script.cpp).
using ScriptSteps = std::deque<StandInStep>;
bool TakeDialogScript(HMODULE module, LPCSTR name, ScriptSteps* steps);
bool TakeCommonDialogScript(StandInCommonDialog dialog, ScriptSteps* steps);
bool TakeMenuScript(ScriptSteps* steps);
bool TakeMessageBoxScript(ScriptSteps* steps);
void ReportScript(const std::string& line);
// A name for a resource in reports: "#233" or "NAME".
std::string ResourceName(LPCSTR name);

// Step files (user_steps.cpp). KEPLAN_SCRIPT names a file of steps that
// drive the program; it is read at the first call of these. While its
// steps last, no prompt waits for a person, even on a display: what is not
// scripted is reported, and a report ends the program.
bool StepsPending();
// At an idle point of the main loop: runs the next step; false when none
// is left (the file is then done, and a display's person carries on).
bool RunNextStep();
// The main loop got WM_QUIT: steps left unrun end the program non-zero.
void StepsAtQuit();
// Ends the program non-zero with the reason while steps are pending.
void FailSteps(const std::string& why);
// Whether a person answers what the program asks (a dialog without a
// script, a message box, a menu): a display is open and no step of a step
// file is left to run, though what the file prepared may still wait.
bool PersonAnswers();

struct State
{
    std::map<HWND, std::unique_ptr<Window>> windows;
    std::vector<std::unique_ptr<Window>> destroyedWindows;
    HWND desktop = nullptr;
    uintptr_t nextHandle = 0x10000;

    std::vector<std::unique_ptr<WindowClass>> classes;
    ATOM nextAtom = 0xC000;

    std::vector<std::unique_ptr<ThreadQueue>> queues;
    DWORD waitLimit = 0xFFFFFFFF; // INFINITE

    std::vector<Timer> timers;
    UINT_PTR nextThreadTimer = 1;
    uint64_t clock = 1000; // milliseconds; GetTickCount shows its low 32 bits

    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;
    POINT cursorPos = {0, 0};
    HCURSOR cursor = nullptr;
    bool cursorSet = false; // before the first SetCursor the cursor is the arrow
    int cursorShowCount = 0;
    std::vector<std::unique_ptr<Cursor>> cursors;
    std::map<std::pair<HMODULE, std::string>, HCURSOR> cursorResources;

    StandInCaretState caret;
    uint64_t caretBlinkStart = 0; // the clock when it last showed or moved

    BYTE keys[256] = {};
    // The last press of the display's keyboard and what the person's layout
    // typed with it, for TranslateMessage to make its characters from.
    struct Typed
    {
        HWND hwnd = nullptr;
        WPARAM key = 0;
        LPARAM lParam = 0;
        std::string characters;
        bool dead = false;
    } typed;

    // For double clicks: the last button press.
    HWND lastClickWindow = nullptr;
    UINT lastClickMessage = 0;
    uint64_t lastClickTime = 0;
    POINT lastClickPos = {0, 0};
    LRESULT lastClickHit = HTCLIENT; // the part of the window pressed

    std::vector<UINT> beeps;
    std::vector<DWORD> sleeps;
    std::deque<int> messageBoxAnswers;
    std::vector<StandInMessageBoxRecord> messageBoxes;
    std::vector<StandInHelpRequest> helpRequests;

    std::map<HDC, WindowDC> dcs;
    HBRUSH sysColorBrushes[31] = {};

    std::map<HWND, ToolTipState> toolTips;

    // The scroll bar being dragged or pressed, if any.
    HWND scrollTracking = nullptr;
    int scrollTrackBar = 0;
    int scrollTrackPart = -1;
    int scrollTrackGrab = 0; // pointer offset into the thumb

    HFONT captionFont = nullptr;

    std::map<HMENU, std::unique_ptr<Menu>> menus;
    std::map<HACCEL, std::vector<ACCEL>> accelerators;
    std::vector<StandInMenuRecord> trackedMenus;
    // Alt or F10 went down with nothing since (no other key, no press of a
    // button, no change of focus): its release selects the menu bar.
    bool menuKeyAlone = false;

    std::map<std::pair<HMODULE, std::string>, std::deque<ScriptSteps>> dialogScripts;
    std::map<StandInCommonDialog, std::deque<ScriptSteps>> commonDialogScripts;
    std::deque<ScriptSteps> menuScripts;
    std::deque<ScriptSteps> messageBoxScripts;
    std::vector<std::string> scriptReport;
    // From a step file: scripts of a dialog template of any module, and
    // file names for the next file dialog, open or save.
    std::map<std::string, std::deque<ScriptSteps>> stepDialogScripts;
    std::deque<ScriptSteps> fileDialogScripts;
};

State& Global();

Window* Find(HWND hwnd);          // a live window, not the desktop
Window* FindOrDesktop(HWND hwnd); // NULL means the desktop too
Window& Desktop();
bool IsDesktop(const Window& window);

POINT ClientOriginOnScreen(const Window& window);
RECT FrameFor(DWORD style, DWORD exStyle);
// Widths of the non-client parts: frame, caption, menu bar, scroll bars.
RECT WindowFrame(const Window& window);

// The non-client parts of a window in its own coordinates (0, 0 at the top
// left of its window rectangle); empty rectangles for parts it lacks.
struct NonClientLayout
{
    RECT caption;
    RECT closeBox;
    RECT menuBar;
    RECT bars[2]; // SB_HORZ, SB_VERT
    RECT sizeBox;
    RECT client;
};
NonClientLayout LayoutNonClient(const Window& window);
LRESULT NonClientHitTest(const Window& window, POINT screen);
// Draws the frame, caption, menu bar and scroll bars; the origin of hdc is
// the top left of the window rectangle.
void PaintNonClient(const Window& window, HDC hdc);
// Draws a window whole (non-client parts, client surface, children) with
// its top left at origin; WindowPicture makes a bitmap of it.
void ComposeWindow(const Window& window, HDC hdc, POINT origin);
HBITMAP WindowPicture(const Window& window);
// Moving (edge 0) or sizing (a WMSZ_* edge) a top-level window from a press
// of the left button at a screen point, until it is released
// (user_sizemove.cpp); and the sizes a window may take, as WM_GETMINMAXINFO
// answers.
void MoveOrSize(HWND hwnd, int edge, POINT start);
MINMAXINFO MinMaxInfo(HWND hwnd);
// Scroll-bar tracking, started by a press on a bar. While it lasts the
// mouse messages of the window go to the tracking, not to its procedure.
void StartScrollTracking(HWND hwnd, int bar, POINT screen);
bool TrackScrollMessage(const MSG& msg);

// Controls (user_control.cpp and one source per control).
void RegisterSystemClasses();
template <class T>
T* ControlOf(HWND hwnd)
{
    Window* window = Find(hwnd);
    return window ? dynamic_cast<T*>(window->control.get()) : nullptr;
}
// A control's state, made with its window (at WM_NCCREATE); null while
// there is none, and for WM_NCCREATE itself, which the procedure leaves to
// the default one.
template <class T>
T* ControlState(HWND hwnd, UINT message)
{
    if (message == WM_NCCREATE)
    {
        if (Window* window = Find(hwnd); window != nullptr && !window->control)
        {
            window->control = std::make_unique<T>();
        }
        return nullptr;
    }
    return ControlOf<T>(hwnd);
}
// A control's WM_COMMAND notification to its parent.
void Notify(HWND control, UINT code);
// The font a control draws with: its WM_SETFONT font, else the system font.
HFONT ControlFont(HWND control);
// The height of a line of that font, at least a pixel.
int ControlLineHeight(HWND control);
// The brush a control's parent gives for WM_CTLCOLOR*, with the colours it
// set in hdc.
HBRUSH ControlBrush(HWND control, HDC hdc, UINT message);
// The base units of a font (average width, height), as dialogs measure.
SIZE BaseUnits(HFONT font);
// The WNDPROC of each standard class.
LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ListBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ComboBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// An item of a list box or of a combo box's list.
struct ListItem
{
    std::string text;
    ULONG_PTR data = 0;
    bool selected = false;
};
// Adds an item at a place (-2: its sorted place when sorted, else the end)
// and keeps the current item the same; its index, or -1 for a place beyond
// the end.
int InsertItem(std::vector<ListItem>& items, INT_PTR at, const char* text, bool sorted, int* current);
// Where a new item goes among items kept sorted without regard to case.
size_t SortedPlace(const std::vector<ListItem>& items, const std::string& text);
// The first item after start (round from the end to the start) that begins
// with text, or that is text; -1 (LB_ERR, CB_ERR) for none.
int FindItem(const std::vector<ListItem>& items, WPARAM start, const char* text, bool exact);
// A user's pick of a list box item (a click, a script): selects as the style
// says and notifies.
void ListBoxPick(HWND hwnd, int index);
void ComboBoxPick(HWND hwnd, int index);

// The common controls' classes, registered by InitCommonControls.
void RegisterToolBarClass();

// Dialogs (user_dialog.cpp).
struct DialogData : ControlData
{
    HFONT font = nullptr;
    bool ownFont = false;
    SIZE units = {4, 8}; // base units of the font
    bool modal = false;
    bool ended = false;
    INT_PTR result = 0;
    HWND focus = nullptr;
    UINT defaultId = IDOK;
    std::string name; // for reports: "dialog #233"
    bool scripted = false;
    bool stepPosted = false;
    ScriptSteps steps;
    // Common dialogs take their own steps (a path, a font, ...) here first.
    std::function<bool(HWND, const StandInStep&)> commonStep;
    void* commonState = nullptr;
};
// A dialog window from a template, with the script to run (none: null).
HWND CreateDialogFromTemplate(HINSTANCE instance, const StandInDialogTemplate& dialog,
                              const std::string& name, HWND owner, DLGPROC proc, LPARAM param, bool modal,
                              ScriptSteps* steps);
// The steps every common dialog takes: Cancel, and Fail with its error.
bool CommonDialogStep(HWND dialog, const StandInStep& step, DWORD* error);
// A value of a dialog's field refused: the message (the dialog's title its
// caption), then the field has the focus with its whole text selected.
void RefuseField(HWND dialog, int field, const std::string& text);
// A message box as a modal dialog; with steps, a scripted one (headless
// too). 0 when it could not be made.
int ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type,
                   ScriptSteps* steps = nullptr);
// Disables the owner, runs the dialog's loop, enables the owner again and
// destroys the dialog; its result.
INT_PTR RunDialogBox(HWND dialog, HWND owner);
// The focus went to a control of the dialog (or left it: null or another
// window): the default button's frame is on that control when it is a
// push button, else back on the dialog's default button.
void DefaultButtonFollowsFocus(HWND dialog, HWND focus);

// The display (user_display.cpp). It is chosen once, at the first call
// into the window layer: X11 when DISPLAY names one that opens and
// KEPLAN_DISPLAY is not "headless"; else none. With a display the clock is
// real and loops wait for the person.
bool DisplayActive();
// Whether the thread shows a window the person can act on.
bool ShowsWindows(const ThreadQueue& self);
// Shows the thread's top-level windows as they now look, then waits until
// woken or the real-time deadline (0: none).
WaitResult WaitForDisplay(ThreadQueue& self, uint64_t deadline = 0);
// From any thread holding the lock: an event for its window's thread.
void PostDisplayEvent(const DisplayEvent& event);
// With a display, shows the thread's windows when they were last shown a
// while ago; PeekMessage calls it when it finds nothing but a timer.
void PresentBusyDisplay(ThreadQueue& self);
// Turns the thread's display events into input until some input is queued.
void TranslateDisplayEvents(ThreadQueue& self);
// Real time of the clock Now() shows, as a deadline of WaitForWake.
uint64_t RealDeadline(uint64_t due);

// Menus (user_menu*.cpp).
int MenuBarHeight(HWND hwnd);
void PaintMenuBar(HMENU menu, HDC hdc, const RECT& bar, bool active);
void MenuBarClick(HWND hwnd, POINT screen);
// What DefWindowProc does with keys for the menu bar: Alt alone and F10
// select it, Alt and a letter drop the menu of that letter (through
// WM_SYSCOMMAND SC_KEYMENU); KeyMenu works the bar of the window's
// top-level window from the keyboard, from the title of a letter (0: the
// bar alone).
void MenuKeys(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void KeyMenu(HWND hwnd, LPARAM letter);
// A press of a button taken from the queue, or a change of focus or of the
// active window, while Alt or F10 is down: its release leaves the bar be
// (Alt and a drag in a view is the view's own).
void InterruptMenuKey();
// The letters and their underlines (user_keyboard_cues.cpp).
// The letter that chooses a menu item or a dialog's control by the
// keyboard: the one after a single '&' of its text (up to a tab), in lower
// case; 0 for none.
int Mnemonic(const std::string& text);
// Whether the letters of a window's tree are underlined (DT_HIDEPREFIX
// where not), and WM_QUERYUISTATE and WM_CHANGEUISTATE for them.
bool KeyboardCues(HWND hwnd);
LRESULT KeyboardCueState(HWND hwnd, UINT message, WPARAM wParam);
bool Visible(const Window& window); // itself and every ancestor
bool Enabled(const Window& window);
HWND HitTest(POINT screen, bool* inClient);

// Painting.
// The header of a top-down 32-bit DIB of that size.
BITMAPINFO TopDownInfo(int width, int height);
void ResizeSurface(Window& window);
// The window's surface, made now when the client area was resized since:
// the old pixels it keeps are those every size on the way kept.
const std::shared_ptr<Surface>& WindowSurface(const Window& window);
void FreeSurface(Window& window);
// Which children an invalidation reaches: none, those of parents without
// WS_CLIPCHILDREN (the rule of InvalidateRect), or all.
enum class Children
{
    None,
    Unclipped,
    All
};
void InvalidateClient(Window& window, const RECT* rect, bool erase, Children children);
void ValidateClient(Window& window, const RECT* rect);
void ReleaseOrphanDCs(); // contexts of destroyed windows that were never released

// Messages. A window's messages go to the queue of its thread; null goes
// to the caller's. False when that thread has ended.
bool PostRaw(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
bool PostInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void DropMessagesFor(HWND hwnd);
void KillTimersOf(HWND hwnd);
ThreadQueue* QueueOf(HWND hwnd); // the caller's for null
// Destroys a window whichever thread made it.
BOOL Destroy(HWND hwnd);
// The clock GetTickCount shows.
uint64_t Now();

// Tool tips.
void RelayToSubclassingToolTips(const MSG& msg);

// The caret (user_caret.cpp). DrawCaret inverts it over the picture of a
// window that owns it while it shows (made, not hidden, its blinking on),
// client being where the client area's top left lies in hdc.
void DrawCaret(const Window& window, HDC hdc, POINT client);
// The real time of the caret's next blink while it shows in a window of
// the thread, for the display to show it again; 0 for none.
uint64_t NextCaretBlink(const ThreadQueue& self);
// The keyboard focus left a window, or the window went: a caret it still
// owns goes with it.
void CaretLeavesWith(HWND focus);
void ResetCaret();

// Input state that a destroyed window leaves.
void ForgetWindowInput(HWND hwnd);
// The keyboard came back from another program's window (or a window
// manager's grab) with these keys held: a key thought down that is not was
// let go where this program never heard of it. It is up now, without a
// message, and an Alt or F10 pressed before selects no bar.
void KeysHeldOnReturn(const std::bitset<256>& held);
// A key of the display's keyboard went down or up, as StandInKeyDown and
// StandInKeyUp have it, with its scan code and what the press typed.
void DisplayKey(const DisplayEvent& event);
// The keyboard went from the program's windows to another program's (or
// to none): its active window is active no more, as on Windows when
// another program comes forward. Menu mode ends
// (an open menu closes, a capture is cancelled), the window is told
// (WM_NCACTIVATE, WM_ACTIVATE with WA_INACTIVE, WM_KILLFOCUS to the focus)
// and its caption is drawn inactive.
void LeaveForeground();
// Before a window is destroyed: a focus inside it goes to its top-level
// window, and the activation of a top-level window to its owner.
void HandOverInput(HWND hwnd);

} // namespace win32user
