#pragma once

// A client of the user that holds a program's single-instance listener, as
// a careless or hostile one would: it connects and then sends nothing, the
// head of a request for the longest name and its bytes one at a time, or a
// few bytes of no request, until the listener closes on it or it is
// stopped.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include <cerrno>
#include <climits>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

class CListenerHolder
{
public:
    enum Kind
    {
        Silent,
        Dripping,
        Garbage, // less than a request's head, then nothing
    };

    CListenerHolder(const std::string& socketPath, Kind kind)
        : m_fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
        m_connected = connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (kind == Dripping)
        {
            // Magic "KPLN", a post of message 0x3F2, the longest name.
            const uint32_t head[8] = {0x4B504C4E, 2, 0x3F2, PATH_MAX - 1, 0, 0, 0, 0};
            send(m_fd, head, sizeof head, MSG_NOSIGNAL);
        }
        else if (kind == Garbage)
        {
            send(m_fd, "\x01\x02garbage", 9, MSG_NOSIGNAL);
        }
        m_thread = std::thread([this, kind] { Hold(kind); });
    }
    ~CListenerHolder()
    {
        Stop();
        close(m_fd);
    }
    CListenerHolder(const CListenerHolder&) = delete;
    CListenerHolder& operator=(const CListenerHolder&) = delete;

    bool Connected() const { return m_connected; }
    // Ends the hold; whether the listener had closed on it by then.
    bool Stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
        {
            m_thread.join();
        }
        return m_closedOn || ClosedOn();
    }

private:
    bool ClosedOn() const
    {
        char byte = 0;
        const ssize_t got = recv(m_fd, &byte, 1, MSG_DONTWAIT);
        return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }

    void Hold(Kind kind)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Bounded: a listener that never lets go shows in the hand-over's
        // failure long before this ends.
        for (int turn = 0; turn < 200 && !m_stop; ++turn)
        {
            const char byte = '/';
            if (ClosedOn() || (kind == Dripping && send(m_fd, &byte, 1, MSG_NOSIGNAL) < 0))
            {
                m_closedOn = true;
                return;
            }
            m_wake.wait_for(lock, std::chrono::milliseconds(100));
        }
    }

    int m_fd;
    bool m_connected = false;
    bool m_stop = false;
    bool m_closedOn = false;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;
};
