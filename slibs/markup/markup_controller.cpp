/*
 * Connects a markup set to a viewer. It keeps one state per attached document, holding that
 * document's mode and page index, along with one canvas per page index and the current mouse tool.
 * The editable document is the first attached state whose document is editable. Its current page
 * is the page the tool edits and the page that takes the current author. Mouse coordinates are
 * turned into world points on the current page's canvas before they reach the tool. Keys and
 * characters go to the tool unchanged.
 */
#include "markup_controller.h"

#include <algorithm>
#include <cstring>

#include "draw_tool.h"
#include "markup_document.h"
#include "markup_page.h"
#include "markup_points.h"
#include "markup_read_ahead_p.h"
#include "markup_set.h"

namespace
{

// The name cut to size - 1 characters and terminated. A buffer without room
// for the terminator gets nothing.
bool CopyName(const std::string& name, char* buffer, int size)
{
    // A null buffer or a size below 1 returns false and leaves the buffer alone. For example,
    // "plan" with size 3 gives count 2 and writes "pl" plus the terminator at index 2. With size 1
    // only the terminator is written.
    if (buffer == nullptr || size < 1)
        return false;
    const size_t count = std::min(name.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, name.data(), count);
    buffer[count] = '\0';
    return true;
}

// The document's palette with the window's two colours in their places.
std::vector<CVColor> PaletteWithWindowColors(const CMarkupDocument& document)
{
    std::vector<CVColor> palette = document.Palette();
    // A palette too short to hold an index keeps its length, and that slot is simply not replaced.
    if (palette.size() > static_cast<size_t>(CMarkupDocument::kBackgroundColorIndex))
        palette[CMarkupDocument::kBackgroundColorIndex] = document.BackColor();
    if (palette.size() > static_cast<size_t>(CMarkupDocument::kContrastColorIndex))
        palette[CMarkupDocument::kContrastColorIndex] = document.ContrastColor();
    return palette;
}

// The shade used by GetMergedPalette is clamped at zero: 100 gives 68, and 20 gives 0.
int Darker(int channel)
{
    return std::max(channel - 32, 0);
}

} // namespace

CDPoint MouseEventPoint(const CCanvas& canvas, int x, int y)
{
    // Takes the centre of the world region that the device pixel covers, so a point falls
    // mid-pixel rather than on one of its corners.
    return RoundedAsWritten(canvas.PixelRegion(CLPoint(x, y)).BoundingRect().Centre());
}

// Construction.

CMarkupController::CMarkupController(CMarkupSet& markupSet, CCanvas& viewCanvas)
    : m_markupSet(&markupSet), m_viewCanvas(&viewCanvas)
{
    // There is one canvas per page index. This first clone serves page 0, and SelectPage adds more
    // as higher pages are reached.
    m_pageCanvases.push_back(viewCanvas.Clone());
}

// Takes the monochrome flag, page index and set from the other controller. The canvases are cloned
// from the new view canvas instead, and the other's tool is not taken.
CMarkupController::CMarkupController(const CMarkupController& other, CCanvas& viewCanvas)
    : m_monochrome(other.m_monochrome), m_pageIndex(other.m_pageIndex), m_markupSet(other.m_markupSet),
      m_viewCanvas(&viewCanvas)
{
    m_pageCanvases.push_back(viewCanvas.Clone());
    // The page index may lie beyond the one canvas: the current canvas is
    // the page's, so the others come too.
    while (m_pageCanvases.size() <= static_cast<size_t>(m_pageIndex))
        m_pageCanvases.push_back(viewCanvas.Clone());
    // The states are deep-copied, so modes and page indexes change independently in the two
    // controllers.
    for (const auto& state : other.m_docStates)
        m_docStates.push_back(std::make_unique<CMarkupDocState>(*state));
}

CMarkupController::~CMarkupController() = default;

void CMarkupController::CopyDocModes(const CMarkupController& other)
{
    // States are paired by position, not by name, and only the shorter list's length is copied.
    const size_t count = std::min(m_docStates.size(), other.m_docStates.size());
    for (size_t i = 0; i < count; ++i)
        m_docStates[i]->m_mode = other.m_docStates[i]->m_mode;
}

