/*
 * Plays mouse and key gestures, given in device pixels, into the current tool, turning each pixel
 * into the centre of its page region through the canvas; picking and rectangle queries see only
 * the layers in m_shown. CToolHookRecorder saves every tool hook and shared tool global, installs
 * static recorders that write into the newest recorder through s_current, and puts everything back
 * when destroyed. Recorders nest through m_previous, so they must be destroyed in the reverse
 * order of construction.
 */
#include "tool_test_host.h"

CTestToolHost::CTestToolHost(CEntityContainer& page, CCanvas& canvas) : m_page(page), m_canvas(canvas) {}

CVectorEntity* CTestToolHost::PickEntity(const CDPoint& point)
{
    // Only layers set in m_shown can be picked, and SetLayerVisible changes that set while the
    // test runs.
    return m_page.PickTopmost(point, m_shown, m_canvas);
}

CEntityList CTestToolHost::EntitiesInRect(const CDRect& rect)
{
    return m_page.EntitiesInsideList(rect, m_shown);
}

void CTestToolHost::SetTool(CMouseTool* tool)
{
    CToolHost::SetTool(tool);
    // A null tool is passed on to the base but gets no document.
    if (tool != nullptr)
        tool->SetDocument(&m_page);
}

void CTestToolHost::SetLayerVisible(CEntityContainer* container, int layer, bool visible)
{
    m_layerRequests.push_back({container, layer, visible});
    // Each request is recorded even when the layer already has that visibility.
    m_shown.Set(layer, visible);
}

CDPoint CTestToolHost::At(LONG x, LONG y) const
{
    // The canvas maps the pixel to a page region, so a pixel's y-down flip and scale come from the
    // canvas, not from here.
    return m_canvas.PixelRegion(CLPoint(x, y)).BoundingRect().Centre();
}

void CTestToolHost::Press(const CLPoint& pixel)
{
    // With no current tool, an event is dropped without a trace; the same holds for the handlers
    // below.
    if (m_currentTool != nullptr)
        m_currentTool->OnLButtonDown(m_canvas, At(pixel));
}

void CTestToolHost::Move(const CLPoint& pixel)
{
    if (m_currentTool != nullptr)
        m_currentTool->OnMouseMove(m_canvas, At(pixel));
}

void CTestToolHost::Release(const CLPoint& pixel)
{
    if (m_currentTool != nullptr)
        m_currentTool->OnLButtonUp(m_canvas, At(pixel));
}

void CTestToolHost::DoubleClick(const CLPoint& pixel)
{
    if (m_currentTool != nullptr)
        m_currentTool->OnLButtonDblClk(m_canvas, At(pixel));
}

void CTestToolHost::Key(int key)
{
    if (m_currentTool != nullptr)
        m_currentTool->OnKeyDown(m_canvas, key);
}

void CTestToolHost::Char(unsigned int character)
{
    if (m_currentTool != nullptr)
        m_currentTool->OnChar(m_canvas, character);
}

void CTestToolHost::Drag(const CLPoint& from, const std::vector<CLPoint>& through)
{
    Press(from);
    for (const CLPoint& pixel : through)
        Move(pixel);
    // An empty list gives a press and a release at the same pixel with no move: Drag({100, 100},
    // {}) presses and releases at (100, 100).
    Release(through.empty() ? from : through.back());
}

CToolHookRecorder* CToolHookRecorder::s_current = nullptr;

CToolHookRecorder::CToolHookRecorder()
    : m_previous(s_current), m_editNoteHook(g_editNoteHook), m_hoverHook(g_hoverHook),
      m_hoverEndHook(g_hoverEndHook), m_noteDoubleClickHook(g_noteDoubleClickHook),
      m_noteListHook(g_noteListHook), m_toolFinishedHook(g_toolFinishedHook), m_pressPoint(g_pressPoint),
      m_currentPoint(g_currentPoint), m_editState(g_editState), m_dragHandle(g_dragHandle),
      m_undoPending(g_undoPending)
{
    // The static hooks reach this object only through s_current, so it must stay alive while any
    // tool can call them.
    s_current = this;
    g_editNoteHook = RecordEditNote;
    g_hoverHook = HoverOn;
    g_hoverEndHook = HoverEnd;
    g_noteDoubleClickHook = NoteDoubleClick;
    g_noteListHook = NoteList;
    g_toolFinishedHook = ToolFinished;
    // The shared tool state is reset so that a test does not inherit a press, an edit state or an
    // undo flag from an earlier one.
    g_pressPoint = CDPoint();
    g_currentPoint = CDPoint();
    g_editState = kEditIdle;
    g_dragHandle = 1;
    g_undoPending = false;
}

CToolHookRecorder::~CToolHookRecorder()
{
    s_current = m_previous;
    g_editNoteHook = m_editNoteHook;
    g_hoverHook = m_hoverHook;
    g_hoverEndHook = m_hoverEndHook;
    g_noteDoubleClickHook = m_noteDoubleClickHook;
    g_noteListHook = m_noteListHook;
    g_toolFinishedHook = m_toolFinishedHook;
    g_pressPoint = m_pressPoint;
    g_currentPoint = m_currentPoint;
    g_editState = m_editState;
    g_dragHandle = m_dragHandle;
    g_undoPending = m_undoPending;
}

std::vector<std::vector<int>> CToolHookRecorder::EditNoteFlags() const
{
    std::vector<std::vector<int>> flags;
    for (const EditNote& call : m_editNotes)
        flags.push_back({call.isNew, call.editable, call.hasNote, call.loadNote});
    return flags;
}

bool CToolHookRecorder::RecordEditNote(CVectorEntity* entity, bool isNew, bool editable, bool hasNote, bool loadNote)
{
    s_current->m_editNotes.push_back({entity, isNew, editable, hasNote, loadNote});
    return s_current->m_answer;
}

bool CToolHookRecorder::HoverOn(const char* layerName, const char* author, int32_t time)
{
    s_current->m_hovers.push_back({layerName, author, time});
    return s_current->m_answer;
}

bool CToolHookRecorder::HoverEnd(const char* text)
{
    // Only an empty string counts; a null or non-empty text is still answered but not counted.
    if (text != nullptr && *text == '\0')
        ++s_current->m_hoverEnds;
    return s_current->m_answer;
}

bool CToolHookRecorder::NoteDoubleClick(int flag, const CEntityNote& note)
{
    (void)flag;
    s_current->m_noteDoubleClicks.push_back(note);
    return s_current->m_answer;
}

void CToolHookRecorder::NoteList(int first, int second, CToolHost* host, CToolHost* sameHost)
{
    // Calls with other numbers, or with two different hosts, are answered but not recorded.
    if (first == 0 && second == 0 && host == sameHost)
        s_current->m_noteLists.push_back(host);
}

void CToolHookRecorder::ToolFinished(int value)
{
    s_current->m_finished.push_back(value);
}
