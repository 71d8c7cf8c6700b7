// The markup controller's work on the selection of the page being edited:
// questions, grouping, properties, undo and the clipboard.

#include <cmath>

#include "draw_tool.h"
#include "markup_controller.h"
#include "markup_document.h"
#include "markup_page.h"
#include "vector_group.h"
#include "vector_text.h"

namespace
{

// The rotation that takes the source view's angle to the window's, in
// [0, 360).
double FitRotation(double viewAngle, double sourceViewAngle)
{
    // std::fmod keeps the sign of the difference, so a window at 30 degrees and a source at 300
    // give fmod(-270, 360) = -270, and adding 360 turns it into 90.
    double rotation = std::fmod(viewAngle - sourceViewAngle, 360.0);
    if (rotation < 0.0)
        rotation += 360.0;
    // A tiny negative remainder plus 360 can round to exactly 360.0; it is folded to 0 so the
    // result stays below 360.
    return rotation >= 360.0 ? 0.0 : rotation;
}

// How the pasted entities are squeezed so that what filled the source view
// fills the window: x and y factors about the source rectangle's centre.
CDPoint FitScale(double rotation, double windowAspect, double sourceAspect)
{
    double x = 1.0;
    double y = 1.0;
    // Only an exact quarter turn swaps the axes; any other angle compares the aspects as they
    // stand. Equal aspects leave both factors at 1.
    if (rotation == 90.0 || rotation == 270.0)
    {
        // The source's width runs along the window's height.
        const double turned = 1.0 / sourceAspect;
        // Example: source aspect 2 turned gives 0.5; a window of aspect 1.5 is larger, so y = 0.5
        // / 1.5, about 0.33, and x stays 1.
        if (windowAspect > turned)
            y = turned / windowAspect;
        else if (windowAspect < turned)
            x = windowAspect / turned;
    }
    else if (windowAspect > sourceAspect)
        x = sourceAspect / windowAspect;
    else if (windowAspect < sourceAspect)
        y = windowAspect / sourceAspect;
    return CDPoint(x, y);
}

} // namespace

void CMarkupController::DeselectAll()
{
    if (CMarkupPage* page = EditablePage())
        page->DeselectAll(CurrentCanvas());
}

int CMarkupController::SelectionCount() const
{
    const CMarkupPage* page = EditablePage();
    // 0 when no document is editable.
    return page != nullptr ? static_cast<int>(page->GetSelection().size()) : 0;
}

bool CMarkupController::SelectionHasGroup() const
{
    const CMarkupPage* page = EditablePage();
    if (page == nullptr)
        return false;
    for (CVectorEntity* entity : page->GetSelection())
        if (entity->AsGroup() != nullptr)
            return true;
    return false;
}

// Unlike EditablePage, every record whose document is editable is looked at, so a document
// attached twice is searched once per record.
bool CMarkupController::SelectionHasNote() const
{
    for (const auto& state : m_docStates)
        if (state->m_document->IsEditable())
            for (const CVectorEntity* entity : state->CurrentPage()->GetSelection())
                if (entity->HasNote())
                    return true;
    return false;
}

bool CMarkupController::SelectionHasMarkupGroup() const
{
    for (const auto& state : m_docStates)
        if (state->m_document->IsEditable())
            for (CVectorEntity* entity : state->CurrentPage()->GetSelection())
            {
                // A type code outside the markup range is recomputed on the entity itself before
                // the test, so this const query can change the selected entities.
                if (entity->TypeCode() < MarkupEntityLine || entity->TypeCode() > MarkupEntityUnformattedText)
                    entity->UpdateTypeCode();
                if (entity->TypeCode() == MarkupEntityGroup)
                    return true;
            }
    return false;
}

CVectorGroup* CMarkupController::GroupSelection()
{
    CMarkupPage* page = EditablePage();
    return page != nullptr ? page->GroupSelection(CurrentCanvas(), m_currentProps) : nullptr;
}

void CMarkupController::UngroupSelection()
{
    if (CMarkupPage* page = EditablePage())
        page->UngroupSelection(CurrentCanvas());
}

void CMarkupController::GetSelectionProperties(CVectEntityProp& properties, CVectEntityPropMask& mask) const
{
    // Without any selected entity on an editable record, the current properties and a full mask
    // come back unchanged.
    properties = m_currentProps;
    mask = CVectEntityPropMask(true);
    bool first = true;
    for (const auto& state : m_docStates)
    {
        if (!state->m_document->IsEditable())
            continue;
        for (const CVectorEntity* entity : state->CurrentPage()->GetSelection())
        {
            // The first entity supplies the values; each later one only clears the mask flags
            // where it differs from them.
            if (first)
                properties = entity->Properties();
            else
                entity->Properties().CompareToMask(properties, mask);
            first = false;
        }
    }
}

