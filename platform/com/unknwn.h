/*
 * Declares the two base interfaces as abstract structs of pure virtual methods, so any interface
 * derived from them inherits these slots first; each names its identifier with STANDIN_UUID, and
 * the IID_ constants read it back through __uuidof.
 */
#pragma once

// IUnknown and IClassFactory: the interfaces every COM object and class
// factory answers, methods in their documented slot order.

#include "wtypes.h"

struct IUnknown
{
    STDMETHOD(QueryInterface)(REFIID iid, void** object) = 0;
    STDMETHOD_(ULONG, AddRef)() = 0;
    STDMETHOD_(ULONG, Release)() = 0;

    // Takes the IID from the pointer's type: for IDispatch** it passes __uuidof(IDispatch); a type
    // without a STANDIN_UUID does not compile.
    template <class Q>
    HRESULT QueryInterface(Q** object)
    {
        return QueryInterface(__uuidof(Q), reinterpret_cast<void**>(object));
    }

protected:
    // Protected, so code holding only an interface pointer cannot delete the object and must end
    // its life through Release.
    ~IUnknown() = default;
};
STANDIN_UUID(IUnknown, 0x00000000, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
typedef IUnknown* LPUNKNOWN;

struct IClassFactory : IUnknown
{
    STDMETHOD(CreateInstance)(IUnknown* outer, REFIID iid, void** object) = 0;
    STDMETHOD(LockServer)(BOOL lock) = 0;

protected:
    ~IClassFactory() = default;
};
STANDIN_UUID(IClassFactory, 0x00000001, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

inline constexpr IID IID_IUnknown = __uuidof(IUnknown);
inline constexpr IID IID_IClassFactory = __uuidof(IClassFactory);
