#pragma once

// The file-name resolver: every name the input-driver host hands a format
// driver passes through ResolveFileName first, and so does every name the
// wrappers below open through the file layer.

#include <cstddef>

struct FsmFile;
struct FssStream;

// Resolves name in place; 0. A null name is refused (0, nothing done).
int ResolveFileName(char* name);

// Resolves a copy of the name, then opens it untranslated with fsm_open.
// Null when the file layer refuses it or the name is too long for a path.
FsmFile* OpenManagedFile(const char* name);

// Copies source into destination (size bytes) and resolves the copy; 1, or 0
// with destination empty when the name does not fit.
int CopyResolvedName(const char* source, char* destination, size_t size);

// Resolves a copy of the name, then fss_fopen with mode ("r", "r+", "w+").
FssStream* OpenResolvedStream(const char* name, const char* mode);

// _access on the name: 0 when allowed, else -1. A name too long for a path
// is refused (-1) rather than cut to another file's name.
int CheckFileAccess(const char* name, int mode);
