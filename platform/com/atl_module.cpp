// The module of a server: its object map, lock count, class factories and
// registration.

#include "atlbase.h"
#include "com_p.h"

#include "winuser.h"

#include <deque>
#include <string>

using namespace com_internal;

namespace
{

// The full path of the module's file, or an empty string on failure. A length equal to the buffer
// size means GetModuleFileNameA cut the path short, so paths of 4096 characters or more also give
// an empty string.
std::string ModulePath(HMODULE module)
{
    char path[4096] = {};
    const DWORD length = GetModuleFileNameA(module, path, sizeof path);
    return length > 0 && length < sizeof path ? std::string(path, length) : std::string();
}

} // namespace

CComBSTR::CComBSTR(LPCSTR text)
{
    // A null pointer leaves m_str null. Otherwise the text is widened and a BSTR of exactly the
    // widened length is allocated, which this object owns and frees in Empty.
    if (text != nullptr)
    {
        const std::u16string wide = Widen(text);
        m_str = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    }
}

LPSTR StandInConversions::Narrow(LPCOLESTR text)
{
    if (text == nullptr)
    {
        return nullptr;
    }
    // Each result is appended to a deque, and push_back on a deque keeps earlier elements where
    // they are. Every pointer handed out therefore stays valid until this object goes out of scope
    // with the function that declared USES_CONVERSION.
    m_narrow.push_back(com_internal::Narrow(text));
    return m_narrow.back().data();
}

LPOLESTR StandInConversions::Wide(LPCSTR text)
{
    if (text == nullptr)
    {
        return nullptr;
    }
    m_wide.push_back(Widen(text));
    return m_wide.back().data();
}

// Unlike Narrow and Wide, the BSTR is not kept here: the caller owns it and must free it with
// SysFreeString.
BSTR StandInConversions::Bstr(LPCSTR text)
{
    if (text == nullptr)
    {
        return nullptr;
    }
    const std::u16string wide = Widen(text);
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

HRESULT CComModule::Init(_ATL_OBJMAP_ENTRY* objectMap, HINSTANCE instance, const GUID* libid)
{
    // The map must end with an entry whose pclsid is null, as END_OBJECT_MAP writes, because every
    // walk over it stops there.
    m_pObjMap = objectMap;
    m_hInst = instance;
    m_plibid = libid;
    m_nLockCnt = 0;
    return S_OK;
}

void CComModule::Term()
{
    // Only the map is cleared, so later lookups and registration walks find no classes; the
    // instance and lock count are kept.
    m_pObjMap = nullptr;
}

HRESULT CComModule::GetClassObject(REFCLSID clsid, REFIID iid, LPVOID* object)
{
    if (object == nullptr)
    {
        return E_POINTER;
    }
    *object = nullptr;
    // A linear search in which the first entry with an equal class identifier wins. Its factory
    // maker receives the entry's object maker as its first argument.
    for (_ATL_OBJMAP_ENTRY* entry = m_pObjMap; entry != nullptr && entry->pclsid != nullptr; ++entry)
    {
        if (*entry->pclsid == clsid)
        {
            return entry->pfnGetClassObject(reinterpret_cast<void*>(entry->pfnCreateInstance), iid, object);
        }
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT CComModule::RegisterServer(BOOL registerTypeLib, const CLSID* clsid)
{
    // Classes are registered in map order, and the first failure stops the walk. Earlier classes
    // stay registered and the type library is left untouched. With clsid given, only entries of
    // that class run.
    for (_ATL_OBJMAP_ENTRY* entry = m_pObjMap; entry != nullptr && entry->pclsid != nullptr; ++entry)
    {
        if (clsid != nullptr && *entry->pclsid != *clsid)
        {
            continue;
        }
        const HRESULT hr = entry->pfnUpdateRegistry(TRUE);
        if (FAILED(hr))
        {
            return hr;
        }
    }
    return registerTypeLib ? RegisterTypeLib() : S_OK;
}

HRESULT CComModule::UnregisterServer(const CLSID* clsid)
{
    // This overload always leaves the type library registered.
    return UnregisterServer(FALSE, clsid);
}

HRESULT CComModule::UnregisterServer(BOOL unregisterTypeLib, const CLSID* clsid)
{
    for (_ATL_OBJMAP_ENTRY* entry = m_pObjMap; entry != nullptr && entry->pclsid != nullptr; ++entry)
    {
        if (clsid != nullptr && *entry->pclsid != *clsid)
        {
            continue;
        }
        const HRESULT hr = entry->pfnUpdateRegistry(FALSE);
        if (FAILED(hr))
        {
            return hr;
        }
    }
    return unregisterTypeLib ? UnRegisterTypeLib() : S_OK;
}

HRESULT CComModule::RegisterTypeLib()
{
    // The type library is read from the module's own file.
    const std::u16string path = Widen(ModulePath(m_hInst));
    ITypeLib* library = nullptr;
    HRESULT hr = LoadTypeLib(path.c_str(), &library);
    if (FAILED(hr))
    {
        return hr;
    }
    hr = ::RegisterTypeLib(library, path.c_str(), nullptr);
    library->Release();
    return hr;
}

HRESULT CComModule::UnRegisterTypeLib()
{
    const std::u16string path = Widen(ModulePath(m_hInst));
    ITypeLib* library = nullptr;
    HRESULT hr = LoadTypeLib(path.c_str(), &library);
    if (FAILED(hr))
    {
        return hr;
    }
    // The identifier, version and system kind to remove are taken from the library itself, with
    // locale 0.
    TLIBATTR* attributes = nullptr;
    hr = library->GetLibAttr(&attributes);
    if (SUCCEEDED(hr))
    {
        hr = ::UnRegisterTypeLib(attributes->guid, attributes->wMajorVerNum, attributes->wMinorVerNum, 0,
                                 attributes->syskind);
        library->ReleaseTLibAttr(attributes);
    }
    library->Release();
    return hr;
}

HRESULT CComModule::UpdateRegistryFromResource(UINT resource, BOOL doRegister, _ATL_REGMAP_ENTRY* replacements)
{
    // The script is a resource of type "REGISTRY". Its size is passed along, so it need not end
    // with a null. The module path fills %MODULE%, and an empty path is refused before anything
    // runs.
    HRSRC found = FindResourceA(m_hInst, MAKEINTRESOURCEA(resource), "REGISTRY");
    if (found == nullptr)
    {
        return HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND);
    }
    const void* data = LockResource(LoadResource(m_hInst, found));
    const DWORD size = SizeofResource(m_hInst, found);
    if (data == nullptr)
    {
        return HRESULT_FROM_WIN32(ERROR_RESOURCE_DATA_NOT_FOUND);
    }
    const std::string path = ModulePath(m_hInst);
    if (path.empty())
    {
        return E_UNEXPECTED;
    }
    return StandInRegistrarRun(static_cast<const char*>(data), size, doRegister, path.c_str(), replacements);
}
