// A server library in a temporary registry: activation, late binding as
// scripts call, type information, aggregation, events and unloading.

#include "com_test_support.h"
#include "objbase.h"
#include "ocidl.h"
#include "oleauto.h"
#include "standin_com.h"
#include "test_server.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using comtest::Ascii;
using comtest::ClassesRootString;
using comtest::U16;

namespace
{

// Each test runs with COM initialised and the test server registered. SetUp loads the library only
// long enough to call its DllRegisterServer. TearDown checks that no server library is still
// loaded, so every test must release all it holds and call CoFreeUnusedLibraries before it ends.
class Server : public testing::Test
{
protected:
    void SetUp() override
    {
        // S_OK is required rather than S_FALSE, so no earlier test may leave COM initialised.
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        HMODULE module = LoadLibraryA(TEST_SERVER_PATH);
        ASSERT_NE(module, nullptr);
        auto registerServer = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllRegisterServer"));
        ASSERT_NE(registerServer, nullptr);
        ASSERT_EQ(registerServer(), S_OK);
        FreeLibrary(module);
    }
    void TearDown() override
    {
        CoUninitialize();
        EXPECT_EQ(StandInLoadedServerCount(), 0u) << "the server unloads once nothing holds it";
    }

    // A failed creation records a non-fatal failure and returns nullptr. Callers therefore assert
    // on the pointer before using it.
    static IDispatch* Create()
    {
        IDispatch* object = nullptr;
        EXPECT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                   reinterpret_cast<void**>(&object)),
                  S_OK);
        return object;
    }

    // Members are constructed before SetUp runs, so the scratch registry is in place when SetUp
    // writes the server's registration.
    comtest::ScratchRegistry m_registry;
};

TEST_F(Server, RegisteredByItsScript)
{
    // The test object's CLSID key. The type library path shows that registration records the same
    // library file for the type library as for the server.
    const std::string key = "CLSID\\{6F0A1C22-3B4D-4E5F-8192-A3B4C5D6E703}";
    EXPECT_EQ(ClassesRootString(key + "\\InprocServer32"), TEST_SERVER_PATH);
    EXPECT_EQ(ClassesRootString("TypeLib\\{6F0A1C22-3B4D-4E5F-8192-A3B4C5D6E704}\\1.0\\0\\win32"), TEST_SERVER_PATH);
    DWORD status = 0;
    EXPECT_EQ(OleRegGetMiscStatus(CLSID_TestObject, DVASPECT_CONTENT, &status), S_OK);
    // This is the same value the library test reads back from a MiscStatus subkey, here written by
    // the server's own registration.
    EXPECT_EQ(status, 131473u);
}

TEST_F(Server, MadeByClsidAndProgId)
{
    // The object is resolved by its CLSID text, by its ProgID, and by its versioned ProgID in
    // lowercase. All three must reach CLSID_TestObject.
    for (const char* name : {"{6F0A1C22-3B4D-4E5F-8192-A3B4C5D6E703}", "Keplan.TestObject", "keplan.testobject.1"})
    {
        SCOPED_TRACE(name);
        CLSID clsid{};
        const std::u16string text = U16(name);
        ASSERT_EQ(CLSIDFromString(text.c_str(), &clsid), S_OK);
        EXPECT_EQ(clsid, CLSID_TestObject);
        IUnknown* object = nullptr;
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&object)), S_OK);
        // A return of 0 shows that the created object held exactly one reference, the one returned
        // here.
        EXPECT_EQ(object->Release(), 0u);
    }
    CoFreeUnusedLibraries();
}

// One argument as a script gives it.
struct ScriptArg
{
    // Fills a VARIANT that Invoke has already initialised. Whatever it allocates is freed by
    // VariantClear after the call.
    std::function<void(VARIANT*)> make;
};
ScriptArg Long(LONG value)
{
    return {[value](VARIANT* v) {
        v->vt = VT_I4;
        v->lVal = value;
    }};
}
ScriptArg Double(double value)
{
    return {[value](VARIANT* v) {
        v->vt = VT_R8;
        v->dblVal = value;
    }};
}
// Only the pointer is captured, so the text must outlive the call. The BSTR is allocated afresh
// each time make runs.
ScriptArg String(const char16_t* text)
{
    return {[text](VARIANT* v) {
        v->vt = VT_BSTR;
        v->bstrVal = SysAllocString(text);
    }};
}

