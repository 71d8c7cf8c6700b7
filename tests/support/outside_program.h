#pragma once

// Programs from outside the project that the tests hold the system's files
// to, as a user's other programs would read them: poppler, qpdf, xmllint,
// ezdxf and LibreCAD (every one listed in scripts/packages-test.txt). A
// program that is not installed fails the test, naming the Debian package
// that brings it; a program that fails gives its output in the message.
// The programs are slow to start: run each once for a batch of cases.
//
//     COutsideScratch scratch;
//     const std::string pdf = scratch.Path("page.pdf");
//     ...
//     std::string output;
//     EXPECT_TRUE(RunOutside({"qpdf", "--check", pdf}, &output));

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

// The Debian package that brings a program the tests run; empty for one
// the tests do not know.
std::string_view OutsidePackage(std::string_view program);

// Runs the program (found on PATH) with its arguments, no shell between,
// with the variables of environment ("NAME=value") set on top of the test's
// own. Succeeds when it exits with 0; output, when given, receives what it
// wrote to its standard output (its standard error goes into the failure
// message only).
testing::AssertionResult RunOutside(const std::vector<std::string>& command, std::string* output = nullptr,
                                    const std::vector<std::string>& environment = {});

// Runs a program (a path, or a name found on PATH) as RunOutside does and
// gives what became of it: the project's own programs, whose exit status
// and error output the tests look at.
struct CProgramRun
{
    bool started = false;
    int status = -1; // the exit status, or 128 + the signal that ended it
    std::string out;
    std::string err;
};
CProgramRun RunProgram(const std::vector<std::string>& command, const std::vector<std::string>& environment = {});

// A Python script with ezdxf, always by /usr/bin/python3 (the interpreter
// the Debian package serves), its arguments in sys.argv[1:].
testing::AssertionResult RunEzdxf(const std::string& script, const std::vector<std::string>& arguments,
                                  std::string* output = nullptr);

// LibreCAD with the arguments (for example "dxf2pdf", options, files),
// under `timeout`, on Qt's off-screen platform and with runtime, settings,
// data and cache directories of its own (made 0700, removed afterwards), so
// that neither the user's display nor the user's settings count or change.
testing::AssertionResult RunLibreCad(const std::vector<std::string>& arguments,
                                     std::string* output = nullptr);

// A directory of its own under the temporary directory, 0700, removed with
// everything in it when the object goes.
class COutsideScratch
{
public:
    COutsideScratch();
    ~COutsideScratch();
    COutsideScratch(const COutsideScratch&) = delete;
    COutsideScratch& operator=(const COutsideScratch&) = delete;

    const std::string& Directory() const { return m_directory; }
    std::string Path(std::string_view name) const { return m_directory + "/" + std::string(name); }

private:
    std::string m_directory;
};
