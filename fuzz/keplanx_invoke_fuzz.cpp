// The KeplanX control's automation members as a web page's script calls
// them (the control says it is safe for scripting): each input is a run of
// calls of IDispatch::Invoke on a control active in place in a container
// window, showing a document of two pages with a new markup open. The input
// picks each call's member (every DISPID of the interface, and some it does
// not have), its flags, whether the put's named argument is there, its
// argument count and its arguments' types and values; between calls the
// container's message loop may run (paints, posted work).
//
// Dialogs the members open end as cancelled and message boxes take their
// default answer (headless, unscripted); names the input gives cannot
// leave the working directory (no '/' or '\'), where saves and prints land.
//
// Input: calls, each
//   member byte, flags byte (bits 0-3 DISPATCH_*, 4 the put's named
//   argument, 5 no result, 6 an EXCEPINFO, 7 run the message loop after),
//   argument count byte (0-7), then each argument: type byte and its value.

#include "atlctl.h"
#include "keplanx_fuzz_support.h"
#include "standin_host.h"

#include <oleauto.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace
{

constexpr DISPID kMembers[] = {
    DISPID_KX_FILENAME,
    DISPID_KX_RESET,
    DISPID_KX_CURRENTPAGE,
    DISPID_KX_TOTALPAGES,
    DISPID_KX_INSERTCUSTOMMENUITEM,
    DISPID_KX_REMOVECUSTOMMENUITEM,
    DISPID_KX_TOOLBARENABLED,
    DISPID_KX_ZOOMEXTENTS,
    DISPID_KX_ZOOMIN,
    DISPID_KX_ZOOMOUT,
    DISPID_KX_ZOOMWIDTH,
    DISPID_KX_ROTATEORTHO,
    DISPID_KX_ZOOMBYFACTOR,
    DISPID_KX_TOGGLEMONOCHROME,
    DISPID_KX_TOGGLERASTERMODE,
    DISPID_KX_TOTALLAYERS,
    DISPID_KX_LAYERNAME,
    DISPID_KX_SETLAYER,
    DISPID_KX_SRC,
    DISPID_KX_TOTALMARKUPLAYERS,
    DISPID_KX_MARKUPLAYERINFO,
    DISPID_KX_SETMARKUPLAYERVISIBLE,
    DISPID_KX_TOTALEDITABLELAYERS,
    DISPID_KX_EDITABLELAYERINFO,
    DISPID_KX_NEWEDITABLELAYER,
    DISPID_KX_DELETEEDITABLELAYER,
    DISPID_KX_RENAMEEDITABLELAYER,
    DISPID_KX_GETACTIVELAYER,
    DISPID_KX_SETACTIVELAYER,
    DISPID_KX_SETAUTHORNAME,
    DISPID_KX_DEFAULTZOOMTOOL,
    DISPID_KX_GETMARKUPLAYERVISIBILITY,
    DISPID_KX_NEWMARKUP,
    DISPID_KX_OPENMARKUP,
    DISPID_KX_VIEWMARKUP,
    DISPID_KX_SAVEMARKUP,
    DISPID_KX_CLOSEMARKUP,
    DISPID_KX_VISIBLEMARKUPLAYERS,
    DISPID_KX_EDITMARKUPLAYERS,
    DISPID_KX_SELECTMARKUPS,
    DISPID_KX_AUTHORNAME,
    DISPID_KX_PRINTCURRENTPAGE,
    DISPID_KX_PRINT,
    DISPID_KX_MARKUPENABLED,
    DISPID_KX_VISIBLELAYERSDLG,
    DISPID_KX_GETEDITABLEMARKUPNAME,
    DISPID_KX_GETCURRENTVIEW,
    DISPID_KX_SETCURRENTVIEW,
    DISPID_KX_SCROLLBARSENABLED,
    DISPID_KX_QUICKPRINT,
    DISPID_KX_LINETOOL,
    DISPID_KX_ARCTOOL,
    DISPID_KX_RECTANGLETOOL,
    DISPID_KX_ELLIPSETOOL,
    DISPID_KX_CLOUDTOOL,
    DISPID_KX_NOTETOOL,
    DISPID_KX_TEXTTOOL,
    DISPID_KX_UNDOMARKUP,
    DISPID_KX_MARKUPSETTINGS,
    DISPID_KX_FONTSETTINGS,
    DISPID_KX_HYBRIDLOADENABLED,
    DISPID_KX_PANTOOL,
    DISPID_KX_DOCUMENTISOFFICEDOCUMENT,
    DISPID_KX_REDRAWVIEW,
    DISPID_KX_BACKCOLOR,
    // Not members.
    0,
    64,
    66,
    DISPID_UNKNOWN,
    DISPID_NEWENUM,
    DISPID_PROPERTYPUT,
    0x7fffffff,
    static_cast<DISPID>(0x80000000),
};
constexpr size_t kMemberCount = sizeof kMembers / sizeof kMembers[0];

constexpr VARTYPE kAnyType = 0xffff;

// The types a script engine hands over, by value and by reference; the
// last entry takes any type the input gives, with an empty value.
constexpr VARTYPE kTypes[] = {
    VT_EMPTY, VT_NULL,  VT_I2,   VT_I4,      VT_R4,   VT_R8,    VT_CY,   VT_DATE, VT_BSTR,
    VT_DISPATCH, VT_ERROR, VT_BOOL, VT_UNKNOWN, VT_I1,   VT_UI1,   VT_UI2,  VT_UI4,  VT_I8,
    VT_UI8,   VT_INT,   VT_UINT,
    VT_BYREF | VT_I4,   VT_BYREF | VT_I2,   VT_BYREF | VT_R8,   VT_BYREF | VT_R4,
    VT_BYREF | VT_BSTR, VT_BYREF | VT_BOOL, VT_BYREF | VT_VARIANT, VT_BYREF | VT_UI4,
    VT_BYREF | VT_DISPATCH,
    VT_ARRAY | VT_I4, VT_ARRAY | VT_BSTR, VT_ARRAY | VT_VARIANT,
    kAnyType,
};
constexpr size_t kTypeCount = sizeof kTypes / sizeof kTypes[0];

class CReader
{
public:
    CReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool Empty() const { return m_at >= m_size; }
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    // Up to eight bytes as the bits of a value (zeros past the end).
    uint64_t Bits()
    {
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits |= uint64_t(Byte()) << (8 * i);
        return bits;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// The names a script would give beside any text: the document, the
// working directory, a file that is not there, one in a folder that is not
// there, a long one.
std::u16string KnownText(int which, const std::string& document)
{
    const std::string work = keplanx_fuzz::CWorld::Make("").Work().string();
    switch (which % 6)
    {
    case 0:
        return std::u16string(document.begin(), document.end());
    case 1:
        return std::u16string(work.begin(), work.end());
    case 2:
        return u"saved.mrk";
    case 3:
        return u"missing/saved.mrk";
    case 4:
        return std::u16string(4000, u'x');
    default:
        return u"file:saved.mrk";
    }
}

// A text of the input: a length byte, then that many characters (a byte
// each up to 0xbf, two bytes each up to 0xef); past that a known name.
BSTR Text(CReader& input, const std::string& document)
{
    const uint8_t length = input.Byte();
    std::u16string text;
    if (length >= 0xf0)
    {
        text = KnownText(length - 0xf0, document);
        return SysAllocStringLen(text.data(), UINT(text.size()));
    }
    if (length >= 0xc0)
        for (int i = 0; i < length - 0xc0; ++i)
            text.push_back(char16_t(input.Byte() | input.Byte() << 8));
    else
        for (int i = 0; i < length; ++i)
            text.push_back(char16_t(input.Byte()));
    for (char16_t& c : text)
        if (c == u'/' || c == u'\\' || c == u'%')
            c = u'_';
    return SysAllocStringLen(text.data(), UINT(text.size()));
}

// The values an argument refers to live here until the call is done.
struct CReferred
{
    std::deque<uint64_t> scalars;
    std::deque<BSTR> texts;
    std::deque<VARIANT> variants;
    std::deque<IDispatch*> objects;

    ~CReferred()
    {
        for (BSTR text : texts)
            SysFreeString(text);
        for (VARIANT& value : variants)
            VariantClear(&value);
        for (IDispatch* object : objects)
            if (object != nullptr)
                object->Release();
    }
};

void Scalar(CReader& input, VARTYPE type, VARIANT& value)
{
    const uint64_t bits = input.Bits();
    value.vt = type;
    std::memcpy(&value.llVal, &bits, sizeof bits);
    if (type == VT_BOOL)
        value.boolVal = (bits & 1) != 0 ? VARIANT_TRUE : VARIANT_FALSE;
}

VARIANT Argument(CReader& input, CReferred& referred, const std::string& document, int depth = 0)
{
    VARIANT value;
    VariantInit(&value);
    const VARTYPE type = kTypes[input.Byte() % kTypeCount];
    switch (type)
    {
    case VT_EMPTY:
    case VT_NULL:
    case VT_DISPATCH:
    case VT_UNKNOWN:
        value.vt = type;
        break;
    case VT_BSTR:
        value.vt = VT_BSTR;
        value.bstrVal = Text(input, document);
        break;
    case kAnyType:
        // Any type without the by-reference bit, its value empty.
        value.vt = VARTYPE((input.Byte() | input.Byte() << 8) & ~VT_BYREF);
        break;
    case VT_BYREF | VT_BSTR:
        referred.texts.push_back(Text(input, document));
        value.vt = type;
        value.pbstrVal = &referred.texts.back();
        break;
    case VT_BYREF | VT_VARIANT:
    {
        VARIANT inner;
        VariantInit(&inner);
        if (depth < 2)
            inner = Argument(input, referred, document, depth + 1);
        referred.variants.push_back(inner);
        value.vt = type;
        value.pvarVal = &referred.variants.back();
        break;
    }
    case VT_BYREF | VT_DISPATCH:
        referred.objects.push_back(nullptr);
        value.vt = type;
        value.ppdispVal = &referred.objects.back();
        break;
    case VT_ARRAY | VT_I4:
    case VT_ARRAY | VT_BSTR:
    case VT_ARRAY | VT_VARIANT:
    {
        const VARTYPE element = type & ~VT_ARRAY;
        const ULONG count = input.Byte() % 4;
        SAFEARRAY* array = SafeArrayCreateVector(element, 0, count);
        for (LONG i = 0; array != nullptr && i < LONG(count); ++i)
        {
            if (element == VT_I4)
            {
                LONG number = LONG(input.Bits());
                SafeArrayPutElement(array, &i, &number);
            }
            else if (element == VT_BSTR)
            {
                BSTR text = Text(input, document);
                SafeArrayPutElement(array, &i, text);
                SysFreeString(text);
            }
            else
            {
                VARIANT inner;
                VariantInit(&inner);
                if (depth < 2)
                    inner = Argument(input, referred, document, depth + 1);
                SafeArrayPutElement(array, &i, &inner);
                VariantClear(&inner);
            }
        }
        value.vt = type;
        value.parray = array;
        break;
    }
    default:
        if ((type & VT_BYREF) != 0)
        {
            referred.scalars.push_back(input.Bits());
            value.vt = type;
            value.byref = &referred.scalars.back();
        }
        else
        {
            Scalar(input, type, value);
        }
        break;
    }
    return value;
}

// A call of the input; false when the input has run out.
bool Call(CReader& input, IDispatch* dispatch, const std::string& document)
{
    if (input.Empty())
        return false;
    const DISPID member = kMembers[input.Byte() % kMemberCount];
    const uint8_t flags = input.Byte();
    const int count = input.Byte() % 8;
    CReferred referred;
    std::vector<VARIANT> arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(Argument(input, referred, document));
    DISPID named = DISPID_PROPERTYPUT;
    const bool withNamed = (flags & 0x10) != 0 && count > 0;
    DISPPARAMS params{arguments.empty() ? nullptr : arguments.data(), withNamed ? &named : nullptr,
                      UINT(arguments.size()), withNamed ? 1u : 0u};
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO exception{};
    UINT argumentError = 0;
    dispatch->Invoke(member, IID_NULL, LOCALE_USER_DEFAULT, WORD(flags & 0x0f), &params,
                     (flags & 0x20) != 0 ? nullptr : &result, (flags & 0x40) != 0 ? &exception : nullptr,
                     &argumentError);
    VariantClear(&result);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    for (VARIANT& argument : arguments)
        VariantClear(&argument);
    if ((flags & 0x80) != 0)
        StandInPumpUntilIdle(2000);
    return true;
}

constexpr int kCallsPerInput = 24;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    keplanx_fuzz::KeepArtifactsInStartDirectory(argc, argv);
    keplanx_fuzz::CWorld& world = keplanx_fuzz::CWorld::Make("[KeplanX]\n");
    std::ofstream(world.Root() / "two.ktd") << "ktd 1\npaper 0 0 4 3\nresolution 100\n"
                                               "page\nimage vector\nwidth 2\nrect 0.5 0.5 3.5 2.5\n"
                                               "colour 255 0 0\nline 0.5 1.5 3.5 1.5\n"
                                               "page\nimage bilevel\nraster 0 0 4 3 8 6\n"
                                               "row 0008\nrow 0008\nrow 0008\nrow 0008\nrow 0008\nrow 0008\n";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const keplanx_fuzz::CWorld& world = keplanx_fuzz::CWorld::Make("");
    world.Reset();
    const std::string document = (world.Root() / "two.ktd").string();
    HWND parent = CreateWindowExA(0, "STATIC", "container", WS_POPUP | WS_VISIBLE, 0, 0, 440, 340, nullptr,
                                  nullptr, nullptr, nullptr);
    {
        CStandInControlHost host;
        const RECT rect{10, 10, 410, 310};
        if (FAILED(host.Create(keplanx_fuzz::kControlClass, parent, rect)))
            std::abort();
        host.CallId(DISPID_KX_FILENAME, DISPATCH_PROPERTYPUT,
                    {[&]
                     {
                         VARIANT name;
                         VariantInit(&name);
                         name.vt = VT_BSTR;
                         const std::u16string wide(document.begin(), document.end());
                         name.bstrVal = SysAllocStringLen(wide.data(), UINT(wide.size()));
                         return name;
                     }()});
        StandInPumpUntilIdle(2000);
        host.Call(u"NewMarkup", DISPATCH_METHOD,
                  {[]
                   {
                       VARIANT layer;
                       VariantInit(&layer);
                       layer.vt = VT_BSTR;
                       layer.bstrVal = SysAllocString(u"Layer");
                       return layer;
                   }(),
                   []
                   {
                       VARIANT author;
                       VariantInit(&author);
                       author.vt = VT_BSTR;
                       author.bstrVal = SysAllocString(u"Author");
                       return author;
                   }()});
        IDispatch* dispatch = nullptr;
        if (FAILED(host.Control()->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))))
            std::abort();
        CReader input(data, size);
        for (int i = 0; i < kCallsPerInput && Call(input, dispatch, document); ++i)
        {
        }
        dispatch->Release();
        StandInPumpUntilIdle(2000);
        host.Close();
    }
    DestroyWindow(parent);
    StandInPumpUntilIdle(2000);
    return 0;
}
