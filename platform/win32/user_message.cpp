// The message queue, timers and the virtual clock.

#include "user_p.h"

#include <algorithm>
#include <cctype>

namespace win32user
{

namespace
{

constexpr UINT kMinimumElapse = 10;
constexpr UINT kMaximumElapse = 0x7FFFFFFF;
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
    return hwnd == filter || IsChild(filter, hwnd);
}

bool RangeMatches(UINT message, UINT filterMin, UINT filterMax)
{
    return (filterMin == 0 && filterMax == 0) || (message >= filterMin && message <= filterMax);
}

void Stamp(MSG& msg)
{
    State& state = Global();
    msg.time = static_cast<DWORD>(state.clock);
    msg.pt = state.cursorPos;
}

// A window waiting for WM_PAINT, parents before their children.
HWND FindPainting(const Window& parent, HWND filter)
{
    for (HWND hwnd : parent.children)
    {
        Window* window = Find(hwnd);
        if (window == nullptr || !(window->style & WS_VISIBLE))
        {
            continue;
        }
        if (!window->update.Empty() && WindowMatches(hwnd, filter))
        {
            return hwnd;
        }
        if (HWND child = FindPainting(*window, filter))
        {
            return child;
        }
    }
    return nullptr;
}

Timer* NextTimer(HWND filter, bool dueOnly)
{
    State& state = Global();
    Timer* best = nullptr;
    for (Timer& timer : state.timers)
    {
        if (!WindowMatches(timer.hwnd, filter) || (dueOnly && timer.due > state.clock))
        {
            continue;
        }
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
            return key - 'A' + 1;
        }
        return (shift != capsLock) ? key : std::tolower(key);
    }
    if (control)
    {
        return 0;
    }
    if (key >= '0' && key <= '9')
    {
        static const char shifted[] = ")!@#$%^&*(";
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

void PostRaw(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG msg = {hwnd, message, wParam, lParam, 0, {0, 0}};
    Stamp(msg);
    Global().posted.push_back(msg);
}

void PostInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG msg = {hwnd, message, wParam, lParam, 0, {0, 0}};
    Stamp(msg);
    Global().input.push_back(msg);
}

void DropMessagesFor(HWND hwnd)
{
    std::erase_if(Global().posted, [&](const MSG& msg) { return msg.hwnd == hwnd; });
    std::erase_if(Global().input, [&](const MSG& msg) { return msg.hwnd == hwnd; });
}

void KillTimersOf(HWND hwnd)
{
    std::erase_if(Global().timers, [&](const Timer& timer) { return timer.hwnd == hwnd; });
}

} // namespace win32user

using namespace win32user;

LRESULT WINAPI SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* window = Find(hwnd);
    if (window == nullptr || window->proc == nullptr)
    {
        return 0;
    }
    return window->proc(hwnd, message, wParam, lParam);
}

BOOL WINAPI PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (hwnd != nullptr && Find(hwnd) == nullptr)
    {
        return FALSE;
    }
    PostRaw(hwnd, message, wParam, lParam);
    return TRUE;
}

void WINAPI PostQuitMessage(int exitCode)
{
    State& state = Global();
    state.quitPending = true;
    state.quitCode = exitCode;
}

BOOL WINAPI PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    State& state = Global();
    bool remove = (removeFlags & PM_REMOVE) != 0;
    MSG found = {};
    bool have = false;

    for (std::deque<MSG>* queue : {&state.posted, &state.input})
    {
        for (auto it = queue->begin(); !have && it != queue->end(); ++it)
        {
            if (WindowMatches(it->hwnd, hwnd) && RangeMatches(it->message, filterMin, filterMax))
            {
                found = *it;
                have = true;
                if (remove)
                {
                    queue->erase(it);
                }
                break;
            }
        }
    }
    if (!have && state.quitPending)
    {
        found = {nullptr, WM_QUIT, static_cast<WPARAM>(state.quitCode), 0, 0, {0, 0}};
        Stamp(found);
        have = true;
        if (remove)
        {
            state.quitPending = false;
            state.quitRetrieved = true;
        }
    }
    if (!have && RangeMatches(WM_PAINT, filterMin, filterMax))
    {
        if (HWND painting = FindPainting(Desktop(), hwnd))
        {
            found = {painting, WM_PAINT, 0, 0, 0, {0, 0}};
            Stamp(found);
            have = true;
        }
    }
    if (!have && RangeMatches(WM_TIMER, filterMin, filterMax))
    {
        if (Timer* timer = NextTimer(hwnd, true))
        {
            found = {timer->hwnd, WM_TIMER, timer->id, reinterpret_cast<LPARAM>(timer->proc), 0, {0, 0}};
            Stamp(found);
            have = true;
            if (remove)
            {
                timer->due = state.clock + timer->elapse;
            }
        }
    }
    if (!have)
    {
        return FALSE;
    }
    if (remove)
    {
        state.lastMessageTime = found.time;
        state.lastMessagePos = found.pt;
    }
    if (msg != nullptr)
    {
        *msg = found;
    }
    return TRUE;
}

