// The display the windows are shown on, chosen once at run time, and what
// it reports turned into input: headless unless an X display opens.

#include "display_p.h"
#include "user_p.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

namespace win32user
{

namespace
{

bool OpenDisplay()
{
    const char* choice = std::getenv("KEPLAN_DISPLAY");
    if (choice != nullptr && std::strcmp(choice, "headless") == 0)
    {
        return false;
    }
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0')
    {
        return false;
    }
    std::string why;
    if (!display::Open(&why))
    {
        std::fprintf(stderr, "keplan: cannot show windows on display %s (%s); running without one\n", name,
                     why.c_str());
        return false;
    }
    return true;
}

void Present(const Window& window)
{
    HBITMAP picture = WindowPicture(window);
    if (picture == nullptr)
    {
        return;
    }
    DIBSECTION section = {};
    if (GetObjectA(picture, sizeof section, &section) == sizeof section && section.dsBm.bmBits != nullptr)
    {
        RECT rect;
        GetWindowRect(window.handle, &rect);
        bool managed = (window.style & WS_CAPTION) == WS_CAPTION;
        display::Show(window.handle, window.owner, rect, window.text, managed, section.dsBm.bmBits,
                      section.dsBm.bmWidth, section.dsBm.bmHeight);
    }
    DeleteObject(picture);
}

} // namespace

bool DisplayActive()
{
    static const bool active = OpenDisplay();
    return active;
}

bool ShowsWindows(const ThreadQueue& self)
{
    for (HWND hwnd : Desktop().children)
    {
        Window* window = Find(hwnd);
        if (window != nullptr && window->thread == &self && (window->style & WS_VISIBLE))
        {
            return true;
        }
    }
    return false;
}

namespace
{

std::chrono::steady_clock::time_point& LastPresent()
{
    static std::chrono::steady_clock::time_point last;
    return last;
}

// Shows the thread's top-level windows as they stand and takes away the
// hidden and gone ones, stacked as the z-order has them.
void PresentWindows(ThreadQueue& self)
{
    LastPresent() = std::chrono::steady_clock::now();
    std::vector<HWND> live;
    std::vector<HWND> shown;
    // From the bottom, so that windows first shown together come up in
    // their order, an owner before the windows it owns.
    const std::vector<HWND> topLevel = Desktop().children;
    for (auto it = topLevel.rbegin(); it != topLevel.rend(); ++it)
    {
        Window* window = Find(*it);
        if (window == nullptr)
        {
            continue;
        }
        live.push_back(*it);
        const bool visible = (window->style & WS_VISIBLE) && !window->destroying;
        if (visible)
        {
            shown.insert(shown.begin(), *it);
        }
        if (window->thread != &self)
        {
            continue;
        }
        if (visible)
        {
            Present(*window);
        }
        else
        {
            display::Hide(*it);
        }
    }
    display::Keep(live);
    display::Stack(shown);
    if (Window* active = Find(Global().active); active != nullptr && active->thread == &self)
    {
        display::Focus(active->handle);
    }
}

// The window a press on a disabled owner brings forward: the top one it
// owns, itself or through another, that takes input (the modal dialog or
// the message box the last one opened).
HWND EnabledPopup(const Window& owner)
{
    for (HWND hwnd : Desktop().children)
    {
        Window* window = Find(hwnd);
        if (window == nullptr || window->destroying || window->thread != owner.thread || !Visible(*window) ||
            !Enabled(*window) || (window->exStyle & WS_EX_NOACTIVATE))
        {
            continue;
        }
        for (Window* above = window; above != nullptr && above->owner != nullptr; above = Find(above->owner))
        {
            if (above->owner == owner.handle)
            {
                return hwnd;
            }
        }
    }
    return nullptr;
}

// The person turns to a window: it takes the keyboard and, raised, comes
// to the top. A window disabled under a modal dialog stays behind it and
// turns the person to the dialog.
void TurnTo(HWND hwnd, bool raise)
{
    const UINT top = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    HWND root = GetAncestor(hwnd, GA_ROOT);
    Window* rootWindow = Find(root);
    bool activates = rootWindow != nullptr && !(rootWindow->exStyle & WS_EX_NOACTIVATE) && Enabled(*rootWindow);
    if (rootWindow != nullptr && !Enabled(*rootWindow))
    {
        if (HWND popup = EnabledPopup(*rootWindow))
        {
            if (raise)
            {
                SetWindowPos(popup, HWND_TOP, 0, 0, 0, 0, top);
            }
            SetActiveWindow(popup);
        }
    }
    if (activates && GetActiveWindow() != root)
    {
        if (raise)
        {
            SetWindowPos(root, HWND_TOP, 0, 0, 0, 0, top);
        }
        SetActiveWindow(root);
    }
    HWND focus = GetFocus();
    if (activates && (focus == nullptr || (focus != root && !IsChild(root, focus))))
    {
        SetFocus(root);
    }
}

} // namespace

WaitResult WaitForDisplay(ThreadQueue& self, uint64_t deadline)
{
    PresentWindows(self);
    // A blinking caret is shown again at each blink, message or none.
    const uint64_t blink = NextCaretBlink(self);
    return WaitForWake(self, blink != 0 && (deadline == 0 || blink < deadline) ? blink : deadline);
}

void PresentBusyDisplay(ThreadQueue& self)
{
    // A few times a second.
    constexpr auto kBusyPresentInterval = std::chrono::milliseconds(100);
    if (DisplayActive() && std::chrono::steady_clock::now() - LastPresent() >= kBusyPresentInterval)
    {
        PresentWindows(self);
    }
}

void PostDisplayEvent(const DisplayEvent& event)
{
    Window* window = Find(event.window);
    if (window == nullptr || window->thread == nullptr || window->thread->ended)
    {
        return;
    }
    window->thread->displayEvents.push_back(event);
    Wake(*window->thread);
}

void TranslateDisplayEvents(ThreadQueue& self)
{
    while (self.input.empty() && !self.displayEvents.empty())
    {
        DisplayEvent event = self.displayEvents.front();
        self.displayEvents.pop_front();
        if (Find(event.window) == nullptr)
        {
            continue;
        }
        switch (event.kind)
        {
            case DisplayEvent::Kind::Mouse:
                if (event.message == WM_LBUTTONDOWN || event.message == WM_RBUTTONDOWN ||
                    event.message == WM_MBUTTONDOWN)
                {
                    // A click brings its window forward, with the keyboard;
                    // an open menu or list leaves both where they are.
                    TurnTo(event.window, true);
                }
                StandInMouseEvent(event.message, event.x, event.y);
                break;
            case DisplayEvent::Kind::Focus:
                // Given back by the display (a window manager's focus that
                // follows the pointer): where it stands, not brought up.
                if (GetActiveWindow() == nullptr)
                {
                    TurnTo(event.window, false);
                }
                break;
            case DisplayEvent::Kind::Unfocused:
                LeaveForeground();
                break;
            case DisplayEvent::Kind::Wheel:
                StandInMouseWheel(event.delta, event.x, event.y);
                break;
            case DisplayEvent::Kind::Key:
                DisplayKey(event);
                break;
            case DisplayEvent::Kind::Place:
            {
                RECT rect;
                GetWindowRect(event.window, &rect);
                if (rect.left != event.x || rect.top != event.y || rect.right - rect.left != event.width ||
                    rect.bottom - rect.top != event.height)
                {
                    SetWindowPos(event.window, nullptr, event.x, event.y, event.width, event.height,
                                 SWP_NOZORDER | SWP_NOACTIVATE);
                }
                break;
            }
            case DisplayEvent::Kind::Close:
                PostMessageA(event.window, WM_SYSCOMMAND, SC_CLOSE, 0);
                break;
            case DisplayEvent::Kind::Keys:
                KeysHeldOnReturn(event.held);
                break;
        }
    }
}

uint64_t RealDeadline(uint64_t due)
{
    uint64_t now = Now();
    return RealTime() + (due > now ? due - now : 0);
}

} // namespace win32user

using namespace win32user;

unsigned long StandInDisplayWindow(HWND hwnd)
{
    Locked lock;
    return DisplayActive() ? display::WindowId(hwnd) : 0;
}

bool StandInDisplayOpen()
{
    Locked lock;
    return DisplayActive();
}
