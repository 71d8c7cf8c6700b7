/*
 * Reads, writes and exports a group of markup entities. Each format reader creates members through
 * the container's factory, stamps them with the group's format version through TakeOverFormat,
 * lets them read themselves and hands them to AddMember. A thread-local counter, raised by
 * CNestedRead for its lifetime, tracks nesting across the recursive reads of the old-text and XML
 * readers. A file nested past maxNesting therefore throws instead of recursing further. Writers
 * pass each member the group's output in member order; DXF also applies the group's turn and scale
 * about its pivot. ReadBackBounds supplies the extents written, so that a reader works out the
 * same box.
 */
#include "markup_entity_group.h"

#include "entity_container.h"
#include "markup_exception.h"
#include "markup_line.h"
#include "markup_page.h"
#include "markup_persist.h"
#include "markup_tag.h"
#include "markup_token.h"
#include "mrk_value_writers.h"
#include "old_mrk_attributes.h"
#include "page_mapping.h"
#include "xml_entity_attributes.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

namespace
{

// These are the leading spaces of the group's opening and closing tag lines.
constexpr std::string_view tagIndent = "         ";
// The TYPE a group writes; the tag factory also takes 5.
constexpr int groupKind = 19;

// Files before version 3.3 drew wide lines solid whatever their style.
constexpr double widestStyledLine = 0.002;

// Groups hold groups: the readers of a group run inside the readers of the
// group that holds it. Markup is read on one thread.
thread_local int nestingDepth = 0;

class CNestedRead
{
public:
    CNestedRead() { ++nestingDepth; }
    ~CNestedRead() { --nestingDepth; }
    CNestedRead(const CNestedRead&) = delete;
    CNestedRead& operator=(const CNestedRead&) = delete;

    // The count includes this level: with maxNesting N, the read at depth N+1 throws.
    bool TooDeep() const { return nestingDepth > CMarkupEntityGroup::maxNesting; }
};

// A turn in degrees as the group keeps it, in [0, 360).
CAngle TurnOf(double degrees)
{
    // fmod keeps the sign of its input: -90 stays -90 and then becomes 270, while 725 becomes 5.
    double turn = std::fmod(degrees, 360.0);
    if (turn < 0.0)
        turn += 360.0;
    return CAngle(turn);
}

// The part of a box on the page; a box wholly off it becomes the stretch of
// the edge nearest to it.
CDRect ClampedToPage(const CDRect& box)
{
    // For example, box (-0.2,0.3)-(0.4,1.5) becomes (0,0.3)-(0.4,1), and box (1.2,0.1)-(1.5,0.2)
    // collapses to the segment (1,0.1)-(1,0.2) on the right edge.
    const auto onPage = [](const CDPoint& point)
    { return CDPoint(std::clamp(point.X(), 0.0, 1.0), std::clamp(point.Y(), 0.0, 1.0)); };
    return CDRect(onPage(box.LowCorner()), onPage(box.HighCorner()));
}

} // namespace

CMarkupEntityGroup::CMarkupEntityGroup(const CVectEntityProp& properties, CEntityContainer* container,
                                       const CEntityList& members)
    : CVectorGroup(properties, container, members)
{
}

void CMarkupEntityGroup::TakeOverFormat(CVectorEntity& member) const
{
    member.SetFormatVersion(m_formatMajor, m_formatMinor, m_formatRevision);
    member.SetLegacyConverted(m_legacyConverted);
    member.SetCurrentFormat(m_currentFormat);
}

CDRect CMarkupEntityGroup::ReadBackBounds() const
{
    // An empty group reports a box of zero size at the page centre.
    if (m_members.empty())
        return CDRect(CDPoint(0.5, 0.5), CDPoint(0.5, 0.5));
    CDRect bounds;
    for (const auto& member : m_members)
    {
        CDRect memberBounds = member->Bounds();
        // Nested groups and lines use what a reader would rebuild for them (the nested read-back
        // box, the line's point bounds) instead of Bounds.
        if (const auto* group = dynamic_cast<const CMarkupEntityGroup*>(member.get()))
            memberBounds = group->ReadBackBounds();
        else if (const auto* line = dynamic_cast<const CMarkupLine*>(member.get()))
            memberBounds = line->PointBounds();
        // The first member seeds the box, so the default-constructed CDRect never enters the
        // union.
        bounds = member == m_members.front() ? memberBounds : Union(bounds, memberBounds);
    }
    return bounds;
}

