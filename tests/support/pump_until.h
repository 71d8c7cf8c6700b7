#pragma once

// Runs the thread's queue until a condition holds or the time is out: a
// message another thread or program posts comes when it comes, and the
// queue may be idle before it does.

#include <standin_user.h>

#include <chrono>
#include <functional>
#include <thread>

// Whether done held within the limit.
inline bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;)
    {
        StandInPumpUntilIdle();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}
