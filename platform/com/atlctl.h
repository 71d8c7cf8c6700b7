/*
 * Turns a C++ class into an embeddable control by mixing in templates that implement the standard
 * control interfaces over state kept in CComControlBase. Each implementation casts itself to T and
 * reads or writes the shared fields: client and in-place sites, extent, position rectangle, dirty
 * and activation flags, and advise sinks. T must therefore derive from CComControl and from every
 * implementation it names. The property map the BEGIN_PROP_MAP macros build is a static array
 * closed by an all-null entry; the persistence, page-mapping and page-listing templates walk it
 * and hand the work to the StandIn functions. IPropertyPageImpl holds counted references to the
 * objects a page edits and reports its dirty state to the page site.
 */
#pragma once

// The active template library's controls: the property map and its
// persistence (stream and property bag, in map order, through IDispatch),
// CComControl (window only) with the implementations of the standard
// control interfaces, and IPropertyPageImpl.
//
// The stream layout: a 32-bit version (0x0100), then each entry in map
// order: a data entry as its bytes; a property as a 16-bit VARTYPE and its
// value (VT_I2 and VT_BOOL 2 bytes, VT_I4 and VT_UI4 4, VT_R8 8, VT_BSTR a
// 32-bit character count, 0xFFFFFFFF for null, then the UTF-16
// characters; VT_EMPTY nothing). Loading puts each value back through
// IDispatch; a value the property refuses is skipped. A truncated or
// malformed stream is STG_E_READFAULT, with the properties read before it
// already put.

#include "atlcom.h"
#include "atlwin.h"
#include "oleidl.h"
#include "standin_resource.h"
#include "winnls.h"

#include <vector>

// One entry of the property map. Its kind follows from its fields: a non-null data marks a data
// entry, a null szDesc with a page CLSID marks a property page, and a null pclsidPropPage marks
// the end of the map, which is where MapPropertyToPage stops.
struct ATL_PROPMAP_ENTRY
{
    // The name as a UTF-16 literal. The macros build it by pasting u"" before the narrow literal
    // they are given, so the argument must be a string literal.
    LPCOLESTR szDesc;
    // The dispatch id MapPropertyToPage matches against. Data entries carry 0 and pages carry
    // DISPID_UNKNOWN.
    DISPID dispid;
    const CLSID* pclsidPropPage;
    // IID_IDispatch for PROP_ENTRY, the given interface for PROP_ENTRY_EX, IID_NULL for a page,
    // and nullptr for a data entry.
    const IID* piidDispatch;
    // Called with the object pointer handed to the StandIn functions, which is the T* the
    // persistence templates pass, so it must point to the map's class.
    void* (*data)(void* object); // a data entry's member
    // The member's size, taken with sizeof in an unevaluated operand, so the null pointer in the
    // macro is never read.
    DWORD dwSizeData;
    // The type given to PROP_DATA_ENTRY; every other entry kind leaves VT_EMPTY.
    VARTYPE vt;
};

// Opens a static GetPropertyMap that returns a function-local static array, so the map is built
// once and outlives every caller. _PropMapClass lets the entry macros name the class without
// repeating it. Must be closed by END_PROP_MAP in the same class.
#define BEGIN_PROP_MAP(theClass)                                                                               \
    typedef theClass _PropMapClass;                                                                            \
    static const ATL_PROPMAP_ENTRY* GetPropertyMap()                                                           \
    {                                                                                                          \
        static const ATL_PROPMAP_ENTRY entries[] = {
// The lambda turns the untyped object pointer back into the map's class and returns the member's
// address, so code with no knowledge of the type can reach the member.
#define PROP_DATA_ENTRY(szDesc, member, vartype)                                                               \
    {u"" szDesc, 0, &CLSID_NULL, nullptr,                                                                      \
     [](void* object) -> void* { return &static_cast<_PropMapClass*>(object)->member; },                       \
     static_cast<DWORD>(sizeof(static_cast<_PropMapClass*>(nullptr)->member)), vartype},
// A property reached by dispid through IDispatch; clsid is the page that edits it.
#define PROP_ENTRY(szDesc, dispid, clsid) {u"" szDesc, dispid, &clsid, &IID_IDispatch, nullptr, 0, VT_EMPTY},
#define PROP_ENTRY_EX(szDesc, dispid, clsid, iidDispatch)                                                      \
    {u"" szDesc, dispid, &clsid, &iidDispatch, nullptr, 0, VT_EMPTY},
// The null szDesc keeps a page entry from ever matching a dispid in MapPropertyToPage.
#define PROP_PAGE(clsid) {nullptr, DISPID_UNKNOWN, &clsid, &IID_NULL, nullptr, 0, VT_EMPTY},
// Appends the terminator the walkers stop on, then closes the array and the function. A map
// without it would be walked past its end.
#define END_PROP_MAP()                                                                                         \
    {                                                                                                          \
        nullptr, 0, nullptr, nullptr, nullptr, 0, VT_EMPTY                                                     \
    }                                                                                                          \
    }                                                                                                          \
    ;                                                                                                          \
    return entries;                                                                                            \
    }

