/*
 * Turns mouse gestures into arcs on the document for two tools. The elliptic arc tool either
 * adjusts the one selected elliptic arc through a handle drag carried out by the select tool, or
 * creates an arc on a zero-size box and lets the same drag shape it, adding the end reference
 * angle on release. The three-point tool keeps its arc in m_pending until the second press, then
 * hands it over and lets moves drag the third point until the release. Each tool's m_entity is a
 * non-owning pointer that a press sets and the release or Cancel clears.
 */
#include "arc_tool.h"

#include "canvas.h"
#include "entity_container.h"
#include "vector_arc.h"

void CEllipticArcTool::OnLButtonDown(CCanvas& canvas, const CDPoint& point)
{
    if (!AcceptsPress(point))
        return;
    const CEntityList selection = m_document->GetSelection();
    if (selection.size() == 1 && m_document->CanEdit(nullptr) && selection.front()->IsEllipticArc() &&
        selection.front()->HitCode(point, true, canvas) != 0)
        m_entity = dynamic_cast<CVectorEllipticArc*>(selection.front());

    if (m_entity != nullptr)
    {
        // Adjusting: a handle drag of the select tool's own, whatever
        // gesture ran before, recorded as one undo step.
        m_drawingNew = false;
        // Handle codes above 8 are the reference handles that OnMouseMove keeps apart; code 9 is
        // checked against references[1], the others against references[0].
        g_dragHandle = m_entity->HitCode(point, true, canvas);
        CMouseTool::OnLButtonDown(canvas, point);
        BeginSelectDrag();
        g_editState = kEditHandle;
        g_undoPending = true;
    }
    else
    {
        // If CreateEntity yields no elliptic arc, the press is dropped before the base press
        // handler runs, so nothing is recorded.
        std::unique_ptr<CVectorEntity> entity = CreateEntity(CDRect(point, point));
        auto* arc = dynamic_cast<CVectorEllipticArc*>(entity.get());
        if (arc == nullptr)
            return;
        CDrawTool::OnLButtonDown(canvas, point);
        // On the zero-size bounds the angle's point is the press point.
        arc->AddReferenceAngle(CAngle(kStartAngle));
        m_entity = arc;
        m_drawingNew = true;
        // arc was taken before the move and still points at the same object, now owned by the
        // callee; m_entity does not own it.
        AddAndSelect(canvas, std::move(entity));
        // Code 5 is not above 8, so the reference-point check in OnMouseMove never stops the drag
        // of a new arc.
        g_dragHandle = 5;
    }
    g_currentPoint = point;
    m_lButtonDown = true;
}

void CEllipticArcTool::OnMouseMove(CCanvas& canvas, const CDPoint& point)
{
    if (m_entity == nullptr || m_entity->ReferencePoints().empty() || !m_lButtonDown)
    {
        CDrawTool::OnMouseMove(canvas, point);
        return;
    }
    CDPoint p = point;
    ClampToUnitSquare(p);
    const std::vector<CDPoint>& references = m_entity->ReferencePoints();
    // Coinciding references skip the check; otherwise every move within tolerance of the shared
    // point would be dropped.
    if (g_dragHandle > 8 && references.size() == 2 && references[0] != references[1])
    {
        const CDPoint& other = references[g_dragHandle == 9 ? 1 : 0];
        if (canvas.IsNear(other, p))
            return;
    }
    canvas.SetCursor(kCursorCross);
    m_selectTool.OnMouseMove(canvas, p);
}

void CEllipticArcTool::OnLButtonUp(CCanvas& canvas, const CDPoint& point)
{
    // Only a new arc can have been a click: a slight drag of a handle, or
    // a release after a press the tool ignored, deletes nothing.
    if (m_entity != nullptr && m_drawingNew && HandleClick(canvas, CDRect(point, g_pressPoint)))
        Cancel();
    // Cancel above clears m_entity, so a new arc released as a click skips this step and the
    // SetMode call below.
    if (m_entity != nullptr && m_drawingNew && m_entity->ReferencePoints().size() == 1)
    {
        m_entity->AddReferenceAngle(CAngle(kEndAngle));
        m_entity->DrawReferenceHandles(canvas);
        m_entity->Invalidate(canvas);
        g_currentPoint = point;
    }
    if (m_entity != nullptr)
        m_entity->SetMode(false, canvas);
    m_lButtonDown = false;
    m_entity = nullptr;
    m_drawingNew = false;
    canvas.SetCursor(m_cursorId);
    canvas.ReleaseCapture();
}

