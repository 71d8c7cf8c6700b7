#pragma once

// The markup kinds as the page's entity factories make them for the file
// readers, one row per keyword a reader meets: the round-trip checks read
// written entities back through it, and the entity reader's fuzz target reads
// every kind through it. A new kind joins with a row per keyword.

#include "vector_entity.h"

#include <memory>
#include <span>
#include <string_view>

class CEntityContainer;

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
};

std::span<const MarkupKind> MarkupKinds();

// The row of a native keyword, or none.
const MarkupKind* FindMarkupKind(std::string_view keyword);
// The row the structured format's type code is written under, or none.
const MarkupKind* FindMarkupKindByType(int typeCode);
