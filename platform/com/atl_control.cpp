// Controls: in-place activation, view changes, ambient properties and the
// persistence of the property map.

#include "atlctl.h"
#include "standin_com.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Releases each advise sink held in m_oleAdvise and skips empty slots.
CComControlBase::~CComControlBase()
{
    for (IAdviseSink* sink : m_oleAdvise)
    {
        if (sink != nullptr)
        {
            sink->Release();
        }
    }
}

HRESULT CComControlBase::FireViewChange()
{
    // With a control window, the whole window is invalidated with its background erased, and the
    // advise sink is not told. Without a window, the sink, if set, gets OnViewChange for the
    // content aspect.
    if (m_hWndCD != nullptr)
    {
        ::InvalidateRect(m_hWndCD, nullptr, TRUE);
        return S_OK;
    }
    if (m_spAdviseSink != nullptr)
    {
        m_spAdviseSink->OnViewChange(DVASPECT_CONTENT, -1);
    }
    return S_OK;
}

HRESULT CComControlBase::GetAmbientProperty(DISPID id, VARIANT& value)
{
    // Initialised first, so callers can clear value on every path, including the E_UNEXPECTED
    // return when there is no client site.
    VariantInit(&value);
    if (m_spClientSite == nullptr)
    {
        return E_UNEXPECTED;
    }
    IDispatch* ambient = nullptr;
    HRESULT hr = m_spClientSite->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&ambient));
    if (FAILED(hr))
    {
        return hr;
    }
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // The ambient value is fetched as a property get with no arguments on the client site's
    // IDispatch.
    hr = ambient->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr);
    ambient->Release();
    return hr;
}

HRESULT CComControlBase::GetAmbientFont(IFont** font)
{
    if (font == nullptr)
    {
        return E_POINTER;
    }
    *font = nullptr;
    VARIANT value;
    HRESULT hr = GetAmbientProperty(DISPID_AMBIENT_FONT, value);
    if (SUCCEEDED(hr))
    {
        // Only a non-null dispatch or unknown value is asked for IFont. Any other type gives
        // E_FAIL.
        if ((value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN) && value.punkVal != nullptr)
        {
            hr = value.punkVal->QueryInterface(IID_IFont, reinterpret_cast<void**>(font));
        }
        else
        {
            hr = E_FAIL;
        }
    }
    VariantClear(&value);
    return hr;
}

HRESULT CComControlBase::GetAmbientUserMode(BOOL& userMode)
{
    VARIANT value;
    HRESULT hr = GetAmbientProperty(DISPID_AMBIENT_USERMODE, value);
    if (SUCCEEDED(hr))
    {
        // Converted in place. Any nonzero boolVal counts as true. userMode is left unchanged on
        // failure.
        hr = VariantChangeType(&value, &value, 0, VT_BOOL);
        if (SUCCEEDED(hr))
        {
            userMode = value.boolVal != VARIANT_FALSE;
        }
    }
    VariantClear(&value);
    return hr;
}

HRESULT CComControlBase::GetAmbientBackColor(OLE_COLOR& colour)
{
    VARIANT value;
    HRESULT hr = GetAmbientProperty(DISPID_AMBIENT_BACKCOLOR, value);
    if (SUCCEEDED(hr))
    {
        // Converted in place to an unsigned 32-bit value. colour is left unchanged on failure.
        hr = VariantChangeType(&value, &value, 0, VT_UI4);
        if (SUCCEEDED(hr))
        {
            colour = value.ulVal;
        }
    }
    VariantClear(&value);
    return hr;
}

