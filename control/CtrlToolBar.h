#pragma once

// The control's top tool bar: a band 30 pixels high across the top of the
// control window holding a common-controls tool bar with the view commands
// (close the bar, the markup-file menu, print, zoom, pan, colour and raster
// modes, background colour, drawing layers, rotation and the pages). Which
// buttons it shows depends on the document and on MarkupEnabled, so the
// control builds it again whenever these change. Every command is offered
// to the container first (ItemClicked), which may cancel it.
//
// While the band handles a command, a call that takes the bar away (Close
// Toolbar itself, or a container's sink that switches the bar off or resets
// the control) only retires it: the control deletes it once the band's code
// has returned.

#include "toolbar_band.h"

class CKernView;
class CZEMCtrlView;

class CCtrlToolBar final : public CToolBarBand<CCtrlToolBar>
{
public:
    // What CreateToolbar builds for.
    static constexpr int kNoView = 1;
    static constexpr int kOnePage = 2;
    static constexpr int kMarkupEnabled = 4;

    static constexpr UINT kToolBarId = 216;
    // Commands of the bar that the view's own identifiers do not name.
    static constexpr int ID_ROTATE = 32780;
    static constexpr int ID_COLOR = 32781;
    static constexpr int ID_FIRST_PAGE = 32787;
    static constexpr int ID_TOOLBAR_PREVIOUS_PAGE = 32788;
    static constexpr int ID_TOOLBAR_NEXT_PAGE = 32789;
    static constexpr int ID_LAST_PAGE = 32790;
    static constexpr int ID_TOOLBAR_ZOOM_IN = 32793;
    static constexpr int ID_TOOLBAR_ZOOM_OUT = 32794;
    static constexpr int ID_MONOCHROME = 32795;
    static constexpr int ID_CLOSE_TOOLBAR = 32798;
    static constexpr int ID_BACKGROUND_COLOR = 32799;
    static constexpr int ID_RASTER_MODE = 32801;
    static constexpr int ID_REDLINE_FILE = 32821;

    DECLARE_WND_CLASS("KeplanXCtrlToolBar")

    explicit CCtrlToolBar(CZEMCtrlView* owner) : CToolBarBand(owner) {}
    ~CCtrlToolBar();

    // Builds the buttons for the flags above in the band; true when the
    // tool bar exists.
    bool CreateToolbar(int flags);
    // Enabled, or indeterminate.
    void EnableButton(int command, bool enable);
    void CheckButton(int command, bool check);
    // TB_SETSTATE of the button.
    void SetButtonState(int command, int state);

    int GetFlags() const { return m_flags; }

private:
    friend class CToolBarBand<CCtrlToolBar>;

    // The band's message map.
    BOOL ProcessBandMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // A command the container let through.
    void OnCommand(int command);
    void OnCloseToolbar();
    void OnMarkupFileMenu(CKernView& view);
    void EnableMarkupFileMenu(HMENU menu, CKernView& view);
    void OnMarkupFileCommand(int command, CKernView& view);
    void OnViewCommand(int command);
    void OnBackgroundColor();
    void OnToggleColor(CKernView& view);
    void OnRasterModeMenu(CKernView& view);
    void CheckRasterMode(HMENU menu, CKernView& view);
    void OnRasterMode(int command, CKernView& view);
    void OnDrawingLayers(CKernView& view);
    // Shows a pop-up of the control's menus at the cursor, its choice to
    // come back to the band.
    void TrackMenu(int popup, void (CCtrlToolBar::*prepare)(HMENU, CKernView&), CKernView& view);
    // The bar is still the owner's own, not retired meanwhile.
    bool IsCurrent() const;

    int m_flags = 0;
};