void CMarkupEntityGroup::ReadTag(CMarkupTag& tag, const CMarkupExtent& mapping)
{
    // Colour, width and bounds are the members'.
    int unusedInt = 0;
    // These are taken only to consume them from the tag; their values are thrown away.
    double unused[4] = {};
    tag.TakeInts("COLOR", &unusedInt);
    tag.TakeReals("LWID", &unused[0]);
    tag.TakeInts("UID", &unusedInt);
    tag.TakeReals("EXT", &unused[0], &unused[1], &unused[2], &unused[3]);

    int layer = -1;
    const bool layerGiven = tag.TakeInts("LNUM", &layer);
    double angle = 0.0;
    tag.TakeReals("ANGLE", &angle);
    double scale = 1.0;
    tag.TakeReals("SCALE", &scale);
    // The tag is rejected at its position for a LNUM that is present but negative, a non-finite
    // angle or scale, or a scale not above zero. The negated comparison also catches NaN.
    if ((layerGiven && layer < 0) || !std::isfinite(angle) || !std::isfinite(scale) || !(scale > 0.0))
        throw CMarkupException::EValid(tag.Position());
    SetAngle(TurnOf(angle));
    m_scale = scale;

    // The two parts are tested separately: 3.2 and 2.1 qualify, while 3.3 and 2.5 do not.
    const bool solidWideLines = m_formatMajor <= 3 && m_formatMinor <= 2;
    CMarkupTagList& children = tag.Children();
    while (!children.empty())
    {
        // Each child is moved out of the list, so the tag ends up with no children.
        const std::unique_ptr<CMarkupTag> child = std::move(children.front());
        children.pop_front();
        const std::string keyword = child->UnescapedText();
        int kind = -1;
        child->TakeInts("TYPE", &kind);
        // Members are made from the keyword and TYPE. Without a container, or for a pair the
        // factory does not know, the child is reported and skipped.
        std::unique_ptr<CVectorEntity> member =
            m_container != nullptr ? m_container->CreateEntityFromTag(keyword, kind) : nullptr;
        if (member == nullptr)
        {
            ReportUnknownEntityKind(keyword);
            continue;
        }
        // The format version is set before ReadTag, so the member reads under the group's version
        // rules.
        TakeOverFormat(*member);
        member->ReadTag(*child, mapping);
        CVectEntityProp& prop = member->Properties();
        // Without LNUM, the first member read supplies the group's layer.
        if (layer < 0)
            layer = prop.Layer();
        if (prop.LineWidth() > widestStyledLine && solidWideLines)
            prop.SetLineStyle(1);
        // The reference is kept so that UpdateTypeCode can run after ownership passes to
        // AddMember.
        CVectorEntity& added = *member;
        AddMember(std::move(member));
        added.UpdateTypeCode();
    }
    if (layer >= 0)
        m_prop.SetLayer(layer);
    CDRect bounds;
    DrawBounds(bounds);
}

void CMarkupEntityGroup::ReadOldTag(std::istream& in, const CMarkupExtent& mapping, int value)
{
    (void)value;
    // The older format carries no turn or scale, so both are reset to the identity.
    SetAngle(CAngle(0.0));
    m_scale = 1.0;

    CMarkupToken token;
    token.Read(in);
    // The guard lives until the method returns, so it covers the reads of groups nested inside the
    // loop.
    const CNestedRead nesting;
    if (nesting.TooDeep())
        throw CMarkupException::EValid(token.Position());
    if (!token.IsIdentifier())
    {
        ReportUnknownEntityKind(token.Text());
        return;
    }
    // What the latest attribute record gave, for the next member's reader.
    int recordValue = 0;
    // The loop reads until GRPE or the end of the stream; tokens that are not identifiers are
    // passed over.
    while (!token.IsEnd() && !(token.IsIdentifier() && token.Text() == "GRPE"))
    {
        if (token.IsIdentifier())
        {
            std::string keyword = token.UnescapedText();
            int kind = -1;
            // GRPB opens a nested group: its attribute record is read, then a following integer
            // becomes the kind and the keyword becomes GROUP. Without that integer, GRPB goes to
            // the factory unchanged with kind -1.
            if (keyword == "GRPB")
            {
                recordValue = ReadOldMrkEntityAttributes(in, mapping, nullptr);
                token.Read(in);
                if (token.IsInteger())
                {
                    kind = token.Int();
                    keyword = "GROUP";
                }
            }
            else if (keyword == "PLIN")
            {
                // PLIN is renamed to the factory's keyword LINP.
                keyword = "LINP";
            }
            std::unique_ptr<CVectorEntity> member =
                m_container != nullptr ? m_container->CreateEntityFromTag(keyword, kind) : nullptr;
            if (member != nullptr)
            {
                TakeOverFormat(*member);
                // Only LINP and CIRC read their attribute record here. Other members get the last
                // recordValue, whether it came from an earlier GRPB, LINP or CIRC, or is still 0.
                if (keyword == "LINP" || keyword == "CIRC")
                    recordValue = ReadOldMrkEntityAttributes(in, mapping, member.get());
                member->ReadOldTag(in, mapping, recordValue);
                CVectorEntity& added = *member;
                AddMember(std::move(member));
                added.UpdateTypeCode();
            }
            else
            {
                ReportUnknownEntityKind(keyword);
            }
        }
        token.Read(in);
    }
    // A stream that ends before GRPE leaves the group without its own attributes and without
    // DrawBounds.
    if (token.IsEnd())
        return;
    // After GRPE comes the group's own attribute record.
    ReadOldMrkEntityAttributes(in, mapping, this);
    CDRect bounds;
    DrawBounds(bounds);
}

