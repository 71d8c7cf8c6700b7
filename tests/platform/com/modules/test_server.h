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

// A control: window only, persisted properties, a property page, an
// event, and what it saw of its container.
struct ITestControl : IDispatch
{
    STDMETHOD(get_FileName)(BSTR* name) = 0;
    STDMETHOD(put_FileName)(BSTR name) = 0;
    STDMETHOD(get_CurrentPage)(LONG* page) = 0;
    STDMETHOD(put_CurrentPage)(LONG page) = 0;
    STDMETHOD(get_BackColor)(ULONG* colour) = 0;
    STDMETHOD(put_BackColor)(ULONG colour) = 0;
    STDMETHOD(get_PutLog)(BSTR* log) = 0;            // the puts so far, in order
    STDMETHOD(get_AmbientFontName)(BSTR* name) = 0;
    STDMETHOD(ChangeView)() = 0;                     // FireViewChange
    STDMETHOD(get_DrawnTechnology)(LONG* technology) = 0;
    STDMETHOD(Click)(LONG* cancelled) = 0;           // fires Clicked
    STDMETHOD(get_UserMode)(LONG* userMode) = 0;
};
STANDIN_UUID(ITestControl, 0x6F0A1C22, 0x3B4D, 0x4E5F, 0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0x11);

inline constexpr IID IID_ITestControl = __uuidof(ITestControl);
inline constexpr IID DIID__ITestControlEvents{0x6F0A1C22, 0x3B4D, 0x4E5F, {0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0x12}};
inline constexpr CLSID CLSID_TestControl{0x6F0A1C22, 0x3B4D, 0x4E5F, {0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0x13}};
inline constexpr CLSID CLSID_TestPage{0x6F0A1C22, 0x3B4D, 0x4E5F, {0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0x14}};
// A page no server makes.
inline constexpr CLSID CLSID_MissingPage{0x6F0A1C22, 0x3B4D, 0x4E5F, {0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0x15}};

enum TestControlDispid : DISPID
{
    kDispidFileName = 1,
    kDispidCurrentPage = 3,
    kDispidPutLog = 20,
    kDispidAmbientFontName = 21,
    kDispidChangeView = 22,
    kDispidDrawnTechnology = 23,
    kDispidClick = 24,
    kDispidUserMode = 25,
    kDispidClicked = 1, // of the event interface
};
