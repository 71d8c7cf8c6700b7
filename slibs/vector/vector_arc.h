#pragma once

// The arc shapes. The circular arc runs through three points (start, a point
// on the arc, end) and is circular on the screen, whatever the pixel aspect.
// The elliptic arc is the ellipse inscribed in its bounds, turned by the
// property angle, cut between two reference points that it keeps with their
// parametric angles; with any other number of reference points it is the
// whole ellipse.
//
// Neither is ever filled. Colours come from the owning page's palette: an
// arc that belongs to no page draws nothing.

#include <vector>

#include "vector_rectangle.h"

// b lies on the counter-clockwise way from a to c, ends included; for a = c
// the way is the whole turn.
bool IsAngleBetween(const CAngle& a, const CAngle& b, const CAngle& c);

// Appends one point per whole degree of the ellipse inscribed in rect, from
// the start angle counter-clockwise up to (not including) the end angle,
// through 0 degrees when start is not below end, so equal angles give the
// whole ellipse. Angles outside [0, 360) are taken modulo 360. False, with
// nothing appended, for an arc of 3 whole degrees or less or an angle that is
// not a number. The caller closes a whole ellipse itself.
bool SampleEllipseArc(const CDRect& rect, std::vector<CDPoint>& points, double start, double end);

class CVectorArc : public CVectorEntity
{
public:
    // No points yet: the geometry is worked out once all three are there.
    CVectorArc(const CDRect& bounds, const CVectEntityProp& properties, CEntityContainer* container);
    CVectorArc(const CVectorArc& source);
    CVectorArc& operator=(const CVectorArc& source);
    ~CVectorArc() override = default;

    // Works the geometry out first when it is not valid; an arc without a
    // circle draws nothing.
    void Draw(CCanvas& canvas, const CDRect* region) override;
    // The circle's rectangle and the points move with the bounds.
    bool Move(const CDPoint& offset, CCanvas& canvas) override;
    // CloneShape: undo snapshots and copies keep the class and the geometry.
    CVectorEntity* Clone(CEntityContainer* container) const override;
    void Assign(const CVectorEntity& source, CCanvas* canvas) override;
    // Near the arc; an arc without a circle is never hit.
    bool HitTest(const CDPoint& point, CCanvas& canvas) const override;
    int HandleCount() const override;
    // Handle n is point n - 1.
    void HandlePosition(CDPoint& position, int handle) const override;
    // The four-way arrow for every handle.
    int HandleCursor(int handle, CCanvas& canvas) const override;
    // Moves one point. False, with nothing changed, for a point outside the
    // page, an arc with coinciding points, and a result that leaves the page
    // or has no circle (three points on a line).
    bool DragHandle(int handle, const CDPoint& point, CCanvas& canvas) override;
    // Works out the circle, the direction and the bounds (the end points and
    // the circle's extremes the arc passes) and stores the bounds. Without a
    // circle the geometry stays invalid and the bounds become the box of the
    // points.
    void DrawBounds(CDRect& bounds) override;
    // The fill flag follows hide and highlight alone.
    void OnPropertiesChanged(int flags) override;
    // Scales the circle's rectangle as it stands, so a non-uniform factor
    // gives an elliptic arc until the next edit.
    void ScaleAbout(const CDPoint& centre, const CDPoint& factors) override;
    // False for a turn of exactly 0 degrees.
    bool RotateAbout(const CDPoint& centre, const CAngle& angle) override;
    // The circle is worked out for the pixels of the first canvas.
    bool NeedsLayout() const override;

    // Added after the entity base's operations.

    // With a container the copy is added to it with an undo record.
    virtual CVectorEntity* CloneShape(CEntityContainer* container) const;
    virtual void AddPoint(const CDPoint& point);
    // The rectangle of the whole circle that carries the arc; unset until
    // the geometry is valid.
    virtual CDRect ArcRect() const;
    // The middle point lies on the counter-clockwise way from the start to
    // the end.
    virtual bool IsReversed() const;

