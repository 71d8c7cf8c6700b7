// A control in the host, as a container and the viewer program use it:
// activation, persistence, keys, drawing, ambient properties, events and
// property pages.

#include "atlbase.h"
#include "com_test_support.h"
#include "standin.h"
#include "standin_com.h"
#include "standin_host.h"
#include "test_server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using comtest::Ascii;

namespace
{

// Holds no allocation, so the value needs no clearing.
VARIANT LongVariant(LONG value)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

// The returned VARIANT owns a fresh BSTR and must be cleared exactly once by whoever ends up
// holding it, as the loop in PropertyBagByName does.
VARIANT Text(const char16_t* text)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(text);
    return v;
}

// Release never deletes, so a Font can live on the stack. AmbientFont can then check that every
// reference the host and control took was given back, leaving the count at 1.
struct Font : IFont
{
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_IFont)
        {
            *object = static_cast<IFont*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override
    {
        *name = SysAllocString(u"Arial");
        return S_OK;
    }
    ULONG references = 1;
};

class ControlHost : public testing::Test
{
protected:
    void SetUp() override
    {
        // m_registry is built with the fixture, before SetUp, so DllRegisterServer writes into
        // this test's scratch registry only.
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        HMODULE module = LoadLibraryA(TEST_SERVER_PATH);
        ASSERT_NE(module, nullptr);
        auto registerServer = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllRegisterServer"));
        ASSERT_EQ(registerServer(), S_OK);
        FreeLibrary(module);
        // A top-level window that serves as the container. Tests that pass nullptr instead create
        // the control with no parent window.
        m_parent = CreateWindowExA(0, "STATIC", "container", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                                   nullptr, nullptr);
        ASSERT_NE(m_parent, nullptr);
    }
    void TearDown() override
    {
        DestroyWindow(m_parent);
        // CoFreeUnusedLibraries asks each loaded server's DllCanUnloadNow. An object or lock still
        // alive would therefore keep the server loaded and fail the count check below.
        CoFreeUnusedLibraries();
        CoUninitialize();
        EXPECT_EQ(StandInLoadedServerCount(), 0u) << "the control was let go";
    }

    // Renders a property fetched by name: a BSTR as ASCII, VT_I4 or VT_UI4 as decimal, and
    // anything else as its vt number, so an unexpected type shows up in the failure text.
    static std::string GetText(CStandInControlHost& host, const char16_t* name)
    {
        comtest::Variant result;
        EXPECT_EQ(host.Call(name, DISPATCH_PROPERTYGET, {}, &result), S_OK) << Ascii(const_cast<OLECHAR*>(name), 4);
        if (result.vt == VT_BSTR)
        {
            return Ascii(result.bstrVal);
        }
        if (result.vt == VT_I4 || result.vt == VT_UI4)
        {
            return std::to_string(result.lVal);
        }
        return "vt " + std::to_string(result.vt);
    }

    // Copies the whole content from offset 0, whatever the current seek position. STATFLAG_NONAME
    // means Stat returns no name that would need freeing.
    static std::vector<BYTE> Bytes(IStream* stream)
    {
        STATSTG status{};
        stream->Stat(&status, STATFLAG_NONAME);
        std::vector<BYTE> bytes(static_cast<size_t>(status.cbSize.QuadPart));
        LARGE_INTEGER start{};
        stream->Seek(start, STREAM_SEEK_SET, nullptr);
        ULONG read = 0;
        stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
        return bytes;
    }

    // Rewinds to the start so a loader reads from the first byte. The caller receives the only
    // reference, hence the Attach at each call site.
    static IStream* StreamOf(const std::vector<BYTE>& bytes)
    {
        IStream* stream = nullptr;
        CreateStreamOnHGlobal(nullptr, TRUE, &stream);
        stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
        LARGE_INTEGER start{};
        stream->Seek(start, STREAM_SEEK_SET, nullptr);
        return stream;
    }

    comtest::ScratchRegistry m_registry;
    HWND m_parent = nullptr;
    // 200 by 100 at (10,10), which is the client size WindowIsAChildOfTheContainer checks.
    RECT m_rect{10, 10, 210, 110};
};

