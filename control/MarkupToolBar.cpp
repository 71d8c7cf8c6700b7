/*
 * Builds and drives the markup toolbar hosted in a band window. A fixed button table becomes a
 * Win32 toolbar whose tool buttons form one check group, and the band's messages are handled here.
 * A command is offered to the owner first. If the owner does not take it and this bar is the
 * owner's current one, the layers button opens a popup menu and every other command goes to the
 * view's message handler. Editing buttons are disabled while the view has no editable markup.
 */
#include "MarkupToolBar.h"

#include "ZEMCtrlView.h"
#include "ZEMCtrlView_p.h"
#include "toolbar_resources.h"

#include <kern.h>
#include <view/KernView.h>
#include <view/control_menus.h>

#include <commctrl.h>
#include <windows.h>

namespace
{

struct ButtonEntry
{
    int command;
    bool tool; // one of the check group
};

// The order fixes both position and image: entry i shows image i of the IDB_MARKUP_TOOLBAR strip,
// so reordering the table requires reordering the strip as well.
const ButtonEntry kButtons[] = {
    {CMarkupToolBar::ID_MARKUP_LAYERS, false},
    {ID_SELECT_TOOL, true},
    {ID_LINE_TOOL, true},
    {ID_ARC_TOOL, true},
    {ID_RECTANGLE_TOOL, true},
    {ID_ELLIPSE_TOOL, true},
    {ID_CLOUD_TOOL, true},
    {ID_CHANGEMARK_TOOL, true},
    {ID_TEXT_TOOL, true},
    {ID_MARKUP_UNDO, false},
    {ID_MARKUP_PROPERTIES, false},
    {ID_FONT_SETTINGS, false},
};
constexpr int kButtonWidth = 19;
constexpr int kButtonHeight = 18;

// What a view without an editable markup offers no use for.
const int kEditingCommands[] = {ID_LINE_TOOL,         ID_ARC_TOOL,        ID_RECTANGLE_TOOL, ID_ELLIPSE_TOOL,
                                ID_CLOUD_TOOL,        ID_CHANGEMARK_TOOL, ID_TEXT_TOOL,      ID_MARKUP_UNDO,
                                ID_MARKUP_PROPERTIES, ID_FONT_SETTINGS};

// Limits tooltip requests to commands of this bar.
bool IsBarCommand(int command)
{
    for (const ButtonEntry& entry : kButtons)
        if (entry.command == command)
            return true;
    return false;
}

} // namespace

CMarkupToolBar::~CMarkupToolBar()
{
    // The window may already be gone, so DestroyWindow is called only while it still exists.
    if (::IsWindow(m_hWnd))
        DestroyWindow();
}

bool CMarkupToolBar::IsCurrent() const
{
    // A bar the owner has replaced stops acting on commands.
    return m_owner != nullptr && m_owner->GetMarkupToolBar() == this;
}

bool CMarkupToolBar::CreateToolbar()
{
    // The band window must exist to parent the toolbar.
    if (!::IsWindow(m_hWnd))
        return false;
    HINSTANCE instance = GetResourceInstance();
    AddToolBarResources(instance);
    TBBUTTON buttons[sizeof kButtons / sizeof kButtons[0]] = {};
    for (size_t i = 0; i < sizeof kButtons / sizeof kButtons[0]; ++i)
    {
        buttons[i].iBitmap = static_cast<int>(i);
        buttons[i].idCommand = kButtons[i].command;
        buttons[i].fsState = TBSTATE_ENABLED;
        buttons[i].fsStyle = kButtons[i].tool ? TBSTYLE_CHECKGROUP : TBSTYLE_BUTTON;
    }
    // A toolbar from an earlier call is destroyed, so each call leaves exactly one.
    if (m_toolBar != nullptr && ::IsWindow(m_toolBar))
        ::DestroyWindow(m_toolBar);
    m_toolBar =
        ::CreateToolbarEx(m_hWnd, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | TBSTYLE_TOOLTIPS | CCS_BOTTOM,
                          kToolBarId, kMarkupToolBarImages, instance, IDB_MARKUP_TOOLBAR, buttons,
                          static_cast<int>(sizeof buttons / sizeof buttons[0]), kButtonWidth, kButtonHeight,
                          kMarkupToolBarImageWidth, kToolBarImageHeight, sizeof(TBBUTTON));
    if (m_toolBar == nullptr)
        return false;
    RECT band = {};
    GetClientRect(&band);
    // Laid out to the band's current client width.
    FitToolBar(band.right);
    CKernView* view = View();
    // Editing buttons start disabled when there is no view or no editable markup; the layers and
    // select buttons stay enabled.
    if (view == nullptr || !view->HasEditableMarkup())
        for (int command : kEditingCommands)
            ::SendMessageA(m_toolBar, TB_ENABLEBUTTON, static_cast<WPARAM>(command), MAKELPARAM(FALSE, 0));
    return true;
}

