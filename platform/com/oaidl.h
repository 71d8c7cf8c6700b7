/*
 * Declares the records and abstract interfaces of OLE automation, with no function bodies. A
 * VARIANT is a tag plus a union: vt says which union member holds the value, and the V_ macros
 * read members by name without checking the tag. Late-bound calls pass their arguments in
 * DISPPARAMS to IDispatch::Invoke and get failures back in EXCEPINFO, with the DISPID and
 * DISPATCH_ constants filling those calls. ITypeLib and ITypeInfo hand out TYPEATTR, FUNCDESC and
 * TLIBATTR records, which the caller returns through the matching Release method. Every interface
 * has a protected destructor, so objects are freed through IUnknown reference counting rather than
 * delete.
 */
#pragma once

// The records and interfaces of OLE automation: VARIANT, SAFEARRAY,
// DISPPARAMS, EXCEPINFO, IDispatch and the type information a type library
// gives. Methods in their documented slot order.

#include "unknwn.h"
#include "wtypes.h"

struct IDispatch;
struct ITypeInfo;
struct ITypeLib;
struct IRecordInfo;

// One-dimensional safe arrays are what this system passes; the record has
// Windows's fields.
struct SAFEARRAYBOUND
{
    // Indices run from lLbound to lLbound + cElements - 1. With lLbound 1 and cElements 3 the
    // valid indices are 1, 2 and 3, and cElements 0 leaves none.
    ULONG cElements;
    LONG lLbound;
};
struct SAFEARRAY
{
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    PVOID pvData;
    SAFEARRAYBOUND rgsabound[1];
};
typedef SAFEARRAY* LPSAFEARRAY;

// These are bits for fFeatures, each distinct so they combine with OR. The BSTR, UNKNOWN, DISPATCH
// and VARIANT bits tell what the elements hold.
#define FADF_AUTO 0x0001
#define FADF_STATIC 0x0002
#define FADF_EMBEDDED 0x0004
#define FADF_FIXEDSIZE 0x0010
#define FADF_RECORD 0x0020
#define FADF_HAVEIID 0x0040
#define FADF_HAVEVARTYPE 0x0080
#define FADF_BSTR 0x0100
#define FADF_UNKNOWN 0x0200
#define FADF_DISPATCH 0x0400
#define FADF_VARIANT 0x0800

struct VARIANT
{
    // Chooses which union member is valid. With VT_BYREF set, the value lives behind one of the
    // pointer members instead.
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union
    {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        BYTE* pbVal;
        SHORT* piVal;
        LONG* plVal;
        FLOAT* pfltVal;
        DOUBLE* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SAFEARRAY** pparray;
        VARIANT* pvarVal;
        PVOID byref;
        USHORT uiVal;
        ULONG ulVal;
        INT intVal;
        UINT uintVal;
        USHORT* puiVal;
        ULONG* pulVal;
        INT* pintVal;
        UINT* puintVal;
    };
};
typedef VARIANT VARIANTARG;
typedef VARIANT* LPVARIANT;
typedef VARIANT* LPVARIANTARG;

#define V_VT(v) ((v)->vt)
#define V_ISBYREF(v) (V_VT(v) & VT_BYREF)
#define V_ISARRAY(v) (V_VT(v) & VT_ARRAY)
#define V_I2(v) ((v)->iVal)
#define V_I2REF(v) ((v)->piVal)
#define V_I4(v) ((v)->lVal)
#define V_I4REF(v) ((v)->plVal)
#define V_UI4(v) ((v)->ulVal)
#define V_UI4REF(v) ((v)->pulVal)
#define V_INT(v) ((v)->intVal)
#define V_UINT(v) ((v)->uintVal)
#define V_R4(v) ((v)->fltVal)
#define V_R8(v) ((v)->dblVal)
#define V_R8REF(v) ((v)->pdblVal)
#define V_BOOL(v) ((v)->boolVal)
#define V_BOOLREF(v) ((v)->pboolVal)
#define V_ERROR(v) ((v)->scode)
#define V_DATE(v) ((v)->date)
#define V_BSTR(v) ((v)->bstrVal)
#define V_BSTRREF(v) ((v)->pbstrVal)
#define V_UNKNOWN(v) ((v)->punkVal)
#define V_UNKNOWNREF(v) ((v)->ppunkVal)
#define V_DISPATCH(v) ((v)->pdispVal)
#define V_DISPATCHREF(v) ((v)->ppdispVal)
#define V_ARRAY(v) ((v)->parray)
#define V_ARRAYREF(v) ((v)->pparray)
#define V_VARIANTREF(v) ((v)->pvarVal)
#define V_BYREF(v) ((v)->byref)

