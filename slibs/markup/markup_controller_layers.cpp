// The per-window record of an attached document and the markup
// controller's layer operations, which keep the window's layer bits in step
// with the layer tables.

#include <algorithm>
#include <cctype>

#include "markup_controller.h"
#include "markup_document.h"
#include "markup_page.h"
#include "markup_set.h"

namespace
{

// Lengths are compared first, so names of different length never reach the per-character test.
// Each char is cast to unsigned char before std::tolower, which keeps bytes above 127 in the range
// tolower accepts. For example, "Notes" and "NOTES" match, while "Note" and "Notes" do not.
bool SameNameIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) {
                                                  return std::tolower(static_cast<unsigned char>(x)) ==
                                                         std::tolower(static_cast<unsigned char>(y));
                                              });
}

} // namespace

// The record.

CMarkupDocState::CMarkupDocState(CMarkupDocument* document) : m_document(document)
{
    // A freshly attached record starts with the visibility flags that the document's layer table
    // holds at this moment.
    FillMissingLayerBits();
}

CMarkupPage* CMarkupDocState::CurrentPage() const
{
    // Callers treat a null page as nothing to draw, pick or select.
    return m_document->GetPage(m_pageIndex);
}

void CMarkupDocState::FillMissingLayerBits()
{
    const std::vector<CLayerProp>& layers = m_document->Layers();
    // This only appends bits for table entries past the current bit count, copying each entry's
    // m_visible flag. Bits already set are kept, so this window's own choices survive. Example:
    // with 3 bits and a 5-entry table, bits 3 and 4 are copied from entries 3 and 4. A set already
    // as long as the table is left as it is.
    for (int layer = m_visibleLayers.Size(); layer < static_cast<int>(layers.size()); ++layer)
        m_visibleLayers.Set(layer, layers[static_cast<size_t>(layer)].m_visible);
}

const CLayerSet& CMarkupDocState::VisibleLayers()
{
    // Every query goes through here, so layers that the table gained by some other path get bits
    // before the set is read.
    FillMissingLayerBits();
    return m_visibleLayers;
}

void CMarkupDocState::Draw(CCanvas& canvas, const CDRect& region)
{
    if (CMarkupPage* page = CurrentPage())
        page->Draw(canvas, region, VisibleLayers());
}

void CMarkupDocState::CollectDrawable(CEntityList& entities, const CDRect& region)
{
    CMarkupPage* page = CurrentPage();
    if (page == nullptr)
        return;
    // The page fills a local list that is then appended, so entities already in the caller's list,
    // including those from other attached documents, stay ahead of it.
    CEntityList found;
    page->CollectDrawable(found, region, VisibleLayers());
    entities.insert(entities.end(), found.begin(), found.end());
}

void CMarkupDocState::LiveEntities(CEntityList& entities) const
{
    if (const CMarkupPage* page = CurrentPage())
    {
        CEntityList found;
        page->LiveEntities(found);
        entities.insert(entities.end(), found.begin(), found.end());
    }
}

void CMarkupDocState::EntitiesAt(CEntityList& entities, const CDPoint& point, CCanvas& canvas)
{
    if (const CMarkupPage* page = CurrentPage())
    {
        CEntityList found;
        page->EntitiesAt(found, point, VisibleLayers(), canvas);
        entities.insert(entities.end(), found.begin(), found.end());
    }
}

void CMarkupDocState::EntitiesInside(CEntityList& entities, const CDRect& rect)
{
    if (const CMarkupPage* page = CurrentPage())
    {
        CEntityList found;
        page->EntitiesInside(found, rect, VisibleLayers());
        entities.insert(entities.end(), found.begin(), found.end());
    }
}

void CMarkupDocState::GetSelection(CEntityList& entities) const
{
    if (const CMarkupPage* page = CurrentPage())
    {
        // The page's selection is copied out and appended; the page's own list is not handed over.
        const CEntityList selection = page->GetSelection();
        entities.insert(entities.end(), selection.begin(), selection.end());
    }
}

