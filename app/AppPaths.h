#pragma once

// Paths as the program shows and keeps them. Paths separate at '/' (and at
// '\', as names written on Windows do).

#include <afx.h>

// The working directory, ending in '/'; empty when it cannot be read.
CString CurrentDirectory();
// A relative path taken from the working directory.
CString AbsolutePath(const CString& path);
// The part after the last separator.
CString FileTitle(const CString& path);
// The part up to and including the last separator; empty for none.
CString DirectoryOf(const CString& path);
// The file title without its extension.
CString BaseName(const CString& path);
// The directory with a separator at its end.
CString WithSeparator(const CString& directory);
