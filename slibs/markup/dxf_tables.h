#pragma once

// The fixed parts of a DXF R12 markup drawing: the line types, the one text
// style and the empty view table of the TABLES section, and the start of the
// BLOCKS section with the model- and paper-space blocks. The markup document
// writes the file around them (CMarkupDocument::WriteDxf).

#include <iosfwd>

// Nine line types; the entities use CONTINUOUS, DASHED, DOT, DASHDOT and
// PHANTOM, the others are there for the receiving program.
void WriteDxfLinetypeTable(std::ostream& out);
// The style "STANDARD" of every TEXT record.
void WriteDxfStyleTable(std::ostream& out);
void WriteDxfViewTable(std::ostream& out);
void WriteDxfBlocks(std::ostream& out);
