#pragma once

// What the writer and the reader of the XML redline format share.

#include "markup_persist.h"

#include <xercesc/util/XercesDefs.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The library has been started and the code page tables built.
bool XmlRedlineStarted();
// The DTD's path as InitXmlRedline made it.
const std::string& XmlRedlineDtdPath();

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
XERCES_CPP_NAMESPACE_END

// The element of a handle; none for a handle of another implementation.
xercesc::DOMElement* XmlElementOf(const CPersistNode& node);
// A new handle of the element; none for none.
CPersistNodePtr XmlHandle(xercesc::DOMElement* element);

// windows-1252 text to UTF-16, and back; a character the code page cannot
// hold comes back as "?", a surrogate pair as one "?".
std::u16string ToXmlText(std::string_view text);
std::string FromXmlText(const XMLCh* text);
// FromXmlText of UTF-16 text whose every unit is below 256, a byte each.
std::string FromXmlNarrowText(std::string_view text);

// The markup escapes (line feed, carriage return, tab and backslash become
// backslash sequences); other control characters become blanks, which XML
// cannot carry.
std::string EscapeMarkupText(std::string_view text);
// A backslash followed by n, r, t or a backslash becomes that character;
// any other backslash stays.
std::string UnescapeMarkupText(std::string_view text);

// The words of the enumerated values, by code.
inline constexpr std::array<const char*, 5> kLineStyleNames = {"phantom", "continuous", "dashed", "dot",
                                                               "dashdot"};
inline constexpr std::array<const char*, 7> kArrowTypeNames = {
    "none", "slash", "caret", "triangle", "filledtriangle", "poly", "filledpoly"};
inline constexpr std::array<const char*, 3> kArrowEndNames = {"none", "firstend", "bothends"};
inline constexpr std::array<const char*, 3> kRasterModeNames = {"sample", "full", "scaletogray"};

// Line widths are written and read as at most this.
inline constexpr double kXmlMaxLineWidth = 0.048;

// The word of a code; other for a code without one.
template <std::size_t N>
const char* NameOfCode(const std::array<const char*, N>& names, int code, const char* other)
{
    return code >= 0 && code < static_cast<int>(N) ? names[static_cast<std::size_t>(code)] : other;
}