void CMarkupDocState::SetLayerVisible(CCanvas& canvas, int layer, bool visible)
{
    // A negative layer is ignored.
    if (layer < 0)
        return;
    // The missing bits are filled before this bit is set, so the bits below it come from the table
    // rather than being left unset.
    FillMissingLayerBits();
    m_visibleLayers.Set(layer, visible);
    // The table entry's flag is changed as well, and it is the flag that FillMissingLayerBits
    // copies from.
    if (CLayerProp* entry = m_document->Layer(layer))
        entry->m_visible = visible;
    if (CMarkupPage* page = CurrentPage())
    {
        // Selected entities that the new bits hide are deselected, then the layer's area is
        // invalidated so it is painted again.
        page->DeselectHidden(canvas, m_visibleLayers);
        page->InvalidateLayer(canvas, layer);
    }
}

bool CMarkupDocState::IsLayerVisible(int layer)
{
    return VisibleLayers().Contains(layer);
}

void CMarkupDocState::HideAllLayers(CCanvas& canvas)
{
    // Each layer goes through SetLayerVisible, so each one deselects and invalidates on its own.
    for (int layer = 0; layer < m_document->LayerCount(); ++layer)
        SetLayerVisible(canvas, layer, false);
}

void CMarkupDocState::ShowAllLayers(CCanvas& canvas)
{
    for (int layer = 0; layer < m_document->LayerCount(); ++layer)
        SetLayerVisible(canvas, layer, true);
}

void CMarkupDocState::InsertLayerBit(int index)
{
    if (index < 0)
        return;
    // The new bit is always visible (true) and pushes the later bits up by one, in step with the
    // table entry that the caller adds at the same index.
    std::vector<bool> bits = m_visibleLayers.Bits();
    // Bits missing before the index are filled from the table first.
    if (static_cast<size_t>(index) > bits.size())
    {
        FillMissingLayerBits();
        bits = m_visibleLayers.Bits();
        // If the table is still shorter than the index, the gap is padded with visible bits.
        // Example: 2 bits, a 3-entry table and index 5 give 3 bits after the fill, then 5 after
        // padding, then 6 after the insert.
        if (static_cast<size_t>(index) > bits.size())
            bits.resize(static_cast<size_t>(index), true);
    }
    bits.insert(bits.begin() + index, true);
    m_visibleLayers = CLayerSet(std::move(bits));
}

void CMarkupDocState::RemoveLayerBit(CCanvas& canvas, int index)
{
    // The layer's area is invalidated first, before the range check, so this happens even when the
    // index has no bit.
    if (CMarkupPage* page = CurrentPage())
        page->InvalidateLayer(canvas, index);
    if (index < 0 || index >= m_visibleLayers.Size())
        return;
    std::vector<bool> bits = m_visibleLayers.Bits();
    bits.erase(bits.begin() + index);
    m_visibleLayers = CLayerSet(std::move(bits));
}

int CMarkupDocState::VisibleLayerCount()
{
    // This counts set bits after the fill, so layers added to the table elsewhere are counted with
    // their table flag.
    const std::vector<bool>& bits = VisibleLayers().Bits();
    return static_cast<int>(std::count(bits.begin(), bits.end(), true));
}

// Counts and entries.

int CMarkupController::LayerCount(const std::string& name) const
{
    const CMarkupDocument* document = m_markupSet->Find(name);
    return document != nullptr ? document->LayerCount() : 0;
}

int CMarkupController::LayerCountAt(int stateIndex) const
{
    const CMarkupDocState* state = StateAt(stateIndex);
    return state != nullptr ? state->m_document->LayerCount() : 0;
}

int CMarkupController::EditableLayerCount() const
{
    const CMarkupDocState* state = EditableState();
    return state != nullptr ? state->m_document->LayerCount() : 0;
}

int CMarkupController::ReviewLayerCount() const
{
    // The search runs from the back, so the last attached non-editable document decides the count.
    // Detaching and review records are passed over.
    for (auto it = m_docStates.rbegin(); it != m_docStates.rend(); ++it)
        if (!(*it)->m_document->IsEditable() && (*it)->m_mode == CMarkupDocState::kModeAttached)
            return (*it)->m_document->LayerCount();
    return 0;
}

