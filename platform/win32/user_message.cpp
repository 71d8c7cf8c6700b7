// The message queue, timers and the virtual clock.

#include "gdi_surface_p.h"
#include "user_p.h"
#include "winbase.h"
#include "winerror.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <thread>
#include <utility>
#include <cctype>

namespace win32user
{

namespace
{

constexpr UINT kMinimumElapse = 10;
constexpr UINT kMaximumElapse = 0x7FFFFFFF;
// A filter of this value matches only messages posted to the thread, with no window.
const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(-1);

bool WindowMatches(HWND hwnd, HWND filter)
{
    if (filter == nullptr)
    {
        return true;
    }
    if (filter == kThreadMessagesOnly)
    {
        return hwnd == nullptr;
    }
    // Otherwise the window itself matches, or any window IsChild reports under it.
    return hwnd == filter || IsChild(filter, hwnd);
}

bool RangeMatches(UINT message, UINT filterMin, UINT filterMax)
{
    // 0 and 0 match every message. Example: a filter of WM_KEYFIRST to WM_KEYLAST leaves out
    // WM_PAINT and WM_TIMER.
    return (filterMin == 0 && filterMax == 0) || (message >= filterMin && message <= filterMax);
}

void Stamp(MSG& msg)
{
    msg.time = static_cast<DWORD>(Now());
    // Stamped with the clock Now gives and the cursor position of the shared state.
    msg.pt = Global().cursorPos;
}

// A window of the thread waiting for WM_PAINT, parents before their
// children.
HWND FindPainting(const Window& parent, HWND filter, const ThreadQueue& thread)
{
    // Depth first, so a parent waiting to paint is found before its children. A hidden window's
    // children are skipped; a parent of another thread, or with nothing to paint, is still
    // searched below.
    for (HWND hwnd : parent.children)
    {
        Window* window = Find(hwnd);
        if (window == nullptr || !(window->style & WS_VISIBLE))
        {
            continue;
        }
        if (!window->update.Empty() && window->thread == &thread && WindowMatches(hwnd, filter))
        {
            return hwnd;
        }
        if (HWND child = FindPainting(*window, filter, thread))
        {
            return child;
        }
    }
    return nullptr;
}

Timer* NextTimer(HWND filter, bool dueOnly, const ThreadQueue& thread)
{
    State& state = Global();
    Timer* best = nullptr;
    uint64_t now = Now();
    for (Timer& timer : state.timers)
    {
        // Only the thread's own timers under the filter count; with dueOnly, a timer due after now
        // is skipped.
        if (timer.thread != &thread || !WindowMatches(timer.hwnd, filter) || (dueOnly && timer.due > now))
        {
            continue;
        }
        // The earliest due wins; on equal times the one found first.
        if (best == nullptr || timer.due < best->due)
        {
            best = &timer;
        }
    }
    return best;
}

// The character a key makes on a US keyboard, or 0.
int CharacterOf(int key, bool shift, bool control, bool capsLock)
{
    if (key >= 'A' && key <= 'Z')
    {
        if (control)
        {
            // Ctrl and a letter gives its control code. Example: Ctrl+C gives 'C' - 'A' + 1 = 3.
            return key - 'A' + 1;
        }
        // Shift and Caps Lock cancel out: with both, a letter comes out lower case.
        return (shift != capsLock) ? key : std::tolower(key);
    }
    if (control)
    {
        return 0;
    }
    if (key >= '0' && key <= '9')
    {
        static const char shifted[] = ")!@#$%^&*(";
        // Example: Shift and '1' gives '!'.
        return shift ? shifted[key - '0'] : key;
    }
    if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9)
    {
        return '0' + key - VK_NUMPAD0;
    }
    struct KeyCharacters
    {
        int key;
        char plain;
        char shifted;
    };
    static const KeyCharacters table[] = {
        {VK_SPACE, ' ', ' '},     {VK_RETURN, '\r', '\r'},  {VK_BACK, '\b', '\b'},
        {VK_TAB, '\t', '\t'},     {VK_ESCAPE, 27, 27},      {VK_MULTIPLY, '*', '*'},
        {VK_ADD, '+', '+'},       {VK_SUBTRACT, '-', '-'},  {VK_DECIMAL, '.', '.'},
        {VK_DIVIDE, '/', '/'},    {VK_OEM_1, ';', ':'},     {VK_OEM_PLUS, '=', '+'},
        {VK_OEM_COMMA, ',', '<'}, {VK_OEM_MINUS, '-', '_'}, {VK_OEM_PERIOD, '.', '>'},
        {VK_OEM_2, '/', '?'},     {VK_OEM_3, '`', '~'},     {VK_OEM_4, '[', '{'},
        {VK_OEM_5, '\\', '|'},    {VK_OEM_6, ']', '}'},     {VK_OEM_7, '\'', '"'},
    };
    for (const KeyCharacters& entry : table)
    {
        if (entry.key == key)
        {
            return shift ? entry.shifted : entry.plain;
        }
    }
    return 0;
}

} // namespace

