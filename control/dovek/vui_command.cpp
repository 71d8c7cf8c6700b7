// The kernel's interactive commands.

#include "vui_command.h"

// Wraps one kernel command handle. Create frees any held handle and asks the kernel for a new one,
// the start calls mark it started, and Cancel and CZoomPanCommand::End clear that mark. Free and
// the destructor cancel a still-started command before freeing its handle. CZoomPanCommand routes
// moves, redraws and the end to the kernel's zoom-pan calls.
CVuiCommand::~CVuiCommand()
{
    // Not Free(): a derived command is already gone here.
    if (m_started)
    {
        m_started = false;
        vui_cancel_cmd(m_command);
    }
    if (m_command != 0)
        vui_free_cmd(m_command);
}

bool CVuiCommand::Create(VuiHandle kernel, int kind)
{
    // A command made again frees the one it held.
    Free();
    m_kind = kind;
    m_command = vui_new_cmd(kernel, kind);
    return m_command != 0;
}

void CVuiCommand::Free()
{
    if (m_started)
        Cancel();
    if (m_command != 0)
        vui_free_cmd(m_command);
    m_command = 0;
    m_editing = false;
}

int CVuiCommand::StartViewCmd(VuiHandle viewport, const POINT* argument)
{
    // The command counts as started before the kernel answers, whatever the kernel returns.
    m_started = true;
    return vui_start_view_cmd(m_command, argument, viewport);
}

int CVuiCommand::TextCharacter(VuiHandle viewport, int character)
{
    m_started = true;
    return vui_text_character(m_command, viewport, character);
}

int CVuiCommand::RectangleMove(VuiHandle viewport, POINT point, int flag)
{
    return vui_rectangle_move(m_command, point, viewport, flag);
}

int CVuiCommand::Cancel()
{
    m_started = false;
    return vui_cancel_cmd(m_command);
}

void CVuiCommand::Redraw(VuiHandle /*viewport*/) {}

int CVuiCommand::StartEditCmd(VuiHandle viewport, int kind)
{
    m_started = true;
    m_editing = true;
    return vui_start_edit_cmd(m_command, viewport, kind);
}

// The base end leaves the started mark set; only the zoom-pan end clears it.
int CVuiCommand::End(VuiHandle /*viewport*/, POINT /*point*/, int /*flag*/)
{
    return 0;
}

int CZoomPanCommand::RectangleMove(VuiHandle viewport, POINT point, int plain)
{
    return vui_zoompan_move(m_command, point, viewport, plain);
}

void CZoomPanCommand::Redraw(VuiHandle viewport)
{
    vui_zoompan_redraw(m_command, viewport);
}

int CZoomPanCommand::End(VuiHandle viewport, POINT point, int plain)
{
    m_started = false;
    return vui_zoompan_end(m_command, point, viewport, plain);
}
