#pragma once

// The view's layer dialogs: "Set Visible Layers" (103), which shows and
// hides the image or the markup layers of a view as the user selects them
// in its list, and "Layer Name" (253), which asks for the name of a markup
// layer. Both end when their view goes (CKernViewLink): a dialog whose view
// has gone touches it no more.

#include "dialogs/dlg_list_box.h"
#include "dialogs/kern_dialog.h"

#include <memory>
#include <string>

class CKernView;

// Puts the templates of both dialogs into a module; what the module already
// has stays.
void AddLayerDialogTemplates(HMODULE module);

class CLayerListDialog : public CKernViewDialog<CLayerListDialog>
{
public:
    enum
    {
        IDD = 103
    };
    static constexpr int kList = 210;
    static constexpr int kSetAll = 214;
    static constexpr int kClearAll = 215;

    // The dialog of the kind (CKernView::kMarkupLayers or kImageLayers); the
    // view knows it as its open dialog of that kind while both exist.
    CLayerListDialog(CKernView* view, int kind);
    ~CLayerListDialog() override;

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

    LRESULT OnInitDialog();
    // "Set All" (1) and "Clear All" (0).
    void SetAllLayers(int visible);
    void OnSelChange();

private:
    // The list item of the active editable layer, which stays visible; -1
    // for none.
    int ActiveItem() const;
    // One list entry (item + 1) to the visibility, in the list and the view.
    void SetEntryVisible(int entry, int visible);

    std::unique_ptr<CDlgListBox> m_list;
    int m_kind;
};

class CLayerNameDialog : public CKernViewDialog<CLayerNameDialog>
{
public:
    enum
    {
        IDD = 253
    };
    static constexpr int kAuthor = 255;
    static constexpr int kLayerName = 256;

    CLayerNameDialog(CKernView* view, std::string layerName, std::string author);

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

    LRESULT OnInitDialog();
    void OnOK();

    const std::string& GetLayerName() const { return m_layerName; }
    const std::string& GetAuthor() const { return m_author; }

private:
    std::string m_layerName;
    std::string m_author;
};
