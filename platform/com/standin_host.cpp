// The control host: the site the control talks to, and the host's calls.

#include "standin_host.h"

#include "com_p.h"
#include "objbase.h"
#include "oleauto.h"
#include "standin_com.h"

#include <cctype>
#include <map>

using namespace com_internal;

// ---- The property bag ----

namespace
{

// Ignores case only for ASCII characters; characters from 0x80 up must match exactly. b must end
// with a zero, and both names must end together. Example: "BackColor" against u"backcolor" is
// true, while "Back" against u"BackColor" stops at i = 4 with b[4] = 'C' and is false.
bool SameName(const std::u16string& a, const char16_t* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i] != 0; ++i)
    {
        const char16_t x = a[i] < 0x80 ? static_cast<char16_t>(std::tolower(a[i])) : a[i];
        const char16_t y = b[i] < 0x80 ? static_cast<char16_t>(std::tolower(b[i])) : b[i];
        if (x != y)
        {
            return false;
        }
    }
    return i == a.size() && b[i] == 0;
}

} // namespace

// Answers only IUnknown and IPropertyBag, both with the same pointer.
HRESULT STDMETHODCALLTYPE CStandInPropertyBag::QueryInterface(REFIID iid, void** object)
{
    if (object == nullptr)
    {
        return E_POINTER;
    }
    if (iid == IID_IUnknown || iid == IID_IPropertyBag)
    {
        *object = static_cast<IPropertyBag*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// Deletes the bag on the last reference, so nothing may touch it after a Release that returned 0.
ULONG STDMETHODCALLTYPE CStandInPropertyBag::Release()
{
    const ULONG left = --m_references;
    if (left == 0)
    {
        delete this;
    }
    return left;
}

// The bag owns the VARIANTs that Write copied in; clearing them frees their strings and releases
// their interfaces.
CStandInPropertyBag::~CStandInPropertyBag()
{
    for (auto& entry : m_values)
    {
        VariantClear(&entry.second);
    }
}

// Searches in write order and takes the first name that SameName matches; a missing name returns
// E_INVALIDARG and leaves value as it was. On the typed path VariantInit overwrites value without
// clearing it, so only its vt may be set on entry. Example: a stored VT_I4 of 5 requested as
// VT_BSTR comes back as the string "5".
HRESULT STDMETHODCALLTYPE CStandInPropertyBag::Read(LPCOLESTR name, VARIANT* value, IErrorLog*)
{
    if (name == nullptr || value == nullptr)
    {
        return E_POINTER;
    }
    for (const auto& entry : m_values)
    {
        if (SameName(entry.first, name))
        {
            // The caller may ask for a type: a value that does not convert
            // to it is an error, not another type.
            if (value->vt != VT_EMPTY)
            {
                const VARTYPE wanted = value->vt;
                VariantInit(value);
                return VariantChangeType(value, &entry.second, 0, wanted);
            }
            // VariantCopy clears value first and gives the caller a copy that the caller owns and
            // must clear.
            return VariantCopy(value, &entry.second);
        }
    }
    return E_INVALIDARG;
}

// If the name is already present, in any ASCII case, its value is replaced in place and the key
// keeps its first spelling; VariantCopy clears the old value first.
HRESULT STDMETHODCALLTYPE CStandInPropertyBag::Write(LPCOLESTR name, VARIANT* value)
{
    if (name == nullptr || value == nullptr)
    {
        return E_POINTER;
    }
    for (auto& entry : m_values)
    {
        if (SameName(entry.first, name))
        {
            return VariantCopy(&entry.second, value);
        }
    }
    // The copy is made before the entry is added, so a failed copy leaves the bag unchanged.
    VARIANT copy;
    VariantInit(&copy);
    const HRESULT hr = VariantCopy(&copy, value);
    if (FAILED(hr))
    {
        return hr;
    }
    std::u16string key;
    for (const char16_t* c = name; *c != 0; ++c)
    {
        key.push_back(*c);
    }
    m_values.emplace_back(std::move(key), copy);
    return S_OK;
}

// Names come back in first-write order, each spelled as it was first written.
std::vector<std::u16string> CStandInPropertyBag::Names() const
{
    std::vector<std::u16string> names;
    for (const auto& entry : m_values)
    {
        names.push_back(entry.first);
    }
    return names;
}

// Points at the bag's own value, so callers read it but must neither clear nor free it; returns
// null when no name matches.
const VARIANT* CStandInPropertyBag::Find(const std::u16string& name) const
{
    for (const auto& entry : m_values)
    {
        if (SameName(entry.first, name.c_str()))
        {
            return &entry.second;
        }
    }
    return nullptr;
}

// ---- The site ----

class CStandInControlHost::Site final : public IOleClientSite,
                                        public IOleInPlaceSite,
                                        public IOleControlSite,
                                        public IDispatch,
                                        public IAdviseSink,
                                        public IPropertyPageSite
{
public:
    // The parent window from Create. While it is null, the site refuses in-place activation and
    // GetWindow fails.
    HWND window = nullptr;
    // Set from Create's rect and replaced by the control's OnPosRectChange. GetWindowContext
    // returns it as both position and clip, and UIActivate passes it to DoVerb.
    RECT position{};
    // The site holds one reference, taken by SetAmbientFont and released either there or in the
    // destructor.
    IFont* font = nullptr;
    bool userMode = true;
    // The high bit marks a system-colour index, here COLOR_WINDOW, which OleTranslateColor
    // resolves through GetSysColor.
    OLE_COLOR backColour = 0x80000000 | COLOR_WINDOW;
    // Counts OnViewChange calls and is never reset, so the count spans every control the host has
    // made.
    int viewChanges = 0;
    // Holds only the flags of the latest OnStatusChange; earlier flags are replaced, not combined.
    DWORD pageStatus = 0;
    // Set and cleared by the control through OnUIActivate and OnUIDeactivate; UIActivate reads it
    // after DoVerb.
    bool uiActive = false;

    Site() = default;

    // Each interface gets its own base-class pointer. IUnknown is answered with the IOleClientSite
    // pointer, so identity checks see a single object, and IOleWindow with the IOleInPlaceSite
    // pointer, whose base holds GetWindow.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
        {
            return E_POINTER;
        }
        if (iid == IID_IUnknown || iid == IID_IOleClientSite)
        {
            *object = static_cast<IOleClientSite*>(this);
        }
        else if (iid == IID_IOleInPlaceSite || iid == IID_IOleWindow)
        {
            *object = static_cast<IOleInPlaceSite*>(this);
        }
        else if (iid == IID_IOleControlSite)
        {
            *object = static_cast<IOleControlSite*>(this);
        }
        else if (iid == IID_IDispatch)
        {
            *object = static_cast<IDispatch*>(this);
        }
        else if (iid == IID_IAdviseSink)
        {
            *object = static_cast<IAdviseSink*>(this);
        }
        else if (iid == IID_IPropertyPageSite)
        {
            *object = static_cast<IPropertyPageSite*>(this);
        }
        else
        {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    // The count starts at 1 for the host that made the site with new; the host drops that
    // reference in its destructor.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --m_references;
        if (left == 0)
        {
            delete this;
        }
        return left;
    }

    // IOleClientSite
    HRESULT STDMETHODCALLTYPE SaveObject() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    // The site has no container, so a control asking for one gets null and E_NOINTERFACE.
    HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** container) override
    {
        if (container != nullptr)
        {
            *container = nullptr;
        }
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleInPlaceSite
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* hwnd) override
    {
        if (hwnd == nullptr)
        {
            return E_POINTER;
        }
        *hwnd = window;
        return window != nullptr ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    // Returns S_FALSE rather than an error when there is no parent window, telling the control not
    // to activate in place.
    HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override { return window != nullptr ? S_OK : S_FALSE; }
    HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnUIActivate() override
    {
        uiActive = true;
        return S_OK;
    }
    // No frame or document window is offered, the clip rectangle is the whole position, and no
    // accelerators are shared. The cb field of info is left as the caller set it.
    HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                               LPRECT pos, LPRECT clip, OLEINPLACEFRAMEINFO* info) override
    {
        if (frame != nullptr)
        {
            *frame = nullptr;
        }
        if (document != nullptr)
        {
            *document = nullptr;
        }
        if (pos != nullptr)
        {
            *pos = position;
        }
        if (clip != nullptr)
        {
            *clip = position;
        }
        if (info != nullptr)
        {
            info->fMDIApp = FALSE;
            info->hwndFrame = window;
            info->haccel = nullptr;
            info->cAccelEntries = 0;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Scroll(SIZE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL) override
    {
        uiActive = false;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DiscardUndoState() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override { return S_OK; }
    // The control's requested rectangle is taken as it is; later UIActivate calls pass it back.
    HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT rect) override
    {
        if (rect != nullptr)
        {
            position = *rect;
        }
        return S_OK;
    }

    // IOleControlSite
    HRESULT STDMETHODCALLTYPE OnControlInfoChanged() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE LockInPlaceActive(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetExtendedControl(IDispatch** control) override
    {
        if (control != nullptr)
        {
            *control = nullptr;
        }
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE TransformCoords(POINT*, void*, DWORD) override { return E_NOTIMPL; }
    // Returns S_FALSE because the host takes none of the accelerators the control hands up.
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG*, DWORD) override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE OnFocus(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ShowPropertyFrame() override { return E_NOTIMPL; }

    // IDispatch: the ambient properties.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        if (count == nullptr)
        {
            return E_POINTER;
        }
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    // Ambient properties can be reached only by DISPID, because every name lookup fails.
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override
    {
        return DISP_E_UNKNOWNNAME;
    }
    // Answers property gets only. VariantInit runs first, so an unknown DISPID leaves result
    // empty. The font comes back as VT_UNKNOWN carrying its own reference, which the caller's
    // VariantClear releases; without a font, the property is reported as absent. The back colour
    // is the raw OLE_COLOR in a VT_UI4.
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                                     UINT*) override
    {
        if ((flags & DISPATCH_PROPERTYGET) == 0 || result == nullptr)
        {
            return DISP_E_MEMBERNOTFOUND;
        }
        VariantInit(result);
        switch (id)
        {
        case DISPID_AMBIENT_FONT:
            if (font == nullptr)
            {
                return DISP_E_MEMBERNOTFOUND;
            }
            font->AddRef();
            result->vt = VT_UNKNOWN;
            result->punkVal = font;
            return S_OK;
        case DISPID_AMBIENT_USERMODE:
            result->vt = VT_BOOL;
            result->boolVal = userMode ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        case DISPID_AMBIENT_BACKCOLOR:
            result->vt = VT_UI4;
            result->ulVal = backColour;
            return S_OK;
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
    }

    // IAdviseSink
    void STDMETHODCALLTYPE OnDataChange(FORMATETC*, STGMEDIUM*) override {}
    // Counts every change, whatever its aspect or index.
    void STDMETHODCALLTYPE OnViewChange(DWORD, LONG) override { ++viewChanges; }
    void STDMETHODCALLTYPE OnRename(IMoniker*) override {}
    void STDMETHODCALLTYPE OnSave() override {}
    void STDMETHODCALLTYPE OnClose() override {}

    // IPropertyPageSite
    HRESULT STDMETHODCALLTYPE OnStatusChange(DWORD flags) override
    {
        pageStatus = flags;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetLocaleID(LCID* locale) override
    {
        if (locale == nullptr)
        {
            return E_POINTER;
        }
        *locale = LOCALE_USER_DEFAULT;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPageContainer(IUnknown** container) override
    {
        if (container != nullptr)
        {
            *container = nullptr;
        }
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG*) override { return S_FALSE; }

private:
    // Private, so only Release can delete the site; the font reference it still holds is released
    // here.
    ~Site()
    {
        if (font != nullptr)
        {
            font->Release();
        }
    }
    ULONG m_references = 1;
};

namespace
{

// A sink of the control's source interface that calls handlers by DISPID.
class EventSink final : public IDispatch
{
public:
    // Keeps the source interface's IID so QueryInterface answers to it as well; a connection point
    // may ask the sink for that interface before taking it.
    explicit EventSink(const IID& iid) : m_iid(iid) {}

    // Filled by OnEvent, with one handler per sink.
    std::map<DISPID, CStandInControlHost::EventHandler> handlers;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
        {
            return E_POINTER;
        }
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == m_iid)
        {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --m_references;
        if (left == 0)
        {
            delete this;
        }
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        if (count != nullptr)
        {
            *count = 0;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    // Every event is acknowledged with S_OK. Events with no handler, or with an empty one, are
    // dropped. A handler receives the parameters exactly as the control sent them, last argument
    // first.
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                     UINT*) override
    {
        auto found = handlers.find(id);
        if (found != handlers.end() && found->second)
        {
            found->second(params);
        }
        return S_OK;
    }

private:
    // Private, so the sink ends only through Release; its count starts at 1 for its creator.
    ~EventSink() = default;
    IID m_iid;
    ULONG m_references = 1;
};

} // namespace

// ---- The host ----

CStandInControlHost::CStandInControlHost() : m_site(new Site()) {}

// Close runs first, so the control is detached and released while the site is still alive; the
// site's Release then drops the host's own reference.
CStandInControlHost::~CStandInControlHost()
{
    Close();
    m_site->Release();
}

// A host holds one control at a time, so a second Create before Close returns E_UNEXPECTED. The
// control is made in-process and started: site and load in the order its misc status asks, then
// view advise, then in-place activation if a parent was given. Any failure after creation closes
// it again, so Create can be retried.
HRESULT CStandInControlHost::Create(LPCOLESTR classOrProgId, HWND parent, const RECT& rect, IStream* stream,
                                    IPropertyBag* bag)
{
    if (m_control != nullptr)
    {
        return E_UNEXPECTED;
    }
    CLSID clsid{};
    HRESULT hr = CLSIDFromString(classOrProgId, &clsid);
    if (FAILED(hr))
    {
        return hr;
    }
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&m_control));
    if (FAILED(hr))
    {
        return hr;
    }
    // The serial is 0 for a control the ATL wrappers did not make, and Connected then treats the
    // control as live for as long as it is held.
    m_serial = StandInObjectSerialOf(m_control);
    m_control->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&m_dispatch));
    m_site->window = parent;
    m_site->position = rect;

    IOleObject* object = nullptr;
    // The QueryInterface result is not checked: object stays null for a control without
    // IOleObject, and every step that needs it is skipped.
    m_control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object));
    DWORD status = 0;
    if (object != nullptr)
    {
        object->GetMiscStatus(DVASPECT_CONTENT, &status);
    }
    // A failed GetMiscStatus leaves status at 0, so in that case the site is set after loading.
    const bool siteFirst = (status & OLEMISC_SETCLIENTSITEFIRST) != 0;
    if (object != nullptr && siteFirst)
    {
        object->SetClientSite(m_site);
    }
    // With OLEMISC_SETCLIENTSITEFIRST, the control can read ambient properties while it loads;
    // otherwise it receives the site only after a successful load.
    hr = Initialise(stream, bag);
    if (SUCCEEDED(hr) && object != nullptr && !siteFirst)
    {
        object->SetClientSite(m_site);
    }
    IViewObject* view = nullptr;
    if (SUCCEEDED(hr) && SUCCEEDED(m_control->QueryInterface(IID_IViewObject, reinterpret_cast<void**>(&view))))
    {
        // Registers the site as the view sink, so each OnViewChange raises ViewChanges.
        view->SetAdvise(DVASPECT_CONTENT, 0, static_cast<IAdviseSink*>(m_site));
        view->Release();
    }
    if (SUCCEEDED(hr) && object != nullptr && parent != nullptr)
    {
        hr = object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, m_site, 0, parent, &rect);
    }
    if (object != nullptr)
    {
        object->Release();
    }
    if (FAILED(hr))
    {
        Close();
    }
    return hr;
}

