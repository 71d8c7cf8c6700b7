#pragma once

// The viewer window's texts: the string table entries it shows, and the
// caption of its message boxes.

#include <windows.h>

#include <string>

inline constexpr const char* kKernViewCaption = "KeplanX Control";
// Not in the string table.
inline constexpr const char* kCantDeleteActiveLayer = "Can't delete current layer.";
// Above the error map's text of an overlay image refused for its size.
inline constexpr const char* kImageNotShown = "An image of this drawing is not shown.";

// The layer dialogs' strings.
inline constexpr UINT IDS_DRAWING_LAYERS = 32782;
inline constexpr UINT IDS_SAVE_MARKUP_AS = 32825;
inline constexpr UINT IDS_VISIBLE_MARKUP_LAYERS = 32831;
inline constexpr UINT IDS_NO_LAYER_NAME = 54426;
inline constexpr UINT IDS_NOT_LAYER_OWNER = 54639;
inline constexpr UINT IDS_ACTIVE_LAYER_VISIBLE = 54640;
inline constexpr UINT IDS_UNTITLED_LAYER = 54648;
// Printing.
inline constexpr UINT IDS_PRINT_TOO_LARGE = 54645;

// The markup files' strings; the error map's table holds some of them.
inline constexpr UINT IDS_CANNOT_OPEN_FILE = 54014;
inline constexpr UINT IDS_CANNOT_OPEN_MARKUP = 54423;
inline constexpr UINT IDS_ALREADY_EDITING = 54429;
inline constexpr UINT IDS_MARKUP_LINE_ERROR = 54637;

// Puts the view's strings into a module's string table; a string the module
// already has keeps its text.
void AddKernViewStrings(HMODULE module);

// The string of the resource instance, the view's own strings and those of
// the error map added first.
std::string KernViewString(UINT id);
