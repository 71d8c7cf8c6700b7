/*
 * Builds the control's four popup menus in code, adds them to a module as one menu resource, and
 * loads that resource back as a menu handle. Each command item pairs a label, with any key hint
 * after a tab, with its command ID.
 */
#include "control_menus.h"

#include "KernView.h"
#include "kern.h"

#include <standin_resource.h>

namespace
{

using Item = StandInMenuItem;

// Items appear in this order; an ampersand marks the mnemonic letter. The visible markup layers
// command sits in both markup popups under the same ID.
std::vector<StandInMenuItem> Menus()
{
    return {
        Item::Popup("StdViewPopUp",
                    {Item::Command("P&an", ID_PAN_TOOL), Item::Separator(),
                     Item::Command("Zoom &Extent\t*", ID_ZOOM_EXTENTS),
                     Item::Command("Zoom &Width\t^", ID_ZOOM_WIDTH), Item::Command("Zoom &In\t+", ID_ZOOM_IN),
                     Item::Command("Zoom &Out\t-", ID_ZOOM_OUT), Item::Separator(),
                     Item::Command("&Previous Page\tPgUp", ID_PREVIOUS_PAGE),
                     Item::Command("&Next Page\tPgDn", ID_NEXT_PAGE)}),
        Item::Popup("RasterModePopupForToolbar",
                    {Item::Command("Sample Draw", ID_SAMPLE_DRAW), Item::Command("Full Draw", ID_FULL_DRAW),
                     Item::Command("Scale to Gray", ID_SCALE_TO_GRAY)}),
        Item::Popup("MarkupFilePopUp",
                    {Item::Command("New", ID_MARKUP_NEW), Item::Command("Open", ID_MARKUP_OPEN),
                     Item::Command("Save", ID_MARKUP_SAVE), Item::Command("Save As", ID_MARKUP_SAVE_AS),
                     Item::Command("Close", ID_MARKUP_CLOSE), Item::Separator(),
                     Item::Command("Review Markup", ID_MARKUP_REVIEW), Item::Separator(),
                     Item::Command("Visible Markup Layers", ID_VISIBLE_MARKUP_LAYERS)}),
        Item::Popup("MarkupLayersPopUp", {Item::Command("Visible Markup Layers", ID_VISIBLE_MARKUP_LAYERS),
                                          Item::Command("Editable Markup Layers", ID_EDIT_MARKUP_LAYERS)}),
    };
}

} // namespace

void AddControlMenus(HMODULE module)
{
    StandInAddMenu(module, MAKEINTRESOURCEA(IDR_CONTROL_MENUS), Menus());
}

// The resource is added on every call before LoadMenuA reads it under the same ID; LoadMenuA
// returns null if loading fails.
HMENU LoadControlMenus()
{
    HMODULE module = GetModuleInstance();
    AddControlMenus(module);
    return ::LoadMenuA(module, MAKEINTRESOURCEA(IDR_CONTROL_MENUS));
}
