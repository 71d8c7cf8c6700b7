// The registrar: parses a whole script first, then registers or
// unregisters its keys, so that a malformed script writes nothing.

#include "atlbase.h"
#include "com_p.h"

#include "winreg.h"

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

using namespace com_internal;

namespace
{

// Nesting limit. The root's keys are at depth 1, and a block opened by a key at depth 32 would be
// depth 33, which ParseBlock refuses; a script can therefore nest at most 32 levels of keys.
constexpr int kMaxDepth = 32;

struct ScriptValue
{
    std::string name; // empty: the key's default value
    // REG_SZ or REG_DWORD. For REG_DWORD, text holds the number in decimal, as ParseData writes it
    // and SetValue reads it back.
    DWORD type = REG_SZ;
    std::string text;
};

struct ScriptKey
{
    std::string name;
    // Set from a ForceRemove or NoRemove word before the name; at most one of the two is set.
    bool forceRemove = false;
    bool noRemove = false;
    // Set only when the name is followed by "=" and data; defaultValue means nothing otherwise.
    bool hasDefault = false;
    ScriptValue defaultValue;
    std::vector<ScriptValue> values;
    std::vector<ScriptKey> keys;
};

struct ScriptRoot
{
    HKEY root;
    std::vector<ScriptKey> keys;
};

// Word is a bare run of characters and Quoted is the text between single quotes. End is the end of
// the text or a null character.
struct Token
{
    enum Kind
    {
        Word,
        Quoted,
        Open,
        Close,
        Equals,
        End
    } kind;
    std::string text;
};

class Parser
{
public:
    // The replacements are held by reference, so the vector must outlive the parser, as it does in
    // both callers.
    Parser(const char* script, size_t length, const std::string& modulePath,
           const std::vector<std::pair<std::string, std::string>>& replacements)
        : m_text(script, length), m_modulePath(modulePath), m_replacements(replacements)
    {
    }

    // Reads roots until End, so an empty script gives true with no roots. An unknown root name, or
    // a root without a balanced block, fails the whole parse; roots then holds only the roots
    // completed earlier, which both callers discard.
    bool Parse(std::vector<ScriptRoot>* roots)
    {
        for (;;)
        {
            Token token;
            if (!Next(&token))
            {
                return false;
            }
            if (token.kind == Token::End)
            {
                return true;
            }
            if (token.kind != Token::Word)
            {
                return false;
            }
            ScriptRoot root{};
            if (token.text == "HKCR" || token.text == "HKEY_CLASSES_ROOT")
            {
                root.root = HKEY_CLASSES_ROOT;
            }
            else if (token.text == "HKCU" || token.text == "HKEY_CURRENT_USER")
            {
                root.root = HKEY_CURRENT_USER;
            }
            else
            {
                return false;
            }
            if (!Expect(Token::Open) || !ParseKeys(&root.keys, 1))
            {
                return false;
            }
            roots->push_back(std::move(root));
        }
    }

private:
    bool Expect(Token::Kind kind)
    {
        Token token;
        return Next(&token) && token.kind == kind;
    }

    bool Peek(Token* token)
    {
        // Reads one token and rewinds, so the next Next reads the same token again, running
        // substitution a second time.
        const size_t at = m_at;
        const bool ok = Next(token);
        m_at = at;
        return ok;
    }

    // The keys of a root, up to its closing brace.
    bool ParseKeys(std::vector<ScriptKey>* keys, int depth)
    {
        for (;;)
        {
            Token token;
            if (!Peek(&token) || token.kind == Token::End)
            {
                // Reaching End before "}" means the braces do not balance.
                return false; // unbalanced
            }
            if (token.kind == Token::Close)
            {
                Next(&token);
                return true;
            }
            if (!ParseOneKey(keys, depth))
            {
                return false;
            }
        }
    }

    // A key's block: subkeys and "val" values.
    bool ParseBlock(ScriptKey* key, int depth)
    {
        if (depth > kMaxDepth)
        {
            return false;
        }
        for (;;)
        {
            Token token;
            if (!Peek(&token))
            {
                return false;
            }
            // Only a bare val starts a value; a quoted 'val' is read as a key name.
            if (token.kind == Token::Word && token.text == "val")
            {
                Next(&token);
                ScriptValue value;
                if (!Next(&token) || (token.kind != Token::Word && token.kind != Token::Quoted) ||
                    !Expect(Token::Equals) || !ParseData(&value))
                {
                    return false;
                }
                // The name token is still intact here because Expect and ParseData read into
                // tokens of their own.
                value.name = token.text;
                key->values.push_back(std::move(value));
                continue;
            }
            if (token.kind == Token::Close)
            {
                Next(&token);
                return true;
            }
            // Anything else, End included, goes to ParseOneKey, which refuses End, so an unclosed
            // block fails.
            if (!ParseOneKey(&key->keys, depth))
            {
                return false;
            }
        }
    }

