/*
 * Supplies the viewer window's texts by string-table id. A table of default English strings is
 * added to the resource module's string table, with the kernel status strings, before every
 * lookup. A lookup therefore finds these texts whether or not the module's own resources hold
 * them.
 */
#include "kern_view_strings.h"

#include "KernView.h"
#include "kern.h"
#include "kernel_status_message.h"

#include <standin_resource.h>

namespace
{

const StandInString kStrings[] = {
    {IDS_ERROR_BUILDING_DOCUMENT, "Error Building Document!"},
    {IDS_ERROR_ATTACHING_DOCUMENT, "Error Attaching Doc to window!"},
    {IDS_DRAWING_LAYERS, "Drawing Layers"},
    {IDS_SAVE_MARKUP_AS, "Save Markup File As"},
    {IDS_VISIBLE_MARKUP_LAYERS, "Visible Markup Layers"},
    {IDS_NO_LAYER_NAME, "No layer name was specified."},
    {IDS_NOT_LAYER_OWNER, "You can only work with layers you own."},
    {IDS_ACTIVE_LAYER_VISIBLE, "You can't set the active layer to invisible."},
    {IDS_UNTITLED_LAYER, "Untitled"},
    {IDS_MARKUP_LINE_ERROR, "Markup file line error."},
    {IDS_PRINT_TOO_LARGE,
     "Print aborted:  The desired output is too large for the memory of the printer or computer."},
};

} // namespace

void AddKernViewStrings(HMODULE module)
{
    StandInAddStrings(module, kStrings);
    AddKernelStatusStrings(module);
}

std::string KernViewString(UINT id)
{
    HMODULE module = GetResourceInstance();
    // Adding happens on every call, before the load; a string the module already holds keeps its
    // text.
    AddKernViewStrings(module);
    char buffer[512];
    const int length = ::LoadStringA(module, id, buffer, sizeof buffer);
    // LoadStringA returns the length without the terminator, or 0 for a missing id, which gives an
    // empty string.
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}
