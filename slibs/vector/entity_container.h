#pragma once

// The entities of one page of a markup document: the container owns them,
// keeps the selection, draws them in drawing order, finds the entities under
// a point or inside a rectangle, renumbers entity layers when layers come and
// go, and carries the page's action number for undo.
//
// The markup page derives from it and answers the host operations (palette,
// layer names, edit permission, note numbers, layer changes, grouping) from
// its markup document; the bare container answers them with fixed defaults.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "point_rect.h"
#include "tool_host.h"
#include "vcolor.h"
#include "vect_entity_prop.h"
#include "vector_entity.h"

class CCanvas;
class CVectorGroup;

// The process-wide hooks through which the program embedding the model
// answers for every container. Each is empty until set; the viewer sets only
// the page-extents hook, once, when it creates its markup tools.
//
// Page extents: fills the page's rectangle in the units of imported
// geometry; false when it cannot.
using PageExtentsHook = bool (*)(int pageIndex, CDRect& extents, int flag);
using ContainerNotifyHook = void (*)();
extern PageExtentsHook g_pageExtentsHook;
extern ContainerNotifyHook g_selectionChangedHook;
extern ContainerNotifyHook g_noteChangedHook;

// The layers a view shows for one markup document, one bit per layer index.
class CLayerSet
{
public:
    CLayerSet() = default;
    // count layers, all shown or all hidden.
    CLayerSet(int count, bool shown) : m_bits(static_cast<size_t>(count > 0 ? count : 0), shown) {}
    explicit CLayerSet(std::vector<bool> bits) : m_bits(std::move(bits)) {}

    // A layer outside the set is not shown.
    bool Contains(int layer) const
    {
        return layer >= 0 && static_cast<size_t>(layer) < m_bits.size() && m_bits[static_cast<size_t>(layer)];
    }
    // Grows the set as needed.
    void Set(int layer, bool shown);
    int Size() const { return static_cast<int>(m_bits.size()); }
    const std::vector<bool>& Bits() const { return m_bits; }

private:
    std::vector<bool> m_bits;
};

// Drawing order: hide boxes first, then highlights, then every other entity.
bool DrawsBelow(const CVectEntityProp& a, const CVectEntityProp& b);
// A stable sort by DrawsBelow: each class keeps its list order.
void SortInDrawingOrder(CEntityList& entities);

class CEntityContainer : public CToolHost
{
public:
    static constexpr int kBackgroundColorIndex = 1024;
    static constexpr int kContrastColorIndex = 1025;
    static constexpr int kAuthorSize = 32;

    explicit CEntityContainer(int layerCount);
    // Destroys every entity with its histories.
    ~CEntityContainer() override;

    // Tool host.
    CVectorEntity* PickEntity(const CDPoint& point) override;
    CEntityList EntitiesInRect(const CDRect& rect) override;
    // The tool also gets this container as the page it edits.
    void SetTool(CMouseTool* tool) override;

    // Host operations. Entities reach them through the checked lookups
    // below, which keep indices from files inside the tables.
    virtual int PaletteSize() const;
    // 1024 and 1025 name the background colour and its contrast colour.
    virtual void PaletteColor(CVColor& color, int index) const;
    virtual void LayerName(std::string& name, int layer) const;
    // A group of copies of the entities, added to the page after the
    // entities were recorded, which are then deleted: two undo steps. None,
    // with nothing recorded, for an empty list.
    virtual CVectorGroup* CreateGroup(const CVectEntityProp& properties, const CEntityList& entities);
    // Whether the page may edit the entity (none: whether the page may be
    // edited at all).
    virtual bool CanEdit(const CVectorEntity* entity) const;
    // The next note number of the document.
    virtual int NextNoteNumber();
    virtual void ReservedContainerHook1(void* argument);
    virtual void ReservedContainerHook2(void* argument);
    // An entity of the layer was changed.
    virtual void LayerTouched(int layer);
    // The page's entity factories, through which the group kind makes its
    // members: an empty entity of the kind a tag keyword names (groupKind:
    // the TYPE of a GROUP tag, or -1) or of a structured-format type code,
    // belonging to this page but not in its list; none for a kind the page
    // cannot make. The bare container makes none.
    virtual std::unique_ptr<CVectorEntity> CreateEntityFromTag(const std::string& keyword, int groupKind);
    virtual std::unique_ptr<CVectorEntity> CreateEntityFromXmlType(CMarkupPersist& persist,
                                                                   CPersistNode& element, int typeCode);

