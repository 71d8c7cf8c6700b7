#pragma once

// A gate one thread waits at until another opens it.

#include <condition_variable>
#include <mutex>

struct Gate
{
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;

    void Open()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return open; });
    }
};