// A stream takes priority over a bag: when both are given, only the stream is loaded. Each demands
// its persistence interface and fails without it. With neither, the control is started with
// InitNew if it supports IPersistStreamInit, and is otherwise left as made, returning S_OK.
HRESULT CStandInControlHost::Initialise(IStream* stream, IPropertyBag* bag)
{
    if (stream != nullptr)
    {
        IPersistStreamInit* persist = nullptr;
        HRESULT hr = m_control->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist));
        if (FAILED(hr))
        {
            return hr;
        }
        hr = persist->Load(stream);
        persist->Release();
        return hr;
    }
    if (bag != nullptr)
    {
        IPersistPropertyBag* persist = nullptr;
        HRESULT hr = m_control->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(&persist));
        if (FAILED(hr))
        {
            return hr;
        }
        hr = persist->Load(bag, nullptr);
        persist->Release();
        return hr;
    }
    IPersistStreamInit* persist = nullptr;
    if (SUCCEEDED(m_control->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist))))
    {
        const HRESULT hr = persist->InitNew();
        persist->Release();
        return hr;
    }
    return S_OK;
}

// A serial of 0 has no liveness record, so such a control counts as live while it is held. A
// nonzero serial must still be live; otherwise the object behind m_control is already gone.
bool CStandInControlHost::Connected() const
{
    return m_control != nullptr && (m_serial == 0 || StandInObjectSerialIsLive(m_serial));
}

