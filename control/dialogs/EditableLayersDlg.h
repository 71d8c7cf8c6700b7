#pragma once

// The "Editable Markup Layers" dialog (258): the layers of the editable
// markup, the active one marked, with New, Rename, Delete and Set Active.
// Every change goes through the view's editable-layer operations, which
// check that the user owns the layer; the dialog ends when its view goes.

#include "dialogs/dlg_list_box.h"
#include "dialogs/kern_dialog.h"

#include <windows.h>

#include <memory>

class CKernView;

// Puts the dialog's template into a module; what the module has stays.
void AddEditableLayersDlgTemplate(HMODULE module);

class CEditableLayersDlg : public CKernViewDialog<CEditableLayersDlg>
{
public:
    enum
    {
        IDD = 258
    };
    static constexpr int kList = 405;
    static constexpr int kNew = 406;
    static constexpr int kRename = 407;
    static constexpr int kDelete = 408;
    static constexpr int kSetActive = 409;

    explicit CEditableLayersDlg(CKernView* view);
    ~CEditableLayersDlg() override;

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

    LRESULT OnInitDialog();
    // Lists the layers again, none selected; false without a view or list.
    bool FillList();
    // The selected row; false when the caret row is missing or unselected.
    bool GetSelection(int& index) const;
    void UpdateButtons();
    // Each answers whether the view changed a layer.
    bool OnNew();
    bool OnRename();
    bool OnDelete();
    bool OnSetActive();

private:
    // The rows of the layers, from the first; stops at a row the list
    // refuses.
    void AddRows();
    // After a button's operation: a change lists the layers again.
    void AfterOperation(int button, bool changed);

    std::unique_ptr<CDlgListBox> m_list;
    int m_closingResult = 0;
};
