#pragma once

// The KeplanX control as a container has it, headless: a scratch world
// (cache, registry, PATH with a crvdrv.ini of the test's own), the control's
// class registered by a script of the test's own, the library loaded from
// the registry by the first control made, and a host over a container
// window. The library is let go after each test, so that its kernel ends.
//
// Beside the automation interface, a test can reach what the viewer window
// reaches, the control's side of the view (CKernViewControl), through the
// object behind IKeplanX: only its virtual functions are called, so the
// test needs the library only at run time.

#include <KeplanX.h>
#include <ZEMCtrlView.h>

#include "automation_text.h"
#include "keplanx_class_script.h"
#include "scratch_directory.h"

#include <atlbase.h>
#include <kernel_standin.h>
#include <objbase.h>
#include <oleauto.h>
#include <standin_com.h>
#include <standin_host.h>
#include <standin_process.h>
#include <standin_user.h>
#include <winnls.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <link.h>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace keplanxtest
{

using keplanx_class::kControlClass;
using keplanx_class::kRegistration;

// A page of vector content: a white sheet with a black frame and a red line
// across its middle.
inline constexpr const char* kVectorPage = "page\n"
                                           "image vector\n"
                                           "width 2\n"
                                           "rect 0.5 0.5 3.5 2.5\n"
                                           "colour 255 0 0\n"
                                           "line 0.5 1.5 3.5 1.5\n";
// A scanned page: one black column on white.
inline constexpr const char* kRasterPage = "page\n"
                                           "image bilevel\n"
                                           "raster 0 0 4 3 8 6\n"
                                           "row 0008\nrow 0008\nrow 0008\nrow 0008\nrow 0008\nrow 0008\n";

inline std::string Document(int vectorPages, int rasterPages = 0)
{
    std::string text = "ktd 1\npaper 0 0 4 3\nresolution 100\n";
    for (int i = 0; i < vectorPages; ++i)
        text += kVectorPage;
    for (int i = 0; i < rasterPages; ++i)
        text += kRasterPage;
    return text;
}

// The libraries mapped into the process that hold thread storage.
inline std::set<std::string> LibrariesWithThreadStorage()
{
    std::set<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found)
        {
            if (info->dlpi_tls_modid != 0 && info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
                static_cast<std::set<std::string>*>(found)->insert(info->dlpi_name);
            return 0;
        },
        &names);
    return names;
}

// The libraries with thread storage that the control's library brings in
// (through the XML parser's network and crypto libraries) stay mapped for
// the rest of the process, while the control's own library comes and goes:
// the leak checker cannot walk the thread storage of a library unmapped
// under it.
inline void KeepLibrariesLoadedWithTheControl(const std::set<std::string>& before)
{
    static bool kept = false;
    if (kept)
        return;
    kept = true;
    for (const std::string& name : LibrariesWithThreadStorage())
        if (before.count(name) == 0 && name.find("libkeplanx") == std::string::npos)
            dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// A BSTR that frees itself.
class Bstr
{
public:
    explicit Bstr(const std::u16string& text)
        : m_text(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())))
    {
    }
    explicit Bstr(const std::string& utf8) : Bstr(Utf16(utf8)) {}
    explicit Bstr(const char* utf8) : Bstr(Utf16(utf8)) {}
    Bstr() = default;
    ~Bstr() { SysFreeString(m_text); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;

    operator BSTR() const { return m_text; }
    BSTR* operator&() { return &m_text; }
    std::string Text() const { return Utf8(m_text); }

private:
    BSTR m_text = nullptr;
};

inline VARIANT Long(LONG value)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

inline VARIANT Text(const std::string& utf8)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    const std::u16string wide = Utf16(utf8);
    v.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    return v;
}

inline VARIANT Double(double value)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_R8;
    v.dblVal = value;
    return v;
}

