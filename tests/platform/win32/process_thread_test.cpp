/*
 * Tests threads made with CreateThread: a suspended thread runs only after ResumeThread, priority
 * and last error belong to each thread, and a thread keeps running after its handle is closed.
 * RunWork runs inside the new thread and writes into a Work owned by the test: the last error it
 * started with, its own id and its priority. When waitAtGate is set, it then blocks on the gate
 * until the test opens it. The test reads these fields only after waiting for the thread, or after
 * opening the gate and waiting for all threads.
 */
#include "gate.h"
#include "standin_process.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <mutex>

namespace
{

struct Work
{
    std::atomic<bool> ran{false};
    std::atomic<DWORD> id{0};
    std::atomic<int> priority{0};
    // Starts at 1 rather than 0, so reading ERROR_SUCCESS afterwards proves the new thread began
    // with a cleared last error, not that the field was never written.
    std::atomic<DWORD> lastError{1};
    Gate gate;
    bool waitAtGate = false;
};

DWORD WINAPI RunWork(LPVOID parameter)
{
    auto* work = static_cast<Work*>(parameter);
    work->lastError = GetLastError();
    // Setting an error here shows that the thread's own last error does not reach the creator,
    // which still reads ERROR_MORE_DATA.
    SetLastError(ERROR_ACCESS_DENIED);
    work->id = GetCurrentThreadId();
    work->priority = GetThreadPriority(GetCurrentThread());
    if (work->waitAtGate)
    {
        work->gate.Wait();
    }
    work->ran = true;
    return 0;
}

TEST(Threads, ASuspendedThreadRunsOnlyAfterResume)
{
    Work work;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, RunWork, &work, CREATE_SUSPENDED, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_LOWEST));
    EXPECT_EQ(WaitForSingleObject(thread, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_FALSE(work.ran);
    // ResumeThread returns the suspend count from before the call: 1 from CREATE_SUSPENDED. The
    // later call on the finished thread returns 0 because nothing is suspended any more.
    EXPECT_EQ(ResumeThread(thread), 1u);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_TRUE(work.ran);
    EXPECT_EQ(work.id, id);
    EXPECT_NE(id, GetCurrentThreadId());
    EXPECT_EQ(work.priority, THREAD_PRIORITY_LOWEST) << "set before the thread ran, seen inside it";
    EXPECT_EQ(ResumeThread(thread), 0u);
    EXPECT_TRUE(CloseHandle(thread));
    EXPECT_FALSE(CloseHandle(thread));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Threads, PrioritiesAndLastErrorsBelongToEachThread)
{
    ASSERT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST));
    SetLastError(ERROR_MORE_DATA);
    Work work;
    HANDLE thread = CreateThread(nullptr, 0, RunWork, &work, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(work.priority, THREAD_PRIORITY_NORMAL);
    EXPECT_EQ(work.lastError, static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_HIGHEST);
    // 7 is not one of the priority values, so the call fails.
    EXPECT_FALSE(SetThreadPriority(thread, 7)) << "not a priority";
    EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL));
    CloseHandle(thread);
    // The handle is closed, so the query fails with the error value instead of a priority.
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_ERROR_RETURN);
}

TEST(Threads, ARunningThreadWhoseHandleIsClosedRunsToItsEnd)
{
    Work work;
    work.waitAtGate = true;
    HANDLE thread = CreateThread(nullptr, 0, RunWork, &work, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(CloseHandle(thread));
    EXPECT_FALSE(work.ran);
    work.gate.Open();
    // With the handle closed there is nothing to wait on, so the test waits on every thread
    // instead.
    StandInWaitForThreads();
    EXPECT_TRUE(work.ran);
    EXPECT_EQ(WaitForSingleObject(GetCurrentThread(), INFINITE), WAIT_FAILED) << "a thread cannot wait for itself";
}

} // namespace
