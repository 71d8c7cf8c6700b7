// Single instance: a second program hands a file to the running one over
// a local socket.

#include "mfc_p.h"
#include "mfc_test_support.h"

#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace mfctest;

namespace
{

const char* const kCaption = "(Single Instance) - Keplan";

class MfcInstance : public MfcTest
{
protected:
    void SetUp() override
    {
        MfcTest::SetUp();
        m_runtime = m_dir / "runtime";
        std::filesystem::create_directories(m_runtime);
        chmod(m_runtime.c_str(), 0700);
        const char* old = getenv("XDG_RUNTIME_DIR");
        m_oldRuntime = old != nullptr ? old : "";
        m_hadRuntime = old != nullptr;
        setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
    }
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
    HWND other = CreateWindowExA(0, "STATIC", "other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                                 nullptr, nullptr, nullptr);
    SetForegroundWindow(other);
    ASSERT_NE(GetForegroundWindow(), app.Frame()->m_hWnd);

    // Longer than the 255 characters an atom holds on Windows.
    std::string path = "/plans/" + std::string(289, 'p') + ".dwg";
    ASSERT_EQ(path.size(), 300u);
    EXPECT_EQ(RunClient(kCaption, path), 0);
    StandInPumpUntilIdle();
    EXPECT_EQ(app.Frame()->m_handedOver, std::vector<std::string>{path});
    EXPECT_EQ(GetForegroundWindow(), app.Frame()->m_hWnd);
    DestroyWindow(other);
}

TEST_F(MfcInstance, WithNoneRunningFindWindowGivesNull)
{
    EXPECT_EQ(CWnd::FindWindow(nullptr, kCaption), nullptr);
    EXPECT_EQ(RunClient(kCaption, "/plans/a.dwg"), 2);
}

TEST_F(MfcInstance, AStaleSocketIsNoProgram)
{
    std::string path = AfxInstanceSocketPath(kCaption);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.rfind(m_runtime.string(), 0), 0u) << "in the user's runtime directory";
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd); // bound, never listened to: what a program that died leaves
    EXPECT_EQ(CWnd::FindWindow(nullptr, kCaption), nullptr);

    // A program that starts takes the name over.
    CTestApp app;
    ASSERT_TRUE(app.InitApplication() && app.InitInstance());
    app.Document()->SetTitle("(Single Instance)");
    EXPECT_NE(CWnd::FindWindow(nullptr, "(Single Instance) - Keplan"), nullptr);
}

TEST_F(MfcInstance, AnOverLongOrMalformedRequestIsRefused)
{
    CTestApp app;
    ASSERT_TRUE(app.InitApplication() && app.InitInstance());
    app.Document()->SetTitle("(Single Instance)");
    std::string path = AfxInstanceSocketPath(kCaption);
    struct Case
    {
        const char* what;
        uint32_t magic;
        uint32_t textLength;
        size_t textSent;
    } cases[] = {
        {"over long", 0x4B504C4E, 1u << 20, 4096},
        {"a wrong mark", 0x12345678, 4, 4},
        {"cut short", 0x4B504C4E, 100, 10},
    };
    for (const Case& c : cases)
    {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << c.what;
        uint32_t header[4] = {c.magic, 2, kOpenFileMessage, c.textLength};
        uint64_t params[2] = {0, 0};
        send(fd, header, sizeof header, MSG_NOSIGNAL);
        send(fd, params, sizeof params, MSG_NOSIGNAL);
        std::string text(c.textSent, 'x');
        send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        shutdown(fd, SHUT_WR);
        char answer = 0;
        EXPECT_LE(recv(fd, &answer, 1, 0), 0) << c.what << ": no word of having taken it";
        close(fd);
    }
    StandInPumpUntilIdle();
    EXPECT_TRUE(app.Frame()->m_handedOver.empty());

    // The program still answers a good request.
    EXPECT_EQ(RunClient(kCaption, "/plans/a.dwg"), 0);
    StandInPumpUntilIdle();
    EXPECT_EQ(app.Frame()->m_handedOver, std::vector<std::string>{"/plans/a.dwg"});
}
