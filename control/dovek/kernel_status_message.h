#pragma once

// The one error map of the viewer: a kernel status, as the kernel's document,
// page and driver calls report it, turned into the text the view shows.

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

// A status is a category with two codes: the load code details category 6
// ("File load error"), the markup code category 10 ("Redline error"). The
// file name (null counts as empty), whose bytes are UTF-8, goes into the
// texts of load codes 6 and 7 in the system code page.
// Category 0 gives an empty text. The texts come from the string table of
// the module this code is linked into.
void KernelStatusMessage(std::string& text, int32_t category, int32_t markupCode, int32_t loadCode,
                         const char* fileName);

// Puts the texts of the error map into a module's string table. A string
// the module already has keeps its text, so a control that registers its own
// table first owns the wording. The error map adds them under its own module
// before it first loads one.
void AddKernelStatusStrings(HMODULE module);

// A table string filled as sprintf would fill it with one argument, without
// handing it to printf (a table the control supplies may hold any '%'):
// "%s" takes the text, "%d" the number, "%%" gives '%'; anything else stays
// as it stands.
std::string FillTableString(std::string_view format, std::string_view text, int32_t number = 0);
