#pragma once

// A window manager on the test's X display, for the tests of what a person
// meets under one: twm, which frames each window with a title bar of its
// own (the reparenting kind) and offers none of the _NET_ protocols, so the
// program moves its windows itself. It runs for the object's life; the
// display is left without one after, as the other tests want it.

#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

class CWindowManager
{
public:
    // Whether twm is installed where the PATH leads.
    static bool Installed()
    {
        const char* path = std::getenv("PATH");
        std::string_view rest = path != nullptr ? path : "";
        while (!rest.empty())
        {
            const size_t colon = rest.find(':');
            const std::filesystem::path folder(rest.substr(0, colon));
            if (!folder.empty() && access((folder / "twm").c_str(), X_OK) == 0)
                return true;
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
        return false;
    }

    // Starts twm on the display DISPLAY names and waits until it manages
    // the screen. Its fonts are the server's own "fixed": Xvfb may have no
    // other, and twm ends without its title font.
    CWindowManager()
    {
        m_config = std::filesystem::temp_directory_path() / ("twmrc-" + std::to_string(getpid()));
        std::ofstream(m_config) << "TitleFont \"fixed\"\nResizeFont \"fixed\"\nMenuFont \"fixed\"\n"
                                   "IconFont \"fixed\"\nIconManagerFont \"fixed\"\nRandomPlacement\n";
        m_process = fork();
        if (m_process == 0)
        {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            // It warns of every character set "fixed" lacks.
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            execlp("twm", "twm", "-f", m_config.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        m_x = XOpenDisplay(nullptr);
        m_running = m_process > 0 && m_x != nullptr && Until([this] { return Managed(); });
    }
    ~CWindowManager()
    {
        if (m_process > 0)
        {
            // twm gives its windows back to the root as it ends.
            kill(m_process, SIGTERM);
            waitpid(m_process, nullptr, 0);
        }
        if (m_x != nullptr)
        {
            Until([this] { return !Managed(); });
            XCloseDisplay(m_x);
        }
        std::error_code ignored;
        std::filesystem::remove(m_config, ignored);
    }
    CWindowManager(const CWindowManager&) = delete;
    CWindowManager& operator=(const CWindowManager&) = delete;

    // Whether it came up and manages the screen.
    bool Running() const { return m_running; }

private:
    // A window manager is the one client that takes the root's
    // SubstructureRedirect.
    bool Managed() const
    {
        XWindowAttributes root = {};
        XSync(m_x, False);
        return XGetWindowAttributes(m_x, DefaultRootWindow(m_x), &root) &&
               (root.all_event_masks & SubstructureRedirectMask) != 0;
    }
    template <typename Condition>
    static bool Until(const Condition& condition)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return condition();
    }

    std::filesystem::path m_config;
    pid_t m_process = 0;
    ::Display* m_x = nullptr;
    bool m_running = false;
};

// A fixture of the base's, its test run with no window manager (parameter
// false) and under twm (true): skipped where twm is not installed, failed
// where it does not come up.
template <class Base>
class AloneOrUnderTwm : public Base, public testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        Base::SetUp();
        if (testing::Test::IsSkipped() || testing::Test::HasFatalFailure() || !GetParam())
            return;
        if (!CWindowManager::Installed())
            GTEST_SKIP() << "twm is not installed (scripts/packages-test.txt lists it)";
        m_manager.emplace();
        ASSERT_TRUE(m_manager->Running()) << "twm did not come up";
    }
    void TearDown() override
    {
        Base::TearDown();
        m_manager.reset();
    }
    std::optional<CWindowManager> m_manager;
};
