#pragma once

// The attribute block that every entity tag of the native markup format
// carries after its keyword: bounds, colours, line width, layer, fill mode,
// the stamp (time, line style, author, angle) and, for an entity with a
// note, the "BMRK" block with the note's record in a binary block.

#include <iosfwd>

class CMarkupExtent;
class CMarkupTag;
class CVectorEntity;

// Reads the whole block of an entity tag into the entity, bounds and line
// width mapped into the page through the context, and ends with the stamp.
// Throws CMarkupException::EValid at the tag for a mapping that cannot map
// (IsUsable), missing or incomplete "EXT", bounds that do not fit the page,
// a negative colour, fill colour, layer or line style and a line width or
// angle that is not finite; at the "BMRK" tag for a bookmark without an
// integer "UID", without data or with a clip window the view could not
// show (ReadMrkNoteRecord).
void ReadMrkEntityAttributes(CMarkupTag& tag, const CMarkupExtent& mapping, CVectorEntity& entity);

// Reads "TIME", "LSTYLE", "AUTHOR" and "ORIENT". The line kind, which reads
// its colours, width and layer itself, calls it alone.
void ReadMrkEntityStamp(CMarkupTag& tag, const CMarkupExtent& mapping, CVectorEntity& entity);

// Writes the block, each tag preceded by a blank; the entity kind writes
// its keyword and a blank before it and closes its tag after it.
void WriteMrkEntityAttributes(std::ostream& out, const CVectorEntity& entity);

// Writes "TIME", then "LSTYLE", "AUTHOR" and "ORIENT" where they differ from
// what a reader assumes when they are absent.
void WriteMrkEntityStamp(std::ostream& out, const CVectorEntity& entity);
