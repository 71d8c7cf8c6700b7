/*
 * Holds one page's entities and its selection. The page owns every entity in m_entities, while the
 * selection only points into that list. AddEntity is where entities come in, and with undo on it
 * stamps and snapshots them through StampAndSave under the page's action number. Searches and
 * drawing filter the list by deleted flag and layer set, and drawing maps imported entities
 * through the process-wide page-extents hook first. The hook learns which container is asking from
 * a thread-local pointer. Layer insertion and deletion renumber the layers of every surviving
 * entity.
 */
#include "entity_container.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "canvas.h"
#include "draw_tool.h"
#include "layout_canvas.h"
#include "page_extents_caller.h"

// Empty until the embedding program sets it; until then PageExtents answers false and imported
// entities stay in page units.
PageExtentsHook g_pageExtentsHook = nullptr;
// Called by NotifySelection and NotifyNoteHook when set; while empty, those changes are announced
// to no one.
ContainerNotifyHook g_selectionChangedHook = nullptr;
ContainerNotifyHook g_noteChangedHook = nullptr;

// A negative layer is ignored. A layer past the end grows the set with hidden layers: setting
// layer 5 on a 3-layer set adds layers 3 and 4 as hidden and sets 5 as given.
void CLayerSet::Set(int layer, bool shown)
{
    if (layer < 0)
        return;
    if (static_cast<size_t>(layer) >= m_bits.size())
        m_bits.resize(static_cast<size_t>(layer) + 1, false);
    m_bits[static_cast<size_t>(layer)] = shown;
}

namespace
{
// An entity that is both hidden and highlighted ranks as a hide box, because the hide test comes
// first.
int DrawingRank(const CVectEntityProp& prop)
{
    if (prop.IsHide())
        return 0;
    if (prop.IsHighlight())
        return 1;
    return 2;
}

// Seconds from std::time, narrowed to 32 bits for the property timestamp.
int32_t Now()
{
    return static_cast<int32_t>(std::time(nullptr));
}
} // namespace

bool DrawsBelow(const CVectEntityProp& a, const CVectEntityProp& b)
{
    return DrawingRank(a) < DrawingRank(b);
}

void SortInDrawingOrder(CEntityList& entities)
{
    // Three classes: each entity's is read once, and the entities are placed
    // class by class in their list order, as a stable sort places them.
    constexpr int kRanks = 3;
    std::vector<unsigned char> ranks(entities.size());
    std::array<size_t, kRanks> next = {};
    for (size_t i = 0; i < entities.size(); ++i)
    {
        const int rank = DrawingRank(entities[i]->Properties());
        ranks[i] = static_cast<unsigned char>(rank);
        ++next[static_cast<size_t>(rank)];
    }
    // When at most one class has entities, or the list is empty, the order is already right and
    // the list is left untouched.
    if (std::count(next.begin(), next.end(), size_t{0}) >= kRanks - 1)
        return;
    // Turns counts into start offsets. Ranks [2,0,1,0] give counts [2,1,1], then offsets [0,2,3].
    // Entity 1 goes to slot 0, entity 3 to slot 1, entity 2 to slot 2 and entity 0 to slot 3.
    size_t start = 0;
    for (size_t& count : next)
    {
        const size_t first = start;
        start += count;
        count = first;
    }
    CEntityList sorted(entities.size());
    // next[r] moves on after each placement, so entities of one class keep their relative order.
    for (size_t i = 0; i < entities.size(); ++i)
        sorted[next[ranks[i]]++] = entities[i];
    entities.swap(sorted);
}

CEntityContainer::CEntityContainer(int layerCount) : m_layerCount(layerCount)
{
    m_pageRect.SetUnit();
}

CEntityContainer::~CEntityContainer()
{
    Clear();
}

CVectorEntity* CEntityContainer::PickEntity(const CDPoint& point)
{
    (void)point;
    return nullptr;
}

CEntityList CEntityContainer::EntitiesInRect(const CDRect& rect)
{
    (void)rect;
    return {};
}

