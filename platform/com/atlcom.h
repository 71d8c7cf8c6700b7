#pragma once

// The active template library's COM objects: the object root and COM map,
// the object wrappers (plain, aggregated), creators and the class factory,
// the coclass base, IDispatchImpl over a type library, connection points
// and class information.
//
// Every object a wrapper makes takes a serial from the COM stand-in
// (StandInObjectSerial): a holder that keeps the serial can tell a live
// object from one released and gone before it calls it.

#include "atlbase.h"
#include "ocidl.h"
#include "standin_com.h"

#include <new>
#include <vector>

// Counts by plain increment and decrement with no atomic operation, and every thread model name
// below aliases it, so all reference counts here change non-atomically.
class CComSingleThreadModel
{
public:
    // Returns the count after the change, cast to ULONG, so a count driven below zero comes back
    // as a large unsigned value.
    static ULONG Increment(LONG* value) { return static_cast<ULONG>(++*value); }
    static ULONG Decrement(LONG* value) { return static_cast<ULONG>(--*value); }
};
typedef CComSingleThreadModel CComMultiThreadModel;
typedef CComSingleThreadModel CComObjectThreadModel;
typedef CComSingleThreadModel CComGlobalsThreadModel;

// One COM map entry: the interface and how to reach it from the object.
struct _ATL_INTMAP_ENTRY
{
    // The interface this entry answers; a null piid ends the map and stops the lookup loop.
    const IID* piid;
    // Turns the object pointer (as void*) into the interface pointer by static casts through the
    // map class, so the caller must pass a pointer to that class.
    void* (*cast)(void* object);
};

class CComObjectRootBase
{
public:
    // The serial is acquired in the constructor and released in the destructor. Copying is deleted
    // so two objects never release the same serial.
    CComObjectRootBase() : m_serial(StandInObjectSerialAcquire()) {}
    ~CComObjectRootBase() { StandInObjectSerialRelease(m_serial); }
    CComObjectRootBase(const CComObjectRootBase&) = delete;
    CComObjectRootBase& operator=(const CComObjectRootBase&) = delete;

    // These default hooks are called by the creators in a fixed order; a class replaces
    // FinalConstruct or SetVoid by declaring its own of the same name, which the templates then
    // call.
    HRESULT FinalConstruct() { return S_OK; }
    void FinalRelease() {}
    void SetVoid(void*) {}
    void InternalFinalConstructAddRef() {}
    void InternalFinalConstructRelease() {}

    // The serial this object was given; live until the object is gone.
    ULONG GetObjectSerial() const { return m_serial; }

    // The first entry is the object's identity (IUnknown).
    static HRESULT InternalQueryInterface(void* object, const _ATL_INTMAP_ENTRY* entries, REFIID iid,
                                          void** result)
    {
        if (result == nullptr)
        {
            return E_POINTER;
        }
        *result = nullptr;
        // IUnknown is answered from the first entry whatever IID that entry names, so every query
        // for IUnknown returns the same pointer, and entries must hold at least one real entry
        // before the terminator.
        if (iid == IID_IUnknown)
        {
            auto* unknown = static_cast<IUnknown*>(entries[0].cast(object));
            unknown->AddRef();
            *result = unknown;
            return S_OK;
        }
        // Walks until the null terminator; with duplicate IIDs the earliest entry wins. Example: a
        // map of IFoo then IDispatch answers IDispatch from the second entry.
        for (const _ATL_INTMAP_ENTRY* entry = entries; entry->piid != nullptr; ++entry)
        {
            if (*entry->piid == iid)
            {
                // The reference is taken through the returned interface, so for a contained object
                // it reaches the outer object's AddRef.
                auto* unknown = static_cast<IUnknown*>(entry->cast(object));
                unknown->AddRef();
                *result = unknown;
                return S_OK;
            }
        }
        return E_NOINTERFACE;
    }