// One late-bound call and the result it must give, as a row of the dispatch table.
struct Call
{
    const char* what;
    const char* name; // null: call the DISPID below
    DISPID id;
    WORD flags;
    std::vector<ScriptArg> args; // in the script's order
    bool named;                  // the last argument is DISPID_PROPERTYPUT
    HRESULT result;
    std::string value; // the result as text
    // 0xFFFF matches the value the loop preloads. Rows that keep this default therefore expect the
    // object not to write an argument index.
    UINT argError = 0xFFFF;
};

// VT_EMPTY gives "", VT_I4 gives decimal text and VT_BSTR gives quoted text. Any other type
// appears only by its number, so a double result would show as "vt 5".
std::string Describe(const VARIANT& value)
{
    switch (value.vt)
    {
    case VT_EMPTY:
        return "";
    case VT_I4:
        return std::to_string(value.lVal);
    case VT_BSTR:
        return "'" + Ascii(value.bstrVal) + "'";
    default:
        return "vt " + std::to_string(value.vt);
    }
}

// A name is resolved through GetIDsOfNames first, and a failed lookup is returned without
// invoking, which is how the unknown-name row gets DISP_E_UNKNOWNNAME. IDispatch expects arguments
// last to first, so script argument i goes to slot size-1-i. For Add(2, 3), slot 0 holds 3 and
// slot 1 holds 2. A named put passes DISPID_PROPERTYPUT as its single named argument.
HRESULT Invoke(IDispatch* object, const Call& call, VARIANT* result, UINT* argError)
{
    DISPID id = call.id;
    if (call.name != nullptr)
    {
        std::u16string name = U16(call.name);
        LPOLESTR names[] = {name.data()};
        const HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        if (FAILED(hr))
        {
            return hr;
        }
    }
    std::vector<VARIANT> args(call.args.size());
    for (size_t i = 0; i < call.args.size(); ++i)
    {
        VariantInit(&args[args.size() - 1 - i]);
        call.args[i].make(&args[args.size() - 1 - i]);
    }
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{args.data(), call.named ? &put : nullptr, static_cast<UINT>(args.size()), call.named ? 1u : 0u};
    const HRESULT hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, call.flags, &params, result, nullptr, argError);
    // Every argument is cleared after the call, which frees the BSTRs that String allocated.
    for (VARIANT& arg : args)
    {
        VariantClear(&arg);
    }
    return hr;
}

