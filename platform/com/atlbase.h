#pragma once

// The base of the active template library for this system's servers and
// controls: smart pointers and strings, the module with its object map and
// lock count, and the registrar that runs a module's REGISTRY scripts.
//
// Registrar scripts: a root key (HKCR, HKCU or their long names) and, in
// braces, keys: a name (bare or 'quoted'), an optional "= s 'text'" or
// "= d 'number'" default value, and an optional block in braces of subkeys
// and values ("val Name = s 'text'"). "ForceRemove" before a key deletes it
// whole before registering and when unregistering; "NoRemove" keeps it when
// unregistering; any other key is removed once nothing is left in it.
// %MODULE% stands for the module's path, %NAME% for a replacement given to
// the call, %% for a percent sign. A script whose braces do not balance, or
// that is otherwise malformed, is refused before any key is written.

#include "objbase.h"
#include "ocidl.h"
#include "oleauto.h"

#include "winbase.h"

#include <deque>
#include <string>
#include <utility>

struct _ATL_REGMAP_ENTRY
{
    LPCOLESTR szKey;
    LPCOLESTR szData;
};

// Runs a script: register or unregister. Replacements end with a null key.
HRESULT StandInRegistrarRun(const char* script, size_t length, BOOL doRegister, const char* modulePath,
                            const _ATL_REGMAP_ENTRY* replacements);

// Parses a script without running it: S_OK, or E_INVALIDARG for a script
// the registrar would refuse.
HRESULT StandInRegistrarCheck(const char* script, size_t length, const _ATL_REGMAP_ENTRY* replacements);

// ---- The module ----

typedef HRESULT(_ATL_CREATORFUNC)(void* pv, REFIID iid, LPVOID* object);

struct _ATL_OBJMAP_ENTRY
{
    const CLSID* pclsid;
    HRESULT (*pfnUpdateRegistry)(BOOL doRegister);
    _ATL_CREATORFUNC* pfnGetClassObject; // makes the class factory, given pfnCreateInstance
    _ATL_CREATORFUNC* pfnCreateInstance; // makes an object
};

#define BEGIN_OBJECT_MAP(x) static _ATL_OBJMAP_ENTRY x[] = {
#define OBJECT_ENTRY(clsid, class)                                                                             \
    {&clsid, &class ::UpdateRegistry, &class ::_ClassFactoryCreatorClass::CreateInstance,                      \
     &class ::_CreatorClass::CreateInstance},
#define END_OBJECT_MAP()                                                                                       \
    {                                                                                                          \
        nullptr, nullptr, nullptr, nullptr                                                                     \
    }                                                                                                          \
    }                                                                                                          \
    ;

class CComModule
{
public:
    HRESULT Init(_ATL_OBJMAP_ENTRY* objectMap, HINSTANCE instance, const GUID* libid = nullptr);
    void Term();

    LONG Lock() { return ++m_nLockCnt; }
    LONG Unlock() { return --m_nLockCnt; }
    LONG GetLockCount() const { return m_nLockCnt; }

    HINSTANCE GetModuleInstance() const { return m_hInst; }
    HINSTANCE GetResourceInstance() const { return m_hInst; }
    HINSTANCE GetTypeLibInstance() const { return m_hInst; }

    // A class factory for a class of the object map.
    HRESULT GetClassObject(REFCLSID clsid, REFIID iid, LPVOID* object);

    // Every class's script (or one class's), and the type library when asked.
    HRESULT RegisterServer(BOOL registerTypeLib = FALSE, const CLSID* clsid = nullptr);
    // Every class's script; the type library stays registered unless asked.
    HRESULT UnregisterServer(const CLSID* clsid = nullptr);
    HRESULT UnregisterServer(BOOL unregisterTypeLib, const CLSID* clsid = nullptr);
    HRESULT RegisterTypeLib();
    HRESULT UnRegisterTypeLib();

    // Runs the module's REGISTRY resource of that number.
    HRESULT UpdateRegistryFromResource(UINT resource, BOOL doRegister, _ATL_REGMAP_ENTRY* replacements = nullptr);
    HRESULT UpdateRegistryFromResourceS(UINT resource, BOOL doRegister,
                                        _ATL_REGMAP_ENTRY* replacements = nullptr)
    {
        return UpdateRegistryFromResource(resource, doRegister, replacements);
    }

    HINSTANCE m_hInst = nullptr;
    _ATL_OBJMAP_ENTRY* m_pObjMap = nullptr;
    const GUID* m_plibid = nullptr;
    LONG m_nLockCnt = 0;
};

// Each server defines its one module.
extern CComModule _Module;

#define DECLARE_REGISTRY_RESOURCEID(x)                                                                         \
    static HRESULT UpdateRegistry(BOOL doRegister) { return _Module.UpdateRegistryFromResource(x, doRegister); }
#define DECLARE_NO_REGISTRY()                                                                                  \
    static HRESULT UpdateRegistry(BOOL) { return S_OK; }

// ---- Smart pointers and strings ----

template <class T>
class CComPtr
{
public:
    CComPtr() = default;
    CComPtr(T* p) : p(p)
    {
        if (p != nullptr)
        {
            p->AddRef();
        }
    }
    CComPtr(const CComPtr& other) : CComPtr(other.p) {}
    CComPtr(CComPtr&& other) noexcept : p(std::exchange(other.p, nullptr)) {}
    ~CComPtr() { Release(); }
    CComPtr& operator=(T* other)
    {
        if (other != nullptr)
        {
            other->AddRef();
        }
        Release();
        p = other;
        return *this;
    }
    CComPtr& operator=(const CComPtr& other) { return *this = other.p; }
    CComPtr& operator=(CComPtr&& other) noexcept
    {
        if (this != &other)
        {
            Release();
            p = std::exchange(other.p, nullptr);
        }
        return *this;
    }