HRESULT CStandInControlHost::UIActivate()
{
    if (m_control == nullptr)
    {
        return E_UNEXPECTED;
    }
    if (!Connected())
    {
        return RPC_E_DISCONNECTED;
    }
    IOleObject* object = nullptr;
    HRESULT hr = m_control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object));
    if (FAILED(hr))
    {
        return hr;
    }
    hr = object->DoVerb(OLEIVERB_UIACTIVATE, nullptr, m_site, 0, m_site->window, &m_site->position);
    object->Release();
    // Both conditions are needed: DoVerb can succeed without the control ever calling
    // OnUIActivate, and in that case PreTranslateMessage passes no keys to it.
    m_uiActive = SUCCEEDED(hr) && m_site->uiActive;
    return hr;
}

// Lets the control go and leaves the host empty; returns S_FALSE when there was nothing to close.
HRESULT CStandInControlHost::Close()
{
    // Calling or releasing a freed control would run freed memory, so its pointers are dropped
    // without Release; page and connection pointers are dropped the same way.
    if (m_control != nullptr && !Connected())
    {
        // Gone already: what the host held of it is let go unread.
        m_pages.clear();
        m_connections.clear();
        m_dispatch = nullptr;
        m_control = nullptr;
        m_serial = 0;
        m_uiActive = false;
        return RPC_E_DISCONNECTED;
    }
    // Pages and connections are closed first, while the control they refer to is still held. The
    // control is then closed without saving, detached from the site and from the view advise, and
    // released last.
    ClosePropertyPages();
    for (auto& connection : m_connections)
    {
        connection.first->Unadvise(connection.second);
        connection.first->Release();
    }
    m_connections.clear();
    if (m_control == nullptr)
    {
        return S_FALSE;
    }
    IOleObject* object = nullptr;
    if (SUCCEEDED(m_control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object))))
    {
        object->Close(OLECLOSE_NOSAVE);
        object->SetClientSite(nullptr);
        object->Release();
    }
    IViewObject* view = nullptr;
    if (SUCCEEDED(m_control->QueryInterface(IID_IViewObject, reinterpret_cast<void**>(&view))))
    {
        view->SetAdvise(DVASPECT_CONTENT, 0, nullptr);
        view->Release();
    }
    if (m_dispatch != nullptr)
    {
        m_dispatch->Release();
        m_dispatch = nullptr;
    }
    m_control->Release();
    m_control = nullptr;
    m_serial = 0;
    m_uiActive = false;
    return S_OK;
}