namespace
{

// The entry is copied from the table, but the visible flag comes from this window's bits, which
// can differ from entry.m_visible.
bool ReadLayer(CMarkupDocState* state, int layer, CLayerProp& entry, bool& visible)
{
    if (state == nullptr)
        return false;
    const CLayerProp* found = state->m_document->Layer(layer);
    if (found == nullptr)
        return false;
    entry = *found;
    visible = state->IsLayerVisible(layer);
    return true;
}

} // namespace

bool CMarkupController::GetLayer(int stateIndex, int layer, CLayerProp& entry, bool& visible) const
{
    return ReadLayer(StateAt(stateIndex), layer, entry, visible);
}

bool CMarkupController::GetLayerByName(const std::string& name, int layer, CLayerProp& entry,
                                       bool& visible) const
{
    return ReadLayer(FindState(name), layer, entry, visible);
}

// exceptedLayer is skipped, so renaming layer 2 can pass 2 and keep its own name without a clash.
// With -1, every entry is checked. The match ignores case.
bool CMarkupController::LayerNameExists(int stateIndex, const std::string& layerName, int exceptedLayer) const
{
    const CMarkupDocState* state = StateAt(stateIndex);
    if (state == nullptr)
        return false;
    const std::vector<CLayerProp>& layers = state->m_document->Layers();
    for (size_t i = 0; i < layers.size(); ++i)
        if (static_cast<int>(i) != exceptedLayer && SameNameIgnoringCase(layers[i].m_name, layerName))
            return true;
    return false;
}

// The edit layer.

namespace
{

// Only an editable document has an edit layer here. A null pointer lets a caller just test whether
// the document is editable.
bool ReadEditLayer(const CMarkupDocState* state, int* layer)
{
    if (state == nullptr || !state->m_document->IsEditable())
        return false;
    if (layer != nullptr)
        *layer = state->m_document->EditLayer();
    return true;
}

} // namespace

bool CMarkupController::GetEditLayer(int stateIndex, int* layer) const
{
    return ReadEditLayer(StateAt(stateIndex), layer);
}

bool CMarkupController::GetEditLayerByName(const std::string& name, int* layer) const
{
    return ReadEditLayer(FindState(name), layer);
}

void CMarkupController::SetEditLayer(const std::string& name, int layer)
{
    // The layer is passed on as given; no range check is made here.
    if (CMarkupDocument* document = m_markupSet->Find(name))
        document->SetEditLayer(layer);
}

// Table changes. Bits the table grew by another path are filled in before
// the table changes here, so that they line up with the entries.

void CMarkupController::AddLayer(const std::string& name, const std::string& layerName,
                                 const std::string& author)
{
    CMarkupDocument* document = m_markupSet->Find(name);
    if (document == nullptr)
        return;
    // The bits are filled to the table's length before the bit is placed at LayerCount. Example: 4
    // entries and 2 bits become 4 bits, then the bit goes in at 4, and the table then grows to 5
    // entries.
    if (CMarkupDocState* state = FindState(name))
    {
        state->FillMissingLayerBits();
        state->InsertLayerBit(document->LayerCount());
    }
    document->AddLayer(layerName, author);
}

void CMarkupController::AddLayerFirst(const std::string& name, const std::string& layerName,
                                      const std::string& author)
{
    CMarkupDocument* document = m_markupSet->Find(name);
    if (document == nullptr)
        return;
    // The fill has to come before InsertFirstLayer. Once the table has shifted, the missing bits
    // would be copied from entries one place off. The bit at 0 is inserted after that and needs no
    // further fill.
    CMarkupDocState* state = FindState(name);
    if (state != nullptr)
        state->FillMissingLayerBits();
    document->InsertFirstLayer(layerName, author);
    if (state != nullptr)
        state->InsertLayerBit(0);
}

void CMarkupController::InsertLayer(const std::string& name, const std::string& layerName,
                                    const std::string& author, int index)
{
    CMarkupDocument* document = m_markupSet->Find(name);
    // An index equal to LayerCount is accepted and adds the layer at the end.
    if (document == nullptr || index < 0 || index > document->LayerCount())
        return;
    if (CMarkupDocState* state = FindState(name))
    {
        state->FillMissingLayerBits();
        state->InsertLayerBit(index);
    }
    document->InsertLayer(layerName, author, index);
}

