// VARIANTs and one-dimensional SAFEARRAYs.

#include "com_p.h"
#include "oleauto.h"
#include "standin_com.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <unordered_set>

using namespace com_internal;

namespace
{

// Each array carries its element type just before the record, as COM's do.
struct ArrayBlock
{
    // Element type of the array, kept just ahead of the record so BlockOf can recover it from
    // nothing more than the SAFEARRAY pointer that callers hold.
    VARTYPE type;
    // The record handed out to callers; its address is the key stored in LiveArrays and the
    // pointer every SafeArray function receives.
    SAFEARRAY array;
};

// Set of every array made by SafeArrayCreate and not yet destroyed. As a function-local static it
// is built on first use. The public array functions check membership through IsLive before reading
// the record or calling BlockOf.
std::unordered_set<const SAFEARRAY*>& LiveArrays()
{
    static std::unordered_set<const SAFEARRAY*> arrays;
    return arrays;
}

ArrayBlock* BlockOf(SAFEARRAY* array)
{
    // Steps back from the embedded record to its enclosing ArrayBlock with offsetof. The result is
    // meaningful only for arrays made by SafeArrayCreate, which is why callers test IsLive first.
    return reinterpret_cast<ArrayBlock*>(reinterpret_cast<char*>(array) - offsetof(ArrayBlock, array));
}

bool IsLive(const SAFEARRAY* array)
{
    return array != nullptr && LiveArrays().count(array) != 0;
}

// Byte size of one element of each supported type. Zero marks an unsupported type: SafeArrayCreate
// then refuses to build the array, and VariantCopyInd reports DISP_E_BADVARTYPE.
size_t ElementSize(VARTYPE type)
{
    switch (type)
    {
    case VT_I2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_UI4:
    case VT_R4:
    case VT_ERROR:
        return 4;
    case VT_R8:
    case VT_DATE:
        return 8;
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_UNKNOWN:
        return sizeof(void*);
    case VT_VARIANT:
        return sizeof(VARIANT);
    default:
        return 0;
    }
}

// Releases whatever one element owns and nulls the pointer, so clearing the same slot twice frees
// nothing twice. Plain numeric types own nothing and are left untouched.
void ClearElement(VARTYPE type, void* element)
{
    switch (type)
    {
    case VT_BSTR:
        SysFreeString(*static_cast<BSTR*>(element));
        *static_cast<BSTR*>(element) = nullptr;
        break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
        if (IUnknown* object = *static_cast<IUnknown**>(element))
        {
            object->Release();
        }
        *static_cast<IUnknown**>(element) = nullptr;
        break;
    case VT_VARIANT:
        VariantClear(static_cast<VARIANT*>(element));
        break;
    default:
        break;
    }
}

// Deep-copies one element into destination without releasing what destination held, so destination
// must own nothing. A BSTR is duplicated by length, so embedded nulls survive, and a null BSTR
// copies as null. An interface is shared with AddRef, and a VARIANT goes through VariantCopy.
HRESULT CopyElement(VARTYPE type, void* destination, const void* source)
{
    switch (type)
    {
    case VT_BSTR: {
        BSTR text = *static_cast<const BSTR*>(source);
        // A BSTR that StandInBstrIsSound does not accept is refused before its length is read.
        if (!StandInBstrIsSound(text))
        {
            return E_INVALIDARG;
        }
        BSTR copy = text == nullptr ? nullptr : SysAllocStringLen(text, SysStringLen(text));
        // Only a failed allocation for a non-null source counts as out of memory; a null source
        // legitimately yields a null copy.
        if (text != nullptr && copy == nullptr)
        {
            return E_OUTOFMEMORY;
        }
        *static_cast<BSTR*>(destination) = copy;
        return S_OK;
    }
    case VT_DISPATCH:
    case VT_UNKNOWN: {
        IUnknown* object = *static_cast<IUnknown* const*>(source);
        if (object != nullptr)
        {
            object->AddRef();
        }
        *static_cast<IUnknown**>(destination) = object;
        return S_OK;
    }
    case VT_VARIANT:
        // Initialising first means VariantCopy's clear of the destination finds nothing to free in
        // uninitialised bytes.
        VariantInit(static_cast<VARIANT*>(destination));
        return VariantCopy(static_cast<VARIANT*>(destination), static_cast<const VARIANT*>(source));
    default:
        // For a type ElementSize does not know, the size is zero and nothing is copied.
        std::memcpy(destination, source, ElementSize(type));
        return S_OK;
    }
}

// ---- Conversions ----

// A number in a string: decimal, with sign, fraction and exponent,
// surrounded by blanks at most.
std::optional<double> ParseNumber(BSTR text)
{
    std::string narrow = Narrow(text, SysStringLen(text));
    // Only spaces and tabs are trimmed. An empty or all-blank string has no first non-blank
    // character and is rejected.
    size_t first = narrow.find_first_not_of(" \t");
    size_t last = narrow.find_last_not_of(" \t");
    if (first == std::string::npos)
    {
        return std::nullopt;
    }
    narrow = narrow.substr(first, last - first + 1);
    // The character filter refuses forms strtod would otherwise take. For example, "0x10" fails at
    // 'x', and "inf" and "nan" fail at their letters.
    for (char c : narrow)
    {
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.' || c == 'e' ||
              c == 'E'))
        {
            return std::nullopt;
        }
    }
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(narrow.c_str(), &end);
    // The whole trimmed text must be consumed and the value must be finite. "1.5e" stops strtod at
    // 'e' and is rejected, and "1e999" parses to infinity and is rejected.
    if (end != narrow.c_str() + narrow.size() || !std::isfinite(value))
    {
        return std::nullopt;
    }
    return value;
}

