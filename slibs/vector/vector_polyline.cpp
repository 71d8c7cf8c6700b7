#include "vector_polyline.h"

#include "canvas.h"
#include "entity_container.h"

#include <algorithm>

namespace
{
// Cursor code of the four-way arrow.
constexpr int kCursorSizeAll = 3;
} // namespace

CVectorPolyline::CVectorPolyline() = default;

CVectorPolyline::CVectorPolyline(const CDRect& bounds, const CVectEntityProp& properties,
                                 CEntityContainer* container)
    : CVectorEntity(bounds, properties, container)
{
}

CVectorPolyline::CVectorPolyline(const CVectorPolyline& source)
    : CVectorEntity(source), m_closed(source.m_closed)
{
    m_points = source.m_points;
}

CVectorPolyline& CVectorPolyline::operator=(const CVectorPolyline& source)
{
    CVectorEntity::operator=(source);
    m_closed = source.m_closed;
    return *this;
}

void CVectorPolyline::Draw(CCanvas& canvas, const CDRect* region)
{
    (void)region;
    if (m_points.empty())
        return;
    const bool highlight = m_prop.IsHighlight();
    const bool hide = m_prop.IsHide();
    // Highlight and hide show the area, not the line: the thinnest pen.
    const double width = highlight || hide ? 0.0 : m_prop.LineWidth();
    CVColor color(0, 0, 0);
    if (m_container != nullptr)
        color = m_container->LookupPaletteColor(m_prop.Color());
    canvas.SetBrush(nullptr, 0, false);
    canvas.SetPen(&color, m_prop.LineStyle(), width);

    if (m_closed)
    {
        if (m_prop.IsFilled())
        {
            CVColor fill(0, 0, 0);
            if (m_container != nullptr)
                fill = m_container->LookupPaletteColor(m_prop.FillColor());
            canvas.SetBrush(&fill, 1, hide);
            canvas.SetPen(nullptr, 0, 0.0);
        }
        canvas.DrawPolygon(m_points);
        return;
    }
    // An open line is never merged as a highlight area: it steps out of the
    // page's off-screen drawing and opens it again for the page to close.
    // Drawn on its own (a tool's pending line) it has nothing to step out of.
    const bool stepOut = highlight && canvas.IsOffscreen();
    if (stepOut)
        canvas.EndOffscreen(false);
    canvas.DrawPolyline(m_points);
    if (stepOut)
        canvas.BeginOffscreen(m_bounds);
}

bool CVectorPolyline::Move(const CDPoint& offset, CCanvas& canvas)
{
    return MoveBoundsWith(offset, canvas, [&] { MovePoints(m_points, offset); });
}

CVectorEntity* CVectorPolyline::Clone(CEntityContainer* container) const
{
    return CloneShape(container);
}

CVectorEntity* CVectorPolyline::CloneShape(CEntityContainer* container) const
{
    return AdoptClone(std::make_unique<CVectorPolyline>(*this), container);
}

void CVectorPolyline::Assign(const CVectorEntity& source, CCanvas* canvas)
{
    (void)canvas;
    *this = static_cast<const CVectorPolyline&>(source);
}

bool CVectorPolyline::HitTest(const CDPoint& point, CCanvas& canvas) const
{
    if (!CVectorEntity::HitTest(point, canvas))
        return false;
    const bool filled = m_prop.IsFilled();
    const double width = filled ? 0.0 : m_prop.LineWidth();
    for (size_t i = 1; i < m_points.size(); ++i)
        if (canvas.HitTestSegment(m_points[i - 1], m_points[i], point, width))
            return true;
    if (m_closed && !m_points.empty() &&
        canvas.HitTestSegment(m_points.back(), m_points.front(), point, width))
        return true;
    return filled && PointInPolygon(point, m_points);
}

bool CVectorPolyline::PointInPolygon(const CDPoint& point, const std::vector<CDPoint>& vertices)
{
    bool inside = false;
    if (vertices.empty())
        return inside;
    size_t j = vertices.size() - 1;
    for (size_t i = 0; i < vertices.size(); ++i)
    {
        const CDPoint& high = vertices[i].Y() >= vertices[j].Y() ? vertices[i] : vertices[j];
        const CDPoint& low = &high == &vertices[i] ? vertices[j] : vertices[i];
        // Half-open in y, so that a vertex at the height of the point counts
        // once for the two edges that meet there.
        if (low.Y() <= point.Y() && point.Y() < high.Y())
        {
            const double x = (high.Y() - point.Y()) * (low.X() - high.X()) / (high.Y() - low.Y()) + high.X();
            if (point.X() < x)
                inside = !inside;
        }
        j = i;
    }
    return inside;
}

int CVectorPolyline::HandleCount() const
{
    return static_cast<int>(m_points.size());
}

void CVectorPolyline::HandlePosition(CDPoint& position, int handle) const
{
    if (m_points.empty())
    {
        position = m_bounds.Centre();
        return;
    }
    const int count = HandleCount();
    const int index = handle < 1 ? 0 : (handle > count ? count - 1 : handle - 1);
    position = m_points[static_cast<size_t>(index)];
}

int CVectorPolyline::HandleCursor(int handle, CCanvas& canvas) const
{
    (void)handle;
    (void)canvas;
    return kCursorSizeAll;
}

bool CVectorPolyline::DragHandle(int handle, const CDPoint& point, CCanvas& canvas)
{
    if (!point.IsInUnitSquare() || handle < 1 || handle > HandleCount())
        return false;
    CDPoint& vertex = m_points[static_cast<size_t>(handle - 1)];
    if (vertex == point)
        return true;
    const CDRect old = m_bounds;
    vertex = point;
    // The bounds are still the old ones here.
    Invalidate(canvas);
    CDRect bounds;
    DrawBounds(bounds);
    if (!old.Encloses(bounds))
        Invalidate(canvas);
    return true;
}

void CVectorPolyline::DrawBounds(CDRect& bounds)
{
    if (m_points.empty())
    {
        bounds = m_bounds;
        return;
    }
    CDRect r(m_points.front(), m_points.front());
    for (size_t i = 1; i < m_points.size(); ++i)
        r |= CDRect(m_points[i - 1], m_points[i]);
    // The repaint and the hit test add the stroke only for unfilled
    // entities, yet an open filled line is still drawn with its width. The
    // stroke counts up to the page edge only: the files keep the bounds, and
    // bounds beyond the page do not read back.
    if (m_prop.IsFilled() && !m_closed)
        r |= ClipRectToUnitSquare(Inflated(r, m_prop.LineWidth() / 2.0));
    AssignBounds(r);
    bounds = r;
}

void CVectorPolyline::ScaleAbout(const CDPoint& centre, const CDPoint& factors)
{
    CVectorEntity::ScaleAbout(centre, factors);
    for (CDPoint& p : m_points)
        p = RoundedAsWritten((p - centre) * factors + centre);
}

bool CVectorPolyline::RotateAbout(const CDPoint& centre, const CAngle& angle)
{
    if (angle.Degrees() == 0.0 || m_points.empty())
        return false;
    for (CDPoint& p : m_points)
        p = RoundedAsWritten(RotatePoint(p, centre, angle));
    CDRect bounds;
    DrawBounds(bounds);
    return true;
}

bool CVectorPolyline::AddPoint(const CDPoint& point, CCanvas& canvas)
{
    (void)canvas;
    if (!m_points.empty() && m_points.back() == point)
        return false;
    m_points.push_back(point);
    CDRect bounds;
    DrawBounds(bounds);
    return true;
}
