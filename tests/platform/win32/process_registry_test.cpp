/*
 * Tests the registry functions against a store kept as one file per root key, in a folder that
 * StandInSetRegistryRoot points at; each call to that setter starts afresh and rereads the files.
 * Changes collect in a pending change set per hive. The set is written once, with a ".new" file
 * and a rename, when a key of the hive is flushed, the top key is closed, the root moves, or the
 * process ends. StandInSetRegistryWriteHook reports each write step, so tests can count renames or
 * stop a forked child in the middle of a write. Forked writers and readers check that concurrent
 * change sets merge and are seen whole, that damaged files and open folders are refused with one
 * message, and that links are not followed.
 */
#include "param_name.h"
#include "process_test_support.h"
#include "standin_process.h"

#include <windows.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

using processtest::ReadFile;
using processtest::ScratchDirectory;

namespace
{

// The '/' in the last part belongs to the key name. KeysAndValuesSurviveARestart checks that it
// makes no subfolder.
const char kMimeKey[] = "MIME\\DataBase\\Content Type\\application/x-KeplanX";

class Registry : public testing::Test
{
protected:
    // Each test gets its own empty store in its scratch folder. TearDown's null root detaches the
    // store, which the kNewRoot case below shows also writes any pending set.
    void SetUp() override { StandInSetRegistryRoot(m_scratch.Path().c_str()); }
    void TearDown() override { StandInSetRegistryRoot(nullptr); }

    // Opens the key or creates it with full access. Failures are reported through EXPECT rather
    // than ASSERT, so the helper returns null and the test goes on; the disposition pointer is
    // optional.
    static HKEY Create(HKEY root, const char* path, DWORD* disposition = nullptr)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, disposition),
                  ERROR_SUCCESS)
            << path;
        return key;
    }

    // The stated size is strlen + 1, counting the terminator.
    static void SetString(HKEY key, const char* name, const char* text)
    {
        EXPECT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                 static_cast<DWORD>(std::strlen(text) + 1)),
                  ERROR_SUCCESS);
    }

    // Returns "<status N>" instead of the value when the query fails, the type is not REG_SZ, or
    // the size is not the string length plus one, so any of these shows up in a string comparison.
    // The zeroed buffer keeps strlen bounded when nothing was copied.
    static std::string String(HKEY key, const char* name)
    {
        char buffer[256] = {};
        DWORD size = sizeof(buffer);
        DWORD type = 0;
        LONG status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
        if (status != ERROR_SUCCESS || type != REG_SZ || size != std::strlen(buffer) + 1)
        {
            return "<status " + std::to_string(status) + ">";
        }
        return buffer;
    }

    // Hive files are named after their root key, for example "HKEY_CURRENT_USER".
    std::string HiveFile(const char* name) const { return m_scratch.File(name); }

    ScratchDirectory m_scratch;
};

TEST_F(Registry, CreateReportsANewKeyThenAnOpenedOne)
{
    // The third path differs from the first only in case and a trailing backslash, and it still
    // opens the key the first one made.
    const char* const paths[] = {kMimeKey, kMimeKey, "mime\\DATABASE\\content type\\APPLICATION/X-KEPLANX\\"};
    const DWORD expected[] = {REG_CREATED_NEW_KEY, REG_OPENED_EXISTING_KEY, REG_OPENED_EXISTING_KEY};
    for (int i = 0; i < 3; ++i)
    {
        DWORD disposition = 0;
        HKEY key = Create(HKEY_CLASSES_ROOT, paths[i], &disposition);
        EXPECT_EQ(disposition, expected[i]) << paths[i];
        EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    }
    // Enumeration returns the name with the case it was first created with, not the case of the
    // later call.
    char name[64];
    DWORD size = sizeof(name);
    HKEY parent = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "MIME\\DataBase\\Content Type", 0, KEY_READ, &parent), ERROR_SUCCESS);
    ASSERT_EQ(RegEnumKeyExA(parent, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, "application/x-KeplanX") << "kept as first written";
    RegCloseKey(parent);
}

TEST_F(Registry, KeysAndValuesSurviveARestart)
{
    HKEY key = Create(HKEY_CLASSES_ROOT, kMimeKey);
    SetString(key, "CLSID", "{5A3F0C8E-1B2D-4E6F-9A7B-C8D9E0F1A2B3}");
    // A null name sets the key's default value, which is read back below through both "" and null.
    SetString(key, nullptr, "KeplanX Control");
    DWORD count = 34;
    ASSERT_EQ(RegSetValueExA(key, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), sizeof(count)),
              ERROR_SUCCESS);
    RegCloseKey(key);

    // A new start reads the files afresh.
    StandInSetRegistryRoot(m_scratch.Path().c_str());
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, kMimeKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    // Value names match without regard to case, as "clsid" and "COUNT" show.
    EXPECT_EQ(String(key, "clsid"), "{5A3F0C8E-1B2D-4E6F-9A7B-C8D9E0F1A2B3}");
    EXPECT_EQ(String(key, ""), "KeplanX Control");
    EXPECT_EQ(String(key, nullptr), "KeplanX Control");
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof(value);
    EXPECT_EQ(RegQueryValueExA(key, "COUNT", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(value, 34u);
    RegCloseKey(key);

    std::vector<std::string> files;
    // The whole HKEY_CLASSES_ROOT tree, nested keys included, lives in the single hive file next
    // to its lock file.
    for (const auto& entry : std::filesystem::directory_iterator(m_scratch.Path()))
    {
        files.push_back(entry.path().filename().string());
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"HKEY_CLASSES_ROOT", "HKEY_CLASSES_ROOT.lock"}))
        << "a '/' in a key name makes no directory";
}