    bool ParseOneKey(std::vector<ScriptKey>* keys, int depth)
    {
        if (depth > kMaxDepth)
        {
            return false;
        }
        Token token;
        if (!Next(&token) || (token.kind != Token::Word && token.kind != Token::Quoted))
        {
            return false;
        }
        ScriptKey key;
        // Example: "ForceRemove CLSID { ... }" sets forceRemove and then reads CLSID as the name.
        if (token.kind == Token::Word && (token.text == "ForceRemove" || token.text == "NoRemove"))
        {
            key.forceRemove = token.text == "ForceRemove";
            key.noRemove = token.text == "NoRemove";
            if (!Next(&token) || (token.kind != Token::Word && token.kind != Token::Quoted))
            {
                return false;
            }
        }
        // The name is checked after substitution. A backslash is refused because paths are built
        // by joining names with one, so %MODULE% cannot appear in a key name when the path holds
        // backslashes.
        if (!ValidName(token.text) || (token.kind == Token::Word && token.text == "val"))
        {
            return false;
        }
        key.name = token.text;
        Token following;
        if (!Peek(&following))
        {
            return false;
        }
        // After a default value, the next token is peeked again to see whether a block follows. If
        // neither "=" nor "{" follows, the key has no block and the token is left for the caller.
        if (following.kind == Token::Equals)
        {
            Next(&following);
            key.hasDefault = true;
            if (!ParseData(&key.defaultValue) || !Peek(&following))
            {
                return false;
            }
        }
        if (following.kind == Token::Open)
        {
            Next(&following);
            if (!ParseBlock(&key, depth + 1))
            {
                return false;
            }
        }
        keys->push_back(std::move(key));
        return true;
    }

    bool ParseData(ScriptValue* value)
    {
        Token type;
        Token data;
        // The data must be a bare type word followed by a quoted string, as in s 'text' or d '10'.
        if (!Next(&type) || type.kind != Token::Word || !Next(&data) || data.kind != Token::Quoted)
        {
            return false;
        }
        if (type.text == "s")
        {
            value->type = REG_SZ;
            value->text = data.text;
            return true;
        }
        if (type.text == "d")
        {
            char* end = nullptr;
            // Base 0 accepts decimal, 0x hexadecimal and leading-zero octal: '0x10' gives 16,
            // stored as "16". An empty string, trailing characters or a value above 32 bits are
            // refused.
            const unsigned long number = std::strtoul(data.text.c_str(), &end, 0);
            if (data.text.empty() || *end != '\0' || number > 0xFFFFFFFFul)
            {
                return false;
            }
            value->type = REG_DWORD;
            value->text = std::to_string(number);
            return true;
        }
        return false;
    }

    static bool ValidName(const std::string& name)
    {
        return !name.empty() && name.find('\\') == std::string::npos;
    }

    // Replaces %NAME% in a token; false for an unknown name or a lone %.
    bool Substitute(std::string* text) const
    {
        std::string result;
        for (size_t i = 0; i < text->size(); ++i)
        {
            if ((*text)[i] != '%')
            {
                result.push_back((*text)[i]);
                continue;
            }
            const size_t end = text->find('%', i + 1);
            if (end == std::string::npos)
            {
                return false;
            }
            const std::string name = text->substr(i + 1, end - i - 1);
            // "%%" gives one percent sign, so '100%%' becomes '100%'.
            if (name.empty())
            {
                result.push_back('%');
            }
            else if (name == "MODULE")
            {
                result += m_modulePath;
            }
            else
            {
                // When names repeat, the first replacement given wins.
                bool found = false;
                for (const auto& replacement : m_replacements)
                {
                    if (replacement.first == name)
                    {
                        result += replacement.second;
                        found = true;
                        break;
                    }
                }
                if (!found)
                {
                    return false;
                }
            }
            // Moves to the closing percent sign; the loop's ++i then steps past it.
            i = end;
        }
        *text = std::move(result);
        return true;
    }

