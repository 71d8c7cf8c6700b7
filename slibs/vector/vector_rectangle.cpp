/*
 * Draws, hit-tests, renumbers handles and turns shapes whose whole geometry is their bounds, for
 * the rectangle and for the ellipse built on it. Both choose pen and brush through
 * SelectPenAndBrush, with colours from the owning page's palette. The ellipse pushes a turn by its
 * property angle about the bounds' centre before drawing and pops it afterwards, while its hit
 * test uses the unturned bounds.
 */
#include "vector_rectangle.h"

#include <algorithm>
#include <array>

#include "canvas.h"
#include "entity_container.h"

CVectorRectangle::CVectorRectangle(const CDRect& bounds, const CVectEntityProp& properties,
                                   CEntityContainer* container)
    : CVectorEntity(bounds, properties, container)
{
}

bool CVectorRectangle::SelectPenAndBrush(CCanvas& canvas) const
{
    // With no page there is no palette: false is returned and nothing is selected, so Draw draws
    // nothing.
    if (m_container == nullptr)
        return false;
    if (m_prop.IsFilled())
    {
        // A hidden box must cover what lies below in exactly its colour.
        const CVColor fill = m_container->LookupPaletteColor(m_prop.FillColor());
        canvas.SetBrush(&fill, 1, m_prop.IsHide());
        canvas.SetPen(nullptr, 0, 0.0);
    }
    else
    {
        const CVColor line = m_container->LookupPaletteColor(m_prop.Color());
        canvas.SetBrush(nullptr, 0, false);
        canvas.SetPen(&line, m_prop.LineStyle(), m_prop.LineWidth());
    }
    return true;
}

void CVectorRectangle::Draw(CCanvas& canvas, const CDRect* region)
{
    (void)region;
    if (SelectPenAndBrush(canvas))
        canvas.DrawRectangle(m_bounds);
}

CVectorEntity* CVectorRectangle::Clone(CEntityContainer* container) const
{
    return CloneShape(container);
}

CVectorEntity* CVectorRectangle::CloneShape(CEntityContainer* container) const
{
    return AdoptClone(std::make_unique<CVectorRectangle>(*this), container);
}

bool CVectorRectangle::HitTest(const CDPoint& point, CCanvas& canvas) const
{
    if (!CVectorEntity::HitTest(point, canvas))
        return false;
    // A filled rectangle is hit anywhere the base test accepts.
    if (m_prop.IsFilled())
        return true;
    const double xl = m_bounds.MinX();
    const double xh = m_bounds.MaxX();
    const double yl = m_bounds.MinY();
    const double yh = m_bounds.MaxY();
    // Five points close the outline into four edges, each tested with the line width as tolerance.
    const std::array<CDPoint, 5> outline = {CDPoint(xl, yh), CDPoint(xh, yh), CDPoint(xh, yl),
                                            CDPoint(xl, yl), CDPoint(xl, yh)};
    for (size_t i = 1; i < outline.size(); ++i)
        if (canvas.HitTestSegment(outline[i - 1], outline[i], point, m_prop.LineWidth()))
            return true;
    return false;
}

int CVectorRectangle::MapHandle(int handle, const CDPoint& point) const
{
    const double xl = m_bounds.MinX();
    const double xh = m_bounds.MaxX();
    const double yl = m_bounds.MinY();
    const double yh = m_bounds.MaxY();
    // Edge handles 2 and 4 become 6 and 8, and back, once the point crosses the opposite edge.
    // With bounds y 0.2 to 0.4, handle 2 dragged to y 0.1 lies outside y 0.2 to 1 and becomes 6.
    switch (handle)
    {
        case 2:
            return CDRect(CDPoint(0.0, yl), CDPoint(1.0, 1.0)).Contains(point) ? 2 : 6;
        case 4:
            return CDRect(CDPoint(xl, 0.0), CDPoint(1.0, 1.0)).Contains(point) ? 4 : 8;
        case 6:
            return CDRect(CDPoint(0.0, 0.0), CDPoint(1.0, yh)).Contains(point) ? 6 : 2;
        case 8:
            return CDRect(CDPoint(0.0, 0.0), CDPoint(xh, 1.0)).Contains(point) ? 8 : 4;
        case 1:
        case 3:
        case 5:
        case 7:
        {
            // The page cut into quarters at the opposite corner; on a shared
            // border the earlier quarter wins.
            CDPoint anchor;
            // A corner dragged past its opposite corner, into the quarter between that corner and
            // (1, 0), returns 5.
            HandlePosition(anchor, OppositeHandle(handle));
            if (CDRect(anchor, CDPoint(0.0, 1.0)).Contains(point))
                return 1;
            if (CDRect(anchor, CDPoint(1.0, 1.0)).Contains(point))
                return 3;
            if (CDRect(anchor, CDPoint(1.0, 0.0)).Contains(point))
                return 5;
            return 7;
        }
        // Any other handle number passes through unchanged.
        default:
            return handle;
    }
}

bool CVectorRectangle::RotateAbout(const CDPoint& centre, const CAngle& angle)
{
    if (angle.Degrees() == 0.0)
        return false;
    const double xl = m_bounds.MinX();
    const double xh = m_bounds.MaxX();
    const double yl = m_bounds.MinY();
    const double yh = m_bounds.MaxY();
    std::array<CDPoint, 4> corners = {CDPoint(xl, yl), CDPoint(xh, yh), CDPoint(xl, yh), CDPoint(xh, yl)};
    for (CDPoint& corner : corners)
        RotatePoint(corner, centre, angle);
    // The box starts at the first corner and takes in each corner, so it encloses all four. It is
    // then rounded as the files write coordinates.
    CDRect turned(corners[0], corners[0]);
    for (const CDPoint& corner : corners)
        turned |= CDRect(corner, corner);
    AssignBounds(RoundedAsWritten(turned));
    return true;
}

CVectorEllipse::CVectorEllipse(const CDRect& bounds, const CVectEntityProp& properties,
                               CEntityContainer* container)
    : CVectorRectangle(bounds, properties, container)
{
}

void CVectorEllipse::Draw(CCanvas& canvas, const CDRect* region)
{
    (void)region;
    // Checked here because the result of SelectPenAndBrush is not.
    if (m_container == nullptr)
        return;
    // Only a non-zero property angle pushes a transform, and only then is one popped.
    const bool turned = m_prop.Angle() != 0.0;
    if (turned)
        canvas.PushRotation(m_bounds.Centre(), CAngle(m_prop.Angle()), 1.0);
    SelectPenAndBrush(canvas);
    canvas.DrawEllipse(m_bounds);
    if (turned)
        canvas.PopTransform();
}

CVectorEntity* CVectorEllipse::CloneShape(CEntityContainer* container) const
{
    return AdoptClone(std::make_unique<CVectorEllipse>(*this), container);
}

bool CVectorEllipse::HitTest(const CDPoint& point, CCanvas& canvas) const
{
    if (!CVectorEntity::HitTest(point, canvas))
        return false;
    const bool filled = m_prop.IsFilled();
    // A filled ellipse counts its inside with no stroke tolerance; an unfilled one uses the line
    // width.
    return canvas.HitTestEllipse(point, m_bounds, filled, filled ? 0.0 : m_prop.LineWidth());
}
