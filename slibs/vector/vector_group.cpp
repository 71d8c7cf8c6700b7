/*
 * Makes a list of owned member entities act as one entity. Each move, scale, turn, property change
 * or container change is passed to the members, and DrawBounds then reads the group's bounds,
 * pivot and line width back from them. Moves and scales are first tried against the page for every
 * member point, nested groups included, and are refused whole if any point would leave it.
 * BeginTransform pushes the group's turn and scale on the canvas and EndTransform pops them around
 * the member drawing, so the two calls come in pairs.
 */
#include "vector_group.h"

#include "canvas.h"
#include "entity_container.h"

#include <algorithm>

namespace
{
// Below this a scaled group has lost a dimension for good.
constexpr double kThinnestScaledSide = 1e-10;

// Whether the points of the members, and of their members, stay on the page
// where `place` takes them.
template <class Place>
bool MemberPointsStayOnPage(const CVectorGroup::MemberList& members, Place place)
{
    // Depth first: a member's own points are tested, then those of its members if it is a group.
    // An empty list passes.
    for (const auto& member : members)
    {
        if (!member->PointsStayOnPage(place))
            return false;
        const auto* group = dynamic_cast<const CVectorGroup*>(member.get());
        if (group != nullptr && !MemberPointsStayOnPage(group->Members(), place))
            return false;
    }
    return true;
}
} // namespace

// Each non-null entity is cloned detached and joins this group's container through AddMember, so
// the caller's entities stay where they are. Fill is cleared after the base has taken the
// properties.
CVectorGroup::CVectorGroup(const CVectEntityProp& properties, CEntityContainer* container,
                           const CEntityList& members)
    : CVectorEntity(CDRect(CDPoint(0.0, 0.0), CDPoint(1.0, 1.0)), properties, container)
{
    for (const CVectorEntity* member : members)
        if (member != nullptr)
            AddMember(member->CloneDetached());
    m_prop.SetFilled(false);
}

CVectorGroup::CVectorGroup(const CVectorGroup& source)
    : CVectorEntity(source), m_angle(source.m_angle), m_scale(source.m_scale), m_pivot(source.m_pivot),
      m_name(source.m_name)
{
    CopyMembersFrom(source.m_members);
}

CVectorGroup& CVectorGroup::operator=(const CVectorGroup& source)
{
    // Returns early on self-assignment, sparing a clone of every member.
    if (this == &source)
        return *this;
    CVectorEntity::operator=(source);
    m_angle = source.m_angle;
    m_scale = source.m_scale;
    m_pivot = source.m_pivot;
    m_name = source.m_name;
    CopyMembersFrom(source.m_members);
    return *this;
}

CVectorGroup::~CVectorGroup() = default;

// The copies are built in a local list and swapped in only once all are made, so a clone that
// throws leaves the members as they were. They join this group's container, not the source's.
void CVectorGroup::CopyMembersFrom(const MemberList& members)
{
    // Each owner has members of its own: a snapshot and its live group never
    // share one, so either can die first.
    MemberList copies;
    copies.reserve(members.size());
    for (const auto& member : members)
    {
        copies.push_back(member->CloneDetached());
        copies.back()->SetContainer(m_container);
    }
    m_members = std::move(copies);
}

void CVectorGroup::AddMember(std::unique_ptr<CVectorEntity> member)
{
    if (member == nullptr)
        return;
    member->SetContainer(m_container);
    m_members.push_back(std::move(member));
}

// Raw pointers the group keeps owning; they stay valid only while the members are not replaced.
CEntityList CVectorGroup::MemberEntities() const
{
    CEntityList list;
    list.reserve(m_members.size());
    for (const auto& member : m_members)
        list.push_back(member.get());
    return list;
}

void CVectorGroup::BeginTransform(CCanvas& canvas)
{
    // At angle 0 and scale 1 nothing is pushed, and EndTransform then pops nothing, so angle and
    // scale must not change between the two calls.
    if (!HasTransform())
        return;
    canvas.PushRotation(m_pivot, m_angle, m_scale);
    TransformBounds(&canvas);
}

void CVectorGroup::EndTransform(CCanvas& canvas)
{
    if (HasTransform())
        canvas.PopTransform();
}

CDRect CVectorGroup::TransformBounds(CCanvas* canvas)
{
    CDRect r;
    DrawBounds(r);
    // Only a turned group with members, or a scaled one, takes the canvas box. An empty group
    // turned 30 degrees at scale 1 keeps its centre point.
    if (canvas != nullptr && ((!m_members.empty() && m_angle.Degrees() != 0.0) || m_scale != 1.0))
    {
        r = canvas->TransformRect(r);
        AssignBounds(r);
    }
    return r;
}

bool CVectorGroup::NeedsLayout() const
{
    return std::any_of(m_members.begin(), m_members.end(),
                       [](const auto& member) { return member->NeedsLayout(); });
}

void CVectorGroup::Draw(CCanvas& canvas, const CDRect* region)
{
    BeginTransform(canvas);
    for (const auto& member : m_members)
        member->Draw(canvas, region);
    EndTransform(canvas);
}