TEST_F(Server, CalledAsScriptsCall)
{
    // The last row points a BSTR at foreign + 2, so the string was never made by SysAllocString.
    OLECHAR foreign[] = {0, 0, u'x', 0};
    const Call calls[] = {
        {"method", "Add", 0, DISPATCH_METHOD, {Long(2), Long(3)}, false, S_OK, "5"},
        {"any-case name, script-typed arguments", "aDD", 0, DISPATCH_METHOD, {String(u"2"), Double(3.5)}, false,
         S_OK, "6"},
        {"put", "Name", 0, DISPATCH_PROPERTYPUT, {String(u"drawing")}, true, S_OK, ""},
        {"get", "name", 0, DISPATCH_PROPERTYGET, {}, false, S_OK, "'drawing'"},
        {"get asked as a method too", "NAME", 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, false, S_OK,
         "'drawing'"},
        {"put of a number", "Name", 0, DISPATCH_PROPERTYPUT, {Long(0)}, true, S_OK, ""},
        {"\"0\" as text", "Name", 0, DISPATCH_PROPERTYGET, {}, false, S_OK, "'0'"},
        {"S_FALSE passes", "Check", 0, DISPATCH_METHOD, {Long(0)}, false, S_FALSE, ""},
        {"an [in] pointer takes a value", "Scale", 0, DISPATCH_METHOD, {Double(2.5)}, false, S_OK, "25"},
        {"a string result", "Hello", 0, DISPATCH_METHOD, {}, false, S_OK, "'hello'"},
        {"too few arguments", "Add", 0, DISPATCH_METHOD, {Long(1)}, false, DISP_E_BADPARAMCOUNT, ""},
        {"too many arguments", "Hello", 0, DISPATCH_METHOD, {Long(1)}, false, DISP_E_BADPARAMCOUNT, ""},
        {"unknown name", "Subtract", 0, DISPATCH_METHOD, {}, false, DISP_E_UNKNOWNNAME, ""},
        {"unknown DISPID", nullptr, 77, DISPATCH_METHOD, {}, false, DISP_E_MEMBERNOTFOUND, ""},
        {"put of a method", "Add", 0, DISPATCH_PROPERTYPUT, {Long(1)}, true, DISP_E_MEMBERNOTFOUND, ""},
        {"put without its named argument", "Name", 0, DISPATCH_PROPERTYPUT, {String(u"x")}, false,
         DISP_E_PARAMNOTFOUND, "", 0},
        {"text that is no number", "Add", 0, DISPATCH_METHOD, {String(u"abc"), Long(1)}, false, DISP_E_TYPEMISMATCH,
         "", 1},
        {"a number too large", "Add", 0, DISPATCH_METHOD, {Long(1), Double(1e20)}, false, DISP_E_OVERFLOW, "", 0},
        {"null for a number", "Add", 0, DISPATCH_METHOD,
         {Long(1), ScriptArg{[](VARIANT* v) { v->vt = VT_NULL; }}}, false, DISP_E_TYPEMISMATCH, "", 0},
        {"a string not made by the allocator", "Name", 0, DISPATCH_PROPERTYPUT,
         {ScriptArg{[&foreign](VARIANT* v) {
             // The pointer is static so it stays valid after make returns. VariantClear on a
             // by-reference VARIANT does not free the referenced string, so foreign never reaches
             // SysFreeString.
             v->vt = VT_BYREF | VT_BSTR;
             static BSTR text;
             text = foreign + 2;
             v->pbstrVal = &text;
         }}},
         true, E_INVALIDARG, "", 0},
    };
    IDispatch* object = Create();
    ASSERT_NE(object, nullptr);
    // The live-string count is taken after creation. The only string expected to survive the loop
    // is the Name the object keeps, which its final Release frees.
    const size_t live = StandInLiveBstrCount();
    for (const Call& call : calls)
    {
        SCOPED_TRACE(call.what);
        comtest::Variant result;
        UINT argError = 0xFFFF;
        EXPECT_EQ(Invoke(object, call, &result, &argError), call.result);
        EXPECT_EQ(Describe(result), call.value);
        EXPECT_EQ(argError, call.argError);
    }
    // The name the object keeps is its one live string left.
    EXPECT_EQ(StandInLiveBstrCount(), live + 1);
    object->Release();
    EXPECT_EQ(StandInLiveBstrCount(), live);
    CoFreeUnusedLibraries();
}

