#pragma once

// The tools that build the point-list markup kinds: the markup polyline tool,
// the line tool (press, drag, release: a two-point line with the tool's
// arrowhead settings) and the freehand sketch tool (every move with the
// button held adds a point). With the click-note flag a finished polyline
// gets a changemark note beside it.

#include <memory>

#include "polyline_tool.h"

class CMarkupPolylineTool : public CPolylineTool
{
public:
    explicit CMarkupPolylineTool(CToolHost* host) : CPolylineTool(host) {}

    // A press near the first vertex ends the polyline only when the tool
    // closes its polylines; otherwise it adds a vertex like any press.
    void OnLButtonDown(CCanvas& canvas, const CDPoint& point) override;
    void OnLButtonDblClk(CCanvas& canvas, const CDPoint& point) override;
    void FinishEntity(CCanvas& canvas) override;
    std::unique_ptr<CVectorEntity> CreateEntity(const CDRect& rect) override;
    // The changemark beside the polyline being finished.
    void OnClick(CCanvas& canvas) override;

protected:
    // The closing press of a polyline: without its rubber vertex it is
    // closed, or deleted when a single vertex is left; the tool lets go.
    void CloseAtFirstVertex(CCanvas& canvas);
    void PlaceNoteBeside(CCanvas& canvas, const CVectorEntity& entity);
};

class CMarkupLineTool : public CMarkupPolylineTool
{
public:
    CMarkupLineTool(CToolHost* host, int arrowType, int arrowSize, int arrowEnds)
        : CMarkupPolylineTool(host), m_arrowType(arrowType), m_arrowSize(arrowSize), m_arrowEnds(arrowEnds)
    {
    }

    void OnLButtonDown(CCanvas& canvas, const CDPoint& point) override;
    // Ends the line; a release within the click tolerance of the press
    // deletes it.
    void OnLButtonUp(CCanvas& canvas, const CDPoint& point) override;
    std::unique_ptr<CVectorEntity> CreateEntity(const CDRect& rect) override;

private:
    int m_arrowType;
    int m_arrowSize;
    int m_arrowEnds;
};

class CMarkupSketchTool : public CMarkupPolylineTool
{
public:
    // Sketches are left open.
    explicit CMarkupSketchTool(CToolHost* host);

    void OnLButtonDown(CCanvas& canvas, const CDPoint& point) override;
    // With the button held every move adds the pointer position.
    void OnMouseMove(CCanvas& canvas, const CDPoint& point) override;
    // A sketch without movement is deleted; any other is finished.
    void OnLButtonUp(CCanvas& canvas, const CDPoint& point) override;
    std::unique_ptr<CVectorEntity> CreateEntity(const CDRect& rect) override;
};
