/*
 * Each lookup first adds the three dialog texts to the resource instance, then reads the requested
 * string through the view's lookup.
 */
#include "control_dialog_strings.h"

#include "kern.h"
#include "view/kern_view_strings.h"

#include <standin_resource.h>

namespace
{

const StandInString kStrings[] = {
    {IDS_HYPERLINK_PREFIX, "http://"},
    {IDS_UNTITLED_CHANGEMARK, "<Untitled Changemark>"},
    {IDS_CLOSE_NOTE, "Close"},
};

} // namespace

std::string ControlDialogString(UINT id)
{
    StandInAddStrings(GetResourceInstance(), kStrings);
    return KernViewString(id);
}
