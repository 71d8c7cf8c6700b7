#include "user_test_support.h"

#include <optional>

using namespace usertest;

namespace
{

class UserMessage : public UserTest
{
};

TEST_F(UserMessage, SentMessagesArriveAtOncePostedOnesInOrderWhenPumped)
{
    HWND hwnd = Popup(0, 0, 10, 10, 0);
    // Creation messages are dropped from the log so that Messages() shows only what this test
    // causes.
    Log().clear();
    EXPECT_TRUE(PostMessageA(hwnd, WM_USER + 1, 1, 0));
    EXPECT_TRUE(PostMessageA(hwnd, WM_USER + 2, 2, 0));
    // The send runs the window procedure before it returns, so WM_USER+3 is logged while the two
    // posted messages are still queued.
    EXPECT_EQ(SendMessageA(hwnd, WM_USER + 3, 3, 0), 0);
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_USER + 3}));
    EXPECT_EQ(StandInPostedCount(), 2u);

    // A message posted while another is handled waits behind those queued.
    CurrentHook() = [](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT>
    {
        // While WM_USER+1 is handled, WM_USER+4 is posted behind the still queued WM_USER+2, and
        // WM_USER+5 is sent and so handled at once, inside the first handler.
        if (message == WM_USER + 1)
        {
            PostMessageA(hwnd, WM_USER + 4, 0, 0);
            SendMessageA(hwnd, WM_USER + 5, 0, 0);
        }
        return std::nullopt;
    };
    // Three posted messages are dispatched: the two queued before, plus the one posted from the
    // hook.
    EXPECT_EQ(StandInPumpUntilIdle(), 3);
    EXPECT_EQ(Messages(),
              (std::vector<UINT>{WM_USER + 3, WM_USER + 1, WM_USER + 5, WM_USER + 2, WM_USER + 4}));
    EXPECT_EQ(StandInPostedCount(), 0u);
}

TEST_F(UserMessage, PeekHonoursRemovalAndFilters)
{
    HWND parent = Popup(0, 0, 100, 100, 0);
    HWND child = Child(parent, 0, 0, 10, 10);
    HWND other = Popup(0, 0, 10, 10, 0);
    PostMessageA(other, WM_USER + 1, 0, 0);
    PostMessageA(child, WM_USER + 2, 0, 0);
    PostMessageA(nullptr, WM_USER + 3, 0, 0);

    MSG msg;
    // Without removal the oldest message, the one for other, is returned, and all three stay
    // queued.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 1));
    EXPECT_EQ(StandInPostedCount(), 3u);

    // The child's message comes back although the filter names its parent, skipping the older
    // message for other.
    ASSERT_TRUE(PeekMessageA(&msg, parent, 0, 0, PM_REMOVE)) << "the filter takes in the window's children";
    EXPECT_EQ(msg.hwnd, child);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 2));

    // No queued message lies in this range, so nothing is found or removed.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_USER + 10, WM_USER + 20, PM_REMOVE));
    // A range naming only WM_USER+3 finds the thread message posted with no window.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_USER + 3, WM_USER + 3, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, nullptr);
    // Only other's window message is left, so a thread-only peek finds nothing.
    ASSERT_TRUE(PeekMessageA(&msg, reinterpret_cast<HWND>(-1), 0, 0, PM_NOREMOVE) == FALSE)
        << "-1 asks for thread messages only";
    EXPECT_EQ(StandInPostedCount(), 1u);
}

TEST_F(UserMessage, MessagesOfADestroyedWindowAreDropped)
{
    HWND hwnd = Popup(0, 0, 10, 10, 0);
    PostMessageA(hwnd, WM_USER, 0, 0);
    // Destroying the window also drops what was queued for it.
    DestroyWindow(hwnd);
    EXPECT_EQ(StandInPostedCount(), 0u);
    // Once the handle is dead, posting fails and a send returns 0.
    EXPECT_FALSE(PostMessageA(hwnd, WM_USER, 0, 0));
    EXPECT_EQ(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0), 0);
}

TEST_F(UserMessage, QuitComesAfterPostedMessagesAndBeforePaint)
{
    // Unlike the windows above, this Popup gets no fifth argument, and a WM_PAINT is expected
    // after the quit, so this window has painting pending.
    HWND hwnd = Popup(0, 0, 10, 10);
    PostMessageA(hwnd, WM_USER, 0, 0);
    PostQuitMessage(3);
    MSG msg;
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));
    // WM_QUIT makes GetMessage return FALSE, and its wParam carries the code given to
    // PostQuitMessage.
    EXPECT_FALSE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 3u);
    int code = 0;
    EXPECT_TRUE(StandInQuitRequested(&code));
    EXPECT_EQ(code, 3);
    // After the quit is taken, the pending paint is still delivered.
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_PAINT));
}

