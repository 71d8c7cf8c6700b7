// Threads: real threads (std::thread) behind Windows thread handles.
//
// A thread made suspended gets its system thread only when it is resumed.
// A handle keeps the thread's record; the running thread keeps it too, so
// that closing the handle of a running thread lets it run on to its end.

#include "libloaderapi.h"
#include "standin_process.h"
#include "user_thread_p.h"
#include "winbase.h"
#include "winerror.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <thread>

namespace
{

// Implements Windows thread calls over detached std::thread objects, each described by a shared
// Thread record. CreateThread files the record in a process-wide handle map and calls Start unless
// the thread is suspended; ResumeThread calls Start later for a suspended one. The started thread
// stores its record in the thread-local self and runs the start routine. It then marks the record
// finished, wakes waiters and lowers the running count that StandInWaitForThreads watches. The
// value -2 names the calling thread and resolves through self, never through the map.
const HANDLE kCurrentThread = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2));

// mutex guards the state fields and pairs with finishedChanged, which WaitForSingleObject waits on
// until finished is set.
struct Thread
{
    std::mutex mutex;
    std::condition_variable finishedChanged;
    DWORD id = 0;
    // Null only in the records Self makes for threads started outside CreateThread;
    // FreeLibraryAndExitThread relies on this to tell the two kinds apart.
    LPTHREAD_START_ROUTINE start = nullptr;
    LPVOID parameter = nullptr;
    DWORD suspendCount = 0;
    bool started = false;
    bool finished = false;
    int priority = THREAD_PRIORITY_NORMAL;
};

// running counts threads from Start's increment until they end. Handles start past 0x4000 and grow
// by 4, so the first is 0x4004.
struct Threads
{
    std::mutex mutex;
    std::condition_variable noneRunning;
    std::map<HANDLE, std::shared_ptr<Thread>> handles;
    uintptr_t nextHandle = 0x4000;
    int running = 0;
};

// Never deleted, so detached threads that are still ending as the process shuts down can lock it.
Threads& TheThreads()
{
    static Threads* threads = new Threads;
    return *threads;
}

// Ids start at 1 and are shared between created threads and the records Self makes.
std::atomic<DWORD> nextThreadId{1};

// The record of the calling thread: the one CreateThread made, or one of
// its own for a thread started otherwise.
thread_local std::shared_ptr<Thread> self;

// Thrown by FreeLibraryAndExitThread up to the thread's start, outside
// every library the thread ran in.
struct ThreadExit
{
    HMODULE module;
};

// Makes a record on first use for a thread not started by CreateThread, and marks it started so
// ResumeThread never tries to start it.
Thread& Self()
{
    if (!self)
    {
        self = std::make_shared<Thread>();
        self->id = nextThreadId++;
        self->started = true;
    }
    return *self;
}

std::shared_ptr<Thread> Find(HANDLE handle)
{
    if (handle == kCurrentThread)
    {
        Self();
        return self;
    }
    Threads& threads = TheThreads();
    std::lock_guard<std::mutex> lock(threads.mutex);
    auto found = threads.handles.find(handle);
    return found == threads.handles.end() ? nullptr : found->second;
}

bool Start(const std::shared_ptr<Thread>& thread)
{
    Threads& threads = TheThreads();
    {
        std::lock_guard<std::mutex> lock(threads.mutex);
        // Counted before the thread exists, so StandInWaitForThreads cannot see zero while a
        // launched thread has not yet been counted.
        ++threads.running;
    }
    // The queue goes to ThreadStarting in the new thread, or to ThreadNotStarted if no thread
    // could be made.
    void* queue = win32user::ThreadCreating();
    try
    {
        // The lambda's copy of the shared_ptr keeps the record alive after CloseHandle removes the
        // map's copy.
        std::thread([thread, queue] {
            self = thread;
            win32user::ThreadStarting(queue);
            HMODULE release = nullptr;
            try
            {
                thread->start(thread->parameter);
            }
            catch (const ThreadExit& exit)
            {
                // The throw has already unwound the start routine's frames when the library is
                // freed below.
                release = exit.module;
            }
            win32user::ThreadEnding();
            // Before the thread counts as ended, as a wait for it expects.
            if (release != nullptr)
            {
                FreeLibrary(release);
            }
            {
                std::lock_guard<std::mutex> lock(thread->mutex);
                thread->finished = true;
            }
            thread->finishedChanged.notify_all();
            self.reset();
            Threads& all = TheThreads();
            std::lock_guard<std::mutex> lock(all.mutex);
            if (--all.running == 0)
            {
                all.noneRunning.notify_all();
            }
        }).detach();
    }
    catch (const std::system_error&)
    {
        win32user::ThreadNotStarted(queue);
        std::lock_guard<std::mutex> lock(threads.mutex);
        --threads.running;
        return false;
    }
    return true;
}

