// Single instance: the main frame of a running program answers on a local
// socket named after its caption, so that a second program of the same user
// can find it, bring it to the front and post it a message. An atom in the
// message's lParam travels by name and arrives as an atom of the receiver.
//
// The socket lives in XDG_RUNTIME_DIR, else in a directory of the user's
// own (mode 0700) under the temporary directory. Each connection carries
// one request; the peer must be of the same user. Only the two requests a
// hand-over makes are taken: bring the frame to the front, and post it a
// message its window let other programs send (ChangeWindowMessageFilterEx)
// with wParam 0 and an atom naming a file, no longer than a path can be.
// Anything else is dropped unanswered: any program of the user can
// connect, and a raw message parameter from it could be taken as a
// pointer. A request taken is answered with one byte before it acts, so
// that a sender that gave up waiting, and does the work itself, never sees
// it done twice.
//
// The listener serves one connection at a time, each against a deadline
// for its whole request: a slow or silent client holds the hand-overs
// queued behind it no longer than that, and the sender waits well past it.

#include "mfc_p.h"

#include <standin_process.h>
#include <standin_user.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/time.h>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

struct CInstanceLink
{
    std::string socketPath;
};

namespace
{

const uint32_t kMagic = 0x4B504C4E; // "KPLN"
const uint32_t kForeground = 1;
const uint32_t kPost = 2;
const uint32_t kMaxName = PATH_MAX - 1;
const auto kRequestTime = std::chrono::milliseconds(1000);
const auto kAnswerTime = std::chrono::milliseconds(5000);

using Clock = std::chrono::steady_clock;

struct Request
{
    uint32_t magic;
    uint32_t kind;
    uint32_t message;
    uint32_t textLength; // the atom's name that follows
    uint64_t wParam;
    uint64_t lParam;
};

// FNV-1a, so that the socket's name stays short whatever the caption.
uint64_t CaptionHash(const std::string& caption)
{
    uint64_t hash = 1469598103934665603ULL;
    for (unsigned char ch : caption)
    {
        hash = (hash ^ ch) * 1099511628211ULL;
    }
    return hash;
}

bool OnlyUserEnters(const std::string& directory)
{
    const int fd = StandInOpenOwnFolder(directory.c_str(), 077);
    if (fd < 0)
    {
        return false;
    }
    close(fd);
    return true;
}

// A directory only this user can enter; empty when there is none.
std::string SocketDirectory()
{
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && OnlyUserEnters(runtime))
    {
        return runtime;
    }
    std::string directory;
    const int fd = StandInOpenUserTempFolder(&directory);
    if (fd < 0)
    {
        return {};
    }
    close(fd);
    return directory;
}

std::string SocketPath(const std::string& caption)
{
    std::string directory = SocketDirectory();
    if (directory.empty())
    {
        return {};
    }
    char name[64];
    snprintf(name, sizeof name, "/keplan-%016llx.sock", static_cast<unsigned long long>(CaptionHash(caption)));
    std::string path = directory + name;
    return path.size() < sizeof(sockaddr_un::sun_path) ? path : std::string();
}

bool FillAddress(const std::string& path, sockaddr_un* address)
{
    if (path.empty() || path.size() >= sizeof address->sun_path)
    {
        return false;
    }
    memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    memcpy(address->sun_path, path.c_str(), path.size());
    return true;
}

bool PeerIsUser(int fd)
{
    ucred credentials = {};
    socklen_t length = sizeof credentials;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 && credentials.uid == getuid();
}

