#pragma once

// The control's object safety: it answers as safe for untrusted callers
// through IDispatch and safe for untrusted data through its stream and
// storage persistence, and for nothing else. Options handed to it are
// accepted and not kept.

#include <atlcom.h>
#include <oleidl.h>

template <class T>
class CObjectSafetyImpl : public IObjectSafety
{
public:
    STDMETHOD(GetInterfaceSafetyOptions)(REFIID iid, DWORD* supported, DWORD* enabled) override
    {
        if (supported == nullptr || enabled == nullptr)
            return E_FAIL;
        if (!Answers(iid))
            return E_NOINTERFACE;
        DWORD options = 0;
        if (iid == IID_IDispatch)
            options = INTERFACESAFE_FOR_UNTRUSTED_CALLER;
        else if (iid == IID_IPersistStreamInit || iid == IID_IPersistStorage)
            options = INTERFACESAFE_FOR_UNTRUSTED_DATA;
        *supported = options;
        *enabled = options;
        return options != 0 ? S_OK : E_FAIL;
    }

    STDMETHOD(SetInterfaceSafetyOptions)(REFIID iid, DWORD mask, DWORD enabled) override
    {
        if (mask == 0 && enabled == 0)
            return E_FAIL;
        return Answers(iid) ? S_OK : E_NOINTERFACE;
    }

private:
    bool Answers(REFIID iid)
    {
        IUnknown* unknown = nullptr;
        if (FAILED(
                static_cast<T*>(this)->GetUnknown()->QueryInterface(iid, reinterpret_cast<void**>(&unknown))))
            return false;
        unknown->Release();
        return true;
    }
};
