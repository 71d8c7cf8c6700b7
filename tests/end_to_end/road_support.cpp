/*
 * Gives end-to-end tests a prepared world and a hosted control to drive. CRoadWorld points the
 * cache, the registry and PATH at scratch places, starts COM and registers keplanx.ocx through its
 * DllRegisterServer, keeping any failure in m_ready. CRoadControl then creates the control by
 * class inside a popup window, records each source event with its arguments as text, and calls
 * properties and methods by DISPID. Page coordinates are turned into device points through
 * GetCurrentView and the view window's client rectangle, so clicks and drags can be sent as mouse
 * events with a pump after each. Window pictures are compared pixel by pixel with PNG references
 * under the test data.
 */
#include "road_support.h"
#include "sample_path.h"

#include "pdf_picture.h"

#include <objbase.h>
#include <standin_process.h>
#include <standin_user.h>
#include <winbase.h>
#include <winnls.h>
#include <winuser.h>

#include <cstdlib>
#include <filesystem>

namespace road
{

namespace
{

// Class identifier given to m_host.Create to make the control.
constexpr const char16_t* kControlClass = u"{D1AED11F-3900-4E0B-AF4C-879466619779}";

// The event names of the control's source interface, by DISPID.
const char* const kEventNames[] = {
    "",
    "CustomMenuCommand",
    "KeyPress",
    "Redraw",
    "PreNewMarkup",
    "NewMarkupCreated",
    "PreOpenMarkup",
    "MarkupOpened",
    "PreSaveMarkup",
    "MarkupSaved",
    "PreCloseMarkup",
    "MarkupClosed",
    "PrePrintView",
    "ViewPrinted",
    "ItemClicked",
};

// For example, the name "zoom" gives KEPLAN_TEST_DATA/end_to_end/zoom.png.
std::string ReferencePath(const std::string& name)
{
    return std::string(KEPLAN_TEST_DATA) + "/end_to_end/" + name + ".png";
}

} // namespace

std::string Sample(const std::string& name)
{
    return SamplePath(name);
}

std::string Fixture(const std::string& name)
{
    return std::string(KEPLAN_TEST_DATA) + "/" + name;
}

// Each VARIANT helper calls VariantInit before setting vt, so no field starts out holding stale
// data.
VARIANT Long(LONG value)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

VARIANT Text(const std::string& utf8)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    const std::u16string wide = Utf16(utf8);
    // The length is passed, so the string need not end in a zero; the BSTR belongs to the returned
    // VARIANT.
    v.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    return v;
}

VARIANT Double(double value)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_R8;
    v.dblVal = value;
    return v;
}

// Called after each action, so events and redraws have run before a test looks at the result.
void Pump()
{
    StandInPumpUntilIdle();
}

CRoadWorld::CRoadWorld()
{
    // The registry directory is made before KEPLAN_REGISTRY points at it; each ScopedEnv keeps its
    // variable set for the world's life.
    const std::string registry = m_scratch.Path("registry");
    std::filesystem::create_directories(registry);
    m_cache = std::make_unique<ScopedEnv>("XDG_CACHE_HOME", m_scratch.Path("cache").c_str());
    m_registry = std::make_unique<ScopedEnv>("KEPLAN_REGISTRY", registry.c_str());
    // The drivers lie beside the project's crvdrv.ini; the control's library
    // is found by its name on PATH.
    const char* path = std::getenv("PATH");
    // Entries are colon-separated: the driver directory, then the control directory, then the
    // inherited PATH, or "/usr/bin:/bin" when PATH is unset.
    const std::string search = std::string(KEPLAN_DRIVER_DIR) + ":" + KEPLAN_CONTROL_DIR + ":" +
                               (path != nullptr ? path : "/usr/bin:/bin");
    m_path = std::make_unique<ScopedEnv>("PATH", search.c_str());
    StandInSetRegistryRoot(nullptr);
    StandInResetUser();
    // On any failure, m_ready holds the message and the constructor returns early, so later steps
    // do not run.
    if (FAILED(CoInitialize(nullptr)))
    {
        m_ready = testing::AssertionFailure() << "COM does not start";
        return;
    }
    HMODULE library = LoadLibraryA("keplanx.ocx");
    if (library == nullptr)
    {
        m_ready = testing::AssertionFailure() << "keplanx.ocx does not load from PATH " << search;
        return;
    }
    // A missing DllRegisterServer is treated as E_NOTIMPL, so it fails the same way a failed
    // registration does.
    auto entry = reinterpret_cast<HRESULT (*)()>(GetProcAddress(library, "DllRegisterServer"));
    const HRESULT registered = entry != nullptr ? entry() : E_NOTIMPL;
    FreeLibrary(library);
    if (FAILED(registered))
        m_ready = testing::AssertionFailure() << "DllRegisterServer answered " << std::hex << registered;
}

