/*
 * Routes the viewer window's keyboard and mouse messages. Mouse messages go to the markup
 * controller when one exists and a tool is selected; otherwise they go to the view's current mouse
 * handler, and with neither they are dropped. Keys run the navigation and zoom table unless the
 * tool wants characters, then reach the controller and the control's key-press event. Every
 * handler marks its message handled and returns 0.
 */
#include "view_input_router.h"

#include "KernView.h"
#include "kern_view_control.h"

#include <canvas.h>
#include <cstdint>
#include <entity_note.h>
#include <markup_controller.h>
#include <vector_entity.h>

#include <windows.h>

// Coordinates are signed 16-bit words; the casts keep points left of or above the client area
// negative, so LOWORD 0xFFFF gives -1, not 65535.
CLPoint CViewInputRouter::MessagePoint(LPARAM lParam)
{
    return CLPoint(static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam)));
}

// Without a controller, or with one but no tool selected, the mouse handler gets the mouse
// instead.
bool CViewInputRouter::MouseToController() const
{
    return m_view.GetMarkupController() != nullptr && m_view.IsToolSelected();
}

LRESULT CViewInputRouter::OnLButtonDown(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    // The press also takes the keyboard focus, so the key messages that follow reach this router.
    handled = TRUE;
    ::SetFocus(m_view.m_hWnd);
    const CLPoint point = MessagePoint(lParam);
    if (MouseToController())
        m_view.GetMarkupController()->OnLButtonDown(point.X(), point.Y());
    else if (CViewMouseHandler* handler = m_view.GetMouseHandler())
        handler->OnLButtonDown(m_view, &point, wParam);
    return 0;
}

LRESULT CViewInputRouter::OnLButtonUp(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    handled = TRUE;
    const CLPoint point = MessagePoint(lParam);
    if (MouseToController())
        m_view.GetMarkupController()->OnLButtonUp(point.X(), point.Y());
    else if (CViewMouseHandler* handler = m_view.GetMouseHandler())
        handler->OnLButtonUp(m_view, &point, wParam);
    return 0;
}

LRESULT CViewInputRouter::OnMouseMove(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    handled = TRUE;
    const CLPoint point = MessagePoint(lParam);
    // The controller receives only the left-button state from the key flags; the handler receives
    // all of wParam.
    if (MouseToController())
        m_view.GetMarkupController()->OnMouseMove(point.X(), point.Y(), (wParam & MK_LBUTTON) != 0);
    else if (CViewMouseHandler* handler = m_view.GetMouseHandler())
        handler->OnMouseMove(m_view, &point, wParam);
    return 0;
}

LRESULT CViewInputRouter::OnLButtonDblClk(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    handled = TRUE;
    // The second press of a double click comes in place of a button-down:
    // it takes the focus as that would, or the text it starts gets no keys.
    ::SetFocus(m_view.m_hWnd);
    CLPoint point = MessagePoint(lParam);
    if (CMarkupController* controller = m_view.GetMarkupController())
    {
        // The click's pixel region on the current canvas is mapped to the page point at its
        // centre, and the entity under that point is picked.
        const CDPoint pagePoint = controller->CurrentCanvas().PixelRegion(point).BoundingRect().Centre();
        const CVectorEntity* entity = controller->PickEntity(pagePoint);
        CEntityNote note;
        // The note keeps the view it was written in: show that view, and the
        // click lands where the same page point now is.
        if (entity != nullptr && entity->HasNote() && entity->GetNote(nullptr, &note))
        {
            m_view.SetViewState(note);
            m_view.RegisterPalette(1);
            // UpdateWindow paints at once, so the restored view is on screen before the click is
            // passed on.
            m_view.Refresh();
            ::UpdateWindow(m_view.m_hWnd);
            point = controller->CurrentCanvas().WorldToDevice(pagePoint);
        }
    }
    if (MouseToController())
        m_view.GetMarkupController()->OnLButtonDblClk(point.X(), point.Y());
    else if (CViewMouseHandler* handler = m_view.GetMouseHandler())
        handler->OnLButtonDblClk(m_view, &point, wParam);
    return 0;
}

