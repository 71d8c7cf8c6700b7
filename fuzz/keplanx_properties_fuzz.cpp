// The KeplanX control's persisted properties, as a container hands them to
// a control it makes by its class: each input is the property stream, or
// the property bag of a web page's PARAM elements, of a new control without
// a window, whose puts take the names (file names, URLs, markup names) and
// values it holds; the control then saves itself to the same kind.
//
// Input: a first byte, even for a stream (the rest of the input), odd for a
// bag: then lines "name=value" (a PARAM's NAME and VALUE, the value a
// string as a page gives it; a line without '=' a name with an empty value).

#include "atlctl.h"
#include "keplanx_fuzz_support.h"
#include "standin_host.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{

// UTF-8 as a page's text would be; bytes that are not UTF-8 each a character.
std::u16string Wide(const std::string& text)
{
    std::u16string wide;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        if (lead >= 0xc2 && lead < 0xe0 && i + 1 < text.size() && (text[i + 1] & 0xc0) == 0x80)
        {
            wide.push_back(char16_t((lead & 0x1f) << 6 | (text[i + 1] & 0x3f)));
            ++i;
        }
        else
        {
            wide.push_back(char16_t(lead));
        }
    }
    return wide;
}

void LoadStream(IUnknown* control, const uint8_t* data, size_t size)
{
    IPersistStreamInit* persist = nullptr;
    if (FAILED(control->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist))))
        std::abort();
    IStream* stream = nullptr;
    CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    stream->Write(data, static_cast<ULONG>(size), nullptr);
    LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    persist->Load(stream);
    stream->Release();
    IStream* saved = nullptr;
    CreateStreamOnHGlobal(nullptr, TRUE, &saved);
    persist->Save(saved, TRUE);
    saved->Release();
    persist->Release();
}

void LoadBag(IUnknown* control, const uint8_t* data, size_t size)
{
    IPersistPropertyBag* persist = nullptr;
    if (FAILED(control->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(&persist))))
        std::abort();
    CStandInPropertyBag* bag = CStandInPropertyBag::Create();
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (size_t start = 0; start < text.size();)
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const size_t equals = line.find('=');
        const std::u16string name = Wide(line.substr(0, equals));
        const std::u16string value = Wide(equals == std::string::npos ? std::string() : line.substr(equals + 1));
        VARIANT param;
        VariantInit(&param);
        param.vt = VT_BSTR;
        param.bstrVal = SysAllocStringLen(value.data(), UINT(value.size()));
        bag->Write(name.c_str(), &param);
        VariantClear(&param);
    }
    persist->Load(bag, nullptr);
    bag->Release();
    CStandInPropertyBag* saved = CStandInPropertyBag::Create();
    persist->Save(saved, TRUE, TRUE);
    saved->Release();
    persist->Release();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    keplanx_fuzz::KeepArtifactsInStartDirectory(argc, argv);
    keplanx_fuzz::CWorld::Make("[KeplanX]\n[CadHybrid]\nRCADRef=RLC\nCADOverlay=TIF\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    keplanx_fuzz::CWorld::Make("").Reset();
    IUnknown* control = nullptr;
    if (FAILED(CoCreateInstance(CLSID_KeplanX, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                reinterpret_cast<void**>(&control))))
        std::abort();
    if ((data[0] & 1) == 0)
        LoadStream(control, data + 1, size - 1);
    else
        LoadBag(control, data + 1, size - 1);
    control->Release();
    return 0;
}