// The set.

CMarkupDocument* CMarkupController::OpenDocument(const std::string& name, int pageCount)
{
    return m_markupSet->Open(name, pageCount, nullptr);
}

bool CMarkupController::HasDocument(const std::string& name) const
{
    return m_markupSet->Contains(name);
}

void CMarkupController::RenameDocument(const std::string& oldName, const std::string& newName)
{
    m_markupSet->Rename(oldName, newName);
}

// Attaching.

bool CMarkupController::AttachDocument(const std::string& name)
{
    CMarkupDocument* document = m_markupSet->Find(name);
    if (document == nullptr)
        return false;
    // There is no duplicate check, so attaching the same name twice gives two states.
    m_docStates.push_back(std::make_unique<CMarkupDocState>(document));
    return true;
}

bool CMarkupController::AttachDocumentAt(int index)
{
    const std::vector<CMarkupDocument*>& documents = m_markupSet->Documents();
    // An out-of-range index returns false and attaches nothing.
    if (index < 0 || static_cast<size_t>(index) >= documents.size())
        return false;
    auto state = std::make_unique<CMarkupDocState>(documents[static_cast<size_t>(index)]);
    // The editable document stays on top of the review documents.
    if (!m_docStates.empty() && m_docStates.back()->m_document->IsEditable())
        m_docStates.insert(m_docStates.end() - 1, std::move(state));
    else
        m_docStates.push_back(std::move(state));
    return true;
}

void CMarkupController::AttachAllDocuments()
{
    // Appends a state for every document in the set, including any already attached. The author
    // goes to the editable page only once all states exist, so that EditablePage can find it.
    for (CMarkupDocument* document : m_markupSet->Documents())
        m_docStates.push_back(std::make_unique<CMarkupDocState>(document));
    if (CMarkupPage* page = EditablePage())
        page->SetAuthor(m_currentProps.Author());
}

void CMarkupController::DetachDocument(const std::string& name)
{
    const auto it = std::find_if(m_docStates.begin(), m_docStates.end(),
                                 [&name](const auto& state) { return state->m_document->Name() == name; });
    // An unknown name changes nothing.
    if (it == m_docStates.end())
        return;
    // Only an existing page can be the tool's: no page is made to compare.
    if (m_currentTool != nullptr && m_currentTool->Document() != nullptr &&
        m_currentTool->Document() == (*it)->m_document->FindPage((*it)->m_pageIndex))
        m_currentTool->SetDocument(nullptr);
    // The tool was cleared first, so it no longer edits a page of a document that is no longer
    // attached.
    m_docStates.erase(it);
}

CMarkupDocState* CMarkupController::FindState(const std::string& name) const
{
    // Linear search; with duplicate names the first state in list order wins.
    for (const auto& state : m_docStates)
        if (state->m_document->Name() == name)
            return state.get();
    return nullptr;
}

CMarkupDocState* CMarkupController::StateAt(int stateIndex) const
{
    // Null for a negative index or one at or past the count.
    if (stateIndex < 0 || static_cast<size_t>(stateIndex) >= m_docStates.size())
        return nullptr;
    return m_docStates[static_cast<size_t>(stateIndex)].get();
}

bool CMarkupController::GetDocMode(const std::string& name, int& mode) const
{
    const CMarkupDocState* state = FindState(name);
    // On failure the mode is left untouched; GetDocModeAt follows the same rule.
    if (state == nullptr)
        return false;
    mode = state->m_mode;
    return true;
}

bool CMarkupController::GetDocModeAt(int stateIndex, int& mode) const
{
    const CMarkupDocState* state = StateAt(stateIndex);
    if (state == nullptr)
        return false;
    mode = state->m_mode;
    return true;
}

void CMarkupController::SetDocMode(const std::string& name, int mode)
{
    if (CMarkupDocState* state = FindState(name))
        state->m_mode = mode;
}

