// Interactive commands: the zoom-and-pan drag with its rubber band, drawn in
// XOR through the kernel's display table, so that drawing a figure twice
// removes it.

#include "crvkrnl_p.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>

namespace crv
{

// Drops the handle before erasing the map entry, which destroys the Command the map owns.
void FreeCommand(Kernel& kernel, VuiHandle handle)
{
    DropHandle(handle);
    kernel.commands.erase(handle);
}

} // namespace crv

using namespace crv;

namespace
{

// Draws the command's figure once more on its viewport's window: shown
// becomes hidden and hidden shown.
void Toggle(Command& command)
{
    Viewport* viewport = FindViewport(command.viewport);
    VuiDrawHook hook = command.kernel->display[size_t(command.slot)];
    if (viewport && hook)
    {
        DrawRecord record = viewport->NewRecord();
        record.shape.line = {int(command.from.x), int(command.from.y), int(command.to.x), int(command.to.y)};
        CCallbackScope scope(viewport);
        // busy stays raised while the hook runs, so Idle refuses any command call the hook makes
        // back into this command.
        ++command.busy;
        hook(&record);
        --command.busy;
    }
    // Flips even when nothing was drawn (the viewport is gone or the slot is empty), so shown
    // tracks how many times drawing was asked for.
    command.shown = !command.shown;
}

void Erase(Command& command)
{
    if (command.shown)
        Toggle(command);
}

void Show(Command& command, int slot, POINT from, POINT to)
{
    // XOR removes a figure only when it is drawn again with the same slot and points, so the old
    // figure goes before the new values are stored.
    Erase(command);
    command.slot = slot;
    command.from = from;
    command.to = to;
    Toggle(command);
}

// The command, when no figure of its own is being drawn: a display hook
// cannot drive the command that called it.
Command* Idle(VuiHandle handle, const char* call)
{
    Command* command = FindCommand(handle);
    if (command && command->busy > 0)
    {
        SetLastMessage(std::string(call) + " refused: called back from the command's own figure");
        return nullptr;
    }
    return command;
}

// The command, started on this viewport.
Command* Running(VuiHandle handle, VuiHandle viewport, const char* call)
{
    Command* command = Idle(handle, call);
    // Beyond Idle, the command must be started, on this same viewport, and that viewport must
    // still exist.
    if (!command || !command->started || command->viewport != viewport || !FindViewport(viewport))
        return nullptr;
    return command;
}

bool ZoomWindow(Viewport& viewport, POINT a, POINT b)
{
    // A drag shorter than 2 pixels on either axis is no zoom window: (10,10) to (11,50) gives
    // false and the view stays.
    if (std::abs(long(a.x) - b.x) < 2 || std::abs(long(a.y) - b.y) < 2 || !viewport.ShownPage())
        return false;
    CViewMapping mapping = viewport.Mapping();
    double x0, y0, x1, y1, u0, v0, u1, v1;
    // Each corner goes from device pixels through the mapping into the page as shown; the box
    // those corners span becomes the new view.
    mapping.FromDevice(a.x, a.y, x0, y0);
    mapping.FromDevice(b.x, b.y, x1, y1);
    mapping.ToShown(x0, y0, u0, v0);
    mapping.ToShown(x1, y1, u1, v1);
    return Zoom(viewport, ViewOfShownBox(viewport, u0, v0, u1, v1, true));
}

} // namespace

