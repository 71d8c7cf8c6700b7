#include "markup_kinds.h"

#include "markup_arc.h"
#include "markup_changemark.h"
#include "markup_circular_arc.h"
#include "markup_cloud.h"
#include "markup_crossout.h"
#include "markup_entity_group.h"
#include "markup_line.h"
#include "markup_polyline.h"
#include "markup_rectangle.h"
#include "markup_sketch.h"
#include "markup_tag.h"
#include "markup_text.h"
#include "old_mrk_attributes.h"
#include "vector_group.h"

#include <algorithm>

namespace
{

template <class Kind>
std::unique_ptr<CVectorEntity> Make(CEntityContainer& page)
{
    return std::make_unique<Kind>(CDRect(CDPoint(0.0, 0.0), CDPoint(1.0, 1.0)), CVectEntityProp(), &page);
}

std::unique_ptr<CVectorEntity> MakeHyperlinkChangemark(CEntityContainer& page)
{
    auto changemark = std::make_unique<CMarkupChangemark>(CDRect(CDPoint(0.0, 0.0), CDPoint(1.0, 1.0)),
                                                          CVectEntityProp(), &page);
    changemark->MakeHyperlink();
    return changemark;
}

std::unique_ptr<CVectorEntity> MakeGroup(CEntityContainer& page)
{
    return std::make_unique<CMarkupEntityGroup>(CVectEntityProp(), &page, CEntityList());
}

const MarkupKind kinds[] = {
    {"MLIN", MarkupEntityPolyline, Make<CMarkupPolyline>},
    {"PGON", MarkupEntityPolygon, Make<CMarkupPolyline>},
    {"LINP", 0, Make<CMarkupPolyline>},
    {"PHID", 0, Make<CMarkupPolyline>},
    {"PHLT", 0, Make<CMarkupPolyline>},
    {"SKCH", MarkupEntitySketch, Make<CMarkupSketch>},
    {"PLIN", 0, Make<CMarkupSketch>},
    {"RECT", MarkupEntityRectangle, Make<CMarkupRectangle>},
    {"FRCT", 0, Make<CMarkupRectangle>},
    {"ELPS", MarkupEntityEllipse, Make<CMarkupEllipse>},
    {"CIRC", 0, Make<CMarkupEllipse>},
    {"ARC", MarkupEntityArc, Make<CMarkupArc>},
    {"XOUT", MarkupEntityCrossout, Make<CMarkupCrossout>},
    {"CLOUD", MarkupEntityCloud, Make<CMarkupCloud>, true},
    {"POST", MarkupEntityChangemark, Make<CMarkupChangemark>},
    {"POST", MarkupEntityHyperChangemark, MakeHyperlinkChangemark},
    {"GROUP", MarkupEntityGroup, MakeGroup},
    // The text's structured form is not written yet; it reads its older
    // attribute record itself.
    {"ASC", 0, Make<CMarkupText>, true},
    {"TEXT", 0, Make<CMarkupText>, true},
    // A line with heads is written under the same keyword as an "Arrow".
    {"LINE", MarkupEntityLine, Make<CMarkupLine>, true},
    {"LINE", MarkupEntityArrow, Make<CMarkupLine>, true},
    {"CARC", 0, Make<CMarkupCircularArc>},
};

} // namespace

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
    if (const auto* group = dynamic_cast<const CVectorGroup*>(&entity))
        for (const auto& member : group->Members())
            if (!HasStructuredForm(*member))
                return false;
    return true;
}

const MarkupKind* FindMarkupKindOfTag(std::string_view keyword, int groupKind)
{
    if (keyword != "GROUP")
        return FindMarkupKind(keyword);
    switch (groupKind)
    {
        case 19:
        case 5:
            return FindMarkupKind("GROUP");
        case 6:
        case 7:
            return FindMarkupKind("POST");
        case 15:
            return FindMarkupKind("CLOUD");
        case 17:
            return FindMarkupKind("XOUT");
        case 0:
            return FindMarkupKind("ASC");
        default:
            return nullptr;
    }
}

std::unique_ptr<CVectorEntity> ReadMarkupEntity(CMarkupTag& tag, CEntityContainer& page,
                                                const CMarkupExtent& mapping)
{
    int groupKind = -1;
    tag.TakeInts("TYPE", &groupKind);
    const MarkupKind* kind = FindMarkupKindOfTag(tag.UnescapedText(), groupKind);
    if (kind == nullptr)
        return nullptr;
    auto entity = kind->make(page);
    entity->SetFormatVersion(3, 3, 1);
    entity->SetCurrentFormat(true);
    entity->ReadTag(tag, mapping);
    return entity;
}

std::unique_ptr<CVectorEntity> ReadOlderMarkupEntity(const MarkupKind& kind, std::istream& in,
                                                     CEntityContainer& page, const CMarkupExtent& mapping)
{
    auto entity = kind.make(page);
    const int value = kind.olderBodyFirst ? 0 : ReadOldMrkEntityAttributes(in, mapping, entity.get());
    entity->ReadOldTag(in, mapping, value);
    return entity;
}

std::unique_ptr<CVectorEntity> CKindsPage::CreateEntityFromTag(const std::string& keyword, int groupKind)
{
    const MarkupKind* kind = FindMarkupKindOfTag(keyword, groupKind);
    return kind != nullptr ? kind->make(*this) : nullptr;
}

std::unique_ptr<CVectorEntity> CKindsPage::CreateEntityFromXmlType(CMarkupPersist& persist,
                                                                   CPersistNode& element, int typeCode)
{
    (void)persist;
    (void)element;
    const MarkupKind* kind = FindMarkupKindByType(typeCode);
    if (kind == nullptr)
        return nullptr;
    auto entity = kind->make(*this);
    entity->SetTypeCode(typeCode);
    return entity;
}