TEST_F(Registry, ShortBuffersGetMoreDataAndTheSize)
{
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\Keplan");
    const char text[] = "application/x-KeplanX";
    // Stored with one terminator whether or not the caller counted it.
    ASSERT_EQ(RegSetValueExA(key, "Type", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof(text) - 1),
              ERROR_SUCCESS);
    char buffer[64];
    std::memset(buffer, 'x', sizeof(buffer));
    // A size of 21, the length without the terminator, is one short of the 22 bytes stored. The
    // query fails with ERROR_MORE_DATA, sets size to 22 and leaves the buffer untouched.
    DWORD size = sizeof(text) - 1;
    EXPECT_EQ(RegQueryValueExA(key, "Type", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, sizeof(text));
    EXPECT_EQ(buffer[0], 'x');
    // With a null data pointer the call only reports the needed size and succeeds; that size then
    // fits exactly in the next call.
    size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Type", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, sizeof(text));
    EXPECT_EQ(RegQueryValueExA(key, "Type", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size), ERROR_SUCCESS);
    EXPECT_STREQ(buffer, text);
    // A missing value gives ERROR_FILE_NOT_FOUND even for a size-only query.
    EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(Registry, DeletingAKeyWithSubkeysFailsAndChangesNothing)
{
    RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\Keplan\\Settings"));
    // Flushing first puts the key on disk, so before is the state the failed delete must not
    // change. The flush after the failed delete would write any change the delete had made.
    ASSERT_EQ(RegFlushKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    const std::string before = ReadFile(HiveFile("HKEY_CURRENT_USER"));
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Keplan"), ERROR_ACCESS_DENIED);
    ASSERT_EQ(RegFlushKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    EXPECT_EQ(ReadFile(HiveFile("HKEY_CURRENT_USER")), before);
    // The child is deleted under a differently cased path, which frees the parent. A second delete
    // of the gone key answers ERROR_FILE_NOT_FOUND, and the failed open leaves the handle null.
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "software\\keplan\\settings"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Keplan"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Keplan"), ERROR_FILE_NOT_FOUND);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Keplan", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
}

TEST_F(Registry, QueryInfoCountsAndEnumerationListsSubkeysInNameOrder)
{
    // "three" is lower case between two capitalized names, so the enumeration order One, three,
    // Two shows that names sort without regard to case.
    HKEY key = Create(HKEY_CLASSES_ROOT, ".dwg");
    for (const char* name : {"Two", "three", "One"})
    {
        RegCloseKey(Create(key, name));
    }
    SetString(key, nullptr, "DWF DWF Drawing");
    SetString(key, "Content Type", "application/x-KeplanX");
    DWORD subkeys = 0, longestSubkey = 0, values = 0, longestName = 0, longestData = 0;
    ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, &longestSubkey, nullptr, &values,
                               &longestName, &longestData, nullptr, nullptr),
              ERROR_SUCCESS);
    // The longest subkey name is "three" at 5 and the longest value name is "Content Type" at 12.
    // The longest data is the 22 bytes of "application/x-KeplanX" with its terminator, longer than
    // the 16 bytes of "DWF DWF Drawing". Name lengths leave out the terminator; data sizes include
    // it.
    EXPECT_EQ(subkeys, 3u);
    EXPECT_EQ(longestSubkey, 5u);
    EXPECT_EQ(values, 2u);
    EXPECT_EQ(longestName, 12u);
    EXPECT_EQ(longestData, 22u);

    std::vector<std::string> names;
    char name[16];
    for (DWORD i = 0;; ++i)
    {
        DWORD size = sizeof(name);
        LONG status = RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
        {
            break;
        }
        ASSERT_EQ(status, ERROR_SUCCESS);
        // On success the size is set to the name length without its terminator.
        EXPECT_EQ(size, std::strlen(name));
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"One", "three", "Two"}));
    // Index 1 is "three", which needs 6 bytes with its terminator, so a size of 5 gives
    // ERROR_MORE_DATA.
    DWORD size = 5;
    EXPECT_EQ(RegEnumKeyExA(key, 1, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    RegCloseKey(key);
}

TEST_F(Registry, HandlesKeepTheirRightsAndNoticeDeletedKeys)
{
    RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\Keplan"));
    HKEY readOnly = nullptr;
    // A handle opened with KEY_READ refuses writes. After the key is deleted under it, a query on
    // the handle gives ERROR_KEY_DELETED. Close succeeds once; the second close finds the handle
    // invalid.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Keplan", 0, KEY_READ, &readOnly), ERROR_SUCCESS);
    DWORD one = 1;
    EXPECT_EQ(RegSetValueExA(readOnly, "x", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof(one)),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Keplan"), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(readOnly, "x", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    EXPECT_EQ(RegCloseKey(readOnly), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(readOnly), ERROR_INVALID_HANDLE);
    HKEY key = nullptr;
    // A path starting with a backslash is refused as ERROR_BAD_PATHNAME.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "\\Software", 0, KEY_READ, &key), ERROR_BAD_PATHNAME);
}

TEST_F(Registry, AGarbledFileGivesErrorsAndStaysAsItIs)
{
    // The key line's quoted name has no closing quote, so the file cannot be read. Every call that
    // touches this hive then fails with ERROR_BADDB, including a value set directly on the root
    // handle.
    const std::string garbled = "keplan registry 1\nkey \"Software\nvalue \"x\" 1 \"y\"\n";
    const std::string file = m_scratch.Write("HKEY_CURRENT_USER", garbled);
    HKEY key = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key), ERROR_BADDB);
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Keplan", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_BADDB);
    DWORD one = 1;
    EXPECT_EQ(RegSetValueExA(HKEY_CURRENT_USER, "x", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
              ERROR_BADDB);
    // No change could be made, so there is no pending set; the flush succeeds without writing, and
    // the damaged file stays byte for byte.
    EXPECT_EQ(RegFlushKey(HKEY_CURRENT_USER), ERROR_SUCCESS) << "nothing to write";
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "keplan: the registry file " + file +
                        " is damaged: its keys give errors, and it will not be overwritten until it is mended or "
                        "removed\n")
        << "told once, naming the file";
    EXPECT_EQ(ReadFile(file), garbled);
    // The other hive is a file of its own.
    RegCloseKey(Create(HKEY_CLASSES_ROOT, ".dwf"));
}

