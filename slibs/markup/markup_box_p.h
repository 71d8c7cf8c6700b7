#pragma once

// What the box kinds (rectangle, ellipse, crossout, cloud) share in the file
// formats: their whole tag is the attribute block, their element the
// attributes and extents with or without the fill type, and a DAF redline
// gives them the corners of its frame.

#include <iosfwd>
#include <memory>
#include <string_view>

#include "markup_extent.h"

class CDafObject;
class CMarkupTag;
class CMarkupPersist;
class CPersistNode;
class CVectorEntity;

// Nine blanks, "< ", the keyword, the attributes and " >" on one line.
void WriteMrkBoxTag(std::ostream& out, std::string_view keyword, const CVectorEntity& entity);

// Attributes, the fill type when asked for, then the extents; false
// without extents.
bool ReadXmlBox(CMarkupPersist& persist, CPersistNode& element, const CMarkupExtent& mapping,
                CVectorEntity& entity, bool fillType);
// The element of the type code: the fill type when asked for, then the
// attributes and the extents.
void WriteXmlBox(CMarkupPersist& persist, const CPersistNode* previous, CPersistNode& parent,
                 std::unique_ptr<CPersistNode>& element, const CVectorEntity& entity, int typeCode,
                 bool fillType);

// The imported corners, mapped from the page rectangle (its size, from the
// origin) into the unit square, become the bounds.
void MapBoxFromPage(const CDRect& pageRect, CVectorEntity& entity);

// The older "GROUP" layout of a crossout or a cloud: the group's child of
// that name (its line, its arc) carries the colour and the width, in page
// units; what it leaves out stays as the attributes gave it. Nothing for
// another keyword or without the child. Throws CMarkupException::EValid at
// the child for a negative colour or a width that is not finite.
void ReadMrkGroupLayout(CMarkupTag& tag, std::string_view child, const CMarkupExtent& mapping,
                        CVectorEntity& entity);
