#include "markup_kinds.h"

#include "markup_circular_arc.h"
#include "markup_line.h"
#include "markup_polyline.h"
#include "markup_sketch.h"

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
    {"LINE", MarkupEntityLine, Make<CMarkupLine>},
    // A line with heads is written under the same keyword as an "Arrow".
    {"LINE", MarkupEntityArrow, Make<CMarkupLine>},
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