void CEllipticArcTool::Cancel()
{
    m_entity = nullptr;
    m_drawingNew = false;
    CDrawTool::Cancel();
}

std::unique_ptr<CVectorEntity> CEllipticArcTool::CreateEntity(const CDRect& rect)
{
    return std::make_unique<CVectorEllipticArc>(rect, m_properties, m_document);
}

CArcTool::CArcTool(CToolHost* host) : CDrawTool(host) {}

CArcTool::~CArcTool() = default;

void CArcTool::OnLButtonDown(CCanvas& canvas, const CDPoint& point)
{
    if (!AcceptsPress(point))
        return;
    if (m_entity == nullptr)
    {
        std::unique_ptr<CVectorEntity> entity = CreateEntity(CDRect(point, point));
        auto* arc = dynamic_cast<CVectorArc*>(entity.get());
        if (arc == nullptr)
            return;
        // Ownership passes from the base-type pointer to m_pending, so the arc has exactly one
        // owner throughout.
        entity.release();
        m_pending.reset(arc);
        m_entity = arc;
        m_entity->AddPoint(point);
        canvas.InvertPoint(point);
        CDrawTool::OnLButtonDown(canvas, point);
    }
    else if (m_entity->PointCount() == 1 && m_pending != nullptr && point != m_entity->Points().front())
    {
        // Reached only by a second press away from the first point while the arc is still pending;
        // any other press just updates g_currentPoint.
        m_entity->AddPoint(point);
        // The third point is the centre of the pixel one to the right of the second point's pixel,
        // mapped back to world coordinates.
        const CLPoint right = canvas.WorldToDevice(point) + CLPoint(1, 0);
        m_entity->AddPoint(canvas.PixelRegion(right).BoundingRect().Centre());
        CDRect bounds;
        m_entity->DrawBounds(bounds);
        AddAndSelect(canvas, std::move(m_pending));
        g_dragHandle = 3;
    }
    g_currentPoint = point;
}

void CArcTool::OnMouseMove(CCanvas& canvas, const CDPoint& point)
{
    if (m_entity != nullptr && m_entity->PointCount() == 3 && m_lButtonDown)
    {
        const std::vector<CDPoint>& points = m_entity->Points();
        // A move within hit tolerance of the first or second point goes to the base handler
        // instead, so the third point is not dragged onto them.
        if (!canvas.IsNear(points[0], point) && !canvas.IsNear(points[1], point))
        {
            CDPoint p = point;
            ClampToUnitSquare(p);
            m_selectTool.OnMouseMove(canvas, p);
            return;
        }
    }
    CDrawTool::OnMouseMove(canvas, point);
}

void CArcTool::OnLButtonUp(CCanvas& canvas, const CDPoint& point)
{
    (void)point;
    if (m_entity == nullptr)
        return;
    if (m_entity->PointCount() < 3)
    {
        canvas.SetCursor(kCursorMoveAll);
        return;
    }
    const std::vector<CDPoint>& points = m_entity->Points();
    // A release before the third point has been dragged out of tolerance of points[1] deletes the
    // arc; it is deselected before deletion.
    if (canvas.IsNear(points[0], points[2]) || canvas.IsNear(points[1], points[2]))
    {
        m_document->Deselect(canvas, m_entity);
        m_entity->Delete(canvas);
    }
    m_entity = nullptr;
    // The button held since the first press is up now; moves no longer
    // drag the finished arc's third point.
    m_lButtonDown = false;
    canvas.SetCursor(m_cursorId);
    canvas.ReleaseCapture();
}

void CArcTool::Cancel()
{
    m_entity = nullptr;
    // Destroys an arc that never joined the page; after the second press m_pending is already
    // empty, since it was moved into AddAndSelect, and nothing is destroyed.
    m_pending.reset();
    CDrawTool::Cancel();
}

std::unique_ptr<CVectorEntity> CArcTool::CreateEntity(const CDRect& rect)
{
    return std::make_unique<CVectorArc>(rect, m_properties, m_document);
}