HRESULT CComControlBase::InPlaceActivate(LONG verb, const RECT* position)
{
    if (m_spClientSite == nullptr)
    {
        return E_UNEXPECTED;
    }
    // The activation steps run only while m_bInPlaceActive is false. They query the site, require
    // CanInPlaceActivate to return S_OK, notify the site, fetch the parent window and position,
    // and create a window if none exists.
    if (!m_bInPlaceActive)
    {
        CComPtr<IOleInPlaceSite> site;
        HRESULT hr = m_spClientSite->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&site));
        if (FAILED(hr))
        {
            return hr;
        }
        // Any result other than S_OK, including S_FALSE, refuses activation.
        if (site->CanInPlaceActivate() != S_OK)
        {
            return E_FAIL;
        }
        m_spInPlaceSite = site;
        m_spInPlaceSite->OnInPlaceActivate();
        HWND parent = nullptr;
        if (FAILED(m_spInPlaceSite->GetWindow(&parent)))
        {
            return E_FAIL;
        }
        IOleInPlaceFrame* frame = nullptr;
        IOleInPlaceUIWindow* document = nullptr;
        RECT clip{};
        OLEINPLACEFRAMEINFO frameInfo{};
        frameInfo.cb = sizeof frameInfo;
        // Fills m_rcPos with the site's position. The frame and document interfaces are released
        // at once because only the rectangles are kept.
        m_spInPlaceSite->GetWindowContext(&frame, &document, &m_rcPos, &clip, &frameInfo);
        if (frame != nullptr)
        {
            reinterpret_cast<IUnknown*>(frame)->Release();
        }
        if (document != nullptr)
        {
            reinterpret_cast<IUnknown*>(document)->Release();
        }
        // A position passed by the caller overrides the site's rectangle.
        if (position != nullptr)
        {
            m_rcPos = *position;
        }
        if (m_hWndCD == nullptr)
        {
            RECT rect = m_rcPos;
            if (CreateControlWindow(parent, rect) == nullptr)
            {
                // If the window cannot be created, the site is told of deactivation and released,
                // and the control stays inactive.
                m_spInPlaceSite->OnInPlaceDeactivate();
                m_spInPlaceSite.Release();
                return E_FAIL;
            }
        }
        m_bInPlaceActive = TRUE;
    }
    // UI activation happens once until InPlaceDeactivate clears m_bUIActive, and it moves focus to
    // the control window.
    if (verb == OLEIVERB_UIACTIVATE || verb == OLEIVERB_PRIMARY)
    {
        if (!m_bUIActive)
        {
            m_bUIActive = TRUE;
            m_spInPlaceSite->OnUIActivate();
            if (m_hWndCD != nullptr)
            {
                ::SetFocus(m_hWndCD);
            }
        }
    }
    // The window is shown on every call, including calls when the control was already active.
    if (m_hWndCD != nullptr)
    {
        ::ShowWindow(m_hWndCD, SW_SHOW);
    }
    return S_OK;
}

HRESULT CComControlBase::InPlaceDeactivate()
{
    // Does nothing unless in-place active. Otherwise it undoes activation in reverse order: UI
    // deactivation, then destroying the window, then in-place deactivation and release of the
    // site.
    if (!m_bInPlaceActive)
    {
        return S_OK;
    }
    if (m_bUIActive)
    {
        m_bUIActive = FALSE;
        if (m_spInPlaceSite != nullptr)
        {
            m_spInPlaceSite->OnUIDeactivate(FALSE);
        }
    }
    m_bInPlaceActive = FALSE;
    // IsWindow skips a handle whose window has already been destroyed.
    if (m_hWndCD != nullptr && ::IsWindow(m_hWndCD))
    {
        ::DestroyWindow(m_hWndCD);
    }
    if (m_spInPlaceSite != nullptr)
    {
        m_spInPlaceSite->OnInPlaceDeactivate();
        m_spInPlaceSite.Release();
    }
    return S_OK;
}

// ---- Persistence ----

namespace
{

// Written first in every stream. Loading refuses any other value.
constexpr DWORD kStreamVersion = 0x0100;
// Cap on string length, in characters, when reading. The largest payload accepted is 1<<20 times
// sizeof(OLECHAR) bytes.
constexpr DWORD kMaxStringCharacters = 1u << 20;

bool IsProperty(const ATL_PROPMAP_ENTRY& entry)
{
    // Property entries go through IDispatch by dispid. They need a description, no data accessor,
    // and a non-null interface id other than IID_NULL.
    return entry.szDesc != nullptr && entry.data == nullptr && entry.piidDispatch != nullptr &&
           *entry.piidDispatch != IID_NULL;
}

bool IsData(const ATL_PROPMAP_ENTRY& entry)
{
    // Data entries are copied as raw bytes of the object through the entry's data accessor.
    return entry.szDesc != nullptr && entry.data != nullptr;
}

HRESULT GetProperty(IDispatch* dispatch, DISPID id, VARIANT* value)
{
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // Initialised before Invoke, so the caller can clear value even when the get fails.
    VariantInit(value);
    return dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, value, nullptr,
                            nullptr);
}

HRESULT PutProperty(IDispatch* dispatch, DISPID id, VARIANT* value)
{
    DISPID named = DISPID_PROPERTYPUT;
    // The value goes as the single named argument DISPID_PROPERTYPUT, which IDispatch requires for
    // a property put.
    DISPPARAMS params{value, &named, 1, 1};
    return dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr,
                            nullptr);
}

