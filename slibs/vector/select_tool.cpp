// The select tool and the idle tool.

#include <algorithm>

#include "canvas.h"
#include "draw_tool.h"
#include "entity_container.h"

namespace
{
bool Contains(const CEntityList& list, const CVectorEntity* entity)
{
    // Matches by pointer identity with a linear search.
    return std::find(list.begin(), list.end(), entity) != list.end();
}

// The step that moves the box by step but no further than the page edge; a
// box stopped at an edge lands on it exactly.
CDPoint StepInsidePage(const CDRect& box, CDPoint step)
{
    CDPoint overhang;
    // A positive overhang is taken as past the 1.0 edge and a negative one as below 0.0. For a box
    // with MaxX 0.9 and a step x of 0.2, the x step becomes 0.1, which puts the box edge on 1.0
    // exactly.
    OverhangFromUnitSquare(box + step, overhang);
    if (overhang.X() > 0.0)
        step.SetX(1.0 - box.MaxX());
    else if (overhang.X() < 0.0)
        step.SetX(0.0 - box.MinX());
    if (overhang.Y() > 0.0)
        step.SetY(1.0 - box.MaxY());
    else if (overhang.Y() < 0.0)
        step.SetY(0.0 - box.MinY());
    return step;
}
} // namespace

CSelectTool::CSelectTool(CToolHost* host) : CMouseTool(host)
{
    m_showsToolTips = true;
}

void CSelectTool::OnLButtonDown(CCanvas& canvas, const CDPoint& point)
{
    if (!point.IsInUnitSquare() || m_document == nullptr)
        return;
    CMouseTool::OnLButtonDown(canvas, point);
    CEntityList selection = m_document->GetSelection();
    // The press picks one state in priority order: a handle of a single selected entity, then an
    // editable entity under the point (only while still idle), otherwise a selection band.
    g_editState = kEditIdle;

    if (selection.size() == 1 && m_document->CanEdit(nullptr))
    {
        // A nonzero hit code means a handle of the only selected entity was hit.
        g_dragHandle = selection.front()->HitCode(point, true, canvas);
        if (g_dragHandle != 0)
        {
            g_editState = kEditHandle;
            // Undo is only marked pending here; OnMouseMove records it before the first change, so
            // a press without a drag records nothing.
            g_undoPending = true;
            selection.front()->SetMode(true, canvas);
        }
    }

    CVectorEntity* picked = m_host != nullptr ? m_host->PickEntity(point) : nullptr;
    // Edit permission is asked of the picked entity's own container when it has one, and of the
    // document otherwise.
    const CEntityContainer* owner = picked != nullptr && picked->Container() != nullptr ? picked->Container()
                                                                                         : m_document;
    if (picked != nullptr && owner->CanEdit(picked) && g_editState == kEditIdle)
    {
        g_editState = kEditMove;
        g_undoPending = true;
        // For an entity not yet selected, Shift adds it to the selection and a plain press
        // replaces the selection. For one already selected, Shift deselects it and Control
        // duplicates the selection.
        if (!Contains(selection, picked))
        {
            if (canvas.IsShiftDown())
            {
                selection.push_back(picked);
                m_document->SelectList(canvas, selection);
            }
            else
            {
                m_document->Select(canvas, picked);
            }
        }
        else if (canvas.IsShiftDown())
        {
            m_document->Deselect(canvas, picked);
        }
        else if (canvas.IsControlDown())
        {
            m_document->DuplicateSelection(canvas);
            NotifyNoteHook(m_host);
        }
    }

    if (g_editState == kEditIdle)
    {
        // Without Shift the band starts from an empty selection.
        if (!canvas.IsShiftDown())
            m_document->DeselectAll(canvas);
        g_editState = kEditBand;
        canvas.DrawFocusRect(CDRect(point, point));
    }
}