// The work of the persistence implementations, over a map and the
// object's IDispatch (found through its IUnknown).
HRESULT StandInSavePropertiesToStream(IStream* stream, const ATL_PROPMAP_ENTRY* map, void* object,
                                      IUnknown* unknown);
HRESULT StandInLoadPropertiesFromStream(IStream* stream, const ATL_PROPMAP_ENTRY* map, void* object,
                                        IUnknown* unknown);
HRESULT StandInSavePropertiesToBag(IPropertyBag* bag, const ATL_PROPMAP_ENTRY* map, void* object,
                                   IUnknown* unknown);
HRESULT StandInLoadPropertiesFromBag(IPropertyBag* bag, IErrorLog* log, const ATL_PROPMAP_ENTRY* map,
                                     void* object, IUnknown* unknown);
// The pages a map names, each once, in CoTaskMemAlloc'ed memory.
HRESULT StandInGetPropertyPages(const ATL_PROPMAP_ENTRY* map, CAUUID* pages);

// ---- Drawing ----

struct SIZEL
{
    LONG cx;
    LONG cy;
};
typedef RECT RECTL;
typedef const RECTL* LPCRECTL;

// What Draw hands to OnDrawAdvanced. Fields Draw does not set stay zero from value initialisation.
struct ATL_DRAWINFO
{
    UINT cbSize;
    DWORD dwDrawAspect;
    LONG lindex;
    DVTARGETDEVICE* ptd;
    HDC hicTargetDev;
    HDC hdcDraw;
    // The caller's bounds, or m_rcPos when Draw got none and the control is in-place active.
    LPCRECTL prcBounds;
    LPCRECTL prcWBounds;
    BOOL bOptimize;
    BOOL bZoomed;
    BOOL bRectInHimetric;
    // The zoom is ZoomNum over ZoomDen per axis; Draw sets both to 1 by 1.
    SIZEL ZoomNum;
    SIZEL ZoomDen;
};

// HIMETRIC (0.01 mm) and device pixels at 96 dots an inch.
inline LONG StandInPixelsToHimetric(LONG pixels)
{
    // Rounds to nearest for non-negative values by adding half the divisor before dividing. The
    // product is taken in 64 bits, so large pixel counts cannot overflow 32 bits. Example: 100
    // pixels give (254000 + 48) / 96 = 2646 HIMETRIC.
    return static_cast<LONG>((static_cast<int64_t>(pixels) * 2540 + 48) / 96);
}
inline LONG StandInHimetricToPixels(LONG himetric)
{
    // The inverse, with the same rounding: 2646 HIMETRIC give (254016 + 1270) / 2540 = 100 pixels,
    // so the default width survives the round trip.
    return static_cast<LONG>((static_cast<int64_t>(himetric) * 96 + 1270) / 2540);
}

// ---- The control ----

// What the implementations of the control interfaces share; virtuals in
// this order first.
class CComControlBase
{
public:
    // window aliases the window base's m_hWnd, so the shared code sees the handle as the window is
    // made and destroyed. The default extent is 100 by 50 pixels, that is 2646 by 1323 HIMETRIC,
    // and the natural size starts equal to it.
    CComControlBase(HWND& window) : m_hWndCD(window)
    {
        m_sizeExtent.cx = StandInPixelsToHimetric(100);
        m_sizeExtent.cy = StandInPixelsToHimetric(50);
        m_sizeNatural = m_sizeExtent;
    }
    // CComControl fills both pure virtuals from T: window creation, and interface lookup through
    // T's own _InternalQueryInterface.
    virtual HWND CreateControlWindow(HWND parent, RECT& position) = 0;
    virtual HRESULT ControlQueryInterface(const IID& iid, void** object) = 0;
    // The hook Draw calls. By default it forwards to OnDraw, whose default draws nothing and
    // returns S_OK; a control overrides one of them to paint.
    virtual HRESULT OnDrawAdvanced(ATL_DRAWINFO& info) { return OnDraw(info); }
    virtual HRESULT OnDraw(ATL_DRAWINFO&) { return S_OK; }
    virtual ~CComControlBase();

    // Asks the container to draw the control again: the window's area when
    // it has one, else through the view's advise sink.
    HRESULT FireViewChange();
    // Sends no notification and reports success.
    HRESULT FireOnChanged(DISPID) { return S_OK; }
    // The flag IsDirty reports and a clearing Save resets. SetExtent sets it when the size really
    // changes.
    void SetDirty(BOOL dirty) { m_bRequiresSave = dirty; }
    BOOL GetDirty() const { return m_bRequiresSave; }

    // Ambient properties through the client site's IDispatch.
    HRESULT GetAmbientProperty(DISPID id, VARIANT& value);
    HRESULT GetAmbientFont(IFont** font);
    HRESULT GetAmbientUserMode(BOOL& userMode);
    HRESULT GetAmbientBackColor(OLE_COLOR& colour);

    // In-place activation for a verb (OLEIVERB_INPLACEACTIVATE,
    // OLEIVERB_UIACTIVATE, OLEIVERB_SHOW, OLEIVERB_PRIMARY).
    HRESULT InPlaceActivate(LONG verb, const RECT* position = nullptr);
    // Reached from IOleObject's Close and from IOleInPlaceObject's InPlaceDeactivate.
    HRESULT InPlaceDeactivate();

