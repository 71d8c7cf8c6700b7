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

// The pieces of the block, for the line kind, whose tag carries no "EXT":

// "COLOR" (the fill colour too), "LWID" mapped into the page and "LNUM";
// each may be missing and counts as 0 then. Throws at the tag for a negative
// colour or layer and a width that is not finite.
void ReadMrkEntityStroke(CMarkupTag& tag, const CMarkupExtent& mapping, CVectorEntity& entity);
// "FCOLOR", which sets the filled flag, then "HIDE" or else "HIGHLT". Throws
// at the tag for a negative fill colour.
void ReadMrkEntityFill(CMarkupTag& tag, CVectorEntity& entity);
// The "BMRK" block, when the tag has one.
void ReadMrkEntityNote(CMarkupTag& tag, CVectorEntity& entity);

// Writes the block, each tag preceded by a blank; the entity kind writes
// its keyword and a blank before it and closes its tag after it.
void WriteMrkEntityAttributes(std::ostream& out, const CVectorEntity& entity);
// The same with "FCOLOR" written when asked rather than when the entity is
// filled: kinds whose heads are filled keep their fill colour unfilled.
void WriteMrkEntityAttributes(std::ostream& out, const CVectorEntity& entity, bool withFillColour);

// Writes "TIME", then "LSTYLE", "AUTHOR" and "ORIENT" where they differ from
// what a reader assumes when they are absent.
void WriteMrkEntityStamp(std::ostream& out, const CVectorEntity& entity);

// The pieces of the block, for the line kind: "COLOR", "LWID" and "LNUM";
// "FCOLOR" when asked, then "HIDE" or else "HIGHLT"; the "BMRK" block of an
// entity with a note, on lines of its own.
void WriteMrkEntityStroke(std::ostream& out, const CVectorEntity& entity);
void WriteMrkEntityFill(std::ostream& out, const CVectorEntity& entity, bool withFillColour);
void WriteMrkEntityNote(std::ostream& out, const CVectorEntity& entity);