// Undoes the constructor in reverse; the ScopedEnv members restore the environment only after this
// body, when members are destroyed.
CRoadWorld::~CRoadWorld()
{
    CoFreeUnusedLibraries();
    CoUninitialize();
    StandInResetUser();
}

CRoadControl::CRoadControl(int width, int height, int x, int y)
{
    // A STATIC popup of the given size at x, y; the control's rectangle starts at 0, 0 and so
    // fills it.
    m_container = CreateWindowExA(0, "STATIC", "container", WS_POPUP | WS_VISIBLE, x, y, width, height,
                                  nullptr, nullptr, nullptr, nullptr);
    RECT rect{0, 0, width, height};
    m_created = m_host.Create(kControlClass, m_container, rect);
    // When creation fails, m_created keeps the HRESULT for Created to report, and no events are
    // hooked.
    if (FAILED(m_created))
        return;
    // One handler per DISPID in this range, named by kEventNames; its empty first entry lets the
    // ids index the table directly, so the range must stay within the table.
    for (DISPID id = DISPID_KXE_CUSTOMMENUCOMMAND; id <= DISPID_KXE_ITEMCLICKED; ++id)
    {
        const std::string name = kEventNames[id];
        // The handler captures this, which is why the destructor closes the host before the object
        // goes away.
        m_host.OnEvent(Utf16(name).c_str(), [this, name](DISPPARAMS* params) { Record(name, params); });
    }
    Pump();
}

CRoadControl::~CRoadControl()
{
    // The host is closed before its container window is destroyed; the pump then runs whatever
    // messages remain.
    m_host.Close();
    DestroyWindow(m_container);
    Pump();
}

testing::AssertionResult CRoadControl::Created() const
{
    if (SUCCEEDED(m_created))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the control is not made by its class: " << std::hex << m_created;
}

void CRoadControl::Record(const std::string& name, DISPPARAMS* params)
{
    // For three arguments, i runs 2, 1, 0, so rgvarg[2], the first argument, is stored first.
    CRoadEvent event{name, {}};
    // Invoke has them the last parameter first.
    for (UINT i = params->cArgs; i-- > 0;)
        event.arguments.push_back(VariantText(params->rgvarg[i]));
    // The event is recorded before any answer for its name runs; the answer gets the raw
    // parameters, not the text copies.
    m_events.push_back(event);
    auto answer = m_answers.find(name);
    if (answer != m_answers.end())
        answer->second(params);
}

// Redraw is left out, so the list holds only the other events in the order they arrived.
std::vector<std::string> CRoadControl::EventNames() const
{
    std::vector<std::string> names;
    for (const CRoadEvent& event : m_events)
        if (event.name != "Redraw")
            names.push_back(event.name);
    return names;
}

// Put, Method and Get hand the HRESULT back from the host unchanged.
HRESULT CRoadControl::Put(DISPID id, VARIANT value)
{
    return m_host.CallId(id, DISPATCH_PROPERTYPUT, {value});
}

HRESULT CRoadControl::Method(DISPID id, std::vector<VARIANT> arguments, VARIANT* result)
{
    return m_host.CallId(id, DISPATCH_METHOD, std::move(arguments), result);
}

HRESULT CRoadControl::Get(DISPID id, VARIANT* result)
{
    return m_host.CallId(id, DISPATCH_PROPERTYGET, {}, result);
}

// Both METHOD and PROPERTYGET are asked for, so one helper serves either kind of member. Only S_OK
// passes; S_FALSE fails too.
testing::AssertionResult CRoadControl::GetLong(DISPID id, LONG& value, std::vector<VARIANT> arguments)
{
    CVariant result;
    const HRESULT hr =
        m_host.CallId(id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, std::move(arguments), &result);
    if (hr != S_OK)
        return testing::AssertionFailure() << "DISPID " << id << " answered " << std::hex << hr;
    // Converts in place, so a VT_I2 result or a numeric BSTR such as "42" still yields a long.
    if (VariantChangeType(&result, &result, 0, VT_I4) != S_OK)
        return testing::AssertionFailure() << "DISPID " << id << " gave no long";
    value = result.lVal;
    return testing::AssertionSuccess();
}