HRESULT WriteAll(IStream* stream, const void* data, ULONG size)
{
    ULONG written = 0;
    const HRESULT hr = stream->Write(data, size, &written);
    // A short write that still reports success becomes STG_E_MEDIUMFULL, so callers only need to
    // check the HRESULT.
    return FAILED(hr) ? hr : (written == size ? S_OK : STG_E_MEDIUMFULL);
}

HRESULT ReadAll(IStream* stream, void* data, ULONG size)
{
    ULONG read = 0;
    const HRESULT hr = stream->Read(data, size, &read);
    // A short read becomes STG_E_READFAULT, so a truncated stream fails here.
    return FAILED(hr) ? hr : (read == size ? S_OK : STG_E_READFAULT);
}

HRESULT WriteValue(IStream* stream, const VARIANT& value)
{
    VARIANT stored;
    VariantInit(&stored);
    const VARTYPE type = value.vt;
    HRESULT hr = S_OK;
    // The stream format is a 2-byte type tag followed by a payload. The payload is 2 bytes for I2
    // or BOOL, 4 bytes for I4 or UI4, and 8 bytes for R8. For BSTR it is a 4-byte character count
    // followed by the characters, and EMPTY has the tag only. Other types are stored as their BSTR
    // conversion, and a failed conversion returns before anything is written.
    switch (type)
    {
    case VT_EMPTY:
    case VT_I2:
    case VT_BOOL:
    case VT_I4:
    case VT_UI4:
    case VT_R8:
    case VT_BSTR:
        hr = VariantCopy(&stored, &value);
        break;
    default:
        hr = VariantChangeType(&stored, &value, 0, VT_BSTR);
        break;
    }
    if (FAILED(hr))
    {
        return hr;
    }
    const WORD tag = stored.vt;
    hr = WriteAll(stream, &tag, sizeof tag);
    if (SUCCEEDED(hr))
    {
        switch (stored.vt)
        {
        case VT_I2:
        case VT_BOOL:
            hr = WriteAll(stream, &stored.iVal, 2);
            break;
        case VT_I4:
        case VT_UI4:
            hr = WriteAll(stream, &stored.lVal, 4);
            break;
        case VT_R8:
            hr = WriteAll(stream, &stored.dblVal, 8);
            break;
        case VT_BSTR: {
            // A null BSTR is written as count 0xFFFFFFFF with no characters, so it reads back as
            // null rather than as an empty string.
            const DWORD length = stored.bstrVal == nullptr ? 0xFFFFFFFFu : SysStringLen(stored.bstrVal);
            hr = WriteAll(stream, &length, sizeof length);
            if (SUCCEEDED(hr) && stored.bstrVal != nullptr)
            {
                hr = WriteAll(stream, stored.bstrVal, length * sizeof(OLECHAR));
            }
            break;
        }
        default:
            break;
        }
    }
    VariantClear(&stored);
    return hr;
}

// Reads the format WriteValue writes, and any other tag fails. vt is set only after the payload is
// read, so after a failure value stays VT_EMPTY and clearing it is harmless.
HRESULT ReadValue(IStream* stream, VARIANT* value)
{
    VariantInit(value);
    WORD tag = 0;
    HRESULT hr = ReadAll(stream, &tag, sizeof tag);
    if (FAILED(hr))
    {
        return hr;
    }
    switch (tag)
    {
    case VT_EMPTY:
        return S_OK;
    case VT_I2:
    case VT_BOOL:
        hr = ReadAll(stream, &value->iVal, 2);
        break;
    case VT_I4:
    case VT_UI4:
        hr = ReadAll(stream, &value->lVal, 4);
        break;
    case VT_R8:
        hr = ReadAll(stream, &value->dblVal, 8);
        break;
    case VT_BSTR: {
        DWORD length = 0;
        hr = ReadAll(stream, &length, sizeof length);
        if (FAILED(hr))
        {
            return hr;
        }
        if (length == 0xFFFFFFFFu)
        {
            value->vt = VT_BSTR;
            value->bstrVal = nullptr;
            return S_OK;
        }
        // Counts over the cap fail before any buffer is sized.
        if (length > kMaxStringCharacters)
        {
            return STG_E_READFAULT;
        }
        // Read before allocating the string: a stream that claims more than
        // it holds is found out without a large allocation on its word.
        std::vector<OLECHAR> characters(length);
        hr = ReadAll(stream, characters.data(), length * sizeof(OLECHAR));
        if (FAILED(hr))
        {
            return hr;
        }
        // A BSTR is made only after every character has been read.
        value->bstrVal = SysAllocStringLen(characters.data(), length);
        if (value->bstrVal == nullptr)
        {
            return E_OUTOFMEMORY;
        }
        value->vt = VT_BSTR;
        return S_OK;
    }
    default:
        return STG_E_READFAULT;
    }
    if (SUCCEEDED(hr))
    {
        value->vt = tag;
    }
    return hr;
}

} // namespace