// The base host takes the tool even when it is null; only a real tool is told that this container
// is its document.
void CEntityContainer::SetTool(CMouseTool* tool)
{
    CToolHost::SetTool(tool);
    if (tool != nullptr)
        tool->SetDocument(this);
}

// With an empty palette, only the background and contrast indices pass IsPaletteIndex.
int CEntityContainer::PaletteSize() const
{
    return 0;
}

void CEntityContainer::PaletteColor(CVColor& color, int index) const
{
    (void)index;
    color = DefaultPaletteColor();
}

void CEntityContainer::LayerName(std::string& name, int layer) const
{
    (void)layer;
    name = DefaultLayerName();
}

// Ignores the entity and answers with the page-wide editable flag, which is false until
// SetEditable.
bool CEntityContainer::CanEdit(const CVectorEntity* entity) const
{
    (void)entity;
    return m_editable;
}

int CEntityContainer::NextNoteNumber()
{
    return -1;
}

void CEntityContainer::ReservedContainerHook1(void* argument)
{
    (void)argument;
}

void CEntityContainer::ReservedContainerHook2(void* argument)
{
    (void)argument;
}

// StampAndSave calls this for every recorded entity whose layer is inside the table; the bare
// container does nothing with it.
void CEntityContainer::LayerTouched(int layer)
{
    (void)layer;
}

std::unique_ptr<CVectorEntity> CEntityContainer::CreateEntityFromTag(const std::string& keyword,
                                                                     int groupKind)
{
    (void)keyword;
    (void)groupKind;
    return nullptr;
}

std::unique_ptr<CVectorEntity> CEntityContainer::CreateEntityFromXmlType(CMarkupPersist& persist,
                                                                         CPersistNode& element, int typeCode)
{
    (void)persist;
    (void)element;
    (void)typeCode;
    return nullptr;
}

// 1024 and 1025 pass whatever the palette size; any other index must lie in [0, PaletteSize()).
bool CEntityContainer::IsPaletteIndex(int index) const
{
    return index == kBackgroundColorIndex || index == kContrastColorIndex ||
           (index >= 0 && index < PaletteSize());
}

// The range check runs before the virtual call, so a derived PaletteColor sees only palette
// entries and the two special indices.
CVColor CEntityContainer::LookupPaletteColor(int index) const
{
    if (!IsPaletteIndex(index))
        return DefaultPaletteColor();
    CVColor color;
    PaletteColor(color, index);
    return color;
}

std::string CEntityContainer::LookupLayerName(int layer) const
{
    if (!IsLayerIndex(layer))
        return DefaultLayerName();
    std::string name;
    LayerName(name, layer);
    return name;
}

CVectorEntity* CEntityContainer::AddEntity(std::unique_ptr<CVectorEntity> entity, bool recordUndo,
                                           bool keepActionNumber)
{
    // A null entity is refused: null is returned and nothing is recorded.
    if (entity == nullptr)
        return nullptr;
    // The container is set before the list takes ownership; the returned pointer stays valid while
    // the entity is in m_entities.
    CVectorEntity* added = entity.get();
    added->SetContainer(this);
    m_entities.push_back(std::move(entity));
    if (!recordUndo)
        return added;

    // An addition is a new action: like any record it ends the redo history
    // of the page, or a later redo would bring back steps undone before it.
    EndRedoHistory();
    // The snapshot shows the entity deleted, so undoing the addition hides
    // it. The entity keeps its own flag: a copy of a deleted entity must not
    // come back to life by being added.
    const bool deleted = added->IsDeleted();
    added->SetDeleted(true);
    StampAndSave(*added);
    added->SetDeleted(deleted);
    // Example: with number 4, the snapshot is saved under 4 and the page moves on to 5. With
    // keepActionNumber the page stays at 4, so the next record shares the number and is undone
    // together with the addition.
    if (!keepActionNumber)
        ++m_actionNumber;
    return added;
}

void CEntityContainer::EndRedoHistory()
{
    for (const auto& e : m_entities)
        e->ClearRedo(true);
}

