#pragma once

// Helpers the COM stand-in's sources share.

#include "wtypes.h"

#include <optional>
#include <string>

namespace com_internal
{

// UTF-16 to the system code page and back.
std::string Narrow(const OLECHAR* text);
std::string Narrow(const OLECHAR* text, size_t length);
std::u16string Widen(const std::string& text);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in capitals.
std::string GuidText(REFGUID guid);
// Exactly that form (any case of the hex digits); nothing else.
std::optional<GUID> ParseGuid(const std::string& text);

// The default value of a key under HKEY_CLASSES_ROOT.
std::optional<std::string> ClassesRootValue(const std::string& key, const char* valueName = nullptr);

} // namespace com_internal
