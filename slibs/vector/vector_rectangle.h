#pragma once

// The box shapes: entities whose whole geometry is their bounds. The
// rectangle draws the bounds; the ellipse draws the ellipse inscribed in
// them, turned about their centre by the property angle. The rectangle is
// the base of every box-shaped kind, which inherits its handle renumbering
// and its rotation.
//
// Colours are indices into the palette of the owning page: a box shape that
// belongs to no page draws nothing.

#include "vector_entity.h"

class CVectorRectangle : public CVectorEntity
{
public:
    CVectorRectangle(const CDRect& bounds, const CVectEntityProp& properties, CEntityContainer* container);
    CVectorRectangle(const CVectorRectangle& source) = default;
    CVectorRectangle& operator=(const CVectorRectangle& source) = default;
    ~CVectorRectangle() override = default;

    // Filled: the fill colour and no outline; otherwise the outline alone.
    void Draw(CCanvas& canvas, const CDRect* region) override;
    // CloneShape: undo snapshots and copies keep the class of the shape.
    CVectorEntity* Clone(CEntityContainer* container) const override;
    // An unfilled rectangle is hit on its edges only.
    bool HitTest(const CDPoint& point, CCanvas& canvas) const override;
    // A handle dragged across the opposite edge or corner becomes the
    // mirrored one.
    int MapHandle(int handle, const CDPoint& point) const override;
    // The bounds become the box of the turned corners; the property angle
    // stays. False for a turn of exactly 0 degrees.
    bool RotateAbout(const CDPoint& centre, const CAngle& angle) override;

    // Added after the entity base's operations. With a container the copy
    // is added to it with an undo record.
    virtual CVectorEntity* CloneShape(CEntityContainer* container) const;

protected:
    // Selects the pen and brush of the property record; false when there is
    // no palette to take the colours from.
    bool SelectPenAndBrush(CCanvas& canvas) const;
};

class CVectorEllipse : public CVectorRectangle
{
public:
    CVectorEllipse(const CDRect& bounds, const CVectEntityProp& properties, CEntityContainer* container);
    CVectorEllipse(const CVectorEllipse& source) = default;
    CVectorEllipse& operator=(const CVectorEllipse& source) = default;
    ~CVectorEllipse() override = default;

    void Draw(CCanvas& canvas, const CDRect* region) override;
    // Against the unturned ellipse of the bounds.
    bool HitTest(const CDPoint& point, CCanvas& canvas) const override;
    CVectorEntity* CloneShape(CEntityContainer* container) const override;
};
