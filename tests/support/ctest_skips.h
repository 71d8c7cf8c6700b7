#pragma once

// A test program run by CTest (KEPLAN_CTEST_SKIPS names a file) adds a line
// to that file for each case it skips, with the reason the case gave: CTest
// shows no output of a test that passes or skips, and prints the file after
// its summary (CTestCustom.cmake). A program whose cases all skipped ends
// with 77, which CTest takes for a skip; one with a failing case never does,
// whatever its output says of skips.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

class CCTestSkips : public testing::EmptyTestEventListener
{
public:
    static constexpr int kSkipped = 77;

    // Reports the program's skips if CTest runs it; call before RUN_ALL_TESTS.
    static void Listen()
    {
        const char* file = std::getenv("KEPLAN_CTEST_SKIPS");
        if (file != nullptr && *file != '\0')
            testing::UnitTest::GetInstance()->listeners().Append(new CCTestSkips(file));
    }

    // The program's exit status for RUN_ALL_TESTS's result.
    static int Status(int result)
    {
        const char* file = std::getenv("KEPLAN_CTEST_SKIPS");
        const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
        if (result == 0 && file != nullptr && *file != '\0' && unit.test_to_run_count() > 0 &&
            unit.skipped_test_count() == unit.test_to_run_count())
            return kSkipped;
        return result;
    }

    void OnTestEnd(const testing::TestInfo& info) override
    {
        const testing::TestResult& result = *info.result();
        if (!result.Skipped())
            return;
        std::string reason;
        for (int i = 0; i < result.total_part_count(); ++i)
            if (result.GetTestPartResult(i).skipped())
                reason = result.GetTestPartResult(i).message();
        // The traces in scope (SCOPED_TRACE) say which of a table's cases
        // skipped: their texts, without the places they were set.
        const std::string traceMark = "\nGoogle Test trace:\n";
        if (const size_t at = reason.find(traceMark); at != std::string::npos)
        {
            std::string traces;
            size_t start = at + traceMark.size();
            while (start < reason.size())
            {
                size_t end = reason.find('\n', start);
                if (end == std::string::npos)
                    end = reason.size();
                const std::string trace = reason.substr(start, end - start);
                const size_t text = trace.find(": ");
                if (!trace.empty())
                    traces += (traces.empty() ? "" : "; ") +
                              (text == std::string::npos ? trace : trace.substr(text + 2));
                start = end + 1;
            }
            reason = reason.substr(0, at) + (traces.empty() ? "" : " (" + traces + ")");
        }
        const testing::TestSuite* suite = testing::UnitTest::GetInstance()->current_test_suite();
        if (reason.find_first_not_of(" \n") == std::string::npos)
            reason = suite != nullptr && suite->ad_hoc_test_result().Failed() ? "its suite's set-up failed"
                                                                              : "no reason given";
        // One line a case, and one write, so that cases of processes running
        // side by side do not mix.
        std::string line = std::string(info.test_suite_name()) + "." + info.name() + ": ";
        bool space = false;
        for (char c : reason)
        {
            if (c == '\n' || c == '\r' || c == ' ' || c == '\t')
                space = true;
            else
            {
                if (space && line.back() != ' ')
                    line += ' ';
                line += c;
                space = false;
            }
        }
        line += '\n';
        const int fd = open(m_file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return;
        const ssize_t written = write(fd, line.data(), line.size());
        (void)written;
        close(fd);
    }

private:
    explicit CCTestSkips(std::string file) : m_file(std::move(file)) {}

    std::string m_file;
};
