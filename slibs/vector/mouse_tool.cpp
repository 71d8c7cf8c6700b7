// The tool base: button bookkeeping, mouse capture, the cursor, and deleting
// the selection by key; the shared tool state and the tool hooks.

#include "canvas.h"
#include "draw_tool.h"
#include "entity_container.h"

// Shared by every tool. Each button press sets both points to the press position; moves update
// only the current point.
CDPoint g_pressPoint;
CDPoint g_currentPoint;
int g_editState = kEditIdle;
int g_dragHandle = 1;
bool g_undoPending = false;

// Host callbacks, null until the host installs them. The calls made in this file check for null
// first.
EditNoteHook g_editNoteHook = nullptr;
HoverHook g_hoverHook = nullptr;
HoverEndHook g_hoverEndHook = nullptr;
NoteDoubleClickHook g_noteDoubleClickHook = nullptr;
NoteListHook g_noteListHook = nullptr;
ToolFinishedHook g_toolFinishedHook = nullptr;

void NotifyNoteHook(CToolHost* host)
{
    // Without an installed list hook this does nothing. The two zeros and the host passed twice
    // are the whole call.
    if (g_noteListHook != nullptr)
        g_noteListHook(0, 0, host, host);
}

CMouseTool::CMouseTool() = default;

CMouseTool::CMouseTool(CToolHost* host) : m_host(host) {}

void CMouseTool::OnLButtonDown(CCanvas& canvas, const CDPoint& point)
{
    m_lButtonDown = true;
    // Capturing keeps move and up events coming to this canvas while the pointer is off it. Each
    // up handler releases the capture.
    canvas.SetCapture();
    g_pressPoint = point;
    g_currentPoint = point;
}

void CMouseTool::OnRButtonDown(CCanvas& canvas, const CDPoint& point)
{
    m_rButtonDown = true;
    canvas.SetCapture();
    g_pressPoint = point;
    g_currentPoint = point;
}

void CMouseTool::OnLButtonUp(CCanvas& canvas, const CDPoint& point)
{
    (void)point;
    canvas.ReleaseCapture();
    m_lButtonDown = false;
    // A one-shot tool that has a host reports its value through the finished hook, if one is set,
    // and then clears itself with SetOneShot(0). A tool without a host never reports.
    if (m_host != nullptr && m_oneShot)
    {
        if (g_toolFinishedHook != nullptr)
            g_toolFinishedHook(m_oneShotValue);
        SetOneShot(0);
    }
}

void CMouseTool::OnRButtonUp(CCanvas& canvas, const CDPoint& point)
{
    (void)point;
    canvas.ReleaseCapture();
    m_rButtonDown = false;
}

void CMouseTool::OnMouseMove(CCanvas& canvas, const CDPoint& point)
{
    g_currentPoint = point;
    // The tool's own cursor shows only over the page, edges included, and the arrow elsewhere.
    canvas.SetCursor(point.IsInUnitSquare() ? m_cursorId : kCursorArrow);
}

void CMouseTool::Extension1(CCanvas& canvas)
{
    (void)canvas;
}

void CMouseTool::Cancel()
{
    m_lButtonDown = false;
    m_rButtonDown = false;
}

void CMouseTool::OnLButtonDblClk(CCanvas& canvas, const CDPoint& point)
{
    (void)canvas;
    (void)point;
}

void CMouseTool::OnRButtonDblClk(CCanvas& canvas, const CDPoint& point)
{
    (void)canvas;
    (void)point;
}

void CMouseTool::OnKeyDown(CCanvas& canvas, int key)
{
    // Three keys delete: the canvas's two delete keys and backspace. Only the second delete key
    // spares notes.
    const bool deleteKey = canvas.IsDeleteKey(key);
    const bool spareNotes = canvas.IsDeleteKey2(key);
    if (!deleteKey && !spareNotes && key != kKeyBackspace)
        return;
    // Nothing is deleted without a document or while the left button is held during a drag.
    if (m_document == nullptr || m_lButtonDown)
        return;
    // Taken once, before any entity is deleted, so the loop walks the selection as it stood at the
    // key press.
    const CEntityList selection = m_document->GetSelection();
    if (selection.empty())
        return;
    // Undo covers the whole selection, including notes that the second key will spare, and is
    // recorded before the first deletion.
    m_document->RecordUndo(selection);
    for (CVectorEntity* e : selection)
    {
        if (spareNotes && e->IsNote())
            continue;
        e->Delete(canvas);
        // Asked after Delete. The note hook is told once for each deleted entity that has a note.
        if (e->HasNote())
            NotifyNoteHook(m_host);
    }
    // Everything is deselected afterwards, spared notes included.
    m_document->DeselectAll(canvas);
}

void CMouseTool::OnKeyUp(CCanvas& canvas, int key)
{
    (void)canvas;
    (void)key;
}

void CMouseTool::OnChar(CCanvas& canvas, unsigned int character)
{
    (void)canvas;
    (void)character;
}

void CMouseTool::Activate(CCanvas& canvas)
{
    (void)canvas;
}

void CMouseTool::Deactivate(CCanvas& canvas)
{
    (void)canvas;
}

void CMouseTool::Extension2(CCanvas& canvas)
{
    (void)canvas;
}

void CMouseTool::Extension3(CCanvas& canvas)
{
    (void)canvas;
}

void CMouseTool::SetViewAngle(double degrees, CCanvas& canvas)
{
    (void)degrees;
    (void)canvas;
}

void CMouseTool::UpdateCaret(CCanvas& canvas)
{
    (void)canvas;
}

bool CMouseTool::FindText(std::string text, CCanvas& canvas)
{
    (void)text;
    // The base tool finds nothing: it beeps and returns false.
    canvas.Beep();
    return false;
}

void CMouseTool::DrawFeedback(CCanvas& canvas)
{
    (void)canvas;
}

void CMouseTool::SetProperties(const CVectEntityProp& properties)
{
    m_properties = properties;
}

bool CMouseTool::WantsChars() const
{
    return false;
}

void CMouseTool::FinishEntity(CCanvas& canvas)
{
    (void)canvas;
}

bool CMouseTool::ShowsToolTips() const
{
    return m_showsToolTips;
}
