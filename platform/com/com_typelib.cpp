// Type libraries: static tables registered as a module's TYPELIB 1,
// served through ITypeLib and ITypeInfo, and registered under
// HKEY_CLASSES_ROOT\TypeLib.

#include "com_p.h"
#include "objbase.h"
#include "oleauto.h"

#include "standin_resource.h"
#include "winbase.h"
#include "winreg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace com_internal;

namespace
{

// The resource type under which each module's table pointer is stored as resource 1. It is used
// both when adding the resource and when finding it.
const char kTypeLibType[] = "TYPELIB";

// Libraries that modules announced: the module and its table, checked
// against the module's resource at each use, so that an unloaded module's
// table is never read.
struct Announced
{
    HMODULE module;
    const StandInTypeLibraryData* library;
};
std::vector<Announced>& AnnouncedLibraries()
{
    static std::vector<Announced> libraries;
    return libraries;
}

// The resource holds nothing but one pointer to the module's static table, exactly as
// StandInAddTypeLibrary stores it. Any other size is rejected. memcpy copies the pointer out of
// the resource bytes without assuming their alignment.
const StandInTypeLibraryData* ResourceTable(HMODULE module)
{
    HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(1), kTypeLibType);
    if (resource == nullptr || SizeofResource(module, resource) != sizeof(const StandInTypeLibraryData*))
    {
        return nullptr;
    }
    const void* data = LockResource(LoadResource(module, resource));
    if (data == nullptr)
    {
        return nullptr;
    }
    const StandInTypeLibraryData* library = nullptr;
    std::memcpy(&library, data, sizeof library);
    return library;
}

// Prunes stale entries first, then returns the first table whose libid matches, optionally with
// its module. Versions are not compared here.
const StandInTypeLibraryData* AnnouncedLibrary(REFGUID libid, HMODULE* module)
{
    std::vector<Announced>& libraries = AnnouncedLibraries();
    // A module unloaded since it announced its table takes the table with
    // it: such an entry is dropped before anything of it is read.
    libraries.erase(std::remove_if(libraries.begin(), libraries.end(),
                                   [](const Announced& entry) { return ResourceTable(entry.module) != entry.library; }),
                    libraries.end());
    for (const Announced& entry : libraries)
    {
        if (*entry.library->libid == libid)
        {
            if (module != nullptr)
            {
                *module = entry.module;
            }
            return entry.library;
        }
    }
    return nullptr;
}

// A null text becomes an empty BSTR, not a null one. The caller frees the result with
// SysFreeString.
BSTR MakeBstr(const char* text)
{
    const std::u16string wide = Widen(text == nullptr ? "" : text);
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

// Versions are written in hex. For example, major 1 and minor 10 give "TypeLib\{libid}\1.a".
std::string VersionKey(REFGUID libid, WORD major, WORD minor)
{
    char version[32];
    std::snprintf(version, sizeof version, "%x.%x", major, minor);
    return "TypeLib\\" + GuidText(libid) + "\\" + version;
}

// Creates the key, or opens it if it exists, and stores a REG_SZ whose size includes the
// terminator. A null `name` writes the key's default value.
bool SetString(const std::string& key, const char* name, const std::string& value)
{
    HKEY handle = nullptr;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr) !=
        ERROR_SUCCESS)
    {
        return false;
    }
    const bool ok = RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                   static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
    RegCloseKey(handle);
    return ok;
}