TEST_F(UserMessage, GetMessageOnAQueueThatCanNeverFillEndsTheLoop)
{
    Popup(0, 0, 10, 10, 0);
    MSG msg;
    // With nothing queued, no timer and no painting due, GetMessage returns FALSE with WM_QUIT
    // instead of waiting forever.
    EXPECT_FALSE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
}

TEST_F(UserMessage, GetMessageWaitsForTheNextTimerOnTheVirtualClock)
{
    HWND hwnd = Popup(0, 0, 10, 10, 0);
    DWORD start = GetTickCount();
    SetTimer(hwnd, 5, 250, nullptr);
    MSG msg;
    // GetMessage moves the virtual clock forward by exactly the 250 ms the timer needs, and stamps
    // the message with the new tick count.
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
    EXPECT_EQ(msg.wParam, 5u);
    EXPECT_EQ(GetTickCount() - start, 250u);
    EXPECT_EQ(msg.time, GetTickCount());
}

TEST_F(UserMessage, TranslateMakesCharactersOfAUsKeyboard)
{
    struct Case
    {
        int key;
        bool shift;
        bool control;
        bool capsLock;
        int expected; // 0: no character
    };
    // Control with C gives 3. Caps Lock with Shift gives back lower case. Arrow, Delete and F1
    // keys give no WM_CHAR.
    const Case cases[] = {
        {'A', false, false, false, 'a'},        {'A', true, false, false, 'A'},
        {'A', false, false, true, 'A'},         {'A', true, false, true, 'a'},
        {'C', false, true, false, 3},           {'1', false, false, false, '1'},
        {'1', true, false, false, '!'},         {VK_SPACE, false, false, false, ' '},
        {VK_RETURN, false, false, false, '\r'}, {VK_BACK, false, false, false, 8},
        {VK_ESCAPE, false, false, false, 27},   {VK_OEM_MINUS, true, false, false, '_'},
        {VK_NUMPAD7, false, false, false, '7'}, {VK_LEFT, false, false, false, 0},
        {VK_DELETE, false, false, false, 0},    {VK_F1, false, false, false, 0},
    };
    HWND hwnd = Popup(0, 0, 10, 10, 0);
    SetFocus(hwnd);
    for (const Case& c : cases)
    {
        StandInSetKeyState(VK_SHIFT, c.shift);
        StandInSetKeyState(VK_CONTROL, c.control);
        // The third argument sets Caps Lock's toggled state, not whether it is held.
        StandInSetKeyState(VK_CAPITAL, false, c.capsLock);
        Log().clear();
        StandInKeyDown(c.key);
        StandInKeyUp(c.key);
        StandInPumpUntilIdle();
        // Translation puts a WM_CHAR between the key's down and up messages.
        std::vector<UINT> expected = {WM_KEYDOWN, WM_CHAR, WM_KEYUP};
        if (c.expected == 0)
        {
            expected = {WM_KEYDOWN, WM_KEYUP};
        }
        ASSERT_EQ(Messages(), expected) << c.key;
        EXPECT_EQ(Log()[0].wParam, static_cast<WPARAM>(c.key));
        if (c.expected != 0)
        {
            EXPECT_EQ(Log()[1].wParam, static_cast<WPARAM>(c.expected)) << c.key;
        }
    }
}

TEST_F(UserMessage, TimersFireWhenDueAndAreCoalesced)
{
    HWND hwnd = Popup(0, 0, 10, 10, 0);
    // A timer on a window returns its own id, 7.
    EXPECT_EQ(SetTimer(hwnd, 7, 100, nullptr), 7u);
    Log().clear();

    // At 99 ms the 100 ms timer is not yet due.
    StandInAdvanceClock(99);
    StandInPumpUntilIdle();
    EXPECT_EQ(Count(WM_TIMER), 0u);
    StandInAdvanceClock(1);
    StandInPumpUntilIdle();
    ASSERT_EQ(Count(WM_TIMER), 1u);
    EXPECT_EQ(Log().back().wParam, 7u);

    // 1000 ms late, the pending timer is delivered as a single WM_TIMER, not ten.
    StandInAdvanceClock(1000);
    StandInPumpUntilIdle();
    EXPECT_EQ(Count(WM_TIMER), 2u) << "a late timer fires once";

    // Run-for goes one period at a time: 1000 / 100 = 10 more, so 2 + 10 = 12.
    StandInRunFor(1000);
    EXPECT_EQ(Count(WM_TIMER), 12u) << "run-for steps through every period";

    EXPECT_TRUE(KillTimer(hwnd, 7));
    // A timer that is already killed gives FALSE.
    EXPECT_FALSE(KillTimer(hwnd, 7));
    StandInRunFor(1000);
    EXPECT_EQ(Count(WM_TIMER), 12u);
}