    // These dereference m_pOuterUnknown without a check; only CComContainedObject sets it, so they
    // are meant for that wrapper.
    ULONG OuterAddRef() { return m_pOuterUnknown->AddRef(); }
    ULONG OuterRelease() { return m_pOuterUnknown->Release(); }
    HRESULT OuterQueryInterface(REFIID iid, void** result) { return m_pOuterUnknown->QueryInterface(iid, result); }

    // The reference count, changed through the thread model by InternalAddRef and InternalRelease.
    LONG m_dwRef = 0;
    IUnknown* m_pOuterUnknown = nullptr;

private:
    // Obtained from StandInObjectSerialAcquire and tied to the identity pointer by
    // StandInObjectSerialBind once creation succeeds.
    ULONG m_serial;
};

template <class ThreadModel>
class CComObjectRootEx : public CComObjectRootBase
{
public:
    typedef ThreadModel _ThreadModel;
    // Both return the count after the change; the wrappers' Release deletes the object when this
    // reaches 0.
    ULONG InternalAddRef() { return ThreadModel::Increment(&m_dwRef); }
    ULONG InternalRelease() { return ThreadModel::Decrement(&m_dwRef); }
    // Lock and Unlock do nothing here.
    void Lock() {}
    void Unlock() {}
};
typedef CComObjectRootEx<CComSingleThreadModel> CComObjectRoot;

// COM maps: entries answer in map order; the first is the identity.
#define BEGIN_COM_MAP(x)                                                                                       \
public:                                                                                                        \
    typedef x _ComMapClass;                                                                                    \
    template <class I>                                                                                         \
    static void* _ComMapCast(void* object)                                                                     \
    {                                                                                                          \
        return static_cast<I*>(static_cast<_ComMapClass*>(object));                                            \
    }                                                                                                          \
    template <class I, class Through>                                                                          \
    static void* _ComMapCast2(void* object)                                                                    \
    {                                                                                                          \
        return static_cast<I*>(static_cast<Through*>(static_cast<_ComMapClass*>(object)));                     \
    }                                                                                                          \
    IUnknown* GetUnknown() { return static_cast<IUnknown*>(_GetEntries()[0].cast(this)); }                     \
    HRESULT _InternalQueryInterface(REFIID iid, void** result)                                                 \
    {                                                                                                          \
        return InternalQueryInterface(this, _GetEntries(), iid, result);                                       \
    }                                                                                                          \
    static const _ATL_INTMAP_ENTRY* _GetEntries()                                                              \
    {                                                                                                          \
        static const _ATL_INTMAP_ENTRY entries[] = {
#define COM_INTERFACE_ENTRY(x) {&__uuidof(x), &_ComMapCast<x>},
#define COM_INTERFACE_ENTRY_IID(iid, x) {&iid, &_ComMapCast<x>},
// The two-step cast goes through Through first, choosing one path when the class inherits
// interface x along more than one base.
#define COM_INTERFACE_ENTRY2(x, x2) {&__uuidof(x), &_ComMapCast2<x, x2>},
#define COM_INTERFACE_ENTRY2_IID(iid, x, x2) {&iid, &_ComMapCast2<x, x2>},
// Token pasting names the implementation template, so COM_INTERFACE_ENTRY_IMPL(IFoo) casts to
// IFooImpl<class>.
#define COM_INTERFACE_ENTRY_IMPL(x) {&__uuidof(x), &_ComMapCast<x##Impl<_ComMapClass>>},
#define COM_INTERFACE_ENTRY_IMPL_IID(iid, x) {&iid, &_ComMapCast<x##Impl<_ComMapClass>>},
// Closes the table with a null entry for the lookup loop and redeclares the IUnknown methods pure,
// so the class stays abstract until a wrapper template supplies them.
#define END_COM_MAP()                                                                                          \
    {                                                                                                          \
        nullptr, nullptr                                                                                       \
    }                                                                                                          \
    }                                                                                                          \
    ;                                                                                                          \
    return entries;                                                                                            \
    }                                                                                                          \
    ULONG STDMETHODCALLTYPE AddRef() override = 0;                                                             \
    ULONG STDMETHODCALLTYPE Release() override = 0;                                                            \
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override = 0;

