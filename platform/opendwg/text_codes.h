#pragma once

// Strings of a drawing: names and texts are kept in windows-1252. Files of
// 2007 on hold UTF-8; older ones hold the bytes of their code page, with
// characters outside it written as \U+XXXX.

#include <string>
#include <string_view>

namespace dwg
{

// The value of a hexadecimal digit, or -1.
int HexDigit(char c);

// The windows-1252 byte of a Unicode character, or -1 when it has none.
int Cp1252FromUnicode(char32_t c);

// A string of the file in windows-1252: UTF-8 decoded when utf8 is set (a
// malformed sequence or a character outside the code page becomes "?"), and
// \U+XXXX escapes replaced in either case.
std::string FileStringToCp1252(std::string_view text, bool utf8);

// MTEXT without its formatting codes: paragraphs (\P) become line feeds,
// stacked fractions a/b, non-breaking spaces spaces; fonts, heights, widths,
// colours, under- and overlines and braces are dropped.
std::string StripMTextFormatting(std::string_view text);

// TEXT's control codes for drawing: %%c, %%d, %%p become the diameter,
// degree and plus-minus signs, %%nnn the character nnn, %%% a percent sign;
// %%u and %%o (under- and overline switches) are dropped.
std::string ExpandTextControlCodes(std::string_view text);

} // namespace dwg