void CSelectTool::OnMouseMove(CCanvas& canvas, const CDPoint& point)
{
    CVectorEntity* hovered = m_host != nullptr ? m_host->PickEntity(point) : nullptr;
    // Hover is reported only while the button is up; otherwise, or with nothing under the pointer,
    // the end hook gets an empty string.
    if (!m_lButtonDown && hovered != nullptr)
        ReportHover(*hovered);
    else if (g_hoverEndHook != nullptr)
        g_hoverEndHook("");

    if (m_document == nullptr)
    {
        CMouseTool::OnMouseMove(canvas, point);
        return;
    }
    CDPoint p = point;
    ClampToUnitSquare(p);
    const CEntityList selection = m_document->GetSelection();

    if (!m_lButtonDown)
    {
        // The handle cursor takes precedence over the hover cursor, and only a single selection is
        // hit-tested for handles.
        const int handle = selection.size() == 1 ? selection.front()->HitCode(p, true, canvas) : 0;
        if (handle != 0)
            canvas.SetCursor(selection.front()->HandleCursor(handle, canvas));
        else if (hovered != nullptr && m_document->CanEdit(hovered))
            canvas.SetCursor(m_hoverCursorId);
        else
            canvas.SetCursor(m_cursorId);
    }
    else if (g_editState == kEditBand)
    {
        canvas.DrawFocusRect(CDRect(g_pressPoint, g_currentPoint));
        // The previous band is drawn once more before the new one; the last band drawn is drawn
        // again on release.
        canvas.DrawFocusRect(CDRect(g_pressPoint, p));
    }
    else if (m_document->CanEdit(nullptr) && !selection.empty())
    {
        const CDRect bounds = m_document->SelectionBounds();
        // The step is the pointer's motion since the last event, clipped so the selection box
        // stops at the page edge.
        const CDPoint step = StepInsidePage(bounds, p - g_currentPoint);
        // Checked once for the whole selection: if the moved box still leaves the page, the first
        // iteration breaks and no entity moves.
        const bool inside = (bounds + step).IsInUnitSquare();
        for (CVectorEntity* e : selection)
        {
            if (g_editState == kEditMove)
            {
                if (!inside)
                    break;
                if (g_undoPending)
                {
                    // Recorded once per drag, with the whole selection, before the first entity
                    // changes.
                    m_document->RecordUndo(selection);
                    g_undoPending = false;
                }
                canvas.SetCursor(kCursorCross);
                e->Move(step, canvas);
            }
            else if (g_editState == kEditHandle && g_dragHandle != 0)
            {
                // The handle number can change with the pointer position; the new number is kept
                // in g_dragHandle for the following moves.
                g_dragHandle = e->MapHandle(g_dragHandle, p);
                canvas.SetCursor(e->HandleCursor(g_dragHandle, canvas));
                if (g_undoPending)
                {
                    m_document->RecordUndo(selection);
                    g_undoPending = false;
                }
                e->SetMode(true, canvas);
                e->DragHandle(g_dragHandle, p, canvas);
            }
        }
        if (g_editState != kEditMove && g_editState != kEditHandle)
            canvas.SetCursor(m_cursorId);
    }
    // Updated last, so the next step and band are measured from this clamped point.
    g_currentPoint = p;
}

void CSelectTool::OnLButtonUp(CCanvas& canvas, const CDPoint& point)
{
    if (!m_lButtonDown)
        return;
    // A release off the page uses the last tracked point.
    const CDPoint p = point.IsInUnitSquare() ? point : g_currentPoint;
    if (m_document != nullptr && g_editState == kEditBand)
    {
        m_document->DeselectAll(canvas);
        // The band ends at the last tracked point, not at the release point, and is drawn here for
        // the last time.
        const CDRect band(g_pressPoint, g_currentPoint);
        canvas.DrawFocusRect(band);
        CEntityList inside = m_host != nullptr ? m_host->EntitiesInRect(band) : CEntityList();
        // Entities the document cannot edit are left out of the band selection.
        std::erase_if(inside, [this](const CVectorEntity* e) { return !m_document->CanEdit(e); });
        if (!inside.empty())
            m_document->SelectList(canvas, inside);
    }
    else if (m_document != nullptr && g_editState == kEditHandle)
    {
        const CEntityList selection = m_document->GetSelection();
        if (selection.size() == 1)
        {
            // The handle drag ends: handle mode is switched off and the entity is redrawn.
            selection.front()->SetMode(false, canvas);
            selection.front()->Invalidate(canvas);
        }
    }
    g_editState = kEditIdle;
    canvas.SetCursor(m_cursorId);
    CMouseTool::OnLButtonUp(canvas, p);
}

void CSelectTool::OnKeyDown(CCanvas& canvas, int key)
{
    CMouseTool::OnKeyDown(canvas, key);
}

void CSelectTool::OnChar(CCanvas& canvas, unsigned int character)
{
    // A Backspace character is forwarded as the matching key press; other characters are ignored.
    if (character == kKeyBackspace)
        OnKeyDown(canvas, kKeyBackspace);
}

void CSelectTool::ReportHover(const CVectorEntity& entity) const
{
    if (g_hoverHook == nullptr)
        return;
    // The layer name comes from the entity's own container, or from the document; with neither,
    // the default layer name is used.
    const CEntityContainer* owner = entity.Container() != nullptr ? entity.Container() : m_document;
    const std::string layerName = owner != nullptr ? owner->LookupLayerName(entity.Properties().Layer())
                                                   : CEntityContainer::DefaultLayerName();
    g_hoverHook(layerName.c_str(), entity.Properties().Author(), entity.Properties().Time());
}

void CIdleTool::OnMouseMove(CCanvas& canvas, const CDPoint& point)
{
    (void)canvas;
    // The idle tool only tracks the pointer, so g_currentPoint stays current for the other tools.
    g_currentPoint = point;
}
