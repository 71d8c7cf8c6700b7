#include "markup_kinds.h"

#include "markup_arc.h"
#include "markup_circular_arc.h"
#include "markup_cloud.h"
#include "markup_crossout.h"
#include "markup_line.h"
#include "markup_polyline.h"
#include "markup_rectangle.h"
#include "markup_sketch.h"
#include "markup_tag.h"
#include "old_mrk_attributes.h"

#include <algorithm>

namespace
{

template <class Kind>
std::unique_ptr<CVectorEntity> Make(CEntityContainer& page)
{
    return std::make_unique<Kind>(CDRect(CDPoint(0.0, 0.0), CDPoint(1.0, 1.0)), CVectEntityProp(), &page);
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
    {"XOUT", MarkupEntityCrossout, Make<CMarkupCrossout>},
    {"GROUP", 0, Make<CMarkupCrossout>, 17},
    {"CLOUD", MarkupEntityCloud, Make<CMarkupCloud>, 0, true},
    {"GROUP", 0, Make<CMarkupCloud>, 15},
    {"ARC", MarkupEntityArc, Make<CMarkupArc>},
    // A line with heads is written under the same keyword as an "Arrow".
    {"LINE", MarkupEntityLine, Make<CMarkupLine>, 0, true},
    {"LINE", MarkupEntityArrow, Make<CMarkupLine>, 0, true},
    {"CARC", 0, Make<CMarkupCircularArc>},
};

} // namespace

std::span<const MarkupKind> MarkupKinds()
{
    return kinds;
}

const MarkupKind* FindMarkupKind(std::string_view keyword, int groupType)
{
    const auto it = std::find_if(std::begin(kinds), std::end(kinds), [&](const MarkupKind& k)
                                 { return k.keyword == keyword && k.groupType == groupType; });
    return it == std::end(kinds) ? nullptr : &*it;
}

const MarkupKind* FindMarkupKind(const CMarkupTag& tag)
{
    int groupType = 0;
    tag.GetIntIfNamed("GROUP", groupType);
    return FindMarkupKind(tag.Text(), groupType);
}

const MarkupKind* FindMarkupKindByType(int typeCode)
{
    if (typeCode == 0)
        return nullptr;
    const auto it = std::find_if(std::begin(kinds), std::end(kinds),
                                 [&](const MarkupKind& k) { return k.typeCode == typeCode; });
    return it == std::end(kinds) ? nullptr : &*it;
}

std::unique_ptr<CVectorEntity> ReadMarkupEntity(CMarkupTag& tag, CEntityContainer& page,
                                                const CMarkupExtent& mapping)
{
    const MarkupKind* kind = FindMarkupKind(tag);
    if (kind == nullptr)
        return nullptr;
    auto entity = kind->make(page);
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
