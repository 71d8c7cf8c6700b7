// An in-process server for the COM tests, written as the control is: an ATL
// object with a dual interface described by its type library, an event
// source, a registrar script and the four exports.

#include "test_server.h"

#include "atlcom.h"
#include "standin_resource.h"

#include <algorithm>
#include <string>

CComModule _Module;

namespace
{

// ---- Type library ----

const StandInMemberInfo kCalcMembers[] = {
    StandInMember<&ITestCalc::Add>(kDispidAdd, "Add", INVOKE_FUNC, "adds two numbers",
                                   {{"a"}, {"b"}, {"sum", PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}}),
    StandInMember<&ITestCalc::get_Name>(kDispidName, "Name", INVOKE_PROPERTYGET, "property Name",
                                        {{"name", PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}}),
    StandInMember<&ITestCalc::put_Name>(kDispidName, "Name", INVOKE_PROPERTYPUT, "property Name", {{"name"}}),
    StandInMember<&ITestCalc::Twice>(kDispidTwice, "Twice", INVOKE_FUNC, "doubles in place",
                                     {{"value", PARAMFLAG_FIN | PARAMFLAG_FOUT}}),
    StandInMember<&ITestCalc::Decorate>(kDispidDecorate, "Decorate", INVOKE_FUNC, "brackets in place",
                                        {{"text", PARAMFLAG_FIN | PARAMFLAG_FOUT}}),
    StandInMember<&ITestCalc::Check>(kDispidCheck, "Check", INVOKE_FUNC, "S_FALSE for 0", {{"value"}}),
    StandInMember<&ITestCalc::Scale>(kDispidScale, "Scale", INVOKE_FUNC, "rounds ten times the factor",
                                     {{"factor", PARAMFLAG_FIN}, {"scaled", PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}}),
    StandInMember<&ITestCalc::Raise>(kDispidRaise, "Raise", INVOKE_FUNC, "fires Changed",
                                     {{"name"}, {"cancelled", PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}}),
    StandInMember<&ITestCalc::get_Count>(kDispidCount, "Count", INVOKE_PROPERTYGET, "calls so far",
                                         {{"count", PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}}),
    StandInMember<&ITestCalc::Hello>(kDispidHello, "Hello", INVOKE_FUNC, "a greeting",
                                     {{"greeting", PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}}),
};
const StandInMemberInfo kEventMembers[] = {
    StandInEvent(kDispidChanged, "Changed", "the name changed",
                 {{"name", PARAMFLAG_FIN, VT_BSTR}, {"cancel", PARAMFLAG_FIN | PARAMFLAG_FOUT, VT_BYREF | VT_I4}}),
};
const StandInTypeData kCalcType{&IID_ITestCalc, "ITestCalc", TKIND_DISPATCH, TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE,
                                "test interface", kCalcMembers, std::size(kCalcMembers), nullptr, nullptr};
const StandInTypeData kEventType{&DIID__ITestEvents, "_ITestEvents", TKIND_DISPATCH, TYPEFLAG_FDISPATCHABLE,
                                 "test events", kEventMembers, std::size(kEventMembers), nullptr, nullptr};
const StandInTypeData kObjectType{&CLSID_TestObject, "TestObject", TKIND_COCLASS, TYPEFLAG_FCANCREATE,
                                  "test object", nullptr, 0, &kCalcType, &kEventType};
const StandInTypeData* const kTypes[] = {&kCalcType, &kEventType, &kObjectType};
const StandInTypeLibraryData kLibrary{&LIBID_TestServerLib, "TestServerLib", 1, 0, "test server library",
                                      kTypes, std::size(kTypes)};

const char kScript[] = R"(HKCR
{
    Keplan.TestObject.1 = s 'TestObject Class'
    {
        CLSID = s '{6F0A1C22-3B4D-4E5F-8192-A3B4C5D6E703}'
    }
    Keplan.TestObject = s 'TestObject Class'
    {
        CLSID = s '{6F0A1C22-3B4D-4E5F-8192-A3B4C5D6E703}'
        CurVer = s 'Keplan.TestObject.1'
    }
    NoRemove CLSID
    {
        ForceRemove {6F0A1C22-3B4D-4E5F-8192-A3B4C5D6E703} = s 'TestObject Class'
        {
            ProgID = s 'Keplan.TestObject.1'
            VersionIndependentProgID = s 'Keplan.TestObject'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
            'MiscStatus' = s '0'
            {
                '1' = s '131473'
            }
            'TypeLib' = s '{6F0A1C22-3B4D-4E5F-8192-A3B4C5D6E704}'
        }
    }
})";

} // namespace

// ---- The object ----

class CTestObject;

template <class T>
class CProxy_ITestEvents : public IConnectionPointImpl<T, &DIID__ITestEvents>
{
public:
    void FireChanged(BSTR name, LONG* cancel)
    {
        VARIANT arguments[2];
        VariantInit(&arguments[0]);
        VariantInit(&arguments[1]);
        arguments[1].vt = VT_BSTR;
        arguments[1].bstrVal = name;
        arguments[0].vt = VT_BYREF | VT_I4;
        arguments[0].plVal = cancel;
        this->FireEvent(kDispidChanged, arguments, 2);
    }
};

