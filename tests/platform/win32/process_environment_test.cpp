/*
 * Tests the environment and process calls. Environment variables and the user name report the size
 * a short buffer needs. The temporary path ends in a slash, and SearchPathA skips the working
 * directory. Path splitting, the floating-point reset, the per-thread last error, message texts
 * and debug output behave as each test spells out. ScopedVariable sets a variable for one scope
 * and then puts the earlier value back, or removes the variable when none existed.
 */
#include "process_test_support.h"
#include "scoped_env.h"

#include <windows.h>

#include <pwd.h>
#include <unistd.h>

#include <cfenv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

using processtest::ScratchDirectory;

namespace
{

// Sets an environment variable for the length of a test.
class ScopedVariable
{
public:
    // The old value is read before the set so the destructor can restore it.
    ScopedVariable(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
        {
            m_old = old;
        }
        SetEnvironmentVariableA(name, value);
    }
    // A null value removes the variable, so one that did not exist before is gone again.
    ~ScopedVariable() { SetEnvironmentVariableA(m_name.c_str(), m_old ? m_old->c_str() : nullptr); }

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

TEST(Environment, UnsetGivesZeroAndAShortBufferTheSize)
{
    ScopedVariable set("KEPLAN_TEST_VARIABLE", "c:\\drivers");
    char buffer[32];
    std::memset(buffer, 'x', sizeof(buffer));
    // "c:\\drivers" has 10 characters: a 5-byte buffer is left untouched and the call returns 11,
    // the size with the terminator.
    EXPECT_EQ(GetEnvironmentVariableA("KEPLAN_TEST_VARIABLE", buffer, 5), 11u);
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_EQ(GetEnvironmentVariableA("KEPLAN_TEST_VARIABLE", buffer, 10), 11u) << "no room for the terminator";
    // With room for the terminator the count drops to 10, the characters copied.
    EXPECT_EQ(GetEnvironmentVariableA("KEPLAN_TEST_VARIABLE", buffer, 11), 10u);
    EXPECT_STREQ(buffer, "c:\\drivers");

    EXPECT_TRUE(SetEnvironmentVariableA("KEPLAN_TEST_VARIABLE", nullptr));
    EXPECT_EQ(GetEnvironmentVariableA("KEPLAN_TEST_VARIABLE", buffer, sizeof(buffer)), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
    EXPECT_FALSE(SetEnvironmentVariableA("A=B", "c"));
}

TEST(Environment, TheUserNameIsTheLoginNameOfTheEffectiveUser)
{
    const passwd* user = getpwuid(geteuid());
    ASSERT_NE(user, nullptr);
    const std::string login = user->pw_name;

    char buffer[256];
    std::memset(buffer, 'x', sizeof(buffer));
    // A size one short of the terminator fails and sets size to what is needed, the login length
    // plus one.
    DWORD size = static_cast<DWORD>(login.size());
    EXPECT_FALSE(GetUserNameA(buffer, &size)) << "no room for the terminator";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(size, login.size() + 1);
    EXPECT_EQ(buffer[0], 'x');

    size = sizeof(buffer);
    ASSERT_TRUE(GetUserNameA(buffer, &size));
    EXPECT_EQ(buffer, login);
    // Unlike GetEnvironmentVariableA, success still counts the terminator in size.
    EXPECT_EQ(size, login.size() + 1) << "the terminator counts";

    EXPECT_FALSE(GetUserNameA(buffer, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Environment, TheTemporaryPathEndsInASlash)
{
    char buffer[MAX_PATH];
    {
        ScopedVariable set("TMPDIR", "/var/tmp");
        // TMPDIR gains the trailing slash; the length excludes the terminator.
        EXPECT_EQ(GetTempPathA(sizeof(buffer), buffer), 9u);
        EXPECT_STREQ(buffer, "/var/tmp/");
        // Nine bytes leave no room for the terminator, so the needed size 10 comes back.
        EXPECT_EQ(GetTempPathA(9, buffer), 10u);
    }
    ScopedVariable relative("TMPDIR", "scratch");
    GetTempPathA(sizeof(buffer), buffer);
    EXPECT_STREQ(buffer, "/tmp/") << "a relative TMPDIR would be the working directory";
}

TEST(Environment, SearchPathNeverLooksInTheWorkingDirectory)
{
    ScratchDirectory work;
    ScratchDirectory onPath;
    // crvdrv.ini sits only in the working directory, onpath.ini only in a PATH directory, and a
    // third file beside the test program.
    work.Write("crvdrv.ini", "[KeplanX]\n");
    onPath.Write("onpath.ini", "");
    char program[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(nullptr, program, sizeof(program)), 0u);
    const std::string besideProgram =
        std::filesystem::path(program).parent_path().string() + "/keplan-beside-program.ini";
    std::ofstream(besideProgram) << "[KeplanX]\n";
    std::string oldDirectory = std::filesystem::current_path().string();
    std::filesystem::current_path(work.Path());
    // The first PATH entries are not absolute directories; crvdrv.ini must still not be found
    // through them.
    ScopedVariable path("PATH", ("relative:;" + onPath.Path() + ";/usr/bin").c_str());

    char buffer[MAX_PATH];
    LPSTR filePart = nullptr;
    EXPECT_EQ(SearchPathA(nullptr, "crvdrv.ini", nullptr, sizeof(buffer), buffer, &filePart), 0u)
        << "a crvdrv.ini beside a document must not choose the drivers";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // The default extension is appended and the program's directory is searched; filePart points
    // at the name within buffer.
    DWORD length = SearchPathA(nullptr, "keplan-beside-program", ".ini", sizeof(buffer), buffer, &filePart);
    EXPECT_EQ(std::string(buffer, length), besideProgram);
    EXPECT_STREQ(filePart, "keplan-beside-program.ini");
    // Four bytes are too few, so the needed size comes back: the directory, "/onpath.ini" (11
    // characters) and the terminator.
    EXPECT_EQ(SearchPathA(nullptr, "onpath.ini", nullptr, 4, buffer, nullptr), onPath.Path().size() + 12)
        << "the size needed";
    // On success the length excludes the terminator: the directory plus "/crvdrv.ini", 11
    // characters.
    EXPECT_EQ(SearchPathA(work.Path().c_str(), "crvdrv.ini", nullptr, sizeof(buffer), buffer, nullptr),
              work.Path().size() + 11)
        << "a path the caller names is searched";

    // Restores the working directory and removes the file beside the program, which lies outside
    // any scratch directory.
    std::filesystem::current_path(oldDirectory);
    std::filesystem::remove(besideProgram);
}

TEST(Environment, SplitPathAndMakePathFollowTheRunTimeLibrary)
{
    // Expected parts of one path; a null name means the long name cut to _MAX_FNAME - 1
    // characters.
    struct Case
    {
        std::string path;
        const char* drive;
        const char* directory;
        const char* name;
        const char* extension;
    };
    const std::string longName(300, 'n');
    // Only a letter and colon at the start make a drive, the extension begins at the last dot, a
    // name that starts with a dot is all extension, and an over-long name is cut.
    const Case cases[] = {
        {"c:\\a\\b.c.dwg", "c:", "\\a\\", "b.c", ".dwg"},
        {"dir/a:b/c", "", "dir/a:b/", "c", ""},
        {"1:x.txt", "", "", "1:x", ".txt"},
        {"/plans/.hidden", "", "/plans/", "", ".hidden"},
        {"readme", "", "", "readme", ""},
        {"/d/" + longName + ".dwg", "", "/d/", nullptr, ".dwg"},
    };
    for (const Case& c : cases)
    {
        char drive[_MAX_DRIVE], directory[_MAX_DIR], name[_MAX_FNAME], extension[_MAX_EXT];
        _splitpath(c.path.c_str(), drive, directory, name, extension);
        EXPECT_STREQ(drive, c.drive) << c.path;
        EXPECT_STREQ(directory, c.directory) << c.path;
        EXPECT_EQ(std::string(name), c.name ? std::string(c.name) : longName.substr(0, _MAX_FNAME - 1)) << c.path;
        EXPECT_STREQ(extension, c.extension) << c.path;
    }
    char path[_MAX_PATH];
    // A drive gets its colon, a directory without a closing separator gets '/', and an extension
    // without a dot gets one.
    _makepath(path, "c", "\\plans", "sheet", "dwf");
    EXPECT_STREQ(path, "c:\\plans/sheet.dwf");
    _makepath(path, nullptr, "/plans/", "sheet", ".mrk");
    EXPECT_STREQ(path, "/plans/sheet.mrk");
    // Parts longer than the buffer are cut to _MAX_PATH - 1 characters and terminated.
    _makepath(path, nullptr, ("/" + longName).c_str(), longName.c_str(), "x");
    EXPECT_EQ(std::strlen(path), static_cast<size_t>(_MAX_PATH - 1));
}

TEST(Environment, FpresetPutsTheFloatingPointUnitBack)
{
    std::fesetround(FE_UPWARD);
    std::feraiseexcept(FE_INEXACT);
    _fpreset();
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
}

TEST(Environment, TheLastErrorBelongsToEachThread)
{
    SetLastError(ERROR_MORE_DATA);
    DWORD seenByOther = 1;
    // A new thread starts with no error, and its own SetLastError leaves this thread's value
    // alone.
    std::thread([&] {
        seenByOther = GetLastError();
        SetLastError(ERROR_ACCESS_DENIED);
    }).join();
    EXPECT_EQ(seenByOther, static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
}

TEST(Environment, EveryErrorOfThisLayerHasAText)
{
    const DWORD codes[] = {ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED,
                           ERROR_INVALID_HANDLE, ERROR_NOT_ENOUGH_MEMORY, ERROR_BAD_FORMAT, ERROR_INVALID_DATA,
                           ERROR_INVALID_PARAMETER, ERROR_INSUFFICIENT_BUFFER, ERROR_MOD_NOT_FOUND,
                           ERROR_PROC_NOT_FOUND, ERROR_BAD_PATHNAME, ERROR_ENVVAR_NOT_FOUND, ERROR_MORE_DATA,
                           ERROR_NO_MORE_ITEMS, ERROR_INVALID_FLAGS, ERROR_BADDB, ERROR_CANTOPEN, ERROR_CANTREAD,
                           ERROR_CANTWRITE, ERROR_KEY_DELETED, ERROR_NO_UNICODE_TRANSLATION, ERROR_RESOURCE_DATA_NOT_FOUND,
                           ERROR_RESOURCE_TYPE_NOT_FOUND, ERROR_RESOURCE_NAME_NOT_FOUND};
    for (DWORD code : codes)
    {
        char text[256];
        DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                      LANG_USER_DEFAULT, text, sizeof(text), nullptr);
        ASSERT_GT(length, 2u) << code;
        EXPECT_EQ(std::string(text + length - 2), "\r\n") << code;
    }
    LPSTR allocated = nullptr;
    // With ALLOCATE_BUFFER the buffer argument receives a pointer to a buffer the call allocates,
    // freed with LocalFree; the returned length is the string's.
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
                                  ERROR_MOD_NOT_FOUND, 0, reinterpret_cast<LPSTR>(&allocated), 0, nullptr);
    ASSERT_NE(allocated, nullptr);
    EXPECT_EQ(std::strlen(allocated), length);
    LocalFree(allocated);
    char small[4];
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_BADDB, 0, small, sizeof(small), nullptr), 0u);
    // A code with no text also gives 0, with ERROR_MR_MID_NOT_FOUND.
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 12345, 0, small, sizeof(small), nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));
}

TEST(Environment, TraceTextGoesToStandardErrorOnlyWhileSomeoneListensAndLeavesTheLastError)
{
    SetLastError(ERROR_BADDB);
    // Unset, empty and "0" all count as no listener.
    for (const char* listener : {static_cast<const char*>(nullptr), "", "0"})
    {
        ScopedEnv trace("KEPLAN_TRACE", listener);
        testing::internal::CaptureStderr();
        OutputDebugStringA("nobody hears this\n");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    ScopedEnv trace("KEPLAN_TRACE", "1");
    testing::internal::CaptureStderr();
    OutputDebugStringA("first part, ");
    // A null string writes nothing, and '%d' is written as it stands, not formatted.
    OutputDebugStringA(nullptr);
    OutputDebugStringA("100%d\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "first part, 100%d\n");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BADDB));
}

} // namespace