// A created object: counts itself, locks the module while it lives.
template <class Base>
class CComObject : public Base
{
public:
    typedef Base _BaseClass;
    // The constructor's argument is ignored; the module stays locked from here until the
    // destructor's Unlock, so each live object holds one module lock.
    explicit CComObject(void* = nullptr) { _Module.Lock(); }
    // FinalRelease runs before the module is unlocked, so the module is still locked while it
    // runs.
    virtual ~CComObject()
    {
        this->m_dwRef = -(0x3FFFFFFF);
        this->FinalRelease();
        _Module.Unlock();
    }
    STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
    STDMETHOD_(ULONG, Release)() override
    {
        // left is a local copy, so returning it after delete this reads no freed memory; after the
        // last release it is 0.
        const ULONG left = this->InternalRelease();
        if (left == 0)
        {
            delete this;
        }
        return left;
    }
    STDMETHOD(QueryInterface)(REFIID iid, void** result) override { return this->_InternalQueryInterface(iid, result); }

    // A new object with a count of 0, constructed (FinalConstruct); the
    // caller takes its first reference.
    static HRESULT CreateInstance(CComObject<Base>** result)
    {
        // Unlike CComCreator, this returns the object itself with a count of 0 and queries no
        // interface.
        if (result == nullptr)
        {
            return E_POINTER;
        }
        *result = nullptr;
        auto* object = new (std::nothrow) CComObject<Base>();
        if (object == nullptr)
        {
            return E_OUTOFMEMORY;
        }
        // The hooks run in the same order as in CComCreator, so a class sees one construction
        // sequence whichever path made it.
        object->SetVoid(nullptr);
        object->InternalFinalConstructAddRef();
        const HRESULT hr = object->FinalConstruct();
        object->InternalFinalConstructRelease();
        // Deleting here runs the destructor, which calls FinalRelease and unlocks the module
        // locked by the constructor.
        if (FAILED(hr))
        {
            delete object;
            return hr;
        }
        // The serial is bound only after FinalConstruct succeeds, so a failed object is never
        // reachable through its serial.
        StandInObjectSerialBind(object->GetObjectSerial(), object->GetUnknown());
        *result = object;
        return S_OK;
    }
};

// An object that does not lock the module (for objects the module owns).
template <class Base>
class CComObjectNoLock : public Base
{
public:
    // Same counting as CComObject but without module lock or unlock, so a live instance does not
    // keep the module loaded.
    explicit CComObjectNoLock(void* = nullptr) {}
    virtual ~CComObjectNoLock()
    {
        this->m_dwRef = -(0x3FFFFFFF);
        this->FinalRelease();
    }
    STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
    STDMETHOD_(ULONG, Release)() override
    {
        const ULONG left = this->InternalRelease();
        if (left == 0)
        {
            delete this;
        }
        return left;
    }
    STDMETHOD(QueryInterface)(REFIID iid, void** result) override { return this->_InternalQueryInterface(iid, result); }
};

// The inner part of an aggregated object: every IUnknown call goes to the
// outer object.
template <class Base>
class CComContainedObject : public Base
{
public:
    // The outer pointer must be non-null: every IUnknown call below goes through it, so this
    // object's lifetime is the outer object's.
    explicit CComContainedObject(void* outer) { this->m_pOuterUnknown = static_cast<IUnknown*>(outer); }
    STDMETHOD_(ULONG, AddRef)() override { return this->OuterAddRef(); }
    STDMETHOD_(ULONG, Release)() override { return this->OuterRelease(); }
    STDMETHOD(QueryInterface)(REFIID iid, void** result) override { return this->OuterQueryInterface(iid, result); }
    // Returns the stored outer pointer without taking a reference.
    IUnknown* GetControllingUnknown() { return this->m_pOuterUnknown; }
};

