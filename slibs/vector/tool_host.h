#pragma once

// The host of the mouse tools: the current tool, the tools set aside, and the
// properties that new entities receive. The page container and the markup
// controller are tool hosts.

#include <deque>
#include <memory>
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
    CToolHost();
    // Destroys the tools pushed on it that are still its own.
    virtual ~CToolHost();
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

    // The current tool is set aside and the given one, which the host owns
    // from then on, becomes current without being handed properties.
    void PushTool(std::unique_ptr<CMouseTool> tool);
    // The tool set aside last becomes current again; the tool it replaces is
    // destroyed when the host owns it. Nothing happens with none set aside.
    void PopTool();
    int PushedToolCount() const { return static_cast<int>(m_toolStack.size()); }

protected:
    CMouseTool* m_currentTool = nullptr;
    // Tools set aside; the front is the top.
    std::deque<CMouseTool*> m_toolStack;
    CVectEntityProp m_currentProps;

private:
    // The tools given to PushTool that are still alive.
    std::vector<std::unique_ptr<CMouseTool>> m_ownedTools;
};