void CMarkupController::SetDocModeAt(int stateIndex, int mode)
{
    if (CMarkupDocState* state = StateAt(stateIndex))
        state->m_mode = mode;
}

// The editable document.

CMarkupDocState* CMarkupController::EditableState() const
{
    // The first editable state in list order wins if several documents are editable.
    for (const auto& state : m_docStates)
        if (state->m_document->IsEditable())
            return state.get();
    return nullptr;
}

CMarkupPage* CMarkupController::EditablePage() const
{
    const CMarkupDocState* state = EditableState();
    return state != nullptr ? state->CurrentPage() : nullptr;
}

bool CMarkupController::FindEditable(int& stateIndex) const
{
    for (size_t i = 0; i < m_docStates.size(); ++i)
        if (m_docStates[i]->m_document->IsEditable())
        {
            stateIndex = static_cast<int>(i);
            return true;
        }
    return false;
}

bool CMarkupController::GetEditableName(char* buffer, int size) const
{
    // False when there is no editable document or the buffer cannot take a terminator.
    const CMarkupDocState* state = EditableState();
    return state != nullptr && CopyName(state->m_document->Name(), buffer, size);
}

void CMarkupController::TakeCurrentAuthor(CMarkupPage& page) const
{
    page.SetAuthor(m_currentProps.Author());
}

void CMarkupController::SetDocumentEditable(const std::string& name, bool editable)
{
    CMarkupDocument* document = m_markupSet->Find(name);
    if (document == nullptr)
        return;
    document->SetEditable(editable);
    if (!editable)
        return;
    // The page is looked up among the attached states after the flag changes. If an earlier
    // attached document is also editable, it is that document's page which takes the author and
    // becomes the tool's document.
    if (CMarkupPage* page = EditablePage())
    {
        TakeCurrentAuthor(*page);
        if (m_currentTool != nullptr)
            m_currentTool->SetDocument(page);
    }
}

void CMarkupController::GetEditableVersion(int& major, int& minor, int& revision) const
{
    const CMarkupDocState* state = EditableState();
    // Without an editable document the three outputs are left untouched.
    if (state == nullptr)
        return;
    major = state->m_document->VersionMajor();
    minor = state->m_document->VersionMinor();
    revision = state->m_document->Revision();
}

void CMarkupController::GetReviewDocumentNames(std::vector<std::string>& names) const
{
    for (const auto& state : m_docStates)
        if (!state->m_document->IsEditable() && state->m_mode == CMarkupDocState::kModeAttached)
            names.push_back(state->m_document->Name());
}

bool CMarkupController::GetDocumentName(int stateIndex, int size, char* buffer) const
{
    const CMarkupDocState* state = StateAt(stateIndex);
    return state != nullptr && CopyName(state->m_document->Name(), buffer, size);
}

void CMarkupController::GetEditablePalette(std::vector<CVColor>& palette) const
{
    const CMarkupDocState* state = EditableState();
    if (state == nullptr)
        return;
    // Appends to what the caller already has; nothing is cleared.
    const std::vector<CVColor> colors = PaletteWithWindowColors(*state->m_document);
    palette.insert(palette.end(), colors.begin(), colors.end());
}

void CMarkupController::GetMergedPalette(std::vector<CVColor>& palette) const
{
    for (const auto& state : m_docStates)
        for (const CVColor& color : PaletteWithWindowColors(*state->m_document))
        {
            // Only the base colour is checked for duplicates. For example, (200,100,10) adds
            // itself and then (168,68,0) unchecked, so a later colour equal to an added shade is
            // skipped.
            if (std::find(palette.begin(), palette.end(), color) != palette.end())
                continue;
            palette.push_back(color);
            palette.emplace_back(Darker(color.Red()), Darker(color.Green()), Darker(color.Blue()));
        }
    // The two greys are appended every time, even when no document is attached.
    palette.emplace_back(179, 179, 179);
    palette.emplace_back(90, 90, 90);
}

// Page canvases and the view map.