TEST_F(ControlHost, WindowIsAChildOfTheContainer)
{
    CStandInControlHost host;
    ASSERT_EQ(host.Create(u"Keplan.TestControl", m_parent, m_rect), S_OK);
    HWND window = host.ControlWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetParent(window), m_parent);
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 200);
    EXPECT_EQ(client.bottom, 100);
    EXPECT_EQ(GetText(host, u"PutLog"), "InitNew with site") << "its MiscStatus asks for the site first";
    EXPECT_EQ(GetText(host, u"UserMode"), "1");
    // The control reads UserMode from the host on each get, so it reports 0 after the change
    // without being recreated.
    host.SetAmbientUserMode(false);
    EXPECT_EQ(GetText(host, u"UserMode"), "0");
    EXPECT_EQ(host.Close(), S_OK);
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(ControlHost, CallsByNameWithScriptTypes)
{
    CStandInControlHost host;
    // Created by CLSID string instead of ProgID; this is the CLSID that the control's registrar
    // script registers.
    ASSERT_EQ(host.Create(u"{6F0A1C22-3B4D-4E5F-8192-A3B4C5D6E713}", m_parent, m_rect), S_OK);
    // A lower-case name and the text "5" for a LONG property: the host matches names without
    // regard to case and coerces the string.
    EXPECT_EQ(host.Call(u"currentpage", DISPATCH_PROPERTYPUT, {Text(u"5")}), S_OK);
    EXPECT_EQ(GetText(host, u"CurrentPage"), "5");
    UINT argError = 9;
    EXPECT_EQ(host.Call(u"CurrentPage", DISPATCH_PROPERTYPUT, {Text(u"five")}, nullptr, &argError),
              DISP_E_TYPEMISMATCH);
    // argError started at 9, so 0 shows the host named argument 0 as the one that failed to
    // convert.
    EXPECT_EQ(argError, 0u);
    // put_CurrentPage refuses negative pages with E_INVALIDARG, and the host returns that code
    // rather than a DISP_E one.
    EXPECT_EQ(host.CallId(kDispidCurrentPage, DISPATCH_PROPERTYPUT, {LongVariant(-1)}), E_INVALIDARG)
        << "the member's own HRESULT";
    EXPECT_EQ(host.Call(u"NoSuchMember", DISPATCH_METHOD, {}), DISP_E_UNKNOWNNAME);
}

TEST_F(ControlHost, StreamRoundTripInMapOrder)
{
    std::vector<BYTE> saved;
    {
        CStandInControlHost host;
        ASSERT_EQ(host.Create(u"Keplan.TestControl", m_parent, m_rect), S_OK);
        host.Call(u"FileName", DISPATCH_PROPERTYPUT, {Text(u"a.dwg")});
        host.Call(u"CurrentPage", DISPATCH_PROPERTYPUT, {LongVariant(3)});
        host.Call(u"BackColor", DISPATCH_PROPERTYPUT, {LongVariant(0xC0C0C0)});
        CComPtr<IPersistStreamInit> persist;
        ASSERT_EQ(host.Control()->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist)), S_OK);
        // S_FALSE even after three puts, because none of the put_ methods sets the dirty flag.
        EXPECT_EQ(persist->IsDirty(), S_FALSE);
        CComPtr<IStream> stream;
        ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
        ASSERT_EQ(persist->Save(stream, TRUE), S_OK);
        saved = Bytes(stream);
    }
    CStandInControlHost host;
    CComPtr<IStream> stream;
    stream.Attach(StreamOf(saved));
    ASSERT_EQ(host.Create(u"Keplan.TestControl", m_parent, m_rect, stream), S_OK);
    // Load puts the stored properties back in property-map order. _cx and _cy are data entries,
    // not puts, so they never reach the log.
    EXPECT_EQ(GetText(host, u"PutLog"), "FileName,CurrentPage,BackColor");
    EXPECT_EQ(GetText(host, u"FileName"), "a.dwg");
    EXPECT_EQ(GetText(host, u"CurrentPage"), "3");
    EXPECT_EQ(GetText(host, u"BackColor"), std::to_string(0xC0C0C0));

    CComPtr<IPersistStreamInit> persist;
    ASSERT_EQ(host.Control()->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist)), S_OK);
    CComPtr<IStream> again;
    CreateStreamOnHGlobal(nullptr, TRUE, &again);
    ASSERT_EQ(persist->Save(again, TRUE), S_OK);
    EXPECT_EQ(Bytes(again), saved) << "saved, loaded and saved again: the same bytes";
}

