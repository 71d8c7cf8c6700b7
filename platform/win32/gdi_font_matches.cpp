// The kept answers of fontconfig and the state they were true in.

#include "gdi_font_matches_p.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string_view>

namespace gdi
{

namespace
{

// The first line of every kept file. Parse refuses text that does not start with exactly these
// bytes followed by a newline or the end of the text.
constexpr std::string_view kHeader = "keplan font matches 1";
// A kept file larger than this is not one this code wrote.
constexpr size_t kMaxTextBytes = 1u << 20;

// Writes a space and then the field. Each control byte, space, DEL, byte above ASCII and '%'
// becomes '%' plus two lowercase hex digits, so a field never holds the separator or a newline; "a
// b%" becomes " a%20b%25". SplitFields undoes this.
void AppendField(std::string& out, std::string_view field)
{
    out += ' ';
    for (char c : field)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F || c == '%')
        {
            // Room for '%', two hex digits and the terminating zero.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02x", byte);
            out += escaped;
        }
        else
            out += c;
    }
}

// Only lowercase digits count, to match the "%02x" that AppendField writes, so "%4A" is a broken
// escape.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The fields of a line, unescaped; false when an escape is broken or a
// field is empty.
bool SplitFields(std::string_view line, std::vector<std::string>& fields)
{
    // Each field starts after a single space. An empty line, a leading or trailing space, or two
    // spaces in a row give an empty field and fail. The loop runs while at <= size so that the
    // last field, which ends at the line's end rather than at a space, is read too.
    fields.clear();
    size_t at = 0;
    while (at <= line.size())
    {
        const size_t end = std::min(line.find(' ', at), line.size());
        if (end == at)
            return false;
        std::string field;
        for (size_t i = at; i < end; ++i)
        {
            if (line[i] != '%')
            {
                field += line[i];
                continue;
            }
            // Both hex digits must lie inside this field, so a "%2" that ends a field fails
            // instead of reading past the field.
            const int high = i + 2 < end ? HexValue(line[i + 1]) : -1;
            const int low = i + 2 < end ? HexValue(line[i + 2]) : -1;
            if (high < 0 || low < 0)
                return false;
            field += char(high * 16 + low);
            i += 2;
        }
        fields.push_back(std::move(field));
        // Past the space. After the last field this is size + 1, which ends the loop.
        at = end + 1;
    }
    return true;
}

bool ReadInt(const std::string& text, int& value)
{
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // The whole text must be the number, so "" and "12x" fail, as does a leading '+' or any
    // out-of-range value.
    return error == std::errc() && stop == end;
}

std::string SettingValue(const std::string& name)
{
    // An unset variable ("-") is kept apart from one set to empty ("=").
    const char* value = std::getenv(name.c_str());
    if (value == nullptr)
        return "-";
    // Appended: GCC 12 at -O3 warns falsely (-Wrestrict) on "=" + value.
    std::string noted = "=";
    noted += value;
    return noted;
}

} // namespace

std::string CKeptFontMatches::SourceState(const std::string& path)
{
    struct stat info;
    // A path that cannot be stat'ed keeps "-", so a file that later appears there changes the
    // state.
    if (stat(path.c_str(), &info) != 0)
        return "-";
    char state[160];
    // Device, inode, mode and size in hex, then the modification time in seconds and nanoseconds.
    // Any change to these makes StillTrue fail.
    std::snprintf(state, sizeof state, "%llx.%llx.%llx.%llx.%lld.%ld", (unsigned long long)info.st_dev,
                  (unsigned long long)info.st_ino, (unsigned long long)info.st_mode, (unsigned long long)info.st_size,
                  (long long)info.st_mtim.tv_sec, (long)info.st_mtim.tv_nsec);
    return state;
}

