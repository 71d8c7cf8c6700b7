// The page's undo and redo over the entities' own snapshots, and the
// compound edits built on its records: grouping, ungrouping and duplicating.

#include "entity_container.h"

#include "canvas.h"
#include "vector_group.h"

#include <functional>

void CEntityContainer::RecordUndo(const CEntityList& entities)
{
    EndRedoHistory();
    // An empty list still ends the redo history but leaves the action number as it was, so a call
    // that saves nothing adds no step of undo.
    if (entities.empty())
        return;
    for (CVectorEntity* e : entities)
        if (e != nullptr)
            StampAndSave(*e);
    // The number goes up once per call, however many entities were saved, so Undo and Redo, which
    // move it by one, treat the whole list as a single step.
    ++m_actionNumber;
}

void CEntityContainer::RecordUndo(CVectorEntity* entity)
{
    CEntityList entities;
    if (entity != nullptr)
        entities.push_back(entity);
    RecordUndo(entities);
}

void CEntityContainer::Undo(CCanvas& canvas)
{
    // With the action number at 5, each entity holding an undo record at 4 is reverted and told 5,
    // and the number then drops to 4.
    for (const auto& e : m_entities)
    {
        if (!e->HasUndo(m_actionNumber - 1))
            continue;
        e->Undo(m_actionNumber, &canvas);
        // The hook fires once for each reverted entity that carries a note afterwards, so it can
        // fire several times in one Undo.
        if (e->HasNote())
            NotifyNoteHook();
    }
    --m_actionNumber;
}

void CEntityContainer::Redo(CCanvas& canvas)
{
    for (const auto& e : m_entities)
    {
        if (!e->HasRedo(m_actionNumber + 1))
            continue;
        e->Redo(m_actionNumber, &canvas);
        if (e->HasNote())
            NotifyNoteHook();
    }
    ++m_actionNumber;
}

// Uses the same test as Undo, so it is true exactly when Undo would revert at least one entity.
bool CEntityContainer::CanUndo() const
{
    for (const auto& e : m_entities)
        if (e->HasUndo(m_actionNumber - 1))
            return true;
    return false;
}

bool CEntityContainer::CanRedo() const
{
    for (const auto& e : m_entities)
        if (e->HasRedo(m_actionNumber + 1))
            return true;
    return false;
}

CVectorGroup* CEntityContainer::CreateGroup(const CVectEntityProp& properties, const CEntityList& entities)
{
    return AddGroupOf(entities, [&] { return std::make_unique<CVectorGroup>(properties, this, entities); });
}

CVectorGroup* CEntityContainer::AddGroupOf(const CEntityList& entities,
                                           const std::function<std::unique_ptr<CVectorGroup>()>& make)
{
    // An empty list records nothing, so the redo history stays, and no group is made.
    if (entities.empty())
        return nullptr;
    // The members are saved before they are marked deleted, so their snapshots hold them as they
    // were.
    RecordUndo(entities);
    // The cast relies on AddEntity returning the entity that make built.
    auto* group = static_cast<CVectorGroup*>(AddEntity(make(), true, false));
    for (CVectorEntity* e : entities)
        if (e != nullptr)
            e->SetDeleted(true);
    CDRect bounds;
    group->DrawBounds(bounds);
    return group;
}

// Keeps selection order and dereferences every entry, so the selection must hold no null.
CEntityList CEntityContainer::LiveSelection() const
{
    CEntityList live;
    for (CVectorEntity* e : m_selection)
        if (!e->IsDeleted())
            live.push_back(e);
    return live;
}

CVectorGroup* CEntityContainer::GroupSelection(CCanvas& canvas, const CVectEntityProp& properties)
{
    CVectorGroup* group = CreateGroup(properties, LiveSelection());
    // With no live selection no group is made and the selection is left alone.
    if (group != nullptr)
        Select(canvas, group);
    return group;
}

CEntityList CEntityContainer::Ungroup(CCanvas& canvas, const CEntityList& entities)
{
    CEntityList copies;
    // Every given entity is saved, groups or not, and the redo history ends even when nothing
    // turns out to be a group.
    RecordUndo(entities);
    for (CVectorEntity* e : entities)
    {
        CVectorGroup* group = nullptr;
        // Entities that are not groups are skipped and add no copies.
        if (e == nullptr || !e->GetGroup(group))
            continue;
        for (const auto& member : group->Members())
            copies.push_back(member->Clone(this));
        // The group leaves the selection before it is deleted, so UngroupSelection only adds the
        // copies to a selection that no longer holds it.
        Deselect(canvas, group);
        group->Delete(canvas);
    }
    return copies;
}

void CEntityContainer::UngroupSelection(CCanvas& canvas)
{
    for (CVectorEntity* copy : Ungroup(canvas, LiveSelection()))
        AddToSelection(canvas, copy);
}

CEntityList CEntityContainer::DuplicateSelection(CCanvas& canvas)
{
    CEntityList copies;
    // No undo is recorded here; the copies are added to the container by Clone.
    for (CVectorEntity* e : LiveSelection())
    {
        CVectorEntity* copy = e->Clone(this);
        CEntityNote note;
        // A note the copy reports is attached to it again.
        if (copy->GetNote(nullptr, &note))
            copy->AttachNote(note);
        copies.push_back(copy);
    }
    // The copies replace the selection.
    SelectList(canvas, copies);
    return copies;
}