// A VARIANT that clears itself.
struct Variant : VARIANT
{
    Variant() { VariantInit(this); }
    ~Variant() { VariantClear(this); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
};

inline std::string ClassOf(HWND window)
{
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

inline std::string RectText(const RECT& rect)
{
    char text[64];
    std::snprintf(text, sizeof text, "(%d, %d, %d, %d)", static_cast<int>(rect.left),
                  static_cast<int>(rect.top), static_cast<int>(rect.right), static_cast<int>(rect.bottom));
    return text;
}

// A child window's rectangle in its parent's client area, as text.
inline std::string ChildRect(HWND window)
{
    RECT rect{};
    GetWindowRect(window, &rect);
    HWND parent = GetParent(window);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    return RectText(rect);
}

class KeplanXTest : public ::testing::Test
{
public:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 300;

    void SetUp() override
    {
        m_scratch.emplace("keplan-keplanx");
        m_root = m_scratch->root;
        ASSERT_FALSE(m_root.empty());
        std::filesystem::create_directories(m_root / "bin");
        std::filesystem::create_directories(m_root / "docs");
        const char* path = std::getenv("PATH");
        m_path.emplace("PATH", ((m_root / "bin").string() + ":" + (path != nullptr ? path : "")).c_str());
        WriteIni("[KeplanX]\n");
        StandInSetRegistryRoot((m_root / "registry").c_str());
        StandInResetUser();
        StandInClearUrlCacheRequests();
        m_liveHandles = StandInKernelLiveHandles();
        m_liveBstrs = StandInLiveBstrCount();
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        ASSERT_EQ(
            StandInRegistrarRun(kRegistration, sizeof kRegistration - 1, TRUE, KEPLANX_LIBRARY, nullptr),
            S_OK);
        m_parent = CreateWindowExA(0, "STATIC", "container", WS_POPUP | WS_VISIBLE, 0, 0, kWidth + 40,
                                   kHeight + 40, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_parent, nullptr);
    }

    void TearDown() override
    {
        CloseControl();
        DestroyWindow(m_parent);
        CoFreeUnusedLibraries();
        CoUninitialize();
        EXPECT_EQ(StandInLoadedServerCount(), 0u) << "the control's library was let go";
        EXPECT_EQ(StandInKernelLiveHandles(), m_liveHandles) << "its kernel ended with it";
        EXPECT_EQ(StandInLiveBstrCount(), m_liveBstrs) << "no string left behind";
        StandInResetUser();
        StandInSetRegistryRoot(nullptr);
        m_path.reset();
        m_scratch.reset();
    }

    void WriteIni(const std::string& text) const { std::ofstream(m_root / "bin" / "crvdrv.ini") << text; }

    // A file in the scratch documents' directory.
    std::string WriteDocument(const std::string& name, const std::string& text) const
    {
        const std::filesystem::path path = m_root / "docs" / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    // The control, active in place over the container window (none: no
    // window), made new or loaded.
    HRESULT Create(bool withWindow = true, IStream* stream = nullptr, IPropertyBag* bag = nullptr)
    {
        RECT rect{10, 10, 10 + kWidth, 10 + kHeight};
        m_early.Release();
        const std::set<std::string> before = LibrariesWithThreadStorage();
        const HRESULT hr = host.Create(kControlClass, withWindow ? m_parent : nullptr, rect, stream, bag);
        KeepLibrariesLoadedWithTheControl(before);
        if (SUCCEEDED(hr))
            host.Control()->QueryInterface(IID_IKeplanX, reinterpret_cast<void**>(&m_early));
        return hr;
    }

    // The control window goes, and comes again over the container window.
    void Deactivate()
    {
        CComQIPtr<IOleInPlaceObject> inPlace(host.Control());
        ASSERT_EQ(inPlace->InPlaceDeactivate(), S_OK);
        ASSERT_EQ(ControlWindow(), nullptr);
    }
    void Activate()
    {
        CComQIPtr<IOleObject> object(host.Control());
        RECT rect{10, 10, 10 + kWidth, 10 + kHeight};
        ASSERT_EQ(object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, m_parent, &rect), S_OK);
        ASSERT_NE(ControlWindow(), nullptr);
    }

    // Lets go of the control, as the container does.
    void CloseControl()
    {
        m_early.Release();
        host.Close();
        Pump();
    }

    // Early bound.
    IKeplanX* Control() const { return m_early; }
    // The object behind the interface, as the viewer window and the view's
    // menu reach it.
    CKernViewControl& Seam() const { return *static_cast<CZEMCtrlView*>(m_early.p); }
    const std::map<LONG, CComBSTR>& CustomMenuItems() const
    {
        return static_cast<CZEMCtrlView*>(m_early.p)->GetCustomMenuItems();
    }

    HRESULT Put(DISPID id, VARIANT value) { return host.CallId(id, DISPATCH_PROPERTYPUT, {value}); }
    HRESULT PutFileName(const std::string& name) { return Put(DISPID_KX_FILENAME, Text(name)); }
    HRESULT Method(DISPID id, std::vector<VARIANT> arguments = {}, VARIANT* result = nullptr)
    {
        return host.CallId(id, DISPATCH_METHOD, std::move(arguments), result);
    }
    LONG GetLong(DISPID id)
    {
        Variant result;
        EXPECT_EQ(host.CallId(id, DISPATCH_PROPERTYGET, {}, &result), S_OK) << id;
        return result.vt == VT_I4 || result.vt == VT_UI4 ? result.lVal : -999;
    }
    std::string GetText(DISPID id)
    {
        Variant result;
        EXPECT_EQ(host.CallId(id, DISPATCH_PROPERTYGET, {}, &result), S_OK) << id;
        return result.vt == VT_BSTR ? Utf8(result.bstrVal) : "<not a string>";
    }

    // Paints what is invalid and runs what is posted, as the message loop
    // does.
    static void Pump() { StandInPumpUntilIdle(); }

    HWND ControlWindow() { return host.ControlWindow(); }
    // The control window's children of a class, visible or not.
    std::vector<HWND> Children(const std::string& windowClass)
    {
        std::vector<HWND> found;
        HWND control = ControlWindow();
        for (HWND child = GetWindow(control, GW_CHILD); child != nullptr;
             child = GetWindow(child, GW_HWNDNEXT))
            if (ClassOf(child) == windowClass)
                found.push_back(child);
        return found;
    }
    HWND ViewWindow()
    {
        for (HWND child : Children("KeplanKernView"))
            if (IsWindowVisible(child))
                return child;
        return nullptr;
    }
    HWND TopBar()
    {
        std::vector<HWND> bars = Children("KeplanXCtrlToolBar");
        return bars.empty() ? nullptr : bars.front();
    }
    HWND MarkupBar()
    {
        std::vector<HWND> bars = Children("KeplanXMarkupToolBar");
        return bars.empty() ? nullptr : bars.front();
    }
    // The common-controls tool bar inside a band.
    static HWND Buttons(HWND band)
    {
        for (HWND child = band != nullptr ? GetWindow(band, GW_CHILD) : nullptr; child != nullptr;
             child = GetWindow(child, GW_HWNDNEXT))
            if (ClassOf(child) == "ToolbarWindow32")
                return child;
        return nullptr;
    }

    // How often the kernel was asked for a call whose record starts so,
    // since recording started.
    static int KernelCalls(const std::string& prefix)
    {
        int count = 0;
        for (int i = 0; i < StandInKernelCallCount(); ++i)
            if (std::string(StandInKernelCall(i)).rfind(prefix, 0) == 0)
                ++count;
        return count;
    }
    static std::vector<std::string> KernelCallsOf(const std::string& prefix)
    {
        std::vector<std::string> found;
        for (int i = 0; i < StandInKernelCallCount(); ++i)
            if (std::string(StandInKernelCall(i)).rfind(prefix, 0) == 0)
                found.push_back(StandInKernelCall(i));
        return found;
    }

    std::optional<CachedScratchDirectory> m_scratch;
    std::optional<ScopedEnv> m_path;
    std::filesystem::path m_root;
    CStandInControlHost host;
    HWND m_parent = nullptr;

private:
    CComPtr<IKeplanX> m_early;
    int m_liveHandles = 0;
    size_t m_liveBstrs = 0;
};

} // namespace keplanxtest
