#pragma once

// The host of the mouse tools: the current tool, the tools set aside, and the
// properties that new entities receive. The page container and the markup
// controller are tool hosts.

#include <deque>
#include <vector>

#include "point_rect.h"
#include "vect_entity_prop.h"

class CEntityContainer;
class CMouseTool;
class CVectorEntity;

// Entities looked at, not owned.
using CEntityList = std::vector<CVectorEntity*>;

class CToolHost
{
public:
    CToolHost() = default;
    // Virtual so that a page or controller deleted through its base is
    // destroyed whole.
    virtual ~CToolHost() = default;
    CToolHost(const CToolHost&) = delete;
    CToolHost& operator=(const CToolHost&) = delete;

    // The topmost entity at a page point, or none.
    virtual CVectorEntity* PickEntity(const CDPoint& point) = 0;
    // The entities lying inside a page rectangle.
    virtual CEntityList EntitiesInRect(const CDRect& rect) = 0;
    // The tool becomes current and receives the current properties. The
    // host only looks at the tool; whoever made it destroys it.
    virtual void SetTool(CMouseTool* tool);
    // The current tool gets the record first, then it becomes the current
    // properties.
    virtual void SetProperties(CVectEntityProp properties);
    virtual void SetLayerVisible(CEntityContainer* container, int layer, bool visible);

    CMouseTool* CurrentTool() const { return m_currentTool; }
    const CVectEntityProp& CurrentProperties() const { return m_currentProps; }

protected:
    CMouseTool* m_currentTool = nullptr;
    // Tools set aside; the front is the top.
    std::deque<CMouseTool*> m_toolStack;
    CVectEntityProp m_currentProps;
};