    HWND& m_hWndCD;
    // Set by SetExtent and reported by both GetExtent methods.
    SIZEL m_sizeExtent;  // HIMETRIC
    SIZEL m_sizeNatural; // HIMETRIC
    // The last position SetObjectRects gave, kept even with no window; Draw falls back on it when
    // called without bounds.
    RECT m_rcPos{};
    BOOL m_bWindowOnly = TRUE;
    BOOL m_bRequiresSave = FALSE;
    // Draw accepts null bounds only while this is set.
    BOOL m_bInPlaceActive = FALSE;
    // UIDeactivate clears it and tells the site only when it was set.
    BOOL m_bUIActive = FALSE;
    BOOL m_bNegotiatedWnd = TRUE;
    // Set by SetClientSite, or by DoVerb when none is held yet.
    CComPtr<IOleClientSite> m_spClientSite;
    CComPtr<IOleInPlaceSite> m_spInPlaceSite;
    // Set by SetAdvise and handed back AddRef'd by GetAdvise.
    CComPtr<IAdviseSink> m_spAdviseSink;    // the view's
    // Each non-null slot holds the reference Advise took. Connection n is slot n - 1, and Unadvise
    // nulls the slot rather than erasing it, so numbers already handed out stay valid.
    std::vector<IAdviseSink*> m_oleAdvise; // the object's, by connection number
};

// T derives from this and from the interface implementations, so their static_cast<T*>(this)
// reaches both the shared fields and the window. WinBase defaults to CWindowImpl<T>, whose m_hWnd
// is the handle CComControlBase aliases.
template <class T, class WinBase = CWindowImpl<T>>
class CComControl : public CComControlBase, public WinBase
{
public:
    CComControl() : CComControlBase(this->m_hWnd) {}

    HWND CreateControlWindow(HWND parent, RECT& position) override
    {
        // Makes a visible child window clipped against its children and siblings through the RECT&
        // Create overload. Returns null on failure.
        return static_cast<T*>(this)->Create(parent, position, nullptr,
                                             WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS);
    }
    HRESULT ControlQueryInterface(const IID& iid, void** object) override
    {
        return static_cast<T*>(this)->_InternalQueryInterface(iid, object);
    }
};

// ---- The implementations the control's COM map names ----

