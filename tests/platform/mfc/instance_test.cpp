// Single instance: a second program hands a file to the running one over
// a local socket.

#include "mfc_p.h"
#include "mfc_test_support.h"
#include "listener_holder.h"
#include "pump_until.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn so the client inherits this process's environment, including the
// XDG_RUNTIME_DIR that SetUp points at the test's own directory.
extern char** environ;

using namespace mfctest;

namespace
{

// The caption the frame shows once the document is titled "(Single Instance)"; the client's
// FindWindow and AfxInstanceSocketPath both take it to find the running program.
const char* const kCaption = "(Single Instance) - Keplan";

class MfcInstance : public MfcTest
{
protected:
    // Gives each test a private runtime directory, owner-only at 0700, and points XDG_RUNTIME_DIR
    // at it, so one test's instance socket never meets another's; the previous value is saved for
    // TearDown.
    void SetUp() override
    {
        MfcTest::SetUp();
        m_runtime = m_dir / "runtime";
        std::filesystem::create_directories(m_runtime);
        chmod(m_runtime.c_str(), 0700);
        const char* old = getenv("XDG_RUNTIME_DIR");
        m_oldRuntime = old != nullptr ? old : "";
        // Kept apart from m_oldRuntime so that a variable that was unset before is unset again,
        // rather than restored as an empty string.
        m_hadRuntime = old != nullptr;
        setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
    }
    // The environment is restored before the base class removes m_dir, which holds the runtime
    // directory.
    void TearDown() override
    {
        if (m_hadRuntime)
        {
            setenv("XDG_RUNTIME_DIR", m_oldRuntime.c_str(), 1);
        }
        else
        {
            unsetenv("XDG_RUNTIME_DIR");
        }
        MfcTest::TearDown();
    }