class CTestObject : public CComObjectRootEx<CComSingleThreadModel>,
                    public CComCoClass<CTestObject, &CLSID_TestObject>,
                    public IDispatchImpl<ITestCalc, &IID_ITestCalc, &LIBID_TestServerLib>,
                    public IConnectionPointContainerImpl<CTestObject>,
                    public CProxy_ITestEvents<CTestObject>,
                    public IProvideClassInfo2Impl<&CLSID_TestObject, &DIID__ITestEvents, &LIBID_TestServerLib>
{
public:
    DECLARE_REGISTRY_RESOURCEID(101)

    BEGIN_COM_MAP(CTestObject)
    COM_INTERFACE_ENTRY(ITestCalc)
    COM_INTERFACE_ENTRY2(IDispatch, ITestCalc)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    COM_INTERFACE_ENTRY(IProvideClassInfo2)
    COM_INTERFACE_ENTRY(IProvideClassInfo)
    END_COM_MAP()

    BEGIN_CONNECTION_POINT_MAP(CTestObject)
    CONNECTION_POINT_ENTRY(DIID__ITestEvents)
    END_CONNECTION_POINT_MAP()

    ~CTestObject() { SysFreeString(m_name); }

    STDMETHOD(Add)(LONG a, LONG b, LONG* sum) override
    {
        ++m_count;
        if (sum == nullptr)
        {
            return E_POINTER;
        }
        *sum = a + b;
        return S_OK;
    }
    STDMETHOD(get_Name)(BSTR* name) override
    {
        ++m_count;
        if (name == nullptr)
        {
            return E_POINTER;
        }
        *name = m_name == nullptr ? SysAllocString(u"") : SysAllocStringLen(m_name, SysStringLen(m_name));
        return S_OK;
    }
    STDMETHOD(put_Name)(BSTR name) override
    {
        ++m_count;
        SysFreeString(m_name);
        m_name = SysAllocStringLen(name, SysStringLen(name));
        return S_OK;
    }
    STDMETHOD(Twice)(LONG* value) override
    {
        ++m_count;
        if (value == nullptr)
        {
            return E_POINTER;
        }
        *value *= 2;
        return S_OK;
    }
    STDMETHOD(Decorate)(BSTR* text) override
    {
        ++m_count;
        if (text == nullptr)
        {
            return E_POINTER;
        }
        const UINT length = SysStringLen(*text);
        std::u16string decorated(length + 2, u'[');
        std::copy(*text, *text + length, decorated.begin() + 1);
        decorated.back() = u']';
        SysFreeString(*text);
        *text = SysAllocStringLen(decorated.data(), static_cast<UINT>(decorated.size()));
        return S_OK;
    }
    STDMETHOD(Check)(LONG value) override
    {
        ++m_count;
        return value == 0 ? S_FALSE : S_OK;
    }
    STDMETHOD(Scale)(DOUBLE* factor, LONG* scaled) override
    {
        ++m_count;
        if (factor == nullptr || scaled == nullptr)
        {
            return E_POINTER;
        }
        *scaled = static_cast<LONG>(*factor * 10);
        return S_OK;
    }
    STDMETHOD(Raise)(BSTR name, LONG* cancelled) override
    {
        ++m_count;
        LONG cancel = 0;
        FireChanged(name, &cancel);
        if (cancelled != nullptr)
        {
            *cancelled = cancel;
        }
        return S_OK;
    }
    STDMETHOD(get_Count)(LONG* count) override
    {
        if (count == nullptr)
        {
            return E_POINTER;
        }
        *count = m_count;
        return S_OK;
    }
    STDMETHOD(Hello)(BSTR* greeting) override
    {
        ++m_count;
        if (greeting == nullptr)
        {
            return E_POINTER;
        }
        *greeting = SysAllocString(u"hello");
        return S_OK;
    }

private:
    BSTR m_name = nullptr;
    LONG m_count = 0;
};

BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_TestObject, CTestObject)
END_OBJECT_MAP()

namespace
{

struct Registration
{
    Registration()
    {
        HMODULE module = StandInCurrentModule();
        _Module.Init(ObjectMap, module, &LIBID_TestServerLib);
        StandInAddResource(module, "REGISTRY", MAKEINTRESOURCEA(101), kScript, sizeof kScript - 1);
        StandInAddTypeLibrary(module, &kLibrary);
    }
    ~Registration() { _Module.Term(); }
} g_registration;

} // namespace

extern "C" HRESULT DllCanUnloadNow()
{
    return _Module.GetLockCount() == 0 ? S_OK : S_FALSE;
}

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* object)
{
    return _Module.GetClassObject(clsid, iid, object);
}

extern "C" HRESULT DllRegisterServer()
{
    return _Module.RegisterServer(TRUE);
}

extern "C" HRESULT DllUnregisterServer()
{
    return _Module.UnregisterServer();
}
