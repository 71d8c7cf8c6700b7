/*
 * Builds the control's tool bar from a table of buttons and carries out its commands.
 * CreateToolbar walks kButtons, gives each button a state from its StateRule, the CreateToolbar
 * flags and the current view, and replaces any earlier tool bar. A WM_COMMAND goes first to the
 * owner's FireItemClicked; only if that does not cancel it and the bar is still current does
 * OnCommand send it to the view, to the owner's control interface, or to a pop-up menu shown
 * through TrackMenu. Some handlers then change button states with SetButtonState, which does
 * nothing until the tool bar exists.
 */
#include "CtrlToolBar.h"

#include "ZEMCtrlView.h"
#include "ZEMCtrlView_p.h"
#include "toolbar_resources.h"

#include <kern.h>
#include <view/KernView.h>
#include <view/control_menus.h>

#include <commctrl.h>
#include <windows.h>

#include <cstdio>
#include <vector>

namespace
{

// How a button's state follows the document.
enum class StateRule
{
    Base,          // indeterminate without a view, else enabled
    Enabled,       // always enabled
    RedlineFile,   // hidden unless markups are enabled
    Monochrome,    // vector images shown in colour
    Color,         // vector images shown in black and white
    RasterMode,    // raster images
    DrawingLayers, // two layers or more
    Separator,
};

// image indexes the bitmap strip, command is the button's identifier, toolTip is what HasToolTip
// reports for that command, and rule picks the state StateOf gives it.
struct ButtonEntry
{
    int image;
    int command;
    bool toolTip;
    StateRule rule;
};

// Order matters: CreateToolbar keeps a prefix of this table, so the page group must be its last
// kPageGroup entries. Here those are the four page buttons and the final separator, so dropping
// them leaves 19 of the 24 entries.
const ButtonEntry kButtons[] = {
    {23, CCtrlToolBar::ID_CLOSE_TOOLBAR, true, StateRule::Enabled},
    {5, CCtrlToolBar::ID_REDLINE_FILE, true, StateRule::RedlineFile},
    {27, ID_PRINT, true, StateRule::Base},
    {0, 0, false, StateRule::Separator},
    {6, ID_TOOLBAR_ZOOM_EXTENTS, true, StateRule::Base},
    {7, ID_ZOOM_WINDOW_TOOL, true, StateRule::Base},
    {8, ID_TOOLBAR_ZOOM_WIDTH, true, StateRule::Base},
    {24, CCtrlToolBar::ID_TOOLBAR_ZOOM_IN, true, StateRule::Base},
    {11, CCtrlToolBar::ID_TOOLBAR_ZOOM_OUT, true, StateRule::Base},
    {22, ID_PAN_TOOL, false, StateRule::Base},
    {0, 0, false, StateRule::Separator},
    {17, CCtrlToolBar::ID_MONOCHROME, true, StateRule::Monochrome},
    {12, CCtrlToolBar::ID_COLOR, true, StateRule::Color},
    {13, CCtrlToolBar::ID_RASTER_MODE, true, StateRule::RasterMode},
    {14, CCtrlToolBar::ID_BACKGROUND_COLOR, true, StateRule::Base},
    {15, ID_DRAWING_LAYERS, true, StateRule::DrawingLayers},
    {25, CCtrlToolBar::ID_ROTATE, true, StateRule::Base},
    {0, 0, false, StateRule::Separator},
    {0, 0, false, StateRule::Separator},
    {0, CCtrlToolBar::ID_FIRST_PAGE, true, StateRule::Base},
    {1, CCtrlToolBar::ID_TOOLBAR_PREVIOUS_PAGE, true, StateRule::Base},
    {2, CCtrlToolBar::ID_TOOLBAR_NEXT_PAGE, true, StateRule::Base},
    {3, CCtrlToolBar::ID_LAST_PAGE, true, StateRule::Base},
    {0, 0, false, StateRule::Separator},
};
// Element count of kButtons, used when every button is built.
constexpr size_t kButtonCount = sizeof kButtons / sizeof kButtons[0];
// The page group that a document of one page goes without.
constexpr size_t kPageGroup = 5;
// Button size in pixels, passed to CreateToolbarEx.
constexpr int kButtonWidth = 20;
constexpr int kButtonHeight = 18;
// The background colours the button steps through.
constexpr OLE_COLOR kBlack = 0x000000;
constexpr OLE_COLOR kGrey = 0xC0C0C0;
constexpr OLE_COLOR kWhite = 0xFFFFFF;

// Only Base and RedlineFile follow kNoView. The image rules look at the view pointer alone, so for
// a vector view exactly one of Monochrome and Color is enabled, chosen by palette type 1, and both
// are hidden otherwise.
BYTE StateOf(const ButtonEntry& entry, int flags, CKernView* view)
{
    const BYTE base = (flags & CCtrlToolBar::kNoView) ? TBSTATE_INDETERMINATE : TBSTATE_ENABLED;
    CVuiViewport* viewport = view != nullptr ? view->GetViewport() : nullptr;
    const bool vector = view != nullptr && ShowsVectorImages(*view);
    switch (entry.rule)
    {
        case StateRule::Base:
            return base;
        case StateRule::Enabled:
            return TBSTATE_ENABLED;
        case StateRule::RedlineFile:
            return (flags & CCtrlToolBar::kMarkupEnabled) ? base : TBSTATE_HIDDEN;
        case StateRule::Monochrome:
            return vector && viewport->GetPaletteType() != 1 ? TBSTATE_ENABLED : TBSTATE_HIDDEN;
        case StateRule::Color:
            return vector && viewport->GetPaletteType() == 1 ? TBSTATE_ENABLED : TBSTATE_HIDDEN;
        case StateRule::RasterMode:
            return view != nullptr && !vector ? TBSTATE_ENABLED : TBSTATE_HIDDEN;
        case StateRule::DrawingLayers:
            return view != nullptr && view->GetImageLayerCount() >= 2 ? TBSTATE_ENABLED : TBSTATE_HIDDEN;
        // Separators never reach here from CreateToolbar, so this 0 is not used as a button state.
        case StateRule::Separator:
            break;
    }
    return 0;
}

// The first entry with the command decides. Command 0 matches a separator and gives false, an
// unknown command gives false, and the pan button is listed without a tip.
bool HasToolTip(int command)
{
    for (const ButtonEntry& entry : kButtons)
        if (entry.command == command)
            return entry.toolTip;
    return false;
}

// grey true greys the item, false enables it.
void GreyItem(HMENU menu, int command, bool grey)
{
    ::EnableMenuItem(menu, static_cast<UINT>(command), MF_BYCOMMAND | (grey ? MF_GRAYED : MF_ENABLED));
}

} // namespace