extern "C" {

VuiHandle vui_new_cmd(VuiHandle kernelHandle, int kind)
{
    Record("vui_new_cmd", kernelHandle, kind);
    Kernel* kernel = FindKernel(kernelHandle);
    if (!kernel)
        return 0;
    auto command = std::make_unique<Command>();
    command->kernel = kernel;
    command->kind = kind;
    command->handle = NewObjectHandle(HandleKind::Command, command.get());
    // The handle is copied before command is moved into the map, since command is null after the
    // move.
    VuiHandle handle = command->handle;
    kernel->commands.emplace(handle, std::move(command));
    return handle;
}

int vui_free_cmd(VuiHandle handle)
{
    Record("vui_free_cmd", handle);
    Command* command = FindCommand(handle);
    if (!command || RefuseInCallback("vui_free_cmd"))
        return 0;
    FreeCommand(*command->kernel, handle);
    return 1;
}

int vui_start_view_cmd(VuiHandle handle, const POINT* press, VuiHandle viewport)
{
    Record("vui_start_view_cmd", handle, Ptr{press}, viewport);
    Command* command = Idle(handle, "vui_start_view_cmd");
    if (!command || !press || !FindViewport(viewport))
        return 0;
    // Any figure left from an earlier drag is removed before the command starts again.
    Erase(*command);
    command->started = true;
    command->viewport = viewport;
    command->press = *press;
    return 1;
}

int vui_start_edit_cmd(VuiHandle handle, VuiHandle viewport, int kind)
{
    Record("vui_start_edit_cmd", handle, viewport, kind);
    Command* command = Idle(handle, "vui_start_edit_cmd");
    if (!command || !FindViewport(viewport))
        return 0;
    Erase(*command);
    command->started = true;
    command->viewport = viewport;
    command->kind = kind;
    command->press = {LONG(0x80000000), LONG(0x80000000)}; // anchored by the first move
    return 1;
}

int vui_text_character(VuiHandle handle, VuiHandle viewport, int character)
{
    Record("vui_text_character", handle, viewport, character);
    return 0; // no command of this kernel takes text
}

int vui_rectangle_move(VuiHandle handle, POINT point, VuiHandle viewport, int flag)
{
    Record("vui_rectangle_move", handle, point, viewport, flag);
    Command* command = Running(handle, viewport, "vui_rectangle_move");
    if (!command)
        return 0;
    // The sentinel set by vui_start_edit_cmd: the first move only anchors the rectangle and draws
    // nothing; later moves draw from that anchor.
    if (command->press.x == LONG(0x80000000))
    {
        command->press = point;
        return 0;
    }
    Show(*command, VUI_DISPLAY_RECT, command->press, point);
    return 1;
}

int vui_cancel_cmd(VuiHandle handle)
{
    Record("vui_cancel_cmd", handle);
    Command* command = Idle(handle, "vui_cancel_cmd");
    if (!command)
        return 0;
    Erase(*command);
    command->started = false;
    return 1;
}

int vui_zoompan_move(VuiHandle handle, POINT point, VuiHandle viewport, int plain)
{
    Record("vui_zoompan_move", handle, point, viewport, plain);
    Command* command = Running(handle, viewport, "vui_zoompan_move");
    if (!command)
        return 0;
    // The figure runs from the press point to the pointer, as a dashed rectangle for a zoom window
    // or a line for a pan.
    Show(*command, plain ? VUI_DISPLAY_DASHED_RECT : VUI_DISPLAY_LINE, command->press, point);
    return 1;
}

int vui_zoompan_redraw(VuiHandle handle, VuiHandle viewport)
{
    Record("vui_zoompan_redraw", handle, viewport);
    Command* command = Idle(handle, "vui_zoompan_redraw");
    // Only a command that is running or still shows a figure on this viewport is toggled: a shown
    // figure hides, a hidden one is drawn again.
    if (!command || command->viewport != viewport || (!command->started && !command->shown))
        return 0;
    Toggle(*command);
    return 1;
}

int vui_zoompan_end(VuiHandle handle, POINT point, VuiHandle viewport, int plain)
{
    Record("vui_zoompan_end", handle, point, viewport, plain);
    Command* command = Running(handle, viewport, "vui_zoompan_end");
    if (!command)
        return 0;
    // The figure goes and the drag ends before the checks below, so a refused end still leaves the
    // command stopped.
    Erase(*command);
    command->started = false;
    Viewport* view = FindViewport(viewport);
    // view is not null here, because Running has already found this viewport.
    if (!view->ShownPage() || RefuseWhileBusy("vui_zoompan_end", view))
        return 0;
    if (plain)
        return ZoomWindow(*view, command->press, point);
    // The page follows the pointer.
    double scale = view->view.scale;
    // Device y grows downward, so the y difference is taken the other way round: at scale 2, press
    // (100,100) and point (120,90) give PanBy(-10, -5).
    return PanBy(*view, (command->press.x - point.x) / scale, (point.y - command->press.y) / scale, true);
}

} // extern "C"
