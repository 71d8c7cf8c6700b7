// The markup page's entity factories: every file reader makes its entities
// here, then lets each read itself.

#include "markup_page.h"

#include <algorithm>
#include <iostream>
#include <iterator>
#include <string_view>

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
#include "markup_text.h"

namespace
{

// Kind links the readers' keywords and type codes to the constructors in Make; none marks a GROUP
// type that has no entity, and Make returns null for it.
enum class Kind
{
    none,
    line,
    rectangle,
    polyline,
    ellipse,
    arc,
    circularArc,
    crossout,
    sketch,
    cloud,
    group,
    changemark,
    text,
};

struct TagKeyword
{
    std::string_view keyword;
    Kind kind;
};

// Several keywords share one kind: RECT and FRCT both make a rectangle, and five keywords make a
// polyline. A lookup compares the whole keyword, case included. "GROUP" is not in the table
// because its kind depends on a type number.
const TagKeyword tagKeywords[] = {
    {"LINE", Kind::line},       {"RECT", Kind::rectangle}, {"FRCT", Kind::rectangle}, {"PGON", Kind::polyline},
    {"MLIN", Kind::polyline},   {"LINP", Kind::polyline},  {"PHID", Kind::polyline},  {"PHLT", Kind::polyline},
    {"ELPS", Kind::ellipse},    {"CIRC", Kind::ellipse},   {"ARC", Kind::arc},        {"CARC", Kind::circularArc},
    {"XOUT", Kind::crossout},   {"SKCH", Kind::sketch},    {"PLIN", Kind::sketch},    {"CLOUD", Kind::cloud},
    {"POST", Kind::changemark}, {"TEXT", Kind::text},      {"ASC", Kind::text},
};

// The kind a "GROUP" tag of the older layouts stands for by its "TYPE".
Kind GroupKind(int type)
{
    // Any type not listed maps to none, so such a GROUP tag yields no entity.
    switch (type)
    {
        case 17:
            return Kind::crossout;
        case 15:
            return Kind::cloud;
        case 19:
        case 5:
            return Kind::group;
        case 6:
        case 7:
            return Kind::changemark;
        case 0:
            return Kind::text;
        default:
            return Kind::none;
    }
}

Kind XmlKind(int typeCode)
{
    // Any code not listed, unknown ones included, falls to a line, so this never gives Kind::none
    // and Make never returns null when called from here.
    switch (typeCode)
    {
        case MarkupEntitySketch:
            return Kind::sketch;
        case MarkupEntityArc:
            return Kind::arc;
        case MarkupEntityPolyline:
        case MarkupEntityPolygon:
            return Kind::polyline;
        case MarkupEntityRectangle:
            return Kind::rectangle;
        case MarkupEntityEllipse:
            return Kind::ellipse;
        case MarkupEntityCloud:
            return Kind::cloud;
        case MarkupEntityCrossout:
            return Kind::crossout;
        case MarkupEntityGroup:
            return Kind::group;
        case MarkupEntityChangemark:
        case MarkupEntityHyperChangemark:
            return Kind::changemark;
        case MarkupEntityText:
        case MarkupEntityUnformattedText:
            return Kind::text;
        default:
            return Kind::line;
    }
}

// The unit square, default properties, the container; no arrowheads on the
// kinds that may have them, no caret on a text. A changemark comes with empty
// texts, keeps its proportions and is filled plainly.
std::unique_ptr<CVectorEntity> Make(Kind kind, CEntityContainer& container)
{
    // Every entity is built on the unit square with default properties; these are there to be
    // overwritten when the entity reads itself.
    const CDRect unit(CDPoint(0.0, 0.0), CDPoint(1.0, 1.0));
    const CVectEntityProp properties;
    switch (kind)
    {
        case Kind::line:
            return std::make_unique<CMarkupLine>(unit, properties, &container, 0, 1, 1);
        case Kind::rectangle:
            return std::make_unique<CMarkupRectangle>(unit, properties, &container);
        case Kind::polyline:
            return std::make_unique<CMarkupPolyline>(unit, properties, &container);
        case Kind::ellipse:
            return std::make_unique<CMarkupEllipse>(unit, properties, &container);
        case Kind::arc:
            return std::make_unique<CMarkupArc>(unit, properties, &container);
        case Kind::circularArc:
            return std::make_unique<CMarkupCircularArc>(unit, properties, &container, 0, 1, 1);
        case Kind::crossout:
            return std::make_unique<CMarkupCrossout>(unit, properties, &container);
        case Kind::sketch:
            return std::make_unique<CMarkupSketch>(unit, properties, &container);
        case Kind::cloud:
            return std::make_unique<CMarkupCloud>(unit, properties, &container);
        // A group is made from properties alone, with no rectangle, and starts with an empty child
        // list.
        case Kind::group:
            return std::make_unique<CMarkupEntityGroup>(properties, &container, CEntityList());
        case Kind::changemark:
            return std::make_unique<CMarkupChangemark>(unit, properties, &container);
        case Kind::text:
            return std::make_unique<CMarkupText>(unit, properties, &container);
        case Kind::none:
            break;
    }
    // Only Kind::none breaks out of the switch and reaches this null.
    return nullptr;
}

} // namespace

