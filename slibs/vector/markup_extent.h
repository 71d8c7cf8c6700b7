#pragma once

// The coordinate context of a markup page: maps the coordinates a file stores
// for a page into the page's unit square.

#include "point_rect.h"

class CMarkupExtent
{
public:
    // The identity: origin (0, 0), width and height 1, no turn.
    CMarkupExtent() = default;
    CMarkupExtent(double originX, double originY, double width, double height, double angle)
        : m_originX(originX), m_originY(originY), m_width(width), m_height(height), m_angle(angle)
    {
    }
    // Origin the first corner, size up to the second.
    CMarkupExtent(const CDPoint& first, const CDPoint& second, double angle)
        : CMarkupExtent(first.X(), first.Y(), second.X() - first.X(), second.Y() - first.Y(), angle)
    {
    }

    // ((x − origin x) / width, (y − origin y) / height), then, for an angle
    // strictly between 0 and 360, turned by it about the page centre with the
    // rotation map of the angle.
    CDPoint Map(const CDPoint& point) const;

    // A line width stored in file units, in the page's scale: the distance in
    // x between the images of (w, w) and (0, 0).
    double MapLength(double length) const;

    // Whether Map can be asked: origin and size finite, width and height not
    // 0. The readers refuse a page whose stored size gives anything else.
    bool IsUsable() const;

    // The record's fields, in file order; the callers fill them directly.
    double m_originX = 0.0;
    double m_originY = 0.0;
    double m_width = 1.0;
    double m_height = 1.0;
    double m_angle = 0.0;
};

// The entity readers and the DAF import know the record by this name.
using PageMapping = CMarkupExtent;

// Maps the point in place (CMarkupExtent::Map).
void MapPagePoint(CDPoint& point, const CMarkupExtent& extent);