    // Runs the second program; its exit status.
    static int RunClient(const char* caption, const std::string& file)
    {
        // kOpenFileMessage is 0x3F2, so the client gets "1010", which its strtoul with base 0
        // reads back as decimal 1010.
        std::string message = std::to_string(kOpenFileMessage);
        std::vector<char*> argv = {const_cast<char*>(MFC_INSTANCE_CLIENT), const_cast<char*>(caption),
                                   message.data(), const_cast<char*>(file.c_str()), nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, MFC_INSTANCE_CLIENT, nullptr, nullptr, argv.data(), environ) != 0)
        {
            return -1;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // Gives -1 when the spawn fails or the child ends without exiting normally; otherwise the
        // client's own exit code.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::filesystem::path m_runtime;
    std::string m_oldRuntime;
    bool m_hadRuntime = false;
};

} // namespace

TEST_F(MfcInstance, ASecondProgramHandsAWholePathToTheFirst)
{
    CTestApp app;
    ASSERT_TRUE(app.InitApplication() && app.InitInstance());
    app.Document()->SetTitle("(Single Instance)");
    // A second top-level window takes the foreground first, so only the hand-over can bring the
    // frame back to the front.
    HWND other = CreateWindowExA(0, "STATIC", "other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                                 nullptr, nullptr, nullptr);
    SetForegroundWindow(other);
    ASSERT_NE(GetForegroundWindow(), app.Frame()->m_hWnd);

    // Longer than the 255 characters an atom holds on Windows.
    std::string path = "/plans/" + std::string(289, 'p') + ".dwg";
    // 7 characters for "/plans/", 289 letters and 4 for ".dwg" make 300.
    ASSERT_EQ(path.size(), 300u);
    EXPECT_EQ(RunClient(kCaption, path), 0);
    // The listener answers before it posts: the post may come after the
    // client has ended.
    PumpUntil([&] { return !app.Frame()->m_handedOver.empty(); });
    EXPECT_EQ(app.Frame()->m_handedOver, std::vector<std::string>{path});
    EXPECT_EQ(GetForegroundWindow(), app.Frame()->m_hWnd);
    DestroyWindow(other);
}

TEST_F(MfcInstance, WithNoneRunningFindWindowGivesNull)
{
    // No application exists in this test, so no frame carries the caption and the client is
    // expected to exit with 2.
    EXPECT_EQ(CWnd::FindWindow(nullptr, kCaption), nullptr);
    EXPECT_EQ(RunClient(kCaption, "/plans/a.dwg"), 2);
}

TEST_F(MfcInstance, AStaleSocketIsNoProgram)
{
    // The socket path is computed from the caption alone, before any program runs.
    std::string path = AfxInstanceSocketPath(kCaption);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.rfind(m_runtime.string(), 0), 0u) << "in the user's runtime directory";
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    // Binding creates the socket file at the instance path; with no listen, connections to it are
    // refused.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd); // bound, never listened to: what a program that died leaves
    // A socket file that refuses connections does not count as a running program.
    EXPECT_EQ(CWnd::FindWindow(nullptr, kCaption), nullptr);

    // A program that starts takes the name over.
    CTestApp app;
    ASSERT_TRUE(app.InitApplication() && app.InitInstance());
    app.Document()->SetTitle("(Single Instance)");
    // The new program's frame is found by its caption even though the stale file sat at the socket
    // path.
    EXPECT_NE(CWnd::FindWindow(nullptr, "(Single Instance) - Keplan"), nullptr);
}

// A request as it goes over the socket.
struct RawRequest
{
    // Four 32-bit and two 64-bit fields make a 32-byte header with no padding, and textLength
    // bytes of text follow it. The magic value is sent as it stands.
    uint32_t magic = 0x4B504C4E;
    uint32_t kind = 2; // 1 bring to the front, 2 post
    uint32_t message = kOpenFileMessage;
    uint32_t textLength = 0;
    uint64_t wParam = 0;
    uint64_t lParam = 0;
};

// Sends the bytes as one connection of another program and closes its
// side; the byte answered, or -1 when the program closed without a word.
int SendRaw(const std::string& path, const std::string& bytes)
{
    // Returns -2 when the connection itself fails, which keeps it apart from -1, a connection that
    // was closed unanswered.
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    {
        close(fd);
        return -2;
    }
    send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    // Shutting the write side gives the listener end-of-file after the last byte sent, so a short
    // request ends instead of waiting for more.
    shutdown(fd, SHUT_WR);
    char answer = 0;
    ssize_t got = recv(fd, &answer, 1, 0);
    close(fd);
    return got == 1 ? answer : -1;
}

std::string Bytes(const RawRequest& request, const std::string& text)
{
    // Copies the header's bytes as they lie in memory, in host byte order, and appends the text.
    return std::string(reinterpret_cast<const char*>(&request), sizeof request) + text;
}

TEST_F(MfcInstance, OnlyTheHandOversTwoRequestsAct)
{
    CTestApp app;
    ASSERT_TRUE(app.InitApplication() && app.InitInstance());
    app.Document()->SetTitle("(Single Instance)");
    const std::string path = AfxInstanceSocketPath(kCaption);
    HWND other = CreateWindowExA(0, "STATIC", "other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 50, 50,
                                 nullptr, nullptr, nullptr, nullptr);

    // PATH_MAX - 1 bytes is the longest name expected to act; the case with one byte more is
    // expected to be refused.
    const std::string longest(PATH_MAX - 1, 'n');
    struct Case
    {
        const char* what;
        RawRequest request;
        std::string text;
        size_t cut; // bytes of the text left out
        bool acts;
    } cases[] = {
        {"to the front", {.kind = 1, .message = 0}, "", 0, true},
        {"open a file", {.textLength = 12}, "/plans/a.dwg", 0, true},
        {"open the longest name", {.textLength = PATH_MAX - 1}, longest, 0, true},
        {"a name longer than a path", {.textLength = PATH_MAX}, longest + "n", 0, false},
        {"a length of 4 GB", {.textLength = 0xFFFFFFFFu}, "/plans/a.dwg", 0, false},
        {"a name cut short", {.textLength = 100}, std::string(100, 'x'), 90, false},
        {"a header cut short", {}, "", 0, false},
        {"a NUL in the name", {.textLength = 12}, std::string("/plans\0a.dwg", 12), 0, false},
        {"a NUL at the name's end", {.textLength = 12}, std::string("/plans/a.dw\0", 12), 0, false},
        {"open with no name", {}, "", 0, false},
        {"open with a raw lParam", {.lParam = 0xC001}, "", 0, false},
        {"open with a name and an lParam",
         {.textLength = 12, .lParam = 0x4141414141},
         "/plans/a.dwg",
         0,
         false},
        {"open with a wParam", {.textLength = 12, .wParam = 1}, "/plans/a.dwg", 0, false},
        {"set the text at a wild pointer", {.message = WM_SETTEXT, .lParam = 0x4141414141}, "", 0, false},
        {"close the frame", {.message = WM_CLOSE}, "", 0, false},
        {"quit", {.message = WM_QUIT}, "", 0, false},
        {"a name with a message not let in",
         {.message = WM_SETTEXT, .textLength = 12},
         "/plans/a.dwg",
         0,
         false},
        {"the front with a name", {.kind = 1, .message = 0, .textLength = 12}, "/plans/a.dwg", 0, false},
        {"the front with a message", {.kind = 1, .message = WM_CLOSE}, "", 0, false},
        {"the front with an lParam", {.kind = 1, .message = 0, .lParam = 1}, "", 0, false},
        {"a kind of none", {.kind = 0, .textLength = 12}, "/plans/a.dwg", 0, false},
        {"a kind of its own", {.kind = 3, .textLength = 12}, "/plans/a.dwg", 0, false},
        {"a wrong mark", {.magic = 0x12345678, .textLength = 12}, "/plans/a.dwg", 0, false},
    };
    for (const Case& c : cases)
    {
        // For "a name cut short", 100 bytes are announced but only 100 - 90 = 10 are sent.
        std::string bytes = Bytes(c.request, c.text.substr(0, c.text.size() - c.cut));
        if (std::string(c.what) == "a header cut short")
        {
            // Ten bytes is less than the 32-byte header, so not even the header arrives whole.
            bytes.resize(10);
        }
        // A request that acts is answered with the single byte 1; every refused one is expected to
        // be closed without an answer, giving -1.
        EXPECT_EQ(SendRaw(path, bytes), c.acts ? 1 : -1) << c.what;
    }

    // Every message id, with a name and with a raw parameter: only the one
    // the frame let in acts.
    int acted = 0;
    // Two connections for each of the 65,536 ids, 131,072 in all: with the 3-byte name "/id" only
    // kOpenFileMessage should act, and with raw 64-bit parameters and no name none should.
    for (uint32_t message = 0; message <= 0xFFFF; ++message)
    {
        RawRequest named = {.message = message, .textLength = 3};
        RawRequest raw = {.message = message, .wParam = 0x4141414141, .lParam = 0x4141414141};
        acted += SendRaw(path, Bytes(named, "/id")) == 1;
        EXPECT_EQ(SendRaw(path, Bytes(raw, "")), -1) << message;
    }
    EXPECT_EQ(acted, 1);

    ASSERT_TRUE(IsWindow(app.Frame()->m_hWnd));
    SetForegroundWindow(other);
    // Lets the posted work run. The frame must outlive the WM_CLOSE, WM_QUIT and WM_SETTEXT cases
    // and keep its caption.
    StandInPumpUntilIdle();
    EXPECT_TRUE(IsWindow(app.Frame()->m_hWnd)) << "the program runs on";
    EXPECT_EQ(GetForegroundWindow(), app.Frame()->m_hWnd);
    // Only the two opening cases and the loop's one accepted request add names; "to the front"
    // acts without adding one.
    EXPECT_EQ(app.Frame()->m_handedOver, (std::vector<std::string>{"/plans/a.dwg", longest, "/id"}));
    CString caption;
    app.Frame()->GetWindowText(caption);
    EXPECT_EQ(caption.str(), kCaption);

    // And still hands over as a second program does it.
    EXPECT_EQ(RunClient(kCaption, "/plans/b.dwg"), 0);
    // More than three entries means the client's name has arrived after the three already there.
    PumpUntil([&] { return app.Frame()->m_handedOver.size() > 3; });
    EXPECT_EQ(app.Frame()->m_handedOver.back(), "/plans/b.dwg");
    DestroyWindow(other);
}

TEST_F(MfcInstance, AHeldListenerDelaysAHandOverBriefly)
{
    CTestApp app;
    ASSERT_TRUE(app.InitApplication() && app.InitInstance());
    app.Document()->SetTitle("(Single Instance)");
    const std::string path = AfxInstanceSocketPath(kCaption);
    ASSERT_FALSE(path.empty());
    const struct
    {
        const char* what;
        CListenerHolder::Kind kind;
    } holders[] = {{"silent", CListenerHolder::Silent}, {"dripping", CListenerHolder::Dripping}, {"garbage", CListenerHolder::Garbage}};
    std::vector<std::string> handed;
    for (const auto& h : holders)
    {
        SCOPED_TRACE(h.what);
        // Each holder keeps its own connection to the listener open in its own manner, silent,
        // dripping or sending garbage, while the client runs; the client must still succeed.
        CListenerHolder holder(path, h.kind);
        ASSERT_TRUE(holder.Connected());
        handed.push_back("/plans/" + std::string(h.what) + ".dwg");
        EXPECT_EQ(RunClient(kCaption, handed.back()), 0);
        EXPECT_TRUE(holder.Stop()) << "the listener let the holder go";
    }
    // One name per holder is expected, in the order the clients ran.
    PumpUntil([&] { return app.Frame()->m_handedOver.size() >= handed.size(); });
    EXPECT_EQ(app.Frame()->m_handedOver, handed);
}

// Atoms are one for a name in any case: while one waits for the frame, the
// same name in another case would reach the frame as the first.
TEST_F(MfcInstance, ANameWhoseAtomWaitsInAnotherCaseIsNotTaken)
{
    CTestApp app;
    ASSERT_TRUE(app.InitApplication() && app.InitInstance());
    app.Document()->SetTitle("(Single Instance)");
    EXPECT_EQ(RunClient(kCaption, "/plans/a.dwg"), 0);
    // Exit 1: while the lower-case atom waits unread, the other case is refused rather than
    // reaching the frame under the first name.
    EXPECT_EQ(RunClient(kCaption, "/plans/A.dwg"), 1);
    // The same name in the same case is accepted while the first still waits, and it arrives as a
    // second entry.
    EXPECT_EQ(RunClient(kCaption, "/plans/a.dwg"), 0) << "the same name in the same case";
    PumpUntil([&] { return app.Frame()->m_handedOver.size() >= 2; });
    EXPECT_EQ(app.Frame()->m_handedOver, (std::vector<std::string>{"/plans/a.dwg", "/plans/a.dwg"}));
    EXPECT_EQ(RunClient(kCaption, "/plans/A.dwg"), 0) << "once the frame read the first";
    PumpUntil([&] { return app.Frame()->m_handedOver.size() >= 3; });
    EXPECT_EQ(app.Frame()->m_handedOver.back(), "/plans/A.dwg");
}
