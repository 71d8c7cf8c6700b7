// The markup text tool and the paired text tool.

#include "markup_text_tools.h"

#include <algorithm>

#include "canvas.h"
#include "entity_container.h"
#include "markup_text.h"

namespace
{

// Key codes that OnKeyDown compares with; they change the text height only while Shift is held.
constexpr int kKeyUp = 38;
constexpr int kKeyDown = 40;

// The characters of the shortcuts: Control+B and Control+I, Control+Enter.
// Tab arrives as Control+I does; only Control tells them apart.
constexpr unsigned int kCharBold = 2;
constexpr unsigned int kCharItalic = 9;
constexpr unsigned int kCharEndEdit = 10;

// One step of Shift+Up and Shift+Down.
constexpr double kHeightStep = 0.07;
// The text heights the keys keep to, in page units.
constexpr double kMaxTextHeight = 2.0;
// The floor keeps the height positive. A 7 % step shrinks a height of 1e-9 to 9.3e-10, which the
// clamp brings back to 1e-9.
constexpr double kMinTextHeight = 1e-9;

} // namespace

void CMarkupTextTool::OnKeyDown(CCanvas& canvas, int key)
{
    if (!IsEditingSelected())
        return;
    // Any other key, or an arrow without Shift, falls through to the text tool below.
    if (canvas.IsShiftDown() && (key == kKeyUp || key == kKeyDown))
    {
        // For example, a height of 1.9 with Up becomes 1.07 × 1.9 = 2.033, which the clamp cuts to
        // 2.0.
        const double factor = key == kKeyUp ? kHeightStep : -kHeightStep;
        // Recorded before the height changes, so that undo brings back the old height.
        m_document->RecordUndo(m_text);
        const double height =
            std::clamp((1.0 + factor) * m_text->TextHeight(), kMinTextHeight, kMaxTextHeight);
        m_text->SetTextHeight(height, canvas);
        // The text is laid out at once with the new height, then its area is redrawn.
        m_text->Reformat(canvas);
        m_text->Invalidate(canvas);
        return;
    }
    CTextTool::OnKeyDown(canvas, key);
}

void CMarkupTextTool::OnChar(CCanvas& canvas, unsigned int character)
{
    // Shortcuts and typing both need exactly one selected entity.
    if (m_document == nullptr || m_document->GetSelection().size() != 1)
        return;
    if (m_text != nullptr && !m_text->IsDeleted())
    {
        // Character 2 needs no Control test, since only Control+B produces it.
        if (character == kCharBold)
            return ChangeTextProperties(canvas, [](CVectEntityProp& p) { p.SetBold(!p.IsBold()); });
        if (character == kCharItalic && canvas.IsControlDown())
            return ChangeTextProperties(canvas, [](CVectEntityProp& p) { p.SetItalic(!p.IsItalic()); });
        if (character == kCharEndEdit)
            return EndTextEdit(canvas);
    }
    CTextTool::OnChar(canvas, character);
}

std::unique_ptr<CVectorText> CMarkupTextTool::CreateText(const CDRect& bounds,
                                                         const CVectEntityProp& properties,
                                                         CEntityContainer* page, CTextCaret* caret)
{
    return std::make_unique<CMarkupText>(bounds, properties, page, caret);
}

void CMarkupTextTool::EndTextEdit(CCanvas& canvas)
{
    // The text leaves the selection while the tool still holds it, then the tool deactivates.
    m_document->Deselect(canvas, m_text);
    CTextTool::Deactivate(canvas);
}

void CMarkupTextTool::ChangeTextProperties(CCanvas& canvas, void (*change)(CVectEntityProp& properties))
{
    m_document->RecordUndo(m_text);
    change(m_text->Properties());
    // The layout is only requested here, unlike the height keys, which lay the text out at once.
    m_text->RequestReformat();
    m_text->Invalidate(canvas);
}

CMarkupPairedTextTool::CMarkupPairedTextTool(CToolHost* host, std::unique_ptr<CMouseTool> companion)
    : CMarkupTextTool(host), m_companion(std::move(companion))
{
}

void CMarkupPairedTextTool::OnLButtonDown(CCanvas& canvas, const CDPoint& point)
{
    switch (m_state)
    {
        case 0:
            // The companion receives the current document before its first press.
            m_companion->SetDocument(m_document);
            m_companion->OnLButtonDown(canvas, point);
            m_state = 1;
            break;
        case 2:
            CTextTool::OnLButtonDown(canvas, point);
            m_state = 3;
            break;
        case 3:
        {
            // The text held before the press, compared afterwards to see whether the press took up
            // another text.
            const CVectorText* before = m_text;
            CTextTool::OnLButtonDown(canvas, point);
            // Starts over only for a different, non-null text; pressing the same text, or nothing,
            // keeps the edit going.
            if (m_text != before && m_text != nullptr)
            {
                m_document->Deselect(canvas, m_text);
                StartOver(canvas);
            }
            break;
        }
        default:
            break;
    }
}

void CMarkupPairedTextTool::OnLButtonUp(CCanvas& canvas, const CDPoint& point)
{
    // Ending the companion's gesture clears the tool's own press flag and restores its own cursor
    // before the text press.
    if (m_state == 1)
    {
        m_companion->OnLButtonUp(canvas, point);
        m_lButtonDown = false;
        canvas.SetCursor(m_cursorId);
        m_state = 2;
        return;
    }
    if (m_text != nullptr)
    {
        CTextTool::OnLButtonUp(canvas, point);
    }
    else if (m_lButtonDown)
    {
        // The new box that started over was discarded: its press still
        // holds the mouse.
        EndSelectDrag();
        CMouseTool::OnLButtonUp(canvas, point);
    }
}

void CMarkupPairedTextTool::OnMouseMove(CCanvas& canvas, const CDPoint& point)
{
    // Moves go to the companion in states 0 and 1, and to the text tool from state 2 on.
    if (m_state < 2)
        m_companion->OnMouseMove(canvas, point);
    else
        CTextTool::OnMouseMove(canvas, point);
}

void CMarkupPairedTextTool::OnKeyDown(CCanvas& canvas, int key)
{
    if (m_state == 3)
        CMarkupTextTool::OnKeyDown(canvas, key);
}

void CMarkupPairedTextTool::OnChar(CCanvas& canvas, unsigned int character)
{
    if (m_state != 3)
        return;
    // The companion's cursor and state 0 are set before the base call ends the edit, so the next
    // press starts the companion again.
    if (character == kCharEndEdit)
    {
        canvas.SetCursor(m_companion->CursorId());
        m_state = 0;
    }
    CMarkupTextTool::OnChar(canvas, character);
}

void CMarkupPairedTextTool::SetProperties(const CVectEntityProp& properties)
{
    CMarkupTextTool::SetProperties(properties);
    m_companion->SetProperties(properties);
}

void CMarkupPairedTextTool::StartOver(CCanvas& canvas)
{
    // The text tool lets its text go before the companion's cursor returns.
    CTextTool::Deactivate(canvas);
    canvas.SetCursor(m_companion->CursorId());
    m_state = 0;
}