// An aggregated object: its own IUnknown counts and answers for the
// contained object, whose interfaces delegate to the outer object.
template <class Contained>
class CComAggObject : public IUnknown, public CComObjectRootEx<typename Contained::_ThreadModel>
{
public:
    // The contained object receives the outer pointer, while this object keeps its own count as
    // the non-delegating unknown the outer object holds.
    explicit CComAggObject(void* outer) : m_contained(outer) { _Module.Lock(); }
    virtual ~CComAggObject()
    {
        this->m_dwRef = -(0x3FFFFFFF);
        // The contained object's FinalRelease runs here, since this class's own FinalRelease is
        // empty.
        m_contained.FinalRelease();
        _Module.Unlock();
    }
    // FinalConstruct is forwarded so the creators construct the contained class through this
    // wrapper.
    HRESULT FinalConstruct() { return m_contained.FinalConstruct(); }
    void FinalRelease() {}
    STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
    STDMETHOD_(ULONG, Release)() override
    {
        const ULONG left = this->InternalRelease();
        if (left == 0)
        {
            delete this;
        }
        return left;
    }
    STDMETHOD(QueryInterface)(REFIID iid, void** result) override
    {
        if (result == nullptr)
        {
            return E_POINTER;
        }
        // IUnknown returns this wrapper itself, not the outer object; this is the pointer the
        // outer object keeps to control the inner one's lifetime.
        if (iid == IID_IUnknown)
        {
            *result = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        // Every other interface comes from the contained map, and its AddRef goes to the outer
        // object, so those references count on the outer object.
        return m_contained._InternalQueryInterface(iid, result);
    }

    CComContainedObject<Contained> m_contained;
};

// ---- Creators ----

template <class T>
class CComCreator
{
public:
    // Works for any wrapper T: outer goes to T's constructor and to SetVoid, so for the class
    // factory it carries the creator function.
    static HRESULT CreateInstance(void* outer, REFIID iid, LPVOID* result)
    {
        if (result == nullptr)
        {
            return E_POINTER;
        }
        *result = nullptr;
        // nothrow new turns an allocation failure into E_OUTOFMEMORY rather than an exception.
        auto* object = new (std::nothrow) T(outer);
        if (object == nullptr)
        {
            return E_OUTOFMEMORY;
        }
        object->SetVoid(outer);
        object->InternalFinalConstructAddRef();
        HRESULT hr = object->FinalConstruct();
        object->InternalFinalConstructRelease();
        // Worked count: AddRef makes 1, the IUnknown query makes 2 and its Release 1, a successful
        // query for iid makes 2 and the final Release leaves 1 for the caller. A refused iid
        // leaves 1, and the final Release takes it to 0 and deletes the object.
        if (SUCCEEDED(hr))
        {
            // The first reference, taken and dropped around the query, so
            // that a refused interface frees the object.
            object->AddRef();
            IUnknown* identity = nullptr;
            // For CComAggObject the IUnknown query returns the wrapper itself, so the serial names
            // the non-delegating unknown.
            if (SUCCEEDED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))))
            {
                StandInObjectSerialBind(object->GetObjectSerial(), identity);
                identity->Release();
            }
            hr = object->QueryInterface(iid, result);
            object->Release();
            return hr;
        }
        // The count is still 0 here, so the object is deleted directly rather than released.
        delete object;
        return hr;
    }
};

// Always refuses with CLASS_E_NOAGGREGATION and nulls the result when there is one; used as the
// aggregated side of non-aggregatable classes.
class CComFailCreator
{
public:
    static HRESULT CreateInstance(void*, REFIID, LPVOID* result)
    {
        if (result != nullptr)
        {
            *result = nullptr;
        }
        return CLASS_E_NOAGGREGATION;
    }
};

