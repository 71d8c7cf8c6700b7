/*
 * Checks how the window layer behaves when two threads take part. The areas covered are sends from
 * a worker served on the owner's thread, the order of posts, the end of a loop, sends that cross
 * each other, a send served inside a menu, fair turns at the layer's lock, and waits that give up.
 * MakeWindow stores the test's handler in pendingHandler and creates a window of one shared class.
 * HandlerProc moves that handler into the map at WM_NCCREATE and calls it for every later message,
 * falling back to DefWindowProcA. Start runs a std::function on a new thread, and RunLoop pumps
 * the calling thread's queue until GetMessageA stops returning a positive value.
 */
#include "gate.h"
#include "standin_process.h"
#include "user_test_support.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

using namespace usertest;

namespace
{

// A window class whose procedure runs a handler of each window's own; the
// handlers are kept under a lock, since windows of two threads use them.
using Handler = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

// Guards both the handler map and pendingHandler. Windows owned by different threads reach
// HandlerProc at the same time, and MakeWindow may write while another thread reads.
std::mutex handlerMutex;
// A function-local static, so the map is built on its first use. TearDown empties it after each
// test, which drops handlers whose captures refer to that test's locals.
std::map<HWND, Handler>& Handlers()
{
    static std::map<HWND, Handler> handlers;
    return handlers;
}
// Carries one handler from MakeWindow to the WM_NCCREATE of the window it is creating.
// CreateWindowExA sends that message before it returns, so the handler is claimed within the same
// call.
Handler pendingHandler;

LRESULT CALLBACK HandlerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The handler is copied out and called after the lock is released. A handler that sends to
    // another thread's window, as in the crossing-sends test, would otherwise hold the mutex while
    // that thread's HandlerProc waits for it.
    Handler handler;
    {
        std::lock_guard<std::mutex> lock(handlerMutex);
        if (message == WM_NCCREATE)
        {
            Handlers()[hwnd] = pendingHandler;
        }
        // operator[] inserts an empty Handler for a window the map has not seen. Such a window,
        // like one made with MakeWindow(nullptr), gets only DefWindowProcA.
        handler = Handlers()[hwnd];
    }
    if (handler)
    {
        // An empty optional passes the message on to DefWindowProcA. Any value ends the message
        // with that value as its result.
        if (std::optional<LRESULT> result = handler(hwnd, message, wParam, lParam))
        {
            return *result;
        }
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

HWND MakeWindow(Handler handler)
{
    // The class is registered once per process, inside a thread-safe static initialisation. It is
    // never unregistered, so later tests reuse it, and each call still checks that registration
    // succeeded.
    static const bool registered = []
    {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = HandlerProc;
        windowClass.lpszClassName = "ThreadTest";
        return RegisterClassA(&windowClass) != 0;
    }();
    EXPECT_TRUE(registered);
    {
        std::lock_guard<std::mutex> lock(handlerMutex);
        pendingHandler = std::move(handler);
    }
    // The window belongs to the thread that calls MakeWindow. Only that thread's loop, or its
    // waits inside SendMessageA, will run its handler.
    return CreateWindowExA(0, "ThreadTest", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

// Runs a function on a thread of CreateThread.
HANDLE Start(std::function<void()>* work)
{
    // The thread calls the function through the pointer, so the caller must keep *work alive until
    // the thread is done with it. The result is nullptr if CreateThread fails.
    return CreateThread(
        nullptr, 0,
        [](LPVOID parameter) -> DWORD
        {
            (*static_cast<std::function<void()>*>(parameter))();
            return 0;
        },
        work, 0, nullptr);
}

// Dispatches until GetMessage ends; the results of GetMessage in order.
std::vector<BOOL> RunLoop()
{
    // Every result is kept so a test can check the last one. A result of 0 (the loop has ended) or
    // -1 (an error) stops the loop, and only positive results are dispatched.
    std::vector<BOOL> results;
    MSG msg;
    for (;;)
    {
        BOOL result = GetMessageA(&msg, nullptr, 0, 0);
        results.push_back(result);
        if (result <= 0)
        {
            return results;
        }
        DispatchMessageA(&msg);
    }
}

class UserThread : public UserTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first, so the limit applies to everything the test does
        // afterwards.
        UserTest::SetUp();
        // A fault shows up as a failed wait, not a hung test.
        StandInSetMessageWaitLimit(20000);
    }
    void TearDown() override
    {
        // The handlers are cleared last, so messages that reach HandlerProc during the two earlier
        // steps still find their handlers.
        StandInWaitForThreads();
        UserTest::TearDown();
        std::lock_guard<std::mutex> lock(handlerMutex);
        Handlers().clear();
    }
};

TEST_F(UserThread, AWorkersSendRunsOnTheOwnerAndItsPostsKeepTheirOrder)
{
    // The owner thread's id, compared with the thread on which the handler ran.
    DWORD uiThread = GetCurrentThreadId();
    std::atomic<DWORD> handledOn{0};
    // A plain vector is enough because the handler runs only on the owning thread, which the
    // handledOn check confirms.
    std::vector<WPARAM> posts;
    HWND hwnd = MakeWindow(
        [&](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT>
        {
            if (message == WM_USER + 1)
            {
                handledOn = GetCurrentThreadId();
                // The worker sends 21, so the answer it should read back is 21 * 2 = 42.
                return static_cast<LRESULT>(wParam * 2);
            }
            if (message == WM_USER + 2)
            {
                posts.push_back(wParam);
                return 0;
            }
            return std::nullopt;
        });
    std::atomic<LRESULT> answer{-1};
    std::function<void()> work = [&]
    {
        // The send blocks the worker until the UI thread's GetMessageA serves it, so every post
        // below is queued after the send has been answered.
        answer = SendMessageA(hwnd, WM_USER + 1, 21, 0);
        for (WPARAM i = 0; i < 50; ++i)
        {
            PostMessageA(hwnd, WM_USER + 2, i, 0);
        }
    };
    HANDLE thread = Start(&work);
    ASSERT_NE(thread, nullptr);
    // This loop is the only place the worker's send can be served. Its last result is expected to
    // be FALSE, not -1.
    std::vector<BOOL> results = RunLoop();
    EXPECT_EQ(results.back(), FALSE) << "the loop ends once the worker has ended and its posts are in";
    EXPECT_EQ(answer, 42);
    EXPECT_EQ(handledOn, uiThread);
    // The posts must arrive exactly as 0, 1, …, 49, the order in which the worker sent them.
    std::vector<WPARAM> expected(50);
    for (WPARAM i = 0; i < 50; ++i)
    {
        expected[i] = i;
    }
    EXPECT_EQ(posts, expected);
    CloseHandle(thread);
}

TEST_F(UserThread, SendsToAWindowGoneOrAThreadEndedAnswerZero)
{
    struct Case
    {
        const char* name;
        bool destroyBeforeServing;
    };
    // Each case builds its own window, gate and worker. The first case destroys the window before
    // the UI thread serves anything, and the second lets RunLoop serve the send.
    for (Case c : {Case{"window destroyed while the send waits", true}, Case{"window alive", false}})
    {
        SCOPED_TRACE(c.name);
        Gate sending;
        HWND hwnd = MakeWindow([](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT>
                               { return message == WM_USER ? std::optional<LRESULT>(7) : std::nullopt; });
        std::atomic<LRESULT> answer{-1};
        std::function<void()> work = [&]
        {
            // The gate opens just before the send. The send may or may not be queued when
            // DestroyWindow runs, and either way the expected answer is 0.
            sending.Open();
            answer = SendMessageA(hwnd, WM_USER, 0, 0);
        };
        HANDLE thread = Start(&work);
        sending.Wait();
        if (c.destroyBeforeServing)
        {
            DestroyWindow(hwnd);
        }
        RunLoop();
        // The worker must come back from SendMessageA in both cases, whether the send was served
        // or the window died.
        EXPECT_EQ(WaitForSingleObject(thread, 20000), static_cast<DWORD>(WAIT_OBJECT_0));
        // The handler answers 7 only when the window lives. A send to a destroyed window yields 0.
        EXPECT_EQ(answer, c.destroyBeforeServing ? 0 : 7);
        CloseHandle(thread);
        DestroyWindow(hwnd);
    }

    // A window of a thread that has ended went with it.
    std::atomic<HWND> workerWindow{nullptr};
    // The worker ends right after creating its window, so the window is expected to be destroyed
    // along with its thread.
    std::function<void()> work = [&] { workerWindow = MakeWindow(nullptr); };
    HANDLE thread = Start(&work);
    EXPECT_EQ(WaitForSingleObject(thread, 20000), static_cast<DWORD>(WAIT_OBJECT_0));
    ASSERT_NE(workerWindow.load(), nullptr);
    EXPECT_FALSE(IsWindow(workerWindow));
    // Once the window is gone, a send returns 0 and a post fails. Neither waits for a thread that
    // no longer exists.
    EXPECT_EQ(SendMessageA(workerWindow, WM_USER, 0, 0), 0);
    EXPECT_FALSE(PostMessageA(workerWindow, WM_USER, 0, 0));
    CloseHandle(thread);
}

TEST_F(UserThread, TwoThreadsSendingToEachOtherBothFinish)
{
    // Atomic because the worker writes it and the UI thread's handler reads it. That read happens
    // only after the worker's send arrives, which is after the write.
    std::atomic<HWND> workerWindow{nullptr};
    HWND uiWindow = MakeWindow(
        [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT>
        {
            if (message == WM_USER)
            {
                // A worked trace of the crossing sends. The worker's WM_USER reaches the UI
                // handler, which sends WM_USER+1 back. The worker, blocked in its own send, serves
                // it, and its handler sends WM_USER+2 to the UI thread, which is itself blocked in
                // a send. That call returns 100, the worker's handler returns 110, and this line
                // returns 111.
                return SendMessageA(workerWindow, WM_USER + 1, 0, 0) + 1;
            }
            if (message == WM_USER + 2)
            {
                return 100;
            }
            return std::nullopt;
        });
    std::atomic<LRESULT> answer{-1};
    std::function<void()> work = [&]
    {
        workerWindow = MakeWindow(
            [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT>
            {
                if (message == WM_USER + 1)
                {
                    return SendMessageA(uiWindow, WM_USER + 2, 0, 0) + 10;
                }
                return std::nullopt;
            });
        answer = SendMessageA(uiWindow, WM_USER, 0, 0);
    };
    HANDLE thread = Start(&work);
    // The UI thread must serve the worker's WM_USER here. Its own nested send is served by the
    // worker while the worker waits.
    RunLoop();
    EXPECT_EQ(WaitForSingleObject(thread, 20000), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(answer, 111);
    CloseHandle(thread);
}

TEST_F(UserThread, GetMessageWaitsWhileAnotherThreadMayPost)
{
    Gate go;
    HWND hwnd = MakeWindow(nullptr);
    std::function<void()> work = [&]
    {
        go.Wait();
        PostMessageA(hwnd, WM_USER + 5, 0, 0);
    };
    HANDLE thread = Start(&work);
    // The gate opens from inside the loop, so that the post may come while
    // GetMessage waits; without the worker the loop would end at once.
    SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR id, DWORD)
             {
                 // Killing the timer in its own callback keeps a second WM_TIMER from arriving
                 // where the test expects the post and then the end of the loop.
                 KillTimer(nullptr, id);
             });
    MSG msg;
    // The first message is the timer's because the worker cannot post before the gate opens.
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
    // Dispatching a WM_TIMER with no window calls the callback passed to SetTimer, which kills the
    // timer.
    DispatchMessageA(&msg);
    go.Open();
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 5));
    EXPECT_EQ(msg.hwnd, hwnd);
    // With the timer gone, the post taken and the worker finished, GetMessageA ends with FALSE
    // instead of waiting.
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), FALSE);
    CloseHandle(thread);
}

TEST_F(UserThread, AWorkersSendIsServedWhileAMenuIsOpen)
{
    std::atomic<bool> menuOpen{false};
    std::atomic<bool> servedInMenu{false};
    HWND owner = MakeWindow(
        [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT>
        {
            if (message == WM_USER + 9)
            {
                // Records whether the menu was still open when the send was served. It reads true
                // only if this runs between the menu callback and the reset of menuOpen below.
                servedInMenu = menuOpen.load();
                return 1;
            }
            return std::nullopt;
        });
    std::function<void()> work = [&] { SendMessageA(owner, WM_USER + 9, 0, 0); };
    // Assigned inside the menu callback through the reference capture. If that callback never
    // runs, the handle stays nullptr when it is waited on below.
    HANDLE thread = nullptr;
    StandInScriptMenu({StandInCall(
        [&](HWND)
        {
            menuOpen = true;
            thread = Start(&work);
        })});
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 1, "Item");
    // TPM_RETURNCMD makes TrackPopupMenu return the chosen command. 0 means no item was chosen.
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner, nullptr), 0);
    menuOpen = false;
    EXPECT_TRUE(servedInMenu) << "the menu's loop answered the send before it closed";
    EXPECT_EQ(WaitForSingleObject(thread, 20000), static_cast<DWORD>(WAIT_OBJECT_0));
    CloseHandle(thread);
    DestroyMenu(menu);
}

