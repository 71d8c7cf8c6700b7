// Painting the attached markup, picking entities and the note operations of
// the markup controller.

#include <algorithm>
#include <exception>
#include <functional>
#include <thread>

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

// Puts back the colours (and the marked drawing) an entity is drawn with
// for the paint however the drawing ends.
class CDrawingColors
{
public:
    CDrawingColors(CVectorEntity& entity, bool marked)
        : m_entity(entity), m_color(entity.Properties().Color()), m_fill(entity.Properties().FillColor()),
          m_marked(marked)
    {
    }
    ~CDrawingColors()
    {
        if (m_marked)
            m_entity.SetMarkedDrawing(false);
        m_entity.Properties().SetColor(m_color);
        m_entity.Properties().SetFillColor(m_fill);
    }
    CDrawingColors(const CDrawingColors&) = delete;
    CDrawingColors& operator=(const CDrawingColors&) = delete;

private:
    CVectorEntity& m_entity;
    int m_color;
    int m_fill;
    bool m_marked;
};

// Draws on a thread of its own; Finish waits for it, as the destructor does
// when the paint ends early.
class CLayerWorker
{
public:
    CLayerWorker() = default;
    ~CLayerWorker() { Finish(); }
    CLayerWorker(const CLayerWorker&) = delete;
    CLayerWorker& operator=(const CLayerWorker&) = delete;

    // False when no thread could be had.
    bool Start(std::function<void()> work)
    {
        try
        {
            m_thread = std::thread(
                [this, work = std::move(work)]
                {
                    try
                    {
                        work();
                        m_done = true;
                    }
                    catch (...)
                    {
                        // The caller draws it all again on its own thread.
                    }
                });
        }
        catch (const std::exception&)
        {
            return false;
        }
        return true;
    }
    // True when the work ran to its end.
    bool Finish()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_done;
    }

private:
    std::thread m_thread;
    bool m_done = false;
};

// The first of the sorted entities from which on every one may be drawn on
// a layer: plain ones (not hidden, no highlight, in a group or not) that
// draw no handles; the count when there is none. The tail is a little less
// than half: the second thread starts with its caches of shapes and glyph
// outlines empty, and draws each entity a little slower.
template <class DrawsHandles>
size_t LayerStart(const CEntityList& entities, DrawsHandles drawsHandles)
{
    const std::function<bool(CVectorEntity&)> plain = [&plain](CVectorEntity& entity)
    {
        if (CVectorGroup* group = entity.AsGroup())
            return std::all_of(group->Members().begin(), group->Members().end(),
                               [&plain](const auto& member) { return plain(*member); });
        const CVectEntityProp& prop = entity.Properties();
        return !prop.IsHide() && !prop.IsHighlight();
    };
    size_t start = entities.size() - entities.size() * 15 / 32;
    for (size_t i = entities.size(); i > start; --i)
        if (drawsHandles(entities[i - 1]) || !plain(*entities[i - 1]))
            start = i;
    return start;
}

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
    const auto drawsHandles = [&](const CVectorEntity* entity)
    {
        return drawHandles && editable != nullptr && entity->Container() == editable &&
               std::find(selection.begin(), selection.end(), entity) != selection.end();
    };

    // A large markup: its last entities go on a second thread into a layer,
    // laid over the picture once both are done.
    size_t split = entities.size();
    std::unique_ptr<CCanvas> layer;
    if (entities.size() >= m_layerThreshold && std::thread::hardware_concurrency() >= 2)
    {
        split = LayerStart(entities, drawsHandles);
        if (split < entities.size())
            layer = canvas.StartLayer();
        if (layer == nullptr)
            split = entities.size();
    }
    const auto drawRange = [&](CCanvas& on, size_t from, size_t to)
    {
        for (size_t i = from; i < to; ++i)
            DrawEntities(on, *entities[i], region, reviewColors);
    };
    CLayerWorker worker;
    if (layer != nullptr && !worker.Start([&] { drawRange(*layer, split, entities.size()); }))
    {
        layer.reset();
        split = entities.size();
    }

    for (size_t i = 0; i < split; ++i)
    {
        DrawEntities(canvas, *entities[i], region, reviewColors);
        if (drawsHandles(entities[i]))
            entities[i]->DrawHandles(canvas, 2);
    }
    if (layer != nullptr)
    {
        const bool drawn = worker.Finish() && canvas.MergeLayer(*layer);
        layer.reset();
        if (!drawn)
            drawRange(canvas, split, entities.size());
    }
    canvas.RestorePenBrush();
}

void CMarkupController::DrawEntities(CCanvas& canvas, CVectorEntity& entity, const CDRect& region, bool reviewColors)
{
    const CMonochromeGuard monochrome(canvas);
    canvas.SetMonochrome(false);

    if (CVectorGroup* group = entity.AsGroup())
    {
        group->BeginTransform(canvas);
        for (const auto& member : group->Members())
            DrawEntities(canvas, *member, region, reviewColors);
        group->EndTransform(canvas);
        return;
    }

    CVectEntityProp& prop = entity.Properties();
    if (prop.IsHide())
    {
        const CDrawingColors restore(entity, false);
        prop.SetFillColor(CEntityContainer::kBackgroundColorIndex);
        entity.Draw(canvas, &region);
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
        const CDrawingColors restore(entity, true);
        prop.SetColor(CEntityContainer::kContrastColorIndex);
        prop.SetFillColor(CEntityContainer::kContrastColorIndex);
        entity.SetMarkedDrawing(true);
        draw();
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