// ASCII case-insensitive comparison; strings of different lengths are unequal at once.
bool EqualsIgnoringCase(const std::string& a, const char* b)
{
    if (a.size() != std::strlen(b))
    {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
        {
            return false;
        }
    }
    return true;
}

// The value as a double, when it has a numeric meaning.
HRESULT ToNumber(const VARIANT& value, double* number)
{
    // Booleans map to -1 for true, the numeric value of VARIANT_TRUE, and 0 for false. Only
    // numbers, booleans, empty values and strings have a numeric meaning; any other type is a type
    // mismatch.
    switch (value.vt)
    {
    case VT_EMPTY:
        *number = 0;
        return S_OK;
    case VT_I2:
        *number = value.iVal;
        return S_OK;
    case VT_I4:
        *number = value.lVal;
        return S_OK;
    case VT_UI4:
        *number = value.ulVal;
        return S_OK;
    case VT_R8:
        *number = value.dblVal;
        // The number is written even when it is infinite or NaN, but the overflow result makes
        // Convert return before it is used.
        return std::isfinite(value.dblVal) ? S_OK : DISP_E_OVERFLOW;
    case VT_BOOL:
        *number = value.boolVal != 0 ? -1 : 0;
        return S_OK;
    case VT_BSTR: {
        if (std::optional<double> parsed = ParseNumber(value.bstrVal))
        {
            *number = *parsed;
            return S_OK;
        }
        // This text is compared untrimmed, so " true" with a leading blank is a type mismatch
        // while "TRUE" gives -1.
        const std::string text = Narrow(value.bstrVal, SysStringLen(value.bstrVal));
        if (EqualsIgnoringCase(text, "true"))
        {
            *number = -1;
            return S_OK;
        }
        if (EqualsIgnoringCase(text, "false"))
        {
            *number = 0;
            return S_OK;
        }
        return DISP_E_TYPEMISMATCH;
    }
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

HRESULT ToInteger(double number, double low, double high, double* rounded)
{
    // Under the default rounding mode ties go to the even neighbour, so 2.5 becomes 2 and 3.5
    // becomes 4.
    const double value = std::nearbyint(number); // the default rounding: half to even
    // Written as a negated range test so that NaN, which fails every comparison, is also reported
    // as overflow.
    if (!(value >= low && value <= high))
    {
        return DISP_E_OVERFLOW;
    }
    *rounded = value;
    return S_OK;
}

std::string FormatNumber(double number)
{
    char text[40];
    // Fifteen significant digits: 0.1 prints as "0.1", 1e20 as "1e+20", and 0.1+0.2 as "0.3", so
    // values needing 17 digits do not round-trip.
    std::snprintf(text, sizeof text, "%.15g", number);
    return text;
}

// Converts a value that is not by reference into a fresh VARIANT.
HRESULT Convert(VARIANT* result, const VARIANT& source, USHORT flags, VARTYPE type)
{
    // The result is initialised before any early return, so a caller can always clear it;
    // VariantChangeType does so on failure.
    VariantInit(result);
    // Identical non-reference types are plainly copied; this is the only path by which an array or
    // VT_NULL source succeeds.
    if (type == source.vt && (type & VT_BYREF) == 0)
    {
        return VariantCopy(result, &source);
    }
    if ((source.vt & VT_ARRAY) != 0 || (type & (VT_ARRAY | VT_BYREF)) != 0)
    {
        return DISP_E_TYPEMISMATCH;
    }
    if (source.vt == VT_NULL)
    {
        return DISP_E_TYPEMISMATCH;
    }
    // An object becomes VT_UNKNOWN through QueryInterface in the switch below. Any other target is
    // reached by reading the object's value property and converting that result.
    if (source.vt == VT_DISPATCH && type != VT_UNKNOWN)
    {
        // An object converts through its value property.
        if (source.pdispVal == nullptr || (flags & VARIANT_NOVALUEPROP) != 0)
        {
            return DISP_E_TYPEMISMATCH;
        }
        // The value property is read with no arguments.
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        VARIANT value;
        VariantInit(&value);
        HRESULT hr = source.pdispVal->Invoke(DISPID_VALUE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET,
                                             &none, &value, nullptr, nullptr);
        if (FAILED(hr))
        {
            VariantClear(&value);
            return DISP_E_TYPEMISMATCH;
        }
        // A value property that returns another object is refused rather than followed, so at most
        // one object is unwrapped.
        if (value.vt == VT_DISPATCH)
        {
            VariantClear(&value);
            return DISP_E_TYPEMISMATCH;
        }
        hr = Convert(result, value, flags, type);
        VariantClear(&value);
        return hr;
    }
    switch (type)
    {
    // An empty target yields an empty result whatever the source was, once the earlier checks have
    // passed.
    case VT_EMPTY:
        return S_OK;
    case VT_NULL:
        result->vt = VT_NULL;
        return S_OK;
    case VT_I2:
    case VT_I4:
    // Example: the string "40000" to VT_I2 parses to 40000, which lies outside -32768..32767, so
    // DISP_E_OVERFLOW is returned and the result stays VT_EMPTY.
    case VT_UI4: {
        double number = 0;
        HRESULT hr = ToNumber(source, &number);
        if (FAILED(hr))
        {
            return hr;
        }
        double rounded = 0;
        if (type == VT_I2)
        {
            hr = ToInteger(number, -32768.0, 32767.0, &rounded);
            // When ToInteger fails, rounded stays 0, so the cast is always in range; vt is set
            // only on success.
            result->iVal = static_cast<SHORT>(rounded);
        }
        else if (type == VT_I4)
        {
            hr = ToInteger(number, -2147483648.0, 2147483647.0, &rounded);
            result->lVal = static_cast<LONG>(rounded);
        }
        else
        {
            hr = ToInteger(number, 0.0, 4294967295.0, &rounded);
            result->ulVal = static_cast<ULONG>(rounded);
        }
        if (SUCCEEDED(hr))
        {
            result->vt = type;
        }
        return hr;
    }
    case VT_R8: {
        double number = 0;
        const HRESULT hr = ToNumber(source, &number);
        if (SUCCEEDED(hr))
        {
            result->vt = VT_R8;
            result->dblVal = number;
        }
        return hr;
    }
    case VT_BOOL: {
        double number = 0;
        const HRESULT hr = ToNumber(source, &number);
        if (SUCCEEDED(hr))
        {
            result->vt = VT_BOOL;
            // Any nonzero value is true with no rounding first, so the string "0.4" becomes
            // VARIANT_TRUE.
            result->boolVal = number != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        }
        return hr;
    }
    case VT_BSTR: {
        std::string text;
        // Only empty, numeric and boolean sources have a text form here; an empty source gives an
        // empty BSTR, and objects were already unwrapped above.
        switch (source.vt)
        {
        case VT_EMPTY:
            break;
        case VT_I2:
            text = std::to_string(source.iVal);
            break;
        case VT_I4:
            text = std::to_string(source.lVal);
            break;
        case VT_UI4:
            text = std::to_string(source.ulVal);
            break;
        case VT_R8:
            text = FormatNumber(source.dblVal);
            break;
        case VT_BOOL:
            // With VARIANT_ALPHABOOL the text is "True" or "False"; otherwise it is the numeric
            // "-1" or "0".
            if ((flags & VARIANT_ALPHABOOL) != 0)
            {
                text = source.boolVal != 0 ? "True" : "False";
            }
            else
            {
                text = source.boolVal != 0 ? "-1" : "0";
            }
            break;
        default:
            return DISP_E_TYPEMISMATCH;
        }
        const std::u16string wide = Widen(text);
        result->bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
        if (result->bstrVal == nullptr)
        {
            return E_OUTOFMEMORY;
        }
        result->vt = VT_BSTR;
        return S_OK;
    }
    case VT_DISPATCH:
    case VT_UNKNOWN: {
        if (source.vt != VT_DISPATCH && source.vt != VT_UNKNOWN)
        {
            return DISP_E_TYPEMISMATCH;
        }
        // A null object pointer becomes a null of the target type without any QueryInterface call.
        if (source.punkVal == nullptr)
        {
            result->vt = type;
            result->punkVal = nullptr;
            return S_OK;
        }
        void* object = nullptr;
        // QueryInterface adds the reference that the result now owns and that VariantClear later
        // releases.
        if (FAILED(source.punkVal->QueryInterface(type == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &object)))
        {
            return DISP_E_TYPEMISMATCH;
        }
        result->vt = type;
        result->punkVal = static_cast<IUnknown*>(object);
        return S_OK;
    }
    default:
        // Targets outside this switch, such as VT_R4 or VT_DATE, are reported as bad types.
        return DISP_E_BADVARTYPE;
    }
}

} // namespace

void VariantInit(VARIANTARG* value)
{
    if (value != nullptr)
    {
        // Zeroes every union member and reserved field, not just vt; a null pointer is ignored.
        std::memset(value, 0, sizeof *value);
        value->vt = VT_EMPTY;
    }
}

HRESULT VariantClear(VARIANTARG* value)
{
    if (value == nullptr)
    {
        return E_INVALIDARG;
    }
    // A by-reference value does not own what it points at, so only the VARIANT itself is reset.
    if ((value->vt & VT_BYREF) == 0)
    {
        if ((value->vt & VT_ARRAY) != 0)
        {
            if (value->parray != nullptr)
            {
                const HRESULT hr = SafeArrayDestroy(value->parray);
                // Destroying a locked array fails, and the variant is then returned unchanged,
                // still holding the array.
                if (FAILED(hr))
                {
                    return hr;
                }
            }
        }
        else
        {
            switch (value->vt)
            {
            case VT_BSTR:
                SysFreeString(value->bstrVal);
                break;
            case VT_DISPATCH:
            case VT_UNKNOWN:
                if (value->punkVal != nullptr)
                {
                    value->punkVal->Release();
                }
                break;
            default:
                break;
            }
        }
    }
    VariantInit(value);
    return S_OK;
}

HRESULT VariantCopy(VARIANTARG* destination, const VARIANTARG* source)
{
    if (destination == nullptr || source == nullptr)
    {
        return E_INVALIDARG;
    }
    // Copying a variant onto itself does nothing; otherwise clearing the destination would free
    // the source.
    if (destination == source)
    {
        return S_OK;
    }
    VARIANT copy;
    VariantInit(&copy);
    // The struct copy carries every field across; the owned parts are then replaced by fresh
    // copies below, and by-reference values keep only the shared pointer.
    copy = *source;
    if ((source->vt & VT_BYREF) == 0)
    {
        if ((source->vt & VT_ARRAY) != 0)
        {
            // Dropped at once so the copy never refers to the source's array; SafeArrayCopy fills
            // it in only on success.
            copy.parray = nullptr;
            if (source->parray != nullptr)
            {
                const HRESULT hr = SafeArrayCopy(source->parray, &copy.parray);
                if (FAILED(hr))
                {
                    return hr;
                }
            }
        }
        else if (source->vt == VT_BSTR || source->vt == VT_DISPATCH || source->vt == VT_UNKNOWN)
        {
            // byref occupies the same pointer-sized union slot as bstrVal and punkVal, so
            // CopyElement treats it as one element of that type.
            const HRESULT hr = CopyElement(source->vt, &copy.byref, &source->byref);
            if (FAILED(hr))
            {
                return hr;
            }
        }
    }
    // The destination's old contents are released only after the whole copy has succeeded, so a
    // failed copy leaves it intact.
    VariantClear(destination);
    *destination = copy;
    return S_OK;
}

HRESULT VariantCopyInd(VARIANT* destination, const VARIANTARG* source)
{
    if (destination == nullptr || source == nullptr)
    {
        return E_INVALIDARG;
    }
    if ((source->vt & VT_BYREF) == 0)
    {
        return VariantCopy(destination, source);
    }
    if (source->byref == nullptr)
    {
        return E_INVALIDARG;
    }
    // The referenced type is the same type with the reference flag removed, for example VT_I4 for
    // VT_BYREF|VT_I4.
    const VARTYPE type = source->vt & ~VT_BYREF;
    if (type == VT_VARIANT)
    {
        const VARIANT* inner = source->pvarVal;
        if ((inner->vt & VT_BYREF) != 0)
        {
            // A by-reference VARIANT that itself points at another reference is refused.
            return E_INVALIDARG; // one level of reference only
        }
        return VariantCopy(destination, inner);
    }
    VARIANT value;
    VariantInit(&value);
    value.vt = type;
    if ((type & VT_ARRAY) != 0)
    {
        // Only the array pointer is taken here; VariantCopy then duplicates the array, so the
        // destination owns a separate array.
        value.parray = *source->pparray;
    }
    else
    {
        const size_t size = ElementSize(type);
        if (size == 0)
        {
            return DISP_E_BADVARTYPE;
        }
        // Reads exactly the referenced type's size into the start of the union; VariantCopy then
        // duplicates a BSTR or AddRefs an interface.
        std::memcpy(&value.llVal, source->byref, size);
    }
    return VariantCopy(destination, &value);
}

HRESULT VariantChangeType(VARIANTARG* destination, const VARIANTARG* source, USHORT flags, VARTYPE type)
{
    if (destination == nullptr || source == nullptr)
    {
        return E_INVALIDARG;
    }
    VARIANT value;
    VariantInit(&value);
    // The source is fully dereferenced and copied before the destination is touched, so
    // destination and source may be the same variant.
    HRESULT hr = VariantCopyInd(&value, source);
    if (FAILED(hr))
    {
        return hr;
    }
    VARIANT converted;
    hr = Convert(&converted, value, flags, type);
    VariantClear(&value);
    if (FAILED(hr))
    {
        VariantClear(&converted);
        return hr;
    }
    VariantClear(destination);
    *destination = converted;
    return S_OK;
}

HRESULT VariantChangeTypeEx(VARIANTARG* destination, const VARIANTARG* source, LCID, USHORT flags, VARTYPE type)
{
    // The locale is ignored; conversion behaves exactly as VariantChangeType.
    return VariantChangeType(destination, source, flags, type);
}

// ---- SAFEARRAYs ----

SAFEARRAY* SafeArrayCreate(VARTYPE type, UINT dimensions, SAFEARRAYBOUND* bounds)
{
    const size_t size = ElementSize(type);
    // Only single-dimension arrays of known types are made, capped at 0x10000000 bytes of data.
    // For VT_R8, whose elements are 8 bytes, that allows at most 0x2000000 elements.
    if (dimensions != 1 || bounds == nullptr || size == 0 || bounds->cElements > 0x10000000u / size)
    {
        return nullptr;
    }
    // Value-initialised, so cLocks and every other field start at zero.
    auto* block = new (std::nothrow) ArrayBlock{};
    if (block == nullptr)
    {
        return nullptr;
    }
    block->type = type;
    SAFEARRAY& array = block->array;
    array.cDims = 1;
    array.fFeatures = FADF_HAVEVARTYPE;
    if (type == VT_BSTR)
    {
        array.fFeatures |= FADF_BSTR;
    }
    else if (type == VT_UNKNOWN)
    {
        array.fFeatures |= FADF_UNKNOWN;
    }
    else if (type == VT_DISPATCH)
    {
        array.fFeatures |= FADF_DISPATCH;
    }
    else if (type == VT_VARIANT)
    {
        array.fFeatures |= FADF_VARIANT;
    }
    array.cbElements = static_cast<ULONG>(size);
    array.rgsabound[0] = *bounds;
    // calloc zeroes every element, giving null BSTRs and interfaces and VT_EMPTY variants. A
    // zero-element array still gets one byte, so pvData is never null.
    array.pvData = std::calloc(bounds->cElements == 0 ? 1 : bounds->cElements, size);
    if (array.pvData == nullptr)
    {
        delete block;
        return nullptr;
    }
    // Registered only after every allocation has succeeded, so a failed create leaves nothing
    // behind in LiveArrays.
    LiveArrays().insert(&array);
    return &array;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE type, LONG lowerBound, ULONG count)
{
    // SAFEARRAYBOUND holds the count first and the lower bound second.
    SAFEARRAYBOUND bound{count, lowerBound};
    return SafeArrayCreate(type, 1, &bound);
}

HRESULT SafeArrayDestroy(SAFEARRAY* array)
{
    if (array == nullptr)
    {
        return S_OK;
    }
    // A pointer not in LiveArrays, including one already destroyed, is refused rather than freed.
    if (!IsLive(array))
    {
        return E_INVALIDARG;
    }
    if (array->cLocks != 0)
    {
        // An array locked by SafeArrayLock or SafeArrayAccessData cannot be destroyed until it is
        // unlocked.
        return DISP_E_ARRAYISLOCKED;
    }
    ArrayBlock* block = BlockOf(array);
    for (ULONG i = 0; i < array->rgsabound[0].cElements; ++i)
    {
        // Each element is cleared so that owned strings, interfaces and variants are released
        // before the buffer goes.
        ClearElement(block->type, static_cast<char*>(array->pvData) + static_cast<size_t>(i) * array->cbElements);
    }
    std::free(array->pvData);
    LiveArrays().erase(array);
    delete block;
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* array)
{
    // Any pointer that is not live reports zero dimensions; SafeArrayGetElemsize likewise reports
    // zero bytes.
    return IsLive(array) ? array->cDims : 0;
}

UINT SafeArrayGetElemsize(SAFEARRAY* array)
{
    return IsLive(array) ? array->cbElements : 0;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* type)
{
    if (!IsLive(array) || type == nullptr)
    {
        return E_INVALIDARG;
    }
    *type = BlockOf(array)->type;
    return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dimension, LONG* bound)
{
    if (!IsLive(array) || bound == nullptr)
    {
        return E_INVALIDARG;
    }
    if (dimension != 1)
    {
        return DISP_E_BADINDEX;
    }
    *bound = array->rgsabound[0].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dimension, LONG* bound)
{
    if (!IsLive(array) || bound == nullptr)
    {
        return E_INVALIDARG;
    }
    if (dimension != 1)
    {
        return DISP_E_BADINDEX;
    }
    *bound = static_cast<LONG>(static_cast<int64_t>(array->rgsabound[0].lLbound) + array->rgsabound[0].cElements - 1);
    return S_OK;
}

namespace
{

// Only the first index is read. Example: with lower bound 5 and 3 elements, indices 5 to 7 map to
// offsets 0 to 2, while index 8 gives offset 3 and DISP_E_BADINDEX.
HRESULT ElementAt(SAFEARRAY* array, const LONG* indices, void** element)
{
    if (!IsLive(array) || indices == nullptr)
    {
        return E_INVALIDARG;
    }
    const int64_t offset = static_cast<int64_t>(indices[0]) - array->rgsabound[0].lLbound;
    if (offset < 0 || offset >= static_cast<int64_t>(array->rgsabound[0].cElements))
    {
        return DISP_E_BADINDEX;
    }
    *element = static_cast<char*>(array->pvData) + static_cast<size_t>(offset) * array->cbElements;
    return S_OK;
}

} // namespace

HRESULT SafeArrayPutElement(SAFEARRAY* array, LONG* indices, void* element)
{
    void* slot = nullptr;
    HRESULT hr = ElementAt(array, indices, &slot);
    if (FAILED(hr))
    {
        return hr;
    }
    // The index is validated before the element pointer, so a bad index is reported first.
    if (element == nullptr)
    {
        return E_INVALIDARG;
    }
    const VARTYPE type = BlockOf(array)->type;
    // A BSTR goes in as the pointer itself; everything else by address.
    const void* source = type == VT_BSTR || type == VT_DISPATCH || type == VT_UNKNOWN ? &element : element;
    // Large enough and aligned for the largest element type, a VARIANT.
    alignas(VARIANT) unsigned char copy[sizeof(VARIANT)];
    // The copy is made before the old slot is cleared, so a failed copy leaves the slot unchanged.
    hr = CopyElement(type, copy, source);
    if (FAILED(hr))
    {
        return hr;
    }
    ClearElement(type, slot);
    // Only cbElements bytes are moved, which is the element size chosen at creation.
    std::memcpy(slot, copy, array->cbElements);
    return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* array, LONG* indices, void* element)
{
    void* slot = nullptr;
    const HRESULT hr = ElementAt(array, indices, &slot);
    if (FAILED(hr))
    {
        return hr;
    }
    if (element == nullptr)
    {
        return E_INVALIDARG;
    }
    // The caller receives its own copy and must free it. element must point to storage of the
    // element type, for example a BSTR* for VT_BSTR, and what it held before is overwritten
    // without being released.
    return CopyElement(BlockOf(array)->type, element, slot);
}

HRESULT SafeArrayLock(SAFEARRAY* array)
{
    if (!IsLive(array))
    {
        return E_INVALIDARG;
    }
    // Locks nest; each SafeArrayLock needs a matching SafeArrayUnlock before the array can be
    // destroyed.
    ++array->cLocks;
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* array)
{
    // Unlocking an array that is not live, or not locked, reports E_UNEXPECTED.
    if (!IsLive(array) || array->cLocks == 0)
    {
        return E_UNEXPECTED;
    }
    --array->cLocks;
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data)
{
    if (data == nullptr)
    {
        return E_INVALIDARG;
    }
    const HRESULT hr = SafeArrayLock(array);
    *data = SUCCEEDED(hr) ? array->pvData : nullptr;
    return hr;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array)
{
    // Releases the lock taken by SafeArrayAccessData; after this the data pointer must not be
    // used.
    return SafeArrayUnlock(array);
}

HRESULT SafeArrayCopy(SAFEARRAY* source, SAFEARRAY** copy)
{
    if (!IsLive(source) || copy == nullptr)
    {
        return E_INVALIDARG;
    }
    const VARTYPE type = BlockOf(source)->type;
    // The new array has the same type and bounds, and its elements start zeroed.
    SAFEARRAY* result = SafeArrayCreate(type, 1, source->rgsabound);
    if (result == nullptr)
    {
        return E_OUTOFMEMORY;
    }
    for (ULONG i = 0; i < source->rgsabound[0].cElements; ++i)
    {
        const size_t offset = static_cast<size_t>(i) * source->cbElements;
        const HRESULT hr = CopyElement(type, static_cast<char*>(result->pvData) + offset,
                                       static_cast<char*>(source->pvData) + offset);
        if (FAILED(hr))
        {
            // Elements not yet copied are still zero, so destroying the partial copy releases only
            // what was copied; *copy is written only on success.
            SafeArrayDestroy(result);
            return hr;
        }
    }
    *copy = result;
    return S_OK;
}