// The time and author are set before SaveUndo so the snapshot carries them. A layer outside the
// table is not reported to LayerTouched.
void CEntityContainer::StampAndSave(CVectorEntity& entity)
{
    CVectEntityProp& prop = entity.Properties();
    prop.SetTime(Now());
    // Through a copy, which keeps the compiler's truncation check quiet.
    prop.SetAuthor(std::string(m_author).c_str());
    if (IsLayerIndex(prop.Layer()))
        LayerTouched(prop.Layer());
    entity.SaveUndo(m_actionNumber);
}

bool CEntityContainer::DropFromSelection(const CVectorEntity* entity)
{
    // Erase-remove drops every occurrence, since AddToSelection allows duplicates; found is true
    // when there was at least one.
    const auto end = std::remove(m_selection.begin(), m_selection.end(), entity);
    const bool found = end != m_selection.end();
    m_selection.erase(end, m_selection.end());
    return found;
}

std::unique_ptr<CVectorEntity> CEntityContainer::RemoveEntity(CVectorEntity* entity)
{
    // The entity is found by address; a notification follows only if it was selected.
    const auto it =
        std::find_if(m_entities.begin(), m_entities.end(),
                     [entity](const std::unique_ptr<CVectorEntity>& e) { return e.get() == entity; });
    if (it == m_entities.end())
        return nullptr;
    std::unique_ptr<CVectorEntity> removed = std::move(*it);
    m_entities.erase(it);
    // The selection only looks at entities of the page.
    if (DropFromSelection(removed.get()))
        NotifySelection();
    return removed;
}

void CEntityContainer::Clear()
{
    // The selection goes first, so no pointer into the destroyed entities is left behind.
    m_selection.clear();
    // Each entity destroys its redo and undo snapshots with itself.
    m_entities.clear();
}

bool CEntityContainer::IsSelected(const CVectorEntity* entity) const
{
    return std::find(m_selection.begin(), m_selection.end(), entity) != m_selection.end();
}

void CEntityContainer::LiveEntities(CEntityList& entities) const
{
    entities.clear();
    for (const auto& e : m_entities)
        if (!e->IsDeleted())
            entities.push_back(e.get());
}

// Deleted entities in the selection count too. The first bounds replace the default rectangle
// instead of joining it, so the unset default never enters the union.
CDRect CEntityContainer::SelectionBounds() const
{
    CDRect bounds;
    bool first = true;
    for (const CVectorEntity* e : m_selection)
    {
        if (first)
            bounds = e->Bounds();
        else
            bounds |= e->Bounds();
        first = false;
    }
    return bounds;
}

namespace
{
// Per thread, so PageExtents calls on different threads each see their own asking container.
thread_local const CEntityContainer* t_pageExtentsCaller = nullptr;
} // namespace

// Null outside a PageExtents call.
const CEntityContainer* PageExtentsCaller()
{
    return t_pageExtentsCaller;
}

bool CEntityContainer::PageExtents(int pageIndex, CDRect& extents, int flag) const
{
    if (g_pageExtentsHook == nullptr)
        return false;
    // The hook names only the page index: it learns the asking container
    // here, and a nested question gives the outer one back after it.
    const CEntityContainer* outer = t_pageExtentsCaller;
    t_pageExtentsCaller = this;
    // The destructor restores the outer caller even when the hook throws.
    struct Restore
    {
        const CEntityContainer* outer;
        ~Restore() { t_pageExtentsCaller = outer; }
    } restore{outer};
    return g_pageExtentsHook(pageIndex, extents, flag);
}

void CEntityContainer::SetAuthor(const char* author)
{
    // A null author counts as empty. At most 31 characters are copied, and the last byte is set
    // afterwards because strncpy leaves a long source unterminated.
    std::strncpy(m_author, author != nullptr ? author : "", kAuthorSize - 1);
    m_author[kAuthorSize - 1] = '\0';
}

// The cheap tests run first, so deleted entities and entities of hidden layers are never
// hit-tested on the canvas.
void CEntityContainer::EntitiesAt(CEntityList& found, const CDPoint& point, const CLayerSet& layers,
                                  CCanvas& canvas) const
{
    found.clear();
    for (const auto& e : m_entities)
        if (!e->IsDeleted() && layers.Contains(e->Properties().Layer()) && e->HitTest(point, canvas))
            found.push_back(e.get());
}

