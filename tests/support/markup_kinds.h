#pragma once

// The markup kinds as the page's entity factories make them for the file
// readers, one row per keyword a reader meets: the round-trip checks read
// written entities back through it, and the entity reader's fuzz target reads
// every kind through it. A new kind joins with a row per keyword. A native
// "GROUP" tag makes the kind its "TYPE" names; the older format's "GRPB" is
// followed by that type. The kinds page makes its entities through the
// table, as the markup page's factories do, so that groups read there find
// their members' kinds.

#include "test_page.h"
#include "vector_entity.h"

#include <iosfwd>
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
    // An empty entity as the factory makes it: the unit square as bounds,
    // default properties, the page as container (but not added to it).
    std::unique_ptr<CVectorEntity> (*make)(CEntityContainer& page);
    // In the older format the kind's reader reads its common attributes
    // itself: the cloud's follow its own body (its pieces up to "GRPE"),
    // the text's come first as everyone's, the line's are among its own nine
    // values. Otherwise the page reader reads the attributes first.
    bool olderBodyFirst = false;
};

std::span<const MarkupKind> MarkupKinds();

// The first row of a keyword, or none.
const MarkupKind* FindMarkupKind(std::string_view keyword);
// The row the structured format's type code is written under, or none.
const MarkupKind* FindMarkupKindByType(int typeCode);
// Whether the entity's kind, and that of every member of a group, has a row
// for its structured form (the text's is not written yet).
bool HasStructuredForm(const CVectorEntity& entity);
// The row of the kind the page's tag factory makes for a tag: its keyword's,
// or for "GROUP" that of the kind its type names (groupKind, -1 without
// one): 17 a crossout, 15 a cloud, 6 or 7 a changemark, 5 or 19 a group.
const MarkupKind* FindMarkupKindOfTag(std::string_view keyword, int groupKind);

// A parsed tag read as the page reader reads a file the system wrote: an
// entity of the kind its keyword and its "TYPE" child (taken out) pick, made
// on the page (not added to it), of file version 3.3.1, its tag read under
// the mapping; none for a tag no kind reads. The reader's
// CMarkupException::EValid passes through.
std::unique_ptr<CVectorEntity> ReadMarkupEntity(CMarkupTag& tag, CEntityContainer& page,
                                                const CMarkupExtent& mapping);
// The older page reader's step after an entity keyword of the kind: the
// common attributes, unless the kind's body comes first, then the kind's
// own reader. The same for errors.
std::unique_ptr<CVectorEntity> ReadOlderMarkupEntity(const MarkupKind& kind, std::istream& in,
                                                     CEntityContainer& page, const CMarkupExtent& mapping);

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
