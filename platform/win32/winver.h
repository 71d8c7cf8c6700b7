#pragma once

// File versions, read from the named file without loading it. A module
// states its version with STANDIN_VERSION_INFO (standin_resource.h).

#include "winbase.h"

DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR fileName, LPDWORD handle);
BOOL WINAPI GetFileVersionInfoA(LPCSTR fileName, DWORD handle, DWORD size, LPVOID data);
// "\VarFileInfo\Translation" gives the pairs of language and code page as
// WORDs; "\StringFileInfo\llllcccc\Name" gives a string, with its length
// in characters including the terminator.
BOOL WINAPI VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, PUINT length);

#define GetFileVersionInfoSize GetFileVersionInfoSizeA
#define GetFileVersionInfo GetFileVersionInfoA
#define VerQueryValue VerQueryValueA
