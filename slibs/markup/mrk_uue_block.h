#pragma once

// The binary block of the native markup format: a "UUE" tag holding a "COUNT"
// tag with the byte count, then one quoted uuencoded line per 45 bytes.

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

class CMarkupTag;

// Encodes three bytes as four characters, each 0x20 plus six bits, high bits
// first; returns 4.
int UuencodeLine(const unsigned char source[3], char encoded[4]);

// Decodes four characters into three bytes and writes the first one, two or
// three of them as the remaining count is 1, 2, or 3 and more; returns the
// number written.
int UudecodeLine(const char encoded[4], unsigned char bytes[3], int remaining);

// Encodes up to 63 bytes as one uuencoded line into the buffer: the length
// character (0x20 plus the count), four characters per three bytes (the last
// group padded with zero bytes) and a terminating NUL. False, with the buffer
// untouched, when the bytes are too many for one line or the line with its
// NUL does not fit the buffer.
bool UuencodeString(std::string_view bytes, char* buffer, std::size_t bufferSize);

// Writes the block for the bytes (zero bytes included).
void WriteMrkUueBlock(std::ostream& out, std::string_view bytes);

// Appends the bytes of the parent's first nested "UUE" tag and takes its
// lines out of it; false, with the bytes untouched, when the parent has
// none (a bare word "UUE" is not a block). The lines hold the data: a count
// below their bytes is not used, one above them (a block cut short) throws
// CMarkupException::EValid at the block; a line shorter than its length
// character says, or holding a character outside the encoding's (the blank
// to the grave accent), throws at the line.
bool ReadMrkUueBlock(CMarkupTag& parent, std::string& bytes);
