#pragma once

// The control's markup tool bar: a band 30 pixels high across the bottom of
// the control window with the markup tools. Its tool buttons form one check
// group that shows the current markup tool; without an editable markup only
// Markup Layers and Select are enabled. Every command is offered to the
// container first (ItemClicked), then goes to the view.
//
// As with the top bar, what takes the bar away while it handles a command
// only retires it until the command has returned.

#include "toolbar_band.h"

class CKernView;
class CZEMCtrlView;

class CMarkupToolBar final : public CToolBarBand<CMarkupToolBar>
{
public:
    static constexpr UINT kToolBarId = 264;
    static constexpr int ID_MARKUP_LAYERS = 32832;

    DECLARE_WND_CLASS("KeplanXMarkupToolBar")

    explicit CMarkupToolBar(CZEMCtrlView* owner) : CToolBarBand(owner) {}
    ~CMarkupToolBar();

    // Builds the buttons in the band; false when that fails.
    bool CreateToolbar();
    // Presses the tool's button when it is enabled, which releases the
    // others; 0 or below: none is pressed.
    void PressToolButton(int command);

private:
    friend class CToolBarBand<CMarkupToolBar>;

    BOOL ProcessBandMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    void OnMarkupLayersMenu(CKernView& view);
    bool IsCurrent() const;
};
