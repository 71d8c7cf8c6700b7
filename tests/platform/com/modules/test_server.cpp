// An in-process server for the COM tests, written as the control is: an ATL
// object with a dual interface described by its type library, an event
// source, a registrar script and the four exports.

#include "test_server.h"

#include "atlctl.h"
#include "standin_resource.h"

#include <algorithm>
#include <cstring>
#include <string>

// The ATL module object; Registration initialises it at load time, and the four exports forward to
// it.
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
// Event parameters carry explicit VARIANT types. The BYREF VT_I4 cancel lets a sink write a value
// back that the firing method then reads.
const StandInMemberInfo kEventMembers[] = {
    StandInEvent(kDispidChanged, "Changed", "the name changed",
                 {{"name", PARAMFLAG_FIN, VT_BSTR}, {"cancel", PARAMFLAG_FIN | PARAMFLAG_FOUT, VT_BYREF | VT_I4}}),
};
// Dual and dispatchable, so ITestCalc can be called through its vtable or through IDispatch. The
// two trailing pointers are filled only for coclasses, as in kObjectType, where they give the
// interface and the event interface.
const StandInTypeData kCalcType{&IID_ITestCalc, "ITestCalc", TKIND_DISPATCH, TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE,
                                "test interface", kCalcMembers, std::size(kCalcMembers), nullptr, nullptr};
const StandInTypeData kEventType{&DIID__ITestEvents, "_ITestEvents", TKIND_DISPATCH, TYPEFLAG_FDISPATCHABLE,
                                 "test events", kEventMembers, std::size(kEventMembers), nullptr, nullptr};
const StandInTypeData kObjectType{&CLSID_TestObject, "TestObject", TKIND_COCLASS, TYPEFLAG_FCANCREATE,
                                  "test object", nullptr, 0, &kCalcType, &kEventType};
// Each property lists a get and a put under the same DISPID and name, differing only in invoke
// kind. ChangeView takes no parameters, so it has no list.
const StandInMemberInfo kControlMembers[] = {
    StandInMember<&ITestControl::get_FileName>(kDispidFileName, "FileName", INVOKE_PROPERTYGET, "property FileName",
                                               {{"name", PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}}),
    StandInMember<&ITestControl::put_FileName>(kDispidFileName, "FileName", INVOKE_PROPERTYPUT, "property FileName",
                                               {{"name"}}),
    StandInMember<&ITestControl::get_CurrentPage>(kDispidCurrentPage, "CurrentPage", INVOKE_PROPERTYGET, "page",
                                                  {{"page", PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}}),
    StandInMember<&ITestControl::put_CurrentPage>(kDispidCurrentPage, "CurrentPage", INVOKE_PROPERTYPUT, "page",
                                                  {{"page"}}),
    StandInMember<&ITestControl::get_BackColor>(DISPID_BACKCOLOR, "BackColor", INVOKE_PROPERTYGET, "",
                                                {{"colour", PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}}),
    StandInMember<&ITestControl::put_BackColor>(DISPID_BACKCOLOR, "BackColor", INVOKE_PROPERTYPUT, "",
                                                {{"colour"}}),
    StandInMember<&ITestControl::get_PutLog>(kDispidPutLog, "PutLog", INVOKE_PROPERTYGET, "",
                                             {{"log", PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}}),
    StandInMember<&ITestControl::get_AmbientFontName>(kDispidAmbientFontName, "AmbientFontName", INVOKE_PROPERTYGET,
                                                      "", {{"name", PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}}),
    StandInMember<&ITestControl::ChangeView>(kDispidChangeView, "ChangeView", INVOKE_FUNC, ""),
    StandInMember<&ITestControl::get_DrawnTechnology>(kDispidDrawnTechnology, "DrawnTechnology",
                                                      INVOKE_PROPERTYGET, "",
                                                      {{"technology", PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}}),
    StandInMember<&ITestControl::Click>(kDispidClick, "Click", INVOKE_FUNC, "",
                                        {{"cancelled", PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}}),
    StandInMember<&ITestControl::get_UserMode>(kDispidUserMode, "UserMode", INVOKE_PROPERTYGET, "",
                                               {{"userMode", PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}}),
};
const StandInMemberInfo kControlEventMembers[] = {
    StandInEvent(kDispidClicked, "Clicked", "the control was clicked",
                 {{"Cancel", PARAMFLAG_FIN | PARAMFLAG_FOUT, VT_BYREF | VT_I4}}),
};
const StandInTypeData kControlType{&IID_ITestControl, "ITestControl", TKIND_DISPATCH,
                                   TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE, "test control", kControlMembers,
                                   std::size(kControlMembers), nullptr, nullptr};
