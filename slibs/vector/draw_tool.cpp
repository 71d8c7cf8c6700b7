// The draw tool and the box tool.

#include "draw_tool.h"

#include <ctime>

#include "canvas.h"
#include "entity_container.h"
#include "vector_rectangle.h"

namespace
{
// The click tolerance is the page height of 7 device pixels: the rectangle
// of pixels 0 to 6, which the conversion extends to the far edge of pixel 6.
const CLRect kClickPixels(CLRange::FromLimits(0, 6), CLRange::FromLimits(0, 6));
} // namespace

// The draw tool's gesture runs as follows. The press deselects everything, records an empty undo
// list, stamps the properties with the current time and makes the embedded select tool drag handle
// 5 on the tool's page. Moves while the button is down go to that select tool, clamped by
// ClampToUnitSquare. The release first tests for a click, which deletes the new entity, and only
// then lets the select tool finish. The box tool takes a press only on the page and then adds and
// selects a zero-size rectangle there.
CDrawTool::CDrawTool(CToolHost* host) : CMouseTool(host), m_selectTool(host) {}

void CDrawTool::OnLButtonDown(CCanvas& canvas, const CDPoint& point)
{
    CMouseTool::OnLButtonDown(canvas, point);
    // Handle 5 is the bottom-right corner, so the drag grows the new entity away from the press
    // point.
    g_dragHandle = 5;
    g_pressPoint = point;
    g_currentPoint = point;
    g_editState = kEditHandle;
    // A select click without movement leaves the flag set; the drag of a
    // new entity belongs to its creation and records nothing of its own.
    g_undoPending = false;
    // This runs before the page check, so the select tool is handed the tool's page even when that
    // page is null.
    BeginSelectDrag();
    if (m_document == nullptr)
        return;
    m_document->DeselectAll(canvas);
    m_document->RecordUndo(CEntityList());

    const int layer = m_properties.Layer();
    if (m_document->IsLayerIndex(layer))
        m_document->LayerTouched(layer);
    // Whole seconds from std::time, narrowed to 32 bits.
    m_properties.SetTime(static_cast<int32_t>(std::time(nullptr)));
    if (m_host != nullptr)
        m_host->SetLayerVisible(m_document, layer, true);
}

void CDrawTool::OnMouseMove(CCanvas& canvas, const CDPoint& point)
{
    if (!m_lButtonDown)
    {
        CMouseTool::OnMouseMove(canvas, point);
        return;
    }
    CDPoint p = point;
    // The select tool receives the clamped point, not the raw one.
    ClampToUnitSquare(p);
    m_selectTool.OnMouseMove(canvas, p);
}

void CDrawTool::OnLButtonUp(CCanvas& canvas, const CDPoint& point)
{
    if (m_document == nullptr || !m_lButtonDown)
    {
        CMouseTool::OnLButtonUp(canvas, point);
        return;
    }
    // A release off the page keeps the last accepted point as current.
    if (point.IsInUnitSquare())
        g_currentPoint = point;
    // The click test runs before the select tool ends the drag, while the new entity is still the
    // only selection. Example: a press at (0.2, 0.2) and a release at (0.201, 0.2), with a
    // tolerance of 0.007, gives sizes below it both ways, so the entity is deleted.
    const bool clicked = HandleClick(canvas, CDRect(point, g_pressPoint));
    m_selectTool.OnLButtonUp(canvas, point);
    m_lButtonDown = false;
    // A shape deleted as a click gets no note.
    if (m_clickNote && !clicked)
        OnClick(canvas);
}

void CDrawTool::OnLButtonDblClk(CCanvas& canvas, const CDPoint& point)
{
    OnLButtonDown(canvas, point);
}

std::unique_ptr<CVectorEntity> CDrawTool::CreateEntity(const CDRect& rect)
{
    (void)rect;
    VASSERT_TEXT(false, "CreateEntity of a tool that creates nothing");
    return nullptr;
}

bool CDrawTool::HandleClick(CCanvas& canvas, const CDRect& rect)
{
    if (m_document == nullptr)
        return false;
    // This is the page height of 7 pixels; where a pixel spans 0.001 page units, the tolerance is
    // 0.007.
    const double tolerance = canvas.DeviceToWorld(kClickPixels).Height();
    if (!(rect.Width() < tolerance && rect.Height() < tolerance))
        return false;
    const CEntityList selection = m_document->GetSelection();
    // With no selection or several entities selected, nothing is deleted and the release is not a
    // click.
    if (selection.size() != 1)
        return false;
    m_document->Deselect(canvas, selection.front());
    selection.front()->Delete(canvas);
    return true;
}

bool CDrawTool::ClickNote() const
{
    return m_clickNote;
}

void CDrawTool::SetClickNote(bool clickNote)
{
    m_clickNote = clickNote;
}

void CDrawTool::OnClick(CCanvas& canvas)
{
    (void)canvas;
}

bool CDrawTool::AcceptsPress(const CDPoint& point) const
{
    return m_document != nullptr && point.IsInUnitSquare();
}

CVectorEntity* CDrawTool::AddAndSelect(CCanvas& canvas, std::unique_ptr<CVectorEntity> entity)
{
    if (entity == nullptr || m_document == nullptr)
        return nullptr;
    CVectorEntity* added = m_document->AddEntity(std::move(entity), true, false);
    m_document->Select(canvas, added);
    return added;
}

void CDrawTool::BeginSelectDrag()
{
    m_selectTool.m_lButtonDown = true;
    m_selectTool.SetDocument(m_document);
}

void CDrawTool::EndSelectDrag()
{
    m_selectTool.m_lButtonDown = false;
    g_editState = kEditIdle;
}

void CBoxTool::OnLButtonDown(CCanvas& canvas, const CDPoint& point)
{
    if (!AcceptsPress(point))
        return;
    CDrawTool::OnLButtonDown(canvas, point);
    AddAndSelect(canvas, CreateEntity(CDRect(point, point)));
}

std::unique_ptr<CVectorEntity> CBoxTool::CreateEntity(const CDRect& rect)
{
    return std::make_unique<CVectorRectangle>(rect, m_properties, m_document);
}
