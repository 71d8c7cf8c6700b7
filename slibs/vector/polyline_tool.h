#pragma once

// The tool that builds polylines point by point: each press fixes a vertex
// and appends a rubber vertex that follows the pointer (Shift keeps its
// segment horizontal or vertical); a press near the first vertex closes the
// shape, and a double click or the host's finish request ends it. The
// polyline is one undo step, its creation; the tool holds the mouse capture
// from the first press to the end.

#include "draw_tool.h"

class CVectorPolyline;

class CPolylineTool : public CDrawTool
{
public:
    explicit CPolylineTool(CToolHost* host) : CDrawTool(host) {}

    // Starts a polyline or fixes its next vertex; near the first vertex it
    // closes the polyline (one that keeps a single vertex is deleted).
    void OnLButtonDown(CCanvas& canvas, const CDPoint& point) override;
    // A release within the click tolerance of a polyline's whole extent
    // deletes it.
    void OnLButtonUp(CCanvas& canvas, const CDPoint& point) override;
    // The rubber vertex follows the pointer.
    void OnMouseMove(CCanvas& canvas, const CDPoint& point) override;
    // Forgets the polyline, which stays in the page as it is.
    void Cancel() override;
    // Ends the polyline, dropping a last vertex that doubles the one
    // before it on the screen; with none being built it is a press.
    void OnLButtonDblClk(CCanvas& canvas, const CDPoint& point) override;
    // Ends the polyline without its rubber vertex.
    void FinishEntity(CCanvas& canvas) override;
    std::unique_ptr<CVectorEntity> CreateEntity(const CDRect& rect) override;

    // Added after the draw tool's operations: whether finished polylines
    // are closed into polygons (1, the default) or left open (0).
    virtual void SetClosed(int closed);
    virtual int IsClosed() const;

    // The polyline being built, or none; it belongs to its page.
    CVectorPolyline* Entity() const { return m_entity; }

protected:
    // A press near the first vertex of the polyline being built.
    bool IsClosingPress(CCanvas& canvas, const CDPoint& point) const;
    // Starts a polyline at the point when none is being built (the draw
    // gesture, the entity added and selected, its first vertex); then
    // appends the rubber vertex. False when no entity could be made.
    bool StartOrContinue(CCanvas& canvas, const CDPoint& point);
    // Appends the rubber vertex at the point, moved by a hair so that it
    // never equals the vertex just fixed, and makes it the dragged handle.
    void AppendRubberVertex(CCanvas& canvas, const CDPoint& point);
    // Drops the last point and recomputes the bounds.
    void RemoveLastPoint();
    // Drops the polyline from the selection and deletes it.
    void DeleteEntity(CCanvas& canvas);
    // Ends the polyline being built, without its last point when asked,
    // closed when the tool closes its polylines; the tool lets go of it.
    void EndEntity(CCanvas& canvas, bool dropLastPoint);
    // The tool lets go of the polyline: its cursor, the capture released.
    void LetGo(CCanvas& canvas);

    CVectorPolyline* m_entity = nullptr;
    int m_closed = 1;
};