std::unique_ptr<CVectorEntity> CMarkupPage::MakeEntityFromTag(std::string_view keyword, int groupKind,
                                                              CEntityContainer& container)
{
    // GROUP is checked first because its kind comes from groupKind, not from the keyword; an
    // unlisted type gives null.
    if (keyword == "GROUP")
        return Make(GroupKind(groupKind), container);
    const auto it = std::find_if(std::begin(tagKeywords), std::end(tagKeywords),
                                 [keyword](const TagKeyword& k) { return k.keyword == keyword; });
    // An unknown keyword gives null rather than an exception.
    return it != std::end(tagKeywords) ? Make(it->kind, container) : nullptr;
}

bool CMarkupPage::IsEntityKeyword(std::string_view keyword)
{
    // This knows the same keywords as MakeEntityFromTag, but a GROUP passes here even when its
    // type would make no entity there.
    return keyword == "GROUP" || std::any_of(std::begin(tagKeywords), std::end(tagKeywords),
                                             [keyword](const TagKeyword& k) { return k.keyword == keyword; });
}

std::unique_ptr<CVectorEntity> CMarkupPage::MakeEntityFromXmlType(int typeCode, CEntityContainer& container)
{
    std::unique_ptr<CVectorEntity> entity = Make(XmlKind(typeCode), container);
    // The hyper changemark is built as a plain changemark, and MakeHyperlink sets it apart. The
    // cast holds because XmlKind maps this code to Kind::changemark.
    if (typeCode == MarkupEntityHyperChangemark)
        static_cast<CMarkupChangemark&>(*entity).MakeHyperlink();
    // The given code is stored as it is, so a polygon keeps its own code though it is built as a
    // polyline, and an unknown code stays on the line made for it.
    entity->SetTypeCode(typeCode);
    return entity;
}

std::unique_ptr<CVectorEntity> CMarkupPage::CreateEntityFromTag(const std::string& keyword, int groupKind)
{
    // The page itself is the container of every entity made here.
    return MakeEntityFromTag(keyword, groupKind, *this);
}

std::unique_ptr<CVectorEntity> CMarkupPage::CreateEntityFromXmlType(CMarkupPersist& persist, CPersistNode& element,
                                                                    int typeCode)
{
    (void)persist;
    (void)element;
    // Only the type code decides the kind; persist and element are not used here.
    return MakeEntityFromXmlType(typeCode, *this);
}

void ReportUnknownEntityKind(std::string_view keyword)
{
    // The keyword goes to standard error between quotes, and nothing is thrown here.
    std::cerr << "Can't read entity type '" << keyword << "'\n";
}