struct DISPPARAMS
{
    // Arguments go in reverse order. The first cNamedArgs entries are the named ones, whose
    // DISPIDs sit in rgdispidNamedArgs, and a property put passes its value as one named argument
    // with DISPID_PROPERTYPUT. For a call f(a, b) with no named arguments, rgvarg[0] is b and
    // rgvarg[1] is a.
    VARIANTARG* rgvarg;
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

struct EXCEPINFO
{
    // Either wCode or scode carries the error, and the other is 0. The BSTRs are the caller's to
    // free once Invoke has filled them.
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    PVOID pvReserved;
    HRESULT(STDMETHODCALLTYPE* pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

// These are single bits, so a caller may combine them. DISPATCH_METHOD | DISPATCH_PROPERTYGET is
// 0x3, which asks for either a call or a get.
#define DISPATCH_METHOD 0x1
#define DISPATCH_PROPERTYGET 0x2
#define DISPATCH_PROPERTYPUT 0x4
#define DISPATCH_PROPERTYPUTREF 0x8

// Reserved ids are negative. DISPID_VALUE 0 names an object's default member, and
// DISPID_PROPERTYPUT names the value argument of a put.
#define DISPID_UNKNOWN (-1)
#define DISPID_VALUE 0
#define DISPID_PROPERTYPUT (-3)
#define DISPID_NEWENUM (-4)
#define DISPID_EVALUATE (-5)
#define DISPID_CONSTRUCTOR (-6)
#define DISPID_DESTRUCTOR (-7)
#define DISPID_COLLECT (-8)
#define DISPID_BACKCOLOR (-501)
#define DISPID_FORECOLOR (-513)
#define DISPID_FONT (-512)
#define DISPID_ENABLED (-514)

#define DISPID_AMBIENT_BACKCOLOR (-701)
#define DISPID_AMBIENT_DISPLAYNAME (-702)
#define DISPID_AMBIENT_FONT (-703)
#define DISPID_AMBIENT_FORECOLOR (-704)
#define DISPID_AMBIENT_LOCALEID (-705)
#define DISPID_AMBIENT_MESSAGEREFLECT (-706)
#define DISPID_AMBIENT_SCALEUNITS (-707)
#define DISPID_AMBIENT_TEXTALIGN (-708)
#define DISPID_AMBIENT_USERMODE (-709)
#define DISPID_AMBIENT_UIDEAD (-710)
#define DISPID_AMBIENT_SHOWGRABHANDLES (-711)
#define DISPID_AMBIENT_SHOWHATCHING (-712)

#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_SYSTEM_DEFAULT 0x0800

struct IDispatch : IUnknown
{
    STDMETHOD(GetTypeInfoCount)(UINT* count) = 0;
    STDMETHOD(GetTypeInfo)(UINT index, LCID locale, ITypeInfo** info) = 0;
    STDMETHOD(GetIDsOfNames)(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) = 0;
    // argError receives the rgvarg index of the argument that failed to convert. Because of the
    // reverse order, a value of 0 points at the last argument.
    STDMETHOD(Invoke)(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* exception, UINT* argError) = 0;

protected:
    ~IDispatch() = default;
};
STANDIN_UUID(IDispatch, 0x00020400, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
typedef IDispatch* LPDISPATCH;
inline constexpr IID IID_IDispatch = __uuidof(IDispatch);

// Type information.
enum TYPEKIND
{
    TKIND_ENUM = 0,
    TKIND_RECORD,
    TKIND_MODULE,
    TKIND_INTERFACE,
    TKIND_DISPATCH,
    TKIND_COCLASS,
    TKIND_ALIAS,
    TKIND_UNION,
    TKIND_MAX
};
enum INVOKEKIND
{
    // These have the same values as the DISPATCH_ flags, so a FUNCDESC's invkind can be tested
    // against Invoke's flags bit for bit: INVOKE_PROPERTYPUT and DISPATCH_PROPERTYPUT are both 4.
    INVOKE_FUNC = 1,
    INVOKE_PROPERTYGET = 2,
    INVOKE_PROPERTYPUT = 4,
    INVOKE_PROPERTYPUTREF = 8
};
enum FUNCKIND
{
    FUNC_VIRTUAL = 0,
    FUNC_PUREVIRTUAL,
    FUNC_NONVIRTUAL,
    FUNC_STATIC,
    FUNC_DISPATCH
};
enum CALLCONV
{
    CC_FASTCALL = 0,
    CC_CDECL = 1,
    CC_STDCALL = 4
};
enum SYSKIND
{
    SYS_WIN16 = 0,
    SYS_WIN32,
    SYS_MAC,
    SYS_WIN64
};

// Bits for PARAMDESC::wParamFlags. PARAMFLAG_FIN | PARAMFLAG_FOUT, which is 0x3, marks an in-out
// parameter, and PARAMFLAG_FRETVAL marks the parameter that becomes the call's result.
#define PARAMFLAG_NONE 0x0
#define PARAMFLAG_FIN 0x1
#define PARAMFLAG_FOUT 0x2
#define PARAMFLAG_FLCID 0x4
#define PARAMFLAG_FRETVAL 0x8
#define PARAMFLAG_FOPT 0x10
#define PARAMFLAG_FHASDEFAULT 0x20

#define IMPLTYPEFLAG_FDEFAULT 0x1
#define IMPLTYPEFLAG_FSOURCE 0x2
#define IMPLTYPEFLAG_FRESTRICTED 0x4

#define TYPEFLAG_FAPPOBJECT 0x1
#define TYPEFLAG_FCANCREATE 0x2
#define TYPEFLAG_FCONTROL 0x20
#define TYPEFLAG_FDUAL 0x40
#define TYPEFLAG_FOLEAUTOMATION 0x100
#define TYPEFLAG_FDISPATCHABLE 0x1000

struct TYPEDESC
{
    union
    {
        TYPEDESC* lptdesc;
        HREFTYPE hreftype;
    };
    VARTYPE vt;
};
struct PARAMDESC
{
    void* pparamdescex;
    USHORT wParamFlags;
};
struct IDLDESC
{
    ULONG_PTR dwReserved;
    USHORT wIDLFlags;
};
struct ELEMDESC
{
    TYPEDESC tdesc;
    union
    {
        IDLDESC idldesc;
        PARAMDESC paramdesc;
    };
};
struct FUNCDESC
{
    MEMBERID memid;
    SCODE* lprgscode;
    ELEMDESC* lprgelemdescParam;
    FUNCKIND funckind;
    INVOKEKIND invkind;
    CALLCONV callconv;
    SHORT cParams;
    SHORT cParamsOpt;
    SHORT oVft;
    SHORT cScodes;
    ELEMDESC elemdescFunc;
    WORD wFuncFlags;
};
struct TYPEATTR
{
    GUID guid;
    LCID lcid;
    DWORD dwReserved;
    MEMBERID memidConstructor;
    MEMBERID memidDestructor;
    LPOLESTR lpstrSchema;
    ULONG cbSizeInstance;
    TYPEKIND typekind;
    // cFuncs and cImplTypes bound the indices of GetFuncDesc and GetRefTypeOfImplType: with cFuncs
    // 3, the valid indices are 0 to 2.
    WORD cFuncs;
    WORD cVars;
    WORD cImplTypes;
    WORD cbSizeVft;
    WORD cbAlignment;
    WORD wTypeFlags;
    WORD wMajorVerNum;
    WORD wMinorVerNum;
    TYPEDESC tdescAlias;
    IDLDESC idldescType;
};
struct TLIBATTR
{
    GUID guid;
    LCID lcid;
    SYSKIND syskind;
    WORD wMajorVerNum;
    WORD wMinorVerNum;
    WORD wLibFlags;
};
struct VARDESC;

struct ITypeInfo : IUnknown
{
    // Each record that GetTypeAttr, GetFuncDesc and GetVarDesc hands out stays the type's memory.
    // It goes back through ReleaseTypeAttr, ReleaseFuncDesc or ReleaseVarDesc.
    STDMETHOD(GetTypeAttr)(TYPEATTR** attributes) = 0;
    STDMETHOD(GetTypeComp)(IUnknown** comp) = 0;
    STDMETHOD(GetFuncDesc)(UINT index, FUNCDESC** description) = 0;
    STDMETHOD(GetVarDesc)(UINT index, VARDESC** description) = 0;
    // Fills at most maxNames BSTRs, the member name first and then its parameters, and sets count
    // to how many were written. Each name is the caller's to free.
    STDMETHOD(GetNames)(MEMBERID id, BSTR* names, UINT maxNames, UINT* count) = 0;
    // A coclass's interfaces are reached in two steps. This call gives an HREFTYPE for an index
    // below cImplTypes, and GetRefTypeInfo turns that into an ITypeInfo.
    STDMETHOD(GetRefTypeOfImplType)(UINT index, HREFTYPE* type) = 0;
    STDMETHOD(GetImplTypeFlags)(UINT index, INT* flags) = 0;
    STDMETHOD(GetIDsOfNames)(LPOLESTR* names, UINT count, MEMBERID* ids) = 0;
    STDMETHOD(Invoke)(PVOID instance, MEMBERID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* exception, UINT* argError) = 0;
    STDMETHOD(GetDocumentation)(MEMBERID id, BSTR* name, BSTR* docString, DWORD* helpContext,
                                BSTR* helpFile) = 0;
    STDMETHOD(GetDllEntry)(MEMBERID id, INVOKEKIND kind, BSTR* dllName, BSTR* name, WORD* ordinal) = 0;
    STDMETHOD(GetRefTypeInfo)(HREFTYPE type, ITypeInfo** info) = 0;
    STDMETHOD(AddressOfMember)(MEMBERID id, INVOKEKIND kind, PVOID* address) = 0;
    STDMETHOD(CreateInstance)(IUnknown* outer, REFIID iid, PVOID* object) = 0;
    STDMETHOD(GetMops)(MEMBERID id, BSTR* mops) = 0;
    STDMETHOD(GetContainingTypeLib)(ITypeLib** library, UINT* index) = 0;
    STDMETHOD_(void, ReleaseTypeAttr)(TYPEATTR* attributes) = 0;
    STDMETHOD_(void, ReleaseFuncDesc)(FUNCDESC* description) = 0;
    STDMETHOD_(void, ReleaseVarDesc)(VARDESC* description) = 0;

protected:
    ~ITypeInfo() = default;
};
STANDIN_UUID(ITypeInfo, 0x00020401, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

struct ITypeLib : IUnknown
{
    // Returns the count itself, not an HRESULT. GetTypeInfo and GetTypeInfoType take indices 0 to
    // count - 1.
    STDMETHOD_(UINT, GetTypeInfoCount)() = 0;
    STDMETHOD(GetTypeInfo)(UINT index, ITypeInfo** info) = 0;
    STDMETHOD(GetTypeInfoType)(UINT index, TYPEKIND* kind) = 0;
    STDMETHOD(GetTypeInfoOfGuid)(REFGUID guid, ITypeInfo** info) = 0;
    STDMETHOD(GetLibAttr)(TLIBATTR** attributes) = 0;
    STDMETHOD(GetTypeComp)(IUnknown** comp) = 0;
    STDMETHOD(GetDocumentation)(INT index, BSTR* name, BSTR* docString, DWORD* helpContext, BSTR* helpFile) = 0;
    STDMETHOD(IsName)(LPOLESTR name, ULONG hash, BOOL* found) = 0;
    // found works both ways: on entry it holds the room in infos and ids, and on return it holds
    // how many matches were written.
    STDMETHOD(FindName)(LPOLESTR name, ULONG hash, ITypeInfo** infos, MEMBERID* ids, USHORT* found) = 0;
    STDMETHOD_(void, ReleaseTLibAttr)(TLIBATTR* attributes) = 0;

protected:
    ~ITypeLib() = default;
};
STANDIN_UUID(ITypeLib, 0x00020402, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