const StandInTypeData kControlEventType{&DIID__ITestControlEvents, "_ITestControlEvents", TKIND_DISPATCH,
                                        TYPEFLAG_FDISPATCHABLE, "test control events", kControlEventMembers,
                                        std::size(kControlEventMembers), nullptr, nullptr};
const StandInTypeData kControlClassType{&CLSID_TestControl, "TestControl", TKIND_COCLASS,
                                        TYPEFLAG_FCANCREATE | TYPEFLAG_FCONTROL, "test control", nullptr, 0,
                                        &kControlType, &kControlEventType};
// The library Registration attaches to the module, under the LIBID that _Module.Init and every
// IDispatchImpl use.
const StandInTypeData* const kTypes[] = {&kCalcType,    &kEventType,        &kObjectType,
                                         &kControlType, &kControlEventType, &kControlClassType};
const StandInTypeLibraryData kLibrary{&LIBID_TestServerLib, "TestServerLib", 1, 0, "test server library",
                                      kTypes, std::size(kTypes)};

// Resource 101, matching CTestObject's DECLARE_REGISTRY_RESOURCEID(101). The registrar replaces
// %MODULE% with the module path. ForceRemove removes the class key on unregistration, while
// NoRemove keeps the shared CLSID parent.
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

// Resource 102 registers the ProgID the tests create by, and a class key with a Control subkey and
// MiscStatus. WindowIsAChildOfTheContainer relies on this MiscStatus to get the site before
// InitNew.
const char kControlScript[] = R"(HKCR
{
    Keplan.TestControl = s 'TestControl'
    {
        CLSID = s '{6F0A1C22-3B4D-4E5F-8192-A3B4C5D6E713}'
    }
    NoRemove CLSID
    {
        ForceRemove {6F0A1C22-3B4D-4E5F-8192-A3B4C5D6E713} = s 'TestControl'
        {
            InprocServer32 = s '%MODULE%'
            Control
            MiscStatus = s '0'
            {
                '1' = s '131473'
            }
        }
    }
})";