// Plain creation without an outer object, aggregation with one; an outer
// object must ask for IUnknown.
template <class Plain, class Aggregated>
class CComCreator2
{
public:
    // With no outer object the plain creator runs and any IID may be asked for.
    static HRESULT CreateInstance(void* outer, REFIID iid, LPVOID* result)
    {
        if (outer == nullptr)
        {
            return Plain::CreateInstance(nullptr, iid, result);
        }
        // An aggregating caller may ask only for IUnknown; example: an outer object with
        // IID_IDispatch gets CLASS_E_NOAGGREGATION before any object is built.
        if (iid != IID_IUnknown)
        {
            if (result != nullptr)
            {
                *result = nullptr;
            }
            return CLASS_E_NOAGGREGATION;
        }
        return Aggregated::CreateInstance(outer, iid, result);
    }
};

// Plain creation makes a CComObject and aggregated creation makes a CComAggObject.
#define DECLARE_AGGREGATABLE(x)                                                                                \
public:                                                                                                        \
    typedef CComCreator2<CComCreator<CComObject<x>>, CComCreator<CComAggObject<x>>> _CreatorClass;
// With CComFailCreator as the aggregated side, any non-null outer object fails with
// CLASS_E_NOAGGREGATION.
#define DECLARE_NOT_AGGREGATABLE(x)                                                                            \
public:                                                                                                        \
    typedef CComCreator2<CComCreator<CComObject<x>>, CComFailCreator> _CreatorClass;

// ---- The class factory ----

class CComClassFactory : public IClassFactory, public CComObjectRootEx<CComSingleThreadModel>
{
public:
    // The map has one entry, so IClassFactory is also this object's identity for IUnknown queries.
    BEGIN_COM_MAP(CComClassFactory)
    COM_INTERFACE_ENTRY(IClassFactory)
    END_COM_MAP()

    void SetVoid(void* creator) { m_pfnCreateInstance = reinterpret_cast<_ATL_CREATORFUNC*>(creator); }

    STDMETHOD(CreateInstance)(IUnknown* outer, REFIID iid, void** result) override
    {
        if (result == nullptr)
        {
            return E_POINTER;
        }
        *result = nullptr;
        // A factory made without a creator function refuses with E_UNEXPECTED instead of calling
        // through a null pointer.
        if (m_pfnCreateInstance == nullptr)
        {
            return E_UNEXPECTED;
        }
        return m_pfnCreateInstance(outer, iid, result);
    }
    // Each lock call adds one module lock and each unlock call removes one, the same counter
    // objects use while they live.
    STDMETHOD(LockServer)(BOOL lock) override
    {
        if (lock)
        {
            _Module.Lock();
        }
        else
        {
            _Module.Unlock();
        }
        return S_OK;
    }

private:
    // Set only by SetVoid, which CComCreator calls with its outer argument.
    _ATL_CREATORFUNC* m_pfnCreateInstance = nullptr;
};

// A factory held by a client keeps the module loaded.
#define DECLARE_CLASSFACTORY()                                                                                 \
public:                                                                                                        \
    typedef CComCreator<CComObject<CComClassFactory>> _ClassFactoryCreatorClass;

// pclsid is a template argument, so each coclass gets its own instantiation; the defaults make
// classes aggregatable with a module-locking factory.
template <class T, const CLSID* pclsid>
class CComCoClass
{
public:
    DECLARE_CLASSFACTORY()
    DECLARE_AGGREGATABLE(T)
    static const CLSID& GetObjectCLSID() { return *pclsid; }
};

// ---- IDispatch over a type library ----