TEST_F(Server, ByReferenceArgumentsAreWrittenBack)
{
    IDispatch* object = Create();
    ASSERT_NE(object, nullptr);
    // "decorate" is given in lowercase and still resolves, because names match without regard to
    // case.
    DISPID twice = 0;
    DISPID decorate = 0;
    std::u16string twiceName = u"Twice";
    std::u16string decorateName = u"decorate";
    LPOLESTR names[] = {twiceName.data()};
    ASSERT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, 0, &twice), S_OK);
    names[0] = decorateName.data();
    ASSERT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, 0, &decorate), S_OK);

    // A long by reference.
    LONG number = 21;
    // The same params structure is reused for every call below; only the VARIANT's type and
    // pointer change between calls.
    VARIANT arg;
    arg.vt = VT_BYREF | VT_I4;
    arg.plVal = &number;
    DISPPARAMS params{&arg, nullptr, 1, 0};
    EXPECT_EQ(object->Invoke(twice, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(number, 42);

    // A VARIANT by reference holding text, as a script variable does.
    comtest::Variant variable;
    // Twice reads the text "8" as 8 and doubles it. It then writes VT_I4 16 back into the caller's
    // variable, which changes the variable's type.
    variable.vt = VT_BSTR;
    variable.bstrVal = SysAllocString(u"8");
    arg.vt = VT_BYREF | VT_VARIANT;
    arg.pvarVal = &variable;
    EXPECT_EQ(object->Invoke(twice, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(variable.vt, VT_I4);
    EXPECT_EQ(variable.lVal, 16);

    // A double by reference: converted in and back.
    double real = 2.0;
    arg.vt = VT_BYREF | VT_R8;
    arg.pdblVal = &real;
    EXPECT_EQ(object->Invoke(twice, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(real, 4.0);

    // A BSTR by reference: replaced by the callee, the caller frees the new one.
    const size_t live = StandInLiveBstrCount();
    BSTR text = SysAllocString(u"x");
    arg.vt = VT_BYREF | VT_BSTR;
    arg.pbstrVal = &text;
    EXPECT_EQ(object->Invoke(decorate, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(Ascii(text), "[x]");
    SysFreeString(text);
    EXPECT_EQ(StandInLiveBstrCount(), live);

    // A damaged BSTR by reference is refused with its index.
    text = SysAllocString(u"abc");
    // Writing over the terminator at index 3 damages the string. Invoke refuses it with
    // E_INVALIDARG and argument index 0, and the terminator is restored before the string is
    // freed.
    text[3] = u'!';
    UINT argError = 9;
    EXPECT_EQ(object->Invoke(decorate, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, &argError),
              E_INVALIDARG);
    EXPECT_EQ(argError, 0u);
    text[3] = 0;
    SysFreeString(text);

    object->Release();
    CoFreeUnusedLibraries();
}

TEST_F(Server, LateAndEarlyBindingReachOneMember)
{
    ITestCalc* calc = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCalc,
                               reinterpret_cast<void**>(&calc)),
              S_OK);
    LONG sum = 0;
    // The early-bound Add raises the count that the Count property reports.
    EXPECT_EQ(calc->Add(1, 2, &sum), S_OK);
    comtest::Variant result;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    EXPECT_EQ(calc->Invoke(kDispidCount, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(result.lVal, 1) << "the early call counted";
    // The arguments are set directly in rgvarg order; because both are 4 and 5, their order does
    // not change the sum.
    VARIANT args[2];
    args[0].vt = VT_I4;
    args[0].lVal = 4;
    args[1].vt = VT_I4;
    args[1].lVal = 5;
    DISPPARAMS two{args, nullptr, 2, 0};
    EXPECT_EQ(calc->Invoke(kDispidAdd, IID_NULL, 0, DISPATCH_METHOD, &two, nullptr, nullptr, nullptr), S_OK)
        << "a result nobody asks for is freed";
    LONG count = 0;
    EXPECT_EQ(calc->get_Count(&count), S_OK);
    EXPECT_EQ(count, 2) << "the late call reached the same member";
    calc->Release();
    CoFreeUnusedLibraries();
}

TEST_F(Server, QueryInterfaceIdentityAndCounts)
{
    // COM identity requires that querying any interface for IUnknown returns the pointer first
    // obtained. The counts step from 1 to 3 and back: identity's Release returns 2 and part's
    // returns 1.
    IUnknown* unknown = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&unknown)),
              S_OK);
    const IID answered[] = {IID_ITestCalc, IID_IDispatch, IID_IConnectionPointContainer, IID_IProvideClassInfo2,
                            IID_IProvideClassInfo};
    for (const IID& iid : answered)
    {
        IUnknown* part = nullptr;
        ASSERT_EQ(unknown->QueryInterface(iid, reinterpret_cast<void**>(&part)), S_OK);
        IUnknown* identity = nullptr;
        ASSERT_EQ(part->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
        EXPECT_EQ(identity, unknown);
        EXPECT_EQ(identity->Release(), 2u);
        EXPECT_EQ(part->Release(), 1u);
    }
    // The output starts non-null, so the check proves that E_NOINTERFACE writes nullptr.
    IUnknown* none = unknown;
    EXPECT_EQ(unknown->QueryInterface(IID_ITestOther, reinterpret_cast<void**>(&none)), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(unknown->AddRef(), 2u);
    EXPECT_EQ(unknown->Release(), 1u);
    EXPECT_EQ(unknown->Release(), 0u);
    CoFreeUnusedLibraries();
}

TEST_F(Server, UnloadingIsGated)
{
    // The class factory and the object each keep the library loaded. It can only unload after both
    // are released, as the three checks below show step by step.
    IClassFactory* factory = nullptr;
    ASSERT_EQ(CoGetClassObject(CLSID_TestObject, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
    IUnknown* object = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)), S_OK);
    IUnknown* refused = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_ITestOther, reinterpret_cast<void**>(&refused)), E_NOINTERFACE);
    EXPECT_EQ(refused, nullptr);

    CoFreeUnusedLibraries();
    EXPECT_EQ(StandInLoadedServerCount(), 1u) << "a factory and an object are held";
    factory->Release();
    CoFreeUnusedLibraries();
    EXPECT_EQ(StandInLoadedServerCount(), 1u) << "an object is held";
    object->Release();
    CoFreeUnusedLibraries();
    EXPECT_EQ(StandInLoadedServerCount(), 0u);
}

// An outer object that aggregates the test object.
struct Outer : IUnknown
{
    // The outer object starts with one reference for this stack instance. Release never deletes
    // it, so its count only records what others hold.
    ULONG references = 1;
    // After creation this holds the inner object's own IUnknown, which is never routed back to the
    // outer object.
    IUnknown* inner = nullptr;

    // Only IUnknown is answered by the outer object itself. Every other interface comes from the
    // inner object, whose interfaces then count their references on the outer object.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown)
        {
            *object = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return inner->QueryInterface(iid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
};

TEST_F(Server, Aggregation)
{
    Outer outer;
    // When an outer object is given, any interface but IUnknown is refused with
    // CLASS_E_NOAGGREGATION, and the output is cleared.
    IUnknown* refused = &outer;
    EXPECT_EQ(CoCreateInstance(CLSID_TestObject, &outer, CLSCTX_INPROC_SERVER, IID_ITestCalc,
                               reinterpret_cast<void**>(&refused)),
              CLASS_E_NOAGGREGATION)
        << "an outer object asks for IUnknown";
    EXPECT_EQ(refused, nullptr);

    ASSERT_EQ(CoCreateInstance(CLSID_TestObject, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&outer.inner)),
              S_OK);
    EXPECT_EQ(outer.references, 1u) << "the inner object holds no reference on the outer";

    ITestCalc* calc = nullptr;
    ASSERT_EQ(outer.QueryInterface(IID_ITestCalc, reinterpret_cast<void**>(&calc)), S_OK);
    EXPECT_EQ(outer.references, 2u) << "an inner interface counts on the outer object";
    IUnknown* identity = nullptr;
    ASSERT_EQ(calc->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity, static_cast<IUnknown*>(&outer)) << "the outer object's identity";
    identity->Release();
    LONG sum = 0;
    EXPECT_EQ(calc->Add(20, 22, &sum), S_OK);
    EXPECT_EQ(sum, 42);
    calc->Release();
    EXPECT_EQ(outer.references, 1u);

    // Releasing the inner IUnknown drops its last reference, which lets the server unload in
    // TearDown.
    EXPECT_EQ(outer.inner->Release(), 0u);
    CoFreeUnusedLibraries();
}

TEST_F(Server, TypeInformation)
{
    IDispatch* object = Create();
    ASSERT_NE(object, nullptr);
    UINT count = 0;
    EXPECT_EQ(object->GetTypeInfoCount(&count), S_OK);
    // The single type description is the dispatch interface ITestCalc, with ten functions.
    EXPECT_EQ(count, 1u);
    ITypeInfo* info = nullptr;
    ASSERT_EQ(object->GetTypeInfo(0, 0, &info), S_OK);
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
    EXPECT_EQ(attributes->guid, IID_ITestCalc);
    EXPECT_EQ(attributes->typekind, TKIND_DISPATCH);
    EXPECT_EQ(attributes->cFuncs, 10);
    info->ReleaseTypeAttr(attributes);

    FUNCDESC* function = nullptr;
    ASSERT_EQ(info->GetFuncDesc(0, &function), S_OK);
    EXPECT_EQ(function->memid, kDispidAdd);
    EXPECT_EQ(function->invkind, INVOKE_FUNC);
    // Add takes a, b, and sum, a pointer to long marked [out, retval]. GetNames returns the member
    // name first and then its parameter names, which gives four in all.
    ASSERT_EQ(function->cParams, 3);
    EXPECT_EQ(function->lprgelemdescParam[0].tdesc.vt, VT_I4);
    EXPECT_EQ(function->lprgelemdescParam[2].tdesc.vt, VT_PTR);
    EXPECT_EQ(function->lprgelemdescParam[2].tdesc.lptdesc->vt, VT_I4);
    EXPECT_EQ(function->lprgelemdescParam[2].paramdesc.wParamFlags, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL);
    info->ReleaseFuncDesc(function);

    BSTR names[4] = {};
    UINT found = 0;
    ASSERT_EQ(info->GetNames(kDispidAdd, names, 4, &found), S_OK);
    ASSERT_EQ(found, 4u);
    EXPECT_EQ(Ascii(names[0]) + " " + Ascii(names[1]) + " " + Ascii(names[2]) + " " + Ascii(names[3]),
              "Add a b sum");
    for (BSTR name : names)
    {
        SysFreeString(name);
    }
    BSTR help = nullptr;
    // Only the help string is requested; the other outputs are null.
    ASSERT_EQ(info->GetDocumentation(kDispidScale, nullptr, &help, nullptr, nullptr), S_OK);
    EXPECT_EQ(Ascii(help), "rounds ten times the factor");
    SysFreeString(help);
    info->Release();

    // The coclass: its default and source interfaces.
    IProvideClassInfo2* classInfo = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_IProvideClassInfo2, reinterpret_cast<void**>(&classInfo)), S_OK);
    GUID source{};
    EXPECT_EQ(classInfo->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), S_OK);
    EXPECT_EQ(source, DIID__ITestEvents);
    ITypeInfo* coclass = nullptr;
    ASSERT_EQ(classInfo->GetClassInfo(&coclass), S_OK);
    // Index 0 is the default interface and index 1 the default source interface. Index 2 lies past
    // them and gives TYPE_E_ELEMENTNOTFOUND.
    const struct
    {
        UINT index;
        INT flags;
        const char* name;
    } implemented[] = {{0, IMPLTYPEFLAG_FDEFAULT, "ITestCalc"},
                       {1, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE, "_ITestEvents"}};
    for (const auto& c : implemented)
    {
        INT flags = 0;
        EXPECT_EQ(coclass->GetImplTypeFlags(c.index, &flags), S_OK);
        EXPECT_EQ(flags, c.flags);
        HREFTYPE reference = 0;
        ASSERT_EQ(coclass->GetRefTypeOfImplType(c.index, &reference), S_OK);
        ITypeInfo* target = nullptr;
        ASSERT_EQ(coclass->GetRefTypeInfo(reference, &target), S_OK);
        BSTR name = nullptr;
        // DISPID_UNKNOWN asks for the documentation of the type itself rather than of a member, so
        // the name returned is the interface's own name.
        EXPECT_EQ(target->GetDocumentation(DISPID_UNKNOWN, &name, nullptr, nullptr, nullptr), S_OK);
        EXPECT_EQ(Ascii(name), c.name);
        SysFreeString(name);
        target->Release();
    }
    HREFTYPE none = 0;
    EXPECT_EQ(coclass->GetRefTypeOfImplType(2, &none), TYPE_E_ELEMENTNOTFOUND);
    coclass->Release();
    classInfo->Release();
    object->Release();
    CoFreeUnusedLibraries();
}

// An event sink: records each Changed and may set Cancel, unadvise itself
// or advise another sink while the event runs.
struct Sink : IDispatch
{
    ULONG references = 1;
    // When false, the sink refuses the event interface, which makes Advise fail for it.
    bool answersEvents = true;
    // All the sinks share one log, so its order records the order in which they were called.
    std::vector<std::string>* log = nullptr;
    std::string name;
    LONG setCancel = -1; // -1: leave it
    // Runs inside the event call, after the log line is written and Cancel is set.
    std::function<void()> during;

    // A refused query writes nullptr before returning E_NOINTERFACE.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_IDispatch || (answersEvents && iid == DIID__ITestEvents))
        {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    // The sinks live on the stack and are never deleted. Their counts show when the connection
    // point takes or drops a reference.
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    // The event arguments arrive last to first: rgvarg[1] is the name and rgvarg[0] points at the
    // caller's Cancel value. The line logs Cancel before this sink changes it, so each entry shows
    // what the earlier sinks left.
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                     UINT*) override
    {
        EXPECT_EQ(id, kDispidChanged);
        EXPECT_EQ(params->cArgs, 2u);
        LONG* cancel = params->rgvarg[0].plVal;
        log->push_back(name + " " + Ascii(params->rgvarg[1].bstrVal) + " cancel=" + std::to_string(*cancel));
        if (setCancel >= 0)
        {
            *cancel = setCancel;
        }
        if (during)
        {
            during();
        }
        return S_OK;
    }
};

TEST_F(Server, Events)
{
    ITestCalc* calc = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCalc,
                               reinterpret_cast<void**>(&calc)),
              S_OK);
    IConnectionPointContainer* container = nullptr;
    ASSERT_EQ(calc->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
    IConnectionPoint* point = nullptr;
    // The container offers a connection point only for the event interface.
    EXPECT_EQ(container->FindConnectionPoint(IID_ITestOther, &point), CONNECT_E_NOCONNECTION);
    ASSERT_EQ(container->FindConnectionPoint(DIID__ITestEvents, &point), S_OK);
    IID iid{};
    EXPECT_EQ(point->GetConnectionInterface(&iid), S_OK);
    EXPECT_EQ(iid, DIID__ITestEvents);

    std::vector<std::string> log;
    Sink first;
    Sink second;
    Sink third;
    Sink late;
    Sink deaf;
    for (auto [sink, name] : {std::pair{&first, "first"}, {&second, "second"}, {&third, "third"}, {&late, "late"},
                              {&deaf, "deaf"}})
    {
        sink->log = &log;
        sink->name = name;
    }
    deaf.answersEvents = false;

    DWORD cookie = 99;
    // The failed Advise zeroes the cookie and keeps no reference on the sink.
    EXPECT_EQ(point->Advise(&deaf, &cookie), CONNECT_E_CANNOTCONNECT) << "a sink without the event interface";
    EXPECT_EQ(cookie, 0u);
    EXPECT_EQ(deaf.references, 1u);

    DWORD firstCookie = 0;
    DWORD secondCookie = 0;
    DWORD thirdCookie = 0;
    ASSERT_EQ(point->Advise(&first, &firstCookie), S_OK);
    ASSERT_EQ(point->Advise(&second, &secondCookie), S_OK);
    ASSERT_EQ(point->Advise(&third, &thirdCookie), S_OK);
    // The first sink sets Cancel to 1, so the second and third log 1 and the caller receives 1.
    first.setCancel = 1;

    BSTR name = SysAllocString(u"a");
    LONG cancelled = 0;
    EXPECT_EQ(calc->Raise(name, &cancelled), S_OK);
    EXPECT_EQ(log, (std::vector<std::string>{"first a cancel=0", "second a cancel=1", "third a cancel=1"}));
    EXPECT_EQ(cancelled, 1);

    // The second sets it back; the emptied slot of the third is skipped.
    log.clear();
    second.setCancel = 0;
    EXPECT_EQ(point->Unadvise(thirdCookie), S_OK);
    // Unadvise releases the connection point's reference on the sink, bringing its count back to
    // 1.
    EXPECT_EQ(third.references, 1u);
    EXPECT_EQ(calc->Raise(name, &cancelled), S_OK);
    EXPECT_EQ(log, (std::vector<std::string>{"first a cancel=0", "second a cancel=1"}));
    EXPECT_EQ(cancelled, 0);

    // Cookie 0, an already-removed cookie, and one never issued are all refused.
    const DWORD badCookies[] = {0, thirdCookie, 1000};
    for (DWORD bad : badCookies)
    {
        EXPECT_EQ(point->Unadvise(bad), CONNECT_E_NOCONNECTION) << bad;
    }

    // A sink that unadvises itself and advises another while the event runs:
    // it stays held while it is called, and the new sink takes the emptied
    // slot, already passed, so it hears the next event first.
    log.clear();
    DWORD lateCookie = 0;
    first.setCancel = -1;
    second.setCancel = -1;
    first.during = [&] {
        EXPECT_EQ(point->Unadvise(firstCookie), S_OK);
        EXPECT_GE(first.references, 2u) << "held while it is called";
        EXPECT_EQ(point->Advise(&late, &lateCookie), S_OK);
        first.during = nullptr;
    };
    EXPECT_EQ(calc->Raise(name, &cancelled), S_OK);
    EXPECT_EQ(log, (std::vector<std::string>{"first a cancel=0", "second a cancel=0"}));
    EXPECT_EQ(lateCookie, firstCookie) << "the emptied slot is reused";
    EXPECT_EQ(first.references, 1u);
    log.clear();
    EXPECT_EQ(calc->Raise(name, &cancelled), S_OK);
    EXPECT_EQ(log, (std::vector<std::string>{"late a cancel=0", "second a cancel=0"}));

    SysFreeString(name);
    point->Release();
    container->Release();
    calc->Release();
    // Releasing the object drops its references on the sinks still advised.
    EXPECT_EQ(second.references, 1u) << "the object let go of its sinks";
    EXPECT_EQ(late.references, 1u);
    CoFreeUnusedLibraries();
}

} // namespace

