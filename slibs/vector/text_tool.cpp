// The text tool.

#include "text_tool.h"

#include <functional>
#include <list>

#include "canvas.h"
#include "entity_container.h"
#include "formatter.h"
#include "text_caret.h"
#include "vector_text.h"

namespace
{

constexpr int kKeyEnd = 35;
constexpr int kKeyHome = 36;
constexpr int kKeyLeft = 37;
constexpr int kKeyUp = 38;
constexpr int kKeyRight = 39;
constexpr int kKeyDown = 40;
constexpr int kKeyDelete = 46;

constexpr unsigned int kLastCharacter = 0xFF;

// Deletes forwards.
constexpr int kForward = 1;
// The direction values that DeleteChar receives for Delete and Backspace.
constexpr int kBackward = 0;

// The caret of the process, counted as one user while the process runs.
struct CProcessCaret
{
    // The static in Caret() is built on its first call, which adds this user. Its destructor at
    // program exit releases it.
    CProcessCaret() { caret.AddRef(); }
    ~CProcessCaret() { caret.Release(); }
    CProcessCaret(const CProcessCaret&) = delete;
    CProcessCaret& operator=(const CProcessCaret&) = delete;

    CTextCaret caret;
};

// Runs the edit; a text without its caret gets the process's and the edit
// runs once more.
void WithCaret(CVectorText& text, const std::function<void()>& edit)
{
    try
    {
        // A second CCaretMissing, or any other exception, leaves WithCaret to its caller.
        edit();
    }
    catch (const CVectorText::CCaretMissing&)
    {
        text.SetCaret(&CTextTool::Caret());
        edit();
    }
}

} // namespace

CTextCaret& CTextTool::Caret()
{
    // A function-local static, so every text tool and every text gets the same caret object.
    static CProcessCaret processCaret;
    return processCaret.caret;
}

void CTextTool::OnLButtonDown(CCanvas& canvas, const CDPoint& point)
{
    if (!AcceptsPress(point))
        return;
    // A press first ends the edit of the text before it, and a text left without glyphs is
    // removed.
    if (m_text != nullptr && !m_text->IsDeleted())
    {
        m_text->EndEdit();
        if (m_text->GlyphCount() == 0)
            DiscardText(canvas, m_text);
    }
    CDrawTool::OnLButtonDown(canvas, point);

    CVectorText* found = PickText(point);
    // A text the document does not let be edited counts as empty space, so a new text is made.
    if (found != nullptr && !m_document->CanEdit(found))
        found = nullptr;
    if (found != nullptr)
    {
        g_editState = kEditIdle;
        m_document->Select(canvas, found);
        // Only whole degrees are compared: 89.6 and 89.2 both become 89 and keep the caret shown.
        if (m_text != nullptr &&
            static_cast<int>(m_text->Angle()) != static_cast<int>(canvas.ViewAngle().Degrees()))
            Caret().HideIfShown(canvas);
        m_text = found;
        m_text->SetCaret(&Caret());
        m_text->PlaceCaretAt(canvas, g_pressPoint);
        m_text->BeginSelection(canvas, g_pressPoint);
    }
    else
    {
        // A new text takes the tool's current view angle.
        m_properties.SetAngle(m_viewAngle);
        std::unique_ptr<CVectorText> text =
            CreateText(CDRect(point, point), m_properties, m_document, &Caret());
        text->SetFormatter(std::make_unique<CWordWrapFormatter>());
        text->SetMode(true, canvas);
        m_text = static_cast<CVectorText*>(AddAndSelect(canvas, std::move(text)));
        // m_newBox makes the drag that follows size the new box instead of selecting.
        m_newBox = true;
    }
    m_text->BeginEdit();
}

void CTextTool::OnMouseMove(CCanvas& canvas, const CDPoint& point)
{
    if (!m_lButtonDown)
    {
        CDrawTool::OnMouseMove(canvas, point);
        return;
    }
    CDPoint p = point;
    ClampToUnitSquare(p);
    canvas.SetCursor(kCursorCross);
    // Only the drag on a text that existed before selects, and only when the point has moved.
    if (!m_newBox && p != g_currentPoint && m_text != nullptr)
        m_text->ExtendSelection(canvas, p);
    m_selectTool.OnMouseMove(canvas, p);
}