template <class T>
class IOleObjectImpl : public IOleObject
{
public:
    // A null site clears the held one; the CComPtr assignment releases the old site and takes a
    // reference on the new one.
    STDMETHOD(SetClientSite)(IOleClientSite* site) override
    {
        static_cast<T*>(this)->m_spClientSite = site;
        return S_OK;
    }
    STDMETHOD(GetClientSite)(IOleClientSite** site) override
    {
        if (site == nullptr)
        {
            return E_POINTER;
        }
        *site = static_cast<T*>(this)->m_spClientSite;
        // An out-parameter carries a reference for the caller, so the site is AddRef'd. With none
        // held, the result is null and the call still returns S_OK.
        if (*site != nullptr)
        {
            (*site)->AddRef();
        }
        return S_OK;
    }
    STDMETHOD(SetHostNames)(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    // Leaves in-place activity first, then notifies each sink still advised. Slots emptied by
    // Unadvise are null and skipped; the sinks keep their slots and references.
    STDMETHOD(Close)(DWORD) override
    {
        T* control = static_cast<T*>(this);
        control->CComControlBase::InPlaceDeactivate();
        for (IAdviseSink* sink : control->m_oleAdvise)
        {
            if (sink != nullptr)
            {
                sink->OnClose();
            }
        }
        return S_OK;
    }
    STDMETHOD(SetMoniker)(DWORD, IMoniker*) override { return E_NOTIMPL; }
    STDMETHOD(GetMoniker)(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    STDMETHOD(InitFromData)(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(GetClipboardData)(DWORD, IDataObject**) override { return E_NOTIMPL; }
    STDMETHOD(DoVerb)(LONG verb, MSG*, IOleClientSite* site, LONG, HWND, LPCRECT position) override
    {
        T* control = static_cast<T*>(this);
        // A site given here is kept only when none is held, so an earlier site is never replaced.
        if (site != nullptr && control->m_spClientSite == nullptr)
        {
            control->m_spClientSite = site;
        }
        switch (verb)
        {
        // All four activating verbs go to one call, which gets the verb to tell them apart.
        case OLEIVERB_PRIMARY:
        case OLEIVERB_SHOW:
        case OLEIVERB_INPLACEACTIVATE:
        case OLEIVERB_UIACTIVATE:
            return control->CComControlBase::InPlaceActivate(verb, position);
        // Hides the window without deactivating. With no window nothing happens and S_OK is still
        // returned.
        case OLEIVERB_HIDE:
            if (control->m_hWnd != nullptr)
            {
                ::ShowWindow(control->m_hWnd, SW_HIDE);
            }
            return S_OK;
        default:
            return E_NOTIMPL;
        }
    }
    STDMETHOD(EnumVerbs)(IEnumOLEVERB**) override { return E_NOTIMPL; }
    STDMETHOD(Update)() override { return S_OK; }
    STDMETHOD(IsUpToDate)() override { return S_OK; }
    STDMETHOD(GetUserClassID)(CLSID* clsid) override
    {
        if (clsid == nullptr)
        {
            return E_POINTER;
        }
        *clsid = T::GetObjectCLSID();
        return S_OK;
    }
    STDMETHOD(GetUserType)(DWORD, LPOLESTR*) override { return E_NOTIMPL; }
    // Only the content aspect has an extent. The size is stored in HIMETRIC as given, and the
    // window is not resized here.
    STDMETHOD(SetExtent)(DWORD aspect, SIZE* size) override
    {
        if (size == nullptr)
        {
            return E_POINTER;
        }
        if (aspect != DVASPECT_CONTENT)
        {
            return E_FAIL;
        }
        T* control = static_cast<T*>(this);
        // Only a real change marks the control dirty, so setting the same size twice leaves a
        // clean control clean.
        if (control->m_sizeExtent.cx != size->cx || control->m_sizeExtent.cy != size->cy)
        {
            control->m_sizeExtent.cx = size->cx;
            control->m_sizeExtent.cy = size->cy;
            control->SetDirty(TRUE);
        }
        return S_OK;
    }
    STDMETHOD(GetExtent)(DWORD aspect, SIZE* size) override
    {
        if (size == nullptr)
        {
            return E_POINTER;
        }
        if (aspect != DVASPECT_CONTENT)
        {
            return E_FAIL;
        }
        size->cx = static_cast<T*>(this)->m_sizeExtent.cx;
        size->cy = static_cast<T*>(this)->m_sizeExtent.cy;
        return S_OK;
    }
    // A connection number is the slot index plus one, so numbers start at 1, 0 is never valid, and
    // slots are not reused. Example: three Advise calls give 1, 2 and 3; after Unadvise(2) the
    // next Advise gives 4.
    STDMETHOD(Advise)(IAdviseSink* sink, DWORD* connection) override
    {
        if (sink == nullptr || connection == nullptr)
        {
            return E_POINTER;
        }
        sink->AddRef();
        static_cast<T*>(this)->m_oleAdvise.push_back(sink);
        *connection = static_cast<DWORD>(static_cast<T*>(this)->m_oleAdvise.size());
        return S_OK;
    }
    STDMETHOD(Unadvise)(DWORD connection) override
    {
        std::vector<IAdviseSink*>& sinks = static_cast<T*>(this)->m_oleAdvise;
        // Rejects 0, numbers never handed out and numbers already unadvised, each with
        // OLE_E_NOCONNECTION.
        if (connection == 0 || connection > sinks.size() || sinks[connection - 1] == nullptr)
        {
            return OLE_E_NOCONNECTION;
        }
        IAdviseSink* sink = sinks[connection - 1];
        // The slot is nulled before Release, so a second Unadvise of the same number fails even if
        // the release calls back into the control.
        sinks[connection - 1] = nullptr;
        sink->Release();
        return S_OK;
    }
    STDMETHOD(EnumAdvise)(IEnumSTATDATA**) override { return E_NOTIMPL; }
    STDMETHOD(GetMiscStatus)(DWORD aspect, DWORD* status) override
    {
        // The status comes from what the registry holds for the class and aspect, not from a value
        // in code.
        return OleRegGetMiscStatus(T::GetObjectCLSID(), aspect, status);
    }
    STDMETHOD(SetColorScheme)(LOGPALETTE*) override { return E_NOTIMPL; }
};

// A control with no window answers GetWindow with a null handle and E_FAIL.
template <class T>
class IOleInPlaceObjectWindowlessImpl : public IOleInPlaceObjectWindowless
{
public:
    STDMETHOD(GetWindow)(HWND* hwnd) override
    {
        if (hwnd == nullptr)
        {
            return E_POINTER;
        }
        *hwnd = static_cast<T*>(this)->m_hWnd;
        return *hwnd != nullptr ? S_OK : E_FAIL;
    }
    STDMETHOD(ContextSensitiveHelp)(BOOL) override { return E_NOTIMPL; }
    // Qualified so the shared deactivation is called, not this same-named interface method.
    STDMETHOD(InPlaceDeactivate)() override { return static_cast<T*>(this)->CComControlBase::InPlaceDeactivate(); }
    STDMETHOD(UIDeactivate)() override
    {
        T* control = static_cast<T*>(this);
        // The site hears of UI deactivation only on the change from active; a second call returns
        // S_OK quietly. FALSE tells the site there is no undo state.
        if (control->m_bUIActive)
        {
            control->m_bUIActive = FALSE;
            if (control->m_spInPlaceSite != nullptr)
            {
                control->m_spInPlaceSite->OnUIDeactivate(FALSE);
            }
        }
        return S_OK;
    }
    // The clip rectangle is ignored. The position is stored even with no window, so Draw can use
    // it later; an existing window is moved and repainted.
    STDMETHOD(SetObjectRects)(LPCRECT position, LPCRECT) override
    {
        if (position == nullptr)
        {
            return E_POINTER;
        }
        T* control = static_cast<T*>(this);
        control->m_rcPos = *position;
        if (control->m_hWnd != nullptr)
        {
            ::MoveWindow(control->m_hWnd, position->left, position->top, position->right - position->left,
                         position->bottom - position->top, TRUE);
        }
        return S_OK;
    }
    STDMETHOD(ReactivateAndUndo)() override { return E_NOTIMPL; }
    // S_FALSE tells the container the message was not handled here.
    STDMETHOD(OnWindowMessage)(UINT, WPARAM, LPARAM, LRESULT*) override { return S_FALSE; }
    STDMETHOD(GetDropTarget)(IDropTarget**) override { return E_NOTIMPL; }
};

template <class T>
class IOleInPlaceActiveObjectImpl : public IOleInPlaceActiveObject
{
public:
    STDMETHOD(GetWindow)(HWND* hwnd) override
    {
        if (hwnd == nullptr)
        {
            return E_POINTER;
        }
        *hwnd = static_cast<T*>(this)->m_hWnd;
        return *hwnd != nullptr ? S_OK : E_FAIL;
    }
    STDMETHOD(ContextSensitiveHelp)(BOOL) override { return E_NOTIMPL; }
    // S_FALSE: no accelerator is consumed, so the container goes on translating the message.
    STDMETHOD(TranslateAccelerator)(MSG*) override { return S_FALSE; }
    STDMETHOD(OnFrameWindowActivate)(BOOL) override { return S_OK; }
    STDMETHOD(OnDocWindowActivate)(BOOL) override { return S_OK; }
    STDMETHOD(ResizeBorder)(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
    STDMETHOD(EnableModeless)(BOOL) override { return S_OK; }
};

template <class T>
class IOleControlImpl : public IOleControl
{
public:
    STDMETHOD(GetControlInfo)(CONTROLINFO*) override { return E_NOTIMPL; }
    STDMETHOD(OnMnemonic)(MSG*) override { return E_NOTIMPL; }
    STDMETHOD(OnAmbientPropertyChange)(DISPID) override { return S_OK; }
    STDMETHOD(FreezeEvents)(BOOL) override { return S_OK; }
};

template <class T>
class IViewObjectExImpl : public IViewObjectEx
{
public:
    // The continue callback and its argument are ignored, so drawing cannot be cut short.
    STDMETHOD(Draw)(DWORD aspect, LONG index, void*, DVTARGETDEVICE* device, HDC targetDevice, HDC drawDevice,
                    LPCRECT bounds, LPCRECT windowBounds, StandInContinueProc, ULONG_PTR) override
    {
        T* control = static_cast<T*>(this);
        if (drawDevice == nullptr)
        {
            return E_INVALIDARG;
        }
        // With no bounds, the stored position is the only rectangle, and it is used only while the
        // control is in-place active; otherwise the call fails.
        if (bounds == nullptr && !control->m_bInPlaceActive)
        {
            return E_INVALIDARG;
        }
        ATL_DRAWINFO info{};
        info.cbSize = sizeof info;
        info.dwDrawAspect = aspect;
        info.lindex = index;
        info.ptd = device;
        info.hicTargetDev = targetDevice;
        info.hdcDraw = drawDevice;
        info.prcBounds = bounds != nullptr ? bounds : &control->m_rcPos;
        info.prcWBounds = windowBounds;
        // The zoom is fixed at 1:1. bOptimize, bZoomed and bRectInHimetric stay FALSE, so OnDraw
        // sees the bounds as not in HIMETRIC.
        info.ZoomNum = {1, 1};
        info.ZoomDen = {1, 1};
        return control->OnDrawAdvanced(info);
    }
    STDMETHOD(GetColorSet)(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE**) override { return E_NOTIMPL; }
    STDMETHOD(Freeze)(DWORD, LONG, void*, DWORD*) override { return E_NOTIMPL; }
    STDMETHOD(Unfreeze)(DWORD) override { return E_NOTIMPL; }
    // The aspects and flags are not stored; a null sink clears the held one.
    STDMETHOD(SetAdvise)(DWORD, DWORD, IAdviseSink* sink) override
    {
        static_cast<T*>(this)->m_spAdviseSink = sink;
        return S_OK;
    }
    STDMETHOD(GetAdvise)(DWORD* aspects, DWORD* flags, IAdviseSink** sink) override
    {
        // Reports the content aspect and no flags whatever SetAdvise was given. Any out pointer
        // may be null and is then skipped.
        if (aspects != nullptr)
        {
            *aspects = DVASPECT_CONTENT;
        }
        if (flags != nullptr)
        {
            *flags = 0;
        }
        if (sink != nullptr)
        {
            *sink = static_cast<T*>(this)->m_spAdviseSink;
            if (*sink != nullptr)
            {
                (*sink)->AddRef();
            }
        }
        return S_OK;
    }
    // The same HIMETRIC extent IOleObject::GetExtent reports.
    STDMETHOD(GetExtent)(DWORD aspect, LONG, DVTARGETDEVICE*, SIZE* size) override
    {
        if (size == nullptr)
        {
            return E_POINTER;
        }
        if (aspect != DVASPECT_CONTENT)
        {
            return E_FAIL;
        }
        size->cx = static_cast<T*>(this)->m_sizeExtent.cx;
        size->cy = static_cast<T*>(this)->m_sizeExtent.cy;
        return S_OK;
    }
    STDMETHOD(GetRect)(DWORD, RECT*) override { return E_NOTIMPL; }
    // Tells the container the control is opaque with a solid background, so OnDraw is expected to
    // cover its whole rectangle.
    STDMETHOD(GetViewStatus)(DWORD* status) override
    {
        if (status == nullptr)
        {
            return E_POINTER;
        }
        *status = VIEWSTATUS_OPAQUE | VIEWSTATUS_SOLIDBKGND;
        return S_OK;
    }
    STDMETHOD(QueryHitPoint)(DWORD, LPCRECT bounds, POINT location, LONG, DWORD* hit) override
    {
        if (bounds == nullptr || hit == nullptr)
        {
            return E_POINTER;
        }
        // A half-open test: the left and top edges are inside, the right and bottom edges outside.
        // With bounds 0,0 to 10,10, point (9, 5) hits and point (10, 5) is outside.
        const bool inside = location.x >= bounds->left && location.x < bounds->right && location.y >= bounds->top &&
                            location.y < bounds->bottom;
        *hit = inside ? HITRESULT_HIT : HITRESULT_OUTSIDE;
        return S_OK;
    }
    STDMETHOD(QueryHitRect)(DWORD, LPCRECT, LPCRECT, LONG, DWORD*) override { return E_NOTIMPL; }
    STDMETHOD(GetNaturalExtent)(DWORD, LONG, DVTARGETDEVICE*, HDC, void*, SIZE*) override { return E_NOTIMPL; }
};

// GetClassID of the persistence interfaces: the class of the object.
template <class T>
HRESULT StandInObjectClassId(CLSID* clsid)
{
    if (clsid == nullptr)
    {
        return E_POINTER;
    }
    *clsid = T::GetObjectCLSID();
    return S_OK;
}

template <class T>
class IPersistStreamInitImpl : public IPersistStreamInit
{
public:
    STDMETHOD(GetClassID)(CLSID* clsid) override { return StandInObjectClassId<T>(clsid); }
    // S_OK means dirty and S_FALSE clean, following the flag SetDirty sets.
    STDMETHOD(IsDirty)() override { return static_cast<T*>(this)->m_bRequiresSave ? S_OK : S_FALSE; }
    STDMETHOD(Load)(IStream* stream) override
    {
        T* control = static_cast<T*>(this);
        // Loading leaves the dirty flag as it was.
        return StandInLoadPropertiesFromStream(stream, T::GetPropertyMap(), control, control->GetUnknown());
    }
    STDMETHOD(Save)(IStream* stream, BOOL clearDirty) override
    {
        T* control = static_cast<T*>(this);
        const HRESULT hr = StandInSavePropertiesToStream(stream, T::GetPropertyMap(), control, control->GetUnknown());
        // The flag is cleared only when the save worked and the caller asked, so a failed save
        // leaves the control dirty.
        if (SUCCEEDED(hr) && clearDirty)
        {
            control->m_bRequiresSave = FALSE;
        }
        return hr;
    }
    STDMETHOD(GetSizeMax)(ULARGE_INTEGER*) override { return E_NOTIMPL; }
    // Keeps the defaults the constructor set.
    STDMETHOD(InitNew)() override { return S_OK; }
};

template <class T>
class IPersistStorageImpl : public IPersistStorage
{
public:
    STDMETHOD(GetClassID)(CLSID* clsid) override { return StandInObjectClassId<T>(clsid); }
    STDMETHOD(IsDirty)() override { return static_cast<T*>(this)->m_bRequiresSave ? S_OK : S_FALSE; }
    STDMETHOD(InitNew)(IStorage*) override { return S_OK; }
    // The properties go in a stream "Contents" of the storage, as the
    // stream layout above.
    STDMETHOD(Load)(IStorage* storage) override
    {
        if (storage == nullptr)
        {
            return E_POINTER;
        }
        IStream* stream = nullptr;
        // Opened read-only and exclusive. A missing stream fails Load with OpenStream's error
        // before any property changes.
        HRESULT hr = storage->OpenStream(u"Contents", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream);
        if (FAILED(hr))
        {
            return hr;
        }
        T* control = static_cast<T*>(this);
        hr = StandInLoadPropertiesFromStream(stream, T::GetPropertyMap(), control, control->GetUnknown());
        // The stream is released whatever the load returned.
        stream->Release();
        return hr;
    }
    // The BOOL is ignored and the dirty flag is left as it is.
    STDMETHOD(Save)(IStorage* storage, BOOL) override
    {
        if (storage == nullptr)
        {
            return E_POINTER;
        }
        IStream* stream = nullptr;
        // STGM_CREATE replaces any existing "Contents" stream, so old data never follows the new
        // save.
        HRESULT hr = storage->CreateStream(u"Contents", STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0, 0,
                                           &stream);
        if (FAILED(hr))
        {
            return hr;
        }
        T* control = static_cast<T*>(this);
        hr = StandInSavePropertiesToStream(stream, T::GetPropertyMap(), control, control->GetUnknown());
        stream->Release();
        return hr;
    }
    STDMETHOD(SaveCompleted)(IStorage*) override { return S_OK; }
    STDMETHOD(HandsOffStorage)() override { return S_OK; }
};

template <class T>
class IPersistPropertyBagImpl : public IPersistPropertyBag
{
public:
    STDMETHOD(GetClassID)(CLSID* clsid) override { return StandInObjectClassId<T>(clsid); }
    STDMETHOD(InitNew)() override { return S_OK; }
    STDMETHOD(Load)(IPropertyBag* bag, IErrorLog* log) override
    {
        T* control = static_cast<T*>(this);
        return StandInLoadPropertiesFromBag(bag, log, T::GetPropertyMap(), control, control->GetUnknown());
    }
    // The third argument is ignored; the dirty flag is handled as in IPersistStreamInitImpl::Save.
    STDMETHOD(Save)(IPropertyBag* bag, BOOL clearDirty, BOOL) override
    {
        T* control = static_cast<T*>(this);
        const HRESULT hr = StandInSavePropertiesToBag(bag, T::GetPropertyMap(), control, control->GetUnknown());
        if (SUCCEEDED(hr) && clearDirty)
        {
            control->m_bRequiresSave = FALSE;
        }
        return hr;
    }
};

template <class T>
class IPerPropertyBrowsingImpl : public IPerPropertyBrowsing
{
public:
    STDMETHOD(GetDisplayString)(DISPID, BSTR*) override { return E_NOTIMPL; }
    STDMETHOD(MapPropertyToPage)(DISPID id, CLSID* page) override
    {
        if (page == nullptr)
        {
            return E_POINTER;
        }
        // Walks to the terminator and matches only property entries. Data entries have data set
        // and pages have no szDesc, so a page's DISPID_UNKNOWN never matches.
        for (const ATL_PROPMAP_ENTRY* entry = T::GetPropertyMap(); entry->pclsidPropPage != nullptr; ++entry)
        {
            if (entry->szDesc != nullptr && entry->data == nullptr && entry->dispid == id)
            {
                *page = *entry->pclsidPropPage;
                return S_OK;
            }
        }
        *page = CLSID_NULL;
        // An unknown id leaves CLSID_NULL in the output and returns E_INVALIDARG.
        return E_INVALIDARG;
    }
    STDMETHOD(GetPredefinedStrings)(DISPID, CALPOLESTR*, CADWORD*) override { return E_NOTIMPL; }
    STDMETHOD(GetPredefinedValue)(DISPID, DWORD, VARIANT*) override { return E_NOTIMPL; }
};

template <class T>
class ISpecifyPropertyPagesImpl : public ISpecifyPropertyPages
{
public:
    // The caller frees pages->pElems with CoTaskMemFree.
    STDMETHOD(GetPages)(CAUUID* pages) override { return StandInGetPropertyPages(T::GetPropertyMap(), pages); }
};

// Every method returns E_NOTIMPL, so the control offers no data formats or data advice.
template <class T>
class IDataObjectImpl : public IDataObject
{
public:
    STDMETHOD(GetData)(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    STDMETHOD(GetDataHere)(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    STDMETHOD(QueryGetData)(FORMATETC*) override { return E_NOTIMPL; }
    STDMETHOD(GetCanonicalFormatEtc)(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    STDMETHOD(SetData)(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    STDMETHOD(EnumFormatEtc)(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    STDMETHOD(DAdvise)(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    STDMETHOD(DUnadvise)(DWORD) override { return E_NOTIMPL; }
    STDMETHOD(EnumDAdvise)(IEnumSTATDATA**) override { return E_NOTIMPL; }
};

// ---- Property pages ----

template <class T>
class IPropertyPageImpl : public IPropertyPage
{
public:
    // Releases the objects SetObjects holds; the page site goes with its CComPtr.
    ~IPropertyPageImpl() { ReleaseObjects(); }

    // The site receives the status changes SetDirty reports; a null site stops them.
    STDMETHOD(SetPageSite)(IPropertyPageSite* site) override
    {
        m_pPageSite = site;
        return S_OK;
    }
    // T::Create(parent), such as CDialogImpl's, makes the page window, and a null handle fails
    // Activate. The BOOL is ignored, and with no rectangle the window keeps the size Create gave
    // it.
    STDMETHOD(Activate)(HWND parent, LPCRECT rect, BOOL) override
    {
        T* page = static_cast<T*>(this);
        if (page->Create(parent) == nullptr)
        {
            return E_FAIL;
        }
        if (rect != nullptr)
        {
            Move(rect);
        }
        return S_OK;
    }
    STDMETHOD(Deactivate)() override
    {
        T* page = static_cast<T*>(this);
        // DestroyWindow nulls m_hWnd only when it succeeds, so a later Activate makes a new
        // window.
        if (page->m_hWnd != nullptr)
        {
            page->DestroyWindow();
        }
        return S_OK;
    }
    // The title, document string and help file from the module's string
    // table (m_dwTitleID and its siblings), the size from the page's
    // dialog template. The strings are the caller's to free.
    STDMETHOD(GetPageInfo)(PROPPAGEINFO* info) override
    {
        if (info == nullptr)
        {
            return E_POINTER;
        }
        *info = PROPPAGEINFO{};
        // The struct is zeroed first, so a string that fails to load stays null and a template
        // that is not found leaves a 0 by 0 size.
        info->cb = sizeof *info;
        HINSTANCE module = _Module.GetResourceInstance();
        info->pszTitle = LoadTaskString(module, m_dwTitleID);
        info->pszDocString = LoadTaskString(module, m_dwDocStringID);
        info->pszHelpFile = LoadTaskString(module, m_dwHelpFileID);
        info->dwHelpContext = m_dwHelpContext;
        StandInDialogTemplate page;
        if (StandInFindDialog(module, MAKEINTRESOURCEA(T::IDD), &page))
        {
            // Dialog units of the 8-point system font: 6 by 13 pixels for
            // 4 by 8 units.
            info->size.cx = page.cx * 6 / 4;
            // Example: a template of 200 by 100 units becomes 300 by 162 pixels, the division
            // truncating 162.5.
            info->size.cy = page.cy * 13 / 8;
        }
        return S_OK;
    }

    // The base's messages: none of its own; a page chains to it.
    BOOL ProcessWindowMessage(HWND, UINT, WPARAM, LPARAM, LRESULT&, DWORD = 0) { return FALSE; }
    // A count of 0, even with a null array, just clears the objects. Null entries are skipped, so
    // m_nObjects can be less than count: {a, null, b} keeps 2.
    STDMETHOD(SetObjects)(ULONG count, IUnknown** objects) override
    {
        if (count > 0 && objects == nullptr)
        {
            return E_POINTER;
        }
        ReleaseObjects();
        for (ULONG i = 0; i < count; ++i)
        {
            if (objects[i] != nullptr)
            {
                objects[i]->AddRef();
                m_objects.push_back(objects[i]);
            }
        }
        // m_ppUnk points into m_objects' buffer and is valid until the next SetObjects or the
        // page's destruction.
        m_ppUnk = m_objects.data();
        m_nObjects = static_cast<ULONG>(m_objects.size());
        return S_OK;
    }
    // The command goes to ShowWindow unchanged, such as SW_SHOW or SW_HIDE.
    STDMETHOD(Show)(UINT command) override
    {
        ::ShowWindow(static_cast<T*>(this)->m_hWnd, static_cast<int>(command));
        return S_OK;
    }
    STDMETHOD(Move)(LPCRECT rect) override
    {
        if (rect == nullptr)
        {
            return E_POINTER;
        }
        ::MoveWindow(static_cast<T*>(this)->m_hWnd, rect->left, rect->top, rect->right - rect->left,
                     rect->bottom - rect->top, TRUE);
        return S_OK;
    }
    STDMETHOD(IsPageDirty)() override { return m_bDirty ? S_OK : S_FALSE; }
    // Writes nothing back and leaves m_bDirty as it is.
    STDMETHOD(Apply)() override { return S_OK; }
    STDMETHOD(Help)(LPCOLESTR) override { return E_NOTIMPL; }
    STDMETHOD(TranslateAccelerator)(MSG*) override { return S_FALSE; }

    // Marks the page dirty or clean; a change tells the site (dirty and
    // validate when set, 0 when cleared).
    void SetDirty(BOOL dirty)
    {
        // Both sides are negated, so any nonzero BOOL counts as TRUE: SetDirty(2) on a dirty page
        // does nothing, and the site hears only of real changes.
        if (!m_bDirty == !dirty)
        {
            return;
        }
        m_bDirty = dirty;
        if (m_pPageSite != nullptr)
        {
            m_pPageSite->OnStatusChange(dirty ? (PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE) : 0);
        }
    }

    CComPtr<IPropertyPageSite> m_pPageSite;
    // The objects from SetObjects for T to query, with m_nObjects as their count.
    IUnknown** m_ppUnk = nullptr;
    ULONG m_nObjects = 0;
    BOOL m_bDirty = FALSE;
    // String-table ids for GetPageInfo; 0 means no string.
    UINT m_dwTitleID = 0;
    UINT m_dwHelpFileID = 0;
    UINT m_dwDocStringID = 0;
    DWORD m_dwHelpContext = 0;

private:
    // Loads into a 512-character buffer, so longer strings are cut, then converts them from the
    // ANSI code page. The -1 lengths count the terminator, so the copy ends in one. Returns null
    // for id 0, a missing string or a failed allocation; the caller frees the result with
    // CoTaskMemFree.
    static LPOLESTR LoadTaskString(HINSTANCE module, UINT id)
    {
        char text[512] = {};
        if (id == 0 || ::LoadStringA(module, id, text, sizeof text) <= 0)
        {
            return nullptr;
        }
        const int length = ::MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
        auto* result = static_cast<LPOLESTR>(CoTaskMemAlloc(static_cast<size_t>(length) * sizeof(OLECHAR)));
        if (result != nullptr)
        {
            ::MultiByteToWideChar(CP_ACP, 0, text, -1, result, length);
        }
        return result;
    }

    // Gives each held object the one Release matching SetObjects' AddRef, then empties the pointer
    // view.
    void ReleaseObjects()
    {
        for (IUnknown* object : m_objects)
        {
            object->Release();
        }
        m_objects.clear();
        m_ppUnk = nullptr;
        m_nObjects = 0;
    }
    std::vector<IUnknown*> m_objects;
};