namespace
{

bool Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool input)
{
    ThreadQueue* queue = QueueOf(hwnd);
    // A window with no queue, or a queue that ended, takes nothing and returns false.
    if (queue == nullptr || queue->ended)
    {
        return false;
    }
    MSG msg = {hwnd, message, wParam, lParam, 0, {0, 0}};
    Stamp(msg);
    (input ? queue->input : queue->posted).push_back(msg);
    // Input goes to its own deque, which PeekMessageA reads only after the posted messages; Wake
    // then rouses a thread waiting on the queue.
    Wake(*queue);
    return true;
}

} // namespace

bool PostRaw(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return Post(hwnd, message, wParam, lParam, false);
}

bool PostInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return Post(hwnd, message, wParam, lParam, true);
}

// Clears the window's messages from every thread's queue, posted and input alike.
void DropMessagesFor(HWND hwnd)
{
    for (const std::unique_ptr<ThreadQueue>& queue : Global().queues)
    {
        std::erase_if(queue->posted, [&](const MSG& msg) { return msg.hwnd == hwnd; });
        std::erase_if(queue->input, [&](const MSG& msg) { return msg.hwnd == hwnd; });
    }
}

uint64_t Now()
{
    if (DisplayActive())
    {
        // With a display, the clock is real time from the first call here. Example: the first call
        // returns 1000 and a call 250 ms later 1250.
        static const uint64_t start = RealTime();
        return RealTime() - start + 1000;
    }
    // Without a display, the clock moves only through Sleep, the waits of WaitForInput and the run
    // functions below.
    return Global().clock;
}

void KillTimersOf(HWND hwnd)
{
    std::erase_if(Global().timers, [&](const Timer& timer) { return timer.hwnd == hwnd; });
}

} // namespace win32user

using namespace win32user;

BOOL WINAPI PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Locked lock;
    // A null window is let through and posts to the thread; an unknown window fails.
    if (hwnd != nullptr && Find(hwnd) == nullptr)
    {
        return FALSE;
    }
    return PostRaw(hwnd, message, wParam, lParam) ? TRUE : FALSE;
}

void WINAPI PostQuitMessage(int exitCode)
{
    Locked lock;
    ThreadQueue& queue = CurrentQueue();
    // Only a flag: PeekMessageA makes WM_QUIT from it once no posted or input message matches. A
    // second call replaces the exit code.
    queue.quitPending = true;
    queue.quitCode = exitCode;
}

namespace
{

// A press of a mouse button, on the client area or on the frame.
bool IsButtonPress(UINT message)
{
    switch (message)
    {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK:
        case WM_NCLBUTTONDOWN:
        case WM_NCLBUTTONDBLCLK:
        case WM_NCRBUTTONDOWN:
        case WM_NCRBUTTONDBLCLK:
        case WM_NCMBUTTONDOWN:
        case WM_NCMBUTTONDBLCLK:
            return true;
        default:
            return false;
    }
}

} // namespace

