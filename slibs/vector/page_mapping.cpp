/*
 * Brings imported rectangles onto the page and writes rectangles back out. CornerExtents clamps
 * two corners to the page size and flips their y. MapEntityFromPage feeds those corners through
 * the page mapping to set an entity's bounds. ImportDafRecord fills an entity whose first two
 * points are a DAF frame, ready for that mapping.
 */
#include "page_mapping.h"

#include <algorithm>
#include <array>
#include <ostream>

#include "daf_object.h"
#include "vector_entity.h"

void CornerExtents(const PageMapping& mapping, double& x1, double& y1, double& x2, double& y2)
{
    for (double* v : {&x1, &y1, &x2, &y2})
        if (*v < 0.0)
            *v = 0.0;
    if (x1 > mapping.m_width)
        x1 = mapping.m_width;
    if (x2 > mapping.m_width)
        x2 = mapping.m_width;
    if (y1 > mapping.m_height)
        y1 = mapping.m_height;
    if (y2 > mapping.m_height)
        y2 = mapping.m_height;
    // The flip measures from the page top: with height 100, y 30 becomes 70.
    y1 = mapping.m_height - y1;
    y2 = mapping.m_height - y2;
}

void MapEntityFromPage(const PageMapping& mapping, CVectorEntity& entity)
{
    const std::vector<CDPoint>& points = entity.Points();
    VASSERT_TEXT(points.size() >= 2, "m_points.size() >= 2");
    if (points.size() < 2)
        return;
    double ax = points[0].X();
    double ay = points[0].Y();
    double bx = points[1].X();
    double by = points[1].Y();
    // Clamping, flipping and mapping work on copies, so the entity's stored points stay in page
    // units.
    CornerExtents(mapping, ax, ay, bx, by);
    CDPoint a(ax, ay);
    CDPoint b(bx, by);
    MapPagePoint(a, mapping);
    MapPagePoint(b, mapping);
    CDRect r(a, b);
    // Only a box wider and taller than 0.95 shrinks, by 0.03 on each side: a whole page from 0 to
    // 1 becomes 0.03 to 0.97.
    if (r.Width() > 0.95 && r.Height() > 0.95)
        r.Inflate(-0.03);
    entity.AssignBounds(r);
}

double DafLineWidth(int index)
{
    static constexpr std::array<double, 21> widths = {
        0.0,  0.0008, 0.0069, 0.0138, 0.0184, 0.023, 0.0276, 0.028, 0.032, 0.036, 0.0384,
        0.04, 0.044,  0.048,  0.052,  0.0544, 0.056, 0.06,   0.064, 0.068, 0.072,
    };
    // Out-of-range indexes clamp: -3 reads entry 0 and 25 reads entry 20.
    return widths[static_cast<size_t>(std::clamp(index, 0, 20))];
}

void ImportDafRecord(const CDafObject& record, CVectorEntity& entity)
{
    CVectEntityProp& prop = entity.Properties();
    prop.SetColor(0);
    prop.SetFillColor(0);
    prop.SetLayer(0);
    prop.SetLineWidth(DafLineWidth(record.m_lineWidthIndex));
    prop.SetFilled(false);
    std::vector<CDPoint>& points = entity.Points();
    // Left-bottom first, then right-top: the two corners MapEntityFromPage reads as points 0 and
    // 1.
    points.emplace_back(record.m_frameLeft, record.m_frameBottom);
    points.emplace_back(record.m_frameRight, record.m_frameTop);
    prop.SetTime(0);
    prop.SetLineStyle(1);
    prop.SetAuthor("");
    entity.SetMapped(false);
}

std::ostream& WriteRect(std::ostream& out, const CDRect& rect)
{
    return out << rect.MinX() << ' ' << rect.MinY() << ' ' << rect.MaxX() << ' ' << rect.MaxY();
}