HRESULT StandInSavePropertiesToStream(IStream* stream, const ATL_PROPMAP_ENTRY* map, void* object,
                                      IUnknown* unknown)
{
    if (stream == nullptr || map == nullptr || unknown == nullptr)
    {
        return E_POINTER;
    }
    // Writes the version, then walks the map up to the first entry with a null pclsidPropPage, and
    // stops at the first failure. Data entries write dwSizeData raw bytes, property entries write
    // one tagged value, and other entries write nothing. The stream layout follows the map's order
    // and sizes, so loading needs the same map.
    HRESULT hr = WriteAll(stream, &kStreamVersion, sizeof kStreamVersion);
    for (const ATL_PROPMAP_ENTRY* entry = map; SUCCEEDED(hr) && entry->pclsidPropPage != nullptr; ++entry)
    {
        if (IsData(*entry))
        {
            hr = WriteAll(stream, entry->data(object), entry->dwSizeData);
            continue;
        }
        if (!IsProperty(*entry))
        {
            continue;
        }
        IDispatch* dispatch = nullptr;
        // If the entry's interface is not available, saving ends with that error.
        hr = unknown->QueryInterface(*entry->piidDispatch, reinterpret_cast<void**>(&dispatch));
        if (FAILED(hr))
        {
            break;
        }
        VARIANT value;
        hr = GetProperty(dispatch, entry->dispid, &value);
        dispatch->Release();
        if (FAILED(hr))
        {
            VariantClear(&value);
            break;
        }
        hr = WriteValue(stream, value);
        VariantClear(&value);
    }
    return hr;
}

HRESULT StandInLoadPropertiesFromStream(IStream* stream, const ATL_PROPMAP_ENTRY* map, void* object,
                                        IUnknown* unknown)
{
    if (stream == nullptr || map == nullptr || unknown == nullptr)
    {
        return E_POINTER;
    }
    DWORD version = 0;
    // Follows the save layout: the version must match, and entries are read in map order. A failed
    // read ends loading with its error.
    HRESULT hr = ReadAll(stream, &version, sizeof version);
    if (FAILED(hr))
    {
        return hr;
    }
    if (version != kStreamVersion)
    {
        return STG_E_READFAULT;
    }
    for (const ATL_PROPMAP_ENTRY* entry = map; entry->pclsidPropPage != nullptr; ++entry)
    {
        if (IsData(*entry))
        {
            // Read into a temporary and copied over the object only when complete, so a short
            // stream leaves this field untouched.
            std::vector<BYTE> bytes(entry->dwSizeData);
            hr = ReadAll(stream, bytes.data(), entry->dwSizeData);
            if (FAILED(hr))
            {
                return hr;
            }
            std::memcpy(entry->data(object), bytes.data(), bytes.size());
            continue;
        }
        if (!IsProperty(*entry))
        {
            continue;
        }
        VARIANT value;
        // The value is consumed even when the interface is missing or the put fails, so later
        // entries stay aligned with the stream.
        hr = ReadValue(stream, &value);
        if (FAILED(hr))
        {
            VariantClear(&value);
            return hr;
        }
        IDispatch* dispatch = nullptr;
        if (SUCCEEDED(unknown->QueryInterface(*entry->piidDispatch, reinterpret_cast<void**>(&dispatch))))
        {
            PutProperty(dispatch, entry->dispid, &value); // a value the property refuses is skipped
            dispatch->Release();
        }
        VariantClear(&value);
    }
    return S_OK;
}

HRESULT StandInSavePropertiesToBag(IPropertyBag* bag, const ATL_PROPMAP_ENTRY* map, void* object,
                                   IUnknown* unknown)
{
    if (bag == nullptr || map == nullptr || unknown == nullptr)
    {
        return E_POINTER;
    }
    // Stops at the first failed interface query, property get or bag write and returns that error.
    // Entries that are neither data nor property entries are skipped.
    for (const ATL_PROPMAP_ENTRY* entry = map; entry->pclsidPropPage != nullptr; ++entry)
    {
        VARIANT value;
        VariantInit(&value);
        if (IsData(*entry))
        {
            value.vt = entry->vt;
            // Copies at most 8 bytes to the start of the union, where iVal, lVal and dblVal also
            // begin. A data entry is written only if its vt is I2, I4, UI4, BOOL or R8.
            std::memcpy(&value.llVal, entry->data(object), std::min<size_t>(entry->dwSizeData, 8));
            if (value.vt != VT_I2 && value.vt != VT_I4 && value.vt != VT_UI4 && value.vt != VT_BOOL &&
                value.vt != VT_R8)
            {
                continue;
            }
        }
        else if (IsProperty(*entry))
        {
            IDispatch* dispatch = nullptr;
            HRESULT hr = unknown->QueryInterface(*entry->piidDispatch, reinterpret_cast<void**>(&dispatch));
            if (FAILED(hr))
            {
                return hr;
            }
            hr = GetProperty(dispatch, entry->dispid, &value);
            dispatch->Release();
            if (FAILED(hr))
            {
                VariantClear(&value);
                return hr;
            }
        }
        else
        {
            continue;
        }
        const HRESULT hr = bag->Write(entry->szDesc, &value);
        VariantClear(&value);
        if (FAILED(hr))
        {
            return hr;
        }
    }
    return S_OK;
}