bool ValidPriority(int priority)
{
    switch (priority)
    {
        case THREAD_PRIORITY_IDLE:
        case THREAD_PRIORITY_LOWEST:
        case THREAD_PRIORITY_BELOW_NORMAL:
        case THREAD_PRIORITY_NORMAL:
        case THREAD_PRIORITY_ABOVE_NORMAL:
        case THREAD_PRIORITY_HIGHEST:
        case THREAD_PRIORITY_TIME_CRITICAL:
            return true;
        default:
            return false;
    }
}

} // namespace

// The security attributes and stack size are ignored. A suspended thread gets suspend count 1 and
// no system thread yet. If Start fails, no handle is made and no id is written.
HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                           DWORD flags, LPDWORD threadId)
{
    if (start == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto thread = std::make_shared<Thread>();
    thread->id = nextThreadId++;
    thread->start = start;
    thread->parameter = parameter;
    thread->suspendCount = (flags & CREATE_SUSPENDED) != 0 ? 1 : 0;
    thread->started = thread->suspendCount == 0;
    if (thread->started && !Start(thread))
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    Threads& threads = TheThreads();
    std::lock_guard<std::mutex> lock(threads.mutex);
    threads.nextHandle += 4;
    HANDLE handle = reinterpret_cast<HANDLE>(threads.nextHandle);
    threads.handles[handle] = thread;
    if (threadId != nullptr)
    {
        *threadId = thread->id;
    }
    return handle;
}

void WINAPI FreeLibraryAndExitThread(HMODULE module, DWORD exitCode)
{
    (void)exitCode;
    // The exit code is not kept. In a thread CreateThread made, the throw unwinds to Start, which
    // frees the library only after the start routine's frames are gone.
    if (self && self->start != nullptr)
    {
        throw ThreadExit{module};
    }
    // No start of ours to return to: the library stays.
    pthread_exit(nullptr);
}

// Returns the count as it was before the call. Only the step from 1 to 0 of a thread never started
// launches it: a thread made suspended returns 1 and starts, and a second call returns 0 and
// changes nothing. If the start fails the count stays 1, so a later call can try again.
DWORD WINAPI ResumeThread(HANDLE handle)
{
    std::shared_ptr<Thread> thread = Find(handle);
    if (!thread)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return static_cast<DWORD>(-1);
    }
    std::lock_guard<std::mutex> lock(thread->mutex);
    DWORD previous = thread->suspendCount;
    if (previous == 1 && !thread->started)
    {
        if (!Start(thread))
        {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return static_cast<DWORD>(-1);
        }
        thread->started = true;
    }
    if (previous > 0)
    {
        --thread->suspendCount;
    }
    return previous;
}

HANDLE WINAPI GetCurrentThread()
{
    return kCurrentThread;
}

DWORD WINAPI GetCurrentThreadId()
{
    return Self().id;
}

// An unknown handle takes precedence over a bad priority when the error is chosen. The value is
// kept in the record for GetThreadPriority to read back.
BOOL WINAPI SetThreadPriority(HANDLE handle, int priority)
{
    std::shared_ptr<Thread> thread = Find(handle);
    if (!thread || !ValidPriority(priority))
    {
        SetLastError(thread ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(thread->mutex);
    thread->priority = priority;
    return TRUE;
}

int WINAPI GetThreadPriority(HANDLE handle)
{
    std::shared_ptr<Thread> thread = Find(handle);
    if (!thread)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return THREAD_PRIORITY_ERROR_RETURN;
    }
    std::lock_guard<std::mutex> lock(thread->mutex);
    return thread->priority;
}

// Only thread handles can be waited on. A finite wait returns WAIT_TIMEOUT if the thread has not
// finished when the time runs out; a time of 0 just tests finished.
DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    std::shared_ptr<Thread> thread = handle == kCurrentThread ? nullptr : Find(handle);
    if (!thread)
    {
        // A thread waiting for itself would wait for ever.
        SetLastError(handle == kCurrentThread ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    std::unique_lock<std::mutex> lock(thread->mutex);
    auto finished = [&] { return thread->finished; };
    if (milliseconds == INFINITE)
    {
        thread->finishedChanged.wait(lock, finished);
        return WAIT_OBJECT_0;
    }
    return thread->finishedChanged.wait_for(lock, std::chrono::milliseconds(milliseconds), finished) ? WAIT_OBJECT_0
                                                                                                     : WAIT_TIMEOUT;
}

// Removes only the map's reference, so a running thread keeps its record through Start's lambda. A
// suspended thread that was never resumed can then no longer be found, so it never starts.
BOOL WINAPI CloseHandle(HANDLE handle)
{
    if (handle == kCurrentThread)
    {
        return TRUE;
    }
    Threads& threads = TheThreads();
    std::lock_guard<std::mutex> lock(threads.mutex);
    if (threads.handles.erase(handle) == 0)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

// Blocks until every thread that Start launched has ended, including those whose handles are
// closed. Suspended threads that were never started are not counted.
void StandInWaitForThreads()
{
    Threads& threads = TheThreads();
    std::unique_lock<std::mutex> lock(threads.mutex);
    threads.noneRunning.wait(lock, [&] { return threads.running == 0; });
}