template <class T, const IID* piid, const GUID* plibid, WORD major = 1, WORD minor = 0>
class IDispatchImpl : public T
{
public:
    // Reports one type description, the interface piid.
    STDMETHOD(GetTypeInfoCount)(UINT* count) override
    {
        if (count == nullptr)
        {
            return E_POINTER;
        }
        *count = 1;
        return S_OK;
    }
    // Only index 0 exists; the library is loaded by libid, version and the caller's locale, and
    // released after the lookup, leaving the caller its own reference to the type description.
    STDMETHOD(GetTypeInfo)(UINT index, LCID locale, ITypeInfo** info) override
    {
        if (info == nullptr)
        {
            return E_POINTER;
        }
        *info = nullptr;
        if (index != 0)
        {
            return DISP_E_BADINDEX;
        }
        ITypeLib* library = nullptr;
        // A failure from LoadRegTypeLib or from the lookup is returned as-is, with *info left
        // null.
        HRESULT hr = LoadRegTypeLib(*plibid, major, minor, locale, &library);
        if (SUCCEEDED(hr))
        {
            hr = library->GetTypeInfoOfGuid(*piid, info);
            library->Release();
        }
        return hr;
    }
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        const StandInTypeData* type = StandInFindTypeData(*plibid, *piid);
        return type == nullptr ? TYPE_E_LIBNOTREGISTERED : StandInDispatchGetIDsOfNames(*type, names, count, ids);
    }
    STDMETHOD(Invoke)(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* exception, UINT* argError) override
    {
        const StandInTypeData* type = StandInFindTypeData(*plibid, *piid);
        if (type == nullptr)
        {
            return TYPE_E_LIBNOTREGISTERED;
        }
        return StandInDispatchInvoke(static_cast<T*>(this), *type, id, flags, params, result, exception, argError);
    }
};

// ---- Class information ----

template <const CLSID* pcoclsid, const IID* psrcid, const GUID* plibid, WORD major = 1, WORD minor = 0>
class IProvideClassInfo2Impl : public IProvideClassInfo2
{
public:
    // Looks up the coclass, not an interface, in the type library, always with locale 0.
    STDMETHOD(GetClassInfo)(ITypeInfo** info) override
    {
        if (info == nullptr)
        {
            return E_POINTER;
        }
        *info = nullptr;
        ITypeLib* library = nullptr;
        HRESULT hr = LoadRegTypeLib(*plibid, major, minor, 0, &library);
        if (SUCCEEDED(hr))
        {
            hr = library->GetTypeInfoOfGuid(*pcoclsid, info);
            library->Release();
        }
        return hr;
    }
    STDMETHOD(GetGUID)(DWORD kind, GUID* guid) override
    {
        if (guid == nullptr)
        {
            return E_POINTER;
        }
        // Only the default source kind is answered, and only when a source interface was given;
        // any other request sets GUID_NULL and returns E_INVALIDARG.
        if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID || psrcid == nullptr)
        {
            *guid = GUID_NULL;
            return E_INVALIDARG;
        }
        *guid = *psrcid;
        return S_OK;
    }
};

// ---- Connection points ----

// The sinks of one connection point. Unadvise empties a slot and never
// moves the others, so that a cookie keeps naming its sink and a firing
// loop that reads slots by index skips the emptied one.
class CComDynamicUnkArray
{
public:
    // The size counts emptied slots too, since Remove never shrinks the vector.
    int GetSize() const { return static_cast<int>(m_slots.size()); }
    IUnknown* GetAt(int index) const
    {
        // Out-of-range indexes give nullptr, the same as an emptied slot, so callers treat both
        // alike.
        return index >= 0 && index < GetSize() ? m_slots[static_cast<size_t>(index)] : nullptr;
    }
    // Cookies are slot index plus one, so 0 never names a sink. Example: slots A, empty, C with
    // Add(D) fill the second slot and return cookie 2.
    DWORD Add(IUnknown* sink)
    {
        for (size_t i = 0; i < m_slots.size(); ++i)
        {
            if (m_slots[i] == nullptr)
            {
                m_slots[i] = sink;
                return static_cast<DWORD>(i + 1);
            }
        }
        // With no empty slot the sink goes at the end, and its cookie equals the new size.
        m_slots.push_back(sink);
        return static_cast<DWORD>(m_slots.size());
    }
    IUnknown* Remove(DWORD cookie)
    {
        // Cookie 0 or one past the end names no slot; a cookie already removed finds an empty slot
        // and also yields nullptr.
        if (cookie == 0 || cookie > m_slots.size())
        {
            return nullptr;
        }
        IUnknown* sink = m_slots[cookie - 1];
        m_slots[cookie - 1] = nullptr;
        return sink;
    }
    // Gives direct, mutable access to the slots, including empty ones; the connection point's
    // destructor walks it to release what remains.
    std::vector<IUnknown*>& Slots() { return m_slots; }

private:
    std::vector<IUnknown*> m_slots;
};