// The steps of hive writes in this process, and a step at which to stop it;
// a child tells its writes through a pipe.
int g_renames = 0;
// g_steps counts every step the hook sees, and reaching g_stopAtStep ends the process at once with
// status 42. g_renameReport stays -1 unless a forked child sets it to a pipe's write end.
int g_steps = 0;
int g_stopAtStep = 0;
int g_renameReport = -1;

// Installed as the write hook, and each call names one step. Renames are counted here and, in a
// child, also sent as one byte each, because a child's counter is lost when it exits. _exit runs
// no exit handlers or static destructors, so nothing more runs after the stop.
void CountWrites(const char* step)
{
    if (std::strcmp(step, "rename") == 0)
    {
        ++g_renames;
        if (g_renameReport >= 0)
        {
            (void)!write(g_renameReport, "r", 1);
        }
    }
    if (++g_steps == g_stopAtStep)
    {
        _exit(42);
    }
}

// Each child's keys: "Software\Keplan\<child>\<i>" with a value "n" = i.
std::string ChildKey(int child, int i)
{
    // For example, child 1 and i 2 give "Software\Keplan\1\2".
    return "Software\\Keplan\\" + std::to_string(child) + "\\" + std::to_string(i);
}

// Creates the key together with any missing parents and sets "n" to i as a REG_DWORD. Returns the
// create's failing status, or the status of the set.
LONG WriteChildKey(int child, int i)
{
    HKEY key = nullptr;
    LONG status = RegCreateKeyExA(HKEY_CURRENT_USER, ChildKey(child, i).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr);
    if (status == ERROR_SUCCESS)
    {
        DWORD value = static_cast<DWORD>(i);
        status = RegSetValueExA(key, "n", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
        RegCloseKey(key);
    }
    return status;
}

// Whether the key is there with its value, as a new start reads it.
bool HasChildKey(int child, int i)
{
    // A failed open, a failed read or a wrong value all count as absent.
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, ChildKey(child, i).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    {
        return false;
    }
    DWORD value = 0;
    DWORD size = sizeof(value);
    LONG status = RegQueryValueExA(key, "n", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS && value == static_cast<DWORD>(i);
}

// Gives the exit code, or 128 plus the signal number when a signal ended the child, or -1 when
// waitpid fails.
int ExitStatus(pid_t child)
{
    int status = 0;
    if (waitpid(child, &status, 0) != child)
    {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(Registry, AChangeSetIsWrittenOnceWhereItEnds)
{
    // The four events that write a pending change set. Each case starts with no hive file and must
    // see exactly one rename.
    enum Ending
    {
        kFlush,
        kCloseTop,
        kNewRoot,
        kProcessEnd
    };
    const struct
    {
        const char* what;
        Ending ending;
    } cases[] = {
        {"RegFlushKey of a key of the hive", kFlush},
        {"RegCloseKey of the top key", kCloseTop},
        {"the registry moved elsewhere", kNewRoot},
        {"the process's end", kProcessEnd},
    };
    const std::string file = HiveFile("HKEY_CURRENT_USER");
    for (const auto& c : cases)
    {
        std::filesystem::remove(file);
        StandInSetRegistryRoot(m_scratch.Path().c_str());
        g_renames = 0;
        StandInSetRegistryWriteHook(CountWrites);
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        // Only kProcessEnd forks, because the end of a process is the event under test. In the
        // other cases child stays 0 and this process takes the same branch.
        pid_t child = c.ending == kProcessEnd ? fork() : 0;
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            if (c.ending == kProcessEnd)
            {
                // The child's g_renames is lost at its exit, so its renames come back as bytes on
                // the pipe.
                g_renameReport = report[1];
            }
            for (int i = 0; i < 50; ++i)
            {
                EXPECT_EQ(WriteChildKey(0, i), ERROR_SUCCESS);
            }
            // Fifty creates and a delete are now pending, yet the file must not exist, so no
            // change was written per call.
            EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, ChildKey(0, 7).c_str()), ERROR_SUCCESS);
            EXPECT_TRUE(HasChildKey(0, 49)) << c.what << ": this process reads its own changes";
            EXPECT_FALSE(std::filesystem::exists(file)) << c.what << ": nothing written yet";
            HKEY key = nullptr;
            switch (c.ending)
            {
            case kFlush:
                // Flushing a subkey handle writes the whole hive's pending set.
                ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Keplan", 0, KEY_READ, &key), ERROR_SUCCESS);
                EXPECT_EQ(RegFlushKey(key), ERROR_SUCCESS);
                RegCloseKey(key);
                break;
            case kCloseTop:
                EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
                break;
            case kNewRoot:
                StandInSetRegistryRoot(nullptr);
                break;
            case kProcessEnd:
                // exit, unlike _exit, goes through the normal end of the process, which is the
                // event this case tests.
                exit(0);
            }
        }
        else
        {
            // Closing this process's write end lets read return 0 once the child's copy closes at
            // its exit, so the loop ends after every byte has been collected.
            close(report[1]);
            report[1] = -1;
            EXPECT_EQ(ExitStatus(child), 0);
            char byte;
            while (read(report[0], &byte, 1) == 1)
            {
                ++g_renames;
            }
        }
        close(report[0]);
        if (report[1] >= 0)
        {
            close(report[1]);
        }
        StandInSetRegistryWriteHook(nullptr);
        EXPECT_EQ(g_renames, 1) << c.what;
        // A fresh start sees only what was written to disk: all 50 keys except number 7.
        StandInSetRegistryRoot(m_scratch.Path().c_str());
        for (int i = 0; i < 50; ++i)
        {
            EXPECT_EQ(HasChildKey(0, i), i != 7) << c.what << " " << i;
        }
    }
    // A change set that changes nothing writes nothing.
    g_renames = 0;
    // WriteChildKey recreates key 7 and the delete removes it again, so the net set matches the
    // file and the flush makes no rename.
    StandInSetRegistryWriteHook(CountWrites);
    for (int i = 0; i < 50; ++i)
    {
        WriteChildKey(0, i);
    }
    RegDeleteKeyA(HKEY_CURRENT_USER, ChildKey(0, 7).c_str());
    EXPECT_EQ(RegFlushKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    StandInSetRegistryWriteHook(nullptr);
    EXPECT_EQ(g_renames, 0);
}

TEST_F(Registry, KeysAnotherProcessWroteMeanwhileStayAndAreSeen)
{
    RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\Keplan"));
    ASSERT_EQ(RegFlushKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    // Pending here while the other process writes; one of them goes there.
    ASSERT_EQ(WriteChildKey(0, 1), ERROR_SUCCESS);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // Each failing step adds one, and the exit code is the failure count. The child creates
        // 1\1, deletes it, creates 1\2 and flushes, so its file gains only 1\2.
        int failures = WriteChildKey(1, 1) != ERROR_SUCCESS;
        failures += RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Keplan\\1\\1") != ERROR_SUCCESS;
        failures += WriteChildKey(1, 2) != ERROR_SUCCESS;
        failures += HasChildKey(0, 1) ? 1 : 0; // not written yet
        failures += RegFlushKey(HKEY_CURRENT_USER) != ERROR_SUCCESS;
        _exit(failures);
    }
    ASSERT_EQ(ExitStatus(child), 0);
    // This process sees the child's key without a restart and keeps its own pending 0\1 on top.
    // After its flush, a fresh start finds keys from both processes.
    EXPECT_TRUE(HasChildKey(1, 2)) << "read afresh: the file changed";
    EXPECT_FALSE(HasChildKey(1, 1));
    EXPECT_TRUE(HasChildKey(0, 1)) << "still pending over it";
    ASSERT_EQ(RegFlushKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    StandInSetRegistryRoot(m_scratch.Path().c_str());
    EXPECT_TRUE(HasChildKey(1, 2));
    EXPECT_TRUE(HasChildKey(0, 1));
}

TEST_F(Registry, AWriteStoppedAtAnyStepLeavesTheOldHiveWholeAndTheNextWriteWorks)
{
    // Twenty keys on disk make the old hive that every stopped write must leave byte for byte.
    for (int i = 0; i < 20; ++i)
    {
        ASSERT_EQ(WriteChildKey(0, i), ERROR_SUCCESS);
    }
    ASSERT_EQ(RegFlushKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    const std::string file = HiveFile("HKEY_CURRENT_USER");
    const std::string old = ReadFile(file);
    // A change set of many pieces: 1,000 new keys, 10 old ones removed.
    auto change = [] {
        int failures = 0;
        for (int i = 0; i < 1000; ++i)
        {
            failures += WriteChildKey(1, i) != ERROR_SUCCESS;
        }
        for (int i = 0; i < 10; ++i)
        {
            failures += RegDeleteKeyA(HKEY_CURRENT_USER, ChildKey(0, i).c_str()) != ERROR_SUCCESS;
        }
        return failures + (RegFlushKey(HKEY_CURRENT_USER) != ERROR_SUCCESS);
    };
    int stops = 0;
    // Each round forks a child whose hook stops it one step later than in the round before. Rounds
    // go on until a child passes every step and exits 0, so each step of the write is tried once
    // as a stopping point.
    for (int step = 1;; ++step)
    {
        ASSERT_LT(step, 1000) << "the write never ended";
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            g_steps = 0;
            g_stopAtStep = step;
            StandInSetRegistryWriteHook(CountWrites);
            // The change's failure count becomes the exit status, so any status other than 42 or 0
            // fails the ASSERT below.
            _exit(change());
        }
        const int status = ExitStatus(child);
        // Restarting rereads the files, so the checks see only what is on disk.
        StandInSetRegistryRoot(m_scratch.Path().c_str());
        if (status == 42)
        {
            ++stops;
            EXPECT_EQ(ReadFile(file), old) << "stopped at step " << step;
            // Spot checks: the first and last old keys are still there, and the first new key is
            // not.
            EXPECT_TRUE(HasChildKey(0, 0) && HasChildKey(0, 19) && !HasChildKey(1, 0)) << step;
            continue;
        }
        ASSERT_EQ(status, 0) << step;
        break;
    }
    // At least ten rounds stopped, so the write passed through at least that many hooked steps
    // before it finished.
    EXPECT_GE(stops, 10) << "a create, pieces of text, a sync and a rename";
    // After the finished round, all 1000 new keys exist, old keys 0 to 9 are gone and 10 to 19
    // remain, and no scratch file is left beside the hive.
    for (int i = 0; i < 1000; ++i)
    {
        ASSERT_TRUE(HasChildKey(1, i)) << i;
    }
    for (int i = 0; i < 20; ++i)
    {
        EXPECT_EQ(HasChildKey(0, i), i >= 10) << i;
    }
    EXPECT_FALSE(std::filesystem::exists(file + ".new"));
}

class RegistryProcesses : public Registry, public testing::WithParamInterface<int>
{
protected:
    // A thread an earlier case ran may still be ending after its work is
    // done; a child forked then holds that thread's exit records without the
    // thread, and its leak check at exit takes them for lost. The children
    // are forked once this process is down to its own thread (given a while).
    static void WaitForOneThread()
    {
        // Polls up to 10000 times at 1 ms each, about ten seconds, and then returns anyway.
        // /proc/self/task has one entry per thread of this process.
        for (int tries = 0; tries < 10000; ++tries)
        {
            auto tasks = std::filesystem::directory_iterator("/proc/self/task");
            if (std::distance(tasks, std::filesystem::directory_iterator()) <= 1)
            {
                return;
            }
            usleep(1000);
        }
    }
};

// Writers of 1,000 keys each, in change sets of 100, all started at once,
// and two readers that look while they write: every read answers, and a
// change set is seen whole or not at all.
TEST_P(RegistryProcesses, EveryKeyOfEveryWriterIsThereAndReadersNeverFail)
{
    // The parameter is the number of writers, 2, 4 or 8. children holds the writers first and then
    // the two readers.
    const int writers = GetParam();
    const int kKeys = 1000;
    const int kSet = 100;
    WaitForOneThread();
    int gate[2];
    int running[2];
    ASSERT_EQ(pipe(gate), 0);
    ASSERT_EQ(pipe(running), 0);
    std::vector<pid_t> children;
    for (int child = 0; child < writers + 2; ++child)
    {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid != 0)
        {
            children.push_back(pid);
            continue;
        }
        // Each child closes the write ends it inherited. Its own open copy would otherwise keep
        // the gate from reaching end-of-file and the readers from seeing running close.
        close(gate[1]);
        close(running[1]);
        char byte;
        (void)!read(gate[0], &byte, 1); // all start when the parent closes the gate
        int failures = 0;
        if (child < writers)
        {
            for (int i = 0; i < kKeys; ++i)
            {
                failures += WriteChildKey(child, i) != ERROR_SUCCESS;
                // A flush after every 100th key except the last one. With 1000 keys that means
                // flushes after 100, 200, up to 900, and the last 100 keys go at exit.
                if ((i + 1) % kSet == 0 && i + 1 < kKeys)
                {
                    failures += RegFlushKey(HKEY_CURRENT_USER) != ERROR_SUCCESS;
                }
            }
            // exit, unlike the readers' _exit, goes through the normal process end. The status is
            // 1 if any step failed.
            exit(failures != 0); // the last set is written at the end
        }
        // A reader: until the parent closes its end after the writers.
        fcntl(running[0], F_SETFL, O_NONBLOCK);
        // With O_NONBLOCK, read returns -1 while the parent keeps its end open and returns 0 only
        // once that end is closed, so the reader polls until then. A writer's key may be missing
        // before its first flush. Once it is there, its subkey count must be a multiple of 100,
        // which means each set was seen whole.
        while (read(running[0], &byte, 1) != 0)
        {
            for (int writer = 0; writer < writers; ++writer)
            {
                HKEY key = nullptr;
                std::string path = "Software\\Keplan\\" + std::to_string(writer);
                LONG status = RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key);
                if (status == ERROR_FILE_NOT_FOUND)
                {
                    continue;
                }
                DWORD subkeys = 0;
                failures += status != ERROR_SUCCESS ||
                            RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr,
                                             nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS ||
                            subkeys % kSet != 0;
                RegCloseKey(key);
            }
        }
        _exit(failures != 0);
    }
    // The parent closes its read ends and then the gate's write end. Every child's blocked read
    // then returns 0 at once, and all children start together.
    close(gate[0]);
    close(running[0]);
    close(gate[1]);
    for (int child = 0; child < writers; ++child)
    {
        EXPECT_EQ(ExitStatus(children[static_cast<size_t>(child)]), 0) << "writer " << child;
    }
    // running is closed only after every writer has exited, so the readers keep looking for the
    // whole time the writers are writing.
    close(running[1]);
    for (int reader = writers; reader < writers + 2; ++reader)
    {
        EXPECT_EQ(ExitStatus(children[static_cast<size_t>(reader)]), 0) << "a reader failed or saw half a set";
    }
    // After a fresh start, every key of every writer must be on disk.
    StandInSetRegistryRoot(m_scratch.Path().c_str());
    for (int child = 0; child < writers; ++child)
    {
        for (int i = 0; i < kKeys; ++i)
        {
            ASSERT_TRUE(HasChildKey(child, i)) << child << " " << i;
        }
    }
}

// Runs the suite with 2, 4 and 8 writers, with names from PrintedParamName.
INSTANTIATE_TEST_SUITE_P(Writers, RegistryProcesses, testing::Values(2, 4, 8), PrintedParamName());

TEST_F(Registry, PlantedFilesAreNotFollowedAndAnOpenFolderIsRefused)
{
    const std::string hive = HiveFile("HKEY_CLASSES_ROOT");
    const std::string victim = m_scratch.Write("victim", "the user's own file\n");
    const struct
    {
        const char* what;
        const char* planted;       // a link to the victim at this name, or null
        const char* leftover;      // a plain file left at this name, or null
        std::filesystem::perms folder;
        LONG created;              // what the first change answers
        LONG flushed;
    } cases[] = {
        {"a link at the scratch file", "HKEY_CLASSES_ROOT.new", nullptr, std::filesystem::perms::owner_all,
         ERROR_SUCCESS, ERROR_SUCCESS},
        {"a scratch file left by a stopped write", nullptr, "HKEY_CLASSES_ROOT.new",
         std::filesystem::perms::owner_all, ERROR_SUCCESS, ERROR_SUCCESS},
        {"a link at the lock file", "HKEY_CLASSES_ROOT.lock", nullptr, std::filesystem::perms::owner_all,
         ERROR_SUCCESS, ERROR_CANTWRITE},
        {"a folder others may write in", nullptr, nullptr,
         std::filesystem::perms::owner_all | std::filesystem::perms::others_all, ERROR_ACCESS_DENIED,
         ERROR_SUCCESS},
        {"a folder its group may write in", nullptr, nullptr,
         std::filesystem::perms::owner_all | std::filesystem::perms::group_all, ERROR_ACCESS_DENIED,
         ERROR_SUCCESS},
        {"a folder its group and others may read", nullptr, nullptr,
         std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
             std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
             std::filesystem::perms::others_exec,
         ERROR_SUCCESS, ERROR_SUCCESS},
        {"a folder anyone may write in, as /tmp", nullptr, nullptr,
         std::filesystem::perms::all | std::filesystem::perms::sticky_bit, ERROR_ACCESS_DENIED,
         ERROR_SUCCESS},
    };
    // Each case clears the hive, scratch and lock names, places the link or leftover file, sets
    // the folder's mode, and then starts afresh.
    for (const auto& c : cases)
    {
        for (const char* name : {"HKEY_CLASSES_ROOT", "HKEY_CLASSES_ROOT.new", "HKEY_CLASSES_ROOT.lock"})
        {
            std::filesystem::remove(m_scratch.File(name));
        }
        if (c.planted != nullptr)
        {
            std::filesystem::create_symlink(victim, m_scratch.File(c.planted));
        }
        if (c.leftover != nullptr)
        {
            m_scratch.Write(c.leftover, "half a hive");
        }
        // The mode is set before the root is set, so the folder is judged as the case sets it.
        std::filesystem::permissions(m_scratch.Path(), c.folder);
        StandInSetRegistryRoot(m_scratch.Path().c_str());
        testing::internal::CaptureStderr();
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, ".dwf", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  c.created)
            << c.what;
        if (key != nullptr)
        {
            RegCloseKey(key);
        }
        EXPECT_EQ(RegFlushKey(HKEY_CLASSES_ROOT), c.flushed) << c.what;
        const std::string said = testing::internal::GetCapturedStderr();
        std::filesystem::permissions(m_scratch.Path(), std::filesystem::perms::owner_all);
        // In every case the link's target must be untouched, even though a link sat at the scratch
        // or lock name.
        EXPECT_EQ(ReadFile(victim), "the user's own file\n") << c.what;
        // A folder that its group or others may write in is refused at the first change, with one
        // message, and no hive is made. A folder they may only read and enter is accepted.
        if (c.created != ERROR_SUCCESS)
        {
            EXPECT_EQ(said, "keplan: the registry folder " + m_scratch.Path() +
                                " is refused: others may write in it (\"chmod go-w " + m_scratch.Path() +
                                "\" mends that)\n")
                << c.what;
            EXPECT_FALSE(std::filesystem::exists(hive)) << c.what;
            continue;
        }
        EXPECT_EQ(said, "") << c.what;
        EXPECT_FALSE(std::filesystem::exists(hive + ".new")) << c.what;
        if (c.flushed == ERROR_SUCCESS)
        {
            // The hive must be a plain file holding the new key, not the link from the scratch
            // name renamed into place.
            EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(hive))) << c.what;
            EXPECT_NE(ReadFile(hive).find("key \".dwf\""), std::string::npos) << c.what;
        }
        else
        {
            EXPECT_FALSE(std::filesystem::exists(hive)) << c.what;
            std::filesystem::remove(m_scratch.File(c.planted));
            EXPECT_EQ(RegFlushKey(HKEY_CLASSES_ROOT), ERROR_SUCCESS) << c.what << ": kept for the next write";
        }
    }
}

