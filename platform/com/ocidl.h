/*
 * Declares the interfaces by which an object exposes outgoing event interfaces and describes its
 * own class. A client asks IConnectionPointContainer for the IConnectionPoint of an event IID, and
 * Advise hands it a sink and returns a cookie. Unadvise with that cookie ends the connection.
 * IProvideClassInfo returns the coclass's ITypeInfo, and IProvideClassInfo2::GetGUID with
 * GUIDKIND_DEFAULT_SOURCE_DISP_IID names the default event interface.
 */
#pragma once

// The interfaces of connectable objects and class information, methods in
// their documented slot order.

#include "oaidl.h"

struct IConnectionPointContainer;
struct IEnumConnections;
struct IEnumConnectionPoints;

// Pairs a connected sink with the cookie Advise returned for it, as connections are enumerated.
struct CONNECTDATA
{
    IUnknown* pUnk;
    DWORD dwCookie;
};

struct IConnectionPoint : IUnknown
{
    STDMETHOD(GetConnectionInterface)(IID* iid) = 0;
    STDMETHOD(GetConnectionPointContainer)(IConnectionPointContainer** container) = 0;
    STDMETHOD(Advise)(IUnknown* sink, DWORD* cookie) = 0;
    STDMETHOD(Unadvise)(DWORD cookie) = 0;
    STDMETHOD(EnumConnections)(IEnumConnections** connections) = 0;

protected:
    ~IConnectionPoint() = default;
};
STANDIN_UUID(IConnectionPoint, 0xB196B286, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);

struct IConnectionPointContainer : IUnknown
{
    STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints** points) = 0;
    STDMETHOD(FindConnectionPoint)(REFIID iid, IConnectionPoint** point) = 0;

protected:
    ~IConnectionPointContainer() = default;
};
STANDIN_UUID(IConnectionPointContainer, 0xB196B284, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D,
             0x07);

struct IProvideClassInfo : IUnknown
{
    STDMETHOD(GetClassInfo)(ITypeInfo** info) = 0;

protected:
    ~IProvideClassInfo() = default;
};
STANDIN_UUID(IProvideClassInfo, 0xB196B283, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);

#define GUIDKIND_DEFAULT_SOURCE_DISP_IID 1

struct IProvideClassInfo2 : IProvideClassInfo
{
    STDMETHOD(GetGUID)(DWORD kind, GUID* guid) = 0;

protected:
    ~IProvideClassInfo2() = default;
};
STANDIN_UUID(IProvideClassInfo2, 0xA6BC3AC0, 0xDBAA, 0x11CE, 0x9D, 0xE3, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51);

inline constexpr IID IID_IConnectionPoint = __uuidof(IConnectionPoint);
inline constexpr IID IID_IConnectionPointContainer = __uuidof(IConnectionPointContainer);
inline constexpr IID IID_IProvideClassInfo = __uuidof(IProvideClassInfo);
inline constexpr IID IID_IProvideClassInfo2 = __uuidof(IProvideClassInfo2);
