// Drawing a markup while it is read: the plain entities of a large markup
// opened for review go onto layers of the canvas on another thread while the
// reading thread reads on, and the first paint after the read lays them over
// its picture in their turn.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>

#include "markup_changemark.h"
#include "markup_document.h"
#include "markup_read_ahead_p.h"
#include "vector_group.h"

namespace
{

// Entities are handed to the drawing thread this many at a time.
constexpr size_t kHandOver = 64;
// The segments one read may draw: each is a layer of the window's size.
constexpr size_t kReadAheadLayers = 4;

} // namespace

CMarkupController::CReadAhead::CNoteShown CMarkupController::CReadAhead::CNoteShown::Of(CVectorEntity& entity)
{
    CNoteShown shown;
    shown.entity = &entity;
    if (const auto* changemark = dynamic_cast<const CMarkupChangemark*>(&entity))
        shown.displayNumber = changemark->DisplayNumber();
    shown.userFlag = entity.UserFlag();
    shown.hasNote = entity.HasNote();
    entity.GetNote(&shown.noteNumber, nullptr);
    return shown;
}

void CMarkupController::CReadAhead::NoteShown(CVectorEntity& entity)
{
    if (entity.IsNote() || entity.HasNote())
        m_notesShown.push_back(CNoteShown::Of(entity));
    if (CVectorGroup* group = entity.AsGroup())
        for (const auto& member : group->Members())
            NoteShown(*member);
}

CMarkupController::CReadAhead::CReadAhead(CMarkupController& controller, CMarkupSet& set,
                                          std::unique_ptr<CCanvas> reference,
                                          std::vector<std::unique_ptr<CCanvas>> layers, bool reviewColors,
                                          bool finishes)
    : m_controller(controller), m_set(set), m_reference(std::move(reference)), m_layers(std::move(layers)),
      m_reviewColors(reviewColors), m_finishes(finishes), m_pageIndex(controller.PageIndex())
{
    m_region.SetUnit();
    m_segments.reserve(m_layers.size());
}

CMarkupController::CReadAhead::~CReadAhead()
{
    Stop();
}

bool CMarkupController::CReadAhead::Start()
{
    try
    {
        m_thread = std::thread([this] { Run(); });
    }
    catch (const std::exception&)
    {
        return false;
    }
    m_set.ObserveReads(this);
    return true;
}

void CMarkupController::CReadAhead::Stop(bool finish) noexcept
{
    if (m_set.ReadObserver() == this)
        m_set.ObserveReads(nullptr);
    if (!finish)
        m_stopNow.store(true, std::memory_order_relaxed);
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_ending = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void CMarkupController::CReadAhead::EntityRead(CMarkupDocument& document, CVectorEntity& entity) noexcept
{
    if (m_ended)
        return;
    if (m_document == nullptr)
        m_document = &document;
    // One document's entities only.
    if (m_document != &document)
    {
        ReadEnded(false);
        return;
    }
    try
    {
        m_batch.push_back(&entity);
        if (m_batch.size() < kHandOver)
            return;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_handed.insert(m_handed.end(), m_batch.begin(), m_batch.end());
        }
        m_batch.clear();
        m_wake.notify_one();
    }
    catch (const std::exception&)
    {
        ReadEnded(false);
    }
}

void CMarkupController::CReadAhead::ReadEnded(bool whole) noexcept
{
    // What is still on its way is the paint's to draw: the thread ends
    // before the reader's caller may change anything read. Told to finish,
    // it draws all that was read first.
    const bool finish = m_finishes && whole && !m_ended;
    if (finish && !m_batch.empty())
    {
        try
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_handed.insert(m_handed.end(), m_batch.begin(), m_batch.end());
        }
        catch (const std::exception&)
        {
            whole = false;
        }
        m_batch.clear();
    }
    Stop(finish && whole);
    if (!m_ended)
        m_whole = whole;
    m_ended = true;
}

void CMarkupController::CReadAhead::Keep()
{
    Stop();
    m_kept = m_ended && m_whole && !m_segments.empty() && !m_segments.front().entities.empty();
    m_generation = CMarkupSet::Generation();
}