    void Release()
    {
        if (T* old = std::exchange(p, nullptr))
        {
            old->Release();
        }
    }
    T* Detach() { return std::exchange(p, nullptr); }
    void Attach(T* other)
    {
        Release();
        p = other;
    }
    operator T*() const { return p; }
    T* operator->() const { return p; }
    T** operator&() { return &p; }
    bool operator!() const { return p == nullptr; }
    template <class Q>
    HRESULT QueryInterface(Q** object) const
    {
        return p == nullptr ? E_POINTER : p->QueryInterface(__uuidof(Q), reinterpret_cast<void**>(object));
    }
    HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL)
    {
        Release();
        return ::CoCreateInstance(clsid, outer, context, __uuidof(T), reinterpret_cast<void**>(&p));
    }

    T* p = nullptr;
};

class CComBSTR
{
public:
    CComBSTR() = default;
    CComBSTR(LPCOLESTR text) : m_str(SysAllocString(text)) {}
    CComBSTR(int length, LPCOLESTR text) : m_str(SysAllocStringLen(text, static_cast<UINT>(length))) {}
    CComBSTR(LPCSTR text);
    CComBSTR(const CComBSTR& other) : m_str(other.Copy()) {}
    CComBSTR& operator=(const CComBSTR& other)
    {
        if (this != &other)
        {
            BSTR copy = other.Copy();
            Empty();
            m_str = copy;
        }
        return *this;
    }
    ~CComBSTR() { Empty(); }

    unsigned int Length() const { return SysStringLen(m_str); }
    BSTR Copy() const { return m_str == nullptr ? nullptr : SysAllocStringLen(m_str, SysStringLen(m_str)); }
    void Empty()
    {
        SysFreeString(m_str);
        m_str = nullptr;
    }
    BSTR Detach() { return std::exchange(m_str, nullptr); }
    void Attach(BSTR text)
    {
        Empty();
        m_str = text;
    }
    HRESULT CopyTo(BSTR* result) const
    {
        if (result == nullptr)
        {
            return E_POINTER;
        }
        *result = Copy();
        return (*result == nullptr && m_str != nullptr) ? E_OUTOFMEMORY : S_OK;
    }
    operator BSTR() const { return m_str; }
    BSTR* operator&() { return &m_str; }
    bool operator!() const { return m_str == nullptr; }

    BSTR m_str = nullptr;
};

class CComVariant : public VARIANT
{
public:
    CComVariant() { VariantInit(this); }
    CComVariant(const VARIANT& other)
    {
        VariantInit(this);
        VariantCopy(this, &other);
    }
    CComVariant(const CComVariant& other) : CComVariant(static_cast<const VARIANT&>(other)) {}
    CComVariant(LONG value)
    {
        VariantInit(this);
        vt = VT_I4;
        lVal = value;
    }
    CComVariant(double value)
    {
        VariantInit(this);
        vt = VT_R8;
        dblVal = value;
    }
    CComVariant(LPCOLESTR text)
    {
        VariantInit(this);
        vt = VT_BSTR;
        bstrVal = SysAllocString(text);
    }
    CComVariant(IDispatch* object)
    {
        VariantInit(this);
        vt = VT_DISPATCH;
        pdispVal = object;
        if (object != nullptr)
        {
            object->AddRef();
        }
    }
    CComVariant& operator=(const CComVariant& other)
    {
        VariantCopy(this, &other);
        return *this;
    }
    ~CComVariant() { VariantClear(this); }

    HRESULT Clear() { return VariantClear(this); }
    HRESULT Copy(const VARIANT* source) { return VariantCopy(this, source); }
    HRESULT ChangeType(VARTYPE type, const VARIANT* source = nullptr)
    {
        return VariantChangeType(this, source != nullptr ? source : this, 0, type);
    }
    HRESULT Detach(VARIANT* destination)
    {
        if (destination == nullptr)
        {
            return E_POINTER;
        }
        VariantClear(destination);
        *destination = *this;
        VariantInit(this);
        return S_OK;
    }
};

template <class T>
class CComQIPtr : public CComPtr<T>
{
public:
    CComQIPtr() = default;
    CComQIPtr(T* p) : CComPtr<T>(p) {}
    CComQIPtr(IUnknown* unknown)
    {
        if (unknown != nullptr)
        {
            unknown->QueryInterface(__uuidof(T), reinterpret_cast<void**>(&this->p));
        }
    }
};

// The string conversions of a function: USES_CONVERSION once, then
// OLE2A, A2OLE and their siblings between UTF-16 and the system code page.
// Each result lives until the function returns; null gives null.
class StandInConversions
{
public:
    LPSTR Narrow(LPCOLESTR text);
    LPOLESTR Wide(LPCSTR text);
    BSTR Bstr(LPCSTR text);

private:
    std::deque<std::string> m_narrow;
    std::deque<std::u16string> m_wide;
};

#define USES_CONVERSION StandInConversions _standInConversions
#define OLE2A(text) _standInConversions.Narrow(text)
#define W2A(text) _standInConversions.Narrow(text)
#define OLE2T(text) _standInConversions.Narrow(text)
#define OLE2CA(text) static_cast<LPCSTR>(_standInConversions.Narrow(text))
#define A2OLE(text) _standInConversions.Wide(text)
#define A2W(text) _standInConversions.Wide(text)
#define T2OLE(text) _standInConversions.Wide(text)
#define A2COLE(text) static_cast<LPCOLESTR>(_standInConversions.Wide(text))
#define A2BSTR(text) _standInConversions.Bstr(text)
#define T2BSTR(text) _standInConversions.Bstr(text)
