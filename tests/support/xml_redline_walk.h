#pragma once

// Walks of the XML redline format through the persistence interface, as the
// document, its pages and its entities make them: one writes a fixed
// document holding every kind, the other reads a whole file and writes what
// it read into a second object, so that reading a file the system wrote and
// writing it again must give the same bytes.

#include "markup_persist.h"

#include <ostream>
#include <string>
#include <string_view>

class CXmlRedlineIO;

// Writes the fixed document: two layers, three colours, two pages, on the
// first every kind (codes 1-15) with both saved-view forms, a group in a
// group, a text and an unformatted text; the second page empty.
void WriteEveryKind(CMarkupPersist& persist, std::ostream& out);

// Reads the opened document through reader and writes every value it read
// through writer, in the calls and order of WriteEveryKind. False when
// something the walk needs could not be read (the rest is still copied).
// Counts are trusted only as far as entries are found.
bool CopyXmlDocument(CMarkupPersist& reader, CPersistNode& root, CMarkupPersist& writer, std::ostream& out);

// Reads the bytes and copies them into a new document; false, out as it
// was, when the bytes do not open.
bool RewriteXml(std::string_view bytes, std::string& out);