void CEntityContainer::EntitiesInside(CEntityList& found, const CDRect& rect, const CLayerSet& layers) const
{
    found.clear();
    for (const auto& e : m_entities)
        if (!e->IsDeleted() && layers.Contains(e->Properties().Layer()) && e->IsInside(rect))
            found.push_back(e.get());
}

CEntityList CEntityContainer::EntitiesInsideList(const CDRect& rect, const CLayerSet& layers) const
{
    CEntityList found;
    EntitiesInside(found, rect, layers);
    return found;
}

// After the sort the entity drawn last is at the back. A plain entity over a highlight wins, and
// among equals the later one in the list wins.
CVectorEntity* CEntityContainer::PickTopmost(const CDPoint& point, const CLayerSet& layers,
                                             CCanvas& canvas) const
{
    CEntityList found;
    EntitiesAt(found, point, layers, canvas);
    if (found.empty())
        return nullptr;
    SortInDrawingOrder(found);
    return found.back();
}

// Mapping runs before the intersection test, so entities the hook can map are tested in mapped
// coordinates.
void CEntityContainer::CollectDrawable(CEntityList& drawable, const CDRect& region, const CLayerSet& layers)
{
    drawable.clear();
    MapImportedEntities();
    for (const auto& e : m_entities)
        if (!e->IsDeleted() && layers.Contains(e->Properties().Layer()) && e->Intersects(region))
            drawable.push_back(e.get());
}

bool CEntityContainer::MapImportedEntities()
{
    bool mapped = true;
    for (const auto& e : m_entities)
    {
        // Entities already mapped, or without points, are marked mapped and not sent to the hook.
        if (e->IsMapped() || e->PointCount() < 1)
        {
            e->SetMapped(true);
            continue;
        }
        // Until the hook can answer the entity stays in page units and is
        // tried again at the next collection.
        CDRect pageRect;
        // Each unmapped entity asks the hook again, starting from a fresh unit rectangle.
        pageRect.SetUnit();
        if (PageExtents(m_pageIndex, pageRect, 0))
            e->MapFromPage(pageRect);
        // Stays true only if every entity ends up mapped, including any that MapFromPage leaves
        // unmapped.
        mapped = mapped && e->IsMapped();
    }
    return mapped;
}

// Example: extents of 3000 by 2,000,000 exceed the limit, and both sides are scaled by 1e6/2e6,
// giving 1500 by 1,000,000.
CLPoint CEntityContainer::LayoutPageSize() const
{
    constexpr double unknownSide = 1000.0;
    constexpr double largestSide = 1e6;
    CDRect extents;
    extents.SetUnit();
    double width = unknownSide;
    double height = unknownSide;
    if (PageExtents(m_pageIndex, extents, 0))
    {
        width = std::fabs(extents.Width());
        height = std::fabs(extents.Height());
    }
    // The negated form also catches NaN, for which every comparison is false. A side under one
    // pixel, infinite or NaN resets both sides to 1000.
    if (!(width >= 1.0 && height >= 1.0 && std::isfinite(width) && std::isfinite(height)))
        width = height = unknownSide;
    const double larger = std::max(width, height);
    if (larger > largestSide)
    {
        // The max with 1.0 keeps a very thin page at least one pixel wide after scaling.
        width = std::max(1.0, width * largestSide / larger);
        height = std::max(1.0, height * largestSide / larger);
    }
    return CLPoint(std::lround(width), std::lround(height));
}

void CEntityContainer::LayOutUndrawnEntities()
{
    LayOutEntities(m_entities, LayoutPageSize());
}

// Handles come after all entities so they lie on top. Every selected entity gets handles, even
// outside the region or on a hidden layer.
void CEntityContainer::Draw(CCanvas& canvas, const CDRect& region, const CLayerSet& layers)
{
    CEntityList drawable;
    CollectDrawable(drawable, region, layers);
    SortInDrawingOrder(drawable);
    for (CVectorEntity* e : drawable)
        e->Draw(canvas, &region);
    for (CVectorEntity* e : m_selection)
        e->DrawHandles(canvas, 2);
}