HRESULT StandInLoadPropertiesFromBag(IPropertyBag* bag, IErrorLog* log, const ATL_PROPMAP_ENTRY* map,
                                     void* object, IUnknown* unknown)
{
    if (bag == nullptr || map == nullptr || unknown == nullptr)
    {
        return E_POINTER;
    }
    for (const ATL_PROPMAP_ENTRY* entry = map; entry->pclsidPropPage != nullptr; ++entry)
    {
        // A read that fails leaves the field or property as it is.
        if (!IsData(*entry) && !IsProperty(*entry))
        {
            continue;
        }
        VARIANT value;
        VariantInit(&value);
        if (FAILED(bag->Read(entry->szDesc, &value, log)))
        {
            VariantClear(&value);
            continue; // missing: left as it is
        }
        if (IsData(*entry))
        {
            VARIANT converted;
            VariantInit(&converted);
            // A data value is converted to the entry's vt and stored only if dwSizeData fits in
            // the 8-byte union. A failed conversion leaves the field unchanged.
            if (SUCCEEDED(VariantChangeType(&converted, &value, 0, entry->vt)) && entry->dwSizeData <= 8)
            {
                std::memcpy(entry->data(object), &converted.llVal, entry->dwSizeData);
            }
            VariantClear(&converted);
            VariantClear(&value);
            continue;
        }
        IDispatch* dispatch = nullptr;
        if (SUCCEEDED(unknown->QueryInterface(*entry->piidDispatch, reinterpret_cast<void**>(&dispatch))))
        {
            // Converted to the type the property has now; a value that does
            // not convert is skipped.
            VARIANT current;
            // GetProperty initialises current even when it fails, so clearing it afterwards is
            // harmless. An empty or same-typed current value lets the read value go through
            // unconverted.
            if (SUCCEEDED(GetProperty(dispatch, entry->dispid, &current)) && current.vt != VT_EMPTY &&
                current.vt != value.vt)
            {
                if (SUCCEEDED(VariantChangeType(&value, &value, 0, current.vt)))
                {
                    PutProperty(dispatch, entry->dispid, &value);
                }
            }
            else
            {
                PutProperty(dispatch, entry->dispid, &value);
            }
            VariantClear(&current);
            dispatch->Release();
        }
        VariantClear(&value);
    }
    return S_OK;
}

HRESULT StandInGetPropertyPages(const ATL_PROPMAP_ENTRY* map, CAUUID* pages)
{
    if (pages == nullptr)
    {
        return E_POINTER;
    }
    pages->cElems = 0;
    pages->pElems = nullptr;
    if (map == nullptr)
    {
        return S_OK;
    }
    std::vector<GUID> found;
    // Collects distinct page CLSIDs other than CLSID_NULL, in map order. For example, pages A, B,
    // A give A, B.
    for (const ATL_PROPMAP_ENTRY* entry = map; entry->pclsidPropPage != nullptr; ++entry)
    {
        const GUID& page = *entry->pclsidPropPage;
        if (page == CLSID_NULL)
        {
            continue;
        }
        bool seen = false;
        for (const GUID& other : found)
        {
            seen = seen || other == page;
        }
        if (!seen)
        {
            found.push_back(page);
        }
    }
    if (found.empty())
    {
        return S_OK;
    }
    // Allocated only once the list is complete. The caller owns the CoTaskMemAlloc block. If
    // allocation fails, cElems stays zero and pElems stays null.
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(found.size() * sizeof(GUID)));
    if (pages->pElems == nullptr)
    {
        return E_OUTOFMEMORY;
    }
    std::copy(found.begin(), found.end(), pages->pElems);
    pages->cElems = static_cast<ULONG>(found.size());
    return S_OK;
}