void CMarkupController::DeleteLayer(const std::string& name, int layer)
{
    CMarkupDocument* document = m_markupSet->Find(name);
    if (document == nullptr)
        return;
    // The bit is removed while the table still holds the layer, then the entry is deleted, and the
    // controller's current properties are applied again.
    if (CMarkupDocState* state = FindState(name))
    {
        state->FillMissingLayerBits();
        state->RemoveLayerBit(CurrentCanvas(), layer);
    }
    document->DeleteLayer(layer);
    SetProperties(m_currentProps);
}

bool CMarkupController::RenameLayer(const std::string& name, int layer, const std::string& newName)
{
    CMarkupDocument* document = m_markupSet->Find(name);
    // The new name is not checked against the other layers here; LayerNameExists does that
    // separately.
    return document != nullptr && document->RenameLayer(layer, newName);
}

// Visibility in this window.

void CMarkupController::SetLayerVisible(int stateIndex, int layer, bool visible)
{
    CMarkupDocState* state = StateAt(stateIndex);
    // The layer must exist in the table, not just in the bits.
    if (state == nullptr || layer < 0 || layer >= state->m_document->LayerCount())
        return;
    // When the state already matches, nothing is deselected or invalidated. The by-name variant
    // below makes no such check and always calls through.
    if (state->IsLayerVisible(layer) == visible)
        return;
    state->SetLayerVisible(CurrentCanvas(), layer, visible);
}

void CMarkupController::SetLayerVisibleByName(const std::string& name, int layer, bool visible)
{
    CMarkupDocState* state = FindState(name);
    if (state == nullptr || layer < 0 || layer >= state->m_document->LayerCount())
        return;
    state->SetLayerVisible(CurrentCanvas(), layer, visible);
}

void CMarkupController::SetPageLayerVisible(CEntityContainer* page, int layer, bool visible)
{
    // Only the first record whose current page is this container changes. A null container matches
    // no record.
    for (size_t i = 0; i < m_docStates.size(); ++i)
        if (page != nullptr && m_docStates[i]->m_document->FindPage(m_docStates[i]->m_pageIndex) == page)
        {
            SetLayerVisible(static_cast<int>(i), layer, visible);
            return;
        }
}

void CMarkupController::SetLayerVisible(CEntityContainer* container, int layer, bool visible)
{
    SetPageLayerVisible(container, layer, visible);
}

bool CMarkupController::IsLayerVisibleByName(const std::string& name, int layer) const
{
    // An unknown name reads as hidden.
    CMarkupDocState* state = FindState(name);
    return state != nullptr && state->IsLayerVisible(layer);
}

void CMarkupController::HideAllLayers(const std::string& name)
{
    if (CMarkupDocState* state = FindState(name))
        state->HideAllLayers(CurrentCanvas());
}

void CMarkupController::ShowAllLayers(const std::string& name)
{
    if (CMarkupDocState* state = FindState(name))
        state->ShowAllLayers(CurrentCanvas());
}

void CMarkupController::InsertLayerBit(const std::string& name, int index)
{
    if (CMarkupDocState* state = FindState(name))
        state->InsertLayerBit(index);
}

void CMarkupController::RemoveLayerBit(const std::string& name, int index)
{
    if (CMarkupDocState* state = FindState(name))
        state->RemoveLayerBit(CurrentCanvas(), index);
}

// Copying into the editable document.

bool CMarkupController::CopyLayerToEditable(int stateIndex, int sourceLayer, int targetLayer)
{
    const CMarkupDocState* editable = EditableState();
    const CMarkupDocState* source = StateAt(stateIndex);
    if (editable == nullptr || source == nullptr)
        return false;
    // The copy goes through the markup set by document name. True means only that both records
    // were found.
    m_markupSet->CopyLayers(source->m_document->Name(), {sourceLayer}, editable->m_document->Name(),
                            targetLayer);
    return true;
}

void CMarkupController::CopyLayerToEditableByName(const std::string& name, int sourceLayer, int targetLayer)
{
    const CMarkupDocState* editable = EditableState();
    // Nothing is copied or reported when no document is editable.
    if (editable != nullptr)
        m_markupSet->CopyLayers(name, {sourceLayer}, editable->m_document->Name(), targetLayer);
}
