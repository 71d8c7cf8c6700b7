#include "tool_host.h"

#include "draw_tool.h"

void CToolHost::SetTool(CMouseTool* tool)
{
    m_currentTool = tool;
    if (tool != nullptr)
        tool->SetProperties(m_currentProps);
}

void CToolHost::SetProperties(CVectEntityProp properties)
{
    if (m_currentTool != nullptr)
        m_currentTool->SetProperties(properties);
    m_currentProps = properties;
}

void CToolHost::SetLayerVisible(CEntityContainer* container, int layer, bool visible)
{
    (void)container;
    (void)layer;
    (void)visible;
}