// Returns null for a missing or gone control and for a windowless one. IOleInPlaceObject derives
// from IOleWindow, so its pointer serves for GetWindow.
HWND CStandInControlHost::ControlWindow() const
{
    if (!Connected())
    {
        return nullptr;
    }
    IOleWindow* window = nullptr;
    HWND hwnd = nullptr;
    if (SUCCEEDED(m_control->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&window))))
    {
        window->GetWindow(&hwnd);
        window->Release();
    }
    return hwnd;
}

namespace
{

// The arguments are the callee's once handed over: a call refused before
// Invoke frees them as Invoke's caller would.
HRESULT ClearedArguments(std::vector<VARIANT>& arguments, HRESULT hr)
{
    for (VARIANT& argument : arguments)
    {
        VariantClear(&argument);
    }
    return hr;
}

} // namespace

// The arguments belong to this call and are cleared on every path, including when the name is not
// found. Without a dispatch or a live control, the lookup is skipped and DISPID_UNKNOWN goes to
// CallId, which reports the reason. A null name is looked up as the empty string.
HRESULT CStandInControlHost::Call(const char16_t* name, WORD flags, std::vector<VARIANT> arguments,
                                  VARIANT* result, UINT* argError)
{
    DISPID id = DISPID_UNKNOWN;
    // Without a live control CallId refuses the call as it stands.
    if (m_dispatch != nullptr && (m_control == nullptr || Connected()))
    {
        std::u16string copy = name == nullptr ? std::u16string() : std::u16string(name);
        LPOLESTR names[] = {copy.data()};
        const HRESULT hr = m_dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        if (FAILED(hr))
        {
            return ClearedArguments(arguments, hr);
        }
    }
    return CallId(id, flags, std::move(arguments), result, argError);
}

