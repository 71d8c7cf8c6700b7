// The single-instance listener's request reader: any bytes another program
// of the user sends on one connection are read and acted on for a frame
// that lets the hand-over's message in. Nothing but the two hand-over
// requests reaches the frame: bringing it to the front, and the hand-over
// message with wParam 0 and an atom naming a file.

#include "mfc_p.h"

#include <standin_user.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <sys/socket.h>
#include <unistd.h>

namespace
{

const UINT kOpenFileMessage = 0x3F2;

LRESULT CALLBACK FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kOpenFileMessage)
    {
        char name[8] = {};
        if (wParam != 0 || GlobalGetAtomNameA(static_cast<ATOM>(lParam), name, sizeof name) == 0)
        {
            std::abort();
        }
        GlobalDeleteAtom(static_cast<ATOM>(lParam));
        return 0;
    }
    if (message >= WM_USER && message != AfxForegroundMessage())
    {
        std::abort();
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

HWND Frame()
{
    static HWND frame = []
    {
        WNDCLASSA frameClass = {};
        frameClass.lpfnWndProc = FrameProc;
        frameClass.lpszClassName = "InstanceRequestFuzzFrame";
        RegisterClassA(&frameClass);
        HWND hwnd = CreateWindowExA(0, "InstanceRequestFuzzFrame", "frame", WS_OVERLAPPEDWINDOW, 0, 0, 100,
                                    100, nullptr, nullptr, nullptr, nullptr);
        ChangeWindowMessageFilterEx(hwnd, kOpenFileMessage, MSGFLT_ALLOW, nullptr);
        return hwnd;
    }();
    return frame;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HWND frame = Frame();
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
    {
        return 0;
    }
    // What the connection's buffer holds; the rest would be the sender's to
    // wait on.
    size_t sent = 0;
    while (sent < size && sent < 65536)
    {
        ssize_t wrote = send(ends[0], data + sent, std::min<size_t>(size - sent, 65536 - sent), MSG_DONTWAIT);
        if (wrote <= 0)
        {
            break;
        }
        sent += static_cast<size_t>(wrote);
    }
    shutdown(ends[0], SHUT_WR);
    AfxServeInstanceRequest(ends[1], frame);
    close(ends[0]);
    close(ends[1]);
    StandInPumpUntilIdle();
    return 0;
}