    // Exactly three finite points that lie on a circle: distinct and not on
    // one line. Readers refuse an arc that fails this.
    bool IsValidArc() const;
    bool IsGeometryValid() const { return m_geometryValid; }

private:
    // Page units per device pixel at the last draw.
    CDPoint m_pixelSize{1.0, 1.0};
    bool m_reversed = false;
    CDRect m_arcRect;
    bool m_geometryValid = false;
};

class CVectorEllipticArc : public CVectorRectangle
{
public:
    // No reference points yet.
    CVectorEllipticArc(const CDRect& bounds, const CVectEntityProp& properties, CEntityContainer* container);
    CVectorEllipticArc(const CVectorEllipticArc& source) = default;
    CVectorEllipticArc& operator=(const CVectorEllipticArc& source) = default;
    ~CVectorEllipticArc() override = default;

    // The arc between two distinct reference points; the whole ellipse for
    // any other count, and for two that coincide (a whole turn).
    void Draw(CCanvas& canvas, const CDRect* region) override;
    // The reference points move with the bounds; the angles stay.
    bool Move(const CDPoint& offset, CCanvas& canvas) override;
    // Against the unturned ellipse: near the arc between the first two
    // reference points; with one reference point never; with none, or the
    // first two coinciding, near the whole outline.
    bool HitTest(const CDPoint& point, CCanvas& canvas) const override;
    // The box handles, then a line from the centre to every reference point
    // that is off both axes.
    void DrawHandles(CCanvas& canvas, int mode) override;
    // The eight box handles, then one per reference point from 9 on.
    int HandleCount() const override;
    void HandlePosition(CDPoint& position, int handle) const override;
    int HandleCursor(int handle, CCanvas& canvas) const override;
    // A box handle resizes and re-places the reference points at their
    // angles; a reference handle moves its point inside the bounds and takes
    // its angle from there. False, with nothing changed, for a point outside
    // the page or the bounds, or a handle the arc does not have.
    bool DragHandle(int handle, const CDPoint& point, CCanvas& canvas) override;
    int MapHandle(int handle, const CDPoint& point) const override;
    void OnPropertiesChanged(int flags) override;
    // The reference points scale with the bounds and their angles are read
    // again from the new bounds.
    void ScaleAbout(const CDPoint& centre, const CDPoint& factors) override;
    bool IsEllipticArc() const override { return true; }
    // The angles turn with the arc; the reference points are placed again on
    // the new bounds. Only the first two are kept. False for a turn of
    // exactly 0 degrees.
    bool RotateAbout(const CDPoint& centre, const CAngle& angle) override;
    // Undo snapshots and copies keep the reference points and angles.
    CVectorEntity* CloneShape(CEntityContainer* container) const override;
    void Assign(const CVectorEntity& source, CCanvas* canvas) override;

    // Added after CloneShape: places every reference point at its angle and
    // marks it.
    virtual void DrawReferenceHandles(CCanvas& canvas);

    // The point at the angle on the ellipse of 0.8 of rect's half axes,
    // inside the drawn outline. Always true.
    static bool PointAt(const CDRect& rect, const CAngle& angle, CDPoint& point);
    // The parametric angle of the point on the ellipse of rect: the inverse
    // of PointAt. The centre itself reads 270 degrees. False, with the angle
    // untouched, when the point gives no angle (not a number).
    static bool AngleOf(const CDRect& rect, const CDPoint& point, CAngle& angle);

    // Appends the two angles and their points on the bounds.
    void UpdateReferencePoints(const CAngle& a, const CAngle& b);
    // Appends one reference point at the angle on the bounds.
    void AddReferenceAngle(const CAngle& angle);

    const std::vector<CDPoint>& ReferencePoints() const { return m_refPoints; }
    const std::vector<CAngle>& ReferenceAngles() const { return m_refAngles; }
    // Exactly two reference points and two angles, all finite. Readers
    // refuse an arc that fails this.
    bool IsValidArc() const;

protected:
    std::vector<CDPoint> m_refPoints;
    // One per reference point.
    std::vector<CAngle> m_refAngles;
};
