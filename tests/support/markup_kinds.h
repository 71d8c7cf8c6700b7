#pragma once

// The markup kinds as the page's entity factories make them for the file
// readers, one row per keyword a reader meets: the round-trip checks read
// written entities back through it, and the entity reader's fuzz target reads
// every kind through it. A new kind joins with a row per keyword; the older
// "GROUP" layouts join with a row per group type.

#include "vector_entity.h"

#include <iosfwd>
#include <memory>
#include <span>
#include <string_view>

class CEntityContainer;
class CMarkupExtent;
class CMarkupTag;

struct MarkupKind
{
    // The native keyword ("MLIN"); the older format's "PLIN" is the page
    // reader's "LINP".
    std::string_view keyword;
    // The type code of the structured format's element for the kind the
    // writers write under this keyword; 0 for keywords only read.
    int typeCode;
    // An empty entity as the factory makes it: the unit square as bounds,
    // default properties, the page as container (but not added to it).
    std::unique_ptr<CVectorEntity> (*make)(CEntityContainer& page);
    // For the keyword "GROUP", the group type that picks the kind ("GROUP"
    // 17 is an older crossout); 0 for every other keyword.
    int groupType = 0;
    // In the older format the kind's own body comes first and its common
    // attributes follow it (the cloud's pieces up to "GRPE"), or its record
    // holds its attributes among its own values (the line): its reader
    // reads both. Otherwise the page reader reads the attributes first.
    bool olderBodyFirst = false;
};

std::span<const MarkupKind> MarkupKinds();

// The row of a keyword (and, for "GROUP", of the group type), or none.
const MarkupKind* FindMarkupKind(std::string_view keyword, int groupType = 0);
// The row the page reader picks for a parsed tag: by its keyword, and a
// "GROUP" by the integer that follows it; none for a "GROUP" without one.
const MarkupKind* FindMarkupKind(const CMarkupTag& tag);
// The row the structured format's type code is written under, or none.
const MarkupKind* FindMarkupKindByType(int typeCode);

// A parsed tag read as the page reader reads it: an entity of the kind the
// tag picks, made on the page (not added to it), in the current format,
// its tag read under the mapping; none for a tag no kind reads. The
// reader's CMarkupException::EValid passes through.
std::unique_ptr<CVectorEntity> ReadMarkupEntity(CMarkupTag& tag, CEntityContainer& page,
                                                const CMarkupExtent& mapping);
// The older page reader's step after an entity keyword of the kind: the
// common attributes, unless the kind's body comes first, then the kind's
// own reader. The same for errors.
std::unique_ptr<CVectorEntity> ReadOlderMarkupEntity(const MarkupKind& kind, std::istream& in,
                                                     CEntityContainer& page, const CMarkupExtent& mapping);
