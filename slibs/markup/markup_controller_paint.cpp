// Painting the attached markup, picking entities and the note operations of
// the markup controller.

#include <sched.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

#include "draw_tool.h"
#include "markup_changemark.h"
#include "markup_controller.h"
#include "markup_document.h"
#include "markup_page.h"
#include "markup_read_ahead_p.h"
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

// The first of the sorted entities from `from` on from which on every one
// may be drawn on a layer: plain ones that draw no handles; `to` when there
// is none. Each of the other threads takes a little less than the calling
// one, which also draws `before` entities ahead of these: it starts with its
// caches of shapes and glyph outlines empty, and draws each entity a little
// slower.
template <class DrawsHandles>
size_t LayerStart(const CEntityList& entities, size_t from, size_t to, size_t before, size_t threads,
                  DrawsHandles drawsHandles)
{
    const size_t share = std::min((to - from) / (threads - 1), (to - from + before) * 15 / (16 * threads));
    size_t start = to - share * (threads - 1);
    for (size_t i = to; i > start; --i)
        if (drawsHandles(entities[i - 1]) || !IsPlainEntity(*entities[i - 1]))
            start = i;
    return start;
}

// Entities drawn on another thread into a layer of the canvas.
struct CLayerPart
{
    size_t from = 0;
    size_t to = 0;
    std::unique_ptr<CCanvas> layer;
    CLayerWorker worker;
};

} // namespace

bool IsPlainEntity(CVectorEntity& entity)
{
    if (CVectorGroup* group = entity.AsGroup())
        if (!std::all_of(group->Members().begin(), group->Members().end(),
                         [](const auto& member) { return IsPlainEntity(*member); }))
            return false;
    const CVectEntityProp& prop = entity.Properties();
    return !prop.IsHide() && !prop.IsHighlight();
}

bool CMarkupController::ReviewColors() const
{
    return std::any_of(m_docStates.begin(), m_docStates.end(),
                       [](const auto& state) { return state->m_mode == CMarkupDocState::kModeReview; });
}

size_t CMarkupController::LayerThreads() const
{
    if (m_layerThreads != 0)
        return m_layerThreads;
    // The processors this process may run on, not all those of the machine.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int processors = sched_getaffinity(0, sizeof allowed, &allowed) == 0
                               ? CPU_COUNT(&allowed)
                               : static_cast<int>(std::thread::hardware_concurrency());
    return std::min<size_t>(static_cast<size_t>(std::max(processors, 1)), kMostLayerThreads);
}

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
    // What was drawn ahead is for the first paint after the read, whatever
    // that paint makes of it.
    std::unique_ptr<CReadAhead> ahead;
    if (m_readAhead != nullptr && m_readAhead->Kept())
        ahead = std::move(m_readAhead);
    m_readAheadTaken = 0;
    CDRect region;
    if (!DeviceRegion(device, region))
        return;
    CEntityList entities;
    const bool reviewColors = ReviewColors();
    for (const auto& state : m_docStates)
        if (state->m_mode != CMarkupDocState::kModeDetaching)
            state->CollectDrawable(entities, region);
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

    // The segments drawn ahead, each where its entities stand in the drawing
    // order, in turn, as long as they do.
    std::vector<std::pair<size_t, const CReadAhead::CSegment*>> drawnAhead;
    size_t after = 0;
    if (ahead != nullptr && ahead->Fits(canvas, region, reviewColors))
    {
        for (const CReadAhead::CSegment& segment : ahead->Segments())
        {
            if (segment.entities.empty())
                continue;
            const auto first = std::find(entities.begin() + static_cast<std::ptrdiff_t>(after), entities.end(),
                                         segment.entities.front());
            if (static_cast<size_t>(entities.end() - first) < segment.entities.size() ||
                !std::equal(segment.entities.begin(), segment.entities.end(), first) ||
                std::any_of(first, first + static_cast<std::ptrdiff_t>(segment.entities.size()), drawsHandles))
                break;
            drawnAhead.emplace_back(static_cast<size_t>(first - entities.begin()), &segment);
            after = drawnAhead.back().first + segment.entities.size();
        }
    }

    // A large markup: the last of the entities after those drawn ahead go to
    // other threads, each part into a layer of its own, laid over the picture
    // in order once all are done.
    const size_t threads = LayerThreads();
    size_t split = entities.size();
    if (entities.size() - after >= m_layerThreshold && threads >= 2)
    {
        size_t before = after;
        for (const auto& [at, segment] : drawnAhead)
            before -= segment->entities.size();
        split = LayerStart(entities, after, entities.size(), before, threads, drawsHandles);
    }
    const auto drawRange = [&](CCanvas& on, size_t from, size_t to)
    {
        for (size_t i = from; i < to; ++i)
            DrawEntities(on, *entities[i], region, reviewColors);
    };
    std::vector<std::unique_ptr<CLayerPart>> parts;
    const size_t tail = entities.size() - split;
    const size_t partCount = std::min(threads - 1, tail);
    for (size_t k = 0; k < partCount; ++k)
    {
        auto part = std::make_unique<CLayerPart>();
        part->from = split + tail * k / partCount;
        part->to = split + tail * (k + 1) / partCount;
        part->layer = canvas.StartLayer();
        CCanvas* layer = part->layer.get();
        const size_t from = part->from, to = part->to;
        if (layer == nullptr || !part->worker.Start([&drawRange, layer, from, to] { drawRange(*layer, from, to); }))
            break;
        parts.push_back(std::move(part));
    }
    // What no layer took is drawn here, after the layers.
    const size_t layered = parts.empty() ? split : parts.back()->to;

    const auto drawHere = [&](size_t from, size_t to)
    {
        for (size_t i = from; i < to; ++i)
        {
            DrawEntities(canvas, *entities[i], region, reviewColors);
            if (drawsHandles(entities[i]))
                entities[i]->DrawHandles(canvas, 2);
        }
    };
    size_t next = 0;
    for (const auto& [at, segment] : drawnAhead)
    {
        drawHere(next, at);
        next = at + segment->entities.size();
        if (canvas.MergeLayer(*segment->layer))
            m_readAheadTaken += segment->entities.size();
        else
            drawRange(canvas, at, next);
    }
    drawHere(next, split);
    // A layer that could not be laid over the picture is drawn here again in
    // its turn: the layers after it hold only what was drawn on them.
    for (const auto& part : parts)
    {
        const bool drawn = part->worker.Finish() && canvas.MergeLayer(*part->layer);
        part->layer.reset();
        if (!drawn)
            drawRange(canvas, part->from, part->to);
    }
    drawRange(canvas, layered, entities.size());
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