bool CVectorGroup::Move(const CDPoint& offset, CCanvas& canvas)
{
    if (offset == CDPoint(0.0, 0.0))
        return false;
    // Everything is tried at the offset first, so a refused move changes nothing. Bounds x 0.8 to
    // 0.9 moved by 0.2 reach 1.1 and are refused.
    const CDRect moved = m_bounds + offset;
    if (!moved.IsInUnitSquare() ||
        !MemberPointsStayOnPage(m_members, [&offset](const CDPoint& p) { return p + offset; }))
        return false;
    // The old area is repainted before the change and the new one after it; the second result is
    // returned.
    Invalidate(canvas);
    m_bounds = RoundedAsWritten(moved);
    m_pivot += offset;
    for (const auto& member : m_members)
        member->Move(offset, canvas);
    return Invalidate(canvas);
}

CVectorEntity* CVectorGroup::Clone(CEntityContainer* container) const
{
    return AdoptClone(std::make_unique<CVectorGroup>(*this), container);
}

void CVectorGroup::Assign(const CVectorEntity& source, CCanvas* canvas)
{
    (void)canvas;
    *this = static_cast<const CVectorGroup&>(source);
}

CVectorGroup* CVectorGroup::AsGroup()
{
    return this;
}

bool CVectorGroup::GetGroup(CVectorGroup*& group)
{
    group = this;
    return true;
}

bool CVectorGroup::DragHandle(int handle, const CDPoint& point, CCanvas& canvas)
{
    const CDRect old = m_bounds;
    ScaleByHandle(handle, point, canvas);
    // True only when scaling changed the bounds.
    return !(m_bounds == old);
}

void CVectorGroup::DrawBounds(CDRect& bounds)
{
    if (m_members.empty())
    {
        const CDPoint centre(0.5, 0.5);
        m_prop.SetLineWidth(0.0);
        AssignBounds(CDRect(centre, centre));
        bounds = m_bounds;
        return;
    }
    // The widest line counts: members of widths 0.5 and 2 give the group 2.
    CDRect r = m_members.front()->Bounds();
    double width = m_members.front()->Properties().LineWidth();
    for (size_t i = 1; i < m_members.size(); ++i)
    {
        r |= m_members[i]->Bounds();
        if (m_members[i]->Properties().LineWidth() > width)
            width = m_members[i]->Properties().LineWidth();
    }
    m_pivot = r.Centre();
    m_prop.SetLineWidth(width);
    AssignBounds(r);
    bounds = r;
}

void CVectorGroup::SetContainer(CEntityContainer* container)
{
    CVectorEntity::SetContainer(container);
    for (const auto& member : m_members)
        member->SetContainer(container);
}

void CVectorGroup::ScaleAbout(const CDPoint& centre, const CDPoint& factors)
{
    // A side scaled to 1e-10 or less is refused: a side of 0.2 with factor 0 gives 0. A negative
    // factor fails the same way. Three checks run before any member is scaled: the bounds, each
    // member's box, then every point.
    if (!(m_bounds.Width() * factors.X() > kThinnestScaledSide &&
          m_bounds.Height() * factors.Y() > kThinnestScaledSide))
        return;
    // All or nothing: a member scaled out of the page could not be saved and
    // read back.
    for (const auto& member : m_members)
    {
        CDRect scaled = member->Bounds() - centre;
        scaled.Scale(factors);
        scaled += centre;
        if (!scaled.IsInUnitSquare())
            return;
    }
    if (!MemberPointsStayOnPage(m_members, [&](const CDPoint& p) { return (p - centre) * factors + centre; }))
        return;
    // The base scaling is not run; the bounds and pivot are read back from the scaled members.
    for (const auto& member : m_members)
        member->ScaleAbout(centre, factors);
    CDRect bounds;
    DrawBounds(bounds);
}

void CVectorGroup::SetProperties(const CVectEntityProp& source, const CVectEntityPropMask& mask, int flags)
{
    // The base may set fill from the mask, so it is cleared again last.
    for (const auto& member : m_members)
        member->SetProperties(source, mask, flags);
    CVectorEntity::SetProperties(source, mask, flags);
    m_prop.SetFilled(false);
}

void CVectorGroup::SetMode(bool tracking, CCanvas& canvas)
{
    for (const auto& member : m_members)
        member->SetMode(tracking, canvas);
}

bool CVectorGroup::RotateAbout(const CDPoint& centre, const CAngle& angle)
{
    if (angle.Degrees() == 0.0)
        return false;
    bool changed = false;
    // `|=` still calls every member after one has changed. The bounds are recounted only if any
    // did.
    for (const auto& member : m_members)
        changed |= member->RotateAbout(centre, angle);
    if (changed)
    {
        CDRect bounds;
        DrawBounds(bounds);
    }
    return changed;
}

CVectorEntity* CVectorGroup::CloneShape(CEntityContainer* container) const
{
    // The constructor clones the members once more. Angle, scale and name take their defaults, and
    // the bounds are computed before adoption.
    auto copy = std::make_unique<CVectorGroup>(m_prop, container, MemberEntities());
    CDRect bounds;
    copy->DrawBounds(bounds);
    return AdoptClone(std::move(copy), container);
}

void CVectorGroup::Rotate(const CAngle& angle)
{
    RotateAbout(m_bounds.Centre(), angle);
}