// A connection to the program answering at path, of this user; -1 when none
// answers (a socket left by a program that ended is stale) or its queue of
// connections stays full past the sender's wait, which sets busy.
int Connect(const std::string& path, bool* busy = nullptr)
{
    sockaddr_un address;
    if (!FillAddress(path, &address))
    {
        return -1;
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
    {
        return -1;
    }
    const auto wait = std::chrono::duration_cast<std::chrono::microseconds>(kAnswerTime).count();
    const timeval limit = {static_cast<time_t>(wait / 1000000), static_cast<suseconds_t>(wait % 1000000)};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (!connected || !PeerIsUser(fd))
    {
        if (busy != nullptr)
        {
            *busy = !connected && errno == EAGAIN;
        }
        close(fd);
        return -1;
    }
    return fd;
}

bool WriteAll(int fd, const void* data, size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0)
    {
        ssize_t written = send(fd, bytes, size, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
        {
            continue;
        }
        if (written <= 0)
        {
            return false;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool ReadAll(int fd, void* data, size_t size, Clock::time_point deadline)
{
    char* bytes = static_cast<char*>(data);
    while (size > 0)
    {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd waiting = {fd, POLLIN, 0};
        const int ready = left > 0 ? poll(&waiting, 1, static_cast<int>(left)) : 0;
        if (ready < 0 && errno == EINTR)
        {
            continue;
        }
        if (ready <= 0)
        {
            return false;
        }
        ssize_t got = recv(fd, bytes, size, 0);
        if (got < 0 && errno == EINTR)
        {
            continue;
        }
        if (got <= 0)
        {
            return false;
        }
        bytes += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

bool Send(const std::string& path, const Request& request, const std::string& text)
{
    if (text.size() > kMaxName)
    {
        return false;
    }
    const Clock::time_point deadline = Clock::now() + kAnswerTime;
    int fd = Connect(path);
    if (fd < 0)
    {
        return false;
    }
    bool sent = WriteAll(fd, &request, sizeof request) && WriteAll(fd, text.data(), text.size());
    if (sent)
    {
        // Wait for the receiver's word that it took the request.
        char answer = 0;
        sent = ReadAll(fd, &answer, 1, deadline) && answer == 1;
        if (!sent)
        {
            // Given up: from here the receiver's word fails to go, so it
            // does not act; a word that went before still counts. Else a
            // word written between the wait's end and the close would have
            // both programs do the work.
            shutdown(fd, SHUT_RD);
            sent = recv(fd, &answer, 1, MSG_DONTWAIT) == 1 && answer == 1;
        }
    }
    close(fd);
    return sent;
}

// The one listener of this program: its main frame's socket.
class Listener
{
public:
    static Listener& Get()
    {
        static Listener* listener = new Listener;
        return *listener;
    }

    void Publish(HWND frame, const std::string& caption)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (frame == m_frame && caption == m_caption && m_fd >= 0)
        {
            return;
        }
        StopLocked();
        std::string path = SocketPath(caption);
        sockaddr_un address;
        if (!FillAddress(path, &address))
        {
            return;
        }
        bool busy = false;
        int existing = Connect(path, &busy);
        if (existing >= 0 || busy)
        {
            // Another program already answers under this caption.
            if (existing >= 0)
            {
                close(existing);
            }
            return;
        }
        unlink(path.c_str());
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
        {
            return;
        }
        mode_t old = umask(077);
        bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        umask(old);
        if (!bound || listen(fd, 8) != 0 || pipe2(m_wake, O_CLOEXEC) != 0)
        {
            close(fd);
            if (bound)
            {
                unlink(path.c_str());
            }
            return;
        }
        m_fd = fd;
        m_frame = frame;
        m_caption = caption;
        m_path = path;
        m_thread = std::thread([fd, frame, wake = m_wake[0]] { Serve(fd, wake, frame); });
    }

    void Withdraw(HWND frame)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (frame == m_frame)
        {
            StopLocked();
        }
    }

private:
    void StopLocked()
    {
        if (m_fd < 0)
        {
            return;
        }
        char stop = 0;
        (void)!write(m_wake[1], &stop, 1);
        m_thread.join();
        close(m_fd);
        close(m_wake[0]);
        close(m_wake[1]);
        unlink(m_path.c_str());
        m_fd = -1;
        m_frame = nullptr;
        m_caption.clear();
        m_path.clear();
    }

    static void Serve(int fd, int wake, HWND frame)
    {
        for (;;)
        {
            pollfd waiting[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
            if (poll(waiting, 2, -1) < 0)
            {
                if (errno == EINTR)
                {
                    continue;
                }
                return;
            }
            if (waiting[1].revents != 0)
            {
                return;
            }
            int client = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
            {
                continue;
            }
            if (PeerIsUser(client))
            {
                AfxServeInstanceRequest(client, frame);
            }
            close(client);
        }
    }

    std::mutex m_mutex;
    int m_fd = -1;
    int m_wake[2] = {-1, -1};
    HWND m_frame = nullptr;
    std::string m_caption;
    std::string m_path;
    std::thread m_thread;
};

bool IsForeground(const Request& request)
{
    return request.kind == kForeground && request.message == 0 && request.textLength == 0 &&
           request.wParam == 0 && request.lParam == 0;
}

bool IsOpenFile(const Request& request, const std::string& name, HWND frame)
{
    return request.kind == kPost && !name.empty() && name.find('\0') == std::string::npos &&
           request.wParam == 0 && request.lParam == 0 &&
           StandInMessageAllowedFromOtherPrograms(frame, request.message);
}

} // namespace

bool AfxServeInstanceRequest(int client, HWND frame)
{
    const Clock::time_point deadline = Clock::now() + kRequestTime;
    Request request;
    if (!ReadAll(client, &request, sizeof request, deadline) || request.magic != kMagic ||
        request.textLength > kMaxName)
    {
        return false;
    }
    std::string name(request.textLength, '\0');
    if (!ReadAll(client, name.data(), name.size(), deadline))
    {
        return false;
    }
    const char taken = 1;
    if (IsForeground(request))
    {
        return IsWindow(frame) && WriteAll(client, &taken, 1) &&
               PostMessageA(frame, AfxForegroundMessage(), 0, 0);
    }
    if (!IsOpenFile(request, name, frame))
    {
        return false;
    }
    // The receiver deletes the atom. An atom of the name in another case,
    // still waiting to be read, would give the receiver that other file:
    // the sender opens this one itself.
    ATOM atom = GlobalAddAtomA(name.c_str());
    if (atom == 0)
    {
        return false;
    }
    std::string held(name.size() + 1, '\0');
    const bool same = GlobalGetAtomNameA(atom, held.data(), static_cast<int>(held.size())) == name.size() &&
                      held.compare(0, name.size(), name) == 0;
    if (same && IsWindow(frame) && WriteAll(client, &taken, 1) &&
        PostMessageA(frame, request.message, 0, atom))
    {
        return true;
    }
    GlobalDeleteAtom(atom);
    return false;
}

UINT AfxForegroundMessage()
{
    static const UINT message = RegisterWindowMessageA("KeplanBringToFront");
    return message;
}

std::string AfxInstanceSocketPath(const char* caption)
{
    return SocketPath(caption != nullptr ? caption : "");
}

void AfxPublishMainFrame(HWND frame, const char* caption)
{
    Listener::Get().Publish(frame, caption != nullptr ? caption : "");
}

void AfxWithdrawMainFrame(HWND frame)
{
    Listener::Get().Withdraw(frame);
}

CWnd* PASCAL CWnd::FindWindow(LPCTSTR className, LPCTSTR windowName)
{
    if (HWND hwnd = ::FindWindowA(className, windowName))
    {
        return FromHandle(hwnd);
    }
    if (windowName == nullptr)
    {
        return nullptr;
    }
    std::string path = SocketPath(windowName);
    int fd = Connect(path);
    if (fd < 0)
    {
        return nullptr;
    }
    close(fd);
    auto proxy = std::make_unique<CWnd>();
    proxy->m_instanceLink = std::make_shared<CInstanceLink>(CInstanceLink{path});
    CWnd* result = proxy.get();
    CWndState::Get().proxies.push_back(std::move(proxy));
    return result;
}

BOOL CWnd::SetForegroundWindow()
{
    if (m_instanceLink)
    {
        Request request = {kMagic, kForeground, 0, 0, 0, 0};
        return Send(m_instanceLink->socketPath, request, {});
    }
    return ::SetForegroundWindow(m_hWnd);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!m_instanceLink)
    {
        return ::PostMessageA(m_hWnd, message, wParam, lParam);
    }
    Request request = {kMagic, kPost, message, 0, static_cast<uint64_t>(wParam), static_cast<uint64_t>(lParam)};
    std::string text;
    if (lParam >= 0xC000 && lParam <= 0xFFFF)
    {
        // An atom of this program means nothing to the other: its name goes.
        std::vector<char> name(kMaxName + 2, '\0');
        UINT length = GlobalGetAtomNameA(static_cast<ATOM>(lParam), name.data(), static_cast<int>(name.size()));
        if (length > 0)
        {
            if (length > kMaxName)
            {
                return FALSE;
            }
            text.assign(name.data(), length);
            request.textLength = length;
            request.lParam = 0;
        }
    }
    return Send(m_instanceLink->socketPath, request, text);
}
