#pragma once

// Initialisation files as GetPrivateProfileStringA reads them.

#include <optional>
#include <string>
#include <vector>

namespace win32profile
{

// Larger files, longer lines and NUL bytes make a file unreadable: every
// lookup then gives its default.
inline constexpr size_t kMaxFileBytes = 1u << 20;
inline constexpr size_t kMaxLineBytes = 4096;

struct Entry
{
    std::string key;
    std::optional<std::string> value; // none for a line without '='
};

struct Section
{
    std::string name;
    std::vector<Entry> entries;
};

struct Profile
{
    std::vector<Section> sections;

    // The first section and key of that name in any case.
    const Section* FindSection(const std::string& name) const;
    static const Entry* FindEntry(const Section& section, const std::string& key);
};

// Sections in brackets, "key=value" lines, ';' comments at the start of a
// line, LF or CRLF; names and values trimmed of blanks, and a value's
// enclosing quotes removed. False for a file past the limits.
bool ParseProfile(const std::string& text, Profile& profile);

// The integer a value holds: blanks, a sign and decimal digits, up to the
// first other character (none: 0).
unsigned ProfileInteger(const std::string& value);

} // namespace win32profile
