#pragma once

// The control's pop-up menus: one menu resource whose pop-ups are the view's
// menu and the tool bars' menus. Each user loads the resource, tracks its
// pop-up and destroys the resource again.

#include <windows.h>

inline constexpr UINT IDR_CONTROL_MENUS = 143;

// The pop-ups of the resource, by position.
inline constexpr int kViewPopupMenu = 0;         // "StdViewPopUp"
inline constexpr int kRasterModePopupMenu = 1;   // "RasterModePopupForToolbar"
inline constexpr int kMarkupFilePopupMenu = 2;   // "MarkupFilePopUp"
inline constexpr int kMarkupLayersPopupMenu = 3; // "MarkupLayersPopUp"

// Commands of the menus that the view's own identifiers do not name.
inline constexpr int ID_MARKUP_OPEN = 32823;
inline constexpr int ID_MARKUP_SAVE = 32824;
inline constexpr int ID_MARKUP_SAVE_AS = 32825;
inline constexpr int ID_MARKUP_CLOSE = 32826;
inline constexpr int ID_MARKUP_REVIEW = 32827;
inline constexpr int ID_MARKUP_NEW = 32828;

// Registers the resource with the module; a resource registered before
// keeps its items.
void AddControlMenus(HMODULE module);

// The resource of the module that holds the view's code, registered first;
// the caller destroys it. None when it cannot be loaded.
HMENU LoadControlMenus();
