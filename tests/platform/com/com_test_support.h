/*
 * Gives each test its own registry root in a fresh temporary directory, which is removed when the
 * test ends. It also has helpers that write and read string values under HKEY_CLASSES_ROOT, and
 * conversions between narrow strings, UTF-16 and BSTRs. A ScratchRegistry must exist before the
 * helpers run, because only its constructor points the registry root at its directory. The
 * conversions copy code units one at a time, so they round-trip only ASCII text.
 */
#pragma once

// A temporary registry per test and small conversions for the COM tests.

#include "objbase.h"
#include "oleauto.h"
#include "standin_process.h"
#include "winreg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace comtest
{

class ScratchRegistry
{
public:
    ScratchRegistry()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "keplan-com-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX inside the buffer, which is why pattern is then
        // kept as the path. On failure the test is marked failed, but construction carries on.
        if (mkdtemp(pattern.data()) == nullptr)
        {
            ADD_FAILURE() << "no scratch directory";
        }
        m_path = pattern;
        StandInSetRegistryRoot(m_path.c_str());
    }
    ~ScratchRegistry()
    {
        // The root is reset first and the directory deleted after it. The error_code overload
        // keeps remove_all from throwing inside a destructor.
        StandInSetRegistryRoot(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchRegistry(const ScratchRegistry&) = delete;
    ScratchRegistry& operator=(const ScratchRegistry&) = delete;

    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

inline void SetClassesRootValue(const std::string& key, const char* name, const std::string& value)
{
    HKEY handle = nullptr;
    // ASSERT_EQ in a void helper returns only from this helper, not from the calling test.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle,
                              nullptr),
              ERROR_SUCCESS);
    // The size counts the terminating NUL: "abc" is written as 4 bytes.
    RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(handle);
}

inline bool ClassesRootKeyExists(const std::string& key)
{
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
    {
        return false;
    }
    RegCloseKey(handle);
    return true;
}

inline std::string ClassesRootString(const std::string& key, const char* name = nullptr)
{
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
    {
        return "<no key>";
    }
    char buffer[1024] = {};
    DWORD size = sizeof buffer;
    DWORD type = 0;
    const LSTATUS status = RegQueryValueExA(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(handle);
    // The two sentinels let a failing EXPECT_EQ tell a missing key from a missing value. A value
    // too large for the 1024-byte buffer makes the query fail and also gives "<no value>".
    return status == ERROR_SUCCESS ? std::string(buffer) : "<no value>";
}

inline std::u16string U16(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

inline std::string Ascii(const OLECHAR* text, size_t length)
{
    std::string result;
    for (size_t i = 0; i < length; ++i)
    {
        result.push_back(static_cast<char>(text[i]));
    }
    return result;
}

inline std::string Ascii(BSTR text)
{
    return Ascii(text, SysStringLen(text));
}

// A VARIANT that clears itself.
struct Variant : VARIANT
{
    // VariantInit sets VT_EMPTY, so VariantClear in the destructor does nothing on an unused
    // value. Copying is deleted so that one VARIANT is never cleared twice.
    Variant() { VariantInit(this); }
    ~Variant() { VariantClear(this); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
};

} // namespace comtest
