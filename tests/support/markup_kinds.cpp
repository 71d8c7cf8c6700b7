/*
 * Describes, for each keyword a markup reader meets, the structured format's type code, or 0 where
 * the keyword is only read. Lookups go by keyword or by type code. The rows are searched in order,
 * so each duplicate keyword resolves to its earlier row. `CKindsPage` gives a test page the markup
 * page's entity factories, so that every entity read through it, and every member of a group, is
 * made as the page reader would make it.
 */
#include "markup_kinds.h"

#include "markup_page.h"
#include "markup_tag.h"
#include "vector_group.h"

#include <algorithm>

namespace
{

// Order matters: `FindMarkupKind` returns the first match, so "POST" yields the changemark row,
// "ASC" the text row and "LINE" the line row. Rows with 0 are reached only by keyword, never by
// `FindMarkupKindByType`.
const MarkupKind kinds[] = {
    {"MLIN", MarkupEntityPolyline},
    {"PGON", MarkupEntityPolygon},
    {"LINP", 0},
    {"PHID", 0},
    {"PHLT", 0},
    {"SKCH", MarkupEntitySketch},
    {"PLIN", 0},
    {"RECT", MarkupEntityRectangle},
    {"FRCT", 0},
    {"ELPS", MarkupEntityEllipse},
    {"CIRC", 0},
    {"ARC", MarkupEntityArc},
    {"XOUT", MarkupEntityCrossout},
    {"CLOUD", MarkupEntityCloud},
    {"POST", MarkupEntityChangemark},
    {"POST", MarkupEntityHyperChangemark},
    {"GROUP", MarkupEntityGroup},
    // A text is written as its lines once laid out, else as its whole text.
    {"ASC", MarkupEntityText},
    {"ASC", MarkupEntityUnformattedText},
    {"TEXT", 0},
    // A line with heads is written under the same keyword as an "Arrow".
    {"LINE", MarkupEntityLine},
    {"LINE", MarkupEntityArrow},
    {"CARC", 0},
};

} // namespace

std::unique_ptr<CVectorEntity> MarkupKind::make(CEntityContainer& page) const
{
    // A row such as {"ARC", MarkupEntityArc} goes through the type-code factory, while {"CIRC", 0}
    // goes through the tag factory with group kind -1.
    return typeCode != 0 ? CMarkupPage::MakeEntityFromXmlType(typeCode, page)
                         : CMarkupPage::MakeEntityFromTag(keyword, -1, page);
}

std::span<const MarkupKind> MarkupKinds()
{
    return kinds;
}

const MarkupKind* FindMarkupKind(std::string_view keyword)
{
    const auto it = std::find_if(std::begin(kinds), std::end(kinds),
                                 [&](const MarkupKind& k) { return k.keyword == keyword; });
    return it == std::end(kinds) ? nullptr : &*it;
}

const MarkupKind* FindMarkupKindByType(int typeCode)
{
    // Several rows carry 0, so without this check a type code of 0 would match the read-only
    // "LINP" row.
    if (typeCode == 0)
        return nullptr;
    const auto it = std::find_if(std::begin(kinds), std::end(kinds),
                                 [&](const MarkupKind& k) { return k.typeCode == typeCode; });
    return it == std::end(kinds) ? nullptr : &*it;
}

bool HasStructuredForm(const CVectorEntity& entity)
{
    if (FindMarkupKindByType(entity.TypeCode()) == nullptr)
        return false;
    // A group counts only when every member, recursively, has a row. One member without one makes
    // the whole group false.
    if (const auto* group = dynamic_cast<const CVectorGroup*>(&entity))
        for (const auto& member : group->Members())
            if (!HasStructuredForm(*member))
                return false;
    return true;
}

std::unique_ptr<CVectorEntity> ReadMarkupEntity(CMarkupTag& tag, CEntityContainer& page,
                                                const CMarkupExtent& mapping)
{
    // -1 is also what `make` passes for a keyword read without a group kind.
    int groupKind = -1;
    tag.TakeInts("TYPE", &groupKind);
    auto entity = page.CreateEntityFromTag(tag.UnescapedText(), groupKind);
    if (entity == nullptr)
        return nullptr;
    // The version and current-format flag are set before `ReadTag`, so the tag is parsed as a file
    // of that version.
    entity->SetFormatVersion(3, 3, 1);
    entity->SetCurrentFormat(true);
    entity->ReadTag(tag, mapping);
    return entity;
}

std::unique_ptr<CVectorEntity> CKindsPage::CreateEntityFromTag(const std::string& keyword, int groupKind)
{
    return CMarkupPage::MakeEntityFromTag(keyword, groupKind, *this);
}

std::unique_ptr<CVectorEntity> CKindsPage::CreateEntityFromXmlType(CMarkupPersist& persist,
                                                                   CPersistNode& element, int typeCode)
{
    (void)persist;
    (void)element;
    return CMarkupPage::MakeEntityFromXmlType(typeCode, *this);
}
