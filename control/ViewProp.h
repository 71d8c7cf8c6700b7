#pragma once

// The control's property page "View" (dialog 107): File Name, Current Page
// and Toolbar Enabled, written into every control it was opened for on
// Apply. Its fields start empty each time it opens.

#include "KeplanX.h"

#include <atlctl.h>

// Puts the page's template and strings into a module; what the module has
// stays.
void AddViewPropResources(HMODULE module);

class CViewProp : public CComObjectRootEx<CComSingleThreadModel>,
                  public CComCoClass<CViewProp, &CLSID_KeplanXProp>,
                  public IPropertyPageImpl<CViewProp>,
                  public CDialogImpl<CViewProp>
{
public:
    enum
    {
        IDD = 107
    };
    static constexpr int kFileName = 201;
    static constexpr int kCurrentPage = 202;
    static constexpr int kToolbarEnabled = 203;
    static constexpr UINT IDS_TITLE = 54530;
    static constexpr UINT IDS_HELP_FILE = 54531;
    static constexpr UINT IDS_DOC_STRING = 54532;

    CViewProp();

    DECLARE_REGISTRY_RESOURCEID(108)

    BEGIN_COM_MAP(CViewProp)
    COM_INTERFACE_ENTRY(IPropertyPage)
    END_COM_MAP()

    // Edits and the box mark the page dirty; the rest goes to the page base.
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

    // With a File Name: CurrentPage (when above 0), FileName and
    // ToolbarEnabled put into each object that has IKeplanX, then clean.
    // Without one nothing is applied and the page stays dirty.
    STDMETHOD(Apply)() override;
};
