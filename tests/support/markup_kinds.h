#pragma once

// The markup kinds as the page's entity factories make them for the file
// readers, one row per keyword a reader meets: the round-trip checks read
// written entities back through it, and the entity reader's fuzz target reads
// every kind through it. A new kind joins with a row per keyword. The kinds
// page makes its entities through the table, as the markup page's factories
// do, so that groups read there find their members' kinds.

#include "test_page.h"
#include "vector_entity.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>

class CEntityContainer;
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
};

std::span<const MarkupKind> MarkupKinds();

// The row of a native keyword, or none.
const MarkupKind* FindMarkupKind(std::string_view keyword);
// The row the structured format's type code is written under, or none.
const MarkupKind* FindMarkupKindByType(int typeCode);
// The row of the kind the page's tag factory makes for a tag: its keyword's,
// or for "GROUP" that of the kind its TYPE names (groupKind, -1 without one).
const MarkupKind* FindMarkupKindOfTag(std::string_view keyword, int groupKind);

// An entity read from a tag as the page reader reads a file the system
// wrote: its kind from the keyword and the tag's TYPE (taken out), the file
// version 3.3.1, then the entity's own reader, whose
// CMarkupException::EValid passes. None for a kind the table lacks.
std::unique_ptr<CVectorEntity> ReadMarkupTag(CMarkupTag& tag, CEntityContainer& page);

// A test page whose entity factories make the kinds of the table.
class CKindsPage : public CTestPage
{
public:
    using CTestPage::CTestPage;

    std::unique_ptr<CVectorEntity> CreateEntityFromTag(const std::string& keyword, int groupKind) override;
    // The type code requested is the entity's.
    std::unique_ptr<CVectorEntity> CreateEntityFromXmlType(CMarkupPersist& persist, CPersistNode& element,
                                                           int typeCode) override;
};
