#pragma once

// Module references a thread holds for itself. Apart from <windows.h>, which
// does not include it: only the code that keeps a library loaded while one
// of its threads runs needs it.

#include "winbase.h"

// The module of a name or (FROM_ADDRESS) of an address in it, counted as
// one more load unless UNCHANGED_REFCOUNT is given; a pinned module is
// never unloaded.
#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004
BOOL WINAPI GetModuleHandleExA(DWORD flags, LPCSTR moduleName, HMODULE* module);

// Ends the calling thread, then frees the library: the thread runs no more
// code of the library after the call, so the last reference to a library
// can be given up from inside it. The thread's stack is unwound (its
// objects are destroyed) before the library goes. A thread that
// CreateThread did not start ends keeping its reference.
[[noreturn]] void WINAPI FreeLibraryAndExitThread(HMODULE module, DWORD exitCode);