// The band window may already be gone, so it is destroyed only if it still exists.
CCtrlToolBar::~CCtrlToolBar()
{
    if (::IsWindow(m_hWnd))
        DestroyWindow();
}

// Checked after calls that can run container code, since these can retire the bar while its
// handlers are still running.
bool CCtrlToolBar::IsCurrent() const
{
    return m_owner != nullptr && m_owner->GetToolBar() == this;
}

bool CCtrlToolBar::CreateToolbar(int flags)
{
    // Stored before the window check, so GetFlags gives the last request even when nothing was
    // built.
    m_flags = flags;
    if (!::IsWindow(m_hWnd))
        return false;
    HINSTANCE instance = GetResourceInstance();
    AddToolBarResources(instance);
    CKernView* view = View();
    // Without a view there are no pages to move between either.
    const size_t count = (flags & (kNoView | kOnePage)) ? kButtonCount - kPageGroup : kButtonCount;
    std::vector<TBBUTTON> buttons;
    for (size_t i = 0; i < count; ++i)
    {
        const ButtonEntry& entry = kButtons[i];
        TBBUTTON button = {};
        button.iBitmap = entry.image;
        button.idCommand = entry.command;
        if (entry.rule == StateRule::Separator)
        {
            button.fsStyle = TBSTYLE_SEP;
        }
        else
        {
            button.fsStyle = TBSTYLE_BUTTON;
            button.fsState = StateOf(entry, flags, view);
        }
        buttons.push_back(button);
    }
    // An earlier tool bar is destroyed before the new one takes its identifier and place in the
    // band.
    if (m_toolBar != nullptr && ::IsWindow(m_toolBar))
        ::DestroyWindow(m_toolBar);
    m_toolBar = ::CreateToolbarEx(
        m_hWnd, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | TBSTYLE_TOOLTIPS, kToolBarId, kControlToolBarImages,
        instance, IDB_CONTROL_TOOLBAR, buttons.data(), static_cast<int>(buttons.size()), kButtonWidth,
        kButtonHeight, kControlToolBarImageWidth, kToolBarImageHeight, sizeof(TBBUTTON));
    if (m_toolBar == nullptr)
        return false;
    // The new bar is fitted to the band's current client width.
    RECT band = {};
    GetClientRect(&band);
    FitToolBar(band.right);
    return true;
}