// The folder is opened once and every file in it reached through that
// descriptor: a link at its name turned to another folder afterwards (a
// folder another user planted a hive in) leads nowhere. The new place
// counts only when the registry is pointed at the name again, and then
// only if it may be trusted.
TEST_F(Registry, ALinkTurnedAfterTheFolderWasOpenedLeadsNowhere)
{
    namespace fs = std::filesystem;
    // mine and theirs both belong to this user. theirs gets mode 0770, so the check refuses it,
    // and its hive sets Said to "planted".
    const std::string mine = m_scratch.Path() + "/mine";
    const std::string theirs = m_scratch.Path() + "/theirs";
    const std::string link = m_scratch.Path() + "/registry";
    ASSERT_EQ(mkdir(mine.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(theirs.c_str(), 0700), 0);
    const std::string planted =
        "keplan registry 1\nkey\nkey \"Software\"\nvalue \"Said\" 1 \"planted\\x00\"\n";
    const std::string hive = theirs + "/HKEY_CURRENT_USER";
    std::ofstream(hive, std::ios::binary) << planted;
    ASSERT_EQ(chmod(theirs.c_str(), 0770), 0);
    ASSERT_EQ(symlink(mine.c_str(), link.c_str()), 0);
    StandInSetRegistryRoot(link.c_str());

    // The first change opens the folder through the link, which at that moment leads to mine.
    HKEY key = Create(HKEY_CURRENT_USER, "Software");
    SetString(key, "Said", "mine");
    ASSERT_EQ(RegFlushKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    // Turned as another user would, between two calls.
    const std::string turned = link + ".turned";
    // A new link is renamed over the old one, so the name turns to theirs in a single step.
    ASSERT_EQ(symlink(theirs.c_str(), turned.c_str()), 0);
    ASSERT_EQ(rename(turned.c_str(), link.c_str()), 0);
    testing::internal::CaptureStderr();
    // Reads and writes still go to mine through the descriptor opened first, and no message is
    // printed: String gives "mine", not "planted".
    EXPECT_EQ(String(key, "Said"), "mine");
    SetString(key, "Later", "mine too");
    EXPECT_EQ(RegFlushKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    RegCloseKey(key);
    // StandInOpenRegistryFolder returns a descriptor to the folder in use, which is compared with
    // mine by inode and closed here.
    const int folder = StandInOpenRegistryFolder();
    ASSERT_GE(folder, 0);
    struct stat opened;
    struct stat own;
    ASSERT_EQ(fstat(folder, &opened), 0);
    close(folder);
    ASSERT_EQ(stat(mine.c_str(), &own), 0);
    EXPECT_EQ(opened.st_ino, own.st_ino) << "the folder opened first";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_NE(ReadFile(mine + "/HKEY_CURRENT_USER").find("value \"Later\" 1 \"mine too\\x00\""),
              std::string::npos);

    // Pointed at the name again: the folder there is refused, and nothing
    // is read from it or made in it.
    testing::internal::CaptureStderr();
    // Setting the root again resolves the link anew and finds theirs, which its group may write
    // in. Opens and creates give ERROR_ACCESS_DENIED, and no folder descriptor is given.
    StandInSetRegistryRoot(link.c_str());
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Keplan", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(StandInOpenRegistryFolder(), -1);
    EXPECT_EQ(RegFlushKey(HKEY_CURRENT_USER), ERROR_SUCCESS) << "nothing to write";
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "keplan: the registry folder " + link + " is refused: others may write in it (\"chmod go-w " +
                  link + "\" mends that)\n")
        << "told once";
    // The hive in theirs is unchanged, and no lock or scratch file was made beside it.
    EXPECT_EQ(ReadFile(hive), planted);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(theirs))
    {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"HKEY_CURRENT_USER"});
}