    // What the bare container answers for every index; the checked lookups
    // fall back to it.
    static CVColor DefaultPaletteColor() { return CVColor(200, 200, 200); }
    static std::string DefaultLayerName() { return "ZEM markup layer"; }
    // An entry of the palette, or one of the two special colours.
    bool IsPaletteIndex(int index) const;
    bool IsLayerIndex(int layer) const { return layer >= 0 && layer < m_layerCount; }
    // PaletteColor for an index inside the palette, the default colour for
    // any other.
    CVColor LookupPaletteColor(int index) const;
    // LayerName for a layer of the table, the default name for any other.
    std::string LookupLayerName(int layer) const;

    // The one way in: the container owns the entity from then on. With
    // recordUndo the addition becomes an undo step whose snapshot shows the
    // entity deleted, and, as every record does, it ends the redo history of
    // the page; keepActionNumber merges it with the next record.
    CVectorEntity* AddEntity(std::unique_ptr<CVectorEntity> entity, bool recordUndo, bool keepActionNumber);
    // Undo. One user action is the set of snapshots that carry one action
    // number; the page's number then moves on by one. Recording ends the
    // redo history of the whole page, even for an empty list, which records
    // nothing else.
    void RecordUndo(const CEntityList& entities);
    void RecordUndo(CVectorEntity* entity);
    // Steps back (or forward) every entity whose newest snapshot belongs to
    // the action below (above) the page's number; the number moves even
    // when nothing was restored, and may become negative.
    void Undo(CCanvas& canvas);
    void Redo(CCanvas& canvas);
    bool CanUndo() const;
    bool CanRedo() const;

    // Grouping and duplication of the selection. Deleted entities in the
    // selection take no part.
    CVectorGroup* GroupSelection(CCanvas& canvas, const CVectEntityProp& properties);
    // Each group of the list is replaced by copies of its members, each
    // added as an action of its own; the other entities are recorded and
    // left as they are. Returns the copies.
    CEntityList Ungroup(CCanvas& canvas, const CEntityList& entities);
    // The copies join the selection in place of their groups.
    void UngroupSelection(CCanvas& canvas);
    // Copies of the selected entities, each added as an action of its own
    // and given a note number of its own; they become the selection.
    CEntityList DuplicateSelection(CCanvas& canvas);

    // Takes the entity out of the page and hands it to the caller (none when
    // it is not the page's); it leaves the selection too.
    std::unique_ptr<CVectorEntity> RemoveEntity(CVectorEntity* entity);
    // Empties the selection and destroys every entity with its histories.
    void Clear();

    const std::vector<std::unique_ptr<CVectorEntity>>& Entities() const { return m_entities; }
    CEntityList GetSelection() const { return m_selection; }
    bool IsSelected(const CVectorEntity* entity) const;
    // The entities that are not deleted, in list order.
    void LiveEntities(CEntityList& entities) const;
    // The union of the plain bounds of the selection; unset when it is empty.
    CDRect SelectionBounds() const;
    CDRect PageRect() const { return m_pageRect; }
    void SetPageRect(const CDRect& rect) { m_pageRect = rect; }
    // Through the page-extents hook; false when none is set.
    bool PageExtents(int pageIndex, CDRect& extents, int flag) const;

    int PageIndex() const { return m_pageIndex; }
    void SetPageIndex(int index) { m_pageIndex = index; }
    int ActionNumber() const { return m_actionNumber; }
    int LayerCount() const { return m_layerCount; }
    bool IsEditable() const { return m_editable; }
    void SetEditable(bool editable) { m_editable = editable; }
    const char* Author() const { return m_author; }
    // At most 31 characters are kept.
    void SetAuthor(const char* author);