void CCtrlToolBar::EnableButton(int command, bool enable)
{
    // A false enable leaves the button indeterminate, not hidden.
    SetButtonState(command, enable ? TBSTATE_ENABLED : TBSTATE_INDETERMINATE);
}

void CCtrlToolBar::CheckButton(int command, bool check)
{
    // Like SetButtonState, this does nothing until CreateToolbar has made the bar.
    if (m_toolBar != nullptr)
        ::SendMessageA(m_toolBar, TB_CHECKBUTTON, static_cast<WPARAM>(command),
                       MAKELPARAM(check ? TRUE : FALSE, 0));
}

void CCtrlToolBar::SetButtonState(int command, int state)
{
    if (m_toolBar != nullptr)
        ::SendMessageA(m_toolBar, TB_SETSTATE, static_cast<WPARAM>(command), MAKELPARAM(state, 0));
}

// ---- Messages ----

BOOL CCtrlToolBar::ProcessBandMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    result = 0;
    switch (message)
    {
        case WM_COMMAND:
        {
            // The whole wParam goes to the container, and true means it cancelled the command.
            if (m_owner != nullptr && m_owner->FireItemClicked(static_cast<int>(wParam)))
                return TRUE;
            // A sink that took the bar away ended the command with it.
            if (!IsCurrent())
                return TRUE;
            // Only commands with a zero notification code are carried out, which excludes
            // accelerator commands.
            if (HIWORD(wParam) == 0)
                OnCommand(LOWORD(wParam));
            return TRUE;
        }
        case WM_SIZE:
            return OnBandSize(lParam);
        case WM_NOTIFY:
            // Tool tip requests are answered with HasToolTip, so buttons listed without a tip show
            // none.
            return OnToolTip(lParam, &HasToolTip);
        default:
            return FALSE;
    }
}

// The markup items and the three raster modes come here from the pop-ups, as well as the button
// commands. The view is looked up once, and each case checks it for null before using it.
void CCtrlToolBar::OnCommand(int command)
{
    CKernView* view = View();
    switch (command)
    {
        case ID_CLOSE_TOOLBAR:
            OnCloseToolbar();
            return;
        case ID_REDLINE_FILE:
            if (view != nullptr && view->IsAttached())
                OnMarkupFileMenu(*view);
            return;
        case ID_MARKUP_OPEN:
        case ID_MARKUP_SAVE:
        case ID_MARKUP_SAVE_AS:
        case ID_MARKUP_CLOSE:
        case ID_MARKUP_REVIEW:
        case ID_MARKUP_NEW:
        case ID_VISIBLE_MARKUP_LAYERS:
            if (view != nullptr && !IsMinimised(*view))
                OnMarkupFileCommand(command, *view);
            return;
        case ID_PRINT:
            // The view may be gone when the job returns.
            if (view != nullptr && !IsMinimised(*view))
                view->Print(false, true);
            return;
        case ID_TOOLBAR_ZOOM_EXTENTS:
        case ID_TOOLBAR_ZOOM_WIDTH:
        case ID_TOOLBAR_ZOOM_IN:
        case ID_TOOLBAR_ZOOM_OUT:
        case ID_ZOOM_WINDOW_TOOL:
        case ID_PAN_TOOL:
            OnViewCommand(command);
            return;
        case ID_FIRST_PAGE:
        case ID_TOOLBAR_PREVIOUS_PAGE:
        case ID_TOOLBAR_NEXT_PAGE:
        case ID_LAST_PAGE:
            // Page commands need a view and do nothing without one.
            if (view == nullptr)
                return;
            if (command == ID_FIRST_PAGE)
                view->FirstPage();
            else if (command == ID_TOOLBAR_PREVIOUS_PAGE)
                view->PrevPage();
            else if (command == ID_TOOLBAR_NEXT_PAGE)
                view->NextPage();
            else
                view->LastPage();
            return;
        case ID_ROTATE:
            if (view != nullptr)
                view->RotateNext();
            return;
        case ID_BACKGROUND_COLOR:
            OnBackgroundColor();
            return;
        case ID_MONOCHROME:
        case ID_COLOR:
            if (view != nullptr && !IsMinimised(*view) && ShowsVectorImages(*view))
                OnToggleColor(*view);
            return;
        case ID_RASTER_MODE:
            if (view != nullptr)
                OnRasterModeMenu(*view);
            return;
        case ID_SAMPLE_DRAW:
        case ID_FULL_DRAW:
        case ID_SCALE_TO_GRAY:
            if (view != nullptr)
                OnRasterMode(command, *view);
            return;
        case ID_DRAWING_LAYERS:
            if (view != nullptr)
                OnDrawingLayers(*view);
            return;
        default:
            return;
    }
}