BOOL WINAPI PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    Locked lock;
    ThreadQueue& self = CurrentQueue();
    // Sent messages are served and display events turned into input before the queues are read.
    ServeSentMessages(self);
    TranslateDisplayEvents(self);
    bool remove = (removeFlags & PM_REMOVE) != 0;
    MSG found = {};
    bool have = false;

    for (std::deque<MSG>* queue : {&self.posted, &self.input})
    {
        // Posted messages are searched first; once one matches, the input deque is not scanned.
        for (auto it = queue->begin(); !have && it != queue->end(); ++it)
        {
            if (WindowMatches(it->hwnd, hwnd) && RangeMatches(it->message, filterMin, filterMax))
            {
                found = *it;
                have = true;
                if (remove)
                {
                    // The iterator is erased just before the break, so it is never used again.
                    queue->erase(it);
                }
                break;
            }
        }
    }
    // WM_QUIT comes only when no queued message matched, but before painting and timers. Removing
    // it leaves a mark StandInQuitRequested reports.
    if (!have && self.quitPending)
    {
        found = {nullptr, WM_QUIT, static_cast<WPARAM>(self.quitCode), 0, 0, {0, 0}};
        Stamp(found);
        have = true;
        if (remove)
        {
            self.quitPending = false;
            self.quitRetrieved = true;
        }
    }
    // WM_PAINT is made up, never queued, and is not removed: the window keeps coming up until its
    // update region is emptied.
    if (!have && RangeMatches(WM_PAINT, filterMin, filterMax))
    {
        if (HWND painting = FindPainting(Desktop(), hwnd, self))
        {
            found = {painting, WM_PAINT, 0, 0, 0, {0, 0}};
            Stamp(found);
            have = true;
        }
    }
    if (!have)
    {
        // A thread that works without waiting (a print job that only peeks
        // between its pages, a loop whose timer is due again each time it
        // looks) still shows what its windows painted.
        PresentBusyDisplay(self);
    }
    if (!have && RangeMatches(WM_TIMER, filterMin, filterMax))
    {
        if (Timer* timer = NextTimer(hwnd, true, self))
        {
            // The timer procedure rides in lParam; DispatchMessageA calls it only if a live timer
            // still holds it.
            found = {timer->hwnd, WM_TIMER, timer->id, reinterpret_cast<LPARAM>(timer->proc), 0, {0, 0}};
            Stamp(found);
            have = true;
            if (remove)
            {
                // Only removal reschedules the timer; a peek without PM_REMOVE keeps its due time,
                // so the same WM_TIMER is found again.
                timer->due = Now() + timer->elapse;
            }
        }
    }
    if (!have)
    {
        return FALSE;
    }
    if (remove)
    {
        self.lastMessageTime = found.time;
        self.lastMessagePos = found.pt;
        if (IsButtonPress(found.message))
        {
            // A button press removed cancels Alt alone, so releasing Alt after Alt and a click
            // does not open the bar.
            InterruptMenuKey();
        }
    }
    if (msg != nullptr)
    {
        *msg = found;
    }
    return TRUE;
}