void CMarkupToolBar::PressToolButton(int command)
{
    if (m_toolBar == nullptr)
        return;
    // Zero or a negative command means no tool.
    if (command <= 0)
    {
        // Checking a button of the group and releasing it leaves none
        // pressed.
        ::SendMessageA(m_toolBar, TB_CHECKBUTTON, ID_SELECT_TOOL, MAKELPARAM(TRUE, 0));
        ::SendMessageA(m_toolBar, TB_CHECKBUTTON, ID_SELECT_TOOL, MAKELPARAM(FALSE, 0));
        return;
    }
    // A disabled tool is not shown pressed.
    if (::SendMessageA(m_toolBar, TB_ISBUTTONENABLED, static_cast<WPARAM>(command), 0))
        ::SendMessageA(m_toolBar, TB_CHECKBUTTON, static_cast<WPARAM>(command), MAKELPARAM(TRUE, 0));
}

// ---- Messages ----

BOOL CMarkupToolBar::ProcessBandMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    result = 0;
    switch (message)
    {
        case WM_COMMAND:
        {
            // When the owner takes the click, handling ends; from here on, the band reports the
            // message as handled whatever happens next.
            if (m_owner != nullptr && m_owner->FireItemClicked(static_cast<int>(wParam)))
                return TRUE;
            // Only the current bar acts, and only on notification code 0.
            if (!IsCurrent() || HIWORD(wParam) != 0)
                return TRUE;
            CKernView* view = View();
            if (view == nullptr)
                return TRUE;
            if (LOWORD(wParam) == ID_MARKUP_LAYERS)
            {
                // The layers menu opens only while the view reports itself attached.
                if (view->IsAttached())
                    OnMarkupLayersMenu(*view);
                return TRUE;
            }
            // The view selects the tool, undoes, or opens a dialog; it may be
            // gone when it returns.
            view->ProcessWindowMessage(view->m_hWnd, WM_COMMAND, wParam, lParam, result);
            return TRUE;
        }
        case WM_SIZE:
            return OnBandSize(lParam);
        case WM_NOTIFY:
            return OnToolTip(lParam, &IsBarCommand);
        default:
            // Other messages return FALSE so the band's default handling runs.
            return FALSE;
    }
}

void CMarkupToolBar::OnMarkupLayersMenu(CKernView& view)
{
    // The menus are loaded for each use and destroyed afterwards, which also destroys the popup
    // taken from them.
    HMENU menus = LoadControlMenus();
    HMENU menu = menus != nullptr ? ::GetSubMenu(menus, kMarkupLayersPopupMenu) : nullptr;
    if (menu != nullptr)
    {
        ::EnableMenuItem(menu, ID_EDIT_MARKUP_LAYERS,
                         MF_BYCOMMAND | (view.HasEditableMarkup() ? MF_ENABLED : MF_GRAYED));
        POINT cursor = {};
        ::GetCursorPos(&cursor);
        // The choice comes back to the band as a command.
        ::TrackPopupMenu(menu, TPM_LEFTBUTTON, cursor.x, cursor.y, 0, m_hWnd, nullptr);
    }
    if (menus != nullptr)
        ::DestroyMenu(menus);
}
