#include "process_test_support.h"
#include "standin_process.h"

#include <windows.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

using processtest::ReadFile;
using processtest::ScratchDirectory;

namespace
{

const char kMimeKey[] = "MIME\\DataBase\\Content Type\\application/x-KeplanX";

class Registry : public testing::Test
{
protected:
    void SetUp() override { StandInSetRegistryRoot(m_scratch.Path().c_str()); }
    void TearDown() override { StandInSetRegistryRoot(nullptr); }

    static HKEY Create(HKEY root, const char* path, DWORD* disposition = nullptr)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, disposition),
                  ERROR_SUCCESS)
            << path;
        return key;
    }

    static void SetString(HKEY key, const char* name, const char* text)
    {
        EXPECT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                 static_cast<DWORD>(std::strlen(text) + 1)),
                  ERROR_SUCCESS);
    }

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

    std::string HiveFile(const char* name) const { return m_scratch.File(name); }

    ScratchDirectory m_scratch;
};

TEST_F(Registry, CreateReportsANewKeyThenAnOpenedOne)
{
    const char* const paths[] = {kMimeKey, kMimeKey, "mime\\DATABASE\\content type\\APPLICATION/X-KEPLANX\\"};
    const DWORD expected[] = {REG_CREATED_NEW_KEY, REG_OPENED_EXISTING_KEY, REG_OPENED_EXISTING_KEY};
    for (int i = 0; i < 3; ++i)
    {
        DWORD disposition = 0;
        HKEY key = Create(HKEY_CLASSES_ROOT, paths[i], &disposition);
        EXPECT_EQ(disposition, expected[i]) << paths[i];
        EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    }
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
    SetString(key, nullptr, "KeplanX Control");
    DWORD count = 34;
    ASSERT_EQ(RegSetValueExA(key, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), sizeof(count)),
              ERROR_SUCCESS);
    RegCloseKey(key);

    // A new start reads the files afresh.
    StandInSetRegistryRoot(m_scratch.Path().c_str());
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, kMimeKey, 0, KEY_READ, &key), ERROR_SUCCESS);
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
    DWORD size = sizeof(text) - 1;
    EXPECT_EQ(RegQueryValueExA(key, "Type", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, sizeof(text));
    EXPECT_EQ(buffer[0], 'x');
    size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Type", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, sizeof(text));
    EXPECT_EQ(RegQueryValueExA(key, "Type", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size), ERROR_SUCCESS);
    EXPECT_STREQ(buffer, text);
    EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(Registry, DeletingAKeyWithSubkeysFailsAndChangesNothing)
{
    RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\Keplan\\Settings"));
    const std::string before = ReadFile(HiveFile("HKEY_CURRENT_USER"));
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Keplan"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(ReadFile(HiveFile("HKEY_CURRENT_USER")), before);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "software\\keplan\\settings"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Keplan"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Keplan"), ERROR_FILE_NOT_FOUND);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Keplan", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
}

TEST_F(Registry, QueryInfoCountsAndEnumerationListsSubkeysInNameOrder)
{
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
        EXPECT_EQ(size, std::strlen(name));
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"One", "three", "Two"}));
    DWORD size = 5;
    EXPECT_EQ(RegEnumKeyExA(key, 1, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    RegCloseKey(key);
}

TEST_F(Registry, HandlesKeepTheirRightsAndNoticeDeletedKeys)
{
    RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\Keplan"));
    HKEY readOnly = nullptr;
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
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "\\Software", 0, KEY_READ, &key), ERROR_BAD_PATHNAME);
}

TEST_F(Registry, AGarbledFileGivesErrorsAndStaysAsItIs)
{
    const std::string garbled = "keplan registry 1\nkey \"Software\nvalue \"x\" 1 \"y\"\n";
    const std::string file = m_scratch.Write("HKEY_CURRENT_USER", garbled);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key), ERROR_BADDB);
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Keplan", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_BADDB);
    DWORD one = 1;
    EXPECT_EQ(RegSetValueExA(HKEY_CURRENT_USER, "x", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
              ERROR_BADDB);
    EXPECT_EQ(ReadFile(file), garbled);
    // The other hive is a file of its own.
    RegCloseKey(Create(HKEY_CLASSES_ROOT, ".dwf"));
}

TEST_F(Registry, TwoProcessesChangingKeysAtOnceKeepBothChanges)
{
    const int kChanges = 15;
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    pid_t children[2];
    for (int child = 0; child < 2; ++child)
    {
        children[child] = fork();
        ASSERT_GE(children[child], 0);
        if (children[child] == 0)
        {
            close(gate[1]);
            char byte;
            (void)!read(gate[0], &byte, 1); // both start when the parent closes the gate
            int failures = 0;
            for (int i = 0; i < kChanges; ++i)
            {
                std::string path = "Software\\Keplan\\" + std::to_string(child) + "\\" + std::to_string(i);
                HKEY key = nullptr;
                failures += RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                            &key, nullptr) != ERROR_SUCCESS;
                RegCloseKey(key);
                std::string name = std::to_string(child) + "-" + std::to_string(i);
                DWORD value = static_cast<DWORD>(i);
                failures += RegSetValueExA(HKEY_CURRENT_USER, name.c_str(), 0, REG_DWORD,
                                           reinterpret_cast<const BYTE*>(&value), sizeof(value)) != ERROR_SUCCESS;
            }
            _exit(failures);
        }
    }
    close(gate[0]);
    close(gate[1]);
    for (pid_t child : children)
    {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int child = 0; child < 2; ++child)
    {
        for (int i = 0; i < kChanges; ++i)
        {
            std::string path = "Software\\Keplan\\" + std::to_string(child) + "\\" + std::to_string(i);
            HKEY key = nullptr;
            EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS) << path;
            RegCloseKey(key);
            std::string name = std::to_string(child) + "-" + std::to_string(i);
            DWORD value = 99;
            DWORD size = sizeof(value);
            EXPECT_EQ(RegQueryValueExA(HKEY_CURRENT_USER, name.c_str(), nullptr, nullptr,
                                       reinterpret_cast<BYTE*>(&value), &size),
                      ERROR_SUCCESS);
            EXPECT_EQ(value, static_cast<DWORD>(i));
        }
    }
}

} // namespace
