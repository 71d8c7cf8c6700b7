/*
 * Builds dialog template records: a control item at its position in the template, and a modal,
 * centred frame in 8-point MS Sans Serif.
 */
#include "dialogs/kern_dialog.h"

StandInDialogItem DialogItem(const char* windowClass, const char* text, WORD id, DWORD style, short x,
                             short y, short cx, short cy)
{
    StandInDialogItem item;
    item.windowClass = windowClass;
    item.text = text;
    item.id = id;
    // Every control is shown without callers having to name WS_VISIBLE.
    item.style = style | WS_VISIBLE;
    item.x = x;
    item.y = y;
    item.cx = cx;
    item.cy = cy;
    return item;
}

StandInDialogTemplate ModalDialogTemplate(const char* caption, short cx, short cy,
                                          std::vector<StandInDialogItem> items)
{
    StandInDialogTemplate dialog;
    // DS_SETFONT is what makes the font name and size apply.
    dialog.style = DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
    dialog.cx = cx;
    dialog.cy = cy;
    dialog.caption = caption;
    dialog.fontName = "MS Sans Serif";
    dialog.pointSize = 8;
    dialog.items = std::move(items);
    return dialog;
}
