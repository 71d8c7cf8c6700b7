/*
 * Keeps the current mouse tool, the properties handed to it, and a stack of tools set aside with
 * the pushed tools it owns. SetTool and SetProperties pass the properties record to the current
 * tool. PushTool and PopTool swap tools through the stack, and the host destroys only tools that
 * were pushed.
 */
#include "tool_host.h"

#include <algorithm>

#include "draw_tool.h"

CToolHost::CToolHost() = default;

CToolHost::~CToolHost() = default;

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

void CToolHost::PushTool(std::unique_ptr<CMouseTool> tool)
{
    if (tool == nullptr)
        return;
    // The current tool goes on the stack even when it is null.
    m_toolStack.push_front(m_currentTool);
    m_currentTool = tool.get();
    // The pointer is taken before the move empties the unique pointer.
    m_ownedTools.push_back(std::move(tool));
}

void CToolHost::PopTool()
{
    if (m_toolStack.empty())
        return;
    CMouseTool* leaving = m_currentTool;
    m_currentTool = m_toolStack.front();
    m_toolStack.pop_front();
    // A tool made current by SetTool belongs to its maker; only what was
    // pushed, and is not still set aside below, dies here.
    if (std::find(m_toolStack.begin(), m_toolStack.end(), leaving) != m_toolStack.end() ||
        leaving == m_currentTool)
        return;
    std::erase_if(m_ownedTools, [leaving](const std::unique_ptr<CMouseTool>& t) { return t.get() == leaving; });
}
