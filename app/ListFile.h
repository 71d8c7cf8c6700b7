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

#include <string>
#include <vector>

struct CListFileLine1
{
    std::string document;
    std::string editMarkup;
};

CListFileLine1 ParseListFileFirstLine(const std::string& line);
std::string ParseListFileReviewLine(const std::string& line);
