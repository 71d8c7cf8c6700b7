#pragma once

// Helpers shared by the process services.

#include "winbase.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace win32kernel
{

// The environment. Every reader and writer of it here takes one lock, so
// that a variable set on one thread is never read half-written on another.
std::optional<std::string> GetEnv(const char* name);

// The program's file and directory (ending in '/').
std::string ProgramPath();
std::string ProgramDirectory();

// The absolute directories of a list split at ';' and ':', each ending in
// '/'; empty and relative entries (the working directory) are left out.
std::vector<std::string> AbsoluteDirectories(const std::string& list);
// The directories a bare name is sought in: the program's directory, then
// those of PATH as it is now.
std::vector<std::string> StandardSearchDirectories();

bool IsFile(const std::string& path); // exists and is no directory
// Reads count bytes at offset of an open file; false at its end or on an
// error.
bool ReadFileAt(int fd, uint64_t offset, void* out, size_t count);

// Copies text and its terminator into a caller's buffer as most Windows
// calls do: the length without the terminator when it fits, else the size
// needed with the terminator, and the buffer is left as it was.
DWORD CopyOrMeasure(const std::string& text, LPSTR buffer, DWORD size);
// Copies as much as fits, always terminated; the number of characters
// copied.
DWORD CopyCut(const std::string& text, LPSTR buffer, DWORD size);

std::string Lower(std::string text);
bool EqualNoCase(const std::string& a, const std::string& b);

// The key a resource or module name is kept under: "#n" for a number
// (MAKEINTRESOURCE(n) or the string "#n"), else the name in upper case.
std::string ResourceKey(LPCSTR name);

// The file a library name stands for: "name.dll", "name.ocx" and "name"
// are "libname.so"; other names are file names of this system already.
std::string LibraryFileName(const std::string& name);

// The main program's module handle.
HMODULE MainModule();
// Drops what a module registered once it is no longer loaded.
void ForgetModuleResources(HMODULE module);

} // namespace win32kernel
