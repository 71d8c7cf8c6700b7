// GetPrivateProfileStringA and GetPrivateProfileIntA.
//
// The file is read afresh at each call: the files are small and may be
// changed by hand while the program runs.

#include "kernel_p.h"
#include "profile_p.h"
#include "standin_names.h"
#include "winbase.h"
#include "winerror.h"

#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

namespace win32profile
{

namespace
{

// Only spaces and tabs count as blanks, and only at the two ends: " a b\t" becomes "a b", and an
// all-blank line becomes empty.
std::string Trim(const std::string& text)
{
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos)
    {
        return std::string();
    }
    size_t end = text.find_last_not_of(" \t");
    return text.substr(start, end - start + 1);
}

// Drops one pair of matching quotes of the same kind: "'v'" gives "v", but "'v\"" and a lone quote
// stay as they are.
std::string Unquote(const std::string& value)
{
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
    {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

} // namespace

// The first section whose name matches without regard to case answers, so a later section
// repeating a name is never found.
const Section* Profile::FindSection(const std::string& name) const
{
    for (const Section& section : sections)
    {
        if (win32kernel::EqualNoCase(section.name, name))
        {
            return &section;
        }
    }
    return nullptr;
}

// As with sections, the first key matching without regard to case wins within the one section.
const Entry* Profile::FindEntry(const Section& section, const std::string& key)
{
    for (const Entry& entry : section.entries)
    {
        if (win32kernel::EqualNoCase(entry.key, key))
        {
            return &entry;
        }
    }
    return nullptr;
}

// False for text over kMaxFileBytes, text holding a NUL, or any line over kMaxLineBytes; the
// caller then drops whatever was parsed so far.
bool ParseProfile(const std::string& text, Profile& profile)
{
    if (text.size() > kMaxFileBytes || text.find('\0') != std::string::npos)
    {
        return false;
    }
    Section* current = nullptr;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
        {
            end = text.size();
        }
        // The limit is checked before a trailing '\r' is stripped, so the '\r' of a CRLF line
        // counts towards it.
        if (end - start > kMaxLineBytes)
        {
            return false;
        }
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
        {
            line.pop_back();
        }
        line = Trim(line);
        // A comment is a line whose first character after trimming is ';'.
        if (line.empty() || line[0] == ';')
        {
            continue;
        }
        if (line[0] == '[')
        {
            // A header without ']' takes the rest of its line as its name; "[abc]" has close 4, so
            // substr(1, 3) gives "abc".
            size_t close = line.find(']');
            profile.sections.push_back({Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1)), {}});
            // The pointer is taken again after each push_back, so a reallocation of sections never
            // leaves it pointing at a moved section.
            current = &profile.sections.back();
            continue;
        }
        if (current == nullptr)
        {
            continue; // lines before the first section belong to none
        }
        size_t equals = line.find('=');
        if (equals == std::string::npos)
        {
            // A line without '=' is a key with no value: it is listed among the keys, but reading
            // it gives the default.
            current->entries.push_back({line, std::nullopt});
        }
        else
        {
            // "key = 'v' " is stored as key "key" with value "v"; quotes are removed only after
            // trimming.
            current->entries.push_back({Trim(line.substr(0, equals)), Unquote(Trim(line.substr(equals + 1)))});
        }
    }
    return true;
}

unsigned ProfileInteger(const std::string& value)
{
    size_t i = value.find_first_not_of(" \t");
    if (i == std::string::npos)
    {
        return 0;
    }
    bool negative = false;
    if (value[i] == '-' || value[i] == '+')
    {
        negative = value[i] == '-';
        ++i;
    }
    unsigned number = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
    {
        // Digits are read until the first non-digit, so "12abc" gives 12; unsigned arithmetic
        // wraps modulo 2^32 on overflow.
        number = number * 10u + static_cast<unsigned>(value[i] - '0');
    }
    // A minus sign wraps as well: "-5" gives 4294967291, the same bits as the signed value.
    return negative ? 0u - number : number;
}

} // namespace win32profile

using namespace win32profile;