namespace
{

// Unregistering removes both CLSID keys and both ProgIDs. It leaves the shared CLSID key and the
// type library registration in place. Activation then fails with REGDB_E_CLASSNOTREG.
TEST_F(Server, UnregisteringLeavesTheTypeLibrary)
{
    HMODULE module = LoadLibraryA(TEST_SERVER_PATH);
    ASSERT_NE(module, nullptr);
    auto unregisterServer = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllUnregisterServer"));
    ASSERT_NE(unregisterServer, nullptr);
    EXPECT_EQ(unregisterServer(), S_OK);
    FreeLibrary(module);
    const struct
    {
        const char* key;
        bool exists;
    } cases[] = {
        {"CLSID\\{6F0A1C22-3B4D-4E5F-8192-A3B4C5D6E703}", false},
        {"CLSID\\{6F0A1C22-3B4D-4E5F-8192-A3B4C5D6E713}", false},
        {"Keplan.TestObject", false},
        {"Keplan.TestObject.1", false},
        {"CLSID", true},
        {"TypeLib\\{6F0A1C22-3B4D-4E5F-8192-A3B4C5D6E704}\\1.0\\0\\win32", true},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(comtest::ClassesRootKeyExists(c.key), c.exists) << c.key;
    }
    IUnknown* object = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&object)),
              REGDB_E_CLASSNOTREG);
}

} // namespace