void CMarkupController::ApplyProperties(const CVectEntityProp& properties, const CVectEntityPropMask& mask)
{
    CMarkupPage* page = EditablePage();
    if (page == nullptr)
        return;
    // An empty selection still falls through, so the masked properties become current for the
    // tool.
    const CEntityList selection = page->GetSelection();
    if (!selection.empty())
    {
        CCanvas& canvas = CurrentCanvas();
        // The undo record is taken before any change so it keeps the old properties, as a single
        // step for the whole selection.
        page->RecordUndo(selection);
        for (CVectorEntity* entity : selection)
        {
            // Invalidated both before and after, so the old extent and the new one are repainted
            // when a property changes the entity's size.
            entity->Invalidate(canvas);
            entity->SetProperties(properties, mask, 0);
            entity->Invalidate(canvas);
        }
    }
    m_currentProps.CopyMasked(properties, mask);
    // The tool gets the merged properties, so the next entity it draws uses them.
    if (m_currentTool != nullptr)
        m_currentTool->SetProperties(m_currentProps);
}

void CMarkupController::ApplyAllProperties(const CVectEntityProp& properties)
{
    ApplyProperties(properties, CVectEntityPropMask(true));
}

void CMarkupController::Undo()
{
    if (CMarkupPage* page = EditablePage())
        page->Undo(CurrentCanvas());
}

void CMarkupController::Redo()
{
    if (CMarkupPage* page = EditablePage())
        page->Redo(CurrentCanvas());
}

bool CMarkupController::CanUndo() const
{
    const CMarkupPage* page = EditablePage();
    return page != nullptr && page->CanUndo();
}

bool CMarkupController::CanRedo() const
{
    const CMarkupPage* page = EditablePage();
    return page != nullptr && page->CanRedo();
}

void CMarkupController::CopySelection(CEntityList& entities) const
{
    const CMarkupPage* page = EditablePage();
    if (page == nullptr)
        return;
    for (const CVectorEntity* entity : page->GetSelection())
        if (CVectorEntity* copy = entity->Clone(nullptr))
            entities.push_back(copy);
}

void CMarkupController::PasteEntities(const CEntityList& entities, const CDRect& sourceRect,
                                      double sourceAspect, double sourceViewAngle)
{
    // The fit is worked out before the page check; with no editable page or nothing to paste,
    // nothing changes, and the old selection stays.
    CCanvas& canvas = CurrentCanvas();
    const double windowAspect = canvas.DeviceAspect();
    const double rotation = FitRotation(canvas.ViewAngle().Degrees(), sourceViewAngle);
    const CDPoint factors = FitScale(rotation, windowAspect, sourceAspect);
    const bool quarterTurn = rotation == 90.0 || rotation == 270.0;

    CMarkupPage* page = EditablePage();
    if (page == nullptr || entities.empty())
        return;
    // Only the pasted entities end up selected.
    page->DeselectAll(canvas);
    const CDPoint centre = sourceRect.Centre();
    // The pasted entities are the current user's, on the current layer.
    CVectEntityPropMask pastedOwner;
    pastedOwner.SetLayer(true);
    pastedOwner.SetAuthor(true);
    for (const CVectorEntity* source : entities)
    {
        // A source that cannot be cloned is skipped without notice.
        std::unique_ptr<CVectorEntity> clone = source->CloneDetached();
        if (clone == nullptr)
            continue;
        CVectorText* text = clone->AsText();
        // Text height follows the vertical factor before the shape is scaled, so the glyphs shrink
        // with the box.
        if (text != nullptr)
            text->SetTextHeight(text->TextHeight() * factors.Y(), canvas);
        clone->ScaleAbout(centre, factors);
        clone->Properties().CopyMasked(m_currentProps, pastedOwner);
        // The rotation is applied after scaling about the source centre, and it turns about the
        // point (0.5, 0.5).
        clone->RotateAbout(CDPoint(0.5, 0.5), CAngle(rotation));
        // After a quarter turn the text height is scaled again by the window aspect and the text
        // is laid out anew for the canvas.
        if (text != nullptr && quarterTurn)
        {
            text->SetTextHeight(text->TextHeight() * windowAspect, canvas);
            text->Reformat(canvas);
        }
        CVectorEntity* added = page->AddEntity(std::move(clone), true, false);
        // Each added entity joins the selection as it is added, so the whole paste becomes the
        // selection.
        page->AddToSelection(canvas, added);
    }
}
