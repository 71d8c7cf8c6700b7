// The text of a registry file: reading it strictly and writing it in one
// canonical form.

#include "registry_p.h"

#include <cctype>
#include <cstdio>
#include <map>

namespace win32registry
{

namespace
{

// The exact first line that WriteHive always writes and that ParseHive requires, compared after a
// trailing carriage return has been dropped.
const char kHeader[] = "keplan registry 1";

// Gives the value of one hexadecimal digit in either case, or -1 for any other character, which
// Quoted treats as a damaged escape.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
    {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f')
    {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F')
    {
        return c - 'A' + 10;
    }
    return -1;
}

// Quotes text so that Quoted reads it back byte for byte: a backslash or quote gets a backslash
// before it, and any byte below 0x20 or from 0x7F up becomes lower-case "\xhh", so byte 0x0A is
// written as \x0a.
void AppendQuoted(std::string& out, const std::string& text)
{
    out += '"';
    for (char c : text)
    {
        unsigned char byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"')
        {
            out += '\\';
            out += c;
        }
        else if (byte < 0x20 || byte >= 0x7F)
        {
            // Holds the four characters of "\xhh" and the terminating null.
            char escaped[5];
            std::snprintf(escaped, sizeof(escaped), "\\x%02x", byte);
            out += escaped;
        }
        else
        {
            out += c;
        }
    }
    out += '"';
}

// Reads the items of one line.
class LineReader
{
public:
    // Keeps a reference to the line, not a copy, so the line must outlive the reader.
    explicit LineReader(const std::string& line) : m_line(line) {}

    // ParseHive uses this to end a key line's names and to reject anything after a value's data.
    bool AtEnd() const { return m_pos == m_line.size(); }

    // A word of letters or digits after one blank (none at the start).
    bool Word(std::string& word)
    {
        // Fails unless the previous item is followed by exactly one space.
        if (!Blank())
        {
            return false;
        }
        size_t start = m_pos;
        while (m_pos < m_line.size() && std::isalnum(static_cast<unsigned char>(m_line[m_pos])))
        {
            ++m_pos;
        }
        // A word stops at the first character that is not a letter or digit, so an empty word
        // (such as a second space or a quote) is a failure.
        word = m_line.substr(start, m_pos - start);
        return !word.empty();
    }

    // On failure, text holds whatever was decoded before the failure, and the position is left
    // mid-line.
    bool Quoted(std::string& text, size_t limit)
    {
        if (!Blank() || m_pos >= m_line.size() || m_line[m_pos] != '"')
        {
            return false;
        }
        ++m_pos;
        text.clear();
        while (m_pos < m_line.size())
        {
            char c = m_line[m_pos++];
            if (c == '"')
            {
                return true;
            }
            if (c == '\\')
            {
                if (m_pos >= m_line.size())
                {
                    return false;
                }
                char e = m_line[m_pos++];
                if (e == 'x')
                {
                    // Both digits must exist before either is read, so "\x4" at the end of the
                    // line fails instead of reading past it.
                    if (m_pos + 2 > m_line.size())
                    {
                        return false;
                    }
                    int high = HexDigit(m_line[m_pos]);
                    int low = HexDigit(m_line[m_pos + 1]);
                    if (high < 0 || low < 0)
                    {
                        return false;
                    }
                    // For example, "\x4A" gives 4*16+10 = 74.
                    c = static_cast<char>(high * 16 + low);
                    m_pos += 2;
                }
                else if (e == '\\' || e == '"')
                {
                    c = e;
                }
                else
                {
                    return false;
                }
            }
            else if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            {
                return false;
            }
            // The limit counts decoded bytes, so "\x41" uses one byte of it, not four.
            if (text.size() >= limit)
            {
                return false;
            }
            text += c;
        }
        // Reaching the line's end without a closing quote is a failure.
        return false;
    }

private:
    // The first item of a line needs no blank before it; every later item needs exactly one space.
    bool Blank()
    {
        if (m_pos == 0)
        {
            return true;
        }
        if (m_pos < m_line.size() && m_line[m_pos] == ' ')
        {
            ++m_pos;
            return true;
        }
        return false;
    }

    const std::string& m_line;
    size_t m_pos = 0;
};

// Accepts at most ten decimal digits, so the 64-bit sum cannot overflow, and then rejects values
// above 32 bits: "4294967295" is accepted and "4294967296" is refused; leading zeros are allowed.
bool ParseNumber(const std::string& word, DWORD& number)
{
    if (word.empty() || word.size() > 10)
    {
        return false;
    }
    unsigned long long value = 0;
    for (char c : word)
    {
        if (!std::isdigit(static_cast<unsigned char>(c)))
        {
            return false;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 0xFFFFFFFFull)
    {
        return false;
    }
    number = static_cast<DWORD>(value);
    return true;
}

// Writes the key's path, then its values, then each subkey recursively, all in folded-name order,
// so one tree always gives the same text. The root's line is a bare "key". path holds pointers to
// the names and is restored after each subkey.
void WriteKey(std::string& out, const Key& key, std::vector<const std::string*>& path)
{
    out += "key";
    for (const std::string* name : path)
    {
        out += ' ';
        AppendQuoted(out, *name);
    }
    out += '\n';
    for (const auto& [folded, value] : key.values)
    {
        out += "value ";
        AppendQuoted(out, value.name);
        out += ' ';
        out += std::to_string(value.type);
        out += ' ';
        AppendQuoted(out, value.data);
        out += '\n';
    }
    for (const auto& [folded, subkey] : key.subkeys)
    {
        path.push_back(&subkey->name);
        WriteKey(out, *subkey, path);
        path.pop_back();
    }
}

} // namespace

// Lookups go through this folded form, so "CLSID" and "clsid" name the same entry.
std::string Fold(const std::string& name)
{
    std::string folded = name;
    for (char& c : folded)
    {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return folded;
}

// Returns null when there is no such subkey; the map keeps ownership of the key returned.
Key* Key::Subkey(const std::string& name) const
{
    auto found = subkeys.find(Fold(name));
    return found == subkeys.end() ? nullptr : found->second.get();
}

Value* Key::FindValue(const std::string& name)
{
    auto found = values.find(Fold(name));
    return found == values.end() ? nullptr : &found->second;
}

// Empty text fails, because the header is never seen; the loop returns false on any other damaged
// line.
bool ParseHive(const std::string& text, Key& root)
{
    if (text.size() > kMaxFileBytes)
    {
        return false;
    }
    Key* current = nullptr;
    bool header = false;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
        {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        // Text that ends in '\n' ends the loop without an extra empty line.
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
        {
            line.pop_back();
        }
        if (!header)
        {
            if (line != kHeader)
            {
                return false;
            }
            header = true;
            continue;
        }
        // This check comes after the header, so an empty or '#' first line still fails.
        if (line.empty() || line[0] == '#')
        {
            continue;
        }
        LineReader reader(line);
        std::string kind;
        if (!reader.Word(kind))
        {
            return false;
        }
        if (kind == "key")
        {
            // Each key line starts again from the root, so paths are absolute.
            current = &root;
            size_t depth = 0;
            while (!reader.AtEnd())
            {
                std::string name;
                if (!reader.Quoted(name, kMaxKeyNameBytes) || name.empty() ||
                    name.find('\\') != std::string::npos || ++depth > kMaxDepth)
                {
                    return false;
                }
                // A name that differs only in case reuses the existing subkey and keeps the
                // spelling first read.
                std::unique_ptr<Key>& subkey = current->subkeys[Fold(name)];
                if (!subkey)
                {
                    subkey = std::make_unique<Key>();
                    subkey->name = name;
                }
                current = subkey.get();
            }
        }
        else if (kind == "value")
        {
            Value value;
            std::string type;
            // A value line before any key line fails, and nothing may follow the data.
            if (current == nullptr || !reader.Quoted(value.name, kMaxValueNameBytes) || !reader.Word(type) ||
                !ParseNumber(type, value.type) || !reader.Quoted(value.data, kMaxValueBytes) || !reader.AtEnd())
            {
                return false;
            }
            std::string folded = Fold(value.name);
            // A later value whose name folds to the same form replaces the earlier one, spelling
            // included.
            current->values[folded] = std::move(value);
        }
        else
        {
            return false;
        }
    }
    return header;
}

std::string WriteHive(const Key& root)
{
    std::string out = kHeader;
    out += '\n';
    std::vector<const std::string*> path;
    WriteKey(out, root, path);
    return out;
}

} // namespace win32registry