CCanvas* CMarkupController::PageCanvas(int pageIndex) const
{
    if (pageIndex < 0 || static_cast<size_t>(pageIndex) >= m_pageCanvases.size())
        return nullptr;
    return m_pageCanvases[static_cast<size_t>(pageIndex)].get();
}

void CMarkupController::SelectPage(int pageIndex, const COrientedRect& viewRegion)
{
    // The viewer's region reaches the page canvas at the next SetViewMap,
    // which comes before every paint.
    (void)viewRegion;
    // A negative index is ignored and leaves everything as it was.
    if (pageIndex < 0)
        return;
    const CCanvas& previous = CurrentCanvas();
    // The previous canvas's device size is read before the index changes, so the new page's canvas
    // can start with the same device size.
    const CLRect previousSize = previous.Map().MapSize();
    m_pageIndex = pageIndex;
    while (m_pageCanvases.size() <= static_cast<size_t>(pageIndex))
        m_pageCanvases.push_back(m_viewCanvas->Clone());
    // A previous canvas without a map passes no size on.
    if (!previous.IsMapUnset())
        CurrentCanvas().SetDeviceSize(previousSize.HighCorner());
    for (const auto& state : m_docStates)
        state->SetPageIndex(pageIndex);
    CMarkupPage* page = EditablePage();
    if (page == nullptr)
        return;
    if (CMouseTool* tool = m_currentTool)
    {
        tool->SetDocument(page);
        // Because this is the current tool, SetTool deactivates and reactivates it on the new
        // page.
        SetTool(tool, true);
    }
    TakeCurrentAuthor(*page);
}

bool CMarkupController::SetViewMap(const CLRect& device, const COrientedRect& viewRegion)
{
    CCanvas& canvas = CurrentCanvas();
    // Records the map state so that a refused view can be rolled back.
    const bool wasUnset = canvas.IsMapUnset();
    const bool hadSize = canvas.Map().IsMapSizeSet();
    const CLRect saved = canvas.Map().MapSize();
    canvas.SetMapSize(device);
    if (canvas.SetView(viewRegion))
        return true;
    // The zoom limit: the markup stays where it was drawn.
    if (hadSize)
        canvas.SetMapSize(saved);
    canvas.SetMapUnset(wasUnset);
    return false;
}

bool CMarkupController::SetViewMapFromRect(LONG width, LONG height, const COrientedRect& viewRegion)
{
    // For example, 800 by 600 gives the device rectangle 0..800 by 0..600.
    return SetViewMap(CLRect(CLRange::FromLimits(0, width), CLRange::FromLimits(0, height)), viewRegion);
}

void CMarkupController::InvalidateRect(const CDRect& rect)
{
    CurrentCanvas().InvalidateWorldRect(rect, 0.0, false, false);
}

void CMarkupController::SetMinimumPenWidth(unsigned int width)
{
    m_viewCanvas->SetMinPenWidth(width);
    // Applies the width to the view canvas and to every page canvas that exists now.
    for (const auto& canvas : m_pageCanvases)
        canvas->SetMinPenWidth(width);
}

// Input.

void CMarkupController::Dispatch(ToolEvent event, int x, int y)
{
    CMouseTool* tool = m_currentTool;
    // Without a tool the event is dropped before any point is computed.
    if (tool == nullptr)
        return;
    CCanvas& canvas = CurrentCanvas();
    const CDPoint point = MouseEventPoint(canvas, x, y);
    switch (event)
    {
        case ToolEvent::LButtonDown:
            tool->OnLButtonDown(canvas, point);
            break;
        case ToolEvent::RButtonDown:
            tool->OnRButtonDown(canvas, point);
            break;
        case ToolEvent::LButtonUp:
            tool->OnLButtonUp(canvas, point);
            break;
        case ToolEvent::RButtonUp:
            tool->OnRButtonUp(canvas, point);
            break;
        case ToolEvent::MouseMove:
            tool->OnMouseMove(canvas, point);
            break;
        case ToolEvent::LButtonDblClk:
            tool->OnLButtonDblClk(canvas, point);
            break;
    }
}