// A thread that takes the window layer's lock again as soon as it gives it
// up (a loop that never waits, each call long under the lock) leaves the
// others their turns: the second thread's calls all run while the first
// keeps at it.
TEST_F(UserThread, AThreadThatNeverWaitsLeavesTheOthersTheirTurns)
{
    // Each look for the window under a point goes through every child.
    HWND parent = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 1000, 1000, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    // The 3000 children are 1 by 1 pixels at the parent's origin. A point at 999,999 misses all of
    // them, but each call still checks every child.
    for (int i = 0; i < 3000; ++i)
    {
        CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 1, 1, parent, nullptr, nullptr,
                        nullptr);
    }
    std::atomic<bool> done{false};
    std::atomic<int> busyCalls{0};
    std::function<void()> busy = [&]
    {
        while (!done)
        {
            WindowFromPoint({999, 999});
            ++busyCalls;
        }
    };
    HANDLE thread = Start(&busy);
    // The timed loop starts only after the busy thread has made its first call, so the two threads
    // really compete.
    while (busyCalls == 0)
    {
        std::this_thread::yield();
    }
    // The ten-second limit bounds the loop. A thread that never got its turn then shows as calls
    // below 1000 instead of a hung test.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int calls = 0;
    while (calls < 1000 && std::chrono::steady_clock::now() < end)
    {
        IsWindow(parent);
        ++calls;
    }
    // Set before the expectations, so the busy thread stops whatever they find.
    done = true;
    EXPECT_EQ(calls, 1000);
    EXPECT_EQ(WaitForSingleObject(thread, 20000), static_cast<DWORD>(WAIT_OBJECT_0));
    CloseHandle(thread);
    DestroyWindow(parent);
}