// Returns RPC_E_DISCONNECTED for a gone control, E_UNEXPECTED when there is none, and
// E_NOINTERFACE for a control without IDispatch. result remains the caller's to clear.
HRESULT CStandInControlHost::CallId(DISPID id, WORD flags, std::vector<VARIANT> arguments, VARIANT* result,
                                    UINT* argError)
{
    if (m_control != nullptr && !Connected())
    {
        return ClearedArguments(arguments, RPC_E_DISCONNECTED);
    }
    if (m_dispatch == nullptr)
    {
        return ClearedArguments(arguments, m_control == nullptr ? E_UNEXPECTED : E_NOINTERFACE);
    }
    // Invoke takes the arguments last first.
    std::vector<VARIANT> reversed(arguments.rbegin(), arguments.rend());
    // For a property put, the value is sent as one named argument, DISPID_PROPERTYPUT, which is
    // the first of the reversed list. Example: a put of {index, value} sends rgvarg[0] = value
    // (named) and rgvarg[1] = index.
    DISPID named = DISPID_PROPERTYPUT;
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), put ? &named : nullptr,
                      static_cast<UINT>(reversed.size()), put ? 1u : 0u};
    const HRESULT hr = m_dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr,
                                          argError);
    // reversed holds shallow copies that share what arguments owned; clearing only one of the two
    // lists frees each value exactly once.
    return ClearedArguments(reversed, hr);
}