void CCtrlToolBar::OnCloseToolbar()
{
    // The control deletes the bar once this command has returned;
    // ToolbarEnabled stays, so that the right button brings the bar back.
    CZEMCtrlView* owner = m_owner;
    // m_owner is copied first because DestroyToolBar retires this bar, and the code after it uses
    // only the local copy.
    owner->DestroyToolBar();
    if (::IsWindow(owner->m_hWnd))
    {
        RECT client = {};
        owner->GetClientRect(&client);
        // Posted, not sent, so the control lays itself out again without the bar only after this
        // command has returned.
        owner->PostMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
    }
}

void CCtrlToolBar::TrackMenu(int popup, void (CCtrlToolBar::*prepare)(HMENU, CKernView&), CKernView& view)
{
    // The menus are loaded on each call and destroyed after tracking, even when the pop-up index
    // is missing.
    HMENU menus = LoadControlMenus();
    HMENU menu = menus != nullptr ? ::GetSubMenu(menus, popup) : nullptr;
    if (menu != nullptr)
    {
        (this->*prepare)(menu, view);
        POINT cursor = {};
        ::GetCursorPos(&cursor);
        ::TrackPopupMenu(menu, TPM_LEFTBUTTON, cursor.x, cursor.y, 0, m_toolBar, nullptr);
    }
    if (menus != nullptr)
        ::DestroyMenu(menus);
}

void CCtrlToolBar::OnMarkupFileMenu(CKernView& view)
{
    TrackMenu(kMarkupFilePopupMenu, &CCtrlToolBar::EnableMarkupFileMenu, view);
}

void CCtrlToolBar::EnableMarkupFileMenu(HMENU menu, CKernView& view)
{
    // New and Open are greyed while editable markup is open. Save needs editable, modified markup.
    // Save As needs editable markup. Close needs a markup controller and at least two layers.
    const bool editable = view.HasEditableMarkup();
    GreyItem(menu, ID_MARKUP_NEW, editable);
    GreyItem(menu, ID_MARKUP_OPEN, editable);
    GreyItem(menu, ID_MARKUP_SAVE, !editable || !view.IsMarkupModified());
    GreyItem(menu, ID_MARKUP_SAVE_AS, !editable);
    GreyItem(menu, ID_MARKUP_CLOSE, view.GetMarkupController() == nullptr || view.GetMarkupLayerCount() < 2);
    // The list holds "all layers" and one entry per layer.
    std::string first;
    GreyItem(menu, ID_VISIBLE_MARKUP_LAYERS, !view.GetMarkupLayerInfo(0, first));
}

void CCtrlToolBar::OnMarkupFileCommand(int command, CKernView& view)
{
    switch (command)
    {
        case ID_MARKUP_OPEN:
            view.openMarkup("", true, 0);
            break;
        case ID_MARKUP_SAVE:
            view.saveMarkup();
            break;
        case ID_MARKUP_SAVE_AS:
            view.SaveMarkupTo("");
            break;
        case ID_MARKUP_CLOSE:
            view.CloseMarkup(0, 1, -1);
            break;
        case ID_MARKUP_REVIEW:
            view.openMarkup("", false, 0);
            break;
        case ID_MARKUP_NEW:
        {
            char layer[32];
            // A layer is named after the current layer count, so a count of 2 gives "Layer 2". The
            // 32-byte buffer holds "Layer " and any int.
            std::snprintf(layer, sizeof layer, "Layer %d", view.GetMarkupLayerCount());
            view.NewMarkup(layer, "");
            break;
        }
        case ID_VISIBLE_MARKUP_LAYERS:
            view.VisibleMarkupLayersDialog();
            break;
        default:
            break;
    }
}

