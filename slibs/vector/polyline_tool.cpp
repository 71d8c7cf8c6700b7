/*
 * Builds a polyline vertex by vertex on the canvas. The first accepted press creates the entity,
 * adds and selects it, and stores its first vertex. Each press then appends a rubber vertex that
 * m_selectTool drags through the shared g_dragHandle and g_currentPoint. A press near the first
 * vertex closes the polyline or deletes it. A double click or FinishEntity ends it through
 * EndEntity, and LetGo clears m_entity and releases the capture. A non-null m_entity means a
 * polyline is in progress.
 */
#include "polyline_tool.h"

#include <cmath>

#include "canvas.h"
#include "entity_container.h"
#include "vector_polyline.h"

void CPolylineTool::OnLButtonDown(CCanvas& canvas, const CDPoint& point)
{
    if (!AcceptsPress(point))
        return;
    if (IsClosingPress(canvas, point))
    {
        // Drops the rubber vertex first, so only fixed vertices are counted: with [A, B, rubber]
        // two remain and the polyline is closed; with [A, rubber] only A remains and the entity is
        // deleted.
        RemoveLastPoint();
        if (m_entity->PointCount() > 1)
        {
            m_entity->SetClosed(true);
            m_entity->Invalidate(canvas);
        }
        else
        {
            DeleteEntity(canvas);
        }
        canvas.ReleaseCapture();
        // Cleared after the entity is closed or deleted, so later events start a new polyline
        // instead of touching this one.
        m_entity = nullptr;
        return;
    }
    StartOrContinue(canvas, point);
}

void CPolylineTool::OnLButtonUp(CCanvas& canvas, const CDPoint& point)
{
    (void)point;
    m_lButtonDown = false;
    // m_lButtonDown is cleared on every release; the tool only lets go of the polyline when
    // HandleClick, given its whole bounds, returns true.
    if (m_entity != nullptr && HandleClick(canvas, m_entity->Bounds()))
    {
        // Nothing is being built any more: the capture goes with it.
        m_entity = nullptr;
        canvas.ReleaseCapture();
    }
}

void CPolylineTool::OnMouseMove(CCanvas& canvas, const CDPoint& point)
{
    if (m_entity == nullptr)
    {
        CDrawTool::OnMouseMove(canvas, point);
        return;
    }
    CDPoint p = point;
    // The point is clamped to the page before any Shift constraint, so the rubber vertex never
    // leaves the unit square.
    ClampToUnitSquare(p);
    const std::vector<CDPoint>& points = m_entity->Points();
    if (canvas.IsShiftDown() && points.size() >= 2)
    {
        const CDPoint& fixed = points[points.size() - 2];
        // Compares against the last fixed vertex, not the rubber one. For fixed (0.2, 0.2) and
        // pointer (0.25, 0.6), |dy| = 0.4 > |dx| = 0.05, so x becomes 0.2 and the segment is
        // vertical.
        if (std::fabs(p.Y() - fixed.Y()) > std::fabs(p.X() - fixed.X()))
            p.SetX(fixed.X());
        else
            p.SetY(fixed.Y());
    }
    m_selectTool.OnMouseMove(canvas, p);
}

void CPolylineTool::Cancel()
{
    m_entity = nullptr;
    CDrawTool::Cancel();
}

void CPolylineTool::OnLButtonDblClk(CCanvas& canvas, const CDPoint& point)
{
    // With nothing being built it is the second of two quick presses.
    if (m_entity == nullptr)
    {
        OnLButtonDown(canvas, point);
        return;
    }
    const std::vector<CDPoint>& points = m_entity->Points();
    bool duplicate = false;
    // More than two points means at least two fixed vertices plus the rubber vertex; with fewer,
    // nothing is dropped.
    if (points.size() > 2)
    {
        const CDPoint& last = points.back();
        const CDPoint& before = points[points.size() - 2];
        const CLPoint lastPixel = canvas.WorldToDevice(last);
        const CLPoint beforePixel = canvas.WorldToDevice(before);
        // The rubber vertex of the double click's first press lies a hair
        // right of the vertex that press fixed: in its pixel or the next.
        duplicate = last == before || lastPixel == beforePixel || lastPixel == beforePixel + CLPoint(1, 0);
    }
    EndEntity(canvas, duplicate);
}

void CPolylineTool::FinishEntity(CCanvas& canvas)
{
    // Drops the last point only when more than two points exist, so a polyline holding just its
    // first vertex and the rubber vertex keeps both.
    if (m_entity != nullptr)
        EndEntity(canvas, m_entity->PointCount() > 2);
}

std::unique_ptr<CVectorEntity> CPolylineTool::CreateEntity(const CDRect& rect)
{
    return std::make_unique<CVectorPolyline>(rect, m_properties, m_document);
}

void CPolylineTool::SetClosed(int closed)
{
    m_closed = closed;
}

int CPolylineTool::IsClosed() const
{
    return m_closed;
}

bool CPolylineTool::IsClosingPress(CCanvas& canvas, const CDPoint& point) const
{
    return m_entity != nullptr && m_entity->PointCount() > 0 && canvas.IsNear(m_entity->Points().front(), point);
}

bool CPolylineTool::StartOrContinue(CCanvas& canvas, const CDPoint& point)
{
    if (m_entity == nullptr)
    {
        CDrawTool::OnLButtonDown(canvas, point);
        // m_entity stays null if AddAndSelect returns no entity or one that is not a
        // CVectorPolyline; the press state and capture are then undone.
        m_entity = dynamic_cast<CVectorPolyline*>(AddAndSelect(canvas, CreateEntity(CDRect(point, point))));
        if (m_entity == nullptr)
        {
            m_lButtonDown = false;
            canvas.ReleaseCapture();
            return false;
        }
        // The first vertex is stored exactly at the press point, so a new polyline holds two
        // points: this vertex and the nudged rubber vertex.
        m_entity->AddPoint(point, canvas);
    }
    AppendRubberVertex(canvas, point);
    m_lButtonDown = true;
    return true;
}

void CPolylineTool::AppendRubberVertex(CCanvas& canvas, const CDPoint& point)
{
    CDPoint rubber = point;
    rubber.NudgeX();
    m_entity->AddPoint(rubber, canvas);
    // Counted after the rubber vertex is added, so the dragged handle is the last one, and later
    // moves drag that vertex.
    g_dragHandle = m_entity->HandleCount();
    g_currentPoint = rubber;
}

void CPolylineTool::RemoveLastPoint()
{
    std::vector<CDPoint>& points = m_entity->Points();
    if (points.empty())
        return;
    points.pop_back();
    CDRect bounds;
    m_entity->DrawBounds(bounds);
}

void CPolylineTool::DeleteEntity(CCanvas& canvas)
{
    m_document->Deselect(canvas, m_entity);
    m_entity->Delete(canvas);
}

void CPolylineTool::EndEntity(CCanvas& canvas, bool dropLastPoint)
{
    if (dropLastPoint)
    {
        // Invalidated while the last point is still present, so the area it covered is redrawn
        // after it is removed.
        m_entity->Invalidate(canvas);
        RemoveLastPoint();
    }
    // Only the value 1 closes the polyline; any other value set through SetClosed leaves it open.
    if (IsClosed() == 1)
    {
        m_entity->SetClosed(true);
        m_entity->Invalidate(canvas);
    }
    LetGo(canvas);
}

void CPolylineTool::LetGo(CCanvas& canvas)
{
    m_entity = nullptr;
    canvas.SetCursor(m_cursorId);
    canvas.ReleaseCapture();
}
