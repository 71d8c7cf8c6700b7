/*
 * A window class records each message it gets in one shared log, then lets a test's hook answer
 * it, or else DefWindowProcA. Messages and Count read that log for one window or for all of them.
 * UserTest's SetUp and TearDown call StandInResetUser, clear the log and drop the hook, so no test
 * sees another's windows or messages. Popup and Child make windows of the recording class unless
 * another class is named.
 */
#pragma once

// A window class that records every message it gets, and a fixture that
// starts each test from a fresh window layer.

#include "standin_user.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>
#include <windows.h>

namespace usertest
{

struct Event
{
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

inline std::vector<Event>& Log()
{
    // One log for every window and every test; it grows until a test or the fixture clears it.
    static std::vector<Event> log;
    return log;
}

// Answers a message in place of the default procedure when it returns a
// value.
using Hook = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;
inline Hook& CurrentHook()
{
    static Hook hook;
    return hook;
}

inline LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Logged before the hook runs, so messages that the hook answers are recorded too.
    Log().push_back({hwnd, message, wParam, lParam});
    if (CurrentHook())
    {
        // A hook that returns no value leaves the message to DefWindowProcA.
        if (std::optional<LRESULT> result = CurrentHook()(hwnd, message, wParam, lParam))
        {
            return *result;
        }
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Registers (once) a recording class with the given class style and
// background brush and returns its name.
inline const char* RecordingClass(UINT style = 0, HBRUSH background = nullptr, const char* name = "Recorder")
{
    WNDCLASSA existing;
    // Registration is checked by name alone, so a later call that gives another style or brush
    // under the same name keeps the first class.
    if (!GetClassInfoA(nullptr, name, &existing))
    {
        WNDCLASSA windowClass = {};
        windowClass.style = style;
        windowClass.lpfnWndProc = RecordingProc;
        windowClass.cbWndExtra = 16;
        windowClass.hbrBackground = background;
        windowClass.lpszClassName = name;
        RegisterClassA(&windowClass);
    }
    return name;
}

inline std::vector<UINT> Messages(HWND hwnd = nullptr)
{
    std::vector<UINT> messages;
    for (const Event& event : Log())
    {
        if (hwnd == nullptr || event.hwnd == hwnd)
        {
            messages.push_back(event.message);
        }
    }
    return messages;
}

inline size_t Count(UINT message, HWND hwnd = nullptr)
{
    size_t count = 0;
    for (const Event& event : Log())
    {
        // A null hwnd counts the message for every window.
        count += event.message == message && (hwnd == nullptr || event.hwnd == hwnd);
    }
    return count;
}

class UserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StandInResetUser();
        Log().clear();
        CurrentHook() = nullptr;
    }
    void TearDown() override
    {
        CurrentHook() = nullptr;
        StandInResetUser();
        Log().clear();
    }

    HWND Popup(int x, int y, int width, int height, DWORD style = WS_VISIBLE, const char* className = nullptr)
    {
        return CreateWindowExA(0, className ? className : RecordingClass(), "popup", WS_POPUP | style, x, y,
                               width, height, nullptr, nullptr, nullptr, nullptr);
    }
    HWND Child(HWND parent, int x, int y, int width, int height, DWORD style = WS_VISIBLE, int id = 1,
               const char* className = nullptr)
    {
        return CreateWindowExA(0, className ? className : RecordingClass(), "child", WS_CHILD | style, x, y,
                               width, height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                               nullptr, nullptr);
    }
};

} // namespace usertest