    bool Next(Token* token)
    {
        while (m_at < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_at])))
        {
            ++m_at;
        }
        token->text.clear();
        // A null character ends the script even before length is reached.
        if (m_at >= m_text.size() || m_text[m_at] == '\0')
        {
            token->kind = Token::End;
            return true;
        }
        const char c = m_text[m_at];
        // A "{" directly followed by a hex digit starts a braced class identifier, read as one
        // word up to whitespace, "=" or a quote, closing brace included. A block opening therefore
        // needs whitespace before a name that starts with a hex digit: '{ForceRemove' reads as a
        // single word.
        if (c == '{' && m_at + 1 < m_text.size() && std::isxdigit(static_cast<unsigned char>(m_text[m_at + 1])))
        {
            // A braced class identifier as a bare key name.
            while (m_at < m_text.size() && !std::isspace(static_cast<unsigned char>(m_text[m_at])) &&
                   m_text[m_at] != '=' && m_text[m_at] != '\'' && m_text[m_at] != '\0')
            {
                token->text.push_back(m_text[m_at++]);
            }
            token->kind = Token::Word;
            return Substitute(&token->text);
        }
        if (c == '{' || c == '}' || c == '=')
        {
            token->kind = c == '{' ? Token::Open : (c == '}' ? Token::Close : Token::Equals);
            ++m_at;
            return true;
        }
        if (c == '\'')
        {
            ++m_at;
            for (;;)
            {
                if (m_at >= m_text.size())
                {
                    return false; // unterminated
                }
                if (m_text[m_at] == '\'')
                {
                    // Two quotes in a row stand for one quote inside the text.
                    if (m_at + 1 < m_text.size() && m_text[m_at + 1] == '\'')
                    {
                        token->text.push_back('\'');
                        m_at += 2;
                        continue;
                    }
                    ++m_at;
                    break;
                }
                token->text.push_back(m_text[m_at++]);
            }
            token->kind = Token::Quoted;
            return Substitute(&token->text);
        }
        // A bare word ends at whitespace, a brace, "=", a quote or a null.
        while (m_at < m_text.size() && !std::isspace(static_cast<unsigned char>(m_text[m_at])) &&
               m_text[m_at] != '{' && m_text[m_at] != '}' && m_text[m_at] != '=' && m_text[m_at] != '\'' &&
               m_text[m_at] != '\0')
        {
            token->text.push_back(m_text[m_at++]);
        }
        token->kind = Token::Word;
        return Substitute(&token->text);
    }

    std::string m_text;
    size_t m_at = 0;
    std::string m_modulePath;
    const std::vector<std::pair<std::string, std::string>>& m_replacements;
};

// Deletes a key and everything under it, and a key that cannot be opened counts as already gone.
// Child names are collected and the handle closed before recursing. Children go before their
// parent because RegDeleteKeyA removes only keys without subkeys. Enumeration stops at its first
// error.
bool DeleteTree(HKEY root, const std::string& key)
{
    HKEY handle = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_ALL_ACCESS, &handle) != ERROR_SUCCESS)
    {
        return true; // nothing to delete
    }
    std::vector<std::string> children;
    for (DWORD index = 0;; ++index)
    {
        char name[1024];
        DWORD size = sizeof name;
        if (RegEnumKeyExA(handle, index, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        {
            break;
        }
        children.emplace_back(name, size);
    }
    RegCloseKey(handle);
    for (const std::string& child : children)
    {
        if (!DeleteTree(root, key + "\\" + child))
        {
            return false;
        }
    }
    return RegDeleteKeyA(root, key.c_str()) == ERROR_SUCCESS;
}

bool SetValue(HKEY key, const ScriptValue& value)
{
    // An empty name writes the key's default value.
    const char* name = value.name.empty() ? nullptr : value.name.c_str();
    if (value.type == REG_DWORD)
    {
        const DWORD number = static_cast<DWORD>(std::strtoul(value.text.c_str(), nullptr, 10));
        return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number) ==
               ERROR_SUCCESS;
    }
    // The REG_SZ size counts the terminating null, so 'abc' is written as 4 bytes.
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.text.c_str()),
                          static_cast<DWORD>(value.text.size() + 1)) == ERROR_SUCCESS;
}

