#pragma once

// The registry's keys in memory and the text of the file that keeps one
// root key (a hive) with everything under it.
//
// The file, one item a line:
//   keplan registry 1
//   key "CLSID" "{...}" "InprocServer32"     the key that the values below belong to
//   value "ThreadingModel" 1 "Apartment\x00"  name, type, data
// Strings are quoted; '\\', '\"' and "\xhh" stand for a backslash, a quote
// and any byte, and every byte outside printable ASCII is written as
// "\xhh". A key line with no names is the hive's own key. Empty lines and
// lines starting with '#' are skipped; anything else makes the file damaged.

#include "windef.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace win32registry
{

// Limits past which a file counts as damaged and a call is refused.
inline constexpr size_t kMaxFileBytes = 16u << 20;
inline constexpr size_t kMaxKeyNameBytes = 255;
inline constexpr size_t kMaxValueNameBytes = 16383;
inline constexpr size_t kMaxValueBytes = 1u << 20;
inline constexpr size_t kMaxDepth = 512;

struct Value
{
    std::string name; // as written; "" is the default value
    DWORD type = 0;
    std::string data;
};

struct Key
{
    std::string name; // as written
    std::map<std::string, Value> values;                 // by name in lower case
    std::map<std::string, std::unique_ptr<Key>> subkeys; // by name in lower case

    Key* Subkey(const std::string& name) const;
    Value* FindValue(const std::string& name);
};

std::string Fold(const std::string& name);

// Fills an empty root from a file's text; false when the text is damaged
// (root is then left in any state).
bool ParseHive(const std::string& text, Key& root);
std::string WriteHive(const Key& root);

} // namespace win32registry