// The one check of a folder of the user's own that the registry, the
// single-instance socket, the cache and the printed pages share.
TEST(OwnFolder, OnlyTheUsersFolderClosedAsAskedOpens)
{
    // Each case makes folder a folder, a link to target, a plain file or nothing. It checks what
    // StandInOpenOwnFolder reports and that only kOwn comes with a descriptor.
    ScratchDirectory scratch;
    const bool root = geteuid() == 0;
    // The uid named nobody here owns the "another" cases, which run only as root because lchown to
    // another owner needs it.
    const uid_t nobody = 65534;
    const std::string folder = scratch.File("folder");
    const std::string target = scratch.File("target");
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    const struct
    {
        const char* what;
        const char* kind; // "folder", "link" (to target), "file" or "none"
        mode_t mode;      // of the folder, or the link's target
        bool another;     // the folder, or the link, owned by another user (root only)
        // closed holds the mode bits that must be clear: 022 refuses group or other write, and 077
        // refuses any group or other access.
        mode_t closed;
        StandInFolder found;
    } cases[] = {
        {"the user's 0700", "folder", 0700, false, 022, StandInFolder::kOwn},
        {"the user's 0750", "folder", 0750, false, 022, StandInFolder::kOwn},
        {"the user's 0750, private asked", "folder", 0750, false, 077, StandInFolder::kOpenToOthers},
        {"the user's 0770", "folder", 0770, false, 022, StandInFolder::kOpenToOthers},
        {"the user's 0707", "folder", 0707, false, 022, StandInFolder::kOpenToOthers},
        {"the user's 01777", "folder", 01777, false, 022, StandInFolder::kOpenToOthers},
        {"another's 0700", "folder", 0700, true, 022, StandInFolder::kNotOwn},
        {"the user's link to the user's 0700", "link", 0700, false, 077, StandInFolder::kOwn},
        {"the user's link to the user's 0770", "link", 0770, false, 022, StandInFolder::kOpenToOthers},
        {"another's link to the user's 0700", "link", 0700, true, 022, StandInFolder::kNotOwn},
        {"a file", "file", 0600, false, 022, StandInFolder::kUnusable},
        {"nothing", "none", 0, false, 022, StandInFolder::kMissing},
    };
    // For a link the target's mode is judged, so the user's link to a 0700 target passes even with
    // 077, while a link owned by another user gives kNotOwn.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.another && !root)
        {
            continue;
        }
        std::filesystem::remove_all(folder);
        const std::string kind = c.kind;
        if (kind == "folder")
        {
            ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
            ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
        }
        else if (kind == "link")
        {
            ASSERT_EQ(chmod(target.c_str(), c.mode), 0);
            ASSERT_EQ(symlink(target.c_str(), folder.c_str()), 0);
        }
        else if (kind == "file")
        {
            scratch.Write("folder", "");
        }
        if (c.another)
        {
            ASSERT_EQ(lchown(folder.c_str(), nobody, nobody), 0);
        }
        StandInFolder found = StandInFolder::kOwn;
        const int fd = StandInOpenOwnFolder(folder.c_str(), c.closed, &found);
        EXPECT_EQ(static_cast<int>(found), static_cast<int>(c.found));
        // Only kOwn comes with a descriptor, and it is close-on-exec. A file made through it with
        // openat lands in target when folder is a link, so the descriptor is the link's target
        // itself.
        EXPECT_EQ(fd >= 0, c.found == StandInFolder::kOwn);
        if (fd >= 0)
        {
            EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
            const int made = openat(fd, "made", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            EXPECT_GE(made, 0);
            close(made);
            EXPECT_TRUE(std::filesystem::exists((kind == "link" ? target : folder) + "/made"));
            std::filesystem::remove((kind == "link" ? target : folder) + "/made");
            close(fd);
        }
    }
    // A null path gives -1, here called without the found argument.
    EXPECT_EQ(StandInOpenOwnFolder(nullptr, 022), -1);
}

} // namespace
