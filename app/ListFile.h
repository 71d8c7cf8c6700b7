#pragma once

// The list file given with -f: its first line names the document and a
// markup to edit, each further line a markup to review.
//
// Line 1: the text up to its first blank; the part before its first ','
// names the document, the part after its third ',' the markup to edit (the
// second and third fields are not used). A line without any ',' names no
// document and the whole text as the markup to edit.
// Every further line: the text up to its first blank names a markup to
// review; a line empty there names none.
// A field in double quotes may hold blanks and commas (a file name holds no
// double quote, so no list file without quotes changes meaning); the quotes
// are not part of the name.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct CListFileLine1
{
    std::string document;
    std::string editMarkup;
};

CListFileLine1 ParseListFileFirstLine(const std::string& line);
std::string ParseListFileReviewLine(const std::string& line);

// A list names a few files: one past this size is no list.
inline constexpr std::size_t kMaxListFileBytes = 1 << 20;

// The lines of a list file as a text file is read a line at a time: up to
// each line feed, a carriage return before it dropped. False, with why in
// words, for a text past kMaxListFileBytes or a line longer than a file
// name may be (PATH_MAX).
bool SplitListFile(std::string_view text, std::vector<std::string>& lines, std::string& problem);

// The file at path read through one descriptor and split as above. Only a
// regular file is read: a device or a pipe may give bytes without end, or
// none ever. False, with why in words, when it is not one, is no list or
// cannot be opened (a name too long, access denied); problem is empty when
// there is no file at the path.
bool ReadListFile(const char* path, std::vector<std::string>& lines, std::string& problem);