// Each key is created from the root by its full path, such as CLSID\Name\InprocServer32. Values
// are written first, then subkeys. Once a step fails, ok stays false and && skips every later
// write; writes already made remain.
bool Register(HKEY root, const std::string& parent, const ScriptKey& key)
{
    const std::string path = parent.empty() ? key.name : parent + "\\" + key.name;
    if (key.forceRemove && !DeleteTree(root, path))
    {
        return false;
    }
    HKEY handle = nullptr;
    if (RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr) !=
        ERROR_SUCCESS)
    {
        return false;
    }
    bool ok = !key.hasDefault || SetValue(handle, key.defaultValue);
    for (const ScriptValue& value : key.values)
    {
        ok = ok && SetValue(handle, value);
    }
    RegCloseKey(handle);
    for (const ScriptKey& child : key.keys)
    {
        ok = ok && Register(root, path, child);
    }
    return ok;
}

void Unregister(HKEY root, const std::string& parent, const ScriptKey& key)
{
    const std::string path = parent.empty() ? key.name : parent + "\\" + key.name;
    // A ForceRemove key goes entirely, whatever its block says.
    if (key.forceRemove)
    {
        DeleteTree(root, path);
        return;
    }
    HKEY handle = nullptr;
    // A key that is not there has nothing left to remove, subkeys included.
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_ALL_ACCESS, &handle) != ERROR_SUCCESS)
    {
        return;
    }
    RegCloseKey(handle);
    // Children are handled first so this key can be found empty below. A NoRemove key keeps itself
    // and its values, but its children are still unregistered.
    for (const ScriptKey& child : key.keys)
    {
        Unregister(root, path, child);
    }
    if (key.noRemove)
    {
        return;
    }
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_ALL_ACCESS, &handle) != ERROR_SUCCESS)
    {
        return;
    }
    for (const ScriptValue& value : key.values)
    {
        // Only values the script names are deleted, and errors are ignored.
        RegDeleteValueA(handle, value.name.c_str());
    }
    if (key.hasDefault)
    {
        RegDeleteValueA(handle, nullptr);
    }
    // The key is deleted only when no subkeys or values remain, so entries written by anything
    // else keep it.
    DWORD subKeys = 0;
    DWORD values = 0;
    const bool empty = RegQueryInfoKeyA(handle, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                                        nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
                       subKeys == 0 && values == 0;
    RegCloseKey(handle);
    if (empty)
    {
        RegDeleteKeyA(root, path.c_str());
    }
}

} // namespace

// Parses the whole script before touching the registry. Replacements are converted to narrow
// strings and end at the first null szKey; a null list means none. A null module path makes
// %MODULE% empty.
HRESULT StandInRegistrarRun(const char* script, size_t length, BOOL doRegister, const char* modulePath,
                            const _ATL_REGMAP_ENTRY* replacements)
{
    if (script == nullptr)
    {
        return E_INVALIDARG;
    }
    std::vector<std::pair<std::string, std::string>> names;
    for (const _ATL_REGMAP_ENTRY* entry = replacements; entry != nullptr && entry->szKey != nullptr; ++entry)
    {
        names.emplace_back(Narrow(entry->szKey), Narrow(entry->szData));
    }
    Parser parser(script, length, modulePath == nullptr ? "" : modulePath, names);
    std::vector<ScriptRoot> roots;
    if (!parser.Parse(&roots))
    {
        return E_INVALIDARG;
    }
    // Registering stops at the first key that fails and returns REGDB_E_WRITEREGDB, leaving
    // earlier keys written. Unregistering ignores failures and always returns S_OK after a good
    // parse.
    if (doRegister)
    {
        for (const ScriptRoot& root : roots)
        {
            for (const ScriptKey& key : root.keys)
            {
                if (!Register(root.root, "", key))
                {
                    return REGDB_E_WRITEREGDB;
                }
            }
        }
        return S_OK;
    }
    for (const ScriptRoot& root : roots)
    {
        for (const ScriptKey& key : root.keys)
        {
            Unregister(root.root, "", key);
        }
    }
    return S_OK;
}

HRESULT StandInRegistrarCheck(const char* script, size_t length, const _ATL_REGMAP_ENTRY* replacements)
{
    if (script == nullptr)
    {
        return E_INVALIDARG;
    }
    std::vector<std::pair<std::string, std::string>> names;
    for (const _ATL_REGMAP_ENTRY* entry = replacements; entry != nullptr && entry->szKey != nullptr; ++entry)
    {
        names.emplace_back(Narrow(entry->szKey), Narrow(entry->szData));
    }
    // A fixed path lets %MODULE% resolve; the parsed roots are discarded.
    Parser parser(script, length, "/module", names);
    std::vector<ScriptRoot> roots;
    return parser.Parse(&roots) ? S_OK : E_INVALIDARG;
}