void CTextTool::OnLButtonUp(CCanvas& canvas, const CDPoint& point)
{
    if (!m_lButtonDown)
        return;
    if (point.IsInUnitSquare())
        g_currentPoint = point;
    if (m_newBox && m_text != nullptr)
    {
        const CDRect box(g_pressPoint, g_currentPoint);
        const double height = m_text->TextHeight();
        // A click, or a box smaller than one text height in either direction, makes the text size
        // itself. At a height of 0.02, a box of 0.5 by 0.01 is auto-sized.
        if (g_pressPoint == g_currentPoint || box.Height() < height || box.Width() < height)
        {
            m_text->SetAutoSize(true);
            m_text->Invalidate(canvas);
            m_text->SetBounds(box, canvas);
        }
        m_text->ResetCaret(canvas);
    }
    m_newBox = false;
    m_selectTool.OnLButtonUp(canvas, g_currentPoint);
    m_lButtonDown = false;
}

bool CTextTool::IsEditingSelected() const
{
    // Keys and characters act only while exactly one entity is selected.
    return m_document != nullptr && m_text != nullptr && !m_text->IsDeleted() &&
           m_document->GetSelection().size() == 1;
}

void CTextTool::OnKeyDown(CCanvas& canvas, int key)
{
    if (!IsEditingSelected())
        return;
    // With Control only Home and End: to the text's start and end.
    if (canvas.IsControlDown() && key != kKeyHome && key != kKeyEnd)
        return;
    CVectorText& text = *m_text;
    // A pointer to member holds the chosen move, so that Shift can be applied to it after the
    // switch.
    void (CVectorText::*move)(CCanvas&) = nullptr;
    std::function<void()> edit;
    switch (key)
    {
        case kKeyEnd:
            move = &CVectorText::CaretEnd;
            break;
        case kKeyHome:
            move = &CVectorText::CaretHome;
            break;
        case kKeyLeft:
            move = &CVectorText::CaretLeft;
            break;
        case kKeyUp:
            move = &CVectorText::CaretUp;
            break;
        case kKeyRight:
            move = &CVectorText::CaretRight;
            break;
        case kKeyDown:
            move = &CVectorText::CaretDown;
            break;
        case kKeyDelete:
            // The lambdas capture text and canvas by reference; they run only inside this call,
            // through WithCaret.
            edit = [&]
            {
                if (text.SelectedCount() > 0)
                    text.DeleteSelection(canvas);
                else
                    text.DeleteChar(canvas, kForward);
            };
            break;
        default:
            return;
    }
    // With Shift the caret's move extends the selection.
    if (move != nullptr && canvas.IsShiftDown())
        edit = [&] { text.MoveCaretSelecting(canvas, move); };
    else if (move != nullptr)
        edit = [&] { (text.*move)(canvas); };
    WithCaret(text, edit);
}

void CTextTool::OnChar(CCanvas& canvas, unsigned int character)
{
    if (m_lButtonDown || !IsEditingSelected())
        return;
    // Characters are bytes of the text's code page; a wider one would type
    // another character in its place.
    // A character the text refuses (Escape among them) is no undo step.
    if (character > kLastCharacter ||
        (character != kKeyBackspace && !m_text->TakesChar(&canvas, static_cast<char>(character))))
    {
        canvas.Beep();
        return;
    }
    // The undo step is recorded before the text changes, so it holds the state before the
    // keystroke.
    m_document->RecordUndo(m_document->GetSelection());
    CVectorText& text = *m_text;
    try
    {
        WithCaret(text,
                  [&]
                  {
                      if (character == kKeyBackspace)
                      {
                          if (text.SelectedCount() > 0)
                              text.DeleteSelection(canvas);
                          else
                              text.DeleteChar(canvas, kBackward);
                      }
                      else
                      {
                          text.InsertChar(&canvas, static_cast<char>(character), true);
                      }
                  });
    }
    catch (...)
    {
        // Any exception that reaches here, a second missing caret among them, beeps, ends the edit
        // and discards the text.
        canvas.Beep();
        m_text->EndEdit();
        DiscardText(canvas, m_text);
    }
}

