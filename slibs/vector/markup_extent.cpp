/*
 * Maps stored page coordinates into the unit square: subtract the origin, divide by the size, then
 * for angles strictly inside (0, 360) turn the result about the page centre. MapLength and
 * MapPagePoint both go through Map.
 */
#include "markup_extent.h"

#include <cmath>

CDPoint CMarkupExtent::Map(const CDPoint& point) const
{
    VASSERT(m_width != 0.0 && m_height != 0.0);
    const CDPoint scaled((point.X() - m_originX) / m_width, (point.Y() - m_originY) / m_height);
    if (!(m_angle > 0.0 && m_angle < 360.0))
        return scaled;
    // Shift the centre (0.5, 0.5) to the origin, rotate, then shift back. With origin (10, 20) and
    // size 100 by 50, the point (60, 45) scales to (0.5, 0.5) and stays there at any angle.
    const COrientedRect aboutCentre = COrientedRect(CDPoint(-0.5, -0.5)) * COrientedRect(CAngle(m_angle)) *
                                      COrientedRect(CDPoint(0.5, 0.5));
    return aboutCentre.Apply(scaled);
}

double CMarkupExtent::MapLength(double length) const
{
    return std::fabs(Map(CDPoint(length, length)).X() - Map(CDPoint(0.0, 0.0)).X());
}

bool CMarkupExtent::IsUsable() const
{
    return std::isfinite(m_originX) && std::isfinite(m_originY) && std::isfinite(m_width) &&
           std::isfinite(m_height) && m_width != 0.0 && m_height != 0.0;
}

void MapPagePoint(CDPoint& point, const CMarkupExtent& extent)
{
    point = extent.Map(point);
}