// One connection point per event interface; the class names it in its
// connection point map.
template <const IID* piid>
class StandInConnectionPointBase : public IConnectionPoint
{
};

// T must derive from this class and provide AddRef, Release and QueryInterface, since the methods
// below cast this to T and call them.
template <class T, const IID* piid>
class IConnectionPointImpl : public StandInConnectionPointBase<piid>
{
public:
    // Releases each reference Advise took that Unadvise did not.
    ~IConnectionPointImpl()
    {
        for (IUnknown* sink : m_vec.Slots())
        {
            if (sink != nullptr)
            {
                sink->Release();
            }
        }
    }

    // The connection point is part of its container's object.
    STDMETHOD(QueryInterface)(REFIID iid, void** result) override
    {
        if (result == nullptr)
        {
            return E_POINTER;
        }
        // Answers only IUnknown and IConnectionPoint, returning the connection point itself, while
        // the reference it takes counts on the container object.
        if (iid == IID_IUnknown || iid == IID_IConnectionPoint)
        {
            *result = static_cast<IConnectionPoint*>(this);
            AddRef();
            return S_OK;
        }
        *result = nullptr;
        return E_NOINTERFACE;
    }
    // Counting goes to T, so a held connection point keeps its container alive.
    STDMETHOD_(ULONG, AddRef)() override { return static_cast<T*>(this)->AddRef(); }
    STDMETHOD_(ULONG, Release)() override { return static_cast<T*>(this)->Release(); }

    STDMETHOD(GetConnectionInterface)(IID* iid) override
    {
        if (iid == nullptr)
        {
            return E_POINTER;
        }
        *iid = *piid;
        return S_OK;
    }
    // Obtained by querying the container, so it fails if T does not answer
    // IConnectionPointContainer.
    STDMETHOD(GetConnectionPointContainer)(IConnectionPointContainer** container) override
    {
        if (container == nullptr)
        {
            return E_POINTER;
        }
        return static_cast<T*>(this)->QueryInterface(IID_IConnectionPointContainer,
                                                      reinterpret_cast<void**>(container));
    }
    // The cookie is zeroed first, so every failure leaves it at 0, which names no connection.
    STDMETHOD(Advise)(IUnknown* sink, DWORD* cookie) override
    {
        if (cookie == nullptr)
        {
            return E_POINTER;
        }
        *cookie = 0;
        if (sink == nullptr)
        {
            return E_POINTER;
        }
        IUnknown* events = nullptr;
        // The slot keeps the event interface pointer from this query together with its reference,
        // not the sink pointer passed in; a sink that refuses the interface is not stored.
        if (FAILED(sink->QueryInterface(*piid, reinterpret_cast<void**>(&events))) || events == nullptr)
        {
            return CONNECT_E_CANNOTCONNECT;
        }
        *cookie = m_vec.Add(events);
        return S_OK;
    }
    // The reference released is the one Advise took; a second Unadvise with the same cookie finds
    // an empty slot and returns CONNECT_E_NOCONNECTION.
    STDMETHOD(Unadvise)(DWORD cookie) override
    {
        IUnknown* sink = m_vec.Remove(cookie);
        if (sink == nullptr)
        {
            return CONNECT_E_NOCONNECTION;
        }
        sink->Release();
        return S_OK;
    }
    // Enumeration is not supported; the out pointer is nulled.
    STDMETHOD(EnumConnections)(IEnumConnections** connections) override
    {
        if (connections != nullptr)
        {
            *connections = nullptr;
        }
        return E_NOTIMPL;
    }