Waited win32user::WaitForInput(ThreadQueue& self, HWND hwnd, UINT filterMin, UINT filterMax, bool advanceClock)
{
    State& state = Global();
    // With WM_TIMER outside the filter, no timer is waited for.
    Timer* next = RangeMatches(WM_TIMER, filterMin, filterMax) ? NextTimer(hwnd, false, self) : nullptr;
    bool display = DisplayActive();
    // A run of steps waits for the display's clock, never for its person,
    // so that it goes as it would headless, until its last step has run.
    bool person = PersonAnswers();
    WaitResult result = WaitResult::Woken;
    // With a display, the wait lasts until the next timer's real deadline when the clock is meant
    // to move or a person answers.
    if (next != nullptr && display && (advanceClock || person))
    {
        result = WaitForDisplay(self, RealDeadline(next->due));
    }
    else if (next != nullptr && advanceClock)
    {
        // Waiting is moving the virtual clock to the next timer.
        state.clock = std::max(state.clock, next->due);
        // Headless, the clock jumps to the next timer, never backwards, and Again lets the
        // caller's next peek find that timer due.
        return Waited::Again;
    }
    else if (person && ShowsWindows(self))
    {
        result = WaitForDisplay(self, 0);
    }
    else if (!OtherThreadsAlive(self))
    {
        // No timer to reach, no person and no other thread to post: nothing can ever come.
        return Waited::Nothing;
    }
    else
    {
        result = display ? WaitForDisplay(self, 0) : WaitForWake(self, 0);
    }
    // Limit is passed on; any other result of the wait means the caller looks again.
    return result == WaitResult::Limit ? Waited::Limit : Waited::Again;
}

BOOL WINAPI GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax)
{
    // What the last message grew the heap by is advised before the next.
    gdi::AdviseGrownHeap();
    Locked lock;
    ThreadQueue& self = CurrentQueue();
    MSG local;
    // A null msg is allowed; the message then lands in a local.
    LPMSG out = msg ? msg : &local;
    for (;;)
    {
        if (PeekMessageA(out, hwnd, filterMin, filterMax, PM_REMOVE))
        {
            if (out->message == WM_QUIT)
            {
                StepsAtQuit();
                return FALSE;
            }
            return TRUE;
        }
        // The next step runs where the loop would otherwise end (or, on a
        // display, wait for the person): nothing queued, no timer to come.
        if (StepsPending() && NextTimer(nullptr, false, self) == nullptr && !OtherThreadsAlive(self) &&
            RunNextStep())
        {
            continue;
        }
        // advanceClock is true here, so headless the clock moves to the next timer instead of
        // waiting.
        switch (WaitForInput(self, hwnd, filterMin, filterMax, true))
        {
            case Waited::Again:
                break;
            case Waited::Nothing:
                // A real queue would block for good; here the loop ends as
                // if WM_QUIT had come.
                *out = {nullptr, WM_QUIT, 0, 0, static_cast<DWORD>(Now()), Global().cursorPos};
                return FALSE;
            case Waited::Limit:
                SetLastError(ERROR_TIMEOUT);
                // -1 with ERROR_TIMEOUT is the error return of GetMessage.
                return -1;
        }
    }
}

