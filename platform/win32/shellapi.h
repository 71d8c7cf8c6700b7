#pragma once

// The shell. There is no desktop here to hand a file to: ShellExecuteA
// starts nothing, records the request (standin_process.h) and answers
// SE_ERR_NOASSOC.

#include "winuser.h"

#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31

HINSTANCE WINAPI ShellExecuteA(HWND owner, LPCSTR operation, LPCSTR file, LPCSTR parameters,
                               LPCSTR directory, INT showCommand);

#define ShellExecute ShellExecuteA
