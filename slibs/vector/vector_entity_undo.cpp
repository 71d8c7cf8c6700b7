// The undo and redo histories of an entity: stacks of snapshots (of the
// entity's own class, made by its Snapshot) tagged with the page's action
// number.

#include "vector_entity.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "canvas.h"
#include "invariant.h"
#include "vector_group.h"

bool CVectorEntity::HasUndo(int action) const
{
    return !m_undo.empty() && m_undo.back()->m_actionId == action;
}

bool CVectorEntity::HasRedo(int action) const
{
    return !m_redo.empty() && m_redo.back()->m_actionId == action;
}

namespace
{

// The snapshot below the top shares with it only once the push cannot fail,
// and takes back what it shared before the top goes.
void PushSnapshot(CVectorEntity::SnapshotStack& stack, std::unique_ptr<CVectorEntity> snapshot)
{
    if (stack.size() == stack.capacity())
        stack.reserve(2 * stack.size() + 1);
    if (!stack.empty())
        stack.back()->ShareWith(*snapshot);
    stack.push_back(std::move(snapshot));
}

std::unique_ptr<CVectorEntity> PopSnapshot(CVectorEntity::SnapshotStack& stack)
{
    VASSERT_TEXT(!stack.empty(), "!stack.empty()");
    if (stack.empty())
        return nullptr;
    if (stack.size() > 1)
        stack[stack.size() - 2]->TakeBackFrom(*stack.back());
    std::unique_ptr<CVectorEntity> snapshot = std::move(stack.back());
    stack.pop_back();
    return snapshot;
}

} // namespace

void CVectorEntity::PushUndo(int action)
{
    std::unique_ptr<CVectorEntity> snapshot = Snapshot();
    snapshot->m_actionId = action;
    PushSnapshot(m_undo, std::move(snapshot));
}

void CVectorEntity::PushRedo(int action)
{
    std::unique_ptr<CVectorEntity> snapshot = Snapshot();
    snapshot->m_actionId = action;
    PushSnapshot(m_redo, std::move(snapshot));
}

std::unique_ptr<CVectorEntity> CVectorEntity::PopUndo()
{
    return PopSnapshot(m_undo);
}

std::unique_ptr<CVectorEntity> CVectorEntity::PopRedo()
{
    return PopSnapshot(m_redo);
}

void CVectorEntity::SaveUndo(int action)
{
    PushUndo(action);
}

void CVectorEntity::RestoreFrom(std::unique_ptr<CVectorEntity> snapshot, CCanvas* canvas)
{
    // Assignment leaves the histories alone, so the entity keeps its own;
    // the emptied snapshot goes with this scope.
    Assign(*snapshot, canvas);
}

void CVectorEntity::Undo(int action, CCanvas* canvas)
{
    // Nothing to step back to: keep the present state rather than push a
    // redo snapshot that no undo produced.
    VASSERT_TEXT(!m_undo.empty(), "!m_undo.empty()");
    if (m_undo.empty())
        return;
    if (canvas != nullptr)
    {
        AssertValid();
        EndEdit();
        Invalidate(*canvas);
    }
    PushRedo(action);
    RestoreFrom(PopUndo(), canvas);
    if (canvas != nullptr)
        Invalidate(*canvas);
}

void CVectorEntity::Redo(int action, CCanvas* canvas)
{
    VASSERT_TEXT(!m_redo.empty(), "!m_redo.empty()");
    if (m_redo.empty())
        return;
    if (canvas != nullptr)
    {
        AssertValid();
        Invalidate(*canvas);
    }
    PushUndo(action);
    RestoreFrom(PopRedo(), canvas);
    if (canvas != nullptr)
        Invalidate(*canvas);
}

bool CVectorEntity::ClearUndo(bool destroy)
{
    (void)destroy;
    while (!m_undo.empty())
        m_undo.pop_back();
    return true;
}

bool CVectorEntity::ClearRedo(bool destroy)
{
    (void)destroy;
    while (!m_redo.empty())
        m_redo.pop_back();
    return true;
}

namespace
{
// The entity and its members go to their new layers; a member whose layer
// was deleted stays in its group on the group's layer.
void MoveToNewLayers(CVectorEntity& entity, const CVectorEntity::LayerMap& newLayer, int groupLayer)
{
    CVectEntityProp& prop = entity.Properties();
    const int layer = newLayer(prop.Layer()).value_or(groupLayer);
    // Only a changed number is stored: a negative one read from a file,
    // which no map changes, stays as it was read.
    if (layer != prop.Layer())
        prop.SetLayer(layer);
    if (CVectorGroup* group = entity.AsGroup())
        for (const auto& member : group->Members())
            MoveToNewLayers(*member, newLayer, layer);
}
} // namespace

void CVectorEntity::RenumberLayers(const LayerMap& newLayer)
{
    MoveToNewLayers(*this, newLayer, m_prop.Layer());
    for (SnapshotStack* stack : {&m_undo, &m_redo})
    {
        // Both stacks run from the step farthest from the present state to
        // the nearest one; undo and redo can reach no snapshot beyond one
        // that is dropped.
        const auto nearestLost = std::find_if(stack->rbegin(), stack->rend(),
                                              [&newLayer](const auto& snapshot)
                                              { return !newLayer(snapshot->m_prop.Layer()).has_value(); });
        stack->erase(stack->begin(), nearestLost.base());
        for (const auto& snapshot : *stack)
            MoveToNewLayers(*snapshot, newLayer, snapshot->m_prop.Layer());
    }
}
