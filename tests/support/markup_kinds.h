#pragma once

// The markup kinds, one row per keyword a reader meets, with the type code
// its structured form is written under: the round-trip checks and the
// entity readers' fuzz target go through every kind by it. A new kind joins
// with a row per keyword (and the markup page's factories make it). The
// kinds page makes its entities through the markup page's factories, so that
// groups read there find their members' kinds.

#include "test_page.h"
#include "vector_entity.h"

#include <memory>
#include <span>
#include <string>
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

    // An empty entity of the kind as the markup page's factories make it:
    // by the type code when there is one (which it then carries), else by
    // the keyword; the page is its container, but it is not added.
    std::unique_ptr<CVectorEntity> make(CEntityContainer& page) const;
};

std::span<const MarkupKind> MarkupKinds();

// The first row of a keyword, or none.
const MarkupKind* FindMarkupKind(std::string_view keyword);
// The row the structured format's type code is written under, or none.
const MarkupKind* FindMarkupKindByType(int typeCode);
// Whether the entity's kind, and that of every member of a group, has a row
// for its structured form (the circular arc has none).
bool HasStructuredForm(const CVectorEntity& entity);

// A parsed tag read as the page reader reads a file the system wrote: an
// entity the page's tag factory makes from its keyword and its "TYPE" child
// (taken out), not added to the page, of file version 3.3.1, its tag read
// under the mapping; none for a tag no kind reads. The reader's
// CMarkupException::EValid passes through.
std::unique_ptr<CVectorEntity> ReadMarkupEntity(CMarkupTag& tag, CEntityContainer& page,
                                                const CMarkupExtent& mapping);

// A test page whose entity factories are the markup page's.
class CKindsPage : public CTestPage
{
public:
    using CTestPage::CTestPage;

    std::unique_ptr<CVectorEntity> CreateEntityFromTag(const std::string& keyword, int groupKind) override;
    std::unique_ptr<CVectorEntity> CreateEntityFromXmlType(CMarkupPersist& persist, CPersistNode& element,
                                                           int typeCode) override;
};
