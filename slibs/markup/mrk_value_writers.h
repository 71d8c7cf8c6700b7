#pragma once

// Writers of single values in the native tagged markup format. Numbers go out
// in the stream's own form; the document writer sets it up.

#include <ostream>
#include <string_view>

// The characters of a string with the escapes the reader undoes; the caller
// writes the single quotes around it. Carriage return and line feed are both
// written as a line break that reads back as a carriage return.
void WriteMrkQuotedString(std::ostream& out, std::string_view text);

// " < KEYWORD value >" with the value in signed decimal.
void WriteMrkIntTag(std::ostream& out, std::string_view keyword, int value);

// " < KEYWORD value >" with the value in unsigned decimal.
void WriteMrkUnsignedTag(std::ostream& out, std::string_view keyword, unsigned value);

// "< KEYWORD x y >" without a blank before it: the line writes its two point
// tags one straight after the other.
void WriteMrkPointTag(std::ostream& out, std::string_view keyword, double x, double y);
