#pragma once

// The interfaces of the test server: a dual interface with methods, a
// property, by-reference and string arguments, and an event interface with
// a Cancel flag.

#include "oaidl.h"

struct ITestCalc : IDispatch
{
    STDMETHOD(Add)(LONG a, LONG b, LONG* sum) = 0;
    STDMETHOD(get_Name)(BSTR* name) = 0;
    STDMETHOD(put_Name)(BSTR name) = 0;
    STDMETHOD(Twice)(LONG* value) = 0;
    STDMETHOD(Decorate)(BSTR* text) = 0;
    STDMETHOD(Check)(LONG value) = 0; // S_FALSE for 0
    STDMETHOD(Scale)(DOUBLE* factor, LONG* scaled) = 0; // factor [in] by pointer
    STDMETHOD(Raise)(BSTR name, LONG* cancelled) = 0;   // fires Changed
    STDMETHOD(get_Count)(LONG* count) = 0;
    STDMETHOD(Hello)(BSTR* greeting) = 0;               // a method with a result
};
STANDIN_UUID(ITestCalc, 0x6F0A1C22, 0x3B4D, 0x4E5F, 0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0x01);

inline constexpr IID IID_ITestCalc = __uuidof(ITestCalc);
inline constexpr IID DIID__ITestEvents{0x6F0A1C22, 0x3B4D, 0x4E5F, {0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0x02}};
inline constexpr CLSID CLSID_TestObject{0x6F0A1C22, 0x3B4D, 0x4E5F, {0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0x03}};
inline constexpr GUID LIBID_TestServerLib{0x6F0A1C22, 0x3B4D, 0x4E5F, {0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0x04}};
inline constexpr IID IID_ITestOther{0x6F0A1C22, 0x3B4D, 0x4E5F, {0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0x05}};

// DISPIDs.
enum TestDispid : DISPID
{
    kDispidAdd = 1,
    kDispidName = 2,
    kDispidTwice = 3,
    kDispidDecorate = 4,
    kDispidCheck = 5,
    kDispidScale = 6,
    kDispidRaise = 7,
    kDispidCount = 8,
    kDispidHello = 9,
    kDispidChanged = 1, // of the event interface
};
