#pragma once

// The registry: HKEY_CLASSES_ROOT and HKEY_CURRENT_USER, each kept in one
// file of its own (standin_process.h says where). Key and value names are
// compared in any case and kept as written; a key name may hold any
// character but '\', which separates the levels of a path.
//
// The changes of a process are kept and written together, as one change set:
// at RegFlushKey, at RegCloseKey of HKEY_CLASSES_ROOT or HKEY_CURRENT_USER,
// and at the latest when the process ends. Writing takes a lock on the
// file, reads it again, makes the process's changes over what it holds, and
// writes it anew to a file renamed into place, so that readers never see a
// torn file or half a change set and changes of other processes are not
// lost. A damaged file is left as it is: calls on its keys fail with
// ERROR_BADDB.

#include "winbase.h"
#include "winerror.h"
#include "winnt.h"

struct HKEY__;
typedef HKEY__* HKEY;
typedef HKEY* PHKEY;
typedef DWORD REGSAM;
typedef LONG LSTATUS;

#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))

// Creates each missing level of the path; the class is ignored.
LSTATUS WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options,
                               REGSAM desired, const SECURITY_ATTRIBUTES* security, PHKEY result,
                               LPDWORD disposition);
LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result);
LSTATUS WINAPI RegCloseKey(HKEY key);
// Writes the changes waiting for the key's file.
LSTATUS WINAPI RegFlushKey(HKEY key);
// A null or empty value name is the key's default value. Strings are
// stored with one terminator; when data and terminator do not fit the
// buffer the answer is ERROR_MORE_DATA with the size needed.
LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                LPDWORD dataSize);
LSTATUS WINAPI RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                              DWORD dataSize);
LSTATUS WINAPI RegDeleteValueA(HKEY key, LPCSTR valueName);
// Fails with ERROR_ACCESS_DENIED while the key has subkeys.
LSTATUS WINAPI RegDeleteKeyA(HKEY key, LPCSTR subKey);
LSTATUS WINAPI RegQueryInfoKeyA(HKEY key, LPSTR keyClass, LPDWORD classSize, LPDWORD reserved,
                                LPDWORD subKeys, LPDWORD maxSubKeyLength, LPDWORD maxClassLength,
                                LPDWORD values, LPDWORD maxValueNameLength, LPDWORD maxValueLength,
                                LPDWORD securityDescriptorSize, PFILETIME lastWriteTime);
// Subkeys in the order of their names, compared in any case.
LSTATUS WINAPI RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved,
                             LPSTR keyClass, LPDWORD classSize, PFILETIME lastWriteTime);

#define RegCreateKeyEx RegCreateKeyExA
#define RegOpenKeyEx RegOpenKeyExA
#define RegQueryValueEx RegQueryValueExA
#define RegSetValueEx RegSetValueExA
#define RegDeleteValue RegDeleteValueA
#define RegDeleteKey RegDeleteKeyA
#define RegQueryInfoKey RegQueryInfoKeyA
#define RegEnumKeyEx RegEnumKeyExA