BOOL WINAPI TranslateMessage(const MSG* msg)
{
    Locked lock;
    if (msg == nullptr || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
    {
        return FALSE;
    }
    const bool system = msg->message == WM_SYSKEYDOWN;
    // A press of the display's keyboard types what the person's layout
    // made of it: each byte in the system code page, or a dead key's own
    // character, which the next key's character takes on.
    State::Typed& typed = Global().typed;
    // The layout's record counts only for the same window, key and lParam, so a key pressed twice
    // meets its record only once.
    const bool fromLayout = typed.hwnd != nullptr && typed.hwnd == msg->hwnd && typed.key == msg->wParam &&
                            typed.lParam == msg->lParam;
    if (fromLayout && !typed.characters.empty())
    {
        // The record is cleared before posting, and each byte becomes its own message, all with
        // the key's lParam.
        const State::Typed taken = std::exchange(typed, {});
        const UINT message = taken.dead ? (system ? WM_SYSDEADCHAR : WM_DEADCHAR) : (system ? WM_SYSCHAR : WM_CHAR);
        for (char c : taken.characters)
        {
            PostRaw(msg->hwnd, message, static_cast<WPARAM>(static_cast<unsigned char>(c)), msg->lParam);
        }
        return TRUE;
    }
    if (fromLayout)
    {
        typed = {};
    }
    bool shift = GetKeyState(VK_SHIFT) < 0;
    bool control = GetKeyState(VK_CONTROL) < 0;
    bool capsLock = (GetKeyState(VK_CAPITAL) & 0x01) != 0;
    int character = CharacterOf(static_cast<int>(msg->wParam), shift, control, capsLock);
    // The layout typed nothing printable: a key's control character alone
    // (Enter, Tab, Backspace, Escape, Ctrl and a letter) comes of the key.
    if (character == 0 || (fromLayout && character >= ' '))
    {
        // Example: Enter gives '\r', 13, which is posted; 'A' from a layout that typed nothing
        // gives 'a', at or above ' ', so nothing is posted.
        return FALSE;
    }
    PostRaw(msg->hwnd, system ? WM_SYSCHAR : WM_CHAR, static_cast<WPARAM>(character), msg->lParam);
    return TRUE;
}

LRESULT WINAPI DispatchMessageA(const MSG* msg)
{
    Locked lock;
    if (msg == nullptr)
    {
        return 0;
    }
    // A WM_TIMER with a procedure never reaches the window's own procedure; one whose timer was
    // killed or changed is dropped.
    if (msg->message == WM_TIMER && msg->lParam != 0)
    {
        // Only a procedure that a live timer was set with is called.
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        for (const Timer& timer : Global().timers)
        {
            if (timer.hwnd == msg->hwnd && timer.id == msg->wParam && timer.proc == proc)
            {
                DWORD now = static_cast<DWORD>(Now());
                Unlocked unlocked;
                // The procedure runs with the lock released and gets the clock as its fourth
                // argument.
                proc(msg->hwnd, WM_TIMER, msg->wParam, now);
                return 0;
            }
        }
        return 0;
    }
    RelayToSubclassingToolTips(*msg);
    if (TrackScrollMessage(*msg))
    {
        // When TrackScrollMessage takes the message, the window is not sent it.
        return 0;
    }
    return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL WINAPI WaitMessage()
{
    Locked lock;
    ThreadQueue& self = CurrentQueue();
    for (;;)
    {
        if (PeekMessageA(nullptr, nullptr, 0, 0, PM_NOREMOVE))
        {
            return TRUE;
        }
        switch (WaitForInput(self, nullptr, 0, 0, true))
        {
            case Waited::Again:
                break;
            case Waited::Nothing:
                // Nothing can come, yet it returns TRUE; the caller's next peek finds nothing.
                return TRUE;
            case Waited::Limit:
                SetLastError(ERROR_TIMEOUT);
                return FALSE;
        }
    }
}

DWORD WINAPI GetMessageTime()
{
    Locked lock;
    return CurrentQueue().lastMessageTime;
}

DWORD WINAPI GetMessagePos()
{
    Locked lock;
    POINT pos = CurrentQueue().lastMessagePos;
    // Each coordinate is cut to 16 bits, x in the low word and y in the high.
    return static_cast<DWORD>(MAKELONG(static_cast<WORD>(pos.x), static_cast<WORD>(pos.y)));
}

UINT_PTR WINAPI SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC timerProc)
{
    Locked lock;
    State& state = Global();
    if (hwnd != nullptr && Find(hwnd) == nullptr)
    {
        return 0;
    }
    ThreadQueue* thread = QueueOf(hwnd);
    // The interval is clamped into range. Example: 5 becomes 10.
    elapse = std::clamp(elapse, kMinimumElapse, kMaximumElapse);
    for (Timer& timer : state.timers)
    {
        // A window timer is matched by window and id; a thread timer only by a nonzero id on the
        // same thread. A match is rearmed from now with the new interval and procedure.
        if (timer.hwnd == hwnd && timer.id == id && (hwnd != nullptr || (id != 0 && timer.thread == thread)))
        {
            timer.elapse = elapse;
            timer.proc = timerProc;
            timer.due = Now() + elapse;
            return id;
        }
    }
    if (hwnd == nullptr)
    {
        auto used = [&](UINT_PTR candidate)
        {
            return std::any_of(state.timers.begin(), state.timers.end(),
                               [&](const Timer& t) { return t.hwnd == nullptr && t.id == candidate; });
        };
        // A new thread timer gets the next counter value that is not 0 and not used by any thread
        // timer. Example: counter 0, 1 unused: id 1, counter 2.
        while (state.nextThreadTimer == 0 || used(state.nextThreadTimer))
        {
            ++state.nextThreadTimer;
        }
        id = state.nextThreadTimer++;
    }
    // The first due time is one interval from now.
    state.timers.push_back({thread, hwnd, id, elapse, timerProc, Now() + elapse});
    return id != 0 ? id : 1;
}

BOOL WINAPI KillTimer(HWND hwnd, UINT_PTR id)
{
    Locked lock;
    auto& timers = Global().timers;
    // The first timer with this window and id is removed, whatever its thread.
    auto found = std::find_if(timers.begin(), timers.end(),
                              [&](const Timer& timer) { return timer.hwnd == hwnd && timer.id == id; });
    if (found == timers.end())
    {
        return FALSE;
    }
    timers.erase(found);
    return TRUE;
}

DWORD WINAPI GetTickCount()
{
    Locked lock;
    return static_cast<DWORD>(Now());
}

void WINAPI Sleep(DWORD milliseconds)
{
    Locked lock;
    State& state = Global();
    // With a display the thread really sleeps, with the lock released.
    if (DisplayActive())
    {
        Unlocked unlocked;
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return;
    }
    // Headless nothing waits: the length is recorded and the virtual clock moves on by it.
    state.sleeps.push_back(milliseconds);
    state.clock += milliseconds;
}

UINT WINAPI GetDoubleClickTime()
{
    return 500;
}

int StandInPumpUntilIdle(int maxMessages)
{
    Locked lock;
    int count = 0;
    MSG msg;
    for (;;)
    {
        if (count >= maxMessages)
        {
            // With the budget used up, -1 says messages are still waiting; otherwise the count
            // dispatched.
            return PeekMessageA(nullptr, nullptr, 0, 0, PM_NOREMOVE) ? -1 : count;
        }
        // WM_QUIT is removed and stops the pump without being dispatched.
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) || msg.message == WM_QUIT)
        {
            return count;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        ++count;
    }
}

