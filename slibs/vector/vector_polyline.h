#pragma once

// The point-list shape: page points drawn as an open polyline or, closed, as
// a polygon that can be filled. Its handles are its points. The drawing
// tools build it point by point; file readers fill its list directly, so
// every operation copes with an empty list.

#include <vector>

#include "vector_entity.h"

class CVectorPolyline : public CVectorEntity
{
public:
    // Empty and open.
    CVectorPolyline();
    CVectorPolyline(const CDRect& bounds, const CVectEntityProp& properties, CEntityContainer* container);
    CVectorPolyline(const CVectorPolyline& source);
    CVectorPolyline& operator=(const CVectorPolyline& source);
    ~CVectorPolyline() override = default;

    // Without a page the line is black. A highlighted open line is drawn
    // outside the off-screen drawing the page opened for it.
    void Draw(CCanvas& canvas, const CDRect* region) override;
    bool Move(const CDPoint& offset, CCanvas& canvas) override;
    // CloneShape: undo snapshots and copies keep the class and the points.
    CVectorEntity* Clone(CEntityContainer* container) const override;
    void Assign(const CVectorEntity& source, CCanvas* canvas) override;
    // Near an edge; a filled one anywhere inside too, even while open.
    bool HitTest(const CDPoint& point, CCanvas& canvas) const override;
    int HandleCount() const override;
    // Handle n is point n - 1.
    void HandlePosition(CDPoint& position, int handle) const override;
    // The four-way arrow for every point.
    int HandleCursor(int handle, CCanvas& canvas) const override;
    // Moves one point; false, with nothing changed, for a point outside the
    // page or a handle the list does not have.
    bool DragHandle(int handle, const CDPoint& point, CCanvas& canvas) override;
    // The box of the points (grown by half the line width when filled and
    // open, as far as the page reaches), stored as the bounds. An empty list
    // keeps the bounds it has.
    void DrawBounds(CDRect& bounds) override;
    void ScaleAbout(const CDPoint& centre, const CDPoint& factors) override;
    // False, with nothing changed, for no turn or no points.
    bool RotateAbout(const CDPoint& centre, const CAngle& angle) override;

    // Added after the entity base's operations.

    // False, with nothing changed, for a point equal to the last one.
    virtual bool AddPoint(const CDPoint& point, CCanvas& canvas);
    // With a container the copy is added to it with an undo record.
    virtual CVectorEntity* CloneShape(CEntityContainer* container) const;
    virtual bool IsClosed() const { return m_closed; }
    // Neither repaints nor recomputes the bounds.
    virtual void SetClosed(bool closed) { m_closed = closed; }

    // Even-odd test with a ray towards +x; the vertices are taken as a
    // closed polygon and horizontal edges never count.
    static bool PointInPolygon(const CDPoint& point, const std::vector<CDPoint>& vertices);

protected:
    bool m_closed = false;
};
