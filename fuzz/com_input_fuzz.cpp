// The COM stand-in's readers of outside input: a control's persisted
// property stream, registrar scripts, script values converted to the types
// of automation members, and the URLs a page hands the URL cache (a file://
// URL's escapes undone). The first byte picks the reader.

#include "atlctl.h"
#include "urlmon.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace
{

// An object whose every property takes any value, as a control's members
// take what a stream gives them.
struct AnyProperties : IDispatch
{
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_IDispatch)
        {
            *object = static_cast<IDispatch*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                     UINT*) override
    {
        // Read the value as the member would.
        if (params->cArgs == 1 && params->rgvarg[0].vt == VT_BSTR && params->rgvarg[0].bstrVal != nullptr)
        {
            volatile OLECHAR sink = 0;
            const UINT length = SysStringLen(params->rgvarg[0].bstrVal);
            for (UINT i = 0; i < length; ++i)
            {
                sink = static_cast<OLECHAR>(sink + params->rgvarg[0].bstrVal[i]);
            }
        }
        return S_OK;
    }
};

struct Extent
{
    ULONG cx = 0;
    ULONG cy = 0;
};

const ATL_PROPMAP_ENTRY kMap[] = {
    {u"_cx", 0, &CLSID_NULL, nullptr, [](void* object) -> void* { return &static_cast<Extent*>(object)->cx; }, 4,
     VT_UI4},
    {u"_cy", 0, &CLSID_NULL, nullptr, [](void* object) -> void* { return &static_cast<Extent*>(object)->cy; }, 4,
     VT_UI4},
    {u"FileName", 1, &CLSID_NULL, &IID_IDispatch, nullptr, 0, VT_EMPTY},
    {u"CurrentPage", 3, &CLSID_NULL, &IID_IDispatch, nullptr, 0, VT_EMPTY},
    {u"BackColor", DISPID_BACKCOLOR, &CLSID_NULL, &IID_IDispatch, nullptr, 0, VT_EMPTY},
    {nullptr, 0, nullptr, nullptr, nullptr, 0, VT_EMPTY},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
    {
        return 0;
    }
    const uint8_t kind = data[0] % 4;
    ++data;
    --size;
    if (kind == 0)
    {
        IStream* stream = nullptr;
        if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)))
        {
            return 0;
        }
        stream->Write(data, static_cast<ULONG>(size), nullptr);
        LARGE_INTEGER start{};
        stream->Seek(start, STREAM_SEEK_SET, nullptr);
        AnyProperties object;
        Extent extent;
        StandInLoadPropertiesFromStream(stream, kMap, &extent, &object);
        stream->Release();
    }
    else if (kind == 1)
    {
        const _ATL_REGMAP_ENTRY replacements[] = {{u"NAME", u"value"}, {nullptr, nullptr}};
        StandInRegistrarCheck(reinterpret_cast<const char*>(data), size, replacements);
    }
    else if (kind == 3)
    {
        // As given, and as the path of a file URL.
        const std::string url(reinterpret_cast<const char*>(data), size);
        for (const std::string& name : {url, "file://" + url, "file:" + url})
        {
            char cached[MAX_PATH];
            URLDownloadToCacheFileA(nullptr, name.c_str(), cached, sizeof cached, 0, nullptr);
        }
    }
    else
    {
        BSTR text = SysAllocStringByteLen(reinterpret_cast<const char*>(data), static_cast<UINT>(size));
        VARIANT source;
        VariantInit(&source);
        source.vt = VT_BSTR;
        source.bstrVal = text;
        for (VARTYPE type : {VT_I2, VT_I4, VT_UI4, VT_R8, VT_BOOL, VT_BSTR})
        {
            VARIANT converted;
            VariantInit(&converted);
            VariantChangeType(&converted, &source, 0, type);
            VariantClear(&converted);
        }
        VariantClear(&source);
    }
    return 0;
}
