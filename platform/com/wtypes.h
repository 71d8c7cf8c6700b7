/*
 * Declares the COM scalar typedefs, the macros interface structs use to declare methods, the
 * HRESULT codes and tests, GUID with its comparisons, the compile-time lookup behind __uuidof, the
 * variant tags and the task-memory allocator. An interface header declares pure methods with
 * STDMETHOD, names its GUID once with STANDIN_UUID, and callers test results with SUCCEEDED or
 * FAILED. Apart from the three allocator functions, everything resolves at compile time.
 */
#pragma once

// The base types of COM and OLE automation with their Windows sizes and
// values: HRESULT and its codes, GUIDs, the OLE character and string, the
// variant type tags. Wide strings are char16_t, as in the process services.

#include "windef.h"
#include "winerror.h"
#include "winnt.h"

#include <cstdint>
#include <cstring>

typedef LONG HRESULT;
typedef LONG SCODE;
typedef char16_t OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
// BSTR is only a pointer type here; nothing in the type tells it apart from LPOLESTR.
typedef OLECHAR* BSTR;
// True is -1, all bits set (VARIANT_TRUE below), not 1.
typedef short VARIANT_BOOL;
typedef unsigned short VARTYPE;
typedef double DOUBLE;
typedef double DATE;
typedef LONG DISPID;
typedef DWORD LCID;
typedef DWORD OLE_COLOR;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef void* PVOID;
typedef LONG MEMBERID;
typedef DWORD HREFTYPE;

#define STDMETHODCALLTYPE
#define STDAPI extern "C" HRESULT
#define STDMETHOD(method) virtual HRESULT STDMETHODCALLTYPE method
#define STDMETHOD_(type, method) virtual type STDMETHODCALLTYPE method
#define STDMETHODIMP HRESULT STDMETHODCALLTYPE
#define STDMETHODIMP_(type) type STDMETHODCALLTYPE

// Only the sign bit decides: S_FALSE (1) succeeds, while 0x80004005 read as a LONG is negative and
// fails.
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
// Keeps the low 16 bits: E_OUTOFMEMORY 0x8007000E gives 0x000E.
#define HRESULT_CODE(hr) ((hr) & 0xFFFF)
#define SCODE_CODE(sc) ((sc) & 0xFFFF)
#define FACILITY_WIN32 7
#define FACILITY_ITF 4
// Zero and negative values pass unchanged, so S_OK and existing failure codes survive; a positive
// code keeps its low 16 bits under facility 7 with the severity bit: 5 becomes 0x80070005,
// E_ACCESSDENIED. The argument is evaluated more than once, so it must have no side effects.
#define HRESULT_FROM_WIN32(x)                                                                                \
    ((HRESULT)(x) <= 0 ? ((HRESULT)(x)) : ((HRESULT)(((x) & 0x0000FFFF) | (FACILITY_WIN32 << 16) | 0x80000000)))
// Severity goes to bit 31, facility to bits 16 and up: MAKE_HRESULT(1, FACILITY_ITF, 0x200) is
// 0x80040200, CONNECT_E_NOCONNECTION.
#define MAKE_HRESULT(sev, fac, code)                                                                         \
    ((HRESULT)(((unsigned long)(sev) << 31) | ((unsigned long)(fac) << 16) | ((unsigned long)(code))))

#define S_OK ((HRESULT)0L)
// A success that is not S_OK; only code that compares with S_OK tells the two apart.
#define S_FALSE ((HRESULT)1L)
#define E_NOTIMPL ((HRESULT)0x80004001L)
#define E_NOINTERFACE ((HRESULT)0x80004002L)
#define E_POINTER ((HRESULT)0x80004003L)
#define E_ABORT ((HRESULT)0x80004004L)
#define E_FAIL ((HRESULT)0x80004005L)
#define E_UNEXPECTED ((HRESULT)0x8000FFFFL)
#define E_ACCESSDENIED ((HRESULT)0x80070005L)
#define E_HANDLE ((HRESULT)0x80070006L)
#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)
#define E_INVALIDARG ((HRESULT)0x80070057L)