// Resolves eventName in the control's source dispinterface and connects a new sink that calls
// handler for that DISPID. Each call makes its own connection, even for an event already handled,
// and Close undoes all of them.
HRESULT CStandInControlHost::OnEvent(const char16_t* eventName, EventHandler handler)
{
    if (m_control == nullptr || eventName == nullptr)
    {
        return E_UNEXPECTED;
    }
    if (!Connected())
    {
        return RPC_E_DISCONNECTED;
    }
    IProvideClassInfo2* classInfo = nullptr;
    HRESULT hr = m_control->QueryInterface(IID_IProvideClassInfo2, reinterpret_cast<void**>(&classInfo));
    if (FAILED(hr))
    {
        return hr;
    }
    IID source{};
    // The default source IID names the connection point, and the coclass type info supplies the
    // event names.
    hr = classInfo->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source);
    ITypeInfo* coclass = nullptr;
    if (SUCCEEDED(hr))
    {
        hr = classInfo->GetClassInfo(&coclass);
    }
    classInfo->Release();
    if (FAILED(hr))
    {
        return hr;
    }
    // The source interface: the coclass's implemented type with the source
    // flag.
    ITypeInfo* events = nullptr;
    // Walks the implemented types until GetImplTypeFlags fails past the last one, taking the first
    // type flagged as source whose type info loads. A coclass with none returns
    // TYPE_E_ELEMENTNOTFOUND.
    for (UINT index = 0; events == nullptr; ++index)
    {
        INT flags = 0;
        if (FAILED(coclass->GetImplTypeFlags(index, &flags)))
        {
            break;
        }
        HREFTYPE reference = 0;
        if ((flags & IMPLTYPEFLAG_FSOURCE) != 0 && SUCCEEDED(coclass->GetRefTypeOfImplType(index, &reference)))
        {
            coclass->GetRefTypeInfo(reference, &events);
        }
    }
    coclass->Release();
    if (events == nullptr)
    {
        return TYPE_E_ELEMENTNOTFOUND;
    }
    std::u16string name(eventName);
    LPOLESTR names[] = {name.data()};
    DISPID id = DISPID_UNKNOWN;
    hr = events->GetIDsOfNames(names, 1, &id);
    events->Release();
    if (FAILED(hr))
    {
        return hr;
    }

    IConnectionPointContainer* container = nullptr;
    hr = m_control->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
    if (FAILED(hr))
    {
        return hr;
    }
    IConnectionPoint* point = nullptr;
    hr = container->FindConnectionPoint(source, &point);
    container->Release();
    if (FAILED(hr))
    {
        return hr;
    }
    // The sink starts with one reference. Advise takes its own, so after the Release below the
    // connection point owns the sink; if Advise failed, that Release deletes it.
    auto* sink = new EventSink(source);
    sink->handlers[id] = std::move(handler);
    DWORD cookie = 0;
    hr = point->Advise(sink, &cookie);
    sink->Release();
    if (FAILED(hr))
    {
        point->Release();
        return hr;
    }
    // The reference to the point from FindConnectionPoint is kept, together with the cookie, until
    // Close unadvises and releases it.
    m_connections.emplace_back(point, cookie);
    return S_OK;
}