BOOL WINAPI GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax)
{
    State& state = Global();
    MSG local;
    LPMSG out = msg ? msg : &local;
    for (;;)
    {
        if (PeekMessageA(out, hwnd, filterMin, filterMax, PM_REMOVE))
        {
            return out->message == WM_QUIT ? FALSE : TRUE;
        }
        // Waiting is moving the clock to the next timer. With nothing that
        // could ever arrive, a real queue would block for good; here the
        // loop ends as if WM_QUIT had come.
        Timer* next = RangeMatches(WM_TIMER, filterMin, filterMax) ? NextTimer(hwnd, false) : nullptr;
        if (next == nullptr)
        {
            *out = {nullptr, WM_QUIT, 0, 0, static_cast<DWORD>(state.clock), state.cursorPos};
            return FALSE;
        }
        state.clock = std::max(state.clock, next->due);
    }
}

BOOL WINAPI TranslateMessage(const MSG* msg)
{
    if (msg == nullptr || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
    {
        return FALSE;
    }
    bool shift = GetKeyState(VK_SHIFT) < 0;
    bool control = GetKeyState(VK_CONTROL) < 0;
    bool capsLock = (GetKeyState(VK_CAPITAL) & 0x01) != 0;
    int character = CharacterOf(static_cast<int>(msg->wParam), shift, control, capsLock);
    if (character == 0)
    {
        return FALSE;
    }
    PostRaw(msg->hwnd, msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, static_cast<WPARAM>(character),
            msg->lParam);
    return TRUE;
}

LRESULT WINAPI DispatchMessageA(const MSG* msg)
{
    if (msg == nullptr)
    {
        return 0;
    }
    if (msg->message == WM_TIMER && msg->lParam != 0)
    {
        // Only a procedure that a live timer was set with is called.
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        for (const Timer& timer : Global().timers)
        {
            if (timer.hwnd == msg->hwnd && timer.id == msg->wParam && timer.proc == proc)
            {
                proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
                return 0;
            }
        }
        return 0;
    }
    RelayToSubclassingToolTips(*msg);
    return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL WINAPI WaitMessage()
{
    State& state = Global();
    if (PeekMessageA(nullptr, nullptr, 0, 0, PM_NOREMOVE))
    {
        return TRUE;
    }
    if (Timer* next = NextTimer(nullptr, false))
    {
        state.clock = std::max(state.clock, next->due);
    }
    return TRUE;
}

DWORD WINAPI GetMessageTime()
{
    return Global().lastMessageTime;
}

DWORD WINAPI GetMessagePos()
{
    POINT pos = Global().lastMessagePos;
    return static_cast<DWORD>(MAKELONG(static_cast<WORD>(pos.x), static_cast<WORD>(pos.y)));
}

UINT_PTR WINAPI SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC timerProc)
{
    State& state = Global();
    if (hwnd != nullptr && Find(hwnd) == nullptr)
    {
        return 0;
    }
    elapse = std::clamp(elapse, kMinimumElapse, kMaximumElapse);
    for (Timer& timer : state.timers)
    {
        if (timer.hwnd == hwnd && timer.id == id && (hwnd != nullptr || id != 0))
        {
            timer.elapse = elapse;
            timer.proc = timerProc;
            timer.due = state.clock + elapse;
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
        while (state.nextThreadTimer == 0 || used(state.nextThreadTimer))
        {
            ++state.nextThreadTimer;
        }
        id = state.nextThreadTimer++;
    }
    state.timers.push_back({hwnd, id, elapse, timerProc, state.clock + elapse});
    return id != 0 ? id : 1;
}

BOOL WINAPI KillTimer(HWND hwnd, UINT_PTR id)
{
    auto& timers = Global().timers;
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
    return static_cast<DWORD>(Global().clock);
}

void WINAPI Sleep(DWORD milliseconds)
{
    State& state = Global();
    state.sleeps.push_back(milliseconds);
    state.clock += milliseconds;
}

UINT WINAPI GetDoubleClickTime()
{
    return 500;
}

int StandInPumpUntilIdle(int maxMessages)
{
    int count = 0;
    MSG msg;
    for (;;)
    {
        if (count >= maxMessages)
        {
            return PeekMessageA(nullptr, nullptr, 0, 0, PM_NOREMOVE) ? -1 : count;
        }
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
    State& state = Global();
    uint64_t end = state.clock + milliseconds;
    for (;;)
    {
        if (StandInPumpUntilIdle() < 0)
        {
            break;
        }
        Timer* next = NextTimer(nullptr, false);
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
    Global().clock += milliseconds;
}

size_t StandInPostedCount()
{
    return Global().posted.size() + Global().input.size();
}

bool StandInQuitRequested(int* exitCode)
{
    State& state = Global();
    if (exitCode != nullptr)
    {
        *exitCode = state.quitCode;
    }
    return state.quitPending || state.quitRetrieved;
}
