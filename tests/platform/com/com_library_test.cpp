// Class identifiers and ProgIDs, initialisation, activation failures, OLE
// colours and the URL cache.

#include "com_test_support.h"
#include "objbase.h"
#include "olectl.h"
#include "standin_com.h"
#include "urlmon.h"
#include "wingdi.h"
#include "winuser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using comtest::Ascii;
using comtest::ClassesRootString;
using comtest::SetClassesRootValue;
using comtest::U16;

namespace
{

// A fixed GUID whose canonical text form is kSampleText; the tests compare both forms against each
// other, so the two constants must always be changed together.
constexpr GUID kSample{0x5A3F0C8E, 0x1B2D, 0x4E6F, {0x9A, 0x7B, 0xC8, 0xD9, 0xE0, 0xF1, 0xA2, 0xB3}};
constexpr const char* kSampleText = "{5A3F0C8E-1B2D-4E6F-9A7B-C8D9E0F1A2B3}";

// The canonical form is 38 characters: two braces, 32 hex digits and four hyphens. StringFromGUID2
// counts the terminator in its return value, so a 39-slot buffer returns 39. Ascii then reads back
// only the 38 visible characters.
std::string TextOf(REFGUID guid)
{
    OLECHAR buffer[39];
    EXPECT_EQ(StringFromGUID2(guid, buffer, 39), 39);
    return Ascii(buffer, 38);
}

TEST(Guid, StringForms)
{
    EXPECT_EQ(TextOf(kSample), kSampleText);
    EXPECT_EQ(TextOf(GUID_NULL), "{00000000-0000-0000-0000-000000000000}");
    EXPECT_EQ(TextOf(IID_IDispatch), "{00020400-0000-0000-C000-000000000046}");
    // Thirty-eight slots leave no room for the terminator. The call must return 0 rather than
    // write a truncated string.
    OLECHAR small[38];
    EXPECT_EQ(StringFromGUID2(kSample, small, 38), 0) << "no room for the terminator";

    // StringFromCLSID allocates the string itself, so it must be released with CoTaskMemFree.
    // Index 38 is checked separately to prove the string is terminated.
    LPOLESTR text = nullptr;
    ASSERT_EQ(StringFromCLSID(kSample, &text), S_OK);
    EXPECT_EQ(Ascii(text, 38), kSampleText);
    EXPECT_EQ(text[38], 0);
    CoTaskMemFree(text);
}

TEST(Guid, ClsidFromString)
{
    // The last row passes a ProgID-shaped name. CLSIDFromString also resolves ProgIDs, as the
    // server test shows, so that lookup runs while a ScratchRegistry is in scope.
    comtest::ScratchRegistry registry;
    // Each row gives the input, the HRESULT it must produce, and whether the parsed value must
    // equal kSample. Lowercase hex is accepted. A short final group, a missing closing brace, a
    // wrong separator, a non-hex digit, trailing text, an empty string and an unregistered name
    // are all rejected.
    const struct
    {
        const char* text;
        HRESULT result;
        bool isSample;
    } cases[] = {
        {"{5A3F0C8E-1B2D-4E6F-9A7B-C8D9E0F1A2B3}", S_OK, true},
        {"{5a3f0c8e-1b2d-4e6f-9a7b-c8d9e0f1a2b3}", S_OK, true},
        {"{5A3F0C8E-1B2D-4E6F-9A7B-C8D9E0F1A2B}", CO_E_CLASSSTRING, false},
        {"{5A3F0C8E-1B2D-4E6F-9A7B-C8D9E0F1A2B3", CO_E_CLASSSTRING, false},
        {"{5A3F0C8E-1B2D-4E6F-9A7BXC8D9E0F1A2B3}", CO_E_CLASSSTRING, false},
        {"{GA3F0C8E-1B2D-4E6F-9A7B-C8D9E0F1A2B3}", CO_E_CLASSSTRING, false},
        {"{5A3F0C8E-1B2D-4E6F-9A7B-C8D9E0F1A2B3}x", CO_E_CLASSSTRING, false},
        {"", CO_E_CLASSSTRING, false},
        {"Unknown.ProgID", CO_E_CLASSSTRING, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        // The output starts as IID_IDispatch, a value unlike kSample. Success rows can then only
        // pass if the call actually wrote the parsed value.
        CLSID clsid = IID_IDispatch;
        const std::u16string text = U16(c.text);
        EXPECT_EQ(CLSIDFromString(text.c_str(), &clsid), c.result);
        if (c.isSample)
        {
            EXPECT_EQ(clsid, kSample);
        }
    }
}

TEST(Guid, ProgIdThroughClsidOrCurVer)
{
    comtest::ScratchRegistry registry;
    // Direct maps straight to the CLSID, and Versionless reaches it through CurVer. LoopA and
    // LoopB point at each other, with LoopB naming "loopa" in a different case, and SelfLoop
    // points at itself. The cases expect these to end in CO_E_CLASSSTRING rather than loop
    // forever. BadClsid holds text that does not parse.
    SetClassesRootValue("Direct\\CLSID", nullptr, kSampleText);
    SetClassesRootValue("Versionless", nullptr, "Versionless");
    SetClassesRootValue("Versionless\\CurVer", nullptr, "Direct");
    SetClassesRootValue("LoopA\\CurVer", nullptr, "LoopB");
    SetClassesRootValue("LoopB\\CurVer", nullptr, "loopa");
    SetClassesRootValue("SelfLoop\\CurVer", nullptr, "SelfLoop");
    SetClassesRootValue("BadClsid\\CLSID", nullptr, "{not a guid}");
    const struct
    {
        const char* progId;
        HRESULT result;
    } cases[] = {
        {"Direct", S_OK},         {"direct", S_OK},
        {"Versionless", S_OK},    {"LoopA", CO_E_CLASSSTRING},
        {"SelfLoop", CO_E_CLASSSTRING}, {"BadClsid", CO_E_CLASSSTRING},
        {"Missing", CO_E_CLASSSTRING},  {"Direct\\CLSID", CO_E_CLASSSTRING},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.progId);
        CLSID clsid{};
        const std::u16string text = U16(c.progId);
        EXPECT_EQ(CLSIDFromProgID(text.c_str(), &clsid), c.result);
        // The output starts zeroed. Every failing row therefore checks that nothing other than
        // CLSID_NULL was left in it.
        EXPECT_EQ(clsid, c.result == S_OK ? kSample : CLSID_NULL);
    }
}

TEST(ComLibrary, InitialisationIsCounted)
{
    // The initialisation count is process-wide, so it is read first and every check is relative to
    // it. CoInitialize returns S_OK only when nothing was initialised, and OleInitialize then
    // returns S_FALSE because it counts as a nested initialisation. Both raise the count, which is
    // why it is two above the start after these calls.
    const int before = StandInComInitCount();
    EXPECT_EQ(CoInitialize(nullptr), before == 0 ? S_OK : S_FALSE);
    EXPECT_EQ(OleInitialize(nullptr), S_FALSE);
    EXPECT_EQ(StandInComInitCount(), before + 2);
    OleUninitialize();
    CoUninitialize();
    EXPECT_EQ(StandInComInitCount(), before);
    CoUninitialize(); // one too many changes nothing
    EXPECT_EQ(StandInComInitCount(), before);
}

// The buffer is zeroed first, so if GetModuleFileNameA fails the result is an empty string.
std::string ModulePath(HMODULE module)
{
    char path[4096] = {};
    GetModuleFileNameA(module, path, sizeof path);
    return path;
}

TEST(ComLibrary, ActivationFailures)
{
    comtest::ScratchRegistry registry;
    // The class key under the classes root; the rows write their InprocServer32 value beneath it.
    const std::string key = std::string("CLSID\\") + kSampleText;
    const struct
    {
        const char* what;
        std::string server; // empty: not registered
        bool initialise;
        HRESULT result;
    } cases[] = {
        {"uninitialised", "", false, CO_E_NOTINITIALIZED},
        {"unregistered", "", true, REGDB_E_CLASSNOTREG},
        {"missing library", registry.Path() + "/missing.so", true, CO_E_DLLNOTFOUND},
        {"library without the entry point", ModulePath(StandInModuleOf(reinterpret_cast<const void*>(&SysAllocString))),
         true, CO_E_ERRORINDLL},
    };
    ASSERT_EQ(StandInComInitCount(), 0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Only rows with a path write the server value. Later rows overwrite the value an earlier
        // row wrote.
        if (!c.server.empty())
        {
            SetClassesRootValue(key + "\\InprocServer32", nullptr, c.server);
        }
        if (c.initialise)
        {
            CoInitialize(nullptr);
        }
        // The loaded-server count is taken before the call so the check below can prove that a
        // failed load leaves no library loaded.
        const size_t loaded = StandInLoadedServerCount();
        // The output starts non-null, so the check after the call proves that a failed
        // CoCreateInstance writes nullptr.
        IUnknown* object = reinterpret_cast<IUnknown*>(uintptr_t{1});
        EXPECT_EQ(CoCreateInstance(kSample, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   reinterpret_cast<void**>(&object)),
                  c.result);
        EXPECT_EQ(object, nullptr);
        EXPECT_EQ(StandInLoadedServerCount(), loaded) << "nothing stays loaded";
        if (c.initialise)
        {
            CoUninitialize();
        }
    }
}

TEST(ComLibrary, MiscStatus)
{
    comtest::ScratchRegistry registry;
    const std::string key = std::string("CLSID\\") + kSampleText;
    // The status starts at 7. With a bare class key and no MiscStatus subkey, the call reports
    // S_OK and 0.
    DWORD status = 7;
    EXPECT_EQ(OleRegGetMiscStatus(kSample, DVASPECT_CONTENT, &status), REGDB_E_CLASSNOTREG);
    SetClassesRootValue(key, nullptr, "Sample");
    EXPECT_EQ(OleRegGetMiscStatus(kSample, DVASPECT_CONTENT, &status), S_OK);
    EXPECT_EQ(status, 0u);
    // The MiscStatus default value "0" applies to any aspect without its own subkey. Subkey "1"
    // matches DVASPECT_CONTENT, whose value is 1, and its decimal text is read as 131473.
    // DVASPECT_ICON has no subkey of its own, so it falls back to the default 0.
    SetClassesRootValue(key + "\\MiscStatus", nullptr, "0");
    SetClassesRootValue(key + "\\MiscStatus\\1", nullptr, "131473");
    EXPECT_EQ(OleRegGetMiscStatus(kSample, DVASPECT_CONTENT, &status), S_OK);
    EXPECT_EQ(status, 131473u);
    EXPECT_TRUE(status & OLEMISC_SETCLIENTSITEFIRST);
    EXPECT_EQ(OleRegGetMiscStatus(kSample, DVASPECT_ICON, &status), S_OK);
    EXPECT_EQ(status, 0u);
}

TEST(OleTranslateColor, Table)
{
    // LOGPALETTE declares only one entry, so the storage is sized for the header plus four
    // entries. The four zeroed entries make index 3 the last valid index and index 4 out of range.
    // 0x300 is the standard palette version.
    PALETTEENTRY entries[4] = {};
    alignas(LOGPALETTE) unsigned char storage[sizeof(LOGPALETTE) + 4 * sizeof(PALETTEENTRY)] = {};
    auto* logical = reinterpret_cast<LOGPALETTE*>(storage);
    logical->palVersion = 0x300;
    logical->palNumEntries = 4;
    std::memcpy(logical->palPalEntry, entries, sizeof entries);
    HPALETTE palette = CreatePalette(logical);
    ASSERT_NE(palette, nullptr);

    const struct
    {
        const char* what;
        OLE_COLOR colour;
        bool withPalette;
        HRESULT result;
        COLORREF expected;
    } cases[] = {
        {"rgb", 0x00123456, false, S_OK, 0x00123456},
        {"rgb with a palette", 0x00123456, true, S_OK, 0x02123456},
        {"palette index", 0x01000003, true, S_OK, 0x01000003},
        {"palette index past the palette", 0x01000004, true, E_INVALIDARG, 0},
        {"palette index without a palette", 0x01000001, false, E_INVALIDARG, 0},
        {"palette rgb", 0x02123456, true, S_OK, 0x02123456},
        {"palette rgb without a palette", 0x02123456, false, S_OK, 0x00123456},
        {"system window colour", 0x80000000 | COLOR_WINDOW, false, S_OK, GetSysColor(COLOR_WINDOW)},
        {"system button face", 0x80000000 | COLOR_BTNFACE, true, S_OK, GetSysColor(COLOR_BTNFACE)},
        {"system index past the table", 0x800000FF, false, E_INVALIDARG, 0},
        {"unknown kind", 0x40123456, false, E_INVALIDARG, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The output starts at a known value, so failing rows can check that it was left
        // untouched.
        COLORREF result = 0xDEADBEEF;
        EXPECT_EQ(OleTranslateColor(c.colour, c.withPalette ? palette : nullptr, &result), c.result);
        EXPECT_EQ(result, c.result == S_OK ? c.expected : 0xDEADBEEF);
        // A null output pointer must still give the same HRESULT. Validation therefore cannot
        // depend on having somewhere to write the result.
        EXPECT_EQ(OleTranslateColor(c.colour, c.withPalette ? palette : nullptr, nullptr), c.result);
    }
    DeleteObject(palette);
}

TEST(UrlCache, Table)
{
    comtest::ScratchRegistry scratch; // a scratch directory for the files
    // The file name contains a space, so the URL forms must decode %20, or accept the raw space,
    // to reach the same file.
    const std::string file = scratch.Path() + "/drawing one.dwg";
    std::ofstream(file) << "x";
    const struct
    {
        const char* what;
        std::string url;
        DWORD size;
        HRESULT result;
        std::string path;
    } cases[] = {
        {"a path", file, 4096, S_OK, file},
        {"a file url", "file://" + scratch.Path() + "/drawing%20one.dwg", 4096, S_OK, file},
        {"a file url on localhost", "FILE://localhost" + scratch.Path() + "/drawing one.dwg", 4096, S_OK, file},
        {"a missing file", scratch.Path() + "/none.dwg", 4096, INET_E_RESOURCE_NOT_FOUND, ""},
        {"a directory", scratch.Path(), 4096, INET_E_RESOURCE_NOT_FOUND, ""},
        {"a file on another host", "file://server/share/x.dwg", 4096, INET_E_RESOURCE_NOT_FOUND, ""},
        {"a broken escape", "file://" + scratch.Path() + "/drawing%2", 4096, INET_E_RESOURCE_NOT_FOUND, ""},
        {"an escaped terminator", "file://" + file + "%00", 4096, INET_E_RESOURCE_NOT_FOUND, ""},
        {"http", "http://example.invalid/a.dwg", 4096, INET_E_DOWNLOAD_FAILURE, ""},
        {"ftp", "ftp://example.invalid/a.dwg", 4096, INET_E_DOWNLOAD_FAILURE, ""},
        {"a path too long for the buffer", file, static_cast<DWORD>(file.size()),
         HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER), ""},
        {"a path that just fits", file, static_cast<DWORD>(file.size() + 1), S_OK, file},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The buffer is pre-filled with '#'. Failing rows can then prove nothing was written, and
        // success rows read up to the terminator the call wrote.
        std::string buffer(4096, '#');
        EXPECT_EQ(URLDownloadToCacheFileA(nullptr, c.url.c_str(), buffer.data(), c.size, 0, nullptr), c.result);
        if (c.result == S_OK)
        {
            EXPECT_EQ(std::string(buffer.c_str()), c.path);
        }
        else
        {
            EXPECT_EQ(buffer, std::string(4096, '#')) << "the buffer is left alone";
        }
    }

    // The buffer may be the URL itself.
    std::string inPlace = "file://" + file;
    // The URL is padded with NULs to 4096 bytes so its own storage can serve as the output buffer.
    // The expected result shows the local path replacing the URL in that same storage.
    inPlace.resize(4096, '\0');
    EXPECT_EQ(URLDownloadToCacheFileA(nullptr, inPlace.c_str(), inPlace.data(), 4096, 0, nullptr), S_OK);
    EXPECT_EQ(std::string(inPlace.c_str()), file);
}

TEST(UrlCache, RequestsAreRecordedFetchedOrNot)
{
    // The request log persists across calls, so it is cleared first. Every call with a URL is
    // recorded whether or not its fetch succeeds, including one with no output buffer. The call
    // with a null URL adds nothing.
    StandInClearUrlCacheRequests();
    char buffer[260];
    URLDownloadToCacheFileA(nullptr, "/no/such/file.dwg", buffer, sizeof buffer, 0, nullptr);
    URLDownloadToCacheFileA(nullptr, "http://example.invalid/a.dwg", buffer, sizeof buffer, 0, nullptr);
    URLDownloadToCacheFileA(nullptr, "x.dwg", nullptr, 0, 0, nullptr);
    URLDownloadToCacheFileA(nullptr, nullptr, buffer, sizeof buffer, 0, nullptr);
    const std::vector<std::string> expected{"/no/such/file.dwg", "http://example.invalid/a.dwg", "x.dwg"};
    EXPECT_EQ(StandInUrlCacheRequests(), expected);
    StandInClearUrlCacheRequests();
    EXPECT_TRUE(StandInUrlCacheRequests().empty());
}

} // namespace
