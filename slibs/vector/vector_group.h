#pragma once

// A group holds other entities as its members and draws them as one, turned
// by its angle and scaled by its scale about its pivot. The group owns its
// members; they are not in the page's entity list. Every copy of a group,
// undo snapshots included, holds copies of the members of its own.

#include <memory>
#include <string>
#include <vector>

#include "tool_host.h"
#include "vector_entity.h"

class CVectorGroup : public CVectorEntity
{
public:
    using MemberList = std::vector<std::unique_ptr<CVectorEntity>>;

    // Bounds the unit square, angle 0, scale 1, never filled. The group
    // holds copies of the entities, which belong to the group's container;
    // the caller runs DrawBounds next.
    CVectorGroup(const CVectEntityProp& properties, CEntityContainer* container, const CEntityList& members);
    // Copies the members as well.
    CVectorGroup(const CVectorGroup& source);
    CVectorGroup& operator=(const CVectorGroup& source);
    ~CVectorGroup() override;

    // The members between BeginTransform and EndTransform.
    void Draw(CCanvas& canvas, const CDRect* region) override;
    // False for no offset, and, with nothing changed, when the group would
    // leave the page.
    bool Move(const CDPoint& offset, CCanvas& canvas) override;
    // The whole state, angle and scale included, with copies of the members.
    CVectorEntity* Clone(CEntityContainer* container) const override;
    // Replaces the members with copies of the source's.
    void Assign(const CVectorEntity& source, CCanvas* canvas) override;
    CVectorGroup* AsGroup() override;
    bool GetGroup(CVectorGroup*& group) override;
    // Scales the members about the opposite handle.
    bool DragHandle(int handle, const CDPoint& point, CCanvas& canvas) override;
    // The union of the members' bounds with the widest member's line width;
    // the pivot becomes its centre. An empty group lies at the page's
    // centre.
    void DrawBounds(CDRect& bounds) override;
    void SetContainer(CEntityContainer* container) override;
    // Refused, with nothing changed, when the group would become too thin
    // or a member would leave the page.
    void ScaleAbout(const CDPoint& centre, const CDPoint& factors) override;
    // The members' too; the group is never filled.
    void SetProperties(const CVectEntityProp& source, const CVectEntityPropMask& mask, int flags) override;
    // The members' mode; the group's own stays.
    void SetMode(bool tracking, CCanvas& canvas) override;
    // Turns every member; true when any of them changed.
    bool RotateAbout(const CDPoint& centre, const CAngle& angle) override;
    // A member needs it.
    bool NeedsLayout() const override;

    // Added after the entity base's operations.

    // A new group of copies of the members, angle 0 and scale 1; with a
    // container it is added to it with an undo record.
    virtual CVectorEntity* CloneShape(CEntityContainer* container) const;
    // About the centre of the bounds.
    virtual void Rotate(const CAngle& angle);

    // Pushes the group's turn and scale on the canvas, when it has any, and
    // lets the bounds follow the drawn box; the markup controller draws the
    // members itself between these two.
    void BeginTransform(CCanvas& canvas);
    void EndTransform(CCanvas& canvas);
    // The members' union; while the canvas turns or scales the group, its
    // box under the canvas's transform, which becomes the bounds.
    CDRect TransformBounds(CCanvas* canvas);

    CAngle Angle() const { return m_angle; }
    void SetAngle(const CAngle& angle) { m_angle = angle; }
    double Scale() const { return m_scale; }
    void SetScale(double scale) { m_scale = scale; }
    CDPoint Pivot() const { return m_pivot; }
    const std::string& Name() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }
    const MemberList& Members() const { return m_members; }
    // The members as the container's lists hold entities.
    CEntityList MemberEntities() const;
    // The group takes the entity over; it joins the group's container.
    void AddMember(std::unique_ptr<CVectorEntity> member);

protected:
    bool HasTransform() const { return m_angle.Degrees() != 0.0 || m_scale != 1.0; }
    void CopyMembersFrom(const MemberList& members);

    CAngle m_angle{0.0};
    double m_scale = 1.0;
    CDPoint m_pivot{0.5, 0.5};
    MemberList m_members;
    std::string m_name = "BLOCK_NAME";
};
