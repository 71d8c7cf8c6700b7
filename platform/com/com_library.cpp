// The COM library: task memory, initialisation, class identifier strings,
// ProgIDs, activation of in-process servers and their unloading.

#include "com_p.h"
#include "objbase.h"
#include "standin_com.h"

#include "winbase.h"
#include "winnls.h"
#include "winreg.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace com_internal
{

// Converts exactly `length` UTF-16 units to the ANSI code page in two passes: the first call only
// measures, the second fills a string of that size. Units past a null inside `length` are still
// converted. A null pointer, a zero length or a failed measuring call all give an empty string.
std::string Narrow(const OLECHAR* text, size_t length)
{
    if (text == nullptr || length == 0)
    {
        return {};
    }
    const int count = WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<size_t>(std::max(count, 0)), '\0');
    if (count > 0)
    {
        WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), result.data(), count, nullptr, nullptr);
    }
    return result;
}

// Counts units up to the terminating null and hands that count to the sized overload, so the
// terminator itself is never converted.
std::string Narrow(const OLECHAR* text)
{
    if (text == nullptr)
    {
        return {};
    }
    size_t length = 0;
    while (text[length] != 0)
    {
        ++length;
    }
    return Narrow(text, length);
}

// Mirrors Narrow: it measures with MultiByteToWideChar, then converts into a string of exactly
// that many UTF-16 units. Empty input or a failed measure gives an empty result.
std::u16string Widen(const std::string& text)
{
    if (text.empty())
    {
        return {};
    }
    const int count = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::u16string result(static_cast<size_t>(std::max(count, 0)), u'\0');
    if (count > 0)
    {
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), result.data(), count);
    }
    return result;
}

// Always 38 characters plus the terminator, which is why the buffer is 40. Each field is
// zero-padded, so Data1 0x1A2B prints as "00001A2B". Data4 is split as two bytes before the hyphen
// and six after it.
std::string GuidText(REFGUID guid)
{
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
                  guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

std::optional<GUID> ParseGuid(const std::string& text)
{
    static const char pattern[] = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
    // The pattern is 39 bytes with its terminator, so only text of exactly 38 characters can
    // match.
    if (text.size() != sizeof pattern - 1)
    {
        return std::nullopt;
    }
    std::vector<uint8_t> nibbles;
    // Braces and hyphens must match the pattern literally. Every 'X' position must hold a hex
    // digit of either case, so a valid string yields exactly 32 nibbles.
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (pattern[i] != 'X')
        {
            if (text[i] != pattern[i])
            {
                return std::nullopt;
            }
            continue;
        }
        const char c = text[i];
        if (c >= '0' && c <= '9')
        {
            nibbles.push_back(static_cast<uint8_t>(c - '0'));
        }
        else if (c >= 'a' && c <= 'f')
        {
            nibbles.push_back(static_cast<uint8_t>(c - 'a' + 10));
        }
        else if (c >= 'A' && c <= 'F')
        {
            nibbles.push_back(static_cast<uint8_t>(c - 'A' + 10));
        }
        else
        {
            return std::nullopt;
        }
    }
    // Folds `count` nibbles, most significant first. For example, nibbles 1 and A give 0x1A.
    auto take = [&nibbles](size_t first, size_t count) {
        uint32_t value = 0;
        for (size_t i = 0; i < count; ++i)
        {
            value = value << 4 | nibbles[first + i];
        }
        return value;
    };
    GUID guid{};
    // The nibbles split 8, 4 and 4 for the three integer fields, then eight pairs for Data4. The
    // fourth group and the twelve-digit last group together fill Data4, covering nibbles 16 to 31.
    guid.Data1 = take(0, 8);
    guid.Data2 = static_cast<uint16_t>(take(8, 4));
    guid.Data3 = static_cast<uint16_t>(take(12, 4));
    for (size_t i = 0; i < 8; ++i)
    {
        guid.Data4[i] = static_cast<uint8_t>(take(16 + 2 * i, 2));
    }
    return guid;
}

// Reads a string value of an HKEY_CLASSES_ROOT key; a null valueName means the key's default
// value. The value is queried twice, first for type and size, then for the data. A missing key or
// value, or any type other than REG_SZ, gives nullopt. The handle is closed on every path once it
// is open.
std::optional<std::string> ClassesRootValue(const std::string& key, const char* valueName)
{
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
    {
        return std::nullopt;
    }
    std::optional<std::string> result;
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(handle, valueName, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ)
    {
        std::string value(size, '\0');
        if (RegQueryValueExA(handle, valueName, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size) ==
            ERROR_SUCCESS)
        {
            // Keeps only the bytes the second query reported, then strips the stored null
            // terminator(s) that the registry counts in the size.
            value.resize(std::min<size_t>(size, value.size()));
            while (!value.empty() && value.back() == '\0')
            {
                value.pop_back();
            }
            result = value;
        }
    }
    RegCloseKey(handle);
    return result;
}

} // namespace com_internal

