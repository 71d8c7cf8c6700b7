/*
 * Drives the interactive building of markup polylines, arrowed lines and freehand sketches from
 * mouse events on a canvas. Each tool holds the entity being drawn in m_entity from its first
 * press until it is finished, closed or deleted, and then clears it. The polyline tool ends a
 * shape on a closing press, a double-click or FinishEntity, and it can place a changemark note
 * beside the result. The line and sketch tools reuse these paths but end on the button release.
 */
#include "markup_polyline_tools.h"

#include "canvas.h"
#include "entity_container.h"
#include "markup_box_tools.h"
#include "markup_line.h"
#include "markup_polyline.h"
#include "markup_sketch.h"

void CMarkupPolylineTool::OnLButtonDown(CCanvas& canvas, const CDPoint& point)
{
    if (!AcceptsPress(point))
        return;
    // A closing press is tested only in close mode (IsClosed() == 1); otherwise a press near the
    // first vertex adds a vertex.
    if (IsClosed() == 1 && IsClosingPress(canvas, point))
    {
        CloseAtFirstVertex(canvas);
        return;
    }
    StartOrContinue(canvas, point);
}

void CMarkupPolylineTool::CloseAtFirstVertex(CCanvas& canvas)
{
    // This drops the rubber vertex that follows the pointer before the remaining count is judged.
    RemoveLastPoint();
    // Worked example: with one real vertex left after the removal, the polyline is deleted rather
    // than closed.
    const bool deleted = m_entity->PointCount() < 2;
    if (deleted)
    {
        DeleteEntity(canvas);
    }
    else
    {
        m_entity->SetClosed(true);
        m_entity->Invalidate(canvas);
        canvas.SetCursor(m_cursorId);
    }
    // A note goes only beside a polyline that was kept.
    if (m_clickNote && !deleted)
        OnClick(canvas);
    canvas.ReleaseCapture();
    // Clearing the entity makes the next press start a new polyline.
    m_entity = nullptr;
}

void CMarkupPolylineTool::OnLButtonDblClk(CCanvas& canvas, const CDPoint& point)
{
    // The pointer is taken before the base handler runs, so the note can still go beside that
    // polyline afterwards.
    CVectorPolyline* finished = m_entity;
    CPolylineTool::OnLButtonDblClk(canvas, point);
    if (m_clickNote && finished != nullptr)
        PlaceNoteBeside(canvas, *finished);
}

void CMarkupPolylineTool::FinishEntity(CCanvas& canvas)
{
    // A polyline of fewer than two points is not passed to the base finish, but the tool forgets
    // it in either case.
    if (m_entity != nullptr && m_entity->PointCount() >= 2)
    {
        CVectorPolyline* finished = m_entity;
        finished->Invalidate(canvas);
        CPolylineTool::FinishEntity(canvas);
        if (m_clickNote)
            PlaceNoteBeside(canvas, *finished);
    }
    m_entity = nullptr;
}

std::unique_ptr<CVectorEntity> CMarkupPolylineTool::CreateEntity(const CDRect& rect)
{
    return std::make_unique<CMarkupPolyline>(rect, m_properties, m_document);
}

void CMarkupPolylineTool::OnClick(CCanvas& canvas)
{
    if (m_entity != nullptr)
        PlaceNoteBeside(canvas, *m_entity);
}

void CMarkupPolylineTool::PlaceNoteBeside(CCanvas& canvas, const CVectorEntity& entity)
{
    // Without a document there is nowhere to put the note, so nothing happens.
    if (m_document != nullptr)
        PlaceChangemarkBeside(canvas, *m_document, m_properties, entity.Bounds());
}

void CMarkupLineTool::OnLButtonDown(CCanvas& canvas, const CDPoint& point)
{
    if (!AcceptsPress(point))
        return;
    if (IsClosingPress(canvas, point))
    {
        canvas.ReleaseCapture();
        RemoveLastPoint();
        // A line whose press ends it with fewer than two points left is deleted.
        if (m_entity->PointCount() < 2)
            DeleteEntity(canvas);
        m_entity = nullptr;
        return;
    }
    if (StartOrContinue(canvas, point))
        g_dragHandle = 2;
}

void CMarkupLineTool::OnLButtonUp(CCanvas& canvas, const CDPoint& point)
{
    if (m_entity == nullptr)
        return;
    LetGo(canvas);
    m_lButtonDown = false;
    // The press point and the release point span the rectangle that decides whether this counts as
    // a click.
    HandleClick(canvas, CDRect(g_pressPoint, point));
}

std::unique_ptr<CVectorEntity> CMarkupLineTool::CreateEntity(const CDRect& rect)
{
    return std::make_unique<CMarkupLine>(rect, m_properties, m_document, m_arrowType, m_arrowSize, m_arrowEnds);
}

CMarkupSketchTool::CMarkupSketchTool(CToolHost* host) : CMarkupPolylineTool(host)
{
    // Clear of close mode, the polyline tool's closing test never holds for a sketch.
    SetClosed(0);
}

void CMarkupSketchTool::OnLButtonDown(CCanvas& canvas, const CDPoint& point)
{
    if (!AcceptsPress(point))
        return;
    // While a sketch is open a press can only close it; it never starts a second sketch.
    if (m_entity != nullptr)
    {
        if (IsClosingPress(canvas, point))
            CloseAtFirstVertex(canvas);
        return;
    }
    CDrawTool::OnLButtonDown(canvas, point);
    m_entity = dynamic_cast<CVectorPolyline*>(AddAndSelect(canvas, CreateEntity(CDRect(point, point))));
    // An entity that is not a polyline is not drawn on, and the press is abandoned.
    if (m_entity == nullptr)
    {
        m_lButtonDown = false;
        canvas.ReleaseCapture();
        return;
    }
    m_entity->AddPoint(point, canvas);
    g_currentPoint = point;
}

void CMarkupSketchTool::OnMouseMove(CCanvas& canvas, const CDPoint& point)
{
    if (m_entity == nullptr || !m_lButtonDown)
    {
        // With no sketch under way the tool behaves like the select tool when hovering.
        m_selectTool.OnMouseMove(canvas, point);
        canvas.SetCursor(m_cursorId);
        return;
    }
    CDPoint p = point;
    // Each freehand point is kept inside the page before it is added.
    ClampToUnitSquare(p);
    m_entity->AddPoint(p, canvas);
    m_entity->Invalidate(canvas);
    g_currentPoint = p;
    canvas.SetCursor(kCursorCross);
}

void CMarkupSketchTool::OnLButtonUp(CCanvas& canvas, const CDPoint& point)
{
    m_lButtonDown = false;
    if (m_entity == nullptr)
        return;
    // The sketch was drawn point by point, not by the select tool's handle
    // drag: that drag ends here, or moves without the button would resize
    // the finished sketch.
    EndSelectDrag();
    // When the release counts as a click on the sketch's bounds the tool lets go of it; otherwise
    // the double-click path finishes it.
    if (HandleClick(canvas, m_entity->Bounds()))
        LetGo(canvas);
    else
        CMarkupPolylineTool::OnLButtonDblClk(canvas, point);
}

std::unique_ptr<CVectorEntity> CMarkupSketchTool::CreateEntity(const CDRect& rect)
{
    return std::make_unique<CMarkupSketch>(rect, m_properties, m_document);
}
