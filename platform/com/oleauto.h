#pragma once

// OLE automation: BSTRs, VARIANTs, one-dimensional SAFEARRAYs, type
// libraries and the late binding that IDispatchImpl and the host build on.
//
// Ownership as in COM: [in] arguments stay the caller's; [out] values and
// results are the caller's to free; an [in, out] value may be freed and
// replaced by the callee.
//
// The allocator keeps a record of the BSTRs it made. SysFreeString ignores
// (and counts, standin_com.h) a string that is not live or whose length
// prefix or terminator was overwritten, and SysStringLen reads the length
// from the record.

#include "oaidl.h"
#include "winbase.h"
#include "wtypes.h"

#include <cstddef>
#include <initializer_list>
#include <type_traits>
#include <utility>

BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
BSTR SysAllocStringByteLen(LPCSTR bytes, UINT length);
INT SysReAllocString(BSTR* text, const OLECHAR* value);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);
UINT SysStringByteLen(BSTR text);

void VariantInit(VARIANTARG* value);
HRESULT VariantClear(VARIANTARG* value);
HRESULT VariantCopy(VARIANTARG* destination, const VARIANTARG* source);
// Copies the value a by-reference VARIANT points at.
HRESULT VariantCopyInd(VARIANT* destination, const VARIANTARG* source);
// Converts between VT_EMPTY, VT_NULL, VT_I2, VT_I4, VT_UI4, VT_R8, VT_BOOL,
// VT_BSTR, VT_DISPATCH and VT_UNKNOWN, following a VT_BYREF source; a
// number that does not fit gives DISP_E_OVERFLOW, a value that has no
// meaning in the type DISP_E_TYPEMISMATCH. Doubles round half to even. The
// destination may be the source.
HRESULT VariantChangeType(VARIANTARG* destination, const VARIANTARG* source, USHORT flags, VARTYPE type);
HRESULT VariantChangeTypeEx(VARIANTARG* destination, const VARIANTARG* source, LCID locale, USHORT flags,
                            VARTYPE type);
#define VARIANT_NOVALUEPROP 0x01
#define VARIANT_ALPHABOOL 0x02
#define VARIANT_NOUSEROVERRIDE 0x04

SAFEARRAY* SafeArrayCreate(VARTYPE type, UINT dimensions, SAFEARRAYBOUND* bounds);
SAFEARRAY* SafeArrayCreateVector(VARTYPE type, LONG lowerBound, ULONG count);
HRESULT SafeArrayDestroy(SAFEARRAY* array);
UINT SafeArrayGetDim(SAFEARRAY* array);
UINT SafeArrayGetElemsize(SAFEARRAY* array);
HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* type);
HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dimension, LONG* bound);
HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dimension, LONG* bound);
// Elements go in and out as copies: a BSTR, VARIANT or interface is copied.
HRESULT SafeArrayPutElement(SAFEARRAY* array, LONG* indices, void* element);
HRESULT SafeArrayGetElement(SAFEARRAY* array, LONG* indices, void* element);
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
HRESULT SafeArrayUnaccessData(SAFEARRAY* array);
HRESULT SafeArrayLock(SAFEARRAY* array);
HRESULT SafeArrayUnlock(SAFEARRAY* array);
HRESULT SafeArrayCopy(SAFEARRAY* source, SAFEARRAY** copy);

// ---- Type libraries ----
// A type library is a static table in the module that describes it,
// registered as that module's resource of type "TYPELIB" and name 1 with
// StandInAddTypeLibrary. Each member of an interface carries the call that
// reaches it: StandInMember<&IFoo::Method> makes the entry, taking the
// parameter types from the method itself, so that a late-bound call lands
// in the same virtual function an early-bound caller reaches.

struct StandInParamInfo
{
    const char* name = "";
    USHORT flags = PARAMFLAG_FIN;
    VARTYPE type = VT_EMPTY; // taken from the method when it has one
};

typedef HRESULT (*StandInMemberCall)(void* object, VARIANT* arguments);

inline constexpr size_t kStandInMaxParams = 8;

struct StandInMemberInfo
{
    DISPID id = 0;
    const char* name = "";
    INVOKEKIND kind = INVOKE_FUNC;
    const char* help = "";
    UINT paramCount = 0;
    StandInParamInfo params[kStandInMaxParams] = {};
    StandInMemberCall call = nullptr; // null for the members of an event interface
};

struct StandInTypeData
{
    const GUID* guid;
    const char* name;
    TYPEKIND kind; // TKIND_DISPATCH for a dual or event interface, TKIND_COCLASS
    WORD flags;    // TYPEFLAG_*
    const char* help;
    const StandInMemberInfo* members;
    size_t memberCount;
    // A coclass's default interface and source (event) interface.
    const StandInTypeData* defaultInterface;
    const StandInTypeData* sourceInterface;
};

struct StandInTypeLibraryData
{
    const GUID* libid;
    const char* name;
    WORD majorVersion;
    WORD minorVersion;
    const char* help;
    const StandInTypeData* const* types;
    size_t typeCount;
};

// Registers the table as the module's TYPELIB 1; the table must live as
// long as the module.
BOOL StandInAddTypeLibrary(HMODULE module, const StandInTypeLibraryData* library);