void StandInRunFor(DWORD milliseconds)
{
    Locked lock;
    State& state = Global();
    uint64_t end = state.clock + milliseconds;
    for (;;)
    {
        if (StandInPumpUntilIdle() < 0)
        {
            // A pump that hit its limit stops the run, though the clock still moves to the end
            // below.
            break;
        }
        // Each turn moves the clock to the next timer due within the span, then pumps so it fires.
        // Example: clock 100, span 50, a 20 ms timer due at 120: it fires at 120 and 140, then 160
        // lies beyond 150 and the clock ends at 150.
        Timer* next = NextTimer(nullptr, false, CurrentQueue());
        if (next == nullptr || next->due > end)
        {
            break;
        }
        state.clock = std::max(state.clock, next->due);
    }
    state.clock = std::max(state.clock, end);
    StandInPumpUntilIdle();
}

void StandInAdvanceClock(DWORD milliseconds)
{
    Locked lock;
    Global().clock += milliseconds;
}

size_t StandInPostedCount()
{
    Locked lock;
    ThreadQueue& self = CurrentQueue();
    return self.posted.size() + self.input.size();
}

bool StandInQuitRequested(int* exitCode)
{
    Locked lock;
    ThreadQueue& self = CurrentQueue();
    if (exitCode != nullptr)
    {
        *exitCode = self.quitCode;
    }
    // True from PostQuitMessage on, and still after the WM_QUIT was taken.
    return self.quitPending || self.quitRetrieved;
}