void CTextTool::Activate(CCanvas& canvas)
{
    if (m_document == nullptr)
        return;
    // m_text is cleared first, so a selection of several entities or of a non-text leaves the tool
    // with no text.
    m_text = nullptr;
    const CEntityList selection = m_document->GetSelection();
    if (selection.size() != 1)
        return;
    CVectorText* text = selection.front()->AsText();
    if (text == nullptr)
        return;
    m_text = text;
    m_text->BeginEdit();
    m_text->Invalidate(canvas);
}

void CTextTool::Deactivate(CCanvas& canvas)
{
    if (m_text != nullptr)
    {
        // Let go: no undo edits it again.
        m_text->EndEdit();
        // The caret is taken off the text before it may be discarded.
        m_text->SetCaret(nullptr);
        if (!m_text->IsDeleted() && m_text->GlyphCount() == 0)
            DiscardText(canvas, m_text);
    }
    // The caret is destroyed whether or not a text was being edited; Destroy does nothing when
    // there is no caret.
    Caret().Destroy(canvas);
}

void CTextTool::SetViewAngle(double degrees, CCanvas& canvas)
{
    // Here the angles are compared exactly, unlike the whole degrees compared on a press.
    if (m_text != nullptr && m_text->Angle() != degrees)
        Caret().HideIfShown(canvas);
    // The angle is kept in whole degrees: 45.7 becomes 45.
    m_viewAngle = static_cast<int>(degrees);
}

void CTextTool::UpdateCaret(CCanvas& canvas)
{
    if (Caret().IsCreated())
        Caret().Destroy(canvas);
}

bool CTextTool::FindText(std::string text, CCanvas& canvas)
{
    if (m_text == nullptr)
    {
        canvas.Beep();
        return false;
    }
    // Find returns an element position, and the list's end means nothing was found.
    return m_text->Find(text, canvas) != m_text->Elements().end();
}

bool CTextTool::WantsChars() const
{
    return true;
}

CVectorText* CTextTool::CurrentText() const
{
    return m_text;
}

int CTextTool::SelectionLength() const
{
    return m_text != nullptr ? m_text->SelectedCount() : 0;
}

std::string CTextTool::SelectedText() const
{
    return m_text != nullptr ? m_text->SelectedText() : std::string();
}

std::unique_ptr<CVectorText> CTextTool::CreateText(const CDRect& bounds, const CVectEntityProp& properties,
                                                   CEntityContainer* page, CTextCaret* caret)
{
    return std::make_unique<CVectorText>(bounds, properties, page, caret);
}

CVectorText* CTextTool::PickText(const CDPoint& point) const
{
    // Without a host, nothing is picked.
    CVectorEntity* picked = m_host != nullptr ? m_host->PickEntity(point) : nullptr;
    return picked != nullptr ? picked->AsText() : nullptr;
}

void CTextTool::DiscardText(CCanvas& canvas, CVectorText*& text)
{
    if (text == nullptr)
        return;
    if (m_document != nullptr)
        m_document->Deselect(canvas, text);
    text->Delete(canvas);
    // The pointer is taken by reference, so the caller's own pointer, m_text when passed, becomes
    // null.
    text = nullptr;
}

void CTextTool::InsertString(CCanvas& canvas, const std::string& text)
{
    if (m_document == nullptr || m_text == nullptr)
        return;
    const CEntityList selection = m_document->GetSelection();
    if (selection.size() != 1)
        return;
    m_document->RecordUndo(selection);
    CVectorText& current = *m_text;
    WithCaret(current, [&] { current.InsertString(canvas, text); });
}

void CTextTool::FitText(CCanvas& canvas)
{
    if (m_text != nullptr)
        m_text->FitToText(canvas, true);
}

void CTextTool::ReformatAll()
{
    if (m_document == nullptr)
        return;
    for (const auto& entity : m_document->Entities())
        if (CVectorText* text = entity->AsText())
            text->RequestReformat();
}