using namespace com_internal;

namespace
{

// One process-wide nesting count shared by CoInitializeEx, CoUninitialize and CoGetClassObject,
// with no per-thread tracking.
int g_initCount = 0;

// A loaded in-process server, keyed by the registry path string exactly as read. CoGetClassObject
// matches entries by plain string equality.
struct ServerLibrary
{
    std::string path;
    HMODULE module;
};
std::vector<ServerLibrary>& ServerLibraries()
{
    static std::vector<ServerLibrary> libraries;
    return libraries;
}

// Widens the text and copies it, with a terminator, into a CoTaskMemAlloc block that the caller
// must release with CoTaskMemFree. On allocation failure the out-pointer is set to null.
HRESULT CopyToTaskString(const std::string& text, LPOLESTR* result)
{
    if (result == nullptr)
    {
        return E_INVALIDARG;
    }
    const std::u16string wide = Widen(text);
    auto* copy = static_cast<OLECHAR*>(CoTaskMemAlloc((wide.size() + 1) * sizeof(OLECHAR)));
    if (copy == nullptr)
    {
        *result = nullptr;
        return E_OUTOFMEMORY;
    }
    std::copy(wide.begin(), wide.end(), copy);
    copy[wide.size()] = 0;
    *result = copy;
    return S_OK;
}

} // namespace

void* CoTaskMemAlloc(size_t size)
{
    // A zero-byte request is turned into one byte, so a successful call never depends on malloc's
    // implementation-defined zero-size behaviour.
    return std::malloc(size == 0 ? 1 : size);
}

void* CoTaskMemRealloc(void* block, size_t size)
{
    // Mapping zero to one keeps realloc from taking its implementation-defined zero-size path, so
    // the block stays allocated.
    return std::realloc(block, size == 0 ? 1 : size);
}

void CoTaskMemFree(void* block)
{
    std::free(block);
}

HRESULT CoInitialize(LPVOID)
{
    return CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}

// Both arguments are ignored. Every call counts, and only the first of a nesting returns S_OK;
// later ones return S_FALSE, just as CoInitialize and OleInitialize do through it.
HRESULT CoInitializeEx(LPVOID, DWORD)
{
    return g_initCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize()
{
    // Calls beyond the count are ignored. When the count drops to zero, the loaded servers are
    // swept for unloading.
    if (g_initCount > 0 && --g_initCount == 0)
    {
        CoFreeUnusedLibraries();
    }
}

HRESULT OleInitialize(LPVOID reserved)
{
    return CoInitialize(reserved);
}

void OleUninitialize()
{
    CoUninitialize();
}

int StandInComInitCount()
{
    return g_initCount;
}

// Needs room for 38 characters plus the terminator, so `size` must be at least 39. It returns 39
// on success, or 0 with the buffer untouched. The ASCII characters are widened one by one.
int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int size)
{
    const std::string text = GuidText(guid);
    if (buffer == nullptr || size < static_cast<int>(text.size()) + 1)
    {
        return 0;
    }
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return static_cast<int>(text.size()) + 1;
}

HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* result)
{
    return CopyToTaskString(GuidText(clsid), result);
}

HRESULT StringFromIID(REFIID iid, LPOLESTR* result)
{
    return CopyToTaskString(GuidText(iid), result);
}

// Accepts only the braced form. On failure `*iid` is left unchanged and CO_E_CLASSSTRING is
// returned.
HRESULT IIDFromString(LPCOLESTR text, LPIID iid)
{
    if (text == nullptr || iid == nullptr)
    {
        return E_INVALIDARG;
    }
    const std::optional<GUID> guid = ParseGuid(Narrow(text));
    if (!guid)
    {
        return CO_E_CLASSSTRING;
    }
    *iid = *guid;
    return S_OK;
}

HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid)
{
    if (text == nullptr || clsid == nullptr)
    {
        return E_INVALIDARG;
    }
    const std::string narrow = Narrow(text);
    // A leading brace commits the text to the GUID form; a malformed one clears the CLSID instead
    // of being retried as a ProgID. Any other text is resolved as a ProgID.
    if (!narrow.empty() && narrow.front() == '{')
    {
        const std::optional<GUID> guid = ParseGuid(narrow);
        if (!guid)
        {
            *clsid = CLSID_NULL;
            return CO_E_CLASSSTRING;
        }
        *clsid = *guid;
        return S_OK;
    }
    return CLSIDFromProgID(text, clsid);
}

