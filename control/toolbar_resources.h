#pragma once

// What the control's two tool bars load from its module: their button
// pictures, a strip of one picture per image index, and the tool tips, the
// string of each button's command.

#include <windows.h>

// The top bar's pictures: 28 of 20 by 18.
inline constexpr UINT IDB_CONTROL_TOOLBAR = 218;
inline constexpr int kControlToolBarImages = 28;
inline constexpr int kControlToolBarImageWidth = 20;
// The markup bar's pictures: 12 of 19 by 18.
inline constexpr UINT IDB_MARKUP_TOOLBAR = 262;
inline constexpr int kMarkupToolBarImages = 12;
inline constexpr int kMarkupToolBarImageWidth = 19;
inline constexpr int kToolBarImageHeight = 18;

// Registers the pictures and the tool tips with the module; what was
// registered before keeps its data.
void AddToolBarResources(HMODULE module);
