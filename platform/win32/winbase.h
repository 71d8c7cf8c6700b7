#pragma once

// Process services: the last error and its texts, the environment, search
// paths, libraries loaded by name, global atoms, threads, and the resources
// each module registers.
//
// Unlike windows and drawing, these calls may be made from any thread. The
// last error belongs to the calling thread.

#include "windef.h"
#include "winnt.h"

#ifndef WINAPI
#define WINAPI
#endif

struct HINSTANCE__;
typedef HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
struct HRSRC__;
typedef HRSRC__* HRSRC;
typedef HANDLE HGLOBAL;
typedef HANDLE HLOCAL;
typedef WORD ATOM;
typedef BOOL* LPBOOL;
typedef UINT* PUINT;
typedef ULONG_PTR SIZE_T;

// Function pointers from GetProcAddress are cast to their real type by the
// caller; a pointer to a function without parameters or result is the one
// type that casts to any other without a warning.
typedef void(WINAPI* FARPROC)();
typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID parameter);

struct SECURITY_ATTRIBUTES
{
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

struct FILETIME
{
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
typedef FILETIME* PFILETIME;
typedef FILETIME* LPFILETIME;

#define MAX_PATH 260
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)

// The last error.
DWORD WINAPI GetLastError();
void WINAPI SetLastError(DWORD errorCode);

// Trace text for a debugger: here it goes to the standard error stream as
// it stands (no line end added).
void WINAPI OutputDebugStringA(LPCSTR text);

// Critical-error boxes do not exist here: the mode is kept and returned.
#define SEM_FAILCRITICALERRORS 0x0001
#define SEM_NOGPFAULTERRORBOX 0x0002
#define SEM_NOALIGNMENTFAULTEXCEPT 0x0004
#define SEM_NOOPENFILEERRORBOX 0x8000
UINT WINAPI SetErrorMode(UINT mode);

// Texts of the system's error codes (FORMAT_MESSAGE_FROM_SYSTEM only). The
// text ends with "\r\n", as on Windows. With FORMAT_MESSAGE_ALLOCATE_BUFFER,
// buffer is an LPSTR* that receives a copy to be freed with LocalFree.
#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FF
DWORD WINAPI FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer,
                            DWORD size, void* arguments);
HLOCAL WINAPI LocalFree(HLOCAL memory);

// The environment of the process.
DWORD WINAPI GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size);
BOOL WINAPI SetEnvironmentVariableA(LPCSTR name, LPCSTR value);

// Files and directories. Paths reach the file system as the bytes given.
// SearchPathA without a path looks in the program's directory, then in
// each absolute directory of PATH (split at ';' and ':'); it never looks in
// the working directory.
DWORD WINAPI SearchPathA(LPCSTR path, LPCSTR fileName, LPCSTR extension, DWORD bufferLength, LPSTR buffer,
                         LPSTR* filePart);
// TMPDIR (when absolute), else /tmp, ending in '/'.
DWORD WINAPI GetTempPathA(DWORD bufferLength, LPSTR buffer);
DWORD WINAPI GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer);

// The login name of the user the process runs as (its effective user).
// size holds the buffer's length and receives the characters written with
// the terminator; a short buffer gives FALSE, ERROR_INSUFFICIENT_BUFFER and
// the length needed.
BOOL WINAPI GetUserNameA(LPSTR buffer, LPDWORD size);

// Initialisation files: sections and keys in any case, ';' comments at the
// start of a line, LF or CRLF, values trimmed of blanks and of enclosing
// quotes. A missing section, key or file gives the default (its trailing
// blanks cut); so does a file of more than 1 MiB, with a line of more than
// 4 KiB or with a NUL byte. The file name needs a directory. A null key
// lists the keys of the section (a null section the sections), each
// terminated, with a final empty one. The copy is cut to the buffer and
// always terminated.
DWORD WINAPI GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                                      LPCSTR fileName);
// Blanks, a sign and decimal digits, up to the first other character; the
// default when the key is missing or its value empty.
UINT WINAPI GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName);

// Libraries. "name.dll" and "name.ocx" stand for the shared library
// "libname.so" (the name in lower case). A name with a directory loads from
// that directory; a bare name is taken from the libraries already loaded,
// else from the program's directory, else from the absolute directories of
// PATH as it is at the call. A module handle is the address at which the
// module is loaded.
#define DONT_RESOLVE_DLL_REFERENCES 0x00000001
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008
HMODULE WINAPI LoadLibraryA(LPCSTR fileName);
HMODULE WINAPI LoadLibraryExA(LPCSTR fileName, HANDLE file, DWORD flags);
BOOL WINAPI FreeLibrary(HMODULE module);
FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName);
DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
BOOL WINAPI DisableThreadLibraryCalls(HMODULE module);

// Global atoms: one table per process, names compared in any case and up
// to 4096 characters long, each counted.
ATOM WINAPI GlobalAddAtomA(LPCSTR name);
ATOM WINAPI GlobalDeleteAtom(ATOM atom);
UINT WINAPI GlobalGetAtomNameA(ATOM atom, LPSTR buffer, int size);

// Threads. Priorities are kept per thread but change nothing.
#define CREATE_SUSPENDED 0x00000004
#define INFINITE 0xFFFFFFFF
#define WAIT_OBJECT_0 0x00000000L
#define WAIT_ABANDONED 0x00000080L
#define WAIT_TIMEOUT 258L
#define WAIT_FAILED ((DWORD)0xFFFFFFFF)
#define THREAD_PRIORITY_LOWEST THREAD_BASE_PRIORITY_MIN
#define THREAD_PRIORITY_BELOW_NORMAL (THREAD_PRIORITY_LOWEST + 1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_HIGHEST THREAD_BASE_PRIORITY_MAX
#define THREAD_PRIORITY_ABOVE_NORMAL (THREAD_PRIORITY_HIGHEST - 1)
#define THREAD_PRIORITY_ERROR_RETURN (MAXLONG)
#define THREAD_PRIORITY_TIME_CRITICAL THREAD_BASE_PRIORITY_LOWRT
#define THREAD_PRIORITY_IDLE THREAD_BASE_PRIORITY_IDLE
HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                           LPVOID parameter, DWORD flags, LPDWORD threadId);
DWORD WINAPI ResumeThread(HANDLE thread);
HANDLE WINAPI GetCurrentThread();
DWORD WINAPI GetCurrentThreadId();
BOOL WINAPI SetThreadPriority(HANDLE thread, int priority);
int WINAPI GetThreadPriority(HANDLE thread);
DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// Closing the handle of a running thread lets it run on to its end.
BOOL WINAPI CloseHandle(HANDLE handle);

// Resources that modules registered (standin_resource.h), by type and name;
// the data stays valid while the module is loaded.
HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource);
LPVOID WINAPI LockResource(HGLOBAL data);
DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource);
BOOL WINAPI FreeResource(HGLOBAL data);

#define FormatMessage FormatMessageA
#define GetEnvironmentVariable GetEnvironmentVariableA
#define SetEnvironmentVariable SetEnvironmentVariableA
#define SearchPath SearchPathA
#define GetTempPath GetTempPathA
#define GetCurrentDirectory GetCurrentDirectoryA
#define GetUserName GetUserNameA
#define GetPrivateProfileString GetPrivateProfileStringA
#define GetPrivateProfileInt GetPrivateProfileIntA
#define LoadLibrary LoadLibraryA
#define LoadLibraryEx LoadLibraryExA
#define GetModuleFileName GetModuleFileNameA
#define GlobalAddAtom GlobalAddAtomA
#define GlobalGetAtomName GlobalGetAtomNameA
#define FindResource FindResourceA
