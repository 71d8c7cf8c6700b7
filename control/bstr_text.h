#pragma once

// Strings across the control's automation boundary. Texts (author and layer
// names, menu texts) are 8-bit strings in the system code page, used up to
// 259 characters, as markup files keep them. File names reach the file
// system as the bytes they are and are never cut: a name longer than that would name
// another file, so it is refused. A BSTR is read up to its first NUL.

#include <wtypes.h>

#include <cstddef>
#include <string>

// The characters of a text, and the bytes of a file name, the control uses.
inline constexpr size_t kMaxNameLength = 259;

// The text in the system code page, cut at kMaxNameLength characters; null
// is empty.
std::string TextFromBstr(BSTR text);
// The name's bytes (file_name_bstr.h): UTF-8, with the bytes of a name that
// is not carried by lone surrogates; false (and the name unchanged) when it
// has more than kMaxNameLength bytes or holds a lone surrogate that stands
// for no byte. Null is empty.
bool FileNameFromBstr(BSTR name, std::string& fileName);

// New BSTRs, the caller's to free.
BSTR BstrFromText(const std::string& text);
BSTR BstrFromFileName(const std::string& fileName);
