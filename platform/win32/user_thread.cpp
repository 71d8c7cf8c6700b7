// The lock of the window layer, the queue of each thread, and messages sent
// from one thread to another.

#include "user_p.h"
#include "user_thread_p.h"
#include "winbase.h"
#include "winerror.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace win32user
{

namespace
{

// The lock goes to the threads that wait for it in the order they came: a
// thread that gives it up and takes it again at once (a loop of messages
// that never waits) would otherwise keep it from the others for good.
struct LockState
{
    std::mutex mutex;
    std::condition_variable released;
    std::thread::id owner;
    int depth = 0;
    uint64_t nextTurn = 0; // the turn the next thread to ask is given
    uint64_t serving = 0;  // the turn that takes the lock when it is free
};

LockState& TheLock()
{
    static LockState* lock = new LockState; // used until the last thread ends
    return *lock;
}

// Takes the lock at the given depth, in turn; the mutex is held.
void Acquire(LockState& lock, std::unique_lock<std::mutex>& held, int depth)
{
    const uint64_t turn = lock.nextTurn++;
    lock.released.wait(held, [&] { return lock.depth == 0 && lock.serving == turn; });
    ++lock.serving;
    lock.owner = std::this_thread::get_id();
    lock.depth = depth;
}

// Gives the lock up whatever its depth; the mutex is held. Returns the depth.
int GiveUp(LockState& lock)
{
    int depth = lock.depth;
    lock.depth = 0;
    lock.owner = std::thread::id();
    lock.released.notify_all();
    return depth;
}

thread_local ThreadQueue* currentQueue = nullptr;

void EndThread();

// Ends the queue of a thread that never went through ThreadEnding (one not
// started by CreateThread).
struct QueueHolder
{
    QueueHolder() {}
    ~QueueHolder() { EndThread(); }
};
thread_local QueueHolder queueHolder;

bool IsMainThread()
{
    return gettid() == getpid();
}

void EndThread()
{
    if (currentQueue == nullptr)
    {
        return;
    }
    if (IsMainThread())
    {
        // The process is ending: nothing waits for the main thread any more.
        currentQueue = nullptr;
        return;
    }
    Locked lock;
    ThreadQueue* queue = currentQueue;
    State& state = Global();
    // Its windows go with the thread: each tree it made, from its root.
    for (;;)
    {
        HWND victim = nullptr;
        for (auto& [hwnd, window] : state.windows)
        {
            Window* parent = Find(window->parent);
            if (window->thread == queue && !window->destroying && (parent == nullptr || parent->thread != queue))
            {
                victim = hwnd;
                break;
            }
        }
        if (victim == nullptr || !Destroy(victim))
        {
            break;
        }
    }
    std::erase_if(state.timers, [&](const Timer& timer) { return timer.thread == queue; });
    queue->ended = true;
    for (const std::shared_ptr<SentMessage>& sent : queue->sent)
    {
        if (!sent->abandoned)
        {
            sent->result = 0;
            sent->done = true;
            Wake(*sent->sender);
        }
    }
    queue->sent.clear();
    currentQueue = nullptr;
    std::erase_if(state.queues, [&](const std::unique_ptr<ThreadQueue>& q) { return q.get() == queue; });
    WakeAll();
}

} // namespace

Locked::Locked()
{
    LockState& lock = TheLock();
    std::unique_lock<std::mutex> held(lock.mutex);
    if (lock.depth > 0 && lock.owner == std::this_thread::get_id())
    {
        ++lock.depth;
        return;
    }
    Acquire(lock, held, 1);
}

Locked::~Locked()
{
    LockState& lock = TheLock();
    std::lock_guard<std::mutex> held(lock.mutex);
    if (--lock.depth == 0)
    {
        lock.owner = std::thread::id();
        lock.released.notify_all();
    }
}

Unlocked::Unlocked()
{
    LockState& lock = TheLock();
    std::lock_guard<std::mutex> held(lock.mutex);
    if (lock.depth > 0 && lock.owner == std::this_thread::get_id())
    {
        m_depth = GiveUp(lock);
    }
}

Unlocked::~Unlocked()
{
    if (m_depth == 0)
    {
        return;
    }
    LockState& lock = TheLock();
    std::unique_lock<std::mutex> held(lock.mutex);
    Acquire(lock, held, m_depth);
}

LRESULT CallWindow(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (proc == nullptr)
    {
        return 0;
    }
    Unlocked unlocked;
    return proc(hwnd, message, wParam, lParam);
}

ThreadQueue& CurrentQueue()
{
    if (currentQueue == nullptr)
    {
        static_cast<void>(&queueHolder);
        auto queue = std::make_unique<ThreadQueue>();
        currentQueue = queue.get();
        Global().queues.push_back(std::move(queue));
    }
    return *currentQueue;
}

void Wake(ThreadQueue& queue)
{
    std::lock_guard<std::mutex> held(TheLock().mutex);
    ++queue.wakeups;
    queue.wake.notify_all();
}

void WakeAll()
{
    for (const std::unique_ptr<ThreadQueue>& queue : Global().queues)
    {
        Wake(*queue);
    }
}

uint64_t RealTime()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

WaitResult WaitForWake(ThreadQueue& queue, uint64_t deadline)
{
    DWORD limit = Global().waitLimit;
    uint64_t start = RealTime();
    bool limited = limit != INFINITE && (deadline == 0 || deadline > start + limit);
    uint64_t until = limited ? start + limit : deadline;

    LockState& lock = TheLock();
    std::unique_lock<std::mutex> held(lock.mutex);
    uint64_t seen = queue.wakeups;
    int depth = GiveUp(lock);
    auto woken = [&] { return queue.wakeups != seen; };
    bool wasWoken = true;
    if (until == 0)
    {
        queue.wake.wait(held, woken);
    }
    else
    {
        auto steadyUntil = std::chrono::steady_clock::time_point(std::chrono::milliseconds(until));
        wasWoken = queue.wake.wait_until(held, steadyUntil, woken);
    }
    Acquire(lock, held, depth);
    if (wasWoken)
    {
        return WaitResult::Woken;
    }
    return limited ? WaitResult::Limit : WaitResult::Deadline;
}

bool ServeSentMessages(ThreadQueue& queue)
{
    bool served = false;
    while (!queue.sent.empty())
    {
        std::shared_ptr<SentMessage> sent = queue.sent.front();
        queue.sent.pop_front();
        served = true;
        LRESULT result = 0;
        if (Window* window = Find(sent->hwnd))
        {
            result = CallWindow(window->proc, sent->hwnd, sent->message, sent->wParam, sent->lParam);
        }
        if (!sent->abandoned)
        {
            sent->result = result;
            sent->done = true;
            Wake(*sent->sender);
        }
    }
    return served;
}

bool OtherThreadsAlive(const ThreadQueue& self)
{
    for (const std::unique_ptr<ThreadQueue>& queue : Global().queues)
    {
        if (queue.get() != &self && !queue->ended)
        {
            return true;
        }
    }
    return false;
}

ThreadQueue* QueueOf(HWND hwnd)
{
    if (hwnd == nullptr)
    {
        return &CurrentQueue();
    }
    Window* window = Find(hwnd);
    return window ? window->thread : nullptr;
}

void* ThreadCreating()
{
    Locked lock;
    auto queue = std::make_unique<ThreadQueue>();
    ThreadQueue* made = queue.get();
    Global().queues.push_back(std::move(queue));
    return made;
}

void ThreadNotStarted(void* queue)
{
    Locked lock;
    std::erase_if(Global().queues, [&](const std::unique_ptr<ThreadQueue>& q) { return q.get() == queue; });
    WakeAll();
}

void ThreadStarting(void* queue)
{
    static_cast<void>(&queueHolder);
    currentQueue = static_cast<ThreadQueue*>(queue);
}

void ThreadEnding()
{
    EndThread();
}

} // namespace win32user