bool CMarkupController::CReadAhead::Fits(CCanvas& canvas, const CDRect& region, bool reviewColors) const
{
    // No document opened, closed or read since, none of the read one's
    // entities changed, and it is still drawn.
    if (!m_kept || m_generation != CMarkupSet::Generation() || region != m_region ||
        reviewColors != m_reviewColors || m_document == nullptr || m_document->IsModified() ||
        std::none_of(m_controller.m_docStates.begin(), m_controller.m_docStates.end(),
                     [this](const auto& state)
                     {
                         return state->m_document == m_document &&
                                state->m_mode != CMarkupDocState::kModeDetaching;
                     }))
        return false;
    // Each note drawn as it would be drawn now: its number and flag are set
    // without a change to the document.
    if (std::any_of(m_notesShown.begin(), m_notesShown.end(),
                    [](const CNoteShown& shown) { return !(CNoteShown::Of(*shown.entity) == shown); }))
        return false;
    // The canvas and its device as they were.
    const std::unique_ptr<CCanvas> fresh = canvas.StartLayer();
    return fresh != nullptr && fresh->SameLayerStart(*m_reference);
}

void CMarkupController::CReadAhead::Run()
{
    std::vector<CVectorEntity*> taken;
    for (;;)
    {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return !m_handed.empty() || m_ending; });
            if (m_handed.empty())
                return;
            taken.swap(m_handed);
        }
        for (CVectorEntity* entity : taken)
        {
            if (m_stopNow.load(std::memory_order_relaxed) || m_done)
                return;
            Take(*entity);
        }
        taken.clear();
    }
}

void CMarkupController::CReadAhead::Take(CVectorEntity& entity)
{
    // Hidden and highlighted entities are drawn before every plain one, by
    // the paint; those of other pages or outside the page are not drawn.
    const CVectEntityProp& prop = entity.Properties();
    const CEntityContainer* page = entity.Container();
    if (prop.IsHide() || prop.IsHighlight() || entity.IsDeleted() ||
        (page != nullptr && page->PageIndex() != m_pageIndex) || !entity.Intersects(m_region))
        return;
    // One that no layer may take, or that a paint's collection would still
    // map to the page, ends the segment: the paint draws it in its turn.
    if (!IsPlainEntity(entity) || !entity.IsMapped())
    {
        m_open = nullptr;
        return;
    }
    if (m_open == nullptr)
    {
        if (m_nextLayer == m_layers.size())
        {
            m_done = true;
            return;
        }
        m_segments.push_back(CSegment{m_layers[m_nextLayer++].get(), {}});
        m_open = &m_segments.back();
    }
    try
    {
        m_controller.DrawEntities(*m_open->layer, entity, m_region, m_reviewColors);
        m_open->entities.push_back(&entity);
        NoteShown(entity);
    }
    catch (...)
    {
        // Whatever the layer holds of it, the paint draws it all itself.
        m_segments.clear();
        m_open = nullptr;
        m_done = true;
    }
}

bool CMarkupController::ReadAheadApplies(uintmax_t fileBytes) const
{
    return fileBytes >= m_readAheadBytes && LayerThreads() >= 2;
}

bool CMarkupController::BeginReadAhead(uintmax_t fileBytes)
{
    m_readAhead.reset();
    if (!ReadAheadApplies(fileBytes))
        return false;
    // The canvas as the paint sets it up before its layers.
    CCanvas& canvas = CurrentCanvas();
    canvas.SetBackgroundColor(m_markupSet->BackgroundColor());
    canvas.SelectDefaultPenBrush();
    std::unique_ptr<CCanvas> reference = canvas.StartLayer();
    std::vector<std::unique_ptr<CCanvas>> layers;
    for (size_t i = 0; reference != nullptr && i < kReadAheadLayers; ++i)
        if (std::unique_ptr<CCanvas> layer = canvas.StartLayer())
            layers.push_back(std::move(layer));
    canvas.RestorePenBrush();
    if (reference == nullptr || layers.size() < kReadAheadLayers)
        return false;
    auto ahead = std::make_unique<CReadAhead>(*this, *m_markupSet, std::move(reference), std::move(layers),
                                              ReviewColors(), m_readAheadFinishes);
    if (!ahead->Start())
        return false;
    m_readAhead = std::move(ahead);
    return true;
}

void CMarkupController::KeepReadAhead()
{
    if (m_readAhead == nullptr)
        return;
    m_readAhead->Keep();
    if (!m_readAhead->Kept())
        m_readAhead.reset();
}

void CMarkupController::DropReadAhead()
{
    m_readAhead.reset();
}