    // Raises an event on every sink in slot order, each held while it is
    // called; a sink that advises or unadvises meanwhile changes only the
    // slots read after it. Arguments last first, as Invoke takes them.
    void FireEvent(DISPID id, VARIANT* arguments, UINT count)
    {
        // The size is read again on each pass, so a slot appended during a call is reached in the
        // same firing.
        for (int i = 0; i < m_vec.GetSize(); ++i)
        {
            // Empty slots left by Unadvise come back as nullptr and are skipped.
            IUnknown* sink = m_vec.GetAt(i);
            if (sink == nullptr)
            {
                continue;
            }
            sink->AddRef();
            // The fields are the argument array, no named-argument IDs, the argument count and
            // zero named arguments.
            DISPPARAMS params{arguments, nullptr, count, 0};
            // The stored pointer is called as IDispatch, so the event interface must derive from
            // IDispatch; the result, exception information and returned HRESULT are all discarded.
            static_cast<IDispatch*>(sink)->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                                  nullptr, nullptr, nullptr);
            sink->Release();
        }
    }

    // Holds the advised event sinks, addressed by cookie.
    CComDynamicUnkArray m_vec;
};

// One connection point map entry: the event interface and how to reach its connection point from
// the object.
struct _ATL_CONNMAP_ENTRY
{
    const IID* piid;
    // Maps a pointer to the map class, passed as void*, to the connection point for piid, without
    // taking a reference.
    IConnectionPoint* (*find)(void* object);
};

#define BEGIN_CONNECTION_POINT_MAP(x)                                                                          \
    typedef x _CPMapClass;                                                                                     \
    static const _ATL_CONNMAP_ENTRY* GetConnMap()                                                              \
    {                                                                                                          \
        static const _ATL_CONNMAP_ENTRY entries[] = {
// Casting to StandInConnectionPointBase<&iid> picks the connection point base declared for that
// IID, so a class with several can tell them apart. The lambda captures nothing, so it converts to
// the entry's function pointer.
#define CONNECTION_POINT_ENTRY(iid)                                                                            \
    {&iid, [](void* object) -> IConnectionPoint* {                                                             \
         return static_cast<StandInConnectionPointBase<&iid>*>(static_cast<_CPMapClass*>(object));             \
     }},
#define END_CONNECTION_POINT_MAP()                                                                             \
    {                                                                                                          \
        nullptr, nullptr                                                                                       \
    }                                                                                                          \
    }                                                                                                          \
    ;                                                                                                          \
    return entries;                                                                                            \
    }

// T must declare a connection point map, since FindConnectionPoint reads T::GetConnMap.
template <class T>
class IConnectionPointContainerImpl : public IConnectionPointContainer
{
public:
    STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints** points) override
    {
        if (points != nullptr)
        {
            *points = nullptr;
        }
        return E_NOTIMPL;
    }
    // Enumeration above is not supported, so lookup by IID is the only way to reach a connection
    // point.
    STDMETHOD(FindConnectionPoint)(REFIID iid, IConnectionPoint** point) override
    {
        if (point == nullptr)
        {
            return E_POINTER;
        }
        *point = nullptr;
        // Walks the map until the null terminator; the first matching IID wins.
        for (const _ATL_CONNMAP_ENTRY* entry = T::GetConnMap(); entry->piid != nullptr; ++entry)
        {
            if (*entry->piid == iid)
            {
                // The object is passed as T*, the type the map's cast expects; the reference taken
                // is returned to the caller, and an IID not in the map gives
                // CONNECT_E_NOCONNECTION.
                IConnectionPoint* found = entry->find(static_cast<T*>(this));
                found->AddRef();
                *point = found;
                return S_OK;
            }
        }
        return CONNECT_E_NOCONNECTION;
    }
};