// Returns true only when the control handled the message as an accelerator (S_OK). No message
// reaches the control unless UIActivate left the host UI-active.
bool CStandInControlHost::PreTranslateMessage(MSG* message)
{
    if (!Connected() || message == nullptr || !m_uiActive)
    {
        return false;
    }
    IOleInPlaceActiveObject* active = nullptr;
    if (FAILED(m_control->QueryInterface(IID_IOleInPlaceActiveObject, reinterpret_cast<void**>(&active))))
    {
        return false;
    }
    const HRESULT hr = active->TranslateAccelerator(message);
    active->Release();
    return hr == S_OK;
}

HRESULT CStandInControlHost::Draw(HDC dc, const RECT& bounds)
{
    if (m_control == nullptr)
    {
        return E_UNEXPECTED;
    }
    if (!Connected())
    {
        return RPC_E_DISCONNECTED;
    }
    IViewObject* view = nullptr;
    HRESULT hr = m_control->QueryInterface(IID_IViewObject, reinterpret_cast<void**>(&view));
    if (FAILED(hr))
    {
        return hr;
    }
    // Index -1 draws the whole content; no target device or continue callback is given, and bounds
    // are in dc's coordinates.
    hr = view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &bounds, nullptr, nullptr, 0);
    view->Release();
    return hr;
}

