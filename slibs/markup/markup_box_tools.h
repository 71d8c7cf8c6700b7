#pragma once

// The tools that draw the box-shaped markup kinds: rectangle, ellipse,
// crossout, cloud and changemark. A finished shape can get a changemark note
// beside it (the click-note flag); the changemark tool opens the note editor
// for the changemark it has drawn.

#include <memory>

#include "draw_tool.h"

class CCanvas;
class CEntityContainer;

// Adds a changemark in the top-left corner of the shape's box, square on
// the screen, a quarter of the box wide and at most half its height, as one
// undo step; selects it, attaches an empty note and opens the note editor.
// Nothing happens for a box that leaves the page.
CVectorEntity* PlaceChangemarkBeside(CCanvas& canvas, CEntityContainer& page, const CVectEntityProp& properties,
                                     const CDRect& shape);

class CMarkupRectangleTool : public CBoxTool
{
public:
    explicit CMarkupRectangleTool(CToolHost* host) : CBoxTool(host) {}

    std::unique_ptr<CVectorEntity> CreateEntity(const CDRect& rect) override;
    // The changemark beside the dragged box.
    void OnClick(CCanvas& canvas) override;
};

class CMarkupEllipseTool : public CMarkupRectangleTool
{
public:
    explicit CMarkupEllipseTool(CToolHost* host) : CMarkupRectangleTool(host) {}

    std::unique_ptr<CVectorEntity> CreateEntity(const CDRect& rect) override;
};

class CMarkupCrossoutTool : public CMarkupRectangleTool
{
public:
    explicit CMarkupCrossoutTool(CToolHost* host) : CMarkupRectangleTool(host) {}

    std::unique_ptr<CVectorEntity> CreateEntity(const CDRect& rect) override;
};

class CMarkupCloudTool : public CMarkupRectangleTool
{
public:
    explicit CMarkupCloudTool(CToolHost* host) : CMarkupRectangleTool(host) {}

    std::unique_ptr<CVectorEntity> CreateEntity(const CDRect& rect) override;
};

class CMarkupChangemarkTool : public CMarkupRectangleTool
{
public:
    // hyperlinkMode: new changemarks are hyperlink changemarks, which resize
    // freely. attachEmptyNote: a new changemark gets an empty note before
    // the note editor opens.
    CMarkupChangemarkTool(CToolHost* host, bool hyperlinkMode, bool attachEmptyNote)
        : CMarkupRectangleTool(host), m_hyperlinkMode(hyperlinkMode), m_attachEmptyNote(attachEmptyNote)
    {
    }

    // A press beside the page clears the selection.
    void OnLButtonDown(CCanvas& canvas, const CDPoint& point) override;
    // A drawn changemark opens the note editor; a click has removed it.
    void OnLButtonUp(CCanvas& canvas, const CDPoint& point) override;
    std::unique_ptr<CVectorEntity> CreateEntity(const CDRect& rect) override;

private:
    bool m_hyperlinkMode;
    bool m_attachEmptyNote;
};
