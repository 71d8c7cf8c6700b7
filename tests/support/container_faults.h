#pragma once

// Lists what is broken in a page container, so that a test can check after
// each operation that the page is still sound:
//
//     EXPECT_THAT(ListContainerFaults(page), testing::IsEmpty());
//
// It checks that every entity belongs to the page, that colour indices lie in
// the palette (when the page has one) and layers in the layer table (those of
// group members and of snapshots too, which undo and ungrouping bring back),
// that the selection holds only live entities of the page, and that the undo
// history is numbered consistently with the page's action number: undo
// snapshots at or below it, redo snapshots above it, each stack ordered with
// the newest action on top, every snapshot without a history of its own.

#include "entity_container.h"
#include "vector_entity.h"
#include "vector_group.h"

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

struct ContainerCheckOptions
{
    // Some selection operations keep a deleted entity selected on purpose.
    bool allowDeletedSelection = false;
};

inline std::vector<std::string> ListContainerFaults(const CEntityContainer& page,
                                                    ContainerCheckOptions options = {})
{
    std::vector<std::string> faults;
    auto fault = [&faults](size_t index, const std::string& text)
    {
        std::ostringstream s;
        s << "entity " << index << ": " << text;
        faults.push_back(s.str());
    };

    // The layers of a group's members, at any depth; owner names the snapshot
    // that holds the group, if any.
    const std::function<void(size_t, const CVectorEntity&, const std::string&)> memberLayers =
        [&](size_t index, const CVectorEntity& e, const std::string& owner)
    {
        const auto* group = dynamic_cast<const CVectorGroup*>(&e);
        if (group == nullptr)
            return;
        for (const auto& member : group->Members())
        {
            if (!page.IsLayerIndex(member->Properties().Layer()))
                fault(index, owner + "member on layer " + std::to_string(member->Properties().Layer()) +
                                 " outside the layer table");
            memberLayers(index, *member, owner);
        }
    };
    // A snapshot brings its layer and its members' back with it.
    const auto snapshotLayers = [&](size_t index, const CVectorEntity& s, const std::string& kind)
    {
        if (!page.IsLayerIndex(s.Properties().Layer()))
            fault(index, kind + " snapshot " + std::to_string(s.ActionId()) + " on layer " +
                             std::to_string(s.Properties().Layer()) + " outside the layer table");
        memberLayers(index, s, kind + " snapshot " + std::to_string(s.ActionId()) + ": ");
    };

    const auto& entities = page.Entities();
    const int action = page.ActionNumber();
    for (size_t i = 0; i < entities.size(); ++i)
    {
        const CVectorEntity* e = entities[i].get();
        if (e == nullptr)
        {
            fault(i, "null");
            continue;
        }
        if (e->Container() != &page)
            fault(i, "belongs to another container");
        const CVectEntityProp& prop = e->Properties();
        if (page.PaletteSize() > 0)
        {
            if (!page.IsPaletteIndex(prop.Color()))
                fault(i, "colour index " + std::to_string(prop.Color()) + " outside the palette");
            if (!page.IsPaletteIndex(prop.FillColor()))
                fault(i, "fill colour index " + std::to_string(prop.FillColor()) + " outside the palette");
        }
        if (!page.IsLayerIndex(prop.Layer()))
            fault(i, "layer " + std::to_string(prop.Layer()) + " outside the layer table");
        memberLayers(i, *e, "");

        int previous = 0;
        bool first = true;
        for (const auto& s : e->UndoStack())
        {
            if (s->ActionId() > action)
                fault(i, "undo snapshot " + std::to_string(s->ActionId()) + " above action number " +
                             std::to_string(action));
            if (!first && s->ActionId() < previous)
                fault(i, "undo snapshots out of order");
            if (!s->UndoStack().empty() || !s->RedoStack().empty())
                fault(i, "undo snapshot with a history");
            if (s->Container() != nullptr && s->Container() != &page)
                fault(i, "undo snapshot of another container");
            snapshotLayers(i, *s, "undo");
            previous = s->ActionId();
            first = false;
        }
        first = true;
        for (const auto& s : e->RedoStack())
        {
            if (s->ActionId() <= action)
                fault(i, "redo snapshot " + std::to_string(s->ActionId()) + " not above action number " +
                             std::to_string(action));
            if (!first && s->ActionId() > previous)
                fault(i, "redo snapshots out of order");
            if (!s->UndoStack().empty() || !s->RedoStack().empty())
                fault(i, "redo snapshot with a history");
            if (s->Container() != nullptr && s->Container() != &page)
                fault(i, "redo snapshot of another container");
            snapshotLayers(i, *s, "redo");
            previous = s->ActionId();
            first = false;
        }
    }

    for (const CVectorEntity* selected : page.GetSelection())
    {
        const auto it = std::find_if(entities.begin(), entities.end(),
                                     [selected](const auto& e) { return e.get() == selected; });
        if (it == entities.end())
        {
            faults.push_back("selection holds an entity outside the page");
            continue;
        }
        if (selected->IsDeleted() && !options.allowDeletedSelection)
            faults.push_back("selection holds deleted entity " + std::to_string(it - entities.begin()));
    }
    return faults;
}