// Closes earlier pages first. Each page CLSID is created, given the site and the control as its
// only object, then activated at rect in parent. Pages that cannot be created or activated are
// skipped, and S_OK is returned even when none opened.
HRESULT CStandInControlHost::ShowPropertyPages(HWND parent, const RECT& rect)
{
    if (m_control == nullptr)
    {
        return E_UNEXPECTED;
    }
    if (!Connected())
    {
        return RPC_E_DISCONNECTED;
    }
    ClosePropertyPages();
    ISpecifyPropertyPages* specify = nullptr;
    HRESULT hr = m_control->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&specify));
    if (FAILED(hr))
    {
        return hr;
    }
    CAUUID pages{0, nullptr};
    hr = specify->GetPages(&pages);
    specify->Release();
    if (FAILED(hr))
    {
        return hr;
    }
    for (ULONG i = 0; i < pages.cElems; ++i)
    {
        IPropertyPage* page = nullptr;
        if (FAILED(CoCreateInstance(pages.pElems[i], nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                    reinterpret_cast<void**>(&page))))
        {
            continue; // a page that cannot be made is left out
        }
        page->SetPageSite(static_cast<IPropertyPageSite*>(m_site));
        IUnknown* objects[] = {m_control};
        page->SetObjects(1, objects);
        if (FAILED(page->Activate(parent, &rect, TRUE)))
        {
            page->SetObjects(0, nullptr);
            page->SetPageSite(nullptr);
            page->Release();
            continue;
        }
        m_pages.push_back(page);
    }
    // Freed even when cElems is 0, since the array came from the task allocator.
    CoTaskMemFree(pages.pElems);
    return S_OK;
}

// Returns borrowed pointers that carry no reference of their own; they stay valid until
// ClosePropertyPages or Close.
std::vector<IPropertyPage*> CStandInControlHost::PropertyPages() const
{
    return m_pages;
}

// Applies every page even after one fails; the result is the last failure, or S_OK if none failed.
HRESULT CStandInControlHost::ApplyPropertyPages()
{
    HRESULT result = S_OK;
    for (IPropertyPage* page : m_pages)
    {
        const HRESULT hr = page->Apply();
        if (FAILED(hr))
        {
            result = hr;
        }
    }
    return result;
}

// Undoes ShowPropertyPages' setup in reverse order before the host's reference is released.
void CStandInControlHost::ClosePropertyPages()
{
    for (IPropertyPage* page : m_pages)
    {
        page->Deactivate();
        page->SetObjects(0, nullptr);
        page->SetPageSite(nullptr);
        page->Release();
    }
    m_pages.clear();
}

// The flags of the latest OnStatusChange from any page, still kept after the pages close.
DWORD CStandInControlHost::LastPageStatus() const
{
    return m_site->pageStatus;
}

// The new font is referenced before the old one is released, so setting the same font again cannot
// drop its count to zero in between. Passing null clears the font, which the control then sees as
// absent.
void CStandInControlHost::SetAmbientFont(IFont* font)
{
    if (font != nullptr)
    {
        font->AddRef();
    }
    if (m_site->font != nullptr)
    {
        m_site->font->Release();
    }
    m_site->font = font;
}

void CStandInControlHost::SetAmbientUserMode(bool userMode)
{
    m_site->userMode = userMode;
}

// Stored unchanged, in whatever OLE_COLOR form it comes, and handed to the control when it reads
// the property.
void CStandInControlHost::SetAmbientBackColor(OLE_COLOR colour)
{
    m_site->backColour = colour;
}

// Counts across every control the host has held, because the site's count is never reset.
int CStandInControlHost::ViewChanges() const
{
    return m_site->viewChanges;
}