TEST_F(UserMessage, SettingATimerAgainRestartsIt)
{
    HWND hwnd = Popup(0, 0, 10, 10, 0);
    SetTimer(hwnd, 1, 100, nullptr);
    StandInAdvanceClock(80);
    // Setting the timer again at 80 ms moves its due time to 180 ms. At 160 ms it has not fired;
    // at 180 ms it fires once.
    SetTimer(hwnd, 1, 100, nullptr);
    StandInAdvanceClock(80);
    StandInPumpUntilIdle();
    EXPECT_EQ(Count(WM_TIMER), 0u);
    StandInAdvanceClock(20);
    StandInPumpUntilIdle();
    EXPECT_EQ(Count(WM_TIMER), 1u);
}

// Records every TimerProc call across the whole run; the static list outlives a test, so the test
// clears it first.
std::vector<std::pair<HWND, UINT_PTR>>& TimerCalls()
{
    static std::vector<std::pair<HWND, UINT_PTR>> calls;
    return calls;
}

void CALLBACK TimerProc(HWND hwnd, UINT message, UINT_PTR id, DWORD)
{
    EXPECT_EQ(message, static_cast<UINT>(WM_TIMER));
    TimerCalls().push_back({hwnd, id});
}

TEST_F(UserMessage, TimerProceduresAndThreadTimers)
{
    TimerCalls().clear();
    HWND hwnd = Popup(0, 0, 10, 10, 0);
    SetTimer(hwnd, 3, 50, TimerProc);
    // Timers with no window ignore the id given and get their own ids, each nonzero and distinct.
    UINT_PTR first = SetTimer(nullptr, 0, 50, TimerProc);
    UINT_PTR second = SetTimer(nullptr, 0, 50, TimerProc);
    EXPECT_NE(first, 0u);
    EXPECT_NE(second, 0u);
    EXPECT_NE(first, second);
    Log().clear();

    // In 50 ms each of the three timers fires once, and the window's timer is called first.
    StandInRunFor(50);
    EXPECT_EQ(Count(WM_TIMER), 0u) << "a timer with a procedure does not reach the window procedure";
    ASSERT_EQ(TimerCalls().size(), 3u);
    EXPECT_EQ(TimerCalls()[0], std::make_pair(hwnd, UINT_PTR(3)));

    // A WM_TIMER naming a procedure that no timer has is not called.
    MSG forged = {hwnd, WM_TIMER, 99, reinterpret_cast<LPARAM>(&TimerProc), 0, {0, 0}};
    // The message names TimerProc but id 99, which no timer has, so the procedure is not called.
    DispatchMessageA(&forged);
    EXPECT_EQ(TimerCalls().size(), 3u);
    // These thread timers belong to no window, so nothing destroys them; they are killed here.
    KillTimer(nullptr, first);
    KillTimer(nullptr, second);
}

TEST_F(UserMessage, TimersDieWithTheirWindow)
{
    HWND hwnd = Popup(0, 0, 10, 10, 0);
    SetTimer(hwnd, 1, 10, nullptr);
    DestroyWindow(hwnd);
    EXPECT_FALSE(KillTimer(hwnd, 1));
    // A dead window can no longer get a timer: SetTimer returns 0.
    EXPECT_EQ(SetTimer(hwnd, 1, 10, nullptr), 0u);
}

TEST_F(UserMessage, SleepIsRecordedAndMovesTheClockOnly)
{
    DWORD start = GetTickCount();
    Sleep(40);
    Sleep(0);
    Sleep(1500);
    EXPECT_EQ(StandInSleeps(), (std::vector<DWORD>{40, 0, 1500}));
    // Only the clock moves: 40 + 0 + 1500 = 1540 ms, and each call is recorded, even Sleep(0).
    EXPECT_EQ(GetTickCount() - start, 1540u);
}

TEST_F(UserMessage, PumpReportsAWindowThatNeverValidates)
{
    HWND hwnd = Popup(0, 0, 10, 10);
    CurrentHook() = [](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT>
    {
        if (message == WM_PAINT)
        {
            return 0; // no BeginPaint: the window stays invalid
        }
        return std::nullopt;
    };
    // With a limit of 50 rounds, the pump never goes idle because WM_PAINT keeps coming, and
    // reports -1.
    EXPECT_EQ(StandInPumpUntilIdle(50), -1);
    ValidateRect(hwnd, nullptr);
    // With the window validated, nothing is pending, and 0 is returned.
    EXPECT_EQ(StandInPumpUntilIdle(50), 0);
}

} // namespace