// A library's path (its module), or a module already loaded.
HRESULT LoadTypeLib(LPCOLESTR path, ITypeLib** library);
HRESULT LoadTypeLibEx(LPCOLESTR path, int kind, ITypeLib** library);
#define REGKIND_DEFAULT 0
#define REGKIND_REGISTER 1
#define REGKIND_NONE 2
// A library that a loaded module announced, else HKCR\TypeLib\{libid}.
HRESULT LoadRegTypeLib(REFGUID libid, WORD major, WORD minor, LCID locale, ITypeLib** library);
// HKCR\TypeLib\{libid}\major.minor with the name, 0\win32 = the path,
// FLAGS and HELPDIR; and HKCR\Interface\{iid} for each interface.
HRESULT RegisterTypeLib(ITypeLib* library, LPCOLESTR fullPath, LPCOLESTR helpDirectory);
HRESULT UnRegisterTypeLib(REFGUID libid, WORD major, WORD minor, LCID locale, SYSKIND kind);

// The type table of one interface of a type library that is loaded.
const StandInTypeData* StandInFindTypeData(REFGUID libid, REFIID iid);

// Late binding over a type table: the work of IDispatch::GetIDsOfNames
// (names in any case) and IDispatch::Invoke (methods, gets also when asked
// with the method flag, puts with the named DISPID_PROPERTYPUT; arguments
// coerced to the parameter types, results and by-reference arguments
// written back, the member's HRESULT unchanged).
HRESULT StandInDispatchGetIDsOfNames(const StandInTypeData& type, LPOLESTR* names, UINT count, DISPID* ids);
HRESULT StandInDispatchInvoke(void* object, const StandInTypeData& type, DISPID id, WORD flags,
                              DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception, UINT* argError);

// ---- Making member entries ----

template <class A>
struct StandInArgument;

#define STANDIN_VALUE_ARGUMENT(type, vartype, field)                                                           \
    template <>                                                                                                \
    struct StandInArgument<type>                                                                               \
    {                                                                                                          \
        static constexpr VARTYPE vt = vartype;                                                                 \
        static type Get(VARIANT& value) { return value.field; }                                                \
    }
STANDIN_VALUE_ARGUMENT(SHORT, VT_I2, iVal);
STANDIN_VALUE_ARGUMENT(LONG, VT_I4, lVal);
STANDIN_VALUE_ARGUMENT(ULONG, VT_UI4, ulVal);
STANDIN_VALUE_ARGUMENT(DOUBLE, VT_R8, dblVal);
STANDIN_VALUE_ARGUMENT(BSTR, VT_BSTR, bstrVal);
STANDIN_VALUE_ARGUMENT(IDispatch*, VT_DISPATCH, pdispVal);
STANDIN_VALUE_ARGUMENT(IUnknown*, VT_UNKNOWN, punkVal);
#undef STANDIN_VALUE_ARGUMENT
template <>
struct StandInArgument<VARIANT>
{
    static constexpr VARTYPE vt = VT_VARIANT;
    static VARIANT Get(VARIANT& value) { return value; }
};
template <class A>
struct StandInArgument<A*>
{
    static constexpr VARTYPE vt = StandInArgument<A>::vt | VT_BYREF;
    static A* Get(VARIANT& value) { return static_cast<A*>(value.byref); }
};

template <auto Method>
struct StandInMethodTraits;
template <class I, class... A, HRESULT (I::*Method)(A...)>
struct StandInMethodTraits<Method>
{
    static constexpr UINT count = sizeof...(A);
    static constexpr VARTYPE types[sizeof...(A) + 1] = {StandInArgument<A>::vt..., VT_EMPTY};

    static HRESULT Call(void* object, VARIANT* arguments)
    {
        return Expand(static_cast<I*>(object), arguments, std::index_sequence_for<A...>{});
    }

private:
    template <size_t... N>
    static HRESULT Expand(I* object, [[maybe_unused]] VARIANT* arguments, std::index_sequence<N...>)
    {
        return (object->*Method)(StandInArgument<A>::Get(arguments[N])...);
    }
};

// An entry for a member: parameters named in order; their types come from
// the method (a pointer parameter is VT_BYREF of its type) unless given.
template <auto Method>
constexpr StandInMemberInfo StandInMember(DISPID id, const char* name, INVOKEKIND kind, const char* help,
                                          std::initializer_list<StandInParamInfo> params = {})
{
    using Traits = StandInMethodTraits<Method>;
    static_assert(Traits::count <= kStandInMaxParams, "too many parameters for a member entry");
    StandInMemberInfo member;
    member.id = id;
    member.name = name;
    member.kind = kind;
    member.help = help;
    member.paramCount = Traits::count;
    UINT index = 0;
    for (const StandInParamInfo& param : params)
    {
        if (index < Traits::count)
        {
            member.params[index] = param;
        }
        ++index;
    }
    for (UINT i = 0; i < Traits::count; ++i)
    {
        if (member.params[i].type == VT_EMPTY)
        {
            member.params[i].type = Traits::types[i];
        }
    }
    member.call = &Traits::Call;
    return member;
}

// An entry for a member of an event interface: types given with the names.
constexpr StandInMemberInfo StandInEvent(DISPID id, const char* name, const char* help,
                                         std::initializer_list<StandInParamInfo> params = {})
{
    StandInMemberInfo member;
    member.id = id;
    member.name = name;
    member.kind = INVOKE_FUNC;
    member.help = help;
    for (const StandInParamInfo& param : params)
    {
        if (member.paramCount < kStandInMaxParams)
        {
            member.params[member.paramCount++] = param;
        }
    }
    return member;
}
