// Late binding over a type table: names to DISPIDs and Invoke.

#include "com_p.h"
#include "oleauto.h"
#include "standin_com.h"

#include <cctype>
#include <string>
#include <vector>

using namespace com_internal;

namespace
{

bool NameEquals(const OLECHAR* wide, const char* narrow)
{
    if (wide == nullptr)
    {
        return false;
    }
    size_t i = 0;
    for (; wide[i] != 0 && narrow[i] != 0; ++i)
    {
        if (wide[i] > 0x7F ||
            std::tolower(static_cast<unsigned char>(wide[i])) != std::tolower(static_cast<unsigned char>(narrow[i])))
        {
            return false;
        }
    }
    return wide[i] == 0 && narrow[i] == 0;
}

// The member an Invoke with these flags reaches: a method, or a get also
// when asked as a method (as scripts ask), or a put.
const StandInMemberInfo* FindMember(const StandInTypeData& type, DISPID id, WORD flags, bool* known)
{
    *known = false;
    const StandInMemberInfo* get = nullptr;
    for (size_t i = 0; i < type.memberCount; ++i)
    {
        const StandInMemberInfo& member = type.members[i];
        if (member.id != id)
        {
            continue;
        }
        *known = true;
        if ((flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0)
        {
            if (member.kind == INVOKE_PROPERTYPUT || member.kind == INVOKE_PROPERTYPUTREF)
            {
                return &member;
            }
            continue;
        }
        if ((flags & DISPATCH_METHOD) != 0 && member.kind == INVOKE_FUNC)
        {
            return &member;
        }
        if ((flags & DISPATCH_PROPERTYGET) != 0 || (flags & DISPATCH_METHOD) != 0)
        {
            if (member.kind == INVOKE_PROPERTYGET)
            {
                get = &member;
            }
        }
    }
    return get;
}

// One argument's working storage: the VARIANT handed to the call, the value
// it refers to when the parameter is a pointer, and where to write back.
struct Argument
{
    VARIANT call;    // what the member call reads
    VARIANT storage; // the coerced value (by-value, or behind a pointer)
    VARIANT* writeBack = nullptr; // a caller's by-reference VARIANT to update
    VARTYPE writeBackType = VT_EMPTY; // the caller's type there
    bool owned = true; // storage is ours to clear
};

void* ValueAddress(VARIANT& value)
{
    return &value.llVal;
}

// A by-reference argument the caller passed: the VARIANT it points at, as
// one level of VT_BYREF | VT_VARIANT.
VARIANT* Referenced(VARIANT& argument)
{
    if (argument.vt == (VT_BYREF | VT_VARIANT) && argument.pvarVal != nullptr)
    {
        return argument.pvarVal;
    }
    return nullptr;
}

bool HoldsUnsoundString(const VARIANT& value)
{
    if (value.vt == VT_BSTR)
    {
        return !StandInBstrIsSound(value.bstrVal);
    }
    if (value.vt == (VT_BYREF | VT_BSTR))
    {
        return value.pbstrVal == nullptr || !StandInBstrIsSound(*value.pbstrVal);
    }
    if (value.vt == (VT_BYREF | VT_VARIANT))
    {
        return value.pvarVal == nullptr || HoldsUnsoundString(*value.pvarVal);
    }
    return false;
}

HRESULT Prepare(const StandInParamInfo& param, VARIANT* given, Argument* argument)
{
    VariantInit(&argument->call);
    VariantInit(&argument->storage);
    const VARTYPE type = param.type;
    const bool pointer = (type & VT_BYREF) != 0;
    const VARTYPE base = type & ~VT_BYREF;
    const bool out = (param.flags & (PARAMFLAG_FOUT | PARAMFLAG_FRETVAL)) != 0;
    const bool in = (param.flags & PARAMFLAG_FIN) != 0 || !out;

    if (!pointer)
    {
        if (base == VT_VARIANT)
        {
            // A VARIANT by value: the caller's, followed through a reference.
            VARIANT* inner = Referenced(*given);
            argument->call = inner != nullptr ? *inner : *given;
            argument->owned = false;
            return S_OK;
        }
        const HRESULT hr = VariantChangeType(&argument->storage, given, 0, base);
        if (FAILED(hr))
        {
            return hr;
        }
        argument->call = argument->storage;
        return S_OK;
    }

    argument->call.vt = type;
    if (given == nullptr)
    {
        // [out, retval]: ours, handed back or freed.
        if (base != VT_VARIANT)
        {
            argument->storage.vt = base;
        }
        argument->call.byref = base == VT_VARIANT ? static_cast<void*>(&argument->storage)
                                                  : ValueAddress(argument->storage);
        return S_OK;
    }

    if (given->vt == type)
    {
        // The caller's own storage of the parameter's type.
        argument->call.byref = given->byref;
        argument->owned = false;
        if (argument->call.byref == nullptr)
        {
            return E_INVALIDARG;
        }
        return S_OK;
    }
    if (base == VT_VARIANT)
    {
        // A VARIANT* takes any value; a reference to a VARIANT is passed on.
        VARIANT* inner = Referenced(*given);
        argument->call.pvarVal = inner != nullptr ? inner : given;
        argument->owned = false;
        return S_OK;
    }

    // Coerce into our storage; write back to a caller's by-reference VARIANT
    // or typed reference afterwards.
    VARIANT* inner = Referenced(*given);
    if (inner != nullptr)
    {
        argument->writeBack = inner;
        argument->writeBackType = inner->vt;
    }
    else if ((given->vt & VT_BYREF) != 0)
    {
        argument->writeBack = given;
        argument->writeBackType = given->vt;
    }
    if (in)
    {
        const HRESULT hr = VariantChangeType(&argument->storage, given, 0, base);
        if (FAILED(hr))
        {
            return hr;
        }
    }
    else
    {
        argument->storage.vt = base;
    }
    argument->call.byref = ValueAddress(argument->storage);
    return S_OK;
}

// Puts the value back where the caller's reference points, in the type the
// caller gave; a value that cannot go there leaves the caller's value.
void WriteBack(Argument& argument)
{
    if (argument.writeBack == nullptr)
    {
        return;
    }
    VARIANT& target = *argument.writeBack;
    if ((argument.writeBackType & VT_BYREF) == 0)
    {
        // A VARIANT the caller referenced: takes the value as it is.
        VariantClear(&target);
        target = argument.storage;
        VariantInit(&argument.storage);
        return;
    }
    const VARTYPE type = argument.writeBackType & ~VT_BYREF;
    VARIANT converted;
    VariantInit(&converted);
    if (FAILED(VariantChangeType(&converted, &argument.storage, 0, type)))
    {
        return;
    }
    switch (type)
    {
    case VT_BSTR:
        SysFreeString(*target.pbstrVal);
        *target.pbstrVal = converted.bstrVal;
        return;
    case VT_DISPATCH:
    case VT_UNKNOWN:
        if (*target.ppunkVal != nullptr)
        {
            (*target.ppunkVal)->Release();
        }
        *target.ppunkVal = converted.punkVal;
        return;
    case VT_I2:
        *target.piVal = converted.iVal;
        return;
    case VT_I4:
    case VT_UI4:
        *target.plVal = converted.lVal;
        return;
    case VT_R8:
        *target.pdblVal = converted.dblVal;
        return;
    case VT_BOOL:
        *target.pboolVal = converted.boolVal;
        return;
    default:
        VariantClear(&converted);
        return;
    }
}

void Release(Argument& argument)
{
    if (argument.owned)
    {
        VariantClear(&argument.storage);
    }
}

} // namespace

HRESULT StandInDispatchGetIDsOfNames(const StandInTypeData& type, LPOLESTR* names, UINT count, DISPID* ids)
{
    if (names == nullptr || ids == nullptr || count == 0)
    {
        return E_INVALIDARG;
    }
    for (UINT i = 0; i < count; ++i)
    {
        ids[i] = DISPID_UNKNOWN;
    }
    const StandInMemberInfo* found = nullptr;
    for (size_t i = 0; i < type.memberCount && found == nullptr; ++i)
    {
        if (NameEquals(names[0], type.members[i].name))
        {
            found = &type.members[i];
        }
    }
    if (found == nullptr)
    {
        return DISP_E_UNKNOWNNAME;
    }
    ids[0] = found->id;
    HRESULT result = S_OK;
    for (UINT i = 1; i < count; ++i)
    {
        // Parameter names: their position, among the entries of that member.
        bool named = false;
        for (size_t m = 0; m < type.memberCount && !named; ++m)
        {
            const StandInMemberInfo& member = type.members[m];
            if (member.id != found->id)
            {
                continue;
            }
            for (UINT p = 0; p < member.paramCount; ++p)
            {
                if (NameEquals(names[i], member.params[p].name))
                {
                    ids[i] = static_cast<DISPID>(p);
                    named = true;
                    break;
                }
            }
        }
        if (!named)
        {
            result = DISP_E_UNKNOWNNAME;
        }
    }
    return result;
}

HRESULT StandInDispatchInvoke(void* object, const StandInTypeData& type, DISPID id, WORD flags,
                              DISPPARAMS* params, VARIANT* result, EXCEPINFO*, UINT* argError)
{
    if (params == nullptr || (params->cArgs > 0 && params->rgvarg == nullptr) ||
        (params->cNamedArgs > 0 && params->rgdispidNamedArgs == nullptr) || params->cNamedArgs > params->cArgs)
    {
        return E_INVALIDARG;
    }
    bool known = false;
    const StandInMemberInfo* member = FindMember(type, id, flags, &known);
    if (member == nullptr || member->call == nullptr)
    {
        return DISP_E_MEMBERNOTFOUND;
    }
    const bool put = member->kind == INVOKE_PROPERTYPUT || member->kind == INVOKE_PROPERTYPUTREF;
    if (put)
    {
        // A put's value is the named argument DISPID_PROPERTYPUT.
        if (params->cNamedArgs != 1 || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
        {
            if (argError != nullptr)
            {
                *argError = 0;
            }
            return DISP_E_PARAMNOTFOUND;
        }
    }
    else if (params->cNamedArgs != 0)
    {
        return DISP_E_NONAMEDARGS;
    }

    UINT expected = 0;
    for (UINT p = 0; p < member->paramCount; ++p)
    {
        if ((member->params[p].flags & PARAMFLAG_FRETVAL) == 0)
        {
            ++expected;
        }
    }
    if (params->cArgs != expected)
    {
        return DISP_E_BADPARAMCOUNT;
    }

    // Arguments come last first; a put's named value is rgvarg[0], which is
    // also the last parameter.
    std::vector<Argument> arguments(member->paramCount);
    int retval = -1;
    HRESULT hr = S_OK;
    UINT given = 0;
    for (UINT p = 0; p < member->paramCount; ++p)
    {
        const StandInParamInfo& param = member->params[p];
        if ((param.flags & PARAMFLAG_FRETVAL) != 0)
        {
            retval = static_cast<int>(p);
            hr = Prepare(param, nullptr, &arguments[p]);
        }
        else
        {
            const UINT index = params->cArgs - 1 - given++;
            VARIANT& argument = params->rgvarg[index];
            if (HoldsUnsoundString(argument))
            {
                hr = E_INVALIDARG;
            }
            else
            {
                hr = Prepare(param, &argument, &arguments[p]);
            }
            if (FAILED(hr) && argError != nullptr)
            {
                *argError = index;
            }
        }
        if (FAILED(hr))
        {
            for (UINT q = 0; q <= p; ++q)
            {
                Release(arguments[q]);
            }
            return hr;
        }
    }

    std::vector<VARIANT> call(member->paramCount);
    for (UINT p = 0; p < member->paramCount; ++p)
    {
        call[p] = arguments[p].call;
    }
    hr = member->call(object, call.data());

    for (UINT p = 0; p < member->paramCount; ++p)
    {
        if (static_cast<int>(p) == retval)
        {
            continue;
        }
        if (SUCCEEDED(hr))
        {
            WriteBack(arguments[p]);
        }
        Release(arguments[p]);
    }
    if (retval >= 0)
    {
        Argument& value = arguments[static_cast<size_t>(retval)];
        if (result != nullptr && SUCCEEDED(hr))
        {
            VariantClear(result);
            *result = value.storage; // handed over: the caller frees it
            VariantInit(&value.storage);
        }
        else
        {
            VariantClear(&value.storage);
        }
    }
    else if (result != nullptr)
    {
        VariantInit(result);
    }
    return hr;
}