#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110L)
#define CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111L)
#define REGDB_E_READREGDB ((HRESULT)0x80040150L)
#define REGDB_E_WRITEREGDB ((HRESULT)0x80040151L)
#define REGDB_E_KEYMISSING ((HRESULT)0x80040152L)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154L)
#define REGDB_E_IIDNOTREG ((HRESULT)0x80040155L)
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0L)
#define CO_E_CLASSSTRING ((HRESULT)0x800401F3L)
#define CO_E_DLLNOTFOUND ((HRESULT)0x800401F8L)
#define CO_E_ERRORINDLL ((HRESULT)0x800401F9L)
#define CO_E_OBJNOTCONNECTED ((HRESULT)0x800401FDL)
#define RPC_E_DISCONNECTED ((HRESULT)0x80010108L)
#define RPC_E_CHANGED_MODE ((HRESULT)0x80010106L)
#define OLE_E_BLANK ((HRESULT)0x80040007L)
#define OLE_E_NOCONNECTION ((HRESULT)0x80040004L)
#define OLE_E_NOT_INPLACEACTIVE ((HRESULT)0x80040010L)
#define CONNECT_E_NOCONNECTION ((HRESULT)0x80040200L)
#define CONNECT_E_ADVISELIMIT ((HRESULT)0x80040201L)
#define CONNECT_E_CANNOTCONNECT ((HRESULT)0x80040202L)
#define TYPE_E_ELEMENTNOTFOUND ((HRESULT)0x8002802BL)
#define TYPE_E_LIBNOTREGISTERED ((HRESULT)0x8002801DL)
#define TYPE_E_CANTLOADLIBRARY ((HRESULT)0x80029C4AL)
#define STG_E_READFAULT ((HRESULT)0x8003001EL)
#define STG_E_INVALIDFUNCTION ((HRESULT)0x80030001L)
#define STG_E_INVALIDPOINTER ((HRESULT)0x80030009L)
#define STG_E_MEDIUMFULL ((HRESULT)0x80030070L)

#define DISP_E_UNKNOWNINTERFACE ((HRESULT)0x80020001L)
#define DISP_E_MEMBERNOTFOUND ((HRESULT)0x80020003L)
#define DISP_E_PARAMNOTFOUND ((HRESULT)0x80020004L)
#define DISP_E_TYPEMISMATCH ((HRESULT)0x80020005L)
#define DISP_E_UNKNOWNNAME ((HRESULT)0x80020006L)
#define DISP_E_NONAMEDARGS ((HRESULT)0x80020007L)
#define DISP_E_BADVARTYPE ((HRESULT)0x80020008L)
#define DISP_E_EXCEPTION ((HRESULT)0x80020009L)
#define DISP_E_OVERFLOW ((HRESULT)0x8002000AL)
#define DISP_E_BADINDEX ((HRESULT)0x8002000BL)
#define DISP_E_UNKNOWNLCID ((HRESULT)0x8002000CL)
#define DISP_E_ARRAYISLOCKED ((HRESULT)0x8002000DL)
#define DISP_E_BADPARAMCOUNT ((HRESULT)0x8002000EL)
#define DISP_E_PARAMNOTOPTIONAL ((HRESULT)0x8002000FL)

#define INET_E_RESOURCE_NOT_FOUND ((HRESULT)0x800C0005L)
#define INET_E_DOWNLOAD_FAILURE ((HRESULT)0x800C0008L)

// GUIDs.
struct GUID
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];

    // Compares field by field, not with memcmp, so padding bytes play no part and the comparison
    // works in constant expressions.
    friend constexpr bool operator==(const GUID& a, const GUID& b)
    {
        if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        {
            return false;
        }
        for (int i = 0; i < 8; ++i)
        {
            if (a.Data4[i] != b.Data4[i])
            {
                return false;
            }
        }
        return true;
    }
};
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;
typedef IID* LPIID;
typedef CLSID* LPCLSID;

inline constexpr GUID GUID_NULL{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr IID IID_NULL = GUID_NULL;
inline constexpr CLSID CLSID_NULL = GUID_NULL;
inline bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
inline bool IsEqualIID(REFIID a, REFIID b) { return a == b; }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }
#define InlineIsEqualGUID IsEqualGUID

// __uuidof(Type): each interface or class names its identifier once with
// STANDIN_UUID after its declaration.
template <class T>
struct StandInUuidOf;
// Specialises the lookup template; use it once per type at namespace scope, since a second use for
// the same type is a redefinition.
#define STANDIN_UUID(type, d1, d2, d3, b0, b1, b2, b3, b4, b5, b6, b7)                                         \
    template <>                                                                                                \
    struct StandInUuidOf<type>                                                                                 \
    {                                                                                                          \
        static constexpr GUID value{d1, d2, d3, {b0, b1, b2, b3, b4, b5, b6, b7}};                              \
    }
// The primary template is only declared, so __uuidof on a type without a STANDIN_UUID fails to
// compile rather than yielding a wrong GUID.
#define __uuidof(type) (StandInUuidOf<type>::value)

// Variant types.
enum VARENUM : unsigned short
{
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_PTR = 26,
    VT_SAFEARRAY = 27,
    VT_USERDEFINED = 29,
    VT_LPSTR = 30,
    VT_LPWSTR = 31,
    // VT_ARRAY and VT_BYREF are flags combined with a base tag; VT_TYPEMASK recovers it: VT_BYREF
    // | VT_BSTR is 0x4008, and 0x4008 & 0x0FFF is 8, VT_BSTR.
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

// A VARIANT_BOOL is true as -1 and false as 0.
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

// Memory that COM hands over between callers.
extern "C" void* CoTaskMemAlloc(size_t size);
extern "C" void* CoTaskMemRealloc(void* block, size_t size);
extern "C" void CoTaskMemFree(void* block);
