// The viewer's select tool.

#include "markup_select_tool.h"

#include "canvas.h"
#include "entity_container.h"
#include "entity_note.h"

CMarkupSelectTool::CMarkupSelectTool(CToolHost* host) : CSelectTool(host), m_textTool(host)
{
    // Cleared so that becoming the current tool keeps the selection made before.
    m_deselectOnActivate = false;
}

void CMarkupSelectTool::EndInPlaceEditing(CCanvas& canvas)
{
    // May be called when no edit is running. The flag is cleared before Deactivate, so the text
    // tool is deactivated at most once per in-place edit.
    if (!m_inPlaceEditing)
        return;
    m_inPlaceEditing = false;
    m_textTool.Deactivate(canvas);
}

void CMarkupSelectTool::OnLButtonDown(CCanvas& canvas, const CDPoint& point)
{
    // Commits an in-place edit before the base tool handles the press, so any click ends the edit.
    EndInPlaceEditing(canvas);
    CSelectTool::OnLButtonDown(canvas, point);
}

void CMarkupSelectTool::OnRButtonDown(CCanvas& canvas, const CDPoint& point)
{
    // Acts only with Shift held, and only when both a document and a host are set.
    if (!canvas.IsShiftDown() || m_document == nullptr || m_host == nullptr)
        return;
    if (CVectorEntity* picked = m_host->PickEntity(point))
        m_document->Deselect(canvas, picked);
}

void CMarkupSelectTool::OnLButtonDblClk(CCanvas& canvas, const CDPoint& point)
{
    if (!point.IsInUnitSquare() || m_host == nullptr)
        return;
    CVectorEntity* picked = m_host->PickEntity(point);
    if (picked == nullptr)
        return;
    if (picked->HasNote() && g_noteDoubleClickHook != nullptr)
        g_noteDoubleClickHook(1, picked->CopyNote());
    // A note entity opens its editor and returns. mayEdit is false when no document is set.
    if (picked->IsNote())
    {
        const bool mayEdit = m_document != nullptr && m_document->CanEdit(picked);
        picked->AnimateOpen(canvas);
        if (g_editNoteHook != nullptr)
            g_editNoteHook(picked, false, mayEdit, picked->HasNote(), false);
        return;
    }
    // Only text entities the document allows to be edited are edited in place.
    if (picked->AsText() == nullptr || m_document == nullptr || !m_document->CanEdit(picked))
        return;
    // The page first, so that activation forgets a text of another page.
    m_textTool.SetDocument(m_document);
    m_textTool.Activate(canvas);
    // The double click is replayed to the text tool as a press and a release at the same point.
    // The flag is set between them, so keys and characters go to the text tool from then on.
    m_textTool.OnLButtonDown(canvas, point);
    m_inPlaceEditing = true;
    m_textTool.OnLButtonUp(canvas, point);
}

void CMarkupSelectTool::OnKeyDown(CCanvas& canvas, int key)
{
    if (m_inPlaceEditing)
        m_textTool.OnKeyDown(canvas, key);
    else
        CSelectTool::OnKeyDown(canvas, key);
}

void CMarkupSelectTool::OnChar(CCanvas& canvas, unsigned int character)
{
    if (m_inPlaceEditing)
        m_textTool.OnChar(canvas, character);
    else
        CSelectTool::OnChar(canvas, character);
}

void CMarkupSelectTool::Deactivate(CCanvas& canvas)
{
    EndInPlaceEditing(canvas);
}

bool CMarkupSelectTool::WantsChars() const
{
    return m_inPlaceEditing;
}