void CMarkupEntityGroup::WriteTag(std::ostream& out)
{
    out << tagIndent << "< GROUP ";
    WriteMrkIntTag(out, "TYPE", groupKind);
    // The bounds a reader works out, not the turned box of the last drawing.
    out << " < EXT ";
    WriteRect(out, ReadBackBounds());
    out << " > < ANGLE " << m_angle.Degrees() << " > < SCALE " << m_scale << " >";
    // Without it the group would read back on its first member's layer.
    WriteMrkIntTag(out, "LNUM", m_prop.Layer());
    out << '\n';
    for (const auto& member : m_members)
        member->WriteTag(out);
    out << tagIndent << ">\n";
}

void CMarkupEntityGroup::WriteDxf(std::ostream& out, const COrientedRect& transform)
{
    COrientedRect placed = transform;
    // Without a turn or scale, members get the transform unchanged.
    if (HasTransform())
    {
        // Turned (clockwise, as the screen shows it) and scaled about the
        // pivot in the drawing, whose proportions are the page's as the
        // screen shows them.
        const CDPoint pivot = transform.Apply(m_pivot);
        placed = transform * COrientedRect(-pivot) * COrientedRect(m_angle) * COrientedRect(m_scale) *
                 COrientedRect(pivot);
    }
    for (const auto& member : m_members)
        member->WriteDxf(out, placed);
}

void CMarkupEntityGroup::ExportPdf(std::string& out, double aspect, const std::list<std::string>& fontNames,
                                   CCanvas* canvas, int mode)
{
    for (const auto& member : m_members)
        member->ExportPdf(out, aspect, fontNames, canvas, mode);
}

int CMarkupEntityGroup::CollectPdfFonts(int& count, std::list<std::string>& fontNames,
                                        std::list<double>& fontHeights)
{
    for (const auto& member : m_members)
        member->CollectPdfFonts(count, fontNames, fontHeights);
    // Returns the running count after every member has added to it.
    return count;
}

CVectorEntity* CMarkupEntityGroup::Clone(CEntityContainer* container) const
{
    return AdoptClone(std::make_unique<CMarkupEntityGroup>(*this), container);
}

void CMarkupEntityGroup::Assign(const CVectorEntity& source, CCanvas* canvas)
{
    (void)canvas;
    *this = static_cast<const CMarkupEntityGroup&>(source);
}

bool CMarkupEntityGroup::ReadXml(CMarkupPersist& persist, CPersistNode& element, const CMarkupExtent& mapping)
{
    const CNestedRead nesting;
    if (nesting.TooDeep())
        throw CMarkupException::EValid(0);
    ReadXmlEntityExtents(persist, element, mapping, *this);

    bool hasMember = false;
    int layer = 0;
    CPersistNodePtr previous;
    int typeCode = 0;
    // Each child read becomes previous for the next call, and typeCode comes back with each child.
    while (CPersistNodePtr child = persist.ReadNextEntity(element, previous.get(), typeCode))
    {
        std::unique_ptr<CVectorEntity> member =
            m_container != nullptr ? m_container->CreateEntityFromXmlType(persist, *child, typeCode)
                                   : nullptr;
        if (member != nullptr)
        {
            TakeOverFormat(*member);
            member->ReadXml(persist, *child, mapping);
            // Unlike ReadTag, the layer always comes from the first member, and it is left
            // unchanged when there are no members.
            if (!hasMember)
                layer = member->Properties().Layer();
            hasMember = true;
            AddMember(std::move(member));
        }
        previous = std::move(child);
    }
    if (hasMember)
        m_prop.SetLayer(layer);
    CDRect bounds;
    DrawBounds(bounds);
    // Returns true even when no member was read.
    return true;
}

void CMarkupEntityGroup::WriteXml(CMarkupPersist& persist, const CPersistNode* previous, CPersistNode& parent,
                                  std::unique_ptr<CPersistNode>& element)
{
    element = persist.WriteEntity(parent, previous, MarkupEntityGroup);
    // When the persistence layer makes no element, the group writes nothing.
    if (element == nullptr)
        return;
    // A reader refuses extents off the page and works the bounds out from the
    // members anyway: what of them sticks out (a text laid out past the
    // edge) is left out.
    const CDRect bounds = ClampedToPage(ReadBackBounds());
    persist.WriteExtents(*element, bounds.MinX(), bounds.MinY(), bounds.MaxX(), bounds.MaxY());
    if (CPersistNodePtr members = persist.WriteEntities(*element))
    {
        CPersistNodePtr previousMember;
        for (const auto& member : m_members)
        {
            // Deleted members are not written.
            if (member->IsDeleted())
                continue;
            CPersistNodePtr written;
            member->WriteXml(persist, previousMember.get(), *members, written);
            // A member that wrote no element leaves previousMember at the last one written, so the
            // sibling chain skips that member.
            if (written != nullptr)
                previousMember = std::move(written);
        }
        previousMember.reset();
        persist.EndEntities(*members);
    }
    persist.EndEntity(*element);
}

void CMarkupEntityGroup::UpdateTypeCode()
{
    m_typeCode = MarkupEntityGroup;
}

void CMarkupEntityGroup::AssignNumber(int& counter)
{
    // The group takes the counter's value and moves it on by one; its members are not visited
    // here.
    m_number = counter;
    ++counter;
}
