/*
 * Declares the COM interfaces that an OLE control and its container call on each other. Each is an
 * abstract struct whose pure virtual methods form the table of slots that both sides call by
 * position. A container hands the control an IOleClientSite, IOleInPlaceSite and IOleControlSite.
 * The control answers through IOleObject, the in-place object interfaces, the view interfaces and
 * the persistence interfaces, and property pages reach it through ISpecifyPropertyPages,
 * IPropertyPage and IPropertyPageSite. The counted arrays and info structs carry data across those
 * calls. Inserting, removing or reordering a method shifts every later slot and breaks calls to
 * objects built elsewhere.
 */
#pragma once

// OLE documents and controls: the object and its sites, in-place
// activation, drawing, property pages and bags, object safety and fonts.
// Methods in their documented slot order.

#include "oaidl.h"
#include "objidl.h"
#include "ocidl.h"

#include "winuser.h"

// Declared ahead because the interfaces name one another before they are defined; IOleObject, for
// example, takes an IOleClientSite. Only pointers to them appear here, so incomplete types are
// enough.
struct IOleClientSite;
struct IOleContainer;
struct IOleInPlaceFrame;
struct IOleInPlaceUIWindow;
struct IEnumOLEVERB;
struct IOleAdviseHolder;
struct IDropTarget;
struct IErrorLog;


// Filled by the site's GetWindowContext for an activating object; cAccelEntries counts the entries
// in haccel and is zero when there is no table.
struct OLEINPLACEFRAMEINFO
{
    UINT cb;
    BOOL fMDIApp;
    HWND hwndFrame;
    HACCEL haccel;
    UINT cAccelEntries;
};

// What IOleControl::GetControlInfo reports: the control's mnemonic accelerator table, its entry
// count and flags, with cb giving the struct's size.
struct CONTROLINFO
{
    ULONG cb;
    HACCEL hAccel;
    USHORT cAccel;
    DWORD dwFlags;
};

// A counted array of cElems GUIDs at pElems. GetPages allocates pElems with the COM task
// allocator, and the host in this program frees it with CoTaskMemFree after reading it.
struct CAUUID
{
    ULONG cElems;
    GUID* pElems;
};

// Used in parallel with CADWORD by IPerPropertyBrowsing::GetPredefinedStrings: string i is shown
// as a choice, and cookie i is what GetPredefinedValue takes back to produce that choice's value.
struct CALPOLESTR
{
    ULONG cElems;
    LPOLESTR* pElems;
};
struct CADWORD
{
    ULONG cElems;
    DWORD* pElems;
};

// Returned by IPropertyPage::GetPageInfo: the page's title, its size, and its help text, help file
// and help context.
struct PROPPAGEINFO
{
    ULONG cb;
    LPOLESTR pszTitle;
    SIZE size;
    LPOLESTR pszDocString;
    LPOLESTR pszHelpFile;
    DWORD dwHelpContext;
};

// Only ever passed by pointer, so its layout is never needed here; the host in this program passes
// null.
struct DVTARGETDEVICE;
// The callback that IViewObject::Draw may call while it draws, receiving the contArg given to
// Draw; a FALSE return asks the object to stop drawing.
typedef BOOL(STDMETHODCALLTYPE* StandInContinueProc)(ULONG_PTR);