TEST_F(ControlHost, TruncatedStreamIsAnError)
{
    std::vector<BYTE> saved;
    {
        CStandInControlHost host;
        ASSERT_EQ(host.Create(u"Keplan.TestControl", nullptr, m_rect), S_OK);
        host.Call(u"FileName", DISPATCH_PROPERTYPUT, {Text(u"drawing.dwg")});
        CComPtr<IPersistStreamInit> persist;
        host.Control()->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist));
        CComPtr<IStream> stream;
        CreateStreamOnHGlobal(nullptr, TRUE, &stream);
        ASSERT_EQ(persist->Save(stream, TRUE), S_OK);
        saved = Bytes(stream);
    }
    // Taken before the failing loads, so the final check catches any BSTR a partial read allocated
    // and then kept.
    const size_t live = StandInLiveBstrCount();
    // Every prefix from 0 bytes up to one byte short of the full save must fail with
    // STG_E_READFAULT and leave the host with no control.
    for (size_t length = 0; length < saved.size(); ++length)
    {
        SCOPED_TRACE(length);
        CStandInControlHost host;
        std::vector<BYTE> cut(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(length));
        CComPtr<IStream> stream;
        stream.Attach(StreamOf(cut));
        EXPECT_EQ(host.Create(u"Keplan.TestControl", nullptr, m_rect, stream), STG_E_READFAULT);
        EXPECT_EQ(host.Control(), nullptr);
    }
    // A string length beyond what the stream holds.
    std::vector<BYTE> lying = saved;
    const size_t lengthAt = 4 + 8 + 2; // version, extent, type of FileName
    // The low two bytes of the little-endian length are kept and the high two become 0x0F, 0x00.
    // The length is therefore at least 0x000F0000 = 983040, far more than the stream holds, and
    // Load must fail rather than read past the end.
    lying[lengthAt + 3] = 0x00;
    lying[lengthAt + 2] = 0x0F;
    CStandInControlHost host;
    CComPtr<IStream> stream;
    stream.Attach(StreamOf(lying));
    EXPECT_EQ(host.Create(u"Keplan.TestControl", nullptr, m_rect, stream), STG_E_READFAULT);
    EXPECT_EQ(StandInLiveBstrCount(), live) << "nothing leaked";
}

TEST_F(ControlHost, PropertyBagByName)
{
    CComPtr<CStandInPropertyBag> bag;
    bag.Attach(CStandInPropertyBag::Create());
    const struct
    {
        const char16_t* name;
        VARIANT value;
    } values[] = {
        {u"currentpage", Text(u"0")}, // "0" as text, a name in another case
        {u"BackColor", Text(u"grey")}, // does not convert: skipped
        {u"FileName", Text(u"x.dwg")},
        {u"_cx", Text(u"2540")},
    };
    for (const auto& entry : values)
    {
        VARIANT value = entry.value;
        bag->Write(entry.name, &value);
        VariantClear(&value);
    }
    CStandInControlHost host;
    // A bag goes in place of a stream; the control reads its values through IPersistPropertyBag.
    ASSERT_EQ(host.Create(u"Keplan.TestControl", nullptr, m_rect, nullptr, bag), S_OK);
    EXPECT_EQ(GetText(host, u"PutLog"), "FileName,CurrentPage") << "puts in map order, the bad value skipped";
    EXPECT_EQ(GetText(host, u"CurrentPage"), "0");
    // "grey" does not convert, so BackColor keeps its member default of 0xFFFFFF.
    EXPECT_EQ(GetText(host, u"BackColor"), std::to_string(0xFFFFFF));
    CComPtr<IOleObject> object;
    host.Control()->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object));
    SIZE extent{};
    // The text "2540" under _cx was converted into the extent that GetExtent reports.
    object->GetExtent(DVASPECT_CONTENT, &extent);
    EXPECT_EQ(extent.cx, 2540);

    CComPtr<CStandInPropertyBag> saved;
    saved.Attach(CStandInPropertyBag::Create());
    CComPtr<IPersistPropertyBag> persist;
    host.Control()->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(&persist));
    ASSERT_EQ(persist->Save(saved, TRUE, TRUE), S_OK);
    // Save writes the data entries first and then every map property in map order, including
    // BackColor, which was never loaded.
    const std::vector<std::u16string> expected{u"_cx", u"_cy", u"FileName", u"CurrentPage", u"BackColor"};
    EXPECT_EQ(saved->Names(), expected);
    ASSERT_NE(saved->Find(u"CurrentPage"), nullptr);
    // Saved as a number, although it was loaded from the text "0".
    EXPECT_EQ(saved->Find(u"CurrentPage")->lVal, 0);
}