LRESULT CViewInputRouter::OnRButtonDown(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    // A drag in progress ends first.
    OnLButtonUp(message, wParam, lParam, handled);
    handled = TRUE;
    CKernViewControl* control = m_view.GetControl();
    // The user closed the tool bar: the right button brings it back.
    if (control != nullptr && !control->HasToolBar() && control->GetToolbarEnabled())
    {
        control->CreateToolBar();
        if (m_view.HasEditableMarkup())
            control->CreateMarkupToolBar(1);
        // Bringing the tool bars back takes the whole click: no pop-up menu this time.
        return 0;
    }
    CViewMouseHandler* handler = m_view.GetMouseHandler();
    // The menu is held back only while a handler reports itself busy; without a handler it always
    // shows.
    if (handler == nullptr || !handler->IsBusy())
        m_view.ShowPopupMenu(MessagePoint(lParam));
    return 0;
}

LRESULT CViewInputRouter::OnKeyDown(UINT, WPARAM wParam, LPARAM, BOOL& handled)
{
    handled = TRUE;
    const int key = static_cast<int>(wParam);
    // Keys of a text being typed are the text tool's alone.
    if (!m_view.ToolWantsChars())
        RunKeyTable(key);
    // The controller and the key-press event get every key, whether or not the table ran.
    if (CMarkupController* controller = m_view.GetMarkupController())
        controller->OnKeyDown(key);
    if (CKernViewControl* control = m_view.GetControl())
        control->FireKeyPress(key);
    return 0;
}

LRESULT CViewInputRouter::OnChar(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    handled = TRUE;
    const unsigned character = static_cast<unsigned>(wParam);
    // A message may carry several typed characters; a repeat count of 3 delivers the character
    // three times to both the controller and the event.
    const unsigned repeat = LOWORD(lParam);
    // A null character is dropped before reaching either.
    if (character == 0)
        return 0;
    for (unsigned i = 0; i < repeat; ++i)
    {
        if (CMarkupController* controller = m_view.GetMarkupController())
            controller->OnChar(character);
        if (CKernViewControl* control = m_view.GetControl())
            control->FireKeyPress(static_cast<int>(character));
    }
    return 0;
}

void CViewInputRouter::RunKeyTable(int key)
{
    // Shift turns the arrow keys from line scrolls into page scrolls: Shift+Left sends SB_PAGEUP
    // to HScroll, while plain Left sends SB_LINEUP.
    const int pageOrLine = IsShiftKeyDown() ? SB_PAGEUP : SB_LINEUP;
    const int pageOrLineDown = IsShiftKeyDown() ? SB_PAGEDOWN : SB_LINEDOWN;
    switch (key)
    {
        case VK_ESCAPE:
            if (CViewMouseHandler* handler = m_view.GetMouseHandler())
                handler->CancelCommand(m_view);
            break;
        case VK_PRIOR:
            m_view.PrevPage();
            break;
        case VK_NEXT:
            m_view.NextPage();
            break;
        case VK_END:
            m_view.LastPage();
            break;
        case VK_HOME:
            m_view.FirstPage();
            break;
        case VK_LEFT:
            m_view.HScroll(pageOrLine, 0);
            break;
        case VK_UP:
            m_view.VScroll(pageOrLine, 0);
            break;
        case VK_RIGHT:
            m_view.HScroll(pageOrLineDown, 0);
            break;
        case VK_DOWN:
            m_view.VScroll(pageOrLineDown, 0);
            break;
        // The main-row digit keys zoom: '6' to the width, '8' (like the keypad's *) to the
        // extents.
        case '6':
            m_view.ZoomWidth();
            break;
        case '8':
        case VK_MULTIPLY:
            m_view.ZoomExtents();
            break;
        case VK_ADD:
        case VK_OEM_PLUS:
            m_view.ZoomIn();
            break;
        case VK_SUBTRACT:
        case VK_OEM_MINUS:
            m_view.ZoomOut();
            break;
        case VK_F1:
            m_view.ShowHelp();
            break;
        // Any other key does nothing here.
        default:
            break;
    }
}