bool CKeptFontMatches::Parse(std::string_view text)
{
    // Cleared first, so every false return leaves nothing kept.
    Clear();
    // The header alone, with no newline after it, reads as a file with no items.
    if (text.size() > kMaxTextBytes || text.substr(0, kHeader.size()) != kHeader ||
        (text.size() > kHeader.size() && text[kHeader.size()] != '\n'))
        return false;
    std::vector<std::string> fields;
    for (size_t at = std::min(text.size(), kHeader.size() + 1); at < text.size();)
    {
        const size_t end = text.find('\n', at);
        // Every item line, the last one included, must end in a newline.
        if (end == std::string_view::npos)
        {
            Clear();
            return false; // cut short
        }
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        KeptFontMatch match;
        // Each line must be exactly one of the three kinds. A repeated setting name, source path
        // or request fails emplace and rejects the whole file. The three numbers go into the local
        // match before the emplace uses them, since && evaluates left to right. A file of "-" is
        // kept as empty.
        const bool read =
            SplitFields(line, fields) &&
            ((fields.size() == 3 && fields[0] == "setting" && m_settings.emplace(fields[1], fields[2]).second) ||
             (fields.size() == 3 && fields[0] == "source" && m_sources.emplace(fields[1], fields[2]).second) ||
             (fields.size() == 6 && fields[0] == "match" && ReadInt(fields[3], match.index) &&
              ReadInt(fields[4], match.weight) && ReadInt(fields[5], match.slant) &&
              m_matches.emplace(fields[1], KeptFontMatch{fields[2] == "-" ? "" : fields[2], match.index,
                                                         match.weight, match.slant})
                  .second));
        if (!read)
        {
            Clear();
            return false;
        }
    }
    return true;
}

// Maps iterate in key order, so equal contents always give the same text, and Parse of that text
// restores them.
std::string CKeptFontMatches::Text() const
{
    std::string text(kHeader);
    text += '\n';
    for (const auto& [name, value] : m_settings)
    {
        text += "setting";
        AppendField(text, name);
        AppendField(text, value);
        text += '\n';
    }
    for (const auto& [path, state] : m_sources)
    {
        text += "source";
        AppendField(text, path);
        AppendField(text, state);
        text += '\n';
    }
    for (const auto& [request, match] : m_matches)
    {
        text += "match";
        AppendField(text, request);
        // An empty file is written as "-" because SplitFields refuses empty fields.
        AppendField(text, match.file.empty() ? "-" : match.file);
        for (int number : {match.index, match.weight, match.slant})
            AppendField(text, std::to_string(number));
        text += '\n';
    }
    return text;
}

bool CKeptFontMatches::StillTrue() const
{
    // With no source noted nothing is trusted, so a state never noted, or noted with only empty
    // paths, is never still true.
    if (m_sources.empty())
        return false;
    for (const auto& [name, value] : m_settings)
        if (SettingValue(name) != value)
            return false;
    for (const auto& [path, state] : m_sources)
        if (SourceState(path) != state)
            return false;
    return true;
}

// Replaces earlier notes but leaves kept matches alone. Empty names and paths are skipped because
// a line with an empty field could not be read back. A name given twice is noted once.
void CKeptFontMatches::NoteState(const std::vector<std::string>& settings, const std::vector<std::string>& sources)
{
    m_settings.clear();
    m_sources.clear();
    for (const std::string& name : settings)
        if (!name.empty())
            m_settings[name] = SettingValue(name);
    for (const std::string& path : sources)
        if (!path.empty())
            m_sources[path] = SourceState(path);
}

// The pointer points into the map and stays valid until Clear or Parse empties it. A later Keep of
// the same request changes the value it points at.
const KeptFontMatch* CKeptFontMatches::Find(const std::string& request) const
{
    const auto found = m_matches.find(request);
    return found != m_matches.end() ? &found->second : nullptr;
}

void CKeptFontMatches::Keep(const std::string& request, const KeptFontMatch& match)
{
    // An empty request is not kept, because Text would write an empty field that Parse refuses.
    // Keeping the same request again replaces its answer.
    if (!request.empty())
        m_matches[request] = match;
}

void CKeptFontMatches::Clear()
{
    m_settings.clear();
    m_sources.clear();
    m_matches.clear();
}

} // namespace gdi
