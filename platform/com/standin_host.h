#pragma once

// A control host of our own, for the tests and the viewer program's
// control wrapper: it makes a control by CLSID or ProgID, gives it its site
// (first when the control's MiscStatus asks), initialises it new or from a
// stream or name/value pairs, activates it in place as a child of a
// window, answers the ambient font, back colour and user mode, offers keys
// to a UI-active control first, calls members by name or DISPID, binds
// event handlers by event name, frames the control's property pages, draws
// it through IViewObject and closes it. A control that is gone while the
// host still holds it (released once too often elsewhere) is never called:
// every call answers RPC_E_DISCONNECTED.

#include "oleidl.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// A property bag over memory: names in any case.
class CStandInPropertyBag final : public IPropertyBag
{
public:
    static CStandInPropertyBag* Create() { return new CStandInPropertyBag(); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE Read(LPCOLESTR name, VARIANT* value, IErrorLog* log) override;
    HRESULT STDMETHODCALLTYPE Write(LPCOLESTR name, VARIANT* value) override;

    // The names in the order they were first written.
    std::vector<std::u16string> Names() const;
    const VARIANT* Find(const std::u16string& name) const;

private:
    CStandInPropertyBag() = default;
    ~CStandInPropertyBag();

    ULONG m_references = 1;
    std::vector<std::pair<std::u16string, VARIANT>> m_values;
};

class CStandInControlHost
{
public:
    class Site;

    CStandInControlHost();
    ~CStandInControlHost();
    CStandInControlHost(const CStandInControlHost&) = delete;
    CStandInControlHost& operator=(const CStandInControlHost&) = delete;

    // Makes the control ("{CLSID}" or a ProgID) as a child of the parent
    // over the rectangle: loaded from the stream when one is given, else
    // from the bag when one is given, else new; then active in place.
    HRESULT Create(LPCOLESTR classOrProgId, HWND parent, const RECT& rect, IStream* stream = nullptr,
                   IPropertyBag* bag = nullptr);
    // UI activation (the control then sees keys first).
    HRESULT UIActivate();
    // Deactivates, closes and lets go of the control.
    HRESULT Close();

    IUnknown* Control() const { return m_control; }
    HWND ControlWindow() const;
    bool IsUIActive() const { return m_uiActive; }

    // A member by name (any case) or DISPID, with arguments in the script's
    // order, which the call clears afterwards; flags DISPATCH_*. The result
    // the caller clears.
    HRESULT Call(const char16_t* name, WORD flags, std::vector<VARIANT> arguments, VARIANT* result = nullptr,
                 UINT* argError = nullptr);
    HRESULT CallId(DISPID id, WORD flags, std::vector<VARIANT> arguments, VARIANT* result = nullptr,
                   UINT* argError = nullptr);

    // Binds a handler to an event of the control's source interface by
    // the event's name; the handler sees the arguments as Invoke gives them.
    typedef std::function<void(DISPPARAMS* params)> EventHandler;
    HRESULT OnEvent(const char16_t* eventName, EventHandler handler);

    // A key message for the control: a UI-active control's
    // TranslateAccelerator sees it first; true when it kept it (S_OK),
    // false when the caller is to dispatch it.
    bool PreTranslateMessage(MSG* message);

    // Draws the control into a context (IViewObject::Draw).
    HRESULT Draw(HDC dc, const RECT& bounds);

    // The property pages the control names, each made and given the
    // control; pages that cannot be made are skipped. The pages stay open
    // until ClosePropertyPages.
    HRESULT ShowPropertyPages(HWND parent, const RECT& rect);
    std::vector<IPropertyPage*> PropertyPages() const;
    HRESULT ApplyPropertyPages();
    void ClosePropertyPages();
    // The last status a page reported through its site.
    DWORD LastPageStatus() const;

    // Ambient properties.
    void SetAmbientFont(IFont* font);
    void SetAmbientUserMode(bool userMode);
    void SetAmbientBackColor(OLE_COLOR colour);

    // View changes the control reported through the advise sink.
    int ViewChanges() const;

private:
    HRESULT Initialise(IStream* stream, IPropertyBag* bag);
    // False once the control is gone though the host still holds it (a
    // release too many elsewhere): then nothing of it is called.
    bool Connected() const;

    Site* m_site = nullptr;
    IUnknown* m_control = nullptr;
    IDispatch* m_dispatch = nullptr;
    ULONG m_serial = 0; // 0: an object without a serial, never checked
    bool m_uiActive = false;
    std::vector<std::pair<IConnectionPoint*, DWORD>> m_connections;
    std::vector<IPropertyPage*> m_pages;
};
