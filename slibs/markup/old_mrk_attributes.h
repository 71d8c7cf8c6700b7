#pragma once

// The attribute record that follows every entity keyword of the older text
// markup format: nine numbers at fixed positions (colour, colour, line
// width, layer, a value for the entity's own reader, two corners), all in
// page units.

#include <iosfwd>

#include "markup_extent.h"

class CVectorEntity;

// Reads up to nine numbers with a tokenizer of its own; an identifier or the
// end of input ends the list early and is consumed, a token after the ninth
// number is left in the stream. A token of the wrong kind keeps the default
// of its position (0). With an entity, stores the colour (the second value
// wins), the layer, the mapped line width and the mapped bounds into it and
// throws CMarkupException::EValid at the last token read when the mapping
// cannot map, the bounds leave the page, the colour or layer is negative or the width is not
// finite. Returns the fifth value.
int ReadOldMrkEntityAttributes(std::istream& in, const PageMapping& mapping, CVectorEntity* entity);