TEST_F(UserThread, BoundedWaitsFailInsteadOfHanging)
{
    Gate release;
    Gate made;
    std::atomic<HWND> workerWindow{nullptr};
    std::function<void()> work = [&]
    {
        workerWindow = MakeWindow(nullptr);
        made.Open();
        // The worker neither takes nor posts messages, so any wait for it can end only by reaching
        // the limit.
        release.Wait(); // neither posts nor takes messages
    };
    HANDLE thread = Start(&work);
    made.Wait();
    // Only now is the limit shortened, so creating the worker's window was not cut short by it.
    StandInSetMessageWaitLimit(30);
    MSG msg;
    // The last error is cleared before each call, so the check reads a value set by that call.
    SetLastError(0);
    // There is nothing in the queue and another thread is still alive, so GetMessageA waits. When
    // the limit passes it returns -1 with ERROR_TIMEOUT.
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
    SetLastError(0);
    // The worker never serves the send, so it fails with 0 and ERROR_TIMEOUT.
    EXPECT_EQ(SendMessageA(workerWindow, WM_USER, 0, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
    // Releasing the worker lets its thread end, so the wait below succeeds.
    release.Open();
    EXPECT_EQ(WaitForSingleObject(thread, 20000), static_cast<DWORD>(WAIT_OBJECT_0));
    CloseHandle(thread);
}

} // namespace