// Collects all child names before recursing, so enumeration finishes before any key is deleted. An
// enumeration call that fails, including one whose name does not fit the buffer, ends the list.
// The result reports only whether this key itself was deleted.
bool DeleteTree(HKEY root, const std::string& key)
{
    HKEY handle = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_ALL_ACCESS, &handle) != ERROR_SUCCESS)
    {
        return false;
    }
    std::vector<std::string> children;
    for (DWORD index = 0;; ++index)
    {
        char name[512];
        DWORD size = sizeof name;
        if (RegEnumKeyExA(handle, index, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        {
            break;
        }
        children.emplace_back(name, size);
    }
    RegCloseKey(handle);
    for (const std::string& child : children)
    {
        DeleteTree(root, key + "\\" + child);
    }
    return RegDeleteKeyA(root, key.c_str()) == ERROR_SUCCESS;
}

class TypeLib;

// A view over one type's static table. It holds a reference on its TypeLib from construction to
// destruction, so the library, and with it the module holding the table, outlive every TypeInfo.
class TypeInfo final : public ITypeInfo
{
public:
    TypeInfo(TypeLib* library, const StandInTypeData* type);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
        {
            return E_POINTER;
        }
        if (iid == IID_IUnknown || iid == __uuidof(ITypeInfo))
        {
            *object = static_cast<ITypeInfo*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR** attributes) override;
    HRESULT STDMETHODCALLTYPE GetTypeComp(IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT index, FUNCDESC** description) override;
    HRESULT STDMETHODCALLTYPE GetVarDesc(UINT, VARDESC**) override { return TYPE_E_ELEMENTNOTFOUND; }
    HRESULT STDMETHODCALLTYPE GetNames(MEMBERID id, BSTR* names, UINT maxNames, UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(UINT index, HREFTYPE* type) override;
    HRESULT STDMETHODCALLTYPE GetImplTypeFlags(UINT index, INT* flags) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) override
    {
        // Name lookup is delegated to the shared dispatch helper over this type's table.
        return StandInDispatchGetIDsOfNames(*m_type, names, count, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(PVOID instance, MEMBERID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* exception, UINT* argError) override
    {
        if (instance == nullptr)
        {
            return E_INVALIDARG;
        }
        // The call is dispatched on the caller's instance through this type's member table. A null
        // instance is refused before any lookup.
        return StandInDispatchInvoke(instance, *m_type, id, flags, params, result, exception, argError);
    }
    HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID id, BSTR* name, BSTR* docString, DWORD* helpContext,
                                               BSTR* helpFile) override;
    HRESULT STDMETHODCALLTYPE GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetRefTypeInfo(HREFTYPE type, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE AddressOfMember(MEMBERID, INVOKEKIND, PVOID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID, PVOID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMops(MEMBERID, BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ITypeLib** library, UINT* index) override;
    // Pairs with the `new` in GetTypeAttr.
    void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR* attributes) override { delete attributes; }
    void STDMETHODCALLTYPE ReleaseFuncDesc(FUNCDESC* description) override;
    void STDMETHODCALLTYPE ReleaseVarDesc(VARDESC*) override {}

private:
    ~TypeInfo();
    // Only a coclass has implemented types: index 0 is its default interface, and index 1 is its
    // source interface, but only while a default interface exists. For example, with default D and
    // source S, 0 gives D, 1 gives S and 2 gives null.
    const StandInTypeData* Implemented(UINT index) const
    {
        if (m_type->kind != TKIND_COCLASS)
        {
            return nullptr;
        }
        if (index == 0)
        {
            return m_type->defaultInterface;
        }
        if (index == 1 && m_type->defaultInterface != nullptr)
        {
            return m_type->sourceInterface;
        }
        return nullptr;
    }

    ULONG m_references = 1;
    TypeLib* m_library;
    const StandInTypeData* m_type;
};

// Wraps one static library table. When `m_module` is non-null, the object owns a module reference
// that is released in its destructor.
class TypeLib final : public ITypeLib
{
public:
    TypeLib(const StandInTypeLibraryData* data, HMODULE module) : m_data(data), m_module(module) {}

    const StandInTypeLibraryData* Data() const { return m_data; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
        {
            return E_POINTER;
        }
        if (iid == IID_IUnknown || iid == __uuidof(ITypeLib))
        {
            *object = static_cast<ITypeLib*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --m_references;
        if (left == 0)
        {
            delete this;
        }
        return left;
    }

    UINT STDMETHODCALLTYPE GetTypeInfoCount() override { return static_cast<UINT>(m_data->typeCount); }
    // Each call creates a new TypeInfo, with nothing cached, and the caller owns its single
    // reference.
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, ITypeInfo** info) override
    {
        if (info == nullptr)
        {
            return E_INVALIDARG;
        }
        *info = nullptr;
        if (index >= m_data->typeCount)
        {
            return TYPE_E_ELEMENTNOTFOUND;
        }
        *info = new TypeInfo(this, m_data->types[index]);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoType(UINT index, TYPEKIND* kind) override
    {
        if (kind == nullptr)
        {
            return E_INVALIDARG;
        }
        if (index >= m_data->typeCount)
        {
            return TYPE_E_ELEMENTNOTFOUND;
        }
        *kind = m_data->types[index]->kind;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) override
    {
        if (info == nullptr)
        {
            return E_INVALIDARG;
        }
        *info = nullptr;
        // A linear search by GUID; the first matching type wins.
        for (size_t i = 0; i < m_data->typeCount; ++i)
        {
            if (*m_data->types[i]->guid == guid)
            {
                *info = new TypeInfo(this, m_data->types[i]);
                return S_OK;
            }
        }
        return TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE GetLibAttr(TLIBATTR** attributes) override
    {
        if (attributes == nullptr)
        {
            return E_INVALIDARG;
        }
        // Only the GUID, a fixed SYS_WIN64 and the version are filled in; every other field stays
        // zero. The caller releases the result with ReleaseTLibAttr.
        auto* result = new TLIBATTR{};
        result->guid = *m_data->libid;
        result->syskind = SYS_WIN64;
        result->wMajorVerNum = m_data->majorVersion;
        result->wMinorVerNum = m_data->minorVersion;
        *attributes = result;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeComp(IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDocumentation(INT index, BSTR* name, BSTR* docString, DWORD* helpContext,
                                               BSTR* helpFile) override
    {
        const char* text = nullptr;
        const char* help = nullptr;
        // Index -1 describes the library itself; 0 to typeCount-1 describe a type. The BSTRs are
        // new and owned by the caller, the help context is always 0 and the help file is always
        // null.
        if (index == -1)
        {
            text = m_data->name;
            help = m_data->help;
        }
        else if (index >= 0 && static_cast<size_t>(index) < m_data->typeCount)
        {
            text = m_data->types[index]->name;
            help = m_data->types[index]->help;
        }
        else
        {
            return TYPE_E_ELEMENTNOTFOUND;
        }
        if (name != nullptr)
        {
            *name = MakeBstr(text);
        }
        if (docString != nullptr)
        {
            *docString = MakeBstr(help);
        }
        if (helpContext != nullptr)
        {
            *helpContext = 0;
        }
        if (helpFile != nullptr)
        {
            *helpFile = nullptr;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsName(LPOLESTR, ULONG, BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindName(LPOLESTR, ULONG, ITypeInfo**, MEMBERID*, USHORT*) override
    {
        return E_NOTIMPL;
    }
    void STDMETHODCALLTYPE ReleaseTLibAttr(TLIBATTR* attributes) override { delete attributes; }

private:
    // Releases the module reference that LoadTypeLibEx or LoadRegTypeLib took for this object.
    ~TypeLib()
    {
        if (m_module != nullptr)
        {
            FreeLibrary(m_module);
        }
    }

    ULONG m_references = 1;
    const StandInTypeLibraryData* m_data;
    HMODULE m_module; // loaded for this object, freed with it
};

TypeInfo::TypeInfo(TypeLib* library, const StandInTypeData* type) : m_library(library), m_type(type)
{
    m_library->AddRef();
}

TypeInfo::~TypeInfo()
{
    m_library->Release();
}

ULONG STDMETHODCALLTYPE TypeInfo::Release()
{
    const ULONG left = --m_references;
    if (left == 0)
    {
        delete this;
    }
    return left;
}

// cFuncs counts the table's members except for a coclass, which reports none. cImplTypes is 0, 1
// or 2 to match Implemented. The vtable size is the seven slots of IDispatch, which is 56 bytes
// with 8-byte pointers.
HRESULT STDMETHODCALLTYPE TypeInfo::GetTypeAttr(TYPEATTR** attributes)
{
    if (attributes == nullptr)
    {
        return E_INVALIDARG;
    }
    auto* result = new TYPEATTR{};
    result->guid = *m_type->guid;
    result->memidConstructor = DISPID_UNKNOWN;
    result->memidDestructor = DISPID_UNKNOWN;
    result->typekind = m_type->kind;
    result->cFuncs = static_cast<WORD>(m_type->kind == TKIND_COCLASS ? 0 : m_type->memberCount);
    result->cImplTypes = static_cast<WORD>(Implemented(0) == nullptr ? 0 : (Implemented(1) == nullptr ? 1 : 2));
    result->cbSizeVft = static_cast<WORD>(7 * sizeof(void*));
    result->cbAlignment = sizeof(void*);
    result->wTypeFlags = m_type->flags;
    result->wMajorVerNum = m_library->Data()->majorVersion;
    result->wMinorVerNum = m_library->Data()->minorVersion;
    *attributes = result;
    return S_OK;
}

// A FUNCDESC with its parameter descriptions and the types they point at,
// in one allocation.
struct FuncDescBlock
{
    FUNCDESC description;
    ELEMDESC params[kStandInMaxParams];
    TYPEDESC pointed[kStandInMaxParams];
};

HRESULT STDMETHODCALLTYPE TypeInfo::GetFuncDesc(UINT index, FUNCDESC** description)
{
    if (description == nullptr)
    {
        return E_INVALIDARG;
    }
    *description = nullptr;
    // Coclasses have no functions of their own, and indices past the member count are refused.
    if (m_type->kind == TKIND_COCLASS || index >= m_type->memberCount)
    {
        return TYPE_E_ELEMENTNOTFOUND;
    }
    const StandInMemberInfo& member = m_type->members[index];
    auto* block = new FuncDescBlock{};
    FUNCDESC& result = block->description;
    result.memid = member.id;
    result.funckind = FUNC_DISPATCH;
    result.invkind = member.kind;
    result.callconv = CC_STDCALL;
    result.cParams = static_cast<SHORT>(member.paramCount);
    // Methods are placed after the seven IDispatch slots. For example, index 2 with 8-byte
    // pointers gives offset 72.
    result.oVft = static_cast<SHORT>((7 + index) * sizeof(void*));
    result.lprgelemdescParam = block->params;
    // A member with a call routine is described as returning HRESULT; one without it returns void.
    result.elemdescFunc.tdesc.vt = member.call != nullptr ? VT_HRESULT : VT_VOID;
    for (UINT p = 0; p < member.paramCount; ++p)
    {
        const StandInParamInfo& param = member.params[p];
        ELEMDESC& element = block->params[p];
        // A by-reference parameter becomes a VT_PTR pointing into the block. For example,
        // VT_BSTR|VT_BYREF becomes VT_PTR to VT_BSTR.
        if ((param.type & VT_BYREF) != 0)
        {
            block->pointed[p].vt = param.type & ~VT_BYREF;
            element.tdesc.vt = VT_PTR;
            element.tdesc.lptdesc = &block->pointed[p];
        }
        else
        {
            element.tdesc.vt = param.type;
        }
        element.paramdesc.wParamFlags = param.flags;
    }
    *description = &block->description;
    return S_OK;
}

void STDMETHODCALLTYPE TypeInfo::ReleaseFuncDesc(FUNCDESC* description)
{
    delete reinterpret_cast<FuncDescBlock*>(description);
}

HRESULT STDMETHODCALLTYPE TypeInfo::GetNames(MEMBERID id, BSTR* names, UINT maxNames, UINT* count)
{
    if (names == nullptr || count == nullptr)
    {
        return E_INVALIDARG;
    }
    *count = 0;
    // The first member with this id answers: its own name first, then parameter names until
    // `maxNames` is reached. A `maxNames` of 0 returns S_OK with a count of 0.
    for (size_t i = 0; i < m_type->memberCount; ++i)
    {
        const StandInMemberInfo& member = m_type->members[i];
        if (member.id != id)
        {
            continue;
        }
        if (maxNames > 0)
        {
            names[(*count)++] = MakeBstr(member.name);
        }
        for (UINT p = 0; p < member.paramCount && *count < maxNames; ++p)
        {
            names[(*count)++] = MakeBstr(member.params[p].name);
        }
        return S_OK;
    }
    return TYPE_E_ELEMENTNOTFOUND;
}

HRESULT STDMETHODCALLTYPE TypeInfo::GetRefTypeOfImplType(UINT index, HREFTYPE* type)
{
    if (type == nullptr)
    {
        return E_INVALIDARG;
    }
    if (Implemented(index) == nullptr)
    {
        return TYPE_E_ELEMENTNOTFOUND;
    }
    *type = index + 1;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TypeInfo::GetImplTypeFlags(UINT index, INT* flags)
{
    if (flags == nullptr)
    {
        return E_INVALIDARG;
    }
    if (Implemented(index) == nullptr)
    {
        return TYPE_E_ELEMENTNOTFOUND;
    }
    *flags = index == 0 ? IMPLTYPEFLAG_FDEFAULT : (IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TypeInfo::GetRefTypeInfo(HREFTYPE type, ITypeInfo** info)
{
    if (info == nullptr)
    {
        return E_INVALIDARG;
    }
    *info = nullptr;
    // Handle 0, or any handle without an implemented type, gives TYPE_E_ELEMENTNOTFOUND. A found
    // type gets a new TypeInfo over the same library.
    const StandInTypeData* target = type >= 1 ? Implemented(type - 1) : nullptr;
    if (target == nullptr)
    {
        return TYPE_E_ELEMENTNOTFOUND;
    }
    *info = new TypeInfo(m_library, target);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TypeInfo::GetDocumentation(MEMBERID id, BSTR* name, BSTR* docString, DWORD* helpContext,
                                                     BSTR* helpFile)
{
    const char* text = nullptr;
    const char* help = nullptr;
    // DISPID_UNKNOWN asks about the type itself. Any other id must match a member, and the first
    // match is used.
    if (id == DISPID_UNKNOWN)
    {
        text = m_type->name;
        help = m_type->help;
    }
    else
    {
        for (size_t i = 0; i < m_type->memberCount && text == nullptr; ++i)
        {
            if (m_type->members[i].id == id)
            {
                text = m_type->members[i].name;
                help = m_type->members[i].help;
            }
        }
        if (text == nullptr)
        {
            return TYPE_E_ELEMENTNOTFOUND;
        }
    }
    if (name != nullptr)
    {
        *name = MakeBstr(text);
    }
    if (docString != nullptr)
    {
        *docString = MakeBstr(help);
    }
    if (helpContext != nullptr)
    {
        *helpContext = 0;
    }
    if (helpFile != nullptr)
    {
        *helpFile = nullptr;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TypeInfo::GetContainingTypeLib(ITypeLib** library, UINT* index)
{
    if (library != nullptr)
    {
        // The caller receives its own reference to the library.
        m_library->AddRef();
        *library = m_library;
    }
    // Reports the type's position in the library table, or 0 if it is not listed there, as with an
    // interface reached only through GetRefTypeInfo.
    if (index != nullptr)
    {
        *index = 0;
        for (size_t i = 0; i < m_library->Data()->typeCount; ++i)
        {
            if (m_library->Data()->types[i] == m_type)
            {
                *index = static_cast<UINT>(i);
            }
        }
    }
    return S_OK;
}

} // namespace

BOOL StandInAddTypeLibrary(HMODULE module, const StandInTypeLibraryData* library)
{
    if (module == nullptr || library == nullptr || library->libid == nullptr)
    {
        return FALSE;
    }
    // The resource bytes are the table pointer itself, one pointer's size, which matches what
    // ResourceTable checks for.
    if (!StandInAddResource(module, kTypeLibType, MAKEINTRESOURCEA(1), &library, sizeof library))
    {
        return FALSE;
    }
    // Each successful call appends a new entry, even for a module or table already announced.
    AnnouncedLibraries().push_back({module, library});
    return TRUE;
}

// Loads the module by path and reads its table resource; the new TypeLib takes over the reference
// that LoadLibraryA returned. With REGKIND_REGISTER it also registers under the given path, and on
// failure Release frees the module. Other kinds only load.
HRESULT LoadTypeLibEx(LPCOLESTR path, int kind, ITypeLib** library)
{
    if (path == nullptr || library == nullptr)
    {
        return E_INVALIDARG;
    }
    *library = nullptr;
    const std::string narrow = Narrow(path);
    HMODULE module = LoadLibraryA(narrow.c_str());
    if (module == nullptr)
    {
        return TYPE_E_CANTLOADLIBRARY;
    }
    const StandInTypeLibraryData* data = ResourceTable(module);
    if (data == nullptr)
    {
        FreeLibrary(module);
        return TYPE_E_CANTLOADLIBRARY;
    }
    auto* result = new TypeLib(data, module);
    if (kind == REGKIND_REGISTER)
    {
        const HRESULT hr = RegisterTypeLib(result, path, nullptr);
        if (FAILED(hr))
        {
            result->Release();
            return hr;
        }
    }
    *library = result;
    return S_OK;
}

HRESULT LoadTypeLib(LPCOLESTR path, ITypeLib** library)
{
    return LoadTypeLibEx(path, REGKIND_NONE, library);
}

HRESULT LoadRegTypeLib(REFGUID libid, WORD major, WORD minor, LCID, ITypeLib** library)
{
    if (library == nullptr)
    {
        return E_INVALIDARG;
    }
    *library = nullptr;
    HMODULE module = nullptr;
    // Announced tables are tried first and need only the major version to match. A separate
    // LoadLibraryA on the module's own file gives the new object its own reference, and that
    // reference is kept only when the load yields the same handle.
    if (const StandInTypeLibraryData* data = AnnouncedLibrary(libid, &module))
    {
        if (data->majorVersion == major)
        {
            // Held loaded for as long as the library object lives.
            char path[4096] = {};
            if (GetModuleFileNameA(module, path, sizeof path) > 0 && LoadLibraryA(path) == module)
            {
                *library = new TypeLib(data, module);
                return S_OK;
            }
        }
    }
    // The fallback reads the registered file path for this exact major.minor, under the version
    // key's "0\win32" subkey. The locale argument is ignored.
    const std::optional<std::string> path = ClassesRootValue(VersionKey(libid, major, minor) + "\\0\\win32");
    if (!path)
    {
        return TYPE_E_LIBNOTREGISTERED;
    }
    const std::u16string wide = Widen(*path);
    return LoadTypeLib(wide.c_str(), library);
}

HRESULT RegisterTypeLib(ITypeLib* library, LPCOLESTR fullPath, LPCOLESTR helpDirectory)
{
    if (library == nullptr || fullPath == nullptr)
    {
        return E_INVALIDARG;
    }
    // The library is assumed to be this file's TypeLib.
    const StandInTypeLibraryData* data = static_cast<TypeLib*>(library)->Data();
    const std::string key = VersionKey(*data->libid, data->majorVersion, data->minorVersion);
    // Writes the name, the path, FLAGS "0" and an optional HELPDIR. Each non-coclass type then
    // gets an Interface\{iid} key with its name and a TypeLib subkey holding the libid. Writing
    // stops at the first failure, and keys already written remain.
    bool ok = SetString(key, nullptr, data->name) && SetString(key + "\\0\\win32", nullptr, Narrow(fullPath)) &&
              SetString(key + "\\FLAGS", nullptr, "0");
    if (helpDirectory != nullptr)
    {
        ok = ok && SetString(key + "\\HELPDIR", nullptr, Narrow(helpDirectory));
    }
    for (size_t i = 0; i < data->typeCount && ok; ++i)
    {
        const StandInTypeData* type = data->types[i];
        if (type->kind == TKIND_COCLASS)
        {
            continue;
        }
        const std::string interfaceKey = "Interface\\" + GuidText(*type->guid);
        ok = SetString(interfaceKey, nullptr, type->name) &&
             SetString(interfaceKey + "\\TypeLib", nullptr, GuidText(*data->libid));
    }
    return ok ? S_OK : REGDB_E_WRITEREGDB;
}

HRESULT UnRegisterTypeLib(REFGUID libid, WORD major, WORD minor, LCID, SYSKIND)
{
    // Only the version tree is deleted. Interface keys written by RegisterTypeLib are left, and
    // the locale and system kind are ignored.
    const std::string key = VersionKey(libid, major, minor);
    if (!DeleteTree(HKEY_CLASSES_ROOT, key))
    {
        return TYPE_E_LIBNOTREGISTERED;
    }
    // The library's key goes with its last version.
    const std::string libraryKey = "TypeLib\\" + GuidText(libid);
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, libraryKey.c_str(), 0, KEY_READ, &handle) == ERROR_SUCCESS)
    {
        DWORD subKeys = 0;
        RegQueryInfoKeyA(handle, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr);
        RegCloseKey(handle);
        if (subKeys == 0)
        {
            RegDeleteKeyA(HKEY_CLASSES_ROOT, libraryKey.c_str());
        }
    }
    return S_OK;
}

// Searches announced tables only, never the registry. `iid` is compared against every type in the
// table, coclasses included.
const StandInTypeData* StandInFindTypeData(REFGUID libid, REFIID iid)
{
    const StandInTypeLibraryData* library = AnnouncedLibrary(libid, nullptr);
    if (library == nullptr)
    {
        return nullptr;
    }
    for (size_t i = 0; i < library->typeCount; ++i)
    {
        if (*library->types[i]->guid == iid)
        {
            return library->types[i];
        }
    }
    return nullptr;
}
