#pragma once

// Conversion between 8-bit strings, in the system code page (windows-1252
// here) or in UTF-8 (CP_UTF8), and UTF-16. Wide strings are char16_t (the
// strings of COM); the landed WCHAR (wchar_t, one code point a unit) has
// overloads. Lengths, terminators and the default-character flag follow
// Windows; a result that does not fit the buffer gives 0 and
// ERROR_INSUFFICIENT_BUFFER and nothing is written past the buffer.
// Characters that windows-1252 lacks become the default character: there is
// no best-fit mapping. UTF-8 follows Windows too: each byte that does not
// start a valid sequence reads as U+FFFD (with MB_ERR_INVALID_CHARS the call
// fails with ERROR_NO_UNICODE_TRANSLATION), an unpaired surrogate writes as
// U+FFFD (WC_ERR_INVALID_CHARS fails likewise), and a default character may
// not be given.

#include "winbase.h"

#include <cstddef>

#define CP_ACP 0
#define CP_THREAD_ACP 3
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
#define MB_COMPOSITE 0x00000002
#define MB_USEGLYPHCHARS 0x00000004
#define MB_ERR_INVALID_CHARS 0x00000008

#define WC_DISCARDNS 0x00000010
#define WC_SEPCHARS 0x00000020
#define WC_DEFAULTCHAR 0x00000040
#define WC_ERR_INVALID_CHARS 0x00000080
#define WC_COMPOSITECHECK 0x00000200
#define WC_NO_BEST_FIT_CHARS 0x00000400

int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteCount,
                               char16_t* wideChar, int wideCharCount);
int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteCount,
                               WCHAR* wideChar, int wideCharCount);
// The size query with a null buffer.
int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteCount,
                               std::nullptr_t wideChar, int wideCharCount);

int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, const char16_t* wideChar, int wideCharCount,
                               LPSTR multiByte, int multiByteCount, LPCSTR defaultChar,
                               LPBOOL usedDefaultChar);
int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* wideChar, int wideCharCount,
                               LPSTR multiByte, int multiByteCount, LPCSTR defaultChar,
                               LPBOOL usedDefaultChar);