// Resource 103 registers the page's CLSID only; CLSID_MissingPage gets no script at all.
const char kPageScript[] = R"(HKCR
{
    NoRemove CLSID
    {
        ForceRemove {6F0A1C22-3B4D-4E5F-8192-A3B4C5D6E714} = s 'TestPage'
        {
            InprocServer32 = s '%MODULE%'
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
        // IDispatch arguments run in reverse order, so name, the first parameter, goes in slot 1
        // and cancel in slot 0. The BSTR is only borrowed, which is why the array is never cleared
        // here.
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
        // Every method except get_Count increments m_count before checking its arguments, so even
        // a call that fails with E_POINTER is counted.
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
        // Copies the caller's BSTR, which stays the caller's to free.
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
        // "ab" gives a 4-unit string filled with '[': the copy overwrites units 1 and 2, and the
        // last becomes ']', giving "[ab]". The in/out BSTR is then freed and replaced.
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
        // S_FALSE is still a success code, so a 0 argument gives a successful call with a
        // different result.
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
        // cancel starts at 0 and its address goes with the event. Whatever a sink writes there is
        // copied to cancelled, which may be null.
        FireChanged(name, &cancel);
        if (cancelled != nullptr)
        {
            *cancelled = cancel;
        }
        return S_OK;
    }
    STDMETHOD(get_Count)(LONG* count) override
    {
        // get_Count does not count itself, so it reports the number of other calls.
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
    // Stays nullptr until put_Name; the destructor frees it.
    BSTR m_name = nullptr;
    LONG m_count = 0;
};

// ---- The control and its page ----

template <class T>
class CProxy_ITestControlEvents : public IConnectionPointImpl<T, &DIID__ITestControlEvents>
{
public:
    void FireClicked(LONG* cancel)
    {
        VARIANT argument;
        VariantInit(&argument);
        argument.vt = VT_BYREF | VT_I4;
        argument.plVal = cancel;
        // Fires with the single by-reference cancel argument that Click then reads back.
        this->FireEvent(kDispidClicked, &argument, 1);
    }
};

class CTestControl : public CComObjectRootEx<CComSingleThreadModel>,
                     public IDispatchImpl<ITestControl, &IID_ITestControl, &LIBID_TestServerLib>,
                     public CComControl<CTestControl>,
                     public IPersistStreamInitImpl<CTestControl>,
                     public IOleControlImpl<CTestControl>,
                     public IOleObjectImpl<CTestControl>,
                     public IOleInPlaceActiveObjectImpl<CTestControl>,
                     public IViewObjectExImpl<CTestControl>,
                     public IOleInPlaceObjectWindowlessImpl<CTestControl>,
                     public IPersistStorageImpl<CTestControl>,
                     public IPersistPropertyBagImpl<CTestControl>,
                     public IPerPropertyBrowsingImpl<CTestControl>,
                     public ISpecifyPropertyPagesImpl<CTestControl>,
                     public IDataObjectImpl<CTestControl>,
                     public IProvideClassInfo2Impl<&CLSID_TestControl, &DIID__ITestControlEvents,
                                                   &LIBID_TestServerLib>,
                     public IConnectionPointContainerImpl<CTestControl>,
                     public CProxy_ITestControlEvents<CTestControl>,
                     public CComCoClass<CTestControl, &CLSID_TestControl>
{
public:
    DECLARE_REGISTRY_RESOURCEID(102)

    BEGIN_COM_MAP(CTestControl)
    COM_INTERFACE_ENTRY(ITestControl)
    COM_INTERFACE_ENTRY2(IDispatch, ITestControl)
    COM_INTERFACE_ENTRY(IViewObjectEx)
    COM_INTERFACE_ENTRY2(IViewObject2, IViewObjectEx)
    COM_INTERFACE_ENTRY2(IViewObject, IViewObjectEx)
    COM_INTERFACE_ENTRY(IOleInPlaceObjectWindowless)
    COM_INTERFACE_ENTRY2(IOleInPlaceObject, IOleInPlaceObjectWindowless)
    COM_INTERFACE_ENTRY2(IOleWindow, IOleInPlaceObjectWindowless)
    COM_INTERFACE_ENTRY(IOleInPlaceActiveObject)
    COM_INTERFACE_ENTRY(IOleControl)
    COM_INTERFACE_ENTRY(IOleObject)
    COM_INTERFACE_ENTRY(IPersistStorage)
    COM_INTERFACE_ENTRY(IPersistStreamInit)
    COM_INTERFACE_ENTRY(IPersistPropertyBag)
    COM_INTERFACE_ENTRY(IPerPropertyBrowsing)
    COM_INTERFACE_ENTRY(ISpecifyPropertyPages)
    COM_INTERFACE_ENTRY(IDataObject)
    COM_INTERFACE_ENTRY2(IProvideClassInfo, IProvideClassInfo2)
    COM_INTERFACE_ENTRY(IProvideClassInfo2)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()

    BEGIN_PROP_MAP(CTestControl)
    PROP_DATA_ENTRY("_cx", m_sizeExtent.cx, VT_UI4)
    PROP_DATA_ENTRY("_cy", m_sizeExtent.cy, VT_UI4)
    PROP_ENTRY("FileName", kDispidFileName, CLSID_TestPage)
    PROP_ENTRY("CurrentPage", kDispidCurrentPage, CLSID_TestPage)
    PROP_ENTRY("BackColor", DISPID_BACKCOLOR, CLSID_MissingPage)
    PROP_PAGE(CLSID_MissingPage)
    END_PROP_MAP()

    BEGIN_CONNECTION_POINT_MAP(CTestControl)
    CONNECTION_POINT_ENTRY(DIID__ITestControlEvents)
    END_CONNECTION_POINT_MAP()

    BEGIN_MSG_MAP(CTestControl)
    END_MSG_MAP()

    ~CTestControl() { SysFreeString(m_fileName); }

    // Whether the container gave the site before initialising.
    using IPersistStorageImpl<CTestControl>::InitNew;
    // The using-declaration keeps IPersistStorageImpl's InitNew(IStorage*) visible, since
    // declaring this no-argument IPersistStreamInit overload would otherwise hide it.
    STDMETHOD(InitNew)() override
    {
        Log(m_spClientSite != nullptr ? u"InitNew with site" : u"InitNew without site");
        return S_OK;
    }

    HRESULT OnDraw(ATL_DRAWINFO& info) override
    {
        // Records the device technology of the context it was told to draw into, so a test can
        // tell a metafile context from a screen one.
        m_drawnTechnology = GetDeviceCaps(info.hdcDraw, TECHNOLOGY);
        return S_OK;
    }

    // F1 is the control's own; every other key goes back to the container.
    STDMETHOD(TranslateAccelerator)(MSG* message) override
    {
        return message != nullptr && message->message == WM_KEYDOWN && message->wParam == VK_F1 ? S_OK : S_FALSE;
    }

    STDMETHOD(get_FileName)(BSTR* name) override
    {
        if (name == nullptr)
        {
            return E_POINTER;
        }
        *name = SysAllocStringLen(m_fileName, SysStringLen(m_fileName));
        return S_OK;
    }
    STDMETHOD(put_FileName)(BSTR name) override
    {
        SysFreeString(m_fileName);
        m_fileName = SysAllocStringLen(name, SysStringLen(name));
        // Each successful put appends its name to m_log, which is how the tests see the order in
        // which Load or a bag applied properties.
        Log(u"FileName");
        return S_OK;
    }
    STDMETHOD(get_CurrentPage)(LONG* page) override
    {
        if (page == nullptr)
        {
            return E_POINTER;
        }
        *page = m_page;
        return S_OK;
    }
    STDMETHOD(put_CurrentPage)(LONG page) override
    {
        // A negative page is refused before anything is changed or logged.
        if (page < 0)
        {
            return E_INVALIDARG;
        }
        m_page = page;
        Log(u"CurrentPage");
        return S_OK;
    }
    STDMETHOD(get_BackColor)(ULONG* colour) override
    {
        if (colour == nullptr)
        {
            return E_POINTER;
        }
        *colour = m_backColour;
        return S_OK;
    }
    STDMETHOD(put_BackColor)(ULONG colour) override
    {
        m_backColour = colour;
        Log(u"BackColor");
        return S_OK;
    }
    STDMETHOD(get_PutLog)(BSTR* log) override
    {
        if (log == nullptr)
        {
            return E_POINTER;
        }
        *log = SysAllocStringLen(m_log.data(), static_cast<UINT>(m_log.size()));
        return S_OK;
    }
    STDMETHOD(get_AmbientFontName)(BSTR* name) override
    {
        if (name == nullptr)
        {
            return E_POINTER;
        }
        *name = nullptr;
        IFont* font = nullptr;
        // If no ambient font is available, that HRESULT is returned with name left null. On
        // success the font reference taken here is released once the name is read.
        HRESULT hr = GetAmbientFont(&font);
        if (SUCCEEDED(hr))
        {
            hr = font->get_Name(name);
            font->Release();
        }
        return hr;
    }
    STDMETHOD(ChangeView)() override { return FireViewChange(); }
    STDMETHOD(get_DrawnTechnology)(LONG* technology) override
    {
        if (technology == nullptr)
        {
            return E_POINTER;
        }
        *technology = m_drawnTechnology;
        return S_OK;
    }
    STDMETHOD(Click)(LONG* cancelled) override
    {
        LONG cancel = 0;
        FireClicked(&cancel);
        if (cancelled != nullptr)
        {
            *cancelled = cancel;
        }
        return S_OK;
    }
    STDMETHOD(get_UserMode)(LONG* userMode) override
    {
        if (userMode == nullptr)
        {
            return E_POINTER;
        }
        BOOL mode = FALSE;
        // The query's HRESULT is returned, but userMode is written either way, with 0 if the query
        // failed.
        const HRESULT hr = GetAmbientUserMode(mode);
        *userMode = mode;
        return hr;
    }

private:
    // Comma-separated with no trailing comma: three puts give "FileName,CurrentPage,BackColor".
    void Log(const char16_t* what)
    {
        if (!m_log.empty())
        {
            m_log += u",";
        }
        m_log += what;
    }

    BSTR m_fileName = nullptr;
    // The values a fresh control reports: page 1 and BackColor 0xFFFFFF, which
    // ReleasedControlIsNeverCalled and PropertyBagByName check.
    LONG m_page = 1;
    ULONG m_backColour = 0xFFFFFF;
    std::u16string m_log;
    // Stays -1 until OnDraw has run.
    LONG m_drawnTechnology = -1;
};

class CTestPage : public CComObjectRootEx<CComSingleThreadModel>,
                  public CComCoClass<CTestPage, &CLSID_TestPage>,
                  public IPropertyPageImpl<CTestPage>,
                  public CDialogImpl<CTestPage>
{
public:
    enum
    {
        // Names the dialog resource Registration adds for this page.
        IDD = 107
    };

    DECLARE_REGISTRY_RESOURCEID(103)

    BEGIN_COM_MAP(CTestPage)
    COM_INTERFACE_ENTRY(IPropertyPage)
    END_COM_MAP()

    CTestPage()
    {
        // String IDs that Registration maps to "View" and "View Properties", the title and doc
        // string GetPageInfo returns.
        m_dwTitleID = 54530;
        m_dwDocStringID = 54532;
    }

    // The command handlers come before CHAIN_MSG_MAP, so the page handles its own EN_CHANGE and
    // BN_CLICKED, and all other messages go on to IPropertyPageImpl.
    BEGIN_MSG_MAP(CTestPage)
    COMMAND_HANDLER(201, EN_CHANGE, OnChange)
    COMMAND_HANDLER(202, BN_CLICKED, OnRevert)
    CHAIN_MSG_MAP(IPropertyPageImpl<CTestPage>)
    END_MSG_MAP()

    LRESULT OnChange(WORD, WORD, HWND, BOOL&)
    {
        SetDirty(TRUE);
        return 0;
    }
    LRESULT OnRevert(WORD, WORD, HWND, BOOL&)
    {
        SetDirty(FALSE);
        return 0;
    }

    STDMETHOD(Apply)() override
    {
        char text[260] = {};
        // At most 259 characters, then widened one char at a time, so only ASCII survives.
        GetDlgItemText(201, text, sizeof text);
        std::u16string wide(text, text + std::strlen(text));
        // Applies to each object given through SetObjects; an object without ITestControl is
        // skipped without error.
        for (ULONG i = 0; i < m_nObjects; ++i)
        {
            ITestControl* control = nullptr;
            if (SUCCEEDED(m_ppUnk[i]->QueryInterface(IID_ITestControl, reinterpret_cast<void**>(&control))))
            {
                BSTR name = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
                control->put_FileName(name);
                SysFreeString(name);
                control->Release();
            }
        }
        // Assigned directly rather than through SetDirty, so no status change goes to the page
        // site.
        m_bDirty = FALSE;
        return S_OK;
    }
};

// Maps each CLSID to its class for DllGetClassObject and registration. CLSID_MissingPage has no
// entry, so it can never be created.
BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_TestObject, CTestObject)
OBJECT_ENTRY(CLSID_TestControl, CTestControl)
OBJECT_ENTRY(CLSID_TestPage, CTestPage)
END_OBJECT_MAP()

namespace
{

// A static object, so its constructor runs at module load, before any export is called. It
// supplies the registrar scripts, type library, strings and dialog that the rest of the server
// reads.
struct Registration
{
    Registration()
    {
        HMODULE module = StandInCurrentModule();
        _Module.Init(ObjectMap, module, &LIBID_TestServerLib);
        // sizeof minus 1 leaves out the literal's terminating NUL.
        StandInAddResource(module, "REGISTRY", MAKEINTRESOURCEA(101), kScript, sizeof kScript - 1);
        StandInAddResource(module, "REGISTRY", MAKEINTRESOURCEA(102), kControlScript, sizeof kControlScript - 1);
        StandInAddResource(module, "REGISTRY", MAKEINTRESOURCEA(103), kPageScript, sizeof kPageScript - 1);
        StandInAddTypeLibrary(module, &kLibrary);
        static const StandInString strings[] = {{54530, "View"}, {54532, "View Properties"}};
        StandInAddStrings(module, strings);
        // The page's template holds only edit 201; nothing with id 202 is added, so the revert
        // command arrives only when sent directly.
        StandInDialogTemplate page;
        page.style = WS_CHILD;
        page.cx = 250;
        page.cy = 110;
        StandInDialogItem edit;
        edit.windowClass = "EDIT";
        edit.id = 201;
        edit.style = WS_BORDER | ES_AUTOHSCROLL;
        edit.x = 58;
        edit.y = 7;
        edit.cx = 161;
        edit.cy = 15;
        page.items.push_back(edit);
        StandInAddDialog(module, MAKEINTRESOURCEA(CTestPage::IDD), page);
    }
    // Term runs when the static is destroyed at unload.
    ~Registration() { _Module.Term(); }
} g_registration;

} // namespace

extern "C" HRESULT DllCanUnloadNow()
{
    // S_FALSE while any object or server lock is alive keeps the library loaded, which is what the
    // tests' StandInLoadedServerCount check relies on.
    return _Module.GetLockCount() == 0 ? S_OK : S_FALSE;
}

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* object)
{
    return _Module.GetClassObject(clsid, iid, object);
}

extern "C" HRESULT DllRegisterServer()
{
    // TRUE makes registration include the type library as well as the three scripts.
    return _Module.RegisterServer(TRUE);
}

extern "C" HRESULT DllUnregisterServer()
{
    return _Module.UnregisterServer();
}
