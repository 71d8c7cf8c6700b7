#pragma once

// The viewer window's texts: the string table entries it shows, and the
// caption of its message boxes.

#include <windows.h>

#include <string>

inline constexpr const char* kKernViewCaption = "KeplanX Control";

// Puts the view's strings into a module's string table; a string the module
// already has keeps its text.
void AddKernViewStrings(HMODULE module);

// The string of the resource instance, the view's own strings added first.
std::string KernViewString(UINT id);