TEST_F(ControlHost, KeysGoToTheUIActiveControlFirst)
{
    CStandInControlHost host;
    ASSERT_EQ(host.Create(u"Keplan.TestControl", m_parent, m_rect), S_OK);
    MSG key{};
    key.hwnd = host.ControlWindow();
    key.message = WM_KEYDOWN;
    key.wParam = VK_F1;
    // Returns false before UI activation, even for F1, the key the control keeps.
    EXPECT_FALSE(host.PreTranslateMessage(&key)) << "not UI-active yet";
    ASSERT_EQ(host.UIActivate(), S_OK);
    EXPECT_TRUE(host.IsUIActive());
    const struct
    {
        WPARAM key;
        bool kept;
    } cases[] = {{VK_F1, true}, {VK_F2, false}};
    for (const auto& c : cases)
    {
        key.wParam = c.key;
        EXPECT_EQ(host.PreTranslateMessage(&key), c.kept) << c.key;
    }
}

TEST_F(ControlHost, DrawsIntoAMetafileContext)
{
    CStandInControlHost host;
    ASSERT_EQ(host.Create(u"Keplan.TestControl", m_parent, m_rect), S_OK);
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    // Only TECHNOLOGY is overridden, and that is the capability OnDraw records, so DrawnTechnology
    // reports DT_METAFILE.
    ASSERT_TRUE(StandInSetDeviceCaps(dc, TECHNOLOGY, DT_METAFILE));
    RECT bounds{0, 0, 100, 50};
    EXPECT_EQ(host.Draw(dc, bounds), S_OK);
    EXPECT_EQ(GetText(host, u"DrawnTechnology"), std::to_string(DT_METAFILE));
    DeleteDC(dc);
}

TEST_F(ControlHost, ViewChangeWithoutWindow)
{
    const struct
    {
        const char* what;
        bool withWindow;
        int changes;
    } cases[] = {{"no window: through the advise sink", false, 1}, {"a window: invalidated", true, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CStandInControlHost host;
        ASSERT_EQ(host.Create(u"Keplan.TestControl", c.withWindow ? m_parent : nullptr, m_rect), S_OK);
        EXPECT_EQ(host.Call(u"ChangeView", DISPATCH_METHOD, {}), S_OK);
        EXPECT_EQ(host.ViewChanges(), c.changes);
    }
}

TEST_F(ControlHost, AmbientFont)
{
    CStandInControlHost host;
    ASSERT_EQ(host.Create(u"Keplan.TestControl", m_parent, m_rect), S_OK);
    comtest::Variant none;
    // Without an ambient font the control's GetAmbientFont fails, and get_AmbientFontName passes
    // that HRESULT on.
    EXPECT_EQ(host.Call(u"AmbientFontName", DISPATCH_PROPERTYGET, {}, &none), DISP_E_MEMBERNOTFOUND);
    Font font;
    host.SetAmbientFont(&font);
    EXPECT_EQ(GetText(host, u"AmbientFontName"), "Arial");
    host.Close();
    // The font is cleared after Close. A count back at 1 means every reference taken through the
    // host was released.
    host.SetAmbientFont(nullptr);
    EXPECT_EQ(font.references, 1u);
}

TEST_F(ControlHost, EventsByName)
{
    CStandInControlHost host;
    ASSERT_EQ(host.Create(u"Keplan.TestControl", m_parent, m_rect), S_OK);
    EXPECT_EQ(host.OnEvent(u"NoSuchEvent", [](DISPPARAMS*) {}), DISP_E_UNKNOWNNAME);
    int calls = 0;
    // "clicked" binds to the Clicked event, so event names are matched without regard to case.
    ASSERT_EQ(host.OnEvent(u"clicked",
                           [&calls](DISPPARAMS* params) {
                               ++calls;
                               *params->rgvarg[0].plVal = 1;
                           }),
              S_OK);
    comtest::Variant cancelled;
    EXPECT_EQ(host.Call(u"Click", DISPATCH_METHOD, {}, &cancelled), S_OK);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(cancelled.lVal, 1);
}

TEST_F(ControlHost, PropertyPageApplied)
{
    CStandInControlHost host;
    ASSERT_EQ(host.Create(u"Keplan.TestControl", m_parent, m_rect), S_OK);
    CComPtr<ISpecifyPropertyPages> specify;
    ASSERT_EQ(host.Control()->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&specify)), S_OK);
    CAUUID pages{};
    // Each CLSID is listed once, although CLSID_TestPage is named by two properties and
    // CLSID_MissingPage by a property and a PROP_PAGE entry.
    ASSERT_EQ(specify->GetPages(&pages), S_OK);
    ASSERT_EQ(pages.cElems, 2u) << "each page once";
    EXPECT_EQ(pages.pElems[0], CLSID_TestPage);
    EXPECT_EQ(pages.pElems[1], CLSID_MissingPage);
    CoTaskMemFree(pages.pElems);

    RECT pageRect{0, 0, 300, 200};
    ASSERT_EQ(host.ShowPropertyPages(m_parent, pageRect), S_OK);
    // CLSID_MissingPage has no object map entry and no registration, so it cannot be created and
    // the host leaves it out.
    ASSERT_EQ(host.PropertyPages().size(), 1u) << "the page that cannot be made is left out";
    IPropertyPage* page = host.PropertyPages()[0];
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    PROPPAGEINFO info{};
    ASSERT_EQ(page->GetPageInfo(&info), S_OK);
    EXPECT_EQ(Ascii(info.pszTitle, 4), "View");
    EXPECT_EQ(info.pszHelpFile, nullptr);
    EXPECT_EQ(info.size.cx, 375);
    EXPECT_EQ(info.size.cy, 178);
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszDocString);

    HWND pageWindow = nullptr;
    // The page window is the container child that holds edit control 201 from the page's dialog
    // template.
    for (HWND child = GetWindow(m_parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
    {
        if (GetDlgItem(child, 201) != nullptr)
        {
            pageWindow = child;
        }
    }
    ASSERT_NE(pageWindow, nullptr);
    SetDlgItemTextA(pageWindow, 201, "paged.dwg");
    // EN_CHANGE reaches OnChange, whose SetDirty(TRUE) reports the status change to the page site;
    // the host records the flags it receives.
    SendMessageA(pageWindow, WM_COMMAND, MAKEWPARAM(201, EN_CHANGE), 0);
    EXPECT_EQ(page->IsPageDirty(), S_OK);
    EXPECT_EQ(host.LastPageStatus(), static_cast<DWORD>(PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE));
    // Control 202 is not in the template; sending the command directly still reaches OnRevert,
    // which clears the dirty state.
    SendMessageA(pageWindow, WM_COMMAND, MAKEWPARAM(202, BN_CLICKED), 0);
    EXPECT_EQ(host.LastPageStatus(), 0u) << "clean again";
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    SendMessageA(pageWindow, WM_COMMAND, MAKEWPARAM(201, EN_CHANGE), 0);

    // Apply reads the edit text and puts it as FileName on each object given to the page.
    EXPECT_EQ(host.ApplyPropertyPages(), S_OK);
    EXPECT_EQ(GetText(host, u"FileName"), "paged.dwg");
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    host.ClosePropertyPages();
}

} // namespace

