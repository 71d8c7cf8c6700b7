#pragma once

// The texts of the control's markup dialogs in the control's string table.

#include <windows.h>

#include <string>

inline constexpr UINT IDS_HYPERLINK_PREFIX = 50000;
inline constexpr UINT IDS_UNTITLED_CHANGEMARK = 54635;
inline constexpr UINT IDS_CLOSE_NOTE = 54636;

// The string of the resource instance, the dialogs' and the view's strings
// added first.
std::string ControlDialogString(UINT id);