HRESULT CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid)
{
    if (progId == nullptr || clsid == nullptr)
    {
        return E_INVALIDARG;
    }
    *clsid = CLSID_NULL;
    // The output was set to CLSID_NULL beforehand, so every failing path below leaves that value.
    std::string name = Narrow(progId);
    std::set<std::string> seen;
    // A ProgID names its class directly or through CurVer; a chain that
    // comes back to a name already seen is a loop, not a class.
    while (!name.empty() && name.find('\\') == std::string::npos)
    {
        // Names are lower-cased before being recorded, so "App.Doc" and "app.doc" count as the
        // same step. For example, A with CurVer "A.2", whose CurVer is "a", ends at the second
        // visit.
        std::string folded = name;
        std::transform(folded.begin(), folded.end(), folded.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (!seen.insert(folded).second)
        {
            return CO_E_CLASSSTRING;
        }
        // A CLSID subkey takes precedence over CurVer. A malformed CLSID value fails outright
        // rather than falling back to CurVer.
        if (const std::optional<std::string> text = ClassesRootValue(name + "\\CLSID"))
        {
            const std::optional<GUID> guid = ParseGuid(*text);
            if (!guid)
            {
                return CO_E_CLASSSTRING;
            }
            *clsid = *guid;
            return S_OK;
        }
        const std::optional<std::string> current = ClassesRootValue(name + "\\CurVer");
        if (!current)
        {
            break;
        }
        name = *current;
    }
    return CO_E_CLASSSTRING;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId)
{
    if (progId == nullptr)
    {
        return E_INVALIDARG;
    }
    *progId = nullptr;
    // Reads the default value of CLSID\{clsid}\ProgID. A missing key or value gives
    // REGDB_E_CLASSNOTREG with `*progId` left null.
    const std::optional<std::string> name = ClassesRootValue("CLSID\\" + GuidText(clsid) + "\\ProgID");
    if (!name)
    {
        return REGDB_E_CLASSNOTREG;
    }
    return CopyToTaskString(*name, progId);
}

// Serves only in-process servers. It requires at least one initialisation, reads the
// InprocServer32 default value for the class, reuses a module already recorded under that path or
// loads and records it, then asks the module's DllGetClassObject. The reserved argument is
// ignored.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, LPVOID, REFIID iid, LPVOID* object)
{
    if (object == nullptr)
    {
        return E_INVALIDARG;
    }
    *object = nullptr;
    if (g_initCount == 0)
    {
        return CO_E_NOTINITIALIZED;
    }
    if ((context & CLSCTX_INPROC_SERVER) == 0)
    {
        return REGDB_E_CLASSNOTREG;
    }
    const std::optional<std::string> path = ClassesRootValue("CLSID\\" + GuidText(clsid) + "\\InprocServer32");
    if (!path || path->empty())
    {
        return REGDB_E_CLASSNOTREG;
    }
    std::vector<ServerLibrary>& libraries = ServerLibraries();
    auto found = std::find_if(libraries.begin(), libraries.end(),
                              [&path](const ServerLibrary& library) { return library.path == *path; });
    HMODULE module = nullptr;
    // Only a module loaded by this call is rolled back on failure. Modules found already recorded
    // stay as they were.
    const bool newlyLoaded = found == libraries.end();
    if (!newlyLoaded)
    {
        module = found->module;
    }
    else
    {
        module = LoadLibraryA(path->c_str());
        if (module == nullptr)
        {
            return CO_E_DLLNOTFOUND;
        }
        libraries.push_back({*path, module});
    }
    auto getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
    if (getClassObject == nullptr)
    {
        // A library that cannot serve its class is of no use loaded.
        if (newlyLoaded)
        {
            // The entry pushed just above is still the last one, so popping it removes exactly
            // this module's record before the library is freed.
            libraries.pop_back();
            FreeLibrary(module);
        }
        return CO_E_ERRORINDLL;
    }
    // DllGetClassObject's result is returned as is. Whether or not it succeeds, a newly loaded
    // module stays recorded until CoFreeUnusedLibraries unloads it.
    return getClassObject(clsid, iid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid, LPVOID* object)
{
    if (object == nullptr)
    {
        return E_INVALIDARG;
    }
    *object = nullptr;
    IClassFactory* factory = nullptr;
    // Every activation goes through the class factory, so the context and initialisation checks of
    // CoGetClassObject apply here too.
    HRESULT result = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(result))
    {
        return result;
    }
    result = factory->CreateInstance(outer, iid, object);
    // The factory is released whatever CreateInstance returned, so this function never holds a
    // reference past its return.
    factory->Release();
    return result;
}

void CoFreeUnusedLibraries()
{
    std::vector<ServerLibrary>& libraries = ServerLibraries();
    // The index advances only when an entry is kept, because erasing shifts the next entry into
    // position i.
    for (size_t i = 0; i < libraries.size();)
    {
        auto canUnload = reinterpret_cast<LPFNCANUNLOADNOW>(GetProcAddress(libraries[i].module, "DllCanUnloadNow"));
        // A module without DllCanUnloadNow, or one answering anything but S_OK, stays loaded. The
        // record is erased before FreeLibrary so the list never holds a freed handle.
        if (canUnload != nullptr && canUnload() == S_OK)
        {
            HMODULE module = libraries[i].module;
            libraries.erase(libraries.begin() + static_cast<std::ptrdiff_t>(i));
            FreeLibrary(module);
        }
        else
        {
            ++i;
        }
    }
}

size_t StandInLoadedServerCount()
{
    return ServerLibraries().size();
}

// The class key must exist, otherwise the result is REGDB_E_CLASSNOTREG. A MiscStatus\<aspect>
// subkey overrides plain MiscStatus; for aspect 1 the key read is CLSID\{clsid}\MiscStatus\1. The
// text is read as a decimal number. Absent values, or text strtoul cannot read, give 0 with S_OK.
HRESULT OleRegGetMiscStatus(REFCLSID clsid, DWORD aspect, DWORD* status)
{
    if (status == nullptr)
    {
        return E_INVALIDARG;
    }
    *status = 0;
    const std::string classKey = "CLSID\\" + GuidText(clsid);
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, classKey.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
    {
        return REGDB_E_CLASSNOTREG;
    }
    RegCloseKey(handle);
    std::optional<std::string> text = ClassesRootValue(classKey + "\\MiscStatus\\" + std::to_string(aspect));
    if (!text)
    {
        text = ClassesRootValue(classKey + "\\MiscStatus");
    }
    if (text)
    {
        *status = static_cast<DWORD>(std::strtoul(text->c_str(), nullptr, 10));
    }
    return S_OK;
}

namespace
{

// Issues object serials and binds them to identity pointers in both directions. `next` starts at
// 1, so 0 can mean "no serial" in StandInObjectSerialOf. `live` holds serials acquired and not yet
// released; the two maps are updated together by Bind and Release.
struct ObjectSerials
{
    ULONG next = 1;
    std::set<ULONG> live;
    std::map<ULONG, const void*> identities;
    std::map<const void*, ULONG> serials;
};
ObjectSerials& Serials()
{
    static ObjectSerials serials;
    return serials;
}

} // namespace

ULONG StandInObjectSerialAcquire()
{
    ObjectSerials& serials = Serials();
    const ULONG serial = serials.next++;
    serials.live.insert(serial);
    return serial;
}

// The reverse entry is erased only while it still names this serial. If the same identity was
// later bound to a newer serial, that newer binding survives.
void StandInObjectSerialRelease(ULONG serial)
{
    ObjectSerials& serials = Serials();
    serials.live.erase(serial);
    auto bound = serials.identities.find(serial);
    if (bound != serials.identities.end())
    {
        auto back = serials.serials.find(bound->second);
        if (back != serials.serials.end() && back->second == serial)
        {
            serials.serials.erase(back);
        }
        serials.identities.erase(bound);
    }
}

void StandInObjectSerialBind(ULONG serial, const void* identity)
{
    ObjectSerials& serials = Serials();
    // Binding is ignored for a null identity or a serial that is not live. A later bind overwrites
    // both directions.
    if (identity == nullptr || serials.live.count(serial) == 0)
    {
        return;
    }
    serials.identities[serial] = identity;
    serials.serials[identity] = serial;
}

ULONG StandInObjectSerialOf(const void* identity)
{
    const ObjectSerials& serials = Serials();
    auto found = serials.serials.find(identity);
    // Returns 0 for an identity that was never bound or whose binding has been released.
    return found == serials.serials.end() ? 0 : found->second;
}

bool StandInObjectSerialIsLive(ULONG serial)
{
    return Serials().live.count(serial) != 0;
}