void CEntityContainer::InvalidateLayer(CCanvas& canvas, int layer)
{
    for (const auto& e : m_entities)
        if (e->Properties().Layer() == layer)
            e->Invalidate(canvas);
}

void CEntityContainer::AddToSelection(CCanvas& canvas, CVectorEntity* entity)
{
    if (entity == nullptr)
        return;
    m_selection.push_back(entity);
    entity->Invalidate(canvas);
}

// Notifies even when the entity was not selected.
void CEntityContainer::Deselect(CCanvas& canvas, CVectorEntity* entity)
{
    if (entity != nullptr && IsSelected(entity))
    {
        entity->Invalidate(canvas);
        DropFromSelection(entity);
    }
    NotifySelection();
}

void CEntityContainer::DeselectAll(CCanvas& canvas)
{
    // Each entity is invalidated while still selected, then popped from the back.
    while (!m_selection.empty())
    {
        m_selection.back()->Invalidate(canvas);
        m_selection.pop_back();
    }
    NotifySelection();
}

// Deleted entities stay selected whatever their layer.
void CEntityContainer::DeselectHidden(CCanvas& canvas, const CLayerSet& layers)
{
    CEntityList kept;
    for (CVectorEntity* e : m_selection)
    {
        if (!e->IsDeleted() && !layers.Contains(e->Properties().Layer()))
            e->Invalidate(canvas);
        else
            kept.push_back(e);
    }
    m_selection = std::move(kept);
    NotifySelection();
}

// DeselectAll already notifies, so one Select sends two notifications.
void CEntityContainer::Select(CCanvas& canvas, CVectorEntity* entity)
{
    DeselectAll(canvas);
    AddToSelection(canvas, entity);
    NotifySelection();
}

// Null entries are skipped; duplicates in the list are kept.
void CEntityContainer::SelectList(CCanvas& canvas, const CEntityList& entities)
{
    DeselectAll(canvas);
    for (CVectorEntity* e : entities)
        if (e != nullptr)
            m_selection.push_back(e);
    for (CVectorEntity* e : m_selection)
        e->Invalidate(canvas);
    NotifySelection();
}

void CEntityContainer::NotifySelection()
{
    if (g_selectionChangedHook != nullptr)
        g_selectionChangedHook();
}

void CEntityContainer::NotifyNoteHook()
{
    if (g_noteChangedHook != nullptr)
        g_noteChangedHook();
}

// An index at or past the count renumbers nothing and only grows the table. A negative index moves
// every layer up by one.
void CEntityContainer::InsertLayer(int index)
{
    if (index < m_layerCount)
        for (const auto& e : m_entities)
            e->RenumberLayers([index](int layer) -> std::optional<int>
                              { return layer >= index ? layer + 1 : layer; });
    ++m_layerCount;
}

void CEntityContainer::DeleteLayer(int index)
{
    if (!IsLayerIndex(index))
        return;
    // Example: deleting layer 2 keeps 1 as 1, maps 3 to 2, and gives nullopt for whatever a
    // surviving entity still keeps on layer 2.
    const auto newLayer = [index](int layer) -> std::optional<int>
    {
        if (layer == index)
            return std::nullopt;
        return layer > index ? layer - 1 : layer;
    };
    bool selectionChanged = false;
    // Survivors move into a fresh list in their order. Entries of the deleted layer stay behind in
    // m_entities and are destroyed when it is replaced.
    std::vector<std::unique_ptr<CVectorEntity>> kept;
    kept.reserve(m_entities.size());
    for (auto& e : m_entities)
    {
        if (e->Properties().Layer() == index)
        {
            // Leaves the page for good: no selection may point at it.
            selectionChanged |= DropFromSelection(e.get());
            continue;
        }
        e->RenumberLayers(newLayer);
        kept.push_back(std::move(e));
    }
    // The entities of the layer die here, with their histories.
    m_entities = std::move(kept);
    --m_layerCount;
    // One notification at the end, only if a dropped entity had been selected.
    if (selectionChanged)
        NotifySelection();
}
