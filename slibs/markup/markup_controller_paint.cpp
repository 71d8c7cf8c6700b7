// Painting the attached markup, picking entities and the note operations of
// the markup controller.

#include <algorithm>

#include "draw_tool.h"
#include "markup_changemark.h"
#include "markup_controller.h"
#include "markup_document.h"
#include "markup_page.h"
#include "markup_set.h"
#include "vector_group.h"

namespace
{

// Puts the canvas's monochrome flag back however the drawing ends.
class CMonochromeGuard
{
public:
    explicit CMonochromeGuard(CCanvas& canvas) : m_canvas(canvas), m_saved(canvas.IsMonochrome()) {}
    ~CMonochromeGuard() { m_canvas.SetMonochrome(m_saved); }
    CMonochromeGuard(const CMonochromeGuard&) = delete;
    CMonochromeGuard& operator=(const CMonochromeGuard&) = delete;

    bool Saved() const { return m_saved; }

private:
    CCanvas& m_canvas;
    bool m_saved;
};

} // namespace

bool CMarkupController::DeviceRegion(const CLRect* device, CDRect& region) const
{
    if (device == nullptr)
    {
        region.SetUnit();
        return true;
    }
    region = ClipRectToUnitSquare(CurrentCanvas().DeviceToWorld(*device));
    return region.IsInUnitSquare();
}

void CMarkupController::Paint(const CLRect* device, bool drawHandles)
{
    CDRect region;
    if (!DeviceRegion(device, region))
        return;
    CEntityList entities;
    bool reviewColors = false;
    for (const auto& state : m_docStates)
    {
        if (state->m_mode == CMarkupDocState::kModeReview)
            reviewColors = true;
        if (state->m_mode != CMarkupDocState::kModeDetaching)
            state->CollectDrawable(entities, region);
    }
    SortInDrawingOrder(entities);

    CCanvas& canvas = CurrentCanvas();
    canvas.RemoveAllToolTips();
    canvas.SetBackgroundColor(m_markupSet->BackgroundColor());
    canvas.SelectDefaultPenBrush();
    const CMarkupPage* editable = EditablePage();
    const CEntityList selection = editable != nullptr ? editable->GetSelection() : CEntityList();
    for (CVectorEntity* entity : entities)
    {
        DrawEntities(*entity, region, reviewColors);
        if (drawHandles && editable != nullptr && entity->Container() == editable &&
            std::find(selection.begin(), selection.end(), entity) != selection.end())
            entity->DrawHandles(canvas, 2);
    }
    canvas.RestorePenBrush();
}

void CMarkupController::DrawEntities(CVectorEntity& entity, const CDRect& region, bool reviewColors)
{
    CCanvas& canvas = CurrentCanvas();
    const CMonochromeGuard monochrome(canvas);
    canvas.SetMonochrome(false);

    if (CVectorGroup* group = entity.AsGroup())
    {
        group->BeginTransform(canvas);
        for (const auto& member : group->Members())
            DrawEntities(*member, region, reviewColors);
        group->EndTransform(canvas);
        return;
    }

    CVectEntityProp& prop = entity.Properties();
    if (prop.IsHide())
    {
        const int fill = prop.FillColor();
        prop.SetFillColor(CEntityContainer::kBackgroundColorIndex);
        entity.Draw(canvas, &region);
        prop.SetFillColor(fill);
        return;
    }

    const bool translucent = prop.IsHighlight();
    const auto draw = [&]
    {
        if (!translucent)
        {
            entity.Draw(canvas, &region);
            return;
        }
        if (monochrome.Saved())
            canvas.SetMonochrome(true);
        canvas.BeginOffscreen(entity.Bounds());
        entity.Draw(canvas, &region);
        canvas.EndOffscreen(m_monochrome != 0);
    };

    if (reviewColors)
    {
        const int color = prop.Color();
        const int fill = prop.FillColor();
        prop.SetColor(CEntityContainer::kContrastColorIndex);
        prop.SetFillColor(CEntityContainer::kContrastColorIndex);
        entity.SetMarkedDrawing(true);
        draw();
        entity.SetMarkedDrawing(false);
        prop.SetColor(color);
        prop.SetFillColor(fill);
        return;
    }
    draw();
    if (entity.HasNote())
        entity.DrawNoteMarker(canvas, false);
}

