#pragma once

// Temporary file names for the rasters the driver writes out: the
// temporary directory, and a name in it that no file has yet.

#include <cstddef>

namespace dwf
{

// The variable's value, or null when it is unset or longer than 1024 bytes.
// The result points into one buffer that the next call overwrites.
const char* GetEnvString(const char* name);
// 1 with the directory (ending in a separator) in buffer, 0 and an empty buffer without one.
int GetTempDirectory(size_t size, char* buffer);
// directory + random lowercase hexadecimal + "." + extension, naming no existing file.
void MakeUniqueFileName(char* out, const char* directory, const char* extension);
// 1 with a unique path in the temporary directory, 0 without a directory.
int MakeTempFilePath(size_t size, const char* extension, char* out);

} // namespace dwf