// Base of the in-place interfaces: its two methods take the first slots after IUnknown in each of
// them, so GetWindow can be called through any of those pointers.
struct IOleWindow : IUnknown
{
    STDMETHOD(GetWindow)(HWND* hwnd) = 0;
    STDMETHOD(ContextSensitiveHelp)(BOOL enterMode) = 0;

protected:
    // Protected, so code cannot delete an object through an interface pointer; objects end only
    // through Release. The same applies to every interface below.
    ~IOleWindow() = default;
};
STANDIN_UUID(IOleWindow, 0x00000114, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

// Its methods follow IOleWindow's, so a pointer obtained for this interface also works as an
// IOleWindow.
struct IOleInPlaceObject : IOleWindow
{
    STDMETHOD(InPlaceDeactivate)() = 0;
    STDMETHOD(UIDeactivate)() = 0;
    // position is where the object sits in its container's window, and clip is the visible part of
    // that area.
    STDMETHOD(SetObjectRects)(LPCRECT position, LPCRECT clip) = 0;
    STDMETHOD(ReactivateAndUndo)() = 0;

protected:
    ~IOleInPlaceObject() = default;
};
STANDIN_UUID(IOleInPlaceObject, 0x00000113, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

// For objects without a window of their own: OnWindowMessage receives the container's messages and
// writes the LRESULT that the container returns for them.
struct IOleInPlaceObjectWindowless : IOleInPlaceObject
{
    STDMETHOD(OnWindowMessage)(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) = 0;
    STDMETHOD(GetDropTarget)(IDropTarget** target) = 0;

protected:
    ~IOleInPlaceObjectWindowless() = default;
};
STANDIN_UUID(IOleInPlaceObjectWindowless, 0x1C2056CC, 0x5EF4, 0x101B, 0x8B, 0xC8, 0x00, 0xAA, 0x00, 0x3E, 0x3B,
             0x29);

struct IOleInPlaceActiveObject : IOleWindow
{
    // S_OK means the object consumed the message as an accelerator; any other result leaves it to
    // the container to dispatch.
    STDMETHOD(TranslateAccelerator)(MSG* message) = 0;
    STDMETHOD(OnFrameWindowActivate)(BOOL activate) = 0;
    STDMETHOD(OnDocWindowActivate)(BOOL activate) = 0;
    STDMETHOD(ResizeBorder)(LPCRECT border, IOleInPlaceUIWindow* window, BOOL frameWindow) = 0;
    STDMETHOD(EnableModeless)(BOOL enable) = 0;

protected:
    ~IOleInPlaceActiveObject() = default;
};
STANDIN_UUID(IOleInPlaceActiveObject, 0x00000117, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
             0x46);

// OnAmbientPropertyChange tells the control which ambient DISPID changed; FreezeEvents(TRUE) asks
// it to hold its events until they are thawed.
struct IOleControl : IUnknown
{
    STDMETHOD(GetControlInfo)(CONTROLINFO* info) = 0;
    STDMETHOD(OnMnemonic)(MSG* message) = 0;
    STDMETHOD(OnAmbientPropertyChange)(DISPID id) = 0;
    STDMETHOD(FreezeEvents)(BOOL freeze) = 0;

protected:
    ~IOleControl() = default;
};
STANDIN_UUID(IOleControl, 0xB196B288, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);

// Negative verbs are the standard ones, and zero and positive values are the object's own verbs.
// OLEIVERB_INPLACEACTIVATE activates without user-interface parts, while OLEIVERB_UIACTIVATE
// activates with them.
#define OLEIVERB_PRIMARY 0
#define OLEIVERB_SHOW (-1)
#define OLEIVERB_OPEN (-2)
#define OLEIVERB_HIDE (-3)
#define OLEIVERB_UIACTIVATE (-4)
#define OLEIVERB_INPLACEACTIVATE (-5)
#define OLEIVERB_DISCARDUNDOSTATE (-6)
#define OLEIVERB_PROPERTIES (-7)
// The saveOption values taken by IOleObject::Close.
#define OLECLOSE_SAVEIFDIRTY 0
#define OLECLOSE_NOSAVE 1
#define OLECLOSE_PROMPTSAVE 2

struct IOleObject : IUnknown
{
    // Passing null detaches the object from its site, which a container does before letting the
    // object go.
    STDMETHOD(SetClientSite)(IOleClientSite* site) = 0;
    STDMETHOD(GetClientSite)(IOleClientSite** site) = 0;
    STDMETHOD(SetHostNames)(LPCOLESTR container, LPCOLESTR object) = 0;
    STDMETHOD(Close)(DWORD saveOption) = 0;
    STDMETHOD(SetMoniker)(DWORD which, IMoniker* moniker) = 0;
    STDMETHOD(GetMoniker)(DWORD assign, DWORD which, IMoniker** moniker) = 0;
    STDMETHOD(InitFromData)(IDataObject* data, BOOL creation, DWORD reserved) = 0;
    STDMETHOD(GetClipboardData)(DWORD reserved, IDataObject** data) = 0;
    // verb is an OLEIVERB_ value or one of the object's own verbs; parent and position say where
    // in-place activation takes place.
    STDMETHOD(DoVerb)(LONG verb, MSG* message, IOleClientSite* site, LONG index, HWND parent, LPCRECT position) = 0;
    STDMETHOD(EnumVerbs)(IEnumOLEVERB** verbs) = 0;
    STDMETHOD(Update)() = 0;
    STDMETHOD(IsUpToDate)() = 0;
    STDMETHOD(GetUserClassID)(CLSID* clsid) = 0;
    STDMETHOD(GetUserType)(DWORD form, LPOLESTR* type) = 0;
    STDMETHOD(SetExtent)(DWORD aspect, SIZE* size) = 0;
    STDMETHOD(GetExtent)(DWORD aspect, SIZE* size) = 0;
    STDMETHOD(Advise)(IAdviseSink* sink, DWORD* connection) = 0;
    STDMETHOD(Unadvise)(DWORD connection) = 0;
    STDMETHOD(EnumAdvise)(IEnumSTATDATA** advises) = 0;
    // Returns bits such as OLEMISC_SETCLIENTSITEFIRST, which tell the container in what order the
    // object wants its site and its initial data.
    STDMETHOD(GetMiscStatus)(DWORD aspect, DWORD* status) = 0;
    STDMETHOD(SetColorScheme)(LOGPALETTE* palette) = 0;

protected:
    ~IOleObject() = default;
};
STANDIN_UUID(IOleObject, 0x00000112, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

// The container's side of the link, given to the object through SetClientSite and DoVerb.
struct IOleClientSite : IUnknown
{
    STDMETHOD(SaveObject)() = 0;
    STDMETHOD(GetMoniker)(DWORD assign, DWORD which, IMoniker** moniker) = 0;
    STDMETHOD(GetContainer)(IOleContainer** container) = 0;
    STDMETHOD(ShowObject)() = 0;
    STDMETHOD(OnShowWindow)(BOOL show) = 0;
    STDMETHOD(RequestNewObjectLayout)() = 0;

protected:
    ~IOleClientSite() = default;
};
STANDIN_UUID(IOleClientSite, 0x00000118, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

struct IOleInPlaceSite : IOleWindow
{
    STDMETHOD(CanInPlaceActivate)() = 0;
    STDMETHOD(OnInPlaceActivate)() = 0;
    STDMETHOD(OnUIActivate)() = 0;
    // The object calls this during in-place activation to learn its frame and document windows,
    // its position and clip rectangles, and the frame's accelerator details.
    STDMETHOD(GetWindowContext)(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position,
                                LPRECT clip, OLEINPLACEFRAMEINFO* frameInfo) = 0;
    STDMETHOD(Scroll)(SIZE extent) = 0;
    STDMETHOD(OnUIDeactivate)(BOOL undoable) = 0;
    STDMETHOD(OnInPlaceDeactivate)() = 0;
    STDMETHOD(DiscardUndoState)() = 0;
    STDMETHOD(DeactivateAndUndo)() = 0;
    STDMETHOD(OnPosRectChange)(LPCRECT position) = 0;

protected:
    ~IOleInPlaceSite() = default;
};
STANDIN_UUID(IOleInPlaceSite, 0x00000119, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

// Calls from the control to its container: focus changes, accelerators handed up with their
// modifier keys, and requests for a property frame.
struct IOleControlSite : IUnknown
{
    STDMETHOD(OnControlInfoChanged)() = 0;
    STDMETHOD(LockInPlaceActive)(BOOL lock) = 0;
    STDMETHOD(GetExtendedControl)(IDispatch** control) = 0;
    STDMETHOD(TransformCoords)(POINT* himetric, void* container, DWORD flags) = 0;
    STDMETHOD(TranslateAccelerator)(MSG* message, DWORD modifiers) = 0;
    STDMETHOD(OnFocus)(BOOL gotFocus) = 0;
    STDMETHOD(ShowPropertyFrame)() = 0;

protected:
    ~IOleControlSite() = default;
};
STANDIN_UUID(IOleControlSite, 0xB196B289, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);

struct IViewObject : IUnknown
{
    // aspect and index choose what to draw, with index -1 meaning the whole content. drawDevice is
    // the DC drawn on and bounds the rectangle on it; cont may be null when no interruption is
    // wanted.
    STDMETHOD(Draw)(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* device, HDC targetDevice,
                    HDC drawDevice, LPCRECT bounds, LPCRECT windowBounds, StandInContinueProc cont,
                    ULONG_PTR contArg) = 0;
    STDMETHOD(GetColorSet)(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* device, HDC targetDevice,
                           LOGPALETTE** colours) = 0;
    STDMETHOD(Freeze)(DWORD aspect, LONG index, void* aspectInfo, DWORD* freeze) = 0;
    STDMETHOD(Unfreeze)(DWORD freeze) = 0;
    // The sink receives OnViewChange whenever the object's picture for the given aspects changes;
    // a null sink ends these notifications.
    STDMETHOD(SetAdvise)(DWORD aspects, DWORD flags, IAdviseSink* sink) = 0;
    STDMETHOD(GetAdvise)(DWORD* aspects, DWORD* flags, IAdviseSink** sink) = 0;

protected:
    ~IViewObject() = default;
};
STANDIN_UUID(IViewObject, 0x0000010D, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

// Its one method follows IViewObject's six, so a pointer to it can be used wherever an IViewObject
// is expected.
struct IViewObject2 : IViewObject
{
    STDMETHOD(GetExtent)(DWORD aspect, LONG index, DVTARGETDEVICE* device, SIZE* size) = 0;

protected:
    ~IViewObject2() = default;
};
STANDIN_UUID(IViewObject2, 0x00000127, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

// Hit testing and transparency for windowless drawing: GetViewStatus returns VIEWSTATUS_ bits, and
// QueryHitPoint and QueryHitRect each write a HITRESULT_ value.
struct IViewObjectEx : IViewObject2
{
    STDMETHOD(GetRect)(DWORD aspect, RECT* rect) = 0;
    STDMETHOD(GetViewStatus)(DWORD* status) = 0;
    STDMETHOD(QueryHitPoint)(DWORD aspect, LPCRECT bounds, POINT location, LONG closeHint, DWORD* hit) = 0;
    STDMETHOD(QueryHitRect)(DWORD aspect, LPCRECT bounds, LPCRECT location, LONG closeHint, DWORD* hit) = 0;
    STDMETHOD(GetNaturalExtent)(DWORD aspect, LONG index, DVTARGETDEVICE* device, HDC targetDevice, void* info,
                                SIZE* size) = 0;

protected:
    ~IViewObjectEx() = default;
};
STANDIN_UUID(IViewObjectEx, 0x3AF24292, 0x0C96, 0x11CE, 0xA0, 0xCF, 0x00, 0xAA, 0x00, 0x60, 0x0A, 0xB8);

// The VIEWSTATUS_ values are bits that can be combined, so OPAQUE | SOLIDBKGND gives 3. The
// HITRESULT_ values are single results, not bits.
#define VIEWSTATUS_OPAQUE 1
#define VIEWSTATUS_SOLIDBKGND 2
#define HITRESULT_OUTSIDE 0
#define HITRESULT_HIT 3

// An object is started once, either fresh through InitNew or from saved data through Load. Save
// with clearDirty TRUE marks it clean, after which IsDirty returns S_FALSE.
struct IPersistStreamInit : IPersist
{
    STDMETHOD(IsDirty)() = 0;
    STDMETHOD(Load)(IStream* stream) = 0;
    STDMETHOD(Save)(IStream* stream, BOOL clearDirty) = 0;
    STDMETHOD(GetSizeMax)(ULARGE_INTEGER* size) = 0;
    STDMETHOD(InitNew)() = 0;

protected:
    ~IPersistStreamInit() = default;
};
STANDIN_UUID(IPersistStreamInit, 0x7FD52380, 0x4E07, 0x101B, 0xAE, 0x2D, 0x08, 0x00, 0x2B, 0x2E, 0xC7, 0x13);

struct IPropertyBag : IUnknown
{
    // If value's vt is set on entry, the caller is asking for that type; the bag in this program
    // converts to it and fails when it cannot.
    STDMETHOD(Read)(LPCOLESTR name, VARIANT* value, IErrorLog* log) = 0;
    STDMETHOD(Write)(LPCOLESTR name, VARIANT* value) = 0;

protected:
    ~IPropertyBag() = default;
};
STANDIN_UUID(IPropertyBag, 0x55272A00, 0x42CB, 0x11CE, 0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51);

struct IPersistPropertyBag : IPersist
{
    STDMETHOD(InitNew)() = 0;
    // Reads the object's properties by name from the bag and may report problems to log, which may
    // be null.
    STDMETHOD(Load)(IPropertyBag* bag, IErrorLog* log) = 0;
    STDMETHOD(Save)(IPropertyBag* bag, BOOL clearDirty, BOOL saveAll) = 0;

protected:
    ~IPersistPropertyBag() = default;
};
STANDIN_UUID(IPersistPropertyBag, 0x37D84F60, 0x42CB, 0x11CE, 0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51);

// Lets a property browser show a value as text, offer a fixed list of choices, and find the page
// that edits a given property.
struct IPerPropertyBrowsing : IUnknown
{
    STDMETHOD(GetDisplayString)(DISPID id, BSTR* text) = 0;
    STDMETHOD(MapPropertyToPage)(DISPID id, CLSID* page) = 0;
    STDMETHOD(GetPredefinedStrings)(DISPID id, CALPOLESTR* strings, CADWORD* cookies) = 0;
    STDMETHOD(GetPredefinedValue)(DISPID id, DWORD cookie, VARIANT* value) = 0;

protected:
    ~IPerPropertyBrowsing() = default;
};
STANDIN_UUID(IPerPropertyBrowsing, 0x376BD3AA, 0x3845, 0x101B, 0x84, 0xED, 0x08, 0x00, 0x2B, 0x2E, 0xC7, 0x13);

struct ISpecifyPropertyPages : IUnknown
{
    // The page CLSIDs come back in a CAUUID whose array the caller frees.
    STDMETHOD(GetPages)(CAUUID* pages) = 0;

protected:
    ~ISpecifyPropertyPages() = default;
};
STANDIN_UUID(ISpecifyPropertyPages, 0xB196B28B, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);

struct IPropertyPageSite : IUnknown
{
    // flags carries PROPPAGESTATUS_ bits, telling the frame that the page became dirty or wants
    // validating.
    STDMETHOD(OnStatusChange)(DWORD flags) = 0;
    STDMETHOD(GetLocaleID)(LCID* locale) = 0;
    STDMETHOD(GetPageContainer)(IUnknown** container) = 0;
    STDMETHOD(TranslateAccelerator)(MSG* message) = 0;

protected:
    ~IPropertyPageSite() = default;
};
STANDIN_UUID(IPropertyPageSite, 0xB196B28C, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);

#define PROPPAGESTATUS_DIRTY 0x1
#define PROPPAGESTATUS_VALIDATE 0x2
#define PROPPAGESTATUS_CLEAN 0x4

// A frame calls SetPageSite, SetObjects and then Activate, and tears down in reverse: Deactivate,
// SetObjects(0, nullptr), then SetPageSite(nullptr). Apply writes the page's edits into its
// objects.
struct IPropertyPage : IUnknown
{
    STDMETHOD(SetPageSite)(IPropertyPageSite* site) = 0;
    STDMETHOD(Activate)(HWND parent, LPCRECT rect, BOOL modal) = 0;
    STDMETHOD(Deactivate)() = 0;
    STDMETHOD(GetPageInfo)(PROPPAGEINFO* info) = 0;
    STDMETHOD(SetObjects)(ULONG count, IUnknown** objects) = 0;
    STDMETHOD(Show)(UINT command) = 0;
    STDMETHOD(Move)(LPCRECT rect) = 0;
    STDMETHOD(IsPageDirty)() = 0;
    STDMETHOD(Apply)() = 0;
    STDMETHOD(Help)(LPCOLESTR helpDirectory) = 0;
    STDMETHOD(TranslateAccelerator)(MSG* message) = 0;

protected:
    ~IPropertyPage() = default;
};
STANDIN_UUID(IPropertyPage, 0xB196B28D, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);

// Bits used for mask and enabled in SetInterfaceSafetyOptions and for both outputs of
// GetInterfaceSafetyOptions; both together give 3.
#define INTERFACESAFE_FOR_UNTRUSTED_CALLER 0x00000001
#define INTERFACESAFE_FOR_UNTRUSTED_DATA 0x00000002

struct IObjectSafety : IUnknown
{
    // Answers per interface: supported holds the INTERFACESAFE_ bits the object can honour, and
    // enabled holds those currently switched on.
    STDMETHOD(GetInterfaceSafetyOptions)(REFIID iid, DWORD* supported, DWORD* enabled) = 0;
    STDMETHOD(SetInterfaceSafetyOptions)(REFIID iid, DWORD mask, DWORD enabled) = 0;

protected:
    ~IObjectSafety() = default;
};
STANDIN_UUID(IObjectSafety, 0xCB5BDC81, 0x93C1, 0x11CF, 0x8F, 0x20, 0x00, 0x80, 0x5F, 0x2C, 0xD0, 0x64);

// A font: its name is what a control asks of its ambient font.
struct IFont : IUnknown
{
    // The only method declared here, so no other slot of a font can be called through this type;
    // the name comes back as a BSTR that the caller frees.
    STDMETHOD(get_Name)(BSTR* name) = 0;

protected:
    ~IFont() = default;
};
STANDIN_UUID(IFont, 0xBEF6E002, 0xA874, 0x101A, 0x8B, 0xBA, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB);

// Each constant is read with __uuidof from the GUID given beside its interface above, so a
// constant and its interface cannot disagree.
inline constexpr IID IID_IOleWindow = __uuidof(IOleWindow);
inline constexpr IID IID_IOleInPlaceObject = __uuidof(IOleInPlaceObject);
inline constexpr IID IID_IOleInPlaceObjectWindowless = __uuidof(IOleInPlaceObjectWindowless);
inline constexpr IID IID_IOleInPlaceActiveObject = __uuidof(IOleInPlaceActiveObject);
inline constexpr IID IID_IOleControl = __uuidof(IOleControl);
inline constexpr IID IID_IOleObject = __uuidof(IOleObject);
inline constexpr IID IID_IOleClientSite = __uuidof(IOleClientSite);
inline constexpr IID IID_IOleInPlaceSite = __uuidof(IOleInPlaceSite);
inline constexpr IID IID_IOleControlSite = __uuidof(IOleControlSite);
inline constexpr IID IID_IViewObject = __uuidof(IViewObject);
inline constexpr IID IID_IViewObject2 = __uuidof(IViewObject2);
inline constexpr IID IID_IViewObjectEx = __uuidof(IViewObjectEx);
inline constexpr IID IID_IPersistStreamInit = __uuidof(IPersistStreamInit);
inline constexpr IID IID_IPropertyBag = __uuidof(IPropertyBag);
inline constexpr IID IID_IPersistPropertyBag = __uuidof(IPersistPropertyBag);
inline constexpr IID IID_IPerPropertyBrowsing = __uuidof(IPerPropertyBrowsing);
inline constexpr IID IID_ISpecifyPropertyPages = __uuidof(ISpecifyPropertyPages);
inline constexpr IID IID_IPropertyPageSite = __uuidof(IPropertyPageSite);
inline constexpr IID IID_IPropertyPage = __uuidof(IPropertyPage);
inline constexpr IID IID_IObjectSafety = __uuidof(IObjectSafety);
inline constexpr IID IID_IFont = __uuidof(IFont);