namespace
{

// The file's profile; none (with the last error set) when it is missing or
// past the limits. A name without a directory would be sought in the
// Windows directory, which does not exist here.
std::optional<Profile> ReadProfile(LPCSTR fileName)
{
    // Any name holding a slash passes, relative ones included.
    if (fileName == nullptr || std::strchr(fileName, '/') == nullptr)
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return std::nullopt;
    }
    std::ifstream in(StandInNameToFileSystem(fileName), std::ios::binary);
    if (!in)
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return std::nullopt;
    }
    std::string text;
    char chunk[4096];
    // The last short read fails yet has a nonzero gcount, so its bytes are still appended; reading
    // stops once the limit is passed, leaving ParseProfile to reject the text.
    while (in.read(chunk, sizeof(chunk)) || in.gcount() > 0)
    {
        text.append(chunk, static_cast<size_t>(in.gcount()));
        if (text.size() > kMaxFileBytes)
        {
            break;
        }
    }
    Profile profile;
    if (!ParseProfile(text, profile))
    {
        SetLastError(ERROR_INVALID_DATA);
        return std::nullopt;
    }
    SetLastError(ERROR_SUCCESS);
    return profile;
}

// Names, each terminated, and a final terminator; cut as Windows cuts
// them, ending in two terminators.
DWORD CopyList(const std::vector<std::string>& names, LPSTR buffer, DWORD size)
{
    // Fewer than two bytes cannot hold the double terminator: a size of 1 gets one terminator, and
    // 0 is returned.
    if (size < 2)
    {
        if (size == 1)
        {
            buffer[0] = '\0';
        }
        return 0;
    }
    std::string list;
    for (const std::string& name : names)
    {
        list += name;
        list += '\0';
    }
    // For "a" and "bc", list is "a\0bc\0" (5 bytes), so it fits when size is 6 or more, and 5 is
    // returned.
    if (list.size() + 1 <= size)
    {
        std::memcpy(buffer, list.data(), list.size());
        buffer[list.size()] = '\0';
        return static_cast<DWORD>(list.size());
    }
    // With size 5, "a\0b" is copied and followed by two terminators, and 3 is returned.
    std::memcpy(buffer, list.data(), size - 2);
    buffer[size - 2] = '\0';
    buffer[size - 1] = '\0';
    SetLastError(ERROR_MORE_DATA);
    return size - 2;
}

} // namespace

DWORD WINAPI GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                                      LPCSTR fileName)
{
    if (buffer == nullptr || size == 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::optional<Profile> profile = ReadProfile(fileName);
    // A null section lists the section names, and a null key lists that section's keys; a missing
    // file or section gives an empty list.
    if (section == nullptr || key == nullptr)
    {
        std::vector<std::string> names;
        if (profile && section == nullptr)
        {
            for (const Section& s : profile->sections)
            {
                names.push_back(s.name);
            }
        }
        else if (profile)
        {
            if (const Section* found = profile->FindSection(section))
            {
                for (const Entry& entry : found->entries)
                {
                    names.push_back(entry.key);
                }
            }
        }
        return CopyList(names, buffer, size);
    }
    std::string value;
    const Section* found = profile ? profile->FindSection(section) : nullptr;
    const Entry* entry = found != nullptr ? Profile::FindEntry(*found, key) : nullptr;
    // A key that has no '=' counts as absent here, so the default is used.
    if (entry != nullptr && entry->value)
    {
        value = *entry->value;
    }
    else
    {
        // Windows cuts the default's trailing blanks.
        value = defaultValue != nullptr ? defaultValue : "";
        // Only spaces are cut, not tabs; for an all-space default, find_last_not_of gives npos,
        // npos + 1 wraps to 0, and the whole string is erased.
        value.erase(value.find_last_not_of(' ') + 1);
    }
    DWORD copied = win32kernel::CopyCut(value, buffer, size);
    // A shorter copy means the value was cut; the count copied is returned either way.
    if (copied < value.size())
    {
        SetLastError(ERROR_MORE_DATA);
    }
    return copied;
}

UINT WINAPI GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName)
{
    // A null section or key gives the default without the file being read.
    if (section == nullptr || key == nullptr)
    {
        return static_cast<UINT>(defaultValue);
    }
    std::optional<Profile> profile = ReadProfile(fileName);
    const Section* found = profile ? profile->FindSection(section) : nullptr;
    const Entry* entry = found != nullptr ? Profile::FindEntry(*found, key) : nullptr;
    // "key=" with nothing after it gives the default rather than 0.
    if (entry == nullptr || !entry->value || entry->value->empty())
    {
        // A negative default comes back as the same bits unsigned: -1 gives 4294967295.
        return static_cast<UINT>(defaultValue);
    }
    return ProfileInteger(*entry->value);
}