namespace
{

TEST_F(ControlHost, ReleasedControlIsNeverCalled)
{
    CStandInControlHost host;
    ASSERT_EQ(host.Create(u"Keplan.TestControl", nullptr, m_rect), S_OK);
    EXPECT_EQ(GetText(host, u"CurrentPage"), "1");
    // The serial belongs to the object rather than to its address, so the test can ask whether the
    // control is alive after it is freed.
    const ULONG serial = StandInObjectSerialOf(host.Control());
    ASSERT_NE(serial, 0u);
    EXPECT_TRUE(StandInObjectSerialIsLive(serial));

    // Released once too often elsewhere: the host's two references go, and
    // the control with them.
    IUnknown* control = host.Control();
    control->Release();
    control->Release();
    EXPECT_FALSE(StandInObjectSerialIsLive(serial));
    EXPECT_EQ(StandInObjectSerialOf(control), 0u);

    comtest::Variant result;
    // From here on every host call reports RPC_E_DISCONNECTED without reaching the freed control.
    EXPECT_EQ(host.Call(u"CurrentPage", DISPATCH_PROPERTYGET, {}, &result), RPC_E_DISCONNECTED);
    EXPECT_EQ(host.CallId(kDispidFileName, DISPATCH_PROPERTYPUT, {Text(u"x")}), RPC_E_DISCONNECTED);
    HDC dc = CreateCompatibleDC(nullptr);
    RECT bounds{0, 0, 10, 10};
    EXPECT_EQ(host.Draw(dc, bounds), RPC_E_DISCONNECTED);
    DeleteDC(dc);
    EXPECT_EQ(host.ControlWindow(), nullptr);
    EXPECT_EQ(host.Close(), RPC_E_DISCONNECTED);
    EXPECT_EQ(host.Control(), nullptr);
}

} // namespace