testing::AssertionResult CRoadControl::GetText(DISPID id, std::string& value, std::vector<VARIANT> arguments)
{
    CVariant result;
    const HRESULT hr =
        m_host.CallId(id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, std::move(arguments), &result);
    if (hr != S_OK)
        return testing::AssertionFailure() << "DISPID " << id << " answered " << std::hex << hr;
    // Unlike GetLong, nothing is converted: only a BSTR result is accepted.
    if (result.vt != VT_BSTR)
        return testing::AssertionFailure() << "DISPID " << id << " gave no string";
    value = Utf8(result.bstrVal);
    return testing::AssertionSuccess();
}

// The pump runs before hr is checked, so events raised by opening arrive even when the call fails.
testing::AssertionResult CRoadControl::Open(const std::string& path)
{
    const HRESULT hr = Put(DISPID_KX_FILENAME, Text(path));
    Pump();
    if (hr != S_OK)
        return testing::AssertionFailure() << "FileName " << path << " answered " << std::hex << hr;
    return testing::AssertionSuccess();
}

// Returns the first visible child of class KeplanKernView, or null when there is none.
HWND CRoadControl::ViewWindow() const
{
    HWND control = ControlWindow();
    for (HWND child = GetWindow(control, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
    {
        char name[64] = {};
        GetClassNameA(child, name, sizeof name);
        if (std::string(name) == "KeplanKernView" && IsWindowVisible(child))
            return child;
    }
    return nullptr;
}

// Each VT_BYREF | VT_R8 argument points at the dblVal of one CVariant, so the method writes x0,
// y0, x1 and y1 straight into them; vt is set to VT_R8 so each CVariant holds a double.
testing::AssertionResult CRoadControl::CurrentView(CView& view)
{
    CVariant x0, y0, x1, y1;
    std::vector<VARIANT> corners(4);
    VARIANT* out[] = {&x0, &y0, &x1, &y1};
    for (int i = 0; i < 4; ++i)
    {
        VariantInit(&corners[static_cast<size_t>(i)]);
        corners[static_cast<size_t>(i)].vt = VT_BYREF | VT_R8;
        out[i]->vt = VT_R8;
        corners[static_cast<size_t>(i)].pdblVal = &out[i]->dblVal;
    }
    const HRESULT hr = Method(DISPID_KX_GETCURRENTVIEW, corners);
    if (hr != S_OK)
        return testing::AssertionFailure() << "GetCurrentView answered " << std::hex << hr;
    view = CView{x0.dblVal, y0.dblVal, x1.dblVal, y1.dblVal};
    // A zero or inverted area fails here, which also keeps DevicePoint from dividing by zero.
    if (!(view.x1 > view.x0 && view.y1 > view.y0))
        return testing::AssertionFailure() << "GetCurrentView gave an empty area";
    return testing::AssertionSuccess();
}

testing::AssertionResult CRoadControl::DevicePoint(double pageX, double pageY, int quarterTurns, POINT& point)
{
    CView view;
    if (testing::AssertionResult got = CurrentView(view); !got)
        return got;
    // Fractions across the view: with a view of 0..200 by 0..100, the page point (50, 25) gives x
    // 0.25 and y 0.25.
    const double x = (pageX - view.x0) / (view.x1 - view.x0);
    const double y = (pageY - view.y0) / (view.y1 - view.y0);
    // The device's fractions from the left and from the bottom.
    double u = x, v = y;
    // Folds any count into 0..3, so -1 becomes 3 and 5 becomes 1. One quarter turn maps (0.25,
    // 0.25) to u 0.25, v 0.75.
    switch (((quarterTurns % 4) + 4) % 4)
    {
        case 1:
            u = y, v = 1 - x;
            break;
        case 2:
            u = 1 - x, v = 1 - y;
            break;
        case 3:
            u = 1 - y, v = x;
            break;
        default:
            break;
    }
    RECT client{};
    GetClientRect(ViewWindow(), &client);
    // Rounds to the nearest pixel and flips v, since device rows run down from the top: with a 400
    // x 300 client, u 0.25, v 0.75 gives (100, 75).
    point.x = static_cast<LONG>(u * client.right + 0.5);
    point.y = static_cast<LONG>((1 - v) * client.bottom + 0.5);
    // A point on the right or bottom edge counts as outside.
    if (point.x < 0 || point.y < 0 || point.x >= client.right || point.y >= client.bottom)
        return testing::AssertionFailure()
               << "page point (" << pageX << ", " << pageY << ") lies outside the view";
    return testing::AssertionSuccess();
}

testing::AssertionResult CRoadControl::Click(double pageX, double pageY, int quarterTurns)
{
    POINT at{};
    if (testing::AssertionResult inside = DevicePoint(pageX, pageY, quarterTurns, at); !inside)
        return inside;
    HWND view = ViewWindow();
    StandInMouseEventAt(view, WM_MOUSEMOVE, at.x, at.y);
    Pump();
    StandInMouseEventAt(view, WM_LBUTTONDOWN, at.x, at.y);
    Pump();
    StandInMouseEventAt(view, WM_LBUTTONUP, at.x, at.y);
    Pump();
    return testing::AssertionSuccess();
}

testing::AssertionResult CRoadControl::Drag(double fromX, double fromY, double toX, double toY,
                                            int quarterTurns)
{
    POINT from{}, to{};
    if (testing::AssertionResult inside = DevicePoint(fromX, fromY, quarterTurns, from); !inside)
        return inside;
    if (testing::AssertionResult inside = DevicePoint(toX, toY, quarterTurns, to); !inside)
        return inside;
    HWND view = ViewWindow();
    StandInMouseEventAt(view, WM_MOUSEMOVE, from.x, from.y);
    Pump();
    StandInMouseEventAt(view, WM_LBUTTONDOWN, from.x, from.y);
    Pump();
    // A drag passes through points on its way.
    constexpr int kSteps = 4;
    // Integer steps: going from x 0 to x 100 moves through 25, 50, 75 and 100, so the last move
    // lands on the end point before the button comes up.
    for (int step = 1; step <= kSteps; ++step)
    {
        StandInMouseEventAt(view, WM_MOUSEMOVE, from.x + (to.x - from.x) * step / kSteps,
                            from.y + (to.y - from.y) * step / kSteps);
        Pump();
    }
    StandInMouseEventAt(view, WM_LBUTTONUP, to.x, to.y);
    Pump();
    return testing::AssertionSuccess();
}

// With no reference yet, the picture is copied in as the reference and the check still fails, so
// it gets looked at. On a mismatch the picture is left beside the reference as .actual; on a match
// any old .actual is removed.
testing::AssertionResult FileMatchesReference(const std::string& png, const std::string& name)
{
    CRgbPicture actual;
    if (!ReadPngPicture(png, actual))
        return testing::AssertionFailure() << name << ": no picture at " << png;
    const std::string reference = ReferencePath(name);
    CRgbPicture expected;
    if (!std::filesystem::exists(reference))
    {
        std::filesystem::create_directories(std::filesystem::path(reference).parent_path());
        std::error_code error;
        if (!std::filesystem::copy_file(png, reference, error))
            return testing::AssertionFailure()
                   << name << ": the reference " << reference << " cannot be written";
        return testing::AssertionFailure()
               << name << ": made the reference " << reference << "; look at it before it is committed";
    }
    if (!ReadPngPicture(reference, expected))
        return testing::AssertionFailure() << name << ": the reference " << reference << " is no PNG";
    const std::string beside = reference + ".actual";
    if (expected.width != actual.width || expected.height != actual.height)
    {
        std::filesystem::copy_file(png, beside, std::filesystem::copy_options::overwrite_existing);
        return testing::AssertionFailure()
               << name << ": " << actual.width << " x " << actual.height << " pixels, the reference "
               << expected.width << " x " << expected.height << "; the actual picture is " << beside;
    }
    int differ = 0;
    int firstX = -1, firstY = -1;
    for (int y = 0; y < actual.height; ++y)
        for (int x = 0; x < actual.width; ++x)
            if (actual.At(x, y) != expected.At(x, y) && differ++ == 0)
                firstX = x, firstY = y;
    if (differ == 0)
    {
        std::filesystem::remove(beside);
        return testing::AssertionSuccess();
    }
    std::filesystem::copy_file(png, beside, std::filesystem::copy_options::overwrite_existing);
    return testing::AssertionFailure()
           << name << ": " << differ << " pixels differ from the reference, the first at (" << firstX << ", "
           << firstY << "); the actual picture is " << beside;
}

testing::AssertionResult MatchesReference(HWND window, const std::string& name)
{
    COutsideScratch scratch;
    const std::string png = scratch.Path(name + ".png");
    // A null window fails the same way a picture that cannot be written does.
    if (window == nullptr || !StandInWriteWindowPicturePng(window, png.c_str()))
        return testing::AssertionFailure() << name << ": the window's picture cannot be written";
    return FileMatchesReference(png, name);
}

} // namespace road