void CCtrlToolBar::OnViewCommand(int command)
{
    // The owner is used through its control interface, so these act as the container's own zoom
    // and pan calls would.
    IKeplanX* control = m_owner;
    switch (command)
    {
        case ID_TOOLBAR_ZOOM_EXTENTS:
            control->ZoomExtents();
            break;
        case ID_TOOLBAR_ZOOM_WIDTH:
            control->ZoomWidth();
            break;
        case ID_TOOLBAR_ZOOM_IN:
            control->ZoomIn();
            break;
        case ID_TOOLBAR_ZOOM_OUT:
            control->ZoomOut();
            break;
        case ID_ZOOM_WINDOW_TOOL:
            control->DefaultZoomTool();
            break;
        // Only ID_PAN_TOOL is expected here, but any other command would also select the pan tool.
        default:
            control->PanTool();
            break;
    }
}

void CCtrlToolBar::OnBackgroundColor()
{
    IKeplanX* control = m_owner;
    // The colour steps black to grey, grey to white, and white or any other colour to black.
    // kWhite is the starting value in case get_BackColor leaves it unset.
    OLE_COLOR colour = kWhite;
    control->get_BackColor(&colour);
    control->put_BackColor(colour == kBlack ? kGrey : colour == kGrey ? kWhite : kBlack);
}

void CCtrlToolBar::OnToggleColor(CKernView& view)
{
    // The result swaps the Monochrome and Color buttons to match StateOf's rules. Any result other
    // than 1 or 2 leaves both as they are.
    switch (view.ToggleMonochrome())
    {
        case 1: // now black and white
            SetButtonState(ID_COLOR, TBSTATE_ENABLED);
            SetButtonState(ID_MONOCHROME, TBSTATE_HIDDEN);
            break;
        case 2: // now in colour
            SetButtonState(ID_MONOCHROME, TBSTATE_ENABLED);
            SetButtonState(ID_COLOR, TBSTATE_HIDDEN);
            break;
        default:
            break;
    }
}

void CCtrlToolBar::OnRasterModeMenu(CKernView& view)
{
    TrackMenu(kRasterModePopupMenu, &CCtrlToolBar::CheckRasterMode, view);
}

void CCtrlToolBar::CheckRasterMode(HMENU menu, CKernView& view)
{
    CVuiViewport* viewport = view.GetViewport();
    // With no viewport, or a mode outside the three, no item is checked.
    const int mode = viewport != nullptr ? viewport->GetDrawMode() : -1;
    const int checked = mode == VUI_DRAW_MODE_SAMPLE ? ID_SAMPLE_DRAW
                        : mode == VUI_DRAW_MODE_FULL ? ID_FULL_DRAW
                        : mode == VUI_DRAW_MODE_GRAY ? ID_SCALE_TO_GRAY
                                                     : 0;
    for (int command : {ID_SAMPLE_DRAW, ID_FULL_DRAW, ID_SCALE_TO_GRAY})
        ::CheckMenuItem(menu, static_cast<UINT>(command),
                        MF_BYCOMMAND | (command == checked ? MF_CHECKED : MF_UNCHECKED));
}

void CCtrlToolBar::OnRasterMode(int command, CKernView& view)
{
    // While the view is minimised the mode is left unchanged and the button is marked
    // indeterminate.
    if (IsMinimised(view))
    {
        SetButtonState(ID_RASTER_MODE, TBSTATE_INDETERMINATE);
        return;
    }
    view.SetRasterMode(command);
    SetButtonState(ID_RASTER_MODE, TBSTATE_ENABLED);
}

void CCtrlToolBar::OnDrawingLayers(CKernView& view)
{
    // The dialog can run container code, so the button state is set only if the bar was not
    // retired meanwhile.
    if (view.VisibleImageLayersDialog() == 0 && IsCurrent())
        SetButtonState(ID_DRAWING_LAYERS, TBSTATE_INDETERMINATE);
}