void CMarkupController::OnLButtonDown(int x, int y)
{
    Dispatch(ToolEvent::LButtonDown, x, y);
}

void CMarkupController::OnRButtonDown(int x, int y)
{
    Dispatch(ToolEvent::RButtonDown, x, y);
}

void CMarkupController::OnLButtonUp(int x, int y)
{
    Dispatch(ToolEvent::LButtonUp, x, y);
}

void CMarkupController::OnRButtonUp(int x, int y)
{
    Dispatch(ToolEvent::RButtonUp, x, y);
}

void CMarkupController::OnLButtonDblClk(int x, int y)
{
    Dispatch(ToolEvent::LButtonDblClk, x, y);
}

void CMarkupController::OnMouseMove(int x, int y, bool lButtonDown)
{
    // The release happened outside the window.
    if (m_currentTool != nullptr && m_currentTool->IsLButtonDown() && !lButtonDown)
        Dispatch(ToolEvent::LButtonUp, x, y);
    // The move is still dispatched after the synthesised release, so the tool sees the release
    // first.
    Dispatch(ToolEvent::MouseMove, x, y);
}

void CMarkupController::OnKeyDown(int key)
{
    if (m_currentTool != nullptr)
        m_currentTool->OnKeyDown(CurrentCanvas(), key);
}

void CMarkupController::OnKeyUp(int key)
{
    if (m_currentTool != nullptr)
        m_currentTool->OnKeyUp(CurrentCanvas(), key);
}

void CMarkupController::OnChar(unsigned int character)
{
    if (m_currentTool != nullptr)
        m_currentTool->OnChar(CurrentCanvas(), character);
}

bool CMarkupController::ToolWantsChars() const
{
    return m_currentTool != nullptr && m_currentTool->WantsChars();
}

void CMarkupController::FinishToolEntity()
{
    if (m_currentTool != nullptr)
        m_currentTool->FinishEntity(CurrentCanvas());
}

void CMarkupController::SetTool(CMouseTool* tool, bool notify)
{
    // A null tool is ignored and the current tool stays.
    if (tool == nullptr)
        return;
    CCanvas& canvas = CurrentCanvas();
    // Re-selecting the current tool only restarts it when notify is set; its document is not
    // reassigned.
    if (tool == m_currentTool)
    {
        if (notify)
        {
            tool->Deactivate(canvas);
            tool->Activate(canvas);
        }
        return;
    }
    if (notify)
    {
        // Deselection and the old tool's deactivation happen before the switch, on the current
        // canvas.
        if (tool->DeselectOnActivate())
            DeselectAll();
        if (m_currentTool != nullptr)
            m_currentTool->Deactivate(canvas);
    }
    CToolHost::SetTool(tool);
    // Gets null when no document is editable.
    tool->SetDocument(EditablePage());
    if (notify)
        tool->Activate(canvas);
    // The tooltips follow the new tool whether or not notify is set.
    canvas.ActivateToolTips(tool->ShowsToolTips());
}

void CMarkupController::SetProperties(CVectEntityProp properties)
{
    CToolHost::SetProperties(properties);
    if (CMarkupPage* page = EditablePage())
        TakeCurrentAuthor(*page);
}

bool CMarkupController::IsOverSelection(int x, int y)
{
    CCanvas& canvas = CurrentCanvas();
    const CDPoint point = MouseEventPoint(canvas, x, y);
    CMarkupPage* page = EditablePage();
    // Points outside the unit square never count.
    if (!point.IsInUnitSquare() || page == nullptr)
        return false;
    const CEntityList selection = page->GetSelection();
    // Exactly one selected entity that is not deleted is required.
    if (selection.size() != 1 || selection.front()->IsDeleted())
        return false;
    CVectorEntity& entity = *selection.front();
    // A handle hit counts first. Past that, a text entity is never over the selection by its body,
    // while any other entity is when HitTest finds the point on it.
    if (entity.HitCode(point, true, canvas) != kHitNothing)
        return true;
    return entity.AsText() == nullptr && entity.HitTest(point, canvas);
}