using namespace win32user;

LRESULT WINAPI SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Locked lock;
    Window* window = Find(hwnd);
    if (window == nullptr || window->proc == nullptr)
    {
        return 0;
    }
    ThreadQueue& self = CurrentQueue();
    ThreadQueue* target = window->thread;
    if (target == nullptr || target == &self)
    {
        return CallWindow(window->proc, hwnd, message, wParam, lParam);
    }
    if (target->ended)
    {
        return 0;
    }
    auto sent = std::make_shared<SentMessage>();
    sent->hwnd = hwnd;
    sent->message = message;
    sent->wParam = wParam;
    sent->lParam = lParam;
    sent->sender = &self;
    target->sent.push_back(sent);
    Wake(*target);
    // While waiting, this thread answers what others send to it, so that two
    // threads sending to each other both finish.
    for (;;)
    {
        if (sent->done)
        {
            return sent->result;
        }
        if (ServeSentMessages(self))
        {
            continue;
        }
        if (WaitForWake(self, 0) == WaitResult::Limit && !sent->done)
        {
            sent->abandoned = true;
            if (ThreadQueue* still = QueueOf(hwnd))
            {
                std::erase(still->sent, sent);
            }
            SetLastError(ERROR_TIMEOUT);
            return 0;
        }
    }
}

void StandInSetMessageWaitLimit(DWORD milliseconds)
{
    Locked lock;
    Global().waitLimit = milliseconds;
}
