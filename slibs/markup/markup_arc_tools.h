#pragma once

// The arc tools of the markup kinds: the Arc tool draws markup arcs with the
// elliptic arc tool's gesture; the three-point tool draws markup circular
// arcs without arrowheads.

#include <memory>

#include "arc_tool.h"

class CMarkupArcTool : public CEllipticArcTool
{
public:
    explicit CMarkupArcTool(CToolHost* host) : CEllipticArcTool(host) {}

    std::unique_ptr<CVectorEntity> CreateEntity(const CDRect& rect) override;
};

class CMarkupCircularArcTool : public CArcTool
{
public:
    explicit CMarkupCircularArcTool(CToolHost* host) : CArcTool(host) {}

    std::unique_ptr<CVectorEntity> CreateEntity(const CDRect& rect) override;
};