CVectorEntity* CMarkupController::PickEntity(const CDPoint& point)
{
    CEntityList found;
    for (const auto& state : m_docStates)
        if (state->m_mode != CMarkupDocState::kModeDetaching)
            state->EntitiesAt(found, point, CurrentCanvas());
    if (found.empty())
        return nullptr;
    SortInDrawingOrder(found);
    return found.back();
}

CEntityList CMarkupController::EntitiesInRect(const CDRect& rect)
{
    CEntityList found;
    for (const auto& state : m_docStates)
        if (state->m_document->IsEditable() && state->m_mode != CMarkupDocState::kModeDetaching)
            state->EntitiesInside(found, rect);
    return found;
}

void CMarkupController::FindNotesAt(const CLRect& device, std::vector<CEntityQueryRecord>& records)
{
    CDRect region;
    if (!DeviceRegion(&device, region))
        return;
    CEntityQueryRecord record;
    record.m_sequence = 0;
    record.m_page = m_pageIndex;
    record.m_reserved = -1;
    int counter = 1;
    for (size_t i = 0; i < m_docStates.size(); ++i)
    {
        CMarkupDocState& state = *m_docStates[i];
        if (state.m_mode == CMarkupDocState::kModeDetaching)
            continue;
        record.m_document = static_cast<int>(i);
        CEntityList entities;
        state.CollectDrawable(entities, region);
        for (CVectorEntity* entity : entities)
        {
            if (!entity->IsNote())
                continue;
            entity->GetNoteTexts(record.m_title, record.m_message, record.m_hyperlink);
            if (auto* changemark = dynamic_cast<CMarkupChangemark*>(entity))
                changemark->SetDisplayNumber(static_cast<unsigned>(counter));
            entity->GetNote(&record.m_noteNumber, nullptr);
            record.m_displayNumber = counter;
            const CVectEntityProp& prop = entity->Properties();
            record.m_time = prop.Time();
            record.m_layer = prop.Layer();
            record.m_author = prop.Author();
            record.m_layerName = state.m_document->LayerName(prop.Layer());
            records.push_back(record);
            ++counter;
        }
    }
}

void CMarkupController::ClearNoteNumbers()
{
    for (const auto& state : m_docStates)
        for (const auto& entity : state->CurrentPage()->Entities())
            if (auto* changemark = dynamic_cast<CMarkupChangemark*>(entity.get());
                changemark && changemark->IsNote())
                changemark->SetDisplayNumber(0);
}

bool CMarkupController::OpenNote(CMarkupDocument* document, int noteNumber)
{
    if (document == nullptr)
        return false;
    CVectorEntity* entity = document->FindNote(noteNumber);
    if (entity == nullptr)
        return false;
    entity->AnimateOpen(CurrentCanvas());
    const CEntityContainer* page = entity->Container();
    const bool mayEdit = page != nullptr && page->CanEdit(entity);
    if (g_editNoteHook != nullptr)
        g_editNoteHook(entity, false, mayEdit, true, true);
    return true;
}

bool CMarkupController::OpenNoteAt(int stateIndex, int noteNumber)
{
    const CMarkupDocState* state = StateAt(stateIndex);
    return state != nullptr && OpenNote(state->m_document, noteNumber);
}

bool CMarkupController::OpenNoteByName(const std::string& name, int noteNumber)
{
    return OpenNote(m_markupSet->Find(name), noteNumber);
}

void CMarkupController::NoteBounds(CDRect& bounds, int noteNumber, int stateIndex) const
{
    const CMarkupDocState* state = stateIndex == kEditableState ? EditableState() : StateAt(stateIndex);
    if (state == nullptr)
        return;
    if (const CVectorEntity* entity = state->m_document->FindNote(noteNumber))
        bounds = entity->Bounds();
}
