/*
 * Builds the entities the two markup arc tools create: a markup arc, or a markup circular arc with
 * the values 0, 1 and 1, on the dragged rectangle, with the tool's properties and document.
 */
#include "markup_arc_tools.h"

#include "markup_arc.h"
#include "markup_circular_arc.h"

std::unique_ptr<CVectorEntity> CMarkupArcTool::CreateEntity(const CDRect& rect)
{
    return std::make_unique<CMarkupArc>(rect, m_properties, m_document);
}

std::unique_ptr<CVectorEntity> CMarkupCircularArcTool::CreateEntity(const CDRect& rect)
{
    return std::make_unique<CMarkupCircularArc>(rect, m_properties, m_document, 0, 1, 1);
}
