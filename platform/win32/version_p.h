#pragma once

// Version information: the section of a module's file that holds it, and
// the block that GetFileVersionInfoA hands out.

#include "windef.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace win32version
{

inline constexpr char kSectionName[] = "keplan_version";
inline constexpr size_t kMaxTextBytes = 64u << 10;
inline constexpr size_t kMaxEntries = 1024;

// Reads count bytes at offset of the file; false past its end.
using ReadAt = std::function<bool(uint64_t offset, void* out, size_t count)>;

enum class SectionResult
{
    Found,
    NotElf,    // not a 64-bit little-endian ELF file, or a damaged one
    NoSection, // an ELF file without version information
};

// The version text of an ELF file of the given size, up to its first NUL.
SectionResult FindVersionText(uint64_t fileSize, const ReadAt& read, std::string& text);

// The block for the text; false when a line is not "\path=value", or a
// translation is not pairs of four hexadecimal digits.
bool BuildBlock(const std::string& text, std::vector<BYTE>& block);

} // namespace win32version