    // Searches skip deleted entities and entities of layers outside the set;
    // results are in list order.
    void EntitiesAt(CEntityList& found, const CDPoint& point, const CLayerSet& layers, CCanvas& canvas) const;
    void EntitiesInside(CEntityList& found, const CDRect& rect, const CLayerSet& layers) const;
    CEntityList EntitiesInsideList(const CDRect& rect, const CLayerSet& layers) const;
    // The entity drawn on top at the point, or none.
    CVectorEntity* PickTopmost(const CDPoint& point, const CLayerSet& layers, CCanvas& canvas) const;

    // The entities to draw in a region, in list order. An entity still in
    // page units is mapped first, once the page-extents hook can answer.
    void CollectDrawable(CEntityList& drawable, const CDRect& region, const CLayerSet& layers);
    // Maps every entity still in page units through the page-extents hook
    // (an entity without points counts as mapped); false when some remain
    // because the hook cannot answer. The writers call it before they write
    // coordinates.
    bool MapImportedEntities();
    // Works out what the entities work out only when drawn (NeedsLayout):
    // each such entity is drawn once on a canvas of the whole page at its
    // size in pixels (LayoutPageSize), off any screen, made only when one is
    // needed. The exports call it, so that a page never shown writes its
    // texts, heads and outlines as it would after a drawing. An entity that
    // cannot be laid out stays as it was.
    void LayOutUndrawnEntities();
    // The page extents the hook gives, in pixels; a square of 1000 when it
    // cannot answer, and at most a million a side.
    CLPoint LayoutPageSize() const;
    // The entities of the region in drawing order, then the handles of the
    // selection.
    void Draw(CCanvas& canvas, const CDRect& region, const CLayerSet& layers);
    // Repaints every entity of the layer, deleted ones included.
    void InvalidateLayer(CCanvas& canvas, int layer);

    // Selection; every change repaints the entities concerned.
    // No check for duplicates and no notification.
    void AddToSelection(CCanvas& canvas, CVectorEntity* entity);
    void Deselect(CCanvas& canvas, CVectorEntity* entity);
    void DeselectAll(CCanvas& canvas);
    // Drops the selected entities that are not deleted and whose layer is
    // not shown.
    void DeselectHidden(CCanvas& canvas, const CLayerSet& layers);
    void Select(CCanvas& canvas, CVectorEntity* entity);
    void SelectList(CCanvas& canvas, const CEntityList& entities);
    void NotifySelection();
    void NotifyNoteHook();

    // Entities of the layer at the index and above move up one layer, with
    // their group members and their histories.
    void InsertLayer(int index);
    // The entities of the layer are deselected and destroyed, those above
    // move down one layer with their group members and their histories. A
    // group member of the layer moves to its group's layer; a snapshot of
    // the layer is dropped with the history beyond it. An index outside the
    // table changes nothing.
    void DeleteLayer(int index);

protected:
    // The grouping of CreateGroup with a group of the page's own kind, which
    // make builds from copies of the entities once they are recorded.
    CVectorGroup* AddGroupOf(const CEntityList& entities,
                             const std::function<std::unique_ptr<CVectorGroup>()>& make);

    std::vector<std::unique_ptr<CVectorEntity>> m_entities;
    int m_pageIndex = 0;
    int m_actionNumber = 0;
    int m_layerCount = 0;
    bool m_editable = false;
    // Not owned: every entry is one of m_entities.
    CEntityList m_selection;
    char m_author[kAuthorSize] = "Unknown";
    // The page in the coordinates of an older markup file.
    CDRect m_pageRect;

private:
    // Drops the entity from the selection without repainting; true when it
    // was selected.
    bool DropFromSelection(const CVectorEntity* entity);
    // A new action: every entity of the page drops its redo snapshots.
    void EndRedoHistory();
    // Stamps the entity with the time and the page's author, tells the page
    // its layer changed and saves an undo snapshot under the action number.
    void StampAndSave(CVectorEntity& entity);
    // The selected entities that are not deleted, in selection order.
    CEntityList LiveSelection() const;
};
